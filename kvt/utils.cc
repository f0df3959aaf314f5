// Allocation wrappers, internal problems, command statistics, filtered and
// paginated output, yes/no questions and the screen-size settings.
#include "kvt/utils.h"
#include "kvt/value/charset.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <pthread.h>
#include <string>
#include <ctime>
#include <readline/readline.h>
#include <sys/resource.h>
#include <termcap.h>
#include <sys/time.h>
#include <unistd.h>

#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/event-top.h"
#include "kvt/infrun/infrun.h"
#include "kvt/target/dcache.h"
#include "kvt/target/exec.h"
#include "kvt/target/inferior.h"
#include "kvt/target/inflow.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target.h"
#include "kvt/interps.h"
#include "kvt/lang/language.h"
#include "kvt/top.h"
#include "kvt/ui-file.h"
#include "kvt/ui-out.h"

// ---- Allocation ----

// xfree, xzalloc and savestring come from libmerrow.

char *xstrvprintf(const char *format, va_list ap) {
  // vasprintf need not set the pointer when it fails, so it starts out null and the status is
  // checked as well. The string returned belongs to the caller, who releases it with xfree.
  char *ret = nullptr;
  int status = vasprintf(&ret, format, ap);
  if (ret == nullptr || status < 0)
    internal_error(__FILE__, __LINE__, _("vasprintf call failed"));
  return ret;
}

char *xstrprintf(const char *format, ...) {
  va_list args;
  va_start(args, format);
  char *ret = xstrvprintf(format, args);
  va_end(args);
  return ret;
}

char *xvasprintf(char **ret, const char *format, va_list ap) {
  *ret = xstrvprintf(format, ap);
  return *ret;
}

char *xasprintf(char **ret, const char *format, ...) {
  va_list args;
  va_start(args, format);
  xvasprintf(ret, format, args);
  va_end(args);
  return *ret;
}

char **kvt_buildargv(const char *s) {
  char **argv = buildargv(s);
  // A null S gives a null result that is not a failure. For any other S, null means that memory
  // ran out.
  if (s != nullptr && argv == nullptr)
    nomem(0);
  return argv;
}

void throw_allocation_refused(size_t size) {
  // The message is formatted on the stack, since this runs just after the heap has refused a
  // request.
  char text[96];
  snprintf(text, sizeof text, _("virtual memory exhausted: can't allocate %ld bytes."),
           static_cast<long>(size));
  throw_error_text(err_generic, text);
}

void *xmalloc_requested(size_t size) {
  // malloc(0) may return null without having failed. Asking for at least one byte makes null mean
  // failure and nothing else.
  void *p = malloc(size > 0 ? size : 1);
  if (p == nullptr)
    throw_allocation_refused(size);
  return p;
}

void *xzalloc_requested(size_t size) {
  void *p = calloc(size > 0 ? size : 1, 1);
  if (p == nullptr)
    throw_allocation_refused(size);
  return p;
}

void *xrealloc_requested(void *block, size_t size) {
  // A size of zero becomes one here too, because realloc to zero may free the block and return
  // null. When realloc fails, the old block is still allocated and still the caller's.
  void *p = block != nullptr ? realloc(block, size > 0 ? size : 1) : malloc(size > 0 ? size : 1);
  if (p == nullptr)
    throw_allocation_refused(size);
  return p;
}

void throw_exhausted_memory(void) { throw_error_text(err_generic, _("virtual memory exhausted.")); }

// A depth and not a flag, so that leaving an inner scope does not end the effect of an outer one.
static int allocation_errors_depth;

allocation_errors_scope::allocation_errors_scope() { allocation_errors_depth++; }
allocation_errors_scope::~allocation_errors_scope() { allocation_errors_depth--; }

void nomem(long size) {
  // Inside an allocation_errors_scope running out of memory is an ordinary error of the command.
  // Elsewhere it is an internal error, which may end the whole session.
  if (allocation_errors_depth > 0) {
    if (size > 0)
      throw_allocation_refused(static_cast<size_t>(size));
    throw_exhausted_memory();
  }
  if (size > 0)
    internal_error(__FILE__, __LINE__, _("virtual memory exhausted: can't allocate %ld bytes."),
                   size);
  internal_error(__FILE__, __LINE__, _("virtual memory exhausted."));
}

// ---- Internal problems ----

static const char internal_problem_ask[] = "ask";
static const char internal_problem_yes[] = "yes";
static const char internal_problem_no[] = "no";
// The null entry ends the list. The settings are compared with these strings by address, so they
// must hold one of these very pointers and not merely equal text.
static const char *const internal_problem_modes[] = {internal_problem_ask, internal_problem_yes,
                                                     internal_problem_no, nullptr};

struct internal_problem {
  const char *name;
  const char *should_quit;
  const char *should_dump_core;
};

internal_problem internal_error_problem = {"internal-error", internal_problem_ask,
                                           internal_problem_ask};
internal_problem internal_warning_problem = {"internal-warning", internal_problem_ask,
                                             internal_problem_ask};

static int can_dump_core(const char *reason) {
  struct rlimit rlim;
  // If the limit cannot be read, a core file is assumed to be possible and the attempt goes ahead.
  if (getrlimit(RLIMIT_CORE, &rlim) != 0)
    return 1;
  // Only a hard limit of zero rules a core file out. A soft limit of zero does not, as dump_core
  // tries to raise it.
  if (rlim.rlim_max == 0) {
    fprintf_unfiltered(kvt_stderr,
                       _("%s\nUnable to dump core, use `ulimit -c unlimited' before executing "
                         "KVT next time.\n"),
                       reason);
    return 0;
  }
  return 1;
}

