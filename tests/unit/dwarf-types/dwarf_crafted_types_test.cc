// The DWARF reader's types, names, symbols and constants on hand-built
// units: the cases no compiler here writes (other languages, old forms,
// damaged expressions) and the rules a fixture only shows in passing.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kvt/complaints.h"
#include "kvt/cp/cp-namespace.h"
#include "kvt/dwarf/dwarf2loc.h"
#include "kvt/dwarf/dwarf2read-semantic.h"
#include "kvt/lang/c-lang.h"
#include "kvt/symtab/buildsym.h"
#include "kvt/target/progspace.h"
#include "kvt/ui-file.h"
#include "kvt/value/kvttypes.h"
#include "tests/unit/dwarf/dwarf_test_util.h"
#include "tests/unit/kvt/kvt_shell.h"
#include "tests/unit/dwarf/dwarf_elf.h"

namespace {

// Writes single DWARF units byte by byte and calls the reader's own functions on them, below the
// level of user commands. A test declares its DIEs through unit_writer and keeps the offsets
// returned; DwarfCrafted::load() then puts the unit into an ELF file, opens it and makes sure its
// DIE tree is in memory. After that the test finds DIEs by offset and turns them into types,
// names, symbols or bounds. The reader works through global state (pending symbol lists, using
// directives, complaints), which the fixture and the tests set up and clear around each use.
enum : unsigned {
  F_addr = 0x01, F_block1 = 0x0a, F_data1 = 0x0b, F_data2 = 0x05, F_data4 = 0x06, F_data8 = 0x07,
  F_string = 0x08, F_sdata = 0x0d, F_udata = 0x0f, F_ref4 = 0x13, F_flag_present = 0x19, F_exprloc = 0x18,
};

// One unit written DIE by DIE: every DIE gets an abbreviation of its own;
// the caller writes the attribute values in the order it declared them.
struct unit_writer {
  // The two sections grow side by side: die() adds an abbreviation to one and its code to the
  // other. Every attribute value the caller writes into info must match the abbreviation just
  // declared, as nothing here checks it.
  dw_bytes abbrev, info;
  unsigned next_code = 1;
  // The header is length (patched in elf()), version, abbreviation offset 0 and address size 4.
  // This field order holds for DWARF 2 to 4; version 5 arranges the header differently.
  explicit unit_writer(unsigned version = 4) { info.u32(0).u16(version).u32(0).u8(4); }
  // Starts a DIE; its offset in the section.
  uint32_t die(unsigned tag, bool children, std::vector<std::pair<unsigned, unsigned>> attrs) {
    abbrev.uleb(next_code).uleb(tag).u8(children ? 1 : 0);
    for (auto &a : attrs)
      abbrev.uleb(a.first).uleb(a.second);
    abbrev.u8(0).u8(0);
    // Taken before the code is written, so it is where the DIE begins. The unit is the first in
    // its section, so the same number serves as a unit-relative F_ref4 value and as the key for
    // DwarfCrafted::at().
    uint32_t at = uint32_t(info.size());
    info.uleb(next_code++);
    return at;
  }
  void end_children() { info.u8(0); }
  // A reference written now and filled in later.
  size_t ref_slot() {
    // Call it at the point where the attribute's value belongs, since it writes four zero bytes
    // there. A slot that is not filled refers to offset 0, which is the header and no DIE.
    size_t at = info.size();
    info.u32(0);
    return at;
  }
  void fill(size_t slot, uint32_t die_offset) { info.put32(slot, die_offset); }
  // The ELF file with the unit and EXTRA sections after it.
  std::vector<uint8_t> elf(const named_sections &extra = {}) {
    // The length leaves out its own four bytes, and it is right only once the last DIE and
    // terminator have been written.
    info.put32(0, uint32_t(info.size() - 4));
    // The zero that ends the abbreviation table goes onto a copy, so the writer's own table stays
    // open.
    std::vector<uint8_t> ab = abbrev.v;
    ab.push_back(0);
    named_sections sections{{".debug_abbrev", ab}, {".debug_info", info.v}};
    sections.insert(sections.end(), extra.begin(), extra.end());
    return dwarf_elf(sections);
  }
};

// Writes a compilation unit DIE of LANGUAGE (children follow).
void cu_die(unit_writer &w, unsigned language, const char *producer = "test") {
  // The unit is declared with children, so each test closes it with a last end_children() after
  // its own DIEs.
  w.die(DW_TAG_compile_unit, true, {{DW_AT_name, F_string}, {DW_AT_language, F_data2}, {DW_AT_producer, F_string}});
  w.info.str("a.c").u16(language).str(producer);
}

class DwarfCrafted : public KvtShell {
protected:
  std::unique_ptr<temp_file> file;
  dwarf2_cu *cu = nullptr;

