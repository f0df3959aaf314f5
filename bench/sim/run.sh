#!/usr/bin/env bash
# The CPU-bound fixture under the run program: timed end to end, then (where
# the tools are installed) paired with qemu-arm on the same program, and
# measured in host instructions per simulated instruction under callgrind.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../bench-lib.sh"
cd "$(dirname "$0")/../../tests/fixtures"
RUN="$BUILD/bin/run"
for prog in bench-arm4t-O2 bench-thumb4t-O2 interp-arm4t-O2 interp-thumb4t-O2; do
  start=$(date +%s%N)
  "$RUN" "elf/$prog.elf" > /dev/null
  end=$(date +%s%N)
  echo "run $prog: $(( (end - start) / 1000000 )) ms"
done

ms() { # PROGRAM ARGS...: wall milliseconds of one run
  local start end
  start=$(date +%s%N)
  "$@" > /dev/null 2>&1 || true
  end=$(date +%s%N)
  echo $(( (end - start) / 1000000 ))
}

# Alternating runs of the same file (laid out so qemu-arm can map it), on
# one core when taskset is there; the medians and their ratio.
if command -v qemu-arm > /dev/null; then
  rounds=${SIM_BENCH_ROUNDS:-300}
  pin=()
  command -v taskset > /dev/null && pin=(taskset -c "${SIM_BENCH_CPU:-1}")
  for prog in bench-paged-arm4t-O2 bench-paged-thumb4t-O2 interp-paged-arm4t-O2 interp-paged-thumb4t-O2; do
    : > /tmp/sim-bench-run.$$
    : > /tmp/sim-bench-qemu.$$
    for _ in 1 2 3 4 5; do
      ms "${pin[@]}" "$RUN" "elf/$prog.elf" "$rounds" >> /tmp/sim-bench-run.$$
      ms "${pin[@]}" qemu-arm "elf/$prog.elf" "$rounds" >> /tmp/sim-bench-qemu.$$
    done
    r=$(median < /tmp/sim-bench-run.$$)
    q=$(median < /tmp/sim-bench-qemu.$$)
    echo "$prog x$rounds: run $r ms, qemu-arm $q ms, ratio $(awk -v r="$r" -v q="$q" 'BEGIN { printf "%.1f", q ? r / q : 0 }')"
  done
  rm -f /tmp/sim-bench-run.$$ /tmp/sim-bench-qemu.$$
fi

# Host instructions per simulated instruction: the callgrind count of ten
# more rounds, over ten times the simulated instructions of one round (as
# the simulator benchmark counts them, start-up included).
if command -v valgrind > /dev/null && [ -x "$BUILD/bench/bin/sim_bench" ]; then
  for pair in "bench-arm4t-O2 BM_BenchArm" "bench-thumb4t-O2 BM_BenchThumb" "interp-arm4t-O2 BM_InterpArm" \
    "interp-thumb4t-O2 BM_InterpThumb"; do
    set -- $pair
    per_round=$("$BUILD/bench/bin/sim_bench" --benchmark_filter="^$2\$" --benchmark_min_time=0.01 \
      --benchmark_format=json 2> /dev/null | awk -F': ' '/"instructions\/run"/ { gsub(/,/, "", $2); print $2 }')
    ir() {
      valgrind --tool=callgrind --callgrind-out-file=/dev/null "$RUN" "elf/$1.elf" "$2" 2>&1 > /dev/null |
        awk '/Collected/ { print $NF }'
    }
    one=$(ir "$1" 1)
    eleven=$(ir "$1" 11)
    echo "$1: $(awk -v a="$one" -v b="$eleven" -v n="$per_round" 'BEGIN { printf "%.1f", (b - a) / (10 * n) }') host instructions per simulated instruction"
  done
fi
