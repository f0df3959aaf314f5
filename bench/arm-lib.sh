# Shared by the benchmark scripts that build an ARM program of their own
# and run it under qemu-arm's stub.  Sourced with `fx` (tests/fixtures) and
# `work` (a scratch directory) set.

# arm_program OUTPUT SOURCE [compiler flags...]: SOURCE at -O0 with DWARF 4,
# linked with the fixtures' run-time (at -O2) by the linker script LDS and
# the segment layout LDM (--nmagic by default).
arm_program() {
  _out=$1 _src=$2; shift 2
  set -- --target=arm-none-eabi -march=armv4t -marm -ffreestanding -fno-builtin -nostdlib \
    -fno-exceptions -fno-unwind-tables -fno-asynchronous-unwind-tables -gdwarf-4 -I"$fx/rt" "$@"
  _objs=
  for _s in rt/crt0.S rt/start.c rt/semihost.c rt/io.c rt/string.c rt/divide.c; do
    _o=$work/$(basename "$_s").o
    clang "$@" -O2 -c "$fx/$_s" -o "$_o"
    _objs="$_objs $_o"
  done
  clang "$@" -O0 -c "$_src" -o "$work/program.o"
  # (lld's note that it links BLX for interworking is expected here.)
  ld.lld ${LDM:---nmagic} -T "$LDS" -o "$_out" $_objs "$work/program.o" 2>&1 |
    grep -v 'lld uses blx instruction' >&2 || true
}

# qemu_start PROGRAM: qemu-arm ($QEMU) stopped at PROGRAM's entry with its
# stub on a free loopback port; sets `port` and `qpid`, and waits (bounded)
# until the stub listens.  qemu_stop ends it.
qemu_start() {
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  "$QEMU" -g "$port" "$1" </dev/null >/dev/null 2>&1 &
  qpid=$!
  _i=0
  while [ $_i -lt 100 ] && ! grep -q ":$(printf '%04X' "$port") [0-9A-F:]* 0A " /proc/net/tcp 2>/dev/null; do
    sleep 0.05; _i=$((_i + 1))
  done
}
qemu_stop() {
  kill -KILL "$qpid" 2>/dev/null || true
  wait "$qpid" 2>/dev/null || true
}
