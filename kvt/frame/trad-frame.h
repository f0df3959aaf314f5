// Saved-register tables: for every register of a frame, where the caller's
// value is (the same register, another register, a stack slot, a known
// value, or unknown); and trad_frame_cache, such a table with the frame's
// base and identity, for simple unwinders.
#ifndef KVT_FRAME_TRAD_FRAME_H
#define KVT_FRAME_TRAD_FRAME_H

#include "kvt/frame/frame.h"

struct trad_frame_saved_reg {
  LONGEST location;
  int real_register;
};

trad_frame_saved_reg *trad_frame_alloc_saved_regs(frame_record *this_frame);
int trad_frame_value_p(trad_frame_saved_reg this_saved_regs[], int regnum);
int trad_frame_addr_p(trad_frame_saved_reg this_saved_regs[], int regnum);
int trad_frame_realreg_p(trad_frame_saved_reg this_saved_regs[], int regnum);
void trad_frame_set_value(trad_frame_saved_reg this_saved_regs[], int regnum, LONGEST val);
void trad_frame_set_unknown(trad_frame_saved_reg this_saved_regs[], int regnum);
value *trad_frame_get_prev_register(frame_record *this_frame,
                                    trad_frame_saved_reg this_saved_regs[], int regnum);

struct trad_frame_cache;
trad_frame_cache *trad_frame_cache_zalloc(frame_record *this_frame);
void trad_frame_set_reg_value(trad_frame_cache *this_cache, int regnum, LONGEST val);
void trad_frame_set_reg_realreg(trad_frame_cache *this_cache, int regnum, int realreg);
void trad_frame_set_reg_addr(trad_frame_cache *this_cache, int regnum, CORE_ADDR addr);
void trad_frame_set_id(trad_frame_cache *this_cache, frame_id this_id);
void trad_frame_get_id(trad_frame_cache *this_cache, frame_id *this_id);
void trad_frame_set_this_base(trad_frame_cache *this_cache, CORE_ADDR this_base);
CORE_ADDR trad_frame_get_this_base(trad_frame_cache *this_cache);
value *trad_frame_get_register(trad_frame_cache *this_cache, frame_record *this_frame,
                               int regnum);

#endif
