// The top level: module initialisation, command execution, synchronous
// line input, command files, history, quitting and the version banner.
#include "kvt/top.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <exception>
#include <readline/history.h>
#include <readline/readline.h>

#include "kvt/breakpoint/breakpoint.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-settings.h"
#include "kvt/cli/cli-script.h"
#include "kvt/completer.h"
#include "kvt/event-top.h"
#include "kvt/exceptions.h"
#include "kvt/frame/frame.h"
#include "kvt/init.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/infrun/infrun.h"
#include "kvt/target/dcache.h"
#include "kvt/target/exec.h"
#include "kvt/target/inferior.h"
#include "kvt/target/inflow.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target.h"
#include "kvt/value/value.h"
#include "kvt/lang/expression.h"
#include "kvt/lang/language.h"
#include "kvt/python/python.h"
#include "kvt/interps.h"
#include "kvt/remote/remote.h"
#include "kvt/ui-file.h"
#include "kvt/ui-out.h"
#include "kvt/utils.h"

#ifndef KVT_HOST_TRIPLET
#define KVT_HOST_TRIPLET "x86_64-pc-linux"
#endif
#define KVT_TARGET_TRIPLET "arm-tamborvale-eabi"
#define KVT_VERSION "1.0"
#define KVT_PKGVERSION "(KVT) "
#define KVT_BUGURL "<https://kvt.tamborvale.invalid/bugs/>"

const char kvtinit[] = ".kvtinit";

char *line;
int linesize = 100;
FILE *instream;
const char *source_file_name;
int source_line_number;
int server_command;
int history_expansion_p;
int write_history_p;
int history_size;
char *history_filename;
int command_editing_p;
char *new_async_prompt;
const char *async_annotation_suffix;
int caution = 1;
enum auto_boolean interactive_mode = AUTO_BOOLEAN_AUTO;
int exec_done_display_p;
int info_verbose;
int user_call_depth;


// ---- Executing commands ----

void prepare_execute_command(void) {
  // A remote line lost during the last command is closed now, with
  // nothing of that command still in use.
  remote_pop_lost_connection();
  free_all_values();
  free_retired_frames();
  if (non_stop_mode())
    target_dcache_invalidate();
}

static int command_depth;

command_scope::command_scope() : uncaught_(std::uncaught_exceptions()) { command_depth++; }

command_scope::~command_scope() {
  if (--command_depth == 0 && std::uncaught_exceptions() > uncaught_)
    clear_thread_stop_actions();
}

int printers_running;
int printer_callouts;
int objfile_scripts_running;

// Refuses a command of LINE (C, found from its first word, is the
// command itself or its prefix) that a printer or an object file's script
// may not run.
static void refuse_while_printing(const char *line, cmd_list_element *c) {
  if (printers_running == 0 && objfile_scripts_running == 0)
    return;
  std::string first(line, strcspn(line, " \t"));
  char *word = first.data();
  cmd_list_element *top = lookup_cmd_1(&word, cmdlist, nullptr, 1);
  for (cmd_list_element *x : {c, top})
    if (x != nullptr && x != CMD_LIST_AMBIGUOUS &&
        (x->theclass == class_run || x->theclass == class_files)) {
      if (printers_running > 0)
        error(_("Cannot execute this command while a value is being printed."));
      error(_("Cannot execute this command while an object file's scripts are loaded."));
    }
}

