// The DWARF reader's bottom layer over hand-built sections: unit headers,
// abbreviations, attribute forms, DIE skipping and dumps, the unit list and
// type units, the unit cache, and line programs.  Damaged input must give
// the reader's errors or complaints, never a crash.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/kvt/batch_shell.h"
#include "kvt/complaints.h"
#include "kvt/dwarf/dwarf2read-internal.h"
#include "kvt/dwarf/loc-describe.h"
#include "kvt/exceptions.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/psymtab.h"
#include "kvt/symtab/symfile.h"
#include "kvt/top.h"
#include "kvt/ui-file.h"
#include "tests/unit/dwarf/dwarf_elf.h"
#include "tests/unit/dwarf/dwarf_test_util.h"
#include "tests/unit/oxl/elf_builder.h"

namespace {

// One unit's DWARF: abbreviations and DIEs written by the test.
struct unit_bytes {
  dw_bytes abbrev, info;
  unsigned version = 4, addr_size = 4;
  // Writes the header; the DIEs follow; finish() patches the length.
  size_t start = 0;
  // Writes 11 bytes: length (4), version (2), abbreviation offset (4) and address size (1). The
  // first DIE of a unit at 0 is therefore at 0xb, an offset many expected messages rely on.
  void header(unsigned abbrev_offset = 0) {
    start = info.size();
    info.u32(0).u16(version).u32(abbrev_offset).u8(addr_size);
  }
  // The length does not count its own four bytes: a 12-byte unit gets 8. Call it after the last
  // DIE of the unit and before the next header(), which moves start.
  void finish() { info.put32(start, uint32_t(info.size() - start - 4)); }
};

// Holds one object file at a time. A test writes its sections into byte buffers, open() puts them
// in a temporary ELF file and gives it an objfile, and the helpers below take the reader to the
// stage the test needs: header and abbreviations, full DIEs or partial symbols.
class DwarfRead : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // Suites derived from this fixture run this setup again in the same process; the shell must be
    // started once, while the complaint limit is set each time.
    static bool done;
    if (!done) {
      start_batch_shell();
      done = true;
    }
    // Complaints are printed so the tests can see them.
    std::string set = "set complaints 1000";
    // execute_command takes a writable buffer, which is why the command is held in a std::string
    // and not passed as a literal.
    execute_command(set.data(), 0);
  }
  // Runs after a failed ASSERT as well, so a test that stops early still gives up its object file.
  void TearDown() override { close(); }

  std::unique_ptr<temp_file> file;
  objfile *obj = nullptr;

  // Tests call this in loops, so the previous objfile goes before its file is replaced. Complaint
  // counts and both output streams start afresh, so the text a test reads afterwards comes from
  // this file alone and a complaint already made for an earlier file is printed again.
  void open(const std::vector<uint8_t> &elf) {
    close();
    file = std::make_unique<temp_file>(elf);
    obj = allocate_objfile(symfile_oxl_open(file->path.c_str()), 0);
    clear_complaints(&symfile_complaints, 0, 0);
    ui_file_rewind(kvt_stderr);
    ui_file_rewind(kvt_stdlog);
  }
  // Both inserts go to the front, so the abbreviations, inserted last, come first, then the units,
  // then the sections in MORE.
  void open(const unit_bytes &u, std::vector<std::pair<std::string, std::vector<uint8_t>>> more = {}) {
    more.insert(more.begin(), {".debug_info", u.info.v});
    more.insert(more.begin(), {".debug_abbrev", u.abbrev.v});
    open(dwarf_elf(more));
  }
  // N compile units of 12 bytes each, with no attributes and no children,
  // listed.
  void open_empty_units(int n) {
    // Each unit is an 11-byte header and the one-byte abbreviation number, so the units start at
    // 0, 12, 24 and so on. All share the abbreviation table at 0.
    unit_bytes u;
    u.abbrev.uleb(1).uleb(DW_TAG_compile_unit).u8(0).u8(0).u8(0).u8(0);
    for (int i = 0; i < n; i++) {
      u.header();
      u.info.uleb(1);
      u.finish();
    }
    open(u);
    dwarf2_has_info(obj);
    create_all_comp_units(obj);
  }
  // The reader's data is freed while the objfile it belongs to still exists. Clearing obj makes a
  // second call do nothing, as when TearDown follows a test that opened no file.
  void close() {
    if (obj != nullptr) {
      dwarf2_free_objfile(obj);
      free_objfile(obj);
      obj = nullptr;
    }
  }
  static std::string err_text() { return take_bytes(kvt_stderr); }
  static std::string log_text() { return take_bytes(kvt_stdlog); }
  // Runs F; the error's message, or "" when none was raised.
  template <typename F> static std::string error_of(F f) {
    std::string msg;
    kvt_exception e = kvt_catch(nullptr, mask_all, [&] { f(); });
    // An error without a message becomes "?", so that "" still means that nothing was raised.
    if (e.reason < 0)
      msg = e.message != nullptr ? e.message : "?";
    return msg;
  }
  // The suffix the reader adds to its errors; the name is known once a file is open.
  std::string module() const { return std::string(" [in module ") + obj->name + "]"; }

  // Builds the partial symbols of the open file, its sections at their own
  // addresses; the error's message, or "".
  std::string read_partial_symbols() {
    // An empty address list asks for the default offsets, so the symbols keep the addresses
    // written in the DIEs: a low pc of 0x1000 is expected as 4096. The offsets are set before the
    // partial symbols are built.
    return error_of([&] {
      section_addr_info *addrs = alloc_section_addr_info(0);
      default_symfile_offsets(obj, addrs);
      free_section_addr_info(addrs);
      dwarf2_has_info(obj);
      dwarf2_initialize_objfile(obj);
    });
  }

  // Unit 0 with its header and abbreviations read, as the DIE skipper
  // sees it; the caller frees the unit.
  dwarf2_cu *skipper_unit(die_reader_specs *reader) {
    // Does by hand the first steps of reading a unit and stops before any DIE, leaving the
    // abbreviations loaded. skip_one_die can then be called directly at a chosen offset.
    dwarf2_has_info(obj);
    create_all_comp_units(obj);
    dwarf2_cu *cu = alloc_comp_unit(obj);
    // The cursor starts at the beginning of ".debug_info", which is where unit 0 has its header.
    oxl_cursor hc(dwarf2_per_objfile->info.buffer, dwarf2_per_objfile->info.size);
    partial_read_comp_unit_head(&cu->header, hc, &dwarf2_per_objfile->info, obj->obfd);
    dwarf2_read_abbrevs(obj->obfd, cu);
    cu->per_cu = dwarf2_per_objfile->all_comp_units[0];
    init_cu_die_reader(reader, cu);
    // The list entry was lent for init_cu_die_reader alone. The unit is not recorded in the
    // entry's cu either, so the caller owns it and frees it with free_one_comp_unit.
    cu->per_cu = nullptr;
    return cu;
  }

  // Reads unit 0 in full; its DIE tree.
  die_info *load_unit(int index = 0) {
    // The unit list has to exist before an entry can be loaded. load_full_comp_unit leaves the
    // unit it read in per_cu->cu, where tests find it again afterwards.
    dwarf2_has_info(obj);
    create_all_comp_units(obj);
    dwarf2_per_cu_data *per_cu = dwarf2_per_objfile->all_comp_units[index];
    load_full_comp_unit(per_cu, obj);
    return per_cu->cu->dies;
  }
};

// ---------------------------------------------------------------- headers

// A unit of a version that is not read is reported and left out, and
// reading goes on; other damage to a header is an error.
TEST_F(DwarfRead, UnitHeadersAreChecked) {
  // Each row alters one field of a valid 12-byte unit. The "+ N" in a message is the place of the
  // bad field in the header: the length at 0, the abbreviation offset at 6, the address size at
  // 10. An empty expectation means the unit must be accepted, as with an address size of 2.
  struct row {
    unsigned version, addr_size, abbrev_offset;
    int extra_length;
    std::string expect;
    // Set for versions that are reported on kvt_stderr without stopping the read; other damage
    // comes back as a raised error.
    bool refused;
  } rows[] = {
      {5, 4, 0, 0, "Dwarf Error: wrong version in compilation unit header (is 5, should be 2, 3, or 4)", true},
      {1, 4, 0, 0, "Dwarf Error: wrong version in compilation unit header (is 1, should be 2, 3, or 4)", true},
      {4, 4, 0x40, 0, "Dwarf Error: bad offset (0x40) in compilation unit header (offset 0x0 + 6)", false},
      {4, 4, 0, 0x100, "Dwarf Error: bad length (0x108) in compilation unit header (offset 0x0 + 0)", false},
      {4, 3, 0, 0, "Dwarf Error: bad address size (3) in compilation unit header (offset 0x0 + 10)", false},
      {2, 4, 0, 0, "", false},
      {3, 2, 0, 0, "", false},
  };
  for (const row &r : rows) {
    unit_bytes u;
    u.abbrev.uleb(1).uleb(DW_TAG_compile_unit).u8(0).u8(0).u8(0).u8(0);
    u.version = r.version;
    u.addr_size = r.addr_size;
    u.header(r.abbrev_offset);
    u.info.uleb(1);
    u.finish();
    // Overwrites the correct length of 8. With 0x100 added the header claims 0x108, the number in
    // the expected message.
    if (r.extra_length)
      u.info.put32(0, uint32_t(u.info.size() - 4 + r.extra_length));
    open(u);
    std::string msg = error_of([&] {
      dwarf2_has_info(obj);
      dwarf2_initialize_objfile(obj);
    });
    std::string expect = r.expect.empty() ? "" : r.expect + module();
    // Two ways to fail are told apart here: a refused version raises nothing and is printed with a
    // newline, while the remaining rows compare the raised message itself.
    if (r.refused) {
      EXPECT_EQ(msg, "") << r.version;
      EXPECT_EQ(err_text(), expect + "\n") << r.version;
      // Checked directly, the header is still an error.
      oxl_cursor c(dwarf2_per_objfile->info.buffer, dwarf2_per_objfile->info.size);
      // partial_read_comp_unit_head does not know about passing units over: called on the same
      // bytes it raises the text that was printed above.
      comp_unit_head h;
      EXPECT_EQ(error_of([&] { partial_read_comp_unit_head(&h, c, &dwarf2_per_objfile->info, obj->obfd); }),
                expect);
    } else {
      EXPECT_EQ(msg, expect) << r.version << " " << r.addr_size;
    }
  }
}

