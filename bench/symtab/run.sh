#!/bin/sh
# find_pc_line and minimal symbols by address over the DWARF benchmark's
# 20,000-function program (made by bench/dwarf/kvt.sh's recipe), once the
# answering units are expanded: the aims are 500,000 and 5,000,000
# addresses a second.
set -eu
BUILD=${BUILD:-build/release}
here=$(cd "$(dirname "$0")" && pwd)
bench=$BUILD/bench/bin/kvt_symtab_bench
[ -x "$bench" ] || { echo "kvt_symtab_bench not built"; exit 0; }
work=${TMPDIR:-/tmp}/dwarf-bench-kvt-200-100
prog=$work/prog.elf
if [ ! -f "$prog" ]; then
  mkdir -p "$work"
  python3 "$here/../dwarf/gen.py" "$work/src" 200 100
  ls "$work"/src/*.c | xargs -P 4 -I{} sh -c \
    'clang --target=arm-none-eabi -march=armv4t -O0 -gdwarf-4 -c "$1" -o "${1%.c}.o"' sh {}
  ld.lld -e _start -Ttext=0x8000 -o "$prog" "$work"/src/*.o
fi
KVT_BENCH_PROG=$prog "$bench" --benchmark_counters_tabular=true
