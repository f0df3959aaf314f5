// Modula-2: the language record, its built-in types, characters and
// strings in Modula-2 notation, the evaluation of subscripts and HIGH on
// open array parameters, and the type and value printers.
#ifndef KVT_LANG_M2_LANG_H
#define KVT_LANG_M2_LANG_H

#include "kvt/format.h"
#include "kvt/lang/language.h"

struct kvtarch;
struct symbol;
struct type;
struct ui_file;
struct value;
struct value_print_options;

struct builtin_m2_type {
  struct type *builtin_char;
  struct type *builtin_int;
  struct type *builtin_card;
  struct type *builtin_real;
  struct type *builtin_bool;
};
const struct builtin_m2_type *builtin_m2_type(struct kvtarch *arch);

int m2_parse(void);
void m2_error(const char *message);

la_printstr_ftype m2_printstr;

la_print_type_ftype m2_print_type;
void m2_print_typedef(struct type *t, struct symbol *new_symbol, struct ui_file *stream);
la_val_print_ftype m2_val_print;

// A record of "_m2_contents" (a pointer) and "_m2_high": an open array.
int m2_is_unbounded_array(struct type *t);
int m2_is_long_set(struct type *t);
int get_long_set_bounds(struct type *t, LONGEST *low, LONGEST *high);

#endif
