// Growable vectors of the drivers: a header of used and allocated slot
// counts followed by the elements in one block, reallocated as it grows.
// Heap vectors, vectors that start on the caller's stack and move to the
// heap, and collected-storage vectors (which this build keeps on the heap).
#ifndef LIBPQZ_VEC_H
#define LIBPQZ_VEC_H

#include <cstddef>
#include <type_traits>

struct vec_prefix {
  unsigned num;
  unsigned alloc;
  void *vec[1];
};

// Each returns the possibly moved block with room for RESERVE more
// elements; the "p" forms are vectors of pointers.
void *vec_heap_p_reserve(void *vec, int reserve);
void *vec_heap_p_reserve_exact(void *vec, int reserve);
void *vec_heap_o_reserve(void *vec, int reserve, size_t vec_offset, size_t elt_size);
void *vec_heap_o_reserve_exact(void *vec, int reserve, size_t vec_offset, size_t elt_size);
void *vec_stack_p_reserve(void *vec, int reserve);
void *vec_stack_p_reserve_exact(void *vec, int reserve);
void *vec_stack_o_reserve(void *vec, int reserve, size_t vec_offset, size_t elt_size);
void *vec_stack_o_reserve_exact(void *vec, int reserve, size_t vec_offset, size_t elt_size);
void *vec_gc_p_reserve(void *vec, int reserve);
void *vec_gc_p_reserve_exact(void *vec, int reserve);
void *vec_gc_o_reserve(void *vec, int reserve, size_t vec_offset, size_t elt_size);
void *vec_gc_o_reserve_exact(void *vec, int reserve, size_t vec_offset, size_t elt_size);

// Registers a block the caller placed on its stack, with ALLOC slots.
void *vec_stack_p_reserve_exact_1(int alloc, void *space);
void vec_stack_free(void *vec);
[[noreturn]] void vec_assert_fail(const char *op, const char *struct_name, const char *file, unsigned line,
                                  const char *function);
void dump_vec_loc_statistics();

// Collected storage: nothing is ever collected in this build.
void *ggc_internal_alloc_stat(size_t size);
void *ggc_alloc_typed_stat(int type, size_t size);
void *ggc_internal_cleared_alloc_stat(size_t size);
void *ggc_realloc_stat(void *block, size_t size);
void ggc_free(void *block);

// Typed access for the users.  T is copied as bytes.
template <class T> struct VEC {
  unsigned num;
  unsigned alloc;
  T vec[1];
};

template <class T> unsigned VEC_length(const VEC<T> *v) { return v != nullptr ? v->num : 0; }

template <class T>
T &VEC_index(VEC<T> *v, unsigned ix, const char *name, const char *function = __builtin_FUNCTION(),
             const char *file = __builtin_FILE(), unsigned line = __builtin_LINE()) {
  if (v == nullptr || ix >= v->num)
    vec_assert_fail("index", name, file, line, function);
  return v->vec[ix];
}

template <class T>
T *VEC_safe_push_heap(VEC<T> *&v, const T &obj, const char *name, const char *function = __builtin_FUNCTION(),
                      const char *file = __builtin_FILE(), unsigned line = __builtin_LINE()) {
  static_assert(std::is_trivially_copyable_v<T>);
  if (v == nullptr || v->num == v->alloc)
    v = static_cast<VEC<T> *>(vec_heap_o_reserve(v, 1, offsetof(VEC<T>, vec), sizeof(T)));
  if (v->num >= v->alloc)
    vec_assert_fail("push", name, file, line, function);
  T *slot = &v->vec[v->num++];
  *slot = obj;
  return slot;
}

template <class T> void VEC_free_heap(VEC<T> *&v) {
  vec_stack_free(v);
  v = nullptr;
}

#endif
