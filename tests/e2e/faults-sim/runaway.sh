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
  *) echo "no case $what"; exit 2 ;;
esac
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
kill -TERM $pid 2>/dev/null
i=0
while [ $i -lt 600 ] && kill -0 $pid 2>/dev/null; do
  sleep 0.1
  i=$((i + 1))
done
if kill -0 $pid 2>/dev/null; then
  echo "still running 60 s after SIGTERM"
  kill -KILL $pid
fi
wait $pid 2>/dev/null
echo "$what: done"
