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

// INTERIM for the expression module's evaluation modes.
#if __has_include("kvt/lang/expression.h")
#include "kvt/lang/expression.h"
#else
enum noside { EVAL_NORMAL, EVAL_SKIP, EVAL_AVOID_SIDE_EFFECTS };
#endif

#endif
