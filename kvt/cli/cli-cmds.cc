// The shared command lists, the help classes and the commands of the
// command language that the shell needs from the start.
#include "kvt/arch/kvtarch.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-settings.h"

#include <cerrno>
#include <readline/tilde.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <cctype>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "kvt/cli/cli-script.h"
#include "kvt/completer.h"
#include <algorithm>
#include <readline/readline.h>
#include "kvt/exceptions.h"
#include "kvt/infrun/infrun.h"
#include "kvt/target/dcache.h"
#include "kvt/target/exec.h"
#include "kvt/target/inferior.h"
#include "kvt/target/inflow.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target.h"
#include "kvt/tracepoint/tracepoint.h"
#include "kvt/python/python.h"
#include "kvt/source/source.h"
#include "kvt/top.h"
#include "kvt/ui-file.h"
#include "kvt/ui-out.h"
#include "kvt/utils.h"

cmd_list_element *cmdlist;
cmd_list_element *infolist;
cmd_list_element *enablelist;
cmd_list_element *disablelist;
cmd_list_element *togglelist;
cmd_list_element *stoplist;
cmd_list_element *deletelist;
cmd_list_element *detachlist;
cmd_list_element *enablebreaklist;
cmd_list_element *setlist;
cmd_list_element *unsetlist;
cmd_list_element *showlist;
cmd_list_element *sethistlist;
cmd_list_element *showhistlist;
cmd_list_element *unsethistlist;
cmd_list_element *maintenancelist;
cmd_list_element *maintenanceinfolist;
cmd_list_element *maintenanceprintlist;
cmd_list_element *maintenance_set_cmdlist;
cmd_list_element *maintenance_show_cmdlist;
cmd_list_element *setprintlist;
cmd_list_element *showprintlist;
cmd_list_element *setdebuglist;
cmd_list_element *showdebuglist;
cmd_list_element *setchecklist;
cmd_list_element *showchecklist;

int max_user_call_depth;

static const char script_ext_off[] = "off";
static const char script_ext_soft[] = "soft";
static const char script_ext_strict[] = "strict";
static const char *const script_ext_enums[] = {script_ext_off, script_ext_soft, script_ext_strict,
                                               nullptr};
static const char *script_ext_mode = script_ext_soft;
int trace_commands;
int remote_debug;

void error_no_arg(const char *why) { error(_("Argument required (%s)."), why); }

void info_command(char *, int) {
  printf_unfiltered(_("\"info\" must be followed by the name of an info command.\n"));
  help_list(infolist, "info ", all_commands, kvt_stdout);
}

void show_command(char *, int from_tty) { cmd_show_list(showlist, from_tty, ""); }

static void help_command(char *command, int) { help_cmd(command, kvt_stdout); }

void quit_command(char *args, int from_tty) {
  if (!quit_confirm())
    error(_("Not confirmed."));
  disconnect_tracing(from_tty);
  quit_force(args, from_tty);
}

static void show_version(char *, int) {
  immediate_quit++;
  print_kvt_version(kvt_stdout);
  printf_filtered("\n");
  immediate_quit--;
}

static void complete_command(char *, int);

int is_complete_command(cmd_list_element *c) { return cmd_cfunc_eq(c, complete_command); }

static void complete_command(char *arg, int) {
  dont_repeat();
  if (arg == nullptr)
    arg = const_cast<char *>("");
  size_t argpoint = strlen(arg);
  // The word being completed starts after the last word-break character.
  char *point = arg + argpoint;
  while (point > arg) {
    if (strchr(rl_completer_word_break_characters, point[-1]) != nullptr)
      break;
    point--;
  }
  std::string prefix(arg, point - arg);
  char **completions = complete_line(point, arg, argpoint);
  if (completions == nullptr)
    return;
  size_t size = 0;
  while (completions[size] != nullptr)
    size++;
  size = sort_unique_completions(completions, size);
  std::string line;
  for (size_t item = 0; item < size; item++) {
    line.assign(prefix).append(completions[item]).push_back('\n');
    fputs_unfiltered(line.c_str(), kvt_stdout);
    xfree(completions[item]);
  }
  xfree(completions);
}

