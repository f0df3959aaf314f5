// Ada arrays: thick and thin array descriptors, their bounds, index-type
// descriptions, coercion to simple arrays, and packed arrays with the bit
// moving and unpacking in the target's bit order.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kvt/ada/ada-types-internal.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/cp/cp-valops.h"
#include "kvt/lang/valprint.h"
#include "kvt/target/target.h"
#include "kvt/value/kvttypes.h"
#include "kvt/value/value.h"

static const char *bound_name[] = {"LB0", "UB0", "LB1", "UB1", "LB2", "UB2", "LB3", "UB3",
                                   "LB4", "UB4", "LB5", "UB5", "LB6", "UB6", "LB7", "UB7"};
static constexpr int max_bound_dims = 8;

int adat_bits_big_endian(type *t) {
  kvtarch *arch = get_type_arch(t);
  return arch != nullptr && kvtarch_byte_order(arch) == OXL_ENDIAN_BIG;
}

// ---- Descriptors ----

type *desc_base_type(type *t) {
  if (t == nullptr)
    return nullptr;
  t = ada_check_typedef(t);
  if (t != nullptr && (TYPE_CODE(t) == TYPE_CODE_PTR || TYPE_CODE(t) == TYPE_CODE_REF))
    return ada_check_typedef(TYPE_TARGET_TYPE(t));
  return t;
}

static int ends_with(const char *s, const char *suffix) {
  size_t n = strlen(s), m = strlen(suffix);
  return n >= m && strcmp(s + n - m, suffix) == 0;
}

int is_thin_pntr(type *t) {
  type *b = desc_base_type(t);
  const char *name = ada_type_name(b);
  return name != nullptr && (ends_with(name, "___XUT") || ends_with(name, "___XUT___XVE"));
}

int is_thick_pntr(type *t) {
  t = desc_base_type(t);
  return t != nullptr && TYPE_CODE(t) == TYPE_CODE_STRUCT &&
         lookup_struct_elt_type(t, "P_BOUNDS", 1) != nullptr;
}

type *thin_descriptor_type(type *t) {
  type *base = desc_base_type(t);
  if (base == nullptr)
    return nullptr;
  const char *name = ada_type_name(base);
  if (name != nullptr && ends_with(name, "___XVE"))
    return base;
  type *alt = ada_find_parallel_type(base, "___XVE");
  return alt == nullptr ? base : alt;
}

type *desc_bounds_type(type *t) {
  t = desc_base_type(t);
  if (t == nullptr)
    return nullptr;
  if (is_thin_pntr(t)) {
    t = thin_descriptor_type(t);
    if (t == nullptr)
      return nullptr;
    type *r = lookup_struct_elt_type(t, "BOUNDS", 1);
    return r == nullptr ? nullptr : ada_check_typedef(r);
  }
  if (TYPE_CODE(t) == TYPE_CODE_STRUCT) {
    type *r = lookup_struct_elt_type(t, "P_BOUNDS", 1);
    if (r != nullptr && TYPE_TARGET_TYPE(ada_check_typedef(r)) != nullptr)
      return ada_check_typedef(TYPE_TARGET_TYPE(ada_check_typedef(r)));
  }
  return nullptr;
}

type *desc_data_target_type(type *t) {
  t = desc_base_type(t);
  if (t == nullptr)
    return nullptr;
  if (is_thin_pntr(t)) {
    type *d = thin_descriptor_type(t);
    if (d == nullptr || TYPE_NFIELDS(d) < 2)
      return nullptr;
    return desc_base_type(TYPE_FIELD_TYPE(d, 1));
  }
  if (is_thick_pntr(t)) {
    type *data_type = lookup_struct_elt_type(t, "P_ARRAY", 1);
    if (data_type != nullptr && TYPE_CODE(ada_check_typedef(data_type)) == TYPE_CODE_PTR)
      return ada_check_typedef(TYPE_TARGET_TYPE(ada_check_typedef(data_type)));
  }
  return nullptr;
}

int desc_arity(type *t) {
  t = desc_base_type(t);
  return t == nullptr ? 0 : TYPE_NFIELDS(t) / 2;
}

int ada_is_array_descriptor_type(type *t) {
  type *data_type = desc_data_target_type(t);
  if (t == nullptr)
    return 0;
  t = ada_check_typedef(t);
  return data_type != nullptr && TYPE_CODE(data_type) == TYPE_CODE_ARRAY &&
         desc_arity(desc_bounds_type(t)) > 0;
}

