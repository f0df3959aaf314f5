// Ada expressions after the parse: resolution of overloaded names and
// user-defined operators (ada-resolve.cc), evaluation with Ada's meaning of
// division, slices, attributes, membership and calls (ada-eval.cc), and
// aggregates, assignment, indexing and call arguments (ada-aggregate.cc).
#ifndef KVT_ADA_ADA_EVAL_H
#define KVT_ADA_ADA_EVAL_H

#include <cstdint>

#include "kvt/ada/ada-lang.h"
#include "kvt/ada/ada-types.h"
#include "kvt/lang/expression.h"

// ---- Parsing (ada-exp.y) ----

// The Ada language's parser: 0 on success.
int ada_parse(void);

// ---- Evaluation (ada-eval.cc) ----

// Limited warnings issued since the last Ada parse; at most two print.
extern int warnings_issued;
void lim_warning(const char *format, ...) KVT_PRINTF(1, 2);
void check_size(const type *t);
LONGEST pos_atr(value *arg);
value *ada_coerce_ref(value *val0);
value *ada_value_ind(value *val0);
value *ada_value_cast(type *t, value *arg2);
value *ada_evaluate_subexp(type *expect_type, expression *exp, int *pos, enum noside noside);

// ---- Resolution (ada-resolve.cc) ----

// The language's post-parser.
void ada_resolve(expression **expp, int void_context_p);
int ada_resolve_function(ada_symbol_info syms[], int nsyms, value **args, int nargs,
                         const char *name, type *context_type);
int ada_type_match(type *ftype, type *atype, int may_deref);
void replace_operator_with_call(expression **expp, int pc, int nargs, int oplen, symbol *sym,
                                const block *block);

// ---- Aggregates, assignment, indexing, call arguments (ada-aggregate.cc) ----

value *assign_aggregate(value *container, value *lhs, expression *exp, int *pos,
                        enum noside noside);
value *ada_value_assign(value *toval, value *fromval);
value *ada_value_subscript(value *arr, int arity, value **ind);
value *ada_convert_actual(value *actual, type *formal_type0);
value *ensure_lval(value *val);
ULONGEST value_pointer(value *value, type *t);
// Adds [LOW, HIGH] to the sorted interval set INDICES of SIZE intervals
// (2 * SIZE integers) and room for MAX intervals.
void add_component_interval(LONGEST low, LONGEST high, LONGEST *indices, int *size, int max);

#endif
