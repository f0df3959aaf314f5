// Ada lookup, renamings, the overload menu and completion, on the Ada
// fixture (ada/pkg.c and ada/main.c name what is found and where).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "kvt/ada/ada-lang.h"
#include "kvt/symtab/block.h"
#include "kvt/symtab/psymtab.h"
#include "kvt/symtab/symfile.h"
#include "kvt/symtab/symtab.h"
#include "tests/unit/kvt/cp_test_symbols.h"
#include "tests/unit/kvt/kvt_shell.h"
#include "tests/unit/kvt/test_objfile.h"

namespace {

// The helpers turn symbol lists and completion lists into vectors of strings, so that a failed
// comparison prints the names themselves.
class AdaLookup : public KvtShell {
protected:
  // The program is loaded once for the suite and shared by its tests, so a test that adds symbols
  // or changes a setting has to undo that. This static method hides the base one, which must
  // therefore be called by name.
  static void SetUpTestSuite() {
    KvtShell::SetUpTestSuite();
    run("file ada/ada-arm4t.elf");
  }
  // The order is kept, which the menu tests rely on, and an entry without a symbol becomes "null"
  // so that positions still match.
  static std::vector<std::string> names(const std::vector<ada_symbol_info> &syms) {
    std::vector<std::string> r;
    for (const ada_symbol_info &s : syms)
      r.push_back(s.sym != nullptr ? SYMBOL_LINKAGE_NAME(s.sym) : "null");
    return r;
  }
  // Sorting makes the result independent of the order of discovery. It compares text, so
  // pkg__f__10 comes before pkg__f__2. Duplicates are kept, and a symbol found twice would fail
  // the comparison.
  static std::vector<std::string> lookup(const char *name, const struct block *block = nullptr,
                                         domain_enum domain = VAR_DOMAIN) {
    std::vector<ada_symbol_info> syms;
    int n = ada_lookup_symbol_list(name, block, domain, &syms);
    EXPECT_EQ(static_cast<size_t>(n), syms.size());
    std::vector<std::string> r = names(syms);
    std::sort(r.begin(), r.end());
    return r;
  }
  // A missing function is reported and gives nullptr. EXPECT is used since gtest's ASSERT macros
  // need a function that returns void.
  static const struct block *function_block(const char *name) {
    symbol *sym = ada_lookup_symbol(name, nullptr, VAR_DOMAIN, nullptr);
    EXPECT_NE(sym, nullptr) << name;
    return sym != nullptr ? SYMBOL_BLOCK_VALUE(sym) : nullptr;
  }
  // Runs BODY with TEXT as the user's answers.
  template <typename F> static std::string answering(std::string text, F &&body) {
    // The stream reads from TEXT's own buffer, so TEXT is a by-value copy that lasts until fclose.
    // Reading past its size gives end of file, as if the user had typed nothing more.
    FILE *in = fmemopen(text.data(), text.size(), "r");
    FILE *save = instream;
    instream = in;
    // error_of returns the message of a failed BODY, so instream is restored after a rejected
    // answer too.
    std::string err = error_of(body);
    instream = save;
    fclose(in);
    return err;
  }
  static std::vector<std::string> completions(const char *text, size_t word_offset = 0) {
    // The call takes two pointers into one writable buffer, the text and the word within it, hence
    // the copy.
    std::string t = text;
    char **list = ada_make_symbol_completion_list(t.data(), t.data() + word_offset);
    std::vector<std::string> r;
    // The list ends with a null pointer. Its strings and the array itself are separate allocations
    // that belong to the caller.
    for (char **p = list; *p != nullptr; p++) {
      r.push_back(*p);
      xfree(*p);
    }
    xfree(list);
    std::sort(r.begin(), r.end());
    // unique drops only neighbours that are equal, so the sort has to come first. Overloads share
    // a decoded name and count as one completion here.
    r.erase(std::unique(r.begin(), r.end()), r.end());
    return r;
  }
};

using Names = std::vector<std::string>;

// A simple name is matched in any package, so "depth" finds pkg__inner__depth. A name with "__"
// must give the full path: neither pkg__depth, which skips a level, nor inner__depth, which lacks
// the outer package, finds it.
TEST_F(AdaLookup, WildAndFullNames) {
  EXPECT_EQ(lookup("counter"), Names{"pkg__counter"});
  EXPECT_EQ(lookup("pkg__counter"), Names{"pkg__counter"});
  EXPECT_EQ(lookup("standard__pkg__counter"), Names{"pkg__counter"});
  // Overloads through their homonym numbers, nested packages.
  EXPECT_EQ(lookup("f"), (Names{"pkg__f", "pkg__f__10", "pkg__f__2"}));
  EXPECT_EQ(lookup("pkg__f"), (Names{"pkg__f", "pkg__f__10", "pkg__f__2"}));
  EXPECT_EQ(lookup("depth"), Names{"pkg__inner__depth"});
  EXPECT_EQ(lookup("pkg__depth"), Names{});
  EXPECT_EQ(lookup("inner__depth"), Names{});
  // The main subprogram answers to its own name, beside the binder's C main.
  EXPECT_EQ(lookup("main"), (Names{"_ada_main", "main"}));
  EXPECT_EQ(lookup("nonesuch"), Names{});
  EXPECT_EQ(lookup("pkg__Oadd"), Names{"pkg__Oadd"});
}

TEST_F(AdaLookup, TypedNamesAndOperators) {
  // Names as a user types them are folded to lower case and encoded, so "Pkg.Total" becomes
  // pkg__total and the quoted operator "+" becomes Oadd.
  symbol *sym = ada_lookup_symbol("Pkg.Total", nullptr, VAR_DOMAIN, nullptr);
  ASSERT_NE(sym, nullptr);
  EXPECT_STREQ(SYMBOL_LINKAGE_NAME(sym), "pkg__total");
  sym = ada_lookup_symbol("pkg.\"+\"", nullptr, VAR_DOMAIN, nullptr);
  ASSERT_NE(sym, nullptr);
  EXPECT_STREQ(SYMBOL_LINKAGE_NAME(sym), "pkg__Oadd");
  EXPECT_STREQ(SYMBOL_NATURAL_NAME(sym), "pkg.\"+\"");
  const struct block *found = nullptr;
  sym = ada_lookup_encoded_symbol("origin", nullptr, VAR_DOMAIN, &found);
  ASSERT_NE(sym, nullptr);
  EXPECT_NE(found, nullptr);
  EXPECT_EQ(ada_lookup_symbol("'pkg__total'", nullptr, VAR_DOMAIN, nullptr),
            ada_lookup_symbol("PKG.TOTAL", nullptr, VAR_DOMAIN, nullptr));
  // Single quotes switch the folding off, so the upper-case spelling finds nothing, although the
  // lower-case one above did.
  EXPECT_EQ(ada_lookup_symbol("'PKG__TOTAL'", nullptr, VAR_DOMAIN, nullptr), nullptr);
  minimal_symbol *m = ada_lookup_simple_minsym("proc");
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(SYMBOL_LINKAGE_NAME(m), "pkg__proc");
  // The standard__ prefix asks for a name outside any package. The plain name found pkg__proc,
  // which the prefix rules out, while adainit has no package and is found.
  EXPECT_EQ(ada_lookup_simple_minsym("standard__proc"), nullptr);
  EXPECT_NE(ada_lookup_simple_minsym("standard__adainit"), nullptr);
}

TEST_F(AdaLookup, Renamings) {
  // The new form: the renaming's own symbol names the renamed object.
  Names cnt = lookup("cnt");
  // This must stop the test on failure, because syms[0] is used below.
  ASSERT_EQ(cnt, Names{"pkg__cnt___XR_pkg__counter___XE"});
  std::vector<ada_symbol_info> syms;
  ada_lookup_symbol_list("cnt", nullptr, VAR_DOMAIN, &syms);
  const char *entity = nullptr, *expr = nullptr;
  int len = 0;
  EXPECT_EQ(ada_parse_renaming(syms[0].sym, &entity, &len, &expr), ADA_OBJECT_RENAMING);
  // The entity is a pointer with a length and is read as such. In pkg__cnt___XR_pkg__counter___XE
  // it is the part between ___XR_ and ___XE, and expr is what follows ___XE, here nothing.
  EXPECT_EQ(std::string(entity, len), "pkg__counter");
  EXPECT_STREQ(expr, "");
  // A null symbol is a valid question with the answer "not a renaming", and the outputs may then
  // be null as well.
  EXPECT_EQ(ada_parse_renaming(nullptr, nullptr, nullptr, nullptr), ADA_NOT_RENAMING);

  // The old form lives in a type named after the subprogram that sees it.
  const struct block *proc = function_block("pkg.proc");
  const struct block *main = function_block("_ada_main");
  symbol *old = ada_find_renaming_symbol("old", proc);
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(ada_parse_renaming(old, &entity, &len, &expr), ADA_OBJECT_RENAMING);
  EXPECT_EQ(std::string(entity, len), "pkg__counter");
  // The same name from a block outside pkg.proc finds nothing, and "counter" is a real object, so
  // it has no renaming symbol even within proc.
  EXPECT_EQ(ada_find_renaming_symbol("old", main), nullptr);
  EXPECT_EQ(ada_find_renaming_symbol("counter", proc), nullptr);
  EXPECT_EQ(lookup("old", proc), Names{"pkg__proc__old___XR"});
  EXPECT_EQ(lookup("old", main), Names{});
  EXPECT_EQ(ada_find_any_type("pkg__proc__old___XR"), SYMBOL_TYPE(old));
}

// With at most one choice there is no "all" entry, so the overloads are numbered from 1 and "2"
// picks pkg__f__2. Repeating a number counts once, which is why "3 3" passes where "2 3" is too
// many.
TEST_F(AdaLookup, MenuWithOneChoice) {
  struct Case {
    const char *answer;
    const char *error;
    const char *first;
  } cases[] = {
      {"2\n", "", "pkg__f__2"},
      {"3 3\n", "", "pkg__f__10"},
      {"2 3\n", "error: Select no more than 1 of the above", nullptr},
      {"4\n", "error: Argument must be choice number", nullptr},
      {"x\n", "error: Argument must be choice number", nullptr},
      {"-1\n", "error: Argument must be choice number", nullptr},
      {"99999999999999999999\n", "error: Argument must be choice number", nullptr},
      {"0\n", "error: cancelled", nullptr},
      {"\n", "error: Argument required (one or more choice numbers).", nullptr},
      {"", "error: Argument required (one or more choice numbers).", nullptr},
  };
  const std::string menu = "[0] cancel\n"
                           "[1] pkg.f at pkg.adb:18\n"
                           "[2] pkg.f at pkg.adb:22\n"
                           "[3] pkg.f at pkg.adb:26\n";
  for (const Case &c : cases) {
    // The list is looked up again for each answer, since user_select_syms sorts it and moves the
    // chosen symbols to its front.
    std::vector<ada_symbol_info> syms;
    ASSERT_EQ(ada_lookup_symbol_list("f", nullptr, VAR_DOMAIN, &syms), 3);
    int n = -1;
    EXPECT_EQ(answering(c.answer, [&] { n = user_select_syms(syms.data(), 3, 1); }), c.error)
        << c.answer;
    std::string out = take(kvt_stdout);
    // Only the start is compared, because the prompt and any further output come after the menu.
    EXPECT_EQ(out.substr(0, menu.size()), menu) << c.answer;
    if (c.first != nullptr) {
      EXPECT_EQ(n, 1);
      EXPECT_STREQ(SYMBOL_LINKAGE_NAME(syms[0].sym), c.first);
    }
  }
}

// Entry 1 is "all" here, so overloads are numbered from 2. "3 2 3" picks the second and first, and
// they come back once each in menu order, not in the order typed. "1" anywhere in a valid answer
// selects all three.
TEST_F(AdaLookup, MenuWithAll) {
  struct Case {
    const char *answer;
    const char *error;
    Names chosen;
  } cases[] = {
      {"3 2 3\n", "", {"pkg__f", "pkg__f__2"}},
      {"4 2\n", "", {"pkg__f", "pkg__f__10"}},
      {"1\n", "", {"pkg__f", "pkg__f__2", "pkg__f__10"}},
      {"2 1\n", "", {"pkg__f", "pkg__f__2", "pkg__f__10"}},
      {"4 x\n", "error: Argument must be choice number", {}},
      {"5\n", "error: Argument must be choice number", {}},
      {"0\n", "error: cancelled", {}},
  };
  const std::string menu = "[0] cancel\n[1] all\n"
                           "[2] pkg.f at pkg.adb:18\n"
                           "[3] pkg.f at pkg.adb:22\n"
                           "[4] pkg.f at pkg.adb:26\n";
  // Under "all" a choice of several returns without a menu, so the test needs "ask". The setting
  // outlives the test and is put back at the end.
  EXPECT_EQ(run("set multiple-symbols ask"), "");
  for (const Case &c : cases) {
    std::vector<ada_symbol_info> syms;
    ASSERT_EQ(ada_lookup_symbol_list("f", nullptr, VAR_DOMAIN, &syms), 3);
    int n = -1;
    EXPECT_EQ(answering(c.answer, [&] { n = user_select_syms(syms.data(), 3, 3); }), c.error)
        << c.answer;
    EXPECT_EQ(take(kvt_stdout).substr(0, menu.size()), menu) << c.answer;
    if (c.error[0] == '\0') {
      ASSERT_EQ(n, static_cast<int>(c.chosen.size())) << c.answer;
      // The first n entries are the chosen ones, and the rest must be cut off before the
      // comparison.
      syms.resize(n);
      EXPECT_EQ(names(syms), c.chosen) << c.answer;
    }
  }
  EXPECT_EQ(run("set multiple-symbols all"), "");
}

TEST_F(AdaLookup, MenuSettingsAndLimits) {
  std::vector<ada_symbol_info> syms;
  ada_lookup_symbol_list("f", nullptr, VAR_DOMAIN, &syms);
  EXPECT_EQ(error_of([&] { user_select_syms(syms.data(), 3, 0); }),
            "error: Request to select 0 symbols!");
  // "all" answers for a choice of several without asking.
  EXPECT_EQ(run("set multiple-symbols all"), "");
  EXPECT_EQ(user_select_syms(syms.data(), 3, 3), 3);
  EXPECT_EQ(take(kvt_stdout), "");
  // One candidate for one choice leaves nothing to ask, so no answer is supplied.
  EXPECT_EQ(user_select_syms(syms.data(), 1, 1), 1);
  EXPECT_EQ(run("set multiple-symbols cancel"), "");
  EXPECT_EQ(error_of([&] { user_select_syms(syms.data(), 3, 3); }),
            "error: canceled because the command is ambiguous\nSee set/show multiple-symbol.");
  EXPECT_EQ(run("set multiple-symbols all"), "");
}

// Symbols of no symbol table, to show the order of the menu alone.
symbol *loose_symbol(const char *name) {
  auto *sym = new symbol();
  sym->name = name;
  sym->language = language_ada;
  sym->aclass = LOC_STATIC;
  sym->domain = VAR_DOMAIN;
  return sym;
}

// Numeric suffixes are compared as numbers: p__f__2 goes before p__f__10 and q$3 before q$12,
// where plain text order would reverse both pairs.
TEST_F(AdaLookup, MenuOrder) {
  symbol *f10 = loose_symbol("p__f__10"), *f2 = loose_symbol("p__f__2");
  symbol *x1 = loose_symbol("p__x"), *x2 = loose_symbol("p__x");
  symbol *d3 = loose_symbol("q$3"), *d12 = loose_symbol("q$12");
  std::vector<ada_symbol_info> syms = {
      {x1, nullptr}, {f10, nullptr}, {d12, nullptr}, {x2, nullptr}, {f2, nullptr}, {d3, nullptr}};
  EXPECT_EQ(run("set multiple-symbols ask"), "");
  // "1" selects all six, so the whole array can be checked afterwards for the order in which the
  // menu put it.
  EXPECT_EQ(answering("1\n", [&] { EXPECT_EQ(user_select_syms(syms.data(), 6, 6), 6); }), "");
  EXPECT_EQ(take(kvt_stdout), "[0] cancel\n[1] all\n[2] p.f at ?\n[3] p.f at ?\n[4] p.x at ?\n"
                              "[5] p.x at ?\n[6] q at ?\n[7] q at ?\n> ");
  // Ties come out in the reverse of their order.
  std::vector<symbol *> order;
  for (const ada_symbol_info &s : syms)
    order.push_back(s.sym);
  // x1 went in ahead of x2, and as their names are equal they come out as x2, x1.
  EXPECT_EQ(order, (std::vector<symbol *>{f2, f10, x2, x1, d3, d12}));
  EXPECT_EQ(run("set multiple-symbols all"), "");
  for (symbol *s : {f10, f2, x1, x2, d3, d12})
    delete s;
}

TEST_F(AdaLookup, Completion) {
  EXPECT_EQ(completions("pkg.pr"), Names{"pkg.proc"});
  EXPECT_EQ(completions("Pkg.Pr"), Names{"pkg.proc"});
  // The completion takes the form of what was typed: a bare "pr" gives "proc" without its package,
  // and "pkg__pr" gives the encoded name.
  EXPECT_EQ(completions("pr"), Names{"proc"});
  EXPECT_EQ(completions("pkg.f"), Names{"pkg.f"});
  EXPECT_EQ(completions("pkg__pr"), Names{"pkg__proc"});
  EXPECT_EQ(completions("pkg.inner.d"), Names{"pkg.inner.depth"});
  // The word being completed starts after the text, or before it.
  EXPECT_EQ(completions("pkg.pr", 4), Names{"proc"});
  // A bracketed text is taken verbatim and completes encoded names.
  EXPECT_EQ(completions("<__kesh"), Names{"<__kesh_ada_main_program_name>"});
  // A text holding "__" is encoded already and completes encoded names.
  EXPECT_EQ(completions("__kesh"), Names{"__kesh_ada_main_program_name"});
  // Without the leading underscores or the bracket the same symbol is not offered.
  EXPECT_EQ(completions("kesh"), Names{});
  EXPECT_EQ(completions("zzz"), Names{});
}

// Names whose decoded form holds a text that they do not: an entry suffix
// or a protected subprogram's 'N' is taken out of the last component.
const char *const joined_names[] = {"pkg__worker_E1b_count", "pkg__guardN__", "pkg__plain_name",
                                    "pkg__planet", "pkg__other"};

// Both symbol kinds, full and partial, go through these cases. The completion helper is a
// protected member of the fixture, so the tests pass it in, and its default argument is lost
// through the pointer. For "worker_c", pkg__worker_E1b_count must be decoded to worker_count
// before it can match. "count" must find just the loaded program's "counter", because worker_count
// does not begin with it.
void expect_joined_name_completions(std::vector<std::string> (*completions)(const char *,
                                                                           size_t)) {
  const struct {
    const char *text;
    Names want;
  } cases[] = {
      {"worker_c", {"worker_count"}},
      {"guard_", {"guard__"}},
      {"pla", {"planet", "plain_name"}},
      {"plain_n", {"plain_name"}},
      {"oth", {"other"}},
      {"count", {"counter"}},
  };
  for (const auto &c : cases) {
    Names want = c.want;
    // completions() returns sorted names, so the wanted ones are sorted too: "planet" and
    // "plain_name" change places.
    std::sort(want.begin(), want.end());
    EXPECT_EQ(completions(c.text, 0), want) << c.text;
  }
}

// The names are added as full global symbols in an object file of the test's own, which is freed
// at the end so that later completions do not see them.
TEST_F(AdaLookup, WildCompletionOfNamesWhoseDecodedFormIsNotInThem) {
  objfile *o = cp_test_objfile();
  block *global = cp_test_global_block(o);
  for (const char *name : joined_names)
    cp_test_symbol(global, o, name, VAR_DOMAIN, LOC_STATIC);
  expect_joined_name_completions(completions);
  cp_test_free_objfiles();
}

TEST_F(AdaLookup, CompletionOfPartialSymbolsDecodesOnlyThoseThatMayMatch) {
  // The object file keeps a pointer to this table, so it is static. Only qf is filled in, which
  // leaves the partial symbols to answer the queries.
  static sym_fns partial_only{};
  partial_only.qf = &psym_functions;
  objfile *o = test_objfile_new(get_current_arch());
  o->sf = &partial_only;
  init_psymbol_list(o, 10);
  // The symbol table records where its symbols start in the shared lists, so it has to be created
  // before the names are added.
  partial_symtab *ps = start_psymtab_common(o, o->section_offsets, "pkg.adb", 0,
                                            o->global_psymbols.next, o->static_psymbols.next);
  std::vector<const partial_symbol *> psyms;
  for (const char *name : joined_names)
    psyms.push_back(add_psymbol_to_list(name, static_cast<int>(strlen(name)), 1, VAR_DOMAIN,
                                        LOC_STATIC, &o->global_psymbols, 0, 0x100,
                                        language_ada, o));
  // The count is what was added since the table's start: five names here, with an offset of 0 in a
  // fresh list. It must be set before the sort, which is given nothing but ps.
  ps->n_global_syms =
      static_cast<int>(o->global_psymbols.next - o->global_psymbols.list) - ps->globals_offset;
  sort_pst_symbols(ps);

  // This query must come first. It matches no name, so demangled_name has to stay null throughout,
  // whereas the completions further down do decode names.
  EXPECT_EQ(completions("zzz"), Names{});
  for (const partial_symbol *p : psyms)
    EXPECT_EQ(p->demangled_name, nullptr) << p->name;
  expect_joined_name_completions(completions);
  // The reader's own record has nothing to finish.
  o->sf = nullptr;
  test_objfile_free(o);
}

} // namespace
