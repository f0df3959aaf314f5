// Operations that move values between the debugger and the program:
// fetching lazy contents, values at addresses, casts, assignment,
// dereferencing and addresses, repetition, copies into the program, slices
// and the small constructors of literal values.
#include <climits>
#include <cstring>

#include "kvt/arch/regcache.h"
#include "kvt/infcall/infcall.h"
#include "kvt/cp/cp-valops.h"
#include "kvt/infcall/infcall.h"
#include "kvt/lang/expression.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/target.h"
#include "kvt/frame/frame.h"
#include "kvt/frame/user-regs.h"
#include "kvt/observer.h"
#include "kvt/value/dfp.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/frame/frame.h"
#include "kvt/lang/language.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symfile.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/target.h"
#include "kvt/value/value.h"
#include "kvt/cp/cp-abi.h"
#include "kvt/cp/cp-overload.h"
#include "kvt/cp/cp-valops.h"
#include "kvt/frame/blockframe.h"
#include "kvt/infcall/infcall.h"
#include "kvt/symtab/symtab.h"

// Called after a register assignment, when a front end installs it.
void (*deprecated_register_changed_hook)(int regno);

// Traces one register fetch when frame_debug is on. value_fetch_lazy calls it after its walk, so
// the frame of val is known to exist and is not checked for null here. The frame and register
// printed first are the ones asked for; what follows the arrow describes where new_val really came
// from.
static void log_register_fetch(value *val, value *new_val) {
  frame_record *frame = frame_find_by_id(VALUE_FRAME_ID(val));
  kvtarch *arch = get_frame_arch(frame);
  int regnum = VALUE_REGNUM(val);
  fprintf_unfiltered(kvt_stdlog, "{ value_fetch_lazy (frame=%d,regnum=%d(%s),...) ",
                     frame_relative_level(frame), regnum,
                     user_reg_map_regnum_to_name(arch, regnum));
  fprintf_unfiltered(kvt_stdlog, "->");
  if (value_optimized_out(new_val)) {
    fprintf_unfiltered(kvt_stdlog, " optimized out");
  } else {
    // The walk may end in a different register, in a stack slot where the register was saved, or
    // in a value computed by other means. The trace says which.
    if (VALUE_LVAL(new_val) == lval_register)
      fprintf_unfiltered(kvt_stdlog, " register=%d", VALUE_REGNUM(new_val));
    else if (VALUE_LVAL(new_val) == lval_memory)
      fprintf_unfiltered(kvt_stdlog, " address=%s",
                         paddress(kvtarch_addr_bit(arch), value_address(new_val)));
    else
      fprintf_unfiltered(kvt_stdlog, " computed");
    fprintf_unfiltered(kvt_stdlog, " bytes=");
    fprintf_unfiltered(kvt_stdlog, "[");
    const unsigned char *buf = value_contents(new_val);
    for (int i = 0; i < register_size(arch, regnum); i++)
      fprintf_unfiltered(kvt_stdlog, "%02x", buf[i]);
    fprintf_unfiltered(kvt_stdlog, "]");
  }
  fprintf_unfiltered(kvt_stdlog, " }\n");
}

// Gives a lazy value its contents. The bit-field case is tested first, whatever the location kind,
// and the rest is chosen by VALUE_LVAL. Failures leave through error before the lazy flag is
// cleared, so a value that could not be read stays lazy and a later use tries again.
int value_fetch_lazy(value *val) {
  kvt_assert(value_lazy(val));
  allocate_value_contents(val);
  type *t = check_typedef(value_type(val));
  // A bit-field is taken from the contents of its parent and not read by itself, so fetching one
  // field may first fetch the whole structure.
  if (value_bitsize(val)) {
    value *parent = value_parent(val);
    const unsigned char *contents = value_contents_for_printing(parent);
    // The bits' bytes must be the parent's: a field placed past the end
    // of its structure has none there.
    const LONGEST bytes = (value_bitpos(val) % 8 + LONGEST(value_bitsize(val)) + 7) / 8;
    // The byte count covers the bits from the first byte touched. With bitpos 13 and bitsize 5 it
    // is (5 + 5 + 7) / 8 = 2 bytes, starting at byte 13 / 8 = 1 past the value's offset.
    if (value_bitpos(val) < 0 || value_bitsize(val) < 0 ||
        !value_bytes_within(parent, value_offset(val) + value_bitpos(val) / 8, bytes))
      error(_("The bit-field lies outside its structure."));
    LONGEST num = unpack_bits_as_long(value_type(val), contents + value_offset(val),
                                      value_bitpos(val), value_bitsize(val));
    // The field is stored widened to the full length of its declared type, so a 3-bit field of a
    // 4-byte int becomes an ordinary 4-byte value that other code can use without knowing about
    // bits.
    int len = TYPE_LENGTH(t);
    // Validity is asked in bits from the start of the parent: offset 4 with bitpos 3 asks about
    // bit 35. A field whose bits were optimized out raises an error instead of showing stale
    // bytes.
    if (!value_bits_valid(parent, TARGET_CHAR_BIT * value_offset(val) + value_bitpos(val),
                          value_bitsize(val)))
      error(_("value has been optimized out"));
    else
      store_signed_integer(value_contents_raw(val), len,
                           kvtarch_byte_order(get_type_arch(value_type(val))), num);
  } else if (VALUE_LVAL(val) == lval_memory) {
    // The length is that of the enclosing type, not the declared one, and the bytes go to the
    // "all" contents. A value seen as a base class thus brings in the whole object around it.
    CORE_ADDR addr = value_address(val);
    // A type's length is unsigned: one past the range of an int is read
    // whole.
    ssize_t length = TYPE_LENGTH(check_typedef(value_enclosing_type(val)));
    // An object of zero length, such as an empty structure in C, needs no target access, so it
    // cannot fail on an unreadable address.
    if (length) {
      if (value_stack(val))
        read_stack(addr, value_contents_all_raw(val), length);
      else
        read_memory(addr, value_contents_all_raw(val), length);
    }
  } else if (VALUE_LVAL(val) == lval_register) {
    // The copy below starts at the first byte of the register's value, which is right only for a
    // value that starts at offset 0.
    kvt_assert(value_offset(val) == 0);
    // The walk creates temporary values. They are released back to this mark once their bytes have
    // been copied; val was made before the mark and is not among them.
    value *mark = value_mark();
    // Walk outward through lazy register values without recursion.
    value *new_val = val;
    // Asking a frame for a register may yield another lazy register value, which belongs to
    // another frame or register. The loop follows these until it meets a value that has its
    // contents or does not live in a register.
    while (VALUE_LVAL(new_val) == lval_register && value_lazy(new_val)) {
      frame_record *frame = frame_find_by_id(VALUE_FRAME_ID(new_val));
      int regnum = VALUE_REGNUM(new_val);
      // The frames changed since the value was made (a printer or a call
      // wrote the registers under the command that made it): what its
      // frame held is not to be had.
      if (frame == nullptr) {
        // error does not return, so the temporaries have to be released before it is raised.
        value_free_to_mark(mark);
        error(_("The frames changed: the frame of the value is gone."));
      }
      type *reg_type = check_typedef(value_type(new_val));
      // The raw bytes of the register are copied further down with no conversion. A type that the
      // architecture stores in another layout in this register must therefore be handled before a
      // lazy value is made.
      if (kvtarch_convert_register_p(get_frame_arch(frame), regnum, reg_type))
        internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), __func__,
                       "!kvtarch_convert_register_p (get_frame_arch (frame), regnum, type)");
      new_val = get_frame_register_value(frame, regnum);
    }
    // What is still lazy after the loop is not a register value, so this recursive call cannot
    // come back to the register branch.
    if (value_lazy(new_val))
      value_fetch_lazy(new_val);
    if (frame_debug)
      log_register_fetch(val, new_val);
    // For an optimized-out register only the mark is passed on, since there are no bytes worth
    // copying. Otherwise the length of val's own type decides how much is taken from the register.
    if (value_optimized_out(new_val))
      set_value_optimized_out(val, 1);
    else
      memcpy(value_contents_raw(val), value_contents(new_val), TYPE_LENGTH(t));
    if (value_unavailable(new_val))
      set_value_unavailable(val, 1);
    value_free_to_mark(mark);
  } else if (VALUE_LVAL(val) == lval_computed) {
    // A computed value brings its own functions. The read function has to fill the contents of
    // val, as nothing else is done for it here.
    value_computed_funcs(val)->read(val);
  } else {
    internal_error(__FILE__, __LINE__, _("Unexpected lazy value type."));
  }
  // Cleared last, after every branch that can raise an error.
  set_value_lazy(val, 0);
  return 0;
}

