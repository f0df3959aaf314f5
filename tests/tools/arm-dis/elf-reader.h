// A small bounds-checked reader of ELF32 section and symbol tables, enough
// for the disassembler test tool until the object-file library's symbol
// reading is available.  Every offset and length read from the file is
// checked against the buffer before use.
#ifndef TESTS_TOOLS_ARM_DIS_ELF_READER_H
#define TESTS_TOOLS_ARM_DIS_ELF_READER_H

#include <cstdint>
#include <string>
#include <vector>

namespace armdis {

struct ElfSection {
  std::string name;
  uint32_t type = 0, flags = 0, addr = 0, offset = 0, size = 0;
};

struct ElfSymbol {
  std::string name;
  uint32_t value = 0, size = 0;
  unsigned info = 0;
  unsigned shndx = 0;
};

struct ElfFile {
  bool big_endian = false;
  uint16_t type = 0;
  uint32_t flags = 0;
  std::vector<ElfSection> sections;
  std::vector<ElfSymbol> symbols;
  std::vector<unsigned char> bytes;
};

// Reads PATH; false with a message in ERROR on any failure.
bool read_elf(const std::string &path, ElfFile &out, std::string &error);
// Parses an image already in memory.
bool parse_elf(std::vector<unsigned char> bytes, ElfFile &out, std::string &error);

}  // namespace armdis

#endif
