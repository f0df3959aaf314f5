#!/usr/bin/env bash
# Command-level figure of the drivers: the cost of one "xqr -### hello.c"
# (decoding, specs, search lists, expansion; nothing is run).
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/stubs"
for p in brask as vendrel; do
  printf '#!/bin/sh\nexit 0\n' > "$work/stubs/$p"
  chmod +x "$work/stubs/$p"
done
echo 'int main(void) { return 0; }' > "$work/hello.c"
cd "$work"
runs=200
start=$(date +%s%N)
for ((i = 0; i < runs; i++)); do
  PATH=/nonexistent TMPDIR="$work" "$BUILD/bin/xqr" -B stubs/ '-###' hello.c 2>/dev/null
done
end=$(date +%s%N)
echo "xqr -### hello.c: $(( (end - start) / runs / 1000 )) us per run ($runs runs)"
