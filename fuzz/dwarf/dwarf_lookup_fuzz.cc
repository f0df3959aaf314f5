// The line lookups over arbitrary debug sections: after a first byte whose
// low bit picks a generic ELF file (DWARF 1, DWARF 2 and stabs are asked)
// instead of an ARM one (DWARF 2 only), the input is split into
// .debug_abbrev, .debug_info, .debug_line, .debug_str, .debug_ranges,
// .debug, .line, .stab and .stabstr (each preceded by a 2-byte
// little-endian length), wrapped in an ELF
// executable with code at 0x8000..0x9000 (where the ARM test programs
// put theirs, so seeds taken from them answer), and queried at a few addresses,
// following each inliner chain to its end.
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "oxl/oxl.h"
#include "tests/unit/oxl/elf_builder.h"

namespace {

void quiet(const char *, ...) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  oxl_set_error_handler(quiet);
  static const char *const names[] = {".debug_abbrev", ".debug_info", ".debug_line", ".debug_str",
                                      ".debug_ranges", ".debug",      ".line",       ".stab",
                                      ".stabstr"};
  if (size == 0) return 0;
  test_elf e;
  e.type = 2;
  e.machine = (data[0] & 1) ? 0 : 40;
  data++;
  size--;
  test_section text;
  text.name = ".text";
  text.flags = 6;
  text.addr = 0x8000;
  text.data.assign(0x1000, 0);
  e.sections.push_back(text);
  size_t at = 0;
  for (const char *name : names) {
    size_t len = 0;
    if (at + 2 <= size) len = size_t(data[at]) | size_t(data[at + 1]) << 8;
    at = at + 2 <= size ? at + 2 : size;
    if (len > size - at) len = size - at;
    test_section s;
    s.name = name;
    s.data.assign(data + at, data + at + len);
    at += len;
    if (len) e.sections.push_back(s);
  }
  std::vector<uint8_t> file = e.bytes();
  // An in-memory stream: the library reads it like a disk file.
  FILE *stream = fmemopen(file.data(), file.size(), "rb");
  if (!stream) return 0;
  oxl *abfd = oxl_openstreamr("fuzz", nullptr, stream);
  if (!abfd) {
    fclose(stream);
    return 0;
  }
  if (oxl_check_format(abfd, oxl_object)) {
    oxl_section *sec = oxl_get_section_by_name(abfd, ".text");
    for (oxl_vma off : {0x0u, 0x10u, 0x3c0u, 0xb54u, 0xb58u, 0xc64u, 0xfffu}) {
      const char *file_name, *function;
      unsigned int line;
      if (!sec || !oxl_find_nearest_line(abfd, sec, nullptr, off, &file_name, &function, &line)) continue;
      // Touch the strings so a dangling one shows.
      size_t n = (file_name ? strlen(file_name) : 0) + (function ? strlen(function) : 0);
      (void)n;
      for (int depth = 0; depth < 1000 && oxl_find_inliner_info(abfd, &file_name, &function, &line); depth++)
        n += (file_name ? strlen(file_name) : 0) + (function ? strlen(function) : 0);
    }
  }
  oxl_close(abfd);
  return 0;
}
