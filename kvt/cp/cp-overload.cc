// Overload ranking, as a C++ compiler ranks implicit conversions.
#include "kvt/cp/cp-overload.h"

#include "kvt/cp/cp-abi.h"
#include "kvt/defs.h"
#include "kvt/value/kvttypes.h"
#include "kvt/value/value.h"

// Scores how well a function's parameters accept a call's arguments and compares two such scores.
// rank_function fills a list with one badness for the argument count and one for each argument,
// taken from rank_one_type; compare_badness then weighs two lists position by position. A badness
// is a rank with a subrank that breaks ties, and lower is better in both. Adding them member by
// member keeps the cost of each step when a conversion passes through a reference.
badness sum_ranks(badness a, badness b) {
  return {static_cast<short>(a.rank + b.rank), static_cast<short>(a.subrank + b.subrank)};
}

// Returns 1 when A is better, -1 when B is and 0 on a tie. The subrank counts only between equal
// ranks: {3, 1} beats {3, 2}, but {2, 9} beats both.
int compare_ranks(badness a, badness b) {
  if (a.rank == b.rank) {
    if (a.subrank == b.subrank)
      return 0;
    return a.subrank < b.subrank ? 1 : -1;
  }
  return a.rank < b.rank ? 1 : -1;
}

// Returns 0 when the lists rank alike, 1 when they cannot be ordered, 2 when A is better and 3
// when B is. Between two callable candidates, the winner is better at some position and worse at
// none.
int compare_badness(const badness_list *a, const badness_list *b) {
  if (a->length != b->length)
    return 1;
  bool found_pos = false; // some position where B is better
  bool found_neg = false; // some position where A is better
  bool a_invalid = false;  // A cannot be called with these arguments
  bool b_invalid = false;
  for (int i = 0; i < a->length; i++) {
    // The operands are swapped, so a positive result means B is better here. With A at {1, 0} and
    // B at {2, 0} the result is -1 and found_neg is set.
    int c = compare_ranks(b->rank[i], a->rank[i]);
    if (c > 0)
      found_pos = true;
    else if (c < 0)
      found_neg = true;
    a_invalid |= a->rank[i].rank >= INCOMPATIBLE_TYPE_BADNESS.rank;
    b_invalid |= b->rank[i].rank >= INCOMPATIBLE_TYPE_BADNESS.rank;
  }
  // A candidate that cannot take the arguments loses to one that can,
  // however much better it fits some single argument: the unary
  // "operator-() const" member is no rival to a free binary operator-.
  if (a_invalid != b_invalid)
    return a_invalid ? 3 : 2;
  if (found_pos && found_neg)
    return 1;
  if (found_pos)
    return 3;
  if (found_neg)
    return 2;
  // Ranked alike: an rvalue is better bound by an rvalue reference, as
  // f(T &&) is chosen over f(const T &) for a temporary.
  if (a->binding == nullptr || b->binding == nullptr)
    return 0;
  // If each candidate binds a different argument better, both flags are set and the result stays
  // 0.
  bool a_binds_better = false, b_binds_better = false;
  for (int i = 0; i < a->length; i++) {
    if (a->binding[i] == b->binding[i] || a->binding[i] == RVALUE_BINDING_NONE ||
        b->binding[i] == RVALUE_BINDING_NONE)
      continue;
    if (a->binding[i] == RVALUE_BINDING_RVALUE_REF)
      a_binds_better = true;
    else
      b_binds_better = true;
  }
  if (a_binds_better != b_binds_better)
    return a_binds_better ? 2 : 3;
  return 0;
}

static bool is_rvalue_reference(type *t) {
  t = check_typedef(t);
  return TYPE_CODE(t) == TYPE_CODE_REF && TYPE_RVALUE_REF(t);
}

