#!/bin/sh
# The lookup benchmark: a generated ARM program of 20,000 functions (200
# files of 100), then srcfind's time to the first answer, its throughput
# over 100,000 addresses from standard input, and its peak memory against
# the size of the debug sections.
set -eu
BUILD=${BUILD:-build/release}
here=$(cd "$(dirname "$0")" && pwd)
work=${TMPDIR:-/tmp}/dwarf-bench
prog=$work/prog.elf
srcfind=$BUILD/bin/srcfind
mkdir -p "$work"
if [ ! -f "$prog" ] || [ "$here/gen.py" -nt "$prog" ]; then
  rm -rf "$work/src"
  python3 "$here/gen.py" "$work/src" 200 100
  ls "$work"/src/*.c | xargs -P 8 -I{} sh -c \
    'clang --target=arm-none-eabi -march=armv4t -O0 -gdwarf-4 -c "$1" -o "${1%.c}.o"' sh {}
  ld.lld -e _start -Ttext=0x8000 -o "$prog" "$work"/src/*.o
fi

# Addresses: every function's first instruction and points inside, from the
# symbol table, 100,000 in a shuffled order.
python3 - "$prog" "$work/addrs.txt" <<'PY'
import random, struct, sys
d = open(sys.argv[1], 'rb').read()
shoff = struct.unpack_from('<I', d, 0x20)[0]
n = struct.unpack_from('<H', d, 0x30)[0]
sh = [struct.unpack_from('<10I', d, shoff + i * 40) for i in range(n)]
funcs = []
dbg = 0
for s in sh:
    if s[1] == 2:
        for i in range(s[5] // 16):
            nm, val, size, info, oth, shn = struct.unpack_from('<IIIBBH', d, s[4] + i * 16)
            if info & 15 == 2 and size:
                funcs.append((val, size))
names = sh[struct.unpack_from('<H', d, 0x32)[0]]
for s in sh:
    nm = d[names[4] + s[0]:d.index(b'\0', names[4] + s[0])]
    if nm.startswith(b'.debug_'):
        dbg += s[5]
random.seed(1)
addrs = []
while len(addrs) < 100000:
    v, size = random.choice(funcs)
    addrs.append(v + random.randrange(0, size, 4))
open(sys.argv[2], 'w').write(''.join('%x\n' % a for a in addrs))
print('functions: %d, debug sections: %.1f MB' % (len(funcs), dbg / 1e6))
open(sys.argv[2] + '.dbg', 'w').write(str(dbg))
PY

last=$(tail -n 1 "$work/addrs.txt")
start=$(date +%s.%N)
"$srcfind" -f -e "$prog" "$last" > /dev/null
end=$(date +%s.%N)
echo "first answer: $(echo "$end - $start" | bc) s"

start=$(date +%s.%N)
/usr/bin/time -f "%M" -o "$work/rss" "$srcfind" -f -e "$prog" < "$work/addrs.txt" > "$work/out.txt"
end=$(date +%s.%N)
secs=$(echo "$end - $start" | bc)
echo "100000 addresses: $secs s, $(echo "100000 / $secs" | bc) addresses/s"
unknown=$(grep -c '^??:0' "$work/out.txt" || true)
echo "unanswered: $unknown"
rss=$(cat "$work/rss")
dbg=$(cat "$work/addrs.txt.dbg")
echo "peak memory: $((rss / 1024)) MB; debug sections: $((dbg / 1048576)) MB"

# Once every unit is decoded: the same addresses four times over.
cat "$work/addrs.txt" "$work/addrs.txt" "$work/addrs.txt" "$work/addrs.txt" > "$work/addrs4.txt"
start=$(date +%s.%N)
"$srcfind" -f -e "$prog" < "$work/addrs4.txt" > /dev/null
end=$(date +%s.%N)
secs4=$(echo "$end - $start" | bc)
echo "400000 addresses: $secs4 s; after the first 100000: $(echo "300000 / ($secs4 - $secs)" | bc) addresses/s"

# Hostile shape: 30,000 tiny units, asked in file order so that every query
# reads one more unit.  Linear work per query keeps this well under a second.
python3 "$here/tiny_units.py" "$work/tiny.elf" "$work/tiny.txt" 30000
start=$(date +%s.%N)
"$srcfind" -e "$work/tiny.elf" < "$work/tiny.txt" > "$work/tiny.out"
end=$(date +%s.%N)
echo "30000 tiny units, one query each: $(echo "$end - $start" | bc) s; unanswered: $(grep -c '^??' "$work/tiny.out" || true)"
