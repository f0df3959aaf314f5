#!/usr/bin/env bash
# Ada expressions: 100,000 "output a (3) + r.x * 2" lines on a program of
# two Ada globals (an array 1 .. 10 of Integer and a record with a
# component x), read from the executable's own memory; lines a second,
# the best of three sessions less the best session that only loads the
# program.  The aim is over 20,000 lines a second.
set -euo pipefail
BUILD=${BUILD:-build/release}
kvt=$BUILD/bin/kvt
[ -x "$kvt" ] || { echo "kvt not built"; exit 0; }
command -v llvm-mc >/dev/null && command -v ld.lld >/dev/null || { echo "llvm-mc or ld.lld missing"; exit 0; }
here=$(cd "$(dirname "$0")" && pwd)
langs=$here/../../tests/fixtures/langs
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export PYTHONDONTWRITEBYTECODE=1

python3 - "$langs" "$work/ada.s" <<'PY'
import sys
sys.path.insert(0, sys.argv[1] + '/..')
from dwgen import *  # noqa: F401,F403
integer = base('integer', 'signed', 4)
arr = array(integer, subrange(1, 10, index=integer))
rec = struct('rec', 8, [('x', integer, 0), ('y', integer, 4)])
write(sys.argv[2], 0x0d, 'bench Ada', [integer, arr, rec],
      [('a', arr, u32(*range(10, 110, 10))), ('r', rec, u32(7, 8))], unit_name='bench.adb')
PY
llvm-mc -triple=armv4t-none-eabi -filetype=obj "$work/ada.s" -o "$work/ada.o"
ld.lld -z max-page-size=4096 -e _start -Ttext=0x8000 -o "$work/ada.elf" "$work/ada.o" 2>/dev/null

n=100000
{
  echo "set language ada"
  for ((i = 0; i < n; i++)); do echo "output a (3) + r.x * 2"; done
} > "$work/lines.kvt"
echo "set language ada" > "$work/load.kvt"

python3 - "$kvt" "$work" "$n" <<'PY'
import os, subprocess, sys, time
kvt, work, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
env = dict(os.environ, HOME=work)
def best(script):
    times = []
    for _ in range(3):
        t0 = time.perf_counter()
        out = subprocess.run([kvt, "--batch", "-nx", "-x", script, work + "/ada.elf"], env=env,
                             stdin=subprocess.DEVNULL, capture_output=True, check=True)
        times.append(time.perf_counter() - t0)
    return min(times), out.stdout
base, _ = best(work + "/load.kvt")
t, out = best(work + "/lines.kvt")
# Each line prints 44 (a (3) is 30, r.x is 7) without a newline.
assert out.count(b"44") == n, out[:200]
dt = t - base
print(f"output a (3) + r.x * 2: {n} lines in {dt:.2f} s, {n / dt:,.0f} lines/s")
PY
