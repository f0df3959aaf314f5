// INTERIM: the services of the symbol tables (blocks, symbols, minimal
// symbols, sections, line tables), of expressions and of value printing that
// the frame chain and the stack commands use, until those subsystems exist.
// Names and shapes are the real interfaces'; the records carry only the
// fields used here, and the tables are filled by whoever loads symbols (so
// far only the unit tests, through interim_set_symbols).  This file goes
// when the symbol store and the printing modules land.
#ifndef KVT_FRAME_INTERIM_SYMTAB_H
#define KVT_FRAME_INTERIM_SYMTAB_H

#include "kvt/cp/cp-support.h"
#include "kvt/frame/frame.h"
#include "kvt/frame/interim-core.h"

// The value subsystem keeps stand-ins of its own for symbol lookup and
// print options; these names keep the two apart until the real ones land.
#define lookup_symbol interim_frame_lookup_symbol
#define value_print_options interim_frame_print_options
#define get_user_print_options interim_frame_get_user_print_options
#define get_raw_print_options interim_frame_get_raw_print_options
#define common_val_print interim_frame_common_val_print
// The source listing is real now; the frame code's stand-in records go
// under their own names until they are gone.
#define print_source_lines interim_frame_print_source_lines
#define symtab_to_fullname interim_frame_symtab_to_fullname
#define set_current_source_symtab_and_line interim_frame_set_current_source_symtab_and_line

struct objfile;
struct ui_file;

enum language_mode_kind { language_mode_auto, language_mode_manual };
extern enum language_mode_kind language_mode;
struct language_defn {
  enum language la_language;
  const char *la_name;
};
extern const language_defn *current_language;
void set_language(enum language lang);
const language_defn *language_def(enum language lang);
const char *language_str(enum language lang);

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
  LOC_COMPUTED
};

struct symtab {
  const char *filename;
  const char *fullname;
  enum language language;
};

struct obj_section {
  CORE_ADDR addr;
  CORE_ADDR endaddr;
};
#define obj_section_addr(s) ((s)->addr)
#define obj_section_endaddr(s) ((s)->endaddr)

struct symbol {
  const char *name;
  enum language language;
  enum address_class aclass;
  int is_argument;
  int line;
  struct symtab *symtab;
  block *function_block; // LOC_BLOCK: the function's body
  type *sym_type;
  // The interim has no frame locations: a symbol's value is this constant.
  LONGEST interim_value;
  // Tags are in the struct domain; 0 (undefined) counts as the variable one.
  int domain = 0;
};
#define SYMBOL_LINKAGE_NAME(s) ((s)->name)
#define SYMBOL_PRINT_NAME(s) ((s)->name)
#define SYMBOL_NATURAL_NAME(s) ((s)->name)
#define SYMBOL_LANGUAGE(s) ((s)->language)
#define SYMBOL_CLASS(s) ((s)->aclass)
#define SYMBOL_IS_ARGUMENT(s) ((s)->is_argument)
#define SYMBOL_LINE(s) ((s)->line)
#define SYMBOL_SYMTAB(s) ((s)->symtab)
#define SYMBOL_BLOCK_VALUE(s) ((s)->function_block)
#define SYMBOL_TYPE(s) ((s)->sym_type)

struct block {
  CORE_ADDR startaddr;
  CORE_ADDR endaddr;
  symbol *function;
  block *superblock;
  int inlined;
  // The symbols of the block in dictionary order, null-ended.
  symbol **syms;
};
#define BLOCK_START(bl) ((bl)->startaddr)
#define BLOCK_END(bl) ((bl)->endaddr)
#define BLOCK_FUNCTION(bl) ((bl)->function)
#define BLOCK_SUPERBLOCK(bl) ((bl)->superblock)
#define ALL_BLOCK_SYMBOLS(bl, i, sym)                                          \
  for ((i) = 0; (bl)->syms != nullptr && ((sym) = (bl)->syms[i]) != nullptr; (i)++)
int block_inlined_p(const block *bl);
symbol *block_linkage_function(const block *bl);
int contained_in(const block *a, const block *b);
block *block_for_pc(CORE_ADDR pc);
block *block_for_pc_sect(CORE_ADDR pc, obj_section *section);
struct blockvector;
struct addrmap;
blockvector *blockvector_for_pc(CORE_ADDR pc, int *pindex);
addrmap *BLOCKVECTOR_MAP(blockvector *bv);
void *addrmap_find(addrmap *map, CORE_ADDR addr);

