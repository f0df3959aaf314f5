// The environment and file commands of the machine interface: working
// directory, source and executable search paths, the inferior's terminal,
// source files and line tables.
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <unistd.h>

#include "kvt/arch/kvtarch.h"
#include "kvt/exceptions.h"
#include "kvt/mi/mi-cmds.h"
#include "kvt/mi/mi-getopt.h"
#include "kvt/mi/mi-main.h"
#include "kvt/mi/mi-out.h"
#include "kvt/remote/remote.h"
#include "kvt/source/source.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/psymtab.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/environ.h"
#include "kvt/target/inferior.h"
#include "kvt/target/inflow.h"
#include "kvt/target/progspace.h"
#include "kvt/top.h"
#include "kvt/ui-out.h"

namespace {

// The search path of the debugger's own start, for "-environment-path -r".
char *orig_path;

// Joins the command and its argument with one space into a heap copy and runs that through the
// CLI; a null args gives the bare command, as "pwd" needs. The copy goes on the cleanup chain
// before execute_command runs, because an error thrown there leaves this function early and the
// buffer must still be freed.
void env_execute_cli_command(const char *cmd, const char *args) {
  char *run = args != nullptr ? xstrprintf("%s %s", cmd, args) : xstrdup(cmd);
  cleanup *old = make_cleanup(xfree, run);
  execute_command(run, 0);
  do_cleanups(old);
}

// Adds each argument from the last to the first in front of *PATH.
void add_in_front(char **argv, int argc, int from, char **path) {
  // Walking backwards keeps the order the user typed: with arguments a b and the path x, b goes in
  // first (b:x) and then a (a:b:x). A forward walk would leave b ahead of a.
  for (int i = argc - 1; i >= from; --i) {
    if (argv[i][0] == '\0')
      continue;
    // The address of the pointer is passed because the path string may be replaced by a longer
    // one; a copy of the old pointer must not be used after this.
    mod_path(argv[i], path);
  }
}

// Consumes the leading options and tells whether "-r" was among them. On return *optind is the
// index of the first plain argument, which the callers hand to add_in_front. Repeating "-r"
// changes nothing.
bool reset_option(const char *command, char **argv, int argc, int *optind) {
  static const mi_opt opts[] = {{"r", 0, 0}, {nullptr, 0, 0}};
  char *optarg;
  bool reset = false;
  while (mi_getopt(command, argc, argv, opts, optind, &optarg) >= 0)
    reset = true;
  return reset;
}

// Callback for map_partial_symbol_filenames: emits one unnamed tuple in the shape that
// mi_cmd_file_list_exec_source_files uses for full symtabs, so both kinds can share one list. The
// full name is left out when it is null.
int print_partial_file_name(const char *filename, const char *fullname, void *) {
  cleanup *tuple = make_cleanup_ui_out_tuple_begin_end(uiout, nullptr);
  ui_out_field_string(uiout, "file", filename);
  if (fullname != nullptr)
    ui_out_field_string(uiout, "fullname", fullname);
  // The tuple has to be closed on each call, or the next file would be nested inside this one.
  do_cleanups(tuple);
  return 0;
}

} // namespace

void mi_cmd_env_cd(const char *, char **argv, int argc) {
  if (argc == 0 || argc > 1)
    error(_("mi_cmd_env_cd: Usage DIRECTORY"));
  env_execute_cli_command("cd", argv[0]);
}

void mi_cmd_env_pwd(const char *, char **, int argc) {
  if (argc > 0)
    error(_("mi_cmd_env_pwd: No arguments required"));
  // Below version 2 the answer is the CLI's own text; from version 2 on it is a "cwd" field. The
  // path and directory commands split on the version in the same way.
  if (mi_version(uiout) < 2) {
    env_execute_cli_command("pwd", nullptr);
    return;
  }
  char dirbuf[PATH_MAX + 1];
  if (getcwd(dirbuf, sizeof dirbuf) == nullptr)
    error(_("mi_cmd_env_pwd: error finding name of working directory: %s"), safe_strerror(errno));
  ui_out_field_string(uiout, "cwd", dirbuf);
}

