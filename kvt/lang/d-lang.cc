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

// D parses and prints expressions as C does; its values and names are its own.
static const language_defn d_language_defn = [] {
  language_defn l = c_family_language("d", language_d);
  l.la_val_print = d_val_print;
  l.la_name_of_this = "this";
  l.la_demangle = d_demangle;
  return l;
}();

void _initialize_d_language(void) { add_language(&d_language_defn); }
