#!/usr/bin/env python3
"""Machine-interface sessions of the test suite.

  run_mi.py --kvt KVT --fixtures DIR CASE

Each case drives kvt through mi_client.Session and compares the masked
transcript with golden/CASE.out (KVT_UPDATE_GOLDEN=1 writes it).  Cases that
need qemu-arm exit with 77 when it is not installed.
"""

import argparse
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mi_client  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SKIP = 77


def session(ctx, args, **kw):
    s = mi_client.Session(ctx.kvt, ['--nx', '-q'] + args, cwd=ctx.fixtures, **kw)
    ctx.sessions.append(s)
    return s


def finish(ctx, s, lines, name=None, extra_masks=(), patterns=()):
    """Compares LINES, masked by EXTRA_MASKS (text, replacement) and then
    by PATTERNS (regular expression, replacement), with the golden of the
    case in the golden directory of CTX.here."""
    if s.errors:
        raise AssertionError('bad output lines:\n' + '\n'.join(s.errors))
    masks = [(ctx.fixtures, '@FIXTURES@')] + list(extra_masks)
    lines = mi_client.mask(lines, masks)
    for pattern, repl in patterns:
        lines = [pattern.sub(repl, l) for l in lines]
    mi_client.compare_golden(os.path.join(ctx.here, 'golden', (name or ctx.case) + '.out'), lines)


# ---- Cases ----

def case_features(ctx):
    s = mi_client.Session(ctx.kvt, ['--nx', '--interpreter=mi'], cwd=ctx.fixtures)
    ctx.sessions.append(s)
    s.write(['-list-features', '42-foo', '-kvt-exit'])
    s.close_input()
    lines = s.read_until(lambda l: l.endswith('^exit'))
    rc = s.read_to_end()
    assert rc == 0, 'exit status %d' % rc
    # The banner's text is the version command's: only its place matters.
    banner = [l for l in lines if l.startswith('~')]
    assert banner and banner[0].startswith('~"ZUK kvt (KVT) '), banner
    finish(ctx, s, [l for l in lines if not l.startswith('~')])


def case_versions(ctx):
    out = []
    for version in ('mi1', 'mi2', 'mi3', 'mi'):
        s = session(ctx, ['--interpreter=' + version])
        s.write(['1-list-features', '2-kvt-show listsize', '3show listsize'])
        s.close_input()
        lines = s.read_prompts(4)
        rc = s.read_to_end()
        assert rc == 0, 'exit status %d' % rc
        mi_client.check_tokens(lines, ['1', '2', '3'])
        out += ['# ' + version] + lines
    finish(ctx, s, out)


def case_pipelined(ctx):
    s = session(ctx, ['--interpreter=mi'])
    kinds = [
        ('-list-features', '^done'),
        ('show listsize', '^done'),
        ('-nosuch-command', '^error'),
        ('-list-features --thread 1 --thread 2', '^error'),
        ('-kvt-show listsize', '^done'),
        ('-list-features --thread-group x', '^error'),
        ('-interpreter-exec "broken', '^error'),
        ('frobnicate', '^error'),
        ('-enable-timings maybe', '^error'),
        ('-list-features --frame 0', '^error'),
    ]
    lines_in, want = [], []
    for i in range(200):
        cmd, cls = kinds[i % len(kinds)]
        token = str(1000 + i)
        lines_in.append(token + cmd)
        want.append((token, cls))
    # Several lines in one write, one line cut between two writes, and a
    # carriage return before a newline.
    s.write(lines_in[:150])
    s.proc.stdin.write(('%s-kvt-show list' % '9998').encode())
    s.proc.stdin.flush()
    time.sleep(0.05)
    s.proc.stdin.write(b'size\r\n')
    s.write(lines_in[150:])
    s.close_input()
    out = s.read_prompts(202)
    rc = s.read_to_end()
    assert rc == 0, 'exit status %d' % rc
    results = [(mi_client.classify(l)[1], l[len(mi_client.classify(l)[1] or ''):].split(',')[0])
               for l in out if mi_client.classify(l)[0] == 'result']
    expected = want[:150] + [('9998', '^done')] + want[150:]
    assert results == expected, 'results out of order or missing:\n%r' % [
        (a, b) for a, b in zip(results, expected) if a != b][:5]
    finish(ctx, s, out[:40])


def case_hostile(ctx):
    s = session(ctx, ['--interpreter=mi'])
    data = b''.join([
        b'1-list-features\x00 trailing\n',
        b'2-' + b'x' * (1 << 20) + b'\n',
        b'3-interpreter-exec console "a\\\n',
        b'4-interpreter-exec console "\\777" "\\q"\n',
        b'\r\n',
        b'   \t \n',
        b'5-kvt-show \xff\xfe"\\\n',
        b'6-interpreter-exec console "echo \\"quoted\\" \\033\\n"\n',
        b'7-list-features --thread-group i --thread\n',
        b'8-list-features --frame -1 --thread 0\n',
    ])
    s.proc.stdin.write(data)
    s.close_input()
    out = s.read_prompts(11, timeout=120)
    rc = s.read_to_end()
    assert rc == 0, 'exit status %d' % rc
    mi_client.check_tokens(out, ['1', '2', '3', '4', None, None, '5', '6', '7', '8'])
    # The long name comes back whole, quoted, in one record.
    long = [l for l in out if l.startswith('2^error')]
    assert len(long) == 1 and len(long[0]) > (1 << 20), 'long line not answered whole'
    finish(ctx, s, [l if not l.startswith('2^error') else '2^error,msg="Undefined MI command: x..."'
                    for l in out])


