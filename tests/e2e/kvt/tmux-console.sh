#!/bin/sh
# Terminal behaviour of the debugger's console under tmux: the prompt,
# paging with a small height and "q", Ctrl-C at the prompt and at the page
# prompt, and a question answered "y", "n" and end of file.  Every wait polls
# the screen with a bounded number of tries.
# Usage: tmux-console.sh KVT-PROGRAM SCRATCH-DIRECTORY
KVT=$1
TMP=$2
command -v tmux >/dev/null 2>&1 || { echo "tmux not installed: skipped"; exit 77; }
rm -rf "$TMP" && mkdir -p "$TMP" || exit 1
SESSIONS=0
SOCK="$TMP/sock0"
stop_all() {
  for s in "$TMP"/sock*; do
    [ -S "$s" ] && tmux -S "$s" kill-server 2>/dev/null
  done
}
trap stop_all EXIT
. "$(dirname "$0")/../tmux-lib.sh"
# A debugger whose terminal is hung up while it exits can leave the leak
# checker's tracer and the process waiting on each other under a sanitizer
# build; leaks are checked by the other tests, so not here.
NOLEAK="ASAN_OPTIONS=detect_leaks=0"
# Each session gets a server of its own, of 80 by 24 (the paging checks
# count on the height), with a history file of its own.
start() {
  tmux -S "$SOCK" kill-server 2>/dev/null
  SESSIONS=$((SESSIONS + 1))
  SOCK="$TMP/sock$SESSIONS"
  tmux -S "$SOCK" -f /dev/null new-session -d -s kvt -x 80 -y 24 \
    "env $NOLEAK HOME=$TMP TERM=screen KVTHISTFILE=$TMP/history $KVT -nx -q; sleep 30" ||
    fail "cannot start tmux"
}
# Trailing blanks do not survive capture-pane.
PROMPT='(kvt)'
CONT='---Type <return> to continue, or q <return> to quit---'

# The prompt and a command.
start
wait_count "$PROMPT" 1
keys 'show confirm' Enter
wait_count 'Whether to confirm potentially dangerous operations is on.' 1
wait_count "$PROMPT" 2

# Ctrl-C at the prompt throws away the partial line and prompts again.
keys 'show wid'
keys C-c
wait_count 'Quit' 1
wait_count "$PROMPT" 3
keys 'show height' Enter
wait_count 'Number of lines kvt thinks are in a page is 24.' 1

# Paging: with a height of 5 the page prompt comes after 4 lines; Return
# shows the next page, "q" ends the command with "Quit".
keys 'set height 5' Enter
wait_count "$PROMPT" 5
keys 'help all' Enter
wait_count "$CONT" 1
keys Enter
wait_count "$CONT" 2
keys 'q' Enter
wait_count 'Quit' 2
wait_count "$PROMPT" 6

# Ctrl-C at the page prompt ends the command too.
keys 'help all' Enter
wait_count "$CONT" 3
keys C-c
wait_count 'Quit' 3
wait_count "$PROMPT" 7
keys 'show pagination' Enter
wait_count 'State of pagination is on.' 1
keys 'set height 0' Enter
wait_count "$PROMPT" 9

# The quit question of an internal error: "x" asks again, "n" goes on.
keys 'maintenance set internal-error corefile no' Enter
wait_count "$PROMPT" 10
keys 'maintenance internal-error boom' Enter
wait_count 'Quit this debugging session? (y or n)' 1
keys 'x' Enter
wait_count 'Please answer y or n.' 1
keys 'n' Enter
wait_count "$PROMPT" 11
keys 'show confirm' Enter
wait_count 'Whether to confirm potentially dangerous operations is on.' 2
# "y" ends the session.
keys 'maintenance internal-error boom' Enter
wait_count 'Quit this debugging session? (y or n)' 3
keys 'y' Enter
i=0
while tmux -S "$SOCK" list-panes -t kvt -F '#{pane_current_command}' 2>/dev/null | grep -q kvt; do
  i=$((i + 1))
  [ "$i" -lt 1200 ] || fail "the debugger did not quit after y"
  sleep 0.05
done

# End of file at the question takes the default answer, yes.
start
wait_count "$PROMPT" 1
keys 'maintenance set internal-error corefile no' Enter
wait_count "$PROMPT" 2
keys 'maintenance internal-error boom' Enter
wait_count 'Quit this debugging session? (y or n)' 1
keys C-d
wait_count 'EOF [assumed Y]' 1

# Completion with Tab, the history with the up arrow, a continued line.
start
wait_count "$PROMPT" 1
keys 'show confi' Tab
wait_count '(kvt) show confirm' 1
keys Enter
wait_count 'Whether to confirm potentially dangerous operations is on.' 1
keys Up
wait_count '(kvt) show confirm' 2
keys C-u 'show \' Enter
keys 'pagination' Enter
wait_count 'State of pagination is on.' 1
# The history holds the lines as typed, the continued one joined.
keys 'show commands' Enter
wait_count '    2  show pagination' 1
wait_count '    3  show commands' 1

# SIGTERM is acted on from the event loop: the debugger leaves at once.
if command -v pgrep >/dev/null 2>&1; then
start
wait_count "$PROMPT" 1
shell_pid=$(tmux -S "$SOCK" display-message -p -t kvt '#{pane_pid}')
kvt_pid=$(pgrep -P "$shell_pid" | head -n 1)
[ -n "$kvt_pid" ] || fail "no debugger process under the pane"
kill -TERM "$kvt_pid"
i=0
while kill -0 "$kvt_pid" 2>/dev/null; do
  i=$((i + 1))
  [ "$i" -lt 1200 ] || fail "the debugger did not leave on SIGTERM"
  sleep 0.05
done
fi

# Control-Z at the prompt stops the debugger; after "fg" the line typed so
# far is shown again and can be finished.  Job control needs an interactive
# shell around the debugger.
if command -v bash >/dev/null 2>&1; then
  tmux -S "$SOCK" kill-server 2>/dev/null
  SESSIONS=$((SESSIONS + 1))
  SOCK="$TMP/sock$SESSIONS"
  tmux -S "$SOCK" -f /dev/null new-session -d -s kvt -x 80 -y 24 \
    "env -i $NOLEAK HOME=$TMP TERM=screen PATH=/usr/bin:/bin PS1='shell> ' bash --norc --noprofile -i" ||
    fail "cannot start tmux"
  wait_count 'shell>' 1
  keys "$KVT -nx -q" Enter
  wait_count "$PROMPT" 1
  keys 'show conf'
  wait_count '(kvt) show conf' 1
  keys C-z
  wait_count 'Stopped' 1
  keys 'fg' Enter
  wait_count '(kvt) show conf' 2
  keys 'irm' Enter
  wait_count 'Whether to confirm potentially dangerous operations is on.' 1
  keys 'quit' Enter
  wait_count 'shell>' 3
fi

# End of file at the prompt quits.
start
wait_count "$PROMPT" 1
keys C-d
wait_count 'quit' 1

echo "all terminal checks passed"
exit 0
