// INTERIM: breakpoint conditions until the expression parser and evaluator
// land.  A condition is the rest of its text, kept as written and evaluated
// as an integer when tested.  The record stays opaque (an expression
// pointer), as the real parsed form will be.
#ifndef KVT_BREAKPOINT_EXPR_INTERIM_H
#define KVT_BREAKPOINT_EXPR_INTERIM_H

#include "kvt/format.h"

struct expression;
struct block;

namespace bpt_interim {
// Parses the expression at *S in the scope of BLOCK and moves *S past it.
expression *parse_exp_1(char **s, const block *block, int comma);
LONGEST evaluate_condition(expression *exp);
void free_expression(expression *exp);
// The block of the code at PC, or null.
const block *block_for_pc(CORE_ADDR pc);
} // namespace bpt_interim

#endif