def case_console_exec(ctx):
    # The console's own prompt has no newline: the records follow it on
    # the same line.
    s = mi_client.Session(ctx.kvt, ['--nx', '-q'], cwd=ctx.fixtures, strict=False)
    ctx.sessions.append(s)
    s.write(['interpreter-exec mi "-list-features"', 'interpreter-exec mi "7-kvt-show listsize"',
             'interpreter-exec mi "8-nosuch"', 'echo back\\n', 'quit'])
    s.close_input()
    rc = s.read_to_end()
    assert rc == 0, 'exit status %d' % rc
    finish(ctx, s, s.transcript)


def road(ctx, elf):
    s = session(ctx, ['--interpreter=mi', '-d', '.', elf])
    s.write(['1-target-select sim', '2-target-download', '3break main', '4run'])
    lines = s.read_prompts(4)
    lines += s.wait_stopped()
    lines += s.read_prompts(1)
    s.write(['5-list-features --thread 1 --frame 0', '6-list-features --thread 7',
             '7-list-features --thread 1 --frame 5', '8next'])
    lines += s.read_prompts(4)
    lines += s.wait_stopped()
    lines += s.read_prompts(1)
    s.write(['9continue'])
    lines += s.read_until(lambda l: l.startswith('*stopped'))
    lines += s.read_prompts(1)
    s.write(['10-kvt-exit'])
    lines += s.read_until(lambda l: l.endswith('^exit'))
    rc = s.read_to_end()
    assert rc == 0, 'exit status %d' % rc
    mi_client.check_tokens(lines, [str(i) for i in range(1, 11)])
    finish(ctx, s, lines)


def case_road_arm4t(ctx):
    road(ctx, 'elf/sample-arm4t.elf')


def case_road_thumb4t(ctx):
    road(ctx, 'elf/sample-thumb4t.elf')


def case_timings(ctx):
    s = session(ctx, ['--interpreter=mi', '-d', '.', 'elf/sample-arm4t.elf'])
    s.write(['1-enable-timings', '2-target-select sim', '3-target-download', '4break main', '5run',
             '6-list-features extra', '7-enable-timings no', '8-list-features'])
    lines = s.read_prompts(6)
    lines += s.wait_stopped()
    lines += s.read_prompts(4)
    s.close_input()
    s.read_to_end()
    mi_client.check_tokens(lines, [str(i) for i in range(1, 9)])
    for l in lines:
        kind, token, cls = mi_client.classify(l)
        # Switched on by its first command, which began untimed, and off
        # by the seventh.
        if kind == 'result' and token in ('2', '3', '4'):
            assert ',time={wallclock=' in l, l
        elif kind == 'result':
            assert ',time=' not in l, l
    assert any(l.startswith('*stopped') and ',time={' in l for l in lines)
    finish(ctx, s, lines)


# ---- Command families on the simulator ----

def scripted(ctx, elf, batches, name=None, extra_masks=(), patterns=(), interpreter='mi', **kw):
    """Runs BATCHES of commands, each batch written at once; a batch that
    resumes names the number of stops to await after its last command.
    KW goes to the session."""
    s = session(ctx, ['--interpreter=' + interpreter, '-d', '.', elf], **kw)
    lines = s.read_prompts(1)
    n = 0
    tokens = []
    for commands, stops in batches:
        numbered = []
        for c in commands:
            n += 1
            tokens.append(str(n))
            numbered.append(str(n) + c)
        s.write(numbered)
        # Every command answers with one prompt; a resumption on the
        # synchronous simulator with a second one after its stop.
        lines += s.await_command(str(n), prompts=1 + (1 if stops else 0), stops=stops, timeout=90)
    n += 1
    s.write([str(n) + '-kvt-exit'])
    lines += s.read_until(lambda l: l.endswith('^exit'))
    rc = s.read_to_end()
    assert rc == 0, 'exit status %d' % rc
    mi_client.check_tokens(lines, tokens + [str(n)])
    # The download's report and the echoes of forwarded commands are the
    # road cases' concern.
    lines = [l for l in lines if not l.startswith(('~"Loading section', '~"Transfer rate', '~"Start address'))]
    # How many progress records a download gives depends on the machine.
    lines = [l for l in lines if not (l.startswith(str(2) + '+download') and 'section-sent=' in l)]
    finish(ctx, s, lines, name=name, extra_masks=list(extra_masks), patterns=patterns)


START = (['-target-select sim', '-target-download'], 0)


def case_exec_sample(ctx):
    scripted(ctx, 'elf/sample-arm4t.elf', [
        START,
        (['-break-insert main', '-break-insert -t -c "n==3" factorial', '-break-insert -f nosuch',
          '-break-insert nosuch2', '-break-insert', '-break-insert a b', '-break-insert -z main',
          '-break-list'], 0),
        (['-exec-run'], 1),
        (['-exec-continue'], 1),
        (['-exec-finish'], 1),
        (['-exec-next'], 1),
        (['-exec-step'], 1),
        (['-exec-return'], 0),
        (['-exec-next-instruction'], 1),
        (['-exec-step-instruction'], 1),
        (['-exec-until 40'], 1),
        (['-exec-continue --reverse', '-exec-next 2'], 1),
        (['-list-target-features', '-exec-continue'], 1),
    ])


def case_exec_jump(ctx):
    # Resuming at line 40 skips the factorial: its output never comes.
    scripted(ctx, 'elf/sample-arm4t.elf', [
        START,
        (['-break-insert main', '-break-insert sample.c:42'], 0),
        (['-exec-run'], 1),
        (['-exec-jump'], 0),
        (['-exec-jump 40'], 1),
        (['-stack-list-frames'], 0),
    ])


