// Small symbol tables for the C++ lookup tests, made in the real symbol
// store: object files with a global block and files' static blocks,
// nested blocks, symbols added to a block.  The lookups start from
// cp_test_selected_block, since these tests have no frames.
#ifndef TESTS_UNIT_KVT_CP_TEST_SYMBOLS_H
#define TESTS_UNIT_KVT_CP_TEST_SYMBOLS_H

#include <cstring>
#include <vector>

#include "kvt/arch/kvtarch.h"
#include "kvt/cp/cp-namespace.h"
#include "kvt/cp/cp-support.h"
#include "kvt/symtab/block.h"
#include "kvt/symtab/dictionary.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symtab.h"
#include "tests/unit/kvt/test_objfile.h"
#include "kvt/value/kvttypes.h"
#include "libmerrow/objalloc.h"

namespace cptest {
// Blocks made here, whose expandable dictionaries are the heap's.
inline std::vector<block *> &built_blocks() {
  static std::vector<block *> v;
  return v;
}
inline std::vector<objfile *> &built_objfiles() {
  static std::vector<objfile *> v;
  return v;
}
} // namespace cptest

inline block *cp_test_block(block *superblock, symbol *function) {
  block *b = new block();
  cptest::built_blocks().push_back(b);
  b->superblock = superblock;
  b->function = function;
  b->dict = dict_create_linear_expandable();
  return b;
}

// The global block of O's first primary file.
inline block *cp_test_global_block(objfile *o) {
  symtab *s;
  ALL_OBJFILE_SYMTABS(o, s) {
    if (s->primary && BLOCKVECTOR(s) != nullptr)
      return BLOCKVECTOR_BLOCK(BLOCKVECTOR(s), GLOBAL_BLOCK);
  }
  return nullptr;
}

// A primary file of O whose block vector holds GLOBAL and a new static
// block; the static block.
inline block *cp_test_new_file(objfile *o, block *global) {
  block *stat = cp_test_block(global, nullptr);
  auto *bv = static_cast<blockvector *>(
      objalloc_alloc(o->objfile_obstack, sizeof(blockvector) + sizeof(block *)));
  bv->nblocks = 2;
  bv->map = nullptr;
  bv->block[GLOBAL_BLOCK] = global;
  bv->block[STATIC_BLOCK] = stat;
  auto *st = static_cast<symtab *>(objalloc_alloc(o->objfile_obstack, sizeof(symtab)));
  memset(static_cast<void *>(st), 0, sizeof(symtab));
  st->blockvector = bv;
  st->primary = 1;
  st->filename = "test.cc";
  st->language = language_cplus;
  st->free_code = free_nothing;
  st->objfile = o;
  st->next = o->symtabs;
  o->symtabs = st;
  return stat;
}

inline objfile *cp_test_objfile(void) {
  objfile *o = test_objfile_new(get_current_arch());
  cptest::built_objfiles().push_back(o);
  cp_test_new_file(o, cp_test_block(nullptr, nullptr));
  return o;
}

inline block *cp_test_static_block(objfile *o) {
  return cp_test_new_file(o, cp_test_global_block(o));
}

inline symbol *cp_test_symbol(block *b, objfile *o, const char *name,
                              domain_enum domain = VAR_DOMAIN,
                              enum address_class aclass = LOC_UNDEF, type *t = nullptr) {
  symbol *s = new (objalloc_alloc(o->objfile_obstack, sizeof(symbol))) symbol();
  s->name = obsavestring(name, static_cast<int>(strlen(name)), o->objfile_obstack);
  s->language = language_cplus;
  s->domain = domain;
  s->aclass = aclass;
  s->type = t;
  s->symtab = o->symtabs;
  dict_add_symbol(BLOCK_DICT(b), s);
  return s;
}

inline void cp_test_set_demangled_name(symbol *sym, const char *demangled) {
  sym->demangled_name = demangled;
}

// Frees every object file and block made here.
inline void cp_test_free_objfiles(void) {
  for (block *b : cptest::built_blocks()) {
    dict_free(b->dict);
    delete b;
  }
  cptest::built_blocks().clear();
  for (objfile *o : cptest::built_objfiles()) {
    // The files live on the object file's pool.
    o->symtabs = nullptr;
    test_objfile_free(o);
  }
  cptest::built_objfiles().clear();
  using_directives = nullptr;
  cp_test_selected_block = nullptr;
}

#endif
