// What the evaluator needs of the symbol tables, the C++ member lookup and
// the inferior-call machinery, with the parts that evaluate calls and
// aggregate literals.
#ifndef KVT_LANG_EVAL_INTERIM_H
#define KVT_LANG_EVAL_INTERIM_H

#include "kvt/cp/cp-valops.h"
#include "kvt/infcall/infcall.h"
#include "kvt/lang/expression.h"
#include "kvt/value/value.h"

// Calls (eval-call.cc) and aggregate literals (eval-array.cc): the
// position is at the record's opcode.
value *evaluate_funcall(type *expect_type, expression *exp, int *pos, enum noside noside);
value *evaluate_array_literal(type *expect_type, expression *exp, int *pos, enum noside noside);
int calc_f77_array_dims(type *array_type);
// The address of what the subexpression at POS designates.
value *evaluate_subexp_for_address(expression *exp, int *pos, enum noside noside);

// Bit strings' elements (valarith.cc).
value *value_bitstring_subscript(type *t, value *bitstring, LONGEST index);

#endif