// Shared body of value_at and value_at_lazy. The check strips typedefs first, so a typedef of void
// is refused as well; void has no size that could be read.
static value *get_value_at(type *t, CORE_ADDR addr, int lazy) {
  if (TYPE_CODE(check_typedef(t)) == TYPE_CODE_VOID)
    error(_("Attempt to dereference a generic pointer."));
  // Null contents make the new value lazy, which value_fetch_lazy asserts below. In the lazy case
  // the target is not touched until somebody asks for the bytes, so an unreadable address goes
  // unnoticed here.
  value *val = value_from_contents_and_address(t, nullptr, addr);
  if (!lazy)
    value_fetch_lazy(val);
  return val;
}

value *value_at(type *t, CORE_ADDR addr) { return get_value_at(t, addr, 0); }
value *value_at_lazy(type *t, CORE_ADDR addr) { return get_value_at(t, addr, 1); }

// No bytes are written here: the zero is what allocate_value supplies. Callers rely on it, for
// instance value_dynamic_cast for its null pointer result. The location kind is only a label, and
// no address is set to go with it.
value *value_zero(type *t, enum lval_type lv) {
  value *val = allocate_value(t);
  VALUE_LVAL(val) = lv;
  return val;
}

// Builds the number one in any numeric type. The stripped type1 selects the case, while the result
// keeps the type as the caller named it.
value *value_one(type *t, enum lval_type lv) {
  type *type1 = check_typedef(t);
  value *val;
  if (TYPE_CODE(type1) == TYPE_CODE_DECFLOAT) {
    // Sixteen bytes hold the longest decimal floating format, decimal128; TYPE_LENGTH tells how
    // many of them are used.
    unsigned char v[16];
    decimal_from_string(v, TYPE_LENGTH(t), kvtarch_byte_order(get_type_arch(t)), "1");
    val = value_from_decfloat(t, v);
  } else if (TYPE_CODE(type1) == TYPE_CODE_FLT) {
    val = value_from_double(t, 1);
  } else if (is_integral_type(type1)) {
    val = value_from_longest(t, 1);
  } else if (TYPE_CODE(type1) == TYPE_CODE_ARRAY && TYPE_VECTOR(type1)) {
    // A vector gets a one in every element, made by calling this function for the element type.
    type *eltype = check_typedef(TYPE_TARGET_TYPE(type1));
    LONGEST low_bound, high_bound;
    if (!get_array_bounds(type1, &low_bound, &high_bound))
      error(_("Could not determine the vector bounds"));
    val = allocate_value(t);
    // The bounds are inclusive: 0 to 3 gives 4 elements, which with 4-byte elements are written at
    // bytes 0, 4, 8 and 12.
    for (LONGEST i = 0; i < high_bound - low_bound + 1; i++) {
      value *tmp = value_one(eltype, lv);
      memcpy(value_contents_writeable(val) + i * TYPE_LENGTH(eltype), value_contents_all(tmp),
             TYPE_LENGTH(eltype));
    }
  } else {
    error(_("Not a numeric type."));
  }
  // Set after the cases have met, so it replaces whatever location kind the constructors above
  // gave the value.
  VALUE_LVAL(val) = lv;
  return val;
}

// ---- Casts ----

// A base-class subobject of VAL whose class is named NAME, or none; a
// virtual base is found through the object's virtual table.
static value *search_base_named(value *val, const char *name) {
  return search_struct_field(name, val, 0, value_type(val), 1);
}

// Converts between related classes and moves the address where needed. It tries an upcast, then a
// downcast by run-time type, then a downcast by static layout. A null result means that no
// adjustment was found or needed, and the callers go on with their plain retyping.
static value *value_cast_structs(type *t, value *v2) {
  kvt_assert(t != NULL && v2 != NULL);
  type *t1 = check_typedef(t);
  type *t2 = check_typedef(value_type(v2));
  const char *n1 = type_name_no_tag(t1);
  const char *n2 = type_name_no_tag(t2);
  // Classes are compared by name, so two copies of the same class from different symbol tables
  // count as one and need no address change.
  if (n1 != nullptr && n2 != nullptr && strcmp(n1, n2) == 0)
    return nullptr;
  // The search goes by name, so it can only be tried for a target class that has one.
  if (n1 != nullptr) {
    value *v = search_base_named(v2, n1);
    if (v != nullptr)
      return v;
  }
  if (n2 != nullptr && is_ancestor(t2, t1)) {
    // A downcast through the object's run-time class first: the only way
    // past a virtual base, whose place in a T1 only the object knows.
    int full, top, using_enc;
    if (type *real_type = value_rtti_type(v2, &full, &top, &using_enc)) {
      // The full object is taken with the results of the run-time type lookup. The test that
      // follows makes sure it really was widened to that type before it is used.
      value *whole = value_full_object(v2, real_type, full, top, using_enc);
      if (value_enclosing_type(whole) == real_type) {
        // Made anew at its own address, so that the value is seen as the run-time class itself and
        // no longer as an embedded part.
        whole = value_at_lazy(real_type, value_address(whole));
        const char *real_name = type_name_no_tag(real_type);
        // Either the object is exactly of the target class, or the target class is one of the
        // bases of the object's real class and is searched for there.
        if (real_name != nullptr && strcmp(real_name, n1) == 0)
          return whole;
        if (value *v = search_base_named(whole, n1))
          return v;
      }
    }
  }
  // A zero object of T1 serves as a ruler: it has address 0, so the address of the T2 found inside
  // it is the offset of T2 in T1. If that offset is 8 and V2 is at 1008, the T1 starts at 1008 - 8
  // = 1000. The layout alone decides here, without proof that a T1 is really there.
  if (n2 != nullptr) {
    // A downcast: find where the value sits inside a T1.
    value *v = search_base_named(value_zero(t1, not_lval), n2);
    if (v != nullptr) {
      // V2 may be a base part of a larger object read whole: its own
      // address is past the embedded offset.
      CORE_ADDR addr2 = value_address(v2) + value_embedded_offset(v2);
      addr2 -= value_address(v) + value_embedded_offset(v);
      return value_at(t, addr2);
    }
  }
  return nullptr;
}

// Converts one pointer to another, moving the address when the classes pointed to are related.
// value_cast comes here for two pointers of equal length.
value *value_cast_pointers(type *t, value *arg2) {
  type *type1 = check_typedef(t);
  type *type2 = check_typedef(value_type(arg2));
  type *t1 = check_typedef(TYPE_TARGET_TYPE(type1));
  type *t2 = check_typedef(TYPE_TARGET_TYPE(type2));
  // A null pointer is kept away from the adjustment. Otherwise a downcast over an offset of 8
  // would turn null into -8, and the object would be read at address 0.
  if (TYPE_CODE(t1) == TYPE_CODE_STRUCT && TYPE_CODE(t2) == TYPE_CODE_STRUCT &&
      !value_logical_not(arg2)) {
    value *v2 = TYPE_CODE(type2) == TYPE_CODE_REF ? coerce_ref(arg2) : value_ind(arg2);
    kvt_assert(TYPE_CODE(check_typedef(value_type(v2))) == TYPE_CODE_STRUCT);
    v2 = value_cast_structs(t1, v2);
    if (v2 != nullptr) {
      // The adjusted object is turned back into a pointer. Its type is then set to t, so the
      // result carries the caller's type and not the one value_addr made up.
      value *v = value_addr(v2);
      deprecated_set_value_type(v, t);
      return v;
    }
  }
  // No class relation applies, so the address stays as it is. The copy keeps the caller's value
  // from being retyped.
  arg2 = value_copy(arg2);
  deprecated_set_value_type(arg2, t);
  // What was known about the larger object behind the old pointer no longer fits the new type.
  // With the offset back at 0, value_ind reads the new target type at the plain address.
  set_value_enclosing_type(arg2, t);
  set_value_pointed_to_offset(arg2, 0);
  return arg2;
}

