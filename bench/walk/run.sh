#!/bin/sh
# The walk to the pc of frames without call-frame information: its
# processor time and its memory packets.
#   - A 1,000-frame recursion through a long function (gen.py: about 17 KB
#     of ARM code, 10 KB of Thumb code, at -O0), stopped in bottom below
#     it, every frame at the same return address near the body's end: the
#     processor time of `bt` (user + system, the best of three sessions
#     with it less the best of three without) built without call-frame
#     information and with it (aim: at most 3 times as much without).
#   - Through qemu-arm's stub, the memory packets of `bt` at stops inside
#     the C library (tests/fixtures/libcunwind, which has no call-frame
#     information): deep in the formatted printer (6.8 KB into its ARM
#     code, 4 KB into its Thumb code) and in _write after its monitor call
#     (9 and 11 frames).  Aim: at most 40 each.
# BASE=DIR measures DIR/bin/kvt (another commit's build) beside the build
# under test; a session is given at most LIMIT seconds (120 by default).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
fx=$here/../../tests/fixtures
. "$here/../bench-lib.sh"
. "$here/../arm-lib.sh"
need_kvt
bench_work
LIMIT=${LIMIT:-120}

python3 "$here/gen.py" 1000 455 >"$work/long.c"
for state in arm thumb; do
  LDS=$fx/rt/link.ld arm_program "$work/long-$state-cfi.elf" "$work/long.c" -m$state
  LDS=$fx/rt/link-nocfi.ld arm_program "$work/long-$state-nocfi.elf" "$work/long.c" -m$state
done

# bt_cpu KVT PROGRAM: the processor time of bt once PROGRAM stopped in
# bottom.
bt_cpu() {
  bts=
  for _ in 1 2 3 4 5 6 7 8 9 10; do bts="$bts flushregs bt"; done
  # shellcheck disable=SC2086
  python3 "$here/../session-cpu.py" "$LIMIT" 10 4 "$1" "$2" \
    "target sim" load "break bottom" run -- $bts
}

# body_size KVT PROGRAM: the bytes of rec's code.
body_size() {
  "$1" --batch -nx "$2" -ex "print (char *) &main - (char *) &rec" 2>/dev/null |
    sed -n 's/^\$1 = //p' | head -1
}

report() {
  state=$1 k=$2
  cfi=$(bt_cpu "$k" "$work/long-$state-cfi.elf")
  nocfi=$(bt_cpu "$k" "$work/long-$state-nocfi.elf")
  ratio=$(python3 -c "print('%.1f' % ($nocfi / max($cfi, 0.001)))" 2>/dev/null || echo "?")
  echo "bt of 1000 frames through rec ($state, $(body_size "$k" "$work/long-$state-nocfi.elf") bytes):" \
    "$nocfi s without call-frame information, $cfi s with it: $ratio times"
}

for state in arm thumb; do
  report $state "$kvt"
  [ -n "${BASE:-}" ] && echo "  base: $(report $state "$BASE/bin/kvt")"
done

need_qemu remote
# packets KVT PROGRAM STOP: the memory packets of bt at STOP.
packets() {
  qemu_start "$2"
  timeout "$LIMIT" "$1" --batch -nx "$2" -ex "target remote :$port" -ex "break *$3" \
    -ex continue -ex "set debug remote 1" -ex "bt" -ex "set debug remote 0" -ex kill \
    </dev/null >"$work/remote.log" 2>&1 || true
  qemu_stop
  echo "$(grep -c 'Sending packet: \$m' "$work/remote.log" || true) packets," \
    "$(grep -c '^#' "$work/remote.log" || true) frames"
}
for stop in "arm _vfprintf_r+6812" "arm _write+104" "thumb _vfprintf_r+4114" "thumb _write+60"; do
  set -- $stop
  line="bt at $2 ($1, qemu-arm): $(packets "$kvt" "$fx/libcunwind/calls-$1.elf" "$2")"
  [ -n "${BASE:-}" ] && line="$line (base: $(packets "$BASE/bin/kvt" "$fx/libcunwind/calls-$1.elf" "$2"))"
  echo "$line"
done
