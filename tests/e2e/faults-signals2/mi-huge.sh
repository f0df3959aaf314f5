#!/bin/bash
# mi-huge.sh KVT CASE GOLDEN: machine-interface requests of a size the
# host cannot hold, on the simulator with quiet loaded: the listing of a
# gigabyte of code and the children of an array of 100000000 ints.  Under
# a host memory limit (ulimit -v) each ends with the error of memory
# exhausted, and with SIGINT while it runs with "Quit"; either way the
# session goes on, what was made for the request is freed (the array's
# later listing and deletion show it) and later commands answer.  The
# result records must equal GOLDEN
# (KVT_UPDATE_GOLDEN=1 writes it).  The limited cases are skipped (status
# 77) where the limit leaves no room for the debugger itself (a sanitizer
# reserves its shadow memory at the start); there the interrupted ones run
# under the sanitizer's own bound on resident memory.  Run from the
# fixtures' directory.  Every wait is bounded and generous.
set -u
kvt=$1 what=$2 golden=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../signal-lib.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:hard_rss_limit_mb=4000"
under_limit() {
  sh -c "ulimit -v $1 && ulimit -t 300 && exec \"\$@\"" sh "${@:2}"
}
starts_under() {
  under_limit "$1" "$kvt" --batch -nx -ex "print 1" 2>/dev/null | grep -q '^\$1 = 1$'
}
array='*(int(*)[100000000])0'
case $what in
  disassemble-*) request='-data-disassemble -s 0 -e 0x40000000 -- 0'; after=() ;;
  children-*)
    request='-var-list-children v'
    # No child is left: the deletion counts the object alone.
    after=('-var-info-num-children v' '-var-delete v')
    # Where the limit ends it, once more, and for a range (which makes
    # every child as well): each fails the same way.
    [ "$what" = children-limit ] &&
      after=('-var-list-children v' '-var-list-children --all-values v 99999998 100000002'
        "${after[@]}") ;;
  *) echo "no case $what"; exit 2 ;;
esac
case $what in
  *-limit)
    limit=1500000
    if ! starts_under $limit; then
      echo "the debugger cannot start under ulimit -v $limit: skipped"
      exit 77
    fi ;;
  *-interrupt)
    # Bounded all the same where the debugger can run under it.
    limit=4000000
    starts_under $limit || limit=unlimited ;;
esac
mkfifo "$tmp/in"
: >"$tmp/out"
# The signal goes to the debugger itself.
(
  ulimit -v $limit && ulimit -t 300 &&
    exec env -i HOME=/nonexistent TERM=dumb COLUMNS=80 LINES=24 LC_ALL=C \
      ASAN_OPTIONS="$ASAN_OPTIONS" "$kvt" --interpreter=mi -nx elf/quiet-arm4t.elf
) <"$tmp/in" >"$tmp/out" 2>&1 &
pid=$!
( sleep 250; kill -KILL "$pid" ) >/dev/null 2>&1 &
wpid=$!
exec 3>"$tmp/in"
printf '%s\n' '-target-select sim' '-target-download' "-var-create v * $array" >&3
wait_for_output "$tmp/out" '^\^done,name="v"'
printf '%s\n' "$request" >&3
case $what in
  *-interrupt)
    # Once the request has begun (the debugger has read it), and a moment
    # more.
    sleep 1
    kill -INT "$pid"
    wait_for_output "$tmp/out" '^\^error' ;;
esac
printf '%s\n' "${after[@]}" '-data-evaluate-expression 6*7' >&3
exec 3>&-
wait "$pid"
status=$?
kill "$wpid" 2>/dev/null
wait "$wpid" 2>/dev/null
{
  # Which allocation the host refuses first (one of a size, or a
  # container's) varies with the machine: the two forms of the error are
  # one here.
  grep '^\^' "$tmp/out" | sed -e "s/virtual memory exhausted: can't allocate [0-9]* bytes\./virtual memory exhausted./"
  echo "status $status"
  grep -q 'Sanitizer\|internal-error\|internal problem' "$tmp/out" && cat "$tmp/out"
} >"$tmp/report"
if [ "${KVT_UPDATE_GOLDEN:-}" = 1 ]; then
  cp "$tmp/report" "$golden"
  exit 0
fi
diff -u "$golden" "$tmp/report" || {
  echo "the session differs from $golden; its output:"
  tail -c 3000 "$tmp/out"
  exit 1
}
