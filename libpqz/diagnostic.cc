/*
 * Turns a message, its arguments and a location into printed text and a count, and decides whether
 * the program goes on. The reporters fill a diagnostic_info and pass it to
 * diagnostic_report_diagnostic, which filters and reclassifies it, formats it, lets the begin and
 * end callbacks set and drop the prefix, and flushes. diagnostic_action_after_output then exits
 * for the kinds and limits that demand it. Settings, counts and the printer live in the context
 * behind global_dc, whose lock counter reveals a report started inside another. Arguments travel
 * as a pointer to the caller's va_list, so reporting must finish before va_end.
 */
#include "libpqz/diagnostic.h"

#include "libmerrow/libmerrow.h"
#include "libpqz/intl.h"
#include "libpqz/version.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

diagnostic_context global_diagnostic_context;
diagnostic_context *global_dc = &global_diagnostic_context;
const char *progname = "";
location_t input_location = UNKNOWN_LOCATION;

namespace {

constexpr int FATAL_EXIT_CODE = 1;
// Differs from the fatal status, so a calling process can tell an internal failure from an
// ordinary stop.
constexpr int ICE_EXIT_CODE = 4;

// Indexed directly by diagnostic kind, so the entries must follow the order of the enumeration.
const char *const diagnostic_kind_text[] = {
#define DEFINE_DIAGNOSTIC_KIND(K, T) T,
#include "libpqz/diagnostic.def"
#undef DEFINE_DIAGNOSTIC_KIND
    "must-not-happen"};

// The empty text would look up the catalogue's header.
const char *translate(const char *msgid) { return *msgid != '\0' ? _(msgid) : msgid; }

// A null printer marks a context that is not set up yet. The fallback setup has no options, so
// per-option classification has no effect under it.
diagnostic_context *dc() {
  if (global_dc->printer == nullptr)
    diagnostic_initialize(global_dc, 0);
  return global_dc;
}

// Inhibiting warnings beats everything else; otherwise a warning located in a system header needs
// dc_warn_system_headers.
bool report_warnings_p(diagnostic_context *context, location_t loc) {
  return !context->dc_inhibit_warnings && !(expand_location(loc).sysp && !context->dc_warn_system_headers);
}

// Runs after the text has been flushed, since several cases do not return. abort_on_error takes
// precedence over each of the exits.
void diagnostic_action_after_output(diagnostic_context *context, diagnostic_info *diagnostic) {
  switch (diagnostic->kind) {
  case DK_DEBUG:
  case DK_NOTE:
  case DK_ANACHRONISM:
  case DK_WARNING:
    break;
  case DK_ERROR:
  case DK_SORRY:
    if (context->abort_on_error)
      real_abort();
    if (context->fatal_errors) {
      fnotice(stderr, "compilation terminated due to -Wfatal-errors.\n");
      diagnostic_finish(context);
      std::exit(FATAL_EXIT_CODE);
    }
    // The current diagnostic is already counted here, so a limit of 1 stops after the first error.
    // Errors and sorrys add up: with a limit of 3, two errors and one sorry end the run. Zero
    // means no limit.
    if (context->max_errors != 0 &&
        static_cast<unsigned>(context->diagnostic_count[DK_ERROR] + context->diagnostic_count[DK_SORRY]) >=
            static_cast<unsigned>(context->max_errors)) {
      fnotice(stderr, "compilation terminated due to -fmax-errors=%u.\n", context->max_errors);
      diagnostic_finish(context);
      std::exit(FATAL_EXIT_CODE);
    }
    break;
  case DK_ICE:
    if (context->abort_on_error)
      real_abort();
    fnotice(stderr,
            "Please submit a full bug report,\nwith preprocessed source if appropriate.\nSee %s for "
            "instructions.\n",
            bug_report_url);
    std::exit(ICE_EXIT_CODE);
  case DK_FATAL:
    if (context->abort_on_error)
      real_abort();
    // Prints the summary about warnings treated as errors ahead of the termination notice.
    diagnostic_finish(context);
    fnotice(stderr, "compilation terminated.\n");
    std::exit(FATAL_EXIT_CODE);
  default:
    fancy_abort(__FILE__, __LINE__, "diagnostic_action_after_output");
  }
}

[[noreturn]] void error_recursion(diagnostic_context *context) {
  if (context->lock < 3)
    pp_base_flush(context->printer);
  fnotice(stderr, "Internal compiler error: Error reporting routines re-entered.\n");
  // Only the kind matters, because this goes straight to the action step without formatting
  // anything. That step aborts or exits with the internal error status.
  diagnostic_info d{};
  d.kind = DK_ICE;
  diagnostic_action_after_output(context, &d);
  // Not through internal_error: that would recurse again.
  real_abort();
}

bool report(diagnostic_info *d) { return diagnostic_report_diagnostic(dc(), d); }

} // namespace

