#!/usr/bin/env bash
# Command-level figures of the object-file utilities: strings -a over a
# generated 200 MB file (MB/s), and size over 1,000 object files.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work/big.bin" <<'PY'
import random, sys
random.seed(42)
chunk = bytearray()
while len(chunk) < 1 << 20:
    chunk += bytes(random.randrange(32, 127) for _ in range(random.randrange(40)))
    chunk += bytes(random.randrange(32) | (random.randrange(2) << 7) for _ in range(random.randrange(24)))
chunk = bytes(chunk[: 1 << 20])
with open(sys.argv[1], "wb") as f:
    for _ in range(200):
        f.write(chunk)
PY
elapsed() { local s e; s=$(date +%s.%N); "$@" > /dev/null; e=$(date +%s.%N); echo "$e - $s" | bc -l; }
t=$(elapsed "$BUILD/bin/strings" -a "$work/big.bin")
printf 'strings -a, 200 MB: %.3f s, %.0f MB/s\n' "$t" "$(echo "200 / $t" | bc -l)"
mkdir "$work/objs"
objs=("$here"/../../tests/fixtures/elf/*.o)
for i in $(seq 1 1000); do cp "${objs[$((i % ${#objs[@]}))]}" "$work/objs/o$i.o"; done
t=$(cd "$work/objs" && elapsed "$BUILD/bin/size" o*.o)
printf 'size, 1000 objects: %.3f s, %.0f files/s\n' "$t" "$(echo "1000 / $t" | bc -l)"
