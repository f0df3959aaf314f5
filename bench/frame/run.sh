#!/bin/sh
# Backtraces at depth, on a recursion program built here (deep.c with the
# fixtures' run-time): `bt` of 5,000 frames under the simulator, printing
# included (aim under 0.5 s), the walk alone over 1,000 frames of
# call-frame information (`bt -1` finds the outermost frame; aim under
# 20 ms), and, with qemu-arm, the packets one `bt` of 200 frames sends
# through its stub, and how many of those repeat one already sent (aim:
# none for frames already unwound).  Times are the debugger's own
# ("maint time 1"), so start-up and loading do not count.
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