[[noreturn]] static void dump_core(void) {
  struct rlimit rlim;
  rlim.rlim_cur = RLIM_INFINITY;
  rlim.rlim_max = RLIM_INFINITY;
  // The result is not looked at: abort follows whether or not the limit could be raised.
  setrlimit(RLIMIT_CORE, &rlim);
  abort();
}

static void internal_vproblem(internal_problem *problem, const char *file, int line,
                              const char *fmt, va_list ap) KVT_PRINTF(4, 0);
static void internal_vproblem(internal_problem *problem, const char *file, int line,
                              const char *fmt, va_list ap) {
  // Tells how deep problems are nested, since reporting one may itself fail. The first is reported
  // in full, a second prints one line and aborts, and a third avoids the stream layer altogether.
  static int dejavu;
  int quit_p, dump_core_p;
  char *reason;

  {
    static const char msg[] = "Recursive internal problem.\n";
    switch (dejavu) {
    case 0:
      dejavu = 1;
      break;
    case 1:
      dejavu = 2;
      fputs_unfiltered(msg, kvt_stderr);
      abort();
    default:
      dejavu = 3;
      // Writes straight to the descriptor, because the earlier attempt through kvt_stderr is what
      // failed. The size leaves out the terminating NUL.
      if (write(STDERR_FILENO, msg, sizeof(msg) - 1) != sizeof(msg) - 1)
        abort();
      exit(1);
    }
  }

  // The terminal has to belong to the debugger before anything is printed or asked, and begin_line
  // keeps the report from starting in the middle of a line.
  target_terminal_ours();
  begin_line();

  {
    char *msg = xstrvprintf(fmt, ap);
    reason = xstrprintf("%s:%d: %s: %s\nA problem internal to KVT has been detected,\nfurther "
                        "debugging may prove unreliable.",
                        file, line, problem->name, msg);
    xfree(msg);
    // Freed through a cleanup and not at the end of the function, because the questions below can
    // be interrupted and then control never gets there.
    make_cleanup(xfree, reason);
  }

  if (problem->should_quit == internal_problem_ask) {
    // With confirmation off the question would be answered yes without its text being shown, so
    // the reason is printed here instead.
    if (caution == 0) {
      fputs_unfiltered(reason, kvt_stderr);
      fputs_unfiltered("\n", kvt_stderr);
      quit_p = 1;
    } else
      quit_p = query(_("%s\nQuit this debugging session? "), reason);
  } else if (problem->should_quit == internal_problem_yes)
    quit_p = 1;
  else if (problem->should_quit == internal_problem_no)
    quit_p = 0;
  else
    internal_error(__FILE__, __LINE__, _("bad switch"));

  // Asked whether or not the session quits. With confirmation off, query returns 1 at once, so the
  // default settings then lead to a core file if the hard limit permits one.
  if (problem->should_dump_core == internal_problem_ask) {
    if (!can_dump_core(reason))
      dump_core_p = 0;
    else
      dump_core_p = query(_("%s\nCreate a core file of KVT? "), reason);
  } else if (problem->should_dump_core == internal_problem_yes)
    dump_core_p = can_dump_core(reason);
  else if (problem->should_dump_core == internal_problem_no)
    dump_core_p = 0;
  else
    internal_error(__FILE__, __LINE__, _("bad switch"));

  if (quit_p) {
    if (dump_core_p)
      dump_core();
    else
      exit(1);
  } else if (dump_core_p) {
    // To leave a core file and keep the session, a child copy of the process aborts while the
    // parent goes on.
    if (fork() == 0)
      dump_core();
  }

  // Reached when the problem has been dealt with and the session continues. Without the reset, the
  // next unrelated problem would count as recursive and abort.
  dejavu = 0;
}

void internal_verror(const char *file, int line, const char *fmt, va_list ap) {
  internal_vproblem(&internal_error_problem, file, line, fmt, ap);
  // Reached when the user chose not to quit: the command that hit the problem is still given up
  // with an error. After a warning, internal_vwarning simply returns and the command carries on.
  deprecated_throw_reason(reason_error);
}

void internal_error(const char *file, int line, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  internal_verror(file, line, fmt, ap);
}

void internal_vwarning(const char *file, int line, const char *fmt, va_list ap) {
  internal_vproblem(&internal_warning_problem, file, line, fmt, ap);
}

void internal_warning(const char *file, int line, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  internal_vwarning(file, line, fmt, ap);
  va_end(ap);
}

// The prefix commands need a function, but everything they configure is done by their quit and
// corefile subcommands.
static void set_internal_problem_cmd(char *, int) {}
static void show_internal_problem_cmd(char *, int) {}

