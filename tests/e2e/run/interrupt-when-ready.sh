#!/bin/sh
# interrupt-when-ready.sh PROGRAM ARGS...: runs the program and sends it
# SIGINT once it has its own handler for it (a signal sent earlier, as a
# slow start on a loaded machine would have it, ends it before it runs),
# then waits for it.  The handler looked for is the program's own: until
# the shell's child has become the program, what it catches is the
# shell's.  The wait for the handler is bounded.
"$@" &
pid=$!
i=0
while [ "$i" -lt 1200 ]; do
  [ -r "/proc/$pid/status" ] || break
  if [ "$(tr '\000' '\n' < "/proc/$pid/cmdline" 2>/dev/null | head -n 1)" = "$1" ]; then
    mask=$(sed -n 's/^SigCgt:[[:space:]]*//p' "/proc/$pid/status" 2>/dev/null)
    last=${mask#"${mask%?}"}
    [ -n "$last" ] && [ $((0x$last & 2)) -ne 0 ] && break
  fi
  sleep 0.05
  i=$((i + 1))
done
kill -INT "$pid"
wait "$pid"