static void echo_command(char *text, int) {
  char *p = text;
  int c;
  if (text)
    while ((c = *p++) != '\0') {
      if (c == '\\') {
        // A backslash at the end protects a trailing blank and prints
        // nothing.
        if (*p == '\0')
          return;
        c = parse_escape(get_current_arch(), &p);
        if (c >= 0)
          printf_filtered("%c", c);
      } else
        printf_filtered("%c", c);
    }
  wrap_here("");
  kvt_flush(kvt_stdout);
}

void shell_escape(char *arg, int) {
  int rc, status, pid;
  // What the debugger printed so far comes before what the shell prints.
  kvt_flush(kvt_stdout);
  kvt_flush(kvt_stderr);
  // fork, not vfork: the child reports a failed exec through the streams,
  // which allocate.
  if ((pid = fork()) == 0) {
    const char *p, *user_shell;
    if ((user_shell = getenv("SHELL")) == nullptr)
      user_shell = "/bin/sh";
    if ((p = strrchr(user_shell, '/')) == nullptr)
      p = user_shell;
    else
      p++;
    if (!arg)
      execl(user_shell, p, (char *)0);
    else
      execl(user_shell, p, "-c", arg, (char *)0);
    fprintf_unfiltered(kvt_stderr, "Cannot execute %s: %s\n", user_shell, safe_strerror(errno));
    kvt_flush(kvt_stderr);
    _exit(0177);
  }
  if (pid != -1)
    while ((rc = wait(&status)) != pid && rc != -1)
      ;
  else
    error(_("Fork failed"));
}

static void make_command(char *arg, int from_tty) {
  if (arg == nullptr)
    shell_escape(const_cast<char *>("make"), from_tty);
  else {
    std::string p = std::string("make ") + arg;
    shell_escape(p.data(), from_tty);
  }
}

int find_and_open_script(const char *script_file, int search_path, FILE **streamp,
                         char **full_pathp) {
  char *file = tilde_expand(script_file);
  cleanup *old = make_cleanup(xfree, file);
  // With the search flag a name with directories is also looked for along
  // the source path.
  int opts = OPF_TRY_CWD_FIRST | (search_path ? OPF_SEARCH_IN_PATH : 0);
  int fd = openp(source_path, opts, file, O_RDONLY, full_pathp);
  if (fd == -1) {
    int save_errno = errno;
    do_cleanups(old);
    errno = save_errno;
    return 0;
  }
  do_cleanups(old);
  *streamp = fdopen(fd, "r");
  return 1;
}

static void source_script_with_search(const char *file, int from_tty, int search_path) {
  FILE *stream;
  char *full_path;
  if (file == nullptr || *file == 0)
    error(_("source command requires file name of file to source."));
  if (!find_and_open_script(file, search_path, &stream, &full_path)) {
    // A missing file is an error at the terminal; a script that sources
    // optional files just goes on.
    if (from_tty)
      perror_with_name(file);
    return;
  }
  make_cleanup(xfree, full_path);
  if (script_ext_mode != script_ext_off && strlen(file) > 3 && !strcmp(&file[strlen(file) - 3], ".py")) {
    // Without a working interpreter such a file is read as commands in
    // mode "soft" and refused in mode "strict".
    if (kvtpy_available()) {
      make_cleanup_fclose(stream);
      source_python_script(stream, file);
      return;
    }
    if (script_ext_mode == script_ext_strict) {
      fclose(stream);
      throw_error(err_unsupported, _("Python scripting is not supported in this copy of KVT."));
    }
  }
  script_from_file(stream, file);
}

static void source_command(char *args, int from_tty) {
  cleanup *old_cleanups;
  char *file = args;
  int search_path = 0;

  old_cleanups = make_cleanup_restore_integer(&source_verbose);
  if (args) {
    while (args[0] != '\0') {
      while (isspace((unsigned char)args[0]))
        args++;
      if (args[0] != '-')
        break;
      if (args[1] == 'v' && isspace((unsigned char)args[2])) {
        source_verbose = 1;
        args = &args[3];
      } else if (args[1] == 's' && isspace((unsigned char)args[2])) {
        search_path = 1;
        args = &args[3];
      } else
        break;
    }
    while (isspace((unsigned char)args[0]))
      args++;
    file = args;
  }
  source_script_with_search(file, from_tty, search_path);
  do_cleanups(old_cleanups);
}

