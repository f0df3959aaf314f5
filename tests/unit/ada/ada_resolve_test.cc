// Resolution's choices on their own: which formal types accept which
// actuals, which candidate a call's arguments and its context pick, how an
// operator becomes a call, and the interval set of aggregate assignment.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "kvt/ada/ada-eval.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/symtab/symtab.h"
#include "kvt/value/kvttypes.h"
#include "kvt/value/value.h"
#include "tests/unit/kvt/cp_test_types.h"
#include "tests/unit/kvt/kvt_shell.h"

namespace {

// Checks the steps of overload resolution with types, symbols and values made by hand, so no
// program or parser is involved. The fixture makes function types, records and enumerations, wraps
// them in symbols and passes arrays of candidates to ada_resolve_function, whose choice is judged
// by its return value and by what is left at the front of the array. One test rewrites an operator
// record into a call, and the last works on plain numbers without the fixture. Candidates point
// into the fixture's symbol list, so that list has to outlive their use.
class AdaResolve : public KvtShell {
protected:
  void SetUp() override {
    KvtShell::SetUp();
    arch = get_current_arch();
    bt = builtin_type(arch);
  }
  // RET is the result type, which context is matched against; PARAMS has one type per formal,
  // which the arguments are matched against.
  type *function_of(type *ret, std::initializer_list<type *> params) {
    return keep(test_function_type(arch, ret, params));
  }
  type *record(const char *name) {
    type *t = keep(arch_type(arch, TYPE_CODE_STRUCT, 4, name));
    return t;
  }
  type *enumeration(const char *name) {
    type *t = keep(arch_type(arch, TYPE_CODE_ENUM, 4, name));
    return t;
  }
  // The default class suits functions; enumeration literals are made with LOC_CONST instead.
  symbol *sym(const char *name, type *t, enum address_class cls = LOC_BLOCK) {
    // A deque keeps earlier elements in place as it grows. In a vector, a later symbol could move
    // the ones that candidates already point to.
    symbols.emplace_back();
    symbol *s = &symbols.back();
    // Fields that are not filled in below read as zero.
    memset(static_cast<void *>(s), 0, sizeof *s);
    s->name = name;
    SYMBOL_TYPE(s) = t;
    SYMBOL_CLASS(s) = cls;
    SYMBOL_DOMAIN(s) = VAR_DOMAIN;
    return s;
  }
  // Only the type of an argument matters to the choice, so its contents are never set.
  value *val(type *t) { return allocate_value(t); }

  kvtarch *arch = nullptr;
  const struct builtin_type *bt = nullptr;
  std::deque<symbol> symbols;