// Wipes the whole context first, so settings must be made after this call, and a second call would
// lose the printer and the history.
void diagnostic_initialize(diagnostic_context *context, int n_opts) {
  std::memset(static_cast<void *>(context), 0, sizeof *context);
  context->printer = new pretty_printer();
  pp_construct(context->printer, nullptr, 0);
  context->printer->buffer->stream = stderr;
  context->printer->prefixing_rule = DIAGNOSTICS_SHOW_PREFIX_ONCE;
  context->n_opts = n_opts;
  // At least one element is allocated even without options. Slot 0 stays unused, as option index 0
  // stands for no option.
  context->classify_diagnostic =
      static_cast<diagnostic_t *>(xcalloc(n_opts > 0 ? static_cast<size_t>(n_opts) : 1, sizeof(diagnostic_t)));
  context->begin_diagnostic = default_diagnostic_starter;
  context->end_diagnostic = default_diagnostic_finalizer;
}

void diagnostic_finish(diagnostic_context *context) {
  // Set once a warning has been reported as an error; otherwise there is nothing to print. The
  // exit paths call this before leaving.
  if (context->some_warnings_are_errors) {
    if (context->warning_as_error_requested)
      pp_verbatim(context->printer, _("%s: all warnings being treated as errors\n"), progname);
    else
      pp_verbatim(context->printer, _("%s: some warnings being treated as errors\n"), progname);
    pp_base_flush(context->printer);
  }
}

void diagnostic_set_info_translated(diagnostic_info *diagnostic, const char *msg, va_list *args,
                                    location_t location, diagnostic_t kind) {
  // Taken before anything else, since later library calls may change errno.
  diagnostic->message.err_no = errno;
  diagnostic->message.args_ptr = args;
  diagnostic->message.format_spec = msg;
  diagnostic->location = location;
  diagnostic->override_column = 0;
  diagnostic->x_data = nullptr;
  diagnostic->kind = kind;
  // Zero ties the diagnostic to no option; reporters that have one set it after this call.
  diagnostic->option_index = 0;
}

// Looks the message up in the catalogue. Text that is already translated must go through
// diagnostic_set_info_translated instead, as report_n does.
void diagnostic_set_info(diagnostic_info *diagnostic, const char *gmsgid, va_list *args, location_t location,
                         diagnostic_t kind) {
  diagnostic_set_info_translated(diagnostic, _(gmsgid), args, location, kind);
}

char *diagnostic_build_prefix(diagnostic_context *context, diagnostic_info *diagnostic) {
  // Guards the table lookup below, which has no bounds check of its own.
  if (diagnostic->kind >= DK_LAST_DIAGNOSTIC_KIND)
    fancy_abort(__FILE__, __LINE__, "diagnostic_build_prefix");
  const char *text = translate(diagnostic_kind_text[diagnostic->kind]);
  expanded_location s = expand_location(diagnostic->location);
  if (diagnostic->override_column != 0)
    s.column = static_cast<int>(diagnostic->override_column);
  if (s.file == nullptr)
    return build_message_string("%s: %s", progname, text);
  if (context->show_column)
    return build_message_string("%s:%d:%d: %s", s.file, s.line, s.column, text);
  return build_message_string("%s:%d: %s", s.file, s.line, text);
}

