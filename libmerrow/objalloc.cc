#include "libmerrow/objalloc.h"

#include <cstdint>
#include <cstdlib>

namespace {

// The header in front of every chunk.  A chunk holding one big object records
// where the pool's current pointer stood when the object was taken; a normal
// chunk records null.
struct chunk {
  chunk *next;
  char *current_ptr;
};

constexpr size_t header_size = (sizeof(chunk) + OBJALLOC_ALIGN - 1) & ~size_t{OBJALLOC_ALIGN - 1};
static_assert(header_size == sizeof(chunk));
constexpr size_t chunk_data = OBJALLOC_CHUNK_SIZE - header_size;

inline char *data_of(chunk *c) { return reinterpret_cast<char *>(c) + header_size; }
inline char *end_of_normal(chunk *c) { return reinterpret_cast<char *>(c) + OBJALLOC_CHUNK_SIZE; }

} // namespace

extern "C" {

objalloc *objalloc_create(void) {
  objalloc *pool = static_cast<objalloc *>(std::malloc(sizeof(objalloc)));
  if (pool == nullptr)
    return nullptr;
  chunk *c = static_cast<chunk *>(std::malloc(OBJALLOC_CHUNK_SIZE));
  if (c == nullptr) {
    std::free(pool);
    return nullptr;
  }
  c->next = nullptr;
  c->current_ptr = nullptr;
  pool->chunks = c;
  pool->current_ptr = data_of(c);
  pool->current_space = chunk_data;
  return pool;
}

void *_objalloc_alloc(objalloc *pool, size_t len) {
  // A zero-byte request still yields a distinct object.
  if (len == 0)
    len = 1;
  size_t rounded = (len + OBJALLOC_ALIGN - 1) & ~size_t{OBJALLOC_ALIGN - 1};
  if (rounded < len || rounded > SIZE_MAX - header_size)
    return nullptr;
  len = rounded;
  if (len <= pool->current_space) {
    void *p = pool->current_ptr;
    pool->current_ptr += len;
    pool->current_space -= len;
    return p;
  }
  if (len >= OBJALLOC_BIG_REQUEST) {
    chunk *c = static_cast<chunk *>(std::malloc(header_size + len));
    if (c == nullptr)
      return nullptr;
    c->next = static_cast<chunk *>(pool->chunks);
    c->current_ptr = pool->current_ptr;
    pool->chunks = c;
    return data_of(c);
  }
  chunk *c = static_cast<chunk *>(std::malloc(OBJALLOC_CHUNK_SIZE));
  if (c == nullptr)
    return nullptr;
  c->next = static_cast<chunk *>(pool->chunks);
  c->current_ptr = nullptr;
  pool->chunks = c;
  pool->current_ptr = data_of(c) + len;
  pool->current_space = chunk_data - len;
  return data_of(c);
}

void objalloc_free(objalloc *pool) {
  chunk *c = static_cast<chunk *>(pool->chunks);
  while (c != nullptr) {
    chunk *next = c->next;
    std::free(c);
    c = next;
  }
  std::free(pool);
}

void objalloc_free_block(objalloc *pool, void *block) {
  char *b = static_cast<char *>(block);
  // Find the chunk holding the block, remembering the newest normal chunk
  // passed on the way.  Pointers are compared as integers: the chunks are
  // separate allocations.
  auto addr = [](const void *p) { return reinterpret_cast<uintptr_t>(p); };
  chunk *small = nullptr;
  chunk *p = static_cast<chunk *>(pool->chunks);
  for (; p != nullptr; p = p->next) {
    if (p->current_ptr == nullptr) {
      if (addr(b) > addr(p) && addr(b) < addr(end_of_normal(p)))
        break;
      small = p;
    } else if (b == data_of(p)) {
      break;
    }
  }
  if (p == nullptr)
    std::abort();

  if (p->current_ptr == nullptr) {
    // The block is inside a normal chunk: everything newer goes, apart from
    // big chunks older than the block that were taken after the newest
    // abandoned normal chunk.
    chunk *q = static_cast<chunk *>(pool->chunks);
    chunk *first = nullptr;
    while (q != p) {
      chunk *next = q->next;
      if (small != nullptr) {
        if (small == q)
          small = nullptr;
        std::free(q);
      } else if (addr(q->current_ptr) > addr(b)) {
        std::free(q);
      } else if (first == nullptr) {
        first = q;
      }
      q = next;
    }
    if (first == nullptr)
      first = p;
    pool->chunks = first;
    pool->current_ptr = b;
    pool->current_space = static_cast<size_t>(end_of_normal(p) - b);
  } else {
    // The block is a big chunk of its own: it and all newer chunks go, and
    // allocation resumes where the pool stood when it was taken.
    char *current = p->current_ptr;
    chunk *q = static_cast<chunk *>(pool->chunks);
    while (q != p) {
      chunk *next = q->next;
      std::free(q);
      q = next;
    }
    chunk *head = p->next;
    std::free(p);
    pool->chunks = head;
    chunk *n = head;
    while (n != nullptr && n->current_ptr != nullptr)
      n = n->next;
    pool->current_ptr = current;
    pool->current_space = n != nullptr ? static_cast<size_t>(end_of_normal(n) - current) : 0;
  }
}

} // extern "C"
