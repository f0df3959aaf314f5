// Unwinding ARM frames: the stub unwinder for linkage-table code and code
// that cannot be read, the prologue unwinder built on prologue analysis,
// the hooks through which call-frame information handles the ARM pc and
// status register, the default frame base and the small methods for
// dummy-frame identity, pc and sp unwinding, stack alignment and address
// cleaning.
#include "kvt/arm/arm-tdep.h"
#include "kvt/dwarf/dwarf2-frame.h"
#include "kvt/frame/blockframe.h"
#include "kvt/frame/frame-base.h"
#include "kvt/frame/frame-unwind.h"
#include "kvt/frame/trad-frame.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/target/target.h"

namespace {

// How far from a function's start the walk to a frame's pc goes at most:
// beyond the prologue, to find the epilogues, early exits and late saves
// of code without call-frame information, but not through a whole large
// function's body for a pc deep in it (its frame is built by then).
constexpr CORE_ADDR walk_span = 16384;

void arm_scan_prologue(frame_record *this_frame, arm_prologue_cache *cache) {
  kvtarch *arch = get_frame_arch(this_frame);
  int byte_order = kvtarch_byte_order(arch);
  CORE_ADDR prologue_start, prologue_end;
  CORE_ADDR prev_pc = get_frame_pc(this_frame);
  CORE_ADDR block_addr = get_frame_address_in_block(this_frame);

  cache->framereg = ARM_SP_REGNUM;
  cache->framesize = 0;
  // A frame stopped at its pc (frame 0, or one a signal interrupted) has
  // the flags its next instruction sees.
  cache->flags_known = block_addr == prev_pc;
  if (cache->flags_known)
    cache->cpsr = static_cast<uint32_t>(get_frame_register_unsigned(this_frame, ARM_PS_REGNUM));

  bool thumb = arm_frame_is_thumb(this_frame);
  if (find_pc_partial_function(block_addr, nullptr, &prologue_start, &prologue_end)) {
    cache->func_end = prologue_end;
    if (prologue_end > prologue_start + walk_span)
      prologue_end = prologue_start + walk_span;
  } else if (thumb) {
    return; // Thumb code without symbols: no start to scan from.
  } else {
    // No symbols: the frame pointer is taken to point at the pc its
    // store-multiple saved, 8 bytes after that instruction.
    CORE_ADDR frame_loc = get_frame_register_unsigned(this_frame, ARM_FP_REGNUM);
    LONGEST return_value;
    if (!safe_read_memory_integer(frame_loc, 4, byte_order, &return_value))
      return;
    prologue_start = (kvtarch_addr_bits_remove(arch, return_value) - 8) & 0xffffffff;
    prologue_end = prologue_start + 64;
  }
  if (prev_pc <= prologue_end) {
    prologue_end = prev_pc;
    cache->limit_is_pc = true;
  }
  if (thumb)
    thumb_analyze_prologue(arch, prologue_start, prologue_end, cache);
  else
    arm_analyze_prologue(arch, prologue_start, prologue_end, cache);
}

arm_prologue_cache *arm_make_prologue_cache(frame_record *this_frame) {
  arm_prologue_cache *cache = FRAME_OBSTACK_ZALLOC(arm_prologue_cache);
  cache->saved_regs = trad_frame_alloc_saved_regs(this_frame);
  arm_scan_prologue(this_frame, cache);

  // No frame register found: nothing places the frame.  It ends the
  // backtrace, with the reason arm_prologue_stop_reason gives.
  if (cache->framereg < 0)
    return cache;
  CORE_ADDR unwound_fp = get_frame_register_unsigned(this_frame, cache->framereg);
  if (unwound_fp == 0)
    return cache;
  cache->prev_sp = (unwound_fp + cache->framesize) & 0xffffffff;

  kvtarch *arch = get_frame_arch(this_frame);
  for (int reg = 0; reg < kvtarch_num_regs(arch); reg++)
    if (trad_frame_addr_p(cache->saved_regs, reg))
      cache->saved_regs[reg].location =
          (cache->saved_regs[reg].location + static_cast<LONGEST>(cache->prev_sp)) & 0xffffffff;
  return cache;
}

void arm_prologue_this_id(frame_record *this_frame, void **this_cache, frame_id *this_id) {
  if (*this_cache == nullptr)
    *this_cache = arm_make_prologue_cache(this_frame);
  arm_prologue_cache *cache = static_cast<arm_prologue_cache *>(*this_cache);

  // The start-up code and frames nothing places end the backtrace.
  CORE_ADDR pc = get_frame_pc(this_frame);
  if (pc <= kvtarch_tdep(get_frame_arch(this_frame))->lowest_pc)
    return;
  if (cache->prev_sp == 0)
    return;
  // A function that called another without keeping its own return
  // address (the start-up code calling main) has no caller to find.
  if (cache->lr_lost)
    return;
  *this_id = frame_id_build(cache->prev_sp, get_frame_func(this_frame));
}

// A frame the walk could not place ends the backtrace with its reason
// (the caller's stack is not known), rather than as the outermost frame
// or with a caller made up.
enum unwind_stop_reason arm_prologue_stop_reason(frame_record *this_frame, void **this_cache) {
  if (*this_cache == nullptr)
    *this_cache = arm_make_prologue_cache(this_frame);
  arm_prologue_cache *cache = static_cast<arm_prologue_cache *>(*this_cache);
  if (cache->framereg < 0 && !cache->lr_lost &&
      get_frame_pc(this_frame) > kvtarch_tdep(get_frame_arch(this_frame))->lowest_pc)
    return FRAME_UNWIND_NO_STACK_ADDR;
  return FRAME_UNWIND_NO_REASON;
}

// The caller's pc, and the caller's status register with the Thumb bit of
// the mode it returns to; nullptr for every other register.
value *arm_unwind_pc_or_ps(frame_record *this_frame, int regnum) {
  kvtarch *arch = get_frame_arch(this_frame);
  if (regnum == ARM_PC_REGNUM) {
    // The return address carries the Thumb bit; the pc does not.
    CORE_ADDR lr = frame_unwind_register_unsigned(this_frame, ARM_LR_REGNUM);
    return frame_unwind_got_constant(this_frame, regnum, arm_addr_bits_remove(arch, lr));
  }
  if (regnum == ARM_PS_REGNUM) {
    CORE_ADDR cpsr = get_frame_register_unsigned(this_frame, regnum);
    CORE_ADDR lr = frame_unwind_register_unsigned(this_frame, ARM_LR_REGNUM);
    ULONGEST t_bit = arm_psr_thumb_bit(arch);
    if (lr & 1)
      cpsr |= t_bit;
    else
      cpsr &= ~t_bit;
    return frame_unwind_got_constant(this_frame, regnum, cpsr);
  }
  return nullptr;
}

value *arm_prologue_prev_register(frame_record *this_frame, void **this_cache, int prev_regnum) {
  if (*this_cache == nullptr)
    *this_cache = arm_make_prologue_cache(this_frame);
  arm_prologue_cache *cache = static_cast<arm_prologue_cache *>(*this_cache);

  if (value *v = arm_unwind_pc_or_ps(this_frame, prev_regnum))
    return v;
  // The caller's sp is where this frame began.
  if (prev_regnum == ARM_SP_REGNUM)
    return frame_unwind_got_constant(this_frame, prev_regnum, cache->prev_sp);
  return trad_frame_get_prev_register(this_frame, cache->saved_regs, prev_regnum);
}

int arm_stub_unwind_sniffer(const frame_unwind *, frame_record *this_frame, void **) {
  CORE_ADDR addr_in_block = get_frame_address_in_block(this_frame);
  unsigned char dummy[4];
  // Through the code cache: a deep backtrace asks this of the same few
  // return addresses again and again.
  if (in_plt_section(addr_in_block, nullptr) ||
      target_read_code(get_frame_pc(this_frame), dummy, 4) != 0)
    return 1;
  return 0;
}

void arm_stub_this_id(frame_record *this_frame, void **this_cache, frame_id *this_id) {
  if (*this_cache == nullptr) {
    arm_prologue_cache *cache = FRAME_OBSTACK_ZALLOC(arm_prologue_cache);
    cache->saved_regs = trad_frame_alloc_saved_regs(this_frame);
    cache->prev_sp = get_frame_register_unsigned(this_frame, ARM_SP_REGNUM);
    *this_cache = cache;
  }
  arm_prologue_cache *cache = static_cast<arm_prologue_cache *>(*this_cache);
  *this_id = frame_id_build(cache->prev_sp, get_frame_pc(this_frame));
}

CORE_ADDR arm_normal_frame_base(frame_record *this_frame, void **this_cache) {
  if (*this_cache == nullptr)
    *this_cache = arm_make_prologue_cache(this_frame);
  arm_prologue_cache *cache = static_cast<arm_prologue_cache *>(*this_cache);
  return (cache->prev_sp - cache->framesize) & 0xffffffff;
}

} // namespace

