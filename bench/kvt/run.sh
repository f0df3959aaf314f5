#!/usr/bin/env bash
# Start-up time of the debugger with no program: `kvt --batch -ex quit`, the
# best and the median of 50 runs in milliseconds (the aim is under 20 ms).
set -euo pipefail
kvt="$BUILD/bin/kvt"
[ -x "$kvt" ] || { echo "kvt not built"; exit 0; }
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
python3 - "$kvt" "$home" <<'PY'
import os, subprocess, sys, time
kvt, home = sys.argv[1], sys.argv[2]
env = dict(os.environ, HOME=home)
times = []
for _ in range(50):
    t0 = time.perf_counter()
    subprocess.run([kvt, "--batch", "-ex", "quit"], env=env, check=True,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    times.append((time.perf_counter() - t0) * 1000.0)
times.sort()
print(f"kvt --batch -ex quit: best {times[0]:.2f} ms, median {times[len(times) // 2]:.2f} ms")
PY

# Machine-interface throughput: 100,000 pipelined -list-features and as
# many -kvt-show width, written ahead of the answers; commands a second
# (the aims are over 50,000 and 20,000).
python3 - "$kvt" "$home" <<'PY'
import os, subprocess, sys, threading, time
kvt, home = sys.argv[1], sys.argv[2]
env = dict(os.environ, HOME=home)
for command in ("-list-features", "-kvt-show width"):
    n = 100000
    data = ("%s\n" % command * n + "-kvt-exit\n").encode()
    t0 = time.perf_counter()
    p = subprocess.Popen([kvt, "--nx", "-q", "--interpreter=mi"], env=env,
                         stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    writer = threading.Thread(target=lambda: (p.stdin.write(data), p.stdin.close()))
    writer.start()
    records = sum(1 for line in p.stdout if line.startswith(b"^done"))
    p.wait()
    writer.join()
    dt = time.perf_counter() - t0
    print(f"mi {command}: {records} answers in {dt:.2f} s, {records / dt:,.0f} commands/s")
PY
bash "$(dirname "$0")/ada-tasks.sh"

# Ada name lookups on 200,000 globals.
bash "$(dirname "$0")/ada-names.sh"

# Objective-C selectors and method breakpoints over 20,000 method symbols.
bash "$(dirname "$0")/objc-methods.sh"
