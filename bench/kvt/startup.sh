#!/usr/bin/env bash
# The debugger's start-up with a first breakpoint on a big program: a
# generated C program of 20,000 functions f0 .. f19999 (FILES files, 200 by
# default) linked with the test run-time, then `kvt -batch -nx -ex 'break
# f19999'` against srcfind's first answer for the address of f19999 on the
# same file.  Processor time (user + system) of alternating runs, medians;
# the aim is a ratio of at most 3.
set -euo pipefail
BUILD=${BUILD:-build/release}
FILES=${FILES:-200}
FUNCS=${FUNCS:-20000}
RUNS=${RUNS:-15}
here=$(cd "$(dirname "$0")" && pwd)
rt=$here/../../tests/fixtures/rt
work=${TMPDIR:-/tmp}/kvt-startup-bench-$FILES-$FUNCS
prog=$work/prog.elf
kvt=$BUILD/bin/kvt
srcfind=$BUILD/bin/srcfind
[ -x "$kvt" ] && [ -x "$srcfind" ] || { echo "kvt or srcfind not built"; exit 0; }
mkdir -p "$work"
if [ ! -f "$prog" ] || [ "$here/startup_gen.py" -nt "$prog" ]; then
  rm -rf "$work/src" "$work/obj"
  mkdir -p "$work/obj"
  python3 "$here/startup_gen.py" "$work/src" "$FILES" "$FUNCS"
  cc="clang --target=arm-none-eabi -march=armv4t -marm -ffreestanding -fno-builtin -nostdlib"
  cc="$cc -fno-unwind-tables -fno-asynchronous-unwind-tables -I$rt"
  $cc -O0 -gdwarf-4 -c "$rt/crt0.S" -o "$work/obj/crt0.o"
  for s in start semihost io string divide; do
    $cc -O2 -gdwarf-4 -c "$rt/$s.c" -o "$work/obj/rt-$s.o"
  done
  ls "$work"/src/*.c | xargs -P 8 -I{} sh -c \
    "$cc -O0 -gdwarf-4 -c \"\$1\" -o \"$work/obj/\$(basename \"\${1%.c}\").o\"" sh {}
  ld.lld --nmagic -T "$rt/link.ld" -o "$prog" "$work/obj/crt0.o" "$work"/obj/rt-*.o \
    $(ls "$work"/obj/*.o | grep -v -e /crt0.o -e /rt-) 2>/dev/null
fi

python3 - "$kvt" "$srcfind" "$prog" "$RUNS" "f$((FUNCS - 1))" <<'PY'
import os, statistics, struct, subprocess, sys, tempfile
kvt, srcfind, prog, runs, fn = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5]

# The address of the function from the ELF symbol table.
d = open(prog, 'rb').read()
shoff = struct.unpack_from('<I', d, 0x20)[0]
n = struct.unpack_from('<H', d, 0x30)[0]
sh = [struct.unpack_from('<10I', d, shoff + i * 40) for i in range(n)]
addr = None
for s in sh:
    if s[1] == 2:
        strtab = sh[s[6]][4]
        for i in range(s[5] // 16):
            nm, val, size, info, oth, shn = struct.unpack_from('<IIIBBH', d, s[4] + i * 16)
            if d[strtab + nm:d.index(b'\0', strtab + nm)] == fn.encode():
                addr = val
if addr is None:
    sys.exit(f"{fn} not in {prog}")

home = tempfile.mkdtemp()
env = dict(os.environ, HOME=home)

def cpu(argv):
    """Processor time of one run, in ms, and its output."""
    with tempfile.TemporaryFile() as out:
        p = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=out,
                             stderr=subprocess.STDOUT)
        _, status, ru = os.wait4(p.pid, 0)
        p.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        text = out.read().decode(errors='replace')
    if p.returncode:
        sys.exit(f"{argv} failed ({p.returncode}): {text}")
    return (ru.ru_utime + ru.ru_stime) * 1000.0, text

session = [kvt, "-batch", "-nx", "-ex", f"break {fn}", prog]
lookup = [srcfind, "-f", "-e", prog, "%x" % addr]
quit_only = [kvt, "-batch", "-nx", "-ex", "quit", prog]
bare = [kvt, "-batch", "-nx", "-ex", "quit"]
print("kvt:", cpu(session)[1].strip())
print("srcfind:", " ".join(cpu(lookup)[1].split()))
tk, ts, tq, tb = [], [], [], []
for _ in range(runs):
    tk.append(cpu(session)[0])
    ts.append(cpu(lookup)[0])
    tq.append(cpu(quit_only)[0])
    tb.append(cpu(bare)[0])
mk, ms, mq, mb = (statistics.median(t) for t in (tk, ts, tq, tb))
print(f"kvt start-up, no program:    {mb:8.1f} ms processor time (median of {runs})")
print(f"kvt start-up:                {mq:8.1f} ms")
print(f"kvt start-up, break {fn}: {mk:8.1f} ms")
print(f"srcfind -f {addr:#x}:       {ms:8.1f} ms")
print(f"ratio kvt/srcfind: {mk / ms:.2f} (aim at most 3)")
os.rmdir(home)
PY
