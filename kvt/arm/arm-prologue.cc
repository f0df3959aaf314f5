// Prologue analysis of ARM and Thumb code: symbolic execution of a
// function's first instructions over register values and a model of the
// stack, for where a breakpoint on the function goes and, without
// call-frame information, for how the frame was built.
#include <cstring>

#include "kvt/arm/arm-tdep.h"
#include "kvt/arm/insn-fields.h"
#include "kvt/frame/blockframe.h"
#include "kvt/frame/frame.h"
#include "kvt/frame/prologue-value.h"
#include "kvt/frame/trad-frame.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/target.h"
#include "kvt/value/value.h"

namespace {

using namespace arm_insn_fields;

// The tracked stack goes with the scan, however it ends.
struct pv_area_holder {
  pv_area *area;
  explicit pv_area_holder(pv_area *a) : area(a) {}
  ~pv_area_holder() { free_pv_area(area); }
  pv_area_holder(const pv_area_holder &) = delete;
  pv_area_holder &operator=(const pv_area_holder &) = delete;
};

// Whether an ARM instruction whose condition is "always" can write the pc.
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

// The same for a 32-bit Thumb instruction.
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

// The frame size for a register at sp + K; an offset of -2^31 from hostile
// code stays as it is instead of overflowing.
int negated(CORE_ADDR k) {
  return static_cast<int32_t>(0u - static_cast<uint32_t>(k));
}

// A load changes what the scan knows of the registers it writes (the set
// WRITTEN) and nothing else: in a function without call-frame information
// the C library loads a literal or a global before it saves lr or
// allocates its frame, and the scan must go on to those.  The registers
// written are unknown from then on, so that neither a save of one nor a
// frame found through one (sp, or a frame pointer that held a stack
// address) takes the loaded value for the one the scan followed.  A load
// into the pc is a jump: false, and the scan ends there.
bool pass_over_load(pv_t *regs, unsigned written) {
  if (written & (1u << ARM_PC_REGNUM))
    return false;
  for (int regno = 0; regno < 16; regno++)
    if (written & (1u << regno))
      regs[regno] = pv_unknown();
  return true;
}

// The registers an ARM ldr or ldm writes: its destinations and a base
// that is written back.
unsigned arm_load_writes(uint32_t insn) {
  unsigned rn = bits(insn, 16, 19);
  if ((insn & 0x0e000000) == 0x08000000) // ldm
    return (insn & 0xffff) | (bit(insn, 21) << rn);
  // ldr: post-indexed addressing always writes the base back.
  return (1u << bits(insn, 12, 15)) | ((bit(insn, 21) | !bit(insn, 24)) << rn);
}

// The registers a Thumb load writes, or 0 for an instruction that loads
// nothing; INSN2 is the second halfword of a 32-bit instruction.
unsigned thumb_load_writes(unsigned insn, unsigned insn2) {
  if (thumb_insn_size(insn) == 2) {
    if ((insn & 0xf800) == 0x4800 || (insn & 0xf800) == 0x9800) // ldr rd, [pc or sp, #imm]
      return 1u << bits(insn, 8, 10);
    if ((insn & 0xf800) == 0x6800 || (insn & 0xf800) == 0x7800 || (insn & 0xf800) == 0x8800 ||
        ((insn & 0xf000) == 0x5000 && bits(insn, 9, 11) >= 3)) // ldr, ldrb, ldrh, ldrs*
      return 1u << bits(insn, 0, 2);
    if ((insn & 0xf800) == 0xc800) { // ldmia rn!, {list}: no write-back with rn listed
      unsigned rn = bits(insn, 8, 10);
      return (insn & 0xff) | (insn & (1u << rn) ? 0 : 1u << rn);
    }
    return 0;
  }
  unsigned rn = bits(insn, 0, 3);
  if ((insn & 0xfe10) == 0xf810 && (insn & 0x0060) != 0x0060) {
    // ldr, ldrb, ldrh, ldrs* (.w); a byte or halfword load into the pc is
    // a hint that writes nothing.
    unsigned rt = bits(insn2, 12, 15);
    unsigned written = rt == 15 && (insn & 0x0060) != 0x0040 ? 0 : 1u << rt;
    if (rn != 15 && (insn & 0x0080) == 0 && (insn2 & 0x0900) == 0x0900)
      written |= 1u << rn; // 8-bit offset, written back
    return written;
  }
  if ((insn & 0xfe50) == 0xe850) // ldrd rt, rt2, [rn...]{!}
    return 1u << bits(insn2, 12, 15) | 1u << bits(insn2, 8, 11) |
           (rn != 15 ? bit(insn, 5) << rn : 0);
  if ((insn & 0xfe50) == 0xe810 && bit(insn, 7) != bit(insn, 8)) // ldmia, ldmdb
    return (insn2 & 0xffff) | (bit(insn, 5) << rn);
  return 0;
}

// The word of a literal pool, or unknown when it cannot be read.
pv_t literal_value(CORE_ADDR addr, int byte_order) {
  LONGEST word;
  if (!safe_read_memory_integer(addr & 0xffffffff, 4, byte_order, &word))
    return pv_unknown();
  return pv_constant(static_cast<CORE_ADDR>(word) & 0xffffffff);
}

void record_frame(kvtarch *arch, pv_t *regs, int nregs, pv_area *stack,
                  arm_prologue_cache *cache, bool thumb) {
  if (pv_is_register(regs[ARM_FP_REGNUM], ARM_SP_REGNUM)) {
    cache->framereg = ARM_FP_REGNUM;
    cache->framesize = negated(regs[ARM_FP_REGNUM].k);
  } else if (thumb && pv_is_register(regs[THUMB_FP_REGNUM], ARM_SP_REGNUM)) {
    cache->framereg = THUMB_FP_REGNUM;
    cache->framesize = negated(regs[THUMB_FP_REGNUM].k);
  } else if (pv_is_register(regs[ARM_SP_REGNUM], ARM_SP_REGNUM)) {
    cache->framereg = ARM_SP_REGNUM;
    cache->framesize = negated(regs[ARM_SP_REGNUM].k);
  } else {
    cache->framereg = -1;
    cache->framesize = 0;
  }
  for (int regno = 0; regno < nregs; regno++) {
    CORE_ADDR offset;
    if (pv_area_find_reg(stack, arch, regno, &offset))
      cache->saved_regs[regno].location = static_cast<LONGEST>(offset & 0xffffffffu);
  }
}

} // namespace

