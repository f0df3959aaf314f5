// Link-time editing of exception-frame sections: each input ".eh_frame"
// parsed into its CIE and FDE records, records of discarded code dropped,
// identical CIEs merged, absolute addresses made PC-relative for shared
// output, offsets mapped, the edited sections written, and ".eh_frame_hdr"
// filled with a sorted table of (initial location, FDE address).
#ifndef OXL_ELF_EH_FRAME_H
#define OXL_ELF_EH_FRAME_H

#include <memory>
#include <unordered_map>
#include <vector>

#include "oxl/elflink.h"

struct eh_cie;

// One CIE or FDE of a parsed section.
struct eh_entry {
  // An FDE: its CIE (the input's own while removed, the one chosen for the
  // output once kept) and the next FDE of the same code section.
  eh_entry *cie_inf = nullptr;
  eh_entry *next_for_section = nullptr;
  // A CIE, by state: removed and not merged, its comparable content;
  // removed and merged, the CIE it was merged with; kept, its section.
  eh_cie *full_cie = nullptr;
  eh_entry *merged_with = nullptr;
  oxl_section *kept_sec = nullptr;
  unsigned int personality_offset = 0;
  bool gc_mark = false;
  bool make_lsda_relative = false;
  bool make_per_encoding_relative = false;
  bool per_encoding_relative = false;
  bool add_fde_encoding = false;
  bool merged = false;
  // Both.
  size_t reloc_index = 0;
  uint32_t size = 0;
  uint32_t offset = 0;
  uint32_t new_offset = 0;
  uint8_t fde_encoding = 0;
  uint8_t lsda_encoding = 0;
  uint32_t lsda_offset = 0;
  bool cie = false;
  bool removed = true;
  bool add_augmentation_size = false;
  bool make_relative = false;
  // DW_CFA_set_loc operand positions from the initial location.
  std::vector<uint32_t> set_loc;
};

// What makes two CIEs the same.
struct eh_cie {
  uint32_t length = 0;
  uint32_t hash = 0;
  uint8_t version = 0;
  bool local_personality = false;
  char augmentation[20] = {};
  uint64_t code_align = 0;
  int64_t data_align = 0;
  uint64_t ra_column = 0;
  uint64_t augmentation_size = 0;
  // The personality: its relocation's index while parsing, then the link
  // entry, or the address of a local one.
  size_t personality_reloc = 0;
  elf_link_hash_entry *personality_h = nullptr;
  uint64_t personality_val = 0;
  oxl_section *output_sec = nullptr;
  eh_entry *cie_inf = nullptr;
  uint8_t per_encoding = 0;
  uint8_t lsda_encoding = 0;
  uint8_t fde_encoding = 0;
  uint32_t initial_insn_length = 0;
  bool can_make_lsda_relative = false;
  // More instructions than are kept here: never merged.
  bool long_instructions = false;
  uint8_t initial_instructions[50] = {};
};

// One parsed input section (the section data's sec_info).
struct eh_section_info {
  std::vector<eh_cie> cies;  // only while CIEs are merged
  std::vector<eh_entry> entries;
};

struct eh_frame_array_ent {
  uint64_t initial_loc;
  uint64_t fde;
};

// The link's exception-frame state (the ELF link table's header state).
struct eh_frame_hdr_info {
  std::unordered_multimap<uint32_t, std::unique_ptr<eh_cie>> cies;
  bool cies_made = false;
  oxl_section *hdr_sec = nullptr;
  unsigned int fde_count = 0;
  unsigned int array_count = 0;
  std::vector<eh_frame_array_ent> array;
  bool array_made = false;
  bool merge_cies = false;
  bool parsed = false;
  bool table = false;
  // A parse failed: no table for this link, whatever asks for one later.
  bool parse_failed = false;
  // The parsed sections' information, which lives as long as the link.
  std::vector<std::unique_ptr<eh_section_info>> sections;
};

// The link's state, made on first use; null when it cannot be.
eh_frame_hdr_info *_oxl_elf_eh_frame_hdr_info(oxl_link_info *);
void _oxl_elf_eh_frame_hdr_info_free(elf_link_hash_table *);

void _oxl_elf_begin_eh_frame_parsing(oxl_link_info *);
void _oxl_elf_end_eh_frame_parsing(oxl_link_info *);
void _oxl_elf_parse_eh_frame(oxl *, oxl_link_info *, oxl_section *, elf_reloc_cookie *);
bool _oxl_elf_gc_mark_fdes(oxl_link_info *, oxl_section *code, oxl_section *eh_frame, elf_gc_mark_hook_fn,
                           elf_reloc_cookie *);
typedef bool (*elf_reloc_deleted_fn)(oxl_vma offset, elf_reloc_cookie *);
bool _oxl_elf_discard_section_eh_frame(oxl *, oxl_link_info *, oxl_section *, elf_reloc_deleted_fn,
                                       elf_reloc_cookie *);
bool _oxl_elf_discard_section_eh_frame_hdr(oxl *output, oxl_link_info *);
bool _oxl_elf_maybe_strip_eh_frame_hdr(oxl_link_info *);
// The output offset of an input offset; -1 for a removed record, -2 for a
// field that needs no run-time relocation any more.
oxl_vma _oxl_elf_eh_frame_section_offset(oxl *output, oxl_link_info *, oxl_section *, oxl_vma offset);
// CONTENTS are the section's relocated input bytes (its raw size).
bool _oxl_elf_write_section_eh_frame(oxl *output, oxl_link_info *, oxl_section *, uint8_t *contents);
bool _oxl_elf_write_section_eh_frame_hdr(oxl *output, oxl_link_info *);

// Back-end defaults.
unsigned int _oxl_elf_eh_frame_address_size(oxl *, oxl_section *);
bool _oxl_elf_can_make_relative(oxl *, oxl_link_info *, oxl_section *);
uint8_t _oxl_elf_encode_eh_address(oxl *, oxl_link_info *, oxl_section *osec, oxl_vma offset, oxl_section *loc_sec,
                                   oxl_vma loc_offset, oxl_vma *encoded);

#endif
