// Trace experiments: starting and stopping a run on the target, its status,
// selecting the trace frames it recorded (tfind and its variants, with the
// $trace_... variables), printing what a frame holds (tdump), the symbols
// of a scope as a collection would see them (info scope), and the question
// asked when the debugger leaves a running experiment.
#include <cctype>
#include <cstring>

#include "kvt/arch/kvtarch.h"
#include "kvt/arch/regcache.h"
#include "kvt/breakpoint/breakpoint.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/cli/cli-script.h"
#include "kvt/completer.h"
#include "kvt/exceptions.h"
#include "kvt/frame/blockframe.h"
#include "kvt/frame/frame.h"
#include "kvt/frame/stack.h"
#include "kvt/infrun/infrun.h"
#include "kvt/lang/expression.h"
#include "kvt/lang/valprint.h"
#include "kvt/source/linespec.h"
#include "kvt/symtab/block.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/dcache.h"
#include "kvt/target/target.h"
#include "kvt/target/thread.h"
#include "kvt/top.h"
#include "kvt/tracepoint/tracepoint.h"
#include "kvt/ui-out.h"
#include "kvt/utils.h"
#include "kvt/value/kvttypes.h"
#include "kvt/value/value.h"

// Keeps one record of the trace run and one selection, a trace frame and a tracepoint number with
// -1 for none. Starting checks the tracepoints, downloads them with the state variables and
// settings, then starts the run and drops the selection. The tfind commands turn their arguments
// into a search and pass it to tfind_1, which asks the target, flushes the cached registers,
// frames and memory, and updates the selection and the $trace variables. tdump replays the collect
// actions of the selected tracepoint against that frame. The scope listing stands apart and works
// from symbol tables.
const char *const stop_reason_names[] = {"tunknown",      "tnotrun",    "tstop",  "tfull",
                                         "tdisconnected", "tpasscount", "terror"};

namespace {

// The initialisers are positional, so they must follow the order of the fields in trace_status.
// The status printers take a negative count or size as "not reported" and leave it out, which is
// what the -1 entries rely on.
trace_status trace_status_record = {0, 0, 0, trace_stop_reason_unknown, 0, nullptr, -1, -1, -1,
                                    -1, 0, 0};
// A trace frame number of 0 is valid, the first in the buffer, so "none" has to be -1. Tests for a
// selected frame therefore compare with -1 or use >= 0, not plain truth.
int traceframe_number = -1;
int tracepoint_number = -1;
symtab_and_line traceframe_sal;
symbol *traceframe_fun;
int disconnected_tracing;
int circular_trace_buffer;

// Sets the number together with its $trace_frame mirror, so that scripts see the selection the
// debugger uses.
void set_traceframe_num(int num) {
  traceframe_number = num;
  set_internalvar_integer(lookup_internalvar("trace_frame"), num);
}

void set_tracepoint_num(int num) {
  tracepoint_number = num;
  set_internalvar_integer(lookup_internalvar("tracepoint"), num);
}

void clear_traceframe_info(void) {
  traceframe_sal = symtab_and_line{};
  traceframe_fun = nullptr;
}

// Derives the source position and function from the frame's pc and publishes them as $trace_line,
// $trace_func and $trace_file. A null frame means nothing is selected: the line becomes -1 and the
// two strings are cleared, so no value of an earlier frame lingers. The same clearing happens
// singly when the pc has no function or no symtab.
void set_traceframe_context(frame_record *trace_frame) {
  if (trace_frame == nullptr) {
    clear_traceframe_info();
    set_internalvar_integer(lookup_internalvar("trace_line"), -1);
    clear_internalvar(lookup_internalvar("trace_func"));
    clear_internalvar(lookup_internalvar("trace_file"));
    return;
  }
  CORE_ADDR pc = get_frame_pc(trace_frame);
  traceframe_sal = find_pc_line(pc, 0);
  traceframe_fun = find_pc_function(pc);
  set_internalvar_integer(lookup_internalvar("trace_line"), traceframe_sal.line);
  if (traceframe_fun != nullptr)
    set_internalvar_string(lookup_internalvar("trace_func"), SYMBOL_LINKAGE_NAME(traceframe_fun));
  else
    clear_internalvar(lookup_internalvar("trace_func"));
  if (traceframe_sal.symtab != nullptr)
    set_internalvar_string(lookup_internalvar("trace_file"), traceframe_sal.symtab->filename);
  else
    clear_internalvar(lookup_internalvar("trace_file"));
}

// Selecting a trace frame changes what the target answers for registers and memory. Frames,
// registers and memory cached from the live program or from another trace frame would otherwise be
// shown as if they belonged to the new one.
void flush_for_new_frame(void) {
  reinit_frame_cache();
  registers_changed();
  target_dcache_invalidate();
}

} // namespace

trace_status *current_trace_status(void) { return &trace_status_record; }

int get_traceframe_number(void) { return traceframe_number; }
int get_tracepoint_number(void) { return tracepoint_number; }

void set_traceframe_number(int num) {
  // Nothing is sent to the target, and the caches stay valid, when the frame is already the
  // selected one.
  if (traceframe_number == num)
    return;
  int newnum = current_target.to_trace_find(tfind_number, num, 0, 0, nullptr);
  if (newnum != num)
    warning(_("could not change traceframe"));
  // What is stored is the target's answer, not the request, so the debugger agrees with the target
  // even when the change failed and the warning was given.
  traceframe_number = newnum;
  flush_for_new_frame();
}

namespace {

// Runs as a cleanup, possibly while another error is being handled, so an error from the target is
// caught here. That also lets the line after it free the saved number, which this function owns.
void restore_traceframe(void *p) {
  int *saved = static_cast<int *>(p);
  kvt_catch(uiout, mask_error, [&] { set_traceframe_number(*saved); });
  xfree(saved);
}

} // namespace

