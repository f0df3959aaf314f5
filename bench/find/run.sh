#!/bin/sh
# Memory search costs:
#   - `find` of an absent pattern over the simulator's 2 MiB (aim under
#     20 ms; the search reads each byte once), the command's processor
#     time ("maint time 1");
#   - the same over 64 KiB through qemu-arm's stub, which has no search
#     packet: the memory packets sent (aim at most one per 2 KiB).
set -eu
BUILD=${BUILD:-build/release}
here=$(cd "$(dirname "$0")" && pwd)
fx=$here/../../tests/fixtures
kvt=$BUILD/bin/kvt
[ -x "$kvt" ] || { echo "kvt not built"; exit 0; }
elf=$fx/elf/periph-arm4t.elf
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The best of three runs of the search's own time ("maint time" reports
# for commands read from standard input).
best=
for i in 1 2 3; do
  t=$(printf 'target sim\nload\nbreak main\nrun\nmaint time 1\nfind /b 0, +0x200000, 0x12, 0x34, 0x56, 0x78, 0x9a\n' |
    "$kvt" -nx -q "$elf" 2>&1 | sed -n 's/.*Command execution time: \([0-9.]*\).*/\1/p' | tail -1)
  if [ -z "$best" ] || python3 -c "import sys; sys.exit(0 if $t < $best else 1)"; then best=$t; fi
done
echo "find over the simulator's 2 MiB, pattern absent: $(python3 -c "print(f'{$best * 1000:.1f}')") ms (best of 3)"

QEMU=${QEMU_ARM:-$(command -v qemu-arm || true)}
[ -n "$QEMU" ] || { echo "qemu-arm is not installed: no remote figure"; exit 0; }
. "$here/../arm-lib.sh"
qemu_start "$elf"
timeout 120 "$kvt" --batch -nx "$elf" -ex "target remote :$port" -ex "break main" -ex "continue" \
  -ex "set debug remote 1" -ex "find /b &area[0], +0x10000, 0x12, 0x34, 0x56, 0x78, 0x9a" \
  -ex "set debug remote 0" -ex "kill" >"$work/q.log" 2>&1 || true
qemu_stop
n=$(grep -c 'Sending packet: \$m' "$work/q.log" || true)
echo "find over 64 KiB through qemu-arm's stub: $n memory packets (aim: at most $((65536 / 2048)))"
