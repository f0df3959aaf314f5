// Evaluation of Ada expressions: Ada's division and remainder, fixed-point
// arithmetic, byte-wise array comparison, slices and indexing of Ada
// arrays, membership tests, the attributes, aggregates outside an
// assignment, and calls; everything else goes to the standard evaluator.
#include "kvt/ada/ada-eval.h"

#include <climits>
#include <cstdarg>
#include <cstring>

#include "kvt/arch/kvtarch.h"
#include "kvt/cp/cp-valops.h"
#include "kvt/exceptions.h"
#include "kvt/infcall/infcall.h"
#include "kvt/lang/language.h"
#include "kvt/lang/parser-defs.h"
#include "kvt/symtab/symtab.h"
#include "kvt/utils.h"
#include "kvt/value/kvttypes.h"
#include "kvt/value/value.h"

// Counts the warnings requested through lim_warning, including those that were not shown.
int warnings_issued = 0;

void lim_warning(const char *format, ...) {
  warnings_issued++;
  // The first two warnings are printed; from the third on they are only counted, so indexing in a
  // loop cannot flood the user.
  if (warnings_issued <= 2) {
    va_list args;
    va_start(args, format);
    vwarning(format, args);
    va_end(args);
  }
}

// Refuses types longer than varsize_limit; a length equal to the limit still passes.
void check_size(const type *t) {
  if (TYPE_LENGTH(t) > static_cast<unsigned>(varsize_limit))
    error(_("object size is larger than varsize-limit"));
}

// The position number of a discrete value, used for indexes and slice bounds as well as for 'Pos.
// For an enumeration represented as 10, 20, 30 the value 20 gives 1. Other discrete values are
// their own position.
LONGEST pos_atr(value *arg) {
  value *val = coerce_ref(arg);
  type *t = value_type(val);
  if (!discrete_type_p(t))
    error(_("'POS only defined on discrete types"));
  if (TYPE_CODE(check_typedef(t)) == TYPE_CODE_ENUM) {
    type *et = check_typedef(t);
    LONGEST v = value_as_long(val);
    // An enumerator's field keeps its representation value in the bit position, so this search
    // turns a value into its ordinal. A value that matches no enumerator ends in the error below.
    // 'Val does the reverse.
    for (int i = 0; i < TYPE_NFIELDS(et); i++)
      if (v == TYPE_FIELD_BITPOS(et, i))
        return i;
    error(_("enumeration value is invalid: can't find 'POS"));
  }
  return value_as_long(val);
}

static value *value_pos_atr(type *t, value *arg) { return value_from_longest(t, pos_atr(arg)); }

// Follows a reference and gives the object its actual, fixed type. Anything else comes back as the
// very same value, so callers can apply this without testing first.
value *ada_coerce_ref(value *val0) {
  if (TYPE_CODE(value_type(val0)) == TYPE_CODE_REF) {
    value *val = coerce_ref(val0);
    return ada_to_fixed_value(unwrap_value(val));
  }
  return val0;
}

value *ada_value_ind(value *val0) {
  value *val = value_ind(val0);
  return ada_to_fixed_value(unwrap_value(val));
}

value *ada_value_cast(type *t, value *arg2) {
  if (t == ada_check_typedef(value_type(arg2)))
    return arg2;
  // The target type is tested first, so a conversion between two different fixed-point types goes
  // through cast_to_fixed.
  if (ada_is_fixed_point_type(t))
    return cast_to_fixed(t, arg2);
  if (ada_is_fixed_point_type(value_type(arg2)))
    return cast_from_fixed(t, arg2);
  return value_cast(t, arg2);
}

// Evaluates the two operands of a binary operator into *ARG1 and *ARG2.
// When NOSIDE wants no value, returns what to give back at once: the
// skip value when skipping, or a zero of ZERO_TYPE (the first operand's
// type when null) when only the type is asked for; otherwise null.
static value *eval_binary_operands(expression *exp, int *pos, enum noside noside, value **arg1,
                                   value **arg2, type *zero_type) {
  *arg1 = ada_evaluate_subexp(nullptr, exp, pos, noside);
  *arg2 = ada_evaluate_subexp(nullptr, exp, pos, noside);
  // By now both operands have been walked, so *POS is past the operator even when no value is
  // returned.
  if (noside == EVAL_SKIP)
    return eval_skip_value(exp);
  if (noside == EVAL_AVOID_SIDE_EFFECTS)
    return value_zero(zero_type != nullptr ? zero_type : value_type(*arg1), not_lval);
  return nullptr;
}

static type *bool_type(expression *exp) {
  type *t = language_bool_type(exp->language_defn, exp->kvtarch);
  // Falls back on the architecture's boolean when the language names none.
  return t != nullptr ? t : builtin_type(exp->kvtarch)->builtin_bool;
}

// Moves past the operator at *POS and evaluates its operands in NOSIDE.
static void skip_operator(expression *exp, int *pos, enum noside noside) {
  int oplen, nargs;
  // Gives the length of the operator itself and the number of operands after it. This is how
  // aggregate clauses are stepped over when assign_aggregate evaluates them only to move its
  // position.
  ada_forward_operator_length(exp, *pos, &oplen, &nargs);
  *pos += oplen;
  for (int i = 0; i < nargs; i++)
    ada_evaluate_subexp(nullptr, exp, pos, noside);
}

static int is_unresolved(expression *exp, int pc) {
  // The opcode test must come first: the third element holds a symbol only in a variable
  // reference.
  return static_cast<int>(exp->elts[pc].opcode) == OP_VAR_VALUE &&
         SYMBOL_DOMAIN(exp->elts[pc + 2].symbol) == UNDEF_DOMAIN;
}

[[noreturn]] static void unresolved_error(symbol *sym) {
  error(_("Unexpected unresolved symbol, %s, during evaluation"), SYMBOL_PRINT_NAME(sym));
}

// An array value in memory becomes its address, so that indexing and
// slicing go through the program's copy.
static value *array_or_ref_to_address(value *v) {
  type *t = check_typedef(value_type(v));
  if (TYPE_CODE(t) == TYPE_CODE_REF)
    return value_addr(v);
  // An array that is not in memory has no address and stays a value; indexing and slicing have a
  // separate path for it.
  if (TYPE_CODE(t) == TYPE_CODE_ARRAY && VALUE_LVAL(v) == lval_memory)
    return value_addr(v);
  return v;
}