int skip_prologue_function(CORE_ADDR pc) {
  minimal_symbol *msym = lookup_minimal_symbol_by_pc(pc);
  if (msym == nullptr || SYMBOL_VALUE_ADDRESS(msym) != pc || SYMBOL_LINKAGE_NAME(msym) == nullptr)
    return 0;
  const char *name = SYMBOL_LINKAGE_NAME(msym);
  // A linker's interworking stub leads to the helper it names.
  if (strstr(name, "_from_thumb") != nullptr)
    name += 2;
  for (const char *helper : {"__truncdfsf2", "__aeabi_d2f", "__tls_get_addr", "__aeabi_read_tp"})
    if (strncmp(name, helper, strlen(helper)) == 0)
      return 1;
  return 0;
}

CORE_ADDR thumb_analyze_prologue(kvtarch *arch, CORE_ADDR start, CORE_ADDR limit,
                                 arm_prologue_cache *cache) {
  int byte_order = kvtarch_byte_order(arch);
  int byte_order_for_code = kvtarch_byte_order_for_code(arch);
  pv_t regs[16];
  CORE_ADDR unrecognized_pc = 0;

  for (int i = 0; i < 16; i++)
    regs[i] = pv_register(i, 0);
  pv_area_holder holder(make_pv_area(ARM_SP_REGNUM, kvtarch_addr_bit(arch)));
  pv_area *stack = holder.area;

  while (start < limit) {
    unsigned short insn = read_memory_unsigned_integer(start, 2, byte_order_for_code);

    if ((insn & 0xfe00) == 0xb400) { // push {rlist}
      if (pv_area_store_would_trash(stack, regs[ARM_SP_REGNUM]))
        break;
      unsigned mask = (insn & 0xff) | ((insn & 0x100) << 6);
      for (int regno = ARM_LR_REGNUM; regno >= 0; regno--)
        if (mask & (1u << regno)) {
          regs[ARM_SP_REGNUM] = pv_add_constant(regs[ARM_SP_REGNUM], -4);
          pv_area_store(stack, regs[ARM_SP_REGNUM], 4, regs[regno]);
        }
    } else if ((insn & 0xff00) == 0xb000) { // add/sub sp, #imm
      CORE_ADDR offset = (insn & 0x7f) << 2;
      regs[ARM_SP_REGNUM] = pv_add_constant(regs[ARM_SP_REGNUM], insn & 0x80 ? -offset : offset);
    } else if ((insn & 0xf800) == 0xa800) { // add rd, sp, #imm
      regs[bits(insn, 8, 10)] = pv_add_constant(regs[ARM_SP_REGNUM], (insn & 0xff) << 2);
    } else if ((insn & 0xfe00) == 0x1c00 && pv_is_register(regs[bits(insn, 3, 5)], ARM_SP_REGNUM)) {
      regs[bits(insn, 0, 2)] = pv_add_constant(regs[bits(insn, 3, 5)], bits(insn, 6, 8));
    } else if ((insn & 0xf800) == 0x3000 &&
               pv_is_register(regs[bits(insn, 8, 10)], ARM_SP_REGNUM)) {
      regs[bits(insn, 8, 10)] = pv_add_constant(regs[bits(insn, 8, 10)], bits(insn, 0, 7));
    } else if ((insn & 0xfe00) == 0x1800 &&
               pv_is_register(regs[bits(insn, 6, 8)], ARM_SP_REGNUM) &&
               pv_is_constant(regs[bits(insn, 3, 5)])) {
      regs[bits(insn, 0, 2)] = pv_add(regs[bits(insn, 3, 5)], regs[bits(insn, 6, 8)]);
    } else if ((insn & 0xff00) == 0x4400 && pv_is_constant(regs[bits(insn, 3, 6)])) {
      int rd = (bit(insn, 7) << 3) + bits(insn, 0, 2);
      regs[rd] = pv_add(regs[rd], regs[bits(insn, 3, 6)]);
    } else if ((insn & 0xff00) == 0x4600) { // mov hi, lo or lo, hi
      int dst_reg = (insn & 0x7) + ((insn & 0x80) >> 4);
      regs[dst_reg] = regs[bits(insn, 3, 6)];
    } else if ((insn & 0xf800) == 0x9000) { // str rd, [sp, #off]
      pv_t addr = pv_add_constant(regs[ARM_SP_REGNUM], (insn & 0xff) << 2);
      if (pv_area_store_would_trash(stack, addr))
        break;
      pv_area_store(stack, addr, 4, regs[bits(insn, 8, 10)]);
    } else if ((insn & 0xf800) == 0x6000 &&
               pv_is_register(regs[bits(insn, 3, 5)], ARM_SP_REGNUM)) { // str rd, [rn, #off]
      // A store through any other pointer (a global's, an argument's) is
      // no part of the frame; the ARM scan passes over those as well.
      pv_t addr = pv_add_constant(regs[bits(insn, 3, 5)], bits(insn, 6, 10) << 2);
      if (pv_area_store_would_trash(stack, addr))
        break;
      pv_area_store(stack, addr, 4, regs[bits(insn, 0, 2)]);
    } else if (((insn & 0xf800) == 0x7000 || (insn & 0xf800) == 0x8000) &&
               pv_is_register(regs[bits(insn, 3, 5)], ARM_SP_REGNUM)) {
      // Byte and halfword stores of arguments.
    } else if ((insn & 0xf800) == 0xc800 &&
               pv_is_register(regs[bits(insn, 8, 10)], ARM_SP_REGNUM)) {
      // Loads from the stack.
    } else if ((insn & 0xf800) == 0x9800 ||
               ((insn & 0xf800) == 0x6800 &&
                pv_is_register(regs[bits(insn, 3, 5)], ARM_SP_REGNUM))) {
    } else if ((insn & 0xffc0) == 0x0000 || (insn & 0xffc0) == 0x1c00) {
      // Register copies.
    } else if ((insn & 0xf800) == 0x2000) { // movs rd, #imm
      regs[bits(insn, 8, 10)] = pv_constant(bits(insn, 0, 7));
    } else if ((insn & 0xf800) == 0x4800) { // ldr rd, [pc, #imm]
      if (!pass_over_load(regs, thumb_load_writes(insn, 0)))
        break;
      CORE_ADDR loc = ((start + 4) & ~(CORE_ADDR)3) + (bits(insn, 0, 7) << 2);
      regs[bits(insn, 8, 10)] = literal_value(loc, byte_order);
    } else if (thumb_insn_size(insn) == 4) {
      unsigned short inst2 = read_memory_unsigned_integer(start + 2, 2, byte_order_for_code);
      unsigned rn = bits(insn, 0, 3);

      if ((insn & 0xf800) == 0xf000 && (inst2 & 0xe800) == 0xe800) { // bl, blx
        int32_t offset = (sbits(insn, 0, 10) << 12) + (bits(inst2, 0, 10) << 1);
        if (bit(inst2, 13) == 0)
          offset ^= 0x800000;
        if (bit(inst2, 11) == 0)
          offset ^= 0x400000;
        CORE_ADDR nextpc = (start + 4 + offset) & 0xffffffff;
        if (bit(inst2, 12) == 0)
          nextpc &= 0xfffffffc;
        if (!skip_prologue_function(nextpc))
          break;
      } else if ((insn & 0xffd0) == 0xe900 && pv_is_register(regs[rn], ARM_SP_REGNUM)) {
        // stmdb rn{!}, {registers}
        pv_t addr = regs[rn];
        if (pv_area_store_would_trash(stack, addr))
          break;
        for (int regno = ARM_LR_REGNUM; regno >= 0; regno--)
          if (inst2 & (1u << regno)) {
            addr = pv_add_constant(addr, -4);
            pv_area_store(stack, addr, 4, regs[regno]);
          }
        if (insn & 0x0020)
          regs[rn] = addr;
      } else if ((insn & 0xff50) == 0xe940 && pv_is_register(regs[rn], ARM_SP_REGNUM)) {
        // strd rt, rt2, [rn, #+/-imm]{!}
        CORE_ADDR offset = bits(inst2, 0, 7) << 2;
        pv_t addr = pv_add_constant(regs[rn], insn & 0x0080 ? offset : -offset);
        if (pv_area_store_would_trash(stack, addr))
          break;
        pv_area_store(stack, addr, 4, regs[bits(inst2, 12, 15)]);
        pv_area_store(stack, pv_add_constant(addr, 4), 4, regs[bits(inst2, 8, 11)]);
        if (insn & 0x0020)
          regs[rn] = addr;
      } else if ((insn & 0xfff0) == 0xf840 && (inst2 & 0x0c00) == 0x0c00 &&
                 pv_is_register(regs[rn], ARM_SP_REGNUM)) {
        // str rt, [rn, #+/-imm]{!}
        CORE_ADDR offset = inst2 & 0xff;
        pv_t addr = pv_add_constant(regs[rn], inst2 & 0x0200 ? offset : -offset);
        if (pv_area_store_would_trash(stack, addr))
          break;
        pv_area_store(stack, addr, 4, regs[bits(inst2, 12, 15)]);
        if (inst2 & 0x0100)
          regs[rn] = addr;
      } else if ((insn & 0xfff0) == 0xf8c0 && pv_is_register(regs[rn], ARM_SP_REGNUM)) {
        // str.w rt, [rn, #imm12]
        pv_t addr = pv_add_constant(regs[rn], inst2 & 0xfff);
        if (pv_area_store_would_trash(stack, addr))
          break;
        pv_area_store(stack, addr, 4, regs[bits(inst2, 12, 15)]);
      } else if (((insn & 0xffd0) == 0xf880 ||
                  ((insn & 0xffd0) == 0xf800 && (inst2 & 0x0d00) == 0x0c00)) &&
                 pv_is_register(regs[rn], ARM_SP_REGNUM)) {
        // Byte and halfword stores of arguments.
      } else if ((insn & 0xffd0) == 0xe890 && (inst2 & 0x8000) == 0 &&
                 pv_is_register(regs[rn], ARM_SP_REGNUM)) {
        // ldmia from the stack, not into the pc.
      } else if ((((insn & 0xfff0) == 0xf850 && (inst2 & 0x0d00) == 0x0c00) ||
                  (insn & 0xfff0) == 0xf8d0) &&
                 pv_is_register(regs[rn], ARM_SP_REGNUM)) {
        // ldr from the stack.
      } else if ((insn & 0xfbf0) == 0xf100 && (inst2 & 0x8000) == 0) { // add.w
        unsigned imm = (bits(insn, 10, 10) << 11) | (bits(inst2, 12, 14) << 8) | bits(inst2, 0, 7);
        regs[bits(inst2, 8, 11)] = pv_add_constant(regs[rn], thumb_expand_immediate(imm));
      } else if ((insn & 0xfbf0) == 0xf200 && (inst2 & 0x8000) == 0) { // addw
        unsigned imm = (bits(insn, 10, 10) << 11) | (bits(inst2, 12, 14) << 8) | bits(inst2, 0, 7);
        regs[bits(inst2, 8, 11)] = pv_add_constant(regs[rn], imm);
      } else if ((insn & 0xfbf0) == 0xf1a0 && (inst2 & 0x8000) == 0) { // sub.w
        unsigned imm = (bits(insn, 10, 10) << 11) | (bits(inst2, 12, 14) << 8) | bits(inst2, 0, 7);
        regs[bits(inst2, 8, 11)] =
            pv_add_constant(regs[rn], -static_cast<CORE_ADDR>(thumb_expand_immediate(imm)));
      } else if ((insn & 0xfbf0) == 0xf2a0 && (inst2 & 0x8000) == 0) { // subw
        unsigned imm = (bits(insn, 10, 10) << 11) | (bits(inst2, 12, 14) << 8) | bits(inst2, 0, 7);
        regs[bits(inst2, 8, 11)] = pv_add_constant(regs[rn], -static_cast<CORE_ADDR>(imm));
      } else if ((insn & 0xfbff) == 0xf04f) { // mov.w rd, #const
        unsigned imm = (bits(insn, 10, 10) << 11) | (bits(inst2, 12, 14) << 8) | bits(inst2, 0, 7);
        regs[bits(inst2, 8, 11)] = pv_constant(thumb_expand_immediate(imm));
      } else if ((insn & 0xfbf0) == 0xf240) { // movw rd, #imm16
        unsigned imm = (bits(insn, 0, 3) << 12) | (bits(insn, 10, 10) << 11) |
                       (bits(inst2, 12, 14) << 8) | bits(inst2, 0, 7);
        regs[bits(inst2, 8, 11)] = pv_constant(imm);
      } else if (insn == 0xea5f && (inst2 & 0xf0f0) == 0) { // movs rd, rm
        regs[bits(inst2, 8, 11)] = regs[bits(inst2, 0, 3)];
      } else if ((insn & 0xff7f) == 0xf85f) { // ldr.w rt, [pc, #+/-imm]
        // Into the pc it is a jump.
        if (!pass_over_load(regs, thumb_load_writes(insn, inst2)))
          break;
        CORE_ADDR offset = bits(inst2, 0, 11);
        CORE_ADDR loc = (start + 4) & ~(CORE_ADDR)3;
        loc = (bit(insn, 7) ? loc + offset : loc - offset) & 0xffffffff;
        regs[bits(inst2, 12, 15)] = literal_value(loc, byte_order);
      } else if ((insn & 0xff7f) == 0xe95f) { // ldrd rt, rt2, [pc, #+/-imm]
        if (!pass_over_load(regs, thumb_load_writes(insn, inst2)))
          break;
        CORE_ADDR offset = bits(inst2, 0, 7) << 2;
        CORE_ADDR loc = (start + 4) & ~(CORE_ADDR)3;
        loc = (bit(insn, 7) ? loc + offset : loc - offset) & 0xffffffff;
        regs[bits(inst2, 12, 15)] = literal_value(loc, byte_order);
        regs[bits(inst2, 8, 11)] = literal_value(loc + 4, byte_order);
      } else if (thumb2_instruction_changes_pc(insn, inst2)) {
        break;
      } else {
        if (!pass_over_load(regs, thumb_load_writes(insn, inst2)))
          break;
        unrecognized_pc = start;
      }
      start += 2;
    } else if ((insn & 0xff00) == 0xbd00 || (insn & 0xf000) == 0xd000 ||
               (insn & 0xf800) == 0xe000 || (insn & 0xff00) == 0x4700 ||
               (insn & 0xff87) == 0x4687 || (insn & 0xf500) == 0xb100) {
      // pop {..., pc}, branches, bx, blx, mov pc, cbz, cbnz.
      break;
    } else {
      if (!pass_over_load(regs, thumb_load_writes(insn, 0)))
        break;
      unrecognized_pc = start;
    }
    start += 2;
  }

  if (arm_debug)
    fprintf_unfiltered(kvt_stdlog, "Prologue scan stopped at %s\n",
                       paddress(kvtarch_addr_bit(arch), start));

  CORE_ADDR result = unrecognized_pc != 0 ? unrecognized_pc : start;
  if (cache != nullptr)
    record_frame(arch, regs, 16, stack, cache, true);
  return result;
}

