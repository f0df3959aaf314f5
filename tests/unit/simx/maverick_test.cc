// MaverickCrunch: transfers, shifts, compares, conversions and the stop on
// an instruction the model does not carry out.  llvm-mc does not assemble
// these, so words are hand-encoded from the ARM coprocessor fields (CDP:
// opcode_1 bits 20-23, CRn 16-19, CRd 12-15, coprocessor 8-11, opcode_2
// 5-7, CRm 0-3; MRC adds bit 20 and bit 4).  Expected values by hand.
#include "sim/arm/copro_models.h"
#include "tests/unit/sim/machine.h"

#include <gtest/gtest.h>

namespace {

constexpr ARMword kMaverick = PROP_MAVERICK | PROP_V4;
constexpr ARMword D = kData;

constexpr ARMword MCR(unsigned cp, unsigned op2, unsigned crn, unsigned crm = 0) {
  return 0xEE000010u | (crn << 16) | (cp << 8) | (op2 << 5) | crm;
}
constexpr ARMword MRC(unsigned cp, unsigned op2, unsigned crn, unsigned crm = 0) {
  return MCR(cp, op2, crn, crm) | (1u << 20);
}
constexpr ARMword CDP(unsigned cp, unsigned op1, unsigned op2, unsigned crd, unsigned crn, unsigned crm) {
  return 0xEE000000u | (op1 << 20) | (crn << 16) | (crd << 12) | (cp << 8) | (op2 << 5) | crm;
}

class Maverick : public ::testing::Test {
protected:
  Machine m{kMaverick};
  // cfmv64lr / cfmv64hr, cfmvsr
  void Lower(unsigned r, ARMword v) { m.s->cp_mcr[5](m.s, CP_FIRST, MCR(5, 0, r), v); }
  void Upper(unsigned r, ARMword v) { m.s->cp_mcr[5](m.s, CP_FIRST, MCR(5, 1, r), v); }
  void Single(unsigned r, ARMword bits) { m.s->cp_mcr[4](m.s, CP_FIRST, MCR(4, 2, r), bits); }
  ARMword Mrc(unsigned cp, unsigned op2, unsigned crn, unsigned crm = 0) {
    ARMword v = 0xDEADBEEF;
    EXPECT_EQ(m.s->cp_mrc[cp](m.s, CP_FIRST, MRC(cp, op2, crn, crm), &v), static_cast<unsigned>(CP_DONE));
    return v;
  }
  ARMword LowerOf(unsigned r) { return Mrc(5, 0, r); }
  ARMword UpperOf(unsigned r) { return Mrc(5, 1, r); }
  void Cdp(ARMword instr) { EXPECT_EQ(m.s->cp_cdp[(instr >> 8) & 0xF](m.s, CP_FIRST, instr), 0u); }
};

TEST_F(Maverick, Shifts) {
  Lower(1, 0x80000000);
  Cdp(CDP(5, 0, 7, 2, 1, 0xF)); // cfsh32 mvfx2, mvfx1, #-1
  EXPECT_EQ(LowerOf(2), 0xC0000000u);
  Lower(1, 1);
  Cdp(CDP(5, 0, 2, 2, 1, 0x1)); // cfsh32 mvfx2, mvfx1, #33
  EXPECT_EQ(LowerOf(2), 2u);
  Lower(1, 0x80000000);
  m.s->cp_mcr[5](m.s, CP_FIRST, MCR(5, 2, 1, 2), static_cast<ARMword>(-32)); // cfrshl32 by -32
  EXPECT_EQ(LowerOf(2), 0x80000000u);
  Upper(1, 0x12345678);
  Lower(1, 0x9ABCDEF0);
  m.s->cp_mcr[5](m.s, CP_FIRST, MCR(5, 3, 1, 3), 0); // cfrshl64 mvdx3, mvdx1, r = 0
  EXPECT_EQ(UpperOf(3), 0x12345678u);
  EXPECT_EQ(LowerOf(3), 0x9ABCDEF0u);
  m.s->cp_mcr[5](m.s, CP_FIRST, MCR(5, 3, 1, 3), 4);
  EXPECT_EQ(UpperOf(3), 0x23456789u);
  EXPECT_EQ(LowerOf(3), 0xABCDEF00u);
}

TEST_F(Maverick, IntegerCompares) {
  struct {
    ARMword a, b, flags;
  } const rows[] = {{1, 2, 0x80000000}, {2, 1, 0x20000000}, {0x80000000, 1, 0x30000000}, {5, 5, 0x60000000}};
  for (const auto &r : rows) {
    Lower(1, r.a);
    Lower(2, r.b);
    EXPECT_EQ(Mrc(5, 4, 1, 2), r.flags) << r.a << " " << r.b; // cfcmp32
  }
  Upper(1, 0);
  Upper(2, 1);
  Lower(1, 0);
  Lower(2, 0);
  EXPECT_EQ(Mrc(5, 5, 1, 2), 0x80000000u); // cfcmp64: 0 - 2^32 borrows
}

TEST_F(Maverick, FloatCompares) {
  Single(1, 0x3F800000); // 1.0
  Single(2, 0x3F800000);
  EXPECT_EQ(Mrc(4, 4, 1, 2), 0x40000000u);
  Single(2, 0x40000000); // 2.0
  EXPECT_EQ(Mrc(4, 4, 1, 2), 0x80000000u);
  EXPECT_EQ(Mrc(4, 4, 2, 1), 0x20000000u);
  Single(2, 0x7FC00000); // NaN
  EXPECT_EQ(Mrc(4, 4, 1, 2), 0u);
}

TEST_F(Maverick, Conversions) {
  struct {
    ARMword single;
    ARMword truncated;
  } const rows[] = {{0x402CCCCD /* 2.7 */, 2}, {0xC02CCCCD /* -2.7 */, 0xFFFFFFFE}};
  for (const auto &r : rows) {
    for (unsigned op2 : {4u, 6u}) { // cfcvts32, cftruncs32
      Single(1, r.single);
      Cdp(CDP(5, 1, op2, 2, 1, 0));
      EXPECT_EQ(LowerOf(2), r.truncated) << op2;
    }
  }
  Lower(1, static_cast<ARMword>(-3));
  Cdp(CDP(4, 0, 5, 2, 1, 0)); // cfcvt32d: -3.0 = 0xC008000000000000
  EXPECT_EQ(UpperOf(2), 0xC0080000u);
  EXPECT_EQ(LowerOf(2), 0u);
  Cdp(CDP(4, 0, 2, 3, 2, 0)); // cfcvtds: -3.0f = 0xC0400000
  EXPECT_EQ(Mrc(4, 2, 3), 0xC0400000u);
  Cdp(CDP(5, 1, 5, 4, 2, 0)); // cfcvtd32
  EXPECT_EQ(LowerOf(4), static_cast<ARMword>(-3));
}

TEST_F(Maverick, Arithmetic) {
  Single(1, 0x3FC00000); // 1.5
  Single(3, 0x40100000); // 2.25
  Cdp(CDP(4, 3, 4, 2, 1, 3)); // cfadds
  EXPECT_EQ(Mrc(4, 2, 2), 0x40700000u); // 3.75
  Cdp(CDP(4, 3, 6, 2, 1, 3)); // cfsubs
  EXPECT_EQ(Mrc(4, 2, 2), 0xBF400000u); // -0.75
  Cdp(CDP(4, 3, 2, 2, 1, 0)); // cfnegs
  EXPECT_EQ(Mrc(4, 2, 2), 0xBFC00000u);
  Lower(1, 0x80000000);
  Cdp(CDP(5, 3, 0, 2, 1, 0)); // cfabs32
  EXPECT_EQ(LowerOf(2), 0x80000000u);
  Lower(1, 7);
  Lower(3, 6);
  Lower(2, 100);
  Cdp(CDP(5, 1, 2, 2, 1, 3)); // cfmac32
  EXPECT_EQ(LowerOf(2), 142u);
  Cdp(CDP(5, 1, 3, 2, 1, 3)); // cfmsc32
  EXPECT_EQ(LowerOf(2), 100u);
}

TEST_F(Maverick, UnknownOpcodeStopsTheSimulation) {
  testing::internal::CaptureStderr();
  ARMword v;
  EXPECT_EQ(m.s->cp_mrc[4](m.s, CP_FIRST, MRC(4, 3, 1), &v), static_cast<unsigned>(CP_DONE));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "unknown opcode in DSPMRC4 0xee110470\nCirrus instruction 'unknown' not implemented.\naborting!\n");
  EXPECT_EQ(m.s->emulate, static_cast<ARMword>(EMU_STOP));
  EXPECT_EQ(m.s->end_condition, static_cast<ARMword>(END_UNHANDLED));
}