// Slices of an array value L .. H, indexed L .. H.
static value *slice_value(value *array, LONGEST low, LONGEST high) {
  type *t = check_typedef(value_type(array));
  type *index_type = TYPE_INDEX_TYPE(t);
  type *base_index = TYPE_TARGET_TYPE(index_type) != nullptr ? TYPE_TARGET_TYPE(index_type)
                                                              : index_type;
  type *range = create_range_type(nullptr, base_index, low, high);
  type *slice_type = create_array_type(nullptr, TYPE_TARGET_TYPE(t), range);
  LONGEST lower = ada_discrete_type_low_bound(index_type);
  // Bounds past int (or a length past 64 bits) name no slice of a held
  // array; cut to int they could name some other one.
  LONGEST length;
  if (low < INT_MIN || low > INT_MAX || __builtin_sub_overflow(high, low, &length) ||
      length >= INT_MAX)
    error(_("slice out of range"));
  value *v = value_slice(array, static_cast<int>(low), static_cast<int>(length + 1));
  (void)lower;
  // value_slice picks the elements; this type makes them be indexed from LOW to HIGH, so A(3 .. 5)
  // still starts at 3.
  deprecated_set_value_type(v, slice_type);
  return v;
}

// A null array that keeps the low bound asked for: LOW = 5 gives the range 5 .. 4, with no
// elements and nothing read from the program.
static value *empty_array(type *arr_type, LONGEST low) {
  type *t = check_typedef(arr_type);
  type *index_type = TYPE_INDEX_TYPE(t);
  type *base_index = TYPE_TARGET_TYPE(index_type) != nullptr ? TYPE_TARGET_TYPE(index_type)
                                                              : index_type;
  type *range = create_range_type(nullptr, base_index, low, low - 1);
  type *elt = TYPE_TARGET_TYPE(t);
  return allocate_value(create_array_type(nullptr, elt, range));
}

// A slice through a pointer to an array, made in place.
static value *ada_value_slice_from_ptr(value *array_ptr, type *arr_type, LONGEST low,
                                       LONGEST high) {
  type *t = check_typedef(arr_type);
  type *index_type = TYPE_INDEX_TYPE(t);
  type *elt = check_typedef(TYPE_TARGET_TYPE(t));
  type *base_index = TYPE_TARGET_TYPE(index_type) != nullptr ? TYPE_TARGET_TYPE(index_type)
                                                              : index_type;
  // A slice whose bytes the 32-bit length cannot count would be printed
  // from bounds its contents do not hold.
  ULONGEST last = static_cast<ULONGEST>(high) - static_cast<ULONGEST>(low);
  // HIGH must not be below LOW here; eval_slice returns null slices earlier. The count is limited
  // first, so its product with the 32-bit element length cannot wrap in 64 bits.
  if (last >= UINT_MAX || (last + 1) * TYPE_LENGTH(elt) > UINT_MAX)
    error(_("slice out of range"));
  type *range = create_range_type(nullptr, base_index, low, high);
  type *slice_type = create_array_type(nullptr, TYPE_TARGET_TYPE(t), range);
  LONGEST offset;
  // For an array 1 .. 10 of four-byte elements, the slice 3 .. 5 starts (3 - 1) * 4 = 8 bytes in.
  if (__builtin_sub_overflow(low, ada_discrete_type_low_bound(index_type), &offset) ||
      __builtin_mul_overflow(offset, static_cast<LONGEST>(TYPE_LENGTH(elt)), &offset))
    error(_("Value out of range."));
  CORE_ADDR base = value_as_address(array_ptr) + static_cast<ULONGEST>(offset);
  // Lazy, so the elements are read from the program only when somebody needs the contents.
  return value_at_lazy(slice_type, base);
}

// Indexing through a pointer to an array.
static value *ada_value_ptr_subscript(value *arr, type *t, int arity, value **ind) {
  for (int k = 0; k < arity; k++) {
    type *at = check_typedef(t);
    if (TYPE_CODE(at) != TYPE_CODE_ARRAY)
      error(_("too many subscripts (%d expected)"), k);
    // Each dimension turns the pointer into one to that dimension's element type, so that
    // value_ptradd counts in whole elements or rows. The copy keeps the cast away from the
    // caller's value.
    arr = value_cast(lookup_pointer_type(TYPE_TARGET_TYPE(at)), value_copy(arr));
    LONGEST lwb, upb;
    get_discrete_bounds(TYPE_INDEX_TYPE(at), &lwb, &upb);
    LONGEST rel;
    // The distance from the lower bound: index 4 in an array starting at 2 moves 2 elements on.
    if (__builtin_sub_overflow(pos_atr(ind[k]), lwb, &rel))
      error(_("Value out of range."));
    arr = value_ptradd(arr, rel);
    t = TYPE_TARGET_TYPE(at);
  }
  return value_ind(arr);
}

// ---- Attributes ----

static value *eval_first_last_length(expression *exp, int *pos, enum noside noside,
                                     enum exp_opcode op) {
  kvtarch *arch = exp->kvtarch;
  type *type_arg = nullptr;
  value *arg1 = nullptr;
  // The prefix is either a type, taken straight from the expression, or an object that is
  // evaluated. From here on a null type_arg means there was an object, with its value in arg1.
  if (static_cast<int>(exp->elts[*pos].opcode) == OP_TYPE) {
    type_arg = check_typedef(exp->elts[*pos + 1].type);
    *pos += 3;
  } else {
    arg1 = ada_evaluate_subexp(nullptr, exp, pos, noside);
  }
  // After the prefix comes the dimension as a literal of four elements, with its number in the
  // third. It is stepped over before the skip test so that *POS ends in the right place.
  if (static_cast<int>(exp->elts[*pos].opcode) != OP_LONG)
    error(_("Invalid operand to '%s"), ada_attribute_name(op));
  LONGEST dimension = exp->elts[*pos + 2].longconst;
  *pos += 4;
  if (noside == EVAL_SKIP)
    return eval_skip_value(exp);
  // A dimension past int is none (cut to int it could be the first).
  int n = dimension < 1 || dimension > INT_MAX ? 0 : static_cast<int>(dimension);

  if (type_arg == nullptr) {
    arg1 = ada_coerce_ref(arg1);
    if (ada_is_constrained_packed_array_type(value_type(arg1)))
      arg1 = ada_coerce_to_simple_array(arg1);
    // The result has the index type of the chosen dimension, so 'First of an array indexed by an
    // enumeration prints as an enumerator. Without such a type it is an int.
    type *t = ada_index_type(value_type(arg1), n, ada_attribute_name(op));
    if (t == nullptr)
      t = builtin_type(arch)->builtin_int;
    if (noside == EVAL_AVOID_SIDE_EFFECTS)
      return allocate_value(t);
    switch (static_cast<int>(op)) {
    case OP_ATR_FIRST:
      return value_from_longest(t, ada_array_bound(arg1, n, 0));
    case OP_ATR_LAST:
      return value_from_longest(t, ada_array_bound(arg1, n, 1));
    case OP_ATR_LENGTH:
      return value_from_longest(t, ada_array_length(arg1, n));
    default:
      error(_("unexpected attribute encountered"));
    }
  }

  // A scalar type such as a range: the bounds come from the type alone, and the dimension plays no
  // part.
  if (discrete_type_p(type_arg)) {
    type *range_type = type_arg;
    // The bounds of a named type may have to be worked out first; if to_fixed_range_type gives
    // nothing, the type's own bounds serve.
    if (TYPE_NAME(type_arg) != nullptr && TYPE_CODE(type_arg) != TYPE_CODE_ENUM) {
      type *fixed = to_fixed_range_type(type_arg, nullptr);
      if (fixed != nullptr)
        range_type = fixed;
    }
    switch (static_cast<int>(op)) {
    case OP_ATR_FIRST:
      return value_from_longest(range_type, ada_discrete_type_low_bound(range_type));
    case OP_ATR_LAST:
      return value_from_longest(range_type, ada_discrete_type_high_bound(range_type));
    case OP_ATR_LENGTH:
      error(_("the 'length attribute applies only to array types"));
    default:
      error(_("unexpected attribute encountered"));
    }
  }
  if (TYPE_CODE(type_arg) == TYPE_CODE_FLT)
    error(_("unimplemented type attribute"));

  // Array types are left. A packed one is decoded first, so that its index types and bounds can be
  // read like those of an ordinary array.
  if (ada_is_constrained_packed_array_type(type_arg))
    type_arg = decode_constrained_packed_array_type(type_arg);
  type *t = ada_index_type(type_arg, n, ada_attribute_name(op));
  if (t == nullptr)
    t = builtin_type(arch)->builtin_int;
  if (noside == EVAL_AVOID_SIDE_EFFECTS)
    return allocate_value(t);
  LONGEST low = ada_array_bound_from_type(type_arg, n, 0);
  LONGEST high = ada_array_bound_from_type(type_arg, n, 1);
  switch (static_cast<int>(op)) {
  case OP_ATR_FIRST:
    return value_from_longest(t, low);
  case OP_ATR_LAST:
    return value_from_longest(t, high);
  case OP_ATR_LENGTH:
    return value_from_longest(t, high - low + 1);
  default:
    error(_("unexpected attribute encountered"));
  }
}

