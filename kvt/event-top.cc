// Console input through the event loop: the line editor's callback reader
// on a terminal, a plain reader otherwise; continuation lines, the "server "
// prefix, history expansion and repetition; the prompt stack; signals.
#include "kvt/event-top.h"

#include <cerrno>
#include <csignal>
#include <readline/history.h>
#include <readline/readline.h>
#include <unistd.h>

#include "kvt/breakpoint/breakpoint.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/cli/cli-script.h"
#include "kvt/defs.h"
#include "kvt/exceptions.h"
#include "kvt/infrun/infrun.h"
#include "kvt/target/dcache.h"
#include "kvt/target/exec.h"
#include "kvt/target/inferior.h"
#include "kvt/target/inflow.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target.h"
#include "kvt/interps.h"
#include "kvt/top.h"
#include "kvt/ui-file.h"
#include "kvt/utils.h"

int async_command_editing_p;
int sync_execution;
void (*call_readline)(kvt_client_data);
void (*input_handler)(char *);
int input_fd;
void (*after_char_processing_hook)(void);
prompts the_prompts;

static int more_to_come;
namespace {
struct readline_input_state {
  char *linebuffer;
  long continue_at;
} readline_input_state;
} // namespace

static async_signal_handler *sigint_token;
static async_signal_handler *sigterm_token;
static async_signal_handler *sigquit_token;
static async_signal_handler *sighup_token;
static async_signal_handler *sigfpe_token;
static async_signal_handler *sigtstp_token;

// An error thrown by a command that the line editor's callback runs must
// not unwind through the editor's own frames: it is held here and thrown on
// once the editor has returned.
static kvt_exception pending_exception;
static int exception_pending;

static void rl_line_trampoline(char *line) {
  try {
    run_with_allocation_errors([&] { (*input_handler)(line); });
  } catch (const kvt_exception &e) {
    pending_exception = e;
    exception_pending = 1;
  }
}

static void rl_callback_read_char_wrapper(kvt_client_data) {
  rl_callback_read_char();
  if (exception_pending) {
    exception_pending = 0;
    throw pending_exception;
  }
  if (after_char_processing_hook)
    (*after_char_processing_hook)();
}

static void kvt_rl_callback_handler_install(const char *prompt) {
  rl_callback_handler_install(prompt, rl_line_trampoline);
}

void cli_command_loop(void) {
  if (job_control)
    signal(SIGTSTP, handle_stop_sig);
  if (async_command_editing_p) {
    size_t length = strlen(PREFIX(0)) + strlen(PROMPT(0)) + strlen(SUFFIX(0)) + 1;
    char *a_prompt = static_cast<char *>(alloca(length));
    strcpy(a_prompt, PREFIX(0));
    strcat(a_prompt, PROMPT(0));
    strcat(a_prompt, SUFFIX(0));
    kvt_rl_callback_handler_install(a_prompt);
  } else
    display_kvt_prompt(nullptr);
  start_event_loop();
}

static void change_line_handler(void) {
  if (async_command_editing_p) {
    call_readline = rl_callback_read_char_wrapper;
    input_handler = command_line_handler;
  } else {
    call_readline = nullptr; // set below
    rl_callback_handler_remove();
    input_handler = command_line_handler;
  }
}

void display_kvt_prompt(const char *new_prompt) {
  char *actual_prompt = nullptr;

  reset_command_nest_depth();
  if (!current_interp_display_prompt_p())
    return;
  if (sync_execution) {
    rl_callback_handler_remove();
    return;
  }
  if (!new_prompt) {
    size_t length = strlen(PREFIX(0)) + strlen(PROMPT(0)) + strlen(SUFFIX(0)) + 1;
    actual_prompt = static_cast<char *>(alloca(length));
    strcpy(actual_prompt, PREFIX(0));
    strcat(actual_prompt, PROMPT(0));
    strcat(actual_prompt, SUFFIX(0));
  } else
    actual_prompt = const_cast<char *>(new_prompt);

  // From the prompt on, the reader is working on a line: a stop signal
  // goes through the event loop, which gives the terminal back first.
  if (job_control)
    signal(SIGTSTP, handle_stop_sig);
  if (async_command_editing_p) {
    rl_callback_handler_remove();
    kvt_rl_callback_handler_install(actual_prompt);
  } else if (actual_prompt) {
    fputs_unfiltered(actual_prompt, kvt_stdout);
    kvt_flush(kvt_stdout);
  }
}

