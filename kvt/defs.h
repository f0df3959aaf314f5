// Declarations every debugger module needs: messages, the error scheme,
// cleanups, allocation, internal problems, streams and filtered output.
#ifndef KVT_DEFS_H
#define KVT_DEFS_H

#include <csignal>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <libintl.h>
#include <memory>

#include "libmerrow/libmerrow.h"

// Set at start-up when the message catalogues' directory is missing: no
// message can then be translated, and each one is its own translation
// without the catalogue lookup (which reads the environment every time).
extern bool kvt_messages_untranslated;
__attribute__((format_arg(1))) inline char *kvt_gettext(const char *msgid) {
  return kvt_messages_untranslated ? const_cast<char *>(msgid) : gettext(msgid);
}
#define _(String) kvt_gettext(String)
#define N_(String) (String)
#define KVT_PRINTF(f, a) __attribute__((format(printf, f, a)))

struct ui_file;
struct ui_out;
struct cmd_list_element;

// Source languages, numbered as symbols and tables record them.
enum language {
  language_unknown,
  language_auto,
  language_c,
  language_cplus,
  language_d,
  language_objc,
  language_java,
  language_fortran,
  language_m2,
  language_asm,
  language_pascal,
  language_ada,
  language_opencl,
  language_minimal,
  nr_languages
};

// ---- Errors and exceptions ----

enum return_reason { reason_quit = -2, reason_error = -1 };
enum return_mask { mask_error = 2, mask_quit = 4, mask_all = 6 };
#define RETURN_MASK(reason) (1 << (int)(-(reason)))

enum kvt_errors {
  err_none,
  err_generic,
  err_not_found,
  err_tls_no_library_support,
  err_tls_load_module_not_found,
  err_tls_not_allocated_yet,
  err_tls_generic,
  err_xml_parse,
  err_memory,
  err_unsupported,
  err_nr_errors
};

struct kvt_exception {
  int reason;
  int code;
  const char *message;
  // A thrown message lives as long as any copy of its exception, however
  // many other errors come and go before it is printed.
  std::shared_ptr<const char> message_owner = {};
};

extern const kvt_exception exception_none;

[[noreturn]] void throw_exception(kvt_exception exception);
[[noreturn]] void throw_error(int code, const char *fmt, ...) KVT_PRINTF(2, 3);
// The error TEXT, taken as it is and made without the heap where it has
// nothing left (the error of memory exhausted).
[[noreturn]] void throw_error_text(int code, const char *text);
[[noreturn]] void throw_verror(int code, const char *fmt, va_list ap) KVT_PRINTF(2, 0);
[[noreturn]] void throw_vfatal(const char *fmt, va_list ap) KVT_PRINTF(1, 0);
[[noreturn]] void deprecated_throw_reason(int reason);
[[noreturn]] void error(const char *fmt, ...) KVT_PRINTF(1, 2);
[[noreturn]] void verror(const char *fmt, va_list ap) KVT_PRINTF(1, 0);
[[noreturn]] void fatal(const char *fmt, ...) KVT_PRINTF(1, 2);
[[noreturn]] void vfatal(const char *fmt, va_list ap) KVT_PRINTF(1, 0);
[[noreturn]] void quit(void);
[[noreturn]] void error_stream(ui_file *stream);
[[noreturn]] void perror_with_name(const char *string);
void print_sys_errmsg(const char *string, int errcode);
void warning(const char *fmt, ...) KVT_PRINTF(1, 2);
void vwarning(const char *fmt, va_list ap) KVT_PRINTF(1, 0);

extern const char *error_pre_print;
extern const char *quit_pre_print;
extern const char *warning_pre_print;

// The quit flag is the only thing the SIGINT handler changes besides the
// event loop's marks; code polls it with QUIT at safe points.  SIGTERM
// sets it too, and marks the end of the session: the quit flag may be
// taken as an interrupt (the simulator stops, the stub is asked to stop),
// the end stays asked for until the first safe point, where the session
// ends as a forced quit does (leave_if_terminated).  A hangup asks for the
// end the same way, and sets hangup_requested too: the end is then the
// hangup's (the quit command without its question).
extern volatile sig_atomic_t quit_flag;
extern volatile sig_atomic_t terminate_requested;
extern volatile sig_atomic_t hangup_requested;
extern int immediate_quit;
extern int job_control;
#define QUIT                                                                   \
  do {                                                                         \
    if (quit_flag || terminate_requested)                                      \
      quit();                                                                  \
  } while (0)
