// Small decoders of ARM, Thumb and Thumb-2 instruction fields, shared by
// prologue analysis, breakpoint placement, next-pc computation and
// displaced stepping.
#include "kvt/arm/arm-tdep.h"

#include "kvt/frame/frame.h"

// Only the low four bits of cond count, and the flags come from bits 31 to 28 of status_reg. Both
// 0xe and 0xf give 1, so a caller that treats 0xf as a separate encoding must test for it first.
int condition_true(unsigned long cond, unsigned long status_reg) {
  const bool n = (status_reg >> 31) & 1, z = (status_reg >> 30) & 1, c = (status_reg >> 29) & 1,
             v = (status_reg >> 28) & 1;
  switch (cond & 0xf) {
  case 0x0: return z;
  case 0x1: return !z;
  case 0x2: return c;
  case 0x3: return !c;
  case 0x4: return n;
  case 0x5: return !n;
  case 0x6: return v;
  case 0x7: return !v;
  case 0x8: return c && !z;
  case 0x9: return !c || z;
  case 0xa: return n == v;
  case 0xb: return n != v;
  case 0xc: return !z && n == v;
  case 0xd: return z || n != v;
  default: return 1;
  }
}

int bitcount(unsigned long val) { return __builtin_popcountl(val); }

// A first halfword whose top five bits are 11101, 11110 or 11111 starts a 4-byte instruction;
// 11100, the 16-bit branch, stays at 2.
int thumb_insn_size(unsigned short inst1) {
  return (inst1 & 0xe000) == 0xe000 && (inst1 & 0x1800) != 0 ? 4 : 2;
}

int thumb_advance_itstate(unsigned int itstate) {
  // The base condition stays; the mask moves one place towards it.
  itstate = (itstate & 0xe0) | ((itstate << 1) & 0x1f);
  // An empty low nibble means the block is over: 0x04 advances to 0x08, then to 0x10, which
  // becomes 0.
  if ((itstate & 0x0f) == 0)
    itstate = 0;
  return itstate;
}

unsigned int thumb_expand_immediate(unsigned int imm) {
  unsigned int count = imm >> 7;
  if (count < 8) {
    unsigned int b = imm & 0xff;
    switch (count / 2) {
    case 0: return b;
    case 1: return (b << 16) | b;
    case 2: return (b << 24) | (b << 8);
    default: return (b << 24) | (b << 16) | (b << 8) | b;
    }
  }
  // Here count is 8 to 31 for a 12-bit imm, so neither shift reaches 32. For 0x4ff, count is 9 and
  // 0xff rotates right to 0x7f800000.
  uint32_t v = 0x80 | (imm & 0x7f);
  return (v >> count) | (v << (32 - count));
}

uint32_t arm_expand_immediate(uint32_t insn) {
  uint32_t imm = insn & 0xff, rot = (insn & 0xf00) >> 7;
  // A zero rotation is split off because shifting a 32-bit value left by 32 is undefined.
  return rot == 0 ? imm : (imm >> rot) | (imm << (32 - rot));
}

unsigned long shifted_reg_val(frame_record *frame, unsigned long inst, int carry,
                              unsigned long pc_val, unsigned long status_reg) {
  (void)status_reg;
  unsigned long shift, res;
  int rm = inst & 0xf;
  int shifttype = (inst >> 5) & 3;
  if (inst & 0x10) {
    int rs = (inst >> 8) & 0xf;
    shift = (rs == 15 ? pc_val + 8 : get_frame_register_unsigned(frame, rs)) & 0xff;
  } else {
    shift = (inst >> 7) & 0x1f;
  }
  // The pc reads 12 bytes ahead when a register gives the shift amount, otherwise 8.
  res = rm == ARM_PC_REGNUM ? pc_val + (inst & 0x10 ? 12 : 8)
                            : get_frame_register_unsigned(frame, rm);
  res &= 0xffffffff;
  switch (shifttype) {
  case 0: // LSL
    res = shift >= 32 ? 0 : res << shift;
    break;
  case 1: // LSR
    // An immediate amount of 0 encodes 32, while a register amount of 0 leaves the value alone.
    if (shift == 0 && !(inst & 0x10))
      shift = 32;
    res = shift >= 32 ? 0 : res >> shift;
    break;
  case 2: // ASR
    if (shift == 0 && !(inst & 0x10))
      shift = 32;
    if (shift >= 32)
      res = (res & 0x80000000) ? 0xffffffffUL : 0;
    else
      res = static_cast<uint32_t>(static_cast<int32_t>(res) >> shift);
    break;
  case 3: // ROR, or RRX for an immediate 0
    if (shift == 0 && !(inst & 0x10)) {
      res = (res >> 1) | (carry ? 0x80000000UL : 0);
    } else {
      shift &= 31;
      if (shift != 0)
        res = (res >> shift) | (res << (32 - shift));
    }
    break;
  }
  return res & 0xffffffff;
}

// Each set bit group in bitmask marks a 4-bit register field, taken from its lowest bit up. With
// 0xf000f, 0xe59f0004 fails on bits 0 to 3 and matches on 16 to 19.
int insn_references_pc(uint32_t insn, uint32_t bitmask) {
  uint32_t lowbit = 1;
  while (bitmask != 0) {
    for (; lowbit && (bitmask & lowbit) == 0; lowbit <<= 1)
      ;
    if (!lowbit)
      return 0;
    uint32_t mask = lowbit * 0xf;
    if ((insn & mask) == mask)
      return 1;
    bitmask &= ~mask;
  }
  return 0;
}
