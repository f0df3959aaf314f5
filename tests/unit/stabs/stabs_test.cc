// The stabs reader on the writer-built fixture (tests/fixtures/stabs):
// partial tables per source file with their includes and dependencies,
// lines and blocks after expansion, and damaged copies of the file, each
// giving its complaint or error and never a crash.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/psymtab.h"
#include "kvt/target/progspace.h"
#include "tests/unit/kvt/kvt_shell.h"

namespace {

const char kFixture[] = "stabs/stabs-arm4t.elf";

std::vector<uint8_t> slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
uint32_t get32(const std::vector<uint8_t> &b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
void put32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++)
    b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The file offset of section NAME's header, and of its contents.
struct section_at {
  size_t header;
  size_t contents;
};
section_at find_section(const std::vector<uint8_t> &elf, const char *name) {
  uint32_t shoff = get32(elf, 0x20);
  unsigned n = elf[0x30] | elf[0x31] << 8, strndx = elf[0x32] | elf[0x33] << 8;
  uint32_t names = get32(elf, shoff + 40 * strndx + 16);
  for (unsigned i = 0; i < n; i++) {
    size_t h = shoff + 40 * i;
    if (strcmp(reinterpret_cast<const char *>(&elf[names + get32(elf, h)]), name) == 0)
      return {h, get32(elf, h + 16)};
  }
  return {0, 0};
}

class Stabs : public KvtShell {
protected:
  std::string copy;
  int loads = 0;
  void SetUp() override {
    KvtShell::SetUp();
    copy = "/tmp/kvt-stabs-" + std::to_string(getpid()) + ".elf";
    run("set complaints 1000");
  }
  void TearDown() override {
    run("file");
    run("set complaints 0");
    unlink(copy.c_str());
  }
  // Loads ELF (written to a scratch file); returns what loading printed
  // on both streams.
  std::string load(const std::vector<uint8_t> &elf) {
    // A new name each time: nothing of the last file is kept for this one.
    unlink(copy.c_str());
    copy = "/tmp/kvt-stabs-" + std::to_string(getpid()) + "-" + std::to_string(++loads) + ".elf";
    std::ofstream(copy, std::ios::binary).write(reinterpret_cast<const char *>(elf.data()),
                                                static_cast<std::streamsize>(elf.size()));
    std::string out = run("file " + copy);
    return out + take(kvt_stderr);
  }
  partial_symtab *psymtab_named(const char *name) {
    partial_symtab *p;
    ALL_OBJFILE_PSYMTABS(symfile_objfile, p) {
      if (strcmp(p->filename, name) == 0)
        return p;
    }
    return nullptr;
  }
};

// One table per source file and per include: the main file's own
// symbols, the include file's table depending on it, the second unit
// depending once on the first for its excluded header.
TEST_F(Stabs, PartialTablesOfEachFile) {
  ASSERT_EQ(load(slurp(kFixture)), "");
  partial_symtab *main_pst = psymtab_named("stabs-main.c");
  partial_symtab *util_pst = psymtab_named("stabs-util.c");
  partial_symtab *colours = psymtab_named("colours.h");
  partial_symtab *inl = psymtab_named("inline.h");
  ASSERT_NE(main_pst, nullptr);
  ASSERT_NE(util_pst, nullptr);
  ASSERT_NE(colours, nullptr);
  ASSERT_NE(inl, nullptr);
  EXPECT_STREQ(main_pst->dirname, "/src/");
  EXPECT_EQ(main_pst->textlow, 0x8000u);
  EXPECT_EQ(main_pst->texthigh, 0x8018u);
  EXPECT_EQ(util_pst->textlow, 0x8018u);
  EXPECT_EQ(util_pst->texthigh, 0x8020u);
  // main, counter; helper_static, hidden, scratch, two types, two tags and
  // three enumerators.
  EXPECT_EQ(main_pst->n_global_syms, 2);
  EXPECT_EQ(main_pst->n_static_syms, 10);
  // util; mode, SLOW, FAST and the enumerator of the nameless tag.
  EXPECT_EQ(util_pst->n_global_syms, 1);
  EXPECT_EQ(util_pst->n_static_syms, 4);
  ASSERT_EQ(util_pst->number_of_dependencies, 1);
  EXPECT_EQ(util_pst->dependencies[0], main_pst);
  ASSERT_EQ(colours->number_of_dependencies, 1);
  EXPECT_EQ(colours->dependencies[0], main_pst);
  EXPECT_EQ(main_pst->number_of_dependencies, 0);
  // The unit's own file named by N_SOL is no include of its own.
  int util_tables = 0;
  partial_symtab *p;
  ALL_OBJFILE_PSYMTABS(symfile_objfile, p) {
    if (strcmp(p->filename, "stabs-util.c") == 0)
      util_tables++;
  }
  EXPECT_EQ(util_tables, 1);
}

// Expansion records the lines of each function at its start plus the line
// stab's offset, in the file the unit names.
TEST_F(Stabs, LinesAfterExpansion) {
  ASSERT_EQ(load(slurp(kFixture)), "");
  EXPECT_EQ(run("info line stabs-main.c:9"),
            "Line 9 of \"stabs-main.c\" starts at address 0x8000 <main> and ends at 0x8008 <main+8>.\n");
  EXPECT_EQ(run("info line stabs-main.c:11"),
            "Line 11 of \"stabs-main.c\" starts at address 0x800c <main+12> and ends at 0x8010 "
            "<helper_static>.\n");
  EXPECT_EQ(run("info line stabs-main.c:15"),
            "Line 15 of \"stabs-main.c\" starts at address 0x8014 <helper_static+4> and ends at "
            "0x8018 <util>.\n");
  EXPECT_EQ(run("info line stabs-util.c:5"),
            "Line 5 of \"stabs-util.c\" starts at address 0x801c <util+4> and ends at 0x8020.\n");
  EXPECT_EQ(run("info line *0x8008"),
            "Line 10 of \"stabs-main.c\" starts at address 0x8008 <main+8> and ends at 0x800c "
            "<main+12>.\n");
}

// Damaged copies: a row per damage, with what loading must say.
TEST_F(Stabs, DamagedTables) {
  const std::vector<uint8_t> good = slurp(kFixture);
  section_at stab = find_section(good, ".stab");
  section_at str = find_section(good, ".stabstr");
  ASSERT_NE(stab.header, 0u);
  ASSERT_NE(str.header, 0u);
  struct Case {
    const char *what;
    size_t at;
    uint32_t value;
    bool byte;
    const char *expect;
  } cases[] = {
      // Stab 10 is main's function stab; its string offset past the table.
      {"string offset past the strings", stab.contents + 12 * 10, 0xfffffff0u, false,
       "bad string table offset in symbol 10"},
      {"unknown stab type", stab.contents + 12 * 3 + 4, 0x34, true, "unknown symbol type 0x34"},
      // Stab 23 heads the second unit: a size that wraps the offset.
      {"unit strings wrap", stab.contents + 12 * 23 + 8, 0xffffffffu, false,
       "string table offset backs up at 23"},
      {"string table larger than the file", str.header + 20, 0x7ffffff0u, false,
       "ridiculous string table size: 2147483632 bytes"},
      {"function before any source file", stab.contents + 12 * 1 + 4, 0x80, true,
       "function `main' appears to be defined outside of all compilation units"},
      // Stab 6 opens colours.h: without it the N_EINCL closes nothing.
      {"include end without its start", stab.contents + 12 * 6 + 4, 0x80, true,
       "N_EINCL without N_BINCL at symtab pos 9"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bad = good;
    if (c.byte)
      bad[c.at] = static_cast<uint8_t>(c.value);
    else
      put32(bad, c.at, c.value);
    // Also drop the second source file stab for the function case: the
    // unit then never opens.
    if (strcmp(c.what, "function before any source file") == 0)
      bad[stab.contents + 12 * 2 + 4] = 0x80;
    std::string out = load(bad);
    // Reading the first unit in full.
    out += run("info line *0x8008");
    // Complaints wait in the line buffer for the end of their line.
    out += run("echo \\n") + take(kvt_stderr);
    EXPECT_NE(out.find(c.expect), std::string::npos) << out;
  }
}

// The relocatable object of the second unit, placed by add-symbol-file.
TEST_F(Stabs, RelocatableObjectAtItsAddress) {
  ASSERT_EQ(load(slurp(kFixture)), "");
  run("add-symbol-file stabs/stabs-util-arm4t.o 0x20000");
  take(kvt_stderr);
  EXPECT_EQ(run("info line *0x20004").rfind("Line 5 of \"stabs-util.c\" starts at address 0x20004", 0),
            0u);
}

} // namespace
