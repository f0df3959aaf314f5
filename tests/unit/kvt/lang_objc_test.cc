// Objective-C names: method symbols to "-[Class sel]", method
// specifications and selectors parsed in place, and the comparison the
// listings sort by; the expression grammar's numbers in every radix, and
// its stacks.
#include <gtest/gtest.h>

#include <string>

#include "kvt/lang/language.h"
#include "kvt/lang/objc-lang.h"
#include "kvt/utils.h"
#include "tests/unit/kvt/kvt_shell.h"

namespace {

TEST(ObjcNames, Demangle) {
  const struct {
    const char *symbol, *name;
  } cases[] = {
      {"_i_NSObject__init", "-[NSObject init]"},
      {"_c_Foo__alloc", "+[Foo alloc]"},
      {"_i_Foo__bar_baz_", "-[Foo bar:baz:]"},
      {"_c_Foo_Cat_doIt", "+[Foo(Cat) doIt]"},
      {"_i_Foo__setX_y_", "-[Foo setX:y:]"},
      {"_i___Priv__count", "-[__Priv count]"},
      {"_i_Foo___hidden_", "-[Foo _hidden:]"},
      {"_i_Foo", nullptr},
      {"_i_Foo_Cat", nullptr},
      {"foo", nullptr},
      {"_x_Foo__bar", nullptr},
      {"_i_", nullptr},
      {"", nullptr},
  };
  for (const auto &c : cases) {
    char *got = objc_demangle(c.symbol, 0);
    if (c.name == nullptr)
      EXPECT_EQ(got, nullptr) << c.symbol;
    else
      EXPECT_STREQ(got, c.name) << c.symbol;
    xfree(got);
  }
}

TEST(ObjcNames, ParseMethod) {
  const struct {
    const char *text;
    bool ok;
    char kind;
    const char *klass, *category, *selector, *rest;
  } cases[] = {
      {"-[Foo bar:]", true, '-', "Foo", nullptr, "bar:", ""},
      {"+[Foo(Cat) bar: baz:]", true, '+', "Foo", "Cat", "bar:baz:", ""},
      {"'-[Foo bar:]'", true, '-', "Foo", nullptr, "bar:", ""},
      {"  [Foo count] if x", true, 0, "Foo", nullptr, "count", "if x"},
      {"-[Foo ( Cat) m]", true, '-', "Foo", "Cat", "m", ""},
      // The character after the category's name gives way to its NUL.
      {"-[Foo (Cat ) m]", false, 0, nullptr, nullptr, nullptr, nullptr},
      // The blank ends an empty class name; the rest is the selector.
      {"-[ Foo bar]", true, '-', "", nullptr, "Foobar", ""},
      {"-[Foo]", false, 0, nullptr, nullptr, nullptr, nullptr},
      {"-[Foo bar:", false, 0, nullptr, nullptr, nullptr, nullptr},
      {"'-[Foo bar:]", false, 0, nullptr, nullptr, nullptr, nullptr},
      {"-[Foo bar;]", false, 0, nullptr, nullptr, nullptr, nullptr},
      {"-[Foo(Cat", false, 0, nullptr, nullptr, nullptr, nullptr},
      {"-Foo bar", false, 0, nullptr, nullptr, nullptr, nullptr},
      {"", false, 0, nullptr, nullptr, nullptr, nullptr},
  };
  for (const auto &c : cases) {
    std::string text = c.text;
    char kind = 'x';
    char *klass = nullptr, *category = nullptr, *selector = nullptr;
    char *rest = parse_method(text.data(), &kind, &klass, &category, &selector);
    if (!c.ok) {
      EXPECT_EQ(rest, nullptr) << c.text;
      continue;
    }
    ASSERT_NE(rest, nullptr) << c.text;
    EXPECT_EQ(kind, c.kind) << c.text;
    EXPECT_STREQ(klass, c.klass) << c.text;
    if (c.category == nullptr)
      EXPECT_EQ(category, nullptr) << c.text;
    else
      EXPECT_STREQ(category, c.category) << c.text;
    EXPECT_STREQ(selector, c.selector) << c.text;
    EXPECT_STREQ(rest, c.rest) << c.text;
  }
}

TEST(ObjcNames, ParseSelector) {
  const struct {
    const char *text, *selector, *rest;
  } cases[] = {
      {"count", "count", ""},
      {"setX: y:", "setX:y:", ""},
      {"'init' ", "init", ""},
      {"'init", "init", ""},
      {"bar:'", "bar:", "'"},
      {"a-b", nullptr, nullptr},
  };
  for (const auto &c : cases) {
    std::string text = c.text;
    char *selector = nullptr;
    char *rest = parse_selector(text.data(), &selector);
    if (c.selector == nullptr) {
      EXPECT_EQ(rest, nullptr) << c.text;
      continue;
    }
    ASSERT_NE(rest, nullptr) << c.text;
    EXPECT_STREQ(selector, c.selector) << c.text;
    // The rest is a position in the text: where the selector stopped.
    EXPECT_EQ(std::string(c.text).substr(static_cast<size_t>(rest - text.data())),
              std::string(c.rest))
        << c.text;
  }
}

TEST(ObjcNames, Specialcmp) {
  const struct {
    const char *a, *b;
    int sign;
  } cases[] = {
      {"[Foo bar]", "[Foo baz]", 0},   // the blank ends both
      {"[Foo]", "[Foo bar]", 0},       // ']' and ' ' both end
      {"[Fo bar]", "[Foo bar]", -1},  // a ends first
      {"[Foo bar]", "[Fo bar]", 1},
      {"[Bar x]", "[Foo x]", -1},
      {"abc", "abd", -1},
      {"", "", 0},
  };
  for (const auto &c : cases) {
    int r = specialcmp(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
  }
  EXPECT_EQ(specialcmp("[Fo bar]", "[Foo bar]"), -1);
}

class ObjcExp : public KvtShell {
protected:
  void SetUp() override {
    KvtShell::SetUp();
    run("set language objective-c");
  }
  void TearDown() override {
    run("set input-radix 0t10");
    set_language(language_c);
  }
};

// The number reader: radix prefixes, suffixes, the types a value's size
// gives on a 32-bit int and long, and the literals it refuses; in the
// input radix 16 a name made of digits is a number when nothing else
// claims it.
TEST_F(ObjcExp, Numbers) {
  const struct {
    const char *radix, *command, *result;
  } cases[] = {
      {"10", "print 0x7fffffff", "$N = 2147483647"},
      {"10", "whatis 0x80000000", "type = unsigned int"},
      {"10", "whatis 2147483648", "type = unsigned int"},
      {"10", "whatis 4294967295", "type = unsigned int"},
      {"10", "whatis 4294967296", "type = long long"},
      {"10", "whatis 9223372036854775807", "type = long long"},
      {"10", "whatis 9223372036854775808", "type = unsigned long long"},
      {"10", "whatis 1l", "type = long"},
      {"10", "whatis 1ll", "type = long long"},
      {"10", "whatis 1U", "type = unsigned int"},
      {"10", "whatis 1e1", "type = double"},
      {"10", "print 0t010", "$N = 10"},
      {"10", "print 0D10", "$N = 10"},
      {"10", "print 010", "$N = 8"},
      {"10", "print 0xAbC", "$N = 2748"},
      {"10", "print 1.5E+1", "$N = 15"},
      {"10", "print 09", "error: Invalid number \"09\"."},
      {"10", "print 0x1g", "error: Invalid number \"0x1g\"."},
      {"10", "print 1.2.3", "error: Invalid number \"1.2.3\"."},
      {"10", "print 1ul1", "error: Invalid number \"1ul1\"."},
      {"10", "print 1lx", "error: Invalid number \"1lx\"."},
      {"10", "print 0x10000000000000000", "error: Numeric constant too large."},
      {"10", "print 99999999999999999999", "error: Numeric constant too large."},
      {"16", "print 10", "$N = 16"},
      {"16", "print ff", "$N = 255"},
      {"16", "print 1e2", "$N = 482"},
      {"16", "print 0t12", "$N = 12"},
      {"16", "print fg", "error: No symbol table is loaded.  Use the \"file\" command."},
      {"8", "print 17", "$N = 15"},
      {"8", "print 18", "error: Invalid number \"18\"."},
  };
  for (const auto &c : cases) {
    // The setting's own number is read in the radix in force.
    run(std::string("set input-radix 0t") + c.radix);
    std::string got = run(c.command);
    if (got.rfind("$", 0) == 0)
      got = "$N" + got.substr(got.find(' '));
    if (!got.empty() && got.back() == '\n')
      got.pop_back();
    EXPECT_EQ(got, c.result) << c.radix << ": " << c.command;
  }
}

// A parse nested deeper than the first stack grows it, and one that fails
// there frees what it grew; past the stack's limit the parse stops with
// the parser's own error.
TEST_F(ObjcExp, DeepParses) {
  std::string deep = std::string(300, '(') + "1" + std::string(300, ')');
  EXPECT_EQ(run("output " + deep), "1");
  EXPECT_EQ(run("print " + std::string(300, '(') + "nosuch" + std::string(300, ')')).rfind("error: ", 0),
            0u);
  EXPECT_EQ(run("print " + std::string(300, '[') + "1 count" + std::string(300, ']')),
            "error: Can't find selector \"count\"");
  EXPECT_EQ(run("print " + std::string(20000, '(')).rfind("error: A memory exhausted in expression, near `(((", 0),
            0u);
}

} // namespace

