// Overlays: sections linked to run at one address and stored at another,
// several sharing a run address with one present at a time.  With overlay
// debugging on, addresses are mapped between the two ranges.
#ifndef KVT_LOAD_OVERLAY_H
#define KVT_LOAD_OVERLAY_H

#include "kvt/format.h"

struct obj_section;

enum overlay_debugging_state { ovly_off = 0, ovly_on = 1, ovly_auto = 2 };
extern enum overlay_debugging_state overlay_debugging;
// Set when the mapping may have changed (a program was loaded).
extern int overlay_cache_invalid;

int section_is_overlay(obj_section *section);
int section_is_mapped(obj_section *osect);
int pc_in_unmapped_range(CORE_ADDR pc, obj_section *section);
int pc_in_mapped_range(CORE_ADDR pc, obj_section *section);
CORE_ADDR overlay_unmapped_address(CORE_ADDR pc, obj_section *section);
CORE_ADDR overlay_mapped_address(CORE_ADDR pc, obj_section *section);
CORE_ADDR symbol_overlayed_address(CORE_ADDR address, obj_section *section);
obj_section *find_pc_overlay(CORE_ADDR pc);
obj_section *find_pc_mapped_section(CORE_ADDR pc);

// The reader of a `_novlys'/`_ovly_table' table in the program, for
// architectures that install it as their overlay-update method.
void simple_overlay_update(obj_section *osect);
// Forgets the cached copy of the program's table.
void simple_free_overlay_table(void);
// The cached table goes when the file it was read from is freed.
void overlay_forget_objfile(objfile *objf);

#endif
