// The stabs reader on the writer-built fixture (tests/fixtures/stabs):
// partial tables per source file with their includes and dependencies,
// lines and blocks after expansion, and damaged copies of the file, each
// giving its complaint or error and never a crash.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "kvt/stabs/stabs.h"
#include "kvt/stabs/stabsread.h"
#include "kvt/symtab/buildsym.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/value/kvttypes.h"
#include "kvt/symtab/psymtab.h"
#include "kvt/target/progspace.h"
#include "tests/unit/kvt/kvt_shell.h"

namespace {

const char kFixture[] = "stabs/stabs-arm4t.elf";

std::vector<uint8_t> slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  // The test fails here, with the reason, rather than reading past the bytes.
  if (!in)
    throw std::runtime_error(path + ": cannot be read");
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

class Stabs : public SymbolReadShell {
protected:
  std::string copy;
  int loads = 0;
  void SetUp() override {
    SymbolReadShell::SetUp();
    copy = "/tmp/kvt-stabs-" + std::to_string(getpid()) + ".elf";
  }
  void TearDown() override {
    SymbolReadShell::TearDown();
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

// Numbers of stab strings: octal after a leading 0, overflow reported as
// the octal number's width, garbage as -1.
TEST_F(Stabs, HugeNumbers) {
  struct Case {
    const char *text;
    int end;
    int twos;
    long value;
    int bits;
    const char *rest;
  } cases[] = {
      {"127;", ';', 0, 127, 0, ""},
      {"-128;", ';', 0, -128, 0, ""},
      {"017;", ';', 0, 15, 0, ""},
      {"0;x", ';', 0, 0, 0, "x"},
      {"42", ';', 0, 42, 0, ""},
      {"42x", ';', 0, 0, -1, "42x"},
      {"12", 0, 0, 12, 0, ""},
      {"12)", 0, 0, 12, 0, ")"},
      // Values are 32 bits: 2^31 wraps; past 2^31 + 9 a decimal number
      // overflows, which it cannot report as a width; octal can.
      {"2147483648;", ';', 0, -2147483648L, 0, ""},
      {"4294967295;", ';', 0, 0, -1, ""},
      {"037777777777;", ';', 0, 0, 32, ""},
      // 64-bit bounds of a long long in octal: 64 and 63 bits.
      {"01000000000000000000000;", ';', 0, 0, 64, ""},
      {"0777777777777777777777;", ';', 0, 0, 63, ""},
      {"-01000000000000000000000;", ';', 0, 0, 65, ""},
      // All ones in 64 bits, read as two's complement: -1.
      {"01777777777777777777777;", ';', 64, -1, 0, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    const char *p = c.text;
    int bits = 99;
    long v = read_huge_number(&p, c.end, &bits, c.twos);
    EXPECT_EQ(bits, c.bits);
    if (bits == 0) {
      EXPECT_EQ(v, c.value);
    }
    if (bits != -1) {
      EXPECT_STREQ(p, c.rest);
    }
  }
}

// Stab strings into symbols and types, the cases of the format one by one.
TEST_F(Stabs, StabStringsGiveTheirTypes) {
  ASSERT_EQ(load(slurp(kFixture)), "");
  objfile *o = symfile_objfile;
  start_stabs();
  stabs_objfile_state *st = dbx_objfile_state(o);
  ASSERT_NE(st, nullptr);
  struct Case {
    const char *stab;
    type_code code;
    int length;
    bool is_unsigned;
  } cases[] = {
      {"int:t(0,1)=r(0,1);-2147483648;2147483647;", TYPE_CODE_INT, 4, false},
      {"char:t(0,2)=r(0,2);0;127;", TYPE_CODE_INT, 1, false},
      {"unsigned char:t(0,3)=r(0,3);0;255;", TYPE_CODE_INT, 1, true},
      {"float:t(0,4)=r(0,1);4;0;", TYPE_CODE_FLT, 4, false},
      {"complex float:t(0,5)=r(0,5);4;0;", TYPE_CODE_COMPLEX, 8, false},
      {"void:t(0,6)=(0,6)", TYPE_CODE_VOID, 1, false},
      {"long long:t(0,7)=@s64;r(0,7);01000000000000000000000;0777777777777777777777;",
       TYPE_CODE_INT, 8, false},
      {"unsigned long long:t(0,8)=@s64;r(0,8);0;01777777777777777777777;", TYPE_CODE_INT, 8, true},
      {"ten:t(0,9)=ar(0,1);0;9;(0,2)", TYPE_CODE_ARRAY, 10, false},
      {"ptr:t(0,10)=*(0,1)", TYPE_CODE_PTR, 4, false},
      {"bits:t(0,11)=bu8;0;12;", TYPE_CODE_INT, 1, true},
      {"dbl:t(0,12)=R2;8;", TYPE_CODE_FLT, 8, false},
      {"pair:T(0,13)=s8a:(0,1),0,32;b:(0,2),32,8;;", TYPE_CODE_STRUCT, 8, false},
      {"sign:T(0,14)=eNEG:-1,POS:1,;", TYPE_CODE_ENUM, 4, false},
      // A number defined as another: a typedef of int.
      {"myint:t(0,15)=(0,1)", TYPE_CODE_TYPEDEF, 0, false},
      // The plain number form, defined as itself: void.
      {"t41:t41=41", TYPE_CODE_VOID, 1, false},
      // A number defined a second time: the error type, the first stays.
      {"again:t(0,1)=*(0,2)", TYPE_CODE_ERROR, 0, false},
      {"cint:t(0,16)=k(0,17)=r(0,17);-2147483648;2147483647;", TYPE_CODE_INT, 4, false},
      // The classic unsigned int: an upper bound of 2^32 - 1 in octal.
      {"unsigned int:t(0,18)=r(0,18);0;037777777777;", TYPE_CODE_INT, 4, true},
      // A bound that is not a number makes the array adjustable: 0 to -1.
      {"adj:t(0,19)=ar(0,1);x;9;(0,2)", TYPE_CODE_ARRAY, 0, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.stab);
    symbol *sym = define_symbol(0, c.stab, 0, N_LSYM, o);
    ASSERT_NE(sym, nullptr);
    type *t = SYMBOL_TYPE(sym);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(TYPE_CODE(t), c.code);
    if (c.code != TYPE_CODE_TYPEDEF && c.code != TYPE_CODE_ERROR) {
      EXPECT_EQ(static_cast<int>(TYPE_LENGTH(t)), c.length);
    }
    if (c.code == TYPE_CODE_INT) {
      EXPECT_EQ(TYPE_UNSIGNED(t) != 0, c.is_unsigned);
    }
  }
  // The enumeration's constants are symbols of the file, with its type.
  int typenums[2] = {0, 14};
  type *sign = *dbx_lookup_type(typenums, o);
  ASSERT_EQ(TYPE_NFIELDS(sign), 2);
  EXPECT_STREQ(TYPE_FIELD_NAME(sign, 0), "NEG");
  EXPECT_EQ(TYPE_FIELD_BITPOS(sign, 0), -1);
  EXPECT_FALSE(TYPE_UNSIGNED(sign));
  // Member b of pair sits at bit 32, not a bit field.
  typenums[1] = 13;
  type *pair = *dbx_lookup_type(typenums, o);
  ASSERT_EQ(TYPE_NFIELDS(pair), 2);
  EXPECT_EQ(TYPE_FIELD_BITPOS(pair, 1), 32);
  EXPECT_EQ(TYPE_FIELD_BITSIZE(pair, 1), 0);

  // Built-in numbers: -9 is "unsigned", asked twice the same type; -35 is
  // unknown.
  int neg9[2] = {0, -9}, neg3[2] = {0, -3}, neg35[2] = {0, -35};
  type *u = *dbx_lookup_type(neg9, o);
  EXPECT_STREQ(TYPE_NAME(u), "unsigned");
  EXPECT_EQ(TYPE_LENGTH(u), 4u);
  EXPECT_TRUE(TYPE_UNSIGNED(u));
  EXPECT_EQ(*dbx_lookup_type(neg3, o), *dbx_lookup_type(neg3, o));
  take(kvt_stderr);
  type *bad = *dbx_lookup_type(neg35, o);
  EXPECT_EQ(TYPE_CODE(bad), TYPE_CODE_ERROR);
  run("echo \\n");
  EXPECT_NE(take(kvt_stderr).find("Unknown builtin type -35"), std::string::npos);

  // A type of include file 1: its slot 3 in that file's vector.
  int saved_files = n_this_object_header_files;
  int saved_first = this_object_header_files[1];
  st->header_files = static_cast<stabs_header_file *>(
      xrealloc(st->header_files, (st->n_header_files + 1) * sizeof(stabs_header_file)));
  stabs_header_file *h = &st->header_files[st->n_header_files];
  h->name = xstrdup("x.h");
  h->instance = 0;
  h->length = 10;
  h->vector = static_cast<type **>(xcalloc(10, sizeof(type *)));
  this_object_header_files[1] = st->n_header_files++;
  st->n_allocated_header_files = st->n_header_files;
  n_this_object_header_files = 2;
  symbol *x = define_symbol(0, "x:t(1,3)=*(0,1)", 0, N_LSYM, o);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(h->vector[3], SYMBOL_TYPE(x));
  EXPECT_EQ(TYPE_CODE(h->vector[3]), TYPE_CODE_PTR);
  // File 5 is not numbered: a complaint and the error type.
  symbol *y = define_symbol(0, "y:t(0,20)=(5,2)", 0, N_LSYM, o);
  ASSERT_NE(y, nullptr);
  run("echo \\n");
  EXPECT_NE(take(kvt_stderr).find("type number (5,2) out of range"), std::string::npos);
  // A type number beyond the string table: never a table that size.
  symbol *w = define_symbol(0, "w:t(0,999999999)=*(0,1)", 0, N_LSYM, o);
  ASSERT_NE(w, nullptr);
  run("echo \\n");
  EXPECT_NE(take(kvt_stderr).find("type number (0,999999999) out of range"), std::string::npos);
  this_object_header_files[1] = saved_first;
  n_this_object_header_files = saved_files;

  // Damaged strings end in the error type with the complaint.
  for (const char *bad_stab : {"z:t(0,30)=ar(0,1)0;9;(0,2)", "z:t(0,31)=Q", "z:t(0,32)=s8a:(0,1);;",
                               "z:t(0,33)=xs", "z:t(0,34)=r(0,1);4x;0;"}) {
    SCOPED_TRACE(bad_stab);
    symbol *z = define_symbol(0, bad_stab, 0, N_LSYM, o);
    ASSERT_NE(z, nullptr);
    run("echo \\n");
    std::string err = take(kvt_stderr);
    // A member without its bit position keeps its type, with a complaint.
    EXPECT_TRUE(TYPE_CODE(SYMBOL_TYPE(z)) == TYPE_CODE_ERROR ||
                err.find("couldn't parse type") != std::string::npos ||
                err.find("bad structure-type format") != std::string::npos)
        << err;
  }
  really_free_pendings(nullptr);
  end_stabs();
}

// C++ classes in stab strings: bases (virtual or not, with visibility),
// data members by visibility, the "$vf" abbreviation, method groups with
// virtual, static and const overloads, destructors split from the other
// methods, old-style operator names, member pointers, method types and
// prototyped functions; damaged forms end in the error type.
TEST_F(Stabs, ClassesFromStabStrings) {
  ASSERT_EQ(load(slurp(kFixture)), "");
  // Destructors are told by their physical names in the ABI's mangling.
  run("set cp-abi zuk-v3");
  objfile *o = symfile_objfile;
  start_stabs();
  auto def = [&](const char *stab) {
    symbol *sym = define_symbol(0, stab, 0, N_LSYM, o);
    EXPECT_NE(sym, nullptr) << stab;
    return sym != nullptr ? SYMBOL_TYPE(sym) : nullptr;
  };
  def("int:t(0,1)=r(0,1);-2147483648;2147483647;");
  def("void:t(0,2)=(0,2)");
  take(kvt_stderr);

  // A base with a virtual-table pointer found by the "~%" note.
  type *a = def("A:Tt(0,3)=s8_vptr.A:(0,4)=*(0,1),0,32;x:(0,1),32,32;"
                "f::(0,5)=#(0,3),(0,1),(0,6)=*(0,3),(0,2);:_ZN1A1fEv;2A*0;(0,3);;;~%(0,3);");
  ASSERT_EQ(TYPE_CODE(a), TYPE_CODE_STRUCT);
  EXPECT_EQ(TYPE_LENGTH(a), 8u);
  EXPECT_EQ(TYPE_VPTR_FIELDNO(a), 0);
  EXPECT_EQ(TYPE_VPTR_BASETYPE(a), a);
  ASSERT_EQ(TYPE_NFN_FIELDS(a), 1);
  EXPECT_STREQ(TYPE_FN_FIELDLIST_NAME(a, 0), "f");
  fn_field *f = TYPE_FN_FIELDLIST1(a, 0);
  EXPECT_STREQ(TYPE_FN_FIELD_PHYSNAME(f, 0), "_ZN1A1fEv");
  EXPECT_TRUE(TYPE_FN_FIELD_VIRTUAL_P(f, 0));
  EXPECT_EQ(TYPE_FN_FIELD_VOFFSET(f, 0), 0);
  EXPECT_EQ(TYPE_FN_FIELD_FCONTEXT(f, 0), a);
  type *mt = TYPE_FN_FIELD_TYPE(f, 0);
  ASSERT_EQ(TYPE_CODE(mt), TYPE_CODE_METHOD);
  EXPECT_EQ(TYPE_DOMAIN_TYPE(mt), a);
  EXPECT_EQ(TYPE_NFIELDS(mt), 1); // this; the closing void dropped
  EXPECT_FALSE(TYPE_VARARGS(mt));

  // A derived class: virtual protected base, private member, a static
  // member, a const method, a static method, a destructor beside another
  // overload (moved to its own group before it), and an old operator.
  type *b = def("B:Tt(0,7)=s16!1,111,(0,3);y:/0(0,1),64,32;n:/2(0,1):_ZN1B1nE;"
                "g::(0,8)=#(0,7),(0,1),(0,9)=*(0,7),(0,2);:_ZNK1B1gEv;2B.;"
                "s::(0,10)=#(0,7),(0,1),(0,2);:_ZN1B1sEv;1A?;"
                "B::(0,11)=#(0,7),(0,2),(0,9),(0,2);:_ZN1BD1Ev;2A.(0,11):_ZN1BC1Ev;2A.;"
                "op$::pl.(0,12)=#(0,7),(0,7),(0,9),(0,7),(0,2);:__pl__1BG1B;2A.;;~%(0,3);");
  ASSERT_EQ(TYPE_CODE(b), TYPE_CODE_STRUCT) << take(kvt_stderr);
  EXPECT_EQ(TYPE_N_BASECLASSES(b), 1);
  EXPECT_TRUE(BASETYPE_VIA_VIRTUAL(b, 0));
  EXPECT_TRUE(TYPE_FIELD_PROTECTED(b, 0));
  EXPECT_STREQ(TYPE_BASECLASS_NAME(b, 0), "A");
  EXPECT_EQ(TYPE_BASECLASS_BITPOS(b, 0), 1);
  EXPECT_TRUE(TYPE_FIELD_PRIVATE(b, 1));
  EXPECT_EQ(TYPE_FIELD_BITPOS(b, 1), 64);
  EXPECT_STREQ(TYPE_FIELD_STATIC_PHYSNAME(b, 2), "_ZN1B1nE");
  EXPECT_EQ(TYPE_VPTR_BASETYPE(b), a);
  ASSERT_EQ(TYPE_NFN_FIELDS(b), 5);
  EXPECT_EQ(TYPE_NFN_FIELDS_TOTAL(b), 5);
  const char *names[] = {"g", "s", "~B", "B", "operator+"};
  for (int i = 0; i < 5; i++)
    EXPECT_STREQ(TYPE_FN_FIELDLIST_NAME(b, i), names[i]) << i;
  EXPECT_TRUE(TYPE_FN_FIELD_CONST(TYPE_FN_FIELDLIST1(b, 0), 0));
  EXPECT_TRUE(TYPE_FN_FIELD_STATIC_P(TYPE_FN_FIELDLIST1(b, 1), 0));
  EXPECT_TRUE(TYPE_FN_FIELD_PROTECTED(TYPE_FN_FIELDLIST1(b, 1), 0));
  EXPECT_STREQ(TYPE_FN_FIELD_PHYSNAME(TYPE_FN_FIELDLIST1(b, 2), 0), "_ZN1BD1Ev");
  EXPECT_EQ(TYPE_FN_FIELDLIST_LENGTH(b, 3), 1);
  // The constructor stayed in the group of the destructor's own type.
  EXPECT_EQ(TYPE_FN_FIELD_TYPE(TYPE_FN_FIELDLIST1(b, 3), 0),
            TYPE_FN_FIELD_TYPE(TYPE_FN_FIELDLIST1(b, 2), 0));

  // The "$vf" abbreviation names the pointer after the class given.
  type *c = def("C:T(0,13)=s4$vf(0,3):(0,4),0;;~%(0,13);");
  ASSERT_EQ(TYPE_CODE(c), TYPE_CODE_STRUCT);
  EXPECT_STREQ(TYPE_FIELD_NAME(c, 0), "_vptr$A");
  EXPECT_TRUE(TYPE_FIELD_PRIVATE(c, 0));
  EXPECT_EQ(TYPE_VPTR_FIELDNO(c), 0);

  struct Case {
    const char *stab;
    type_code code;
    int nfields;
  } cases[] = {
      {"mp:t(0,20)=@(0,3),(0,1)", TYPE_CODE_MEMBERPTR, 0},
      {"stubm:t(0,21)=##(0,1);", TYPE_CODE_METHOD, 0},
      {"vm:t(0,22)=#(0,3),(0,1),(0,6),(0,1);", TYPE_CODE_METHOD, 2},
      {"pf:t(0,23)=g(0,1)(0,1)(0,1)#", TYPE_CODE_FUNC, 2},
      {"pv:t(0,24)=g(0,1)(0,2)#", TYPE_CODE_FUNC, 0},
      // Damaged: a base that is the class itself, a member without ':',
      // a physical name without ';', an operator without '.', a method
      // type without ',', a virtual note whose pointer is missing.
      {"bad1:T(0,30)=s4!1,020,(0,30);;", TYPE_CODE_ERROR, 0},
      {"bad2:T(0,31)=s4x", TYPE_CODE_ERROR, 0},
      {"bad3:T(0,32)=s4f::(0,5):_ZN1A1fEv", TYPE_CODE_ERROR, 0},
      {"bad4:T(0,33)=s4op$::+;", TYPE_CODE_ERROR, 0},
      {"bad5:t(0,34)=#(0,3)(0,1);", TYPE_CODE_ERROR, 0},
      {"bad6:T(0,35)=s4x:(0,1),0,32;;~%(0,35);", TYPE_CODE_ERROR, 0},
      {"bad7:T(0,36)=s4!99999,", TYPE_CODE_ERROR, 0},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.stab);
    type *t = def(k.stab);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(TYPE_CODE(t), k.code);
    if (k.code != TYPE_CODE_ERROR && k.code != TYPE_CODE_MEMBERPTR) {
      EXPECT_EQ(TYPE_NFIELDS(t), k.nfields);
    }
  }
  int mp[2] = {0, 20};
  type *memptr = *dbx_lookup_type(mp, o);
  EXPECT_EQ(TYPE_DOMAIN_TYPE(memptr), a);
  EXPECT_TRUE(TYPE_VARARGS(*dbx_lookup_type(std::array<int, 2>{0, 22}.data(), o)));

  // Complaints that leave the class readable.
  take(kvt_stderr);
  type *d = def("D:T(0,40)=s4!1,7x0,(0,3);;");
  EXPECT_EQ(TYPE_CODE(d), TYPE_CODE_STRUCT);
  run("echo \\n");
  std::string err = take(kvt_stderr);
  EXPECT_NE(err.find("Unknown virtual character `7' for baseclass"), std::string::npos) << err;
  EXPECT_NE(err.find("Unknown visibility `x' for baseclass"), std::string::npos) << err;
  type *e = def("E:T(0,41)=s4m::(0,5):_ZN1E1mEv;2Q;;");
  EXPECT_EQ(TYPE_CODE(e), TYPE_CODE_STRUCT);
  run("echo \\n");
  err = take(kvt_stderr);
  EXPECT_NE(err.find("const/volatile indicator missing, got 'Q'"), std::string::npos) << err;
  EXPECT_NE(err.find("member function type missing, got 'Q'"), std::string::npos) << err;
  really_free_pendings(nullptr);
  end_stabs();
  run("set cp-abi auto");
}

// The local symbols that give a file's data and bss starts: damaged, a
// complaint each and the file still read.
TEST_F(Stabs, FileSectionSymbols) {
  std::vector<uint8_t> elf = slurp("stabs/stabs-rel-arm4t.elf");
  section_at symtab = find_section(elf, ".symtab"), strtab = find_section(elf, ".strtab");
  ASSERT_NE(symtab.header, 0u);
  uint32_t symsize = get32(elf, symtab.header + 20);
  // The symbol entry named NAME, and the string offset of a name.
  auto entry = [&](const char *name) -> size_t {
    for (size_t at = symtab.contents; at < symtab.contents + symsize; at += 16)
      if (strcmp(reinterpret_cast<const char *>(&elf[strtab.contents + get32(elf, at)]), name) == 0)
        return at;
    return 0;
  };
  size_t file_sym = entry("stabs-rel.c"), bss_sym = entry("Bbss.bss"), data_sym = entry("Ddata.data");
  ASSERT_TRUE(file_sym != 0 && bss_sym != 0 && data_sym != 0);

  struct Case {
    const char *what;
    void (*damage)(std::vector<uint8_t> &, size_t file_sym, size_t bss_sym, size_t data_sym);
    const char *complaints[2];
  } cases[] = {
      {"no file symbol before them",
       [](std::vector<uint8_t> &e, size_t f, size_t, size_t) { e[f + 12] = 0; /* STT_NOTYPE */ },
       {"elf/stab section information Ddata.data without a preceding file symbol",
        "elf/stab section information missing for stabs-rel.c"}},
      {"one section named twice",
       [](std::vector<uint8_t> &e, size_t, size_t b, size_t d) { put32(e, b, get32(e, d)); },
       {"duplicated elf/stab section information for stabs-rel.c", nullptr}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> copy = elf;
    c.damage(copy, file_sym, bss_sym, data_sym);
    std::string out = load(copy);
    out += run("info scope main");
    run("echo \\n");
    out += take(kvt_stderr);
    for (const char *text : c.complaints) {
      if (text != nullptr) {
        EXPECT_NE(out.find(text), std::string::npos) << out;
      }
    }
    EXPECT_NE(out.find("Symbol count is in static storage"), std::string::npos) << out;
  }
}

// After expansion: functions, typed globals with their addresses from the
// minimal symbols, tags, enumerators and parameters.
TEST_F(Stabs, SymbolsAfterExpansion) {
  ASSERT_EQ(load(slurp(kFixture)), "");
  EXPECT_EQ(run("ptype struct point"), "type = struct point {\n    int x;\n    int y;\n}\n");
  EXPECT_EQ(run("info address counter"), "Symbol \"counter\" is static storage at address 0x18020.\n");
  EXPECT_EQ(run("print counter"), "$1 = 42\n");
  EXPECT_EQ(run("print/d BLUE"), "$2 = 2\n");
  EXPECT_EQ(run("ptype mode"), "type = enum {SLOW, FAST}\n");
  EXPECT_EQ(run("whatis helper_static"), "type = int (void)\n");
  EXPECT_EQ(run("print sizeof(hidden)"), "$3 = 1\n");
  EXPECT_EQ(run("break util"), "Breakpoint 1 at 0x801c: file stabs-util.c, line 5.\n");
  run("delete");
  EXPECT_EQ(run("maintenance check-symtabs"), "");
}

} // namespace
