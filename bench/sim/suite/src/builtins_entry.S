/* The 64-bit divisions return the quotient in R0:R1 and the remainder in
   R2:R3, which C cannot say: these entries call the C division with a
   place on the stack for the remainder and load it from there. */
        .syntax unified
        .arm
        .text

        .macro  divmod name, impl
        .global \name
        .type   \name, %function
        .p2align 2
\name:
        push    {r11, lr}
        sub     sp, sp, #16             @ [sp]: the remainder's address; [sp, #8]: the remainder
        add     r12, sp, #8
        str     r12, [sp]
        bl      \impl
        ldr     r2, [sp, #8]
        ldr     r3, [sp, #12]
        add     sp, sp, #16
        pop     {r11, lr}
        bx      lr
        .size   \name, . - \name
        .endm

        divmod  __aeabi_uldivmod, __suite_udivmod64
        divmod  __aeabi_ldivmod, __suite_divmod64
