// The ELF link: its symbol table (the generic link table with what an ELF
// link knows of each name), ELF symbol addition and archive selection,
// dynamic symbol rules, relocation cookies and section garbage collection.
#ifndef OXL_ELFLINK_H
#define OXL_ELFLINK_H

#include "oxl/elf-strtab.h"
#include "oxl/elf.h"
#include "oxl/linker.h"

union elf_gotplt_value {
  int32_t refcount;
  uint32_t offset;
};

struct elf_vtable_info {
  oxl_size_type size;
  // One flag per slot, with one element in front (used[-1]) that says the
  // array was taken over from the parent.
  bool *used;
  // The parent class's table, or all ones when the class has none.
  struct elf_link_hash_entry *parent;
};

inline elf_link_hash_entry *const elf_vtable_no_parent = reinterpret_cast<elf_link_hash_entry *>(~uintptr_t(0));

struct elf_link_hash_entry {
  oxl_link_hash_entry root;
  int32_t output_index;
  int32_t dynamic_index;
  elf_gotplt_value got;
  elf_gotplt_value plt;
  oxl_size_type size;
  unsigned int type : 8;
  unsigned int other : 8;
  unsigned int regular_ref : 1;
  unsigned int regular_def : 1;
  unsigned int shared_ref : 1;
  unsigned int shared_def : 1;
  unsigned int regular_ref_strong : 1;
  unsigned int dynamic_adjusted : 1;
  unsigned int needs_copy : 1;
  unsigned int needs_plt : 1;
  unsigned int non_elf : 1;
  unsigned int hidden : 1;
  unsigned int forced_local : 1;
  unsigned int dynamic : 1;
  unsigned int gc_mark : 1;
  unsigned int non_got_ref : 1;
  unsigned int shared_definition : 1;
  unsigned int shared_weak : 1;
  unsigned int pointer_equality_needed : 1;
  unsigned int unique_global : 1;
  uint32_t dynamic_string_index;
  union {
    elf_link_hash_entry *weak_definition;
    uint32_t hash_value;
  } u;
  union {
    void *version_definition;
    void *assigned_version;
  } verinfo;
  elf_vtable_info *vtable_info;
};

inline unsigned int elf_visibility(unsigned int other) { return other & 3; }
enum { STV_DEFAULT = 0, STV_INTERNAL = 1, STV_HIDDEN = 2, STV_PROTECTED = 3 };

struct needed_list_entry {
  needed_list_entry *next;
  oxl *by;
  const char *name;
};

struct loaded_list_entry {
  loaded_list_entry *next;
  oxl *file;
};

struct elf_local_dynamic_symbol {
  elf_local_dynamic_symbol *next;
  oxl *input_file;
  long input_index;
  long dynamic_index;
  elf_internal_sym sym;
};

struct elf_link_hash_table {
  oxl_link_hash_table root;
  elf_target_id target_id;
  bool dynamic_sections_created;
  bool relocatable_executable;
  oxl *dynamic_owner;
  elf_gotplt_value got_init_count, plt_init_count;
  elf_gotplt_value got_init_offset, plt_init_offset;
  uint32_t dynamic_symbol_count;
  elf_strtab_hash *dynamic_strings;
  uint32_t hash_bucket_count;
  needed_list_entry *needed_list;
  oxl_section *text_index_section, *data_index_section;
  elf_link_hash_entry *got_symbol, *plt_symbol;
  void *merge_state;
  void *stab_state;
  void *eh_frame_header_state;
  elf_local_dynamic_symbol *local_dynamic_symbols;
  needed_list_entry *runpath_list;
  oxl_section *tls_section;
  oxl_size_type tls_segment_size;
  loaded_list_entry *loaded_files;
  oxl_section *got_section, *gotplt_section, *got_reloc_section, *plt_section, *plt_reloc_section;
  oxl_section *ifunc_gotplt_section, *ifunc_plt_section, *ifunc_plt_reloc_section, *ifunc_reloc_section;
};

