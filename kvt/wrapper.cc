// Error-catching forms of value and expression operations.
#include "kvt/wrapper.h"

#include "kvt/cp/cp-valops.h"
#include "kvt/exceptions.h"
#include "kvt/lang/expression.h"

namespace {
// Runs BODY under a catcher of errors with BUILDER current; quits pass on.
template <typename F> bool caught_ok(ui_out *builder, F &&body) {
  return kvt_catch(builder, mask_error, body).reason >= 0;
}
} // namespace

int kvt_parse_exp_1(const char **stringptr, const block *block, int comma,
                    expression **expression) {
  struct expression *exp = nullptr;
  if (!caught_ok(uiout, [&] { exp = parse_exp_1(stringptr, block, comma); }))
    return 0;
  *expression = exp;
  return 1;
}

int kvt_evaluate_expression(expression *exp, value **result) {
  value *val = nullptr;
  if (!caught_ok(uiout, [&] { val = evaluate_expression(exp); }))
    return 0;
  *result = val;
  return 1;
}

int kvt_value_fetch_lazy(value *val) {
  return caught_ok(uiout, [&] { value_fetch_lazy(val); }) ? 1 : 0;
}

int kvt_value_equal(value *val1, value *val2, int *result) {
  int equal = 0;
  if (!caught_ok(uiout, [&] { equal = value_equal(val1, val2); }))
    return 0;
  *result = equal;
  return 1;
}

int kvt_value_assign(value *val1, value *val2, value **result) {
  value *val = nullptr;
  if (!caught_ok(uiout, [&] { val = value_assign(val1, val2); }))
    return 0;
  *result = val;
  return 1;
}

int kvt_value_subscript(value *val, LONGEST index, value **result) {
  value *elt = nullptr;
  if (!caught_ok(uiout, [&] { elt = value_subscript(val, index); }))
    return 0;
  *result = elt;
  return 1;
}

int kvt_value_ind(value *val, value **result) {
  value *target = nullptr;
  if (!caught_ok(uiout, [&] { target = value_ind(val); }))
    return 0;
  *result = target;
  return 1;
}

int kvt_parse_and_eval_type(const char *p, int length, type **result) {
  type *t = nullptr;
  if (!caught_ok(uiout, [&] { t = parse_and_eval_type(p, length); }))
    return 0;
  *result = t;
  return 1;
}

enum kvt_rc kvt_value_struct_elt(ui_out *builder, value **result, value **argp, value **args,
                                 const char *name, int *static_memfuncp, const char *err) {
  value *member = nullptr;
  if (!caught_ok(builder, [&] {
        member = value_struct_elt(argp, args, name, static_memfuncp, err);
      }))
    return KVT_RC_FAIL;
  *result = member;
  return KVT_RC_OK;
}
