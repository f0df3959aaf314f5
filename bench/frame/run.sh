#!/bin/sh
# Backtraces at depth, on a recursion program built here (deep.c with the
# fixtures' run-time): `bt` of 5,000 frames under the simulator, printing
# included (aim under 0.5 s), the walk alone over 1,000 frames of
# call-frame information (`bt -1` finds the outermost frame; aim under
# 20 ms), and, with qemu-arm, the packets one `bt` of 200 frames sends
# through its stub, and how many of those repeat one already sent (aim:
# none for frames already unwound).  Times are the debugger's own
# ("maint time 1"), so start-up and loading do not count.
#
# Then backtraces of 1,000, 10,000 and 100,000 frames, in processor time
# (user + system) of the `bt` alone: the best of three sessions with it
# less the best of three without.  Two stacks: the recursion of
# tests/fixtures/src/deep.c built to each depth, and a stack that unwinds
# on and on (frames.c stopped in leaf, then calls.c loaded as the symbol
# file in its place: its call-frame information finds the same return
# address again and again).  Each frame should cost the same whatever its
# depth.  BASE=DIR measures DIR/bin/kvt (another commit's build) beside the
# build under test; a session is given at most LIMIT seconds (120 by
# default).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
fx=$here/../../tests/fixtures
. "$here/../bench-lib.sh"
. "$here/../arm-lib.sh"
need_kvt
bench_work

# build DEPTH OUTPUT: deep.c with DEPTH nested calls.
build() {
  arm_program "$2" "$here/deep.c" -DDEPTH="$1"
}

# command_time PROGRAM COMMAND: the time COMMAND takes at bottom: the best of
# five sessions with it less the best of five without (start-up, loading and
# running to the breakpoint are the same in both).
command_time() {
  python3 - "$kvt" "$1" "$2" <<'PY'
import subprocess, sys, time
kvt, prog, cmd = sys.argv[1:4]
def best(extra):
    runs = []
    for _ in range(5):
        t0 = time.perf_counter()
        subprocess.run([kvt, "--batch", "-nx", prog, "-ex", "target sim", "-ex", "load",
                        "-ex", "break bottom", "-ex", "run"] + extra,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=False)
        runs.append(time.perf_counter() - t0)
    return min(runs)
print(f"{(best(['-ex', cmd]) - best([])) * 1000.0:.1f} ms")
PY
}

LDS=$fx/rt/link.ld build 5000 "$work/deep5000.elf"
echo "bt of 5000 frames, printed (sim): $(command_time "$work/deep5000.elf" bt)"
LDS=$fx/rt/link.ld build 1000 "$work/deep1000.elf"
echo "walk of 1000 frames (sim, bt -1): $(command_time "$work/deep1000.elf" "bt -1")"

LIMIT=${LIMIT:-120}

# bt_cpu KVT PROGRAM STOP BT [SETUP...]: the processor time of BT once
# PROGRAM stopped at the function STOP and SETUP ran.
bt_cpu() {
  k=$1 prog=$2 stop=$3 bt=$4; shift 4
  t=$(python3 "$here/../session-cpu.py" "$LIMIT" 1 2 "$k" "$prog" \
    "target sim" load "break $stop" run "$@" -- "$bt")
  case $t in over*) echo "$t" ;; *) echo "$t s" ;; esac
}

# report LABEL PROGRAM STOP BT [SETUP...]: one line, with the base build's
# figure.
report() {
  label=$1; shift
  line="$label: $(bt_cpu "$kvt" "$@")"
  [ -n "${BASE:-}" ] && line="$line (base: $(bt_cpu "$BASE/bin/kvt" "$@"))"
  echo "$line"
}

for depth in 1000 10000 100000; do
  LDS=$fx/rt/link.ld arm_program "$work/deep$depth.elf" "$fx/src/deep.c" -DDEPTH=$depth
  report "bt of $depth frames (deep.c)" "$work/deep$depth.elf" bottom bt
done
for depth in 1000 10000 100000; do
  report "bt $depth of a stack that unwinds on and on" "$fx/elf/frames-arm4t.elf" leaf "bt $depth" \
    "file $fx/elf/calls-arm4t.elf"
done

# walk_cost KVT DEPTH COMMAND: processor time and peak memory of a session on
# the stack that unwinds on and on, cut by the backtrace limit DEPTH, that
# runs COMMAND (the outermost frames, or the depth count).
walk_cost() {
  python3 - "$LIMIT" "$1" "$fx/elf/frames-arm4t.elf" "$fx/elf/calls-arm4t.elf" "$2" "$3" <<'PY'
import os, signal, subprocess, sys
limit, kvt, prog, symfile, depth, cmd = sys.argv[1:7]
args = [kvt, "--batch", "-nx", prog]
for c in ["target sim", "load", "break leaf", "run", "file " + symfile,
          "set backtrace limit " + depth, cmd]:
    args += ["-ex", c]
p = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                     stderr=subprocess.DEVNULL)
signal.signal(signal.SIGALRM, lambda *_: p.kill())
signal.alarm(int(limit))
_, _, use = os.wait4(p.pid, 0)
print(f"{use.ru_utime + use.ru_stime:.2f} s, peak {use.ru_maxrss // 1024} MB")
PY
}

for depth in 100000 1000000; do
  line="bt -2 at depth $depth: $(walk_cost "$kvt" $depth "bt -2")"
  [ -n "${BASE:-}" ] && line="$line (base: $(walk_cost "$BASE/bin/kvt" $depth "bt -2"))"
  echo "$line"
  line="depth count at $depth: $(walk_cost "$kvt" $depth "interpreter-exec mi -stack-info-depth")"
  [ -n "${BASE:-}" ] && line="$line (base: $(walk_cost "$BASE/bin/kvt" $depth "interpreter-exec mi -stack-info-depth"))"
  echo "$line"
done

need_qemu remote
LDS=$fx/rt/link-paged.ld LDM="-z max-page-size=4096" build 200 "$work/deep200.elf"
qemu_start "$work/deep200.elf"
timeout 120 "$kvt" --batch -nx "$work/deep200.elf" -ex "target remote :$port" -ex "break bottom" \
  -ex continue -ex "set debug remote 1" -ex "bt" -ex "set debug remote 0" -ex kill \
  </dev/null >"$work/remote.log" 2>&1 || true
qemu_stop
grep -o 'Sending packet: [^.]*' "$work/remote.log" | sed 's/^Sending packet: //' >"$work/packets"
echo "bt of 200 frames (qemu-arm): $(wc -l <"$work/packets") packets," \
  "$(sort "$work/packets" | uniq -d | wc -l) sent more than once:" \
  "$(sort "$work/packets" | uniq -d | head -3 | tr '\n' ' ')"
