#!/usr/bin/env bash
# Host instructions per simulated instruction of the ARM and Thumb forms,
# one kernel at a time: 32 copies of a form in a loop of passes (or a whole inner
# loop), counted under callgrind less the same loop without the form, and
# with TIME=1 the processor time of a longer run against qemu-arm (medians
# of alternating runs; qemu-arm drops the results of the 32 copies that the
# next copy overwrites, so only the `loop-` kernels compare).
#   bash bench/sim/kernels.sh BUILD/bin/run [KERNEL...]
# Each kernel is NAME: the form, `;` between instructions; a NAME starting
# with `loop-` is a whole pass of its own (see below), one starting with
# `t-` a Thumb form (or, `t-loop-`, a Thumb pass), measured against the
# empty Thumb loop.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../bench-lib.sh"
run=$(realpath "$1")
shift
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
passes=${KERNEL_PASSES:-2000}
time_passes=${KERNEL_TIME_PASSES:-4000000}

declare -A form=(
  [add]="add r0, r0, r1"
  [mul]="mul r0, r1, r2"
  [muls]="muls r0, r1, r2"
  [mla]="mla r0, r1, r2, r0"
  [umull]="umull r3, r4, r1, r2"
  [smull]="smull r3, r4, r1, r2"
  [umlal]="umlal r3, r4, r1, r2"
  [smlals]="smlals r3, r4, r1, r2"
  [mulne]="mulne r0, r1, r2"
  [ldrh]="ldrh r3, [r8, #2]"
  [ldrh-reg]="ldrh r3, [r8, r9]"
  [ldrsh]="ldrsh r3, [r8, #6]"
  [ldrsb]="ldrsb r3, [r8, #3]"
  [strh]="strh r0, [r8, #4]"
  [ldrh-post]="ldrh r3, [r10], #2"
  [ldrbne]="ldrbne r3, [r8, #1]"
  [ror-reg]="eor r0, r0, r1, ror r2"
  [lsl-reg]="add r0, r0, r1, lsl r2"
  [movs-lsr-reg]="movs r0, r1, lsr r2"
  [ldmne]="ldmne r8, {r3, r4}"
  [stmne]="stmne r11, {r3, r4}"
  # One pass is the whole loop: 16 rounds of the matrix product's inner
  # loop; of a byte hash; of a SHA-256-like round (rotations by a register).
  [loop-matmul]="mov r3, #16; ldr r1, =data; ldr r2, =data + 64; 2: ldr r4, [r1], #4; ldr r5, [r2], #4; mla r6, r4, r5, r6; subs r3, r3, #1; bne 2b"
  [loop-hash]="mov r3, #16; ldr r1, =data; 2: ldrb r4, [r1], #1; ldrh r5, [r1, #2]; eor r6, r4, r6, ror #27; add r6, r6, r5; mul r6, r7, r6; subs r3, r3, #1; bne 2b"
  [loop-sha]="mov r3, #16; 2: mov r4, r6, ror r9; eor r4, r4, r6, ror r10; eor r4, r4, r6, lsr r11; add r5, r5, r4; and r4, r6, r5; bic r7, r5, r6; orr r4, r4, r7; add r6, r4, r6, ror r9; subs r3, r3, #1; bne 2b"
)
# Simulated instructions of a pass of each loop (its setup included).
declare -A loop_instrs=([loop-matmul]=83 [loop-hash]=113 [loop-sha]=161)
# Thumb forms, from r1 = 0x12345, r2 = 0x7FF1, r3 = 4, r4 = 7, r5 at the
# data, r6 and SP past memory to store into; r7 counts the passes.  `f` is a
# function that returns at once.
declare -A tform=(
  [t-adds]="adds r0, r0, r1"
  [t-adcs]="adcs r0, r1"
  [t-sbcs]="sbcs r0, r1"
  [t-muls]="muls r0, r2"
  [t-lsls-reg]="lsls r0, r3"
  [t-rors-reg]="rors r0, r4"
  [t-ldr-lit]="ldr r0, =0x12345678"
  [t-push-pop]="push {r2}; pop {r0}"
  [t-cmp-bne]="cmp r0, r1; bne 1f; 1:"
  [t-lsrs-bcs]="lsrs r0, r1, #1; bcs 1f; 1:"
  [t-bl]="bl f"
  # 16 rounds of a matrix product's inner loop, and of a hash of bytes with
  # a multiply.
  [t-loop-matmul]="movs r3, #16; ldr r1, =data; ldr r2, =data + 64; 3: ldr r4, [r1]; adds r1, #4; ldr r0, [r2]; adds r2, #4; muls r4, r0; adds r6, r6, r4; subs r3, #1; bne 3b"
  [t-loop-hash]="movs r3, #16; ldr r1, =data; 3: ldrb r4, [r1]; adds r1, #1; eors r6, r4; muls r6, r2; subs r3, #1; bne 3b"
)
loop_instrs+=([t-loop-matmul]=131 [t-loop-hash]=98)

