// The D language record and the demangler of D symbol names.
#include "kvt/lang/d-lang.h"

#include <cctype>
#include <cstring>
#include <string>

#include "kvt/lang/c-lang.h"
#include "kvt/lang/language.h"
#include "kvt/lang/parser-defs.h"
#include "kvt/symtab/symtab.h"
#include "kvt/utils.h"

// The length-prefixed identifiers at MANGLED, joined with ".", into OUT;
// false unless at least one character follows the last of them.
static bool extract_identifiers(const char *mangled, std::string *out) {
  if (!isdigit(static_cast<unsigned char>(*mangled)))
    return false;
  while (isdigit(static_cast<unsigned char>(*mangled))) {
    // A length longer than what is left is not a D name (and cannot
    // overflow: it stops growing once past the rest).
    size_t left = strlen(mangled);
    size_t n = 0;
    while (isdigit(static_cast<unsigned char>(*mangled))) {
      n = n * 10 + static_cast<size_t>(*mangled - '0');
      mangled++;
      left--;
      if (n > left)
        return false;
    }
    if (n == 0)
      return false;
    if (!out->empty())
      out->push_back('.');
    out->append(mangled, n);
    mangled += n;
  }
  return *mangled != '\0';
}

char *d_demangle(const char *symbol, int) {
  // Every D mangling starts with an underscore: most names are passed over
  // at their first byte.
  if (symbol == nullptr || symbol[0] != '_')
    return nullptr;
  if (strcmp(symbol, "_Dmain") == 0)
    return xstrdup("D main");
  static const char *const prefixes[] = {"_D",       "__Class_",   "__init_",      "__vtbl_",
                                         "__modctor_", "__moddtor_", "__ModuleInfo_"};
  const char *mangled = nullptr;
  for (const char *prefix : prefixes)
    if (strncmp(symbol, prefix, strlen(prefix)) == 0) {
      mangled = symbol + strlen(prefix);
      break;
    }
  if (mangled == nullptr)
    return nullptr;
  std::string name;
  if (!extract_identifiers(mangled, &name))
    return nullptr;
  // The parameter types are not shown: the mangling's types follow the
  // identifiers without a way to tell where each ends.
  name += "()";
  return xstrdup(name.c_str());
}

// D prints expressions as C does: the C operator table.
static const language_defn d_language_defn = {
    "d",
    language_d,
    range_check_off,
    type_check_off,
    case_sensitive_on,
    array_row_major,
    macro_expansion_c,
    &exp_descriptor_c,
    c_parse,
    c_error,
    null_post_parser,
    c_printchar,
    c_printstr,
    c_emit_char,
    c_print_type,
    c_print_typedef,
    d_val_print,
    c_value_print,
    nullptr,
    "this",
    default_lookup_symbol_nonlocal,
    basic_lookup_transparent_type,
    d_demangle,
    nullptr,
    c_op_print_tab,
    1,
    0,
    default_word_break_characters,
    default_make_symbol_completion_list,
    c_language_arch_info,
    default_print_array_index,
    default_pass_by_reference,
    c_get_string,
    LANG_MAGIC};

void _initialize_d_language(void) { add_language(&d_language_defn); }
