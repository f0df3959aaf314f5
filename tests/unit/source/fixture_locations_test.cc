// Location decoding on the committed C and C++ fixtures, with their own
// sources as the oracle: every "LINE:" marker named as FILE:LINE lands on
// that line, at an even pc inside a function, and the pc's line is the
// marker's again; functions named every way a user types them land on the
// line the source marks as their first statement.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kvt/breakpoint/breakpoint.h"
#include "kvt/source/linespec.h"
#include "kvt/source/source.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symtab.h"
#include "tests/unit/kvt/kvt_shell.h"

namespace {

// Loads ELF fixtures and checks decoded locations against line numbers read from the fixture
// sources at run time. markers_of and marker_line supply the expected lines, while decode runs the
// debugger's own decoder and packs its first result or its error into a where. All paths are
// relative, so the tests depend on the working directory. The loaded program is global state: a
// test frees the objfiles before it loads another one, and TearDown clears what is left.
struct marker {
  std::string name;
  int line;
};

// The "LINE:NAME" markers of SOURCE, in order.
std::vector<marker> markers_of(const std::string &source) {
  std::vector<marker> out;
  FILE *f = fopen(source.c_str(), "r");
  // An unreadable source gives an empty list rather than a failure, so callers must notice it: one
  // test counts its markers, and another gets -1 from marker_line.
  if (f == nullptr)
    return out;
  char buf[1024];
  // Each fgets call counts as one line, so a source line has to fit in the buffer. Only the first
  // marker on a line is taken.
  for (int line = 1; fgets(buf, sizeof buf, f) != nullptr; ++line) {
    const char *m = strstr(buf, "LINE:");
    if (m == nullptr)
      continue;
    m += 5;
    size_t n = strspn(m, "abcdefghijklmnopqrstuvwxyz0123456789_");
    out.push_back({std::string(m, n), line});
  }
  fclose(f);
  return out;
}

int marker_line(const std::string &source, const std::string &name) {
  for (const marker &m : markers_of(source))
    if (m.name == name)
      return m.line;
  // No real line is -1, so a misspelled marker name fails the comparison in the test.
  return -1;
}

class FixtureLocations : public KvtShell {
protected:
  void TearDown() override {
    // The current source position refers to a symtab of a loaded objfile, so it is cleared before
    // the objfiles are freed.
    clear_current_source_symtab_and_line();
    free_all_objfiles();
  }

  // After an error the other fields keep these defaults, so tests check error first.
  struct where {
    std::string file;
    int line = 0;
    CORE_ADDR pc = 0;
    std::string error;
    int count = 0;
  };