// Uses a compiled object in place of built bytes. Its path is relative, so the test has to run in
// the directory that holds the samples.
TEST_F(DwarfRead, DwarfFiveObjectIsRefused) {
  std::string path = "dwarf/sample-dwarf5.o";
  obj = allocate_objfile(symfile_oxl_open(path.c_str()), 0);
  // The file was not opened through open(), so the error stream is emptied here.
  ui_file_rewind(kvt_stderr);
  std::string msg = error_of([&] {
    // A failed ASSERT leaves the lambda, not the test: the reader is then not started, and the
    // checks below still run.
    ASSERT_TRUE(dwarf2_has_info(obj));
    dwarf2_initialize_objfile(obj);
  });
  EXPECT_EQ(msg, "");
  EXPECT_EQ(err_text(),
            "Dwarf Error: wrong version in compilation unit header (is 5, should be 2, 3, or 4)" + module() + "\n");
  // The refused unit leaves no partial symbol table behind.
  EXPECT_EQ(obj->psymtabs, nullptr);
}

// Units of versions that are not read, anywhere among the others: each
// of the others still gets its partial symbol table, and the refusal is
// reported once for the file.
TEST_F(DwarfRead, RefusedUnitsArePassedOver) {
  struct row {
    std::vector<unsigned> versions;
    std::vector<std::string> tables;
  } rows[] = {
      {{5, 4}, {"u1.c"}},
      {{4, 5, 3}, {"u0.c", "u2.c"}},
      {{5, 5, 2, 5}, {"u2.c"}},
      {{5}, {}},
  };
  for (const row &r : rows) {
    unit_bytes u;
    u.abbrev.uleb(1).uleb(DW_TAG_compile_unit).u8(0).uleb(DW_AT_name).uleb(DW_FORM_string).u8(0).u8(0).u8(0);
    for (size_t i = 0; i < r.versions.size(); i++) {
      // The header is written by hand because version 5 orders its fields differently and is one
      // byte longer, 12 against 11. The length is right in both layouts, and it is what lets the
      // reader step over a refused unit to the next.
      size_t start = u.info.size();
      u.info.u32(0).u16(r.versions[i]);
      if (r.versions[i] >= 5)
        u.info.u8(1).u8(4).u32(0);  // the later layout: unit type, address size, abbreviations
      else
        u.info.u32(0).u8(4);
      u.info.uleb(1).str("u" + std::to_string(i) + ".c");
      u.info.put32(start, uint32_t(u.info.size() - start - 4));
    }
    open(u);
    EXPECT_EQ(read_partial_symbols(), "");
    std::vector<std::string> tables;
    // The file's list has the newest table first; putting each name in front restores the order of
    // the units, as in {"u0.c", "u2.c"}.
    for (partial_symtab *pst = obj->psymtabs; pst != nullptr; pst = pst->next)
      tables.insert(tables.begin(), pst->filename);
    EXPECT_EQ(tables, r.tables) << r.versions.size();
    // One line is expected even for {5, 5, 2, 5}, where three units are refused.
    EXPECT_EQ(err_text(), "Dwarf Error: wrong version in compilation unit header (is 5, should be 2, 3, or 4)" +
                              module() + "\n");
  }
}

TEST_F(DwarfRead, InitialLengthForms) {
  // A plain 32-bit length takes 4 bytes. 0xffffffff is an escape with a 64-bit length after it, 12
  // bytes in all. A first word of zero makes the reader take all 8 bytes as the length, so the
  // last row gives length 0 and size 8.
  struct row {
    std::vector<uint8_t> bytes;
    uint64_t length;
    unsigned size;
  } rows[] = {
      {{0x10, 0, 0, 0}, 0x10, 4},
      {{0xff, 0xff, 0xff, 0xff, 0x20, 0, 0, 0, 0, 0, 0, 0}, 0x20, 12},
      {{0, 0, 0, 0, 0, 0, 0, 0}, 0, 8},
  };
  for (const row &r : rows) {
    oxl_cursor c(r.bytes.data(), r.bytes.size());
    unsigned size;
    EXPECT_EQ(read_initial_length(c, &size), r.length);
    EXPECT_EQ(size, r.size);
    // The cursor must not have run past the end: each row holds exactly the bytes its form needs.
    EXPECT_TRUE(c.ok());
  }
}

// ---------------------------------------------------------------- abbreviations and forms

TEST_F(DwarfRead, AbbreviationTableWithoutTerminatorEndsAtARepeatedNumber) {
  // Number 1 comes up a second time with another tag, which is the sign that a new table has
  // begun. Number 3 stands after it and so must not be found.
  unit_bytes u;
  // Table of unit 0: 1, 2 and no terminator; then the next table starts
  // again at 1.
  u.abbrev.uleb(1).uleb(DW_TAG_compile_unit).u8(1).uleb(DW_AT_name).uleb(DW_FORM_string).u8(0).u8(0);
  u.abbrev.uleb(2).uleb(DW_TAG_variable).u8(0).uleb(DW_AT_name).uleb(DW_FORM_string).u8(0).u8(0);
  u.abbrev.uleb(1).uleb(DW_TAG_base_type).u8(0).u8(0).u8(0);
  u.abbrev.uleb(3).uleb(DW_TAG_subprogram).u8(0).u8(0).u8(0);
  u.header();
  // The compile unit has one child, the variable, and the zero byte ends its children.
  u.info.uleb(1).str("a.c").uleb(2).str("v").u8(0);
  u.finish();
  open(u);
  die_info *die = load_unit();
  ASSERT_NE(die, nullptr);
  dwarf2_cu *cu = dwarf2_per_objfile->all_comp_units[0]->cu;
  EXPECT_EQ(die->tag, DW_TAG_compile_unit);
  ASSERT_NE(die->child, nullptr);
  EXPECT_STREQ(die->child->attrs[0].u.str, "v");
  // The abbreviations were dropped after the read; read them again.
  dwarf2_read_abbrevs(obj->obfd, cu);
  EXPECT_NE(dwarf2_lookup_abbrev(2, cu), nullptr);
  EXPECT_EQ(dwarf2_lookup_abbrev(3, cu), nullptr);
  // The first definition of number 1 stands; the base type of the following table did not replace
  // it.
  EXPECT_EQ(dwarf2_lookup_abbrev(1, cu)->tag, DW_TAG_compile_unit);
  // The table was loaded again by this test, so the test frees it.
  dwarf2_free_abbrev_table(cu);
}

TEST_F(DwarfRead, AttributeForms) {
  // A padding unit puts the unit under test at 0x100.
  unit_bytes u;
  // Number 1 has children and no attributes and serves both units. Number 2 has one attribute for
  // each form under test, and the values below follow in the same order.
  u.abbrev.uleb(1).uleb(DW_TAG_compile_unit).u8(1).u8(0).u8(0);
  u.abbrev.uleb(2).uleb(DW_TAG_base_type).u8(0);
  u.abbrev.uleb(DW_AT_byte_size).uleb(DW_FORM_indirect);
  u.abbrev.uleb(DW_AT_name).uleb(DW_FORM_strp);
  u.abbrev.uleb(DW_AT_type).uleb(DW_FORM_ref4);
  u.abbrev.uleb(DW_AT_sibling).uleb(DW_FORM_ref_addr);
  u.abbrev.uleb(DW_AT_const_value).uleb(DW_FORM_sdata);
  u.abbrev.uleb(DW_AT_encoding).uleb(DW_FORM_flag_present);
  u.abbrev.u8(0).u8(0).u8(0);
  u.header();
  u.info.uleb(1).u8(0);
  u.finish();
  // Zero bytes read as ends of children, so they can fill the unit up to 0x100. The length
  // finish() wrote is then replaced, as it did not count them.
  while (u.info.size() < 0x100)
    u.info.u8(0);
  u.info.put32(0, 0x100 - 4);
  u.header();
  u.info.uleb(1);
  // DW_FORM_indirect puts the real form, data4, in front of its value. The string offset is 1, the
  // reference within the unit 0x20, the absolute one 0x120. DW_FORM_flag_present has no bytes
  // here, its value being in the form itself.
  u.info.uleb(2).uleb(DW_FORM_data4).u32(0xffffffff).u32(1).u32(0x20).u32(0x120).sleb(-5);
  u.info.u8(0);
  u.finish();
  dw_bytes str;
  // "x" and its NUL take bytes 0 and 1 would be the NUL: offset 1 therefore names an empty string.
  str.str("x").str("");
  open(u, {{".debug_str", str.v}});
  die_info *die = load_unit(1);
  ASSERT_NE(die, nullptr);
  die_info *base = die->child;
  ASSERT_NE(base, nullptr);
  // The unit starts at 0x100; 11 bytes of header and the one byte of the compile unit's DIE put
  // the base type at 0x10c.
  EXPECT_EQ(base->offset, 0x100u + 11 + 1);
  const attribute *a = base->attrs;
  // The attribute carries the form that was found behind DW_FORM_indirect. Its value 0xffffffff is
  // no believable size and is stored as 0, with the complaint checked below.
  EXPECT_EQ(a[0].form, DW_FORM_data4);
  EXPECT_EQ(a[0].u.unsnd, 0u);
  EXPECT_EQ(a[1].u.str, nullptr);  // an empty string is no string
  // DW_FORM_ref4 counts from the unit, 0x100 + 0x20, and DW_FORM_ref_addr from the section, so
  // both end as 0x120.
  EXPECT_EQ(a[2].u.unsnd, 0x120u);
  EXPECT_EQ(a[3].u.unsnd, 0x120u);
  EXPECT_EQ(a[4].u.snd, -5);
  EXPECT_EQ(a[5].u.unsnd, 1u);
  EXPECT_NE(err_text().find("Suspicious DW_AT_byte_size value treated as zero instead of 0xffffffff"),
            std::string::npos);
}

