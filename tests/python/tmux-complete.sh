#!/bin/sh
# TAB completion of a Python command at a real terminal: TAB completes the
# common part of what its complete method offers, two more list the
# choices, and the completed line runs the command.  Every wait polls the
# screen a bounded number of times.
# Usage: tmux-complete.sh KVT-PROGRAM FIXTURES SCRATCH-DIRECTORY
KVT=$1
FIXTURES=$2
TMP=$3
command -v tmux >/dev/null 2>&1 || { echo "tmux not installed: skipped"; exit 77; }
rm -rf "$TMP" && mkdir -p "$TMP" || exit 1
SOCK="$TMP/sock"
trap 'tmux -S "$SOCK" kill-server 2>/dev/null' EXIT
. "$(dirname "$0")/../e2e/tmux-lib.sh"
# The leak checker and a hung-up terminal can wait on each other at exit.
tmux -S "$SOCK" -f /dev/null new-session -d -s kvt -x 100 -y 40 \
  "cd $FIXTURES && env ASAN_OPTIONS=detect_leaks=0 HOME=$TMP TERM=screen $KVT -nx -q -x ../python/tmux-complete.py; sleep 30" ||
  fail "cannot start tmux"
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
