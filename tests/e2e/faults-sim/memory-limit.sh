#!/bin/sh
# memory-limit.sh KVT RUN GOLDEN: a program whose memory grows without
# bound, run under a host memory limit (ulimit -v) from the fixtures'
# directory.  On the simulator target the debugger stops the program with
# the simulator's message and the session goes on: its breakpoints, its
# value history, a jump with a wild stack pointer and a write of the
# debugger's own that need a page again; the runner ends with the message
# and status 13.  A program that stores into every 64 KB page stops at the
# store whose page failed, with the registers of the round it failed in
# and that page not stored into, and a continue tries the store again and
# stops there again.  Standard output and error must equal GOLDEN.out and
# GOLDEN.err (KVT_UPDATE_GOLDEN=1 writes them).  Where the limit leaves no
# room for the debugger itself (a sanitizer reserves its shadow memory at
# the start), the test is skipped (status 77).
kvt=$1
run=$2
golden=$3
limit=400000
prog=pagewalk/pagewalk-arm4t.elf
under_limit() {
  sh -c "ulimit -v $limit && ulimit -t 300 && exec \"\$@\"" sh "$@"
}
if ! under_limit "$kvt" --batch -nx -ex "print 1" 2>/dev/null | grep -q '^\$1 = 1$'; then
  echo "the debugger cannot start under ulimit -v $limit: skipped"
  exit 77
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
{
  under_limit "$kvt" --batch -nx -ex "target sim" -ex load -ex "break main" -ex run \
    -ex "print 6 * 7" -ex continue -ex "info breakpoints" -ex "print pages > 1000" \
    -ex 'print $1' -ex "set var \$sp = 0x50000000" -ex "jump *main" -ex "bt 1" \
    -ex "print *(int *) 0x60000000 = 5" -ex "print 1" $prog
  echo "kvt: status $?"
  under_limit "$run" $prog
  echo "run: status $?"
  under_limit "$kvt" --batch -nx -ex "target sim" -ex load -ex run -ex 'p $pc == &store' \
    -ex 'p $r2 == ($r1 - 0x100000) / 0x10000' -ex 'p *(unsigned *)($r1 - 0x10000) == $r1 - 0x10000' \
    -ex 'p *(unsigned *)$r1' -ex 'set var $failed = $r1' -ex 'set var $rounds = $r2' -ex continue \
    -ex 'p $pc == &store && $r1 == $failed && $r2 == $rounds' -ex 'p *(unsigned *)$r1' simdata/pagestore.elf
  echo "kvt: status $?"
  under_limit "$run" simdata/pagestore.elf
  echo "run: status $?"
} >"$tmp/out" 2>"$tmp/err"
sed -i 's/^Transfer rate: .*/Transfer rate: @RATE@./' "$tmp/out"
if [ "${KVT_UPDATE_GOLDEN:-}" = 1 ]; then
  cp "$tmp/out" "$golden.out"
  cp "$tmp/err" "$golden.err"
  exit 0
fi
diff -u "$golden.out" "$tmp/out" && diff -u "$golden.err" "$tmp/err"
