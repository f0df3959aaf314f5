#!/usr/bin/env python3
"""Machine-interface sessions over what front ends and users can throw at
the data commands and variable objects: the saved registers of
-data-list-changed-registers when there are no registers, a register
written and read again through the callers' frames, memory at the top of
the 32-bit address space, and structures with anonymous members.

  run_faults_mi.py --kvt KVT --fixtures DIR CASE

Each case drives kvt through tests/mi's record reader and compares the
masked transcript with golden/CASE.out (KVT_UPDATE_GOLDEN=1 writes it).
"""

import os
import shutil
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
MI = os.path.join(HERE, '..', '..', 'mi')
sys.path.insert(0, MI)
import run_mi  # noqa: E402
from run_mi import START  # noqa: E402


def scripted(ctx, elf, batches, **kw):
    # The goldens live here, beside this runner.
    run_mi.scripted(ctx, elf, batches,
                    name=os.path.relpath(os.path.join(HERE, 'golden', ctx.case), os.path.join(MI, 'golden')),
                    **kw)


def case_changed_registers(ctx):
    # The saved copy survives the calls that find no registers (before the
    # run, after the exit): each of them is an error, and the next run's
    # first call lists every register again.
    scripted(ctx, 'elf/sample-arm4t.elf', [
        START,
        (['-data-list-changed-registers', '-data-list-changed-registers 0', '-break-insert factorial'], 0),
        (['-exec-run'], 1),
        (['-data-list-changed-registers 0 13', '-data-list-changed-registers 0 13',
          '-data-list-changed-registers 999', '-data-list-changed-registers 0 13'], 0),
        (['-break-delete'], 0),
        (['-exec-continue'], 1),
        (['-data-list-changed-registers', '-data-list-changed-registers 0', '-data-list-changed-registers',
          '-break-insert factorial'], 0),
        (['-exec-run'], 1),
        (['-data-list-changed-registers 0 13', '-data-list-changed-registers 0 13'], 0),
    ])


def case_written_register(ctx):
    # A register written through the machine interface, in the frame of
    # leaf, which saves no r4: the callers' r4 (the same register, read
    # through the frames) is the new value, in every frame, also after it
    # was read there before the write.  (r4 is written once first: at the
    # stop it holds an address that follows the length of the program's
    # path.)
    scripted(ctx, 'elf/frames-arm4t.elf', [
        START,
        (['-break-insert leaf'], 0),
        (['-exec-run'], 1),
        (['-data-write-register-values x 4 0x1111',
          '-data-list-register-values --thread 1 --frame 2 x 4',
          '-data-list-register-values --thread 1 --frame 1 x 4',
          '-data-write-register-values x 4 0x1234',
          '-data-list-register-values --thread 1 --frame 1 x 4',
          '-data-list-register-values --thread 1 --frame 2 x 4',
          '-data-list-register-values --thread 1 --frame 0 x 4'], 0),
    ])


def case_memory_top(ctx):
    # Memory ends at 0xffffffff: reads stop there, writes across it are
    # refused whole, and nothing reaches the bytes at address 0 (the reset
    # vector, read before and after).
    scripted(ctx, 'elf/sample-arm4t.elf', [
        START,
        (['-break-insert factorial'], 0),
        (['-exec-run'], 1),
        (['-data-read-memory-bytes 0 8',
          '-data-write-memory-bytes 0xfffffff0 00112233445566778899aabbccddeeff',
          '-data-read-memory-bytes 0xfffffff0 32', '-data-read-memory-bytes -o 8 0xfffffff0 32',
          '-data-read-memory-bytes 0xffffffff 1', '-data-read-memory-bytes 0x100000000 4',
          '-data-read-memory-bytes -o 16 0xfffffff0 4', '-data-read-memory-bytes 0xfffffff0 268435456',
          '-data-read-memory 0xfffffff8 x 4 2 2 .', '-data-read-memory 0x100000000 x 4 1 1',
          '-data-write-memory-bytes 0xfffffffe deadbeef', '-data-write-memory 0xfffffffe x 4 0x12345678',
          '-data-write-memory -o 1 0xfffffffc x 4 0x12345678', '-data-write-memory 0x100000000 x 1 7',
          '-data-write-memory-bytes 0x100000000 01',
          '-interpreter-exec console "x/4xw 0xfffffff8"', '-interpreter-exec console "x/3i 0xfffffff8"',
          '-data-disassemble -s 0xfffffff8 -e 0x100000008 -- 0', '-data-disassemble -s 0x100000000 -e 0x100000008 -- 0',
          '-interpreter-exec console "set var *(int *) 0xfffffffe = 1"',
          '-interpreter-exec console "print *(short *) 0xffffffff"',
          '-interpreter-exec console "find /b 0xfffffff0, +32, 0x00"',
          '-interpreter-exec console "find /b 0xfffffff0, +16, 0xff"',
          '-interpreter-exec console "find /b 0xfffffff8, 0x100000007, 0x01"',
          '-interpreter-exec console "dump binary memory /dev/null 0xfffffff8 0x100000008"',
          '-data-read-memory-bytes 0xfffffff0 16', '-data-read-memory-bytes 0 8',
          '-data-write-memory-bytes 0xfffffffc 0a0b0c0d', '-data-write-memory 0xfffffffe x 2 0x4142',
          '-interpreter-exec console "x/s 0xfffffffc"',
          '-data-read-memory-bytes 0xfffffff8 8', '-data-read-memory-bytes 0 8',
          # Offsets are address arithmetic, whatever their size.
          '-data-write-memory -o 9223372036854775807 0xfffffff0 x 8 0x0102030405060708',
          '-data-read-memory-bytes 0xffffffe8 8', '-data-read-memory -o -9223372036854775807 0 x 4 1 1',
          '-data-read-memory-bytes -o 9223372036854775807 0 4'], 0),
    ])


