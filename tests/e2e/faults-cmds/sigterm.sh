#!/bin/sh
# sigterm.sh KVT CASE [SIG]: a session whose command runs for ever gets a
# SIGTERM (or SIG: a hangup ends the session the same way) once the
# command has begun; the debugger must leave at once, as a forced quit
# does (the program killed), with no later command run.
# Run from the fixtures' directory.  Every wait is bounded and generous.
kvt=$1
what=$2
sig=${3:-TERM}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../signal-lib.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ulimit -t 300
case $what in
  # A software watchpoint single-steps the simulated program for ever.
  sim-watch)
    set -- sim/spin.elf -ex "target sim" -ex "load" -ex "set can-use-hw-watchpoints 0" \
      -ex "watch *(int *) 0x1000" -ex "echo started\\n" -ex "run" ;;
  # A step count the program never runs out of: the simulator's handlers
  # stay between its steps.
  sim-stepi)
    set -- sim/spin.elf -ex "target sim" -ex "load" -ex "break _start" -ex "run" \
      -ex "delete" -ex "echo started\\n" -ex "stepi 2000000000" ;;
  # A command file whose loop never ends, and commands after it.
  while-loop)
    printf 'echo started\\n\nset $i = 0\nwhile 1\n  set $i = $i + 1\nend\necho after\\n\n' \
      >"$tmp/loop.kvt"
    set -- -x "$tmp/loop.kvt" ;;
  # A stub that never answers the resumption: the program runs for ever.
  remote-silent)
    printf 'vCont;c*\t<none>\n' >"$tmp/rules"
    cat "$here/../faults-remote/rules/connect.rules" >>"$tmp/rules"
    set -- elf/quiet-arm4t.elf -ex "set remotetimeout 10" \
      -ex "target remote | python3 $here/../faults-remote/stub.py $tmp/rules $tmp/log" \
      -ex "echo started\\n" -ex "continue" ;;
  # The same loop typed to the console, which reads it in its event loop.
  stdin-loop) ;;
  *) echo "no case $what"; exit 2 ;;
esac
# Made here, so that the wait below never looks before the background
# shell has opened it.
: >"$tmp/out"
if [ "$what" = stdin-loop ]; then
  mkfifo "$tmp/in"
  "$kvt" -nx -q <"$tmp/in" >"$tmp/out" 2>&1 &
  pid=$!
  # Held open until the end, so that the input does not end first.
  exec 3>"$tmp/in"
  printf 'echo started\\n\nwhile 1\nend\necho after\\n\nprint 6 * 7\n' >&3
else
  "$kvt" --batch -nx "$@" -ex "echo after\\n" -ex "print 6 * 7" >"$tmp/out" 2>&1 &
  pid=$!
fi
# The long command has begun once the marker before it is out (up to 60 s
# for the start), and a moment more.
wait_for_output "$tmp/out" 'started$'
sleep 1
signal_and_wait "$sig"
status=$?
exec 3>&-
echo "$what: status $status"
grep -q 'after$\|= 42' "$tmp/out" && echo "a later command ran"
grep -q 'Sanitizer\|internal-error' "$tmp/out" && cat "$tmp/out"
[ -f "$tmp/log" ] && grep -q '^k$' "$tmp/log" && echo "the stub was told to kill"
exit 0
