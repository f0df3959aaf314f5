// Ada scalar encodings (ranges, fixed point, modular and character types,
// enumeration literals), record encodings (variant parts, wrapper, parent
// and dynamic fields, aligners) with the field lookups through them, and
// tagged and parallel types.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "kvt/ada/ada-types-internal.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/exceptions.h"
#include "kvt/frame/stack.h"
#include "kvt/lang/language.h"
#include "kvt/lang/typeprint.h"
#include "kvt/observer.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/inferior.h"
#include "kvt/target/target.h"
#include "kvt/ui-file.h"
#include "kvt/value/kvttypes.h"
#include "kvt/value/value.h"

// ---- Name helpers ----

const char *ada_type_name(type *t) {
  // Null passes straight through, so a caller can hand over a target type without testing it first
  // and has a single null result to check.
  if (t == nullptr)
    return nullptr;
  if (TYPE_NAME(t) != nullptr)
    return TYPE_NAME(t);
  // The tag name stands in when there is no plain name. Both can be absent, so the result may be
  // null even for a real type.
  return TYPE_TAG_NAME(t);
}

// Length of the part of an encoded name before the first "___": 5 for "count___XVL", and the whole
// length when there is no such suffix. A null name counts as empty.
int ada_name_prefix_len(const char *name) {
  if (name == nullptr)
    return 0;
  const char *p = strstr(name, "___");
  return p == nullptr ? static_cast<int>(strlen(name)) : static_cast<int>(p - name);
}

// Reads the digits at STR[K], with a trailing 'm' as the minus sign: "12m__" from 0 yields -12 and
// a new index of 3. R and NEW_K are written on success alone, so after a failure a caller can try
// another reading from the same index.
int ada_scan_number(const char *str, int k, LONGEST *r, int *new_k) {
  if (!isdigit(static_cast<unsigned char>(str[k])))
    return 0;
  ULONGEST v = 0;
  while (isdigit(static_cast<unsigned char>(str[k]))) {
    ULONGEST d = static_cast<ULONGEST>(str[k] - '0');
    // A number past 64 bits is no number of this encoding.
    if (v > (UINT64_MAX - d) / 10)
      return 0;
    v = v * 10 + d;
    k++;
  }
  LONGEST rv = static_cast<LONGEST>(v);
  if (str[k] == 'm') {
    // The negation is done on the unsigned value, so the magnitude 2^63 turns into the lowest
    // LONGEST without signed overflow.
    rv = static_cast<LONGEST>(-v);
    k++;
  }
  if (r != nullptr)
    *r = rv;
  if (new_k != nullptr)
    *new_k = k;
  return 1;
}

// ---- Classification ----

int numeric_type_p(type *t) {
  if (t == nullptr)
    return 0;
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_INT:
  case TYPE_CODE_FLT:
    return 1;
  case TYPE_CODE_RANGE:
    // A range that is its own target has no further type to ask and counts as numeric. Without
    // that test the recursion would not end on it.
    return TYPE_TARGET_TYPE(t) == t || numeric_type_p(TYPE_TARGET_TYPE(t));
  default:
    return 0;
  }
}

// Follows ranges down to their target as numeric_type_p does, but a floating-point type, or a
// range over one, does not qualify.
int integer_type_p(type *t) {
  if (t == nullptr)
    return 0;
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_INT:
    return 1;
  case TYPE_CODE_RANGE:
    return TYPE_TARGET_TYPE(t) == t || integer_type_p(TYPE_TARGET_TYPE(t));
  default:
    return 0;
  }
}

// Looks at the type's own code: booleans and characters are not among the codes accepted here, and
// typedefs are not resolved, so callers pass a checked type.
int scalar_type_p(type *t) {
  if (t == nullptr)
    return 0;
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_INT: case TYPE_CODE_RANGE: case TYPE_CODE_ENUM: case TYPE_CODE_FLT:
    return 1;
  default:
    return 0;
  }
}

// Differs from scalar_type_p by taking booleans and leaving out floating point.
int discrete_type_p(type *t) {
  if (t == nullptr)
    return 0;
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_INT: case TYPE_CODE_RANGE: case TYPE_CODE_ENUM: case TYPE_CODE_BOOL:
    return 1;
  default:
    return 0;
  }
}

int has_negatives(type *t) {
  if (t == nullptr)
    return 0;
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_INT:
    return !TYPE_UNSIGNED(t);
  case TYPE_CODE_RANGE:
    // A range is judged by its own low bound and not by its target: 0 .. 10 over a signed integer
    // has no negatives.
    return TYPE_LOW_BOUND(t) < 0;
  default:
    return 0;
  }
}

type *base_type(type *t) {
  // A chain of ranges is short; the bound keeps a cyclic one finite.
  for (int n = 0; t != nullptr && TYPE_CODE(t) == TYPE_CODE_RANGE && n < 1000; n++) {
    // A range that targets itself, or nothing, is the end of the chain and is itself the base, so
    // the result can still be a range.
    if (t == TYPE_TARGET_TYPE(t) || TYPE_TARGET_TYPE(t) == nullptr)
      return t;
    t = TYPE_TARGET_TYPE(t);
  }
  return t;
}

// Modular means a range whose base is an unsigned integer. The unsigned integer type itself,
// without a range around it, answers 0.
int ada_is_modular_type(type *t) {
  if (t == nullptr || TYPE_CODE(t) != TYPE_CODE_RANGE)
    return 0;
  type *b = base_type(t);
  return b != nullptr && TYPE_CODE(b) == TYPE_CODE_INT && TYPE_UNSIGNED(b);
}

int ada_is_range_type_name(const char *name) {
  return name != nullptr && strstr(name, "___XD") != nullptr;
}

int ada_is_character_type(type *t) {
  if (t == nullptr)
    return 0;
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_CHAR:
    return 1;
  case TYPE_CODE_INT:
  case TYPE_CODE_RANGE: {
    // Integers and ranges are characters by name alone, and the comparison is exact, so a type
    // derived under another name is not recognised here.
    const char *name = ada_type_name(t);
    return name != nullptr &&
           (strcmp(name, "character") == 0 || strcmp(name, "wide_character") == 0 ||
            strcmp(name, "wide_wide_character") == 0 || strcmp(name, "unsigned char") == 0);
  }
  default:
    return 0;
  }
}

int ada_is_string_type(type *t) {
  t = ada_check_typedef(t);
  // A pointer is turned away before the array tests, so a pointer to a string is not itself taken
  // for a string.
  if (t == nullptr || TYPE_CODE(t) == TYPE_CODE_PTR)
    return 0;
  if (!ada_is_simple_array_type(t) && !ada_is_array_descriptor_type(t))
    return 0;
  // One dimension is required before the element type is asked for; a two-dimensional array of
  // characters is not a string.
  if (ada_array_arity(t) != 1)
    return 0;
  return ada_is_character_type(ada_check_typedef(ada_array_element_type(t, 1)));
}

int ada_is_system_address_type(type *t) {
  return t != nullptr && TYPE_NAME(t) != nullptr && strcmp(TYPE_NAME(t), "system__address") == 0;
}

// ---- Bounds ----

LONGEST max_of_size(int size) {
  // Largest signed value of SIZE bytes: 127 for 1, 32767 for 2. Sizes of 8 and up are answered
  // separately, since the shift would no longer fit the 64-bit type.
  if (size <= 0)
    return 0;
  if (size >= 8)
    return INT64_MAX;
  return (static_cast<LONGEST>(1) << (8 * size - 1)) - 1;
}

