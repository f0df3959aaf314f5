// The diagnostics of the drivers: errors, warnings, notes, fatal and
// internal errors, formatted by the pretty printer, counted, and for the
// kinds that end the run followed by the closing message and the exit.
#ifndef LIBPQZ_DIAGNOSTIC_H
#define LIBPQZ_DIAGNOSTIC_H

#include "libpqz/line-map.h"
#include "libpqz/pretty-print.h"

#include <cstdarg>
#include <cstdio>

enum diagnostic_t {
#define DEFINE_DIAGNOSTIC_KIND(K, T) K,
#include "libpqz/diagnostic.def"
#undef DEFINE_DIAGNOSTIC_KIND
  DK_LAST_DIAGNOSTIC_KIND,
  // Marks a pop in the classification history.
  DK_POP
};

struct diagnostic_info {
  text_info message;
  location_t location;
  unsigned int override_column;
  void *x_data;
  diagnostic_t kind;
  int option_index;
};

struct diagnostic_classification_change_t {
  location_t location;
  int option;
  diagnostic_t kind;
};

struct diagnostic_context;
typedef void (*diagnostic_starter_fn)(diagnostic_context *, diagnostic_info *);
typedef diagnostic_starter_fn diagnostic_finalizer_fn;

struct diagnostic_context {
  pretty_printer *printer;
  int diagnostic_count[DK_LAST_DIAGNOSTIC_KIND];
  bool some_warnings_are_errors;
  bool warning_as_error_requested;
  int n_opts;
  diagnostic_t *classify_diagnostic;
  diagnostic_classification_change_t *classification_history;
  int n_classification_history;
  int *push_list;
  int n_push;
  bool show_option_requested;
  bool abort_on_error;
  bool show_column;
  bool pedantic_errors;
  bool permissive;
  int opt_permissive;
  bool fatal_errors;
  bool dc_inhibit_warnings;
  bool dc_warn_system_headers;
  int max_errors;
  diagnostic_starter_fn begin_diagnostic;
  diagnostic_finalizer_fn end_diagnostic;
  void (*internal_error)(diagnostic_context *, const char *, va_list *);
  int (*option_enabled)(int, void *);
  void *option_state;
  char *(*option_name)(diagnostic_context *, int, diagnostic_t, diagnostic_t);
  void *x_data;
  const line_map *last_module;
  int lock;
  bool inhibit_notes_p;
};

extern diagnostic_context global_diagnostic_context;
extern diagnostic_context *global_dc;
// The program's name as invoked, without directories.
extern const char *progname;
extern location_t input_location;

#define ATTRIBUTE_DIAG(m, n) __attribute__((format(printf, m, n)))

bool error(const char *gmsgid, ...);
bool error_at(location_t loc, const char *gmsgid, ...);
void error_n(location_t loc, int n, const char *singular, const char *plural, ...);
bool warning(int opt, const char *gmsgid, ...);
bool warning_at(location_t loc, int opt, const char *gmsgid, ...);
bool pedwarn(location_t loc, int opt, const char *gmsgid, ...);
bool permerror(location_t loc, const char *gmsgid, ...);
void inform(location_t loc, const char *gmsgid, ...);
void inform_n(location_t loc, int n, const char *singular, const char *plural, ...);
void sorry(const char *gmsgid, ...);
bool emit_diagnostic(diagnostic_t kind, location_t loc, int opt, const char *gmsgid, ...);
[[noreturn]] void fatal_error(const char *gmsgid, ...);
[[noreturn]] void internal_error(const char *gmsgid, ...);
[[noreturn]] void fancy_abort(const char *file, int line, const char *function);
void fnotice(FILE *file, const char *cmsgid, ...) ATTRIBUTE_DIAG(2, 3);
void verbatim(const char *gmsgid, ...);
bool seen_error();

void diagnostic_initialize(diagnostic_context *context, int n_opts);
void diagnostic_finish(diagnostic_context *context);
diagnostic_t diagnostic_classify_diagnostic(diagnostic_context *context, int option_index,
                                            diagnostic_t new_kind, location_t where);
void diagnostic_push_diagnostics(diagnostic_context *context, location_t where);
void diagnostic_pop_diagnostics(diagnostic_context *context, location_t where);
bool diagnostic_report_diagnostic(diagnostic_context *context, diagnostic_info *diagnostic);
void diagnostic_set_info(diagnostic_info *diagnostic, const char *gmsgid, va_list *args, location_t location,
                         diagnostic_t kind);
void diagnostic_set_info_translated(diagnostic_info *diagnostic, const char *msg, va_list *args,
                                    location_t location, diagnostic_t kind);
char *diagnostic_build_prefix(diagnostic_context *context, diagnostic_info *diagnostic);
void default_diagnostic_starter(diagnostic_context *context, diagnostic_info *diagnostic);
void default_diagnostic_finalizer(diagnostic_context *context, diagnostic_info *diagnostic);
void diagnostic_report_current_module(diagnostic_context *context, location_t where);
char *build_message_string(const char *msg, ...) ATTRIBUTE_DIAG(1, 2);
char *file_name_as_prefix(const char *f);
const char *trim_filename(const char *name);
[[noreturn]] void real_abort();

#endif
