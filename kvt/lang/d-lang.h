// D: the language record over the C support, the demangler of D symbol
// names and the printer of D dynamic arrays.
#ifndef KVT_LANG_D_LANG_H
#define KVT_LANG_D_LANG_H

#include "kvt/format.h"
#include "kvt/lang/language.h"

struct type;
struct ui_file;
struct value;
struct value_print_options;

// The qualified source name of a D symbol ("foo.bar()"), in new memory;
// null for a name that is not a D name.
char *d_demangle(const char *symbol, int options);

la_val_print_ftype d_val_print;

#endif