static ULONGEST umax_of_size(int size) {
  if (size <= 0)
    return 0;
  // A shift by 64 bits is undefined in C++, so the full width has its own answer. For one byte the
  // formula gives 255.
  if (size >= 8)
    return UINT64_MAX;
  return (static_cast<ULONGEST>(1) << (8 * size)) - 1;
}

// T must be non-null and already free of typedefs, as its code is read directly; a code outside
// the cases raises an error instead of returning a default.
LONGEST ada_discrete_type_low_bound(type *t) {
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_RANGE:
    return TYPE_LOW_BOUND(t);
  case TYPE_CODE_ENUM:
    // An enumeration literal keeps its value in the field's bit position. The first field is taken
    // as the lowest, which relies on literals being stored in ascending order; an enumeration
    // without literals gives 0.
    return TYPE_NFIELDS(t) > 0 ? TYPE_FIELD_BITPOS(t, 0) : 0;
  case TYPE_CODE_BOOL:
    return 0;
  case TYPE_CODE_CHAR:
  case TYPE_CODE_INT:
    // Two's complement has one more negative than positive value: for one byte, -127 - 1 is -128.
    return TYPE_UNSIGNED(t) ? 0 : -max_of_size(TYPE_LENGTH(t)) - 1;
  default:
    error(_("Unexpected type in ada_discrete_type_low_bound."));
  }
}

LONGEST ada_discrete_type_high_bound(type *t) {
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_RANGE:
    return TYPE_HIGH_BOUND(t);
  case TYPE_CODE_ENUM:
    // The counterpart of the low bound: the last literal's value, so literals valued 1, 4 and 9
    // span 1 to 9 even though there are three of them.
    return TYPE_NFIELDS(t) > 0 ? TYPE_FIELD_BITPOS(t, TYPE_NFIELDS(t) - 1) : 0;
  case TYPE_CODE_BOOL:
    return 1;
  case TYPE_CODE_CHAR:
  case TYPE_CODE_INT:
    return TYPE_UNSIGNED(t) ? static_cast<LONGEST>(umax_of_size(TYPE_LENGTH(t)))
                            : max_of_size(TYPE_LENGTH(t));
  default:
    error(_("Unexpected type in ada_discrete_type_high_bound."));
  }
}

ULONGEST ada_modulus(type *t) {
  // The modulus is one past the high bound: a range up to 255 has modulus 256. T has to be a
  // range, because the bound is read without a test.
  return static_cast<ULONGEST>(TYPE_HIGH_BOUND(t)) + 1;
}

int ada_modulus_from_name(type *t, ULONGEST *modulus) {
  const char *name = ada_type_name(t);
  if (name == nullptr)
    return 0;
  // The ten characters matched here end right before the digits of the high bound. In
  // "byte___XDLU_0__255" the scan at offset 10 reads 255 and the modulus is 256.
  const char *suffix = strstr(name, "__XDLU_0__");
  if (suffix == nullptr)
    return 0;
  // MODULUS is left untouched when the name does not fit, so callers must look at the return value
  // before using it.
  LONGEST v;
  if (!ada_scan_number(suffix, 10, &v, nullptr))
    return 0;
  *modulus = static_cast<ULONGEST>(v) + 1;
  return 1;
}

// ---- Fixed point ----

const char *fixed_type_info(type *t) {
  if (t == nullptr)
    return nullptr;
  const char *name = ada_type_name(t);
  enum type_code code = TYPE_CODE(t);
  if ((code == TYPE_CODE_INT || code == TYPE_CODE_RANGE) && name != nullptr) {
    const char *tail = strstr(name, "___XF_");
    // Steps over "___XF" but keeps the last underscore, because read_fixed_numbers expects one in
    // front of each number: "money___XF_1_100" gives "_1_100".
    return tail == nullptr ? nullptr : tail + 5;
  }
  // An unnamed range carries no encoding of its own and takes that of its target. A named one
  // without the suffix has already answered null above and does not look further.
  if (code == TYPE_CODE_RANGE && TYPE_TARGET_TYPE(t) != t)
    return fixed_type_info(TYPE_TARGET_TYPE(t));
  return nullptr;
}

int ada_is_fixed_point_type(type *t) {
  return fixed_type_info(t) != nullptr;
}

// Reads up to four "_NUMBER"s of a fixed-point encoding; the count read.
static int read_fixed_numbers(const char *encoding, DOUBLEST nums[4]) {
  // Stops at the first thing that is not an underscore with a number after it. The entries of NUMS
  // past the returned count are not set, so callers must test the count before reading them.
  int n = 0;
  const char *p = encoding;
  while (n < 4 && p != nullptr && *p == '_') {
    char *end;
    DOUBLEST v = strtold(p + 1, &end);
    if (end == p + 1)
      break;
    // END is where the number stopped, which is the next underscore if there is another number;
    // "_1_16" thus gives 1 and then 16.
    nums[n++] = v;
    p = end;
  }
  return n;
}

// The delta is the first number over the second, 1/16 for "_1_16". The result -1.0 marks a type
// with no usable encoding, which no positive delta can be confused with.
DOUBLEST ada_delta(type *t) {
  DOUBLEST nums[4];
  const char *encoding = fixed_type_info(t);
  if (encoding == nullptr || read_fixed_numbers(encoding, nums) < 2)
    return -1.0;
  return nums[0] / nums[1];
}

// The factor between the stored integer and the real value. With four numbers the second pair
// gives it, so "_1_10_1_16" has a delta of 0.1 but scales by 1/16; with fewer, the delta itself
// serves. A type without an encoding scales by 1.
DOUBLEST scaling_factor(type *t) {
  DOUBLEST nums[4];
  const char *encoding = fixed_type_info(t);
  int n = encoding == nullptr ? 0 : read_fixed_numbers(encoding, nums);
  if (n < 2)
    return 1.0;
  if (n == 4)
    return nums[2] / nums[3];
  return nums[0] / nums[1];
}

// A stored 40 with a factor of 1/16 is 2.5. The factor comes from T, the type the integer was
// stored under, and not from the type wanted.
DOUBLEST ada_fixed_to_float(type *t, LONGEST x) {
  return static_cast<DOUBLEST>(x) * scaling_factor(t);
}

LONGEST ada_float_to_fixed(type *t, DOUBLEST x) {
  // Half away from zero: -0.3 with a small of 1/16 is -5 like 0.3 is 5.
  DOUBLEST q = x / scaling_factor(t);
  DOUBLEST r = q < 0 ? -floorl(-q + 0.5L) : floorl(q + 0.5L);
  // The test is written as a negated "in range" so that a NaN, for which both comparisons are
  // false, is refused too. The upper limit is exclusive because 2^63 itself does not fit the
  // result.
  if (!(r >= -9223372036854775808.0L && r < 9223372036854775808.0L))
    error(_("Fixed-point value out of range."));
  return static_cast<LONGEST>(r);
}

value *cast_from_fixed(type *t, value *arg) {
  // ARG's own type gives the scale; T is just the type of the result.
  DOUBLEST v = ada_fixed_to_float(value_type(arg), value_as_long(arg));
  return value_from_double(t, v);
}

value *cast_to_fixed(type *t, value *arg) {
  // Returning the same value avoids a trip through floating point, which could round the stored
  // integer.
  if (t == value_type(arg))
    return arg;
  DOUBLEST v;
  // The contents of a fixed-point value are a scaled integer, so the real value has to be worked
  // out before it is scaled again for T. Going from 1/16 to 1/100, a stored 8 becomes 0.5 and then
  // 50.
  if (ada_is_fixed_point_type(value_type(arg)))
    v = ada_fixed_to_float(value_type(arg), value_as_long(arg));
  else
    v = value_as_double(arg);
  return value_from_longest(t, ada_float_to_fixed(t, v));
}