void execute_command(char *p, int from_tty) {
  cmd_list_element *c;
  char *arg;

  command_scope scope;
  // No command runs once SIGTERM came: a command file, a loop of commands
  // or the next -ex, whatever caught the last one's end.
  leave_if_terminated();
  prepare_execute_command();
  if (p == nullptr)
    return;

  target_log_command(p);

  while (*p == ' ' || *p == '\t')
    p++;
  if (*p) {
    char *line_start = p;
    print_command_trace(p);

    c = lookup_cmd(&p, cmdlist, "", 0, 1);
    refuse_while_printing(line_start, c);

    arg = *p ? p : nullptr;

    // Settings keep their trailing blanks (a prompt may end in one), and so
    // does "complete".
    if (arg && c->type != set_cmd && !is_complete_command(c)) {
      char *end = p + strlen(p) - 1;
      while (end >= p && (*end == ' ' || *end == '\t'))
        end--;
      *(end + 1) = '\0';
    }

    cmd_hold hold(c);
    execute_cmd_pre_hook(c);

    if (c->flags & DEPRECATED_WARN_USER)
      deprecated_cmd_warning(&line_start);

    if (c->theclass == class_user)
      execute_user_command(c, arg);
    else if (c->type == set_cmd || c->type == show_cmd)
      do_setshow_command(arg, from_tty & caution, c);
    else if (!cmd_func_p(c))
      error(_("That is not a command, just a help topic."));
    else
      cmd_func(c, arg, from_tty & caution);

    execute_cmd_post_hook(c);
  }

  // The language check after each command needs frames and languages; with
  // neither yet there is nothing to report.
  check_frame_language_change();
}

static int capture_depth;

int command_output_captured(void) { return capture_depth > 0; }

static void end_capture(void *) { capture_depth--; }

char *execute_command_to_string(char *p, int from_tty) {
  cleanup *cleanup = set_batch_flag_and_make_cleanup_restore_page_info();
  capture_depth++;
  make_cleanup(end_capture, nullptr);
  ui_file *str_file = mem_fileopen();
  make_cleanup_ui_file_delete(str_file);
  make_cleanup_restore_ui_file(&kvt_stdout);
  make_cleanup_restore_ui_file(&kvt_stderr);
  make_cleanup_restore_ui_file(&kvt_stdlog);
  make_cleanup_restore_ui_file(&kvt_stdtarg);
  make_cleanup_restore_ui_file(&kvt_stdtargerr);

  if (ui_out_redirect(uiout, str_file) < 0)
    warning(_("Current output protocol does not support redirection"));
  else
    make_cleanup_ui_out_redirect_pop(uiout);

  kvt_stdout = str_file;
  kvt_stderr = str_file;
  kvt_stdlog = str_file;
  kvt_stdtarg = str_file;
  kvt_stdtargerr = str_file;

  execute_command(p, from_tty);
  char *retval = ui_file_xstrdup(str_file, nullptr);
  do_cleanups(cleanup);
  return retval;
}

void dont_repeat(void) {
  if (server_command)
    return;
  if (instream == stdin)
    *line = 0;
}

// ---- Reading lines ----

char *read_plain_line(FILE *stream) {
  int c;
  int input_index = 0;
  int result_size = 80;
  char *result = static_cast<char *>(xmalloc(result_size));
  while (1) {
    c = fgetc(stream);
    if (c == EOF) {
      if (ferror(stream) && errno == EINTR) {
        // A signal interrupted the read: act on a quit request, else go on.
        clearerr(stream);
        QUIT;
        continue;
      }
      if (input_index > 0)
        break;
      xfree(result);
      return nullptr;
    }
    if (c == '\n') {
      if (input_index > 0 && result[input_index - 1] == '\r')
        input_index--;
      break;
    }
    result[input_index++] = c;
    // A line that never ends (a device that gives bytes for ever) stops
    // at a quit request: Ctrl-C, or the end asked for by SIGTERM.
    if ((input_index & 0xffff) == 0 && quit_flag) {
      xfree(result);
      quit();
    }
    while (input_index >= result_size) {
      result_size *= 2;
      result = static_cast<char *>(xrealloc(result, result_size));
    }
  }
  result[input_index++] = '\0';
  return result;
}

char *(*stdin_line_reader)(void);

char *read_stdin_line(void) { return stdin_line_reader ? stdin_line_reader() : read_plain_line(stdin); }

char *kvt_readline(const char *prompt_arg) {
  if (prompt_arg) {
    fputs_unfiltered(prompt_arg, kvt_stdout);
    kvt_flush(kvt_stdout);
  }
  return instream != nullptr && instream != stdin ? read_plain_line(instream) : read_stdin_line();
}

