#!/bin/bash
# signal-case.sh KVT SIG CASE GOLDEN: a session whose command blocks or
# runs for ever gets SIG once the command has begun.  SIGTERM and SIGHUP
# must end the session at once, the program killed (or detached, when
# attached), with no later command run and no question; SIGINT cuts the
# command short and the session goes on.  What happened must equal GOLDEN
# (KVT_UPDATE_GOLDEN=1 writes it).  A case that needs qemu-arm is skipped
# without it (status 77).  Run from the fixtures' directory.  Every wait
# is bounded and generous.
set -u
kvt=$1 sig=$2 what=$3 golden=$4
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../signal-lib.sh"
tmp=$(mktemp -d)
qpid= wpid=
cleanup() {
  if [ -n "$qpid" ]; then
    kill -KILL "$qpid" 2>/dev/null
    wait "$qpid" 2>/dev/null
  fi
  if [ -n "$wpid" ]; then
    kill "$wpid" 2>/dev/null
    wait "$wpid" 2>/dev/null
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
ulimit -t 300
stub="| python3 $here/../faults-remote/stub.py $tmp/rules $tmp/log"
spin=signals2/spin-paged-arm4t.elf
case $what in
  # Python calls that block: a sleep, a select, a wait for a child (which
  # ends when its input, held by the debugger, closes).
  py-sleep) set -- -ex "python import time; time.sleep(600)" ;;
  py-select) set -- -ex "python import select; select.select([], [], [], 600)" ;;
  py-wait)
    set -- -ex "python import subprocess; subprocess.Popen(['cat'], stdin=subprocess.PIPE).wait()" ;;
  # The program runs on a scripted stub that never stops it, connected as
  # "remote" or attached through "extended-remote".
  stub-running)
    printf 'vCont;c*\t<none>\n' >"$tmp/rules"
    cat "$here/../faults-remote/rules/connect.rules" >>"$tmp/rules"
    set -- elf/quiet-arm4t.elf -ex "set remotetimeout 10" -ex "target remote $stub" -ex "continue" ;;
  stub-attached)
    printf 'vCont;c*\t<none>\n?\tW00\nvAttach*\tT05thread:1;\nD*\tOK\n' >"$tmp/rules"
    cat "$here/../faults-remote/rules/connect.rules" >>"$tmp/rules"
    set -- elf/quiet-arm4t.elf -ex "set remotetimeout 10" -ex "target extended-remote $stub" \
      -ex "attach 5" -ex "continue" ;;
  # The endless program on qemu-arm's stub, which does not read the line
  # while the program runs: the session shows what it sends.
  qemu-running)
    QEMU=${QEMU_ARM:-$(command -v qemu-arm || true)}
    if [ -z "$QEMU" ]; then
      echo "qemu-arm is not installed: skipping this remote session (install qemu-user)"
      exit 77
    fi
    port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    "$QEMU" -g "$port" "$spin" </dev/null >/dev/null 2>&1 &
    qpid=$!
    ( sleep 200; kill -KILL "$qpid" ) >/dev/null 2>&1 &
    wpid=$!
    # Until the stub listens (bounded), without taking its one connection.
    hexport=$(printf '%04X' "$port")
    for i in $(seq 1 1200); do
      grep -q ":$hexport [0-9A-F:]* 0A " /proc/net/tcp /proc/net/tcp6 2>/dev/null && break
      sleep 0.05
    done
    set -- "$spin" -ex "set remotetimeout 30" -ex "target remote :$port" -ex "set remotetimeout 2" \
      -ex "set debug remote 1" -ex "continue" ;;
  *) echo "no case $what"; exit 2 ;;
esac
# Made here, so that the wait below never looks before the session has
# opened it.
: >"$tmp/out"
: >"$tmp/log"
env -i HOME=/nonexistent TERM=dumb COLUMNS=80 LINES=24 LC_ALL=C PATH="$PATH" \
  "$kvt" --batch -nx -ex "echo started\\n" "$@" -ex "echo after\\n" -ex "print 6 * 7" \
  >"$tmp/out" 2>&1 &
pid=$!
# The command has begun once the marker before it is out (up to 60 s for
# the start) and, on a stub, once the stub has the resumption; and a
# moment more.
wait_for_output "$tmp/out" 'started$'
case $what in
  stub-*) wait_for_output "$tmp/log" '^vCont;c' ;;
  qemu-*) wait_for_output "$tmp/out" 'Sending packet: \$vCont;c' ;;
esac
sleep 1
signal_and_wait "$sig" >"$tmp/report"
status=$?
{
  echo "$what $sig: status $status"
  grep -q 'after$\|= 42' "$tmp/out" && echo "a later command ran"
  grep -q 'Traceback' "$tmp/out" && echo "a Python traceback was printed"
  grep -q 'KeyboardInterrupt' "$tmp/out" && echo "the Python code ended with KeyboardInterrupt"
  grep -q '^Quit' "$tmp/out" && echo "Quit was printed"
  grep -q 'Sanitizer\|internal-error' "$tmp/out" && cat "$tmp/out"
  grep -q '^\^C$' "$tmp/log" && echo "the stub was interrupted"
  grep -q '^k$' "$tmp/log" && echo "the stub was told to kill"
  grep -q '^D' "$tmp/log" && echo "the stub was told to detach"
  grep -q 'remote_interrupt called' "$tmp/out" && echo "the stub was interrupted"
  grep -q 'Sending packet: \$k#' "$tmp/out" && echo "the stub was told to kill"
} >>"$tmp/report"
if [ "${KVT_UPDATE_GOLDEN:-}" = 1 ]; then
  cp "$tmp/report" "$golden"
  exit 0
fi
diff -u "$golden" "$tmp/report" || {
  echo "the session differs from $golden; its output:"
  cat "$tmp/out"
  exit 1
}
