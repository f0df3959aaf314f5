// Interim: what the expression modules need of the Ada language record,
// name coding, lookup and type modules until those land.  Shaped like the
// real interfaces; each goes as soon as its module is on main.
#ifndef KVT_ADA_ADA_RESOLVE_INTERIM_H
#define KVT_ADA_ADA_RESOLVE_INTERIM_H

#include <vector>

#include "kvt/lang/expression.h"
#include "kvt/symtab/symtab.h"

// Declared at global scope, ahead of the namespace, so that the name inside it refers to the
// global type and not to a new one.
struct minimal_symbol;

// Kept apart from the real modules' names so that both can be linked.
namespace ada_interim {

// These opcodes extend exp_opcode and are stored in the same expression elements, so switches over
// both sets first cast the opcode to int.
enum ada_operator {
  // Numbering starts at the value reserved for language extensions and runs on from there, clear
  // of the general opcodes.
  BINOP_IN_BOUNDS = OP_EXTENDED0,
  TERNOP_IN_RANGE,
  // The OP_ATR_ enumerators from here to OP_ATR_VAL must stay adjacent and in this order, because
  // ada_attribute_name turns their distance into a table index.
  OP_ATR_FIRST,
  OP_ATR_LAST,
  OP_ATR_LENGTH,
  OP_ATR_IMAGE,
  OP_ATR_MAX,
  OP_ATR_MIN,
  OP_ATR_MODULUS,
  OP_ATR_POS,
  OP_ATR_SIZE,
  OP_ATR_TAG,
  OP_ATR_VAL,
  UNOP_QUAL,
  UNOP_IN_RANGE,
  OP_AGGREGATE,
  OP_OTHERS,
  OP_CHOICES,
  OP_POSITIONAL,
  OP_DISCRETE_RANGE,
  // Marks the end of the range; new opcodes go before it.
  OP_ADA_LAST
};

// One candidate of a name lookup. Resolution moves whole entries about in an array, so the symbol
// and its block stay together.
struct ada_symbol_info {
  symbol *sym;
  // The block the symbol was found in, null when there is no symbol. The member has the same name
  // as its type, hence the struct keyword.
  const struct block *block;
};

// ada_parse_renaming answers with the first of these alone; the others give callers the full set
// of cases to switch on.
enum ada_renaming_category {
  ADA_NOT_RENAMING,
  ADA_OBJECT_RENAMING,
  ADA_EXCEPTION_RENAMING,
  ADA_PACKAGE_RENAMING,
  ADA_SUBPROGRAM_RENAMING
};

extern int varsize_limit;

// The storage of the result is shared between calls and is not to be freed.
const char *ada_encode(const char *decoded);
const char *ada_decode(const char *encoded);
const char *ada_attribute_name(enum exp_opcode op);
const char *ada_decoded_op_name(enum exp_opcode op);
// Returns the number of entries in RESULTS, whose earlier contents are discarded.
int ada_lookup_symbol_list(const char *name, const block *block, domain_enum domain,
                           std::vector<ada_symbol_info> *results);
symbol *ada_lookup_symbol(const char *name, const block *block, domain_enum domain,
                          int *is_a_field_of_this);
// INFO must not be null; both its members are written whether or not a symbol is found.
void ada_lookup_encoded_symbol(const char *name, const block *block, domain_enum domain,
                               ada_symbol_info *info);
minimal_symbol *ada_lookup_simple_minsym(const char *name);
symbol *ada_find_renaming_symbol(symbol *name_sym, const block *block);
enum ada_renaming_category ada_parse_renaming(symbol *sym, const char **renamed_entity,
                                              int *len, const char **renaming_expr);
// Whatever was picked is found from SYMS[0] on, so after asking for one the caller reads slot 0.
int user_select_syms(ada_symbol_info *syms, int nsyms, int max_results);
int is_nonfunction(ada_symbol_info *syms, int n);
// The expression is read but not changed, and both output pointers must be valid.
void ada_forward_operator_length(expression *exp, int pc, int *oplenp, int *argsp);

// Type services: plain arrays, records and scalars only.
type *ada_check_typedef(type *t);
int ada_prefer_type(type *type0, type *type1);
// Names are compared exactly, case included, and the first field that matches wins.
int ada_get_field_index(const type *type, const char *field_name, int maybe_missing);
int discrete_type_p(type *t);
value *ada_to_fixed_value(value *val);
value *unwrap_value(value *val);
int ada_is_fixed_point_type(type *t);
value *cast_to_fixed(type *t, value *arg);
value *cast_from_fixed(type *t, value *arg);
LONGEST ada_discrete_type_low_bound(type *t);
LONGEST ada_discrete_type_high_bound(type *t);
int ada_is_constrained_packed_array_type(type *t);
type *decode_constrained_packed_array_type(type *t);
value *ada_coerce_to_simple_array(value *arr);
value *ada_coerce_to_simple_array_ptr(value *arr);
// NAME is the attribute being evaluated and is used only in the error text, as in 'first. N counts
// from 1.
type *ada_index_type(type *t, int n, const char *name);
LONGEST ada_array_bound(value *arr, int n, int which);
// An N beyond the last dimension raises an error instead of returning a bound.
LONGEST ada_array_bound_from_type(type *arr_type, int n, int which);
LONGEST ada_array_length(value *arr, int n);
type *to_fixed_range_type(type *raw_type, value *dval);
type *to_fixed_array_type(type *type0, value *dval, int ignore_too_big);
type *desc_base_type(type *t);
type *desc_bounds_type(type *t);
int desc_bound_bitpos(type *t, int i, int which);
int desc_bound_bitsize(type *t, int i, int which);
value *desc_data(value *arr);
// The result is never null: a missing type or a type without a name gives an empty string, so it
// can be printed directly.
const char *ada_type_name(type *t);
int ada_array_arity(type *t);
// The result can be null and has to be tested when T may not be an array.
type *ada_array_element_type(type *t, int nindices);
type *ada_aligned_type(type *t);
int ada_is_aligner_type(type *t);
int ada_is_array_descriptor_type(type *t);
int ada_is_direct_array_type(type *t);
int ada_is_simple_array_type(type *t);
int ada_is_array_type(type *t);
type *ada_type_of_array(value *arr, int bounds);
type *static_unwrap_type(type *t);
type *to_static_fixed_type(type *t);
int ada_is_tagged_type(type *t, int refok);
type *type_from_tag(value *tag);
value *ada_value_tag(value *val);
type *ada_tag_type(value *val);
// DISPP is not written, so its target keeps the value it had.
type *ada_lookup_struct_elt_type(type *t, const char *name, int refok, int noerr,
                                 int *dispp);
value *ada_value_struct_elt(value *arg, const char *name, int no_err);
int ada_is_modular_type(type *t);
ULONGEST ada_modulus(type *t);
type *base_type(type *t);
// Returns 1 when the field is found and 0 otherwise. Only the fields of T itself are searched, not
// those of nested records.
int find_struct_field(const char *name, type *t, int offset, type **field_type_p,
                      int *byte_offset_p, int *bit_offset_p, int *bit_size_p, int *index_p);
value *ada_index_struct_field(int index, value *arg, int offset, type *t);
value *ada_value_primitive_packed_val(value *obj, const unsigned char *valaddr, long offset,
                                      int bit_offset, int bit_size, type *t);
// Offsets and N are in bits, and the offsets may exceed 7. Both buffers must reach to the byte
// that holds their last bit.
void move_bits(unsigned char *target, int targ_offset, const unsigned char *source,
               int src_offset, int n, int bits_big_endian_p);

} // namespace ada_interim
using namespace ada_interim;

#endif
