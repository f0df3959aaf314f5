// A compilation unit as the DWARF reader reads it, for the location code's
// tests and fuzz targets: a small ARM executable whose ".debug_info" holds
// one unit of the given header, a compile-unit DIE and a variable DIE per
// given DW_AT_location block (a null block: a variable with no location),
// written to a file, opened and read by the reader.
#ifndef TESTS_UNIT_DWARF_LOC_LOC_UNIT_H
#define TESTS_UNIT_DWARF_LOC_LOC_UNIT_H

#include <atomic>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "kvt/dwarf/dwarf2read-internal.h"
#include "kvt/exceptions.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symfile.h"
#include "tests/unit/dwarf/dwarf_elf.h"

namespace loctest {

struct unit_shape {
  int version = 4;
  int addr_size = 4;
  bool dwarf64 = false;
  bool big_endian = false;
  // One variable DIE each; null: the variable has no DW_AT_location.
  std::vector<const std::vector<uint8_t> *> locations;
};

struct read_unit_result {
  objfile *objf = nullptr;
  dwarf2_per_cu_data *per_cu = nullptr;
  // The section offsets of the variable DIEs, in order.
  std::vector<unsigned> die_offsets;
};

inline std::vector<uint8_t> unit_elf(const unit_shape &shape, std::vector<unsigned> *die_offsets) {
  // 1: compile unit with children; 2: variable with a block1 location;
  // 3: variable with only a name.
  std::vector<uint8_t> abbrev = {1, 0x11, 1, 0x03, 0x08, 0, 0, 2, 0x34, 0, 0x02, 0x0a, 0, 0,
                                 3, 0x34, 0, 0x03, 0x08, 0, 0, 0};
  std::vector<uint8_t> info;
  auto put = [&](uint64_t v, int n) {
    for (int i = 0; i < n; i++)
      info.push_back(uint8_t(v >> (8 * (shape.big_endian ? n - 1 - i : i))));
  };
  int length_size = shape.dwarf64 ? 12 : 4, offset_size = shape.dwarf64 ? 8 : 4;
  if (shape.dwarf64)
    put(0xffffffffu, 4);
  put(0, offset_size); // unit length, patched below
  put(uint64_t(shape.version), 2);
  put(0, offset_size); // abbreviations at 0
  info.push_back(uint8_t(shape.addr_size));
  info.insert(info.end(), {1, 'u', '.', 'c', 0});
  for (const std::vector<uint8_t> *loc : shape.locations) {
    die_offsets->push_back(unsigned(info.size()));
    if (loc == nullptr) {
      info.insert(info.end(), {3, 'n', 0});
      continue;
    }
    info.push_back(2);
    info.push_back(uint8_t(loc->size()));
    info.insert(info.end(), loc->begin(), loc->end());
  }
  info.push_back(0);
  uint64_t length = info.size() - length_size;
  for (int i = 0; i < offset_size; i++)
    info[length_size - offset_size + i] =
        uint8_t(length >> (8 * (shape.big_endian ? offset_size - 1 - i : i)));
  return dwarf_elf({{".debug_abbrev", abbrev}, {".debug_info", info}}, shape.big_endian);
}

// The unit of SHAPE read by the reader, its object file taking ARCH and
// NAME (the name errors give); the object file lives on, its text offset 0.
// Null members when the reader refused the file.
inline read_unit_result read_unit(kvtarch *arch, const char *name, const unit_shape &shape) {
  read_unit_result r;
  std::vector<uint8_t> bytes = unit_elf(shape, &r.die_offsets);
  static std::atomic<int> serial;
  std::string path = "/tmp/kvt-loc-unit-" + std::to_string(getpid()) + "-" +
                     std::to_string(serial++) + ".elf";
  FILE *f = fopen(path.c_str(), "wb");
  if (f == nullptr)
    return r;
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  kvt_catch(nullptr, mask_all, [&] {
    objfile *o = allocate_objfile(symfile_oxl_open(path.c_str()), 0);
    r.objf = o;
    o->arch = arch;
    xfree(o->name);
    o->name = xstrdup(name);
    if (o->sect_index_text == -1)
      o->sect_index_text = 0;
    if (o->section_offsets == nullptr || o->num_sections <= o->sect_index_text) {
      o->num_sections = o->sect_index_text + 1;
      o->section_offsets =
          static_cast<CORE_ADDR *>(objfile_pool_alloc(o, sizeof(CORE_ADDR) * o->num_sections));
      for (int i = 0; i < o->num_sections; i++)
        o->section_offsets[i] = 0;
    }
    if (!dwarf2_has_info(o))
      return;
    // In memory before the file goes.
    dwarf2_read_section(o, &dwarf2_per_objfile->info);
    dwarf2_read_section(o, &dwarf2_per_objfile->abbrev);
    if (dwarf2_per_objfile->all_comp_units == nullptr)
      create_all_comp_units(o);
    if (dwarf2_per_objfile->n_comp_units > 0)
      r.per_cu = dwarf2_per_objfile->all_comp_units[0];
  });
  unlink(path.c_str());
  return r;
}

inline void set_unit_text_offset(objfile *o, CORE_ADDR offset) {
  o->section_offsets[o->sect_index_text] = offset;
}

} // namespace loctest

#endif
