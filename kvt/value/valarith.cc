// The debugger's operators on values: arithmetic, bitwise, logical and
// comparison operators on integers, booleans, binary and decimal floats and
// vectors; unary operators; pointer arithmetic; subscripts; set membership;
// concatenation and repetition; and user-defined operator calls.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "kvt/cp/cp-valops.h"
#include "kvt/infcall/infcall.h"
#include "kvt/cp/cp-valops.h"
#include "kvt/infcall/infcall.h"
#include "kvt/lang/expression.h"
#include "kvt/lang/expression.h"
#include "kvt/lang/language.h"
#include "kvt/lang/valprint.h"
#include "kvt/value/dfp.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/frame/frame.h"
#include "kvt/lang/language.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symfile.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/target.h"
#include "kvt/value/value.h"

static bool is_floating_type(type *t) {
  t = check_typedef(t);
  return TYPE_CODE(t) == TYPE_CODE_FLT || TYPE_CODE(t) == TYPE_CODE_DECFLOAT;
}

static bool is_integral_or_float(type *t) {
  return is_floating_type(t) || is_integral_type(t);
}

// ---- Pointers ----

static LONGEST find_size_for_pointer_math(type *ptr_type) {
  type *ptr_target = check_typedef(TYPE_TARGET_TYPE(ptr_type));
  LONGEST sz = TYPE_LENGTH(ptr_target);
  if (sz == 0) {
    if (TYPE_CODE(ptr_type) == TYPE_CODE_VOID)
      return 1;
    if (TYPE_CODE(ptr_target) == TYPE_CODE_VOID)
      return 1;
    const char *name = TYPE_NAME(ptr_target);
    if (name == nullptr)
      name = TYPE_TAG_NAME(ptr_target);
    if (name == nullptr)
      error(_("Cannot perform pointer math on incomplete types, try casting to a known type, or "
              "void *."));
    error(_("Cannot perform pointer math on incomplete type \"%s\", try casting to a known type, "
            "or void *."),
          name);
  }
  return sz;
}

value *value_ptradd(value *arg1, LONGEST arg2) {
  arg1 = coerce_array(arg1);
  type *valptrtype = check_typedef(value_type(arg1));
  kvt_assert(TYPE_CODE(valptrtype) == TYPE_CODE_PTR);
  LONGEST sz = find_size_for_pointer_math(valptrtype);
  // An offset that does not fit 64 bits would wrap back to some other
  // element.
  LONGEST offset;
  if (__builtin_mul_overflow(arg2, sz, &offset))
    error(_("Value out of range."));
  CORE_ADDR addr = static_cast<uint32_t>(value_as_address(arg1) + static_cast<ULONGEST>(offset));
  // A new pointer, no part of the old one: copying the old one's location
  // would also hold a computed location's closure that nothing frees.
  return value_from_pointer(valptrtype, addr);
}

value *value_ptrsub(value *arg1, LONGEST arg2) {
  // The most negative count has no negation.
  if (arg2 == std::numeric_limits<LONGEST>::min())
    error(_("Value out of range."));
  return value_ptradd(arg1, -arg2);
}

value *value_ptrdiff(value *arg1, value *arg2) {
  arg1 = coerce_array(arg1);
  arg2 = coerce_array(arg2);
  type *type1 = check_typedef(value_type(arg1));
  type *type2 = check_typedef(value_type(arg2));
  kvt_assert(TYPE_CODE(type1) == TYPE_CODE_PTR);
  kvt_assert(TYPE_CODE(type2) == TYPE_CODE_PTR);
  if (TYPE_LENGTH(check_typedef(TYPE_TARGET_TYPE(type1))) !=
      TYPE_LENGTH(check_typedef(TYPE_TARGET_TYPE(type2))))
    error(_("First argument of `-' is a pointer and second argument is neither\n"
            "an integer nor a pointer of the same type."));
  LONGEST sz = TYPE_LENGTH(check_typedef(TYPE_TARGET_TYPE(type1)));
  if (sz == 0) {
    warning(_("Type size unknown, assuming 1. Try casting to a known type, or void *."));
    sz = 1;
  }
  LONGEST diff = value_as_long(arg1) - value_as_long(arg2);
  LONGEST count = diff / sz;
  type *long_type = builtin_type(get_type_arch(type1))->builtin_long;
  // A count the long cannot hold would come out wrapped.
  int bits = static_cast<int>(TYPE_LENGTH(long_type)) * 8;
  if (bits < 64 && (count < -(LONGEST{1} << (bits - 1)) || count >= (LONGEST{1} << (bits - 1))))
    error(_("Value out of range."));
  return value_from_longest(long_type, count);
}

// ---- Subscripts ----

value *value_subscript(value *array, LONGEST index) {
  bool c_style = current_language_c_style_arrays() != 0;
  array = coerce_ref(array);
  type *tarray = check_typedef(value_type(array));
  if (TYPE_CODE(tarray) == TYPE_CODE_ARRAY || TYPE_CODE(tarray) == TYPE_CODE_STRING) {
    type *range_type = TYPE_INDEX_TYPE(tarray);
    LONGEST lowerbound, upperbound;
    get_discrete_bounds(range_type, &lowerbound, &upperbound);
    if (VALUE_LVAL(array) != lval_memory)
      return value_subscripted_rvalue(array, index, lowerbound);
    if (!c_style) {
      if (index >= lowerbound && index <= upperbound)
        return value_subscripted_rvalue(array, index, lowerbound);
      if (upperbound > -1)
        warning(_("array or string index out of range"));
      c_style = true;
    }
    if (__builtin_sub_overflow(index, lowerbound, &index))
      error(_("Value out of range."));
    array = value_coerce_array(array);
  }
  if (c_style)
    return value_ind(value_ptradd(array, index));
  error(_("not an array or string"));
}

