#!/usr/bin/env bash
# Times ARM links through oxl-link beside ld.lld on the same objects: the
# 20,000-function program built for Thumb-2 (ARMv7-A) linked with garbage
# collection (half of the functions are called, half collected), and a
# program of 2,000 ARM calls across a 64 MB gap (one long-branch stub each;
# the stub sizing passes are printed).  BUILD names a build tree with
# bin/oxl-link (the release one for figures).
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work" <<'PY'
import sys
w = sys.argv[1]
with open(w + "/big.c", "w") as f:
    for i in range(20000):
        f.write(f"int function_{i}(int x) {{ int y = x * {i}; return y + {i % 7}; }}\n")
    f.write("int _start(void) { int s = 0;\n")
    for i in range(0, 20000, 2):
        f.write(f"  s += function_{i}(s);\n")
    f.write("  return s; }\n")
with open(w + "/near.c", "w") as f:
    for i in range(2000):
        f.write(f"int far_{i}(int);\nint call_{i}(int x) {{ return far_{i}(x) + 1; }}\n")
    f.write("int _start(void) { int s = 0;\n")
    for i in range(2000):
        f.write(f"  s += call_{i}(s);\n")
    f.write("  return s; }\n")
with open(w + "/far.c", "w") as f:
    for i in range(2000):
        f.write(f"__attribute__((section(\".far\"))) int far_{i}(int x) {{ return x + {i}; }}\n")
PY
CC=(clang --target=arm-none-eabi -ffreestanding -nostdlib -ffunction-sections -O1 -g0 -c)
"${CC[@]}" -march=armv7-a -mthumb "$work/big.c" -o "$work/big.o"
"${CC[@]}" -march=armv5te -marm "$work/near.c" -o "$work/near.o"
"${CC[@]}" -march=armv5te -marm "$work/far.c" -o "$work/far.o"

timed() {
  python3 - "$@" <<'PY'
import resource, subprocess, sys, time
label, args = sys.argv[1], sys.argv[2:]
best = None
for _ in range(5):
    t = time.time()
    out = subprocess.run(args, check=True, capture_output=True, text=True).stdout
    best = min(best or 1e9, time.time() - t)
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024.0
extra = " ".join(l for l in out.splitlines() if "passes" in l)
print(f"{label}: {1000 * best:.0f} ms (best of 5), peak {peak:.1f} MB {extra}")
PY
}
link="$BUILD/bin/oxl-link"
timed "oxl-link Thumb-2 20,000 functions --gc-sections" "$link" -o "$work/big.elf" -e _start --gc-sections \
  -T .text=0x8000 "$work/big.o"
timed "ld.lld   Thumb-2 20,000 functions --gc-sections" ld.lld -static -e _start --gc-sections -Ttext=0x8000 \
  -o "$work/big-lld.elf" "$work/big.o"
timed "oxl-link 2,000 calls across 64 MB" "$link" --print-stub-passes -o "$work/far.elf" -e _start \
  -T .text=0x8000 -T .far=0x4008000 "$work/near.o" "$work/far.o"
cat > "$work/far.lds" <<'LDS'
SECTIONS { .text 0x8000 : { *(.text*) } .far 0x4008000 : { *(.far) } }
LDS
timed "ld.lld   2,000 calls across 64 MB" ld.lld -static -e _start -T "$work/far.lds" -o "$work/far-lld.elf" \
  "$work/near.o" "$work/far.o"