  // The single location SPEC names as "break" decodes it.
  static where decode(const std::string &spec) {
    std::string text = spec;
    char *p = text.data();
    where w;
    w.error = error_of([&] {
      // The 1 asks for the place after a function's opening code, which is why results can be
      // compared with markers on first statements.
      symtabs_and_lines sals = decode_line_1(&p, 1, nullptr, 0, nullptr, nullptr);
      w.count = sals.nelts;
      // Only the first location is resolved and described; count lets the caller rule out further
      // ones.
      if (sals.nelts > 0) {
        // A line location gets its pc as the breakpoint code gives it one.
        resolve_sal_pc(&sals.sals[0]);
        w.file = sals.sals[0].symtab != nullptr ? sals.sals[0].symtab->filename : "?";
        w.line = sals.sals[0].line;
        w.pc = sals.sals[0].pc;
      }
      xfree(sals.sals);
    });
    return w;
  }
};

// sources must be spelled as the symtab's filename, because the test compares the two as text.
// no_code lists marker names, not lines.
struct program {
  const char *elf;
  std::vector<const char *> sources;
  // Markers on lines without code of their own (declarations).
  std::vector<const char *> no_code;
};

const program programs[] = {
    {"elf/cxx-arm4t.elf", {"src/cxx.cc"}, {"shape_area_decl"}},
    {"elf/cxx-thumb4t.elf", {"src/cxx.cc"}, {"shape_area_decl"}},
    {"road/calc-arm4t.elf", {"road/calc.c", "road/calc_num.c"}, {}},
    {"road/calc-thumb4t.elf", {"road/calc.c", "road/calc_num.c"}, {}},
    {"road/ledger-arm4t.elf", {"road/ledger.c", "road/ledger_data.c"}, {}},
    {"road/ledger-thumb4t.elf", {"road/ledger.c", "road/ledger_data.c"}, {}},
    {"road/zoo-arm4t.elf", {"road/zoo.cc"}, {}},
    {"road/plant-arm4t.elf", {"road/plant.cc"}, {}},
};

TEST_F(FixtureLocations, EveryLineMarkerAsFileAndLine) {
  for (const program &prog : programs) {
    SCOPED_TRACE(prog.elf);
    ASSERT_EQ(run(std::string("file ") + prog.elf), "");
    int checked = 0;
    for (const char *source : prog.sources) {
      // Takes "cxx.cc" from "src/cxx.cc". Every path in the table needs a slash, since the result
      // of strrchr is used directly.
      std::string base = strrchr(source, '/') + 1;
      for (const marker &m : markers_of(source)) {
        bool no_code = false;
        for (const char *n : prog.no_code)
          no_code |= m.name == n;
        if (no_code)
          continue;
        std::string spec = base + ":" + std::to_string(m.line);
        SCOPED_TRACE(spec + " (" + m.name + ")");
        where w = decode(spec);
        // Stops the test here, because without a decoded location the checks below would compare
        // only defaults.
        ASSERT_EQ(w.error, "");
        EXPECT_EQ(w.count, 1);
        EXPECT_EQ(w.line, m.line);
        EXPECT_EQ(w.file, source);
        EXPECT_NE(w.pc, 0u);
        // Bit 0 marks Thumb state and is not part of an instruction's address, so it must be clear
        // in the Thumb builds as well.
        EXPECT_EQ(w.pc & 1, 0u);
        minimal_symbol *f = lookup_minimal_symbol_by_pc(w.pc);
        ASSERT_NE(f, nullptr);
        // A Thumb function's symbol may carry bit 0: 0x8001 becomes 0x8000, so a pc at its very
        // start still passes.
        CORE_ADDR start = SYMBOL_VALUE_ADDRESS(f) & ~static_cast<CORE_ADDR>(1);
        EXPECT_GE(w.pc, start);
        // A size of 0 gives no end to compare with, so only the lower bound is checked then.
        if (MSYMBOL_SIZE(f) != 0) {
          EXPECT_LT(w.pc, start + MSYMBOL_SIZE(f));
        }
        EXPECT_EQ(find_pc_line(w.pc, 0).line, m.line);
        checked++;
      }
    }
    // Without this a program whose sources yield no markers would pass with nothing checked; at
    // least four are required.
    EXPECT_GT(checked, 3);
    free_all_objfiles();
  }
}

// Each function in the forms a user types, against the marker on its first
// statement.
TEST_F(FixtureLocations, FunctionsInEveryForm) {
  struct fn_case {
    const char *elf;
    const char *source;
    const char *spec;
    const char *marker;
  } cases[] = {
      {"elf/cxx-arm4t.elf", "src/cxx.cc", "main", "cxx_main_first"},
      {"elf/cxx-arm4t.elf", "src/cxx.cc", "cxx.cc:main", "cxx_main_first"},
      {"elf/cxx-arm4t.elf", "src/cxx.cc", "'report'", "report_first"},
      // "::" inside the argument list, quoted or not.
      {"elf/cxx-arm4t.elf", "src/cxx.cc", "'report(geo::Shape const&)'", "report_first"},
      {"elf/cxx-arm4t.elf", "src/cxx.cc", "report(geo::Shape const&)", "report_first"},
      {"road/zoo-arm4t.elf", "road/zoo.cc", "'zoo::total_speed(zoo::Animal const&, zoo::Animal const&)'", "total_speed"},
      {"elf/cxx-arm4t.elf", "src/cxx.cc", "describe(double)", "describe_double"},
      {"elf/cxx-arm4t.elf", "src/cxx.cc", "'describe(char const*)'", "describe_ptr"},
      {"elf/cxx-arm4t.elf", "src/cxx.cc", "geo::Rect::area", "rect_area"},
      {"elf/cxx-arm4t.elf", "src/cxx.cc", "geo::Square::area() const", "square_area"},
      {"elf/cxx-arm4t.elf", "src/cxx.cc", "'geo::Square::area() const'", "square_area"},
      {"elf/cxx-arm4t.elf", "src/cxx.cc", "geo::detail::max_of<int>", "max_of_body"},
      {"elf/cxx-arm4t.elf", "src/cxx.cc", "Stack<int, 4>::push", "stack_push"},
      {"elf/cxx-thumb4t.elf", "src/cxx.cc", "geo::Rect::area", "rect_area"},
      {"elf/cxx-thumb4t.elf", "src/cxx.cc", "cxx.cc:report", "report_first"},
      {"road/zoo-arm4t.elf", "road/zoo.cc", "zoo::total_speed", "total_speed"},
      {"road/zoo-arm4t.elf", "road/zoo.cc", "zoo::Dog::speed", "dog_speed"},
      {"road/zoo-arm4t.elf", "road/zoo.cc", "zoo::Animal::where", "animal_where"},
      {"road/calc-arm4t.elf", "road/calc.c", "calc.c:widen", "widen_first"},
      {"road/calc-arm4t.elf", "road/calc_num.c", "calc_num.c:cell", "cell_body"},
      {"road/calc-thumb4t.elf", "road/calc_num.c", "cell", "cell_body"},
      {"road/ledger-thumb4t.elf", "road/ledger.c", "shadow", "shadow_first"},
      {"road/ledger-thumb4t.elf", "road/ledger_data.c", "ledger_data.c:entry_cents",
       "entry_cents_first"},
  };
  std::string loaded;
  for (const fn_case &c : cases) {
    SCOPED_TRACE(std::string(c.elf) + " " + c.spec);
    // Neighbouring rows mostly share an ELF, so it is reloaded only when the path changes. Rows
    // may stand in any order, at the cost of more loads.
    if (loaded != c.elf) {
      free_all_objfiles();
      ASSERT_EQ(run(std::string("file ") + c.elf), "");
      loaded = c.elf;
    }
    where w = decode(c.spec);
    ASSERT_EQ(w.error, "");
    EXPECT_EQ(w.count, 1);
    EXPECT_EQ(w.file, c.source);
    EXPECT_EQ(w.line, marker_line(c.source, c.marker));
    EXPECT_EQ(w.pc & 1, 0u);
    // The address form names the same place.
    char addr[32];
    // The address form must return exactly this pc, without moving past the function's opening
    // code a second time. The cast matches %x, and "*0x" with eight digits fits easily.
    snprintf(addr, sizeof addr, "*0x%x", static_cast<unsigned>(w.pc));
    where a = decode(addr);
    EXPECT_EQ(a.error, "");
    EXPECT_EQ(a.pc, w.pc);
    EXPECT_EQ(a.line, w.line);
  }
}

// The errors a user meets on a loaded C++ program, worded as the debugger
// words them.
TEST_F(FixtureLocations, Errors) {
  ASSERT_EQ(run("file elf/cxx-arm4t.elf"), "");
  struct {
    const char *spec;
    const char *error;
  } cases[] = {
      {"nosuch", "Function \"nosuch\" not defined."},
      {"nosuch.cc:12", "No source file named nosuch.cc."},
      {"cxx.cc:nosuch", "Function \"nosuch\" not defined."},
      {"geo::Shape::nosuch",
       "the class geo::Shape does not have any method named nosuch\n"
       "Hint: try 'geo::Shape::nosuch<TAB> or 'geo::Shape::nosuch<ESC-?>\n"
       "(Note leading single quote.)"},
      {"nosuch::f", "Can't find member of namespace, class, struct, or union named \"nosuch::f\"\n"
                    "Hint: try 'nosuch::f<TAB> or 'nosuch::f<ESC-?>\n"
                    "(Note leading single quote.)"},
      {"init_object", "\"init_object\" is not a function"},
      {"'describe", "Unmatched single quote."},
      {"Stack<int, 4::push", "malformed template specification in command"},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.spec);
    where w = decode(c.spec);
    if (*c.error != '\0') {
      EXPECT_EQ(w.error, std::string("error: ") + c.error);
    }
  }
  // With nothing loaded, a function name and a file with a line both report the missing symbol
  // table, not an unknown function or file.
  free_all_objfiles();
  EXPECT_EQ(decode("main").error, "error: No symbol table is loaded.  Use the \"file\" command.");
  EXPECT_EQ(decode("x.c:3").error, "error: No symbol table is loaded.  Use the \"file\" command.");
}

