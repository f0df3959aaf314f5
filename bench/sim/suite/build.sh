#!/bin/bash
# Builds the simulator suite's programs (src/) into elf/ with clang
# --target=arm-none-eabi and ld.lld against newlib (Debian's
# libnewlib-arm-none-eabi and libnewlib-dev: its C library and its
# semihosting start-up and system calls, rdimon), and the suite's own
# compiler helpers (src/builtins.c, always ARM state).  Then checks them:
# every program under qemu-arm prints the same as the same source built
# for the host and run natively, in every variant, and as the expected
# text the end-to-end test compares with (tests/e2e/simsuite/); fptest's
# every case agrees with Python (fpcheck.py).
#   bash bench/sim/suite/build.sh            build and check
#   bash bench/sim/suite/build.sh --expect   also write the expected texts
# The built files are committed; only a rebuild needs newlib.
set -euo pipefail
cd "$(dirname "$0")"
here=$(pwd)
root=$(cd ../../.. && pwd)
expect_dir=$root/tests/e2e/simsuite
write_expect=no
[ "${1:-}" = --expect ] && write_expect=yes

NEWLIB=${NEWLIB:-/usr/lib/arm-none-eabi}
if [ ! -f "$NEWLIB/newlib/libc.a" ] || [ ! -f "$NEWLIB/include/stdio.h" ]; then
  echo "build.sh: newlib for arm-none-eabi is not installed under $NEWLIB" >&2
  echo "  (apt-get install --no-install-recommends libnewlib-arm-none-eabi libnewlib-dev)" >&2
  exit 1
fi
QEMU=${QEMU_ARM:-$(command -v qemu-arm || true)}
HOSTCC=${HOSTCC:-cc}

TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
CC=(clang --target=arm-none-eabi -mfloat-abi=soft)
COMMON=(-std=gnu11 -ffunction-sections -fdata-sections -ffp-contract=off -fno-common -Wall -Wextra -Werror
        -isystem "$NEWLIB/include" -fdebug-compilation-dir=. "-fdebug-prefix-map=$here=.")

# The test argument of each program: small, so that the end-to-end test
# stays quick even under the sanitizer build of run.
test_arg() {
  case $1 in
    sha256) echo 4 ;; nbody) echo 60 ;; sort) echo 20000 ;; bf) echo 1 ;; matmul) echo 1 ;;
    strhash) echo 1 ;; lz) echo 48 ;; interwork) echo 2 ;; script) echo 1 ;;
    *) echo "" ;;
  esac
}
PROGRAMS=(sha256 nbody sort bf matmul strhash lz interwork script)
# Variants: the state and architecture, and the newlib built for it.
# ld.lld (of LLVM 14) makes no ARMv4T veneers: it joins the states with
# BLX even in ARMv4T programs (and says so), so the plain Thumb variant
# calls across through BLX like the ARMv5TE one.  ARMv4T interworking
# through BX is the variant built with long calls (every call through a
# register, a Thumb BL to a BX).
arch_of() {
  case $1 in
    arm) echo "-march=armv4t -marm" ;;
    thumb) echo "-march=armv4t -mthumb" ;;
    thumb5te) echo "-march=armv5te -mthumb" ;;
    thumbbx) echo "-march=armv4t -mthumb -mlong-calls" ;;
  esac
}
lib_of() {
  case $1 in
    arm) echo "$NEWLIB/newlib" ;;
    *) echo "$NEWLIB/newlib/thumb/nofp" ;;
  esac
}
# Debugging information on two programs, so the debugger can be tried on
# them; the rest go without.
debug_of() {
  case $1 in
    script-arm-O0|nbody-thumb-O2) echo -gdwarf-4 ;;
    *) echo -g0 ;;
  esac
}

# The helpers, once: ARM state, -O2, as a run-time library would be.
"${CC[@]}" "${COMMON[@]}" -march=armv4t -marm -O2 -g0 -c src/builtins.c -o "$TMP/builtins.o"
"${CC[@]}" -march=armv4t -marm -c src/builtins_entry.S -o "$TMP/builtins_entry.o"

# link OUT VARIANT OBJECTS...: with newlib's start-up, C library and
# system calls (ld.lld's note that it links no BLX for ARMv4T is expected).
link() {
  local out=$1 variant=$2 lib
  shift 2
  lib=$(lib_of "$variant")
  ld.lld -z max-page-size=4096 --gc-sections -T link.ld -o "elf/$out" "$lib/rdimon-crt0.o" "$@" \
    "$TMP/builtins.o" "$TMP/builtins_entry.o" --start-group "$lib/libc.a" "$lib/librdimon.a" --end-group \
    2> "$TMP/ld.err" || { cat "$TMP/ld.err" >&2; exit 1; }
  grep -v 'lld uses blx instruction, no object with architecture supporting' "$TMP/ld.err" >&2 || true
}

# program NAME VARIANT OPT: elf/NAME-VARIANT-OPT.elf from src/NAME.c.
program() {
  local name=$1 variant=$2 opt=$3 out=$1-$2-$3
  "${CC[@]}" "${COMMON[@]}" $(arch_of "$variant") "-$opt" $(debug_of "$out") -c "src/$name.c" -o "$TMP/$out.o"
  link "$out.elf" "$variant" "$TMP/$out.o"
}

