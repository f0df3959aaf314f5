// A COFF back end for tests only: a plain little-endian layout of the
// classic format (20-byte file header, 28-byte optional header, 40-byte
// section headers, 18-byte symbols and auxiliary entries, 6-byte line
// entries, 10-byte relocations) plugged into the generic COFF layer, a byte
// builder for such images, and opening them from memory.
#ifndef TESTS_UNIT_OXL_COFF_TESTVEC_H
#define TESTS_UNIT_OXL_COFF_TESTVEC_H

#include <cstdint>
#include <string>
#include <vector>

#include "oxl/coff.h"

extern const oxl_target coff_test_vec;
// A flavour-4 variant in the PE form: every symbol name in the string
// table, names of class TEST_C_DEBUGNAME in ".debug" (2-byte length
// prefix), section and file names only inline, file names of PE length
// spanning several auxiliary entries.
extern const oxl_target coff_test_variant_vec;
constexpr uint8_t TEST_C_DEBUGNAME = 140;

constexpr uint16_t COFF_TEST_MAGIC = 0x0c0f;
constexpr uint32_t STYP_TEXT = 0x20, STYP_DATA = 0x40, STYP_BSS = 0x80;
constexpr unsigned int TEST_FILHSZ = 20, TEST_AOUTSZ = 28, TEST_SCNHSZ = 40, TEST_SYMESZ = 18, TEST_LINESZ = 6,
                       TEST_RELSZ = 10, TEST_FILNMLEN = 14;
// A function type: derived type function, base type int.
constexpr uint16_t TEST_T_FCN = 0x24;

// Opens a copy of BYTES through the callback vector and makes the test
// back end its vector; the format is not yet checked.
oxl *coff_test_open(const std::vector<uint8_t> &bytes, const char *name = "test.o",
                    const oxl_target *target = &coff_test_vec);
// Same, then recognises it as a COFF object; null (and closed) when not.
oxl *coff_test_open_object(const std::vector<uint8_t> &bytes, const char *name = "test.o",
                           const oxl_target *target = &coff_test_vec);
// A new in-memory output file of the test back end.
oxl *coff_test_create(const char *name = "out.o", const oxl_target *target = &coff_test_vec);
// Writes an output file made by coff_test_create: headers, section
// contents, line numbers, symbols and strings; the symbols are renumbered
// and mangled first unless the caller has done so.  Returns the bytes
// written (empty on failure).
std::vector<uint8_t> coff_test_write(oxl *, bool renumber_and_mangle = true);

// Little-endian byte builder.
struct coff_bytes {
  std::vector<uint8_t> b;
  coff_bytes &u8(uint32_t v) {
    b.push_back(uint8_t(v));
    return *this;
  }
  coff_bytes &u16(uint32_t v) { return u8(v).u8(v >> 8); }
  coff_bytes &u32(uint32_t v) { return u16(v).u16(v >> 16); }
  coff_bytes &raw(const void *p, size_t n) {
    const uint8_t *q = static_cast<const uint8_t *>(p);
    b.insert(b.end(), q, q + n);
    return *this;
  }
  // A text in a field of N bytes, cut or padded with NULs.
  coff_bytes &field(const std::string &s, size_t n) {
    for (size_t i = 0; i < n; i++) u8(i < s.size() ? uint8_t(s[i]) : 0);
    return *this;
  }
  size_t size() const { return b.size(); }
};

// A symbol-table entry of 18 bytes.
struct coff_raw_entry {
  uint8_t bytes[TEST_SYMESZ];
};

// Builders for symbol-table entries.  A name longer than 8 characters
// goes into the image's string table.
struct coff_image_section {
  std::string name; // raw 8-byte field (e.g. "/4")
  uint32_t vaddr = 0;
  std::vector<uint8_t> data;
  uint32_t flags = STYP_TEXT;
  uint32_t size = 0; // 0: the data's size
  // Line entries: (address or symbol index, line).
  std::vector<std::pair<uint32_t, uint16_t>> lines;
  // Relocations: (address, symbol index, type).
  struct reloc {
    uint32_t vaddr, symndx;
    uint16_t type;
  };
  std::vector<reloc> relocs;
  // Overrides of the counts written in the header (-1: the real ones).
  long nreloc = -1, nlnno = -1;
};

struct coff_image {
  uint16_t magic = COFF_TEST_MAGIC;
  uint16_t flags = 0;
  bool opthdr = false;
  uint16_t opthdr_size = TEST_AOUTSZ;
  uint32_t entry = 0;
  std::vector<coff_image_section> sections;
  std::vector<coff_raw_entry> syms;
  // The string table after its size field; strtab_size overrides the
  // size field, no_strtab leaves the table out.
  std::string strtab;
  long strtab_size = -1;
  bool no_strtab = false;
  bool no_symtab = false;
  long nsyms = -1;

  // Adds a symbol entry (index returned); long names go to the string table.
  unsigned int sym(const std::string &name, uint32_t value, int16_t scnum, uint16_t type, uint8_t sclass,
                   uint8_t numaux);
  // A symbol whose name field is (0, offset).
  unsigned int sym_at_offset(uint32_t offset, uint32_t value, int16_t scnum, uint8_t sclass);
  unsigned int aux_file(const std::string &name);
  unsigned int aux_fcn(uint32_t tagndx, uint32_t fsize, uint32_t lnnoptr, uint32_t endndx);
  unsigned int aux_lnsz(uint32_t tagndx, uint16_t lnno, uint16_t size, uint32_t endndx);
  unsigned int aux_scn(uint32_t scnlen, uint16_t nreloc, uint16_t nlinno, uint32_t checksum = 0, uint16_t assoc = 0,
                       uint8_t comdat = 0);
  // Offset of a text added to the string table.
  uint32_t add_string(const std::string &s);
  std::vector<uint8_t> build() const;
};

#endif