static void add_internal_problem_command(internal_problem *problem) {
  // The commands keep using these list heads after this function returns, so they live on the heap
  // and are never freed here. Zeroed, they are empty lists.
  cmd_list_element **set_cmd_list =
      static_cast<cmd_list_element **>(xzalloc(sizeof(cmd_list_element *)));
  cmd_list_element **show_cmd_list =
      static_cast<cmd_list_element **>(xzalloc(sizeof(cmd_list_element *)));
  char *set_doc = xstrprintf(_("Configure what KVT does when %s is detected."), problem->name);
  char *show_doc = xstrprintf(_("Show what KVT does when %s is detected."), problem->name);

  add_prefix_cmd(problem->name, class_maintenance, set_internal_problem_cmd, set_doc,
                 set_cmd_list, xstrprintf("maintenance set %s ", problem->name), 0,
                 &maintenance_set_cmdlist);
  add_prefix_cmd(problem->name, class_maintenance, show_internal_problem_cmd, show_doc,
                 show_cmd_list, xstrprintf("maintenance show %s ", problem->name), 0,
                 &maintenance_show_cmdlist);

  // Built from the problem's name, so one function serves both problems: for internal-error the
  // command becomes "maintenance set internal-error quit".
  char *s = xstrprintf(_("Set whether KVT should quit when an %s is detected"), problem->name);
  char *sh = xstrprintf(_("Show whether KVT will quit when an %s is detected"), problem->name);
  add_setshow_enum_cmd("quit", class_maintenance, internal_problem_modes, &problem->should_quit,
                       s, sh, nullptr, nullptr, nullptr, set_cmd_list, show_cmd_list);
  xfree(s);
  xfree(sh);

  s = xstrprintf(_("Set whether KVT should create a core file of KVT when %s is detected"),
                 problem->name);
  sh = xstrprintf(_("Show whether KVT will create a core file of KVT when %s is detected"),
                  problem->name);
  add_setshow_enum_cmd("corefile", class_maintenance, internal_problem_modes,
                       &problem->should_dump_core, s, sh, nullptr, nullptr, nullptr,
                       set_cmd_list, show_cmd_list);
  xfree(s);
  xfree(sh);
}

// ---- Command statistics ----

char *lim_at_start;
int display_time;
int display_space;

namespace {
struct cmd_stats {
  int msg_type;
  long start_time;
  long start_space;
};
} // namespace

static void report_command_stats(void *arg) {
  auto *start_stats = static_cast<cmd_stats *>(arg);
  int msg_type = start_stats->msg_type;
  if (display_time) {
    // Times are in microseconds: 1234567 prints as 1.234567. The remainder is padded to six
    // digits, so 2000050 prints as 2.000050.
    long cmd_time = get_run_time() - start_stats->start_time;
    printf_unfiltered(msg_type == 0 ? _("Startup time: %ld.%06ld\n")
                                    : _("Command execution time: %ld.%06ld\n"),
                      cmd_time / 1000000, cmd_time % 1000000);
  }
  if (display_space) {
    // sbrk(0) gives the current end of the data segment, so what is measured is its growth since
    // lim_at_start. Memory the allocator maps elsewhere is not counted.
    char *lim = static_cast<char *>(sbrk(0));
    long space_now = lim - lim_at_start;
    long space_diff = space_now - start_stats->start_space;
    // The sign is printed apart from the amount, so a shrinkage of 4096 appears as -4096 and
    // growth as +4096.
    printf_unfiltered(msg_type == 0 ? _("Space used: %ld (%c%ld during startup)\n")
                                    : _("Space used: %ld (%c%ld for this command)\n"),
                      space_now, (space_diff >= 0 ? '+' : '-'),
                      space_diff >= 0 ? space_diff : -space_diff);
  }
}

cleanup *make_command_stats_cleanup(int msg_type) {
  cmd_stats *new_stat = static_cast<cmd_stats *>(xmalloc(sizeof(cmd_stats)));
  new_stat->msg_type = msg_type;
  new_stat->start_time = get_run_time();
  new_stat->start_space = static_cast<char *>(sbrk(0)) - lim_at_start;
  // The record is handed to the cleanup with xfree as its destructor, so report_command_stats only
  // reads it.
  return make_cleanup_dtor(report_command_stats, new_stat, xfree);
}

void set_display_time(int v) { display_time = v; }
void set_display_space(int v) { display_space = v; }

// ---- Questions ----

int (*deprecated_query_hook)(const char *, va_list);

static int defaulted_query(const char *ctlstr, const char defchar, va_list args)
    KVT_PRINTF(1, 0);