def case_anon_c(ctx):
    # Two anonymous unions, one holding an anonymous structure, beside a
    # named union: each anonymous member is a child of its own, named by
    # its index, with an empty expression; the path expressions of their
    # members go through the structure that holds them, by "." and by
    # "->".
    scripted(ctx, 'faults-mi/anon-c-arm4t.elf', [
        START,
        (['-break-insert poke'], 0),
        (['-exec-run'], 1),
        (['-var-create s * pkt', '-var-list-children --all-values s', '-var-list-children --all-values s.1',
          '-var-list-children --all-values s.2', '-var-list-children --all-values s.2.1',
          '-var-list-children --all-values s.named', '-var-info-expression s.1',
          '-var-info-path-expression s.1', '-var-info-path-expression s.2.1',
          '-var-info-path-expression s.1.word', '-var-info-path-expression s.2.1.hi',
          '-var-info-path-expression s.named.b', '-var-info-num-children s.2',
          '-var-create p * p', '-var-list-children p', '-var-list-children --all-values p.2',
          '-var-list-children --all-values p.2.1', '-var-info-path-expression p.2.1.lo',
          '-var-list-children --all-values p.1', '-var-info-path-expression p.1.word',
          '-var-list-children --all-values s.1.bytes',
          '-data-evaluate-expression (pkt).word', '-data-evaluate-expression (pkt).hi',
          '-data-evaluate-expression (p)->lo', '-data-evaluate-expression (p)->word'], 0),
        (['-exec-next'], 1),
        (['-var-update --all-values *', '-var-delete s.2', '-var-list-children s',
          '-var-list-children --all-values s.2', '-var-delete s'], 0),
    ])


def case_anon_cxx(ctx):
    # The same in a class: the anonymous unions under "public" and the
    # anonymous structure under "private", each with access groups of its
    # own.
    scripted(ctx, 'faults-mi/anon-cxx-arm4t.elf', [
        START,
        (['-break-insert Cell::sum'], 0),
        (['-exec-run'], 1),
        (['-var-create t * this', '-var-list-children t', '-var-list-children t.public',
          '-var-list-children t.private', '-var-list-children t.public.0', '-var-list-children t.public.1',
          '-var-list-children --all-values t.public.0.public', '-var-list-children --all-values t.public.1.public',
          '-var-list-children t.private.0', '-var-list-children --all-values t.private.0.public',
          '-var-info-expression t.public.0', '-var-info-path-expression t.public.0',
          '-var-info-path-expression t.public.0.public', '-var-info-path-expression t.public.0.public.i',
          '-var-info-path-expression t.private.0.public.y',
          '-var-create c * *this', '-var-list-children c', '-var-list-children c.public',
          '-var-list-children c.public.1', '-var-list-children --all-values c.public.1.public',
          '-var-info-path-expression c.public.1.public.c',
          '-data-evaluate-expression ((this)->i)', '-data-evaluate-expression (((*this)).c)',
          '-data-evaluate-expression ((this)->y)'], 0),
        (['-interpreter-exec console "set var this->i = 9"'], 0),
        (['-var-update --all-values *'], 0),
    ])


