// Which coprocessor model sits in which slot for each processor variant, and
// the three small models of plain processors: the control-register
// coprocessor (CP15), the validation coprocessor (CP4) and the interrupt
// coprocessor (CP5).  Their registers are process-wide; a processor's
// start clears them, so that it does not see what the one before it left.
#include "sim/arm/copro_models.h"

#include <algorithm>
#include <iterator>

namespace {

ARMword mmu_reg[8];
ARMword val_reg[16];
unsigned val_ldc_count, val_stc_count;
uint64_t val_finish, int_finish;

constexpr ARMword kMMUIdent = 0x41440110;
// CP_BUSY names both a call kind and an answer.
constexpr unsigned kBusy = CP_BUSY, kDone = CP_DONE;

unsigned CRn(ARMword i) { return (i >> 16) & 0xF; }
unsigned CRm(ARMword i) { return i & 0xF; }
unsigned CRd(ARMword i) { return (i >> 12) & 0xF; }
bool Long(ARMword i) { return (i >> 22) & 1; }

unsigned Refuse3(Emcor_State *, unsigned, ARMword) { return CP_CANT; }
unsigned Refuse4R(Emcor_State *, unsigned, ARMword, ARMword) { return CP_CANT; }
unsigned Refuse4W(Emcor_State *, unsigned, ARMword, ARMword *) { return CP_CANT; }

// Control-register coprocessor.

void MMUStore(Emcor_State *s, unsigned reg, ARMword value) {
  mmu_reg[reg] = value;
  if (reg != 1)
    return;
  const ARMword p = (value >> 4) & 1, d = (value >> 5) & 1, l = (value >> 6) & 1, b = (value >> 7) & 1;
  if (p != s->prog32 || d != s->data32 || l != s->late_abort || b != s->big_endian)
    s->emulate = EMU_CHANGEMODE;
  s->prog32 = p;
  s->data32 = d;
  s->late_abort = l;
  s->big_endian = b;
}

unsigned MMUInit(Emcor_State *s) {
  std::fill(std::begin(mmu_reg), std::end(mmu_reg), 0);
  mmu_reg[1] = (s->prog32 << 4) | (s->data32 << 5) | (s->late_abort << 6) | (s->big_endian << 7);
  Emcor_ConsolePrint(s, ", MMU present");
  return 1;
}

unsigned MMUMRC(Emcor_State *, unsigned, ARMword instr, ARMword *value) {
  const unsigned reg = CRn(instr) & 7;
  *value = reg == 0 ? kMMUIdent : mmu_reg[reg];
  return CP_DONE;
}

unsigned MMUMCR(Emcor_State *s, unsigned, ARMword instr, ARMword value) {
  MMUStore(s, CRn(instr) & 7, value);
  return CP_DONE;
}

unsigned MMURead(Emcor_State *, unsigned reg, ARMword *value) {
  if (reg == 0)
    *value = kMMUIdent;
  else if (reg < 8)
    *value = mmu_reg[reg];
  return 1;
}

unsigned MMUWrite(Emcor_State *s, unsigned reg, ARMword value) {
  if (reg < 8)
    MMUStore(s, reg, value);
  return 1;
}

// Validation coprocessor: a long transfer moves five words.

unsigned ValInit(Emcor_State *) {
  std::fill(std::begin(val_reg), std::end(val_reg), 0);
  val_ldc_count = val_stc_count = 0;
  val_finish = int_finish = 0;
  return 1;
}

unsigned ValLDC(Emcor_State *, unsigned type, ARMword instr, ARMword data) {
  if (type != CP_DATA) {
    val_ldc_count = 0;
    return CP_DONE;
  }
  val_reg[CRd(instr)] = data;
  if (!Long(instr))
    return CP_DONE;
  return ++val_ldc_count < 5 ? CP_INC : CP_DONE;
}

unsigned ValSTC(Emcor_State *, unsigned type, ARMword instr, ARMword *data) {
  if (type != CP_DATA) {
    val_stc_count = 0;
    return CP_DONE;
  }
  *data = val_reg[CRd(instr)];
  if (!Long(instr))
    return CP_DONE;
  return ++val_stc_count < 5 ? CP_INC : CP_DONE;
}

unsigned ValMRC(Emcor_State *, unsigned, ARMword instr, ARMword *value) {
  *value = val_reg[CRn(instr)];
  return CP_DONE;
}

unsigned ValMCR(Emcor_State *, unsigned, ARMword instr, ARMword value) {
  val_reg[CRn(instr)] = value;
  return CP_DONE;
}

// Busy wait for the delay in entry CRm; kinds other than first and busy
// answer `other`.
unsigned BusyWait(Emcor_State *s, unsigned type, ARMword instr, uint64_t *finish, unsigned other) {
  if (type == CP_FIRST) {
    const ARMword delay = val_reg[CRm(instr)];
    *finish = Emcor_Time(s) + delay;
    return delay == 0 ? kDone : kBusy;
  }
  if (type == CP_BUSY)
    return Emcor_Time(s) < *finish ? kBusy : kDone;
  return other;
}

unsigned ValCDP(Emcor_State *s, unsigned type, ARMword instr) {
  if (((instr >> 20) & 0xF) != 0)
    return CP_CANT;
  return BusyWait(s, type, instr, &val_finish, CP_CANT);
}

// Interrupt coprocessor: raises FIQ or IRQ now or after a delay, and
// releases the lines.

void DoAFIQ(Emcor_State *s) {
  s->fiq_line = 0;
  s->exception++;
}

void DoAIRQ(Emcor_State *s) {
  s->irq_line = 0;
  s->exception++;
}

unsigned IntCDP(Emcor_State *s, unsigned type, ARMword instr) {
  const ARMword delay = val_reg[CRm(instr)];
  switch ((instr >> 20) & 0xF) {
  case 0: return BusyWait(s, type, instr, &int_finish, CP_DONE);
  case 1:
    if (delay == 0)
      Emcor_Abort(s, 0x1C);
    else
      Emcor_ScheduleEvent(s, delay, DoAFIQ);
    return CP_DONE;
  case 2:
    if (delay == 0)
      Emcor_Abort(s, 0x18);
    else
      Emcor_ScheduleEvent(s, delay, DoAIRQ);
    return CP_DONE;
  case 3:
    s->fiq_line = 1;
    s->exception--;
    return CP_DONE;
  case 4:
    s->irq_line = 1;
    s->exception--;
    return CP_DONE;
  case 5: val_reg[CRm(instr)] = static_cast<ARMword>(Emcor_Time(s)); return CP_DONE;
  default: return CP_CANT;
  }
}

} // namespace

