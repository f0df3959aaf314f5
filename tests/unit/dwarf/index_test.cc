// The index section: the name hash and the writer's table, and the reader
// on a hand-made program carrying an index, sound or damaged (a damaged
// one is passed over for partial symbols, never trusted).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "crafted_dwarf.h"
#include "kvt/dwarf/dwarf2read-index.h"
#include "kvt/dwarf/dwarf2read-internal.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/target/progspace.h"
#include "tests/unit/kvt/kvt_shell.h"

namespace {

uint32_t u32_at(const std::string &s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; i--)
    v = v << 8 | uint8_t(s[at + size_t(i)]);
  return v;
}

TEST(IndexHash, FooHashesToItsSlotAndStep) {
  uint32_t h = mapped_index_string_hash("foo");
  EXPECT_EQ(h, 0xffff3e95u);
  EXPECT_EQ(h & 1023, 661u);
  EXPECT_EQ(((h * 17) & 1023) | 1, 997u);
  EXPECT_EQ(mapped_index_string_hash(""), 0u);
}

TEST(IndexNameTable, DoublesAtThe768thAddition) {
  index_name_table t;
  std::vector<std::string> names;
  for (int i = 0; i < 768; i++)
    names.push_back("n" + std::to_string(i));
  for (int i = 0; i < 767; i++)
    t.add(names[size_t(i)].c_str(), 0);
  EXPECT_EQ(t.slots.size(), 1024u);
  t.add(names[767].c_str(), 0);
  EXPECT_EQ(t.slots.size(), 2048u);
  // Every name is still found after the move.
  for (const std::string &n : names)
    EXPECT_STREQ(t.slots[t.find_slot(n.c_str())].name, n.c_str());
}

TEST(IndexNameTable, UnitVectorsAndSharing) {
  index_name_table t;
  t.add("a", 0);
  t.add("a", 2);
  t.add("b", 1);
  t.add("b", 1);
  t.add("c", 1);  // the same vector as b's
  EXPECT_EQ(t.slots[t.find_slot("a")].units, (std::vector<uint32_t>{0, 2}));
  EXPECT_EQ(t.slots[t.find_slot("b")].units, (std::vector<uint32_t>{1}));
  // Additions count even for a name already present.
  EXPECT_EQ(t.elements, 5u);
  std::string table, pool;
  t.write(table, pool);
  ASSERT_EQ(table.size(), 1024u * 8);
  auto vec_of = [&](const char *name) { return u32_at(table, t.find_slot(name) * 8 + 4); };
  auto name_of = [&](const char *name) { return std::string(pool.c_str() + u32_at(table, t.find_slot(name) * 8)); };
  EXPECT_EQ(vec_of("b"), vec_of("c"));
  EXPECT_NE(vec_of("a"), vec_of("b"));
  EXPECT_EQ(u32_at(pool, vec_of("a")), 2u);
  EXPECT_EQ(u32_at(pool, vec_of("a") + 8), 2u);
  EXPECT_EQ(name_of("a"), "a");
  EXPECT_EQ(name_of("c"), "c");
  // Two vectors (12 and 8 bytes) and three names.
  EXPECT_EQ(pool.size(), 12u + 8u + 6u);
  // An empty slot is two zero words.
  size_t empty = 0;
  while (t.slots[empty].name != nullptr)
    empty++;
  EXPECT_EQ(u32_at(table, empty * 8), 0u);
  EXPECT_EQ(u32_at(table, empty * 8 + 4), 0u);
}

void put32(std::string &s, uint32_t v) {
  for (int i = 0; i < 4; i++)
    s.push_back(char(v >> (8 * i)));
}
void put64(std::string &s, uint64_t v) {
  put32(s, uint32_t(v));
  put32(s, uint32_t(v >> 32));
}
void poke32(std::string &s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++)
    s[at + size_t(i)] = char(v >> (8 * i));
}

// An index of the crafted program up to its symbol table: its one unit and
// its code 0x1000-0x1040; the areas start at 24, 40, 40, 60 and 60 + the
// table's size.
std::string index_head(size_t info_size, size_t table_size) {
  std::string s;
  put32(s, 3);
  for (uint32_t at : {24u, 40u, 40u, 60u, uint32_t(60 + table_size)})
    put32(s, at);
  put64(s, 0);
  put64(s, info_size);
  put64(s, 0x1000);
  put64(s, 0x1040);
  put32(s, 0);
  return s;
}

// The index of the crafted program with the names f, g and h.
std::string crafted_index(size_t info_size) {
  index_name_table t;
  for (const char *n : {"f", "g", "h"})
    t.add(n, 0);
  std::string table, pool;
  t.write(table, pool);
  return index_head(info_size, table.size()) + table + pool;
}

