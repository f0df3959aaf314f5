// Macro tables, scopes, the expander and the macro commands.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kvt/complaints.h"
#include "kvt/macro/macroscope.h"
#include "kvt/symtab/symtab.h"
#include "tests/unit/kvt/kvt_shell.h"

namespace {

// Gives each test an empty table with /src/main.c as its root. Tests enter macros and inclusions
// directly, with no debug information involved, and look them up again from some file and line.
class Macros : public KvtShell {
protected:
  static void SetUpTestSuite() {
    KvtShell::SetUpTestSuite();
    run("set complaints 1000");
  }
  void SetUp() override {
    KvtShell::SetUp();
    table = new_macro_table(nullptr, nullptr);
    main_file = macro_set_main(table, "/src/main.c");
  }
  // The source files belong to the table, so main_file and each file a test includes are invalid
  // after this.
  void TearDown() override { free_macro_table(table); }
  macro_table *table = nullptr;
  macro_source_file *main_file = nullptr;

  // The lines of FROM..TO at which the in-scope walk lists NAME.
  static std::vector<int> in_scope_lines(macro_source_file *f, const char *name, int from, int to) {
    std::vector<int> lines;
    for (int line = from; line <= to; line++) {
      struct data {
        const char *name;
        bool seen;
      } d{name, false};
      // The walk takes a plain function pointer, so the lambda can't capture anything; the name
      // and the flag travel through the last argument.
      macro_for_each_in_scope(
          f, line,
          [](const char *n, const macro_definition *, void *p) {
            data *dd = static_cast<data *>(p);
            if (strcmp(n, dd->name) == 0)
              dd->seen = true;
          },
          &d);
      if (d.seen)
        lines.push_back(line);
    }
    return lines;
  }
  static std::vector<int> lookup_lines(macro_source_file *f, const char *name, int from, int to) {
    std::vector<int> lines;
    for (int line = from; line <= to; line++)
      if (macro_lookup_definition(f, line, name) != nullptr)
        lines.push_back(line);
    return lines;
  }
};

TEST_F(Macros, DefinitionsAreInForceFromTheirLineToTheirUndefinition) {
  macro_define_object(main_file, 10, "A", "1");
  macro_undef(main_file, 20, "A");
  // The lookup sees it on its own line and no longer on the undefinition's;
  // the in-scope walk one line later at both ends.
  EXPECT_EQ(lookup_lines(main_file, "A", 8, 21), (std::vector<int>{10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
  EXPECT_EQ(in_scope_lines(main_file, "A", 8, 21), (std::vector<int>{11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
  int line = 0;
  EXPECT_EQ(macro_definition_location(main_file, 15, "A", &line), main_file);
  EXPECT_EQ(line, 10);
  EXPECT_EQ(macro_definition_location(main_file, 25, "A", &line), nullptr);
  // A's range ends before 20, so an undefinition at 25 finds nothing to end.
  macro_undef(main_file, 25, "A");  // not in force there: nothing happens
  macro_undef(main_file, 15, "A");
  EXPECT_NE(take(kvt_stderr).find("macro 'A' is #undefined twice, at /src/main.c:15 and /src/main.c:20"),
            std::string::npos);
  EXPECT_EQ(lookup_lines(main_file, "A", 14, 16), (std::vector<int>{14}));
}

TEST_F(Macros, IncludedFilesLieBetweenTheirLineAndTheNext) {
  macro_source_file *h = macro_include(main_file, 5, "/usr/include/foo.h");
  macro_define_object(h, 1, "H", "2");
  macro_source_file *inner = macro_include(h, 3, "inner.h");
  macro_define_object(inner, 7, "I", "3");
  EXPECT_EQ(lookup_lines(main_file, "H", 4, 7), (std::vector<int>{6, 7}));
  EXPECT_EQ(lookup_lines(main_file, "I", 4, 7), (std::vector<int>{6, 7}));
  EXPECT_EQ(lookup_lines(h, "I", 2, 4), (std::vector<int>{4}));
  EXPECT_EQ(lookup_lines(inner, "H", 1, 1), (std::vector<int>{1}));
  // A second file at a taken line moves to the next free one.
  macro_source_file *g = macro_include(main_file, 5, "bar.h");
  macro_source_file *k = macro_include(main_file, 5, "baz.h");
  EXPECT_EQ(g->included_at_line, 6);
  EXPECT_EQ(k->included_at_line, 7);
  std::string complaints = take(kvt_stderr);
  EXPECT_NE(complaints.find("both `bar.h' and `/usr/include/foo.h' allegedly #included at /src/main.c:5"),
            std::string::npos);
  EXPECT_NE(complaints.find("both `baz.h' and `bar.h' allegedly #included at /src/main.c:6"), std::string::npos);
  std::vector<int> order;
  for (macro_source_file *f = main_file->includes; f != nullptr; f = f->next_included)
    order.push_back(f->included_at_line);
  EXPECT_EQ(order, (std::vector<int>{5, 6, 7}));
  // By whole name or by the end of one after a "/"; the shallowest match.
  EXPECT_EQ(macro_lookup_inclusion(main_file, "foo.h"), h);
  EXPECT_EQ(macro_lookup_inclusion(main_file, "include/foo.h"), h);
  // "oo.h" does end the name, but no "/" stands before it.
  EXPECT_EQ(macro_lookup_inclusion(main_file, "oo.h"), nullptr);
  EXPECT_EQ(macro_lookup_inclusion(main_file, "main.c"), main_file);
  // Now two files are called bar.h. From main.c the one directly below it wins over this one three
  // levels down; from foo.h only this one can be reached.
  macro_source_file *deep = macro_include(inner, 1, "bar.h");
  EXPECT_EQ(macro_lookup_inclusion(main_file, "bar.h"), g);
  EXPECT_EQ(macro_lookup_inclusion(h, "bar.h"), deep);
}

TEST_F(Macros, RedefinitionsAndUndefinitionsAtOnePosition) {
  // Two different definitions at one position: the first stays and the second is reported and
  // dropped.
  macro_define_object(main_file, 3, "B", "1");
  macro_define_object(main_file, 3, "B", "2");
  EXPECT_STREQ(macro_lookup_definition(main_file, 3, "B")->replacement, "1");
  EXPECT_NE(take(kvt_stderr).find("macro `B' redefined at /src/main.c:3; original definition at /src/main.c:3"),
            std::string::npos);
  // The same definition again is no redefinition.
  const char *xy[] = {"x", "y"};
  macro_define_function(main_file, 4, "F", 2, xy, "x+y");
  macro_define_function(main_file, 8, "F", 2, xy, "x+y");
  EXPECT_EQ(take(kvt_stderr), "");
  // The replacement is the same text, but another parameter name is enough to make it a different
  // definition.
  const char *xz[] = {"x", "z"};
  macro_define_function(main_file, 9, "F", 2, xz, "x+y");
  EXPECT_NE(take(kvt_stderr).find("macro `F' redefined at /src/main.c:9; original definition at /src/main.c:8"),
            std::string::npos);
  // An undefinition at the very position removes the definition.
  macro_define_object(main_file, 4, "C", "1");
  macro_undef(main_file, 4, "C");
  EXPECT_EQ(lookup_lines(main_file, "C", 1, 30), std::vector<int>{});
  EXPECT_EQ(in_scope_lines(main_file, "C", 1, 30), std::vector<int>{});
  // The user table replaces silently.
  macro_table *user = new_macro_table(nullptr, nullptr);
  // The main file must be set before anything is defined, as each definition is placed in a source
  // file.
  macro_source_file *u = macro_set_main(user, "<user-defined>");
  macro_allow_redefinitions(user);
  // Both definitions sit at line -1 on purpose: in an ordinary table the second would be refused
  // as a redefinition.
  macro_define_object(u, -1, "D", "1");
  macro_define_object(u, -1, "D", "2");
  EXPECT_STREQ(macro_lookup_definition(u, -1, "D")->replacement, "2");
  EXPECT_EQ(take(kvt_stderr), "");
  // The fixture frees only its own table, so this one has to be freed here.
  free_macro_table(user);
}

// B is entered late before early and ahead of A, so neither the names nor the lines come out right
// by mere order of entry.
TEST_F(Macros, WalksGoInNameOrderThenSourceOrder) {
  macro_define_object(main_file, 30, "B", "late");
  macro_define_object(main_file, 2, "B", "early");
  macro_define_object(main_file, 5, "A", "a");
  std::string seen;
  macro_for_each(
      table,
      [](const char *n, const macro_definition *d, void *p) {
        *static_cast<std::string *>(p) += std::string(n) + "=" + d->replacement + " ";
      },
      &seen);
  EXPECT_EQ(seen, "A=a B=early B=late ");
}

TEST_F(Macros, ALocationOutsideTheMacroInformationGetsTheMainFile) {
  macro_define_object(main_file, 1, "M", "1");
  macro_source_file *h = macro_include(main_file, 2, "/src/h.h");
  // Zeroed, so the symtab starts without a macro table and the first scope asked for is null.
  symtab s{};
  symtab_and_line sal{};
  sal.symtab = &s;
  sal.line = 12;
  EXPECT_EQ(sal_macro_scope(sal), nullptr);  // no macro table
  s.macro_table = table;
  // The symtab has only "h.h", which matches /src/h.h by the end of its name.
  s.filename = "h.h";
  // The scope is allocated for the caller, who has to xfree it.
  macro_scope *ms = sal_macro_scope(sal);
  EXPECT_EQ(ms->file, h);
  EXPECT_EQ(ms->line, 12);
  xfree(ms);
  // A file the macro table doesn't know gives the main file with line -1, not the 12 asked for,
  // and a complaint.
  s.filename = "other.c";
  ms = sal_macro_scope(sal);
  EXPECT_EQ(ms->file, main_file);
  EXPECT_EQ(ms->line, -1);
  xfree(ms);
  EXPECT_NE(take(kvt_stderr).find("symtab found for `other.c', but that file\nis not covered in the compilation "
                                  "unit's macro information"),
            std::string::npos);
}

// ---------------------------------------------------------------- expansion

macro_definition *lookup_in(const char *name, void *baton) {
  return macro_lookup_definition(static_cast<macro_source_file *>(baton), 100, name);
}

// Fills the table with one macro for each preprocessor rule under test. expand() then runs a text
// through macro_expand with lookup_in as the source of definitions.
class Expansion : public Macros {
protected:
  void SetUp() override {
    Macros::SetUp();
    // Takes the parameter count from the list, so NONE, with an empty list, is function-like with
    // no parameters and not object-like.
    auto fn = [&](const char *name, std::vector<const char *> args, const char *body) {
      macro_define_function(main_file, 1, name, int(args.size()), args.data(), body);
    };
    macro_define_object(main_file, 1, "FOO", "1");
    fn("MAX", {"a", "b"}, "((a)>(b)?(a):(b))");
    fn("STR", {"x"}, "#x");
    macro_define_object(main_file, 1, "SELF", "SELF + 1");
    macro_define_object(main_file, 1, "NEG", "-");
    macro_define_object(main_file, 1, "SLASH", "/");
    fn("CAT", {"a", "b"}, "a ## b");
    fn("CAT3", {"a", "b", "c"}, "a ## b ## c");
    // The "##" between the comma and __VA_ARGS__ removes the comma when there are no further
    // arguments: LOG("a") gives printf("a").
    fn("LOG", {"fmt", "..."}, "printf(fmt, ## __VA_ARGS__)");
    fn("ARGS", {"..."}, "f(__VA_ARGS__)");
    fn("NLOG", {"fmt", "rest..."}, "f(fmt, rest)");
    fn("NONE", {}, "n");
    fn("ID", {"x"}, "x");
    fn("TWICE", {"x"}, "x x");
    macro_define_object(main_file, 1, "PING", "PONG");
    macro_define_object(main_file, 1, "PONG", "PING");
    // These four are broken only in their replacement. Defining them succeeds; the error comes
    // when they are expanded.
    fn("BAD_STR", {"x"}, "#y");
    fn("BAD_STR2", {"x"}, "x #");
    fn("STRAY", {"x"}, "## x");
    fn("ENDCAT", {"x"}, "x ##");
  }
  // Returns either the expansion or the text of the error, so both kinds of test can use one table
  // of strings. The expander's string is freed here once it has been copied.
  std::string expand(const char *text) {
    std::string out;
    std::string err = error_of([&] {
      char *s = macro_expand(text, lookup_in, main_file);
      out = s;
      xfree(s);
    });
    return err.empty() ? out : err;
  }
};

TEST_F(Expansion, FollowsThePreprocessorsRules) {
  // Parentheses shield the comma in (1,2). Stringifying trims the ends, shrinks each run of blanks
  // to one and escapes quotes and backslashes. Operands of "#" and "##" are not expanded, so
  // CAT(FOO, 2) is FOO2 and not 12. SELF, and PING by way of PONG, stop at their own name.
  struct row {
    const char *in, *out;
  } rows[] = {
      {"MAX(FOO,2)", "((1)>(2)?(1):(2))"},
      {"MAX((1,2),(3))", "(((1,2))>((3))?((1,2)):((3)))"},
      {"STR( a   b \"q\\n\" )", "\"a b \\\"q\\\\n\\\"\""},
      {"STR(FOO)", "\"FOO\""},
      {"SELF", "SELF + 1"},
      {"PING", "PING"},
      {"MAX + 1", "MAX + 1"},
      {"MAX", "MAX"},
      {"NEG NEG x", "- - x"},
      {"NEG-", "- -"},
      {"NEG NEG", "- -"},
      {"SLASH*x", "/ *x"},
      {"CAT(x, y)", "xy"},
      {"CAT(FOO, 2)", "FOO2"},
      {"CAT3(a, FOO, c)", "aFOOc"},
      {"CAT(-, -)", "--"},
      {"LOG(\"a\")", "printf(\"a\")"},
      {"LOG(\"a\", 1, 2)", "printf(\"a\",1, 2)"},
      {"ARGS()", "f()"},
      {"ARGS(1, (2, 3))", "f(1, (2, 3))"},
      {"NLOG(1, 2, 3)", "f(1, 2, 3)"},
      {"NONE()", "n"},
      {"NONE ()", "n"},
      {"ID(ID(FOO))", "1"},
      {"a /* c */ b // d", "a /* c */ b // d"},
      {"  FOO  ", "  1  "},
      {"'x' L'y' u\"s\" 1.5e+3 x->y <<= %:%:", "'x' L'y' u\"s\" 1.5e+3 x->y <<= %:%:"},
      {"'\\''", "'\\''"},
      {"", ""},
  };
  // Blanks are put in where two tokens would otherwise merge: "NEG-" must not become "--", nor
  // "SLASH*x" open a comment. Only "##" may join them, as in CAT(-, -). A function-like name with
  // no "(" after it stays as it is.
  for (const row &r : rows)
    EXPECT_EQ(expand(r.in), r.out) << r.in;
}

TEST_F(Expansion, BadTextAndBadInvocationsAreErrors) {
  // Besides wrong calls there are texts that can't be split into tokens. The string that ends in a
  // backslash checks that the escape doesn't carry the reader past the end of the text.
  const char *errors[][2] = {
      {"NONE(1)", "error: Wrong number of arguments to macro `NONE' (expected 0, got 1)."},
      {"MAX(1)", "error: Wrong number of arguments to macro `MAX' (expected 2, got 1)."},
      {"MAX(1,2,3)", "error: Wrong number of arguments to macro `MAX' (expected 2, got 3)."},
      {"MAX(1, 2", "error: Malformed argument list for macro `MAX'."},
      {"BAD_STR(1)", "error: Argument to stringification operator must name a macro parameter."},
      {"BAD_STR2(1)", "error: Stringification operator requires an argument."},
      {"STRAY(1)", "error: Stray splicing operator"},
      {"ENDCAT(1)", "error: Splicing operator at end of macro"},
      {"a /* b", "error: Unterminated comment in macro expansion."},
      {"\"abc", "error: Unterminated string in expression."},
      {"\"abc\\", "error: Unterminated string in expression."},
      {"'a", "error: Unmatched single quote."},
      {"''", "error: A character constant must contain at least one character."},
      {"\"a\nb\"", "error: Newline characters may not appear in string constants."},
  };
  for (auto &e : errors)
    EXPECT_EQ(expand(e[0]), e[1]) << e[0];
}

TEST_F(Expansion, ExplodingDefinitionsAreRefused) {
  // Each level doubles the text: twenty-six levels would be 128 MiB.
  std::string text = "x";
  // The length goes from n to 2n + 1, a blank between the two copies: 1, 3, 7, up to 2^27 - 1
  // characters after 26 rounds.
  for (int i = 0; i < 26; i++)
    text = "TWICE(" + text + ")";
  EXPECT_EQ(expand(text.c_str()), "error: Macro expansion is too long.");
  std::string name = "C0";
  // C0 leads to C1 and so on to C300, which is not defined itself. From C0 that takes 300 nested
  // expansions, which is refused; from C150 only 150, which goes through.
  for (int i = 0; i < 300; i++)
    macro_define_object(main_file, 1, ("C" + std::to_string(i)).c_str(), ("C" + std::to_string(i + 1)).c_str());
  EXPECT_EQ(expand("C0"), "error: Macro expansion nested too deeply.");
  EXPECT_EQ(expand("C150"), "C300");
}

TEST_F(Expansion, TheNextInvocationOnly) {
  const char *text = "MAX(1,2) + FOO";
  const char *p = text;
  // The expander moves p past the invocation it replaced, so FOO stays unexpanded in the rest of
  // the text. The returned string is the caller's to free.
  char *once = macro_expand_next(&p, lookup_in, main_file);
  EXPECT_STREQ(once, "((1)>(2)?(1):(2))");
  EXPECT_STREQ(p, " + FOO");
  xfree(once);
  // Not an invocation: nothing, and the text is not consumed.
  for (const char *plain : {"x + 1", "MAX + 1", "  ", "42", "''", "'a", "\"abc", "/* x"}) {
    p = plain;
    EXPECT_EQ(macro_expand_next(&p, lookup_in, main_file), nullptr) << plain;
    EXPECT_EQ(p, plain);
  }
  EXPECT_EQ(error_of([&] { macro_expand_once("FOO", lookup_in, main_file); }),
            "error: Expand-once not implemented yet.");
}

// ---------------------------------------------------------------- commands

TEST_F(Macros, UserMacroCommands) {
  // These macros live in the table of the commands, not in the fixture's, so they outlive the test
  // unless they are undefined at its end.
  EXPECT_EQ(run("macro define PI (3.1415926)"), "");
  EXPECT_EQ(run("macro define MIN(x,y) ((x) < (y) ? (x) : (y))"), "");
  EXPECT_EQ(run("macro define V(a, rest...) f(a, rest)"), "");
  EXPECT_EQ(run("macro define W(...) g(__VA_ARGS__)"), "");
  EXPECT_EQ(run("macro define E() e"), "");
  // Sorted by name, not by order of definition, with the parameters written anew, a blank after
  // each comma.
  EXPECT_EQ(run("macro list"), "macro define E() e\n"
                               "macro define MIN(x, y) ((x) < (y) ? (x) : (y))\n"
                               "macro define PI (3.1415926)\n"
                               "macro define V(a, rest...) f(a, rest)\n"
                               "macro define W(...) g(__VA_ARGS__)\n");
  // PI brings its own parentheses and MIN adds another pair around each parameter, hence the
  // doubled ones.
  EXPECT_EQ(run("macro expand MIN(PI, 2)"), "expands to: (((3.1415926)) < (2) ? ((3.1415926)) : (2))\n");
  EXPECT_EQ(run("macro exp V(1, 2, 3) W() E()"), "expands to: f(1, 2, 3) g() e\n");
  EXPECT_EQ(run("macro define PI 3"), "");
  EXPECT_EQ(take(kvt_stderr), "");
  EXPECT_EQ(run("macro expand PI"), "expands to: 3\n");
  // Expressions read macro invocations as their expansions.
  EXPECT_EQ(run("output MIN(PI + 1, 10) * 2"), "8");
  // E() becomes the plain name e, which needs a symbol table; the error shows that the expansion
  // was parsed as an expression.
  EXPECT_EQ(run("output (MIN(PI, 10), E())"), "error: No symbol table is loaded.  Use the \"file\" command.");
  EXPECT_EQ(run("output MIN(1)"), "error: Wrong number of arguments to macro `MIN' (expected 2, got 1).");
  EXPECT_EQ(run("info macro PI"), "Defined at <user-defined>:-1\n#define PI 3\n");
  EXPECT_EQ(run("info macro MIN"), "Defined at <user-defined>:-1\n#define MIN(x, y) ((x) < (y) ? (x) : (y))\n");
  // Only the first word is taken as the name and the rest is ignored. Undefining a name that was
  // never defined is silent too.
  EXPECT_EQ(run("macro undef PI trailing words"), "");
  EXPECT_EQ(run("macro undef NEVER"), "");
  EXPECT_EQ(run("info macro PI"),
            "The symbol `PI' has no definition as a C/C++ preprocessor macro\nat <user-defined>:-1\n");
  // Leaves the user table empty, which the "macro list" check of the next test relies on.
  for (const char *name : {"MIN", "V", "W", "E"})
    EXPECT_EQ(run(std::string("macro undef ") + name), "");
  EXPECT_EQ(run("macro list"), "");
}

TEST_F(Macros, MacroCommandErrors) {
  const char *errors[][2] = {
      {"macro define", "error: usage: macro define NAME[(ARGUMENT-LIST)] [REPLACEMENT-LIST]"},
      {"macro define 1x", "error: Invalid macro name."},
      {"macro define F(a,a) a", "error: Two macro arguments with identical names."},
      {"macro define F(a b) a", "error: ',' or ')' expected at end of macro arguments."},
      {"macro define F(,a) a", "error: Macro is missing an argument."},
      {"macro define F(a,", "error: Macro is missing an argument."},
      {"macro undef", "error: usage: macro undef NAME"},
      {"macro undef (x)", "error: Invalid macro name."},
      {"macro expand", "error: You must follow the `macro expand' command with the expression you\nwant to expand."},
      {"macro expand-once", "error: You must follow the `macro expand-once' command with the expression\nyou want "
                            "to expand."},
      {"macro expand-once X", "error: Expand-once not implemented yet."},
      {"macro exp1 X", "error: Expand-once not implemented yet."},
      {"info macro", "error: You must follow the `info macro' command with the name of the macro\nwhose definition "
                     "you want to see."},
  };
  for (auto &e : errors)
    EXPECT_EQ(run(e[0]), e[1]) << e[0];
  // None of the rejected definitions may have left a macro behind, not even one whose name was
  // fine, such as F.
  EXPECT_EQ(run("macro list"), "");
  std::string prefix = run("macro");
  // Finding the text at position 0 means the output starts with it. The list of subcommands that
  // follows is checked for a single entry only, so new subcommands don't break the test.
  EXPECT_EQ(prefix.find("\"macro\" must be followed by the name of a macro command.\nList of macro subcommands:"),
            0u);
  EXPECT_NE(prefix.find("\nmacro define -- Define a new C/C++ preprocessor macro\n"), std::string::npos) << prefix;
}

} // namespace
