// Ada types as the Ada compiler encodes them in debug information: scalar
// encodings in type names (ranges, fixed point, modular, characters),
// records with variant parts, wrappers and aligners, array descriptors and
// packed arrays, tagged types and parallel types; fixing of dynamic types
// into static ones; and the Ada type and value printers.
#ifndef KVT_ADA_ADA_TYPES_H
#define KVT_ADA_ADA_TYPES_H

#include <string>

#include "kvt/defs.h"
#include "kvt/format.h"
#include "kvt/lang/language.h"
#include "kvt/observer.h"
#include "kvt/value/doublest.h"

// Declares what the Ada sources share: tests on type names and layouts, lookup of components and
// variants, array descriptors, fixing and printing. Some types get their final size or shape only
// from an object's bytes, so the fixing calls take a content pointer and a target address beside
// the type. The value printer first turns array descriptors into simple arrays. For other values
// it strips the aligner, passes type and bytes through ada_to_fixed_type, and only then chooses by
// type code.
struct symbol;
struct type;
struct ui_file;
struct value;
struct value_print_options;

// ---- Scalars and name helpers (ada-types.cc) ----

const char *ada_type_name(type *t);
// The result is a character count. The record printer uses it as a %.*s precision, so that many
// characters of a field name are shown and the rest is dropped.
int ada_name_prefix_len(const char *name);
int ada_scan_number(const char *str, int k, LONGEST *r, int *new_k);
int numeric_type_p(type *t);
int integer_type_p(type *t);
int scalar_type_p(type *t);
int discrete_type_p(type *t);
int has_negatives(type *t);
int ada_is_modular_type(type *t);
int ada_is_fixed_point_type(type *t);
int ada_is_range_type_name(const char *name);
int ada_is_character_type(type *t);
int ada_is_string_type(type *t);
int ada_is_system_address_type(type *t);
type *base_type(type *t);
LONGEST max_of_size(int size);
LONGEST ada_discrete_type_low_bound(type *t);
LONGEST ada_discrete_type_high_bound(type *t);
ULONGEST ada_modulus(type *t);
int ada_modulus_from_name(type *t, ULONGEST *modulus);
const char *fixed_type_info(type *t);
DOUBLEST scaling_factor(type *t);
DOUBLEST ada_delta(type *t);
DOUBLEST ada_fixed_to_float(type *t, LONGEST x);
LONGEST ada_float_to_fixed(type *t, DOUBLEST x);
value *cast_from_fixed(type *t, value *arg);
value *cast_to_fixed(type *t, value *arg);
type *to_fixed_range_type(type *raw_type, value *dval);
int scan_discrim_bound(const char *str, int k, value *dval, LONGEST *px, int *pnew_k);
LONGEST get_int_var_value(const char *name, int *flag);
// The text is printed as it stands. A result that starts with a single quote is a character
// literal, and the value printer then puts the number in front of it.
const char *ada_enum_name(const char *name);

// ---- Records (ada-types.cc) ----

type *ada_check_typedef(type *t);
// The record printer asks ada_is_ignored_field first, then ada_is_wrapper_field, then this, and
// treats a field that passes none of them as a plain component.
int ada_is_variant_part(type *t, int field_num);
int variant_field_index(type *t);
int is_dynamic_field(type *t, int field_num);
int ada_is_wrapper_field(type *t, int field_num);
int ada_is_parent_field(type *t, int field_num);
int ada_is_ignored_field(type *t, int field_num);
// (ada_is_others_clause is the aggregates' own: kvt/ada/ada-aggregate.cc.)
int ada_is_others_clause(type *t, int field_num);
const char *ada_variant_discrim_name(type *type0);
type *ada_variant_discrim_type(type *var_type, type *outer_type);
int ada_in_variant(LONGEST val, type *type, int field_num);
// Returns the index of the chosen branch among the fields of var_type, or a negative number when
// no branch applies. The discriminant belongs to the enclosing record, so outer_valaddr must hold
// the contents of outer_type and not those of the variant part.
int ada_which_variant_applies(type *var_type, type *outer_type, const unsigned char *outer_valaddr);
int field_name_match(const char *field_name, const char *target);
int ada_get_field_index(type *t, const char *field_name, int maybe_missing);
int find_struct_field(const char *name, type *type, int offset, struct type **field_type_p,
                      int *byte_offset_p, int *bit_offset_p, int *bit_size_p, int *index_p);
value *ada_search_struct_field(const char *name, value *arg, int offset, type *type);
value *ada_index_struct_field(int index, value *arg, int offset, type *type);
value *ada_value_primitive_field(value *arg1, int offset, int fieldno, type *arg_type);
type *ada_lookup_struct_elt_type(type *type, const char *name, int refok, int noerr,
                                 int *dispp);
value *ada_value_struct_elt(value *arg, const char *name, int no_err);
int ada_is_aligner_type(type *t);
type *ada_aligned_type(type *t);
// The result points into the same buffer as valaddr and belongs with the type from
// ada_aligned_type. Using one without the other would read the bytes under the wrong type.
const unsigned char *ada_aligned_value_addr(type *t, const unsigned char *valaddr);

// ---- Tagged and parallel types (ada-types.cc) ----

type *ada_find_parallel_type(type *t, const char *suffix);
type *ada_find_parallel_type_with_name(type *t, const char *name);
type *ada_get_base_type(type *raw_type);
type *ada_parent_type(type *t);
int ada_is_tag_type(type *t);
int ada_is_tagged_type(type *t, int refok);
type *ada_tag_type(value *val);
value *ada_value_tag(value *val);
// Can return null; the printer then leaves the name out and shows the tag as a plain pointer.
const char *ada_tag_name(value *tag);
type *type_from_tag(value *tag);
int ada_prefer_type(type *type0, type *type1);

