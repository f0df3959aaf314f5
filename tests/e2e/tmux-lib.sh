# Shared helpers of the terminal tests that drive kvt inside tmux.  The
# caller sets SOCK (the tmux server's socket) and names its session "kvt";
# every wait polls the screen a bounded number of times.
screen() { tmux -S "$SOCK" capture-pane -p -S -500 -t kvt; }
fail() {
  echo "FAILED: $*"
  echo "---- screen:"
  screen 2>/dev/null
  exit 1
}
# count TEXT: how many screen lines contain the fixed text.
count() { screen | grep -c -F -- "$1"; }
# wait_count TEXT N: until at least N lines contain the text (a minute at
# most, for a loaded machine).
wait_count() {
  i=0
  while [ "$i" -lt 1200 ]; do
    [ "$(count "$1")" -ge "$2" ] && return 0
    sleep 0.05
    i=$((i + 1))
  done
  fail "waiting for $2 x '$1'"
}
keys() { tmux -S "$SOCK" send-keys -t kvt "$@"; }
# wait_gone: until kvt has left and the session's shell command runs its
# closing "sleep" (a minute at most), so that the server is not killed under a
# debugger that is still ending (a hangup during the leak checker's stop
# of the process leaves both waiting on each other for ever).
wait_gone() {
  i=0
  while [ "$i" -lt 1200 ]; do
    tmux -S "$SOCK" list-panes -t kvt -F '#{pane_current_command}' 2>/dev/null | grep -q '^sleep$' && return 0
    sleep 0.05
    i=$((i + 1))
  done
  fail "kvt did not quit"
}
# run_a_while: lets the debugger in the pane run for a while (see
# let_run); without pgrep, a fixed pause.
run_a_while() {
  shell_pid=$(tmux -S "$SOCK" display-message -p -t kvt '#{pane_pid}')
  pid=$(pgrep -P "$shell_pid" 2>/dev/null | head -n 1)
  if [ -n "$pid" ]; then let_run "$pid"; else sleep 0.3; fi
}
# let_run PID: waits until the process has used a tenth of a second more
# of processor time, however long a loaded machine takes to give it (a
# minute at most), or has ended.  The time is its user and system time in
# /proc, in clock ticks.
let_run() {
  start=$(sed 's/^.*) //' "/proc/$1/stat" 2>/dev/null | awk '{ print $12 + $13 }')
  i=0
  while [ -n "$start" ] && [ "$i" -lt 1200 ]; do
    now=$(sed 's/^.*) //' "/proc/$1/stat" 2>/dev/null | awk '{ print $12 + $13 }')
    [ -n "$now" ] && [ "$((now - start))" -lt 10 ] || return 0
    sleep 0.05
    i=$((i + 1))
  done
}
