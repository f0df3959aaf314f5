#!/usr/bin/env python3
"""Front-end sessions on the whole-session programs of tests/fixtures/road3
and road4, driven as an IDE drives kvt's machine interface.

  run_miroad.py --kvt KVT --fixtures DIR CASE

Each case runs its batches through tests/mi's record reader and compares
the masked transcript with golden/CASE.out (KVT_UPDATE_GOLDEN=1 writes it).
A case named qemu-* runs the same batches through qemu-arm's stub and exits
with 77 when qemu-arm is not installed.
"""

import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'mi'))
import mi_client  # noqa: E402
import run_mi  # noqa: E402

# Stack addresses through qemu-arm depend on its version and environment.
QEMU_STACK = (re.compile(r'0x40[0-9a-f]{6}'), '@STACK@')


def scripted(ctx, elf, batches):
    """Connects to the simulator, or to qemu-arm's stub for a qemu-* case,
    then runs BATCHES of commands as the machine-interface sessions do; a
    command RUN starts the program."""
    masks = []
    patterns = []
    if ctx.case.startswith('qemu-'):
        port = run_mi.start_qemu(ctx, elf)
        connect = ['-target-select remote :%d' % port, '-kvt-set can-use-hw-watchpoints 0']
        masks += [(':%d' % port, ':PORT'),
                  ('target-id="Thread %d"' % ctx.children[-1].pid, 'target-id="Thread PID"')]
        patterns.append(QEMU_STACK)
        run = '-exec-continue'
    else:
        # qemu-arm is given the program by its name relative to the
        # fixtures; the simulator's run gets a copy at a fixed-length path.
        top, elf = mi_client.fixed_copy(ctx.fixtures, elf, ctx.cleanups)
        masks.append((top, '@FIXTURES@'))
        connect = ['-target-select sim', '-target-download']
        run = '-exec-run'
    batches = [(connect, 0)] + [([run if c == 'RUN' else c for c in commands], stops)
                                for commands, stops in batches]
    run_mi.scripted(ctx, elf, batches, extra_masks=masks, patterns=patterns, interpreter='mi2')


# ---- The sessions ----

def filt(ctx, elf):
    scripted(ctx, elf, [
        (['-break-insert main', '-break-insert -t ring_peek', '-break-insert -c "v > 32767" filt.c:clamp',
          '-break-insert filt_ring.c:51'], 0),
        (['RUN'], 1),
        (['-exec-next'], 1),
        (['-exec-next'], 1),
        (['-exec-step'], 1),
        (['-exec-step'], 1),
        (['-stack-list-frames', '-stack-list-arguments 1', '-stack-list-locals 2',
          '-stack-list-variables --simple-values', '-var-create - * *n', '-var-create - * m',
          '-var-create in * input', '-var-list-children --all-values in',
          '-var-create rg * ring', '-var-list-children --all-values rg'], 0),
        (['-exec-next'], 1),
        (['-exec-finish'], 1),
        (['-exec-next'], 1),
        (['-var-update --all-values *', '-data-evaluate-expression bank',
          '-data-evaluate-expression coef[1][2]'], 0),
        (['-exec-continue'], 1),
        (['-stack-list-frames', '-stack-list-arguments 1 0 1'], 0),
        (['-exec-finish'], 1),
        (['-var-update --all-values *', '-break-delete 2 3', '-break-watch drained'], 0),
        (['-exec-continue'], 1),
        (['-exec-continue'], 1),
        (['-break-delete 5', '-exec-until 91'], 1),
        (['-data-list-register-values x 0 1 13 15', '-data-disassemble -s $pc -e $pc+8 0',
          '-thread-info'], 0),
        (['-exec-continue'], 1),
        (['-stack-list-locals 2', '-exec-continue'], 1),
    ])


def case_filt(ctx):
    filt(ctx, 'road3/filt-arm4t.elf')