// The number is copied to the heap because the cleanup runs after this function has returned.
// Running the cleanup selects the saved frame again through set_traceframe_number and frees the
// copy.
cleanup *make_cleanup_restore_current_traceframe(void) {
  int *saved = static_cast<int *>(xmalloc(sizeof(int)));
  *saved = traceframe_number;
  return make_cleanup(restore_traceframe, saved);
}

// ---- Starting and stopping ----

void start_tracing(void) {
  // Every check that can refuse the run comes before to_trace_init, so a refused start leaves the
  // target's existing setup and trace data alone.
  std::vector<breakpoint *> tps = all_tracepoints();
  if (tps.empty())
    error(_("No tracepoints defined, not starting trace"));
  int any_enabled = 0, num_to_download = 0;
  std::vector<breakpoint *> downloadable;
  for (breakpoint *t : tps) {
    // Fast tracepoints and the others have separate permissions. One that may not be inserted is
    // skipped with a warning and does not count as enabled, so it cannot by itself justify a run.
    if ((t->type == bp_fast_tracepoint ? !may_insert_fast_tracepoints : !may_insert_tracepoints)) {
      warning(_("May not insert %stracepoints, skipping tracepoint %d"),
              t->type == bp_fast_tracepoint ? "fast " : "", t->number);
      continue;
    }
    // A disabled tracepoint is still downloaded; the run merely needs one enabled among those
    // permitted. With tracepoint 1 enabled and 2 disabled, both go to the target.
    if (t->enable_state == bp_enabled)
      any_enabled = 1;
    num_to_download++;
    downloadable.push_back(t);
  }
  if (!any_enabled)
    error(_("No tracepoints enabled, not starting trace"));
  if (num_to_download <= 0)
    error(_("No tracepoints that may be downloaded, not starting trace"));

  current_target.to_trace_init();
  for (breakpoint *t : downloadable) {
    // The number is 0 while the download is under way and is set once it has returned. If the
    // download throws, the tracepoint is not left with a number from an earlier run, which
    // get_tracepoint_by_number_on_target could match.
    t->number_on_target = 0;
    current_target.to_download_tracepoint(t);
    t->number_on_target = t->number;
  }
  for (trace_state_variable &tsv : tvariables)
    current_target.to_download_trace_state_variable(&tsv);
  // The read-only regions and the two buffer settings are sent before to_trace_start, so the run
  // begins with them in force.
  current_target.to_trace_set_readonly_regions();
  current_target.to_set_disconnected_tracing(disconnected_tracing);
  current_target.to_set_circular_trace_buffer(circular_trace_buffer);
  current_target.to_trace_start();

  // The selection belonged to the previous run's buffer. It is dropped on the debugger's side
  // without a search on the target.
  set_traceframe_num(-1);
  set_tracepoint_num(-1);
  set_traceframe_context(nullptr);
  // Set last: an error from any target call above leaves the flag as it was.
  trace_status_record.running = 1;
}

void stop_tracing(void) {
  current_target.to_trace_stop();
  trace_status_record.running = 0;
}

// dont_repeat keeps an empty input line from starting another run over the present one. The
// question is asked for interactive use; a script that issues the command during a run restarts it
// without one.
void trace_start_command(char *, int from_tty) {
  dont_repeat();
  if (trace_status_record.running && from_tty &&
      !query(_("A trace is running already.  Start a new run? ")))
    error(_("New trace run not started."));
  start_tracing();
}

void trace_stop_command(char *, int) {
  // This tests the last known status and does not ask the target first, so the flag is as fresh as
  // the latest status request, start or stop.
  if (!trace_status_record.running)
    error(_("Trace is not running."));
  stop_tracing();
}

