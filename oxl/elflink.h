// The ELF link: its symbol table (the generic link table with what an ELF
// link knows of each name), ELF symbol addition and archive selection,
// dynamic symbol rules, relocation cookies and section garbage collection.
#ifndef OXL_ELFLINK_H
#define OXL_ELFLINK_H

#include "oxl/elf-strtab.h"
#include "oxl/elf.h"
#include "oxl/linker.h"
#include "oxl/reloc.h"

// Dynamic-section tags the link writes.
enum : int32_t {
  DT_NULL = 0,
  DT_NEEDED = 1,
  DT_PLTRELSZ = 2,
  DT_PLTGOT = 3,
  DT_HASH = 4,
  DT_STRTAB = 5,
  DT_SYMTAB = 6,
  DT_RELA = 7,
  DT_RELASZ = 8,
  DT_RELAENT = 9,
  DT_STRSZ = 10,
  DT_SYMENT = 11,
  DT_INIT = 12,
  DT_FINI = 13,
  DT_SONAME = 14,
  DT_RPATH = 15,
  DT_SYMBOLIC = 16,
  DT_REL = 17,
  DT_RELSZ = 18,
  DT_RELENT = 19,
  DT_PLTREL = 20,
  DT_DEBUG = 21,
  DT_TEXTREL = 22,
  DT_JMPREL = 23,
  DT_BIND_NOW = 24,
  DT_INIT_ARRAY = 25,
  DT_FINI_ARRAY = 26,
  DT_INIT_ARRAYSZ = 27,
  DT_FINI_ARRAYSZ = 28,
  DT_RUNPATH = 29,
  DT_FLAGS = 30,
  DT_PREINIT_ARRAY = 32,
  DT_PREINIT_ARRAYSZ = 33,
  DT_ZUK_HASH = 0x6ffffef5,
  DT_DEPAUDIT = 0x6ffffefb,
  DT_AUDIT = 0x6ffffefc,
  DT_VERSYM = 0x6ffffff0,
  DT_RELACOUNT = 0x6ffffff9,
  DT_RELCOUNT = 0x6ffffffa,
  DT_FLAGS_1 = 0x6ffffffb,
  DT_VERDEF = 0x6ffffffc,
  DT_VERDEFNUM = 0x6ffffffd,
  DT_VERNEED = 0x6ffffffe,
  DT_VERNEEDNUM = 0x6fffffff,
  DT_AUXILIARY = 0x7ffffffd,
  DT_FILTER = 0x7fffffff,
};
enum : uint32_t { DF_SYMBOLIC = 0x2, DF_TEXTREL = 0x4, DF_BIND_NOW = 0x8, DF_STATIC_TLS = 0x10 };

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
// Whether output section P needs no section symbol in ".dynsym".
bool _oxl_elf_link_omit_section_dynsym(oxl *output, oxl_link_info *, oxl_section *p);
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
// The GOT sections (".got", ".got.plt", their relocations) in the dynamic
// owner, once; and the default back-end dynamic sections (PLT, GOT, copies).
bool _oxl_elf_create_got_section(oxl *, oxl_link_info *);
bool _oxl_elf_create_dynamic_sections(oxl *, oxl_link_info *);
// The dynamic relocation section of an input section (".rel" + its name in
// DYNOBJ), made on first need and cached in the section's data; null when
// the section's own relocation section is misnamed.
oxl_section *_oxl_elf_make_dynamic_reloc_section(oxl_section *, oxl *dynobj, unsigned int alignment, oxl *abfd,
                                                bool is_rela);
// The first thread-local output section becomes the link's TLS section,
// aligned as the most aligned of the thread-local sections it starts.
oxl_section *_oxl_elf_tls_setup(oxl *output, oxl_link_info *);
// Places a copy-relocated symbol in DYNBSS.
bool _oxl_elf_adjust_dynamic_copy(elf_link_hash_entry *, oxl_section *dynbss);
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

// ------------------------------------------------------------ symbol flags and versions

// The state of the traversals that fix, export, version and adjust symbols.
struct elf_info_failed {
  oxl_link_info *info;
  version_node *verdefs;
  bool failed;
};
bool _oxl_elf_fix_symbol_flags(elf_link_hash_entry *, elf_info_failed *);
// Traversal steps (DATA an elf_info_failed).
bool _oxl_elf_adjust_dynamic_symbol(oxl_link_hash_entry *, void *data);
bool _oxl_elf_export_symbol(oxl_link_hash_entry *, void *data);
bool _oxl_elf_link_assign_sym_version(oxl_link_hash_entry *, void *data);

// The traversal state that collects the output's version needs.
struct elf_find_verdep_info {
  oxl_link_info *info;
  unsigned int vers;
  bool failed;
};
bool _oxl_elf_link_find_version_dependencies(oxl_link_hash_entry *, void *data);

// ------------------------------------------------------------ sizing the dynamic sections