void diagnostic_report_current_module(diagnostic_context *context, location_t where) {
  if (context->printer->need_newline) {
    pp_base_newline(context->printer);
    context->printer->need_newline = false;
  }
  if (where <= BUILTINS_LOCATION || line_table == nullptr)
    return;
  const line_map *map = linemap_lookup(line_table, where);
  // The same map as last time means the include trail has already been shown, so a run of
  // diagnostics from one header prints it once.
  if (map == nullptr || map == context->last_module)
    return;
  // Recorded before the main file test, so that a diagnostic in the main file makes the next one
  // in a header print its trail again.
  context->last_module = map;
  if (MAIN_FILE_P(map))
    return;
  map = INCLUDED_FROM(line_table, map);
  if (context->show_column)
    pp_verbatim(context->printer, "In file included from %s:%d:%d", map->to_file,
                static_cast<int>(LAST_SOURCE_LINE(map)), 0);
  else
    pp_verbatim(context->printer, "In file included from %s:%d", map->to_file,
                static_cast<int>(LAST_SOURCE_LINE(map)));
  while (!MAIN_FILE_P(map)) {
    map = INCLUDED_FROM(line_table, map);
    pp_verbatim(context->printer, ",\n                 from %s:%d", map->to_file,
                static_cast<int>(LAST_SOURCE_LINE(map)));
  }
  pp_verbatim(context->printer, ":");
  pp_base_newline(context->printer);
}

// The trail is written before the prefix is set, so its lines do not carry this diagnostic's
// prefix. default_diagnostic_finalizer drops the prefix again after the message.
void default_diagnostic_starter(diagnostic_context *context, diagnostic_info *diagnostic) {
  diagnostic_report_current_module(context, diagnostic->location);
  pp_base_set_prefix(context->printer, diagnostic_build_prefix(context, diagnostic));
}

void default_diagnostic_finalizer(diagnostic_context *context, diagnostic_info *) {
  pp_base_destroy_prefix(context->printer);
}

// Changes how an option's diagnostics are reported and returns the former kind, or DK_UNSPECIFIED
// if the request is refused. With a location the change applies from that point on and goes into
// the history; with UNKNOWN_LOCATION it sets the context-wide default.
diagnostic_t diagnostic_classify_diagnostic(diagnostic_context *context, int option_index,
                                            diagnostic_t new_kind, location_t where) {
  if (option_index <= 0 || option_index >= context->n_opts || new_kind >= DK_LAST_DIAGNOSTIC_KIND)
    return DK_UNSPECIFIED;
  diagnostic_t old_kind = context->classify_diagnostic[option_index];
  if (where != UNKNOWN_LOCATION) {
    for (int i = context->n_classification_history - 1; i >= 0; i--)
      if (context->classification_history[i].option == option_index) {
        old_kind = context->classification_history[i].kind;
        break;
      }
    int i = context->n_classification_history;
    // Entries are appended in call order, and the reporter searches them newest first, so calls
    // should come in source order.
    context->classification_history = static_cast<diagnostic_classification_change_t *>(xrealloc(
        context->classification_history, (i + 1) * sizeof(diagnostic_classification_change_t)));
    context->classification_history[i] = {where, option_index, new_kind};
    context->n_classification_history++;
  } else {
    context->classify_diagnostic[option_index] = new_kind;
  }
  return old_kind;
}

void diagnostic_push_diagnostics(diagnostic_context *context, location_t) {
  context->push_list = static_cast<int *>(xrealloc(context->push_list, (context->n_push + 1) * sizeof(int)));
  // Saves only the length of the history, which is enough to find the state again because entries
  // are never removed.
  context->push_list[context->n_push++] = context->n_classification_history;
}

