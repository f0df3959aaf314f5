// Objective-C: the language record, method symbols ("-[Class sel:]"),
// method specifications and the method search of locations, the listings
// of classes and selectors, "print-object", and the calls into the running
// program's run time for classes, selectors and string objects.
#include "kvt/lang/objc-lang.h"

#include <regex.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "kvt/arch/kvtarch.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/complaints.h"
#include "kvt/exceptions.h"
#include "kvt/frame/blockframe.h"
#include "kvt/frame/frame.h"
#include "kvt/infcall/infcall.h"
#include "kvt/lang/c-lang.h"
#include "kvt/lang/expression.h"
#include "kvt/lang/language.h"
#include "kvt/lang/parser-defs.h"
#include "kvt/lang/valprint.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target.h"
#include "kvt/ui-file.h"
#include "kvt/utils.h"
#include "kvt/value/kvttypes.h"
#include "kvt/value/value.h"

// ---- Method symbols ----

char *objc_demangle(const char *name, int) {
  // The prefix gives the sign, "_i_" for '-' and "_c_" for '+', and underscores part the class,
  // the category and the selector. "_i_Foo__bar_" becomes "-[Foo bar:]", and "_i_Foo_Cat_bar_"
  // becomes "-[Foo(Cat) bar:]". Without the prefix or the separators the result is null; otherwise
  // it is a new xstrdup string, which belongs to the caller.
  char bracket;
  if (name[0] == '_' && name[1] == 'i' && name[2] == '_')
    bracket = '-';
  else if (name[0] == '_' && name[1] == 'c' && name[2] == '_')
    bracket = '+';
  else
    return nullptr;
  std::string out;
  out.push_back(bracket);
  out.push_back('[');
  const char *p = name + 3;
  // The class name, past its leading underscores, up to the next '_'.
  while (*p == '_')
    out.push_back(*p++);
  const char *end = strchr(p, '_');
  if (end == nullptr)
    return nullptr;
  out.append(p, static_cast<size_t>(end - p));
  p = end + 1;
  // A second underscore right after the class name means that the category is empty, so only a
  // blank goes between class and selector.
  if (*p == '_') {
    out.push_back(' ');
    p++;
  } else {
    // A category: up to the next '_'.
    end = strchr(p, '_');
    if (end == nullptr)
      return nullptr;
    out.push_back('(');
    out.append(p, static_cast<size_t>(end - p));
    out.append(") ");
    p = end + 1;
  }
  // Leading underscores belong to the selector and stay; later ones stand for colons, so "_set_"
  // comes out as "_set:".
  while (*p == '_')
    out.push_back(*p++);
  for (; *p != '\0'; p++)
    out.push_back(*p == '_' ? ':' : *p);
  out.push_back(']');
  return xstrdup(out.c_str());
}

// isalnum is defined for unsigned char values and EOF, so a plain char, which may be negative, is
// cast first; is_space does the same.
static bool is_name_char(char c) {
  return isalnum(static_cast<unsigned char>(c)) || c == '_';
}

static bool is_space(char c) { return isspace(static_cast<unsigned char>(c)) != 0; }

static char *skip_spaces_in(char *s) {
  while (is_space(*s))
    s++;
  return s;
}

// The selector at S, kept in place: name characters and ':' are kept,
// blanks dropped, the kept ones moved together and ended with a NUL.  It
// ends at a character STOP accepts, whose position is returned (the NUL
// may have overwritten it: *STOPPED is what stood there); any other
// character gives null.
template <typename Stop>
static char *collect_selector(char *s, char **selector, char *stopped, Stop stop) {
  // OUT never gets ahead of S, so writing in place cannot destroy text that is still to be read:
  // "set : to:" closes up to "set:to:". A NUL that STOP does not accept ends in the null return,
  // so the scan stays inside the string.
  char *out = s;
  *selector = s;
  for (;;) {
    char c = *s;
    if (is_name_char(c) || c == ':') {
      *out++ = c;
      s++;
    } else if (is_space(c)) {
      s++;
    } else if (stop(c)) {
      *stopped = c;
      *out = '\0';
      return s;
    } else {
      return nullptr;
    }
  }
}

// Cuts METHOD up in place: *SELECTOR points into the caller's buffer, which must be writable and
// live as long as the selector is used. The result is the place after the selector, past a closing
// quote and blanks if the text was quoted, or null at a character that no selector contains.
char *parse_selector(char *method, char **selector) {
  if (selector == nullptr)
    internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), "parse_selector",
                   "selector != NULL");
  char *s = skip_spaces_in(method);
  bool quoted = false;
  if (*s == '\'') {
    quoted = true;
    s = skip_spaces_in(s + 1);
  }
  char *sel = nullptr, stopped = 0;
  s = collect_selector(s, &sel, &stopped, [](char c) { return c == '\0' || c == '\''; });
  if (s == nullptr)
    return nullptr;
  // In "'init'" no blank was dropped, so the ending NUL has landed on the closing quote; that is
  // why STOPPED is tested and not *S.
  if (quoted && stopped == '\'')
    s = skip_spaces_in(s + 1);
  *selector = sel;
  return s;
}

