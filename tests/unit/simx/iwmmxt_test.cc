// iWMMXt decode, transfers and data operations.  llvm-mc does not assemble
// iWMMXt, so the words are hand-encoded: data operations from the CDP
// fields (bits 20-23 and 4-11 form the operation key, wRn bits 16-19, wRd
// bits 12-15, wRm bits 0-3), loads and stores from the LDC/STC fields.
// Expected values are worked out by hand.
#include "sim/arm/copro_models.h"
#include "sim/arm/iwmmxt.h"
#include "sim/arm/testing.h"
#include "sim/common/sim_iface.h"
#include "tests/unit/sim/machine.h"

#include <gtest/gtest.h>

namespace {

using namespace iwmmxt;

constexpr ARMword kIwmmxt = PROP_V5 | PROP_V5E | PROP_XSCALE | PROP_IWMMXT;
constexpr ARMword D = kData;

// A data operation: key bits 20-23 `hi` and bits 4-11 `lo`.
constexpr ARMword Op(unsigned hi, unsigned lo, unsigned d, unsigned n, unsigned m) {
  // Fields are joined without masking, so `lo` must fit in eight bits and each register number in
  // four, or one field spills into the next. Op3(0x7, 0x18) gives 0x00700000 | 0x2000 | 0x180 | 1,
  // that is 0xEE702181.
  return 0xEE000000u | (hi << 20) | (n << 16) | (d << 12) | (lo << 4) | m;
}
// Uses the register roles the table relies on: sources wR0 and wR1, destination wR2.
constexpr ARMword Op3(unsigned hi, unsigned lo) { return Op(hi, lo, 2, 0, 1); }

// Seeded into both flag registers before a case runs, so one comparison proves either the exact
// flags written or that nothing was written.
constexpr ARMword UNCHANGED = 0xDEADBEEF;

struct DataCase {
  const char *label;
  ARMword instr;
  uint64_t n, m, d_in; // wR0, wR1, wR2 before
  uint64_t d_out;      // wR2 after
  ARMword casf;        // UNCHANGED: not written
  ARMword cssf;        // UNCHANGED: not written
  bool undefined = false;
};

// Flags are one nibble per element, N Z C V from the top, placed in the highest nibble of the
// element's share of wCASF. For wrapping bytes, 0x80 + 0x80 leaves 0 with Z, C and V, so byte 0
// gives 7 and the seven zero bytes give 4: 0x44444447. Halfwords use the upper nibble of each
// byte, words bits 12-15 and 28-31. In wCSSF a halfword reports saturation in the odd bit of its
// pair, so wpack saturating halfwords 0 and 1 gives 0xA.
const DataCase data_cases[] = {
    {"wadd bytes wraps", Op3(0x0, 0x18), 0x80, 0x80, 0, 0, 0x44444447, 0},
    {"wadd halfwords signed saturation", Op3(0x7, 0x18), 0x7FFF, 0x0001, 0, 0x7FFF, 0x40404000, 0x2},
    {"wadd halfwords not saturating clears wCSSF", Op3(0x7, 0x18), 1, 1, 0, 2, 0x40404000, 0},
    {"wsub bytes unsigned saturation", Op3(0x1, 0x1A), 0x10, 0x20, 0, 0, 0x66666664, 0x1},
    {"wadd saturation 2 is undefined", Op3(0x2, 0x18), 1, 1, 9, 9, UNCHANGED, UNCHANGED, true},
    {"wadd doublewords is undefined", Op3(0xC, 0x18), 1, 1, 9, 9, UNCHANGED, UNCHANGED, true},
    {"wpack words unsigned", Op3(0x9, 0x08), 0x00012345FFFFFFFFull, 0, 0, 0x00000000FFFF0000ull, 0x40408040, 0xA},
    {"wpack with saturation 0 is undefined", Op3(0x8, 0x08), 1, 1, 9, 9, UNCHANGED, UNCHANGED, true},
    {"wsra halfwords by 20", Op3(0x4, 0x04), 0x00007FFF80001234ull, 20, 0, 0x00000000FFFF0000ull, 0x40408040,
     UNCHANGED},
    {"wsrl halfwords by 16", Op3(0x6, 0x04), ~0ull, 16, 0, 0, 0x40404040, UNCHANGED},
    {"wror words by 33", Op3(0xB, 0x04), 0x0000000180000001ull, 33, 0, 0x80000000C0000000ull, 0x80008000, UNCHANGED},
    {"wsll doubleword by 4", Op3(0xD, 0x04), 0x1000000000000001ull, 4, 0, 0x10, 0, UNCHANGED},
    {"wsra bytes is undefined", Op3(0x0, 0x04), 1, 1, 9, 9, UNCHANGED, UNCHANGED, true},
    {"shift count from wR3 control register is undefined", Op(0x6, 0x14, 2, 0, 3), 1, 1, 9, 9, UNCHANGED,
     UNCHANGED, true},
    {"wavg2 bytes rounding", Op3(0x9, 0x00), ~0ull, ~0ull, 0, ~0ull, 0, UNCHANGED},
    {"wsad bytes adds to the low word", Op3(0x0, 0x12), 5, 2, 0x1234567800000010ull, 0x13, UNCHANGED, UNCHANGED},
    {"wsad halfwords from zero", Op3(0x5, 0x12), 0x0001000000000005ull, 0x0000000300000002ull,
     0x1234567800000010ull, 7, UNCHANGED, UNCHANGED},
    {"wacc words", Op3(0x8, 0x1C), 0x00000001FFFFFFFFull, 0, 0, 0x100000000ull, UNCHANGED, UNCHANGED},
    {"wor of zeros", Op3(0x0, 0x00), 0, 0, 5, 0, 0x40000000, UNCHANGED},
    {"wandn", Op3(0x3, 0x00), 0xFF00FF00FF00FF00ull, 0xF0F0F0F0F0F0F0F0ull, 0, 0x0F000F000F000F00ull, 0,
     UNCHANGED},
    {"waligni by 3", Op3(0x3, 0x02), 0x8877665544332211ull, 0x00000000000000AAull, 0, 0x0000AA8877665544ull,
     UNCHANGED, UNCHANGED},
    {"wcmpeq words", Op3(0x8, 0x06), 0x0000000500000007ull, 0x0000000500000006ull, 0, 0xFFFFFFFF00000000ull,
     0x80004000, UNCHANGED},
    {"wcmpgt signed bytes", Op3(0x3, 0x06), 0x01, 0xFF, 0, 0xFF, 0x44444448, UNCHANGED},
    {"wcmpgt unsigned bytes", Op3(0x1, 0x06), 0x01, 0xFF, 0, 0, 0x44444444, UNCHANGED},
    {"wmax unsigned bytes", Op3(0x0, 0x16), 0x01, 0xFF, 0, 0xFF, UNCHANGED, UNCHANGED},
    {"wmin signed halfwords", Op3(0x7, 0x16), 0x0001, 0xFFFF, 0, 0xFFFF, UNCHANGED, UNCHANGED},
    {"wunpckel signed bytes", Op3(0x2, 0x0E), 0x000000000000807Full, 0, 0, 0x00000000FF80007Full, 0x40408000,
     UNCHANGED},
    {"wunpckil halfwords", Op3(0x5, 0x0E), 0x0000000022221111ull, 0x0000000044443333ull, 0, 0x4444222233331111ull,
     0, UNCHANGED},
    {"wmul signed high", Op3(0x3, 0x10), 0xFFFF, 0x0002, 0, 0xFFFF, UNCHANGED, UNCHANGED},
    {"wmul low", Op3(0x0, 0x10), 0x8001, 0x0002, 0, 0x0002, UNCHANGED, UNCHANGED},
    {"wmac signed accumulates", Op3(0x6, 0x10), 0x0000000000020003ull, 0x00000000FFFF0004ull, 10, 20,
     UNCHANGED, UNCHANGED},
    {"wmac zeroing first", Op3(0x7, 0x10), 0x0000000000020003ull, 0x00000000FFFF0004ull, 10, 10, UNCHANGED,
     UNCHANGED},
    {"wmadd unsigned", Op3(0x8, 0x10), 0x0000000000020003ull, 0x0000000000040005ull, 0, 23, UNCHANGED,
     UNCHANGED},
    {"wshufh reverses", Op(0x1, 0x1E, 2, 0, 0xB), 0x4444333322221111ull, 0, 0, 0x1111222233334444ull, 0,
     UNCHANGED},
    // TMIAxy, both top halves: bits 16-19 = 15, Rs r2 bits 12-15, destination wR2 bits 5-8, Rm r1.
    {"tmiatt", 0xEE2F2051, 0, 0, 5, 0x40000005, UNCHANGED, UNCHANGED},
};

// Writing 3 to CP15 register 15 enables coprocessors 0 and 1, which instructions need before they
// can execute.
class IwmmxtTest : public ::testing::Test {
protected:
  Machine m{kIwmmxt};
  void SetUp() override { write_cp15_reg(m.s, 15, 0, 1, 3); }
  // The mode stays set after an exception, so a test that also expects successes has to check them
  // before it issues the refused instruction.
  bool Undefined() const { return m.s->mode == UNDEF32MODE; }
};

class DataOps : public ::testing::TestWithParam<DataCase> {};

TEST_P(DataOps, Run) {
  const DataCase &c = GetParam();
  Machine m(kIwmmxt);
  write_cp15_reg(m.s, 15, 0, 1, 3);
  // wR and wC are reached without going through the machine, so values can carry over from an
  // earlier test. Each input and flag register a case compares is therefore set here.
  wR[0] = c.n;
  wR[1] = c.m;
  wR[2] = c.d_in;
  // Core operands for the tmiatt row: both top halves are -32768, their product is 0x40000000, and
  // adding the 5 in wR2 gives 0x40000005.
  m.s->reg[1] = 0x80000000;
  m.s->reg[2] = 0x80000000;
  wC[wCASF] = UNCHANGED;
  wC[wCSSF] = UNCHANGED;
  // Cleared so that update bits found afterwards come from this instruction.
  wC[wCon] = 0;
  wC[wCGR0] = 4;
  // A result of 1 means the word was taken as iWMMXt, even when it raised the undefined exception.
  // Only the mode tells those two outcomes apart.
  EXPECT_EQ(Emcor_HandleIwmmxt(m.s, c.instr), 1u);
  EXPECT_EQ(m.s->mode == UNDEF32MODE, c.undefined);
  EXPECT_EQ(wR[2], c.d_out) << std::hex << wR[2];
  EXPECT_EQ(wC[wCASF], c.casf) << std::hex << wC[wCASF];
  EXPECT_EQ(wC[wCSSF], c.cssf) << std::hex << wC[wCSSF];
  if (!c.undefined) {
    EXPECT_NE(wC[wCon] & MUP, 0u);
    // wCASF alone decides this check because no row writes wCSSF without also writing wCASF. A row
    // that wrote only wCSSF would need a different condition.
    EXPECT_EQ((wC[wCon] & CUP) != 0, c.casf != UNCHANGED);
  }
}

// gtest requires unique parameter names within a suite, so two labels must not map to the same
// name.
std::string Name(const ::testing::TestParamInfo<DataCase> &info) {
  return LabelName(info.param.label);
}

INSTANTIATE_TEST_SUITE_P(Table, DataOps, ::testing::ValuesIn(data_cases), Name);

TEST_F(IwmmxtTest, AccessNeedsCoprocessorsZeroAndOne) {
  // Leaves coprocessor 0 enabled but turns coprocessor 1 off; one of the two is not enough. The
  // word is still taken, but wR2 must survive.
  write_cp15_reg(m.s, 15, 0, 1, 1);
  wR[2] = 7;
  EXPECT_EQ(Emcor_HandleIwmmxt(m.s, Op3(0, 0x00)), 1u);
  EXPECT_TRUE(Undefined());
  EXPECT_EQ(wR[2], 7u);
}

TEST_F(IwmmxtTest, ControlTransfers) {
  // tmcr wCon, r1 / wCSSF / wCID: key 011, wC number in bits 16-19, Rd r1.
  wC[wCon] = 3;
  // Ones written to wCon clear the matching bits: 3 written over 3 leaves 0.
  m.s->reg[1] = 3;
  Emcor_HandleIwmmxt(m.s, Op(0, 0x11, 1, wCon, 0));
  EXPECT_EQ(wC[wCon], 0u);
  // The ninth bit is there to be dropped, since wCSSF keeps eight bits. The control register write
  // also sets CUP in the wCon just cleared.
  m.s->reg[1] = 0x1FF;
  Emcor_HandleIwmmxt(m.s, Op(0, 0x11, 1, wCSSF, 0));
  EXPECT_EQ(wC[wCSSF], 0xFFu);
  EXPECT_EQ(wC[wCon], CUP);
  // The write must have no effect: the identification read back below is not 0x1FF.
  Emcor_HandleIwmmxt(m.s, Op(0, 0x11, 1, wCID, 0));
  unsigned char buf[8];
  // Register numbers from 16 up select the control registers, which are 4 bytes long; those below
  // 16 are 8-byte data registers.
  EXPECT_EQ(Fetch_Iwmmxt_Register(16, buf), 4);
  ARMword id;
  std::memcpy(&id, buf, 4);
  EXPECT_EQ(id, 0x69051010u);
  // tmrc r0, wCSSF: key 111.
  Emcor_HandleIwmmxt(m.s, Op(1, 0x11, 0, wCSSF, 0));
  EXPECT_EQ(m.s->reg[0], 0xFFu);
  // tmcr with bits 0-3 set is refused.
  Emcor_HandleIwmmxt(m.s, Op(0, 0x11, 1, wCSSF, 1));
  EXPECT_TRUE(Undefined());
}

TEST_F(IwmmxtTest, DoubleTransfers) {
  m.s->reg[1] = 0x11111111;
  m.s->reg[2] = 0x22222222;
  // The first core register supplies the low word and the second the high word; the transfer back
  // uses the same order.
  Emcor_HandleIwmmxt(m.s, 0xEC421000); // tmcrr wR0, r1, r2
  EXPECT_EQ(wR[0], 0x2222222211111111ull);
  Emcor_HandleIwmmxt(m.s, 0xEC543000); // tmrrc r3, r4, wR0
  EXPECT_EQ(m.s->reg[3], 0x11111111u);
  EXPECT_EQ(m.s->reg[4], 0x22222222u);
  unsigned char buf[8];
  EXPECT_EQ(Fetch_Iwmmxt_Register(0, buf), 8);
  EXPECT_EQ(Store_Iwmmxt_Register(5, buf), 8);
  EXPECT_EQ(wR[5], 0x2222222211111111ull);
}

TEST_F(IwmmxtTest, ElementTransfers) {
  wR[0] = 0x8001000000000000ull;
  // Halfword 3 is bits 48-63, here 0x8001. Bit 3 of the instruction selects sign extension, the
  // only difference from the next word tried.
  Emcor_HandleIwmmxt(m.s, 0xEE50007B); // textrmsh r0, wR0, #3
  EXPECT_EQ(m.s->reg[0], 0xFFFF8001u);
  Emcor_HandleIwmmxt(m.s, 0xEE500073); // textrmuh r0, wR0, #3
  EXPECT_EQ(m.s->reg[0], 0x8001u);
  // Wider than a byte on purpose: the byte insert must drop the 1, while the halfword broadcast
  // must keep it.
  m.s->reg[1] = 0x1AB;
  Emcor_HandleIwmmxt(m.s, Op(6, 0x01, 1, 3, 2)); // tinsrb wR3, r1, #2
  // The insert changes only byte 2, so the other bytes need a known value for the full comparison.
  wR[3] = 0;
  Emcor_HandleIwmmxt(m.s, Op(6, 0x01, 1, 3, 2));
  EXPECT_EQ(wR[3], 0xAB0000ull);
  Emcor_HandleIwmmxt(m.s, Op(4, 0x05, 1, 3, 0)); // tbcsth wR3, r1
  EXPECT_EQ(wR[3], 0x01AB01AB01AB01ABull);
  // Both words have their sign bit set, so the mask has bits 0 and 1 set, giving 3.
  wR[3] = 0x8000000080000000ull;
  Emcor_HandleIwmmxt(m.s, Op(9, 0x03, 0, 3, 0)); // tmovmskw r0, wR3
  EXPECT_EQ(m.s->reg[0], 3u);
  EXPECT_FALSE(Undefined());
  Emcor_HandleIwmmxt(m.s, Op(0xD, 0x07, 0, 0, 0)); // textrm of a doubleword
  EXPECT_TRUE(Undefined());
}

TEST_F(IwmmxtTest, FlagsToCpsr) {
  wC[wCASF] = 0x4u << 20; // Z of halfword 2 only
  // Starts with N, C and V set and Z clear, so flags left over from before cannot pass for a
  // result. torch ORs the four halfword nibbles and yields Z; tandch ANDs them and yields 0.
  Emcor_SetCPSR(m.s, 0xB0000013);
  Emcor_HandleIwmmxt(m.s, Op(5, 0x15, 15, 3, 0)); // torch r15
  EXPECT_EQ(Emcor_GetCPSR(m.s) >> 28, 0x4u);
  Emcor_HandleIwmmxt(m.s, Op(5, 0x13, 15, 3, 0)); // tandch r15
  EXPECT_EQ(Emcor_GetCPSR(m.s) >> 28, 0x0u);
  // Bits 12-15 hold the flags of word 0, which textrcw copies out unchanged.
  wC[wCASF] = 0x9u << 12;
  Emcor_HandleIwmmxt(m.s, Op(9, 0x17, 15, 3, 0)); // textrcw r15, #0
  EXPECT_EQ(Emcor_GetCPSR(m.s) >> 28, 0x9u);
}

TEST_F(IwmmxtTest, MultiplyGroupWithUnknownSelectorIsNotTaken) {
  // Zero means the word was not claimed, so no exception is raised here; the caller decides what
  // happens next.
  EXPECT_EQ(Emcor_HandleIwmmxt(m.s, 0xEE242051), 0u);
  EXPECT_FALSE(Undefined());
}

// Loads and stores through the emulator, so that the instruction address
// and the exceptions are those of a running program.
struct Program {
  Machine m;
  explicit Program(bool big_endian = false) : m(kIwmmxt, big_endian) { write_cp15_reg(m.s, 15, 0, 1, 3); }
  ARMword Run(std::initializer_list<ARMword> code) {
    m.LoadArm(code);
    // Stopping at the vectors lets the address returned by Run tell a normal end from an
    // exception.
    m.StopArm(0x04); // undefined instruction
    m.StopArm(0x10); // data abort
    return m.Run();
  }
};

TEST(IwmmxtMemory, MisalignedWordRoundsDown) {
  Program p;
  p.m.Word(D, 0xAABBCCDD);
  p.m.s->reg[1] = D + 2;
  // All ones beforehand, so the result also proves that a word load clears the upper half.
  wR[1] = ~0ull;
  EXPECT_EQ(p.Run({0xED911100}), kCode + 4); // wldrw wR1, [r1]
  EXPECT_EQ(wR[1], 0xAABBCCDDull);
}

TEST(IwmmxtMemory, MisalignedDoublewordAbortsButLoads) {
  Program p;
  p.m.Word(D + 4, 0x11111111);
  p.m.Word(D + 8, 0x22222222);
  p.m.s->reg[1] = D + 4;
  testing::internal::CaptureStderr();
  // The leading nop puts the load at the second instruction, so the message must give the load's
  // own address and not the start of the code. The register is filled although the run ends at the
  // abort vector.
  EXPECT_EQ(p.Run({0xE1A00000, 0xEDD11100}), 0x10u); // nop; wldrd wR1, [r1]
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "iWMMXt: At addr 0x8004: Unaligned double word load from 0x20004\n");
  EXPECT_EQ(wR[1], 0x2222222211111111ull);
  EXPECT_EQ(p.m.s->mode, static_cast<ARMword>(ABORT32MODE));
}

