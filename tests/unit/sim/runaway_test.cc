// Memory never written costs nothing to read, and a program that runs into
// it (a call of data, a jump through a wild pointer) stops there instead of
// running over the whole address space.
#include <gtest/gtest.h>

#include <string>

#include "tests/unit/sim/machine.h"

namespace {

size_t PagesMade(const Emcor_State *s) {
  size_t n = 0;
  for (unsigned i = 0; i < MEM_PAGE_COUNT; i++)
    n += s->mem_pages[i] != nullptr;
  return n;
}

TEST(Memory, ReadsOfMemoryNeverWrittenAreZeroAndMakeNoPage) {
  Machine m;
  const size_t before = PagesMade(m.s);
  for (ARMword page = 0x1000; page < 0x2000; page++) {
    const ARMword a = page << 16;
    EXPECT_EQ(Emcor_ReadWord(m.s, a), 0u);
    EXPECT_EQ(Emcor_SafeReadByte(m.s, a + 3), 0u);
    EXPECT_EQ(Emcor_LoadHalfWord(m.s, a + 2), 0u);
    EXPECT_EQ(Emcor_ReLoadInstr(m.s, a + 2, 2), 0u);
  }
  EXPECT_EQ(PagesMade(m.s), before);
  // A store makes its page, and the page then reads back what was stored.
  Emcor_WriteWord(m.s, 0x10000004, 0x11223344);
  EXPECT_EQ(PagesMade(m.s), before + 1);
  EXPECT_EQ(Emcor_ReadWord(m.s, 0x10000004), 0x11223344u);
  EXPECT_EQ(Emcor_ReadWord(m.s, 0x10000000), 0u);
}

// A program's loads from memory it never wrote, in a loop, read zeros
// without making pages.
TEST(Memory, LoadsRunByTheProgramMakeNoPage) {
  Machine m;
  // loop: ldr r2, [r1], r3 ; subs r0, r0, #1 ; bne loop
  m.Word(kCode, 0xE6912003);
  m.Word(kCode + 4, 0xE2500001);
  m.Word(kCode + 8, 0x1AFFFFFC);
  m.StopArm(kCode + 12);
  m.s->reg[0] = 0x1000;
  m.s->reg[1] = 0x20000000;
  m.s->reg[2] = 7;
  m.s->reg[3] = 0x10000;
  m.s->reg[15] = kCode;
  m.s->next_instr = 8;
  const size_t before = PagesMade(m.s);
  m.Run();
  EXPECT_EQ(m.s->end_condition, static_cast<ARMword>(END_BREAKPOINT));
  EXPECT_EQ(m.s->reg[2], 0u);
  EXPECT_EQ(PagesMade(m.s), before);
}

// Runs to the stop under the host hook (the full loop) or by the
// simulator's own run (where the engines run).
void RunWithOrWithoutHook(Machine &m, bool hook) {
  if (hook) {
    m.Run();
    return;
  }
  m.s->end_condition = 0;
  stop_simulator = 0;
  Emcor_DoProg(m.s);
}

// A loop that reads a page never written, then makes it by a store and
// reads what it stored, in ARM and Thumb state, in the engines and under
// the host hook: the reads see the page from the store on.
TEST(Memory, LoadsSeeThePageAStoreMakes) {
  for (bool hook : {false, true}) {
    for (bool thumb : {false, true}) {
      SCOPED_TRACE(std::string(thumb ? "Thumb" : "ARM") + (hook ? " with the host hook" : ""));
      Machine m;
      if (thumb) {
        // loop: ldr r2, [r1] ; ldrh r3, [r1] ; adds r4, r4, r2 ; adds r4, r4, r3 ;
        // str r0, [r1] ; subs r0, #1 ; bne loop
        const uint16_t h[] = {0x680A, 0x880B, 0x18A4, 0x18E4, 0x6008, 0x3801, 0xD1F8};
        for (ARMword i = 0; i < 7; i++) {
          Emcor_SafeWriteByte(m.s, kCode + 2 * i, h[i] & 0xFF);
          Emcor_SafeWriteByte(m.s, kCode + 2 * i + 1, h[i] >> 8);
        }
        m.StopThumb(kCode + 14);
      } else {
        // loop: ldr r2, [r1] ; ldrh r3, [r1] ; add r4, r4, r2 ; add r4, r4, r3 ;
        // str r0, [r1] ; subs r0, r0, #1 ; bne loop
        const ARMword w[] = {0xE5912000, 0xE1D130B0, 0xE0844002, 0xE0844003, 0xE5810000, 0xE2500001, 0x1AFFFFF8};
        for (ARMword i = 0; i < 7; i++)
          m.Word(kCode + 4 * i, w[i]);
        m.StopArm(kCode + 28);
      }
      m.s->reg[0] = 100;
      m.s->reg[1] = 0x30000000;
      m.s->reg[4] = 0;
      m.s->reg[15] = kCode;
      m.s->t_flag = thumb;
      m.s->next_instr = 8;
      const size_t before = PagesMade(m.s);
      RunWithOrWithoutHook(m, hook);
      EXPECT_EQ(m.s->end_condition, static_cast<ARMword>(END_BREAKPOINT));
      // The first pass reads zeros, each later one the count the pass
      // before stored: twice 100 + 99 + ... + 2.
      EXPECT_EQ(m.s->reg[4], 2u * 5049);
      EXPECT_EQ(PagesMade(m.s), before + 1);
      EXPECT_EQ(Emcor_ReadWord(m.s, 0x30000000), 1u);
    }
  }
}

// A loop whose literal load reads the word the loop stores into, in ARM
// and Thumb state, in the code's own page and in the next one, which
// nothing wrote before the loop's first store: the load sees every store.
TEST(Memory, LiteralLoadsSeeTheStoresIntoThem) {
  for (bool hook : {false, true}) {
    for (bool thumb : {false, true}) {
      for (bool next_page : {false, true}) {
        SCOPED_TRACE(std::string(thumb ? "Thumb" : "ARM") + (next_page ? " next page" : "") +
                     (hook ? " with the host hook" : ""));
        Machine m;
        ARMword at, literal;
        if (thumb) {
          // loop: ldr r2, [pc, #8] ; adds r4, r4, r2 ; str r0, [r1] ; subs r0, #1 ; bne loop
          at = next_page ? 0x2FFF4 : kCode;
          const uint16_t h[] = {0x4A02, 0x18A4, 0x6008, 0x3801, 0xD1FA};
          for (ARMword i = 0; i < 5; i++) {
            Emcor_SafeWriteByte(m.s, at + 2 * i, h[i] & 0xFF);
            Emcor_SafeWriteByte(m.s, at + 2 * i + 1, h[i] >> 8);
          }
          m.StopThumb(at + 10);
          literal = at + 12;
        } else {
          // loop: ldr r2, [pc, #16] ; add r4, r4, r2 ; str r0, [r1] ; subs r0, r0, #1 ; bne loop
          at = next_page ? 0x2FFE8 : kCode;
          const ARMword w[] = {0xE59F2010, 0xE0844002, 0xE5810000, 0xE2500001, 0x1AFFFFFA};
          for (ARMword i = 0; i < 5; i++)
            m.Word(at + 4 * i, w[i]);
          m.StopArm(at + 20);
          literal = at + 24;
        }
        EXPECT_EQ(Emcor_PageWritten(m.s, literal), !next_page);
        m.s->reg[0] = 100;
        m.s->reg[1] = literal;
        m.s->reg[4] = 0;
        m.s->reg[15] = at;
        m.s->t_flag = thumb;
        m.s->next_instr = 8;
        RunWithOrWithoutHook(m, hook);
        EXPECT_EQ(m.s->end_condition, static_cast<ARMword>(END_BREAKPOINT));
        EXPECT_EQ(m.s->reg[4], 5049u);
        EXPECT_EQ(Emcor_ReadWord(m.s, literal), 1u);
      }
    }
  }
}

// bx r0 into memory never written, in ARM and in Thumb state, by the
// simulator's own run (where the execution engine runs) and under the host
// hook (which keeps to the full loop).
TEST(Runaway, StopsAtMemoryNeverWritten) {
  for (ARMword props : {kV6, kXScale, kV5TE | PROP_V4}) {
  for (bool hook : {false, true}) {
    for (bool thumb : {false, true}) {
      SCOPED_TRACE(std::string(thumb ? "Thumb" : "ARM") + (hook ? " with the host hook" : "") + " props " +
                   std::to_string(props));
      Machine m(props);
      CallbackCapture capture;
      m.Word(kCode, 0xE12FFF10); // bx r0
      const ARMword wild = 0x40000000;
      m.s->reg[0] = wild | (thumb ? 1 : 0);
      m.s->reg[15] = kCode;
      m.s->next_instr = 8;
      const size_t before = PagesMade(m.s);
      ARMword pc;
      if (hook) {
        pc = m.Run();
      } else {
        m.s->end_condition = 0;
        stop_simulator = 0;
        pc = Emcor_DoProg(m.s);
      }
      EXPECT_EQ(pc, wild);
      EXPECT_EQ(m.s->end_condition, 4u);
      EXPECT_EQ(m.s->t_flag, thumb ? 1u : 0u);
      EXPECT_EQ(capture.text(), "sim: exception: Prefetch abort at 0x40000000: no code there.  Stopping.\n");
      EXPECT_EQ(PagesMade(m.s), before);
    }
  }
  }
}

// Code that runs off the end of what was written stops at the first page
// nothing was stored into; the zeros before it run as the instructions
// they are.
TEST(Runaway, StopsWhereStraightLineCodeLeavesTheWrittenPages) {
  Machine m;
  m.Word(0x3FFF0, 0xE3A00005); // mov r0, #5, then zeros to the page's end
  m.s->reg[15] = 0x3FFF0;
  m.s->next_instr = 8;
  m.s->end_condition = 0;
  stop_simulator = 0;
  testing::internal::CaptureStdout();
  EXPECT_EQ(Emcor_DoProg(m.s), 0x40000u);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(m.s->end_condition, 4u);
  EXPECT_EQ(m.s->reg[0], 5u);
}

} // namespace
