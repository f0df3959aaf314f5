// Saved-register tables and the simple unwinder cache built on them.
#include "kvt/frame/trad-frame.h"

#include "kvt/frame/frame-unwind.h"
#include "kvt/arch/arch-utils.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/arch/regcache.h"
#include "kvt/arch/reggroups.h"
#include "kvt/format.h"
#include "kvt/frame/frame.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target.h"
#include "kvt/target/thread.h"
#include "kvt/value/value.h"

struct trad_frame_cache {
  frame_record *this_frame;
  CORE_ADDR this_base;
  trad_frame_saved_reg *prev_regs;
  frame_id this_id;
};

trad_frame_cache *trad_frame_cache_zalloc(frame_record *this_frame) {
  trad_frame_cache *this_trad_cache = FRAME_OBSTACK_ZALLOC(trad_frame_cache);
  this_trad_cache->prev_regs = trad_frame_alloc_saved_regs(this_frame);
  this_trad_cache->this_frame = this_frame;
  return this_trad_cache;
}

trad_frame_saved_reg *trad_frame_alloc_saved_regs(frame_record *this_frame) {
  kvtarch *arch = get_frame_arch(this_frame);
  int numregs = kvtarch_num_regs(arch) + kvtarch_num_pseudo_regs(arch);
  trad_frame_saved_reg *this_saved_regs = static_cast<trad_frame_saved_reg *>(
      frame_obstack_zalloc(numregs * sizeof(trad_frame_saved_reg)));
  // Every register starts out unchanged: the caller's value is this
  // frame's.
  for (int regnum = 0; regnum < numregs; regnum++) {
    this_saved_regs[regnum].real_register = regnum;
    this_saved_regs[regnum].location = -1;
  }
  return this_saved_regs;
}

int trad_frame_value_p(trad_frame_saved_reg this_saved_regs[], int regnum) {
  return this_saved_regs[regnum].real_register == -1;
}

int trad_frame_addr_p(trad_frame_saved_reg this_saved_regs[], int regnum) {
  return this_saved_regs[regnum].real_register >= 0 && this_saved_regs[regnum].location != -1;
}

int trad_frame_realreg_p(trad_frame_saved_reg this_saved_regs[], int regnum) {
  return this_saved_regs[regnum].real_register >= 0 && this_saved_regs[regnum].location == -1;
}

void trad_frame_set_value(trad_frame_saved_reg this_saved_regs[], int regnum, LONGEST val) {
  this_saved_regs[regnum].real_register = -1;
  this_saved_regs[regnum].location = val;
}

void trad_frame_set_unknown(trad_frame_saved_reg this_saved_regs[], int regnum) {
  this_saved_regs[regnum].real_register = -2;
  this_saved_regs[regnum].location = -1;
}

void trad_frame_set_reg_value(trad_frame_cache *this_trad_cache, int regnum, LONGEST val) {
  trad_frame_set_value(this_trad_cache->prev_regs, regnum, val);
}

void trad_frame_set_reg_realreg(trad_frame_cache *this_trad_cache, int regnum, int realreg) {
  this_trad_cache->prev_regs[regnum].real_register = realreg;
  this_trad_cache->prev_regs[regnum].location = -1;
}

void trad_frame_set_reg_addr(trad_frame_cache *this_trad_cache, int regnum, CORE_ADDR addr) {
  this_trad_cache->prev_regs[regnum].location = static_cast<LONGEST>(addr & 0xffffffffu);
}

value *trad_frame_get_prev_register(frame_record *this_frame,
                                    trad_frame_saved_reg this_saved_regs[], int regnum) {
  if (trad_frame_addr_p(this_saved_regs, regnum))
    return frame_unwind_got_memory(this_frame, regnum,
                                   static_cast<CORE_ADDR>(this_saved_regs[regnum].location));
  if (trad_frame_realreg_p(this_saved_regs, regnum))
    return frame_unwind_got_register(this_frame, regnum, this_saved_regs[regnum].real_register);
  if (trad_frame_value_p(this_saved_regs, regnum))
    return frame_unwind_got_constant(this_frame, regnum,
                                     static_cast<ULONGEST>(this_saved_regs[regnum].location));
  return frame_unwind_got_optimized(this_frame, regnum);
}

value *trad_frame_get_register(trad_frame_cache *this_trad_cache, frame_record *this_frame,
                               int regnum) {
  return trad_frame_get_prev_register(this_frame, this_trad_cache->prev_regs, regnum);
}

void trad_frame_set_id(trad_frame_cache *this_trad_cache, frame_id this_id) {
  this_trad_cache->this_id = this_id;
}

void trad_frame_get_id(trad_frame_cache *this_trad_cache, frame_id *this_id) {
  *this_id = this_trad_cache->this_id;
}

void trad_frame_set_this_base(trad_frame_cache *this_trad_cache, CORE_ADDR this_base) {
  this_trad_cache->this_base = this_base;
}

CORE_ADDR trad_frame_get_this_base(trad_frame_cache *this_trad_cache) {
  return this_trad_cache->this_base;
}
