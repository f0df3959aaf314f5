// INTERIM: what the location code needs of the DWARF reader (dwarf2read)
// until it lands: a small per-unit record behind the reader's per-unit
// queries (weak, so the reader's definitions replace them).  This file goes
// when the location code's tests make real units.
#ifndef KVT_DWARF_DWARF2LOC_INTERIM_H
#define KVT_DWARF_DWARF2LOC_INTERIM_H

#include <cstddef>

#include "kvt/defs.h"
#include "kvt/observer.h"
#include "kvt/target/target.h"

struct symbol;
struct frame_record;
struct value;
struct kvtarch;
struct ui_file;
struct objfile;
struct agent_expr;
struct axs_value;
struct dwarf2_per_cu_data;
struct dwarf2_locexpr_baton;

// A compilation unit as the interim queries answer for it; tests make
// these and pass them where a unit is wanted.
struct dwarf2loc_interim_cu {
  int addr_size = 4;
  int offset_size = 4;
  int version = 4;
  CORE_ADDR text_offset = 0;
  struct objfile *objfile = nullptr;
  // DW_OP_call2/4: the location block of the DIE at an offset.
  dwarf2_locexpr_baton (*fetch_die_location)(unsigned int offset, dwarf2_per_cu_data *per_cu) =
      nullptr;
};
inline dwarf2_per_cu_data *dwarf2loc_interim_per_cu(dwarf2loc_interim_cu *cu) {
  return reinterpret_cast<dwarf2_per_cu_data *>(cu);
}

// An object file with no file behind it, for units made by tests.
objfile *dwarf2loc_interim_objfile(kvtarch *arch, const char *name);

// The object-file fields the location code reads, in a module apart: the
// frames' interim symbol records still define a section record of their
// own beside the real object file's.
kvtarch *dwarf2loc_objfile_arch(objfile *objfile);
const char *dwarf2loc_objfile_name(objfile *objfile);
int dwarf2loc_objfile_sign_extends(objfile *objfile);

#endif