// Asks the target to refresh the shared record, then prints from it. A -1 answer ends the report
// unless the record came from a trace file, in which case the stored figures are still worth
// printing.
void trace_status_command(char *, int) {
  trace_status *ts = &trace_status_record;
  int status = current_target.to_get_trace_status(ts);
  if (status == -1) {
    if (ts->from_file)
      printf_filtered(_("Using a trace file.\n"));
    else {
      printf_filtered(_("Trace can not be run on this target.\n"));
      return;
    }
  }
  // This has to be tested before running, whose value means nothing while the status is unknown.
  if (!ts->running_known) {
    printf_filtered(_("Run/stop status is unknown.\n"));
  } else if (ts->running) {
    printf_filtered(_("Trace is running on the target.\n"));
  } else {
    switch (ts->stop_reason) {
    case trace_stop_reason_unknown:
      printf_filtered(_("Trace stopped for an unknown reason.\n"));
      break;
    case trace_never_run:
      printf_filtered(_("No trace has been run on the target.\n"));
      break;
    case tstop_command:
      printf_filtered(_("Trace stopped by a tstop command.\n"));
      break;
    case trace_buffer_full:
      printf_filtered(_("Trace stopped because the buffer was full.\n"));
      break;
    case trace_disconnected:
      printf_filtered(_("Trace stopped because of disconnection.\n"));
      break;
    case tracepoint_passcount:
      printf_filtered(_("Trace stopped by tracepoint %d.\n"), ts->stopping_tracepoint);
      break;
    case tracepoint_error:
      // Tracepoint 0 stands for an error not tied to a tracepoint, so the number is left out. A
      // missing description prints as an empty string instead of passing null to %s.
      if (ts->stopping_tracepoint != 0)
        printf_filtered(_("Trace stopped by an error (%s, tracepoint %d).\n"),
                        ts->error_desc != nullptr ? ts->error_desc : "",
                        ts->stopping_tracepoint);
      else
        printf_filtered(_("Trace stopped by an error (%s).\n"),
                        ts->error_desc != nullptr ? ts->error_desc : "");
      break;
    default:
      printf_filtered(_("Trace stopped for some other reason (%d).\n"), ts->stop_reason);
      break;
    }
  }
  // Negative means not reported. If the number created is unknown, or equals the number held, one
  // figure is enough. If they differ, both are shown: 10 frames held out of 25 created prints
  // "Buffer contains 10 trace frames (of 25 created total)".
  if (ts->traceframes_created < 0 && ts->traceframe_count >= 0)
    printf_filtered(_("Collected %d trace frames.\n"), ts->traceframe_count);
  else if (ts->traceframe_count >= 0 && ts->traceframes_created >= 0) {
    if (ts->traceframe_count == ts->traceframes_created)
      printf_filtered(_("Collected %d trace frames.\n"), ts->traceframe_count);
    else
      printf_filtered(_("Buffer contains %d trace frames (of %d created total).\n"),
                      ts->traceframe_count, ts->traceframes_created);
  }
  if (ts->buffer_free >= 0) {
    if (ts->buffer_size >= 0) {
      printf_filtered(_("Trace buffer has %d bytes of %d bytes free"), ts->buffer_free,
                      ts->buffer_size);
      // A size of 0 would divide by zero, so the percentage is left out. It gives the used share:
      // 1000 bytes with 250 free is 750 * 100 / 1000 = 75% full. The arithmetic is done in 64 bits
      // because the product with 100 passes the range of a 32-bit int once about 21 million bytes
      // are used.
      if (ts->buffer_size > 0)
        printf_filtered(_(" (%d%% full)"),
                        static_cast<int>((static_cast<int64_t>(ts->buffer_size) - ts->buffer_free) *
                                         100 / ts->buffer_size));
      printf_filtered(_(".\n"));
    } else {
      printf_filtered(_("Trace buffer has %d bytes free.\n"), ts->buffer_free);
    }
  }
  if (ts->disconnected_tracing)
    printf_filtered(_("Trace will continue if KVT disconnects.\n"));
  else
    printf_filtered(_("Trace will stop if KVT disconnects.\n"));
  if (ts->circular_buffer)
    printf_filtered(_("Trace buffer is circular.\n"));
  // These two numbers are the debugger's own selection and do not come from the status record.
  if (traceframe_number == -1)
    printf_filtered(_("Not looking at any trace frame.\n"));
  else
    printf_filtered(_("Looking at trace frame %d, tracepoint %d.\n"), traceframe_number,
                    tracepoint_number);
}

// Writes the same record as fields for a machine interface. With on_stop set, the plain
// "supported" = "1" and "running" = "0" are left out, and the stop reason and figures remain. A
// trace file is reported as "file" either way.
void trace_status_mi(int on_stop) {
  trace_status *ts = &trace_status_record;
  int status = current_target.to_get_trace_status(ts);
  if (status == -1 && !ts->from_file) {
    ui_out_field_string(uiout, "supported", "0");
    return;
  }
  if (ts->from_file)
    ui_out_field_string(uiout, "supported", "file");
  else if (!on_stop)
    ui_out_field_string(uiout, "supported", "1");
  // The text command can say that the status is unknown, but these fields have no such form, so
  // here it counts as a broken invariant.
  if (!ts->running_known)
    internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), "trace_status_mi",
                   "ts->running_known");
  if (ts->running) {
    ui_out_field_string(uiout, "running", "1");
  } else {
    // Null and -1 mean that there is nothing to report. A run that never happened, or one that
    // ended for a reason not listed in the switch, therefore gets no stop-reason field at all.
    const char *stop_reason = nullptr;
    int stopping_tracepoint = -1;
    if (!on_stop)
      ui_out_field_string(uiout, "running", "0");
    switch (ts->stop_reason) {
    case tstop_command: stop_reason = "request"; break;
    case trace_buffer_full: stop_reason = "overflow"; break;
    case trace_disconnected: stop_reason = "disconnection"; break;
    case tracepoint_passcount:
      stop_reason = "passcount";
      stopping_tracepoint = ts->stopping_tracepoint;
      break;
    case tracepoint_error:
      stop_reason = "error";
      stopping_tracepoint = ts->stopping_tracepoint;
      break;
    default: break;
    }
    if (stop_reason != nullptr) {
      ui_out_field_string(uiout, "stop-reason", stop_reason);
      if (stopping_tracepoint != -1)
        ui_out_field_int(uiout, "stopping-tracepoint", stopping_tracepoint);
      if (ts->stop_reason == tracepoint_error)
        ui_out_field_string(uiout, "error-description",
                            ts->error_desc != nullptr ? ts->error_desc : "");
    }
  }
  // A figure of -1 is omitted, so a reader of the output must treat each of these four fields as
  // optional. A figure of 0 is written.
  if (ts->traceframe_count != -1)
    ui_out_field_int(uiout, "frames", ts->traceframe_count);
  if (ts->traceframes_created != -1)
    ui_out_field_int(uiout, "frames-created", ts->traceframes_created);
  if (ts->buffer_size != -1)
    ui_out_field_int(uiout, "buffer-size", ts->buffer_size);
  if (ts->buffer_free != -1)
    ui_out_field_int(uiout, "buffer-free", ts->buffer_free);
  ui_out_field_int(uiout, "disconnected", ts->disconnected_tracing);
  ui_out_field_int(uiout, "circular", ts->circular_buffer);
}