CORE_ADDR arm_analyze_prologue(kvtarch *arch, CORE_ADDR prologue_start,
                               CORE_ADDR prologue_end, arm_prologue_cache *cache) {
  int byte_order_for_code = kvtarch_byte_order_for_code(arch);
  int have_fpa = kvtarch_tdep(arch)->have_fpa_registers;
  pv_t regs[ARM_FPS_REGNUM];
  CORE_ADDR unrecognized_pc = 0;
  CORE_ADDR current_pc;

  for (int regno = 0; regno < ARM_FPS_REGNUM; regno++)
    regs[regno] = pv_register(regno, 0);
  pv_area_holder holder(make_pv_area(ARM_SP_REGNUM, kvtarch_addr_bit(arch)));
  pv_area *stack = holder.area;

  for (current_pc = prologue_start; current_pc < prologue_end; current_pc += 4) {
    uint32_t insn = read_memory_unsigned_integer(current_pc, 4, byte_order_for_code);
    unsigned rd = bits(insn, 12, 15), rn = bits(insn, 16, 19);
    uint32_t imm = insn & 0xff, rot = (insn & 0xf00) >> 7;
    imm = rot == 0 ? imm : (imm >> rot) | (imm << (32 - rot));

    if (insn == 0xe1a0c00d) { // mov ip, sp
      regs[ARM_IP_REGNUM] = regs[ARM_SP_REGNUM];
    } else if ((insn & 0xfff00000) == 0xe2800000 && pv_is_register(regs[rn], ARM_SP_REGNUM)) {
      regs[rd] = pv_add_constant(regs[rn], imm); // add rd, rn, #n
    } else if ((insn & 0xfff00000) == 0xe2400000 && pv_is_register(regs[rn], ARM_SP_REGNUM)) {
      regs[rd] = pv_add_constant(regs[rn], -static_cast<CORE_ADDR>(imm)); // sub rd, rn, #n
    } else if ((insn & 0xffff0fff) == 0xe52d0004) { // str rd, [sp, #-4]!
      if (pv_area_store_would_trash(stack, regs[ARM_SP_REGNUM]))
        break;
      regs[ARM_SP_REGNUM] = pv_add_constant(regs[ARM_SP_REGNUM], -4);
      pv_area_store(stack, regs[ARM_SP_REGNUM], 4, regs[rd]);
    } else if ((insn & 0xffff0000) == 0xe92d0000) { // stmfd sp!, {rlist}
      if (pv_area_store_would_trash(stack, regs[ARM_SP_REGNUM]))
        break;
      for (int regno = ARM_PC_REGNUM; regno >= 0; regno--)
        if (insn & (1u << regno)) {
          regs[ARM_SP_REGNUM] = pv_add_constant(regs[ARM_SP_REGNUM], -4);
          pv_area_store(stack, regs[ARM_SP_REGNUM], 4, regs[regno]);
        }
    } else if ((insn & 0xffff0000) == 0xe54b0000 || (insn & 0xffff00f0) == 0xe14b00b0 ||
               (insn & 0xffffc000) == 0xe50b0000) {
      // strb, strh, str rx, [fp, #-n]: arguments kept in the frame.
    } else if ((insn & 0xffff0000) == 0xe5cd0000 || (insn & 0xffff00f0) == 0xe1cd00b0 ||
               (insn & 0xffffc000) == 0xe58d0000) {
      // strb, strh, str rx, [sp, #n].
    } else if ((insn & 0xfff00000) == 0xe8800000 && pv_is_register(regs[rn], ARM_SP_REGNUM)) {
      // stm rn, {registers} into the frame.
    } else if ((insn & 0xfffff000) == 0xe24cb000) { // sub fp, ip, #n
      regs[ARM_FP_REGNUM] = pv_add_constant(regs[ARM_IP_REGNUM], -static_cast<CORE_ADDR>(imm));
    } else if ((insn & 0xfffff000) == 0xe24dd000) { // sub sp, sp, #n
      regs[ARM_SP_REGNUM] = pv_add_constant(regs[ARM_SP_REGNUM], -static_cast<CORE_ADDR>(imm));
    } else if ((insn & 0xffff8fff) == 0xed6d0103 && have_fpa) { // stfe fn, [sp, #-12]!
      if (pv_area_store_would_trash(stack, regs[ARM_SP_REGNUM]))
        break;
      regs[ARM_SP_REGNUM] = pv_add_constant(regs[ARM_SP_REGNUM], -12);
      int regno = ARM_F0_REGNUM + ((insn >> 12) & 0x07);
      pv_area_store(stack, regs[ARM_SP_REGNUM], 12, regs[regno]);
    } else if ((insn & 0xffbf0fff) == 0xec2d0200 && have_fpa) { // sfmfd fn, count, [sp]!
      if (pv_area_store_would_trash(stack, regs[ARM_SP_REGNUM]))
        break;
      int n_saved;
      if ((insn & 0x800) == 0x800) // N0 is set
        n_saved = (insn & 0x400000) != 0 ? 3 : 1; // and N1 (bit 22)
      else
        n_saved = (insn & 0x400000) != 0 ? 2 : 4;
      int fp_start = (insn >> 12) & 0x07;
      for (int i = 0; i < n_saved; i++) {
        // The register after f7 is f0 again.
        int regno = ARM_F0_REGNUM + (fp_start + i) % 8;
        regs[ARM_SP_REGNUM] = pv_add_constant(regs[ARM_SP_REGNUM], -12);
        pv_area_store(stack, regs[ARM_SP_REGNUM], 12, regs[regno]);
      }
    } else if ((insn & 0xff000000) == 0xeb000000 && cache == nullptr) { // bl
      CORE_ADDR dest = (current_pc + 8 + (static_cast<int64_t>(sbits(insn, 0, 23)) << 2)) &
                       0xffffffff;
      if (!skip_prologue_function(dest))
        break;
    } else if ((insn & 0xf0000000) != 0xe0000000) {
      break; // a condition: no longer the prologue
    } else if (arm_instruction_changes_pc(insn)) {
      break;
    } else if ((insn & 0xfe500000) == 0xe8100000 || // ldm
               (insn & 0xfc500000) == 0xe4100000) { // ldr
      // Loads from the frame are part of building it.
      if (!pv_is_register(regs[rn], ARM_SP_REGNUM)) {
        if (!pass_over_load(regs, arm_load_writes(insn)))
          break;
        unrecognized_pc = current_pc;
      }
    } else if ((insn & 0xffff0ff0) == 0xe1a00000) {
      // mov rd, rm without a shift.
    } else {
      // Optimised code puts anything in a prologue: skip what is unknown.
      unrecognized_pc = current_pc;
    }
  }

  CORE_ADDR result = unrecognized_pc != 0 ? unrecognized_pc : current_pc;
  if (arm_debug)
    fprintf_unfiltered(kvt_stdlog, "Prologue scan stopped at %s\n",
                       paddress(kvtarch_addr_bit(arch), result));
  if (cache != nullptr)
    record_frame(arch, regs, ARM_FPS_REGNUM, stack, cache, false);
  return result;
}