int ada_is_bogus_array_descriptor(type *t) {
  return t != nullptr && TYPE_CODE(t) == TYPE_CODE_STRUCT &&
         (lookup_struct_elt_type(t, "P_BOUNDS", 1) != nullptr ||
          lookup_struct_elt_type(t, "P_ARRAY", 1) != nullptr) &&
         !ada_is_array_descriptor_type(t);
}

int ada_is_simple_array_type(type *t) {
  if (t == nullptr)
    return 0;
  t = ada_check_typedef(t);
  return TYPE_CODE(t) == TYPE_CODE_ARRAY ||
         (TYPE_CODE(t) == TYPE_CODE_PTR && TYPE_TARGET_TYPE(t) != nullptr &&
          TYPE_CODE(ada_check_typedef(TYPE_TARGET_TYPE(t))) == TYPE_CODE_ARRAY);
}

int ada_is_direct_array_type(type *t) {
  if (t == nullptr)
    return 0;
  t = ada_check_typedef(t);
  return TYPE_CODE(t) == TYPE_CODE_ARRAY || ada_is_array_descriptor_type(t);
}

int ada_is_array_type(type *t) {
  for (int n = 0; t != nullptr && n < 64 &&
                  (TYPE_CODE(t) == TYPE_CODE_PTR || TYPE_CODE(t) == TYPE_CODE_REF);
       n++)
    t = TYPE_TARGET_TYPE(t);
  return ada_is_direct_array_type(t);
}

int ada_is_packed_array_type(type *t) {
  if (t == nullptr)
    return 0;
  t = desc_base_type(t);
  const char *name = ada_type_name(t);
  return name != nullptr && strstr(name, "___XP") != nullptr;
}

int ada_is_constrained_packed_array_type(type *t) {
  return ada_is_packed_array_type(t) && !ada_is_array_descriptor_type(t);
}

int ada_is_unconstrained_packed_array_type(type *t) {
  return ada_is_packed_array_type(t) && ada_is_array_descriptor_type(t);
}

value *desc_bounds(value *arr) {
  type *t = ada_check_typedef(value_type(arr));
  if (is_thin_pntr(t)) {
    type *bounds_type = desc_bounds_type(thin_descriptor_type(t));
    if (bounds_type == nullptr)
      error(_("Bad KESH array descriptor"));
    LONGEST addr;
    if (TYPE_CODE(t) == TYPE_CODE_PTR)
      addr = value_as_long(arr);
    else
      addr = value_address(arr);
    return value_from_longest(lookup_pointer_type(bounds_type),
                              addr - TYPE_LENGTH(bounds_type));
  }
  if (is_thick_pntr(t)) {
    value *p_bounds = value_struct_elt(&arr, nullptr, "P_BOUNDS", nullptr,
                                       _("Bad KESH array descriptor"));
    type *p_bounds_type = value_type(p_bounds);
    if (p_bounds_type != nullptr && TYPE_CODE(p_bounds_type) == TYPE_CODE_PTR) {
      type *target = TYPE_TARGET_TYPE(p_bounds_type);
      if (target != nullptr && TYPE_STUB(target))
        p_bounds = value_cast(lookup_pointer_type(ada_check_typedef(target)), p_bounds);
      return p_bounds;
    }
    error(_("Bad KESH array descriptor"));
  }
  return nullptr;
}

value *desc_data(value *arr) {
  type *t = value_type(arr);
  if (is_thin_pntr(t)) {
    type *data_type = lookup_pointer_type(desc_data_target_type(t));
    if (TYPE_CODE(ada_check_typedef(t)) == TYPE_CODE_PTR)
      return value_cast(data_type, arr);
    return value_from_longest(data_type, value_address(arr));
  }
  if (is_thick_pntr(t))
    return value_struct_elt(&arr, nullptr, "P_ARRAY", nullptr, _("Bad KESH array descriptor"));
  return nullptr;
}

static value *desc_one_bound(value *bounds, int i, int which) {
  int k = 2 * (i - 1) + which;
  if (k < 0 || k >= 2 * max_bound_dims)
    error(_("Bad KESH array descriptor bounds"));
  return value_struct_elt(&bounds, nullptr, bound_name[k], nullptr,
                          _("Bad KESH array descriptor bounds"));
}

