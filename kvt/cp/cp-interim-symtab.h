// INTERIM symbol tables, until the symbol-table subsystem exists: blocks,
// symbols and object files with only the fields and lookups that the C++
// namespace code reads, under the names that subsystem gives them.  The
// builders at the end serve the tests of the namespace code.
#ifndef KVT_CP_CP_INTERIM_SYMTAB_H
#define KVT_CP_CP_INTERIM_SYMTAB_H

#include <obstack.h>

#include <string>
#include <vector>

struct using_direct;

enum domain_enum { UNDEF_DOMAIN, VAR_DOMAIN, STRUCT_DOMAIN, LABEL_DOMAIN };
enum address_class { LOC_UNDEF = 0, LOC_TYPEDEF = 8, LOC_BLOCK = 10 };
enum language { language_unknown = 0, language_c = 2, language_cplus = 3 };

struct objfile {
  struct obstack objfile_obstack;
  std::vector<struct block *> static_blocks; // one per file
  struct block *global_block;
};

struct symbol {
  const char *natural_name;
  const char *demangled_name; // null for a name that is not mangled
  enum domain_enum domain;
  enum address_class aclass;
  enum language language;
  struct objfile *objfile;
};

struct block {
  struct block *superblock;   // null for a global block
  struct symbol *function;    // the function whose body this is, or null
  const char *scope;          // null when not recorded
  struct using_direct *using_directives;
  std::vector<struct symbol *> symbols;
};

// The symbol-table builder's pending using directives.
extern struct using_direct *using_directives;

const char *symbol_natural_name(const struct symbol *sym);
const char *symbol_demangled_name(const struct symbol *sym);
struct objfile *symbol_objfile(const struct symbol *sym);
const char *obsavestring(const char *text, int length, struct obstack *obstack);

const char *block_scope(const struct block *block);
void block_set_scope(struct block *block, const char *scope, struct obstack *obstack);
struct using_direct *block_using(const struct block *block);
struct symbol *block_function(const struct block *block);
struct block *block_superblock(const struct block *block);
struct block *block_static_block(struct block *block);
struct block *block_global_block(struct block *block);

struct symbol *lookup_symbol_aux_block(const char *name, struct block *block, domain_enum domain);
struct symbol *lookup_symbol_static(const char *name, struct block *block, domain_enum domain);
struct symbol *lookup_symbol_global(const char *name, struct block *block, domain_enum domain);

// Object files of the current program space, in order.
extern std::vector<struct objfile *> interim_objfiles;

// Builders for tests: an object file with its global block, a file's
// static block, a nested block, and a symbol added to a block.
struct objfile *interim_new_objfile(void);
struct block *interim_new_static_block(struct objfile *objfile);
struct block *interim_new_block(struct block *superblock, struct symbol *function);
struct symbol *interim_add_symbol(struct block *block, struct objfile *objfile, const char *name,
                                  domain_enum domain = VAR_DOMAIN,
                                  enum address_class aclass = LOC_UNDEF);
// Frees every object file and everything on their obstacks.
void interim_free_objfiles(void);

#endif
