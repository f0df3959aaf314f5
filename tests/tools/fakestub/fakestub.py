#!/usr/bin/env python3
"""A scripted remote-protocol peer for the debugger's tests.

Usage: fakestub.py [--tcp] SCRIPT

It talks on standard input and output (run it as a pipe line:
"| python3 fakestub.py SCRIPT"), or with --tcp it listens on a loopback port
of the kernel's choosing, prints "port N" on standard output, and serves one
connection.  The script is followed line by line:

  expect BODY [ack|nak|none]  read one packet from the debugger, check its body
                              (a "*" at the end of BODY matches any rest), then
                              answer "+" (the default), "-" or nothing
  reply BODY                  send the packet $BODY#checksum
  notify BODY                 send the notification %BODY#checksum
  badsum BODY                 send $BODY with a wrong checksum
  raw TEXT                    send TEXT as it is (\\xNN, \\n, \\\\ escapes)
  readack [+|-]               read one acknowledgement and check it
  noack                       stop acknowledging and expecting acknowledgements
  sleep SECONDS               stay silent
  close                       end the session (the line reaches end of file)
  # ...                       a comment

With --trace first (before --tcp) it is a stub that traces instead: see
tracing.py.

A mismatch is reported on standard error as "fakestub: ..." and ends the
stub with status 1; the script's end closes the line.  Every wait is bounded
(10 s), so a stuck exchange cannot hang a test.
"""
import select
import socket
import sys
import time

import packets
from packets import WAIT, checksum, fail

# An expect line's last word may be its answer: a blank in a body is
# written \s where it would split one off.
ESCAPES = {"s": b" "}


class Line(packets.Line):
    """The debugger's side; a wait that times out or an end of the line
    fails the script."""

    def read1(self):
        c = super().read1()
        if c is None:
            fail("timed out waiting for the debugger")
        if not c:
            fail("the debugger closed the line")
        return c


def unescape(text):
    return packets.unescape(text, ESCAPES)


def read_packet(line, noack):
    while True:
        c = line.read1()
        if c == b"$":
            break
        if c in (b"+", b"-") and not noack:
            continue
    body = bytearray()
    while True:
        c = line.read1()
        if c == b"#":
            break
        body += c
    line.read1()
    line.read1()
    return bytes(body)


def run(script, line):
    noack = False
    for raw_line in open(script, encoding="latin-1"):
        text = raw_line.rstrip("\n")
        if not text.strip() or text.lstrip().startswith("#"):
            continue
        word, _, rest = text.partition(" ")
        if word == "expect":
            parts = rest.rsplit(" ", 1)
            answer = "ack"
            if len(parts) == 2 and parts[1] in ("ack", "nak", "none"):
                rest, answer = parts
            want = unescape(rest)
            got = read_packet(line, noack)
            if want.endswith(b"*"):
                ok = got.startswith(want[:-1])
            else:
                ok = got == want
            if not ok:
                fail("expected %r, got %r" % (want, got))
            if not noack and answer == "ack":
                line.write(b"+")
            elif answer == "nak":
                line.write(b"-")
        elif word in ("reply", "notify", "badsum"):
            body = unescape(rest)
            start = b"%" if word == "notify" else b"$"
            tail = checksum(body)
            if word == "badsum":
                tail = b"#%02x" % ((sum(body) + 1) & 0xff)
            line.write(start + body + tail)
        elif word == "raw":
            line.write(unescape(rest))
        elif word == "readack":
            want = rest.strip() or "+"
            got = line.read1()
            if got != want.encode():
                fail("expected acknowledgement %r, got %r" % (want, got))
        elif word == "noack":
            noack = True
        elif word == "sleep":
            time.sleep(float(rest))
        elif word == "close":
            return
        else:
            fail("unknown script line %r" % text)


def accept_one():
    """A connection on a loopback port of the kernel's choosing, announced
    as "port N" on standard output."""
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    sys.stdout.write("port %d\n" % server.getsockname()[1])
    sys.stdout.flush()
    ready, _, _ = select.select([server], [], [], WAIT)
    if not ready:
        fail("nobody connected")
    conn, _ = server.accept()
    server.close()
    return conn


def main():
    args = sys.argv[1:]
    trace = bool(args) and args[0] == "--trace"
    if trace:
        args = args[1:]
    tcp = False
    if args and args[0] == "--tcp":
        tcp = True
        args = args[1:]
    conn = accept_one() if tcp else None
    if trace:
        import tracing
        if conn is not None:
            tracing.main(args, conn, conn)
        else:
            tracing.main(args, sys.stdin.buffer, sys.stdout.buffer)
        return
    if len(args) != 1:
        fail("usage: fakestub.py [--tcp] SCRIPT")
    if conn is not None:
        run(args[0], Line(conn, conn))
        conn.close()
    else:
        run(args[0], Line(sys.stdin.buffer, sys.stdout.buffer))


if __name__ == "__main__":
    main()
