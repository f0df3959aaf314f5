// INTERIM: plain printing, language questions and the other later services
// values call (see lang-interim.h).
#include <cstring>
#include <string>

#include "kvt/interim.h"
#include "kvt/value/dfp.h"
#include "kvt/value/interim.h"
#include "kvt/value/value.h"
#include "kvt/value/valprint-interim.h"

static void print_plain(value *val, ui_file *stream) {
  type *t = check_typedef(value_type(val));
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_VOID:
    fputs_filtered("void", stream);
    return;
  case TYPE_CODE_INTERNAL_FUNCTION:
    fprintf_filtered(stream, "<internal function %s>", value_internal_function_name(val));
    return;
  case TYPE_CODE_PTR:
    fprintf_filtered(stream, "0x%s", phex_nz(value_as_address(val), TYPE_LENGTH(t)));
    return;
  case TYPE_CODE_FLT: {
    int inv;
    DOUBLEST d = unpack_double(value_type(val), value_contents(val), &inv);
    if (inv)
      fputs_filtered("<invalid float value>", stream);
    else
      fprintf_filtered(stream, "%Lg", d);
    return;
  }
  case TYPE_CODE_DECFLOAT: {
    char buf[MAX_DECIMAL_STRING];
    decimal_to_string(value_contents(val), TYPE_LENGTH(t), kvtarch_byte_order(get_type_arch(t)),
                      buf);
    fputs_filtered(buf, stream);
    return;
  }
  case TYPE_CODE_ARRAY:
  case TYPE_CODE_STRING: {
    type *elt = check_typedef(TYPE_TARGET_TYPE(t));
    if (TYPE_LENGTH(elt) == 1 && TYPE_CODE(elt) == TYPE_CODE_INT) {
      std::string s(reinterpret_cast<const char *>(value_contents(val)), TYPE_LENGTH(t));
      fprintf_filtered(stream, "\"%s\"", s.c_str());
      return;
    }
    LONGEST low, high;
    fputs_filtered("{", stream);
    if (get_array_bounds(t, &low, &high))
      for (LONGEST i = low; i <= high; i++) {
        if (i != low)
          fputs_filtered(", ", stream);
        print_plain(value_subscripted_rvalue(val, i, static_cast<int>(low)), stream);
      }
    fputs_filtered("}", stream);
    return;
  }
  case TYPE_CODE_STRUCT:
  case TYPE_CODE_UNION:
    fputs_filtered("{", stream);
    for (int i = 0; i < TYPE_NFIELDS(t); i++) {
      if (field_is_static(&TYPE_FIELD(t, i)))
        continue;
      if (i != 0)
        fputs_filtered(", ", stream);
      fprintf_filtered(stream, "%s = ", TYPE_FIELD_NAME(t, i) ? TYPE_FIELD_NAME(t, i) : "");
      print_plain(value_field(val, i), stream);
    }
    fputs_filtered("}", stream);
    return;
  default:
    if (TYPE_UNSIGNED(t))
      fputs_filtered(pulongest(static_cast<ULONGEST>(value_as_long(val))), stream);
    else
      fputs_filtered(plongest(value_as_long(val)), stream);
    return;
  }
}

int value_print(value *val, ui_file *stream, const value_print_options *) {
  print_plain(val, stream);
  return 0;
}

int current_language_c_style_arrays(void) { return interim_c_style_arrays; }
int current_language_string_lower_bound(void) { return interim_string_lower_bound; }

void init_if_undefined(const char *args) {
  const char *p = args != nullptr ? args : "";
  while (*p == ' ' || *p == '\t')
    p++;
  const char *eq = strchr(p, '=');
  if (*p == '\0' || eq == nullptr || eq[1] == '=')
    error(_("Init-if-undefined requires an assignment expression."));
  std::string lhs(p, eq - p);
  while (!lhs.empty() && (lhs.back() == ' ' || lhs.back() == '\t'))
    lhs.pop_back();
  if (lhs.size() < 2 || lhs[0] != '$' || lhs.find_first_of(" \t") != std::string::npos)
    error(_("The first parameter to init-if-undefined should be a KVT variable."));
  internalvar *var = lookup_internalvar(lhs.c_str() + 1);
  value *v = value_of_internalvar(get_current_arch(), var);
  if (TYPE_CODE(check_typedef(value_type(v))) == TYPE_CODE_VOID)
    set_internalvar_integer(var, parse_and_eval_long(eq + 1));
}

int lookup_minimal_symbol_address(const char *, CORE_ADDR *) { return 0; }
CORE_ADDR symbol_block_start(symbol *sym) {
  return SYMBOL_BLOCK_VALUE(sym) != nullptr ? BLOCK_START(SYMBOL_BLOCK_VALUE(sym)) : 0;
}
value *value_of_variable(symbol *var, const struct block *) {
  error(_("Address of symbol \"%s\" is unknown."), var->name);
}
int function_returns_in_memory(kvtarch *, type *, type *value_type) {
  // The ARM procedure call standard: composites over a word go in memory.
  type *t = check_typedef(value_type);
  return (TYPE_CODE(t) == TYPE_CODE_STRUCT || TYPE_CODE(t) == TYPE_CODE_UNION ||
          TYPE_CODE(t) == TYPE_CODE_ARRAY) &&
         TYPE_LENGTH(t) > 4;
}
void preserve_python_values(objfile *, htab *) {}
