// Unwinders: per-architecture lists of frame_unwind records, tried in order
// until one's sniffer accepts a frame, and the value builders their
// prev_register operations answer with.
#ifndef KVT_FRAME_FRAME_UNWIND_H
#define KVT_FRAME_FRAME_UNWIND_H

#include "kvt/frame/frame.h"

typedef int(frame_sniffer_ftype)(const frame_unwind *self, frame_record *this_frame,
                                 void **this_prologue_cache);
typedef void(frame_this_id_ftype)(frame_record *this_frame, void **this_prologue_cache,
                                  frame_id *this_id);
typedef value *(frame_prev_register_ftype)(frame_record *this_frame,
                                           void **this_prologue_cache, int regnum);
typedef void(frame_dealloc_cache_ftype)(frame_record *self, void *this_cache);
typedef kvtarch *(frame_prev_arch_ftype)(frame_record *this_frame, void **this_prologue_cache);
typedef enum unwind_stop_reason(frame_unwind_stop_reason_ftype)(frame_record *this_frame,
                                                                void **this_prologue_cache);

struct frame_unwind {
  enum frame_type type;
  frame_this_id_ftype *this_id;
  frame_prev_register_ftype *prev_register;
  const void *unwinder_data;
  frame_sniffer_ftype *sniffer;
  frame_dealloc_cache_ftype *release_cache;
  frame_prev_arch_ftype *prev_arch;
  // Why the chain ends at this frame, when the unwinder knows it cannot
  // find the caller; none: the frame's identity alone decides.
  frame_unwind_stop_reason_ftype *stop_reason = nullptr;
};

int default_frame_sniffer(const frame_unwind *self, frame_record *this_frame,
                          void **this_prologue_cache);
void frame_unwind_prepend_unwinder(kvtarch *arch, const frame_unwind *unwinder);
void frame_unwind_append_unwinder(kvtarch *arch, const frame_unwind *unwinder);
void frame_unwind_find_by_frame(frame_record *this_frame, void **this_cache);

value *frame_unwind_got_optimized(frame_record *frame, int regnum);
value *frame_unwind_got_register(frame_record *frame, int regnum, int new_regnum);
value *frame_unwind_got_memory(frame_record *frame, int regnum, CORE_ADDR addr);
value *frame_unwind_got_constant(frame_record *frame, int regnum, ULONGEST val);
value *frame_unwind_got_bytes(frame_record *frame, int regnum, const unsigned char *buf);
value *frame_unwind_got_address(frame_record *frame, int regnum, CORE_ADDR addr);

#endif