// ---- Arrays (ada-types-array.cc) ----

type *desc_base_type(type *t);
int is_thick_pntr(type *t);
int is_thin_pntr(type *t);
type *thin_descriptor_type(type *t);
type *desc_bounds_type(type *t);
type *desc_data_target_type(type *t);
int desc_arity(type *t);
value *desc_bounds(value *arr);
value *desc_data(value *arr);
int desc_bound_bitpos(type *t, int i, int which);
int desc_bound_bitsize(type *t, int i, int which);
int ada_is_array_descriptor_type(type *t);
int ada_is_bogus_array_descriptor(type *t);
int ada_is_simple_array_type(type *t);
int ada_is_direct_array_type(type *t);
int ada_is_array_type(type *t);
int ada_is_packed_array_type(type *t);
int ada_is_constrained_packed_array_type(type *t);
int ada_is_unconstrained_packed_array_type(type *t);
int ada_array_arity(type *t);
type *ada_array_element_type(type *t, int nindices);
type *ada_index_type(type *t, int n, const char *name);
LONGEST ada_array_bound_from_type(type *arr_type, int n, int which);
LONGEST ada_array_bound(value *arr, int n, int which);
LONGEST ada_array_length(value *arr, int n);
value *empty_array(type *arr_type, int low);
type *ada_type_of_array(value *arr, int bounds);
type *ada_coerce_to_simple_array_type(type *t);
// The value printer shows a null result as (null). Otherwise it prints the result under the
// result's own type, no longer under the descriptor's.
value *ada_coerce_to_simple_array_ptr(value *arr);
value *ada_coerce_to_simple_array(value *arr);
void ada_fixup_array_indexes_type(type *index_desc_type);
long decode_packed_array_bitsize(type *t);
type *decode_constrained_packed_array_type(type *t);
value *decode_constrained_packed_array(value *arr);
// With obj null the bits come from valaddr alone. offset counts whole bytes and bit_offset the
// bits left over: element 5 of an array with 3-bit components starts at bit 15, so offset is 1 and
// bit_offset is 7. The printers make sure that the field ends inside their buffer before they call
// this.
value *ada_value_primitive_packed_val(value *obj, const unsigned char *valaddr, long offset,
                                      int bit_offset, int bit_size, type *t);
void move_bits(unsigned char *target, int targ_offset, const unsigned char *source,
               int src_offset, int n, int bits_big_endian_p);
// Unpacking into a buffer of LEN bytes (the type's length) from SRC_LEN
// source bytes starting at SRC, the bit field at BIT_OFFSET of BIT_SIZE
// bits; the part of ada_value_primitive_packed_val that needs no value.
void ada_unpack_bits(unsigned char *unpacked, int len, int is_scalar, const unsigned char *src,
                     int bit_offset, int bit_size, int is_signed, int bits_big_endian_p);

// ---- Fixing (ada-fix.cc) ----

value *ada_to_fixed_value(value *val);
// valaddr points at the object's contents, past any aligner. The value printer works from those
// bytes alone, so it passes address 0 and a null dval, with check_tag set to 1.
type *ada_to_fixed_type(type *t, const unsigned char *valaddr, CORE_ADDR address, value *dval,
                        int check_tag);
type *to_fixed_record_type(type *type0, const unsigned char *valaddr, CORE_ADDR address,
                           value *dval);
type *ada_template_to_fixed_record_type_1(type *t, const unsigned char *valaddr,
                                          CORE_ADDR address, value *dval0,
                                          int keep_dynamic_fields);
type *to_fixed_variant_branch_type(type *var_type0, const unsigned char *valaddr,
                                   CORE_ADDR address, value *dval);
type *to_fixed_array_type(type *type0, value *dval);
type *to_static_fixed_type(type *type0);
type *static_unwrap_type(type *t);
type *dynamic_template_type(type *t);
value *unwrap_value(value *val);
value *coerce_unspec_val_to_type(value *val, type *t);
// Fails with "object size is larger than varsize-limit" for a type longer
// than the limit.
void ada_check_size(const type *t);

// ---- Printers (ada-typeprint.cc, ada-valprint.cc) ----

la_print_type_ftype ada_print_type;
void ada_print_typedef(type *t, symbol *new_symbol, ui_file *stream);
const char *decoded_type_name(type *t);
// Errors raised while printing stop here: the result is 0, text already written stays in the
// stream, and the caller can go on with the next component.
la_val_print_ftype ada_val_print;
int ada_value_print(value *val0, ui_file *stream, const value_print_options *options);
// t may be null, and val is then written as a signed decimal.
void ada_print_scalar(type *t, LONGEST val, ui_file *stream);
void ada_printchar(int c, type *t, ui_file *stream);
void ada_emit_char(int c, type *t, ui_file *stream, int quoter, int type_len);
void ada_la_emit_char(int c, type *t, ui_file *stream, int quoter);
// The length counts characters, not bytes. One character is as wide as the type's length, or one
// byte when the type is null.
la_printstr_ftype ada_printstr;
void ada_print_array_index(value *index_value, ui_file *stream,
                           const value_print_options *options);
// The Ada spelling of a floating text: Inf, NaN, 3.0, 1.0e+10.
std::string ada_float_text(const std::string &generic);

#endif
