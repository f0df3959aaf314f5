// Macro information lists of ".debug_macinfo" into the pending macro
// table: the inclusion tree, definitions and undefinitions at their lines,
// command-line macros, and the complaints of damaged lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kvt/complaints.h"
#include "kvt/dwarf/dwarf2read-internal.h"
#include "kvt/macro/macrotab.h"
#include "kvt/symtab/buildsym.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symfile.h"
#include "tests/unit/dwarf/dwarf_test_util.h"
#include "tests/unit/kvt/kvt_shell.h"
#include "tests/unit/oxl/elf_builder.h"

namespace {

// The list's entries.
struct macinfo : dw_bytes {
  // The calls inherited from dw_bytes return the base type; the cast gives back the macinfo so
  // that entries can be chained. An entry is its type byte, the line as a ULEB128 number and the
  // text, where a single blank parts the name from the replacement.
  macinfo &define(unsigned line, const std::string &body) { return static_cast<macinfo &>(u8(1).uleb(line).str(body)); }
  macinfo &undef(unsigned line, const std::string &name) { return static_cast<macinfo &>(u8(2).uleb(line).str(name)); }
  // The file is its number in the line header, counted from 1: in read() 1 is main.c and 2 is
  // inc.h.
  macinfo &start(unsigned line, unsigned file) { return static_cast<macinfo &>(u8(3).uleb(line).uleb(file)); }
  macinfo &end_file() { return static_cast<macinfo &>(u8(4)); }
  // A vendor extension, a number and a string, which the reader has to step over in full to find
  // the next entry.
  macinfo &vendor(unsigned n, const std::string &s) { return static_cast<macinfo &>(u8(255).uleb(n).str(s)); }
  macinfo &end() { return static_cast<macinfo &>(u8(0)); }
  // A raw byte, for unknown entry types and for entries cut off in the middle.
  macinfo &byte(unsigned b) { return static_cast<macinfo &>(u8(b)); }
};

// Tests write a list with macinfo and pass it to read(), which wraps it in a small ELF file and
// decodes it. The result lands in the global pending_macros, where tree() and def() look at it
// until the next read() or TearDown.
class Macinfo : public KvtShell {
protected:
  static void SetUpTestSuite() {
    KvtShell::SetUpTestSuite();
    // A high limit keeps complaints from being held back, as the tests compare their exact text
    // and one of them expects the same complaint twice.
    run("set complaints 1000");
  }
  // The global is cleared first so that it can't be followed into a freed objfile, and the DWARF
  // data goes before the objfile it belongs to. The obj pointer itself is left as it was, so a
  // test that calls this by hand must null it, or the fixture's own call would free it twice.
  void TearDown() override {
    pending_macros = nullptr;
    if (obj != nullptr) {
      dwarf2_free_objfile(obj);
      free_objfile(obj);
    }
  }

  // Reads LIST (at OFFSET) for a unit whose line header names main.c in
  // the compilation directory and inc.h in /inc; returns the complaints.
  std::string read(const std::vector<uint8_t> &list, unsigned offset = 0, bool with_section = true) {
    dw_bytes abbrev, info;
    // One abbreviation, number 1: a compile unit (0x11) without children or attributes.
    abbrev.uleb(1).uleb(0x11).u8(0).u8(0).u8(0).u8(0);
    // The length 8 counts the version (2), the abbreviation offset (4), the address size (1) and
    // the entry's abbreviation number (1).
    info.u32(8).u16(4).u32(0).u8(4).uleb(1).u8(0);
    test_elf e;
    e.type = 2;
    for (auto [name, data] : {std::pair{".debug_abbrev", abbrev.v}, {".debug_info", info.v}, {".debug_macinfo", list}}) {
      if (!with_section && std::string(name) == ".debug_macinfo")
        continue;
      test_section s;
      s.name = name;
      s.data = data;
      e.sections.push_back(s);
    }
    // Kept in the fixture so that the file exists for as long as the objfile may read from it.
    file = std::make_unique<temp_file>(e.bytes());
    obj = allocate_objfile(symfile_oxl_open(file->path.c_str()), 0);
    // This call finds the DWARF sections, so it has to come before the unit is allocated and the
    // macros are decoded.
    EXPECT_TRUE(dwarf2_has_info(obj));
    // Drops anything printed while opening the file; what is returned below comes from the macro
    // reader alone.
    take(kvt_stderr);
    dwarf2_cu *cu = alloc_comp_unit(obj);
    line_header lh{};
    lh.include_dirs = {"/inc"};
    // The second field is the directory: 0 is the compilation directory and 1 the first of
    // include_dirs. So file 1 becomes /src/main.c and file 2 /inc/inc.h.
    lh.file_names = {file_entry{"main.c", 0, 0, 0, 0, nullptr}, file_entry{"inc.h", 1, 0, 0, 0, nullptr}};
    // Starting from null lets tree() tell a list that never opened a main file ("none") from one
    // that did.
    pending_macros = nullptr;
    dwarf_decode_macros(&lh, offset, "/src", obj->obfd, cu);
    free_one_comp_unit(cu);
    return take(kvt_stderr);
  }

