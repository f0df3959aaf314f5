// The execution commands (run, start, continue, step, next, stepi, nexti,
// until, advance, finish, jump, signal, interrupt) and the commands that
// attach to, detach from and kill a program, with the work that follows
// the creation of a process.
#define KVT_MODULE "kvt/infcmd"

#include <cstring>
#include <string>

#include "kvt/annotate.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/arch/regcache.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/completer.h"
#include "kvt/event-top.h"
#include "kvt/exceptions.h"
#include "kvt/frame/blockframe.h"
#include "kvt/frame/frame.h"
#include "kvt/frame/inline-frame.h"
#include "kvt/frame/stack.h"
#include "kvt/infrun/infrun-internal.h"
#include "kvt/infrun/infrun.h"
#include "kvt/target/dcache.h"
#include "kvt/symtab/symfile.h"
#include "kvt/lang/expression.h"
#include "kvt/tracepoint/tracepoint.h"
#include "kvt/lang/language.h"
#include "kvt/lang/typeprint.h"
#include "kvt/lang/valprint.h"
#include "kvt/load/solib.h"
#include "kvt/value/value.h"
#include "kvt/target/environ.h"
#include "kvt/target/exec.h"
#include "kvt/target/progspace.h"
#include "kvt/target/inferior.h"
#include "kvt/target/inflow.h"
#include "kvt/target/target.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/target/thread.h"
#include "kvt/top.h"
#include "kvt/ui-out.h"
#include "kvt/utils.h"
#include "kvt/load/overlay.h"
#include "kvt/tdesc/target-descriptions.h"
#include "oxl/oxl.h"

// Services of later modules, taken when they are there: rereading changed
// symbol files and the trace-frame state.

void (*deprecated_attach_hook)(void);
// Null when nobody has set it. Detach and disconnect test it and call it as their last step, once
// the libraries and any stale threads have been dropped.
void (*deprecated_detach_hook)(void);

// Wraps the out-parameter form so that the result can be passed straight to set_step_info.
static symtab_and_line find_frame_sal_of(frame_record *frame) {
  symtab_and_line sal;
  find_frame_sal(frame, &sal);
  return sal;
}

// ---- Shared checks ----

int strip_bg_char(char **args) {
  // Edits the caller's string in place, so the buffer must be writable. A lone "&" leaves a null
  // pointer, which lets the commands treat "until &" just like "until" without an argument.
  char *p = *args;
  if (p == nullptr)
    return 0;
  p = std::strchr(p, '&');
  // The first '&' has to be the last character. An '&' inside an expression, as in "x&1", is left
  // alone and the command runs in the foreground.
  if (p == nullptr || p[1] != '\0')
    return 0;
  if (p == *args) {
    *args = nullptr;
    return 1;
  }
  // Blanks before the '&' go as well: "3 &" becomes "3", so a count or location parser sees no
  // trailing space.
  char *q = p - 1;
  while (q >= *args && (*q == ' ' || *q == '\t'))
    q--;
  q[1] = '\0';
  return 1;
}

// Called once the '&' has been stripped. A background request on a target that cannot do it is
// refused, while a foreground command on an async target gives up stdin here, before the program
// is resumed.
static void check_background(int async_exec) {
  if (async_exec && !target_can_async_p())
    error(_("Asynchronous execution not supported on this target."));
  if (!async_exec && target_can_async_p())
    async_disable_stdin();
}

static void ERROR_NO_INFERIOR(void) {
  if (!target_has_execution)
    error(_("The program is not being run."));
}

// An exited thread can still be the selected one, so testing for null_ptid alone would not be
// enough.
void ensure_valid_thread(void) {
  if (ptid_equal(inferior_ptid, null_ptid) || is_exited(inferior_ptid))
    error(_("Cannot execute this command without a live selected thread."));
}

// Trace frames are numbered from 0 and a negative number means none is selected. While one is
// selected, registers and memory come from the recording, not from the live program.
static void ensure_not_tfind_mode(void) {
  if (get_traceframe_number() >= 0)
    error(_("Cannot execute this command while looking at trace frames."));
}

// Preconditions 1 to 4 of the resuming commands.
static void resuming_preconditions(void) {
  // The order decides which message the user sees: a program that was never started is reported as
  // not being run, not as lacking a selected thread.
  ERROR_NO_INFERIOR();
  ensure_not_tfind_mode();
  ensure_valid_thread();
  ensure_not_running();
}

// ---- run and start ----

void post_create_inferior(target_ops *target, int from_tty) {
  // Shared by the run and attach paths, both of which call it with the process stopped. The
  // terminal is taken back first because the steps below may print.
  target_terminal_ours();
  // The description comes before the first register read, since it can decide which registers
  // exist and how they are laid out; the pc on the next line is fetched through that layout.
  target_find_description();
  stop_pc = regcache_read_pc(get_current_regcache());
  if (exec_oxl != nullptr) {
    // The libraries the program has from its start (a stub may list them
    // at once) are read now rather than at the first library event.
    solib_create_inferior_hook(from_tty);
    // exec_oxl is tested again because the hook above ran in between. An architecture with a
    // global library list is left out, as its libraries do not belong to this one program.
    if (!kvtarch_has_global_solist(target_kvtarch) && exec_oxl != nullptr)
      solib_add(nullptr, from_tty, target, auto_solib_add);
  }
  // Done after the libraries are read, so that breakpoint locations inside them can be resolved.
  // Observers are told last and find symbols and breakpoints up to date.
  breakpoint_re_set();
  observer_notify_inferior_created(target, from_tty);
}

static void kill_if_already_running(int from_tty) {
  if (!ptid_equal(inferior_ptid, null_ptid) && target_has_execution) {
    // Checked before the question, so nobody agrees to lose a running program on a target that
    // could not start a new one.
    target_require_runnable();
    // Without a terminal, as in a script, the old program is killed without asking.
    if (from_tty &&
        !query(_("The program being debugged has been started already.\n"
                 "Start it from the beginning? ")))
      error(_("Program not restarted."));
    target_kill();
  }
}

