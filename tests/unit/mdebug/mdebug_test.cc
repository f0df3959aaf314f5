// The ECOFF reader over symbolic information built record by record with
// the test swap record: two C files (a structure, an enumeration, an array,
// a typedef, functions with parameters, locals and nested blocks, line
// bytes, a cross-file type reference and a dependency), a stabs-in-ECOFF
// file, the same information in an ELF ".mdebug" section, and damaged
// copies that end in complaints or an error.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kvt/mdebug/mdebugread.h"
#include "kvt/stabs/stabs.h"
#include "kvt/symtab/block.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/psymtab.h"
#include "kvt/symtab/symfile.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/progspace.h"
#include "kvt/utils.h"
#include "kvt/value/kvttypes.h"
#include "tests/unit/kvt/kvt_shell.h"
#include "tests/unit/mdebug/ecoff_testvec.h"

namespace {

using namespace mdt;

const std::vector<ecoff_test_section> sections = {
    {".text", 0x1000, 0x100, SEC_ALLOC | SEC_LOAD | SEC_CODE | SEC_HAS_CONTENTS},
    {".data", 0x2000, 0x40, SEC_ALLOC | SEC_LOAD | SEC_DATA | SEC_HAS_CONTENTS},
    {".bss", 0x3000, 0x40, SEC_ALLOC},
};

// Symbol numbers the damaged copies refer to.
struct program {
  mdebug_info_builder b;
  unsigned main_sym, main_end_word, grid_sym; // grid_sym: an external symbol
};

// main.c: struct point {int x, y;}, enum colour {RED, BLUE = 2},
// typedef struct point pt, int grid[3], main (argc, i; a block holding j
// from 0x1008 to 0x100c; lines 10, 11, 16 at 0x1000, 0x1004, 0x1014),
// static helper (void, line 30), static counter.  util.c: util (struct
// point *p in register 4), its type found in main.c.  Externals: main,
// grid, util, gcount (no file) and an undefined one.
program make_program() {
  program r;
  mdebug_file f("main.c");
  unsigned t_int = f.tir(btInt);
  f.rfds = {0, 1};
  f.add("main.c", 0, stFile, scText, 23);
  unsigned point = f.add("point", 8, stBlock, scInfo, 5);
  f.add("x", 0, stMember, scInfo, t_int);
  f.add("y", 32, stMember, scInfo, t_int);
  f.add("point", 0, stEnd, scInfo);
  f.add("colour", 4, stBlock, scInfo, 9);
  f.add("RED", 0, stMember, scInfo);
  f.add("BLUE", 2, stMember, scInfo);
  f.add("colour", 0, stEnd, scInfo);
  unsigned t_pt = f.tir(btStruct);
  f.rndx(0, point);
  f.add("pt", 0, stTypedef, scInfo, t_pt);
  unsigned t_grid = f.tir(btInt, {tqArray});
  f.rndx(0, t_int);
  f.word(0);
  f.word(2);
  f.word(32);
  r.main_end_word = f.word(19);
  f.tir(btInt);
  r.main_sym = f.add("main", 0x1000, stProc, scText, r.main_end_word);
  f.add("argc", 8, stParam, scAbs, t_int);
  f.add("i", static_cast<uint32_t>(-8), stLocal, scAbs, t_int);
  f.add("", 4, stBlock, scText, 17);
  f.add("", 8, stBlock, scText, 16);
  f.add("j", static_cast<uint32_t>(-12), stLocal, scAbs, t_int);
  f.add("", 12, stEnd, scText);
  f.add("", 0, stEnd, scText);
  f.add("main", 0x20, stEnd, scText);
  unsigned helper_end = f.word(21);
  f.tir(btVoid);
  f.add("helper", 0x1020, stStaticProc, scText, helper_end);
  f.add("helper", 0x10, stEnd, scText);
  f.add("counter", 0x3000, stStatic, scBss, t_int);
  f.add("main.c", 0, stEnd, scText);
  f.adr = 0x1000;
  f.lines = {0x00, 0x13, 0x8f, 0x00, 0x05, 0x03};
  f.proc(0x1000, static_cast<int32_t>(r.main_sym), 10, 16, 0);
  f.proc(0x1020, 19, 30, 30, 5);
  r.b.files.push_back(f);

  mdebug_file u("util.c");
  u.rfds = {1, 0};
  unsigned t_ptr = u.tir(btStruct, {tqPtr});
  u.rndx(1, point);
  unsigned util_end = u.word(4);
  u.tir(btInt);
  u.add("util.c", 0, stFile, scText, 5);
  u.add("util", 0x1040, stProc, scText, util_end);
  u.add("p", 4, stParam, scRegister, t_ptr);
  u.add("util", 8, stEnd, scText);
  u.add("util.c", 0, stEnd, scText);
  u.adr = 0x1040;
  u.lines = {0x01};
  u.proc(0x1040, 1, 40, 40, 0);
  r.b.files.push_back(u);

  r.b.external("main", 0, 0x1000, stProc, scText);
  r.grid_sym = 1;
  r.b.external("grid", 0, 0x2000, stGlobal, scData, t_grid);
  r.b.external("util", 1, 0x1040, stProc, scText);
  r.b.external("gcount", -1, 0x3010, stGlobal, scBss);
  r.b.external("elsewhere", 0, 0, stProc, scUndefined);
  return r;
}

class MdebugRead : public SymbolReadShell {
protected:
  // Reads ABFD as the program's symbols; what reading printed, or
  // "error: " and the message.
  std::string load(oxl *abfd) {
    run("file");
    take(kvt_stderr);
    if (abfd == nullptr)
      return "not recognised";
    abfd->filename = xstrdup("test.o");
    std::string err = error_of([&] { symbol_file_add_from_oxl(abfd, SYMFILE_MAINLINE, nullptr, 0); });
    run("echo \\n");
    return err + take(kvt_stdout) + take(kvt_stderr);
  }
  std::string load_ecoff(const std::vector<uint8_t> &symbolic) {
    return load(ecoff_test_open(ecoff_test_image(sections, symbolic)));
  }
};

TEST_F(MdebugRead, FunctionsBlocksAndLines) {
  ASSERT_EQ(load_ecoff(make_program().b.build()), "");
  // Parameters give the function types their fields; the typedef names
  // the structure.
  EXPECT_EQ(run("info functions"), "All defined functions:\n\nFile util.c:\nint util(pt *);\n\n"
                                   "File main.c:\nint main(int);\nstatic void helper();\n");
  expect_lines({{0x1000, 10, "main.c"}, {0x1004, 11, "main.c"}, {0x1010, 11, "main.c"}, {0x1014, 16, "main.c"},
                {0x1020, 30, "main.c"}, {0x1040, 40, "util.c"}});
  block *inner = block_for_pc(0x1009);
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(BLOCK_START(inner), 0x1008u);
  EXPECT_EQ(BLOCK_END(inner), 0x100cu);
  EXPECT_NE(lookup_block_symbol(inner, "j", VAR_DOMAIN), nullptr);
  block *fn = BLOCK_SUPERBLOCK(inner);
  ASSERT_NE(fn, nullptr);
  EXPECT_EQ(BLOCK_END(fn), 0x1020u);
  EXPECT_NE(lookup_block_symbol(fn, "i", VAR_DOMAIN), nullptr);
  symbol *argc = lookup_block_symbol(fn, "argc", VAR_DOMAIN);
  ASSERT_NE(argc, nullptr);
  EXPECT_EQ(SYMBOL_CLASS(argc), LOC_ARG);
  EXPECT_EQ(run("info address util"), "Symbol \"util\" is a function at address 0x1040.\n");
  // Minimal symbols of the external symbols, the one of no file included.
  EXPECT_EQ(run("info symbol 0x3010"), "gcount in section .bss\n");
  EXPECT_EQ(lookup_minimal_symbol("elsewhere", nullptr, nullptr), nullptr);
}

TEST_F(MdebugRead, TypesAcrossFiles) {
  // Each file depends on the other: both are read once, the dependency
  // announced on the way.
  ASSERT_EQ(load_ecoff(make_program().b.build()), "");
  run("set verbose on");
  std::string first = run("whatis util"), second = run("ptype struct point");
  run("set verbose off");
  // Undefined external symbols are reported as they are met (the counts
  // add up over the expansions that did not print them).
  EXPECT_EQ(first.find("Reading in symbols for util.c... and main.c...Warning: procedure `elsewhere' is undefined "
                       "(in main.c)\nFile main.c contains "),
            0u)
      << first;
  EXPECT_NE(first.find("procedures\n\t   0 labels\ndone.\ntype = int (pt *)\n"), std::string::npos) << first;
  EXPECT_EQ(second.find("Reading in"), std::string::npos) << second;
  EXPECT_EQ(run("ptype struct point"), "type = struct point {\n    int x;\n    int y;\n}\n");
  EXPECT_EQ(run("ptype enum colour"), "type = enum colour {RED, BLUE = 2}\n");
  EXPECT_EQ(run("whatis grid"), "type = int [3]\n");
  EXPECT_EQ(run("output sizeof(grid)"), "12");
  EXPECT_EQ(run("output &grid[1]"), "(int *) 0x2004");
  EXPECT_EQ(run("ptype pt"), "type = struct point {\n    int x;\n    int y;\n}\n");
  EXPECT_EQ(run("output/d BLUE"), "2");
  // util.c's parameter refers to main.c's structure: one type.
  EXPECT_EQ(run("whatis util"), "type = int (pt *)\n");
  symbol *point = lookup_symbol("point", nullptr, STRUCT_DOMAIN, nullptr);
  symbol *util = lookup_symbol("util", nullptr, VAR_DOMAIN, nullptr);
  ASSERT_NE(point, nullptr);
  ASSERT_NE(util, nullptr);
  EXPECT_EQ(TYPE_TARGET_TYPE(TYPE_FIELD_TYPE(SYMBOL_TYPE(util), 0)), SYMBOL_TYPE(point));
}

// Basic types, qualifiers and cross references as the decoder reads them,
// each the type of a global "v" of its own file.
TEST_F(MdebugRead, TypeRecords) {
  struct Case {
    const char *what;
    std::function<unsigned(mdebug_file &)> type; // the type's first auxiliary entry
    const char *whatis;
    const char *complaint;
  } cases[] = {
      {"a 64-bit int", [](mdebug_file &f) { return f.tir(35); }, "type = int", nullptr},
      {"unmapped basic type", [](mdebug_file &f) { return f.tir(27); }, "type = int",
       "cannot map ECOFF basic type 0x1b for v"},
      {"pointer to pointer to char", [](mdebug_file &f) { return f.tir(btChar, {tqPtr, tqPtr}); },
       "type = char **", nullptr},
      {"short of width 8", [](mdebug_file &f) {
         unsigned t = f.tir(btShort, {}, true);
         f.word(8);
         return t;
       }, "type = char", nullptr},
      {"unknown qualifier", [](mdebug_file &f) { return f.tir(btInt, {9}); }, "type = int",
       "unknown type qualifier 0x9"},
      {"index past the file's entries", [](mdebug_file &) { return 500u; }, "type = int",
       "bad aux index at symbol v"},
      {"reference to no file", [](mdebug_file &f) {
         unsigned t = f.tir(btStruct);
         f.rndx(0xfff, 5);
         f.word(static_cast<uint32_t>(-1));
         return t;
       }, "type = struct <undefined>", nullptr},
      {"reference past the symbols", [](mdebug_file &f) {
         unsigned t = f.tir(btStruct);
         f.rndx(0, 77);
         return t;
       }, "type = struct <illegal>", "bad rfd entry for v: file 0, index 77"},
      {"continued past the last record", [](mdebug_file &f) {
         return f.tir(btInt, {tqPtr, tqPtr, tqPtr, tqPtr, tqPtr, tqPtr}, false, true);
       }, "type = int ******", "illegal TIR continued for v"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    mdebug_info_builder b;
    mdebug_file f("t.c");
    unsigned t = c.type(f);
    f.add("t.c", 0, stFile, scText, 2);
    f.add("t.c", 0, stEnd, scText);
    b.files.push_back(f);
    b.external("v", 0, 0x2000, stGlobal, scData, t);
    ASSERT_EQ(load_ecoff(b.build()), "");
    EXPECT_EQ(run("whatis v"), std::string(c.whatis) + "\n");
    std::string out = take(kvt_stderr);
    if (c.complaint != nullptr) {
      EXPECT_NE(out.find(c.complaint), std::string::npos) << out;
    }
  }
}

// Definitions as the full reader decides them, each in a file of its own
// between its file record and that record's end.
TEST_F(MdebugRead, DefinitionRecords) {
  struct Case {
    const char *what;
    std::function<void(mdebug_file &)> records;
    const char *command;
    const char *expect;
  } cases[] = {
      {"members all at 0 without a type clue",
       [](mdebug_file &f) {
         unsigned t = f.tir(btInt);
         f.add("u", 4, stBlock, scInfo, 5);
         f.add("a", 0, stMember, scInfo, t);
         f.add("b", 0, stMember, scInfo, t);
         f.add("u", 0, stEnd, scInfo);
       },
       "ptype union u", "type = union u {\n    int a;\n    int b;\n}\n"},
      {"enumeration with a negative member",
       [](mdebug_file &f) {
         f.add("e", 0, stBlock, scInfo, 5);
         f.add("M", static_cast<uint32_t>(-1), stMember, scInfo);
         f.add("N", 1, stMember, scInfo);
         f.add("e", 0, stEnd, scInfo);
       },
       "output sizeof(enum e) == 4 && (enum e)-1 < 0", "1"},
      {"structure without members",
       [](mdebug_file &f) {
         f.add("empty", 0, stBlock, scInfo, 3);
         f.add("empty", 0, stEnd, scInfo);
       },
       "ptype struct empty", "error: No struct type named empty."},
      {"malloc returning void",
       [](mdebug_file &f) {
         unsigned end = f.word(4);
         f.tir(btVoid);
         f.add("malloc", 0x1000, stProc, scText, end);
         f.add("malloc", 0x10, stEnd, scText);
       },
       "whatis malloc", "type = void *()\n"},
      {"typedef of a pointer names no type",
       [](mdebug_file &f) {
         f.add("pint", 0, stTypedef, scInfo, f.tir(btInt, {tqPtr}));
       },
       "whatis (pint) 0", "type = int *\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    mdebug_info_builder b;
    mdebug_file f("d.c");
    f.add("d.c", 0, stFile, scText);
    c.records(f);
    f.syms[0].index = static_cast<unsigned>(f.syms.size() + 1);
    f.add("d.c", 0, stEnd, scText);
    b.files.push_back(f);
    ASSERT_EQ(load_ecoff(b.build()), "");
    EXPECT_EQ(run(c.command), c.expect);
  }
}

// A file of stabs: "@stabs" as its second local symbol, the stabs from the
// third on, lines as labels.
std::vector<uint8_t> stabs_program(const std::function<void(mdebug_file &)> &more = {}) {
  mdebug_info_builder b;
  mdebug_file f("st.c");
  f.add("st.c", 0, stFile, scText, 0);
  f.add("@stabs", 0, stNil, scInfo);
  f.add("st.c", 0x1000, stNil, scInfo, stab(N_SO));
  f.add("int:t1=r1;-2147483648;2147483647;", 0, stNil, scInfo, stab(N_LSYM));
  f.add("color:T2=eRED:0,\\", 0, stNil, scInfo, stab(N_LSYM));
  f.add("GREEN:1,;", 0, stNil, scInfo, stab(N_LSYM));
  f.add("g:G1", 0, stNil, scInfo, stab(N_GSYM));
  f.add("sfun:F1", 0x1000, stNil, scInfo, stab(N_FUN));
  unsigned end = f.word(static_cast<uint32_t>(f.syms.size() + 2));
  f.add("sfun", 0x1000, stProc, scText, end);
  f.add("sfun", 0x10, stEnd, scText);
  f.add("", 5, stLabel, scText, 5);
  f.add("", 4, stLabel, scText, 6);
  f.add("", 0x10, stNil, scInfo, stab(N_FUN));
  if (more)
    more(f);
  b.files.push_back(f);
  b.external("g", 0, 0x2000, stGlobal, scData);
  b.external("sfun", 0, 0x1000, stProc, scText);
  return b.build();
}

TEST_F(MdebugRead, StabsInEcoff) {
  ASSERT_EQ(load_ecoff(stabs_program()), "");
  EXPECT_EQ(run("whatis g"), "type = int\n");
  EXPECT_EQ(run("output &g"), "(int *) 0x2000");
  EXPECT_EQ(run("output/d GREEN"), "1");
  EXPECT_EQ(run("ptype enum color"), "type = enum color {RED, GREEN}\n");
  EXPECT_EQ(run("info address sfun"), "Symbol \"sfun\" is a function at address 0x1000.\n");
  symtab_and_line sal = find_pc_line(0x1004, 0);
  ASSERT_NE(sal.symtab, nullptr);
  EXPECT_EQ(sal.line, 6);
  // A string continued by the file's last local symbol is not joined with
  // what follows it; its enumeration is cut short there.
  ASSERT_EQ(load_ecoff(stabs_program([](mdebug_file &f) {
              f.add("last:T3=eONE:1,\\", 0, stNil, scInfo, stab(N_LSYM));
            })),
            "");
  EXPECT_EQ(run("output/d GREEN"), "1");
  EXPECT_EQ(run("whatis ONE"), "type = struct <unknown>\n");
}

// Stabs the partial scan complains about, each after the program's own.
TEST_F(MdebugRead, StabsScanComplaints) {
  struct Case {
    const char *what;
    std::function<void(mdebug_file &)> more;
    const char *complaint;
  } cases[] = {
      {"function after the unit's end",
       [](mdebug_file &f) {
         f.add("", 0x1010, stNil, scInfo, stab(N_SO));
         f.add("late:F1", 0x1010, stNil, scInfo, stab(N_FUN));
       },
       "function `late' appears to be defined outside of all compilation units"},
      {"unknown stab type", [](mdebug_file &f) { f.add("odd", 0, stNil, scInfo, stab(0x90)); },
       "unknown symbol type 0x90"},
      {"unknown descriptor", [](mdebug_file &f) { f.add("q:Q1", 0, stNil, scInfo, stab(N_LSYM)); },
       "unknown symbol descriptor `Q'"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string out = load_ecoff(stabs_program(c.more));
    EXPECT_NE(out.find(c.complaint), std::string::npos) << out;
  }
}

TEST_F(MdebugRead, ElfMdebugSection) {
  std::string out = load(ecoff_test_open_elf(ecoff_test_elf(make_program().b.build())));
  ASSERT_EQ(out, "");
  EXPECT_EQ(run("whatis util"), "type = int (pt *)\n");
  // The ELF file's own symbol table gives the minimal symbols, not the
  // external symbols.
  EXPECT_EQ(lookup_minimal_symbol("gcount", nullptr, nullptr), nullptr);
  std::vector<uint8_t> bad = make_program().b.build();
  bad[0] ^= 0xff;
  out = load(ecoff_test_open_elf(ecoff_test_elf(bad)));
  EXPECT_EQ(out.find("error: Error reading ECOFF debugging information: "), 0u) << out;
  bad = make_program().b.build();
  bad[53] = 0xff; // the line bytes' offset past the end
  out = load(ecoff_test_open(ecoff_test_image(sections, bad)));
  EXPECT_EQ(out.find("error: Error reading symbol table: "), 0u) << out;
}

// The partial pass run directly on an object file: an object whose only
// table would be the empty dummy has none, while its external symbols still
// give minimal symbols.
TEST_F(MdebugRead, BuildPsymtabsDirectly) {
  ASSERT_EQ(load_ecoff(mdebug_info_builder().build()), "");
  objfile *o = symfile_objfile;
  ASSERT_NE(o, nullptr);
  mdebug_info_builder b;
  b.external("lonely", -1, 0x2010, stGlobal, scData);
  std::vector<uint8_t> bytes = b.build();
  ecoff_symbolic_info info;
  ASSERT_TRUE(mdebug_test_parse(bytes.data(), bytes.size(), &info));
  init_minimal_symbol_collection();
  mdebug_build_psymtabs(o, &ecoff_test_swap, &info);
  install_minimal_symbols(o);
  EXPECT_EQ(o->psymtabs, nullptr);
  minimal_symbol *m = lookup_minimal_symbol("lonely", nullptr, o);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(SYMBOL_VALUE_ADDRESS(m), 0x2010u);
}

TEST_F(MdebugRead, DamagedInformation) {
  using patch_fn = std::function<void(ecoff_hdrr &, std::vector<ecoff_fdr> &)>;
  struct Case {
    const char *what;
    std::function<void(program &)> damage;
    patch_fn patch;
    const char *expect;
    const char *command; // what expands the damaged part
  } cases[] = {
      {"external symbol of no such file", [](program &p) { p.b.exts[0].ifd = 7; }, {},
       "bad ifd for external symbol: 7 (max 2)", nullptr},
      {"external name past the strings", [](program &p) { p.b.exts[1].iss = 5000; }, {},
       "bad iss for external symbol: 5000", nullptr},
      {"file symbols past the table", {}, [](ecoff_hdrr &, std::vector<ecoff_fdr> &f) { f[1].csym = 100000; },
       "file 1: its symbols lie outside the symbolic information", "info functions"},
      {"procedure end before the procedure", [](program &p) { p.b.files[0].aux[p.main_end_word] = 3; }, {},
       "bad proc end in aux found from symbol main", nullptr},
      {"dependency on no such file", [](program &p) { p.b.files[1].rfds[1] = 9; }, {}, "bad file number 9",
       nullptr},
      {"type index past the file's entries", [](program &p) { p.b.exts[p.grid_sym].index = 4000; }, {},
       "bad aux index at symbol grid", "whatis grid"},
      {"procedure records of a data procedure",
       [](program &p) { p.b.files[0].syms[p.main_sym].sc = scData; }, {}, "with type 3", nullptr},
      {"line count too small", {}, [](ecoff_hdrr &, std::vector<ecoff_fdr> &f) { f[0].cline = 1; },
       "guessed size of linetable for main.c incorrectly", "info line *0x1000"},
      {"small-bss global without .sbss",
       [](program &p) { p.b.external("tiny", 0, 0x3020, stGlobal, scSBss); }, {},
       "small-bss symbol tiny without a \".sbss\" section", nullptr},
      {"structure whose members are cut off by a foreign end",
       [](program &p) {
         mdebug_file &f = p.b.files[0];
         unsigned t_int = 0;
         unsigned at = static_cast<unsigned>(f.syms.size());
         f.add("cut", 8, stBlock, scInfo, at + 5);
         f.add("x", 0, stMember, scInfo, t_int);
         f.add("other", 0, stEnd, scInfo);
         f.add("y", 32, stMember, scInfo, t_int);
         f.add("cut", 0, stEnd, scInfo);
       },
       {}, "int x;", "ptype struct cut"},
      {"forward typedef naming itself",
       [](program &p) {
         // An unnamed typedef whose record says: typedef, defined by me.
         mdebug_file &f = p.b.files[0];
         unsigned t = f.tir(btTypedef);
         unsigned self = static_cast<unsigned>(f.syms.size());
         f.rndx(0, self);
         f.syms.push_back({0, 0, stTypedef, scInfo, t});
         p.b.external("loop", 0, 0x2020, stGlobal, scData, t);
       },
       {}, "leads back to itself", "whatis loop"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    program p = make_program();
    if (c.damage)
      c.damage(p);
    std::string out = load_ecoff(p.b.build(c.patch));
    if (c.command != nullptr) {
      out += run(c.command);
      out += take(kvt_stderr);
    }
    EXPECT_NE(out.find(c.expect), std::string::npos) << out;
  }
  EXPECT_EQ(run("whatis loop"), "type = int\n");
  EXPECT_EQ(lookup_minimal_symbol("tiny", nullptr, nullptr), nullptr);
}

} // namespace
