#!/usr/bin/env bash
# The simulator suite (bench/sim/suite/elf) under `run` and qemu-arm: for
# every program and variant, the outputs and exit statuses compared (any
# difference is reported and makes the script fail), then alternating
# runs of each, processor time (user and system) of each, the medians and
# the ratio to qemu-arm; at the end the median and the worst ratio over
# the suite.
#   bash bench/sim/suite.sh [options] [PROGRAM-VARIANT...]
# Options:
#   --runs N        alternating runs of each (default 3)
#   --before RUN    a second build of run, measured alongside (before/after)
#   --callgrind     also host instructions per simulated instruction, from
#                   callgrind's counts of two smaller runs (needs valgrind
#                   and build/release/bench/bin/sim_count)
#   --profile DIR   with --callgrind, keep each larger run's profile there
#                   (callgrind_annotate DIR/NAME.out)
#   --interwork     only the interworking micro-benchmark: host
#                   instructions per call and return of each form
#   --codewrite     only the micro-benchmark of code written over and over
#                   (codewrite.elf: loops that store into their own 4 KB
#                   of code): processor time of each form under run (and
#                   the build before), the engines without their runs, the
#                   quiet loop and the plain loop (sim_count -w); with
#                   --callgrind also run's host instructions a round
#   --beside        only the micro-benchmark of data beside code
#                   (tests/fixtures/simdata/beside.elf: loops that store
#                   into a counter or the stack in a 4 KB page of code, and
#                   a C loop over a global in .data after .text): processor
#                   time of each form under run (and the build before), of
#                   the same loop with its data on a page of its own, and
#                   the ratio
#   --no-time       no timed runs (with --callgrind: the counts alone)
# BUILD (default build/release) holds run and sim_count; QEMU_ARM names
# qemu-arm.  Names are taken from elf/ (sha256-arm-O2 ...); a name without
# a variant takes all of that program's.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../bench-lib.sh"
root=$(cd "$here/../.." && pwd)
BUILD=${BUILD:-$root/build/release}
RUN=$BUILD/bin/run
COUNT=$BUILD/bench/bin/sim_count
QEMU=${QEMU_ARM:-$(command -v qemu-arm || true)}
MEM=33554432
runs=3 before= callgrind=no profile= interwork=no codewrite=no beside=no timed=yes
names=()
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift ;;
    --before) before=$(realpath "$2"); shift ;;
    --callgrind) callgrind=yes ;;
    --profile) profile=$(realpath -m "$2"); mkdir -p "$profile"; shift ;;
    --interwork) interwork=yes ;;
    --codewrite) codewrite=yes ;;
    --beside) beside=yes ;;
    --no-time) timed=no ;;
    -*) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2 ;;
    *) names+=("$1") ;;
  esac
  shift
done
[ -x "$RUN" ] || { echo "suite.sh: no $RUN (cmake --build --preset release --target run)" >&2; exit 2; }
[ -n "$QEMU" ] || { echo "suite.sh: qemu-arm is not installed" >&2; exit 2; }
if { [ "$callgrind" = yes ] && [ "$interwork" = no ]; } || [ "$codewrite" = yes ]; then
  [ -x "$COUNT" ] || { echo "suite.sh: no $COUNT (cmake --build --preset release --target sim_count)" >&2; exit 2; }
fi
cd "$here/suite/elf"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The argument of each program for a timed run (about half a second
# under qemu-arm on an unloaded machine; -O0 code does the same work
# slower, so it gets less), and the two smaller ones callgrind counts.
timed_arg() {
  case $1 in
    sha256-*-O0) echo 100 ;; sha256-arm-O2) echo 1000 ;; sha256-*) echo 400 ;;
    nbody-*) echo 2000 ;;
    sort-*-O0) echo 600000 ;; sort-*) echo 1000000 ;;
    bf-*-O0) echo 4 ;; bf-*) echo 5 ;;
    matmul-arm-O0) echo 80 ;; matmul-*-O0) echo 40 ;; matmul-arm-O2) echo 200 ;; matmul-*) echo 120 ;;
    strhash-*-O0) echo 20 ;; strhash-*) echo 50 ;;
    lz-*-O0) echo 1024 ;; lz-*) echo 3072 ;;
    interwork-*-O0) echo 200 ;; interwork-*) echo 300 ;;
    script-*-O0) echo 20 ;; script-*) echo 30 ;;
  esac
}
counted_args() {
  case $1 in
    sha256-*) echo "10 30" ;; nbody-*) echo "100 300" ;; sort-*) echo "30000 90000" ;; bf-*) echo "1 2" ;;
    matmul-*) echo "4 12" ;; strhash-*) echo "2 6" ;; lz-*) echo "64 192" ;; interwork-*) echo "10 30" ;;
    script-*) echo "2 6" ;;
  esac
}

