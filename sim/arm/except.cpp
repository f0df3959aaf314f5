// Exception entry, the run loop around the emulator builds, interrupt lines,
// the event wheel and the dispatch of coprocessor instructions to the slots.
#include "sim/arm/emcor.h"

#include "libmerrow/libmerrow.h"

#include <cstdlib>

namespace {

// One row per exception vector. mode32 and mode26 are the modes entered with prog32 set and clear;
// the two subtrahends turn the saved R15 into the link value for interrupted Thumb or ARM code.
struct VectorRow {
  ARMword mode32, mode26, masks;
  int thumb_sub, arm_sub;
  ARMword end_condition;
};

// Indexed by vector / 4.  Masks: 0x80 is I, 0x40 is F.
const VectorRow vector_rows[8] = {
    {SVC32MODE, SVC26MODE, 0xC0, 0, 0, 1},
    {UNDEF32MODE, SVC26MODE, 0x80, 2, 4, 2},
    {SVC32MODE, SVC26MODE, 0x80, 2, 4, 3},
    {ABORT32MODE, SVC26MODE, 0x80, 0, 4, 4},
    {ABORT32MODE, SVC26MODE, 0x80, -4, 0, 5},
    {SVC26MODE, SVC26MODE, 0x80, 2, 4, 6},
    {IRQ32MODE, IRQ26MODE, 0x80, 0, 4, 7},
    {FIQ32MODE, FIQ26MODE, 0xC0, 0, 4, 8},
};

} // namespace

// aborted is cleared first, so a caller that picks 16 or 20 from it must do so before the call.
// With prog32 clear, the saved value carries flags, interrupt masks and mode around the address
// bits, because R15 holds them all in that layout.
void Emcor_Abort(Emcor_State *s, ARMword vector) {
  s->aborted = 0;
  ARMword saved;
  if (!s->prog32)
    saved = (s->reg[15] & 0x3FFFFFC) | (s->n_flag << 31) | (s->z_flag << 30) | (s->c_flag << 29) |
            (s->v_flag << 28) | (s->s_flag << 27) | (s->if_flags << 26) | s->mode;
  else if (Emcor_Mode26(s->mode))
    saved = s->reg[15] & 0x3FFFFFC;
  else
    saved = s->reg[15];

  bool enter = (vector & 3) == 0 && vector <= 28;
  // On XScale a register read through coprocessor 13 gates the interrupts: bit 1 for IRQ, bit 0
  // for FIQ. A failed read counts as enabled.
  if (enter && (vector == 24 || vector == 28) && s->has_xscale && s->cp_read[13] != nullptr) {
    ARMword cr0;
    if (s->cp_read[13](s, 0, &cr0) && (cr0 & (vector == 24 ? 2u : 1u)) == 0)
      enter = false;
  }
  const VectorRow *row = (vector & 3) == 0 && vector <= 28 ? &vector_rows[vector / 4] : nullptr;
  if (enter) {
    ARMword newmode = s->prog32 ? row->mode32 : row->mode26;
    bool thumb = s->t_flag != 0;
    // The CPSR is read before the switch, to be kept in the new mode's SPSR; R14 is written after
    // it, so that it lands in that mode's bank. ~0x3F drops the old mode and the Thumb bit. An IRQ
    // in ARM code with 0x8008 saved leaves 0x8004 in R14; a data abort in Thumb code subtracts -4,
    // so 0x8004 becomes 0x8008.
    ARMword cpsr = Emcor_GetCPSR(s);
    Emcor_SetSPSR(s, newmode, cpsr);
    Emcor_SetCPSR(s, (cpsr & ~0x3Fu) | row->masks | newmode);
    s->reg[14] = saved - static_cast<ARMword>(thumb ? row->thumb_sub : row->arm_sub);
    if (vector == 12)
      s->abort_addr = 1;
  }
  // In a 26-bit mode R15 also holds flags, masks and mode, so bits 31 to 26 and 1 to 0 are kept
  // and only the address is replaced.
  if (Emcor_Mode26(s->mode))
    Emcor_SetR15(s, vector | (s->reg[15] & 0xFC000003));
  else
    Emcor_SetR15(s, vector);
  // A zero word at the vector counts as no handler, and the run stops with the row's end
  // condition. A vector outside the table leaves end_condition as it was.
  if (Emcor_ReadWord(s, Emcor_GetPC(s)) == 0) {
    if (row != nullptr)
      s->end_condition = row->end_condition;
    s->emulate = EMU_STOP;
  }
}

