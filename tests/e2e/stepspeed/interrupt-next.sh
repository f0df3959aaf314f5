#!/bin/sh
# Interrupting a long next on the simulator: the loop line runs a billion
# rounds, far longer than the test may take; SIGINT once the next has
# begun stops the program inside the line, and the session goes on.
# Every wait is bounded.
# Usage: interrupt-next.sh KVT-PROGRAM FIXTURE-ELF SCRATCH-DIRECTORY
KVT=$1
ELF=$2
TMP=$3
rm -rf "$TMP" && mkdir -p "$TMP" || exit 1
fail() { echo "FAIL: $*"; cat "$TMP/out" 2>/dev/null; exit 1; }
cat > "$TMP/cmds" <<CMDS
file $ELF
target sim
load
break stepspeed.c:22
run
set var rounds = 1000000000
echo next begins\n
next
print i > 0 && i < rounds
info line *\$pc
kill
CMDS
HOME=$TMP "$KVT" --batch -nx -x "$TMP/cmds" > "$TMP/out" 2>&1 &
pid=$!
n=0
until grep -q 'next begins' "$TMP/out"; do
  n=$((n + 1))
  [ $n -le 600 ] || { kill -9 $pid; fail "the next never began"; }
  sleep 0.1
done
# Let the step get well into the loop first (a loaded machine is slow).
sleep 2
kill -INT $pid
n=0
while kill -0 $pid 2>/dev/null; do
  n=$((n + 1))
  [ $n -le 1200 ] || { kill -9 $pid; fail "the next was not interrupted"; }
  sleep 0.1
done
wait $pid
grep -q '^Program received signal SIGINT, Interrupt\.$' "$TMP/out" || fail "no SIGINT stop"
grep -q '^0x[0-9a-f]* in main () at stepspeed/stepspeed.c:22$' "$TMP/out" || fail "not stopped in the loop line"
grep -q '^\$1 = 1$' "$TMP/out" || fail "the loop did not run"
grep -q '^Line 22 of "stepspeed/stepspeed.c"' "$TMP/out" || fail "pc not in line 22"
echo "interrupted next checks passed"
exit 0
