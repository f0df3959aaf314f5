// Value and expression operations that report failure by a result code
// instead of an error, for code that must go on when one value cannot be
// had.  Each catches errors, not quits; on failure the out-parameter is
// left as it was.
#ifndef KVT_WRAPPER_H
#define KVT_WRAPPER_H

#include "kvt/defs.h"
#include "kvt/value/value.h"

struct expression;
struct block;
struct type;

int kvt_parse_exp_1(const char **stringptr, const block *block, int comma,
                    expression **expression);
int kvt_evaluate_expression(expression *exp, value **result);
int kvt_value_fetch_lazy(value *val);
int kvt_value_equal(value *val1, value *val2, int *result);
int kvt_value_assign(value *val1, value *val2, value **result);
int kvt_value_subscript(value *val, LONGEST index, value **result);
int kvt_value_ind(value *val, value **result);
int kvt_parse_and_eval_type(const char *p, int length, type **result);

// The result kind of kvt_value_struct_elt.
enum kvt_rc { KVT_RC_FAIL = 0, KVT_RC_NONE = 1, KVT_RC_OK = 2 };

// Finds member NAME of *ARGP with UIOUT as the current builder meanwhile.
enum kvt_rc kvt_value_struct_elt(ui_out *uiout, value **result, value **argp, value **args,
                                 const char *name, int *static_memfuncp, const char *err);

#endif