  void TearDown() override {
    // A test that stops at a failed assertion leaves its symbols on the global pending lists. They
    // are emptied first, then the debugger lets go of the file, and last the file is deleted.
    really_free_pendings(nullptr);
    run("file");
    file.reset();
  }
  // Loads the unit (with EXTRA sections); its DIEs by offset.
  void load(unit_writer &w, const named_sections &extra = {}) {
    file = std::make_unique<temp_file>(w.elf(extra));
    ASSERT_EQ(run("file " + file->path), "");
    objfile *obj = current_program_space->objfiles;
    ASSERT_NE(obj, nullptr);
    dwarf2_has_info(obj);
    // Opening the file may or may not have listed the units and read their DIEs already. Both
    // steps are done here only when their result is missing, and the test then works on the first
    // unit.
    if (dwarf2_per_objfile->n_comp_units == 0)
      create_all_comp_units(obj);
    dwarf2_per_cu_data *per_cu = dwarf2_per_objfile->all_comp_units[0];
    if (per_cu->cu == nullptr || per_cu->cu->dies == nullptr)
      load_full_comp_unit(per_cu, obj);
    cu = per_cu->cu;
    ASSERT_NE(cu, nullptr);
    // Makes the file-level list the current scope, so a symbol that is not external lands in
    // file_symbols, where the tests look for it.
    cu->list_in_scope = &file_symbols;
    buildsym_init();
    // The limit is raised so that complaints get through. Output and counts are cleared after the
    // loading, so that what complaints_text() returns comes from the test's own calls.
    run("set complaints 1000");
    ui_file_rewind(kvt_stderr);
    clear_complaints(&symfile_complaints, 0, 0);
  }
  die_info *at(uint32_t offset) {
    auto it = cu->die_hash->find(offset);
    return it == cu->die_hash->end() ? nullptr : it->second;
  }
  // Passes on whatever at() finds, so OFFSET must be one that die() returned for the unit now
  // loaded.
  type *type_at(uint32_t offset) { return read_type_die(at(offset), cu); }
  // With the default SHOW a type is printed by its name, as in "over" for a typedef; a SHOW of 1
  // spells out the body, as the enumeration test needs.
  static std::string text(type *t, int show = -1) {
    ui_file *f = mem_fileopen();
    c_print_type(t, "", f, show, 0);
    std::string r = take(f);
    ui_file_delete(f);
    return r;
  }
  static std::string complaints_text() { return take(kvt_stderr); }
};

TEST_F(DwarfCrafted, ArrayDimensionOrderAndBounds) {
  struct row {
    unsigned language;
    const char *producer;
    bool ordering_attr;
    const char *expect;
  } rows[] = {
      {DW_LANG_C99, "clang", false, "int [2][3]"},
      {DW_LANG_Fortran90, "f", false, "int [3][2]"},
      {DW_LANG_Fortran77, "ZUK F77 1.0", false, "int [2][3]"},
      {DW_LANG_C99, "clang", true, "int [3][2]"},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.expect);
    unit_writer w;
    cu_die(w, r.language, r.producer);
    uint32_t int_die = w.die(DW_TAG_base_type, false, {{DW_AT_name, F_string}, {DW_AT_encoding, F_data1}, {DW_AT_byte_size, F_data1}});
    w.info.str("int").u8(5).u8(4);
    std::vector<std::pair<unsigned, unsigned>> attrs{{DW_AT_type, F_ref4}};
    if (r.ordering_attr)
      attrs.push_back({DW_AT_ordering, F_data1});
    uint32_t arr = w.die(DW_TAG_array_type, true, attrs);
    w.info.u32(int_die);
    // The value is written in the same place as its attribute was declared, right after the
    // element type.
    if (r.ordering_attr)
      w.info.u8(1);
    // Two subranges, 0 to 1 and 0 to 2, that is 2 and 3 elements. Their order in the unit is the
    // same in every row; language, producer and the ordering attribute decide how the reader nests
    // them.
    for (unsigned lo_hi : {1u, 2u}) {
      w.die(DW_TAG_subrange_type, false, {{DW_AT_lower_bound, F_data1}, {DW_AT_upper_bound, F_data1}});
      w.info.u8(0).u8(lo_hi);
    }
    w.end_children();
    w.end_children();
    load(w);
    type *t = type_at(arr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(text(t), r.expect);
    // 2 times 3 elements of 4 bytes, whichever way the dimensions are nested.
    EXPECT_EQ(TYPE_LENGTH(t), 24u);
  }
}

TEST_F(DwarfCrafted, SubrangesConstArraysPointersAndChars) {
  unit_writer w;
  cu_die(w, DW_LANG_C99);
  uint32_t int_die = w.die(DW_TAG_base_type, false, {{DW_AT_name, F_string}, {DW_AT_encoding, F_data1}, {DW_AT_byte_size, F_data1}});
  w.info.str("int").u8(5).u8(4);
  uint32_t schar = w.die(DW_TAG_base_type, false, {{DW_AT_name, F_string}, {DW_AT_encoding, F_data1}, {DW_AT_byte_size, F_data1}});
  w.info.str("signed char").u8(6).u8(1);
  uint32_t chr = w.die(DW_TAG_base_type, false, {{DW_AT_name, F_string}, {DW_AT_encoding, F_data1}, {DW_AT_byte_size, F_data1}});
  w.info.str("char").u8(6).u8(1);
  // [1, unknown]: an upper bound computed at run time.
  uint32_t dynamic = w.die(DW_TAG_subrange_type, false, {{DW_AT_type, F_ref4}, {DW_AT_lower_bound, F_data1}, {DW_AT_upper_bound, F_block1}});
  // The values in order: the type, a lower bound of 1, then a block of length 1 holding a single
  // opcode. An upper bound in block form is an expression, not a constant.
  w.info.u32(int_die).u8(1).u8(1).u8(0x30);
  // A count takes the place of an upper bound: low 1 with 4 elements gives a high bound of 1 + 4 -
  // 1 = 4.
  uint32_t counted = w.die(DW_TAG_subrange_type, false, {{DW_AT_type, F_ref4}, {DW_AT_lower_bound, F_data1}, {DW_AT_count, F_data1}});
  w.info.u32(int_die).u8(1).u8(4);
  // The upper bound 0xff fills the one byte of its signed base type, so it has to be read as -1
  // and not as 255.
  uint32_t narrow = w.die(DW_TAG_subrange_type, false, {{DW_AT_type, F_ref4}, {DW_AT_upper_bound, F_data1}});
  w.info.u32(schar).u8(0xff);
  uint32_t arr = w.die(DW_TAG_array_type, true, {{DW_AT_type, F_ref4}});
  w.info.u32(int_die);
  w.die(DW_TAG_subrange_type, false, {{DW_AT_upper_bound, F_data1}});
  w.info.u8(2);
  w.end_children();
  uint32_t const_arr = w.die(DW_TAG_const_type, false, {{DW_AT_type, F_ref4}});
  w.info.u32(arr);
  uint32_t short_ptr = w.die(DW_TAG_pointer_type, false, {{DW_AT_type, F_ref4}, {DW_AT_byte_size, F_data1}});
  w.info.u32(int_die).u8(2);
  // No subrange at all: nothing is known about the size, and the type prints as having zero
  // elements.
  uint32_t unbounded = w.die(DW_TAG_array_type, false, {{DW_AT_type, F_ref4}});
  w.info.u32(int_die);
  w.end_children();
  load(w);

  type *t = type_at(dynamic);
  EXPECT_EQ(TYPE_LOW_BOUND(t), 1);
  // The stored 0 is one below the low bound, as for an empty range. The flag checked next is what
  // tells an unknown bound from a real one.
  EXPECT_EQ(TYPE_HIGH_BOUND(t), 0);
  EXPECT_TRUE(TYPE_HIGH_BOUND_UNDEFINED(t));
  t = type_at(counted);
  EXPECT_EQ(TYPE_LOW_BOUND(t), 1);
  EXPECT_EQ(TYPE_HIGH_BOUND(t), 4);
  EXPECT_EQ(TYPE_HIGH_BOUND(type_at(narrow)), -1);

  // A const array is an array of const elements.
  t = type_at(const_arr);
  EXPECT_EQ(TYPE_CODE(t), TYPE_CODE_ARRAY);
  // The qualifier has moved from the array to its elements. The original array must stay
  // unqualified, which the check on arr confirms: it still prints without const.
  EXPECT_FALSE(TYPE_CONST(t));
  EXPECT_TRUE(TYPE_CONST(TYPE_TARGET_TYPE(t)));
  EXPECT_EQ(text(t), "const int [3]");
  EXPECT_EQ(text(type_at(arr)), "int [3]");

  t = type_at(short_ptr);
  // The odd size is kept as the file gives it; the reader just complains about it.
  EXPECT_EQ(TYPE_LENGTH(t), 2u);
  EXPECT_NE(complaints_text().find("invalid pointer size 2"), std::string::npos);
  EXPECT_EQ(text(type_at(unbounded)), "int [0]");

  // The types char and signed char have the same encoding and size here and differ in name alone.
  // The plain one must come out with no stated sign.
  t = type_at(chr);
  EXPECT_EQ(TYPE_CODE(t), TYPE_CODE_INT);
  EXPECT_TRUE(TYPE_NOSIGN(t));
  EXPECT_EQ(TYPE_CODE(type_at(schar)), TYPE_CODE_INT);
  EXPECT_FALSE(TYPE_NOSIGN(type_at(schar)));
}

// Typedefs naming themselves, directly, through another typedef and
// through a const variant, lose their target with a complaint (a walk to
// the target would never end); a typedef of one of them still resolves.
TEST_F(DwarfCrafted, SelfReferentialTypedefs) {
  unit_writer w;
  cu_die(w, DW_LANG_C99);
  uint32_t self = w.die(DW_TAG_typedef, false, {{DW_AT_name, F_string}, {DW_AT_type, F_ref4}});
  w.info.str("loop");
  w.fill(w.ref_slot(), self);
  uint32_t a = w.die(DW_TAG_typedef, false, {{DW_AT_name, F_string}, {DW_AT_type, F_ref4}});
  w.info.str("ping");
  // Each of ping and pong needs the other's offset, so ping leaves a slot that is filled once pong
  // exists. The pair tick and its const variant is closed the same way.
  size_t a_to = w.ref_slot();
  uint32_t b = w.die(DW_TAG_typedef, false, {{DW_AT_name, F_string}, {DW_AT_type, F_ref4}});
  w.info.str("pong");
  w.fill(w.ref_slot(), a);
  w.fill(a_to, b);
  uint32_t c = w.die(DW_TAG_typedef, false, {{DW_AT_name, F_string}, {DW_AT_type, F_ref4}});
  w.info.str("tick");
  size_t c_to = w.ref_slot();
  uint32_t cc = w.die(DW_TAG_const_type, false, {{DW_AT_type, F_ref4}});
  w.info.u32(c);
  w.fill(c_to, cc);
  uint32_t int_die = w.die(DW_TAG_base_type, false, {{DW_AT_name, F_string}, {DW_AT_encoding, F_data1}, {DW_AT_byte_size, F_data1}});
  w.info.str("int").u8(5).u8(4);
  uint32_t fine = w.die(DW_TAG_typedef, false, {{DW_AT_name, F_string}, {DW_AT_type, F_ref4}});
  w.info.str("fine");
  w.info.u32(int_die);
  uint32_t over = w.die(DW_TAG_typedef, false, {{DW_AT_name, F_string}, {DW_AT_type, F_ref4}});
  w.info.str("over");
  w.info.u32(fine);
  w.end_children();
  load(w);

  for (uint32_t off : {self, a, b, c}) {
    type *t = type_at(off);
    ASSERT_NE(t, nullptr);
    // At most one step before the chain ends.
    type *target = TYPE_TARGET_TYPE(t);
    // Where two typedefs form a loop, one keeps the other as its target and the other has lost its
    // own. One step is therefore allowed, and after it the chain must have ended.
    if (target != nullptr && TYPE_CODE(target) == TYPE_CODE_TYPEDEF)
      target = TYPE_TARGET_TYPE(target);
    EXPECT_TRUE(target == nullptr || TYPE_CODE(target) != TYPE_CODE_TYPEDEF) << off;
    // Printing must finish and still show the name, even though the target is gone.
    EXPECT_NE(text(t).find(TYPE_NAME(t)), std::string::npos) << off;
  }
  std::string said = complaints_text();
  EXPECT_NE(said.find("Self-referential DW_TAG_typedef - DIE at 0x"), std::string::npos) << said;
  // Two typedefs lie between over and int. Chains without a loop must still be followed to their
  // end.
  EXPECT_EQ(TYPE_CODE(check_typedef(type_at(over))), TYPE_CODE_INT);
  EXPECT_EQ(text(type_at(over)), "over");
}

TEST_F(DwarfCrafted, PascalCharactersAreCharacters) {
  unit_writer w;
  cu_die(w, DW_LANG_Pascal83);
  uint32_t chr = w.die(DW_TAG_base_type, false, {{DW_AT_name, F_string}, {DW_AT_encoding, F_data1}, {DW_AT_byte_size, F_data1}});
  w.info.str("char").u8(6).u8(1);
  w.end_children();
  load(w);
  // The same name, encoding and size under C give an integer type, as the test of subranges and
  // characters shows. The language of the unit makes the difference.
  EXPECT_EQ(TYPE_CODE(type_at(chr)), TYPE_CODE_CHAR);
}

TEST_F(DwarfCrafted, BitFieldPositionsAndFieldOrder) {
  // Version 2 matters for the end of this test, where the default accessibility of bases and
  // members is checked.
  unit_writer w(2);
  cu_die(w, DW_LANG_C_plus_plus);
  uint32_t int_die = w.die(DW_TAG_base_type, false, {{DW_AT_name, F_string}, {DW_AT_encoding, F_data1}, {DW_AT_byte_size, F_data1}});
  w.info.str("int").u8(5).u8(4);
  uint32_t base = w.die(DW_TAG_structure_type, false, {{DW_AT_name, F_string}, {DW_AT_byte_size, F_data1}});
  w.info.str("B").u8(4);
  uint32_t s = w.die(DW_TAG_structure_type, true, {{DW_AT_name, F_string}, {DW_AT_byte_size, F_data1}});
  w.info.str("S").u8(8);
  w.die(DW_TAG_inheritance, false, {{DW_AT_type, F_ref4}, {DW_AT_data_member_location, F_block1}});
  w.info.u32(base).u8(2).u8(DW_OP_plus_uconst).u8(0);
  // DW_AT_bit_offset counts from the most significant bit of the storage unit down to the field's
  // top bit. On a little-endian target the position is byte offset * 8 + 32 - bit_offset -
  // bit_size: low gives 32 + 32 - 29 - 3 = 32 and high gives 32 + 32 - 0 - 3 = 61.
  for (auto [name, bit_offset] : {std::pair<const char *, unsigned>{"low", 29}, {"high", 0}}) {
    w.die(DW_TAG_member, false,
          {{DW_AT_name, F_string}, {DW_AT_type, F_ref4}, {DW_AT_byte_size, F_data1}, {DW_AT_bit_size, F_data1},
           {DW_AT_bit_offset, F_data1}, {DW_AT_data_member_location, F_block1}});
    w.info.str(name).u32(int_die).u8(4).u8(3).u8(bit_offset).u8(2).u8(DW_OP_plus_uconst).u8(4);
  }
  w.end_children();
  w.end_children();
  load(w);
  process_die(at(s), cu);
  type *t = type_at(s);
  // The base class counts as a field and comes first, so the two members have indexes 1 and 2.
  ASSERT_EQ(TYPE_NFIELDS(t), 3);
  EXPECT_EQ(TYPE_N_BASECLASSES(t), 1);
  EXPECT_STREQ(TYPE_FIELD_NAME(t, 0), "B");
  EXPECT_STREQ(TYPE_FIELD_NAME(t, 1), "low");
  EXPECT_STREQ(TYPE_FIELD_NAME(t, 2), "high");
  EXPECT_EQ(TYPE_FIELD_BITPOS(t, 1), 32);
  EXPECT_EQ(TYPE_FIELD_BITPOS(t, 2), 32 + 29);
  EXPECT_EQ(TYPE_FIELD_BITSIZE(t, 2), 3u);
  // DWARF 2: a base without accessibility is private, a member public.
  EXPECT_TRUE(TYPE_FIELD_PRIVATE(t, 0));
  EXPECT_FALSE(TYPE_FIELD_PRIVATE(t, 1));
}

TEST_F(DwarfCrafted, ConstantValueForms) {
  unit_writer w;
  cu_die(w, DW_LANG_C99);
  uint32_t schar = w.die(DW_TAG_base_type, false, {{DW_AT_name, F_string}, {DW_AT_encoding, F_data1}, {DW_AT_byte_size, F_data1}});
  w.info.str("signed char").u8(6).u8(1);
  uint32_t llong = w.die(DW_TAG_base_type, false, {{DW_AT_name, F_string}, {DW_AT_encoding, F_data1}, {DW_AT_byte_size, F_data1}});
  w.info.str("long long").u8(5).u8(8);
  uint32_t ptr = w.die(DW_TAG_pointer_type, false, {{DW_AT_type, F_ref4}});
  w.info.u32(schar);
  uint32_t c1 = w.die(DW_TAG_variable, false, {{DW_AT_name, F_string}, {DW_AT_type, F_ref4}, {DW_AT_const_value, F_data1}});
  w.info.str("c1").u32(schar).u8(0xff);
  uint32_t c8 = w.die(DW_TAG_variable, false, {{DW_AT_name, F_string}, {DW_AT_type, F_ref4}, {DW_AT_const_value, F_data8}});
  // Two little-endian words, so the bytes in the section run 01 02 up to 08.
  w.info.str("c8").u32(llong).u32(0x04030201).u32(0x08070605);
  uint32_t ca = w.die(DW_TAG_variable, false, {{DW_AT_name, F_string}, {DW_AT_type, F_ref4}, {DW_AT_const_value, F_addr}});
  w.info.str("ca").u32(ptr).u32(0x12345678);
  uint32_t cs = w.die(DW_TAG_variable, false, {{DW_AT_name, F_string}, {DW_AT_type, F_ref4}, {DW_AT_const_value, F_sdata}});
  w.info.str("cs").u32(llong).sleb(-3);
  uint32_t zero = w.die(DW_TAG_variable, false, {{DW_AT_name, F_string}, {DW_AT_type, F_ref4}, {DW_AT_external, F_flag_present}, {DW_AT_location, F_exprloc}});
  // The expression is 5 bytes long, the opcode and a 4-byte address of 0.
  w.info.str("at_zero").u32(schar).uleb(5).u8(DW_OP_addr).u32(0);
  uint32_t unresolved = w.die(DW_TAG_variable, false, {{DW_AT_name, F_string}, {DW_AT_type, F_ref4}, {DW_AT_external, F_flag_present}});
  w.info.str("elsewhere").u32(schar);
  w.end_children();
  load(w);

  symbol *s = new_symbol(at(c1), nullptr, cu);
  EXPECT_EQ(SYMBOL_CLASS(s), LOC_CONST);
  // The byte 0xff stays 255 although the variable's type is a signed char. Enumerators follow
  // another rule, tested further down, where the same byte over the same type is -1.
  EXPECT_EQ(SYMBOL_VALUE(s), 255);
  s = new_symbol(at(c8), nullptr, cu);
  // An eight-byte data form is kept as raw bytes in the order of the file.
  ASSERT_EQ(SYMBOL_CLASS(s), LOC_CONST_BYTES);
  for (int i = 0; i < 8; i++)
    EXPECT_EQ(SYMBOL_VALUE_BYTES(s)[i], i + 1);
  s = new_symbol(at(ca), nullptr, cu);
  ASSERT_EQ(SYMBOL_CLASS(s), LOC_COMPUTED);
  auto *baton = static_cast<dwarf2_locexpr_baton *>(SYMBOL_LOCATION_BATON(s));
  // A constant given as an address becomes a small location expression: push the address, then
  // DW_OP_stack_value, which says that the address itself is the value and not a place to read
  // from.
  EXPECT_EQ(std::vector<kvt_byte>(baton->data, baton->data + baton->size),
            (std::vector<kvt_byte>{DW_OP_addr, 0x78, 0x56, 0x34, 0x12, DW_OP_stack_value}));
  s = new_symbol(at(cs), nullptr, cu);
  EXPECT_EQ(SYMBOL_VALUE(s), -3);

  // Where symbols go: an address 0 nowhere in the file is no definition;
  // a declaration of an external is found elsewhere.
  new_symbol(at(zero), nullptr, cu);
  s = new_symbol(at(unresolved), nullptr, cu);
  EXPECT_EQ(SYMBOL_CLASS(s), LOC_UNRESOLVED);
  std::vector<std::string> global_names, file_names;
  for (pending *p = global_symbols; p != nullptr; p = p->next)
    for (int i = 0; i < p->nsyms; i++)
      global_names.push_back(SYMBOL_SEARCH_NAME(p->symbol[i]));
  for (pending *p = file_symbols; p != nullptr; p = p->next)
    for (int i = 0; i < p->nsyms; i++)
      file_names.push_back(SYMBOL_SEARCH_NAME(p->symbol[i]));
  EXPECT_EQ(global_names, std::vector<std::string>{"elsewhere"});
  // The four constants are not external, so they went to the list that load() made current, in the
  // order they were created.
  EXPECT_EQ(file_names, (std::vector<std::string>{"c1", "c8", "ca", "cs"}));
  really_free_pendings(nullptr);
}

// Enumerators keep all 64 bits: a signed or unsigned form gives its sign;
// the bits of a data or block form carry the sign of a signed underlying
// type they fill, and stand as they are otherwise.  An enumeration is
// unsigned unless an enumerator is negative, or over an unsigned type.  A
// declaration waits for its definition, as an opaque structure does.
TEST_F(DwarfCrafted, EnumeratorValuesAndDeclarations) {
  unit_writer w;
  cu_die(w, DW_LANG_C_plus_plus);
  auto base = [&](const char *name, unsigned encoding, unsigned size) {
    uint32_t at = w.die(DW_TAG_base_type, false, {{DW_AT_name, F_string}, {DW_AT_encoding, F_data1}, {DW_AT_byte_size, F_data1}});
    w.info.str(name).u8(encoding).u8(size);
    return at;
  };
  // The numbers are the standard DWARF base type encodings: 6 signed char, 5 signed, 7 unsigned.
  uint32_t schar = base("signed char", 6, 1), llong = base("long long", 5, 8);
  uint32_t ullong = base("unsigned long long", 7, 8), int_die = base("int", 5, 4);
  // An enumeration NAME over UNDERLYING (0: none) of SIZE bytes (0: no size).
  auto enumeration = [&](const char *name, uint32_t underlying, unsigned size) {
    // Attributes are declared in the order name, type, size, and the values below must follow it.
    // 0 can mean "none" because no DIE starts at offset 0, where the header is. An UNDERLYING of
    // ~0u makes the type refer to the enumeration itself.
    std::vector<std::pair<unsigned, unsigned>> attrs{{DW_AT_name, F_string}};
    if (underlying != 0)
      attrs.push_back({DW_AT_type, F_ref4});
    if (size != 0)
      attrs.push_back({DW_AT_byte_size, F_data1});
    uint32_t at = w.die(DW_TAG_enumeration_type, true, attrs);
    w.info.str(name);
    if (underlying != 0)
      w.info.u32(underlying == ~0u ? at : underlying);
    if (size != 0)
      w.info.u8(size);
    return at;
  };
  // Writes the DIE up to its name. The caller must add the constant straight away, in the form it
  // passed, before anything else goes into the unit.
  auto enumerator = [&](const char *name, unsigned form) {
    w.die(DW_TAG_enumerator, false, {{DW_AT_name, F_string}, {DW_AT_const_value, form}});
    w.info.str(name);
  };
  uint32_t e_schar = enumeration("S", schar, 1);
  enumerator("M1", F_data1), w.info.u8(0xff);
  enumerator("P127", F_data1), w.info.u8(0x7f);
  w.end_children();
  uint32_t e_llong = enumeration("L", llong, 8);
  // The low word comes first, so these two words are the single bit 63. Over a signed eight-byte
  // type that is the smallest value, while the same bits in the enumeration D below, which has no
  // underlying type, are 9223372036854775808.
  enumerator("Min", F_data8), w.info.u32(0).u32(0x80000000);
  enumerator("Mid", F_sdata), w.info.sleb(0x100000001);
  // A block of 8 bytes that fills the signed type: 0xfffffffffffffffe reads as -2.
  enumerator("Neg", F_block1), w.info.u8(8).u32(0xfffffffe).u32(0xffffffff);
  w.end_children();
  // No size of its own; the length of 8 expected below has to come from the underlying type.
  uint32_t e_ullong = enumeration("U", ullong, 0);
  enumerator("All", F_data8), w.info.u32(0xffffffff).u32(0xffffffff);
  enumerator("Top", F_udata), w.info.uleb(0x8000000000000000);
  w.end_children();
  // Without an underlying type (DWARF 2): the bits as they are.
  uint32_t e_bits = enumeration("D", 0, 8);
  enumerator("Big", F_data8), w.info.u32(0).u32(0x80000000);
  // With no signed type to fill, the byte 0xff stays 255.
  enumerator("Small", F_data1), w.info.u8(0xff);
  w.end_children();
  uint32_t e_signed = enumeration("N", 0, 4);
  enumerator("Neg", F_sdata), w.info.sleb(-5);
  enumerator("P", F_udata), w.info.uleb(7);
  w.end_children();
  // A damaged file's enumeration over itself.
  uint32_t e_self = enumeration("Self", ~0u, 2);
  enumerator("Z", F_data1), w.info.u8(0xff);
  w.end_children();
  // enum class Op : int; only declared.
  uint32_t e_decl = w.die(DW_TAG_enumeration_type, false,
                          {{DW_AT_name, F_string}, {DW_AT_type, F_ref4}, {DW_AT_enum_class, F_flag_present},
                           {DW_AT_declaration, F_flag_present}});
  w.info.str("Op").u32(int_die);
  w.end_children();
  load(w);

  // values holds what is stored in the type, a signed 64-bit number, while text holds what is
  // printed. For an unsigned enumeration the two differ: all 64 bits set are stored as -1 and
  // printed as 18446744073709551615.
  struct {
    uint32_t die;
    const char *text;
    bool is_unsigned;
    unsigned length;
    std::vector<LONGEST> values;
  } cases[] = {
      {e_schar, "enum S {M1 = -1, P127 = 127}", false, 1, {-1, 127}},
      {e_llong, "enum L {Min = -9223372036854775808, Mid = 4294967297, Neg = -2}", false, 8,
       {INT64_MIN, 0x100000001, -2}},
      {e_ullong, "enum U {All = 18446744073709551615, Top = 9223372036854775808}", true, 8, {-1, INT64_MIN}},
      {e_bits, "enum D {Big = 9223372036854775808, Small = 255}", true, 8, {INT64_MIN, 255}},
      {e_signed, "enum N {Neg = -5, P = 7}", false, 4, {-5, 7}},
      {e_self, "enum Self {Z = 255}", true, 2, {255}},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.text);
    process_die(at(c.die), cu);
    type *t = type_at(c.die);
    EXPECT_EQ(text(t, 1), c.text);
    EXPECT_EQ(TYPE_UNSIGNED(t) != 0, c.is_unsigned);
    EXPECT_EQ(TYPE_LENGTH(t), c.length);
    ASSERT_EQ(TYPE_NFIELDS(t), int(c.values.size()));
    for (size_t i = 0; i < c.values.size(); i++)
      EXPECT_EQ(TYPE_FIELD_BITPOS(t, int(i)), c.values[i]);
    EXPECT_FALSE(TYPE_IS_OPAQUE(t));
  }
  // This complaint belongs to Self, whose underlying type is itself an enumeration. The row for it
  // shows that the enumeration stays usable, with its own size of 2.
  EXPECT_NE(complaints_text().find("enumeration over a type that is no integer"), std::string::npos);