  void TearDown() override { symbols.clear(); }
};

// Kinds are compared, not names: a record "q" is accepted for a record "r", and integers and
// enumerations stand in for each other, but a float does not fit an integer. may_deref lets a
// plain record fit an access to record, and with 0 the same pair is refused. Two access types are
// compared by what they point to.
TEST_F(AdaResolve, TypeMatch) {
  type *rec = record("r");
  type *other = record("q");
  type *arr = keep(lookup_array_range_type(bt->builtin_int, 1, 3));
  type *e = enumeration("color");
  struct {
    const char *what;
    type *formal, *actual;
    int may_deref, expected;
  } cases[] = {
      {"int for int", bt->builtin_int, bt->builtin_int, 1, 1},
      {"enum for int", bt->builtin_int, e, 1, 1},
      {"int for enum", e, bt->builtin_int, 1, 1},
      {"float for int", bt->builtin_int, bt->builtin_double, 1, 0},
      {"float for float", bt->builtin_float, bt->builtin_double, 1, 1},
      {"record for record", rec, other, 1, 1},
      {"int for record", rec, bt->builtin_int, 1, 0},
      {"array for array", arr, arr, 1, 1},
      {"record for access to record", lookup_pointer_type(rec), rec, 1, 1},
      {"record for access, no dereference", lookup_pointer_type(rec), rec, 0, 0},
      {"access for access", lookup_pointer_type(rec), lookup_pointer_type(rec), 0, 1},
      {"access to int for access to record", lookup_pointer_type(rec),
       lookup_pointer_type(bt->builtin_int), 1, 0},
      {"reference on either side", lookup_reference_type(bt->builtin_int), bt->builtin_int, 0,
       1},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ada_type_match(c.formal, c.actual, c.may_deref), c.expected) << c.what;
}

// ada_resolve_function moves the candidates that fit to the front of the array and returns an
// index into that shortened list. That is why the answer is 0 for f_rec, which started in second
// place. Since the array is changed, each call gets a new one.
TEST_F(AdaResolve, CandidatesByArgumentsThenContext) {
  type *rec = record("r");
  symbol *f_int = sym("f", function_of(bt->builtin_int, {bt->builtin_int}));
  symbol *f_rec = sym("f", function_of(bt->builtin_int, {rec}));
  symbol *f_two = sym("f", function_of(bt->builtin_bool, {bt->builtin_int, bt->builtin_int}));
  symbol *g_int = sym("g", function_of(bt->builtin_int, {}));
  symbol *g_bool = sym("g", function_of(bt->builtin_bool, {}));
  symbol *p_void = sym("p", function_of(bt->builtin_void, {}));

  // The arguments choose: one record argument picks the record version.
  ada_symbol_info c1[] = {{f_int, nullptr}, {f_rec, nullptr}, {f_two, nullptr}};
  value *one_rec[] = {val(rec)};
  EXPECT_EQ(ada_resolve_function(c1, 3, one_rec, 1, "f", nullptr), 0);
  EXPECT_EQ(c1[0].sym, f_rec);
  ada_symbol_info c2[] = {{f_int, nullptr}, {f_rec, nullptr}, {f_two, nullptr}};
  value *two_int[] = {val(bt->builtin_int), val(bt->builtin_int)};
  EXPECT_EQ(ada_resolve_function(c2, 3, two_int, 2, "f", nullptr), 0);
  EXPECT_EQ(c2[0].sym, f_two);

  // No candidate fits: -1, and the caller reports it.
  ada_symbol_info c3[] = {{f_int, nullptr}, {f_rec, nullptr}};
  // A float fits neither the integer nor the record version.
  value *one_float[] = {val(bt->builtin_double)};
  EXPECT_EQ(ada_resolve_function(c3, 2, one_float, 1, "f", nullptr), -1);

  // The context picks between results of different kinds; a void context
  // picks the procedure; with no context both functions fit and the menu
  // (here the interim's first) decides.
  ada_symbol_info c4[] = {{g_int, nullptr}, {g_bool, nullptr}, {p_void, nullptr}};
  // With no arguments, g_int, g_bool and p_void are equal on that score, so only the bool context
  // separates them.
  EXPECT_EQ(ada_resolve_function(c4, 3, nullptr, 0, "g", bt->builtin_bool), 0);
  EXPECT_EQ(c4[0].sym, g_bool);
  ada_symbol_info c5[] = {{g_int, nullptr}, {p_void, nullptr}};
  EXPECT_EQ(ada_resolve_function(c5, 2, nullptr, 0, "g", bt->builtin_void), 0);
  EXPECT_EQ(c5[0].sym, p_void);
  // A call with missing argument values fits nothing.
  ada_symbol_info c6[] = {{f_int, nullptr}};
  // The count says one argument but its value is null. f_int would take one integer, and still it
  // is refused.
  value *missing[] = {nullptr};
  EXPECT_EQ(ada_resolve_function(c6, 1, missing, 1, "f", nullptr), -1);
}

// A literal acts as a function without parameters whose result is its enumeration type. Both "red"
// symbols fit an empty argument list, so the context type "fruit" decides, and the second
// candidate moves to the front. With one argument a literal can't fit.
TEST_F(AdaResolve, EnumerationLiteralsTakeNoArguments) {
  type *color = enumeration("color");
  type *fruit = enumeration("fruit");
  symbol *red = sym("red", color, LOC_CONST);
  symbol *red_fruit = sym("red", fruit, LOC_CONST);
  ada_symbol_info c[] = {{red, nullptr}, {red_fruit, nullptr}};
  EXPECT_EQ(ada_resolve_function(c, 2, nullptr, 0, "red", fruit), 0);
  EXPECT_EQ(c[0].sym, red_fruit);
  value *one[] = {val(bt->builtin_int)};
  ada_symbol_info d[] = {{red, nullptr}};
  EXPECT_EQ(ada_resolve_function(d, 1, one, 1, "red", nullptr), -1);
}

TEST_F(AdaResolve, OperatorBecomesACallInPlace) {
  // x + y as a record: BINOP_ADD, then two OP_LONG operands.
  int n = 1 + 4 + 4;
  expression *exp =
      static_cast<expression *>(xzalloc(sizeof(expression) + n * sizeof(exp_element)));
  exp->nelts = n;
  exp->kvtarch = arch;
  exp->elts[0].opcode = BINOP_ADD;
  // Operand k fills elements 1 + 4k to 4 + 4k, so the values 10 and 11 sit at 3 and 7.
  for (int k = 0; k < 2; k++) {
    exp->elts[1 + 4 * k].opcode = OP_LONG;
    exp->elts[2 + 4 * k].type = bt->builtin_int;
    exp->elts[3 + 4 * k].longconst = 10 + k;
    exp->elts[4 + 4 * k].opcode = OP_LONG;
  }
  symbol *plus = sym("Oadd", function_of(bt->builtin_int, {bt->builtin_int, bt->builtin_int}));
  // The record grows, so its address is passed and exp may point elsewhere afterwards. The
  // arguments say that the operator is at 0, has 2 operands and is 1 element long.
  replace_operator_with_call(&exp, 0, 2, 1, plus, nullptr);
  // Seven elements replace one: three for OP_FUNCALL with its count and four for the variable, so
  // 9 becomes 15. The operands shift by 6, which takes the values from 3 and 7 to 9 and 13. An
  // assertion, because the indexes below rely on this length.
  ASSERT_EQ(exp->nelts, n + 6);
  EXPECT_EQ(exp->elts[0].opcode, OP_FUNCALL);
  EXPECT_EQ(exp->elts[1].longconst, 2);
  EXPECT_EQ(exp->elts[2].opcode, OP_FUNCALL);
  EXPECT_EQ(exp->elts[3].opcode, OP_VAR_VALUE);
  EXPECT_EQ(exp->elts[5].symbol, plus);
  EXPECT_EQ(exp->elts[6].opcode, OP_VAR_VALUE);
  EXPECT_EQ(exp->elts[7].opcode, OP_LONG);
  EXPECT_EQ(exp->elts[9].longconst, 10);
  EXPECT_EQ(exp->elts[13].longconst, 11);
  xfree(exp);
}

// Intervals are stored flat, low bound then high bound, in ascending order. Only a real overlap
// merges: 3..5 and 4..7 become 3..7, while 3..3 and 4..4 stay two entries although no index lies
// between them.
TEST(AdaAggregate, IntervalSet) {
  struct {
    const char *what;
    std::vector<std::pair<LONGEST, LONGEST>> adds;
    const char *expected;
  } cases[] = {
      {"sentinels only", {}, "[0,0] [11,11]"},
      {"one index", {{3, 3}}, "[0,0] [3,3] [11,11]"},
      {"touching intervals stay apart", {{3, 3}, {4, 4}}, "[0,0] [3,3] [4,4] [11,11]"},
      {"an overlap merges", {{3, 5}, {4, 7}}, "[0,0] [3,7] [11,11]"},
      {"a span swallows several", {{2, 2}, {4, 4}, {6, 6}, {1, 9}}, "[0,0] [1,9] [11,11]"},
      {"inserted in order", {{7, 8}, {2, 3}}, "[0,0] [2,3] [7,8] [11,11]"},
      {"an empty range is kept", {{5, 4}}, "[0,0] [5,4] [11,11]"},
  };
  for (const auto &c : cases) {
    // The pairs 0..0 and 11..11 enclose the indexes 1 to 10, so a new interval has a neighbour on
    // both sides.
    LONGEST set[32] = {0, 0, 11, 11};
    // Counts numbers, not pairs, as does the capacity of 32 passed below.
    int size = 4;
    for (const auto &a : c.adds)
      add_component_interval(a.first, a.second, set, &size, 32);
    std::string got;
    for (int i = 0; i < size; i += 2)
      got += (got.empty() ? "" : " ") + std::string("[") + std::to_string(set[i]) + "," +
             std::to_string(set[i + 1]) + "]";
    EXPECT_EQ(got, c.expected) << c.what;
  }
  // Both pairs already fill the capacity of 4. A separate interval would need 6, so the call has
  // to throw instead of writing past the array.
  LONGEST full[4] = {0, 0, 11, 11};
  int size = 4;
  EXPECT_THROW(add_component_interval(3, 3, full, &size, 4), kvt_exception);
}

} // namespace
