#!/usr/bin/env python3
"""Compares words of a linked little-endian ELF32 file with a list of
"address size value" lines (size 1, 2, 4, or t for a Thumb-2 pair stored
high halfword first); text after the value is a comment."""
import struct
import sys


def main(path, expect):
    d = open(path, 'rb').read()
    phoff, = struct.unpack_from('<I', d, 0x1c)
    phentsize, phnum = struct.unpack_from('<HH', d, 0x2a)
    segs = [struct.unpack_from('<8I', d, phoff + phentsize * i) for i in range(phnum)]

    def at(addr, n):
        for p in segs:
            if p[0] == 1 and p[2] <= addr and addr + n <= p[2] + p[4]:
                return d[p[1] + addr - p[2]:p[1] + addr - p[2] + n]
        raise KeyError('%#x is in no loaded segment' % addr)

    bad = 0
    for line in open(expect):
        line = line.split('#')[0].split()
        if len(line) < 3:
            continue
        addr, size, want = int(line[0], 0), line[1], int(line[2], 0)
        if size == 't':
            hi, lo = struct.unpack('<HH', at(addr, 4))
            got = hi << 16 | lo
        else:
            n = int(size)
            got = int.from_bytes(at(addr, n), 'little')
        if got != want:
            print('%#x: %#x, not %#x (%s)' % (addr, got, want, ' '.join(line[3:])))
            bad += 1
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1], sys.argv[2]))
