#!/bin/bash
# Runs the debugger against qemu-arm's remote stub on a free loopback port.
#
#   qemu-case.sh golden KVT GOLDEN ELF [kvt arguments...]
#       The session's output (the port shown as PORT) must equal GOLDEN;
#       KVT_UPDATE_GOLDEN=1 writes GOLDEN instead.
#   qemu-case.sh parity KVT ELF [kvt arguments...]
#       The same commands through "target remote" and through "target sim"
#       (with load) must print the same, but for the connection lines.
#   qemu-case.sh packets KVT MAX ELF [kvt arguments...]
#       The memory packets ("m") the session logs under "set debug remote 1"
#       must be no more than MAX (and at least one).
#
# In arguments, @PORT@ stands for the port, @TMP@ for a scratch
# directory made for the case (removed at its end; shown as TMP) and
# @STUBPID@ for the pid of the session's qemu-arm.
# QEMU_CASE_MASK, when set, is one more sed expression applied to the
# session's output; QEMU_CASE_STDIN, when set, is the file each session
# reads as its standard input.  The stub's life
# is bounded by a timeout and it is ended by its own pid.  Without qemu-arm the case is
# skipped (status 77) with a message saying so.
set -u
mode=$1 kvt=$2; shift 2
golden=
if [ "$mode" = golden ]; then golden=$1; shift; fi
max=
if [ "$mode" = packets ]; then max=$1; shift; fi
elf=$1; shift
QEMU=${QEMU_ARM:-$(command -v qemu-arm || true)}
if [ -z "$QEMU" ]; then
  echo "qemu-arm is not installed: skipping this remote session (install qemu-user)"
  exit 77
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# with_input COMMAND...: runs COMMAND with QEMU_CASE_STDIN as its input.
with_input() {
  if [ -n "${QEMU_CASE_STDIN:-}" ]; then "$@" <"$QEMU_CASE_STDIN"; else "$@"; fi
}

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# run_remote ARGS...: one session through qemu-arm; output on stdout.
run_remote() {
  local port qpid wpid i args=()
  port=$(free_port)
  "$QEMU" -g "$port" "$elf" </dev/null >/dev/null 2>&1 &
  qpid=$!
  # The stub waiting for its debugger does not end on SIGTERM: a watchdog
  # kills it, and so does the end of the session.
  ( sleep 270; kill -KILL "$qpid" ) >/dev/null 2>&1 &
  wpid=$!
  # Wait (bounded) until the stub listens: the port in state LISTEN (0A)
  # in the kernel's table, without taking the stub's one connection.  A
  # loaded machine can take seconds to start the stub.
  local hexport
  hexport=$(printf '%04X' "$port")
  for i in $(seq 1 1200); do
    if grep -q ":$hexport [0-9A-F:]* 0A " /proc/net/tcp /proc/net/tcp6 2>/dev/null; then break; fi
    sleep 0.05
  done
  # A loaded machine can leave the stub without the processor for longer
  # than the debugger's usual two seconds a reply.
  args=(-ex "set remotetimeout 30")
  for a in "$@"; do a=${a//@TMP@/$tmp}; a=${a//@STUBPID@/$qpid}; args+=("${a//@PORT@/$port}"); done
  with_input env -i HOME=/nonexistent TERM=dumb COLUMNS=80 LINES=24 LC_ALL=C \
    timeout 240 "$kvt" "${args[@]}" 2>&1 |
    sed -e "s/:$port\b/:PORT/g" -e "s|$tmp|TMP|g" -e 's/Thread [0-9][0-9]*/Thread TID/g' -e 's/"QC[0-9a-f]*"/"QCTID"/' \
      -e "${QEMU_CASE_MASK:-}"

  kill -KILL "$qpid" 2>/dev/null
  wait "$qpid" 2>/dev/null
  kill "$wpid" 2>/dev/null
  wait "$wpid" 2>/dev/null
  return 0
}

case $mode in
golden)
  out=$(run_remote "$@")
  if [ "${KVT_UPDATE_GOLDEN:-}" = 1 ]; then
    printf '%s\n' "$out" >"$golden"
    exit 0
  fi
  if ! diff -u "$golden" <(printf '%s\n' "$out"); then
    echo "remote session differs from $golden"
    exit 1
  fi
  ;;
parity)
  # Everything after "--" is the common script, which starts with "break"
  # (what comes before its first line is the connection's or the load's);
  # the remote run connects and continues, the simulator run loads and
  # runs.
  common=()
  seen=0
  for a in "$@"; do
    if [ $seen = 1 ]; then common+=("$a"); elif [ "$a" = -- ]; then seen=1; fi
  done
  remote=$(run_remote --batch -nx "$elf" -ex "target remote :@PORT@" "${common[@]//@GO@/continue}" \
    | sed -n '/^Breakpoint 1 at/,$p')
  sim=$(with_input env -i HOME=/nonexistent TERM=dumb COLUMNS=80 LINES=24 LC_ALL=C \
    timeout 120 "$kvt" --batch -nx "$elf" -ex "target sim" -ex load "${common[@]//@GO@/run}" 2>&1 \
    | sed -n '/^Breakpoint 1 at/,$p')
  if ! diff -u <(printf '%s\n' "$sim") <(printf '%s\n' "$remote"); then
    echo "target remote and target sim differ (- sim, + remote)"
    exit 1
  fi
  printf '%s\n' "$remote"
  ;;
packets)
  n=$(run_remote "$@" | grep -c 'Sending packet: \$m')
  echo "$n memory packets (at most $max)"
  [ "$n" -ge 1 ] && [ "$n" -le "$max" ] || exit 1
  ;;
*)
  echo "usage: qemu-case.sh golden|parity|packets ..." >&2
  exit 2
  ;;
esac
