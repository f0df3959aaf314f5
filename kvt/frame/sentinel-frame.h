// The sentinel frame: inward of frame 0, it hands out the thread's registers
// from the register cache.
#ifndef KVT_FRAME_SENTINEL_FRAME_H
#define KVT_FRAME_SENTINEL_FRAME_H

#include "kvt/frame/frame-unwind.h"

void *sentinel_frame_cache(regcache *cache);
extern const frame_unwind sentinel_frame_unwind;

#endif
