#!/usr/bin/env python3
"""Writes randomly mutated mangled names, one a line, for comparing two
unmangle builds byte for byte on broken and odd input.

usage: mutate_names.py CORPUS OUT COUNT [SEED]

Each name is a corpus name with one to three edits: a character dropped,
doubled, swapped with its neighbour, replaced by a character from the
mangling alphabet, or the name cut short.
"""
import random
import sys

ALPHABET = "0123456789_ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz$."


def mutate(rng, name):
    s = list(name)
    for _ in range(rng.randint(1, 3)):
        if not s:
            break
        i = rng.randrange(len(s))
        op = rng.randrange(5)
        if op == 0:
            del s[i]
        elif op == 1:
            s.insert(i, s[i])
        elif op == 2 and i + 1 < len(s):
            s[i], s[i + 1] = s[i + 1], s[i]
        elif op == 3:
            s[i] = rng.choice(ALPHABET)
        else:
            del s[i:]
    return "".join(s)


def main():
    corpus, out, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
    rng = random.Random(int(sys.argv[4]) if len(sys.argv) > 4 else 1)
    names = open(corpus).read().split()
    with open(out, "w") as f:
        for _ in range(count):
            f.write(mutate(rng, rng.choice(names)) + "\n")


if __name__ == "__main__":
    main()
