// Merging of the ".stab" sections of a link: one shared ".stabstr", one
// header, header-file blocks that an earlier input gave with the same
// contents replaced by an N_EXCL reference, and the records of discarded
// functions and variables dropped.
#ifndef OXL_STABS_H
#define OXL_STABS_H

#include "oxl/linker.h"

struct stab_info {
  oxl_stringtab *strings = nullptr;
  oxl_hash_table includes{};
  bool includes_made = false;
  // The output ".stabstr", made for the link on the first analysis.
  oxl_section *stabstr = nullptr;
  bool header_kept = false;
};

struct stab_excl_list {
  stab_excl_list *next;
  oxl_size_type offset;
  oxl_vma val;
  int type;
};

struct stab_section_info {
  stab_excl_list *excls;
  // Bytes removed before each record; null until records are removed.
  oxl_size_type *cumulative_skips;
  // Each record's index in the shared strings, or all ones when removed.
  oxl_size_type stridxs[1];
};

// The link's state, made on first use.
stab_info *_oxl_elf_stab_info(oxl_link_info *);
void _oxl_stab_info_free(stab_info *);

bool _oxl_link_section_stabs(oxl *, stab_info *, oxl_section *stabsec, oxl_section *stabstrsec, void **psecinfo,
                             oxl_size_type *pstring_offset);
typedef bool (*stab_reloc_deleted_fn)(oxl_vma offset, struct elf_reloc_cookie *);
bool _oxl_discard_section_stabs(oxl *, oxl_section *stabsec, void *psecinfo, stab_reloc_deleted_fn,
                                struct elf_reloc_cookie *);
bool _oxl_write_section_stabs(oxl *output, stab_info *, oxl_section *stabsec, void **psecinfo, uint8_t *contents);
bool _oxl_write_stab_strings(oxl *output, stab_info *);
// The offset in the merged output, or all ones for a removed record.
oxl_vma _oxl_stab_section_offset(oxl_section *stabsec, void *psecinfo, oxl_vma offset);

#endif