namespace {
struct kvt_readline_wrapper_state {
  int done;
  char *line;
} readline_wrapper_result;

void (*saved_after_char_processing_hook)(void);

struct kvt_readline_wrapper_cleanup {
  void (*handler_orig)(char *);
  int already_prompted_orig;
};
} // namespace

static void kvt_readline_wrapper_line(char *line_arg) {
  kvt_assert(!readline_wrapper_result.done);
  readline_wrapper_result.line = line_arg;
  readline_wrapper_result.done = 1;
  saved_after_char_processing_hook = after_char_processing_hook;
  after_char_processing_hook = nullptr;
  // Stop the editor from echoing until the next prompt.
  if (async_command_editing_p)
    rl_callback_handler_remove();
}

static void kvt_readline_wrapper_cleanup_fn(void *arg) {
  auto *cleanup = static_cast<kvt_readline_wrapper_cleanup *>(arg);
  rl_already_prompted = cleanup->already_prompted_orig;
  kvt_assert(input_handler == kvt_readline_wrapper_line);
  input_handler = cleanup->handler_orig;
  readline_wrapper_result.line = nullptr;
  readline_wrapper_result.done = 0;
  after_char_processing_hook = saved_after_char_processing_hook;
  saved_after_char_processing_hook = nullptr;
  xfree(cleanup);
}

char *kvt_readline_wrapper(const char *prompt) {
  auto *cleanup = static_cast<kvt_readline_wrapper_cleanup *>(
      xmalloc(sizeof(kvt_readline_wrapper_cleanup)));
  cleanup->handler_orig = input_handler;
  input_handler = kvt_readline_wrapper_line;
  cleanup->already_prompted_orig = rl_already_prompted;
  struct cleanup *back_to = make_cleanup(kvt_readline_wrapper_cleanup_fn, cleanup);

  display_kvt_prompt(prompt);
  rl_already_prompted = 1;

  if (after_char_processing_hook)
    (*after_char_processing_hook)();
  kvt_assert(after_char_processing_hook == nullptr);

  while (kvt_do_one_event() >= 0)
    if (readline_wrapper_result.done)
      break;

  char *retval = readline_wrapper_result.line;
  do_cleanups(back_to);
  return retval;
}

int expand_input_history(char **buffer, unsigned *length, char **end) {
  char *history_value;
  **end = '\0';
  int expanded = history_expand(*buffer, &history_value);
  if (expanded) {
    printf_unfiltered("%s\n", history_value);
    if (expanded < 0) {
      xfree(history_value);
      return 0;
    }
    // Room for the terminating NUL too.
    size_t size = strlen(history_value) + 1;
    if (size > *length) {
      *length = size;
      *buffer = static_cast<char *>(xrealloc(*buffer, size));
    }
    memcpy(*buffer, history_value, size);
    *end = *buffer + size - 1;
  }
  xfree(history_value);
  return 1;
}

