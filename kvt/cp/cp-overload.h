// Overload ranking: the cost of converting each argument of a C++ call to
// a candidate's parameter type, the ranking of a whole candidate, and the
// type tests that the ranking needs.
#ifndef KVT_CP_CP_OVERLOAD_H
#define KVT_CP_CP_OVERLOAD_H

struct type;
struct value;

// The cost of one conversion: lower is better, the subrank (derivation
// steps between classes) deciding between equal ranks.
struct badness {
  short rank;
  short subrank;
};

// What an argument is, for binding it to a reference parameter.  Only an
// argument's type given, it binds as any reference would.
enum arg_kind : unsigned char {
  ARG_KIND_UNKNOWN,
  // It names an object (a variable, a dereference, a member of one): an
  // rvalue reference does not bind it.
  ARG_KIND_LVALUE,
  // A literal, a computed value, what a call returns.
  ARG_KIND_RVALUE,
};

// How an rvalue argument binds to its parameter, which decides between
// candidates that rank alike: an rvalue reference is the better binding.
enum rvalue_binding : unsigned char {
  RVALUE_BINDING_NONE,
  RVALUE_BINDING_RVALUE_REF,
  RVALUE_BINDING_LVALUE_REF,
};

// One candidate's ranking: element 0 is the match of the parameter count,
// element I the conversion of argument I; BINDING (or null) says for
// each element how an rvalue argument binds.  The caller frees them all
// with free_badness_list.
struct badness_list {
  int length;
  badness *rank;
  rvalue_binding *binding;
};

constexpr badness EXACT_MATCH_BADNESS = {0, 0};
constexpr badness INTEGER_PROMOTION_BADNESS = {1, 0};
constexpr badness FLOAT_PROMOTION_BADNESS = {1, 0};
constexpr badness BASE_PTR_CONVERSION_BADNESS = {1, 0};
constexpr badness INTEGER_CONVERSION_BADNESS = {2, 0};
constexpr badness FLOAT_CONVERSION_BADNESS = {2, 0};
constexpr badness INT_FLOAT_CONVERSION_BADNESS = {2, 0};
constexpr badness VOID_PTR_CONVERSION_BADNESS = {2, 0};
constexpr badness BASE_CONVERSION_BADNESS = {2, 0};
constexpr badness REFERENCE_CONVERSION_BADNESS = {2, 0};
constexpr badness BOOL_PTR_CONVERSION_BADNESS = {3, 0};
// Pointer to integer: not standard C++, but the debugger allows it.
constexpr badness NS_POINTER_CONVERSION_BADNESS = {10, 0};
constexpr badness INCOMPATIBLE_TYPE_BADNESS = {100, 0};
constexpr badness LENGTH_MISMATCH_BADNESS = {100, 0};
constexpr badness TOO_FEW_PARAMS_BADNESS = {100, 0};

badness sum_ranks(badness a, badness b);
// 0 when equal, 1 when A is better, -1 when A is worse.
int compare_ranks(badness a, badness b);
// 0 identical, 1 incomparable, 2 A better, 3 A worse.  A list with an
// incompatible entry is worse than one without.  Of two lists that rank
// alike, the one binding rvalues to rvalue references where the other
// binds them to lvalue references is better.
int compare_badness(const badness_list *a, const badness_list *b);

// KINDS (or null, all unknown) says what each of the NARGS arguments is.
badness_list *rank_function(type **parm_types, int nparms, type **arg_types, int nargs,
                            const arg_kind *kinds = nullptr);
void free_badness_list(badness_list *list);
// The cost of passing an argument of type ARG, of kind KIND, for PARM.
badness rank_one_type(type *parm, type *arg, arg_kind kind = ARG_KIND_UNKNOWN);
// What VAL is as an argument: an rvalue when it is no lvalue, or when it
// is what a call returned (an rvalue reference it returned included).
arg_kind value_arg_kind(value *val);

int types_equal(type *a, type *b);
int class_types_same_p(const type *a, const type *b);
// Derivation steps from DCLASS up to BASE: 0 for the same class, -1 when
// BASE is no ancestor (with PUBLIC_ONLY, through public bases only).
int distance_to_ancestor(type *base, type *dclass, int public_only);
int is_ancestor(type *base, type *dclass);
int is_public_ancestor(type *base, type *dclass);
// Whether BASE occurs exactly once as a subobject of VAL's class.
int is_unique_ancestor(type *base, value *val);

#endif
