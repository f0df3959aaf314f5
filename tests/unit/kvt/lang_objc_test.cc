// Objective-C names: method symbols to "-[Class sel]", method
// specifications and selectors parsed in place, and the comparison the
// listings sort by.
#include <gtest/gtest.h>

#include <string>

#include "kvt/lang/objc-lang.h"
#include "kvt/utils.h"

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

} // namespace