void leave_if_terminated(void);

// ---- Catch sites ----

typedef int(catch_errors_ftype)(void *);
typedef void(catch_exception_ftype)(ui_out *, void *);
typedef int(catch_exceptions_ftype)(ui_out *, void *);
typedef void(catch_command_errors_ftype)(char *, int);

kvt_exception catch_exception(ui_out *uiout, catch_exception_ftype *func, void *func_args,
                              int mask);
int catch_exceptions(ui_out *uiout, catch_exceptions_ftype *func, void *func_args, int mask);
int catch_exceptions_with_msg(ui_out *uiout, catch_exceptions_ftype *func, void *func_args,
                              char **errmsg_out, int mask);
int catch_errors(catch_errors_ftype *func, void *func_args, const char *errstring, int mask);
int catch_command_errors(catch_command_errors_ftype *command, char *arg, int from_tty,
                         int mask);
void exception_print(ui_file *file, kvt_exception e);
void exception_fprintf(ui_file *file, kvt_exception e, const char *prefix, ...)
    KVT_PRINTF(3, 4);

// ---- Cleanups ----

typedef void(make_cleanup_ftype)(void *);
typedef void(make_cleanup_dtor_ftype)(void *);

struct cleanup {
  cleanup *next;
  make_cleanup_ftype *function;
  make_cleanup_dtor_ftype *free_arg;
  void *arg;
};

cleanup *make_cleanup(make_cleanup_ftype *function, void *arg);
cleanup *make_cleanup_dtor(make_cleanup_ftype *function, void *arg,
                           make_cleanup_dtor_ftype *dtor);
cleanup *make_final_cleanup(make_cleanup_ftype *function, void *arg);
cleanup *make_my_cleanup(cleanup **pmy_chain, make_cleanup_ftype *function, void *arg);
cleanup *make_my_cleanup2(cleanup **pmy_chain, make_cleanup_ftype *function, void *arg,
                          make_cleanup_dtor_ftype *free_arg);
void do_cleanups(cleanup *old_chain);
void do_final_cleanups(cleanup *old_chain);
void do_my_cleanups(cleanup **pmy_chain, cleanup *old_chain);
void discard_cleanups(cleanup *old_chain);
void discard_final_cleanups(cleanup *old_chain);
void discard_my_cleanups(cleanup **pmy_chain, cleanup *old_chain);
cleanup *save_cleanups(void);
cleanup *save_final_cleanups(void);
cleanup *save_my_cleanups(cleanup **pmy_chain);
void restore_cleanups(cleanup *chain);
void restore_final_cleanups(cleanup *chain);
void restore_my_cleanups(cleanup **pmy_chain, cleanup *chain);
void null_cleanup(void *);
void free_current_contents(void *location);

cleanup *make_cleanup_freeargv(char **argv);
cleanup *make_cleanup_ui_file_delete(ui_file *file);
cleanup *make_cleanup_ui_out_redirect_pop(ui_out *uiout);
cleanup *make_cleanup_restore_ui_file(ui_file **variable);
cleanup *make_cleanup_restore_integer(int *variable);
cleanup *make_cleanup_restore_uinteger(unsigned int *variable);
cleanup *make_cleanup_close(int fd);
cleanup *make_cleanup_fclose(FILE *file);

// ---- Allocation, internal problems and statistics ----

char *xstrvprintf(const char *format, va_list ap) KVT_PRINTF(1, 0);
char *xstrprintf(const char *format, ...) KVT_PRINTF(1, 2);
char *xvasprintf(char **ret, const char *format, va_list ap) KVT_PRINTF(2, 0);
char *xasprintf(char **ret, const char *format, ...) KVT_PRINTF(2, 3);
char **kvt_buildargv(const char *s);
[[noreturn]] void nomem(long size);
// Blocks whose size the user or the program's data chose (a string's
// length, a value's type, a range of memory): when the host cannot give
// one, the command ends with an error in the words of exhausted memory,
// where the debugger's own allocations are an internal problem.  Freed
// with xfree.
void *xmalloc_requested(size_t size);
void *xzalloc_requested(size_t size);
void *xrealloc_requested(void *block, size_t size);
// The error those give for SIZE bytes.
[[noreturn]] void throw_allocation_refused(size_t size);
// The error of a host allocation that failed in a command (std::bad_alloc
// from a container); its catch site turns it into this.
[[noreturn]] void throw_exhausted_memory(void);
// While one of these lives, the debugger's own allocations that fail
// (nomem) are the command's error too, not an internal problem: a command
// that makes as many records as the user asks for (the children of a huge
// array, the lines of a long listing) ends, and the session goes on.
struct allocation_errors_scope {
  allocation_errors_scope();
  ~allocation_errors_scope();
  allocation_errors_scope(const allocation_errors_scope &) = delete;
  allocation_errors_scope &operator=(const allocation_errors_scope &) = delete;
};

