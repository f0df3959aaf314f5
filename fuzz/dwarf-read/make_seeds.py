#!/usr/bin/env python3
# Writes the seeds of kvt_dwarf_read_fuzzer: small well-formed units in the
# fuzzer's input layout (four 16-bit section sizes, the sections, then
# .debug_info).
import os, struct

def uleb(n):
    out = bytearray()
    while True:
        b = n & 0x7f
        n >>= 7
        out.append(b | (0x80 if n else 0))
        if not n:
            return bytes(out)

def abbrevs(table):
    out = bytearray()
    for code, tag, children, attrs in table:
        out += uleb(code) + uleb(tag) + bytes([children])
        for a, f in attrs:
            out += uleb(a) + uleb(f)
        out += b'\0\0'
    return bytes(out + b'\0')

def unit(body, version=4, addr_size=4, dwarf64=False, abbrev_off=0):
    if dwarf64:
        head = struct.pack('<HQB', version, abbrev_off, addr_size)
        return struct.pack('<IQ', 0xffffffff, len(head) + len(body)) + head + body
    head = struct.pack('<HIB', version, abbrev_off, addr_size)
    return struct.pack('<I', len(head) + len(body)) + head + body

def line_program():
    files = b'a.c\0' + uleb(0) * 3 + b'b.h\0' + uleb(1) * 1 + uleb(0) * 2 + b'\0'
    hdr = bytes([2, 1, 1, 0xfb, 14, 13, 0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1]) + b'inc\0\0' + files
    prog = b'\0' + uleb(5) + b'\2' + struct.pack('<I', 0x1000) + b'\1' + b'\4' + uleb(2) + b'\x21'
    prog += b'\3' + uleb(5) + b'\1' + b'\2' + uleb(8) + b'\0' + uleb(1) + b'\1'
    body = struct.pack('<HI', 4, len(hdr)) + hdr + prog
    return struct.pack('<I', len(body)) + body

def seed(abbrev, info, strs=b'', line=b'', types=b''):
    return struct.pack('<HHHH', len(abbrev), len(strs), len(line), len(types)) + abbrev + strs + line + types + info

out = os.path.join(os.path.dirname(__file__), 'corpus', 'kvt_dwarf_read_fuzzer')
os.makedirs(out, exist_ok=True)
# Tags, attributes and forms by their DWARF codes.
CU, SUB, VAR, BASE, PTR, STRUCT, MEMBER, TU = 0x11, 0x2e, 0x34, 0x24, 0x0f, 0x13, 0x0d, 0x41
NAME, STMT, LOW, HIGH, TYPE, LOC, SIB, BSIZE, ENC, SPEC = 0x03, 0x10, 0x11, 0x12, 0x49, 0x02, 0x01, 0x0b, 0x3e, 0x47
ADDR, DATA1, DATA4, STRING, STRP, REF4, REFADDR, SECOFF, EXPR, FLAGP, SIG8, INDIRECT, UDATA = \
    1, 0x0b, 6, 8, 0x0e, 0x13, 0x10, 0x17, 0x18, 0x19, 0x20, 0x16, 0x0f

ab = abbrevs([
    (1, CU, 1, [(NAME, STRP), (STMT, SECOFF), (LOW, ADDR), (HIGH, DATA4)]),
    (2, SUB, 1, [(NAME, STRING), (LOW, ADDR), (HIGH, DATA4), (SIB, REF4)]),
    (3, VAR, 0, [(NAME, STRING), (TYPE, REF4), (LOC, EXPR)]),
    (4, BASE, 0, [(NAME, STRING), (BSIZE, INDIRECT), (ENC, DATA1)]),
    (5, SUB, 0, [(SPEC, REF4), (LOW, ADDR), (HIGH, DATA4)]),
])
strs = b'\0a.c\0'
def body_at(base):
    b = uleb(1) + struct.pack('<IIII', 1, 0, 0x1000, 0x40)
    sub_at = base + 11 + len(b)
    sub = uleb(2) + b'f\0' + struct.pack('<II', 0x1000, 0x20)
    var = uleb(3) + b'v\0' + struct.pack('<I', 0) + uleb(5) + b'\3' + struct.pack('<I', 0x2000)
    inner = sub + b'XXXX' + var + b'\0'
    sib = sub_at + len(inner)
    inner = sub + struct.pack('<I', sib) + var + b'\0'
    base_at = sib
    inner = inner.replace(struct.pack('<I', 0) + uleb(5), struct.pack('<I', base_at) + uleb(5), 1)
    base = uleb(4) + b'int\0' + uleb(DATA1) + b'\4' + b'\5'
    spec = uleb(5) + struct.pack('<III', sub_at, 0x1020, 0x10)
    return b + inner + base + spec + b'\0'
info = unit(body_at(0))
open(os.path.join(out, 'unit-with-lines'), 'wb').write(seed(ab, info, strs, line_program()))
open(os.path.join(out, 'dwarf2-unit'), 'wb').write(seed(ab, unit(body_at(0), version=2), strs, line_program()))
info64 = unit(uleb(4) + b'int\0' + uleb(DATA1) + b'\4\5', dwarf64=True)
ab64 = abbrevs([(4, BASE, 0, [(NAME, STRING), (BSIZE, INDIRECT), (ENC, DATA1)])])
open(os.path.join(out, 'dwarf64-unit'), 'wb').write(seed(ab64, info64))
# A type unit and a unit that names it by signature.
abt = abbrevs([
    (1, CU, 1, []),
    (2, VAR, 0, [(NAME, STRING), (TYPE, SIG8)]),
    (3, TU, 1, []),
    (4, STRUCT, 1, [(NAME, STRING), (BSIZE, DATA1)]),
    (5, MEMBER, 0, [(NAME, STRING), (TYPE, REFADDR)]),
])
sig = 0x0123456789abcdef
tbody = uleb(3) + uleb(4) + b'S\0\4' + uleb(5) + b'm\0' + struct.pack('<I', 0) + b'\0\0'
thead = struct.pack('<HIBQI', 4, 0, 4, sig, 23)
tu = struct.pack('<I', len(thead) + len(tbody)) + thead + tbody
cu = unit(uleb(1) + uleb(2) + b's\0' + struct.pack('<Q', sig) + b'\0')
open(os.path.join(out, 'type-unit'), 'wb').write(seed(abt, cu, b'', b'', tu))
# A line program whose line, file and address registers leave their ranges.
def sleb(n):
    out = bytearray()
    while True:
        b = n & 0x7f
        n >>= 7
        if (n == 0 and not b & 0x40) or (n == -1 and b & 0x40):
            return bytes(out + bytes([b]))
        out.append(b | 0x80)

def line_program_out_of_range():
    hdr = bytes([2, 1, 1, 0xfb, 14, 13, 0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1]) + b'\0' + b'a.c\0' + uleb(0) * 3 + b'\0'
    prog = b'\0' + uleb(5) + b'\2' + struct.pack('<I', 0x1000) + b'\3' + sleb(0x7ffffff0) + b'\1'
    prog += b'\3' + sleb(0x7ffffff0) + b'\1' + b'\3' + sleb(-0x7fffffff * 4) + b'\1'
    prog += b'\4' + uleb(0x100000001) + b'\1' + b'\4' + uleb(1) + b'\2' + uleb(0x4000000000000001) + b'\1'
    prog += b'\0' + uleb(1) + b'\1'
    body = struct.pack('<HI', 4, len(hdr)) + hdr + prog
    return struct.pack('<I', len(body)) + body
open(os.path.join(out, 'lines-out-of-range'), 'wb').write(seed(ab, info, strs, line_program_out_of_range()))
