#!/usr/bin/env bash
# Builds an ARM object with 20,000 functions, one section each
# (-ffunction-sections), and times opening it and listing its sections.
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work/many.c" <<'PY'
import sys
with open(sys.argv[1], "w") as f:
    for i in range(20000):
        f.write(f"int function_{i}(int x) {{ return x * {i} + {i % 7}; }}\n")
PY
clang --target=arm-none-eabi -march=armv4t -O1 -ffunction-sections -c "$work/many.c" -o "$work/many.o"
OXL_BENCH_OBJECT="$work/many.o" "$BUILD/bench/bin/oxl_open_bench" --benchmark_filter=OpenObjectFile
