#!/usr/bin/env python3
"""strings and unmangle on inputs that span several of their read blocks.

The expected output comes from the definitions: a run of at least N
printable bytes (tab, space to tilde, and with -e S any byte from 128 up)
on a line of its own, after the file name and the offset when asked; a
word (letters, digits, "_", "$", ".") demangled alone, the rest copied.
Each input goes once as a file and once through a pipe written in
odd-sized pieces, so that reads end anywhere."""
import argparse
import os
import random
import subprocess
import sys
import tempfile
import threading

BLOCK = 1 << 16


def printable(c, eight_bit):
    return c == 9 or 32 <= c <= 126 or (eight_bit and c >= 128)


def expect_strings(data, minimum, eight_bit, radix, name):
    out = bytearray()
    i, n = 0, len(data)
    while i < n:
        if not printable(data[i], eight_bit):
            i += 1
            continue
        j = i
        while j < n and printable(data[j], eight_bit):
            j += 1
        if j - i >= minimum:
            if name:
                out += name.encode() + b": "
            if radix:
                out += (("%7" + {8: "o", 10: "d", 16: "x"}[radix]) % i + " ").encode()
            out += data[i:j] + b"\n"
        i = j
    return bytes(out)


def run(argv, data=None, pieces=False):
    """Runs ARGV; with PIECES the data goes through a pipe in odd sizes."""
    if not pieces:
        return subprocess.run(argv, input=data, capture_output=True, timeout=120).stdout
    p = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    rng = random.Random(7)

    def feed():
        at = 0
        while at < len(data):
            k = rng.choice([1, 7, 63, 64, 65, 4095, 65535, 65536, 65537, 100000])
            p.stdin.write(data[at:at + k])
            p.stdin.flush()
            at += k
        p.stdin.close()

    t = threading.Thread(target=feed)
    t.start()
    out = p.stdout.read()
    t.join(timeout=120)
    p.wait(timeout=120)
    return out


def strings_data(rng):
    """Random bytes with runs placed across the block boundaries, one
    longer than a block, and one up to the end."""
    data = bytearray(rng.randbytes(5 * BLOCK + 1234))
    def put(at, text):
        data[at:at + len(text)] = text
    for edge in (BLOCK, 2 * BLOCK, 3 * BLOCK):
        for d in (-70, -64, -5, -3, -1, 0, 1):
            put(edge + d, b"\x00run%dat%d\x01" % (edge, d))
    put(2 * BLOCK + 1000, b"\x00" + b"L" * (BLOCK + 300) + b"\x00")
    put(len(data) - 9, b"\x00tail end")
    return bytes(data)


def check(what, got, want):
    if got != want:
        at = next((i for i in range(min(len(got), len(want))) if got[i] != want[i]),
                  min(len(got), len(want)))
        print(f"{what}: output differs at byte {at} (got {len(got)} bytes, "
              f"want {len(want)}): {got[at:at + 40]!r} against {want[at:at + 40]!r}")
        return False
    return True


def strings_case(bins, optsets):
    rng = random.Random(1)
    data = strings_data(rng)
    ok = True
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "data.bin")
        with open(path, "wb") as f:
            f.write(data)
        for opts, minimum, eight_bit, radix, named in optsets:
            want = expect_strings(data, minimum, eight_bit, radix, path if named else None)
            got = run([os.path.join(bins, "strings")] + opts + [path])
            ok &= check(f"strings {' '.join(opts)} FILE", got, want)
            want = expect_strings(data, minimum, eight_bit, radix,
                                  "{standard input}" if named else None)
            got = run([os.path.join(bins, "strings")] + opts, data, pieces=True)
            ok &= check(f"strings {' '.join(opts)} < PIPE", got, want)
    return ok


WORD = set(b"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_$.")


def words_of(data):
    """The input cut into words and the rest, as the filter cuts it: a
    word of more than 32766 characters ends there, and the character
    after it is copied as it is."""
    parts, i, n = [], 0, len(data)
    while i < n:
        if data[i] in WORD:
            j = i
            while j < n and data[j] in WORD and j - i < 32766:
                j += 1
            parts.append((True, data[i:j]))
            if j < n and data[j] in WORD:
                parts.append((False, data[j:j + 1]))
                j += 1
            i = j
        else:
            j = i
            while j < n and data[j] not in WORD:
                j += 1
            parts.append((False, data[i:j]))
            i = j
    return parts


def expect_unmangle(bins, data):
    parts = words_of(data)
    words = sorted({w for is_word, w in parts if is_word and len(w) < 1000})
    # Each distinct word alone on the command line: one output line each.
    out = subprocess.run([os.path.join(bins, "unmangle")] + [w.decode() for w in words],
                         capture_output=True, timeout=120).stdout.split(b"\n")
    table = dict(zip(words, out))
    return b"".join(table.get(w, w) if is_word else w for is_word, w in parts)


def unmangle_data(rng, long_words):
    names = [b"_ZN3app4core6Engine3runEv", b"_Z7combineIiDsdEPT1_T_RKT0_PFS0_S2_E",
             b"_ZNK6Widget3getEv", b"._Z1fv", b"$_Z1fv", b"_Z1fv", b"notmangled",
             b"_ZN5Holder4makeEPiS0_", b"foo__Fi", b"_Zbad"]
    data = bytearray()
    while len(data) < 3 * BLOCK:
        data += rng.choice(names) + rng.choice([b" ", b"\n", b"(", b", ", b"\t"])
    # Names across the block boundaries, a NUL, a name at the very end.
    for edge in (BLOCK, 2 * BLOCK):
        for d in (-10, -1, 0):
            name = b" _ZN3app2io6Stream5flushEv "
            data[edge + d - 5:edge + d - 5 + len(name)] = name
    data[BLOCK + 500:BLOCK + 501] = b"\x00"
    if long_words:
        data += b" _Z" + b"a" * 40000 + b" " + b"_" * 32766 + b"_Z1fv " + b"b" * 32767
    data += b" _ZN3app4core5Frame4stopEv"
    return bytes(data)


def unmangle_case(bins, long_words):
    data = unmangle_data(random.Random(3), long_words)
    want = expect_unmangle(bins, data)
    ok = check("unmangle < FILE", run([os.path.join(bins, "unmangle")], data), want)
    ok &= check("unmangle < PIPE", run([os.path.join(bins, "unmangle")], data, pieces=True), want)
    return ok


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True)
    ap.add_argument("case")
    a = ap.parse_args()
    if a.case == "strings-blocks":
        ok = strings_case(a.bin, [(["-a"], 4, False, 0, False)])
    elif a.case == "strings-options":
        ok = strings_case(a.bin, [
            (["-a", "-t", "d"], 4, False, 10, False),
            (["-a", "-t", "x", "-f"], 4, False, 16, True),
            (["-a", "-o"], 4, False, 8, False),
            (["-a", "-n", "1"], 1, False, 0, False),
            (["-a", "-n", "7"], 7, False, 0, False),
            (["-a", "-n", "64"], 64, False, 0, False),
            (["-a", "-n", "65"], 65, False, 0, False),
            (["-a", "-e", "S"], 4, True, 0, False),
            (["-a", "-e", "S", "-n", "9", "-t", "d"], 9, True, 10, False),
        ])
    elif a.case == "unmangle-blocks":
        ok = unmangle_case(a.bin, False)
    elif a.case == "unmangle-long-words":
        ok = unmangle_case(a.bin, True)
    else:
        print("unknown case", a.case)
        return 2
    print("passed" if ok else "FAILED")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