// The central conversion; value_assign, the vector and complex builders and the C++ casts all use
// it. References are removed first, then arrays and functions decay, and then the pair of type
// codes picks the rule. The order of the rules matters, since the later ones are broader.
value *value_cast(type *t, value *arg2) {
  if (value_type(arg2) == t)
    return arg2;

  type *ct = check_typedef(t);
  // Casting to a reference casts the object itself and then takes a reference to the result, so
  // the result must have a place in memory or be given one by value_ref.
  if (TYPE_CODE(ct) == TYPE_CODE_REF) {
    type *t1 = check_typedef(TYPE_TARGET_TYPE(ct));
    value *val = value_cast(t1, coerce_ref(arg2));
    return value_ref(val);
  }
  if (TYPE_CODE(check_typedef(value_type(arg2))) == TYPE_CODE_REF)
    return value_cast(t, coerce_ref(arg2));

  // From here on the results carry the type with its typedefs removed.
  t = ct;
  enum type_code code1 = TYPE_CODE(t);
  arg2 = coerce_ref(arg2);
  type *type2 = check_typedef(value_type(arg2));

  if (code1 == TYPE_CODE_ARRAY) {
    type *element_type = TYPE_TARGET_TYPE(t);
    unsigned element_length = TYPE_LENGTH(check_typedef(element_type));
    // An array type without an upper bound takes its element count from the size of the value
    // being cast.
    if (element_length > 0 && TYPE_NFIELDS(t) > 0 &&
        TYPE_CODE(TYPE_INDEX_TYPE(t)) == TYPE_CODE_RANGE &&
        TYPE_HIGH_BOUND_UNDEFINED(TYPE_INDEX_TYPE(t))) {
      type *range_type = TYPE_INDEX_TYPE(t);
      unsigned val_length = TYPE_LENGTH(type2);
      LONGEST low_bound = 0, high_bound = 0, new_length;
      if (get_discrete_bounds(range_type, &low_bound, &high_bound) < 0)
        low_bound = 0, high_bound = 0;
      // Ten bytes seen as 4-byte elements give 10 / 4 = 2 elements and a warning about the
      // remainder. With a lower bound of 0 the new range is 0 to 1.
      new_length = val_length / element_length;
      if (val_length % element_length != 0)
        warning(_("array element type size does not divide object size in cast"));
      range_type = create_range_type(nullptr, TYPE_TARGET_TYPE(range_type), low_bound,
                                     new_length + low_bound - 1);
      // The value is retyped without a copy, unlike in the equal-length case near the end.
      deprecated_set_value_type(arg2, create_array_type(nullptr, element_type, range_type));
      return arg2;
    }
  }

  // In languages with C-style arrays an array decays to a pointer to its first element, so casting
  // it to an integer gives its address. Vectors are numbers in their own right and stay whole.
  if (current_language_c_style_arrays() && TYPE_CODE(type2) == TYPE_CODE_ARRAY &&
      !TYPE_VECTOR(type2))
    arg2 = value_coerce_array(arg2);
  if (TYPE_CODE(type2) == TYPE_CODE_FUNC)
    arg2 = value_coerce_function(arg2);
  // Read again because arg2 may have just become a pointer; the rules below must see the decayed
  // type.
  type2 = check_typedef(value_type(arg2));
  enum type_code code2 = TYPE_CODE(type2);

  if (code1 == TYPE_CODE_COMPLEX) {
    type *element_type = TYPE_TARGET_TYPE(t);
    if (code2 == TYPE_CODE_COMPLEX) {
      type *comp = TYPE_TARGET_TYPE(type2);
      unsigned n = TYPE_LENGTH(comp);
      value *re = allocate_value(comp);
      value *im = allocate_value(comp);
      // A complex value holds its real part first and the imaginary part right after it. With
      // 8-byte parts the second copy starts at byte 8.
      memcpy(value_contents_raw(re), value_contents(arg2), n);
      memcpy(value_contents_raw(im), value_contents(arg2) + n, n);
      return value_literal_complex(re, im, t);
    }
    // A plain number becomes the real part with a zero imaginary part. value_literal_complex
    // converts both to the element type.
    if (code2 == TYPE_CODE_FLT || code2 == TYPE_CODE_INT)
      return value_literal_complex(arg2, value_zero(element_type, not_lval), t);
    error(_("cannot cast non-number to complex"));
  }

  // A cast to bool follows the integer rules, and this flag remembers to reduce the result to 0 or
  // 1.
  bool convert_to_boolean = false;
  if (code1 == TYPE_CODE_BOOL) {
    code1 = TYPE_CODE_INT;
    convert_to_boolean = true;
  }
  if (code1 == TYPE_CODE_CHAR)
    code1 = TYPE_CODE_INT;
  if (code2 == TYPE_CODE_BOOL || code2 == TYPE_CODE_CHAR)
    code2 = TYPE_CODE_INT;
  // Worked out after bool and char have been mapped to int, so both count as scalars.
  bool scalar = code2 == TYPE_CODE_INT || code2 == TYPE_CODE_FLT ||
                code2 == TYPE_CODE_DECFLOAT || code2 == TYPE_CODE_ENUM ||
                code2 == TYPE_CODE_RANGE;

  // An unnamed target class has no name to search by. If the classes turn out to be unrelated, the
  // code falls through and the equal-length or memory rule may still apply.
  if ((code1 == TYPE_CODE_STRUCT || code1 == TYPE_CODE_UNION) &&
      (code2 == TYPE_CODE_STRUCT || code2 == TYPE_CODE_UNION) && TYPE_NAME(t) != nullptr) {
    value *v = value_cast_structs(t, arg2);
    if (v != nullptr)
      return v;
  }

  if (code1 == TYPE_CODE_FLT && scalar)
    return value_from_double(t, value_as_double(arg2));
  // The source decides the route: binary floating point, another decimal format, possibly in
  // another byte order, or an integer. Sending all of them through a double would lose digits that
  // the decimal type can hold.
  if (code1 == TYPE_CODE_DECFLOAT && scalar) {
    int dec_len = TYPE_LENGTH(t);
    unsigned char dec[16];
    int byte_order = kvtarch_byte_order(get_type_arch(t));
    if (code2 == TYPE_CODE_FLT)
      decimal_from_floating(arg2, dec, dec_len, byte_order);
    else if (code2 == TYPE_CODE_DECFLOAT)
      decimal_convert(value_contents(arg2), TYPE_LENGTH(type2),
                      kvtarch_byte_order(get_type_arch(type2)), dec, dec_len, byte_order);
    else
      decimal_from_integral(arg2, dec, dec_len, byte_order);
    return value_from_decfloat(t, dec);
  }
  if ((code1 == TYPE_CODE_INT || code1 == TYPE_CODE_ENUM || code1 == TYPE_CODE_RANGE) &&
      (scalar || code2 == TYPE_CODE_PTR || code2 == TYPE_CODE_MEMBERPTR)) {
    LONGEST longest;
    // A pointer is widened without its sign, so a 4-byte pointer holding 0x80000000 becomes
    // 2147483648 and not a negative number.
    if (code2 == TYPE_CODE_PTR)
      longest = static_cast<LONGEST>(
          extract_unsigned_integer(value_contents(arg2), TYPE_LENGTH(type2),
                                   kvtarch_byte_order(get_type_arch(type2))));
    else if (code2 == TYPE_CODE_FLT && TYPE_UNSIGNED(t) &&
             value_as_double(arg2) >= 9223372036854775808.0L &&
             value_as_double(arg2) < 18446744073709551616.0L)
      // Past the signed range but within an unsigned 64-bit one: the
      // value itself, where the signed conversion gave 2^63.
      longest = static_cast<LONGEST>(static_cast<ULONGEST>(value_as_double(arg2)));
    else
      longest = value_as_long(arg2);
    // The reduction for bool looks at the whole number before it is stored. 256 becomes 1, where
    // cutting it to a single byte would have given 0.
    return value_from_longest(t, convert_to_boolean ? static_cast<LONGEST>(longest ? 1 : 0)
                                                    : longest);
  }
  if (code1 == TYPE_CODE_PTR &&
      (code2 == TYPE_CODE_INT || code2 == TYPE_CODE_ENUM || code2 == TYPE_CODE_RANGE)) {
    int addr_bit = kvtarch_addr_bit(get_type_arch(type2));
    LONGEST longest = value_as_long(arg2);
    // The test also keeps the shift below defined: with 64-bit addresses, shifting by addr_bit
    // would be out of range for a LONGEST.
    if (addr_bit < static_cast<int>(sizeof(LONGEST) * 8)) {
      // Negative numbers are accepted down to the same magnitude. With 32-bit addresses, -1 passes
      // quietly while 0x100000000 draws the warning; the cast goes ahead either way.
      if (longest >= (LONGEST(1) << addr_bit) || longest <= -(LONGEST(1) << addr_bit))
        warning(_("value truncated"));
    }
    return value_from_longest(t, longest);
  }
  if (code1 == TYPE_CODE_METHODPTR && code2 == TYPE_CODE_INT && value_as_long(arg2) == 0) {
    // The null method pointer of the ABI: a zero address, not virtual.
    return value_zero(t, not_lval);
  }
  if (code1 == TYPE_CODE_MEMBERPTR && code2 == TYPE_CODE_INT && value_as_long(arg2) == 0) {
    // The null data-member pointer is -1.
    value *result = allocate_value(t);
    // Zero cannot serve as null here, because it is the valid offset of a class's first member.
    store_signed_integer(value_contents_writeable(result), TYPE_LENGTH(t),
                         kvtarch_byte_order(get_type_arch(t)), -1);
    return result;
  }
  if (code1 == TYPE_CODE_ARRAY && TYPE_VECTOR(t) && scalar) {
    type *eltype = check_typedef(TYPE_TARGET_TYPE(t));
    LONGEST low_bound, high_bound;
    if (!get_array_bounds(t, &low_bound, &high_bound))
      error(_("Could not determine the vector bounds"));
    // The scalar is converted once to the element type, and the same bytes are then copied into
    // every element.
    value *elval = value_cast(eltype, arg2);
    value *val = allocate_value(t);
    for (LONGEST i = 0; i < high_bound - low_bound + 1; i++)
      memcpy(value_contents_writeable(val) + i * TYPE_LENGTH(eltype), value_contents_all(elval),
             TYPE_LENGTH(eltype));
    return val;
  }
  if (TYPE_LENGTH(t) == TYPE_LENGTH(type2)) {
    // Equal length alone would allow the bytes to be reused, but pointers to related classes may
    // need their address moved.
    if (code1 == TYPE_CODE_PTR && code2 == TYPE_CODE_PTR)
      return value_cast_pointers(t, arg2);
    // The same bytes are seen as another type. The copy protects the caller's value, and the
    // enclosing type and offset are reset because they described the old type.
    arg2 = value_copy(arg2);
    deprecated_set_value_type(arg2, t);
    set_value_enclosing_type(arg2, t);
    set_value_pointed_to_offset(arg2, 0);
    return arg2;
  }
  if (VALUE_LVAL(arg2) == lval_memory)
    return value_at_lazy(t, value_address(arg2));
  if (code1 == TYPE_CODE_VOID)
    return value_zero(t, not_lval);
  error(_("Invalid cast."));
}