void Emcor_AttachModels(Emcor_State *s) {
  // The XScale initialisers set these again from their registers.
  s->xscale_memacc_live = 0;
  s->xscale_debug_live = 0;
  if (s->has_maverick) {
    Emcor_AttachMaverick(s);
  } else {
    Emcor_CoProAttach(s, 4, ValInit, nullptr, ValLDC, ValSTC, ValMRC, ValMCR, ValCDP, nullptr, nullptr);
    Emcor_CoProAttach(s, 5, nullptr, nullptr, nullptr, nullptr, ValMRC, ValMCR, IntCDP, nullptr, nullptr);
  }
  if (s->has_xscale)
    Emcor_AttachXScale(s);
  else
    Emcor_CoProAttach(s, 15, MMUInit, nullptr, nullptr, nullptr, MMUMRC, MMUMCR, nullptr, MMURead, MMUWrite);
  // iWMMXt instructions are decoded before the dispatch; what reaches
  // slots 0 and 1 is refused.
  if (s->has_iwmmxt) {
    Emcor_CoProAttach(s, 0, nullptr, nullptr, Refuse4R, Refuse4W, nullptr, nullptr, Refuse3, nullptr, nullptr);
    Emcor_CoProAttach(s, 1, nullptr, nullptr, nullptr, nullptr, Refuse4W, Refuse4R, Refuse3, nullptr, nullptr);
  }
}
