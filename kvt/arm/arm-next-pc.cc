// Where execution goes after the instruction at a pc, for ARM and for 16-
// and 32-bit Thumb code, and software single-stepping built on it.
#include "kvt/arm/arm-tdep.h"
#include "kvt/arm/insn-fields.h"
#include "kvt/breakpoint/breakpoint.h"
#include "kvt/frame/frame.h"
#include "kvt/target/target.h"

namespace {

using namespace arm_insn_fields;

// Works out the address that executes next by decoding the instruction at a pc and evaluating it
// with the frame's registers, status flags and memory. The ARM decoder is the way in and hands
// frames in Thumb state to the Thumb decoder. Both start from the fall-through address and replace
// it when the instruction writes the pc. Raw results carry the target's instruction set in bit 0,
// set for Thumb, until the wrapper strips it. Single-stepping plants a breakpoint at the stripped
// address; inside an IT block the Thumb decoder may already have planted a second one.
constexpr CORE_ADDR MASK32 = 0xffffffff;
// Bit 0 marks Thumb state, so 0x8002 becomes 0x8003. Setting it with an OR leaves an address that
// already has it unchanged.
inline CORE_ADDR make_thumb_addr(CORE_ADDR addr) { return (addr | 1) & MASK32; }
// The 24-bit field is a signed count of words from the pc as read, which is the instruction's
// address plus 8. A field of 0xfffffe is -2, so the -8 cancels the 8 and the branch targets
// itself.
inline CORE_ADDR branch_dest(CORE_ADDR addr, uint32_t instr) {
  return (addr + 8 + (static_cast<int64_t>(sbits(instr, 0, 23)) << 2)) & MASK32;
}

// Callers add offsets to register values without wrapping them. The mask brings the sum back into
// the 32-bit address space before the read.
uint32_t read_frame_word(frame_record *frame, CORE_ADDR addr) {
  return get_frame_memory_unsigned(frame, addr & MASK32, 4);
}

// Returns the successor with bit 0 still telling the state. With insert_bkpt nonzero it may also
// plant a breakpoint itself, for the one case where two successors are possible.
CORE_ADDR thumb_get_next_pc_raw(frame_record *frame, CORE_ADDR pc, int insert_bkpt) {
  kvtarch *arch = get_frame_arch(frame);
  struct kvtarch_tdep *tdep = kvtarch_tdep(arch);
  int byte_order_for_code = kvtarch_byte_order_for_code(arch);
  unsigned long pc_val = ((unsigned long)pc) + 4; // the pc as the instruction reads it
  CORE_ADDR nextpc = pc + 2;
  unsigned long offset;
  ULONGEST status = get_frame_register_unsigned(frame, ARM_PS_REGNUM);
  unsigned short inst1 = read_memory_unsigned_integer(pc, 2, byte_order_for_code);

  // With bit 0 set here, adding an even branch offset keeps the Thumb mark. For an instruction at
  // 0x8000 pc_val is 0x8005, and an offset of -4 gives 0x8001.
  pc_val = make_thumb_addr(pc_val);
  nextpc = make_thumb_addr(nextpc);

  // The IT state, rebuilt from its two pieces in the status register.
  unsigned long itstate = ((status >> 8) & 0xfc) | ((status >> 25) & 0x3);

  if (tdep->thumb2_breakpoint != nullptr) {
    // With 32-bit Thumb breakpoints IT blocks are stepped over as a whole:
    // a breakpoint on an instruction whose condition is false never traps.
    if ((inst1 & 0xff00) == 0xbf00 && (inst1 & 0x000f) != 0) {
      // The low byte of an IT instruction has the same layout as the state in the status register:
      // the current condition in the high four bits, the mask of what follows in the low four.
      itstate = inst1 & 0x00ff;
      pc += thumb_insn_size(inst1);
      // Stops at the first instruction that will run, or just past the block. For 0xbf08 (IT EQ)
      // with Z clear, the state 0x08 has a false condition, one instruction is skipped and the
      // state becomes 0.
      while (itstate != 0 && !condition_true(itstate >> 4, status)) {
        inst1 = read_memory_unsigned_integer(pc, 2, byte_order_for_code);
        pc += thumb_insn_size(inst1);
        itstate = thumb_advance_itstate(itstate);
      }
      return make_thumb_addr(pc);
    }
    // A nonzero state means the pc is already inside a block.
    if (itstate != 0) {
      if (!condition_true(itstate >> 4, status)) {
        // The current instruction is known to be skipped, so the body runs once before the next
        // condition is tested.
        do {
          inst1 = read_memory_unsigned_integer(pc, 2, byte_order_for_code);
          pc += thumb_insn_size(inst1);
          itstate = thumb_advance_itstate(itstate);
        } while (itstate != 0 && !condition_true(itstate >> 4, status));
        return make_thumb_addr(pc);
      }
      // Low bits of 0x08 mark the last instruction of the block. That one may branch, so it goes
      // on to the ordinary decoding below.
      if ((itstate & 0x0f) != 0x08) {
        // True now and more of the block follows.  This instruction may
        // set the flags but cannot branch: it falls through to the next
        // one, or, when that one's condition fails, past every following
        // instruction of the same condition.
        pc += thumb_insn_size(inst1);
        itstate = thumb_advance_itstate(itstate);
        kvt_assert(itstate != 0);
        // The flags after this instruction are not known yet, so both possible successors need a
        // breakpoint: the next instruction gets one here and the other address is returned.
        if (insert_bkpt)
          insert_single_step_breakpoint(arch, get_frame_address_space(frame),
                                        make_thumb_addr(pc));
        // A condition and its inverse differ in their lowest bit, which is bit 4 of the state, so
        // comparing it is enough within one block.
        int cond_negated = (itstate >> 4) & 1;
        // Example: in ITEE EQ at the first instruction the state 0x0e advances to 0x1c, so the
        // breakpoint goes on the first NE instruction. The loop passes both NE instructions (0x1c,
        // 0x18), reaches 0 and returns the address after the block.
        do {
          inst1 = read_memory_unsigned_integer(pc, 2, byte_order_for_code);
          pc += thumb_insn_size(inst1);
          itstate = thumb_advance_itstate(itstate);
        } while (itstate != 0 && ((itstate >> 4) & 1) == (unsigned)cond_negated);
        return make_thumb_addr(pc);
      }
    }
  } else if (itstate & 0x0f) {
    // Only the 16-bit breakpoint: an instruction the block skips simply
    // falls through.
    if (!condition_true(itstate >> 4, status)) {
      if (thumb_insn_size(inst1) == 4)
        return make_thumb_addr(pc + 4);
      return make_thumb_addr(pc + 2);
    }
  }

  if ((inst1 & 0xff00) == 0xbd00) { // pop {rlist, pc}
    CORE_ADDR sp = get_frame_register_unsigned(frame, ARM_SP_REGNUM);
    // The pc is popped last, above the low registers. For pop {r4, r5, pc} two bits are set, so it
    // is read from sp + 8.
    offset = bitcount(bits(inst1, 0, 7)) * 4;
    nextpc = read_frame_word(frame, sp + offset);
  } else if ((inst1 & 0xf000) == 0xd000) { // conditional branch
    unsigned long cond = bits(inst1, 8, 11);
    if (cond == 0x0f) { // svc
      if (tdep->syscall_next_pc != nullptr)
        nextpc = tdep->syscall_next_pc(frame);
    } else if (condition_true(cond, status)) {
      nextpc = (pc_val + (static_cast<int64_t>(sbits(inst1, 0, 7)) << 1)) & MASK32;
    }
  } else if ((inst1 & 0xf800) == 0xe000) { // unconditional branch
    nextpc = (pc_val + (static_cast<int64_t>(sbits(inst1, 0, 10)) << 1)) & MASK32;
  } else if (thumb_insn_size(inst1) == 4) {
    unsigned short inst2 = read_memory_unsigned_integer(pc + 2, 2, byte_order_for_code);
    nextpc = make_thumb_addr(pc + 4);

    if ((inst1 & 0xf800) == 0xf000 && (inst2 & 0x8000) == 0x8000) {
      if ((inst2 & 0x1000) != 0 || (inst2 & 0xd001) == 0xc000) { // b.w, bl, blx
        int32_t off = (sbits(inst1, 0, 10) << 12) + (bits(inst2, 0, 10) << 1);
        uint32_t j1 = bit(inst2, 13), j2 = bit(inst2, 11);
        // Sign extension has filled bits 22 and 23 with the sign S. Flipping each where its J bit
        // is 0 gives NOT(J XOR S), as the encoding defines. With both J bits 1 nothing changes;
        // with S and J2 0, bit 22 is set and adds 0x400000.
        off ^= ((!j2) << 22) | ((!j1) << 23);
        nextpc = (pc_val + off) & MASK32;
        // ARM code is word-aligned, so clearing two bits both rounds down and drops the Thumb
        // mark: from 0x8002 with offset 0, 0x8007 becomes 0x8004.
        if (bit(inst2, 12) == 0) // blx: to ARM code
          nextpc &= 0xfffffffc;
      } else if (inst1 == 0xf3de && (inst2 & 0xff00) == 0x8f00) { // subs pc, lr, #imm
        nextpc = (get_frame_register_unsigned(frame, ARM_LR_REGNUM) - bits(inst2, 0, 7)) & MASK32;
      } else if ((inst2 & 0xd000) == 0x8000 && (inst1 & 0x0380) != 0x0380) { // conditional b.w
        if (condition_true(bits(inst1, 6, 9), status)) {
          // Unlike in the unconditional form, the J bits go in as they are: J2 as bit 19 and J1 as
          // bit 18, with the sign worth -2^20.
          int32_t off = (bit(inst1, 10) ? -(1 << 20) : 0) + (bit(inst2, 11) << 19) +
                        (bit(inst2, 13) << 18) + (bits(inst1, 0, 5) << 12) +
                        (bits(inst2, 0, 10) << 1);
          nextpc = (pc_val + off) & MASK32;
        }
      }
    } else if ((inst1 & 0xfe50) == 0xe810) { // ldm, rfe
      int rn = bits(inst1, 0, 3);
      CORE_ADDR base = get_frame_register_unsigned(frame, rn);
      int load_pc = 1;
      CORE_ADDR addr;
      if (bit(inst1, 7) && !bit(inst1, 8)) { // ldmia or pop
        if (!bit(inst2, 15))
          load_pc = 0;
        // The highest-numbered register comes from the highest address, so the pc is the last
        // word: with three registers listed, base + 8.
        addr = base + bitcount(inst2) * 4 - 4;
      } else if (!bit(inst1, 7) && bit(inst1, 8)) { // ldmdb
        if (!bit(inst2, 15))
          load_pc = 0;
        // Decrement-before ends just below the base, and the pc takes that top word.
        addr = base - 4;
      } else if (bit(inst1, 7) && bit(inst1, 8)) { // rfeia
        addr = base;
      } else { // rfedb
        // The return state is two words, pc first and status second, so the pc lies 8 below the
        // base here and at the base itself for rfeia.
        addr = base - 8;
      }
      if (load_pc)
        nextpc = read_frame_word(frame, addr);
    } else if ((inst1 & 0xffef) == 0xea4f && (inst2 & 0xfff0) == 0x0f00) { // mov(s) pc
      nextpc = make_thumb_addr(get_frame_register_unsigned(frame, bits(inst2, 0, 3)));
    } else if ((inst1 & 0xff70) == 0xf850 && (inst2 & 0xf000) == 0xf000) { // ldr pc
      CORE_ADDR base;
      int rn = bits(inst1, 0, 3);
      int load_pc = 1;
      if (rn == ARM_PC_REGNUM) {
        // Literal addressing uses the pc rounded down to a word: an instruction at 0x8002 counts
        // from 0x8004, not 0x8006.
        base = (pc + 4) & 0xfffffffc;
        if (bit(inst1, 7))
          base += bits(inst2, 0, 11);
        else
          base -= bits(inst2, 0, 11);
      } else if (bit(inst1, 7)) {
        base = get_frame_register_unsigned(frame, rn) + bits(inst2, 0, 11);
      } else if (bit(inst2, 11)) {
        base = get_frame_register_unsigned(frame, rn);
        // With bit 10 clear the access is post-indexed: the load uses the unmodified base, and the
        // offset matters only to the write-back.
        if (bit(inst2, 10)) {
          if (bit(inst2, 9))
            base += bits(inst2, 0, 7);
          else
            base -= bits(inst2, 0, 7);
        }
      } else if ((inst2 & 0x0fc0) == 0x0000) {
        int shift = bits(inst2, 4, 5), rm = bits(inst2, 0, 3);
        base = get_frame_register_unsigned(frame, rn) +
               (get_frame_register_unsigned(frame, rm) << shift);
      } else {
        load_pc = 0; // reserved
      }
      if (load_pc)
        nextpc = read_frame_word(frame, base);
    } else if ((inst1 & 0xfff0) == 0xe8d0 && (inst2 & 0xfff0) == 0xf000) { // tbb
      CORE_ADDR tbl_reg = bits(inst1, 0, 3);
      CORE_ADDR table = tbl_reg == 0x0f ? pc + 4 : get_frame_register_unsigned(frame, tbl_reg);
      CORE_ADDR index = get_frame_register_unsigned(frame, bits(inst2, 0, 3));
      unsigned char b[1];
      get_frame_memory(frame, (table + index) & MASK32, b, 1);
      // Entries count halfwords forward from the pc as read, so an entry of 3 lands 6 bytes past
      // pc + 4. Using pc_val keeps bit 0 set.
      nextpc = (pc_val + 2 * b[0]) & MASK32;
    } else if ((inst1 & 0xfff0) == 0xe8d0 && (inst2 & 0xfff0) == 0xf010) { // tbh
      CORE_ADDR tbl_reg = bits(inst1, 0, 3);
      CORE_ADDR table = tbl_reg == 0x0f ? pc + 4 : get_frame_register_unsigned(frame, tbl_reg);
      CORE_ADDR index = get_frame_register_unsigned(frame, bits(inst2, 0, 3));
      CORE_ADDR length = 2 * get_frame_memory_unsigned(frame, (table + 2 * index) & MASK32, 2);
      nextpc = (pc_val + length) & MASK32;
    }
  } else if ((inst1 & 0xff00) == 0x4700) { // bx, blx register
    if (bits(inst1, 3, 6) == 0x0f)
      nextpc = (pc + 4) & MASK32; // the pc's bit 0 is clear: to ARM state
    else
      nextpc = get_frame_register_unsigned(frame, bits(inst1, 3, 6));
  } else if ((inst1 & 0xff87) == 0x4487) { // add pc, register
    // Compilers jump through switch tables this way; it stays in Thumb.
    ULONGEST rm = bits(inst1, 3, 6) == 0x0f ? pc + 4
                                            : get_frame_register_unsigned(frame, bits(inst1, 3, 6));
    nextpc = make_thumb_addr((pc + 4 + rm) & MASK32);
  } else if ((inst1 & 0xff87) == 0x4687) { // mov pc, register
    if (bits(inst1, 3, 6) == 0x0f)
      nextpc = pc_val;
    else
      nextpc = get_frame_register_unsigned(frame, bits(inst1, 3, 6));
    nextpc = make_thumb_addr(nextpc);
  } else if ((inst1 & 0xf500) == 0xb100) { // cbz, cbnz
    // The offset is unsigned, so these branches go forward only, by 0 to 126 bytes: 64 from bit 9
    // and up to 62 from bits 3 to 7.
    int imm = (bit(inst1, 9) << 6) + (bits(inst1, 3, 7) << 1);
    ULONGEST reg = get_frame_register_unsigned(frame, bits(inst1, 0, 2));
    if (bit(inst1, 11) && reg != 0)
      nextpc = (pc_val + imm) & MASK32;
    else if (!bit(inst1, 11) && reg == 0)
      nextpc = (pc_val + imm) & MASK32;
  }
  return nextpc;
}

[[noreturn]] void invalid_pc_update(void) { error(_("Invalid update to pc in instruction")); }

} // namespace