char *command_line_input(const char *prompt_arg, int repeat, const char *annotation_suffix) {
  static char *linebuffer = nullptr;
  static unsigned linelength = 0;
  char *p;
  char *p1;
  char *rl;
  const char *local_prompt = prompt_arg;
  char *nline;
  char got_eof = 0;

  if (annotation_suffix == nullptr)
    annotation_suffix = "";

  if (annotation_level > 1 && instream == stdin) {
    size_t len = (prompt_arg == nullptr ? 0 : strlen(prompt_arg)) + strlen(annotation_suffix) + 40;
    char *ap = static_cast<char *>(alloca(len));
    if (prompt_arg == nullptr)
      ap[0] = '\0';
    else
      strcpy(ap, prompt_arg);
    strcat(ap, "\n\032\032");
    strcat(ap, annotation_suffix);
    strcat(ap, "\n");
    local_prompt = ap;
  }

  if (linebuffer == nullptr) {
    linelength = 80;
    linebuffer = static_cast<char *>(xmalloc(linelength));
  }

  p = linebuffer;

  immediate_quit++;
  QUIT;
  if (job_control)
    signal(SIGTSTP, handle_stop_sig);

  while (1) {
    wrap_here("");
    kvt_flush(kvt_stdout);
    kvt_flush(kvt_stderr);

    if (source_file_name != nullptr)
      ++source_line_number;

    if (annotation_level > 1 && instream == stdin) {
      puts_unfiltered("\n\032\032pre-");
      puts_unfiltered(annotation_suffix);
      puts_unfiltered("\n");
    }

    // The editor and the event loop read standard input for the console:
    // a command file, or the lines an interpreter's own reader holds, are
    // read directly even in interactive mode.
    if (command_editing_p && input_from_terminal_p() && (instream == nullptr || instream == stdin) &&
        stdin_line_reader == nullptr)
      rl = kvt_readline_wrapper(local_prompt);
    else
      rl = kvt_readline(local_prompt);

    if (annotation_level > 1 && instream == stdin) {
      puts_unfiltered("\n\032\032post-");
      puts_unfiltered(annotation_suffix);
      puts_unfiltered("\n");
    }

    if (!rl || rl == (char *)EOF) {
      got_eof = 1;
      break;
    }
    if (strlen(rl) + 1 + (p - linebuffer) > linelength) {
      linelength = strlen(rl) + 1 + (p - linebuffer);
      nline = static_cast<char *>(xrealloc(linebuffer, linelength));
      p += nline - linebuffer;
      linebuffer = nline;
    }
    p1 = rl;
    while (*p1)
      *p++ = *p1++;
    xfree(rl);

    if (p == linebuffer || *(p - 1) != '\\')
      break;

    p--;
    local_prompt = nullptr;
  }

  if (job_control)
    signal(SIGTSTP, SIG_DFL);
  immediate_quit--;

  if (got_eof)
    return nullptr;

  server_command = is_server_command(linebuffer, p);
  if (server_command) {
    *p = '\0';
    return linebuffer + SERVER_COMMAND_LENGTH;
  }

  if (history_expansion_p && instream == stdin && ISATTY(instream) &&
      !expand_input_history(&linebuffer, &linelength, &p))
    return command_line_input(prompt_arg, repeat, annotation_suffix);

  if (repeat && p == linebuffer)
    return line;
  for (p1 = linebuffer; *p1 == ' ' || *p1 == '\t'; p1++)
    ;
  if (repeat && !*p1)
    return line;

  *p = 0;

  if (instream == stdin && ISATTY(stdin) && *linebuffer)
    add_history(linebuffer);

  if (*p1 == '#')
    *p1 = '\0';

  if (repeat) {
    if (linelength > (unsigned)linesize) {
      line = static_cast<char *>(xrealloc(line, linelength));
      linesize = linelength;
    }
    strcpy(line, linebuffer);
    return line;
  }
  return linebuffer;
}

void command_loop(void) {
  cleanup *old_chain;
  char *command;
  int stdin_is_tty = ISATTY(stdin);

  while (instream && !feof(instream)) {
    quit_flag = 0;
    if (instream == stdin && stdin_is_tty)
      reinitialize_more_filter();
    old_chain = make_cleanup(null_cleanup, nullptr);

    command = command_line_input(instream == stdin ? get_prompt() : nullptr, instream == stdin,
                                 "prompt");
    if (command == nullptr) {
      do_cleanups(old_chain);
      return;
    }

    make_command_stats_cleanup(1);
    execute_command(command, instream == stdin);
    bpstat_do_actions();
    do_cleanups(old_chain);
  }
}

static void do_restore_instream_cleanup(void *stream) { instream = static_cast<FILE *>(stream); }

void read_command_file(FILE *stream) {
  cleanup *cleanups = make_cleanup(do_restore_instream_cleanup, instream);
  instream = stream;
  command_loop();
  do_cleanups(cleanups);
}

// ---- Terminal test, quitting ----