  type *op = type_at(e_decl);
  EXPECT_TRUE(TYPE_STUB(op));
  EXPECT_TRUE(TYPE_IS_OPAQUE(op));
  // No size is given in the declaration, so the 4 bytes are those of int.
  EXPECT_EQ(TYPE_LENGTH(op), 4u);
  really_free_pendings(nullptr);
}

TEST_F(DwarfCrafted, StaticLocationDecoder) {
  unit_writer w;
  // The decoder needs a loaded unit to work in but no DIEs beyond the root.
  cu_die(w, DW_LANG_C99);
  w.end_children();
  load(w);
  // Seventy pushes with nothing popped, more than the decoder accepts: it must complain and return
  // 0.
  std::vector<kvt_byte> deep(70, DW_OP_lit1);
  struct row {
    std::vector<kvt_byte> ops;
    CORE_ADDR value;
    const char *complaint;
  } rows[] = {
      {{DW_OP_plus_uconst, 8}, 8, nullptr},
      {{DW_OP_constu, 3}, 3, nullptr},
      {{DW_OP_lit5, DW_OP_lit3, DW_OP_minus}, 2, nullptr},
      {{DW_OP_lit5, DW_OP_dup, DW_OP_plus}, 10, nullptr},
      {{DW_OP_addr, 0x78, 0x56, 0x34, 0x12}, 0x12345678, nullptr},
      {{DW_OP_const1s, 0xff}, 0xffffffff, nullptr},
      {{DW_OP_const2s, 0xfe, 0xff}, 0xfffffffe, nullptr},
      {{DW_OP_reg3}, 3, nullptr},
      {{DW_OP_reg3, DW_OP_lit1}, 1, "location expression too complex"},
      {{DW_OP_fbreg, 0x7c}, 0, "unsupported stack op: 'DW_OP_fbreg'"},
      {{DW_OP_const8u, 1, 0, 0, 0, 0, 0, 0, 0}, 0, "unsupported stack op: 'DW_OP_const8u'"},
      {deep, 0, "location expression too complex"},
      {{DW_OP_plus}, 0, "location expression too complex"},
      {{DW_OP_const4u, 1, 2}, 0, "location expression too complex"},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.value);
    dwarf_block blk{r.ops.size(), r.ops.data()};
    complaints_text();
    EXPECT_EQ(decode_locdesc(&blk, cu), r.value);
    std::string said = complaints_text();
    if (r.complaint != nullptr)
      EXPECT_NE(said.find(r.complaint), std::string::npos) << said;
    else
      EXPECT_EQ(said, "");
  }
}