def convenience_table(obj, name):
    # An object OBJ of the convenience variable NAME, not yet set: whatever
    # is assigned to it, it takes the type of (a structure, an array as a
    # pointer, a number), and its children change the variable, not what
    # it was set from.
    return ['-var-create %s * "$%s"' % (obj, name), '-var-assign %s origin' % obj,
            '-var-evaluate-expression %s' % obj, '-var-info-type %s' % obj,
            '-var-info-num-children %s' % obj, '-var-list-children --all-values %s' % obj,
            '-var-show-attributes %s' % obj, '-var-assign %s 5' % obj,
            '-var-set-format %s hex' % obj, '-var-info-path-expression %s.y' % obj,
            '-var-assign %s.y 9' % obj, '-var-evaluate-expression -f decimal %s.y' % obj,
            '-interpreter-exec console "output $%s"' % name, '-interpreter-exec console "output origin"']


def case_varobj_convenience(ctx):
    # Convenience variables, registers and their objects, without a
    # process and with one: each command answers, with a value or an
    # error, and the session goes on.
    no_process = convenience_table('foo', 'foo') + convenience_table('si', '_siginfo') + [
        '-var-create e * $_exitcode', '-var-assign e 7', '-var-info-type e',
        '-var-evaluate-expression -f hex e', '-var-assign e table', '-var-info-type e',
        '-var-evaluate-expression e', '-var-list-children --all-values e', '-var-assign e origin',
        '-var-create t @ $t', '-var-assign t table', '-var-info-type t', '-var-list-children --all-values t',
        '-interpreter-exec console "set $n = 3"', '-var-create n * $n', '-var-assign n 4',
        '-interpreter-exec console "set $n = table"', '-var-update --all-values *',
        '-var-evaluate-expression n', '-var-create pc * $pc', '-var-assign pc 4',
        '-var-evaluate-expression pc', '-var-info-path-expression pc', '-var-create r0 @ $r0',
        '-var-assign r0 1', '-var-update --all-values *']
    scripted(ctx, 'elf/sample-arm4t.elf', [
        (no_process, 0),
        START,
        (['-break-insert main'], 0),
        (['-exec-run'], 1),
        (convenience_table('bar', 'bar') + [
            # r1 holds an address that follows the program's path: set it first.
            '-interpreter-exec console "set $r1 = 4660"',
            '-var-create r1 * $r1', '-var-assign r1 17', '-var-evaluate-expression r1',
            '-var-create s @ $_siginfo', '-var-assign s global_counter', '-var-info-type s',
            '-var-create g * global_counter', '-var-assign g $bar', '-var-assign g 43',
            '-var-update --all-values *', '-var-delete foo', '-var-delete bar',
            '-interpreter-exec console "output $bar"'], 0),
    ])


def case_varobj_printers(ctx):
    # Printers under variable objects: children without end stop at the
    # elements limit, a value that is its own child lists one level at a
    # time, and a child that a printer makes something else takes its new
    # type at each update.
    scripted(ctx, 'python/pretty-arm4t.elf', [
        (['-interpreter-exec console "source ../python/bounded.py"', '-enable-pretty-printing',
          '-interpreter-exec console "set print elements 4"',
          '-var-create l * g_list', '-var-info-num-children l', '-var-list-children l',
          '-var-update *', '-var-list-children --all-values l 2 6', '-var-evaluate-expression l',
          '-var-create r * g_ring', '-var-list-children r', '-var-list-children r.a',
          '-var-evaluate-expression r.a.b', '-var-update *',
          '-var-create c * g_name', '-var-list-children --all-values c',
          '-interpreter-exec console "python shape = \\"array\\""',
          '-var-update --all-values *', '-var-info-type c.x', '-var-evaluate-expression c.x',
          '-var-list-children c.x',
          '-interpreter-exec console "python shape = \\"ring\\""',
          '-var-update --all-values *', '-var-info-type c.x', '-var-list-children c.x',
          '-interpreter-exec console "python shape = \\"number\\""',
          '-var-update --all-values *', '-var-info-type c.x', '-var-evaluate-expression c.x',
          '-interpreter-exec console "print g_ring"', '-interpreter-exec console "print g_list"'], 0),
    ])