def case_stack_sample(ctx):
    scripted(ctx, 'elf/sample-arm4t.elf', [
        START,
        (['-break-insert -c "n==2" factorial'], 0),
        (['-exec-run'], 1),
        (['-stack-list-frames', '-stack-list-frames 1 1', '-stack-list-frames 9 9',
          '-stack-list-frames 1', '-stack-info-depth', '-stack-info-depth 2', '-stack-info-depth 1 2',
          '-stack-list-arguments 0', '-stack-list-arguments 1 0 1', '-stack-list-arguments 2 3 3',
          '-stack-list-arguments --simple-values 4 4', '-stack-list-arguments 1 9 9',
          '-stack-list-arguments 1 0', '-stack-list-arguments 3',
          '-stack-select-frame 4', '-stack-info-frame', '-stack-info-frame 1',
          '-stack-list-locals 2', '-stack-list-locals --all-values', '-stack-list-locals 0',
          '-stack-list-variables 1', '-stack-list-variables 2', '-stack-list-locals',
          '-stack-select-frame', '-stack-select-frame 99',
          '-thread-info', '-thread-info 1', '-thread-info 1 2', '-thread-list-ids',
          '-thread-list-ids 1', '-thread-select 1', '-thread-select 9', '-thread-select',
          '-list-thread-groups', '-list-thread-groups i1', '-list-thread-groups --recurse 1',
          '-list-thread-groups --recurse 2', '-list-thread-groups x1', '-list-thread-groups i9',
          '-add-inferior', '-add-inferior x', '-list-thread-groups i1 i2',
          '-remove-inferior i2', '-remove-inferior 1', '-remove-inferior i9', '-remove-inferior',
          '-remove-inferior i1', '-target-detach i9', '-target-detach ix', '-target-detach 12x',
          '-target-detach 1 2'], 0),
    ])


def case_data_sample(ctx):
    scripted(ctx, 'elf/sample-arm4t.elf', [
        START,
        (['-break-insert sum_table'], 0),
        (['-exec-run'], 1),
        (['-data-evaluate-expression table[3]', '-data-evaluate-expression', '-data-evaluate-expression 1 2',
          '-data-evaluate-expression nosuch', '-data-list-register-names 0 1 15 25',
          '-data-list-register-names 999', '-data-list-register-values x 0 1',
          '-data-list-register-values r 15', '-data-list-register-values N 13 25',
          '-data-list-register-values', '-data-list-register-values x 999',
          '-data-write-register-values x 0 7', '-data-list-register-values x 0',
          '-data-write-register-values x', '-data-write-register-values x 0',
          '-data-list-changed-registers 0 1', '-data-list-changed-registers',
          '-data-read-memory &table x 4 2 4 .', '-data-read-memory &table x 3 1 2',
          '-data-read-memory -o 4 &table d 4 1 1', '-data-read-memory &table x 4 0 4',
          '-data-read-memory &table x 4 1 0', '-data-read-memory &table x 4 1 1 . extra',
          '-data-read-memory &table x 4 100000 100000 100000',
          '-data-read-memory &table x 9223372036854775807 2 2',
          '-data-read-memory-bytes &table 8', '-data-read-memory-bytes -o 4 &table 4',
          '-data-read-memory-bytes &table', '-data-read-memory-bytes &table 99999999999999',
          '-data-write-memory-bytes &table abc', '-data-read-memory-bytes &table 4',
          '-data-write-memory &table x 4 0x1234', '-data-write-memory -o 1 &table x 2 -2',
          '-data-read-memory-bytes &table 8', '-data-write-memory &table x 4',
          '-data-write-memory-bytes &table', '-data-write-memory-bytes &table 1x',
          '-data-disassemble -s $pc -e "$pc+8" -- 0', '-data-disassemble -f sample.c -l 31 -n 2 -- 1',
          '-data-disassemble -f sample.c -l 31 -n 1 0', '-data-disassemble -s 0 -l 3 0',
          '-data-disassemble -s 0 -e 3 2', '-data-disassemble -s 0 -e 3', '-data-disassemble -f nosuch.c -l 3 0',
          '-data-disassemble -f sample.c -l 9999 0',
          '-symbol-list-lines sample_util.c', '-symbol-list-lines nosuch.c', '-symbol-list-lines',
          '-file-list-exec-source-file', '-file-list-exec-source-file 1', '-file-list-exec-source-files x',
          '-environment-pwd x', '-environment-cd', '-environment-directory -r /nonexistent/src',
          '-environment-directory -r', '-environment-path -r /nonexistent/bin', '-inferior-tty-show',
          '-inferior-tty-set /dev/null', '-inferior-tty-show', '-inferior-tty-set', '-inferior-tty-show',
          '-inferior-tty-show x'], 0),
    ], extra_masks=[(os.environ.get('PATH', ''), '@PATH@')])


def case_data_writes(ctx):
    # Writes of what the frames are worked out from, with factorial(3)
    # stopped: the pc and sp written, a register in frame 1 selected, the
    # return address frame 0 saved overwritten with main's return point
    # and put back.  Each listing after a write shows the program's frames,
    # and the frame selected before a write is selected again when it is
    # still there (the old frame 0 is frame 1 once the pc is sum_table's).
    scripted(ctx, 'elf/sample-arm4t.elf', [
        START,
        (['-break-insert -c "n==3" factorial'], 0),
        (['-exec-run'], 1),
        (['-stack-info-frame', '-data-write-register-values x 15 0x8c00', '-stack-info-frame',
          '-data-evaluate-expression $pc', '-stack-list-frames',
          '-data-write-register-values x 15 0x8b54', '-stack-info-frame', '-stack-info-depth',
          '-data-write-register-values x 13 0x1fff98', '-stack-list-frames 0 0',
          '-data-write-register-values x 13 0x1fff90', '-stack-select-frame 1',
          '-data-write-register-values x 0 7', '-stack-info-frame',
          '-stack-select-frame 0', '-data-write-memory-bytes $r11+4 208c0000', '-stack-list-frames',
          '-data-write-memory $r11+4 x 4 0x8b80', '-stack-list-frames'], 0),
    ])


# ---- Variable objects ----

