// Link support: the symbol table of one link (the link hash table), the
// description of a link run and the caller's callbacks, link orders, and
// the generic link, archive search and final link of formats without link
// code of their own.  The debugger reaches this only through the
// relocated-contents reader; the rest serves link drivers.
#ifndef OXL_LINKER_H
#define OXL_LINKER_H

#include "oxl/oxl.h"

// The state of one name in a link, in this order.
enum oxl_link_hash_type {
  link_sym_new = 0,
  link_sym_undefined,
  link_sym_undefined_weak,
  link_sym_defined,
  link_sym_defined_weak,
  link_sym_common,
  link_sym_indirect,
  link_sym_warning
};

struct oxl_link_hash_common_entry {
  unsigned int alignment_power;
  oxl_section *section;
};

// Every shape of u starts with next, so an entry keeps its place on the
// undefined list whatever its type becomes.  For defined and indirect
// entries next doubles as the reference mark.
struct oxl_link_hash_entry {
  oxl_hash_entry root;
  oxl_link_hash_type type;
  union {
    struct {
      oxl_link_hash_entry *next;
      oxl *owner_file;
      oxl *weak_file;
    } undef;
    struct {
      oxl_link_hash_entry *next;
      oxl_section *section;
      oxl_vma value;
    } def;
    struct {
      oxl_link_hash_entry *next;
      oxl_link_hash_entry *target;
      const char *warning_text;
    } i;
    struct {
      oxl_link_hash_entry *next;
      oxl_link_hash_common_entry *common_info;
      oxl_size_type size;
    } c;
  } u;
};

enum oxl_link_hash_table_type { oxl_link_generic_hash_table = 0, oxl_link_elf_hash_table = 1 };

struct oxl_link_hash_table {
  oxl_hash_table table;
  oxl_link_hash_entry *undefs;
  oxl_link_hash_entry *undefs_tail;
  oxl_link_hash_table_type table_kind;
};

// The entry of the generic table.
struct oxl_generic_link_hash_entry {
  oxl_link_hash_entry root;
  bool written;
  oxl_symbol *sym;
};

struct oxl_link_info;

// The caller's operations, in slot order.  False stops the operation with
// failure (einfo reports a fatal link error and does not come back).
struct oxl_link_callbacks {
  bool (*add_archive_member)(oxl_link_info *, oxl *member, const char *name, oxl **subst);
  bool (*multiple_definition)(oxl_link_info *, const char *name, oxl *obfd, oxl_section *osec, oxl_vma oval,
                              oxl *nbfd, oxl_section *nsec, oxl_vma nval);
  bool (*common_conflict)(oxl_link_info *, const char *name, oxl *obfd, oxl_link_hash_type otype,
                          oxl_vma osize, oxl *nbfd, oxl_link_hash_type ntype, oxl_vma nsize);
  bool (*add_set_element)(oxl_link_info *, oxl_link_hash_entry *, int reloc, oxl *, oxl_section *, oxl_vma);
  bool (*record_constructor)(oxl_link_info *, bool constructor, const char *name, oxl *, oxl_section *,
                             oxl_vma);
  bool (*warning)(oxl_link_info *, const char *text, const char *symbol, oxl *, oxl_section *, oxl_vma);
  bool (*undefined_symbol)(oxl_link_info *, const char *name, oxl *, oxl_section *, oxl_vma address,
                           bool fatal);
  bool (*reloc_overflow)(oxl_link_info *, oxl_link_hash_entry *, const char *name, const char *reloc_name,
                         oxl_vma addend, oxl *, oxl_section *, oxl_vma address);
  bool (*reloc_dangerous)(oxl_link_info *, const char *message, oxl *, oxl_section *, oxl_vma address);
  bool (*unattached_reloc)(oxl_link_info *, const char *name, oxl *, oxl_section *, oxl_vma address);
  bool (*notice_symbol)(oxl_link_info *, const char *name, oxl *, oxl_section *, oxl_vma value);
  void (*einfo)(const char *format, ...);
};

// What strip and discard ask.
enum oxl_link_strip { strip_none = 0, strip_debugger = 1, strip_some = 2, strip_all = 3 };
enum oxl_link_discard { discard_sec_merge = 0, discard_none = 1, discard_l = 2, discard_all = 3 };

