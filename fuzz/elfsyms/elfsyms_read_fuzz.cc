// Opens arbitrary bytes as an object file and reads everything this area
// offers about it: the symbol and dynamic symbol tables, every section's
// relocations, the dynamic relocations, the mapping-symbol maps and the
// version tables, touching each result; or, as a core file, its segments,
// notes and process data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/formats/input.h"
#include "oxl/elf-syms.h"
#include "oxl/oxl.h"


extern uint32_t elfsyms_fuzz_sink;

namespace {

std::vector<oxl_symbol *> table(oxl *abfd, bool dynamic) {
  long size = dynamic ? oxl_get_dynamic_symtab_upper_bound(abfd) : oxl_get_symtab_upper_bound(abfd);
  if (size <= 0 || size > (long(1) << 26)) return {};
  std::vector<oxl_symbol *> syms(size_t(size) / sizeof(oxl_symbol *) + 1);
  long n = dynamic ? oxl_canonicalize_dynamic_symtab(abfd, syms.data()) : oxl_canonicalize_symtab(abfd, syms.data());
  if (n < 0) return {};
  syms.resize(size_t(n) + 1);
  for (long i = 0; i < n; i++) {
    oxl_symbol *s = syms[size_t(i)];
    elfsyms_fuzz_sink += uint32_t(strlen(s->name)) + s->value + uint32_t(oxl_decode_symclass(s));
    elfsyms_fuzz_sink += uint32_t(strlen(s->section->name));
  }
  return syms;
}

} // namespace

// Keeps the reads from being optimised away.
uint32_t elfsyms_fuzz_sink;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_formats::input in{data, size};
  oxl *abfd = fuzz_formats::open_bytes(&in, nullptr);
  if (!abfd) return 0;
  if (oxl_check_format(abfd, oxl_object) && abfd->target->flavour == oxl_target_elf_flavour) {
    std::vector<oxl_symbol *> syms = table(abfd, false);
    std::vector<oxl_symbol *> dsyms = table(abfd, true);
    for (oxl_section *sec = abfd->sections; sec; sec = sec->next) {
      long rsize = oxl_get_reloc_upper_bound(abfd, sec);
      if (rsize <= 0 || rsize > (long(1) << 26)) continue;
      std::vector<oxl_reloc_entry *> rels(size_t(rsize) / sizeof(oxl_reloc_entry *) + 1);
      long n = oxl_canonicalize_reloc(abfd, sec, rels.data(), syms.empty() ? nullptr : syms.data());
      for (long i = 0; i < n; i++) {
        oxl_reloc_entry *r = rels[size_t(i)];
        elfsyms_fuzz_sink += r->address + r->addend + (r->howto ? r->howto->type : 0);
        if (r->sym_ptr_ptr && *r->sym_ptr_ptr) elfsyms_fuzz_sink += uint32_t(strlen((*r->sym_ptr_ptr)->name));
      }
    }
    long dsize = oxl_get_dynamic_reloc_upper_bound(abfd);
    if (dsize > 0 && dsize < (long(1) << 26)) {
      std::vector<oxl_reloc_entry *> rels(size_t(dsize) / sizeof(oxl_reloc_entry *) + 1);
      long n = oxl_canonicalize_dynamic_reloc(abfd, rels.data(), dsyms.empty() ? nullptr : dsyms.data());
      for (long i = 0; i < n; i++) elfsyms_fuzz_sink += rels[size_t(i)]->address;
    }
    oxl_elf32_arm_init_maps(abfd);
    elf_file_data *t = elf_tdata(abfd);
    if (t->dynverdef_index || t->dynverref_index) _oxl_elf_slurp_version_tables(abfd, false);
    const char *file = nullptr, *func = nullptr;
    if (abfd->sections && !syms.empty())
      elfsyms_fuzz_sink += arm_elf_find_function(abfd, abfd->sections, syms.data(), 0x100, &file, &func);
  } else if (oxl_check_format(abfd, oxl_core) && abfd->target->flavour == oxl_target_elf_flavour) {
    // Core files: the sections made from segments and notes, and their
    // contents, which are read from the file like any section's.
    uint8_t buf[256];
    for (oxl_section *sec = abfd->sections; sec; sec = sec->next) {
      oxl_size_type n = sec->size < sizeof buf ? sec->size : oxl_size_type(sizeof buf);
      if (oxl_get_section_contents(abfd, sec, buf, 0, n) && n) elfsyms_fuzz_sink += buf[0];
    }
    const char *command = oxl_core_file_failing_command(abfd);
    if (command) elfsyms_fuzz_sink += uint32_t(strlen(command));
    elfsyms_fuzz_sink += uint32_t(oxl_core_file_failing_signal(abfd) + oxl_core_file_pid(abfd));
  }
  oxl_close(abfd);
  return 0;
}
