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
# ld.lld on the same object, for comparison: time and peak memory of a
# static link at the same address, with and without garbage collection.
for gc in "" --gc-sections; do
  python3 - "$work" $gc <<'PY'
import resource, subprocess, sys, time
work = sys.argv[1]
args = ["ld.lld", "-static", "-e", "function_0", "-Ttext=0x8000", "-o", work + "/lld.elf", work + "/big.o"] + sys.argv[2:]
t = time.time()
subprocess.run(args, check=True)
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024.0
print(f"ld.lld {' '.join(sys.argv[2:]) or '(no gc)'}: {1000 * (time.time() - t):.0f} ms, peak {peak:.1f} MB")
PY
done
