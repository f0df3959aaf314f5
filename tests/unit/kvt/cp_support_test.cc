// The C++ name utilities: scanning qualified names, canonical spellings,
// the pieces of demangled and physical names, operator names, and the
// "maintenance cplus" commands.
#include <gtest/gtest.h>

#include <string>

#include "kvt/cp/cp-support.h"
#include "tests/unit/kvt/cp_test_shell.h"

namespace {

// Checks the C++ name utilities against tables of input strings and expected answers, and each
// loop adds the input to its assertion so that a failure names its row. Lengths are compared as
// numbers, while returned strings go through str(), so the word null in a table means a null
// result. Commands are driven through run(), which returns what they print, and complaints are
// collected from kvt_stderr with take(). The test that raises the complaints limit sets it to 0
// again at its end.
class CpSupport : public CpShell {};

TEST_F(CpSupport, FirstComponentAndPrefix) {
  struct {
    const char *name;
    // Both are lengths counted from the start of the name. In "A::operator()(int)::x" the first
    // component is A, so first is 1, and the prefix is everything before the last top-level "::",
    // 1 + 2 + 8 + 2 + 5 = 18. A "::" inside template arguments or parentheses does not count:
    // "A::B::f(C::D)" has the prefix A::B, length 4.
    unsigned first, prefix;
  } cases[] = {
      {"A::B", 1, 1},
      {"A<int>::B", 6, 6},
      {"A<B::C>::D", 7, 7},
      {"operator<<(int)", 15, 0},
      {"operator()", 10, 0},
      {"operator<", 9, 0},
      {"operator->(int)", 15, 0},
      {"operator", 8, 0},
      {"A::operator()(int)::x", 1, 18},
      {"f", 1, 0},
      {"A::f", 1, 1},
      {"A::B::f(C::D)", 1, 4},
      {"A<B::C>::f", 7, 7},
      {"foo(A<int> *, char)::y", 19, 19},
      {"A:", 1, 1},
      {"A:b", 1, 1},
      {"", 0, 0},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(cp_find_first_component(c.name), c.first) << c.name;
    EXPECT_EQ(cp_entire_prefix_len(c.name), c.prefix) << c.name;
  }
}

TEST_F(CpSupport, MalformedNamesComplainAndAnswerTheWholeLength) {
  // Complaints must be enabled before the malformed names are scanned, or there would be no text
  // to look for below. The take() that follows drops earlier output, so err holds just what these
  // calls print.
  run("set complaints 100");
  take(kvt_stderr);
  EXPECT_EQ(cp_find_first_component("A)B"), 3u);
  EXPECT_EQ(cp_find_first_component("A<B"), 3u);
  EXPECT_EQ(cp_find_first_component("A<B)C>"), 6u);
  // A lone ':' inside template arguments, last or not.
  EXPECT_EQ(cp_find_first_component("A<B:"), 4u);
  // The scan does not recover at the closing bracket: the answer is 9, the whole string, and not
  // 6, the length of "A<B:C>".
  EXPECT_EQ(cp_find_first_component("A<B:C>::D"), 9u);
  std::string err = take(kvt_stderr);
  EXPECT_NE(err.find("unexpected demangled name 'A)B'"), std::string::npos) << err;
  EXPECT_NE(err.find("unexpected demangled name 'A<B)C>'"), std::string::npos) << err;
  run("set complaints 0");
}

TEST_F(CpSupport, CanonicalForm) {
  struct {
    // A null result has two causes: the name is already canonical, as "int" is, or it cannot be
    // parsed, as with the unclosed "A<". A caller cannot tell them apart from the result alone and
    // has to go on using its own string in both cases.
    const char *in, *out;
  } cases[] = {
      {"foo", "null"},
      {"int", "null"},
      {"unsigned", "unsigned int"},
      {"signed", "int"},
      {"A<", "null"},
      {"A::f(int)", "null"},
      {"A::f(int) const", "null"},
      {"f(unsigned)", "f(unsigned int)"},
      {"f(const char *)", "f(char const*)"},
      {"f(void)", "f()"},
      {"A< B<int> >::f (long int, char * const)", "A<B<int> >::f(long, char* const)"},
      {"std::vector<int, std::allocator<int> >", "null"},
      {"geo::Stack<int, 4>::push(int)", "null"},
      {"  f ( short int )", "f(short)"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(str(cp_canonicalize_string(c.in)), c.out) << c.in;
}

TEST_F(CpSupport, FunctionNameAndParameters) {
  struct {
    // no_params is null when the last component has no parameter list to remove. That is why
    // "f(int)::x" gives null although an earlier component has one. A trailing const goes away
    // together with the parameters.
    const char *in, *func, *no_params;
  } cases[] = {
      {"A::B<int>::f(char) const", "f", "A::B<int>::f"},
      {"A::operator+(int)", "operator+", "A::operator+"},
      {"~A()", "~A", "~A"},
      {"A::f(int) const", "f", "A::f"},
      {"N::g<int, char>(int*)", "g<int, char>", "N::g<int, char>"},
      // Rvalue references among the parameters, alone and under const.
      {"net::drain(net::Sink&, int&&, int)", "drain", "net::drain"},
      {"A::take(A const&&, char*&&)", "take", "A::take"},
      {"f(int)::x", "x", "null"},
      // Conversion operators have no unqualified name of their own.
      {"A::operator int*() const", "null", "A::operator int*"},
      {"x", "x", "null"},
      {"A::x", "x", "null"},
      {"vtable for A", "null", "null"},
      {"int (*)(char)", "null", "null"},
      {"A<", "null", "null"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(str(cp_func_name(c.in)), c.func) << c.in;
    EXPECT_EQ(str(cp_remove_params(c.in)), c.no_params) << c.in;
  }
  EXPECT_EQ(cp_remove_params(nullptr), nullptr);
}

TEST_F(CpSupport, PhysicalNames) {
  struct {
    // klass is whatever qualifies the method, so a namespace appears there too: "_ZN2ns1fEv" gives
    // ns. An unqualified function has a method name and a null klass, and a string that does not
    // demangle gives null for both.
    const char *physname, *method, *klass;
  } cases[] = {
      {"_ZN3geo5Shape4areaEv", "area", "geo::Shape"},
      {"_ZNK3geo6Square4areaEv", "area", "geo::Square"},
      {"_ZN5StackIiLi4EE4pushEi", "push", "Stack<int, 4>"},
      {"_ZN1N1A1B1fIiEEvT_", "f<int>", "N::A::B"},
      {"_ZN4Vec2plERKS_", "operator+", "Vec2"},
      {"_ZN1AD1Ev", "~A", "A"},
      {"_ZN1AC2Ei", "A", "A"},
      {"_Z8describei", "describe", "null"},
      {"_ZN2ns1fEv", "f", "ns"},
      {"main", "null", "null"},
      {"_Zjunk", "null", "null"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(str(method_name_from_physname(c.physname)), c.method) << c.physname;
    EXPECT_EQ(str(cp_class_name_from_physname(c.physname)), c.klass) << c.physname;
  }
}

TEST_F(CpSupport, OperatorNames) {
  struct {
    const char *text;
    // The number of characters the operator name takes up, with 0 meaning that the text is not a
    // complete one. Blanks inside the name count, so "operator  delete" is 8 + 2 + 6 = 16, but a
    // parameter list after it does not: "operator->*(A)" is 8 + 3 = 11. An unclosed "new[" is
    // refused outright and not cut back to "operator new".
    int len;
  } cases[] = {
      {"operator==", 10},
      {"operator new []", 15},
      {"operator  delete", 16},
      {"operator delete[]", 17},
      {"operator<<=", 11},
      {"operator new[ x", 0},
      {"operator int", 12},
      {"operator char const *", 14},
      {"operator char **", 16},
      {"operator()", 10},
      {"operator->*(A)", 11},
      {"operator ,", 10},
      {"operator new", 12},
      {"operator", 0},
      {"operate+", 0},
      {"foo", 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(cp_validate_operator(c.text), c.len) << c.text;
}

TEST_F(CpSupport, MaintenanceCommands) {
  EXPECT_EQ(run("maintenance cplus first_component A<int>::B"), "A<int>\n");
  EXPECT_EQ(run("maint cp first_component operator<<(int)::x"), "operator<<(int)\n");
  // Without a name the command prints nothing and raises no error.
  EXPECT_EQ(run("maintenance cplus first_component"), "");
  std::string help = run("maintenance cplus");
  // Searching backwards from position 0 can match only at position 0, so this tests that the help
  // starts with the text. Whatever comes after it is not checked.
  EXPECT_EQ(help.rfind("\"maintenance cplus\" must be followed by the name of a command.\n"
                       "List of maintenance cplus subcommands:\n\n"
                       "maintenance cplus first_component -- Print the first class/namespace "
                       "component of NAME\n",
                       0),
            0u)
      << help;
}

} // namespace
