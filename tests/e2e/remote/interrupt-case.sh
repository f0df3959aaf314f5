#!/bin/bash
# Interrupting a running program on a scripted stub: the debugger waits in
# "continue", the case sends it SIGINT once or twice, and the output must
# equal GOLDEN (KVT_UPDATE_GOLDEN=1 writes it).
#
#   interrupt-case.sh KVT FAKE_STUB GOLDEN ELF SIGNALS RULES...
#
# SIGNALS is how many interrupts to send, each once the debugger waits for
# the program (the stub's log shows it); each RULE is one
# line of the stub's script (see tests/unit/remote/fake_stub.cc).  With
# KVT_SIGNAL=HUP the signals are hangups instead, as when the terminal
# goes away.
set -u
kvt=$1 stub=$2 golden=$3 elf=$4 signals=$5; shift 5
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
: >"$tmp/script"
for rule in "$@"; do printf '%s\n' "$rule" >>"$tmp/script"; done
cat >>"$tmp/script" <<'RULES'
qSupported*	PacketSize=3fff
?	T05thread:1;
qC	QC1
qOffsets	Text=0;Data=0;Bss=0
g	000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000001004000000000008000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000010000060
H*	OK
vCont?	vCont;c;C;s;S
m*	00000000
T*	OK
qfThreadInfo	m1
qsThreadInfo	l
RULES
# The signals go to the debugger itself (a timeout wrapper would relay
# only some); a watchdog bounds its life, and a limit on processor time
# ends it sooner if it spins.
: >"$tmp/log"
(
  ulimit -t 60
  exec env -i HOME=/nonexistent TERM=dumb COLUMNS=80 LINES=24 LC_ALL=C \
    "$kvt" --batch -nx "$elf" -ex "target remote | $stub $tmp/script $tmp/log" \
    -ex continue -ex "info threads"
) >"$tmp/out" 2>&1 &
pid=$!
( sleep 150; kill -KILL "$pid" ) >/dev/null 2>&1 &
wpid=$!

# until_logged N PATTERN: waits (bounded, for a slow start on a loaded
# machine) until the stub has logged N packets matching PATTERN, or the
# debugger has ended.
until_logged() {
  local i
  for i in $(seq 1 1500); do
    [ "$(grep -c -- "$2" "$tmp/log" 2>/dev/null)" -ge "$1" ] && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}

# in_wait: waits (bounded) until the debugger sleeps on the line.  Once
# the stub has logged the resumption or the interrupt byte, the only
# place the debugger can block is its wait for the stop reply.
in_wait() {
  local i state
  for i in $(seq 1 1500); do
    state=$(sed -e 's/^.*) //' -e 's/ .*//' "/proc/$pid/stat" 2>/dev/null) || return 1
    [ "$state" = S ] && return 0
    sleep 0.05
  done
  return 1
}

# Each interrupt goes while the program runs: the first once the stub has
# the resumption, each further one once the stub has the previous
# interrupt byte.
for i in $(seq 1 "$signals"); do
  if [ "$i" = 1 ]; then until_logged 1 '^vCont;c'; else until_logged $((i - 1)) '^\\x03$'; fi &&
    in_wait
  kill -"${KVT_SIGNAL:-INT}" "$pid" 2>/dev/null
done
wait "$pid"
status=$?
kill "$wpid" 2>/dev/null
wait "$wpid" 2>/dev/null
printf 'status %s\n' "$status" >>"$tmp/out"
printf 'stub received:\n' >>"$tmp/out"
grep -v '^qSupported\|^m' "$tmp/log" >>"$tmp/out"
if [ "${KVT_UPDATE_GOLDEN:-}" = 1 ]; then
  cp "$tmp/out" "$golden"
  exit 0
fi
diff -u "$golden" "$tmp/out" || { echo "interrupted session differs from $golden"; exit 1; }
