// Fully read debug information: symbols, lexical blocks, the blockvector of
// a compilation unit, the symtab of a source file with its line table, and
// program locations.  Everything lives on the owning object file's pool.
#ifndef KVT_SYMTAB_SYMTAB_H
#define KVT_SYMTAB_SYMTAB_H

#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/objfiles.h"

struct type;
struct dictionary;
struct addrmap;
struct macro_table;
struct using_direct;
struct frame_record;
struct value;
struct ui_file;
struct agent_expr;
struct axs_value;
struct kvtarch;
struct program_space;
struct symtab;

enum domain_enum {
  UNDEF_DOMAIN,
  VAR_DOMAIN,
  STRUCT_DOMAIN,
  LABEL_DOMAIN,
  // Search classes of symbol listing only.
  VARIABLES_DOMAIN,
  FUNCTIONS_DOMAIN,
  TYPES_DOMAIN
};

enum address_class {
  LOC_UNDEF,
  LOC_CONST,
  LOC_STATIC,
  LOC_REGISTER,
  LOC_ARG,
  LOC_REF_ARG,
  LOC_REGPARM_ADDR,
  LOC_LOCAL,
  LOC_TYPEDEF,
  LOC_LABEL,
  LOC_BLOCK,
  LOC_CONST_BYTES,
  LOC_UNRESOLVED,
  LOC_OPTIMIZED_OUT,
  LOC_COMPUTED,
  LOC_FINAL_VALUE
};

// What a reader supplies for LOC_COMPUTED symbols (the DWARF location
// expressions and lists); the data is the symbol's location baton.
struct symbol_computed_ops {
  value *(*read_variable)(struct symbol *symbol, frame_record *frame);
  int (*read_needs_frame)(struct symbol *symbol);
  void (*describe_location)(struct symbol *symbol, CORE_ADDR addr, ui_file *stream);
  void (*tracepoint_var_ref)(struct symbol *symbol, kvtarch *arch, agent_expr *ax,
                             axs_value *value);
};

// A full debug symbol.  The value (see symbol_base) is an integer constant,
// an address, the block of a function or the bytes of a constant.
struct symbol : symbol_base {
  struct type *type;
  struct symtab *symtab;
  unsigned domain : 6;
  unsigned aclass : 6;
  unsigned is_argument : 1;
  unsigned is_inlined : 1;
  // Source line of the definition, 0 when unknown.
  unsigned int line;
  const symbol_computed_ops *ops;
  void *aux_value;
  // Next symbol of a hashed dictionary's bucket.
  struct symbol *hash_next;
};

#define SYMBOL_VALUE(s) (s)->ivalue
#define SYMBOL_VALUE_BYTES(s) (s)->bytes
#define SYMBOL_VALUE_CHAIN(s) (s)->chain
#define SYMBOL_BLOCK_VALUE(s) (s)->value_block
#define SYMBOL_LANGUAGE(s) (s)->language
#define SYMBOL_CPLUS_DEMANGLED_NAME(s) (s)->demangled_name
#define SYMBOL_NATURAL_NAME(s) symbol_natural_name(s)
#define SYMBOL_DEMANGLED_NAME(s) symbol_demangled_name(s)
#define SYMBOL_PRINT_NAME(s) (demangle ? SYMBOL_NATURAL_NAME(s) : SYMBOL_LINKAGE_NAME(s))
#define SYMBOL_SEARCH_NAME(s) symbol_search_name(s)
#define SYMBOL_MATCHES_SEARCH_NAME(s, name) (strcmp_iw(SYMBOL_SEARCH_NAME(s), (name)) == 0)
#define SYMBOL_SET_NAMES(s, linkage_name, len, copy_name, objfile)             \
  symbol_set_names((s), (linkage_name), (len), (copy_name), (objfile))
#define SYMBOL_DOMAIN(s) (s)->domain
#define SYMBOL_CLASS(s) (s)->aclass
#define SYMBOL_IS_ARGUMENT(s) (s)->is_argument
#define SYMBOL_INLINED(s) (s)->is_inlined
#define SYMBOL_TYPE(s) (s)->type
#define SYMBOL_LINE(s) (s)->line
#define SYMBOL_SYMTAB(s) (s)->symtab
#define SYMBOL_COMPUTED_OPS(s) (s)->ops
#define SYMBOL_LOCATION_BATON(s) (s)->aux_value

// The namespace record of a block: its C++ scope and using directives.
struct block_namespace_info {
  const char *scope;
  struct using_direct *using_decl;
};

