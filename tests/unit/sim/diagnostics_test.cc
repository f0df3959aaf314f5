// Diagnostics of the emulator reach the host through the callbacks, so a
// debugger hosting the simulator shows them in its own output (as stream
// records under the machine interface) rather than on standard output.
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

#include "tests/unit/sim/machine.h"

namespace {

TEST(Diagnostics, UnhandledArmv6InstructionsAreReportedThroughTheCallbacks) {
  Machine m(kV6);
  CallbackCapture capture;
  std::string &captured = capture.text();
  // SADD16 r0, r1, r2: recognised, not modelled.
  m.Word(kCode, 0xE6110F12);
  m.s->reg[15] = kCode;
  m.s->next_instr = 8;
  m.Step();
  EXPECT_EQ(captured, "Unhandled v6 insn: sadd/ssub\nUnhandled v6 insn: UNKNOWN: e6110f12\n");

  captured.clear();
  ARMword arm = 0;
  // A Thumb encoding of the ARMv6 space that is not modelled.
  Emcor_ThumbDecode(m.s, kCode, 0xBA40, &arm);
  EXPECT_EQ(captured, "Unhandled v6 thumb insn: ba40\n");
}

} // namespace
