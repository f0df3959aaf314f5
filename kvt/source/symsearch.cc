// Symbol search and listing: the "info" listings of functions, variables,
// types and source files, "rbreak", the "multiple-symbols" setting, and the
// C++ name helpers of the location decoder.
#include "kvt/source/symsearch.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <regex.h>
#include <string>
#include <vector>

#include "kvt/arch/kvtarch.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/cp/cp-abi.h"
#include "kvt/defs.h"
#include "kvt/frame/stack.h"
#include "kvt/breakpoint/breakpoint.h"
#include "kvt/lang/language.h"
#include "kvt/lang/typeprint.h"
#include "kvt/source/source.h"
#include "kvt/symtab/block.h"
#include "kvt/symtab/dictionary.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/psymtab.h"
#include "kvt/symtab/symfile.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/progspace.h"
#include "kvt/value/kvttypes.h"
#include "libmerrow/filenames.h"

// Finds symbols by regular expression or by prefix and turns them into listings, breakpoints and
// completion candidates. The "info" commands and "rbreak" go through search_symbols, which fills a
// vector with debug symbols first and minimal symbols after them, and the callers print or act on
// it in that order. Completion collects heap strings in the shared return_val, which
// take_return_val hands to the caller as a null-terminated array. File names pass through the
// shared seen_files so that one listing shows a name once. Both shared lists belong to a single
// request at a time and are emptied when one starts. The operator and mangling helpers at the top
// serve name decoding and also tidy the search pattern.
const char multiple_symbols_ask[] = "ask";
const char multiple_symbols_all[] = "all";
const char multiple_symbols_cancel[] = "cancel";

namespace {

// The trailing null ends the table for the enum setting, and multiple_symbols_mode has to point at
// one of its strings.
const char *const multiple_symbols_modes[] = {multiple_symbols_ask, multiple_symbols_all,
                                              multiple_symbols_cancel, nullptr};
const char *multiple_symbols_mode = multiple_symbols_all;

// The cast keeps isalpha defined for bytes above 127, which are negative where char is signed.
bool is_identifier_start(char c) {
  return isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '$';
}

} // namespace

const char *multiple_symbols_select_mode(void) { return multiple_symbols_mode; }

// The test for zero comes first because strchr also finds the terminator of its string and would
// report '\0' as a marker.
int is_cplus_marker(int c) { return c != '\0' && strchr("$.", c) != nullptr; }