static int defaulted_query(const char *ctlstr, const char defchar, va_list args) {
  int answer;
  int ans2;
  int retval;
  int def_value;
  char def_answer, not_def_answer;
  const char *y_string, *n_string;

  // A plain query has no default for an empty line, but it still needs a value for the cases in
  // which nobody can be asked, and that value is yes.
  if (defchar == '\0') {
    def_value = 1;
    def_answer = 'Y';
    not_def_answer = 'N';
    y_string = "y";
    n_string = "n";
  } else if (defchar == 'y') {
    def_value = 1;
    def_answer = 'Y';
    not_def_answer = 'N';
    y_string = "[y]";
    n_string = "n";
  } else {
    def_value = 0;
    def_answer = 'N';
    not_def_answer = 'Y';
    y_string = "y";
    n_string = "[n]";
  }

  // Nothing is printed here. With confirmation off or for a server command, query and yquery give
  // 1 and nquery gives 0.
  if (!caution || server_command)
    return def_value;

  // The question and the answer taken for it are still shown, so that the output of a script
  // records what was decided.
  if (!input_from_terminal_p()) {
    wrap_here("");
    vfprintf_filtered(kvt_stdout, ctlstr, args);
    printf_filtered(_("(%s or %s) [answered %c; input not from terminal]\n"), y_string, n_string,
                    def_answer);
    kvt_flush(kvt_stdout);
    return def_value;
  }

  if (deprecated_query_hook)
    return deprecated_query_hook(ctlstr, args);

  // Formatted once, because a va_list cannot be walked again each time the question is repeated.
  // The paths above return after their own single use of the arguments.
  char *question = xstrvprintf(ctlstr, args);
  cleanup *old = make_cleanup(xfree, question);

  while (1) {
    // Releases text held back for wrapping and the flush pushes it out, so the question does not
    // appear ahead of output that came before it.
    wrap_here("");
    kvt_flush(kvt_stdout);
    if (annotation_level > 1)
      printf_filtered("\n\032\032pre-query\n");
    fputs_filtered(question, kvt_stdout);
    printf_filtered(_("(%s or %s) "), y_string, n_string);
    if (annotation_level > 1)
      printf_filtered("\n\032\032query\n");
    wrap_here("");
    kvt_flush(kvt_stdout);

    answer = fgetc(stdin);
    // EAGAIN means that stdin does not block and has nothing yet, and EINTR that a signal came in.
    // Neither is the end of input, so the read is tried again after a short sleep.
    while (answer == EOF && ferror(stdin) && (errno == EAGAIN || errno == EINTR)) {
      // An interrupt while waiting for the answer ends the command.
      if (errno == EINTR && quit_flag) {
        clearerr(stdin);
        QUIT;
      }
      clearerr(stdin);
      kvt_usleep(10000);
      answer = fgetc(stdin);
    }
    // The end-of-file mark would otherwise stick to stdin and make later reads fail as well.
    clearerr(stdin);

    if (answer == EOF) {
      printf_filtered(_("EOF [assumed %c]\n"), def_answer);
      retval = def_value;
      break;
    }
    // Only the first character counts. The rest of the line is read and dropped, so that the "es"
    // of "yes" is not taken as the answer to the next question.
    if (answer != '\n')
      do {
        ans2 = fgetc(stdin);
        clearerr(stdin);
      } while (ans2 != EOF && ans2 != '\n' && ans2 != '\r');

    // Turns a lower-case letter into a capital: 'y' is octal 171 and becomes 131, 'Y'. The answers
    // compared below are capitals.
    if (answer >= 'a')
      answer -= 040;
    if (answer == not_def_answer) {
      retval = !def_value;
      break;
    }
    // An empty line takes the default for yquery and nquery. For query it is no answer, and the
    // question is put again.
    if (answer == def_answer || (defchar != '\0' && (answer == '\n' || answer == '\r'))) {
      retval = def_value;
      break;
    }
    printf_filtered(_("Please answer %s or %s.\n"), y_string, n_string);
  }

  do_cleanups(old);
  if (annotation_level > 1)
    printf_filtered("\n\032\032post-query\n");
  return retval;
}

int nquery(const char *ctlstr, ...) {
  va_list args;
  va_start(args, ctlstr);
  int r = defaulted_query(ctlstr, 'n', args);
  va_end(args);
  return r;
}

int yquery(const char *ctlstr, ...) {
  va_list args;
  va_start(args, ctlstr);
  int r = defaulted_query(ctlstr, 'y', args);
  va_end(args);
  return r;
}

int query(const char *ctlstr, ...) {
  va_list args;
  va_start(args, ctlstr);
  int r = defaulted_query(ctlstr, '\0', args);
  va_end(args);
  return r;
}

// ---- Escapes and quoting ----

int parse_escape(kvtarch *arch, char **string_ptr) {
  int c = *(*string_ptr)++;
  int host_char;
  switch (c) {
  // A backslash before a newline stands for no character at all. The value -2 tells the caller so,
  // and cannot be mistaken for a byte.
  case '\n':
    return -2;
  // The string ended right after the backslash. The pointer steps back onto the terminator, so the
  // caller's own scan still finds it.
  case 0:
    (*string_ptr)--;
    return 0;
  case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': {
    int i = c - '0';
    int count = 0;
    // The first digit has been read already, so at most two more are taken: for 101 the value goes
    // 1, 8, 65. The result is a target byte as it stands and skips the conversion below.
    while (++count < 3) {
      c = **string_ptr;
      if (c >= '0' && c <= '7') {
        (*string_ptr)++;
        i *= 8;
        i += c - '0';
      } else
        break;
    }
    return i;
  }
  case 'a':
    host_char = '\a';
    break;
  case 'b':
    host_char = '\b';
    break;
  case 'f':
    host_char = '\f';
    break;
  case 'n':
    host_char = '\n';
    break;
  case 'r':
    host_char = '\r';
    break;
  case 't':
    host_char = '\t';
    break;
  case 'v':
    host_char = '\v';
    break;
  // Any other character stands for itself, which covers an escaped quote or backslash.
  default:
    host_char = c;
    break;
  }
  // What the escape names is a host character; the program sees it in the
  // target's character set, where it must be a single byte.
  unsigned char host_byte = static_cast<unsigned char>(host_char);
  std::string target;
  convert_between_encodings(host_charset(), target_charset(arch), &host_byte, 1, 1, &target,
                            translit_none);
  // Either the character has no equivalent in the target set or it takes several bytes there. The
  // caller gets one value back, so both cases end in an error.
  if (target.size() != 1)
    error(_("The escape sequence `%c' is equivalent to plain `%c', which has no equivalent\n"
            "in the `%s' character set."),
          c, c, target_charset(arch));
  return static_cast<unsigned char>(target[0]);
}

// ---- Screen size and pagination ----

unsigned int lines_per_page;
unsigned int chars_per_line;
// Position on the current page and line. Only output that passes through fputs_maybe_filtered
// moves them, so unfiltered text is not seen by the pager.
static unsigned int lines_printed, chars_printed;
// Characters held back since the last wrap hint.  They never exceed a line,
// but the line may be set as wide as the user likes, so the buffer grows
// with what is held instead of being sized by the setting.
static std::string *wrap_buffer;
// The pointer is kept and not the text, so the string given to wrap_here must live until the line
// is broken or the next hint replaces it.
static const char *wrap_indent;
// The column of the last wrap hint, or 0 when none is in force. While it is nonzero, characters go
// to wrap_buffer instead of to the stream.
static unsigned int wrap_column;
int pagination_enabled = 1;
int debug_timestamp;
int demangle = 1;
int asm_demangle;
int sevenbit_strings;

