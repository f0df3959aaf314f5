// INTERIM definitions of dwarf2loc-interim.h and of the DWARF reader's
// per-unit queries: weak, so that the reader's replace them at link time.
// The units are the interim records tests make.
#include "kvt/dwarf/dwarf2loc-interim.h"

#include "kvt/dwarf/dwarf2loc.h"
#include "kvt/symtab/objfiles.h"
#include "oxl/oxl.h"

// Each per-unit query casts the opaque unit pointer back to the interim record behind it and
// returns one of its fields, so a unit passed here must come from dwarf2loc_interim_per_cu.
// Location blocks of other DIEs come from a callback held in that record, and the frame sections
// are copied from the object file into its pool. The remaining functions work on object files:
// three read single fields and accept null, and one makes a fileless object file for such a unit
// to point at.
#define KVT_INTERIM __attribute__((weak))

static dwarf2loc_interim_cu *interim_cu(dwarf2_per_cu_data *per_cu) {
  return reinterpret_cast<dwarf2loc_interim_cu *>(per_cu);
}

KVT_INTERIM int dwarf2_per_cu_addr_size(dwarf2_per_cu_data *per_cu) {
  return interim_cu(per_cu)->addr_size;
}
KVT_INTERIM int dwarf2_per_cu_offset_size(dwarf2_per_cu_data *per_cu) {
  return interim_cu(per_cu)->offset_size;
}
KVT_INTERIM CORE_ADDR dwarf2_per_cu_text_offset(dwarf2_per_cu_data *per_cu) {
  return interim_cu(per_cu)->text_offset;
}
KVT_INTERIM objfile *dwarf2_per_cu_objfile(dwarf2_per_cu_data *per_cu) {
  return interim_cu(per_cu)->objfile;
}
KVT_INTERIM int dwarf2_per_cu_dwarf_version(dwarf2_per_cu_data *per_cu) {
  return interim_cu(per_cu)->version;
}
KVT_INTERIM dwarf2_locexpr_baton dwarf2_fetch_die_location_block(unsigned int offset,
                                                                 dwarf2_per_cu_data *per_cu) {
  dwarf2loc_interim_cu *cu = interim_cu(per_cu);
  // The callback is optional: a record without one knows no DIEs, so a call to any offset ends in
  // this error.
  if (cu->fetch_die_location == nullptr)
    error(_("Dwarf Error: Cannot find DIE at 0x%x referenced in module %s"), offset,
          cu->objfile != nullptr ? cu->objfile->name : "");
  return cu->fetch_die_location(offset, per_cu);
}

// The sections straight from the object file, read once into its pool.
KVT_INTERIM void dwarf2_get_section_info(objfile *objfile, const char *section_name,
                                         oxl_section **sectp, const kvt_byte **bufp,
                                         size_t *sizep) {
  *sectp = nullptr;
  *bufp = nullptr;
  *sizep = 0;
  // Only the two frame sections are served; another name is a caller's mistake, hence an internal
  // error.
  if (strcmp(section_name, ".eh_frame") != 0 && strcmp(section_name, ".debug_frame") != 0)
    internal_error(__FILE__, __LINE__, _("unexpected section"));
  if (objfile == nullptr || objfile->obfd == nullptr)
    return;
  oxl_section *sect = oxl_get_section_by_name(objfile->obfd, section_name);
  if (sect == nullptr || sect->size == 0)
    return;
  // The pool owns the bytes, so the caller must not free them and they last as long as the object
  // file.
  kvt_byte *buf = static_cast<kvt_byte *>(objfile_pool_alloc(objfile, sect->size));
  if (!oxl_get_section_contents(objfile->obfd, sect, buf, 0, sect->size))
    return;
  *sectp = sect;
  *bufp = buf;
  *sizep = sect->size;
}

KVT_INTERIM int dwarf2_always_disassemble;

kvtarch *dwarf2loc_objfile_arch(objfile *objfile) {
  return objfile != nullptr ? objfile->arch : nullptr;
}
const char *dwarf2loc_objfile_name(objfile *objfile) {
  return objfile != nullptr && objfile->name != nullptr ? objfile->name : "";
}
int dwarf2loc_objfile_sign_extends(objfile *objfile) {
  return objfile != nullptr && objfile->obfd != nullptr && oxl_get_sign_extend_vma(objfile->obfd) > 0;
}

objfile *dwarf2loc_interim_objfile(kvtarch *arch, const char *name) {
  objfile *objf = allocate_objfile(nullptr, 0);
  objf->arch = arch;
  xfree(objf->name);
  // The name is copied, so the caller's string need not outlive the call.
  objf->name = xstrdup(name);
  return objf;
}
