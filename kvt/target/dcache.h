// The target data cache: copies of target memory in 64-byte lines for one
// thread at a time, used for cacheable memory regions and for stack
// accesses.  Writes go through to the target and update cached lines.
#ifndef KVT_TARGET_DCACHE_H
#define KVT_TARGET_DCACHE_H

#include "kvt/format.h"
#include "kvt/observer.h"

struct dcache_struct;
typedef dcache_struct DCACHE;
struct target_ops;

enum { LINE_SIZE_POWER = 6, LINE_SIZE = 1 << LINE_SIZE_POWER, DCACHE_SIZE = 4096 };

extern DCACHE *target_dcache;
extern int stack_cache_enabled_p;

DCACHE *dcache_init(void);
void dcache_free(DCACHE *dcache);
void dcache_invalidate(DCACHE *dcache);
void target_dcache_invalidate(void);
// Changes each time the target's cache is emptied (memory may have changed
// behind the debugger's back): for other copies of target memory.
unsigned long target_dcache_invalidations(void);
int dcache_xfer_memory(target_ops *ops, DCACHE *dcache, CORE_ADDR memaddr, unsigned char *myaddr,
                       int len, int should_write);
void dcache_update(DCACHE *dcache, CORE_ADDR memaddr, const unsigned char *myaddr, int len);

// Inspection, for tests: lines in use and the sum of their hits.
int dcache_line_count(DCACHE *dcache);

#endif