// The field of bound WHICH (0 lower, 1 upper) of dimension I (from 1) in
// the bounds record of descriptor type T, or -1.
static int bound_field_index(type *t, int i, int which) {
  int k = 2 * (i - 1) + which;
  if (k < 0 || k >= 2 * max_bound_dims)
    error(_("Bad KESH array descriptor bounds"));
  type *b = desc_base_type(desc_bounds_type(t));
  if (b == nullptr || TYPE_CODE(b) != TYPE_CODE_STRUCT)
    error(_("Bad KESH array descriptor bounds"));
  int f = ada_get_field_index(b, bound_name[k], 1);
  if (f < 0)
    error(_("Bad KESH array descriptor bounds"));
  return f;
}

int desc_bound_bitpos(type *t, int i, int which) {
  type *b = desc_base_type(desc_bounds_type(t));
  return TYPE_FIELD_BITPOS(b, bound_field_index(t, i, which));
}

int desc_bound_bitsize(type *t, int i, int which) {
  type *b = desc_base_type(desc_bounds_type(t));
  int f = bound_field_index(t, i, which);
  if (TYPE_FIELD_BITSIZE(b, f) > 0)
    return TYPE_FIELD_BITSIZE(b, f);
  return 8 * TYPE_LENGTH(ada_check_typedef(TYPE_FIELD_TYPE(b, f)));
}

// ---- Whole arrays ----

int ada_array_arity(type *t) {
  if (t == nullptr)
    return 0;
  t = desc_base_type(t);
  if (t == nullptr)
    return 0;
  if (TYPE_CODE(t) == TYPE_CODE_STRUCT)
    return desc_arity(desc_bounds_type(t));
  int arity = 0;
  while (t != nullptr && TYPE_CODE(t) == TYPE_CODE_ARRAY) {
    arity++;
    t = ada_check_typedef(TYPE_TARGET_TYPE(t));
  }
  return arity;
}

type *ada_array_element_type(type *t, int nindices) {
  t = desc_base_type(t);
  if (t == nullptr)
    return nullptr;
  if (TYPE_CODE(t) == TYPE_CODE_STRUCT) {
    int k = ada_array_arity(t);
    if (k == 0)
      return nullptr;
    type *p_array_type = desc_data_target_type(t);
    if (nindices >= 0 && k > nindices)
      k = nindices;
    while (k > 0 && p_array_type != nullptr) {
      p_array_type = ada_check_typedef(TYPE_TARGET_TYPE(p_array_type));
      k--;
    }
    return p_array_type;
  }
  if (TYPE_CODE(t) == TYPE_CODE_ARRAY) {
    while (nindices != 0 && t != nullptr && TYPE_CODE(t) == TYPE_CODE_ARRAY) {
      t = TYPE_TARGET_TYPE(t);
      nindices--;
    }
    return t;
  }
  return nullptr;
}

type *ada_index_type(type *t, int n, const char *name) {
  t = desc_base_type(t);
  if (n < 1 || n > ada_array_arity(t))
    error(_("invalid dimension number to '%s"), name);
  if (ada_is_simple_array_type(t)) {
    for (int i = 1; i < n; i++)
      t = ada_check_typedef(TYPE_TARGET_TYPE(t));
    type *result_type = TYPE_TARGET_TYPE(TYPE_INDEX_TYPE(t));
    if (result_type == nullptr || TYPE_CODE(check_typedef(result_type)) == TYPE_CODE_UNDEF)
      return nullptr;
    return result_type;
  }
  type *bounds = desc_base_type(desc_bounds_type(t));
  type *result = nullptr;
  if (bounds != nullptr && TYPE_CODE(bounds) == TYPE_CODE_STRUCT && n <= max_bound_dims)
    result = lookup_struct_elt_type(bounds, bound_name[2 * (n - 1)], 1);
  if (result == nullptr)
    error(_("attempt to take bound of something that is not an array"));
  return result;
}