# cpu MS-FILE PROGRAM ARGS...: processor milliseconds of one run, added to
# MS-FILE.
cpu() {
  local out=$1
  shift
  /usr/bin/time -f '%U %S' -o "$tmp/t" "$@" > /dev/null 2>&1 || true
  awk '{ printf "%d\n", ($1 + $2) * 1000 }' "$tmp/t" >> "$out"
}
# ir PROGRAM ARGS...: callgrind's count of host instructions of one run.
ir() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 > /dev/null | awk '/Collected/ { print $NF }'
}
sim_instructions() {
  "$COUNT" -m "$MEM" "$@" 2>&1 > /dev/null | awk '/simulated instructions/ { print $NF }'
}

if [ "$interwork" = yes ]; then
  command -v valgrind > /dev/null || { echo "suite.sh: valgrind is not installed" >&2; exit 2; }
  # Host instructions per round of each loop (the difference of two
  # counts over the difference of their rounds), less the loop without a
  # call in the caller's state: what a call and its return cost.
  n1=100000 n2=300000
  for a in v4t v5te; do
    declare -A per=()
    for form in none-arm arm-arm arm-thumb none-thumb thumb-arm thumb-thumb; do
      i1=$(ir "$RUN" "iwmicro-$a.elf" "$form" $n1)
      i2=$(ir "$RUN" "iwmicro-$a.elf" "$form" $n2)
      per[$form]=$(awk -v a="$i1" -v b="$i2" -v n=$((n2 - n1)) 'BEGIN { printf "%.1f", (b - a) / n }')
    done
    base=$(awk -v c="${per[arm-arm]}" -v l="${per[none-arm]}" 'BEGIN { print c - l }')
    for form in arm-arm arm-thumb thumb-arm thumb-thumb; do
      loop=${per[none-${form%%-*}]}
      awk -v a="$a" -v f="$form" -v c="${per[$form]}" -v l="$loop" -v b="$base" 'BEGIN {
        printf "iwmicro %-4s %-11s %6.1f host instructions a call and return (%.2fx arm-arm)\n", a, f, c - l, b ? (c - l) / b : 0 }'
    done
    unset per
  done
  exit 0
fi

