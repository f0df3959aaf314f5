#!/usr/bin/env bash
# `info tasks` over the Ada run time's 1,000 tasks (tests/fixtures/ada-rt/
# tasks-many.elf) through qemu-arm's stub, stopped in the user code: the
# memory packets it sends, counted from the protocol log.  The aim is one
# read of the 1,000-pointer array (which goes as more than one packet when
# the stub's packet size is smaller) and one per control block.  Its time
# on the simulator is kvt_ada_tasks_bench's.
set -euo pipefail
BUILD=${BUILD:-build/release}
here=$(cd "$(dirname "$0")" && pwd)
fx=$here/../../tests/fixtures
kvt=$BUILD/bin/kvt
[ -x "$kvt" ] || { echo "kvt not built"; exit 0; }
elf=$fx/ada-rt/tasks-many.elf
stop=(-ex "break pkg__work")

QEMU=${QEMU_ARM:-$(command -v qemu-arm || true)}
[ -n "$QEMU" ] || { echo "qemu-arm is not installed: no remote figures"; exit 0; }
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$QEMU" -g "$port" "$elf" </dev/null >/dev/null 2>&1 &
qpid=$!
trap 'kill -KILL $qpid 2>/dev/null || true' EXIT
for i in $(seq 1 100); do
  grep -q ":$(printf '%04X' "$port") [0-9A-F:]* 0A " /proc/net/tcp /proc/net/tcp6 2>/dev/null && break
  sleep 0.05
done
log=$(env -i HOME=/nonexistent TERM=dumb timeout 120 "$kvt" --batch -nx "$elf" \
  -ex "target remote :$port" "${stop[@]}" -ex continue -ex "set debug remote 1" -ex "info tasks" \
  -ex "set debug remote 0" -ex kill 2>&1)
packets=$(grep -c 'Sending packet: \$m' <<<"$log" || true)
tasks=$(grep -c '^[ *] *[0-9][0-9]* ' <<<"$log" || true)
echo "info tasks, $tasks tasks, qemu-arm stub: $packets memory packets"
