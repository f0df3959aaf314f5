// Annotation markers.
#include "kvt/annotate.h"

#include "kvt/defs.h"
#include "kvt/infrun/infrun.h"
#include "kvt/target/dcache.h"
#include "kvt/target/exec.h"
#include "kvt/target/inferior.h"
#include "kvt/target/inflow.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target.h"
#include "kvt/lang/valprint.h"
#include "kvt/ui-file.h"

void (*deprecated_annotate_signal_hook)(void);
void (*deprecated_annotate_signalled_hook)(void);

static int ignore_count_changed;

namespace {
bool level_allows(bool exactly2) { return exactly2 ? annotation_level == 2 : annotation_level > 1; }
} // namespace

#define ABOVE1 false
#define EXACTLY2 true
#define FILTERED printf_filtered
#define UNFILTERED printf_unfiltered
#define KVT_ANNOTATE(fn, name, level, output)                                  \
  void annotate_##fn(void) {                                                   \
    if (level_allows(level))                                                   \
      output("\n\032\032" name "\n");                                          \
  }
#include "kvt/annotate.def"
#undef KVT_ANNOTATE

void annotate_signalled(void) {
  if (deprecated_annotate_signalled_hook)
    deprecated_annotate_signalled_hook();
  if (annotation_level > 1)
    printf_filtered("\n\032\032signalled\n");
}

void annotate_signal(void) {
  if (deprecated_annotate_signal_hook)
    deprecated_annotate_signal_hook();
  if (annotation_level > 1)
    printf_filtered("\n\032\032signal\n");
}

void annotate_error_begin(void) {
  if (annotation_level > 1)
    fprintf_filtered(kvt_stderr, "\n\032\032error-begin\n");
}

void annotate_error(void) {
  if (annotation_level > 1)
    printf_filtered("\n\032\032error\n");
}

void annotate_quit(void) {
  if (annotation_level > 1)
    printf_filtered("\n\032\032quit\n");
}

void annotate_breakpoint(int num) {
  if (annotation_level > 1)
    printf_filtered("\n\032\032breakpoint %d\n", num);
}

void annotate_catchpoint(int num) {
  if (annotation_level > 1)
    printf_filtered("\n\032\032catchpoint %d\n", num);
}

void annotate_watchpoint(int num) {
  if (annotation_level > 1)
    printf_filtered("\n\032\032watchpoint %d\n", num);
}

void breakpoints_changed(void) {
  if (annotation_level == 2) {
    target_terminal_ours();
    printf_unfiltered("\n\032\032breakpoints-invalid\n");
    if (ignore_count_changed)
      ignore_count_changed = 0;
  }
}

void annotate_ignore_count_change(void) {
  if (annotation_level > 1)
    ignore_count_changed = 1;
}

void annotate_stopped(void) {
  if (annotation_level > 1)
    printf_filtered("\n\032\032stopped\n");
  if (annotation_level > 1 && ignore_count_changed) {
    ignore_count_changed = 0;
    breakpoints_changed();
  }
}

void annotate_exited(int exitstatus) {
  if (annotation_level > 1)
    printf_filtered("\n\032\032exited %d\n", exitstatus);
}

void annotate_frames_invalid(void) {
  if (annotation_level == 2) {
    target_terminal_ours();
    printf_unfiltered("\n\032\032frames-invalid\n");
  }
}

void annotate_frame_begin(int level, const char *pc_text) {
  if (annotation_level > 1)
    printf_filtered("\n\032\032frame-begin %d %s\n", level, pc_text);
}

void annotate_source(const char *filename, int line, int character, int mid,
                     const char *pc_text) {
  if (annotation_level > 1)
    printf_filtered("\n\032\032source ");
  else
    printf_filtered("\032\032");
  printf_filtered("%s:%d:%d:%s:%s\n", filename, line, character, mid ? "middle" : "beg",
                  pc_text);
}

// Whether a value of the type can be dereferenced decides the flag after
// some markers; types come with the value subsystem.
static void print_value_flags(type *t) {
  if (type_can_dereference(t))
    printf_filtered("*");
  else
    printf_filtered("-");
}

// A level-2 marker ending in the value flags of a type.
static void flagged_marker(const char *head, type *t) {
  if (annotation_level == 2) {
    printf_filtered("\n\032\032%s ", head);
    print_value_flags(t);
    printf_filtered("\n");
  }
}

void annotate_arg_value(type *t) { flagged_marker("arg-value", t); }
void annotate_value_begin(type *t) { flagged_marker("value-begin", t); }
void annotate_field_begin(type *t) { flagged_marker("field-begin", t); }

void annotate_value_history_begin(int histindex, type *t) {
  char head[48];
  snprintf(head, sizeof head, "value-history-begin %d", histindex);
  flagged_marker(head, t);
}

void annotate_array_section_begin(int index, type *elttype) {
  char head[48];
  snprintf(head, sizeof head, "array-section-begin %d", index);
  flagged_marker(head, elttype);
}

void annotate_elt_rep(unsigned int repcount) {
  if (annotation_level == 2)
    printf_filtered("\n\032\032elt-rep %u\n", repcount);
}

void annotate_field(int num) {
  if (annotation_level == 2)
    printf_filtered("\n\032\032field %d\n", num);
}

static void breakpoint_changed(int) { breakpoints_changed(); }

void _initialize_annotate(void) {
  if (annotation_level == 2) {
    observer_attach_breakpoint_deleted(breakpoint_changed);
    observer_attach_breakpoint_modified(breakpoint_changed);
  }
}
