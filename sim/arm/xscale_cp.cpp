// XScale coprocessors: CP15 (system control), CP14 (debug and performance
// monitoring) and CP13 (two register banks), and the services the core calls
// for fault reporting, the debug method of entry and the data-access check.
// Registers are stored words with write masks; cache, TLB and lock-down
// operations are accepted or refused by encoding and change nothing.  The
// register files are process-wide, shared by every simulator state.
#include "sim/arm/copro_models.h"

namespace {

ARMword cp15_main[16];
ARMword cp15_alt[16]; // opcode_2 other than 0; only entries 0 and 1 are used
ARMword cp15_dbr1, cp15_dbcon, cp15_ibcr0, cp15_ibcr1;
ARMword cp14_regs[16];
ARMword cp13_bank0[16];
ARMword cp13_bank1[16];

constexpr ARMword kIdent = 0x69052000;
constexpr ARMword kCacheType = 0x0B1AA1AA;
constexpr ARMword kControlReset = 0x78;

unsigned CRn(ARMword i) { return (i >> 16) & 0xF; }
unsigned CRm(ARMword i) { return i & 0xF; }
unsigned CRd(ARMword i) { return (i >> 12) & 0xF; }
unsigned Op1(ARMword i) { return (i >> 21) & 7; }
unsigned Op2(ARMword i) { return (i >> 5) & 7; }

bool UserMode(const Emcor_State *s) { return s->mode == USER26MODE || s->mode == USER32MODE; }

// The hot paths test these words instead of calling the models: the access
// check is live while relocation, alignment faults or data breakpoints can
// change an access, the debug step while the clock counter or an
// instruction breakpoint is enabled.
void UpdateLive(Emcor_State *s) {
  s->xscale_memacc_live =
      s->has_xscale && ((cp15_main[13] & 0xFE000000) != 0 || (cp15_main[1] & 2) != 0 || (cp15_dbcon & 0xF) != 0);
  s->xscale_debug_live = s->has_xscale && ((cp14_regs[0] & 1) != 0 || (cp15_ibcr0 & 1) != 0 || (cp15_ibcr1 & 1) != 0);
}

bool CP15Accepted(const Emcor_State *s, unsigned crn, unsigned op1, unsigned op2, unsigned crm) {
  if (UserMode(s) || op1 != 0)
    return false;
  switch (crn) {
  case 0:
  case 1: return crm == 0;
  case 2:
  case 3:
  case 5:
  case 6:
  case 13: return crm == 0 && op2 == 0;
  case 7:
    switch ((op2 << 4) | crm) {
    case 0x05: case 0x06: case 0x07: case 0x15: case 0x16: case 0x1A: case 0x4A: case 0x52: case 0x65: return true;
    default: return false;
    }
  case 8: return (op2 == 0 && crm >= 5 && crm <= 7) || (op2 == 1 && (crm == 5 || crm == 6));
  case 9: return crm <= 1 && (op2 == 1 || op2 == 2);
  // opcode_2 is three bits, so the lock-down form with 8 can never match.
  case 10: return crm <= 1 && op2 == 4;
  case 14: return op2 == 0 && (crm == 0 || crm == 3 || crm == 4 || crm == 8 || crm == 9);
  case 15: return crm == 1 && op2 == 0;
  default: return false;
  }
}

bool CP14Accepted(const Emcor_State *s, unsigned crn, unsigned op1, unsigned op2, unsigned crm) {
  return !UserMode(s) && crm == 0 && op1 == 0 && op2 == 0 && crn != 4 && crn != 5;
}

bool CP13Accepted(const Emcor_State *s, unsigned crn, unsigned op1, unsigned op2, unsigned crm) {
  if (UserMode(s) || op1 != 0 || op2 != 0 || ((cp15_main[15] >> 13) & 1) == 0)
    return false;
  if (crm == 0)
    return crn == 0 || crn == 4 || crn == 8;
  if (crm == 1)
    return crn <= 8 && crn != 2 && crn != 3;
  return false;
}

ARMword *DebugRegister(unsigned crm) {
  switch (crm) {
  case 3: return &cp15_dbr1;
  case 4: return &cp15_dbcon;
  case 8: return &cp15_ibcr0;
  case 9: return &cp15_ibcr1;
  default: return &cp15_main[14];
  }
}

void WriteCP14(Emcor_State *s, unsigned crn, ARMword v) {
  switch (crn) {
  case 0:
    cp14_regs[0] = v & 0x0FFFF77F;
    if (v & 4)
      cp14_regs[1] = 0;
    break;
  case 4:
  case 5:
  case 7:
  case 11: cp14_regs[crn] = 0; break;
  case 6: cp14_regs[6] = v & 0xF; break;
  case 10: cp14_regs[10] = v & 0xC0DF003F; break;
  case 14: cp14_regs[14] = v & 0xC0000000; break;
  default: cp14_regs[crn & 0xF] = v; break;
  }
  UpdateLive(s);
}

ARMword ReadCP13(unsigned crn, unsigned crm) {
  if (crm == 0)
    return cp13_bank0[crn & 0xF];
  if (crm == 1)
    return cp13_bank1[crn & 0xF];
  return 0;
}

void WriteCP13(unsigned crn, unsigned crm, ARMword v) {
  if (crm == 0) {
    if (crn == 0)
      cp13_bank0[0] = v & 0xF;
    else if (crn == 8)
      cp13_bank0[8] = v & 3;
  } else if (crm == 1) {
    if (crn == 0)
      cp13_bank1[0] = (v & 0x7000000F) | (cp13_bank1[0] & 0x80000000);
    else if (crn == 1)
      cp13_bank1[1] = (v & 1) | (cp13_bank1[1] & ~1u);
    else if (crn == 8)
      cp13_bank1[8] = v & 0xFF;
  }
}

// Slot handlers.

unsigned CP15Init(Emcor_State *s) {
  for (unsigned i = 0; i < 16; i++)
    cp15_main[i] = cp15_alt[i] = 0;
  cp15_main[0] = kIdent;
  cp15_alt[0] = kCacheType;
  cp15_main[1] = kControlReset;
  UpdateLive(s);
  return 1;
}

unsigned CP15MRC(Emcor_State *s, unsigned, ARMword instr, ARMword *value) {
  if (!CP15Accepted(s, CRn(instr), Op1(instr), Op2(instr), CRm(instr)))
    return CP_CANT;
  *value = read_cp15_reg(CRn(instr), Op2(instr), CRm(instr));
  return CP_DONE;
}

unsigned CP15MCR(Emcor_State *s, unsigned, ARMword instr, ARMword value) {
  if (!CP15Accepted(s, CRn(instr), Op1(instr), Op2(instr), CRm(instr)))
    return CP_CANT;
  write_cp15_reg(s, CRn(instr), Op2(instr), CRm(instr), value);
  return CP_DONE;
}

unsigned CP15ReadReg(Emcor_State *, unsigned reg, ARMword *value) {
  *value = read_cp15_reg(reg, 0, 0);
  return 1;
}

unsigned CP15WriteReg(Emcor_State *s, unsigned reg, ARMword value) {
  write_cp15_reg(s, reg, 0, 0, value);
  return 1;
}

unsigned CP14Init(Emcor_State *s) {
  for (ARMword &r : cp14_regs)
    r = 0;
  UpdateLive(s);
  return 1;
}

unsigned CP14MRC(Emcor_State *s, unsigned, ARMword instr, ARMword *value) {
  if (!CP14Accepted(s, CRn(instr), Op1(instr), Op2(instr), CRm(instr)))
    return CP_CANT;
  *value = cp14_regs[CRn(instr)];
  return CP_DONE;
}

unsigned CP14MCR(Emcor_State *s, unsigned, ARMword instr, ARMword value) {
  if (!CP14Accepted(s, CRn(instr), Op1(instr), Op2(instr), CRm(instr)))
    return CP_CANT;
  WriteCP14(s, CRn(instr), value);
  return CP_DONE;
}

unsigned CP14LDC(Emcor_State *s, unsigned type, ARMword instr, ARMword data) {
  if (!CP14Accepted(s, CRd(instr), 0, 0, 0))
    return CP_CANT;
  if (type == CP_DATA)
    WriteCP14(s, CRd(instr), data);
  return CP_DONE;
}

unsigned CP14STC(Emcor_State *s, unsigned type, ARMword instr, ARMword *data) {
  if (!CP14Accepted(s, CRd(instr), 0, 0, 0))
    return CP_CANT;
  if (type == CP_DATA)
    *data = cp14_regs[CRd(instr)];
  return CP_DONE;
}

unsigned CP14ReadReg(Emcor_State *, unsigned reg, ARMword *value) {
  *value = cp14_regs[reg & 0xF];
  return 1;
}

unsigned CP14WriteReg(Emcor_State *s, unsigned reg, ARMword value) {
  WriteCP14(s, reg & 0xF, value);
  return 1;
}

unsigned CP13Init(Emcor_State *) {
  for (unsigned i = 0; i < 16; i++)
    cp13_bank0[i] = cp13_bank1[i] = 0;
  return 1;
}

unsigned CP13MRC(Emcor_State *s, unsigned, ARMword instr, ARMword *value) {
  if (!CP13Accepted(s, CRn(instr), Op1(instr), Op2(instr), CRm(instr)))
    return CP_CANT;
  *value = ReadCP13(CRn(instr), CRm(instr));
  return CP_DONE;
}

unsigned CP13MCR(Emcor_State *s, unsigned, ARMword instr, ARMword value) {
  if (!CP13Accepted(s, CRn(instr), Op1(instr), Op2(instr), CRm(instr)))
    return CP_CANT;
  WriteCP13(CRn(instr), CRm(instr), value);
  return CP_DONE;
}

unsigned CP13LDC(Emcor_State *s, unsigned type, ARMword instr, ARMword data) {
  if (!CP13Accepted(s, CRd(instr), 0, 0, 0))
    return CP_CANT;
  if (type == CP_DATA)
    WriteCP13(CRd(instr), 0, data);
  return CP_DONE;
}

unsigned CP13STC(Emcor_State *s, unsigned type, ARMword instr, ARMword *data) {
  if (!CP13Accepted(s, CRd(instr), 0, 0, 0))
    return CP_CANT;
  if (type == CP_DATA)
    *data = ReadCP13(CRd(instr), 0);
  return CP_DONE;
}

unsigned CP13ReadReg(Emcor_State *, unsigned reg, ARMword *value) {
  *value = ReadCP13(reg, 0);
  return 1;
}

unsigned CP13WriteReg(Emcor_State *, unsigned reg, ARMword value) {
  WriteCP13(reg, 0, value);
  return 1;
}

// Enable field of a data breakpoint: 1 stores only, 2 any access, 3 loads only.
bool EnableMatches(unsigned enable, int store) { return enable != 0 && enable != (store ? 3u : 1u); }

void DataBreak(Emcor_State *s) {
  XScale_debug_moe(s, 8);
  Emcor_OSHandleSWI(s, 0x180000);
}

} // namespace