// The lines are active low. Reset goes before FIQ and FIQ before IRQ; bit 0 of if_flags masks FIQ,
// bit 1 masks IRQ. A result of 1 means the exception has already been entered, so the caller must
// drop its instruction.
unsigned IntPending(Emcor_State *s) {
  if (s->exception == 0)
    return 0;
  if (s->reset_line == 0) {
    Emcor_Abort(s, 0);
    return 1;
  }
  if (s->fiq_line == 0 && (s->if_flags & 1) == 0) {
    Emcor_Abort(s, 28);
    return 1;
  }
  if (s->irq_line == 0 && (s->if_flags & 2) == 0) {
    Emcor_Abort(s, 24);
    return 1;
  }
  return 0;
}

static ARMword RunBuild(Emcor_State *s) {
  if (s->prog32 && s->mode > 3)
    return Emcor_Emulate32(s);
  return Emcor_Emulate26(s);
}

// Runs until the program stops or the host asks for a stop (which may
// have been asked for before the run began).
ARMword Emcor_DoProg(Emcor_State *s) {
  ARMword pc = 0;
  do {
    // This overwrites an EMU_STOP set before the pass, which is why the loop tests stop_simulator
    // as well.
    s->emulate = EMU_RUN;
    pc = RunBuild(s);
    // A build left for a mode change resumes from R15: point it at the
    // next instruction, as the interface does after a single step.
    if (s->emulate != EMU_STOP && !stop_simulator && s->next_instr == 8 && !Emcor_Mode26(s->mode))
      s->reg[15] = pc;
  } while (s->emulate != EMU_STOP && !stop_simulator);
  return pc;
}

// The result is the address to go on from; the caller has to store it in R15, as sim_resume does.
ARMword Emcor_DoInstr(Emcor_State *s) {
  s->emulate = EMU_ONCE;
  return RunBuild(s);
}

void Emcor_ScheduleEvent(Emcor_State *s, unsigned delay, void (*func)(Emcor_State *)) {
  // event_now is refreshed only for an empty wheel; otherwise the delay counts from the last time
  // the wheel was served. Delays must stay below EVENT_WHEEL, as the slot number is taken modulo
  // that size.
  if (s->event_count == 0)
    s->event_now = Emcor_Time(s) % EVENT_WHEEL;
  s->event_count++;
  unsigned slot = (s->event_now + delay) % EVENT_WHEEL;
  auto *e = static_cast<Emcor_Event *>(xmalloc(sizeof(Emcor_Event)));
  e->func = func;
  e->next = s->event_table[slot];
  s->event_table[slot] = e;
}

static void RunSlot(Emcor_State *s, unsigned slot) {
  Emcor_Event *e = s->event_table[slot];
  // The list is detached before it is walked, so an event that schedules into this same slot
  // starts a new list instead of joining the walk.
  s->event_table[slot] = nullptr;
  while (e != nullptr) {
    Emcor_Event *next = e->next;
    e->func(s);
    // Counted down after the call, so the wheel is not seen as empty, and event_now not reset,
    // while the callback schedules.
    s->event_count--;
    std::free(e);
    e = next;
  }
}