void disconnect_tracing(int from_tty) {
  // While the program runs in all-stop mode the target cannot answer (a
  // hangup or SIGTERM ends the session in the middle of a wait): the last
  // status known stands.
  if (non_stop || !any_running())
    if (current_target.to_get_trace_status(&trace_status_record) < 0)
      trace_status_record.running = 0;
  // The flag has just been refreshed where that was possible, so a run that has already ended does
  // not raise the question.
  if (trace_status_record.running && from_tty) {
    // The wording follows the field in the status record, which to_get_trace_status was given to
    // fill, and not the user's setting of the same name.
    int ok = trace_status_record.disconnected_tracing
                 ? query(_("Trace is running and will continue after detach; detach anyway? "))
                 : query(_("Trace is running but will stop on detach; detach anyway? "));
    if (!ok)
      error(_("Not confirmed."));
  }
  // This comes after the question, so an answer of no leaves the selected trace frame in place.
  set_traceframe_number(-1);
  set_traceframe_context(nullptr);
}

// Resets the selection and the run flags without a single target call, unlike disconnect_tracing,
// which still talks to the target. Keep it that way, since there may be no target left to answer.
void trace_target_gone(void) {
  if (traceframe_number != -1 || tracepoint_number != -1) {
    set_traceframe_num(-1);
    set_tracepoint_num(-1);
    set_traceframe_context(nullptr);
  }
  trace_status_record.running = 0;
  trace_status_record.from_file = 0;
}

// ---- Trace frames ----

void tfind_1(enum trace_find_type type, int num, ULONGEST addr1, ULONGEST addr2, int from_tty) {
  frame_id old_frame_id = null_frame_id;
  // Remembers the present frame so that the display at the end can tell whether the search moved
  // to another one. Asking for the current frame when there is no stack and no trace frame would
  // fail, hence the inner test; a deselection does not need the comparison.
  if (type != tfind_number || num != -1) {
    if (has_stack_frames() || traceframe_number >= 0)
      old_frame_id = get_frame_id(get_current_frame());
  }
  // Starts at -1 so that a search that reports no tracepoint leaves "none" and not an
  // indeterminate number.
  int target_tracept = -1;
  int target_frameno = current_target.to_trace_find(type, num, addr1, addr2, &target_tracept);
  if (type == tfind_number && num == -1 && target_frameno == -1) {
    // Deselecting, as asked.
  } else if (target_frameno == -1) {
    // An interactive failure throws before the debugger's selection is touched. A script goes on
    // instead: the code below sets $trace_frame to -1, so a loop such as "while $trace_frame !=
    // -1" comes to its end.
    if (from_tty)
      error(_("Target failed to find requested trace frame."));
    if (info_verbose)
      printf_filtered("End of trace buffer.\n");
  }
  // The target reports its own tracepoint number, which is mapped back to the debugger's. If no
  // tracepoint here matches, the target's number is kept, so the user still sees which one was
  // hit.
  breakpoint *tp = get_tracepoint_by_number_on_target(target_tracept);
  // The flush must precede the get_current_frame call below. Otherwise the context would be
  // computed from a frame cached before the move, and $trace_line and its companions would
  // describe the wrong place.
  flush_for_new_frame();
  set_traceframe_num(target_frameno);
  set_tracepoint_num(tp != nullptr ? tp->number : target_tracept);
  if (target_frameno == -1)
    set_traceframe_context(nullptr);
  else
    set_traceframe_context(get_current_frame());

  if (traceframe_number >= 0) {
    if (ui_out_is_mi_like_p(uiout)) {
      ui_out_field_string(uiout, "found", "1");
      ui_out_field_int(uiout, "tracepoint", tracepoint_number);
      ui_out_field_int(uiout, "traceframe", traceframe_number);
    } else {
      printf_unfiltered(_("Found trace frame %d, tracepoint %d\n"), traceframe_number,
                        tracepoint_number);
    }
  } else {
    if (ui_out_is_mi_like_p(uiout))
      ui_out_field_string(uiout, "found", "0");
    else if (type == tfind_number && num == -1)
      printf_unfiltered(_("No longer looking at any trace frame\n"));
    else
      printf_unfiltered(_("No trace frame found\n"));
  }
  // Frame ids are compared because the flush has discarded the frame objects themselves. If the id
  // is unchanged, as for two steps within one function call, the source line is enough; otherwise
  // the location is printed too.
  if (from_tty && (has_stack_frames() || traceframe_number >= 0)) {
    enum print_what source_only =
        frame_id_eq(old_frame_id, get_frame_id(get_current_frame())) ? SRC_LINE : SRC_AND_LOC;
    print_stack_frame(get_selected_frame(nullptr), 1, source_only);
    do_displays();
  }
}

namespace {

void check_trace_running(void) {
  // A trace file cannot change under the debugger, so its frames may be examined whatever its
  // running flag says.
  if (trace_status_record.running && !trace_status_record.from_file)
    error(_("May not look at trace frames while trace is running."));
}

} // namespace

// Works out a frame number and leaves the search to tfind_1. With no argument it takes the next
// frame, and since the selection starts at -1, the first use gives -1 + 1 = 0, the start of the
// buffer.
void trace_find_command(char *args, int from_tty) {
  check_trace_running();
  int frameno = -1;
  if (args == nullptr || *args == '\0') {
    frameno = traceframe_number + 1;
  } else if (strcmp(args, "-") == 0) {
    if (traceframe_number == -1)
      error(_("not debugging trace buffer"));
    // Interactively, stepping back from frame 0 is an error. In a script it yields 0 - 1 = -1,
    // which deselects and so ends a loop that walks backwards.
    if (from_tty && traceframe_number == 0)
      error(_("already at start of trace buffer"));
    frameno = traceframe_number - 1;
  } else if (strcmp(args, "-1") == 0) {
    frameno = -1;
  } else {
    frameno = static_cast<int>(parse_and_eval_long(args));
  }
  // -1 passes because tfind_1 takes it as the request to deselect. -2 and below are refused.
  if (frameno < -1)
    error(_("invalid input (%d is less than zero)"), frameno);
  tfind_1(tfind_number, frameno, 0, 0, from_tty);
}

