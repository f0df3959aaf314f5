#!/usr/bin/env python3
# Writes the seeds of kvt_dwarf_index_fuzzer: index sections for the crafted
# program (one unit of 82 bytes at offset 0, code 0x1000-0x1040, names f, g
# and h), with small symbol tables probed as the reader probes them.
import os, struct

INFO_SIZE = 82

def name_hash(s):
    h = 0
    for c in s.encode():
        h = (h * 67 + c - 113) & 0xffffffff
    return h

def index(names, slots=8, units=((0, INFO_SIZE),), addrs=((0x1000, 0x1040, 0),), version=3):
    table = [None] * slots
    for n, vec in names:
        h = name_hash(n)
        i, step = h & (slots - 1), ((h * 17) & (slots - 1)) | 1
        while table[i] is not None:
            i = (i + step) & (slots - 1)
        table[i] = (n, vec)
    pool = bytearray()
    vec_at = {}
    for e in table:
        if e is not None and tuple(e[1]) not in vec_at:
            vec_at[tuple(e[1])] = len(pool)
            pool += struct.pack('<I', len(e[1])) + b''.join(struct.pack('<I', u) for u in e[1])
    sym = bytearray()
    for e in table:
        if e is None:
            sym += struct.pack('<II', 0, 0)
        else:
            sym += struct.pack('<II', len(pool), vec_at[tuple(e[1])])
            pool += e[0].encode() + b'\0'
    cu = b''.join(struct.pack('<QQ', o, l) for o, l in units)
    ad = b''.join(struct.pack('<QQI', lo, hi, u) for lo, hi, u in addrs)
    at = [24, 24 + len(cu), 24 + len(cu), 24 + len(cu) + len(ad), 24 + len(cu) + len(ad) + len(sym)]
    return struct.pack('<6I', version, *at) + cu + ad + sym + pool

seeds = {
    'sound': index([('f', [0]), ('g', [0]), ('h', [0])]),
    'one-slot-each': index([('f', [0]), ('g', [0])], slots=2),
    'two-ranges': index([('f', [0])], addrs=((0x1000, 0x1020, 0), (0x1010, 0x1040, 0))),
    'no-addresses': index([('g', [0]), ('main', [0])], addrs=()),
    'version-2': index([('f', [0])], version=2),
}
out = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'corpus', 'kvt_dwarf_index_fuzzer')
os.makedirs(out, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(out, name), 'wb') as f:
        f.write(data)
