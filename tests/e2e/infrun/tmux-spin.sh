#!/bin/sh
# Interrupting a running program from the terminal under tmux: run the
# endless spin program on the simulator, Ctrl-C stops it with SIGINT,
# continue lets it go on, a second Ctrl-C stops it again, run asks before
# starting again, kill asks and ends it, quit leaves.  Every wait polls the
# screen a bounded number of times.
# Usage: tmux-spin.sh KVT-PROGRAM FIXTURE-ELF SCRATCH-DIRECTORY
KVT=$1
ELF=$2
TMP=$3
. "$(dirname "$0")/../tmux-lib.sh"
tmux_setup "$TMP"
tmux_kvt "$KVT -nx -q $ELF"
PROMPT='(kvt)'
STOP='Program received signal SIGINT, Interrupt.'

wait_count "$PROMPT" 1
keys 'target sim' Enter
wait_count 'Connected to the simulator.' 1
keys 'load' Enter
wait_count 'Start address 0x8000' 1
keys 'run' Enter
wait_count 'spinning' 1
# Give the loop time to be running, not starting.
run_a_while
keys C-c
wait_count "$STOP" 1
wait_count "$PROMPT" 4
keys 'print spin_count > 0' Enter
wait_count '$1 = 1' 1
keys 'continue' Enter
wait_count 'Continuing.' 1
run_a_while
keys C-c
wait_count "$STOP" 2
# run again asks first; no leaves the program where it is.
keys 'run' Enter
wait_count 'Start it from the beginning? (y or n)' 1
keys 'n' Enter
wait_count 'Program not restarted.' 1
keys 'kill' Enter
wait_count 'Kill the program being debugged? (y or n)' 1
keys 'y' Enter
wait_count "$PROMPT" 8
keys 'info program' Enter
wait_count 'The program being debugged is not being run.' 1
keys 'quit' Enter
wait_gone
echo "all run-control terminal checks passed"
exit 0