// Every command completes symbols unless it has a completer of its own;
// expressions complete the members of what precedes "." or "->".
TEST_F(FixtureLocations, SymbolAndMemberCompletion) {
  ASSERT_EQ(run("file elf/cxx-arm4t.elf"), "");
  // The bare name comes first, then each overload with its argument list, and every result repeats
  // the command so that it is a complete line.
  EXPECT_EQ(run("complete list desc"), "list describe\n"
                                       "list describe(char const*)\n"
                                       "list describe(double)\n"
                                       "list describe(int)\n");
  EXPECT_EQ(run("complete print init_object."), "print init_object.ran\n");
  EXPECT_EQ(run("complete print geo::Shape::co"), "print geo::Shape::count\n");
  free_all_objfiles();
  ASSERT_EQ(run("file elf/types-arm4t.elf"), "");
  struct {
    const char *line;
    const char *want;
  } cases[] = {
      {"complete print g_outer.n", "print g_outer.next\nprint g_outer.num\n"},
      {"complete print g_outer.next->i", "print g_outer.next->id\nprint g_outer.next->in\n"},
      {"complete print g_outer.in.t", "print g_outer.in.tag\n"},
      {"complete print g_outer.num.b", "print g_outer.num.bytes\n"},
      {"complete print g_list.next->next->v", "print g_list.next->next->value\n"},
      {"complete print g_outer.zz", ""},
      {"complete output g_out", "output g_outer\n"},
  };
  // Each row goes one step further through the types: after "g_outer.next->" the members come from
  // the struct pointed to. A prefix that fits no member, as in "g_outer.zz", prints nothing and
  // raises no error.
  for (auto &c : cases)
    EXPECT_EQ(run(c.line), c.want) << c.line;
}

} // namespace
