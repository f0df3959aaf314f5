#!/bin/sh
# TAB completion of a Python command at a real terminal: TAB completes the
# common part of what its complete method offers, two more list the
# choices, and the completed line runs the command.  Every wait polls the
# screen a bounded number of times.
# Usage: tmux-complete.sh KVT-PROGRAM FIXTURES SCRATCH-DIRECTORY
KVT=$1
FIXTURES=$2
TMP=$3
. "$(dirname "$0")/../e2e/tmux-lib.sh"
tmux_setup "$TMP"
KVT_DIR=$FIXTURES tmux_kvt "$KVT -nx -q -x ../python/tmux-complete.py"
wait_count "(kvt)" 1

keys "pycomp al" Tab
wait_count "pycomp alpha" 1
keys Tab Tab
wait_count "alphabet" 1
keys "b" Tab
wait_count "pycomp alphabet" 1
keys Enter
wait_count "pycomp got alphabet" 1
keys "pycomp b" Tab Enter
wait_count "pycomp got beta" 1
keys "quit" Enter
wait_gone
exit 0
