#!/usr/bin/env python3
# Writes the seed inputs of kvt_dwarf_mutate_fuzzer into corpus/ (see the
# input layout at the top of dwarf_mutate_fuzzer.cc): each program as it
# is, read and run, and a few edits of the kinds the reader got wrong.
# (corpus/ also keeps inputs the fuzzer found, which this does not write:
# run-kinds-slow, where a program ran astray from a moved line, and
# run-fortran-members, a unit made Fortran whose structure printer read
# a member past its structure.)
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, 'corpus', 'kvt_dwarf_mutate_fuzzer')
SAMPLE, INLINE, KINDS, LOCS, CXX, BITS, ORIGIN = range(7)
RUN = 0x80
INFO, ABBREV, LINE, RANGES, LOC, STR, FRAME, ARANGES = range(8)
SET, XOR, ADD, WORD, CUT, ZERO, FORM, NAME, ENTRY, LENGTH, VALUE, VALUE_XOR = range(12)


def edit(section, op, pos, operand):
    return bytes([section, op]) + struct.pack('<I', pos)[:3] + bytes([operand & 0xff])


def seed(name, program, *edits):
    with open(os.path.join(OUT, name), 'wb') as f:
        f.write(bytes([program]) + b''.join(edits))


os.makedirs(OUT, exist_ok=True)
for n, p in [('sample', SAMPLE), ('inline', INLINE), ('kinds', KINDS), ('locs', LOCS), ('cxx', CXX),
             ('bits', BITS), ('origin', ORIGIN)]:
    seed(f'as-is-{n}', p)
seed('run-bits', BITS | RUN)
seed('run-locs', LOCS | RUN)
# The abstract origin of an inlined call (the 577th attribute of the
# inlined program's abbreviations), and of one inlined in it (585th), read
# as section offsets (DW_FORM_ref_addr) instead of unit offsets: one
# abbreviation byte each.
seed('origin-ref-addr', INLINE | RUN, edit(ABBREV, FORM, 577, 0x10))
seed('origin-ref-addr-inner', INLINE, edit(ABBREV, FORM, 585, 0x10))
# Forms, lengths, line programs, ranges and location lists made wrong.
seed('form-data1', KINDS | RUN, edit(ABBREV, FORM, 5, 0x0b), edit(ABBREV, FORM, 17, 0x0b))
seed('unit-length', SAMPLE, edit(INFO, LENGTH, 6, 0xf0))
seed('line-length', SAMPLE, edit(LINE, LENGTH, 6, 0x40), edit(LINE, SET, 40, 0x00))
seed('ranges-word', INLINE | RUN, edit(RANGES, WORD, 0, 0x90), edit(RANGES, WORD, 4, 0x10))
seed('loc-cut', LOCS | RUN, edit(LOC, CUT, 30, 0), edit(LOC, XOR, 9, 0x40))
seed('str-zero', CXX, edit(STR, ZERO, 100, 200))
# Attribute values of entries: sizes, offsets, bounds and references.
seed('values-kinds', KINDS | RUN, *[edit(INFO, VALUE, k, 0x7f) for k in (300, 301, 420, 555)])
seed('values-xor-sample', SAMPLE | RUN, *[edit(INFO, VALUE_XOR, k, 0x40) for k in (120, 200, 260)])
