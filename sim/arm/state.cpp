// The processor state record, its reset and the processor variants.
#include "sim/arm/emcor.h"

#include "libmerrow/libmerrow.h"

#include <cstdlib>
#include <cstring>

// Builds the lookup tables, makes, resets and frees the state record, and turns processor property
// bits into feature fields. Emcor_NewState starts from zeroed memory with a 32-bit configuration
// and ends in Emcor_Reset. Reset picks the supervisor mode from prog32, so after
// Emcor_SelectProcessor has changed that field a reset is needed for the mode to match.
ARMword Emcor_ImmedTable[4096];
unsigned char Emcor_BitList[256];
// Entry i is 1 + (i + 1) / 2, held to 16 at the last index.
const ARMword Emcor_MultTable[32] = {1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9,
                                     9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 16, 16};

// Indexed by the low five mode bits. Modes 0 to 3 share banks with 16 to 19, system mode (31) uses
// the user bank, and undefined numbers get the dummy bank.
const unsigned char Emcor_ModeToBank[32] = {
    USERBANK, FIQBANK, IRQBANK, SVCBANK, DUMMYBANK, DUMMYBANK, DUMMYBANK, DUMMYBANK,
    DUMMYBANK, DUMMYBANK, DUMMYBANK, DUMMYBANK, DUMMYBANK, DUMMYBANK, DUMMYBANK, DUMMYBANK,
    USERBANK, FIQBANK, IRQBANK, SVCBANK, DUMMYBANK, DUMMYBANK, DUMMYBANK, ABORTBANK,
    DUMMYBANK, DUMMYBANK, DUMMYBANK, UNDEFBANK, DUMMYBANK, DUMMYBANK, DUMMYBANK, USERBANK,
};

void Emcor_EmulateInit() {
  for (unsigned i = 0; i < 4096; i++) {
    ARMword v = i & 0xFF;
    // The top four bits are half the right rotation: 0x4FF gives 0xFF rotated by 8, or 0xFF000000.
    // Zero is kept apart because a shift by 32 is undefined.
    unsigned rot = (i >> 8) * 2;
    Emcor_ImmedTable[i] = rot ? (v >> rot) | (v << (32 - rot)) : v;
  }
  // Bytes moved for eight bits of a register list: 0x13 has three set, so 12.
  for (unsigned j = 0; j < 256; j++)
    Emcor_BitList[j] = static_cast<unsigned char>(4 * __builtin_popcount(j));
}

Emcor_State *Emcor_NewState() {
  auto *s = static_cast<Emcor_State *>(xcalloc(1, sizeof(Emcor_State)));
  s->emulate = EMU_RUN;
  s->mode = USER32MODE;
  s->bank = SVCBANK;
  s->if_flags = 3;
  s->cp14_ccd_count = -1;
  s->event_table = static_cast<Emcor_Event **>(xcalloc(EVENT_WHEEL, sizeof(Emcor_Event *)));
  s->prog32 = 1;
  s->data32 = 1;
  for (unsigned i = 0; i < 16; i++)
    Emcor_CoProDetach(s, i);
  Emcor_Reset(s);
  return s;
}

// Tests and the fuzz driver make many states; the interface keeps one for
// the life of the process and never calls this.
void Emcor_FreeState(Emcor_State *s) {
  if (s == nullptr)
    return;
  Emcor_MemoryExit(s);
  for (unsigned i = 0; i < EVENT_WHEEL; i++) {
    for (Emcor_Event *e = s->event_table[i]; e != nullptr;) {
      Emcor_Event *next = e->next;
      std::free(e);
      e = next;
    }
  }
  std::free(s->event_table);
  Emcor_OSExit(s);
  std::free(s->command_text);
  std::free(s);
}

void Emcor_Reset(Emcor_State *s) {
  s->next_instr = 0;
  if (s->prog32) {
    s->reg[15] = 0;
    s->cpsr = 0xD3;
    s->mode = SVC32MODE;
  } else {
    s->reg[15] = 0x0C000003;
    s->cpsr = 0xC3;
    s->mode = SVC26MODE;
  }
  Emcor_CPSRAltered(s);
  // The mode was stored directly above, so Emcor_CPSRAltered saw no change and did not set the
  // bank.
  s->bank = SVCBANK;
  s->next_instr |= 4;
  s->end_condition = 0;
  s->exception = 0;
  s->reset_line = s->fiq_line = s->irq_line = 1;
  s->trans_line = (s->mode & 3) ? 1 : 0;
  s->abort_line = 0;
  s->abort_addr = 1;
  s->num_instrs = 0;
  s->run_counts = 0;
  s->num_s_cycles = s->num_n_cycles = s->num_i_cycles = s->num_c_cycles = 0;
}

void Emcor_SelectProcessor(Emcor_State *s, ARMword p) {
  if (p & PROP_FIX26) {
    s->prog32 = 0;
    s->data32 = 0;
  } else {
    s->prog32 = 1;
    s->data32 = 1;
  }
  s->late_abort = 0;
  // A V5 processor counts as V4 too.
  s->has_v4 = (p & (PROP_V4 | PROP_V5)) ? 1 : 0;
  s->has_v5 = (p & PROP_V5) ? 1 : 0;
  s->has_v5e = (p & PROP_V5E) ? 1 : 0;
  s->has_xscale = (p & PROP_XSCALE) ? 1 : 0;
  s->has_maverick = (p & PROP_MAVERICK) ? 1 : 0;
  s->has_iwmmxt = (p & PROP_IWMMXT) ? 1 : 0;
  s->has_v6 = (p & PROP_V6) ? 1 : 0;
  Emcor_CoProInit(s);
}
