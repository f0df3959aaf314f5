// The generic ELF32 vectors' own operations: relocations of machines the
// library does not know all read with one howto that does nothing.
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
