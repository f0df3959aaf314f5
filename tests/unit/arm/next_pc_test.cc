// Next pc of the branch kinds the simulator cannot show (Thumb-2, which it
// does not run, and rarer ARM forms), with encodings from llvm-mc and
// answers worked out by hand; IT blocks stepped over as a whole when the
// architecture carries a 32-bit Thumb breakpoint; software single-step.
#include "tests/unit/kvt/arm_test_shell.h"

#include "kvt/breakpoint/breakpoint.h"

namespace arm_test {
namespace {

// Checks arm_get_next_pc_raw by placing an instruction at 0x8000, setting registers and comparing
// the returned address with a fixed answer. The fixture fills a small data area for the loads and
// table branches, so an answer can depend on both the registers and those words. Two tables cover
// Thumb and ARM instructions; a third covers IT blocks, where a second possible address may be
// planted as a breakpoint. The last test goes through arm_software_single_step instead. T and Z
// are the Thumb state bit and the zero flag of the status register.
constexpr uint32_t T = 0x20, Z = 0x40000000;

class NextPcTest : public ArmTargetTest {
protected:
  void SetUp() override {
    ArmTargetTest::SetUp();
    target->zero_fill(0x7000, 0x7100);
    // Read by the load from pc - 8: the Thumb base for code at 0x8000 is 0x8004, and 8 below that
    // is 0x7ffc.
    target->put_word(0x7ffc, 0x8201);
    target->put_word(0x7000, 0x9001);
    target->put_word(0x7004, 0x8124);
    target->put_word(0x7008, 0x812d);
    // For tbh with r3 = 0x7010 and r2 = 1 the entry is the halfword at 0x7012, the upper half of
    // this little-endian word. It is 3, so the branch lands 6 bytes past 0x8004.
    target->put_word(0x7010, 0x00030000);
  }
  struct Regs {
    // The tables fill these fields by position, so their order matters. A case that stops after r3
    // gets a stack pointer at the data area and a zero lr.
    uint32_t cpsr, r0, r2, r3, sp = 0x7000, lr = 0;
  };
  void set(const Regs &r) {
    target->set_reg(ARM_PC_REGNUM, 0x8000);
    target->set_reg(ARM_PS_REGNUM, r.cpsr);
    target->set_reg(0, r.r0);
    target->set_reg(2, r.r2);
    target->set_reg(3, r.r3);
    target->set_reg(ARM_SP_REGNUM, r.sp);
    target->set_reg(ARM_LR_REGNUM, r.lr);
  }
};

TEST_F(NextPcTest, ThumbTwoBranchesLoadsAndTables) {
  struct Case {
    const char *what;
    // May run on past the instruction into its literal or table. For ldr.w pc, [pc, #8] the
    // literal is at 0x8004 + 8 = 0x800c, which is the seventh halfword.
    std::vector<uint16_t> code; // at 0x8000
    Regs regs;
    // Bit 0 marks Thumb state, so 0x8005 means the instruction at 0x8004. A loaded pc is expected
    // just as it stands in memory, which is why pop.w gives the even 0x8124.
    CORE_ADDR expect;
  } cases[] = {
      {"pop.w {r4, pc}: sp + 4", {0xe8bd, 0x8010}, {T, 0, 0, 0}, 0x8124},
      {"ldmia.w sp!, {r4} loads no pc", {0xe8bd, 0x0010}, {T, 0, 0, 0}, 0x8005},
      {"ldmdb r0, {r1, pc}: r0 - 4", {0xe910, 0x8002}, {T, 0x7008, 0, 0}, 0x8124},
      {"rfeia r0: r0", {0xe990, 0xc000}, {T, 0x7008, 0, 0}, 0x812d},
      {"rfedb r0: r0 - 8", {0xe810, 0xc000}, {T, 0x7008, 0, 0}, 0x9001},
      {"ldr pc, [sp], #4: sp", {0xf85d, 0xfb04}, {T, 0, 0, 0}, 0x9001},
      {"ldr.w pc, [r3, #8]", {0xf8d3, 0xf008}, {T, 0, 0, 0x7000}, 0x812d},
      {"ldr pc, [r3, #-4]", {0xf853, 0xfc04}, {T, 0, 0, 0x7008}, 0x8124},
      {"ldr.w pc, [r3, r2, lsl #2]", {0xf853, 0xf022}, {T, 0, 1, 0x7000}, 0x8124},
      // The literal base is the word-aligned pc + 4.
      {"ldr.w pc, [pc, #8]", {0xf8df, 0xf008, 0, 0, 0, 0, 0x9001, 0}, {T, 0, 0, 0}, 0x9001},
      {"ldr.w pc, [pc, #-8]", {0xf85f, 0xf008}, {T, 0, 0, 0}, 0x8201},
      // Byte 1 of the table after the instruction is 0x0a: 20 bytes on.
      {"tbb [pc, r2]", {0xe8df, 0xf002, 0x0a05}, {T, 0, 1, 0}, 0x8019},
      {"tbh [r3, r2, lsl #1]", {0xe8d3, 0xf012}, {T, 0, 1, 0x7010}, 0x800b},
      {"subs pc, lr, #4", {0xf3de, 0x8f04}, {T, 0, 0, 0, 0x7000, 0x9004}, 0x9000},
      {"mov pc, r3 stays in Thumb state", {0x469f}, {T, 0, 0, 0x9000}, 0x9001},
      {"mov.w pc, r3", {0xea4f, 0x0f03}, {T, 0, 0, 0x9000}, 0x9001},
      {"b.w forward 0x216", {0xf000, 0xb90b}, {T, 0, 0, 0}, 0x821b},
      {"beq.w taken", {0xf000, 0x810a}, {T | Z, 0, 0, 0}, 0x8219},
      {"beq.w not taken", {0xf000, 0x810a}, {T, 0, 0, 0}, 0x8005},
      {"bne.w backward 12", {0xf47f, 0xaffa}, {T, 0, 0, 0}, 0x7ff9},
      {"cbz r2 taken", {0xb122}, {T, 0, 0, 0}, 0x800d},
      {"cbz r2 not taken", {0xb122}, {T, 0, 1, 0}, 0x8003},
      {"cbnz r2 taken", {0xb91a}, {T, 0, 1, 0}, 0x800b},
      {"cbnz r2 not taken", {0xb91a}, {T, 0, 0, 0}, 0x8003},
      {"svc: the next instruction", {0xdf00}, {T, 0, 0, 0}, 0x8003},
  };
  for (const Case &c : cases) {
    target->put_thumb(0x8000, c.code);
    set(c.regs);
    CORE_ADDR next = 0;
    // The call runs inside error_of so that an unexpected error is reported with the case's name
    // and the remaining cases still run.
    EXPECT_EQ(error_of([&] { next = arm_get_next_pc_raw(get_current_frame(), 0x8000, 0); }), "")
        << c.what;
    EXPECT_EQ(next, c.expect) << c.what;
  }
}

// In ARM state the pc reads as the instruction's address + 8. So add pc, pc, r2, lsl #2 with r2 =
// 3 gives 0x8008 + 12 = 0x8014, and the taken bne gives 0x8008 + 0x10 * 4 = 0x8048.
TEST_F(NextPcTest, ArmBlockLoadsSwitchesAndRefusals) {
  struct Case {
    const char *what;
    uint32_t insn;
    Regs regs;
    CORE_ADDR expect; // 0: the error below
  } cases[] = {
      {"ldmib r0, {r1, pc}: r0 + 8", 0xe9908002, {0, 0x7000, 0, 0}, 0x812d},
      {"ldmda r0, {r1, pc}: r0", 0xe8108002, {0, 0x7004, 0, 0}, 0x8124},
      {"ldmdb r0, {r1, pc}: r0 - 4", 0xe9108002, {0, 0x7008, 0, 0}, 0x8124},
      {"add pc, pc, r2, lsl #2", 0xe08ff102, {0, 0, 3, 0}, 0x8014},
      {"ldr pc, [r3, r2, lsl #2]", 0xe793f102, {0, 0, 2, 0x7000}, 0x812d},
      {"blx r3 to Thumb code", 0xe12fff33, {0, 0, 0, 0x9001}, 0x9001},
      {"bne not taken", 0x1a000010, {Z, 0, 0, 0}, 0x8004},
      {"bne taken", 0x1a000010, {0, 0, 0, 0}, 0x8048},
      {"svc: the next instruction", 0xef000000, {0, 0, 0, 0}, 0x8004},
      {"ldrb into the pc", 0xe5d3f000, {0, 0, 0, 0x7000}, 0},
      {"mrc2 into the pc", 0xfe10ff10, {0, 0, 0, 0}, 0},
  };
  for (const Case &c : cases) {
    target->put_insns(0x8000, {c.insn});
    set(c.regs);
    CORE_ADDR next = 0;
    std::string err = error_of([&] { next = arm_get_next_pc_raw(get_current_frame(), 0x8000, 0); });
    if (c.expect == 0) {
      EXPECT_EQ(err, "Invalid update to pc in instruction") << c.what;
    } else {
      EXPECT_EQ(err, "") << c.what;
      EXPECT_EQ(next, c.expect) << c.what;
    }
  }
}

// The IT state in the status register: bits 2-7 of it in bits 10-15,
// bits 0-1 in bits 25-26.
uint32_t it_bits(uint32_t itstate) {
  // For example 0x1c becomes 0x1c00. The two low bits are zero in the states used below, so only
  // the first half of the expression contributes there.
  return ((itstate & 0xfc) << 8) | ((itstate & 0x3) << 25);
}

TEST_F(NextPcTest, ItBlocksWithAThumbTwoBreakpoint) {
  // Static, because the architecture data keeps a pointer to these bytes.
  static const unsigned char thumb2_bp[4] = {0xf0, 0xf7, 0x00, 0xa0};
  struct kvtarch_tdep *tdep = kvtarch_tdep(arch);
  tdep->thumb2_breakpoint = thumb2_bp;
  tdep->thumb2_breakpoint_size = 4;
  target->put_thumb(0x8000, {
                                0xbf1c,         // 0x8000: itt ne
                                0xf8d3, 0x0000, // 0x8002: ldrne.w r0, [r3]
                                0x3001,         // 0x8006: addne r0, #1
                                0xbf0c,         // 0x8008: ite eq
                                0x3001,         // 0x800a: addeq r0, #1
                                0x3002,         // 0x800c: addne r0, #2
                                0x3003,         // 0x800e
                            });
  struct Case {
    const char *what;
    CORE_ADDR pc;
    uint32_t cpsr;
    // The address planted besides the returned one. With ite eq and the first condition true, the
    // step returns 0x800f, past the else part, and plants at the else part, 0x800c, in case the
    // flags change.
    CORE_ADDR expect, planted; // planted 0: no breakpoint of its own
  } cases[] = {
      {"itt ne, condition false: past the block", 0x8000, T | Z, 0x8009, 0},
      {"itt ne, condition true: into it", 0x8000, T, 0x8003, 0},
      {"inside, false: past what shares the condition", 0x8002, T | Z | it_bits(0x1c), 0x8009,
       0},
      {"inside, true, more to come: both ways", 0x8002, T | it_bits(0x1c), 0x8009, 0x8007},
      {"last of the block, true: as any instruction", 0x8006, T | it_bits(0x18), 0x8009, 0},
      {"ite eq, first true: the else part is the other way", 0x800a, T | Z | it_bits(0x0c),
       0x800f, 0x800d},
  };
  for (const Case &c : cases) {
    target->set_reg(ARM_PC_REGNUM, c.pc);
    target->set_reg(ARM_PS_REGNUM, c.cpsr);
    frame_record *frame = get_current_frame();
    // Asked with a last argument of 0 and then 1; the address must be the same both times. The
    // planted breakpoints are checked after the second call.
    EXPECT_EQ(arm_get_next_pc_raw(frame, c.pc, 0), c.expect) << c.what;
    CORE_ADDR next = arm_get_next_pc_raw(frame, c.pc, 1);
    EXPECT_EQ(next, c.expect) << c.what;
    address_space *aspace = get_frame_address_space(frame);
    EXPECT_EQ(single_step_breakpoints_inserted() != 0, c.planted != 0) << c.what;
    if (c.planted != 0) {
      // Breakpoints sit at the instruction's address, so the Thumb bit is masked off: 0x8007 is
      // looked up as 0x8006.
      EXPECT_TRUE(single_step_breakpoint_inserted_here_p(aspace, c.planted & ~CORE_ADDR(1)))
          << c.what;
      // Otherwise the next case that expects no breakpoint would still find this one.
      remove_single_step_breakpoints();
    }
  }
  tdep->thumb2_breakpoint = nullptr;
  tdep->thumb2_breakpoint_size = 0;

  // Without it an instruction whose condition fails only falls through.
  target->set_reg(ARM_PC_REGNUM, 0x8002);
  target->set_reg(ARM_PS_REGNUM, T | Z | it_bits(0x1c));
  // The failed ldrne.w is four bytes long, so the answer is 0x8006 with the Thumb bit set, where
  // the table above expects 0x8009 for the same state.
  EXPECT_EQ(arm_get_next_pc_raw(get_current_frame(), 0x8002, 0), 0x8007u);
}

TEST_F(NextPcTest, SoftwareSingleStepPlantsAtTheNextPc) {
  target->put_insns(0x8000, {0xea000000}); // b 0x8008
  target->set_reg(ARM_PC_REGNUM, 0x8000);
  target->set_reg(ARM_PS_REGNUM, 0);
  // Gives the branch target some memory, as the breakpoint is planted there.
  target->zero_fill(0x8008, 0x800c);
  frame_record *frame = get_current_frame();
  int planted = 0;
  EXPECT_EQ(error_of([&] { planted = arm_software_single_step(frame); }), "");
  EXPECT_EQ(planted, 1);
  EXPECT_TRUE(single_step_breakpoint_inserted_here_p(get_frame_address_space(frame), 0x8008));
  // Clears the first step's breakpoint before the Thumb half plants its own.
  remove_single_step_breakpoints();
  // Thumb code takes the Thumb breakpoint at the address without bit 0.
  target->zero_fill(0x9000, 0x9010);
  target->put_thumb(0x8000, {0x4718}); // bx r3
  target->set_reg(3, 0x9001);
  // Without the Thumb bit the halfword at 0x8000 would be decoded as part of an ARM instruction.
  target->set_reg(ARM_PS_REGNUM, T);
  frame = get_current_frame();
  EXPECT_EQ(arm_software_single_step(frame), 1);
  EXPECT_TRUE(single_step_breakpoint_inserted_here_p(get_frame_address_space(frame), 0x9000));
  remove_single_step_breakpoints();
}

} // namespace
} // namespace arm_test
