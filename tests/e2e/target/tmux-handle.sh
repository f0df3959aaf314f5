#!/bin/sh
# "handle" on a terminal: a change of the debugger's own signal asks first;
# "n" leaves it as it was, "y" changes it.  Every wait polls the screen a
# bounded number of times.
# Usage: tmux-handle.sh KVT-PROGRAM SCRATCH-DIRECTORY
KVT=$1
TMP=$2
. "$(dirname "$0")/../tmux-lib.sh"
tmux_setup "$TMP"
tmux_kvt "$KVT -nx -q"
PROMPT='(kvt)'

wait_count "$PROMPT" 1
keys 'handle SIGINT stop' Enter
wait_count 'SIGINT is used by the debugger.' 1
wait_count 'Are you sure you want to change it? (y or n)' 1
keys 'n' Enter
wait_count 'Not confirmed, unchanged.' 1
wait_count "$PROMPT" 2
# Nothing was chosen, so no table is shown.
[ "$(count 'Pass to program')" -eq 0 ] || fail "a table after the refusal"
keys 'info signals SIGINT' Enter
# Tabs come back as blanks from the screen.
wait_count 'Interrupt' 1
screen | grep -q 'SIGINT *Yes *Yes *No *Interrupt' || fail "SIGINT changed after the refusal"
keys 'handle SIGINT nopass print' Enter
wait_count 'Are you sure you want to change it? (y or n)' 2
keys 'y' Enter
wait_count "$PROMPT" 4
[ "$(count 'Not confirmed, unchanged.')" -eq 1 ] || fail "the yes answer was refused"
[ "$(count 'Pass to program')" -eq 2 ] || fail "no table after the yes answer"
screen | grep -q 'SIGINT *Yes *Yes *No *Interrupt' || fail "SIGINT row after the yes answer"
keys 'quit' Enter
wait_gone
exit 0
