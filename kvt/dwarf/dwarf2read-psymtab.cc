// Partial symbols of DWARF units: what a file offers before any unit is
// read in full.
#include "kvt/dwarf/dwarf2read-internal.h"

#include "kvt/complaints.h"
#include "kvt/symtab/objfiles.h"

int dwarf2_initialize_objfile(objfile *objfile) {
  dwarf2_has_info(objfile);
  dwarf2_build_psymtabs(objfile);
  return 0;
}

// INTERIM: until partial symbol tables exist the pass only walks the units
// (type units first), checking each header and reading its unit DIE, so
// that damaged DWARF is reported when the file is loaded.
void dwarf2_build_psymtabs(objfile *objfile) {
  struct dwarf2_per_objfile *d = dwarf2_per_objfile;
  d->reading_partial_symbols = 1;
  dwarf2_read_section(objfile, &d->info);
  create_debug_types_hash_table(objfile);
  create_all_comp_units(objfile);
  for (int i = 0; i < d->n_comp_units; i++) {
    dwarf2_per_cu_data *per_cu = d->all_comp_units[i];
    dwarf2_cu *cu = alloc_comp_unit(objfile);
    struct guard {
      dwarf2_cu *cu;
      ~guard() { free_one_comp_unit(cu); }
    } g{cu};
    oxl_cursor c(d->info.buffer, d->info.size, abfd_big_endian(objfile->obfd));
    c.seek(per_cu->offset);
    partial_read_comp_unit_head(&cu->header, c, &d->info, objfile->obfd);
    cu->header.offset = per_cu->offset;
    cu->header.first_die_offset = unsigned(c.pos() - per_cu->offset);
    dwarf2_read_abbrevs(objfile->obfd, cu);
    die_reader_specs reader;
    cu->per_cu = per_cu;
    init_cu_die_reader(&reader, cu);
    cu->per_cu = nullptr;
    oxl_cursor dc = unit_cursor(&reader, c.pos());
    int has_children;
    read_full_die(&reader, dc, &has_children);
  }
}
