#!/bin/bash
# The live trace run: traceloop behind the tracing stub in front of
# qemu-arm -g.  A tracepoint in the loop collects the index, a global, a
# local array and the registers and steps once; at each of its hit frames
# the printed values must equal those a breakpoint session on plain
# qemu-arm -g prints at the same line, and so must the frames of the file
# tsave wrote, read back with target tfile; the independent reader must
# accept that file.  Without qemu-arm the case is skipped (status 77).
#
#   live-case.sh KVT ELF
set -u
kvt=$1 elf=$2
QEMU=${QEMU_ARM:-$(command -v qemu-arm || true)}
if [ -z "$QEMU" ]; then
  echo "qemu-arm is not installed: skipping the live trace run (install qemu-user)"
  exit 77
fi
tools=$(cd "$(dirname "$0")/../../tools/fakestub" && pwd)
py=$(command -v python3)
tmp=$(mktemp -d)
qpid=
cleanup() {
  [ -n "${LIVE_CASE_KEEP:-}" ] && cp -r "$tmp" "$LIVE_CASE_KEEP"
  [ -n "$qpid" ] && kill -KILL "$qpid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

free_port() {
  "$py" -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
# start_qemu: qemu-arm -g on a free port, waited for (bounded) until it listens.
start_qemu() {
  port=$(free_port)
  "$QEMU" -g "$port" "$elf" </dev/null >/dev/null 2>&1 &
  qpid=$!
  ( sleep 150; kill -KILL "$qpid" ) >/dev/null 2>&1 &
  local hexport i
  hexport=$(printf '%04X' "$port")
  for i in $(seq 1 1200); do
    grep -q ":$hexport [0-9A-F:]* 0A " /proc/net/tcp /proc/net/tcp6 2>/dev/null && break
    sleep 0.05
  done
}
stop_qemu() {
  kill -KILL "$qpid" 2>/dev/null
  wait "$qpid" 2>/dev/null
  qpid=
}
run_kvt() {
  env -i HOME=/nonexistent TERM=dumb COLUMNS=80 LINES=24 LC_ALL=C PATH="$PATH" \
    timeout 120 "$kvt" --batch -nx "$elf" "$@" 2>&1
}
values() { grep -E '^\$[0-9]+ = ' | sed 's/^\$[0-9]* = //'; }
prints=(-ex "print i" -ex "print g_index" -ex "print g_sum" -ex "print squares" -ex "print \$sp")

# The breakpoint session: five stops at the loop's line.
start_qemu
bp=(-ex "target remote :$port" -ex "break traceloop.c:17" -ex "continue")
for n in 1 2 3 4 5; do bp+=("${prints[@]}" -ex "continue"); done
run_kvt "${bp[@]}" -ex "kill" >"$tmp/bp.out"
stop_qemu
values <"$tmp/bp.out" >"$tmp/bp.values"

# The trace run behind the stub, then its frames.
start_qemu
cat >"$tmp/defs.kvt" <<'DEFS'
trace traceloop.c:17
actions
collect i, g_index, g_sum, squares, $regs
while-stepping 1
collect $pc
end
end
break traceloop.c:19
DEFS
printf 'buffer 65536\n' >"$tmp/live.machine"
tr=(-ex "target remote | $py $tools/fakestub.py --trace --live $port $tmp/live.machine"
  -x "$tmp/defs.kvt" -ex "tstart" -ex "continue" -ex "tstop" -ex "tstatus")
frames=()
for n in 0 2 4 6 8; do frames+=(-ex "tfind $n" "${prints[@]}"); done
frames+=(-ex "tfind 1" -ex "print \$pc" -ex "tfind 10")
run_kvt "${tr[@]}" "${frames[@]}" -ex "tfind none" -ex "tsave $tmp/live.tf" -ex "kill" >"$tmp/trace.out"
stop_qemu
run_kvt -ex "target tfile $tmp/live.tf" "${frames[@]}" >"$tmp/file.out"

status=0
for kind in trace file; do
  grep -v '^\$' "$tmp/$kind.out" | grep -q . || true
  values <"$tmp/$kind.out" | head -25 >"$tmp/$kind.values"
  if ! diff -u "$tmp/bp.values" "$tmp/$kind.values"; then
    echo "the $kind frames differ from the breakpoint session's stops"
    status=1
  fi
done
# The stepping frame holds the pc after the line's first instruction.
grep -q '^\$26 = (void (\*)()) 0x8b98 <main+84>' "$tmp/trace.out" || {
  echo "the stepping frame's pc is not the next instruction's"; status=1; }
grep -q 'Collected 10 trace frames' "$tmp/trace.out" || { echo "not 10 frames collected"; status=1; }
grep -q 'Target failed to find requested trace frame\|No trace frame found' "$tmp/trace.out" || {
  echo "frame 10 was found"; status=1; }
"$py" "$tools/tracefile.py" dump "$tmp/live.tf" >"$tmp/dump" || { cat "$tmp/dump"; status=1; }
[ $(grep -c '^frame ' "$tmp/dump") = 10 ] || { echo "the reader does not see 10 frames"; status=1; }
if [ $status != 0 ]; then
  echo "--- breakpoint session"; cat "$tmp/bp.out"
  echo "--- trace session"; cat "$tmp/trace.out"
  echo "--- file session"; cat "$tmp/file.out"
fi
exit $status
