// Errors, exceptions and cleanups.
#include "kvt/exceptions.h"
#include "kvt/remote/serial.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "kvt/annotate.h"
#include "kvt/breakpoint/breakpoint.h"
#include "kvt/infrun/infrun.h"
#include "kvt/target/dcache.h"
#include "kvt/target/exec.h"
#include "kvt/target/inferior.h"
#include "kvt/target/inflow.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target.h"
#include "kvt/lang/valprint.h"
#include "oxl/oxl.h"
#include "kvt/ui-file.h"
#include "kvt/ui-out.h"

// Reason 0 stands for "nothing was thrown": the printing and catching functions below treat a
// negative reason as a failure.
const kvt_exception exception_none = {0, 0, nullptr};

// Signal handlers write these three flags, hence volatile sig_atomic_t. A hangup raises all of
// them, SIGTERM the first two, SIGINT only quit_flag.
volatile sig_atomic_t quit_flag;
volatile sig_atomic_t terminate_requested;
volatile sig_atomic_t hangup_requested;
int immediate_quit;
int job_control = 1;

const char *error_pre_print;
const char *quit_pre_print;
const char *warning_pre_print = "\nwarning: ";

namespace {
cleanup *cleanup_chain;
// A chain apart from the ordinary one: throw_exception empties only cleanup_chain, so final
// cleanups survive errors and wait for do_final_cleanups.
cleanup *final_cleanup_chain;
// The most recently thrown message, kept for callers that hold on to its
// text rather than to the exception.
std::shared_ptr<const char> last_message;
} // namespace

// ---- Cleanups ----

namespace {
// Records of cleanups that have run, for the next ones: run control makes
// and runs several for every single step.
cleanup *spare_records;
int spare_count;
constexpr int kMaxSpareRecords = 64;

// The record comes back with stale or uninitialised fields; make_my_cleanup2 fills in all four
// before linking it.
cleanup *new_record(void) {
  if (spare_records == nullptr)
    return static_cast<cleanup *>(xmalloc(sizeof(cleanup)));
  cleanup *n = spare_records;
  spare_records = n->next;
  spare_count--;
  return n;
}

void free_record(cleanup *n) {
  // The pool is capped so that one deep chain does not pin its memory for good: with 64 records
  // spare, the next one goes back to the heap.
  if (spare_count == kMaxSpareRecords) {
    xfree(n);
    return;
  }
  n->next = spare_records;
  spare_records = n;
  spare_count++;
}
} // namespace

// Pushes a record and returns the previous head, not the new record. That value is the mark to
// hand to do_cleanups or discard_cleanups: with A on the chain, making B returns A, and
// do_cleanups(A) runs B alone. On an empty chain the mark is null, which means the whole chain.
cleanup *make_my_cleanup2(cleanup **pmy_chain, make_cleanup_ftype *function, void *arg,
                          make_cleanup_dtor_ftype *free_arg) {
  cleanup *n = new_record();
  cleanup *old = *pmy_chain;
  n->next = old;
  n->function = function;
  n->free_arg = free_arg;
  n->arg = arg;
  *pmy_chain = n;
  return old;
}

cleanup *make_my_cleanup(cleanup **pmy_chain, make_cleanup_ftype *function, void *arg) {
  return make_my_cleanup2(pmy_chain, function, arg, nullptr);
}

cleanup *make_cleanup(make_cleanup_ftype *function, void *arg) {
  return make_my_cleanup(&cleanup_chain, function, arg);
}

cleanup *make_cleanup_dtor(make_cleanup_ftype *function, void *arg,
                           make_cleanup_dtor_ftype *dtor) {
  return make_my_cleanup2(&cleanup_chain, function, arg, dtor);
}

cleanup *make_final_cleanup(make_cleanup_ftype *function, void *arg) {
  return make_my_cleanup(&final_cleanup_chain, function, arg);
}

