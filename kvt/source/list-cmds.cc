// The commands that show source and code at a location: "list", "edit"
// and "disassemble".
#include "kvt/source/source.h"

#include <string>

#include <algorithm>

#include "kvt/arch/kvtarch.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/defs.h"
#include "kvt/frame/blockframe.h"
#include "kvt/frame/frame.h"
#include "kvt/value/value.h"
#include "kvt/source/linespec.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symtab.h"
#include "kvt/top.h"
#include "kvt/ui-file.h"

namespace {

// Each location of a specification that names several.
void ambiguous_line_spec(symtabs_and_lines *sals) {
  for (int i = 0; i < sals->nelts; i++) {
    symtab_and_line &sal = sals->sals[i];
    printf_filtered(_("file: \"%s\", line number: %d\n"),
                    sal.symtab != nullptr ? sal.symtab->filename : "", sal.line);
  }
}

// The one location *ARG names, decoded relative to DEFAULT_SYMTAB and
// DEFAULT_LINE; false (after listing an ambiguous one) when there is none
// to show.
bool decode_one_location(char **arg, symtab *default_symtab, int default_line,
                         symtab_and_line *sal) {
  symtabs_and_lines sals = decode_line_1(arg, 0, default_symtab, default_line, nullptr, nullptr);
  cleanup *old = make_cleanup(xfree, sals.sals);
  bool one = sals.nelts == 1;
  if (one)
    *sal = sals.sals[0];
  else if (sals.nelts > 1)
    ambiguous_line_spec(&sals);
  do_cleanups(old);
  return one;
}

// "ADDRESS is in FUNCTION (FILE:LINE)." for a location named by address.
void print_address_line(const symtab_and_line &sal) {
  kvtarch *arch = get_current_arch();
  int addr_bit = kvtarch_addr_bit(arch);
  if (sal.symtab == nullptr)
    error(_("No source file for address %s."), paddress(addr_bit, sal.pc));
  symbol *sym = find_pc_function(sal.pc);
  if (sym != nullptr)
    printf_filtered("%s is in %s (%s:%d).\n", paddress(addr_bit, sal.pc),
                    SYMBOL_PRINT_NAME(sym), sal.symtab->filename, sal.line);
  else
    printf_filtered("%s is at %s:%d.\n", paddress(addr_bit, sal.pc), sal.symtab->filename,
                    sal.line);
}

// Single-quotes TEXT for the shell: nothing in it is interpreted.
std::string shell_quote(const char *text) {
  std::string out = "'";
  for (const char *p = text; *p != '\0'; p++)
    if (*p == '\'')
      out += "'\\''";
    else
      out += *p;
  out += '\'';
  return out;
}

// LINE moved by DELTA lines; an unlimited listing size is the largest int,
// so the sum is taken wide and held within int.
int line_plus(int line, LONGEST delta) {
  return longest_to_int_saturated(static_cast<LONGEST>(line) + delta);
}

} // namespace

void list_command(char *arg, int from_tty) {
  int lines = get_lines_to_list();
  // Plain "list" and "list +" continue from the current line.
  if (arg == nullptr || strcmp(arg, "+") == 0) {
    set_default_source_symtab_and_line();
    symtab_and_line cursal = get_current_source_symtab_and_line();
    print_source_lines(cursal.symtab, cursal.line, line_plus(cursal.line, lines), 0);
    return;
  }
  if (strcmp(arg, "-") == 0) {
    set_default_source_symtab_and_line();
    symtab_and_line cursal = get_current_source_symtab_and_line();
    int first = get_first_line_listed();
    print_source_lines(cursal.symtab, std::max(line_plus(first, -lines), 1), first, 0);
    return;
  }

  if (!have_full_symbols() && !have_partial_symbols())
    error(_("No symbol table is loaded.  Use the \"file\" command."));

  char *arg1 = arg;
  symtab_and_line sal, sal_end;
  init_sal(&sal);
  init_sal(&sal_end);
  int dummy_beg = 0, dummy_end = 0, no_end = 1;
  cleanup *old = make_cleanup(null_cleanup, nullptr);

  if (*arg1 == ',')
    dummy_beg = 1;
  else {
    if (!decode_one_location(&arg1, nullptr, 0, &sal)) {
      do_cleanups(old);
      return;
    }
  }

  // Was the first location digits alone?
  char *p = arg;
  while (*p >= '0' && *p <= '9')
    p++;
  int linenum_beg = p == arg1;

  while (*arg1 == ' ' || *arg1 == '\t')
    arg1++;
  if (*arg1 == ',') {
    no_end = 0;
    arg1++;
    while (*arg1 == ' ' || *arg1 == '\t')
      arg1++;
    if (*arg1 == '\0')
      dummy_end = 1;
    else {
      if (!decode_one_location(&arg1, dummy_beg ? nullptr : sal.symtab,
                               dummy_beg ? 0 : sal.line, &sal_end)) {
        do_cleanups(old);
        return;
      }
    }
  }

  if (*arg1 != '\0')
    error(_("Junk at end of line specification."));

  if (!no_end && !dummy_beg && !dummy_end && sal.symtab != sal_end.symtab)
    error(_("Specified start and end are in different files."));
  if (dummy_beg && dummy_end)
    error(_("Two empty args do not say what lines to list."));

  // A location given as an address names its line first.
  if (*arg == '*')
    print_address_line(sal);
  if (!linenum_beg && !dummy_beg && sal.symtab == nullptr)
    error(_("No line number known for %s."), arg);

  // An empty line then continues the listing.
  if (from_tty)
    *arg = 0;

  if (dummy_beg && sal_end.symtab == nullptr)
    error(_("No default source file yet.  Do \"help list\"."));
  if (dummy_beg)
    print_source_lines(sal_end.symtab, std::max(line_plus(sal_end.line, 1 - lines), 1),
                       line_plus(sal_end.line, 1), 0);
  else if (sal.symtab == nullptr)
    error(_("No default source file yet.  Do \"help list\"."));
  else if (no_end) {
    int first = std::max(line_plus(sal.line, -(lines / 2)), 1);
    print_source_lines(sal.symtab, first, line_plus(first, lines), 0);
  } else
    print_source_lines(sal.symtab, sal.line,
                       dummy_end ? line_plus(sal.line, lines) : line_plus(sal_end.line, 1), 0);
  do_cleanups(old);
}

void edit_command(char *arg, int) {
  symtab_and_line sal;
  if (arg == nullptr) {
    set_default_source_symtab_and_line();
    sal = get_current_source_symtab_and_line();
    if (sal.symtab == nullptr)
      error(_("No default source file yet."));
    sal.line = line_plus(sal.line, get_lines_to_list() / 2);
  } else {
    char *arg1 = arg;
    if (!decode_one_location(&arg1, nullptr, 0, &sal))
      return;
    if (*arg1 != '\0')
      error(_("Junk at end of line specification."));
    if (*arg == '*')
      print_address_line(sal);
    else if (sal.symtab == nullptr)
      error(_("No line number known for %s."), arg);
  }

  const char *editor = getenv("EDITOR");
  if (editor == nullptr)
    editor = "/bin/ex";
  const char *fn = symtab_to_fullname(sal.symtab);
  if (fn == nullptr)
    fn = "unknown";
  // The editor is the user's text; the line and the file name reach it as
  // quoted words the shell does not interpret.
  std::string command = std::string(editor) + " +" + std::to_string(sal.line) + " " +
                        shell_quote(fn);
  shell_escape(command.data(), 0);
}
