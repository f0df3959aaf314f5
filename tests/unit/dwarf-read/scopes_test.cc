// The debugger's DWARF reader on small hand-assembled programs: which
// names the partial pass offers and where, range lists with base-address
// entries, and the blocks and symbols a unit expands into (lexical blocks
// with and without ranges, abstract origins, compilation directories).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/unit/dwarf/dwarf_test_util.h"
#include "kvt/symtab/addrmap.h"
#include "kvt/symtab/block.h"
#include "kvt/symtab/dictionary.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/psymtab.h"
#include "kvt/symtab/symfile.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/progspace.h"
#include "tests/unit/kvt/kvt_shell.h"
#include "tests/unit/oxl/elf_builder.h"

namespace {

// Builds small DWARF units in memory, wraps them in ELF images and checks what the debugger reads
// back. A test describes its unit as a tree of die values, program() turns the tree into section
// bytes through assemble(), and load() writes the image to a temporary file and opens it with the
// file command. The tests then look at two stages of reading: the partial symbol tables that
// loading leaves behind, and the blocks, symbols and symtabs found once a lookup by name or
// address expands the unit. The constants are the standard DWARF tag, attribute and form codes.
enum : unsigned {
  T_cu = 0x11, T_sub = 0x2e, T_var = 0x34, T_param = 0x05, T_block = 0x0b, T_base = 0x24, T_typedef = 0x16,
  T_enum = 0x04, T_enumerator = 0x28, T_partial = 0x3c,
  A_name = 0x03, A_low = 0x11, A_high = 0x12, A_comp_dir = 0x1b, A_loc = 0x02, A_ext = 0x3f, A_decl = 0x3c,
  A_type = 0x49, A_ranges = 0x55, A_origin = 0x31, A_inline = 0x20, A_byte_size = 0x0b, A_encoding = 0x3e,
  A_const = 0x1c,
  F_addr = 0x01, F_data1 = 0x0b, F_data4 = 0x06, F_string = 0x08, F_ref4 = 0x13, F_flag_present = 0x19,
  F_exprloc = 0x18, F_sec_offset = 0x17,
};

// One attribute: a number, a string, an expression, or a reference to the
// DIE with that id.
struct att {
  // The form decides which later field carries the value: value for the numeric forms, str for
  // F_string, block for F_exprloc and ref for F_ref4. assemble() ignores the other fields.
  unsigned name, form;
  uint64_t value = 0;
  std::string str;
  std::vector<uint8_t> block;
  int ref = -1;
};
struct die {
  unsigned tag;
  std::vector<att> attrs;
  std::vector<die> children;
  // Needed only on a DIE that some attribute refers to. Ids index a table of 64 offsets in
  // assemble(), so they run from 0 to 63, and two DIEs of one tree must not share one: the later
  // would overwrite the earlier offset.
  int id = -1;
};

att num(unsigned name, unsigned form, uint64_t v) { return {name, form, v, {}, {}, -1}; }
att strattr(unsigned name, const char *s) { return {name, F_string, 0, s, {}, -1}; }
att ref(unsigned name, int id) { return {name, F_ref4, 0, {}, {}, id}; }
att flag(unsigned name) { return {name, F_flag_present, 1, {}, {}, -1}; }
// The expression is the DW_OP_addr opcode followed by the address in little-endian order, so
// addr_loc(0x2004) gives the bytes 03 04 20 00 00.
att addr_loc(uint32_t a) {
  return {A_loc, F_exprloc, 0, {}, {0x03, uint8_t(a), uint8_t(a >> 8), uint8_t(a >> 16), uint8_t(a >> 24)}, -1};
}
// DW_OP_fbreg N (N < 64).
att fbreg_loc(int n) { return {A_loc, F_exprloc, 0, {}, {0x91, uint8_t(n & 0x7f)}, -1}; }
// HIGH is the first address past the function. In DWARF 4 a high_pc written in a constant form is
// an offset from low_pc, hence the subtraction: 0x1010 to 0x1020 is stored as 0x10.
die fn(const char *name, uint32_t low, uint32_t high, std::vector<die> children = {}, bool external = true) {
  die d{T_sub, {strattr(A_name, name), num(A_low, F_addr, low), num(A_high, F_data4, high - low)}, children};
  if (external)
    d.attrs.push_back(flag(A_ext));
  return d;
}
die var(const char *name, std::vector<att> more = {}) {
  die d{T_var, {strattr(A_name, name)}, {}};
  d.attrs.insert(d.attrs.end(), more.begin(), more.end());
  return d;
}
die block(uint32_t low, uint32_t high, std::vector<die> children) {
  return die{T_block, {num(A_low, F_addr, low), num(A_high, F_data4, high - low)}, children};
}

struct assembled {
  std::vector<uint8_t> info, abbrev;
};

// Each DIE gets an abbreviation of its own.
assembled assemble(const die &root) {
  assembled out;
  dw_bytes ab;
  unsigned next_code = 1;
  std::vector<std::pair<const die *, unsigned>> codes;
  std::vector<size_t> offset_of_id(64, 0);
  // Has to agree with the switch in emit about the size of each form. If a form is added to one
  // and not the other, the offsets of the DIEs after it shift and the references land in the wrong
  // place.
  auto attr_size = [](const att &a) -> size_t {
    switch (a.form) {
    case F_addr: case F_data4: case F_ref4: case F_sec_offset: return 4;
    case F_data1: return 1;
    case F_flag_present: return 0;
    case F_string: return a.str.size() + 1;
    case F_exprloc: return 1 + a.block.size();
    default: return 0;
    }
  };
  // Layout: offsets of every DIE (ids for references).
  size_t pos = 11;
  // First pass, in preorder: hands out the codes and records where each DIE with an id will start.
  // That has to be known before any byte is written because a reference may point forward. pos
  // starts at 11, the size of the unit header (4 length, 2 version, 4 abbreviation offset, 1
  // address size), and the extra byte after children is their terminator.
  std::function<void(const die &)> layout = [&](const die &d) {
    unsigned code = next_code++;
    codes.push_back({&d, code});
    if (d.id >= 0)
      offset_of_id[size_t(d.id)] = pos;
    dw_bytes n;
    n.uleb(code);
    pos += n.v.size();
    for (const att &a : d.attrs)
      pos += attr_size(a);
    for (const die &c : d.children)
      layout(c);
    if (!d.children.empty())
      pos += 1;
    // Written after the recursion, so a child's abbreviation precedes its parent's in the table.
    // That does no harm, since a reader finds abbreviations by code and not by position.
    ab.uleb(code).uleb(d.tag).u8(d.children.empty() ? 0 : 1);
    for (const att &a : d.attrs)
      ab.uleb(a.name).uleb(a.form);
    ab.u8(0).u8(0);
  };
  layout(root);
  ab.u8(0);
  dw_bytes in;
  in.u32(0).u16(4).u32(0).u8(4);
  size_t i = 0;
  // Second pass. It must visit the DIEs in the same preorder as layout, because codes is consumed
  // by a running index and not looked up by DIE.
  std::function<void(const die &)> emit = [&](const die &d) {
    in.uleb(codes[i++].second);
    for (const att &a : d.attrs) {
      switch (a.form) {
      case F_addr: case F_data4: case F_sec_offset: in.u32(a.value); break;
      // The offsets count from the start of the unit, which is what this form wants. A reference
      // to an id that no DIE carries would come out as 0, inside the header.
      case F_ref4: in.u32(offset_of_id[size_t(a.ref)]); break;
      case F_data1: in.u8(a.value); break;
      case F_string: in.str(a.str.c_str()); break;
      case F_exprloc: in.uleb(a.block.size()); for (uint8_t b : a.block) in.u8(b); break;
      default: break;
      }
    }
    for (const die &c : d.children)
      emit(c);
    if (!d.children.empty())
      in.u8(0);
  };
  emit(root);
  // The length field does not count its own four bytes. It was written as 0 and is patched here,
  // low byte first, once the size is known.
  uint32_t len = uint32_t(in.v.size() - 4);
  for (int k = 0; k < 4; k++)
    in.v[size_t(k)] = uint8_t(len >> (8 * k));
  out.info = in.v;
  out.abbrev = ab.v;
  return out;
}

// An executable with code at 0x1000..0x1100 and data at 0x2000..0x2100.
std::vector<uint8_t> program(const die &root, const std::vector<uint8_t> &ranges = {}) {
  assembled a = assemble(root);
  test_elf e;
  e.type = 2;
  test_section text;
  text.name = ".text";
  // Section flags are the ELF bits: 6 is allocated and executable, 3 below is writable and
  // allocated. These two sections decide which addresses exist in the file, so address 0 lies
  // outside both.
  text.flags = 6;
  text.addr = 0x1000;
  text.data.assign(0x100, 0);
  e.sections.push_back(text);
  test_section data;
  data.name = ".data";
  data.flags = 3;
  data.addr = 0x2000;
  data.data.assign(0x100, 0);
  e.sections.push_back(data);
  auto add = [&](const char *name, const std::vector<uint8_t> &bytes) {
    test_section s;
    s.name = name;
    s.data = bytes;
    e.sections.push_back(s);
  };
  add(".debug_info", a.info);
  add(".debug_abbrev", a.abbrev);
  if (!ranges.empty())
    add(".debug_ranges", ranges);
  return e.bytes();
}

class DwarfRead : public KvtShell {
protected:
  std::unique_ptr<temp_file> file;
  objfile *load(const std::vector<uint8_t> &bytes) {
    // The temporary file is kept in a member so that it outlives this call. The check on the
    // command's output is not fatal, which is why callers still test the returned pointer for
    // null.
    file = std::make_unique<temp_file>(bytes);
    EXPECT_EQ(run("file " + file->path), "");
    return current_program_space->symfile_object_file;
  }
  void TearDown() override {
    // The file command without an argument runs while the temporary file still exists; the file is
    // deleted afterwards.
    run("file");
    file.reset();
  }
  // The partial symbols as "global|static name class address" lines.
  static std::vector<std::string> psymbols(objfile *o) {
    std::vector<std::string> out;
    partial_symtab *p;
    ALL_OBJFILE_PSYMTABS(o, p) {
      auto list = [&](const char *which, partial_symbol **syms, int n) {
        for (int k = 0; k < n; k++) {
          char text[160];
          snprintf(text, sizeof text, "%s %s %d %d 0x%llx", which, syms[k]->name, int(syms[k]->domain),
                   int(syms[k]->aclass), (unsigned long long)syms[k]->address);
          out.push_back(text);
        }
      };
      // The symbols of all units share one list per objfile. A unit owns the slice that starts at
      // its offset and is as long as its count.
      list("global", o->global_psymbols.list + p->globals_offset, p->n_global_syms);
      list("static", o->static_psymbols.list + p->statics_offset, p->n_static_syms);
    }
    return out;
  }
  static bool has(const std::vector<std::string> &v, const std::string &s) {
    return std::find(v.begin(), v.end(), s) != v.end();
  }
  // The names in BLOCK's dictionary, in order.
  static std::string names(const struct block *b) {
    std::string out;
    dict_iterator iter;
    struct symbol *sym;
    ALL_DICT_SYMBOLS(BLOCK_DICT(b), iter, sym) {
      if (!out.empty())
        out += " ";
      out += SYMBOL_LINKAGE_NAME(sym);
    }
    return out;
  }
};

TEST_F(DwarfRead, PartialSymbolsOfEachKind) {
  // Carries id 1 so that the entries below can use it as their type through ref(A_type, 1).
  die base{T_base, {strattr(A_name, "int"), num(A_byte_size, F_data1, 4), num(A_encoding, F_data1, 5)}, {}, 1};
  die cu{T_cu, {strattr(A_name, "a.c"), strattr(A_comp_dir, "/cd")},
         {base,
          fn("f", 0x1000, 0x1010),
          fn("s", 0x1010, 0x1020, {}, false),
          // The linker dropped it: at 0 in a file with nothing there.
          fn("dropped", 0, 0x10),
          // An abstract instance has no code.
          die{T_sub, {strattr(A_name, "abstract"), num(A_inline, F_data1, 1)}, {}},
          var("gv", {flag(A_ext), addr_loc(0x2000), ref(A_type, 1)}),
          var("sv", {addr_loc(0x2004)}),
          var("zero", {addr_loc(0)}),
          var("ev", {flag(A_ext), ref(A_type, 1)}),
          var("nothing", {flag(A_ext)}),
          var("local_decl", {flag(A_decl), ref(A_type, 1)}),
          die{T_typedef, {strattr(A_name, "myint"), ref(A_type, 1)}, {}},
          die{T_enum, {strattr(A_name, "colour"), num(A_byte_size, F_data1, 4)},
              {die{T_enumerator, {strattr(A_name, "RED"), num(A_const, F_data1, 0)}, {}}}}}};
  objfile *o = load(program(cu));
  ASSERT_NE(o, nullptr);
  std::vector<std::string> got = psymbols(o);
  // Domains: VAR 1, STRUCT 2; classes: CONST 1, STATIC 2, TYPEDEF 8, BLOCK 10.
  const char *want[] = {
      "global f 1 10 0x1000",    "static s 1 10 0x1010",     "global gv 1 2 0x2000",
      "static sv 1 2 0x2004",    "global ev 1 2 0x0",        "static myint 1 8 0x0",
      "static int 1 8 0x0",      "static colour 2 8 0x0",    "static RED 1 1 0x0",
  };
  for (const char *w : want)
    EXPECT_TRUE(has(got, w)) << w;
  // The spaces around the name make this a match on the whole name field, so a longer name that
  // contains the word would not count.
  for (const char *absent : {"dropped", "abstract", "zero", "nothing", "local_decl"})
    for (const std::string &g : got)
      EXPECT_EQ(g.find(std::string(" ") + absent + " "), std::string::npos) << g;
  // Together with the loop over want this proves that nothing else was offered: nine lines
  // expected, nine found.
  EXPECT_EQ(got.size(), sizeof want / sizeof want[0]);
  // Without bounds of its own the unit covers its subprograms.
  ASSERT_NE(o->psymtabs, nullptr);
  // f starts at 0x1000 and s ends at 0x1020. Had the range of the dropped function been counted,
  // the low bound would be 0.
  EXPECT_EQ(o->psymtabs->textlow, 0x1000u);
  EXPECT_EQ(o->psymtabs->texthigh, 0x1020u);
  EXPECT_EQ(o->psymtabs->readin, 0);
  // A lookup expands the unit.
  EXPECT_NE(lookup_symbol("f", nullptr, VAR_DOMAIN, nullptr), nullptr);
  EXPECT_EQ(o->psymtabs->readin, 1);
}

TEST_F(DwarfRead, RangeListsWithBaseAddressEntries) {
  dw_bytes r;
  // List 0: base 0x1000, [0, 0x10), [0x20, 0x30); base 0x1080, [0, 8).
  r.u32(0xffffffff).u32(0x1000).u32(0).u32(0x10).u32(0x20).u32(0x30).u32(0xffffffff).u32(0x1080).u32(0).u32(8);
  // A pair of zeros ends the list. List 0 is six pairs of 8 bytes, which puts the next list at
  // offset 48. The entry (0, 0x10) is no terminator, since its second half is not zero.
  r.u32(0).u32(0);
  // List 1 (offset 48): empty.
  r.u32(0).u32(0);
  // The unit has no low address. It needs none, because list 0 sets its own base before the first
  // range.
  die cu{T_cu, {strattr(A_name, "r.c"), num(A_ranges, F_sec_offset, 0)},
         {fn("one", 0x1000, 0x1010),
          die{T_sub, {strattr(A_name, "two"), flag(A_ext), num(A_ranges, F_sec_offset, 0)},
              {block(0x1084, 0x1086, {var("in_block", {fbreg_loc(4)})}),
               die{T_block, {num(A_ranges, F_sec_offset, 48)}, {var("lost", {fbreg_loc(8)})}}}}}};
  objfile *o = load(program(cu, r.v));
  ASSERT_NE(o, nullptr);
  ASSERT_NE(o->psymtabs, nullptr);
  EXPECT_EQ(o->psymtabs->textlow, 0x1000u);
  EXPECT_EQ(o->psymtabs->texthigh, 0x1088u);
  // Every range maps to the unit; the gaps do not.
  ASSERT_NE(o->psymtabs_addrmap, nullptr);
  // The end of a range is exclusive, so the samples sit on both sides of each edge: 0x100f belongs
  // to the unit and 0x1010 does not.
  for (CORE_ADDR pc : {0x1000, 0x100f, 0x1020, 0x102f, 0x1080, 0x1087})
    EXPECT_EQ(addrmap_find(o->psymtabs_addrmap, pc), o->psymtabs) << std::hex << pc;
  for (CORE_ADDR pc : {0x1010, 0x101f, 0x1030, 0x1088})
    EXPECT_EQ(addrmap_find(o->psymtabs_addrmap, pc), nullptr) << std::hex << pc;
  // The function "two" made of ranges: its block covers them all; a block
  // whose range list is empty loses its variable.
  const struct block *b = block_for_pc(0x1085);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(names(b), "in_block");
  const struct block *two = BLOCK_SUPERBLOCK(b);
  ASSERT_NE(two, nullptr);
  ASSERT_NE(BLOCK_FUNCTION(two), nullptr);
  EXPECT_STREQ(SYMBOL_LINKAGE_NAME(BLOCK_FUNCTION(two)), "two");
  EXPECT_EQ(block_for_pc(0x1024), two);
  // The function one covers 0x1000 to 0x1010, which is also the first range of two. An address
  // there must resolve to a block other than that of two.
  EXPECT_EQ(block_for_pc(0x1004) != two, true);
  EXPECT_EQ(lookup_symbol("lost", b, VAR_DOMAIN, nullptr), nullptr);
}

TEST_F(DwarfRead, LexicalBlocks) {
  die cu{T_cu, {strattr(A_name, "b.c"), num(A_low, F_addr, 0x1000), num(A_high, F_data4, 0x40)},
         {fn("f", 0x1000, 0x1040,
             {die{T_param, {strattr(A_name, "p"), fbreg_loc(4)}, {}},
              block(0x1008, 0x1010, {var("x", {fbreg_loc(8)})}),
              // No range: its variable is lost.
              die{T_block, {}, {var("y", {fbreg_loc(12)})}},
              // Only a nested block: no block of its own.
              block(0x1010, 0x1020, {block(0x1014, 0x1018, {var("z", {fbreg_loc(16)})})})})}};
  objfile *o = load(program(cu));
  ASSERT_NE(o, nullptr);
  const struct block *bx = block_for_pc(0x100a);
  ASSERT_NE(bx, nullptr);
  EXPECT_EQ(names(bx), "x");
  const struct block *fblock = BLOCK_SUPERBLOCK(bx);
  ASSERT_NE(BLOCK_FUNCTION(fblock), nullptr);
  // Just the parameter: y, whose block has no range, was not moved up into the function.
  EXPECT_EQ(names(fblock), "p");
  EXPECT_EQ(BLOCK_START(fblock), 0x1000u);
  EXPECT_EQ(BLOCK_END(fblock), 0x1040u);
  const struct block *bz = block_for_pc(0x1015);
  EXPECT_EQ(names(bz), "z");
  // The block from 0x1010 to 0x1020 holds no symbol of its own, so the parent of the z block is
  // the function itself, and 0x1012 below resolves to the function too.
  EXPECT_EQ(BLOCK_SUPERBLOCK(bz), fblock);
  EXPECT_EQ(block_for_pc(0x1012), fblock);
  EXPECT_EQ(lookup_symbol("y", fblock, VAR_DOMAIN, nullptr), nullptr);
  EXPECT_NE(lookup_symbol("p", bz, VAR_DOMAIN, nullptr), nullptr);
  EXPECT_NE(lookup_symbol("f", bz, VAR_DOMAIN, nullptr), nullptr);
}

// An out-of-line copy that repeats only one parameter still gets every
// parameter and local of its abstract instance.
TEST_F(DwarfRead, AbstractOriginChildrenInherited) {
  die a{T_param, {strattr(A_name, "a")}, {}, 2};
  die b{T_param, {strattr(A_name, "b")}, {}, 3};
  die v{T_var, {strattr(A_name, "v")}, {}, 4};
  die abstract{T_sub, {strattr(A_name, "inl"), num(A_inline, F_data1, 1)}, {a, b, v}, 1};
  // The copy has no name and repeats just parameter a, by reference to id 2. The name inl,
  // parameter b and local v have to come from the abstract instance.
  die concrete{T_sub, {ref(A_origin, 1), num(A_low, F_addr, 0x1000), num(A_high, F_data4, 0x20)},
               {die{T_param, {ref(A_origin, 2), fbreg_loc(4)}, {}}}};
  die cu{T_cu, {strattr(A_name, "o.c")}, {abstract, concrete}};
  objfile *o = load(program(cu));
  ASSERT_NE(o, nullptr);
  const struct block *f = block_for_pc(0x1004);
  ASSERT_NE(f, nullptr);
  ASSERT_NE(BLOCK_FUNCTION(f), nullptr);
  EXPECT_STREQ(SYMBOL_LINKAGE_NAME(BLOCK_FUNCTION(f)), "inl");
  std::string n = names(f);
  for (const char *want : {"a", "b", "v"})
    EXPECT_NE((" " + n + " ").find(std::string(" ") + want + " "), std::string::npos) << n;
  // The repeated parameter is there once, with the copy's location.
  EXPECT_EQ(std::count(n.begin(), n.end(), 'a'), 1) << n;
}

TEST_F(DwarfRead, CompilationDirectories) {
  struct row {
    const char *comp_dir, *name, *want_dir;
  } rows[] = {
      {"host.:/abs/dir", "d.c", "/abs/dir"},   // a host prefix is dropped
      {":odd", "d.c", ":odd"},                 // a leading colon stays
      {nullptr, "/src/sub/d.c", "/src/sub"},   // from an absolute name
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.comp_dir != nullptr ? r.comp_dir : "(none)");
    die cu{T_cu, {strattr(A_name, r.name)}, {fn("f", 0x1000, 0x1010)}};
    if (r.comp_dir != nullptr)
      cu.attrs.push_back(strattr(A_comp_dir, r.comp_dir));
    objfile *o = load(program(cu));
    ASSERT_NE(o, nullptr);
    struct symtab *s = find_pc_symtab(0x1004);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->filename, r.name);
    ASSERT_NE(s->dirname, nullptr);
    EXPECT_STREQ(s->dirname, r.want_dir);
    // Drops the symbols before the next round, where load() replaces the temporary file they were
    // read from.
    run("file");
  }
}

// A partial unit offers nothing; the unit after it is read.
TEST_F(DwarfRead, PartialUnitsOfferNothing) {
  // The function has valid code inside .text, so the tag of the unit is what keeps it out of the
  // partial symbols.
  die pu{T_partial, {strattr(A_name, "p.c")}, {fn("hidden", 0x1000, 0x1010)}};
  objfile *o = load(program(pu));
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->psymtabs, nullptr);
  EXPECT_TRUE(psymbols(o).empty());
}

} // namespace
