// Thumb decoder: each Thumb instruction becomes one ARM instruction word,
// or is executed here (branches, the BL and BLX pairs, ARMv6 extends).
#include "sim/arm/emcor.h"

#include <cstdio>

namespace {

struct AluRow {
  ARMword base;
  unsigned char form;
};

// Format 4, indexed by T[9:6].
const AluRow alu_rows[16] = {
    {0xE0100000, 1}, {0xE0300000, 1}, {0xE1B00010, 2}, {0xE1B00030, 2}, {0xE1B00050, 2}, {0xE0B00000, 1},
    {0xE0D00000, 1}, {0xE1B00070, 2}, {0xE1100000, 1}, {0xE2700000, 3}, {0xE1500000, 1}, {0xE1700000, 1},
    {0xE1900000, 1}, {0xE0100090, 4}, {0xE1D00000, 1}, {0xE1F00000, 1},
};

const ARMword add_sub_bases[4] = {0xE0900000, 0xE0500000, 0xE2900000, 0xE2500000};
const ARMword imm8_bases[4] = {0xE3B00000, 0xE3500000, 0xE2900000, 0xE2500000};
const ARMword reg_ls_bases[4] = {0xE7800000, 0xE7C00000, 0xE7900000, 0xE7D00000};
const ARMword reg_lsh_bases[4] = {0xE18000B0, 0xE19000D0, 0xE19000B0, 0xE19000F0};
const ARMword imm_ls_bases[4] = {0xE5800000, 0xE5900000, 0xE5C00000, 0xE5D00000};

bool CondHolds(Emcor_State *s, unsigned cond) {
  const bool n = s->n_flag, z = s->z_flag, c = s->c_flag, v = s->v_flag;
  switch (cond) {
  case 0: return z;
  case 1: return !z;
  case 2: return c;
  case 3: return !c;
  case 4: return n;
  case 5: return !n;
  case 6: return v;
  case 7: return !v;
  case 8: return c && !z;
  case 9: return !c || z;
  case 10: return n == v;
  case 11: return n != v;
  case 12: return !z && n == v;
  default: return z || n != v;
  }
}

inline ARMword SignExtend(ARMword v, unsigned bits) {
  return static_cast<ARMword>(static_cast<int32_t>(v << (32 - bits)) >> (32 - bits));
}

inline void Branch(Emcor_State *s, ARMword target) {
  s->reg[15] = target;
  s->next_instr |= 4;
}

} // namespace

void handle_v6_thumb_insn(Emcor_State *s, ARMword tinstr, thumb_result *result) {
  if (!s->has_v6) {
    *result = thumb_undefined;
    return;
  }
  const ARMword rm = s->reg[(tinstr >> 3) & 7];
  ARMword *rd = &s->reg[tinstr & 7];
  switch (tinstr & 0xFFC0) {
  case 0xB200: *rd = SignExtend(rm & 0xFFFF, 16); break;
  case 0xB240: *rd = SignExtend(rm & 0xFF, 8); break;
  case 0xB280: *rd = rm & 0xFFFF; break;
  case 0xB2C0: *rd = rm & 0xFF; break;
  // ARMv6 allows ADD and MOV of the high-register format between two low
  // registers (compilers emit MOV Rd, Rm so); CMP stays unpredictable.
  // Neither changes the flags.
  case 0x4400: *rd += rm; break;
  case 0x4600: *rd = rm; break;
  default:
    Emcor_HostPrintf("Unhandled v6 thumb insn: %04x\n", tinstr);
    *result = thumb_undefined;
    return;
  }
  *result = thumb_executed;
}

ARMword Emcor_ThumbWords[65536];