// Slot 0 judges the argument count and slot i judges argument i, hence nargs + 1 entries. Two
// arguments against three parameters give a mismatch in slot 0 and ordinary ranks in slots 1 and
// 2; the third parameter has no slot. The caller owns the list and releases it with
// free_badness_list. KINDS may be null, and then no bindings are recorded.
badness_list *rank_function(type **parm_types, int nparms, type **arg_types, int nargs,
                            const arg_kind *kinds) {
  auto *list = static_cast<badness_list *>(xmalloc(sizeof(badness_list)));
  list->length = nargs + 1;
  list->rank = static_cast<badness *>(xmalloc((nargs + 1) * sizeof(badness)));
  list->binding = nullptr;
  if (kinds != nullptr) {
    list->binding = static_cast<rvalue_binding *>(xmalloc((nargs + 1) * sizeof(rvalue_binding)));
    // The loop below writes a binding only for rvalues that meet reference parameters, and xmalloc
    // does not clear memory, so the other slots must be set here.
    for (int i = 0; i <= nargs; i++)
      list->binding[i] = RVALUE_BINDING_NONE;
  }
  list->rank[0] = nparms == nargs ? EXACT_MATCH_BADNESS : LENGTH_MISMATCH_BADNESS;
  int common = nparms < nargs ? nparms : nargs;
  for (int i = 1; i <= common; i++) {
    arg_kind kind = kinds != nullptr ? kinds[i - 1] : ARG_KIND_UNKNOWN;
    list->rank[i] = rank_one_type(parm_types[i - 1], arg_types[i - 1], kind);
    if (kind == ARG_KIND_RVALUE && TYPE_CODE(check_typedef(parm_types[i - 1])) == TYPE_CODE_REF)
      list->binding[i] = is_rvalue_reference(parm_types[i - 1]) ? RVALUE_BINDING_RVALUE_REF
                                                                 : RVALUE_BINDING_LVALUE_REF;
  }
  // compare_badness reads every slot, so surplus arguments need a rank too. With one parameter and
  // three arguments, slots 2 and 3 are filled here.
  for (int i = common + 1; i <= nargs; i++)
    list->rank[i] = TOO_FEW_PARAMS_BADNESS;
  return list;
}

// The arrays are separate allocations and go first, while the list still holds their addresses.
void free_badness_list(badness_list *list) {
  if (list == nullptr)
    return;
  xfree(list->rank);
  xfree(list->binding);
  xfree(list);
}

arg_kind value_arg_kind(value *val) {
  type *t = check_typedef(value_type(val));
  // A reference a call returned: "T &" is an lvalue, "T &&" an rvalue.
  // A reference variable names its object either way.
  if (TYPE_CODE(t) == TYPE_CODE_REF)
    return TYPE_RVALUE_REF(t) && VALUE_LVAL(val) == not_lval ? ARG_KIND_RVALUE : ARG_KIND_LVALUE;
  // A temporary counts as an rvalue even when its lval kind is not not_lval.
  if (VALUE_LVAL(val) == not_lval || value_temporary(val))
    return ARG_KIND_RVALUE;
  return ARG_KIND_LVALUE;
}

// Names are the fallback, so two separate descriptions of one class count as the same. Unnamed
// classes match only through a shared main type.
int class_types_same_p(const type *a, const type *b) {
  return TYPE_MAIN_TYPE(a) == TYPE_MAIN_TYPE(b) ||
         (TYPE_NAME(a) != nullptr && TYPE_NAME(b) != nullptr &&
          strcmp(TYPE_NAME(a), TYPE_NAME(b)) == 0);
}