static void run_command_1(char *args, int from_tty, int tbreak_at_main) {
  // An empty line after "run" or "start" must not start the program over again.
  dont_repeat();
  kill_if_already_running(from_tty);

  init_wait_for_inferior();
  // Hit counts belong to one run. They and the wait state are reset after the old program is gone
  // and before the new one can report anything.
  clear_breakpoint_hit_counts();
  target_pre_inferior(from_tty);
  // The executable may have been rebuilt since the last run. Reopening it and rereading the
  // symbols comes before the temporary breakpoint is set, so that "start" resolves main against
  // the present symbols.
  reopen_exec_file();
  reread_symbols();

  if (tbreak_at_main) {
    if (symfile_objfile == nullptr)
      error(_("No symbol table loaded.  Use the \"file\" command."));
    // A local copy, since tbreak_command takes a writable string and the text has to stay alive
    // through the call.
    std::string main = main_name();
    tbreak_command(&main[0], 0);
  }

  // May be null: the announcement below tests for that, and the target is handed the pointer as it
  // is.
  char *exec_file = get_exec_file(0);
  if (non_stop && !target_supports_non_stop())
    error(_("The target does not support running in non-stop mode."));

  if (args != nullptr) {
    int async_exec = strip_bg_char(&args);
    if (async_exec && !target_can_async_p())
      error(_("Asynchronous execution not supported on this target."));
    if (!async_exec && target_can_async_p())
      async_disable_stdin();
    // Stripping may have left no arguments. "run &" therefore keeps those set earlier, while "run
    // a b &" replaces them with "a b".
    if (args != nullptr)
      set_inferior_args(args);
  }

  if (from_tty) {
    ui_out_field_string(uiout, nullptr, "Starting program");
    ui_out_text(uiout, ": ");
    if (exec_file != nullptr)
      ui_out_field_string(uiout, "execfile", exec_file);
    ui_out_spaces(uiout, 1);
    ui_out_field_string(uiout, "infargs", get_inferior_args());
    ui_out_text(uiout, "\n");
    ui_out_flush(uiout);
  }

  target_create_inferior(exec_file, get_inferior_args(),
                         environ_vector(current_inferior()->environment), from_tty);

  // Static because the cleanup keeps its address and, after an error, may run when this function's
  // frame is already gone.
  static ptid_t ts_ptid;
  // In non-stop mode just the new thread's state is settled; otherwise minus_one_ptid covers every
  // thread.
  ts_ptid = non_stop ? inferior_ptid : minus_one_ptid;
  // If anything up to proceed throws, this brings the thread state shown to the user back in line
  // with what the threads are doing. A successful start discards it, as the program is then
  // rightly shown as running or already stopped.
  cleanup *old_chain = make_cleanup(finish_thread_state_cleanup, &ts_ptid);

  post_create_inferior(&current_target, 0);
  // Resumes at the present pc with TARGET_SIGNAL_0, so that the signal of the startup stop is not
  // passed on to the program.
  proceed(regcache_read_pc(get_current_regcache()), TARGET_SIGNAL_0, 0);
  discard_cleanups(old_chain);
}

static void run_command(char *args, int from_tty) { run_command_1(args, from_tty, 0); }

static void start_command(char *args, int from_tty) { run_command_1(args, from_tty, 1); }

static void run_no_args_command(char *, int) { set_inferior_args(""); }

// ---- continue ----

static int proceed_thread_callback(thread_info *tp, void *) {
  if (!is_stopped(tp->ptid))
    return 0;
  // clear_proceed_status and proceed act on the selected thread, so the switch has to come first.
  // The caller restores the user's selection afterwards.
  switch_to_thread(tp->ptid);
  clear_proceed_status();
  proceed(static_cast<CORE_ADDR>(-1), TARGET_SIGNAL_DEFAULT, 0);
  return 0;
}

void continue_1(int all_threads) {
  ERROR_NO_INFERIOR();
  ensure_not_tfind_mode();
  // With all threads asked for, the selected thread may be running or even gone: each thread is
  // judged by itself in the callback, so the checks on the selected thread are made just in the
  // other branch.
  if (non_stop && all_threads) {
    cleanup *old_chain = make_cleanup_restore_current_thread();
    iterate_over_threads(proceed_thread_callback, nullptr);
    do_cleanups(old_chain);
  } else {
    ensure_valid_thread();
    ensure_not_running();
    clear_proceed_status();
    proceed(static_cast<CORE_ADDR>(-1), TARGET_SIGNAL_DEFAULT, 0);
  }
}

// "continue N" ignores the breakpoint N - 1 more times; a count below 1 is
// no count at all, and none is large enough to overflow.
static LONGEST ignore_from_count(LONGEST count) { return count < 1 ? 0 : count - 1; }

static void continue_command(char *args, int from_tty) {
  int all_threads = 0;
  ERROR_NO_INFERIOR();
  // Stripped before "-a" is looked for, so "continue -a &" first becomes "-a" and then, with the
  // option skipped, no argument at all.
  int async_exec = strip_bg_char(&args);
  check_background(async_exec);

  if (args != nullptr && std::strncmp(args, "-a", 2) == 0) {
    all_threads = 1;
    args += 2;
    if (*args == '\0')
      args = nullptr;
  }
  if (!non_stop && all_threads)
    error(_("`-a' is meaningless in all-stop mode."));
  // Text left after the option is taken as a count: "-a 3" leaves " 3" and is refused, since an
  // ignore count belongs to the stop of a single thread.
  if (args != nullptr && all_threads)
    error(_("Can't resume all threads and specify proceed count simultaneously."));

  if (args != nullptr) {
    bpstat *bs = nullptr;
    int num, stat;
    int stopped = 0;
    thread_info *tp;
    // The count applies to the breakpoints of one stop. In non-stop mode that is the selected
    // thread's; in all-stop mode it is that of the thread which reported the last event, even if
    // the user has since selected another.
    if (non_stop) {
      tp = find_thread_ptid(inferior_ptid);
    } else {
      ptid_t last_ptid;
      target_waitstatus ws;
      get_last_target_status(&last_ptid, &ws);
      tp = find_thread_ptid(last_ptid);
    }
    if (tp != nullptr)
      bs = static_cast<bpstat *>(tp->stop_bpstat);
    // Each call yields the next breakpoint of the stop, and 0 ends the list. A negative result has
    // no usable number and is passed over without ending the loop.
    while ((stat = bpstat_num(&bs, &num)) != 0)
      if (stat > 0) {
        // "continue 3" sets an ignore count of 2, so the third hit from here stops. A count too
        // large for an int is clamped by the saturating conversion, not wrapped to a small or
        // negative one.
        set_ignore_count(num, longest_to_int_saturated(ignore_from_count(parse_and_eval_long(args))),
                         from_tty);
        if (from_tty)
          printf_filtered("  ");
        stopped = 1;
      }
    if (!stopped && from_tty)
      printf_filtered("Not stopped at any breakpoint; argument ignored.\n");
  }

  clear_proceed_status();
  if (from_tty)
    printf_filtered(_("Continuing.\n"));
  continue_1(all_threads);
}

// ---- step, next, stepi, nexti ----

struct step_1_continuation_args {
  // Steps left, including the one in progress: the continuation of a step started with 3 asks for
  // 2 more.
  int count;
  int skip_subroutines;
  int single_inst;
  // Thread number the longjmp breakpoint was set for, copied here because step_1's variable may
  // hold another command's thread by the time the continuation runs.
  int thread;
};

// Declared ahead because step_once and step_1_continuation need each other: one queues the
// continuation, the other starts the next step.
static int step_once(int skip_subroutines, int single_inst, int count, int thread);

static void delete_longjmp_breakpoint_cleanup(void *arg) {
  delete_longjmp_breakpoint(*static_cast<int *>(arg));
}

