// What the next run is given: the argument string or vector, the terminal
// name and the environment of the current inferior, and their commands.
#define KVT_MODULE "kvt/infargs"

#include <string>

#include "kvt/cli/cli-cmds.h"
#include "kvt/source/source.h"
#include "kvt/target/inferior.h"
#include "kvt/target/inflow.h"
#include "kvt/top.h"
#include "kvt/ui-file.h"

// The "set" commands store their text here, and their hooks then copy it into the current
// inferior. The inferior's fields hold the real settings, so these two variables may show what was
// typed for another inferior.
static char *inferior_args_scratch;
static char *inferior_io_terminal_scratch;
static const char path_var_name[] = "PATH";

// Stores a copy of NEWARGS, or null to clear the string. NEWARGS must not point into the current
// args string, which is freed before the copy is made.
void set_inferior_args(const char *newargs) {
  inferior *inf = current_inferior();
  xfree(inf->args);
  inf->args = newargs != nullptr ? xstrdup(newargs) : nullptr;
  // Dropping the vector makes the new string count, since get_inferior_args would otherwise
  // rebuild the string from it. The vector itself is not freed here.
  inf->argc = 0;
  inf->argv = nullptr;
}

// Keeps the caller's pointers without copying, so the strings must stay valid until
// get_inferior_args turns them into text. Any older args string stays in place until then, but a
// nonzero argc takes precedence over it.
void set_inferior_args_vector(int argc, char **argv) {
  inferior *inf = current_inferior();
  inf->argc = argc;
  inf->argv = argv;
}

char *construct_inferior_arguments(int argc, char **argv) {
  static const char special[] = "\"!#$&*()\\|[]{}<>?'\"`~^; \t\n";
  static const char quote = '\'';
  std::string result;
  for (int i = 0; i < argc; ++i) {
    if (i > 0)
      result += ' ';
    // Without the pair of quotes an empty argument would vanish when the shell splits the line.
    if (argv[i][0] == '\0') {
      result += quote;
      result += quote;
      continue;
    }
    for (const char *cp = argv[i]; *cp != '\0'; ++cp) {
      // A shell removes a backslash followed by a newline, so a newline has to be put in single
      // quotes instead.
      if (*cp == '\n') {
        result += quote;
        result += '\n';
        result += quote;
      } else {
        if (strchr(special, *cp) != nullptr)
          result += '\\';
        result += *cp;
      }
    }
  }
  return xstrdup(result.c_str());
}

// Converts a pending vector to a string on first use. The result is not null and belongs to the
// inferior, so callers must not free it or keep it past the next change of the arguments.
char *get_inferior_args(void) {
  inferior *inf = current_inferior();
  if (inf->argc != 0) {
    char *n = construct_inferior_arguments(inf->argc, inf->argv);
    // This stores its own copy and resets argc, so the conversion happens once and the temporary
    // string can be freed.
    set_inferior_args(n);
    xfree(n);
  }
  if (inf->args == nullptr)
    inf->args = xstrdup("");
  return inf->args;
}

void set_inferior_io_terminal(const char *terminal_name) {
  inferior *inf = current_inferior();
  xfree(inf->terminal);
  inf->terminal = terminal_name != nullptr ? xstrdup(terminal_name) : nullptr;
}

// The result is null when no terminal is set. It stays owned by the inferior and is valid until
// the next set_inferior_io_terminal call.
const char *get_inferior_io_terminal(void) { return current_inferior()->terminal; }

static void set_args_command(char *, int, cmd_list_element *) {
  set_inferior_args(inferior_args_scratch);
}

static void show_args_command(ui_file *file, int from_tty, cmd_list_element *c, const char *) {
  // The value comes from the inferior instead of the registered variable, so arguments given as a
  // vector are shown too.
  deprecated_show_value_hack(file, from_tty, c, get_inferior_args());
}

static void set_inferior_tty_command(char *, int, cmd_list_element *) {
  set_inferior_io_terminal(inferior_io_terminal_scratch);
}

static void show_inferior_tty_command(ui_file *file, int, cmd_list_element *, const char *) {
  const char *inferior_io_terminal = get_inferior_io_terminal();
  if (inferior_io_terminal == nullptr)
    inferior_io_terminal = "";
  fprintf_filtered(file, _("Terminal for future runs of program being debugged is \"%s\".\n"),
                   inferior_io_terminal);
}

static void environment_info(char *var, int) {
  // With no name given, the whole environment is printed from a list that ends with a null
  // pointer.
  kvt_environ *env = current_inferior()->environment;
  if (var != nullptr) {
    char *val = get_in_environ(env, var);
    if (val != nullptr) {
      puts_filtered(var);
      puts_filtered(" = ");
      puts_filtered(val);
      puts_filtered("\n");
    } else {
      puts_filtered("Environment variable \"");
      puts_filtered(var);
      puts_filtered("\" not defined.\n");
    }
  } else
    for (char **vector = environ_vector(env); *vector != nullptr; vector++) {
      puts_filtered(*vector);
      puts_filtered("\n");
    }
}

