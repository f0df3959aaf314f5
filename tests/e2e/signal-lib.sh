# Bounded waits for the scripts that signal a debugger under test
# (sourced; the debugger's process id is in $pid).

# wait_for_output FILE PATTERN: waits up to 60 s for a line of FILE that
# the grep PATTERN matches.
wait_for_output() {
  i=0
  while [ $i -lt 600 ] && ! grep -q "$2" "$1" 2>/dev/null; do
    sleep 0.1
    i=$((i + 1))
  done
}

# signal_and_wait SIG: sends SIG to the debugger and waits up to 60 s for
# it to leave; the debugger's exit status is the function's.
signal_and_wait() {
  kill -"$1" $pid 2>/dev/null
  i=0
  while [ $i -lt 600 ] && kill -0 $pid 2>/dev/null; do
    sleep 0.1
    i=$((i + 1))
  done
  if kill -0 $pid 2>/dev/null; then
    echo "still running 60 s after SIG$1"
    kill -KILL $pid
  fi
  wait $pid 2>/dev/null
}