// low <= x <= high, each bound promoted with X.
static int in_range(expression *exp, value *x, value *low, value *high) {
  // binop_promote replaces both values it is given, so X is taken afresh for each bound. Otherwise
  // the promotion made for LOW would carry over into the comparison with HIGH.
  value *a = x, *b = low;
  binop_promote(exp->language_defn, exp->kvtarch, &a, &b);
  if (value_less(a, b))
    return 0;
  a = x;
  value *c = high;
  binop_promote(exp->language_defn, exp->kvtarch, &a, &c);
  return value_less(a, c) || value_equal(a, c);
}

// ---- Calls and indexing ----

static value *eval_funcall(expression *exp, int *pos, enum noside noside) {
  // Ada writes calls and array indexing alike, F (X), so both arrive here and the type of the
  // first operand decides which it is. The header has three elements with the argument count in
  // the second; the function or array comes next, then the arguments.
  int pc = *pos;
  int nargs = static_cast<int>(exp->elts[pc + 1].longconst);
  *pos += 3;
  // An unresolved name is reported here, before any argument is evaluated and can have side
  // effects.
  if (is_unresolved(exp, *pos))
    unresolved_error(exp->elts[*pos + 2].symbol);
  // Slot 0 is the function or array, which is why there is one more slot than arguments.
  std::vector<value *> argvec(static_cast<size_t>(nargs) + 1);
  for (int i = 0; i <= nargs; i++)
    argvec[static_cast<size_t>(i)] = ada_evaluate_subexp(nullptr, exp, pos, noside);
  if (noside == EVAL_SKIP)
    return eval_skip_value(exp);

  value *fn = argvec[0];
  value **args = argvec.data() + 1;
  if (ada_is_constrained_packed_array_type(desc_base_type(value_type(fn))))
    fn = ada_coerce_to_simple_array(fn);
  else if (TYPE_CODE(check_typedef(value_type(fn))) == TYPE_CODE_ARRAY &&
           TYPE_FIELD_BITSIZE(check_typedef(value_type(fn)), 0) != 0)
    ; // a packed array already fixed stays as it is
  else
    fn = array_or_ref_to_address(fn);

  type *t = ada_check_typedef(value_type(fn));
  // T steers the switch below, while FN stays the value to use. For a pointer to a function only T
  // moves on to the target. For a pointer to an array T stays a pointer, which selects indexing in
  // the program's memory.
  if (TYPE_CODE(t) == TYPE_CODE_PTR) {
    type *target = ada_check_typedef(TYPE_TARGET_TYPE(t));
    switch (TYPE_CODE(target)) {
    case TYPE_CODE_FUNC:
      t = target;
      break;
    case TYPE_CODE_ARRAY:
      break;
    case TYPE_CODE_STRUCT:
      // When only the type is wanted the record is not read; its type in T is enough for the
      // checks below.
      if (noside != EVAL_AVOID_SIDE_EFFECTS)
        fn = ada_value_ind(fn);
      t = target;
      break;
    default:
      error(_("cannot subscript or call something of type `%s'"),
            ada_type_name(value_type(fn)));
    }
  }

  switch (TYPE_CODE(t)) {
  case TYPE_CODE_FUNC:
    // Asked only for the type, the evaluator must not run the program's function, so an empty
    // value of the return type stands for the result. A function without a known return type
    // counts as returning int.
    if (noside == EVAL_AVOID_SIDE_EFFECTS)
      return allocate_value(TYPE_TARGET_TYPE(t) != nullptr ? TYPE_TARGET_TYPE(t)
                                                           : builtin_type(exp->kvtarch)->builtin_int);
    return call_function_by_hand(fn, nargs, args);
  case TYPE_CODE_STRUCT: {
    // A record can be indexed only if it describes an array. For other records there is no element
    // type, and the error follows. The number of indexes must then match the array's dimensions
    // exactly.
    int arity = ada_array_arity(t);
    type *elt = ada_array_element_type(t, nargs);
    if (elt == nullptr)
      error(_("cannot subscript or call a record"));
    if (arity != nargs)
      error(_("wrong number of subscripts; expecting %d"), arity);
    if (noside == EVAL_AVOID_SIDE_EFFECTS)
      return value_zero(ada_aligned_type(elt), lval_memory);
    return unwrap_value(ada_value_subscript(fn, nargs, args));
  }
  case TYPE_CODE_ARRAY:
    if (noside == EVAL_AVOID_SIDE_EFFECTS) {
      type *elt = ada_array_element_type(t, nargs);
      if (elt == nullptr)
        error(_("element type of array unknown"));
      return value_zero(ada_aligned_type(elt), lval_memory);
    }
    // Reached by arrays held as values, among them packed ones and those outside memory.
    return unwrap_value(ada_value_subscript(ada_coerce_to_simple_array(fn), nargs, args));
  case TYPE_CODE_PTR: {
    // The bounds and element sizes may depend on run-time data, so the array type is fixed before
    // ada_value_ptr_subscript computes addresses from it.
    type *arr_type = to_fixed_array_type(TYPE_TARGET_TYPE(t), nullptr);
    if (noside == EVAL_AVOID_SIDE_EFFECTS) {
      type *elt = ada_array_element_type(arr_type, nargs);
      if (elt == nullptr)
        error(_("element type of array unknown"));
      return value_zero(ada_aligned_type(elt), lval_memory);
    }
    return unwrap_value(ada_value_ptr_subscript(fn, arr_type, nargs, args));
  }
  default:
    error(_("Attempt to index or call something other than an array or function"));
  }
}