void push_prompt(const char *prefix, const char *prompt, const char *suffix) {
  // The pushes of this debugger nest at most four deep; a deeper push would
  // be a broken pairing, which is an internal error.
  if (the_prompts.top + 1 >= PROMPT_STACK_SIZE)
    internal_error(__FILE__, __LINE__, _("prompt stack overflow"));
  the_prompts.top++;
  PREFIX(0) = xstrdup(prefix);
  if (prompt)
    PROMPT(0) = xstrdup(prompt);
  else
    PROMPT(0) = xstrdup(PROMPT(-1));
  SUFFIX(0) = xstrdup(suffix);
}

void pop_prompt(void) {
  if (the_prompts.top == 0)
    internal_error(__FILE__, __LINE__, _("prompt stack underflow"));
  if (strcmp(PROMPT(0), PROMPT(-1))) {
    if (*PROMPT(0)) {
      xfree(PROMPT(-1));
      PROMPT(-1) = xstrdup(PROMPT(0));
    }
  }
  xfree(PREFIX(0));
  xfree(PROMPT(0));
  xfree(SUFFIX(0));
  the_prompts.top--;
}

void command_handler(char *command) {
  int stdin_is_tty = ISATTY(stdin);
  quit_flag = 0;
  if (instream == stdin && stdin_is_tty)
    reinitialize_more_filter();

  if (command == nullptr) {
    printf_unfiltered("quit\n");
    // Nothing more can be read: a quit that fails (a hook's error, a
    // frame that cannot be read) must not come back to the end of input
    // for ever, so its error is shown and the debugger leaves anyway.
    kvt_exception e = kvt_catch(uiout, mask_all,
                                [] { execute_command(const_cast<char *>("quit"), stdin == instream); });
    if (e.reason < 0) {
      exception_print(kvt_stderr, e);
      quit_force(nullptr, stdin == instream);
    }
  }

  cleanup *stat_chain = make_command_stats_cleanup(1);
  execute_command(command, instream == stdin);
  bpstat_do_actions();
  do_cleanups(stat_chain);
}

