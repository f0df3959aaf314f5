#!/usr/bin/env python3
"""A remote-protocol peer on standard input and output that answers by
table: a stopped ARM program at 0x8000 that lists shared libraries,
reports section offsets, refuses writes to the libraries' memory and exits
when continued.

Usage: libstub.py LIBRARY-LIST-XML [QOFFSETS-REPLY]

Unknown packets get the empty reply (not supported).  The line is the
scripted stub's (tests/tools/fakestub), so every wait is bounded.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                                "fakestub"))
from fakestub import Line, checksum, read_packet  # noqa: E402


def reply(line, body):
    line.write(b"$" + body + checksum(body))


def registers():
    # r0-r15, eight 12-byte FPA registers, fps and cpsr: pc 0x8000, ARM state.
    words = [0] * 16
    words[13] = 0x80000
    words[15] = 0x8000
    words += [0] * 3 * 8 + [0, 0x10]
    return b"".join(w.to_bytes(4, "little").hex().encode() for w in words)


def main():
    with open(sys.argv[1], "rb") as f:
        libraries = f.read()
    offsets = sys.argv[2].encode() if len(sys.argv) > 2 else b""
    line = Line(sys.stdin.buffer, sys.stdout.buffer)
    while True:
        p = read_packet(line, False)
        line.write(b"+")
        if p.startswith(b"qSupported"):
            reply(line, b"PacketSize=1000;qXfer:libraries:read+")
        elif p.startswith(b"qXfer:libraries:read::"):
            off, length = (int(x, 16) for x in p.split(b"::")[1].split(b","))
            chunk = libraries[off:off + length]
            reply(line, (b"m" if off + len(chunk) < len(libraries) else b"l") + chunk)
        elif p == b"?":
            reply(line, b"S05")
        elif p == b"g":
            reply(line, registers())
        elif p[:1] in (b"M", b"X"):
            # The libraries' text is read-only: breakpoints cannot go there.
            addr = int(p[1:].split(b",")[0], 16)
            reply(line, b"E01" if 0x20000 <= addr < 0x30000 else b"OK")
        elif p == b"c" or p.startswith(b"vCont;c"):
            reply(line, b"W00")
        elif p.startswith(b"m"):
            addr, length = (int(x, 16) for x in p[1:].split(b","))
            reply(line, b"00" * length)
        elif p == b"qOffsets":
            reply(line, offsets)
        elif p.startswith(b"H") or p.startswith(b"qSymbol"):
            reply(line, b"OK")
        elif p == b"qC":
            reply(line, b"QC1")
        elif p == b"qAttached":
            reply(line, b"1")
        elif p == b"k" or p.startswith(b"D"):
            reply(line, b"OK")
            return
        else:
            reply(line, b"")


main()