// Counts the subobjects of class DESIRED inside the object of SEARCH_TYPE at
// ADDR (contents VALADDR), stopping at two; the first found goes to RESULT.
// With a window (EMBEDDED_OFFSET..+ARG_LEN from the most-derived object at
// MOST_DERIVED), only subobjects starting inside it count: those are the
// ones the argument can be part of.
static int dynamic_cast_check_1(type *desired, const kvt_byte *valaddr, CORE_ADDR addr,
                                type *search_type, CORE_ADDR most_derived, LONGEST arg_len,
                                type *arg_type, value **result) {
  int found = 0;
  for (int i = 0; i < TYPE_N_BASECLASSES(search_type) && found < 2; ++i) {
    // Where a virtual base lies is recorded in the object itself, which is why the contents and
    // the address are passed along with the type.
    int offset = baseclass_offset(search_type, i, valaddr, addr);
    if (offset == -1)
      error(_("virtual baseclass botch"));
    type *base = check_typedef(TYPE_BASECLASS(search_type, i));
    if (class_types_same_p(desired, base)) {
      if (addr + offset >= most_derived && addr + offset < most_derived + arg_len) {
        // Only the first match is kept while later ones are merely counted, so the result means
        // something only when the count is exactly one. The callers test for that.
        if (*result == nullptr)
          *result = value_at_lazy(base, addr + offset);
        ++found;
      }
    } else {
      // Contents and address move by the same offset, so they keep describing the same subobject.
      // The count returned is added to the one here and may pass two, which is still just
      // "ambiguous" to the caller.
      found += dynamic_cast_check_1(desired, valaddr + offset, addr + offset, base, most_derived,
                                    arg_len, arg_type, result);
    }
  }
  return found;
}

// The same count over public bases only, without the window.
static int dynamic_cast_check_2(type *desired, const kvt_byte *valaddr, CORE_ADDR addr,
                                type *search_type, value **result) {
  int found = 0;
  for (int i = 0; i < TYPE_N_BASECLASSES(search_type) && found < 2; ++i) {
    // A base that is private or protected is skipped with everything below it. As the recursion
    // applies the same test at each level, a class counts only if the whole path to it is public.
    if (TYPE_FIELD_PRIVATE(search_type, i) || TYPE_FIELD_PROTECTED(search_type, i))
      continue;
    int offset = baseclass_offset(search_type, i, valaddr, addr);
    if (offset == -1)
      error(_("virtual baseclass botch"));
    type *base = check_typedef(TYPE_BASECLASS(search_type, i));
    if (class_types_same_p(desired, base)) {
      if (*result == nullptr)
        *result = value_at_lazy(base, addr + offset);
      ++found;
    } else {
      found += dynamic_cast_check_2(desired, valaddr + offset, addr + offset, base, result);
    }
  }
  return found;
}

