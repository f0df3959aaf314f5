#!/bin/sh
# Completion and the overload menu at a real terminal: TAB completes a
# location's unique prefix, TAB TAB lists the choices, a member after "."
# completes, and the menu is answered by hand.  Every wait polls the screen
# a bounded number of times.
# Usage: tmux-complete.sh KVT-PROGRAM FIXTURES SCRATCH-DIRECTORY
KVT=$1
FIXTURES=$2
TMP=$3
. "$(dirname "$0")/../tmux-lib.sh"
tmux_setup "$TMP"
KVT_DIR=$FIXTURES tmux_kvt "$KVT -nx -q road/zoo-arm4t.elf"
wait_count "(kvt)" 1

# A unique prefix completes in place.
keys "break zoo::total_sp" Tab
wait_count "break zoo::total_speed" 1
keys C-u
# TAB completes the common part; two more list the choices.
keys "list zoo::sca" Tab
wait_count "list zoo::scale" 1
keys Tab Tab
wait_count "scale(zoo::Vec2 const&, int)" 1
keys C-u
# The overload menu, answered by hand.
keys "set multiple-symbols ask" Enter
keys "break zoo::Vec2::Vec2" Enter
wait_count "[3] zoo::Vec2::Vec2() at road/zoo.cc:17" 1
keys "3" Enter
wait_count "Breakpoint 1 at" 1
[ "$(count "zoo.cc, line 17.")" -ge 1 ] || fail "choice 3 is the default constructor"
keys "break zoo::Vec2::Vec2" Enter
wait_count "[0] cancel" 2
keys "0" Enter
wait_count "canceled" 1
keys "quit" Enter
wait_gone
exit 0
