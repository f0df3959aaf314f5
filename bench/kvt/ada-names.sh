#!/usr/bin/env bash
# Ada name lookups on a generated program of 200,000 Ada-named globals
# (pkgN__name_I in 100 package units marked Ada): "print name_12345" (a
# wild lookup), "print pkg45.name_12345" and "print pkg45__name_12345" (full
# ones, as typed in Ada and encoded) and completing a three-letter prefix.  Each figure is the best of three sessions less the
# best session that only loads the program.  Aims: under 20 ms, under 5 ms
# (both full ones), under 150 ms.
set -euo pipefail
export PYTHONDONTWRITEBYTECODE=1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../bench-lib.sh"
need_kvt
if cached_program ada-names names.elf; then
  objs=()
  for u in $(seq 0 99); do
    python3 - "$work/u$u.c" "$u" <<'PY'
import sys
path, u = sys.argv[1], int(sys.argv[2])
with open(path, 'w') as f:
    for i in range(u, 200000, 100):
        f.write('int pkg%d__name_%d = %d;\n' % (u, i, i))
    if u == 0:
        f.write('void _ada_main(void) {}\n')
PY
    clang --target=arm-none-eabi -march=armv4t -O0 -gdwarf-4 -ffreestanding -fverbose-asm -S \
      "$work/u$u.c" -o "$work/u$u.s"
    # The unit is Ada's, as the fixtures of tests/fixtures/ada mark theirs.
    sed -E -i 's/^([[:space:]]*\.short[[:space:]]+)[0-9]+([[:space:]]+@ DW_AT_language)$/\113\2/' \
      "$work/u$u.s"
    clang --target=arm-none-eabi -march=armv4t -gdwarf-4 -c "$work/u$u.s" -o "$work/u$u.o"
    objs+=("$work/u$u.o")
  done
  ld.lld -e _ada_main -Ttext=0x8000 -o "$prog" "${objs[@]}"
  rm -f "$work"/u*.c "$work"/u*.s "$work"/u*.o
fi
python3 - "$kvt" "$work" "$prog" "$here/../lang" <<'PY'
import sys
sys.path.insert(0, sys.argv[4])
import timing
best = timing.timer(*sys.argv[1:4], 'set language ada')
base = best('print 0')
for label, command in [('print name_12345 (wild)', 'print name_12345'),
                       ('print pkg45.name_12345 (full)', 'print pkg45.name_12345'),
                       ('print pkg45__name_12345 (full, encoded)', 'print pkg45__name_12345'),
                       ('complete print nam (three letters)', 'complete print nam')]:
    print(f'{label}: {(best(command) - base) * 1000:.1f} ms')
PY
