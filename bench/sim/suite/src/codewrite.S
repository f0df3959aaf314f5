/* Stores into a 4 KB page of code that runs, for the figures of code
   written over and over: loops of n rounds, each in a 4 KB page of its
   own with the word they store into, in ARM and Thumb state.  A round
   goes through a jump through a table of branches (`table`: ADD PC, PC,
   Rm, LSL #2 in ARM code, ADD PC, Rm in Thumb code) or straight on
   (`line`), then stores: SWPB, STR, STRB or STRH (`none`: no store) into
   a data word beside the code (`data`) or into the immediate of an
   addition the next round runs (`code`), which it turns between 1 and 2.
   uint32_t loop_FORM(uint32_t n) returns the loop's sum, which
   codewrite.c works out again. */
        .syntax unified
        /* The code and the words it stores into are written: a section
           of its own, which makes the code segment writable too. */
        .section .text.codewrite, "awx", %progbits

/* The start of a loop of either state: r4 the sum, r5 the round (n down
   to 1), r6 the word stored into (the addition at 1, or the word at 8);
   r7 takes the value to store. */
        .macro  loop_start into
        push    {r4, r5, r6, r7, lr}
        movs    r4, #0
        movs    r5, r0
        beq     9f
        .ifc    \into, code
        adr     r6, 1f
        .else
        adr     r6, 8f
        .endif
        .endm

/* r7 stored at r6 as `store` says (SWPB in ARM code only, which adds the
   byte it read to r4). */
        .macro  store_r7 store
        .ifc    \store, swpb
        swpb    r1, r7, [r6]
        add     r4, r4, r1
        .endif
        .ifc    \store, str
        str     r7, [r6]
        .endif
        .ifc    \store, strb
        strb    r7, [r6]
        .endif
        .ifc    \store, strh
        strh    r7, [r6]
        .endif
        .endm

/* The ARM loops. */
        .macro  arm_loop name, way, store, into
        .arm
        .global loop_\name
        .type   loop_\name, %function
        .p2align 12
loop_\name:
        loop_start \into
1:      add     r4, r4, #1
        .ifc    \way, table
        and     r0, r5, #3
        add     pc, pc, r0, lsl #2
        nop
        b       10f
        b       11f
        b       12f
        b       13f
10:     add     r4, r4, #1
        b       20f
11:     add     r4, r4, #3
        b       20f
12:     eor     r4, r4, r5
        b       20f
13:     sub     r4, r4, #7
20:
        .else
        add     r4, r4, r5
        eor     r4, r4, r4, ror #7
        .endif
        .ifc    \into, code
        ldr     r7, [r6]
        eor     r7, r7, #3
        .else
        mov     r7, r5
        .endif
        store_r7 \store
        subs    r5, r5, #1
        bne     1b
9:      mov     r0, r4
        pop     {r4, r5, r6, r7, lr}
        bx      lr
8:      .word   0
        .size   loop_\name, . - loop_\name
        .endm

/* The Thumb loops, the same in Thumb code (no SWPB there; a code store
   by STRH writes the addition's halfword, by STRB its immediate). */
        .macro  thumb_loop name, way, store, into
        .thumb
        .global loop_\name
        .type   loop_\name, %function
        .thumb_func
        .p2align 12
loop_\name:
        loop_start \into
        .p2align 2
1:      adds    r4, #1
        .ifc    \way, table
        movs    r0, #3
        ands    r0, r5
        lsls    r0, r0, #1
        add     pc, r0
        nop
        b       10f
        b       11f
        b       12f
        b       13f
10:     adds    r4, #1
        b       20f
11:     adds    r4, #3
        b       20f
12:     eors    r4, r5
        b       20f
13:     subs    r4, #7
20:
        .else
        adds    r4, r4, r5
        movs    r0, r4
        movs    r7, #7
        rors    r0, r7
        eors    r4, r0
        .endif
        .ifc    \into, code
        ldrh    r7, [r6]
        movs    r0, #3
        eors    r7, r0
        .else
        movs    r7, r5
        .endif
        store_r7 \store
        subs    r5, #1
        bne     1b
9:      movs    r0, r4
        pop     {r4, r5, r6, r7}
        pop     {r1}
        bx      r1
        .p2align 2
8:      .word   0
        .size   loop_\name, . - loop_\name
        .endm

        arm_loop   arm_table_none, table, none, data
        arm_loop   arm_table_swpb_data, table, swpb, data
        arm_loop   arm_table_str_data, table, str, data
        arm_loop   arm_table_strb_data, table, strb, data
        arm_loop   arm_table_swpb_code, table, swpb, code
        arm_loop   arm_table_str_code, table, str, code
        arm_loop   arm_line_swpb_data, line, swpb, data
        arm_loop   arm_line_str_code, line, str, code
        thumb_loop thumb_table_none, table, none, data
        thumb_loop thumb_table_str_data, table, str, data
        thumb_loop thumb_table_strb_data, table, strb, data
        thumb_loop thumb_table_strh_code, table, strh, code
        thumb_loop thumb_table_strb_code, table, strb, code
        thumb_loop thumb_line_str_data, line, str, data
        thumb_loop thumb_line_strh_code, line, strh, code
        /* (The last loop's 4 KB holds no other code.) */
        .p2align 12
