// Printing types: the language-independent entry points and the ptype,
// whatis and maintenance print type commands.
#ifndef KVT_LANG_TYPEPRINT_H
#define KVT_LANG_TYPEPRINT_H

#include "kvt/format.h"

struct symbol;
struct type;
struct ui_file;

void type_print(type *t, const char *varstring, ui_file *stream, int show);
void typedef_print(type *t, symbol *newobj, ui_file *stream);
char *type_to_string(type *t);
void print_type_scalar(type *t, LONGEST val, ui_file *stream);
// The enumerators of the enumeration T in a type printer's body: names
// (through NAME_OF when given) separated by ", " and a wrap point, each
// followed by ASSIGN and its value where that is not the one after the
// previous enumerator's (0 for the first).  Values show signed or not as
// T is.
void print_enumerators(type *t, ui_file *stream, const char *assign,
                       const char *(*name_of)(const char *) = nullptr);
// The start of printing the base of T: a place to wrap, then "<type
// unknown>" for no type; whether that was all.
bool type_print_unknown(type *t, ui_file *stream);
// As type_print_unknown, and then the name alone of a named T unless SHOW
// is positive; whether that was all.
bool type_print_unknown_or_name(type *t, ui_file *stream, int show);
// Whether the declarator around a name of type T shows anything: not for
// no type, nor for a named one unless SHOW is positive.
bool type_print_varspec_p(type *t, int show);
// The name an error type shows.
const char *error_type_name(type *t);
void maintenance_print_type(char *type_name, int from_tty);

// One level of a type printer's nesting.  A type that holds itself (from
// a damaged file: a function taking itself, a pointer to a function
// returning that pointer) would nest without end through its parameters
// and targets; past a depth no real declaration reaches, `too_deep` is
// set and the printer stops there.
struct type_print_nest {
  const bool too_deep;
  type_print_nest();
  ~type_print_nest();
  type_print_nest(const type_print_nest &) = delete;
  type_print_nest &operator=(const type_print_nest &) = delete;
};

#endif