// Decides the stack flags, versions every symbol and appends the dynamic
// entries known before layout; *SINTERPP receives the ".interp" section.
bool oxl_elf_size_dynamic_sections(oxl *output, const char *soname, const char *rpath, const char *filter_shlib,
                                   const char *audit, const char *depaudit, const char *const *auxiliary_filters,
                                   oxl_link_info *, oxl_section **sinterpp, version_node *verdefs);
// Numbers the dynamic symbols and sizes ".dynsym", ".zuk.version", ".hash"
// and ".zuk.hash"; finalises the dynamic strings and closes ".dynamic".
bool oxl_elf_size_dynsym_hash_dynstr(oxl *output, oxl_link_info *);

// ------------------------------------------------------------ the final link

// The state of one final link.
struct elf_final_link_info {
  oxl_link_info *info;
  oxl *output;
  oxl_stringtab *symstrtab;
  oxl_section *dynsym_sec, *hash_sec, *symver_sec;
  // Buffers for the largest input, sized by the counting pass.
  uint8_t *contents;
  uint8_t *external_relocs;
  elf_internal_rela *internal_relocs;
  size_t internal_relocs_capacity;
  uint8_t *external_syms;
  uint8_t *locsym_shndx;
  elf_internal_sym *internal_syms;
  long *indices;
  oxl_section **sections;
  // The output symbols not yet written, and the extended section indices
  // of the whole output symbol table.
  uint8_t *symbuf;
  size_t symbuf_count, symbuf_size;
  uint8_t *symshndxbuf;
  size_t shndxbuf_size;
};

bool oxl_elf_final_link(oxl *output, oxl_link_info *);
// 1 when written, 0 on error, or the back end's own answer.
int elf_link_output_sym(elf_final_link_info *, const char *name, elf_internal_sym *, oxl_section *input_sec,
                        elf_link_hash_entry *);
bool elf_link_flush_output_syms(elf_final_link_info *, const elf_back_end_data *);
bool elf_link_input_oxl(elf_final_link_info *, oxl *input);
// The state of the traversals that write the global symbols.
struct elf_outext_info {
  bool failed;
  bool localsyms;
  elf_final_link_info *flinfo;
};
bool elf_link_output_extsym(oxl_link_hash_entry *, void *data);

// Output relocations.
bool _oxl_elf_link_size_reloc_section(oxl *output, elf_reloc_data *);
void elf_link_adjust_relocs(oxl *output, elf_reloc_data *);
bool _oxl_elf_link_output_relocs(oxl *output, oxl_section *input_section, elf_internal_shdr *input_rel_hdr,
                                 elf_internal_rela *internal_relocs, elf_link_hash_entry **rel_hash);
// One dynamic relocation while the dynamic relocations are sorted.
struct elf_link_sort_rela {
  oxl_vma sym_mask;  // first the symbol mask, later the group offset
  int type;          // the back end's relocation class
  elf_internal_rela rela[3];
};
int elf_link_sort_cmp1(const void *, const void *);
int elf_link_sort_cmp2(const void *, const void *);
size_t elf_sort_dynamic_relocs(oxl *output, oxl_link_info *, oxl_section **psec);
oxl_vma elf_get_linked_section_vma(oxl_link_order *);
int compare_link_order(const void *, const void *);
bool elf_order_linked_sections(oxl *output, oxl_section *);
// Fills the values of the ".dynamic" entries sizing left at 0; the first
// spare DT_NULL carries RELCOUNT relative relocations of RELDYN.
bool oxl_elf_finish_dynamic_entries(oxl *output, oxl_link_info *, oxl_section *reldyn, size_t relcount);
// Warns about text relocations and writes the linker-made dynamic sections.
bool oxl_elf_write_dynamic_sections(oxl *output, oxl_link_info *);

// Complex relocations: the value of an expression written into a symbol's
// name, and the patch of the field the relocation's addend describes.
bool eval_symbol(oxl_vma *result, const char **symp, oxl *input, elf_final_link_info *, oxl_vma dot,
                 elf_internal_sym *isymbuf, size_t locsymcount, bool signed_p);
oxl_reloc_status_type oxl_elf_perform_complex_relocation(oxl *input, oxl_section *, uint8_t *contents,
                                                         const elf_internal_rela *, oxl_vma relocation);
// A local symbol's place when a relocation's addend is applied: its offset
// (REL) or output address with the RELA addend rebased, through merged
// contents.
oxl_vma _oxl_elf_rel_local_sym(oxl *output, elf_internal_sym *, oxl_section **psec, oxl_vma addend);
oxl_vma _oxl_elf_rela_local_sym(oxl *output, elf_internal_sym *, oxl_section **psec, elf_internal_rela *);
// An input's symbol count and local symbol count, no larger than the file
// can hold.
size_t elf_file_symbol_count(oxl *);
size_t elf_local_symbol_count(oxl *);
// What to do with relocations against discarded sections: 1 complain,
// 2 use the kept copy.
unsigned int _oxl_elf_default_action_discarded(oxl_section *);
// The kept section that stands for a discarded one, or null.
oxl_section *_oxl_elf_check_kept_section(oxl_section *, oxl_link_info *);

// Installs the ELF link operations into an ELF vector.
void _oxl_target_set_elf_link_ops(oxl_target *);

#endif
