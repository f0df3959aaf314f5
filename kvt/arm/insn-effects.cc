// The flow, the registers written and the store base of ARM and Thumb
// instructions, for walks through code that is not run.
#include "kvt/arm/insn-effects.h"

#include "kvt/arm/arm-tdep.h"
#include "kvt/arm/insn-fields.h"

using namespace arm_insn_fields;

int arm_instruction_changes_pc(uint32_t this_instr) {
  switch (bits(this_instr, 25, 27)) {
  case 0x0:
    if (bits(this_instr, 23, 24) == 2 && bit(this_instr, 20) == 0) {
      // Miscellaneous instructions: bx, bxj, blx register.
      if (bit(this_instr, 4) == 0 || bit(this_instr, 7) == 0) {
        unsigned op = bits(this_instr, 4, 27);
        if (op == 0x12fff1 || op == 0x12fff2 || op == 0x12fff3)
          return 1;
      }
    }
    [[fallthrough]];
  case 0x1:
    return bits(this_instr, 12, 15) == 15;
  case 0x2:
  case 0x3:
    if (bits(this_instr, 25, 27) == 0x3 && bit(this_instr, 4) == 1)
      return 0;
    return bit(this_instr, 20) && bits(this_instr, 12, 15) == 15;
  case 0x4:
    return bit(this_instr, 20) && bit(this_instr, 15);
  case 0x5:
    return 1;
  default:
    return 0;
  }
}

int thumb2_instruction_changes_pc(unsigned short inst1, unsigned short inst2) {
  if ((inst1 & 0xf800) == 0xf000 && (inst2 & 0x8000) == 0x8000) {
    if ((inst2 & 0x1000) != 0 || (inst2 & 0xd001) == 0xc000)
      return 1; // b, bl, blx
    // The second halfword of subs pc, lr, #imm is 0x8fxx: bit 15 is set,
    // as the test above requires.
    if (inst1 == 0xf3de && (inst2 & 0xff00) == 0x8f00)
      return 1; // subs pc, lr, #imm
    if ((inst2 & 0xd000) == 0x8000 && (inst1 & 0x0380) != 0x0380)
      return 1; // conditional branch
    return 0;
  }
  if ((inst1 & 0xfe50) == 0xe810) {
    if (bit(inst1, 7) == bit(inst1, 8))
      return 1; // rfe
    return (inst2 & 0x8000) != 0; // ldm including the pc
  }
  if ((inst1 & 0xffef) == 0xea4f && (inst2 & 0xfff0) == 0x0f00)
    return 1; // mov pc
  if ((inst1 & 0xff70) == 0xf850 && (inst2 & 0xf000) == 0xf000) {
    if (bits(inst1, 0, 3) == 15 || bit(inst1, 7) || bit(inst2, 11) || (inst2 & 0x0fc0) == 0)
      return 1; // ldr pc
    return 0;
  }
  if ((inst1 & 0xfff0) == 0xe8d0 && ((inst2 & 0xfff0) == 0xf000 || (inst2 & 0xfff0) == 0xf010))
    return 1; // tbb, tbh
  return 0;
}

namespace {

insn_flow branch_to(CORE_ADDR target, bool conditional) {
  insn_flow f;
  f.kind = insn_flow_kind::branch;
  f.target = target & 0xffffffff;
  f.conditional = conditional;
  return f;
}

insn_flow flow_of(insn_flow_kind kind) {
  insn_flow f;
  f.kind = kind;
  return f;
}

} // namespace

