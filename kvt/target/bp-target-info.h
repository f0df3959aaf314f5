// What the target stack needs of a placed software breakpoint: where it
// went and the bytes it covers.  The breakpoint module fills it in; it
// lives here so that the target layers need not see breakpoint records.
#ifndef KVT_TARGET_BP_TARGET_INFO_H
#define KVT_TARGET_BP_TARGET_INFO_H

#include "kvt/observer.h"

struct address_space;

enum { BREAKPOINT_MAX = 16 };

struct bp_target_info {
  address_space *placed_address_space;
  CORE_ADDR placed_address;
  unsigned char shadow_contents[BREAKPOINT_MAX];
  int shadow_len;
  int placed_size;
};

#endif
