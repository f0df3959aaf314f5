// Values: a typed byte image together with where it came from (target
// memory, a register of a frame, a convenience variable or a part of one, or
// a location behind an operations table), so that it can be written back.
// Values are born lazy or with contents on the chain of all values, which
// the command loop frees before each command; what must outlive a command
// is released from the chain and lives by its reference count.
//
// Also here: the value history, convenience variables and functions, the
// target integer and address conversions, and the operations on values
// (fetching, casts, assignment, arithmetic).
#ifndef KVT_VALUE_VALUE_H
#define KVT_VALUE_VALUE_H

#include "kvt/format.h"
#include "kvt/value/doublest.h"
#include "kvt/value/kvttypes.h"
#include "kvt/lang/expression.h"

struct value;
struct internalvar;
struct internal_function;
struct frame_id;
struct frame_record;
struct symbol;
struct language_defn;
struct objfile;
struct ui_file;

enum lval_type {
  not_lval,
  lval_memory,
  lval_register,
  lval_internalvar,
  lval_internalvar_component,
  lval_computed
};

// The operations of a computed location.
struct lval_funcs {
  void (*read)(value *v);
  void (*write)(value *toval, value *fromval);
  int (*check_validity)(const value *v, int offset, int length);
  int (*check_any_valid)(const value *v);
  void *(*copy_closure)(const value *v);
  void (*free_closure)(value *v);
};

// ---- Allocation and copies ----

value *allocate_value_lazy(type *t);
value *allocate_value(type *t);
void allocate_value_contents(value *v);
value *allocate_computed_value(type *t, const lval_funcs *funcs, void *closure);
// The array type of COUNT repetitions of T, refused when the array's
// bytes do not fit a type's 32-bit length.
type *repeat_array_type(type *t, int count);
value *allocate_repeat_value(type *t, int count);
// ARG brought into -INT_MAX .. INT_MAX: a count larger than any chain, list
// or program stands for "as many as there are", and the result can be
// negated.
int longest_to_int_saturated(LONGEST arg);
value *value_from_longest(type *t, LONGEST num);
value *value_from_ulongest(type *t, ULONGEST num);
value *value_from_pointer(type *t, CORE_ADDR addr);
value *value_from_double(type *t, DOUBLEST num);
value *value_from_decfloat(type *t, const unsigned char *dec);
value *value_from_contents_and_address(type *t, const unsigned char *valaddr, CORE_ADDR address);
value *value_copy(value *v);
value *value_non_lval(value *v);

// ---- Accessors ----

value *value_next(value *v);
type *value_type(const value *v);
void deprecated_set_value_type(value *v, type *t);
int value_offset(const value *v);
void set_value_offset(value *v, int offset);
int value_bitpos(const value *v);
void set_value_bitpos(value *v, int bit);
int value_bitsize(const value *v);
void set_value_bitsize(value *v, int bit);
value *value_parent(value *v);
type *value_enclosing_type(const value *v);
int value_lazy(const value *v);
void set_value_lazy(value *v, int val);
int value_stack(const value *v);
void set_value_stack(value *v, int val);
// What a called function returned through memory (an rvalue in C++).
int value_temporary(const value *v);
void set_value_temporary(value *v, int val);
int value_optimized_out(const value *v);
void set_value_optimized_out(value *v, int val);
// Contents the target could not give: printed as "<unavailable>".
int value_unavailable(const value *v);
void set_value_unavailable(value *v, int val);
int value_embedded_offset(const value *v);
void set_value_embedded_offset(value *v, int val);
int value_pointed_to_offset(const value *v);
void set_value_pointed_to_offset(value *v, int val);
int value_initialized(const value *v);
void set_value_initialized(value *v, int status);
int deprecated_value_modifiable(const value *v);
void deprecated_set_value_modifiable(value *v, int modifiable);
enum lval_type *deprecated_value_lval_hack(value *v);
#define VALUE_LVAL(v) (*deprecated_value_lval_hack(v))
internalvar **deprecated_value_internalvar_hack(value *v);
#define VALUE_INTERNALVAR(v) (*deprecated_value_internalvar_hack(v))
frame_id *deprecated_value_frame_id_hack(value *v);
#define VALUE_FRAME_ID(v) (*deprecated_value_frame_id_hack(v))
short *deprecated_value_regnum_hack(value *v);
#define VALUE_REGNUM(v) (*deprecated_value_regnum_hack(v))

// ---- Location ----

CORE_ADDR value_address(const value *v);
CORE_ADDR value_raw_address(const value *v);
void set_value_address(value *v, CORE_ADDR addr);
const lval_funcs *value_computed_funcs(const value *v);
void *value_computed_closure(const value *v);
void set_value_component_location(value *component, const value *whole);

// ---- Contents ----