LONGEST ada_array_bound_from_type(type *arr_type, int n, int which) {
  kvt_assert(which == 0 || which == 1);
  if (ada_is_constrained_packed_array_type(arr_type))
    arr_type = decode_constrained_packed_array_type(arr_type);
  if (arr_type == nullptr || !ada_is_simple_array_type(arr_type))
    return -which;
  type *t = ada_check_typedef(arr_type);
  if (TYPE_CODE(t) == TYPE_CODE_PTR)
    t = ada_check_typedef(TYPE_TARGET_TYPE(t));
  type *elt = t;
  for (int i = 1; i < n && elt != nullptr && TYPE_CODE(elt) == TYPE_CODE_ARRAY; i++)
    elt = ada_check_typedef(TYPE_TARGET_TYPE(elt));
  if (elt == nullptr || TYPE_CODE(elt) != TYPE_CODE_ARRAY)
    return -which;
  type *index_type_desc = ada_find_parallel_type(t, "___XA");
  ada_fixup_array_indexes_type(index_type_desc);
  type *index_type;
  if (index_type_desc != nullptr && n - 1 < TYPE_NFIELDS(index_type_desc))
    index_type = to_fixed_range_type(TYPE_FIELD_TYPE(index_type_desc, n - 1), nullptr);
  else
    index_type = TYPE_INDEX_TYPE(elt);
  index_type = check_typedef(index_type);
  if (!discrete_type_p(index_type) && TYPE_CODE(index_type) != TYPE_CODE_CHAR)
    return -which;
  return which == 0 ? ada_discrete_type_low_bound(index_type)
                    : ada_discrete_type_high_bound(index_type);
}

static value *decode_packed_value(value *arr) {
  for (int n = 0; n < 8 && ada_is_constrained_packed_array_type(value_type(arr)); n++)
    arr = decode_constrained_packed_array(arr);
  return arr;
}

LONGEST ada_array_bound(value *arr, int n, int which) {
  arr = decode_packed_value(arr);
  type *arr_type = value_type(arr);
  if (ada_is_simple_array_type(arr_type))
    return ada_array_bound_from_type(arr_type, n, which);
  return value_as_long(desc_one_bound(desc_bounds(arr), n, which));
}

LONGEST ada_array_length(value *arr, int n) {
  arr = decode_packed_value(arr);
  type *arr_type = ada_check_typedef(value_type(arr));
  if (ada_is_simple_array_type(arr_type))
    return ada_array_bound_from_type(arr_type, n, 1) - ada_array_bound_from_type(arr_type, n, 0) +
           1;
  return value_as_long(desc_one_bound(desc_bounds(arr), n, 1)) -
         value_as_long(desc_one_bound(desc_bounds(arr), n, 0)) + 1;
}

value *empty_array(type *arr_type, int low) {
  type *arr_type0 = ada_check_typedef(arr_type);
  type *index_type = create_range_type(alloc_type_copy(arr_type0),
                                       TYPE_TARGET_TYPE(TYPE_INDEX_TYPE(arr_type0)), low, low - 1);
  type *elt_type = ada_array_element_type(arr_type0, 1);
  return allocate_value(create_array_type(alloc_type_copy(arr_type0), elt_type, index_type));
}

type *ada_type_of_array(value *arr, int bounds) {
  if (ada_is_constrained_packed_array_type(value_type(arr)))
    return decode_constrained_packed_array_type(value_type(arr));
  if (!ada_is_array_descriptor_type(value_type(arr)))
    return value_type(arr);
  if (!bounds) {
    type *array_type = ada_check_typedef(desc_data_target_type(value_type(arr)));
    if (ada_is_unconstrained_packed_array_type(value_type(arr)) && TYPE_NFIELDS(array_type) > 0)
      TYPE_FIELD_BITSIZE(array_type, 0) = decode_packed_array_bitsize(value_type(arr));
    return array_type;
  }
  type *elt_type = ada_array_element_type(value_type(arr), -1);
  int arity = ada_array_arity(value_type(arr));
  if (elt_type == nullptr || arity == 0)
    return ada_check_typedef(value_type(arr));
  value *descriptor = desc_bounds(arr);
  if (value_as_long(descriptor) == 0)
    return nullptr;
  long bitsize = ada_is_unconstrained_packed_array_type(value_type(arr))
                     ? decode_packed_array_bitsize(value_type(arr))
                     : 0;
  while (arity > 0) {
    type *range_type = alloc_type_copy(value_type(arr));
    type *array_type = alloc_type_copy(value_type(arr));
    value *low = desc_one_bound(descriptor, arity, 0);
    value *high = desc_one_bound(descriptor, arity, 1);
    arity--;
    create_range_type(range_type, value_type(low), longest_to_int(value_as_long(low)),
                      longest_to_int(value_as_long(high)));
    elt_type = create_array_type(array_type, elt_type, range_type);
    if (bitsize > 0)
      TYPE_FIELD_BITSIZE(elt_type, 0) = static_cast<unsigned>(bitsize);
  }
  return lookup_pointer_type(elt_type);
}

