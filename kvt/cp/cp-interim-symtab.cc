// INTERIM symbol tables; see cp-interim-symtab.h.
#include "kvt/cp/cp-interim-symtab.h"

#include <cstring>
#include <map>

#include "kvt/arch/kvtarch.h"
#include "kvt/defs.h"
#include "kvt/value/kvttypes.h"

using_direct *using_directives;
std::vector<objfile *> interim_objfiles;
block *interim_selected_block;

namespace {
struct symbol_extras {
  const char *demangled_name = nullptr;
  objfile *owner = nullptr;
};
struct objfile_blocks {
  block *global = nullptr;
  std::vector<block *> statics;
  block *possible_namespaces = nullptr;
};
std::map<const symbol *, symbol_extras> &extras() {
  static auto *m = new std::map<const symbol *, symbol_extras>;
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
} // namespace

const char *symbol_natural_name(const symbol *sym) { return sym->name; }

const char *symbol_linkage_name(const symbol *sym) { return sym->name; }

const char *symbol_demangled_name(const symbol *sym) {
  auto it = extras().find(sym);
  return it != extras().end() ? it->second.demangled_name : nullptr;
}

enum language symbol_language(const symbol *) { return language_cplus; }

objfile *symbol_objfile(const symbol *sym) {
  auto it = extras().find(sym);
  return it != extras().end() ? it->second.owner : nullptr;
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
  for (; b != nullptr; b = b->superblock)
    if (b->scope != nullptr)
      return b->scope;
  return "";
}

void block_set_scope(block *b, const char *scope, objalloc *) { b->scope = scope; }
using_direct *block_using(const block *b) { return b->using_directives; }
symbol *block_function(const block *b) { return b->function; }
block *block_superblock(const block *b) { return b->superblock; }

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
  if (b == nullptr)
    return nullptr;
  for (symbol *s : b->symbols)
    if (s->domain == domain && strcmp(s->name, name) == 0)
      return s;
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
    return s != nullptr && s->type != nullptr && !TYPE_IS_OPAQUE(s->type) ? s->type : nullptr;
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
  for (symbol *s : b->symbols)
    if (search_name_matches(s->name, name))
      found.push_back(s);
  return found;
}

block *get_selected_block(CORE_ADDR *) { return interim_selected_block; }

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
  return b;
}

symbol *interim_add_symbol(block *b, objfile *o, const char *name, domain_enum domain,
                           enum address_class aclass, type *t) {
  auto *s = static_cast<symbol *>(objalloc_alloc(o->objfile_obstack, sizeof(symbol)));
  if (s == nullptr)
    nomem(sizeof(symbol));
  s->name = obsavestring(name, static_cast<int>(strlen(name)), o->objfile_obstack);
  s->domain = domain;
  s->aclass = aclass;
  s->type = t;
  extras()[s].owner = o;
  b->symbols.push_back(s);
  return s;
}

void interim_set_demangled_name(symbol *sym, const char *demangled) {
  extras()[sym].demangled_name = demangled;
}

void interim_free_objfiles(void) {
  for (objfile *o : interim_objfiles)
    interim_objfile_free(o);
  interim_objfiles.clear();
  extras().clear();
  blocks_of().clear();
  for (block *b : all_blocks())
    delete b;
  all_blocks().clear();
  using_directives = nullptr;
  interim_selected_block = nullptr;
}
