/*
 * Allocates and grows blocks made of a count header followed by elements, for heap, stack-born and
 * collected vectors alike. The reserve entry points differ in element layout and in exact or spare
 * growth, and all end in reserve_1, which takes the new slot count from calculate_allocation and
 * reallocates the block. A stack block must first be registered, which puts it in the shared list
 * stack_vecs; its first growth or its release takes it off that list, and from then on it is
 * treated as a heap block. The list is unguarded state for the whole process.
 */
#include "libpqz/vec.h"

#include "libmerrow/libmerrow.h"
#include "libpqz/diagnostic.h"

#include <cstdlib>
#include <cstring>

namespace {

// Stack blocks still on their owners' stacks, newest last.
vec_prefix *stack_vecs = nullptr;

constexpr size_t P_OFFSET = offsetof(vec_prefix, vec);
constexpr size_t P_SIZE = sizeof(void *);

// Growth must really be needed: a block that already has room for RESERVE more aborts here, so
// callers test first. Without EXACT the size goes from 0 to 4, doubles below 16 and then grows by
// half, but is at least num + reserve: a full block of 16 asked for 1 gets 24, a full block of 4
// asked for 10 gets 14.
unsigned calculate_allocation(const vec_prefix *pfx, int reserve, bool exact) {
  unsigned alloc = 0, num = 0;
  if (reserve < 0)
    fancy_abort(__FILE__, __LINE__, "calculate_allocation");
  if (pfx != nullptr) {
    alloc = pfx->alloc;
    num = pfx->num;
  } else if (reserve == 0) {
    return 0;
  }
  if (!(alloc - num < static_cast<unsigned>(reserve)))
    fancy_abort(__FILE__, __LINE__, "calculate_allocation");
  if (exact) {
    alloc = num + static_cast<unsigned>(reserve);
  } else {
    if (alloc == 0)
      alloc = 4;
    else if (alloc < 16)
      alloc = alloc * 2;
    else
      alloc = alloc * 3 / 2;
    if (alloc < num + static_cast<unsigned>(reserve))
      alloc = num + static_cast<unsigned>(reserve);
  }
  return alloc;
}

using realloc_fn = void *(*)(void *, size_t);
using free_fn = void (*)(void *);

void *reserve_1(void *vec, int reserve, size_t vec_offset, size_t elt_size, bool exact, realloc_fn grow,
                free_fn release) {
  vec_prefix *pfx = static_cast<vec_prefix *>(vec);
  unsigned alloc = calculate_allocation(pfx, reserve, exact);
  if (alloc == 0) {
    if (pfx != nullptr)
      release(pfx);
    return nullptr;
  }
  // The block may move, so the header is written through the new pointer. Reallocation keeps the
  // old count; a fresh block has none and needs the zero.
  vec = grow(vec, vec_offset + alloc * elt_size);
  static_cast<vec_prefix *>(vec)->alloc = alloc;
  if (pfx == nullptr)
    static_cast<vec_prefix *>(vec)->num = 0;
  return vec;
}

void *heap_reserve_1(void *vec, int reserve, size_t vec_offset, size_t elt_size, bool exact) {
  return reserve_1(vec, reserve, vec_offset, elt_size, exact, xrealloc, free);
}

void *gc_reserve_1(void *vec, int reserve, size_t vec_offset, size_t elt_size, bool exact) {
  return reserve_1(vec, reserve, vec_offset, elt_size, exact, ggc_realloc_stat, ggc_free);
}

// Removes VEC from the stack list; false when it is not there.
bool forget_stack_vec(void *vec) {
  for (unsigned ix = stack_vecs != nullptr ? stack_vecs->num : 0; ix > 0; --ix)
    if (stack_vecs->vec[ix - 1] == vec) {
      // The last entry fills the gap, so the list does not keep its order.
      stack_vecs->vec[ix - 1] = stack_vecs->vec[--stack_vecs->num];
      return true;
    }
  return false;
}

void *stack_reserve_1(void *vec, int reserve, size_t vec_offset, size_t elt_size, bool exact) {
  if (!forget_stack_vec(vec))
    return heap_reserve_1(vec, reserve, vec_offset, elt_size, exact);
  // Move to the heap; the stack storage stays with its owner.
  vec_prefix *old = static_cast<vec_prefix *>(vec);
  // Growing from null makes the old elements part of the request: a full stack block of 8 that
  // needs 1 more asks for 9 and gets 9 slots. The count and elements must then be copied by hand,
  // since the stack block cannot be reallocated.
  void *newvec = heap_reserve_1(nullptr, reserve + static_cast<int>(old->num), vec_offset, elt_size, exact);
  if (newvec != nullptr) {
    static_cast<vec_prefix *>(newvec)->num = old->num;
    std::memcpy(static_cast<char *>(newvec) + vec_offset, static_cast<char *>(vec) + vec_offset,
                old->num * elt_size);
  }
  return newvec;
}

} // namespace

