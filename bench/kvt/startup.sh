#!/usr/bin/env bash
# The debugger's start-up with a first breakpoint on a big program: a
# generated C program of 20,000 functions f0 .. f19999 (FILES files, 200 by
# default) linked with the test run-time, then `kvt -batch -nx -ex 'break
# f19999'` against srcfind's first answer for the address of f19999 on the
# same file.  Processor time (user + system) and page faults of alternating
# runs, medians; the aim is a ratio of at most 3.  BASE=DIR also measures
# DIR/bin/kvt (a build of another commit) in the same runs, side by side.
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
base=${BASE:+$BASE/bin/kvt}
[ -x "$kvt" ] && [ -x "$srcfind" ] || { echo "kvt or srcfind not built"; exit 0; }
[ -z "$base" ] || [ -x "$base" ] || { echo "$base not built"; exit 1; }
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

python3 - "$kvt" "$srcfind" "$prog" "$RUNS" "f$((FUNCS - 1))" "$base" <<'PY'
import os, statistics, struct, subprocess, sys, tempfile
kvt, srcfind, prog, runs, fn, base = sys.argv[1:3] + [sys.argv[3], int(sys.argv[4])] + sys.argv[5:7]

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
    """Processor time of one run, in ms, its output and its page faults."""
    with tempfile.TemporaryFile() as out:
        p = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=out,
                             stderr=subprocess.STDOUT)
        _, status, ru = os.wait4(p.pid, 0)
        p.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        text = out.read().decode(errors='replace')
    if p.returncode:
        sys.exit(f"{argv} failed ({p.returncode}): {text}")
    return (ru.ru_utime + ru.ru_stime) * 1000.0, text, ru.ru_minflt + ru.ru_majflt

def runs_of(k):
    return {"session": [k, "-batch", "-nx", "-ex", f"break {fn}", prog],
            "quit": [k, "-batch", "-nx", "-ex", "quit", prog],
            "bare": [k, "-batch", "-nx", "-ex", "quit"]}

lookup = [srcfind, "-f", "-e", prog, "%x" % addr]
builds = {"kvt": runs_of(kvt)}
if base:
    builds["base"] = runs_of(base)
print("kvt:", cpu(builds["kvt"]["session"])[1].strip())
if base and cpu(builds["base"]["session"])[1] != cpu(builds["kvt"]["session"])[1]:
    sys.exit("the two builds' sessions differ in their output")
print("srcfind:", " ".join(cpu(lookup)[1].split()))
times = {(b, r): [] for b in builds for r in builds[b]}
faults = {(b, r): [] for b in builds for r in builds[b]}
times["srcfind"], faults["srcfind"] = [], []
for _ in range(runs):
    t, _, f = cpu(lookup)
    times["srcfind"].append(t)
    faults["srcfind"].append(f)
    for b in builds:
        for r, argv in builds[b].items():
            t, _, f = cpu(argv)
            times[(b, r)].append(t)
            faults[(b, r)].append(f)
med = {k: statistics.median(v) for k, v in times.items()}
mf = {k: statistics.median(v) for k, v in faults.items()}
for b in builds:
    name = "kvt" if b == "kvt" else f"base kvt ({base})"
    print(f"{name}:")
    print(f"  start-up, no program:    {med[(b, 'bare')]:8.1f} ms processor time (median of {runs}), "
          f"{mf[(b, 'bare')]:.0f} page faults")
    print(f"  start-up:                {med[(b, 'quit')]:8.1f} ms, {mf[(b, 'quit')]:.0f} page faults")
    print(f"  start-up, break {fn}: {med[(b, 'session')]:8.1f} ms, {mf[(b, 'session')]:.0f} page faults")
print(f"srcfind -f {addr:#x}:     {med['srcfind']:8.1f} ms, {mf['srcfind']:.0f} page faults")
if base:
    print(f"ratio base kvt/srcfind: {med[('base', 'session')] / med['srcfind']:.2f}")
print(f"ratio kvt/srcfind: {med[('kvt', 'session')] / med['srcfind']:.2f} (aim at most 3)")
os.rmdir(home)
PY