void Emcor_AttachXScale(Emcor_State *s) {
  Emcor_CoProAttach(s, 13, CP13Init, nullptr, CP13LDC, CP13STC, CP13MRC, CP13MCR, nullptr, CP13ReadReg,
                    CP13WriteReg);
  Emcor_CoProAttach(s, 14, CP14Init, nullptr, CP14LDC, CP14STC, CP14MRC, CP14MCR, nullptr, CP14ReadReg,
                    CP14WriteReg);
  Emcor_CoProAttach(s, 15, CP15Init, nullptr, nullptr, nullptr, CP15MRC, CP15MCR, nullptr, CP15ReadReg,
                    CP15WriteReg);
}

ARMword read_cp15_reg(unsigned crn, unsigned opcode_2, unsigned crm) {
  crn &= 0xF;
  if (opcode_2 != 0)
    return cp15_alt[crn];
  if (crn == 15)
    return crm == 1 ? cp15_main[15] : 0;
  if (crn == 14)
    return *DebugRegister(crm);
  return cp15_main[crn];
}

void write_cp15_reg(Emcor_State *s, unsigned crn, unsigned opcode_2, unsigned crm, ARMword value) {
  crn &= 0xF;
  switch (crn) {
  case 1:
    if (opcode_2 != 0) {
      cp15_alt[1] = value & 0x33;
    } else {
      ARMword v = (value & 0x3B87) | kControlReset;
      if (((v ^ cp15_main[1]) & 0x80) != 0) {
        s->big_endian = (v >> 7) & 1;
        s->emulate = EMU_CHANGEMODE;
      }
      cp15_main[1] = v;
    }
    break;
  case 2: cp15_main[2] = value & 0xFFFFC000; break;
  case 3:
  case 6: cp15_main[crn] = value; break;
  case 5: cp15_main[5] = value & 0x6FF; break;
  case 13: cp15_main[13] = value & 0xFE000000; break;
  case 14: *DebugRegister(crm) = value; break;
  case 15: cp15_main[15] = value & 0x3FFF; break;
  default: break; // identification, operations and unused numbers keep their words
  }
  UpdateLive(s);
}

