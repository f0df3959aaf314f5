"""Two programs load the same image: the same entry point and the same
loadable segments (addresses, sizes, flags, bytes), whatever their symbol
tables and non-loaded sections hold.  Prints the first difference."""
import struct
import sys


def image(path):
    d = open(path, 'rb').read()
    if d[:4] != b'\x7fELF' or d[4] != 1:
        raise SystemExit('%s: not a 32-bit ELF file' % path)
    e = '<' if d[5] == 1 else '>'
    entry, phoff = struct.unpack_from(e + 'II', d, 24)
    phentsize, phnum = struct.unpack_from(e + 'HH', d, 42)
    loads = []
    for i in range(phnum):
        ptype, off, vaddr, paddr, filesz, memsz, flags, _ = struct.unpack_from(e + '8I', d, phoff + i * phentsize)
        if ptype == 1:
            loads.append((vaddr, paddr, filesz, memsz, flags, d[off:off + filesz]))
    return entry, loads


def main(a, b):
    ea, la = image(a)
    eb, lb = image(b)
    if ea != eb:
        raise SystemExit('entry 0x%x and 0x%x' % (ea, eb))
    if len(la) != len(lb):
        raise SystemExit('%d and %d load segments' % (len(la), len(lb)))
    for i, (x, y) in enumerate(zip(la, lb)):
        if x[:5] != y[:5]:
            raise SystemExit('load segment %d: %s and %s' % (i, [hex(v) for v in x[:5]], [hex(v) for v in y[:5]]))
        if x[5] != y[5]:
            at = next(k for k in range(len(x[5])) if x[5][k] != y[5][k])
            raise SystemExit('load segment %d differs at 0x%x' % (i, x[0] + at))
    print('%d load segments the same' % len(la))


if __name__ == '__main__':
    main(sys.argv[1], sys.argv[2])
