// Block operations: the namespace record, the enclosing static and global
// blocks, function bodies, and the innermost block of an address.
#ifndef KVT_SYMTAB_BLOCK_H
#define KVT_SYMTAB_BLOCK_H

#include "kvt/symtab/symtab.h"

struct objalloc;
struct using_direct;

// Walks this block's own dictionary, not its superblocks. ALL_DICT_SYMBOLS comes from the header
// included at the end, which is enough because macros expand where they are used.
#define ALL_BLOCK_SYMBOLS(block, iter, sym) ALL_DICT_SYMBOLS(BLOCK_DICT(block), iter, sym)

struct block *allocate_block(struct objalloc *obstack);
void block_set_scope(struct block *block, const char *scope, struct objalloc *obstack);
void block_set_using(struct block *block, struct using_direct *using_decl,
                     struct objalloc *obstack);
const char *block_scope(const struct block *block);
struct using_direct *block_using(const struct block *block);
// Null for a null block and for the global block.
struct block *block_static_block(const struct block *block);
struct block *block_global_block(const struct block *block);
int block_inlined_p(const struct block *bl);
struct symbol *block_linkage_function(const struct block *bl);
// Also true when A is B.
int contained_in(const struct block *a, const struct block *b);
// PBLOCK may be null, and *PBLOCK is written only on success. A null SYMTAB is looked up from PC
// and SECTION.
struct blockvector *blockvector_for_pc_sect(CORE_ADDR pc, obj_section *section,
                                            struct block **pblock, struct symtab *symtab);
struct blockvector *blockvector_for_pc(CORE_ADDR pc, struct block **pblock);
struct block *block_for_pc_sect(CORE_ADDR pc, obj_section *section);
struct block *block_for_pc(CORE_ADDR pc);

#include "kvt/symtab/dictionary.h"

#endif
