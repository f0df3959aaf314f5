// Register banks, modes, the status registers and R15.
#include "sim/arm/emcor.h"

#include <cstdlib>

// Keeps the registers and status of the current mode live in the state record, and the banked
// registers of other modes in per-bank copies. Flags, interrupt bits and mode sit unpacked in
// fields of their own: the readers pack them into CPSR or 26-bit R15 form, the writers unpack
// them. When a written value brings different mode bits, Emcor_SwitchMode exchanges the banked
// registers. In a 26-bit mode R15 carries status around the address, so a write to it can change
// the mode too.
static inline ARMword Flags26(Emcor_State *s) {
  return (s->n_flag << 31) | (s->z_flag << 30) | (s->c_flag << 29) | (s->v_flag << 28) | (s->s_flag << 27);
}

ARMword Emcor_GetPC(Emcor_State *s) { return Emcor_Mode26(s->mode) ? s->reg[15] & 0x3FFFFFC : s->reg[15]; }

ARMword Emcor_GetNextPC(Emcor_State *s) {
  ARMword v = s->reg[15] + isize;
  return Emcor_Mode26(s->mode) ? v & 0x3FFFFFC : v;
}

void Emcor_SetPC(Emcor_State *s, ARMword value) {
  // Only the address changes here: in a 26-bit mode the status bits of R15 (31 to 26, 1 and 0)
  // stay as they were.
  if (Emcor_Mode26(s->mode))
    s->reg[15] = (value & 0x3FFFFFC) | (s->reg[15] & 0xFC000003);
  else
    s->reg[15] = value & ~3u;
  s->next_instr |= 4;
}

ARMword Emcor_GetR15(Emcor_State *s) {
  if (!Emcor_Mode26(s->mode))
    return s->reg[15];
  return (s->reg[15] & 0x3FFFFFC) | Flags26(s) | (s->if_flags << 26) | s->mode;
}

void Emcor_SetR15(Emcor_State *s, ARMword value) {
  // In a 26-bit mode the word brings status and mode as well, so the unpacked fields must follow
  // it.
  if (Emcor_Mode26(s->mode)) {
    s->reg[15] = value;
    Emcor_R15Altered(s);
  } else {
    s->reg[15] = value & ~3u;
  }
  s->next_instr |= 4;
}

void Emcor_R15Altered(Emcor_State *s) {
  ARMword r15 = s->reg[15];
  if ((r15 & 3) != s->mode) {
    s->mode = Emcor_SwitchMode(s, s->mode, r15 & 3);
    s->trans_line = (s->mode & 3) ? 1 : 0;
  }
  s->if_flags = (r15 >> 26) & 3;
  s->n_flag = (r15 >> 31) & 1;
  s->z_flag = (r15 >> 30) & 1;
  s->c_flag = (r15 >> 29) & 1;
  s->v_flag = (r15 >> 28) & 1;
}

// The parts do not overlap, since Emcor_CPSRAltered leaves only bits 8 to 26 in cpsr.
ARMword Emcor_GetCPSR(Emcor_State *s) {
  return s->mode | s->cpsr | Flags26(s) | (s->if_flags << 6) | (s->t_flag << 5);
}

void Emcor_SetCPSR(Emcor_State *s, ARMword value) {
  s->cpsr = value;
  Emcor_CPSRAltered(s);
}

void Emcor_CPSRAltered(Emcor_State *s) {
  // Without prog32 the mask drops mode bits 4 to 2 and the Thumb bit, so no 32-bit mode can be
  // entered.
  if (!s->prog32)
    s->cpsr &= 0xF80000C3;
  ARMword value = s->cpsr;
  ARMword oldmode = s->mode;
  if ((value & 0x1F) != s->mode) {
    s->mode = Emcor_SwitchMode(s, s->mode, value & 0x1F);
    s->trans_line = (s->mode & 3) ? 1 : 0;
  }
  s->if_flags = (value >> 6) & 3;
  s->n_flag = (value >> 31) & 1;
  s->z_flag = (value >> 30) & 1;
  s->c_flag = (value >> 29) & 1;
  s->v_flag = (value >> 28) & 1;
  s->s_flag = (value >> 27) & 1;
  s->t_flag = (value >> 5) & 1;
  s->cpsr = value & 0x07FFFF00;
  // R15 changes its meaning between 26-bit and 32-bit modes: leaving 26-bit strips the status from
  // it, entering packs the status in.
  if (Emcor_Mode26(oldmode) && !Emcor_Mode26(s->mode)) {
    s->emulate = EMU_CHANGEMODE;
    s->reg[15] &= 0x3FFFFFC;
  } else if (Emcor_Mode26(s->mode)) {
    s->reg[15] = (value & 0xF8000000) | s->mode | (s->if_flags << 26) | (s->reg[15] & 0x3FFFFFC);
    if (!Emcor_Mode26(oldmode))
      s->emulate = EMU_CHANGEMODE;
  }
}

