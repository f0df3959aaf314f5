#!/bin/bash
# Runs the debugger against the scripted stub (stub.py).
#
#   stub-case.sh KVT GOLDEN RULES STDIN [kvt arguments...]
#
# RULES is the case's own script; the replies of an ordinary connection
# (rules/connect.rules) are appended to it (the case's rules come first,
# so they win).  In the
# arguments, @STUB@ stands for the pipe command that starts the stub.
# STDIN is the file the debugger reads as its input ("-" for none; @STUB@
# stands for the stub there too, and a line "@PAUSE@" waits a while).
# @TMP@ stands for a scratch directory holding "big", four megabytes of
# zeros.  The
# output, the exit status and the packets the stub received (without the
# memory reads, which differ with the stack cache) must equal GOLDEN;
# KVT_UPDATE_GOLDEN=1 writes GOLDEN instead.  The session's life is
# bounded by a generous timeout.
set -u
kvt=$1 golden=$2 rules=$3 input=$4; shift 4
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp "$rules" "$tmp/rules"
cat "$here/rules/connect.rules" >>"$tmp/rules"
args=()
for a in "$@"; do args+=("${a//@STUB@/| python3 $here/stub.py $tmp/rules $tmp/log}"); done
args=("${args[@]//@TMP@/$tmp}")
# Four megabytes to write to the target: more than a line holds.
head -c 4194304 /dev/zero >"$tmp/big"
stub="| python3 $here/stub.py $tmp/rules $tmp/log"
# feed: the input, a line at a time; "@PAUSE@" waits a while there, so a
# front end's later commands come after what the program does meanwhile.
feed() {
  [ "$input" = - ] && return
  local l
  while IFS= read -r l; do
    if [ "$l" = @PAUSE@ ]; then sleep 5; else printf '%s\n' "${l//@STUB@/$stub}"; fi
  done <"$input"
}
feed | env -i HOME=/nonexistent TERM=dumb COLUMNS=80 LINES=24 LC_ALL=C PATH="$PATH" \
  ASAN_OPTIONS="${ASAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" \
  timeout -k 10 150 "$kvt" "${args[@]}" >"$tmp/out" 2>&1
status=${PIPESTATUS[1]}
# The checkout's own path reads ROOT, so the goldens hold in any clone.
root=$(cd "$here/../../.." && pwd)
sed -i "s|$tmp|TMP|g; s|$root|ROOT|g" "$tmp/out"
printf 'status %s\n' "$status" >>"$tmp/out"
printf 'stub received:\n' >>"$tmp/out"
[ -f "$tmp/log" ] && grep -v '^qSupported\|^m' "$tmp/log" >>"$tmp/out"
# A golden file named *.grep holds lines that must each appear somewhere
# in the output (a front end's records may come in either order), with
# the status line too.
if [ "${golden%.grep}" != "$golden" ]; then
  [ "${KVT_UPDATE_GOLDEN:-}" = 1 ] && { cat "$tmp/out"; exit 0; }
  bad=0
  while IFS= read -r want; do
    grep -qF -- "$want" "$tmp/out" || { echo "missing: $want"; bad=1; }
  done <"$golden"
  if grep -q 'Sanitizer\|internal-error\|internal problem' "$tmp/out"; then bad=1; fi
  [ $bad = 0 ] || { cat "$tmp/out"; exit 1; }
  exit 0
fi
if [ "${KVT_UPDATE_GOLDEN:-}" = 1 ]; then
  cp "$tmp/out" "$golden"
  exit 0
fi
diff -u "$golden" "$tmp/out" || { echo "session differs from $golden"; exit 1; }