  // The inclusion tree, one file a line, indented by depth.
  static std::string tree(void) {
    if (pending_macros == nullptr)
      return "none";
    std::string out;
    struct walk {
      static void at(std::string &out, macro_source_file *f, int depth) {
        out += std::string(size_t(depth) * 2, ' ') + f->filename;
        // Only the main file has no includer, so each other line carries the "@" and the line of
        // its #include, as in "  /inc/inc.h@3".
        if (f->included_by != nullptr)
          out += "@" + std::to_string(f->included_at_line);
        out += "\n";
        for (macro_source_file *c = f->includes; c != nullptr; c = c->next_included)
          at(out, c, depth + 1);
      }
    };
    walk::at(out, macro_main(pending_macros), 0);
    return out;
  }
  // The definition of NAME in force at LINE of FILE, as "#define" writes it;
  // "-" for none.
  static std::string def(const char *file, int line, const char *name) {
    // Call this only after a read that produced a table, as pending_macros is used unchecked. FILE
    // may be just the end of a path, such as "inc.h".
    macro_source_file *f = macro_lookup_inclusion(macro_main(pending_macros), file);
    if (f == nullptr)
      return "no file";
    macro_definition *d = macro_lookup_definition(f, line, name);
    if (d == nullptr)
      return "-";
    std::string out = name;
    // The parentheses are written even without parameters, so a function-like "F()=f" can't pass
    // for an object-like "F=f".
    if (d->kind == macro_function_like) {
      out += "(";
      for (unsigned i = 0; i < d->argc; i++)
        out += std::string(i ? "," : "") + d->argv[i];
      out += ")";
    }
    return out + "=" + d->replacement;
  }