rm -rf elf
mkdir -p elf
built=()
for p in "${PROGRAMS[@]}"; do
  variants=(arm thumb)
  case $p in nbody|interwork) variants+=(thumb5te thumbbx) ;; esac
  for v in "${variants[@]}"; do
    for o in O0 O2; do
      program "$p" "$v" "$o"
      built+=("$p-$v-$o")
    done
  done
done
for v in arm thumb; do
  program fptest "$v" O2
done
# The interworking micro-benchmark: ARMv4T (BX) and ARMv5TE (BLX).
for a in v4t v5te; do
  arch=-march=armv${a#v}
  "${CC[@]}" "${COMMON[@]}" $arch -marm -O2 -g0 -c src/iwmicro.c -o "$TMP/iwmicro-$a.o"
  "${CC[@]}" $arch -c src/iwmicro.S -o "$TMP/iwmicro-asm-$a.o"
  link "iwmicro-$a.elf" arm "$TMP/iwmicro-$a.o" "$TMP/iwmicro-asm-$a.o"
done
# The micro-benchmark of code written over and over (ARMv4T): stores into
# the 4 KB pages of loops that run.
"${CC[@]}" "${COMMON[@]}" -march=armv4t -marm -O2 -g0 -c src/codewrite.c -o "$TMP/codewrite.o"
"${CC[@]}" -march=armv4t -c src/codewrite.S -o "$TMP/codewrite-asm.o"
link codewrite.elf arm "$TMP/codewrite.o" "$TMP/codewrite-asm.o"
echo "built $(ls elf | wc -l) programs, $(du -sk elf | cut -f1) KB"

# --- checks ---------------------------------------------------------------
[ -n "$QEMU" ] || { echo "qemu-arm is not installed: the outputs are not checked" >&2; exit 0; }
fail=0
# The portable programs built for the host: what they print is the
# reference that every ARM variant must print too.
for p in "${PROGRAMS[@]}"; do
  "$HOSTCC" -std=gnu11 -O2 -ffp-contract=off -fno-strict-aliasing -Wall -Wextra -o "$TMP/$p-host" "src/$p.c"
  "$TMP/$p-host" "$(test_arg "$p")" > "$TMP/$p.host" || { echo "host build of $p: exit $?" >&2; fail=1; }
  if [ "$write_expect" = yes ]; then
    mkdir -p "$expect_dir"
    cp "$TMP/$p.host" "$expect_dir/$p.out"
  elif ! cmp -s "$TMP/$p.host" "$expect_dir/$p.out"; then
    echo "host build of $p differs from $expect_dir/$p.out" >&2
    fail=1
  fi
done
for b in "${built[@]}"; do
  p=${b%%-*}
  st=0
  timeout 120 "$QEMU" "elf/$b.elf" "$(test_arg "$p")" > "$TMP/$b.qemu" 2>&1 || st=$?
  if [ $st != 0 ] || ! cmp -s "$TMP/$b.qemu" "$TMP/$p.host"; then
    echo "MISMATCH: $b under qemu-arm (status $st) differs from the host build:" >&2
    diff "$TMP/$p.host" "$TMP/$b.qemu" >&2 || true
    fail=1
  fi
done
for v in arm thumb; do
  timeout 120 "$QEMU" "elf/fptest-$v-O2.elf" v > "$TMP/fp-$v.v"
  python3 fpcheck.py < "$TMP/fp-$v.v" > "$TMP/fp-$v.out" || { echo "fptest-$v-O2: see above" >&2; fail=1; }
  timeout 120 "$QEMU" "elf/fptest-$v-O2.elf" > "$TMP/fp-$v.plain" || { echo "fptest-$v-O2: exit $?" >&2; fail=1; }
  cmp -s "$TMP/fp-$v.plain" "$TMP/fp-$v.out" || { echo "fptest-$v-O2: its hashes differ from Python's" >&2; fail=1; }
done
if [ "$write_expect" = yes ]; then
  cp "$TMP/fp-arm.out" "$expect_dir/fptest.out"
elif ! cmp -s "$TMP/fp-arm.out" "$expect_dir/fptest.out"; then
  echo "fptest: Python's hashes differ from $expect_dir/fptest.out" >&2
  fail=1
fi
for a in v4t v5te; do
  for form in none-arm arm-arm arm-thumb none-thumb thumb-arm thumb-thumb; do
    "$QEMU" "elf/iwmicro-$a.elf" "$form" 1000 > /dev/null || { echo "iwmicro-$a $form: exit $?" >&2; fail=1; }
  done
done
# (Each form's sum is checked against the driver's own working out.)
st=0
timeout 120 "$QEMU" elf/codewrite.elf all 1000 > "$TMP/codewrite.qemu" 2>&1 || st=$?
if [ $st != 0 ]; then
  echo "codewrite under qemu-arm: exit $st" >&2
  cat "$TMP/codewrite.qemu" >&2
  fail=1
elif [ "$write_expect" = yes ]; then
  cp "$TMP/codewrite.qemu" "$expect_dir/codewrite.out"
elif ! cmp -s "$TMP/codewrite.qemu" "$expect_dir/codewrite.out"; then
  echo "codewrite: qemu-arm's output differs from $expect_dir/codewrite.out" >&2
  fail=1
fi
[ $fail = 0 ] && echo "all outputs agree"
exit $fail