TEST(IwmmxtMemory, BigEndianDoublewordStoresHighWordFirst) {
  Program p(true);
  wR[1] = 0x1111111122222222ull;
  p.m.s->reg[1] = D;
  p.Run({0xEDC11100}); // wstrd wR1, [r1]
  // The high word goes to the lower address, the reverse of the little-endian load above, where
  // the lower address supplied the low word.
  EXPECT_EQ(Emcor_GetWord(p.m.s, D), 0x11111111u);
  EXPECT_EQ(Emcor_GetWord(p.m.s, D + 4), 0x22222222u);
}

TEST(IwmmxtMemory, PostIndexedByteWithWriteBack) {
  Program p;
  p.m.Word(D, 0x000000F7);
  p.m.s->reg[1] = D;
  wC[wCon] = 0;
  p.Run({0xECB11004}); // wldrb wR1, [r1], #4
  // Post-indexing reads from the old base and then adds 4. 0xF7 has its top bit set, so this also
  // shows zero extension.
  EXPECT_EQ(wR[1], 0xF7ull);
  EXPECT_EQ(p.m.s->reg[1], D + 4);
  EXPECT_EQ(wC[wCon], MUP);
}

TEST(IwmmxtMemory, InvalidAddressFormsAreUndefined) {
  for (ARMword w : {0xECBF1100u /* post-indexed write-back, base r15 */,
                    0xEC111100u /* post-indexed, no write-back, down */}) {
    // A new machine for each word, so the first exception cannot affect the second run.
    Program p;
    p.m.s->reg[1] = D;
    EXPECT_EQ(p.Run({w}), 0x04u) << std::hex << w;
    // A refused address form must not write back its base.
    EXPECT_EQ(p.m.s->reg[1], D);
  }
}