void Emcor_EnvokeEvent(Emcor_State *s) {
  unsigned then = s->event_now;
  s->event_now = Emcor_Time(s) % EVENT_WHEEL;
  // Both ends are included: from 5 to 8, slots 5, 6, 7 and 8 run. If time has wrapped, the slots
  // up to the end run first, then those from 0. Equal times run nothing.
  if (then < s->event_now) {
    for (unsigned i = then; i <= s->event_now; i++)
      RunSlot(s, i);
  } else if (then > s->event_now) {
    for (unsigned i = then; i < EVENT_WHEEL; i++)
      RunSlot(s, i);
    for (unsigned i = 0; i <= s->event_now; i++)
      RunSlot(s, i);
  }
}

// Coprocessor dispatch.

static bool CPAllowed(Emcor_State *s, ARMword instr) {
  unsigned cp = (instr >> 8) & 0xF;
  // Bit cp of the access register enables that coprocessor; 14 and 15 are not checked. On false
  // the undefined instruction trap has already been raised, so callers just return.
  if (s->has_xscale && cp <= 13 && ((read_cp15_reg(15, 0, 1) >> cp) & 1) == 0) {
    Emcor_UndefInstr(s, instr);
    return false;
  }
  return true;
}

static void BusStep(Emcor_State *s) {
  if (s->has_v4) {
    s->next_instr |= 1;
  } else {
    s->reg[15] += isize;
    s->next_instr |= 3;
  }
}

void Emcor_CDP(Emcor_State *s, ARMword instr) {
  if (!CPAllowed(s, instr))
    return;
  unsigned cp = (instr >> 8) & 0xF;
  unsigned r = s->cp_cdp[cp](s, CP_FIRST, instr);
  // The coprocessor is polled at one internal cycle a time. An interrupt taken meanwhile ends the
  // instruction, and CP_INTERRUPT tells the coprocessor to give it up.
  while (r == CP_BUSY) {
    Emcor_Icycles(s, 1, 0);
    if (IntPending(s)) {
      s->cp_cdp[cp](s, CP_INTERRUPT, instr);
      return;
    }
    r = s->cp_cdp[cp](s, CP_BUSY, instr);
  }
  if (r == CP_CANT) {
    Emcor_UndefInstr(s, instr);
    return;
  }
  s->next_instr |= 1;
}

ARMword Emcor_MRC(Emcor_State *s, ARMword instr) {
  if (!CPAllowed(s, instr))
    return 0;
  unsigned cp = (instr >> 8) & 0xF;
  ARMword result = 0;
  unsigned r = s->cp_mrc[cp](s, CP_FIRST, instr, &result);
  while (r == CP_BUSY) {
    Emcor_Icycles(s, 1, 0);
    if (IntPending(s)) {
      // The result pointer is null here, so a handler must not write through it on CP_INTERRUPT.
      s->cp_mrc[cp](s, CP_INTERRUPT, instr, nullptr);
      return 0;
    }
    r = s->cp_mrc[cp](s, CP_BUSY, instr, &result);
  }
  if (r == CP_CANT) {
    Emcor_UndefInstr(s, instr);
    // A refusal returns the current flags in bits 31 to 27: with only Z and C set, 0x60000000.
    return (s->n_flag << 31) | (s->z_flag << 30) | (s->c_flag << 29) | (s->v_flag << 28) | (s->s_flag << 27);
  }
  BusStep(s);
  Emcor_Ccycles(s, 1, 0);
  Emcor_Icycles(s, 1, 0);
  return result;
}

void Emcor_MCR(Emcor_State *s, ARMword instr, ARMword source) {
  if (!CPAllowed(s, instr))
    return;
  unsigned cp = (instr >> 8) & 0xF;
  unsigned r = s->cp_mcr[cp](s, CP_FIRST, instr, source);
  while (r == CP_BUSY) {
    Emcor_Icycles(s, 1, 0);
    if (IntPending(s)) {
      s->cp_mcr[cp](s, CP_INTERRUPT, instr, 0);
      return;
    }
    r = s->cp_mcr[cp](s, CP_BUSY, instr, source);
  }
  if (r == CP_CANT) {
    Emcor_UndefInstr(s, instr);
    return;
  }
  BusStep(s);
  Emcor_Ccycles(s, 1, 0);
}

