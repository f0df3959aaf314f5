// ARMv5E and XScale accumulator instructions, and the coprocessor slots
// and models: XScale CP13/CP14/CP15, and the control-register, validation
// and interrupt coprocessors of plain processors.  Instruction words are from llvm-mc -triple=armv5te
// -show-encoding unless marked "hand": those follow the ARM MCR encoding.
// Expected values are worked out by hand from the register tables.
#include "sim/arm/copro_models.h"
#include "tests/unit/sim/machine.h"

#include <gtest/gtest.h>

namespace {

enum Key { END = 16, MODE, BE, Q, ACC };

struct KV {
  int key;
  uint64_t value;
};
struct MemKV {
  ARMword address;
  ARMword value;
};

struct Case {
  const char *label;
  ARMword props;
  ARMword cpsr;
  std::vector<ARMword> code;
  std::vector<KV> in;
  std::vector<MemKV> mem_in;
  std::vector<KV> out;
  std::vector<MemKV> mem_out = {};
  ARMword stop_at = 0; // a further breakpoint, e.g. on a vector
};

constexpr ARMword SVC = 0x13, USR = 0x10;
constexpr ARMword D = kData;
constexpr ARMword UNDEF = END_UNHANDLED;
constexpr ARMword kPlain = PROP_V5 | PROP_V5E;

// mrc p15, 0, r0, c0, c0, {0,1}; mrc p15, 0, r0, c1, c0, 0; mcr p15, 0, r1, c1, c0, 0
constexpr ARMword MRC15_ID = 0xEE100F10, MRC15_CACHE = 0xEE100F30, MRC15_CTRL = 0xEE110F10;
constexpr ARMword MCR15_CTRL = 0xEE011F10;
constexpr ARMword MRC15_OP1 = 0xEE300F10;                         // mrc p15, 1, r0, c0, c0, 0
constexpr ARMword MCR15_C7C7_0 = 0xEE071F17, MCR15_C7C7_1 = 0xEE071F37; // mcr p15, 0, r1, c7, c7, {0,1}
constexpr ARMword MCR15_DBR0 = 0xEE0E1F10;                        // mcr p15, 0, r1, c14, c0, 0
constexpr ARMword MCR15_DBCON = 0xEE0E2F14;                       // mcr p15, 0, r2, c14, c4, 0
constexpr ARMword MRC15_DBR0 = 0xEE1E3F10;                        // mrc p15, 0, r3, c14, c0, 0
constexpr ARMword MRC15_DBCON = 0xEE1E4F14;                       // mrc p15, 0, r4, c14, c4, 0
constexpr ARMword MRC15_C15C0 = 0xEE1F0F10;                       // mrc p15, 0, r0, c15, c0, 0
constexpr ARMword MCR15_ACCESS = 0xEE0F1F11, MRC15_ACCESS = 0xEE1F0F11; // c15, c1
constexpr ARMword MCR15_ACCESS_R2 = 0xEE0F2F11;                   // hand: mcr p15, 0, r2, c15, c1, 0
constexpr ARMword MCR15_AUX = 0xEE011F30, MRC15_AUX = 0xEE110F30; // c1, c0, 1
constexpr ARMword MCR14_C1 = 0xEE011E10, MRC14_C1 = 0xEE110E10;   // mcr/mrc p14, 0, rX, c1, c0, 0
constexpr ARMword MCR14_C0_R2 = 0xEE002E10;                       // hand: mcr p14, 0, r2, c0, c0, 0
constexpr ARMword MRC14_C4 = 0xEE140E10;                          // mrc p14, 0, r0, c4, c0, 0
constexpr ARMword MCR14_C10 = 0xEE0A1E10, MRC14_C10 = 0xEE1A0E10; // c10
constexpr ARMword MCR13 = 0xEE001D11, MRC13 = 0xEE100D11;         // p13, c0, c1
constexpr ARMword LDC4 = 0xED912400, LDCL4 = 0xEDD12400, STCL4 = 0xEDC12400; // p4, c2, [r1]
constexpr ARMword MRC4_C2 = 0xEE120410;                           // mrc p4, 0, r0, c2, c0, 0
constexpr ARMword MCR4_C2_R2 = 0xEE022410;                        // hand: mcr p4, 0, r2, c2, c0, 0
constexpr ARMword MCR4_C1 = 0xEE011410;                           // mcr p4, 0, r1, c1, c0, 0
constexpr ARMword CDP4_OP1 = 0xEE100400, CDP4_WAIT = 0xEE000401;  // cdp p4, {1,0}, c0, c0, {c0,c1}, 0
constexpr ARMword CDP5_FIQ = 0xEE100501;                          // cdp p5, 1, c0, c0, c1, 0
constexpr ARMword STR = 0xE5810000;                               // str r0, [r1]
constexpr ARMword LDR = 0xE5910000;                               // ldr r0, [r1]
constexpr ARMword MOV_R5_1 = 0xE3A05001;                          // mov r5, #1
constexpr ARMword NOP = 0xE1A00000;                               // mov r0, r0
constexpr ARMword LDC0 = 0xED912000;                              // ldc p0, c2, [r1]
constexpr ARMword ACC_EN = 0xEE0F9F11;                            // hand: mcr p15, 0, r9, c15, c1, 0
constexpr ARMword MAR = 0xEC421000;                               // mcrr p0, #0, r1, r2, c0 (mar acc0, r1, r2)
constexpr ARMword MRA = 0xEC510000;                               // mrrc p0, #0, r0, r1, c0 (mra r0, r1, acc0)
constexpr ARMword MIA = 0xEE202011;                               // mcr p0, #1, r2, c0, c1, #0 (mia acc0, r1, r2)
constexpr ARMword MIAPH = 0xEE282011;                             // mcr p0, #1, r2, c8, c1, #0
constexpr ARMword MIATT = 0xEE2F2011;                             // mcr p0, #1, r2, c15, c1, #0
constexpr ARMword MIABB = 0xEE2C2011;                             // mcr p0, #1, r2, c12, c1, #0
constexpr ARMword QADD = 0xE1020051, QSUB = 0xE1220051, QDSUB = 0xE1620051; // q* r0, r1, r2
constexpr ARMword SMULTB = 0xE16002A1, SMULWT = 0xE12002E1;       // r0, r1, r2
constexpr ARMword SMLAWB = 0xE1203281;                            // smlawb r0, r1, r2, r3
constexpr ARMword SMLALBT = 0xE14103C2;                           // smlalbt r0, r1, r2, r3
constexpr ARMword LDC6 = 0xED912600;                              // ldc p6, c2, [r1]

const Case cases[] = {
    // ARMv5E saturation and 16-bit multiplies.
    {"qadd saturates negative", kXScale, SVC, {QADD}, {{1, 0x80000000}, {2, 0xFFFFFFFF}}, {}, {{0, 0x80000000}, {Q, 1}}},
    {"qsub saturates positive", kXScale, SVC, {QSUB}, {{1, 0x7FFFFFFF}, {2, 0xFFFFFFFF}}, {}, {{0, 0x7FFFFFFF}, {Q, 1}}},
    {"qdsub doubling saturates", kXScale, SVC, {QDSUB}, {{1, 0}, {2, 0x40000000}}, {}, {{0, 0x80000001}, {Q, 1}}},
    {"qadd without overflow keeps Q clear", kXScale, SVC, {QADD}, {{1, 2}, {2, 3}}, {}, {{0, 5}, {Q, 0}}},
    {"smultb", kXScale, SVC, {SMULTB}, {{1, 0xFFFE0000}, {2, 3}}, {}, {{0, 0xFFFFFFFA}}},
    {"smulwt", kXScale, SVC, {SMULWT}, {{1, 0x00030000}, {2, 0xFFFF0000}}, {}, {{0, 0xFFFFFFFD}}},
    {"smlawb overflow sets Q", kXScale, SVC, {SMLAWB}, {{1, 0x7FFFFFFF}, {2, 0x7FFF}, {3, 0x7FFFFFFF}}, {},
     {{0, 0xBFFF7FFE}, {Q, 1}}},
    {"smlalbt carries into the high word", kXScale, SVC, {SMLALBT}, {{0, 0xFFFFFFFF}, {1, 0}, {2, 2}, {3, 0x30000}},
     {}, {{0, 5}, {1, 1}, {Q, 0}}},

    // XScale accumulator.
    // All 32 bits of RdHi are stored; MRA gives back bits 39:32 only.
    {"mar then mra sign-extends bits 39:32", kXScale, SVC, {ACC_EN, MAR, MRA}, {{1, 0x12345678}, {2, 0x180}, {9, 1}},
     {}, {{0, 0x12345678}, {1, 0xFFFFFF80}, {ACC, 0x0000018012345678ull}}},
    {"mar needs the access bit", kXScale, SVC, {MAR}, {{1, 1}, {2, 2}}, {}, {{END, UNDEF}}},
    {"mar on a plain ARMv5TE is undefined", kPlain, SVC, {MAR}, {{1, 1}, {2, 2}}, {}, {{END, UNDEF}}},
    {"mia of 0x80000000 squared adds 2^62", kXScale, SVC, {ACC_EN, MIA}, {{1, 0x80000000}, {2, 0x80000000}, {9, 1}},
     {}, {{ACC, 0x4000000000000000ull}}},
    {"miaph", kXScale, SVC, {ACC_EN, MIAPH}, {{1, 0x00020003}, {2, 0xFFFF0004}, {9, 1}}, {}, {{ACC, 10}}},
    {"miatt", kXScale, SVC, {ACC_EN, MIATT}, {{1, 0x80000000}, {2, 0x80000000}, {9, 1}}, {}, {{ACC, 0x40000000}}},
    {"miabb negative", kXScale, SVC, {ACC_EN, MIABB}, {{1, 0xFFFF}, {2, 5}, {9, 1}}, {}, {{ACC, 0xFFFFFFFFFFFFFFFBull}}},

    // XScale CP15.
    {"xscale identification", kXScale, SVC, {MRC15_ID}, {}, {}, {{0, 0x69052000}}},
    {"xscale cache type", kXScale, SVC, {MRC15_CACHE}, {}, {}, {{0, 0x0B1AA1AA}}},
    {"xscale control at reset", kXScale, SVC, {MRC15_CTRL}, {}, {}, {{0, 0x78}}},
    {"control write of 0 keeps the fixed bits", kXScale, SVC, {MCR15_CTRL, MRC15_CTRL}, {{1, 0}}, {}, {{0, 0x78}}},
    {"control write masks", kXScale, SVC, {MCR15_CTRL, MRC15_CTRL}, {{1, 0xFFFFFFFF}}, {}, {{0, 0x3BFF}, {BE, 1}}},
    {"auxiliary control masks", kXScale, SVC, {MCR15_AUX, MRC15_AUX}, {{1, 0xFF}}, {}, {{0, 0x33}}},
    {"cp15 opcode_1 1 is undefined", kXScale, SVC, {MRC15_OP1}, {}, {}, {{END, UNDEF}}},
    {"cp15 in user mode is undefined", kXScale, USR, {MRC15_ID}, {}, {}, {{END, UNDEF}}},
    {"cache operation accepted", kXScale, SVC, {MCR15_C7C7_0}, {}, {}, {}},
    {"cache operation with opcode_2 1 refused", kXScale, SVC, {MCR15_C7C7_1}, {}, {}, {{END, UNDEF}}},
    {"debug registers are separate", kXScale, SVC, {MCR15_DBR0, MCR15_DBCON, MRC15_DBR0, MRC15_DBCON},
     {{1, 0x8000}, {2, 0x100}}, {}, {{3, 0x8000}, {4, 0x100}}},
    {"access register needs CRm 1", kXScale, SVC, {MRC15_C15C0}, {}, {}, {{END, UNDEF}}},
    {"access register masks", kXScale, SVC, {MCR15_ACCESS, MRC15_ACCESS}, {{1, 0xFFFFFFFF}}, {}, {{0, 0x3FFF}}},
    {"disabled coprocessor 4 on XScale", kXScale, SVC, {MRC4_C2}, {}, {}, {{END, UNDEF}}},
    {"enabled empty coprocessor 0", kXScale, SVC, {MCR15_ACCESS, LDC0}, {{1, 1}}, {}, {{END, UNDEF}}},

    // XScale CP14 and CP13.
    {"cp14 clear of the clock counter", kXScale, SVC, {MCR14_C1, MCR14_C0_R2, MRC14_C1}, {{1, 0x1234}, {2, 4}}, {},
     {{0, 0}}},
    {"cp14 counter kept", kXScale, SVC, {MCR14_C1, MCR14_C0_R2, MRC14_C1}, {{1, 0x1234}, {2, 0}}, {},
     {{0, 0x1234}}},
    {"cp14 register 4 refused", kXScale, SVC, {MRC14_C4}, {}, {}, {{END, UNDEF}}},
    {"cp14 in user mode refused", kXScale, USR, {MRC14_C1}, {}, {}, {{END, UNDEF}}},
    {"cp14 debug control masks", kXScale, SVC, {MCR14_C10, MRC14_C10}, {{1, 0xFFFFFFFF}}, {}, {{0, 0xC0DF003F}}},
    {"cp13 needs its access bit", kXScale, SVC, {MRC13}, {}, {}, {{END, UNDEF}}},
    {"cp13 bank 1 register 0", kXScale, SVC, {MCR15_ACCESS_R2, MCR13, MRC13}, {{1, 0xFFFFFFFF}, {2, 0x2000}}, {},
     {{0, 0x7000000F}}},

    // Data breakpoint set by the program: the store stops the run before
    // the next instruction.
    {"data breakpoint on a store", kXScale, SVC, {MCR15_DBR0, MCR15_DBCON, STR, MOV_R5_1},
     {{0, 7}, {1, D}, {2, 1}, {5, 0}}, {}, {{5, 0}}, {{D, 7}}},
    {"stores-only breakpoint ignores a load", kXScale, SVC, {MCR15_DBR0, MCR15_DBCON, LDR, MOV_R5_1},
     {{1, D}, {2, 1}, {5, 0}}, {{D, 9}}, {{0, 9}, {5, 1}}},

    // Plain processors: control register, validation and interrupt models.
    {"plain identification", kPlain, SVC, {MRC15_ID}, {}, {}, {{0, 0x41440110}}},
    {"validation short ldc", kPlain, SVC, {LDC4, MRC4_C2}, {{1, D}}, {{D, 1}, {D + 4, 2}}, {{0, 1}}},
    {"validation long ldc reads five words", kPlain, SVC, {LDCL4, MRC4_C2}, {{1, D}},
     {{D, 1}, {D + 4, 2}, {D + 8, 3}, {D + 12, 4}, {D + 16, 5}, {D + 20, 6}}, {{0, 5}}},
    {"validation long stc writes five words", kPlain, SVC, {MCR4_C2_R2, STCL4}, {{1, D}, {2, 0xAB}}, {},
     {}, {{D, 0xAB}, {D + 4, 0xAB}, {D + 8, 0xAB}, {D + 12, 0xAB}, {D + 16, 0xAB}, {D + 20, 0}}},
    {"validation cdp with opcode refused", kPlain, SVC, {CDP4_OP1}, {}, {}, {{END, UNDEF}}},
    {"validation cdp without delay", kPlain, SVC, {MCR4_C1, CDP4_WAIT}, {{1, 0}}, {}, {}},
    {"validation cdp waits", kPlain, SVC, {MCR4_C1, CDP4_WAIT}, {{1, 20}}, {}, {}},
    // Entered from inside the CDP: lr - 4 is the CDP itself.
    {"interrupt cdp enters FIQ at once", kPlain, SVC, {MCR4_C1, CDP5_FIQ, MOV_R5_1}, {{1, 0}, {5, 0}}, {},
     {{MODE, FIQ32MODE}, {5, 0}, {14, kCode + 8}}, {}, 0x1C},
    {"interrupt cdp enters FIQ later", kPlain, SVC,
     {MCR4_C1, CDP5_FIQ, NOP, NOP, NOP, NOP, NOP, NOP, NOP, NOP, NOP, NOP, NOP, NOP},
     {{1, 10}}, {}, {{MODE, FIQ32MODE}}, {}, 0x1C},
    {"maverick slot 6 refuses loads", PROP_MAVERICK | PROP_V4, SVC, {LDC6}, {{1, D}}, {}, {{END, UNDEF}}},
};

class Slots : public ::testing::TestWithParam<Case> {};

TEST_P(Slots, Run) {
  const Case &c = GetParam();
  Machine m(c.props);
  Emcor_SetCPSR(m.s, c.cpsr);
  ARMword at = m.LoadArm(c.code);
  if (c.stop_at != 0)
    m.StopArm(c.stop_at);
  m.s->accumulator = 0;
  m.s->s_flag = 0;
  for (const KV &kv : c.in)
    m.s->reg[kv.key] = static_cast<ARMword>(kv.value);
  for (const MemKV &w : c.mem_in)
    m.Word(w.address, w.value);
  ARMword pc = m.Run();
  ARMword end = END_BREAKPOINT;
  for (const KV &kv : c.out)
    if (kv.key == END)
      end = static_cast<ARMword>(kv.value);
  EXPECT_EQ(m.s->end_condition, end);
  if (end == END_BREAKPOINT && c.code.back() != MOV_R5_1) {
    EXPECT_EQ(pc, c.stop_at != 0 ? c.stop_at : at);
  }
  for (const KV &kv : c.out) {
    switch (kv.key) {
    case END: break;
    case MODE: EXPECT_EQ(m.s->mode, kv.value) << "mode"; break;
    case BE: EXPECT_EQ(m.s->big_endian, kv.value) << "big_endian"; break;
    case Q: EXPECT_EQ(m.s->s_flag, kv.value) << "Q"; break;
    case ACC: EXPECT_EQ(m.s->accumulator, kv.value) << "accumulator"; break;
    default: EXPECT_EQ(m.s->reg[kv.key], kv.value) << "r" << kv.key; break;
    }
  }
  for (const MemKV &w : c.mem_out)
    EXPECT_EQ(m.Word(w.address), w.value) << "memory at " << std::hex << w.address;
}

std::string CaseName(const ::testing::TestParamInfo<Case> &info) {
  return LabelName(info.param.label);
}

INSTANTIATE_TEST_SUITE_P(Table, Slots, ::testing::ValuesIn(cases), CaseName);

// The control-register coprocessor drives the state's configuration lines.
TEST(ControlRegister, ByteOrderChangeRestartsTheEmulator) {
  Machine m(kPlain);
  ASSERT_EQ(m.s->prog32, 1u);
  ASSERT_EQ(m.s->data32, 1u);
  m.s->emulate = EMU_RUN;
  m.s->cp_mcr[15](m.s, CP_FIRST, MCR15_CTRL, 0xB0);
  EXPECT_EQ(m.s->big_endian, 1u);
  EXPECT_EQ(m.s->emulate, static_cast<ARMword>(EMU_CHANGEMODE));
  m.s->emulate = EMU_RUN;
  m.s->cp_mcr[15](m.s, CP_FIRST, MCR15_CTRL, 0xB0);
  EXPECT_EQ(m.s->emulate, static_cast<ARMword>(EMU_RUN));
  ARMword v = 0;
  EXPECT_EQ(m.s->cp_read[15](m.s, 1, &v), 1u);
  EXPECT_EQ(v, 0xB0u);
  v = 0x55;
  m.s->cp_read[15](m.s, 9, &v);
  EXPECT_EQ(v, 0x55u) << "a register past the table leaves the output alone";
}

TEST(Slots, DetachThenAttachOneHandler) {
  Machine m(kPlain);
  Emcor_CoProDetach(m.s, 3);
  Emcor_CoProAttach(m.s, 3, nullptr, nullptr, nullptr, nullptr,
                    [](Emcor_State *, unsigned, ARMword, ARMword *v) -> unsigned {
                      *v = 42;
                      return CP_DONE;
                    },
                    nullptr, nullptr, nullptr, nullptr);
  ARMword v = 0;
  EXPECT_EQ(m.s->cp_mrc[3](m.s, CP_FIRST, 0, &v), static_cast<unsigned>(CP_DONE));
  EXPECT_EQ(v, 42u);
  EXPECT_EQ(m.s->cp_ldc[3](m.s, CP_FIRST, 0, 0), static_cast<unsigned>(CP_CANT));
  EXPECT_EQ(m.s->cp_stc[3](m.s, CP_FIRST, 0, &v), static_cast<unsigned>(CP_CANT));
  EXPECT_EQ(m.s->cp_mcr[3](m.s, CP_FIRST, 0, 0), static_cast<unsigned>(CP_CANT));
  EXPECT_EQ(m.s->cp_cdp[3](m.s, CP_FIRST, 0), static_cast<unsigned>(CP_CANT));
}

// The XScale services the rest of the simulator calls.
class XScale : public ::testing::Test {
protected:
  Machine m{kXScale};
  void DebugControl(ARMword v) { m.s->cp_write[14](m.s, 10, v); }
  ARMword DebugControl() {
    ARMword v = 0;
    m.s->cp_read[14](m.s, 10, &v);
    return v;
  }
  bool Breaks(ARMword address, int store) {
    m.s->end_condition = 0;
    XScale_check_memacc(m.s, &address, store);
    return m.s->end_condition == END_BREAKPOINT;
  }
};

TEST_F(XScale, MethodOfEntry) {
  DebugControl(0x80000000);
  EXPECT_EQ(XScale_debug_moe(m.s, 8), 1u);
  EXPECT_EQ(DebugControl(), 0x80000008u);
  DebugControl(0);
  EXPECT_EQ(XScale_debug_moe(m.s, 8), 0u);
  EXPECT_EQ(DebugControl(), 0u);
  Machine plain(kPlain);
  EXPECT_EQ(XScale_debug_moe(plain.s, 8), 1u);
}

TEST_F(XScale, FaultStatusOnlyWithDebugEnabled) {
  XScale_set_fsr_far(m.s, 0x400, 0x8004);
  EXPECT_EQ(read_cp15_reg(5, 0, 0), 0u);
  DebugControl(0x80000000);
  XScale_set_fsr_far(m.s, 0xFFFF, 0x8004);
  EXPECT_EQ(read_cp15_reg(5, 0, 0), 0x6FFu);
  EXPECT_EQ(read_cp15_reg(6, 0, 0), 0x8004u);
}

TEST_F(XScale, ProcessIdentifierRelocates) {
  EXPECT_EQ(m.s->xscale_memacc_live, 0u);
  write_cp15_reg(m.s, 13, 0, 0, 0x06000000);
  EXPECT_EQ(m.s->xscale_memacc_live, 1u);
  ARMword a = 0x1000;
  XScale_check_memacc(m.s, &a, 0);
  EXPECT_EQ(a, 0x06001000u);
  a = 0x02001000;
  XScale_check_memacc(m.s, &a, 0);
  EXPECT_EQ(a, 0x02001000u);
  // Through the memory model: a store to 0x1000 lands at 0x06001000.
  Emcor_PutWord(m.s, 0x1000, 0xCAFE);
  write_cp15_reg(m.s, 13, 0, 0, 0);
  EXPECT_EQ(m.s->xscale_memacc_live, 0u);
  EXPECT_EQ(Emcor_GetWord(m.s, 0x06001000), 0xCAFEu);
  EXPECT_EQ(Emcor_GetWord(m.s, 0x1000), 0u);
}

TEST_F(XScale, AlignmentFault) {
  write_cp15_reg(m.s, 1, 0, 0, 2);
  ARMword a = D + 2;
  XScale_check_memacc(m.s, &a, 0);
  EXPECT_EQ(read_cp15_reg(5, 0, 0), 0x400u);
  EXPECT_EQ(read_cp15_reg(6, 0, 0), D + 2);
  EXPECT_EQ(m.s->mode, static_cast<ARMword>(ABORT32MODE));
}

// Only an access not aligned to its own size faults; bytes never do.
TEST(XScaleAlignment, ChecksAgainstTheAccessSize) {
  enum Kind { LDRB, STRB, LDRH, STRH, LDR, STR };
  struct {
    Kind kind;
    ARMword offset;
    bool aborts;
  } cases[] = {
      {LDRB, 1, false}, {STRB, 3, false}, {LDRH, 1, true}, {STRH, 3, true}, {LDRH, 2, false},
      {STRH, 2, false}, {LDR, 2, true},   {STR, 2, true},  {LDR, 1, true},  {LDR, 0, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " offset " << c.offset);
    Machine m{kXScale};
    write_cp15_reg(m.s, 1, 0, 0, 2);
    const ARMword a = D + c.offset;
    switch (c.kind) {
    case LDRB: Emcor_LoadByte(m.s, a); break;
    case STRB: Emcor_StoreByte(m.s, a, 0x5A); break;
    case LDRH: Emcor_LoadHalfWord(m.s, a); break;
    case STRH: Emcor_StoreHalfWord(m.s, a, 0x5A5A); break;
    case LDR: Emcor_GetWord(m.s, a); break;
    case STR: Emcor_PutWord(m.s, a, 0x5A5A5A5A); break;
    }
    EXPECT_EQ(read_cp15_reg(5, 0, 0), c.aborts ? 0x400u : 0u);
    EXPECT_EQ(read_cp15_reg(6, 0, 0), c.aborts ? a : 0u);
    EXPECT_EQ(m.s->mode, c.aborts ? static_cast<ARMword>(ABORT32MODE) : SVC);
  }
  // The byte store still lands in its own lane.
  Machine m{kXScale};
  write_cp15_reg(m.s, 1, 0, 0, 2);
  Emcor_PutWord(m.s, D, 0x11223344);
  Emcor_StoreByte(m.s, D + 1, 0xAB);
  EXPECT_EQ(Emcor_GetWord(m.s, D), 0x1122AB44u);
  EXPECT_EQ(Emcor_LoadByte(m.s, D + 1), 0xABu);
}

TEST_F(XScale, DataBreakpoints) {
  write_cp15_reg(m.s, 14, 0, 0, 0x8000);
  write_cp15_reg(m.s, 14, 0, 4, 1); // breakpoint 0 on stores
  EXPECT_TRUE(Breaks(0x8002, 1));
  EXPECT_FALSE(Breaks(0x8000, 0));
  EXPECT_FALSE(Breaks(0x8004, 1));
  write_cp15_reg(m.s, 14, 0, 4, 3 << 2); // breakpoint 1 on loads
  write_cp15_reg(m.s, 14, 0, 3, 0x9000);
  EXPECT_TRUE(Breaks(0x9003, 0));
  EXPECT_FALSE(Breaks(0x9000, 1));
  EXPECT_FALSE(Breaks(0x8000, 1));
  // Mask mode: only bits 8 to 15 are compared.
  write_cp15_reg(m.s, 14, 0, 0, 0x1200);
  write_cp15_reg(m.s, 14, 0, 3, 0xFFFF00FF);
  write_cp15_reg(m.s, 14, 0, 4, 0x102);
  EXPECT_TRUE(Breaks(0xABCD12EF, 0));
  EXPECT_TRUE(Breaks(0x000012FC, 1));
  EXPECT_FALSE(Breaks(0xABCD13EF, 0));
  // With global debug on, data breakpoints are not checked.
  DebugControl(0x80000000);
  EXPECT_FALSE(Breaks(0xABCD12EF, 0));
  EXPECT_EQ(DebugControl(), 0x80000000u);
}

TEST_F(XScale, SelectionResetsTheRegisters) {
  write_cp15_reg(m.s, 15, 0, 1, 0x2001);
  write_cp15_reg(m.s, 14, 0, 4, 0x5);
  m.s->cp_write[14](m.s, 0, 1);
  EXPECT_EQ(m.s->xscale_debug_live, 1u);
  Emcor_SelectProcessor(m.s, kXScale);
  EXPECT_EQ(read_cp15_reg(15, 0, 1), 0u);
  EXPECT_EQ(read_cp15_reg(1, 0, 0), 0x78u);
  EXPECT_EQ(m.s->xscale_debug_live, 0u);
  // The named debug words survive a selection.
  EXPECT_EQ(read_cp15_reg(14, 0, 4), 0x5u);
  EXPECT_EQ(m.s->xscale_memacc_live, 1u);
  // A variant without XScale never pays for the access check.
  Emcor_SelectProcessor(m.s, kPlain);
  EXPECT_EQ(m.s->xscale_memacc_live, 0u);
  Emcor_SelectProcessor(m.s, kXScale);
  write_cp15_reg(m.s, 14, 0, 4, 0);
}

// An instruction breakpoint (checked on instructions with a condition other
// than AL) stops the run when global debug is on, and records its method of
// entry.
TEST(XScaleDebug, InstructionBreakpoint) {
  Machine m(kXScale);
  const ARMword code[] = {MCR14_C10, 0xEE0E3F18 /* hand: mcr p15, 0, r3, c14, c8, 0 */, NOP,
                          0x13A05001 /* movne r5, #1 */, MOV_R5_1 + 1 /* mov r5, #2 */};
  m.LoadArm(code);
  m.s->reg[1] = 0x80000000;
  m.s->reg[3] = (kCode + 12) | 1;
  m.s->reg[5] = 0;
  m.Run();
  EXPECT_EQ(m.s->end_condition, static_cast<ARMword>(END_BREAKPOINT));
  EXPECT_EQ(m.s->reg[5], 1u) << "stops after the breakpointed instruction, before the next";
  ARMword dcsr = 0;
  m.s->cp_read[14](m.s, 10, &dcsr);
  EXPECT_EQ(dcsr, 0x80000004u);
  EXPECT_EQ(m.s->xscale_debug_live, 1u);
  write_cp15_reg(m.s, 14, 0, 8, 0);
}

} // namespace