TEST_F(DwarfRead, DamagedDiesAreErrorsOfTheUnit) {
  // Each build function writes the abbreviations, the header and the DIEs; the loop adds the unit
  // length, so the length is right and the damage is in the contents. The expectation is the start
  // of the message.
  struct row {
    const char *what;
    std::function<void(unit_bytes &)> build;
    std::string expect;
  } rows[] = {
      {"truncated string",
       [](unit_bytes &u) {
         // The string has no NUL before the unit ends. A full read names the start of the DIE,
         // 0xb, not the place inside it where the bytes ran out.
         u.abbrev.uleb(1).uleb(DW_TAG_compile_unit).u8(0).uleb(DW_AT_name).uleb(DW_FORM_string).u8(0).u8(0).u8(0);
         u.header();
         u.info.uleb(1).u8('a').u8('b');
       },
       "Dwarf Error: DIE at 0xb runs off the end of its unit"},
      {"block longer than the unit",
       [](unit_bytes &u) {
         // The block claims 0x7fffffff bytes and the unit holds one.
         u.abbrev.uleb(1).uleb(DW_TAG_compile_unit).u8(0).uleb(DW_AT_location).uleb(DW_FORM_block4).u8(0).u8(0).u8(0);
         u.header();
         u.info.uleb(1).u32(0x7fffffff).u8(1);
       },
       "Dwarf Error: DIE at 0xb runs off the end of its unit"},
      {"unknown form",
       [](unit_bytes &u) {
         // 0x1f is no form the reader knows. Without its size the attributes after it could not be
         // found, so the read has to stop.
         u.abbrev.uleb(1).uleb(DW_TAG_compile_unit).u8(0).uleb(DW_AT_name).uleb(0x1f).u8(0).u8(0).u8(0);
         u.header();
         u.info.uleb(1).u8(0);
       },
       "Dwarf Error: Cannot handle DW_FORM_<unknown> in DWARF reader"},
      {"unknown abbreviation",
       [](unit_bytes &u) {
         // The table defines number 1 alone, and the child asks for 7.
         u.abbrev.uleb(1).uleb(DW_TAG_compile_unit).u8(1).u8(0).u8(0).u8(0);
         u.header();
         u.info.uleb(1).uleb(7).u8(0);
       },
       "Dwarf Error: could not find abbrev number 7"},
      {"reference past 32 bits",
       [](unit_bytes &u) {
         // 0x100000000 is the first value that does not fit in 32 bits; it must be refused, not
         // cut down to 0.
         u.abbrev.uleb(1).uleb(DW_TAG_compile_unit).u8(0).uleb(DW_AT_type).uleb(DW_FORM_ref_udata).u8(0).u8(0).u8(0);
         u.header();
         u.info.uleb(1).uleb(0x100000000ull);
       },
       "Dwarf Error: DIE reference 0x100000000 out of range"},
      {"indirect loop",
       [](unit_bytes &u) {
         // Twenty further indirections come before a usable form. The chain does end, so what is
         // tested is the limit on its depth.
         u.abbrev.uleb(1).uleb(DW_TAG_compile_unit).u8(0).uleb(DW_AT_name).uleb(DW_FORM_indirect).u8(0).u8(0).u8(0);
         u.header();
         u.info.uleb(1);
         for (int i = 0; i < 20; i++)
           u.info.uleb(DW_FORM_indirect);
         u.info.uleb(DW_FORM_data1).u8(1);
       },
       "Dwarf Error: DW_FORM_indirect nested too deeply"},
      {"abbreviation cut short",
       [](unit_bytes &u) {
         // The section stops after an attribute's name, where its form should follow.
         u.abbrev.uleb(1).uleb(DW_TAG_compile_unit).u8(0).uleb(DW_AT_name);
         u.header();
         u.info.uleb(1);
       },
       "Dwarf Error: abbreviation table at 0x0 runs off the end of .debug_abbrev"},
      {"deep nesting",
       [](unit_bytes &u) {
         // 600 blocks, each inside the one before, with a terminator for each: the tree is well
         // formed and its depth alone is refused.
         u.abbrev.uleb(1).uleb(DW_TAG_lexical_block).u8(1).u8(0).u8(0).u8(0);
         u.header();
         for (int i = 0; i < 600; i++)
           u.info.uleb(1);
         for (int i = 0; i < 600; i++)
           u.info.u8(0);
       },
       "Dwarf Error: DIEs nested too deeply at 0x"},
  };
  for (row &r : rows) {
    unit_bytes u;
    r.build(u);
    u.finish();
    open(u);
    std::string msg = error_of([&] { load_unit(); });
    // Compares as many characters as the row gives. The nesting row stops at "0x" because the
    // offset there depends on the reader's limit.
    EXPECT_EQ(msg.substr(0, r.expect.size()), r.expect) << r.what << ": " << msg;
    EXPECT_NE(msg.find(module()), std::string::npos) << r.what;
  }
}

// A sibling reference lets the skipper jump over a DIE's children. Both structures here have one
// that must not be followed, so the children have to be walked, and the cursor must still end just
// behind each structure.
TEST_F(DwarfRead, SkippingHonoursSiblingsThatMoveForward) {
  unit_bytes u;
  u.abbrev.uleb(1).uleb(DW_TAG_compile_unit).u8(1).u8(0).u8(0);
  u.abbrev.uleb(2).uleb(DW_TAG_structure_type).u8(1).uleb(DW_AT_sibling).uleb(DW_FORM_ref_addr).u8(0).u8(0);
  u.abbrev.uleb(3).uleb(DW_TAG_member).u8(0).uleb(DW_AT_name).uleb(DW_FORM_string).u8(0).u8(0);
  u.abbrev.uleb(4).uleb(DW_TAG_structure_type).u8(1).uleb(DW_AT_sibling).uleb(DW_FORM_ref4).u8(0).u8(0);
  u.abbrev.u8(0);
  u.header();
  u.info.uleb(1);
  // An absolute sibling is skipped attribute by attribute.
  u.info.uleb(2).u32(0x7777).uleb(3).str("m").u8(0);
  size_t backwards = u.info.size();
  // A sibling pointing back at the DIE itself is passed over too.
  u.info.uleb(4).u32(uint32_t(backwards)).uleb(3).str("n").u8(0);
  size_t end = u.info.size();
  u.info.u8(0);
  u.finish();
  open(u);
  die_reader_specs reader;
  dwarf2_cu *cu = skipper_unit(&reader);
  // 11 is the size of the header, so the cursor starts at the compile unit's DIE.
  oxl_cursor c = unit_cursor(&reader, 11);
  abbrev_info *a = peek_die_abbrev(c, cu);
  ASSERT_NE(a, nullptr);
  // peek_die_abbrev leaves the cursor behind the number it read. The compile unit has no
  // attributes, so the second call already reads its first child, and skip_one_die goes on from
  // that child's attributes.
  a = peek_die_abbrev(c, cu);
  skip_one_die(c, a, cu);
  // A skip takes in the children and their terminator: the first structure runs from 12 to 20, and
  // the second starts at 21.
  EXPECT_EQ(c.pos(), backwards);
  a = peek_die_abbrev(c, cu);
  skip_one_die(c, a, cu);
  // The second structure runs from 21 to 29, so the cursor stops at 30, the compile unit's own
  // terminator.
  EXPECT_EQ(c.pos(), end);
  EXPECT_NE(err_text().find("ignoring absolute DW_AT_sibling"), std::string::npos);
  free_one_comp_unit(cu);
}

