// The "macro" commands and "info macro".
#include <cstring>
#include <string>
#include <vector>

#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/defs.h"
#include "kvt/macro/macroscope.h"
#include "kvt/ui-file.h"

// Lets the user expand, define, remove and list C preprocessor macros, and shows where a program's
// macro is defined. Expansion and info macro start from default_macro_scope, while define, undef
// and list work on the separate table macro_user_macros. Names and arguments are parsed by hand
// with skip_ws and extract_identifier, which move a pointer through the text. _initialize_macrocmd
// hangs the subcommands on macrolist, which the bare macro command prints as help.
static cmd_list_element *macrolist;

static void macro_command(char *, int) {
  printf_unfiltered("\"macro\" must be followed by the name of a macro command.\n");
  help_list(macrolist, "macro ", all_commands, kvt_stdout);
}

// Frees a heap pointer when the command ends, also on error.
namespace {
struct heap_ptr {
  void *p;
  ~heap_ptr() { xfree(p); }
};
}

static void macro_expand_command(char *exp, int) {
  if (exp == nullptr || *exp == '\0')
    error(_("You must follow the `macro expand' command with the expression you\nwant to expand."));
  // Both results are heap memory, held so that an error inside macro_expand still frees the scope.
  // Locals go in reverse order, so the expansion is freed before the scope.
  heap_ptr ms{default_macro_scope()};
  heap_ptr expanded{macro_expand(exp, standard_macro_lookup, ms.p)};
  fputs_filtered("expands to: ", kvt_stdout);
  fputs_filtered(static_cast<char *>(expanded.p), kvt_stdout);
  fputs_filtered("\n", kvt_stdout);
}

static void macro_expand_once_command(char *exp, int) {
  if (exp == nullptr || *exp == '\0')
    error(_("You must follow the `macro expand-once' command with the expression\nyou want to expand."));
  heap_ptr ms{default_macro_scope()};
  heap_ptr expanded{macro_expand_once(exp, standard_macro_lookup, ms.p)};
}

static void show_pp_source_pos(ui_file *stream, macro_source_file *file, int line) {
  fprintf_filtered(stream, "%s:%d\n", file->filename, line);
  while (file->included_by != nullptr) {
    fprintf_filtered(stream, "  included at %s:%d\n", file->included_by->filename, file->included_at_line);
    file = file->included_by;
  }
}

static void print_macro_definition(const char *name, const macro_definition *d, int line) {
  fprintf_filtered(kvt_stdout, line != 0 ? "#define %s" : "-D%s", name);
  if (d->kind == macro_function_like) {
    fputs_filtered("(", kvt_stdout);
    for (unsigned i = 0; i < d->argc; i++) {
      fputs_filtered(d->argv[i], kvt_stdout);
      if (i + 1 < d->argc)
        fputs_filtered(", ", kvt_stdout);
    }
    fputs_filtered(")", kvt_stdout);
  }
  fprintf_filtered(kvt_stdout, line != 0 ? " %s\n" : "=%s\n", d->replacement);
}

static void info_macro_command(char *name, int) {
  if (name == nullptr || *name == '\0')
    error(_("You must follow the `info macro' command with the name of the macro\nwhose definition you want to "
            "see."));
  heap_ptr hold{default_macro_scope()};
  macro_scope *ms = static_cast<macro_scope *>(hold.p);
  macro_definition *d = macro_lookup_definition(ms->file, ms->line, name);
  if (d != nullptr) {
    int line;
    // A second lookup with the same file and line finds where the definition stands and fills in
    // line, which also chooses the printed form.
    macro_source_file *file = macro_definition_location(ms->file, ms->line, name, &line);
    fprintf_filtered(kvt_stdout, "Defined at ");
    show_pp_source_pos(kvt_stdout, file, line);
    print_macro_definition(name, d, line);
  } else {
    fprintf_filtered(kvt_stdout, "The symbol `%s' has no definition as a C/C++ preprocessor macro\nat ", name);
    show_pp_source_pos(kvt_stdout, ms->file, ms->line);
  }
}

static const char *skip_ws(const char *p) {
  while (macro_is_whitespace(*p))
    p++;
  return p;
}

// The identifier at *EXPP (with "..." after it when VARARGS), moving past
// it; empty when there is none.
static std::string extract_identifier(const char **expp, bool varargs) {
  // *expp stays where it was when no identifier is found, and the empty result tells the caller
  // so. With varargs, "..." alone and "rest..." are both taken, dots included; from "x1,y" it
  // takes "x1" and stops at the comma.
  const char *p = *expp;
  const char *start = p;
  if (varargs && strncmp(p, "...", 3) == 0) {
    *expp = p + 3;
    return "...";
  }
  if (!macro_is_identifier_nondigit(*p))
    return std::string();
  while (macro_is_identifier_nondigit(*p) || macro_is_digit(*p))
    p++;
  if (varargs && strncmp(p, "...", 3) == 0)
    p += 3;
  *expp = p;
  return std::string(start, size_t(p - start));
}

