// An anonymous object file of an architecture, for tests and benchmarks
// that make types without a symbol file.
#ifndef TESTS_UNIT_KVT_TEST_OBJFILE_H
#define TESTS_UNIT_KVT_TEST_OBJFILE_H

#include "kvt/symtab/objfiles.h"

inline objfile *test_objfile_new(kvtarch *arch) {
  objfile *o = allocate_objfile(nullptr, 0);
  o->arch = arch;
  return o;
}

inline void test_objfile_free(objfile *o) {
  if (o != nullptr)
    free_objfile(o);
}

#endif
