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
BUILD=${BUILD:-build/release}
here=$(cd "$(dirname "$0")" && pwd)
fx=$here/../../tests/fixtures
kvt=$BUILD/bin/kvt
[ -x "$kvt" ] || { echo "kvt not built"; exit 0; }
# BENCH_WORK keeps the programs and the packet log there.
if [ -n "${BENCH_WORK:-}" ]; then
  work=$BENCH_WORK
  mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi

# build DEPTH OUTPUT [link flags...]: deep.c at -O0 with DWARF 4.
build() {
  depth=$1 out=$2; shift 2
  set -- --target=arm-none-eabi -march=armv4t -marm -ffreestanding -fno-builtin -nostdlib \
    -fno-exceptions -fno-unwind-tables -fno-asynchronous-unwind-tables -gdwarf-4 -I"$fx/rt" "$@"
  objs=
  for s in rt/crt0.S rt/start.c rt/semihost.c rt/io.c rt/string.c rt/divide.c; do
    o=$work/$(basename "$s").o
    clang "$@" -O2 -c "$fx/$s" -o "$o"
    objs="$objs $o"
  done
  clang "$@" -O0 -DDEPTH="$depth" -c "$here/deep.c" -o "$work/deep.o"
  # (lld's note that it links BLX for interworking is expected here.)
  ld.lld ${LDM:---nmagic} -T "$LDS" -o "$out" $objs "$work/deep.o" 2>&1 |
    grep -v 'lld uses blx instruction' >&2 || true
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

QEMU=${QEMU_ARM:-$(command -v qemu-arm || true)}
if [ -z "$QEMU" ]; then
  echo "qemu-arm is not installed: no remote figures"
  exit 0
fi
LDS=$fx/rt/link-paged.ld LDM="-z max-page-size=4096" build 200 "$work/deep200.elf"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$QEMU" -g "$port" "$work/deep200.elf" </dev/null >/dev/null 2>&1 &
qpid=$!
i=0
while [ $i -lt 100 ] && ! grep -q ":$(printf '%04X' "$port") [0-9A-F:]* 0A " /proc/net/tcp 2>/dev/null; do
  sleep 0.05; i=$((i + 1))
done
timeout 120 "$kvt" --batch -nx "$work/deep200.elf" -ex "target remote :$port" -ex "break bottom" \
  -ex continue -ex "set debug remote 1" -ex "bt" -ex "set debug remote 0" -ex kill \
  </dev/null >"$work/remote.log" 2>&1 || true
kill -KILL "$qpid" 2>/dev/null || true
wait "$qpid" 2>/dev/null || true
grep -o 'Sending packet: [^.]*' "$work/remote.log" | sed 's/^Sending packet: //' >"$work/packets"
echo "bt of 200 frames (qemu-arm): $(wc -l <"$work/packets") packets," \
  "$(sort "$work/packets" | uniq -d | wc -l) sent more than once:" \
  "$(sort "$work/packets" | uniq -d | head -3 | tr '\n' ' ')"