void command_line_handler(char *rl) {
  static char *linebuffer = nullptr;
  static unsigned linelength = 0;
  char *p;
  char *p1;
  int repeat = (instream == stdin);

  if (annotation_level > 1 && instream == stdin) {
    printf_unfiltered(("\n\032\032post-"));
    puts_unfiltered(async_annotation_suffix);
    printf_unfiltered(("\n"));
  }

  if (linebuffer == nullptr) {
    linelength = 80;
    linebuffer = static_cast<char *>(xmalloc(linelength));
    linebuffer[0] = '\0';
  }

  p = linebuffer;

  if (more_to_come) {
    strcpy(linebuffer, readline_input_state.linebuffer);
    p = linebuffer + readline_input_state.continue_at;
    xfree(readline_input_state.linebuffer);
    more_to_come = 0;
    pop_prompt();
  }

  if (job_control)
    signal(SIGTSTP, handle_stop_sig);

  wrap_here("");
  kvt_flush(kvt_stdout);
  kvt_flush(kvt_stderr);

  if (source_file_name != nullptr)
    ++source_line_number;

  if (!rl) {
    command_handler(nullptr);
    return;
  }

  if (strlen(rl) + 1 + (p - linebuffer) > linelength) {
    linelength = strlen(rl) + 1 + (p - linebuffer);
    long offset = p - linebuffer;
    linebuffer = static_cast<char *>(xrealloc(linebuffer, linelength));
    p = linebuffer + offset;
  }
  p1 = rl;
  while (*p1)
    *p++ = *p1++;
  xfree(rl);

  if (p > linebuffer && *(p - 1) == '\\') {
    *p = '\0';
    p--;
    readline_input_state.linebuffer = xstrdup(linebuffer);
    readline_input_state.continue_at = p - linebuffer;
    more_to_come = 1;
    push_prompt("", "", "");
    display_kvt_prompt(nullptr);
    return;
  }

  if (job_control)
    signal(SIGTSTP, SIG_DFL);

  server_command = is_server_command(linebuffer, p);
  if (server_command) {
    *p = '\0';
    command_handler(linebuffer + SERVER_COMMAND_LENGTH);
    display_kvt_prompt(nullptr);
    return;
  }

  if (history_expansion_p && instream == stdin && ISATTY(instream) &&
      !expand_input_history(&linebuffer, &linelength, &p))
    return;

  if (repeat && p == linebuffer && *p != '\\') {
    command_handler(line);
    display_kvt_prompt(nullptr);
    return;
  }

  for (p1 = linebuffer; *p1 == ' ' || *p1 == '\t'; p1++)
    ;
  if (repeat && !*p1) {
    command_handler(line);
    display_kvt_prompt(nullptr);
    return;
  }

  *p = 0;

  if (instream == stdin && ISATTY(stdin) && *linebuffer)
    add_history(linebuffer);

  if (*p1 == '#')
    *p1 = '\0';

  if (!repeat) {
    command_handler(linebuffer);
    display_kvt_prompt(nullptr);
    return;
  }

  if (linelength > (unsigned)linesize) {
    line = static_cast<char *>(xrealloc(line, linelength));
    linesize = linelength;
  }
  strcpy(line, linebuffer);
  command_handler(line);
  display_kvt_prompt(nullptr);
}

// The event loop watches standard input's descriptor, whatever stream
// commands are read from at the moment (a command file, or none while a
// user command runs): lines it reports are read from standard input.
static void kvt_readline2(kvt_client_data) {
  static int done_once = 0;
  // Unbuffered, so that reading stops at the end of each line and leaves
  // the rest in the stream.
  if (!done_once && !ISATTY(stdin)) {
    setbuf(stdin, nullptr);
    done_once = 1;
  }
  (*input_handler)(read_stdin_line());
}

void kvt_setup_readline(void) {
  if (!batch_silent)
    kvt_stdout = kvt_standard_stream(stdout);
  kvt_stderr = kvt_standard_stream(stderr);
  kvt_stdlog = kvt_stderr;
  kvt_stdtarg = kvt_stderr;
  kvt_stdtargerr = kvt_stderr;

  // The console reads standard input: a switch of interpreters inside a
  // command file or a user command must not leave the loop on the file,
  // which is closed when it ends, or on no stream at all.
  if (ISATTY(stdin)) {
    async_command_editing_p = 1;
    call_readline = rl_callback_read_char_wrapper;
  } else {
    async_command_editing_p = 0;
    call_readline = kvt_readline2;
  }
  input_handler = command_line_handler;
  rl_instream = stdin;
  input_fd = fileno(stdin);
  add_file_handler(input_fd, stdin_event_handler, nullptr);
}

void kvt_disable_readline(void) {
  if (async_command_editing_p)
    rl_callback_handler_remove();
  delete_file_handler(input_fd);
}

void set_async_editing_command(char *, int, cmd_list_element *) {
  change_line_handler();
  if (!async_command_editing_p)
    call_readline = kvt_readline2;
}

void set_async_annotation_level(char *, int, cmd_list_element *) { change_annotation_level(); }