# copies_of NAME COPIES BODY LOOP-PATTERN: the kernel's body COPIES times
# (once where NAME matches LOOP-PATTERN: the body is a loop of its own).
copies_of() {
  [ "$2" -gt 0 ] || return 0
  if [[ $1 == $4 ]]; then
    printf '%s\n' "$3"
  else
    echo "        .rept $2"
    printf '%s\n' "$3"
    echo "        .endr"
  fi
}
# data_and_store: the data the kernels load and the page they store into.
data_and_store() {
  cat <<EOF
        .data
        .balign 4
data:
        .rept 64
        .word 0x80FF7F01, 0xFEDCBA98
        .endr
        .balign 4096
store:
        .space 64
EOF
}
# assemble BASE: $tmp/BASE.s into $tmp/BASE.elf, whose name it prints.
assemble() {
  llvm-mc -triple=armv4t-none-eabi -filetype=obj "$tmp/$1.s" -o "$tmp/$1.o"
  ld.lld -e _start --build-id=none "$tmp/$1.o" -o "$tmp/$1.elf" 2> /dev/null
  echo "$tmp/$1.elf"
}
program() { # NAME COPIES PASSES: the kernel's ELF, made in $tmp
  local name=$1 copies=$2 n=$3 body
  if [[ $name == t-* ]]; then
    thumb_program "$@"
    return
  fi
  body=$(printf '%s\n' "${form[$name]}" | tr ';' '\n')
  {
    cat <<EOF
        .syntax unified
        .arch armv4t
        .arm
        .text
        .global _start
_start:
        ldr r1, =0x12345
        ldr r2, =0x7FF1
        mov r9, #4
        mov r10, #7
        mov r11, #13
        ldr r8, =data
        ldr r11, =store
        mov r7, #0x1000
        add r7, r7, #1
        cmp r0, r0
        ldr r12, =$n
1:
        ldr r10, =data
EOF
    copies_of "$name" "$copies" "$body" "loop-*"
    cat <<EOF
        subs r12, r12, #1
        bne 1b
        mov r0, #0x18
        ldr r1, =0x20026
        swi 0x123456
        .ltorg
EOF
    data_and_store
  } > "$tmp/$name-$copies.s"
  assemble "$name-$copies"
}
thumb_program() { # NAME COPIES PASSES, in Thumb state
  local name=$1 copies=$2 n=$3 body
  body=$(printf '%s\n' "${tform[$name]}" | tr ';' '\n')
  {
    cat <<EOF
        .syntax unified
        .arch armv4t
        .text
        .global _start
        .arm
_start:
        adr r0, 1f + 1
        bx r0
        .thumb
        .thumb_func
1:
        ldr r1, =0x12345
        ldr r2, =0x7FF1
        movs r3, #4
        movs r4, #7
        ldr r5, =data
        ldr r6, =store + 64
        mov sp, r6
        ldr r7, =$n
2:
EOF
    copies_of "$name" "$copies" "$body" "t-loop-*"
    cat <<EOF
        subs r7, #1
        beq 4f
        b 2b
        .ltorg
        .thumb_func
f:
        bx lr
4:
        movs r0, #0x18
        ldr r1, =0x20026
        svc 0xab
        .ltorg
EOF
    data_and_store
  } > "$tmp/$name-$copies.s"
  assemble "$name-$copies"
}
ir() { # ELF: callgrind's count of host instructions of a run
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$run" "$1" 2>&1 >/dev/null |
    awk '/Collected/ { print $NF }'
}
cpu() { # PROGRAM ELF: processor milliseconds
  /usr/bin/time -f '%U %S' -o "$tmp/t" "$@" > /dev/null 2>&1 || true
  awk '{ printf "%d\n", ($1 + $2) * 1000 }' "$tmp/t"
}

names=("$@")
[ ${#names[@]} -eq 0 ] && names=(add mul muls mla umull smull umlal smlals mulne ldrh ldrh-reg ldrsh ldrsb strh
  ldrh-post ldrbne ror-reg lsl-reg movs-lsr-reg ldmne stmne loop-matmul loop-hash loop-sha)
base=$(ir "$(program add 0 "$passes")")
tbase=
for name in "${names[@]}"; do
  k=$(ir "$(program "$name" 32 "$passes")")
  if [[ $name == t-* ]]; then
    [ -n "$tbase" ] || tbase=$(ir "$(program t-adds 0 "$passes")")
    b=$tbase
    text=${tform[$name]}
  else
    b=$base
    text=${form[$name]}
  fi
  if [[ $name == loop-* || $name == t-loop-* ]]; then
    instrs=$((passes * ${loop_instrs[$name]}))
  else
    # (A label is no instruction.)
    instrs=$((passes * 32 * $(printf '%s\n' "$text" | tr ';' '\n' | grep -cv '^ *[0-9]*: *$')))
  fi
  line=$(awk -v n="$name" -v k="$k" -v b="$b" -v i="$instrs" 'BEGIN { printf "%-14s %6.1f host instructions per instruction", n, (k - b) / i }')
  if [ "${TIME:-0}" = 1 ]; then
    elf=$(program "$name" 32 "$time_passes")
    : > "$tmp/r"
    : > "$tmp/q"
    for _ in 1 2 3 4 5; do
      cpu "$run" "$elf" >> "$tmp/r"
      cpu qemu-arm "$elf" >> "$tmp/q"
    done
    r=$(median 1 < "$tmp/r")
    q=$(median 1 < "$tmp/q")
    line="$line, $(awk -v r="$r" -v q="$q" 'BEGIN { printf "run %d ms, qemu-arm %d ms (%.2fx)", r, q, q ? r / q : 0 }')"
  fi
  echo "$line"
done