// Runs at the stop of each asynchronous step. For "step 3" the continuations carry 3, 2 and 1; the
// first two start another step, and the last finds step_multi clear and drops the longjmp
// breakpoint.
static void step_1_continuation(void *arg) {
  auto *a = static_cast<step_1_continuation_args *>(arg);
  if (target_has_execution) {
    thread_info *tp = inferior_thread();
    // step_multi says more steps are wanted, stop_step that this one ended by itself. A breakpoint
    // or signal on the way leaves stop_step clear and so ends the whole count.
    if (tp->step_multi && tp->stop_step) {
      // There are more steps to do and this one finished; the next one
      // adds a new continuation of its own.
      if (step_once(a->skip_subroutines, a->single_inst, a->count - 1, a->thread))
        return;
    }
    // Reached when the count is used up or cut short. Clearing the flag keeps a later stop from
    // being taken for one in the middle of a counted step.
    tp->step_multi = 0;
  }
  // The same test under which step_1 set the breakpoint. A plain stepi sets none and so has none
  // to delete.
  if (!a->single_inst || a->skip_subroutines)
    delete_longjmp_breakpoint(a->thread);
}

static void step_1_continuation_free(void *arg) { delete static_cast<step_1_continuation_args *>(arg); }

// The address range of the source line at PC; 0 without line information.
static int pc_line_pc_range(CORE_ADDR pc, CORE_ADDR *start, CORE_ADDR *end) {
  symtab_and_line sal = find_pc_line(pc, 0);
  *start = sal.pc;
  *end = sal.end;
  // step_once does not use this result; it tests the end address, which is 0 when the pc has no
  // line.
  return sal.symtab != nullptr;
}

// Returns 1 when the step was started asynchronously (a continuation will
// finish it), 0 otherwise.
static int step_once(int skip_subroutines, int single_inst, int count, int thread) {
  // "step 0" lands here on an async target: nothing is started, and the 0 tells step_1 to run its
  // cleanups at once.
  if (count <= 0)
    return 0;
  // Run control ends a stepi without comparing frames or lines, and only
  // the last one's stop is shown, with its frame compared to the one it
  // started in: the steps before it need neither, nor frame 0 at all.
  bool quiet_stepi = single_inst && !skip_subroutines && count > 1 && !debug_infrun;
  // A null frame is harmless below, because a quiet stepi skips both set_step_info and the branch
  // for source lines, the two places that use it.
  frame_record *frame = quiet_stepi ? nullptr : get_current_frame();
  thread_info *tp = inferior_thread();
  // Wipes what the last command left in the thread, so it must precede the frame, range and
  // step-over settings made below.
  clear_proceed_status();
  if (!quiet_stepi)
    set_step_info(frame, find_frame_sal_of(frame));

  if (!single_inst) {
    CORE_ADDR pc = get_frame_pc(frame);
    // The pc can already be at the first instruction of an inlined body while the user is still
    // shown the caller. "next" does not enter this branch and steps over the body as it would over
    // a call.
    if (!skip_subroutines && inline_skipped_frames(inferior_ptid)) {
      // A step into an inline callee moves only the frame view.
      step_into_inline_frame(inferior_ptid);
      if (count > 1)
        return step_once(skip_subroutines, single_inst, count - 1, thread);
      // The program was never resumed, so no stop event will follow; the new position has to be
      // announced from here.
      normal_stop();
      return 0;
    }
    pc_line_pc_range(pc, &tp->step_range_start, &tp->step_range_end);
    if (tp->step_range_end == 0 && step_stop_if_no_debug) {
      // The range 1 to 1 contains no real pc and is the same mark stepi uses below: stop after one
      // instruction.
      tp->step_range_start = tp->step_range_end = 1;
    } else if (tp->step_range_end == 0) {
      const char *name;
      // Without line information the whole function becomes the range, so the step goes on until
      // the function is left. If even its bounds are unknown there is no range to step in, and the
      // command is refused before anything is resumed.
      if (find_pc_partial_function(pc, &name, &tp->step_range_start, &tp->step_range_end) == 0)
        error(_("Cannot find bounds of current function"));
      target_terminal_ours();
      printf_filtered(_("Single stepping until exit from function %s,\n"
                        "which has no line number information.\n"),
                      name);
    }
  } else {
    tp->step_range_start = tp->step_range_end = 1;
    // stepi has to follow a call into its callee. nexti skips this and gets STEP_OVER_ALL below; a
    // plain step keeps the setting clear_proceed_status left.
    if (!skip_subroutines)
      tp->step_over_calls = STEP_OVER_NONE;
  }
  if (skip_subroutines)
    tp->step_over_calls = STEP_OVER_ALL;

  // Set before resuming, because the code that handles the stop reads it. It is 0 for the last
  // step, which is how both step_1's loop and the continuation learn that the count is done.
  tp->step_multi = count > 1;
  proceed(static_cast<CORE_ADDR>(-1), TARGET_SIGNAL_DEFAULT, 1);

  // The program may have ended inside proceed, and then there is no thread to hang a continuation
  // on. The thread is looked up again below for the same reason, not taken from tp.
  if (target_can_async_p() && target_has_execution && !ptid_equal(inferior_ptid, null_ptid)) {
    auto *args = new step_1_continuation_args{count, skip_subroutines, single_inst, thread};
    add_intermediate_continuation(inferior_thread(), step_1_continuation, args,
                                  step_1_continuation_free);
    return 1;
  }
  // On a synchronous target proceed has already waited for the stop, so the caller can look at the
  // thread's flags directly.
  return 0;
}

// Breakpoints can be taken out of a live program only, and in always-inserted mode they are meant
// to stay.
static void remove_breakpoints_cleanup(void *) {
  if (!breakpoints_always_inserted_mode() && target_has_execution)
    remove_breakpoints();
}

static void step_1(int skip_subroutines, int single_inst, char *count_string) {
  resuming_preconditions();
  int async_exec = strip_bg_char(&count_string);
  check_background(async_exec);

  // The count is evaluated after the '&' is gone, as it may be any expression; one beyond the
  // range of int is clamped.
  int count =
      count_string != nullptr ? longest_to_int_saturated(parse_and_eval_long(count_string)) : 1;
  // Static because the cleanup below stores its address, and an error can run that cleanup after
  // this function has been left.
  static int thread;
  // A do-nothing cleanup that marks the start of the chain. The real ones are added conditionally,
  // and this one pointer runs or discards whichever of them exist.
  cleanup *cleanups = make_cleanup(null_cleanup, nullptr);
  // A step that runs over calls may never come back to the line if a callee jumps out with
  // longjmp; the breakpoint catches that. stepi stops after one instruction anyway and does
  // without.
  if (!single_inst || skip_subroutines) {
    thread = in_thread_list(inferior_ptid) ? pid_to_thread_id(inferior_ptid) : -1;
    set_longjmp_breakpoint(thread);
    make_cleanup(delete_longjmp_breakpoint_cleanup, &thread);
  }

  if (!target_can_async_p()) {
    // Between the steps the breakpoints stay in (see normal_stop), and so
    // do a target's own signal handlers.
    make_cleanup(remove_breakpoints_cleanup, nullptr);
    wait_handlers_hold hold;
    // A program without a frame 0 to show is refused before its first
    // step, also when no step needs the frame.
    get_current_frame();
    for (; count > 0; count--) {
      step_once(skip_subroutines, single_inst, count, thread);
      // The program may have exited during the step. This has to be tested before inferior_thread,
      // which needs a live thread.
      if (!target_has_execution || ptid_equal(inferior_ptid, null_ptid))
        break;
      thread_info *tp = inferior_thread();
      // In "step 3" the rounds with 3 and 2 left have step_multi set and go on; the round with 1
      // left has it clear and ends here. A breakpoint hit in an earlier round ends the loop too,
      // as stop_step is then 0.
      if (!tp->stop_step || !tp->step_multi) {
        tp->step_multi = 0;
        break;
      }
    }
    // Takes out the breakpoints that were left in between steps and deletes the longjmp
    // breakpoint. An error thrown in the loop leaves both cleanups on the chain.
    do_cleanups(cleanups);
  } else {
    // The longjmp breakpoint stays until the last step's continuation.
    if (step_once(skip_subroutines, single_inst, count, thread))
      discard_cleanups(cleanups);
    else
      do_cleanups(cleanups);
  }
}