// One link run, built by the caller.
struct oxl_link_info {
  bool relocatable;
  bool allow_multiple_definitions;
  bool notice_every_symbol;
  bool auto_import;
  oxl_link_strip strip;
  oxl_link_discard discard;
  oxl_link_hash_table *hash;
  const oxl_link_callbacks *callbacks;
  oxl_hash_table *noticed_names;
  oxl_hash_table *wrapped_names;
  oxl_hash_table *kept_names;
  char wrap_char;
  oxl *output_oxl;
  // The input files, chained through link_next.
  oxl *input_oxls;
  oxl_section *object_symbols_section;
  // What an ELF link reads besides.
  bool emit_relocations;
  bool shared_output;
  bool executable_output;
  bool pie_output;
  bool bind_symbolic;
  bool export_all;
  bool export_data_symbols;
  bool traditional_output;
  bool keep_memory;
  bool collect_garbage;
  bool report_removed_sections;
  bool warn_alternate_machine;
  bool default_imported_version;
  bool dynamic_list;
  bool optimize_hash;
  bool make_eh_frame_header;
  // The symbols kept dynamic by the dynamic list, as a version node's
  // pattern list.
  struct version_node *dynamic_symbol_list;
  // What the ELF final link and the dynamic sizing read besides.
  bool save_memory;
  bool combine_relocs;
  bool warn_shared_textrel;
  bool new_dynamic_tags;
  bool accept_undefined_versions;
  bool make_default_version;
  bool strip_discarded;
  bool emit_hash;
  bool emit_zuk_hash;
  // 0: as the inputs' stack notes say; 1: executable; 2: not executable.
  int execstack;
  unsigned int spare_dynamic_tags;
  // Undefined references from shared objects: 0 report, 1 ignore, 2 warn,
  // 3 error.
  int unresolved_in_shared_libs;
  const char *init_function;
  const char *fini_function;
  uint32_t dt_flags;
  uint32_t dt_flags_1;
  // Names whose sections garbage collection keeps.
  struct gc_kept_symbol {
    gc_kept_symbol *next;
    const char *name;
  } *gc_kept_symbols;
};

// ------------------------------------------------------------ the table

oxl_link_hash_table *_oxl_generic_link_hash_table_create(oxl *);
void _oxl_generic_link_hash_table_free(oxl_link_hash_table *);
bool _oxl_link_hash_table_init(oxl_link_hash_table *, oxl *, oxl_hash_newfunc_type, unsigned int entsize);
oxl_hash_entry *_oxl_link_hash_newfunc(oxl_hash_entry *, oxl_hash_table *, const char *);
oxl_hash_entry *_oxl_generic_link_hash_newfunc(oxl_hash_entry *, oxl_hash_table *, const char *);
oxl_link_hash_entry *oxl_link_hash_lookup(oxl_link_hash_table *, const char *name, bool create, bool copy,
                                          bool follow);
oxl_link_hash_entry *oxl_wrapped_link_hash_lookup(oxl *, oxl_link_info *, const char *name, bool create,
                                                  bool copy, bool follow);
void oxl_link_hash_traverse(oxl_link_hash_table *, bool (*)(oxl_link_hash_entry *, void *), void *data);
void oxl_link_add_undef(oxl_link_hash_table *, oxl_link_hash_entry *);
void oxl_link_repair_undef_list(oxl_link_hash_table *);
oxl *hash_entry_oxl(oxl_link_hash_entry *);
// Whether a defined or indirect entry counts as referenced.
bool oxl_link_hash_referenced(const oxl_link_hash_table *, const oxl_link_hash_entry *);

// Creates and frees a link's table through the output's vector.
oxl_link_hash_table *oxl_link_hash_table_create(oxl *);
void oxl_link_hash_table_free(oxl *, oxl_link_hash_table *);

// ------------------------------------------------------------ adding symbols

bool _oxl_generic_link_add_one_symbol(oxl_link_info *, oxl *, const char *name, uint32_t flags,
                                      oxl_section *, oxl_vma value, const char *string, bool copy, bool collect,
                                      oxl_link_hash_entry **hashp);