TEST_F(DwarfCrafted, CxxNamesAndScopes) {
  unit_writer w;
  cu_die(w, DW_LANG_C_plus_plus);
  uint32_t int_die = w.die(DW_TAG_base_type, false, {{DW_AT_name, F_string}, {DW_AT_encoding, F_data1}, {DW_AT_byte_size, F_data1}});
  w.info.str("int").u8(5).u8(4);
  // Two names that producers invent for types without one. For both, dwarf2_name() must report
  // that there is no name.
  uint32_t anon1 = w.die(DW_TAG_structure_type, false, {{DW_AT_name, F_string}, {DW_AT_byte_size, F_data1}});
  w.info.str("._12").u8(1);
  uint32_t anon2 = w.die(DW_TAG_structure_type, false, {{DW_AT_name, F_string}, {DW_AT_byte_size, F_data1}});
  w.info.str("<anonymous struct>").u8(1);
  // template <typename T, int N> struct A; A<int, 3>, and B<A<int, 3>>.
  uint32_t a = w.die(DW_TAG_structure_type, true, {{DW_AT_name, F_string}, {DW_AT_byte_size, F_data1}});
  w.info.str("A").u8(1);
  w.die(DW_TAG_template_type_param, false, {{DW_AT_name, F_string}, {DW_AT_type, F_ref4}});
  w.info.str("T").u32(int_die);
  w.die(DW_TAG_template_value_param, false, {{DW_AT_name, F_string}, {DW_AT_type, F_ref4}, {DW_AT_const_value, F_data1}});
  w.info.str("N").u32(int_die).u8(3);
  w.end_children();
  uint32_t b = w.die(DW_TAG_structure_type, true, {{DW_AT_name, F_string}, {DW_AT_byte_size, F_data1}});
  w.info.str("B").u8(1);
  w.die(DW_TAG_template_type_param, false, {{DW_AT_name, F_string}, {DW_AT_type, F_ref4}});
  w.info.str("T").u32(a);
  w.end_children();
  uint32_t c = w.die(DW_TAG_structure_type, true, {{DW_AT_name, F_string}, {DW_AT_byte_size, F_data1}});
  w.info.str("C").u8(1);
  // The parameter has no type attribute, which is where the placeholder in the expected name of C
  // comes from.
  w.die(DW_TAG_template_type_param, false, {{DW_AT_name, F_string}});
  w.info.str("T");
  w.end_children();
  // namespace N { void f(int); int v; } void N::f(int) {...}
  uint32_t ns = w.die(DW_TAG_namespace, true, {{DW_AT_name, F_string}});
  w.info.str("N");
  uint32_t f_decl = w.die(DW_TAG_subprogram, true, {{DW_AT_name, F_string}, {DW_AT_declaration, F_flag_present}});
  w.info.str("f");
  w.die(DW_TAG_formal_parameter, false, {{DW_AT_type, F_ref4}});
  w.info.u32(int_die);
  w.end_children();
  uint32_t v = w.die(DW_TAG_variable, false, {{DW_AT_name, F_string}, {DW_AT_type, F_ref4}, {DW_AT_external, F_flag_present}});
  w.info.str("v").u32(int_die);
  w.end_children();
  // The definition has no name and lies outside the namespace. It reaches both f and N through its
  // specification, while the parameter list in the physname is int.
  uint32_t f_def = w.die(DW_TAG_subprogram, true, {{DW_AT_specification, F_ref4}});
  w.info.u32(f_decl);
  w.die(DW_TAG_formal_parameter, false, {{DW_AT_name, F_string}, {DW_AT_type, F_ref4}});
  w.info.str("x").u32(int_die);
  // External, like v, but inside a function. It must not be qualified, neither with the function
  // nor with the namespace.
  uint32_t local_static = w.die(DW_TAG_variable, false, {{DW_AT_name, F_string}, {DW_AT_type, F_ref4}, {DW_AT_external, F_flag_present}});
  w.info.str("counter").u32(int_die);
  w.end_children();
  uint32_t anon_ns = w.die(DW_TAG_namespace, false, {});
  // import N; into the unit's scope.
  uint32_t imp = w.die(DW_TAG_imported_module, false, {{DW_AT_import, F_ref4}});
  w.info.u32(ns);
  w.end_children();
  load(w);

  EXPECT_EQ(dwarf2_name(at(anon1), cu), nullptr);
  EXPECT_EQ(dwarf2_name(at(anon2), cu), nullptr);
  EXPECT_STREQ(TYPE_TAG_NAME(type_at(a)), "A<int, 3>");
  // The argument is itself a template, and the two closing brackets are kept apart by a space.
  EXPECT_STREQ(TYPE_TAG_NAME(type_at(b)), "B<A<int, 3> >");
  EXPECT_STREQ(TYPE_TAG_NAME(type_at(c)), "C<UNKNOWN_TYPE>");
  EXPECT_STREQ(dwarf2_full_name(nullptr, at(f_def), cu), "N::f");
  EXPECT_STREQ(dwarf2_physname(nullptr, at(f_def), cu), "N::f(int)");
  EXPECT_STREQ(dwarf2_full_name(nullptr, at(v), cu), "N::v");
  EXPECT_STREQ(dwarf2_full_name(nullptr, at(local_static), cu), "counter");

  // The list of directives is global. It starts empty here so that the checks see just what the
  // two calls add, and it is reset again at the end.
  using_directives = nullptr;
  read_namespace(at(anon_ns), cu);
  ASSERT_NE(using_directives, nullptr);
  // Names in an unnamed namespace are visible around it without qualification. The reader models
  // that as an import into the enclosing scope, here the global one with its empty name.
  EXPECT_STREQ(using_directives->import_src, "(anonymous namespace)");
  EXPECT_STREQ(using_directives->import_dest, "");
  read_import_statement(at(imp), cu);
  // The newest directive is at the head of the list. The null declaration checked next says that
  // the whole namespace is imported, not a single name from it.
  EXPECT_STREQ(using_directives->import_src, "N");
  EXPECT_EQ(using_directives->declaration, nullptr);
  using_directives = nullptr;
  really_free_pendings(nullptr);
}

