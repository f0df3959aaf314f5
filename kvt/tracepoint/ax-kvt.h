// Compiling expressions to agent bytecode: evaluation mode leaves the
// value on the agent stack (tracepoint conditions); trace mode records
// every byte of memory and every register the expression reads, so that
// a trace frame can evaluate it again later ("collect").
#ifndef KVT_TRACEPOINT_AX_KVT_H
#define KVT_TRACEPOINT_AX_KVT_H

#include "kvt/tracepoint/ax.h"

struct expression;
struct kvtarch;
struct symbol;
struct type;

// Where the value an already compiled subexpression produced lies.
enum axs_lvalue_kind {
  axs_rvalue,          // the value itself is on top of the agent stack
  axs_lvalue_memory,   // the object's address is on top of the stack
  axs_lvalue_register, // nothing on the stack; the value is in REG
};

struct axs_value {
  enum axs_lvalue_kind kind;
  // For a memory lvalue, the object's type, not the address's.
  struct type *type;
  // The variable does not exist in the program.
  char optimized_out;
  int reg;
};

// 1 while compiling for collection, 0 for evaluation; set by the entry
// points.
extern int trace_kludge;

agent_expr *gen_eval_for_expr(CORE_ADDR scope, expression *expr);
agent_expr *gen_trace_for_expr(CORE_ADDR scope, expression *expr);
// Null (and nothing to free) when the variable is optimized out.
agent_expr *gen_trace_for_var(CORE_ADDR scope, kvtarch *arch, symbol *var);

#endif