TEST(IwmmxtMemory, UnknownMultiplySelectorFallsToTheRefusingSlot) {
  Program p;
  EXPECT_EQ(p.Run({0xEE242051}), 0x04u);
}

// The debugger reaches the registers through the interface's numbering.
TEST(IwmmxtInterface, RegisterNumbers) {
  // Discarded here and again at the end, so that no interface state is shared with other tests.
  Emcor_InterfaceDiscard();
  wR[2] = 0x1122334455667788ull;
  unsigned char buf[8] = {};
  EXPECT_EQ(sim_fetch_register(nullptr, SIM_REG_IWMMXT0 + 2, buf, 8), 8);
  ARMword w[2];
  std::memcpy(w, buf, 8);
  // The low word comes first in the buffer.
  EXPECT_EQ(w[0], 0x55667788u);
  EXPECT_EQ(w[1], 0x11223344u);
  EXPECT_EQ(sim_fetch_register(nullptr, SIM_REG_IWMMXT0 + 2, buf, 4), 0) << "too short for a data register";
  w[0] = 7;
  std::memcpy(buf, w, 4);
  // The sixteen control registers follow the sixteen data registers, so offset 16 + 8 reaches
  // wCGR0. Offset 32 is past both banks and returns 0.
  EXPECT_EQ(sim_store_register(nullptr, SIM_REG_IWMMXT0 + 16 + 8, buf, 4), 4);
  EXPECT_EQ(wC[wCGR0], 7u);
  EXPECT_EQ(sim_fetch_register(nullptr, SIM_REG_IWMMXT0 + 32, buf, 8), 0);
  // MaverickCrunch register 3: 8 bytes, status and control: 4.
  EXPECT_EQ(sim_store_register(nullptr, SIM_REG_MAVERICK0 + 3, buf, 8), 8);
  EXPECT_EQ(sim_fetch_register(nullptr, SIM_REG_MAVERICK_DSPSC, buf, 8), 4);
  Emcor_InterfaceDiscard();
}

} // namespace
