// The trace commands of the machine interface: trace state variables.
#include "kvt/exceptions.h"
#include "kvt/lang/expression.h"
#include "kvt/mi/mi-cmds.h"
#include "kvt/tracepoint/tracepoint.h"
#include "kvt/utils.h"
#include "kvt/value/value.h"

void mi_cmd_trace_define_variable(const char *, char **argv, int argc) {
  if (argc != 1 && argc != 2)
    error(_("Usage: -trace-define-variable VARIABLE [VALUE]"));
  expression *expr = parse_expression(argv[0]);
  cleanup *back = make_cleanup_free_expression(expr);
  const char *name = nullptr;
  if (expr->nelts == 3 && expr->elts[0].opcode == OP_INTERNALVAR)
    name = internalvar_name(expr->elts[1].internalvar);
  if (name == nullptr || *name == '\0')
    error(_("Invalid name of trace variable"));
  trace_state_variable *tsv = find_trace_state_variable(name);
  if (tsv == nullptr)
    tsv = create_trace_state_variable(name);
  LONGEST initval = argc == 2 ? parse_and_eval_long(argv[1]) : 0;
  // The list may have moved while the value was evaluated.
  tsv = find_trace_state_variable(name);
  tsv->initial = initval;
  do_cleanups(back);
}

void mi_cmd_trace_list_variables(const char *, char **, int argc) {
  if (argc != 0)
    error(_("-trace-list-variables: no arguments are allowed"));
  tvariables_info_1();
}