// One lexical scope: start <= pc < end.
struct block {
  CORE_ADDR startaddr;
  CORE_ADDR endaddr;
  struct symbol *function;
  struct block *superblock;
  struct dictionary *dict;
  struct block_namespace_info *namespace_info;
};

#define BLOCK_START(bl) (bl)->startaddr
#define BLOCK_END(bl) (bl)->endaddr
#define BLOCK_FUNCTION(bl) (bl)->function
#define BLOCK_SUPERBLOCK(bl) (bl)->superblock
#define BLOCK_DICT(bl) (bl)->dict
#define BLOCK_NAMESPACE(bl) (bl)->namespace_info

// The blocks of one compilation unit: the global block, the file-static
// block, then every other, each enclosing block before those it contains.
struct blockvector {
  int nblocks;
  // Innermost block of each address, when some block is not contiguous.
  struct addrmap *map;
  struct block *block[1];
};

#define BLOCKVECTOR_NBLOCKS(bv) (bv)->nblocks
#define BLOCKVECTOR_BLOCK(bv, n) (bv)->block[n]
#define BLOCKVECTOR_MAP(bv) (bv)->map

enum { GLOBAL_BLOCK = 0, STATIC_BLOCK = 1, FIRST_LOCAL_BLOCK = 2 };

struct linetable_entry {
  int line;
  CORE_ADDR pc;
};

// Ordered by pc; line 0 ends a sequence.
struct linetable {
  int nitems;
  struct linetable_entry item[1];
};

enum free_code { free_nothing, free_linetable };

// One source file of a compilation unit.
struct symtab {
  struct symtab *next;
  struct blockvector *blockvector;
  struct linetable *linetable;
  int block_line_section;
  // Set on the unit's main file only.
  unsigned primary : 1;
  struct macro_table *macro_table;
  const char *filename;
  const char *dirname;
  enum free_code free_code;
  void (*free_func)(struct symtab *symtab);
  int nlines;
  int *line_charpos;
  enum language language;
  const char *debugformat;
  const char *producer;
  char *fullname;
  struct objfile *objfile;
};

#define BLOCKVECTOR(symtab) (symtab)->blockvector
#define LINETABLE(symtab) (symtab)->linetable
#define SYMTAB_OBJFILE(symtab) (symtab)->objfile

#define ALL_OBJFILE_SYMTABS(objfile, s)                                        \
  for ((s) = (objfile)->symtabs; (s) != nullptr; (s) = (s)->next)
#define ALL_SYMTABS(objfile, s) ALL_OBJFILES(objfile) ALL_OBJFILE_SYMTABS(objfile, s)
#define ALL_PRIMARY_SYMTABS(objfile, s)                                        \
  ALL_OBJFILES(objfile)                                                        \
  ALL_OBJFILE_SYMTABS(objfile, s)                                              \
  if ((s)->primary)

// A program location.
struct symtab_and_line {
  program_space *pspace;
  struct symtab *symtab;
  obj_section *section;
  int line;
  CORE_ADDR pc;
  CORE_ADDR end;
  int explicit_pc;
  int explicit_line;
};

// ---- Names ----

// Names are about to be set for some COUNT symbols of OBJFILE: room is made
// for them at once.
void expect_symbol_names(objfile *objfile, size_t count);
// A name of OBJFILE's symbols is set soon: its slot in the table of names
// is fetched into the cache ahead of the lookup.  Within a scope of
// prefetches its hash is kept for the lookup too: the string must then stay
// as it is until the scope ends.
void prefetch_symbol_name(objfile *objfile, const char *name);
// A loop of prefetches; its end (by an error too) forgets the names
// prefetched.
struct prefetched_names_scope {
  prefetched_names_scope();
  prefetched_names_scope(const prefetched_names_scope &) = delete;
  prefetched_names_scope &operator=(const prefetched_names_scope &) = delete;
  ~prefetched_names_scope();
};
// Frees an object file's table of names (null is none).
void free_symbol_name_table(struct symbol_name_table *table);
void symbol_set_names(symbol_base *gsymbol, const char *linkagename, int len, int copy_name,
                      objfile *objfile);
void symbol_set_language(symbol_base *gsymbol, enum language language);
void symbol_set_demangled_name(symbol_base *gsymbol, const char *name, objfile *objfile);
const char *symbol_get_demangled_name(const symbol_base *gsymbol);
const char *symbol_natural_name(const symbol_base *gsymbol);
const char *symbol_demangled_name(const symbol_base *gsymbol);
const char *symbol_search_name(const symbol_base *gsymbol);
int symbol_matches_domain(enum language symbol_language, domain_enum symbol_domain,
                          domain_enum domain);