insn_flow arm_insn_flow(uint32_t insn, CORE_ADDR addr) {
  if (bits(insn, 28, 31) == 0xf) {
    if (bits(insn, 25, 27) == 5)
      return flow_of(insn_flow_kind::call); // blx immediate
    if ((insn & 0xfe500000) == 0xf8100000)
      return flow_of(insn_flow_kind::exit); // rfe
    return {};
  }
  if (bits(insn, 25, 27) == 5) {
    if (bit(insn, 24))
      return flow_of(insn_flow_kind::call); // bl
    return branch_to(addr + 8 + (static_cast<int64_t>(sbits(insn, 0, 23)) << 2), false);
  }
  if ((insn & 0x0ffffff0) == 0x012fff30)
    return flow_of(insn_flow_kind::call); // blx register
  // (Not arm_instruction_changes_pc, which takes msr's field of ones where
  // a destination would be for the pc.)
  if ((arm_insn_writes(insn) & (1u << ARM_PC_REGNUM)) || (insn & 0x0ffffff0) == 0x012fff10 ||
      (insn & 0x0ffffff0) == 0x012fff20)
    return flow_of(insn_flow_kind::exit); // bx, bxj, and any other write of the pc
  return {};
}

insn_flow thumb_insn_flow(unsigned insn, unsigned insn2, CORE_ADDR addr) {
  if (thumb_insn_size(insn) == 2) {
    if ((insn & 0xf000) == 0xd000) {
      unsigned cond = bits(insn, 8, 11);
      if (cond == 0xf)
        return {}; // svc
      if (cond == 0xe)
        return flow_of(insn_flow_kind::exit); // permanently undefined
      return branch_to(addr + 4 + (static_cast<int64_t>(sbits(insn, 0, 7)) << 1), true);
    }
    if ((insn & 0xf800) == 0xe000)
      return branch_to(addr + 4 + (static_cast<int64_t>(sbits(insn, 0, 10)) << 1), false);
    if ((insn & 0xf500) == 0xb100) // cbz, cbnz
      return branch_to(addr + 4 + ((bit(insn, 9) << 6) | (bits(insn, 3, 7) << 1)), true);
    if ((insn & 0xff80) == 0x4780)
      return flow_of(insn_flow_kind::call); // blx register
    if ((insn & 0xff80) == 0x4700 || (insn & 0xff00) == 0xbd00 || (insn & 0xff87) == 0x4687 ||
        (insn & 0xff87) == 0x4487)
      return flow_of(insn_flow_kind::exit); // bx, pop {..., pc}, mov pc, add pc
    return {};
  }
  if ((insn & 0xf800) == 0xf000 && (insn2 & 0x8000) != 0) {
    uint32_t s = bit(insn, 10), j1 = bit(insn2, 13), j2 = bit(insn2, 11);
    if ((insn2 & 0x5000) == 0x5000 || (insn2 & 0x5001) == 0x4000)
      return flow_of(insn_flow_kind::call); // bl, blx
    if ((insn2 & 0x5000) == 0x1000) { // b.w
      uint32_t imm = (s << 24) | ((j1 ^ s ^ 1) << 23) | ((j2 ^ s ^ 1) << 22) |
                     (bits(insn, 0, 9) << 12) | (bits(insn2, 0, 10) << 1);
      return branch_to(addr + 4 + (static_cast<int64_t>(sbits(imm, 0, 24))), false);
    }
    if ((insn2 & 0x5000) == 0 && (insn & 0x0380) != 0x0380) { // b<cond>.w
      uint32_t imm = (s << 20) | (j2 << 19) | (j1 << 18) | (bits(insn, 0, 5) << 12) |
                     (bits(insn2, 0, 10) << 1);
      return branch_to(addr + 4 + (static_cast<int64_t>(sbits(imm, 0, 20))), true);
    }
  }
  if (thumb2_instruction_changes_pc(insn, insn2))
    return flow_of(insn_flow_kind::exit);
  return {};
}

// sp and lr, which another processor mode banks: what an instruction that
// may change the mode writes.
constexpr unsigned banked = (1u << ARM_SP_REGNUM) | (1u << ARM_LR_REGNUM);