// Whether an instruction only spills an argument register (r0-r3, still
// holding its value at entry) into the frame, by sp or by the frame
// pointer; *len is set to its length.
static bool is_argument_spill(kvtarch *arch, CORE_ADDR pc, bool thumb, int *len) {
  int byte_order_for_code = kvtarch_byte_order_for_code(arch);
  if (thumb) {
    unsigned insn = read_memory_unsigned_integer(pc, 2, byte_order_for_code);
    *len = 2;
    if ((insn & 0xf800) == 0x9000) // str rN, [sp, #imm]
      return bits(insn, 8, 10) < 4;
    if ((insn & 0xe000) != 0xe000 || (insn & 0x1800) == 0)
      return false;
    unsigned insn2 = read_memory_unsigned_integer(pc + 2, 2, byte_order_for_code);
    *len = 4;
    unsigned rn = bits(insn, 0, 3), rt = bits(insn2, 12, 15);
    if (rn != ARM_SP_REGNUM && rn != 7 && rn != 11)
      return false;
    if ((insn & 0xfff0) == 0xf8c0) // str.w rT, [rN, #imm12]
      return rt < 4;
    if ((insn & 0xfff0) == 0xf840 && (insn2 & 0x0f00) == 0x0c00) // str rT, [rN, #-imm8]
      return rt < 4;
    if ((insn & 0xff70) == 0xe940) // strd rT, rT2, [rN, #+-imm]
      return rt < 4 && bits(insn2, 8, 11) < 4;
    return false;
  }
  uint32_t insn = read_memory_unsigned_integer(pc, 4, byte_order_for_code);
  *len = 4;
  unsigned rd = bits(insn, 12, 15);
  if ((insn & 0xffffc000) == 0xe58d0000 || (insn & 0xffffc000) == 0xe5cd0000 ||
      (insn & 0xffff00f0) == 0xe1cd00b0 || (insn & 0xffffc000) == 0xe50b0000 ||
      (insn & 0xffffc000) == 0xe54b0000 || (insn & 0xffff00f0) == 0xe14b00b0)
    return rd < 4; // str, strb, strh to [sp, #n] or [fp, #-n]
  if ((insn & 0xffff00f0) == 0xe1cd00f0 || (insn & 0xffff00f0) == 0xe14b00f0)
    return rd < 4; // strd to [sp, #n] or [fp, #-n]
  return false;
}