value *value_subscripted_rvalue(value *array, LONGEST index, LONGEST lowerbound) {
  type *array_type = check_typedef(value_type(array));
  type *elt_type = check_typedef(TYPE_TARGET_TYPE(array_type));
  unsigned int elt_size = TYPE_LENGTH(elt_type);
  if (index < lowerbound)
    error(_("no such vector element"));
  // Unsigned, and the overflow seen: an index far past the end must not
  // wrap back to an element inside.
  ULONGEST elt_offs;
  bool past_any_end = __builtin_mul_overflow(static_cast<ULONGEST>(index) -
                                                 static_cast<ULONGEST>(lowerbound),
                                             static_cast<ULONGEST>(elt_size), &elt_offs);
  bool upper_bound_known = !(TYPE_NFIELDS(array_type) > 0 &&
                             TYPE_CODE(TYPE_INDEX_TYPE(array_type)) == TYPE_CODE_RANGE &&
                             TYPE_HIGH_BOUND_UNDEFINED(TYPE_INDEX_TYPE(array_type)));
  bool in_memory = VALUE_LVAL(array) == lval_memory && value_lazy(array);
  // Without an upper bound only memory can be read past the length: the
  // contents held hold no more.
  if ((upper_bound_known || !in_memory) &&
      (past_any_end || elt_offs >= TYPE_LENGTH(array_type) ||
       elt_size > TYPE_LENGTH(array_type) - elt_offs))
    error(_("no such vector element"));
  if (past_any_end || elt_offs > INT_MAX)
    error(_("Value out of range."));
  int offset = static_cast<int>(elt_offs);
  value *v;
  if (in_memory) {
    v = allocate_value_lazy(elt_type);
  } else {
    v = allocate_value(elt_type);
    memcpy(value_contents_writeable(v), value_contents(array) + offset, elt_size);
  }
  set_value_component_location(v, array);
  VALUE_REGNUM(v) = VALUE_REGNUM(array);
  VALUE_FRAME_ID(v) = VALUE_FRAME_ID(array);
  set_value_offset(v, longest_to_int(static_cast<LONGEST>(value_offset(array)) + offset));
  return v;
}

static int bit_of(type *t, const unsigned char *addr, LONGEST rel_index) {
  int bit = static_cast<int>(rel_index % TARGET_CHAR_BIT);
  if (kvtarch_bits_big_endian(get_type_arch(t)))
    bit = TARGET_CHAR_BIT - 1 - bit;
  return (addr[rel_index / TARGET_CHAR_BIT] >> bit) & 1;
}

value *value_bitstring_subscript(type *t, value *bitstring, LONGEST index);
value *value_bitstring_subscript(type *t, value *bitstring, LONGEST index) {
  type *bitstring_type = check_typedef(value_type(bitstring));
  kvt_assert(TYPE_CODE(bitstring_type) == TYPE_CODE_BITSTRING);
  type *range_type = TYPE_INDEX_TYPE(bitstring_type);
  LONGEST lowerbound, upperbound;
  get_discrete_bounds(range_type, &lowerbound, &upperbound);
  if (index < lowerbound || index > upperbound)
    error(_("bitstring index out of range"));
  index -= lowerbound;
  int bit = bit_of(bitstring_type, value_contents(bitstring), index);
  value *v = value_from_longest(t, bit);
  set_value_bitpos(v, static_cast<int>(index % TARGET_CHAR_BIT));
  set_value_bitsize(v, 1);
  set_value_component_location(v, bitstring);
  VALUE_FRAME_ID(v) = VALUE_FRAME_ID(bitstring);
  set_value_offset(v, static_cast<int>(value_offset(bitstring) + index / TARGET_CHAR_BIT));
  return v;
}

int value_bit_index(type *t, const unsigned char *valaddr, int index) {
  LONGEST low_bound, high_bound;
  type *range = TYPE_INDEX_TYPE(t);
  if (get_discrete_bounds(range, &low_bound, &high_bound) < 0)
    return -2;
  if (index < low_bound || index > high_bound)
    return -1;
  return bit_of(t, valaddr, index - low_bound);
}

int value_in(value *element, value *set) {
  type *settype = check_typedef(value_type(set));
  type *eltype = check_typedef(value_type(element));
  if (TYPE_CODE(eltype) == TYPE_CODE_RANGE)
    eltype = TYPE_TARGET_TYPE(eltype);
  if (TYPE_CODE(settype) != TYPE_CODE_SET)
    error(_("Second argument of 'IN' has wrong type"));
  if (TYPE_CODE(eltype) != TYPE_CODE_INT && TYPE_CODE(eltype) != TYPE_CODE_CHAR &&
      TYPE_CODE(eltype) != TYPE_CODE_ENUM && TYPE_CODE(eltype) != TYPE_CODE_BOOL)
    error(_("First argument of 'IN' has wrong type"));
  LONGEST index = value_as_long(element);
  // An index past int is past every set's range, not a wrapped member.
  int member = index < INT_MIN || index > INT_MAX
                   ? -1
                   : value_bit_index(settype, value_contents(set), static_cast<int>(index));
  if (member < 0)
    error(_("First argument of 'IN' not in range"));
  return member;
}

// ---- User-defined operators ----

