#!/bin/bash
# Runs the File-I/O program on qemu-system-arm with its semihosting calls
# sent to the attached debugger, which serves them as "F" requests in a
# scratch directory.
#
#   semihost-case.sh KVT GOLDEN ELF SOURCE-DIR
#
# Two sessions: the first as the user sees it (GOLDEN.out, the program's
# console included, then what is left in the scratch directory), the
# second with the remote log on, of which the "F" requests and replies and
# the status record written for "fstat" are kept (GOLDEN.packets; the
# record's inode, owner, block and time fields masked).  KVT_UPDATE_GOLDEN=1
# writes the goldens.  Each board's life is bounded by a timeout and a
# watchdog, and it is ended by its own pid.  Without qemu-system-arm the
# case is skipped (status 77).
set -u
kvt=$1 golden=$2 elf=$3 srcdir=$4
QEMU=${QEMU_SYSTEM_ARM:-$(command -v qemu-system-arm || true)}
if [ -z "$QEMU" ]; then
  echo "qemu-system-arm is not installed: skipping the File-I/O session (install qemu-system-arm)"
  exit 77
fi
# The board's debugger-stub option and the semihosting target that sends
# the calls to an attached debugger carry the stub's own name: both are
# read from the board's help text (its "-s" shorthand and the middle one
# of its three semihosting targets) rather than spelled here.
help=$("$QEMU" -help 2>/dev/null)
stub_option=$(printf '%s\n' "$help" | sed -n -E 's/^-s +shorthand for (-[a-z]+) tcp::1234$/\1/p' | head -1)
stub_target=$(printf '%s\n' "$help" | sed -n -E 's/.*,target=native\|([a-z]+)\|auto\].*/\1/p' | head -1)
if [ -z "$stub_option" ] || [ -z "$stub_target" ]; then
  echo "this qemu-system-arm's help names no debugger stub: skipping the File-I/O session"
  exit 77
fi
case $elf in /*) ;; *) elf=$PWD/$elf ;; esac
case $srcdir in /*) ;; *) srcdir=$PWD/$srcdir ;; esac
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
umask 022

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# session [kvt arguments before "break"]: one run of the program; the
# debugger's output on stdout.
session() {
  local port qpid wpid i hexport
  port=$(free_port)
  QEMU_AUDIO_DRV=none timeout 100 "$QEMU" -M versatilepb -nographic -monitor none -serial none \
    -semihosting-config "enable=on,target=$stub_target" -S "$stub_option" "tcp:127.0.0.1:$port" \
    -kernel "$elf" \
    </dev/null >/dev/null 2>&1 &
  qpid=$!
  ( sleep 110; kill -KILL "$qpid" ) >/dev/null 2>&1 &
  wpid=$!
  hexport=$(printf '%04X' "$port")
  for i in $(seq 1 400); do
    if grep -q ":$hexport [0-9A-F:]* 0A " /proc/net/tcp /proc/net/tcp6 2>/dev/null; then break; fi
    sleep 0.05
  done
  (cd "$scratch" && env -i HOME=/nonexistent TERM=dumb COLUMNS=80 LINES=24 LC_ALL=C \
    timeout 90 "$kvt" --batch -nx -d "$srcdir" "$elf" -ex "target remote :$port" "$@" \
    -ex "break checkpoint" -ex "continue" -ex "show remote system-call-allowed" \
    -ex "set remote system-call-allowed 1" -ex "show remote system-call-allowed" \
    -ex "continue" 2>&1) | sed -e "s/:$port\b/:PORT/g"
  kill -KILL "$qpid" 2>/dev/null
  wait "$qpid" 2>/dev/null
  kill "$wpid" 2>/dev/null
  wait "$wpid" 2>/dev/null
  return 0
}

# The length the board computes from the status record for SYS_FLEN is
# its own affair (this QEMU answers -1 whatever the record says): masked.
out=$(session | sed -e 's/flen=[0-9a-f]*/flen=[board]/'
  echo "left in the scratch directory:"; ls -A "$scratch")
# The requests and replies, without checksums, but for the console
# output of the program's messages (descriptor 2, shown above); the status
# record after "fstat" with its host-dependent fields masked (inode; owner
# and group; block size and count; the three times).
packets=$(session -ex "set debug remote 1" | sed -n -E \
  -e 's/^.*(Packet received: F.*)$/\1/p' \
  -e 's/^.*Sending packet: \$(F[^#]*)#.*$/Sending packet: \1/p' \
  -e 's/^.*Sending packet: \$(M[0-9a-f]+,40:)(.{8}).{8}(.{16}).{16}(.{24}).{32}.{24}#.*$/Sending packet: \1\2[inode]\3[owner]\4[blocks][times]/p' |
  awk '/^Packet received: Fwrite,00000002,/ { skip = 1; next } skip { skip = 0; next } { print }')
status=0
for part in out packets; do
  text=${!part}
  if [ "${KVT_UPDATE_GOLDEN:-}" = 1 ]; then
    printf '%s\n' "$text" >"$golden.$part"
  elif ! diff -u "$golden.$part" <(printf '%s\n' "$text"); then
    echo "the File-I/O session differs from $golden.$part"
    status=1
  fi
done
exit $status