namespace {

// The argument is a local array because trace_find_command takes a pointer to writable text, which
// a string literal is not.
void trace_find_start_command(char *, int from_tty) {
  char zero[] = "0";
  trace_find_command(zero, from_tty);
}

void trace_find_none_command(char *, int from_tty) {
  char minus_one[] = "-1";
  trace_find_command(minus_one, from_tty);
}

void trace_find_pc_command(char *args, int from_tty) {
  check_trace_running();
  CORE_ADDR pc;
  // Without an argument the pc comes from the current registers: those of the selected trace
  // frame, or the live ones when none is selected.
  if (args == nullptr || *args == '\0')
    pc = regcache_read_pc(get_current_regcache());
  else
    pc = parse_and_eval_address(args);
  tfind_1(tfind_pc, 0, pc, 0, from_tty);
}

void trace_find_tracepoint_command(char *args, int from_tty) {
  check_trace_running();
  int tdp;
  if (args == nullptr || *args == '\0') {
    if (tracepoint_number == -1)
      error(_("No current tracepoint -- please supply an argument."));
    tdp = tracepoint_number;
  } else {
    tdp = static_cast<int>(parse_and_eval_long(args));
  }
  // The search uses the target's numbering. A number unknown to the debugger is passed on
  // unchanged, so a tracepoint that exists on the target alone can still be looked for.
  if (breakpoint *tp = get_tracepoint(tdp))
    tdp = tp->number_on_target;
  tfind_1(tfind_tp, tdp, 0, 0, from_tty);
}

// Both ends of "A1[, A2]"; a single address A means A to A + 1.
void range_arguments(char *args, CORE_ADDR *start, CORE_ADDR *stop) {
  // With a comma, "0x1000, 0x1040" gives exactly those two ends; without one, "0x1000" gives
  // 0x1000 and 0x1001. The first part is copied to a string because it has to end at the comma,
  // and args itself stays unmodified.
  char *comma = strchr(args, ',');
  if (comma != nullptr) {
    std::string first(args, comma);
    char *second = comma + 1;
    while (isspace(static_cast<unsigned char>(*second)))
      second++;
    *start = parse_and_eval_address(first.c_str());
    *stop = parse_and_eval_address(second);
  } else {
    *start = parse_and_eval_address(args);
    *stop = *start + 1;
  }
}

void trace_find_range_command(char *args, int from_tty) {
  check_trace_running();
  if (args == nullptr || *args == '\0') {
    printf_filtered("Usage: tfind range <startaddr>,<endaddr>\n");
    return;
  }
  CORE_ADDR start, stop;
  range_arguments(args, &start, &stop);
  tfind_1(tfind_range, 0, start, stop, from_tty);
}

void trace_find_outside_command(char *args, int from_tty) {
  check_trace_running();
  if (args == nullptr || *args == '\0') {
    printf_filtered("Usage: tfind outside <startaddr>,<endaddr>\n");
    return;
  }
  CORE_ADDR start, stop;
  range_arguments(args, &start, &stop);
  tfind_1(tfind_outside, 0, start, stop, from_tty);
}

} // namespace

// Turns a source line into an address range and searches by it. With an argument it looks for a
// frame inside the line's range. Without one it takes the current frame's line and looks outside
// that range, which leads to the next frame recorded at a different line.
void trace_find_line_command(char *args, int from_tty) {
  check_trace_running();
  symtab_and_line sal;
  if (args == nullptr || *args == '\0') {
    sal = find_pc_line(get_frame_pc(get_current_frame()), 0);
  } else {
    char *p = args;
    symtabs_and_lines sals = decode_line_spec_1(p, 1);
    // The array belongs to this function, so it is freed on the empty path as well. Otherwise the
    // first place is copied out before the array goes; further matches are not used.
    if (sals.nelts == 0) {
      xfree(sals.sals);
      return;
    }
    sal = sals.sals[0];
    xfree(sals.sals);
  }
  if (sal.symtab == nullptr)
    error(_("No line number information available."));
  CORE_ADDR start_pc, end_pc;
  if (sal.line > 0 && find_line_pc_range(sal, &start_pc, &end_pc)) {
    // An empty range means the line has an address but no instructions. The line that owns that
    // address is tried instead, once; if it has no code either, the command gives up with an
    // error.
    if (start_pc == end_pc) {
      printf_filtered("Line %d of \"%s\"", sal.line, sal.symtab->filename);
      printf_filtered(" is at address ");
      fputs_filtered(paddress(kvtarch_addr_bit(get_current_arch()), start_pc), kvt_stdout);
      printf_filtered(" but contains no code.\n");
      sal = find_pc_line(start_pc, 0);
      if (sal.line > 0 && find_line_pc_range(sal, &start_pc, &end_pc) && start_pc != end_pc)
        printf_filtered("Attempting to find line %d instead.\n", sal.line);
      else
        error(_("Cannot find a good line."));
    }
  } else {
    error(_("Line number %d is out of range for \"%s\"."), sal.line, sal.symtab->filename);
  }
  // end_pc is the first address past the line, while the search takes an inclusive end. A line
  // that occupies 0x400 up to but not including 0x410 is searched as 0x400 to 0x40f.
  if (args != nullptr && *args != '\0')
    tfind_1(tfind_range, 0, start_pc, end_pc - 1, from_tty);
  else
    tfind_1(tfind_outside, 0, start_pc, end_pc - 1, from_tty);
}