// ---- Range encodings ----

LONGEST get_int_var_value(const char *name, int *flag) {
  std::vector<ada_symbol_info> syms;
  // Exactly one match is required: no match and an ambiguous name both set FLAG to 0. The value 0
  // returned then is no result, so callers must test FLAG.
  if (name == nullptr ||
      ada_lookup_symbol_list(name, get_selected_block(nullptr), VAR_DOMAIN, &syms) != 1 ||
      SYMBOL_CLASS(syms[0].sym) == LOC_TYPEDEF) {
    *flag = 0;
    return 0;
  }
  value *v = value_of_variable(syms[0].sym, syms[0].block);
  *flag = 1;
  return value_as_long(v);
}

// Reads a bound that names a discriminant instead of giving a number: in "_n__10" from index 1 the
// name is "n", whose value is fetched from the record DVAL. The new index is left on the "__",
// where ada_scan_number would also have stopped. Without a record the bound can't be read and the
// result is 0.
int scan_discrim_bound(const char *str, int k, value *dval, LONGEST *px, int *pnew_k) {
  if (dval == nullptr || str == nullptr || str[k] == '\0')
    return 0;
  const char *pend = strstr(str + k, "__");
  std::string name = pend == nullptr ? std::string(str + k) : std::string(str + k, pend);
  value *bound = ada_search_struct_field(name.c_str(), dval, 0, value_type(dval));
  if (bound == nullptr)
    return 0;
  *px = value_as_long(bound);
  if (pnew_k != nullptr)
    *pnew_k = pend == nullptr ? static_cast<int>(strlen(str)) : static_cast<int>(pend - str);
  return 1;
}

// A range type over BASE named NAME, allocated like RAW.
static type *new_range_like(type *raw, type *base, LONGEST low, LONGEST high, const char *name) {
  // The key holds the address of NAME and not its text, and the made type keeps that same pointer.
  // NAME must therefore live as long as the type; callers pass the raw type's own name or null.
  fixed_type_key key('R');
  key.add(raw).add(base).add(low).add(high).add(name);
  if (type *shared = adat_shared_fixed_type(raw, key))
    return shared;
  type *r = create_range_type(alloc_type_copy(raw), base, low, high);
  TYPE_NAME(r) = name;
  return adat_share_fixed_type(raw, key, r);
}

// Turns a range whose bounds are encoded in its name into a range with actual bounds. In
// "t___XDLU_1__10" the letters L and U say that both bounds are in the name; a missing letter
// sends the search to a variable called "t___L" or "t___U". DVAL supplies discriminants and may be
// null. RAW_TYPE must have a name.
type *to_fixed_range_type(type *raw_type, value *dval) {
  kvt_assert(raw_type != nullptr);
  kvt_assert(TYPE_NAME(raw_type) != nullptr);
  const char *name = TYPE_NAME(raw_type);
  type *base = TYPE_CODE(raw_type) == TYPE_CODE_RANGE && TYPE_TARGET_TYPE(raw_type) != nullptr
                   ? TYPE_TARGET_TYPE(raw_type)
                   : raw_type;
  const char *subtype_info = strstr(name, "___XD");
  // Without an encoded suffix the type's own bounds serve, and a new range is made over the raw
  // type itself. Bounds outside 32 bits leave the type as it is.
  if (subtype_info == nullptr) {
    LONGEST l = ada_discrete_type_low_bound(raw_type);
    LONGEST h = ada_discrete_type_high_bound(raw_type);
    if (l < INT32_MIN || h > INT32_MAX)
      return raw_type;
    return new_range_like(raw_type, raw_type, l, h, nullptr);
  }
  std::string prefix(name, subtype_info);
  subtype_info += 5;
  // Found before the letters are stepped over, so BOUNDS_STR points at the underscore ahead of the
  // first bound whether the letters are "L", "U" or "LU". N is an index into it and starts on the
  // bound itself.
  const char *bounds_str = strchr(subtype_info, '_');
  int n = 1;
  LONGEST l, u;
  if (*subtype_info == 'L') {
    // A number is tried first, then a discriminant. The failed number scan leaves N alone, so the
    // second attempt starts at the same character. If neither works the raw type is returned
    // unchanged.
    if (bounds_str == nullptr ||
        (!ada_scan_number(bounds_str, n, &l, &n) && !scan_discrim_bound(bounds_str, n, dval, &l, &n)))
      return raw_type;
    // Moves past the separator to the upper bound: in "_1__10" N goes from 2 to 4. This has to
    // happen before the U branch, which carries on from N.
    if (bounds_str[n] == '_' && bounds_str[n + 1] == '_')
      n += 2;
    else if (bounds_str[n] == '.')
      n += 1;
    // Consumes the L so that the test below sees the U of "LU".
    subtype_info += 1;
  } else {
    int ok;
    // The bound lives in a variable named after the part of the type name before "___XD". It is
    // read at the time of the call, in the selected block, so a result may differ between frames.
    l = get_int_var_value((prefix + "___L").c_str(), &ok);
    if (!ok) {
      lim_warning(_("Unknown lower bound, using 1."));
      l = 1;
    }
  }
  if (*subtype_info == 'U') {
    if (bounds_str == nullptr ||
        (!ada_scan_number(bounds_str, n, &u, &n) && !scan_discrim_bound(bounds_str, n, dval, &u, &n)))
      return raw_type;
  } else {
    int ok;
    u = get_int_var_value((prefix + "___U").c_str(), &ok);
    // The lower bound stands in for a missing upper one, giving a range of one element instead of
    // failing. L must be settled by now, which is why the lower bound is handled first.
    if (!ok) {
      lim_warning(_("Unknown upper bound, using %ld."), static_cast<long>(l));
      u = l;
    }
  }
  return new_range_like(raw_type, base, l, u, name);
}

// ---- Enumeration literals ----

const char *ada_enum_name(const char *name) {
  // Holds results that are not a plain tail of NAME. The next call may overwrite it, so a caller
  // that keeps the string must copy it; other results point into NAME itself.
  static std::string result;
  const char *tmp = strrchr(name, '.');
  if (tmp != nullptr)
    name = tmp + 1;
  else {
    // Drops the package prefixes one at a time. A "__" followed by a digit is a numeric suffix and
    // not a prefix: "pkg__red__2" is cut to "red__2" here and to "red" at the end.
    while ((tmp = strstr(name, "__")) != nullptr) {
      if (isdigit(static_cast<unsigned char>(tmp[2])))
        break;
      name = tmp + 2;
    }
  }
  // Character literals are encoded as QU or QW and a hexadecimal code. "QU41" becomes 'A' in
  // quotes, while a code outside printable ASCII is shown in brackets, such as ["0a"] for QU and
  // ["03c0"] for QW. Anything else starting with Q is returned as it is.
  if (name[0] == 'Q') {
    unsigned v;
    int len = 0;
    if (name[1] == 'U' || name[1] == 'W') {
      if (sscanf(name + 2, "%x%n", &v, &len) != 1 || len == 0)
        return name;
    } else
      return name;
    char buf[32];
    if (v >= 0x20 && v < 0x7f)
      snprintf(buf, sizeof buf, "'%c'", static_cast<char>(v));
    else if (name[1] == 'U')
      snprintf(buf, sizeof buf, "[\"%02x\"]", v);
    else
      snprintf(buf, sizeof buf, "[\"%04x\"]", v);
    result = buf;
    return result.c_str();
  }
  tmp = strstr(name, "__");
  if (tmp == nullptr)
    tmp = strchr(name, '$');
  if (tmp == nullptr)
    return name;
  result.assign(name, tmp);
  return result.c_str();
}

