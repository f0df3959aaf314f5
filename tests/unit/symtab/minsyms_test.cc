// Minimal symbols: the hashes, installation, the lookups by name and the
// preference search by address over hand-made tables, then the tables the
// ELF reader makes of ARM and Thumb fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/kvt/batch_shell.h"
#include "kvt/defs.h"
#include "kvt/exceptions.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symfile.h"
#include "kvt/target/progspace.h"
#include "kvt/top.h"
#include "kvt/ui-file.h"
#include "kvt/ui-out.h"
#include "tests/unit/kvt/kvt_shell.h"
#include "oxl/oxl.h"

namespace {

class MinimalSymbols : public KvtShell {
protected:
  void TearDown() override {
    free_all_objfiles();
    ui_file_rewind(kvt_stdout);
    ui_file_rewind(kvt_stderr);
  }
  // Only the error, if any: what the command printed stays for the test.
  static std::string run(const char *command) {
    char *copy = xstrdup(command);
    std::string result;
    kvt_exception e = kvt_catch(uiout, mask_all, [&] {
      execute_command(copy, 0);
      do_cleanups(nullptr);
    });
    xfree(copy);
    if (e.reason < 0)
      return std::string("error: ") + e.message;
    return result;
  }

  struct rec {
    const char *name;
    CORE_ADDR addr;
    minimal_symbol_type type;
    unsigned long size;
    const char *file;
  };
  // An objfile without a file, holding these symbols.
  static objfile *make(const std::vector<rec> &recs) {
    objfile *o = allocate_objfile(nullptr, 0);
    init_minimal_symbol_collection();
    for (const rec &r : recs) {
      minimal_symbol *m = prim_record_minimal_symbol_full(
          r.name, static_cast<int>(strlen(r.name)), 1, r.addr, r.type, -1, nullptr, o);
      m->size = r.size;
      m->filename = r.file;
    }
    install_minimal_symbols(o);
    return o;
  }
};

TEST_F(MinimalSymbols, HashesTakeBytesAsSigned) {
  // Worked by hand: a = -16; 0xe9 = -23: -16 * 67 - 23 - 113 = -1208;
  // b: -1208 * 67 + 98 - 113 = -80951.
  EXPECT_EQ(msymbol_hash("a\xe9" "b"), 4294967296u - 80951u);
  EXPECT_EQ(msymbol_hash("f"), 4294967296u - 11u);
  EXPECT_EQ(msymbol_hash_iw("f (int)"), msymbol_hash("f"));
  EXPECT_EQ(msymbol_hash_iw(" a b(c"), msymbol_hash("ab"));
  EXPECT_EQ(msymbol_hash(""), 0u);
}

TEST_F(MinimalSymbols, InstallSortsAndCompactsNeighbours) {
  objfile *o = make({{"b", 0x100, mst_text, 0, nullptr},
                     {"a", 0x100, mst_text, 0, nullptr},
                     {"a", 0x100, mst_unknown, 0, nullptr},
                     {"c", 0x80, mst_data, 0, nullptr}});
  ASSERT_EQ(o->minimal_symbol_count, 3);
  EXPECT_STREQ(o->msymbols[0].name, "c");
  EXPECT_STREQ(o->msymbols[1].name, "a");
  EXPECT_EQ(MSYMBOL_TYPE(&o->msymbols[1]), mst_text);
  EXPECT_STREQ(o->msymbols[2].name, "b");
  EXPECT_EQ(o->msymbols[3].name, nullptr);
  // A second install appends and sorts again.
  init_minimal_symbol_collection();
  prim_record_minimal_symbol_full("d", 1, 1, 0x10, mst_text, -1, nullptr, o);
  install_minimal_symbols(o);
  ASSERT_EQ(o->minimal_symbol_count, 4);
  EXPECT_STREQ(o->msymbols[0].name, "d");
  EXPECT_EQ(lookup_minimal_symbol("b", nullptr, nullptr), &o->msymbols[3]);
}

TEST_F(MinimalSymbols, ManyBunches) {
  std::vector<std::string> names;
  std::vector<rec> recs;
  for (int i = 0; i < 300; i++)
    names.push_back("s" + std::to_string(i));
  for (int i = 0; i < 300; i++)
    recs.push_back({names[i].c_str(), static_cast<CORE_ADDR>(0x1000 + 4 * (299 - i)), mst_text, 4,
                    nullptr});
  objfile *o = make(recs);
  ASSERT_EQ(o->minimal_symbol_count, 300);
  for (int i = 1; i < 300; i++)
    ASSERT_LT(o->msymbols[i - 1].address, o->msymbols[i].address);
  EXPECT_EQ(lookup_minimal_symbol("s0", nullptr, nullptr)->address, 0x1000u + 4 * 299);
}

// Installation orders by address over every digit of an address (small
// ones, ones past 32 bits, the top of the space) and by name among equal
// addresses; one name twice at one address stays once.  The order is
// checked against a plain sort of the pairs.
TEST_F(MinimalSymbols, InstallOrdersByAddressThenName) {
  const CORE_ADDR addrs[] = {0x7ff, 0x800, 0x0, 0x1000, 0x100000000ull, 0x7ff, 0xfffffffffffff000ull, 0x800};
  const char *const names[] = {"b", "a", "ab", "a0", "c", "zz"};
  std::vector<rec> recs;
  std::vector<std::pair<CORE_ADDR, std::string>> want;
  for (int i = 0; i < 400; i++) {
    CORE_ADDR a = addrs[i * 5 % 8] + (i % 7 == 0 ? 0 : CORE_ADDR(i % 3) << 22);
    const char *n = names[i * 7 % 6];
    recs.push_back({n, a, mst_text, 0, nullptr});
    want.emplace_back(a, n);
  }
  std::sort(want.begin(), want.end());
  want.erase(std::unique(want.begin(), want.end()), want.end());
  objfile *o = make(recs);
  ASSERT_EQ(o->minimal_symbol_count, int(want.size()));
  for (size_t i = 0; i < want.size(); i++) {
    EXPECT_EQ(o->msymbols[i].address, want[i].first) << i;
    EXPECT_EQ(o->msymbols[i].name, want[i].second) << i;
  }
}

TEST_F(MinimalSymbols, ByNamePreferences) {
  objfile *first = make({{"f", 0x10, mst_solib_trampoline, 0, nullptr},
                         {"loc", 0x20, mst_file_text, 0, "a.c"}});
  objfile *second = make({{"f", 0x30, mst_text, 0, nullptr},
                          {"loc", 0x40, mst_file_data, 0, "b.c"}});
  // A text symbol beats a trampoline met earlier.
  EXPECT_EQ(lookup_minimal_symbol("f", nullptr, nullptr)->address, 0x30u);
  EXPECT_EQ(lookup_minimal_symbol_solib_trampoline("f", nullptr)->address, 0x10u);
  // File-local symbols only: the later objfile's.
  EXPECT_EQ(lookup_minimal_symbol("loc", nullptr, nullptr)->address, 0x40u);
  EXPECT_EQ(lookup_minimal_symbol("loc", "dir/a.c", nullptr)->address, 0x20u);
  EXPECT_EQ(lookup_minimal_symbol("loc", "c.c", nullptr), nullptr);
  EXPECT_EQ(lookup_minimal_symbol("f", nullptr, first)->address, 0x10u);
  EXPECT_EQ(lookup_minimal_symbol_text("loc", nullptr)->address, 0x20u);
  EXPECT_EQ(lookup_minimal_symbol_by_pc_name(0x30, "f", nullptr), &second->msymbols[0]);
  EXPECT_EQ(lookup_minimal_symbol_by_pc_name(0x31, "f", nullptr), nullptr);
  EXPECT_EQ(lookup_minimal_symbol("nothing", nullptr, nullptr), nullptr);
  objfile *found = nullptr;
  EXPECT_EQ(lookup_minimal_symbol_and_objfile("loc", &found)->address, 0x20u);
  EXPECT_EQ(found, first);
  EXPECT_EQ(msymbol_objfile(&second->msymbols[1]), second);
}

TEST_F(MinimalSymbols, PreferenceSearchByAddress) {
  objfile *o = make({{"outer", 0x100, mst_text, 0x40, nullptr},
                     {"inner", 0x110, mst_text, 0x8, nullptr},
                     {"label", 0x200, mst_text, 0, nullptr},
                     {"sized", 0x300, mst_text, 0x10, nullptr},
                     {"abs", 0x308, mst_abs, 0, nullptr},
                     {"tramp", 0x400, mst_solib_trampoline, 4, nullptr},
                     {"tramp@plt", 0x400, mst_text, 4, nullptr}});
  oxl_section sect{};
  obj_section osect{&sect, o, 0};
  struct {
    CORE_ADDR pc;
    int want_trampoline;
    const char *expect;
  } cases[] = {
      {0x0ff, 0, nullptr},     // below every symbol
      {0x100, 0, "outer"},
      {0x114, 0, "inner"},
      {0x118, 0, "outer"},     // past inner, inside the enclosing outer
      {0x140, 0, nullptr},     // past outer, no zero-sized candidate
      {0x250, 0, "label"},     // zero-sized covers up to the next symbol
      {0x30c, 0, "sized"},     // absolute symbols never answer
      {0x310, 0, nullptr},     // past a sized symbol, no zero-sized one met
      {0x400, 0, "tramp@plt"}, // text preferred over the trampoline
      {0x400, 1, "tramp"},
      {0x9000, 0, nullptr},    // past the last symbol, which is sized
  };
  for (const auto &c : cases) {
    minimal_symbol *m = lookup_minimal_symbol_by_pc_section_1(c.pc, &osect, c.want_trampoline);
    if (c.expect == nullptr)
      EXPECT_EQ(m, nullptr) << std::hex << c.pc;
    else {
      ASSERT_NE(m, nullptr) << std::hex << c.pc;
      EXPECT_STREQ(m->name, c.expect) << std::hex << c.pc;
    }
  }
  // The last symbol sized and the address beyond it: nothing in that file.
  objfile *p = make({{"only", 0x100, mst_text, 0x10, nullptr}});
  obj_section psect{&sect, p, 0};
  EXPECT_EQ(lookup_minimal_symbol_by_pc_section_1(0x200, &psect, 0), nullptr);
  EXPECT_STREQ(lookup_minimal_symbol_by_pc_section_1(0x10f, &psect, 0)->name, "only");
  // A zero-sized last symbol answers for everything after it; past a sized
  // one above it, the zero-sized one met on the way down answers.
  objfile *q = make({{"sized", 0x100, mst_text, 0x10, nullptr}, {"end", 0x110, mst_text, 0, nullptr}});
  obj_section qsect{&sect, q, 0};
  EXPECT_STREQ(lookup_minimal_symbol_by_pc_section_1(0x9000, &qsect, 0)->name, "end");
  objfile *r = make({{"zero", 0x100, mst_text, 0, nullptr}, {"sized", 0x100, mst_data, 0x4, nullptr}});
  obj_section rsect{&sect, r, 0};
  EXPECT_STREQ(lookup_minimal_symbol_by_pc_section_1(0x102, &rsect, 0)->name, "sized");
  EXPECT_STREQ(lookup_minimal_symbol_by_pc_section_1(0x104, &rsect, 0)->name, "zero");
}

// The run-time links code at 0x8000 (_start) and its signature word at
// 0x8004; mapping symbols stay out of the table.
TEST_F(MinimalSymbols, ElfFixtures) {
  for (const char *file : {"elf/hello-arm4t.elf", "elf/hello-thumb4t.elf", "elf/hello-nodebug-arm4t.elf"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(run((std::string("symbol-file ") + file).c_str()), "");
    objfile *o = current_program_space->symfile_object_file;
    ASSERT_NE(o, nullptr);
    EXPECT_GT(o->minimal_symbol_count, 10);
    minimal_symbol *start = lookup_minimal_symbol("_start", nullptr, nullptr);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->address, 0x8000u);
    EXPECT_EQ(MSYMBOL_TYPE(start), mst_text);
    minimal_symbol *sig = lookup_minimal_symbol("__rt_signature", nullptr, nullptr);
    ASSERT_NE(sig, nullptr);
    EXPECT_EQ(sig->address, 0x8004u);
    EXPECT_EQ(lookup_minimal_symbol_by_pc(0x8000), start);
    minimal_symbol *m;
    ALL_OBJFILE_MSYMBOLS(o, m) {
      EXPECT_NE(m->name[0], '$') << m->name;
    }
    minimal_symbol *main = lookup_minimal_symbol_text("main", nullptr);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->address & 1, 0u);
    ASSERT_GT(MSYMBOL_SIZE(main), 2u);
    EXPECT_EQ(lookup_minimal_symbol_by_pc(main->address + 2), main);
    EXPECT_EQ(lookup_minimal_symbol_by_pc(0x10), nullptr);
    CORE_ADDR entry;
    ASSERT_TRUE(entry_point_address_query(&entry));
    EXPECT_EQ(entry, 0x8000u);
  }
  // The shared object's functions come from its regular table (the dynamic
  // one repeats them); it has no entry point.
  EXPECT_EQ(run("symbol-file elf/libutil-arm4t.so"), "");
  for (const char *name : {"scale", "manhattan"}) {
    minimal_symbol *f = lookup_minimal_symbol(name, nullptr, nullptr);
    ASSERT_NE(f, nullptr) << name;
    EXPECT_EQ(MSYMBOL_TYPE(f), mst_text) << name;
    EXPECT_EQ(lookup_minimal_symbol_solib_trampoline(name, nullptr), nullptr) << name;
    ASSERT_GT(MSYMBOL_SIZE(f), 2u);
    EXPECT_EQ(lookup_minimal_symbol_by_pc(f->address + MSYMBOL_SIZE(f) - 1), f) << name;
  }
  CORE_ADDR entry;
  EXPECT_FALSE(entry_point_address_query(&entry));
  // A stripped file loads with no minimal symbols.
  EXPECT_EQ(run("symbol-file elf/hello-stripped-arm4t.elf"), "");
  EXPECT_EQ(current_program_space->symfile_object_file->minimal_symbol_count, 0);
  EXPECT_EQ(run("symbol-file elf/none.elf"), "error: elf/none.elf: No such file or directory.");
}

} // namespace
