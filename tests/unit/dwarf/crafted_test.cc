// The DWARF reader on small hand-assembled units: forms, constant-class
// high_pc, best-function choice, file paths, the inliner chain, rejected
// versions and address sizes with their messages, reference loops, and
// truncated or mutated sections (which must give an answer or none, never
// a crash).
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "crafted_dwarf.h"

namespace {

TEST(Crafted, LookupsInEachVersion) {
  struct row {
    unsigned int version;
    bool high_offset;
  } rows[] = {{2, false}, {3, false}, {4, false}, {4, true}, {3, true}};
  for (const row &r : rows) {
    SCOPED_TRACE(r.version);
    options o;
    o.version = r.version;
    o.line_version = r.version;
    o.high_offset = r.high_offset;
    quiet q;
    lookup_file f(make_elf(make_dwarf(o)));
    ASSERT_NE(f.abfd, nullptr);
    struct query {
      uint32_t addr;
      bool found;
      const char *file, *function;
      unsigned int line;
    } queries[] = {
        {0x1000, true, "/cd/a.c", "f", 3},     {0x100f, true, "/cd/a.c", "f", 3},
        {0x1010, true, "/cd/a.c", "f", 4},     {0x1024, true, "/cd/inc/b.h", "_Z1gv", 10},
        {0x102a, true, "/cd/inc/b.h", "h", 10}, {0x103f, true, "/cd/inc/b.h", "_Z1gv", 10},
        {0x1040, false, "", "", 0},
    };
    for (const query &want : queries) {
      answer a = f.ask(want.addr);
      EXPECT_EQ(a.found, want.found) << std::hex << want.addr;
      EXPECT_EQ(a.file, want.file) << std::hex << want.addr;
      EXPECT_EQ(a.function, want.function) << std::hex << want.addr;
      EXPECT_EQ(a.line, want.line) << std::hex << want.addr;
    }
    answer in = f.ask(0x102c);
    ASSERT_EQ(in.chain.size(), 1u);
    EXPECT_EQ(in.chain[0], "_Z1gv /cd/a.c:7");
    EXPECT_EQ(captured_messages(), "");
  }
}

TEST(Crafted, SameRangeGivesTheLaterFunction) {
  options o;
  o.twin = true;
  lookup_file f(make_elf(make_dwarf(o)));
  EXPECT_EQ(f.ask(0x1004).function, "f_twin");
}

// The symbol-line query: the first 100 queries walk the units, later ones
// use the name tables; both give the declaration.
TEST(Crafted, SymbolDeclarationLinearThenHashed) {
  lookup_file f(make_elf(make_dwarf(options{})));
  ASSERT_NE(f.abfd, nullptr);
  oxl_symbol sym{};
  sym.owner = f.abfd;
  sym.name = "f";
  sym.value = 0x4;
  sym.flags = SYM_FUNCTION | SYM_GLOBAL;
  sym.section = f.text;
  oxl_symbol other = sym;
  other.name = "nowhere";
  for (int i = 0; i < 150; i++) {
    const char *file = nullptr;
    unsigned int line = 0;
    ASSERT_TRUE(f.abfd->target->find_line(f.abfd, nullptr, &sym, &file, &line)) << i;
    EXPECT_STREQ(file, "/cd/a.c");
    EXPECT_EQ(line, 2u);
    EXPECT_FALSE(f.abfd->target->find_line(f.abfd, nullptr, &other, &file, &line)) << i;
  }
}

TEST(Crafted, CompressedZdebugSection) {
  lookup_file f(make_elf(make_dwarf(options{}), true));
  answer a = f.ask(0x1010);
  EXPECT_TRUE(a.found);
  EXPECT_EQ(a.function, "f");
  EXPECT_EQ(a.line, 4u);
}

TEST(Crafted, RejectedUnitsGiveTheirMessages) {
  struct row {
    const char *what;
    options o;
    const char *message;
  };
  auto with = [](auto change) {
    options o;
    change(o);
    return o;
  };
  row rows[] = {
      {"dwarf 5", with([](options &o) { o.version = 5; }),
       "Dwarf Error: found dwarf version '5', this reader only handles version 2, 3 and 4 information.\n"},
      {"dwarf 1 header", with([](options &o) { o.version = 1; }),
       "Dwarf Error: found dwarf version '1', this reader only handles version 2, 3 and 4 information.\n"},
      {"address size 8", with([](options &o) { o.addr_size = 8; }),
       "Dwarf Error: found address size '8', this reader can not handle sizes greater than '4'.\n"},
      {"line version 5", with([](options &o) { o.line_version = 5; }),
       "Dwarf Error: Unhandled .debug_line version 5.\n"},
      {"max ops 0", with([](options &o) { o.max_ops = 0; }),
       "Dwarf Error: Invalid maximum operations per instruction.\n"},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.what);
    quiet q;
    lookup_file f(make_elf(make_dwarf(r.o)));
    ASSERT_NE(f.abfd, nullptr);
    EXPECT_FALSE(f.ask(0x1010).found);
    EXPECT_EQ(captured_messages(), r.message);
    EXPECT_EQ(oxl_get_error(), oxl_error_bad_value);
    // A later query reads no further and says nothing more.
    captured_messages().clear();
    EXPECT_FALSE(f.ask(0x1010).found);
  }
}