unsigned char *value_contents_all_raw(value *v);
unsigned char *value_contents_raw(value *v);
unsigned char *value_contents_writeable(value *v);
const unsigned char *value_contents(value *v);
const unsigned char *value_contents_all(value *v);
const unsigned char *value_contents_for_printing(value *v);
void require_not_optimized_out(const value *v);
int value_bits_valid(const value *v, int offset, int length);
int value_entirely_optimized_out(const value *v);
int value_contents_equal(value *v1, value *v2);
value *set_value_enclosing_type(value *v, type *new_type);

// ---- The chain and lifetimes ----

value *value_mark(void);
void value_free_to_mark(value *mark);
// Frees the values made since MARK but KEEP, which stays on the chain.
void value_free_to_mark_except(value *mark, value *keep);
// Frees the chain down to the floor (all of it when no floor is held).
void free_all_values(void);
// While held, free_all_values keeps the values made before: a command run
// from inside another one (a script's command in the middle of an
// expression or a printout) must not free what the outer one still uses.
struct value_floor_hold {
  value_floor_hold();
  ~value_floor_hold();
  value_floor_hold(const value_floor_hold &) = delete;
  value_floor_hold &operator=(const value_floor_hold &) = delete;
};
void release_value(value *v);
value *value_release_to_mark(value *mark);
void free_value_chain(value *v);
void value_incref(value *v);
void value_free(value *v);
cleanup *make_cleanup_value_free(value *v);

// ---- Scalars, fields and bit-fields ----

LONGEST unpack_long(type *t, const unsigned char *valaddr);
CORE_ADDR unpack_pointer(type *t, const unsigned char *valaddr);
DOUBLEST unpack_double(type *t, const unsigned char *valaddr, int *invp);
LONGEST value_as_long(value *v);
DOUBLEST value_as_double(value *v);
CORE_ADDR value_as_address(value *v);
void pack_long(unsigned char *buf, type *t, LONGEST num);
void pack_unsigned_long(unsigned char *buf, type *t, ULONGEST num);
LONGEST unpack_bits_as_long(type *field_type, const unsigned char *valaddr, int bitpos,
                            int bitsize);
LONGEST unpack_field_as_long(type *t, const unsigned char *valaddr, int fieldno);
// Whether field FIELDNO of structure T lies within T's bytes (a file may
// place a member past the end of its structure, or make it wider).
// Static fields and virtual bases have no place in the object: true.
bool field_within_type(type *t, int fieldno);
// Whether the bytes [OFFSET, OFFSET + LENGTH) lie within the contents of
// V (its enclosing type's length).
bool value_bytes_within(const value *v, LONGEST offset, LONGEST length);
void modify_field(type *t, unsigned char *addr, LONGEST fieldval, int bitpos, int bitsize);
value *coerce_ref(value *v);
value *coerce_array(value *v);
value *value_primitive_field(value *arg1, int offset, int fieldno, type *arg_type);
value *value_field(value *arg1, int fieldno);
value *value_static_field(type *t, int fieldno);
// The function of method J of F: its own definition's where known, else
// the one its physname names; null when neither is found.
symbol *fn_field_symbol(fn_field *f, int j);
value *value_fn_field(value **arg1p, fn_field *f, int j, type *t, int offset);
int using_struct_return(kvtarch *arch, type *func_type, type *value_type);

// ---- History ----

int record_latest_value(value *val);
value *access_value_history(LONGEST num);
// The number of values recorded so far.
int value_history_count(void);

// ---- Convenience variables and functions ----

typedef value *(internalvar_make_value)(kvtarch *arch, internalvar *var);
typedef value *(*internal_function_fn)(kvtarch *arch, const language_defn *language,
                                       void *cookie, int argc, value **argv);

internalvar *lookup_only_internalvar(const char *name);
internalvar *create_internalvar(const char *name);
internalvar *create_internalvar_type_lazy(const char *name, internalvar_make_value fun);
internalvar *lookup_internalvar(const char *name);
const char *internalvar_name(const internalvar *var);
value *value_of_internalvar(kvtarch *arch, internalvar *var);
void set_internalvar(internalvar *var, value *val);
void set_internalvar_integer(internalvar *var, LONGEST l);
void set_internalvar_string(internalvar *var, const char *string);
void set_internalvar_component(internalvar *var, int offset, int bitpos, int bitsize,
                               value *newvalue);
void clear_internalvar(internalvar *var);
int get_internalvar_integer(internalvar *var, LONGEST *l);
int get_internalvar_function(internalvar *var, internal_function **result);
void add_internal_function(const char *name, const char *doc, internal_function_fn handler,
                           void *cookie);
value *call_internal_function(kvtarch *arch, const language_defn *language, value *function,
                              int argc, value **argv);
const char *value_internal_function_name(value *v);

// Object files going away: types of OBJFILE held by surviving values are
// replaced by copies that outlive it.
void preserve_one_value(value *v, objfile *objfile, htab *copied_types);
void preserve_values(objfile *objfile);

// ---- Target integers and addresses ----

LONGEST extract_signed_integer(const unsigned char *addr, int len, int byte_order);
ULONGEST extract_unsigned_integer(const unsigned char *addr, int len, int byte_order);
int extract_long_unsigned_integer(const unsigned char *addr, int orig_len, int byte_order,
                                  LONGEST *pval);
