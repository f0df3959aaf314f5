#!/bin/sh
# The Python layer's costs, timed inside the session (perf_counter around
# each operation, so start-up and loading do not count) on programs built
# here, under the simulator:
# - `kvt --batch -ex quit` with Python, against the interpreter alone
#   (aims: under 20 ms; Python alone about 10 ms);
# - `print pairs` of 10,000 structures through a two-child printer with
#   "print elements" unlimited (aim under 0.3 s);
# - `print big`, an int[65536], with three look-ups that claim nothing
#   (aim under 0.2 s) and with none; and the same print with Python and
#   without (aim within 10%);
# - a walk of 1,000 frames with older(), name() and pc() (aim under 50 ms);
# - read_memory of 1 MB (aim under 20 ms);
# - breakpoints() over 1,000 breakpoints (aim under 5 ms).
set -eu
BUILD=${BUILD:-build/release}
here=$(cd "$(dirname "$0")" && pwd)
fx=$here/../../tests/fixtures
kvt=$BUILD/bin/kvt
[ -x "$kvt" ] || { echo "kvt not built"; exit 0; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$here/../arm-lib.sh"

LDS=$fx/rt/link.ld arm_program "$work/data.elf" "$here/data.c"
LDS=$fx/rt/link.ld arm_program "$work/deep.elf" "$here/../frame/deep.c" -DDEPTH=1000

python3 - "$kvt" "$work" <<'PY'
import os, subprocess, sys, time
kvt, work = sys.argv[1:3]
env = dict(os.environ, HOME=work)

def best_run(argv, n=30):
    times = []
    for _ in range(n):
        t0 = time.perf_counter()
        subprocess.run(argv, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=False)
        times.append((time.perf_counter() - t0) * 1000.0)
    times.sort()
    return times[0], times[len(times) // 2]

b, m = best_run([kvt, "--nx", "--batch", "-ex", "quit"])
print(f"kvt --batch -ex quit: best {b:.1f} ms, median {m:.1f} ms")
b, m = best_run([sys.executable, "-c", "pass"])
print(f"python3 -c pass: best {b:.1f} ms, median {m:.1f} ms")

# One session per measurement; the script prints "NAME SECONDS".
def session(prog, setup, body, extra_env=None):
    script = os.path.join(work, "bench.py")
    with open(script, "w") as f:
        f.write("import kvt, time\n")
        f.write("kvt.execute('target sim')\nkvt.execute('load')\n")
        f.write(setup + "\n")
        f.write("t0 = time.perf_counter()\n" + body + "\n")
        f.write("print('TIME', time.perf_counter() - t0)\n")
    out = subprocess.run([kvt, "--nx", "--batch", prog, "-x", script],
                         env=dict(env, **(extra_env or {})), stdin=subprocess.DEVNULL,
                         capture_output=True, text=True).stdout
    for line in out.splitlines():
        if line.startswith("TIME "):
            return float(line.split()[1])
    raise SystemExit("no time from the session:\n" + out[-2000:])

data = os.path.join(work, "data.elf")
deep = os.path.join(work, "deep.elf")
stop_data = "kvt.execute('break data.c:21')\nkvt.execute('run')\nkvt.execute('set print elements 0')"
printer = '''
class PairPrinter:
    def __init__(self, v): self.v = v
    def to_string(self): return "pair"
    def children(self):
        yield ("first", self.v["first"])
        yield ("second", self.v["second"])
kvt.pretty_printers.append(lambda v: PairPrinter(v) if v.type.strip_typedefs().tag == "pair" else None)
'''
t = min(session(data, stop_data + printer, "kvt.execute('print pairs', to_string=True)") for _ in range(3))
print(f"print pairs, 10,000 structures through a two-child printer: {t * 1000:.0f} ms")
none3 = "\nfor _ in range(3): kvt.pretty_printers.append(lambda v: None)"
t3 = min(session(data, stop_data + none3, "kvt.execute('print big', to_string=True)") for _ in range(3))
t0 = min(session(data, stop_data, "kvt.execute('print big', to_string=True)") for _ in range(3))
print(f"print big, int[65536], three look-ups claiming nothing: {t3 * 1000:.0f} ms; none: {t0 * 1000:.0f} ms")
# The same print with and without Python, as the difference of two whole
# sessions (with and without the print), since "maint time" does not time
# commands given with -ex.
def print_cost(extra_env):
    base = [kvt, "--nx", "--batch", data, "-ex", "target sim", "-ex", "load",
            "-ex", "break data.c:21", "-ex", "run", "-ex", "set print elements 0"]
    def best(argv):
        runs = []
        for _ in range(5):
            t = time.perf_counter()
            subprocess.run(argv, env=dict(env, **extra_env), stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            runs.append(time.perf_counter() - t)
        return min(runs)
    return best(base + ["-ex", "output big"]) - best(base)
with_py = print_cost({})
without_py = print_cost({"PYTHONHOME": "/nonexistent"})
print(f"output big, whole sessions: with Python {with_py * 1000:.0f} ms, without {without_py * 1000:.0f} ms")
walk = '''
f = kvt.selected_frame()
n = 0
while f is not None:
    f.name(); f.pc(); n += 1
    f = f.older()
'''
t = min(session(deep, "kvt.execute('break bottom')\nkvt.execute('run')", walk) for _ in range(3))
print(f"walk of 1,000 frames with older(), name(), pc(): {t * 1000:.1f} ms")
t = min(session(data, stop_data, "kvt.inferiors()[0].read_memory(0x100000, 1 << 20)") for _ in range(3))
print(f"read_memory of 1 MB: {t * 1000:.1f} ms")
bps = "for i in range(1000): kvt.execute('break data.c:21', to_string=True)"
t = min(session(data, bps, "kvt.breakpoints()") for _ in range(3))
print(f"breakpoints() over 1,000 breakpoints: {t * 1000:.2f} ms")
PY