// The frame's state, not bit 0 of pc, selects the decoder. The ARM path has a single successor and
// makes no use of insert_bkpt.
CORE_ADDR arm_get_next_pc_raw(frame_record *frame, CORE_ADDR pc, int insert_bkpt) {
  kvtarch *arch = get_frame_arch(frame);
  struct kvtarch_tdep *tdep = kvtarch_tdep(arch);
  int byte_order_for_code = kvtarch_byte_order_for_code(arch);

  if (arm_frame_is_thumb(frame))
    return thumb_get_next_pc_raw(frame, pc, insert_bkpt);

  unsigned long pc_val = pc;
  uint32_t this_instr = read_memory_unsigned_integer(pc, 4, byte_order_for_code);
  ULONGEST status = get_frame_register_unsigned(frame, ARM_PS_REGNUM);
  CORE_ADDR nextpc = (pc + 4) & MASK32;

  if (bits(this_instr, 28, 31) == 0xf) { // the unconditional space
    switch (bits(this_instr, 24, 27)) {
    case 0xa:
    case 0xb: // blx <label>
      nextpc = branch_dest(pc, this_instr);
      // This blx switches to Thumb, whose code may start at a halfword. Bit 24 supplies the extra
      // 2 bytes that the word offset cannot express.
      nextpc |= bit(this_instr, 24) << 1;
      nextpc = make_thumb_addr(nextpc);
      break;
    case 0xc:
    case 0xd:
    case 0xe: // coprocessor register transfers
      if (bits(this_instr, 12, 15) == 15)
        invalid_pc_update();
      break;
    default:
      break;
    }
    return nextpc;
  }
  // An instruction whose condition fails has no effect, so no form below needs to check the
  // condition again.
  if (!condition_true(bits(this_instr, 28, 31), status))
    return nextpc;

  switch (bits(this_instr, 24, 27)) {
  case 0x0:
  case 0x1:
  case 0x2:
  case 0x3: { // data processing
    if (bits(this_instr, 12, 15) != 15)
      break;
    if (bits(this_instr, 22, 25) == 0 && bits(this_instr, 4, 7) == 9)
      invalid_pc_update(); // multiply
    // bx, blx register.
    if (bits(this_instr, 4, 27) == 0x12fff1 || bits(this_instr, 4, 27) == 0x12fff3) {
      // Must return before the opcode switch: these encodings read there as opcode 9 (teq), which
      // would leave nextpc at the fall-through address. Bit 0 of the register is kept to tell the
      // new state.
      unsigned rn = bits(this_instr, 0, 3);
      nextpc = rn == ARM_PC_REGNUM ? pc_val + 8 : get_frame_register_unsigned(frame, rn);
      return nextpc & MASK32;
    }
    int c = (status & 0x20000000) ? 1 : 0;
    unsigned rn = bits(this_instr, 16, 19);
    unsigned long operand1 =
        rn == ARM_PC_REGNUM ? pc_val + 8 : get_frame_register_unsigned(frame, rn);
    unsigned long operand2;
    if (bit(this_instr, 25))
      operand2 = arm_expand_immediate(this_instr);
    else
      operand2 = shifted_reg_val(frame, this_instr, c, pc_val, status);
    operand1 &= MASK32;
    operand2 &= MASK32;
    unsigned long result;
    switch (bits(this_instr, 21, 24)) {
    case 0x0: result = operand1 & operand2; break;
    case 0x1: result = operand1 ^ operand2; break;
    case 0x2: result = operand1 - operand2; break;
    case 0x3: result = operand2 - operand1; break;
    case 0x4: result = operand1 + operand2; break;
    case 0x5: result = operand1 + operand2 + c; break;
    // Subtract with carry takes one more away when the carry is clear: 0x8010 - 0x10 with c = 0
    // gives 0x7fff.
    case 0x6: result = operand1 - operand2 + c - 1; break;
    case 0x7: result = operand2 - operand1 + c - 1; break;
    case 0x8:
    case 0x9:
    case 0xa:
    case 0xb: // tst, teq, cmp, cmn
      // Comparisons set flags and write no register, so execution falls through even with 15 in
      // the destination field.
      result = nextpc;
      break;
    case 0xc: result = operand1 | operand2; break;
    case 0xd: result = operand2; break;
    case 0xe: result = operand1 & ~operand2; break;
    default: result = ~operand2; break;
    }
    nextpc = result & MASK32;
    // In 26-bit mode the pc written carries the status bits.
    if (!arm_apcs_32)
      nextpc = kvtarch_addr_bits_remove(arch, nextpc);
    break;
  }
  case 0x4:
  case 0x5:
  case 0x6:
  case 0x7: // single data transfer
    if (bit(this_instr, 20) && bits(this_instr, 12, 15) == 15) {
      if (bit(this_instr, 22))
        invalid_pc_update(); // byte load
      unsigned rn = bits(this_instr, 16, 19);
      unsigned long base = rn == ARM_PC_REGNUM ? pc_val + 8 : get_frame_register_unsigned(frame, rn);
      // With bit 24 clear the transfer is post-indexed and reads at the base itself, so the offset
      // is left out.
      if (bit(this_instr, 24)) {
        int c = (status & 0x20000000) ? 1 : 0;
        unsigned long offset = bit(this_instr, 25)
                                   ? shifted_reg_val(frame, this_instr, c, pc_val, status)
                                   : bits(this_instr, 0, 11);
        if (bit(this_instr, 23))
          base += offset;
        else
          base -= offset;
      }
      nextpc = read_frame_word(frame, base);
    }
    break;
  case 0x8:
  case 0x9: // block transfer
    if (bit(this_instr, 20) && bit(this_instr, 15)) {
      long offset = 0;
      if (bit(this_instr, 23)) {
        unsigned long reglist = bits(this_instr, 0, 14);
        // Counts the registers below the pc, which are loaded from lower addresses. For ldmia sp!,
        // {r4, r5, pc} the pc is at sp + 8; increment-before moves it to sp + 12.
        offset = bitcount(reglist) * 4;
        if (bit(this_instr, 24)) // pre
          offset += 4;
      } else if (bit(this_instr, 24)) {
        // Going down, the pc still takes the highest word: base - 4 for decrement-before, the base
        // itself for decrement-after, where offset stays 0.
        offset = -4;
      }
      unsigned long rn_val = get_frame_register_unsigned(frame, bits(this_instr, 16, 19));
      nextpc = read_frame_word(frame, rn_val + offset);
    }
    break;
  case 0xa:
  case 0xb: // branch, branch with link
    nextpc = branch_dest(pc, this_instr);
    break;
  case 0xf: // svc
    if (tdep->syscall_next_pc != nullptr)
      nextpc = tdep->syscall_next_pc(frame);
    break;
  default: // coprocessor instructions
    break;
  }
  return nextpc & MASK32;
}

// Returns a plain address with the state bit removed. An instruction that leads back to itself
// raises an error instead of a result. As it passes 1 for insert_bkpt, a call may plant a
// breakpoint, so it is not a pure query.
CORE_ADDR arm_get_next_pc(frame_record *frame, CORE_ADDR pc) {
  kvtarch *arch = get_frame_arch(frame);
  CORE_ADDR nextpc = kvtarch_addr_bits_remove(arch, arm_get_next_pc_raw(frame, pc, 1));
  if (nextpc == pc)
    error(_("Infinite loop detected"));
  return nextpc;
}

// Decodes from the frame's current registers, so it has to run before the program resumes. Returns
// 1 once the breakpoint is requested; an error from the decoding leaves before that.
int arm_software_single_step(frame_record *frame) {
  kvtarch *arch = get_frame_arch(frame);
  CORE_ADDR next_pc = arm_get_next_pc(frame, get_frame_pc(frame));
  insert_single_step_breakpoint(arch, get_frame_address_space(frame), next_pc);
  return 1;
}
