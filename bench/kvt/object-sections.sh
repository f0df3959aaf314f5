#!/usr/bin/env bash
# Loading a relocatable object of many sections (one function in each, as
# -ffunction-sections makes them): sessions on generated objects of 10,000
# and 40,000 sections that lay the sections out and read their symbols.
# Each figure is the best of three sessions.  Aim: the object four times
# the size takes at most five times as long (the layout, the section table
# and each symbol's section once took time in the square of the count).
set -euo pipefail
export PYTHONDONTWRITEBYTECODE=1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../bench-lib.sh"
need_kvt
bench_work
for n in 10000 40000; do
  python3 - "$work/s$n.s" "$n" <<'PY'
import sys
n = int(sys.argv[2])
with open(sys.argv[1], 'w') as f:
    f.write('\t.arm\n')
    for i in range(n):
        f.write('\t.section .text.f%d,"ax",%%progbits\n\t.globl f%d\n\t.type f%d, %%function\nf%d:\n\tbx lr\n'
                % (i, i, i, i))
PY
  llvm-mc -triple=armv4t-none-eabi -filetype=obj "$work/s$n.s" -o "$work/s$n.o"
  rm -f "$work/s$n.s"
done
python3 - "$kvt" "$work" "$here/../lang" <<'PY'
import sys
sys.path.insert(0, sys.argv[3])
import timing
kvt, work = sys.argv[1], sys.argv[2]
t = {}
for n in (10000, 40000):
    t[n] = timing.timer(kvt, work, f'{work}/s{n}.o')('info symbol f100')
    print(f'{n:,} sections: {t[n] * 1000:.0f} ms')
print(f'ratio: {t[40000] / t[10000]:.1f} (aim at most 5)')
PY
