#!/usr/bin/env bash
# Overload resolution in the debugger: "whatis N1::N2::f(1)" in a generated
# C++ program holding 1,000 overloads of f over 50 namespaces (20 in
# N1::N2, which brings in those of the 49 others with using declarations), after the
# symbols have been read by a first whatis.  The figure is the best of
# three sessions of 201 whatis commands less the best of three sessions of
# one, divided by 200 (the aim is under 20 ms).
set -euo pipefail
BUILD=${BUILD:-build/release}
kvt=$BUILD/bin/kvt
[ -x "$kvt" ] || { echo "kvt not built"; exit 0; }
here=$(cd "$(dirname "$0")" && pwd)
work=${TMPDIR:-/tmp}/cp-bench
mkdir -p "$work"
prog=$work/overloads.elf
if [ ! -f "$prog" ] || [ "$here/run.sh" -nt "$prog" ]; then
  python3 - "$work/overloads.cc" <<'PY'
import sys
with open(sys.argv[1], 'w') as f:
    for k in range(1, 50):
        f.write('namespace K%d {\n' % k)
        for j in range(20):
            f.write('struct T%d { int v; };\n' % j)
            f.write('int f(T%d *p) { return p->v + %d; }\n' % (j, j))
        f.write('}\n')
    f.write('namespace N1 { namespace N2 {\n')
    for k in range(1, 50):
        f.write('using K%d::f;\n' % k)
    f.write('int f(int n) { return n; }\n')
    for j in range(19):
        f.write('struct U%d { int v; };\n' % j)
        f.write('int f(U%d *p) { return p->v + %d; }\n' % (j, j))
    f.write('} }\n')
    f.write('extern "C" int main() { return N1::N2::f(1); }\n')
PY
  clang --target=arm-none-eabi -march=armv4t -O0 -gdwarf-4 -ffreestanding -fno-exceptions \
    -fno-rtti -c "$work/overloads.cc" -o "$work/overloads.o"
  ld.lld -e main -Ttext=0x8000 -o "$prog" "$work/overloads.o" 2>/dev/null
fi
python3 - "$kvt" "$work" "$prog" <<'PY'
import os, subprocess, sys, time
kvt, work, prog = sys.argv[1:4]
env = dict(os.environ, HOME=work)

def best(n):
    args = [kvt, '--batch', '-nx']
    for _ in range(n):
        args += ['-ex', 'whatis N1::N2::f(1)']
    times = []
    for _ in range(3):
        t0 = time.perf_counter()
        out = subprocess.run(args + [prog], env=env, check=True, stdin=subprocess.DEVNULL,
                             capture_output=True, text=True).stdout
        times.append(time.perf_counter() - t0)
    assert out.count('type = int') == n, out
    return min(times)

t = (best(201) - best(1)) / 200
print(f'whatis N1::N2::f(1), 1,000 overloads: {t * 1000:.2f} ms')
PY
