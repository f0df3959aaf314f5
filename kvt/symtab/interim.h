// INTERIM: the parts of the symbol store that are not built yet (full
// symbols and their names, partial symbol tables, the DWARF reader, the C++
// ABI choice), in the shape of their real interfaces and with the least
// behaviour loading minimal symbols needs.  Each goes when its module lands.
#ifndef KVT_SYMTAB_INTERIM_H
#define KVT_SYMTAB_INTERIM_H

#include "kvt/symtab/minsyms.h"

struct quick_symbol_functions;

// Languages of symbol names: only "auto" is recorded so far.
constexpr unsigned char symtab_language_auto = 1;

// Stores the name on the objfile's pool; names are not demangled yet.
void symbol_set_names(minimal_symbol *msym, const char *linkagename, int len, int copy_name,
                      objfile *objfile);
// Two sections are the same one.
int matching_obj_sections(obj_section *obj_first, obj_section *obj_second);
// No full symbol tables are built yet.
int symtab_interim_has_full_symbols(objfile *objfile);
void symtab_interim_set_cp_abi_default(const char *short_name);
// Overlay debugging: never on yet.
int symtab_interim_overlay_debugging(void);
// Partial symbol tables: none are made yet.
extern const quick_symbol_functions psym_functions;
// DWARF: not read yet.
int dwarf2_has_info(objfile *objfile);
int dwarf2_initialize_objfile(objfile *objfile);



// The source path search (openp) for symbol files: the name as given, then
// each directory of PATH for a bare name.  Returns a descriptor or -1 with
// errno set, and the name found.
#include <string>
int symtab_interim_openp(const char *filename, std::string *found);
#endif
