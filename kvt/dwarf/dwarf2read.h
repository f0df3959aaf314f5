// The DWARF 2 to 4 reader: what the symbol-file readers, the expression
// code and the call-frame reader ask of it.
#ifndef KVT_DWARF_DWARF2READ_H
#define KVT_DWARF_DWARF2READ_H

#include <cstddef>
#include <cstdint>

#include "kvt/defs.h"
#include "kvt/observer.h"

struct objfile;
struct oxl_section;
struct dwarf2_per_cu_data;

// True when OBJFILE has ".debug_info" and ".debug_abbrev" (plain or
// compressed); makes the file's DWARF record current.
int dwarf2_has_info(objfile *objfile);
// Reads the file's index section when one is usable (1), else builds its
// partial symbol tables (0).
int dwarf2_initialize_objfile(objfile *objfile);
void dwarf2_build_psymtabs(objfile *objfile);
// The quick lookups of a file read through its index section (or read at
// once).
struct quick_symbol_functions;
extern const quick_symbol_functions dwarf2_kvt_index_functions;
// Frees the file's cached units and its DWARF record.
void dwarf2_free_objfile(objfile *objfile);

// The call-frame sections (".eh_frame" or ".debug_frame") for the frame
// reader.
void dwarf2_get_section_info(objfile *objfile, const char *section_name, oxl_section **sectp,
                             const uint8_t **bufp, size_t *sizep);

// What the location code asks of a unit.
objfile *dwarf2_per_cu_objfile(dwarf2_per_cu_data *per_cu);
CORE_ADDR dwarf2_per_cu_text_offset(dwarf2_per_cu_data *per_cu);
int dwarf2_per_cu_offset_size(dwarf2_per_cu_data *per_cu);
int dwarf2_per_cu_addr_size(dwarf2_per_cu_data *per_cu);

int dwarf2_per_cu_dwarf_version(dwarf2_per_cu_data *per_cu);
// The DW_AT_location block of the DIE at OFFSET (DW_OP_call2/4).
struct dwarf2_locexpr_baton;
dwarf2_locexpr_baton dwarf2_fetch_die_location_block(unsigned int offset, dwarf2_per_cu_data *per_cu);

// Names of DWARF codes.
const char *dwarf_tag_name(unsigned tag);
const char *dwarf_attr_name(unsigned attr);
const char *dwarf_form_name(unsigned form);

// Settings.
extern int dwarf2_max_cache_age;
extern int dwarf2_always_disassemble;
extern int dwarf2_die_debug;

#endif
