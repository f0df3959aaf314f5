// ARMv6 words that compilers emit: long multiplies whose destination is
// also Rm, the exclusive loads and stores and UMAAL (not modelled: they
// must stop with a message, never run as the data-processing words they
// resemble), and the Thumb high-register MOV and ADD between low
// registers.  Expected registers and memory worked out by hand.
#include <gtest/gtest.h>

#include <string>

#include "tests/unit/sim/machine.h"

namespace {

struct Reg {
  unsigned r;
  ARMword value;
};

struct Case {
  const char *label;
  ARMword props;
  bool thumb;
  ARMword word; // an ARM word, or a Thumb halfword
  std::vector<Reg> in;
  ARMword memory_in; // the word at kData
  std::vector<Reg> out;
  ARMword memory_out;
  ARMword end;         // the end condition: the breakpoint after it, or 3
  const char *message; // what the simulator says, through the callbacks
};

constexpr ARMword M1 = 0xFFFFFFFF;
constexpr ARMword D = kData;
constexpr ARMword BP = END_BREAKPOINT;
constexpr ARMword STOP = END_UNHANDLED;

const Case cases[] = {
    // RdLo or RdHi = Rm: valid from ARMv6 on.
    {"umull RdLo is Rm", kV6, false, 0xE0810290, {{0, M1}, {2, 2}}, 0, {{0, 0xFFFFFFFE}, {1, 1}}, 0, BP, ""},
    {"umull RdHi is Rm", kV6, false, 0xE0810291, {{1, 0x80000000}, {2, 4}}, 0, {{0, 0}, {1, 2}}, 0, BP, ""},
    {"smull RdLo is Rm", kV6, false, 0xE0C10290, {{0, 0xFFFFFFFD}, {2, 5}}, 0, {{0, 0xFFFFFFF1}, {1, M1}}, 0, BP,
     ""},
    {"umlal RdLo is Rm", kV6, false, 0xE0A10290, {{0, 3}, {1, 1}, {2, 0x80000000}}, 0,
     {{0, 0x80000003}, {1, 2}}, 0, BP, ""},
    {"smlal RdHi is Rm", kV6, false, 0xE0E10291, {{0, 10}, {1, M1}, {2, 7}}, 0, {{0, 3}, {1, M1}}, 0, BP, ""},
    // Before ARMv6 the same words stay refused, the registers kept.
    {"umull RdLo is Rm on ARMv5TE", kV5TE, false, 0xE0810290, {{0, M1}, {1, 9}, {2, 2}}, 0, {{0, M1}, {1, 9}}, 0,
     BP, ""},

    // Not modelled: a message, the undefined-instruction stop, nothing
    // computed or stored.
    {"umaal", kV6, false, 0xE0410392, {{0, 1}, {1, 2}, {2, 3}, {3, 4}}, 0, {{0, 1}, {1, 2}}, 0, STOP,
     "Unhandled v6 insn: UNKNOWN: e0410392\n"},
    {"ldrex", kV6, false, 0xE1910F9F, {{0, 0x55}, {1, D}}, 0x1234, {{0, 0x55}}, 0x1234, STOP,
     "Unhandled v6 insn: UNKNOWN: e1910f9f\n"},
    {"strex", kV6, false, 0xE1812F90, {{0, 0x77}, {1, D}, {2, 9}}, 0x1234, {{2, 9}}, 0x1234, STOP,
     "Unhandled v6 insn: UNKNOWN: e1812f90\n"},
    {"ldrexb", kV6, false, 0xE1D10F9F, {{0, 0x55}, {1, D}}, 0x1234, {{0, 0x55}}, 0x1234, STOP,
     "Unhandled v6 insn: UNKNOWN: e1d10f9f\n"},
    {"ldrexh", kV6, false, 0xE1F10F9F, {{0, 0x55}, {1, D}}, 0x1234, {{0, 0x55}}, 0x1234, STOP,
     "Unhandled v6 insn: UNKNOWN: e1f10f9f\n"},
    {"ldrexd", kV6, false, 0xE1B12F9F, {{1, D}, {2, 5}, {3, 6}}, 0x1234, {{2, 5}, {3, 6}}, 0x1234, STOP,
     "Unhandled v6 insn: UNKNOWN: e1b12f9f\n"},
    {"strexb", kV6, false, 0xE1C12F90, {{0, 0x77}, {1, D}, {2, 9}}, 0x1234, {{2, 9}}, 0x1234, STOP,
     "Unhandled v6 insn: UNKNOWN: e1c12f90\n"},
    // SWP beside them still swaps.
    {"swp", kV6, false, 0xE1010092, {{1, D}, {2, 0x99}}, 0x1234, {{0, 0x1234}}, 0x99, BP, ""},

    // Thumb MOV and ADD of the high-register format between low
    // registers: valid on ARMv6, flags untouched; CMP stays unhandled.
    {"thumb mov low registers", kV6, true, 0x4608, {{0, 5}, {1, 0x80000000}}, 0, {{0, 0x80000000}}, 0, BP, ""},
    {"thumb add low registers", kV6, true, 0x4408, {{0, 5}, {1, 7}}, 0, {{0, 12}}, 0, BP, ""},
    {"thumb cmp low registers", kV6, true, 0x4508, {{0, 5}, {1, 7}}, 0, {{0, 5}}, 0, STOP,
     "Unhandled v6 thumb insn: 4508\n"},
    {"thumb mov low registers on ARMv5TE", kV5TE, true, 0x4608, {{0, 5}, {1, 7}}, 0, {{0, 5}}, 0, STOP, ""},
};

class Armv6 : public ::testing::TestWithParam<Case> {};

TEST_P(Armv6, Run) {
  const Case &c = GetParam();
  Machine m(c.props);
  CallbackCapture capture;
  if (c.thumb) {
    Emcor_SafeWriteByte(m.s, kCode, c.word & 0xFF);
    Emcor_SafeWriteByte(m.s, kCode + 1, c.word >> 8);
    m.StopThumb(kCode + 2);
  } else {
    m.Word(kCode, c.word);
    m.StopArm(kCode + 4);
  }
  m.s->reg[15] = kCode;
  m.s->t_flag = c.thumb;
  m.s->next_instr = 8;
  m.Word(D, c.memory_in);
  for (const Reg &r : c.in)
    m.s->reg[r.r] = r.value;
  // Set flags must survive the instructions that do not set them.
  m.SetFlags(0b1010);
  ARMword pc = m.Run();
  EXPECT_EQ(m.s->end_condition, c.end);
  if (c.end == BP) {
    EXPECT_EQ(pc, kCode + (c.thumb ? 2 : 4));
    EXPECT_EQ(m.Flags(), 0b1010u);
  }
  for (const Reg &r : c.out)
    EXPECT_EQ(m.s->reg[r.r], r.value) << "r" << r.r;
  EXPECT_EQ(m.Word(D), c.memory_out);
  // The undefined-instruction stop adds its own line after ours.
  EXPECT_EQ(capture.text().substr(0, std::string(c.message).size()), c.message);
}

std::string CaseName(const ::testing::TestParamInfo<Case> &info) { return LabelName(info.param.label); }

INSTANTIATE_TEST_SUITE_P(Table, Armv6, ::testing::ValuesIn(cases), CaseName);

} // namespace