TEST(Crafted, AddressSizeOneMessage) {
  // Patch the header's address size byte of a good unit.
  crafted c = make_dwarf(options{});
  c.info[10] = 1;
  quiet q;
  lookup_file f(make_elf(c));
  EXPECT_FALSE(f.ask(0x1010).found);
  EXPECT_EQ(captured_messages(),
            "Dwarf Error: found address size '1', this reader can only handle address sizes '2', '4' and '8'.\n");
}

TEST(Crafted, SelfReferencingSpecificationEnds) {
  options o;
  o.self_spec = true;
  quiet q;
  lookup_file f(make_elf(make_dwarf(o)));
  answer a = f.ask(0x102a);
  EXPECT_TRUE(a.found);
  EXPECT_EQ(a.line, 10u);
  EXPECT_EQ(a.function, "");
}

TEST(Crafted, StrpPastTheEnd) {
  options o;
  o.cu_name_strp_bad = true;
  quiet q;
  lookup_file f(make_elf(make_dwarf(o)));
  EXPECT_TRUE(f.ask(0x1010).found);
  EXPECT_EQ(captured_messages(), "Dwarf Error: Offset (4096) greater than or equal to .debug_str size (2).\n");
}

// Every truncation and a few thousand byte mutations of each section: an
// answer or none, but no crash, no hang (ASan and UBSan watch the reads).
TEST(Crafted, TruncatedAndMutatedSections) {
  crafted good = make_dwarf(options{});
  quiet q;
  std::vector<uint8_t> crafted::*members[] = {&crafted::abbrev, &crafted::info, &crafted::line};
  for (auto m : members) {
    for (size_t n = 0; n < (good.*m).size(); n++) {
      crafted c = good;
      (c.*m).resize(n);
      lookup_file f(make_elf(c));
      for (uint32_t a : {0x1000u, 0x1010u, 0x102au}) f.ask(a);
    }
  }
  std::mt19937 rng(12345);
  for (int round = 0; round < 300; round++) {
    crafted c = good;
    for (auto m : members) {
      std::vector<uint8_t> &v = c.*m;
      int flips = 1 + int(rng() % 3);
      for (int i = 0; i < flips; i++) v[rng() % v.size()] = uint8_t(rng());
    }
    lookup_file f(make_elf(c));
    for (uint32_t a : {0x1000u, 0x1010u, 0x1024u, 0x102au}) f.ask(a);
  }
}

} // namespace

// A sequence whose rows go back in address after a row that repeats its
// line: the answers are those of the sorted rows (nothing the in-order
// filtering dropped is lost), and the bad file number before the backward
// step is reported once.
TEST(Crafted, OutOfOrderRowsAfterRepeatedLine) {
  crafted c = make_dwarf(options{});
  dw_bytes ln;
  ln.u32(0).u16(4);
  size_t header_length_at = ln.size();
  ln.u32(0);
  size_t header_start = ln.size();
  ln.u8(1).u8(1).u8(1).u8(uint8_t(-5)).u8(14).u8(13);
  for (unsigned int n : {0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1}) ln.u8(n);
  ln.u8(0);
  ln.str("a.c").uleb(0).uleb(0).uleb(0);
  ln.u8(0);
  ln.put32(header_length_at, uint32_t(ln.size() - header_start));
  auto set_address = [&](uint32_t a) { ln.u8(0).uleb(5).u8(2).u32(a); };
  set_address(0x1000);
  ln.u8(3).sleb(2).u8(1);               // line 3 at 0x1000
  ln.u8(2).uleb(0x10).u8(3).sleb(1).u8(1);  // line 4 at 0x1010
  ln.u8(4).uleb(9).u8(4).uleb(1);       // a bad file number, then a.c again
  ln.u8(2).uleb(0x8).u8(1);             // line 4 again at 0x1018
  set_address(0x1014);
  ln.u8(3).sleb(3).u8(1);               // line 7 at 0x1014, going back
  ln.u8(2).uleb(0x2c).u8(0).uleb(1).u8(1);  // end at 0x1040
  ln.put32(0, uint32_t(ln.size() - 4));
  c.line = ln.v;
  quiet q;
  lookup_file f(make_elf(c));
  ASSERT_NE(f.abfd, nullptr);
  struct row {
    uint32_t addr;
    unsigned int line;
  } rows[] = {{0x1004, 3}, {0x1012, 4}, {0x1016, 7}, {0x101c, 4}, {0x103c, 4}};
  for (const row &r : rows) {
    answer a = f.ask(r.addr);
    EXPECT_TRUE(a.found) << std::hex << r.addr;
    EXPECT_EQ(a.line, r.line) << std::hex << r.addr;
  }
  EXPECT_EQ(captured_messages(), "Dwarf Error: mangled line number section (bad file number).\n");
}
