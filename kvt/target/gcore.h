// Writing core files of the debugged process (also used to save a
// process record).
#ifndef KVT_TARGET_GCORE_H
#define KVT_TARGET_GCORE_H

#include "kvt/target/target.h"

struct oxl;

// Opens FILENAME for writing as a core file of the current architecture.
oxl *create_gcore_oxl(const char *filename);
// Writes the target's notes and one "load" section a memory region.
void write_gcore_file(oxl *obfd);
// The executable layer's regions: the object files' sections, the stack
// and the heap.
int objfile_find_memory_regions(find_memory_region_ftype func, void *obfd);

#endif
