#!/usr/bin/env bash
# Benchmarks of the other source languages on the executable's own memory
# (no program runs): 100,000 "output" lines in each of Fortran, Pascal,
# Modula-2 and D on the fixtures of tests/fixtures/langs; a 1000 x 1000
# Fortran array under "set print elements 0"; a Pascal set over 0..65535;
# a Modula-2 long set of 64 fields; a D slice that claims 2^31 - 1
# elements (only what prints is read).  Each figure is the best of three
# sessions less the best session that only loads the program.  Aims: over
# 50,000 lines a second; the array under 1 s; the sets under 50 ms.
set -euo pipefail
BUILD=${BUILD:-build/release}
kvt=$BUILD/bin/kvt
[ -x "$kvt" ] || { echo "kvt not built"; exit 0; }
here=$(cd "$(dirname "$0")" && pwd)
langs=$here/../../tests/fixtures/langs
work=${TMPDIR:-/tmp}/langs-bench
mkdir -p "$work"
export PYTHONDONTWRITEBYTECODE=1

# The big globals, written by the fixtures' DWARF writer.
prog=$work/big.elf
if [ ! -f "$prog" ] || [ "$here/run.sh" -nt "$prog" ]; then
  python3 - "$langs" "$work/big-f.s" "$work/big-p.s" "$work/big-m.s" <<'PY'
import sys
sys.path.insert(0, sys.argv[1] + '/..')
from dwgen import *  # noqa: F401,F403
integer = base('integer', 'signed', 4)
grid = array(integer, subrange(1, 1000), subrange(1, 1000))
values = b''.join(((i * 2654435761) % 100003).to_bytes(4, 'little') for i in range(1000 * 1000))
write(sys.argv[2], 8, 'bench Fortran', [integer, grid], [('grid', grid, values)],
      [('MAIN__', True)], unit_name='big.f90')
card = base('word', 'unsigned', 4)
wide = subrange(0, 65535, index=card)
wideset = set_of(wide, 8192)
members = bytearray(8192)
for i in range(0, 65536, 3):  # every third member: runs of one
    members[i >> 3] |= 1 << (i & 7)
write(sys.argv[3], 9, 'bench Pascal', [card, wide, wideset], [('big', wideset, bytes(members))],
      unit_name='big.pas')
# Dies carry the labels of the unit they were written in: new ones here.
mcard = base('CARDINAL', 'unsigned', 4)
fields, types = [], [mcard]
for k in range(64):
    r = subrange(32 * k, 32 * k + 31, index=mcard)
    st = set_of(r, 4)
    types += [r, st]
    fields.append(('', st, 4 * k))
longset = struct('Longest', 256, fields)
types.append(longset)
bits = b''.join((0x0f0f0f0f if k % 2 else 0x80000001).to_bytes(4, 'little') for k in range(64))
write(sys.argv[4], 10, 'bench Modula-2', types, [('ls', longset, bits)], unit_name='big.mod')
PY
  for l in f p m; do
    llvm-mc -triple=armv4t-none-eabi -filetype=obj "$work/big-$l.s" -o "$work/big-$l.o"
  done
  # One program per language: each unit brings its own _start.
  for l in f p m; do
    ld.lld -z max-page-size=4096 -e _start -Ttext=0x8000 -o "$work/big-$l.elf" "$work/big-$l.o" \
      2>/dev/null
  done
  touch "$prog"
fi

python3 - "$work" <<'PY'
import sys
lines = {
    'fortran': ['output a(2, 3) + 1', 'output v(2) * 3 - z(4)', 'output lf .and. .true.',
                'output a(1, 2) ** 2'],
    'pascal': ['output numbers[3] + 1', 'output obj.b * 3', 'output 7 div 2 + c', 'output st'],
    'm2': ['output n DIV 2 + n MOD 2', 'output oi[2] * 2', 'output HIGH(oa) + ints[1]', 'output p.x'],
    'd': ['output numbers.ptr[2] + 1', 'output numbers.length * 2', 'output elems[1] - 3',
          'output like'],
}
work = sys.argv[1]
for lang, body in lines.items():
    with open(f'{work}/{lang}.kvt', 'w') as f:
        if lang in ('m2', 'd'):
            f.write('set language %s\n' % ('modula-2' if lang == 'm2' else 'd'))
        for i in range(100000):
            f.write(body[i % len(body)] + '\n')
PY

python3 - "$kvt" "$work" "$langs" "$here/../lang" <<'PY'
import sys
kvt, work, langs, lib = sys.argv[1:5]
sys.path.insert(0, lib)
import timing
env = timing.environment(work)

def best(args):
    return timing.best(kvt, env, args)

session = timing.session

for lang in ('fortran', 'pascal', 'm2', 'd'):
    prog = f'{langs}/{lang}.elf'
    base = best(session(prog, 'print 0'))
    t = best(['-x', f'{work}/{lang}.kvt', prog]) - base
    print(f'{lang}: 100,000 output lines: {t:.3f} s, {100000 / max(t, 1e-9):,.0f} lines/s')

cases = [
    ('Fortran 1000 x 1000 array', f'{work}/big-f.elf', ['set print elements 0', 'print grid']),
    ('Pascal set over 0..65535', f'{work}/big-p.elf',
     ['set language pascal', 'set print elements 0', 'print big']),
    ('Modula-2 long set of 64 fields', f'{work}/big-m.elf',
     ['set language modula-2', 'set print elements 0', 'print ls']),
    ('D slice claiming 2^31 - 1 elements', f'{langs}/d.elf', ['set language d', 'print bogus']),
]
for label, prog, commands in cases:
    base = best(session(prog, 'print 0'))
    print(f'{label}: {best(session(prog, *commands)) - base:.3f} s')
PY
