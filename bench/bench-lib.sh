# Shared by the benchmark scripts: the debugger under test, the scratch
# directory and qemu-arm.  Sourced with `here` (the script's directory) set.

# need_kvt: kvt, the debugger of BUILD (build/release by default); without
# it the script says so and ends, with no figures.
need_kvt() {
  BUILD=${BUILD:-build/release}
  kvt=$BUILD/bin/kvt
  [ -x "$kvt" ] || { echo "kvt not built"; exit 0; }
}

# bench_work: the scratch directory `work`: BENCH_WORK when set (the
# programs and logs are kept there), else a fresh one removed at the end.
bench_work() {
  if [ -n "${BENCH_WORK:-}" ]; then
    work=$BENCH_WORK
    mkdir -p "$work"
  else
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
  fi
}

# need_qemu WHAT: QEMU, qemu-arm (QEMU_ARM or the one on the path); without
# it the script says there are no WHAT figures and ends.
need_qemu() {
  QEMU=${QEMU_ARM:-$(command -v qemu-arm || true)}
  [ -n "$QEMU" ] || { echo "qemu-arm is not installed: no $1 figures"; exit 0; }
}

# cached_program NAME FILE: `work` (NAME-bench in TMPDIR, kept between runs)
# and `prog` (FILE there) for a generated program; true when it must
# be made (missing, or older than the calling script).
cached_program() {
  work=${TMPDIR:-/tmp}/$1-bench
  mkdir -p "$work"
  prog=$work/$2
  [ ! -f "$prog" ] || [ "$here/$(basename "$0")" -nt "$prog" ]
}

# median [COLUMN]: the median of the numbers on standard input, one a line
# (or of their COLUMNth fields).
median() {
  awk -v c="${1:-1}" '{ print $c }' | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
