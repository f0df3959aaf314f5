#!/bin/sh
# "load" of a 4 MB image into qemu-arm's stub over loopback: the rate the
# debugger reports (aim at least 10 MB/s; the best of three loads), and the
# memory packets one load sends (with the protocol log on) against the
# image size divided by the payload of the stub's packet size.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
fx=$here/../../tests/fixtures
. "$here/../bench-lib.sh"
. "$here/../arm-lib.sh"
need_kvt
need_qemu load
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# One writable segment: qemu-arm's stub refuses writes to read-only ones.
LDS=$fx/rt/link-paged-rwx.ld LDM="-z max-page-size=4096" arm_program "$work/target.elf" "$here/target.c"

# load_once LOG [COMMANDS...]: one load through a fresh stub, COMMANDS
# before connecting.
load_once() {
  log=$1; shift
  qemu_start "$work/target.elf"
  timeout 300 "$kvt" --batch -nx "$work/target.elf" "$@" -ex "target remote :$port" -ex load \
    -ex "set debug remote 0" -ex kill > "$log" 2>&1 || true
  qemu_stop
}
for run in 1 2 3; do
  load_once "$work/load-$run.log"
done
load_once "$work/packets.log" -ex "set debug remote 1"
python3 - "$work" <<'PY'
import glob, re, sys
work = sys.argv[1]
best = None
for log in sorted(glob.glob(work + "/load-*.log")):
    text = open(log, errors="replace").read()
    rate = re.search(r"Transfer rate: (\d+) KB/sec", text)
    size = re.search(r"load size (\d+)", text)
    if not (rate and size):
        print("load failed:", text[-300:])
        continue
    kb = int(rate.group(1))
    if best is None or kb > best[0]:
        best = (kb, int(size.group(1)))
if best:
    kb, n = best
    print(f"load of {n} bytes: {kb} KB/sec ({kb * 1024 / 1e6:.1f} MB/s)")
    text = open(work + "/packets.log", errors="replace").read()
    packets = len(re.findall(r"Sending packet: \$[XM][0-9a-f]", text))
    psize = re.search(r"PacketSize=([0-9a-fA-F]+)", text)
    if psize:
        # An "M" packet carries its data in hex: two characters a byte.
        p = int(psize.group(1), 16)
        print(f"memory packets: {packets}; image over the stub's packet size {p}: "
              f"{n // p + 1} binary, {2 * n // p + 1} in hex")
    else:
        print(f"memory packets: {packets}")
PY
