// The test tool's ELF section and symbol reader on hostile files.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/tools/arm-dis/elf-reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  armdis::ElfFile elf;
  std::string error;
  armdis::parse_elf(std::vector<unsigned char>(data, data + size), elf, error);
  return 0;
}
