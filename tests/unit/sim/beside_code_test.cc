// Loops that store into data beside code, in ARM and in Thumb state: a
// counter in the loop's own 256 bytes, elsewhere in its 4 KB, in a 4 KB
// whose only code ran once before the loop or holds the loop's way out,
// which has not run yet, and a stack in the loop's 4 KB.  The engines end
// as the plain loop does, and with their runs in host code the loop stays
// in its run however many rounds it makes, as it does with its data on a
// page of its own: such a store changes no decoded code.
#include "tests/unit/sim/engine_random.h"

#include "sim/arm/x86_emitter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using namespace engine_random;

constexpr ARMword kRounds = 20000;

// Code placed at addresses of its own: ARM words, or Thumb halfwords one
// a word.
struct Piece {
  ARMword at;
  std::vector<ARMword> code;
};
struct Shape {
  const char *label;
  bool thumb;
  std::vector<Piece> pieces;
  // The registers the loop starts from (r0 the rounds), and the word it
  // writes.
  ARMword r1, sp, word;
};

struct Ran {
  Outcome outcome;
  ARMword word = 0;
  uint64_t entered = 0;
};

Ran RunShape(const Shape &shape, bool engine, bool translate) {
  Machine m(kV5TE);
  for (const Piece &p : shape.pieces) {
    for (size_t i = 0; i < p.code.size(); i++) {
      if (shape.thumb) {
        Emcor_SafeWriteByte(m.s, p.at + 2 * static_cast<ARMword>(i), p.code[i] & 0xFF);
        Emcor_SafeWriteByte(m.s, p.at + 2 * static_cast<ARMword>(i) + 1, (p.code[i] >> 8) & 0xFF);
      } else {
        m.Word(p.at + 4 * static_cast<ARMword>(i), p.code[i]);
      }
    }
  }
  m.Word(shape.word, 7);
  m.s->reg[0] = kRounds;
  m.s->reg[1] = shape.r1;
  m.s->reg[4] = 0;
  m.s->reg[13] = shape.sp;
  m.s->reg[15] = kCode;
  m.s->t_flag = shape.thumb;
  m.s->next_instr = 8;
  // (The plain loop's host hook stops a run after the counter's count.)
  ui_loop_hook_counter = 204800;
  Ran r;
  r.outcome = RunOnMachine(m, engine, translate);
  r.word = m.Word(shape.word);
  r.entered = Emcor_EngineRunsEntered(m.s);
  return r;
}

// ldr r2, [r1]; add r2, r2, #1; str r2, [r1]; subs r0, r0, #1; bne back
const std::vector<ARMword> kArmCount = {0xE5912000, 0xE2822001, 0xE5812000, 0xE2500001, 0x1AFFFFFA};
// The same in Thumb code: ldr r2, [r1]; adds r2, #1; str r2, [r1];
// subs r0, #1; bne back.
const std::vector<ARMword> kThumbCount = {0x680A, 0x3201, 0x600A, 0x3801, 0xD1FA};
constexpr ARMword kArmStop = 0xEF180000, kThumbStop = 0xDF18;

