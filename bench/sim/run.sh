#!/usr/bin/env bash
# The CPU-bound fixture under the run program, timed end to end.
set -euo pipefail
cd "$(dirname "$0")/../../tests/fixtures"
for prog in bench-arm4t-O2 bench-thumb4t-O2; do
  start=$(date +%s%N)
  "$BUILD/bin/run" "elf/$prog.elf" > /dev/null
  end=$(date +%s%N)
  echo "run $prog: $(( (end - start) / 1000000 )) ms"
done