// Whether an instruction only builds the frame (pushes, the frame pointer,
// the stack allocation) and so leaves r0-r3 as they were at entry.
static bool is_frame_setup(kvtarch *arch, CORE_ADDR pc, bool thumb, int *len) {
  int byte_order_for_code = kvtarch_byte_order_for_code(arch);
  if (thumb) {
    unsigned insn = read_memory_unsigned_integer(pc, 2, byte_order_for_code);
    *len = 2;
    if ((insn & 0xfe00) == 0xb400 || (insn & 0xff00) == 0xaf00 || (insn & 0xff80) == 0xb080 ||
        insn == 0x466f)
      return true; // push, add r7, sp, #imm, sub sp, #imm, mov r7, sp
    if ((insn & 0xe000) != 0xe000 || (insn & 0x1800) == 0)
      return false;
    unsigned insn2 = read_memory_unsigned_integer(pc + 2, 2, byte_order_for_code);
    *len = 4;
    if (insn == 0xe92d) // push.w
      return true;
    // sub.w / subw sp, sp, #imm
    return ((insn & 0xfbff) == 0xf1ad || (insn & 0xfbff) == 0xf2ad) && (insn2 & 0x8f00) == 0x0d00;
  }
  uint32_t insn = read_memory_unsigned_integer(pc, 4, byte_order_for_code);
  *len = 4;
  return (insn & 0xffff0000) == 0xe92d0000 || insn == 0xe52de004 || insn == 0xe1a0b00d ||
         (insn & 0xfffff000) == 0xe28db000 || (insn & 0xfffff000) == 0xe24dd000;
}