// The ARM word of every Thumb format that translates without looking at
// the processor or its state; 1 for the rest (branches, the BL pairs,
// BKPT, BLX by register and the ARMv6 extends), which the decoder handles.
ARMword Emcor_ThumbTranslate(ARMword tinstr) {
  const ARMword rd = tinstr & 7, rs = (tinstr >> 3) & 7, rn = (tinstr >> 6) & 7, rh = (tinstr >> 8) & 7;
  const ARMword imm8 = tinstr & 0xFF;
  switch (tinstr >> 11) {
  case 0: case 1: case 2:
    return 0xE1B00000 | ((tinstr >> 11) & 3) << 5 | ((tinstr >> 6) & 0x1F) << 7 | rs | rd << 12;
  case 3:
    return add_sub_bases[(tinstr >> 9) & 3] | rs << 16 | rd << 12 | ((tinstr >> 6) & 7);
  case 4: case 5: case 6: case 7:
    return imm8_bases[(tinstr >> 11) & 3] | ((tinstr >> 8) & 7) << 16 | ((tinstr >> 8) & 7) << 12 | imm8;
  case 8:
    if ((tinstr & 0x400) == 0) {
      const AluRow &row = alu_rows[(tinstr >> 6) & 0xF];
      switch (row.form) {
      case 1: return row.base | rd << 16 | rd << 12 | rs;
      case 2: return row.base | rd << 12 | rd | rs << 8;
      case 3: return row.base | rs << 16 | rd << 12;
      default: return row.base | rd << 16 | rd << 8 | rs;
      }
    } else {
      const bool h1 = tinstr & 0x80, h2 = tinstr & 0x40;
      const ARMword d = rd + (h1 ? 8 : 0), m = rs + (h2 ? 8 : 0);
      const unsigned op = (tinstr >> 8) & 3;
      if (op == 3)
        return h1 ? 1 : 0xE12FFF10 | ((tinstr >> 3) & 0xF);
      if (!h1 && !h2)
        return 1;
      static const ARMword hi_bases[3] = {0xE0800000, 0xE1500000, 0xE1A00000};
      return hi_bases[op] | d << 16 | d << 12 | m;
    }
  case 9:
    return 0xE59F0000 | rh << 12 | imm8 << 2;
  case 10: case 11:
    if ((tinstr & 0x200) == 0)
      return reg_ls_bases[(tinstr >> 10) & 3] | rs << 16 | rd << 12 | rn;
    return reg_lsh_bases[(tinstr >> 10) & 3] | rs << 16 | rd << 12 | rn;
  case 12: case 13: case 14: case 15: {
    const unsigned op = (tinstr >> 11) & 3;
    const ARMword off = ((tinstr >> 6) & 0x1F) << (op < 2 ? 2 : 0);
    return imm_ls_bases[op] | rs << 16 | rd << 12 | off;
  }
  case 16: case 17:
    return ((tinstr & 0x800) ? 0xE1D000B0 : 0xE1C000B0) | rs << 16 | rd << 12 | ((tinstr >> 6) & 7) << 1 |
           ((tinstr >> 9) & 3) << 8;
  case 18: case 19:
    return ((tinstr & 0x800) ? 0xE59D0000 : 0xE58D0000) | rh << 12 | imm8 << 2;
  case 20: case 21:
    return ((tinstr & 0x800) ? 0xE28D0F00 : 0xE28F0F00) | rh << 12 | imm8;
  case 22: case 23:
    switch ((tinstr >> 8) & 0xF) {
    case 0x0: return ((tinstr & 0x80) ? 0xE24DDF00 : 0xE28DDF00) | (tinstr & 0x7F);
    case 0x4: return 0xE92D0000 | imm8;
    case 0x5: return 0xE92D4000 | imm8;
    case 0xC: return 0xE8BD0000 | imm8;
    case 0xD: return 0xE8BD8000 | imm8;
    default: return 1;
    }
  case 24: case 25:
    return ((tinstr & 0x800) ? 0xE8B00000 : 0xE8A00000) | rh << 16 | imm8;
  case 26: case 27:
    if (((tinstr >> 8) & 0xF) == 0xF)
      return (imm8 == 0x18 || imm8 == 0xFE) ? 0xEF180000 : 0xEF000000 | imm8;
    return 1;
  default:
    return 1;
  }
}

