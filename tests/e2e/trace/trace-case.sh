#!/bin/bash
# One trace session: builds the test trace files, runs the debugger, and
# compares what it printed (and, when asked, what the independent reader
# makes of files the session wrote) with GOLDEN; KVT_UPDATE_GOLDEN=1
# writes GOLDEN instead.
#
#   trace-case.sh KVT GOLDEN DUMPS [kvt arguments...]
#
# DUMPS: files of the session's directory to dump afterwards, separated by
# commas, or "-".  In arguments @TMP@ stands for the session's directory
# (the built files are in @TMP@/tf) and @STUB@ for the tracing stub's
# command line.
set -u
kvt=$1 golden=$2 dumps=$3; shift 3
tools=$(cd "$(dirname "$0")/../../tools/fakestub" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
python3 "$tools/tracefile.py" build "$tmp/tf" || exit 1
args=()
for a in "$@"; do
  a=${a//@TMP@/$tmp}
  a=${a//@STUB@/python3 $tools/fakestub.py --trace}
  args+=("$a")
done
out=$(cd "$tmp" && env -i HOME=/nonexistent TERM=dumb COLUMNS=80 LINES=24 LC_ALL=C \
  PATH="$PATH" timeout 120 "$kvt" "${args[@]}" 2>&1)
if [ "$dumps" != - ]; then
  IFS=, read -r -a files <<<"$dumps"
  for f in "${files[@]}"; do
    out+=$'\n'"== $f"$'\n'$(python3 "$tools/tracefile.py" dump "$tmp/$f" 2>&1)
  done
fi
out=${out//$tmp/@TMP@}
out=${out//$tools/@TOOLS@}
if [ "${KVT_UPDATE_GOLDEN:-}" = 1 ]; then
  printf '%s\n' "$out" >"$golden"
  exit 0
fi
diff -u "$golden" <(printf '%s\n' "$out") || { echo "trace session differs from $golden"; exit 1; }