// ---- Typedefs and fields ----

type *ada_check_typedef(type *t) {
  if (t == nullptr)
    return nullptr;
  // A stub completed by another stub of the same name would loop: the
  // bound ends such a walk on the last type found.
  for (int n = 0; n < 16; n++) {
    t = check_typedef(t);
    // Just a stub enumeration with a tag name needs the search by name; other types are done once
    // check_typedef has resolved them.
    if (t == nullptr || TYPE_CODE(t) != TYPE_CODE_ENUM || !TYPE_STUB(t) ||
        TYPE_TAG_NAME(t) == nullptr)
      return t;
    type *full = ada_find_any_type(TYPE_TAG_NAME(t));
    if (full == nullptr || full == t)
      return t;
    t = full;
  }
  return t;
}

static int field_index_ok(type *t, int i) {
  // The shared guard of the field predicates: a null type or an index out of range is answered
  // without touching the field array.
  return t != nullptr && i >= 0 && i < TYPE_NFIELDS(t);
}

int ada_is_variant_part(type *t, int field_num) {
  if (!field_index_ok(t, field_num))
    return 0;
  type *ft = TYPE_FIELD_TYPE(t, field_num);
  if (ft == nullptr)
    return 0;
  // A variant part is a union held directly, or, when its place or size varies, a dynamic field
  // whose pointer type leads to the union. Code that walks variant parts must handle both forms,
  // hence the pointer step in the searches below.
  if (TYPE_CODE(ft) == TYPE_CODE_UNION)
    return 1;
  return is_dynamic_field(t, field_num) && TYPE_TARGET_TYPE(ft) != nullptr &&
         TYPE_CODE(TYPE_TARGET_TYPE(ft)) == TYPE_CODE_UNION;
}

// Index of the first variant part, or -1. Wrapper fields are not entered, so a variant part inside
// a parent is not reported here.
int variant_field_index(type *t) {
  if (t == nullptr || TYPE_CODE(t) != TYPE_CODE_STRUCT)
    return -1;
  for (int i = 0; i < TYPE_NFIELDS(t); i++)
    if (ada_is_variant_part(t, i))
      return i;
  return -1;
}

// Both signs are needed: the "___XVL" in the name and a pointer type. The pointer is part of the
// encoding, and its target is the field's real type.
int is_dynamic_field(type *t, int field_num) {
  if (!field_index_ok(t, field_num))
    return 0;
  const char *name = TYPE_FIELD_NAME(t, field_num);
  type *ft = TYPE_FIELD_TYPE(t, field_num);
  return name != nullptr && strstr(name, "___XVL") != nullptr && ft != nullptr &&
         TYPE_CODE(ft) == TYPE_CODE_PTR;
}

int ada_is_wrapper_field(type *t, int field_num) {
  if (!field_index_ok(t, field_num))
    return 0;
  const char *name = TYPE_FIELD_NAME(t, field_num);
  // Wrapper fields hold components that belong to the enclosing record as far as lookups are
  // concerned. The capitals S, R and O begin the names of variant branches, as ada_in_variant
  // reads them; ordinary encoded Ada names are in lower case and do not clash.
  return name != nullptr &&
         (strncmp(name, "PARENT", 6) == 0 || strcmp(name, "REP") == 0 ||
          strncmp(name, "_parent", 7) == 0 || name[0] == 'S' || name[0] == 'R' || name[0] == 'O');
}

int ada_is_parent_field(type *t, int field_num) {
  t = ada_check_typedef(t);
  if (!field_index_ok(t, field_num))
    return 0;
  const char *name = TYPE_FIELD_NAME(t, field_num);
  return name != nullptr && (strncmp(name, "PARENT", 6) == 0 || strncmp(name, "_parent", 7) == 0);
}

// A field that does not exist or has no name counts as ignored. Names starting with an underscore
// are internal, except the parent, whose components have to stay visible.
int ada_is_ignored_field(type *t, int field_num) {
  if (!field_index_ok(t, field_num))
    return 1;
  const char *name = TYPE_FIELD_NAME(t, field_num);
  if (name == nullptr)
    return 1;
  if (name[0] == '_' && strncmp(name, "_parent", 7) != 0)
    return 1;
  // In a tagged record a pointer to the dispatch table is the tag itself and is hidden whatever
  // its field is called.
  if (ada_is_tagged_type(t, 0)) {
    type *ft = TYPE_FIELD_TYPE(t, field_num);
    if (ft != nullptr && TYPE_CODE(ft) == TYPE_CODE_PTR) {
      const char *tn = ada_type_name(TYPE_TARGET_TYPE(ft));
      if (tn != nullptr && strcmp(tn, "ada__tags__dispatch_table") == 0)
        return 1;
    }
  }
  return 0;
}

// Extracts the discriminant's name from the name of a variant part: "rec___kind___XVN" gives
// "kind". An empty string means there is none. The result sits in a static buffer that the next
// successful call overwrites.
const char *ada_variant_discrim_name(type *type0) {
  static std::string result;
  type *t = type0;
  if (t != nullptr && TYPE_CODE(t) == TYPE_CODE_PTR)
    t = TYPE_TARGET_TYPE(t);
  const char *name = ada_type_name(t);
  if (name == nullptr || name[0] == '\0')
    return "";
  int len = static_cast<int>(strlen(name));
  int end = -1;
  // Searches from the end so that the last "___XVN" counts, should an enclosing name contain one
  // as well.
  for (int k = len - 6; k >= 1; k--)
    if (strncmp(name + k, "___XVN", 6) == 0) {
      end = k;
      break;
    }
  if (end < 0)
    return "";
  int start;
  for (start = end; start != 3; start--) {
    if (start == 1)
      return "";
    // Walks back from the suffix to the "___" or dot in front of the name. In "rec___kind___XVN"
    // END is 10 and START stops at 6, right after the first separator.
    if ((start > 3 && strncmp(name + start - 3, "___", 3) == 0) || name[start - 1] == '.')
      break;
  }
  result.assign(name + start, name + end);
  return result.c_str();
}

type *ada_variant_discrim_type(type *var_type, type *outer_type) {
  const char *name = ada_variant_discrim_name(var_type);
  // Pointers and references in OUTER_TYPE are followed, and a discriminant that is not there gives
  // null instead of an error.
  return ada_lookup_struct_elt_type(outer_type, name, 1, 1, nullptr);
}

// Tests VAL against the choices spelled out in the branch's name: S and a number is one value, R
// low T high an inclusive range, O everything. For "S5R10T20" the value 12 fails the first choice
// and meets the second. A malformed or exhausted name is no match.
int ada_in_variant(LONGEST val, type *t, int field_num) {
  const char *name = TYPE_FIELD_NAME(t, field_num);
  if (name == nullptr)
    return 0;
  int p = 0;
  for (;;) {
    switch (name[p]) {
    case '\0':
      return 0;
    case 'S': {
      LONGEST w;
      // The scan moves P past the number, so the next turn of the loop starts on the letter of the
      // following choice.
      if (!ada_scan_number(name, p + 1, &w, &p))
        return 0;
      if (val == w)
        return 1;
      break;
    }
    case 'R': {
      LONGEST l, u;
      if (!ada_scan_number(name, p + 1, &l, &p) || name[p] != 'T' ||
          !ada_scan_number(name, p + 1, &u, &p))
        return 0;
      if (val >= l && val <= u)
        return 1;
      break;
    }
    case 'O':
      return 1;
    default:
      return 0;
    }
  }
}

