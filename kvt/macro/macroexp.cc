// Macro expansion as the C preprocessor does it: tokens, object-like and
// function-like macros, "#" and "##", rescanning without recursion, and
// variadic macros in the standard and the named form.
#include "kvt/macro/macroexp.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "kvt/defs.h"
#include "kvt/exceptions.h"
#include "kvt/lang/c-lang.h"
#include "kvt/macro/macrotab.h"

// Expands C macros in a piece of text by copying it token by token into an output buffer.
// expander::scan cuts tokens with get_token and offers each one to maybe_expand; a macro's
// replacement, with arguments put in by substitute_args, goes back through scan with the macro's
// name added to a no_expand list. Tokens are windows into text that must outlive them. Work is
// charged to one global counter, which macro_expand and macro_expand_next zero before they start.
int macro_is_whitespace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f'; }
int macro_is_digit(int c) { return c >= '0' && c <= '9'; }
int macro_is_identifier_nondigit(int c) {
  return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

namespace {

// A window onto text owned elsewhere: the source, an argument, a token.
struct shared_buf {
  // Not NUL-terminated: the text ends after LEN bytes. It is null for an empty macro argument.
  const char *text = nullptr;
  int len = 0;
  bool is_identifier = false;

  // An empty window matches nothing, and the length tests come first so that a null text is never
  // read.
  bool is(const char *s) const { return int(strlen(s)) == len && len > 0 && memcmp(text, s, size_t(len)) == 0; }
  std::string str() const { return std::string(text, size_t(len)); }
};

// One expansion does at most MAX_WORK units of work in all (a byte read or
// appended is one, a name looked up sixteen) and nests at most MAX_NESTING
// invocations deep, so that definitions built to explode cannot exhaust
// memory, time or the stack.
constexpr size_t max_work = size_t(1) << 20;
// At this price 65536 lookups alone use up the whole budget.
constexpr size_t lookup_work = 16;
constexpr int max_nesting = 200;
size_t expansion_work;

// The count is raised before the test and never lowered, so once the limit is passed each later
// call fails too. An error swallowed by one of the kvt_catch blocks below therefore comes up again
// at the next charge.
void charge(size_t n) {
  expansion_work += n;
  if (expansion_work > max_work)
    error(_("Macro expansion is too long."));
}

// Text being built.  LAST_TOKEN is the offset of the token that touches
// the end, the length when none does, -1 when the text ends in blanks.
struct out_buf {
  std::string s;
  int last_token = -1;
  int len() const { return int(s.size()); }
  void append(const char *p, int n) {
    // Charged before the copy, so text beyond the limit is never stored. This also keeps the
    // length well inside an int.
    charge(size_t(n));
    s.append(p, size_t(n));
  }
  void append(const shared_buf &b) { append(b.text, b.len); }
};

// The macros whose replacement is being rescanned.
struct no_expand {
  // Points into the token of the invocation. The nodes live on the stack of maybe_expand, so a
  // list is valid only while the scan it was handed to is running.
  const char *name;
  int len;
  const no_expand *next;
};

bool currently_rescanning(const no_expand *list, const shared_buf &tok) {
  for (; list != nullptr; list = list->next)
    if (list->len == tok.len && memcmp(list->name, tok.text, size_t(tok.len)) == 0)
      return true;
  return false;
}

// Tried in order and the first match wins, so an entry must stand before its own prefixes: with
// "<" ahead of "<<=", the longer operator would come out in pieces.
const char *const punctuators[] = {
    "[", "]", "(", ")", "{", "}", "?", ";", ",", "~", "...", ".", "->", "--", "-=", "-", "++", "+=",
    "+", "*=", "*", "!=", "!", "&&", "&=", "&", "/=", "/", "%>", "%:%:", "%:", "%=", "%", "^=", "^", "##",
    "#", ":>", ":", "||", "|=", "|", "<<=", "<<", "<=", "<:", "<%", "<", ">>=", ">>", ">=", ">", "==", "=",
};

[[noreturn]] void unterminated(char quote) {
  if (quote == '\'')
    error(_("Unmatched single quote."));
  error(_("Unterminated string in expression."));
}

// Reads a literal whose opening quote, after at most one prefix letter, the caller has already
// seen at P. TOK covers the prefix, both quotes and the escapes as written. The function returns 1
// or raises an error.
int get_literal(shared_buf *tok, const char *p, const char *end, char quote) {
  const char *start = p;
  if (*p == 'L' || *p == 'u' || *p == 'U')
    p++;
  p++;  // the opening quote
  int chars = 0;
  for (;;) {
    if (p >= end)
      unterminated(quote);
    if (*p == quote)
      break;
    if (*p == '\n' && quote == '"')
      error(_("Newline characters may not appear in string constants."));
    // An escape is passed over as a unit, so the quote in \" does not close the literal.
    if (*p == '\\') {
      // The escape parser reads a NUL-terminated text: a backslash that
      // ends the window leaves the literal unterminated.
      if (p + 1 >= end)
        unterminated(quote);
      const char *s = p + 1;
      chars += c_parse_escape(&s, nullptr);
      p = s;
    } else {
      p++;
      chars++;
    }
  }
  // Only '' is refused; the empty string "" is an ordinary token.
  if (quote == '\'' && chars == 0)
    error(_("A character constant must contain at least one character."));
  p++;
  tok->text = start;
  tok->len = int(p - start);
  tok->is_identifier = false;
  return 1;
}

// The next token of SRC, which moves past it; 0 when only blanks are left.
int get_token(shared_buf *tok, shared_buf *src) {
  // P moves while SRC stays put until a result is certain, so an error leaves SRC unchanged. TOK
  // points into SRC's text, which lets callers recover the skipped blanks and comments as the gap
  // before it.
  const char *p = src->text, *end = src->text + src->len;
  for (;;) {
    while (p < end && macro_is_whitespace(*p))
      p++;
    if (end - p >= 2 && p[0] == '/' && p[1] == '*') {
      const char *q = p + 2;
      while (q + 1 < end && !(q[0] == '*' && q[1] == '/'))
        q++;
      if (q + 1 >= end)
        error(_("Unterminated comment in macro expansion."));
      p = q + 2;
      continue;
    }
    if (end - p >= 2 && p[0] == '/' && p[1] == '/') {
      while (p < end && *p != '\n')
        p++;
      continue;
    }
    break;
  }
  if (p >= end) {
    src->text = end;
    src->len = 0;
    return 0;
  }
  tok->is_identifier = false;
  // The order of the cases matters: .5 must be taken as a number before "." is tried as
  // punctuation, and L'a' as a literal before L is read as a name.
  if (macro_is_digit(*p) || (*p == '.' && end - p >= 2 && macro_is_digit(p[1]))) {
    const char *q = p + 1;
    for (;;) {
      // A sign belongs to the number only right after an exponent letter: 1e+5 is one token, 1+5
      // is three. By the same rule 0xE+1 is a single token.
      if (end - q >= 2 && (*q == 'e' || *q == 'E' || *q == 'p' || *q == 'P') && (q[1] == '+' || q[1] == '-'))
        q += 2;
      else if (q < end && (macro_is_digit(*q) || macro_is_identifier_nondigit(*q) || *q == '.'))
        q++;
      else
        break;
    }
    tok->text = p;
    tok->len = int(q - p);
  } else if (*p == '\'' || ((*p == 'L' || *p == 'u' || *p == 'U') && end - p >= 2 && p[1] == '\'')) {
    get_literal(tok, p, end, '\'');
  } else if (*p == '"' || ((*p == 'L' || *p == 'u' || *p == 'U') && end - p >= 2 && p[1] == '"')) {
    get_literal(tok, p, end, '"');
  } else if (macro_is_identifier_nondigit(*p)) {
    const char *q = p + 1;
    while (q < end && (macro_is_identifier_nondigit(*q) || macro_is_digit(*q)))
      q++;
    tok->text = p;
    tok->len = int(q - p);
    tok->is_identifier = true;
  } else {
    tok->text = p;
    // A character that starts no punctuator, such as "@", still makes a token of one byte, so the
    // scan moves on.
    tok->len = 1;
    for (const char *punct : punctuators) {
      size_t n = strlen(punct);
      if (size_t(end - p) >= n && memcmp(p, punct, n) == 0) {
        tok->len = int(n);
        break;
      }
    }
  }
  // Skipped blanks and comments are paid for with the token: two blanks and "ab" cost five units.
  charge(size_t(tok->text + tok->len - src->text) + 1);
  src->text = tok->text + tok->len;
  src->len = int(end - src->text);
  return 1;
}

// The start of the last token of DEST's text from FROM on: spliced text
// may read as several tokens, and the next one must not join the last.
int last_token_from(const out_buf *dest, int from) {
  shared_buf b{dest->s.data() + from, dest->len() - from};
  shared_buf t;
  // With no token found the length is returned, which append_tokens_without_splicing takes to mean
  // that nothing touches the end. After an error the last token read so far counts.
  int last = dest->len();
  // An error ends the scan; kvt_catch keeps the caller's cleanups, which a
  // plain catch would find already run.
  kvt_catch(uiout, mask_error, [&] {
    while (get_token(&t, &b))
      last = int(t.text - dest->s.data());
  });
  return last;
}

// Appends TOK, with a blank before it if it would otherwise merge with the last token. For "-"
// after "-", the text "--" reads as one token that ends at offset 2 instead of 1, so the result
// becomes "- -". TOK must not point into DEST, whose string can move and may be appended to twice.
void append_tokens_without_splicing(out_buf *dest, const shared_buf &tok) {
  int original_len = dest->len();
  int last = dest->last_token;
  dest->append(tok);
  if (last < 0 || last >= original_len) {
    dest->last_token = original_len;
    return;
  }
  // Would the old last token and the new text read as one token?  Text
  // that no longer reads at all (a "/" meeting a "*") is spliced too.
  auto ends_at_old_end = [&](void) {
    shared_buf b{dest->s.data() + last, dest->len() - last};
    shared_buf t;
    bool joined = false;
    kvt_exception e = kvt_catch(uiout, mask_error, [&] {
      // Reads again from the old last token: the two stay apart only if that token still ends
      // where the old text ended.
      joined = get_token(&t, &b) && t.text + t.len == dest->s.data() + original_len;
    });
    return e.reason >= 0 && joined;
  };
  if (ends_at_old_end()) {
    dest->last_token = original_len;
    return;
  }
  dest->s.resize(size_t(original_len));
  dest->append(" ", 1);
  dest->append(tok);
  if (!ends_at_old_end())
    internal_error(__FILE__, __LINE__, _("unable to avoid splicing tokens during macro expansion"));
  dest->last_token = original_len + 1;
}

struct expander {
  macro_lookup_ftype *lookup_func;
  void *lookup_baton;
  // Invocations open at the moment, counted across nested scans.
  int depth = 0;

  void scan(out_buf *dest, shared_buf src, const no_expand *list);
  bool maybe_expand(out_buf *dest, const shared_buf &tok, shared_buf *rest, const no_expand *list);
  bool gather_arguments(const char *name, shared_buf *src, int nargs, std::vector<shared_buf> *args);
  void substitute_args(out_buf *dest, const macro_definition *def, bool is_varargs, const std::string &va_name,
                       const std::vector<shared_buf> &args, const no_expand *list);
};

// Appends SRC to DEST with its macros expanded. SRC is a copy of the caller's window; maybe_expand
// moves this copy past an argument list it has used.
void expander::scan(out_buf *dest, shared_buf src, const no_expand *list) {
  for (;;) {
    const char *before = src.text;
    int before_len = src.len;
    shared_buf tok;
    if (!get_token(&tok, &src)) {
      if (before_len > 0) {
        dest->append(before, before_len);
        dest->last_token = dest->len();
      }
      break;
    }
    if (tok.text > before) {
      // Blanks and comments are copied as written. Setting last_token to the length records that
      // the next token has nothing to join.
      dest->append(before, int(tok.text - before));
      dest->last_token = dest->len();
    }
    if (!maybe_expand(dest, tok, &src, list))
      append_tokens_without_splicing(dest, tok);
  }
}

// Reads a parenthesised list from SRC into ARGS. Each argument is a window from its first token to
// its last, so blanks at its edges fall away. False means that no "(" follows, which is no error:
// the name is then plain text. NARGS is the parameter count of a variadic macro and -1 for others.
bool expander::gather_arguments(const char *name, shared_buf *src, int nargs, std::vector<shared_buf> *args) {
  shared_buf tok;
  if (!get_token(&tok, src) || !tok.is("("))
    return false;
  shared_buf arg;
  int depth = 0;
  for (;;) {
    if (!get_token(&tok, src))
      error(_("Malformed argument list for macro `%s'."), name);
    if (depth == 0 && tok.is(")")) {
      args->push_back(arg);
      // A variadic tail that was left out becomes an empty argument: with two parameters, f(a)
      // yields "a" and "".
      if (nargs >= 0 && int(args->size()) == nargs - 1)
        args->push_back(shared_buf{});
      return true;
    }
    // Commas inside parentheses or in the variadic tail are part of the argument: with two
    // parameters, f(1, 2, 3) yields "1" and "2, 3".
    if (depth == 0 && tok.is(",") && !(nargs >= 0 && int(args->size()) == nargs - 1)) {
      args->push_back(arg);
      arg = shared_buf{};
      continue;
    }
    if (tok.is("("))
      depth++;
    else if (tok.is(")"))
      depth--;
    if (arg.text == nullptr)
      arg.text = tok.text;
    arg.len = int(tok.text + tok.len - arg.text);
  }
}

// The index of the parameter TOK names, or -1. A variadic parameter is stored with its dots, which
// no identifier token contains, so it is matched through VA_NAME and maps to the last index.
int find_parameter(const shared_buf &tok, bool is_varargs, const std::string &va_name, const macro_definition *def) {
  if (!tok.is_identifier)
    return -1;
  for (unsigned i = 0; i < def->argc; i++)
    if (tok.is(def->argv[i]))
      return int(i);
  if (is_varargs && tok.is(va_name.c_str()))
    return int(def->argc) - 1;
  return -1;
}

// Makes a string literal of the argument as written, not expanded: x  ==  "y" becomes "x ==
// \"y\"".
void stringify(out_buf *dest, const shared_buf &arg) {
  const char *p = arg.text, *end = arg.text + arg.len;
  while (p < end && macro_is_whitespace(*p))
    p++;
  while (end > p && macro_is_whitespace(end[-1]))
    end--;
  dest->append("\"", 1);
  while (p < end) {
    if (macro_is_whitespace(*p)) {
      while (p < end && macro_is_whitespace(*p))
        p++;
      dest->append(" ", 1);
      continue;
    }
    if (*p == '\\' || *p == '"')
      dest->append("\\", 1);
    dest->append(p, 1);
    p++;
  }
  dest->append("\"", 1);
}

// Copies the replacement into DEST with the parameters filled in. It reads one token ahead because
// a token before "##" must be known as an operand before it is expanded.
void expander::substitute_args(out_buf *dest, const macro_definition *def, bool is_varargs,
                               const std::string &va_name, const std::vector<shared_buf> &args,
                               const no_expand *list) {
  shared_buf rep{def->replacement, int(strlen(def->replacement))};
  const char *prev_end = rep.text;
  shared_buf tok, lookahead;
  bool have = get_token(&tok, &rep) != 0;
  bool have_la = have && get_token(&lookahead, &rep) != 0;
  auto advance = [&](void) {
    // The next round copies only the blanks between this token and the one after it. Blanks around
    // "##" and after "#" are dropped, because those tokens are passed by extra calls of advance.
    prev_end = tok.text + tok.len;
    tok = lookahead;
    have = have_la;
    have_la = have && get_token(&lookahead, &rep) != 0;
  };
  while (have) {
    if (tok.text > prev_end) {
      dest->append(prev_end, int(tok.text - prev_end));
      dest->last_token = dest->len();
    }
    if (tok.is("#")) {
      if (!have_la)
        error(_("Stringification operator requires an argument."));
      int arg = find_parameter(lookahead, is_varargs, va_name, def);
      if (arg < 0)
        error(_("Argument to stringification operator must name a macro parameter."));
      int at = dest->len();
      stringify(dest, args[size_t(arg)]);
      dest->last_token = at;
      advance();  // the parameter
    } else if (tok.is("##")) {
      error(_("Stray splicing operator"));
    } else if (have_la && lookahead.is("##")) {
      int at = dest->len();
      bool held_comma = false;
      auto emit_raw = [&](const shared_buf &t) {
        if (t.is(",")) {
          // A comma before "##" waits here until the next operand shows whether it is wanted.
          held_comma = true;
          return;
        }
        int arg = find_parameter(t, is_varargs, va_name, def);
        if (arg >= 0)
          dest->append(args[size_t(arg)]);
        else
          dest->append(t);
      };
      emit_raw(tok);
      while (have_la && lookahead.is("##")) {
        advance();  // now at "##"
        if (!have_la)
          error(_("Splicing operator at end of macro"));
        advance();  // the token after it
        if (held_comma) {
          int arg = find_parameter(tok, is_varargs, va_name, def);
          // With f(fmt, ...) defined as g(fmt, ##__VA_ARGS__), the call f("x") has an empty last
          // argument, so the comma goes and g("x") is left.
          bool drop = is_varargs && arg == int(def->argc) - 1 && args.back().len == 0;
          if (!drop)
            dest->append(",", 1);
          held_comma = false;
        }
        emit_raw(tok);
      }
      if (held_comma)
        dest->append(",", 1);
      dest->last_token = last_token_from(dest, at);
    } else {
      int arg = find_parameter(tok, is_varargs, va_name, def);
      if (arg >= 0) {
        // LIST does not hold this macro's own name, so an argument may use the macro again: with
        // f(x) defined as x+1, f(f(1)) gives 1+1+1.
        scan(dest, args[size_t(arg)], list);
      } else
        append_tokens_without_splicing(dest, tok);
    }
    advance();
  }
}

// Expands the invocation that starts with the name TOK into DEST and moves REST past its
// arguments. When it returns false, DEST and REST are untouched and the caller copies the name as
// it stands.
bool expander::maybe_expand(out_buf *dest, const shared_buf &tok, shared_buf *rest, const no_expand *list) {
  if (!tok.is_identifier || currently_rescanning(list, tok))
    return false;
  std::string name = tok.str();
  charge(lookup_work);
  macro_definition *def = lookup_func(name.c_str(), lookup_baton);
  if (def == nullptr)
    return false;
  no_expand here{tok.text, tok.len, list};
  // Lowers the depth on each way out, also when a function-like name turns out to have no argument
  // list.
  struct depth_guard {
    int &d;
    ~depth_guard() { d--; }
  } guard{++depth};
  if (depth > max_nesting)
    error(_("Macro expansion nested too deeply."));
  if (def->kind == macro_object_like) {
    scan(dest, shared_buf{def->replacement, int(strlen(def->replacement))}, &here);
    return true;
  }
  bool is_varargs = false;
  std::string va_name;
  if (def->argc >= 1) {
    const char *last = def->argv[def->argc - 1];
    size_t n = strlen(last);
    // Two spellings make a macro variadic: a last parameter "..." is used as __VA_ARGS__, while
    // "args..." is used as args.
    if (strcmp(last, "...") == 0) {
      is_varargs = true;
      va_name = "__VA_ARGS__";
    } else if (n > 3 && strcmp(last + n - 3, "...") == 0) {
      is_varargs = true;
      va_name.assign(last, n - 3);
    }
  }
  // A copy, because gather_arguments may read past blanks and a token before it finds that there
  // is no "(".
  shared_buf src = *rest;
  std::vector<shared_buf> args;
  args.reserve(6);
  if (!gather_arguments(name.c_str(), &src, is_varargs ? int(def->argc) : -1, &args))
    return false;
  int argc = int(def->argc), got = int(args.size());
  // An empty pair of parentheses is gathered as one empty argument, which a macro without
  // parameters must accept.
  bool ok = got == argc || (is_varargs && got == argc - 1) || (argc == 0 && got == 1 && args[0].len == 0);
  if (!ok)
    error(_("Wrong number of arguments to macro `%s' (expected %d, got %d)."), name.c_str(), argc, got);
  // Has to live until the scan below ends, since the tokens of that scan point into it.
  out_buf substituted;
  substitute_args(&substituted, def, is_varargs, va_name, args, list);
  scan(dest, shared_buf{substituted.s.data(), substituted.len()}, &here);
  *rest = src;
  return true;
}

} // namespace

char *macro_expand(const char *source, macro_lookup_ftype *lookup_func, void *lookup_baton) {
  expander x{lookup_func, lookup_baton};
  // The budget holds for one call; without this reset the work of earlier calls would count
  // against it.
  expansion_work = 0;
  out_buf dest;
  // Equal to the length of the empty buffer, so the first token is appended without a splice
  // check.
  dest.last_token = 0;
  shared_buf src{source, int(strlen(source))};
  x.scan(&dest, src, nullptr);
  return xstrdup(dest.s.c_str());
}

char *macro_expand_once(const char *, macro_lookup_ftype *, void *) {
  error(_("Expand-once not implemented yet."));
}

char *macro_expand_next(const char **lexptr, macro_lookup_ftype *lookup_func, void *lookup_baton) {
  expander x{lookup_func, lookup_baton};
  expansion_work = 0;
  shared_buf src{*lexptr, int(strlen(*lexptr))};
  shared_buf tok;
  // Text that does not start with a token is no invocation; the caller's
  // own reading reports what is wrong with it.
  bool got = false;
  // Only errors in reading the first token are swallowed. One raised during the expansion, such as
  // an unfinished argument list, reaches the caller.
  kvt_exception e = kvt_catch(uiout, mask_error, [&] { got = get_token(&tok, &src); });
  if (e.reason < 0 || !got)
    return nullptr;
  out_buf dest;
  dest.last_token = 0;
  if (!x.maybe_expand(&dest, tok, &src, nullptr))
    return nullptr;
  *lexptr = src.text;
  return xstrdup(dest.s.c_str());
}
