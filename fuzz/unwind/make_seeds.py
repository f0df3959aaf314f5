#!/usr/bin/env python3
"""Writes the seed corpus of kvt_unwind_fuzzer: programs in the input's
own form (unwind_fuzzer.cc): the number of functions less one, their
states (bit i set: function i is Thumb code), the registers r0-r14 (a
kind byte and a word each), sp's word, the function stopped in and where,
the stack's seed and kinds, then per function the count of instructions,
where the call of the next function goes (bit 7: none) and the
instructions (a template byte and two operand bytes, and for the ARM
template 20, a condition around another template, that one's two
operand bytes); the literal pools and the data read as zeros, which are
return addresses.

The same input then builds a shape whose true frame is known: its first
bytes are the shape's kind, its flags (bit 0: the caller is Thumb code,
bit 1: the shape is, bit 2: the other path or form, bit 3: the division
by zero), the count of filler instructions, where it stops, a seed and
the filler's bytes.  The shape-* seeds choose each kind, late in its
path."""
import os
import struct

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "kvt_unwind_fuzzer")

RETURN, STACK, DATA, SMALL, RAW = range(5)


def value(kind, word=0):
    return bytes([kind]) + struct.pack("<I", word)


def program(states, regs, sp, func, where, seed, kinds, funcs):
    out = bytes([len(funcs) - 1, states])
    for r in range(15):
        out += regs.get(r, value(SMALL, r))
    out += struct.pack("<I", sp) + bytes([func, where])
    out += struct.pack("<II", seed, kinds)
    for call_after, insns in funcs:
        out += bytes([len(insns), call_after])
        for insn in insns:
            out += bytes(insn)
    return out


# ARM templates (op, a, b) and Thumb ones.
A_PUSH_R2_R3 = (0, 0, 0x0C)
A_LDR_R3_LIT = (4, 3, 0xB4)
A_CMP_R1 = (12, 0x10, 0)
A_PUSH_R4_LR = (1, 0, 0x10)
A_LDR_R4_R3 = (5, 0x34, 0)
A_SUB_SP_112 = (2, 0, 112)
A_PUSH_R4_R8_LR = (1, 0x01, 0xF0)
A_LDR_R3_R3 = (5, 0x33, 0)
A_MOV_R4_R0 = (11, 0x04, 0)
A_STR_R0_R2 = (7, 0x20, 0)
A_SUB_SP_16 = (2, 0, 16)
T_PUSH_R2_R3 = (0, 0, 0x0C)
T_LDR_R3_LIT = (3, 3, 0x20)
T_CMP_R1 = (12, 1, 0)
T_PUSH_R4_LR = (0, 1, 0x10)
T_LDR_R4_R3 = (4, 0x1C, 0)
T_SUB_SP_112 = (1, 0, 28)
T_PUSH_R4_R7_LR = (0, 1, 0xF0)
T_LDR_R3_R3 = (4, 0x1B, 0)
T_STR_R0_R2 = (6, 0x10, 0)
T_SUB_SP_16 = (1, 0, 4)
T_ADD_R7_SP = (7, 0, 0)

LR_INTO_F0 = value(RETURN, 0)   # f0's call of f1 returns here
LR_INTO_F1 = value(RETURN, 1)