[[noreturn]] void internal_error(const char *file, int line, const char *fmt, ...)
    KVT_PRINTF(3, 4);
[[noreturn]] void internal_verror(const char *file, int line, const char *fmt, va_list ap)
    KVT_PRINTF(3, 0);
void internal_warning(const char *file, int line, const char *fmt, ...) KVT_PRINTF(3, 4);
void internal_vwarning(const char *file, int line, const char *fmt, va_list ap)
    KVT_PRINTF(3, 0);

#define kvt_assert(expr)                                                       \
  ((void)((expr) ? 0                                                           \
                 : (internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), \
                                   __func__, #expr),                           \
                    0)))

cleanup *make_command_stats_cleanup(int msg_type);
void set_display_time(int);
void set_display_space(int);
extern char *lim_at_start;

// ---- Output ----

extern ui_file *kvt_stdout;
extern ui_file *kvt_stderr;
extern ui_file *kvt_stdlog;
extern ui_file *kvt_stdtarg;
extern ui_file *kvt_stdtargerr;
extern ui_file *kvt_stdin;
extern ui_file *kvt_stdtargin;

void fputs_filtered(const char *, ui_file *);
// A symbol name, demangled for its language when "print demangle" is on
// (ARG_MODE: the demangler's options).
void fprintf_symbol_filtered(ui_file *stream, const char *name, enum language lang,
                             int arg_mode);
void puts_filtered(const char *);
void fputc_filtered(int c, ui_file *);
void putchar_filtered(int c);
void fprintf_filtered(ui_file *, const char *, ...) KVT_PRINTF(2, 3);
void printf_filtered(const char *, ...) KVT_PRINTF(1, 2);
void vfprintf_filtered(ui_file *, const char *, va_list) KVT_PRINTF(2, 0);
void vprintf_filtered(const char *, va_list) KVT_PRINTF(1, 0);
void fprintfi_filtered(int, ui_file *, const char *, ...) KVT_PRINTF(3, 4);
void printfi_filtered(int, const char *, ...) KVT_PRINTF(2, 3);
void print_spaces_filtered(int, ui_file *);
void begin_line(void);
void wrap_here(const char *);
void puts_filtered_tabular(char *string, int width, int right);
void reinitialize_more_filter(void);

void fputs_unfiltered(const char *, ui_file *);
void puts_unfiltered(const char *);
int fputc_unfiltered(int c, ui_file *);
int putchar_unfiltered(int c);
void fprintf_unfiltered(ui_file *, const char *, ...) KVT_PRINTF(2, 3);
void printf_unfiltered(const char *, ...) KVT_PRINTF(1, 2);
void vfprintf_unfiltered(ui_file *, const char *, va_list) KVT_PRINTF(2, 0);
void vprintf_unfiltered(const char *, va_list) KVT_PRINTF(1, 0);
void print_spaces(int, ui_file *);

int query(const char *, ...) KVT_PRINTF(1, 2);
int nquery(const char *, ...) KVT_PRINTF(1, 2);
int yquery(const char *, ...) KVT_PRINTF(1, 2);
extern int (*deprecated_query_hook)(const char *, va_list);

void init_page_info(void);
cleanup *make_cleanup_restore_page_info(void);
cleanup *set_batch_flag_and_make_cleanup_restore_page_info(void);
void initialize_utils(void);

extern unsigned int lines_per_page;
extern unsigned int chars_per_line;
extern int pagination_enabled;
extern int debug_timestamp;
extern int demangle;
extern int asm_demangle;
extern int sevenbit_strings;

// ---- Host helpers ----

const char *safe_strerror(int errnum);
int kvt_usleep(int usec);

// Start-up state shared by many modules.
extern int batch_flag;
extern int batch_silent;
extern int return_child_result;
extern char *kvt_datadir;
extern int caution;
extern int info_verbose;
extern int annotation_level;
extern int xdb_commands;
extern int dbx_commands;
extern int server_command;
extern char *kvt_program_name;
extern char *current_directory;
extern char kvt_dirbuf[1024];

#endif