void init_page_info(void) {
  // With both sizes at UINT_MAX, fputs_maybe_filtered passes text straight through, so batch runs
  // never stop to ask.
  if (batch_flag) {
    lines_per_page = UINT_MAX;
    chars_per_line = UINT_MAX;
  } else {
    int rows, cols;
    // The terminal description decides the page height; the environment
    // variable of the editor front end turns paging off.
    rl_reset_terminal(nullptr);
    rl_get_screen_size(&rows, &cols);
    lines_per_page = rows;
    chars_per_line = cols;
    // A terminal without a known line count cannot be paged. Only the height is lifted, so long
    // lines are still wrapped.
    if (tgetnum(const_cast<char *>("li")) < 0 || getenv("VELMOR"))
      lines_per_page = UINT_MAX;
    if (!ui_file_isatty(kvt_stdout))
      lines_per_page = UINT_MAX;
  }
  // Hands the sizes to readline, which would otherwise edit input lines for a different screen.
  set_screen_size();
  set_width();
}

void set_screen_size(void) {
  int rows = lines_per_page;
  int cols = chars_per_line;
  // Readline takes signed sizes, while "unlimited" is stored here as UINT_MAX. Zero and anything
  // above INT_MAX become INT_MAX.
  if (rows <= 0 || lines_per_page > (unsigned)INT_MAX)
    rows = INT_MAX;
  if (cols <= 0 || chars_per_line > (unsigned)INT_MAX)
    cols = INT_MAX;
  rl_set_screen_size(rows, cols);
}

void set_width(void) {
  // Zero means that the width has not been found out yet. init_page_info sets it and calls this
  // function in turn.
  if (chars_per_line == 0)
    init_page_info();
  if (!wrap_buffer)
    wrap_buffer = new std::string;
  // Text held for the old width is dropped and not printed.
  wrap_buffer->clear();
}

static void set_width_command(char *, int, cmd_list_element *) {
  set_screen_size();
  set_width();
}

// Unlike a change of width, this leaves wrap_buffer alone, since held text depends on the width
// and not on the height.
static void set_height_command(char *, int, cmd_list_element *) { set_screen_size(); }

namespace {
struct saved_page_info {
  unsigned int lines, chars;
};
} // namespace

static void do_restore_page_info_cleanup(void *) {
  set_screen_size();
  set_width();
}

cleanup *make_cleanup_restore_page_info(void) {
  // Registered first so that it runs last: cleanups run newest first, and the screen size may be
  // passed on only after both numbers are back.
  cleanup *back_to = make_cleanup(do_restore_page_info_cleanup, nullptr);
  make_cleanup_restore_uinteger(&lines_per_page);
  make_cleanup_restore_uinteger(&chars_per_line);
  return back_to;
}

cleanup *set_batch_flag_and_make_cleanup_restore_page_info(void) {
  cleanup *back_to = make_cleanup_restore_page_info();
  make_cleanup_restore_integer(&batch_flag);
  // The old value has been saved just above. init_page_info reads the flag, so it has to be set
  // before that call.
  batch_flag = 1;
  init_page_info();
  return back_to;
}

static void prompt_for_continue(void) {
  char cont_prompt[120];
  if (annotation_level > 1)
    printf_unfiltered("\n\032\032pre-prompt-for-continue\n");
  strcpy(cont_prompt, "---Type <return> to continue, or q <return> to quit---");
  if (annotation_level > 1)
    strcat(cont_prompt, "\n\032\032prompt-for-continue\n");

  // Starts a new page before the prompt is shown, so that the prompt's own output cannot fill the
  // page and ask again. The second reset, after the answer, gives the user a full page.
  reinitialize_more_filter();
  immediate_quit++;
  char *ignore = kvt_readline_wrapper(cont_prompt);
  if (annotation_level > 1)
    printf_unfiltered("\n\032\032post-prompt-for-continue\n");
  if (ignore) {
    char *p = ignore;
    while (*p == ' ' || *p == '\t')
      ++p;
    if (p[0] == 'q') {
      xfree(ignore);
      async_request_quit(nullptr);
    }
    xfree(ignore);
  }
  immediate_quit--;
  reinitialize_more_filter();
  dont_repeat();
}

void reinitialize_more_filter(void) {
  lines_printed = 0;
  chars_printed = 0;
}

void wrap_here(const char *indent) {
  if (!wrap_buffer)
    internal_error(__FILE__, __LINE__, _("failed internal consistency check"));
  // What was held since the last hint has reached the next possible break without overrunning the
  // line, so it can go out.
  if (!wrap_buffer->empty()) {
    fputs_unfiltered(wrap_buffer->c_str(), kvt_stdout);
    wrap_buffer->clear();
  }
  if (chars_per_line == UINT_MAX)
    wrap_column = 0;
  else if (chars_printed >= chars_per_line) {
    // The newline comes back through fputs_maybe_filtered, which sets chars_printed to 0 before it
    // calls wrap_here again, so the inner call does not reach this branch.
    puts_filtered("\n");
    if (indent != nullptr)
      puts_filtered(indent);
    wrap_column = 0;
  } else {
    // At the start of a line this is 0, so no hint is in force: moving the whole line down would
    // gain nothing.
    wrap_column = chars_printed;
    wrap_indent = indent == nullptr ? "" : indent;
  }
}

