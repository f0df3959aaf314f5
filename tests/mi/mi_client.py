#!/usr/bin/env python3
"""A machine-interface front end for tests.

Runs kvt on pipes, reads its output through a strict record reader (a line
that is no record fails the session), writes batches of commands ahead of
the answers, matches each token to exactly one result record in order, and
waits for "*stopped" within a time limit.  It ends only the processes it
started, by their pid.
"""

import os
import queue
import re
import secrets
import shutil
import signal
import subprocess
import sys
import threading
import time

# ---- The record grammar ----

_CSTRING = r'"(?:[^"\\\x00-\x1f]|\\[abtnfre"\\]|\\[0-7]{3})*"'


class RecordError(Exception):
    pass


def _parse_value(text, pos, lines=False):
    """Returns the end of the value starting at POS.  With LINES, a tuple
    may hold plain strings: the breakpoint table's "script" tuple writes
    its command lines as nameless fields."""
    if pos >= len(text):
        raise RecordError('value expected')
    c = text[pos]
    if c == '"':
        m = re.compile(_CSTRING).match(text, pos)
        if not m:
            raise RecordError('bad string at %d' % pos)
        return m.end()
    if c in '{[':
        close = '}' if c == '{' else ']'
        pos += 1
        if pos < len(text) and text[pos] == close:
            return pos + 1
        while True:
            if (c == '{' and not (lines and text[pos:pos + 1] == '"')) or \
                    (pos < len(text) and text[pos] not in '"{['):
                pos = _parse_result(text, pos)
            else:
                pos = _parse_value(text, pos)
            if pos < len(text) and text[pos] == ',':
                pos += 1
                continue
            if pos < len(text) and text[pos] == close:
                return pos + 1
            raise RecordError('"," or "%s" expected at %d' % (close, pos))
    raise RecordError('bad value at %d' % pos)


def _parse_result(text, pos):
    m = re.compile(r'[A-Za-z_][A-Za-z0-9_-]*=').match(text, pos)
    if not m:
        raise RecordError('result name expected at %d' % pos)
    return _parse_value(text, m.end(), lines=m.group(0) == 'script=')


def _parse_results(text, pos, bare_values=False):
    while pos < len(text):
        if text[pos] != ',':
            raise RecordError('"," expected at %d' % pos)
        if bare_values and text[pos + 1:pos + 2] in ('{', '[', '"'):
            pos = _parse_value(text, pos + 1)
        else:
            pos = _parse_result(text, pos + 1)
    return pos


def classify(line):
    """Returns (kind, token, class) of one output line or raises RecordError.

    Kinds: prompt, stream (~ @ &), result (^), exec (*), status (+),
    notify (=).
    """
    if line == '(kvt) ':
        return ('prompt', None, None)
    if line[:1] in '~@&':
        m = re.compile(_CSTRING).match(line, 1)
        if not m or m.end() != len(line):
            raise RecordError('bad stream record')
        return ('stream', None, line[0])
    m = re.match(r'([0-9]*)([\^*+=])([a-z-]+)', line)
    if not m:
        raise RecordError('not a record')
    token, sigil, cls = m.groups()
    if sigil == '^' and cls not in ('done', 'running', 'connected', 'error', 'exit'):
        raise RecordError('bad result class')
    if sigil == '*' and cls not in ('running', 'stopped'):
        raise RecordError('bad execution class')
    # Download progress carries its tuple without a name.
    _parse_results(line, m.end(), bare_values=(sigil == '+'))
    kinds = {'^': 'result', '*': 'exec', '+': 'status', '=': 'notify'}
    return (kinds[sigil], token or None, cls)


def unquote(s):
    """The text of a quoted string value."""
    out = bytearray()
    i = 1
    while i < len(s) - 1:
        c = s[i]
        if c == '\\':
            e = s[i + 1]
            if e in '01234567':
                out.append(int(s[i + 1:i + 4], 8))
                i += 4
                continue
            out += {'a': b'\a', 'b': b'\b', 't': b'\t', 'n': b'\n', 'f': b'\f',
                    'r': b'\r', 'e': b'\x1b'}.get(e, e.encode('latin-1'))
            i += 2
        else:
            out += c.encode('latin-1')
            i += 1
    return out.decode('latin-1')


# ---- Sessions ----

