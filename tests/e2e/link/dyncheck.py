#!/usr/bin/env python3
"""Reads back the dynamic parts of a linked little-endian ELF32 ARM file:
the ".dynamic" entries by tag, the dynamic symbols, the records of every
allocated relocation section (offset, type, symbol), and lookups that must
find every global dynamic symbol through ".hash" (the System V table:
bucket, then chain) and every hashed one through ".zuk.hash" (the bloom
filter, the bucket, then the chain of hash values up to the one that ends
it)."""
import struct
import sys

TAGS = {1: 'NEEDED', 2: 'PLTRELSZ', 3: 'PLTGOT', 4: 'HASH', 5: 'STRTAB', 6: 'SYMTAB', 10: 'STRSZ', 11: 'SYMENT',
        12: 'INIT', 13: 'FINI', 14: 'SONAME', 15: 'RPATH', 16: 'SYMBOLIC', 17: 'REL', 18: 'RELSZ', 19: 'RELENT',
        20: 'PLTREL', 21: 'DEBUG', 22: 'TEXTREL', 23: 'JMPREL', 30: 'FLAGS', 0x6ffffef5: 'ZUK_HASH',
        0x6ffffffa: 'RELCOUNT', 0x6ffffff0: 'VERSYM', 0x6ffffffc: 'VERDEF', 0x6ffffffd: 'VERDEFNUM',
        0x6ffffffe: 'VERNEED', 0x6fffffff: 'VERNEEDNUM'}
RELOCS = {2: 'R_ARM_ABS32', 3: 'R_ARM_REL32', 17: 'R_ARM_TLS_DTPMOD32', 18: 'R_ARM_TLS_DTPOFF32',
          19: 'R_ARM_TLS_TPOFF32', 20: 'R_ARM_COPY', 21: 'R_ARM_GLOB_DAT', 22: 'R_ARM_JUMP_SLOT',
          23: 'R_ARM_RELATIVE'}
TYPES = {0: 'NOTYPE', 1: 'OBJECT', 2: 'FUNC', 3: 'SECTION', 6: 'TLS', 13: 'TFUNC'}
BINDS = {0: 'LOCAL', 1: 'GLOBAL', 2: 'WEAK'}


def sysv_hash(name):
    h = 0
    for c in name:
        h = ((h << 4) + c) & 0xffffffff
        g = h & 0xf0000000
        if g:
            h ^= g >> 24
        h &= ~g & 0xffffffff
    return h


def zuk_hash(name):
    h = 5381
    for c in name:
        h = (h * 33 + c) & 0xffffffff
    return h


def main(path):
    d = open(path, 'rb').read()
    shoff, = struct.unpack_from('<I', d, 0x20)
    shentsize, shnum, shstrndx = struct.unpack_from('<HHH', d, 0x2e)
    secs = [struct.unpack_from('<10I', d, shoff + shentsize * i) for i in range(shnum)]

    def cstr(off):
        return d[off:d.index(b'\0', off)]

    names = [cstr(secs[shstrndx][4] + s[0]).decode() for s in secs]
    by_type = {}
    for i, s in enumerate(secs):
        by_type.setdefault(s[1], []).append(i)
    dynsym = secs[by_type[11][0]]
    dynstr = secs[dynsym[6]][4]
    syms = []
    for off in range(dynsym[4], dynsym[4] + dynsym[5], 16):
        name, value, size, info, other, shndx = struct.unpack_from('<IIIBBH', d, off)
        syms.append((cstr(dynstr + name), value, size, info, shndx))

    bad = 0
    print('dynamic:')
    dyn = secs[by_type[6][0]]
    for off in range(dyn[4], dyn[4] + dyn[5], 8):
        tag, val = struct.unpack_from('<iI', d, off)
        if tag == 0:
            break
        if tag in (1, 14, 15):
            print('  %-10s %s' % (TAGS[tag], cstr(dynstr + val).decode()))
        else:
            print('  %-10s %#x' % (TAGS.get(tag, hex(tag)), val))
    print('dynamic symbols:')
    for i, (name, value, size, info, shndx) in enumerate(syms[1:], 1):
        where = 'UND' if shndx == 0 else 'ABS' if shndx == 0xfff1 else names[shndx]
        print('  %2d %-12s %#010x %3d %-6s %-6s %s' % (i, name.decode(), value, size, TYPES.get(info & 15, info & 15),
                                                     BINDS.get(info >> 4, info >> 4), where))
    for i in by_type.get(9, []):
        s = secs[i]
        if not s[2] & 2:
            continue
        print('%s:' % names[i])
        for off in range(s[4], s[4] + s[5], 8):
            r_offset, r_info = struct.unpack_from('<II', d, off)
            sym = syms[r_info >> 8][0].decode() if r_info >> 8 < len(syms) else '?'
            print('  %#010x %-18s %s' % (r_offset, RELOCS.get(r_info & 0xff, r_info & 0xff), sym))
    for i in by_type.get(5, []):
        s = secs[i]
        nbucket, nchain = struct.unpack_from('<II', d, s[4])
        buckets = struct.unpack_from('<%dI' % nbucket, d, s[4] + 8)
        chains = struct.unpack_from('<%dI' % nchain, d, s[4] + 8 + 4 * nbucket)
        found = wanted = 0
        for k, (name, value, size, info, shndx) in enumerate(syms[1:], 1):
            if info >> 4 == 0:
                continue
            wanted += 1
            j = buckets[sysv_hash(name) % nbucket]
            seen = 0
            while j and j != k and seen < nchain:
                j = chains[j]
                seen += 1
            if j == k:
                found += 1
            else:
                print('%s: not found through .hash' % name.decode())
                bad += 1
        print('.hash: %d buckets, %d of %d global symbols found' % (nbucket, found, wanted))
    for i in by_type.get(0x6ffffff6, []):
        s = secs[i]
        nbucket, symoffset, maskwords, shift2 = struct.unpack_from('<IIII', d, s[4])
        bloom = struct.unpack_from('<%dI' % maskwords, d, s[4] + 16)
        at = s[4] + 16 + 4 * maskwords
        buckets = struct.unpack_from('<%dI' % nbucket, d, at)
        nchains = max(len(syms) - symoffset, 0)
        chains = struct.unpack_from('<%dI' % nchains, d, at + 4 * nbucket)

        def lookup(name):
            h = zuk_hash(name)
            word = bloom[(h // 32) % maskwords]
            bits = (1 << (h % 32)) | (1 << ((h >> shift2) % 32))
            if word & bits != bits:
                return None
            j = buckets[h % nbucket]
            if j == 0:
                return None
            while symoffset <= j < len(syms):
                c = chains[j - symoffset]
                if c | 1 == h | 1 and syms[j][0] == name:
                    return j
                if c & 1:
                    return None
                j += 1
            return None

        found = 0
        for k in range(symoffset, len(syms)):
            if lookup(syms[k][0]) == k:
                found += 1
            else:
                print('%s: not found through .zuk.hash' % syms[k][0].decode())
                bad += 1
        if lookup(b'not-a-dynamic-symbol') is not None:
            print('.zuk.hash finds a name it does not hold')
            bad += 1
        print('.zuk.hash: %d buckets, %d bloom words, %d of %d hashed symbols found'
              % (nbucket, maskwords, found, len(syms) - symoffset))
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
