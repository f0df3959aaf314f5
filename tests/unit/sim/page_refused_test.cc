// A page the host refuses, in a simulator a debugger drives: every loop
// stops at the store that needed the page, the store not made, with the
// registers and counts of the plain loop, and a run after it tries the
// store again and stops there again.
#include "sim/arm/testing.h"
#include "tests/unit/sim/engine_random.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace engine_random;

enum class Loop { kPlain, kEngine, kRuns };

// The host refuses a page while one lives, with the run stopping as in a
// debugger's session.
class RefusedPage {
public:
  explicit RefusedPage(unsigned pages) {
    Emcor_PageFailureStops = 1;
    Emcor_RefusePageAfter(pages);
  }
  ~RefusedPage() {
    Emcor_RefusePageAfter(0);
    Emcor_PageFailureStops = stops_;
  }
  RefusedPage(const RefusedPage &) = delete;
  RefusedPage &operator=(const RefusedPage &) = delete;

private:
  const ARMword stops_ = Emcor_PageFailureStops;
};

struct Stop {
  Outcome outcome;
  int error = 0;
  std::vector<ARMword> words; // the word stored into each page, or 0
};

// Runs from R15 until the run stops, the given way, as the debugger's
// resume does: the stop reported, the error taken.
Stop RunOnce(Machine &m, Loop loop, ARMword first, ARMword stride, unsigned pages) {
  // (`pages` words from `first`, `stride` apart.)
  const ARMword enabled = Emcor_EngineEnabled, translating = Emcor_TranslateEnabled;
  Emcor_EngineEnabled = loop != Loop::kPlain;
  Emcor_TranslateEnabled = loop == Loop::kRuns;
  // (Any hook keeps the simulator in its plain loop.)
  if (loop == Loop::kPlain)
    deprecated_ui_loop_hook = [](int) { return 0; };
  m.s->end_condition = 0;
  stop_simulator = 0;
  m.s->next_instr = 8;
  m.s->reg[15] = Emcor_DoProg(m.s);
  m.s->next_instr |= 4;
  deprecated_ui_loop_hook = nullptr;
  Emcor_EngineEnabled = enabled;
  Emcor_TranslateEnabled = translating;
  Stop st;
  st.error = Emcor_TakePageError(m.s);
  stop_simulator = 0;
  st.outcome = StateOf(m);
  for (unsigned i = 0; i < pages; i++)
    st.words.push_back(m.Word(first + i * stride));
  return st;
}

void ExpectStopsAlike(const Stop &plain, const Stop &other, const std::string &what) {
  ExpectSame(plain.outcome, other.outcome, what);
  SCOPED_TRACE(what);
  EXPECT_EQ(other.error, plain.error);
  EXPECT_EQ(other.words, plain.words);
}

// Loops that store into page after page (r1 from 0x100000 on, r2
// rounds), the ARM or Thumb words at kCode, the store at `store` (its byte
// offset); each round's store at r1 + `at` as r1 was, `stride` after the
// last.
struct Walk {
  const char *label;
  bool thumb;
  std::vector<ARMword> code;
  ARMword store, stride, at;
};