// The words of `first`, then those of `then`.
std::vector<ARMword> With(std::vector<ARMword> first, const std::vector<ARMword> &then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

std::vector<Shape> Shapes() {
  const ARMword apart = kData + 0x400, piece = kCode + 0x40, page = kCode + 0x800;
  std::vector<Shape> shapes;
  for (const auto &[label, word] : {std::pair<const char *, ARMword>{"apart", apart}, {"piece", piece}, {"page", page}}) {
    shapes.push_back({label, false, {{kCode, With(kArmCount, {kArmStop})}}, word, kData + 0x800, word});
    shapes.push_back({label, true, {{kCode, With(kThumbCount, {kThumbStop})}}, word, kData + 0x800, word});
  }
  // A call of the only code of the 4 KB at 0x9000 first (bl 0x9000, bx lr
  // there), the counter in that 4 KB.
  shapes.push_back({"once", false,
                    {{kCode, With({0xEB0003FE}, With(kArmCount, {kArmStop}))}, {0x9000, {0xE12FFF1E}}},
                    0x9800, kData + 0x800, 0x9800});
  // (bl 0x9000 as a Thumb pair; bx lr.)
  shapes.push_back({"once", true,
                    {{kCode, With({0xF000, 0xFFFE}, With(kThumbCount, {kThumbStop}))}, {0x9000, {0x4770}}},
                    0x9800, kData + 0x800, 0x9800});
  // The loop's way out a branch to the 4 KB at 0xA000, which holds the
  // counter: the run goes on into copies of the code there before it runs.
  shapes.push_back({"exit", false, {{kCode, With(kArmCount, {0xEA0007F9})}, {0xA000, {kArmStop}}}, 0xA800,
                    kData + 0x800, 0xA800});
  shapes.push_back({"exit", true, {{kCode, With(kThumbCount, {0xF001, 0xFFF9})}, {0xA000, {kThumbStop}}}, 0xA800,
                    kData + 0x800, 0xA800});
  // A push and a pop every round, the stack in the loop's 4 KB or apart:
  // push {r4, r5}; add r4, r4, r0; pop {r4, r5}; add r4, r4, #1; subs r0,
  // r0, #1; bne back.
  for (const ARMword sp : {kData + 0x800, kCode + 0xC00}) {
    const char *label = sp == kCode + 0xC00 ? "stack" : "stack apart";
    shapes.push_back({label, false,
                      {{kCode, {0xE92D0030, 0xE0844000, 0xE8BD0030, 0xE2844001, 0xE2500001, 0x1AFFFFF9, kArmStop}}},
                      0, sp, sp - 8});
    // push {r4, r5}; adds r4, r4, r0; pop {r4, r5}; adds r4, #1; subs r0,
    // #1; bne back.
    shapes.push_back({label, true, {{kCode, {0xB430, 0x1824, 0xBC30, 0x3401, 0x3801, 0xD1F9, kThumbStop}}}, 0, sp,
                      sp - 8});
  }
  return shapes;
}

TEST(BesideCode, LoopsStoringBesideTheirCodeRunAlikeAndStayInTheirRuns) {
  for (const Shape &shape : Shapes()) {
    const std::string what = std::string(shape.thumb ? "thumb " : "arm ") + shape.label;
    SCOPED_TRACE(what);
    const Ran plain = RunShape(shape, false, false);
    EXPECT_GT(plain.outcome.instrs, 4 * kRounds);
    for (const bool translate : {false, true}) {
      const Ran engines = RunShape(shape, true, translate);
      ExpectSame(plain.outcome, engines.outcome, translate ? "with runs" : "without runs");
      EXPECT_EQ(engines.word, plain.word);
      // (A run that loops on itself leaves at a stop test, one every 256
      // branches taken.)
      if (translate) {
        EXPECT_LT(engines.entered, kRounds / 64);
      }
    }
  }
}

// A store into the word after the next, which has not been decoded yet,
// with an operation no run holds between (MRS): the pipeline has fetched
// the old word, which runs in that round and the new one in the next, in
// every loop; with their runs, the store leaves its run for that.
TEST(BesideCode, AStoreIntoTheWordsThePipelineHoldsRunsTheOldWord) {
  const std::vector<ARMword> code = {
      0xE28F9004, // add r9, pc, #4: the word at 3
      0xE589B000, // str r11, [r9]
      0xE10FA000, // mrs r10, cpsr
      0xE2811001, // add r1, r1, #1, rewritten add r1, r1, #2
      0xE25CC001, // subs r12, r12, #1
      0x1AFFFFF9, // bne to the start
  };
  Outcome outcomes[3];
  for (int way = 0; way < 3; way++) {
    Machine m(kV5TE);
    m.LoadArm(code);
    m.s->reg[1] = 0;
    m.s->reg[11] = 0xE2811002;
    m.s->reg[12] = 100;
    outcomes[way] = RunOnMachine(m, way != 0, way == 2);
    EXPECT_EQ(m.s->reg[1], 1u + 2 * 99);
  }
  ExpectSame(outcomes[0], outcomes[1], "the engines without runs");
  ExpectSame(outcomes[0], outcomes[2], "the engines with runs");
}

// A run's code is made into a buffer that is not checked as it fills: the
// runs' bounds on their size must hold the code check of any store.
TEST(BesideCode, CodeChecksStayWithinTheRunsBound) {
  static emcor::x86::Emitter em;
  for (unsigned words = 1; words <= 16; words++) {
    for (bool grain : {false, true}) {
      em.at = 0;
      em.CodeWordsCheck(words, grain, 0);
      EXPECT_LE(em.at, emcor::x86::Emitter::CodeWordsCheckBytes(words)) << words << " words, grain " << grain;
    }
  }
}

} // namespace