// Takes "-[Class(Category) selector]" apart in place; the sign, the category and the surrounding
// quotes may be missing. The four results are set only on success, but the text may already be cut
// when null is returned, so find_methods and find_imps both pass a copy.
char *parse_method(char *method, char *kind, char **klass, char **category, char **selector) {
  if (kind == nullptr || klass == nullptr || category == nullptr || selector == nullptr)
    internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), "parse_method",
                   "kind != NULL && klass != NULL && category != NULL && selector != NULL");
  char *s = skip_spaces_in(method);
  bool quoted = false;
  if (*s == '\'') {
    quoted = true;
    s = skip_spaces_in(s + 1);
  }
  // K stays 0 without a sign, which find_methods takes as either kind of method.
  char k = 0;
  if (*s == '+' || *s == '-') {
    k = *s;
    s = skip_spaces_in(s + 1);
  }
  if (*s != '[')
    return nullptr;
  char *nclass = ++s;
  while (is_name_char(*s))
    s++;
  // The character that ends the class name gives way to its NUL once what
  // follows has been looked at.
  char *class_end = s;
  // CLASS_END stays behind at the end of the name while S moves on. Cutting there at once would
  // hide a '(' that directly follows the class, as in "Foo(Cat)".
  s = skip_spaces_in(s);
  char *ncategory = nullptr;
  if (*s == '(') {
    s = skip_spaces_in(s + 1);
    ncategory = s;
    while (is_name_char(*s))
      s++;
    if (*s == '\0')
      return nullptr;
    *s++ = '\0';
  }
  if (*class_end == '\0')
    return nullptr;
  *class_end = '\0';
  char *nselector = nullptr, stopped = 0;
  // In "-[Foo]" S still stands at CLASS_END, where the ']' has just become a NUL. STOP does not
  // accept that, so a class without a selector gives null.
  s = collect_selector(s, &nselector, &stopped, [](char c) { return c == ']'; });
  if (s == nullptr)
    return nullptr;
  // The ending NUL may have replaced the ']', so S steps over that place without looking at it.
  s = skip_spaces_in(s + 1);
  if (quoted) {
    if (*s != '\'')
      return nullptr;
    s = skip_spaces_in(s + 1);
  }
  *kind = k;
  *klass = nclass;
  *category = ncategory;
  *selector = nselector;
  return s;
}

// Compares up to a NUL, a blank or ']', so "[Foo bar]" and "[Foo baz:]" are equal by class, and
// "init]" equals "init". The name that ends first sorts first: "Foo" comes before "FooBar". The
// listings use it both to sort and to drop duplicates, which works because both go by the same
// rule.
int specialcmp(const char *a, const char *b) {
  auto ends = [](char c) { return c == '\0' || c == ' ' || c == ']'; };
  while (!ends(*a) && !ends(*b)) {
    if (*a != *b)
      return *a - *b;
    a++;
    b++;
  }
  if (ends(*a))
    return ends(*b) ? 0 : -1;
  return 1;
}

// ---- The method search ----

// Per object file: the number of method symbols plus one, once counted.
static const struct objfile_data *objc_objfile_data;

static bool is_method_name(const char *name) {
  return name != nullptr && (name[0] == '-' || name[0] == '+') && name[1] == '[';
}

// A zero KIND or a null filter accepts anything. *NSYM and *NDEBUG are added to, not reset, so on
// entry they must agree with SYMS if one is passed: its first *NDEBUG entries are full symbols,
// and the rest are minimal_symbol pointers cast to symbol pointers. Position alone tells the two
// apart.
static void find_methods(char kind, const char *klass, const char *category,
                         const char *selector, std::vector<symbol *> *syms,
                         unsigned int *nsym, unsigned int *ndebug) {
  objfile *o;
  std::string copy;
  ALL_OBJFILES(o) {
    // The slot holds the count plus one so that 0 can mean not counted yet. A 1 marks an object
    // file without method symbols, which is skipped at once; 13 stands for 12 methods.
    uintptr_t recorded = reinterpret_cast<uintptr_t>(objfile_data(o, objc_objfile_data));
    if (recorded == 1 || o->msymbols == nullptr)
      continue;
    uintptr_t count = 0;
    minimal_symbol *msym;
    ALL_OBJFILE_MSYMBOLS(o, msym) {
      QUIT;
      const char *name = SYMBOL_NATURAL_NAME(msym);
      if (!is_method_name(name))
        continue;
      // parse_method writes NULs into its text, so it gets a copy. NAME stays whole for the
      // comparison with the full symbol's name below.
      copy.assign(name);
      char tkind, *tclass, *tcategory, *tselector;
      if (parse_method(copy.data(), &tkind, &tclass, &tcategory, &tselector) == nullptr)
        continue;
      // Counted before the filters, so the total does not depend on what is searched for and can
      // be compared with the recorded one.
      count++;
      if (kind != 0 && tkind != kind)
        continue;
      if (klass != nullptr && strcmp(klass, tclass) != 0)
        continue;
      // A search that names a category refuses methods outside any category; a search without one
      // takes both.
      if (category != nullptr &&
          (tcategory == nullptr || strcmp(category, tcategory) != 0))
        continue;
      if (selector != nullptr && strcmp(selector, tselector) != 0)
        continue;
      CORE_ADDR addr = SYMBOL_VALUE_ADDRESS(msym);
      symbol *sym = find_pc_function(addr);
      // A full symbol found at the address counts as debuggable only if it has the same name;
      // otherwise the minimal symbol is taken.
      if (sym != nullptr && strcmp(SYMBOL_NATURAL_NAME(sym), name) == 0) {
        if (syms != nullptr) {
          // Debuggable entries lead; the one displaced goes to the end.
          if (syms->size() > *ndebug) {
            // If SYMS holds D0, M0, M1 with one debuggable entry, a new D1 sends M0 to the end and
            // takes its place: D0, D1, M1, M0. This moves one entry instead of shifting them all,
            // and the order inside each part is left to the sort in find_imps.
            syms->push_back((*syms)[*ndebug]);
            (*syms)[*ndebug] = sym;
          } else {
            syms->push_back(sym);
          }
        }
        (*ndebug)++;
      } else {
        if (sym != nullptr)
          warning(_("debugging symbol \"%s\" does not match minimal symbol (\"%s\"); ignoring"),
                  SYMBOL_NATURAL_NAME(sym), name);
        if (syms != nullptr)
          syms->push_back(reinterpret_cast<symbol *>(msym));
      }
      (*nsym)++;
    }
    if (recorded == 0)
      set_objfile_data(o, objc_objfile_data, reinterpret_cast<void *>(count + 1));
    else if (recorded != count + 1)
      internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), "find_methods",
                     "*objc_csym == objfile_csym");
  }
}