namespace {

// ---- tdump ----

void trace_dump_actions(command_line *action, int stepping_actions, int stepping_frame,
                        int from_tty) {
  for (; action != nullptr; action = action->next) {
    QUIT;
    if (action->line == nullptr)
      continue;
    char *action_exp = action->line;
    while (isspace(static_cast<unsigned char>(*action_exp)))
      action_exp++;
    if (*action_exp == '#' || *action_exp == '\0')
      continue;
    // lookup_cmd_1 moves probe past the command word. A separate pointer keeps action_exp at the
    // start of the line for the error message, and probe later gives the start of the arguments.
    char *probe = action_exp;
    cmd_list_element *cmd = lookup_cmd_1(&probe, cmdlist, nullptr, -1);
    if (cmd == nullptr || cmd == CMD_LIST_AMBIGUOUS)
      error(_("Bad action list item: %s"), action_exp);
    // An alias is judged by the name of the command it stands for, so the comparisons below need
    // the full names alone.
    const char *name = cmd->cmd_pointer != nullptr ? cmd->cmd_pointer->name : cmd->name;
    if (strcmp(name, "while-stepping") == 0) {
      // The body is entered even for a frame at the tracepoint itself; the test on collect lines
      // inside the recursive call then rejects its items. The count is checked first because an
      // empty body has no list to follow.
      if (action->control_type == while_stepping_control && action->body_count > 0)
        trace_dump_actions(action->body_list[0], 1, stepping_frame, from_tty);
      continue;
    }
    if (strcmp(name, "collect") != 0 || stepping_actions != stepping_frame)
      continue;
    action_exp = probe;
    // Each comma-separated item: the special ones run their command, any
    // other is printed with its value.
    std::string rest = action_exp;
    size_t at = 0;
    while (at <= rest.size()) {
      while (at < rest.size() && isspace(static_cast<unsigned char>(rest[at])))
        at++;
      // The item runs to the next comma outside brackets and quotes.
      size_t end = at;
      // Commas inside brackets or quotes belong to the item: "foo(a, b), $regs" splits into
      // "foo(a, b)" and "$regs", not into three pieces.
      int depth = 0;
      char quote = 0;
      for (; end < rest.size(); end++) {
        char ch = rest[end];
        if (quote) {
          // Skipping the character after a backslash keeps an escaped quote from ending the
          // string.
          if (ch == '\\' && end + 1 < rest.size())
            end++;
          else if (ch == quote)
            quote = 0;
        } else if (ch == '"' || ch == '\'') {
          quote = ch;
        } else if (ch == '(' || ch == '[' || ch == '{') {
          // The three kinds of bracket share one depth count. A closing bracket at depth 0 is
          // ignored, so the depth cannot go negative and hide the commas after it.
          depth++;
        } else if ((ch == ')' || ch == ']' || ch == '}') && depth > 0) {
          depth--;
        } else if (ch == ',' && depth == 0) {
          break;
        }
      }
      std::string item = rest.substr(at, end - at);
      while (!item.empty() && isspace(static_cast<unsigned char>(item.back())))
        item.pop_back();
      // Empty items, as between two commas in a row or after a trailing one, print nothing.
      if (!item.empty()) {
        // Four characters are compared without regard to case, so "$reg", "$regs" and "$REGS" all
        // lead to the register listing. The next two tests work the same way.
        if (strncasecmp(item.c_str(), "$reg", 4) == 0) {
          char cmd_text[] = "info registers";
          execute_command(cmd_text, from_tty);
        } else if (strncasecmp(item.c_str(), "$loc", 4) == 0) {
          char cmd_text[] = "info locals";
          execute_command(cmd_text, from_tty);
        } else if (strncasecmp(item.c_str(), "$arg", 4) == 0) {
          char cmd_text[] = "info args";
          execute_command(cmd_text, from_tty);
        } else {
          printf_filtered("%s = ", item.c_str());
          output_command(item.data(), from_tty);
          printf_filtered("\n");
        }
      }
      // An item that ran to the end of the text was the last. Otherwise end is at a comma, and the
      // next item starts one past it.
      if (end >= rest.size())
        break;
      at = end + 1;
    }
  }
}

} // namespace

void trace_dump_command(char *, int from_tty) {
  if (tracepoint_number == -1) {
    warning(_("No current trace frame."));
    return;
  }
  // The tracepoint can have been deleted since the frame was recorded, or be known to the target
  // alone. Without its actions there is no telling what was collected.
  breakpoint *t = get_tracepoint(tracepoint_number);
  if (t == nullptr)
    error(_("No known tracepoint matches 'current' tracepoint #%d."), tracepoint_number);
  printf_filtered("Data collected at tracepoint %d, trace frame %d:\n", tracepoint_number,
                  traceframe_number);
  // A frame at one of the tracepoint's own addresses is the hit's; any
  // other was recorded by a step after it.
  CORE_ADDR pc = regcache_read_pc(get_current_regcache());
  // Assumes a step until a location matches. A tracepoint may have several locations, and a match
  // with one of them is enough.
  int stepping_frame = 1;
  for (bp_location *loc = t->loc; loc != nullptr; loc = loc->next)
    if (loc->address == pc)
      stepping_frame = 0;
  command_line *actions = t->commands != nullptr ? t->commands->commands : nullptr;
  // The default collection is put in front of the tracepoint's own actions through a node on the
  // stack, so the stored list is not modified. The node points into the buffer of the string line,
  // so both must live, and line must stay unchanged, until trace_dump_actions returns.
  command_line default_line{};
  std::string line;
  if (*default_collect != '\0') {
    line = std::string("collect ") + default_collect;
    // The validator gets a separate pointer that it may advance; the node below takes the start of
    // the text again.
    char *l = line.data();
    validate_actionline(&l, t);
    default_line.line = line.data();
    default_line.control_type = simple_control;
    default_line.next = actions;
    actions = &default_line;
  }
  // The outer list counts as non-stepping actions, so the default collection too is printed just
  // for frames at the tracepoint.
  trace_dump_actions(actions, 0, stepping_frame, from_tty);
}