// Carries out a C++ dynamic_cast. It checks the types, settles null and upcasts without the
// run-time type, then finds the most-derived object and searches it, first for a target object
// holding the argument and then for a cross cast.
value *value_dynamic_cast(type *t, value *arg) {
  type *resolved_type = check_typedef(t);
  int is_ref = TYPE_CODE(resolved_type) == TYPE_CODE_REF;
  if (TYPE_CODE(resolved_type) != TYPE_CODE_PTR && !is_ref)
    error(_("Argument to dynamic_cast must be a pointer or reference type"));
  type *class_type = check_typedef(TYPE_TARGET_TYPE(resolved_type));
  if (TYPE_CODE(class_type) != TYPE_CODE_VOID && TYPE_CODE(class_type) != TYPE_CODE_STRUCT)
    error(_("Argument to dynamic_cast must be pointer to class or `void *'"));

  type *arg_type = check_typedef(value_type(arg));
  value *original_arg = arg;
  if (TYPE_CODE(resolved_type) == TYPE_CODE_PTR) {
    // A literal integer zero is accepted as a null pointer; other integers are not.
    if (TYPE_CODE(arg_type) != TYPE_CODE_PTR &&
        !(TYPE_CODE(arg_type) == TYPE_CODE_INT && value_as_long(arg) == 0))
      error(_("Argument to dynamic_cast does not have pointer type"));
    if (TYPE_CODE(arg_type) == TYPE_CODE_PTR) {
      // From here arg_type names the class pointed to, and after value_ind arg is the object
      // itself. The pointer stays available in original_arg.
      arg_type = check_typedef(TYPE_TARGET_TYPE(arg_type));
      if (TYPE_CODE(arg_type) != TYPE_CODE_STRUCT)
        error(_("Argument to dynamic_cast does not have pointer to class type"));
    }
    // A null pointer casts to a null pointer.
    if (value_as_long(arg) == 0)
      return value_zero(t, not_lval);
    arg = value_ind(arg);
  } else {
    if (TYPE_CODE(arg_type) != TYPE_CODE_STRUCT)
      error(_("Argument to dynamic_cast does not have class type"));
  }

  // Up-casts and casts to the same class need no run-time type.
  if (class_types_same_p(class_type, arg_type))
    return value_cast(t, arg);
  // An upcast is settled by the static types alone, provided the base occurs just once. The cast
  // is given the original pointer so that the result is a pointer too.
  if (is_ancestor(class_type, arg_type)) {
    if (is_unique_ancestor(class_type, arg))
      return value_cast(t, original_arg);
    error(_("Ambiguous dynamic_cast"));
  }

  int full, top, using_enc;
  type *rtti_type = value_rtti_type(arg, &full, &top, &using_enc);
  if (rtti_type == nullptr)
    error(_("Couldn't determine value's most derived type for dynamic_cast"));
  // The address of the most-derived object.
  CORE_ADDR addr = value_address(arg);
  // When arg is not yet the full object, top leads from it to the start of the most-derived one.
  // With no embedded offset, arg at 1016 and top at -16 give 1000.
  if (!full) {
    addr += top;
    if (!using_enc)
      addr += value_embedded_offset(arg);
  }
  // The results are the address of what was found (a pointer cast) or
  // a reference to it, never the bytes stored there: reading a value of
  // the cast's own type at the object would give its first word.
  if (TYPE_CODE(class_type) == TYPE_CODE_VOID)
    return value_from_pointer(t, addr);

  value *result = nullptr;
  // The argument's class is a public base of the target class: the
  // subobject of the target class that holds the argument.
  if (is_public_ancestor(arg_type, class_type)) {
    // The most-derived object is itself of the target class, so its address is already the answer
    // and no search is needed.
    if (class_types_same_p(rtti_type, class_type)) {
      value *whole = value_at_lazy(class_type, addr);
      return value_cast(t, is_ref ? value_ref(whole) : value_addr(whole));
    }
    // Held apart from result, because the search fills it in even when the match proves ambiguous.
    // It is taken over only when the count is one.
    value *found = nullptr;
    rtti_type = check_typedef(rtti_type);
    value *whole = value_at_lazy(rtti_type, addr);
    if (dynamic_cast_check_1(class_type, value_contents(whole), addr, rtti_type,
                             value_address(arg), TYPE_LENGTH(arg_type), arg_type, &found) == 1)
      result = found;
  }
  // A cross cast: the target class is a unique public base of the
  // most-derived class.
  if (result == nullptr && is_public_ancestor(arg_type, rtti_type)) {
    value *found = nullptr;
    type *rtype = check_typedef(rtti_type);
    value *whole = value_at_lazy(rtype, addr);
    if (dynamic_cast_check_2(class_type, value_contents(whole), addr, rtype, &found) == 1)
      result = found;
  }
  if (result != nullptr)
    return value_cast(t, is_ref ? value_ref(result) : value_addr(result));
  // As in C++, a failed cast gives a null pointer for a pointer type, while for a reference, which
  // has no null, it is an error.
  if (TYPE_CODE(resolved_type) == TYPE_CODE_PTR)
    return value_zero(t, not_lval);
  error(_("dynamic_cast failed"));
}

// Reinterprets pointers and integers as each other. A reference cast is done as a pointer cast:
// take the address, convert the pointer, then follow it and make a reference again.
value *value_reinterpret_cast(type *t, value *arg) {
  type *real_type = check_typedef(t);
  bool is_ref = TYPE_CODE(real_type) == TYPE_CODE_REF;
  type *dest_type = t;
  arg = coerce_array(arg);
  if (is_ref) {
    arg = value_addr(arg);
    dest_type = lookup_pointer_type(TYPE_TARGET_TYPE(real_type));
    real_type = lookup_pointer_type(real_type);
  }
  type *arg_type = value_type(arg);
  enum type_code dest_code = TYPE_CODE(check_typedef(dest_type));
  enum type_code arg_code = TYPE_CODE(check_typedef(arg_type));
  value *result;
  // The pairs allowed are an integer with one of the three pointer kinds, in either direction, or
  // two types of the same pointer kind. An integer to an integer is refused, as is anything with a
  // floating type.
  if ((dest_code == TYPE_CODE_PTR && arg_code == TYPE_CODE_INT) ||
      (dest_code == TYPE_CODE_INT && arg_code == TYPE_CODE_PTR) ||
      (dest_code == TYPE_CODE_METHODPTR && arg_code == TYPE_CODE_INT) ||
      (dest_code == TYPE_CODE_INT && arg_code == TYPE_CODE_METHODPTR) ||
      (dest_code == TYPE_CODE_MEMBERPTR && arg_code == TYPE_CODE_INT) ||
      (dest_code == TYPE_CODE_INT && arg_code == TYPE_CODE_MEMBERPTR) ||
      (dest_code == arg_code && (dest_code == TYPE_CODE_PTR || dest_code == TYPE_CODE_METHODPTR ||
                                 dest_code == TYPE_CODE_MEMBERPTR)))
    result = value_cast(dest_type, arg);
  else
    error(_("Invalid reinterpret_cast"));
  // The converted pointer is followed and referenced again, and the last cast gives the result
  // exactly the type asked for.
  if (is_ref)
    result = value_cast(t, value_ref(value_ind(result)));
  return result;
}

// ---- Assignment ----