void diagnostic_pop_diagnostics(diagnostic_context *context, location_t where) {
  // A pop without a matching push goes back to length 0, before any located change.
  int jump_to = context->n_push != 0 ? context->push_list[--context->n_push] : 0;
  int i = context->n_classification_history;
  context->classification_history = static_cast<diagnostic_classification_change_t *>(
      xrealloc(context->classification_history, (i + 1) * sizeof(diagnostic_classification_change_t)));
  // For a DK_POP entry the option field holds a history length, not an option. The entries being
  // undone stay, because a diagnostic located before the pop still needs them.
  context->classification_history[i] = {where, jump_to, DK_POP};
  context->n_classification_history++;
}

// Returns true if the diagnostic was printed and false if it was filtered out. The early returns
// all come before the lock is raised.
bool diagnostic_report_diagnostic(diagnostic_context *context, diagnostic_info *diagnostic) {
  location_t location = diagnostic->location;
  diagnostic_t orig_diag_kind = diagnostic->kind;

  // Warnings can be inhibited before anything reclassifies them.
  if ((diagnostic->kind == DK_WARNING || diagnostic->kind == DK_PEDWARN) &&
      !report_warnings_p(context, location))
    return false;
  if (diagnostic->kind == DK_PEDWARN) {
    diagnostic->kind = context->pedantic_errors ? DK_ERROR : DK_WARNING;
    // The resolved kind counts as the original one, so a pedwarn made an error by pedantic_errors
    // is not taken for a warning treated as an error.
    orig_diag_kind = diagnostic->kind;
  }
  if (diagnostic->kind == DK_NOTE && context->inhibit_notes_p)
    return false;

  if (context->lock > 0) {
    // An internal error inside another report is let through once.
    if (diagnostic->kind == DK_ICE && context->lock == 1)
      pp_base_flush(context->printer);
    else
      error_recursion(context);
  }

  // Done before the option lookup, so an option classified as DK_WARNING can still bring its
  // diagnostics back to warnings.
  if (context->warning_as_error_requested && diagnostic->kind == DK_WARNING)
    diagnostic->kind = DK_ERROR;

  if (diagnostic->option_index != 0) {
    diagnostic_t diag_class = DK_UNSPECIFIED;
    if (context->option_enabled != nullptr &&
        !context->option_enabled(diagnostic->option_index, context->option_state))
      return false;
    // Walks from the newest entry to the oldest; the first entry for this option at or before the
    // location decides.
    for (int i = context->n_classification_history - 1; i >= 0; i--) {
      const diagnostic_classification_change_t &c = context->classification_history[i];
      if (c.location <= location) {
        if (c.kind == DK_POP) {
          // Skips everything between the push and its pop. If the push saved length 2 and the pop
          // sits at index 3, i becomes 2 and the loop's decrement moves on to index 1, the last
          // entry made before the push.
          i = c.option;
          continue;
        }
        if (c.option == diagnostic->option_index) {
          diag_class = c.kind;
          if (diag_class != DK_UNSPECIFIED)
            diagnostic->kind = diag_class;
          break;
        }
      }
    }
    // The context-wide table is consulted only when the history gave no kind, so located changes
    // win.
    if (diag_class == DK_UNSPECIFIED && diagnostic->option_index < context->n_opts &&
        context->classify_diagnostic[diagnostic->option_index] != DK_UNSPECIFIED)
      diagnostic->kind = context->classify_diagnostic[diagnostic->option_index];
    if (diagnostic->kind == DK_IGNORED)
      return false;
  }

  if (orig_diag_kind == DK_WARNING && diagnostic->kind == DK_ERROR)
    context->some_warnings_are_errors = true;

  // Held through formatting, output and the action step, so a report raised by any of them is
  // recognised as nested.
  context->lock++;
  if (diagnostic->kind == DK_ICE && context->internal_error != nullptr)
    context->internal_error(context, diagnostic->message.format_spec, diagnostic->message.args_ptr);
  // Counted under the final kind, and before the action step compares the counts with max_errors.
  if (diagnostic->kind < DK_LAST_DIAGNOSTIC_KIND)
    ++context->diagnostic_count[diagnostic->kind];

  // Kept for restoring later, because the extended text belongs to a local string that dies on
  // return.
  const char *saved_format_spec = diagnostic->message.format_spec;
  std::string with_option;
  if (context->show_option_requested && context->option_name != nullptr) {
    char *option_text = context->option_name(context, diagnostic->option_index, orig_diag_kind, diagnostic->kind);
    if (option_text != nullptr) {
      // "unused value" with option text "-Wfoo" becomes "unused value [-Wfoo]". The result is used
      // as a format, so the option text must not contain a percent sign, and it must come from
      // malloc since it is freed here.
      with_option = std::string(saved_format_spec) + " [" + option_text + "]";
      diagnostic->message.format_spec = with_option.c_str();
      std::free(option_text);
    }
  }
  pp_base_format(context->printer, &diagnostic->message);
  context->begin_diagnostic(context, diagnostic);
  pp_base_output_formatted_text(context->printer);
  context->end_diagnostic(context, diagnostic);
  pp_base_flush(context->printer);
  diagnostic_action_after_output(context, diagnostic);
  diagnostic->message.format_spec = saved_format_spec;
  context->lock--;
  return true;
}

