// What the random-program tests share (engine_random_test.cc): programs
// run through the plain loop, the quiet loop without the decoded engines
// and the engines, and the registers, status, counters and memory they
// end with compared.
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

// The program drawn from the seed, or given (ARM words, or Thumb halfwords
// one a word), run from kCode in the given way with registers, flags and
// data drawn from the seed: r6 a small index, r7 and r8 pointers into the
// data at kData, r13 the stack above it, r12 (ARM) or r5 (Thumb) the
// passes.  A breakpoint SWI after the program ends it; a watchdog stops
// one that runs away.
Outcome RunRandom(bool thumb, uint32_t seed, Way way, ARMword properties = kV5TE, bool wide = false,
                  const std::vector<ARMword> *given = nullptr, bool big_endian = false, bool calls = false);
// Outcome `b` as `a`, with `what` to say where not.
void ExpectSame(const Outcome &a, const Outcome &b, const std::string &what);

// The watchdog: stops `watched` (and the simulator) when the processor
// time set by StopAfter has passed (0 for none).
extern Emcor_State *watched;
void Watchdog(int);
void StopAfter(long ms);

} // namespace engine_random

#endif