value *value_assign(value *toval, value *fromval) {
  if (!deprecated_value_modifiable(toval))
    error(_("Left operand of assignment is not a modifiable lvalue."));
  toval = coerce_ref(toval);
  type *t = value_type(toval);
  // A debugger variable has no fixed type and takes that of the value assigned. Other destinations
  // have one, so the new value is converted to it up front and has the right length for the writes
  // below.
  if (VALUE_LVAL(toval) != lval_internalvar)
    fromval = value_cast(t, fromval);
  else if (!value_must_coerce_to_target(fromval))
    fromval = coerce_array(fromval);
  // Stripped only after the cast, which was given the destination's type as declared.
  t = check_typedef(t);

  // The selected frame, found again by its id after the change.
  frame_id old_frame = null_frame_id;
  bool old_frame_p = false;
  if (has_stack_frames()) {
    old_frame = get_frame_id(get_selected_frame(nullptr));
    old_frame_p = true;
  }

  switch (VALUE_LVAL(toval)) {
  // This case returns directly. Nothing in the program has changed, so there are no frames to
  // rebuild and no bit-field to read back.
  case lval_internalvar: {
    set_internalvar(VALUE_INTERNALVAR(toval), fromval);
    value *val = value_copy(fromval);
    set_value_enclosing_type(val, value_enclosing_type(fromval));
    set_value_embedded_offset(val, value_embedded_offset(fromval));
    set_value_pointed_to_offset(val, value_pointed_to_offset(fromval));
    return val;
  }
  case lval_internalvar_component:
    set_internalvar_component(VALUE_INTERNALVAR(toval), value_offset(toval),
                              value_bitpos(toval), value_bitsize(toval), fromval);
    break;
  case lval_memory: {
    const unsigned char *dest_buffer;
    CORE_ADDR changed_addr;
    int changed_len;
    unsigned char buffer[sizeof(LONGEST)];
    if (value_bitsize(toval)) {
      // A bit field unpacked on its own (Ada's packed components) has no
      // parent: its own address is where its bits start.
      value *parent = value_parent(toval);
      CORE_ADDR field_addr = parent != nullptr ? value_address(parent) + value_offset(toval)
                                               : value_address(toval);
      int bitpos = value_bitpos(toval);
      int bitsize = value_bitsize(toval);
      // The bytes the bits really touch: bitpos 6 with bitsize 5 gives (6 + 5 + 7) / 8 = 2.
      int needed = (bitpos + bitsize + TARGET_CHAR_BIT - 1) / TARGET_CHAR_BIT;
      // Widened to the size of the declared type, so a field of a 4-byte int is normally read and
      // written as 4 bytes.
      changed_len = needed;
      if (changed_len < static_cast<int>(TYPE_LENGTH(t)))
        changed_len = TYPE_LENGTH(t);
      // The buffer holds one LONGEST, so no larger window can be handled. This also guarantees
      // that the exact byte count used as a last resort fits.
      if (changed_len > static_cast<int>(sizeof(LONGEST)))
        error(_("Can't handle bitfields which don't fit in a %d bit word."),
              static_cast<int>(sizeof(LONGEST) * TARGET_CHAR_BIT));
      // A window aligned down to its own (power-of-two) size that covers
      // every bit of the field; widened while the field crosses its end.
      // A packed field crossing an 8-byte boundary gets the unaligned
      // window of exactly its bytes.
      int len = 1;
      while (len < changed_len)
        len <<= 1;
      for (;;) {
        // Take field_addr 0x1003, bitpos 4, bitsize 10 and len 2. The window at 0x1002 would need
        // 3 bytes, so len becomes 4; at 0x1000 it would need 5, so len becomes 8, which fits. The
        // field then starts at bit 4 + 3 * 8 = 28 of the window.
        CORE_ADDR aligned = field_addr - field_addr % len;
        int lead = static_cast<int>(field_addr - aligned);
        if ((lead * TARGET_CHAR_BIT + bitpos + bitsize + TARGET_CHAR_BIT - 1) / TARGET_CHAR_BIT <=
            len) {
          changed_addr = aligned;
          changed_len = len;
          bitpos += lead * TARGET_CHAR_BIT;
          break;
        }
        // The widest window still does not cover the field. The access starts at the field's own
        // address, so bitpos needs no correction.
        if (len == static_cast<int>(sizeof(LONGEST))) {
          changed_addr = field_addr;
          changed_len = needed;
          break;
        }
        len <<= 1;
      }
      // The window also holds neighbouring data. It is read first so that modify_field changes
      // just the field's bits and the rest is written back as it was.
      read_memory(changed_addr, buffer, changed_len);
      modify_field(t, buffer, value_as_long(fromval), bitpos, bitsize);
      dest_buffer = buffer;
    } else {
      changed_addr = value_address(toval);
      changed_len = TYPE_LENGTH(t);
      dest_buffer = value_contents(fromval);
    }
    write_memory(changed_addr, dest_buffer, changed_len);
    // Sent after the write has succeeded, with the bytes that were written, so observers never
    // hear of a change that failed.
    observer_notify_memory_changed(changed_addr, changed_len, dest_buffer);
    break;
  }
  case lval_register: {
    frame_record *frame = frame_find_by_id(VALUE_FRAME_ID(toval));
    int value_reg = VALUE_REGNUM(toval);
    if (frame == nullptr)
      error(_("Value being assigned to is no longer active."));
    kvtarch *arch = get_frame_arch(frame);
    // Some registers hold a type in a layout other than its memory layout. The architecture then
    // does both the conversion and the write.
    if (kvtarch_convert_register_p(arch, value_reg, t)) {
      kvtarch_value_to_register(arch, frame, value_reg, t, value_contents(fromval));
    } else if (value_bitsize(toval)) {
      value *parent = value_parent(toval);
      // A field of a structure held in registers is counted from the start of the register value,
      // so the parent's own offset is added. The byte range may run past the first register.
      int offset = (parent != nullptr ? value_offset(parent) : 0) + value_offset(toval);
      int changed_len =
          (value_bitpos(toval) + value_bitsize(toval) + TARGET_CHAR_BIT - 1) / TARGET_CHAR_BIT;
      if (changed_len > static_cast<int>(sizeof(LONGEST)))
        error(_("Can't handle bitfields which don't fit in a %d bit word."),
              static_cast<int>(sizeof(LONGEST) * TARGET_CHAR_BIT));
      unsigned char buffer[sizeof(LONGEST)];
      // Read, change and write back, as for memory, so that the other fields sharing these bytes
      // survive.
      get_frame_register_bytes(frame, value_reg, offset, changed_len, buffer);
      modify_field(t, buffer, value_as_long(fromval), value_bitpos(toval),
                   value_bitsize(toval));
      put_frame_register_bytes(frame, value_reg, offset, changed_len, buffer);
    } else {
      put_frame_register_bytes(frame, value_reg, value_offset(toval), TYPE_LENGTH(t),
                               value_contents(fromval));
    }
    // The hook gets -1 and not a register number, so it cannot tell which register changed.
    if (deprecated_register_changed_hook)
      deprecated_register_changed_hook(-1);
    observer_notify_target_changed(&current_target);
    break;
  }
  case lval_computed:
    value_computed_funcs(toval)->write(toval, fromval);
    break;
  default:
    error(_("Left operand of assignment is not an lvalue."));
  }

  // Frames may have changed: reselect the one that was selected.
  if (VALUE_LVAL(toval) == lval_memory || VALUE_LVAL(toval) == lval_register ||
      VALUE_LVAL(toval) == lval_computed) {
    // Changed memory or registers may alter how the stack unwinds, so cached frames cannot be
    // kept. Pointers to frames obtained earlier must not be used after this.
    reinit_frame_cache();
    if (old_frame_p) {
      // The id survives the rebuild where the pointer does not. If the frame no longer exists,
      // nothing is reselected.
      frame_record *fi = frame_find_by_id(old_frame);
      if (fi != nullptr)
        select_frame(fi);
    }
  }

  // What a bit-field now holds, read back as the field reads it.
  if (value_bitsize(toval) > 0 && value_bitsize(toval) < static_cast<int>(8 * sizeof(LONGEST))) {
    // Storing 13 in a signed 3-bit field keeps 13 & 7 = 5. The sign bit of the field is 7 ^ 3 = 4
    // and is set, so the bits above are filled and the result reads -3. An unsigned field gives 5.
    LONGEST fieldval = value_as_long(fromval);
    LONGEST valmask = (LONGEST(1) << value_bitsize(toval)) - 1;
    fieldval &= valmask;
    if (!TYPE_UNSIGNED(t) && (fieldval & (valmask ^ (valmask >> 1))))
      fieldval |= ~valmask;
    fromval = value_from_longest(t, fieldval);
  }

  // The result of the assignment is built from the destination and then given the converted
  // contents, so it describes the place assigned to and the value now in it.
  value *val = value_copy(toval);
  memcpy(value_contents_raw(val), value_contents(fromval), TYPE_LENGTH(t));
  deprecated_set_value_type(val, t);
  set_value_enclosing_type(val, value_enclosing_type(fromval));
  set_value_embedded_offset(val, value_embedded_offset(fromval));
  set_value_pointed_to_offset(val, value_pointed_to_offset(fromval));
  return val;
}

// ---- Pointers and references ----

value *value_ind(value *arg1) {
  arg1 = coerce_array(arg1);
  type *base_type = check_typedef(value_type(arg1));
  if (TYPE_CODE(base_type) != TYPE_CODE_PTR)
    error(_("Attempt to take contents of a non-pointer value."));
  type *enc_type = check_typedef(value_enclosing_type(arg1));
  // The pointer's enclosing type points to the whole object, of which the declared target may be
  // only a base part.
  enc_type = TYPE_TARGET_TYPE(enc_type);
  CORE_ADDR base_addr;
  // Code has no enclosing object, so the address of a function is used as it stands.
  if (TYPE_CODE(check_typedef(enc_type)) == TYPE_CODE_FUNC ||
      TYPE_CODE(check_typedef(enc_type)) == TYPE_CODE_METHOD)
    base_addr = value_as_address(arg1);
  else
    base_addr = value_as_address(arg1) - value_pointed_to_offset(arg1);
  // The object is taken from its start, then labelled with the declared type and the offset of
  // that part. A pointer to 1008 with a pointed-to offset of 8 gives an object at 1000 with
  // embedded offset 8. This undoes what value_addr records.
  value *arg2 = value_at_lazy(enc_type, base_addr);
  deprecated_set_value_type(arg2, TYPE_TARGET_TYPE(base_type));
  set_value_embedded_offset(arg2, value_pointed_to_offset(arg1));
  // A base pointer may point into a derived object: take the whole of it.
  return value_full_object(arg2, nullptr, 0, 0, 0);
}

value *value_addr(value *arg1) {
  type *t = check_typedef(value_type(arg1));
  if (TYPE_CODE(t) == TYPE_CODE_REF) {
    // A reference already holds the address of its object, so a copy with a pointer type is the
    // answer.
    value *arg2 = value_copy(arg1);
    deprecated_set_value_type(arg2, lookup_pointer_type(TYPE_TARGET_TYPE(t)));
    return arg2;
  }
  if (TYPE_CODE(t) == TYPE_CODE_FUNC)
    return value_coerce_function(arg1);
  // An array or string that exists only in the debugger is first copied into the program, which
  // means calling malloc there. Registers are not moved and end in the error below.
  arg1 = value_coerce_to_target(arg1);
  if (VALUE_LVAL(arg1) != lval_memory)
    error(_("Attempt to take address of value not located in memory."));
  value *arg2 = value_from_pointer(lookup_pointer_type(value_type(arg1)),
                                   value_address(arg1) + value_embedded_offset(arg1));
  // The pointer leads to the declared part, but remembers the whole object and the offset within
  // it so that value_ind can restore both.
  set_value_enclosing_type(arg2, lookup_pointer_type(value_enclosing_type(arg1)));
  set_value_pointed_to_offset(arg2, value_embedded_offset(arg1));
  return arg2;
}

