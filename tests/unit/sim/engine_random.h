// The random-program tests' machinery, shared by the tests of the engines'
// runs: a program run through the plain loop, the quiet loop or the
// engines from the same registers, flags and data, and what it ends with.
#ifndef TESTS_UNIT_SIM_ENGINE_RANDOM_H
#define TESTS_UNIT_SIM_ENGINE_RANDOM_H

#include "tests/unit/sim/machine.h"

#include <cstdint>
#include <string>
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

// How many times the Thumb programs' loops run (r5 counts them).
constexpr unsigned kPasses = 6;

// The program is drawn from the seed, or given (ARM words, or Thumb
// halfwords one a word, run from kCode with a breakpoint after them), and
// run from registers, flags and data drawn from the seed: r6 a small
// index, r7 and r8 into the data (kData on), SP above it, r5 (Thumb) or
// r12 (ARM) kPasses.  The memory is that of the data and the stack.
Outcome RunRandom(bool thumb, uint32_t seed, Way way, ARMword properties = kV5TE, bool wide = false,
                  const std::vector<ARMword> *given = nullptr, bool big_endian = false, bool calls = false);
// Runs the machine from R15 until it stops, through the engines (with
// their runs in host code where `translate`) or the plain loop: the
// registers, status and counters it ends with.
Outcome RunOnMachine(Machine &m, bool engine, bool translate = true);
// Stops the state's run from the host, as an interrupt from the keyboard
// does, once the process has taken `ms` more of processor time (0: not).
void StopFromHost(Emcor_State *s, long ms);
// The same outcome, registers, status, memory and counters.
void ExpectSame(const Outcome &a, const Outcome &b, const std::string &what);
// The Thumb programs PROGRAM_OF draws for `seeds` seeds, on ARMv4T and
// ARMv5TE cores, through the quiet loop and the engines.
void ExpectThumbRunsAlike(std::vector<ARMword> (*program_of)(uint32_t), uint32_t seeds);

} // namespace engine_random

#endif