// Takes a starting value for PATH, puts the arguments in front of it, stores it in the current
// inferior's environment and reports what is stored. The debugger's own environment is not
// touched. Called with no arguments, it stores the same value again and so serves as a query.
void mi_cmd_env_path(const char *command, char **argv, int argc) {
  if (mi_version(uiout) < 2) {
    // Each CLI command handles one directory, so the last argument goes first here as well, for
    // the same reason as in add_in_front.
    for (int i = argc - 1; i >= 0; --i)
      env_execute_cli_command("path", argv[i]);
    return;
  }
  int optind = 0;
  bool reset = reset_option(command, argv, argc, &optind);
  char *exec_path;
  if (reset)
    exec_path = xstrdup(orig_path != nullptr ? orig_path : "");
  else {
    // Without "-r" the starting point is the inferior's present PATH, so repeated calls
    // accumulate. It is copied because add_in_front changes the string it is given.
    const char *env = get_in_environ(current_inferior()->environment, "PATH");
    exec_path = xstrdup(env != nullptr ? env : "");
  }
  // Registered by the address of exec_path, not by its value: add_in_front may put another buffer
  // there, and the cleanup must free the one that is current when it runs.
  cleanup *old = make_cleanup(free_current_contents, &exec_path);
  add_in_front(argv, argc, optind, &exec_path);
  set_in_environ(current_inferior()->environment, "PATH", exec_path);
  const char *env = get_in_environ(current_inferior()->environment, "PATH");
  ui_out_field_string(uiout, "path", env != nullptr ? env : "");
  do_cleanups(old);
}

void mi_cmd_env_dir(const char *command, char **argv, int argc) {
  if (mi_version(uiout) < 2) {
    for (int i = argc - 1; i >= 0; --i)
      env_execute_cli_command("dir", argv[i]);
    return;
  }
  int optind = 0;
  // "-r" puts the global source_path back to its initial value before the new directories are
  // added; without it they go in front of the existing list.
  if (reset_option(command, argv, argc, &optind))
    init_source_path();
  // Works directly on the global source_path, so unlike the PATH case there is no temporary copy
  // to free.
  add_in_front(argv, argc, optind, &source_path);
  ui_out_field_string(uiout, "source-path", source_path);
  // Source information cached under the old path may no longer match what the new one finds, so it
  // is dropped once the path has its final value.
  forget_cached_source_info();
}

void mi_cmd_inferior_tty_set(const char *, char **argv, int argc) {
  // With no argument a null terminal is set, and the show command below then prints no field at
  // all.
  set_inferior_io_terminal(argc > 0 ? argv[0] : nullptr);
}

void mi_cmd_inferior_tty_show(const char *command, char **argv, int argc) {
  if (!mi_valid_noargs("mi_cmd_inferior_tty_show", argc, argv))
    error(_("mi_cmd_inferior_tty_show: Usage: No args"));
  (void)command;
  const char *tty = get_inferior_io_terminal();
  if (tty != nullptr)
    ui_out_field_string(uiout, "inferior_tty_terminal", tty);
}

void mi_cmd_file_list_exec_source_file(const char *, char **argv, int argc) {
  if (!mi_valid_noargs("mi_cmd_file_list_exec_source_file", argc, argv))
    error(_("mi_cmd_file_list_exec_source_file: Usage: No args"));
  // Must precede the query: it chooses a default location when there is no current one yet. If
  // there is still no symtab afterwards, the command fails instead of printing an empty location.
  set_default_source_symtab_and_line();
  symtab_and_line st = get_current_source_symtab_and_line();
  if (st.symtab == nullptr)
    error(_("mi_cmd_file_list_exec_source_file: No symtab"));
  ui_out_field_int(uiout, "line", st.line);
  ui_out_field_string(uiout, "file", st.symtab->filename);
  char *fullname = symtab_to_fullname(st.symtab);
  if (fullname != nullptr)
    ui_out_field_string(uiout, "fullname", fullname);
  ui_out_field_int(uiout, "macro-info", st.symtab->macro_table != nullptr ? 1 : 0);
}