  std::unique_ptr<temp_file> file;
  objfile *obj = nullptr;
};

TEST_F(Macinfo, FilesDefinitionsAndCommandLineMacros) {
  macinfo m;
  m.define(0, "DEBUG 1").define(0, "EMPTY ").start(0, 1).define(1, "FOO 1");
  m.define(2, "MAX(a,b) ((a)>(b)?(a):(b))").start(3, 2).define(1, "IN_H yes").vendor(7, "ignored").end_file();
  // 0x42 is no known entry type; the byte is passed over and reading goes on with the next one,
  // without a complaint.
  m.undef(10, "FOO").byte(0x42).define(12, "F() f").end_file().end();
  EXPECT_EQ(read(m.v), "");
  EXPECT_EQ(tree(), "/src/main.c\n  /inc/inc.h@3\n");
  // The rows probe both ends of each range. FOO, defined at 1 and undefined at 10, is there at 9
  // and gone at 10. IN_H comes from a file included at 3, so main.c sees it from 4 on. inc.h sees
  // FOO because it was in force at the line of the #include.
  struct row {
    const char *file;
    int line;
    const char *name, *want;
  } rows[] = {
      {"main.c", 0, "DEBUG", "DEBUG=1"},     {"main.c", 0, "EMPTY", "EMPTY="},
      {"main.c", 1, "FOO", "FOO=1"},         {"main.c", 9, "FOO", "FOO=1"},
      {"main.c", 10, "FOO", "-"},            {"main.c", 0, "FOO", "-"},
      {"main.c", 5, "MAX", "MAX(a,b)=((a)>(b)?(a):(b))"},
      {"main.c", 3, "IN_H", "-"},            {"main.c", 4, "IN_H", "IN_H=yes"},
      {"inc.h", 1, "FOO", "FOO=1"},          {"/inc/inc.h", 1, "IN_H", "IN_H=yes"},
      {"main.c", 12, "F", "F()=f"},
  };
  for (const row &r : rows)
    EXPECT_EQ(def(r.file, r.line, r.name), r.want) << r.file << ":" << r.line << " " << r.name;
}

TEST_F(Macinfo, CommandLineMacrosAfterTheMainFile) {
  // clang's order: the main file, then the predefined and command-line
  // macros at line 0.
  macinfo m;
  m.start(0, 1).define(3, "IN 1").end_file().define(0, "CL 2").define(0, "GONE 1").undef(0, "GONE").end();
  EXPECT_EQ(read(m.v), "");
  EXPECT_EQ(tree(), "/src/main.c\n");
  EXPECT_EQ(def("main.c", 0, "CL"), "CL=2");
  EXPECT_EQ(def("main.c", 50, "CL"), "CL=2");
  EXPECT_EQ(def("main.c", 50, "IN"), "IN=1");
  EXPECT_EQ(def("main.c", 50, "GONE"), "-");
}

// What can be understood is kept. A missing blank at the end gives an empty replacement and an
// empty parameter is dropped, but text right after the ")" or an unclosed parameter list loses the
// macro. The unclosed list is complained about twice.
TEST_F(Macinfo, MalformedDefinitions) {
  struct row {
    const char *body, *want, *complaints;
  } rows[] = {
      {"A(x, y) x+y", "A(x,y)=x+y",
       "During symbol reading, macro definition contains spaces in formal argument list:\n`A(x, y) x+y'.\n"},
      {"A( x) x", "A(x)=x", "During symbol reading, macro definition contains spaces in formal argument list:\n"
                            "`A( x) x'.\n"},
      {"A", "A=", "During symbol reading, macro debug info contains a malformed macro definition:\n`A'.\n"},
      {"A(x)", "A(x)=", "During symbol reading, macro debug info contains a malformed macro definition:\n`A(x)'.\n"},
      {"A(x)y", "-", "During symbol reading, macro debug info contains a malformed macro definition:\n`A(x)y'.\n"},
      {"A(x", "-", "During symbol reading, macro debug info contains a malformed macro definition:\n`A(x'.\n"
                   "During symbol reading, macro debug info contains a malformed macro definition:\n`A(x'.\n"},
      {"A(,x) x", "A(x)=x",
       "During symbol reading, macro debug info contains a malformed macro definition:\n`A(,x) x'.\n"},
  };
  for (const row &r : rows) {
    macinfo m;
    m.start(0, 1).define(1, r.body).end_file().end();
    EXPECT_EQ(read(m.v), r.complaints) << r.body;
    EXPECT_EQ(def("main.c", 2, "A"), r.want) << r.body;
    // Frees this round's objfile before read() overwrites the pointer.
    TearDown();
    obj = nullptr;
  }
}

// Wrong line numbers are only complained about and the entry is used all the same, as the
// inclusion "@0" shows. A list that breaks off, or goes on with something unexpected after the
// main file, ends there with the files read so far.
TEST_F(Macinfo, DamagedListsComplainAndKeepWhatWasRead) {
  struct row {
    macinfo list;
    const char *complaints, *tree;
  };
  std::vector<row> rows;
  auto add = [&](macinfo m, const char *c, const char *t) { rows.push_back({m, c, t}); };
  add(macinfo().start(0, 1).define(0, "Z 0").end_file().end(),
      "During symbol reading, debug info gives in-file macro definition with zero line 0: Z 0.\n", "/src/main.c\n");
  add(macinfo().define(4, "C 1").start(0, 1).end_file().end(),
      "During symbol reading, debug info gives command-line macro definition with non-zero line 4: C 1.\n",
      "/src/main.c\n");
  add(macinfo().start(2, 1).end_file().end(),
      "During symbol reading, debug info gives source 1 included from command-line at non-zero line 2.\n",
      "/src/main.c\n");
  add(macinfo().start(0, 1).start(0, 2).end_file().end_file().end(),
      "During symbol reading, debug info gives source 2 included from file at zero line 0.\n",
      "/src/main.c\n  /inc/inc.h@0\n");
  add(macinfo().start(0, 1).end_file(),
      "During symbol reading, macro info runs off end of `.debug_macinfo' section.\n", "/src/main.c\n");
  add(macinfo().start(0, 1).end_file().define(1, "X 1"),
      "During symbol reading, no terminating 0-type entry for macros in `.debug_macinfo' section.\n",
      "/src/main.c\n");
  add(macinfo().start(0, 1).end_file().define(0, "AFTER 1").start(1, 2).end(),
      "During symbol reading, no terminating 0-type entry for macros in `.debug_macinfo' section.\n",
      "/src/main.c\n");
  add(macinfo().start(0, 1).define(1, "X 1"),
      "During symbol reading, macro info runs off end of `.debug_macinfo' section.\n", "/src/main.c\n");
  // 0x81 has the continuation bit set but no byte follows, so the section ends in the middle of
  // the line number.
  add(macinfo().start(0, 1).byte(1).byte(0x81),
      "During symbol reading, macro info runs off end of `.debug_macinfo' section.\n", "/src/main.c\n");
  // Without a main file there is nowhere to put a macro, so no table is made and each of the three
  // entries gets its own complaint.
  add(macinfo().define(1, "X 1").undef(2, "X").end_file().end(),
      "During symbol reading, debug info with no main source gives macro definition on line 1: X 1.\n"
      "During symbol reading, debug info with no main source gives macro undefinition on line 2: X.\n"
      "During symbol reading, macro debug info has an unmatched `close_file' directive.\n",
      "none");
  // An unknown file number still opens a file under a made-up name, so that the entries inside it
  // have a place to go.
  add(macinfo().start(0, 9).end_file().end(),
      "During symbol reading, bad file number in macro information (9).\n", "<bad macro file number 9>\n");
  for (row &r : rows) {
    EXPECT_EQ(read(r.list.v), r.complaints);
    EXPECT_EQ(tree(), r.tree);
    TearDown();
    obj = nullptr;
  }
  // The list is left out of the file altogether, so nothing is decoded and pending_macros stays
  // null.
  EXPECT_EQ(read(macinfo().start(0, 1).end_file().end().v, 0, false),
            "During symbol reading, missing .debug_macinfo section.\n");
  EXPECT_EQ(tree(), "none");
}

TEST_F(Macinfo, ListsAtAnOffsetAndDeepNesting) {
  macinfo m;
  m.start(0, 1).define(1, "OTHER 1").end_file().end();
  // The size after the first list is where the second one starts. Reading from there has to yield
  // MINE alone, without OTHER from the list before it.
  size_t at = m.v.size();
  m.start(0, 1).define(1, "MINE 2").end_file().end();
  EXPECT_EQ(read(m.v, unsigned(at)), "");
  EXPECT_EQ(def("main.c", 3, "MINE"), "MINE=2");
  EXPECT_EQ(def("main.c", 3, "OTHER"), "-");
  TearDown();
  obj = nullptr;
  // Nesting past what any compiler allows stops the list there.
  macinfo deep;
  deep.start(0, 1);
  for (int i = 0; i < 300; i++)
    deep.start(1, 2).define(2, "D" + std::to_string(i) + " 1");
  EXPECT_EQ(read(deep.v), "During symbol reading, macro info includes too many files in `.debug_macinfo' section.\n");
  EXPECT_EQ(def("main.c", 2, "D255"), "D255=1");
  EXPECT_EQ(def("main.c", 2, "D256"), "-");
}

} // namespace

