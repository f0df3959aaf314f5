// The 26-bit build of the emulator is not part of this build yet: a program
// that needs it (an ARMv2 executable, or a switch into a 26-bit mode) stops
// at once as an unhandled instruction.
#include "sim/arm/emcor.h"

#include <cstdio>

ARMword Emcor_Emulate26(Emcor_State *s) {
  std::fputs("sim: 26-bit modes are not supported.  Stopping.\n", stderr);
  s->end_condition = END_UNHANDLED;
  s->emulate = EMU_STOP;
  s->next_instr = 8;
  return s->reg[15] & 0x3FFFFFC;
}