int binop_types_user_defined_p(enum exp_opcode op, type *type1, type *type2) {
  if (op == BINOP_ASSIGN || op == BINOP_CONCAT)
    return 0;
  type1 = check_typedef(type1);
  if (TYPE_CODE(type1) == TYPE_CODE_REF)
    type1 = check_typedef(TYPE_TARGET_TYPE(type1));
  type2 = check_typedef(type2);
  if (TYPE_CODE(type2) == TYPE_CODE_REF)
    type2 = check_typedef(TYPE_TARGET_TYPE(type2));
  return TYPE_CODE(type1) == TYPE_CODE_STRUCT || TYPE_CODE(type2) == TYPE_CODE_STRUCT;
}

int binop_user_defined_p(enum exp_opcode op, value *arg1, value *arg2) {
  return binop_types_user_defined_p(op, value_type(arg1), value_type(arg2));
}

int unop_user_defined_p(enum exp_opcode op, value *arg1) {
  if (op == UNOP_ADDR)
    return 0;
  type *type1 = check_typedef(value_type(arg1));
  for (;;) {
    if (TYPE_CODE(type1) == TYPE_CODE_STRUCT)
      return 1;
    if (TYPE_CODE(type1) == TYPE_CODE_REF)
      type1 = TYPE_TARGET_TYPE(type1);
    else
      return 0;
  }
}

static const char *binop_operator_suffix(enum exp_opcode op, enum exp_opcode otherop) {
  switch (op) {
  case BINOP_ADD: return "+";
  case BINOP_SUB: return "-";
  case BINOP_MUL: return "*";
  case BINOP_DIV: return "/";
  case BINOP_REM: return "%";
  case BINOP_LSH: return "<<";
  case BINOP_RSH: return ">>";
  case BINOP_LOGICAL_AND: return "&&";
  case BINOP_LOGICAL_OR: return "||";
  case BINOP_BITWISE_AND: return "&";
  case BINOP_BITWISE_IOR: return "|";
  case BINOP_BITWISE_XOR: return "^";
  case BINOP_EQUAL: return "==";
  case BINOP_NOTEQUAL: return "!=";
  case BINOP_LESS: return "<";
  case BINOP_GTR: return ">";
  case BINOP_LEQ: return "<=";
  case BINOP_GEQ: return ">=";
  case BINOP_ASSIGN: return "=";
  case BINOP_SUBSCRIPT: return "[]";
  case BINOP_MIN: return "<?";
  case BINOP_MAX: return ">?";
  case BINOP_ASSIGN_MODIFY:
    switch (otherop) {
    case BINOP_ADD: return "+=";
    case BINOP_SUB: return "-=";
    case BINOP_MUL: return "*=";
    case BINOP_DIV: return "/=";
    case BINOP_REM: return "%=";
    case BINOP_BITWISE_AND: return "&=";
    case BINOP_BITWISE_IOR: return "|=";
    case BINOP_BITWISE_XOR: return "^=";
    default: break;
    }
    break;
  default:
    break;
  }
  error(_("Invalid binary operation specified."));
}

// The operator function NAME for the arguments ARGS (the object's address
// first): in C++ by overload resolution over methods and functions alike,
// elsewhere as a member of *ARGP.
static value *value_user_defined_op(value **argp, value **args, const char *name,
                                    int *static_memfuncp, int nargs) {
  if (current_language->la_language != language_cplus)
    return value_struct_elt(argp, args, name, static_memfuncp, "structure");
  std::vector<type *> types;
  std::vector<arg_kind> kinds;
  for (int i = 0; i < nargs; i++) {
    types.push_back(value_type(args[i]));
    // The object comes by its address: what it is is the object's.
    kinds.push_back(value_arg_kind(i == 0 ? *argp : args[i]));
  }
  value *valp = nullptr;
  symbol *symp = nullptr;
  find_overload_match(types.data(), nargs, name, BOTH, 0, &args[0], nullptr, &valp, &symp,
                      static_memfuncp, 0, kinds.data());
  if (valp != nullptr)
    return valp;
  if (symp != nullptr) {
    // A function that is no member takes the object itself.
    args[0] = value_ind(args[0]);
    return value_of_variable(symp, nullptr);
  }
  error(_("Could not find %s."), name);
}

// Calls the operator function found for ARGV[1..NARGS] (ARGV[0] the
// function), or in mode NOSIDE only gives its result type.
static value *call_user_defined_op(value **argv, int nargs, const char *name, value *arg1,
                                   int noside) {
  int static_memfuncp = 0;
  argv[0] = value_user_defined_op(&arg1, argv + 1, name, &static_memfuncp, nargs);
  if (argv[0] == nullptr)
    throw_error(err_not_found, _("member function %s not found"), name);
  if (static_memfuncp) {
    // A static member function drops the object.
    argv[1] = argv[0];
    argv++;
  }
  if (noside == EVAL_AVOID_SIDE_EFFECTS) {
    type *return_type = TYPE_TARGET_TYPE(check_typedef(value_type(argv[0])));
    return value_zero(return_type, VALUE_LVAL(arg1));
  }
  return call_function_by_hand(argv[0], nargs - static_memfuncp, argv + 1);
}

value *value_x_binop(value *arg1, value *arg2, enum exp_opcode op, enum exp_opcode otherop,
                     int noside) {
  arg1 = coerce_ref(arg1);
  arg2 = coerce_ref(arg2);
  if (TYPE_CODE(check_typedef(value_type(arg1))) != TYPE_CODE_STRUCT)
    error(_("Can't do that binary op on that type"));
  std::string name = std::string("operator") + binop_operator_suffix(op, otherop);
  value *argv[4] = {nullptr, value_addr(arg1), arg2, nullptr};
  return call_user_defined_op(argv, 2, name.c_str(), arg1, noside);
}

