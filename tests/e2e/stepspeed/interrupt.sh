#!/bin/sh
# Interrupting a long step on the simulator: the loop line runs a billion
# rounds, far longer than the test may take; SIGINT once the step has
# begun stops the program inside the line, and the session goes on.
#   next:  one range step; the interrupt always lands in the simulator and
#          is the program's SIGINT.
#   stepi: a billion single steps, each one a wait; the interrupt lands in
#          the simulator (the program's SIGINT) or in the debugger between
#          two steps (a quit), and either way the command ends there and
#          the debugger's own handler is back for what follows.
# Every wait is bounded.
# Usage: interrupt.sh KVT-PROGRAM FIXTURE-ELF SCRATCH-DIRECTORY next|stepi
KVT=$1
ELF=$2
TMP=$3
MODE=$4
rm -rf "$TMP" && mkdir -p "$TMP" || exit 1
fail() { echo "FAIL: $*"; cat "$TMP/out" 2>/dev/null; exit 1; }
case $MODE in
  next) STEP=next ;;
  stepi) STEP='stepi 1000000000' ;;
  *) fail "unknown mode $MODE" ;;
esac
# Each command on its own -ex: a quit ends one command, not the session.
HOME=$TMP "$KVT" --batch -nx -ex "file $ELF" -ex 'target sim' -ex load \
  -ex 'break stepspeed.c:22' -ex run -ex 'set var rounds = 1000000000' \
  -ex 'echo step begins\n' -ex "$STEP" -ex 'print i > 0 && i < rounds' \
  -ex 'info line *$pc' -ex 'stepi 2' -ex 'print 2 + 2' -ex kill > "$TMP/out" 2>&1 &
pid=$!
n=0
until grep -q 'step begins' "$TMP/out"; do
  n=$((n + 1))
  [ $n -le 600 ] || { kill -9 $pid; fail "the step never began"; }
  sleep 0.1
done
# Let the step get well into the loop first (a loaded machine is slow).
sleep 2
kill -INT $pid
n=0
while kill -0 $pid 2>/dev/null; do
  n=$((n + 1))
  [ $n -le 1200 ] || { kill -9 $pid; fail "the step was not interrupted"; }
  sleep 0.1
done
wait $pid
if [ "$MODE" = next ]; then
  grep -q '^Program received signal SIGINT, Interrupt\.$' "$TMP/out" || fail "no SIGINT stop"
else
  grep -q -e '^Program received signal SIGINT, Interrupt\.$' -e '^Quit$' "$TMP/out" ||
    fail "neither a SIGINT stop nor a quit"
fi
grep -q '^0x[0-9a-f]* in main () at stepspeed/stepspeed.c:22$' "$TMP/out" || fail "not stopped in the loop line"
grep -q '^\$1 = 1$' "$TMP/out" || fail "the loop did not run"
grep -q '^Line 22 of "stepspeed/stepspeed.c"' "$TMP/out" || fail "pc not in line 22"
grep -q '^0x[0-9a-f]*	22	in stepspeed/stepspeed.c$' "$TMP/out" || fail "no stepi after the interrupt"
grep -q '^\$2 = 4$' "$TMP/out" || fail "the session did not go on"
echo "interrupted $MODE checks passed"
exit 0