static const char *sort_name(const symbol *s) {
  return demangle ? SYMBOL_NATURAL_NAME(s) : SYMBOL_LINKAGE_NAME(s);
}

// Adding 1 skips the sign, so that the class and instance methods of one class sort as equals.
static bool compare_classes(const symbol *a, const symbol *b) {
  const char *na = sort_name(a), *nb = sort_name(b);
  if (na == nullptr || nb == nullptr)
    error(_("internal: compare_classes(1)"));
  return specialcmp(na + 1, nb + 1) < 0;
}

// Returns null if METHOD reads neither as a method nor as a selector, METHOD itself if no method
// matched, and otherwise the place after the specification. With a null SYMS only the counts are
// filled in; an array passed in needs room for *NSYM entries and the closing null.
char *find_imps(symtab *, block *blk, char *method, symbol **syms, unsigned int *nsym,
                unsigned int *ndebug) {
  *nsym = 0;
  *ndebug = 0;
  std::string copy(method);
  char kind = 0, *klass = nullptr, *category = nullptr, *selector = nullptr;
  std::vector<symbol *> found;
  unsigned int n = 0, nd = 0;
  char *tmp = parse_method(copy.data(), &kind, &klass, &category, &selector);
  if (tmp == nullptr) {
    // A bare selector such as "init" fails in parse_method at the missing '[', before anything was
    // cut, so COPY is still whole. KIND, KLASS and CATEGORY keep their empty values, and
    // find_methods then looks through all classes.
    tmp = parse_selector(copy.data(), &selector);
    if (tmp == nullptr)
      return nullptr;
    // A function or variable of the selector's name comes first.
    symbol *sym = lookup_symbol(selector, blk, VAR_DOMAIN, nullptr);
    if (sym != nullptr) {
      found.push_back(sym);
      n++;
      nd++;
    } else {
      minimal_symbol *msym = lookup_minimal_symbol(selector, nullptr, nullptr);
      if (msym != nullptr) {
        found.push_back(reinterpret_cast<symbol *>(msym));
        n++;
      }
    }
  }
  // A function or variable of that name is not enough by itself: if find_methods adds nothing to
  // N, METHOD is returned and both counts stay 0.
  unsigned int before = n;
  find_methods(kind, klass, category, selector, syms != nullptr ? &found : nullptr, &n, &nd);
  if (n == before)
    return method;
  if (syms != nullptr) {
    // The debuggable entries lead; each part is sorted by class.
    if (found.size() > 1) {
      // One sort over the whole would mix full and minimal symbols, which only their position
      // keeps apart.
      std::sort(found.begin(), found.begin() + nd, compare_classes);
      std::sort(found.begin() + nd, found.end(), compare_classes);
    }
    std::copy(found.begin(), found.end(), syms);
    syms[found.size()] = nullptr;
  }
  *nsym = n;
  *ndebug = nd;
  // Parsing cuts COPY without moving the text after the specification, so an offset in COPY is
  // good in METHOD too.
  return method + (tmp - copy.data());
}

// ---- Listings ----

