// Builds small ELF32 files in memory for tests: a header, section contents
// and a section-header table, with the fields open to mutation.
#ifndef TESTS_UNIT_OXL_ELF_BUILDER_H
#define TESTS_UNIT_OXL_ELF_BUILDER_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

// Writes BYTES to PATH; false when the file cannot be made.
inline bool write_bytes(const std::string &path, const std::vector<uint8_t> &bytes) {
  FILE *f = fopen(path.c_str(), "wb");
  if (f == nullptr)
    return false;
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  return true;
}

struct test_section {
  std::string name;
  uint32_t type = 1;
  uint32_t flags = 0;
  uint32_t addr = 0;
  std::vector<uint8_t> data;
  uint32_t size = UINT32_MAX;  // all ones: the data's size
  uint32_t link = 0, info = 0, align = 1, entsize = 0;
  uint32_t name_offset = UINT32_MAX;  // all ones: where the name went
  uint32_t offset = UINT32_MAX;       // all ones: where the data went
};

struct test_elf {
  bool big = false;
  uint8_t elf_class = 1, data_encoding = 0, version = 1;
  uint16_t type = 1, machine = 40;
  uint32_t entry = 0, flags = 0x05000000;
  std::vector<test_section> sections;  // index 0 is added automatically
  // Overrides applied after layout (all ones: leave as computed).
  uint32_t shoff = UINT32_MAX, shnum = UINT32_MAX, shstrndx = UINT32_MAX, shentsize = UINT32_MAX;
  uint32_t phnum = 0, phoff = 0;
  // Bytes kept free after the file header (for program headers).
  uint32_t header_pad = 0;

  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> out(52 + header_pad, 0);
    auto put = [&](size_t at, uint64_t v, int n) {
      for (int i = 0; i < n; i++) out[at + i] = uint8_t(v >> (8 * (big ? n - 1 - i : i)));
    };
    std::vector<test_section> secs = sections;
    // Section-name table last.
    test_section shstr;
    shstr.name = ".shstrtab";
    shstr.type = 3;
    secs.push_back(shstr);
    std::string names(1, '\0');
    for (auto &s : secs) {
      if (s.name_offset == UINT32_MAX) s.name_offset = uint32_t(names.size());
      names += s.name;
      names += '\0';
    }
    secs.back().data.assign(names.begin(), names.end());
    for (auto &s : secs) {
      while (out.size() % 4) out.push_back(0);
      if (s.offset == UINT32_MAX) s.offset = uint32_t(out.size());
      if (s.type != 8 && s.offset + s.data.size() <= out.size())
        std::copy(s.data.begin(), s.data.end(), out.begin() + s.offset);
      else if (s.type != 8)
        out.insert(out.end(), s.data.begin(), s.data.end());
      if (s.size == UINT32_MAX) s.size = uint32_t(s.data.size());
    }
    while (out.size() % 4) out.push_back(0);
    uint32_t table = uint32_t(out.size());
    out.resize(out.size() + 40 * (secs.size() + 1), 0);
    // Counts and indices too large for the header go to section header 0.
    size_t count = secs.size() + 1;
    bool big_count = shnum == UINT32_MAX && count >= 0xff00;
    bool big_index = shstrndx == UINT32_MAX && secs.size() >= 0xff00;
    if (big_count) put(table + 20, count, 4);
    if (big_index) put(table + 24, secs.size(), 4);
    for (size_t i = 0; i < secs.size(); i++) {
      size_t at = table + 40 * (i + 1);
      const test_section &s = secs[i];
      put(at, s.name_offset, 4);
      put(at + 4, s.type, 4);
      put(at + 8, s.flags, 4);
      put(at + 12, s.addr, 4);
      put(at + 16, s.offset, 4);
      put(at + 20, s.size, 4);
      put(at + 24, s.link, 4);
      put(at + 28, s.info, 4);
      put(at + 32, s.align, 4);
      put(at + 36, s.entsize, 4);
    }
    out[0] = 0x7f, out[1] = 'E', out[2] = 'L', out[3] = 'F';
    out[4] = elf_class;
    out[5] = data_encoding ? data_encoding : (big ? 2 : 1);
    out[6] = version;
    put(16, type, 2);
    put(18, machine, 2);
    put(20, 1, 4);
    put(24, entry, 4);
    put(28, phoff, 4);
    put(32, shoff == UINT32_MAX ? table : shoff, 4);
    put(36, flags, 4);
    put(40, 52, 2);
    put(42, 32, 2);
    put(44, phnum, 2);
    put(46, shentsize == UINT32_MAX ? 40 : shentsize, 2);
    put(48, big_count ? 0 : shnum == UINT32_MAX ? count : shnum, 2);
    put(50, big_index ? 0xffff : shstrndx == UINT32_MAX ? secs.size() : shstrndx, 2);
    return out;
  }
};

// A relocatable object of one section, ".text" holding one ARM no-op
// (mov r0, r0), with the header flags FLAGS.
inline test_elf one_insn_object(uint32_t flags = 0x05000000) {
  test_elf e;
  e.flags = flags;
  test_section text;
  text.name = ".text";
  text.flags = 6;
  text.data = {0, 0, 0xa0, 0xe1};
  e.sections.push_back(text);
  return e;
}

// A relocatable object of four sections: ".text" (8 zero bytes),
// ".symtab" holding SYMBOLS (16-byte entries, the first local), ".strtab"
// (an empty name) and ".rel.text" holding RELOCS; sections 1 to 4 in that
// order, open to change before bytes().
inline test_elf text_with_relocations(std::vector<uint8_t> symbols, std::vector<uint8_t> relocs) {
  test_elf e;
  test_section text;
  text.name = ".text";
  text.flags = 6;
  text.data.assign(8, 0);
  test_section symtab;
  symtab.name = ".symtab";
  symtab.type = 2;
  symtab.entsize = 16;
  symtab.link = 3;
  symtab.info = 1;
  symtab.data = std::move(symbols);
  test_section strtab;
  strtab.name = ".strtab";
  strtab.type = 3;
  strtab.data.assign(1, 0);
  test_section rel;
  rel.name = ".rel.text";
  rel.type = 9;
  rel.entsize = 8;
  rel.link = 2;
  rel.info = 1;
  rel.data = std::move(relocs);
  e.sections = {text, symtab, strtab, rel};
  return e;
}

#endif
