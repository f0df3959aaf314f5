#!/bin/sh
# interrupt-when-ready.sh PROGRAM ARGS...: runs the program and sends it
# SIGINT once it has its own handler for it (a signal sent earlier, as a
# slow start on a loaded machine would have it, ends it before it runs),
# then waits for it.  The wait for the handler is bounded.
"$@" &
pid=$!
i=0
while [ "$i" -lt 1200 ]; do
  mask=$(sed -n 's/^SigCgt:[[:space:]]*//p' "/proc/$pid/status" 2>/dev/null)
  [ -n "$mask" ] || break
  last=${mask#"${mask%?}"}
  [ $((0x$last & 2)) -ne 0 ] && break
  sleep 0.05
  i=$((i + 1))
done
kill -INT "$pid"
wait "$pid"
