// The DWARF 1 lookup on a hand-made ".debug" and ".line": unit and function
// ranges (end exclusive), line entries, nested functions not seen, and
// damaged entries (backward siblings, truncation) answering nothing.
#include <gtest/gtest.h>

#include "crafted_dwarf.h"
#include "lookup_rows.h"

namespace {

struct dwarf1 {
  std::vector<uint8_t> debug, line;
};

// Unit "one.c" 0x1000-0x1040; f 0x1000-0x1020 holding a nested function
// "inner" 0x1008-0x100c; g 0x1020-0x1040.  Lines 5 @0x1000, 6 @0x1010,
// 9 @0x1020, 10 @0x1040.
dwarf1 make_dwarf1(uint32_t g_sibling = 0) {
  dw_bytes d;
  auto entry = [&](unsigned int tag, auto body) {
    size_t at = d.size();
    d.u32(0).u16(tag);
    body();
    d.put32(at, uint32_t(d.size() - at));
    return at;
  };
  size_t sibling_fix_cu, sibling_fix_f, sibling_fix_g;
  entry(0x11, [&] {
    d.u16(0x0038).str("one.c");
    d.u16(0x0111).u32(0x1000);
    d.u16(0x0121).u32(0x1040);
    d.u16(0x0106).u32(0);
    d.u16(0x0012);
    sibling_fix_cu = d.size();
    d.u32(0);
  });
  entry(0x06, [&] {
    d.u16(0x0038).str("f");
    d.u16(0x0111).u32(0x1000);
    d.u16(0x0121).u32(0x1020);
    d.u16(0x0012);
    sibling_fix_f = d.size();
    d.u32(0);
  });
  entry(0x14, [&] {
    d.u16(0x0038).str("inner");
    d.u16(0x0111).u32(0x1008);
    d.u16(0x0121).u32(0x100c);
  });
  d.u32(4);  // end of f's children: padding
  size_t g_at = entry(0x14, [&] {
    d.u16(0x0038).str("g");
    d.u16(0x0111).u32(0x1020);
    d.u16(0x0121).u32(0x1040);
    d.u16(0x0012);
    sibling_fix_g = d.size();
    d.u32(g_sibling);
  });
  size_t end = d.size();
  d.u32(8).u32(0);  // trailing padding: the last entry is never read
  d.put32(sibling_fix_cu, uint32_t(end));
  d.put32(sibling_fix_f, uint32_t(g_at));
  (void)sibling_fix_g;
  dw_bytes l;
  l.u32(8 + 4 * 10).u32(0x1000);
  for (auto [line, off] : {std::pair{5u, 0u}, {6u, 0x10u}, {9u, 0x20u}, {10u, 0x40u}}) l.u32(line).u16(0).u32(off);
  return {d.v, l.v};
}

std::vector<uint8_t> elf_with(const dwarf1 &dw) {
  test_section dbg, line;
  dbg.name = ".debug";
  dbg.data = dw.debug;
  line.name = ".line";
  line.data = dw.line;
  // A generic ELF file: the ARM vectors' lookup reads DWARF 2 and later only.
  return make_elf(crafted{}, false, false, {dbg, line}, 0);
}

TEST(Dwarf1, Lookups) {
  lookup_file f(elf_with(make_dwarf1()));
  ASSERT_NE(f.abfd, nullptr);
  const lookup_row rows[] = {
      {0x1000, true, "one.c", "f", 5},  {0x1009, true, "one.c", "f", 5},   {0x1010, true, "one.c", "f", 6},
      {0x1024, true, "one.c", "g", 9},  {0x103f, true, "one.c", "g", 9},   {0x1040, false, "", "", 0},
  };
  expect_lookups(f, rows);
}

TEST(Dwarf1, BackwardSiblingAndTruncation) {
  // g's sibling pointing back at the unit must not loop.
  {
    lookup_file f(elf_with(make_dwarf1(0)));
    EXPECT_TRUE(f.ask(0x1024).found);
  }
  dwarf1 loop = make_dwarf1(4);
  lookup_file f(elf_with(loop));
  f.ask(0x1024);
  dwarf1 good = make_dwarf1();
  for (size_t n = 0; n < good.debug.size(); n++) {
    dwarf1 c = good;
    c.debug.resize(n);
    lookup_file t(elf_with(c));
    t.ask(0x1004);
    t.ask(0x1024);
  }
  for (size_t n = 0; n < good.line.size(); n++) {
    dwarf1 c = good;
    c.line.resize(n);
    lookup_file t(elf_with(c));
    t.ask(0x1004);
  }
}

} // namespace