inline bool is_elf_hash_table(const oxl_link_hash_table *t) { return t && t->table_kind == oxl_link_elf_hash_table; }
inline elf_link_hash_table *elf_hash_table(oxl_link_info *info) {
  return reinterpret_cast<elf_link_hash_table *>(info->hash);
}
inline elf_link_hash_entry *elf_sym_hashes_of(oxl *abfd, size_t i) {
  return static_cast<elf_link_hash_entry **>(elf_tdata(abfd)->sym_hashes)[i];
}
// Follows indirect and warning entries to the real one.
elf_link_hash_entry *elf_follow_link(elf_link_hash_entry *);

// ------------------------------------------------------------ the table

oxl_link_hash_table *_oxl_elf_link_hash_table_create(oxl *);
void _oxl_elf_link_hash_table_free(oxl_link_hash_table *);
bool _oxl_elf_link_hash_table_init(elf_link_hash_table *, oxl *, oxl_hash_newfunc_type, unsigned int entsize,
                                   elf_target_id);
oxl_hash_entry *_oxl_elf_link_hash_newfunc(oxl_hash_entry *, oxl_hash_table *, const char *);

// ------------------------------------------------------------ dynamic symbols

void oxl_elf_link_mark_dynamic_symbol(oxl_link_info *, elf_link_hash_entry *, const elf_internal_sym *);
bool oxl_elf_link_record_dynamic_symbol(oxl_link_info *, elf_link_hash_entry *);
int oxl_elf_link_record_local_dynamic_symbol(oxl_link_info *, oxl *, long index);
long _oxl_elf_link_lookup_local_dynindx(oxl_link_info *, oxl *, long index);
bool oxl_elf_record_link_assignment(oxl *, oxl_link_info *, const char *name, bool provide, bool hidden);
bool _oxl_elf_dynamic_symbol_p(elf_link_hash_entry *, oxl_link_info *, bool ignore_protected);
bool _oxl_elf_symbol_refs_local_p(elf_link_hash_entry *, oxl_link_info *, bool local_protected);
bool _oxl_elf_hash_symbol(elf_link_hash_entry *);
uint32_t _oxl_elf_link_renumber_dynsyms(oxl *, oxl_link_info *, uint32_t *section_sym_count);

// ------------------------------------------------------------ flags and merging

void _oxl_elf_link_hash_hide_symbol(oxl_link_info *, elf_link_hash_entry *, bool force_local);
void _oxl_elf_link_hash_copy_indirect(oxl_link_info *, elf_link_hash_entry *dir, elf_link_hash_entry *ind);
void _oxl_elf_copy_link_hash_symbol_type(oxl *, oxl_link_hash_entry *dst, oxl_link_hash_entry *src);
void elf_merge_st_other(oxl *, elf_link_hash_entry *, const elf_internal_sym *, bool definition, bool from_shared);
bool _oxl_elf_merge_symbol(oxl *, oxl_link_info *, const char *name, elf_internal_sym *, oxl_section **psec,
                           oxl_vma *pvalue, unsigned int *pold_alignment, elf_link_hash_entry **sym_hash,
                           bool *skip, bool *override, bool *type_change_ok, bool *size_change_ok);

// ------------------------------------------------------------ adding symbols

bool oxl_elf_link_add_symbols(oxl *, oxl_link_info *);
oxl_link_hash_entry *_oxl_elf_archive_symbol_lookup(oxl *, oxl_link_info *, const char *name);
// The distinguished "lookup failed" answer of the archive lookup.
extern oxl_link_hash_entry *const elf_archive_lookup_error;

// ------------------------------------------------------------ relocations

// A walk over the relocations of one input section, with the file's symbols.
struct elf_reloc_cookie {
  elf_internal_rela *rels, *rel, *relend;
  elf_internal_sym *locsyms;
  oxl *abfd;
  size_t locsymcount;
  size_t extsymoff;
  elf_link_hash_entry **sym_hashes;
  int r_sym_shift;
  bool bad_symtab;
};

// The relocations of a section in host form, one entry per relocation;
// cached in the section's data when KEEP_MEMORY.  Null on failure.
elf_internal_rela *_oxl_elf_link_read_relocs(oxl *, oxl_section *, void *external, elf_internal_rela *internal,
                                             bool keep_memory);