static void macro_define_command(char *exp, int) {
  if (exp == nullptr)
    error(_("usage: macro define NAME[(ARGUMENT-LIST)] [REPLACEMENT-LIST]"));
  const char *p = skip_ws(exp);
  std::string name = extract_identifier(&p, false);
  if (name.empty())
    error(_("Invalid macro name."));
  // The parenthesis must touch the name, as in C: "F(x) x" takes an argument, while "F (x)"
  // defines an object-like macro whose replacement is "(x)".
  if (*p == '(') {
    std::vector<std::string> args;
    args.reserve(5);
    p = skip_ws(p + 1);
    // Text that ends before ")" can't loop for ever: extract_identifier finds nothing at the
    // terminator and the missing-argument error is raised.
    while (*p != ')') {
      std::string arg = extract_identifier(&p, true);
      if (arg.empty())
        error(_("Macro is missing an argument."));
      for (const std::string &a : args)
        if (a == arg)
          error(_("Two macro arguments with identical names."));
      args.push_back(arg);
      p = skip_ws(p);
      if (*p == ',') {
        p = skip_ws(p + 1);
      } else if (*p != ')')
        error(_("',' or ')' expected at end of macro arguments."));
    }
    p = skip_ws(p + 1);
    // These pointers reach into args, so they are gathered after the last push_back, and args must
    // stay alive through the call. "F() 1" gives an empty array and a count of 0, still
    // function-like.
    std::vector<const char *> argv;
    for (const std::string &a : args)
      argv.push_back(a.c_str());
    macro_define_function(macro_main(macro_user_macros), -1, name.c_str(), int(argv.size()), argv.data(), p);
  } else {
    // The replacement may be empty: "macro define FOO" passes the empty string at the end of the
    // input.
    p = skip_ws(p);
    macro_define_object(macro_main(macro_user_macros), -1, name.c_str(), p);
  }
}

static void macro_undef_command(char *exp, int) {
  if (exp == nullptr)
    error(_("usage: macro undef NAME"));
  // Uses the same table and the same line, -1, as the define command. Text after the name is
  // ignored.
  const char *p = skip_ws(exp);
  std::string name = extract_identifier(&p, false);
  if (name.empty())
    error(_("Invalid macro name."));
  macro_undef(macro_main(macro_user_macros), -1, name.c_str());
}

// Writes a macro in the form that macro define accepts, so a listed line can be entered again.
static void print_one_macro(const char *name, const macro_definition *macro, void *) {
  fprintf_filtered(kvt_stdout, "macro define %s", name);
  if (macro->kind == macro_function_like) {
    fprintf_filtered(kvt_stdout, "(");
    for (unsigned i = 0; i < macro->argc; i++)
      fprintf_filtered(kvt_stdout, "%s%s", macro->argv[i], i + 1 < macro->argc ? ", " : "");
    fprintf_filtered(kvt_stdout, ")");
  }
  fprintf_filtered(kvt_stdout, " %s\n", macro->replacement);
}

static void macro_list_command(char *, int) { macro_for_each(macro_user_macros, print_one_macro, nullptr); }

void _initialize_macrocmd(void) {
  add_prefix_cmd("macro", class_info, macro_command, _("Prefix for commands dealing with C preprocessor macros."),
                 &macrolist, "macro ", 0, &cmdlist);
  add_cmd("expand", no_class, macro_expand_command,
          _("Fully expand any C/C++ preprocessor macro invocations in EXPRESSION.\nShow the expanded expression."),
          &macrolist);
  add_alias_cmd("exp", "expand", no_class, 1, &macrolist);
  add_cmd("expand-once", no_class, macro_expand_once_command,
          _("Expand C/C++ preprocessor macro invocations appearing directly in EXPRESSION.\nIf that results in "
            "a macro invocation, it is not expanded further."),
          &macrolist);
  add_alias_cmd("exp1", "expand-once", no_class, 1, &macrolist);
  add_cmd("define", no_class, macro_define_command,
          _("Define a new C/C++ preprocessor macro.\nThe KVT command `macro define DEFINITION' is equivalent to "
            "placing a\npreprocessor directive of the form `#define DEFINITION' such that the\ndefinition is "
            "visible in all the inferior's source files.\nFor example:\n  (kvt) macro define PI (3.1415926)\n  "
            "(kvt) macro define MIN(x,y) ((x) < (y) ? (x) : (y))"),
          &macrolist);
  add_cmd("undef", no_class, macro_undef_command,
          _("Remove the definition of the C/C++ preprocessor macro with the given name."), &macrolist);
  add_cmd("list", no_class, macro_list_command, _("List all the macros defined using the `macro define' command."),
          &macrolist);
  add_info("macro", info_macro_command, _("Show the definition of MACRO, and its source location."));
}