// Walks both types in step, resolving typedefs and peeling one pointer or reference from each per
// round. For int ** against int *, the first round peels both and the second finds a pointer
// facing an integer, so the result is 0.
int types_equal(type *a, type *b) {
  for (;;) {
    if (a == b)
      return 1;
    if (TYPE_CODE(a) == TYPE_CODE_TYPEDEF)
      a = check_typedef(a);
    if (TYPE_CODE(b) == TYPE_CODE_TYPEDEF)
      b = check_typedef(b);
    if (a == b)
      return 1;
    if (TYPE_CODE(a) != TYPE_CODE(b))
      return 0;
    if (TYPE_CODE(a) == TYPE_CODE_PTR || TYPE_CODE(a) == TYPE_CODE_REF) {
      a = TYPE_TARGET_TYPE(a);
      b = TYPE_TARGET_TYPE(b);
      continue;
    }
    // Function types have no names: theirs are their parameters and
    // what they return (a function passed for a pointer to function).
    if (TYPE_CODE(a) == TYPE_CODE_FUNC) {
      if (TYPE_NFIELDS(a) != TYPE_NFIELDS(b) || TYPE_TARGET_TYPE(a) == nullptr ||
          TYPE_TARGET_TYPE(b) == nullptr || !types_equal(TYPE_TARGET_TYPE(a), TYPE_TARGET_TYPE(b)))
        return 0;
      for (int i = 0; i < TYPE_NFIELDS(a); i++)
        if (!types_equal(TYPE_FIELD_TYPE(a, i), TYPE_FIELD_TYPE(b, i)))
          return 0;
      return 1;
    }
    // Two unnamed types are equal only when they are the same object, which the tests above catch.
    return TYPE_NAME(a) != nullptr && TYPE_NAME(b) != nullptr &&
           strcmp(TYPE_NAME(a), TYPE_NAME(b)) == 0;
  }
}

// Returns the number of inheritance steps from DCLASS up to BASE, or -1 when there is no path.
// With C derived from B and B from A, looking for A from C gives 0 at A, 1 at B and 2 at C.
int distance_to_ancestor(type *base, type *dclass, int public_only) {
  base = check_typedef(base);
  dclass = check_typedef(dclass);
  if (class_types_same_p(base, dclass))
    return 0;
  for (int i = 0; i < TYPE_N_BASECLASSES(dclass); i++) {
    // Skipping a base closes the whole path through it, so a public base further up must be
    // reached another way.
    if (public_only && (TYPE_FIELD_PRIVATE(dclass, i) || TYPE_FIELD_PROTECTED(dclass, i)))
      continue;
    int d = distance_to_ancestor(base, TYPE_BASECLASS(dclass, i), public_only);
    if (d >= 0)
      return d + 1;
  }
  return -1;
}

int is_ancestor(type *base, type *dclass) { return distance_to_ancestor(base, dclass, 0) >= 0; }

int is_public_ancestor(type *base, type *dclass) {
  return distance_to_ancestor(base, dclass, 1) >= 0;
}

// Counts the subobjects of class BASE in the object of class DCLASS whose
// bytes are VALADDR at EMBEDDED_OFFSET and whose address is ADDRESS.  A
// virtual base reached along several paths sits at one offset, recorded in
// *OFFSET, and counts once.  Counting stops at two.
static int is_unique_ancestor_worker(type *base, type *dclass, int *offset,
                                     const unsigned char *valaddr, int embedded_offset,
                                     CORE_ADDR address, const value *val) {
  int count = 0;
  base = check_typedef(base);
  dclass = check_typedef(dclass);
  for (int i = 0; i < TYPE_N_BASECLASSES(dclass) && count < 2; i++) {
    type *iter = check_typedef(TYPE_BASECLASS(dclass, i));
    // The place of a virtual base depends on the complete object, so its bytes and address are
    // passed along. The result is relative to this subobject; embedded_offset is added before
    // offsets are compared.
    int this_offset = value_baseclass_offset(dclass, i, val, valaddr + embedded_offset,
                                             address + embedded_offset);
    if (this_offset == -1)
      error(_("virtual baseclass botch"));
    if (class_types_same_p(base, iter)) {
      // A virtual base shared by several paths has one offset.
      if (*offset == -1) {
        *offset = embedded_offset + this_offset;
        count++;
      } else if (*offset != embedded_offset + this_offset)
        count++;
    } else
      count += is_unique_ancestor_worker(base, iter, offset, valaddr,
                                         embedded_offset + this_offset, address, val);
  }
  return count;
}

