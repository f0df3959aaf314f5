#!/usr/bin/env bash
# Printing benchmarks of the debugger on the executable's own memory (no
# program runs): 100,000 "output" lines of arithmetic, casts and member
# access on the types fixture; "print" of an int[1<<20] of varied values
# and of a 1 MB char array under "set print elements 0"; x/100000xw; and
# ptype of a structure of 10,000 members.  Each figure is the best of three
# sessions less the best session that only loads the program.  Aims: over
# 50,000 output lines a second, under 1 s for each print, under 0.5 s for
# x, under 0.1 s for ptype.
set -euo pipefail
export PYTHONDONTWRITEBYTECODE=1
BUILD=${BUILD:-build/release}
kvt=$BUILD/bin/kvt
[ -x "$kvt" ] || { echo "kvt not built"; exit 0; }
here=$(cd "$(dirname "$0")" && pwd)
fixtures=$here/../../tests/fixtures
work=${TMPDIR:-/tmp}/lang-bench
mkdir -p "$work"
prog=$work/big.elf
if [ ! -f "$prog" ] || [ "$here/run.sh" -nt "$prog" ]; then
  python3 - "$work/big.c" <<'PY'
import sys
n = 1 << 20
with open(sys.argv[1], 'w') as f:
    f.write('int g_ints[%d] = {\n' % n)
    for i in range(0, n, 16):
        f.write(','.join(str((j * 2654435761) % 100003 - 50000) for j in range(i, i + 16)))
        f.write(',\n')
    f.write('};\n')
    text = ''.join(chr(0x21 + (i * 7919) % 94) for i in range(n - 1))
    text = text.replace('\\', '/').replace('"', "'").replace('?', '.')
    f.write('char g_text[%d] =\n' % n)
    for i in range(0, len(text), 128):
        f.write('  "%s"\n' % text[i:i + 128])
    f.write(';\n')
    f.write('struct wide {\n')
    for i in range(10000):
        f.write('  %s m%d;\n' % (('int', 'char', 'short *', 'double')[i % 4], i))
    f.write('} g_wide;\n')
    f.write('int main(void) { return g_ints[1] + g_text[2] + g_wide.m0; }\n')
PY
  clang --target=arm-none-eabi -march=armv4t -O0 -gdwarf-4 -ffreestanding -c "$work/big.c" \
    -o "$work/big.o"
  ld.lld -e main -Ttext=0x8000 -o "$prog" "$work/big.o"
fi
python3 - "$work/output.kvt" <<'PY'
import sys
lines = ['output g_outer.id + g_grid[1][2] * 3', 'output (char) g_outer.level',
         'output g_list.next->value * 2 - g_outer.delta', 'output (unsigned short) g_int']
with open(sys.argv[1], 'w') as f:
    for i in range(100000):
        f.write(lines[i % len(lines)] + '\n')
PY

python3 - "$kvt" "$work" "$prog" "$fixtures/elf/types-arm4t.elf" "$here" <<'PY'
import os, sys
kvt, work, big, types, here = sys.argv[1:6]
sys.path.insert(0, here)
import timing
env = timing.environment(work)

def best(args):
    return timing.best(kvt, env, args)

def session(*commands, prog=big):
    return timing.session(prog, *commands)

base_types = best(session('print 0', prog=types))
t = best(['-x', os.path.join(work, 'output.kvt'), types]) - base_types
print(f'100,000 output lines: {t:.3f} s, {100000 / max(t, 1e-9):,.0f} lines/s')
base = best(session('print 0'))
cases = [
    ('print int[1<<20]', session('set print elements 0', 'print g_ints')),
    ('print char[1 MB]', session('set print elements 0', 'print g_text')),
    ('x/100000xw', session('x/100000xw g_ints')),
    ('ptype of 10,000 members', session('ptype struct wide')),
]
for label, args in cases:
    print(f'{label}: {best(args) - base:.3f} s')
PY