def case_console_bodies(ctx):
    # Console commands run from the front end that read lines of their own
    # (define, document, python) take the lines the front end wrote after
    # them, whether they arrived with the command or later, in interactive
    # mode too; the end of input ends a body, and then the session.
    s = run_mi.session(ctx, ['--interpreter=mi'])
    s.read_prompts(1)
    s.write(['1-interpreter-exec console "define foo"', 'echo [body of foo]\\n', 'end',
             '2-interpreter-exec console "foo"'])
    s.await_command('2')
    s.write(['3-interpreter-exec console "document foo"'])
    time.sleep(0.2)
    s.write(['Written after a pause.', 'end', '4-interpreter-exec console "help foo"',
             '5-interpreter-exec console "set interactive-mode on"',
             '6-interpreter-exec console "python"', 'print(6 * 7)', 'end',
             '7-interpreter-exec console "define bar"', 'foo', 'end', '8-interpreter-exec console "bar"',
             '9-interpreter-exec console "define at_end"', 'echo never ends'])
    s.close_input()
    rc = s.read_to_end()
    assert rc == 0, 'exit status %d' % rc
    run_mi.finish(ctx, s, s.transcript,
                  name=os.path.relpath(os.path.join(HERE, 'golden', ctx.case), os.path.join(MI, 'golden')))



def case_varobj_made_types(ctx):
    # Objects whose types are made afresh at each evaluation (an array of
    # "@", a string literal, an array literal, a cast to an array) keep
    # their type and their children across updates: only a changed
    # element is reported, never a change of type.
    made = ['-var-create m * table[0]@3', '-var-list-children --all-values m',
            '-var-create s * "\\"abc\\""', '-var-list-children s', '-var-create l * {1,2}',
            '-var-list-children --all-values l', '-var-create c * (char[4])table',
            '-var-list-children c', '-var-update --all-values *']
    scripted(ctx, 'elf/sample-arm4t.elf', [
        (made, 0),
        START,
        (['-break-insert main'], 0),
        (['-exec-run'], 1),
        (['-var-update --all-values *', '-interpreter-exec console "set var table[1] = 77"',
          '-var-update --all-values *', '-var-evaluate-expression m.1', '-var-evaluate-expression c.0'], 0),
    ])

def case_nested_tokens(ctx):
    # Commands run inside others (-interpreter-exec mi, a console command
    # that runs a front-end command) answer with their own tokens; the
    # outer command's records after them still carry its token: the
    # "^running" of a "next" after a nested command answered no command.
    s = run_mi.session(ctx, ['--interpreter=mi', 'elf/sample-arm4t.elf'])
    s.read_prompts(1)
    s.write(['1-target-select sim', '2-target-download', '3-break-insert main', '4-exec-run'])
    s.await_command('4', prompts=2, stops=1)
    s.write(['5-interpreter-exec mi "7-data-evaluate-expression 1"',
             '6-interpreter-exec mi "-interpreter-exec mi \\"-data-evaluate-expression 2\\""'])
    s.await_command('6')
    s.write(['8-interpreter-exec console "interpreter-exec mi \\"9-data-evaluate-expression 3\\"" "next"'])
    s.await_command('8', prompts=2, stops=1)
    s.write(['10-kvt-exit'])
    s.read_until(lambda l: l.endswith('^exit'))
    rc = s.read_to_end()
    assert rc == 0, 'exit status %d' % rc
    lines = [l for l in s.transcript if not l.startswith(('~"Loading section', '~"Transfer rate', '~"Start address'))]
    run_mi.finish(ctx, s, lines,
                  name=os.path.relpath(os.path.join(HERE, 'golden', ctx.case), os.path.join(MI, 'golden')))

def case_logging_console(ctx):
    # Logging started by the front end, whose builder takes no redirection,
    # then redirected and ended by console commands, which end only the
    # redirection logging made (the console's builder had none), and
    # started again there: every answer comes, and the log holds what the
    # console printed while it was on.
    tmp = tempfile.mkdtemp(prefix='mi-logging-')
    ctx.cleanups.append(lambda: shutil.rmtree(tmp, ignore_errors=True))
    log = os.path.join(tmp, 'log.txt')
    scripted(ctx, 'elf/sample-arm4t.elf', [
        (['-kvt-set logging file ' + log, '-kvt-set logging on', '-interpreter-exec console "print 1"',
          '-interpreter-exec console "set logging redirect on"', '-data-evaluate-expression 2',
          '-interpreter-exec console "set logging off"', '-interpreter-exec console "print 3"',
          '-interpreter-exec console "set logging on"', '-interpreter-exec console "print 4"',
          '-interpreter-exec console "set logging redirect off"', '-kvt-set logging off',
          '-interpreter-exec console "print 5"'], 0),
    ], extra_masks=[(tmp, '@TMP@')])
    with open(log) as f:
        logged = f.read()
    assert logged == ('warning: Current output protocol does not support redirection\n$1 = 1\n'
                      'warning: Current output protocol does not support redirection\n$3 = 4\n'), logged


if __name__ == '__main__':
    sys.exit(run_mi.main(globals()))