unsigned XScale_debug_moe(Emcor_State *s, int moe) {
  if (!s->has_xscale)
    return 1;
  if ((cp14_regs[10] & 0x80000000) == 0)
    return 0;
  if (moe != -1)
    cp14_regs[10] = (cp14_regs[10] & ~0x1Cu) | (static_cast<ARMword>(moe) & 0x1C);
  return 1;
}

void XScale_set_fsr_far(Emcor_State *s, ARMword fsr, ARMword far) {
  if (!s->has_xscale || (cp14_regs[10] & 0x80000000) == 0)
    return;
  write_cp15_reg(s, 5, 0, 0, fsr);
  write_cp15_reg(s, 6, 0, 0, far);
}

void XScale_check_memacc(Emcor_State *s, ARMword *address, int store, ARMword misalign) {
  if (!s->has_xscale)
    return;
  const ARMword pid = cp15_main[13] & 0xFE000000;
  if (pid != 0 && (*address & 0xFE000000) == 0)
    *address |= pid;
  if ((cp15_main[1] & 2) != 0 && (*address & misalign) != 0) {
    write_cp15_reg(s, 5, 0, 0, 0x400);
    write_cp15_reg(s, 6, 0, 0, *address);
    Emcor_Abort(s, 0x10);
  }
  if (XScale_debug_moe(s, -1))
    return;
  const ARMword r0 = cp15_main[14], r1 = cp15_dbr1, a = *address;
  const unsigned e0 = cp15_dbcon & 3, e1 = (cp15_dbcon >> 2) & 3;
  if (cp15_dbcon & 0x100) {
    if (EnableMatches(e0, store) && (a & ~r1) == (r0 & ~r1))
      DataBreak(s);
    return;
  }
  if (EnableMatches(e0, store) && (a & ~3u) == (r0 & ~3u))
    DataBreak(s);
  if (EnableMatches(e1, store) && (a & ~3u) == (r1 & ~3u))
    DataBreak(s);
}
