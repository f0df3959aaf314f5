// INTERIM: see interim.h.
#include "kvt/symtab/interim.h"

#include "kvt/symtab/symfile.h"


enum language symtab_interim_current_language(void) { return language_c; }

int dwarf2_has_info(objfile *) { return 0; }
int dwarf2_initialize_objfile(objfile *) { return 0; }

