// Member lookup and overload resolution over small symbol tables and
// class types: functions across namespaces, methods, the two together,
// the quality of a match and its messages, data members through anonymous
// unions, destructor names and the overload-resolution setting.
#include "kvt/arch/kvtarch.h"
#include "kvt/cp/cp-abi.h"
#include "kvt/lang/expression.h"
#include "kvt/cp/cp-valops.h"
#include "kvt/value/kvttypes.h"
#include "kvt/value/value.h"
#include "tests/unit/kvt/cp_test_shell.h"
#include "tests/unit/kvt/cp_test_symbols.h"
#include "tests/unit/kvt/cp_test_types.h"

namespace {

// Builds functions, classes and blocks by hand and runs member lookup and overload resolution over
// them, with no program behind them. SetUp() makes one object file and selects a block inside it,
// from which the lookups start. The helpers then add symbols to the global block or methods to a
// class, and resolve() turns the outcome of find_overload_match() into one string that the tests
// compare. A second fixture builds on this one to test access to members through objects, pointers
// to members and full objects. Candidates must exist before the call that is meant to see them,
// and several tests add more between calls.
class CpValops : public CpShell {
protected:
  void SetUp() override {
    // The base class sets up the shell first. The blocks then nest from the outside in: the static
    // block shares the file's global block, and the selected block lies inside the static one, so
    // a lookup that starts there can reach the symbols function() adds.
    CpShell::SetUp();
    arch = get_current_arch();
    bt = builtin_type(arch);
    file = cp_test_objfile();
    file_static = cp_test_static_block(file);
    cp_test_selected_block = cp_test_block(file_static, nullptr);
  }
  void TearDown() override {
    // This also clears cp_test_selected_block, which would otherwise point to a deleted block in
    // the next test.
    cp_test_free_objfiles();
    free_all_values();
  }
  // A function type taking PARAMS.
  type *func(std::initializer_list<type *> params) {
    type *t = keep(arch_type(arch, TYPE_CODE_FUNC, 1, nullptr));
    TYPE_TARGET_TYPE(t) = bt->builtin_int;
    TYPE_NFIELDS(t) = static_cast<short>(params.size());
    // The extra element keeps the allocation non-empty when there are no parameters. TYPE_NFIELDS
    // counts just the real ones.
    auto *fields = static_cast<field *>(xcalloc(params.size() + 1, sizeof(field)));
    int i = 0;
    for (type *p : params)
      fields[i++].type = p;
    TYPE_FIELDS(t) = fields;
    return t;
  }
  // NAME is the full demangled spelling with its parameters, such as "g(int)", and should agree
  // with PARAMS. The name decides whether the symbol is treated as an overloadable C++ function,
  // and the type decides how well the arguments fit.
  symbol *function(const char *name, std::initializer_list<type *> params) {
    return cp_test_symbol(cp_test_global_block(file), file, name, VAR_DOMAIN,
                              LOC_BLOCK, func(params));
  }
  // A class without bases, fields or methods. The type stores the NAME pointer itself, so pass a
  // string that outlives it, such as a literal.
  type *klass(const char *name) { return keep(cp_test_class(arch, name, {{}})); }
  // Gives class T the method NAME with one overload per parameter list.
  void methods(type *t, const char *name, std::initializer_list<std::initializer_list<type *>> overloads) {
    // Each call adds one name at the end: the existing n lists are copied into an array of n + 1
    // and the new one goes into slot n. The order of calls therefore fixes the index, which
    // matters to code that picks a list by number.
    int n = TYPE_NFN_FIELDS(t);
    auto *lists = static_cast<fn_fieldlist *>(TYPE_ZALLOC(t, sizeof(fn_fieldlist) * (n + 1)));
    if (n != 0) {
      memcpy(lists, TYPE_FN_FIELDLISTS(t), sizeof(fn_fieldlist) * n);
      // The old array goes to keep() because the type stops pointing to it once the new one is
      // installed below.
      keep(TYPE_FN_FIELDLISTS(t));
    }
    auto *fns = static_cast<fn_field *>(TYPE_ZALLOC(t, sizeof(fn_field) * overloads.size()));
    int j = 0;
    for (auto params : overloads) {
      type *m = keep(arch_type(arch, TYPE_CODE_METHOD, 1, nullptr));
      auto *args = static_cast<field *>(xcalloc(params.size() + 1, sizeof(field)));
      // Slot 0 is the implicit object pointer, marked artificial, and the declared parameters
      // follow from slot 1. A method declared with one int thus has two arguments, which is why
      // the count passed on is the size plus one.
      args[0].type = lookup_pointer_type(t);
      args[0].artificial = 1;
      int i = 1;
      for (type *p : params)
        args[i++].type = p;
      smash_to_method_type(m, t, bt->builtin_int, args, static_cast<int>(params.size()) + 1, 0);
      fns[j].type = m;
      // All overloads share one physical name, and no test here defines a symbol for it. A method
      // can thus be ranked and chosen, but asking for the function behind it finds nothing.
      fns[j].physname = "_ZN1X1fEv";
      j++;
    }
    lists[n].name = name;
    lists[n].length = static_cast<int>(overloads.size());
    lists[n].fn_fields = fns;
    // The new array and its count have to change together, as readers of the type use the count to
    // bound the array.
    TYPE_CPLUS_SPECIFIC(t)->fn_fieldlists = lists;
    TYPE_CPLUS_SPECIFIC(t)->nfn_fields = static_cast<short>(n + 1);
  }
  // The result of a resolution: the chosen symbol's name or "method",
  // the return value, and the warning or error text.
  std::string resolve(std::vector<type *> args, const char *name, enum oload_search_type kind,
                      value *obj = nullptr, symbol *fsym = nullptr,
                      std::vector<arg_kind> kinds = {}) {
    symbol *sym = nullptr;
    value *val = nullptr;
    int is_static = -1, ret = -1;
    // Drops earlier output so that the text taken after the call belongs to this resolution.
    take(kvt_stderr);
    std::string err = error_of([&] {
      // With no kinds given, a null array is passed and the arguments are judged by their types
      // alone. OBJ is passed by address, or as null when there is none.
      ret = find_overload_match(args.data(), static_cast<int>(args.size()), name, kind, 0,
                                obj != nullptr ? &obj : nullptr, fsym, &val, &sym, &is_static, 0,
                                kinds.empty() ? nullptr : kinds.data());
    });
    std::string warned = take(kvt_stderr);
    // Strips the newlines that come before a warning, so expected strings can start with the word
    // itself. Output made up of newlines alone becomes empty.
    size_t start = warned.find_first_not_of('\n');
    warned = start == std::string::npos ? "" : warned.substr(start);
    if (!err.empty())
      return err;
    // A chosen function is reported by its symbol. Without a symbol the answer is "none" for a
    // plain function search, and otherwise "method". The number after it is the return value: 0
    // for a standard match and 10 for a non-standard one.
    std::string r = sym != nullptr ? sym->name : kind == NON_METHOD ? "none" : "method";
    return r + " " + std::to_string(ret) + (warned.empty() ? "" : " " + warned);
  }