// The four commands differ in two flags: the first says whether calls are stepped over, the second
// whether the unit is an instruction or a source line.
static void step_command(char *count_string, int) { step_1(0, 0, count_string); }
static void next_command(char *count_string, int) { step_1(1, 0, count_string); }
static void stepi_command(char *count_string, int) { step_1(0, 1, count_string); }
static void nexti_command(char *count_string, int) { step_1(1, 1, count_string); }

// ---- until and advance ----

static void until_next_command(int) {
  frame_record *frame = get_current_frame();
  thread_info *tp = inferior_thread();
  clear_proceed_status();
  // Records the frame and line the command began in, which the stepping logic compares with to
  // decide when a new line has been reached.
  set_step_info(frame, find_frame_sal_of(frame));

  CORE_ADDR pc = get_frame_pc(frame);
  symbol *func = find_pc_function(pc);
  if (func == nullptr) {
    minimal_symbol *msymbol = lookup_minimal_symbol_by_pc(pc);
    if (msymbol == nullptr)
      error(_("Execution is not within a known function."));
    // Without debug information the range runs from the function's start up to the current pc, so
    // a jump back into code already passed keeps the step going.
    tp->step_range_start = SYMBOL_VALUE_ADDRESS(msymbol);
    tp->step_range_end = pc;
  } else {
    symtab_and_line sal = find_pc_line(pc, 0);
    // The range runs from the function's start, not the line's, to the end of the current line.
    // With a function at 0x100, a line ending at 0x140 and the pc at 0x130, a loop jumping back to
    // 0x110 stays inside and stepping continues until the loop is left.
    tp->step_range_start = BLOCK_START(SYMBOL_BLOCK_VALUE(func));
    tp->step_range_end = sal.end;
  }
  tp->step_over_calls = STEP_OVER_ALL;
  tp->step_multi = 0;
  proceed(static_cast<CORE_ADDR>(-1), TARGET_SIGNAL_DEFAULT, 1);
}

static void until_command(char *arg, int from_tty) {
  resuming_preconditions();
  int async_exec = strip_bg_char(&arg);
  check_background(async_exec);
  // Tested after stripping, so "until &" is the form without a location, run in the background.
  if (arg != nullptr)
    until_break_command(arg, from_tty, 0);
  else
    until_next_command(from_tty);
}

static void advance_command(char *arg, int from_tty) {
  resuming_preconditions();
  if (arg == nullptr)
    error_no_arg(_("a location"));
  int async_exec = strip_bg_char(&arg);
  check_background(async_exec);
  until_break_command(arg, from_tty, 1);
}

// ---- finish ----

// The value the finished function returned, read from the registers saved
// at the stop as the architecture's calling convention places it.
void print_return_value(type *func_type, type *value_type) {
  // The registers saved at the stop are used, not the live ones, so the value is that of the
  // moment the function returned.
  kvtarch *arch = get_regcache_arch(stop_registers);
  value_type = check_typedef(value_type);
  // Callers must sort out void functions first, as finish_command_continuation does; typedefs are
  // resolved here before the test, so a typedef of void counts as void.
  kvt_assert(TYPE_CODE(value_type) != TYPE_CODE_VOID);
  value *val = nullptr;
  // A class the language returns through a hidden pointer never comes
  // back in registers, however small it is.
  enum return_value_convention conv =
      language_pass_by_reference(value_type)
          ? RETURN_VALUE_STRUCT_CONVENTION
          : kvtarch_return_value(arch, func_type, value_type, nullptr, nullptr, nullptr);
  switch (conv) {
  case RETURN_VALUE_REGISTER_CONVENTION:
  case RETURN_VALUE_ABI_RETURNS_ADDRESS:
  case RETURN_VALUE_ABI_PRESERVES_ADDRESS:
    // The call above passed null buffers and just asked for the convention. This second call
    // copies the bytes out of the saved registers into the new value.
    val = allocate_value(value_type);
    kvtarch_return_value(arch, func_type, value_type, stop_registers, value_contents_raw(val),
                         nullptr);
    break;
  // No value is read: the registers at the stop do not reliably say where the structure was put.
  // val stays null and the type alone is reported below.
  case RETURN_VALUE_STRUCT_CONVENTION:
    break;
  default:
    internal_error(KVT_MODULE, __LINE__, _("bad switch"));
  }
  if (val != nullptr) {
    ui_out_stream *stb = ui_out_stream_new(uiout);
    // Printing a value can fail halfway, for instance on unreadable memory; the cleanup frees the
    // stream then as well.
    cleanup *old = make_cleanup_ui_out_stream_delete(stb);
    ui_out_text(uiout, "Value returned is ");
    // Recording puts the value in the history and yields its number, so the first one shows as $1
    // and can be used in later expressions.
    ui_out_field_fmt(uiout, "kvt-result-var", "$%d", record_latest_value(val));
    ui_out_text(uiout, " = ");
    value_print_options opts;
    get_raw_print_options(&opts);
    value_print(val, stb->stream, &opts);
    ui_out_field_stream(uiout, "return-value", stb);
    ui_out_text(uiout, "\n");
    do_cleanups(old);
  } else {
    // The type as a declaration names it: a C structure has no name of
    // its own, only the tag ("struct crate").
    ui_out_stream *stb = ui_out_stream_new(uiout);
    cleanup *old = make_cleanup_ui_out_stream_delete(stb);
    type_print(value_type, "", stb->stream, -1);
    ui_out_text(uiout, "Value returned has type: ");
    ui_out_field_stream(uiout, "return-type", stb);
    do_cleanups(old);
    ui_out_text(uiout, ".");
    ui_out_text(uiout, " Cannot determine contents\n");
  }
}

// What a breakpoint's condition runs while the program goes to the
// caller may delete the breakpoint or drop the function's symbols.
struct finish_command_continuation_args {
  // The breakpoint at the return address. The pointer inside is tested for null before use, since
  // the breakpoint can be deleted before the stop comes.
  breakpoint_hold bp;
  symbol *function;
  // Count of symbol storage releases when the finish began. If it has changed by the stop, the
  // function pointer may refer to freed memory and is dropped unread.
  unsigned long frees;
  finish_command_continuation_args(breakpoint *b, symbol *f)
      : bp(b), function(f), frees(objfile_storage_frees()) {}
};