def case_filt_thumb(ctx):
    filt(ctx, 'road3/filt-thumb4t.elf')


def case_qemu_filt(ctx):
    filt(ctx, 'road3/filt-arm4t.elf')


def ring(ctx, elf):
    scripted(ctx, elf, [
        (['-break-insert ring.cc:137', '-break-insert -t "ds::Ring<short, 3>::push"'], 0),
        (['RUN'], 1),
        (['-var-create r * ints', '-var-list-children --all-values r',
          '-var-list-children --all-values r.public', '-var-list-children --all-values r.private',
          '-var-list-children --all-values r.private.slots_', '-stack-list-locals 2',
          '-data-evaluate-expression ints[5]', '-data-evaluate-expression ds::Ring<int,8>::capacity'], 0),
        (['-exec-step'], 1),
        (['-stack-list-frames', '-stack-list-arguments 1', '-stack-list-variables --simple-values',
          '-var-create - * *this'], 0),
        (['-exec-finish'], 1),
        (['-exec-next'], 1),
        (['-var-update --all-values *', '-stack-list-locals --simple-values'], 0),
        (['-exec-continue'], 1),
        (['-stack-list-frames', '-stack-list-arguments 2', '-var-create t * *this',
          '-var-list-children --all-values t.private'], 0),
        (['-exec-finish'], 1),
        (['-exec-finish'], 1),
        (['-var-update --all-values *', '-exec-until 152'], 1),
        (['-var-create p * p', '-var-list-children --all-values p', '-var-create q * q',
          '-var-list-children --all-values q', '-var-list-children --all-values q.b',
          '-data-evaluate-expression q.sum()'], 0),
        (['-exec-continue'], 1),
    ])


def case_ring(ctx):
    ring(ctx, 'road4/ring-arm4t.elf')


def case_ring_thumb(ctx):
    ring(ctx, 'road4/ring-thumb4t.elf')


def case_qemu_ring(ctx):
    ring(ctx, 'road4/ring-arm4t.elf')


def tasks(ctx, elf):
    scripted(ctx, elf, [
        (['-break-insert tasks.c:159', '-break-insert -c "arg == 4" run_msg', '-break-insert -t depth'], 0),
        (['RUN'], 1),
        (['-var-create t * *tasks', '-var-list-children --all-values t',
          '-var-create o * order', '-var-list-children --simple-values o',
          '-var-create w * word', '-var-list-children --all-values w',
          '-var-list-children --all-values w.b', '-var-create d * dispatch',
          '-var-list-children --all-values d', '-stack-list-locals --simple-values',
          '-data-evaluate-expression (*dispatch)[2](7)', '-data-evaluate-expression grade',
          '-data-evaluate-expression bias', '-data-evaluate-expression tasks->next->name'], 0),
        (['-exec-step'], 1),
        (['-stack-list-arguments 1', '-exec-finish'], 1),
        (['-var-update --all-values *', '-var-list-children --all-values o'], 0),
        (['-exec-continue'], 1),
        (['-stack-list-frames', '-stack-list-arguments --simple-values', '-exec-until 93'], 1),
        (['-stack-list-locals 1', '-var-create m * *m', '-var-list-children --all-values m',
          '-var-list-children --all-values m.hdr', '-var-create md * m->data[0]@4',
          '-var-list-children --all-values md', '-data-evaluate-expression m->hdr'], 0),
        (['-exec-continue'], 1),
        (['-break-insert -t tasks.c:145', '-exec-continue'], 1),
        (['-stack-info-depth', '-stack-list-frames 9 11', '-stack-list-arguments 1 10 11',
          '-exec-finish'], 1),
        (['-exec-continue'], 1),
    ])


def case_tasks(ctx):
    tasks(ctx, 'road3/tasks-arm4t.elf')


def case_qemu_tasks(ctx):
    tasks(ctx, 'road3/tasks-arm4t.elf')


