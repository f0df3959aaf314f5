// Dummy frames: the frames the debugger pushes to call a function of the
// program, recognised by their identity and unwound from the thread state
// saved before the call.
#ifndef KVT_FRAME_DUMMY_FRAME_H
#define KVT_FRAME_DUMMY_FRAME_H

#include "kvt/frame/frame-unwind.h"

struct inferior_thread_state;

void dummy_frame_push(inferior_thread_state *caller_state, const frame_id *dummy_id);
void dummy_frame_pop(frame_id dummy_id);
void cleanup_dummy_frames(void);
int deprecated_pc_in_call_dummy(kvtarch *arch, CORE_ADDR pc);
extern const frame_unwind dummy_frame_unwind;

#endif