value *value_x_unop(value *arg1, enum exp_opcode op, int noside) {
  kvtarch *arch = get_type_arch(value_type(arg1));
  arg1 = coerce_ref(arg1);
  if (TYPE_CODE(check_typedef(value_type(arg1))) != TYPE_CODE_STRUCT)
    error(_("Can't do that unary op on that type"));
  const char *suffix;
  switch (op) {
  case UNOP_NEG: suffix = "-"; break;
  case UNOP_LOGICAL_NOT: suffix = "!"; break;
  case UNOP_COMPLEMENT: suffix = "~"; break;
  case UNOP_IND: suffix = "*"; break;
  case UNOP_PREINCREMENT:
  case UNOP_POSTINCREMENT: suffix = "++"; break;
  case UNOP_PREDECREMENT:
  case UNOP_POSTDECREMENT: suffix = "--"; break;
  case UNOP_PLUS: suffix = "+"; break;
  case STRUCTOP_PTR: suffix = "->"; break;
  default: error(_("Invalid unary operation specified."));
  }
  std::string name = std::string("operator") + suffix;
  value *argv[4] = {nullptr, value_addr(arg1), nullptr, nullptr};
  int nargs = 1;
  if (op == UNOP_POSTINCREMENT || op == UNOP_POSTDECREMENT) {
    // The postfix forms take a dummy int.
    argv[2] = value_from_longest(builtin_type(arch)->builtin_int, 0);
    nargs = 2;
  }
  return call_user_defined_op(argv, nargs, name.c_str(), arg1, noside);
}

// ---- Concatenation ----

value *value_concat(value *arg1, value *arg2) {
  type *type1 = check_typedef(value_type(arg1));
  type *type2 = check_typedef(value_type(arg2));
  value *inval1 = arg1, *inval2 = arg2;
  if (TYPE_CODE(type2) == TYPE_CODE_INT) {
    std::swap(type1, type2);
    std::swap(inval1, inval2);
  }
  std::vector<char> bytes;
  if (TYPE_CODE(type1) == TYPE_CODE_INT) {
    LONGEST count64 = value_as_long(inval1);
    if (count64 < 0 || count64 > INT_MAX)
      error(_("Invalid number %d of repetitions."), static_cast<int>(count64));
    int count = static_cast<int>(count64);
    if (TYPE_CODE(type2) == TYPE_CODE_STRING || TYPE_CODE(type2) == TYPE_CODE_CHAR) {
      unsigned inval2len = TYPE_LENGTH(type2);
      ULONGEST total = static_cast<ULONGEST>(count) * inval2len;
      if (total > INT_MAX)
        error(_("Repeated string too long: %d repetitions of %u bytes."), count, inval2len);
      try {
        bytes.assign(total, 0);
      } catch (const std::bad_alloc &) {
        error(_("Repeated string too long: %d repetitions of %u bytes."), count, inval2len);
      }
      if (TYPE_CODE(type2) == TYPE_CODE_CHAR) {
        // A wide character fills the first byte of its place; the rest
        // stay zero.
        char inchar = static_cast<char>(unpack_long(type2, value_contents(inval2)));
        for (int idx = 0; idx < count; idx++)
          bytes[static_cast<size_t>(idx) * inval2len] = inchar;
        return value_string(bytes.data(), static_cast<int>(total), type2);
      }
      const char *contents = reinterpret_cast<const char *>(value_contents(inval2));
      for (int idx = 0; idx < count; idx++)
        memcpy(bytes.data() + static_cast<size_t>(idx) * inval2len, contents, inval2len);
      return value_string(bytes.data(), static_cast<int>(total), TYPE_TARGET_TYPE(type2));
    }
    if (TYPE_CODE(type2) == TYPE_CODE_BITSTRING || TYPE_CODE(type2) == TYPE_CODE_BOOL)
      error(_("unimplemented support for bitstring/boolean repeats"));
    error(_("can't repeat values of that type"));
  }
  if (TYPE_CODE(type1) == TYPE_CODE_STRING || TYPE_CODE(type1) == TYPE_CODE_CHAR) {
    if (TYPE_CODE(type2) != TYPE_CODE_STRING && TYPE_CODE(type2) != TYPE_CODE_CHAR)
      error(_("Strings can only be concatenated with other strings."));
    unsigned len1 = TYPE_LENGTH(type1), len2 = TYPE_LENGTH(type2);
    bytes.assign(static_cast<size_t>(len1) + len2, 0);
    if (TYPE_CODE(type1) == TYPE_CODE_CHAR)
      bytes[0] = static_cast<char>(unpack_long(type1, value_contents(inval1)));
    else
      memcpy(bytes.data(), value_contents(inval1), len1);
    if (TYPE_CODE(type2) == TYPE_CODE_CHAR)
      bytes[len1] = static_cast<char>(unpack_long(type2, value_contents(inval2)));
    else
      memcpy(bytes.data() + len1, value_contents(inval2), len2);
    type *char_type = TYPE_CODE(type1) == TYPE_CODE_CHAR ? type1 : TYPE_TARGET_TYPE(type1);
    return value_string(bytes.data(), static_cast<int>(bytes.size()), char_type);
  }
  if (TYPE_CODE(type1) == TYPE_CODE_BITSTRING || TYPE_CODE(type1) == TYPE_CODE_BOOL) {
    if (TYPE_CODE(type2) != TYPE_CODE_BITSTRING && TYPE_CODE(type2) != TYPE_CODE_BOOL)
      error(_("Bitstrings or booleans can only be concatenated with other bitstrings or "
              "booleans."));
    error(_("unimplemented support for bitstring/boolean concatenation."));
  }
  error(_("illegal operands for concatenation."));
}

