// The random-program tests' machinery, shared by the tests of the engines'
// runs: a program run through the plain loop, the quiet loop without the
// decoded engines or the engines from registers, flags and data drawn from
// a seed, and what each leaves compared.
#ifndef TESTS_UNIT_SIM_ENGINE_RANDOM_H
#define TESTS_UNIT_SIM_ENGINE_RANDOM_H

#include "tests/unit/sim/machine.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <sys/time.h>
#include <vector>

namespace engine_random {

enum class Way { kPlain, kQuiet, kEngine };

struct Outcome {
  bool stopped = false; // by the watchdog
  std::vector<ARMword> regs, memory;
  ARMword cpsr = 0;
  uint64_t instrs = 0, s_cycles = 0, n_cycles = 0, i_cycles = 0;
};

// A small deterministic generator (xorshift).
struct Draw {
  uint32_t x;
  uint32_t operator()(uint32_t n) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x % n;
  }
};

// How many passes the programs' loops make (their counter's start: r5 in
// Thumb state, r12 in ARM).
constexpr unsigned kPasses = 6;

inline Emcor_State *watched = nullptr;
inline void Watchdog(int) {
  if (watched != nullptr)
    watched->emulate = EMU_STOP;
  stop_simulator = 1;
}
// Processor time, so that a loaded machine does not cut a run short.
inline void StopAfter(long ms) {
  itimerval t{};
  t.it_value.tv_sec = ms / 1000;
  t.it_value.tv_usec = (ms % 1000) * 1000;
  setitimer(ITIMER_VIRTUAL, &t, nullptr);
}
// Stops the state's run from the host, as an interrupt from the keyboard
// does, once the process has taken `ms` more of processor time (0: not).
inline void StopFromHost(Emcor_State *s, long ms) {
  watched = ms != 0 ? s : nullptr;
  std::signal(SIGVTALRM, Watchdog);
  StopAfter(ms);
}

// The registers and data a program starts from, drawn from `seed`, with
// the program already in memory at kCode: r6 a small index, r7 and r8 into
// the data at kData, the pass counter at kPasses; with `calls` the stack
// starts just above a page (a grain) that no one has stored into, so that
// the first pushes cross into it.
inline void StartRandom(Machine &m, uint32_t seed, bool thumb, bool calls = false) {
  Draw d{seed + 99};
  for (unsigned r = 0; r < 16; r++)
    m.s->reg[r] = d(0xFFFFFFFFu);
  m.s->reg[6] = d(16) * 4;
  m.s->reg[7] = kData;
  m.s->reg[8] = kData + 0x100;
  m.s->reg[thumb ? 5 : 12] = kPasses;
  m.s->reg[13] = calls ? kData + 4 * d(6) : kData + 0x800;
  m.SetFlags(d(16));
  for (ARMword a = kData; a < kData + 0x200; a += 4)
    m.Word(a, d(0xFFFFFFFFu));
  m.s->reg[15] = kCode;
  m.s->t_flag = thumb;
  m.s->next_instr = 8;
}

// The registers, status and counters the machine holds (no memory).
inline Outcome StateOf(const Machine &m) {
  Outcome o;
  o.regs.assign(m.s->reg, m.s->reg + 16);
  o.cpsr = Emcor_GetCPSR(m.s);
  o.instrs = m.s->num_instrs;
  o.s_cycles = m.s->num_s_cycles;
  o.n_cycles = m.s->num_n_cycles;
  o.i_cycles = m.s->num_i_cycles;
  return o;
}

// Runs the machine's program the given way to its breakpoint (or the
// watchdog's stop): the registers, status, data and stack (which the block
// transfers reach), the 4 KB of the program's code and the data beside it,
// and counters it ends with.
inline Outcome RunWay(Machine &m, Way way) {
  bool stopped = false;
  const ARMword engine = Emcor_EngineEnabled;
  Emcor_EngineEnabled = way == Way::kEngine;
  if (way == Way::kPlain) {
    // The hook stops a run at the end of the counter's count, which goes
    // on from run to run: every run starts with the whole of it.
    ui_loop_hook_counter = 204800;
    try {
      m.Run();
    } catch (const std::runtime_error &) {
      stopped = true;
    }
  } else {
    StopFromHost(m.s, 20000);
    m.s->end_condition = 0;
    stop_simulator = 0;
    m.s->reg[15] = Emcor_DoProg(m.s);
    m.s->next_instr |= 4;
    StopFromHost(m.s, 0);
    stopped = stop_simulator != 0;
    stop_simulator = 0;
  }
  Emcor_EngineEnabled = engine;
  Outcome o = StateOf(m);
  o.stopped = stopped;
  for (ARMword a = kData - 0x40; a < kData + 0x840; a += 4)
    o.memory.push_back(m.Word(a));
  for (ARMword a = kCode; a < kCode + 0x1000; a += 4)
    o.memory.push_back(m.Word(a));
  return o;
}

// While one lives, code that a store changes runs without runs in host
// code at once, and has them made again `gap` stop tests after (see
// Emcor_WrittenChanges): programs that rewrite their code go between the
// two time after time.
class ChangedCodeOutOfRuns {
public:
  explicit ChangedCodeOutOfRuns(uint64_t gap) {
    Emcor_WrittenChanges = 1;
    Emcor_WrittenGap = gap;
  }
  ~ChangedCodeOutOfRuns() {
    Emcor_WrittenChanges = changes_;
    Emcor_WrittenGap = gap_;
  }
  ChangedCodeOutOfRuns(const ChangedCodeOutOfRuns &) = delete;
  ChangedCodeOutOfRuns &operator=(const ChangedCodeOutOfRuns &) = delete;

private:
  const ARMword changes_ = Emcor_WrittenChanges;
  const uint64_t gap_ = Emcor_WrittenGap;
};

// The same outcome, registers, status, memory and counters.
inline void ExpectSame(const Outcome &a, const Outcome &b, const std::string &what) {
  SCOPED_TRACE(what);
  ASSERT_FALSE(b.stopped);
  EXPECT_EQ(a.regs, b.regs);
  EXPECT_EQ(a.cpsr, b.cpsr);
  EXPECT_EQ(a.memory, b.memory);
  EXPECT_EQ(a.instrs, b.instrs);
  EXPECT_EQ(a.s_cycles, b.s_cycles);
  EXPECT_EQ(a.n_cycles, b.n_cycles);
  EXPECT_EQ(a.i_cycles, b.i_cycles);
}

// The program is drawn from the seed, or given (ARM words, or Thumb
// halfwords one a word, run from kCode with a breakpoint after them), and
// run from what StartRandom draws.
Outcome RunRandom(bool thumb, uint32_t seed, Way way, ARMword properties = kV5TE, bool wide = false,
                  const std::vector<ARMword> *given = nullptr, bool big_endian = false, bool calls = false);
// Runs the machine from R15 until it stops, through the engines (with
// their runs in host code where `translate`) or the plain loop: the
// registers, status and counters it ends with.
Outcome RunOnMachine(Machine &m, bool engine, bool translate = true);
// The Thumb programs PROGRAM_OF draws for `seeds` seeds, on ARMv4T and
// ARMv5TE cores, through the quiet loop and the engines.
void ExpectThumbRunsAlike(std::vector<ARMword> (*program_of)(uint32_t), uint32_t seeds);

} // namespace engine_random

#endif
