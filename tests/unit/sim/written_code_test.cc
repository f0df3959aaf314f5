// Loops that store into their own 4 KB of code, through a jump through a
// table of branches or straight on, into data beside the code or into the
// code itself: the engines end as the plain loop does, and the runs they
// make into host code stay few however many rounds the loop makes (a
// store into data drops none; code that stores keep changing runs without
// them).  Where the stores stop, the runs come back.
#include "tests/unit/sim/engine_random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using namespace engine_random;

constexpr ARMword kRounds = 3000;

struct Ran {
  Outcome outcome;
  ARMword code[64];
  uint64_t made, dropped;
};
// The snippet run for `rounds` rounds from r4 = 0 through the engines
// (with their runs) or the plain loop.
Ran RunLoop(const std::string &name, ARMword rounds, bool engine) {
  Machine m(kV5TE);
  m.Load(name);
  m.s->reg[4] = 0;
  m.s->reg[5] = rounds;
  Ran r;
  // (The plain loop's host hook stops a run after the counter's count.)
  ui_loop_hook_counter = 204800;
  r.outcome = RunOnMachine(m, engine);
  for (ARMword i = 0; i < 64; i++)
    r.code[i] = m.Word(kCode + 4 * i);
  r.made = Emcor_EngineRunsMade(m.s);
  r.dropped = Emcor_EngineRunsDropped(m.s);
  return r;
}

TEST(WrittenCode, LoopsStoringIntoTheirOwnCodeRunAlikeWithFewRuns) {
  for (const char *name : {"cw_arm_table_swpb_data", "cw_arm_table_str_data", "cw_arm_table_swpb_code",
                           "cw_arm_line_str_code", "cw_thumb_table_str_data", "cw_thumb_table_strh_code",
                           "cw_thumb_line_strb_code", "cw_thumb_line_strb_data"}) {
    SCOPED_TRACE(name);
    const Ran plain = RunLoop(name, kRounds, false), engines = RunLoop(name, kRounds, true);
    EXPECT_GT(plain.outcome.instrs, 6 * kRounds);
    EXPECT_EQ(engines.outcome.regs, plain.outcome.regs);
    EXPECT_EQ(engines.outcome.cpsr, plain.outcome.cpsr);
    EXPECT_EQ(engines.outcome.instrs, plain.outcome.instrs);
    EXPECT_EQ(engines.outcome.s_cycles, plain.outcome.s_cycles);
    EXPECT_EQ(engines.outcome.n_cycles, plain.outcome.n_cycles);
    for (ARMword i = 0; i < 64; i++)
      EXPECT_EQ(engines.code[i], plain.code[i]) << "word " << i;
    // (The loop's few runs, made again up to the stores that make its
    // code so written; a store into data beside it drops none.)
    EXPECT_GT(engines.made, 0u);
    EXPECT_LT(engines.made, 60u);
    if (std::string(name).find("_data") != std::string::npos)
      EXPECT_EQ(engines.dropped, 0u);
    else
      EXPECT_LT(engines.dropped, 60u);
  }
}

// The code stores of a loop stop after 200 rounds (the store goes over a
// word of data from then on): where that many instructions go by, the
// runs are made again, and the outcome stays the plain loop's.
TEST(WrittenCode, RunsComeBackWhereTheStoresStop) {
  const uint64_t gap = Emcor_WrittenGap;
  uint64_t made[2];
  for (const uint64_t g : {uint64_t{1} << 40, uint64_t{2}}) {
    Emcor_WrittenGap = g;
    Machine m(kV5TE);
    // The loop of cw_arm_line_str_code, r6 moved to a data word after
    // round 200.
    const std::vector<ARMword> code = {
        0xE28F6004, // adr r6, 1f
        0xE28F9030, // adr r9, data
        0xE3A08000, // mov r8, #0
        0xE2844001, // 1: add r4, r4, #1
        0xE0844005, // add r4, r4, r5
        0xE02443E4, // eor r4, r4, r4, ror #7
        0xE5967000, // ldr r7, [r6]
        0xE2277003, // eor r7, r7, #3
        0xE5867000, // str r7, [r6]
        0xE2888001, // add r8, r8, #1
        0xE35800C8, // cmp r8, #200
        0x01A06009, // moveq r6, r9
        0xE2555001, // subs r5, r5, #1
        0x1AFFFFF4, // bne 1b
        0xEA000000, // b past the data
        0x00000000, // data
    };
    m.LoadArm(code);
    m.s->reg[4] = 0;
    m.s->reg[5] = 15000;
    Machine p(kV5TE);
    p.LoadArm(code);
    p.s->reg[4] = 0;
    p.s->reg[5] = 15000;
    const Outcome engines = RunOnMachine(m, true);
    ui_loop_hook_counter = 204800;
    const Outcome plain = RunOnMachine(p, false);
    EXPECT_EQ(engines.regs, plain.regs);
    EXPECT_EQ(engines.instrs, plain.instrs);
    EXPECT_EQ(m.Word(kCode + 12), p.Word(kCode + 12));
    made[g == 2] = Emcor_EngineRunsMade(m.s);
  }
  Emcor_WrittenGap = gap;
  EXPECT_GT(made[1], made[0]);
}

} // namespace