// ---- Decimal operands ----

int value_args_as_decimal(value *arg1, value *arg2, unsigned char *x, int *len_x,
                          int *byte_order_x, unsigned char *y, int *len_y, int *byte_order_y) {
  type *type1 = check_typedef(value_type(arg1));
  type *type2 = check_typedef(value_type(arg2));
  kvt_assert(TYPE_CODE(type1) == TYPE_CODE_DECFLOAT || TYPE_CODE(type2) == TYPE_CODE_DECFLOAT);
  if (TYPE_CODE(type1) == TYPE_CODE_FLT || TYPE_CODE(type2) == TYPE_CODE_FLT)
    error(_("Mixing decimal floating types with other floating types is not allowed."));
  if (TYPE_CODE(type1) == TYPE_CODE_DECFLOAT) {
    *byte_order_x = kvtarch_byte_order(get_type_arch(type1));
    *len_x = TYPE_LENGTH(type1);
    memcpy(x, value_contents(arg1), *len_x);
  } else if (is_integral_type(type1)) {
    *byte_order_x = kvtarch_byte_order(get_type_arch(type2));
    *len_x = TYPE_LENGTH(type2);
    decimal_from_integral(arg1, x, *len_x, *byte_order_x);
  } else {
    error(_("Don't know how to convert from %s to %s."), TYPE_SAFE_NAME(type1),
          TYPE_SAFE_NAME(type2));
  }
  if (TYPE_CODE(type2) == TYPE_CODE_DECFLOAT) {
    *byte_order_y = kvtarch_byte_order(get_type_arch(type2));
    *len_y = TYPE_LENGTH(type2);
    memcpy(y, value_contents(arg2), *len_y);
  } else if (is_integral_type(type2)) {
    *byte_order_y = kvtarch_byte_order(get_type_arch(type1));
    *len_y = TYPE_LENGTH(type1);
    decimal_from_integral(arg2, y, *len_y, *byte_order_y);
  } else {
    error(_("Don't know how to convert from %s to %s."), TYPE_SAFE_NAME(type1),
          TYPE_SAFE_NAME(type2));
  }
  return 1;
}

// ---- Binary operators ----

// An integer operator on 64-bit operands, signed or unsigned as the result
// type is; the arithmetic wraps (computed unsigned where the host would
// trap or leave overflow undefined).  The result's bits.
static ULONGEST integer_binop(enum exp_opcode op, LONGEST l1, LONGEST l2, bool is_unsigned) {
  ULONGEST u1 = static_cast<ULONGEST>(l1), u2 = static_cast<ULONGEST>(l2);
  auto less = [&](bool strict) {
    if (is_unsigned)
      return strict ? u1 < u2 : u1 <= u2;
    return strict ? l1 < l2 : l1 <= l2;
  };
  switch (op) {
  case BINOP_ADD: return u1 + u2;
  case BINOP_SUB: return u1 - u2;
  case BINOP_MUL: return u1 * u2;
  case BINOP_DIV:
  case BINOP_INTDIV:
    if (u2 == 0)
      error(_("Division by zero"));
    if (is_unsigned)
      return u1 / u2;
    // The most negative number divided by -1 wraps to itself.
    return l2 == -1 ? 0 - u1 : static_cast<ULONGEST>(l1 / l2);
  case BINOP_REM:
    if (u2 == 0)
      error(_("Division by zero"));
    if (is_unsigned)
      return u1 % u2;
    return l2 == -1 ? 0 : static_cast<ULONGEST>(l1 % l2);
  case BINOP_MOD:
    if (u2 == 0)
      return u1;
    if (is_unsigned)
      return u1 - u2 * (u1 / u2);
    if (l2 == -1)
      return 0;
    {
      // Floor division: the result has the sign of the divisor.
      LONGEST q = l1 / l2;
      if (q < 0 && l1 % l2 != 0)
        q--;
      return u1 - u2 * static_cast<ULONGEST>(q);
    }
  case BINOP_EXP: {
    // The exponent's sign is that of the second operand read as signed.
    if (l2 < 0) {
      if (u1 == 0)
        error(_("Attempt to raise 0 to negative power."));
      return 0;
    }
    ULONGEST base = u1, n = u2, r = 1;
    while (n) {
      if (n & 1)
        r *= base;
      base *= base;
      n >>= 1;
    }
    return r;
  }
  case BINOP_LSH: return u1 << (u2 % 64);
  case BINOP_RSH:
    return is_unsigned ? u1 >> (u2 % 64) : static_cast<ULONGEST>(l1 >> (u2 % 64));
  case BINOP_BITWISE_AND: return u1 & u2;
  case BINOP_BITWISE_IOR: return u1 | u2;
  case BINOP_BITWISE_XOR: return u1 ^ u2;
  case BINOP_LOGICAL_AND: return u1 && u2;
  case BINOP_LOGICAL_OR: return u1 || u2;
  case BINOP_MIN: return less(true) ? u1 : u2;
  case BINOP_MAX: return less(true) ? u2 : u1;
  case BINOP_EQUAL: return u1 == u2;
  case BINOP_NOTEQUAL: return u1 != u2;
  case BINOP_LESS: return less(true);
  case BINOP_GTR: return !less(false);
  case BINOP_LEQ: return less(false);
  case BINOP_GEQ: return !less(true);
  default: error(_("Invalid binary operation on numbers."));
  }
}