SEEDS = {
    # snprintf's shape in f0 calling the leaf f1, stopped in f1.
    "arm-snprintf": program(0, {14: LR_INTO_F0}, 0x800, 1, 2, 0x1234567, 0x01010101, [
        (6, [A_PUSH_R2_R3, A_LDR_R3_LIT, A_CMP_R1, A_PUSH_R4_LR, A_LDR_R4_R3, A_SUB_SP_112]),
        (0x80, [A_PUSH_R4_LR, A_SUB_SP_16])]),
    # _write's shape in f0, stopped at the return of its call of f1.
    "arm-write": program(0, {14: LR_INTO_F0}, 0xC00, 0, 0x80, 0x89abcdf, 0x00010203, [
        (6, [A_PUSH_R4_R8_LR, A_LDR_R3_LIT, A_LDR_R3_R3, A_MOV_R4_R0, (4, 2, 0xB8), A_STR_R0_R2,
             A_SUB_SP_16]),
        (0x80, [A_PUSH_R4_LR])]),
    "thumb-snprintf": program(3, {14: LR_INTO_F0}, 0x800, 1, 1, 0x7654321, 0x02000100, [
        (6, [T_PUSH_R2_R3, T_LDR_R3_LIT, T_CMP_R1, T_PUSH_R4_LR, T_LDR_R4_R3, T_SUB_SP_112]),
        (0x80, [T_PUSH_R4_LR, T_SUB_SP_16])]),
    "thumb-write": program(3, {14: LR_INTO_F0}, 0xC00, 0, 0x80, 0x2468ace, 0x01000001, [
        (6, [T_PUSH_R4_R7_LR, T_LDR_R3_LIT, T_LDR_R3_R3, (3, 2, 0x21), T_STR_R0_R2, T_SUB_SP_16,
             T_ADD_R7_SP]),
        (0x80, [T_PUSH_R4_LR])]),
    # Three functions calling round, ARM, Thumb and ARM, stopped in the
    # Thumb one: the chain reads return addresses off the stack.
    "mixed-round": program(2, {14: LR_INTO_F0, 11: value(STACK, 0x840), 7: value(STACK, 0x900)},
                           0x700, 1, 0x80, 0x1357, 0x00000102, [
        (1, [A_PUSH_R4_LR, A_SUB_SP_16]),
        (2, [T_PUSH_R4_R7_LR, T_ADD_R7_SP, T_SUB_SP_16]),
        (3, [(7, 0, 0), (8, 0, 0), (1, 0x08, 0x10), (9, 0, 4)])]),
    # snprintf's conditional instructions before its stack adjustment,
    # and a conditional branch to beyond the pc.
    "arm-conditions": program(0, {14: LR_INTO_F0}, 0x800, 0, 0x80, 0x3141593, 0x01020304, [
        (8, [A_PUSH_R2_R3, A_LDR_R3_LIT, A_CMP_R1, A_PUSH_R4_LR, A_LDR_R4_R3,
             (20, 11, 11, 0x03, 0), (20, 11, 7, 0x34, 0), A_SUB_SP_112, (21, 11, 9)]),
        (0x80, [A_PUSH_R4_LR])]),
    # __sfvwrite_r's early exit before its push, stopped in its body.
    "arm-early-exit": program(0, {14: LR_INTO_F0}, 0x900, 0, 0x80, 0x2718281, 0x00000001, [
        (5, [(5, 0x23, 8), (12, 0x30, 0), (21, 0, 12), A_PUSH_R4_R8_LR, A_SUB_SP_16]),
        (0x80, [A_PUSH_R4_LR])]),
    # memchr's loop before its push, then a switch through a table and an
    # epilogue.
    "arm-loop-table": program(0, {14: LR_INTO_F0}, 0xA00, 0, 9, 0x1414213, 0x02020202, [
        (0x80, [(12, 0x00, 3), (22, 1, 1), A_PUSH_R4_LR, (28, 0x10, 0x21), (24, 0, 0x10),
                (23, 0, 0)]),
        (0x80, [A_PUSH_R4_LR])]),
    # Thumb: an early return in an IT block, and a return through r1 after
    # a call through a register.
    "thumb-it-pop-bx": program(3, {14: LR_INTO_F0}, 0xB00, 0, 7, 0x1732050, 0x03000300, [
        (7, [T_PUSH_R4_LR, T_CMP_R1, (33, 0, 0), T_SUB_SP_16, (29, 0x40, 0), (2, 0, 4),
             (13, 0, 0x10), (26, 0, 2)]),
        (0x80, [T_PUSH_R4_LR])]),
    # A leaf that saves nothing, stopped with lr at its own pc.
    "leaf-lr-at-pc": program(1, {14: value(RETURN, 0x100)}, 0xF00, 0, 0, 0x9999, 0, [
        (0x80, [(11, 0, 0), (1, 0, 1)]),
        (0x80, [(1, 0, 0x10)])]),
}

SHAPE_KINDS = ["context", "switch", "saved-switch", "indirect", "division", "join", "condition"]
for kind, name in enumerate(SHAPE_KINDS):
    for flags in (0x00, 0x06, 0x0d):
        head = bytes([kind, flags, 3, 0xfd - flags]) + struct.pack("<I", 0x9e3779b9 + kind)
        SEEDS["shape-%s-%02x" % (name, flags)] = head + bytes(range(8)) + bytes(64)

os.makedirs(OUT, exist_ok=True)
for name, data in SEEDS.items():
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)
