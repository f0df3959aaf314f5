#!/bin/sh
# "load" of a 4 MB image into qemu-arm's stub over loopback: the rate the
# debugger reports (aim at least 10 MB/s), its own time for the command
# ("maint time 1"), and the memory packets sent against the image size
# divided by the payload the stub's packet size allows.
set -eu
BUILD=${BUILD:-build/release}
here=$(cd "$(dirname "$0")" && pwd)
fx=$here/../../tests/fixtures
kvt=$BUILD/bin/kvt
[ -x "$kvt" ] || { echo "kvt not built"; exit 0; }
QEMU=${QEMU_ARM:-$(command -v qemu-arm || true)}
[ -n "$QEMU" ] || { echo "qemu-arm is not installed: no load figures"; exit 0; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

. "$here/../arm-lib.sh"
LDS=$fx/rt/link-paged.ld LDM="-z max-page-size=4096" arm_program "$work/target.elf" "$here/target.c"

for run in 1 2 3; do
  qemu_start "$work/target.elf"
  timeout 300 "$kvt" --batch -nx "$work/target.elf" -ex "target remote :$port" \
    -ex "set debug remote 1" -ex "maint time 1" -ex load -ex "maint time 0" \
    -ex "set debug remote 0" -ex kill > "$work/load-$run.log" 2>&1 || true
  qemu_stop
done
python3 - "$work" <<'PY'
import glob, re, sys
best = None
for log in sorted(glob.glob(sys.argv[1] + "/load-*.log")):
    text = open(log, errors="replace").read()
    rate = re.search(r"Transfer rate: (\d+) (KB/sec|bytes/sec|bits in <1 sec)", text)
    size = re.search(r"load size (\d+)", text)
    cmd = re.search(r"Command execution time: ([0-9.]+)", text)
    packets = len(re.findall(r"Sending packet: \$[XM][0-9a-f]", text))
    psize = re.search(r"PacketSize=([0-9a-fA-F]+)", text)
    if not (size and cmd):
        print("load failed:", log)
        continue
    t = float(cmd.group(1))
    row = (t, int(size.group(1)), packets, rate.group(0) if rate else "no rate",
           int(psize.group(1), 16) if psize else 0)
    if best is None or row[0] < best[0]:
        best = row
if best:
    t, n, packets, rate, psize = best
    print(f"load of {n} bytes: {t:.3f} s, {n / t / 1e6:.1f} MB/s; {rate}")
    if psize:
        # A binary "X" packet carries up to about the packet size less its header.
        print(f"memory packets: {packets} (image / stub packet size {psize}: {n // psize + 1})")
    else:
        print(f"memory packets: {packets}")
PY