// An integer operand's value: plain integers are read straight from their
// bytes (the common case of every expression), the rest as value_as_long
// reads them.  T is the operand's resolved type.
// RESULT_TYPE and BYTE_ORDER spare a look-up when T is the result's type.
static LONGEST integer_operand(value *v, type *t, type *result_type, int byte_order) {
  if (TYPE_CODE(t) != TYPE_CODE_INT || TYPE_LENGTH(t) > sizeof(LONGEST))
    return value_as_long(v);
  const unsigned char *p = value_contents(v);
  if (t != result_type)
    byte_order = kvtarch_byte_order(get_type_arch(t));
  if (TYPE_UNSIGNED(t))
    return static_cast<LONGEST>(extract_unsigned_integer(p, TYPE_LENGTH(t), byte_order));
  return extract_signed_integer(p, TYPE_LENGTH(t), byte_order);
}

static value *scalar_binop(value *arg1, value *arg2, enum exp_opcode op) {
  arg1 = coerce_ref(arg1);
  arg2 = coerce_ref(arg2);
  type *type1 = check_typedef(value_type(arg1));
  type *type2 = check_typedef(value_type(arg2));
  if (!is_integral_or_float(type1) || !is_integral_or_float(type2))
    error(_("Argument to arithmetic operation not a number or boolean."));

  if (TYPE_CODE(type1) == TYPE_CODE_DECFLOAT || TYPE_CODE(type2) == TYPE_CODE_DECFLOAT) {
    type *result_type = (TYPE_CODE(type1) == TYPE_CODE_DECFLOAT &&
                         (TYPE_CODE(type2) != TYPE_CODE_DECFLOAT ||
                          TYPE_LENGTH(type1) >= TYPE_LENGTH(type2)))
                            ? type1
                            : type2;
    unsigned char v1[16], v2[16], v[16];
    int len_v1, len_v2, byte_order_v1, byte_order_v2;
    value_args_as_decimal(arg1, arg2, v1, &len_v1, &byte_order_v1, v2, &len_v2, &byte_order_v2);
    switch (op) {
    case BINOP_ADD:
    case BINOP_SUB:
    case BINOP_MUL:
    case BINOP_DIV:
    case BINOP_EXP:
      decimal_binop(op, v1, len_v1, byte_order_v1, v2, len_v2, byte_order_v2, v,
                    TYPE_LENGTH(result_type), kvtarch_byte_order(get_type_arch(result_type)));
      break;
    default:
      error(_("Operation not valid for decimal floating point number."));
    }
    return value_from_decfloat(result_type, v);
  }

  if (TYPE_CODE(type1) == TYPE_CODE_FLT || TYPE_CODE(type2) == TYPE_CODE_FLT) {
    DOUBLEST v1 = value_as_double(arg1);
    DOUBLEST v2 = value_as_double(arg2);
    DOUBLEST v = 0;
    switch (op) {
    case BINOP_ADD: v = v1 + v2; break;
    case BINOP_SUB: v = v1 - v2; break;
    case BINOP_MUL: v = v1 * v2; break;
    case BINOP_DIV: v = v1 / v2; break;
    case BINOP_EXP:
      errno = 0;
      v = pow(static_cast<double>(v1), static_cast<double>(v2));
      if (errno)
        error(_("Cannot perform exponentiation: %s"), safe_strerror(errno));
      break;
    case BINOP_MIN: v = v1 < v2 ? v1 : v2; break;
    case BINOP_MAX: v = v1 > v2 ? v1 : v2; break;
    default: error(_("Integer-only operation on floating point number."));
    }
    type *result_type = (TYPE_CODE(type1) == TYPE_CODE_FLT &&
                         (TYPE_CODE(type2) != TYPE_CODE_FLT ||
                          TYPE_LENGTH(type1) >= TYPE_LENGTH(type2)))
                            ? type1
                            : type2;
    value *val = allocate_value(result_type);
    store_typed_floating(value_contents_raw(val), value_type(val), v);
    return val;
  }

  if (TYPE_CODE(type1) == TYPE_CODE_BOOL || TYPE_CODE(type2) == TYPE_CODE_BOOL) {
    LONGEST v1 = value_as_long(arg1), v2 = value_as_long(arg2), v = 0;
    switch (op) {
    case BINOP_BITWISE_AND: v = v1 & v2; break;
    case BINOP_BITWISE_IOR: v = v1 | v2; break;
    case BINOP_BITWISE_XOR: v = v1 ^ v2; break;
    case BINOP_EQUAL: v = v1 == v2; break;
    case BINOP_NOTEQUAL: v = v1 != v2; break;
    default: error(_("Invalid operation on booleans."));
    }
    type *result_type = type1;
    value *val = allocate_value(result_type);
    store_signed_integer(value_contents_raw(val), TYPE_LENGTH(result_type),
                         kvtarch_byte_order(get_type_arch(result_type)), v);
    return val;
  }

  // Integers: the result type decides the signedness of the operation.
  type *result_type;
  if (op == BINOP_LSH || op == BINOP_RSH || op == BINOP_EXP)
    result_type = type1;
  else if (TYPE_LENGTH(type1) > TYPE_LENGTH(type2))
    result_type = type1;
  else if (TYPE_LENGTH(type2) > TYPE_LENGTH(type1))
    result_type = type2;
  else if (TYPE_UNSIGNED(type1))
    result_type = type1;
  else if (TYPE_UNSIGNED(type2))
    result_type = type2;
  else
    result_type = type1;

  value *val = allocate_value(result_type);
  int byte_order = kvtarch_byte_order(get_type_arch(result_type));
  LONGEST l1 = integer_operand(arg1, type1, result_type, byte_order);
  LONGEST l2 = integer_operand(arg2, type2, result_type, byte_order);
  if (TYPE_UNSIGNED(result_type))
    store_unsigned_integer(value_contents_raw(val), TYPE_LENGTH(value_type(val)), byte_order,
                           integer_binop(op, l1, l2, true));
  else
    store_signed_integer(value_contents_raw(val), TYPE_LENGTH(value_type(val)), byte_order,
                         static_cast<LONGEST>(integer_binop(op, l1, l2, false)));
  return val;
}

