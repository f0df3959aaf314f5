// What the evaluator needs of the symbol tables, the C++ member lookup and
// the inferior-call machinery, with the parts that evaluate calls and
// aggregate literals.
#ifndef KVT_LANG_EVAL_INTERIM_H
#define KVT_LANG_EVAL_INTERIM_H

#include "kvt/lang/expression.h"

// Calls (eval-call.cc) and aggregate literals (eval-array.cc): the
// position is at the record's opcode.
value *evaluate_funcall(type *expect_type, expression *exp, int *pos, enum noside noside);
value *evaluate_array_literal(type *expect_type, expression *exp, int *pos, enum noside noside);
int calc_f77_array_dims(type *array_type);
// The address of what the subexpression at POS designates.
value *evaluate_subexp_for_address(expression *exp, int *pos, enum noside noside);

// INTERIM (symbols-interim.cc) until the symbol tables, the run-time type
// machinery and the inferior call land, in their real shapes.
value *value_of_variable(symbol *var, const block *b);
value *address_of_variable(symbol *var, const block *b);
value *value_of_this(int complain);
value *value_of_local(const char *name, int complain);
value *value_bitstring_subscript(type *t, value *bitstring, LONGEST index);
CORE_ADDR translate_tls_address(objfile *objfile, CORE_ADDR offset);
value *call_function_by_hand(value *function, int nargs, value **args);
type *value_rtti_target_type(value *v, int *full, int *top, int *using_enc);

#endif
