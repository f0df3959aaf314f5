// INTERIM: what the C++ code asks of the symbol store in a shape of its
// own (object files' global and file-static blocks, symbols by name in a
// block, the selected block), over the real store; the builders at the end
// make object files, blocks and symbols for the tests.
#ifndef KVT_CP_CP_INTERIM_SYMTAB_H
#define KVT_CP_CP_INTERIM_SYMTAB_H

#include <vector>

#include "kvt/value/interim.h"
#include "kvt/symtab/block.h"
#include "kvt/symtab/buildsym.h"
#include "kvt/symtab/symfile.h"
#include "libmerrow/objalloc.h"

struct using_direct;

const char *symbol_linkage_name(const struct symbol *sym);
struct objfile *symbol_objfile(const struct symbol *sym);

// The symbols of BLOCK whose search name matches NAME, white space ignored
// and a parameter list after NAME allowed (the dictionary's name
// iteration).
std::vector<struct symbol *> block_symbols_named(const struct block *block, const char *name);

// The selected frame's innermost block (get_selected_block), or the block
// a test selects.
struct block *cp_selected_block(void);

// Object files of the current program space, in order.
std::vector<struct objfile *> cp_objfiles(void);
// Each object file's global block and its files' static blocks.
struct block *interim_objfile_global_block(struct objfile *objfile);
const std::vector<struct block *> &interim_objfile_static_blocks(struct objfile *objfile);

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
