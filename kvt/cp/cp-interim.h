// INTERIM stand-ins for services of subsystems that are not built yet, in
// the shape of the calls that will replace them.
#ifndef KVT_CP_CP_INTERIM_H
#define KVT_CP_CP_INTERIM_H

// INTERIM for parse_expression and evaluate_type: whether TEXT, evaluated
// for its type only, yields a value with a type.  Until the evaluator
// exists, TEXT counts when it reads as a C++ type.
int cp_interim_text_has_type(const char *text);

// INTERIM for the symbol tables' is_cplus_marker: the characters that old
// manglings put between the parts of a name.
int cp_interim_is_cplus_marker(int c);

struct kvtarch;
struct type;
struct ui_file;

// INTERIM for the C type printer's short form of a type (type_print with
// no variable name, show -1): the type's name, if it has one.
void cp_interim_type_print(type *t, ui_file *stream);

// INTERIM for print_address_demangle: the address in hex, without its
// symbol until minimal symbols exist.
void cp_interim_print_address_demangle(kvtarch *arch, unsigned long long addr, ui_file *stream,
                                       int do_demangle);

// INTERIM for the expression module's evaluation modes.
#if __has_include("kvt/lang/expression.h")
#include "kvt/lang/expression.h"
#else
enum noside { EVAL_NORMAL, EVAL_SKIP, EVAL_AVOID_SIDE_EFFECTS };
#endif

#endif
