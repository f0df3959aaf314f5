// INTERIM symbol tables; see cp-interim-symtab.h.
#include "kvt/cp/cp-interim-symtab.h"

#include <cstring>
#include <map>

#include "kvt/arch/kvtarch.h"
#include "kvt/defs.h"
#include "kvt/frame/stack.h"
#include "kvt/value/kvttypes.h"

std::vector<objfile *> interim_objfiles;
block *interim_selected_block;

namespace {
struct symbol_extras {
  const char *demangled_name = nullptr;
  objfile *owner = nullptr;
};
struct block_extras {
  const char *scope = nullptr;
  using_direct *directives = nullptr;
  std::vector<symbol *> symbols{nullptr}; // null-ended, what block::syms points at
};
struct objfile_blocks {
  block *global = nullptr;
  std::vector<block *> statics;
  block *possible_namespaces = nullptr;
};
// Kept on the heap and never destroyed: they outlive every static
// destructor that might still look.
std::map<const symbol *, symbol_extras> &symbol_data() {
  static auto *m = new std::map<const symbol *, symbol_extras>;
  return *m;
}
std::map<const block *, block_extras> &block_data() {
  static auto *m = new std::map<const block *, block_extras>;
  return *m;
}
std::map<const objfile *, objfile_blocks> &blocks_of() {
  static auto *m = new std::map<const objfile *, objfile_blocks>;
  return *m;
}
std::vector<block *> &all_blocks() {
  static auto *v = new std::vector<block *>;
  return *v;
}

bool in_domain(const symbol *sym, domain_enum domain) {
  int d = sym->domain == UNDEF_DOMAIN ? VAR_DOMAIN : sym->domain;
  return d == domain;
}
} // namespace

const char *symbol_natural_name(const symbol *sym) { return SYMBOL_NATURAL_NAME(sym); }
const char *symbol_linkage_name(const symbol *sym) { return SYMBOL_LINKAGE_NAME(sym); }

const char *symbol_demangled_name(const symbol *sym) {
  auto it = symbol_data().find(sym);
  return it != symbol_data().end() ? it->second.demangled_name : nullptr;
}

objfile *symbol_objfile(const symbol *sym) {
  auto it = symbol_data().find(sym);
  return it != symbol_data().end() ? it->second.owner : nullptr;
}

const char *obsavestring(const char *text, int length, objalloc *obstack) {
  char *p = static_cast<char *>(objalloc_alloc(obstack, length + 1));
  if (p == nullptr)
    nomem(length + 1);
  memcpy(p, text, length);
  p[length] = '\0';
  return p;
}

const char *block_scope(const block *b) {
  for (; b != nullptr; b = b->superblock) {
    auto it = block_data().find(b);
    if (it != block_data().end() && it->second.scope != nullptr)
      return it->second.scope;
  }
  return "";
}

void block_set_scope(block *b, const char *scope, objalloc *) { block_data()[b].scope = scope; }

using_direct *block_using(const block *b) {
  auto it = block_data().find(b);
  return it != block_data().end() ? it->second.directives : nullptr;
}

void block_set_using(block *b, using_direct *directives) {
  block_data()[b].directives = directives;
}

block *block_global_block(block *b) {
  if (b == nullptr)
    return nullptr;
  while (b->superblock != nullptr)
    b = b->superblock;
  return b;
}

block *block_static_block(block *b) {
  if (b == nullptr || b->superblock == nullptr)
    return nullptr;
  while (b->superblock->superblock != nullptr)
    b = b->superblock;
  return b;
}

symbol *lookup_symbol_aux_block(const char *name, block *b, domain_enum domain) {
  if (b == nullptr || b->syms == nullptr)
    return nullptr;
  for (symbol **s = b->syms; *s != nullptr; s++)
    if (in_domain(*s, domain) && strcmp((*s)->name, name) == 0)
      return *s;
  return nullptr;
}

symbol *lookup_symbol_static(const char *name, block *b, domain_enum domain) {
  return lookup_symbol_aux_block(name, block_static_block(b), domain);
}

symbol *lookup_symbol_global(const char *name, block *, domain_enum domain) {
  for (objfile *o : interim_objfiles)
    if (symbol *s = lookup_symbol_aux_block(name, interim_objfile_global_block(o), domain))
      return s;
  return nullptr;
}

