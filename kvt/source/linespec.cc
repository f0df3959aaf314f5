// Line specifications decoded into program locations, with the C++ forms:
// compound names, methods of classes and their bases, and the menu with
// which the user picks among several functions.
#include "kvt/source/linespec.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <string>
#include <string_view>

#include "kvt/arch/kvtarch.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/completer.h"
#include "kvt/cp/cp-abi.h"
#include "kvt/cp/cp-support.h"
#include "kvt/defs.h"
#include "kvt/format.h"
#include "kvt/frame/stack.h"
#include "kvt/infrun/infrun.h"
#include "kvt/target/dcache.h"
#include "kvt/target/exec.h"
#include "kvt/target/inferior.h"
#include "kvt/target/inflow.h"
#include "kvt/lang/language.h"
#include "kvt/interps.h"
#include "kvt/load/overlay.h"
#include "kvt/source/linespec-scan.h"
#include "kvt/breakpoint/breakpoint.h"
#include "kvt/lang/expression.h"
#include "kvt/lang/objc-lang.h"
#include "kvt/lang/valprint.h"
#include "kvt/source/source.h"
#include "kvt/source/symsearch.h"
#include "kvt/symtab/block.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target.h"
#include "kvt/top.h"
#include "kvt/ui-out.h"
#include "kvt/value/kvttypes.h"
#include "kvt/value/value.h"
#include "libmerrow/demangle.h"

