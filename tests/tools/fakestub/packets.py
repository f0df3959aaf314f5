"""Framing, escapes and the line shared by the test suite's scripted stubs
(fakestub.py, tracing.py and the faults' stub.py)."""
import os
import select
import sys

# Generous: a loaded machine can keep the debugger from the processor
# between two packets for seconds.
WAIT = 60.0


def fail(message):
    sys.stderr.write("fakestub: %s\n" % message)
    sys.stderr.flush()
    sys.exit(1)


def checksum(body):
    return b"#%02x" % (sum(body) & 0xff)


def frame(body, start=b"$"):
    return start + body + checksum(body)


def unescape(text, escapes):
    """TEXT with \\xNN, \\n and the stub's own ESCAPES (letter to bytes)
    read; a backslash before any other character stands for that
    character."""
    out = bytearray()
    i = 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            n = text[i + 1]
            if n == "x" and i + 3 <= len(text):
                out.append(int(text[i + 2:i + 4], 16))
                i += 4
                continue
            if n in escapes:
                out += escapes[n]
            else:
                out += b"\n" if n == "n" else n.encode("latin-1")
            i += 2
            continue
        out += c.encode("latin-1")
        i += 1
    return bytes(out)


class Line:
    """One side of a packet connection: a pipe's two ends or a socket."""

    def __init__(self, rfd, wfd):
        self.rfd, self.wfd = rfd, wfd
        self.pending = b""

    def read1(self, wait=WAIT):
        """The next byte; None when none came in time, b"" at the end."""
        if not self.pending:
            ready, _, _ = select.select([self.rfd], [], [], wait)
            if not ready:
                return None
            fd = self.rfd.fileno()
            data = self.rfd.recv(4096) if hasattr(self.rfd, "recv") else os.read(fd, 4096)
            if not data:
                return b""
            self.pending = data
        c, self.pending = self.pending[:1], self.pending[1:]
        return c

    def write(self, data):
        if hasattr(self.wfd, "sendall"):
            self.wfd.sendall(data)
        else:
            self.wfd.write(data)
            self.wfd.flush()
