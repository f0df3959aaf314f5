// ECOFF symbolic information for tests: a swap record over a simple packed
// little-endian layout (12-byte local symbols, 20-byte external symbols,
// 76-byte file descriptors, 56-byte procedure descriptors, 4-byte relative
// file descriptors, auxiliary words in each file's byte order), a builder
// of such information, an object-file vector of the ECOFF flavour whose
// files carry it, and an ELF vector whose back end reads it from ".mdebug".
#ifndef TESTS_UNIT_MDEBUG_ECOFF_TESTVEC_H
#define TESTS_UNIT_MDEBUG_ECOFF_TESTVEC_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "oxl/ecoff.h"

extern const ecoff_debug_swap ecoff_test_swap;

// Symbol types, storage classes, basic types and qualifiers of the records.
namespace mdt {
enum : unsigned {
  stNil = 0, stGlobal = 1, stStatic = 2, stParam = 3, stLocal = 4, stLabel = 5, stProc = 6, stBlock = 7,
  stEnd = 8, stMember = 9, stTypedef = 10, stFile = 11, stStaticProc = 14, stConstant = 15, stStruct = 26,
  stUnion = 27, stEnum = 28, stIndirect = 34,
};
enum : unsigned {
  scNil = 0, scText = 1, scData = 2, scBss = 3, scRegister = 4, scAbs = 5, scUndefined = 6, scInfo = 11,
  scSBss = 14, scCommon = 17,
};
enum : unsigned {
  btNil = 0, btChar = 2, btShort = 4, btUShort = 5, btInt = 6, btUInt = 7, btFloat = 10, btDouble = 11,
  btStruct = 12, btUnion = 13, btEnum = 14, btTypedef = 15, btRange = 16, btIndirect = 20, btVoid = 26,
};
enum : unsigned { tqPtr = 1, tqProc = 2, tqArray = 3 };
constexpr unsigned indexNil = 0xfffff;
constexpr unsigned stab(unsigned type) { return 0x8F300 + type; }
} // namespace mdt

// One file descriptor's share of the information.
struct mdebug_file {
  struct sym {
    uint32_t iss, value;
    unsigned st, sc, index;
  };
  std::string ss = std::string(1, '\0');
  std::vector<sym> syms;
  std::vector<uint32_t> aux;
  std::vector<uint8_t> lines;
  std::vector<ecoff_pdr> pdrs;
  std::vector<int32_t> rfds;
  uint32_t adr = 0;
  int32_t rss = 0;
  unsigned lang = 0;
  bool bigend = false;
  long cline = -1; // -1: one per line byte

  explicit mdebug_file(const std::string &name = "");
  uint32_t str(const std::string &s);
  // Adds a local symbol; its index in the file.
  unsigned add(const std::string &name, uint32_t value, unsigned st, unsigned sc, unsigned index = mdt::indexNil);
  unsigned word(uint32_t v);
  // A type information record: basic type and up to six qualifiers.
  unsigned tir(unsigned bt, std::vector<unsigned> tq = {}, bool bitfield = false, bool continued = false);
  unsigned rndx(unsigned rfd, unsigned index);
  // A procedure descriptor.
  void proc(uint32_t adr, int32_t isym, int32_t ln_low, int32_t ln_high, int32_t line_offset, int32_t iline = 0);
};

struct mdebug_info_builder {
  struct ext {
    int32_t ifd;
    uint32_t iss, value;
    unsigned st, sc, index;
  };
  std::vector<mdebug_file> files;
  std::vector<ext> exts;
  std::string ssext = std::string(1, '\0');

  void external(const std::string &name, int32_t ifd, uint32_t value, unsigned st, unsigned sc,
                unsigned index = mdt::indexNil);
  // The packed information; PATCH may change the header and the file
  // descriptors after layout.
  std::vector<uint8_t> build(const std::function<void(ecoff_hdrr &, std::vector<ecoff_fdr> &)> &patch = {}) const;
};

// Reads packed information into INFO; false (error "bad value") when a
// table lies outside the bytes.  The bytes must outlive INFO.
bool mdebug_test_parse(const uint8_t *bytes, size_t size, ecoff_symbolic_info *info);

// An ECOFF-flavour object image: the named sections (contents or only a
// size) and the symbolic information.
struct ecoff_test_section {
  std::string name;
  uint32_t vma;
  uint32_t size;
  uint32_t flags;
};
std::vector<uint8_t> ecoff_test_image(const std::vector<ecoff_test_section> &sections,
                                      const std::vector<uint8_t> &symbolic);
extern const oxl_target ecoff_test_vec;
// Opens an image through the ECOFF test vector; null when it is not one.
oxl *ecoff_test_open(const std::vector<uint8_t> &bytes, const char *name = "test.o");

// The little-endian ARM ELF vector with a back end that reads ".mdebug".
const oxl_target *ecoff_test_elf_vec();
// An ARM ELF executable with ".text", ".data", ".bss" and ".mdebug".
std::vector<uint8_t> ecoff_test_elf(const std::vector<uint8_t> &symbolic);
oxl *ecoff_test_open_elf(const std::vector<uint8_t> &bytes, const char *name = "test.elf");

#endif