const frame_unwind arm_prologue_unwind = {NORMAL_FRAME,         arm_prologue_this_id,
                                          arm_prologue_prev_register, nullptr,
                                          default_frame_sniffer, nullptr,
                                          nullptr,              arm_prologue_stop_reason};

const frame_unwind arm_stub_unwind = {NORMAL_FRAME,           arm_stub_this_id,
                                      arm_prologue_prev_register, nullptr,
                                      arm_stub_unwind_sniffer, nullptr,
                                      nullptr};

const frame_base arm_normal_base = {&arm_prologue_unwind, arm_normal_frame_base,
                                    arm_normal_frame_base, arm_normal_frame_base};

namespace {

// Call-frame information describes lr; the pc and the Thumb bit of the
// caller follow from it as in the prologue unwinder.
value *arm_dwarf2_prev_register(frame_record *this_frame, void **, int regnum) {
  if (value *v = arm_unwind_pc_or_ps(this_frame, regnum))
    return v;
  internal_error(__FILE__, __LINE__, _("Unexpected register %d"), regnum);
}

void arm_dwarf2_frame_init_reg(kvtarch *, int regnum, dwarf2_frame_state_reg *reg,
                               frame_record *) {
  switch (regnum) {
  case ARM_PC_REGNUM:
  case ARM_PS_REGNUM:
    reg->how = DWARF2_FRAME_REG_FN;
    reg->loc.fn = arm_dwarf2_prev_register;
    break;
  case ARM_SP_REGNUM:
    reg->how = DWARF2_FRAME_REG_CFA;
    break;
  default:
    break;
  }
}

} // namespace

