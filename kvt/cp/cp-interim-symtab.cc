// INTERIM symbol tables; see cp-interim-symtab.h.
#include "kvt/cp/cp-interim-symtab.h"

#include <cstring>

#include "kvt/defs.h"

#define obstack_chunk_alloc xmalloc
#define obstack_chunk_free xfree

using_direct *using_directives;
std::vector<objfile *> interim_objfiles;
static std::vector<block *> all_blocks;

const char *symbol_natural_name(const symbol *sym) { return sym->natural_name; }
const char *symbol_demangled_name(const symbol *sym) { return sym->demangled_name; }
objfile *symbol_objfile(const symbol *sym) { return sym->objfile; }

const char *obsavestring(const char *text, int length, struct obstack *obstack) {
  char *p = static_cast<char *>(obstack_alloc(obstack, length + 1));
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

void block_set_scope(block *b, const char *scope, struct obstack *) { b->scope = scope; }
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
    if (s->domain == domain && strcmp(s->natural_name, name) == 0)
      return s;
  return nullptr;
}

symbol *lookup_symbol_static(const char *name, block *b, domain_enum domain) {
  return lookup_symbol_aux_block(name, block_static_block(b), domain);
}

symbol *lookup_symbol_global(const char *name, block *, domain_enum domain) {
  for (objfile *o : interim_objfiles)
    if (symbol *s = lookup_symbol_aux_block(name, o->global_block, domain))
      return s;
  return nullptr;
}

objfile *interim_new_objfile(void) {
  objfile *o = new objfile();
  obstack_init(&o->objfile_obstack);
  o->global_block = interim_new_block(nullptr, nullptr);
  interim_objfiles.push_back(o);
  return o;
}

block *interim_new_static_block(objfile *o) {
  block *b = interim_new_block(o->global_block, nullptr);
  o->static_blocks.push_back(b);
  return b;
}

block *interim_new_block(block *superblock, symbol *function) {
  block *b = new block();
  all_blocks.push_back(b);
  b->superblock = superblock;
  b->function = function;
  return b;
}

symbol *interim_add_symbol(block *b, objfile *o, const char *name, domain_enum domain,
                           enum address_class aclass) {
  symbol *s = static_cast<symbol *>(obstack_alloc(&o->objfile_obstack, sizeof(symbol)));
  s->natural_name = obsavestring(name, static_cast<int>(strlen(name)), &o->objfile_obstack);
  s->demangled_name = nullptr;
  s->domain = domain;
  s->aclass = aclass;
  s->language = language_cplus;
  s->objfile = o;
  b->symbols.push_back(s);
  return s;
}

void interim_free_objfiles(void) {
  for (objfile *o : interim_objfiles) {
    obstack_free(&o->objfile_obstack, nullptr);
    delete o;
  }
  interim_objfiles.clear();
  for (block *b : all_blocks)
    delete b;
  all_blocks.clear();
  using_directives = nullptr;
}