void *vec_heap_p_reserve(void *vec, int reserve) { return heap_reserve_1(vec, reserve, P_OFFSET, P_SIZE, false); }
void *vec_heap_p_reserve_exact(void *vec, int reserve) {
  return heap_reserve_1(vec, reserve, P_OFFSET, P_SIZE, true);
}
void *vec_heap_o_reserve(void *vec, int reserve, size_t vec_offset, size_t elt_size) {
  return heap_reserve_1(vec, reserve, vec_offset, elt_size, false);
}
void *vec_heap_o_reserve_exact(void *vec, int reserve, size_t vec_offset, size_t elt_size) {
  return heap_reserve_1(vec, reserve, vec_offset, elt_size, true);
}
void *vec_stack_p_reserve(void *vec, int reserve) { return stack_reserve_1(vec, reserve, P_OFFSET, P_SIZE, false); }
void *vec_stack_p_reserve_exact(void *vec, int reserve) {
  return stack_reserve_1(vec, reserve, P_OFFSET, P_SIZE, true);
}
void *vec_stack_o_reserve(void *vec, int reserve, size_t vec_offset, size_t elt_size) {
  return stack_reserve_1(vec, reserve, vec_offset, elt_size, false);
}
void *vec_stack_o_reserve_exact(void *vec, int reserve, size_t vec_offset, size_t elt_size) {
  return stack_reserve_1(vec, reserve, vec_offset, elt_size, true);
}
void *vec_gc_p_reserve(void *vec, int reserve) { return gc_reserve_1(vec, reserve, P_OFFSET, P_SIZE, false); }
void *vec_gc_p_reserve_exact(void *vec, int reserve) { return gc_reserve_1(vec, reserve, P_OFFSET, P_SIZE, true); }
void *vec_gc_o_reserve(void *vec, int reserve, size_t vec_offset, size_t elt_size) {
  return gc_reserve_1(vec, reserve, vec_offset, elt_size, false);
}
void *vec_gc_o_reserve_exact(void *vec, int reserve, size_t vec_offset, size_t elt_size) {
  return gc_reserve_1(vec, reserve, vec_offset, elt_size, true);
}

// SPACE must hold the header and ALLOC slots. Until the block is registered, growing or freeing it
// would pass a stack address to the heap functions.
void *vec_stack_p_reserve_exact_1(int alloc, void *space) {
  if (stack_vecs == nullptr || stack_vecs->num == stack_vecs->alloc)
    stack_vecs = static_cast<vec_prefix *>(vec_heap_p_reserve(stack_vecs, 1));
  stack_vecs->vec[stack_vecs->num++] = space;
  vec_prefix *pfx = static_cast<vec_prefix *>(space);
  pfx->num = 0;
  pfx->alloc = static_cast<unsigned>(alloc);
  return space;
}

// Serves heap blocks too: whatever is not in the stack list goes to free, which accepts null.
void vec_stack_free(void *vec) {
  if (!forget_stack_vec(vec))
    std::free(vec);
}

void vec_assert_fail(const char *op, const char *struct_name, const char *file, unsigned line,
                     const char *function) {
  internal_error("vector %s %s domain error, in %s at %s:%u", struct_name, op, function, trim_filename(file), line);
}

void dump_vec_loc_statistics() {}

void *ggc_internal_alloc_stat(size_t size) { return xmalloc(size); }
void *ggc_alloc_typed_stat(int, size_t size) { return xmalloc(size); }
void *ggc_internal_cleared_alloc_stat(size_t size) { return xcalloc(size, 1); }
void *ggc_realloc_stat(void *block, size_t size) { return xrealloc(block, size); }
void ggc_free(void *block) { std::free(block); }
