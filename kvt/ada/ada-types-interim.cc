// What the Ada type modules need of the Ada symbol lookup, through it, and
// interim forms of what they need of the expression evaluator, in the shape
// of those interfaces: warnings printed as they come, references and
// pointers followed with the type of the designated object fixed.
#include <cctype>
#include <cstdarg>
#include <string>

#include "kvt/ada/ada-lang.h"
#include "kvt/ada/ada-types-internal.h"
#include "kvt/symtab/symtab.h"
#include "kvt/value/kvttypes.h"
#include "kvt/value/value.h"

type *adat_find_any_type(const char *name) {
  return name != nullptr ? ada_find_any_type(name) : nullptr;
}

symbol *adat_lookup_one_variable(const char *name, const block *block) {
  symbol *sym = ada_lookup_encoded_symbol(name, block, VAR_DOMAIN, nullptr);
  if (sym == nullptr || SYMBOL_CLASS(sym) == LOC_TYPEDEF)
    return nullptr;
  return sym;
}

void adat_lim_warning(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  vwarning(fmt, args);
  va_end(args);
}

value *adat_coerce_ref(value *val) {
  if (TYPE_CODE(ada_check_typedef(value_type(val))) != TYPE_CODE_REF)
    return val;
  val = coerce_ref(val);
  return ada_to_fixed_value(val);
}

value *adat_value_ind(value *val) {
  return ada_to_fixed_value(value_ind(val));
}
