// VxWorks helpers of the ARM VxWorks vectors: the magic GOT symbols, the
// links of the unloaded PLT relocation section, and the values of the
// thread-local-storage dynamic tags.  The link-time helpers (symbol hooks,
// dynamic sections and entries, relocation output) come with the link
// support.
#include <cstring>

#include "oxl/elf-syms.h"
#include "oxl/elf-write.h"
#include "oxl/internal.h"

namespace {

unsigned int elf_index_of(oxl *abfd, const char *name) {
  oxl_section *s = oxl_get_section_by_name(abfd, name);
  return s && s->format_data ? unsigned(elf_section_data_of(s)->this_idx) : 0;
}

} // namespace

bool elf_vxworks_gott_symbol_p(oxl *abfd, const char *name) {
  char leading = abfd->target->symbol_leading_char;
  if (leading) {
    if (name[0] != leading) return false;
    name++;
  }
  return strcmp(name, "__GOTT_BASE__") == 0 || strcmp(name, "__GOTT_INDEX__") == 0;
}

void elf_vxworks_final_write_processing(oxl *abfd, bool) {
  oxl_section *sec = oxl_get_section_by_name(abfd, ".rel.plt.unloaded");
  if (!sec) sec = oxl_get_section_by_name(abfd, ".rela.plt.unloaded");
  if (!sec || !sec->format_data) return;
  elf_internal_shdr *hdr = &elf_section_data_of(sec)->this_hdr;
  hdr->sh_link = elf_tdata(abfd)->symtab_index;
  if (unsigned int plt = elf_index_of(abfd, ".plt")) hdr->sh_info = plt;
}

bool elf_vxworks_finish_dynamic_entry(oxl *output, elf_internal_dyn *dyn) {
  const char *name;
  switch (uint32_t(dyn->d_tag)) {
  case 0x60000010:
  case 0x60000011:
  case 0x60000015: name = ".tls_data"; break;
  case 0x60000012:
  case 0x60000013: name = ".tls_vars"; break;
  default: return false;
  }
  // A dynamic section of another making may carry the tags without the
  // sections.
  oxl_section *sec = oxl_get_section_by_name(output, name);
  if (!sec) return false;
  switch (uint32_t(dyn->d_tag)) {
  case 0x60000010:
  case 0x60000012: dyn->d_val = sec->vma; break;
  case 0x60000011:
  case 0x60000013: dyn->d_val = sec->size; break;
  default: dyn->d_val = sec->alignment_power < 32 ? uint32_t(1) << sec->alignment_power : 0; break;
  }
  return true;
}

void elf32_arm_vxworks_final_write_processing(oxl *abfd, bool linker) {
  elf32_arm_final_write_processing(abfd, linker);
  elf_vxworks_final_write_processing(abfd, linker);
}
