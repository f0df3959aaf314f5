// A small ARM object around given ".eh_frame" contents, for the frame
// editor's tests and fuzz target: code sections .text.f (1), .text.g (2)
// and .text.p (3), the frames (4) and their REL relocations (5); symbols
// 1-3 are the code sections' own, 4 and 5 the global functions "a" (in
// .text.f) and "b" (in .text.p).
#ifndef TESTS_UNIT_OXL_EH_FRAME_OBJECT_H
#define TESTS_UNIT_OXL_EH_FRAME_OBJECT_H

#include <cstdint>
#include <vector>

#include "tests/unit/oxl/elf_builder.h"

inline std::vector<uint8_t> object_with_frames(const std::vector<uint8_t> &frames, const std::vector<uint8_t> &rels) {
  test_elf e;
  for (const char *n : {".text.f", ".text.g", ".text.p"}) {
    test_section t;
    t.name = n;
    t.flags = 6;
    t.data.assign(16, 0);
    e.sections.push_back(t);
  }
  test_section eh;
  eh.name = ".eh_frame";
  eh.flags = 2;
  eh.align = 4;
  eh.data = frames;
  e.sections.push_back(eh);
  test_section rel;
  rel.name = ".rel.eh_frame";
  rel.type = 9;
  rel.entsize = 8;
  rel.link = 6;
  rel.info = 4;
  rel.data = rels;
  e.sections.push_back(rel);
  test_section symtab;
  symtab.name = ".symtab";
  symtab.type = 2;
  symtab.entsize = 16;
  symtab.link = 7;
  symtab.info = 4;
  symtab.data.assign(16 * 6, 0);
  for (unsigned i = 1; i <= 5; i++) {
    uint8_t *s = &symtab.data[16 * i];
    s[0] = uint8_t(i == 4 ? 1 : i == 5 ? 3 : 0);  // name
    s[12] = uint8_t(i <= 3 ? 3 : 0x12);              // local section symbol, or global function
    s[14] = uint8_t(i <= 3 ? i : i == 4 ? 1 : 3);
  }
  e.sections.push_back(symtab);
  test_section strtab;
  strtab.name = ".strtab";
  strtab.type = 3;
  strtab.data = {0, 'a', 0, 'b', 0};
  e.sections.push_back(strtab);
  return e.bytes();
}

#endif
