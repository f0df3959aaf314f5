// Symbol search and listing: the "info" listings of functions, variables,
// types and source files, "rbreak", the "multiple-symbols" setting, and the
// C++ name helpers of the location decoder.
#include "kvt/source/symsearch.h"

#include <cctype>
#include <cstring>
#include <string>

#include "kvt/cli/cli-cmds.h"
#include "kvt/cp/cp-abi.h"
#include "kvt/defs.h"
#include "kvt/value/kvttypes.h"

const char multiple_symbols_ask[] = "ask";
const char multiple_symbols_all[] = "all";
const char multiple_symbols_cancel[] = "cancel";

namespace {

const char *const multiple_symbols_modes[] = {multiple_symbols_ask, multiple_symbols_all,
                                              multiple_symbols_cancel, nullptr};
const char *multiple_symbols_mode = multiple_symbols_all;

bool is_identifier_start(char c) {
  return isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '$';
}

} // namespace

const char *multiple_symbols_select_mode(void) { return multiple_symbols_mode; }

int is_cplus_marker(int c) { return c != '\0' && strchr("$.", c) != nullptr; }

char *operator_chars(char *p, char **end) {
  static char empty[] = "";
  *end = empty;
  if (strncmp(p, "operator", 8) != 0)
    return *end;
  p += 8;
  // "operator" as part of a longer identifier is no operator.
  if (is_identifier_start(*p) || *p == '\0')
    return *end;
  while (*p == ' ' || *p == '\t')
    p++;
  // A conversion operator names a type.
  if (is_identifier_start(*p)) {
    char *q = p + 1;
    while (isalnum(static_cast<unsigned char>(*q)) || *q == '_' || *q == '$')
      q++;
    *end = q;
    return p;
  }
  while (*p != '\0')
    switch (*p) {
    case '\\':
      // Quoting in a regular expression.
      if (p[1] == '*') {
        *end = p + (p[2] == '=' ? 3 : 2);
        return p;
      }
      if (p[1] == '[') {
        if (p[2] == ']')
          error(_("mismatched quoting on brackets, try 'operator\\[\\]'"));
        if (p[2] == '\\' && p[3] == ']') {
          *end = p + 4;
          return p;
        }
        error(_("nothing is allowed between '[' and ']'"));
      }
      p++;
      continue;
    case '!':
    case '=':
    case '*':
    case '/':
    case '%':
    case '^':
      *end = p + (p[1] == '=' ? 2 : 1);
      return p;
    case '<':
    case '>':
    case '+':
    case '-':
    case '&':
    case '|':
      if (p[0] == '-' && p[1] == '>') {
        if (p[2] == '*')
          *end = p + 3;
        else if (p[2] == '\\')
          // "->\*" quoted for a regular expression; never past the text.
          *end = p + (p[3] != '\0' ? 4 : 3);
        else
          *end = p + 2;
        return p;
      }
      *end = p + (p[1] == '=' || p[1] == p[0] ? 2 : 1);
      return p;
    case '~':
    case ',':
      *end = p + 1;
      return p;
    case '(':
      if (p[1] != ')')
        error(_("`operator ()' must be specified without whitespace in `()'"));
      *end = p + 2;
      return p;
    case '?':
      if (p[1] != ':')
        error(_("`operator ?:' must be specified without whitespace in `?:'"));
      *end = p + 2;
      return p;
    case '[':
      if (p[1] != ']')
        error(_("`operator []' must be specified without whitespace in `[]'"));
      *end = p + 2;
      return p;
    default:
      error(_("`operator %s' not supported"), p);
    }
  *end = empty;
  return *end;
}

char *kvt_mangle_name(type *t, int method_id, int signature_id) {
  fn_field *f = TYPE_FN_FIELDLIST1(t, method_id);
  const char *field_name = TYPE_FN_FIELDLIST_NAME(t, method_id);
  const char *physname = TYPE_FN_FIELD_PHYSNAME(f, signature_id);
  const char *newname = type_name_no_tag(t);

  // A full ABI-v3 name or an operator is the name already.
  if ((physname[0] == '_' && physname[1] == 'Z') || is_operator_name(field_name))
    return xstrdup(physname);
  bool is_full_physname_constructor = is_constructor_name(physname) != 0;
  bool is_constructor =
      is_full_physname_constructor || (newname != nullptr && strcmp(field_name, newname) == 0);
  bool is_destructor = is_destructor_name(physname) != 0 || strncmp(physname, "__dt", 4) == 0;
  if (is_destructor || is_full_physname_constructor)
    return xstrdup(physname);

  std::string prefix = "__";
  if (TYPE_FN_FIELD_CONST(f, signature_id))
    prefix += 'C';
  if (TYPE_FN_FIELD_VOLATILE(f, signature_id))
    prefix += 'V';
  // Template and qualified method names hold their class already.
  if (newname != nullptr && (physname[0] == 't' || physname[0] == 'Q'))
    newname = nullptr;
  if (newname != nullptr)
    prefix += std::to_string(strlen(newname));
  std::string mangled;
  if (!is_constructor)
    mangled = field_name;
  mangled += prefix;
  if (newname != nullptr)
    mangled += newname;
  mangled += physname;
  return xstrdup(mangled.c_str());
}

void _initialize_symtab(void) {
  add_setshow_enum_cmd("multiple-symbols", no_class, multiple_symbols_modes,
                       &multiple_symbols_mode,
                       _("Set the debugger behavior when more than one symbol are possible matches\n"
                         "in an expression."),
                       _("Show how the debugger handles ambiguities in expressions."),
                       _("Valid values are \"ask\", \"all\", \"cancel\", and the default is \"all\"."),
                       nullptr, nullptr, &setlist, &showlist);
}