class Session:
    """One kvt under test, on pipes."""

    def __init__(self, kvt, args, cwd=None, env=None, strict=True, preexec_fn=None):
        self.strict = strict
        full_env = {'HOME': '/nonexistent', 'TERM': 'dumb', 'LC_ALL': 'C', 'PATH': os.environ.get('PATH', '')}
        for k in ('ASAN_OPTIONS', 'UBSAN_OPTIONS', 'LSAN_OPTIONS'):
            if k in os.environ:
                full_env[k] = os.environ[k]
        if env:
            full_env.update(env)
        self.proc = subprocess.Popen([kvt] + args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, cwd=cwd, env=full_env,
                                     preexec_fn=preexec_fn)
        self.lines = queue.Queue()
        self.transcript = []
        self.errors = []
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        self._stderr = []
        self._err_reader = threading.Thread(target=self._read_err, daemon=True)
        self._err_reader.start()

    def _read(self):
        for raw in self.proc.stdout:
            line = raw.decode('latin-1')
            if not line.endswith('\n') and self.strict:
                self.errors.append('unterminated last line: %r' % line)
            line = line[:-1] if line.endswith('\n') else line
            if self.strict:
                try:
                    classify(line)
                except RecordError as e:
                    self.errors.append('not a record (%s): %r' % (e, line))
            self.lines.put(line)
        self.lines.put(None)

    def _read_err(self):
        for raw in self.proc.stderr:
            self._stderr.append(raw.decode('latin-1'))

    def write(self, lines):
        """Writes LINES at once, ahead of any answer."""
        data = ''.join(l + '\n' for l in lines).encode('latin-1')
        self.proc.stdin.write(data)
        self.proc.stdin.flush()

    def close_input(self):
        self.proc.stdin.close()

    def next_line(self, deadline):
        remaining = deadline - time.time()
        if remaining <= 0:
            raise TimeoutError('no output in time; transcript ends:\n' + '\n'.join(self.transcript[-30:]))
        try:
            line = self.lines.get(timeout=remaining)
        except queue.Empty:
            raise TimeoutError('no output in time; transcript ends:\n' + '\n'.join(self.transcript[-30:]))
        if line is not None:
            self.transcript.append(line)
        return line

    def read_until(self, pred, timeout=60):
        """Reads lines up to and including the first for which PRED holds."""
        deadline = time.time() + timeout
        got = []
        while True:
            line = self.next_line(deadline)
            if line is None:
                raise EOFError('output ended before the awaited record:\n' + '\n'.join(got[-30:]))
            got.append(line)
            if pred(line):
                return got

    def read_prompts(self, n, timeout=60):
        """Reads through N prompts."""
        seen = [0]

        def pred(line):
            if line == '(kvt) ':
                seen[0] += 1
            return seen[0] == n
        return self.read_until(pred, timeout)

    def await_command(self, token, prompts=1, stops=0, timeout=60):
        """Reads until the result record of TOKEN, PROMPTS prompts after it
        and STOPS "*stopped" records after it have all arrived."""
        state = {'result': False, 'prompts': 0, 'stops': 0}

        def pred(line):
            kind, tok, cls = classify(line)
            if kind == 'result' and tok == token:
                state['result'] = True
            elif state['result'] and kind == 'prompt':
                state['prompts'] += 1
            elif state['result'] and kind == 'exec' and cls == 'stopped':
                state['stops'] += 1
            return state['result'] and state['prompts'] >= prompts and state['stops'] >= stops
        return self.read_until(pred, timeout)

    def wait_stopped(self, timeout=60):
        return self.read_until(lambda l: l.startswith('*stopped'), timeout)

    def read_to_end(self, timeout=60):
        deadline = time.time() + timeout
        while True:
            line = self.next_line(deadline)
            if line is None:
                break
        try:
            self.proc.wait(timeout=max(0.1, deadline - time.time()))
        except subprocess.TimeoutExpired:
            raise TimeoutError('kvt did not exit')
        self._err_reader.join(5)
        return self.proc.returncode

    def stderr(self):
        return ''.join(self._stderr)

    def end(self):
        """Ends the process this session started, if it is still there."""
        if self.proc.poll() is None:
            try:
                os.kill(self.proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.proc.wait(10)


def fixed_copy(fixtures, rel, cleanups):
    """Copies the program REL under FIXTURES to a new directory whose path
    has one length in every checkout, and returns (directory, copy).

    A program on the simulator gets its own full path as its command line,
    and the run-time copies that to the start of the heap: heap addresses
    would move with the length of the checkout's path.  (A link does not
    do: the debugger resolves the directories of the file it is given.)
    The directory, one per run, goes with CLEANUPS."""
    while True:
        # 28 characters, as the end-to-end harness's copies.
        top = '/tmp/kvt-mi-' + secrets.token_hex(8)
        try:
            os.mkdir(top)
            break
        except FileExistsError:
            continue
    cleanups.append(lambda: shutil.rmtree(top, ignore_errors=True))
    copy = os.path.join(top, rel)
    os.makedirs(os.path.dirname(copy), exist_ok=True)
    shutil.copyfile(os.path.join(fixtures, rel), copy)
    return top, copy


def check_tokens(lines, tokens):
    """Each token has exactly one result record, and they come in order."""
    seen = []
    for line in lines:
        kind, token, cls = classify(line)
        if kind == 'result':
            seen.append(token)
    want = list(tokens)
    if seen != want:
        raise AssertionError('result tokens %r, expected %r' % (seen, want))


_MASKS = [
    (re.compile(r'(wallclock|user|system)="[0-9]+\.[0-9]{5}"'), r'\1="T"'),
    # The load reports its bits, or its rate when it took a millisecond or
    # more (a loaded machine).
    (re.compile(r'Transfer rate: [0-9]+ bits(?:/sec| in [^.]*)\.'), 'Transfer rate: RATE.'),
    (re.compile(r'(transferred-bits|transfer-rate)="[0-9]+"'), 'transfer="N"'),
    (re.compile(r'write-rate="[0-9]+"'), 'write-rate="RATE"'),
]


def mask(lines, replacements=()):
    out = []
    for line in lines:
        for old, new in replacements:
            line = line.replace(old, new)
        for pattern, repl in _MASKS:
            line = pattern.sub(repl, line)
        out.append(line)
    return out


def compare_golden(path, lines):
    text = ''.join(l + '\n' for l in lines)
    if os.environ.get('KVT_UPDATE_GOLDEN') == '1':
        with open(path, 'w', encoding='latin-1') as f:
            f.write(text)
        return
    with open(path, encoding='latin-1') as f:
        want = f.read()
    if want != text:
        import difflib
        diff = difflib.unified_diff(want.splitlines(True), text.splitlines(True), path, 'session')
        raise AssertionError('session differs from its golden:\n' + ''.join(diff))
