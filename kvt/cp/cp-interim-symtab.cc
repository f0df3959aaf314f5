// INTERIM symbol-store views and test builders; see cp-interim-symtab.h.
#include "kvt/cp/cp-interim-symtab.h"

#include <cstring>

#include "kvt/arch/kvtarch.h"
#include "kvt/defs.h"
#include "kvt/frame/stack.h"
#include "kvt/symtab/dictionary.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symtab.h"
#include "kvt/value/kvttypes.h"

// Gives C++ lookup code a view of object files, blocks and symbols, and builds small artificial
// ones for tests. A built object file starts with one symtab holding a global and a static block;
// further static blocks come as new symtabs sharing that global block. Blocks are heap objects,
// while symbols, symtabs and block vectors live on the object file's pool. Both blocks and object
// files are recorded as they are made, so that interim_free_objfiles can release them together.
// This variable, when set, overrides the selected frame's block.
block *interim_selected_block;

namespace {
// Blocks the builders made, whose expandable dictionaries are the heap's.
std::vector<block *> &built_blocks() {
  // Allocated once and not destroyed, so the list stays usable during static destruction.
  static auto *v = new std::vector<block *>;
  return *v;
}
std::vector<objfile *> &built_objfiles() {
  static auto *v = new std::vector<objfile *>;
  return *v;
}
} // namespace

const char *symbol_linkage_name(const symbol *sym) { return SYMBOL_LINKAGE_NAME(sym); }

// Null for a symbol that has no symtab.
objfile *symbol_objfile(const symbol *sym) {
  return SYMBOL_SYMTAB(sym) != nullptr ? SYMBOL_SYMTAB(sym)->objfile : nullptr;
}

std::vector<objfile *> cp_objfiles(void) {
  std::vector<objfile *> v;
  objfile *o;
  ALL_OBJFILES(o) { v.push_back(o); }
  return v;
}

// Whether SYMBOL_NAME matches NAME, white space ignored, SYMBOL_NAME
// perhaps going on with a parameter list.
static bool search_name_matches(const char *symbol_name, const char *name) {
  for (;;) {
    while (*symbol_name == ' ' || *symbol_name == '\t')
      symbol_name++;
    while (*name == ' ' || *name == '\t')
      name++;
    // The end of NAME decides: "foo" matches "foo(int)" and "foo", but not "foobar". The reverse
    // fails, as "foo(int)" does not match a symbol "foo".
    if (*name == '\0')
      return *symbol_name == '\0' || *symbol_name == '(';
    // Also stops when SYMBOL_NAME ends first, since its terminator differs from the character left
    // in NAME.
    if (*symbol_name != *name)
      return false;
    symbol_name++;
    name++;
  }
}

std::vector<symbol *> block_symbols_named(const block *b, const char *name) {
  std::vector<symbol *> found;
  dict_iterator iter;
  symbol *sym;
  ALL_BLOCK_SYMBOLS(b, iter, sym) {
    if (search_name_matches(SYMBOL_SEARCH_NAME(sym), name))
      found.push_back(sym);
  }
  return found;
}

block *cp_selected_block(void) {
  return interim_selected_block != nullptr ? interim_selected_block : get_selected_block(nullptr);
}

// The first primary symtab is enough for built object files, whose symtabs share one global block.
// Null when there is none.
block *interim_objfile_global_block(objfile *o) {
  symtab *s;
  ALL_OBJFILE_SYMTABS(o, s) {
    if (s->primary && BLOCKVECTOR(s) != nullptr)
      return BLOCKVECTOR_BLOCK(BLOCKVECTOR(s), GLOBAL_BLOCK);
  }
  return nullptr;
}

// The result refers to one shared vector that the next call clears, whatever object file it is
// for; copy it to keep it. For built files the newest block comes first.
const std::vector<block *> &interim_objfile_static_blocks(objfile *o) {
  static auto *v = new std::vector<block *>;
  v->clear();
  symtab *s;
  ALL_OBJFILE_SYMTABS(o, s) {
    if (s->primary && BLOCKVECTOR(s) != nullptr)
      v->push_back(BLOCKVECTOR_BLOCK(BLOCKVECTOR(s), STATIC_BLOCK));
  }
  return *v;
}

// A primary symtab of O whose block vector holds GLOBAL and a new static
// block.
static block *new_file(objfile *o, block *global) {
  block *stat = interim_new_block(global, nullptr);
  auto *bv = static_cast<blockvector *>(
      objalloc_alloc(objfile_type_pool(o), sizeof(blockvector) + sizeof(block *)));
  bv->nblocks = 2;
  bv->map = nullptr;
  bv->block[GLOBAL_BLOCK] = global;
  bv->block[STATIC_BLOCK] = stat;
  auto *st = static_cast<symtab *>(objalloc_alloc(objfile_type_pool(o), sizeof(symtab)));
  // Pool memory is not cleared, so fields not set below would otherwise hold garbage.
  memset(st, 0, sizeof(symtab));
  st->blockvector = bv;
  st->primary = 1;
  st->filename = "test.cc";
  st->language = language_cplus;
  st->free_code = free_nothing;
  st->objfile = o;
  // Linking at the head makes this the symtab that interim_add_symbol picks up next.
  st->next = o->symtabs;
  o->symtabs = st;
  return stat;
}

objfile *interim_new_objfile(void) {
  objfile *o = interim_objfile_new(get_current_arch());
  built_objfiles().push_back(o);
  new_file(o, interim_new_block(nullptr, nullptr));
  return o;
}

// O must already have its global block, as interim_new_objfile arranges.
block *interim_new_static_block(objfile *o) {
  return new_file(o, interim_objfile_global_block(o));
}

block *interim_new_block(block *superblock, symbol *function) {
  block *b = new block();
  built_blocks().push_back(b);
  b->superblock = superblock;
  b->function = function;
  b->dict = dict_create_linear_expandable();
  return b;
}

symbol *interim_add_symbol(block *b, objfile *o, const char *name, domain_enum domain,
                           enum address_class aclass, type *t) {
  symbol *s = new (objalloc_alloc(objfile_type_pool(o), sizeof(symbol))) symbol();
  s->name = obsavestring(name, static_cast<int>(strlen(name)), objfile_type_pool(o));
  s->language = language_cplus;
  s->domain = domain;
  s->aclass = aclass;
  s->type = t;
  // This is the newest symtab of O, whichever block B is, so add a block's symbols before making
  // the next static block if their symtab matters.
  s->symtab = o->symtabs;
  dict_add_symbol(BLOCK_DICT(b), s);
  return s;
}

// Keeps the pointer itself, unlike the name, which is copied to the pool; the string must outlive
// the symbol.
void interim_set_demangled_name(symbol *sym, const char *demangled) {
  sym->demangled_name = demangled;
}

void interim_free_objfiles(void) {
  for (block *b : built_blocks()) {
    // The dictionary is freed through the block, so it has to go first.
    dict_free(b->dict);
    delete b;
  }
  built_blocks().clear();
  for (objfile *o : built_objfiles()) {
    // The symtabs live on the object file's pool.
    o->symtabs = nullptr;
    interim_objfile_free(o);
  }
  built_objfiles().clear();
  using_directives = nullptr;
  // May point to a block deleted above, so it must not survive the call.
  interim_selected_block = nullptr;
}