type *ada_coerce_to_simple_array_type(type *t) {
  if (ada_is_constrained_packed_array_type(t))
    return decode_constrained_packed_array_type(t);
  if (ada_is_array_descriptor_type(t))
    return ada_check_typedef(desc_data_target_type(t));
  return t;
}

value *ada_coerce_to_simple_array_ptr(value *arr) {
  if (ada_is_array_descriptor_type(value_type(arr))) {
    type *arrType = ada_type_of_array(arr, 1);
    if (arrType == nullptr)
      return nullptr;
    return value_cast(arrType, value_copy(desc_data(arr)));
  }
  if (ada_is_constrained_packed_array_type(value_type(arr)))
    return decode_constrained_packed_array(arr);
  return arr;
}

value *ada_coerce_to_simple_array(value *arr) {
  if (ada_is_array_descriptor_type(value_type(arr))) {
    value *arrVal = ada_coerce_to_simple_array_ptr(arr);
    if (arrVal == nullptr)
      error(_("Bounds unavailable for null array pointer."));
    ada_check_size(TYPE_TARGET_TYPE(value_type(arrVal)));
    return value_ind(arrVal);
  }
  if (ada_is_constrained_packed_array_type(value_type(arr)))
    return decode_constrained_packed_array(arr);
  return arr;
}

void ada_fixup_array_indexes_type(type *index_desc_type) {
  if (index_desc_type == nullptr)
    return;
  kvt_assert(TYPE_NFIELDS(index_desc_type) > 0);
  type *t0 = TYPE_FIELD_TYPE(index_desc_type, 0);
  const char *f0 = TYPE_FIELD_NAME(index_desc_type, 0);
  if (t0 != nullptr && TYPE_NAME(t0) != nullptr && f0 != nullptr && strcmp(TYPE_NAME(t0), f0) == 0)
    return;
  for (int i = 0; i < TYPE_NFIELDS(index_desc_type); i++) {
    const char *name = TYPE_FIELD_NAME(index_desc_type, i);
    type *raw_type = name == nullptr ? nullptr : ada_find_any_type(name);
    if (raw_type != nullptr)
      TYPE_FIELD_TYPE(index_desc_type, i) = ada_check_typedef(raw_type);
  }
}

// ---- Packed arrays ----

static const char *packed_type_name(type *t) {
  const char *raw_name = ada_type_name(ada_check_typedef(t));
  if (raw_name == nullptr)
    raw_name = ada_type_name(desc_base_type(t));
  return raw_name;
}

long decode_packed_array_bitsize(type *t) {
  const char *raw_name = packed_type_name(t);
  if (raw_name == nullptr)
    return 0;
  const char *tail = strstr(raw_name, "___XP");
  long bits = -1;
  // The size is the element's: anything past 64 bits or unreadable is a
  // name this reader does not understand.
  if (tail != nullptr && isdigit(static_cast<unsigned char>(tail[5]))) {
    errno = 0;
    char *end;
    bits = strtol(tail + 5, &end, 10);
    if (errno != 0)
      bits = -1;
  }
  if (bits < 0 || bits > 64) {
    lim_warning(_("could not understand bit size information on packed array"));
    return 0;
  }
  return bits;
}

