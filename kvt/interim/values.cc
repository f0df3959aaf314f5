// Values, expressions and languages until their subsystems exist: integer
// arguments are C integer literals, and the language is C.
#include <cctype>
#include <cerrno>

#include "kvt/defs.h"
#include "kvt/interim.h"
#include "kvt/value/kvttypes.h"

// Answers the language and display hooks with fixed replies, and supplies a small integer
// evaluator, parse_and_eval_long, for commands that take a number. set_command runs its text
// through that evaluator and drops the result, so what the user sees is the error for a bad
// expression. The two initialisers hang "set" on the top command list and a "print" prefix under
// both "set" and "show".
void disable_current_display(void) {}
int type_can_dereference(type *t) { return can_dereference(t); }
void set_language_c(void) {}
int current_language_changed(void) { return 0; }
void check_frame_language_change(void) {}

// The underscore is not in the set, so my_var counts as one word, while $ and - split words.
const char *default_word_break_characters(void) { return " \t\n!@#$%^&*()+=|~`}{[]\"';:?/>.<,-"; }

// Reads one optionally signed C integer literal; any other input leaves through error, which does
// not return. "-0x10 " gives -16 and "10ul" gives 10, while "08" stops at the 8, which is no octal
// digit, and is an invalid number.
long parse_and_eval_long(const char *exp) {
  const char *p = exp;
  while (isspace(static_cast<unsigned char>(*p)))
    p++;
  const char *start = p;
  bool negative = false;
  if (*p == '-' || *p == '+') {
    negative = *p == '-';
    p++;
  }
  if (isdigit(static_cast<unsigned char>(*p))) {
    char *end;
    errno = 0;
    unsigned long long v = strtoull(p, &end, 0);
    const char *q = end;
    while (*q == 'u' || *q == 'U' || *q == 'l' || *q == 'L')
      q++;
    while (isspace(static_cast<unsigned char>(*q)))
      q++;
    if (*q == '\0') {
      // Range is tested once the whole text has proved well formed, so an overlong number with
      // junk after it is reported for the junk.
      if (errno == ERANGE)
        error(_("Numeric constant too large."));
      return negative ? -static_cast<long>(v) : static_cast<long>(v);
    }
    // A letter or digit right after the number spoils the number itself, as in "12ab"; anything
    // else, as in "1+2", is reported from where reading stopped, here "+2".
    if (isalnum(static_cast<unsigned char>(*end)))
      error(_("Invalid number \"%s\"."), start);
    error(_("A syntax error in expression, near `%s'."), end);
  }
  if (isalpha(static_cast<unsigned char>(*p)) || *p == '_' || *p == '$') {
    // Takes the whole name for the message, so "$pc+1" complains of "$pc".
    const char *q = p;
    while (isalnum(static_cast<unsigned char>(*q)) || *q == '_' || *q == '$')
      q++;
    error(_("No symbol \"%.*s\" in current context."), static_cast<int>(q - p), p);
  }
  if (*p == '\0')
    error(_("Argument required (expression to compute)."));
  error(_("A syntax error in expression, near `%s'."), p);
}

// The "set" command and the print-setting prefixes belong to the printing
// modules; until they exist "set" evaluates its argument as an integer
// expression.
#include "kvt/cli/cli-cmds.h"
#include "kvt/ui-file.h"

static void set_command(char *exp, int) {
  if (exp == nullptr)
    error_no_arg(_("expression to compute"));
  parse_and_eval_long(exp);
}

void _initialize_printcmd(void) {
  add_prefix_cmd("set", class_vars, set_command,
                 _("Evaluate expression EXP and assign result to variable VAR, using assignment\n"
                   "syntax appropriate for the current language (VAR = EXP or VAR := EXP for\n"
                   "example).  VAR may be a debugger \"convenience\" variable (names starting\n"
                   "with $), a register (a few standard names starting with $), or an actual\n"
                   "variable in the program being debugged.  EXP is any valid expression.\n"
                   "Use \"set variable\" for variables with names identical to set subcommands.\n"
                   "\nWith a subcommand, this command modifies parts of the kvt environment.\n"
                   "You can see these environment settings with the \"show\" command."),
                 &setlist, "set ", 1, &cmdlist);
}

static void set_print(char *, int) {
  printf_unfiltered("\"set print\" must be followed by the name of a print subcommand.\n");
  help_list(setprintlist, "set print ", all_commands, kvt_stdout);
}

static void show_print(char *, int from_tty) { cmd_show_list(showprintlist, from_tty, ""); }

void _initialize_valprint(void) {
  add_prefix_cmd("print", no_class, set_print, _("Generic command for setting how things print."),
                 &setprintlist, "set print ", 0, &setlist);
  // The aliases name "print" by string, so they follow it onto the same list.
  add_alias_cmd("p", "print", no_class, 1, &setlist);
  add_alias_cmd("pr", "print", no_class, 1, &setlist);
  add_prefix_cmd("print", no_class, show_print, _("Generic command for showing print settings."),
                 &showprintlist, "show print ", 0, &showlist);
  add_alias_cmd("p", "print", no_class, 1, &showlist);
  add_alias_cmd("pr", "print", no_class, 1, &showlist);
}