// Runs cleanups newest first until old_chain is the head again. The null test also ends the loop
// when old_chain is not on the chain, but by then everything has run, so a stale mark costs the
// caller its own cleanups too.
void do_my_cleanups(cleanup **pmy_chain, cleanup *old_chain) {
  cleanup *ptr;
  // Unlink before calling, so a cleanup may itself make and run cleanups.
  while ((ptr = *pmy_chain) != old_chain && ptr != nullptr) {
    *pmy_chain = ptr->next;
    try {
      (*ptr->function)(ptr->arg);
    } catch (...) {
      // A cleanup that throws is unlinked already: free its record too.
      if (ptr->free_arg)
        (*ptr->free_arg)(ptr->arg);
      free_record(ptr);
      // Older cleanups are still linked here and are not run by this loop. If the cleanup failed
      // through error(), throw_exception has already emptied the chain from inside the call, past
      // old_chain as well.
      throw;
    }
    if (ptr->free_arg)
      (*ptr->free_arg)(ptr->arg);
    free_record(ptr);
  }
}

void do_cleanups(cleanup *old_chain) { do_my_cleanups(&cleanup_chain, old_chain); }
void do_final_cleanups(cleanup *old_chain) { do_my_cleanups(&final_cleanup_chain, old_chain); }

// Drops cleanups without calling their functions, yet still calls free_arg, so a closure owned by
// the record is released on either path.
void discard_my_cleanups(cleanup **pmy_chain, cleanup *old_chain) {
  cleanup *ptr;
  while ((ptr = *pmy_chain) != old_chain && ptr != nullptr) {
    *pmy_chain = ptr->next;
    if (ptr->free_arg)
      (*ptr->free_arg)(ptr->arg);
    free_record(ptr);
  }
}

void discard_cleanups(cleanup *old_chain) { discard_my_cleanups(&cleanup_chain, old_chain); }
void discard_final_cleanups(cleanup *old_chain) {
  discard_my_cleanups(&final_cleanup_chain, old_chain);
}

// Detaches the whole chain, so that a do_cleanups(nullptr) in between, such as the one in
// throw_exception, cannot reach the caller's cleanups.
cleanup *save_my_cleanups(cleanup **pmy_chain) {
  cleanup *old = *pmy_chain;
  *pmy_chain = nullptr;
  return old;
}
cleanup *save_cleanups(void) { return save_my_cleanups(&cleanup_chain); }
cleanup *save_final_cleanups(void) { return save_my_cleanups(&final_cleanup_chain); }
// Overwrites the head without looking at it: cleanups made since the save must have been run or
// discarded, or their records are lost.
void restore_my_cleanups(cleanup **pmy_chain, cleanup *chain) { *pmy_chain = chain; }
void restore_cleanups(cleanup *chain) { restore_my_cleanups(&cleanup_chain, chain); }
void restore_final_cleanups(cleanup *chain) { restore_my_cleanups(&final_cleanup_chain, chain); }

void null_cleanup(void *) {}

// Takes the address of a pointer variable and reads it only when the cleanup runs, so a block
// reallocated in the meantime is freed at its current address. A variable holding null is fine; a
// null location is an internal error.
void free_current_contents(void *location) {
  void **ptr = static_cast<void **>(location);
  if (ptr == nullptr)
    internal_error(__FILE__, __LINE__, _("free_current_contents: NULL pointer"));
  if (*ptr != nullptr) {
    xfree(*ptr);
    *ptr = nullptr;
  }
}

// The vector must end with a null entry, which stops the loop. A null vector is accepted, so the
// cleanup can be registered without checking.
static void do_freeargv(void *arg) {
  char **argv = static_cast<char **>(arg);
  if (argv == nullptr)
    return;
  for (char **p = argv; *p; ++p)
    xfree(*p);
  xfree(argv);
}
cleanup *make_cleanup_freeargv(char **argv) { return make_cleanup(do_freeargv, argv); }

static void do_ui_file_delete(void *arg) { ui_file_delete(static_cast<ui_file *>(arg)); }
cleanup *make_cleanup_ui_file_delete(ui_file *file) {
  return make_cleanup(do_ui_file_delete, file);
}