if [ "$beside" = yes ]; then
  # Each form with the form of the same loop whose data has a page of its
  # own (FORM=APART; the C loops' partners are in beside-apart.elf), the
  # rounds of each timed run (about a tenth of a second with the data
  # apart on an unloaded machine).
  simdata=$root/tests/fixtures/simdata
  n=50000000
  pairs=("${names[@]}")
  [ ${#pairs[@]} = 0 ] && pairs=(arm-count-piece=arm-count-apart arm-count-page=arm-count-apart
    arm-count-once=arm-count-apart arm-far-exit=arm-far-apart arm-calls-page=arm-calls-apart
    thumb-count-piece=thumb-count-apart thumb-count-page=thumb-count-apart thumb-count-once=thumb-count-apart
    thumb-far-exit=thumb-far-apart thumb-calls-page=thumb-calls-apart c-arm=c-arm c-thumb=c-thumb)
  # side RUN FORM SIDE FILE: the processor time of one run of the form on
  # its side (here, or apart for its partner), added to $tmp/FILE.
  side() {
    local bin=$1 form=$2 elf=$simdata/beside.elf
    case $3 in apart) case $form in c-*) elf=$simdata/beside-apart.elf ;; esac ;; esac
    cpu "$tmp/$4" "$bin" "$elf" "$form" $n
  }
  ways=(r a)
  [ -n "$before" ] && ways=(r a b c)
  printf '%-20s %8s %9s %7s' form "run ms" "apart ms" ratio
  [ -n "$before" ] && printf ' %9s %9s %7s' "before ms" "apart ms" ratio
  printf '\n'
  for pair in "${pairs[@]}"; do
    f=${pair%%=*} p=${pair#*=}
    [ "$p" = "$pair" ] && p=$f
    for w in "${ways[@]}"; do : > "$tmp/$w"; done
    for ((i = 0; i < runs; i++)); do
      for ((j = 0; j < ${#ways[@]}; j++)); do
        case ${ways[(i + j) % ${#ways[@]}]} in
          r) side "$RUN" "$f" here r ;;
          a) side "$RUN" "$p" apart a ;;
          b) side "$before" "$f" here b ;;
          c) side "$before" "$p" apart c ;;
        esac
      done
    done
    r=$(median < "$tmp/r") a=$(median < "$tmp/a")
    printf '%-20s %8d %9d' "$f" "$r" "$a"
    awk -v r="$r" -v a="$a" 'BEGIN { printf " %6.2fx", a ? r / a : 0 }'
    if [ -n "$before" ]; then
      b=$(median < "$tmp/b") c=$(median < "$tmp/c")
      printf ' %9d %9d' "$b" "$c"
      awk -v r="$b" -v a="$c" 'BEGIN { printf " %6.2fx", a ? r / a : 0 }'
    fi
    printf '\n'
  done
  exit 0
fi

if [ "$codewrite" = yes ]; then
  # Rounds of each timed run (about a tenth of a second of the quiet loop
  # on an unloaded machine), and the two counts callgrind takes.
  n=2000000 n1=20000 n2=60000
  forms=("${names[@]}")
  [ ${#forms[@]} = 0 ] && forms=(arm-table-none arm-table-swpb-data arm-table-str-data arm-table-strb-data
    arm-table-swpb-code arm-table-str-code arm-line-swpb-data arm-line-str-code thumb-table-none
    thumb-table-str-data thumb-table-strb-data thumb-table-strh-code thumb-table-strb-code thumb-line-str-data
    thumb-line-strh-code)
  ways=(r e w p)
  [ -n "$before" ] && ways=(r b e w p)
  printf '%-22s %7s' form "run ms"
  [ -n "$before" ] && printf ' %9s' "before ms"
  printf ' %10s %8s %8s %8s %8s' "engines ms" "quiet ms" "plain ms" "/quiet" "/plain"
  [ "$callgrind" = yes ] && printf ' %10s' "host/round"
  printf '\n'
  for f in "${forms[@]}"; do
    for w in "${ways[@]}"; do : > "$tmp/$w"; done
    for ((i = 0; i < runs; i++)); do
      for ((j = 0; j < ${#ways[@]}; j++)); do
        case ${ways[(i + j) % ${#ways[@]}]} in
          r) cpu "$tmp/r" "$RUN" codewrite.elf "$f" $n ;;
          b) cpu "$tmp/b" "$before" codewrite.elf "$f" $n ;;
          e) cpu "$tmp/e" "$COUNT" -w engines codewrite.elf "$f" $n ;;
          w) cpu "$tmp/w" "$COUNT" -w quiet codewrite.elf "$f" $n ;;
          p) cpu "$tmp/p" "$COUNT" -w plain codewrite.elf "$f" $n ;;
        esac
      done
    done
    r=$(median < "$tmp/r") w=$(median < "$tmp/w") p=$(median < "$tmp/p")
    printf '%-22s %7d' "$f" "$r"
    [ -n "$before" ] && printf ' %9d' "$(median < "$tmp/b")"
    printf ' %10d %8d %8d' "$(median < "$tmp/e")" "$w" "$p"
    awk -v r="$r" -v w="$w" -v p="$p" 'BEGIN { printf " %7.2fx %7.2fx", w ? r / w : 0, p ? r / p : 0 }'
    if [ "$callgrind" = yes ]; then
      i1=$(ir "$RUN" codewrite.elf "$f" $n1)
      i2=$(ir "$RUN" codewrite.elf "$f" $n2)
      awk -v a="$i1" -v b="$i2" -v n=$((n2 - n1)) 'BEGIN { printf " %10.1f", (b - a) / n }'
    fi
    printf '\n'
  done
  exit 0
fi

# The programs: every one in elf/, or those named.
all=()
for f in *.elf; do
  b=${f%.elf}
  case $b in fptest-*|iwmicro-*|codewrite) continue ;; esac
  all+=("$b")
done
progs=()
if [ ${#names[@]} = 0 ]; then
  progs=("${all[@]}")
else
  for n in "${names[@]}"; do
    for b in "${all[@]}"; do
      [ "$b" = "$n" ] || [ "${b%%-*}" = "$n" ] && progs+=("$b")
    done
  done
fi
[ ${#progs[@]} -gt 0 ] || { echo "suite.sh: no such programs: ${names[*]}" >&2; exit 2; }

# Outputs first: run (and the build before) against qemu-arm.
bad=0
for b in "${progs[@]}"; do
  arg=$(timed_arg "$b")
  bins=("$RUN")
  [ -n "$before" ] && bins+=("$before")
  q=0
  "$QEMU" "$b.elf" $arg > "$tmp/q.out" 2>&1 || q=$?
  for bin in "${bins[@]}"; do
    s=0
    "$bin" -m "$MEM" "$b.elf" $arg > "$tmp/r.out" 2>&1 || s=$?
    if [ $s != $q ] || ! cmp -s "$tmp/q.out" "$tmp/r.out"; then
      echo "*** MISMATCH: $b $arg under $bin (status $s) and qemu-arm (status $q):"
      diff "$tmp/q.out" "$tmp/r.out" | head -20 || true
      bad=1
    fi
  done
done
[ $bad = 0 ] && echo "outputs: ${#progs[@]} programs, run and qemu-arm agree"

printf '%-22s %9s %9s %7s' program "run ms" "qemu ms" ratio
[ -n "$before" ] && printf ' %9s %7s' "before ms" ratio
[ "$callgrind" = yes ] && printf ' %9s' "host/sim"
[ "$callgrind" = yes ] && [ -n "$before" ] && printf ' %9s' "before"
printf '\n'
: > "$tmp/ratios"
: > "$tmp/bratios"
: > "$tmp/per"
for b in "${progs[@]}"; do
  arg=$(timed_arg "$b")
  printf '%-22s' "$b"
  if [ "$timed" = yes ]; then
    : > "$tmp/r"
    : > "$tmp/b"
    : > "$tmp/q"
    # (Each round starts with the next of them in turn: the first of a
    # round runs slower, as much as a tenth on this machine.)
    ways=(r q)
    [ -n "$before" ] && ways=(r b q)
    for ((i = 0; i < runs; i++)); do
      for ((j = 0; j < ${#ways[@]}; j++)); do
        case ${ways[(i + j) % ${#ways[@]}]} in
          r) cpu "$tmp/r" "$RUN" -m "$MEM" "$b.elf" $arg ;;
          b) cpu "$tmp/b" "$before" -m "$MEM" "$b.elf" $arg ;;
          q) cpu "$tmp/q" "$QEMU" "$b.elf" $arg ;;
        esac
      done
    done
    r=$(median < "$tmp/r")
    q=$(median < "$tmp/q")
    ratio=$(awk -v r="$r" -v q="$q" 'BEGIN { printf "%.2f", q ? r / q : 0 }')
    echo "$ratio $b" >> "$tmp/ratios"
    printf ' %9d %9d %6sx' "$r" "$q" "$ratio"
    if [ -n "$before" ]; then
      bm=$(median < "$tmp/b")
      bratio=$(awk -v r="$bm" -v q="$q" 'BEGIN { printf "%.2f", q ? r / q : 0 }')
      echo "$bratio $b" >> "$tmp/bratios"
      printf ' %9d %6sx' "$bm" "$bratio"
    fi
  fi
  if [ "$callgrind" = yes ]; then
    set -- $(counted_args "$b")
    for bin in "$RUN" ${before:+"$before"}; do
      if [ -n "$profile" ] && [ "$bin" = "$RUN" ]; then
        valgrind --tool=callgrind --dump-instr=no --callgrind-out-file="$profile/$b.out" "$bin" -m "$MEM" "$b.elf" "$2" \
          > /dev/null 2>&1 || true
      fi
      i1=$(ir "$bin" -m "$MEM" "$b.elf" "$1")
      i2=$(ir "$bin" -m "$MEM" "$b.elf" "$2")
      s1=$(sim_instructions "$b.elf" "$1")
      s2=$(sim_instructions "$b.elf" "$2")
      per=$(awk -v a="$i1" -v b="$i2" -v c="$s1" -v d="$s2" 'BEGIN { printf "%.2f", (d > c ? (b - a) / (d - c) : 0) }')
      printf ' %9s' "$per"
      [ "$bin" = "$RUN" ] && echo "$per $b" >> "$tmp/per"
    done
  fi
  printf '\n'
done
summary() { # FILE WHAT
  [ -s "$1" ] || return 0
  sort -n "$1" | awk -v w="$2" '{ v[NR] = $1; n[NR] = $2 } END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%s: median %.2f, worst %.2f (%s), best %.2f (%s), over %d programs\n", w, m, v[NR], n[NR], v[1], n[1], NR }'
}
summary "$tmp/ratios" "processor time against qemu-arm"
summary "$tmp/bratios" "the build before, against qemu-arm"
summary "$tmp/per" "host instructions per simulated instruction"
exit $bad