void Emcor_FixCPSR(Emcor_State *s, ARMword instr, ARMword value) {
  ARMword c = Emcor_GetCPSR(s);
  // Instruction bits 16 to 19 each select one CPSR byte. User mode reaches just the top one: with
  // bits 16 and 19 set it changes the flags but keeps its mode.
  if (s->mode != USER26MODE && s->mode != USER32MODE) {
    if (instr & (1u << 16))
      c = (c & ~0xFFu) | (value & 0xFF);
    if (instr & (1u << 17))
      c = (c & ~0xFF00u) | (value & 0xFF00);
    if (instr & (1u << 18))
      c = (c & ~0xFF0000u) | (value & 0xFF0000);
  }
  if (instr & (1u << 19))
    c = (c & 0x00FFFFFF) | (value & 0xFF000000);
  s->cpsr = c;
  Emcor_CPSRAltered(s);
}

ARMword Emcor_GetSPSR(Emcor_State *s, ARMword mode) {
  unsigned b = Emcor_BankOf(mode);
  // These banks have no SPSR: reads give the CPSR instead, and Emcor_SetSPSR drops writes.
  if (b == USERBANK || b == DUMMYBANK)
    return Emcor_GetCPSR(s);
  return s->spsr[b];
}

void Emcor_SetSPSR(Emcor_State *s, ARMword mode, ARMword value) {
  unsigned b = Emcor_BankOf(mode);
  if (b != USERBANK && b != DUMMYBANK)
    s->spsr[b] = value;
}

void Emcor_FixSPSR(Emcor_State *s, ARMword instr, ARMword value) {
  if (s->bank == USERBANK || s->bank == DUMMYBANK)
    return;
  ARMword sp = s->spsr[s->bank];
  for (unsigned i = 0; i < 4; i++)
    if (instr & (1u << (16 + i)))
      sp = (sp & ~(0xFFu << (8 * i))) | (value & (0xFFu << (8 * i)));
  s->spsr[s->bank] = sp;
}

ARMword Emcor_GetReg(Emcor_State *s, ARMword mode, unsigned reg) {
  mode &= 0x1F;
  if (mode == s->mode)
    return s->reg[reg];
  return s->reg_bank[Emcor_BankOf(mode)][reg];
}

void Emcor_SetReg(Emcor_State *s, ARMword mode, unsigned reg, ARMword value) {
  mode &= 0x1F;
  if (mode == s->mode)
    s->reg[reg] = value;
  else
    s->reg_bank[Emcor_BankOf(mode)][reg] = value;
}

// Stores the old bank's registers, loads the new bank's and sets bank, but leaves it to the caller
// to store the returned mode. Modes that share a bank, such as user and system, need no copying.
ARMword Emcor_SwitchMode(Emcor_State *s, ARMword oldmode, ARMword newmode) {
  unsigned oldbank = Emcor_BankOf(oldmode);
  unsigned newbank = Emcor_BankOf(newmode);
  s->bank = newbank;
  if (oldbank == newbank)
    return newmode;
  switch (oldbank) {
  case USERBANK: case IRQBANK: case SVCBANK: case ABORTBANK: case UNDEFBANK:
    // Registers 8 to 12 are common to the modes outside FIQ, so they are saved only on the way
    // into FIQ, and in the user bank whatever the old mode. IRQ to SVC moves just 13 and 14.
    if (newbank == FIQBANK)
      for (unsigned i = 8; i < 13; i++)
        s->reg_bank[USERBANK][i] = s->reg[i];
    s->reg_bank[oldbank][13] = s->reg[13];
    s->reg_bank[oldbank][14] = s->reg[14];
    break;
  case FIQBANK:
    for (unsigned i = 8; i < 15; i++)
      s->reg_bank[FIQBANK][i] = s->reg[i];
    break;
  case DUMMYBANK:
    for (unsigned i = 8; i < 15; i++)
      s->reg_bank[DUMMYBANK][i] = 0;
    break;
  default:
    std::abort();
  }
  switch (newbank) {
  case USERBANK: case IRQBANK: case SVCBANK: case ABORTBANK: case UNDEFBANK:
    if (oldbank == FIQBANK)
      for (unsigned i = 8; i < 13; i++)
        s->reg[i] = s->reg_bank[USERBANK][i];
    s->reg[13] = s->reg_bank[newbank][13];
    s->reg[14] = s->reg_bank[newbank][14];
    break;
  case FIQBANK:
    for (unsigned i = 8; i < 15; i++)
      s->reg[i] = s->reg_bank[FIQBANK][i];
    break;
  case DUMMYBANK:
    for (unsigned i = 8; i < 15; i++)
      s->reg[i] = 0;
    break;
  default:
    std::abort();
  }
  return newmode;
}

// Counts from zero: for list 0x8012, n = 1 gives register 4. The list must have more than n bits
// set, as only a match ends the loop.
unsigned Emcor_NthReg(ARMword list, unsigned n) {
  unsigned r = 0;
  for (;; r++) {
    if (list & (1u << r)) {
      if (n == 0)
        return r;
      n--;
    }
  }
}
