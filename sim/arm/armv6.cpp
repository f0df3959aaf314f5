// ARMv6 media instructions of the ARM decode: the extend instructions run,
// every other group is reported and refused.
#include "sim/arm/emcor.h"

#include <cstdio>

namespace {

// Decoding goes first by bits 27 to 20, the group, and then by bits 11 to 4. A group found in the
// table is reported by name; four others lead to the extend path, which rotates Rm, widens its low
// byte or halfword, and may add Rn. The answer is 1 for an instruction carried out and 0 for one
// refused.
struct V6Group {
  unsigned char bits;
  const char *name;
};

// Groups that are recognised but not modelled.
const V6Group unhandled[] = {
    {0x61, "sadd/ssub"}, {0x62, "qadd/qsub"}, {0x63, "shadd/shsub"}, {0x65, "uadd/usub"},
    {0x66, "uqadd/uqsub"}, {0x67, "uhadd/uhsub"}, {0x68, "pkh/sxtab/selsxtb"}, {0x6C, "uxtb16/uxtab16"},
    {0x70, "smuad/smusd/smlad/smlsd"}, {0x74, "smlald/smlsld"}, {0x75, "smmla/smmls/smmul"},
    {0x78, "usad/usada8"}, {0x7A, "usbfx"}, {0x7C, "bfc/bfi"},
};

unsigned Unknown(ARMword instr) {
  Emcor_HostPrintf("Unhandled v6 insn: UNKNOWN: %08x\n", instr);
  return 0;
}

} // namespace

unsigned handle_v6_insn(Emcor_State *s, ARMword instr) {
  const unsigned group = (instr >> 20) & 0xFF;
  for (const V6Group &g : unhandled) {
    if (g.bits == group) {
      Emcor_HostPrintf("Unhandled v6 insn: %s\n", g.name);
      return Unknown(instr);
    }
  }
  // Only four groups pass, so the default case of the last switch can only be 0x6F.
  if (group != 0x6A && group != 0x6B && group != 0x6E && group != 0x6F)
    return Unknown(instr);
  const unsigned sel = (instr >> 4) & 0xFF;
  unsigned rot;
  switch (sel) {
  case 0x07: rot = 0; break;
  case 0x47: rot = 8; break;
  case 0x87: rot = 16; break;
  case 0xC7: rot = 24; break;
  default:
    if (group == 0x6A || group == 0x6E) {
      if (sel == 0x01 || sel == 0xF3 || (instr & 0x70) == 0x70) {
        Emcor_HostPrintf("Unhandled v6 insn: %s\n", group == 0x6A ? "ssat" : "usat");
        return 0;
      }
    } else if (sel == 0xFB) {
      Emcor_HostPrintf("Unhandled v6 insn: %s\n", group == 0x6B ? "rev" : "revsh");
      return 0;
    }
    return Unknown(instr);
  }
  ARMword v = s->reg[instr & 0xF];
  // Rotation by 0 is kept out because a shift by 32 is undefined. With 0x1234F678 and 8 the result
  // is 0x781234F6, which group 0x6A widens to 0xFFFFFFF6.
  if (rot)
    v = (v >> rot) | (v << (32 - rot));
  switch (group) {
  case 0x6A: v = static_cast<ARMword>(static_cast<int32_t>(static_cast<int8_t>(v))); break;
  case 0x6B: v = static_cast<ARMword>(static_cast<int32_t>(static_cast<int16_t>(v))); break;
  case 0x6E: v &= 0xFF; break;
  default: v &= 0xFFFF; break;
  }
  // Rn 15 selects the form without addition; R15 itself is not added.
  const unsigned rn = (instr >> 16) & 0xF, rd = (instr >> 12) & 0xF;
  // (R15 takes no result, as in the other instructions that are no jump.)
  if (rd != 15)
    s->reg[rd] = rn == 15 ? v : s->reg[rn] + v;
  return 1;
}