int input_from_terminal_p(void) {
  switch (interactive_mode) {
  case AUTO_BOOLEAN_TRUE:
    return 1;
  case AUTO_BOOLEAN_FALSE:
    return 0;
  case AUTO_BOOLEAN_AUTO:
    break;
  default:
    internal_error(__FILE__, __LINE__, _("unknown interactive mode: %d"), interactive_mode);
  }
  if (batch_flag)
    return 0;
  if (kvt_has_a_terminal() && instream == stdin)
    return 1;
  if (instream == nullptr && user_call_depth == 0)
    return 1;
  return 0;
}

int quit_confirm(void) {
  if (!have_live_inferiors())
    return 1;
  ui_file *stb = mem_fileopen();
  cleanup *old_chain = make_cleanup_ui_file_delete(stb);
  fprintf_filtered(stb, _("A debugging session is active.\n\n"));
  print_inferior_quit_actions(stb);
  fprintf_filtered(stb, _("\nQuit anyway? "));
  char *str = ui_file_xstrdup(stb, nullptr);
  make_cleanup(xfree, str);
  int qr = query("%s", str);
  do_cleanups(old_chain);
  return qr;
}

namespace {
struct qt_args {
  char *args;
  int from_tty;
};
} // namespace

static int quit_target(void *arg) {
  auto *qt = static_cast<qt_args *>(arg);
  kill_or_detach_inferiors(qt->args, qt->from_tty);
  pop_all_targets(1);
  if (write_history_p && history_filename)
    write_history(history_filename);
  do_final_cleanups(nullptr);
  return 0;
}

// SIGTERM leaves at once wherever commands run, as a forced quit does (the
// program killed or detached), at the first safe point after the signal:
// a poll for a quit, the start of a command, a turn of the event loop.  A
// second SIGTERM while the program is killed or detached cuts that short
// (its quit is caught by the forced quit, which exits all the same).  A
// hangup's end is the quit command without its question.
void leave_if_terminated(void) {
  static bool leaving;
  if (!terminate_requested || leaving)
    return;
  leaving = true;
  bool hangup = hangup_requested;
  terminate_requested = 0;
  hangup_requested = 0;
  quit_flag = 0;
  if (hangup)
    async_disconnect();
  quit_force(nullptr, stdin == instream);
}

void quit_force(char *args, int from_tty) {
  int exit_code = 0;
  if (args)
    exit_code = static_cast<int>(parse_and_eval_long(args));
  else if (return_child_result)
    exit_code = return_child_result_value();

  qt_args qt = {args, from_tty};
  catch_errors(quit_target, &qt, "Quitting: ", mask_all);
  exit(exit_code);
}

// ---- History ----

void init_history(void) {
  char *tmpenv = getenv("HISTSIZE");
  if (tmpenv)
    history_size = atoi(tmpenv);
  else if (!history_size)
    history_size = 256;
  stifle_history(history_size);

  tmpenv = getenv("KVTHISTFILE");
  if (tmpenv)
    history_filename = xstrdup(tmpenv);
  else if (!history_filename)
    history_filename = xstrprintf("%s/%s", current_directory, ".kvt_history");
  read_history(history_filename);
}

static void set_history_size_command(char *, int, cmd_list_element *) {
  if (history_size == INT_MAX)
    unstifle_history();
  else if (history_size >= 0)
    stifle_history(history_size);
  else {
    history_size = INT_MAX;
    error(_("History size must be non-negative"));
  }
}

void set_history(char *, int) {
  printf_unfiltered(
      _("\"set history\" must be followed by the name of a history subcommand.\n"));
  help_list(sethistlist, "set history ", all_commands, kvt_stdout);
}

void show_history(char *, int from_tty) { cmd_show_list(showhistlist, from_tty, ""); }

void set_verbose(char *, int, cmd_list_element *c) {
  const char *cmdname = "verbose";
  cmd_list_element *showcmd;
  char *name = const_cast<char *>(cmdname);
  showcmd = lookup_cmd_1(&name, showlist, nullptr, 1);
  kvt_assert(showcmd != nullptr && showcmd != CMD_LIST_AMBIGUOUS);
  // The registered texts stay reachable for the next switch.
  static const char *registered_docs[2];
  if (registered_docs[0] == nullptr) {
    registered_docs[0] = c->doc;
    registered_docs[1] = showcmd->doc;
  }
  // The texts below are nobody's to free.
  c->flags &= ~MALLOCED_DOC;
  showcmd->flags &= ~MALLOCED_DOC;
  if (info_verbose) {
    c->doc = "Set verbose printing of informational messages.";
    showcmd->doc = "Show verbose printing of informational messages.";
  } else {
    c->doc = "Set verbosity.";
    showcmd->doc = "Show verbosity.";
  }
}

