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

// One candidate's ranking: element 0 is the match of the parameter count,
// element I the conversion of argument I.  The caller frees both with
// free_badness_list.
struct badness_list {
  int length;
  badness *rank;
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
// incompatible entry is worse than one without.
int compare_badness(const badness_list *a, const badness_list *b);

badness_list *rank_function(type **parm_types, int nparms, type **arg_types, int nargs);
void free_badness_list(badness_list *list);
badness rank_one_type(type *parm, type *arg);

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