static void finish_command_continuation(void *arg) {
  auto *a = static_cast<finish_command_continuation_args *>(arg);
  bpstat *bs = nullptr;
  if (a->frees != objfile_storage_frees())
    a->function = nullptr;
  // The continuation can also run after the program has exited or with the thread not stopped.
  // There is then no value to show, but the breakpoint is still deleted at the end.
  if (!ptid_equal(inferior_ptid, null_ptid) && target_has_execution &&
      is_stopped(inferior_ptid)) {
    thread_info *tp = inferior_thread();
    bs = static_cast<bpstat *>(tp->stop_bpstat);
    // A value exists only if the stop is at the finish breakpoint. Stopping earlier, say at a
    // breakpoint inside the function, prints none, and neither does a function without symbols.
    if (a->bp.bp != nullptr && bpstat_find_breakpoint(bs, a->bp.bp) != nullptr &&
        a->function != nullptr) {
      type *value_type = TYPE_TARGET_TYPE(SYMBOL_TYPE(a->function));
      if (value_type == nullptr)
        internal_error(KVT_MODULE, __LINE__, _("finish_command: function has no target type"));
      if (TYPE_CODE(check_typedef(value_type)) != TYPE_CODE_VOID) {
        // A value that cannot be read or printed is reported and then forgotten: an error leaving
        // here would skip both the observers and the deletion of the breakpoint.
        kvt_exception e = kvt_catch(uiout, mask_error, [&] {
          print_return_value(SYMBOL_TYPE(a->function), value_type);
        });
        if (e.reason < 0)
          exception_print(kvt_stderr, e);
      }
    }
    // Observers are told after the value has been printed and recorded. finish_backward clears
    // proceed_to_finish, so this applies to forward finishes.
    if (bs != nullptr && tp->proceed_to_finish) {
      bpstat_hold held(bs);
      observer_notify_normal_stop(bs, 1);
    }
  }
  a->bp.delete_held();
}

static void finish_command_continuation_free(void *arg) {
  delete static_cast<finish_command_continuation_args *>(arg);
}

static void finish_forward(symbol *function, frame_record *frame) {
  kvtarch *arch = get_frame_arch(frame);
  thread_info *tp = inferior_thread();
  symtab_and_line sal = find_pc_line(get_frame_pc(frame), 0);
  // The lookup gives the start of the caller's line, but the function returns into the middle of
  // it. The breakpoint must sit at the exact resume address or it would be missed.
  sal.pc = get_frame_pc(frame);
  // Tied to the caller's frame: if the function is recursive, an inner call returning to the same
  // address belongs to another frame and does not end the command.
  breakpoint *b = set_momentary_breakpoint_at(arch, sal.pc, sal.section, nullptr,
                                              get_stack_frame_id(frame), bp_finish);
  breakpoint_hold held(b);
  // Guards the breakpoint until the continuation has been added. From then on the continuation
  // deletes it, so the cleanup is discarded to avoid deleting it twice.
  cleanup *old_chain = make_cleanup_delete_breakpoint(b);
  tp->proceed_to_finish = 1;
  auto *cargs = new finish_command_continuation_args(b, function);
  add_continuation(tp, finish_command_continuation, cargs, finish_command_continuation_free);
  discard_cleanups(old_chain);
  // Taken before resuming, because tp may be freed while the program runs. The serial tells this
  // thread from a later one that got the same ptid.
  ptid_t ptid = tp->ptid;
  unsigned long serial = tp->serial;
  kvt_exception e = kvt_catch(uiout, mask_all, [] {
    proceed(static_cast<CORE_ADDR>(-1), TARGET_SIGNAL_DEFAULT, 0);
  });
  if (e.reason < 0) {
    // The continuation owns the breakpoint: dropping it deletes nothing,
    // so delete it here.  The thread may have gone with the program.
    if (thread_info *live = find_thread_serial(ptid, serial))
      discard_all_continuations_thread(live);
    held.delete_held();
    throw_exception(e);
  }
  // proceed has waited for the stop here, so the continuation is run at once; on an async target
  // it runs later, when the stop event arrives.
  if (!target_can_async_p())
    do_all_continuations();
}

static void finish_backward(symbol *function) {
  thread_info *tp = inferior_thread();
  CORE_ADDR pc = get_frame_pc(get_current_frame());
  CORE_ADDR func_addr;
  if (find_pc_partial_function(pc, nullptr, &func_addr, nullptr) == 0)
    internal_error(KVT_MODULE, __LINE__, _("Finish: couldn't find function."));
  symtab_and_line sal = find_pc_line(func_addr, 0);
  // Running back to the call yields no return value, so the stop is handled as an ordinary one.
  tp->proceed_to_finish = 0;
  // Two moves: run back to the function's first instruction, then step one instruction further
  // back into the caller. When the pc is at the start already, the first move is left out.
  if (sal.pc != pc) {
    frame_record *frame = get_selected_frame(nullptr);
    kvtarch *arch = get_frame_arch(frame);
    breakpoint *b = set_momentary_breakpoint_at(arch, sal.pc, sal.section, nullptr,
                                                get_stack_frame_id(frame), bp_breakpoint);
    breakpoint_hold held(b);
    cleanup *old_chain = make_cleanup_delete_breakpoint(b);
    ptid_t ptid = tp->ptid;
    unsigned long serial = tp->serial;
    proceed(static_cast<CORE_ADDR>(-1), TARGET_SIGNAL_DEFAULT, 0);
    // The thread is looked up again by ptid and serial, since it may have ended during the run and
    // the old pointer would dangle.
    tp = find_thread_serial(ptid, serial);
    // Worked out before the cleanup below deletes the breakpoint that is being searched for.
    int at_bp = tp != nullptr && held.bp != nullptr &&
                bpstat_find_breakpoint(static_cast<bpstat *>(tp->stop_bpstat), held.bp) != nullptr;
    do_cleanups(old_chain);
    if (tp == nullptr)
      return;
    // Something else stopped the program on the way, such as another breakpoint. The user is left
    // there, and the last step back is not made.
    if (!at_bp)
      return;
  }
  // An instruction-sized range, as for stepi: one step backward from the entry point arrives at
  // the call itself.
  tp->step_range_start = tp->step_range_end = 1;
  proceed(static_cast<CORE_ADDR>(-1), TARGET_SIGNAL_DEFAULT, 1);
  (void)function;
}