// The minimal-symbol form of a name for a search name, or null.
char *symbol_find_demangled_name(symbol_base *gsymbol, const char *mangled);

// A list of program locations, on the heap.
struct symtabs_and_lines {
  struct symtab_and_line *sals;
  int nelts;
};

// The section of ADDR for the symbol, from its minimal symbol or the
// object file's section table.
void fixup_section(symbol_base *ginfo, CORE_ADDR addr, struct objfile *objfile);

void init_sal(symtab_and_line *sal);

// ---- Sections ----
struct symbol *fixup_symbol_section(struct symbol *sym, struct objfile *objfile);

// ---- Addresses to symtabs and lines ----
struct symtab *find_pc_sect_symtab(CORE_ADDR pc, obj_section *section);
// The same, for a caller that has looked up the minimal symbol of pc in
// section already (lookup_minimal_symbol_by_pc_section (pc, section)).
struct symtab *find_pc_sect_symtab_given_msymbol(CORE_ADDR pc, obj_section *section,
                                                 struct minimal_symbol *msymbol);
struct symtab *find_pc_symtab(CORE_ADDR pc);
struct symtab *find_pc_sect_symtab_via_partial(CORE_ADDR pc, obj_section *section);
symtab_and_line find_pc_sect_line(CORE_ADDR pc, obj_section *section, int notcurrent);
symtab_and_line find_pc_line(CORE_ADDR pc, int notcurrent);

// ---- Lookup ----
struct symbol *lookup_symbol_in_language(const char *name, const struct block *block,
                                         const domain_enum domain, enum language lang,
                                         int *is_a_field_of_this);
struct symbol *lookup_symbol(const char *name, const struct block *block, domain_enum domain,
                             int *is_a_field_of_this);
struct symbol *lookup_symbol_aux_block(const char *name, const struct block *block,
                                       const domain_enum domain);
struct symbol *lookup_symbol_static(const char *name, const struct block *block,
                                    const domain_enum domain);
struct symbol *lookup_symbol_global(const char *name, const struct block *block,
                                    const domain_enum domain);
struct symbol *basic_lookup_symbol_nonlocal(const char *name, const struct block *block,
                                            const domain_enum domain);
struct symbol *lookup_static_symbol_aux(const char *name, const domain_enum domain);
struct symbol *lookup_global_symbol_from_objfile(const struct objfile *objfile, const char *name,
                                                 const domain_enum domain);
struct type *basic_lookup_transparent_type(const char *name);
const char *main_name(void);
void set_main_name(const char *name);
const char *find_main_filename(void);
struct symtab *lookup_symtab(const char *name);

// ---- Lines to addresses and prologue ends ----
int find_pc_line_pc_range(CORE_ADDR pc, CORE_ADDR *startptr, CORE_ADDR *endptr);
int find_line_common(struct linetable *l, int lineno, int *exact_match);
struct symtab *find_line_symtab(struct symtab *symtab, int line, int *index, int *exact_match);
int find_line_pc(struct symtab *symtab, int line, CORE_ADDR *pc);
int find_line_pc_range(symtab_and_line sal, CORE_ADDR *startptr, CORE_ADDR *endptr);
void skip_prologue_sal(symtab_and_line *sal);
symtab_and_line find_function_start_sal(struct symbol *sym, int funfirstline);
CORE_ADDR skip_prologue_using_sal(struct kvtarch *arch, CORE_ADDR func_addr);
CORE_ADDR skip_prologue_using_lineinfo(CORE_ADDR func_addr, struct symtab *symtab);
int in_prologue(struct kvtarch *arch, CORE_ADDR pc, CORE_ADDR func_start);
int producer_is_realview(const char *producer);
symtabs_and_lines expand_line_sal(symtab_and_line sal);
int append_exact_match_to_sals(const char *filename, const char *fullname, int lineno,
                               symtabs_and_lines *ret, struct linetable_entry **best_item,
                               struct symtab **best_symtab);

// The block where the last successful block search found its symbol.
extern const struct block *block_found;
// The language of the recorded main name.
extern enum language language_of_main;

struct symbol *lookup_block_symbol(const struct block *block, const char *name,
                                   const domain_enum domain);
struct objfile *lookup_objfile_from_block(const struct block *block);
// Two sections, maybe of a file and its separate debug file, are the same.
int matching_obj_sections(obj_section *obj_first, obj_section *obj_second);

#endif