static void TransferAbort(Emcor_State *s) {
  // Only 20 selects the address exception; anything else, the bare abort line included, is a data
  // abort.
  if (s->abort_line || s->aborted)
    Emcor_Abort(s, s->aborted == 20 ? 20 : 16);
}

void Emcor_LDC(Emcor_State *s, ARMword instr, ARMword address) {
  if (!CPAllowed(s, instr))
    return;
  // Only noted here; the exception is raised after the transfer, or at once if the coprocessor
  // refuses.
  if (address > 0x3FFFFFF && !s->data32)
    s->aborted = 20;
  unsigned cp = (instr >> 8) & 0xF;
  unsigned r = s->cp_ldc[cp](s, CP_FIRST, instr, 0);
  while (r == CP_BUSY) {
    Emcor_Icycles(s, 1, 0);
    if (IntPending(s)) {
      s->cp_ldc[cp](s, CP_INTERRUPT, instr, 0);
      return;
    }
    r = s->cp_ldc[cp](s, CP_BUSY, instr, 0);
  }
  if (r == CP_CANT) {
    if (s->aborted)
      Emcor_Abort(s, s->aborted == 20 ? 20 : 16);
    else
      Emcor_UndefInstr(s, instr);
    return;
  }
  s->cp_ldc[cp](s, CP_TRANSFER, instr, 0);
  ARMword data = Emcor_LoadWordN(s, address);
  BusStep(s);
  // (A write-back into R15 is not made, as for the other transfers.)
  if ((instr & (1u << 21)) && ((instr >> 16) & 0xF) != 15)
    s->reg[(instr >> 16) & 0xF] = s->base;
  r = s->cp_ldc[cp](s, CP_DATA, instr, data);
  // CP_INC asks for one more word: two of them from 0x1000 also load 0x1004 and 0x1008.
  while (r == CP_INC) {
    address += 4;
    data = Emcor_LoadWordS(s, address);
    r = s->cp_ldc[cp](s, CP_DATA, instr, data);
  }
  TransferAbort(s);
}

void Emcor_STC(Emcor_State *s, ARMword instr, ARMword address) {
  if (!CPAllowed(s, instr))
    return;
  // The second test keeps a 26-bit mode from writing the vectors, bytes 0 to 0x1F, while prog32 is
  // set. The address ranges are disjoint, so one call never sets both values.
  auto checks = [&] {
    if (address > 0x3FFFFFF && !s->data32)
      s->aborted = 20;
    if (address <= 0x1F && Emcor_Mode26(s->mode) && s->prog32)
      s->aborted = 16;
  };
  checks();
  unsigned cp = (instr >> 8) & 0xF;
  ARMword data = 0;
  unsigned r = s->cp_stc[cp](s, CP_FIRST, instr, &data);
  while (r == CP_BUSY) {
    Emcor_Icycles(s, 1, 0);
    if (IntPending(s)) {
      s->cp_stc[cp](s, CP_INTERRUPT, instr, nullptr);
      return;
    }
    r = s->cp_stc[cp](s, CP_BUSY, instr, &data);
  }
  checks();
  if (r == CP_CANT) {
    if (s->aborted)
      Emcor_Abort(s, s->aborted == 20 ? 20 : 16);
    else
      Emcor_UndefInstr(s, instr);
    return;
  }
  BusStep(s);
  // (A write-back into R15 is not made, as for the other transfers.)
  if ((instr & (1u << 21)) && ((instr >> 16) & 0xF) != 15)
    s->reg[(instr >> 16) & 0xF] = s->base;
  r = s->cp_stc[cp](s, CP_DATA, instr, &data);
  Emcor_StoreWordN(s, address, data);
  // Unlike a load, the coprocessor must supply each word before it is stored, so the last word is
  // the one returned without CP_INC.
  while (r == CP_INC) {
    address += 4;
    r = s->cp_stc[cp](s, CP_DATA, instr, &data);
    Emcor_StoreWordS(s, address, data);
  }
  TransferAbort(s);
}