void arm_install_dwarf2_unwinders(kvtarch *arch) {
  dwarf2_frame_set_init_reg(arch, arm_dwarf2_frame_init_reg);
  dwarf2_append_unwinders(arch);
}

frame_id arm_dummy_id(kvtarch *, frame_record *this_frame) {
  return frame_id_build(get_frame_register_unsigned(this_frame, ARM_SP_REGNUM),
                        get_frame_pc(this_frame));
}

CORE_ADDR arm_unwind_pc(kvtarch *arch, frame_record *this_frame) {
  return arm_addr_bits_remove(arch, frame_unwind_register_unsigned(this_frame, ARM_PC_REGNUM));
}

CORE_ADDR arm_unwind_sp(kvtarch *, frame_record *this_frame) {
  return frame_unwind_register_unsigned(this_frame, ARM_SP_REGNUM);
}

CORE_ADDR arm_frame_align(kvtarch *, CORE_ADDR sp) { return sp & ~(CORE_ADDR)7; }

CORE_ADDR arm_addr_bits_remove(kvtarch *, CORE_ADDR val) {
  if (arm_apcs_32)
    return val & ~(CORE_ADDR)1;
  return val & 0x03fffffc;
}

CORE_ADDR arm_smash_text_address(kvtarch *, CORE_ADDR val) { return val & ~(CORE_ADDR)1; }