  kvtarch *arch = nullptr;
  const struct builtin_type *bt = nullptr;
  objfile *file = nullptr;
  // The parent of the selected block. Symbols made by function() go into the global block and not
  // here.
  block *file_static = nullptr;
};

// N::g(int *) is found first, matches int only incompatibly, and the
// global namespace's g(int) wins.
TEST_F(CpValops, FunctionsAcrossNamespaces) {
  type *i = bt->builtin_int;
  symbol *inner = function("N::g(int*)", {lookup_pointer_type(i)});
  function("g(int)", {i});
  EXPECT_EQ(resolve({i}, nullptr, NON_METHOD, nullptr, inner), "g(int) 0");
  // A pointer argument: N::g is a standard match at the innermost level.
  EXPECT_EQ(resolve({lookup_pointer_type(i)}, nullptr, NON_METHOD, nullptr, inner),
            "N::g(int*) 0");
  // A name without parameters is a C function: taken as it is.
  symbol *c_style = function("cfunc", {i});
  // The double argument is not ranked against the int parameter, and even so the result is 0 with
  // no warning.
  EXPECT_EQ(resolve({bt->builtin_double}, nullptr, NON_METHOD, nullptr, c_style), "cfunc 0");
  EXPECT_EQ(resolve({i}, "nosuch", NON_METHOD),
            "error: No symbol \"nosuch\" in current context.");
  // With neither a name nor a symbol there is nothing to search for, and the result is 0 with no
  // symbol instead of an error. Callers have to check the symbol as well as the return value.
  EXPECT_EQ(resolve({i}, nullptr, NON_METHOD), "none 0");
}

TEST_F(CpValops, QualityOfTheMatch) {
  type *i = bt->builtin_int;
  symbol *g = function("g(int)", {i});
  // A pointer passed for an int is still accepted, but with a warning. The class passed below has
  // no conversion to int at all, so there the resolution fails.
  EXPECT_EQ(resolve({lookup_pointer_type(i)}, nullptr, NON_METHOD, nullptr, g),
            "g(int) 10 warning: Using non-standard conversion to match function g to supplied "
            "arguments\n");
  type *s = klass("S");
  EXPECT_EQ(resolve({s}, nullptr, NON_METHOD, nullptr, g),
            "error: Cannot resolve function g to any overloaded instance");
  // The best of several.
  function("h(double)", {bt->builtin_double});
  symbol *h = function("h(int)", {i});
  function("h(char const*)", {lookup_pointer_type(bt->builtin_char)});
  // The symbol passed in just names the set of overloads and gets no preference: h(int) is given
  // each time, yet h(double) wins for a double.
  EXPECT_EQ(resolve({bt->builtin_double}, nullptr, NON_METHOD, nullptr, h), "h(double) 0");
  EXPECT_EQ(resolve({i}, nullptr, NON_METHOD, nullptr, h), "h(int) 0");
  EXPECT_EQ(resolve({lookup_pointer_type(bt->builtin_char)}, nullptr, NON_METHOD, nullptr, h),
            "h(char const*) 0");
}

TEST_F(CpValops, MethodsAndFunctionsTogether) {
  // Methods are examined under an explicitly chosen C++ ABI. The setting outlives this test, so
  // the last line returns it to auto.
  run("set cp-abi zuk-v3");
  type *i = bt->builtin_int;
  type *x = klass("X");
  methods(x, "f", {{i}, {bt->builtin_double}});
  value *obj = allocate_value(x);
  type *xp = lookup_pointer_type(x);
  // The first argument is the object pointer, as a method expects it in slot 0, and the rest are
  // the arguments written in the call.
  EXPECT_EQ(resolve({xp, i}, "f", METHOD, obj), "method 0");
  EXPECT_EQ(resolve({xp, x}, "f", METHOD, obj),
            "error: Cannot resolve method X::f to any overloaded instance");
  EXPECT_EQ(resolve({xp, i}, "nomethod", METHOD, obj), "error: Couldn't find method X::nomethod");
  // A free function as good as the method.
  function("f(X, int)", {x, i});
  // Both candidates take the int exactly. The free function declares its first parameter as X
  // while the call supplies a pointer to X, so the object has to be compared as an X for the two
  // to tie.
  EXPECT_EQ(resolve({xp, i}, "f", BOTH, obj), "error: Ambiguous overload resolution");
  // A better free function wins, and a better method.
  function("f(X, float)", {x, bt->builtin_float});
  // f(X, float) matches exactly, while the method would need float converted to double. With a
  // double in the next call it is the method's overload that fits exactly.
  EXPECT_EQ(resolve({xp, bt->builtin_float}, "f", BOTH, obj), "f(X, float) 0");
  EXPECT_EQ(resolve({xp, bt->builtin_double}, "f", BOTH, obj), "method 0");
  run("set cp-abi auto");
}

// Overloads on references, chosen by what each argument is: an lvalue
// takes no rvalue reference (and with no other candidate the call is
// refused), an rvalue takes one before an lvalue reference.  Only the
// types known, the first of two alike stays the answer.
TEST_F(CpValops, ReferenceBindingsChooseAmongOverloads) {
  type *i = bt->builtin_int;
  type *vec = klass("Vec2");
  type *cvec = keep(make_cv_type(1, 0, vec, nullptr));
  type *rref = keep(lookup_rvalue_reference_type(vec));
  type *clref = lookup_reference_type(cvec), *lref = lookup_reference_type(vec);
  // The order of declaration matters for the rows without kinds. cbind declares its const
  // reference first and answers with it, while bind declares its rvalue reference first and
  // answers with that.
  symbol *scale = function("scale(Vec2&&)", {rref});
  function("scale(Vec2 const&, int)", {clref, i});
  symbol *cbind = function("cbind(Vec2 const&)", {clref});
  function("cbind(Vec2&&)", {rref});
  symbol *bind = function("bind(Vec2&&)", {rref});
  function("bind(Vec2&)", {lref});
  symbol *only = function("only(int&&)", {keep(lookup_rvalue_reference_type(i))});
  const arg_kind L = ARG_KIND_LVALUE, R = ARG_KIND_RVALUE;
  struct {
    const char *what;
    symbol *fsym;
    std::vector<type *> args;
    // One entry per argument, or empty to leave the kinds unknown. scale shows the effect: a lone
    // lvalue is refused, since the only one-parameter overload takes an rvalue reference, while an
    // lvalue and an int reach the two-parameter overload.
    std::vector<arg_kind> kinds;
    const char *expected;
  } cases[] = {
      {"scale(lvalue)", scale, {vec}, {L}, "error: Cannot resolve function scale to any overloaded instance"},
      {"scale(const lvalue)", scale, {cvec}, {L},
       "error: Cannot resolve function scale to any overloaded instance"},
      {"scale(rvalue)", scale, {vec}, {R}, "scale(Vec2&&) 0"},
      {"scale(lvalue, int)", scale, {vec, i}, {L, R}, "scale(Vec2 const&, int) 0"},
      {"scale(types only)", scale, {vec}, {}, "scale(Vec2&&) 0"},
      {"cbind(lvalue)", cbind, {vec}, {L}, "cbind(Vec2 const&) 0"},
      {"cbind(rvalue)", cbind, {vec}, {R}, "cbind(Vec2&&) 0"},
      {"cbind(types only)", cbind, {vec}, {}, "cbind(Vec2 const&) 0"},
      {"bind(lvalue)", bind, {vec}, {L}, "bind(Vec2&) 0"},
      {"bind(rvalue)", bind, {vec}, {R}, "bind(Vec2&&) 0"},
      {"bind(types only)", bind, {vec}, {}, "bind(Vec2&&) 0"},
      {"only(lvalue)", only, {i}, {L}, "error: Cannot resolve function only to any overloaded instance"},
      {"only(literal)", only, {i}, {R}, "only(int&&) 0"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(resolve(c.args, nullptr, NON_METHOD, nullptr, c.fsym, c.kinds), c.expected) << c.what;
}

// What a value is as an argument.
TEST_F(CpValops, ArgumentKindOfAValue) {
  type *vec = klass("Vec2");
  type *lref = lookup_reference_type(vec);
  type *rref = keep(lookup_rvalue_reference_type(vec));
  // The value is lazy and its contents are never asked for, so no memory has to exist at this
  // address. Its kind comes from where it lives, its type and its temporary mark.
  value *in_memory = value_at_lazy(vec, 0x1000);
  value *returned = value_at_lazy(vec, 0x1000);
  set_value_temporary(returned, 1);
  // The temporary mark is not carried over to a copy. Code that copies the result of a call and
  // still needs an rvalue has to set the mark again.
  value *copied = value_copy(returned);
  // As in C++, a variable declared as an rvalue reference is itself an lvalue, because it has a
  // name and a place in memory. The same type on a value that is not in memory counts as an
  // rvalue.
  value *named_rref = value_at_lazy(rref, 0x1000);
  struct {
    const char *what;
    value *v;
    arg_kind expected;
  } cases[] = {
      {"an object in memory", in_memory, ARG_KIND_LVALUE},
      {"a computed value", allocate_value(vec), ARG_KIND_RVALUE},
      {"an object a call returned", returned, ARG_KIND_RVALUE},
      {"a copy of that object", copied, ARG_KIND_LVALUE},
      {"an lvalue reference a call returned", allocate_value(lref), ARG_KIND_LVALUE},
      {"an rvalue reference a call returned", allocate_value(rref), ARG_KIND_RVALUE},
      {"a variable of rvalue reference type", named_rref, ARG_KIND_LVALUE},
  };
  for (const auto &c : cases)
    EXPECT_EQ(value_arg_kind(c.v), c.expected) << c.what;
}

TEST_F(CpValops, TraceOfTheCandidates) {
  type *i = bt->builtin_int;
  function("t(double)", {bt->builtin_double});
  symbol *t = function("t(int)", {i});
  run("set debug overload 1");
  take(kvt_stderr);
  resolve({i}, nullptr, NON_METHOD, nullptr, t);
  run("set debug overload 0");
  // resolve() took the trace as its warning text: run it again quietly
  // through the trace alone.
  take(kvt_stderr);
  run("set debug overload 1");
  symbol *sym = nullptr;
  type *args[] = {i};
  // The outputs for the value and the static flag are null here, which is accepted for a plain
  // function search.
  find_overload_match(args, 1, nullptr, NON_METHOD, 0, nullptr, t, nullptr, &sym, nullptr, 1);
  run("set debug overload 0");
  std::string trace = take(kvt_stderr);
  // Candidates are numbered from 0 as they are examined, and the champion is printed after each.
  // t(double) leads while it is alone, then t(int) takes over as number 1. The badness line reads
  // the same for both, so it is the champion line that shows the change.
  EXPECT_NE(trace.find("Overloaded function instance t(double) # of parms 1\n"
                       "...Badness @ 0 : 0\n"
                       "Overload resolution champion is 0, ambiguous? 0\n"),
            std::string::npos)
      << trace;
  EXPECT_NE(trace.find("Overloaded function instance t(int) # of parms 1\n"
                       "...Badness @ 0 : 0\n"
                       "Overload resolution champion is 1, ambiguous? 0\n"),
            std::string::npos)
      << trace;
  EXPECT_STREQ(sym->name, "t(int)");
}

TEST_F(CpValops, DataMembers) {
  type *i = bt->builtin_int;
  // struct S { int a; union { int b; char c; }; };
  type *u = keep(arch_composite_type(arch, nullptr, TYPE_CODE_UNION));
  append_composite_type_field(u, "b", i);
  append_composite_type_field(u, "c", bt->builtin_char);
  type *s = klass("S");
  append_composite_type_field(s, "a", i);
  append_composite_type_field(s, "", u);
  value *obj = allocate_value(s);
  unsigned char *bytes = value_contents_raw(obj);
  // a occupies bytes 0 to 3 and the union starts at byte 4. Setting just the first byte of each
  // gives the values 1 and 2 when the low byte comes first.
  bytes[0] = 1;
  bytes[4] = 2;
  value *b = search_struct_field("b", obj, 0, s, 0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(value_as_long(b), 2);
  EXPECT_EQ(value_as_long(search_struct_field("a", obj, 0, s, 0)), 1);
  // A missing member is a null result from this function, not an error.
  EXPECT_EQ(search_struct_field("d", obj, 0, s, 0), nullptr);
  EXPECT_TRUE(check_field(s, "a"));
  EXPECT_FALSE(check_field(s, "zz"));
  // A data member called like a function is the member itself.
  value *member = nullptr;
  int is_static = 0;
  type *args[] = {lookup_pointer_type(s)};
  EXPECT_EQ(find_overload_match(args, 1, "a", METHOD, 0, &obj, nullptr, &member, nullptr,
                                &is_static, 0),
            0);
  // The call sets this flag for a data member, although a is not static: there is no method that
  // would take the object as an argument.
  EXPECT_EQ(is_static, 1);
  EXPECT_EQ(value_as_long(member), 1);
}

TEST_F(CpValops, DestructorNames) {
  type *stack = klass("Stack<int, 4>");
  // The template arguments of the class are ignored, so ~Stack names the destructor of Stack<int,
  // 4>. A name without the tilde gives 0, but a tilde followed by another class name raises an
  // error.
  EXPECT_EQ(destructor_name_p("~Stack", stack), 1);
  EXPECT_EQ(destructor_name_p("Stack", stack), 0);
  EXPECT_EQ(error_of([&] { destructor_name_p("~Heap", stack); }),
            "error: name of destructor must equal name of class");
}

TEST_F(CpValops, OverloadResolutionSetting) {
  EXPECT_EQ(run("show overload-resolution"),
            "Overload resolution in evaluating C++ functions is on.\n");
  EXPECT_EQ(run("set overload-resolution off"), "");
  // The command writes straight to this global, so the test has to turn it on again before it
  // ends.
  EXPECT_EQ(overload_resolution, 0);
  run("set overload-resolution on");
  EXPECT_EQ(overload_resolution, 1);
}

} // namespace

namespace {

// Adds a class A whose layout the tests rely on: x at byte 0, y at byte 4, and the method lists f,
// g and h at indexes 0, 1 and 2.
class CpMembers : public CpValops {
protected:
  // struct A { int x; int y; int f(int); int f(double); virtual int g(int); };
  void SetUp() override {
    // The base fixture has to run first, since it sets arch and bt, which the lines below use.
    CpValops::SetUp();
    run("set cp-abi zuk-v3");
    saved_vbit = kvtarch_vbit_in_delta(arch);
    // Puts the mark for a virtual function into the adjustment word of a method pointer instead of
    // the function word. The expected bytes of &A::g depend on it.
    set_kvtarch_vbit_in_delta(arch, 1);
    a = klass("A");
    append_composite_type_field(a, "x", bt->builtin_int);
    append_composite_type_field(a, "y", bt->builtin_int);
    methods(a, "f", {{bt->builtin_int}, {bt->builtin_double}});
    methods(a, "g", {{bt->builtin_int}});
    // Index 1 is g, the second name added. The stored offset is the slot number plus 2, so 4 means
    // slot 2.
    TYPE_FN_FIELDLIST1(a, 1)[0].voffset = 4;  // slot 2
    methods(a, "h", {{}});
  }
  void TearDown() override {
    // The architecture is the current one and not a copy made for the test, so its setting is put
    // back before the base fixture cleans up.
    set_kvtarch_vbit_in_delta(arch, saved_vbit);
    run("set cp-abi auto");
    CpValops::TearDown();
  }
  // An error takes precedence over a value, and a null value without an error reads "null". OBJ is
  // a local copy of the pointer, so a change that value_struct_elt() makes to it does not reach
  // the caller.
  std::string elt(value *obj, value **args, const char *name, int *is_static = nullptr) {
    value *v = nullptr;
    std::string err = error_of([&] { v = value_struct_elt(&obj, args, name, is_static, "structure"); });
    if (!err.empty())
      return err;
    return v == nullptr ? "null" : std::to_string(value_as_long(v));
  }
  type *a = nullptr;
  int saved_vbit = 0;
};

TEST_F(CpMembers, MembersForDotAndArrow) {
  value *obj = allocate_value(a);
  value_contents_raw(obj)[4] = 20;
  EXPECT_EQ(elt(obj, nullptr, "y"), "20");
  // f has two overloads, and without arguments there is nothing to choose between them. h has one,
  // so its lookup gets further and fails only when the address is taken.
  EXPECT_EQ(elt(obj, nullptr, "f"),
            "error: cannot resolve overloaded method `f': no arguments supplied");
  // One overload, but no function behind it in this program.
  EXPECT_EQ(elt(obj, nullptr, "h"), "error: Cannot take address of method h.");
  EXPECT_EQ(elt(obj, nullptr, "zz"), "error: There is no member or method named zz.");
  type *plain = klass("Plain");
  append_composite_type_field(plain, "p", bt->builtin_int);
  EXPECT_EQ(elt(allocate_value(plain), nullptr, "zz"), "error: There is no member named zz.");

  value *s_arg = allocate_value(klass("S"));
  // The object comes first, and a null pointer ends the list. S converts to neither int nor
  // double, so both overloads of f fail.
  value *args[] = {obj, s_arg, nullptr};
  EXPECT_EQ(elt(obj, args, "f"),
            "error: One of the arguments you tried to pass to f could not be converted to what "
            "the function wants.");
  int is_static = 0;
  EXPECT_EQ(elt(obj, args, "y", &is_static), "20");
  EXPECT_EQ(is_static, 1);
  // Caught directly because elt() gives just the text, and here the error code matters too. The
  // message begins with the last argument, "structure", with its first letter made upper case.
  kvt_exception e = kvt_catch(console, mask_all, [&] {
    value_struct_elt(&obj, args, "zz", nullptr, "structure");
  });
  EXPECT_STREQ(e.message, "Structure has no component named zz.");
  EXPECT_EQ(e.code, err_not_found);
  EXPECT_EQ(elt(value_from_longest(bt->builtin_int, 1), nullptr, "x"),
            "error: Attempt to extract a component of a value that is not a structure.");
}

TEST_F(CpMembers, PointersToMembers) {
  // &A::y: the member's byte offset.
  // The member-pointer types made here belong to the architecture.
  value *py = value_aggregate_elt(a, "y", nullptr, 1, EVAL_NORMAL);
  keep(value_type(py));
  EXPECT_EQ(TYPE_CODE(value_type(py)), TYPE_CODE_MEMBERPTR);
  EXPECT_EQ(value_as_long(py), 4);
  EXPECT_EQ(error_of([&] { value_aggregate_elt(a, "y", nullptr, 0, EVAL_NORMAL); }),
            "error: Cannot reference non-static field \"y\"");
  // When side effects are avoided only the type is needed, so the field that was refused above
  // gives a value of type int.
  value *typed = value_aggregate_elt(a, "y", nullptr, 0, EVAL_AVOID_SIDE_EFFECTS);
  EXPECT_EQ(value_type(typed), bt->builtin_int);
  // &A::g, virtual: slot 2 is the words 8 and 1 on ARM.
  value *pg = value_aggregate_elt(a, "g", nullptr, 1, EVAL_NORMAL);
  ASSERT_NE(pg, nullptr);
  keep(value_type(pg));
  const unsigned char *b = value_contents(pg);
  // Slot 2 with 4-byte table entries is byte offset 8. The second word is twice the adjustment
  // plus the virtual mark, here 2 * 0 + 1 = 1.
  EXPECT_EQ(b[0], 8);
  EXPECT_EQ(b[4], 1);
  EXPECT_EQ(error_of([&] { value_aggregate_elt(a, "g", nullptr, 0, EVAL_NORMAL); }),
            "error: Cannot reference virtual member function \"g\"");
  EXPECT_EQ(error_of([&] { value_aggregate_elt(a, "f", nullptr, 1, EVAL_NORMAL); }),
            "error: non-unique member `f' requires type instantiation");
  // An expected type picks the overload; none that fits is an error.
  type *wants_char = func({bt->builtin_char});
  // The expected type must match a declared overload exactly. A char argument would convert to int
  // in a call, but no such conversion is tried here.
  EXPECT_EQ(error_of([&] { value_aggregate_elt(a, "f", wants_char, 1, EVAL_NORMAL); }),
            "error: no member function matches that type instantiation");
  // func() lists just the declared parameters, while methods() puts the object pointer in front of
  // them. The comparison has to allow for that difference to find f(double).
  type *wants_double = func({bt->builtin_double});
  value *pf = nullptr;
  EXPECT_EQ(error_of([&] { pf = value_aggregate_elt(a, "f", wants_double, 1, EVAL_NORMAL); }),
            "");
  // Not virtual, and no function behind it in this program.
  EXPECT_EQ(pf, nullptr);
  // Namespaces.
  type *ns = keep(arch_type(arch, TYPE_CODE_NAMESPACE, 0, "N"));
  TYPE_TAG_NAME(ns) = "N";
  EXPECT_EQ(error_of([&] { value_aggregate_elt(ns, "nothing", nullptr, 0, EVAL_NORMAL); }),
            "error: No symbol \"nothing\" in namespace \"N\".");
}

TEST_F(CpMembers, FullObjects) {
  type *base = klass("Base");
  append_composite_type_field(base, "b", bt->builtin_int);
  type *derived = klass("Derived");
  append_composite_type_field(derived, "d", bt->builtin_int);
  append_composite_type_field(derived, "e", bt->builtin_int);
  value *v = allocate_value(base);
  // Without a run-time type the value stays.
  EXPECT_EQ(value_full_object(v, nullptr, 0, 0, 0), v);
  // A full object gets the run-time type as its enclosing type.
  value *full = value_full_object(v, derived, 1, 0, 0);
  EXPECT_EQ(value_enclosing_type(full), derived);
  EXPECT_EQ(value_type(full), base);
  // Not in memory: a warning, and the value as it was.
  take(kvt_stderr);
  // Now the object is said to be incomplete, so the rest would have to be read from around its
  // address. This value was allocated without one, and the same pointer comes back.
  EXPECT_EQ(value_full_object(v, derived, 0, 4, 0), v);
  std::string warned = take(kvt_stderr);
  EXPECT_NE(warned.find("warning: Couldn't retrieve complete object of RTTI type Derived; object "
                        "may be in register(s).\n"),
            std::string::npos)
      << warned;
}

} // namespace
