#!/usr/bin/env bash
# Builds a corpus of over 100,000 real mangled names (gen_names.py writes a
# template-heavy source, the ARM compiler's assembly names them), runs the
# demangling benchmark over it, times unmangle as a filter over the
# assembly listing, and over 1,000,000 names one a line (the corpus over
# and over) in processor time, medians of alternating runs, as names a
# second.  With OLD naming an older unmangle, that one runs beside it and
# both outputs must be the same, byte for byte.  $BUILD is the release
# build directory.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
BUILD=${BUILD:-$here/../../build/release}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 "$here/gen_names.py" "$work/names.cc" 120000 2>/dev/null
clang++ --target=arm-none-eabi -std=c++17 -O0 -S "$work/names.cc" -o "$work/names.s"
grep -oE '\b_Z[A-Za-z0-9_$]+' "$work/names.s" | LC_ALL=C sort -u > "$work/corpus.txt"
echo "corpus: $(wc -l < "$work/corpus.txt") distinct symbols"

DEMANGLE_CORPUS="$work/corpus.txt" "$BUILD/bench/bin/demangle_bench" --benchmark_counters_tabular=true

# The filter over running text: the listing three times over, timed three
# times (the best run counts: the machine may be busy with other work).
for i in 1 2 3; do cat "$work/names.s"; done > "$work/listing.s"
bytes=$(stat -c %s "$work/listing.s")
best=""
for run in 1 2 3; do
  start=$(date +%s.%N)
  "$BUILD/bin/unmangle" < "$work/listing.s" > "$work/out.s"
  end=$(date +%s.%N)
  best=$(awk -v s="$start" -v e="$end" -v b="$best" 'BEGIN { t = e - s; if (b == "" || t < b) b = t; print b }')
done
awk -v b="$bytes" -v t="$best" \
  'BEGIN { printf "unmangle filter: %.1f MB in %.2f s = %.1f MB/s (best of 3)\n", b / 1e6, t, b / 1e6 / t }'

# A million names, one a line, as a program's symbol list would give them.
python3 - "$work/corpus.txt" "$work/names1m.txt" <<'PY'
import sys
names = open(sys.argv[1]).read().split()
with open(sys.argv[2], "w") as out:
    for i in range(1000000):
        out.write(names[i % len(names)] + "\n")
PY
set -- -- "$BUILD/bin/unmangle"
if [ -n "${OLD:-}" ]; then set -- "$@" -- "$OLD"; fi
python3 "$here/../hexkit/cpu_ratio.py" 7 --stdin "$work/names1m.txt" "$@" | tee "$work/ratio.txt"
awk 'NR == 1 { for (i = 1; i <= NF; i++) if ($(i + 1) == "ms") printf "unmangle: %.2f M names a second (processor time)\n", 1000 / $i }' "$work/ratio.txt"
if [ -n "${OLD:-}" ]; then
  for f in names1m.txt listing.s; do
    cmp -s <("$BUILD/bin/unmangle" < "$work/$f") <("$OLD" < "$work/$f") ||
      { echo "unmangle: output on $f differs from $OLD"; exit 1; }
  done
  echo "unmangle: output the same as $OLD on the names and the listing"
fi