int is_unique_ancestor(type *base, value *val) {
  // -1 means that nothing has been found yet. The recursion shares this variable: a virtual base
  // met twice at offset 16 counts once, while copies at 0 and 16 count as two and the answer is 0.
  // The value's own class is not counted.
  int offset = -1;
  return is_unique_ancestor_worker(base, value_type(val), &offset,
                                   value_contents_for_printing(val), value_embedded_offset(val),
                                   value_address(val), val) == 1;
}

// Whether integer type names mean the same width: "short", "long" and
// "char" must occur in both or in neither.
static int integer_types_same_name_p(const char *first, const char *second) {
  // The first word found in either name decides. "short int" against "long int" gives 0 at
  // "short"; "long" against "unsigned long" gives 1 at "long"; "int" against "unsigned int" holds
  // none of the words and gives 1.
  static const char *const words[] = {"short", "long", "char"};
  for (const char *word : words) {
    bool in_first = strstr(first, word) != nullptr;
    bool in_second = strstr(second, word) != nullptr;
    if (in_first || in_second)
      return in_first && in_second;
  }
  return 1;
}

// B is passed by value, so the badness constants keep their own subrank.
static badness with_subrank(badness b, int subrank) {
  b.subrank = static_cast<short>(subrank);
  return b;
}

// Length is settled first, then sign, then name. A 4-byte argument for an 8-byte parameter is a
// promotion and the reverse a conversion, whatever the signs.
static badness rank_integer(type *parm, type *arg) {
  if (TYPE_LENGTH(arg) != TYPE_LENGTH(parm))
    return TYPE_LENGTH(arg) < TYPE_LENGTH(parm) ? INTEGER_PROMOTION_BADNESS
                                                : INTEGER_CONVERSION_BADNESS;
  if (TYPE_NOSIGN(parm))
    return TYPE_NOSIGN(arg) ? EXACT_MATCH_BADNESS : INTEGER_CONVERSION_BADNESS;
  if (TYPE_UNSIGNED(parm)) {
    if (!TYPE_UNSIGNED(arg))
      return INTEGER_CONVERSION_BADNESS;
  } else if (TYPE_NOSIGN(arg) || TYPE_UNSIGNED(arg))
    return INTEGER_CONVERSION_BADNESS;
  // The system's integer types always carry names; a nameless one matches
  // only by the checks above.
  const char *pname = TYPE_NAME(parm) != nullptr ? TYPE_NAME(parm) : "";
  const char *aname = TYPE_NAME(arg) != nullptr ? TYPE_NAME(arg) : "";
  if (integer_types_same_name_p(pname, aname))
    return EXACT_MATCH_BADNESS;
  // Lengths are equal here, as where int and long both take 4 bytes. An int passed for a long is
  // then a promotion, while a long passed for an int falls through to a conversion.
  if (integer_types_same_name_p(aname, "int") && integer_types_same_name_p(pname, "long"))
    return INTEGER_PROMOTION_BADNESS;
  return INTEGER_CONVERSION_BADNESS;
}

// A parameter of character type against a character argument (or an
// integer one of the same length).
static badness rank_char_sign(type *parm, type *arg) {
  if (TYPE_NOSIGN(parm))
    return TYPE_NOSIGN(arg) ? EXACT_MATCH_BADNESS : INTEGER_CONVERSION_BADNESS;
  if (TYPE_UNSIGNED(parm))
    return TYPE_UNSIGNED(arg) ? EXACT_MATCH_BADNESS : INTEGER_PROMOTION_BADNESS;
  if (TYPE_NOSIGN(arg) || TYPE_UNSIGNED(arg))
    return INTEGER_CONVERSION_BADNESS;
  return EXACT_MATCH_BADNESS;
}