def case_trace_sim(ctx):
    # The simulator does not trace: a run is refused once there is a
    # tracepoint to download; the frame and save commands check their
    # arguments first.
    scripted(ctx, 'elf/traceloop-arm4t.elf', [
        START,
        (['-trace-status', '-trace-start', '-break-insert -a traceloop.c:17',
          '-break-passcount 1 3', '-break-commands 1 "collect $regs"', '-trace-define-variable $cnt 5',
          '-trace-start', '-trace-stop', '-trace-find', '-trace-find Line 17', '-trace-find pc',
          '-trace-find pc-inside-range 0x8000', '-trace-find none', '-trace-find frame-number 0',
          '-trace-save', '-trace-save -x f', '-trace-list-variables', '-break-list'], 0),
    ])


def trace_stub_command(ctx, *args):
    tools = os.path.join(os.path.dirname(ctx.fixtures), 'tools', 'fakestub')
    return '-target-select remote | %s %s --trace %s' % (
        sys.executable, os.path.join(tools, 'fakestub.py'), ' '.join(args))


def trace_run(ctx, name, connect):
    # A trace run through the tracing stub: a tracepoint in the loop with
    # its actions and pass count, a trace state variable, the run, its
    # status, the frames by every mode, the data saved by the debugger and
    # by the stub, and the saved file read back as a target.
    tmp = tempfile.mkdtemp(prefix='mi-trace-')
    ctx.cleanups.append(lambda: shutil.rmtree(tmp, ignore_errors=True))
    saved = os.path.join(tmp, 'mi.tf')
    scripted(ctx, 'elf/traceloop-arm4t.elf', [
        ([connect], 0),
        (['-trace-status', '-break-insert -a traceloop.c:17', '-break-commands 1 "collect $regs" '
          '"collect i, g_sum, squares" "teval $cnt = $cnt + 1"', '-break-passcount 1 4',
          '-trace-define-variable $cnt 5', '-break-insert traceloop.c:19', '-trace-start',
          '-trace-status', '-trace-find frame-number 0', '-trace-find none'], 0),
        (['-exec-continue'], 1),
        (['-trace-stop', '-trace-status', '-trace-list-variables', '-trace-find frame-number 0',
          '-data-evaluate-expression i', '-data-evaluate-expression g_sum',
          '-trace-find tracepoint-number 1', '-trace-find pc 0x8b94',
          '-trace-find pc-inside-range 0x8b94 0x8b97', '-trace-find pc-outside-range 0x8b94 0x8b97',
          '-trace-find line traceloop.c:17', '-trace-find Line 17', '-trace-find frame-number 3',
          '-data-evaluate-expression i', '-data-evaluate-expression squares',
          '-trace-find frame-number 4', '-trace-find none', '-trace-save ' + saved,
          '-trace-save -r ' + os.path.join(tmp, 'stub.tf'), '-trace-save -x ' + saved,
          '-target-select tfile ' + saved, '-trace-status', '-trace-find frame-number 2',
          '-data-evaluate-expression i', '-stack-list-frames', '-trace-find none'], 0),
    ], name=name, extra_masks=[(tmp, '@TMP@'), (connect.split(' | ', 1)[1], '@STUB@')])
    assert os.path.getsize(saved) > 0, 'the debugger saved nothing'


def case_trace_stub(ctx):
    machine = os.path.join(os.path.dirname(ctx.fixtures), 'e2e', 'trace', 'traceloop.machine')
    trace_run(ctx, 'trace-stub', trace_stub_command(ctx, machine))


def case_sigint(ctx):
    # The simulator runs synchronously: a line sent while it runs waits for
    # the stop, and SIGINT stops it.  Where in the loop it stops varies, so
    # the records are checked, not compared with a golden.
    s = session(ctx, ['--interpreter=mi', '-d', '.', 'elf/spin-arm4t.elf'])
    s.read_prompts(1)
    s.write(['1-target-select sim', '2-target-download'])
    s.await_command('2')
    for round_ in range(2):
        s.write(['3-exec-continue' if round_ else '3-exec-run'])
        s.read_until(lambda l: l.startswith('*running'))
        s.write(['4-data-evaluate-expression "spin_count > 0"'])
        time.sleep(1)
        s.proc.send_signal(signal.SIGINT)
        lines = s.await_command('4', timeout=60)
        stops = [l for l in lines if l.startswith('*stopped')]
        assert len(stops) == 1 and 'reason="signal-received",signal-name="SIGINT"' in stops[0], lines
        assert 'func="main"' in stops[0], stops[0]
        # The evaluation came after the stop.
        results = [l for l in lines if l.startswith('4^')]
        assert results == ['4^done,value="1"'], lines
        assert lines.index(stops[0]) < lines.index(results[0]), lines
    s.write(['5-kvt-exit'])
    s.read_until(lambda l: l.endswith('^exit'))
    assert s.read_to_end() == 0
    assert not s.errors, s.errors


