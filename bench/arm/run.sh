#!/bin/sh
# The ARM benchmarks on bench/dwarf's program of 20,000 functions (built by
# its run.sh's rules into the same place): the ARM-or-Thumb question over
# 1,000,000 addresses and the disassembly of the whole text.
set -eu
BUILD=${BUILD:-build/release}
here=$(cd "$(dirname "$0")" && pwd)
work=${TMPDIR:-/tmp}/dwarf-bench
prog=$work/prog.elf
mkdir -p "$work"
if [ ! -f "$prog" ] || [ "$here/../dwarf/gen.py" -nt "$prog" ]; then
  rm -rf "$work/src"
  python3 "$here/../dwarf/gen.py" "$work/src" 200 100
  ls "$work"/src/*.c | xargs -P 4 -I{} sh -c \
    'clang --target=arm-none-eabi -march=armv4t -O0 -gdwarf-4 -c "$1" -o "${1%.c}.o"' sh {}
  ld.lld -e _start -Ttext=0x8000 -o "$prog" "$work"/src/*.o
fi
KVT_ARM_BENCH_PROG=$prog "$BUILD/bench/bin/kvt_arm_bench"
