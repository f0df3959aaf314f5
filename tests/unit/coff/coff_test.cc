// The COFF symbol reader over images built byte by byte for the test COFF
// back end: two source files with functions, lines, blocks, structures, bit
// fields, enumerations, arrays and an opaque typedef completed across the
// files, the "_globals_" table, PE exports through a test vector named as a
// PE target, and damaged copies that end in a complaint or an error.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kvt/coff/coffread.h"
#include "kvt/symtab/block.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/utils.h"
#include "kvt/symtab/symfile.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/progspace.h"
#include "kvt/value/kvttypes.h"
#include "tests/unit/kvt/kvt_shell.h"
#include "tests/unit/oxl/coff_testvec.h"

namespace {

// Storage classes and types of the images.
enum : uint8_t {
  AUTO = 1, EXT = 2, STAT = 3, MOS = 8, STRTAG = 10, TPDEF = 13, ENTAG = 15, MOE = 16, FIELD = 18,
  BLOCK = 100, FCN = 101, EOS = 102, FILE_ = 103,
};
constexpr uint16_t T_INT = 4, T_STRUCT = 8, T_ENUM = 10;
constexpr uint16_t FN_INT = 0x24;          // function returning int
constexpr uint16_t PTR_STRUCT = 0x18;      // pointer to structure
constexpr uint16_t ARR_ARR_INT = 0xf4;     // array of array of int

uint32_t get32(const std::vector<uint8_t> &b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// An auxiliary entry with array dimensions.
void aux_dimen(coff_image &img, uint16_t size, uint16_t d0, uint16_t d1) {
  coff_bytes b;
  b.u32(0).u16(0).u16(size).u16(d0).u16(d1).u16(0).u16(0).u16(0);
  coff_raw_entry e{};
  memcpy(e.bytes, b.b.data(), TEST_SYMESZ);
  img.syms.push_back(e);
}

// Symbol numbers the tests and damaged copies refer to.
struct built {
  coff_image img;
  unsigned main_fn, main_bf, main_ef, eb, helper_bf, other_fn, point_tag, point_eos, origin;
  size_t lines_at; // file offset of the text section's line entries
};

// Each function's line entries: its symbol, then lines relative to its
// first line (1 is the first line itself).
// main.c: struct point {int x, y; unsigned flags:3;}, enum colour, int
// grid[3][4], struct point origin, typedef struct point *opq, main (lines
// 10, 11, 12, 14; locals i and, in an inner block, j), helper (one line, 20).
// other.c: an empty struct hidden, typedef struct hidden *opq, other (lines
// 3, 4).  Then the global gcount outside every file.
built make_image() {
  built r;
  coff_image &img = r.img;
  coff_image_section text;
  text.name = ".text";
  text.vaddr = 0x1000;
  text.data.assign(0x40, 0);
  text.flags = STYP_TEXT;
  coff_image_section data;
  data.name = ".data";
  data.vaddr = 0x2000;
  data.data.assign(0x40, 0);
  data.data[0x30] = 7; // origin.x
  data.flags = STYP_DATA;
  coff_image_section bss;
  bss.name = ".bss";
  bss.vaddr = 0x3000;
  bss.size = 8;
  bss.flags = STYP_BSS;

  img.sym(".file", 0, N_DEBUG, 0, FILE_, 1);
  img.aux_file("/src/main.c");
  img.sym(".text", 0x1000, 1, 0, STAT, 1);
  img.aux_scn(0x20, 0, 0);
  r.point_tag = img.sym("point", 0, N_DEBUG, T_STRUCT, STRTAG, 1);
  img.aux_lnsz(0, 0, 12, 0); // end index patched below
  img.sym("x", 0, N_ABS, T_INT, MOS, 0);
  img.sym("y", 4, N_ABS, T_INT, MOS, 0);
  img.sym("flags", 64, N_ABS, 14 /* unsigned int */, FIELD, 1);
  img.aux_lnsz(0, 0, 3, 0);
  r.point_eos = img.sym(".eos", 12, N_ABS, 0, EOS, 1);
  img.aux_lnsz(r.point_tag, 0, 12, 0);
  unsigned colour = img.sym("colour", 0, N_DEBUG, T_ENUM, ENTAG, 1);
  img.aux_lnsz(0, 0, 4, 0);
  img.sym("RED", 0, N_ABS, 0, MOE, 0);
  img.sym("BLUE", 2, N_ABS, 0, MOE, 0);
  unsigned colour_eos = img.sym(".eos", 4, N_ABS, 0, EOS, 0);
  img.sym("grid", 0x2000, 2, ARR_ARR_INT, EXT, 1);
  aux_dimen(img, 48, 3, 4);
  r.origin = img.sym("origin", 0x2030, 2, T_STRUCT, EXT, 1);
  img.aux_lnsz(r.point_tag, 0, 12, 0);
  img.sym("opq", 0, N_DEBUG, PTR_STRUCT, TPDEF, 1);
  img.aux_lnsz(r.point_tag, 0, 0, 0);
  r.main_fn = img.sym("main", 0x1000, 1, FN_INT, EXT, 1);
  img.aux_fcn(0, 0x10, 0, 0);
  r.main_bf = img.sym(".bf", 0x1000, 1, 0, FCN, 1);
  img.aux_lnsz(0, 10, 0, 0);
  img.sym("i", static_cast<uint32_t>(-4), N_ABS, T_INT, AUTO, 0);
  img.sym(".bb", 0x1004, 1, 0, BLOCK, 1);
  img.aux_lnsz(0, 12, 0, 0);
  img.sym("j", static_cast<uint32_t>(-8), N_ABS, T_INT, AUTO, 0);
  r.eb = img.sym(".eb", 0x100c, 1, 0, BLOCK, 1);
  img.aux_lnsz(0, 14, 0, 0);
  r.main_ef = img.sym(".ef", 0x1010, 1, 0, FCN, 1);
  img.aux_lnsz(0, 5, 0, 0);
  img.sym("helper", 0x1010, 1, FN_INT, STAT, 1);
  img.aux_fcn(0, 8, 0, 0);
  r.helper_bf = img.sym(".bf", 0x1010, 1, 0, FCN, 1);
  img.aux_lnsz(0, 20, 0, 0);
  img.sym(".ef", 0x1018, 1, 0, FCN, 1);
  img.aux_lnsz(0, 1, 0, 0);

  unsigned file2 = img.sym(".file", 0, N_DEBUG, 0, FILE_, 1);
  img.aux_file("other.c");
  img.sym(".text", 0x1020, 1, 0, STAT, 1);
  img.aux_scn(0x20, 0, 0);
  unsigned hidden = img.sym("hidden", 0, N_DEBUG, T_STRUCT, STRTAG, 0);
  img.sym("opq", 0, N_DEBUG, PTR_STRUCT, TPDEF, 1);
  img.aux_lnsz(hidden, 0, 0, 0);
  r.other_fn = img.sym("other", 0x1020, 1, FN_INT, EXT, 1);
  img.aux_fcn(0, 8, 0, 0);
  img.sym(".bf", 0x1020, 1, 0, FCN, 1);
  img.aux_lnsz(0, 3, 0, 0);
  img.sym(".ef", 0x1028, 1, 0, FCN, 1);
  img.aux_lnsz(0, 2, 0, 0);
  unsigned globals = img.sym("gcount", 0x3000, 3, T_INT, EXT, 0);

  // The file symbols' values chain them; end indexes close the tags.
  auto patch_value = [&](unsigned index, uint32_t v) {
    for (int i = 0; i < 4; i++)
      img.syms[index].bytes[8 + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  auto patch_aux32 = [&](unsigned index, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++)
      img.syms[index].bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  patch_value(0, file2);
  patch_value(file2, globals);
  patch_aux32(r.point_tag + 1, 12, r.point_eos + 2);
  patch_aux32(colour + 1, 12, colour_eos + 1);

  // Lines: main's entry names its symbol, then three lines; other's the same.
  text.lines = {{r.main_fn, 0},  {0x1000, 1}, {0x1004, 2}, {0x1008, 3},
                {0x100c, 5},     {r.other_fn, 0}, {0x1020, 1}, {0x1024, 2}};
  img.sections = {text, data, bss};
  std::vector<uint8_t> first = img.build();
  r.lines_at = get32(first, TEST_FILHSZ + 28);
  patch_aux32(r.main_fn + 1, 8, static_cast<uint32_t>(r.lines_at));
  patch_aux32(r.other_fn + 1, 8, static_cast<uint32_t>(r.lines_at + 5 * TEST_LINESZ));
  return r;
}

class CoffRead : public SymbolReadShell {
protected:
  // Reads IMAGE as the program's symbols; what reading printed on both
  // streams, or "error: " and the message.
  std::string load(const std::vector<uint8_t> &image, const oxl_target *target = &coff_test_vec) {
    run("file");
    take(kvt_stderr);
    oxl *abfd = coff_test_open_object(image, "test.o", target);
    if (abfd == nullptr)
      return "not recognised";
    // The debugger owns (and frees) the names of the files it keeps.
    abfd->filename = xstrdup("test.o");
    std::string err;
    kvt_catch(nullptr, mask_all, [&] {
      try {
        symbol_file_add_from_oxl(abfd, SYMFILE_MAINLINE, nullptr, 0);
      } catch (const kvt_exception &e) {
        err = std::string("error: ") + e.message;
        throw;
      }
    });
    run("echo \\n");
    return err + take(kvt_stdout) + take(kvt_stderr);
  }
  symbol *lookup_in_file(const char *file, const char *name, domain_enum domain) {
    objfile *o;
    symtab *s;
    ALL_SYMTABS(o, s) {
      if (strcmp(s->filename, file) == 0) {
        block *b = BLOCKVECTOR_BLOCK(BLOCKVECTOR(s), STATIC_BLOCK);
        return lookup_block_symbol(b, name, domain);
      }
    }
    return nullptr;
  }
};

TEST_F(CoffRead, FilesFunctionsLinesAndBlocks) {
  built b = make_image();
  ASSERT_EQ(load(b.img.build()), "");
  EXPECT_EQ(run("info functions"),
            "All defined functions:\n\nFile other.c:\nint other();\n\n"
            "File main.c:\nint main();\nstatic int helper();\n");
  // Lines: first line - 1 + the entry's line after the function's own
  // entry; the one-line function's at its ".bf".
  expect_lines({{0x1000, 10, "main.c"}, {0x1004, 11, "main.c"}, {0x1008, 12, "main.c"},
                {0x100c, 14, "main.c"}, {0x1010, 20, "main.c"}, {0x1020, 3, "other.c"},
                {0x1024, 4, "other.c"}});
  EXPECT_EQ(run("info line other.c:4"),
            "Line 4 of \"other.c\" starts at address 0x1024 <other+4> and ends at 0x1040.\n");
  EXPECT_EQ(run("info address helper"), "Symbol \"helper\" is a function at address 0x1010.\n");
  // main's block holds i; the inner block from 0x1004 to 0x100c holds j.
  block *inner = block_for_pc(0x1006);
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(BLOCK_START(inner), 0x1004u);
  EXPECT_EQ(BLOCK_END(inner), 0x100cu);
  EXPECT_NE(lookup_block_symbol(inner, "j", VAR_DOMAIN), nullptr);
  EXPECT_EQ(lookup_block_symbol(inner, "i", VAR_DOMAIN), nullptr);
  ASSERT_NE(BLOCK_SUPERBLOCK(inner), nullptr);
  EXPECT_NE(lookup_block_symbol(BLOCK_SUPERBLOCK(inner), "i", VAR_DOMAIN), nullptr);
  EXPECT_EQ(BLOCK_END(BLOCK_SUPERBLOCK(inner)), 0x1010u);
  // The global after the last file is in "_globals_", its minimal symbol bss.
  EXPECT_EQ(run("info symbol 0x3000"), "gcount in section .bss\n");
  EXPECT_NE(run("info sources").find("_globals_"), std::string::npos);
}

TEST_F(CoffRead, TypesFromTypeWordsAndAuxiliaryEntries) {
  built b = make_image();
  ASSERT_EQ(load(b.img.build()), "");
  EXPECT_EQ(run("ptype struct point"),
            "type = struct point {\n    int x;\n    int y;\n    unsigned int flags : 3;\n}\n");
  EXPECT_EQ(run("whatis grid"), "type = int [3][4]\n");
  EXPECT_EQ(run("print sizeof(grid)"), "$1 = 48\n");
  EXPECT_EQ(run("ptype enum colour"), "type = enum colour {RED, BLUE = 2}\n");
  EXPECT_EQ(run("print/d BLUE"), "$2 = 2\n");
  EXPECT_EQ(run("print &origin.y"), "$3 = (int *) 0x2034\n");
  EXPECT_EQ(run("whatis main"), "type = int ()\n");
  // The opaque typedef of other.c took the full structure of main.c.
  symbol *opq = lookup_in_file("other.c", "opq", VAR_DOMAIN);
  ASSERT_NE(opq, nullptr);
  type *target = TYPE_TARGET_TYPE(SYMBOL_TYPE(opq));
  EXPECT_EQ(TYPE_LENGTH(target), 12u);
  ASSERT_EQ(TYPE_NFIELDS(target), 3);
  EXPECT_STREQ(TYPE_FIELD_NAME(target, 2), "flags");
}

TEST_F(CoffRead, DamagedImages) {
  struct Case {
    const char *what;
    void (*damage)(built &);
    const char *expect;
  } cases[] = {
      {"string table without its last NUL",
       [](built &b) { b.img.strtab += "x"; }, "can't get string table"},
      {"string table longer than the file",
       [](built &b) { b.img.strtab_size = 0x7fffff; }, "can't get string table"},
      {".ef outside a function",
       [](built &b) { b.img.syms[b.main_bf].bytes[16] = STAT; }, "Bad coff function information."},
      {".eb at the wrong depth",
       [](built &b) {
         // main's ".eb" gone, its ".ef" leaves the block open; a ".eb" in
         // place of helper's ".bf" then closes main's context at depth 1.
         memcpy(b.img.syms[b.eb].bytes, ".xb", 3);
         memcpy(b.img.syms[b.helper_bf].bytes, ".eb", 3);
         b.img.syms[b.helper_bf].bytes[16] = BLOCK;
       },
       "Mismatched .eb symbol ignored"},
      {"tag index past the table",
       [](built &b) {
         uint32_t v = 999999;
         memcpy(b.img.syms[b.origin + 1].bytes, &v, 4);
       },
       "has bad tagndx value"},
      {"name offset past the string table",
       [](built &b) {
         coff_bytes n;
         n.u32(0).u32(0x100000);
         memcpy(b.img.syms[b.main_fn].bytes, n.b.data(), 8);
       },
       "bad string table offset in symbol"},
      {"line pointer before the line area",
       [](built &b) { memset(b.img.syms[b.main_fn + 1].bytes + 8, 0, 4); },
       "Line number pointer 0 lower than start of line numbers"},
      {"line pointer past the file",
       [](built &b) { memset(b.img.syms[b.main_fn + 1].bytes + 8, 0x7f, 4); },
       "past the end of line numbers"},
      {"more symbols than the file holds",
       [](built &b) { b.img.nsyms = 0x7ffffff; }, "error reading symbols"},
      {".bf without its auxiliary entry",
       [](built &b) { b.img.syms[b.main_bf].bytes[17] = 0; }, "has no aux entry"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    built b = make_image();
    c.damage(b);
    std::string out = load(b.img.build());
    EXPECT_NE(out.find(c.expect), std::string::npos) << out;
  }
}

// A PE image without symbols: the export table's names, as "DLL!name" and
// plain, at the addresses of the sections they lie in.
TEST_F(CoffRead, PeExports) {
  // The open file keeps its vector until the next test's start closes it.
  static oxl_target pe = coff_test_vec;
  pe.name = "pei-arm-wince-little";
  // One ".text" section whose contents are the PE headers and the export
  // table; the file header and the section header end at 0x3c, where the
  // PE header's offset is read.
  const uint32_t base = 0x3c;
  coff_bytes pe_area;
  auto at = [&] { return base + static_cast<uint32_t>(pe_area.size()); };
  pe_area.u32(base + 8).u32(0); // the PE header's offset, padding
  uint32_t pe_hdr = at();
  pe_area.raw("PE\0\0", 4);
  pe_area.u16(0x1c0).u16(2).u32(0).u32(0).u32(0).u16(104).u16(0); // 2 sections, optional header 104 bytes
  coff_bytes opt;
  opt.b.resize(104, 0);
  // Data directories: one entry, the export table at RVA 0x5000, 0x100 bytes.
  opt.b[92] = 1;
  uint32_t exp_rva = 0x5000;
  for (int i = 0; i < 4; i++) {
    opt.b[96 + i] = static_cast<uint8_t>(exp_rva >> (8 * i));
    opt.b[100 + i] = static_cast<uint8_t>(0x100 >> (8 * i));
  }
  pe_area.raw(opt.b.data(), opt.b.size());
  uint32_t exp_file = at() + 80;
  pe_area.field(".text", 8).u32(0x100).u32(0x1000).u32(0x100).u32(0).u32(0).u32(0).u16(0).u16(0).u32(0);
  pe_area.field(".edata", 8).u32(0x100).u32(exp_rva).u32(0x100).u32(exp_file).u32(0).u32(0).u16(0).u16(0).u32(0);
  // The export directory, then its tables and strings.
  coff_bytes ex;
  ex.u32(0).u32(0).u32(0).u32(exp_rva + 40).u32(1).u32(2).u32(2);
  ex.u32(exp_rva + 64).u32(exp_rva + 48).u32(exp_rva + 56);
  ex.raw("M.DLL\0\0\0", 8);                // 40: the DLL's name
  ex.u32(exp_rva + 72).u32(exp_rva + 78); // 48: name pointers
  ex.u16(0).u16(1).u32(0);                // 56: ordinals
  ex.u32(0x1010).u32(0x1020);             // 64: addresses by ordinal
  ex.raw("alpha\0", 6).raw("beta\0", 5);  // 72, 78
  ex.b.resize(0x100, 0);
  ASSERT_EQ(pe_hdr, base + 8);
  coff_image img;
  coff_image_section text;
  text.name = ".text";
  text.vaddr = 0x1000;
  text.flags = STYP_TEXT;
  text.data = pe_area.b;
  text.data.resize(exp_file - base, 0);
  text.data.insert(text.data.end(), ex.b.begin(), ex.b.end());
  text.size = 0x100;
  img.sections = {text};
  img.no_symtab = true;
  std::vector<uint8_t> bytes = img.build();
  ASSERT_EQ(bytes.size(), static_cast<size_t>(exp_file) + 0x100);
  ASSERT_EQ(get32(bytes, 0x3c), base + 8);
  ASSERT_EQ(load(bytes, &pe), "");
  for (const char *name : {"M!alpha", "alpha", "M!beta", "beta"}) {
    SCOPED_TRACE(name);
    ASSERT_NE(lookup_minimal_symbol(name, nullptr, nullptr), nullptr);
  }
  EXPECT_EQ(SYMBOL_VALUE_ADDRESS(lookup_minimal_symbol("M!alpha", nullptr, nullptr)), 0x1010u);
  EXPECT_EQ(SYMBOL_VALUE_ADDRESS(lookup_minimal_symbol("beta", nullptr, nullptr)), 0x1020u);
  // A name pointer out of the table: that entry only is passed over.
  bytes[exp_file + 48 + 3] = 0x7f;
  std::string out = load(bytes, &pe);
  EXPECT_NE(out.find("bad PE export entry 0"), std::string::npos) << out;
  EXPECT_NE(lookup_minimal_symbol("M!beta", nullptr, nullptr), nullptr);
  EXPECT_EQ(lookup_minimal_symbol("M!alpha", nullptr, nullptr), nullptr);
}

// Stabs in a COFF file: ".stab" and ".stab1" sections (both join the
// list; ".stabx" does not) read with ".stabstr" into a partial table whose
// lines and function come out on expansion; without ".stabstr" the file is
// refused with the reader's message.
TEST_F(CoffRead, StabsInCoff) {
  // One unit: header, SO, the int type, main with two lines, the end.
  std::string strings("\0coffstab.c\0int:t1=r1;-2147483648;2147483647;\0main:F1\0", 55);
  auto stab = [](coff_bytes &b, uint32_t strx, uint8_t type, uint16_t desc, uint32_t value) {
    b.u32(strx).u8(type).u8(0).u16(desc).u32(value);
  };
  coff_bytes first, second;
  stab(first, 1, 0, 7, static_cast<uint32_t>(strings.size())); // header: 7 stabs follow
  stab(first, 1, 0x64, 0, 0x1000);                              // N_SO coffstab.c
  stab(first, 12, 0x80, 0, 0);                                  // N_LSYM int
  stab(second, 46, 0x24, 7, 0x1000);                            // N_FUN main
  stab(second, 0, 0x44, 7, 0);                                  // N_SLINE 7 at +0
  stab(second, 0, 0x44, 8, 4);                                  // N_SLINE 8 at +4
  stab(second, 0, 0x24, 0, 8);                                  // N_FUN end, size 8
  stab(second, 0, 0x64, 0, 0x1008);                             // N_SO end
  auto image = [&](bool with_strings, const char *second_name) {
    coff_image img;
    coff_image_section text, s1, s2, str;
    text.name = ".text";
    text.vaddr = 0x1000;
    text.data.assign(0x10, 0);
    s1.name = ".stab";
    s1.data = first.b;
    s1.flags = 0;
    s2.name = second_name;
    s2.data = second.b;
    s2.flags = 0;
    str.name = ".stabstr";
    str.data.assign(strings.begin(), strings.end());
    str.flags = 0;
    img.sections = {text, s1, s2};
    if (with_strings)
      img.sections.push_back(str);
    img.no_symtab = true;
    return img.build();
  };
  ASSERT_EQ(load(image(true, ".stab1")), "");
  EXPECT_EQ(run("info line *0x1004"),
            "Line 8 of \"coffstab.c\" starts at address 0x1004 <main+4> and ends at 0x1008.\n");
  EXPECT_EQ(run("whatis main"), "type = int (void)\n");
  // ".stabx" is no stab section: main's records are not read.
  load(image(true, ".stabx"));
  EXPECT_EQ(run("info line *0x1004").find("Line 8"), std::string::npos);
  EXPECT_NE(load(image(false, ".stab1"))
                .find("The debugging information in `test.o' is corrupted.\nThe file has a `.stabs' "
                      "section, but no `.stabstr' section."),
            std::string::npos);
}

} // namespace
