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
void maintenance_print_type(char *type_name, int from_tty);

#endif