// Finds the operator in a text that begins with "operator". The result points at the operator's
// first character and *END just past its last one: for "operator +=" they enclose "+=". When there
// is no operator, both point at an empty string, so callers test the first character of the result
// and not for null. Malformed spellings such as "operator ( )" leave through error().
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
    // The name ends at the first character that cannot be in an identifier, so "operator new[]"
    // gives "new".
    char *q = p + 1;
    while (isalnum(static_cast<unsigned char>(*q)) || *q == '_' || *q == '$')
      q++;
    *end = q;
    return p;
  }
  while (*p != '\0')
    switch (*p) {
    // A quoted star or bracket pair is returned with its backslashes, since the text is still to
    // be used as a pattern: "operator\*=" gives "\*=", three characters long. For other characters
    // the backslash is stepped over and the loop looks at what follows, so "operator\+" gives "+".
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
      // The arrow has to be tested before the general rule below, which would take "->" for a lone
      // "-".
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

// Builds the full mangled name of one overload of a method as a heap string the caller owns. A
// physname that is complete in itself is copied; otherwise the result is the method name, "__",
// the qualifiers, the length and name of the class, and the physname, which then holds just the
// arguments. A const method "foo" of class "Bar" with physname "Fi" gives "foo__C3BarFi".
char *kvt_mangle_name(type *t, int method_id, int signature_id) {
  fn_field *f = TYPE_FN_FIELDLIST1(t, method_id);
  const char *field_name = TYPE_FN_FIELDLIST_NAME(t, method_id);
  const char *physname = TYPE_FN_FIELD_PHYSNAME(f, signature_id);
  const char *newname = type_name_no_tag(t);

  // A full ABI-v3 name or an operator is the name already.
  if ((physname[0] == '_' && physname[1] == 'Z') || is_operator_name(field_name))
    return xstrdup(physname);
  bool is_full_physname_constructor = is_constructor_name(physname) != 0;
  // Decided before newname may be cleared below, because a constructor is also recognized by
  // having the name of its class.
  bool is_constructor =
      is_full_physname_constructor || (newname != nullptr && strcmp(field_name, newname) == 0);
  bool is_destructor = is_destructor_name(physname) != 0 || strncmp(physname, "__dt", 4) == 0;
  if (is_destructor || is_full_physname_constructor)
    return xstrdup(physname);

  // The order is fixed: "C" comes before "V", and both come before the class length.
  std::string prefix = "__";
  if (TYPE_FN_FIELD_CONST(f, signature_id))
    prefix += 'C';
  if (TYPE_FN_FIELD_VOLATILE(f, signature_id))
    prefix += 'V';
  // Template and qualified method names hold their class already.
  if (newname != nullptr && (physname[0] == 't' || physname[0] == 'Q'))
    newname = nullptr;
  // The length lets a reader of the name tell where the class name ends and the arguments begin.
  if (newname != nullptr)
    prefix += std::to_string(strlen(newname));
  std::string mangled;
  // A constructor has no method name in front, so for class "Bar" and physname "Fi" the result is
  // "__3BarFi".
  if (!is_constructor)
    mangled = field_name;
  mangled += prefix;
  if (newname != nullptr)
    mangled += newname;
  mangled += physname;
  return xstrdup(mangled.c_str());
}

// ---- Searching ----

namespace {

// Indexed by the search domain minus VARIABLES_DOMAIN, so the order has to follow the domain
// enumeration.
const char *const classnames[] = {"variable", "function", "type", "method"};

// The minimal-symbol kinds of each search class.
struct msym_kinds {
  // Four slots for each class; a class with fewer kinds repeats one of them, which does not change
  // the test.
  minimal_symbol_type t1, t2, t3, t4;
};
// The rows are in the same order as classnames and are indexed in the same way.
const msym_kinds search_kinds[] = {
    {mst_data, mst_bss, mst_file_data, mst_file_bss},
    {mst_text, mst_file_text, mst_solib_trampoline, mst_text},
    {mst_abs, mst_abs, mst_abs, mst_abs},
};

// KIND must be one of the three domains with a row in search_kinds, as the index is not checked
// here.
bool msym_kind_matches(const minimal_symbol *m, domain_enum kind) {
  const msym_kinds &k = search_kinds[kind - VARIABLES_DOMAIN];
  int t = MSYMBOL_TYPE(m);
  return t == k.t1 || t == k.t2 || t == k.t3 || t == k.t4;
}

// The filters of one search, passed through the void pointer of the symbol-file callbacks. It owns
// nothing: the names and the compiled pattern belong to search_symbols or its caller and must
// outlive the callbacks.
struct search_state {
  int nfiles;
  char **files;
  regex_t *re;
};

// An empty list accepts every file, and so does a symbol whose file is unknown. The entries are
// compared with the base name of FILE, so the entry "a.c" accepts "src/a.c" and "lib/a.c" alike.
bool file_matches(const char *file, char *files[], int nfiles) {
  if (file == nullptr || nfiles == 0)
    return true;
  for (int i = 0; i < nfiles; i++)
    if (filename_cmp(files[i], lbasename(file)) == 0)
      return true;
  return false;
}

int search_symbols_file_matches(const char *filename, void *data) {
  search_state *st = static_cast<search_state *>(data);
  return file_matches(filename, st->files, st->nfiles);
}

// The pattern is not anchored: "ab" also accepts "cabin" unless the user writes "^ab". Without a
// pattern every name is accepted.
int search_symbols_name_matches(const char *name, void *data) {
  search_state *st = static_cast<search_state *>(data);
  return st->re == nullptr || regexec(st->re, name, 0, nullptr, 0) == 0;
}

// The name used as the sort key, natural or linkage according to the demangle setting.
const char *search_print_name(const symbol *sym) {
  return demangle ? SYMBOL_NATURAL_NAME(sym) : SYMBOL_LINKAGE_NAME(sym);
}

// Sorts by storage class, not by name: functions are the symbols with a block, types are the
// typedef class, and variables are what remains after unresolved symbols and enumerators are taken
// out.
bool symbol_class_matches(symbol *sym, domain_enum kind) {
  switch (kind) {
  case VARIABLES_DOMAIN:
    return SYMBOL_CLASS(sym) != LOC_TYPEDEF && SYMBOL_CLASS(sym) != LOC_UNRESOLVED &&
           SYMBOL_CLASS(sym) != LOC_BLOCK &&
           // Enumerators are no variables.
           !(SYMBOL_CLASS(sym) == LOC_CONST && SYMBOL_TYPE(sym) != nullptr &&
             TYPE_CODE(SYMBOL_TYPE(sym)) == TYPE_CODE_ENUM);
  case FUNCTIONS_DOMAIN:
    return SYMBOL_CLASS(sym) == LOC_BLOCK;
  case TYPES_DOMAIN:
    return SYMBOL_CLASS(sym) == LOC_TYPEDEF;
  default:
    return false;
  }
}

} // namespace

void search_symbols(const char *regexp, domain_enum kind, int nfiles, char *files[],
                    std::vector<symbol_search> *matches) {
  // KIND minus VARIABLES_DOMAIN is used as a table index later on, so a smaller value has to be
  // stopped here.
  if (kind < VARIABLES_DOMAIN)
    error(_("must search on specific domain"));
  matches->clear();

  regex_t re;
  bool have_re = false;
  std::string expr;
  // A null pattern means that every name matches; the regex is then neither compiled nor freed.
  if (regexp != nullptr) {
    // Works on a copy because the blanks may be rewritten, while the caller's pattern is still
    // wanted unchanged for the error message.
    expr = regexp;
    // "operator+" and "operator +" name the same functions: the blanks
    // after "operator" are made what the symbol names have.
    char *opend;
    char *opname = operator_chars(expr.data(), &opend);
    if (*opname != '\0') {
      // The offset is taken before expr is assigned again, as opname points into the old buffer.
      size_t op_at = static_cast<size_t>(opname - expr.data());
      size_t word = expr.find("operator");
      int fix = -1;
      size_t blanks = op_at - (word + 8);
      // An operator that is a word needs exactly one blank, a symbolic one needs none. "operator
      // new" becomes "operator new", and "operator +" with one blank becomes "operator+". Whatever
      // lies between "operator" and the operator is counted as blanks, so the stepped-over
      // backslash of "operator\+" is dropped as well, leaving a plain "+" in this basic regex
      // syntax.
      if (isalpha(static_cast<unsigned char>(*opname)) || *opname == '_' || *opname == '$') {
        if (blanks != 1)
          fix = 1;
      } else if (blanks != 0)
        fix = 0;
      if (fix >= 0)
        expr = expr.substr(0, word) + "operator" + (fix ? " " : "") + expr.substr(op_at);
    }
    int code = regcomp(&re, expr.c_str(), REG_NOSUB);
    // The message has to be fetched from regerror before error() leaves the function. have_re is
    // still false here, so a pattern that failed to compile is never handed to regfree.
    if (code != 0) {
      char msg[256];
      regerror(code, &re, msg, sizeof msg);
      error(_("Invalid regexp (%s): %s"), msg, regexp);
    }
    have_re = true;
  }
  // Frees the compiled pattern when the scope is left, including by an exception; without a
  // pattern it holds null and does nothing.
  struct re_guard {
    regex_t *re;
    ~re_guard() {
      if (re != nullptr)
        regfree(re);
    }
  } guard{have_re ? &re : nullptr};

  search_state st{nfiles, files, have_re ? &re : nullptr};
  objfile *objfile;
  // Lets each symbol file read in the symtabs that may hold a match. This has to come before the
  // walk below, which sees just the symtabs that are already read in.
  ALL_OBJFILES(objfile) {
    if (objfile->sf != nullptr && objfile->sf->qf != nullptr)
      objfile->sf->qf->expand_symtabs_matching(objfile, search_symbols_file_matches,
                                               search_symbols_name_matches, kind, &st);
  }

  // Gives the same verdict as the callback search_symbols_name_matches, for use in the loops of
  // this function.
  auto name_matches = [&](const char *name) {
    return !have_re || regexec(&re, name, 0, nullptr, 0) == 0;
  };

  bool found_misc = false;
  minimal_symbol *msymbol;
  // A quick look at whether a second pass over the minimal symbols is worth its time. Minimal
  // symbols are not filtered by file, so a search limited to files leaves this out.
  if (nfiles == 0 && (kind == VARIABLES_DOMAIN || kind == FUNCTIONS_DOMAIN)) {
    ALL_MSYMBOLS(objfile, msymbol) {
      QUIT;
      if (!msym_kind_matches(msymbol, kind) || !name_matches(symbol_natural_name(msymbol)))
        continue;
      // A function without debug information, or a variable the symbol
      // tables do not know, needs the minimal-symbol pass.
      if (find_pc_symtab(SYMBOL_VALUE_ADDRESS(msymbol)) == nullptr) {
        if (kind == FUNCTIONS_DOMAIN ||
            lookup_symbol(SYMBOL_LINKAGE_NAME(msymbol), nullptr, VAR_DOMAIN, nullptr) == nullptr)
          found_misc = true;
      }
    }
  }

  symtab *s;
  ALL_PRIMARY_SYMTABS(objfile, s) {
    blockvector *bv = BLOCKVECTOR(s);
    // Visits the global block and then the static one. The index is kept in each match, where it
    // later decides whether "static" is printed.
    for (int i = GLOBAL_BLOCK; i <= STATIC_BLOCK; i++) {
      block *b = BLOCKVECTOR_BLOCK(bv, i);
      // Remembers where the matches of this block begin, so that the sort below leaves earlier
      // blocks alone. The list is therefore sorted within each block and not as a whole, which
      // keeps the symbols of one symtab together.
      size_t first = matches->size();
      dict_iterator iter;
      for (symbol *sym = dict_iterator_first(BLOCK_DICT(b), &iter); sym != nullptr;
           sym = dict_iterator_next(&iter)) {
        QUIT;
        // The file test uses the symtab recorded in the symbol, which can differ from the one
        // being walked, for instance for a function defined in a header.
        symtab *real_symtab = SYMBOL_SYMTAB(sym);
        if (!file_matches(real_symtab != nullptr ? real_symtab->filename : nullptr, files, nfiles))
          continue;
        if (!name_matches(SYMBOL_NATURAL_NAME(sym)) || !symbol_class_matches(sym, kind))
          continue;
        matches->push_back({i, real_symtab, sym, nullptr});
      }
      std::sort(matches->begin() + static_cast<std::ptrdiff_t>(first), matches->end(),
                [](const symbol_search &a, const symbol_search &b) {
                  return strcmp(search_print_name(a.symbol), search_print_name(b.symbol)) < 0;
                });
    }
  }

  // For functions the pass runs only if the first look found one without debug information; for
  // the other kinds it runs each time. Its matches are appended after all debug symbols and are
  // not sorted, and the listing relies on that grouping.
  if (kind != FUNCTIONS_DOMAIN || found_misc) {
    ALL_MSYMBOLS(objfile, msymbol) {
      QUIT;
      if (!msym_kind_matches(msymbol, kind) || !name_matches(symbol_natural_name(msymbol)))
        continue;
      // An address covered by a symtab belongs to a function the walk above has dealt with.
      if (kind == FUNCTIONS_DOMAIN && find_pc_symtab(SYMBOL_VALUE_ADDRESS(msymbol)) != nullptr)
        continue;
      // A name that the symbol tables know is left out, so that it does not appear twice.
      if (lookup_symbol(SYMBOL_LINKAGE_NAME(msymbol), nullptr, VAR_DOMAIN, nullptr) == nullptr)
        matches->push_back({GLOBAL_BLOCK, nullptr, nullptr, msymbol});
    }
  }
}

// Prints one match as a declaration. LAST is the file name printed before this one: the "File"
// heading appears when it is null or differs from the file of S, so passing the symbol's own file
// name suppresses the heading.
void print_symbol_info(domain_enum kind, symtab *s, symbol *sym, int block, const char *last) {
  if (last == nullptr || filename_cmp(last, s->filename) != 0) {
    fputs_filtered("\nFile ", kvt_stdout);
    fputs_filtered(s->filename, kvt_stdout);
    fputs_filtered(":\n", kvt_stdout);
  }
  // In a type search, symbols outside the tag domain are typedefs and have their own printer,
  // which is given no ";" from here.
  if (kind == TYPES_DOMAIN && SYMBOL_DOMAIN(sym) != STRUCT_DOMAIN) {
    typedef_print(SYMBOL_TYPE(sym), sym, kvt_stdout);
    return;
  }
  if (kind != TYPES_DOMAIN && block == STATIC_BLOCK)
    printf_filtered("static ");
  // A type symbol is printed with no variable name after it, since the type's own name already
  // says it all.
  type_print(SYMBOL_TYPE(sym),
             SYMBOL_CLASS(sym) == LOC_TYPEDEF ? "" : SYMBOL_PRINT_NAME(sym), kvt_stdout, 0);
  printf_filtered(";\n");
}

static void symtab_symbol_info(char *regexp, domain_enum kind, int) {
  std::vector<symbol_search> matches;
  search_symbols(regexp, kind, 0, nullptr, &matches);
  const char *classname = classnames[kind - VARIABLES_DOMAIN];
  if (regexp != nullptr)
    printf_filtered(_("All %ss matching regular expression \"%s\":\n"), classname, regexp);
  else
    printf_filtered(_("All defined %ss:\n"), classname);
  // Follows the file of the previous symbol so that the heading is printed on a change. A file
  // comes up again under a new heading if symbols of another file were listed in between.
  const char *last_filename = nullptr;
  bool first_msym = true;
  for (const symbol_search &p : matches) {
    QUIT;
    if (p.msymbol != nullptr) {
      // The heading is printed once, which works because the minimal symbols stand together at the
      // end of the matches.
      if (first_msym) {
        printf_filtered(_("\nNon-debugging symbols:\n"));
        first_msym = false;
      }
      objfile *o = msymbol_objfile(p.msymbol);
      // Addresses are padded to 8 hex digits for up to 32 address bits and to 16 above that;
      // without a known architecture 32 bits are assumed.
      int addr_bit = o != nullptr && o->arch != nullptr ? kvtarch_addr_bit(o->arch) : 32;
      printf_filtered("%s  %s\n",
                      hex_string_custom(SYMBOL_VALUE_ADDRESS(p.msymbol), addr_bit <= 32 ? 8 : 16),
                      SYMBOL_PRINT_NAME(p.msymbol));
    } else {
      print_symbol_info(kind, p.symtab, p.symbol, p.block, last_filename);
      last_filename = p.symtab->filename;
    }
  }
}

static void variables_info(char *regexp, int from_tty) {
  symtab_symbol_info(regexp, VARIABLES_DOMAIN, from_tty);
}
static void functions_info(char *regexp, int from_tty) {
  symtab_symbol_info(regexp, FUNCTIONS_DOMAIN, from_tty);
}
static void types_info(char *regexp, int from_tty) {
  symtab_symbol_info(regexp, TYPES_DOMAIN, from_tty);
}

// ---- Source files ----

namespace {

// The names already offered or listed during one request.
std::vector<std::string> seen_files;

// Tells whether FILE has come up before in this request, and with ADD records a new one. The
// comparison is filename_cmp, so names the host treats as equal count as one. The scan is linear
// over all names so far.
bool filename_seen(const char *file, bool add) {
  for (const std::string &s : seen_files)
    if (filename_cmp(s.c_str(), file) == 0)
      return true;
  if (add)
    seen_files.emplace_back(file);
  return false;
}

// Prints NAME unless it was listed before. FIRST is true until something has been printed and
// keeps the comma off the front of the list.
void output_source_filename(const char *name, bool &first) {
  if (filename_seen(name, true))
    return;
  if (!first)
    printf_filtered(", ");
  first = false;
  wrap_here("");
  fputs_filtered(name, kvt_stdout);
}

struct output_source_filename_data {
  bool first;
};

// Prefers the full name when the symbol file knows it, as sources_info does for the symtabs
// already read in.
int output_partial_symbol_filename(const char *filename, const char *fullname, void *data) {
  bool &first = static_cast<output_source_filename_data *>(data)->first;
  output_source_filename(fullname != nullptr ? fullname : filename, first);
  return 0;
}

} // namespace

static void sources_info(char *, int) {
  if (!have_full_symbols() && !have_partial_symbols())
    error(_("No symbol table is loaded.  Use the \"file\" command."));
  printf_filtered("Source files for which symbols have been read in:\n\n");
  seen_files.clear();
  bool first = true;
  objfile *objfile;
  symtab *s;
  ALL_SYMTABS(objfile, s) {
    const char *fullname = symtab_to_fullname(s);
    output_source_filename(fullname != nullptr ? fullname : s->filename, first);
  }
  printf_filtered("\n\n");
  printf_filtered("Source files for which symbols will be read in on demand:\n\n");
  // Cleared between the two halves, so a file may be listed under both headings but once under
  // each.
  seen_files.clear();
  // The second list needs its own first flag, or it would open with a comma.
  output_source_filename_data data{true};
  ALL_OBJFILES(objfile) {
    if (objfile->sf != nullptr && objfile->sf->qf != nullptr)
      objfile->sf->qf->map_symbol_filenames(objfile, output_partial_symbol_filename, &data);
  }
  printf_filtered("\n");
}

// ---- rbreak ----

static void rbreak_command(char *regexp, int from_tty) {
  std::string file_name;
  char *files[1];
  int nfiles = 0;
  if (regexp != nullptr) {
    char *colon = strchr(regexp, ':');
    // A single colon separates a file from the pattern, a double one belongs to a C++ name. "foo.c
    // : ^bar" searches foo.c for "^bar", while "ns::f" is a pattern as a whole. Only the first
    // colon is looked at.
    if (colon != nullptr && colon[1] != ':') {
      char *end = colon;
      while (end > regexp && (end[-1] == ' ' || end[-1] == '\t'))
        end--;
      file_name.assign(regexp, end);
      // files[0] points into file_name, which therefore must not change or go away until the
      // search is done.
      files[0] = file_name.data();
      nfiles = 1;
      regexp = colon + 1;
      while (*regexp == ' ' || *regexp == '\t')
        regexp++;
    }
  }
  std::vector<symbol_search> matches;
  search_symbols(regexp, FUNCTIONS_DOMAIN, nfiles, files, &matches);
  // Brackets the breakpoints made below as one group; the cleanup registered next supplies the
  // matching end call.
  start_rbreak_breakpoints();
  cleanup *old = make_cleanup([](void *) { end_rbreak_breakpoints(); }, nullptr);
  for (const symbol_search &p : matches) {
    if (p.msymbol == nullptr) {
      // The location has the form foo.c:'bar'. The file picks the right one among static functions
      // of the same name, and the quotes keep the linkage name in one piece.
      std::string text = std::string(p.symtab->filename) + ":'" +
                         SYMBOL_LINKAGE_NAME(p.symbol) + "'";
      break_command(text.data(), from_tty);
      // Passing the symbol's own file name as LAST leaves out the "File" heading.
      print_symbol_info(FUNCTIONS_DOMAIN, p.symtab, p.symbol, p.block, p.symtab->filename);
    } else {
      std::string text = std::string("'") + SYMBOL_LINKAGE_NAME(p.msymbol) + "'";
      break_command(text.data(), from_tty);
      printf_filtered("<function, no debug info> %s;\n", SYMBOL_PRINT_NAME(p.msymbol));
    }
  }
  do_cleanups(old);
}

void rbreak_command_wrapper(char *regexp, int from_tty) { rbreak_command(regexp, from_tty); }

// ---- Completion ----

namespace {

// The candidates of one completion request.
std::vector<char *> return_val;

// Names never offered as source files.
const char *const illegal_aliens[] = {"_globals_", nullptr};

// Adds NAME when it starts with SYM_TEXT, shaped for WORD: the completer
// replaces WORD, which may start inside the symbol text or before it.
void completion_list_add_name(const char *symname, const char *sym_text, size_t sym_text_len,
                              const char *text, const char *word) {
  if (strncmp(symname, sym_text, sym_text_len) != 0)
    return;
  // Three shapes, depending on where WORD starts. If the symbol text is "ns::fo" and WORD is its
  // "fo", the match "ns::foo" is cut by 4 characters to "foo". If WORD starts earlier, as at the
  // quote of "'fo", the characters in between are put in front and the candidate is "'foo".
  char *candidate;
  if (word == sym_text)
    candidate = xstrdup(symname);
  else if (word > sym_text)
    candidate = xstrdup(symname + (word - sym_text));
  else {
    std::string s(word, sym_text);
    s += symname;
    candidate = xstrdup(s.c_str());
  }
  (void)text;
  return_val.push_back(candidate);
}

// Offers the member names of a struct or union type, so that text after "." or "->" can be
// completed. Other symbols add nothing.
void completion_list_add_fields(symbol *sym, const char *sym_text, size_t sym_text_len,
                                const char *text, const char *word) {
  if (SYMBOL_CLASS(sym) != LOC_TYPEDEF || SYMBOL_TYPE(sym) == nullptr)
    return;
  type *t = SYMBOL_TYPE(sym);
  if (TYPE_CODE(t) != TYPE_CODE_UNION && TYPE_CODE(t) != TYPE_CODE_STRUCT)
    return;
  // In a C++ class the base classes take up the first fields, and their entries are not members to
  // offer.
  int first = HAVE_CPLUS_STRUCT(t) ? TYPE_N_BASECLASSES(t) : 0;
  for (int j = first; j < TYPE_NFIELDS(t); j++)
    if (TYPE_FIELD_NAME(t, j) != nullptr)
      completion_list_add_name(TYPE_FIELD_NAME(t, j), sym_text, sym_text_len, text, word);
}

// Carries the arguments of completion_list_add_name through the symbol files' callback; the
// pointers are borrowed for the length of one call.
struct add_name_data {
  const char *sym_text;
  size_t sym_text_len;
  const char *text;
  const char *word;
};

void add_partial_symbol_name(const char *name, void *user_data) {
  add_name_data *d = static_cast<add_name_data *>(user_data);
  completion_list_add_name(name, d->sym_text, d->sym_text_len, d->text, d->word);
}

// Moves the candidates into an xmalloc'ed array ended by null; the caller owns the array and the
// strings. With no candidates the array holds just the null. clear() drops the pointers but not
// the strings, which now belong to the result.
char **take_return_val(void) {
  char **out = static_cast<char **>(xmalloc((return_val.size() + 1) * sizeof(char *)));
  for (size_t i = 0; i < return_val.size(); i++)
    out[i] = return_val[i];
  out[return_val.size()] = nullptr;
  return_val.clear();
  return out;
}

// Where the symbol being completed starts in TEXT, or null when it is in
// double quotes (a string, not a symbol).
const char *completion_sym_text(const char *text, const char *break_on) {
  char quote_found = 0;
  const char *quote_pos = nullptr;
  for (const char *p = text; *p != '\0'; ++p) {
    // Inside quotes only the same kind of quote ends the string, and one with a backslash before
    // it is skipped.
    if (quote_found != 0) {
      if (*p == quote_found)
        quote_found = 0;
      else if (*p == '\\' && p[1] == quote_found)
        ++p;
    } else if (*p == '\'' || *p == '"') {
      quote_found = *p;
      quote_pos = p;
    }
  }
  // A quote still open at the end decides the case: in "break 'foo(in" the symbol is everything
  // after the quote, blanks and parentheses included.
  if (quote_found == '\'')
    return quote_pos + 1;
  if (quote_found == '"')
    return nullptr;
  // With no open quote the symbol is found by walking back from the end. Letters, digits, "_", ":"
  // and the characters of BREAK_ON count as part of it, so "a+ns::fo" gives "ns::fo".
  const char *p = text + strlen(text);
  while (p > text) {
    unsigned char c = static_cast<unsigned char>(p[-1]);
    if (isalnum(c) || c == '_' || c == ':' || c == '\0' || strchr(break_on, c) != nullptr)
      --p;
    else
      break;
  }
  return p;
}

} // namespace

// Gathers names from symbol files, minimal symbols, the selected frame's scopes and finally every
// symtab. Nothing here removes duplicates, so a name known to several of these sources is returned
// several times.
char **default_make_symbol_completion_list_break_on(char *text, char *word,
                                                    const char *break_on) {
  return_val.clear();
  const char *sym_text = completion_sym_text(text, break_on);
  if (sym_text == nullptr)
    return take_return_val();
  size_t sym_text_len = strlen(sym_text);
  return_val.reserve(100);

  add_name_data d{sym_text, sym_text_len, text, word};
  objfile *objfile;
  ALL_OBJFILES(objfile) {
    if (objfile->sf != nullptr && objfile->sf->qf != nullptr)
      objfile->sf->qf->map_symbol_names(objfile, add_partial_symbol_name, &d);
  }

  minimal_symbol *msymbol;
  ALL_MSYMBOLS(objfile, msymbol) {
    QUIT;
    completion_list_add_name(symbol_natural_name(msymbol), sym_text, sym_text_len, text, word);
  }

  // The scopes of the selected frame, out to the file's static block.
  block *surrounding_static_block = nullptr;
  block *b = get_selected_block(nullptr);
  if (b != nullptr)
    surrounding_static_block = block_static_block(b);
  // Goes outwards from the innermost block and stops before the global one, whose names are added
  // by the loop over all symtabs.
  for (; b != nullptr; b = BLOCK_SUPERBLOCK(b)) {
    if (BLOCK_SUPERBLOCK(b) == nullptr)
      break;
    QUIT;
    dict_iterator iter;
    for (symbol *sym = dict_iterator_first(BLOCK_DICT(b), &iter); sym != nullptr;
         sym = dict_iterator_next(&iter)) {
      completion_list_add_name(SYMBOL_NATURAL_NAME(sym), sym_text, sym_text_len, text, word);
      completion_list_add_fields(sym, sym_text, sym_text_len, text, word);
    }
    // The block around an inlined function is the code it was inlined into, whose locals are not
    // in scope here.
    if (BLOCK_FUNCTION(b) != nullptr && block_inlined_p(b))
      break;
    if (b == surrounding_static_block)
      break;
  }
  // The walk above may have ended early at an inlined function, so the members of file-level types
  // are collected here separately, for the static and the global block.
  if (surrounding_static_block != nullptr) {
    dict_iterator iter;
    for (symbol *sym = dict_iterator_first(BLOCK_DICT(surrounding_static_block), &iter);
         sym != nullptr; sym = dict_iterator_next(&iter))
      completion_list_add_fields(sym, sym_text, sym_text_len, text, word);
    block *g = BLOCK_SUPERBLOCK(surrounding_static_block);
    if (g != nullptr)
      for (symbol *sym = dict_iterator_first(BLOCK_DICT(g), &iter); sym != nullptr;
           sym = dict_iterator_next(&iter))
        completion_list_add_fields(sym, sym_text, sym_text_len, text, word);
  }

  symtab *s;
  // These last two loops add names only; members are offered just for types in the scope of the
  // selected frame.
  ALL_PRIMARY_SYMTABS(objfile, s) {
    QUIT;
    dict_iterator iter;
    block *g = BLOCKVECTOR_BLOCK(BLOCKVECTOR(s), GLOBAL_BLOCK);
    for (symbol *sym = dict_iterator_first(BLOCK_DICT(g), &iter); sym != nullptr;
         sym = dict_iterator_next(&iter))
      completion_list_add_name(SYMBOL_NATURAL_NAME(sym), sym_text, sym_text_len, text, word);
  }
  ALL_PRIMARY_SYMTABS(objfile, s) {
    QUIT;
    dict_iterator iter;
    block *st = BLOCKVECTOR_BLOCK(BLOCKVECTOR(s), STATIC_BLOCK);
    for (symbol *sym = dict_iterator_first(BLOCK_DICT(st), &iter); sym != nullptr;
         sym = dict_iterator_next(&iter))
      completion_list_add_name(SYMBOL_NATURAL_NAME(sym), sym_text, sym_text_len, text, word);
  }
  return take_return_val();
}

char **default_make_symbol_completion_list(char *text, char *word) {
  return default_make_symbol_completion_list_break_on(text, word, "");
}

// A language may bring its own completer; the default one serves when no language is set or it has
// no hook.
char **make_symbol_completion_list(char *text, char *word) {
  if (current_language != nullptr && current_language->la_make_symbol_completion_list != nullptr)
    return current_language->la_make_symbol_completion_list(text, word);
  return default_make_symbol_completion_list(text, word);
}

// Adapts the completer to the signature commands expect; the command itself is not used.
char **make_symbol_completion_list_fn(cmd_list_element *, char *text, char *word) {
  return make_symbol_completion_list(text, word);
}

char **make_file_symbol_completion_list(char *text, char *word, char *srcfile) {
  return_val.clear();
  const char *sym_text = completion_sym_text(text, "");
  if (sym_text == nullptr)
    return take_return_val();
  // Only the word characters of a name.
  const char *p = text + strlen(text);
  if (sym_text < p) {
    const char *q = p;
    while (q > sym_text) {
      unsigned char c = static_cast<unsigned char>(q[-1]);
      if (isalnum(c) || c == '_')
        --q;
      else
        break;
    }
    // Drops any qualifier, so "ns::fo" is narrowed to "fo". If the text ends in another character
    // the prefix is empty and every symbol of the file is offered.
    sym_text = q;
  }
  size_t sym_text_len = strlen(sym_text);
  // SRCFILE is tried as given and then by its base name. lbasename returns a pointer into its
  // argument, so equal pointers mean there was no directory part and a second lookup would be
  // pointless.
  symtab *s = lookup_symtab(srcfile);
  if (s == nullptr) {
    const char *tail = lbasename(srcfile);
    if (tail != srcfile)
      s = lookup_symtab(tail);
  }
  if (s == nullptr)
    return take_return_val();
  for (int i = GLOBAL_BLOCK; i <= STATIC_BLOCK; i++) {
    block *b = BLOCKVECTOR_BLOCK(BLOCKVECTOR(s), i);
    dict_iterator iter;
    for (symbol *sym = dict_iterator_first(BLOCK_DICT(b), &iter); sym != nullptr;
         sym = dict_iterator_next(&iter))
      completion_list_add_name(SYMBOL_NATURAL_NAME(sym), sym_text, sym_text_len, text, word);
  }
  return take_return_val();
}

namespace {

bool not_interesting_fname(const char *fname) {
  for (int i = 0; illegal_aliens[i] != nullptr; i++)
    if (filename_cmp(fname, illegal_aliens[i]) == 0)
      return true;
  return false;
}

// Shapes a file name for WORD in the same way as symbol names are shaped: for the text "src/fo"
// with WORD at "fo", the file "src/foo.c" gives "foo.c".
void add_filename_to_list(const char *fname, const char *text, const char *word) {
  size_t len = strlen(text);
  if (strncmp(fname, text, len) != 0)
    return;
  std::string candidate;
  if (word == text)
    candidate = fname;
  else if (word > text)
    candidate = fname + (word - text);
  else
    candidate = std::string(word, text) + fname;
  return_val.push_back(xstrdup(candidate.c_str()));
}

// A file name, or else its base name, once per request.
void maybe_add_filename(const char *filename, const char *text, const char *word) {
  if (not_interesting_fname(filename))
    return;
  size_t text_len = strlen(text);
  // The name is recorded as seen before its prefix is tested, so a later repeat is not offered
  // whether it matched or not.
  if (!filename_seen(filename, true) && strncmp(filename, text, text_len) == 0)
    add_filename_to_list(filename, text, word);
  else {
    const char *base_name = lbasename(filename);
    // Lets "fo" complete to "foo.c" although the file is known as "src/foo.c". A second file
    // "lib/foo.c" has the same base name and adds nothing more.
    if (base_name != filename && !filename_seen(base_name, true) &&
        strncmp(base_name, text, text_len) == 0)
      add_filename_to_list(base_name, text, word);
  }
}

struct add_partial_filename_data {
  const char *text;
  const char *word;
};

// The full name is ignored, since completion works on the names as recorded. Like the listing
// callback, it returns 0 each time.
int maybe_add_partial_symtab_filename(const char *filename, const char *, void *user_data) {
  add_partial_filename_data *d = static_cast<add_partial_filename_data *>(user_data);
  maybe_add_filename(filename, d->text, d->word);
  return 0;
}

} // namespace

char **make_source_files_completion_list(char *text, char *word) {
  return_val.clear();
  if (!have_full_symbols() && !have_partial_symbols())
    return take_return_val();
  // Cleared once for the whole request, unlike in sources_info, so a file found both among the
  // symtabs and by the symbol files is offered once.
  seen_files.clear();
  objfile *objfile;
  symtab *s;
  ALL_SYMTABS(objfile, s) {
    maybe_add_filename(s->filename, text, word);
  }
  add_partial_filename_data d{text, word};
  ALL_OBJFILES(objfile) {
    if (objfile->sf != nullptr && objfile->sf->qf != nullptr)
      objfile->sf->qf->map_symbol_filenames(objfile, maybe_add_partial_symtab_filename, &d);
  }
  return take_return_val();
}

// Registers the commands. The dbx and xdb flags are tested once, here, so they have to be set
// before this runs for the extra command names to exist.
void _initialize_symsearch(void) {
  add_info("variables", variables_info,
           _("All global and static variable names, or those matching REGEXP."));
  if (dbx_commands)
    add_com("whereis", class_info, variables_info,
            _("All global and static variable names, or those matching REGEXP."));
  add_info("functions", functions_info, _("All function names, or those matching REGEXP."));
  add_info("types", types_info, _("All type names, or those matching REGEXP."));
  add_info("sources", sources_info, _("Source files in the program."));
  add_com("rbreak", class_breakpoint, rbreak_command,
          _("Set a breakpoint for all functions matching REGEXP."));
  if (xdb_commands) {
    add_com("lf", class_info, sources_info, _("Source files in the program"));
    add_com("lg", class_info, variables_info,
            _("All global and static variable names, or those matching REGEXP."));
  }

  // The setting writes straight into multiple_symbols_mode, with no hook on set or show;
  // multiple_symbols_select_mode then returns the new value.
  add_setshow_enum_cmd("multiple-symbols", no_class, multiple_symbols_modes,
                       &multiple_symbols_mode,
                       _("Set the debugger behavior when more than one symbol are possible matches\n"
                         "in an expression."),
                       _("Show how the debugger handles ambiguities in expressions."),
                       _("Valid values are \"ask\", \"all\", \"cancel\", and the default is \"all\"."),
                       nullptr, nullptr, &setlist, &showlist);
}