namespace {

// The sals array is xmalloc'ed and nothing here frees it, so it belongs to whoever receives the
// result. The same holds for the arrays that decode_line_2 builds.
symtabs_and_lines one_sal(const symtab_and_line &sal) {
  symtabs_and_lines values;
  values.sals = static_cast<symtab_and_line *>(xmalloc(sizeof(symtab_and_line)));
  values.sals[0] = sal;
  values.nelts = 1;
  return values;
}

// The empty result has a null array and a zero count. It stands for "matched, but no location", as
// when a method symbol is not a LOC_BLOCK; names that are not found throw instead.
symtabs_and_lines no_sals(void) {
  symtabs_and_lines values;
  values.sals = nullptr;
  values.nelts = 0;
  return values;
}

// A symtab without an objfile, or none at all, falls back to the current program space, so the
// pspace of a location is still filled in when no source file is known.
program_space *symtab_pspace(symtab *s) {
  return s != nullptr && s->objfile != nullptr ? s->objfile->pspace : current_program_space;
}

// Every location without a name of its own is named by its file and line.
void build_canonical_line_spec(symtabs_and_lines values, const char *symname,
                               std::vector<char *> *canonical) {
  // A null vector means the caller wants no canonical names. Otherwise slot i belongs to
  // values.sals[i], and a location without a file name keeps its null slot so that the two stay
  // parallel. The strings are freshly allocated and pass to the owner of the vector: "a.c:main"
  // when symname is given, "a.c:42" when it is null.
  if (canonical == nullptr)
    return;
  canonical->assign(values.nelts, nullptr);
  for (int i = 0; i < values.nelts; i++) {
    symtab *s = values.sals[i].symtab;
    if (s == nullptr || s->filename == nullptr)
      continue;
    if (symname != nullptr)
      (*canonical)[i] = xstrprintf("%s:%s", s->filename, symname);
    else
      (*canonical)[i] = xstrprintf("%s:%d", s->filename, values.sals[i].line);
  }
}

// A decimal number of the text, clamped to the range of a line.
int parse_line_number(const char *p) {
  // strtol sets errno only on failure, so a stale ERANGE has to be cleared first. Where long is
  // wider than int, 4294967297 passes strtol but would narrow to 1 in the cast, hence the
  // comparisons with the int limits. Where both have the same width, ERANGE alone detects the
  // overflow. Conversion stops at the first character that is not a digit, so "12 if x" gives 12.
  errno = 0;
  long n = strtol(p, nullptr, 10);
  if (errno == ERANGE || n > INT_MAX)
    return INT_MAX;
  if (n < INT_MIN)
    return INT_MIN;
  return static_cast<int>(n);
}

// ---- C++ compound names ----

// Errors about C++ names carry a hint about completing the quoted name;
// they count as "not found" for the breakpoint code.
[[noreturn]] KVT_PRINTF(2, 3) void cplusplus_error(const char *name, const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  char *message = xstrvprintf(fmt, args);
  va_end(args);
  // The hint puts its own quote before the name, so quotes the user already typed are dropped to
  // avoid doubling them.
  while (*name == '\'')
    name++;
  std::string text = message;
  xfree(message);
  char *hint = xstrprintf("Hint: try '%s<TAB> or '%s<ESC-?>\n"
                          "(Note leading single quote.)",
                          name, name);
  text += hint;
  xfree(hint);
  // The text contains the user's own input, so it is passed as an argument of "%s"; used as the
  // format itself, a percent sign in a name such as "operator%" would be read as a conversion.
  throw_error(err_not_found, "%s", text.c_str());
}

// Counts the methods of the class and, recursively, of its bases. find_method uses the sum only to
// reserve space, so an inexact count costs a reallocation or some memory and does not change the
// matches.
int total_number_of_methods(type *t) {
  CHECK_TYPEDEF(t);
  if (!HAVE_CPLUS_STRUCT(t))
    return 0;
  int count = TYPE_NFN_FIELDS_TOTAL(t);
  for (int n = 0; n < TYPE_N_BASECLASSES(t); n++)
    count += total_number_of_methods(TYPE_BASECLASS(t, n));
  return count;
}

// Looks up the symbol of each overload in one method list; method_counter selects the list, which
// holds the methods sharing a name. An overload whose symbol is not found is left out, so fewer
// symbols than overloads may be added.
void add_matching_methods(int method_counter, type *t, enum language language,
                          std::vector<symbol *> &sym_arr) {
  fn_field *f = TYPE_FN_FIELDLIST1(t, method_counter);
  for (int field_counter = TYPE_FN_FIELDLIST_LENGTH(t, method_counter) - 1; field_counter >= 0;
       --field_counter) {
    char *phys_name;
    bool owned = false;
    // A stub entry has its physical name built by kvt_mangle_name, and that string must be freed
    // here. The name of a full entry belongs to the type and must not be, which is what the owned
    // flag keeps apart.
    if (TYPE_FN_FIELD_STUB(f, field_counter)) {
      phys_name = kvt_mangle_name(t, method_counter, field_counter);
      owned = true;
    } else
      phys_name = const_cast<char *>(TYPE_FN_FIELD_PHYSNAME(f, field_counter));
    symbol *sym = lookup_symbol_in_language(phys_name, nullptr, VAR_DOMAIN, language, nullptr);
    if (sym != nullptr)
      sym_arr.push_back(sym);
    if (owned)
      xfree(phys_name);
  }
}

// Adds from one method list the entries whose physical name is a constructor's. find_methods calls
// it for each list whose name did not match, because constructors are recognized by physical name
// and not by the name of their list.
void add_constructors(int method_counter, type *t, enum language language,
                      std::vector<symbol *> &sym_arr) {
  fn_field *f = TYPE_FN_FIELDLIST1(t, method_counter);
  for (int field_counter = TYPE_FN_FIELDLIST_LENGTH(t, method_counter) - 1; field_counter >= 0;
       --field_counter) {
    if (TYPE_FN_FIELD_STUB(f, field_counter))
      continue;
    const char *phys_name = TYPE_FN_FIELD_PHYSNAME(f, field_counter);
    if (phys_name == nullptr || !is_constructor_name(phys_name))
      continue;
    symbol *sym = lookup_symbol_in_language(phys_name, nullptr, VAR_DOMAIN, language, nullptr);
    if (sym != nullptr)
      sym_arr.push_back(sym);
  }
}

// Appends the methods called name to sym_arr and returns how many this call added. The vector is
// shared through the recursion into the bases, so the result is measured from its size on entry
// and not from zero.
int find_methods(type *t, const char *name, enum language language,
                 std::vector<symbol *> &sym_arr) {
  size_t before = sym_arr.size();
  const char *class_name = type_name_no_tag(t);
  // A class the symbol tables do not know contributes nothing.
  if (class_name == nullptr ||
      lookup_symbol_in_language(class_name, nullptr, STRUCT_DOMAIN, language, nullptr) == nullptr)
    return 0;
  CHECK_TYPEDEF(t);
  if (HAVE_CPLUS_STRUCT(t))
    for (int method_counter = TYPE_NFN_FIELDS(t) - 1; method_counter >= 0; --method_counter) {
      const char *method_name = TYPE_FN_FIELDLIST_NAME(t, method_counter);
      if (method_name == nullptr)
        continue;
      char dem_opname[64];
      // These prefixes mark names that may be encoded operators. Each is tried with ANSI spelling
      // first and then without; if both attempts fail, as for an ordinary method that merely
      // begins with "op", the name is compared as it stands. dem_opname lives for one pass of the
      // loop, so method_name must not be kept beyond it.
      if (strncmp(method_name, "__", 2) == 0 || strncmp(method_name, "op", 2) == 0 ||
          strncmp(method_name, "type", 4) == 0) {
        if (cplus_demangle_opname(method_name, dem_opname, sizeof dem_opname, DMGL_ANSI))
          method_name = dem_opname;
        else if (cplus_demangle_opname(method_name, dem_opname, sizeof dem_opname, 0))
          method_name = dem_opname;
      }
      if (strcmp_iw(name, method_name) == 0)
        add_matching_methods(method_counter, t, language, sym_arr);
      else {
        // The user may be naming a constructor by the class name, with or without template
        // arguments. For class "Stack<int>" and name "Stack", len is 5 and class_name[5] is '<',
        // so it matches; "Sta" fails because class_name[3] is 'c'. Reading class_name[len] stays
        // within the string because the strncmp before it has matched len characters.
        size_t len = strlen(name);
        if (strncmp(class_name, name, len) == 0 &&
            (class_name[len] == '\0' || class_name[len] == '<'))
          add_constructors(method_counter, t, language, sym_arr);
      }
    }
  // Methods of the class hide those of its bases.
  if (sym_arr.size() == before && HAVE_CPLUS_STRUCT(t))
    for (int ibase = 0; ibase < TYPE_N_BASECLASSES(t); ibase++)
      find_methods(TYPE_BASECLASS(t, ibase), name, language, sym_arr);
  return static_cast<int>(sym_arr.size() - before);
}

// Resolves several candidate symbols into the locations the user wants, by menu or by the
// multiple-symbols setting. The result may hold fewer entries than sym_arr, or none, and when
// canonical is given it receives one linkage name per location in the same order.
symtabs_and_lines decode_line_2(std::vector<symbol *> &sym_arr, int funfirstline,
                                std::vector<char *> *canonical);

symtabs_and_lines minsym_found(int funfirstline, minimal_symbol *msymbol);
// Turns the method name in copy into locations within class t. saved_arg is the specification as
// typed, with any argument list, and is used to choose an overload and in the error hints. No
// match sets *not_found_ptr, if given, and throws; several matches without an argument list go to
// decode_line_2.
symtabs_and_lines find_method(int funfirstline, std::vector<char *> *canonical, char *saved_arg,
                              const char *copy, type *t, symbol *sym_class, int *not_found_ptr) {
  std::vector<symbol *> sym_arr;
  sym_arr.reserve(static_cast<size_t>(total_number_of_methods(t)));
  find_methods(t, copy, static_cast<enum language>(SYMBOL_LANGUAGE(sym_class)), sym_arr);
  // A single match is taken directly, without the menu and without comparing an argument list.
  if (sym_arr.size() == 1) {
    symbol *sym = sym_arr[0];
    if (sym != nullptr && SYMBOL_CLASS(sym) == LOC_BLOCK)
      return one_sal(find_function_start_sal(sym, funfirstline));
    return no_sals();
  }
  if (!sym_arr.empty()) {
    // An argument list picks the overload.
    if (strchr(saved_arg, '(') != nullptr) {
      // The typed signature is brought to canonical form, so that different spellings of the same
      // types can compare equal; strcmp_iw then ignores differences in blanks. A null canon leaves
      // the text as typed for the comparison.
      char *canon = cp_canonicalize_string(saved_arg);
      const char *want = canon != nullptr ? canon : saved_arg;
      for (symbol *sym : sym_arr)
        if (strcmp_iw(want, SYMBOL_LINKAGE_NAME(sym)) == 0) {
          xfree(canon);
          return one_sal(find_function_start_sal(sym, funfirstline));
        }
      xfree(canon);
      error(_("the class `%s' does not have any method instance named %s\n"),
            SYMBOL_PRINT_NAME(sym_class), copy);
    }
    return decode_line_2(sym_arr, funfirstline, canonical);
  }
  // The flag has to be set before the throw, since cplusplus_error does not return. Callers can
  // therefore rely on it while handling the error.
  if (not_found_ptr != nullptr)
    *not_found_ptr = 1;
  if (copy[0] == '~')
    cplusplus_error(saved_arg, "the class `%s' does not have destructor defined\n",
                    SYMBOL_PRINT_NAME(sym_class));
  cplusplus_error(saved_arg, "the class %s does not have any method named %s\n",
                  SYMBOL_PRINT_NAME(sym_class), copy);
}

// Looks up the text from *argptr up to p as a class and moves *argptr past the separator, to the
// name that follows. For "A ::f" with p at the colons, the blank is trimmed, "A" is looked up and
// *argptr ends at "f". The pointer moves even when null is returned, so the caller passes a copy
// it can discard.
symbol *lookup_prefix_sym(char **argptr, char *p) {
  char *p1 = *argptr;
  while (p > p1 && (p[-1] == ' ' || p[-1] == '\t'))
    p--;
  std::string copy(p1, p);
  // Past the separator and the blanks after it.
  p = *argptr + (p - p1);
  while (*p == ' ' || *p == '\t' || *p == ':' || *p == '.')
    p++;
  *argptr = p;
  symbol *sym = lookup_symbol(copy.c_str(), nullptr, STRUCT_DOMAIN, nullptr);
  if (sym != nullptr)
    return sym;
  // A class named through a typedef.
  sym = lookup_symbol(copy.c_str(), nullptr, VAR_DOMAIN, nullptr);
  // The typedef's own symbol is returned, not that of the class behind it, so the caller has to
  // resolve the type with check_typedef again.
  if (sym != nullptr && SYMBOL_TYPE(sym) != nullptr) {
    type *t = check_typedef(SYMBOL_TYPE(sym));
    if (TYPE_CODE(t) == TYPE_CODE_STRUCT || TYPE_CODE(t) == TYPE_CODE_UNION)
      return sym;
  }
  return nullptr;
}

symtabs_and_lines symbol_found(int funfirstline, std::vector<char *> *canonical, const char *copy,
                               symbol *sym, symtab *file_symtab);

// Decodes a name containing "::" or "."; p points at its first separator. The scan finds the last
// separator, the text before it is tried as a class whose method is then searched, and failing
// that the whole name is looked up as a namespace member. *argptr is moved past the specification
// before either search.
symtabs_and_lines decode_compound(char **argptr, int funfirstline, std::vector<char *> *canonical,
                                  char *saved_arg, char *p, int *not_found_ptr) {
  // A leading "::" (at the start or after a blank) names the global
  // namespace.
  if (p[0] == ':' && p[1] == ':' && (p == saved_arg || p[-1] == ' ' || p[-1] == '\t'))
    saved_arg += 2;

  // The last separator divides the prefix from the final name; the scan
  // walks the components after the first one.
  char *p2 = p;
  // In "A::B::f(int)", p is at the first "::" and scanning starts at "B". The second "::" moves p2
  // there, and the scan stops at "(". The prefix is then "A::B" and scan points at the argument
  // list.
  char *q = p + (p[0] == ':' ? 2 : 1);
  for (;;) {
    while (*q != '\0' && *q != ' ' && *q != '\t' && *q != '\'' && *q != '(') {
      // Operators must be recognized before the template test below, or the '<' of "operator<"
      // would be taken for the start of a template argument list.
      if (strncmp(q, "operator", 8) == 0) {
        int len = cp_validate_operator(q);
        if (len > 0) {
          q += len;
          continue;
        }
      }
      // Template arguments are skipped whole, so that the "::" in "fold<ds::Max>::run" inside the
      // brackets does not become the dividing separator.
      if (q[0] == '<') {
        char *temp_end = find_template_name_end(q);
        if (temp_end == nullptr)
          error(_("malformed template specification in command"));
        q = temp_end;
        continue;
      }
      if (q[0] == ':' && q[1] == ':')
        break;
      q++;
    }
    if (q[0] == ':' && q[1] == ':') {
      p2 = q;
      q += 2;
      continue;
    }
    break;
  }
  char *scan = q;

  // The prefix, when it names a class.
  char *arg_start = *argptr;
  // For a leading "::" the name starts two characters later. In "::f", p2 then lies before
  // arg_start, so no class is looked up and "f" goes to the namespace lookup; in "::A::f", p2 is
  // at the second "::" and the prefix is "A".
  if (p == arg_start && p[0] == ':')
    arg_start += 2;
  // The prefix lookup advances rest and leaves *argptr alone, because the namespace lookup further
  // down needs the whole name again.
  char *rest = arg_start;
  symbol *sym_class = nullptr;
  if (p2 > arg_start) {
    sym_class = lookup_prefix_sym(&rest, p2);
  }
  if (sym_class != nullptr && SYMBOL_TYPE(sym_class) != nullptr) {
    type *t = check_typedef(SYMBOL_TYPE(sym_class));
    // The tag lookup in lookup_prefix_sym does not check the kind of type, so a tag that is
    // neither a struct nor a union is filtered out here.
    if (TYPE_CODE(t) == TYPE_CODE_STRUCT || TYPE_CODE(t) == TYPE_CODE_UNION) {
      // The method name.
      char *name_start = rest;
      char *q;
      if (*name_start == '\'') {
        name_start++;
        q = name_start;
        while (*q != '\0' && *q != '\'')
          q++;
      } else {
        q = name_start;
        // An operator's own characters ("operator()", "operator<<") are
        // part of its name.
        int op_len = strncmp(q, "operator", 8) == 0 ? cp_validate_operator(q) : 0;
        if (op_len > 0)
          q += op_len;
        // The name stops before a template argument list, taken whole
        // below: its arguments may be qualified ("fold<ds::Max>").
        while (*q != '\0' && *q != ' ' && *q != '\t' && *q != ',' && *q != ':' && *q != '(' &&
               *q != '<')
          q++;
        // Operator names may hold a blank ("operator new").
        if (*q == ' ' && q - name_start >= 8) {
          char *op = q - 8;
          if (strncmp(op, "operator", 8) == 0) {
            int len = cp_validate_operator(op);
            if (len > 0)
              q = op + len;
          }
        }
      }
      if (q[0] == '<') {
        char *temp_end = find_template_name_end(q);
        if (temp_end != nullptr)
          q = temp_end;
      }
      // The argument list and a trailing " const" stay in both copy and spec: find_method needs
      // them to tell overloads apart, and *argptr has to end up after them.
      if (q[0] == '(')
        q = find_method_overload_end(q);
      if (strncmp(q, " const", 6) == 0)
        q += 6;
      std::string copy(name_start, q);
      if (!copy.empty() && copy.back() == '\'')
        copy.pop_back();
      // The specification proper, without what follows it (a condition).
      std::string spec(saved_arg, q);
      if (!spec.empty() && spec.back() == '\'')
        spec.pop_back();
      // A location quoted whole ("'A::f(int) const'") is matched without
      // its quotes.
      if (!spec.empty() && spec.front() == '\'')
        spec.erase(0, 1);
      if (*q == '\'')
        q++;
      while (*q == ' ' || *q == '\t')
        q++;
      *argptr = q;
      // Without the argument list the method is found by name (past an
      // operator's own parentheses).
      size_t name_len = strncmp(copy.c_str(), "operator", 8) == 0
                            ? static_cast<size_t>(std::max(0, cp_validate_operator(copy.data())))
                            : 0;
      // The search for "(" starts after the operator's own characters. "f(int) const" gives "f",
      // while for "operator()(int)" name_len is 10, the parenthesis found is the one at index 10,
      // and the method is "operator()". Without an argument list find returns npos and the whole
      // copy is kept.
      std::string method = copy.substr(0, copy.find('(', name_len));
      while (!method.empty() && method.back() == ' ')
        method.pop_back();
      return find_method(funfirstline, canonical, spec.data(), method.c_str(), t, sym_class,
                         not_found_ptr);
    }
  }

  // Not a class: the whole text is one name, a namespace member; an
  // argument list (and " const") picks one overload, as for methods.
  char *name_end = scan;
  // An argument list that opens before the first separator ("f(ns::T)")
  // belongs to the name whole, and so does a quoted name up to its quote.
  char *paren =
      p > arg_start ? static_cast<char *>(memchr(arg_start, '(', p - arg_start)) : nullptr;
  // The search for paren requires p > arg_start because a leading "::" puts arg_start beyond p,
  // and the negative length would turn into a huge count for memchr. In "f(ns::T)" the parenthesis
  // at index 1 is found, and the name runs to the end of that argument list.
  if (paren != nullptr)
    name_end = find_method_overload_end(paren);
  // saved_arg still points at the opening quote when the text was not wholly enclosed, while
  // arg_start is already past it, so the first quote from arg_start on is the closing one.
  if (*saved_arg == '\'') {
    char *close = strchr(arg_start, '\'');
    if (close != nullptr)
      name_end = close;
  }
  if (paren != nullptr || *saved_arg == '\'') {
    if (strncmp(name_end, " const", 6) == 0)
      name_end += 6;
  } else if (name_end[0] == '(') {
    name_end = find_method_overload_end(name_end);
    if (strncmp(name_end, " const", 6) == 0)
      name_end += 6;
  }
  std::string copy(arg_start, name_end);
  if (*name_end == '\'')
    name_end++;
  while (*name_end == ' ' || *name_end == '\t')
    name_end++;
  *argptr = name_end;
  symbol *sym = lookup_symbol(copy.c_str(), nullptr, VAR_DOMAIN, nullptr);
  if (sym != nullptr)
    return symbol_found(funfirstline, canonical, copy.c_str(), sym, nullptr);

  if (not_found_ptr != nullptr)
    *not_found_ptr = 1;
  cplusplus_error(copy.c_str(),
                  "Can't find member of namespace, class, struct, or union named \"%s\"\n",
                  copy.c_str());
}

// ---- The menu ----

symtabs_and_lines decode_line_2(std::vector<symbol *> &sym_arr, int funfirstline,
                                std::vector<char *> *canonical) {
  const char *select_mode = multiple_symbols_select_mode();
  if (strcmp(select_mode, multiple_symbols_cancel) == 0)
    error(_("canceled because the command is ambiguous\n"
            "See set/show multiple-symbol."));

  int nelts = static_cast<int>(sym_arr.size());
  std::vector<symtab_and_line> candidates(nelts);
  for (int i = 0; i < nelts; i++) {
    // A candidate that is not a function keeps this initialized entry. A pc of zero later prevents
    // it from being picked by its own number.
    init_sal(&candidates[i]);
    if (sym_arr[i] != nullptr && SYMBOL_CLASS(sym_arr[i]) == LOC_BLOCK)
      candidates[i] = find_function_start_sal(sym_arr[i], funfirstline);
  }

  std::vector<symtab_and_line> chosen;
  std::vector<char *> names;
  // The copied names are owned here until they are handed over at the end. An error raised while
  // the choices are read, such as for "2 x" after the 2 has been accepted, unwinds through this
  // guard, which frees them.
  struct names_guard {
    std::vector<char *> &v;
    ~names_guard() {
      for (char *s : v)
        xfree(s);
    }
  } guard{names};

  char *args = nullptr;
  std::string one = "1";
  interp *top = top_level_interpreter();
  // With the "all" setting, or under an MI-like interpreter, no question is asked: the answer "1"
  // is supplied and goes through the same parsing as typed input.
  if (strcmp(select_mode, multiple_symbols_all) == 0 ||
      (top != nullptr && ui_out_is_mi_like_p(interp_ui_out(top))))
    args = one.data();
  else {
    printf_unfiltered(_("[0] cancel\n[1] all\n"));
    // Numbers 0 and 1 are taken by cancel and all, so candidate i is shown as i + 2. With three
    // candidates the valid picks are 2 to 4, and "3 2" selects indices 1 and 0 in that order.
    for (int i = 0; i < nelts; i++) {
      symbol *sym = sym_arr[i];
      if (sym != nullptr && SYMBOL_CLASS(sym) == LOC_BLOCK) {
        symtab_and_line &sal = candidates[i];
        if (sal.symtab == nullptr)
          printf_unfiltered(_("[%d] %s at ?FILE:%d [No symtab? Probably broken debug info...]\n"),
                            i + 2, SYMBOL_PRINT_NAME(sym), sal.line);
        else
          printf_unfiltered("[%d] %s at %s:%d\n", i + 2, SYMBOL_PRINT_NAME(sym),
                            sal.symtab->filename, sal.line);
      } else
        printf_unfiltered(_("?HERE\n"));
    }
    const char *prompt = getenv("PS2");
    if (prompt == nullptr)
      prompt = "> ";
    args = command_line_input(prompt, 0, "overload-choice");
  }
  if (args == nullptr || *args == '\0')
    error_no_arg(_("one or more choice numbers"));

  std::vector<bool> taken(nelts, false);
  char *arg1 = args;
  while (*arg1 != '\0') {
    char *arg2 = arg1;
    while (*arg2 >= '0' && *arg2 <= '9')
      arg2++;
    if (*arg2 != ' ' && *arg2 != '\t' && *arg2 != '\0')
      error(_("Arguments must be choice numbers."));
    // An overlong number is clamped to INT_MAX and so ends up reported as a choice that does not
    // exist, instead of wrapping round to a valid one.
    int num = parse_line_number(arg1);
    if (num == 0)
      error(_("canceled"));
    // Names collected from earlier picks are freed and rebuilt from sym_arr, so that names stays
    // parallel to the full list now in chosen. Anything after the 1 on the input line is not read.
    if (num == 1) {
      // Every candidate, whatever was chosen before.
      chosen.assign(candidates.begin(), candidates.end());
      for (char *s : names)
        xfree(s);
      names.clear();
      for (symbol *sym : sym_arr)
        names.push_back(sym != nullptr ? xstrdup(SYMBOL_LINKAGE_NAME(sym)) : nullptr);
      break;
    }
    if (num >= nelts + 2)
      printf_unfiltered(_("No choice number %d.\n"), num);
    else {
      int i = num - 2;
      if (!taken[i] && candidates[i].pc != 0) {
        chosen.push_back(candidates[i]);
        names.push_back(sym_arr[i] != nullptr ? xstrdup(SYMBOL_LINKAGE_NAME(sym_arr[i]))
                                              : nullptr);
        taken[i] = true;
      } else
        printf_unfiltered(_("duplicate request for %d ignored.\n"), num);
    }
    arg1 = arg2;
    while (*arg1 == ' ' || *arg1 == '\t')
      arg1++;
  }

  // Numbers outside the menu are only reported, so the choice may turn out empty; the caller then
  // gets a null array with a zero count.
  symtabs_and_lines values = no_sals();
  if (!chosen.empty()) {
    values.sals =
        static_cast<symtab_and_line *>(xmalloc(chosen.size() * sizeof(symtab_and_line)));
    for (size_t i = 0; i < chosen.size(); i++)
      values.sals[i] = chosen[i];
    values.nelts = static_cast<int>(chosen.size());
  }
  if (canonical != nullptr) {
    // Ownership of the strings moves to canonical. Clearing names keeps the guard from freeing
    // them on return; with a null canonical the guard does free them.
    canonical->assign(names.begin(), names.end());
    names.clear();
  }
  return values;
}

// ---- The other forms ----

// Objective-C methods and selectors: the matches of find_imps, one of them
// directly, several through the menu.  Returns false when nothing matches.
bool decode_objc(char **argptr, int funfirstline, symtab *file_symtab,
                 std::vector<char *> *canonical, symtabs_and_lines *values) {
  // With a file the search starts in its static block, otherwise in the block of the selected
  // frame.
  block *b = file_symtab != nullptr ? BLOCKVECTOR_BLOCK(BLOCKVECTOR(file_symtab), STATIC_BLOCK)
                                    : get_selected_block(nullptr);
  unsigned int nsym = 0, ndebug = 0;
  // This first call passes no array and only counts the matches, which gives the size for the
  // vector below; the second call fills it. When false is returned, *argptr has not moved, and
  // decode_line_1 goes on to try the other forms on the same text.
  if (find_imps(file_symtab, b, *argptr, nullptr, &nsym, &ndebug) == nullptr || nsym == 0)
    return false;
  // The entries and a null after them; past the first NDEBUG they are
  // minimal symbols.
  std::vector<symbol *> syms(nsym + 1);
  char *rest = find_imps(file_symtab, b, *argptr, syms.data(), &nsym, &ndebug);
  *argptr = rest;
  if (nsym > 1) {
    // Only the first ndebug entries really are symbols. The rest are minimal symbols behind a cast
    // pointer and must not reach decode_line_2, which reads each entry as a symbol.
    std::vector<symbol *> debug(syms.begin(), syms.begin() + ndebug);
    *values = decode_line_2(debug, funfirstline, canonical);
    return true;
  }
  if (ndebug == 0) {
    // The one match has no debugging symbol.
    *values = minsym_found(funfirstline, reinterpret_cast<minimal_symbol *>(syms[0]));
    return true;
  }
  symbol *sym = syms[0];
  if (sym != nullptr && SYMBOL_CLASS(sym) == LOC_BLOCK) {
    *values = one_sal(find_function_start_sal(sym, funfirstline));
    if (canonical != nullptr && SYMBOL_SYMTAB(sym) != nullptr) {
      canonical->assign(1, nullptr);
      (*canonical)[0] = xstrprintf("%s:%s", SYMBOL_SYMTAB(sym)->filename,
                                   SYMBOL_NATURAL_NAME(sym));
    }
    return true;
  }
  *values = no_sals();
  return true;
}

// Decodes "*EXPR", an address given as an expression, and leaves *argptr after the expression.
symtabs_and_lines decode_indirect(char **argptr) {
  (*argptr)++;
  const char *p = *argptr;
  CORE_ADDR pc = parse_and_eval_address_1(&p);
  *argptr = const_cast<char *>(p);
  symtab_and_line sal = find_pc_line(pc, 0);
  // find_pc_line describes the line containing the address. The pc is set to the address itself,
  // so that "*ADDR" in the middle of a line means exactly that address, and explicit_pc records
  // that it was given directly.
  sal.pc = pc;
  sal.section = find_pc_overlay(pc);
  sal.explicit_pc = 1;
  return one_sal(sal);
}

// Takes the text before the colon at p as a file name and moves *argptr to whatever follows the
// colon and its blanks. It does not return null: an unknown file sets *not_found_ptr, if given,
// and throws.
symtab *symtab_from_filename(char **argptr, char *p, int is_quote_enclosed, int *not_found_ptr) {
  char *p1 = p;
  while (p > *argptr && (p[-1] == ' ' || p[-1] == '\t'))
    p--;
  if (is_quote_enclosed && p > *argptr && p[-1] == '"')
    p--;
  std::string copy(*argptr, p);
  if (!copy.empty() && (copy.back() == '\'' || (is_quote_enclosed && copy.back() == '"')))
    copy.pop_back();
  symtab *file_symtab = lookup_symtab(copy.c_str());
  if (file_symtab == nullptr) {
    if (not_found_ptr != nullptr)
      *not_found_ptr = 1;
    if (!have_full_symbols() && !have_partial_symbols())
      throw_error(err_not_found, _("No symbol table is loaded.  Use the \"file\" command."));
    throw_error(err_not_found, _("No source file named %s."), copy.c_str());
  }
  // p has been moved back over blanks and a quote, so the colon is found again through p1. For
  // "a.c  :12" the name is "a.c" and *argptr ends at "12".
  p = p1 + 1;
  while (*p == ' ' || *p == '\t')
    p++;
  *argptr = p;
  return file_symtab;
}

// The first single ":" (one not part of a "::") in [START, END), outside
// template argument lists, or null.
static char *single_colon_before(char *start, char *end) {
  // In "a.cc:ns::f" with END at the "::", the colon at index 4 is followed by 'n' and is returned.
  // A "::" is stepped over as a pair, or its second colon would look like a single one. After a
  // template list q is set to the last character of the list, because the loop increment moves it
  // on.
  for (char *q = start; q < end; q++) {
    if (*q == '<') {
      char *close = find_template_name_end(q);
      if (close == nullptr || close > end)
        return nullptr;
      q = close - 1;
    } else if (q[0] == ':') {
      if (q[1] != ':')
        return q;
      q++;
    }
  }
  return nullptr;
}

symtabs_and_lines decode_all_digits(char **argptr, symtab *default_symtab, int default_line,
                                    std::vector<char *> *canonical, symtab *file_symtab) {
  if (file_symtab == nullptr && default_symtab == nullptr) {
    set_default_source_symtab_and_line();
    symtab_and_line cursal = get_current_source_symtab_and_line();
    default_symtab = cursal.symtab;
    default_line = cursal.line;
  }
  enum { none, plus, minus } sign = none;
  if (**argptr == '+')
    sign = plus, (*argptr)++;
  else if (**argptr == '-')
    sign = minus, (*argptr)++;
  char *q = *argptr;
  while (*q >= '0' && *q <= '9')
    q++;
  symtab_and_line val;
  init_sal(&val);
  val.line = q == *argptr ? 0 : parse_line_number(*argptr);
  switch (sign) {
  case plus:
    if (q == *argptr)
      val.line = 5;
    // The sum is formed in LONGEST and then saturated, since adding a line already clamped to
    // INT_MAX would overflow int.
    if (file_symtab == nullptr)
      val.line = longest_to_int_saturated(static_cast<LONGEST>(default_line) + val.line);
    break;
  case minus:
    if (q == *argptr)
      val.line = 15;
    if (file_symtab == nullptr)
      val.line = longest_to_int_saturated(static_cast<LONGEST>(default_line) - val.line);
    else
      val.line = 1;
    break;
  case none:
    break;
  }
  while (*q == ' ' || *q == '\t')
    q++;
  *argptr = q;

  symtab *s = file_symtab != nullptr ? file_symtab : default_symtab;
  if (s != nullptr) {
    // Another symtab may describe this line better than the one named; a null result keeps the
    // original.
    symtab *better = find_line_symtab(s, val.line, nullptr, nullptr);
    if (better != nullptr)
      s = better;
  }
  val.symtab = s;
  val.pspace = symtab_pspace(s);
  // The location is given by file and line only. The pc is left at zero, and explicit_line marks
  // the line as one the user asked for.
  val.pc = 0;
  val.explicit_line = 1;
  symtabs_and_lines values = one_sal(val);
  if (file_symtab == nullptr)
    build_canonical_line_spec(values, nullptr, canonical);
  return values;
}

// Builds a location from a minimal symbol, which has an address but no line of its own; the line
// comes from looking up that address.
symtabs_and_lines minsym_found(int funfirstline, minimal_symbol *msymbol) {
  symtab_and_line sal = find_pc_sect_line(SYMBOL_VALUE_ADDRESS(msymbol), nullptr, 0);
  sal.section = SYMBOL_OBJ_SECTION(msymbol);
  objfile *objf = msymbol_objfile(msymbol);
  if (objf != nullptr && objf->arch != nullptr) {
    // On some architectures a function symbol may refer to a descriptor and not to code. When the
    // conversion yields a different address, the line is looked up again for the code address.
    // This must come before the prologue is skipped, which needs the real function start.
    CORE_ADDR pc = kvtarch_convert_from_func_ptr_addr(objf->arch, sal.pc, &current_target);
    if (pc != sal.pc)
      sal = find_pc_sect_line(pc, nullptr, 0);
  }
  if (funfirstline)
    skip_prologue_sal(&sal);
  return one_sal(sal);
}

// Turns a symbol into a location: a function gives its start, another symbol the line of its
// declaration. With funfirstline set only functions and labels are accepted. A line of zero means
// the line is unknown and ends in an error.
symtabs_and_lines symbol_found(int funfirstline, std::vector<char *> *canonical, const char *copy,
                               symbol *sym, symtab *file_symtab) {
  if (SYMBOL_CLASS(sym) == LOC_BLOCK) {
    symtabs_and_lines values = one_sal(find_function_start_sal(sym, funfirstline));
    // A file-local function is named with its file.
    if (file_symtab == nullptr && SYMBOL_SYMTAB(sym) != nullptr) {
      blockvector *bv = BLOCKVECTOR(SYMBOL_SYMTAB(sym));
      block *b = BLOCKVECTOR_BLOCK(bv, STATIC_BLOCK);
      // Only a name found in the file's static block gets a canonical "FILE:NAME", because a name
      // local to one file may exist in others as well. For other functions canonical stays as it
      // was.
      if (lookup_block_symbol(b, copy, VAR_DOMAIN) != nullptr)
        build_canonical_line_spec(values, copy, canonical);
    }
    return values;
  }
  if (funfirstline && SYMBOL_CLASS(sym) != LOC_LABEL)
    error(_("\"%s\" is not a function"), copy);
  if (SYMBOL_LINE(sym) != 0 && SYMBOL_SYMTAB(sym) != nullptr) {
    symtab_and_line val;
    init_sal(&val);
    val.symtab = SYMBOL_SYMTAB(sym);
    val.line = static_cast<int>(SYMBOL_LINE(sym));
    val.pspace = symtab_pspace(val.symtab);
    return one_sal(val);
  }
  error(_("Line number not known for symbol \"%s\""), copy);
}

// Decodes a name starting with "$". Digits alone, or nothing, after one or two dollar signs refer
// to the value history; anything else is tried as a symbol, then as a minimal symbol, and last as
// a convenience variable. A real symbol therefore wins over a variable of the same name.
symtabs_and_lines decode_dollar(const char *copy, int funfirstline, symtab *default_symtab,
                                std::vector<char *> *canonical, symtab *file_symtab) {
  const char *digits = copy + (copy[1] == '$' ? 2 : 1);
  const char *p = digits;
  while (*p >= '0' && *p <= '9')
    p++;
  symtab_and_line val;
  init_sal(&val);
  val.pspace = current_program_space;
  if (*p == '\0') {
    // A value-history reference holding a line.
    int index = *digits != '\0' ? parse_line_number(digits) : 0;
    // "$5" asks for history entry 5 and "$$3" passes -3, counting back from the latest value.
    value *valx = access_value_history(copy[1] == '$' ? -index : index);
    if (TYPE_CODE(check_typedef(value_type(valx))) != TYPE_CODE_INT)
      error(_("History values used in line specs must have integer values."));
    val.symtab = file_symtab != nullptr ? file_symtab : default_symtab;
    val.line = longest_to_int_saturated(value_as_long(valx));
    return one_sal(val);
  }
  // A symbol whose name starts with "$", then a convenience variable.
  symbol *sym = lookup_symbol(copy, nullptr, VAR_DOMAIN, nullptr);
  if (sym != nullptr)
    return symbol_found(funfirstline, canonical, copy, sym, nullptr);
  minimal_symbol *msymbol = lookup_minimal_symbol(copy, nullptr, nullptr);
  if (msymbol != nullptr)
    return minsym_found(funfirstline, msymbol);
  LONGEST valx;
  // The variable is looked up without its dollar sign, hence copy + 1.
  if (!get_internalvar_integer(lookup_internalvar(copy + 1), &valx))
    error(_("Convenience variables used in line specs must have integer values."));
  val.symtab = default_symtab;
  val.line = static_cast<int>(valx);
  symtabs_and_lines values = one_sal(val);
  build_canonical_line_spec(values, nullptr, canonical);
  return values;
}

// Looks up a plain name, first among full symbols and then among minimal ones. With a file the
// search starts in that file's static block, so its local functions are found first; without one
// it starts from the selected block.
symtabs_and_lines decode_variable(const char *copy, int funfirstline,
                                  std::vector<char *> *canonical, symtab *file_symtab,
                                  int *not_found_ptr) {
  symbol *sym;
  if (file_symtab != nullptr) {
    block *b = BLOCKVECTOR_BLOCK(BLOCKVECTOR(file_symtab), STATIC_BLOCK);
    sym = lookup_symbol(copy, b, VAR_DOMAIN, nullptr);
  } else {
    block *b = get_selected_block(nullptr);
    // A label of the selected function names its line.
    sym = lookup_symbol(copy, b, LABEL_DOMAIN, nullptr);
    // Labels are tried before functions and variables, so a label in the selected function takes
    // precedence over a function of the same name.
    if (sym != nullptr)
      return symbol_found(0, canonical, copy, sym, nullptr);
    sym = lookup_symbol(copy, b, VAR_DOMAIN, nullptr);
    // Outside that file's code, a name of a file's anonymous namespace
    // (the file's code sees it through the namespace's implicit import).
    if (sym == nullptr && strstr(copy, "::") == nullptr) {
      std::string anonymous = std::string("(anonymous namespace)::") + copy;
      sym = lookup_symbol(anonymous.c_str(), b, VAR_DOMAIN, nullptr);
    }
  }
  if (sym != nullptr)
    return symbol_found(funfirstline, canonical, copy, sym, file_symtab);
  minimal_symbol *msymbol = lookup_minimal_symbol(copy, nullptr, nullptr);
  if (msymbol != nullptr)
    return minsym_found(funfirstline, msymbol);
  if (not_found_ptr != nullptr)
    *not_found_ptr = 1;
  // Minimal symbols count here too, since they were searched above: only when no kind of symbol is
  // loaded is the missing symbol table reported, and otherwise the name itself is.
  if (!have_full_symbols() && !have_partial_symbols() && !have_minimal_symbols())
    throw_error(err_not_found, _("No symbol table is loaded.  Use the \"file\" command."));
  throw_error(err_not_found, _("Function \"%s\" not defined."), copy);
}

} // namespace