// A listing's pattern, freed however the listing ends (a quit included).
struct listing_regex {
  regex_t re;
  bool compiled = false;
  // PATTERN is the text the caller has adapted, ARG what the user typed, for the message. Without
  // REG_EXTENDED it compiles as a POSIX basic expression, in which a plain '+' is an ordinary
  // character. REG_NOSUB suffices, as matches() asks only for yes or no.
  listing_regex(const std::string &pattern, const char *arg) {
    int code = regcomp(&re, pattern.c_str(), REG_NOSUB);
    if (code != 0) {
      char msg[256];
      regerror(code, &re, msg, sizeof msg);
      error(_("Invalid regexp (%s): %s"), msg, arg);
    }
    compiled = true;
  }
  ~listing_regex() {
    if (compiled)
      regfree(&re);
  }
  // A copy would share the compiled pattern and free it a second time. The listings build theirs
  // in place with std::optional::emplace, so they need no copy.
  listing_regex(const listing_regex &) = delete;
  listing_regex &operator=(const listing_regex &) = delete;
  bool matches(const char *text) const { return regexec(&re, text, 0, nullptr, 0) == 0; }
};

// Columns are one wider than the longest item, which leaves a gap: a longest name of 12 gives a
// width of 13.
static void print_columns(const std::vector<std::string> &items) {
  size_t width = 0;
  for (const std::string &s : items)
    width = std::max(width, s.size());
  for (const std::string &s : items)
    puts_filtered_tabular(const_cast<char *>(s.c_str()), static_cast<int>(width + 1), 0);
  begin_line();
}

// The natural names of every object file's method symbols that KEEP
// accepts.
template <typename Keep> static std::vector<const char *> method_symbol_names(Keep keep) {
  // The list holds pointers to the symbols' names, not copies, so it must not outlive the symbols.
  std::vector<const char *> names;
  objfile *o;
  ALL_OBJFILES(o) {
    if (o->msymbols == nullptr)
      continue;
    minimal_symbol *msym;
    ALL_OBJFILE_MSYMBOLS(o, msym) {
      QUIT;
      const char *name = SYMBOL_NATURAL_NAME(msym);
      if (is_method_name(name) && keep(name))
        names.push_back(name);
    }
  }
  return names;
}

static void classes_info(char *regexp, int) {
  bool have_re = regexp != nullptr && *regexp != '\0';
  std::optional<listing_regex> re;
  if (have_re) {
    // The text matched starts at the class name, and the blank that follows the class closes the
    // pattern. "Foo" becomes "Foo.* " and finds "Foo bar]" and "FooBar x]"; "Foo$" becomes "Foo "
    // and needs a class part that ends in Foo. Without that blank, "bar" would also match the
    // selector in "Foo bar]".
    std::string pattern = regexp;
    if (pattern.back() == '$')
      pattern.back() = ' ';
    else
      pattern += ".* ";
    re.emplace(pattern, regexp);
  }
  std::vector<const char *> names = method_symbol_names([&](const char *name) {
    return !re || re->matches(name + 2);
  });
  const char *shown = have_re ? regexp : "*";
  if (names.empty()) {
    printf_filtered(_("No classes matching \"%s\"\n"), shown);
    return;
  }
  printf_filtered(_("Classes matching \"%s\":\n\n"), shown);
  // Sorting by class puts the methods of one class side by side, so the loop below finds
  // duplicates by looking at PREV alone.
  std::sort(names.begin(), names.end(),
            [](const char *a, const char *b) { return specialcmp(a + 1, b + 1) < 0; });
  std::vector<std::string> classes;
  const char *prev = nullptr;
  for (const char *name : names) {
    if (prev != nullptr && specialcmp(prev + 1, name + 1) == 0)
      continue;
    prev = name;
    const char *start = name + 2;
    const char *end = strchr(start, ' ');
    // The text up to the blank includes a category, so "-[Foo(Cat) bar]" is listed as "Foo(Cat)",
    // apart from "Foo".
    classes.emplace_back(start, end != nullptr ? static_cast<size_t>(end - start) : strlen(start));
  }
  print_columns(classes);
}

static const char *after_space(const char *name) {
  const char *p = strchr(name, ' ');
  return p != nullptr ? p + 1 : nullptr;
}

static void selectors_info(char *regexp, int) {
  char kind = 0;
  std::string arg;
  bool have_arg = regexp != nullptr;
  if (have_arg) {
    const char *p = regexp;
    // A leading sign limits the listing to class or instance methods and is not part of the
    // pattern: "- init" gives KIND '-' and the text "init".
    if (*p == '+' || *p == '-')
      kind = *p++;
    while (*p == ' ' || *p == '\t')
      p++;
    arg = p;
  }
  // The ']' that closes a method name serves as the end of the selector: "init$" becomes "init]"
  // and "init" becomes "init.*]". An empty text after the sign keeps ".*]", which any selector
  // matches.
  std::string pattern = ".*]";
  if (have_arg && !arg.empty()) {
    pattern = arg;
    if (pattern.back() == '$')
      pattern.back() = ']';
    else
      pattern += ".*]";
  }
  std::optional<listing_regex> re;
  if (have_arg)
    re.emplace(pattern, regexp);
  std::vector<const char *> names = method_symbol_names([&](const char *name) {
    if (kind != 0 && name[0] != kind)
      return false;
    const char *sel = after_space(name + 2);
    // A name without a blank is refused here, so after_space cannot return null in the sort and
    // the loop below.
    return sel != nullptr && (!re || re->matches(sel));
  });
  const char *shown = have_arg ? arg.c_str() : "*";
  if (names.empty()) {
    printf_filtered(_("No selectors matching \"%s\"\n"), shown);
    return;
  }
  printf_filtered(_("Selectors matching \"%s\":\n\n"), shown);
  std::sort(names.begin(), names.end(), [](const char *a, const char *b) {
    return specialcmp(after_space(a), after_space(b)) < 0;
  });
  std::vector<std::string> selectors;
  const char *prev = nullptr;
  for (const char *name : names) {
    const char *sel = after_space(name);
    // A selector that several classes share, or that exists with both signs, is listed once.
    if (prev != nullptr && specialcmp(prev, sel) == 0)
      continue;
    prev = sel;
    const char *end = strchr(sel, ']');
    selectors.emplace_back(sel, end != nullptr ? static_cast<size_t>(end - sel) : strlen(sel));
  }
  print_columns(selectors);
}

