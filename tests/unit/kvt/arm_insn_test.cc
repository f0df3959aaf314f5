// Unit tests of the ARM instruction helpers, the prologue scanners, the
// epilogue test and the next-pc computation over hand-assembled code in a
// test program's memory.
#include "tests/unit/kvt/arm_test_shell.h"

#include "kvt/frame/trad-frame.h"

namespace arm_test {
namespace {

TEST_F(ArmTest, ConditionsSizesItStateAndImmediates) {
  struct Cond {
    unsigned cond;
    unsigned long status;
    int holds;
  } conds[] = {
      {0x8, 0x20000000, 1}, {0x8, 0x60000000, 0}, {0x0, 0x40000000, 1}, {0x1, 0x40000000, 0},
      {0xa, 0x90000000, 1}, {0xb, 0x80000000, 1}, {0xc, 0x00000000, 1}, {0xd, 0x40000000, 1},
      {0x9, 0x00000000, 1}, {0xe, 0, 1},          {0xf, 0, 1},          {0x6, 0x10000000, 1},
  };
  for (const Cond &c : conds)
    EXPECT_EQ(condition_true(c.cond, c.status), c.holds) << std::hex << c.cond << " " << c.status;

  for (unsigned h = 0xe000; h <= 0xe7ff; h += 0x7ff)
    EXPECT_EQ(thumb_insn_size(h), 2);
  for (unsigned h : {0xe800u, 0xf000u, 0xf800u})
    EXPECT_EQ(thumb_insn_size(h), 4);
  EXPECT_EQ(thumb_insn_size(0xb580), 2);

  EXPECT_EQ(thumb_advance_itstate(0x08), 0);     // the block's last instruction
  EXPECT_EQ(thumb_advance_itstate(0x04), 0x08);
  EXPECT_EQ(thumb_advance_itstate(0x1c), 0x18);  // the inversion bit moves in

  EXPECT_EQ(thumb_expand_immediate(0x0ab), 0xabu);
  EXPECT_EQ(thumb_expand_immediate(0x1ab), 0x00ab00abu);
  EXPECT_EQ(thumb_expand_immediate(0x2ab), 0xab00ab00u);
  EXPECT_EQ(thumb_expand_immediate(0x3ab), 0xababababu);
  EXPECT_EQ(thumb_expand_immediate(0x4ff), 0x7f800000u);
  EXPECT_EQ(arm_expand_immediate(0xe3a000ab), 0xabu);      // mov r0, #0xab
  EXPECT_EQ(arm_expand_immediate(0xe3a00f82), 0x208u);     // mov r0, #520
  EXPECT_EQ(arm_expand_immediate(0xe3a004ff), 0xff000000u); // the byte rotated to the top
  EXPECT_EQ(arm_expand_immediate(0xe3a001ff), 0xc000003fu); // split across both ends

  EXPECT_EQ(insn_references_pc(0xe59ff004, 0x000f0000), 1); // ldr pc, [pc, #4]: Rn
  EXPECT_EQ(insn_references_pc(0xe59ef004, 0x000f0000), 0);
  EXPECT_EQ(insn_references_pc(0xe59ef004, 0x000ff000), 1); // Rd is pc
  EXPECT_EQ(bitcount(0x8010), 2);
}

class ArmCodeTest : public ArmTargetTest {
protected:
  // Scans with a cache; offsets of saved registers from the entry sp.
  arm_prologue_cache scan(bool thumb, CORE_ADDR start, CORE_ADDR limit, int64_t cpsr = -1) {
    arm_prologue_cache cache{};
    cache.saved_regs = trad_frame_alloc_saved_regs(get_current_frame());
    cache.flags_known = cpsr >= 0;
    cache.cpsr = static_cast<uint32_t>(cpsr);
    if (thumb)
      thumb_analyze_prologue(arch, start, limit, &cache);
    else
      arm_analyze_prologue(arch, start, limit, &cache);
    return cache;
  }
  static int64_t saved_offset(const arm_prologue_cache &cache, int reg) {
    if (!trad_frame_addr_p(cache.saved_regs, reg))
      return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(cache.saved_regs[reg].location));
  }
};

TEST_F(ArmCodeTest, ArmAndThumbPrologues) {
  target->set_reg(ARM_PC_REGNUM, 0x9000);
  // stmfd sp!, {r4, fp, lr}; add fp, sp, #8; sub sp, sp, #16
  target->put_insns(0x8000, {0xe92d4810, 0xe28db008, 0xe24dd010});
  arm_prologue_cache c = scan(false, 0x8000, 0x800c);
  EXPECT_EQ(c.framereg, ARM_FP_REGNUM);
  EXPECT_EQ(c.framesize, 4);
  EXPECT_EQ(saved_offset(c, 4), -12);
  EXPECT_EQ(saved_offset(c, ARM_FP_REGNUM), -8);
  EXPECT_EQ(saved_offset(c, ARM_LR_REGNUM), -4);

  // push {r7, lr}; add r7, sp, #0; sub sp, #8
  target->put_thumb(0x8100, {0xb580, 0xaf00, 0xb082});
  c = scan(true, 0x8100, 0x8106);
  EXPECT_EQ(c.framereg, THUMB_FP_REGNUM);
  EXPECT_EQ(c.framesize, 8);
  EXPECT_EQ(saved_offset(c, 7), -8);
  EXPECT_EQ(saved_offset(c, ARM_LR_REGNUM), -4);

  // push {r4, lr}; sub sp, #16
  target->put_thumb(0x8200, {0xb510, 0xb084});
  c = scan(true, 0x8200, 0x8204);
  EXPECT_EQ(c.framereg, ARM_SP_REGNUM);
  EXPECT_EQ(c.framesize, 24);

  // str.w r4, [sp, #-4]!; push {lr}
  target->put_thumb(0x8300, {0xf84d, 0x4d04, 0xb500});
  c = scan(true, 0x8300, 0x8306);
  EXPECT_EQ(saved_offset(c, 4), -4);
  EXPECT_EQ(saved_offset(c, ARM_LR_REGNUM), -8);

  // Nothing that builds a frame: sp-based, size 0.
  target->put_thumb(0x8400, {0x2001, 0x2102});
  c = scan(true, 0x8400, 0x8404);
  EXPECT_EQ(c.framereg, ARM_SP_REGNUM);
  EXPECT_EQ(c.framesize, 0);

  // A literal load at a halfword past a word boundary uses the aligned pc.
  target->put_thumb(0x8502, {0x4c01});
  target->put_word(0x8508, 0x12345678);
  EXPECT_EQ(thumb_analyze_prologue(arch, 0x8502, 0x8504, nullptr), 0x8504u);

  // A 16-bit branch ends the scan at itself.
  target->put_thumb(0x8600, {0xb500, 0xe7fe, 0xb082});
  EXPECT_EQ(thumb_analyze_prologue(arch, 0x8600, 0x8606, nullptr), 0x8602u);

  // An FPA multiple store starting at f6 with four registers wraps to f0
  // and f1 and stays inside the tracked set.
  target->put_insns(0x8700, {0xec2d6200});
  c = scan(false, 0x8700, 0x8704);
  EXPECT_EQ(c.framereg, ARM_SP_REGNUM);
  EXPECT_EQ(c.framesize, 48);
}

// Functions without call-frame information load literals and globals
// before they save lr or allocate their frames (the C library's snprintf
// and _write): a load changes only the registers it writes, so the scan
// reaches the saves and the stack adjustment.  A register loaded is no
// longer the one the scan followed: not saved, and no frame found through
// it.  A load into the pc is a jump and ends the scan.
TEST_F(ArmCodeTest, ProloguesPastLoads) {
  struct Case {
    const char *what;
    bool thumb;
    std::vector<uint32_t> code; // ARM words, or Thumb halfwords
    int framereg, framesize;
    std::vector<std::pair<int, int64_t>> saved; // register, offset (0: not saved)
  } cases[] = {
      {"push {r2, r3}; ldr r3, [pc, #192]; cmp r1, #0; push {r4, lr}; ldr r4, [r3]; "
       "sub sp, sp, #112",
       false, {0xe92d000c, 0xe59f30c0, 0xe3510000, 0xe92d4010, 0xe5934000, 0xe24dd070},
       ARM_SP_REGNUM, 128, {{2, -8}, {3, -4}, {4, -16}, {ARM_LR_REGNUM, -12}}},
      {"push {r4-r8, lr}; ldr r3, [pc, #64]; ldr r3, [r3]; mov r4, r0; sub sp, sp, #16", false,
       {0xe92d41f0, 0xe59f3040, 0xe5933000, 0xe1a04000, 0xe24dd010}, ARM_SP_REGNUM, 40,
       {{4, -24}, {8, -8}, {ARM_LR_REGNUM, -4}}},
      {"ldr r4, [pc, #8]; push {r4, lr}", false, {0xe59f4008, 0xe92d4010}, ARM_SP_REGNUM, 8,
       {{4, 0}, {ARM_LR_REGNUM, -4}}},
      {"ldmia r0!, {r1, r2}; ldr r3, [r4], #4; push {r0-r4, lr}", false,
       {0xe8b00006, 0xe4943004, 0xe92d401f}, ARM_SP_REGNUM, 24,
       {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {ARM_LR_REGNUM, -4}}},
      {"push {fp, lr}; add fp, sp, #0; ldr fp, [r0]; sub sp, sp, #8", false,
       {0xe92d4800, 0xe28db000, 0xe590b000, 0xe24dd008}, ARM_SP_REGNUM, 16,
       {{ARM_FP_REGNUM, -8}, {ARM_LR_REGNUM, -4}}},
      {"push {r4, lr}; ldr sp, [r0]; sub sp, sp, #8", false,
       {0xe92d4010, 0xe590d000, 0xe24dd008}, -1, 0, {}},
      {"push {r2, r3}; ldr r3, [pc, #192]; cmp r1, #0; push {r4, lr}; ldr r4, [r3]; "
       "sub sp, #112 (its literal unreadable)",
       true, {0xb40c, 0x4b30, 0x2900, 0xb510, 0x681c, 0xb09c}, ARM_SP_REGNUM, 128,
       {{2, -8}, {3, -4}, {4, -16}, {ARM_LR_REGNUM, -12}}},
      {"push {r4-r7, lr}; ldr r3, [pc, #16]; ldr r3, [r3]; str r0, [r3]; sub sp, #16", true,
       {0xb5f0, 0x4b04, 0x681b, 0x6018, 0xb084}, ARM_SP_REGNUM, 36,
       {{4, -20}, {7, -8}, {ARM_LR_REGNUM, -4}}},
      {"push {r7, lr}; add r7, sp, #0; ldr r7, [r0]; sub sp, #8", true,
       {0xb580, 0xaf00, 0x6807, 0xb082}, ARM_SP_REGNUM, 16, {{7, -8}, {ARM_LR_REGNUM, -4}}},
      {"push {r7, lr}; add r7, sp, #0; ldr.w r7, [r0, #4]; sub sp, #8", true,
       {0xb580, 0xaf00, 0xf8d0, 0x7004, 0xb082}, ARM_SP_REGNUM, 16,
       {{7, -8}, {ARM_LR_REGNUM, -4}}},
      {"push {r7, lr}; add r7, sp, #0; ldrb.w r7, [r0, r1]; sub sp, #8", true,
       {0xb580, 0xaf00, 0xf810, 0x7001, 0xb082}, ARM_SP_REGNUM, 16,
       {{7, -8}, {ARM_LR_REGNUM, -4}}},
      {"push {r4, lr}; ldmia r0!, {r4}; push {r0, r4}", true, {0xb510, 0xc810, 0xb411},
       ARM_SP_REGNUM, 16, {{0, 0}, {4, -8}, {ARM_LR_REGNUM, -4}}},
      // A jump through an unknown literal, not a load: the code after it
      // is reached by a jump, with the frame the jump had, and applies its
      // own instructions.
      {"push {lr}; ldr.w pc, [pc, #4]; sub sp, #8", true, {0xb500, 0xf8df, 0xf004, 0xb082},
       ARM_SP_REGNUM, 12, {{ARM_LR_REGNUM, -4}}},
  };
  target->set_reg(ARM_PC_REGNUM, 0x9000);
  // The literal of the second Thumb case: the pointer it stores through.
  target->put_word(0x8714, 0x9100);
  CORE_ADDR base = 0x8000;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    size_t size;
    if (c.thumb) {
      target->put_thumb(base, std::vector<uint16_t>(c.code.begin(), c.code.end()));
      size = 2 * c.code.size();
    } else {
      target->put_insns(base, c.code);
      size = 4 * c.code.size();
    }
    arm_prologue_cache cache{};
    EXPECT_EQ(error_of([&] { cache = scan(c.thumb, base, base + size); }), "");
    EXPECT_EQ(cache.framereg, c.framereg);
    EXPECT_EQ(cache.framesize, c.framesize);
    for (auto [reg, offset] : c.saved)
      EXPECT_EQ(saved_offset(cache, reg), offset) << "r" << reg;
    base += 0x100;
  }
}