static void finish_command(char *arg, int from_tty) {
  ERROR_NO_INFERIOR();
  ensure_not_tfind_mode();
  ensure_valid_thread();
  ensure_not_running();
  int async_exec = strip_bg_char(&arg);
  // A backward finish has to wait for its first stop before making the second move, so it cannot
  // be handed to the background.
  if (async_exec && execution_direction == EXEC_REVERSE)
    error(_("Asynchronous 'finish' not supported in reverse."));
  check_background(async_exec);
  if (arg != nullptr)
    error(_("The \"finish\" command does not take any arguments."));

  // Works from the selected frame, not the innermost one: after "up", finish runs until that outer
  // function returns.
  frame_record *frame = get_prev_frame(get_selected_frame(_("No selected frame.")));
  if (frame == nullptr)
    error(_("\"finish\" not meaningful in the outermost frame."));
  // Where the caller resumes, before anything is announced or changed: a
  // caller that cannot be read ends the command here.
  get_frame_pc(frame);
  if (get_frame_type(get_selected_frame(nullptr)) != INLINE_FRAME)
    get_stack_frame_id(frame);
  // Comes after the checks, so a refused finish leaves the thread's state as it was, and before
  // the step and finish fields are set, which it would wipe.
  clear_proceed_status();

  thread_info *tp = inferior_thread();
  if (get_frame_type(get_selected_frame(_("No selected frame."))) == INLINE_FRAME) {
    // An inlined function has no return address to put a breakpoint at, so it is left by stepping,
    // with the caller's frame recorded as the goal. The empty line entry keeps the caller's own
    // line from being taken for the starting one. No return value is printed on this path.
    symtab_and_line empty_sal;
    init_sal(&empty_sal);
    set_step_info(frame, empty_sal);
    tp->step_range_start = tp->step_range_end = get_frame_pc(frame);
    tp->step_over_calls = STEP_OVER_ALL;
    if (from_tty) {
      printf_filtered(_("Run till exit from "));
      print_stack_frame(get_selected_frame(_("No selected frame.")), 1, LOCATION);
    }
    proceed(static_cast<CORE_ADDR>(-1), TARGET_SIGNAL_DEFAULT, 1);
    return;
  }

  // Null when the function has no symbols; the finish still works but shows no value.
  symbol *function = find_pc_function(get_frame_pc(get_selected_frame(nullptr)));
  if (from_tty) {
    if (execution_direction == EXEC_REVERSE)
      printf_filtered(_("Run back to call of "));
    else
      printf_filtered(_("Run till exit from "));
    print_stack_frame(get_selected_frame(_("No selected frame.")), 1, LOCATION);
  }
  if (execution_direction == EXEC_REVERSE)
    finish_backward(function);
  else
    finish_forward(function, frame);
}

// ---- jump and signal ----

static void jump_command(char *arg, int from_tty) {
  resuming_preconditions();
  int async_exec = strip_bg_char(&arg);
  // check_background is not used here because it would give up stdin at once, and the questions
  // below still need an answer from the user.
  if (async_exec && !target_can_async_p())
    error(_("Asynchronous execution not supported on this target."));
  if (arg == nullptr)
    error_no_arg(_("starting address"));

  char *p = arg;
  symtab_and_line sal;
  init_sal(&sal);
  int has_symtab = 0;
  // The location must resolve to exactly one place, as the program can continue at just one
  // address.
  if (decode_location(&p, &sal.pc, &sal.line, &has_symtab) != 1)
    error(_("Unreasonable jump request"));
  if (!has_symtab && sal.pc == 0)
    error(_("No source file has been specified."));

  symbol *fn = get_frame_function(get_current_frame());
  symbol *sfn = find_pc_function(sal.pc);
  // The stack frame stays that of the present function, so code elsewhere would find the wrong
  // locals and return address. Without symbols for the current function there is nothing to
  // compare, and no question is asked.
  if (fn != nullptr && sfn != fn) {
    if (!query(_("Line %d is not in `%s'.  Jump anyway? "), sal.line, SYMBOL_PRINT_NAME(fn)))
      error(_("Not confirmed."));
  }
  if (sfn != nullptr) {
    obj_section *section = find_pc_overlay(sal.pc);
    // An overlay that is not mapped has other code, or none, at its run address, so the jump would
    // execute something else.
    if (section_is_overlay(section) && !section_is_mapped(section) &&
        !query(_("WARNING!!!  Destination is in unmapped overlay!  Jump anyway? ")))
      error(_("Not confirmed."));
  }

  CORE_ADDR addr = sal.pc;
  if (from_tty) {
    printf_filtered(_("Continuing at "));
    fputs_filtered(paddress(target_addr_bit(), addr), kvt_stdout);
    printf_filtered(".\n");
  }
  // All questions have been answered by now, so stdin can be given up for a foreground jump.
  if (!async_exec && target_can_async_p())
    async_disable_stdin();
  clear_proceed_status();
  // Resumes at the new address and drops any signal from the last stop, which belonged to the code
  // being left.
  proceed(addr, TARGET_SIGNAL_0, 0);
}

static void go_command(char *line_no, int from_tty) {
  if (line_no == nullptr || *line_no == '\0') {
    printf_filtered(_("Usage: go <location>\n"));
    return;
  }
  // The breakpoint has to be in place before the jump, which resumes the program at once.
  tbreak_command(line_no, from_tty);
  jump_command(line_no, from_tty);
}

static void signal_command(char *signum_exp, int from_tty) {
  dont_repeat();
  resuming_preconditions();
  int async_exec = strip_bg_char(&signum_exp);
  check_background(async_exec);
  if (signum_exp == nullptr)
    error_no_arg(_("signal number"));

  // Names are tried first and anything unknown is evaluated as a number, so both "signal SIGINT"
  // and "signal 2" work.
  enum target_signal oursig = target_signal_from_name(signum_exp);
  if (oursig == TARGET_SIGNAL_UNKNOWN) {
    int num = longest_to_int_saturated(parse_and_eval_long(signum_exp));
    // 0 is handled apart because it is no signal number: it means continuing without any signal,
    // even if the program stopped with one.
    oursig = num == 0 ? TARGET_SIGNAL_0 : target_signal_from_command(num);
  }
  if (from_tty) {
    if (oursig == TARGET_SIGNAL_0)
      printf_filtered(_("Continuing with no signal.\n"));
    else
      printf_filtered(_("Continuing with signal %s.\n"), target_signal_to_name(oursig));
  }
  clear_proceed_status();
  proceed(static_cast<CORE_ADDR>(-1), oursig, 0);
}

// ---- interrupt ----

void interrupt_target_1(int all_threads) {
  ptid_t ptid = all_threads ? minus_one_ptid : inferior_ptid;
  target_stop(ptid);
  // In non-stop mode the threads are marked as stopped on request. The resume loop in
  // attach_command_post_wait looks at this mark and leaves such threads stopped.
  if (non_stop)
    set_stop_requested(ptid, 1);
}

static void interrupt_target_command(char *args, int) {
  // On a synchronous target no command is read while the program runs, so there is nothing to
  // interrupt.
  if (!target_can_async_p())
    return;
  dont_repeat();
  int all_threads = 0;
  if (args != nullptr && std::strncmp(args, "-a", 2) == 0)
    all_threads = 1;
  if (!non_stop && all_threads)
    error(_("-a is meaningless in all-stop mode."));
  interrupt_target_1(all_threads);
}

// ---- attach, detach, disconnect, kill ----

struct attach_command_continuation_args {
  // Copy owned by this struct and freed with it, as the command line it came from is gone by the
  // time the process stops.
  char *args;
  int from_tty;
  // Nonzero if the process is to run on after the attach instead of being shown stopped.
  int async_exec;
};

