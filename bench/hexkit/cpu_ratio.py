#!/usr/bin/env python3
"""Side-by-side processor time of commands on the same input: runs them in
turn, RUNS rounds, and prints each one's median user+system time and its
ratio to the first command.  A loaded machine moves processor time less
than wall time, and alternating the runs spreads what load there is.

Usage: cpu_ratio.py RUNS [--stdin FILE] -- CMD1 ... -- CMD2 ... [-- ...]
With --stdin each command reads FILE on its standard input; output goes to
the null device."""
import os
import resource
import statistics
import subprocess
import sys


def main():
    args = sys.argv[1:]
    runs = int(args.pop(0))
    stdin_path = None
    if args and args[0] == "--stdin":
        stdin_path = args[1]
        args = args[2:]
    cmds, cur = [], None
    for a in args:
        if a == "--":
            cur = []
            cmds.append(cur)
        else:
            cur.append(a)
    times = [[] for _ in cmds]
    for _ in range(runs):
        for k, cmd in enumerate(cmds):
            inp = open(stdin_path, "rb") if stdin_path else subprocess.DEVNULL
            before = resource.getrusage(resource.RUSAGE_CHILDREN)
            subprocess.run(cmd, stdin=inp, stdout=subprocess.DEVNULL, check=False)
            after = resource.getrusage(resource.RUSAGE_CHILDREN)
            if stdin_path:
                inp.close()
            times[k].append(after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime)
    first = statistics.median(times[0])
    for cmd, t in zip(cmds, times):
        m = statistics.median(t)
        # The program as given (two builds may share a name), the rest by
        # their last parts.
        name = " ".join(c if i == 0 else os.path.basename(c) for i, c in enumerate(cmd))
        print(f"  {name[:60]:60s} {m * 1000:9.1f} ms  {m / first if first else 0:6.2f}x the first")


if __name__ == "__main__":
    main()