static void do_ui_out_redirect_pop(void *arg) {
  if (ui_out_redirect(static_cast<ui_out *>(arg), nullptr) < 0)
    warning(_("Cannot restore redirection of the current output protocol"));
}
cleanup *make_cleanup_ui_out_redirect_pop(ui_out *u) {
  return make_cleanup(do_ui_out_redirect_pop, u);
}

namespace {
struct restore_ui_file_closure {
  ui_file **variable;
  ui_file *value;
};
struct restore_integer_closure {
  int *variable;
  int value;
};
} // namespace

static void do_restore_ui_file(void *p) {
  auto *c = static_cast<restore_ui_file_closure *>(p);
  *c->variable = c->value;
}
// Records the value at the time of the call. The variable itself must outlive the cleanup, which
// writes through its address. Discarding the cleanup keeps the new value and frees only the
// closure.
cleanup *make_cleanup_restore_ui_file(ui_file **variable) {
  auto *c = static_cast<restore_ui_file_closure *>(xmalloc(sizeof(restore_ui_file_closure)));
  c->variable = variable;
  c->value = *variable;
  return make_cleanup_dtor(do_restore_ui_file, c, xfree);
}

static void do_restore_integer(void *p) {
  auto *c = static_cast<restore_integer_closure *>(p);
  *c->variable = c->value;
}
cleanup *make_cleanup_restore_integer(int *variable) {
  auto *c = static_cast<restore_integer_closure *>(xmalloc(sizeof(restore_integer_closure)));
  c->variable = variable;
  c->value = *variable;
  return make_cleanup_dtor(do_restore_integer, c, xfree);
}
// Signed and unsigned int may alias each other, so the integer closure restores the same bits,
// even for values above INT_MAX.
cleanup *make_cleanup_restore_uinteger(unsigned int *variable) {
  return make_cleanup_restore_integer(reinterpret_cast<int *>(variable));
}

static void do_close_cleanup(void *arg) { close(*static_cast<int *>(arg)); }
// The descriptor is copied to the heap because a cleanup's argument is a pointer that must stay
// valid after this call returns. Discarding the cleanup frees the copy and leaves the descriptor
// open.
cleanup *make_cleanup_close(int fd) {
  int *saved = static_cast<int *>(xmalloc(sizeof(int)));
  *saved = fd;
  return make_cleanup_dtor(do_close_cleanup, saved, xfree);
}

static void do_fclose_cleanup(void *arg) { fclose(static_cast<FILE *>(arg)); }
cleanup *make_cleanup_fclose(FILE *file) { return make_cleanup(do_fclose_cleanup, file); }

// ---- Throwing ----

void throw_exception(kvt_exception exception) {
  // Cleared before the cleanups run, so they do not start with this quit still pending.
  // terminate_requested is left alone: a request to end the session outlives the throw.
  quit_flag = 0;
  immediate_quit = 0;
  disable_current_display();
  do_cleanups(nullptr);
  throw exception;
}

static void print_flush(void) {
  target_terminal_ours();
  wrap_here("");
  kvt_flush(kvt_stdout);
  kvt_flush(kvt_stderr);
  // Output still on its way to a terminal goes out before the message.
  if (serial *stdout_serial = serial_fdopen(1)) {
    serial_drain_output(stdout_serial);
    serial_un_fdopen(stdout_serial);
  }
  annotate_error_begin();
}

// For "a\nb" this writes "a\n" directly, then "b" and a closing newline through the filter. The
// message must not be null, which the callers check.
static void print_exception(ui_file *file, kvt_exception e) {
  // Whole lines go out unfiltered; the rest through the filter.
  const char *start = e.message;
  const char *end;
  for (; (end = strchr(start, '\n')) != nullptr; start = end + 1)
    ui_file_write(file, start, end - start + 1);
  fputs_filtered(start, file);
  fprintf_filtered(file, "\n");
  switch (e.reason) {
  case reason_quit:
    annotate_quit();
    break;
  case reason_error:
    annotate_error();
    break;
  default:
    internal_error(__FILE__, __LINE__, _("Bad switch."));
  }
}