// clang gives the spills of the argument registers a line of their own
// when the function returns a structure in memory (the spill of the
// result's address opens the line of the returned object's declaration):
// a line made of nothing but such spills is still prologue, and a
// breakpoint before it would show the arguments unsaved.
static CORE_ADDR skip_argument_spill_line(kvtarch *arch, CORE_ADDR func_addr, CORE_ADDR pc,
                                          CORE_ADDR func_end) {
  symtab_and_line sal = find_pc_line(pc, 0);
  if (sal.line == 0 || sal.pc != pc || sal.end <= pc || sal.end >= func_end)
    return pc;
  bool thumb = arm_pc_is_thumb(arch, pc);
  // The registers spilled must still hold the arguments: the first line
  // may only build the frame and spill.
  for (CORE_ADDR a = func_addr; a < pc;) {
    int len;
    if (!is_frame_setup(arch, a, thumb, &len) && !is_argument_spill(arch, a, thumb, &len))
      return pc;
    a += len;
  }
  for (CORE_ADDR a = pc; a < sal.end;) {
    int len;
    if (!is_argument_spill(arch, a, thumb, &len))
      return pc;
    a += len;
  }
  return sal.end;
}

// Whether the first line ends in an unconditional branch that does not
// merely fall through: optimised code may jump from the prologue to a
// loop's test, and the line after the prologue then runs only once the
// loop's body has.
static bool first_line_jumps_away(kvtarch *arch, CORE_ADDR func_addr, CORE_ADDR end) {
  int order = kvtarch_byte_order_for_code(arch);
  if (arm_pc_is_thumb(arch, func_addr)) {
    if (end < func_addr + 2)
      return false;
    unsigned last = read_memory_unsigned_integer(end - 2, 2, order);
    if ((last & 0xf800) == 0xe000) { // b.n
      int32_t offset = static_cast<int32_t>((last & 0x7ff) << 21) >> 20;
      return end - 2 + 4 + offset != end;
    }
    if (end < func_addr + 4)
      return false;
    unsigned first = read_memory_unsigned_integer(end - 4, 2, order);
    if ((first & 0xf800) != 0xf000 || (last & 0xd000) != 0x9000) // b.w
      return false;
    uint32_t s = (first >> 10) & 1, j1 = (last >> 13) & 1, j2 = (last >> 11) & 1;
    uint32_t imm = (s << 24) | ((j1 ^ s ^ 1) << 23) | ((j2 ^ s ^ 1) << 22) |
                   ((first & 0x3ff) << 12) | ((last & 0x7ff) << 1);
    int32_t offset = static_cast<int32_t>(imm << 7) >> 7;
    return end - 4 + 4 + offset != end;
  }
  if (end < func_addr + 4)
    return false;
  uint32_t insn = read_memory_unsigned_integer(end - 4, 4, order);
  if ((insn & 0xff000000) != 0xea000000) // b
    return false;
  int32_t offset = static_cast<int32_t>(insn << 8) >> 6;
  return end - 4 + 8 + offset != end;
}