bool _oxl_generic_link_add_symbols(oxl *, oxl_link_info *);
bool _oxl_generic_link_add_symbols_collect(oxl *, oxl_link_info *);
bool oxl_generic_link_read_symbols(oxl *);
bool oxl_link_add_symbols(oxl *, oxl_link_info *);

// Whether an archive has a symbol map for a link to search; when not, DONE
// is what the search returns: true for an archive with no members, else
// false with the error set.
bool _oxl_link_archive_has_map(oxl *abfd, bool *done);

// Archive search: the check function decides whether a member is needed
// (and adds it when it is).
typedef bool (*oxl_archive_check_fn)(oxl *member, oxl_link_info *, bool *needed);
bool _oxl_generic_link_add_archive_symbols(oxl *archive, oxl_link_info *, oxl_archive_check_fn check);

// ------------------------------------------------------------ final link

oxl_link_order *oxl_new_link_order(oxl *, oxl_section *);
unsigned int _oxl_count_link_order_relocs(oxl_link_order *);
bool _oxl_default_link_order(oxl *, oxl_link_info *, oxl_section *, oxl_link_order *);
bool _oxl_generic_reloc_link_order(oxl *, oxl_link_info *, oxl_section *, oxl_link_order *);
bool _oxl_generic_final_link(oxl *, oxl_link_info *);
bool _oxl_generic_link_output_symbols(oxl *output, oxl *input, oxl_link_info *, size_t *capacity);
void _oxl_generic_link_just_syms(oxl_section *, oxl_link_info *);
bool _oxl_generic_link_split_section(oxl *, oxl_section *);
void _oxl_generic_copy_link_hash_symbol_type(oxl *, oxl_link_hash_entry *, oxl_link_hash_entry *);
bool oxl_generic_relax_section(oxl *, oxl_section *, oxl_link_info *, bool *again);
uint8_t *oxl_generic_get_relocated_section_contents(oxl *, oxl_link_info *, oxl_link_order *, uint8_t *data,
                                                    bool relocatable, oxl_symbol **);

// ------------------------------------------------------------ link-once, commons

bool oxl_section_already_linked_table_init();
void oxl_section_already_linked_table_free();

struct already_linked_section {
  already_linked_section *next;
  oxl_section *section;
};
struct already_linked_entry {
  oxl_hash_entry root;
  already_linked_section *entry;
};
already_linked_entry *oxl_section_already_linked_table_lookup(const char *name);
bool oxl_section_already_linked_table_insert(already_linked_entry *, oxl_section *);
void oxl_section_already_linked_table_traverse(bool (*)(already_linked_entry *, void *), void *data);

void _oxl_generic_section_already_linked(oxl *, oxl_section *, oxl_link_info *);
bool oxl_generic_define_common_symbol(oxl *, oxl_link_info *, oxl_link_hash_entry *);
void _oxl_fix_excluded_sec_syms(oxl *, oxl_link_info *);

// Version-script nodes and their patterns.
struct version_pattern {
  version_pattern *next;
  const char *pattern;
  unsigned int flags;
};
constexpr unsigned int version_pattern_literal = 0x1;
constexpr unsigned int version_pattern_from_versioned = 0x2;
constexpr unsigned int version_pattern_from_script = 0x4;
// A definition of exactly this name with this version was found.
constexpr unsigned int version_pattern_defined = 0x8;
struct version_dependency {
  version_dependency *next;
  struct version_node *version_needed;
};
struct version_node {
  version_node *next;
  const char *name;
  unsigned int vernum;
  version_pattern *globals;
  version_pattern *locals;
  // The next pattern of the list after prev (null: from the start) that
  // matches the name, or null.
  version_pattern *(*match)(version_pattern *list, version_pattern *prev, const char *name);
  version_dependency *deps = nullptr;
  // The name's index in the dynamic strings, -1 until known.
  long name_indx = -1;
  bool used = false;
};
version_node *oxl_find_version_for_sym(version_node *nodes, const char *name, bool *hide);

// Installs the generic link operations into a vector.
void _oxl_target_set_generic_link_ops(oxl_target *);

#endif