bool init_reloc_cookie(elf_reloc_cookie *, oxl_link_info *, oxl *);
bool init_reloc_cookie_rels(elf_reloc_cookie *, oxl_link_info *, oxl *, oxl_section *);
bool init_reloc_cookie_for_section(elf_reloc_cookie *, oxl_link_info *, oxl_section *);
void fini_reloc_cookie(elf_reloc_cookie *, oxl *);
void fini_reloc_cookie_rels(elf_reloc_cookie *, oxl_section *);
void fini_reloc_cookie_for_section(elf_reloc_cookie *, oxl_section *);
// Whether the relocation at OFFSET (the cookie walks forward to it) refers
// to a symbol of a discarded section.
bool oxl_elf_reloc_symbol_deleted_p(oxl_vma offset, elf_reloc_cookie *);

// ------------------------------------------------------------ garbage collection and duplicates

typedef oxl_section *(*elf_gc_mark_hook_fn)(oxl_section *, oxl_link_info *, elf_internal_rela *,
                                             elf_link_hash_entry *, elf_internal_sym *);
bool oxl_elf_gc_sections(oxl *, oxl_link_info *);
bool _oxl_elf_gc_mark(oxl_link_info *, oxl_section *, elf_gc_mark_hook_fn);
// The section the cookie's current relocation keeps, through the hook.
oxl_section *_oxl_elf_gc_mark_rsec(oxl_link_info *, oxl_section *, elf_gc_mark_hook_fn, elf_reloc_cookie *);
bool _oxl_elf_gc_mark_reloc(oxl_link_info *, oxl_section *, elf_gc_mark_hook_fn, elf_reloc_cookie *);
oxl_section *_oxl_elf_gc_mark_hook(oxl_section *, oxl_link_info *, elf_internal_rela *, elf_link_hash_entry *,
                                   elf_internal_sym *);
bool oxl_elf_gc_record_vtinherit(oxl *, oxl_section *, elf_link_hash_entry *parent, oxl_vma offset);
bool oxl_elf_gc_record_vtentry(oxl *, oxl_section *, elf_link_hash_entry *, oxl_vma addend);

void _oxl_elf_section_already_linked(oxl *, oxl_section *, oxl_link_info *);
bool oxl_elf_match_symbols_in_sections(oxl_section *, oxl_section *, oxl_link_info *);
void _oxl_elf_link_just_syms(oxl_section *, oxl_link_info *);
// Drops the exception-frame (and stabs) records of discarded code before
// layout; true when anything was removed.
bool oxl_elf_discard_info(oxl *output, oxl_link_info *);
// An input offset of an edited section (stabs, exception frames) in the
// output; -1 for removed bytes, -2 for a field needing no relocation.
oxl_vma _oxl_elf_section_offset(oxl *, oxl_link_info *, oxl_section *, oxl_vma offset);
// Pools the mergeable sections of the inputs and merges them.
bool _oxl_elf_merge_sections(oxl *, oxl_link_info *);
// Traversal step: moves symbols of merged sections to their merged places.
bool _oxl_elf_link_sec_merge_syms(oxl_link_hash_entry *, void *output);

// ------------------------------------------------------------ dynamic sections

bool _oxl_elf_link_create_dynstrtab(oxl *, oxl_link_info *);
bool _oxl_elf_link_create_dynamic_sections(oxl *, oxl_link_info *);
bool _oxl_elf_add_dynamic_entry(oxl_link_info *, int32_t tag, uint32_t value);
// -1 on failure, 1 when the name is already needed, 0 otherwise (the
// entry added when DO_IT).
int elf_add_dt_needed_tag(oxl *, oxl_link_info *, const char *soname, bool do_it);

// ------------------------------------------------------------ output helpers

// The bucket count of ".hash" (or ".zuk.hash" when ZUK); 0 when the
// optimising search cannot get its array.
unsigned long compute_bucket_count(oxl_link_info *, const unsigned long *hashcodes, unsigned long nsyms,
                                   int zuk);
bool check_dynsym(oxl *, const elf_internal_sym *);
int elf_sort_symbol(const void *, const void *);
bool elf_link_check_versioned_symbol(oxl_link_info *, const elf_back_end_data *, elf_link_hash_entry *);

// Installs the ELF link operations into an ELF vector.
void _oxl_target_set_elf_link_ops(oxl_target *);

#endif
