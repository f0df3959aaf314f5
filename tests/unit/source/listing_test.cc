// Listing, line information, searches and location decoding over a unit
// built through the table builder for the sample fixture's sample.c, laid
// over the fixture's own functions: the source text is the oracle.
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>
#include <map>
#include <string>
#include <vector>

#include "kvt/source/linespec.h"
#include "kvt/source/source.h"
#include "kvt/source/symsearch.h"
#include "kvt/symtab/buildsym.h"
#include "kvt/value/kvttypes.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symfile.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/progspace.h"
#include "tests/unit/kvt/kvt_shell.h"

namespace {

// The lines of each function of sample.c that hold code, in order; the
// first is the function's own line.
struct fn_lines {
  const char *name;
  std::vector<int> lines;
};
// One table feeds both passes of build_sample_unit. Lines must ascend, since they are recorded at
// rising addresses: factorial's five entries land at offsets 0, 4, 8, 12 and 16 of its code.
const fn_lines sample_functions[] = {
    {"factorial", {24, 25, 26, 27, 28}},
    {"sum_table", {30, 31, 32, 33, 34, 35}},
    {"main", {37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50}},
};

// Each test starts from a freshly built symbol table for sample.c, held in unit. SetUp loads the
// ELF file for its minimal symbols, which supply the function addresses, then adds functions,
// variables and line entries by hand. Tests send commands through run and compare the output with
// text from lines, or with addresses computed from starts.
class Listing : public KvtShell {
protected:
  void SetUp() override {
    KvtShell::SetUp();
    std::string load = "file elf/sample-arm4t.elf";
    // run returns what the command printed, so loading has to be silent for the test to go on.
    ASSERT_EQ(run(load), "");
    objf = current_program_space->symfile_object_file;
    ASSERT_NE(objf, nullptr);
    // The unit built here stands alone: the file's own DWARF units are
    // not offered.
    objf->psymtabs = nullptr;
    objf->psymtabs_addrmap = nullptr;
    build_sample_unit();
    // The ranges expected by the tests are worked out for ten lines a listing.
    run("set listsize 10");
    // Without an argument this resets the source path to $cdir:$cwd, so sample.c is found through
    // the directory build_sample_unit gives the unit.
    run("directory");
  }
  // The current source position can refer to unit, so it is dropped before the object files, and
  // the tables built for them, are freed.
  void TearDown() override {
    clear_current_source_symtab_and_line();
    really_free_pendings(nullptr);
    free_all_objfiles();
  }

  // The symbol lives in objf's pool, so callers do not free it. Fields not set here stay zero from
  // the memset; the caller still has to fill in the type and the line, and put the symbol on a
  // list.
  symbol *sym(const char *name, address_class aclass, domain_enum domain = VAR_DOMAIN) {
    symbol *s = static_cast<symbol *>(objfile_pool_alloc(objf, sizeof(symbol)));
    memset(s, 0, sizeof *s);
    s->language = language_c;
    symbol_set_names(s, name, static_cast<int>(strlen(name)), 1, objf);
    SYMBOL_CLASS(s) = aclass;
    SYMBOL_DOMAIN(s) = domain;
    return s;
  }

  type *int_type() { return builtin_type(objf->arch)->builtin_int; }