static value *vector_binop(value *val1, value *val2, enum exp_opcode op) {
  type *type1 = check_typedef(value_type(val1));
  type *type2 = check_typedef(value_type(val2));
  bool t1_is_vec = TYPE_CODE(type1) == TYPE_CODE_ARRAY && TYPE_VECTOR(type1);
  bool t2_is_vec = TYPE_CODE(type2) == TYPE_CODE_ARRAY && TYPE_VECTOR(type2);
  if (!t1_is_vec || !t2_is_vec)
    error(_("Vector operations are only supported among vectors"));
  LONGEST low_bound1, high_bound1, low_bound2, high_bound2;
  if (!get_array_bounds(type1, &low_bound1, &high_bound1) ||
      !get_array_bounds(type2, &low_bound2, &high_bound2))
    error(_("Could not determine the vector bounds"));
  type *eltype1 = check_typedef(TYPE_TARGET_TYPE(type1));
  type *eltype2 = check_typedef(TYPE_TARGET_TYPE(type2));
  unsigned elsize = TYPE_LENGTH(eltype1);
  if (TYPE_CODE(eltype1) != TYPE_CODE(eltype2) || elsize != TYPE_LENGTH(eltype2) ||
      TYPE_UNSIGNED(eltype1) != TYPE_UNSIGNED(eltype2) || low_bound1 != low_bound2 ||
      high_bound1 != high_bound2)
    error(_("Cannot perform operation on vectors with different types"));
  value *val = allocate_value(type1);
  value *mark = value_mark();
  for (LONGEST i = 0; i < high_bound1 - low_bound1 + 1; i++) {
    value *tmp = value_binop(value_subscript(val1, i), value_subscript(val2, i), op);
    memcpy(value_contents_writeable(val) + i * elsize, value_contents_all(tmp), elsize);
  }
  value_free_to_mark(mark);
  return val;
}

value *value_binop(value *arg1, value *arg2, enum exp_opcode op) {
  type *type1 = check_typedef(value_type(arg1));
  type *type2 = check_typedef(value_type(arg2));
  bool t1_is_vec = TYPE_CODE(type1) == TYPE_CODE_ARRAY && TYPE_VECTOR(type1);
  bool t2_is_vec = TYPE_CODE(type2) == TYPE_CODE_ARRAY && TYPE_VECTOR(type2);
  if (!t1_is_vec && !t2_is_vec)
    return scalar_binop(arg1, arg2, op);
  if (t1_is_vec && t2_is_vec)
    return vector_binop(arg1, arg2, op);
  // One vector and one scalar: the scalar fills a vector of the same type.
  value **v = t1_is_vec ? &arg2 : &arg1;
  type *t = t1_is_vec ? type2 : type1;
  if (!is_integral_or_float(t))
    error(_("Argument to operation not a number or boolean."));
  *v = value_cast(t1_is_vec ? type1 : type2, *v);
  return vector_binop(arg1, arg2, op);
}

// ---- Tests ----

int value_logical_not(value *arg1) {
  arg1 = coerce_array(arg1);
  type *type1 = check_typedef(value_type(arg1));
  if (TYPE_CODE(type1) == TYPE_CODE_FLT)
    return value_as_double(arg1) == 0;
  if (TYPE_CODE(type1) == TYPE_CODE_DECFLOAT)
    return decimal_is_zero(value_contents(arg1), TYPE_LENGTH(type1),
                           kvtarch_byte_order(get_type_arch(type1)));
  unsigned len = TYPE_LENGTH(type1);
  const unsigned char *p = value_contents(arg1);
  for (unsigned i = 0; i < len; i++)
    if (p[i])
      return 0;
  return 1;
}

static int value_strcmp(value *arg1, value *arg2) {
  unsigned len1 = TYPE_LENGTH(value_type(arg1));
  unsigned len2 = TYPE_LENGTH(value_type(arg2));
  const unsigned char *s1 = value_contents(arg1);
  const unsigned char *s2 = value_contents(arg2);
  unsigned len = len1 < len2 ? len1 : len2;
  for (unsigned i = 0; i < len; i++) {
    if (s1[i] < s2[i])
      return -1;
    if (s1[i] > s2[i])
      return 1;
  }
  if (len1 < len2)
    return -1;
  if (len1 > len2)
    return 1;
  return 0;
}

int value_equal_contents(value *arg1, value *arg2);
int value_equal_contents(value *arg1, value *arg2) {
  type *type1 = check_typedef(value_type(arg1));
  type *type2 = check_typedef(value_type(arg2));
  return TYPE_CODE(type1) == TYPE_CODE(type2) && TYPE_LENGTH(type1) == TYPE_LENGTH(type2) &&
         memcmp(value_contents(arg1), value_contents(arg2), TYPE_LENGTH(type1)) == 0;
}