// ---- The program's run time ----

// Calls the run-time function FIRST (or SECOND) with the text NAME placed
// in the program; 0 without one, after COMPLAINT.
static CORE_ADDR call_with_string(kvtarch *arch, const char *first, const char *second,
                                  const char *complaint_text, const char *name) {
  // Without a running program there is nothing to call, and 0 is returned silently; a program that
  // lacks both functions also draws a complaint.
  if (!target_has_execution)
    return 0;
  // The two names belong to different run times, and the program's minimal symbols decide which is
  // called. FIRST wins if both are present.
  const char *fn = nullptr;
  if (lookup_minimal_symbol(first, nullptr, nullptr) != nullptr)
    fn = first;
  else if (lookup_minimal_symbol(second, nullptr, nullptr) != nullptr)
    fn = second;
  if (fn == nullptr) {
    complaint(&symfile_complaints, "%s", complaint_text);
    return 0;
  }
  type *char_type = builtin_type(arch)->builtin_char;
  // The length includes the closing NUL, since the called function gets a bare pointer to the
  // text. Coercing the array to a pointer is what puts the text into the program's memory.
  value *text = value_coerce_array(value_string(name, static_cast<int>(strlen(name)) + 1,
                                                char_type));
  value *function = find_function_in_inferior(fn, nullptr);
  value *args[] = {text};
  return static_cast<CORE_ADDR>(value_as_long(call_function_by_hand(function, 1, args)));
}

// Runs code in the program. A result of 0 can mean that there is no process, that neither lookup
// function exists, or that the run time does not know the class, so callers cannot tell these
// apart.
CORE_ADDR lookup_objc_class(kvtarch *arch, const char *classname) {
  return call_with_string(arch, "objc_lookUpClass", "objc_lookup_class",
                          "no way to lookup Objective-C classes", classname);
}

CORE_ADDR lookup_child_selector(kvtarch *arch, const char *selname) {
  return call_with_string(arch, "sel_getUid", "sel_get_any_uid",
                          "no way to lookup Objective-C selectors", selname);
}

// With NOERR set both failures give null: no such tag, and a tag whose type is not a struct.
symbol *lookup_struct_typedef(const char *name, const block *blk, int noerr) {
  symbol *sym = lookup_symbol(name, blk, STRUCT_DOMAIN, nullptr);
  if (sym == nullptr) {
    if (noerr)
      return nullptr;
    error(_("No struct type named %s."), name);
  }
  if (TYPE_CODE(SYMBOL_TYPE(sym)) != TYPE_CODE_STRUCT) {
    if (noerr)
      return nullptr;
    error(_("This context has class, union or enum %s, not a struct."), name);
  }
  return sym;
}

// Uses the first of three ways to make a string that the program's minimal symbols offer, and
// raises an error if there is none. LEN goes to value_string as given; unlike in call_with_string,
// nothing is added for a closing NUL.
value *value_nsstring(kvtarch *arch, const char *ptr, int len) {
  if (!target_has_execution)
    return nullptr;
  type *char_type = builtin_type(arch)->builtin_char;
  value *text = value_coerce_array(value_string(ptr, len, char_type));
  value *result;
  if (lookup_minimal_symbol("_NSNewStringFromCString", nullptr, nullptr) != nullptr) {
    value *args[] = {text};
    result = call_function_by_hand(find_function_in_inferior("_NSNewStringFromCString", nullptr),
                                   1, args);
  } else if (lookup_minimal_symbol("istr", nullptr, nullptr) != nullptr) {
    value *args[] = {text};
    result = call_function_by_hand(find_function_in_inferior("istr", nullptr), 1, args);
  } else if (lookup_minimal_symbol("+[NSString stringWithCString:]", nullptr, nullptr) !=
             nullptr) {
    // A method called as a plain function takes the receiver and the selector ahead of its own
    // arguments, hence three values: the class, the selector and the text. The two lookups are
    // calls into the program themselves and come before this one.
    type *long_type = builtin_type(arch)->builtin_long;
    value *args[] = {
        value_from_longest(long_type, static_cast<LONGEST>(lookup_objc_class(arch, "NSString"))),
        value_from_longest(long_type,
                           static_cast<LONGEST>(lookup_child_selector(arch, "stringWithCString:"))),
        text};
    result = call_function_by_hand(
        find_function_in_inferior("+[NSString stringWithCString:]", nullptr), 3, args);
  } else {
    error(_("NSString: internal error -- no way to create new NSString"));
  }
  // The result is given a type that fits a string object, so that later expressions can use it as
  // one. If neither struct is known from the symbols, a plain data pointer serves.
  symbol *sym = lookup_struct_typedef("NSString", nullptr, 1);
  if (sym == nullptr)
    sym = lookup_struct_typedef("NXString", nullptr, 1);
  type *t = sym != nullptr ? lookup_pointer_type(SYMBOL_TYPE(sym))
                           : builtin_type(arch)->builtin_data_ptr;
  deprecated_set_value_type(result, t);
  return result;
}