TEST_F(DwarfCrafted, ClassMethodsVirtualTablesAndMemberFunctionPointers) {
  unit_writer w;
  cu_die(w, DW_LANG_C_plus_plus);
  uint32_t int_die = w.die(DW_TAG_base_type, false, {{DW_AT_name, F_string}, {DW_AT_encoding, F_data1}, {DW_AT_byte_size, F_data1}});
  w.info.str("int").u8(5).u8(4);
  // The containing type says which class holds the virtual table pointer. It is K itself, so its
  // slot is filled once k is known; the pointers to K wait until kptr exists further down.
  uint32_t k = w.die(DW_TAG_class_type, true, {{DW_AT_name, F_string}, {DW_AT_byte_size, F_data1}, {DW_AT_containing_type, F_ref4}});
  w.info.str("K").u8(8);
  size_t self_slot = w.ref_slot();
  uint32_t kptr = 0;
  size_t kptr_slots[3];
  w.die(DW_TAG_member, false, {{DW_AT_name, F_string}, {DW_AT_type, F_ref4}, {DW_AT_data_member_location, F_data1}, {DW_AT_artificial, F_flag_present}});
  w.info.str("_vptr.K").u32(int_die).u8(0);
  // A decoy: the name begins like the table pointer's but lacks the separator after the prefix.
  // The field number 0 expected below shows that it was not taken.
  w.die(DW_TAG_member, false, {{DW_AT_name, F_string}, {DW_AT_type, F_ref4}, {DW_AT_data_member_location, F_data1}});
  w.info.str("_vptrX").u32(int_die).u8(4);
  for (int i = 0; i < 2; i++) {
    // Two overloads of m; the first virtual in slot 3.
    std::vector<std::pair<unsigned, unsigned>> attrs{{DW_AT_name, F_string}, {DW_AT_declaration, F_flag_present}};
    if (i == 0)
      attrs.push_back({DW_AT_vtable_elem_location, F_exprloc});
    w.die(DW_TAG_subprogram, true, attrs);
    w.info.str("m");
    if (i == 0)
      w.info.uleb(2).u8(DW_OP_constu).u8(3);
    // The object pointer is marked artificial. That makes the method a non-static one, and it is
    // left out of the printed parameter list.
    w.die(DW_TAG_formal_parameter, false, {{DW_AT_type, F_ref4}, {DW_AT_artificial, F_flag_present}});
    kptr_slots[i] = w.ref_slot();
    if (i == 1) {
      w.die(DW_TAG_formal_parameter, false, {{DW_AT_type, F_ref4}});
      w.info.u32(int_die);
    }
    w.end_children();
  }
  // A static member function: no object pointer.
  w.die(DW_TAG_subprogram, false, {{DW_AT_name, F_string}, {DW_AT_declaration, F_flag_present}});
  w.info.str("s");
  w.end_children();
  kptr = w.die(DW_TAG_pointer_type, false, {{DW_AT_type, F_ref4}});
  w.info.u32(k);
  // struct { void (*__pfn)(K *); int __delta; }
  uint32_t fn_type = w.die(DW_TAG_subroutine_type, true, {});
  w.die(DW_TAG_formal_parameter, false, {{DW_AT_type, F_ref4}});
  kptr_slots[2] = w.ref_slot();
  w.end_children();
  uint32_t fn_ptr = w.die(DW_TAG_pointer_type, false, {{DW_AT_type, F_ref4}});
  w.info.u32(fn_type);
  uint32_t pmf = w.die(DW_TAG_structure_type, true, {{DW_AT_byte_size, F_data1}});
  w.info.u8(8);
  w.die(DW_TAG_member, false, {{DW_AT_name, F_string}, {DW_AT_type, F_ref4}, {DW_AT_data_member_location, F_data1}});
  w.info.str("__pfn").u32(fn_ptr).u8(0);
  w.die(DW_TAG_member, false, {{DW_AT_name, F_string}, {DW_AT_type, F_ref4}, {DW_AT_data_member_location, F_data1}});
  w.info.str("__delta").u32(int_die).u8(4);
  w.end_children();
  // A declaration of class D holding a definition of D::E.
  uint32_t d = w.die(DW_TAG_class_type, true, {{DW_AT_name, F_string}, {DW_AT_declaration, F_flag_present}});
  w.info.str("D");
  w.die(DW_TAG_structure_type, true, {{DW_AT_name, F_string}, {DW_AT_byte_size, F_data1}});
  w.info.str("E").u8(4);
  w.die(DW_TAG_member, false, {{DW_AT_name, F_string}, {DW_AT_type, F_ref4}, {DW_AT_data_member_location, F_data1}});
  w.info.str("e").u32(int_die).u8(0);
  w.end_children();
  w.end_children();
  w.end_children();
  // Both offsets are known now. This must happen before load(), which copies the section bytes
  // into the file.
  w.fill(self_slot, k);
  for (size_t slot : kptr_slots)
    w.fill(slot, kptr);
  load(w);

  EXPECT_EQ(error_of([&] {
              process_die(at(k), cu);
              // The physnames checked below are worked out in this separate step after the class
              // has been processed, so it has to run before they are read.
              compute_delayed_physnames(cu);
            }),
            "");
  type *t = nullptr;
  EXPECT_EQ(error_of([&] { t = type_at(k); }), "");
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(TYPE_DECLARED_CLASS(t));
  EXPECT_EQ(TYPE_VPTR_FIELDNO(t), 0);
  EXPECT_EQ(TYPE_VPTR_BASETYPE(t), t);
  ASSERT_EQ(TYPE_NFN_FIELDS(t), 2);
  EXPECT_STREQ(TYPE_FN_FIELDLIST_NAME(t, 0), "m");
  ASSERT_EQ(TYPE_FN_FIELDLIST_LENGTH(t, 0), 2);
  fn_field *m = TYPE_FN_FIELDLIST1(t, 0);
  // The table slot 3 is stored with 2 added; a plain 3 here would stand for slot 1.
  EXPECT_EQ(m[0].voffset, 5u);
  EXPECT_STREQ(m[0].physname, "K::m()");
  EXPECT_STREQ(m[1].physname, "K::m(int)");
  EXPECT_EQ(m[0].fcontext, t);
  EXPECT_TRUE(TYPE_FN_FIELD_STATIC_P(TYPE_FN_FIELDLIST1(t, 1), 0));
  // DWARF 3 and later: a class's members are private by default.
  EXPECT_TRUE(TYPE_FIELD_PRIVATE(t, 1));
  EXPECT_TRUE(m[0].is_private);

  // The size of a method pointer is the C++ ABI's.
  EXPECT_EQ(run("set cp-abi zuk-v3"), "");
  EXPECT_EQ(error_of([&] { process_die(at(pmf), cu); }), "");
  run("set cp-abi auto");
  EXPECT_EQ(TYPE_CODE(type_at(pmf)), TYPE_CODE_METHODPTR);

  // Processing K and the method pointer may have queued symbols. They are dropped first, so that
  // the list gathered below comes from D alone.
  really_free_pendings(nullptr);
  EXPECT_EQ(error_of([&] { process_die(at(d), cu); }), "");
  std::vector<std::string> names;
  for (pending *list : {file_symbols, global_symbols})
    for (pending *p = list; p != nullptr; p = p->next)
      for (int i = 0; i < p->nsyms; i++)
        names.push_back(SYMBOL_SEARCH_NAME(p->symbol[i]));
  // D is only declared and yields no symbol, yet the definition nested in it must still be found,
  // under its qualified name.
  EXPECT_EQ(names, std::vector<std::string>{"D::E"});
  really_free_pendings(nullptr);
}

