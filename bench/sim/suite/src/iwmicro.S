/* Calls and returns between the states, for the interworking figures:
   loops of n calls to a leaf (ARM or Thumb) from ARM or Thumb code, and
   the same loops without the call.  For ARMv5TE a call across is a BL
   that the linker makes a BLX; ARMv4T has no BLX, so there it goes
   through a register and BX, as code built with long calls does (a
   Thumb BL to a BX, an ARM MOV LR, PC then BX).  Returns are BX LR.
   uint32_t loop_F_T(uint32_t x, uint32_t n) returns x + n. */
        .syntax unified
        .text

        .arm
        .global arm_leaf
        .type   arm_leaf, %function
        .p2align 2
arm_leaf:
        add     r0, r0, #1
        bx      lr
        .size   arm_leaf, . - arm_leaf

        .thumb
        .global thumb_leaf
        .type   thumb_leaf, %function
        .thumb_func
        .p2align 1
thumb_leaf:
        adds    r0, #1
        bx      lr
        .size   thumb_leaf, . - thumb_leaf

/* ARM callers.  across: 1 where the leaf is in the other state. */
        .macro  arm_loop name, leaf, across
        .arm
        .global \name
        .type   \name, %function
        .p2align 2
\name:
        push    {r4, r5, r6, lr}
        movs    r4, r1
        beq     2f
        ldr     r5, =\leaf
1:
        .ifc    \leaf, none
        add     r0, r0, #1
        .else
#if __ARM_ARCH < 5
        .if     \across
        mov     lr, pc
        bx      r5
        .else
        bl      \leaf
        .endif
#else
        bl      \leaf
#endif
        .endif
        subs    r4, r4, #1
        bne     1b
2:      pop     {r4, r5, r6, lr}
        bx      lr
        .ltorg
        .size   \name, . - \name
        .endm

        .macro  thumb_loop name, leaf, across
        .thumb
        .global \name
        .type   \name, %function
        .thumb_func
        .p2align 1
\name:
        push    {r4, r5, r6, lr}
        movs    r4, r1
        beq     2f
        ldr     r5, =\leaf
1:
        .ifc    \leaf, none
        adds    r0, #1
        .else
#if __ARM_ARCH < 5
        .if     \across
        bl      3f
        .else
        bl      \leaf
        .endif
#else
        bl      \leaf
#endif
        .endif
        subs    r4, #1
        bne     1b
2:      pop     {r4, r5, r6}
        pop     {r3}
        bx      r3
3:      bx      r5
        .p2align 2
        .ltorg
        .size   \name, . - \name
        .endm

        .set    none, 0
        arm_loop   loop_none_arm, none, 0
        arm_loop   loop_arm_arm, arm_leaf, 0
        arm_loop   loop_arm_thumb, thumb_leaf, 1
        thumb_loop loop_none_thumb, none, 0
        thumb_loop loop_thumb_arm, arm_leaf, 1
        thumb_loop loop_thumb_thumb, thumb_leaf, 0
