// Block operations.
#include "kvt/symtab/block.h"

#include <cstring>

#include "kvt/symtab/addrmap.h"
#include "kvt/load/overlay.h"
#include "kvt/symtab/minsyms.h"
#include "libmerrow/objalloc.h"

namespace {

// Zeroed pool memory, or xmalloc_failed. The zeros matter: a new block or namespace record must
// read as having no superblock, scope or using directives until they are set.
void *pool_zalloc(objalloc *pool, size_t size) {
  void *p = objalloc_alloc(pool, size);
  if (p == nullptr)
    xmalloc_failed(size);
  memset(p, 0, size);
  return p;
}

// Makes the record on first need and keeps an existing one, so scope and using directives can be
// set in either order without losing each other.
void block_initialize_namespace(block *block, objalloc *obstack) {
  if (BLOCK_NAMESPACE(block) == nullptr)
    BLOCK_NAMESPACE(block) =
        static_cast<block_namespace_info *>(pool_zalloc(obstack, sizeof(block_namespace_info)));
}

} // namespace


block *allocate_block(objalloc *obstack) {
  return static_cast<block *>(pool_zalloc(obstack, sizeof(block)));
}

// Stores the pointer, not a copy: SCOPE must live as long as the block.
void block_set_scope(block *block, const char *scope, objalloc *obstack) {
  block_initialize_namespace(block, obstack);
  BLOCK_NAMESPACE(block)->scope = scope;
}

void block_set_using(block *block, using_direct *using_decl, objalloc *obstack) {
  block_initialize_namespace(block, obstack);
  BLOCK_NAMESPACE(block)->using_decl = using_decl;
}

// The nearest scope going outwards. A record that holds nothing but using directives has a null
// scope and is passed over.
const char *block_scope(const block *block) {
  for (; block != nullptr; block = BLOCK_SUPERBLOCK(block))
    if (BLOCK_NAMESPACE(block) != nullptr && BLOCK_NAMESPACE(block)->scope != nullptr)
      return BLOCK_NAMESPACE(block)->scope;
  return "";
}

// Looks at this block alone; a caller that wants the enclosing directives walks the superblocks
// itself.
using_direct *block_using(const block *block) {
  if (block == nullptr || BLOCK_NAMESPACE(block) == nullptr)
    return nullptr;
  return BLOCK_NAMESPACE(block)->using_decl;
}

// Stops one level below the outermost block. From a function whose parents are the static and then
// the global block, it gives the static one; from the global block itself, null.
block *block_static_block(const block *block) {
  if (block == nullptr || BLOCK_SUPERBLOCK(block) == nullptr)
    return nullptr;
  while (BLOCK_SUPERBLOCK(BLOCK_SUPERBLOCK(block)) != nullptr)
    block = BLOCK_SUPERBLOCK(block);
  return const_cast<struct block *>(block);
}

block *block_global_block(const block *block) {
  if (block == nullptr)
    return nullptr;
  while (BLOCK_SUPERBLOCK(block) != nullptr)
    block = BLOCK_SUPERBLOCK(block);
  return const_cast<struct block *>(block);
}

int block_inlined_p(const block *bl) {
  return BLOCK_FUNCTION(bl) != nullptr && SYMBOL_INLINED(BLOCK_FUNCTION(bl));
}

// Skips lexical blocks and inlined bodies. The loop also stops at the outermost block whatever
// that is, hence the second test on return. BL must not be null.
symbol *block_linkage_function(const block *bl) {
  while ((BLOCK_FUNCTION(bl) == nullptr || block_inlined_p(bl)) && BLOCK_SUPERBLOCK(bl) != nullptr)
    bl = BLOCK_SUPERBLOCK(bl);
  return BLOCK_FUNCTION(bl) != nullptr && !block_inlined_p(bl) ? BLOCK_FUNCTION(bl) : nullptr;
}

// Equality is tested before the function stop, so a function's block is contained in itself but
// not in the static block around it. Inlined bodies do not stop the walk.
int contained_in(const block *a, const block *b) {
  if (a == nullptr || b == nullptr)
    return 0;
  do {
    if (a == b)
      return 1;
    // A function body is the end of the lexical scopes that reach it.
    if (BLOCK_FUNCTION(a) != nullptr && !block_inlined_p(a))
      return 0;
    a = BLOCK_SUPERBLOCK(a);
  } while (a != nullptr);
  return 0;
}

blockvector *blockvector_for_pc_sect(CORE_ADDR pc, obj_section *section, block **pblock,
                                     symtab *symtab) {
  if (symtab == nullptr) {
    symtab = find_pc_sect_symtab(pc, section);
    if (symtab == nullptr)
      return nullptr;
  }
  blockvector *bl = BLOCKVECTOR(symtab);

  // When there is a map it alone decides: a null answer means no block, and the search below is
  // not tried, since start and end may cover gaps there.
  if (BLOCKVECTOR_MAP(bl) != nullptr) {
    block *b = static_cast<block *>(addrmap_find(BLOCKVECTOR_MAP(bl), pc));
    if (b == nullptr)
      return nullptr;
    if (pblock != nullptr)
      *pblock = b;
    return bl;
  }

  // The last block starting at or below pc, then outwards to the first
  // that still covers it: enclosing blocks come first, so that is the
  // innermost one.
  int bot = 0;
  int top = BLOCKVECTOR_NBLOCKS(bl);
  // Block TOP, if there is one, starts above pc. With starts 0x100, 0x100, 0x100, 0x140, 0x180 and
  // pc 0x150, BOT goes 0, 3 and TOP 5, 4, which ends at block 3.
  while (top - bot > 1) {
    int half = (top - bot + 1) >> 1;
    block *b = BLOCKVECTOR_BLOCK(bl, bot + half);
    if (BLOCK_START(b) <= pc)
      bot += half;
    else
      top = bot + half;
  }
  // Ends are exclusive. If block 3 above ended at 0x148, the walk would go on to block 2.
  while (bot >= 0) {
    block *b = BLOCKVECTOR_BLOCK(bl, bot);
    if (BLOCK_END(b) > pc) {
      if (pblock != nullptr)
        *pblock = b;
      return bl;
    }
    bot--;
  }
  return nullptr;
}

blockvector *blockvector_for_pc(CORE_ADDR pc, block **pblock) {
  return blockvector_for_pc_sect(pc, find_pc_mapped_section(pc), pblock, nullptr);
}

block *block_for_pc_sect(CORE_ADDR pc, obj_section *section) {
  block *b = nullptr;
  if (blockvector_for_pc_sect(pc, section, &b, nullptr) != nullptr)
    return b;
  return nullptr;
}

block *block_for_pc(CORE_ADDR pc) { return block_for_pc_sect(pc, find_pc_mapped_section(pc)); }

