// The text side of line specifications.
#include "kvt/source/linespec-scan.h"

#include <cstring>

#include "kvt/completer.h"
#include "kvt/defs.h"

char *find_toplevel_char(char *s, char c) {
  char quoted = 0;
  int depth = 0;
  for (char *scan = s; *scan != '\0'; scan++) {
    if (quoted != 0) {
      if (*scan == quoted)
        quoted = 0;
      else if (*scan == '\\' && scan[1] != '\0')
        scan++;
    } else if (*scan == c && depth == 0)
      return scan;
    else if (*scan == '"' || *scan == '\'')
      quoted = *scan;
    else if (*scan == '(' || *scan == '<')
      depth++;
    else if ((*scan == ')' || *scan == '>') && depth > 0)
      depth--;
  }
  return nullptr;
}

int is_objc_method_format(const char *s) {
  if (s == nullptr || *s == '\0')
    return 0;
  if (s[0] == ':')
    s++;
  return (s[0] == '+' || s[0] == '-') && s[1] == '[' && strchr(s + 2, ']') != nullptr;
}

char *find_template_name_end(char *p) {
  int angles = 0;
  int parens = 0;
  for (; *p != '\0'; p++) {
    switch (*p) {
    case '<':
      angles++;
      break;
    case '>':
      if (parens == 0 && --angles == 0)
        return p + 1;
      break;
    case '(':
      parens++;
      break;
    case ')':
      if (parens == 0)
        return nullptr;
      parens--;
      break;
    default:
      break;
    }
  }
  return nullptr;
}

char *find_method_overload_end(char *p) {
  kvt_assert(*p == '(');
  int depth = 0;
  for (; *p != '\0'; p++) {
    if (*p == '(')
      depth++;
    else if (*p == ')' && --depth == 0)
      return p + 1;
  }
  return p;
}

// The C++ name of a file's anonymous namespace holds a blank and
// parentheses, yet is one scope name: unquoted locations step over it.
static const char anonymous_namespace[] = "(anonymous namespace)";

static char *skip_anonymous_namespace(char *p) {
  while (strncmp(p, anonymous_namespace, sizeof anonymous_namespace - 1) == 0)
    p += sizeof anonymous_namespace - 1;
  return p;
}

char *locate_first_half(char **argptr, int *is_quote_enclosed) {
  // A comma at the top level separates two locations: scan one at a time.
  char *comma = find_toplevel_char(*argptr, ',');
  if (comma != nullptr)
    *comma = '\0';

  char *p = *argptr;
  if (p[0] == '"') {
    *is_quote_enclosed = 1;
    (*argptr)++;
    p++;
  } else {
    *is_quote_enclosed = 0;
    if (p[0] == '\'') {
      (*argptr)++;
      p++;
    }
  }
  for (; *p != '\0'; p++) {
    if (char *after = skip_anonymous_namespace(p); after != p) {
      p = after - 1;
      continue;
    }
    if (p[0] == '<') {
      char *temp_end = find_template_name_end(p);
      if (temp_end == nullptr) {
        if (comma != nullptr)
          *comma = ',';
        error(_("malformed template specification in command"));
      }
      // Look at the character after the argument list next.
      p = temp_end - 1;
      continue;
    }
    if (is_objc_method_format(p))
      break;
    if (p[0] == '\t')
      break;
    if (p[0] == ':' && (p[1] == ':' || strchr(p + 1, ':') == nullptr))
      break;
    if (p[0] == ' ' && !*is_quote_enclosed)
      break;
    if (p[0] == '.' && strchr(p, ':') == nullptr) {
      // A Java method qualified by its package and class: the last "."
      // before an argument list separates the method.
      for (char *p1 = p; *p1 != '\0' && *p1 != '('; p1++)
        if (*p1 == '.')
          p = p1;
      break;
    }
  }
  while (p[0] == ' ' || p[0] == '\t')
    p++;
  if (*is_quote_enclosed) {
    size_t len = strlen(p);
    if (len > 0 && p[len - 1] == '"')
      p[len - 1] = '\0';
  }
  if (comma != nullptr)
    *comma = ',';
  return p;
}

int linespec_is_line_number(const char *p) {
  const char *q = p;
  if (*q == '-' || *q == '+')
    q++;
  while (*q >= '0' && *q <= '9')
    q++;
  return q != p && (*q == '\0' || *q == ' ' || *q == '\t' || *q == ',');
}

char *linespec_name_end(char *start, char *quote_start, int is_objc, const char *break_chars) {
  char *p;
  if (start[0] == '$')
    p = skip_quoted(start + (start[1] == '$' ? 2 : 1));
  else if (quote_start != nullptr) {
    // The quoted word runs from its opening quote to the closing one,
    // blanks included.
    p = skip_quoted(quote_start);
    if (p <= start || p[-1] != '\'')
      error(_("Unmatched single quote."));
  } else if (is_objc)
    p = start + strlen(start);
  else {
    // "(anonymous namespace)::f", "A::(anonymous namespace)::f": once an
    // anonymous namespace is named, the name goes on over each "::".
    p = start;
    bool anonymous = false;
    for (;;) {
      char *after = skip_anonymous_namespace(p);
      anonymous |= after != p;
      p = skip_quoted_chars(after, nullptr, break_chars);
      if (strncmp(p, anonymous_namespace, sizeof anonymous_namespace - 1) == 0)
        continue;
      if (p[0] == ':' && p[1] == ':' &&
          (anonymous ||
           strncmp(p + 2, anonymous_namespace, sizeof anonymous_namespace - 1) == 0)) {
        p += 2;
        continue;
      }
      break;
    }
  }

  if (p[0] == '<') {
    char *temp_end = find_template_name_end(p);
    if (temp_end != nullptr)
      p = temp_end;
  }
  if (p[0] == '(')
    p = find_method_overload_end(p);
  if (strncmp(p, " const", 6) == 0)
    p += 6;
  return p;
}

std::string linespec_name_copy(const char *start, const char *end, int is_quoted) {
  std::string copy(start, end);
  const char *quotes = get_kvt_completer_quote_characters();
  if (!copy.empty() && copy.front() == copy.back() && strchr(quotes, copy.front()) != nullptr) {
    copy.pop_back();
    if (!copy.empty())
      copy.erase(0, 1);
  } else if (is_quoted && !copy.empty())
    copy.pop_back();
  return copy;
}
