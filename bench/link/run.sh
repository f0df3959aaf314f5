#!/usr/bin/env bash
# Builds a relocatable ARM object of about 2 MB with full debug information
# (20,000 functions) and times the link support on it.
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work/big.c" <<'PY'
import sys
with open(sys.argv[1], "w") as f:
    for i in range(20000):
        f.write(f"int function_{i}(int x) {{ int y = x * {i}; return y + {i % 7}; }}\n")
PY
clang --target=arm-none-eabi -march=armv4t -O0 -gdwarf-4 -ffunction-sections -c "$work/big.c" -o "$work/big.o"
OXL_BENCH_OBJECT="$work/big.o" "$BUILD/bench/bin/link_bench"
