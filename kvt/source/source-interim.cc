// INTERIM: see source-interim.h.
#include "kvt/source/source-interim.h"

#include <cctype>
#include <cstring>
#include <string>

#include "kvt/arch/kvtarch.h"
#include "kvt/lang/expression.h"
#include "kvt/source/linespec.h"
#include "kvt/source/source.h"
#include "kvt/symtab/symtab.h"
#include "kvt/value/kvttypes.h"
#include "kvt/value/value.h"
#include "kvt/exceptions.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/target/target.h"
#include "kvt/ui-file.h"
#include "kvt/ui-out.h"

namespace source_interim {

CORE_ADDR parse_address(char **expp, int to_comma) {
  char *p = *expp;
  while (*p == ' ' || *p == '\t')
    p++;
  char *start = p;
  while (*p != '\0' && !(to_comma && *p == ',') &&
         !((p == start || p[-1] == ' ' || p[-1] == '\t') && strncmp(p, "if", 2) == 0 &&
           (p[2] == '\0' || p[2] == ' ' || p[2] == '\t')))
    p++;
  char *end = p;
  while (end > start && (end[-1] == ' ' || end[-1] == '\t'))
    end--;
  std::string text(start, end);
  *expp = p;
  std::string base = text, offset;
  size_t plus = text.find('+');
  if (plus != std::string::npos) {
    base = text.substr(0, plus);
    offset = text.substr(plus + 1);
  }
  while (!base.empty() && base.back() == ' ')
    base.pop_back();
  auto number = [&](const std::string &s) -> CORE_ADDR {
    const char *q = s.c_str();
    while (*q == ' ')
      q++;
    char *tail;
    unsigned long long v = strtoull(q, &tail, 0);
    while (*tail == ' ')
      tail++;
    if (tail == q || *tail != '\0')
      error(_("No symbol \"%s\" in current context."), s.c_str());
    return static_cast<CORE_ADDR>(v);
  };
  CORE_ADDR addr;
  if (!base.empty() && (isalpha(static_cast<unsigned char>(base[0])) || base[0] == '_')) {
    minimal_symbol *m = kvtsym::lookup_minimal_symbol(base.c_str(), nullptr, nullptr);
    if (m == nullptr)
      error(_("No symbol \"%s\" in current context."), base.c_str());
    addr = SYMBOL_VALUE_ADDRESS(m);
  } else
    addr = number(base);
  if (!offset.empty())
    addr += number(offset);
  return addr;
}

char *find_imps(struct symtab *, struct block *, char *method, struct symbol **,
                unsigned int *nsym, unsigned int *ndebug) {
  *nsym = 0;
  *ndebug = 0;
  return method;
}

} // namespace source_interim

#define KVT_INTERIM __attribute__((weak))

KVT_INTERIM CORE_ADDR parse_and_eval_address_1(const char **expptr) {
  char *p = const_cast<char *>(*expptr);
  CORE_ADDR addr = source_interim::parse_address(&p, 1);
  *expptr = p;
  return addr;
}

KVT_INTERIM value *parse_to_comma_and_eval(const char **expp) {
  CORE_ADDR addr = parse_and_eval_address_1(expp);
  return value_from_pointer(builtin_type(get_current_arch())->builtin_data_ptr, addr);
}

KVT_INTERIM void print_address(kvtarch *, CORE_ADDR addr, ui_file *stream) {
  fputs_filtered(hex_string(static_cast<LONGEST>(addr)), stream);
  minimal_symbol *m = kvtsym::lookup_minimal_symbol_by_pc(addr);
  if (m == nullptr)
    return;
  if (SYMBOL_VALUE_ADDRESS(m) == addr)
    fprintf_filtered(stream, " <%s>", SYMBOL_LINKAGE_NAME(m));
  else
    fprintf_filtered(stream, " <%s+%u>", SYMBOL_LINKAGE_NAME(m),
                     static_cast<unsigned>(addr - SYMBOL_VALUE_ADDRESS(m)));
}

KVT_INTERIM void set_next_address(kvtarch *, CORE_ADDR addr) {
  set_internalvar_integer(lookup_internalvar("_"), static_cast<LONGEST>(addr));
}

KVT_INTERIM void type_print(type *t, const char *varstring, ui_file *stream, int) {
  if (TYPE_NAME(t) != nullptr)
    fputs_filtered(TYPE_NAME(t), stream);
  if (varstring != nullptr && *varstring != '\0')
    fprintf_filtered(stream, " %s", varstring);
}

KVT_INTERIM void typedef_print(type *t, symbol *newobj, ui_file *stream) {
  fprintf_filtered(stream, "typedef ");
  type_print(t, "", stream, 0);
  fprintf_filtered(stream, " %s;\n", SYMBOL_PRINT_NAME(newobj));
}

KVT_INTERIM const char *language_str(enum language lang) {
  switch (lang) {
  case language_c:
    return "c";
  case language_cplus:
    return "c++";
  case language_asm:
    return "asm";
  case language_minimal:
    return "minimal";
  default:
    return "unknown";
  }
}

KVT_INTERIM symtabs_and_lines decode_line_spec_1(char *string, int funfirstline) {
  if (string == nullptr)
    error(_("Empty line specification."));
  symtab_and_line cursal = get_current_source_symtab_and_line();
  symtabs_and_lines sals =
      decode_line_1(&string, funfirstline, cursal.symtab, cursal.line, nullptr, nullptr);
  if (*string != '\0') {
    xfree(sals.sals);
    error(_("Junk at end of line specification: %s"), string);
  }
  return sals;
}

KVT_INTERIM void start_rbreak_breakpoints(void) {}
KVT_INTERIM void end_rbreak_breakpoints(void) {}
KVT_INTERIM void break_command(char *, int) { error(_("Breakpoints are not available.")); }