int ada_which_variant_applies(type *var_type, type *outer_type, const unsigned char *outer_valaddr) {
  const char *discrim_name = ada_variant_discrim_name(var_type);
  // Copied at once because the name is in the static buffer of ada_variant_discrim_name.
  std::string name(discrim_name);
  value *outer = value_from_contents_and_address(outer_type, outer_valaddr, 0);
  value *discrim = ada_value_struct_elt(outer, name.c_str(), 1);
  // Without a discriminant no branch can be chosen, and the result is the same -1 as when nothing
  // matches. Callers must test it before using it as a field index.
  if (discrim == nullptr)
    return -1;
  LONGEST discrim_val = value_as_long(discrim);
  int others_clause = -1;
  for (int i = 0; i < TYPE_NFIELDS(var_type); i++) {
    // The others clause is remembered and not returned, so a specific choice wins even if it comes
    // later in the union.
    if (ada_is_others_clause(var_type, i))
      others_clause = i;
    else if (ada_in_variant(discrim_val, var_type, i))
      return i;
  }
  return others_clause;
}

// Accepts the name itself or the name with an encoding suffix: "count" matches "count" and
// "count___XVL" but not "counter". A field ending in "___XVN" is a variant part named after its
// discriminant and must not be mistaken for the discriminant.
int field_name_match(const char *field_name, const char *target) {
  size_t len = strlen(target);
  if (strncmp(field_name, target, len) != 0)
    return 0;
  if (field_name[len] == '\0')
    return 1;
  if (strncmp(field_name + len, "___", 3) != 0)
    return 0;
  size_t flen = strlen(field_name);
  return !(flen >= 6 && strcmp(field_name + flen - 6, "___XVN") == 0);
}

// Looks at the record's direct fields, without entering wrappers or variant parts. With
// MAYBE_MISSING the answer for an absent field is -1; otherwise an error is raised.
int ada_get_field_index(type *t, const char *field_name, int maybe_missing) {
  type *struct_type = check_typedef(t);
  for (int i = 0; i < TYPE_NFIELDS(struct_type); i++) {
    const char *fn = TYPE_FIELD_NAME(struct_type, i);
    if (fn != nullptr && field_name_match(fn, field_name))
      return i;
  }
  if (!maybe_missing)
    error(_("Unable to find field %s in struct %s.  Aborting"), field_name,
          TYPE_SAFE_NAME(struct_type));
  return -1;
}

// Nesting through wrappers and variant parts is the type's own; the depth
// bound keeps a record that wraps itself from recursing without end.
static constexpr int max_wrapper_depth = 64;

static int find_struct_field_1(const char *name, type *t, int offset, type **field_type_p,
                               int *byte_offset_p, int *bit_offset_p, int *bit_size_p,
                               int *index_p, int depth) {
  if (depth > max_wrapper_depth)
    return 0;
  t = ada_check_typedef(t);
  if (t == nullptr)
    return 0;
  for (int i = 0; i < TYPE_NFIELDS(t); i++) {
    int bit_pos = TYPE_FIELD_BITPOS(t, i);
    // The position is split into whole bytes, added to OFFSET, and leftover bits: bit 37 is byte
    // 4, bit 5.
    int fld_offset = offset + bit_pos / 8;
    const char *t_field_name = TYPE_FIELD_NAME(t, i);
    if (t_field_name == nullptr)
      continue;
    // The name is tested before the field is entered, so a wrapper such as "_parent" can be asked
    // for by its own name. A null NAME matches nothing, and the walk then just counts components
    // through INDEX_P.
    if (name != nullptr && field_name_match(t_field_name, name)) {
      int bit_size = TYPE_FIELD_BITSIZE(t, i);
      if (field_type_p != nullptr)
        *field_type_p = TYPE_FIELD_TYPE(t, i);
      if (byte_offset_p != nullptr)
        *byte_offset_p = fld_offset;
      if (bit_offset_p != nullptr)
        *bit_offset_p = bit_pos % 8;
      if (bit_size_p != nullptr)
        *bit_size_p = bit_size;
      return 1;
    } else if (ada_is_wrapper_field(t, i)) {
      if (find_struct_field_1(name, TYPE_FIELD_TYPE(t, i), fld_offset, field_type_p,
                              byte_offset_p, bit_offset_p, bit_size_p, index_p, depth + 1))
        return 1;
    } else if (ada_is_variant_part(t, i)) {
      type *field_type = ada_check_typedef(TYPE_FIELD_TYPE(t, i));
      if (TYPE_CODE(field_type) == TYPE_CODE_PTR)
        field_type = ada_check_typedef(TYPE_TARGET_TYPE(field_type));
      // Every branch is searched in order, whatever the discriminant says; the first match is
      // returned. Choosing the branch that applies is left to code that fixes the type beforehand.
      for (int j = 0; field_type != nullptr && j < TYPE_NFIELDS(field_type); j++)
        if (find_struct_field_1(name, TYPE_FIELD_TYPE(field_type, j),
                                fld_offset + TYPE_FIELD_BITPOS(field_type, j) / 8, field_type_p,
                                byte_offset_p, bit_offset_p, bit_size_p, index_p, depth + 1))
          return 1;
    } else if (index_p != nullptr)
      *index_p += 1;
  }
  return 0;
}

int find_struct_field(const char *name, type *t, int offset, type **field_type_p,
                      int *byte_offset_p, int *bit_offset_p, int *bit_size_p, int *index_p) {
  // The outputs are cleared first, so after a failed search they hold null and zeros. INDEX_P is
  // the exception: the count is added to whatever it holds, and the caller must set it.
  if (field_type_p != nullptr)
    *field_type_p = nullptr;
  if (byte_offset_p != nullptr)
    *byte_offset_p = 0;
  if (bit_offset_p != nullptr)
    *bit_offset_p = 0;
  if (bit_size_p != nullptr)
    *bit_size_p = 0;
  return find_struct_field_1(name, t, offset, field_type_p, byte_offset_p, bit_offset_p,
                             bit_size_p, index_p, 0);
}

value *ada_value_primitive_field(value *arg1, int offset, int fieldno, type *arg_type) {
  arg_type = ada_check_typedef(arg_type);
  type *t = TYPE_FIELD_TYPE(arg_type, fieldno);
  // A nonzero bit size marks a packed component, whose bits are extracted from the contents;
  // others can be taken by the ordinary field access.
  if (TYPE_FIELD_BITSIZE(arg_type, fieldno) != 0) {
    int bit_pos = TYPE_FIELD_BITPOS(arg_type, fieldno);
    int bit_size = TYPE_FIELD_BITSIZE(arg_type, fieldno);
    return ada_value_primitive_packed_val(arg1, value_contents(arg1), offset + bit_pos / 8,
                                          bit_pos % 8, bit_size, t);
  }
  return value_primitive_field(arg1, offset, fieldno, arg_type);
}

// Same order of search as find_struct_field_1, but it yields the component's value. OFFSET is the
// byte position of T inside ARG, and it grows with each wrapper entered while ARG stays the whole
// object.
static value *ada_search_struct_field_1(const char *name, value *arg, int offset, type *t,
                                        int depth) {
  if (depth > max_wrapper_depth)
    return nullptr;
  t = ada_check_typedef(t);
  if (t == nullptr)
    return nullptr;
  for (int i = 0; i < TYPE_NFIELDS(t); i++) {
    const char *t_field_name = TYPE_FIELD_NAME(t, i);
    if (t_field_name == nullptr)
      continue;
    if (field_name_match(t_field_name, name))
      return ada_value_primitive_field(arg, offset, i, t);
    if (ada_is_wrapper_field(t, i)) {
      value *v = ada_search_struct_field_1(name, arg, offset + TYPE_FIELD_BITPOS(t, i) / 8,
                                           TYPE_FIELD_TYPE(t, i), depth + 1);
      if (v != nullptr)
        return v;
    } else if (ada_is_variant_part(t, i)) {
      type *field_type = ada_check_typedef(TYPE_FIELD_TYPE(t, i));
      if (TYPE_CODE(field_type) == TYPE_CODE_PTR)
        field_type = ada_check_typedef(TYPE_TARGET_TYPE(field_type));
      int var_offset = offset + TYPE_FIELD_BITPOS(t, i) / 8;
      for (int j = 0; field_type != nullptr && j < TYPE_NFIELDS(field_type); j++) {
        value *v = ada_search_struct_field_1(
            name, arg, var_offset + TYPE_FIELD_BITPOS(field_type, j) / 8,
            TYPE_FIELD_TYPE(field_type, j), depth + 1);
        if (v != nullptr)
          return v;
      }
    }
  }
  return nullptr;
}

