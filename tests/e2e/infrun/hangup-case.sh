#!/bin/bash
# A hangup while the simulator runs a program that never stops: the
# simulator stops at once and the session ends, as it does at a prompt,
# the program killed and no later command run.
# The output must equal GOLDEN (KVT_UPDATE_GOLDEN=1 writes it).
#
#   hangup-case.sh KVT GOLDEN ELF
set -u
kvt=$1 golden=$2 elf=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# The signal goes to the debugger itself; a watchdog bounds its life.
env -i HOME=/nonexistent TERM=dumb COLUMNS=80 LINES=24 LC_ALL=C \
  "$kvt" --batch -nx "$elf" -ex "target sim" -ex "load" -ex "run" \
  -ex "print spin_count > 0" >"$tmp/out" 2>&1 &
pid=$!
( sleep 150; kill -KILL "$pid" ) >/dev/null 2>&1 &
wpid=$!
# Wait (bounded, a slow start on a loaded machine included) for the
# program's own line, so that the hangup comes while it runs.
i=0
while [ "$i" -lt 1200 ] && ! grep -q '^spinning' "$tmp/out"; do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
  i=$((i + 1))
done
# Then let the loop run, in the debugger's processor time.
. "$(dirname "$0")/../tmux-lib.sh"
let_run "$pid"
kill -HUP "$pid" 2>/dev/null
wait "$pid"
status=$?
kill "$wpid" 2>/dev/null
wait "$wpid" 2>/dev/null
printf 'status %s\n' "$status" >>"$tmp/out"
if [ "${KVT_UPDATE_GOLDEN:-}" = 1 ]; then
  cp "$tmp/out" "$golden"
  exit 0
fi
diff -u "$golden" "$tmp/out" || { echo "hung-up session differs from $golden"; exit 1; }
