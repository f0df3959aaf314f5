// Partial symbol tables: a cheap summary of each compilation unit (its text
// range, file name and global and static names) that lookups consult before
// expanding only the units that can answer, and the quick-lookup table
// through which every lookup reaches unexpanded symbols.
#ifndef KVT_SYMTAB_PSYMTAB_H
#define KVT_SYMTAB_PSYMTAB_H

#include "kvt/symtab/symtab.h"

struct bcache;

// Shared read-only once stored in the object file's partial-symbol cache.
struct partial_symbol : symbol_base {
  unsigned domain : 6;
  unsigned aclass : 6;
};

#define PSYMBOL_DOMAIN(psymbol) (psymbol)->domain
#define PSYMBOL_CLASS(psymbol) (psymbol)->aclass

struct partial_symtab {
  struct partial_symtab *next;
  const char *filename;
  char *fullname;
  const char *dirname;
  struct objfile *objfile;
  CORE_ADDR *section_offsets;
  CORE_ADDR textlow;
  CORE_ADDR texthigh;
  struct partial_symtab **dependencies;
  int number_of_dependencies;
  int globals_offset;
  int n_global_syms;
  int statics_offset;
  int n_static_syms;
  struct symtab *symtab;
  // The reader's operation that expands this unit, and its private data.
  void (*read_symtab)(struct partial_symtab *pst);
  void *read_symtab_private;
  unsigned char readin;
};

#define ALL_OBJFILE_PSYMTABS(objfile, p)                                       \
  for ((p) = (objfile)->psymtabs; (p) != nullptr; (p) = (p)->next)
#define ALL_PSYMTABS(objfile, p) ALL_OBJFILES(objfile) ALL_OBJFILE_PSYMTABS(objfile, p)

// What symbol listing asks the quick table to expand.
typedef int (*expand_file_matcher)(const char *filename, void *data);
typedef int (*expand_name_matcher)(const char *name, void *data);
typedef int (*symbol_filename_ftype)(const char *filename, const char *fullname, void *data);
typedef void (*symbol_name_ftype)(const char *name, void *data);
typedef int (*map_symbol_callback)(struct block *block, struct symbol *sym, void *data);
typedef int (*symbol_compare_ftype)(const char *string1, const char *string2);

// The quick-lookup operations of a reader (see the partial-symtab and the
// index implementations for the contract of each).
struct quick_symbol_functions {
  int (*has_symbols)(objfile *objfile);
  symtab *(*find_last_source_symtab)(objfile *objfile);
  void (*forget_cached_source_info)(objfile *objfile);
  int (*lookup_symtab)(objfile *objfile, const char *name, const char *full_path,
                       const char *real_path, symtab **result);
  symtab *(*lookup_symbol)(objfile *objfile, int kind, const char *name, domain_enum domain);
  void (*pre_expand_symtabs_matching)(objfile *objfile, int kind, const char *name,
                                      domain_enum domain);
  void (*print_stats)(objfile *objfile);
  void (*dump)(objfile *objfile);
  void (*relocate)(objfile *objfile, CORE_ADDR *new_offsets, CORE_ADDR *delta);
  void (*expand_symtabs_for_function)(objfile *objfile, const char *func_name);
  void (*expand_all_symtabs)(objfile *objfile);
  void (*expand_symtabs_with_filename)(objfile *objfile, const char *filename);
  const char *(*find_symbol_file)(objfile *objfile, const char *name);
  void (*map_matching_symbols)(const char *name, domain_enum domain, objfile *objfile,
                               int global, map_symbol_callback callback, void *data,
                               symbol_compare_ftype match, symbol_compare_ftype ordered_compare);
  void (*expand_symtabs_matching)(objfile *objfile, expand_file_matcher file_matcher,
                                  expand_name_matcher name_matcher, domain_enum kind,
                                  void *data);
  symtab *(*find_pc_sect_symtab)(objfile *objfile, minimal_symbol *msymbol, CORE_ADDR pc,
                                 obj_section *section, int warn_if_readin);
  void (*map_symbol_names)(objfile *objfile, symbol_name_ftype fun, void *data);
  void (*map_symbol_filenames)(objfile *objfile, symbol_filename_ftype fun, void *data);
};

extern const quick_symbol_functions psym_functions;

// ---- Building ----

void init_psymbol_list(objfile *objfile, int total_symbols);
partial_symtab *allocate_psymtab(const char *filename, objfile *objfile);
partial_symtab *start_psymtab_common(objfile *objfile, CORE_ADDR *section_offsets,
                                     const char *filename, CORE_ADDR textlow,
                                     partial_symbol **global_syms,
                                     partial_symbol **static_syms);
const partial_symbol *add_psymbol_to_list(const char *name, int namelength, int copy_name,
                                          domain_enum domain, enum address_class aclass,
                                          psymbol_allocation_list *list, long val,
                                          CORE_ADDR coreaddr, enum language language,
                                          objfile *objfile);
void sort_pst_symbols(partial_symtab *pst);
void discard_psymtab(partial_symtab *pst);
struct bcache *psymbol_bcache_init(void);
void psymbol_bcache_free(struct bcache *bcache);
struct bcache *psymbol_bcache_get_bcache(struct bcache *bcache);

// ---- Using ----

symtab *psymtab_to_symtab(partial_symtab *pst);
// Under `set verbose', tells that the dependency DEP of a table being
// expanded is read too (" and FILE...").
void announce_psymtab_dependency(const partial_symtab *dep);
partial_symbol *lookup_partial_symbol(partial_symtab *pst, const char *name, int global,
                                      domain_enum domain);
partial_symbol *find_pc_sect_psymbol(partial_symtab *psymtab, CORE_ADDR pc,
                                     obj_section *section);
void fixup_psymbol_section(partial_symbol *psym, objfile *objfile);
const char *psymtab_to_fullname(partial_symtab *ps);
void map_partial_symbol_names(symbol_name_ftype fun, void *data);
// Calls FUN with each partial symbol of OBJFILE's tables not read in yet,
// the globals and then the statics of each table: the symbols behind the
// names map_symbol_names gives, for a caller that need not name them all.
void map_partial_symbols(objfile *objfile, void (*fun)(const partial_symbol *, void *),
                         void *data);
void map_partial_symbol_filenames(symbol_filename_ftype fun, void *data);

#endif
