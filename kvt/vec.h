// Growable vectors: one heap block, a header then the elements; a null
// pointer is the empty vector.  DEF_VEC_P (T) declares the operations of a
// vector of T pointers, DEF_VEC_O (T) those of a vector of T records; they
// are named VEC_T_operation, as their checks report.
#ifndef KVT_VEC_H
#define KVT_VEC_H

#include <cstddef>
#include <cstring>

#include "kvt/defs.h"

void *vec_o_reserve(void *vec, int reserve, size_t vec_offset, size_t elt_size);
void *vec_p_reserve(void *vec, int reserve);

struct vec_prefix {
  unsigned num;
  unsigned alloc;
};

template <typename E> struct vec_block {
  vec_prefix prefix;
  E vec[1];
};

template <typename E> constexpr size_t vec_offset() { return offsetof(vec_block<E>, vec); }

[[noreturn]] void vec_assert_fail(const char *op, const char *cond);

#define VEC(T) VEC_##T

// Each DEF_VEC_* site defines every operation; a file uses only some of them.
#define VEC_OP [[maybe_unused]] static inline

#define DEF_VEC_COMMON(T, E)                                                                    \
  typedef E VEC_##T##_elt;                                                                      \
  typedef vec_block<E> VEC_##T;                                                                 \
  VEC_OP unsigned VEC_##T##_length(const VEC_##T *v) { return v ? v->prefix.num : 0; }          \
  VEC_OP int VEC_##T##_empty(const VEC_##T *v) { return VEC_##T##_length(v) == 0; }             \
  VEC_OP E &VEC_##T##_last(VEC_##T *v) {                                                        \
    if (!(v && v->prefix.num))                                                                  \
      vec_assert_fail("VEC_" #T "_last", "last");                                               \
    return v->vec[v->prefix.num - 1];                                                           \
  }                                                                                             \
  VEC_OP E &VEC_##T##_index(VEC_##T *v, unsigned ix) {                                          \
    if (!(v && ix < v->prefix.num))                                                             \
      vec_assert_fail("VEC_" #T "_index", "index");                                             \
    return v->vec[ix];                                                                          \
  }                                                                                             \
  VEC_OP int VEC_##T##_iterate(VEC_##T *v, unsigned ix, E *ptr) {                               \
    if (v && ix < v->prefix.num) {                                                              \
      *ptr = v->vec[ix];                                                                        \
      return 1;                                                                                 \
    }                                                                                           \
    return 0;                                                                                   \
  }                                                                                             \
  VEC_OP void VEC_##T##_replace(VEC_##T *v, unsigned ix, const VEC_##T##_elt &obj) {            \
    if (!(v && ix < v->prefix.num))                                                             \
      vec_assert_fail("VEC_" #T "_replace", "replace");                                         \
    v->vec[ix] = obj;                                                                           \
  }                                                                                             \
  VEC_OP E *VEC_##T##_quick_push(VEC_##T *v, const VEC_##T##_elt &obj) {                        \
    if (!(v && v->prefix.num < v->prefix.alloc))                                                \
      vec_assert_fail("VEC_" #T "_quick_push", "push");                                         \
    E *slot = &v->vec[v->prefix.num++];                                                         \
    *slot = obj;                                                                                \
    return slot;                                                                                \
  }                                                                                             \
  VEC_OP E *VEC_##T##_quick_insert(VEC_##T *v, unsigned ix, const VEC_##T##_elt &obj) {         \
    if (!(v && v->prefix.num < v->prefix.alloc))                                                \
      vec_assert_fail("VEC_" #T "_quick_insert", "insert");                                     \
    if (!(ix <= v->prefix.num))                                                                 \
      vec_assert_fail("VEC_" #T "_quick_insert", "insert");                                     \
    E *slot = &v->vec[ix];                                                                      \
    memmove(slot + 1, slot, (v->prefix.num++ - ix) * sizeof(E));                                \
    *slot = obj;                                                                                \
    return slot;                                                                                \
  }                                                                                             \
  VEC_OP E VEC_##T##_ordered_remove(VEC_##T *v, unsigned ix) {                                  \
    if (!(v && ix < v->prefix.num))                                                             \
      vec_assert_fail("VEC_" #T "_ordered_remove", "remove");                                   \
    E *slot = &v->vec[ix];                                                                      \
    E obj = *slot;                                                                              \
    memmove(slot, slot + 1, (--v->prefix.num - ix) * sizeof(E));                                \
    return obj;                                                                                 \
  }                                                                                             \
  VEC_OP E VEC_##T##_unordered_remove(VEC_##T *v, unsigned ix) {                                \
    if (!(v && ix < v->prefix.num))                                                             \
      vec_assert_fail("VEC_" #T "_unordered_remove", "remove");                                 \
    E *slot = &v->vec[ix];                                                                      \
    E obj = *slot;                                                                              \
    *slot = v->vec[--v->prefix.num];                                                            \
    return obj;                                                                                 \
  }                                                                                             \
  VEC_OP E VEC_##T##_pop(VEC_##T *v) {                                                          \
    if (!(v && v->prefix.num))                                                                  \
      vec_assert_fail("VEC_" #T "_pop", "pop");                                                 \
    return v->vec[--v->prefix.num];                                                             \
  }                                                                                             \
  VEC_OP void VEC_##T##_truncate(VEC_##T *v, unsigned size) {                                   \
    if (!(v ? v->prefix.num >= size : !size))                                                   \
      vec_assert_fail("VEC_" #T "_truncate", "truncate");                                       \
    if (v)                                                                                      \
      v->prefix.num = size;                                                                     \
  }                                                                                             \
  VEC_OP void VEC_##T##_free(VEC_##T **v) {                                                     \
    xfree(*v);                                                                                  \
    *v = nullptr;                                                                               \
  }                                                                                             \
  VEC_OP int VEC_##T##_reserve(VEC_##T **v, int alloc) {                                        \
    unsigned room = *v ? (*v)->prefix.alloc - (*v)->prefix.num : 0;                             \
    int extend = room < (unsigned)(alloc < 0 ? -alloc : alloc);                                 \
    if (extend)                                                                                 \
      *v = static_cast<VEC_##T *>(vec_o_reserve(*v, alloc, vec_offset<E>(), sizeof(E)));        \
    return extend;                                                                              \
  }                                                                                             \
  VEC_OP E *VEC_##T##_safe_push(VEC_##T **v, const VEC_##T##_elt &obj) {                        \
    VEC_##T##_reserve(v, 1);                                                                    \
    return VEC_##T##_quick_push(*v, obj);                                                       \
  }                                                                                             \
  VEC_OP void VEC_##T##_safe_grow(VEC_##T **v, int size) {                                      \
    if (!(size >= 0 && VEC_##T##_length(*v) <= (unsigned)size))                                 \
      vec_assert_fail("VEC_" #T "_safe_grow", "grow");                                          \
    VEC_##T##_reserve(v, (int)VEC_##T##_length(*v) - size);                                     \
    if (*v)                                                                                     \
      (*v)->prefix.num = size;                                                                  \
  }

#define DEF_VEC_P(T) DEF_VEC_COMMON(T, T *)
#define DEF_VEC_O(T) DEF_VEC_COMMON(T, T)

#endif
