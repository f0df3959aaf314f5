#!/usr/bin/env bash
# Two builds of `run` and qemu-arm side by side on the benchmark programs:
# alternating runs, wall and processor time (user and system) of each,
# the medians and each build's ratios to qemu-arm.
#   bash bench/sim/compare.sh BEFORE/bin/run AFTER/bin/run
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../bench-lib.sh"
before=$(realpath "$1")
after=$(realpath "$2")
cd "$(dirname "$0")/../../tests/fixtures"
rounds=${SIM_BENCH_ROUNDS:-100}
runs=${SIM_BENCH_RUNS:-5}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cpu() { # PROGRAM ARGS...: wall and processor milliseconds of one run
  /usr/bin/time -f '%e %U %S' -o "$tmp/t" "$@" > /dev/null 2>&1 || true
  awk '{ printf "%d %d\n", $1 * 1000, ($2 + $3) * 1000 }' "$tmp/t"
}
for prog in ${SIM_BENCH_PROGS:-bench-paged-arm4t-O2 bench-paged-thumb4t-O2 interp-paged-arm4t-O2 interp-paged-thumb4t-O2}; do
  : > "$tmp/b"
  : > "$tmp/a"
  : > "$tmp/q"
  for _ in $(seq "$runs"); do
    cpu "$before" "elf/$prog.elf" "$rounds" >> "$tmp/b"
    cpu "$after" "elf/$prog.elf" "$rounds" >> "$tmp/a"
    cpu qemu-arm "elf/$prog.elf" "$rounds" >> "$tmp/q"
  done
  for col in 1 2; do
    b=$(median "$col" < "$tmp/b")
    a=$(median "$col" < "$tmp/a")
    q=$(median "$col" < "$tmp/q")
    awk -v p="$prog" -v w="$([ "$col" = 1 ] && echo wall || echo processor)" -v b="$b" -v a="$a" -v q="$q" \
      -v n="$rounds" 'BEGIN { printf "%s x%d, %s: before %d ms (%.2fx), after %d ms (%.2fx), qemu-arm %d ms\n", p, n, w,
        b, q ? b / q : 0, a, q ? a / q : 0, q }'
  done
done