static value *eval_slice(expression *exp, int *pos, enum noside noside) {
  (*pos)++;
  value *array = ada_evaluate_subexp(nullptr, exp, pos, noside);
  value *low_v = ada_evaluate_subexp(nullptr, exp, pos, noside);
  value *high_v = ada_evaluate_subexp(nullptr, exp, pos, noside);
  if (noside == EVAL_SKIP)
    return eval_skip_value(exp);
  // Bounds become position numbers, so a slice over an enumeration index can be checked and
  // counted like any other.
  LONGEST low = pos_atr(coerce_ref(low_v));
  LONGEST high = pos_atr(coerce_ref(high_v));

  if (TYPE_CODE(value_type(array)) == TYPE_CODE_REF &&
      ada_is_aligner_type(TYPE_TARGET_TYPE(value_type(array))))
    TYPE_TARGET_TYPE(value_type(array)) = ada_aligned_type(TYPE_TARGET_TYPE(value_type(array)));

  // Slices are cut by byte address or by whole elements, and packed elements need not begin on a
  // byte.
  if (ada_is_constrained_packed_array_type(value_type(array)))
    error(_("cannot slice a packed array"));

  array = array_or_ref_to_address(array);

  // The type of the slice can be had from the descriptor alone, without reading its data pointer.
  if (noside == EVAL_AVOID_SIDE_EFFECTS &&
      ada_is_array_descriptor_type(ada_check_typedef(value_type(array))))
    return empty_array(ada_type_of_array(array, 0), low);

  array = ada_coerce_to_simple_array_ptr(array);
  // Follows pointers to pointers until a single one is left in front of the array.
  while (TYPE_CODE(check_typedef(value_type(array))) == TYPE_CODE_PTR &&
         TYPE_CODE(check_typedef(TYPE_TARGET_TYPE(check_typedef(value_type(array))))) ==
             TYPE_CODE_PTR)
    array = value_ind(array);

  type *at = check_typedef(value_type(array));
  if (!ada_is_simple_array_type(at))
    error(_("cannot take slice of non-array"));

  if (TYPE_CODE(at) == TYPE_CODE_PTR) {
    type *target = TYPE_TARGET_TYPE(at);
    // A null slice is settled before the array's type is fixed or an address computed, so its
    // bounds may lie outside those of the array.
    if (high < low || noside == EVAL_AVOID_SIDE_EFFECTS)
      return empty_array(target, low);
    type *arr_type = to_fixed_array_type(target, nullptr);
    return ada_value_slice_from_ptr(array, arr_type, low, high);
  }
  // Only the type matters in this mode, so the whole array stands for its slice.
  if (noside == EVAL_AVOID_SIDE_EFFECTS)
    return array;
  if (high < low)
    return empty_array(value_type(array), low);
  // Only arrays held as values get here; those in memory were turned into addresses and sliced in
  // place.
  return slice_value(array, low, high);
}

static value *eval_ind(type *expect_type, expression *exp, int *pos, enum noside noside) {
  (*pos)++;
  value *arg1 = ada_evaluate_subexp(expect_type, exp, pos, noside);
  if (noside == EVAL_SKIP)
    return eval_skip_value(exp);
  type *t = ada_check_typedef(value_type(arg1));
  if (noside == EVAL_AVOID_SIDE_EFFECTS) {
    if (ada_is_array_descriptor_type(t)) {
      // No array type can be built for a null array pointer, hence the error.
      type *arr = ada_type_of_array(arg1, 0);
      if (arr == nullptr)
        error(_("Attempt to dereference null array pointer."));
      // The address 0 is never meant to be read; the lazy value only carries the type.
      return value_at_lazy(arr, 0);
    }
    if (TYPE_CODE(t) == TYPE_CODE_PTR || TYPE_CODE(t) == TYPE_CODE_REF ||
        TYPE_CODE(t) == TYPE_CODE_ARRAY) {
      type *target = ada_check_typedef(TYPE_TARGET_TYPE(t));
      check_size(target);
      return value_zero(static_unwrap_type(ada_aligned_type(target)), lval_memory);
    }
    if (TYPE_CODE(t) == TYPE_CODE_INT) {
      type *z = expect_type != nullptr ? expect_type : builtin_type(exp->kvtarch)->builtin_int;
      return value_zero(static_unwrap_type(ada_aligned_type(z)), lval_memory);
    }
    error(_("Attempt to take contents of a non-pointer value."));
  }
  arg1 = ada_coerce_ref(arg1);
  t = ada_check_typedef(value_type(arg1));
  // An integer is taken as an address. It points to the type expected by the context if there is
  // one, and to an int otherwise.
  if (TYPE_CODE(t) == TYPE_CODE_INT) {
    if (expect_type != nullptr)
      return ada_value_ind(value_cast(lookup_pointer_type(expect_type), arg1));
    return value_at_lazy(builtin_type(exp->kvtarch)->builtin_int,
                         static_cast<CORE_ADDR>(value_as_long(arg1)));
  }
  // Dereferencing a descriptor gives the array it describes with its own bounds, not the
  // descriptor record.
  if (ada_is_array_descriptor_type(t))
    return ada_coerce_to_simple_array(arg1);
  return ada_value_ind(arg1);
}

// ---- Arithmetic ----

