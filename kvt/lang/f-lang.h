// Fortran: the language record, its built-in types, characters and
// strings in Fortran quoting, the type and value printers, the array
// bound functions the evaluator uses and the COMMON block registry.
#ifndef KVT_LANG_F_LANG_H
#define KVT_LANG_F_LANG_H

#include "kvt/format.h"
#include "kvt/lang/language.h"

struct kvtarch;
struct symbol;
struct type;
struct ui_file;
struct value;
struct value_print_options;

struct builtin_f_type {
  struct type *builtin_character;
  struct type *builtin_integer;
  struct type *builtin_integer_s2;
  struct type *builtin_logical;
  struct type *builtin_logical_s1;
  struct type *builtin_logical_s2;
  struct type *builtin_logical_s8;
  struct type *builtin_real;
  struct type *builtin_real_s8;
  struct type *builtin_real_s16;
  struct type *builtin_complex_s8;
  struct type *builtin_complex_s16;
  struct type *builtin_complex_s32;
  struct type *builtin_void;
};
const struct builtin_f_type *builtin_f_type(struct kvtarch *arch);

int f_parse(void);
void f_error(const char *message);

la_printstr_ftype f_printstr;

la_print_type_ftype f_print_type;
void f_type_print_base(struct type *t, struct ui_file *stream, int show, int level);
void f_type_print_varspec_prefix(struct type *t, struct ui_file *stream, int show,
                                 int passed_a_ptr);
void f_type_print_varspec_suffix(struct type *t, struct ui_file *stream, int show,
                                 int passed_a_ptr, int demangled_args, int arrayprint_recurse_level);

la_val_print_ftype f_val_print;

// The bounds of a Fortran array or string type; an assumed-size array's
// upper bound is its lower one.
// The number of dimensions of a Fortran array type.
int calc_f77_array_dims(struct type *array_type);
int f77_get_lowerbound(struct type *t);
int f77_get_upperbound(struct type *t);
void f77_get_dynamic_length_of_aggregate(struct type *t);

// The COMMON blocks: a block's name, the function that owns it and its
// members.  No reader fills the list yet.
struct common_entry {
  struct symbol *symbol;
  struct common_entry *next;
};
struct saved_f77_common {
  char *name;
  char *owning_function;
  struct common_entry *entries;
  struct saved_f77_common *next;
};
extern struct saved_f77_common *head_common_list;
#define BLANK_COMMON_NAME_LOCAL "__BLANK"
struct saved_f77_common *find_common_for_function(const char *name, const char *funcname);

#endif
