// Decoding of symbol names as the Ada compiler encodes them: lower-case
// identifiers joined by "__", operator and attribute codes and compiler
// suffixes.  A name that does not follow the encoding comes back in <>.
#include "libmerrow/demangle.h"
#include "libmerrow/libmerrow.h"

#include <cstring>
#include <string>

namespace {

// One row of a lookup table: the encoded spelling and the source text that replaces it.
struct code_text {
  const char *code;
  const char *text;
};

// Rows are matched by prefix, first hit wins. No code here is the start of another, so their order
// does not matter; a new row must keep that so. The double quotes are part of the output.
const code_text operators[] = {
    {"Oabs", "\"abs\""},      {"Oand", "\"and\""},     {"Omod", "\"mod\""},
    {"Onot", "\"not\""},      {"Oor", "\"or\""},       {"Orem", "\"rem\""},
    {"Oxor", "\"xor\""},      {"Oeq", "\"=\""},        {"One", "\"/=\""},
    {"Olt", "\"<\""},         {"Ole", "\"<=\""},       {"Ogt", "\">\""},
    {"Oge", "\">=\""},        {"Oadd", "\"+\""},       {"Osubtract", "\"-\""},
    {"Oconcat", "\"&\""},     {"Omultiply", "\"*\""},  {"Odivide", "\"/\""},
    {"Oexpon", "\"**\""},
};

// The codes keep the third underscore of the "___" that introduces them, because the lookup starts
// two characters into it.
const code_text special[] = {
    {"_elabb", "'Elab_Body"}, {"_elabs", "'Elab_Spec"}, {"_size", "'Size"},
    {"_alignment", "'Alignment"}, {"_assign", ".\":=\""},
};

inline bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whatever follows the matched code is not looked at: the caller steps over the code or ignores
// the rest.
const code_text *match_prefix(const char *p, const code_text *table, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (strncmp(p, table[i].code, strlen(table[i].code)) == 0)
      return &table[i];
  return nullptr;
}

// Decodes NAME into OUT; false when NAME is not an encoded Ada name.
bool decode(const char *p, std::string &out) {
  if (!is_lower(*p))
    return false;
  for (;;) {
    // A component: an identifier or an operator.
    if (is_lower(*p)) {
      for (;;) {
        // A single underscore belongs to the identifier only when a lower-case letter or digit
        // follows. So "my_var" stays whole, while "foo__bar" stops at the first underscore and is
        // split further down.
        if (is_lower(*p) || is_digit(*p))
          out += *p++;
        else if (p[0] == '_' && (is_lower(p[1]) || is_digit(p[1]))) {
          out += '_';
          ++p;
        } else
          break;
      }
    } else if (*p == 'O') {
      const code_text *op = match_prefix(p, operators, sizeof operators / sizeof operators[0]);
      if (op == nullptr)
        return false;
      out += op->text;
      p += strlen(op->code);
    } else
      return false;

    // What follows the component.
    switch (*p) {
    case 'T':
      if (strcmp(p, "TKB") == 0)
        return true;
      // "TK__" joins a nested component: "aTK__b" gives "a.b". The continue goes to the outer
      // loop, since the switch is not a loop.
      if (strncmp(p, "TK__", 4) == 0) {
        out += '.';
        p += 4;
        continue;
      }
      return false;
    case 'E':
      return false;
    case 'N':
    case 'P':
      return p[1] == '\0';
    case 'X':
      // The letters after "X" add nothing to the output; the checks below go on with whatever
      // stands behind them.
      ++p;
      while (*p == 'n' || *p == 'b')
        ++p;
      break;
    default:
      break;
    }
    // A stream attribute follows its type: "foo__tSR" gives "foo.t'Read". Only the end or an
    // underscore may come next.
    if (*p == 'S' && p[1] != '\0') {
      const char *attr;
      switch (p[1]) {
      case 'O': attr = "'Output"; break;
      case 'R': attr = "'Read"; break;
      case 'W': attr = "'Write"; break;
      case 'I': attr = "'Input"; break;
      default: return false;
      }
      if (p[2] != '_' && p[2] != '\0')
        return false;
      out += attr;
      p += 2;
    }
    if (*p == 'D') {
      // These two end the decoding; text behind the "DA" or "DF" is dropped.
      if (p[1] == 'A') {
        out += ".Adjust";
        return true;
      }
      if (p[1] == 'F') {
        out += ".Finalize";
        return true;
      }
      return false;
    }
    if (*p == '\0')
      return true;
    // A "." with digits up to the end is accepted and left out of the result.
    if (*p == '.') {
      const char *q = p + 1;
      if (!is_digit(*q))
        return false;
      while (is_digit(*q))
        ++q;
      return *q == '\0';
    }
    if (*p != '_')
      return false;
    if (p[1] == 'B' || p[1] == 'E') {
      // A block or elaboration number: "_B", digits, "s" at the end.
      const char *q = p + 2;
      while (is_digit(*q))
        ++q;
      return q[0] == 's' && q[1] == '\0';
    }
    if (p[1] != '_')
      return false;
    if (is_digit(p[2])) {
      // An overload number, possibly with nesting, "X" and a "." suffix.
      const char *q = p + 2;
      for (;;) {
        while (is_digit(*q))
          ++q;
        if (q[0] == '_' && is_digit(q[1]))
          ++q;
        else
          break;
      }
      if (*q == 'X') {
        ++q;
        while (*q == 'n' || *q == 'b')
          ++q;
      }
      if (*q == '.') {
        ++q;
        if (!is_digit(*q))
          return false;
        while (is_digit(*q))
          ++q;
      }
      return *q == '\0';
    }
    if (p[2] == '_') {
      if (p[3] == '_')
        return false;
      // P + 2 is the third underscore, with which the codes of the table begin: "foo___size" gives
      // "foo'Size".
      const code_text *sp = match_prefix(p + 2, special, sizeof special / sizeof special[0]);
      if (sp == nullptr)
        return false;
      out += sp->text;
      return true;
    }
    // A plain "__" separates two components, so the loop must find another one: "foo__Oadd__2"
    // becomes foo."+", and the overload number vanishes.
    out += '.';
    p += 2;
  }
}

} // namespace

extern "C" char *ada_demangle(const char *mangled, int /*options*/) {
  if (strncmp(mangled, "_ada_", 5) == 0)
    mangled += 5;
  std::string out;
  // A failed decode may leave part of a name in OUT, which is why it is cleared first. The
  // brackets go around the name without its "_ada_" prefix, and a name already starting with "<"
  // is not wrapped again. The result is a new block from xstrdup.
  if (!decode(mangled, out)) {
    out.clear();
    if (mangled[0] == '<')
      out = mangled;
    else {
      out = "<";
      out += mangled;
      out += '>';
    }
  }
  return xstrdup(out.c_str());
}
