// Class types for the C++ support tests, made on an architecture the way
// a symbol reader would describe them: a name, base classes first among
// the fields, and the bits that mark private and virtual bases.
#ifndef TESTS_UNIT_KVT_CP_TEST_TYPES_H
#define TESTS_UNIT_KVT_CP_TEST_TYPES_H

#include <initializer_list>

#include "kvt/value/kvttypes.h"

struct class_bases {
  std::initializer_list<type *> bases;
  std::initializer_list<int> private_bases = {};
  std::initializer_list<int> virtual_bases = {};
};

inline unsigned char *cp_test_field_bits(type *t, std::initializer_list<int> marked) {
  if (marked.size() == 0)
    return nullptr;
  auto *bits = static_cast<unsigned char *>(TYPE_ZALLOC(t, B_BYTES(TYPE_NFIELDS(t))));
  for (int i : marked)
    B_SET(bits, i);
  return bits;
}

// The caller keeps the type reachable (the architecture never frees it).
inline type *cp_test_class(kvtarch *arch, const char *name, const class_bases &b) {
  type *t = arch_composite_type(arch, name, TYPE_CODE_STRUCT);
  TYPE_NAME(t) = name;
  for (type *base : b.bases)
    append_composite_type_field(t, TYPE_NAME(base), base);
  ALLOCATE_CPLUS_STRUCT_TYPE(t);
  TYPE_CPLUS_SPECIFIC(t)->n_baseclasses = static_cast<short>(b.bases.size());
  TYPE_CPLUS_SPECIFIC(t)->private_field_bits = cp_test_field_bits(t, b.private_bases);
  TYPE_CPLUS_SPECIFIC(t)->virtual_field_bits = cp_test_field_bits(t, b.virtual_bases);
  return t;
}

// A function type returning RET and taking PARAMS (for any language's
// tests); the caller keeps it reachable.
inline type *test_function_type(kvtarch *arch, type *ret, std::initializer_list<type *> params) {
  type *t = arch_type(arch, TYPE_CODE_FUNC, 1, nullptr);
  TYPE_TARGET_TYPE(t) = ret;
  TYPE_NFIELDS(t) = static_cast<int>(params.size());
  TYPE_FIELDS(t) = static_cast<field *>(TYPE_ZALLOC(t, params.size() * sizeof(field)));
  int n = 0;
  for (type *p : params)
    TYPE_FIELD_TYPE(t, n++) = p;
  return t;
}

#endif
