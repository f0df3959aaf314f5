// The XScale services that the core calls.  Until the XScale coprocessor
// models join the build their registers keep their reset values: the
// coprocessor access register enables nothing, no debug or fault register is
// live, and the data-access check never changes an access (so the memory
// model is never asked to call it).
#include "sim/arm/emcor.h"

ARMword read_cp15_reg(unsigned crn, unsigned opcode_2, unsigned crm) {
  (void)crm;
  if (opcode_2 != 0)
    return crn == 0 ? 0x0B1AA1AA : 0;
  switch (crn) {
  case 0: return 0x69052000;
  case 1: return 0x78;
  default: return 0;
  }
}

// Register 10 of CP14 is 0 at reset: global debug is off.
unsigned XScale_debug_moe(Emcor_State *s, int) { return s->has_xscale ? 0 : 1; }

void XScale_set_fsr_far(Emcor_State *, ARMword, ARMword) {}

void XScale_check_memacc(Emcor_State *, ARMword *, int) {}

// Only an iWMMXt variant decodes these; none is modelled yet.
unsigned Emcor_HandleIwmmxt(Emcor_State *, ARMword) { return 0; }
