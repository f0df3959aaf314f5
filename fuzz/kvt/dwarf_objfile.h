// The DWARF fuzz targets' common step: the input's sections (the layout of
// tests/unit/dwarf/dwarf_elf.h) written as an executable at PATH, opened as
// an object file with its DWARF record current, handed to BODY, and freed.
#ifndef FUZZ_KVT_DWARF_OBJFILE_H
#define FUZZ_KVT_DWARF_OBJFILE_H

#include <cstdio>
#include <unistd.h>

#include "kvt/dwarf/dwarf2read-internal.h"
#include "kvt/exceptions.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symfile.h"
#include "tests/unit/dwarf/dwarf_elf.h"

// The ELF file BYTES written at PATH, opened as an object file whose DWARF
// was read (through its index section when that is usable), handed to BODY
// with its DWARF record current, and freed.
template <typename F> void with_objfile_bytes(const std::vector<uint8_t> &bytes, const char *path, F body) {
  FILE *f = fopen(path, "wb");
  if (f == nullptr)
    return;
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  objfile *o = nullptr;
  kvt_catch(nullptr, mask_all, [&] { o = allocate_objfile(symfile_oxl_open(path), 0); });
  if (o != nullptr) {
    kvt_catch(nullptr, mask_all, [&] {
      if (!dwarf2_has_info(o))
        return;
      kvt_catch(nullptr, mask_all, [&] { dwarf2_initialize_objfile(o); });
      if (dwarf2_per_objfile->all_comp_units == nullptr)
        create_all_comp_units(o);
      body(o);
      free_cached_comp_units(nullptr);
    });
    dwarf2_free_objfile(o);
    free_objfile(o);
  }
  unlink(path);
}

template <typename F> void with_dwarf_objfile(const uint8_t *data, size_t size, const char *path, F body) {
  named_sections sections;
  if (!dwarf_fuzz_sections(data, size, &sections))
    return;
  with_objfile_bytes(dwarf_elf(sections), path, body);
}

#endif