// Without call-frame information the unwinder walks a function's code
// from its start to the frame's pc along a path that reaches it: past
// conditional instructions (what they may write is unknown), branches to
// beyond the pc, early exits, loops and the cases of a switch, through
// calls (which leave lr unknown) and the epilogue (pops restore what the
// pushes saved).  PC is the frame's pc as an offset from the code's start;
// a register saved in another register has the offset 1000 + its number;
// LOST says lr was written over and kept nowhere.
TEST_F(ArmCodeTest, WalksToTheFramesPc) {
  // A word of a switch's table: the code's own address plus the offset.
  const uint32_t at = 0xad000000;
  struct Case {
    const char *what;
    bool thumb;
    std::vector<uint32_t> code; // ARM words, or Thumb halfwords
    int pc;
    int framereg, framesize;
    std::vector<std::pair<int, int64_t>> saved; // register, offset (0: not saved)
    bool lost;
    int64_t cpsr = -1; // the frame's status register at the pc, when known
  } cases[] = {
      // Conditional instructions pass: snprintf's prologue.
      {"push {r2, r3}; ldr r3, [pc, #192]; cmp r1, #0; push {r4, lr}; ldr r4, [r3]; movlt r3, "
       "#139; mvnlt r0, #0; strlt r3, [r4]; sub sp, sp, #112; blt +68; mov r3, #520",
       false,
       {0xe92d000c, 0xe59f30c0, 0xe3510000, 0xe92d4010, 0xe5934000, 0xb3a0308b, 0xb3e00000,
        0xb5843000, 0xe24dd070, 0xba000011, 0xe3a03f82},
       44, ARM_SP_REGNUM, 128, {{2, -8}, {3, -4}, {4, -16}, {ARM_LR_REGNUM, -12}}, false},
      // A branch to beyond the pc: the pc was reached by falling through
      // (__sfvwrite_r's early exit before its push).
      {"ldr r3, [r2, #8]; cmp r3, #0; beq +576; push {r4-r11, lr}; mov r9, r0; sub sp, sp, #12; "
       "mov r0, r0",
       false, {0xe5923008, 0xe3530000, 0x0a00008e, 0xe92d4ff0, 0xe1a09000, 0xe24dd00c, 0xe1a00000},
       28, ARM_SP_REGNUM, 48, {{4, -36}, {11, -8}, {ARM_LR_REGNUM, -4}}, false},
      // The same early exit with the pc in it, in the body and in the
      // epilogue.
      {"cmp r0, #0; beq L; push {r4, lr}; sub sp, sp, #8; add sp, sp, #8; pop {r4, pc}; L: bx lr",
       false, {0xe3500000, 0x0a000003, 0xe92d4010, 0xe24dd008, 0xe28dd008, 0xe8bd8010, 0xe12fff1e},
       24, ARM_SP_REGNUM, 0, {{4, 0}, {ARM_LR_REGNUM, 0}}, false},
      {"(the same, at add sp)", false,
       {0xe3500000, 0x0a000003, 0xe92d4010, 0xe24dd008, 0xe28dd008, 0xe8bd8010, 0xe12fff1e}, 16,
       ARM_SP_REGNUM, 16, {{4, -8}, {ARM_LR_REGNUM, -4}}, false},
      {"(the same, at the pop)", false,
       {0xe3500000, 0x0a000003, 0xe92d4010, 0xe24dd008, 0xe28dd008, 0xe8bd8010, 0xe12fff1e}, 20,
       ARM_SP_REGNUM, 8, {{4, -8}, {ARM_LR_REGNUM, -4}}, false},
      // A leaf that pushes after a loop, as memchr does; at its return the
      // pop has restored lr.
      {"tst r0, #3; beq A; L: ldrb r2, [r0], #1; cmp r2, r1; bxeq lr; bne L; A: push {r4, lr}; "
       "M: ldr r3, [r0], #4; cmp r3, #0; bne M; pop {r4, lr}; bx lr",
       false,
       {0xe3100003, 0x0a000003, 0xe4d02001, 0xe1520001, 0x012fff1e, 0x1afffffb, 0xe92d4010,
        0xe4903004, 0xe3530000, 0x1afffffc, 0xe8bd4010, 0xe12fff1e},
       32, ARM_SP_REGNUM, 8, {{4, -8}, {ARM_LR_REGNUM, -4}}, false},
      {"(the same, at bx lr)", false,
       {0xe3100003, 0x0a000003, 0xe4d02001, 0xe1520001, 0x012fff1e, 0x1afffffb, 0xe92d4010,
        0xe4903004, 0xe3530000, 0x1afffffc, 0xe8bd4010, 0xe12fff1e},
       44, ARM_SP_REGNUM, 0, {{4, 0}, {ARM_LR_REGNUM, 0}}, false},
      // An early return under a condition passes as not run; a register
      // written under one is unknown (no longer a frame pointer); sp moved
      // under one without a return ends the walk.
      {"push {r4, lr}; cmp r0, #0; popeq {r4, lr}; bxeq lr; sub sp, sp, #16; mov r0, r0", false,
       {0xe92d4010, 0xe3500000, 0x08bd4010, 0x012fff1e, 0xe24dd010, 0xe1a00000}, 24,
       ARM_SP_REGNUM, 24, {{4, -8}, {ARM_LR_REGNUM, -4}}, false},
      {"push {r4, fp, lr}; add fp, sp, #4; cmp r0, #0; addne fp, fp, #8; sub sp, sp, #8", false,
       {0xe92d4810, 0xe28db004, 0xe3500000, 0x128bb008, 0xe24dd008, 0xe1a00000}, 24,
       ARM_SP_REGNUM, 20, {{ARM_FP_REGNUM, -8}, {ARM_LR_REGNUM, -4}}, false},
      // The pc inside such a return (after the pop): the frame's flags
      // say whether it runs.
      {"push {r4, lr}; cmp r0, #0; popeq {r4, lr}; bxeq lr (Z set)", false,
       {0xe92d4010, 0xe3500000, 0x08bd4010, 0x012fff1e}, 12, ARM_SP_REGNUM, 0,
       {{4, 0}, {ARM_LR_REGNUM, 0}}, false, 0x40000010},
      {"(the same, Z clear)", false, {0xe92d4010, 0xe3500000, 0x08bd4010, 0x012fff1e}, 12,
       ARM_SP_REGNUM, 8, {{4, -8}, {ARM_LR_REGNUM, -4}}, false, 0x00000010},
      // sp moved under a condition: the frame cannot be placed.
      {"push {r4, lr}; cmp r0, #0; subne sp, sp, #8; sub sp, sp, #16", false,
       {0xe92d4010, 0xe3500000, 0x124dd008, 0xe24dd010, 0xe1a00000}, 16, -1, 0, {}, false},
      // The cases of a switch: the pc after the pop of a case the walk
      // reaches only through the table.
      {"push {r4, lr}; cmp r0, #1; ldrls pc, [pc, r0, lsl #2]; b D; .word C0, C1; C0: b D; C1: "
       "pop {r4, lr}; bx lr; mov r0, r0; D: pop {r4, pc}",
       false,
       {0xe92d4010, 0xe3500001, 0x979ff100, 0xea000005, at + 24, at + 28, 0xea000002, 0xe8bd4010,
        0xe12fff1e, 0xe1a00000, 0xe8bd8010},
       32, ARM_SP_REGNUM, 0, {{4, 0}, {ARM_LR_REGNUM, 0}}, false},
      {"push {r4, lr}; add r5, pc, #4; ldr pc, [r5, r0, lsl #2]; .word C0, C1; C0: pop {r4, pc}; "
       "C1: pop {r4, lr}; bx lr",
       false, {0xe92d4010, 0xe28f5004, 0xe795f100, at + 20, at + 24, 0xe8bd8010, 0xe8bd4010,
               0xe12fff1e},
       28, ARM_SP_REGNUM, 0, {{4, 0}, {ARM_LR_REGNUM, 0}}, false},
      // A frame pointer set by mov fp, sp: sp still places the frame, and
      // mov sp, fp tears it down.
      {"push {fp, lr}; mov fp, sp; sub sp, sp, #8; mov sp, fp; pop {fp, lr}; bx lr", false,
       {0xe92d4800, 0xe1a0b00d, 0xe24dd008, 0xe1a0d00b, 0xe8bd4800, 0xe12fff1e}, 16,
       ARM_SP_REGNUM, 8, {{ARM_FP_REGNUM, -8}, {ARM_LR_REGNUM, -4}}, false},
      // Calls write lr over: a function that kept it nowhere has no caller
      // to find (the start-up code calling main), mov lr, pc before bx
      // included.
      {"mov fp, #0; bl main; mov r0, r0", false, {0xe3a0b000, 0xeb000010, 0xe1a00000}, 8,
       ARM_SP_REGNUM, 0, {}, true},
      {"mov lr, pc; bx r3; mov r0, r0", false, {0xe1a0e00f, 0xe12fff13, 0xe1a00000}, 8,
       ARM_SP_REGNUM, 0, {}, true},
      {"push {r4, lr}; bl f; mov r0, r0", false, {0xe92d4010, 0xeb000010, 0xe1a00000}, 8,
       ARM_SP_REGNUM, 8, {{ARM_LR_REGNUM, -4}}, false},
      // A call that does not return (abort) falls through into code a
      // branch reaches with lr still the return address.
      {"cmp r0, #0; bne L; bl abort; L: mov r0, #1; bx lr", false,
       {0xe3500000, 0x1a000000, 0xeb000010, 0xe3a00001, 0xe12fff1e}, 16, ARM_SP_REGNUM, 0, {},
       false},
      // A pc only a jump through a register reaches: the frame where the
      // code before it ended with the frame built, not at the return.
      {"push {r4, lr}; sub sp, sp, #8; cmp r0, #0; beq R; mov pc, r2; mov r0, r0; R: add sp, sp, "
       "#8; pop {r4, pc}; mov r0, #1",
       false,
       {0xe92d4010, 0xe24dd008, 0xe3500000, 0x0a000001, 0xe1a0f002, 0xe1a00000, 0xe28dd008,
        0xe8bd8010, 0xe3a00001},
       32, ARM_SP_REGNUM, 16, {{4, -8}, {ARM_LR_REGNUM, -4}}, false},
      // A register that points into the frame on one path only, where
      // the paths join, is no frame pointer.
      {"push {r4-r7, lr}; cmp r0, #0; beq L; add r7, sp, #4; L: sub sp, #8; movs r0, #0", true,
       {0xb5f0, 0x2800, 0xd000, 0xaf01, 0xb082, 0x2000}, 10, ARM_SP_REGNUM, 28,
       {{7, -8}, {ARM_LR_REGNUM, -4}}, false},
      // sp set from a register the function computed from its frame
      // pointer (subs as well as adds), then the pops.
      {"push {r4-r7, lr}; add r7, sp, #12; sub sp, #8; subs r4, r7, #7; subs r4, #5; mov sp, r4; "
       "pop {r4-r7}; pop {r1}; bx r1",
       true, {0xb5f0, 0xaf03, 0xb082, 0x1ffc, 0x3c05, 0x46a5, 0xbcf0, 0xbc02, 0x4708}, 14,
       ARM_SP_REGNUM, 4, {{7, 0}, {ARM_LR_REGNUM, -4}}, false},
      // A change of processor mode: sp and lr are another mode's, sp
      // until set; r3, which kept sp, places the frame.
      {"mov r3, sp; msr CPSR_c, #0xd1; mov r0, r0", false, {0xe1a0300d, 0xe321f0d1, 0xe1a00000},
       8, 3, 0, {}, true},
      {"mov r3, sp; msr CPSR_c, #0xd1; mov sp, r3; mov r0, r0", false,
       {0xe1a0300d, 0xe321f0d1, 0xe1a0d003, 0xe1a00000}, 12, ARM_SP_REGNUM, 0, {}, true},
      // Thumb: the return address popped into r1 for bx r1 after a call.
      {"push {r4, lr}; sub sp, #8; blx r3; add sp, #8; pop {r4}; pop {r1}; bx r1", true,
       {0xb510, 0xb082, 0x4798, 0xb002, 0xbc10, 0xbc02, 0x4708}, 12, ARM_SP_REGNUM, 0,
       {{4, 0}, {ARM_LR_REGNUM, 1001}}, false},
      // cbz and b<cond> to beyond the pc, and the cases of add pc, r0 over
      // a table of byte offsets.
      {"cbz r0, +62; push {r4, lr}; sub sp, #8; movs r0, #0", true,
       {0xb1f8, 0xb510, 0xb082, 0x2000}, 8, ARM_SP_REGNUM, 16, {{4, -8}, {ARM_LR_REGNUM, -4}},
       false},
      {"cmp r0, #0; beq +40; push {r4, lr}; sub sp, #8; movs r0, #0", true,
       {0x2800, 0xd014, 0xb510, 0xb082, 0x2000}, 10, ARM_SP_REGNUM, 16,
       {{4, -8}, {ARM_LR_REGNUM, -4}}, false},
      {"push {r4, lr}; ldrb r0, [r1, r0]; lsls r0, r0, #1; add pc, r0; .byte 1, 3, 1, 1; C0: pop "
       "{r4, pc}; nop; C1: pop {r4}; pop {r1}; bx r1",
       true,
       {0xb510, 0x5c08, 0x0040, 0x4487, 0x0301, 0x0101, 0xbd10, 0x46c0, 0xbc10, 0xbc02, 0x4708},
       20, ARM_SP_REGNUM, 0, {{4, 0}, {ARM_LR_REGNUM, 1001}}, false},
      // Thumb-2 IT blocks: a conditional return, and an early exit that
      // moves sp before it returns.
      {"push {r4, lr}; cmp r0, #0; it eq; popeq {r4, pc}; sub sp, #8; movs r0, #0", true,
       {0xb510, 0x2800, 0xbf08, 0xbd10, 0xb082, 0x2000}, 10, ARM_SP_REGNUM, 16,
       {{4, -8}, {ARM_LR_REGNUM, -4}}, false},
      {"push {r4, lr}; sub sp, #8; cmp r0, #0; itt eq; addeq sp, #8; popeq {r4, pc}; sub sp, #16",
       true, {0xb510, 0xb082, 0x2800, 0xbf04, 0xb002, 0xbd10, 0xb084, 0x2000}, 14, ARM_SP_REGNUM,
       32, {{4, -8}, {ARM_LR_REGNUM, -4}}, false},
  };
  target->set_reg(ARM_PC_REGNUM, 0x9000);
  CORE_ADDR base = 0x8000;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    if (c.thumb) {
      target->put_thumb(base, std::vector<uint16_t>(c.code.begin(), c.code.end()));
    } else {
      std::vector<uint32_t> words = c.code;
      for (uint32_t &w : words)
        if ((w & 0xff000000) == at)
          w = static_cast<uint32_t>(base) + (w & 0xffffff);
      target->put_insns(base, words);
    }
    arm_prologue_cache cache{};
    EXPECT_EQ(error_of([&] { cache = scan(c.thumb, base, base + c.pc, c.cpsr); }), "");
    EXPECT_EQ(cache.framereg, c.framereg);
    EXPECT_EQ(cache.framesize, c.framesize);
    for (auto [reg, offset] : c.saved) {
      if (offset > 1000)
        EXPECT_EQ(cache.saved_regs[reg].real_register, offset - 1000) << "r" << reg;
      else
        EXPECT_EQ(saved_offset(cache, reg), offset) << "r" << reg;
    }
    EXPECT_EQ(cache.lr_lost, c.lost);
    base += 0x100;
  }
}