unsigned arm_insn_writes(uint32_t insn) {
  unsigned rd = bits(insn, 12, 15), rn = bits(insn, 16, 19);
  if (bits(insn, 28, 31) == 0xf)
    return (insn & 0xfff10020) == 0xf1000000 && bit(insn, 17) ? banked : 0; // cps #mode
  // Loads and stores with pre-indexing and write-back, or post-indexing.
  unsigned written_back = !bit(insn, 24) || bit(insn, 21) ? 1u << rn : 0;
  switch (bits(insn, 25, 27)) {
  case 0:
    if (bit(insn, 4) && bit(insn, 7)) {
      if (bits(insn, 5, 6) == 0) {
        if (bit(insn, 24))
          return 1u << rd; // swp, ldrex, strex's status
        if (bit(insn, 23) || bit(insn, 22))
          return (1u << rd) | (1u << rn); // long multiplies
        return 1u << rn;                  // mul, mla, mls
      }
      if (bit(insn, 20))
        return (1u << rd) | written_back; // ldrh, ldrsb, ldrsh
      if (bits(insn, 5, 6) == 2)
        return (3u << rd) | written_back; // ldrd
      return written_back;                // strh, strd
    }
    [[fallthrough]];
  case 1: {
    unsigned opcode = bits(insn, 21, 24);
    if (opcode < 8 || opcode > 11)
      return 1u << rd;
    if (bit(insn, 20))
      return 0; // tst, teq, cmp, cmn
    // The miscellaneous instructions in the place of the comparisons
    // that set no flags.
    // msr to the CPSR's control field may change the mode.
    unsigned msr = opcode == 9 && bit(insn, 16) ? banked : 0;
    if (bit(insn, 25))
      return opcode & 1 ? msr : 1u << rd; // msr immediate; movw, movt
    if ((insn & 0x0fb0fff0) == 0x0120f000)
      return msr; // msr register
    if ((insn & 0x0ff000f0) == 0x01200070)
      return 0; // bkpt
    if ((insn & 0x0fbf0fff) == 0x010f0000)
      return 1u << rd; // mrs
    if (bit(insn, 7) && !bit(insn, 4)) // halfword multiplies: smlal<x><y> writes two
      return (insn & 0x0ff00090) == 0x01400080 ? (1u << rd) | (1u << rn) : 1u << rn;
    if ((insn & 0x0ff000f0) == 0x01200010 || (insn & 0x0ff000f0) == 0x01200020 ||
        (insn & 0x0ff000f0) == 0x01200030)
      return bit(insn, 5) ? 1u << ARM_LR_REGNUM : 0; // bx, bxj, blx: their flow
    return 1u << rd; // clz, saturating adds
  }
  case 2:
  case 3:
    if (bit(insn, 25) && bit(insn, 4))
      return (1u << rd) | (1u << rn); // media instructions
    return (bit(insn, 20) ? 1u << rd : 0) | written_back;
  case 4:
    return (bit(insn, 20) ? insn & 0xffff : 0) | (bit(insn, 21) << rn);
  case 5:
    return bit(insn, 24) << ARM_LR_REGNUM;
  case 6:
    if ((insn & 0x0fe00000) == 0x0c400000) // mcrr, mrrc
      return bit(insn, 20) ? (1u << rd) | (1u << rn) : 0;
    return bit(insn, 21) << rn; // ldc, stc written back
  default:
    if (bit(insn, 24))
      return 1u; // svc: a monitor call answers in r0
    if (bit(insn, 4) && bit(insn, 20) && rd != 15)
      return 1u << rd; // mrc
    return 0;
  }
}

