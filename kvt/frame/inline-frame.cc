// Inline frames and the per-thread state that hides, right after a stop,
// the inlined functions that begin exactly at the stop pc.
#include "kvt/frame/inline-frame.h"

#include <vector>

#include "kvt/frame/blockframe.h"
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
#include "kvt/frame/frame-symbols.h"
#include "kvt/symtab/addrmap.h"

struct inline_state {
  ptid_t ptid;
  int skipped_frames;
  CORE_ADDR stop_pc;
  symbol *skipped_symbol;
};

// Few threads stop at once; a vector searched from the front serves.
static std::vector<inline_state> inline_states;

static void remove_state(size_t i) {
  inline_states[i] = inline_states.back();
  inline_states.pop_back();
}

// The thread's state while its pc is still the one it was made at; a stale
// state is dropped on the way.
static inline_state *find_inline_frame_state(ptid_t ptid) {
  for (size_t i = 0; i < inline_states.size(); i++) {
    if (!ptid_equal(inline_states[i].ptid, ptid))
      continue;
    regcache *cache = get_thread_regcache(ptid);
    CORE_ADDR current_pc = regcache_read_pc(cache);
    if (current_pc != inline_states[i].stop_pc) {
      remove_state(i);
      return nullptr;
    }
    return &inline_states[i];
  }
  return nullptr;
}

static inline_state *allocate_inline_frame_state(ptid_t ptid) {
  inline_states.push_back({ptid, 0, 0, nullptr});
  return &inline_states.back();
}

void clear_inline_frame_state(ptid_t ptid) {
  if (ptid_equal(ptid, minus_one_ptid)) {
    std::vector<inline_state>().swap(inline_states);
    return;
  }
  if (ptid_is_pid(ptid)) {
    int pid = ptid_get_pid(ptid);
    std::vector<inline_state> kept;
    for (const inline_state &s : inline_states)
      if (ptid_get_pid(s.ptid) != pid)
        kept.push_back(s);
    inline_states.swap(kept);
    return;
  }
  for (size_t i = 0; i < inline_states.size(); i++)
    if (ptid_equal(inline_states[i].ptid, ptid)) {
      remove_state(i);
      return;
    }
}

// Whether PC enters BLOCK: the instruction before it belongs elsewhere.
static int block_starting_point_at(CORE_ADDR pc, block *bl) {
  blockvector *bv = blockvector_for_pc(pc, nullptr);
  if (bv == nullptr || BLOCKVECTOR_MAP(bv) == nullptr)
    return 0;
  block *new_block = static_cast<block *>(addrmap_find(BLOCKVECTOR_MAP(bv), pc - 1));
  if (new_block == nullptr)
    return 1;
  if (new_block == bl || contained_in(new_block, bl))
    return 0;
  // The previous instruction is in another function, or in the block's
  // caller before the inlined code begins.
  return 1;
}

static int inline_frame_sniffer(const frame_unwind *, frame_record *this_frame, void **) {
  inline_state *state = find_inline_frame_state(inferior_ptid);
  CORE_ADDR this_pc = get_frame_address_in_block(this_frame);
  block *frame_block = block_for_pc(this_pc);
  if (frame_block == nullptr)
    return 0;

  int depth = 0;
  for (block *cur = frame_block; BLOCK_SUPERBLOCK(cur) != nullptr; cur = BLOCK_SUPERBLOCK(cur))
    if (block_inlined_p(cur))
      depth++;

  // The inlined functions that already have frames inward of this one.
  frame_record *next_frame = get_next_frame(this_frame);
  while (next_frame != nullptr && get_frame_type(next_frame) == INLINE_FRAME) {
    kvt_assert(depth > 0);
    depth--;
    next_frame = get_next_frame(next_frame);
  }

  // Those hidden at the stop, at the thread's frame 0 (a walk's chain
  // begins at a frame with no inline frame inward of it).
  if (next_frame == nullptr && state != nullptr && state->skipped_frames > 0 &&
      frame_of_thread_chain(this_frame)) {
    kvt_assert(depth >= state->skipped_frames);
    depth -= state->skipped_frames;
  }
  return depth != 0;
}

static void inline_frame_this_id(frame_record *this_frame, void **, frame_id *this_id) {
  // The real frame the function is inlined into lies outward, and exists:
  // this frame is not the last one.  The unchecked step keeps that true
  // under the backtrace limit.
  *this_id = get_frame_id(get_prev_frame_1(this_frame));
  kvt_assert(frame_id_p (*this_id));
  kvt_assert(!frame_id_eq (*this_id, outer_frame_id));
  symbol *func = get_frame_function(this_frame);
  kvt_assert(func != NULL);
  this_id->code_addr = BLOCK_START(SYMBOL_BLOCK_VALUE(func));
  this_id->inline_depth++;
}

static value *inline_frame_prev_register(frame_record *this_frame, void **, int regnum) {
  // An inlined function's caller sees exactly the inlined frame's registers.
  return get_frame_register_value(this_frame, regnum);
}

const frame_unwind inline_frame_unwind = {INLINE_FRAME,         inline_frame_this_id,
                                          inline_frame_prev_register, nullptr,
                                          inline_frame_sniffer, nullptr,
                                          nullptr};

void skip_inline_frames(ptid_t ptid) {
  kvt_assert(find_inline_frame_state (ptid) == NULL);
  CORE_ADDR this_pc = get_frame_pc(get_current_frame());
  block *frame_block = block_for_pc(this_pc);
  int skip_count = 0;
  symbol *last_sym = nullptr;
  if (frame_block != nullptr) {
    for (block *cur = frame_block; BLOCK_SUPERBLOCK(cur) != nullptr;
         cur = BLOCK_SUPERBLOCK(cur)) {
      if (!block_inlined_p(cur))
        continue;
      if (BLOCK_START(cur) == this_pc || block_starting_point_at(this_pc, cur)) {
        skip_count++;
        last_sym = BLOCK_FUNCTION(cur);
      } else
        break;
    }
  }
  inline_state *state = allocate_inline_frame_state(ptid);
  state->skipped_frames = skip_count;
  state->stop_pc = this_pc;
  state->skipped_symbol = last_sym;
  if (skip_count != 0)
    reinit_frame_cache();
}

void step_into_inline_frame(ptid_t ptid) {
  inline_state *state = find_inline_frame_state(ptid);
  kvt_assert(state != NULL && state->skipped_frames > 0);
  state->skipped_frames--;
  reinit_frame_cache();
}

int inline_skipped_frames(ptid_t ptid) {
  inline_state *state = find_inline_frame_state(ptid);
  return state != nullptr ? state->skipped_frames : 0;
}

symbol *inline_skipped_symbol(ptid_t ptid) {
  inline_state *state = find_inline_frame_state(ptid);
  kvt_assert(state != NULL);
  return state->skipped_symbol;
}

int frame_inlined_callees(frame_record *this_frame) {
  int inline_count = 0;
  frame_record *next_frame = get_next_frame(this_frame);
  for (; next_frame != nullptr && get_frame_type(next_frame) == INLINE_FRAME;
       next_frame = get_next_frame(next_frame))
    inline_count++;
  if (next_frame == nullptr && frame_of_thread_chain(this_frame))
    inline_count += inline_skipped_frames(inferior_ptid);
  return inline_count;
}
