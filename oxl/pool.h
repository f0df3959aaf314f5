// Chunked allocation pools: memory that lives as long as its owner (an open
// file or a hash table) and is freed as a whole, or cut back to an earlier
// block together with everything allocated after it.
#ifndef OXL_POOL_H
#define OXL_POOL_H

#include <cstddef>

struct oxl_pool;

oxl_pool *oxl_pool_create();
// Null when the heap refuses.  Blocks are aligned for any scalar.
void *oxl_pool_alloc(oxl_pool *, size_t size);
void oxl_pool_free(oxl_pool *);
// Frees the block and every block allocated after it.
void oxl_pool_free_block(oxl_pool *, void *block);

#endif
