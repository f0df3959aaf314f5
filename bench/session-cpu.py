#!/usr/bin/env python3
# session-cpu.py LIMIT TIMES DIGITS KVT PROGRAM SETUP... -- MEASURED...
#
# The processor time of the MEASURED commands of a batch session on
# PROGRAM, after its SETUP commands, divided by TIMES: the best of three
# sessions with them less the best of three without.  Prints the seconds
# with DIGITS decimals, or "over LIMIT s" when a session took longer.
import os
import subprocess
import sys

limit, times, digits = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
kvt, prog = sys.argv[4], sys.argv[5]
rest = sys.argv[6:]
cut = rest.index("--") if "--" in rest else len(rest)
setup, measured = rest[:cut], rest[cut + 1:]


def commands(cmds):
    args = []
    for c in cmds:
        args += ["-ex", c]
    return args


def cpu(cmds):
    best = None
    for _ in range(3):
        before = os.times()
        try:
            subprocess.run([kvt, "--batch", "-nx", prog] + commands(setup + cmds),
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=limit)
        except subprocess.TimeoutExpired:
            return None
        after = os.times()
        t = (after.children_user - before.children_user) + \
            (after.children_system - before.children_system)
        best = t if best is None else min(best, t)
    return best


with_them = cpu(measured)
without = cpu([]) if with_them is not None else None
if with_them is None or without is None:
    print("over %d s" % limit)
else:
    print("%.*f" % (digits, max(with_them - without, 0.0) / times))
