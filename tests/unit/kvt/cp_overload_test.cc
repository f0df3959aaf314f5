// Overload ranking: the badness of one conversion over a table of
// (parameter, argument) pairs, whole candidates, their comparison, and
// the class-ancestry tests.
#include "kvt/arch/kvtarch.h"
#include "kvt/cp/cp-overload.h"
#include "kvt/value/kvttypes.h"
#include "tests/unit/kvt/cp_test_shell.h"
#include "tests/unit/kvt/cp_test_types.h"

namespace {

// Checks how overload resolution scores a call, from one argument's conversion up to the choice
// between two whole candidates. The fixture supplies the current architecture, its builtin types
// and small builders for classes, typedefs and functions. Conversions go through rank_one_type and
// are checked as "{rank,subrank}" text, where a lower rank is a better match. Whole candidates go
// through rank_function, which returns a badness_list; two such lists are handed to
// compare_badness and then freed by the test. The remaining tests check the ancestry and type
// equality predicates and the debug trace.
class CpOverload : public CpShell {
protected:
  void SetUp() override {
    CpShell::SetUp();
    arch = get_current_arch();
    bt = builtin_type(arch);
  }
  // A class with the given bases (PRIVATE_BASES marks them by index).
  type *make_class(const char *name, std::initializer_list<type *> bases,
                   std::initializer_list<int> private_bases = {}) {
    // Indexes in private_bases count from zero, so {0} makes the first base private. Bases not
    // listed there are public, as the ancestry checks below rely on.
    return keep(cp_test_class(arch, name, {bases, private_bases}));
  }
  // Each call builds a new typedef object and then points it at target. The name is only a label,
  // so any equality or exact rank found for it has to come from following the target.
  type *typedef_of(const char *name, type *target) {
    type *t = keep(arch_type(arch, TYPE_CODE_TYPEDEF, 0, name));
    TYPE_TARGET_TYPE(t) = target;
    return t;
  }
  type *function_of(type *ret, std::initializer_list<type *> params) {
    return keep(test_function_type(arch, ret, params));
  }
  // Putting both fields in one string lets a single comparison cover rank and subrank, and a
  // failure shows the two together.
  static std::string str(badness b) {
    return "{" + std::to_string(b.rank) + "," + std::to_string(b.subrank) + "}";
  }