void exception_print(ui_file *file, kvt_exception e) {
  if (e.reason < 0 && e.message != nullptr) {
    print_flush();
    print_exception(file, e);
  }
}

void exception_fprintf(ui_file *file, kvt_exception e, const char *prefix, ...) {
  if (e.reason < 0 && e.message != nullptr) {
    va_list args;
    print_flush();
    va_start(args, prefix);
    vfprintf_filtered(file, prefix, args);
    va_end(args);
    print_exception(file, e);
  }
}

// Like exception_print with an optional prefix, but without draining the terminal's serial output.
// An exception without a message prints nothing, not even the prefix.
static void print_any_exception(ui_file *file, const char *prefix, kvt_exception e) {
  if (e.reason < 0 && e.message != nullptr) {
    target_terminal_ours();
    wrap_here("");
    kvt_flush(kvt_stdout);
    annotate_error_begin();
    if (prefix != nullptr && prefix[0] != '\0')
      fputs_filtered(prefix, file);
    print_exception(file, e);
  }
}

// The text is formatted before throw_exception runs the cleanups, because those may free the very
// strings the arguments point to.
[[noreturn]] static void print_and_throw(int reason, int code, const char *fmt, va_list ap) {
  char *msg = xstrvprintf(fmt, ap);
  kvt_exception e = {reason, code, msg};
  e.message_owner = std::shared_ptr<const char>(msg, [](const char *m) { xfree(const_cast<char *>(m)); });
  // A second owner keeps the text alive after the exception is gone, until the next message
  // replaces it.
  last_message = e.message_owner;
  throw_exception(e);
}

void throw_error_text(int code, const char *text) {
  kvt_exception e = {reason_error, code, nullptr};
  // Made without the debugger's allocators, which treat a failure as an
  // internal problem; held in a static buffer when the heap has nothing
  // left.
  static char last_resort[160];
  size_t n = strlen(text) + 1;
  char *copy = static_cast<char *>(malloc(n));
  if (copy != nullptr) {
    memcpy(copy, text, n);
    try {
      e.message_owner =
          std::shared_ptr<const char>(copy, [](const char *m) { free(const_cast<char *>(m)); });
      e.message = copy;
    } catch (const std::bad_alloc &) {
      // The deleter has freed the copy.
    }
  }
  // Reached when either the copy or the shared pointer's control block could not be allocated. The
  // text is cut to 159 characters and has no owner, so last_message becomes empty.
  if (e.message == nullptr) {
    snprintf(last_resort, sizeof last_resort, "%s", text);
    e.message = last_resort;
  }
  last_message = e.message_owner;
  throw_exception(e);
}

void throw_verror(int code, const char *fmt, va_list ap) {
  print_and_throw(reason_error, code, fmt, ap);
}

void throw_vfatal(const char *fmt, va_list ap) { print_and_throw(reason_quit, err_none, fmt, ap); }

void throw_error(int code, const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  throw_verror(code, fmt, args);
}

// The exception carries no message, so the printing functions here stay silent about it.
void deprecated_throw_reason(int reason) {
  kvt_exception e = {reason, 0, nullptr};
  switch (reason) {
  case reason_quit:
    break;
  case reason_error:
    e.code = err_generic;
    break;
  default:
    internal_error(__FILE__, __LINE__, _("bad switch"));
  }
  throw_exception(e);
}

void verror(const char *fmt, va_list ap) { throw_verror(err_generic, fmt, ap); }

void error(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  throw_verror(err_generic, fmt, args);
}

void vfatal(const char *fmt, va_list ap) { throw_vfatal(fmt, ap); }

void fatal(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  throw_vfatal(fmt, args);
}

[[noreturn]] static void fatal_plain(const char *msg, ...) {
  va_list args;
  va_start(args, msg);
  throw_vfatal(msg, args);
}

void quit(void) {
  // A safe point: SIGTERM's end comes here rather than a quit.
  leave_if_terminated();
  if (job_control == 0 && target_has_terminal_ours())
    fatal_plain("%s", "Quit (expect signal SIGINT when the program is resumed)");
  fatal_plain("%s", "Quit");
}