static value *eval_div_rem_mod(expression *exp, int *pos, enum noside noside,
                               enum exp_opcode op) {
  (*pos)++;
  value *arg1 = ada_evaluate_subexp(nullptr, exp, pos, noside);
  value *arg2 = ada_evaluate_subexp(nullptr, exp, pos, noside);
  if (noside == EVAL_SKIP)
    return eval_skip_value(exp);
  if (noside == EVAL_AVOID_SIDE_EFFECTS) {
    binop_promote(exp->language_defn, exp->kvtarch, &arg1, &arg2);
    return value_zero(value_type(arg1), not_lval);
  }
  // Fixed-point operands are turned into their real values first, since multiplying or dividing
  // the stored integers would apply the scale factor wrongly.
  type *dbl = builtin_type(exp->kvtarch)->builtin_double;
  if (ada_is_fixed_point_type(value_type(arg1)))
    arg1 = cast_from_fixed(dbl, arg1);
  if (ada_is_fixed_point_type(value_type(arg2)))
    arg2 = cast_from_fixed(dbl, arg2);
  binop_promote(exp->language_defn, exp->kvtarch, &arg1, &arg2);

  if (op == BINOP_MUL)
    return value_binop(arg1, arg2, op);
  arg1 = coerce_ref(arg1);
  arg2 = coerce_ref(arg2);
  type *t1 = base_type(check_typedef(value_type(arg1)));
  type *t2 = base_type(check_typedef(value_type(arg2)));
  // Only integers need the treatment below; floating-point operands go to the general operator,
  // which also means that they skip the zero test.
  if (TYPE_CODE(t1) != TYPE_CODE_INT || TYPE_CODE(t2) != TYPE_CODE_INT)
    return value_binop(arg1, arg2, op);
  LONGEST v2 = value_as_long(arg2);
  if (v2 == 0)
    error(_("second operand of %s must not be zero."), op_string(op));
  // What remains below is signed "/" and "rem". Both cut toward zero in Ada as in C++: -7 / 2 is
  // -3 and -7 rem 2 is -1, whereas Ada's "mod" takes the sign of the right operand.
  if (TYPE_UNSIGNED(t1) || op == BINOP_MOD)
    return value_binop(arg1, arg2, op);
  LONGEST v1 = value_as_long(arg1);
  // Division by -1 is kept away from the host's own operators, because the most negative value
  // divided by -1 overflows and can stop the debugger. Negating as unsigned is defined for each
  // value, and the remainder is 0 in any case.
  LONGEST v;
  // The one quotient that does not fit wraps like the target's arithmetic.
  if (v2 == -1)
    v = op == BINOP_DIV ? static_cast<LONGEST>(0 - static_cast<ULONGEST>(v1)) : 0;
  else
    v = op == BINOP_DIV ? v1 / v2 : v1 % v2;
  // The result takes the promoted type of the left operand, written in the target's byte order.
  value *val = allocate_value(t1);
  store_signed_integer(value_contents_raw(val), static_cast<int>(TYPE_LENGTH(t1)),
                       kvtarch_byte_order(exp->kvtarch), v);
  return val;
}

static value *eval_add_sub(expression *exp, int *pos, enum noside noside, enum exp_opcode op) {
  (*pos)++;
  value *arg1 = evaluate_subexp_with_coercion(exp, pos, noside);
  value *arg2 = evaluate_subexp_with_coercion(exp, pos, noside);
  if (noside == EVAL_SKIP)
    return eval_skip_value(exp);
  type *t1 = check_typedef(value_type(arg1));
  // The offset counts bytes, not elements: adding 1 to a pointer to a four-byte object moves it by
  // one byte. The result keeps the pointer's type.
  if (TYPE_CODE(t1) == TYPE_CODE_PTR) {
    // Address arithmetic, which wraps.
    ULONGEST a = value_as_long(arg1), b = value_as_long(arg2);
    return value_from_longest(value_type(arg1), static_cast<LONGEST>(op == BINOP_ADD ? a + b : a - b));
  }
  // Stored fixed-point integers can be added directly only if both have the same scale, so the two
  // types must be identical.
  if ((ada_is_fixed_point_type(value_type(arg1)) ||
       ada_is_fixed_point_type(value_type(arg2))) &&
      value_type(arg1) != value_type(arg2))
    error(op == BINOP_ADD ? _("Operands of fixed-point addition must have the same type")
                          : _("Operands of fixed-point subtraction must have the same type"));
  // Taken before the promotion, which replaces arg1, so that the sum is given back in the left
  // operand's own type.
  type *result_type = value_type(coerce_ref(arg1));
  binop_promote(exp->language_defn, exp->kvtarch, &arg1, &arg2);
  return value_cast(result_type, value_binop(arg1, arg2, op));
}

static value *eval_equal(expression *exp, int *pos, enum noside noside, enum exp_opcode op) {
  (*pos)++;
  value *arg1 = ada_evaluate_subexp(nullptr, exp, pos, noside);
  // The left operand's type is offered to the right one, so that a literal there takes the same
  // representation before the comparison.
  value *arg2 = ada_evaluate_subexp(value_type(arg1), exp, pos, noside);
  if (noside == EVAL_SKIP)
    return eval_skip_value(exp);
  int tem;
  if (noside == EVAL_AVOID_SIDE_EFFECTS) {
    tem = 0;
  } else {
    // Arrays are compared byte for byte; promotion would refuse them.
    if (ada_is_direct_array_type(value_type(arg1)) || ada_is_direct_array_type(value_type(arg2))) {
      // References and descriptors are resolved to plain arrays first, so that the elements are
      // compared and not their addresses.
      arg1 = ada_coerce_to_simple_array(ada_coerce_ref(arg1));
      arg2 = ada_coerce_to_simple_array(ada_coerce_ref(arg2));
      if (TYPE_CODE(check_typedef(value_type(arg1))) != TYPE_CODE_ARRAY ||
          TYPE_CODE(check_typedef(value_type(arg2))) != TYPE_CODE_ARRAY)
        error(_("Attempt to compare array with non-array"));
      type *ta = check_typedef(value_type(arg1));
      type *tb = check_typedef(value_type(arg2));
      // Bounds play no part: a slice 5 .. 7 equals an array 1 .. 3 with the same bytes. Arrays of
      // different length are unequal, and the length test also keeps memcmp inside both buffers.
      tem = TYPE_LENGTH(ta) == TYPE_LENGTH(tb) &&
            memcmp(value_contents(arg1), value_contents(arg2), TYPE_LENGTH(ta)) == 0;
    } else {
      binop_promote(exp->language_defn, exp->kvtarch, &arg1, &arg2);
      tem = value_equal(arg1, arg2);
    }
  }
  if (op == BINOP_NOTEQUAL)
    tem = !tem;
  return value_from_longest(bool_type(exp), tem);
}

// ---- Assignment ----

