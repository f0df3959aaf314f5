// Byte cache: each distinct byte string stored once, callers share the copy.
// An object file keeps one for partial symbols, one for macro definitions and
// one for file names; everything stored goes when the cache is freed.
#ifndef KVT_SYMTAB_BCACHE_H
#define KVT_SYMTAB_BCACHE_H

#include <cstddef>

struct bcache;

typedef unsigned long (*bcache_hash_fn)(const void *addr, int length);
typedef int (*bcache_compare_fn)(const void *stored, const void *addr, int length);

// Null functions select hash and bcache_compare.
struct bcache *bcache_xmalloc(bcache_hash_fn hash_function, bcache_compare_fn compare_function);
// The shared copy of LENGTH bytes at ADDR; *ADDED (when given) says whether
// they were new.
const void *bcache_full(const void *addr, int length, struct bcache *cache, int *added);
const void *bcache(const void *addr, int length, struct bcache *cache);
void bcache_xfree(struct bcache *cache);
int bcache_memory_used(struct bcache *cache);
void print_bcache_statistics(struct bcache *cache, const char *type);
int bcache_compare(const void *stored, const void *addr, int length);

// The byte hash shared by the caches and the partial symbols.
unsigned long hash(const void *addr, int length);
unsigned long hash_continue(const void *addr, int length, unsigned long h);

// Counters for the tests and the statistics.
struct bcache_counts {
  unsigned long long buckets;
  unsigned long unique_count;
  long total_count;
  unsigned long expand_count;
  unsigned long half_hash_miss_count;
};
bcache_counts bcache_get_counts(const struct bcache *cache);

#endif
