// Inline frames: every inlined function at a pc gets its own frame on top of
// the real frame, and a per-thread state hides those that begin exactly at
// the stop pc until the user steps into them.
#ifndef KVT_FRAME_INLINE_FRAME_H
#define KVT_FRAME_INLINE_FRAME_H

#include "kvt/frame/frame-unwind.h"

extern const frame_unwind inline_frame_unwind;

void skip_inline_frames(ptid_t ptid);
void step_into_inline_frame(ptid_t ptid);
int inline_skipped_frames(ptid_t ptid);
symbol *inline_skipped_symbol(ptid_t ptid);
void clear_inline_frame_state(ptid_t ptid);
int frame_inlined_callees(frame_record *this_frame);

#endif