CORE_ADDR arm_skip_prologue(kvtarch *arch, CORE_ADDR pc) {
  int byte_order_for_code = kvtarch_byte_order_for_code(arch);
  CORE_ADDR func_addr, limit_pc;

  CORE_ADDR func_end;
  if (find_pc_partial_function(pc, nullptr, &func_addr, &func_end)) {
    CORE_ADDR post_prologue_pc = skip_prologue_using_sal(arch, func_addr);
    if (post_prologue_pc != 0) {
      struct symtab *s = find_pc_symtab(func_addr);
      // Our own compiler's line table marks the end of the prologue, and so
      // does clang's ("clang version ...", often after a vendor's name): at
      // -O0 it sets up constants for the first statement inside the first
      // line, which no scan would take for prologue.
      if (s != nullptr && s->producer != nullptr && strstr(s->producer, "clang version") != nullptr) {
        if (first_line_jumps_away(arch, func_addr, post_prologue_pc))
          return func_addr;
        return skip_argument_spill_line(arch, func_addr, post_prologue_pc, func_end);
      }
      if (s == nullptr || s->producer == nullptr || strncmp(s->producer, "ZUK ", 4) == 0)
        return post_prologue_pc;
      // Other compilers: only when the whole first line is prologue.
      CORE_ADDR analyzed_limit;
      if (arm_pc_is_thumb(arch, func_addr))
        analyzed_limit = thumb_analyze_prologue(arch, func_addr, post_prologue_pc, nullptr);
      else
        analyzed_limit = arm_analyze_prologue(arch, func_addr, post_prologue_pc, nullptr);
      if (analyzed_limit != post_prologue_pc)
        return func_addr;
      return post_prologue_pc;
    }
  }

  limit_pc = skip_prologue_using_sal(arch, pc);
  if (limit_pc == 0)
    limit_pc = pc + 64;

  if (arm_pc_is_thumb(arch, pc))
    return thumb_analyze_prologue(arch, pc, limit_pc, nullptr);

  CORE_ADDR skip_pc;
  for (skip_pc = pc; skip_pc < limit_pc; skip_pc += 4) {
    uint32_t inst = read_memory_unsigned_integer(skip_pc, 4, byte_order_for_code);
    if (inst == 0xe1a0c00d) // mov ip, sp
      continue;
    if ((inst & 0xfffff000) == 0xe28dc000 || (inst & 0xfffff000) == 0xe24dc000)
      continue; // add/sub ip, sp, #n
    if (inst == 0xe52de004) // str lr, [sp, #-4]!
      continue;
    if ((inst & 0xfffffff0) == 0xe92d0000) // stmfd sp!, {a1-a4}
      continue;
    if ((inst & 0xfffff800) == 0xe92dd800) // stmfd sp!, {..., fp, ip, lr, pc}
      continue;
    if ((inst & 0xffbf0fff) == 0xec2d0200) // sfmfd
      continue;
    if ((inst & 0xffff8fff) == 0xed6d0103) // stfe
      continue;
    if ((inst & 0xfffff000) == 0xe24cb000 || (inst & 0xfffff000) == 0xe24dd000)
      continue; // sub fp, ip, #n / sub sp, sp, #n
    if ((inst & 0xffffc000) == 0xe54b0000 || (inst & 0xffffc0f0) == 0xe14b00b0 ||
        (inst & 0xffffc000) == 0xe50b0000)
      continue; // strb, strh, str to [fp, #-n]
    if ((inst & 0xffffc000) == 0xe5cd0000 || (inst & 0xffffc0f0) == 0xe1cd00b0 ||
        (inst & 0xffffc000) == 0xe58d0000)
      continue; // strb, strh, str to [sp, #n]
    break;
  }
  return skip_pc;
}

// A branch out of its function ends it as a return would: a tail call
// made once the frame is torn down.
static bool branch_leaves(CORE_ADDR dest, CORE_ADDR func_start, CORE_ADDR func_end) {
  return dest < func_start || dest >= func_end;
}