enum domain_enum { UNDEF_DOMAIN, VAR_DOMAIN, STRUCT_DOMAIN };
symbol *lookup_symbol(const char *name, const block *bl, domain_enum domain, int *is_a_field);

struct minimal_symbol {
  const char *name; // null ends a table
  CORE_ADDR address;
  unsigned long size;
  obj_section *section;
  enum language language;
};
#define SYMBOL_VALUE_ADDRESS(m) ((m)->address)
#define MSYMBOL_SIZE(m) ((m)->size)
#define SYMBOL_OBJ_SECTION(m) ((m)->section)
minimal_symbol *lookup_minimal_symbol(const char *name, const char *sfile, objfile *objf);
minimal_symbol *lookup_minimal_symbol_by_pc(CORE_ADDR pc);
minimal_symbol *lookup_minimal_symbol_by_pc_section(CORE_ADDR pc, obj_section *section);

obj_section *find_pc_section(CORE_ADDR pc);
obj_section *find_pc_overlay(CORE_ADDR pc);
obj_section *find_pc_mapped_section(CORE_ADDR pc);
CORE_ADDR overlay_mapped_address(CORE_ADDR pc, obj_section *section);
CORE_ADDR overlay_unmapped_address(CORE_ADDR pc, obj_section *section);
int pc_in_unmapped_range(CORE_ADDR pc, obj_section *section);
int section_is_overlay(obj_section *section);
symtab *find_pc_sect_symtab(CORE_ADDR pc, obj_section *section);
symtab *find_pc_symtab(CORE_ADDR pc);
symtab *find_pc_sect_symtab_via_partial(CORE_ADDR pc, obj_section *section);

struct symtab_and_line {
  struct symtab *symtab;
  obj_section *section;
  int line;
  CORE_ADDR pc;
  CORE_ADDR end;
};
void init_sal(symtab_and_line *sal);
symtab_and_line find_pc_line(CORE_ADDR pc, int notcurrent);
const char *symtab_to_fullname(symtab *s);
void print_source_lines(symtab *s, int line, int stopline, int flags);
int get_lines_to_list(void);
void set_current_source_symtab_and_line(const symtab_and_line *sal);
void set_default_breakpoint(int valid, program_space *pspace, CORE_ADDR addr, symtab *s,
                            int line);
const char *solib_name_from_address(program_space *pspace, CORE_ADDR address);

extern objfile *symfile_objfile;
const char *main_name(void);
int entry_point_address_query(CORE_ADDR *entry_p);

void fprintf_symbol_filtered(ui_file *stream, const char *name, enum language lang,
                             int arg_mode);
struct symtabs_and_lines {
  symtab_and_line *sals;
  int nelts;
};
// Function names only: the location of each minimal symbol of that name.
symtabs_and_lines decode_line_spec(const char *string, int funfirstline);

// Expressions and printing.
value *parse_and_eval(const char *exp);
value *read_var_value(symbol *var, frame_record *frame);
struct value_print_options {
  int addressprint;
  int summary;
  int deref_ref;
};
void get_user_print_options(value_print_options *opts);
void get_raw_print_options(value_print_options *opts);
int common_val_print(value *val, ui_file *stream, int recurse,
                     const value_print_options *options, const language_defn *language);
void print_variable_and_value(const char *name, symbol *var, frame_record *frame,
                              ui_file *stream, int indent);

// The test seam: what a symbol reader would have loaded.
struct interim_symbols {
  obj_section *sections = nullptr; // ended by endaddr 0
  minimal_symbol *msymbols = nullptr; // sorted by address, ended by a null name
  block **blocks = nullptr;           // every block, ended by null
  // pc - 1 -> innermost block, when the block vector has an address map.
  int have_addrmap = 1;
  // Line table: rows sorted by pc, ended by a null symtab.
  symtab_and_line *lines = nullptr;
  const char *main = "main";
  CORE_ADDR entry = 0;
  int have_entry = 0;
  int lookups = 0; // symbol-table queries made
};
void interim_set_symbols(interim_symbols *syms);

#endif
