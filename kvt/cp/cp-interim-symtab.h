// INTERIM, until the symbol tables exist: what the C++ code asks of them
// beyond the shared interim symbol store of the frames (blocks, symbols,
// lookup_symbol): a block's namespace scope and using directives, the
// file-static and global blocks and the lookups in them, object files'
// blocks, and names of symbols.  Per-block and per-symbol data that the
// store's records lack are kept beside them here.  The builders at the end
// serve the tests.
#ifndef KVT_CP_CP_INTERIM_SYMTAB_H
#define KVT_CP_CP_INTERIM_SYMTAB_H

#include <vector>

#include "kvt/value/interim.h"
#include "libmerrow/objalloc.h"

struct using_direct;

// The symbol-table builder's pending using directives (defined by the
// builder).
extern struct using_direct *using_directives;

const char *symbol_natural_name(const struct symbol *sym);
const char *symbol_linkage_name(const struct symbol *sym);
const char *symbol_demangled_name(const struct symbol *sym);
struct objfile *symbol_objfile(const struct symbol *sym);
const char *obsavestring(const char *text, int length, objalloc *obstack);

const char *block_scope(const struct block *block);
void block_set_scope(struct block *block, const char *scope, objalloc *obstack);
struct using_direct *block_using(const struct block *block);
// The builder attaches the pending directives to a block it finishes.
void block_set_using(struct block *block, struct using_direct *directives);
struct block *block_static_block(struct block *block);
struct block *block_global_block(struct block *block);

struct symbol *lookup_symbol_aux_block(const char *name, struct block *block, domain_enum domain);
struct symbol *lookup_symbol_static(const char *name, struct block *block, domain_enum domain);
struct symbol *lookup_symbol_global(const char *name, struct block *block, domain_enum domain);
// NAME among the file-static blocks of all files.
struct symbol *lookup_static_symbol_aux(const char *name, domain_enum domain);
// A complete structure type named NAME from the global blocks, then the
// static blocks, of all files.
struct type *basic_lookup_transparent_type(const char *name);

// The symbols of BLOCK whose search name matches NAME, white space ignored
// and a parameter list after NAME allowed (the dictionary's name
// iteration).
std::vector<struct symbol *> block_symbols_named(const struct block *block, const char *name);

// The selected frame's innermost block (get_selected_block), or the block
// a test selects.
struct block *cp_selected_block(void);

// Object files of the current program space, in order.
extern std::vector<struct objfile *> interim_objfiles;
// Each object file's global block and its files' static blocks.
struct block *interim_objfile_global_block(struct objfile *objfile);
const std::vector<struct block *> &interim_objfile_static_blocks(struct objfile *objfile);
// The block of an object file's symbol table "<<C++-namespaces>>", made
// on first use.
struct block *interim_objfile_possible_namespace_block(struct objfile *objfile);

// Builders for tests: an object file with its global block, a file's
// static block, a nested block, a symbol added to a block, and the
// selected block.
struct objfile *interim_new_objfile(void);
struct block *interim_new_static_block(struct objfile *objfile);
struct block *interim_new_block(struct block *superblock, struct symbol *function);
struct symbol *interim_add_symbol(struct block *block, struct objfile *objfile, const char *name,
                                  domain_enum domain = VAR_DOMAIN,
                                  enum address_class aclass = LOC_UNDEF,
                                  struct type *type = nullptr);
void interim_set_demangled_name(struct symbol *sym, const char *demangled);
extern struct block *interim_selected_block;
// Frees every object file and everything in their pools.
void interim_free_objfiles(void);

#endif
