// An ARM executable carrying hand-made debug sections: ".text" at 0x1000
// (0x40 bytes of zeros), then the given sections in order; big-endian on
// request.
#ifndef TESTS_UNIT_DWARF_DWARF_ELF_H
#define TESTS_UNIT_DWARF_DWARF_ELF_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/unit/oxl/elf_builder.h"

using named_sections = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

inline std::vector<uint8_t> dwarf_elf(const named_sections &sections, bool big = false) {
  test_elf e;
  e.type = 2;
  e.big = big;
  test_section text;
  text.name = ".text";
  text.flags = 6;
  text.addr = 0x1000;
  text.data.assign(0x40, 0);
  e.sections.push_back(text);
  for (const auto &[name, data] : sections) {
    test_section s;
    s.name = name;
    s.data = data;
    e.sections.push_back(s);
  }
  return e.bytes();
}

// The fuzz targets' input layout: four 16-bit little-endian sizes
// (".debug_abbrev", ".debug_str", ".debug_line", ".debug_types"), those
// sections (cut short at the end of the input), then ".debug_info".  False
// when the input is too short to hold the sizes.
inline bool dwarf_fuzz_sections(const uint8_t *data, size_t size, named_sections *out) {
  if (size < 8)
    return false;
  static const char *const names[4] = {".debug_abbrev", ".debug_str", ".debug_line", ".debug_types"};
  size_t at = 8;
  for (int i = 0; i < 4; i++) {
    size_t len = size_t(data[2 * i]) | size_t(data[2 * i + 1]) << 8;
    size_t n = len < size - at ? len : size - at;
    if (n == 0)
      continue;
    out->push_back({names[i], std::vector<uint8_t>(data + at, data + at + n)});
    at += n;
  }
  out->push_back({".debug_info", std::vector<uint8_t>(data + at, data + size)});
  return true;
}

#endif
