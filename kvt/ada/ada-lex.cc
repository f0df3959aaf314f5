// The Ada expression scanner.  Each rule below is a matcher that says how
// many characters it would take at the current point (0: no match); the
// scanner runs every rule active in its start state, keeps the longest
// match (the earlier rule on a tie) and runs that rule's action.  Numerals
// of any length are converted without a fixed buffer.
#include "kvt/ada/ada-lex.h"

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kvt/ada/ada-exp.tab.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/exceptions.h"
#include "kvt/lang/language.h"
#include "kvt/lang/parser-defs.h"
#include "kvt/utils.h"
#include "kvt/value/kvttypes.h"
#include "libmerrow/objalloc.h"

// ---- The work pool ----

static objalloc *temp_parse_space;

// Frees everything handed out by ada_parse_alloc in one go and starts an empty pool. Token texts
// from an earlier scan live in that pool, so they must be copied beforehand if they are to last.
// If no new pool can be made, the pointer is null rather than stale, and the next allocation tries
// again.
void ada_reset_parse_space(void) {
  if (temp_parse_space != nullptr)
    objalloc_free(temp_parse_space);
  temp_parse_space = objalloc_create();
  if (temp_parse_space == nullptr)
    error(_("virtual memory exhausted"));
}

// Pieces are not freed one by one; they last until the next ada_reset_parse_space. The pool is
// created on the first request if nobody has reset it yet. Failure ends in error(), so the result
// is never null.
void *ada_parse_alloc(size_t size) {
  if (temp_parse_space == nullptr)
    ada_reset_parse_space();
  void *p = objalloc_alloc(temp_parse_space, size == 0 ? 1 : size);
  if (p == nullptr)
    error(_("virtual memory exhausted"));
  return p;
}

// TEXT need not be terminated, because exactly LENGTH bytes are copied and the null is added here.
char *ada_parse_strdup(const char *text, size_t length) {
  char *p = static_cast<char *>(ada_parse_alloc(length + 1));
  memcpy(p, text, length);
  p[length] = '\0';
  return p;
}

// ---- Character classes ----