// Members defined out of their classes are tied to their declarations:
// two unnamed classes (lambdas) whose members share one physname each
// get their own definition; a declaration with two definitions (the
// versions of a constructor) is left to be found by name.
TEST_F(DwarfCrafted, MemberDefinitionsBelongToTheirDeclarations) {
  unit_writer w;
  cu_die(w, DW_LANG_C_plus_plus);
  uint32_t int_die = w.die(DW_TAG_base_type, false, {{DW_AT_name, F_string}, {DW_AT_encoding, F_data1}, {DW_AT_byte_size, F_data1}});
  w.info.str("int").u8(5).u8(4);
  uint32_t auto_die = w.die(DW_TAG_unspecified_type, false, {{DW_AT_name, F_string}});
  w.info.str("auto");
  // Classes 0 and 1 are unnamed, each with "auto operator()(int)"; class
  // 2 is K with "K()".
  uint32_t classes[3], decls[3];
  for (int c = 0; c < 3; c++) {
    if (c < 2) {
      classes[c] = w.die(DW_TAG_class_type, true, {{DW_AT_byte_size, F_data1}});
      w.info.u8(1);
      decls[c] = w.die(DW_TAG_subprogram, true, {{DW_AT_name, F_string}, {DW_AT_type, F_ref4}, {DW_AT_declaration, F_flag_present}});
      w.info.str("operator()").u32(auto_die);
      w.die(DW_TAG_formal_parameter, false, {{DW_AT_type, F_ref4}});
      w.info.u32(int_die);
    } else {
      classes[c] = w.die(DW_TAG_class_type, true, {{DW_AT_name, F_string}, {DW_AT_byte_size, F_data1}});
      w.info.str("K").u8(1);
      decls[c] = w.die(DW_TAG_subprogram, true, {{DW_AT_name, F_string}, {DW_AT_declaration, F_flag_present}});
      w.info.str("K");
    }
    w.end_children();
    w.end_children();
  }
  // The definitions, the second class's first; K's twice over.
  struct {
    // of is an index into decls and says which class the definition belongs to. Since the second
    // class comes first, pairing definitions with classes by position would give the wrong result.
    int of;
    uint32_t low;
  } defs[] = {{1, 0x8000}, {0, 0x8100}, {2, 0x8200}, {2, 0x8300}};
  uint32_t def_dies[4];
  for (int d = 0; d < 4; d++) {
    def_dies[d] = w.die(DW_TAG_subprogram, false, {{DW_AT_specification, F_ref4}, {DW_AT_low_pc, F_addr}, {DW_AT_high_pc, F_data4}, {DW_AT_type, F_ref4}});
    w.info.u32(decls[defs[d].of]).u32(defs[d].low).u32(0x40).u32(int_die);
  }
  w.end_children();
  load(w);

  // The order is classes, then definitions, then the delayed physnames; the links between members
  // and definitions are read after all three.
  for (uint32_t c : classes)
    EXPECT_EQ(error_of([&] { process_die(at(c), cu); }), "");
  for (uint32_t d : def_dies)
    EXPECT_EQ(error_of([&] { process_die(at(d), cu); }), "");
  compute_delayed_physnames(cu);
  fn_field *members[3];
  for (int c = 0; c < 3; c++) {
    type *t = type_at(classes[c]);
    ASSERT_EQ(TYPE_NFN_FIELDS(t), 1);
    members[c] = TYPE_FN_FIELDLIST1(t, 0);
  }
  // Found by name, the two would be one function.
  EXPECT_STREQ(TYPE_FN_FIELD_PHYSNAME(members[0], 0), TYPE_FN_FIELD_PHYSNAME(members[1], 0));
  for (int c = 0; c < 2; c++) {
    symbol *def = TYPE_FN_FIELD_DEFINITION(members[c], 0);
    ASSERT_NE(def, nullptr) << c;
    // Class 0 was defined second, at 0x8100, and class 1 first, at 0x8000. Swapped addresses would
    // mean that the shared physname had decided the match.
    EXPECT_EQ(BLOCK_START(SYMBOL_BLOCK_VALUE(def)), c == 0 ? 0x8100u : 0x8000u);
    // The declaration says auto; the definition what it returns.
    EXPECT_TRUE(is_deduced_placeholder_type(TYPE_TARGET_TYPE(TYPE_FN_FIELD_TYPE(members[c], 0))));
    EXPECT_EQ(TYPE_CODE(TYPE_TARGET_TYPE(SYMBOL_TYPE(def))), TYPE_CODE_INT);
  }
  // Two definitions claim the constructor's declaration, at 0x8200 and 0x8300. Neither may win, so
  // the link stays null.
  EXPECT_EQ(TYPE_FN_FIELD_DEFINITION(members[2], 0), nullptr);
  really_free_pendings(nullptr);
}

