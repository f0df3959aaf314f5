// The C++ name helpers of symbol search: operator names in expressions
// and the markers of generated names.
#include <gtest/gtest.h>

#include <string>

#include "kvt/exceptions.h"
#include "kvt/source/symsearch.h"

namespace {

// Runs operator names through operator_chars, which returns the start of the operator text and
// sets its end, and checks the marker test on single characters. A name without an operator gives
// an empty range, while bad spacing or quoting raises an error.
TEST(SymbolSearch, OperatorChars) {
  struct {
    const char *text;
    const char *op; // the operator text, or the error
    bool error;
  } cases[] = {
      {"operator+", "+", false},       {"operator +", "+", false},     {"operator+=", "+=", false},
      {"operator<<=", "<<", false},    {"operator->*", "->*", false},  {"operator->", "->", false},
      {"operator->\\", "->\\", false}, {"operator()", "()", false},    {"operator[]", "[]", false},
      {"operator\\*=", "\\*=", false}, {"operator\\[\\]", "\\[\\]", false},
      {"operator new", "new", false},  {"operator int*", "int", false}, {"operatornew", "", false},
      {"operator", "", false},         {"foo", "", false},
      {"operator ( )", "`operator ()' must be specified without whitespace in `()'", true},
      {"operator ?", "`operator ?:' must be specified without whitespace in `?:'", true},
      {"operator[ ]", "`operator []' must be specified without whitespace in `[]'", true},
      {"operator\\[]", "mismatched quoting on brackets, try 'operator\\[\\]'", true},
      {"operator\\[x\\]", "nothing is allowed between '[' and ']'", true},
      {"operator @", "`operator @' not supported", true},
  };
  for (auto &c : cases) {
    std::string text = c.text;
    std::string got;
    kvt_exception e = kvt_catch(nullptr, mask_all, [&] {
      char *end;
      char *p = operator_chars(text.data(), &end);
      // An end not beyond the start is read as an empty operator.
      got.assign(p, end > p ? end : p);
    });
    if (c.error)
      EXPECT_STREQ(e.message, c.op) << c.text;
    else {
      // Reason 0 means that nothing was raised.
      EXPECT_EQ(e.reason, 0) << c.text << ": " << (e.message ? e.message : "");
      EXPECT_EQ(got, c.op) << c.text;
    }
  }
  EXPECT_TRUE(is_cplus_marker('$'));
  EXPECT_TRUE(is_cplus_marker('.'));
  EXPECT_FALSE(is_cplus_marker('\0'));
  EXPECT_FALSE(is_cplus_marker('_'));
}

} // namespace