static type *constrained_packed_array_type(type *t, long *elt_bits) {
  t = ada_check_typedef(t);
  if (TYPE_CODE(t) != TYPE_CODE_ARRAY)
    return t;
  type *new_elt_type = constrained_packed_array_type(ada_check_typedef(TYPE_TARGET_TYPE(t)),
                                                     elt_bits);
  long elt_size = *elt_bits;
  LONGEST low_bound, high_bound;
  if (get_discrete_bounds(TYPE_INDEX_TYPE(t), &low_bound, &high_bound) < 0)
    low_bound = high_bound = 0;
  if (high_bound < low_bound) {
    *elt_bits = 0;
  } else {
    // Counts and sizes from a name or the bounds are checked: a packed
    // array past the object limit has no sound size.
    __int128 bits = static_cast<__int128>(*elt_bits) * (static_cast<__int128>(high_bound) - low_bound + 1);
    if (bits > static_cast<__int128>(varsize_limit) * 8)
      error(_("object size is larger than varsize-limit"));
    *elt_bits = static_cast<long>(bits);
  }
  // Decoded for every value of the type: the same decoding is shared.
  fixed_type_key key('P');
  key.add(t).add(new_elt_type).add(elt_size);
  if (type *shared = adat_shared_fixed_type(t, key))
    return shared;
  type *new_type = alloc_type_copy(t);
  create_array_type(new_type, new_elt_type, TYPE_INDEX_TYPE(t));
  TYPE_FIELD_BITSIZE(new_type, 0) = static_cast<unsigned>(elt_size);
  TYPE_NAME(new_type) = TYPE_NAME(t);
  TYPE_LENGTH(new_type) = static_cast<unsigned>((*elt_bits + 7) / 8);
  TYPE_FIXED_INSTANCE_P(new_type) = 1;
  return adat_share_fixed_type(t, key, new_type);
}

type *decode_constrained_packed_array_type(type *t) {
  const char *raw_name = packed_type_name(t);
  if (raw_name == nullptr)
    return nullptr;
  const char *tail = strstr(raw_name, "___XP");
  std::string name = tail == nullptr ? std::string(raw_name) : std::string(raw_name, tail);
  type *shadow_type = ada_find_parallel_type_with_name(desc_base_type(t), name.c_str());
  if (shadow_type == nullptr) {
    lim_warning(_("could not find bounds information on packed array"));
    return nullptr;
  }
  shadow_type = check_typedef(shadow_type);
  if (TYPE_CODE(shadow_type) != TYPE_CODE_ARRAY) {
    lim_warning(_("could not understand bounds information on packed array"));
    return nullptr;
  }
  long bits = decode_packed_array_bitsize(t);
  return constrained_packed_array_type(shadow_type, &bits);
}

value *decode_constrained_packed_array(value *arr) {
  arr = ada_coerce_ref(arr);
  if (TYPE_CODE(ada_check_typedef(value_type(arr))) == TYPE_CODE_PTR)
    arr = value_ind(arr);
  type *t = decode_constrained_packed_array_type(value_type(arr));
  if (t == nullptr)
    error(_("can't unpack array"));
  if (adat_bits_big_endian(value_type(arr)) && ada_is_modular_type(value_type(arr))) {
    ULONGEST mod = ada_modulus(value_type(arr)) - 1;
    int bit_size = 0;
    while (mod > 0) {
      bit_size++;
      mod >>= 1;
    }
    int bit_pos = static_cast<int>(8 * TYPE_LENGTH(value_type(arr))) - bit_size;
    if (bit_pos < 0)
      bit_pos = 0;
    arr = ada_value_primitive_packed_val(arr, nullptr, bit_pos / 8, bit_pos % 8, bit_size, t);
  }
  return coerce_unspec_val_to_type(arr, t);
}