  // Each function's lines spread over its code, four bytes a line.
  void build_sample_unit() {
    // The directory has to match the place lines reads from, src/sample.c under the working
    // directory, and it reappears in the "info source" and "info sources" output.
    std::string dir = std::string(current_directory) + "/src";
    buildsym_init();
    // low starts at the highest address and high at zero, so the first function replaces both.
    CORE_ADDR low = ~static_cast<CORE_ADDR>(0), high = 0;
    // A first pass finds the bounds, because start_symtab needs the lowest address before a
    // function can be added. It also proves that each name resolves, which the second pass relies
    // on when it uses the pointer unchecked.
    for (const fn_lines &f : sample_functions) {
      minimal_symbol *m = lookup_minimal_symbol(f.name, nullptr, objf);
      ASSERT_NE(m, nullptr) << f.name;
      low = std::min(low, SYMBOL_VALUE_ADDRESS(m));
      // The bound is one past the last byte: a function at 0x8000 of size 0x14 gives 0x8014.
      high = std::max(high, SYMBOL_VALUE_ADDRESS(m) + static_cast<CORE_ADDR>(MSYMBOL_SIZE(m)));
    }
    start_symtab("sample.c", dir.c_str(), low);
    // This text comes back in "info source" as "Compiled with DWARF 4 debugging format."
    record_debugformat("DWARF 4");
    for (const fn_lines &f : sample_functions) {
      minimal_symbol *m = lookup_minimal_symbol(f.name, nullptr, objf);
      CORE_ADDR start = SYMBOL_VALUE_ADDRESS(m);
      CORE_ADDR end = start + static_cast<CORE_ADDR>(MSYMBOL_SIZE(m));
      starts[f.name] = start;
      symbol *fs = sym(f.name, LOC_BLOCK);
      SYMBOL_TYPE(fs) = lookup_function_type(int_type());
      SYMBOL_LINE(fs) = static_cast<unsigned>(f.lines[0]);
      add_symbol_to_list(fs, &global_symbols);
      // The context carries the function symbol and start address to finish_block, which makes the
      // block from start to end. The name has to be set before the pop, and afterwards the outer
      // list of locals is put back from the context.
      struct context_stack *ctx = push_context(0, start);
      ctx->name = fs;
      ctx = pop_context();
      finish_block(ctx->name, &local_symbols, ctx->old_blocks, ctx->start_addr, end, objf);
      local_symbols = ctx->locals;
      CORE_ADDR pc = start;
      for (int line : f.lines) {
        record_line(current_subfile, line, pc);
        pc += 4;
      }
      record_line(current_subfile, 0, end);
    }
    symbol *v = sym("global_counter", LOC_STATIC);
    SYMBOL_TYPE(v) = int_type();
    SYMBOL_LINE(v) = 16;
    add_symbol_to_list(v, &global_symbols);
    // Going on file_symbols rather than global_symbols is what makes "info variables" print this
    // one with "static ".
    symbol *st = sym("file_static", LOC_STATIC);
    SYMBOL_TYPE(st) = int_type();
    SYMBOL_LINE(st) = 22;
    add_symbol_to_list(st, &file_symbols);
    unit = end_symtab(high, objf, 0);
    ASSERT_NE(unit, nullptr);
  }

  // Lines NUMBERS of sample.c as "list" prints them.
  static std::string lines(int first, int last) {
    // The file is read once and kept for later calls. The empty first element makes text[i] line
    // i, and each entry keeps its newline. A line has to fit in 511 characters, or fgets would
    // split it and shift the numbers after it.
    static std::vector<std::string> text = [] {
      std::vector<std::string> t{""};
      FILE *f = fopen("src/sample.c", "r");
      char buf[512];
      while (f != nullptr && fgets(buf, sizeof buf, f) != nullptr)
        t.emplace_back(buf);
      if (f != nullptr)
        fclose(f);
      return t;
    }();
    std::string out;
    // Both ends are included, and callers stay within the file's 50 lines.
    for (int i = first; i <= last; i++)
      out += std::to_string(i) + "\t" + text[i];
    return out;
  }

  // The location a specification names: "file:line pc".
  static std::string decode(const char *spec, int funfirstline = 0) {
    std::string text = spec;
    // decode_line_1 takes the address of a char pointer it may move, so it works on a writable
    // copy of the specification.
    char *p = text.data();
    std::string out;
    // An error takes the place of the locations in the result, so one table can hold both
    // outcomes. Several locations would be joined without a separator, and would thus fail a
    // comparison with a single one.
    std::string err = error_of([&] {
      symtabs_and_lines sals = decode_line_1(&p, funfirstline, nullptr, 0, nullptr, nullptr);
      for (int i = 0; i < sals.nelts; i++) {
        char buf[64];
        snprintf(buf, sizeof buf, "%s:%d 0x%x",
                 sals.sals[i].symtab != nullptr ? sals.sals[i].symtab->filename : "?",
                 sals.sals[i].line, static_cast<unsigned>(sals.sals[i].pc));
        out += buf;
      }
      // The returned array belongs to the caller.
      xfree(sals.sals);
    });
    return err.empty() ? out : err;
  }

