// Chunked allocation pool: many small objects, freed all at once or cut back
// to an earlier object.  Exhaustion is a null result, never an exit.
#ifndef LIBMERROW_OBJALLOC_H
#define LIBMERROW_OBJALLOC_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

struct objalloc {
  char *current_ptr;
  size_t current_space;
  void *chunks; // newest chunk first
};

// Every object is aligned to this many bytes (what pointers and doubles need
// on this host), and every request is rounded up to a multiple of it.
#define OBJALLOC_ALIGN 8
// Size of a normal chunk, header included.
#define OBJALLOC_CHUNK_SIZE 4064
// Requests of this many bytes or more that do not fit get a chunk of their own.
#define OBJALLOC_BIG_REQUEST 512

struct objalloc *objalloc_create(void);
void *_objalloc_alloc(struct objalloc *pool, size_t size);
void objalloc_free(struct objalloc *pool);
void objalloc_free_block(struct objalloc *pool, void *block);

// The pointer-bump fast path; everything else goes to _objalloc_alloc.
static inline void *objalloc_alloc(struct objalloc *pool, size_t size) {
  size_t rounded = (size + OBJALLOC_ALIGN - 1) & ~(size_t)(OBJALLOC_ALIGN - 1);
  if (rounded == 0 || rounded < size)
    return _objalloc_alloc(pool, size);
  if (rounded <= pool->current_space) {
    void *p = pool->current_ptr;
    pool->current_ptr += rounded;
    pool->current_space -= rounded;
    return p;
  }
  return _objalloc_alloc(pool, rounded);
}

#ifdef __cplusplus
}
#endif

#endif