void source_script(char *file, int from_tty) { source_script_with_search(file, from_tty, 0); }

static void pwd_command(char *args, int) {
  if (args)
    error(_("The \"pwd\" command does not take an argument: %s"), args);
  if (!getcwd(kvt_dirbuf, sizeof(kvt_dirbuf)))
    error(_("Error finding name of working directory: %s"), safe_strerror(errno));
  if (strcmp(kvt_dirbuf, current_directory) != 0)
    printf_unfiltered(_("Working directory %s\n (canonically %s).\n"), current_directory,
                      kvt_dirbuf);
  else
    printf_unfiltered(_("Working directory %s.\n"), current_directory);
}

void cd_command(char *dir, int from_tty) {
  int len;
  char *p, *q;
  int found_real_path;

  dont_repeat();
  if (dir == nullptr)
    error_no_arg(_("new working directory"));

  dir = tilde_expand(dir);
  make_cleanup(xfree, dir);

  if (chdir(dir) < 0)
    perror_with_name(dir);

  len = strlen(dir);
  if (len > 1 && dir[len - 1] == '/') {
    dir = savestring(dir, len - 1);
    make_cleanup(xfree, dir);
  }
  char *newdir;
  if (dir[0] == '/')
    newdir = xstrdup(dir);
  else if (current_directory[strlen(current_directory) - 1] == '/')
    newdir = concat(current_directory, dir, (char *)nullptr);
  else
    newdir = concat(current_directory, "/", dir, (char *)nullptr);
  if (current_directory != kvt_dirbuf)
    xfree(current_directory);
  current_directory = newdir;

  // Simplify "/." and "/.." components.
  found_real_path = 0;
  for (p = current_directory; *p;) {
    if (p[0] == '/' && p[1] == '.' && (p[2] == 0 || p[2] == '/'))
      memmove(p, p + 2, strlen(p + 2) + 1);
    else if (p[0] == '/' && p[1] == '.' && p[2] == '.' && (p[3] == 0 || p[3] == '/')) {
      if (found_real_path) {
        // Search backwards for the directory just before the "/.." and
        // remove it with the "/..".
        q = p - 1;
        while (q != current_directory && *q != '/')
          --q;
        if (q == current_directory)
          // The "/.." has no "/" before it: leave it.
          ++p;
        else {
          memmove(q, p + 3, strlen(p + 3) + 1);
          p = q - 1;
        }
      } else
        // A leading run of "/.." stays.
        p += 3;
    } else {
      found_real_path = 1;
      ++p;
    }
  }

  forget_cached_source_info();
  if (from_tty)
    pwd_command(nullptr, 1);
}

static void show_script_ext_mode(ui_file *file, int, cmd_list_element *, const char *value) {
  fprintf_filtered(file, _("Script filename extension recognition is \"%s\".\n"), value);
}

static void set_debug(char *, int) {
  printf_unfiltered(_("\"set debug\" must be followed by the name of a debug subcommand.\n"));
  help_list(setdebuglist, "set debug ", all_commands, kvt_stdout);
}

static void show_debug(char *, int from_tty) { cmd_show_list(showdebuglist, from_tty, ""); }

static void show_info_verbose(ui_file *file, int, cmd_list_element *, const char *value) {
  if (info_verbose)
    fprintf_filtered(file, _("Verbose printing of informational messages is %s.\n"), value);
  else
    fprintf_filtered(file, _("Verbosity is %s.\n"), value);
}

static void show_history_expansion_p(ui_file *file, int, cmd_list_element *,
                                     const char *value) {
  fprintf_filtered(file, _("History expansion on command input is %s.\n"), value);
}

int baud_rate = -1;
int remote_timeout = 2;

static void show_baud_rate(ui_file *file, int, cmd_list_element *, const char *value) {
  fprintf_filtered(file, _("Baud rate for remote serial I/O is %s.\n"), value);
}

