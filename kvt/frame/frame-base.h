// Frame bases: where a normal frame's base, locals and arguments are, found
// per architecture through a list of sniffers and a default.
#ifndef KVT_FRAME_FRAME_BASE_H
#define KVT_FRAME_FRAME_BASE_H

#include "kvt/frame/frame.h"

// Describes a frame-base method as three functions that share one cache slot, and the sniffer type
// that selects a method for a frame.
typedef CORE_ADDR(frame_this_base_ftype)(frame_record *this_frame, void **this_base_cache);
typedef CORE_ADDR(frame_this_locals_ftype)(frame_record *this_frame, void **this_base_cache);
typedef CORE_ADDR(frame_this_args_ftype)(frame_record *this_frame, void **this_base_cache);

struct frame_base {
  // When this is the frame's own unwinder, the functions receive the prologue cache it has already
  // filled; otherwise they get a slot of their own.
  const frame_unwind *unwind;
  frame_this_base_ftype *this_base;
  frame_this_locals_ftype *this_locals;
  frame_this_args_ftype *this_args;
};

// Returns null to decline the frame, which passes it to the next sniffer.
typedef const frame_base *(frame_base_sniffer_ftype)(frame_record *this_frame);

void frame_base_append_sniffer(kvtarch *arch, frame_base_sniffer_ftype *sniffer);
void frame_base_set_default(kvtarch *arch, const frame_base *def);
const frame_base *frame_base_find_by_frame(frame_record *this_frame);

CORE_ADDR default_frame_base_address(frame_record *this_frame, void **this_cache);
CORE_ADDR default_frame_locals_address(frame_record *this_frame, void **this_cache);
CORE_ADDR default_frame_args_address(frame_record *this_frame, void **this_cache);
extern const frame_base default_frame_base;

#endif
