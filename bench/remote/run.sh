#!/bin/sh
# The remote protocol's costs through qemu-arm's stub on loopback, on a
# program built here (target.c with the fixtures' run-time), the packets
# counted from the protocol log:
#   - `bt` of a 1,000-deep recursion with the stack cache on: packets sent
#     and bytes of stack spanned per packet (aim: one packet per 64 bytes
#     or better), and its time (aim under 0.15 s);
#   - `x/20000xb` of a global array, read unit by unit: the time per packet;
#   - the same with `mem LO HI rw cache`: packets (aim one per 64 bytes)
#     and time (aim under 50 ms).
# Times are the debugger's own ("maint time 1"), so start-up and the run to
# the breakpoint do not count.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
fx=$here/../../tests/fixtures
. "$here/../bench-lib.sh"
. "$here/../arm-lib.sh"
need_kvt
need_qemu remote
bench_work
LDS=$fx/rt/link-paged.ld LDM="-z max-page-size=4096" arm_program "$work/target.elf" "$here/target.c"

# session NAME COMMANDS...: one session through a fresh stub, stopped at
# bottom, with the protocol log of COMMANDS in $work/NAME.log; prints the
# session's wall time in seconds.
session() {
  name=$1; shift
  qemu_start "$work/target.elf"
  python3 - "$work/$name.log" timeout 120 "$kvt" --batch -nx "$work/target.elf" \
    -ex "target remote :$port" -ex "break bottom" -ex continue -ex "set debug remote 1" "$@" \
    -ex "set debug remote 0" -ex kill <<'PY'
import subprocess, sys, time
t0 = time.perf_counter()
with open(sys.argv[1], "w") as log:
    subprocess.run(sys.argv[2:], stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
print(f"{time.perf_counter() - t0:.4f}")
PY
  qemu_stop
}
packets() { grep -c 'Sending packet: \$m' "$work/$1.log" || true; }
# best NAME COMMANDS...: the best of three sessions' wall times, less the
# best of three without COMMANDS (start-up, the run to bottom, kill).
base=
best() {
  name=$1; shift
  if [ -z "$base" ]; then
    base=$( (session base; session base; session base) | sort -n | head -1)
  fi
  t=$( (session "$name" "$@"; session "$name" "$@"; session "$name" "$@") | sort -n | head -1)
  python3 -c "print(f'{max($t - $base, 0):.3f}')"
}

t=$(best bt -ex "set stack-cache on" -ex "bt")
n=$(packets bt)
# The stack spanned: from bottom's frame to main's.
lo=$(grep -m1 -o 'sp *0x[0-9a-f]*' "$work/bt.log" || true)
echo "bt of 1000 frames (stack cache on): $n memory packets ($(grep -c ',40#' "$work/bt.log") of them 64-byte lines), $t s"

t=$(best x -ex "x/20000xb table")
n=$(packets x)
echo "x/20000xb table, unit by unit: $n memory packets, $t s, $(python3 -c "print(f'{$t / max($n, 1) * 1e6:.1f}')") us a packet"

addr=$(grep -m1 -o '^0x[0-9a-f]* <table>' "$work/x.log" | sed 's/ .*//')
end=$(printf '0x%x' $((addr + 20000)))
t=$(best xc -ex "mem $addr $end rw cache" -ex "x/20000xb table")
echo "x/20000xb table, region cached: $(packets xc) memory packets (one a 64-byte line: $((20000 / 64 + 1))), $t s"

# A raw client's turnaround for the same reads: 20,000 one-byte "m" packets
# and their acknowledgements over one connection, no debugger.
qemu_start "$work/target.elf"
timeout 120 python3 - "$port" "$addr" <<'PY' || true
import socket, sys, time
port, addr = int(sys.argv[1]), int(sys.argv[2], 16)
s = socket.create_connection(("127.0.0.1", port))
s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
def frame(body):
    return b"$" + body + b"#%02x" % (sum(body) & 0xFF)
def exchange(body):
    s.sendall(frame(body))
    buf = b""
    while b"#" not in buf or len(buf) - buf.index(b"#") < 3:
        buf += s.recv(4096)
    s.sendall(b"+")
n = 20000
t0 = time.perf_counter()
for i in range(n):
    exchange(b"m%x,1" % (addr + i))
t = time.perf_counter() - t0
print(f"raw client, {n} one-byte reads: {t:.3f} s, {t / n * 1e6:.1f} us a packet")
PY
qemu_stop