static void print_object_command(char *args, int) {
  if (args == nullptr || *args == '\0')
    error(_("The 'print-object' command requires an argument (an Objective-C object)"));
  expression *expr = parse_expression(args);
  cleanup *chain = make_cleanup_free_expression(expr);
  int pc = 0;
  value *object = evaluate_subexp(builtin_type(expr->kvtarch)->builtin_data_ptr, expr, &pc,
                                  EVAL_NORMAL);
  CORE_ADDR object_addr = value_as_address(object);
  // The expression can go as soon as OBJECT and its address are known; nothing below uses it.
  do_cleanups(chain);
  // An unreadable object stops here, before the program is called.
  kvt_byte probe;
  read_memory(object_addr, &probe, 1);
  value *function = find_function_in_inferior("_NSPrintForDebugger", nullptr);
  value *argv[] = {object};
  CORE_ADDR description = value_as_address(call_function_by_hand(function, 1, argv));
  if (description == 0)
    error(_("object returns null description"));
  // The text in chunks to its NUL; past an unreadable chunk a byte at a
  // time, and an unreadable byte ends it with the memory error.
  std::string text;
  CORE_ADDR addr = description;
  for (;;) {
    QUIT;
    kvt_byte chunk[64];
    size_t got = sizeof chunk;
    // A failed read may only mean that the chunk runs into unreadable memory, so the bytes before
    // that point are fetched one by one. If 10 bytes are readable and the sixth is the NUL, memchr
    // finds it within GOT = 10 and the text ends normally.
    if (target_read_memory(addr, chunk, sizeof chunk) != 0) {
      got = 0;
      while (got < sizeof chunk && target_read_memory(addr + got, chunk + got, 1) == 0)
        got++;
    }
    const void *nul = memchr(chunk, 0, got);
    if (nul != nullptr) {
      text.append(reinterpret_cast<const char *>(chunk),
                  static_cast<size_t>(static_cast<const kvt_byte *>(nul) - chunk));
      break;
    }
    text.append(reinterpret_cast<const char *>(chunk), got);
    addr += got;
    // Fewer than 64 bytes and no NUL among them mean that the byte now at ADDR could not be read.
    // The text so far is shown first, because the read that follows raises the memory error and
    // leaves the command.
    if (got < sizeof chunk) {
      fputs_filtered(text.c_str(), kvt_stdout);
      read_memory(addr, chunk, 1);
    }
  }
  if (text.empty())
    printf_filtered("<object returns empty description>");
  else
    fputs_filtered(text.c_str(), kvt_stdout);
  printf_filtered("\n");
}

// ---- Message sends ----

// The run time's records, each field a 4-byte word: an object's class at
// 0; a class's superclass at 4 and, at 28, its null-ended table of method
// lists; a list's count at 4 and its 12-byte methods (selector, types,
// implementation) from 8; a super record's class at 4.
enum {
  objc_class_super_offset = 4,
  objc_class_methods_offset = 28,
  objc_methlist_count_offset = 4,
  objc_methlist_methods_offset = 8,
  objc_method_size = 12,
  objc_method_imp_offset = 8,
  objc_super_class_offset = 4,
};

// A class's method-list table is read no further than this many lists,
// and a list claiming more methods than this is damage.
static const int objc_max_method_lists = 1024;
static const ULONGEST objc_max_methods = 65535;

// Four bytes are read whatever the pointer size of ARCH, which supplies only the byte order.
static CORE_ADDR read_objc_word(kvtarch *arch, CORE_ADDR addr) {
  return static_cast<CORE_ADDR>(read_memory_unsigned_integer(addr, 4, kvtarch_byte_order(arch)));
}