// Children skipped by their abbreviations' planned sizes end where reading
// each attribute would, over every form whose size is in the DIE, and a
// child that runs off the unit is the same error (at its attributes, past
// its one-byte number).
TEST_F(DwarfRead, SkippedChildrenEndWhereTheirAttributesDo) {
  // The subprogram has children and no sibling attribute, so skipping it means stepping over each
  // child. Good rows must end behind the terminator; damaged rows are cut off inside their first
  // child.
  struct row {
    const char *what;
    // Writes the children of the subprogram, without their terminator.
    std::function<void(dw_bytes &)> children;
    bool damaged;
  } rows[] = {
      {"sized forms",
       [](dw_bytes &i) {
         // 200 is a length that takes one byte in DW_FORM_block1 and two as the ULEB128 of
         // DW_FORM_exprloc, so the two kinds of length cannot be mixed up unnoticed.
         std::vector<uint8_t> expr(200, 0x96);
         i.uleb(3).u8(uint8_t(expr.size()));
         i.v.insert(i.v.end(), expr.begin(), expr.end());
         // The constant and the type are LEB128 numbers of several bytes, whose ends have to be
         // found byte by byte; the line that follows has a fixed size of two.
         i.sleb(-100000).uleb(0x123456).u16(7);
         i.uleb(4).uleb(expr.size());
         i.v.insert(i.v.end(), expr.begin(), expr.end());
         i.str("local").uleb(1).u32(9);
       },
       false},
      {"nested and two-byte numbers",
       [](dw_bytes &i) {
         // A block with a variable in it, closed by its own terminator: the skipper must not take
         // that zero for the end of the subprogram.
         i.uleb(5).str("block").uleb(3).u8(1).u8(0x50).sleb(1).uleb(2).u16(3).u8(0);
         // Abbreviation number 200 is two bytes long. The block after it has an empty name and no
         // children, so two zero bytes in a row mean different things.
         i.uleb(200).u32(4).uleb(5).str("").u8(0);
       },
       false},
      {"string off the end", [](dw_bytes &i) { i.uleb(5).u8('x'); }, true},
      {"expression off the end", [](dw_bytes &i) { i.uleb(4).uleb(0x7fffff).u8(1); }, true},
      {"length off the end", [](dw_bytes &i) { i.uleb(3).u8(3).u8(1); }, true},
  };
  for (row &r : rows) {
    SCOPED_TRACE(r.what);
    unit_bytes u;
    u.abbrev.uleb(1).uleb(DW_TAG_compile_unit).u8(1).u8(0).u8(0);
    u.abbrev.uleb(2).uleb(DW_TAG_subprogram).u8(1).uleb(DW_AT_name).uleb(DW_FORM_string);
    u.abbrev.uleb(DW_AT_low_pc).uleb(DW_FORM_addr).uleb(DW_AT_frame_base).uleb(DW_FORM_exprloc).u8(0).u8(0);
    u.abbrev.uleb(3).uleb(DW_TAG_variable).u8(0).uleb(DW_AT_location).uleb(DW_FORM_block1);
    u.abbrev.uleb(DW_AT_const_value).uleb(DW_FORM_sdata).uleb(DW_AT_type).uleb(DW_FORM_ref_udata);
    u.abbrev.uleb(DW_AT_decl_line).uleb(DW_FORM_data2).u8(0).u8(0);
    u.abbrev.uleb(4).uleb(DW_TAG_formal_parameter).u8(0).uleb(DW_AT_location).uleb(DW_FORM_exprloc);
    u.abbrev.uleb(DW_AT_name).uleb(DW_FORM_string).uleb(DW_AT_decl_file).uleb(DW_FORM_udata);
    u.abbrev.uleb(DW_AT_decl_line).uleb(DW_FORM_data4).u8(0).u8(0);
    u.abbrev.uleb(5).uleb(DW_TAG_lexical_block).u8(1).uleb(DW_AT_name).uleb(DW_FORM_string).u8(0).u8(0);
    u.abbrev.uleb(200).uleb(DW_TAG_variable).u8(0).uleb(DW_AT_decl_line).uleb(DW_FORM_data4).u8(0).u8(0);
    u.abbrev.u8(0);
    u.header();
    u.info.uleb(1);
    // Where the subprogram's DIE starts: 12, behind the header and the compile unit's one byte.
    size_t sub = u.info.size();
    u.info.uleb(2).str("f").u32(0x1000).uleb(1).u8(0x9c);
    // The subprogram's number and attributes take 9 bytes (1 + 2 + 4 + 2), which puts the first
    // child at 21.
    size_t first_child = u.info.size();
    r.children(u.info);
    size_t end = 0;
    // The first zero ends the subprogram's children, and END is where a correct skip stops; the
    // second ends the compile unit's. Damaged rows get neither, so that the unit ends in the
    // middle of an attribute.
    if (!r.damaged) {
      u.info.u8(0);
      end = u.info.size();
      u.info.u8(0);
    }
    u.finish();
    open(u);
    die_reader_specs reader;
    dwarf2_cu *cu = skipper_unit(&reader);
    oxl_cursor c = unit_cursor(&reader, sub);
    // One call is enough here, the cursor having started at the subprogram itself.
    abbrev_info *a = peek_die_abbrev(c, cu);
    ASSERT_NE(a, nullptr);
    std::string msg = error_of([&] { skip_one_die(c, a, cu); });
    // The reported place is the child's attributes, one byte behind its number: 21 + 1, printed as
    // 0x16.
    if (r.damaged) {
      char want[64];
      snprintf(want, sizeof want, "Dwarf Error: DIE at 0x%zx runs off the end of its unit", first_child + 1);
      EXPECT_EQ(msg.substr(0, strlen(want)), want) << msg;
    } else {
      EXPECT_EQ(msg, "");
      EXPECT_EQ(c.pos(), end);
      EXPECT_TRUE(c.ok());
    }
    free_one_comp_unit(cu);
  }
}

// Attributes a partial DIE keeps nothing of are stepped over as reading
// them would: one cut short is damage at the place the read stopped (worked
// out from the bytes: the attribute starts at 0x10, a block's bytes follow
// its length).
TEST_F(DwarfRead, PartialDiesStepOverWhatTheyDoNotKeep) {
  // The frame base is given in FORM and its bytes are cut short. DAMAGE is where the cursor stood:
  // a fixed-size value or a string that does not fit leaves it at 0x10, while a block has its
  // length consumed first, so DW_FORM_block2 gives 0x12. A lone 0xff of a LEB128 is consumed too,
  // giving 0x11.
  struct row {
    unsigned form;
    std::vector<uint8_t> cut;
    const char *damage;
  } rows[] = {
      {DW_FORM_data1, {}, "0x10"},
      {DW_FORM_data2, {7}, "0x10"},
      {DW_FORM_data4, {7, 0}, "0x10"},
      {DW_FORM_data8, {7, 0, 0}, "0x10"},
      {DW_FORM_sec_offset, {7}, "0x10"},
      {DW_FORM_sdata, {0xff}, "0x11"},
      {DW_FORM_udata, {0x80}, "0x11"},
      {DW_FORM_string, {'x'}, "0x10"},
      {DW_FORM_block1, {2, 1}, "0x11"},
      {DW_FORM_block2, {3, 0, 1}, "0x12"},
      {DW_FORM_block4, {3, 0, 0, 0}, "0x14"},
      {DW_FORM_exprloc, {4, 0x50}, "0x11"},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.form);
    unit_bytes u;
    u.abbrev.uleb(1).uleb(DW_TAG_compile_unit).u8(1).uleb(DW_AT_language).uleb(DW_FORM_data1).u8(0).u8(0);
    u.abbrev.uleb(2).uleb(DW_TAG_subprogram).u8(0).uleb(DW_AT_name).uleb(DW_FORM_string);
    // The frame base stands between the name and the attributes that are kept, so it has to be
    // stepped over to reach them.
    u.abbrev.uleb(DW_AT_frame_base).uleb(r.form).uleb(DW_AT_external).uleb(DW_FORM_flag_present);
    u.abbrev.uleb(DW_AT_low_pc).uleb(DW_FORM_addr).uleb(DW_AT_high_pc).uleb(DW_FORM_data4).u8(0).u8(0);
    u.abbrev.u8(0);
    u.header();
    // After the header come the compile unit (0xb and 0xc), the function's number (0xd) and "f"
    // with its NUL (0xe and 0xf), so the cut attribute starts at 0x10. The function's later
    // attributes are not written, since the unit ends with the cut.
    u.info.uleb(1).u8(DW_LANG_C99).uleb(2).str("f");
    u.info.v.insert(u.info.v.end(), r.cut.begin(), r.cut.end());
    u.finish();
    open(u);
    std::string msg = error_of([&] {
      dwarf2_has_info(obj);
      dwarf2_initialize_objfile(obj);
    });
    EXPECT_EQ(msg, std::string("Dwarf Error: DIE at ") + r.damage + " runs off the end of its unit" + module());
  }
}

