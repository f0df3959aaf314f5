// INTERIM: the parts of the symbol store's neighbours that are not built
// yet (the DWARF reader, overlays, the source path search), in the shape of
// their real interfaces and with the least behaviour loading and lookups
// need.  Each goes when its module lands.
#ifndef KVT_SYMTAB_INTERIM_H
#define KVT_SYMTAB_INTERIM_H

#include <string>

#include "kvt/symtab/minsyms.h"

// Two sections are the same one.
int matching_obj_sections(obj_section *obj_first, obj_section *obj_second);
// DWARF: not read yet.
int dwarf2_has_info(objfile *objfile);
int dwarf2_initialize_objfile(objfile *objfile);

// Overlays: overlay debugging is never on yet, so no section is an
// overlay and every address is its own mapped address.  The frame chain's
// interim defines these names too (see symtab.h).
namespace kvtsym {
int symtab_interim_overlay_debugging(void);
obj_section *find_pc_mapped_section(CORE_ADDR pc);
obj_section *find_pc_overlay(CORE_ADDR pc);
CORE_ADDR overlay_mapped_address(CORE_ADDR pc, obj_section *section);
CORE_ADDR overlay_unmapped_address(CORE_ADDR pc, obj_section *section);
int pc_in_unmapped_range(CORE_ADDR pc, obj_section *section);
int section_is_overlay(obj_section *section);
int section_is_mapped(obj_section *osect);
} // namespace kvtsym
using kvtsym::find_pc_mapped_section;
using kvtsym::find_pc_overlay;
using kvtsym::overlay_mapped_address;
using kvtsym::overlay_unmapped_address;
using kvtsym::pc_in_unmapped_range;
using kvtsym::section_is_mapped;
using kvtsym::section_is_overlay;
using kvtsym::symtab_interim_overlay_debugging;

// The source path search (openp) for symbol files: the name as given, then
// each directory of PATH for a bare name.  Returns a descriptor or -1 with
// errno set, and the name found.
int symtab_interim_openp(const char *filename, std::string *found);
// The source file search: DIRNAME/FILENAME, then FILENAME as given; the
// name found, when the file opens.
int symtab_interim_find_source(const char *filename, const char *dirname, std::string *found);

#endif