  kvtarch *arch = nullptr;
  const struct builtin_type *bt = nullptr;
};

// The subrank counts inheritance steps: Derived reaches Base through Mid, so Derived* to Base* is
// {1,2} while Mid* to Base* is {1,1}. Costs add up when a reference is bound as well: Base to
// Base& is {2,0} and Mid to Base is {2,1}, and Mid to Base& is their sum, {4,1}. {100,0} marks a
// pair that does not convert.
TEST_F(CpOverload, OneConversion) {
  type *base = make_class("Base", {});
  type *mid = make_class("Mid", {base});
  type *derived = make_class("Derived", {mid});
  type *other = make_class("Other", {});
  struct {
    const char *what;
    // The parameter comes before the argument, matching rank_one_type, while the label reads the
    // other way round: "int to long" has long first and int second. Swapping them changes the
    // result, since long to int is {2,0} and int to long is {1,0}.
    type *parm, *arg;
    const char *expected;
  } cases[] = {
      {"int to int", bt->builtin_int, bt->builtin_int, "{0,0}"},
      {"int to long, same length", bt->builtin_long, bt->builtin_int, "{1,0}"},
      {"int to long long", bt->builtin_long_long, bt->builtin_int, "{1,0}"},
      {"long to int, same length", bt->builtin_int, bt->builtin_long, "{2,0}"},
      {"unsigned int to int", bt->builtin_int, bt->builtin_unsigned_int, "{2,0}"},
      {"int to unsigned int", bt->builtin_unsigned_int, bt->builtin_int, "{2,0}"},
      {"char to int", bt->builtin_int, bt->builtin_char, "{1,0}"},
      {"bool to int", bt->builtin_int, bt->builtin_bool, "{1,0}"},
      {"double to int", bt->builtin_int, bt->builtin_double, "{2,0}"},
      {"pointer to int", bt->builtin_int, bt->builtin_data_ptr, "{10,0}"},
      {"int to double", bt->builtin_double, bt->builtin_int, "{2,0}"},
      {"float to double", bt->builtin_double, bt->builtin_float, "{1,0}"},
      {"double to float", bt->builtin_float, bt->builtin_double, "{2,0}"},
      {"int to char", bt->builtin_char, bt->builtin_int, "{2,0}"},
      {"signed char to char", bt->builtin_char, bt->builtin_signed_char, "{2,0}"},
      // Plain char is an integer type without a sign of its own; on ARM
      // it is unsigned, so it matches unsigned char exactly.
      {"char to unsigned char", bt->builtin_unsigned_char, bt->builtin_char, "{0,0}"},
      {"char to char", bt->builtin_char, bt->builtin_char, "{0,0}"},
      {"pointer to bool", bt->builtin_bool, bt->builtin_data_ptr, "{3,0}"},
      {"int to bool", bt->builtin_bool, bt->builtin_int, "{100,0}"},
      {"Derived* to Base*", lookup_pointer_type(base), lookup_pointer_type(derived), "{1,2}"},
      {"Mid* to Base*", lookup_pointer_type(base), lookup_pointer_type(mid), "{1,1}"},
      {"Other* to Base*", lookup_pointer_type(base), lookup_pointer_type(other), "{100,0}"},
      {"Other* to void*", lookup_pointer_type(bt->builtin_void), lookup_pointer_type(other),
       "{2,0}"},
      {"Derived to Base", base, derived, "{2,2}"},
      {"Mid to Base", base, mid, "{2,1}"},
      {"Base to Mid", mid, base, "{100,0}"},
      {"Base to Base&", lookup_reference_type(base), base, "{2,0}"},
      {"Base& to Base", base, lookup_reference_type(base), "{2,0}"},
      {"Mid to Base&", lookup_reference_type(base), mid, "{4,1}"},
      {"myint to int", bt->builtin_int, typedef_of("myint", bt->builtin_int), "{0,0}"},
      {"int[4] to int*", lookup_pointer_type(bt->builtin_int),
       keep(lookup_array_range_type(bt->builtin_int, 0, 3)), "{0,0}"},
      {"char[4] to int*", lookup_pointer_type(bt->builtin_int),
       keep(lookup_array_range_type(bt->builtin_char, 0, 3)), "{100,0}"},
      {"int to int*", lookup_pointer_type(bt->builtin_int), bt->builtin_int, "{100,0}"},
      {"int to Base", base, bt->builtin_int, "{100,0}"},
      {"int to void", bt->builtin_void, bt->builtin_int, "{100,0}"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(str(rank_one_type(c.parm, c.arg)), c.expected) << c.what;
}

// Character types proper: the sign rule, and integers of their length.
TEST_F(CpOverload, CharacterTypes) {
  // The plain and signed types are created with the same arguments apart from the name, so
  // TYPE_NOSIGN is what tells them apart. There are two objects of each kind so that an exact
  // {0,0} cannot come from comparing a type with itself.
  type *plain = keep(arch_character_type(arch, 8, 0, "pchar"));
  TYPE_NOSIGN(plain) = 1;
  type *plain2 = keep(arch_character_type(arch, 8, 0, "pchar2"));
  TYPE_NOSIGN(plain2) = 1;
  type *sgn = keep(arch_character_type(arch, 8, 0, "schar"));
  type *sgn2 = keep(arch_character_type(arch, 8, 0, "schar2"));
  type *uns = keep(arch_character_type(arch, 8, 1, "uchar"));
  type *uns2 = keep(arch_character_type(arch, 8, 1, "uchar2"));
  // The sign rule is not symmetric. An unsigned parameter takes a signed or plain character as a
  // promotion, {1,0}, but a signed or plain parameter ranks any character of another sign kind as
  // a conversion, {2,0}.
  struct {
    type *parm, *arg;
    const char *expected;
  } cases[] = {
      {plain, plain2, "{0,0}"}, {plain, sgn, "{2,0}"},   {plain, uns, "{2,0}"},
      {uns, uns2, "{0,0}"},     {uns, sgn, "{1,0}"},     {uns, plain, "{1,0}"},
      {sgn, sgn2, "{0,0}"},     {sgn, plain, "{2,0}"},   {sgn, uns, "{2,0}"},
      {sgn, bt->builtin_int8, "{0,0}"},   {uns, bt->builtin_int8, "{1,0}"},
      {sgn, bt->builtin_int, "{2,0}"},    {sgn, bt->builtin_bool, "{2,0}"},
      {sgn, bt->builtin_double, "{2,0}"}, {sgn, bt->builtin_data_ptr, "{100,0}"},
      {bt->builtin_int, sgn, "{1,0}"},    {bt->builtin_double, sgn, "{2,0}"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(str(rank_one_type(c.parm, c.arg)), c.expected)
        << TYPE_NAME(c.parm) << " <- " << TYPE_NAME(c.arg);
  // A 16-bit character parameter takes an 8-bit integer as a promotion.
  type *wide = keep(arch_character_type(arch, 16, 0, "wchar"));
  // Length makes the difference here: the same 8-bit integer is an exact match, {0,0}, for the
  // 8-bit signed character in the table above.
  EXPECT_EQ(str(rank_one_type(wide, bt->builtin_int8)), "{1,0}");
}

// A badness_list holds one entry more than there are arguments: entry 0 judges the argument count
// and entry n the nth argument. compare_badness answers 0 for alike, 1 for incomparable, 2 when
// the first list is better and 3 when the second is.
TEST_F(CpOverload, WholeCandidates) {
  type *i = bt->builtin_int, *d = bt->builtin_double, *c = bt->builtin_char;
  type *parms_id[] = {i, d};
  type *parms_di[] = {d, i};
  type *args_ii[] = {i, i};
  type *args_iii[] = {i, i, i};

  badness_list *a = rank_function(parms_id, 2, args_ii, 2);
  ASSERT_EQ(a->length, 3);
  EXPECT_EQ(str(a->rank[0]), "{0,0}");
  EXPECT_EQ(str(a->rank[1]), "{0,0}");
  EXPECT_EQ(str(a->rank[2]), "{2,0}");
  // With the parameters swapped, the int to double conversion moves to the first argument: the
  // entries are {0,0}, {2,0}, {0,0} against {0,0}, {0,0}, {2,0} for the other list.
  badness_list *b = rank_function(parms_di, 2, args_ii, 2);
  // Each is better in one argument.
  EXPECT_EQ(compare_badness(a, b), 1);
  EXPECT_EQ(compare_badness(a, a), 0);

  type *parms_ii[] = {i, i};
  badness_list *exact = rank_function(parms_ii, 2, args_ii, 2);
  // The exact list is better in the second argument and equal elsewhere, which is enough to win.
  // Swapping the operands must turn 2 into 3.
  EXPECT_EQ(compare_badness(exact, a), 2);
  EXPECT_EQ(compare_badness(a, exact), 3);

  // Fewer parameters than arguments: the length and each surplus argument.
  type *parms_i[] = {i};
  badness_list *few = rank_function(parms_i, 1, args_iii, 3);
  ASSERT_EQ(few->length, 4);
  EXPECT_EQ(str(few->rank[0]), "{100,0}");
  EXPECT_EQ(str(few->rank[1]), "{0,0}");
  EXPECT_EQ(str(few->rank[2]), "{100,0}");
  EXPECT_EQ(str(few->rank[3]), "{100,0}");
  // Lists of different lengths do not compare.
  EXPECT_EQ(compare_badness(few, exact), 1);

  // More parameters than arguments: only the length says so.
  type *parms_ic[] = {i, c, c};
  // The surplus parameter shows up in entry 0 alone; entry 2 is still the ordinary int to char
  // conversion of the second argument.
  badness_list *many = rank_function(parms_ic, 3, args_ii, 2);
  EXPECT_EQ(str(many->rank[0]), "{100,0}");
  EXPECT_EQ(str(many->rank[2]), "{2,0}");

  // A unary member (the object only) against a free binary function, as
  // for "a - b": the member misses an argument, the function converts one
  // by reference.  The callable one wins, either way round.
  badness_list *unary = rank_function(parms_i, 1, args_ii, 2);
  EXPECT_EQ(str(unary->rank[0]), "{100,0}");
  EXPECT_EQ(str(unary->rank[1]), "{0,0}");
  // Entry by entry these two would be incomparable, because the unary candidate is better in the
  // first argument, {0,0} against {2,0}. The count entry settles it: {0,0} for the binary function
  // against {100,0}.
  EXPECT_EQ(compare_badness(b, unary), 2);
  EXPECT_EQ(compare_badness(unary, b), 3);
  // Both unable to take the arguments: still incomparable.
  type *parms_dd[] = {d, d};
  badness_list *short_d = rank_function(parms_dd, 2, args_iii, 3);
  // Both count entries are {100,0}, so neither candidate is preferred for being callable. The
  // first argument then favours the int candidate, {0,0} against {2,0}, and the second favours the
  // double one, {2,0} against {100,0}.
  EXPECT_EQ(compare_badness(few, short_d), 1);

  // The caller owns each list that rank_function returns, so a list added to this test has to be
  // added here too.
  for (badness_list *l : {a, b, exact, few, many, unary, short_d})
    free_badness_list(l);

  // A positive result means the first rank is better, which here is the smaller one. The subrank
  // counts only when the ranks are equal: {2,0} loses to {1,9} in spite of the 9.
  EXPECT_EQ(compare_ranks({1, 2}, {1, 3}), 1);
  EXPECT_EQ(compare_ranks({2, 0}, {1, 9}), -1);
  EXPECT_EQ(compare_ranks({2, 1}, {2, 1}), 0);
  EXPECT_EQ(str(sum_ranks({1, 2}, {3, 4})), "{4,6}");
}

// What the argument is decides only whether an rvalue reference binds
// it: an lvalue (const or not, named through a reference or not) never;
// every other pair ranks as when only the types are known.
TEST_F(CpOverload, ReferencesByWhatTheArgumentIs) {
  type *vec = make_class("Vec", {});
  type *derived = make_class("DerivedVec", {vec});
  type *i = bt->builtin_int, *ci = keep(make_cv_type(1, 0, i, nullptr));
  type *cvec = keep(make_cv_type(1, 0, vec, nullptr));
  type *lref = lookup_reference_type(vec), *clref = lookup_reference_type(cvec);
  type *rref = keep(lookup_rvalue_reference_type(vec));
  type *crref = keep(lookup_rvalue_reference_type(cvec));
  type *int_rref = keep(lookup_rvalue_reference_type(i));
  type *int_clref = lookup_reference_type(ci);
  // The typedef row expects the same refusal of an lvalue as the bare Vec&&, so the reference has
  // to be recognised through the typedef.
  type *rref_typedef = typedef_of("VecMove", rref);
  const arg_kind L = ARG_KIND_LVALUE, R = ARG_KIND_RVALUE, U = ARG_KIND_UNKNOWN;
  struct {
    const char *what;
    type *parm, *arg;
    // The kind is given apart from the type because the type does not settle it. An argument of
    // type Vec&& is refused with {100,0} when it is a named variable, an lvalue, but matches
    // exactly with {0,0} when it is a returned value.
    arg_kind kind;
    const char *expected;
  } cases[] = {
      {"lvalue to Vec&&", rref, vec, L, "{100,0}"},
      {"const lvalue to Vec&&", rref, cvec, L, "{100,0}"},
      {"lvalue to const Vec&&", crref, vec, L, "{100,0}"},
      {"lvalue to a typedef of Vec&&", rref_typedef, vec, L, "{100,0}"},
      {"lvalue reference to Vec&&", rref, lref, L, "{100,0}"},
      {"named rvalue reference to Vec&&", rref, rref, L, "{100,0}"},
      {"derived lvalue to Vec&&", rref, derived, L, "{100,0}"},
      {"int lvalue to int&&", int_rref, i, L, "{100,0}"},
      {"rvalue to Vec&&", rref, vec, R, "{2,0}"},
      {"rvalue to const Vec&&", crref, vec, R, "{2,0}"},
      {"derived rvalue to Vec&&", rref, derived, R, "{4,1}"},
      {"rvalue reference returned to Vec&&", rref, rref, R, "{0,0}"},
      {"int literal to int&&", int_rref, i, R, "{2,0}"},
      {"unknown to Vec&&", rref, vec, U, "{2,0}"},
      {"lvalue to Vec&", lref, vec, L, "{2,0}"},
      {"lvalue to const Vec&", clref, vec, L, "{2,0}"},
      {"const lvalue to const Vec&", clref, cvec, L, "{2,0}"},
      {"rvalue to const Vec&", clref, vec, R, "{2,0}"},
      {"rvalue to Vec&", lref, vec, R, "{2,0}"},
      {"int lvalue to const int&", int_clref, i, L, "{2,0}"},
      {"int literal to const int&", int_clref, i, R, "{2,0}"},
      {"lvalue to Vec", vec, vec, L, "{0,0}"},
      {"lvalue reference to Vec", vec, lref, L, "{2,0}"},
      {"rvalue to int", i, i, R, "{0,0}"},
      {"rvalue to long", bt->builtin_long, i, R, "{1,0}"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(str(rank_one_type(c.parm, c.arg, c.kind)), c.expected) << c.what;
}

// Candidates that rank alike: an rvalue argument is better bound by an
// rvalue reference than by an lvalue one, const or not; what breaks no
// tie, or arguments whose kinds are not known, leaves them alike.
TEST_F(CpOverload, RvalueReferenceBreaksOnlyATie) {
  type *vec = make_class("Vec", {});
  type *cvec = keep(make_cv_type(1, 0, vec, nullptr));
  type *i = bt->builtin_int;
  type *rref = keep(lookup_rvalue_reference_type(vec));
  type *clref = lookup_reference_type(cvec), *lref = lookup_reference_type(vec);
  type *args_v[] = {vec}, *args_vi[] = {vec, i};
  type *p_rref[] = {rref}, *p_clref[] = {clref}, *p_lref[] = {lref};
  type *p_rref_l[] = {rref, bt->builtin_long}, *p_clref_i[] = {clref, i};
  // These arrays run parallel to the argument arrays, one kind for each argument; a null pointer
  // in a row means that no kinds are known.
  const arg_kind rv[] = {ARG_KIND_RVALUE}, lv[] = {ARG_KIND_LVALUE};
  const arg_kind rv_rv[] = {ARG_KIND_RVALUE, ARG_KIND_RVALUE};
  struct {
    const char *what;
    type **a, **b;
    // One count serves both candidates of a row, so their parameter arrays must have the same
    // length.
    int nparms;
    type **args;
    int nargs;
    const arg_kind *kinds;
    int expected;
  } cases[] = {
      {"rvalue: Vec&& against const Vec&", p_rref, p_clref, 1, args_v, 1, rv, 2},
      {"rvalue: const Vec& against Vec&&", p_clref, p_rref, 1, args_v, 1, rv, 3},
      {"rvalue: Vec&& against Vec&", p_rref, p_lref, 1, args_v, 1, rv, 2},
      {"rvalue: const Vec& against Vec&", p_clref, p_lref, 1, args_v, 1, rv, 0},
      {"lvalue: Vec&& cannot take it", p_rref, p_clref, 1, args_v, 1, lv, 3},
      {"kinds not known", p_rref, p_clref, 1, args_v, 1, nullptr, 0},
      // The second argument decides first: long is worse than int.
      {"rvalue, int: (Vec&&, long) against (const Vec&, int)", p_rref_l, p_clref_i, 2, args_vi, 2,
       rv_rv, 3},
  };
  for (const auto &c : cases) {
    // The kinds are given while ranking, since compare_badness receives only the two lists. In the
    // first row both lists are {0,0}, {2,0}, and the rvalue binding decides. In the last row int
    // to long costs {1,0} against {0,0}, so the second candidate wins although the first has the
    // Vec&&.
    badness_list *a = rank_function(c.a, c.nparms, c.args, c.nargs, c.kinds);
    badness_list *b = rank_function(c.b, c.nparms, c.args, c.nargs, c.kinds);
    EXPECT_EQ(compare_badness(a, b), c.expected) << c.what;
    free_badness_list(a);
    free_badness_list(b);
  }
}

TEST_F(CpOverload, TypesAndAncestors) {
  type *base = make_class("B", {});
  type *pub = make_class("Pub", {base});
  type *priv = make_class("Priv", {base}, {0});
  type *lower = make_class("Lower", {priv});
  // The ancestor comes first and the class searched from second; the result is the number of
  // steps, or -1 when there is no path. A last argument of 1 follows public bases only, which
  // hides B from Priv; with 0 the private link counts.
  EXPECT_EQ(distance_to_ancestor(base, base, 1), 0);
  EXPECT_EQ(distance_to_ancestor(base, pub, 1), 1);
  EXPECT_EQ(distance_to_ancestor(base, priv, 1), -1);
  EXPECT_EQ(distance_to_ancestor(base, priv, 0), 1);
  EXPECT_EQ(distance_to_ancestor(base, lower, 0), 2);
  EXPECT_EQ(distance_to_ancestor(pub, base, 0), -1);
  EXPECT_TRUE(is_ancestor(base, lower));
  // Lower inherits publicly from Priv, but the private step from Priv to B is enough to break the
  // public path.
  EXPECT_FALSE(is_public_ancestor(base, lower));
  EXPECT_TRUE(is_public_ancestor(base, pub));
  // A class of the same name from another file is the same class.
  type *base_again = make_class("B", {});
  // The two B types are separate objects, so this match, and the distance found next through the
  // second object, cannot rest on pointer identity.
  EXPECT_TRUE(class_types_same_p(base, base_again));
  EXPECT_EQ(distance_to_ancestor(base_again, pub, 1), 1);

  type *i = bt->builtin_int;
  EXPECT_TRUE(types_equal(i, typedef_of("myint", i)));
  EXPECT_TRUE(types_equal(lookup_pointer_type(i), lookup_pointer_type(typedef_of("t", i))));
  EXPECT_FALSE(types_equal(lookup_pointer_type(i), lookup_reference_type(i)));
  EXPECT_FALSE(types_equal(i, bt->builtin_unsigned_int));

  // Function types are equal by what they return and take: a function
  // passes for a pointer to a function of its kind.
  type *f = function_of(i, {i, bt->builtin_char});
  // The return type matches through a typedef. The three checks that follow each change one thing:
  // a parameter's type, the number of parameters, and the return type.
  EXPECT_TRUE(types_equal(f, function_of(typedef_of("r", i), {i, bt->builtin_char})));
  EXPECT_FALSE(types_equal(f, function_of(i, {i, bt->builtin_int})));
  EXPECT_FALSE(types_equal(f, function_of(i, {i})));
  EXPECT_FALSE(types_equal(f, function_of(bt->builtin_long, {i, bt->builtin_char})));
  EXPECT_EQ(str(rank_one_type(lookup_pointer_type(f), function_of(i, {i, bt->builtin_char}))),
            "{0,0}");
  EXPECT_EQ(str(rank_one_type(lookup_pointer_type(f), function_of(i, {bt->builtin_char}))),
            "{100,0}");
}

TEST_F(CpOverload, TraceUnderTheOverloadDebugSetting) {
  run("set debug overload 1");
  // Taking the stream here discards whatever is already in it, so the next take holds only the
  // output of the one ranking call.
  take(kvt_stderr);
  rank_one_type(bt->builtin_long, bt->builtin_int);
  std::string trace = take(kvt_stderr);
  // The setting is switched off again before the check, so that tracing does not outlast this
  // test.
  run("set debug overload 0");
  // The trace names the argument before the parameter, the reverse of the call's order. Both types
  // carry TYPE_CODE_INT, and building the number from the constant keeps the expected text in step
  // with the enumeration.
  EXPECT_EQ(trace, "------ Arg is int [" + std::to_string(TYPE_CODE_INT) + "], parm is long [" +
                       std::to_string(TYPE_CODE_INT) + "]\n");
}

} // namespace