def probe(ctx, elf):
    scripted(ctx, elf, [
        (['-break-insert average', '-break-insert -t -c "avg > 20" check'], 0),
        (['RUN'], 1),
        (['-var-create c * *c', '-var-list-children --all-values c', '-var-create g * cfg',
          '-var-list-children --all-values g', '-break-watch sum', '-break-watch -a chan.raw[1]'], 0),
        (['-exec-continue'], 1),
        (['-exec-continue'], 1),
        (['-stack-list-locals --all-values', '-break-delete 1', '-exec-continue'], 1),
        (['-exec-continue'], 1),
        (['-stack-list-frames', '-break-list'], 0),
        (['-exec-continue'], 1),
        (['-var-update --all-values *', '-stack-list-arguments 1 0 1',
          '-data-evaluate-expression "cfg.scale(3, 4)"', '-data-evaluate-expression cfg.scale(3,4)',
          '-data-evaluate-expression status', '-exec-finish'], 1),
        (['-exec-next'], 1),
        (['-exec-next'], 1),
        (['-data-list-register-values x 0 1 2 3', '-var-update --all-values *',
          '-data-disassemble -s $pc -e $pc+12 0', '-thread-info', '-exec-continue'], 1),
    ])


def case_probe(ctx):
    probe(ctx, 'road3/probe-arm4t.elf')


def case_qemu_probe(ctx):
    probe(ctx, 'road3/probe-arm4t.elf')


def meter(ctx, elf):
    scripted(ctx, elf, [
        (['-break-insert meter.cc:126', '-break-insert -t "hw::Gauge::read"'], 0),
        (['RUN'], 1),
        (['-var-create g * g', '-var-list-children --all-values g',
          '-var-list-children --all-values g.public', '-var-list-children --all-values g.private',
          '-var-list-children --all-values g.public.bits_', '-var-list-children --all-values g.public.bits_.public',
          '-var-list-children --all-values g.public.bits_.public.u',
          '-var-list-children --all-values g.public.bits_.public.u.public',
          '-var-create t * t', '-stack-list-locals --simple-values',
          '-data-evaluate-expression g.*base_ptr', '-data-evaluate-expression hw::Probe::live',
          '-data-evaluate-expression "mix(2.5)"', '-data-evaluate-expression quiet'], 0),
        (['-exec-step'], 1),
        (['-stack-list-frames', '-stack-list-arguments 1', '-var-create th * *this',
          '-exec-finish'], 1),
        (['-var-update --all-values *'], 0),
        (['-exec-continue'], 1),
        (['-stack-list-variables --all-values', '-exec-finish'], 1),
        (['-exec-next'], 1),
        (['-exec-next'], 1),
        (['-var-update --all-values *', '-break-watch quiet'], 0),
        (['-exec-continue'], 1),
        (['-stack-list-frames', '-exec-until 134'], 1),
        (['-var-update --all-values *', '-exec-continue'], 1),
    ])


def case_meter(ctx):
    meter(ctx, 'road4/meter-arm4t.elf')


def case_qemu_meter(ctx):
    meter(ctx, 'road4/meter-arm4t.elf')


def coins(ctx, elf):
    scripted(ctx, elf, [
        (['-break-insert coins.cc:117', '-break-insert -t coins.cc:131', '-break-insert -t bank::take'], 0),
        (['RUN'], 1),
        (['-exec-step'], 1),
        (['-stack-list-arguments 1', '-stack-list-variables --all-values', '-var-create ra * a',
          '-var-list-children --all-values ra', '-exec-finish'], 1),
        (['-exec-next'], 1),
        (['-var-create big * big',
          '-var-list-children --all-values big', '-exec-continue'], 1),
        (['-stack-list-arguments 2 0 0', '-var-create f * from', '-var-list-children --all-values f',
          '-exec-finish'], 1),
        (['-exec-continue'], 1),
        (['-var-create j * j', '-var-list-children --all-values j',
          '-var-list-children --all-values j.bank::Saving', '-var-list-children --all-values j.bank::Saving.public',
          '-var-create acct * acct', '-var-list-children --all-values acct',
          '-var-create ck * *ck', '-var-list-children --all-values ck',
          '-var-list-children --all-values ck.public', '-data-evaluate-expression j.rate_',
          '-data-evaluate-expression acct->id_', '-data-evaluate-expression j.bank::Checking::open_',
          '-data-evaluate-expression "(long) j.bank::Checking::open_"'], 0),
        (['-exec-step'], 1),
        (['-stack-list-frames', '-stack-list-arguments 1', '-exec-finish'], 1),
        (['-var-update --all-values *', '-exec-next'], 1),
        (['-stack-list-locals --simple-values', '-exec-continue'], 1),
    ])