symbol *lookup_static_symbol_aux(const char *name, domain_enum domain) {
  for (objfile *o : interim_objfiles)
    for (block *b : interim_objfile_static_blocks(o))
      if (symbol *s = lookup_symbol_aux_block(name, b, domain))
        return s;
  return nullptr;
}

type *basic_lookup_transparent_type(const char *name) {
  auto complete = [](symbol *s) {
    return s != nullptr && SYMBOL_TYPE(s) != nullptr && !TYPE_IS_OPAQUE(SYMBOL_TYPE(s))
               ? SYMBOL_TYPE(s)
               : nullptr;
  };
  for (objfile *o : interim_objfiles)
    if (type *t = complete(lookup_symbol_aux_block(name, interim_objfile_global_block(o),
                                                   STRUCT_DOMAIN)))
      return t;
  for (objfile *o : interim_objfiles)
    for (block *b : interim_objfile_static_blocks(o))
      if (type *t = complete(lookup_symbol_aux_block(name, b, STRUCT_DOMAIN)))
        return t;
  return nullptr;
}

// Whether SYMBOL_NAME matches NAME, white space ignored, SYMBOL_NAME
// perhaps going on with a parameter list.
static bool search_name_matches(const char *symbol_name, const char *name) {
  for (;;) {
    while (*symbol_name == ' ' || *symbol_name == '\t')
      symbol_name++;
    while (*name == ' ' || *name == '\t')
      name++;
    if (*name == '\0')
      return *symbol_name == '\0' || *symbol_name == '(';
    if (*symbol_name != *name)
      return false;
    symbol_name++;
    name++;
  }
}

std::vector<symbol *> block_symbols_named(const block *b, const char *name) {
  std::vector<symbol *> found;
  if (b->syms != nullptr)
    for (symbol **s = b->syms; *s != nullptr; s++)
      if (search_name_matches((*s)->name, name))
        found.push_back(*s);
  return found;
}

block *cp_selected_block(void) {
  return interim_selected_block != nullptr ? interim_selected_block : get_selected_block(nullptr);
}

block *interim_objfile_global_block(objfile *o) { return blocks_of()[o].global; }

const std::vector<block *> &interim_objfile_static_blocks(objfile *o) {
  return blocks_of()[o].statics;
}

block *interim_objfile_possible_namespace_block(objfile *o) {
  block *&b = blocks_of()[o].possible_namespaces;
  if (b == nullptr)
    b = interim_new_block(nullptr, nullptr);
  return b;
}

objfile *interim_new_objfile(void) {
  objfile *o = interim_objfile_new(get_current_arch());
  blocks_of()[o].global = interim_new_block(nullptr, nullptr);
  interim_objfiles.push_back(o);
  return o;
}

block *interim_new_static_block(objfile *o) {
  block *b = interim_new_block(interim_objfile_global_block(o), nullptr);
  blocks_of()[o].statics.push_back(b);
  return b;
}

block *interim_new_block(block *superblock, symbol *function) {
  block *b = new block();
  all_blocks().push_back(b);
  b->superblock = superblock;
  b->function = function;
  b->syms = block_data()[b].symbols.data();
  return b;
}

symbol *interim_add_symbol(block *b, objfile *o, const char *name, domain_enum domain,
                           enum address_class aclass, type *t) {
  symbol *s = new (objalloc_alloc(objfile_type_pool(o), sizeof(symbol))) symbol();
  s->name = obsavestring(name, static_cast<int>(strlen(name)), objfile_type_pool(o));
  s->language = language_cplus;
  s->domain = domain;
  s->aclass = aclass;
  s->sym_type = t;
  symbol_data()[s].owner = o;
  std::vector<symbol *> &syms = block_data()[b].symbols;
  syms.back() = s;
  syms.push_back(nullptr);
  b->syms = syms.data();
  return s;
}

void interim_set_demangled_name(symbol *sym, const char *demangled) {
  symbol_data()[sym].demangled_name = demangled;
}

void interim_free_objfiles(void) {
  for (objfile *o : interim_objfiles)
    interim_objfile_free(o);
  interim_objfiles.clear();
  symbol_data().clear();
  blocks_of().clear();
  for (block *b : all_blocks()) {
    block_data().erase(b);
    delete b;
  }
  all_blocks().clear();
  using_directives = nullptr;
  interim_selected_block = nullptr;
}