static void set_environment_command(char *arg, int) {
  if (arg == nullptr)
    error_no_arg(_("environment variable and value"));
  // The name ends at the first "=" or blank; a blank followed, after more
  // blanks, by something other than "=" ends it there instead.
  char *p = strchr(arg, '=');
  char *val = strchr(arg, ' ');
  if (p != nullptr && val != nullptr) {
    // In "FOO = bar", skipping the blanks brings val to the "=", which stays the separator. In
    // "FOO a=b", val stops at "a", before the "=", so the separator becomes the blank in front of
    // it and the value is "a=b".
    if (p > val)
      while (*val == ' ')
        val++;
    if (p > val)
      p = val - 1;
  } else if (val != nullptr && p == nullptr)
    p = val;
  // A separator in first position, as in "=x", leaves no name to set.
  if (p == arg)
    error_no_arg(_("environment variable to set"));
  int nullset = 0;
  // "FOO" and "FOO=" both end up here and set the variable to an empty string instead of removing
  // it.
  if (p == nullptr || p[1] == '\0') {
    nullset = 1;
    if (p == nullptr)
      p = arg + strlen(arg);
  } else {
    val = p + 1;
    // Blanks in front of the value are dropped, but those inside or after it are kept.
    while (*val == ' ' || *val == '\t')
      val++;
  }
  // The separator may have blanks before it, as in "FOO = bar", and they must not become part of
  // the name.
  while (p != arg && (p[-1] == ' ' || p[-1] == '\t'))
    p--;
  std::string var(arg, static_cast<size_t>(p - arg));
  if (nullset) {
    printf_filtered(_("Setting environment variable \"%s\" to null value.\n"), var.c_str());
    set_in_environ(current_inferior()->environment, var.c_str(), "");
  } else
    set_in_environ(current_inferior()->environment, var.c_str(), val);
}

static void unset_environment_command(char *var, int from_tty) {
  if (var == nullptr) {
    // Confirmation is asked only for interactive use; a script clears everything at once.
    if (!from_tty || query(_("Delete all environment variables? "))) {
      free_environ(current_inferior()->environment);
      // The old environment has just been freed, so the inferior must get a new one before
      // anything reads the field again.
      current_inferior()->environment = make_environ();
    }
  } else
    unset_in_environ(current_inferior()->environment, var);
}

static void path_info(char *, int) {
  puts_filtered(_("Executable and object file path: "));
  const char *path = get_in_environ(current_inferior()->environment, path_var_name);
  puts_filtered(path != nullptr ? path : "");
  puts_filtered("\n");
}

static void path_command(char *dirname, int from_tty) {
  // Repeating the command with an empty line would add the same directories again.
  dont_repeat();
  if (dirname == nullptr)
    return;
  const char *env = get_in_environ(current_inferior()->environment, path_var_name);
  // mod_path receives the address of the pointer and may replace the string, so it is given an
  // allocated copy and not the environment's own text. An unset PATH starts as an empty string.
  char *exec_path = xstrdup(env != nullptr ? env : "");
  mod_path(dirname, &exec_path);
  set_in_environ(current_inferior()->environment, path_var_name, exec_path);
  xfree(exec_path);
  if (from_tty)
    path_info(nullptr, from_tty);
}

static void unset_command(char *, int) {
  printf_filtered(_("\"unset\" must be followed by the name of an unset subcommand.\n"));
  help_list(unsetlist, "unset ", all_commands, kvt_stdout);
}

void _initialize_infargs(void) {
  add_setshow_filename_cmd("inferior-tty", class_run, &inferior_io_terminal_scratch,
                           _("Set terminal for future runs of program being debugged."),
                           _("Show terminal for future runs of program being debugged."),
                           _("Usage: set inferior-tty /dev/pts/1"), set_inferior_tty_command,
                           show_inferior_tty_command, &setlist, &showlist);
  // The alias refers to the command by name, so it has to follow the registration above.
  add_com_alias("tty", "set inferior-tty", class_alias, 0);

  add_setshow_optional_filename_cmd(
      "args", class_run, &inferior_args_scratch,
      _("Set argument list to give program being debugged when it is started."),
      _("Show argument list to give program being debugged when it is started."),
      _("Follow this command with any number of args, to be passed to the program."),
      set_args_command, show_args_command, &setlist, &showlist);

  cmd_list_element *c = add_cmd("environment", no_class, environment_info,
                                _("The environment to give the program, or one variable's value.\n"
                                  "With an argument VAR, prints the value of environment variable VAR to\n"
                                  "give the program being debugged.  With no arguments, prints the entire\n"
                                  "environment to be given to the program."),
                                &showlist);
  set_cmd_completer(c, noop_completer);

  // The "unset" prefix may already have been registered, and the test avoids adding it twice. It
  // comes before the subcommand is added to the same list.
  if (unsetlist == nullptr)
    add_prefix_cmd("unset", no_class, unset_command,
                   _("Complement to certain \"set\" commands."), &unsetlist, "unset ", 0,
                   &cmdlist);
  c = add_cmd("environment", class_run, unset_environment_command,
              _("Cancel environment variable VAR for the program.\n"
                "This does not affect the program until the next \"run\" command."),
              &unsetlist);
  set_cmd_completer(c, noop_completer);

  c = add_cmd("environment", class_run, set_environment_command,
              _("Set environment variable value to give the program.\n"
                "Arguments are VAR VALUE where VAR is variable name and VALUE is value.\n"
                "VALUES of environment variables are uninterpreted strings.\n"
                "This does not affect the program until the next \"run\" command."),
              &setlist);
  set_cmd_completer(c, noop_completer);

  c = add_com("path", class_files, path_command,
              _("Add directory DIR(s) to beginning of search path for object files.\n"
                "$cwd in the path means the current working directory.\n"
                "This path is equivalent to the $PATH shell variable.  It is a list of\n"
                "directories, separated by colons.  These directories are searched to find\n"
                "fully linked executable files and separately compiled object files as needed."));
  set_cmd_completer(c, filename_completer);

  add_cmd("paths", no_class, path_info,
           _("Current search path for finding object files.\n"
             "$cwd in the path means the current working directory.\n"
             "This path is equivalent to the $PATH shell variable.  It is a list of\n"
             "directories, separated by colons.  These directories are searched to find\n"
             "fully linked executable files and separately compiled object files as needed."),
          &showlist);
}