TEST(PageRefused, EveryLoopStopsAtTheStoreAndTriesItAgain) {
  const ARMword first = 0x100000;
  const std::vector<Walk> walks = {
      // str r0, [r1]; add r1, r1, #0x10000; subs r2, r2, #1; bne back
      {"arm str", false, {0xE5810000, 0xE2811801, 0xE2522001, 0x1AFFFFFB}, 0, 0x10000, 0},
      // add r0, r0, #1; str r0, [r1], r3 (r3 0x10000): the base written
      // back; ...
      {"arm str post-indexed", false, {0xE2800001, 0xE6810003, 0xE2522001, 0x1AFFFFFB}, 4, 0x10000, 0},
      // stmia r1, {r0, r2}; add r1, r1, #0x10000; ...
      {"arm stm", false, {0xE8810005, 0xE2811801, 0xE2522001, 0x1AFFFFFB}, 0, 0x10000, 0},
      // strb r0, [r1]; ...
      {"arm strb", false, {0xE5C10000, 0xE2811801, 0xE2522001, 0x1AFFFFFB}, 0, 0x10000, 0},
      // Thumb: adds r0, #1; str r0, [r1]; adds r1, r1, r3; subs r2, #1;
      // bne back
      {"thumb str", true, {0x3001, 0x6008, 0x18C9, 0x3A01, 0xD1FA}, 2, 0x10000, 0},
      // strh r0, [r1]; ...
      {"thumb strh", true, {0x3001, 0x8008, 0x18C9, 0x3A01, 0xD1FA}, 2, 0x10000, 0},
      // stmia r1!, {r0}: the base written back; ...
      {"thumb stmia", true, {0x3001, 0xC101, 0x18C9, 0x3A01, 0xD1FA}, 2, 0x10004, 0},
      // mov sp, r1; push {r0, r2}: below r1; ...
      {"thumb push", true, {0x3001, 0x468D, 0xB405, 0x18C9, 0x3A01, 0xD1F9}, 4, 0x10000, 0xFFFFFFF8},
  };
  // The 40th page made fails: that of the 40th round's store (the pages
  // of the code are made before).
  constexpr unsigned kRefused = 40;
  for (const Walk &w : walks) {
    SCOPED_TRACE(w.label);
    Stop stops[3][2];
    for (const Loop loop : {Loop::kPlain, Loop::kEngine, Loop::kRuns}) {
      Machine m(kV5TE);
      if (w.thumb) {
        for (size_t i = 0; i < w.code.size(); i++) {
          Emcor_SafeWriteByte(m.s, kCode + 2 * static_cast<ARMword>(i), w.code[i] & 0xFF);
          Emcor_SafeWriteByte(m.s, kCode + 2 * static_cast<ARMword>(i) + 1, w.code[i] >> 8);
        }
        m.StopThumb(kCode + 2 * static_cast<ARMword>(w.code.size()));
      } else {
        m.LoadArm(w.code);
      }
      m.s->reg[0] = 0x11111111;
      m.s->reg[1] = first;
      m.s->reg[2] = 10000;
      m.s->reg[3] = 0x10000;
      m.s->reg[15] = kCode;
      m.s->t_flag = w.thumb;
      const RefusedPage refused(kRefused);
      const unsigned pages = 2 * kRefused;
      stops[static_cast<int>(loop)][0] = RunOnce(m, loop, first + w.at, w.stride, pages);
      // Again from where it stopped: the store fails again.
      stops[static_cast<int>(loop)][1] = RunOnce(m, loop, first + w.at, w.stride, pages);
    }
    // The plain loop's stop: at the store, in the round whose page failed,
    // the pages before it stored into, that one and those after not.
    const Stop &plain = stops[0][0];
    EXPECT_EQ(plain.error, ENOMEM);
    EXPECT_EQ(plain.outcome.regs[15], kCode + w.store);
    EXPECT_EQ(plain.outcome.regs[2], 10000 - (kRefused - 1));
    for (unsigned i = 0; i < plain.words.size(); i++)
      EXPECT_EQ(plain.words[i] != 0, i < kRefused - 1) << "page " << i;
    EXPECT_EQ(stops[0][1].error, ENOMEM);
    EXPECT_EQ(stops[0][1].outcome.regs[15], kCode + w.store);
    EXPECT_EQ(stops[0][1].outcome.instrs, plain.outcome.instrs + 1);
    for (int again = 0; again < 2; again++) {
      const std::string when = again ? "run again" : "stop";
      ExpectStopsAlike(stops[0][again], stops[1][again], when + " of the engines without runs");
      ExpectStopsAlike(stops[0][again], stops[2][again], when + " of the engines with runs");
    }
  }
}

} // namespace