value *value_ref(value *arg1) {
  type *t = check_typedef(value_type(arg1));
  if (TYPE_CODE(t) == TYPE_CODE_REF)
    return arg1;
  value *arg2 = value_addr(arg1);
  deprecated_set_value_type(arg2, lookup_reference_type(t));
  return arg2;
}

value *value_coerce_array(value *arg1) {
  type *t = check_typedef(value_type(arg1));
  // The program must hold the elements before a pointer to them can exist, so a literal array is
  // written to its memory first.
  arg1 = value_coerce_to_target(arg1);
  if (VALUE_LVAL(arg1) != lval_memory)
    error(_("Attempt to take address of value not located in memory."));
  return value_from_pointer(lookup_pointer_type(TYPE_TARGET_TYPE(t)), value_address(arg1));
}

value *value_coerce_function(value *arg1) {
  if (VALUE_LVAL(arg1) != lval_memory)
    error(_("Attempt to take address of value not located in memory."));
  return value_from_pointer(lookup_pointer_type(value_type(arg1)), value_address(arg1));
}

int value_must_coerce_to_target(value *val) {
  // Values that already have a place, such as memory or a register, are left alone. Only those
  // kept by the debugger itself are candidates.
  if (VALUE_LVAL(val) != not_lval && VALUE_LVAL(val) != lval_internalvar)
    return 0;
  type *valtype = check_typedef(value_type(val));
  switch (TYPE_CODE(valtype)) {
  case TYPE_CODE_ARRAY:
    // Vectors are handled by value and need no address; ordinary arrays are used through a
    // pointer.
    return TYPE_VECTOR(valtype) ? 0 : 1;
  case TYPE_CODE_STRING:
    return 1;
  default:
    return 0;
  }
}

value *value_coerce_to_target(value *val) {
  if (!value_must_coerce_to_target(val))
    return val;
  int length = TYPE_LENGTH(check_typedef(value_type(val)));
  // Each pass that gets here allocates a new block in the program and runs code there, so
  // evaluating such an expression changes the program's state.
  CORE_ADDR addr = value_as_long(value_allocate_space_in_inferior(length));
  write_memory(addr, value_contents(val), length);
  return value_at_lazy(value_type(val), addr);
}

// Finds a function to call, first through full symbols and then through minimal ones. The object
// file, handed back on request, tells the caller which architecture's types to use.
value *find_function_in_inferior(const char *name, objfile **objf_p) {
  symbol *sym = lookup_symbol(name, nullptr, VAR_DOMAIN, nullptr);
  if (sym != nullptr) {
    if (SYMBOL_CLASS(sym) != LOC_BLOCK)
      error(_("\"%s\" exists in this program but is not a function."), name);
    // May be set to null when the symbol has no symbol table; value_allocate_space_in_inferior
    // then falls back on the current architecture.
    if (objf_p != nullptr)
      *objf_p = SYMBOL_SYMTAB(sym) != nullptr ? SYMBOL_SYMTAB(sym)->objfile : nullptr;
    return value_of_variable(sym, nullptr);
  }
  minimal_symbol *msymbol = lookup_minimal_symbol(name, nullptr, nullptr);
  if (msymbol != nullptr) {
    objfile *objf = msymbol_objfile(msymbol);
    kvtarch *arch = get_objfile_arch(objf);
    // A minimal symbol carries no type, so one is made up: a pointer to a function returning char
    // *. That suits a function such as malloc.
    type *t = lookup_pointer_type(builtin_type(arch)->builtin_char);
    t = lookup_pointer_type(lookup_function_type(t));
    if (objf_p != nullptr)
      *objf_p = objf;
    return value_from_pointer(t, SYMBOL_VALUE_ADDRESS(msymbol));
  }
  if (!target_has_execution)
    error(_("evaluation of this expression requires the target program to be active"));
  error(_("evaluation of this expression requires the program to have a function \"%s\"."),
        name);
}

value *value_allocate_space_in_inferior(int len) {
  objfile *objf = nullptr;
  value *val = find_function_in_inferior("malloc", &objf);
  kvtarch *arch = objf != nullptr ? get_objfile_arch(objf) : get_current_arch();
  // Without a program nothing can be called: that is the message of a
  // failed allocation before the program started.
  if (!target_has_execution)
    error(_("No memory available to program now: you need to start the target first"));
  // The length is passed as an int of the architecture that malloc belongs to, which may differ
  // from the debugger's own int.
  value *blocklen = value_from_longest(builtin_type(arch)->builtin_int, len);
  val = call_function_by_hand(val, 1, &blocklen);
  if (value_logical_not(val)) {
    // Asked again because the call let the program run, and it may have ended meanwhile. The
    // message then tells this from a malloc that returned null.
    if (!target_has_execution)
      error(_("No memory available to program now: you need to start the target first"));
    error(_("No memory available to program: call to malloc failed"));
  }
  return val;
}

// ---- Variables ----

value *value_of_variable(symbol *var, const block *b) {
  frame_record *frame = nullptr;
  // Globals and statics are read with no frame, so they can be shown even when nothing is running.
  // For a local, the given block picks its innermost active frame, and a null block means the
  // selected frame.
  if (symbol_read_needs_frame(var)) {
    if (b == nullptr) {
      frame = get_selected_frame(_("No frame selected."));
    } else {
      frame = block_innermost_frame(b);
      if (frame == nullptr) {
        symbol *fn = BLOCK_FUNCTION(b);
        if (fn != nullptr && !SYMBOL_INLINED(fn) && SYMBOL_PRINT_NAME(fn) != nullptr)
          error(_("No frame is currently executing in block %s."), SYMBOL_PRINT_NAME(fn));
        error(_("No frame is currently executing in specified block"));
      }
    }
  }
  value *val = read_var_value(var, frame);
  if (val == nullptr)
    error(_("Address of symbol \"%s\" is unknown."), SYMBOL_PRINT_NAME(var));
  return val;
}

value *address_of_variable(symbol *var, const block *b) {
  type *t = SYMBOL_TYPE(var);
  value *val = value_of_variable(var, b);
  // A lazy memory value already knows its address, so the address is taken without reading the
  // variable. Functions come this way whatever the state of their value.
  if ((VALUE_LVAL(val) == lval_memory && value_lazy(val)) || TYPE_CODE(t) == TYPE_CODE_FUNC) {
    CORE_ADDR addr = value_address(val);
    return value_from_pointer(lookup_pointer_type(t), addr);
  }
  // Not a memory value: the variable is in a register or is no lvalue.
  switch (VALUE_LVAL(val)) {
  // The message names the register, which explains why a variable that can be printed has no
  // address.
  case lval_register: {
    const char *regname;
    frame_record *frame = frame_find_by_id(VALUE_FRAME_ID(val));
    kvt_assert(frame != nullptr);
    regname = kvtarch_register_name(get_frame_arch(frame), VALUE_REGNUM(val));
    kvt_assert(regname != nullptr && *regname != '\0');
    error(_("Address requested for identifier \"%s\" which is in register $%s"),
          SYMBOL_PRINT_NAME(var), regname);
  }
  default:
    error(_("Can't take address of \"%s\" which isn't an lvalue."), SYMBOL_PRINT_NAME(var));
  }
}

type *value_rtti_target_type(value *v, int *full, int *top, int *using_enc) {
  // A reference designates its object directly; only a pointer is followed.
  // Either way the object is taken whole, as value_ind takes it.
  value *target = TYPE_CODE(check_typedef(value_type(v))) == TYPE_CODE_REF
                      ? value_full_object(coerce_ref(v), nullptr, 0, 0, 0)
                      : value_ind(v);
  return value_rtti_type(target, full, top, using_enc);
}

// ---- Values made by the debugger ----