void store_signed_integer(unsigned char *addr, int len, int byte_order, LONGEST val);
void store_unsigned_integer(unsigned char *addr, int len, int byte_order, ULONGEST val);
CORE_ADDR extract_typed_address(const unsigned char *buf, type *t);
void store_typed_address(unsigned char *buf, type *t, CORE_ADDR addr);
CORE_ADDR unsigned_pointer_to_address(kvtarch *arch, type *t, const unsigned char *buf);
void unsigned_address_to_pointer(kvtarch *arch, type *t, unsigned char *buf, CORE_ADDR addr);
CORE_ADDR signed_pointer_to_address(kvtarch *arch, type *t, const unsigned char *buf);
void address_to_signed_pointer(kvtarch *arch, type *t, unsigned char *buf, CORE_ADDR addr);

// ---- Registers ----

value *value_of_register(int regnum, frame_record *frame);
value *value_of_register_lazy(frame_record *frame, int regnum);
value *value_from_register(type *t, int regnum, frame_record *frame);
struct symbol;
int symbol_read_needs_frame(struct symbol *sym);
// The value of a variable in FRAME (null for none), or null when it
// cannot be found there.
value *read_var_value(struct symbol *var, frame_record *frame);
value *default_value_from_register(type *t, int regnum, frame_record *frame);
CORE_ADDR address_from_register(type *t, int regnum, frame_record *frame);

// ---- Operations (the module valops) ----

int value_fetch_lazy(value *val);
extern void (*deprecated_register_changed_hook)(int regno);
value *value_at(type *t, CORE_ADDR addr);
value *value_at_lazy(type *t, CORE_ADDR addr);
value *value_zero(type *t, enum lval_type lv);
value *value_one(type *t, enum lval_type lv);
value *value_cast(type *t, value *arg2);
value *value_cast_pointers(type *t, value *arg2);
value *value_dynamic_cast(type *t, value *arg);
value *value_reinterpret_cast(type *t, value *arg);
value *value_assign(value *toval, value *fromval);
value *value_ind(value *arg1);
value *value_addr(value *arg1);
value *value_ref(value *arg1);
value *value_coerce_array(value *arg1);
value *value_coerce_function(value *arg1);
int value_must_coerce_to_target(value *arg1);
value *value_coerce_to_target(value *arg1);
value *value_allocate_space_in_inferior(int len);
// A value for calling the program's function NAME (a function symbol, else a
// pointer to a function at the minimal symbol); *OBJF_P, when given, gets its
// object file.
value *find_function_in_inferior(const char *name, struct objfile **objf_p);
value *value_repeat(value *arg1, int count);
value *value_array(int lowbound, int highbound, value **elemvec);
value *value_string(const char *ptr, int len, type *char_type);
value *value_cstring(const char *ptr, int len, type *char_type);
value *value_bitstring(const char *ptr, int len, type *index_type);
value *value_literal_complex(value *arg1, value *arg2, type *t);
value *value_slice(value *array, int lowbound, int length);
// A variable's value, read in the innermost frame running block B (the
// selected frame without a block) when it needs one.
value *value_of_variable(symbol *var, const struct block *b);
value *address_of_variable(symbol *var, const struct block *b);
// The run-time type of what pointer V points to.
type *value_rtti_target_type(value *v, int *full, int *top, int *using_enc);

// ---- Arithmetic (the module valarith) ----

value *value_binop(value *arg1, value *arg2, enum exp_opcode op);
value *value_ptradd(value *arg1, LONGEST arg2);
// ARG1 moved back ARG2 elements; an error when the count has no negation.
value *value_ptrsub(value *arg1, LONGEST arg2);
value *value_ptrdiff(value *arg1, value *arg2);
value *value_subscript(value *array, LONGEST index);
value *value_subscripted_rvalue(value *array, LONGEST index, LONGEST lowerbound);
// Bit strings' elements.
value *value_bitstring_subscript(type *t, value *bitstring, LONGEST index);
int value_bit_index(type *t, const unsigned char *addr, int index);
int value_logical_not(value *arg1);
int value_equal(value *arg1, value *arg2);
int value_less(value *arg1, value *arg2);
value *value_pos(value *arg1);
value *value_neg(value *arg1);
value *value_complement(value *arg1);
value *value_concat(value *arg1, value *arg2);
int value_in(value *element, value *set);
int binop_types_user_defined_p(enum exp_opcode op, type *type1, type *type2);
int binop_user_defined_p(enum exp_opcode op, value *arg1, value *arg2);
int unop_user_defined_p(enum exp_opcode op, value *arg1);
value *value_x_binop(value *arg1, value *arg2, enum exp_opcode op, enum exp_opcode otherop,
                     int noside);
value *value_x_unop(value *arg1, enum exp_opcode op, int noside);
int value_args_as_decimal(value *arg1, value *arg2, unsigned char *x, int *len_x,
                          int *byte_order_x, unsigned char *y, int *len_y, int *byte_order_y);

#endif
