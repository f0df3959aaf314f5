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
# wait_count TEXT N: until at least N lines contain the text (20 s at most).
wait_count() {
  i=0
  while [ "$i" -lt 400 ]; do
    [ "$(count "$1")" -ge "$2" ] && return 0
    sleep 0.05
    i=$((i + 1))
  done
  fail "waiting for $2 x '$1'"
}
keys() { tmux -S "$SOCK" send-keys -t kvt "$@"; }
# wait_gone: until kvt has left and the session's shell command runs its
# closing "sleep" (10 s at most), so that the server is not killed under a
# debugger that is still ending (a hangup during the leak checker's stop
# of the process leaves both waiting on each other for ever).
wait_gone() {
  i=0
  while [ "$i" -lt 200 ]; do
    tmux -S "$SOCK" list-panes -t kvt -F '#{pane_current_command}' 2>/dev/null | grep -q '^sleep$' && return 0
    sleep 0.05
    i=$((i + 1))
  done
  fail "kvt did not quit"
}
