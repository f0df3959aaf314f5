#!/usr/bin/env python3
"""A Ctrl-C stops a printout through a printer whose children never end,
with the commands coming from a pipe or from a regular file: in the print
command it ends with "Quit", inside Python (execute with to_string, str)
with KeyboardInterrupt, and the session goes on with the next command.

  printer-interrupt.py KVT FIXTURES pipe|file
"""

import os
import signal
import subprocess
import sys
import tempfile
import threading
import time

COMMANDS = [
    'source ../python/bounded.py',
    'python pause = 0.001',
    'set print elements 0',
    'echo start-1\\n',
    'print g_list',
    'echo after-1\\n',
    'echo start-2\\n',
    'python s = kvt.execute("print g_list", to_string=True)',
    'echo after-2\\n',
    'echo start-3\\n',
    'python print(str(kvt.parse_and_eval("g_list")))',
    'echo after-3\\n',
    'print 6*7',
]
ROUNDS = 3
WAIT = 60  # seconds for each stage, far beyond what it takes


def main():
    kvt, fixtures, mode = sys.argv[1:4]
    text = ''.join(c + '\n' for c in COMMANDS)
    stdin_file = None
    if mode == 'file':
        stdin_file = tempfile.TemporaryFile()
        stdin_file.write(text.encode())
        stdin_file.seek(0)
        stdin = stdin_file
    else:
        stdin = subprocess.PIPE
    env = {'HOME': tempfile.mkdtemp(), 'TERM': 'dumb', 'LC_ALL': 'C', 'PATH': '/usr/bin:/bin'}
    proc = subprocess.Popen([kvt, '-q', '-nx', 'python/pretty-arm4t.elf'], cwd=fixtures, env=env,
                            stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    output = []
    seen = threading.Condition()

    def reader():
        for raw in iter(lambda: os.read(proc.stdout.fileno(), 65536), b''):
            with seen:
                output.append(raw.decode(errors='replace'))
                seen.notify_all()
        with seen:
            output.append(None)
            seen.notify_all()

    threading.Thread(target=reader, daemon=True).start()

    def text_so_far():
        return ''.join(o for o in output if o is not None)

    def await_text(needle, start):
        deadline = time.monotonic() + WAIT
        with seen:
            while needle not in text_so_far()[start:]:
                if None in output or time.monotonic() > deadline:
                    return False
                seen.wait(0.5)
        return True

    failures = []
    try:
        if mode == 'pipe':
            proc.stdin.write(text.encode())
            proc.stdin.flush()
        for n in range(1, ROUNDS + 1):
            if not await_text('start-%d' % n, 0):
                failures.append('round %d never started' % n)
                break
            # Well into the printout.
            time.sleep(0.5)
            proc.send_signal(signal.SIGINT)
            if not await_text('after-%d' % n, 0):
                failures.append('round %d: the printout did not stop' % n)
                break
        else:
            if mode == 'pipe':
                proc.stdin.close()
            if not await_text(' = 42', 0):
                failures.append('the session did not go on after the last printout')
    finally:
        try:
            proc.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            failures.append('kvt did not leave at the end of its input')
        if stdin_file is not None:
            stdin_file.close()
    out = text_so_far()
    # Each printout ends where the interrupt stopped it.
    for n, stop in ((1, 'Quit\n'), (2, 'KeyboardInterrupt'), (3, 'KeyboardInterrupt')):
        begin = out.find('start-%d' % n)
        end = out.find('after-%d' % n)
        if begin < 0 or end < 0 or stop not in out[begin:end]:
            failures.append('round %d did not end with %r' % (n, stop.strip()))
    if '[0] = x0' not in out:
        failures.append('no printout was seen')
    if failures:
        tail = out[-3000:]
        print('\n'.join(failures) + '\n--- output (end) ---\n' + tail)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