// Decodes the specification at *argptr, trying the forms in a fixed order: address, Objective-C,
// compound name, file prefix, line number, then plain or dollar name. Each form moves *argptr past
// what it used, so the caller can read on from there, for instance a condition. Failures are
// thrown, with *not_found_ptr set where a name or file was not found.
symtabs_and_lines decode_line_1(char **argptr, int funfirstline, symtab *default_symtab,
                                int default_line, std::vector<char *> *canonical,
                                int *not_found_ptr) {
  // Both outputs are reset before anything can throw, so that no result of an earlier call is
  // mistaken for one of this call.
  if (not_found_ptr != nullptr)
    *not_found_ptr = 0;
  if (canonical != nullptr)
    canonical->clear();
  if (default_symtab == nullptr) {
    symtab_and_line cursal = get_current_source_symtab_and_line();
    default_symtab = cursal.symtab;
    default_line = cursal.line;
  }

  if (**argptr == '*')
    return decode_indirect(argptr);

  const char *quotes = get_kvt_completer_quote_characters();
  char *quote_start = nullptr;
  char *end_quote = nullptr;
  if (**argptr != '\0' && strchr(quotes, **argptr) != nullptr) {
    quote_start = *argptr;
    // end_quote is the position after the closing quote. Comparing it with p further down shows
    // whether the quotes enclosed just the file name, as in "'a.c':f".
    end_quote = skip_quoted(*argptr);
  }

  int is_quote_enclosed;
  char *saved_arg = *argptr;
  char *p = locate_first_half(argptr, &is_quote_enclosed);
  if (is_quote_enclosed)
    saved_arg = *argptr;

  // Objective-C methods and selectors.
  int is_objc_method = is_objc_method_format(p);
  {
    symtabs_and_lines values;
    if (decode_objc(argptr, funfirstline, nullptr, canonical, &values)) {
      // The opening quote was passed over above: the closing one goes too.
      if (quote_start != nullptr && **argptr == '\'') {
        (*argptr)++;
        while (**argptr == ' ' || **argptr == '\t')
          (*argptr)++;
      }
      return values;
    }
  }

  // Classes, namespaces and their members.  A scope that is a file's
  // anonymous namespace names no class: the whole name is looked up, as
  // when it is quoted.
  bool anonymous_scope = false;
  if (quote_start == nullptr && !is_objc_method) {
    char *end = linespec_name_end(*argptr, nullptr, 0, default_word_break_characters());
    anonymous_scope = std::string_view(*argptr, end - *argptr).find("(anonymous namespace)") !=
                      std::string_view::npos;
  }
  // "FILE:ns::name": the first half ends at the name's first "::", with
  // the file name and its single colon in front.  The file must exist;
  // the qualified name after it is then decoded on its own.
  if (!anonymous_scope && quote_start == nullptr && !is_objc_method && p[0] == ':' &&
      p[1] == ':') {
    // In "a.cc:ns::f" the file is checked and skipped, and p is found afresh for "ns::f".
    // saved_arg has to move along, or the file name would become part of the specification
    // compared with method names.
    if (char *colon = single_colon_before(*argptr, p); colon != nullptr) {
      symtab_from_filename(argptr, colon, is_quote_enclosed, not_found_ptr);
      saved_arg = *argptr;
      p = locate_first_half(argptr, &is_quote_enclosed);
    }
  }
  if (!anonymous_scope && (p[0] == '.' || (p[0] == ':' && p[1] == ':'))) {
    symtabs_and_lines values =
        decode_compound(argptr, funfirstline, canonical, saved_arg, p, not_found_ptr);
    if (quote_start != nullptr && **argptr == '\'')
      (*argptr)++;
    return values;
  }

  // A file name and what follows it in that file.
  symtab *file_symtab = nullptr;
  // A "::" has already been handled and returned above, so a colon here is the single one after a
  // file name.
  if (p[0] == ':' && !anonymous_scope) {
    file_symtab = symtab_from_filename(argptr, p, is_quote_enclosed, not_found_ptr);
    if (quote_start == nullptr) {
      if (**argptr == '\'')
        quote_start = *argptr;
    } else if (end_quote == p && *p != '\0')
      // The quotes were the file name's: the rest decides afresh.
      quote_start = **argptr == '\'' ? *argptr : nullptr;
  }

  // Numbers are tested before names, and after the file prefix is gone, so that "12" and "a.c:12"
  // both arrive here.
  if (linespec_is_line_number(*argptr))
    return decode_all_digits(argptr, default_symtab, default_line, canonical, file_symtab);

  // A name: a function, a variable or label, or a dollar name.
  char *name_end = linespec_name_end(*argptr, quote_start, is_objc_method,
                                     default_word_break_characters());
  std::string copy = linespec_name_copy(*argptr, name_end, quote_start != nullptr);
  while (*name_end == ' ' || *name_end == '\t')
    name_end++;
  *argptr = name_end;

  // An empty copy is allowed: index 0 of an empty std::string reads as a null character, and the
  // text goes on to decode_variable.
  if (copy[0] == '$')
    return decode_dollar(copy.c_str(), funfirstline, default_symtab, canonical, file_symtab);
  return decode_variable(copy.c_str(), funfirstline, canonical, file_symtab, not_found_ptr);
}
