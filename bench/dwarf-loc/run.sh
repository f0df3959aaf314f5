#!/bin/sh
# The call-frame and location benchmarks on a generated ARM program of
# 20,000 functions built at -O2 -gdwarf-4 (bench/dwarf's generator, 200
# files of 100): building the FDE table (aim under 10 ms), random-pc
# lookups (aim 10 M/s), CFA rows (aim 1 M/s), and DW_OP_fbreg over a
# DW_OP_breg13 frame base (aim 5 M/s).
set -eu
BUILD=${BUILD:-build/release}
here=$(cd "$(dirname "$0")" && pwd)
work=${TMPDIR:-/tmp}/cfi-bench
prog=$work/prog-O2.elf
mkdir -p "$work"
if [ ! -f "$prog" ] || [ "$here/../dwarf/gen.py" -nt "$prog" ]; then
  rm -rf "$work/src"
  python3 "$here/../dwarf/gen.py" "$work/src" 200 100
  ls "$work"/src/*.c | xargs -P 8 -I{} sh -c \
    'clang --target=arm-none-eabi -march=armv4t -O2 -gdwarf-4 -c "$1" -o "${1%.c}.o"' sh {}
  ld.lld -e 0x8000 -Ttext=0x8000 -o "$prog" "$work"/src/*.o
fi
KVT_CFI_BENCH_PROG=$prog "$BUILD/bench/bin/kvt_cfi_bench" --benchmark_counters_tabular=true