// A partial DIE read by its abbreviation's plan (the common forms read
// directly) keeps what the attribute-by-attribute read keeps: each row
// writes the same function and variables in other forms, and the partial
// symbols, worked out by hand, are the same.
TEST_F(DwarfRead, PartialDiesKeepTheSameInEveryForm) {
  // The form used for each attribute; the values stay the same from row to row.
  struct row {
    const char *what;
    unsigned name, high, external, type, location;
  } rows[] = {
      {"common", DW_FORM_strp, DW_FORM_data4, DW_FORM_flag_present, DW_FORM_ref4, DW_FORM_exprloc},
      {"general", DW_FORM_string, DW_FORM_addr, DW_FORM_flag, DW_FORM_ref_udata, DW_FORM_block1},
      {"small", DW_FORM_strp, DW_FORM_data1, DW_FORM_flag, DW_FORM_ref4, DW_FORM_block},
      {"wide", DW_FORM_string, DW_FORM_data8, DW_FORM_flag_present, DW_FORM_ref1, DW_FORM_exprloc},
  };
  // Writes V as FORM lays it out, least significant word first for eight bytes.
  // DW_FORM_flag_present falls to the default and writes nothing, as its value takes no bytes in
  // the DIE.
  auto value = [](dw_bytes &b, unsigned form, uint64_t v) {
    switch (form) {
    case DW_FORM_data1: case DW_FORM_flag: case DW_FORM_ref1: b.u8(v); break;
    case DW_FORM_data4: case DW_FORM_addr: case DW_FORM_ref4: b.u32(v); break;
    case DW_FORM_data8: b.u32(v).u32(v >> 32); break;
    case DW_FORM_ref_udata: b.uleb(v); break;
    default: break;
    }
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.what);
    dw_bytes str;
    str.str("f").str("v").str("s");
    // Writes the name either in place or as its offset in ".debug_str", where "f", "v" and "s"
    // with their NULs start at 0, 2 and 4.
    auto name = [&](dw_bytes &b, const char *n, unsigned off) {
      if (r.name == DW_FORM_strp)
        b.u32(off);
      else
        b.str(n);
    };
    // The expression is five bytes long, the opcode and a four-byte address.
    auto location = [&](dw_bytes &b, uint32_t addr) {
      if (r.location == DW_FORM_block1)
        b.u8(5);
      else
        b.uleb(5);
      b.u8(0x03).u32(addr);  // DW_OP_addr
    };
    unit_bytes u;
    u.abbrev.uleb(1).uleb(DW_TAG_compile_unit).u8(1).uleb(DW_AT_language).uleb(DW_FORM_data1).u8(0).u8(0);
    u.abbrev.uleb(2).uleb(DW_TAG_base_type).u8(0).uleb(DW_AT_byte_size).uleb(DW_FORM_data1).u8(0).u8(0);
    // A function with a frame base and a line nothing keeps, and a child.
    u.abbrev.uleb(3).uleb(DW_TAG_subprogram).u8(1).uleb(DW_AT_low_pc).uleb(DW_FORM_addr);
    u.abbrev.uleb(DW_AT_high_pc).uleb(r.high).uleb(DW_AT_frame_base).uleb(DW_FORM_exprloc);
    u.abbrev.uleb(DW_AT_name).uleb(r.name).uleb(DW_AT_decl_line).uleb(DW_FORM_data1);
    u.abbrev.uleb(DW_AT_type).uleb(r.type).uleb(DW_AT_external).uleb(r.external).u8(0).u8(0);
    u.abbrev.uleb(4).uleb(DW_TAG_variable).u8(0).uleb(DW_AT_name).uleb(r.name);
    u.abbrev.uleb(DW_AT_type).uleb(r.type).uleb(DW_AT_external).uleb(r.external);
    u.abbrev.uleb(DW_AT_location).uleb(r.location).u8(0).u8(0);
    // A variable of the file alone: its flag is absent or false.
    u.abbrev.uleb(5).uleb(DW_TAG_variable).u8(0).uleb(DW_AT_name).uleb(r.name);
    u.abbrev.uleb(DW_AT_location).uleb(r.location);
    // DW_FORM_flag_present cannot say false, so in rows that use it the file's own variable has no
    // such attribute at all.
    if (r.external == DW_FORM_flag)
      u.abbrev.uleb(DW_AT_external).uleb(DW_FORM_flag);
    u.abbrev.u8(0).u8(0).u8(0);
    u.header();
    u.info.uleb(1).u8(DW_LANG_C99);
    // The offset of the base type's DIE. The unit starts at 0, so it serves as it is for the
    // references, which count from the unit.
    unsigned type_at = unsigned(u.info.size());
    u.info.uleb(2).u8(4);
    u.info.uleb(3).u32(0x1000);
    // As an address the high pc is the end of the function, 0x1020; as a constant it is the
    // length, 0x20. Both describe the range from 0x1000 to 0x1020.
    value(u.info, r.high, r.high == DW_FORM_addr ? 0x1020 : 0x20);
    u.info.uleb(2).u8(0x7d).u8(0);
    name(u.info, "f", 0);
    u.info.u8(7);
    value(u.info, r.type, type_at);
    value(u.info, r.external, 1);
    u.info.uleb(2).u8(1);  // a child: skipped
    // Ends the function's children; the variables that follow are children of the compile unit
    // again.
    u.info.u8(0);
    u.info.uleb(4);
    name(u.info, "v", 2);
    value(u.info, r.type, type_at);
    value(u.info, r.external, 1);
    location(u.info, 0x2000);
    u.info.uleb(5);
    name(u.info, "s", 4);
    location(u.info, 0x2004);
    // The false flag is written for every row and taken off again where the abbreviation has no
    // such attribute; left in, the byte would be read as the end of the children.
    value(u.info, DW_FORM_flag, 0);
    if (r.external != DW_FORM_flag)
      u.info.v.pop_back();
    u.info.u8(0);
    u.finish();
    open(u, {{".debug_str", str.v}});
    std::string msg = read_partial_symbols();
    ASSERT_EQ(msg, "");
    std::vector<std::string> got;
    auto list = [&](const psymbol_allocation_list &l, const char *scope) {
      // NEXT points behind the last symbol in use, so it is the end of the walk.
      for (partial_symbol *const *p = l.list; p != l.next; p++)
        got.push_back(std::string(scope) + " " + (*p)->name + " " + std::to_string(PSYMBOL_CLASS(*p)) + " " +
                      std::to_string((*p)->address));
    };
    list(obj->global_psymbols, "global");
    list(obj->static_psymbols, "static");
    // External symbols go to the global list and "s" to the static one. The addresses are decimal:
    // 0x1000, 0x2000 and 0x2004. The unnamed base type and the function's child give no symbol.
    std::vector<std::string> want = {
        "global f " + std::to_string(LOC_BLOCK) + " 4096",
        "global v " + std::to_string(LOC_STATIC) + " 8192",
        "static s " + std::to_string(LOC_STATIC) + " 8196",
    };
    EXPECT_EQ(got, want);
    // No form may be accepted with a complaint.
    EXPECT_EQ(err_text(), "");
  }
}

// A string of ".debug_str" must end inside the section: one that runs to
// its end without a NUL is refused wherever it starts, and one at or past
// the end too.
TEST_F(DwarfRead, StringsOfTheStringSectionEndInIt) {
  // SIZE counts the bytes that go into the section, without the NUL the compiler adds to the
  // literal. In "f\0g" with size 3, offset 0 names "f", offset 2 names a "g" with no NUL behind
  // it, and offset 3 is already the end. With size 4 the "g" is closed and offset 2 is good.
  struct row {
    const char *str;
    size_t size;
    unsigned offset;
    bool ok;
  } rows[] = {
      {"f\0g", 3, 0, true},
      {"f\0g", 3, 2, false},
      {"f\0g", 3, 3, false},
      {"f\0g\0", 4, 2, true},
      {"f\0g\0", 4, 4, false},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(std::to_string(r.size) + "@" + std::to_string(r.offset));
    unit_bytes u;
    u.abbrev.uleb(1).uleb(DW_TAG_compile_unit).u8(1).u8(0).u8(0);
    u.abbrev.uleb(2).uleb(DW_TAG_subprogram).u8(0).uleb(DW_AT_name).uleb(DW_FORM_strp);
    u.abbrev.uleb(DW_AT_low_pc).uleb(DW_FORM_addr).uleb(DW_AT_high_pc).uleb(DW_FORM_data4);
    u.abbrev.uleb(DW_AT_external).uleb(DW_FORM_flag_present).u8(0).u8(0).u8(0);
    u.header();
    u.info.uleb(1).uleb(2).u32(r.offset).u32(0x1000).u32(0x10).u8(0);
    u.finish();
    // The size is passed on its own because the string holds NULs; a copy that stopped at the
    // first one would lose the "g".
    open(u, {{".debug_str", std::vector<uint8_t>(r.str, r.str + r.size)}});
    std::string msg = read_partial_symbols();
    if (r.ok) {
      EXPECT_EQ(msg, "");
      // The count is checked first, since the next line reads the first entry.
      ASSERT_EQ(obj->global_psymbols.next - obj->global_psymbols.list, 1);
      EXPECT_STREQ(obj->global_psymbols.list[0]->name, r.str + r.offset);
    } else {
      // This message does not begin with "Dwarf Error:", unlike the reader's errors in the tests
      // above.
      EXPECT_EQ(msg, "DW_FORM_strp pointing outside of .debug_str section" + module());
    }
  }
}

// ---------------------------------------------------------------- dumps and names

TEST_F(DwarfRead, DieDumpText) {
  // The name, language and low pc take 4 + 1 + 4 bytes behind the number at 0xb, which puts the
  // child at 0x15, the offset expected in the second dump.
  unit_bytes u;
  u.abbrev.uleb(1).uleb(DW_TAG_compile_unit).u8(1).uleb(DW_AT_name).uleb(DW_FORM_string)
      .uleb(DW_AT_language).uleb(DW_FORM_data1).uleb(DW_AT_low_pc).uleb(DW_FORM_addr).u8(0).u8(0);
  u.abbrev.uleb(2).uleb(DW_TAG_variable).u8(0).uleb(DW_AT_type).uleb(DW_FORM_ref8)
      .uleb(DW_AT_external).uleb(DW_FORM_flag).u8(0).u8(0).u8(0);
  u.header();
  u.info.uleb(1).str("a.c").u8(12).u32(0x1000);
  // DW_FORM_ref8 is written as two words, the lower first. The reader accepts the form, while the
  // dump has no text for it and prints its number, 20.
  u.info.uleb(2).u32(0x40).u32(0).u8(1).u8(0);
  u.finish();
  open(u);
  die_info *die = load_unit();
  ASSERT_NE(die, nullptr);
  // The second argument limits the depth. At 1 the children are replaced by a note; at 2 they are
  // printed, indented by four more spaces and with the offset of their parent.
  dump_die(die, 1);
  EXPECT_EQ(log_text(),
            "Die: DW_TAG_compile_unit (abbrev 1, offset 0xb)\n"
            "  has children: TRUE\n"
            "  attributes:\n"
            "    DW_AT_name (DW_FORM_string) string: \"a.c\" (not canonicalized)\n"
            "    DW_AT_language (DW_FORM_data1) constant: 12\n"
            "    DW_AT_low_pc (DW_FORM_addr) address: 0x1000\n"
            "  Children: [not printed, max nesting level reached]\n");
  dump_die(die, 2);
  std::string two = log_text();
  EXPECT_NE(two.find("    Die: DW_TAG_variable (abbrev 2, offset 0x15)\n"
                     "      parent at offset: 0xb\n"
                     "      has children: FALSE\n"
                     "      attributes:\n"
                     "        DW_AT_type (DW_FORM_ref8) unsupported attribute form: 20.\n"
                     "        DW_AT_external (DW_FORM_flag) flag: TRUE\n"),
            std::string::npos)
      << two;
}

// Spot checks of the name tables, with a known and an unknown code for tags, attributes, forms and
// operations.
TEST_F(DwarfRead, CodeNames) {
  EXPECT_STREQ(dwarf_tag_name(0), "DW_TAG_padding");
  EXPECT_STREQ(dwarf_tag_name(0x41), "DW_TAG_type_unit");
  EXPECT_STREQ(dwarf_tag_name(0x4109), "DW_TAG_<unknown>");
  EXPECT_STREQ(dwarf_attr_name(0x2107), "DW_AT_ZUK_vector");
  EXPECT_STREQ(dwarf_attr_name(0x6e), "DW_AT_linkage_name");
  EXPECT_STREQ(dwarf_attr_name(0x7f), "DW_AT_<unknown>");
  EXPECT_STREQ(dwarf_form_name(0x20), "DW_FORM_sig8");
  EXPECT_STREQ(dwarf_form_name(0x21), "DW_FORM_<unknown>");
  EXPECT_STREQ(dwarf_stack_op_name(0x03, 0), "DW_OP_addr");
  EXPECT_STREQ(dwarf_stack_op_name(0x9f, 0), "DW_OP_stack_value");
  EXPECT_STREQ(dwarf_stack_op_name(0xe0, 0), "DW_OP_ZUK_push_tls_address");
  // The second argument chooses the answer for an unknown operation: a placeholder text when it is
  // nonzero, null when it is 0.
  EXPECT_STREQ(dwarf_stack_op_name(0xa0, 1), "OP_<unknown>");
  EXPECT_EQ(dwarf_stack_op_name(0xa0, 0), nullptr);
}