// The empty ranges a linker leaves for code it discarded (at a small
// placeholder address) bound nothing: the unit spans its own code only,
// and a function whose every range is empty has no code.
TEST_F(DwarfCrafted, EmptyRangesBoundNothing) {
  dw_bytes ranges;
  // At 0: the unit's code, a discarded function's range and a second
  // piece.  At 32: the discarded function's own list.
  ranges.u32(0x1000).u32(0x1010).u32(1).u32(1).u32(0x1020).u32(0x1030).u32(0).u32(0);
  // The first list is four pairs of 8 bytes, so this one starts at 32, the offset given to the
  // function gone.
  ranges.u32(1).u32(1).u32(0).u32(0);
  unit_writer w;
  uint32_t unit = w.die(DW_TAG_compile_unit, true, {{DW_AT_name, F_string}, {DW_AT_language, F_data2}, {DW_AT_low_pc, F_addr}, {DW_AT_ranges, F_data4}});
  w.info.str("a.c").u16(DW_LANG_C_plus_plus).u32(0).u32(0);
  uint32_t gone = w.die(DW_TAG_subprogram, false, {{DW_AT_name, F_string}, {DW_AT_ranges, F_data4}});
  w.info.str("gone").u32(32);
  w.end_children();
  load(w, {{".debug_ranges", ranges.v}});
  // Sets the base address that the range offsets are added to. The unit's low address is 0, so
  // here the offsets are the addresses themselves.
  dwarf2_find_base_address(at(unit), cu);
  CORE_ADDR low = 0, high = 0;
  // The result -1 stands for a unit in several pieces, whose low and high are just the outer
  // limits. Counting the empty pair (1, 1) would have pulled low down to 1. The 0 for the second
  // DIE means no bounds.
  EXPECT_EQ(dwarf2_get_pc_bounds(at(unit), &low, &high, cu, nullptr), -1);
  EXPECT_EQ(low, 0x1000u);
  EXPECT_EQ(high, 0x1030u);
  EXPECT_EQ(dwarf2_get_pc_bounds(at(gone), &low, &high, cu, nullptr), 0);
}

