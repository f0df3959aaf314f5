// Indexes the ELF reader keeps while it makes sections from headers, so
// that every cross reference between headers is found in constant time.
#ifndef OXL_ELF_PRIVATE_H
#define OXL_ELF_PRIVATE_H

#include "oxl/elf.h"
#include "oxl/internal.h"

struct elf_load_index {
  // For header j, link_first[j] is the first header whose sh_link is j and
  // link_next[i] the next one after header i (0 ends a chain).
  unsigned int *link_first;
  unsigned int *link_next;
  // Headers being made right now, and the depth of the link recursion.
  uint8_t *in_progress;
  unsigned int depth;
  unsigned int symtab_like_count;
  unsigned int only_symtab_like;
  unsigned int first_dynsym;
};

struct elf_private {
  elf_load_index *index;
  // For each header the first group that lists it (-1 for none) and its
  // position there; for each group the smallest position of a member whose
  // section is made (0 for none).
  int *member_group;
  unsigned int *group_pos;
  unsigned int *group_first_made;
  // The raw symbol table that group signatures are read from, read once.
  const uint8_t *group_symbols;
  uint32_t group_symbols_size;
  unsigned int group_symbols_index;
  // Whether load addresses come from the program headers.
  bool lma_decided;
  bool lma_from_segments;
};

inline elf_private *elf_private_of(oxl *abfd) {
  elf_file_data *t = elf_tdata(abfd);
  if (!t->priv) t->priv = static_cast<elf_private *>(oxl_zalloc(abfd, sizeof(elf_private)));
  return t->priv;
}

const char *_oxl_elf_group_signature(oxl *, elf_internal_shdr *group_header);

#endif