// ---------------------------------------------------------------- the unit list, type units, the cache

TEST_F(DwarfRead, ContainingUnitByOffset) {
  // The units cover 0 to 11, 12 to 23 and 24 to 35. The offsets tried below are the first byte of
  // a unit, one inside a unit, the last byte of the section and the first one behind it, which is
  // an error.
  open_empty_units(3);
  ASSERT_EQ(dwarf2_per_objfile->n_comp_units, 3);
  EXPECT_EQ(dwarf2_find_containing_comp_unit(0, obj)->offset, 0u);
  EXPECT_EQ(dwarf2_find_containing_comp_unit(13, obj)->offset, 12u);
  EXPECT_EQ(dwarf2_find_containing_comp_unit(24, obj)->offset, 24u);
  EXPECT_EQ(dwarf2_find_containing_comp_unit(35, obj)->offset, 24u);
  EXPECT_EQ(error_of([&] { dwarf2_find_containing_comp_unit(36, obj); }), "invalid dwarf2 offset 36");
  // A unit list that starts above 0, as an index may give it.
  dwarf2_per_objfile->all_comp_units++;
  // The start moves on by one entry and the count goes down with it, so the list is the units at
  // 12 and 24 and still ends in the same place. Offset 3 then lies before the first of them.
  dwarf2_per_objfile->n_comp_units--;
  EXPECT_EQ(error_of([&] { dwarf2_find_containing_comp_unit(3, obj); }),
            "Dwarf Error: could not find partial DIE containing offset 0x3" + module());
  dwarf2_per_objfile->all_comp_units--;
}

TEST_F(DwarfRead, TypeUnitsBySignature) {
  // One plain compile unit, so that ".debug_info" is not empty; the type units are in a section of
  // their own.
  unit_bytes u;
  u.abbrev.uleb(1).uleb(DW_TAG_compile_unit).u8(0).u8(0).u8(0).u8(0);
  u.header();
  u.info.uleb(1);
  u.finish();
  dw_bytes types;
  // The third signature repeats the first.
  for (uint64_t sig : {0x1122334455667788ull, 0x99ull, 0x1122334455667788ull}) {
    size_t at = types.size();
    // The header is 23 bytes: 11 as in a compile unit, 8 for the signature with its lower word
    // first, and 4 for the type offset. That offset is 23 too, so it names the DIE right behind
    // the header. With its one-byte DIE each unit takes 24 bytes, and the three start at 0, 24 and
    // 48.
    types.u32(0).u16(4).u32(0).u8(4).u32(uint32_t(sig)).u32(uint32_t(sig >> 32)).u32(23).uleb(1);
    types.put32(at, uint32_t(types.size() - at - 4));
  }
  types.u32(0x100);  // runs off the end
  open(u, {{".debug_types", types.v}});
  dwarf2_has_info(obj);
  // The last entry claims 0x100 bytes that are not there. It is dropped with a complaint, and the
  // call still succeeds with the units before it.
  EXPECT_EQ(create_debug_types_hash_table(obj), 1);
  // Three good units but two signatures, as the repeated one is held once.
  EXPECT_EQ(dwarf2_per_objfile->n_type_comp_units, 2);
  signatured_type *t = lookup_signatured_type(0x1122334455667788ull);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->offset, 48u);  // the later unit replaced the first
  EXPECT_EQ(t->type_offset, 23u);
  // A signature that no unit has gives null, not an error.
  EXPECT_EQ(lookup_signatured_type(0x98), nullptr);
  EXPECT_NE(err_text().find("debug type entry runs off end of `.debug_types' section, ignored"),
            std::string::npos);
}

TEST_F(DwarfRead, CacheAging) {
  open_empty_units(3);
  dwarf2_per_cu_data **units = dwarf2_per_objfile->all_comp_units;
  for (int i = 0; i < 3; i++)
    load_full_comp_unit(units[i], obj);
  // Unit 0 depends on unit 2 and is used again; unit 1 is not.
  maybe_queue_comp_unit(units[0]->cu, units[2]);
  // The limit is a global setting shared with the other tests, so it is put back at the end.
  int saved = dwarf2_max_cache_age;
  dwarf2_max_cache_age = 2;
  // Each round ages the loaded units by one. Unit 0 is set back to 0 before each, while unit 1 is
  // left alone and after three rounds is past the limit of 2.
  for (int i = 0; i < 3; i++) {
    units[0]->cu->last_used = 0;
    age_cached_comp_units();
  }
  EXPECT_NE(units[0]->cu, nullptr);
  EXPECT_EQ(units[1]->cu, nullptr);
  EXPECT_NE(units[2]->cu, nullptr);  // kept by unit 0
  // With a limit of 0 or below nothing is kept, not even a unit that was just loaded or one that
  // another depends on. Unit 1 is loaded again for each limit so that there is something to drop.
  for (int limit : {0, -1}) {
    dwarf2_max_cache_age = limit;
    load_full_comp_unit(units[1], obj);
    age_cached_comp_units();
    for (int i = 0; i < 3; i++)
      EXPECT_EQ(units[i]->cu, nullptr) << limit;
  }
  dwarf2_max_cache_age = saved;
}

TEST_F(DwarfRead, MaintenanceSettings) {
  // Runs one command and gives back what it printed on kvt_stdout.
  auto run = [](const char *command) {
    std::string s = command;
    execute_command(s.data(), 0);
    return take_bytes(kvt_stdout);
  };
  // Drops output left from before, as the first answer is compared in full.
  ui_file_rewind(kvt_stdout);
  EXPECT_EQ(run("maintenance show dwarf2 max-cache-age"),
            "The upper bound on the age of cached dwarf2 compilation units is 5.\n");
  run("maintenance set dwarf2 max-cache-age 7");
  EXPECT_EQ(dwarf2_max_cache_age, 7);
  // Back to the value expected above, so that the order of the tests does not matter.
  run("maintenance set dwarf2 max-cache-age 5");
  EXPECT_EQ(run("maintenance show dwarf2 always-disassemble"),
            "Whether to always disassemble DWARF expressions is off.\n");
}

// ---------------------------------------------------------------- line programs

struct recording_sink : line_program_sink {
  std::vector<std::string> names;
  int current = 0;  // index + 1 into names; 0 the unit's main subfile
  std::vector<std::string> rows;
  std::vector<std::string> finished;
  void start_subfile(const char *filename, const char *dirname) override {
    // An absolute name stands alone; a relative one gets its directory when there is one, as in
    // "inc/b.h".
    std::string n = dirname != nullptr && filename[0] != '/' ? std::string(dirname) + "/" + filename : filename;
    // A file that was started before gets its old number back, so a program that returns to "a.c"
    // goes on in the same subfile.
    for (size_t i = 0; i < names.size(); i++)
      if (names[i] == n) {
        current = int(i) + 1;
        return;
      }
    names.push_back(n);
    current = int(names.size());
  }
  // The number itself is passed as the pointer. It is not meant to be followed, only compared and
  // handed back to record_line.
  void *current_subfile() override { return reinterpret_cast<void *>(intptr_t(current)); }
  void record_line(void *subfile, int line, CORE_ADDR pc) override {
    // Numbers count from 1, and 0 is the main subfile, hence the step down by one.
    intptr_t i = reinterpret_cast<intptr_t>(subfile);
    rows.push_back((i == 0 ? std::string("main") : names[size_t(i) - 1]) + ":" + std::to_string(line) + "@" +
                   std::to_string(pc));
  }
  void finish_file(file_entry *fe, void *main_subfile) override {
    // Files that ended up as the main subfile are left out, so the list names those that were
    // given a subfile of their own.
    if (current_subfile() != main_subfile)
      finished.push_back(fe->name);
  }
};

// Builds a ".debug_line" program: header() first, then opcodes written to B or by the helpers,
// then done(). The fields are header values that a test may change before it calls header().
struct line_program {
  dw_bytes b;
  unsigned version = 4, max_ops = 1, line_range = 14, opcode_base = 13;
  size_t header_length_at = 0, header_start = 0;
  void header(std::vector<std::string> dirs, std::vector<std::pair<std::string, unsigned>> files) {
    // The total length is filled in by done(), once the opcodes are known.
    b.u32(0).u16(version);
    header_length_at = b.size();
    // The header length counts from behind this field to the first opcode, so it can be patched at
    // the end of this function.
    b.u32(0);
    header_start = b.size();
    // Each unit of an address advance is two bytes, so advancing by 4 moves the address by 8.
    b.u8(2);  // minimum instruction length
    // The maximum of operations per instruction is in the header from version 4 on. Written for an
    // older version it would shift each field after it.
    if (version >= 4)
      b.u8(max_ops);
    // Rows are statements by default, the line base is -5, and then come the line range and the
    // first special opcode.
    b.u8(1).u8(uint8_t(-5)).u8(line_range).u8(opcode_base);
    // The number of LEB128 operands of standard opcodes 1 to 12. Higher numbers below opcode_base
    // are declared to have one, which lets the reader skip an opcode it does not know.
    unsigned lengths[] = {0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1};
    for (unsigned i = 1; i < opcode_base; i++)
      b.u8(i <= 12 ? lengths[i - 1] : 1);
    for (auto &d : dirs)
      b.str(d);
    b.u8(0);
    // A file has a name, a directory index (0 for the compilation directory, 1 for the first of
    // DIRS), and a time and a size, both left 0.
    for (auto &[f, dir] : files)
      b.str(f).uleb(dir).uleb(0).uleb(0);
    b.u8(0);
    b.put32(header_length_at, uint32_t(b.size() - header_start));
  }
  line_program &set_address(uint32_t a) {
    // DW_LNE_set_address: the extended opcode's length is 5, one byte for the opcode and four for
    // the address.
    b.u8(0).uleb(5).u8(2).u32(a);
    return *this;
  }
  line_program &end_sequence() {
    // DW_LNE_end_sequence, an extended opcode without operands.
    b.u8(0).uleb(1).u8(1);
    return *this;
  }
  std::vector<uint8_t> done() {
    // The length leaves out its own four bytes. Call it last, as opcodes added later would not be
    // counted.
    b.put32(0, uint32_t(b.size() - 4));
    return b.v;
  }
};

