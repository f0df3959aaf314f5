#!/usr/bin/env python3
"""Checks the suite's floating-point and division helpers: reads what
`fptest v` printed (every case: the operation, its operands and results,
in hexadecimal), works each result out again with Python's own IEEE-754
doubles (struct packing for the bits, integers for the exact cases),
reports every case that differs, and prints what `fptest` without an
argument must print: the hand-worked line and each operation's hash.

    qemu-arm elf/fptest.elf v | python3 fpcheck.py > expected
"""
import math
import struct
import sys

NAN64 = 0x7FF8000000000000
NAN32 = 0x7FC00000
M64 = (1 << 64) - 1


def d(u):
    return struct.unpack('<d', struct.pack('<Q', u))[0]


def du(x):
    u = struct.unpack('<Q', struct.pack('<d', x))[0]
    return NAN64 if math.isnan(x) else u


def f(u):
    return struct.unpack('<f', struct.pack('<I', u & 0xFFFFFFFF))[0]


def to_float_bits(x):
    """A double rounded to the nearest float (ties to even), as bits."""
    if math.isnan(x):
        return NAN32
    try:
        return struct.unpack('<I', struct.pack('<f', x))[0]
    except OverflowError:
        return 0xFF800000 if x < 0 else 0x7F800000


def div(x, y):
    if y == 0.0:
        if x == 0.0 or math.isnan(x):
            return math.nan
        neg = (math.copysign(1, x) < 0) != (math.copysign(1, y) < 0)
        return -math.inf if neg else math.inf
    return x / y


def cmp_bits(x, y):
    if math.isnan(x) or math.isnan(y):
        return 0x20
    return (x == y) | (x < y) << 1 | (x <= y) << 2 | (x >= y) << 3 | (x > y) << 4


def to_int(x, lo, hi):
    """Truncation toward zero, saturating at lo and hi; NaN gives 0."""
    if math.isnan(x):
        return 0
    if math.isinf(x):
        return hi if x > 0 else lo
    return max(lo, min(hi, math.trunc(x)))


def signed(v, bits):
    return v - (1 << bits) if v >> (bits - 1) else v


def int_to_float_bits(n):
    """An integer rounded straight to a float's 24 bits, ties to even."""
    if n == 0:
        return 0
    sign = 0x80000000 if n < 0 else 0
    m = abs(n)
    e = m.bit_length() - 1
    if e > 23:
        shift = e - 23
        q, r = m >> shift, m & ((1 << shift) - 1)
        half = 1 << (shift - 1)
        if r > half or (r == half and q & 1):
            q += 1
        if q >> 24:
            q >>= 1
            e += 1
        m = q
    else:
        m <<= 23 - e
    return sign | (e + 127) << 23 | (m & 0x7FFFFF)


def cdiv(a, b):
    """C division: the quotient truncated toward zero, and its remainder."""
    q = abs(a) // abs(b)
    if (a < 0) != (b < 0):
        q = -q
    return q, a - q * b


def expect(op, a, b):
    x, y = d(a), d(b)
    fx, fy = f(a), f(b)
    if op == 'dadd':
        return [du(x + y)]
    if op == 'dsub':
        return [du(x - y)]
    if op == 'dmul':
        return [du(x * y)]
    if op == 'ddiv':
        return [du(div(x, y))]
    if op == 'dcmp':
        return [cmp_bits(x, y)]
    if op == 'i2d':
        return [du(float(signed(a & 0xFFFFFFFF, 32)))]
    if op == 'ui2d':
        return [du(float(a & 0xFFFFFFFF))]
    if op == 'l2d':
        return [du(float(signed(a, 64)))]
    if op == 'ul2d':
        return [du(float(a))]
    if op == 'd2iz':
        return [to_int(x, -2**31, 2**31 - 1) & 0xFFFFFFFF]
    if op == 'd2uiz':
        return [to_int(x, 0, 2**32 - 1)]
    if op == 'd2lz':
        return [to_int(x, -2**63, 2**63 - 1) & M64]
    if op == 'd2ulz':
        return [to_int(x, 0, 2**64 - 1)]
    if op == 'f2d':
        return [du(fx)]
    if op == 'd2f':
        return [to_float_bits(x)]
    # Float arithmetic: the exact double result of two floats' sum,
    # difference or product, and the double quotient, rounded to a float
    # (53 bits against 24 leave no double rounding for these four).
    if op == 'fadd':
        return [to_float_bits(fx + fy)]
    if op == 'fsub':
        return [to_float_bits(fx - fy)]
    if op == 'fmul':
        return [to_float_bits(fx * fy)]
    if op == 'fdiv':
        return [to_float_bits(div(fx, fy))]
    if op == 'fcmp':
        return [cmp_bits(fx, fy)]
    if op == 'i2f':
        return [int_to_float_bits(signed(a & 0xFFFFFFFF, 32))]
    if op == 'ui2f':
        return [int_to_float_bits(a & 0xFFFFFFFF)]
    if op == 'l2f':
        return [int_to_float_bits(signed(a, 64))]
    if op == 'ul2f':
        return [int_to_float_bits(a)]
    if op == 'f2iz':
        return [to_int(fx, -2**31, 2**31 - 1) & 0xFFFFFFFF]
    if op == 'f2uiz':
        return [to_int(fx, 0, 2**32 - 1)]
    if op == 'udiv':
        n, m = a & 0xFFFFFFFF, b & 0xFFFFFFFF
        return [n // m, n % m]
    if op == 'idiv':
        q, r = cdiv(signed(a & 0xFFFFFFFF, 32), signed(b & 0xFFFFFFFF, 32))
        return [q & 0xFFFFFFFF, r & 0xFFFFFFFF]
    if op == 'uldiv':
        return [a // b, a % b]
    if op == 'ldiv':
        q, r = cdiv(signed(a, 64), signed(b, 64))
        return [q & M64, r & M64]
    raise ValueError('unknown operation ' + op)


def mix(h, w):
    for i in range(4):
        h ^= (w >> (8 * i)) & 0xFF
        h = (h * 16777619) & 0xFFFFFFFF
    return h


def main():
    hashes, counts, order = {}, {}, []
    bad = 0
    hand = None
    for line in sys.stdin:
        parts = line.split()
        if line.startswith('hand-worked') or line.startswith('FAIL'):
            if line.startswith('hand-worked'):
                hand = line
            else:
                sys.stderr.write(line)
                bad += 1
            continue
        op, a, b = parts[0], int(parts[1], 16), int(parts[2], 16)
        got = [int(p, 16) for p in parts[3:]]
        want = expect(op, a, b)
        if got != want:
            bad += 1
            if bad <= 20:
                sys.stderr.write('%s %016x %016x: got %s, want %s\n' % (
                    op, a, b, ' '.join('%016x' % g for g in got), ' '.join('%016x' % w for w in want)))
        if op not in hashes:
            hashes[op], counts[op] = 2166136261, 0
            order.append(op)
        h = hashes[op]
        for w in want:
            h = mix(mix(h, w & 0xFFFFFFFF), w >> 32)
        hashes[op] = h
        counts[op] += 1
    if hand is None:
        sys.stderr.write('no hand-worked line: not the output of fptest v\n')
        return 1
    sys.stdout.write('hand-worked cases: %s, failed 0\n' % hand.split()[2].rstrip(','))
    for op in order:
        sys.stdout.write('%s: %d cases, hash %08x\n' % (op, counts[op], hashes[op]))
    sys.stderr.write('%d cases, %d differ from Python\'s\n' % (sum(counts.values()), bad))
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
