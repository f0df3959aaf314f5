// Memory regions: how the debugger may access ranges of target memory (no
// access, read-write, read-only, write-only, flash), with which width and
// whether the data cache may hold them.  The list comes from the target's
// memory map or from the user's "mem" commands.
#ifndef KVT_TARGET_MEMATTR_H
#define KVT_TARGET_MEMATTR_H

#include <vector>

#include "kvt/observer.h"

enum mem_access_mode { MEM_NONE, MEM_RW, MEM_RO, MEM_WO, MEM_FLASH };

enum mem_access_width {
  MEM_WIDTH_UNSPECIFIED,
  MEM_WIDTH_8,
  MEM_WIDTH_16,
  MEM_WIDTH_32,
  MEM_WIDTH_64
};

struct mem_attrib {
  enum mem_access_mode mode;
  enum mem_access_width width;
  int hwbreak;
  int verify;
  int cache;
  int blocksize;
};

struct mem_region {
  CORE_ADDR lo;
  // End, exclusive; 0 is the top of the address space.
  CORE_ADDR hi;
  int number;
  int enabled_p;
  mem_attrib attrib;
};

// The region of an address; never null.  Outside every region it is a
// static record for the gap, overwritten by the next lookup.
mem_region *lookup_mem_region(CORE_ADDR addr);
void invalidate_target_mem_regions(void);
void mem_region_init(mem_region *region);
int mem_region_cmp(const void *x, const void *y);
int mem_region_lessthan(const mem_region &a, const mem_region &b);

extern int inaccessible_by_default;

#endif