struct partial_run_row;

// Adds to the base fixture a sink and the header of the last program run. The header stays after
// run(), because the marks on its files are part of what is tested.
class LinePrograms : public DwarfRead {
protected:
  recording_sink sink;
  line_header *lh = nullptr;
  void TearDown() override {
    // The header goes first, while the object file it was decoded from is still open.
    if (lh != nullptr)
      free_line_header(lh);
    DwarfRead::TearDown();
  }
  // Decodes PROGRAM as the line program of a minimal unit.
  void run(const std::vector<uint8_t> &program, bool full = true) {
    // lh is overwritten, so a test that runs several programs frees the earlier header itself.
    unit_bytes u;
    u.abbrev.uleb(1).uleb(DW_TAG_compile_unit).u8(0).u8(0).u8(0).u8(0);
    u.header();
    u.info.uleb(1);
    u.finish();
    open(u, {{".debug_line", program}});
    // The decoder needs a loaded unit, and loading sets the cu fetched on the next line.
    load_unit();
    dwarf2_cu *cu = dwarf2_per_objfile->all_comp_units[0]->cu;
    lh = dwarf_decode_line_header(0, obj->obfd, cu);
    // A refused header is null and its program is not run. Without a sink the run is a partial
    // one: it marks files and records no rows.
    if (lh != nullptr)
      dwarf_decode_lines_1(lh, "/cd", obj->obfd, cu, full ? &sink : nullptr);
  }
  // Runs the program of R, its first address ADDRESS, in full or not; the
  // marks it leaves.
  std::vector<bool> run_row(const partial_run_row &r, unsigned address, bool full);
};

TEST_F(LinePrograms, RowsSubfilesAndEndsOfSequences) {
  line_program p;
  p.header({"inc"}, {{"a.c", 0}, {"b.h", 1}});
  // The address is 0x1000, and the file and line registers start at 1.
  p.set_address(0x1000);
  p.b.u8(1);                           // row a.c:1
  p.b.u8(2).uleb(4).u8(4).uleb(2).u8(1);   // b.h:1 at 0x1008
  p.b.u8(4).uleb(1).u8(2).uleb(2).u8(3).sleb(2).u8(1);  // a.c:3 at 0x100c
  // Opcode 6 turns the statement flag off, so the row at 0x100e is dropped. The address has still
  // moved, and the end of the sequence closes "a.c" there, at 4110.
  p.b.u8(6).u8(2).uleb(1).u8(1);       // is_stmt off: not recorded
  p.end_sequence();
  run(p.done());
  ASSERT_NE(lh, nullptr);
  EXPECT_EQ(sink.rows, (std::vector<std::string>{"a.c:1@4096", "a.c:0@4104", "inc/b.h:1@4104", "inc/b.h:0@4108",
                                                 "a.c:3@4108", "a.c:0@4110"}));
  EXPECT_TRUE(lh->file_names[0].included_p && lh->file_names[1].included_p);
  // The files are finished in the order of the table, under the names they have there, without the
  // directory.
  EXPECT_EQ(sink.finished, (std::vector<std::string>{"a.c", "b.h"}));
}

// A second copy of an inline function, discarded by the linker, keeps its
// rows with addresses from 0: they name no code and are dropped, while the
// kept copy's sequence is recorded.
TEST_F(LinePrograms, SequencesOfDiscardedCodeAreDropped) {
  line_program p;
  p.header({}, {{"a.c", 0}, {"box.h", 0}});
  p.set_address(0).b.u8(4).uleb(2).u8(3).sleb(7).u8(1);  // box.h:8 at 0
  p.b.u8(2).uleb(8).u8(1);                               // box.h:8 at 0x10
  p.end_sequence();
  // The end of a sequence resets the registers, so the file and the line are set again. This
  // sequence ends without moving the address, which is why its closing row is at 4096 too.
  p.set_address(0x1000).b.u8(4).uleb(2).u8(3).sleb(7).u8(1);
  p.end_sequence();
  run(p.done());
  ASSERT_NE(lh, nullptr);
  // (a.c:0 closes the unit's own file where box.h begins, as in any sequence.)
  EXPECT_EQ(sink.rows, (std::vector<std::string>{"a.c:0@4096", "box.h:8@4096", "box.h:0@4096"}));
  // The mark is set even though one of the two sequences was dropped.
  EXPECT_TRUE(lh->file_names[1].included_p);
  EXPECT_NE(err_text().find(".debug_line address at offset 0x"), std::string::npos);
}

TEST_F(LinePrograms, DamagedPrograms) {
  // ROWS is what the sink must have been given in spite of the damage, COMPLAINT a part of the
  // text that must be printed.
  struct row {
    const char *what;
    std::function<void(line_program &)> build;
    std::vector<std::string> rows;
    std::string complaint;
  } rows[] = {
      {"no end of sequence",
       [](line_program &p) {
         p.header({}, {{"a.c", 0}});
         // The program stops after its row. The open file is closed at the last address, and the
         // missing end is complained about.
         p.set_address(0x10).b.u8(1);
       },
       {"a.c:1@16", "a.c:0@16"},
       ".debug_line section has line program sequence without an end"},
      {"extended opcode longer than its operands",
       [](line_program &p) {
         p.header({}, {{"a.c", 0}});
         // The opcode claims 9 bytes, but setting an address takes 5. The reader gives the program
         // up there, so "a.c" gets no closing row.
         p.set_address(0x10).b.u8(1).u8(0).uleb(9).u8(2).u32(0x20);
       },
       {"a.c:1@16"},
       "mangled .debug_line section"},
      {"maximum operations 0",
       [](line_program &p) {
         // The value 0 is complained about and the program runs as if it were 1: advancing by 2
         // gives 0x10 + 2 * 2 = 20.
         p.max_ops = 0;
         p.header({}, {{"a.c", 0}});
         p.set_address(0x10).b.u8(2).uleb(2).u8(1);
         p.end_sequence();
       },
       {"a.c:1@20", "a.c:0@20"},
       "invalid maximum_ops_per_instruction in `.debug_line' section"},
      {"line range 0",
       [](line_program &p) {
         // A special opcode is split up by dividing by the line range, so 20 cannot be decoded
         // with a range of 0 and the program ends without a row.
         p.line_range = 0;
         p.header({}, {{"a.c", 0}});
         p.set_address(0x10).b.u8(20);
       },
       {},
       "mangled .debug_line section"},
      {"file past the table",
       [](line_program &p) {
         p.header({}, {{"a.c", 0}});
         // File 5 of a table of one: the row has nowhere to go and is left out.
         p.b.u8(4).uleb(5).u8(1);
         p.end_sequence();
       },
       {},
       ".debug_line section has line data without a file"},
      {"discriminator and unknown standard opcode",
       [](line_program &p) {
         // With base 14, opcode 13 is a standard one that the reader has no meaning for. It is
         // skipped with its declared single operand, the two bytes of 300; taking the count
         // wrongly would change the row that follows.
         p.opcode_base = 14;
         p.header({}, {{"a.c", 0}});
         p.set_address(0x10).b.u8(0).uleb(2).u8(4).u8(7).u8(13).uleb(300).u8(1);
         p.end_sequence();
       },
       {"a.c:1@16", "a.c:0@16"},
       ""},
  };
  for (row &r : rows) {
    line_program p;
    r.build(p);
    sink = recording_sink{};
    if (lh != nullptr)
      free_line_header(lh);
    // Cleared at once, so that TearDown does not free it a second time should run() stop before it
    // sets a new one.
    lh = nullptr;
    run(p.done());
    ASSERT_NE(lh, nullptr) << r.what;
    EXPECT_EQ(sink.rows, r.rows) << r.what;
    std::string text = err_text();
    // An empty complaint means that the text is not compared for that row.
    if (!r.complaint.empty()) {
      EXPECT_NE(text.find(r.complaint), std::string::npos) << r.what << ": " << text;
    }
  }
}

// Line programs for the partial runs, plain and damaged: the files of the
// table, the program after its first DW_LNE_set_address and the marks a
// full run leaves.
struct partial_run_row {
  // WHAT also picks out a row by its text in one of the tests below, so the names matter.
  const char *what;
  std::vector<std::pair<std::string, unsigned>> names;
  unsigned max_ops, opcode_base;
  std::function<void(line_program &)> body;
  // One mark for each file, in the order of the table, with files the program defines itself at
  // the end.
  std::vector<bool> marks;
};