namespace {

// ---- info scope ----

} // namespace

void scope_info(char *args, int) {
  if (args == nullptr || *args == '\0')
    error(_("requires an argument (function, line or *addr) to define a scope"));
  // decode_line_1 advances args past the location it parsed. The saved start and the new position
  // together delimit the text that is used as the label in the messages.
  char *save_args = args;
  symtabs_and_lines sals = decode_line_1(&args, 1, nullptr, 0, nullptr, nullptr);
  if (sals.nelts == 0) {
    xfree(sals.sals);
    return;
  }
  // A line's position needs its address, which may fail (a line of a
  // unit whose reading fails): the places are freed either way.
  cleanup *old_chain = make_cleanup(xfree, sals.sals);
  resolve_sal_pc(&sals.sals[0]);
  CORE_ADDR start = sals.sals[0].pc;
  do_cleanups(old_chain);
  std::string label(save_args, args);
  block *b = block_for_pc(start);
  kvtarch *arch = get_current_arch();
  int count = 0;
  // Goes from the innermost block at the address outwards and stops after the block that belongs
  // to a function. Locals of nested blocks thus come before the function's own, and file-level
  // symbols are not reached. An address in no block skips the loop and gets the closing message.
  while (b != nullptr) {
    QUIT;
    dict_iterator iter;
    symbol *sym;
    ALL_BLOCK_SYMBOLS(b, iter, sym) {
      QUIT;
      if (count == 0)
        printf_filtered("Scope for %s:\n", label.c_str());
      count++;
      const char *symname = SYMBOL_PRINT_NAME(sym);
      if (symname == nullptr || *symname == '\0')
        continue;
      printf_filtered("Symbol %s is ", symname);
      type *t = SYMBOL_TYPE(sym);
      // The length text after the switch also ends the output line. Cases that print their own
      // full stop and newline clear this flag, and a new case has to do one or the other.
      bool with_length = true;
      switch (SYMBOL_CLASS(sym)) {
      default:
      case LOC_UNDEF:
        printf_filtered("a bogus symbol, class %d.\n", SYMBOL_CLASS(sym));
        count--;
        with_length = false;
        break;
      case LOC_CONST:
        printf_filtered("a constant with value %ld (0x%lx)", static_cast<long>(SYMBOL_VALUE(sym)),
                        static_cast<unsigned long>(SYMBOL_VALUE(sym)));
        break;
      case LOC_CONST_BYTES: {
        printf_filtered("constant bytes: ");
        // No more bytes than the symbol holds.
        if (t != nullptr && SYMBOL_VALUE_BYTES(sym) != nullptr)
          for (unsigned j = 0; j < TYPE_LENGTH(t); j++)
            printf_filtered(" %02x", static_cast<unsigned>(SYMBOL_VALUE_BYTES(sym)[j] & 0xff));
        if (t == nullptr)
          with_length = false;
        break;
      }
      case LOC_STATIC:
        printf_filtered("in static storage at address ");
        printf_filtered("%s", paddress(kvtarch_addr_bit(arch), SYMBOL_VALUE_ADDRESS(sym)));
        break;
      case LOC_REGISTER: {
        int regno = static_cast<int>(SYMBOL_VALUE(sym));
        // The number comes from the symbol information, so it is checked against the raw and
        // pseudo registers together before it is used to look up a name. With 16 raw and 4 pseudo
        // registers, 0 to 19 are accepted and 20 prints as "?".
        const char *rname = regno >= 0 && regno < kvtarch_num_regs(arch) + kvtarch_num_pseudo_regs(arch)
                                ? kvtarch_register_name(arch, regno)
                                : "?";
        if (SYMBOL_IS_ARGUMENT(sym))
          printf_filtered("an argument in register $%s", rname);
        else
          printf_filtered("a local variable in register $%s", rname);
        break;
      }
      case LOC_ARG:
        printf_filtered("an argument at stack/frame offset %ld", static_cast<long>(SYMBOL_VALUE(sym)));
        break;
      case LOC_LOCAL:
        printf_filtered("a local variable at frame offset %ld", static_cast<long>(SYMBOL_VALUE(sym)));
        break;
      case LOC_REF_ARG:
        printf_filtered("a reference argument at offset %ld", static_cast<long>(SYMBOL_VALUE(sym)));
        break;
      case LOC_REGPARM_ADDR: {
        int regno = static_cast<int>(SYMBOL_VALUE(sym));
        const char *rname = regno >= 0 && regno < kvtarch_num_regs(arch) + kvtarch_num_pseudo_regs(arch)
                                ? kvtarch_register_name(arch, regno)
                                : "?";
        printf_filtered("the address of an argument, in register $%s", rname);
        break;
      }
      case LOC_TYPEDEF:
        printf_filtered("a typedef.\n");
        with_length = false;
        break;
      case LOC_LABEL:
        printf_filtered("a label at address ");
        printf_filtered("%s", paddress(kvtarch_addr_bit(arch), SYMBOL_VALUE_ADDRESS(sym)));
        break;
      case LOC_BLOCK:
        printf_filtered("a function at address ");
        printf_filtered("%s", paddress(kvtarch_addr_bit(arch), BLOCK_START(SYMBOL_BLOCK_VALUE(sym))));
        break;
      case LOC_UNRESOLVED: {
        // The symbol carries no address of its own here, so the address is taken from the minimal
        // symbol with the same linkage name, if there is one.
        minimal_symbol *msym = lookup_minimal_symbol(SYMBOL_LINKAGE_NAME(sym), nullptr, nullptr);
        if (msym == nullptr)
          printf_filtered("Unresolved Static");
        else {
          printf_filtered("static storage at address ");
          printf_filtered("%s", paddress(kvtarch_addr_bit(arch), SYMBOL_VALUE_ADDRESS(msym)));
        }
        break;
      }
      case LOC_OPTIMIZED_OUT:
        printf_filtered("optimized out.\n");
        with_length = false;
        break;
      case LOC_COMPUTED:
        // Such a location is described by the symbol's own operations, given the start of the
        // block as the address to describe it for. Both the table and its function may be absent,
        // which the fallback text covers.
        if (SYMBOL_COMPUTED_OPS(sym) != nullptr &&
            SYMBOL_COMPUTED_OPS(sym)->describe_location != nullptr)
          SYMBOL_COMPUTED_OPS(sym)->describe_location(sym, BLOCK_START(b), kvt_stdout);
        else
          printf_filtered("a variable with an unknown location");
        break;
      }
      if (with_length && t != nullptr) {
        // Typedefs are resolved first so that the length is that of the underlying type.
        type *tt = check_typedef(t);
        printf_filtered(", length %d.\n", static_cast<int>(TYPE_LENGTH(tt)));
      }
    }
    if (BLOCK_FUNCTION(b) != nullptr)
      break;
    b = BLOCK_SUPERBLOCK(b);
  }
  if (count <= 0)
    printf_filtered("Scope for %s contains no locals or arguments.\n", label.c_str());
}

