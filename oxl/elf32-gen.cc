// The generic ELF32 vectors' own operations: relocations of machines the
// library does not know all read with one howto that does nothing, and such
// files refuse to be linked when they carry relocations; others add their
// symbols as every ELF file does.
#include "oxl/elf-syms.h"
#include "oxl/elf-write.h"
#include "oxl/elflink.h"
#include "oxl/internal.h"

namespace {

const reloc_howto dummy = {0, 0, 0, 0, false, 0, complain_overflow_dont, nullptr, "UNKNOWN", false, 0, 0, false};

} // namespace

void elf_generic_info_to_howto(oxl *, oxl_reloc_entry *entry, const elf_internal_rela *) { entry->howto = &dummy; }

void elf_generic_info_to_howto_rel(oxl *, oxl_reloc_entry *entry, const elf_internal_rela *) {
  entry->howto = &dummy;
}

bool elf32_generic_link_add_symbols(oxl *abfd, oxl_link_info *info) {
  bool failed = false;
  for (oxl_section *s = abfd->sections; s; s = s->next)
    if (s->flags & SEC_RELOC) {
      (*_oxl_error_handler)(_("%B: Relocations in generic ELF (EM: %d)"), abfd, int(elf_elfheader(abfd)->e_machine));
      oxl_set_error(oxl_error_wrong_format);
      failed = true;
      break;
    }
  if (failed) return false;
  return oxl_elf_link_add_symbols(abfd, info);
}