void begin_line(void) {
  // Relies on chars_printed, so after unfiltered output that ended in mid-line no newline is
  // added.
  if (chars_printed > 0)
    puts_filtered("\n");
}

static void fputs_maybe_filtered(const char *linebuffer, ui_file *stream, int filter) {
  const char *lineptr;
  if (linebuffer == nullptr)
    return;

  // Paging makes sense only for a person at a terminal reading standard output. The interpreter is
  // tested for null before its builder is asked for, since output may come before there is one.
  if (stream != kvt_stdout || !pagination_enabled || !input_from_terminal_p() ||
      (lines_per_page == UINT_MAX && chars_per_line == UINT_MAX) ||
      top_level_interpreter() == nullptr ||
      ui_out_is_mi_like_p(interp_ui_out(top_level_interpreter()))) {
    fputs_unfiltered(linebuffer, stream);
    return;
  }

  lineptr = linebuffer;
  while (*lineptr) {
    // One line of the page is left for the prompt: with a height of 24 it appears once 23 lines
    // have been printed.
    if (filter && (lines_printed >= lines_per_page - 1))
      prompt_for_continue();

    while (*lineptr && *lineptr != '\n') {
      if (*lineptr == '\t') {
        if (wrap_column)
          wrap_buffer->push_back('\t');
        else
          fputc_unfiltered('\t', stream);
        // Moves on to the next multiple of eight: from column 10, (10 / 8 + 1) * 8 gives 16, and
        // from column 8 it gives 16 too.
        chars_printed = ((chars_printed >> 3) + 1) << 3;
        lineptr++;
      } else {
        if (wrap_column)
          wrap_buffer->push_back(*lineptr);
        else
          fputc_unfiltered(*lineptr, stream);
        chars_printed++;
        lineptr++;
      }

      if (chars_printed >= chars_per_line) {
        // Kept because chars_printed is about to be cleared, here and again by the prompt, while
        // the length of the text moved down is still to be worked out.
        unsigned int save_chars = chars_printed;
        chars_printed = 0;
        lines_printed++;
        // Ends the line at the last hint, as the text after it is still in the buffer. Without a
        // hint everything has been written already, and only the counters move on.
        if (wrap_column)
          fputc_unfiltered('\n', stream);
        if (lines_printed >= lines_per_page - 1)
          prompt_for_continue();
        if (wrap_column) {
          fputs_unfiltered(wrap_indent, stream);
          fputs_unfiltered(wrap_buffer->c_str(), stream);
          wrap_buffer->clear();
          // With a width of 80, a hint at column 70 and an indent of 4, ten characters were held
          // at column 80, so the new line starts out 4 + (80 - 70) = 14 long.
          chars_printed = strlen(wrap_indent) + (save_chars - wrap_column);
          wrap_column = 0;
        }
      }
    }

    if (*lineptr == '\n') {
      chars_printed = 0;
      // Writes out the held text before the newline that follows it. chars_printed is already 0,
      // so this call adds no line break and leaves no hint in force.
      wrap_here(nullptr);
      lines_printed++;
      fputc_unfiltered('\n', stream);
      lineptr++;
    }
  }
}

void fputs_filtered(const char *linebuffer, ui_file *stream) {
  fputs_maybe_filtered(linebuffer, stream, 1);
}

void fprintf_symbol_filtered(ui_file *stream, const char *name, enum language lang,
                             int arg_mode) {
  if (name == nullptr)
    return;
  // A name that cannot be demangled gives null and is printed as it is. The result is the
  // caller's, hence the xfree, which also accepts null.
  char *demangled = demangle ? language_demangle(language_def(lang), name, arg_mode) : nullptr;
  fputs_filtered(demangled != nullptr ? demangled : name, stream);
  xfree(demangled);
}

void puts_filtered(const char *string) { fputs_filtered(string, kvt_stdout); }
void puts_unfiltered(const char *string) { fputs_unfiltered(string, kvt_stdout); }

int fputc_unfiltered(int c, ui_file *stream) {
  char buf = c;
  ui_file_write(stream, &buf, 1);
  return c;
}

int putchar_unfiltered(int c) { return fputc_unfiltered(c, kvt_stdout); }

void fputc_filtered(int c, ui_file *stream) {
  char buf[2];
  buf[0] = c;
  // Makes the character a string, so that it passes through the same paging and wrapping as other
  // text. A NUL character prints nothing.
  buf[1] = 0;
  fputs_filtered(buf, stream);
}

void putchar_filtered(int c) { fputc_filtered(c, kvt_stdout); }

void print_spaces(int n, ui_file *file) {
  while (n-- > 0)
    fputc_unfiltered(' ', file);
}

void print_spaces_filtered(int n, ui_file *stream) {
  if (n <= 0)
    return;
  // The spaces go out as one string on the stack, so they are counted and wrapped like other text,
  // which print_spaces does not do.
  char *s = static_cast<char *>(alloca(n + 1));
  memset(s, ' ', n);
  s[n] = '\0';
  fputs_filtered(s, stream);
}