static value *eval_assign(expression *exp, int *pos, enum noside noside) {
  (*pos)++;
  value *arg1 = ada_evaluate_subexp(nullptr, exp, pos, noside);
  // An aggregate has no type of its own, so it is intercepted here before the general evaluator,
  // which refuses one in normal evaluation.
  if (static_cast<int>(exp->elts[*pos].opcode) == OP_AGGREGATE) {
    // The left side is passed both as the container whose copy is changed and as the object the
    // aggregate describes.
    arg1 = assign_aggregate(arg1, arg1, exp, pos, noside);
    if (noside == EVAL_SKIP || noside == EVAL_AVOID_SIDE_EFFECTS)
      return arg1;
    // The value now holds the new components and still knows its address, so assigning it to
    // itself writes them all to the program in one store.
    return ada_value_assign(arg1, arg1);
  }
  value *arg2;
  // A debugger variable takes on whatever type it is assigned, so its present type must not shape
  // the right side. For the same reason the type checks below are passed over.
  if (VALUE_LVAL(arg1) == lval_internalvar)
    arg2 = ada_evaluate_subexp(nullptr, exp, pos, noside);
  else
    arg2 = ada_evaluate_subexp(value_type(arg1), exp, pos, noside);
  if (noside == EVAL_SKIP || noside == EVAL_AVOID_SIDE_EFFECTS)
    return arg1;
  if (VALUE_LVAL(arg1) == lval_internalvar)
    return value_assign(arg1, arg2);
  if (ada_is_fixed_point_type(value_type(arg1)))
    arg2 = cast_to_fixed(value_type(arg1), arg2);
  else if (ada_is_fixed_point_type(value_type(arg2)))
    error(_("Fixed-point values must be assigned to fixed-point variables"));
  else if (value_type(arg1) != value_type(arg2)) {
    type *t1 = ada_check_typedef(value_type(arg1));
    type *t2 = ada_check_typedef(value_type(arg2));
    // A pointer to an array on the right stands for the array itself when the left side is an
    // array.
    if (TYPE_CODE(t2) == TYPE_CODE_PTR && TYPE_CODE(t1) == TYPE_CODE_ARRAY) {
      arg2 = ada_value_ind(arg2);
      t2 = ada_check_typedef(value_type(arg2));
    }
    if (TYPE_CODE(t1) == TYPE_CODE_ARRAY && TYPE_CODE(t2) == TYPE_CODE_ARRAY) {
      // Only the lengths have to agree. The right side then takes the left side's type, so arrays
      // with other bounds, such as 1 .. 3 and 5 .. 7, can be assigned to each other.
      if (TYPE_LENGTH(t1) != TYPE_LENGTH(t2))
        error(_("Incompatible types in assignment"));
      deprecated_set_value_type(arg2, value_type(arg1));
    }
  }
  return ada_value_assign(arg1, arg2);
}

// ---- The evaluator ----