// A class's own lists are searched before its superclass's, so an overriding method is found ahead
// of the inherited one. 0 means that no method matched or that the records look damaged.
// Unreadable memory raises an error instead, which catch_errors intercepts for calls that come
// through find_objc_msgcall.
CORE_ADDR find_implementation_from_class(kvtarch *arch, CORE_ADDR cls, CORE_ADDR sel) {
  std::vector<CORE_ADDR> seen;
  while (cls != 0) {
    // A damaged superclass chain can lead back to a class already searched, and the loop would
    // then never reach a null class.
    if (std::find(seen.begin(), seen.end(), cls) != seen.end())
      return 0;
    seen.push_back(cls);
    CORE_ADDR table = read_objc_word(arch, cls + objc_class_methods_offset);
    for (int n = 0; table != 0 && n < objc_max_method_lists; n++) {
      CORE_ADDR list = read_objc_word(arch, table + 4 * static_cast<CORE_ADDR>(n));
      if (list == 0)
        break;
      ULONGEST count = read_objc_word(arch, list + objc_methlist_count_offset);
      // A count of 65535 is still searched; 65536 gives up the whole search, superclasses
      // included.
      if (count > objc_max_methods)
        return 0;
      for (ULONGEST i = 0; i < count; i++) {
        // Method 2 of a list lies at list + 8 + 2 * 12 = list + 32, and its implementation word at
        // list + 40.
        CORE_ADDR method = list + objc_methlist_methods_offset + i * objc_method_size;
        // Selectors are compared as addresses, not as text, so SEL must be the run time's own
        // value, such as the argument of a send.
        if (read_objc_word(arch, method) == sel)
          return read_objc_word(arch, method + objc_method_imp_offset);
      }
    }
    cls = read_objc_word(arch, cls + objc_class_super_offset);
  }
  return 0;
}

static CORE_ADDR find_implementation(kvtarch *arch, CORE_ADDR object, CORE_ADDR sel) {
  // A message to nil reaches no method, so a null receiver gives 0 before anything is read through
  // it.
  if (object == 0)
    return 0;
  CORE_ADDR cls = read_objc_word(arch, object);
  if (cls == 0)
    return 0;
  return find_implementation_from_class(arch, cls, sel);
}

// The message-send function's pointer argument N, at its first
// instruction.
static CORE_ADDR send_argument(int n) {
  frame_record *frame = get_current_frame();
  kvtarch *arch = get_frame_arch(frame);
  if (!kvtarch_fetch_pointer_argument_p(arch))
    error(_("This architecture cannot read the arguments of a message send."));
  return kvtarch_fetch_pointer_argument(arch, frame, n, builtin_type(arch)->builtin_func_ptr);
}

// Resolvers: the method a send at PC goes to in *NEW_PC; 0 when found.
static int resolve_object_send(int receiver_arg, CORE_ADDR *new_pc) {
  kvtarch *arch = get_frame_arch(get_current_frame());
  CORE_ADDR object = send_argument(receiver_arg);
  // The selector directly follows the receiver, so one index places both: arguments 0 and 1, or 1
  // and 2 for the stret form.
  CORE_ADDR sel = send_argument(receiver_arg + 1);
  CORE_ADDR res = find_implementation(arch, object, sel);
  if (new_pc != nullptr)
    *new_pc = res;
  return res == 0 ? 1 : 0;
}

static int resolve_super_send(int super_arg, CORE_ADDR *new_pc) {
  kvtarch *arch = get_frame_arch(get_current_frame());
  CORE_ADDR super = send_argument(super_arg);
  CORE_ADDR sel = send_argument(super_arg + 1);
  // The argument points to a super record, not to an object. The search begins at the class stored
  // there, so methods of the receiver's own class are not considered.
  CORE_ADDR cls = read_objc_word(arch, super + objc_super_class_offset);
  if (cls == 0)
    return 0;
  CORE_ADDR res = find_implementation_from_class(arch, cls, sel);
  if (new_pc != nullptr)
    *new_pc = res;
  return res == 0 ? 1 : 0;
}

static int resolve_msgsend(CORE_ADDR, CORE_ADDR *new_pc) { return resolve_object_send(0, new_pc); }
// The address for the returned structure comes as argument 0 and moves the receiver to 1 and the
// selector to 2.
static int resolve_msgsend_stret(CORE_ADDR, CORE_ADDR *new_pc) {
  return resolve_object_send(1, new_pc);
}
static int resolve_msgsend_super(CORE_ADDR, CORE_ADDR *new_pc) {
  return resolve_super_send(0, new_pc);
}
static int resolve_msgsend_super_stret(CORE_ADDR, CORE_ADDR *new_pc) {
  return resolve_super_send(1, new_pc);
}

// A null resolver marks a function that is recognized but sends no message; find_objc_msgcall
// stops at such a row and leaves *NEW_PC at 0.
struct objc_methcall {
  const char *name;
  int (*resolver)(CORE_ADDR, CORE_ADDR *);
};

static const objc_methcall methcalls[] = {
    {"_objc_msgSend", resolve_msgsend},
    {"_objc_msgSend_stret", resolve_msgsend_stret},
    {"_objc_msgSendSuper", resolve_msgsend_super},
    {"_objc_msgSendSuper_stret", resolve_msgsend_super_stret},
    {"_objc_getClass", nullptr},
    {"_objc_getMetaClass", nullptr},
};

// catch_errors hands its function one untyped pointer, so the resolver and its arguments travel
// together in this record.
struct resolver_call {
  int (*resolver)(CORE_ADDR, CORE_ADDR *);
  CORE_ADDR pc;
  CORE_ADDR *new_pc;
};

