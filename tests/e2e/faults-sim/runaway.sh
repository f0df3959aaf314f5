#!/bin/sh
# runaway.sh KVT CASE: a debugger session on the simulator whose program
# runs away or never stops.  While the simulator runs the program the
# debugger's memory must stay bounded (its resident size is sampled), and a
# SIGTERM must end it.  Every bound is generous, and the debugger's
# processor time is limited.
kvt=$1
what=$2
ulimit -t 300
cmds=$(mktemp)
trap 'rm -f "$cmds"' EXIT
case $what in
  nothing-loaded) printf 'target sim\nrun\n' >"$cmds"; prog= measure=1 ;;
  relocatable) printf 'target sim\nload\nrun\n' >"$cmds"; prog=elf/sample-arm4t.o measure=1 ;;
  # Run control works between the steps here, and its memory is not the
  # simulator's: only the ending is looked at.
  step-spin) printf 'target sim\nload\nbreak _start\nrun\ndelete\nstep\nprint 1\n' >"$cmds"; prog=sim/spin.elf measure=0 ;;
  # An interrupt ends the endless step, and the next command runs.
  step-interrupt) printf 'target sim\nload\nbreak _start\nrun\ndelete\n' >"$cmds"; prog=sim/spin.elf measure=0 ;;
  *) echo "no case $what"; exit 2 ;;
esac
. "$(dirname "$0")/../signal-lib.sh"
if [ "$what" = step-interrupt ]; then
  out=$(mktemp)
  "$kvt" --batch -nx -x "$cmds" -ex step -ex "print 6 * 7" $prog >"$out" 2>&1 &
  pid=$!
  # Interrupt only once the step has begun (up to 60 s for the start).
  wait_for_output "$out" '^Single stepping'
  sleep 1
  signal_and_wait INT
  # The interrupt lands in the simulator's run (a SIGINT stop) or between
  # two runs (a quit): either ends the step.
  grep -qE '^(Quit|Program received signal SIGINT)' "$out" && echo "step interrupted"
  grep -E '^\$1 = 42' "$out"
  rm -f "$out"
  exit 0
fi
"$kvt" --batch -nx -x "$cmds" $prog >/dev/null 2>&1 &
pid=$!
peak=0
# Up to 8 s of the program running (or until the debugger has left).
i=0
while [ $i -lt 40 ] && kill -0 $pid 2>/dev/null; do
  rss=$(awk '/^VmRSS/ {print $2}' /proc/$pid/status 2>/dev/null)
  [ -n "$rss" ] && [ "$rss" -gt "$peak" ] && peak=$rss
  sleep 0.2
  i=$((i + 1))
done
# 400 MB: the sanitizer build alone takes a fifth of that.
if [ "$measure" = 1 ] && [ "$peak" -gt 409600 ]; then
  echo "resident size grew to $peak kB"
fi
signal_and_wait TERM
echo "$what: done"
