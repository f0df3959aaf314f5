#!/bin/sh
# The debugger's DWARF benchmark on the lookup benchmark's program (gen.py:
# 20,000 functions in 200 files, about 21 MB of DWARF): start-up with the
# partial symbols, the lookup behind the first "break fn_123_45", start-up
# with an embedded index (written by "save kvt-index"), reading everything
# at once (-readnow), and the peak memory after loading against the debug
# sections' size; then the source and search commands over the same
# program ("list FN", "info functions" with a pattern and without,
# "complete break fn_12", each less the start-up), and the end of a
# 100,000-line source listed again once its line offsets are known.
# FILES and FUNCS make a smaller program, FN names the function to break at.
set -eu
BUILD=${BUILD:-build/release}
FILES=${FILES:-200}
FUNCS=${FUNCS:-100}
FN=${FN:-fn_123_45}
here=$(cd "$(dirname "$0")" && pwd)
work=${TMPDIR:-/tmp}/dwarf-bench-kvt-$FILES-$FUNCS
prog=$work/prog.elf
kvt=$BUILD/bin/kvt
mkdir -p "$work"
if [ ! -f "$prog" ] || [ "$here/gen.py" -nt "$prog" ]; then
  rm -rf "$work/src"
  python3 "$here/gen.py" "$work/src" "$FILES" "$FUNCS"
  ls "$work"/src/*.c | xargs -P 4 -I{} sh -c \
    'clang --target=arm-none-eabi -march=armv4t -O0 -gdwarf-4 -c "$1" -o "${1%.c}.o"' sh {}
  ld.lld -e _start -Ttext=0x8000 -o "$prog" "$work"/src/*.o
fi
if [ ! -f "$work/prog-index.elf" ] || [ "$prog" -nt "$work/prog-index.elf" ]; then
  "$kvt" --batch -nx -ex "save kvt-index $work" "$prog"
  python3 "$here/../../tests/fixtures/index/embed.py" "$prog" "$work/prog-index.elf" .kvt_index \
    "$work/prog.elf.kvt-index"
fi
dbg=$(python3 - "$prog" <<'PY'
import struct, sys
d = open(sys.argv[1], 'rb').read()
shoff = struct.unpack_from('<I', d, 0x20)[0]
n, strndx = struct.unpack_from('<HH', d, 0x30)
sh = [struct.unpack_from('<10I', d, shoff + i * 40) for i in range(n)]
names = sh[strndx][4]
print(sum(s[5] for s in sh if d[names + s[0]:].startswith(b'.debug_')))
PY
)
echo "debug sections: $((dbg / 1048576)) MB"

# The best of three runs of a session: its time and its peak memory.
best() {
  label=$1; shift
  t_best=""; rss_best=""
  for _ in 1 2 3; do
    start=$(date +%s.%N)
    /usr/bin/time -f "%M" -o "$work/rss" "$kvt" --batch -nx "$@" > /dev/null 2>&1
    end=$(date +%s.%N)
    t=$(echo "($end - $start) * 1000" | bc)
    rss=$(cat "$work/rss")
    if [ -z "$t_best" ] || [ "$(echo "$t < $t_best" | bc)" = 1 ]; then t_best=$t; rss_best=$rss; fi
  done
  printf '%-34s %8.0f ms  peak %5d MB\n' "$label" "$t_best" $((rss_best / 1024))
}
best "start-up (partial symbols)" -ex quit "$prog"
best "start-up, break $FN" -ex "break $FN" -ex quit "$prog"
best "start-up with the index" -ex quit "$work/prog-index.elf"
best "index, break $FN" -ex "break $FN" -ex quit "$work/prog-index.elf"
best "-readnow" -readnow -ex quit "$prog"

# ms_best LABEL ARGS...: the best of three sessions' times, in ms, as a
# number only.
ms_best() {
  b=""
  for _ in 1 2 3; do
    start=$(date +%s.%N)
    "$kvt" --batch -nx "$@" > /dev/null 2>&1
    end=$(date +%s.%N)
    t=$(echo "($end - $start) * 1000" | bc)
    if [ -z "$b" ] || [ "$(echo "$t < $b" | bc)" = 1 ]; then b=$t; fi
  done
  echo "$b"
}
# more LABEL BASE ARGS...: what ARGS cost beyond the session BASE.
more() {
  label=$1 base=$2; shift 2
  t=$(ms_best "$@")
  printf '%-34s %8.1f ms beyond start-up\n' "$label" "$(echo "$t - $base" | bc)"
}
up=$(ms_best -ex quit "$prog")
more "list $FN" "$up" -ex "list $FN" -ex quit "$prog"
more "info functions fn_123_" "$up" -ex "info functions fn_123_" -ex quit "$prog"
more "info functions (all)" "$up" -ex "info functions" -ex quit "$prog"
more "complete break fn_12" "$up" -ex "complete break fn_12" -ex quit "$prog"

# A source of 100,000 lines whose one function sits at the end.
big=$work/big
if [ ! -f "$big/big.elf" ]; then
  mkdir -p "$big"
  python3 - "$big/big.c" <<'PY'
import sys
with open(sys.argv[1], "w") as f:
    for i in range(99990):
        f.write(f"/* line {i + 1} of a long source, there to be listed past */\n")
    f.write("int big_end(int v) {\n  v += 1;\n  return v;\n}\n")
    f.write("int _start(void) { return big_end(1); }\n")
PY
  clang --target=arm-none-eabi -march=armv4t -O0 -gdwarf-4 -c "$big/big.c" -o "$big/big.o"
  ld.lld -e _start -Ttext=0x8000 -o "$big/big.elf" "$big/big.o"
fi
# The first listing reads the file and its line offsets; 50 more listings
# near its end, less that session, give the time of one.
once=$(ms_best -ex "list big.c:99980" -ex quit "$big/big.elf")
set --
for i in $(seq 1 50); do set -- "$@" -ex "list big.c:$((99930 + i))"; done
t=$(ms_best -ex "list big.c:99980" "$@" -ex quit "$big/big.elf")
printf '%-34s %8.2f ms a listing\n' "end of a 100,000-line source" "$(echo "($t - $once) / 50" | bc -l)"
