#include "oxl/pool.h"

#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

constexpr size_t kChunkSize = 4064;
constexpr size_t kAlign = alignof(std::max_align_t);

struct chunk {
  chunk *older;
  size_t size;
  size_t used;
  alignas(kAlign) unsigned char data[];
};

} // namespace

// Allocation is strictly sequential: a block that does not fit the newest
// chunk starts a new one, so "everything allocated after a block" is the
// rest of its chunk and every newer chunk.
struct oxl_pool {
  chunk *newest = nullptr;
};

oxl_pool *oxl_pool_create() { return new (std::nothrow) oxl_pool; }

void *oxl_pool_alloc(oxl_pool *pool, size_t size) {
  size = (size + kAlign - 1) & ~(kAlign - 1);
  if (size == 0) size = kAlign;
  chunk *c = pool->newest;
  if (!c || c->size - c->used < size) {
    size_t want = size > kChunkSize ? size : kChunkSize;
    if (want > SIZE_MAX - sizeof(chunk)) return nullptr;
    c = static_cast<chunk *>(std::malloc(sizeof(chunk) + want));
    if (!c) return nullptr;
    c->older = pool->newest;
    c->size = want;
    c->used = 0;
    pool->newest = c;
  }
  void *p = c->data + c->used;
  c->used += size;
  return p;
}

void oxl_pool_free(oxl_pool *pool) {
  if (!pool) return;
  for (chunk *c = pool->newest; c;) {
    chunk *older = c->older;
    std::free(c);
    c = older;
  }
  delete pool;
}

void oxl_pool_free_block(oxl_pool *pool, void *block) {
  unsigned char *b = static_cast<unsigned char *>(block);
  chunk *c = pool->newest;
  for (chunk *probe = c; probe; probe = probe->older)
    if (b >= probe->data && b < probe->data + probe->size) {
      while (c != probe) {
        chunk *older = c->older;
        std::free(c);
        c = older;
      }
      pool->newest = c;
      c->used = b - c->data;
      return;
    }
}