void set_async_prompt(char *, int, cmd_list_element *) {
  xfree(PROMPT(0));
  PROMPT(0) = xstrdup(new_async_prompt);
}

void change_annotation_level(void) {
  if (!PREFIX(0) || !PROMPT(0) || !SUFFIX(0)) {
    warning(_("Command has same effect as set annotate"));
    return;
  }
  if (annotation_level > 1) {
    if (!strcmp(PREFIX(0), "") && !strcmp(SUFFIX(0), "")) {
      char *prefix = xstrprintf("\n\032\032pre-%s\n", async_annotation_suffix);
      char *suffix = xstrprintf("\n\032\032%s\n", async_annotation_suffix);
      push_prompt(prefix, nullptr, suffix);
      xfree(prefix);
      xfree(suffix);
    }
  } else {
    if (strcmp(PREFIX(0), "") && strcmp(SUFFIX(0), ""))
      pop_prompt();
  }
}

void stdin_event_handler(int error, kvt_client_data) {
  if (error) {
    printf_unfiltered(_("error detected on stdin\n"));
    delete_file_handler(input_fd);
    discard_all_continuations();
    discard_all_intermediate_continuations();
    quit_command(nullptr, stdin == instream);
  } else
    (*call_readline)(nullptr);
}

void async_enable_stdin(void) {
  if (sync_execution) {
    target_terminal_ours();
    pop_prompt();
    sync_execution = 0;
  }
}

void async_disable_stdin(void) {
  if (!sync_execution) {
    sync_execution = 1;
    push_prompt("", "", "");
  }
}

// ---- Signals ----
//
// The handlers below only store flags and wake the loop: no output, no
// allocation.  The work is done by the asynchronous handlers on the loop.

static void handle_sigint(int sig) {
  signal(sig, handle_sigint);
  quit_flag = 1;
  mark_async_signal_handler(sigint_token);
  kvt_wake_event_loop();
}

void async_request_quit(kvt_client_data) {
  if (quit_flag || immediate_quit)
    quit();
}

static void handle_sigterm(int sig) {
  signal(sig, handle_sigterm);
  // The quit flag cuts waits and long commands short; what they leave
  // to (an interrupt served, a quit caught) ends the session there.
  terminate_requested = 1;
  quit_flag = 1;
  mark_async_signal_handler(sigterm_token);
  kvt_wake_event_loop();
}

static void async_sigterm_handler(kvt_client_data) { leave_if_terminated(); }

static void handle_sigquit(int sig) {
  mark_async_signal_handler(sigquit_token);
  kvt_wake_event_loop();
  signal(sig, handle_sigquit);
}

static void async_do_nothing(kvt_client_data) {}

// A hangup ends the session as SIGTERM does, wherever commands run or the
// program runs: nobody is left to answer a question or to type the next
// command.
static void handle_sighup(int sig) {
  hangup_requested = 1;
  terminate_requested = 1;
  quit_flag = 1;
  mark_async_signal_handler(sighup_token);
  kvt_wake_event_loop();
  signal(sig, handle_sighup);
}

static int async_disconnect_body(void *) {
  caution = 0;
  quit_command(nullptr, 0);
  return 1;
}

void async_disconnect(void) {
  catch_errors(async_disconnect_body, nullptr, "Could not kill the program being debugged",
               mask_all);
  signal(SIGHUP, SIG_DFL);
  raise(SIGHUP);
}

static void handle_sigfpe(int sig) {
  mark_async_signal_handler(sigfpe_token);
  kvt_wake_event_loop();
  signal(sig, handle_sigfpe);
}

static void async_float_handler(kvt_client_data) {
  error(_("Erroneous arithmetic operation."));
}

void handle_stop_sig(int sig) {
  mark_async_signal_handler(sigtstp_token);
  kvt_wake_event_loop();
  signal(sig, handle_stop_sig);
}

