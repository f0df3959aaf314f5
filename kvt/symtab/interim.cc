// INTERIM: see interim.h.
#include "kvt/symtab/interim.h"

#include "kvt/symtab/symfile.h"


int matching_obj_sections(obj_section *obj_first, obj_section *obj_second) {
  return obj_first == obj_second ||
         obj_first->the_oxl_section == obj_second->the_oxl_section;
}


int dwarf2_has_info(objfile *) { return 0; }
int dwarf2_initialize_objfile(objfile *) { return 0; }