value *ada_search_struct_field(const char *name, value *arg, int offset, type *t) {
  return ada_search_struct_field_1(name, arg, offset, t, 0);
}

// Finds a component by position, counting through wrappers as if their fields stood in the record
// itself. INDEX_P is shared by the nested calls: for index 2 and a parent with two components, the
// parent uses up both and the next field is the answer.
static value *ada_index_struct_field_1(int *index_p, value *arg, int offset, type *t,
                                       int depth) {
  if (depth > max_wrapper_depth)
    return nullptr;
  t = ada_check_typedef(t);
  for (int i = 0; i < TYPE_NFIELDS(t); i++) {
    if (TYPE_FIELD_NAME(t, i) == nullptr)
      continue;
    if (ada_is_wrapper_field(t, i)) {
      value *v = ada_index_struct_field_1(index_p, arg, offset + TYPE_FIELD_BITPOS(t, i) / 8,
                                          TYPE_FIELD_TYPE(t, i), depth + 1);
      if (v != nullptr)
        return v;
    } else if (ada_is_variant_part(t, i)) {
      // Positions beyond a variant part have no fixed meaning, so reaching one is an error.
      // Components ahead of it are found before the walk gets here.
      error(_("Cannot assign this kind of variant record"));
    } else if (*index_p == 0)
      return ada_value_primitive_field(arg, offset, i, t);
    else
      *index_p -= 1;
  }
  return nullptr;
}

value *ada_index_struct_field(int index, value *arg, int offset, type *t) {
  return ada_index_struct_field_1(&index, arg, offset, t, 0);
}

[[noreturn]] static void not_a_record_error(type *t, const char *tail, const char *name) {
  // Takes the terminal back and flushes standard output before writing to the error stream, so the
  // message appears after output already made. The type is printed first and TAIL completes the
  // sentence through error, which does not return.
  target_terminal_ours();
  kvt_flush(kvt_stdout);
  if (t == nullptr)
    error(_("Type (null) is not a structure or union type"));
  fprintf_unfiltered(kvt_stderr, _("Type "));
  type_print(t, "", kvt_stderr, -1);
  if (name == nullptr)
    error(tail, "<null>");
  error(tail, name);
}

static type *lookup_struct_elt_type_1(type *t, const char *name, int refok, int noerr,
                                      int *dispp, int depth) {
  if (depth > max_wrapper_depth)
    return nullptr;
  if (name == nullptr)
    goto BadName;
  if (refok && t != nullptr) {
    // Strips pointers and references down to the record, with a bound so that a pointer type
    // leading back to itself still ends.
    for (int n = 0; n < 64; n++) {
      t = ada_check_typedef(t);
      if (TYPE_CODE(t) != TYPE_CODE_PTR && TYPE_CODE(t) != TYPE_CODE_REF)
        break;
      t = TYPE_TARGET_TYPE(t);
      if (t == nullptr)
        break;
    }
  }
  if (t == nullptr || (TYPE_CODE(t) != TYPE_CODE_STRUCT && TYPE_CODE(t) != TYPE_CODE_UNION)) {
    if (noerr)
      return nullptr;
    not_a_record_error(t, _(" is not a structure or union type"), name);
  }
  // Field types are read from the static fixed form of the record, since no object is at hand to
  // settle dynamic parts.
  t = to_static_fixed_type(t);
  for (int i = 0; i < TYPE_NFIELDS(t); i++) {
    const char *t_field_name = TYPE_FIELD_NAME(t, i);
    if (t_field_name == nullptr)
      continue;
    if (field_name_match(t_field_name, name)) {
      if (dispp != nullptr)
        *dispp += TYPE_FIELD_BITPOS(t, i) / 8;
      return ada_check_typedef(TYPE_FIELD_TYPE(t, i));
    }
    if (ada_is_wrapper_field(t, i)) {
      // Nested searches report into a local offset and with errors off. A wrapper without the name
      // thus leaves DISPP as it was, and the search can go on with the next field.
      int disp = 0;
      type *ft = lookup_struct_elt_type_1(TYPE_FIELD_TYPE(t, i), name, 0, 1, &disp, depth + 1);
      if (ft != nullptr) {
        if (dispp != nullptr)
          *dispp += disp + TYPE_FIELD_BITPOS(t, i) / 8;
        return ft;
      }
    } else if (ada_is_variant_part(t, i)) {
      type *field_type = ada_check_typedef(TYPE_FIELD_TYPE(t, i));
      if (TYPE_CODE(field_type) == TYPE_CODE_PTR)
        field_type = ada_check_typedef(TYPE_TARGET_TYPE(field_type));
      // Branches are tried from the last to the first, unlike in the value searches, which matters
      // when two branches have a component of the same name.
      for (int j = field_type == nullptr ? -1 : TYPE_NFIELDS(field_type) - 1; j >= 0; j--) {
        const char *v_field_name = TYPE_FIELD_NAME(field_type, j);
        if (v_field_name != nullptr && field_name_match(v_field_name, name))
          return ada_check_typedef(TYPE_FIELD_TYPE(field_type, j));
        int disp = 0;
        type *ft = lookup_struct_elt_type_1(TYPE_FIELD_TYPE(field_type, j), name, 0, 1, &disp,
                                            depth + 1);
        if (ft != nullptr) {
          if (dispp != nullptr)
            *dispp += disp + TYPE_FIELD_BITPOS(t, i) / 8;
          return ft;
        }
      }
    }
  }
BadName:
  if (noerr)
    return nullptr;
  // Reached at the outermost level when the caller wants an error; the nested calls pass NOERR and
  // return null above.
  not_a_record_error(t, _(" has no component named %s"), name);
}

type *ada_lookup_struct_elt_type(type *t, const char *name, int refok, int noerr, int *dispp) {
  return lookup_struct_elt_type_1(t, name, refok, noerr, dispp, 0);
}