static void attach_command_post_wait(char *args, int from_tty, int async_exec) {
  inferior *inf = current_inferior();
  // Ends the quiet mode set while waiting for the attach stop, so that later stops are announced
  // again.
  inf->stop_soon = NO_STOP_QUIETLY;

  char *exec_file = get_exec_file(0);
  if (exec_file != nullptr) {
    reopen_exec_file();
    reread_symbols();
  } else if (current_target.to_pid_to_exec_file != nullptr) {
    // With no executable chosen by the user, the target is asked which file the process runs. If
    // it knows, that file supplies both the code and the symbols.
    char *file = current_target.to_pid_to_exec_file(ptid_get_pid(inferior_ptid));
    if (file != nullptr) {
      exec_file_attach(file, from_tty);
      symbol_file_add_main(file, from_tty);
    }
  }
  // The target finishes its own part first; after that the common setup may read registers,
  // libraries and breakpoints.
  current_target.to_post_attach(ptid_get_pid(inferior_ptid));
  post_create_inferior(&current_target, from_tty);
  target_terminal_inferior();

  if (async_exec) {
    if (non_stop) {
      cleanup *old_chain = make_cleanup_restore_current_thread();
      // Resumes the threads of this process that stopped merely because of the attach; one with a
      // signal of its own or a requested stop is left for the user. switch_to_thread changes
      // inferior_ptid inside the loop, but to a thread of the same process, so the comparison of
      // pids still holds.
      for (thread_info *tp = thread_list; tp != nullptr; tp = tp->next)
        if (ptid_get_pid(tp->ptid) == ptid_get_pid(inferior_ptid) && is_stopped(tp->ptid) &&
            !is_executing(tp->ptid) && !tp->stop_requested &&
            tp->stop_signal == TARGET_SIGNAL_0) {
          switch_to_thread(tp->ptid);
          clear_proceed_status();
          proceed(static_cast<CORE_ADDR>(-1), TARGET_SIGNAL_DEFAULT, 0);
        }
      do_cleanups(old_chain);
    } else if (inferior_thread()->stop_signal == TARGET_SIGNAL_0) {
      clear_proceed_status();
      proceed(static_cast<CORE_ADDR>(-1), TARGET_SIGNAL_DEFAULT, 0);
    }
  } else {
    // The attach gave up stdin on an async target; it is handed back before the stop is shown.
    if (target_can_async_p())
      async_enable_stdin();
    // A foreground attach in non-stop mode leaves the whole process stopped, not just the thread
    // that reported first.
    if (non_stop)
      target_stop(pid_to_ptid(ptid_get_pid(inferior_ptid)));
    normal_stop();
    if (deprecated_attach_hook != nullptr)
      deprecated_attach_hook();
  }
  (void)args;
}

static void attach_command_continuation(void *arg) {
  auto *a = static_cast<attach_command_continuation_args *>(arg);
  attach_command_post_wait(a->args, a->from_tty, a->async_exec);
}

static void attach_command_continuation_free(void *arg) {
  auto *a = static_cast<attach_command_continuation_args *>(arg);
  xfree(a->args);
  delete a;
}

static void async_enable_stdin_cleanup(void *) { async_enable_stdin(); }

void attach_command(char *args, int from_tty) {
  dont_repeat();
  if (target_has_execution) {
    // The old program goes only with the user's consent; refusing ends the command with nothing
    // changed.
    if (query(_("A program is being debugged already.  Kill it? ")))
      target_kill();
    else
      error(_("Not killed."));
  }
  target_pre_inferior(from_tty);
  if (non_stop && !target_supports_non_stop())
    error(_("Cannot attach to this target in non-stop mode"));

  int async_exec = 0;
  cleanup *back_to = make_cleanup(null_cleanup, nullptr);
  if (args != nullptr) {
    async_exec = strip_bg_char(&args);
    if (async_exec && !target_can_async_p())
      error(_("Asynchronous execution not supported on this target."));
  }
  if (!async_exec && target_can_async_p()) {
    async_disable_stdin();
    // Gives stdin back if the attach fails. On success the cleanup is discarded, and
    // attach_command_post_wait does it at the right moment.
    make_cleanup(async_enable_stdin_cleanup, nullptr);
  }

  target_attach(args, from_tty);
  target_terminal_init();
  init_wait_for_inferior();
  clear_proceed_status();

  // In the background just the attached thread is stopped, enough to look at the process; in the
  // foreground every thread of the process is.
  if (non_stop) {
    if (async_exec)
      target_stop(inferior_ptid);
    else
      target_stop(pid_to_ptid(ptid_get_pid(inferior_ptid)));
  }

  // Some targets are ready as soon as the attach returns and have no stop to wait for; they go
  // straight to the common work at the end.
  if (!current_target.to_attach_no_wait) {
    // The stop caused by attaching is not news to the user and is kept quiet. It must be set
    // before any wait, and attach_command_post_wait resets it.
    current_inferior()->stop_soon = STOP_QUIETLY_NO_SIGSTOP;
    if (target_can_async_p()) {
      auto *a = new attach_command_continuation_args{xstrdup(args ? args : ""), from_tty,
                                                     async_exec};
      // Hung on the inferior, not on a thread, so it does not depend on which thread reports the
      // stop.
      add_inferior_continuation(attach_command_continuation, a, attach_command_continuation_free);
      discard_cleanups(back_to);
      return;
    }
    wait_for_inferior(0);
  }
  attach_command_post_wait(args, from_tty, async_exec);
  discard_cleanups(back_to);
}

void notice_new_inferior(ptid_t ptid, int leave_running, int from_tty) {
  cleanup *old_chain = make_cleanup(null_cleanup, nullptr);
  // With nothing selected before, there is no selection to return to, and the new thread stays
  // selected.
  if (!ptid_equal(inferior_ptid, null_ptid))
    make_cleanup_restore_current_thread();
  switch_to_thread(ptid);
  // The common work reads registers and memory, so a running thread is stopped first and the rest
  // waits for that stop. One already stopped is handled right away.
  if (is_executing(inferior_ptid)) {
    target_stop(inferior_ptid);
    current_inferior()->stop_soon = STOP_QUIETLY_REMOTE;
    if (target_can_async_p()) {
      // Passing non_stop as the background flag lets a thread that was running go on in non-stop
      // mode, while in all-stop mode the stop is shown to the user.
      auto *a = new attach_command_continuation_args{xstrdup(""), from_tty, non_stop};
      add_inferior_continuation(attach_command_continuation, a, attach_command_continuation_free);
      do_cleanups(old_chain);
      return;
    }
    wait_for_inferior(0);
  }
  // An array, as the parameter is a plain char pointer and a string literal is const.
  char empty[] = "";
  attach_command_post_wait(empty, from_tty, leave_running);
  do_cleanups(old_chain);
}

void detach_command(char *args, int from_tty) {
  dont_repeat();
  if (ptid_equal(inferior_ptid, null_ptid))
    error(_("The program is not being run."));
  // Tracing is wound up while the target can still be talked to.
  disconnect_tracing(from_tty);
  target_detach(args, from_tty);
  no_shared_libraries(nullptr, from_tty);
  // Another process may still be under debug, and its threads have to stay in the list.
  if (!have_inferiors())
    init_thread_list();
  if (deprecated_detach_hook != nullptr)
    deprecated_detach_hook();
}

static void disconnect_command(char *args, int from_tty) {
  dont_repeat();
  target_disconnect(args, from_tty);
  no_shared_libraries(nullptr, from_tty);
  // Disconnecting gives up the connection as a whole, so the thread list is cleared without asking
  // whether processes remain.
  init_thread_list();
  if (deprecated_detach_hook != nullptr)
    deprecated_detach_hook();
}