TEST_F(ArmCodeTest, NextPcOfArmAndThumb) {
  target->zero_fill(0x7000, 0x7100);
  struct Case {
    bool thumb;
    std::vector<uint32_t> code; // ARM words, or Thumb halfwords
    uint32_t cpsr, sp, lr, r3;
    uint32_t expect;
  } cases[] = {
      // bx lr to Thumb code
      {false, {0xe12fff1e}, 0, 0x7000, 0x8001, 0, 0x8001},
      // blx <label> with H set: destination + 2, Thumb
      {false, {0xfb000000}, 0, 0x7000, 0, 0, 0x800b},
      // ldr pc, [pc, #-4] reads the word after the instruction
      {false, {0xe51ff004, 0x00009000}, 0, 0x7000, 0, 0, 0x9000},
      // ldmia sp!, {r4, pc}: the word at sp + 4
      {false, {0xe8bd8010}, 0, 0x7000, 0, 0, 0x8124},
      // moveq pc, lr not taken
      {false, {0x01a0f00e}, 0, 0x7000, 0x9000, 0, 0x8004},
      // mov pc, r3, lsl #0 through the shifter
      {false, {0xe1a0f003}, 0, 0x7000, 0, 0x9100, 0x9100},
      // pop {r4, r5, pc}: the word at sp + 8
      {true, {0xbd30}, 0x20, 0x7000, 0, 0, 0x812d},
      // beq not taken: next halfword, Thumb
      {true, {0xd0fe}, 0x20, 0x7000, 0, 0, 0x8003},
      // bl: forward 0x100
      {true, {0xf000, 0xf880}, 0x20, 0x7000, 0, 0, 0x8105},
      // blx to ARM code: word aligned
      {true, {0xf000, 0xe880}, 0x20, 0x7000, 0, 0, 0x8104},
      // add pc, r3 through a switch table: pc + 4 + r3, Thumb
      {true, {0x449f}, 0x20, 0x7000, 0, 0x48, 0x804d},
      // bx r3 to ARM code
      {true, {0x4718}, 0x20, 0x7000, 0, 0x9000, 0x9000},
      // bx pc: to the ARM code after it (the C library's Thumb entries of
      // its ARM functions)
      {true, {0x4778, 0x46c0}, 0x20, 0x7000, 0, 0, 0x8004},
      // a 32-bit instruction whose IT condition fails (eq with Z clear):
      // the next instruction, without a 32-bit breakpoint
      {true, {0xf8d3, 0x0000}, 0x20 | (0x08 << 8), 0x7000, 0, 0, 0x8005},
  };
  for (const Case &c : cases) {
    if (c.thumb) {
      std::vector<uint16_t> halves(c.code.begin(), c.code.end());
      target->put_thumb(0x8000, halves);
    } else {
      target->put_insns(0x8000, c.code);
    }
    target->put_word(0x7004, 0x8124);
    target->put_word(0x7008, 0x812d);
    target->set_reg(ARM_PC_REGNUM, 0x8000);
    target->set_reg(ARM_PS_REGNUM, c.cpsr);
    target->set_reg(ARM_SP_REGNUM, c.sp);
    target->set_reg(ARM_LR_REGNUM, c.lr);
    target->set_reg(3, c.r3);
    EXPECT_EQ(arm_get_next_pc_raw(get_current_frame(), 0x8000, 0), c.expect)
        << std::hex << c.code[0];
  }

  // A multiply into the pc is refused; a branch to itself is a loop.
  target->put_insns(0x8000, {0xe000f091});
  target->set_reg(ARM_PS_REGNUM, 0);
  EXPECT_EQ(error_of([&] { arm_get_next_pc_raw(get_current_frame(), 0x8000, 0); }),
            "Invalid update to pc in instruction");
  target->put_insns(0x8000, {0xeafffffe});
  target->set_reg(ARM_PC_REGNUM, 0x8000);
  EXPECT_EQ(error_of([&] { arm_get_next_pc(get_current_frame(), 0x8000); }),
            "Infinite loop detected");
}

} // namespace
} // namespace arm_test