unsigned thumb_insn_writes(unsigned insn, unsigned insn2) {
  if (thumb_insn_size(insn) == 2) {
    unsigned low = 1u << bits(insn, 0, 2), high = 1u << bits(insn, 8, 10);
    switch (insn >> 11) {
    case 0x00: case 0x01: case 0x02: case 0x03: // shifts, add and sub
      return low;
    case 0x05: // cmp rn, #imm
      return 0;
    case 0x04: case 0x06: case 0x07: // mov, add, sub rd, #imm
      return high;
    case 0x08:
      if ((insn & 0xfc00) == 0x4000) { // data processing
        unsigned op = bits(insn, 6, 9);
        return op == 8 || op == 10 || op == 11 ? 0 : low; // tst, cmp, cmn
      }
      if ((insn & 0xff00) == 0x4400 || (insn & 0xff00) == 0x4600) // add, mov with high registers
        return 1u << ((bit(insn, 7) << 3) | bits(insn, 0, 2));
      return (insn & 0xff80) == 0x4780 ? 1u << ARM_LR_REGNUM : 0; // blx
    case 0x09: // ldr rd, [pc, #imm]
      return high;
    case 0x0a: case 0x0b: // loads and stores with a register offset
      return bits(insn, 9, 11) >= 3 ? low : 0;
    case 0x0c: case 0x0d: case 0x0e: case 0x0f: case 0x10: case 0x11:
      return bit(insn, 11) ? low : 0; // ldr, ldrb, ldrh with an immediate offset
    case 0x12: case 0x13: // str, ldr rd, [sp, #imm]
      return bit(insn, 11) ? high : 0;
    case 0x14: case 0x15: // adr, add rd, sp, #imm
      return high;
    case 0x16: case 0x17:
      if ((insn & 0xff00) == 0xb000 || (insn & 0xfe00) == 0xb400)
        return 1u << ARM_SP_REGNUM; // add/sub sp, push
      if ((insn & 0xfe00) == 0xbc00)
        return (insn & 0xff) | (1u << ARM_SP_REGNUM) | (bit(insn, 8) << ARM_PC_REGNUM); // pop
      if ((insn & 0xff00) == 0xb200 || (insn & 0xff00) == 0xba00)
        return low; // extends, byte reversals
      return 0;
    case 0x18: // stmia rn!, {list}
      return high;
    case 0x19: // ldmia rn!, {list}: no write-back with rn listed
      return (insn & 0xff) | (insn & high ? 0 : high);
    case 0x1a: case 0x1b:
      return (insn & 0xff00) == 0xdf00 ? 1u : 0; // svc answers in r0
    default:
      return 0;
    }
  }
  unsigned rn = bits(insn, 0, 3), rd = bits(insn2, 8, 11), rt = bits(insn2, 12, 15);
  switch (bits(insn, 11, 12)) {
  case 1:
    if ((insn & 0x0600) == 0) { // load/store multiple, dual, exclusive, table branch
      if (bit(insn, 6) == 0) // ldm, stm
        return (bit(insn, 4) ? insn2 & 0xffff : 0) | (bit(insn, 5) << rn);
      if (bit(insn, 8) == 0 && bit(insn, 5) == 0 && bit(insn, 7) == 0) // ldrex, strex
        return bit(insn, 4) ? 1u << rt : 1u << rd;
      if ((insn & 0xffe0) == 0xe8c0) { // the byte, halfword and doubleword exclusives, tbb
        if (!bit(insn, 4))
          return 1u << bits(insn2, 0, 3);
        return bits(insn2, 4, 7) == 7 ? (1u << rt) | (1u << rd) : 1u << rt;
      }
      // ldrd, strd
      return (bit(insn, 4) ? (1u << rt) | (1u << rd) : 0) | (bit(insn, 5) << rn);
    }
    if ((insn & 0x0600) == 0x0200) { // data processing with a shifted register
      unsigned op = bits(insn, 5, 8);
      if (rd == 15 && (op == 0 || op == 4 || op == 8 || op == 13))
        return 0; // tst, teq, cmn, cmp
      return 1u << rd;
    }
    break;
  case 2:
    if (bit(insn2, 15) == 0) { // data processing with an immediate
      unsigned op = bits(insn, 5, 8);
      if (bit(insn, 9) == 0 && rd == 15 && (op == 0 || op == 4 || op == 8 || op == 13))
        return 0;
      return 1u << rd;
    }
    if ((insn & 0xffe0) == 0xf3e0 && (insn2 & 0xd000) == 0x8000)
      return 1u << rd; // mrs
    if ((insn & 0xfff0) == 0xf380 && (insn2 & 0xd100) == 0x8100)
      return banked; // msr to the CPSR's control field
    if (insn == 0xf3af && (insn2 & 0xd100) == 0x8100)
      return banked; // cps #mode
    return 0;
  default:
    // Loads and stores of one register, preloads: 0xf8xx and 0xf9xx.
    if ((insn & 0x0e00) == 0x0800) {
      unsigned written = 0;
      if (bit(insn, 4) && !(rt == 15 && (insn & 0x0060) != 0x0040))
        written = 1u << rt;
      if (rn != 15 && bit(insn, 7) == 0 && (insn2 & 0x0900) == 0x0900)
        written |= 1u << rn; // 8-bit offset, written back
      return written;
    }
    if ((insn & 0x0f00) == 0x0a00 || (insn & 0x0f80) == 0x0b00)
      return 1u << rd; // data processing with registers, multiplies
    if ((insn & 0x0f80) == 0x0b80) { // long multiplies, divides
      unsigned op = bits(insn, 4, 6);
      return op == 1 || op == 3 ? 1u << rd : (1u << rd) | (1u << rt);
    }
    break;
  }
  // Co-processor instructions.
  if ((insn & 0xefe0) == 0xec40) // mcrr, mrrc
    return bit(insn, 4) ? (1u << rt) | (1u << rn) : 0;
  if ((insn & 0xee00) == 0xec00)
    return bit(insn, 5) << rn; // ldc, stc written back
  if ((insn & 0xef00) == 0xee00 && bit(insn, 4) && bit(insn2, 4) && rt != 15)
    return 1u << rt; // mrc
  return 0;
}