// Takes the kind at run time. DK_PERMERROR becomes a warning or an error depending on the
// permissive setting and uses opt_permissive; opt counts only for warnings and pedwarns.
bool emit_diagnostic(diagnostic_t kind, location_t location, int opt, const char *gmsgid, ...) {
  diagnostic_info d;
  va_list ap;
  va_start(ap, gmsgid);
  if (kind == DK_PERMERROR) {
    diagnostic_set_info(&d, gmsgid, &ap, location, dc()->permissive ? DK_WARNING : DK_ERROR);
    d.option_index = dc()->opt_permissive;
  } else {
    diagnostic_set_info(&d, gmsgid, &ap, location, kind);
    if (kind == DK_WARNING || kind == DK_PEDWARN)
      d.option_index = opt;
  }
  bool ret = report(&d);
  va_end(ap);
  return ret;
}

// Shared body of the reporters. It needs a last named parameter called gmsgid, and it leaves the
// outcome in ret for the line after it.
#define DIAG_BODY(LOC, KIND, OPT)                                                                            \
  diagnostic_info d;                                                                                          \
  va_list ap;                                                                                                 \
  va_start(ap, gmsgid);                                                                                       \
  diagnostic_set_info(&d, gmsgid, &ap, LOC, KIND);                                                            \
  d.option_index = OPT;                                                                                       \
  bool ret = report(&d);                                                                                      \
  va_end(ap);

bool error(const char *gmsgid, ...) {
  DIAG_BODY(input_location, DK_ERROR, 0)
  return ret;
}

bool error_at(location_t loc, const char *gmsgid, ...) {
  DIAG_BODY(loc, DK_ERROR, 0)
  return ret;
}

bool warning(int opt, const char *gmsgid, ...) {
  DIAG_BODY(input_location, DK_WARNING, opt)
  return ret;
}

bool warning_at(location_t loc, int opt, const char *gmsgid, ...) {
  DIAG_BODY(loc, DK_WARNING, opt)
  return ret;
}

bool pedwarn(location_t loc, int opt, const char *gmsgid, ...) {
  DIAG_BODY(loc, DK_PEDWARN, opt)
  return ret;
}

// The kind is settled before reporting, and the option is opt_permissive in both cases, so the
// message can name the option that relaxes it.
bool permerror(location_t loc, const char *gmsgid, ...) {
  DIAG_BODY(loc, dc()->permissive ? DK_WARNING : DK_ERROR, dc()->opt_permissive)
  return ret;
}

void inform(location_t loc, const char *gmsgid, ...) {
  DIAG_BODY(loc, DK_NOTE, 0)
  (void)ret;
}

void sorry(const char *gmsgid, ...) {
  DIAG_BODY(input_location, DK_SORRY, 0)
  (void)ret;
}

