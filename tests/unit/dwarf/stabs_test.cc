// The stabs lookup on a hand-made ".stab"/".stabstr" pair: a directory and
// file pair, functions with relative line stabs, an included file, a file
// without functions, and the cache of the last line.
#include <gtest/gtest.h>

#include "crafted_dwarf.h"
#include "lookup_rows.h"

namespace {

struct stabs_builder {
  dw_bytes stabs;
  std::string strs = std::string(1, '\0');
  void add(unsigned int type, const std::string &name, unsigned int desc, uint32_t value) {
    uint32_t strx = 0;
    if (!name.empty()) {
      strx = uint32_t(strs.size());
      strs += name;
      strs += '\0';
    }
    stabs.u32(strx).u8(type).u8(0).u16(desc).u32(value);
  }
};

std::vector<uint8_t> stabs_elf() {
  stabs_builder b;
  b.add(0x00, "", 0, 0);  // the part's size is patched below
  b.add(0x64, "/src/", 0, 0x1000);
  b.add(0x64, "a.c", 0, 0x1000);
  b.add(0x24, "f:F1", 0, 0x1000);
  b.add(0x44, "", 3, 0);
  b.add(0x44, "", 4, 0x10);
  b.add(0x24, "", 0, 0x20);
  b.add(0x24, "g:F1", 0, 0x1020);
  b.add(0x44, "", 10, 0);
  b.add(0x84, "inc.h", 0, 0x1030);
  b.add(0x44, "", 20, 0x10);
  b.add(0x24, "", 0, 0x20);
  b.add(0x64, "", 0, 0x1040);
  b.add(0x64, "data.c", 0, 0x1040);  // a file without functions
  b.add(0x64, "", 0, 0x1060);
  b.stabs.put32(8, uint32_t(b.strs.size()));
  test_section stab, str;
  stab.name = ".stab";
  stab.data = b.stabs.v;
  str.name = ".stabstr";
  str.data.assign(b.strs.begin(), b.strs.end());
  return make_elf(crafted{}, false, false, {stab, str}, 0);
}

TEST(Stabs, Lookups) {
  lookup_file f(stabs_elf());
  ASSERT_NE(f.abfd, nullptr);
  const lookup_row rows[] = {
      {0x1000, true, "/src/a.c", "f", 3},    {0x100f, true, "/src/a.c", "f", 3},
      {0x1010, true, "/src/a.c", "f", 4},    {0x1014, true, "/src/a.c", "f", 4},  // the cached line
      {0x1024, true, "/src/a.c", "g", 10},   {0x1034, true, "/src/inc.h", "g", 20},
      {0x103f, true, "/src/inc.h", "g", 20},
  };
  expect_lookups(f, rows);
  // In the file without functions the stabs give neither a function nor
  // a line, and without symbols nothing answers.
  EXPECT_FALSE(f.ask(0x1048).found);
}

TEST(Stabs, TruncatedSections) {
  std::vector<uint8_t> good = stabs_elf();
  lookup_file ok(good);
  ASSERT_TRUE(ok.ask(0x1004).found);
  stabs_builder b;
  for (int i = 0; i < 4; i++) b.add(0x24, "f:F1", 0, 0x1000 + i);
  for (size_t cut = 0; cut < b.stabs.size(); cut += 5) {
    test_section stab, str;
    stab.name = ".stab";
    stab.data.assign(b.stabs.v.begin(), b.stabs.v.begin() + long(cut));
    str.name = ".stabstr";
    str.data.assign(b.strs.begin(), b.strs.begin() + long(cut % b.strs.size()));
    lookup_file t(make_elf(crafted{}, false, false, {stab, str}, 0));
    t.ask(0x1001);
  }
}

} // namespace