TEST_F(DwarfCrafted, JavaAndFortranNames) {
  {
    unit_writer w;
    cu_die(w, DW_LANG_Java);
    uint32_t k = w.die(DW_TAG_class_type, true, {{DW_AT_name, F_string}, {DW_AT_byte_size, F_data1}});
    w.info.str("K").u8(4);
    uint32_t init = w.die(DW_TAG_subprogram, false, {{DW_AT_name, F_string}});
    w.info.str("<init>");
    w.end_children();
    w.end_children();
    load(w);
    (void)k;
    // A Java constructor is called <init> in the unit and takes the name of its class.
    EXPECT_STREQ(dwarf2_name(at(init), cu), "K");
  }
  unit_writer w;
  cu_die(w, DW_LANG_Fortran90);
  uint32_t int_die = w.die(DW_TAG_base_type, false, {{DW_AT_name, F_string}, {DW_AT_encoding, F_data1}, {DW_AT_byte_size, F_data1}});
  w.info.str("integer").u8(5).u8(4);
  w.die(DW_TAG_module, true, {{DW_AT_name, F_string}});
  w.info.str("geom");
  uint32_t plain = w.die(DW_TAG_variable, false, {{DW_AT_name, F_string}, {DW_AT_type, F_ref4}, {DW_AT_external, F_flag_present}});
  w.info.str("radius").u32(int_die);
  // This variable brings its own linkage name, which must win over the one composed from module
  // and variable, as happens for radius.
  uint32_t linked = w.die(DW_TAG_variable, false, {{DW_AT_name, F_string}, {DW_AT_type, F_ref4}, {DW_AT_external, F_flag_present}, {DW_AT_linkage_name, F_string}});
  w.info.str("area").u32(int_die).str("geom_mp_area_");
  w.end_children();
  w.end_children();
  load(w);
  // The linkage name and the name shown to the user are built differently from the same two parts,
  // geom and radius.
  EXPECT_STREQ(dwarf2_physname(nullptr, at(plain), cu), "__geom_MOD_radius");
  EXPECT_STREQ(dwarf2_full_name(nullptr, at(plain), cu), "geom::radius");
  EXPECT_STREQ(dwarf2_physname(nullptr, at(linked), cu), "geom_mp_area_");
}

} // namespace