void fatal_error(const char *gmsgid, ...) {
  DIAG_BODY(input_location, DK_FATAL, 0)
  (void)ret;
  // DK_FATAL leaves the program in the action step, so this is reached only if the report returns
  // after all.
  fancy_abort(__FILE__, __LINE__, "fatal_error");
}

void internal_error(const char *gmsgid, ...) {
  DIAG_BODY(input_location, DK_ICE, 0)
  (void)ret;
  fancy_abort(__FILE__, __LINE__, "internal_error");
}

#undef DIAG_BODY

namespace {
void report_n(diagnostic_t kind, location_t loc, int n, const char *singular, const char *plural, va_list *ap) {
  diagnostic_info d;
  // ngettext both chooses the form for n and translates it, hence the setter that does not
  // translate again. n itself is not printed unless the caller also passes it among the arguments.
  diagnostic_set_info_translated(&d, ngettext(singular, plural, static_cast<unsigned long>(n)), ap, loc, kind);
  report(&d);
}
} // namespace

void error_n(location_t loc, int n, const char *singular, const char *plural, ...) {
  va_list ap;
  va_start(ap, plural);
  report_n(DK_ERROR, loc, n, singular, plural, &ap);
  va_end(ap);
}

void inform_n(location_t loc, int n, const char *singular, const char *plural, ...) {
  va_list ap;
  va_start(ap, plural);
  report_n(DK_NOTE, loc, n, singular, plural, &ap);
  va_end(ap);
}

// Writes straight to the stream, without the printer, the lock or the counts, so it can be used
// while a report is in progress.
void fnotice(FILE *file, const char *cmsgid, ...) {
  va_list ap;
  va_start(ap, cmsgid);
  std::vfprintf(file, _(cmsgid), ap);
  va_end(ap);
}

// Prints through the shared printer with no kind, location or count.
void verbatim(const char *gmsgid, ...) {
  va_list ap;
  va_start(ap, gmsgid);
  text_info text{_(gmsgid), &ap, errno};
  pp_base_format_verbatim(dc()->printer, &text);
  pp_base_flush(dc()->printer);
  va_end(ap);
}

// Warnings that were turned into errors count here too, because counting uses the final kind.
bool seen_error() {
  return global_dc->diagnostic_count[DK_ERROR] != 0 || global_dc->diagnostic_count[DK_SORRY] != 0;
}

// The result is allocated by vasprintf, and the caller must free it. Running out of memory ends
// the program.
char *build_message_string(const char *msg, ...) {
  va_list ap;
  va_start(ap, msg);
  char *str;
  if (vasprintf(&str, msg, ap) < 0)
    xmalloc_failed(std::strlen(msg));
  va_end(ap);
  return str;
}

char *file_name_as_prefix(const char *f) { return build_message_string("%s: ", f); }

// Drops the directories that name shares with this source file and returns a pointer into name, so
// nothing is allocated.
const char *trim_filename(const char *name) {
  static const char this_file[] = __FILE__;
  const char *p = name, *q = this_file;
  while (p[0] == '.' && p[1] == '.' && p[2] == '/')
    p += 3;
  while (q[0] == '.' && q[1] == '.' && q[2] == '/')
    q += 3;
  while (*p == *q && *p != '\0' && *q != '\0') {
    p++;
    q++;
  }
  // The match may stop in the middle of a component, so this backs up to its start. Against
  // libpqz/diagnostic.cc, the name libpqz/dump.cc matches through the "d" and gives dump.cc, while
  // libmerrow/x.cc matches only "lib" and stays whole.
  while (p > name && p[-1] != '/')
    p--;
  return p;
}

// Reports a failed internal check as an internal error, naming the function and the shortened file
// name.
void fancy_abort(const char *file, int line, const char *function) {
  internal_error("in %s, at %s:%d", function, trim_filename(file), line);
}

// Ends the process without reporting, which lets the reporting code itself call it.
void real_abort() { std::abort(); }