def case_varobj_noprogram(ctx):
    scripted(ctx, 'elf/types-arm4t.elf', [
        (['-var-create - * 1+2', '-var-set-format var1 h', '-var-show-format var1',
          '-var-set-format var1 d', '-var-set-format var1 nat', '-var-set-format var1 x',
          '-var-create 1x * 1', '-var-create - * int', '-var-create - * 1+', '-var-create - * 1 2',
          '-var-delete var1', '-var-delete var1', '-kvt-show debugvarobj', '-kvt-set debugvarobj 1',
          '-var-create - * g_outer', '-var-list-children --all-values var4', '-var-info-num-children var4',
          '-var-list-children --simple-values var4.in', '-var-info-path-expression var4.in.a',
          '-var-list-children 1 var4.next', '-var-info-path-expression var4.next.id',
          '-var-info-type var4.fn', '-var-info-num-children var4.fn', '-var-show-attributes var4',
          '-var-show-attributes var4.id', '-var-info-expression var4.in', '-var-evaluate-expression -f h var4.id',
          '-var-evaluate-expression -f hexadecimal var4.id', '-var-evaluate-expression -f x var4.id',
          '-var-evaluate-expression -f h -f d var4.id', '-var-evaluate-expression var4.id var4.in',
          '-var-evaluate-expression', '-var-create g * g_grid', '-var-list-children g',
          '-var-list-children 1 g.1 1 3', '-var-info-path-expression g.1', '-var-info-path-expression g.1.2',
          '-var-delete -c var4', '-var-info-type var4.in', '-var-list-children var4 8 20',
          '-var-create g * 5', '-var-delete g.1', '-var-list-children g', '-var-delete g',
          '-kvt-set debugvarobj 0', '-var-update *', '-var-update 3 var4', '-var-set-frozen var4 yes',
          '-var-set-frozen var4', '-var-set-update-range var4 1', '-var-delete -x', '-var-delete -c',
          '-var-delete a b', '-var-delete', '-var-assign var4.id', '-var-assign var4 1',
          '-var-info-type nosuch', '-enable-pretty-printing x'], 0),
    ])


def case_varobj_sample(ctx):
    scripted(ctx, 'elf/sample-arm4t.elf', [
        START,
        (['-break-insert sum_table'], 0),
        (['-exec-run'], 1),
        (['-var-create - * s', '-var-create - * i', '-var-create t * table', '-var-create - * t[0]',
          '-var-update --all-values *'], 0),
        (['-exec-next'], 1),
        (['-exec-next'], 1),
        (['-exec-next'], 1),
        (['-var-update --all-values *', '-var-update --all-values *', '-var-assign var1 333',
          '-var-evaluate-expression var1', '-var-assign var1 1', '-var-update --all-values *',
          '-var-assign var1 "table[', '-var-assign var1 nosuch', '-var-show-attributes t',
          '-var-set-frozen var1 1', '-var-assign var1 7'], 0),
        (['-exec-next'], 1),
        (['-var-update --all-values *', '-var-update --all-values var1', '-var-set-frozen var1 0',
          '-var-update 2 *'], 0),
        (['-exec-finish'], 1),
        (['-var-update --all-values *', '-var-update 1 var1', '-var-create o * origin',
          '-var-list-children 1 o'], 0),
        # The symbols read again: local roots become invalid, global ones
        # are made again under their names, without their old children.
        (['-file-exec-and-symbols elf/sample-arm4t.elf'], 0),
        (['-var-update --all-values *', '-var-info-type o.x', '-var-list-children 1 o',
          '-var-info-type var1', '-var-evaluate-expression var1', '-var-delete var1'], 0),
    ])


def case_varobj_frames(ctx):
    scripted(ctx, 'elf/frames-arm4t.elf', [
        START,
        (['-break-insert level3'], 0),
        (['-exec-run'], 1),
        (['-var-create - @ d', '-var-create - * local', '-var-list-children 1 var2',
          '-stack-select-frame 1', '-var-update --all-values *', '-var-update --all-values @',
          '-var-list-children 1 var1', '-stack-select-frame 0', '-var-update --all-values *',
          '-var-create p * p', '-var-list-children 1 p'], 0),
        (['-file-exec-and-symbols elf/frames-arm4t.elf'], 0),
        (['-var-update --all-values *', '-var-list-children 1 p', '-var-delete p'], 0),
    ])


def case_varobj_cxx(ctx):
    scripted(ctx, 'elf/cxx-arm4t.elf', [
        START,
        (['-break-insert cxx.cc:100', '-break-insert geo::Rect::area'], 0),
        (['-exec-run'], 1),
        (['-var-create r * r', '-var-info-expression r', '-var-list-children r',
          '-var-list-children 1 r.geo::Shape', '-var-list-children 1 r.protected',
          '-var-info-path-expression r.geo::Shape', '-var-info-path-expression r.protected.w_'], 0),
        (['-exec-continue'], 1),
        (['-var-create - * this', '-var-list-children var1', '-var-list-children 1 var1.protected',
          '-var-info-path-expression var1.geo::Shape', '-var-info-path-expression var1.protected.h_'], 0),
    ])


def case_varobj_fixture(ctx):
    scripted(ctx, 'mi/varobj-arm4t.elf', [
        START,
        (['-break-insert twice'], 0),
        (['-exec-run'], 1),
        (['-var-create lv * local', '-var-create a * g_any', '-var-list-children a',
          '-var-create t * g_text', '-var-list-children 1 t', '-var-create v * vals',
          '-var-list-children --simple-values v 998 1005', '-var-info-path-expression v.999',
          '-var-create r * recs[1]', '-var-list-children --simple-values r',
          '-var-list-children --all-values r.next', '-var-info-path-expression r.next.tag',
          '-var-list-children 1 r.tag 4 6'], 0),
        (['-exec-next'], 1),
        (['-var-update --all-values *'], 0),
        # The local leaves scope, and comes back with the next call, whose
        # frame is the same.
        (['-exec-finish'], 1),
        (['-var-update --all-values *', '-var-evaluate-expression lv'], 0),
        (['-exec-continue'], 1),
        (['-var-update --all-values *'], 0),
        (['-exec-next'], 1),
        (['-var-update --all-values *'], 0),
    ])


def case_varobj_java(ctx):
    # Stopped in the Java unit: objects under their run-time class, whose
    # superclass's name is spelt with "-" in the child's name; no path
    # expressions.  At the second stop the same expression has another
    # class: the object's type changes and its children go.
    scripted(ctx, 'java/jv.elf', [
        START,
        (['-break-insert stop'], 0),
        (['-exec-run'], 1),
        (['-var-create s * self', '-var-info-expression s', '-var-list-children s',
          '-var-create o * *self', '-var-list-children --all-values o',
          '-var-list-children --all-values o.public', '-var-list-children --all-values o.private',
          '-var-info-path-expression o.public.x', '-var-create a * *ints',
          '-var-list-children a', '-var-evaluate-expression a', '-var-delete a'], 0),
        (['-exec-continue'], 1),
        (['-var-update --all-values *', '-var-list-children o', '-var-create b * *self', '-var-list-children b',
          '-var-list-children --all-values b.Point', '-var-info-expression b.Point',
          '-var-list-children --all-values b.public'], 0),
    ])