void show_commands(char *args, int from_tty) {
  static int num = 0;
  int offset;
  int hist_len;

  // The number of entries in the history list.
  for (offset = 0; history_get(history_base + offset) != nullptr && offset < history_size;
       offset++)
    ;
  hist_len = offset;

  if (args) {
    if (args[0] == '+' && args[1] == '\0')
      ;
    else
      // Any number lists the entries nearest it; clamped first, so that
      // neither the cut to int nor the arithmetic wraps it round.
      num = static_cast<int>(std::clamp<LONGEST>(parse_and_eval_long(args),
                                                 static_cast<LONGEST>(history_base) + 4,
                                                 static_cast<LONGEST>(history_base) + hist_len + 5) -
                             history_base - 5);
  } else
    num = hist_len - 10;

  if (num < 0)
    num = 0;
  if (hist_len - num < 10)
    num = hist_len - 10;
  if (num < 0)
    num = 0;

  for (offset = num; offset < num + 10 && offset < hist_len; offset++) {
    HIST_ENTRY *e = history_get(history_base + offset);
    printf_filtered("%5d  %s\n", history_base + offset, e->line);
  }

  num += 10;
  if (from_tty && args) {
    args[0] = '+';
    args[1] = '\0';
  }
}

// ---- Prompt ----

char *get_prompt(void) { return PROMPT(0); }

void set_prompt(const char *s) {
  xfree(PROMPT(0));
  PROMPT(0) = xstrdup(s);
}

// ---- Banner ----

void print_kvt_version(ui_file *stream) {
  fprintf_filtered(stream, "ZUK kvt %s%s\n", KVT_PKGVERSION, KVT_VERSION);
  fprintf_filtered(stream, "Copyright (C) 2026 The KVT authors.\n");
  fprintf_filtered(stream, "License Apache-2.0: Apache License, Version 2.0 "
                           "<http://www.apache.org/licenses/LICENSE-2.0>\n"
                           "This is free software: you are free to change and redistribute it.\n"
                           "There is NO WARRANTY, to the extent permitted by law.  Type \"show "
                           "copying\"\nand \"show warranty\" for details.\n");
  fprintf_filtered(stream, "This KVT was configured as \"");
  if (strcmp(KVT_HOST_TRIPLET, KVT_TARGET_TRIPLET) != 0)
    fprintf_filtered(stream, "--host=%s --target=%s", KVT_HOST_TRIPLET, KVT_TARGET_TRIPLET);
  else
    fprintf_filtered(stream, "%s", KVT_HOST_TRIPLET);
  fprintf_filtered(stream, "\".");
  fprintf_filtered(stream, _("\nFor bug reporting instructions, please see:\n"));
  fprintf_filtered(stream, "%s.", KVT_BUGURL);
}

const char *kvt_bug_report_address(void) { return KVT_BUGURL; }

const char *kvt_version(void) { return KVT_VERSION; }

// ---- Line editor ----

static int operate_saved_history = -1;

static void kvt_rl_operate_and_get_next_completion(void) {
  int delta = where_history() - operate_saved_history;
  rl_get_previous_history(delta, 0);
  operate_saved_history = -1;
  rl_redisplay();
  after_char_processing_hook = nullptr;
  rl_pre_input_hook = nullptr;
}

static int operate_and_get_next_pre_input(void) {
  kvt_rl_operate_and_get_next_completion();
  return 0;
}