void puts_filtered_tabular(char *string, int width, int right) {
  int spaces = 0;
  int stringlen;
  kvt_assert(chars_per_line > 0);
  // With no line width there is no last column to break at, so each string gets a line of its own.
  if (chars_per_line == UINT_MAX) {
    fputs_filtered(string, kvt_stdout);
    fputs_filtered("\n", kvt_stdout);
    return;
  }
  // Starts a new line when the next cell would reach the edge. With cells of 20 on a line of 80,
  // column 25 gives (24 / 20 + 2) * 20 = 60 and stays, while column 45 gives 80 and breaks.
  if (((chars_printed - 1) / width + 2) * width >= chars_per_line)
    fputs_filtered("\n", kvt_stdout);
  if (width >= (int)chars_per_line)
    width = chars_per_line - 1;
  stringlen = strlen(string);
  // Fills up to the next cell boundary: at column 25 with cells of 20, 20 - 24 % 20 - 1 = 15
  // spaces lead to column 40. At the start of a line nothing is needed.
  if (chars_printed > 0)
    spaces = width - (chars_printed - 1) % width - 1;
  if (right)
    spaces += width - stringlen;
  char *spacebuf = static_cast<char *>(alloca(spaces + 1));
  spacebuf[spaces] = '\0';
  while (spaces--)
    spacebuf[spaces] = ' ';
  fputs_filtered(spacebuf, kvt_stdout);
  fputs_filtered(string, kvt_stdout);
}

static void vfprintf_maybe_filtered(ui_file *stream, const char *format, va_list args,
                                    int filter) KVT_PRINTF(2, 0);
static void vfprintf_maybe_filtered(ui_file *stream, const char *format, va_list args,
                                    int filter) {
  char *linebuffer = xstrvprintf(format, args);
  // Freed through a cleanup, because the pager may ask whether to go on, and a quit there leaves
  // this function early.
  cleanup *old_cleanups = make_cleanup(xfree, linebuffer);
  fputs_maybe_filtered(linebuffer, stream, filter);
  do_cleanups(old_cleanups);
}

void vfprintf_filtered(ui_file *stream, const char *format, va_list args) {
  vfprintf_maybe_filtered(stream, format, args, 1);
}

void vfprintf_unfiltered(ui_file *stream, const char *format, va_list args) {
  char *linebuffer = xstrvprintf(format, args);
  cleanup *old_cleanups = make_cleanup(xfree, linebuffer);
  // Only the debug log is stamped; other streams get their text unchanged.
  if (debug_timestamp && stream == kvt_stdlog) {
    struct timeval tm;
    gettimeofday(&tm, nullptr);
    size_t len = strlen(linebuffer);
    // A stamp precedes each message, so one without a newline gets one, which keeps the next stamp
    // from landing in mid-line. An empty message is left without it.
    int need_nl = (len > 0 && linebuffer[len - 1] != '\n');
    char *timestamp = xstrprintf("%ld:%ld %s%s", (long)tm.tv_sec, (long)tm.tv_usec, linebuffer,
                                 need_nl ? "\n" : "");
    make_cleanup(xfree, timestamp);
    fputs_unfiltered(timestamp, stream);
  } else
    fputs_unfiltered(linebuffer, stream);
  do_cleanups(old_cleanups);
}

void vprintf_filtered(const char *format, va_list args) {
  vfprintf_maybe_filtered(kvt_stdout, format, args, 1);
}

void vprintf_unfiltered(const char *format, va_list args) {
  vfprintf_unfiltered(kvt_stdout, format, args);
}

void fprintf_filtered(ui_file *stream, const char *format, ...) {
  va_list args;
  va_start(args, format);
  vfprintf_filtered(stream, format, args);
  va_end(args);
}

void fprintf_unfiltered(ui_file *stream, const char *format, ...) {
  va_list args;
  va_start(args, format);
  vfprintf_unfiltered(stream, format, args);
  va_end(args);
}

void fprintfi_filtered(int spaces, ui_file *stream, const char *format, ...) {
  va_list args;
  va_start(args, format);
  // The indent passes through the pager before the text, so its width counts towards the wrapping
  // of what follows.
  print_spaces_filtered(spaces, stream);
  vfprintf_filtered(stream, format, args);
  va_end(args);
}

void printf_filtered(const char *format, ...) {
  va_list args;
  va_start(args, format);
  vfprintf_filtered(kvt_stdout, format, args);
  va_end(args);
}

void printf_unfiltered(const char *format, ...) {
  va_list args;
  va_start(args, format);
  vfprintf_unfiltered(kvt_stdout, format, args);
  va_end(args);
}

void printfi_filtered(int spaces, const char *format, ...) {
  va_list args;
  va_start(args, format);
  print_spaces_filtered(spaces, kvt_stdout);
  vfprintf_filtered(kvt_stdout, format, args);
  va_end(args);
}

// ---- Settings of this module ----

static void show_chars_per_line(ui_file *file, int, cmd_list_element *, const char *value) {
  fprintf_filtered(file, _("Number of characters kvt thinks are in a line is %s.\n"), value);
}
static void show_lines_per_page(ui_file *file, int, cmd_list_element *, const char *value) {
  fprintf_filtered(file, _("Number of lines kvt thinks are in a page is %s.\n"), value);
}
static void show_pagination_enabled(ui_file *file, int, cmd_list_element *,
                                    const char *value) {
  fprintf_filtered(file, _("State of pagination is %s.\n"), value);
}
static void show_demangle(ui_file *file, int, cmd_list_element *, const char *value) {
  fprintf_filtered(file,
                   _("Demangling of encoded C++/ObjC names when displaying symbols is %s.\n"),
                   value);
}
static void show_sevenbit_strings(ui_file *file, int, cmd_list_element *, const char *value) {
  fprintf_filtered(file, _("Printing of 8-bit characters in strings as \\nnn is %s.\n"), value);
}
static void show_asm_demangle(ui_file *file, int, cmd_list_element *, const char *value) {
  fprintf_filtered(file, _("Demangling of C++/ObjC names in disassembly listings is %s.\n"),
                   value);
}
static void show_debug_timestamp(ui_file *file, int, cmd_list_element *, const char *value) {
  fprintf_filtered(file, _("Timestamping debugging messages is %s.\n"), value);
}