// 1 when the resolver succeeded, 2 when it did not (catch_errors gives 0
// for an error).
static int run_resolver(void *arg) {
  resolver_call *call = static_cast<resolver_call *>(arg);
  return call->resolver(call->pc, call->new_pc) == 0 ? 1 : 2;
}

// The result is 0 both when a method was found and when PC lies in none of the tabled functions,
// so a caller learns the target from *NEW_PC, which is cleared first. objc_skip_trampoline looks
// at nothing else.
int find_objc_msgcall(CORE_ADDR pc, CORE_ADDR *new_pc) {
  if (new_pc != nullptr)
    *new_pc = 0;
  for (const objc_methcall &row : methcalls) {
    // The table's addresses are looked up afresh: objects come and go.
    minimal_symbol *msym = lookup_minimal_symbol(row.name, nullptr, nullptr);
    // The table has the names with a leading underscore, as some platforms spell them; where that
    // finds nothing, "_objc_msgSend" is tried again as "objc_msgSend".
    if (msym == nullptr && row.name[0] == '_')
      msym = lookup_minimal_symbol(row.name + 1, nullptr, nullptr);
    if (msym == nullptr)
      continue;
    CORE_ADDR start = SYMBOL_VALUE_ADDRESS(msym), end = 0;
    // Without a known end the function's extent cannot be tested, so the row is passed over. END
    // is one past the last address, hence PC >= END is outside.
    if (!find_pc_partial_function(start, nullptr, nullptr, &end))
      continue;
    if (pc < start || pc >= end)
      continue;
    if (row.resolver == nullptr)
      return 0;
    resolver_call call = {row.resolver, pc, new_pc};
    int res = catch_errors(run_resolver, &call,
                           "Unable to determine target of Objective-C method call (ignoring):\n",
                           mask_all);
    return res == 1 ? 0 : 1;
  }
  return 0;
}

// Goes through up to three stages: a stub that leads to the send function, the send to its method,
// and a further stub in front of that method. If no send is involved, the result is what the
// architecture found, which is 0 if STOP_PC is no trampoline.
CORE_ADDR objc_skip_trampoline(frame_record *frame, CORE_ADDR stop_pc) {
  kvtarch *arch = get_frame_arch(frame);
  CORE_ADDR real_stop_pc = kvtarch_skip_trampoline_code(arch, frame, stop_pc);
  CORE_ADDR method_stop_pc = 0;
  find_objc_msgcall(real_stop_pc != 0 ? real_stop_pc : stop_pc, &method_stop_pc);
  if (method_stop_pc != 0) {
    CORE_ADDR past = kvtarch_skip_trampoline_code(arch, frame, method_stop_pc);
    return past != 0 ? past : method_stop_pc;
  }
  return real_stop_pc;
}

// ---- Characters and strings ----

// Not quoted_printchar: a character prints in these escapes whatever the
// current language.
void objc_printchar(int c, type *t, ui_file *stream) {
  fputs_filtered("'", stream);
  escaped_emit_char(c, t, stream, '\'');
  fputs_filtered("'", stream);
}

// FORCE_ELLIPSES tells that the text was cut short, so its last byte is not the string's end and
// stays even if it is a NUL. Otherwise the six bytes of "hello" and its NUL print as five, and the
// length test keeps an empty string from being read at all.
void objc_printstr(ui_file *stream, type *t, const unsigned char *string, unsigned int length,
                   const char *, int force_ellipses, const value_print_options *options) {
  // A final NUL is the string's end, not a character to show.
  if (!force_ellipses && length > 0 && string[length - 1] == '\0')
    length--;
  quoted_printstr(stream, t, string, length, force_ellipses, options, '"');
}

// ---- The language ----


// C's record with Objective-C's parser, strings, method trampolines and
// names; expressions print with C's operator rows.
static const language_defn objc_language_defn = [] {
  // L starts as C's record, so the members not set below keep the values that C's family shares.
  language_defn l = c_family_language("objective-c", language_objc);
  l.la_exp_desc = &exp_descriptor_standard;
  l.la_parser = objc_parse;
  l.la_error = objc_error;
  l.la_printchar = objc_printchar;
  l.la_printstr = objc_printstr;
  l.la_emitchar = escaped_emit_char;
  l.skip_trampoline = objc_skip_trampoline;
  l.la_name_of_this = "self";
  l.la_demangle = objc_demangle;
  l.la_get_string = default_get_string;
  return l;
}();

// add_language gets a pointer to the record, which is static and so lasts as long as the program.
void _initialize_objc_language(void) {
  add_language(&objc_language_defn);
  add_info("selectors", selectors_info,
           _("All Objective-C selectors, or those matching REGEXP."));
  add_info("classes", classes_info, _("All Objective-C classes, or those matching REGEXP."));
  add_com("print-object", class_vars, print_object_command,
          _("Ask an Objective-C object to print itself."));
  add_com_alias("po", "print-object", class_vars, 1);
}

// The key must be registered before the first method search, since find_methods uses it to read
// and store the counts per object file.
void _initialize_objc_lang(void) { objc_objfile_data = register_objfile_data(); }