int arm_store_base(uint32_t insn) {
  int rn = static_cast<int>(bits(insn, 16, 19));
  if (bits(insn, 28, 31) == 0xf)
    return -1;
  switch (bits(insn, 25, 27)) {
  case 0:
    if (!bit(insn, 4) || !bit(insn, 7))
      return -1;
    if (bits(insn, 5, 6) == 0) // swp, strex
      return bit(insn, 24) && (bit(insn, 23) == 0 || bit(insn, 20) == 0) ? rn : -1;
    // strh, strd (ldrd is the store form's neighbour)
    return !bit(insn, 20) && bits(insn, 5, 6) != 2 ? rn : -1;
  case 2:
  case 3:
    if (bit(insn, 25) && bit(insn, 4))
      return -1;
    return bit(insn, 20) ? -1 : rn;
  case 4:
    return bit(insn, 20) ? -1 : rn;
  case 6:
    if ((insn & 0x0fe00000) == 0x0c400000)
      return -1;
    return bit(insn, 20) ? -1 : rn;
  default:
    return -1;
  }
}

int thumb_store_base(unsigned insn, unsigned insn2) {
  if (thumb_insn_size(insn) == 2) {
    int rn = static_cast<int>(bits(insn, 3, 5));
    if ((insn & 0xf000) == 0x5000)
      return bits(insn, 9, 11) < 3 ? rn : -1;
    if ((insn & 0xe000) == 0x6000 || (insn & 0xf000) == 0x8000)
      return bit(insn, 11) ? -1 : rn;
    if ((insn & 0xf800) == 0x9000 || (insn & 0xfe00) == 0xb400)
      return ARM_SP_REGNUM;
    if ((insn & 0xf800) == 0xc000)
      return static_cast<int>(bits(insn, 8, 10));
    return -1;
  }
  (void)insn2;
  int rn = static_cast<int>(bits(insn, 0, 3));
  if ((insn & 0xfe50) == 0xe800 || (insn & 0xfe50) == 0xe840)
    return rn; // stm, strd, strex
  if ((insn & 0xff10) == 0xf800)
    return rn; // str, strb, strh
  if ((insn & 0xee10) == 0xec00 && (insn & 0xefe0) != 0xec40)
    return rn; // stc
  return -1;
}
