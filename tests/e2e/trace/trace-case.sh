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
# command line, @HERE@ for this directory; "--then" starts the arguments of
# a second session (in the same directory), whose output follows; with
# TRACE_TCP_MACHINE set, a tracing stub for that machine listens on a
# loopback port first and @PORT@ stands for the port; a command file (*.kvt) named in
# the arguments is read with the same substitutions.
set -u
kvt=$1 golden=$2 dumps=$3; shift 3
tools=$(cd "$(dirname "$0")/../../tools/fakestub" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
python3 "$tools/tracefile.py" build "$tmp/tf" || exit 1
here=$(cd "$(dirname "$0")" && pwd)
py=$(command -v python3)
subst() {
  local a=$1
  a=${a//@TMP@/$tmp}
  a=${a//@STUB@/$py $tools/fakestub.py --trace}
  a=${a//@HERE@/$here}
  a=${a//@PORT@/$port}
  printf '%s' "$a"
}
port=
if [ -n "${TRACE_TCP_MACHINE:-}" ]; then
  "$py" "$tools/fakestub.py" --trace --tcp "$TRACE_TCP_MACHINE" >"$tmp/port" 2>"$tmp/stub.err" &
  spid=$!
  for i in $(seq 1 1200); do
    port=$(sed -n 's/^port //p' "$tmp/port")
    [ -n "$port" ] && break
    sleep 0.05
  done
  trap 'kill "$spid" 2>/dev/null; rm -rf "$tmp"' EXIT
fi
session() {
  local args=() a
  for a in "$@"; do
    if [[ $a == *.kvt && -f $a ]]; then
      while IFS= read -r l || [ -n "$l" ]; do subst "$l"; echo; done <"$a" >"$tmp/$(basename "$a")"
      a=$tmp/$(basename "$a")
    fi
    args+=("$(subst "$a")")
  done
  env -i HOME=/nonexistent TERM=dumb COLUMNS=80 LINES=24 LC_ALL=C \
    PATH="$PATH" timeout 120 "$kvt" "${args[@]}" 2>&1
}
out=
first=()
while [ $# -gt 0 ] && [ "$1" != --then ]; do first+=("$1"); shift; done
out=$(session "${first[@]}")
if [ "${1:-}" = --then ]; then
  shift
  out+=$'\n'"== then"$'\n'$(session "$@")
fi
if [ "$dumps" != - ]; then
  IFS=, read -r -a files <<<"$dumps"
  for f in "${files[@]}"; do
    out+=$'\n'"== $f"$'\n'$(python3 "$tools/tracefile.py" dump "$tmp/$f" 2>&1)
  done
fi
out=${out//$tmp/@TMP@}
out=${out//$PWD/@FIXTURES@}
out=${out//$tools/@TOOLS@}
out=${out//$here/@HERE@}
out=${out//$py/python3}
[ -n "$port" ] && out=${out//:$port/:PORT}
if [ "${KVT_UPDATE_GOLDEN:-}" = 1 ]; then
  printf '%s\n' "$out" >"$golden"
  exit 0
fi
diff -u "$golden" <(printf '%s\n' "$out") || { echo "trace session differs from $golden"; exit 1; }