static void pagination_on_command(char *, int) { pagination_enabled = 1; }
static void pagination_off_command(char *, int) { pagination_enabled = 0; }

void initialize_utils(void) {
  add_setshow_uinteger_cmd("width", class_support, &chars_per_line,
                           _("Set number of characters kvt thinks are in a line."),
                           _("Show number of characters kvt thinks are in a line."), nullptr,
                           set_width_command, show_chars_per_line, &setlist, &showlist);
  add_setshow_uinteger_cmd("height", class_support, &lines_per_page,
                           _("Set number of lines kvt thinks are in a page."),
                           _("Show number of lines kvt thinks are in a page."), nullptr,
                           set_height_command, show_lines_per_page, &setlist, &showlist);
  // Fills in the real sizes once the width and height settings exist, and creates wrap_buffer
  // through set_width. wrap_here reports an internal error without that buffer.
  init_page_info();
  add_setshow_boolean_cmd("pagination", class_support, &pagination_enabled,
                          _("Set state of pagination."), _("Show state of pagination."),
                          nullptr, nullptr, show_pagination_enabled, &setlist, &showlist);
  if (xdb_commands) {
    add_com("am", class_support, pagination_on_command, _("Enable pagination"));
    add_com("sm", class_support, pagination_off_command, _("Disable pagination"));
  }
  add_setshow_boolean_cmd(
      "demangle", class_support, &demangle,
      _("Set demangling of encoded C++/ObjC names when displaying symbols."),
      _("Show demangling of encoded C++/ObjC names when displaying symbols."), nullptr, nullptr,
      show_demangle, &setprintlist, &showprintlist);
  add_setshow_boolean_cmd("sevenbit-strings", class_support, &sevenbit_strings,
                          _("Set printing of 8-bit characters in strings as \\nnn."),
                          _("Show printing of 8-bit characters in strings as \\nnn."), nullptr,
                          nullptr, show_sevenbit_strings, &setprintlist, &showprintlist);
  add_setshow_boolean_cmd("asm-demangle", class_support, &asm_demangle,
                          _("Set demangling of C++/ObjC names in disassembly listings."),
                          _("Show demangling of C++/ObjC names in disassembly listings."),
                          nullptr, nullptr, show_asm_demangle, &setprintlist, &showprintlist);
  add_setshow_boolean_cmd(
      "timestamp", class_maintenance, &debug_timestamp,
      _("Set timestamping of debugging messages."), _("Show timestamping of debugging messages."),
      _("When set, debugging messages will be marked with seconds and microseconds."), nullptr,
      show_debug_timestamp, &setdebuglist, &showdebuglist);
}

void _initialize_utils(void) {
  add_internal_problem_command(&internal_error_problem);
  add_internal_problem_command(&internal_warning_problem);
}

// True when the current thread has used most of its stack.  A quarter of
// the stack (at least 256 KiB) stays for the commands the deepest level
// runs and for the error that ends the recursion.  The main thread's stack
// grows on demand up to its limit: a limit below 16 MiB is raised when the
// hard limit allows, so that the depth an expression may reach does not
// depend on the shell that started the debugger, and an unlimited stack is
// used up to 64 MiB, where recursion is cut off before it runs for ever.
static uintptr_t host_stack_floor(void) {
  constexpr size_t wanted = size_t(16) << 20, most = size_t(64) << 20;
  // True only on the main thread, whose thread id equals the process id. Other threads have stacks
  // of fixed size, which the limit cannot change once they run.
  if (getpid() == gettid()) {
    struct rlimit rl;
    // Raises only the soft limit, and only where the hard limit leaves room. This has to come
    // before the attributes are read, as the main thread's stack size is derived from the limit.
    if (getrlimit(RLIMIT_STACK, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY &&
        rl.rlim_cur < wanted && (rl.rlim_max == RLIM_INFINITY || rl.rlim_max >= wanted)) {
      rl.rlim_cur = wanted;
      setrlimit(RLIMIT_STACK, &rl);
    }
  }
  pthread_attr_t attr;
  void *addr;
  size_t size;
  // A floor of 0 means unknown. No address lies below it, so the check then never reports the
  // stack as used up.
  if (pthread_getattr_np(pthread_self(), &attr) != 0)
    return 0;
  uintptr_t f = 0;
  if (pthread_attr_getstack(&attr, &addr, &size) == 0) {
    uintptr_t top = reinterpret_cast<uintptr_t>(addr) + size;
    // An unlimited or very large stack counts as 64 MiB, measured down from the top, where the
    // stack begins.
    size = std::min(size, most);
    size_t reserve = std::max(size / 4, size_t(256) << 10);
    // A 16 MiB stack keeps 4 MiB back, so the floor lies 12 MiB below the top. At 512 KiB the
    // minimum of 256 KiB applies. At 256 KiB the reserve would take everything, so half the stack
    // is kept instead.
    f = top - size + (reserve < size ? reserve : size / 2);
  }
  pthread_attr_destroy(&attr);
  return f;
}

bool host_stack_nearly_exhausted(void) {
  // Worked out once for each thread, at its first call, since every thread has its own stack. A
  // limit changed later is not noticed.
  static thread_local uintptr_t floor = host_stack_floor();
  // Stacks grow downwards, so the current frame lies below the floor once only the reserve is
  // left.
  return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < floor;
}
