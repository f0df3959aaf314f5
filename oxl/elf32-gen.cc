// The generic ELF32 vectors' own operations: relocations of machines the
// library does not know all read with one howto that does nothing, and such
// files refuse to be linked when they carry relocations.
#include "oxl/elf-syms.h"
#include "oxl/elf-write.h"
#include "oxl/internal.h"

namespace {

const reloc_howto dummy = {0, 0, 0, 0, false, 0, complain_overflow_dont, nullptr, "UNKNOWN", false, 0, 0, false};

} // namespace

void elf_generic_info_to_howto(oxl *, oxl_reloc_entry *entry, const elf_internal_rela *) { entry->howto = &dummy; }

void elf_generic_info_to_howto_rel(oxl *, oxl_reloc_entry *entry, const elf_internal_rela *) {
  entry->howto = &dummy;
}

bool elf32_generic_link_add_symbols(oxl *abfd, oxl_link_info *) {
  bool failed = false;
  for (oxl_section *s = abfd->sections; s; s = s->next)
    if (s->flags & SEC_RELOC) {
      (*_oxl_error_handler)(_("%B: Relocations in generic ELF (EM: %d)"), abfd, int(elf_elfheader(abfd)->e_machine));
      oxl_set_error(oxl_error_wrong_format);
      failed = true;
      break;
    }
  if (failed) return false;
  // The ELF symbol addition belongs to the link support, which the library
  // does not have yet: a link of such a file cannot go on.
  oxl_set_error(oxl_error_invalid_operation);
  return false;
}