  objfile *objf = nullptr;
  symtab *unit = nullptr;
  // Entry address of each function by name, filled while the unit is built.
  std::map<std::string, CORE_ADDR> starts;
};

// The commands run in order and depend on each other: a plain "list" goes on after the lines last
// shown, and "list -" shows those before them.
TEST_F(Listing, ListForms) {
  EXPECT_EQ(run("list 10,20"), lines(10, 20));
  // With only an end given, ten lines finish there: 20 - 10 + 1 = 11.
  EXPECT_EQ(run("list ,20"), lines(11, 20));
  EXPECT_EQ(run("list 5"), lines(1, 10));
  EXPECT_EQ(run("list"), lines(11, 20));
  EXPECT_EQ(run("list -"), lines(1, 10));
  EXPECT_EQ(run("list factorial"), lines(19, 28));
  EXPECT_EQ(run("list sample.c:45"), lines(40, 49));
  // Ten lines from 45 would reach 54; the listing stops at the last line, 50.
  EXPECT_EQ(run("list sample.c:45,"), lines(45, 50));
  EXPECT_EQ(run("list 48,"), lines(48, 50));
  EXPECT_EQ(run("list global_counter"), lines(11, 20));
  run("set listsize 3");
  EXPECT_EQ(run("list 30"), lines(29, 31));
  // The size must be ten again for the first error below: "list 70" starts five lines earlier,
  // hence the 65 in its message.
  run("set listsize 10");

  struct {
    const char *command;
    const char *error;
  } errors[] = {
      {"list 70", "Line number 65 out of range; sample.c has 50 lines."},
      {"list ,", "Two empty args do not say what lines to list."},
      {"list main junk", "Junk at end of line specification."},
      {"list nosuch", "Function \"nosuch\" not defined."},
      {"list nosuch.c:3", "No source file named nosuch.c."},
      {"list sample.c:3,sample_util.c:4", "No source file named sample_util.c."},
  };
  for (auto &c : errors)
    EXPECT_EQ(run(c.command), std::string("error: ") + c.error) << c.command;
  EXPECT_EQ(error_of([&] { print_source_lines(unit, 0, 1, 0); }),
            "error: Line number 0 out of range; sample.c has 50 lines.");
}

TEST_F(Listing, LocationsOfEachForm) {
  char buf[32];
  auto at = [&](const char *fn, int line_index) {
    snprintf(buf, sizeof buf, "0x%x", static_cast<unsigned>(starts[fn] + 4 * line_index));
    return std::string(buf);
  };
  run("list 30,32");
  struct {
    std::string spec;
    std::string want;
  } cases[] = {
      {"factorial", "sample.c:24 " + at("factorial", 0)},
      {"sample.c:main", "sample.c:37 " + at("main", 0)},
      {"sample.c:33", "sample.c:33 0x0"},
      {"40", "sample.c:40 0x0"},
      // Relative lines count from the current line (33 after the listing).
      {"+", "sample.c:38 0x0"},
      {"+2", "sample.c:35 0x0"},
      {"-", "sample.c:18 0x0"},
      {"sample.c:+7", "sample.c:7 0x0"},
      {"sample.c:-7", "sample.c:1 0x0"},
      {"'factorial'", "sample.c:24 " + at("factorial", 0)},
      {"*" + at("sum_table", 2), "sample.c:32 " + at("sum_table", 2)},
      {"global_counter", "sample.c:16 0x0"},
      {"nosuch", "error: Function \"nosuch\" not defined."},
      {"other.c:3", "error: No source file named other.c."},
      {"'unclosed", "error: Unmatched single quote."},
  };
  for (auto &c : cases)
    EXPECT_EQ(decode(c.spec.c_str()), c.want) << c.spec;
  EXPECT_EQ(decode("global_counter", 1), "error: \"global_counter\" is not a function");
}

TEST_F(Listing, InfoLineSourceAndSearch) {
  char buf[128];
  snprintf(buf, sizeof buf,
           "Line 25 of \"sample.c\" starts at address 0x%x <factorial+4> and ends at 0x%x "
           "<factorial+8>.\n",
           static_cast<unsigned>(starts["factorial"] + 4),
           static_cast<unsigned>(starts["factorial"] + 8));
  EXPECT_EQ(run("info line 25"), buf);
  snprintf(buf, sizeof buf,
           "Line 29 of \"sample.c\" is at address 0x%x <sum_table> but contains no code.\n",
           static_cast<unsigned>(starts["sum_table"]));
  EXPECT_EQ(run("info line 29"), buf);

  run("list 1,2");
  EXPECT_EQ(run("info source"), "Current source file is sample.c\n"
                                "Compilation directory is " +
                                    std::string(current_directory) +
                                    "/src\n"
                                    "Located in " +
                                    std::string(current_directory) +
                                    "/src/sample.c\n"
                                    "Contains 50 lines.\n"
                                    "Source language is c.\n"
                                    "Compiled with DWARF 4 debugging format.\n"
                                    "Does not include preprocessor macro info.\n");

  // Searches start from the lines last shown: forward from 11 finds 25, the next goes on to 27,
  // and the reverse one goes back from there to 24.
  run("list 1,10");
  EXPECT_EQ(run("forward-search LINE:"), lines(25, 25));
  EXPECT_EQ(run("search LINE:"), lines(27, 27));
  EXPECT_EQ(run("reverse-search ^int"), lines(24, 24));
  EXPECT_EQ(run("reverse-search nothing-like-this"), "Expression not found\n");
  run("list 1,10");
  // From line 9 back through line 1.
  EXPECT_EQ(run("reverse-search STDOUT"), lines(4, 4));
  // The command receives \(, which opens a group in a basic regular expression, and nothing closes
  // it.
  EXPECT_EQ(run("forward-search \\(unclosed"), "error: Unmatched ( or \\(");
}

TEST_F(Listing, InfoFunctionsAndVariables) {
  // The pattern takes factorial and main but not sum_table. A find result of 0 means the output
  // begins with the heading.
  std::string out = run("info functions ^[fm]");
  EXPECT_EQ(out.find("All functions matching regular expression \"^[fm]\":\n\nFile sample.c:\n"),
            0u)
      << out;
  EXPECT_LT(out.find("factorial"), out.find("main"));
  EXPECT_EQ(out.find("sum_table"), std::string::npos);
  EXPECT_NE(out.find("\nNon-debugging symbols:\n"), std::string::npos) << out;
  out = run("info variables _counter$");
  EXPECT_EQ(out.find("All variables matching regular expression \"_counter$\":\n\nFile sample.c:\n"),
            0u)
      << out;
  EXPECT_NE(out.find("global_counter;\n"), std::string::npos) << out;
  out = run("info variables file_static");
  EXPECT_NE(out.find("static "), std::string::npos) << out;
  EXPECT_EQ(run("info functions \\("), "error: Invalid regexp (Unmatched ( or \\(): \\(");
  // The on-demand list is empty because SetUp cleared the partial symbol tables.
  EXPECT_EQ(run("info sources"), "Source files for which symbols have been read in:\n\n" +
                                     std::string(current_directory) +
                                     "/src/sample.c\n\n"
                                     "Source files for which symbols will be read in on demand:\n\n\n");
}

// Locations complete to symbols and to source files, each file name once.
TEST_F(Listing, LocationCompletion) {
  EXPECT_EQ(run("complete edit fac"), "edit factorial\n");
  EXPECT_EQ(run("complete edit sample.c:su"), "edit sample.c:sum_table\n");
  std::string out = run("complete edit sam");
  EXPECT_NE(out.find("edit sample.c\n"), std::string::npos) << out;
  // The first and last matches being the same place proves that the name is offered once.
  EXPECT_EQ(out.find("edit sample.c\n"), out.rfind("edit sample.c\n")) << out;
  // An opening single quote is kept in the completed word; after a double quote the same prefix
  // completes to nothing.
  EXPECT_EQ(run("complete edit 'glob"), "edit 'global_counter\n");
  EXPECT_EQ(run("complete edit \"glob"), "");
}

// The file name comes from debug information: whatever it holds reaches
// the editor as one argument and runs nothing.
TEST_F(Listing, EditPassesHostileFileNamesIntact) {
  char tmpl[] = "/tmp/kvt-edit-test-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  std::string name = "we\"ird $(touch kvt-edit-ran) `touch kvt-edit-ran2` 'q'.c";
  FILE *f = fopen((dir + "/" + name).c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs("1\n2\n3\n", f);
  fclose(f);
  std::string editor = dir + "/editor";
  f = fopen(editor.c_str(), "w");
  ASSERT_NE(f, nullptr);
  // The script stands in for an editor and writes each argument it receives on a line of its own.
  // fprintf turns %%s into the %s that the shell's printf needs.
  fprintf(f, "#!/bin/sh\nfor a in \"$@\"; do printf '%%s\\n' \"$a\"; done > %s/args\n",
          dir.c_str());
  fclose(f);
  chmod(editor.c_str(), 0755);

  start_symtab(name.c_str(), dir.c_str(), 0x100);
  record_line(current_subfile, 2, 0x100);
  symtab *s = end_symtab(0x104, objf, 0);
  ASSERT_NE(s, nullptr);
  select_source_symtab(s);
  setenv("EDITOR", editor.c_str(), 1);
  setenv("SHELL", "/bin/sh", 1);
  // From the scratch directory: a name that ran would touch files there.
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  EXPECT_EQ(run("edit"), "");
  ASSERT_EQ(chdir(here), 0);
  unsetenv("EDITOR");
  std::string args;
  f = fopen((dir + "/args").c_str(), "r");
  ASSERT_NE(f, nullptr);
  char buf[512];
  while (fgets(buf, sizeof buf, f) != nullptr)
    args += buf;
  fclose(f);
  // Exactly two arguments arrive: the line option and the whole path. A name split at its spaces
  // would add lines here.
  EXPECT_EQ(args, "+6\n" + dir + "/" + name + "\n");
  // The marker files would appear in this directory, as it was the working directory while the
  // editor ran.
  EXPECT_NE(access((dir + "/kvt-edit-ran").c_str(), F_OK), 0);
  EXPECT_NE(access((dir + "/kvt-edit-ran2").c_str(), F_OK), 0);
  std::string cmd = "rm -rf '" + dir + "'";
  ASSERT_EQ(system(cmd.c_str()), 0);
}

} // namespace
