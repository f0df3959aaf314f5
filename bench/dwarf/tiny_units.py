#!/usr/bin/env python3
"""Writes an ARM executable of N tiny compilation units (4 bytes of code
each, a line program each) and the address of every unit in file order,
so that each query of srcfind reads one more unit: the case where a unit
index rebuilt per query costs quadratic time."""
import struct
import sys

out, addrs_out, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
base = 0x8000
abbrev = bytes([1, 0x11, 0, 0x10, 0x06, 0x11, 0x01, 0x12, 0x06, 0, 0, 0])


def line_program(i):
    hdr = bytes([1, 1, 1, 0xfb, 14, 13]) + bytes([0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1]) + b"\0" + b"t.c\0\0\0\0" + b"\0"
    prog = bytes([0, 5, 2]) + struct.pack("<I", base + 4 * i)
    step = i % 4000 + 1  # a two-byte positive LEB128
    prog += bytes([3, step & 0x7f | 0x80, step >> 7, 1, 2, 4, 0, 1, 1])
    body = struct.pack("<HI", 4, len(hdr)) + hdr + prog
    return struct.pack("<I", len(body)) + body


line = bytearray()
info = bytearray()
for i in range(n):
    off = len(line)
    line += line_program(i)
    unit = struct.pack("<HIB", 4, 0, 4) + bytes([1]) + struct.pack("<III", off, base + 4 * i, 4)
    info += struct.pack("<I", len(unit)) + unit
text = bytes(4 * n)
names = b"\0.text\0.debug_abbrev\0.debug_info\0.debug_line\0.shstrtab\0"
secs = [(b".text", 1, 6, base, text), (b".debug_abbrev", 1, 0, 0, abbrev), (b".debug_info", 1, 0, 0, bytes(info)),
        (b".debug_line", 1, 0, 0, bytes(line)), (b".shstrtab", 3, 0, 0, names)]
data = bytearray(52)
offsets = []
for s in secs:
    offsets.append(len(data))
    data += s[4]
    data += bytes(-len(data) % 4)
shoff = len(data)
data += bytes(40)
for s, off in zip(secs, offsets):
    data += struct.pack("<10I", names.index(s[0] + b"\0"), s[1], s[2], s[3], off, len(s[4]), 0, 0, 4, 0)
ident = b"\x7fELF\x01\x01\x01" + bytes(9)
data[0:52] = ident + struct.pack("<HHIIIIIHHHHHH", 2, 40, 1, base, 0, shoff, 0x05000000, 52, 32, 0, 40,
                                 len(secs) + 1, len(secs))
open(out, "wb").write(data)
open(addrs_out, "w").write("".join("%x\n" % (base + 4 * i) for i in range(n)))