def case_varobj_pretty(ctx):
    scripted(ctx, 'python/pretty-arm4t.elf', [
        START,
        (['-break-insert sum_list'], 0),
        (['-exec-run'], 1),
        (['-interpreter-exec console "source ../python/pretty.py"',
          '-interpreter-exec console "source ../mi/varobj-printers.py"',
          # Printers apply only once pretty-printing is on.
          '-var-create plain * g_list', '-enable-pretty-printing', '-var-create l * g_list',
          '-var-info-num-children l', '-var-list-children --all-values l', '-var-info-path-expression l.[0]',
          '-var-info-path-expression l.[2]', '-var-info-type l.[2]', '-var-evaluate-expression -f h l',
          '-var-create n * g_name', '-var-create r * g_ring', '-var-create m * g_map',
          '-var-list-children 1 m 1 3', '-var-list-children 1 m', '-var-create - * *l',
          '-var-list-children --simple-values var1'], 0),
        # Printers that misbehave, and printer children beyond the type's.
        (['-var-create h * g_holder', '-var-set-visualizer h ListChildren', '-var-list-children h',
          '-var-set-visualizer h BadItems', '-var-list-children h', '-var-set-visualizer h SameNames',
          '-var-list-children h', '-var-set-visualizer h Five', '-var-list-children --all-values h',
          '-var-info-type h.c3', '-var-info-path-expression h.c4', '-var-show-attributes h.c4',
          '-var-set-visualizer h Raises', '-var-list-children h', '-var-set-visualizer h nosuch',
          '-var-set-visualizer l None', '-var-list-children l', '-var-set-visualizer l ListPrinter',
          '-var-create l2 * g_list', '-var-set-update-range l2 0 2', '-var-list-children l2 0 2',
          '-var-update --all-values *'], 0),
        # The list shrinks, grows and changes under its printer.
        (['-data-evaluate-expression g_i2.next=0', '-var-update --all-values *',
          '-data-evaluate-expression g_i2.next=&g_i3', '-data-evaluate-expression g_i1.value=10',
          '-var-update --all-values *',
          # A child the front end deleted is made again by the next listing.
          '-var-delete l.[1]', '-var-list-children 1 l', '-var-set-frozen l.[1] 1',
          '-data-evaluate-expression g_i2.value=20', '-var-update --all-values l',
          '-var-set-frozen l.[1] 0', '-var-update --all-values l',
          '-var-create b * g_bad', '-var-set-visualizer b LazyCountedPrinter',
          '-var-evaluate-expression b', '-var-set-visualizer n LazyCountedPrinter',
          '-var-evaluate-expression n'], 0),
        (['-exec-finish'], 1),
        (['-var-update --all-values var1', '-var-delete l', '-var-delete h'], 0),
        # Symbols read again: the local root with a printer is invalid, and
        # shows no printer any more.
        (['-file-exec-and-symbols python/pretty-arm4t.elf'], 0),
        (['-var-update --all-values var1', '-var-info-num-children var1', '-var-list-children var1',
          '-var-update --all-values r', '-var-delete var1'], 0),
    ])


def case_varobj_printer_trouble(ctx):
    # Children of one name get objects of their own, listed the same way
    # twice; a printer whose children raise is reported with its error at
    # each update of all roots while the changes of the other objects still
    # are, and in scope again once it recovers.
    scripted(ctx, 'python/pretty-arm4t.elf', [
        START,
        (['-break-insert sum_list'], 0),
        (['-exec-run'], 1),
        (['-interpreter-exec console "source ../mi/varobj-printers.py"', '-enable-pretty-printing',
          '-var-create s * g_list.size', '-var-create d * g_holder', '-var-set-visualizer d DupNames',
          '-var-list-children --all-values d', '-var-list-children --all-values d',
          '-var-info-expression d.1', '-var-update --all-values *',
          '-data-evaluate-expression g_list.size=4', '-data-evaluate-expression g_holder.items.size=5',
          '-var-update --all-values *',
          '-var-create e * g_empty', '-var-set-visualizer e RaisingChildren', '-var-list-children e',
          '-data-evaluate-expression g_list.size=5', '-var-update --all-values *',
          '-data-evaluate-expression g_list.size=6', '-var-update --all-values e',
          '-var-update --all-values *',
          # Named by the front end, the object's own error is the
          # command's; its child's is reported as the child's.
          '-var-create h * g_holder', '-var-list-children h', '-var-set-visualizer h.name RaisingChildren',
          '-var-list-children h.name', '-var-update --all-values h',
          '-interpreter-exec console "python RAISE_CHILDREN = False"',
          '-data-evaluate-expression g_list.size=7', '-var-update --all-values *',
          '-var-update --all-values *', '-var-list-children --all-values e'], 0),
    ])


def capped_memory(ctx):
    """Session arguments under which the host gives kvt no block of 2 GB:
    the sanitizer's largest allocation, or the address space of a plain
    build, so that a huge request fails at once on any machine."""
    with open(ctx.kvt, 'rb') as f:
        sanitized = b'__asan_init' in f.read()
    if sanitized:
        options = os.environ.get('ASAN_OPTIONS', '')
        return {'env': {'ASAN_OPTIONS': (options + ':' if options else '') +
                        'allocator_may_return_null=1:max_allocation_size_mb=256'}}

    def limit():
        import resource
        resource.setrlimit(resource.RLIMIT_AS, (1536 << 20, 1536 << 20))
    return {'preexec_fn': limit}


