// The 26-bit build of the emulator: R15 carries the program counter and the
// status bits together.  Instruction words are from llvm-mc
// -triple=armv4 -show-encoding; expected values are worked out by hand from
// the R15 layout (N Z C V in bits 31..28, I F in 27..26, mode in 1..0).
#include "tests/unit/sim/machine.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

enum Key { END = 16, MODE, IF, NZCV, T, PROG32, DATA32 };

struct KV {
  int key;
  ARMword value;
};

struct Case {
  const char *label;
  ARMword props;
  ARMword cpsr; // the 26-bit mode and flags at the start
  ARMword code;
  std::vector<KV> in;
  ARMword stack_word; // placed at the stack pointer
  ARMword stop;       // where the breakpoint sits (a vector for an exception; 0: Thumb at 0x9008)
  std::vector<KV> out;
  std::vector<std::pair<ARMword, ARMword>> mem_out = {}; // address, word
};

constexpr ARMword USR26 = 0x00, SVC26 = 0x03;
constexpr ARMword kN = 0x80000000, kZ = 0x40000000, kC = 0x20000000, kIF = 0xC0;
constexpr ARMword kStack = kData + 0x100;

const Case cases[] = {
    // 0x80000000 | 0x20000000 | 0x0C000000 | 0x8004 | 3
    {"bl links the status", kV5TE, SVC26 | kN | kC | kIF, 0xEB000000, {}, 0, 0x8008, {{14, 0xAC008007}}},
    // mov r0, pc: 0x8008 | I F | svc
    {"mov r0 pc reads the image", kV5TE, SVC26 | kIF, 0xE1A0000F, {}, 0, 0x8004, {{0, 0x0C00800B}}},
    // add r0, pc, #0: the first operand is the bare program counter
    {"add r0 pc reads the address", kV5TE, SVC26 | kIF, 0xE28F0000, {}, 0, 0x8004, {{0, 0x8008}}},
    // movs pc, lr
    {"movs pc lr enters user mode", kV5TE, SVC26 | kIF, 0xE1B0F00E, {{14, 0x2000800C}}, 0, 0x800C,
     {{MODE, USR26}, {IF, 0}, {NZCV, 2}}},
    {"movs pc lr keeps supervisor", kV5TE, SVC26, 0xE1B0F00E, {{14, 0x0C00800F}}, 0, 0x800C,
     {{MODE, SVC26}, {IF, 3}, {NZCV, 0}}},
    {"movs pc lr in user mode sets only flags", kV5TE, USR26, 0xE1B0F00E, {{14, 0xFC00800F}}, 0, 0x800C,
     {{MODE, USR26}, {IF, 0}, {NZCV, 0xF}}},
    // teqp pc, #0x0C000003: (0x8008 ^ 0x0C000003) gives I F and mode 3
    {"teqp in supervisor sets I and F", kV5TE, SVC26 | kN | kZ, 0xE33FF3C3, {}, 0, 0x8004,
     {{MODE, SVC26}, {IF, 3}, {NZCV, 0}}},
    {"teqp in user mode clears the flags only", kV5TE, USR26 | kN | kZ, 0xE33FF3C3, {}, 0, 0x8004,
     {{MODE, USR26}, {IF, 0}, {NZCV, 0}}},
    // cmpp r0, r0: result 0, so Z stays clear
    {"cmpp takes the result bits", kV5TE, USR26 | 0xF0000000, 0xE150F000, {{0, 5}}, 0, 0x8004,
     {{MODE, USR26}, {NZCV, 0}}},
    // ldmfd sp!, {pc}^ with 0x6000800C: user mode, Z and C
    {"ldm with s restores the status", kV5TE, SVC26 | kIF, 0xE8FD8000, {{13, kStack}}, 0x6000800C, 0x800C,
     {{MODE, USR26}, {IF, 0}, {NZCV, 6}}},
    // ldmfd sp!, {pc}: only the program counter
    {"ldm without s keeps the status", kV5TE, SVC26 | kN, 0xE8BD8000, {{13, kStack}}, 0x6000800C, 0x800C,
     {{MODE, SVC26}, {IF, 0}, {NZCV, 8}, {13, kStack + 4}}},
    // str pc, [r1]: 0x8008 | N | I F | svc
    {"str pc stores the image", kV5TE, SVC26 | kN | kIF, 0xE581F000, {{1, kData}}, 0, 0x8004, {}, {{kData, 0x8C00800B}}},
    // sxtb r0, r0 has no 26-bit form
    // str r0, [r1] to a vector: no write, data abort (a 32-bit program takes it in abort mode)
    {"vector store aborts", kV5TE, SVC26, 0xE5810000, {{0, 0x1234}, {1, 0x10}}, 0, 0x10, {{MODE, 0x17}},
     {{0x10, 0xEF180000}}},
    {"vector store without 32-bit code", kV5TE, SVC26, 0xE5810000, {{0, 0x1234}, {1, 0x10}, {PROG32, 0}}, 0, 0x8004,
     {}, {{0x10, 0x1234}}},
    // ldr r0, [r1] beyond 26 bits: address exception, r0 kept
    {"load beyond 26 bits", kV5TE, SVC26, 0xE5910000, {{0, 0x77}, {1, 0x4000000}, {DATA32, 0}}, 0, 0x14,
     {{MODE, SVC26}, {0, 0x77}}},
    {"load beyond 26 bits with 32-bit data", kV5TE, SVC26, 0xE5910000, {{0, 0x77}, {1, 0x4000000}}, 0, 0x8004,
     {{0, 0}}},
    // stmia r1!, {r0, pc}: nothing written, the base still written back
    {"block store beyond 26 bits", kV5TE, SVC26, 0xE8A18001, {{0, 0x77}, {1, 0x4000000}, {DATA32, 0}}, 0, 0x14,
     {{MODE, SVC26}, {1, 0x4000008}}, {{0x4000000, 0}, {0x4000004, 0}}},
    // ldr pc, [sp] loading 0x0C00900B: Thumb at 0x900A, fetched from 0x9008;
    // the status bits of the word change nothing
    {"ldr pc enters thumb at the masked address", kV5TE, SVC26 | kN, 0xE59DF000, {{13, kStack}}, 0x0C00900B, 0,
     {{MODE, SVC26}, {IF, 0}, {NZCV, 8}, {T, 1}}},
    {"media instruction is undefined", kV6, SVC26, 0xE6AF0070, {}, 0, 0x8004, {{END, END_UNHANDLED}}},
};

