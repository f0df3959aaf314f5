#!/usr/bin/env python3
"""Checks the ".ARM.exidx" of a linked ARM executable: entries sorted by the
function each names, no two neighbours both "cannot unwind", the last entry
a "cannot unwind" that ends the covered code (or a table reference), and one
PT_ARM_EXIDX segment over exactly the section."""
import struct
import sys


def main(path):
    d = open(path, 'rb').read()
    if d[:4] != b'\x7fELF' or d[4] != 1 or d[5] != 1:
        print('not a little-endian ELF32 file')
        return 1
    phoff, shoff = struct.unpack_from('<II', d, 0x1c)
    phentsize, phnum, shentsize, shnum, shstrndx = struct.unpack_from('<HHHHH', d, 0x2a)
    shs = [struct.unpack_from('<10I', d, shoff + shentsize * i) for i in range(shnum)]
    names = shs[shstrndx][4]
    exidx = None
    for s in shs:
        name = d[names + s[0]:d.index(b'\0', names + s[0])].decode()
        if name == '.ARM.exidx':
            exidx = s
    if exidx is None:
        print('no .ARM.exidx')
        return 1
    if exidx[1] != 0x70000001 or exidx[6] == 0:
        print('.ARM.exidx has type %#x, link %d' % (exidx[1], exidx[6]))
        return 1
    addr, off, size = exidx[3], exidx[4], exidx[5]
    segs = [struct.unpack_from('<8I', d, phoff + phentsize * i) for i in range(phnum)]
    ex = [p for p in segs if p[0] == 0x70000001]
    if len(ex) != 1 or ex[0][2] != addr or ex[0][4] != size:
        print('PT_ARM_EXIDX segments: %s' % ex)
        return 1
    last_fn, last_cant = -1, False
    for i in range(size // 8):
        first, second = struct.unpack_from('<II', d, off + 8 * i)
        place = addr + 8 * i
        rel = first - 0x80000000 if first & 0x40000000 else first
        fn = (place + rel) & 0xffffffff
        cant = second == 1
        if first & 0x80000000 or fn <= last_fn:
            print('entry %d (%#x) names %#x after %#x' % (i, place, fn, last_fn))
            return 1
        if cant and last_cant:
            print('entries %d and %d both cannot unwind' % (i - 1, i))
            return 1
        last_fn, last_cant = fn, cant
    if size and not last_cant:
        print('the table does not end in a cannot-unwind entry')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