int arm_in_function_epilogue_p(kvtarch *arch, CORE_ADDR pc) {
  int byte_order_for_code = kvtarch_byte_order_for_code(arch);
  CORE_ADDR func_start, func_end;
  if (!find_pc_partial_function(pc, nullptr, &func_start, &func_end))
    return 0;

  if (arm_pc_is_thumb(arch, pc)) {
    int found_return = 0, found_stack_adjust = 0;
    CORE_ADDR scan_pc = pc;
    unsigned char buf[4];
    while (scan_pc < func_end && !found_return) {
      if (target_read_memory(scan_pc, buf, 2) != 0)
        break;
      scan_pc += 2;
      unsigned insn = extract_unsigned_integer(buf, 2, byte_order_for_code);
      if ((insn & 0xff80) == 0x4700 || insn == 0x46f7) { // bx, mov pc, lr
        found_return = 1;
      } else if (insn == 0x46bd || (insn & 0xff00) == 0xb000) { // mov sp, r7; add/sub sp
        found_stack_adjust = 1;
      } else if ((insn & 0xfe00) == 0xbc00) { // pop
        found_stack_adjust = 1;
        if (insn & 0x0100)
          found_return = 1;
      } else if ((insn & 0xff87) == 0x4686) {
        // mov lr, rN: ARMv4T cannot pop into the pc and interwork, so its
        // return pops the address into a low register, moves it to lr and
        // ends with bx lr.
      } else if ((insn & 0xf800) == 0xe000) {
        // b: leaving the function it is a tail call, which returns for it.
        int32_t off = (int32_t)((insn & 0x7ff) << 21) >> 20;
        if (!branch_leaves(scan_pc + 2 + off, func_start, func_end))
          break;
        found_return = 1;
      } else if ((insn & 0xe000) == 0xe000) {
        if (target_read_memory(scan_pc, buf, 2) != 0)
          break;
        scan_pc += 2;
        unsigned insn2 = extract_unsigned_integer(buf, 2, byte_order_for_code);
        if (insn == 0xe8bd) { // ldm.w sp!
          found_stack_adjust = 1;
          if (insn2 & 0x8000)
            found_return = 1;
        } else if (insn == 0xf85d && (insn2 & 0x0fff) == 0x0b04) { // ldr.w rt, [sp], #4
          found_stack_adjust = 1;
          if ((insn2 & 0xf000) == 0xf000)
            found_return = 1;
        } else if ((insn & 0xffbf) == 0xecbd && (insn2 & 0x0e00) == 0x0a00) { // vldm sp!
          found_stack_adjust = 1;
        } else if ((insn & 0xf800) == 0xf000 && (insn2 & 0xd000) == 0x9000) { // b.w
          uint32_t s = (insn >> 10) & 1;
          uint32_t i1 = !(((insn2 >> 13) & 1) ^ s), i2 = !(((insn2 >> 11) & 1) ^ s);
          uint32_t imm = (s << 24) | (i1 << 23) | (i2 << 22) | ((insn & 0x3ff) << 12) |
                         ((insn2 & 0x7ff) << 1);
          int32_t off = (int32_t)(imm << 7) >> 7;
          if (!branch_leaves(scan_pc + off, func_start, func_end))
            break;
          found_return = 1;
        } else {
          break;
        }
      } else {
        break;
      }
    }
    if (!found_return)
      return 0;
    if (found_stack_adjust)
      return 1;
    // A return with nothing popped: in the epilogue only when the stack
    // was restored just before it.
    if (pc < func_start + 4)
      return 0;
    if (target_read_memory(pc - 4, buf, 4) != 0)
      return 0;
    unsigned insn = extract_unsigned_integer(buf, 2, byte_order_for_code);
    unsigned insn2 = extract_unsigned_integer(buf + 2, 2, byte_order_for_code);
    if (insn2 == 0x46bd || (insn2 & 0xff00) == 0xb000 || (insn2 & 0xff00) == 0xbc00)
      return 1;
    // pop {rN} (or the stack restored after it); mov lr, rN; bx lr
    if ((insn2 & 0xff87) == 0x4686 && ((insn & 0xfe00) == 0xbc00 || (insn & 0xff00) == 0xb000))
      return 1;
    if (insn == 0xe8bd)
      return 1;
    if (insn == 0xf85d && (insn2 & 0x0fff) == 0x0b04)
      return 1;
    if ((insn & 0xffbf) == 0xecbd && (insn2 & 0x0e00) == 0x0a00)
      return 1;
    return 0;
  }

  uint32_t insn = read_memory_unsigned_integer(pc, 4, byte_order_for_code);
  int found_return = 0;
  if (bits(insn, 28, 31) != 0xf) {
    if ((insn & 0x0ffffff0) == 0x012fff10) // bx
      found_return = 1;
    else if ((insn & 0x0ffffff0) == 0x01a0f000) // mov pc, rm
      found_return = 1;
    else if ((insn & 0x0fff0000) == 0x08bd0000 && (insn & 0x0000c000) != 0)
      found_return = 1; // ldmia sp!, {..., lr or pc}
    else if ((insn & 0x0f000000) == 0x0a000000 &&
             branch_leaves(pc + 8 + ((int32_t)(insn << 8) >> 6), func_start, func_end))
      found_return = 1; // b to another function: a tail call
  }
  if (!found_return)
    return 0;
  if (pc < func_start + 4)
    return 0;
  insn = read_memory_unsigned_integer(pc - 4, 4, byte_order_for_code);
  if (bits(insn, 28, 31) != 0xf &&
      ((insn & 0x0df0f000) == 0x0080d000 || (insn & 0x0df0f000) == 0x0040d000 ||
       (insn & 0x0ffffff0) == 0x01a0d000 || (insn & 0x0fff0000) == 0x08bd0000))
    return 1;
  return 0;
}