class Mode26 : public ::testing::TestWithParam<Case> {};

TEST_P(Mode26, Run) {
  const Case &c = GetParam();
  Machine m(c.props);
  Emcor_SetCPSR(m.s, c.cpsr);
  ASSERT_EQ(m.s->mode, c.cpsr & 3);
  m.Word(kCode, c.code);
  for (ARMword a = kCode + 4; a < c.stop; a += 4)
    m.Word(a, 0xE1A00000); // mov r0, r0
  const bool thumb_stop = c.stop == 0;
  const ARMword stop = thumb_stop ? 0x9008 : c.stop;
  if (thumb_stop)
    m.StopThumb(stop);
  else
    m.StopArm(stop);
  m.Word(kStack, c.stack_word);
  m.s->reg[15] = kCode;
  for (const KV &kv : c.in) {
    if (kv.key == PROG32)
      m.s->prog32 = kv.value;
    else if (kv.key == DATA32)
      m.s->data32 = kv.value;
    else
      m.s->reg[kv.key] = kv.value;
  }
  ARMword pc = m.Run();
  ARMword end = END_BREAKPOINT;
  for (const KV &kv : c.out)
    if (kv.key == END)
      end = kv.value;
  EXPECT_EQ(m.s->end_condition, end);
  if (end == END_BREAKPOINT) {
    EXPECT_EQ(pc, stop);
  }
  for (const KV &kv : c.out) {
    switch (kv.key) {
    case END: break;
    case MODE: EXPECT_EQ(m.s->mode, kv.value) << "mode"; break;
    case IF: EXPECT_EQ(m.s->if_flags, kv.value) << "I and F"; break;
    case NZCV:
      EXPECT_EQ((m.s->n_flag << 3) | (m.s->z_flag << 2) | (m.s->c_flag << 1) | m.s->v_flag, kv.value) << "NZCV";
      break;
    case T: EXPECT_EQ(m.s->t_flag, kv.value) << "T"; break;
    default: EXPECT_EQ(m.s->reg[kv.key], kv.value) << "r" << kv.key; break;
    }
  }
  for (const auto &[address, word] : c.mem_out)
    EXPECT_EQ(m.Word(address), word) << "memory at " << std::hex << address;
}

std::string Name(const ::testing::TestParamInfo<Case> &info) {
  return LabelName(info.param.label);
}

INSTANTIATE_TEST_SUITE_P(Table, Mode26, ::testing::ValuesIn(cases), Name);

} // namespace