// Takes a record, a reference to one, or a chain of pointers to one. T ends as the type of ARG and
// T1 as the record; where they are equal ARG is the record itself, otherwise ARG gives its
// address. NO_ERR turns a missing component or a non-record into null.
value *ada_value_struct_elt(value *arg, const char *name, int no_err) {
  type *t = ada_check_typedef(value_type(arg));
  type *t1 = t;
  if (TYPE_CODE(t) == TYPE_CODE_REF) {
    t1 = TYPE_TARGET_TYPE(t);
    if (t1 == nullptr)
      goto BadValue;
    t1 = ada_check_typedef(t1);
    // A reference to a pointer is loaded here so that the loop below starts from a plain pointer.
    // A reference directly to a record stays as it is, and its address is taken later.
    if (TYPE_CODE(t1) == TYPE_CODE_PTR) {
      arg = coerce_ref(arg);
      t = t1;
    }
  }
  for (int n = 0; TYPE_CODE(t) == TYPE_CODE_PTR; n++) {
    t1 = TYPE_TARGET_TYPE(t);
    if (t1 == nullptr || n > 64)
      goto BadValue;
    t1 = ada_check_typedef(t1);
    if (TYPE_CODE(t1) == TYPE_CODE_PTR) {
      // Dereferences while the target is still a pointer and stops one short of the record, so ARG
      // keeps the address that the code below needs.
      arg = value_ind(arg);
      t = t1;
    } else
      break;
  }
  if (TYPE_CODE(t1) != TYPE_CODE_STRUCT && TYPE_CODE(t1) != TYPE_CODE_UNION)
    goto BadValue;
  {
    value *v;
    if (t1 == t)
      v = ada_search_struct_field(name, arg, 0, t);
    else {
      CORE_ADDR address;
      if (TYPE_CODE(t) == TYPE_CODE_PTR)
        address = value_as_address(arg);
      else
        address = unpack_pointer(t, value_contents(arg));
      // The type is fixed for the object at this address before the field is looked up, since
      // discriminants and dynamic sizes decide where its components lie.
      t1 = ada_to_fixed_type(ada_get_base_type(t1), nullptr, address, nullptr, 1);
      type *field_type;
      int byte_offset, bit_offset, bit_size;
      if (!find_struct_field(name, t1, 0, &field_type, &byte_offset, &bit_offset, &bit_size,
                             nullptr))
        v = nullptr;
      else if (bit_size != 0) {
        value *whole = TYPE_CODE(t) == TYPE_CODE_REF ? ada_coerce_ref(arg) : ada_value_ind(arg);
        v = ada_value_primitive_packed_val(whole, nullptr, byte_offset, bit_offset, bit_size,
                                           field_type);
      } else
        v = value_at_lazy(field_type, address + byte_offset);
    }
    if (v != nullptr || no_err)
      return v;
    error(_("There is no member named %s."), name);
  }
BadValue:
  if (no_err)
    return nullptr;
  error(_("Attempt to extract a component of a value that is not a record."));
}

// ---- Aligners ----

int ada_is_aligner_type(type *t) {
  t = ada_check_typedef(t);
  if (t == nullptr)
    return 0;
  // Unless padding is trusted, a parallel "___XVS" type takes precedence: the record then is not
  // treated as an aligner, and ada_get_base_type finds the real type through that parallel type.
  if (!trust_pad_over_xvs && ada_find_parallel_type(t, "___XVS") != nullptr)
    return 0;
  // An aligner is a record with the single field "F", whose capital letter sets it apart from a
  // component the program declared.
  return TYPE_CODE(t) == TYPE_CODE_STRUCT && TYPE_NFIELDS(t) == 1 &&
         TYPE_FIELD_NAME(t, 0) != nullptr && strcmp(TYPE_FIELD_NAME(t, 0), "F") == 0;
}

type *ada_aligned_type(type *t) {
  // Aligners may be nested, so they are peeled until another type appears. This must peel the same
  // layers as ada_aligned_value_addr, or type and address would no longer belong together.
  for (int n = 0; n < max_wrapper_depth && ada_is_aligner_type(t); n++)
    t = TYPE_FIELD_TYPE(ada_check_typedef(t), 0);
  return ada_get_base_type(t);
}

const unsigned char *ada_aligned_value_addr(type *t, const unsigned char *valaddr) {
  for (int n = 0; n < max_wrapper_depth && ada_is_aligner_type(t); n++) {
    t = ada_check_typedef(t);
    // Adds the byte position of "F" at each layer: 8 bytes of padding outside and 4 inside move
    // the address by 12.
    valaddr += TYPE_FIELD_BITPOS(t, 0) / 8;
    t = TYPE_FIELD_TYPE(t, 0);
  }
  return valaddr;
}

// ---- Parallel types ----

// Fixing and printing a value look for the same parallel types by name
// each time, and most are not there: what a name finds for a type is kept
// with the object file owning the type, until another object file comes,
// whose symbols may answer.
namespace {

struct parallel_names {
  // Compared with the global counter to tell whether the answers in this map are still current. A
  // null in the map is an answer too: the name was looked up and not found.
  unsigned generation = 0;
  std::unordered_map<std::string, type *> found;
};

unsigned parallel_generation = 0;

void free_parallel_names(objfile *, void *datum) { delete static_cast<parallel_names *>(datum); }

// Records are made with new by adat_owner_data and deleted by the cleanup registered here, so the
// answers go away with the object file whose type addresses they use as keys.
const struct objfile_data *parallel_names_key =
    register_objfile_data_with_cleanup(nullptr, free_parallel_names);

// Just moves the counter on. Each map is emptied when it is next used, so there is no need to find
// them all when an object file arrives.
void forget_parallel_types(objfile *) { parallel_generation++; }

type *find_parallel_by_name(type *t, const char *name) {
  parallel_names *names = adat_owner_data<parallel_names>(t, parallel_names_key);
  std::string key;
  if (names == nullptr) {
    // The architecture's types (the integers that arithmetic yields among
    // them) last as long as it does, and what a name finds does not depend
    // on the type asking: their answers are kept by the name alone.
    static auto *arch_names = new parallel_names;
    names = arch_names;
  } else {
    // The key starts with the bytes of the type's address, and the name follows. A string holds
    // them with their length, so zero bytes in the address do no harm.
    key.assign(reinterpret_cast<const char *>(&t), sizeof t);
  }
  // Has to come before the lookup: a remembered null could otherwise hide a type that a newer
  // object file supplies.
  if (names->generation != parallel_generation) {
    names->found.clear();
    names->generation = parallel_generation;
  }
  key += name;
  auto it = names->found.find(key);
  if (it != names->found.end())
    return it->second;
  type *found = ada_find_any_type(name);
  names->found.emplace(std::move(key), found);
  return found;
}

} // namespace

// Until this has run, the counter stays still and remembered answers outlive the arrival of a new
// object file.
void _initialize_ada_types(void) { observer_attach_new_objfile(forget_parallel_types); }

type *ada_find_parallel_type_with_name(type *t, const char *name) {
  if (t == nullptr || name == nullptr)
    return nullptr;
  // A type with this information names its parallel types through a chain of descriptive types,
  // and the chain is searched by exact name. Types without it go directly to the search by name.
  if (TYPE_SPECIFIC_FIELD(t) == TYPE_SPECIFIC_KESH_STUFF && TYPE_KESH_STUFF(t) != nullptr) {
    // A descriptive-type chain that comes back on itself ends the walk.
    type *seen[64];
    int nseen = 0;
    type *d = TYPE_DESCRIPTIVE_TYPE(t);
    while (d != nullptr) {
      for (int i = 0; i < nseen; i++)
        if (seen[i] == d)
          goto not_on_chain;
      // The array also limits the length of the walk: a chain of more than 64 types is given up as
      // if the name were not on it.
      if (nseen == 64)
        goto not_on_chain;
      seen[nseen++] = d;
      const char *dn = ada_type_name(d);
      if (dn == nullptr) {
        warning(_("unexpected null name on descriptive type"));
        return nullptr;
      }
      if (strcmp(dn, name) == 0)
        return d;
      if (TYPE_SPECIFIC_FIELD(d) != TYPE_SPECIFIC_KESH_STUFF || TYPE_KESH_STUFF(d) == nullptr)
        break;
      d = TYPE_DESCRIPTIVE_TYPE(d);
    }
  not_on_chain:
    // For a constrained packed array the chain is not the last word and the name is still looked
    // up. For other types, absence from the chain means there is no parallel type.
    if (ada_is_constrained_packed_array_type(t))
      return find_parallel_by_name(t, name);
    return nullptr;
  }
  return find_parallel_by_name(t, name);
}