value *value_repeat(value *arg1, int count) {
  if (VALUE_LVAL(arg1) != lval_memory)
    error(_("Only values in memory can be extended with '@'."));
  if (count < 1)
    error(_("Invalid number %d of repetitions."), count);
  value *val = allocate_repeat_value(value_enclosing_type(arg1), count);
  // All repetitions are read at once: a 4-byte int repeated 3 times reads 12 bytes, and an
  // unreadable byte among them makes the whole operation fail.
  read_memory(value_address(arg1), value_contents_all_raw(val),
              TYPE_LENGTH(value_enclosing_type(val)));
  // The result is given the place of the first element, so it can be assigned to or have its
  // address taken.
  VALUE_LVAL(val) = lval_memory;
  set_value_address(val, value_address(arg1));
  return val;
}

value *value_array(int lowbound, int highbound, value **elemvec) {
  int nelem = highbound - lowbound + 1;
  // This check must come before elemvec[0] is used, since an empty vector has no first element.
  // The bounds are inclusive, so 1 to 3 means 3 elements.
  if (nelem <= 0)
    error(_("bad array bounds (%d, %d)"), lowbound, highbound);
  unsigned typelength = TYPE_LENGTH(value_enclosing_type(elemvec[0]));
  for (int idx = 1; idx < nelem; idx++)
    if (TYPE_LENGTH(value_enclosing_type(elemvec[idx])) != typelength)
      error(_("array elements must all be the same size"));
  // The element type comes from the first element. The others are checked for size only, and their
  // bytes are copied as they are.
  type *arraytype =
      lookup_array_range_type(value_enclosing_type(elemvec[0]), lowbound, highbound);
  value *val = allocate_value(arraytype);
  for (int idx = 0; idx < nelem; idx++)
    memcpy(value_contents_all_raw(val) + idx * typelength, value_contents_all(elemvec[idx]),
           typelength);
  return val;
}

static value *string_value(const char *ptr, int len, type *char_type, enum type_code code) {
  int lowbound = current_language_string_lower_bound();
  // len counts bytes, so this is the number of characters: 12 bytes of 4-byte characters give 3.
  // With a lower bound of 1 the range becomes 1 to 3.
  int highbound = len / static_cast<int>(TYPE_LENGTH(char_type));
  type *stringtype = lookup_array_range_type(char_type, lowbound, highbound + lowbound - 1);
  stringtype->main_type->code = code;
  value *val = allocate_value(stringtype);
  // Exactly len bytes are copied. No terminator is added, so a caller who wants one counts it in
  // len.
  memcpy(value_contents_raw(val), ptr, len);
  return val;
}

value *value_cstring(const char *ptr, int len, type *char_type) {
  return string_value(ptr, len, char_type, TYPE_CODE_ARRAY);
}

value *value_string(const char *ptr, int len, type *char_type) {
  return string_value(ptr, len, char_type, TYPE_CODE_STRING);
}

value *value_bitstring(const char *ptr, int len, type *index_type) {
  // len counts bits here, numbered from 0. The amount read from ptr is the length of the resulting
  // set type, so ptr must provide that many whole bytes.
  type *domain_type = create_range_type(nullptr, index_type, 0, len - 1);
  type *t = create_set_type(nullptr, domain_type);
  t->main_type->code = TYPE_CODE_BITSTRING;
  value *val = allocate_value(t);
  memcpy(value_contents_raw(val), ptr, TYPE_LENGTH(t));
  return val;
}

value *value_literal_complex(value *arg1, value *arg2, type *t) {
  type *real_type = TYPE_TARGET_TYPE(t);
  value *val = allocate_value(t);
  arg1 = value_cast(real_type, arg1);
  arg2 = value_cast(real_type, arg2);
  memcpy(value_contents_raw(val), value_contents(arg1), TYPE_LENGTH(real_type));
  memcpy(value_contents_raw(val) + TYPE_LENGTH(real_type), value_contents(arg2),
         TYPE_LENGTH(real_type));
  return val;
}

value *value_slice(value *array, int lowbound, int length) {
  type *array_type = check_typedef(value_type(array));
  if (TYPE_CODE(array_type) != TYPE_CODE_ARRAY && TYPE_CODE(array_type) != TYPE_CODE_STRING &&
      TYPE_CODE(array_type) != TYPE_CODE_BITSTRING)
    error(_("cannot take slice of non-array"));
  type *range_type = TYPE_INDEX_TYPE(array_type);
  LONGEST lowerbound, upperbound;
  if (get_discrete_bounds(range_type, &lowerbound, &upperbound) < 0)
    error(_("slice from bad array or bitstring"));
  // The elements' indexes are ints below.
  LONGEST last = static_cast<LONGEST>(lowbound) + length - 1;
  // An array of 0 to 9 sliced from 8 with length 3 ends at 10 and is refused. A length of 0 is
  // allowed and gives an empty range ending just before lowbound.
  if (lowbound < lowerbound || length < 0 || last > upperbound || last > INT_MAX)
    error(_("slice out of range"));
  type *slice_range_type = create_range_type(nullptr, TYPE_TARGET_TYPE(range_type), lowbound, last);
  value *slice;
  if (TYPE_CODE(array_type) == TYPE_CODE_BITSTRING) {
    type *slice_type = create_set_type(nullptr, slice_range_type);
    slice_type->main_type->code = TYPE_CODE_BITSTRING;
    // The slice starts with all bits clear, so the loop has to write only those that are set. Bits
    // are moved one by one because the slice may begin in the middle of a byte.
    slice = value_zero(slice_type, not_lval);
    bool big = kvtarch_bits_big_endian(get_type_arch(array_type));
    for (int i = 0; i < length; i++) {
      int element = value_bit_index(array_type, value_contents(array), lowbound + i);
      if (element < 0)
        error(_("internal error accessing bitstring"));
      if (element > 0) {
        // Element 10 goes to byte 1, bit 2; where bits are numbered from the high end that becomes
        // bit 5.
        int j = i % TARGET_CHAR_BIT;
        if (big)
          j = TARGET_CHAR_BIT - 1 - j;
        value_contents_raw(slice)[i / TARGET_CHAR_BIT] |= static_cast<unsigned char>(1 << j);
      }
    }
  } else {
    type *element_type = TYPE_TARGET_TYPE(array_type);
    ULONGEST offset;
    // The distance is in bytes: index 3 of an array starting at 1 with 4-byte elements gives 2 * 4
    // = 8. The subtraction is unsigned so that extreme bounds cannot overflow a signed type.
    bool wraps = __builtin_mul_overflow(
        static_cast<ULONGEST>(lowbound) - static_cast<ULONGEST>(lowerbound),
        static_cast<ULONGEST>(TYPE_LENGTH(check_typedef(element_type))), &offset);
    type *slice_type = create_array_type(nullptr, element_type, slice_range_type);
    slice_type->main_type->code = TYPE_CODE(array_type);
    // A slice of an array not yet read stays lazy, so a few elements can be taken from a huge
    // array without fetching it all.
    bool in_memory = VALUE_LVAL(array) == lval_memory && value_lazy(array);
    // Bounds wider than the array's bytes (a length too large to keep)
    // must not reach past the contents held, nor the offset past int.
    if (wraps || offset > INT_MAX ||
        (!in_memory && offset + TYPE_LENGTH(slice_type) > TYPE_LENGTH(array_type)))
      error(_("slice out of range"));
    if (in_memory) {
      slice = allocate_value_lazy(slice_type);
    } else {
      slice = allocate_value(slice_type);
      memcpy(value_contents_writeable(slice), value_contents(array) + offset,
             TYPE_LENGTH(slice_type));
    }
    // The slice keeps the array's place, including the frame for a register value, so assigning to
    // it changes the original.
    set_value_component_location(slice, array);
    VALUE_FRAME_ID(slice) = VALUE_FRAME_ID(array);
    // The array may itself be a component, so its own offset is added: 16 plus 8 gives 24. The sum
    // is checked again because each part may fit an int while the total does not.
    LONGEST slice_offset = value_offset(array) + static_cast<LONGEST>(offset);
    if (slice_offset > INT_MAX)
      error(_("slice out of range"));
    set_value_offset(slice, static_cast<int>(slice_offset));
  }
  return slice;
}
