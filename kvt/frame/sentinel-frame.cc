// The sentinel frame's unwinder: the registers of frame 0 are the register
// cache's, pseudo registers computed on the fly.
#include "kvt/frame/sentinel-frame.h"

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

// Lets code that unwinds from the sentinel frame reach the live register cache.
// sentinel_frame_cache wraps a regcache in this struct, and the unwinder methods get it back
// through the prologue cache pointer, so that pointer must be set before they run. Asking the
// sentinel for its previous register thus reads frame 0's value.
struct frame_unwind_cache {
  struct regcache *regcache;
};

// The wrapper lives on the frame obstack and only borrows the regcache.
void *sentinel_frame_cache(regcache *cache) {
  frame_unwind_cache *c = FRAME_OBSTACK_ZALLOC(frame_unwind_cache);
  c->regcache = cache;
  return c;
}

static value *sentinel_frame_prev_register(frame_record *this_frame, void **this_prologue_cache,
                                           int regnum) {
  frame_unwind_cache *cache = static_cast<frame_unwind_cache *>(*this_prologue_cache);
  kvtarch *arch = get_frame_arch(this_frame);
  value *v = allocate_value(register_type(arch, regnum));
  VALUE_LVAL(v) = lval_register;
  VALUE_REGNUM(v) = regnum;
  VALUE_FRAME_ID(v) = null_frame_id;
  regcache_cooked_read(cache->regcache, regnum, value_contents_raw(v));
  // The raw check is limited to numbers below kvtarch_num_regs; a pseudo register is computed by
  // the cooked read and skips it.
  if (regnum < kvtarch_num_regs(arch) && regcache_raw_unavailable_p(cache->regcache, regnum))
    set_value_unavailable(v, 1);
  return v;
}

static void sentinel_frame_this_id(frame_record *, void **, frame_id *) {
  // The sentinel's identity is fixed when it is made.
  internal_error(__FILE__, __LINE__, _("sentinel_frame_this_id called"));
}

// Frame 0's architecture is the register cache's, not one derived from the sentinel.
static kvtarch *sentinel_frame_prev_arch(frame_record *, void **this_prologue_cache) {
  frame_unwind_cache *cache = static_cast<frame_unwind_cache *>(*this_prologue_cache);
  return get_regcache_arch(cache->regcache);
}

const frame_unwind sentinel_frame_unwind = {SENTINEL_FRAME,
                                            sentinel_frame_this_id,
                                            sentinel_frame_prev_register,
                                            nullptr,
                                            nullptr,
                                            nullptr,
                                            sentinel_frame_prev_arch};
