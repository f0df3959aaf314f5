#!/usr/bin/env bash
# Command-level figures of the object-file utilities: strings -a with its
# output going to the null device over three generated 200 MB files (random
# bytes, text lines, and text runs between binary bytes as in an
# executable), in MB/s, the best of three runs; strings -a beside wc -l on
# each file in processor time (alternating runs, medians), with an older
# strings as well when OLD names one (its output must be the same, byte for
# byte, under every option tried); and size over 1,000 object files.
# BUILD is a build directory (the release preset's).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work" <<'PY'
import random, sys
out = sys.argv[1]
size = 200 << 20
random.seed(42)
with open(out + "/random.bin", "wb") as f:
    for _ in range(200):
        f.write(random.randbytes(1 << 20))
# Lines of words, as in a log or a source file.
words = ["".join(random.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(random.randint(1, 10)))
         for _ in range(5000)]
text = "".join(" ".join(random.choice(words) for _ in range(random.randint(0, 14))) + "\n"
               for _ in range(20000)).encode()
with open(out + "/text.txt", "wb") as f:
    left = size
    while left:
        f.write(text[:left])
        left -= min(left, len(text))
chunk = bytearray()
while len(chunk) < 1 << 20:
    chunk += bytes(random.randrange(32, 127) for _ in range(random.randrange(40)))
    chunk += bytes(random.randrange(32) | (random.randrange(2) << 7) for _ in range(random.randrange(24)))
chunk = bytes(chunk[: 1 << 20])
with open(out + "/mixed.bin", "wb") as f:
    for _ in range(200):
        f.write(chunk)
PY
elapsed() { local s e; s=$(date +%s.%N); "$@" > /dev/null; e=$(date +%s.%N); echo "$e - $s" | bc -l; }
best() {
  local b t
  b=$(elapsed "$@")
  for _ in 1 2; do t=$(elapsed "$@"); if (( $(echo "$t < $b" | bc -l) )); then b=$t; fi; done
  echo "$b"
}
for f in random.bin text.txt mixed.bin; do
  t=$(best "$BUILD/bin/strings" -a "$work/$f")
  printf 'strings -a, 200 MB %s: %.3f s, %.0f MB/s\n' "$f" "$t" "$(echo "200 / $t" | bc -l)"
done
t=$(best "$BUILD/bin/strings" -a -t x -f "$work/text.txt")
printf 'strings -a -t x -f, 200 MB text.txt: %.3f s, %.0f MB/s\n' "$t" "$(echo "200 / $t" | bc -l)"
for f in random.bin text.txt mixed.bin; do
  echo "processor time beside wc -l, 200 MB $f (median of 9):"
  set -- -- wc -l "$work/$f" -- "$BUILD/bin/strings" -a "$work/$f"
  if [ -n "${OLD:-}" ]; then set -- "$@" -- "$OLD" -a "$work/$f"; fi
  python3 "$here/cpu_ratio.py" 9 "$@"
done
if [ -n "${OLD:-}" ]; then
  for f in random.bin mixed.bin text.txt; do
    for opts in "-a" "-a -t x" "-a -t d -f" "-a -o" "-a -f" "-a -n 1" "-a -n 3" "-a -n 9" "-a -n 64" "-a -n 65" \
                "-a -e S" "-a -e S -n 7" "-a -e l" "-a -e b" "-a -e L" "-a -e B -t o"; do
      # shellcheck disable=SC2086
      cmp -s <("$BUILD/bin/strings" $opts "$work/$f") <("$OLD" $opts "$work/$f") ||
        { echo "strings $opts $f: output differs from $OLD"; exit 1; }
    done
  done
  # Real object files, by their loadable sections and whole.
  for f in "$here"/../../tests/fixtures/elf/*.elf "$here"/../../tests/fixtures/elf/*.o; do
    for opts in "" "-f -t x" "-n 2" "-a" "-a -o" "-a -e S"; do
      # shellcheck disable=SC2086
      cmp -s <("$BUILD/bin/strings" $opts "$f") <("$OLD" $opts "$f") ||
        { echo "strings $opts $f: output differs from $OLD"; exit 1; }
    done
  done
  echo "strings: output the same as $OLD under every option tried"
fi
mkdir "$work/objs"
objs=("$here"/../../tests/fixtures/elf/*.o)
for i in $(seq 1 1000); do cp "${objs[$((i % ${#objs[@]}))]}" "$work/objs/o$i.o"; done
t=$(cd "$work/objs" && elapsed "$BUILD/bin/size" o*.o)
printf 'size, 1000 objects: %.3f s, %.0f files/s\n' "$t" "$(echo "1000 / $t" | bc -l)"
