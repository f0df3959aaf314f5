// Searching target memory for a byte pattern (the "find" command's engine).
#ifndef KVT_TARGET_FINDCMD_H
#define KVT_TARGET_FINDCMD_H

#include "kvt/target/target.h"


// Both return 1 with *FOUND_ADDRP set, 0 when the pattern is absent, -1
// when memory could not be read.
int target_search_memory(CORE_ADDR start_addr, ULONGEST search_space_len, const kvt_byte *pattern,
                         ULONGEST pattern_len, CORE_ADDR *found_addrp);
// The search through OPS's memory reads, for layers without their own.
int simple_search_memory(target_ops *ops, CORE_ADDR start_addr, ULONGEST search_space_len,
                         const kvt_byte *pattern, ULONGEST pattern_len, CORE_ADDR *found_addrp);

#endif
