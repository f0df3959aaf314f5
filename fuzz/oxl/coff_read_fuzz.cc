// Feeds arbitrary bytes through the generic COFF layer with the test-only
// COFF back ends: recognition, the normalised symbol table, the canonical
// symbols, printing every symbol, their entries, relocations and
// nearest-line queries at a few addresses of each section.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "oxl/coff.h"
#include "tests/unit/oxl/coff_testvec.h"

namespace {

void quiet(const char *, ...) {}

FILE *sink() {
  static FILE *f = fopen("/dev/null", "w");
  return f;
}

void run(const std::vector<uint8_t> &bytes, const oxl_target *target) {
  oxl *abfd = coff_test_open_object(bytes, "fuzz", target);
  if (!abfd) return;
  _oxl_coff_read_string_table(abfd);
  if (coff_get_normalized_symtab(abfd)) {
    long bound = coff_get_symtab_upper_bound(abfd);
    if (bound > 0) {
      std::vector<oxl_symbol *> syms(size_t(bound) / sizeof(oxl_symbol *));
      long n = coff_canonicalize_symtab(abfd, syms.data());
      for (long i = 0; i < n; i++) {
        for (int how = 0; how < 3; how++) coff_print_symbol(abfd, sink(), syms[size_t(i)], how);
        coff_internal_syment s;
        coff_internal_auxent a;
        if (oxl_coff_get_syment(abfd, syms[size_t(i)], &s))
          for (int j = 0; j <= s.n_numaux; j++) oxl_coff_get_auxent(abfd, syms[size_t(i)], j, &a);
        oxl_syminfo info;
        coff_get_symbol_info(abfd, syms[size_t(i)], &info);
      }
      for (oxl_section *sec = abfd->sections; sec; sec = sec->next) {
        const oxl_vma probes[] = {0, 4, sec->size / 2, sec->size, sec->size + 0x200, 2};
        for (oxl_vma off : probes) {
          const char *file, *function;
          unsigned int line;
          coff_find_nearest_line(abfd, sec, syms.data(), off, &file, &function, &line);
        }
      }
    }
  }
  for (oxl_section *sec = abfd->sections; sec; sec = sec->next) {
    if (coff_get_reloc_upper_bound(abfd, sec) > 0)
      _oxl_coff_read_internal_relocs(abfd, sec, true, nullptr, false, nullptr);
  }
  oxl_close(abfd);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  oxl_set_error_handler(quiet);
  std::vector<uint8_t> bytes(data, data + size);
  // Both forms: the plain one and the PE-form variant with names in the
  // debug section.
  run(bytes, &coff_test_vec);
  run(bytes, &coff_test_variant_vec);
  return 0;
}