void ada_unpack_bits(unsigned char *unpacked, int len, int is_scalar, const unsigned char *bytes,
                     int bit_offset, int bit_size, int is_signed, int big_endian) {
  int src_len = (bit_size + bit_offset + 7) / 8;
  int delta = big_endian ? -1 : 1;
  if (bit_size == 0 || src_len == 0) {
    memset(unpacked, 0, len);
    return;
  }
  int src_idx, unusedLS, accumSize, targ, nbytes;
  unsigned char sign = 0;
  if (big_endian) {
    src_idx = src_len - 1;
    if (is_signed && ((bytes[0] << bit_offset) & 0x80))
      sign = 0xff;
    unusedLS = (8 - (bit_size + bit_offset) % 8) % 8;
    if (!is_scalar) {
      accumSize = (8 - bit_size % 8) % 8;
      targ = (bit_size + 7) / 8 - 1;
      nbytes = (bit_size + 7) / 8;
    } else {
      accumSize = 0;
      targ = len - 1;
      nbytes = len;
    }
  } else {
    int sign_bit_offset = (bit_size + bit_offset - 1) % 8;
    src_idx = 0;
    unusedLS = bit_offset;
    accumSize = 0;
    if (is_signed && (bytes[src_len - 1] & (1 << sign_bit_offset)))
      sign = 0xff;
    targ = 0;
    nbytes = len;
  }
  if (nbytes > len)
    nbytes = len;
  unsigned long accum = 0;
  int written = 0;
  int left = bit_size;
  while (left > 0) {
    int chunk_size = 8 - unusedLS;
    int unusedMSMask = (1 << (left >= 8 ? 8 : left)) - 1;
    accum |= (((bytes[src_idx] >> unusedLS) & unusedMSMask) | (sign & ~unusedMSMask & 0xff))
             << accumSize;
    accumSize += chunk_size;
    while (accumSize >= 8) {
      if (written < nbytes && targ >= 0 && targ < len) {
        unpacked[targ] = static_cast<unsigned char>(accum & 0xff);
        written++;
      }
      accum >>= 8;
      accumSize -= 8;
      targ += delta;
    }
    left -= chunk_size;
    unusedLS = 0;
    src_idx += delta;
  }
  bool first = true;
  while (written < nbytes && targ >= 0 && targ < len) {
    if (first) {
      accum |= static_cast<unsigned long>(sign) << accumSize;
      unpacked[targ] = static_cast<unsigned char>(accum & 0xff);
      first = false;
    } else
      unpacked[targ] = sign;
    written++;
    targ += delta;
  }
}

value *ada_value_primitive_packed_val(value *obj, const unsigned char *valaddr, long offset,
                                      int bit_offset, int bit_size, type *t) {
  int big_endian = adat_bits_big_endian(t);
  t = ada_check_typedef(t);
  if (bit_size < 0 || bit_offset < 0 || offset < 0)
    error(_("Invalid packed field."));
  long src_len = (static_cast<long>(bit_size) + bit_offset + 7) / 8;
  std::vector<unsigned char> src;
  value *v;
  if (obj == nullptr) {
    v = allocate_value(t);
    src.assign(valaddr + offset, valaddr + offset + src_len);
  } else if (VALUE_LVAL(obj) == lval_memory && value_lazy(obj)) {
    v = allocate_value(t);
    src.resize(src_len);
    read_memory(value_address(obj) + offset, src.data(), src_len);
  } else {
    v = allocate_value(t);
    // Only the bytes the value has: past its contents a value in memory
    // reads the target, any other fails rather than read beyond.
    long have = static_cast<long>(TYPE_LENGTH(value_type(obj)));
    src.resize(src_len);
    if (offset + src_len <= have)
      memcpy(src.data(), value_contents(obj) + offset, src_len);
    else if (VALUE_LVAL(obj) == lval_memory)
      read_memory(value_address(obj) + offset, src.data(), src_len);
    else
      error(_("Packed field lies outside its value."));
  }
  if (obj != nullptr) {
    set_value_component_location(v, obj);
    set_value_address(v, value_address(obj) + offset);
    set_value_bitpos(v, bit_offset + value_bitpos(obj));
    set_value_bitsize(v, bit_size);
    if (value_bitpos(v) >= 8) {
      set_value_address(v, value_address(v) + 1);
      set_value_bitpos(v, value_bitpos(v) - 8);
    }
  } else
    set_value_bitsize(v, bit_size);
  enum type_code code = TYPE_CODE(t);
  int is_scalar = !(code == TYPE_CODE_ARRAY || code == TYPE_CODE_STRUCT || code == TYPE_CODE_UNION);
  ada_unpack_bits(value_contents_raw(v), TYPE_LENGTH(t), is_scalar, src.data(), bit_offset,
                  bit_size, has_negatives(t), big_endian);
  return v;
}

void move_bits(unsigned char *target, int targ_offset, const unsigned char *source,
               int src_offset, int n, int big_endian) {
  // One bit at a time in the numbering of the given order: plain, and it
  // reads only the bytes that hold bits of the field.
  for (int k = 0; k < n; k++) {
    int s = src_offset + k, d = targ_offset + k;
    int sbit = big_endian ? 7 - s % 8 : s % 8;
    int dbit = big_endian ? 7 - d % 8 : d % 8;
    int bit = (source[s / 8] >> sbit) & 1;
    target[d / 8] = static_cast<unsigned char>((target[d / 8] & ~(1 << dbit)) | (bit << dbit));
  }
}
