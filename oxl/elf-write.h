// The writing half of the ELF support: output headers, section numbers and
// the symbol table; file layout and writing; copying the ELF data of one
// file into another; printing the ELF data of a file.  Library-private:
// users reach these through the target vector's slots.
#ifndef OXL_ELF_WRITE_H
#define OXL_ELF_WRITE_H

#include "oxl/elf.h"

// ---------------------------------------------------------------- headers and numbering

bool _oxl_elf_compute_section_file_positions(oxl *, oxl_link_info *);
bool _oxl_elf_init_reloc_shdr(oxl *, elf_reloc_data *, oxl_section *, bool use_rela);
// Fills the group section's contents and signature; FAILED is a bool.
void oxl_elf_set_group_contents(oxl *, oxl_section *, void *failed);
uint32_t oxl_elf_get_default_section_type(uint32_t section_flags);
bool sym_is_global(oxl *, oxl_symbol *);
bool ignore_section_sym(oxl *, oxl_symbol *);
oxl_stringtab *_oxl_elf_stringtab_init();
void _oxl_elf_set_osabi(oxl *, oxl_link_info *);

// Markers the symbol copy leaves in an absolute symbol's ELF section index:
// the output's own table indices replace them when the file is written.
constexpr uint32_t SHN_MARK_SYMTAB = 0xffffff40u, SHN_MARK_DYNSYM = 0xffffff41u, SHN_MARK_STRTAB = 0xffffff42u,
                   SHN_MARK_SHSTRTAB = 0xffffff43u, SHN_MARK_SHNDX = 0xffffff44u;

// ---------------------------------------------------------------- layout and writing

file_ptr _oxl_elf_assign_file_position_for_section(elf_internal_shdr *, file_ptr offset, bool align);
uint64_t vma_page_aligned_bias(uint64_t vma, uint64_t offset, uint64_t alignment);
bool assign_file_positions_except_relocs(oxl *, oxl_link_info *);
void _oxl_elf_assign_file_positions_for_relocs(oxl *);
bool _oxl_elf_set_section_contents(oxl *, oxl_section *, const void *, file_ptr, oxl_size_type);
bool _oxl_elf_write_object_contents(oxl *);
bool _oxl_elf_write_corefile_contents(oxl *);

// Whether a section header lies in a program header: by type, by file
// range unless NOBITS, and by address when CHECK_VMA and SHF_ALLOC.
bool elf_section_in_segment(const elf_internal_shdr *, const elf_internal_phdr *, bool check_vma);

// ---------------------------------------------------------------- copying

bool _oxl_elf_copy_private_oxl_data(oxl *ibfd, oxl *obfd);
bool _oxl_elf_init_private_section_data(oxl *ibfd, oxl_section *isec, oxl *obfd, oxl_section *osec,
                                        oxl_link_info *);
bool _oxl_elf_copy_private_section_data(oxl *ibfd, oxl_section *isec, oxl *obfd, oxl_section *osec);
bool _oxl_elf_copy_private_symbol_data(oxl *ibfd, oxl_symbol *isym, oxl *obfd, oxl_symbol *osym);
bool _oxl_elf_copy_private_header_data(oxl *ibfd, oxl *obfd);
bool _oxl_elf_fixup_group_sections(oxl *ibfd, oxl_section *discarded);

// ---------------------------------------------------------------- printing

void oxl_elf_print_symbol(oxl *, void *stream, oxl_symbol *, int how);

// ---------------------------------------------------------------- generic vectors

void elf_generic_info_to_howto(oxl *, oxl_reloc_entry *, const elf_internal_rela *);
void elf_generic_info_to_howto_rel(oxl *, oxl_reloc_entry *, const elf_internal_rela *);
bool elf32_generic_link_add_symbols(oxl *, oxl_link_info *);

// ---------------------------------------------------------------- VxWorks

bool elf_vxworks_gott_symbol_p(oxl *, const char *name);
void elf_vxworks_final_write_processing(oxl *, bool linker);
// True when the tag is a VxWorks one and its value was filled in.
bool elf_vxworks_finish_dynamic_entry(oxl *output, elf_internal_dyn *);
void elf32_arm_vxworks_final_write_processing(oxl *, bool linker);

#endif