static void kill_command(char *, int) {
  if (ptid_equal(inferior_ptid, null_ptid))
    error(_("The program is not being run."));
  if (!query(_("Kill the program being debugged? ")))
    error(_("Not confirmed."));
  target_kill();
  if (!have_inferiors()) {
    init_thread_list();
    // A stack can remain after the kill if another target underneath, such as a core file, still
    // provides one; its frame is shown to tell the user what is being looked at now.
    if (target_has_stack) {
      printf_filtered(_("In %s,\n"), current_target.to_longname);
      print_stack_frame(get_selected_frame(nullptr), 1, SRC_AND_LOC);
    }
  }
  oxl_cache_close_all();
}

// Threads stop before a detach; with one thread at a time nothing is
// pending here.
void prepare_for_detach(void) {}

// Registers each command, then its alias.
void add_run_commands(std::span<const run_control_command> cmds) {
  for (const run_control_command &c : cmds) {
    // The name goes in before its alias, because the alias is attached to a command that must
    // already exist. The help text is translated here, at registration.
    add_com(c.name, class_run, c.func, _(c.doc));
    if (c.alias != nullptr)
      add_com_alias(c.alias, c.name, c.alias_class, c.abbrev);
  }
}

void _initialize_infcmd(void) {
  cmd_list_element *c;

  c = add_com("attach", class_run, attach_command,
              _("Attach to a process or file outside of KVT.\n"
                "This command attaches to another target, of the same type as your last\n"
                "\"target\" command (\"info files\" will show your target stack).\n"
                "The command may take as argument a process id or a device file.\n"
                "For a process id, you must have permission to send the process a signal,\n"
                "and it must have the same effective uid as the debugger.\n"
                "When using \"attach\" with a process id, the debugger finds the\n"
                "program running in the process, looking first in the current working\n"
                "directory, or (if not found there) using the source file search path\n"
                "(see the \"directory\" command).  You can also use the \"file\" command\n"
                "to specify the program, and to load its symbol table."));
  set_cmd_completer(c, filename_completer);

  add_prefix_cmd("detach", class_run, detach_command,
                 _("Detach a process or file previously attached.\n"
                   "If a process, it is no longer traced, and it continues its\n"
                   "execution.  If you were debugging a file, the file is closed and kvt\n"
                   "no longer accesses it."),
                 &detachlist, "detach ", 0, &cmdlist);
  add_com("disconnect", class_run, disconnect_command,
          _("Disconnect from a target.\n"
            "The target will wait for another debugger to connect.  Not all targets\n"
            "support this command."));

  add_com("signal", class_run, signal_command,
          _("Continue program giving it signal specified by the argument.\n"
            "An argument of \"0\" means continue program without giving it a signal."));

  // N_ merely marks the texts for translation, since a static table cannot hold the result of a
  // runtime lookup; add_run_commands does the translating.
  static const run_control_command commands[] = {
      {"stepi", stepi_command, N_("Step one instruction exactly.\n" STEP_COUNT_HELP), "si",
       class_alias, 0},
      {"nexti", nexti_command,
       N_("Step one instruction, but proceed through subroutine calls.\n" STEP_COUNT_HELP), "ni",
       class_alias, 0},
      {"finish", finish_command,
       N_("Execute until selected stack frame returns.\n"
          "Upon return, the value returned is printed and put in the value history."),
       "fin", class_run, 1},
      {"next", next_command,
       N_("Step program, proceeding through subroutine calls.\n"
          NEXT_OVER_CALLS_HELP("step") STEP_COUNT_HELP),
       "n", class_run, 1},
      {"step", step_command,
       N_("Step program until it reaches a different source line.\n" STEP_COUNT_HELP), "s",
       class_run, 1},
  };
  add_run_commands(commands);
  if (xdb_commands)
    add_com_alias("S", "next", class_run, 1);

  c = add_com("until", class_run, until_command,
              _("Execute until the program reaches a source line greater than the current\n"
                "or a specified location (same args as break command) within the current "
                "frame."));
  // Set on the command itself right after it is created, as c is reused for the next one.
  set_cmd_completer(c, location_completer);
  add_com_alias("u", "until", class_run, 1);
  c = add_com("advance", class_run, advance_command,
              _("Continue the program up to the given location (same form as args for break "
                "command).\nExecution will also stop upon exit from the current stack frame."));
  set_cmd_completer(c, location_completer);
  c = add_com("jump", class_run, jump_command,
              _("Continue program being debugged at specified line or address.\n"
                "Give as argument either LINENUM or *ADDR, where ADDR is an expression\n"
                "for an address to start at."));
  set_cmd_completer(c, location_completer);
  if (xdb_commands) {
    c = add_com("go", class_run, go_command,
                _("Usage: go <location>\n"
                  "Continue program being debugged, stopping at specified line or \n"
                  "address.\n"
                  "Give as argument either LINENUM or *ADDR, where ADDR is an \n"
                  "expression for an address to start at.\n"
                  "This command is a combination of tbreak and jump."));
    set_cmd_completer(c, location_completer);
    add_com_alias("g", "go", class_run, 1);
  }

  add_com("continue", class_run, continue_command,
          _("Continue program being debugged, after signal or breakpoint.\n"
            IGNORE_COUNT_HELP "\n\n"
            "If non-stop mode is enabled, continue only the current thread,\n"
            "otherwise all the threads in the program are continued.  To \n"
            "continue all stopped threads in non-stop mode, use the -a option.\n"
            "Specifying -a and an ignore count simultaneously is an error."));
  add_com_alias("c", "cont", class_run, 1);
  add_com_alias("fg", "cont", class_run, 1);

  c = add_com("run", class_run, run_command,
              _("Start debugged program.  You may specify arguments to give it.\n"
                "Args may include \"*\", or \"[...]\"; they are expanded using \"sh\".\n"
                "Input and output redirection with \">\", \"<\", or \">>\" are also allowed.\n\n"
                "With no arguments, uses arguments last specified (with \"run\" or \"set args\").\n"
                "To cancel previous arguments and run with no arguments,\n"
                "use \"set args\" without arguments."));
  set_cmd_completer(c, filename_completer);
  add_com_alias("r", "run", class_run, 1);
  if (xdb_commands)
    add_com("R", class_run, run_no_args_command, _("Start debugged program with no arguments."));

  c = add_com("start", class_run, start_command,
              _("Run the debugged program until the beginning of the main procedure.\n"
                "You may specify arguments to give to your program, just as with the\n"
                "\"run\" command."));
  set_cmd_completer(c, filename_completer);

  add_com("interrupt", class_run, interrupt_target_command,
          _("Interrupt the execution of the debugged program.\n"
            "If non-stop mode is enabled, interrupt only the current thread,\n"
            "otherwise all the threads in the program are stopped.  To \n"
            "interrupt all running threads in non-stop mode, use the -a option."));

  add_prefix_cmd("kill", class_run, kill_command,
                 _("Kill execution of program being debugged."), &killlist, "kill ", 0, &cmdlist);
}