class IndexRead : public KvtShell {
protected:
  std::unique_ptr<temp_file> file;
  void load(const std::string &index) {
    crafted c = make_dwarf(options{});
    test_section s;
    s.name = ".kvt_index";
    s.data.assign(index.begin(), index.end());
    file = std::make_unique<temp_file>(make_elf(c, false, true, {s}));
    EXPECT_EQ(run("file " + file->path), "");
  }
  void TearDown() override {
    run("file");
    file.reset();
  }
  static bool uses_index() {
    objfile *o = current_program_space->symfile_object_file;
    return o != nullptr && o->psymtabs == nullptr && dwarf2_has_info(o) && dwarf2_per_objfile->using_index;
  }
};

TEST_F(IndexRead, SoundIndexReplacesPartialSymbols) {
  crafted c = make_dwarf(options{});
  load(crafted_index(c.info.size()));
  EXPECT_TRUE(uses_index());
  EXPECT_EQ(run("maintenance info psymtabs"), "");
  EXPECT_NE(run("info line f").find("Line 3 of \"a.c\""), std::string::npos);
  EXPECT_NE(run("info line g").find("b.h"), std::string::npos);
}

TEST_F(IndexRead, DamagedIndexIsPassedOver) {
  crafted c = make_dwarf(options{});
  const std::string good = crafted_index(c.info.size());
  const size_t table = 60, pool = 60 + 8 * 1024;
  // The first named slot of the table.
  size_t named = table;
  while (u32_at(good, named) == 0 && u32_at(good, named + 4) == 0)
    named += 8;
  struct damage {
    const char *what;
    std::function<void(std::string &)> apply;
  };
  const damage cases[] = {
      {"version 2", [](std::string &s) { poke32(s, 0, 2); }},
      {"too short", [](std::string &s) { s.resize(20); }},
      {"header offset inside the header", [](std::string &s) { poke32(s, 4, 8); }},
      {"areas out of order", [](std::string &s) { poke32(s, 12, 70); }},
      {"pool past the end", [](std::string &s) { poke32(s, 20, uint32_t(s.size() + 8)); }},
      {"unit entry of 15 bytes", [](std::string &s) { poke32(s, 8, 39), poke32(s, 12, 39); }},
      {"unit past .debug_info", [&](std::string &s) { poke32(s, 32, uint32_t(c.info.size() + 1)); }},
      {"address entry for unit 5", [](std::string &s) { poke32(s, 56, 5); }},
      {"empty address range", [](std::string &s) { poke32(s, 48, 0x1000); }},
      {"name past the pool", [&](std::string &s) { poke32(s, named, 0x7fffffff); }},
      {"vector past the pool", [&](std::string &s) { poke32(s, named + 4, 0x7fffffff); }},
      {"vector of unit 9", [&](std::string &s) { poke32(s, pool + u32_at(s, named + 4) + 4, 9); }},
      {"vector count too large", [&](std::string &s) { poke32(s, pool + u32_at(s, named + 4), 0x40000000); }},
      {"name without its end", [](std::string &s) { s.resize(s.size() - 1); }},
  };
  for (const damage &d : cases) {
    SCOPED_TRACE(d.what);
    std::string bad = good;
    d.apply(bad);
    load(bad);
    EXPECT_FALSE(uses_index());
    EXPECT_NE(run("maintenance info psymtabs"), "");
    EXPECT_NE(run("info line f").find("Line 3 of \"a.c\""), std::string::npos);
    run("file");
  }
}

// An index whose table has SLOTS slots, every one naming "f".
std::string full_table_index(size_t info_size, int slots) {
  std::string s = index_head(info_size, 8 * size_t(slots));
  // The vector {1: unit 0} at pool offset 0, the name at 8.
  for (int i = 0; i < slots; i++) {
    put32(s, 8);
    put32(s, 0);
  }
  put32(s, 1);
  put32(s, 0);
  return s + std::string("f\0", 2);
}

// A table without an empty slot still ends a search for a missing name;
// one whose slot count is no power of 2 is not used.
TEST_F(IndexRead, FullTableEndsAFailedSearch) {
  crafted c = make_dwarf(options{});
  load(full_table_index(c.info.size(), 2));
  EXPECT_TRUE(uses_index());
  EXPECT_NE(run("print nosuchname").find("No symbol \"nosuchname\""), std::string::npos);
  EXPECT_NE(run("info line f").find("Line 3 of \"a.c\""), std::string::npos);
  run("file");
  load(full_table_index(c.info.size(), 3));
  EXPECT_FALSE(uses_index());
  EXPECT_NE(run("info line f").find("Line 3 of \"a.c\""), std::string::npos);
}

} // namespace