namespace {

// The compiler's own list: macros.c built with -fdebug-macro.
TEST_F(Macinfo, TheCompilersMacroInformation) {
  obj = allocate_objfile(symfile_oxl_open("macro/macros-arm4t.elf"), 0);
  ASSERT_TRUE(dwarf2_has_info(obj));
  // The unit scan on the next line walks this section, so its contents have to be loaded first.
  dwarf2_read_section(obj, &dwarf2_per_objfile->info);
  create_all_comp_units(obj);
  int read = 0;
  for (int i = 0; i < dwarf2_per_objfile->n_comp_units; i++) {
    dwarf2_per_cu_data *per_cu = dwarf2_per_objfile->all_comp_units[i];
    // Loading is what fills in per_cu->cu, so the pointer is fetched only afterwards.
    load_full_comp_unit(per_cu, obj);
    dwarf2_cu *cu = per_cu->cu;
    attribute *macros = dwarf2_attr(cu->dies, DW_AT_macro_info, cu);
    attribute *stmt = dwarf2_attr(cu->dies, DW_AT_stmt_list, cu);
    attribute *dir = dwarf2_attr(cu->dies, DW_AT_comp_dir, cu);
    if (macros == nullptr)
      continue;
    ASSERT_NE(stmt, nullptr);
    line_header *lh = dwarf_decode_line_header(unsigned(stmt->u.unsnd), obj->obfd, cu);
    ASSERT_NE(lh, nullptr);
    // Each unit starts with no table of its own, so the one left after the loop holds nothing from
    // another unit.
    pending_macros = nullptr;
    dwarf_decode_macros(lh, unsigned(macros->u.unsnd), dir != nullptr ? dir->u.str : nullptr, obj->obfd, cu);
    free_line_header(lh);
    read++;
  }
  free_cached_comp_units(nullptr);
  // Exactly one unit has macro information, so pending_macros below is surely the table of
  // macros.c.
  ASSERT_EQ(read, 1);
  // Include guards come without the blank before their empty replacement,
  // which is worth a complaint; the command-line macros after the main
  // file are not.
  std::string complaints = take(kvt_stderr);
  EXPECT_NE(complaints.find("malformed macro definition:\n`MACROS_H'"), std::string::npos);
  EXPECT_EQ(complaints.find("no terminating"), std::string::npos) << complaints;
  // Lines of macros.c: rt.h at 7, macros.h at 8, FOO 10, MAX 11, TEMP 12,
  // its #undef 13 and the new TEMP 14; macros.h defines HEADER_VALUE at 5.
  macro_source_file *main_file = macro_main(pending_macros);
  EXPECT_STREQ(main_file->filename, "macro/macros.c");
  macro_source_file *rt = macro_lookup_inclusion(main_file, "rt/rt.h");
  macro_source_file *header = macro_lookup_inclusion(main_file, "macros.h");
  ASSERT_TRUE(rt != nullptr && header != nullptr);
  EXPECT_EQ(rt->included_by, main_file);
  EXPECT_EQ(rt->included_at_line, 7);
  EXPECT_EQ(header->included_by, main_file);
  EXPECT_EQ(header->included_at_line, 8);
  struct row {
    const char *file;
    int line;
    const char *name, *want;
  } rows[] = {
      {"macros.c", 17, "FOO", "FOO=1"},
      {"macros.c", 17, "MAX", "MAX(a,b)=((a) > (b) ? (a) : (b))"},
      {"macros.c", 9, "FOO", "-"},
      {"macros.c", 13, "TEMP", "-"},
      {"macros.c", 12, "TEMP", "TEMP=10"},
      {"macros.c", 17, "TEMP", "TEMP=20"},
      {"macros.c", 17, "HEADER_VALUE", "HEADER_VALUE=3"},
      {"macros.c", 17, "TWICE", "TWICE(x)=((x) * 2)"},
      {"macros.c", 0, "FROM_CMDLINE", "FROM_CMDLINE=7"},
      {"macros.c", 17, "FROM_CMDLINE", "FROM_CMDLINE=7"},
  };
  for (const row &r : rows)
    EXPECT_EQ(def(r.file, r.line, r.name), r.want) << r.file << ":" << r.line << " " << r.name;
  // A value no lookup would give, so the check below proves that the line was really written.
  int line = -5;
  macro_source_file *at = macro_definition_location(main_file, 17, "HEADER_VALUE", &line);
  ASSERT_NE(at, nullptr);
  EXPECT_STREQ(at->filename, "macro/macros.h");
  EXPECT_EQ(line, 5);
  EXPECT_EQ(macro_definition_location(main_file, 17, "FROM_CMDLINE", &line), main_file);
  EXPECT_EQ(line, 0);
}

} // namespace