def case_coins(ctx):
    coins(ctx, 'road4/coins-arm4t.elf')


def case_qemu_coins(ctx):
    coins(ctx, 'road4/coins-arm4t.elf')


def shelf(ctx, elf):
    scripted(ctx, elf, [
        (['-break-insert shelf.cc:26', '-break-insert -t shelf.h:34',
          '-break-insert -c "item > 10" "Shelf<int, 4>::put"', '-break-list'], 0),
        (['RUN'], 1),
        (['-stack-list-frames', '-stack-list-arguments 1', '-data-disassemble -s $pc -e $pc+8 1',
          '-data-disassemble -f shelf.h -l 34 -n 2 1', '-exec-finish'], 1),
        (['-exec-continue'], 1),
        (['-var-create ints * ints', '-var-list-children --all-values ints',
          '-var-list-children --all-values ints.private',
          '-var-list-children --all-values ints.private.items_', '-exec-step'], 1),
        (['-stack-list-variables --simple-values', '-var-create s * s',
          '-var-list-children --all-values s', '-exec-continue'], 1),
        (['-stack-list-frames', '-stack-list-arguments 1', '-break-delete 3', '-exec-finish'], 1),
        (['-exec-finish'], 1),
        (['-var-update --all-values *', '-data-evaluate-expression ints.total()',
          '-exec-until 31'], 1),
        (['-exec-step'], 1),
        (['-stack-list-arguments 2 0 0', '-exec-next'], 1),
        (['-exec-next'], 1),
        (['-stack-list-locals 1', '-exec-continue'], 1),
    ])


def case_shelf(ctx):
    shelf(ctx, 'road4/shelf-arm4t.elf')


def case_qemu_shelf(ctx):
    shelf(ctx, 'road4/shelf-arm4t.elf')


def codec(ctx, elf):
    scripted(ctx, elf, [
        (['-break-insert widest', '-break-insert codec.h:15', '-break-list'], 0),
        (['RUN'], 1),
        (['-stack-list-frames', '-stack-list-arguments --all-values', '-exec-finish'], 1),
        (['-break-delete 2', '-exec-continue'], 1),
        (['-stack-list-frames', '-stack-list-arguments --simple-values', '-stack-list-arguments 1',
          '-var-create s * s', '-var-list-children --all-values s', '-var-create b * blk',
          '-var-list-children --all-values b', '-var-list-children --all-values b.data',
          '-data-evaluate-expression blk.data[2]', '-data-evaluate-expression back'], 0),
        (['-exec-next'], 1),
        (['-exec-next'], 1),
        (['-var-update --all-values *', '-stack-list-locals --all-values', '-exec-finish'], 1),
        (['-exec-continue'], 1),
    ])


def case_codec(ctx):
    codec(ctx, 'road3/codec-arm4t.elf')


def case_qemu_codec(ctx):
    codec(ctx, 'road3/codec-arm4t.elf')


def case_codec_opt(ctx):
    codec(ctx, 'road3/codec-arm5te-O2.elf')


if __name__ == '__main__':
    sys.exit(run_mi.main(globals(), here=HERE, transcripts=True))