static int compare_values(value *arg1, value *arg2, bool equal) {
  arg1 = coerce_array(arg1);
  arg2 = coerce_array(arg2);
  type *type1 = check_typedef(value_type(arg1));
  type *type2 = check_typedef(value_type(arg2));
  enum type_code code1 = TYPE_CODE(type1), code2 = TYPE_CODE(type2);
  bool is_int1 = is_integral_type(type1), is_int2 = is_integral_type(type2);

  if (is_int1 && is_int2)
    return longest_to_int(value_as_long(value_binop(arg1, arg2, equal ? BINOP_EQUAL : BINOP_LESS)));
  if ((code1 == TYPE_CODE_FLT || is_int1) && (code2 == TYPE_CODE_FLT || is_int2)) {
    DOUBLEST d1 = value_as_double(arg1), d2 = value_as_double(arg2);
    return equal ? d1 == d2 : d1 < d2;
  }
  if ((code1 == TYPE_CODE_DECFLOAT || is_int1) && (code2 == TYPE_CODE_DECFLOAT || is_int2)) {
    unsigned char v1[16], v2[16];
    int len_v1, len_v2, byte_order_v1, byte_order_v2;
    value_args_as_decimal(arg1, arg2, v1, &len_v1, &byte_order_v1, v2, &len_v2, &byte_order_v2);
    int c = decimal_compare(v1, len_v1, byte_order_v1, v2, len_v2, byte_order_v2);
    return equal ? c == 0 : c == -1;
  }
  if (!equal && code1 == TYPE_CODE_PTR && code2 == TYPE_CODE_PTR)
    return value_as_address(arg1) < value_as_address(arg2);
  if (code1 == TYPE_CODE_PTR && is_int2) {
    CORE_ADDR a = value_as_address(arg1);
    CORE_ADDR b = static_cast<uint32_t>(value_as_long(arg2));
    return equal ? a == b : a < b;
  }
  if (code2 == TYPE_CODE_PTR && is_int1) {
    CORE_ADDR a = static_cast<uint32_t>(value_as_long(arg1));
    CORE_ADDR b = value_as_address(arg2);
    return equal ? a == b : a < b;
  }
  if (equal && code1 == code2 && TYPE_LENGTH(type1) == TYPE_LENGTH(type2))
    return memcmp(value_contents(arg1), value_contents(arg2), TYPE_LENGTH(type1)) == 0;
  if (code1 == TYPE_CODE_STRING && code2 == TYPE_CODE_STRING)
    return equal ? value_strcmp(arg1, arg2) == 0 : value_strcmp(arg1, arg2) < 0;
  if (equal)
    error(_("Invalid type combination in equality test."));
  error(_("Invalid type combination in ordering comparison."));
}

int value_equal(value *arg1, value *arg2) { return compare_values(arg1, arg2, true); }
int value_less(value *arg1, value *arg2) { return compare_values(arg1, arg2, false); }

// ---- Unary operators ----

static bool is_vector(type *t) { return TYPE_CODE(t) == TYPE_CODE_ARRAY && TYPE_VECTOR(t); }

template <typename F> static value *vector_unop(value *arg1, type *t, F &&elementwise) {
  type *eltype = check_typedef(TYPE_TARGET_TYPE(t));
  unsigned n = TYPE_LENGTH(t) / std::max(TYPE_LENGTH(eltype), 1u);
  value *val = allocate_value(value_type(arg1));
  for (unsigned i = 0; i < n; i++) {
    value *tmp = elementwise(value_subscript(arg1, i));
    memcpy(value_contents_writeable(val) + i * TYPE_LENGTH(eltype), value_contents_all(tmp),
           TYPE_LENGTH(eltype));
  }
  return val;
}

value *value_pos(value *arg1) {
  arg1 = coerce_ref(arg1);
  type *t = check_typedef(value_type(arg1));
  if (TYPE_CODE(t) == TYPE_CODE_FLT)
    return value_from_double(value_type(arg1), value_as_double(arg1));
  if (TYPE_CODE(t) == TYPE_CODE_DECFLOAT)
    return value_from_decfloat(value_type(arg1), value_contents(arg1));
  if (is_integral_type(t))
    return value_from_longest(value_type(arg1), value_as_long(arg1));
  if (is_vector(t)) {
    value *val = allocate_value(t);
    memcpy(value_contents_raw(val), value_contents(arg1), TYPE_LENGTH(t));
    return val;
  }
  error(_("Argument to positive operation not a number."));
}

value *value_neg(value *arg1) {
  arg1 = coerce_ref(arg1);
  type *t = check_typedef(value_type(arg1));
  if (TYPE_CODE(t) == TYPE_CODE_DECFLOAT) {
    value *val = value_from_decfloat(value_type(arg1), value_contents(arg1));
    int len = TYPE_LENGTH(t);
    unsigned char *decbytes = value_contents_raw(val);
    if (kvtarch_byte_order(get_type_arch(t)) == OXL_ENDIAN_LITTLE)
      decbytes[len - 1] ^= 0x80;
    else
      decbytes[0] ^= 0x80;
    return val;
  }
  if (TYPE_CODE(t) == TYPE_CODE_FLT)
    return value_from_double(value_type(arg1), -value_as_double(arg1));
  if (is_integral_type(t))
    return value_from_longest(value_type(arg1),
                              static_cast<LONGEST>(0 - static_cast<ULONGEST>(value_as_long(arg1))));
  if (is_vector(t))
    return vector_unop(arg1, t, [](value *e) { return value_neg(e); });
  error(_("Argument to negate operation not a number."));
}

value *value_complement(value *arg1) {
  arg1 = coerce_ref(arg1);
  type *t = check_typedef(value_type(arg1));
  if (is_integral_type(t))
    return value_from_longest(value_type(arg1), ~value_as_long(arg1));
  if (is_vector(t))
    return vector_unop(arg1, t, [](value *e) { return value_complement(e); });
  error(_("Argument to complement operation not an integer, boolean."));
}
