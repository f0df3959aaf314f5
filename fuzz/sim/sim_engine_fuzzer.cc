// Runs arbitrary ARM or Thumb code through the plain loop and, where that
// ends within a bounded count, through the execution engine with and
// without its runs in host code, and stops the process if any two of the
// three end with other registers, status, memory or counters (a run
// through the engine that does not end is a hang for the fuzzer).  The
// input holds the registers, the core, the flags and the state to start in
// (bit 0 of the fourth byte after the registers: Thumb), the data and the
// code; every operating-system call is refused, and the supervisor calls
// and breakpoints in the code are made no-ops, so that the program can
// reach nothing of the host.
#include "sim/arm/emcor.h"
#include "fuzz/sim/refusing_callbacks.h"
#include "tests/unit/sim/machine.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Outcome {
  bool done = false;
  std::vector<ARMword> regs, memory;
  ARMword cpsr = 0;
  uint64_t instrs = 0, s_cycles = 0, n_cycles = 0, i_cycles = 0;
  bool operator==(const Outcome &) const = default;
};

constexpr size_t kHead = 16 * 4 + 4; // the registers and the flags
constexpr size_t kDataBytes = 0x400;
constexpr size_t kMaxWords = 512;

uint32_t WordAt(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// A word of code with its supervisor calls and breakpoints, ARM and Thumb,
// made no-ops.
ARMword Harmless(ARMword w) {
  if ((w & 0x0F000000) == 0x0F000000 || (w & 0x0FF000F0) == 0x01200070)
    return 0xE1A00000; // mov r0, r0
  for (int half = 0; half < 2; half++) {
    const unsigned top = (w >> (16 * half + 8)) & 0xFF;
    if (top == 0xDF || top == 0xBE)
      w = (w & ~(0xFFFFu << (16 * half))) | 0x46C0u << (16 * half); // mov r8, r8
  }
  return w;
}

enum class Way { kPlain, kEngine, kTranslated };

Outcome Run(const uint8_t *data, size_t size, Way way) {
  static host_callback cb = fuzz_sim::RefusingCallbacks();
  // The core: ARMv4T, ARMv5TE or (bits 0 and 1 both set) ARMv6.
  const unsigned core = data[kHead - 4] & 3;
  const ARMword properties = core == 3 ? kV6 : core == 1 ? kV5TE : PROP_V4;
  const bool thumb = data[kHead - 1] & 1;
  Machine m(properties);
  Emcor_Callback = &cb;
  std::vector<ARMword> code;
  for (size_t at = kHead + kDataBytes; at + 4 <= size && code.size() < kMaxWords; at += 4)
    code.push_back(Harmless(WordAt(data + at)));
  for (size_t i = 0; i < code.size(); i++)
    m.Word(::kCode + 4 * static_cast<ARMword>(i), code[i]);
  if (thumb)
    m.StopThumb(::kCode + 4 * static_cast<ARMword>(code.size()));
  else
    m.StopArm(::kCode + 4 * static_cast<ARMword>(code.size()));
  // r0 to r7 as the input has them, r8 to r12 into the data, the stack
  // above it.
  for (unsigned r = 0; r < 15; r++) {
    const ARMword v = WordAt(data + 4 * r);
    m.s->reg[r] = r < 8 ? v : r < 13 ? ::kData + (v & 0x3FC) : ::kData + 0x800;
  }
  for (size_t i = 0; i + 4 <= kDataBytes; i += 4)
    m.Word(::kData + static_cast<ARMword>(i), WordAt(data + kHead + i));
  Emcor_SetCPSR(m.s, (Emcor_GetCPSR(m.s) & 0x0FFFFFFF) | (data[kHead - 3] & 0xF0u) << 24);
  m.s->reg[15] = ::kCode;
  m.s->t_flag = thumb ? 1 : 0;
  m.s->next_instr = 8;

  Outcome o;
  const ARMword enabled = Emcor_EngineEnabled, translate = Emcor_TranslateEnabled;
  Emcor_EngineEnabled = way != Way::kPlain;
  Emcor_TranslateEnabled = way == Way::kTranslated;
  if (way == Way::kPlain) {
    ui_loop_hook_counter = 20000;
    try {
      m.Run();
      o.done = true;
    } catch (const std::runtime_error &) {
    }
  } else {
    // (A run that does not end is the fuzzer's to find.)
    m.s->end_condition = 0;
    stop_simulator = 0;
    m.s->reg[15] = Emcor_DoProg(m.s);
    m.s->next_instr |= 4;
    o.done = true;
  }
  Emcor_EngineEnabled = enabled;
  Emcor_TranslateEnabled = translate;
  Emcor_Callback = &default_callback;
  o.regs.assign(m.s->reg, m.s->reg + 16);
  o.cpsr = Emcor_GetCPSR(m.s);
  for (ARMword a = ::kData - 0x40; a < ::kData + 0x840; a += 4)
    o.memory.push_back(m.Word(a));
  for (size_t i = 0; i <= code.size(); i++)
    o.memory.push_back(m.Word(::kCode + 4 * static_cast<ARMword>(i)));
  o.instrs = m.s->num_instrs;
  o.s_cycles = m.s->num_s_cycles;
  o.n_cycles = m.s->num_n_cycles;
  o.i_cycles = m.s->num_i_cycles;
  return o;
}

} // namespace

// Which of an outcome's parts differs from another's.
const char *Difference(const Outcome &a, const Outcome &b) {
  return a.regs != b.regs ? "registers" : a.cpsr != b.cpsr ? "status" : a.memory != b.memory ? "memory" : "counters";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < kHead + kDataBytes + 4)
    return 0;
  const Outcome plain = Run(data, size, Way::kPlain);
  if (!plain.done)
    return 0;
  const Outcome engine = Run(data, size, Way::kEngine);
  if (!(plain == engine)) {
    std::fprintf(stderr, "the engine ends otherwise than the plain loop (%s)\n", Difference(plain, engine));
    std::abort();
  }
  const Outcome fast = Run(data, size, Way::kTranslated);
  if (!(engine == fast)) {
    std::fprintf(stderr, "the runs in host code end otherwise than the engine's own operations (%s)\n",
                 Difference(engine, fast));
    std::abort();
  }
  return 0;
}