void error_stream(ui_file *stream) {
  char *message = ui_file_xstrdup(stream, nullptr);
  // error does not return, so the copy is left to a cleanup; it is freed after the message has
  // been formatted from it.
  make_cleanup(xfree, message);
  error("%s", message);
}

void perror_with_name(const char *string) {
  // errno is read first, before later calls can change it.
  const char *err = safe_strerror(errno);
  // The 3 extra bytes hold ": " and the terminator: "foo" with a 25-character error text needs 31.
  char *combined = static_cast<char *>(alloca(strlen(err) + strlen(string) + 3));
  strcpy(combined, string);
  strcat(combined, ": ");
  strcat(combined, err);
  oxl_set_error(oxl_error_no_error);
  errno = 0;
  error(_("%s."), combined);
}

// Takes the error number as an argument instead of reading errno, and returns normally where
// perror_with_name throws.
void print_sys_errmsg(const char *string, int errcode) {
  const char *err = safe_strerror(errcode);
  kvt_flush(kvt_stdout);
  fprintf_unfiltered(kvt_stderr, "%s: %s.\n", string, err);
}

void vwarning(const char *fmt, va_list ap) {
  target_terminal_ours();
  wrap_here("");
  kvt_flush(kvt_stdout);
  if (warning_pre_print)
    fputs_unfiltered(warning_pre_print, kvt_stderr);
  vfprintf_unfiltered(kvt_stderr, fmt, ap);
  fprintf_unfiltered(kvt_stderr, "\n");
}

void warning(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  vwarning(fmt, args);
  va_end(args);
}

// ---- Ready-made catch functions ----

kvt_exception catch_exception(ui_out *builder, catch_exception_ftype *func, void *func_args,
                              int mask) {
  return kvt_catch(builder, mask, [&] { (*func)(builder, func_args); });
}

int catch_exceptions_with_msg(ui_out *builder, catch_exceptions_ftype *func, void *func_args,
                              char **errmsg_out, int mask) {
  volatile int val = 0;
  kvt_exception e = kvt_catch(builder, mask, [&] { val = (*func)(builder, func_args); });
  print_any_exception(kvt_stderr, nullptr, e);
  // The result shares its int with the negative reasons, so func must not return a negative value:
  // 3 comes back as 3, while a throw comes back as its reason.
  kvt_assert(val >= 0);
  kvt_assert(e.reason <= 0);
  if (e.reason < 0) {
    // The caller owns the copied text. On success errmsg_out is not written, so the caller must
    // set it beforehand if it reads it regardless.
    if (errmsg_out != nullptr)
      *errmsg_out = e.message != nullptr ? xstrdup(e.message) : nullptr;
    return e.reason;
  }
  return val;
}

int catch_exceptions(ui_out *builder, catch_exceptions_ftype *func, void *func_args, int mask) {
  return catch_exceptions_with_msg(builder, func, func_args, nullptr, mask);
}

// Returns 0 after any exception, so func should return something else on success, as the callers
// in the event code do with 1.
int catch_errors(catch_errors_ftype *func, void *func_args, const char *errstring, int mask) {
  int val = 0;
  kvt_exception e = kvt_catch(uiout, mask, [&] { val = (*func)(func_args); });
  print_any_exception(kvt_stderr, errstring, e);
  if (e.reason != 0)
    return 0;
  return val;
}

int catch_command_errors(catch_command_errors_ftype *command, char *arg, int from_tty,
                         int mask) {
  // A command that completes may leave cleanups on the chain for its caller
  // to run, as the command loop does after every command.
  kvt_exception e = kvt_catch(uiout, mask, [&] {
    (*command)(arg, from_tty);
    // Run inside the protected body, so an error thrown by a leftover cleanup is caught, printed
    // and counted as the command's failure.
    do_cleanups(nullptr);
  });
  print_any_exception(kvt_stderr, nullptr, e);
  return e.reason < 0 ? 0 : 1;
}