static int kvt_rl_operate_and_get_next(int, int key) {
  after_char_processing_hook = kvt_rl_operate_and_get_next_completion;
  rl_pre_input_hook = operate_and_get_next_pre_input;
  int where = where_history();
  // When the history is full the oldest entry drops off, so the entry
  // after this one takes this one's position.
  if ((history_is_stifled() && history_length >= history_max_entries) ||
      where >= history_length - 1)
    operate_saved_history = where;
  else
    operate_saved_history = where + 1;
  return rl_newline(1, key);
}

static void init_line_editor(void) {
  rl_completion_word_break_hook = kvt_completion_word_break_characters;
  rl_completion_entry_function = readline_line_completion_function;
  rl_completer_word_break_characters = default_word_break_characters();
  rl_completer_quote_characters = get_kvt_completer_quote_characters();
  rl_readline_name = "kvt";
  rl_terminal_name = getenv("TERM");
  // The debugger routes signals through its own event loop.
  rl_catch_signals = 0;
  rl_add_defun("operate-and-get-next", kvt_rl_operate_and_get_next, 15);
}

// ---- Settings of the top level ----

static void show_new_async_prompt(ui_file *file, int, cmd_list_element *, const char *value) {
  fprintf_filtered(file, _("Kvt's prompt is \"%s\".\n"), value);
}
static void show_async_command_editing_p(ui_file *file, int, cmd_list_element *,
                                         const char *value) {
  fprintf_filtered(file, _("Editing of command lines as they are typed is %s.\n"), value);
}
static void show_write_history_p(ui_file *file, int, cmd_list_element *, const char *value) {
  fprintf_filtered(file, _("Saving of the history record on exit is %s.\n"), value);
}
static void show_history_size(ui_file *file, int, cmd_list_element *, const char *value) {
  fprintf_filtered(file, _("The size of the command history is %s.\n"), value);
}
static void show_history_filename(ui_file *file, int, cmd_list_element *, const char *value) {
  fprintf_filtered(file,
                   _("The filename in which to record the command history is \"%s\".\n"), value);
}
static void show_caution(ui_file *file, int, cmd_list_element *, const char *value) {
  fprintf_filtered(file, _("Whether to confirm potentially dangerous operations is %s.\n"),
                   value);
}
static void show_annotation_level(ui_file *file, int, cmd_list_element *, const char *value) {
  fprintf_filtered(file, _("Annotation_level is %s.\n"), value);
}
static void show_exec_done_display_p(ui_file *file, int, cmd_list_element *,
                                     const char *value) {
  fprintf_filtered(
      file, _("Notification of completion for asynchronous execution commands is %s.\n"), value);
}
static void show_interactive_mode(ui_file *file, int, cmd_list_element *, const char *value) {
  if (interactive_mode == AUTO_BOOLEAN_AUTO)
    fprintf_filtered(file, "Debugger's interactive mode is %s (currently %s).\n", value,
                     input_from_terminal_p() ? "on" : "off");
  else
    fprintf_filtered(file, "Debugger's interactive mode is %s.\n", value);
}

static void dont_repeat_command(char *, int) { *line = 0; }

static void init_main(void) {
  the_prompts.top = 0;
  PREFIX(0) = xstrdup("");
  PROMPT(0) = xstrdup("(kvt) ");
  SUFFIX(0) = xstrdup("");
  async_annotation_suffix = "prompt";
  new_async_prompt = xstrdup(PROMPT(0));

  if (annotation_level > 1)
    set_async_annotation_level(nullptr, 0, nullptr);

  command_editing_p = 1;
  history_expansion_p = 0;
  write_history_p = 0;

  init_line_editor();

#include "kvt/top-settings.def"
  add_com("dont-repeat", class_support, dont_repeat_command,
          _("Don't repeat this command.\nPrimarily used inside of user-defined commands that "
            "should not be repeated when\nhitting return."));
}

void kvt_init(char *) {
  init_cmd_lists();
  initialize_targets();
  initialize_utils();

  initialize_all_files();

  initialize_progspace();
  initialize_inferiors();
  initialize_current_architecture();
  init_cli_cmds();
  init_main();

  initialize_stdin_serial();
  async_init_signals();

  set_language_c();
  finish_python_initialization();
}
