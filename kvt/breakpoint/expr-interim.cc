// INTERIM: see expr-interim.h.
#include "kvt/breakpoint/expr-interim.h"

#include <string>

#include "kvt/interim.h"

namespace bpt_interim {

// Keeps each condition as raw text in a heap std::string behind an expression pointer, so
// evaluate_condition and free_expression may be given only what parse_exp_1 returned; parsing
// takes all remaining text and rejects blank input.
expression *parse_exp_1(char **s, const block *, int) {
  char *p = *s;
  while (*p == ' ' || *p == '\t')
    p++;
  if (*p == '\0')
    error(_("Argument required (expression to compute)."));
  auto *text = new std::string(p);
  *s = p + strlen(p);
  return reinterpret_cast<expression *>(text);
}

LONGEST evaluate_condition(expression *exp) {
  return parse_and_eval_long(reinterpret_cast<std::string *>(exp)->c_str());
}

void free_expression(expression *exp) { delete reinterpret_cast<std::string *>(exp); }

const block *block_for_pc(CORE_ADDR) { return nullptr; }

} // namespace bpt_interim