def case_huge_reads(ctx):
    # Strings, values, buffers and dumps of 2 GB that the host cannot give:
    # each ends its command with the error of exhausted memory, and the
    # session goes on; a read that a quit request meets stops at once.
    py = '-interpreter-exec console "python %s"'
    scripted(ctx, 'elf/sample-arm4t.elf', [
        START,
        (['-break-insert main'], 0),
        (['-exec-run'], 1),
        (['-interpreter-exec console "source ../mi/huge-reads.py"',
          py % 'huge_string()', '-data-evaluate-expression global_counter',
          '-data-evaluate-expression "*(char (*)[0x7fffffff])0x8000"',
          '-interpreter-exec console "print *(char (*)[0x7fffffff])0x8000"',
          py % 'huge_lazy_value()', py % 'huge_buffer()',
          # A raw dump goes in pieces; an S-record one needs its whole buffer.
          '-interpreter-exec console "dump srec memory /dev/null 0x8000 0x7fff8000"',
          py % 'quit_pending()', py % 'short_string()',
          '-interpreter-exec console "x/s greeting"',
          '-interpreter-exec console "printf \\"%s\\\\n\\", greeting"',
          '-data-read-memory-bytes greeting 7', '-data-evaluate-expression global_counter'], 0),
    ], **capped_memory(ctx))


def case_huge_read_sigint(ctx):
    # A search of most of the address space runs for seconds: SIGINT, sent
    # once the script says it starts, stops it with KeyboardInterrupt and
    # the session goes on.  Where it stops varies, so the records are
    # checked, not compared with a golden.
    s = session(ctx, ['--interpreter=mi', '-d', '.', 'elf/sample-arm4t.elf'], **capped_memory(ctx))
    s.read_prompts(1)
    s.write(['1-target-select sim', '2-target-download', '3-break-insert main'])
    s.await_command('3')
    s.write(['4-exec-run'])
    s.await_command('4', prompts=2, stops=1, timeout=90)
    s.write(['5-interpreter-exec console "source ../mi/huge-reads.py"',
             '6-interpreter-exec console "python long_search()"'])
    lines = s.read_until(lambda l: 'searching' in l, timeout=120)
    # Again after a long pause without an answer: one signal does, unless
    # it came before the read began.
    deadline = time.time() + 120
    while not any(l.startswith('6^') for l in lines):
        s.proc.send_signal(signal.SIGINT)
        pause = min(time.time() + 10, deadline)
        try:
            while not lines[-1].startswith('6^'):
                line = s.next_line(pause)
                if line is None:
                    raise EOFError('output ended:\n' + '\n'.join(lines[-30:]))
                lines.append(line)
        except TimeoutError:
            if time.time() >= deadline:
                raise
    assert any('search: KeyboardInterrupt' in l for l in lines), lines
    assert '6^done' in lines, lines
    s.write(['7-data-evaluate-expression global_counter', '8-kvt-exit'])
    lines = s.read_until(lambda l: l.endswith('^exit'), timeout=60)
    assert '7^done,value="42"' in lines, lines
    assert s.read_to_end() == 0
    assert not s.errors, s.errors


# ---- Through qemu-arm's stub ----

def free_port():
    s = socket.socket()
    s.bind(('127.0.0.1', 0))
    port = s.getsockname()[1]
    s.close()
    return port