namespace {

// The formats that need the processor or its state; kept out of line so
// the common ones need no register saves.
__attribute__((noinline)) thumb_result DecodeRest(Emcor_State *s, ARMword pc, ARMword fetched, ARMword tinstr,
                                                  ARMword *ainstr) {
  const ARMword next = s->big_endian ? fetched & 0xFFFF : fetched >> 16;
  thumb_result result = thumb_translated;
  *ainstr = 0xDEADC0DE;

  switch (tinstr >> 11) {
  case 8:
    // BLX by register, or the ARMv6 space of the high-register operations.
    if ((tinstr & 0x380) == 0x380 && s->has_v5)
      *ainstr = 0xE12FFF30 | ((tinstr >> 3) & 0xF);
    else
      handle_v6_thumb_insn(s, tinstr, &result);
    break;
  case 22: case 23:
    // The debugger's Thumb breakpoint stops a processor without BKPT too,
    // as the ARM breakpoint word does.
    if (tinstr == 0xBEBE && !s->has_v5)
      *ainstr = 0xE7FFDEFE;
    else if (((tinstr >> 8) & 0xF) == 0xE && s->has_v5)
      *ainstr = 0xE1200070 | (tinstr & 0xF) | ((tinstr >> 4) & 0xF) << 8;
    else
      handle_v6_thumb_insn(s, tinstr, &result);
    break;
  case 26: case 27: {
    const unsigned cond = (tinstr >> 8) & 0xF;
    if (cond == 0xE) {
      handle_v6_thumb_insn(s, tinstr, &result);
    } else {
      if (CondHolds(s, cond))
        Branch(s, Emcor_ThumbCondTarget(pc, tinstr));
      result = thumb_executed;
    }
    break;
  }
  case 28:
    Branch(s, Emcor_ThumbTarget(pc, tinstr));
    result = thumb_executed;
    break;
  case 29:
    if (!s->has_v5 || (tinstr & 1)) {
      handle_v6_thumb_insn(s, tinstr, &result);
    } else {
      s->t_flag = 0;
      ARMword target = (s->reg[14] + ((tinstr & 0x7FF) << 1)) & ~3u;
      s->reg[14] = (pc + 2) | 1;
      Branch(s, target);
      result = thumb_executed;
    }
    break;
  case 30:
    s->reg[14] = s->reg[15] + (SignExtend(tinstr & 0x7FF, 11) << 12);
    result = thumb_executed;
    if ((next & 0xF800) == 0xF800) {
      ARMword target = s->reg[14] + ((next & 0x7FF) << 1);
      s->reg[14] = (pc + 4) | 1;
      Branch(s, target);
    } else if ((next & 0xF800) == 0xE800) {
      ARMword target = (s->reg[14] + (((next >> 1) & 0x3FF) << 2)) & ~3u;
      s->t_flag = 0;
      s->reg[14] = (pc + 4) | 1;
      Branch(s, target);
    }
    break;
  default: { // 31: a BL suffix on its own (from an odd R14, as a BLX or a
    // lone suffix leaves it, still to a halfword)
    ARMword target = (s->reg[14] + ((tinstr & 0x7FF) << 1)) & ~1u;
    s->reg[14] = (pc + 2) | 1;
    Branch(s, target);
    result = thumb_executed;
    break;
  }
  }
  return result;
}

} // namespace

thumb_result Emcor_ThumbDecode(Emcor_State *s, ARMword pc, ARMword fetched, ARMword *ainstr) {
  const ARMword tinstr = s->big_endian ? fetched >> 16 : fetched & 0xFFFF;
  const ARMword arm = Emcor_ThumbWord(tinstr);
  if (arm != 1) {
    *ainstr = arm;
    return thumb_translated;
  }
  return DecodeRest(s, pc, fetched, tinstr, ainstr);
}
