// The trace commands of the machine interface: trace runs, their status
// and frames, saving the data, and trace state variables.
#include <cstdlib>
#include <cstring>

#include "kvt/breakpoint/breakpoint.h"
#include "kvt/exceptions.h"
#include "kvt/frame/frame.h"
#include "kvt/frame/stack.h"
#include "kvt/lang/expression.h"
#include "kvt/mi/mi-cmds.h"
#include "kvt/mi/mi-parse.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/target.h"
#include "kvt/tracepoint/tracepoint.h"
#include "kvt/utils.h"
#include "kvt/value/value.h"

// Turns the trace commands into calls on the tracepoint module, which holds the run, the trace
// state variables and the selected trace frame. The work done here is checking arguments,
// evaluating expressions and choosing the call. Selecting a trace frame depends on the run's
// state: it is refused while a trace is running, except for the mode "none", which is handled
// before that check.
void mi_cmd_trace_define_variable(const char *, char **argv, int argc) {
  if (argc != 1 && argc != 2)
    error(_("Usage: -trace-define-variable VARIABLE [VALUE]"));
  expression *expr = parse_expression(argv[0]);
  cleanup *back = make_cleanup_free_expression(expr);
  const char *name = nullptr;
  // The expression is only parsed, not evaluated, so the name can be taken from it. A lone $name
  // parses to three elements, the variable between two copies of its opcode; anything longer, such
  // as $a + 1, leaves name null and is rejected.
  if (expr->nelts == 3 && expr->elts[0].opcode == OP_INTERNALVAR)
    name = internalvar_name(expr->elts[1].internalvar);
  if (name == nullptr || *name == '\0')
    error(_("Invalid name of trace variable"));
  trace_state_variable *tsv = find_trace_state_variable(name);
  if (tsv == nullptr)
    tsv = create_trace_state_variable(name);
  // Leaving out the value sets the initial value to 0, also for a variable that already exists.
  LONGEST initval = argc == 2 ? parse_and_eval_long(argv[1]) : 0;
  // The list may have moved while the value was evaluated.
  tsv = find_trace_state_variable(name);
  tsv->initial = initval;
  do_cleanups(back);
}

void mi_cmd_trace_list_variables(const char *, char **, int argc) {
  if (argc != 0)
    error(_("-trace-list-variables: no arguments are allowed"));
  tvariables_info_1();
}

void mi_cmd_trace_start(const char *, char **, int) { start_tracing(); }

void mi_cmd_trace_stop(const char *, char **, int) {
  stop_tracing();
  trace_status_mi(1);
}

void mi_cmd_trace_status(const char *, char **, int) { trace_status_mi(0); }

void mi_cmd_trace_save(const char *, char **argv, int argc) {
  if (argc != 1 && argc != 2)
    error(_("Usage: -trace-save [-r] filename"));
  int target_saves = 0;
  const char *filename = argv[0];
  if (argc == 2) {
    if (strcmp(argv[0], "-r") != 0)
      error(_("Invalid option: %s"), argv[0]);
    // With "-r" the flag passed to trace_save is 1 and the file name is the second argument;
    // without it the flag stays 0.
    target_saves = 1;
    filename = argv[1];
  }
  trace_save(filename, target_saves);
}

namespace {

// The mode, the argument count it needs (the mode included) and the
// error when the count differs.
struct trace_find_mode {
  const char *name;
  int argc;
  const char *count_error;
};

const trace_find_mode trace_find_modes[] = {
    {"frame-number", 2, N_("frame number is required")},
    {"tracepoint-number", 2, N_("tracepoint number is required")},
    {"pc", 2, N_("PC is required")},
    {"pc-inside-range", 3, N_("Start and end PC are required")},
    {"pc-outside-range", 3, N_("Start and end PC are required")},
    {"line", 2, N_("Line is required")},
};

} // namespace

void mi_cmd_trace_find(const char *, char **argv, int argc) {
  if (argc == 0)
    error(_("trace selection mode is required"));
  const char *mode = argv[0];
  if (strcmp(mode, "none") == 0) {
    // Frame number -1 leaves the trace frames. The early return also skips the printing of a frame
    // at the end.
    tfind_1(tfind_number, -1, 0, 0, 0);
    return;
  }
  trace_status *ts = current_trace_status();
  if (ts->running)
    error(_("May not look at trace frames while trace is running."));
  const trace_find_mode *found = nullptr;
  for (const trace_find_mode &m : trace_find_modes)
    if (strcmp(mode, m.name) == 0)
      found = &m;
  if (found == nullptr)
    error(_("Invalid mode '%s'"), mode);
  // Counts include the mode itself: "pc" needs 2 and "pc-inside-range" 3. The branches below index
  // argv without further checks and rely on this, so a new mode needs a correct count in the table
  // as well as a branch.
  if (argc != found->argc)
    error("%s", _(found->count_error));

  if (strcmp(mode, "frame-number") == 0) {
    tfind_1(tfind_number, mi_atoi(argv[1]), 0, 0, 0);
  } else if (strcmp(mode, "tracepoint-number") == 0) {
    tfind_1(tfind_tp, mi_atoi(argv[1]), 0, 0, 0);
  } else if (strcmp(mode, "pc") == 0) {
    tfind_1(tfind_pc, 0, parse_and_eval_address(argv[1]), 0, 0);
  } else if (strcmp(mode, "pc-inside-range") == 0 || strcmp(mode, "pc-outside-range") == 0) {
    CORE_ADDR low = parse_and_eval_address(argv[1]);
    CORE_ADDR high = parse_and_eval_address(argv[2]);
    // The two names first differ at index 3, right after "pc-": an i means inside, an o outside.
    tfind_1(mode[3] == 'i' ? tfind_range : tfind_outside, 0, low, high, 0);
  } else {
    char *spec = argv[1];
    symtabs_and_lines sals = decode_line_spec_1(spec, 1);
    // A specification may match several places; the first is used. It is copied out before the
    // array is freed, and with no match the empty value fails the check below.
    symtab_and_line sal = sals.nelts > 0 ? sals.sals[0] : symtab_and_line{};
    xfree(sals.sals);
    CORE_ADDR start, end;
    if (sal.symtab == nullptr || sal.line <= 0 || !find_line_pc_range(sal, &start, &end))
      error(_("Could not find the specified line"));
    // The end of a line's range is exclusive while the search takes an inclusive one: code from
    // 0x1000 up to 0x1010 is searched as 0x1000 to 0x100f.
    tfind_1(tfind_range, 0, start, end - 1, 0);
  }

  // A frame is printed only if there is a stack to show or a trace frame is selected.
  if (has_stack_frames() || get_traceframe_number() >= 0)
    print_stack_frame(get_selected_frame(nullptr), 1, SRC_AND_LOC);
}