static bool is_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
static bool is_digit(int c) { return c >= '0' && c <= '9'; }
static bool is_hex(int c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
static bool is_white(int c) { return c == ' ' || c == '\t' || c == '\n'; }
static bool is_graphic(int c) { return c >= ' ' && c <= '~'; }
static int lower(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

static size_t skip_white(const char *p, size_t i) {
  while (is_white(static_cast<unsigned char>(p[i])))
    i++;
  return i;
}

// Case-insensitive: does WORD stand at P?
static bool word_at(const char *p, const char *word) {
  // WORD must be written in lower case, since only the text at P is folded. This is a prefix test:
  // "iffy" also matches "if", and callers rely on longer matches or on checks of the next
  // character. A shorter text fails at its terminating null, so nothing past it is read.
  for (; *word != '\0'; word++, p++)
    if (lower(static_cast<unsigned char>(*p)) != *word)
      return false;
  return true;
}

// ---- Pieces of the rules ----

// A decimal numeral: a digit, then digits and underscores.
static size_t numeral(const char *p) {
  if (!is_digit(static_cast<unsigned char>(p[0])))
    return 0;
  size_t n = 1;
  while (is_digit(static_cast<unsigned char>(p[n])) || p[n] == '_')
    n++;
  return n;
}

// "e", a sign (optional "+" only, or a required "+" or "-"), a numeral.
static size_t exponent(const char *p, bool signed_exp) {
  if (lower(static_cast<unsigned char>(p[0])) != 'e')
    return 0;
  size_t i = 1;
  if (signed_exp) {
    if (p[i] != '+' && p[i] != '-')
      return 0;
    i++;
  } else if (p[i] == '+') {
    i++;
  }
  // Without digits the whole exponent is refused, so "1e" is read as the numeral 1 and leaves the
  // "e" to the next token.
  size_t n = numeral(p + i);
  return n == 0 ? 0 : i + n;
}

// A hexadecimal digit, then hexadecimal digits and underscores.
static size_t hex_digits(const char *p) {
  if (!is_hex(static_cast<unsigned char>(p[0])))
    return 0;
  size_t n = 1;
  while (is_hex(static_cast<unsigned char>(p[n])) || p[n] == '_')
    n++;
  return n;
}

// An identifier: a letter then letters and digits, or the same in angle
// brackets.
static size_t identifier(const char *p) {
  size_t i = 0;
  bool bracketed = p[0] == '<';
  if (bracketed)
    i++;
  if (!is_letter(static_cast<unsigned char>(p[i])))
    return 0;
  i++;
  while (is_letter(static_cast<unsigned char>(p[i])) || is_digit(static_cast<unsigned char>(p[i])))
    i++;
  // An opening bracket without its partner gives no match at all, which leaves the "<" in "a <b"
  // to be read as a comparison.
  if (bracketed) {
    if (p[i] != '>')
      return 0;
    i++;
  }
  return i;
}

// An operator symbol in double quotes, as in Pkg."+".
static size_t operator_symbol(const char *p) {
  static const char *const ops[] = {"<=", ">=", "**", "/=", "and", "or", "xor", "not", "mod",
                                    "rem", "abs", "+", "-", "*", "/", "=", "<", ">", "&"};
  if (p[0] != '"')
    return 0;
  // The closing quote is part of the test, so the order of the table does not matter: "<" cannot
  // win over "<=" here. The two added characters are the quotes.
  for (const char *op : ops) {
    size_t n = strlen(op);
    if (word_at(p + 1, op) && p[1 + n] == '"')
      return n + 2;
  }
  return 0;
}

// A selector of a dotted name: white space, ".", white space, then an
// identifier or an operator symbol.
static size_t selector(const char *p) {
  // Nothing is taken unless a name part follows the dot. In "a .. b" the character after the first
  // dot is another dot, so the range operator stays out of the name.
  size_t i = skip_white(p, 0);
  if (p[i] != '.')
    return 0;
  i = skip_white(p, i + 1);
  size_t n = identifier(p + i);
  if (n == 0)
    n = operator_symbol(p + i);
  return n == 0 ? 0 : i + n;
}

// A bracket escape of a string or character: [" hex hex "] or ["""].
static size_t bracket_escape(const char *p) {
  if (p[0] != '[' || p[1] != '"')
    return 0;
  // The comparisons run from left to right and stop at the first mismatch, so a text ending early
  // is not read beyond its null. The result is the escape's full length, 6 or 5, which
  // process_string later uses to tell the two forms apart.
  if (is_hex(static_cast<unsigned char>(p[2])) && is_hex(static_cast<unsigned char>(p[3])) &&
      p[4] == '"' && p[5] == ']')
    return 6;
  if (p[2] == '"' && p[3] == '"' && p[4] == ']')
    return 5;
  return 0;
}

// ---- The rules, in priority order ----

enum rule_id {
  R_WHITE = 1,
  R_COMMENT,
  R_INT_EXP,
  R_INT,
  R_BASED_EXP,
  R_BASED,
  R_HEX,
  R_REAL_EXP,
  R_REAL,
  R_BASED_REAL_EXP,
  R_BASED_REAL,
  R_CHAR,
  R_CHAR_BRACKET,
  R_STRING,
  R_BAD_STRING,
  R_IF,
  R_TASK,
  R_KEYWORD,
  R_BOOLEAN,
  R_ATTRIBUTE,
  R_TWO_CHAR,
  R_LONE_TICK,
  R_ONE_CHAR,
  R_COMMA,
  R_LPAREN,
  R_RPAREN,
  R_DOT_ALL,
  R_DOT_ID,
  R_NAME,
  R_QUOTED_BLOCK,
  R_COLONCOLON,
  R_BRACE,
  R_DOLLAR,
  R_OTHER,
  R_LAST
};

static size_t m_white(const char *p) {
  size_t n = skip_white(p, 0);
  return n;
}

static size_t m_comment(const char *p) {
  if (p[0] != '-' || p[1] != '-')
    return 0;
  size_t n = 2;
  while (p[n] != '\0' && p[n] != '\n')
    n++;
  return n;
}

static size_t m_int_exp(const char *p) {
  size_t n = numeral(p);
  if (n == 0)
    return 0;
  size_t e = exponent(p + n, false);
  return e == 0 ? 0 : n + e;
}

static size_t m_int(const char *p) { return numeral(p); }

// numeral # hex-digits # [exponent]
static size_t based(const char *p, bool with_exp) {
  size_t n = numeral(p);
  if (n == 0 || p[n] != '#')
    return 0;
  size_t d = hex_digits(p + n + 1);
  if (d == 0 || p[n + 1 + d] != '#')
    return 0;
  // Adds the two "#" marks to the numeral and the digits: "16#FF#" gives 2 + 2 + 2 = 6.
  size_t len = n + d + 2;
  if (!with_exp)
    return len;
  size_t e = exponent(p + len, false);
  return e == 0 ? 0 : len + e;
}

static size_t m_based_exp(const char *p) { return based(p, true); }
static size_t m_based(const char *p) { return based(p, false); }

static size_t m_hex(const char *p) {
  if (p[0] != '0' || lower(static_cast<unsigned char>(p[1])) != 'x')
    return 0;
  size_t n = 2;
  while (is_hex(static_cast<unsigned char>(p[n])))
    n++;
  // A bare "0x" is no match, so it falls back to the numeral 0 followed by a name.
  return n == 2 ? 0 : n;
}

static size_t real(const char *p, bool with_exp) {
  size_t n = numeral(p);
  if (n == 0 || p[n] != '.')
    return 0;
  // Digits are required after the point. This keeps "1..10" apart as 1, the range operator and 10,
  // since the first point is followed by another one.
  size_t f = numeral(p + n + 1);
  if (f == 0)
    return 0;
  size_t len = n + 1 + f;
  if (!with_exp)
    return len;
  size_t e = exponent(p + len, true);
  return e == 0 ? 0 : len + e;
}

static size_t m_real_exp(const char *p) { return real(p, true); }
static size_t m_real(const char *p) { return real(p, false); }

// numeral # hex-digits . hex-digits # [signed exponent]
static size_t based_real(const char *p, bool with_exp) {
  size_t n = numeral(p);
  if (n == 0 || p[n] != '#')
    return 0;
  size_t i = n + 1;
  size_t d = hex_digits(p + i);
  if (d == 0 || p[i + d] != '.')
    return 0;
  // Moves past the first digits and the point; the second part is then measured from there up to
  // its "#".
  i += d + 1;
  d = hex_digits(p + i);
  if (d == 0 || p[i + d] != '#')
    return 0;
  i += d + 1;
  if (!with_exp)
    return i;
  size_t e = exponent(p + i, true);
  return e == 0 ? 0 : i + e;
}

static size_t m_based_real_exp(const char *p) { return based_real(p, true); }
static size_t m_based_real(const char *p) { return based_real(p, false); }

static size_t m_char(const char *p) {
  if (p[0] == '\'' && is_graphic(static_cast<unsigned char>(p[1])) && p[2] == '\'')
    return 3;
  return 0;
}

static size_t m_char_bracket(const char *p) {
  // Only the six-character hexadecimal form is accepted, so the escape ends at p[6] and the
  // closing apostrophe is expected at p[7].
  if (p[0] == '\'' && bracket_escape(p + 1) == 6 && p[7] == '\'')
    return 8;
  return 0;
}

// The longest string literal at P: the items can be read more than one way
// (a "[" is a graphic character or starts an escape), so every way is
// followed at once.
static size_t m_string(const char *p) {
  if (p[0] != '"')
    return 0;
  size_t len = strlen(p);
  // An entry inside[i] says that position i can be reached while still within the literal. The
  // table has one entry more than the text has characters, because a step from the last character
  // lands on its end.
  std::string inside(len + 1, '\0');
  inside[1] = 1;
  size_t best = 0;
  for (size_t i = 1; i < len; i++) {
    if (!inside[i])
      continue;
    unsigned char c = static_cast<unsigned char>(p[i]);
    // A plain quote may close the literal, so the length so far is noted, but no step leads on
    // from it. Only an escape that jumps over a quote can continue beyond it. This keeps "a" & "b"
    // two literals.
    if (c == '"') {
      best = i + 1;
      continue;
    }
    if (is_graphic(c))
      inside[i + 1] = 1;
    size_t e = bracket_escape(p + i);
    // For the text "["41"]" the step from position 1 marks both 2, reading the bracket as a
    // character, and 7, reading an escape. The first way closes with length 3, the second with
    // length 8, and 8 is returned.
    if (e != 0)
      inside[i + e] = 1;
  }
  return best;
}

static size_t m_bad_string(const char *p) { return p[0] == '"' ? 1 : 0; }

static size_t m_if(const char *p) { return word_at(p, "if") ? 2 : 0; }
static size_t m_task(const char *p) { return word_at(p, "task") ? 4 : 0; }

struct keyword {
  const char *text;
  int token;
};

static const keyword keywords[] = {
    {"abs", ABS},   {"and", _AND_},  {"else", ELSE},     {"in", IN},   {"mod", MOD},
    {"new", NEW},   {"not", NOT},    {"null", NULL_PTR}, {"or", OR},   {"others", OTHERS},
    {"rem", REM},   {"then", THEN},  {"xor", XOR},
};

static size_t m_keyword(const char *p) {
  // Finds the longest keyword that begins the text, without looking at what follows it. For
  // "order" this gives 2 for "or", but m_name takes all 5 characters and wins in the scanner.
  size_t best = 0;
  for (const keyword &k : keywords) {
    size_t n = strlen(k.text);
    if (n > best && word_at(p, k.text))
      best = n;
  }
  return best;
}

static size_t m_boolean(const char *p) {
  if (word_at(p, "true"))
    return 4;
  if (word_at(p, "false"))
    return 5;
  return 0;
}

static bool is_az(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

static size_t m_attribute(const char *p) {
  if (p[0] != '\'')
    return 0;
  size_t i = skip_white(p, 1);
  size_t start = i;
  while (is_az(static_cast<unsigned char>(p[i])))
    i++;
  // One letter is enough, so that 'L reports its ambiguity; a character
  // literal, one longer, still wins where it is active.
  return i > start ? i : 0;
}

static const char *const two_char_ops[] = {"=>", "..", "**", ":=", "/=", "<=", ">="};

static size_t m_two_char(const char *p) {
  for (const char *op : two_char_ops)
    if (p[0] == op[0] && p[1] == op[1])
      return 2;
  return 0;
}

static size_t m_lone_tick(const char *p) { return p[0] == '\'' ? 1 : 0; }

static size_t m_one_char(const char *p) {
  // strchr also finds the terminating null of its set, so the end of the input must be excluded
  // first.
  return p[0] != '\0' && strchr("-&*+./:<>=|;[]", p[0]) != nullptr ? 1 : 0;
}

static size_t m_comma(const char *p) { return p[0] == ',' ? 1 : 0; }
static size_t m_lparen(const char *p) { return p[0] == '(' ? 1 : 0; }
static size_t m_rparen(const char *p) { return p[0] == ')' ? 1 : 0; }

static size_t m_dot_all(const char *p) {
  if (p[0] != '.')
    return 0;
  size_t i = skip_white(p, 1);
  // For ".all" this ties with m_dot_id and wins by standing earlier in the table; for ".alloc" the
  // identifier is longer and becomes a DOT_ID.
  return word_at(p + i, "all") ? i + 3 : 0;
}

static size_t m_dot_id(const char *p) {
  if (p[0] != '.')
    return 0;
  size_t i = skip_white(p, 1);
  size_t n = identifier(p + i);
  return n == 0 ? 0 : i + n;
}

static size_t m_name(const char *p) {
  size_t n = identifier(p);
  if (n == 0)
    return 0;
  // Takes as many selectors as follow, so "pkg.sub.item" is one token. The loop ends at the first
  // dot that no name part follows.
  for (size_t s; (s = selector(p + n)) != 0;)
    n += s;
  size_t i = n;
  while (p[i] == ' ')
    i++;
  // A following apostrophe is included in the match, after optional blanks, so that the scanner
  // can tell that a qualifier or an attribute comes next. The action takes the apostrophe out of
  // the token again.
  return p[i] == '\'' ? i + 1 : n;
}

static size_t m_quoted_block(const char *p) {
  if (p[0] != '\'')
    return 0;
  size_t i = 1;
  while (p[i] != '\0' && p[i] != '\'')
    i++;
  if (i == 1 || p[i] != '\'')
    return 0;
  // Quoted text counts as a name only when "::" follows it. The two colons are part of the match,
  // which makes it longer than the character literal in 'a'::x; the action gives them back.
  i = skip_white(p, i + 1);
  return p[i] == ':' && p[i + 1] == ':' ? i + 2 : 0;
}

static size_t m_coloncolon(const char *p) { return p[0] == ':' && p[1] == ':' ? 2 : 0; }
static size_t m_brace(const char *p) { return p[0] != '\0' && strchr("{}@", p[0]) != nullptr ? 1 : 0; }

static size_t m_dollar(const char *p) {
  if (p[0] != '$')
    return 0;
  size_t i = 1;
  while (is_letter(static_cast<unsigned char>(p[i])) || is_digit(static_cast<unsigned char>(p[i])) ||
         p[i] == '$')
    i++;
  return i;
}

static size_t m_other(const char *p) { return p[0] != '\0' ? 1 : 0; }

// Which start state a rule is active in.
enum { IN_INITIAL = 1, IN_QUALIFIER = 2, IN_BOTH = 3 };

// A rule's match function only measures; values and state changes belong to the action in
// ada_exp_lex. This matters because each active rule is tried at every token, including those that
// lose.
struct lex_rule {
  rule_id id;
  size_t (*match)(const char *p);
  int states;
};

static const lex_rule rules[] = {
    {R_WHITE, m_white, IN_BOTH},
    {R_COMMENT, m_comment, IN_BOTH},
    {R_INT_EXP, m_int_exp, IN_BOTH},
    {R_INT, m_int, IN_BOTH},
    {R_BASED_EXP, m_based_exp, IN_BOTH},
    {R_BASED, m_based, IN_BOTH},
    {R_HEX, m_hex, IN_BOTH},
    {R_REAL_EXP, m_real_exp, IN_BOTH},
    {R_REAL, m_real, IN_BOTH},
    {R_BASED_REAL_EXP, m_based_real_exp, IN_BOTH},
    {R_BASED_REAL, m_based_real, IN_BOTH},
    {R_CHAR, m_char, IN_INITIAL},
    {R_CHAR_BRACKET, m_char_bracket, IN_INITIAL},
    {R_STRING, m_string, IN_BOTH},
    {R_BAD_STRING, m_bad_string, IN_BOTH},
    {R_IF, m_if, IN_BOTH},
    {R_TASK, m_task, IN_BOTH},
    {R_KEYWORD, m_keyword, IN_BOTH},
    {R_BOOLEAN, m_boolean, IN_BOTH},
    {R_ATTRIBUTE, m_attribute, IN_BOTH},
    {R_TWO_CHAR, m_two_char, IN_BOTH},
    {R_LONE_TICK, m_lone_tick, IN_QUALIFIER},
    {R_ONE_CHAR, m_one_char, IN_BOTH},
    {R_COMMA, m_comma, IN_BOTH},
    {R_LPAREN, m_lparen, IN_BOTH},
    {R_RPAREN, m_rparen, IN_BOTH},
    {R_DOT_ALL, m_dot_all, IN_BOTH},
    {R_DOT_ID, m_dot_id, IN_BOTH},
    {R_NAME, m_name, IN_BOTH},
    {R_QUOTED_BLOCK, m_quoted_block, IN_BOTH},
    {R_COLONCOLON, m_coloncolon, IN_BOTH},
    {R_BRACE, m_brace, IN_BOTH},
    {R_DOLLAR, m_dollar, IN_BOTH},
    {R_OTHER, m_other, IN_BOTH},
};

// ---- Scanner state ----

static int start_state = IN_INITIAL;

// The start state outlives a single expression. Without this reset, a scan that stopped right
// after a name and its apostrophe would begin the next expression with character literals switched
// off.
void ada_lexer_init(void) { start_state = IN_INITIAL; }

void ada_error(const char *) {
  error(_("Error in expression, near `%s'."), lexptr != nullptr ? lexptr : "");
}

// ---- Token values ----

// NAME and DOT_ID texts: trailing white space dropped, letters and digits
// lower-cased, blanks and tabs dropped, 'quoted' and <bracketed> parts
// kept as written without their delimiters (but a quoted part keeps its
// opening apostrophe).
static stoken process_id(const char *name, size_t len) {
  while (len > 0 && isspace(static_cast<unsigned char>(name[len - 1])))
    len--;
  // Each step writes at most one character for each one it reads, so the length of the source plus
  // the terminating null is always enough.
  char *out = static_cast<char *>(ada_parse_alloc(len + 1));
  size_t i = 0, k = 0;
  while (i < len) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (isalnum(c)) {
      out[k++] = static_cast<char>(tolower(c));
      i++;
    } else if (c == ' ' || c == '\t') {
      i++;
    } else if (c == '\'') {
      // The loop copies before it tests, so the opening apostrophe is written out and is not
      // mistaken for the closing one. The closing one is then skipped.
      do {
        out[k++] = name[i++];
      } while (i < len && name[i] != '\'');
      i++;
    } else if (c == '<') {
      i++;
      while (i < len && name[i] != '>')
        out[k++] = name[i++];
      i++;
    } else {
      out[k++] = static_cast<char>(c);
      i++;
    }
  }
  out[k] = '\0';
  stoken result;
  result.ptr = out;
  result.length = static_cast<int>(k);
  return result;
}

// Underscores out, letters in lower case.
static std::string canonical_numeral(const char *p, size_t len) {
  std::string s;
  s.reserve(len);
  for (size_t i = 0; i < len; i++)
    if (p[i] != '_')
      s += static_cast<char>(lower(static_cast<unsigned char>(p[i])));
  return s;
}

static int digit_value(int c) {
  if (is_digit(c))
    return c - '0';
  return lower(c) - 'a' + 10;
}

// An integer literal: BASE ("16#" or empty), DIGITS (canonical, ending at
// "#" or the end) and EXP (the canonical text after the "e", or empty).
static void process_int(const std::string &base_text, const std::string &digits,
                        const std::string &exp_text) {
  ULONGEST base = 10;
  if (!base_text.empty()) {
    base = 0;
    for (char c : base_text) {
      if (!is_digit(static_cast<unsigned char>(c)))
        break;
      base = base * 10 + static_cast<ULONGEST>(c - '0');
      if (base > 1000000)
        break;
    }
    // A base such as 1 or 17 is refused with its number. A base above a million stopped the loop
    // early, so its number may be only the beginning, and the message quotes the written text
    // instead.
    if (base < 2 || base > 16) {
      if (base > 1000000)
        error(_("Invalid base: %s."), base_text.substr(0, base_text.find('#')).c_str());
      error(_("Invalid base: %d."), static_cast<int>(base));
    }
  }

  // The exponent saturates: any exponent past 64 overflows a nonzero value.
  ULONGEST exp = 0;
  for (char c : exp_text) {
    if (!is_digit(static_cast<unsigned char>(c)))
      continue;
    if (exp < 1000)
      exp = exp * 10 + static_cast<ULONGEST>(c - '0');
  }

  ULONGEST value = 0;
  size_t i = 0;
  for (; i < digits.size(); i++) {
    int c = static_cast<unsigned char>(digits[i]);
    if (!is_hex(c) || static_cast<ULONGEST>(digit_value(c)) >= base)
      break;
    ULONGEST d = static_cast<ULONGEST>(digit_value(c));
    // The limit is tested before multiplying, because unsigned arithmetic would wrap silently. In
    // base 10 the last digit of 18446744073709551615 still passes, whereas a final 6 makes the
    // right-hand side 1844674407370955160, one below the value so far, and is an error.
    if (value > (UINT64_MAX - d) / base)
      error(_("Integer literal out of range"));
    value = value * base + d;
  }
  // The loop above stopped early at a digit too large for the base. In "10#1f#" it stops at the
  // "f", which is a hexadecimal digit but not below 10, and the literal is rejected.
  if (i < digits.size() && is_hex(static_cast<unsigned char>(digits[i])))
    error(_("Invalid digit `%c' in based literal"), digits[i]);

  // Zero stays zero under any exponent, so it skips the loop. For other values each step at least
  // doubles the value, so a large exponent ends in the error within 64 steps. As an example,
  // "16#F#e2" starts with 15 and becomes 15 * 16 * 16 = 3840.
  if (value != 0)
    for (ULONGEST k = 0; k < exp; k++) {
      if (value > UINT64_MAX / base)
        error(_("Integer literal out of range"));
      value *= base;
    }

  kvtarch *arch = parse_kvtarch;
  const struct builtin_type *bt = builtin_type(arch);
  int int_bit = kvtarch_int_bit(arch);
  int long_bit = kvtarch_long_bit(arch);
  type *t;
  // Picks the first type that can hold the value, looking at the sign bit and above. With 32-bit
  // int and 64-bit long, 2147483647 is an int and 2147483648 a long. The test for a long of 64
  // bits comes before the shift by long_bit, as shifting a 64-bit value by 64 is undefined.
  if ((value >> (int_bit - 1)) == 0)
    t = bt->builtin_int;
  else if ((value >> (long_bit - 1)) == 0)
    t = bt->builtin_long;
  else if (long_bit >= 64 || (value >> long_bit) == 0)
    t = bt->builtin_unsigned_long;
  else
    t = bt->builtin_long_long;
  ada_exp_lval.typed_val.val = static_cast<LONGEST>(value);
  ada_exp_lval.typed_val.type = t;
}

static void process_real(const char *p, size_t len) {
  // The underscores must go first, because strtold would stop at the first of them.
  std::string text = canonical_numeral(p, len);
  ada_exp_lval.typed_val_float.dval = strtold(text.c_str(), nullptr);
  kvtarch *arch = parse_kvtarch;
  const struct builtin_type *bt = builtin_type(arch);
  type *t = bt->builtin_float;
  // The later test overrides the earlier one, so the literal gets long double if the host's
  // DOUBLEST is wide enough for it, otherwise double, otherwise float.
  if (TYPE_LENGTH(bt->builtin_double) <= sizeof(DOUBLEST))
    t = bt->builtin_double;
  if (TYPE_LENGTH(bt->builtin_long_double) <= sizeof(DOUBLEST))
    t = bt->builtin_long_double;
  ada_exp_lval.typed_val_float.type = t;
}

static type *char_type(void) { return language_string_char_type(parse_language, parse_kvtarch); }

// A string literal's contents, bracket escapes replaced.
static void process_string(const char *p, size_t len) {
  const char *body = p + 1;
  size_t n = len - 2;
  char *out = static_cast<char *>(ada_parse_alloc(n + 1));
  size_t k = 0;
  for (size_t i = 0; i < n;) {
    size_t e = bracket_escape(body + i);
    // An escape counts only if it lies wholly within the contents, so the literal's closing quote
    // is never consumed as part of one. The five-character form stands for a quote; ["41"] gives 4
    // * 16 + 1 = 65.
    if (e != 0 && i + e <= n) {
      out[k++] = e == 5 ? '"' : static_cast<char>(digit_value(static_cast<unsigned char>(body[i + 2])) * 16 +
                                                  digit_value(static_cast<unsigned char>(body[i + 3])));
      i += e;
    } else {
      out[k++] = body[i++];
    }
  }
  ada_exp_lval.sval.ptr = out;
  // An escape can produce a zero byte, so the text's extent is given by this length and not by a
  // terminator.
  ada_exp_lval.sval.length = static_cast<int>(k);
}

struct attribute {
  const char *name;
  int token;
};

static const attribute attributes[] = {
    {"address", TICK_ADDRESS}, {"unchecked_access", TICK_ACCESS},
    {"unrestricted_access", TICK_ACCESS}, {"access", TICK_ACCESS},
    {"first", TICK_FIRST},     {"last", TICK_LAST},
    {"length", TICK_LENGTH},   {"max", TICK_MAX},
    {"min", TICK_MIN},         {"modulus", TICK_MODULUS},
    {"pos", TICK_POS},         {"range", TICK_RANGE},
    {"size", TICK_SIZE},       {"tag", TICK_TAG},
    {"val", TICK_VAL},
};

// Every character of SUB occurs in FULL in the same order, ignoring case.
static bool subseq_match(const std::string &sub, const char *full) {
  size_t i = 0;
  for (const char *f = full; *f != '\0' && i < sub.size(); f++)
    if (lower(static_cast<unsigned char>(sub[i])) == lower(static_cast<unsigned char>(*f)))
      i++;
  return i == sub.size();
}

static int process_attribute(const std::string &name) {
  // Full names are tried first. Without this pass "access" would be called ambiguous, since its
  // letters also occur in order in "unchecked_access" and "unrestricted_access".
  for (const attribute &a : attributes)
    if (name.size() == strlen(a.name) && strncasecmp(name.c_str(), a.name, name.size()) == 0)
      return a.token;
  int found = -1;
  // An abbreviation is any run of letters found in order in exactly one name: "le" fits only
  // "length". All rows are visited, because a second match has to be reported as ambiguous.
  for (const attribute &a : attributes)
    if (subseq_match(name, a.name)) {
      if (found != -1)
        error(_("ambiguous attribute name: `%s'"), name.c_str());
      found = a.token;
    }
  if (found == -1)
    error(_("unrecognized attribute: `%s'"), name.c_str());
  return found;
}

// The text of a name token up to the first ".all" selector, or the whole.
static size_t cut_at_dot_all(const char *p, size_t len) {
  for (size_t i = 0; i < len; i++) {
    // Dots inside a quoted operator symbol are no selectors, so the quoted part is jumped over as
    // a whole.
    if (p[i] == '"') {
      // An operator symbol: skip to its closing quote.
      size_t j = i + 1;
      while (j < len && p[j] != '"')
        j++;
      i = j;
      continue;
    }
    if (p[i] != '.')
      continue;
    size_t j = skip_white(p, i + 1);
    if (j + 3 <= len && word_at(p + j, "all")) {
      unsigned char next = static_cast<unsigned char>(p[j + 3]);
      // The word must end here, so "pkg.allow" is left whole. For "rec.ptr.all.f" the result is 7,
      // the position of the dot before "all".
      if (!is_letter(next) && !is_digit(next))
        return i;
    }
  }
  return len;
}

// ---- The scanner ----

int ada_exp_lex(void) {
  // Each turn measures every rule active in the current state, commits to the best and runs its
  // action, which fills ada_exp_lval where the token has a value. White space starts another turn.
  // A return of 0 tells the parser that the expression is over, even where text remains for the
  // caller at lexptr.
  for (;;) {
    const char *p = lexptr;
    if (*p == '\0')
      return 0;
    size_t best_len = 0;
    rule_id best = R_LAST;
    for (const lex_rule &r : rules) {
      if ((r.states & start_state) == 0)
        continue;
      size_t n = r.match(p);
      // The comparison is strict so that the earlier rule keeps a tie. The word "if" is two
      // characters long for both m_if and m_name and stays R_IF, while "iffy" is longer as a name.
      if (n > best_len) {
        best_len = n;
        best = r.id;
      }
    }
    const char *end = p + best_len;
    // The input is advanced before the action runs, so ada_error quotes the text after the last
    // token. An action that wants to give characters back has to set lexptr again.
    lexptr = end;
    switch (best) {
    case R_WHITE:
      continue;
    case R_COMMENT:
      return 0;
    case R_INT_EXP: {
      size_t n = numeral(p);
      // Skips the numeral and the "e". A plus sign may remain in front, which process_int passes
      // over: "1_0e+2" arrives as "10" and "+2" and gives 1000.
      std::string e = canonical_numeral(p + n + 1, best_len - n - 1);
      process_int("", canonical_numeral(p, n), e);
      return INT;
    }
    case R_INT:
      process_int("", canonical_numeral(p, best_len), "");
      return INT;
    case R_BASED_EXP:
    case R_BASED: {
      size_t n = numeral(p);
      const char *digits = p + n + 1;
      // The rule has already seen the closing mark, so the search cannot fail. An exponent begins
      // two characters later, after the mark and the "e".
      const char *close = strchr(digits, '#');
      std::string e;
      if (best == R_BASED_EXP)
        e = canonical_numeral(close + 2, static_cast<size_t>(end - close - 2));
      process_int(canonical_numeral(p, n) + "#",
                  canonical_numeral(digits, static_cast<size_t>(close - digits)), e);
      return INT;
    }
    case R_HEX:
      process_int("16#", canonical_numeral(p + 2, best_len - 2), "");
      return INT;
    case R_REAL_EXP:
    case R_REAL:
      process_real(p, best_len);
      return FLOAT;
    case R_BASED_REAL_EXP:
    case R_BASED_REAL:
      error(_("Based real literals not implemented yet."));
    case R_CHAR:
      // The cast keeps characters above the ASCII range from becoming negative and matches the
      // zero-based code values.
      ada_exp_lval.typed_val.val = static_cast<unsigned char>(p[1]);
      ada_exp_lval.typed_val.type = char_type();
      return CHARLIT;
    case R_CHAR_BRACKET:
      ada_exp_lval.typed_val.val = digit_value(static_cast<unsigned char>(p[3])) * 16 +
                                   digit_value(static_cast<unsigned char>(p[4]));
      ada_exp_lval.typed_val.type = char_type();
      return CHARLIT;
    case R_STRING:
      process_string(p, best_len);
      return STRING;
    case R_BAD_STRING:
      error(_("ill-formed or non-terminated string literal"));
    case R_IF:
    case R_TASK:
      // The word belongs to the caller: a breakpoint's condition or task.
      lexptr = p;
      return 0;
    case R_KEYWORD:
      // m_keyword reported the length of a row from this same table, so one row must match here;
      // the assertion catches a table and matcher that no longer agree.
      for (const keyword &k : keywords)
        if (strlen(k.text) == best_len && word_at(p, k.text))
          return k.token;
      kvt_assert(0);
      return 0;
    case R_BOOLEAN:
      return best_len == 4 ? TRUEKEYWORD : FALSEKEYWORD;
    case R_ATTRIBUTE:
      return process_attribute(std::string(p + 1, best_len - 1));
    case R_TWO_CHAR: {
      // Runs parallel to two_char_ops: the token at an index belongs to the operator at the same
      // index there, so a new operator must be added to both at the same place.
      static const int tokens[] = {ARROW, DOTDOT, STARSTAR, ASSIGN, NOTEQUAL, LEQ, GEQ};
      for (size_t i = 0; i < sizeof tokens / sizeof tokens[0]; i++)
        if (p[0] == two_char_ops[i][0] && p[1] == two_char_ops[i][1])
          return tokens[i];
      return 0;
    }
    case R_LONE_TICK:
      // The apostrophe of a qualified expression has been consumed, so character literals are
      // allowed again. In character'('a') this lets the 'a' after the parenthesis be read as a
      // literal.
      start_state = IN_INITIAL;
      return '\'';
    case R_ONE_CHAR:
      return static_cast<unsigned char>(p[0]);
    case R_COMMA:
      // A comma outside parentheses may belong to the caller's argument list. It is put back and
      // the expression ends there; inside parentheses it separates operands as usual.
      if (paren_depth == 0 && comma_terminates) {
        lexptr = p;
        return 0;
      }
      return ',';
    case R_LPAREN:
      paren_depth++;
      return '(';
    case R_RPAREN:
      // A closing parenthesis that this expression did not open is left for the caller, and the
      // depth never drops below zero.
      if (paren_depth == 0) {
        lexptr = p;
        return 0;
      }
      paren_depth--;
      return ')';
    case R_DOT_ALL:
      return DOT_ALL;
    case R_DOT_ID:
      ada_exp_lval.sval = process_id(p + 1, best_len - 1);
      return DOT_ID;
    case R_NAME: {
      size_t len = cut_at_dot_all(p, best_len);
      // The selector ".all" is not part of a name, so the name is cut before it and scanning
      // resumes at its dot, which then yields DOT_ALL. This case is tested first, because a cut
      // name no longer reaches the apostrophe at the end of the match.
      if (len < best_len) {
        lexptr = p + len;
      } else if (p[best_len - 1] == '\'') {
        // The apostrophe is given back and the state switched, because in character'('a') the text
        // after the name would otherwise begin with the character literal '('. With that rule off,
        // the apostrophe comes out as a token of its own.
        len = best_len - 1;
        lexptr = p + len;
        start_state = IN_QUALIFIER;
      }
      ada_exp_lval.sval = process_id(p, len);
      return NAME;
    }
    case R_QUOTED_BLOCK: {
      // Gives back the two colons, which come out next as COLONCOLON. Blanks before them may still
      // be in the text, and process_id trims them.
      size_t len = best_len - 2;
      lexptr = p + len;
      ada_exp_lval.sval = process_id(p, len);
      return NAME;
    }
    case R_COLONCOLON:
      return COLONCOLON;
    case R_BRACE:
      return static_cast<unsigned char>(p[0]);
    case R_DOLLAR:
      // This points straight into the input line instead of a pool copy, so the text is not
      // terminated at its end and is valid only as long as the line. The leading "$" is included.
      ada_exp_lval.sval.ptr = p;
      ada_exp_lval.sval.length = static_cast<int>(best_len);
      return SPECIAL_VARIABLE;
    // m_other takes one character of anything, so each turn of the scanner matches something and
    // the loop cannot stand still.
    case R_OTHER:
    case R_LAST: {
      char text[2] = {p[0], '\0'};
      error(_("Invalid character '%s' in expression."), text);
    }
    }
  }
}