void mi_cmd_file_list_exec_source_files(const char *, char **argv, int argc) {
  if (!mi_valid_noargs("mi_cmd_file_list_exec_source_files", argc, argv))
    error(_("mi_cmd_file_list_exec_source_files: Usage: No args"));
  cleanup *list = make_cleanup_ui_out_list_begin_end(uiout, "files");
  objfile *objfile;
  symtab *s;
  // Full symtabs are listed first, then the files known from partial symbols, all inside the one
  // "files" list opened above.
  ALL_SYMTABS(objfile, s) {
    cleanup *tuple = make_cleanup_ui_out_tuple_begin_end(uiout, nullptr);
    ui_out_field_string(uiout, "file", s->filename);
    char *fullname = symtab_to_fullname(s);
    if (fullname != nullptr)
      ui_out_field_string(uiout, "fullname", fullname);
    do_cleanups(tuple);
  }
  map_partial_symbol_filenames(print_partial_file_name, nullptr);
  do_cleanups(list);
}

void mi_cmd_symbol_list_lines(const char *, char **argv, int argc) {
  if (argc != 1)
    error(_("mi_cmd_symbol_list_lines: Usage: SOURCE_FILENAME"));
  symtab *s = lookup_symtab(argv[0]);
  if (s == nullptr)
    error(_("mi_cmd_symbol_list_lines: Unknown source file name."));
  // The address width comes from the object file that holds the symtab, so the command needs no
  // running program.
  kvtarch *arch = get_objfile_arch(s->objfile);
  cleanup *list = make_cleanup_ui_out_list_begin_end(uiout, "lines");
  // A missing or empty line table is not an error: the result is an empty "lines" list. Entries
  // come out in table order.
  if (s->linetable != nullptr && s->linetable->nitems > 0)
    for (int i = 0; i < s->linetable->nitems; i++) {
      cleanup *tuple = make_cleanup_ui_out_tuple_begin_end(uiout, nullptr);
      ui_out_field_core_addr(uiout, "pc", kvtarch_addr_bit(arch), s->linetable->item[i].pc);
      ui_out_field_int(uiout, "line", s->linetable->item[i].line);
      do_cleanups(tuple);
    }
  do_cleanups(list);
}

namespace {

// The arguments left after scanning with no options at all: "--" ends
// them, anything else beginning with "-" is unknown.
int file_arguments(const char *command, char **argv, int argc) {
  static const mi_opt no_opts[] = {{nullptr, 0, 0}};
  int optind = 0;
  char *optarg;
  // The loop body is empty because no option is accepted; the calls matter only for moving optind
  // past a "--" and for rejecting unknown options.
  while (mi_getopt(command, argc, argv, no_opts, &optind, &optarg) >= 0) {
  }
  return optind;
}

} // namespace

void mi_cmd_target_file_put(const char *, char **argv, int argc) {
  int optind = file_arguments("mi_cmd_target_file_put", argv, argc);
  // Exactly two names must remain after the options. For "-- a b" argc is 3 and optind 1, so 1 ==
  // 3 - 2 holds and a and b are used.
  if (optind != argc - 2)
    error(_("mi_cmd_target_file_put: Usage: LOCAL_FILE REMOTE_FILE"));
  remote_file_put(argv[optind], argv[optind + 1], 0);
}

void mi_cmd_target_file_get(const char *, char **argv, int argc) {
  int optind = file_arguments("mi_cmd_target_file_get", argv, argc);
  if (optind != argc - 2)
    error(_("mi_cmd_target_file_get: Usage: REMOTE_FILE LOCAL_FILE"));
  remote_file_get(argv[optind], argv[optind + 1], 0);
}

void mi_cmd_target_file_delete(const char *, char **argv, int argc) {
  int optind = file_arguments("mi_cmd_target_file_delete", argv, argc);
  if (optind != argc - 1)
    error(_("mi_cmd_target_file_delete: Usage: REMOTE_FILE"));
  remote_file_delete(argv[optind], 0);
}

void _initialize_mi_cmd_env(void) {
  // A temporary environment is built just to read PATH at startup. The value is duplicated before
  // the environment is freed, since env points into it, and later changes to an inferior's PATH
  // leave orig_path alone.
  kvt_environ *environment = make_environ();
  init_environ(environment);
  const char *env = get_in_environ(environment, "PATH");
  orig_path = xstrdup(env != nullptr ? env : "");
  free_environ(environment);
}
