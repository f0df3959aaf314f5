"""Timing of debugger sessions for the printing benchmarks: the best of
three runs of a batch session, and the arguments of a session of -ex
commands on a program."""
import os
import subprocess
import time


def environment(work):
    env = dict(os.environ, HOME=work, VELMOR='1')
    # Python's unbuffered mode would make the debugger's standard output
    # unbuffered too: a write per printed piece.
    env.pop('PYTHONUNBUFFERED', None)
    return env


def best(kvt, env, args):
    times = []
    for _ in range(3):
        t0 = time.perf_counter()
        subprocess.run([kvt, '--batch', '-nx'] + args, env=env, check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        times.append(time.perf_counter() - t0)
    return min(times)


def session(prog, *commands):
    args = []
    for c in commands:
        args += ['-ex', c]
    return args + [prog]


def timer(kvt, work, prog, *first):
    """The best time of a session on PROG of FIRST then the commands given."""
    env = environment(work)

    def time_of(*commands):
        return best(kvt, env, session(prog, *first, *commands))
    return time_of
