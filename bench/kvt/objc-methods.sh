#!/usr/bin/env bash
# Objective-C method lookups on a generated program of 20,000 method
# symbols ("_i_C<n>__m<k>_", 200 classes of 100 methods each, shown as
# "-[C123 m4:]"): "info selectors" (every selector, sorted and columned)
# and "break -[C123 m4:]" after a first method search has counted each
# object file's methods.  Each figure is the best of three sessions less
# the best session that only does the first search.  Aims: under 100 ms,
# under 20 ms.
set -euo pipefail
export PYTHONDONTWRITEBYTECODE=1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../bench-lib.sh"
need_kvt
if cached_program objc-methods methods.elf; then
  python3 - "$work/methods.s" <<'PY'
import sys
with open(sys.argv[1], 'w') as f:
    f.write('\t.text\n\t.arm\n\t.globl _start\n_start:\n\tbx lr\n')
    for c in range(200):
        for m in range(100):
            name = '_i_C%d__m%d_' % (c, m)
            f.write('\t.globl %s\n\t.type %s, %%function\n%s:\n\tbx lr\n' % (name, name, name))
PY
  llvm-mc -triple=armv4t-none-eabi -filetype=obj "$work/methods.s" -o "$work/methods.o"
  ld.lld -e _start -Ttext=0x8000 -o "$prog" "$work/methods.o"
  rm -f "$work/methods.s" "$work/methods.o"
fi
python3 - "$kvt" "$work" "$prog" "$here/../lang" <<'PY'
import sys
sys.path.insert(0, sys.argv[4])
import timing
best = timing.timer(*sys.argv[1:4])
first = 'break -[C0 m0:]'
base = best(first)
for label, command in [('info selectors (20,000 methods)', 'info selectors'),
                       ('break -[C123 m4:] (after the first scan)', 'break -[C123 m4:]')]:
    print(f'{label}: {(best(first, command) - base) * 1000:.1f} ms')
PY