// The marks were worked out from the opcodes. A file counts when a row or an end of sequence is
// reached while it is the current one; setting it is not enough. In the row with an opcode base of
// 4, the bytes 4 and 9 are special opcodes and no longer set a file, so "a.c" alone is marked.
static std::vector<partial_run_row> partial_run_rows() {
  using files = std::vector<std::pair<std::string, unsigned>>;
  const files two = {{"a.c", 0}, {"b.h", 0}};
  return {
      {"rows in two of three files", {{"a.c", 0}, {"b.h", 1}, {"unused.h", 1}}, 1, 13,
       [](line_program &p) {
         // Goes through the standard opcodes: a column, a row in file 1, file 2 with special
         // opcode 20, a fixed advance with its two-byte operand, and a line moved back by one.
         p.b.u8(5).uleb(3).u8(1).u8(4).uleb(2).u8(20).u8(9).u16(4).u8(3).sleb(-1).u8(1);
         // Returns to file 1 through the opcodes without operands, a two-byte advance and a
         // discriminator. An operand read at the wrong size would change the marks.
         p.b.u8(4).uleb(1).u8(8).u8(7).u8(6).u8(2).uleb(300).u8(0).uleb(2).u8(4).u8(7).u8(1);
         p.end_sequence();
       },
       {true, true, false}},
      {"a file named only by the end of a sequence", two, 1, 13,
       [](line_program &p) { p.b.u8(4).uleb(2); p.end_sequence(); }, {false, true}},
      {"two sequences", two, 1, 13,
       [](line_program &p) {
         p.b.u8(1);
         p.end_sequence();
         // The second sequence sets its own address, so with a first address of 0 only the first
         // sequence is at 0.
         p.set_address(0x2000).b.u8(4).uleb(2).u8(1);
         p.end_sequence();
       },
       {true, true}},
      {"file past the table", two, 1, 13,
       [](line_program &p) { p.b.u8(1).u8(4).uleb(5).u8(1); p.end_sequence(); }, {true, false}},
      {"line out of range", two, 1, 13,
       [](line_program &p) { p.b.u8(4).uleb(2).u8(3).sleb(-10).u8(1); p.end_sequence(); }, {false, true}},
      {"a defined file", {{"a.c", 0}}, 1, 13,
       [](line_program &p) {
         // Defines a file from inside the program: 8 bytes, made up of the opcode, "d.h" with its
         // NUL, and three numbers. The table had one file, so the new one is number 2, the one the
         // row names.
         p.b.u8(0).uleb(8).u8(3).str("d.h").uleb(0).uleb(0).uleb(0).u8(4).uleb(2).u8(1);
         p.end_sequence();
       },
       {false, true}},
      {"no end of sequence", two, 1, 13, [](line_program &p) { p.b.u8(4).uleb(2).u8(1); }, {false, true}},
      {"extended opcode longer than its operands", two, 1, 13,
       [](line_program &p) { p.b.u8(1).u8(4).uleb(2).u8(0).uleb(9).u8(2).u32(0x20); }, {true, false}},
      {"unknown extended opcode", two, 1, 13,
       [](line_program &p) { p.b.u8(1).u8(0).uleb(1).u8(0x80).u8(4).uleb(2).u8(1); p.end_sequence(); },
       {true, false}},
      {"two operations an instruction", two, 2, 13,
       [](line_program &p) { p.b.u8(4).uleb(2).u8(20).u8(2).uleb(1).u8(1); p.end_sequence(); }, {false, true}},
      {"few standard opcodes", two, 1, 4,
       [](line_program &p) { p.b.u8(4).u8(9).u8(1); p.end_sequence(); }, {true, false}},
      {"a LEB128 past the program", two, 1, 13, [](line_program &p) { p.b.u8(1).u8(4).u8(0x82); },
       {true, false}},
  };
}

std::vector<bool> LinePrograms::run_row(const partial_run_row &r, unsigned address, bool full) {
  line_program p;
  p.max_ops = r.max_ops;
  p.opcode_base = r.opcode_base;
  // Every program gets the directory "inc", to which index 1 in the rows refers.
  p.header({"inc"}, r.names);
  p.set_address(address);
  r.body(p);
  // The sink and the header of the previous run must not show up in this one.
  sink = recording_sink{};
  if (lh != nullptr)
    free_line_header(lh);
  lh = nullptr;
  run(p.done(), full);
  std::vector<bool> marks;
  if (lh != nullptr)
    for (const file_entry &fe : lh->file_names)
      marks.push_back(fe.included_p != 0);
  // Empty when the header was refused; callers check lh to tell this from a table without files.
  return marks;
}

// Without a sink the program only marks the files its rows name: the same
// marks and the same complaints as a full run, for plain and damaged
// programs alike.
TEST_F(LinePrograms, PartialRunsMarkAndComplainAsFullRuns) {
  std::vector<partial_run_row> rows = partial_run_rows();
  // A first address of 0 takes the path for discarded code, where rows are dropped; the marks must
  // not depend on it.
  for (unsigned address : {0x1000u, 0u})
    for (partial_run_row &r : rows) {
      std::vector<bool> marks[2];
      std::string text[2];
      // The full run comes first and the partial one second; FULL is also the index, so entry 1
      // holds the full run's results.
      for (int full = 1; full >= 0; full--) {
        marks[full] = run_row(r, address, full != 0);
        ASSERT_NE(lh, nullptr) << r.what;
        // Each run opens a new file, which clears the complaint counts, so the second run prints
        // its complaints as the first did.
        text[full] = err_text();
      }
      EXPECT_EQ(marks[0], r.marks) << r.what << " at " << address;
      // Compared with the full run as well as with the table, so a mistake shared by both runs
      // still fails the check above.
      EXPECT_EQ(marks[0], marks[1]) << r.what << " at " << address;
      EXPECT_EQ(text[0], text[1]) << r.what << " at " << address;
    }
}

// With complaints not printed a partial run tracks no lines: the marks are
// still those of a full run.  A program that defines a file is seen to from
// its bytes.
TEST_F(LinePrograms, QuietPartialRunsMarkAsFullRuns) {
  // Sets how many complaints are printed; with 0 the partial run may leave out the work that
  // serves complaints alone.
  auto set_complaints = [](const char *n) {
    std::string set = std::string("set complaints ") + n;
    execute_command(set.data(), 0);
  };
  for (unsigned address : {0x1000u, 0u})
    for (partial_run_row &r : partial_run_rows()) {
      std::vector<bool> marks[2];
      bool may_define = false;
      for (int full = 1; full >= 0; full--) {
        if (full == 0)
          set_complaints("0");
        marks[full] = run_row(r, address, full != 0);
        // Put back right after the run, before an ASSERT can leave the test, since later tests
        // read the printed complaints.
        set_complaints("1000");
        ASSERT_NE(lh, nullptr) << r.what;
        // Asked after the partial run, while lh still is that run's header.
        if (full == 0)
          may_define = line_program_may_define_files(lh);
      }
      EXPECT_EQ(marks[0], r.marks) << r.what << " at " << address;
      EXPECT_EQ(marks[0], marks[1]) << r.what << " at " << address;
      // Operands may look like a definition too; a definition is never
      // missed.
      if (std::string(r.what) == "a defined file") {
        EXPECT_TRUE(may_define) << address;
      }
    }
}

TEST_F(LinePrograms, HeadersThatDoNotFit) {
  line_program p;
  p.header({}, {{"a.c", 0}});
  std::vector<uint8_t> v = p.done();
  // The lowest byte of the total length, which is 33 for this program of 37 bytes; 0xf0 makes it
  // 240.
  v[0] = 0xf0;  // longer than the section
  run(v);
  // The header is refused as a whole, not cut down to what the section holds.
  EXPECT_EQ(lh, nullptr);
  EXPECT_NE(err_text().find("statement list doesn't fit in .debug_line section"), std::string::npos);
}

// Headers of other versions are laid out otherwise: refused, not misread.
TEST_F(LinePrograms, HeadersOfOtherVersionsAreRefused) {
  // Version 4 is covered by the other tests, being the default of line_program. Versions 2 and 3
  // have no field for operations per instruction, so good rows from them show that the reader does
  // not expect one.
  for (unsigned version : {1u, 5u, 2u, 3u}) {
    line_program p;
    p.version = version;
    p.header({}, {{"a.c", 0}});
    p.set_address(0x10).b.u8(1);
    p.end_sequence();
    if (lh != nullptr)
      free_line_header(lh);
    lh = nullptr;
    sink = recording_sink{};
    run(p.done());
    std::string text = err_text();
    // An accepted program gives its one row and the closing row, both at 0x10.
    if (version >= 2 && version <= 4) {
      ASSERT_NE(lh, nullptr) << version;
      EXPECT_EQ(sink.rows, (std::vector<std::string>{"a.c:1@16", "a.c:0@16"})) << version;
    } else {
      EXPECT_EQ(lh, nullptr) << version;
      EXPECT_NE(text.find("line number info header of unsupported version " + std::to_string(version) +
                          " at offset 0x0 in `.debug_line' section"),
                std::string::npos)
          << text;
    }
  }
}

TEST_F(LinePrograms, FileFullNames) {
  line_program p;
  // One file for each way of naming: no directory, a relative one, an absolute name that ignores
  // its directory, an absolute directory, and an index past the two directories given.
  p.header({"inc", "/abs"}, {{"a.c", 0}, {"b.h", 1}, {"/x/c.h", 2}, {"d.h", 2}, {"e.h", 9}});
  p.end_sequence();
  // A partial run will do, since the names come from the header's tables.
  run(p.done(), false);
  ASSERT_NE(lh, nullptr);
  auto name = [&](int n) {
    // The caller owns the string that comes back, so it is copied and then freed.
    char *s = file_full_name(n, lh, "/cd");
    std::string r = s;
    xfree(s);
    return r;
  };
  EXPECT_EQ(name(1), "/cd/a.c");
  // A relative directory is put before the name, but the compilation directory is not put before
  // that; it is used when a file has directory 0.
  EXPECT_EQ(name(2), "inc/b.h");
  EXPECT_EQ(name(3), "/x/c.h");
  EXPECT_EQ(name(4), "/abs/d.h");
  EXPECT_EQ(name(5), "e.h");  // a directory past the table: none
  // Files are numbered from 1, so 0 names none: the result is a placeholder text, and a complaint
  // is made.
  EXPECT_EQ(name(0), "<bad macro file number 0>");
  EXPECT_NE(err_text().find("bad file number in macro information (0)"), std::string::npos);
}

} // namespace
