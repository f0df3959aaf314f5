#!/usr/bin/env python3
# Writes the seeds of kvt_dwarf_types_fuzzer from the fixtures' relocatable
# objects (ARM keeps relocation addends in place, so their debug sections
# read as they are): the sections in the fuzzer's input layout (four 16-bit
# section sizes, ".debug_abbrev", ".debug_str", ".debug_line",
# ".debug_types", then ".debug_info").
import os, struct, sys

here = os.path.dirname(os.path.abspath(__file__))
fixtures = os.path.join(here, '..', '..', 'tests', 'fixtures', 'elf')

def sections(path):
    d = open(path, 'rb').read()
    shoff, = struct.unpack_from('<I', d, 0x20)
    shentsize, shnum, shstrndx = struct.unpack_from('<HHH', d, 0x2e)
    heads = [struct.unpack_from('<IIIIIIIIII', d, shoff + i * shentsize) for i in range(shnum)]
    strtab = heads[shstrndx]
    out = {}
    for h in heads:
        name = d[strtab[4] + h[0]:].split(b'\0', 1)[0].decode()
        out[name] = d[h[4]:h[4] + h[5]]
    return out

os.makedirs(os.path.join(here, 'corpus', 'kvt_dwarf_types_fuzzer'), exist_ok=True)
for obj in ('types-arm4t.o', 'cxx-arm4t.o'):
    s = sections(os.path.join(fixtures, obj))
    parts = [s.get(n, b'') for n in ('.debug_abbrev', '.debug_str', '.debug_line', '.debug_types')]
    if any(len(p) > 0xffff for p in parts):
        sys.exit('%s: a section is too large for the layout' % obj)
    seed = struct.pack('<HHHH', *[len(p) for p in parts]) + b''.join(parts) + s['.debug_info']
    open(os.path.join(here, 'corpus', 'kvt_dwarf_types_fuzzer', obj.replace('-arm4t.o', '')), 'wb').write(seed)