// The rvalue reference test must precede types_equal, which compares type codes and so does not
// tell T & from T &&. Typedefs are resolved before the switch, which has no case for them.
badness rank_one_type(type *parm, type *arg, arg_kind kind) {
  // An rvalue reference never binds an lvalue, of whatever type.
  if (kind == ARG_KIND_LVALUE && is_rvalue_reference(parm))
    return INCOMPATIBLE_TYPE_BADNESS;
  if (types_equal(parm, arg))
    return EXACT_MATCH_BADNESS;

  if (TYPE_CODE(parm) == TYPE_CODE_TYPEDEF)
    parm = check_typedef(parm);
  if (TYPE_CODE(arg) == TYPE_CODE_TYPEDEF)
    arg = check_typedef(arg);

  // Each call strips one reference and adds its cost. For an int & argument and an int parameter
  // the inner call is an exact match, so the reference cost alone is added to it.
  if (TYPE_CODE(arg) == TYPE_CODE_REF)
    return sum_ranks(rank_one_type(parm, TYPE_TARGET_TYPE(arg)), REFERENCE_CONVERSION_BADNESS);
  if (TYPE_CODE(parm) == TYPE_CODE_REF)
    return sum_ranks(rank_one_type(TYPE_TARGET_TYPE(parm), arg), REFERENCE_CONVERSION_BADNESS);

  if (overload_debug)
    fprintf_filtered(kvt_stderr, "------ Arg is %s [%d], parm is %s [%d]\n", TYPE_SAFE_NAME(arg),
                     TYPE_CODE(arg), TYPE_SAFE_NAME(parm), TYPE_CODE(parm));

  enum type_code a = TYPE_CODE(arg);
  switch (TYPE_CODE(parm)) {
  case TYPE_CODE_PTR:
    switch (a) {
    case TYPE_CODE_PTR: {
      // A void * argument was already matched by types_equal, so this is a conversion from another
      // pointer type.
      if (TYPE_CODE(TYPE_TARGET_TYPE(parm)) == TYPE_CODE_VOID)
        return VOID_PTR_CONVERSION_BADNESS;
      // The distance becomes the subrank: with C derived from B and B from A, a C * fits B * (1)
      // better than A * (2). Private and protected bases count too.
      int d = distance_to_ancestor(TYPE_TARGET_TYPE(parm), TYPE_TARGET_TYPE(arg), 0);
      return d >= 0 ? with_subrank(BASE_PTR_CONVERSION_BADNESS, d) : INCOMPATIBLE_TYPE_BADNESS;
    }
    case TYPE_CODE_ARRAY:
      return types_equal(TYPE_TARGET_TYPE(parm), TYPE_TARGET_TYPE(arg))
                 ? EXACT_MATCH_BADNESS
                 : INCOMPATIBLE_TYPE_BADNESS;
    case TYPE_CODE_FUNC:
      // Ranks the function against what the pointer points to, so the same return type and
      // parameters make an exact match.
      return rank_one_type(TYPE_TARGET_TYPE(parm), arg);
    default:
      return INCOMPATIBLE_TYPE_BADNESS;
    }
  case TYPE_CODE_ARRAY:
    if (a == TYPE_CODE_PTR || a == TYPE_CODE_ARRAY)
      return rank_one_type(TYPE_TARGET_TYPE(parm), TYPE_TARGET_TYPE(arg));
    return INCOMPATIBLE_TYPE_BADNESS;
  case TYPE_CODE_FUNC:
    if (a == TYPE_CODE_PTR)
      return rank_one_type(parm, TYPE_TARGET_TYPE(arg));
    return INCOMPATIBLE_TYPE_BADNESS;
  case TYPE_CODE_INT:
    switch (a) {
    case TYPE_CODE_INT:
      return rank_integer(parm, arg);
    case TYPE_CODE_ENUM:
    case TYPE_CODE_FLAGS:
    case TYPE_CODE_RANGE:
    case TYPE_CODE_CHAR:
    case TYPE_CODE_BOOL:
      return INTEGER_PROMOTION_BADNESS;
    case TYPE_CODE_FLT:
      return INT_FLOAT_CONVERSION_BADNESS;
    case TYPE_CODE_PTR:
      return NS_POINTER_CONVERSION_BADNESS;
    default:
      return INCOMPATIBLE_TYPE_BADNESS;
    }
  case TYPE_CODE_ENUM:
  case TYPE_CODE_RANGE:
    switch (a) {
    case TYPE_CODE_INT:
    case TYPE_CODE_CHAR:
    case TYPE_CODE_RANGE:
    case TYPE_CODE_BOOL:
    case TYPE_CODE_ENUM:
    case TYPE_CODE_FLT:
      return INTEGER_CONVERSION_BADNESS;
    default:
      return INCOMPATIBLE_TYPE_BADNESS;
    }
  case TYPE_CODE_CHAR:
    switch (a) {
    case TYPE_CODE_RANGE:
    case TYPE_CODE_BOOL:
    case TYPE_CODE_ENUM:
    case TYPE_CODE_FLT:
      return INTEGER_CONVERSION_BADNESS;
    case TYPE_CODE_INT:
      // rank_char_sign sees an integer only when it is as long as the character type; a 4-byte
      // integer for a 1-byte character is a conversion.
      if (TYPE_LENGTH(arg) > TYPE_LENGTH(parm))
        return INTEGER_CONVERSION_BADNESS;
      if (TYPE_LENGTH(arg) < TYPE_LENGTH(parm))
        return INTEGER_PROMOTION_BADNESS;
      return rank_char_sign(parm, arg);
    case TYPE_CODE_CHAR:
      return rank_char_sign(parm, arg);
    default:
      return INCOMPATIBLE_TYPE_BADNESS;
    }
  case TYPE_CODE_FLT:
    switch (a) {
    case TYPE_CODE_INT:
    case TYPE_CODE_CHAR:
    case TYPE_CODE_RANGE:
    case TYPE_CODE_BOOL:
    case TYPE_CODE_ENUM:
      return INT_FLOAT_CONVERSION_BADNESS;
    case TYPE_CODE_FLT:
      // Length alone decides: 4 bytes passed for 8 is a promotion, 8 for 4 a conversion.
      if (TYPE_LENGTH(arg) < TYPE_LENGTH(parm))
        return FLOAT_PROMOTION_BADNESS;
      if (TYPE_LENGTH(arg) == TYPE_LENGTH(parm))
        return EXACT_MATCH_BADNESS;
      return FLOAT_CONVERSION_BADNESS;
    default:
      return INCOMPATIBLE_TYPE_BADNESS;
    }
  case TYPE_CODE_COMPLEX:
    if (a == TYPE_CODE_FLT)
      return FLOAT_PROMOTION_BADNESS;
    if (a == TYPE_CODE_COMPLEX)
      return EXACT_MATCH_BADNESS;
    return INCOMPATIBLE_TYPE_BADNESS;
  case TYPE_CODE_STRUCT:
    if (a == TYPE_CODE_STRUCT) {
      // PARM is the base looked for, so a base object passed for a derived parameter gives -1 and
      // is incompatible.
      int d = distance_to_ancestor(parm, arg, 0);
      return d >= 0 ? with_subrank(BASE_CONVERSION_BADNESS, d) : INCOMPATIBLE_TYPE_BADNESS;
    }
    return INCOMPATIBLE_TYPE_BADNESS;
  case TYPE_CODE_BOOL:
    if (a == TYPE_CODE_PTR)
      return BOOL_PTR_CONVERSION_BADNESS;
    if (a == TYPE_CODE_BOOL)
      return EXACT_MATCH_BADNESS;
    return INCOMPATIBLE_TYPE_BADNESS;
  case TYPE_CODE_SET:
    if (a == TYPE_CODE_SET)
      return rank_one_type(TYPE_FIELD_TYPE(parm, 0), TYPE_FIELD_TYPE(arg, 0));
    return INCOMPATIBLE_TYPE_BADNESS;
  default:
    return INCOMPATIBLE_TYPE_BADNESS;
  }
}
