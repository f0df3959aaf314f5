// Minimal symbols: the linker-level symbols of an object file, collected by
// the readers and installed as one address-sorted array with two hash
// tables.
#ifndef KVT_SYMTAB_MINSYMS_H
#define KVT_SYMTAB_MINSYMS_H

#include "kvt/symtab/objfiles.h"

enum minimal_symbol_type {
  mst_unknown = 0,
  mst_text,
  mst_data,
  mst_bss,
  mst_abs,
  mst_solib_trampoline,
  mst_file_text,
  mst_file_data,
  mst_file_bss,
};

struct symbol;
struct block;

// The part shared by full, partial and minimal symbols: names, value,
// language and section.
struct symbol_base {
  // The linkage name, as the object file spells it.
  const char *name;
  union {
    long ivalue;
    CORE_ADDR address;
    struct block *value_block;
    const unsigned char *bytes;
    struct symbol *chain;
  };
  // The demangled name, or null.
  const char *demangled_name;
  unsigned char language;
  short section;
  obj_section *obj_sect;
};

struct minimal_symbol : symbol_base {
  unsigned long size;
  const char *filename;
  unsigned char type;
  unsigned target_flag_1 : 1;
  unsigned target_flag_2 : 1;
  minimal_symbol *hash_next;
  minimal_symbol *demangled_hash_next;
};

#define SYMBOL_LINKAGE_NAME(m) ((m)->name)
#define SYMBOL_VALUE_ADDRESS(m) ((m)->address)
#define SYMBOL_SECTION(m) ((m)->section)
#define SYMBOL_OBJ_SECTION(m) ((m)->obj_sect)
#define MSYMBOL_TYPE(m) ((m)->type)
#define MSYMBOL_SIZE(m) ((m)->size)
#define MSYMBOL_TARGET_FLAG_1(m) ((m)->target_flag_1)
#define MSYMBOL_TARGET_FLAG_2(m) ((m)->target_flag_2)

unsigned int msymbol_hash(const char *string);
unsigned int msymbol_hash_iw(const char *string);
// The name dictionaries and lookups by demangled name compare against.
const char *symbol_search_name(const symbol_base *gsymbol);

void init_minimal_symbol_collection(void);
cleanup *make_cleanup_discard_minimal_symbols(void);
minimal_symbol *prim_record_minimal_symbol_full(const char *name, int name_len, int copy_name,
                                                CORE_ADDR address, minimal_symbol_type ms_type,
                                                int section, oxl_section *oxl_section,
                                                objfile *objfile);
minimal_symbol *prim_record_minimal_symbol_and_info(const char *name, CORE_ADDR address,
                                                    minimal_symbol_type ms_type, int section,
                                                    oxl_section *oxl_section, objfile *objfile);
void prim_record_minimal_symbol(const char *name, CORE_ADDR address, minimal_symbol_type ms_type,
                                objfile *objfile);
void install_minimal_symbols(objfile *objfile);
void terminate_minimal_symbol_table(objfile *objfile);
void msymbols_sort(objfile *objfile);
void add_minsym_to_hash_table(minimal_symbol *sym, minimal_symbol **table);

minimal_symbol *lookup_minimal_symbol_text(const char *name, objfile *objf);
minimal_symbol *lookup_minimal_symbol_by_pc_name(CORE_ADDR pc, const char *name, objfile *objf);
minimal_symbol *lookup_minimal_symbol_solib_trampoline(const char *name, objfile *objf);
minimal_symbol *lookup_minimal_symbol_and_objfile(const char *name, objfile **objfile_p);
minimal_symbol *lookup_solib_trampoline_symbol_by_pc(CORE_ADDR pc);
objfile *msymbol_objfile(minimal_symbol *sym);

minimal_symbol *lookup_minimal_symbol(const char *name, const char *sfile, objfile *objf);
minimal_symbol *lookup_minimal_symbol_by_pc(CORE_ADDR pc);
minimal_symbol *lookup_minimal_symbol_by_pc_section(CORE_ADDR pc, obj_section *section);
// As lookup_minimal_symbol_by_pc_section (PC, nullptr), narrowing [*LOW,
// *HIGH) to addresses around PC that it answers the same way (an empty
// stretch when there is no section at PC).
minimal_symbol *lookup_minimal_symbol_by_pc_range(CORE_ADDR pc, CORE_ADDR *low, CORE_ADDR *high);
// The preference search itself.
minimal_symbol *lookup_minimal_symbol_by_pc_section_1(CORE_ADDR pc, obj_section *section,
                                                      int want_trampoline);

#endif