namespace {

// Passes a changed setting to the target at once, so it can affect a run in progress.
// start_tracing sends the value again for each new run. The circular buffer setting below works
// the same way.
void set_disconnected_tracing(char *, int, cmd_list_element *) {
  current_target.to_set_disconnected_tracing(disconnected_tracing);
}

void set_circular_trace_buffer(char *, int, cmd_list_element *) {
  current_target.to_set_circular_trace_buffer(circular_trace_buffer);
}

// Head of the list of tfind subcommands, filled by the add_cmd calls that are given its address.
cmd_list_element *tfindlist;

} // namespace

void add_tracepoint_run_commands(void) {
  traceframe_number = -1;
  tracepoint_number = -1;
  add_info("scope", scope_info,
           _("List the variables local to a scope"));
  add_cmd("tracepoints", class_trace, nullptr,
          _("Tracing of program execution without stopping the program."), &cmdlist);
  add_com("tdump", class_trace, trace_dump_command,
          _("Print everything collected at the current tracepoint."));
  // The prefix has a function of its own for input that is not a subcommand, such as "tfind",
  // "tfind -" or "tfind 5".
  add_prefix_cmd("tfind", class_trace, trace_find_command,
                 _("Select a trace frame;\n"
                   "No argument means forward by one frame; '-' means backward by one frame."),
                 &tfindlist, "tfind ", 1, &cmdlist);
  add_cmd("outside", class_trace, trace_find_outside_command,
          _("Select a trace frame whose PC is outside the given range (exclusive).\n"
            "Usage: tfind outside addr1, addr2"),
          &tfindlist);
  add_cmd("range", class_trace, trace_find_range_command,
          _("Select a trace frame whose PC is in the given range (inclusive).\n"
            "Usage: tfind range addr1,addr2"),
          &tfindlist);
  add_cmd("line", class_trace, trace_find_line_command,
          _("Select a trace frame by source line.\n"
            "Argument can be a line number (with optional source file),\n"
            "a function name, or '*' followed by an address.\n"
            "Default argument is 'the next source line that was traced'."),
          &tfindlist);
  add_cmd("tracepoint", class_trace, trace_find_tracepoint_command,
          _("Select a trace frame by tracepoint number.\n"
            "Default is the tracepoint for the current trace frame."),
          &tfindlist);
  add_cmd("pc", class_trace, trace_find_pc_command,
          _("Select a trace frame by PC.\n"
            "Default is the current PC, or the PC of the current trace frame."),
          &tfindlist);
  // "end" and "none" share one function, so both search for frame -1 and return to the live
  // program.
  add_cmd("end", class_trace, trace_find_none_command,
          _("Synonym for 'none'.\n"
            "De-select any trace frame and resume 'live' debugging."),
          &tfindlist);
  add_cmd("none", class_trace, trace_find_none_command,
          _("De-select any trace frame and resume 'live' debugging."), &tfindlist);
  add_cmd("start", class_trace, trace_find_start_command,
          _("Select the first trace frame in the trace buffer."), &tfindlist);
  add_com("tstatus", class_trace, trace_status_command,
          _("Display the status of the current trace data collection."));
  add_com("tstop", class_trace, trace_stop_command, _("Stop trace data collection."));
  add_com("tstart", class_trace, trace_start_command, _("Start trace data collection."));
  // The set command writes the static variable directly, and the hook then forwards it. The
  // variable must therefore stay an int that outlives the command table.
  add_setshow_boolean_cmd("disconnected-tracing", no_class, &disconnected_tracing,
                          _("Set whether tracing continues after KVT disconnects."),
                          _("Show whether tracing continues after KVT disconnects."),
                          _("Use this to continue a tracing run even if KVT disconnects\n"
                            "or detaches from the target.  You can reconnect later and look at\n"
                            "trace data collected in the meantime."),
                          set_disconnected_tracing, nullptr, &setlist, &showlist);
  add_setshow_boolean_cmd("circular-trace-buffer", no_class, &circular_trace_buffer,
                          _("Set target's use of circular trace buffer."),
                          _("Show target's use of circular trace buffer."),
                          _("Use this to make the trace buffer into a circular buffer,\n"
                            "which will discard traceframes (oldest first) instead of filling\n"
                            "up and stopping the trace run."),
                          set_circular_trace_buffer, nullptr, &setlist, &showlist);
}