value *ada_evaluate_subexp(type *expect_type, expression *exp, int *pos, enum noside noside) {
  // The operands are evaluated here directly, each a level of the host's
  // stack: as in evaluate_subexp, too deep an expression is refused.
  if (host_stack_nearly_exhausted())
    error(_("Expression nested too deeply."));
  // PC stays at the operator while *POS moves on, so constants, types and names stored with the
  // operator are read relative to PC. On return *POS has to be just past the whole subexpression
  // in each mode, or the caller would read its next operand from the wrong place.
  int pc = *pos;
  enum exp_opcode op = exp->elts[pc].opcode;
  kvtarch *arch = exp->kvtarch;
  value *arg1;
  value *arg2;

  switch (static_cast<int>(op)) {
  case OP_VAR_VALUE: {
    if (noside == EVAL_SKIP) {
      *pos += 4;
      return eval_skip_value(exp);
    }
    symbol *sym = exp->elts[pc + 2].symbol;
    // Such a symbol stands for a name that was never settled on one definition, so it has no value
    // to read.
    if (SYMBOL_DOMAIN(sym) == UNDEF_DOMAIN)
      unresolved_error(sym);
    if (noside == EVAL_AVOID_SIDE_EFFECTS) {
      type *t = static_unwrap_type(SYMBOL_TYPE(sym));
      // The object's real type may be an extension of the declared one and is known only from its
      // tag. So the object is evaluated normally even though only a type was asked for; if the tag
      // names no type, the declared one is used.
      if (ada_is_tagged_type(t, 0)) {
        arg1 = evaluate_subexp_standard(expect_type, exp, pos, EVAL_NORMAL);
        type *actual = type_from_tag(ada_value_tag(arg1));
        return value_zero(actual != nullptr ? actual : t, not_lval);
      }
      *pos += 4;
      return value_zero(to_static_fixed_type(t), not_lval);
    }
    arg1 = evaluate_subexp_standard(expect_type, exp, pos, noside);
    return ada_to_fixed_value(unwrap_value(arg1));
  }

  case OP_FUNCALL:
    return eval_funcall(exp, pos, noside);

  case TERNOP_SLICE:
    return eval_slice(exp, pos, noside);

  case UNOP_IND:
    return eval_ind(expect_type, exp, pos, noside);

  case STRUCTOP_STRUCT: {
    // The name is stored inside the expression, preceded by its length; the extra 1 is for its
    // closing null. The 4 covers the opcode and the length, which stand at both ends.
    int tem = static_cast<int>(exp->elts[pc + 1].longconst);
    *pos += 4 + static_cast<int>(BYTES_TO_EXP_ELEM(tem + 1));
    arg1 = ada_evaluate_subexp(nullptr, exp, pos, noside);
    if (noside == EVAL_SKIP)
      return eval_skip_value(exp);
    const char *name = &exp->elts[pc + 2].string;
    if (noside == EVAL_AVOID_SIDE_EFFECTS) {
      type *t = value_type(arg1);
      if (ada_is_tagged_type(t, 1)) {
        type *ft = ada_lookup_struct_elt_type(t, name, 1, 1, nullptr);
        // A component not found in a tagged type gives a void value here, since the object's real
        // type may have components that the declared one lacks.
        if (ft == nullptr)
          return value_zero(builtin_type(arch)->builtin_void, lval_memory);
        return value_zero(ada_aligned_type(ft), lval_memory);
      }
      type *ft = ada_lookup_struct_elt_type(t, name, 1, 0, nullptr);
      return value_zero(ada_aligned_type(ft), lval_memory);
    }
    return ada_to_fixed_value(unwrap_value(ada_value_struct_elt(arg1, name, 0)));
  }

  case UNOP_CAST: {
    *pos += 3;
    type *t = exp->elts[pc + 1].type;
    // The type serves twice: as the expected type it shapes a literal operand, and the cast then
    // converts whatever came out.
    arg1 = ada_evaluate_subexp(t, exp, pos, noside);
    if (noside == EVAL_SKIP)
      return eval_skip_value(exp);
    return ada_value_cast(t, arg1);
  }

  case UNOP_QUAL: {
    *pos += 3;
    type *t = exp->elts[pc + 1].type;
    // A qualified expression only states the expected type; unlike the conversion above, the
    // result is not cast.
    return ada_evaluate_subexp(t, exp, pos, noside);
  }

  case OP_TYPE:
    *pos += 3;
    if (noside == EVAL_SKIP)
      return eval_skip_value(exp);
    // A type name has no value, but in this mode an empty object of that type is answer enough.
    // OP_ATR_SIZE relies on this for a type prefix.
    if (noside == EVAL_AVOID_SIDE_EFFECTS)
      return allocate_value(exp->elts[pc + 1].type);
    error(_("Attempt to use a type name as an expression"));

  case OP_STRING: {
    arg1 = evaluate_subexp_standard(expect_type, exp, pos, noside);
    // In Ada a string is an array of characters. Changing the code lets the tests for arrays in
    // comparison, slicing and assignment accept a literal.
    if (noside != EVAL_SKIP && TYPE_CODE(value_type(arg1)) == TYPE_CODE_STRING)
      value_type(arg1)->main_type->code = TYPE_CODE_ARRAY;
    return arg1;
  }

  case BINOP_ADD:
  case BINOP_SUB:
    return eval_add_sub(exp, pos, noside, op);

  case BINOP_MUL:
  case BINOP_DIV:
  case BINOP_REM:
  case BINOP_MOD:
    return eval_div_rem_mod(exp, pos, noside, op);

  case BINOP_EXP:
    (*pos)++;
    if (value *early = eval_binary_operands(exp, pos, noside, &arg1, &arg2, nullptr))
      return early;
    // With an integral exponent only the base is promoted, so that 2.5 ** 3 keeps an integer
    // exponent and is not turned into a power of two floating-point numbers.
    if (is_integral_type(value_type(arg2)))
      unop_promote(exp->language_defn, arch, &arg1);
    else
      binop_promote(exp->language_defn, arch, &arg1, &arg2);
    return value_binop(arg1, arg2, op);

  case BINOP_EQUAL:
  case BINOP_NOTEQUAL:
    return eval_equal(exp, pos, noside, op);

  case BINOP_LOGICAL_AND:
  case BINOP_LOGICAL_OR:
  case UNOP_LOGICAL_NOT: {
    arg1 = evaluate_subexp_standard(expect_type, exp, pos, noside);
    if (noside == EVAL_SKIP)
      return arg1;
    // Gives the result Ada's boolean type, whatever type the standard evaluator chose for the
    // truth value.
    return value_cast(bool_type(exp), arg1);
  }

  case BINOP_BITWISE_AND:
  case BINOP_BITWISE_IOR:
  case BINOP_BITWISE_XOR: {
    // Looks ahead at the left operand for its type only, on a copy of the position so that the
    // real evaluation still starts at the operator. The result is cast back to that type, so that
    // modular and boolean operands do not come out as a promoted integer.
    int probe = pc + 1;
    type *t = value_type(ada_evaluate_subexp(nullptr, exp, &probe, EVAL_AVOID_SIDE_EFFECTS));
    arg1 = evaluate_subexp_standard(expect_type, exp, pos, noside);
    if (noside == EVAL_SKIP)
      return arg1;
    return value_cast(t, arg1);
  }

  case UNOP_NEG:
    (*pos)++;
    arg1 = ada_evaluate_subexp(nullptr, exp, pos, noside);
    if (noside == EVAL_SKIP)
      return eval_skip_value(exp);
    // Negating the stored integer negates a fixed-point value as well, as the scale stays the
    // same. Promotion is left out because it could lose the fixed-point type.
    if (ada_is_fixed_point_type(value_type(arg1)))
      return value_cast(value_type(arg1), value_neg(arg1));
    unop_promote(exp->language_defn, arch, &arg1);
    return value_neg(arg1);

  case UNOP_PLUS:
    (*pos)++;
    arg1 = ada_evaluate_subexp(nullptr, exp, pos, noside);
    if (noside == EVAL_SKIP)
      return eval_skip_value(exp);
    return arg1;

  case UNOP_ABS:
    (*pos)++;
    arg1 = ada_evaluate_subexp(nullptr, exp, pos, noside);
    if (noside == EVAL_SKIP)
      return eval_skip_value(exp);
    // Promoting before the comparison gives the operand and the zero the same type.
    unop_promote(exp->language_defn, arch, &arg1);
    if (value_less(arg1, value_zero(value_type(arg1), not_lval)))
      return value_neg(arg1);
    return arg1;

  case BINOP_ASSIGN:
    return eval_assign(exp, pos, noside);

  case UNOP_IN_RANGE: {
    *pos += 3;
    arg1 = ada_evaluate_subexp(nullptr, exp, pos, noside);
    if (noside == EVAL_SKIP)
      return eval_skip_value(exp);
    type *t = check_typedef(exp->elts[pc + 1].type);
    // The bounds can be read straight from a range type. For other types no test is made and the
    // answer is 1, with a warning.
    if (TYPE_CODE(t) == TYPE_CODE_RANGE) {
      value *lo = value_from_longest(t, TYPE_LOW_BOUND(t));
      value *hi = value_from_longest(t, TYPE_HIGH_BOUND(t));
      return value_from_longest(bool_type(exp), in_range(exp, arg1, lo, hi));
    }
    lim_warning(_("Membership test incompletely implemented; always returns true"));
    return value_from_longest(bool_type(exp), 1);
  }

  case BINOP_IN_BOUNDS: {
    *pos += 3;
    if (value *early = eval_binary_operands(exp, pos, noside, &arg1, &arg2, bool_type(exp)))
      return early;
    int n = static_cast<int>(exp->elts[pc + 1].longconst);
    // arg2 is the array and N the dimension whose bounds are tested. The bounds are given the type
    // of that index, or the type of the tested value if the index has none.
    type *t = ada_index_type(value_type(arg2), n, "range");
    if (t == nullptr)
      t = value_type(arg1);
    value *lo = value_from_longest(t, ada_array_bound(arg2, n, 0));
    value *hi = value_from_longest(t, ada_array_bound(arg2, n, 1));
    return value_from_longest(bool_type(exp), in_range(exp, arg1, lo, hi));
  }

  case TERNOP_IN_RANGE: {
    (*pos)++;
    arg1 = ada_evaluate_subexp(nullptr, exp, pos, noside);
    arg2 = ada_evaluate_subexp(nullptr, exp, pos, noside);
    value *arg3 = ada_evaluate_subexp(nullptr, exp, pos, noside);
    if (noside == EVAL_SKIP)
      return eval_skip_value(exp);
    return value_from_longest(bool_type(exp), in_range(exp, arg1, arg2, arg3));
  }

  case OP_ATR_FIRST:
  case OP_ATR_LAST:
  case OP_ATR_LENGTH:
    (*pos)++;
    return eval_first_last_length(exp, pos, noside, op);

  case OP_ATR_TAG:
    (*pos)++;
    arg1 = ada_evaluate_subexp(nullptr, exp, pos, noside);
    if (noside == EVAL_SKIP)
      return eval_skip_value(exp);
    if (noside == EVAL_AVOID_SIDE_EFFECTS)
      return value_zero(ada_tag_type(arg1), not_lval);
    return ada_value_tag(arg1);

  case OP_ATR_MIN:
  case OP_ATR_MAX:
    (*pos)++;
    // The prefix in T'Min (A, B) is stepped over without being used; the result type comes from
    // promoting the two arguments.
    ada_evaluate_subexp(nullptr, exp, pos, EVAL_SKIP);
    if (value *early = eval_binary_operands(exp, pos, noside, &arg1, &arg2, nullptr))
      return early;
    binop_promote(exp->language_defn, arch, &arg1, &arg2);
    return value_binop(arg1, arg2, static_cast<int>(op) == OP_ATR_MIN ? BINOP_MIN : BINOP_MAX);

  case OP_ATR_MODULUS: {
    (*pos)++;
    // The prefix is a type operator of its own right after the attribute, so its type lies two
    // elements beyond PC.
    type *t = exp->elts[pc + 2].type;
    ada_evaluate_subexp(nullptr, exp, pos, EVAL_SKIP);
    if (noside == EVAL_SKIP)
      return eval_skip_value(exp);
    t = ada_check_typedef(t);
    if (!ada_is_modular_type(t))
      error(_("'modulus must be applied to modular type"));
    // A modulus of 2 ** N does not fit the N-bit type a modular type is
    // built on ("mod 256" has a one-byte base): it takes a wider one.
    type *result = TYPE_TARGET_TYPE(t);
    ULONGEST modulus = ada_modulus(t);
    // For mod 256 on a one-byte base, 256 >> 8 is 1 and the wide type is used; for mod 200 the
    // shift gives 0 and the base type stays. The length test comes first because shifting a 64-bit
    // number by 64 bits is undefined.
    if (TYPE_LENGTH(result) < sizeof(ULONGEST) &&
        (modulus >> (TYPE_LENGTH(result) * TARGET_CHAR_BIT)) != 0)
      result = builtin_type(exp->kvtarch)->builtin_unsigned_long_long;
    return value_from_longest(result, static_cast<LONGEST>(modulus));
  }

  case OP_ATR_POS:
    (*pos)++;
    // The type prefix only has to be passed; the position is worked out from the argument's own
    // type.
    ada_evaluate_subexp(nullptr, exp, pos, EVAL_SKIP);
    arg1 = ada_evaluate_subexp(nullptr, exp, pos, noside);
    if (noside == EVAL_SKIP)
      return eval_skip_value(exp);
    if (noside == EVAL_AVOID_SIDE_EFFECTS)
      return value_zero(builtin_type(arch)->builtin_int, not_lval);
    return value_pos_atr(builtin_type(arch)->builtin_int, arg1);

  case OP_ATR_SIZE: {
    (*pos)++;
    // A type prefix (Integer'Size) is only its type: evaluating it as a
    // value would refuse it.
    arg1 = ada_evaluate_subexp(
        nullptr, exp, pos,
        noside == EVAL_NORMAL && static_cast<int>(exp->elts[*pos].opcode) == OP_TYPE
            ? EVAL_AVOID_SIDE_EFFECTS
            : noside);
    if (noside == EVAL_SKIP)
      return eval_skip_value(exp);
    type *t = value_type(arg1);
    // A reference reports the size of the object it refers to, not that of the address.
    if (TYPE_CODE(t) == TYPE_CODE_REF)
      t = TYPE_TARGET_TYPE(t);
    type *int_type = builtin_type(arch)->builtin_int;
    if (noside == EVAL_AVOID_SIDE_EFFECTS)
      return value_zero(int_type, not_lval);
    // The size is in bits, as Ada defines it: a type of four bytes gives 32.
    return value_from_longest(int_type, TARGET_CHAR_BIT * static_cast<LONGEST>(TYPE_LENGTH(t)));
  }

  case OP_ATR_VAL: {
    (*pos)++;
    type *t = exp->elts[pc + 2].type;
    ada_evaluate_subexp(nullptr, exp, pos, EVAL_SKIP);
    arg1 = ada_evaluate_subexp(nullptr, exp, pos, noside);
    if (noside == EVAL_SKIP)
      return eval_skip_value(exp);
    if (noside == EVAL_AVOID_SIDE_EFFECTS)
      return value_zero(t, not_lval);
    if (!discrete_type_p(t))
      error(_("'VAL only defined on discrete types"));
    if (!is_integral_type(value_type(arg1)))
      error(_("'VAL requires integral argument"));
    type *ct = check_typedef(t);
    if (TYPE_CODE(ct) == TYPE_CODE_ENUM) {
      // Turns a position into the enumerator's representation: with 10, 20, 30, position 1 gives
      // 20. The range test runs on the full 64-bit number, so that the cut to int below cannot
      // bring a far-off position back into range.
      LONGEST k = value_as_long(arg1);
      if (k < 0 || k >= TYPE_NFIELDS(ct))
        error(_("argument to 'VAL out of range"));
      return value_from_longest(t, TYPE_FIELD_BITPOS(ct, static_cast<int>(k)));
    }
    return value_from_longest(t, value_as_long(arg1));
  }

  case OP_AGGREGATE:
  case OP_OTHERS:
  case OP_CHOICES:
  case OP_POSITIONAL:
  case OP_DISCRETE_RANGE:
  case OP_NAME:
    // In normal evaluation these operators are an error here, because assign_aggregate reads the
    // clauses itself. In the other modes they are only stepped over, which is what
    // assign_aggregate relies on to move past clauses, choices and nested aggregates.
    if (noside == EVAL_NORMAL) {
      switch (static_cast<int>(op)) {
      case OP_NAME:
        error(_("Undefined name, ambiguous name, or renaming used in component association: "
                "%s."),
              &exp->elts[pc + 2].string);
      case OP_AGGREGATE:
        error(_("Aggregates only allowed on the right of an assignment"));
      default:
        internal_error(__FILE__, __LINE__, _("aggregate apparently mangled"));
      }
    }
    skip_operator(exp, pos, noside);
    return eval_skip_value(exp);

  default:
    break;
  }

  arg1 = evaluate_subexp_standard(expect_type, exp, pos, noside);
  // When skipping, the standard evaluator has already moved *POS, and there is no real value to
  // convert or unwrap.
  if (noside == EVAL_SKIP)
    return arg1;
  // A literal takes the representation of the scalar type expected of it
  // (Ada's float and fixed-point types differ); an array or record
  // expected of it is left to the operator to refuse.
  if ((op == OP_LONG || op == OP_DOUBLE) && expect_type != nullptr) {
    switch (TYPE_CODE(ada_check_typedef(expect_type))) {
    case TYPE_CODE_INT:
    case TYPE_CODE_FLT:
    case TYPE_CODE_RANGE:
    case TYPE_CODE_ENUM:
    case TYPE_CODE_CHAR:
    case TYPE_CODE_BOOL:
    case TYPE_CODE_PTR:
      // Lets a literal such as 1.5 next to a fixed-point variable arrive already in that type, so
      // that the identical-type test in eval_add_sub passes when the context supplies the type.
      return ada_value_cast(expect_type, arg1);
    default:
      break;
    }
  }
  return unwrap_value(arg1);
}