type *ada_find_parallel_type(type *t, const char *suffix) {
  const char *name = ada_type_name(t);
  if (name == nullptr)
    return nullptr;
  // The suffix is added to the full name, encoding included: "rec" with "___XVS" asks for
  // "rec___XVS". A type without a name has no parallel types.
  std::string full = std::string(name) + suffix;
  return ada_find_parallel_type_with_name(t, full.c_str());
}

type *ada_get_base_type(type *raw_type) {
  // Aligners are returned unchanged, as ada_aligned_type is what looks inside them. A result equal
  // to RAW_TYPE means that no other real type was found.
  if (raw_type == nullptr || TYPE_CODE(raw_type) != TYPE_CODE_STRUCT ||
      ada_is_aligner_type(raw_type))
    return raw_type;
  type *real_type_namer = ada_find_parallel_type(raw_type, "___XVS");
  if (real_type_namer == nullptr || TYPE_CODE(real_type_namer) != TYPE_CODE_STRUCT ||
      TYPE_NFIELDS(real_type_namer) != 1)
    return raw_type;
  type *ft = TYPE_FIELD_TYPE(real_type_namer, 0);
  // The single field points to the real type in one of two ways: a reference type leads to it
  // directly, otherwise the field's name is the name of the type to look up.
  if (ft != nullptr && TYPE_CODE(ft) == TYPE_CODE_REF)
    return TYPE_TARGET_TYPE(ft) != nullptr ? TYPE_TARGET_TYPE(ft) : raw_type;
  const char *fname = TYPE_FIELD_NAME(real_type_namer, 0);
  type *raw_real_type = fname == nullptr ? nullptr : ada_find_any_type(fname);
  return raw_real_type == nullptr ? raw_type : raw_real_type;
}

type *ada_parent_type(type *type0) {
  type *t = ada_check_typedef(type0);
  if (t == nullptr || TYPE_CODE(t) != TYPE_CODE_STRUCT)
    return nullptr;
  for (int i = 0; i < TYPE_NFIELDS(t); i++)
    if (ada_is_parent_field(t, i)) {
      type *parent = TYPE_FIELD_TYPE(t, i);
      // A parent whose place or size is dynamic is described by a pointer, so the pointer is
      // followed to reach the parent record.
      if (parent != nullptr && TYPE_CODE(parent) == TYPE_CODE_PTR)
        parent = TYPE_TARGET_TYPE(parent);
      return ada_check_typedef(ada_get_base_type(parent));
    }
  return nullptr;
}

// ---- Tagged types ----

int ada_is_tag_type(type *t) {
  if (t == nullptr || TYPE_CODE(t) != TYPE_CODE_PTR)
    return 0;
  const char *name = ada_type_name(TYPE_TARGET_TYPE(t));
  return name != nullptr && strcmp(name, "ada__tags__dispatch_table") == 0;
}

// A type is tagged if a "_tag" component can be found, and since wrappers are entered, a tag
// inherited from a parent counts. REFOK also lets pointers and references to such a record
// through.
int ada_is_tagged_type(type *t, int refok) {
  return ada_lookup_struct_elt_type(t, "_tag", refok, 1, nullptr) != nullptr;
}

type *ada_tag_type(value *val) {
  // Unlike ada_is_tagged_type this raises an error when there is no tag, so it is for values
  // already known to be tagged.
  return ada_lookup_struct_elt_type(value_type(val), "_tag", 1, 0, nullptr);
}

value *ada_value_tag(value *val) {
  return ada_value_struct_elt(val, "_tag", 0);
}

static const char *ada_tag_name_1(value *tag) {
  // One buffer for each of the two layouts. The name returned stays valid until the next call that
  // meets the same layout.
  static char buffers[2][1024];
  // Where the tag has a "tsd" component, the name is reached through it. Its absence selects the
  // second layout below.
  value *tsd = ada_value_struct_elt(tag, "tsd", 1);
  int layout = 0;
  value *name_val;
  if (tsd != nullptr)
    name_val = ada_value_struct_elt(tsd, "expanded_name", 1);
  else {
    layout = 1;
    // Looked up once for the inferior; dropped with it.
    ada_inferior_data *data = get_ada_inferior_data(current_inferior());
    if (data->tsd_type == nullptr)
      data->tsd_type = ada_find_any_type("ada__tags__type_specific_data");
    type *tsd_type = data->tsd_type;
    if (tsd_type == nullptr)
      return nullptr;
    value *p = value_cast(lookup_pointer_type(lookup_pointer_type(tsd_type)), tag);
    // In this layout the pointer to the type data lies one pointer before the address in the tag.
    // The tag is cast to a pointer to such pointers, stepped back by one and loaded.
    p = value_ind(value_ptradd(p, -1));
    name_val = ada_value_struct_elt(p, "expanded_name", 1);
  }
  if (name_val == nullptr)
    return nullptr;
  char *buf = buffers[layout];
  // Longer names are cut to 1023 characters, and the last byte is set to zero explicitly, so the
  // loop below ends inside the buffer.
  read_memory_string(value_as_address(name_val), buf, sizeof buffers[0] - 1);
  buf[sizeof buffers[0] - 1] = '\0';
  // Lower case is what the later lookup by encoded name needs: "PACK.REC" becomes "pack.rec".
  for (char *p = buf; *p != '\0'; p++)
    if (isalpha(static_cast<unsigned char>(*p)))
      *p = static_cast<char>(tolower(static_cast<unsigned char>(*p)));
  return buf;
}

const char *ada_tag_name(value *tag) {
  if (!ada_is_tag_type(value_type(tag)))
    return nullptr;
  const char *result = nullptr;
  // Reading the name touches the inferior's memory and may fail, for instance on an object not yet
  // initialised. The error is printed and turned into null so that the caller can go on without
  // the name.
  kvt_exception e = kvt_catch(uiout, mask_all, [&] { result = ada_tag_name_1(tag); });
  if (e.reason < 0) {
    exception_print(kvt_stderr, e);
    return nullptr;
  }
  return result;
}

type *type_from_tag(value *tag) {
  const char *name = ada_tag_name(tag);
  if (name == nullptr)
    return nullptr;
  // The tag gives the name in source form, with dots, while types are found by their encoded name.
  // Null means the tag had no readable name or no such type is known.
  return ada_find_any_type(ada_encode(name));
}

// Answers whether TYPE0 is to be preferred to TYPE1. The order of the tests is the ranking: a type
// over none, non-void over void, named over unnamed, then packed arrays, array descriptors and
// "___XR" types. Equal candidates mostly give 0, so the test is not symmetric and the order of the
// arguments matters.
int ada_prefer_type(type *type0, type *type1) {
  if (type1 == nullptr)
    return 1;
  if (type0 == nullptr)
    return 0;
  if (TYPE_CODE(type1) == TYPE_CODE_VOID)
    return 1;
  if (TYPE_CODE(type0) == TYPE_CODE_VOID)
    return 0;
  if (TYPE_NAME(type1) == nullptr && TYPE_NAME(type0) != nullptr)
    return 1;
  if (ada_is_constrained_packed_array_type(type0))
    return 1;
  if (ada_is_array_descriptor_type(type0) && !ada_is_array_descriptor_type(type1))
    return 1;
  const char *n0 = type_name_no_tag(type0), *n1 = type_name_no_tag(type1);
  if (n0 != nullptr && strstr(n0, "___XR") != nullptr &&
      (n1 == nullptr || strstr(n1, "___XR") == nullptr))
    return 1;
  return 0;
}
