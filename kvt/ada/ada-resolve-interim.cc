// Interim forms of the Ada language record's, name coding's, lookup's and
// type modules' services, in the shape of the real ones, for the
// expression modules until those land.  Lookups find at most one symbol;
// nothing is a renaming; names are encoded by folding case and dots only.
#include "kvt/ada/ada-resolve-interim.h"

#include <cstring>
#include <string>

#include "kvt/ada/ada-eval.h"
#include "kvt/exceptions.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/symtab.h"
#include "kvt/utils.h"
#include "kvt/cp/cp-valops.h"
#include "kvt/value/kvttypes.h"
#include "kvt/value/value.h"

namespace ada_interim {

int varsize_limit = 65536;

// The result points into one static buffer, so the next call overwrites it and a caller that needs
// two encoded names must copy the first. Each dot becomes two underscores and other characters are
// copied as they are: "pkg.proc" gives "pkg__proc".
const char *ada_encode(const char *decoded) {
  static std::string buf;
  buf.clear();
  for (const char *p = decoded; *p != '\0'; p++) {
    if (*p == '.')
      buf += "__";
    else
      buf += *p;
  }
  return buf.c_str();
}

// No buffer is involved here: the caller gets its own pointer back, valid for as long as its
// argument is.
const char *ada_decode(const char *encoded) { return encoded; }

// The table is indexed by distance from OP_ATR_FIRST, plus one because slot 0 holds the answer for
// opcodes outside the attribute range. OP_ATR_LENGTH lies 2 after OP_ATR_FIRST, so it reads
// names[3], "length". The order of the strings must follow the order of the OP_ATR_ enumerators.
const char *ada_attribute_name(enum exp_opcode op) {
  static const char *const names[] = {"<?>", "first", "last", "length", "image", "max",
                                      "min", "modulus", "pos", "size", "tag", "val"};
  if (op >= static_cast<int>(OP_ATR_FIRST) && op <= static_cast<int>(OP_ATR_VAL))
    return names[static_cast<int>(op) - static_cast<int>(OP_ATR_FIRST) + 1];
  return names[0];
}

// The returned names carry their double quotes as part of the string, since that is how operator
// functions are looked up. Unary and binary plus share one name, as do the two minuses; the
// argument count tells them apart when candidates are matched. An opcode not listed raises an
// error, so a caller must pass operators from this list.
const char *ada_decoded_op_name(enum exp_opcode op) {
  switch (static_cast<int>(op)) {
  case BINOP_ADD: case UNOP_PLUS: return "\"+\"";
  case BINOP_SUB: case UNOP_NEG: return "\"-\"";
  case BINOP_MUL: return "\"*\"";
  case BINOP_DIV: return "\"/\"";
  case BINOP_MOD: return "\"mod\"";
  case BINOP_REM: return "\"rem\"";
  case BINOP_EXP: return "\"**\"";
  case BINOP_LESS: return "\"<\"";
  case BINOP_LEQ: return "\"<=\"";
  case BINOP_GTR: return "\">\"";
  case BINOP_GEQ: return "\">=\"";
  case BINOP_EQUAL: return "\"=\"";
  case BINOP_NOTEQUAL: return "\"/=\"";
  case BINOP_BITWISE_AND: return "\"and\"";
  case BINOP_BITWISE_IOR: return "\"or\"";
  case BINOP_BITWISE_XOR: return "\"xor\"";
  case BINOP_CONCAT: return "\"&\"";
  case UNOP_ABS: return "\"abs\"";
  case UNOP_LOGICAL_NOT: return "\"not\"";
  default: error(_("Could not find operator name for opcode"));
  }
}

int ada_lookup_symbol_list(const char *name, const block *blk, domain_enum domain,
                           std::vector<ada_symbol_info> *results) {
  // Clearing first means that entries from an earlier use of the vector cannot be counted in the
  // return value.
  results->clear();
  symbol *sym = lookup_symbol(name, blk, domain, nullptr);
  // block_found is left behind by the lookup just made, so it has to be read before any other
  // lookup is done.
  if (sym != nullptr)
    results->push_back({sym, block_found});
  return static_cast<int>(results->size());
}

symbol *ada_lookup_symbol(const char *name, const block *blk, domain_enum domain,
                          int *is_a_field_of_this) {
  return lookup_symbol(name, blk, domain, is_a_field_of_this);
}

void ada_lookup_encoded_symbol(const char *name, const block *blk, domain_enum domain,
                               ada_symbol_info *info) {
  info->sym = lookup_symbol(name, blk, domain, nullptr);
  // On a miss the block is set to null too, so that a block left over from an earlier lookup is
  // not paired with no symbol.
  info->block = info->sym != nullptr ? block_found : nullptr;
}

minimal_symbol *ada_lookup_simple_minsym(const char *name) {
  return lookup_minimal_symbol(name, nullptr, nullptr);
}

symbol *ada_find_renaming_symbol(symbol *, const block *) { return nullptr; }

// The output pointers are not written, so a caller must test the category before it reads them.
enum ada_renaming_category ada_parse_renaming(symbol *, const char **, int *, const char **) {
  return ADA_NOT_RENAMING;
}

// The array is not reordered and nobody is asked: the first candidate stays in slot 0, which is
// the one the callers go on to use. The result is how many were chosen, 0 for an empty list.
int user_select_syms(ada_symbol_info *, int nsyms, int) { return nsyms > 0 ? 1 : 0; }

int is_nonfunction(ada_symbol_info *syms, int n) {
  // An enumeration literal, a LOC_CONST symbol of enumeration type, counts as a function here
  // because Ada lets it be overloaded like a function without parameters. Anything else that is
  // not a function makes the answer 1; an empty list gives 0.
  for (int i = 0; i < n; i++)
    if (TYPE_CODE(SYMBOL_TYPE(syms[i].sym)) != TYPE_CODE_FUNC &&
        (TYPE_CODE(SYMBOL_TYPE(syms[i].sym)) != TYPE_CODE_ENUM ||
         SYMBOL_CLASS(syms[i].sym) != LOC_CONST))
      return 1;
  return 0;
}

// OPLENP receives the number of elements from the opcode at PC to its first operand, and ARGSP the
// number of operand subexpressions that follow. A resolver adds the first to its position and then
// walks the second. An opcode not listed leaves both at 0.
void ada_forward_operator_length(expression *exp, int pc, int *oplenp, int *argsp) {
  enum exp_opcode op = exp->elts[pc].opcode;
  *oplenp = 0;
  *argsp = 0;
  // The switch is on int because its labels come from two enumerations, exp_opcode and
  // ada_operator.
  switch (static_cast<int>(op)) {
  case OP_VAR_VALUE:
    *oplenp = 4;
    break;
  case OP_STRING:
  case OP_NAME: {
    // The text is stored inline with its terminating null, so N + 1 bytes are rounded to whole
    // elements on top of the 4 fixed ones.
    int n = static_cast<int>(exp->elts[pc + 1].longconst);
    *oplenp = 4 + static_cast<int>(BYTES_TO_EXP_ELEM(n + 1));
    break;
  }
  case BINOP_IN_BOUNDS: *oplenp = 3; *argsp = 2; break;
  case TERNOP_IN_RANGE: *oplenp = 1; *argsp = 3; break;
  case OP_ATR_FIRST: case OP_ATR_LAST: case OP_ATR_LENGTH: case OP_ATR_IMAGE:
  case OP_ATR_POS: case OP_ATR_VAL:
    *oplenp = 1; *argsp = 2; break;
  case OP_ATR_MAX: case OP_ATR_MIN: *oplenp = 1; *argsp = 3; break;
  case OP_ATR_MODULUS: case OP_ATR_SIZE: case OP_ATR_TAG: *oplenp = 1; *argsp = 1; break;
  case UNOP_QUAL: case UNOP_IN_RANGE: *oplenp = 3; *argsp = 1; break;
  // The operand count is not fixed by the opcode but stored in the element after it.
  case OP_AGGREGATE: *oplenp = 3; *argsp = static_cast<int>(exp->elts[pc + 1].longconst); break;
  case OP_OTHERS: *oplenp = 1; *argsp = 1; break;
  // One operand more than the stored count follows: a stored 2 means 3 subexpressions to walk.
  case OP_CHOICES: *oplenp = 3; *argsp = static_cast<int>(exp->elts[pc + 1].longconst) + 1; break;
  case OP_POSITIONAL: *oplenp = 3; *argsp = 1; break;
  case OP_DISCRETE_RANGE: *oplenp = 1; *argsp = 2; break;
  default: break;
  }
}

// Unlike a bare check_typedef call, this lets a null type pass through, which resolution relies on
// for types that are not known.
type *ada_check_typedef(type *t) { return t == nullptr ? nullptr : check_typedef(t); }

int ada_prefer_type(type *, type *) { return 0; }

int ada_get_field_index(const type *t0, const char *field_name, int maybe_missing) {
  // The const is cast away only to call check_typedef; the type is not modified here.
  type *t = check_typedef(const_cast<type *>(t0));
  for (int i = 0; i < TYPE_NFIELDS(t); i++)
    if (TYPE_FIELD_NAME(t, i) != nullptr && strcmp(TYPE_FIELD_NAME(t, i), field_name) == 0)
      return i;
  // A return of -1 is possible only when MAYBE_MISSING is set; otherwise a missing field ends in
  // an error and the caller need not test the index.
  if (!maybe_missing)
    error(_("Unable to find field %s in struct %s.  Aborting"), field_name,
          TYPE_NAME(t) != nullptr ? TYPE_NAME(t) : "");
  return -1;
}

// ---- Type services for plain arrays, records and scalars ----

int discrete_type_p(type *t) {
  if (t == nullptr)
    return 0;
  // Typedefs are looked through first, so a typedef of an integer counts as discrete. Floating
  // types do not.
  switch (TYPE_CODE(check_typedef(t))) {
  case TYPE_CODE_INT:
  case TYPE_CODE_RANGE:
  case TYPE_CODE_ENUM:
  case TYPE_CODE_BOOL:
  case TYPE_CODE_CHAR:
    return 1;
  default:
    return 0;
  }
}

value *ada_to_fixed_value(value *val) { return val; }
value *unwrap_value(value *val) { return val; }
int ada_is_fixed_point_type(type *) { return 0; }
value *cast_to_fixed(type *t, value *arg) { return value_cast(t, arg); }
value *cast_from_fixed(type *t, value *arg) { return value_cast(t, arg); }

LONGEST ada_discrete_type_low_bound(type *t) {
  // Both bounds start at 0, so a type for which get_discrete_bounds stores nothing yields 0.
  LONGEST low = 0, high = 0;
  get_discrete_bounds(check_typedef(t), &low, &high);
  return low;
}

LONGEST ada_discrete_type_high_bound(type *t) {
  LONGEST low = 0, high = 0;
  get_discrete_bounds(check_typedef(t), &low, &high);
  return high;
}

int ada_is_constrained_packed_array_type(type *) { return 0; }
type *decode_constrained_packed_array_type(type *t) { return t; }
value *ada_coerce_to_simple_array(value *arr) { return arr; }

value *ada_coerce_to_simple_array_ptr(value *arr) { return arr; }

// The array type of dimension N (1-based) of T, or null.
static type *array_dimension(type *t, int n) {
  t = check_typedef(t);
  // Each step goes from an array to its element type, N - 1 times. For a two-dimensional array, N
  // = 2 stops at the inner array, while N = 3 arrives at the element, which is no array and so
  // gives null.
  for (int i = 1; i < n && t != nullptr && TYPE_CODE(t) == TYPE_CODE_ARRAY; i++)
    t = check_typedef(TYPE_TARGET_TYPE(t));
  return t != nullptr && TYPE_CODE(t) == TYPE_CODE_ARRAY ? t : nullptr;
}

// Dimensions are nested array types, so an array whose elements are arrays counts the same as a
// two-dimensional one: both give 2. A type that is not an array gives 0.
int ada_array_arity(type *t) {
  int arity = 0;
  for (t = check_typedef(t); t != nullptr && TYPE_CODE(t) == TYPE_CODE_ARRAY;
       t = check_typedef(TYPE_TARGET_TYPE(t)))
    arity++;
  return arity;
}

type *ada_index_type(type *t, int n, const char *name) {
  // This check comes first because array_dimension returns null beyond the last dimension, and the
  // next statement uses its result without a test.
  if (n < 1 || n > ada_array_arity(t))
    error(_("invalid dimension number to '%s"), name);
  type *index = TYPE_INDEX_TYPE(array_dimension(t, n));
  // A range index is reduced to the type it ranges over, so an index of 1 .. 10 over Integer gives
  // Integer. A range without a target type is returned itself.
  if (TYPE_CODE(index) == TYPE_CODE_RANGE && TYPE_TARGET_TYPE(index) != nullptr)
    return TYPE_TARGET_TYPE(index);
  return index;
}

// WHICH is 0 for the lower bound; any other value selects the upper one. The bounds come from the
// index type alone, not from the contents of an array value.
LONGEST ada_array_bound_from_type(type *arr_type, int n, int which) {
  type *a = array_dimension(arr_type, n);
  if (a == nullptr)
    error(_("invalid dimension number to '%s"), which == 0 ? "first" : "last");
  LONGEST low = 0, high = 0;
  get_discrete_bounds(TYPE_INDEX_TYPE(a), &low, &high);
  return which == 0 ? low : high;
}

LONGEST ada_array_bound(value *arr, int n, int which) {
  return ada_array_bound_from_type(value_type(arr), n, which);
}

LONGEST ada_array_length(value *arr, int n) {
  // Both ends are included, hence the 1: bounds 1 .. 10 give 10, and the empty 1 .. 0 gives 0.
  return ada_array_bound(arr, n, 1) - ada_array_bound(arr, n, 0) + 1;
}

type *to_fixed_range_type(type *, value *) { return nullptr; }
type *to_fixed_array_type(type *type0, value *, int) { return type0; }
type *desc_base_type(type *t) { return t; }

const char *ada_type_name(type *t) {
  return t != nullptr && TYPE_NAME(t) != nullptr ? TYPE_NAME(t) : "";
}

// Peels off up to NINDICES array levels, stopping early at the first type that is not an array.
// With two nested arrays, 1 gives the inner array and 2 or more the element. A type that is no
// array to begin with gives null.
type *ada_array_element_type(type *t, int nindices) {
  t = check_typedef(t);
  if (TYPE_CODE(t) != TYPE_CODE_ARRAY)
    return nullptr;
  for (int i = 0; i < nindices && t != nullptr && TYPE_CODE(t) == TYPE_CODE_ARRAY; i++)
    t = TYPE_TARGET_TYPE(t) == nullptr ? nullptr : check_typedef(TYPE_TARGET_TYPE(t));
  return t;
}

type *ada_aligned_type(type *t) { return t; }
int ada_is_aligner_type(type *) { return 0; }
int ada_is_array_descriptor_type(type *) { return 0; }

int ada_is_direct_array_type(type *t) {
  return t != nullptr && TYPE_CODE(check_typedef(t)) == TYPE_CODE_ARRAY;
}

// A pointer to an array counts as well as the array itself, which is the difference from
// ada_is_direct_array_type. Only one pointer level is looked through.
int ada_is_simple_array_type(type *t) {
  if (t == nullptr)
    return 0;
  t = check_typedef(t);
  return TYPE_CODE(t) == TYPE_CODE_ARRAY ||
         (TYPE_CODE(t) == TYPE_CODE_PTR &&
          TYPE_CODE(check_typedef(TYPE_TARGET_TYPE(t))) == TYPE_CODE_ARRAY);
}

int ada_is_array_type(type *t) { return ada_is_simple_array_type(t); }
type *ada_type_of_array(value *arr, int) { return value_type(arr); }
type *static_unwrap_type(type *t) { return t; }
type *to_static_fixed_type(type *t) { return t; }
int ada_is_tagged_type(type *, int) { return 0; }
type *type_from_tag(value *) { return nullptr; }
// There is no return statement because error does not come back.
value *ada_value_tag(value *) { error(_("Attempt to use a tag of a non-tagged value")); }
type *ada_tag_type(value *val) { return value_type(val); }

type *ada_lookup_struct_elt_type(type *t, const char *name, int refok, int noerr, int *) {
  t = check_typedef(t);
  // With REFOK set, one level of reference or pointer is removed before the field is looked for; a
  // pointer to a pointer to a record is not followed to the record.
  if (refok && (TYPE_CODE(t) == TYPE_CODE_REF || TYPE_CODE(t) == TYPE_CODE_PTR))
    t = check_typedef(TYPE_TARGET_TYPE(t));
  return lookup_struct_elt_type(t, name, noerr);
}

value *ada_value_struct_elt(value *arg, const char *name, int) {
  // value_struct_elt takes the address of the value pointer and may change it, so it is given a
  // local copy.
  value *v = arg;
  return value_struct_elt(&v, nullptr, name, nullptr, "record");
}

// A modular type is recognised as a range whose target type is unsigned; a range without a target
// does not qualify.
int ada_is_modular_type(type *t) {
  return t != nullptr && TYPE_CODE(t) == TYPE_CODE_RANGE && TYPE_TARGET_TYPE(t) != nullptr &&
         TYPE_UNSIGNED(TYPE_TARGET_TYPE(t));
}

// A range of 0 .. 255 gives 256. The cast comes before the addition so that it is done unsigned:
// an upper bound with all bits set wraps to 0 instead of overflowing.
ULONGEST ada_modulus(type *t) { return static_cast<ULONGEST>(TYPE_HIGH_BOUND(t)) + 1; }

// Ranges of ranges are followed down to the first type that is not a range, or to a range that has
// no target. Null is accepted and returned, which return_match depends on.
type *base_type(type *t) {
  while (t != nullptr && TYPE_CODE(t) == TYPE_CODE_RANGE && TYPE_TARGET_TYPE(t) != nullptr)
    t = TYPE_TARGET_TYPE(t);
  return t;
}

// Each output pointer may be null. On a hit INDEX_P gets the number of named fields before the
// match; on a miss it gets the number of all named fields and the other outputs stay as they were.
// A null NAME cannot match, so it serves to count the fields.
int find_struct_field(const char *name, type *t, int offset, type **field_type_p,
                      int *byte_offset_p, int *bit_offset_p, int *bit_size_p, int *index_p) {
  t = check_typedef(t);
  int index = 0;
  for (int i = 0; i < TYPE_NFIELDS(t); i++) {
    const char *f = TYPE_FIELD_NAME(t, i);
    // Fields without a name take no index. ada_index_struct_field skips them too, so an index from
    // here selects the same field there.
    if (f == nullptr || *f == '\0')
      continue;
    if (name != nullptr && strcmp(f, name) == 0) {
      if (field_type_p != nullptr)
        *field_type_p = TYPE_FIELD_TYPE(t, i);
      // The bit position is split into whole bytes and a rest: with OFFSET 4 and bit position 35,
      // the byte offset is 4 + 4 = 8 and the bit offset 3.
      if (byte_offset_p != nullptr)
        *byte_offset_p = offset + TYPE_FIELD_BITPOS(t, i) / 8;
      if (bit_offset_p != nullptr)
        *bit_offset_p = TYPE_FIELD_BITPOS(t, i) % 8;
      if (bit_size_p != nullptr)
        *bit_size_p = TYPE_FIELD_BITSIZE(t, i);
      if (index_p != nullptr)
        *index_p = index;
      return 1;
    }
    index++;
  }
  if (index_p != nullptr)
    *index_p = index;
  return 0;
}

value *ada_index_struct_field(int index, value *arg, int, type *t) {
  t = check_typedef(t);
  for (int i = 0; i < TYPE_NFIELDS(t); i++) {
    const char *f = TYPE_FIELD_NAME(t, i);
    if (f == nullptr || *f == '\0')
      continue;
    if (index-- == 0)
      return value_primitive_field(arg, 0, i, t);
  }
  return nullptr;
}

value *ada_value_primitive_packed_val(value *, const unsigned char *, long, int, int, type *) {
  error(_("packed arrays are not supported yet"));
}

// Copies N bits one at a time, from the lowest position up, and keeps the target bits around them.
// Because of that order, a target that overlaps the source further on would be read after it had
// been overwritten.
void move_bits(unsigned char *target, int targ_offset, const unsigned char *source,
               int src_offset, int n, int bits_big_endian_p) {
  for (int i = 0; i < n; i++) {
    int sbit = src_offset + i, tbit = targ_offset + i;
    // Bit 0 of a byte is its most significant bit in big-endian order and its least significant
    // one otherwise. Position 10 lies in byte 1 as bit 2, so the shift is 5 or 2.
    int sshift = bits_big_endian_p ? 7 - sbit % 8 : sbit % 8;
    int tshift = bits_big_endian_p ? 7 - tbit % 8 : tbit % 8;
    int bit = (source[sbit / 8] >> sshift) & 1;
    target[tbit / 8] = static_cast<unsigned char>((target[tbit / 8] & ~(1 << tshift)) | (bit << tshift));
  }
}

// Code that first asks ada_is_array_descriptor_type, which answers 0 here, does not reach this
// error or the one in desc_data.
type *desc_bounds_type(type *) { error(_("array descriptors are not supported yet")); }
int desc_bound_bitpos(type *, int, int) { return 0; }
int desc_bound_bitsize(type *, int, int) { return 0; }
value *desc_data(value *) { error(_("array descriptors are not supported yet")); }

} // namespace ada_interim