static void async_stop_sig(kvt_client_data) {
  char *prompt = get_prompt();
  sigset_t zero;
  sigemptyset(&zero);
  // Give the terminal its normal modes back while the debugger is stopped.
  if (async_command_editing_p)
    rl_cleanup_after_signal();
  signal(SIGTSTP, SIG_DFL);
  sigprocmask(SIG_SETMASK, &zero, nullptr);
  kill(getpid(), SIGTSTP);
  signal(SIGTSTP, handle_stop_sig);
  if (async_command_editing_p) {
    // Back in the editor's modes, with the line typed so far shown again.
    rl_reset_after_signal();
    rl_on_new_line();
    rl_redisplay();
  } else {
    printf_unfiltered("%s", prompt);
    kvt_flush(kvt_stdout);
  }
  dont_repeat();
}

// SIGINT must interrupt blocking reads (queries read stdin directly), so no
// handler is installed with SA_RESTART.
void install_signal_handler(int sig, void (*handler)(int), struct sigaction *old) {
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;
  sigaction(sig, &sa, old);
}

bool install_hangup_handler(void (*handler)(int), struct sigaction *old) {
  sigaction(SIGHUP, nullptr, old);
  if (old->sa_handler == SIG_IGN)
    return false;
  install_signal_handler(SIGHUP, handler, nullptr);
  return true;
}

void async_init_signals(void) {
  install_signal_handler(SIGINT, handle_sigint, nullptr);
  sigint_token = create_async_signal_handler(async_request_quit, nullptr);
  install_signal_handler(SIGTERM, handle_sigterm, nullptr);
  sigterm_token = create_async_signal_handler(async_sigterm_handler, nullptr);
  signal(SIGTRAP, SIG_DFL);
  install_signal_handler(SIGQUIT, handle_sigquit, nullptr);
  sigquit_token = create_async_signal_handler(async_do_nothing, nullptr);
  struct sigaction old;
  bool hup_caught = install_hangup_handler(handle_sighup, &old);
  sighup_token =
      create_async_signal_handler(hup_caught ? async_sigterm_handler : async_do_nothing, nullptr);
  install_signal_handler(SIGFPE, handle_sigfpe, nullptr);
  sigfpe_token = create_async_signal_handler(async_float_handler, nullptr);
  sigtstp_token = create_async_signal_handler(async_stop_sig, nullptr);
}

// ---- Target events ----

void inferior_event_handler(enum inferior_event_type event_type, kvt_client_data) {
  switch (event_type) {
  case INF_ERROR:
    printf_unfiltered(_("error detected from target.\n"));
    pop_all_targets_above_exec();
    discard_all_intermediate_continuations();
    discard_all_continuations();
    async_enable_stdin();
    break;
  case INF_REG_EVENT:
    // An error while handling the event leaves no target to wait on.  The
    // stop's handling is a command of its own: a command it runs (a
    // printer's, a breakpoint's) is nested in it.
    if (catch_errors(
            [](void *) {
              command_scope scope;
              fetch_inferior_event(nullptr);
              return 1;
            },
            nullptr, "", mask_all) == 0) {
      pop_all_targets_above_exec();
      discard_all_intermediate_continuations();
      discard_all_continuations();
      async_enable_stdin();
      display_kvt_prompt(nullptr);
    }
    break;
  case INF_EXEC_COMPLETE: {
    int was_sync = sync_execution;
    async_enable_stdin();
    do_all_intermediate_continuations();
    do_all_continuations();
    catch_errors([](void *) { bpstat_do_actions(); return 1; }, nullptr, "", mask_all);
    if (!was_sync && exec_done_display_p)
      printf_unfiltered(_("completed.\n"));
    break;
  }
  case INF_EXEC_CONTINUE:
    do_all_intermediate_continuations();
    break;
  case INF_QUIT_REQ:
    break;
  default:
    printf_unfiltered(_("Event type not recognized.\n"));
    break;
  }
}
