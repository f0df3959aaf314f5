# Shared helpers of the terminal tests that drive kvt inside tmux.  The
# caller sets SOCK (the tmux server's socket) and names its session "kvt"
# (tmux_setup and tmux_kvt do both); every wait polls the screen a bounded
# number of times.

# tmux_setup DIR: skips the test (status 77) without tmux; DIR is made anew
# and holds the server's socket; the server is killed when the script ends.
tmux_setup() {
  command -v tmux >/dev/null 2>&1 || { echo "tmux not installed: skipped"; exit 77; }
  rm -rf "$1" && mkdir -p "$1" || exit 1
  SOCK="$1/sock"
  trap 'tmux -S "$SOCK" kill-server 2>/dev/null' EXIT
}
# tmux_kvt COMMAND: the session "kvt", 100 by 40, runs the shell COMMAND
# (the debugger's, after "cd $KVT_DIR &&" when KVT_DIR is set) with HOME in
# TMP and a real terminal, then the "sleep" wait_gone waits for.  The leak
# checker's tracer and a hung-up terminal can wait on each other when the
# session ends; leaks are checked by the other tests.
tmux_kvt() {
  tmux -S "$SOCK" -f /dev/null new-session -d -s kvt -x 100 -y 40 \
    "${KVT_DIR:+cd $KVT_DIR && }env ASAN_OPTIONS=detect_leaks=0 HOME=$TMP TERM=screen $1; sleep 30" ||
    fail "cannot start tmux"
}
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