// Through the emulator: memory order of doubles, 32-bit transfers, and a
// run that stops at an accumulator instruction.
struct Program {
  Machine m;
  explicit Program(bool big_endian = false) : m(kMaverick, big_endian) {}
  void Run(std::initializer_list<ARMword> code) {
    m.LoadArm(code);
    m.Run();
  }
};

// ldcl p4, c2, [r1] (llvm-mc); mrc p4, 0, r0, c2, c0, 1 and mrc p4, 0, r3, c2, c0, 0 (hand).
constexpr ARMword CFLDRD = 0xEDD12400, MVRDH_R0 = 0xEE120430, MVRDL_R3 = 0xEE123410;

TEST(MaverickMemory, DoubleInTargetByteOrder) {
  for (bool big : {false, true}) {
    Program p(big);
    Emcor_PutWord(p.m.s, D, 0);
    Emcor_PutWord(p.m.s, D + 4, 0x3FF00000);
    p.m.s->reg[1] = D;
    p.Run({CFLDRD, MVRDH_R0, MVRDL_R3});
    EXPECT_EQ(p.m.s->end_condition, static_cast<ARMword>(END_BREAKPOINT));
    EXPECT_EQ(p.m.s->reg[0], big ? 0u : 0x3FF00000u) << big;
    EXPECT_EQ(p.m.s->reg[3], big ? 0x3FF00000u : 0u) << big;
  }
}

TEST(MaverickMemory, Word32ZeroExtends) {
  Program p;
  Emcor_PutWord(p.m.s, D, 0xFFFFFFFF);
  p.m.s->reg[1] = D;
  p.m.s->reg[3] = D + 8;
  // cfldr32 mvfx2, [r1]; cfstr32 mvfx2, [r3] (ldc/stc p5, c2: llvm-mc); cfmvr64h r0, mvdx2 (hand)
  p.Run({0xED912500, 0xED832500, 0xEE120530});
  EXPECT_EQ(p.m.s->reg[0], 0u);
  EXPECT_EQ(Emcor_GetWord(p.m.s, D + 8), 0xFFFFFFFFu);
}

TEST(MaverickMemory, AccumulatorInstructionStopsTheRun) {
  Program p;
  p.m.s->reg[5] = 0;
  testing::internal::CaptureStderr();
  p.Run({CDP(6, 0, 0, 0, 0, 0), 0xE3A05001 /* mov r5, #1 */});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Cirrus instruction 'cfmadd32' not implemented.\naborting!\n");
  EXPECT_EQ(p.m.s->end_condition, static_cast<ARMword>(END_UNHANDLED));
  EXPECT_EQ(p.m.s->reg[5], 0u);
}

} // namespace