static void show_remote_debug(ui_file *file, int, cmd_list_element *, const char *value) {
  fprintf_filtered(file, _("Debugging of remote protocol is %s.\n"), value);
}

static void show_remote_timeout(ui_file *file, int, cmd_list_element *, const char *value) {
  fprintf_filtered(file, _("Timeout limit to wait for target to respond is %s.\n"), value);
}

static void show_max_user_call_depth(ui_file *file, int, cmd_list_element *,
                                     const char *value) {
  fprintf_filtered(file, _("The max call depth for user-defined commands is %s.\n"), value);
}

void init_cmd_lists(void) {
  max_user_call_depth = 1024;
  cmdlist = nullptr;
  infolist = nullptr;
  enablelist = nullptr;
  disablelist = nullptr;
  togglelist = nullptr;
  stoplist = nullptr;
  deletelist = nullptr;
  detachlist = nullptr;
  enablebreaklist = nullptr;
  setlist = nullptr;
  unsetlist = nullptr;
  showlist = nullptr;
  sethistlist = nullptr;
  showhistlist = nullptr;
  unsethistlist = nullptr;
  maintenancelist = nullptr;
  maintenanceinfolist = nullptr;
  maintenanceprintlist = nullptr;
  setprintlist = nullptr;
  showprintlist = nullptr;
  setchecklist = nullptr;
  showchecklist = nullptr;
}

static void add_cli_command(const char *name, enum command_class theclass,
                            cmd_cfunc_ftype *func, const char *doc, cmd_list_element **list,
                            completer_ftype *completer) {
  cmd_list_element *c = add_cmd(name, theclass, func, _(doc), list);
  if (completer != nullptr)
    set_cmd_completer(c, completer);
}

void init_cli_cmds(void) {
  cmd_list_element *c;

#define CLI_COMMAND(name, theclass, func, list, completer, doc)                \
  add_cli_command(name, theclass, func, doc, &list, completer);
#include "kvt/cli/cli-cmds.def"
#undef CLI_COMMAND

  if (!dbx_commands)
    add_cmd("status", class_info, nullptr, _("Status inquiries."), &cmdlist);

  {
    static char *source_help_text =
        xstrprintf(_("Read commands from a file named FILE.\n\nUsage: source [-s] [-v] FILE\n"
                     "-s: search for the script in the source search path,\n    even if FILE "
                     "contains directories.\n-v: each command in FILE is echoed as it is "
                     "executed.\n\nNote that the file \"%s\" is read automatically in this "
                     "way\nwhen KVT is started."),
                   kvtinit);
    c = add_cmd("source", class_support, source_command, source_help_text, &cmdlist);
    set_cmd_completer(c, filename_completer);
  }
#include "kvt/cli/cli-cmds-settings.def"

  add_com_alias("q", "quit", class_support, 1);
  add_com_alias("h", "help", class_support, 1);

  add_setshow_prefix_cmds("history", class_support, set_history,
                          _("Generic command for setting command history parameters."),
                          &sethistlist, "set history ", show_history,
                          _("Generic command for showing command history parameters."),
                          &showhistlist, "show history ");

  add_prefix_cmd("info", class_info, info_command,
                 _("Generic command for showing things about the program being debugged."),
                 &infolist, "info ", 0, &cmdlist);
  add_com_alias("i", "info", class_info, 1);
  add_com_alias("inf", "info", class_info, 1);

  add_prefix_cmd("show", class_info, show_command,
                 _("Generic command for showing things about the debugger."), &showlist,
                 "show ", 0, &cmdlist);

  add_setshow_prefix_cmds("debug", no_class, set_debug,
                          _("Generic command for setting kvt debugging flags"), &setdebuglist,
                          "set debug ", show_debug,
                          _("Generic command for showing kvt debugging flags"), &showdebuglist,
                          "show debug ");

  if (!xdb_commands)
    add_com_alias("l", "list", class_files, 1);
  else
    add_com_alias("v", "list", class_files, 1);
  if (dbx_commands)
    add_com_alias("file", "list", class_files, 1);

  if (xdb_commands)
    add_com_alias("va", "disassemble", class_xdb, 0);

}
