// The error-catching forms of value and expression operations: the result
// on success, the failure code with the out-parameter untouched on an
// error, and a quit passed on.
#include <gtest/gtest.h>

#include "kvt/arch/kvtarch.h"
#include "kvt/lang/expression.h"
#include "kvt/value/kvttypes.h"
#include "kvt/value/value.h"
#include "kvt/wrapper.h"
#include "tests/unit/kvt/kvt_shell.h"

namespace {

value *quitting_function(kvtarch *, const language_defn *, void *, int, value **) { quit(); }
value *failing_function(kvtarch *, const language_defn *, void *, int, value **) {
  error("refused");
}

class Wrappers : public KvtShell {
protected:
  static void SetUpTestSuite() {
    KvtShell::SetUpTestSuite();
    static bool added;
    if (!added) {
      add_internal_function("mi_test_quit", "Quits.", quitting_function, nullptr);
      add_internal_function("mi_test_fail", "Fails.", failing_function, nullptr);
      added = true;
    }
  }
  static type *int_type() { return builtin_type(get_current_arch())->builtin_int; }
  static value *integer(long v) { return value_from_longest(int_type(), v); }
  static expression *parse(const char *text) {
    expression *e = parse_expression(text);
    keep(e);
    return e;
  }
  // Whether BODY let a quit through.
  template <typename F> static bool passes_quit(F &&body) {
    kvt_exception e = kvt_catch(console, mask_all, body);
    quit_flag = 0;
    return e.reason == reason_quit;
  }
};

value *const untouched = reinterpret_cast<value *>(0x1);

TEST_F(Wrappers, EvaluateAndParse) {
  value *v = untouched;
  EXPECT_EQ(kvt_evaluate_expression(parse("6 * 7"), &v), 1);
  EXPECT_EQ(value_as_long(v), 42);
  v = untouched;
  EXPECT_EQ(kvt_evaluate_expression(parse("$mi_test_fail()"), &v), 0);
  EXPECT_EQ(v, untouched);
  EXPECT_TRUE(passes_quit([&] { kvt_evaluate_expression(parse("$mi_test_quit()"), &v); }));

  const char *text = "1 + 2, 3";
  expression *exp = nullptr;
  EXPECT_EQ(kvt_parse_exp_1(&text, nullptr, 1, &exp), 1);
  keep(exp);
  EXPECT_STREQ(text, ", 3");
  const char *empty = "";
  exp = reinterpret_cast<expression *>(0x1);
  EXPECT_EQ(kvt_parse_exp_1(&empty, nullptr, 0, &exp), 0);
  EXPECT_EQ(exp, reinterpret_cast<expression *>(0x1));

  type *t = nullptr;
  EXPECT_EQ(kvt_parse_and_eval_type("unsigned int", 12, &t), 1);
  EXPECT_EQ(t, builtin_type(get_current_arch())->builtin_unsigned_int);
  type *before = int_type();
  t = before;
  EXPECT_EQ(kvt_parse_and_eval_type("no_such_type_here", 17, &t), 0);
  EXPECT_EQ(t, before);
}

TEST_F(Wrappers, ValueOperations) {
  value *v = untouched;
  EXPECT_EQ(kvt_value_ind(integer(3), &v), 0);
  EXPECT_EQ(v, untouched);
  value *ptr = value_from_longest(lookup_pointer_type(int_type()), 0x1000);
  EXPECT_EQ(kvt_value_ind(ptr, &v), 1);
  ASSERT_NE(v, untouched);
  EXPECT_TRUE(value_lazy(v));
  // No target and no file: the memory cannot be read.
  EXPECT_EQ(kvt_value_fetch_lazy(v), 0);

  int equal = 5;
  EXPECT_EQ(kvt_value_equal(integer(4), integer(4), &equal), 1);
  EXPECT_EQ(equal, 1);
  equal = 5;
  EXPECT_EQ(kvt_value_equal(integer(4), ptr, &equal), 1);
  EXPECT_EQ(equal, 0);

  v = untouched;
  EXPECT_EQ(kvt_value_assign(integer(1), integer(2), &v), 0);
  EXPECT_EQ(v, untouched);

  EXPECT_EQ(kvt_value_subscript(integer(1), 0, &v), 0);
  EXPECT_EQ(v, untouched);
  value *elt = untouched;
  EXPECT_EQ(kvt_value_subscript(ptr, 2, &elt), 1);
  EXPECT_EQ(value_address(elt), 0x1008u);

  int static_memfunc = 0;
  value *obj = integer(1);
  v = untouched;
  EXPECT_EQ(kvt_value_struct_elt(console, &v, &obj, nullptr, "x", &static_memfunc, "structure"),
            KVT_RC_FAIL);
  EXPECT_EQ(v, untouched);
}

TEST_F(Wrappers, QuitsPassOn) {
  value *v = untouched;
  EXPECT_TRUE(passes_quit([&] { kvt_evaluate_expression(parse("1 + $mi_test_quit()"), &v); }));
  EXPECT_EQ(v, untouched);
}

} // namespace