def start_qemu(ctx, elf):
    qemu = os.environ.get('QEMU_ARM') or shutil.which('qemu-arm')
    if not qemu:
        print('qemu-arm is not installed: skipping this remote session (install qemu-user)')
        sys.exit(SKIP)
    port = free_port()
    # Named relative to the fixtures: the program's name is copied to the
    # top of its stack, so an absolute name would move every stack address
    # with the length of the checkout's path.
    proc = subprocess.Popen([qemu, '-g', str(port), elf], cwd=ctx.fixtures,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    ctx.children.append(proc)
    # Bounded wait until the stub listens, without taking its connection.
    hexport = ':%04X ' % port
    for _ in range(1200):
        try:
            tables = open('/proc/net/tcp').read() + open('/proc/net/tcp6').read()
        except OSError:
            tables = ''
        if any(hexport in l and l.split()[3] == '0A' for l in tables.splitlines()[1:]):
            break
        time.sleep(0.05)
    return port


def qemu_road(ctx, asynchronous):
    # Laid out so that qemu-arm maps it, in one writable segment that its
    # stub lets the download write.
    elf = 'elf/quiet-rwx-arm4t.elf'
    port = start_qemu(ctx, elf)
    s = session(ctx, ['--interpreter=mi', '-d', '.', elf])
    lines = s.read_prompts(1)
    tokens = []
    if asynchronous:
        s.write(['0-kvt-set target-async on'])
        lines += s.await_command('0')
        tokens.append('0')
    s.write(['1-target-select remote :%d' % port, '2-target-download', '3break main'])
    lines += s.await_command('3', timeout=90)
    # A resumption answers with one prompt on an asynchronous target, with
    # a second one after the stop on a synchronous one.
    prompts = 1 if asynchronous else 2
    for token, command in (('4', 'continue'), ('5', 'next')):
        s.write([token + command])
        lines += s.await_command(token, prompts=prompts, stops=1, timeout=90)
    s.write(['6-kvt-exit'])
    lines += s.read_until(lambda l: l.endswith('^exit'))
    rc = s.read_to_end()
    assert rc == 0, 'exit status %d' % rc
    mi_client.check_tokens(lines, tokens + [str(i) for i in range(1, 7)])
    # How many progress records come within a section depends on the
    # machine's speed: at least one, and each section announced once.
    sent = [l for l in lines if l.startswith('2+download,{section=".text",section-sent=')]
    assert sent, 'no progress record for .text'
    lines = [l for l in lines if not (l.startswith('2+download') and 'section-sent=' in l)]
    finish(ctx, s, lines, extra_masks=[(':%d' % port, ':PORT')])


def case_qemu_sync(ctx):
    qemu_road(ctx, False)


def case_qemu_async(ctx):
    qemu_road(ctx, True)


def case_qemu_families(ctx):
    # The stack, data and variable-object commands through qemu-arm's stub;
    # the session differs from a simulator's only in its connection.
    elf = 'elf/quiet-rwx-arm4t.elf'
    port = start_qemu(ctx, elf)
    scripted(ctx, elf, [
        (['-target-select remote :%d' % port, '-target-download'], 0),
        (['-break-insert bump', '-kvt-set can-use-hw-watchpoints 0'], 0),
        (['-exec-continue'], 1),
        (['-stack-list-frames', '-stack-list-arguments 1', '-stack-info-depth',
          '-stack-list-locals 1', '-data-evaluate-expression counter',
          '-data-list-register-values x 0 1', '-data-read-memory-bytes &global 4',
          '-data-write-memory-bytes &global 0b', '-data-read-memory &global d 4 1 1',
          '-data-disassemble -s $pc -e $pc+8 0', '-list-thread-groups', '-thread-info',
          '-var-create - * by', '-var-create g * global', '-var-create - * counter',
          '-break-watch counter'], 0),
        (['-exec-finish'], 1),
        (['-var-update --all-values *', '-stack-list-locals 2'], 0),
        (['-exec-next'], 1),
        (['-exec-next'], 1),
        (['-var-update --all-values *'], 0),
    ], name='qemu-families', extra_masks=[(':%d' % port, ':PORT'),
                                          ('target-id="Thread %d"' % ctx.children[-1].pid,
                                           'target-id="Thread PID"')])


def case_qemu_varobj(ctx):
    # Variable objects with printers through qemu-arm's stub, on the program
    # qemu-arm loaded itself; only the connection differs from a simulator.
    elf = 'mi/varobj-arm4t.elf'
    port = start_qemu(ctx, elf)
    scripted(ctx, elf, [
        (['-target-select remote :%d' % port], 0),
        (['-break-insert twice'], 0),
        (['-exec-continue'], 1),
        (['-interpreter-exec console "source ../mi/varobj-printers.py"', '-enable-pretty-printing',
          '-var-create r * recs[1]', '-var-list-children --all-values r', '-var-create lv * local',
          '-var-create - * g_text', '-var-create v * vals', '-var-list-children 1 v 0 2'], 0),
        (['-exec-finish'], 1),
        (['-var-update --all-values *'], 0),
        (['-exec-continue'], 1),
        (['-var-update --all-values *', '-var-set-visualizer r None', '-var-list-children 1 r'], 0),
        (['-exec-next'], 1),
        (['-var-update --all-values *'], 0),
    ], name='qemu-varobj', extra_masks=[(':%d' % port, ':PORT')])


def case_qemu_trace(ctx):
    # qemu-arm's stub traces nothing: the run and the frame commands are
    # refused in the target's words.
    elf = 'elf/traceloop-arm4t.elf'
    port = start_qemu(ctx, elf)
    scripted(ctx, elf, [
        (['-target-select remote :%d' % port], 0),
        (['-trace-status', '-break-insert -a traceloop.c:17', '-trace-start', '-trace-stop',
          '-trace-find frame-number 0', '-trace-find none', '-trace-save -r f'], 0),
    ], name='qemu-trace', extra_masks=[(':%d' % port, ':PORT')])


def case_qemu_trace_stub(ctx):
    # The same run with the tracing stub in front of qemu-arm -g, which
    # runs the program itself.
    elf = 'elf/traceloop-arm4t.elf'
    port = start_qemu(ctx, elf)
    tmp = tempfile.mkdtemp(prefix='mi-trace-machine-')
    ctx.cleanups.append(lambda: shutil.rmtree(tmp, ignore_errors=True))
    machine = os.path.join(tmp, 'live.machine')
    with open(machine, 'w') as f:
        f.write('buffer 16384\n')
    trace_run(ctx, 'qemu-trace-stub', trace_stub_command(ctx, '--live', str(port), machine))


class Context:
    pass


def main(cases=None, here=HERE, transcripts=False):
    """Runs the case named on the command line, a case_* function of CASES
    (a module's globals; this module's by default), whose goldens are in
    HERE/golden.  With TRANSCRIPTS a failure shows the end of each
    session's transcript too."""
    ap = argparse.ArgumentParser()
    ap.add_argument('--kvt', required=True)
    ap.add_argument('--fixtures', required=True)
    ap.add_argument('case')
    opts = ap.parse_args()
    ctx = Context()
    ctx.kvt = os.path.abspath(opts.kvt)
    ctx.fixtures = os.path.abspath(opts.fixtures)
    ctx.case = opts.case
    ctx.here = here
    ctx.sessions = []
    ctx.children = []
    ctx.cleanups = []
    fn = (cases if cases is not None else globals()).get('case_' + opts.case.replace('-', '_'))
    if fn is None:
        print('no such case: ' + opts.case)
        return 2
    try:
        fn(ctx)
    except (AssertionError, TimeoutError, EOFError, mi_client.RecordError) as e:
        print('FAILED: %s' % e)
        for s in ctx.sessions:
            if transcripts:
                print('transcript:\n' + '\n'.join(s.transcript[-200:]))
            err = s.stderr()
            if err:
                print('kvt standard error:\n' + err)
        return 1
    finally:
        for s in ctx.sessions:
            s.end()
        for p in ctx.children:
            if p.poll() is None:
                p.kill()
            p.wait(10)
        for c in ctx.cleanups:
            c()
    return 0


if __name__ == '__main__':
    sys.exit(main())
