// Run control: resuming the program, deciding every stop event, stepping,
// and reporting stops.
#define KVT_MODULE "kvt/infrun"
#include "kvt/infrun/infrun.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "kvt/annotate.h"
#include "kvt/breakpoint/bp-internal.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/arch/regcache.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/cli/cli-script.h"
#include "kvt/event-top.h"
#include "kvt/exceptions.h"
#include "kvt/frame/blockframe.h"
#include "kvt/frame/frame.h"
#include "kvt/frame/inline-frame.h"
#include "kvt/frame/stack.h"
#include "kvt/infrun/infrun-internal.h"
#include "kvt/target/dcache.h"
#include "kvt/target/exec.h"
#include "kvt/target/inflow.h"
#include "kvt/lang/valprint.h"
#include "kvt/load/jit.h"
#include "kvt/target/inferior.h"
#include "kvt/target/progspace.h"
#include "kvt/target/signal-table.h"
#include "kvt/target/target.h"
#include "kvt/target/thread.h"
#include "kvt/top.h"
#include "kvt/ui-file.h"
#include "kvt/ui-out.h"
#include "kvt/utils.h"
#include "kvt/value/value.h"
#include "kvt/lang/language.h"
#include "kvt/symtab/symtab.h"


// ---- Globals ----

int stop_print_frame;
// Cleared at step 20 of handle_inferior_event and set by process_event_stop_test once a signal is
// classified as the program's own. normal_stop disables the current display when it finds it set,
// since computing that display may be what raised the signal.
int stopped_by_random_signal;
// Reset to STOP_NONE for each handled event, then filled from the stop chain's call_dummy.
// STOP_STACK_DUMMY tells normal_stop that a call made by the debugger has returned, so the dummy
// frame is popped and no location is printed.
int stop_stack_dummy;
// Set by proceed for a negative step. The next SIGTRAP then ends the wait at step 23 without a
// stop chain and without a printed frame; clear_proceed_status clears it again.
int stop_after_trap;
// resume clears it before the program goes on. While it is set, a trap with an empty stop chain
// and no expected trap is classified as the program's own signal, even in the middle of a step.
int stopped_at_program_breakpoint;
// The function holding the pc when a step began. Case 4 uses it where frames alone cannot tell a
// call from staying put, and normal_stop prints just the source line if the step ended in this
// same function and frame.
symbol *step_start_function;
// The thread that was current when the wait began. normal_stop compares it with inferior_ptid to
// decide on the "[Switching to ...]" line, so code that changes threads on the user's behalf sets
// it as well.
ptid_t previous_inferior_ptid;
// An owned copy of the registers at a stop, made by normal_stop for a thread with
// proceed_to_finish set. clear_proceed_status frees it, so it lasts until the next command that
// resumes the program.
regcache *stop_registers;

// The thread whose step must wait while another thread first moves off its breakpoint.
// prepare_to_proceed sets it and step 15 of handle_inferior_event consumes it; null_ptid means no
// step is waiting.
static ptid_t deferred_step_ptid;
// This flag, singlestep_ptid and singlestep_pc are set together by maybe_software_singlestep and
// dropped together by clear_singlestep_state. The flag stands in for the hardware step request:
// resume asserts that both are not in force at once.
static int singlestep_breakpoints_inserted_p;
static ptid_t singlestep_ptid;
static CORE_ADDR singlestep_pc;
static ptid_t saved_singlestep_ptid;
static int stepping_past_singlestep_breakpoint;

// What the previous resume was for, and so how the next event is to be read. The states other than
// normal cover one instruction run by a single thread, and step 9 of handle_inferior_event returns
// to the normal state as soon as an event arrives.
enum infwait_states {
  infwait_normal_state,
  infwait_thread_hop_state,
  infwait_step_watch_state,
  infwait_nonstep_watch_state
};
static enum infwait_states infwait_state;
// The thread target_wait is asked about; minus_one_ptid accepts an event from any thread. It
// belongs with infwait_state: a particular thread here with the state left at normal would be
// overwritten by prepare_to_wait.
static ptid_t waiton_ptid;

// The latest event as the target reported it. It is recorded at step 3, before step 7 may turn
// another signal into SIGTRAP, so readers must still expect SIGILL, SIGSEGV or SIGEMT for a
// breakpoint hit.
static ptid_t target_last_wait_ptid;
static target_waitstatus target_last_waitstatus;

// The program's last exit code, for the option that returns it.
static int child_result = -1;

// ---- Settings ----

template <size_t N> struct show_text {
  // Copies a string literal into the object so that the text itself can be a template argument. N
  // counts the terminating null character, so text stays a proper C string.
  constexpr show_text(const char (&s)[N]) { std::copy_n(s, N, text); }
  char text[N];
};

// The "show" reply of a setting that is one sentence around its value.
template <show_text Format>
static void show_sentence(ui_file *file, int, cmd_list_element *, const char *value) {
  // The template argument serves as the format, so each literal given to show_sentence must hold
  // exactly one string conversion, which VALUE fills.
  fprintf_filtered(file, _(Format.text), value);
}

int debug_infrun;
int debug_displaced;
// Where the current thread last stopped; switching threads sets it too.
CORE_ADDR stop_pc;

// Writes each byte as two hex digits and a blank, then one newline: the bytes 0x0a and 0xff give
// "0a ff ". With a length of zero only the newline is written.
void displaced_step_dump_bytes(ui_file *file, const unsigned char *buf, size_t len) {
  for (size_t i = 0; i < len; i++)
    fprintf_unfiltered(file, "%02x ", buf[i]);
  fputs_unfiltered("\n", file);
}
int non_stop;
// The variable the "set" command writes. set_non_stop copies it to non_stop only while no program
// runs, and otherwise puts the old value back here, so the rest of the code never sees a change in
// the middle of a run.
static int non_stop_1;
int stop_on_solib_events;
int sched_multi;
int step_stop_if_no_debug;
int detach_fork = 1;
int observer_mode;
// Plays the same part for observer_mode as non_stop_1 does for non_stop: the command writes here
// and set_observer_mode accepts or undoes the change.
static int observer_mode_1;

static const char follow_fork_mode_child[] = "child";
static const char follow_fork_mode_parent[] = "parent";
static const char *const follow_fork_mode_kind_names[] = {follow_fork_mode_child,
                                                          follow_fork_mode_parent, nullptr};
// Tested by comparing pointers, not text: follow_fork_child_p is true only if this holds the
// address of follow_fork_mode_child. A new value must therefore be taken from the table above, and
// an equal string stored elsewhere would not match.
static const char *follow_fork_mode_string = follow_fork_mode_parent;

static const char follow_exec_mode_new[] = "new";
static const char follow_exec_mode_same[] = "same";
static const char *const follow_exec_mode_names[] = {follow_exec_mode_new, follow_exec_mode_same,
                                                     nullptr};
static const char *follow_exec_mode_string = follow_exec_mode_same;

const char schedlock_off[] = "off";
const char schedlock_on[] = "on";
const char schedlock_step[] = "step";
static const char *const scheduler_enums[] = {schedlock_off, schedlock_on, schedlock_step,
                                              nullptr};
// Also compared by address with the three schedlock arrays. "on" keeps the other threads stopped
// at every resume, "step" only when the current thread is stepped, and "off" leaves the choice to
// the remaining tests in resume.
const char *scheduler_mode = schedlock_off;

static const char can_use_displaced_stepping_auto[] = "auto";
static const char can_use_displaced_stepping_on[] = "on";
static const char can_use_displaced_stepping_off[] = "off";
static const char *const can_use_displaced_stepping_enum[] = {
    can_use_displaced_stepping_auto, can_use_displaced_stepping_on,
    can_use_displaced_stepping_off, nullptr};
static const char *can_use_displaced_stepping = can_use_displaced_stepping_auto;

static const char exec_forward[] = "forward";
static const char exec_reverse[] = "reverse";
static const char *const exec_direction_names[] = {exec_forward, exec_reverse, nullptr};
static const char *exec_direction = exec_forward;
// The direction the run control tests. exec_direction above is the text the command writes, and
// set_exec_direction_func changes this value only after the target has said that it can run
// backwards.
enum exec_direction_kind execution_direction = EXEC_FORWARD;

static cmd_list_element *stop_command;

int non_stop_mode(void) { return non_stop; }
int follow_fork_child_p(void) { return follow_fork_mode_string == follow_fork_mode_child; }
int follow_exec_new_p(void) { return follow_exec_mode_string == follow_exec_mode_new; }
int return_child_result_value(void) { return child_result; }

// The arguments are evaluated only while debugging is on, so they must not have side effects the
// code relies on. The do-while wrapper makes a use with its semicolon one statement, which keeps
// it correct under an if that has an else.
#define infrun_log(...)                                                        \
  do {                                                                         \
    if (debug_infrun)                                                          \
      fprintf_unfiltered(kvt_stdlog, __VA_ARGS__);                             \
  } while (0)

// ---- Small helpers ----

int target_can_async_p(void) {
  // A target may leave the method null, which counts as "no". proceed then waits for the stop
  // itself instead of leaving the events to fetch_inferior_event.
  return current_target.to_can_async_p != nullptr && current_target.to_can_async_p();
}

int target_is_async_p(void) {
  return current_target.to_is_async_p != nullptr && current_target.to_is_async_p();
}

// Gives the thread's untyped chain field as a typed reference. Because it is a reference,
// assigning to the result or passing its address to bpstat_clear changes the field in the thread
// itself.
static bpstat *&thread_bpstat(thread_info *tp) {
  return reinterpret_cast<bpstat *&>(tp->stop_bpstat);
}

static CORE_ADDR thread_pc(ptid_t ptid) { return regcache_read_pc(get_thread_regcache(ptid)); }

static void stop_stepping(execution_control_state *ecs);

// The event being handled was given up: what a breakpoint's condition ran
// killed, restarted or detached its program (a stop of the new program is
// reported already).  The stop that ends the wait reports nothing.
static bool event_abandoned;

// The function stop_pc is in.
static void find_stop_func(execution_control_state *ecs, kvtarch *arch) {
  // Zeroed before the lookup so that an address in no known function does not keep the bounds or
  // the name of the previous stop. Case 8 relies on a null name to recognise a function without
  // symbols.
  ecs->stop_func_start = 0;
  ecs->stop_func_end = 0;
  ecs->stop_func_name = nullptr;
  find_pc_partial_function(stop_pc, &ecs->stop_func_name, &ecs->stop_func_start,
                           &ecs->stop_func_end);
  // Moves the start to the first instruction on architectures whose functions open with something
  // else. With a symbol at 0x1000 and an offset of 2, the start becomes 0x1002, and tests such as
  // stop_pc == stop_func_start work on that address.
  ecs->stop_func_start += kvtarch_deprecated_function_start_offset(arch);
}

// Makes the event thread's stop chain for a stop at stop_pc.  The
// breakpoints' conditions may call the program, and what the call runs
// may end it, kill it or start it again: when the event's thread did not
// outlive them, the event is over (the wait ends, nothing more of the
// thread is touched) and the answer is 0.
static int make_stop_chain(execution_control_state *ecs, address_space *aspace) {
  // The serial is noted before the conditions run because a ptid alone does not identify a thread:
  // a restarted program could bring a thread with the same ptid. Looking up both afterwards finds
  // the thread only if it is the very one that stopped.
  unsigned long serial = ecs->event_thread->serial;
  bpstat *bs = bpstat_stop_status(aspace, stop_pc, ecs->ptid);
  thread_info *tp = find_thread_serial(ecs->ptid, serial);
  if (tp == nullptr || !target_has_execution) {
    // The new chain has not been given to a thread yet, so it is released here. event_thread
    // becomes null and the wait is ended, which is why callers must return at once on 0 without
    // touching the thread.
    bpstat_clear(&bs);
    event_abandoned = true;
    ecs->event_thread = nullptr;
    stop_print_frame = 0;
    stop_stepping(ecs);
    return 0;
  }
  // A condition that called the program leaves that call's stop here.
  bpstat_clear(&thread_bpstat(tp));
  // The thread now owns the chain. Its former chain was cleared just before, so nothing is leaked,
  // and a later bpstat_clear on the thread frees this one.
  thread_bpstat(tp) = bs;
  // One that moved the program ("return", an assignment to $pc) leaves
  // it stopped where it now is.
  regcache *regs = get_thread_regcache(ecs->ptid);
  if (CORE_ADDR pc = regcache_read_pc(regs); pc != stop_pc) {
    // The function bounds go with stop_pc, so both are renewed. If a condition moved the program
    // from 0x1010 to 0x2040, the stepping tests would otherwise compare 0x2040 with the bounds of
    // the function around 0x1010.
    stop_pc = pc;
    find_stop_func(ecs, get_regcache_arch(regs));
  }
  return 1;
}

// step_range_end has three meanings: 0 is no step at all, 1 is a step of one instruction, and a
// larger value is the exclusive end of the address range being stepped through. All but 0 count as
// stepping here.
static int stepping_range_p(thread_info *tp) { return tp->step_range_end != 0; }

static void set_last_target_status(ptid_t ptid, const target_waitstatus &status) {
  target_last_wait_ptid = ptid;
  target_last_waitstatus = status;
}

void get_last_target_status(ptid_t *ptidp, target_waitstatus *status) {
  *ptidp = target_last_wait_ptid;
  *status = target_last_waitstatus;
}

// Makes the last event belong to no thread. prepare_to_proceed and proceed both skip their look at
// the last thread on seeing minus_one_ptid.
void nullify_last_target_wait_ptid(void) { target_last_wait_ptid = minus_one_ptid; }

void ensure_not_running(void) {
  if (is_running(inferior_ptid))
    error(_("Cannot execute this command while the selected thread is running."));
}

// "auto" chooses displaced stepping only in non-stop mode, where other threads keep running and
// would miss breakpoints taken out of memory. The architecture must also be able to copy an
// instruction, and the target beneath must not be a recording one. With "auto" in all-stop mode
// the answer is 0 before the architecture is asked.
static int use_displaced_stepping(kvtarch *arch) {
  return ((can_use_displaced_stepping == can_use_displaced_stepping_auto && non_stop) ||
          can_use_displaced_stepping == can_use_displaced_stepping_on) &&
         kvtarch_displaced_step_copy_insn_p(arch) &&
         current_target.beneath->to_stratum != record_stratum;
}

// ---- Resetting the stepping state ----

// A step that went into a C++ thunk, as a call of the method the thunk
// names.  Optimised code may hold its own copy of the method's body in the
// thunk and return from there: a step-resume breakpoint at the method
// would never be reached and the program would run on to its end.  So the
// step goes through the thunk's own code instead, on into the method when
// the thunk goes there, and over the calls the thunk's copy makes.
struct thunk_step {
  // The thread that entered the thunk, the thunk's half-open address range, and the address the
  // thunk leads to. The ptid matters because one record serves all threads, and a stop of another
  // thread must not be judged by it.
  ptid_t ptid;
  CORE_ADDR start, end;
  CORE_ADDR method;
};
static thunk_step stepping_thunk;
static bool stepping_thunk_p;

// Forgets every trace of the previous command in one thread: range, frames, requests and stop
// chain. Run before a new command sets its own step, it keeps a plain "continue" from ending as
// though an old step were still going.
static void clear_proceed_status_thread(thread_info *tp) {
  infrun_log("infrun: clear_proceed_status_thread (%s)\n", target_pid_to_str(tp->ptid));
  // A thunk record of another thread is kept, because that thread's step may still depend on it.
  if (stepping_thunk_p && ptid_equal(stepping_thunk.ptid, tp->ptid))
    stepping_thunk_p = false;
  tp->trap_expected = 0;
  tp->step_range_start = 0;
  tp->step_range_end = 0;
  tp->step_frame_id = null_frame_id;
  tp->step_stack_frame_id = null_frame_id;
  tp->step_over_calls = STEP_OVER_UNDEBUGGABLE;
  tp->stop_requested = 0;
  tp->stop_step = 0;
  tp->proceed_to_finish = 0;
  bpstat_clear(&thread_bpstat(tp));
}

// Exited threads stay in the list for a while and are passed over. The 0 result lets the iteration
// go on to the next thread.
static int clear_proceed_status_callback(thread_info *tp, void *) {
  if (!is_exited(tp->ptid))
    clear_proceed_status_thread(tp);
  return 0;
}

// Must run before a command stores its step range or stop_soon, since both are reset here. In
// all-stop mode every live thread is cleared, because a resume may let them all run; in non-stop
// mode only the selected thread is, so the steps of the others go on.
void clear_proceed_status(void) {
  if (!non_stop)
    iterate_over_threads(clear_proceed_status_callback, nullptr);
  if (!ptid_equal(inferior_ptid, null_ptid)) {
    inferior *inf = current_inferior();
    if (non_stop)
      if (thread_info *tp = find_thread_ptid(inferior_ptid))
        clear_proceed_status_thread(tp);
    inf->stop_soon = NO_STOP_QUIETLY;
  }
  stop_after_trap = 0;
  observer_notify_about_to_proceed();
  // The registers kept for a finish describe a stop that is about to be left behind. The pointer
  // is nulled after the release so that a second call finds nothing to free.
  if (stop_registers != nullptr) {
    regcache_xfree(stop_registers);
    stop_registers = nullptr;
  }
}

// These flags describe how to get off the current stop, not what the user asked for. proceed
// clears them for each command, while keep_going reads them each time a thread goes on.
static void init_thread_stepping_state(thread_info *tp) {
  tp->stepping_over_breakpoint = 0;
  tp->step_after_step_resume = 0;
  tp->stepping_past_solib_catch = 0;
  tp->solib_catch_bpstat = nullptr;
}

static void init_infwait_state(void) {
  waiton_ptid = minus_one_ptid;
  infwait_state = infwait_normal_state;
}

// Prepares for the first wait on a new or newly connected program: breakpoint state, stepping
// state, the last event and the inline frames of all threads are forgotten. clear_proceed_status
// resets stop_soon, so a caller wanting a quiet first stop sets it after this, as start_remote
// does.
void init_wait_for_inferior(void) {
  breakpoint_init_inferior(inf_starting);
  clear_proceed_status();
  stepping_past_singlestep_breakpoint = 0;
  deferred_step_ptid = null_ptid;
  target_last_wait_ptid = minus_one_ptid;
  previous_inferior_ptid = null_ptid;
  init_infwait_state();
  clear_inline_frame_state(minus_one_ptid);
}

// Tells whether the thread should move by single instructions. A step with a step-resume
// breakpoint in place runs freely up to it: a range of 0x1000 to 0x1010 alone gives 1, and the
// same range with that breakpoint set gives 0 unless another reason to step holds.
int currently_stepping(thread_info *tp) {
  return (tp->step_range_end != 0 && tp->step_resume_breakpoint == nullptr) ||
         tp->trap_expected || tp->stepping_past_solib_catch || bpstat_should_step();
}

// ---- Step-resume breakpoints ----

void insert_step_resume_breakpoint_at_sal(kvtarch *arch, symtab_and_line sr_sal,
                                          frame_id sr_id) {
  // A thread has room for one such breakpoint. Overwriting the pointer would leave the earlier
  // breakpoint in the program with nobody to delete it, so a caller must delete the old one first.
  if (inferior_thread()->step_resume_breakpoint != nullptr)
    internal_error(KVT_MODULE, __LINE__, _("%s: Assertion `%s' failed."), __func__,
                   "inferior_thread ()->step_resume_breakpoint == NULL");
  infrun_log("infrun: inserting step-resume breakpoint at %s\n", paddress(kvtarch_addr_bit(arch), sr_sal.pc));
  // The frame id restricts the breakpoint to one activation. When a recursive function reaches the
  // same address in a deeper call, the breakpoint does not count and the step goes on waiting for
  // its own frame.
  inferior_thread()->step_resume_breakpoint =
      set_momentary_breakpoint_at(arch, sr_sal.pc, sr_sal.section, nullptr, sr_id,
                                  bp_step_resume);
}

// At PC, in its overlay section, for the frame SR_ID (any frame when null).
static void insert_step_resume_breakpoint_at_pc(kvtarch *arch, CORE_ADDR pc, frame_id sr_id = null_frame_id) {
  // Only the address and its section are filled in; init_sal clears the rest, so the location
  // carries no line or file.
  symtab_and_line sr_sal;
  init_sal(&sr_sal);
  sr_sal.pc = pc;
  sr_sal.section = find_pc_overlay(pc);
  insert_step_resume_breakpoint_at_sal(arch, sr_sal, sr_id);
}

// Sets the breakpoint where RETURN_FRAME itself stands, not where it returns to. It is used when a
// signal is about to be delivered: the handler runs at full speed and, on returning, the program
// comes back to this address in this frame.
void insert_step_resume_breakpoint_at_frame(frame_record *return_frame) {
  if (return_frame == nullptr)
    internal_error(KVT_MODULE, __LINE__, _("%s: Assertion `%s' failed."), __func__,
                   "return_frame != NULL");
  kvtarch *arch = get_frame_arch(return_frame);
  // Strips bits of a code pointer that are not part of the address, so that the breakpoint is
  // placed on the instruction itself.
  CORE_ADDR pc = kvtarch_addr_bits_remove(arch, get_frame_pc(return_frame));
  insert_step_resume_breakpoint_at_pc(arch, pc, get_stack_frame_id(return_frame));
}

// Sets the breakpoint where NEXT_FRAME returns to, for the frame of its caller. The caller must be
// known, so code that may stand in an outermost frame tests frame_unwind_caller_id first, as case
// 8 does.
void insert_step_resume_breakpoint_at_caller(frame_record *next_frame) {
  if (!frame_id_p(frame_unwind_caller_id(next_frame)))
    internal_error(KVT_MODULE, __LINE__, _("%s: Assertion `%s' failed."), __func__,
                   "frame_id_p (frame_unwind_caller_id (next_frame))");
  kvtarch *arch = frame_unwind_caller_arch(next_frame);
  CORE_ADDR pc = kvtarch_addr_bits_remove(arch, frame_unwind_caller_pc(next_frame));
  insert_step_resume_breakpoint_at_pc(arch, pc, frame_unwind_caller_id(next_frame));
}

static int delete_step_resume_callback(thread_info *tp, void *) {
  if (!is_exited(tp->ptid))
    delete_step_resume_breakpoint(tp);
  return 0;
}

// Runs when a wait is over, so that no internal breakpoint outlives the command that needed it. In
// all-stop mode every thread is visited, because the thread that stopped need not be the one that
// was stepping.
void delete_step_thread_step_resume_breakpoint(void) {
  if (!target_has_execution || ptid_equal(inferior_ptid, null_ptid))
    return;
  if (non_stop) {
    if (thread_info *tp = find_thread_ptid(inferior_ptid))
      delete_step_resume_breakpoint(tp);
  } else {
    iterate_over_threads(delete_step_resume_callback, nullptr);
  }
}

static void delete_step_thread_step_resume_breakpoint_cleanup(void *) {
  delete_step_thread_step_resume_breakpoint();
}

// Takes any single-step breakpoints out and forgets whose they were. It also runs when the process
// has exited, since leftover state would make the next resume think a software step is under way.
static void clear_singlestep_state(void) {
  cancel_single_step_breakpoints();
  singlestep_breakpoints_inserted_p = 0;
  singlestep_ptid = null_ptid;
  singlestep_pc = 0;
}

// ---- Resuming ----

void resume_cleanups(void *) { normal_stop(); }

// No architecture of this system installs a software single-step method,
// so the hardware step the simulator and stubs provide is always used.
static int maybe_software_singlestep(kvtarch *arch, CORE_ADDR pc) {
  // Returns 1 when the caller must ask the target for a hardware step, and 0 once breakpoints have
  // been placed that have the same effect. Software stepping predicts the next address going
  // forward, so a reverse step always takes the hardware way.
  if (execution_direction == EXEC_REVERSE || !kvtarch_software_single_step_p(arch))
    return 1;
  if (!kvtarch_software_single_step(arch, get_current_frame()))
    return 1;
  singlestep_breakpoints_inserted_p = 1;
  singlestep_ptid = inferior_ptid;
  singlestep_pc = pc;
  return 0;
}

// The breakpoint locations in the range a step goes through.
static std::vector<CORE_ADDR> range_stops;

// Whether a step may go on through the thread's stepping range without
// coming back here after each instruction: only when every stop inside
// the range, off its breakpoints, would be classified as nothing but a
// step in the range (nothing checked at each stop, no other thread, no
// stop the inferior expects), so that run control would resume at once.
static int can_step_range(thread_info *tp, kvtarch *arch, enum target_signal sig) {
  // An end above 1 excludes both "no step" and a one-instruction step, and start below end
  // excludes the emptied range that handle_step_into_function leaves. The breakpoint query comes
  // last because it fills range_stops, which resume hands to the target right after this returns
  // true.
  return execution_direction == EXEC_FORWARD && !debug_infrun && !non_stop &&
         sig == TARGET_SIGNAL_0 && tp->step_range_end > 1 &&
         tp->step_range_start < tp->step_range_end && tp->step_resume_breakpoint == nullptr &&
         !tp->trap_expected && !tp->stepping_over_breakpoint && !tp->stop_requested &&
         !tp->stepping_past_solib_catch && !tp->step_after_step_resume && !stop_after_trap &&
         current_inferior()->stop_soon == NO_STOP_QUIETLY &&
         !current_inferior()->waiting_for_vfork_done && infwait_state == infwait_normal_state &&
         ptid_equal(deferred_step_ptid, null_ptid) && !stepping_past_singlestep_breakpoint &&
         !singlestep_breakpoints_inserted_p && thread_count() == 1 &&
         kvtarch_decr_pc_after_break(arch) == 0 && !kvtarch_single_step_through_delay_p(arch) &&
         !kvtarch_read_pc_p(arch) &&
         breakpoint_addresses_in_range(tp->step_range_start, tp->step_range_end, &range_stops);
}

// Lets the program go once, by one instruction or freely, delivering SIG. It does not wait: the
// caller follows with prepare_to_wait or with a wait of its own. Breakpoints must already be in or
// out of the program as the caller needs them.
void resume(int step, enum target_signal sig) {
  // If anything below throws, this cleanup reports the stop through normal_stop, so the user is
  // not left with a program that looks as if it were running. It is discarded once the target has
  // accepted the resume.
  cleanup *old_cleanups = make_cleanup(resume_cleanups, nullptr);
  regcache *regs = get_current_regcache();
  kvtarch *arch = get_regcache_arch(regs);
  thread_info *tp = inferior_thread();
  CORE_ADDR pc = regcache_read_pc(regs);
  address_space *aspace = get_regcache_aspace(regs);
  QUIT;

  // While a vfork child still borrows the parent's memory, the parent is let run instead of
  // stepped, even for a step command. The TARGET_WAITKIND_VFORK_DONE event clears the flag and
  // stepping becomes possible again.
  if (current_inferior()->waiting_for_vfork_done) {
    infrun_log("infrun: resume : clear step\n");
    step = 0;
  }
  infrun_log("infrun: resume (step=%d, signal=%d), trap_expected=%d\n", step,
             static_cast<int>(sig), tp->trap_expected);
  stopped_at_program_breakpoint = 0;

  // A permanent breakpoint is part of the program's own code and cannot be taken out to step over
  // it. Resuming on it would trap at the same pc again, so the pc is moved past it or, where the
  // architecture cannot do that, the command fails.
  if (breakpoint_here_p(aspace, pc) == permanent_breakpoint_here) {
    if (kvtarch_skip_permanent_breakpoint_p(arch))
      kvtarch_skip_permanent_breakpoint(arch, regs);
    else
      error(_("The program is stopped at a permanent breakpoint, but KVT does not know\n"
              "how to step past a permanent breakpoint on this architecture.  Try using\n"
              "a command like `return' or `jump' to continue execution."));
  }

  // Displaced stepping needs an architecture that copies instructions to
  // a scratch area; none of this system's does, so it is never chosen and
  // the thread steps over its breakpoint with the breakpoints removed.
  if (step)
    step = maybe_software_singlestep(arch, pc);

  if (singlestep_breakpoints_inserted_p && step)
    internal_error(KVT_MODULE, __LINE__, _("%s: Assertion `%s' failed."), __func__,
                   "!(singlestep_breakpoints_inserted_p && step)");

  // Starts with everything and narrows to the first case that applies. A thread stepping over a
  // breakpoint goes alone, because breakpoints are then out of memory and any other thread could
  // run through one unnoticed. Next come non-stop mode and scheduler locking, and last the limit
  // to the current process when the target handles several.
  ptid_t resume_ptid = minus_one_ptid;
  if (singlestep_breakpoints_inserted_p && stepping_past_singlestep_breakpoint)
    resume_ptid = inferior_ptid;
  else if ((step || singlestep_breakpoints_inserted_p) && tp->trap_expected)
    resume_ptid = inferior_ptid;
  else if (non_stop)
    resume_ptid = inferior_ptid;
  else if (scheduler_mode == schedlock_on ||
           (scheduler_mode == schedlock_step && (step || singlestep_breakpoints_inserted_p)))
    resume_ptid = inferior_ptid;
  else if (!sched_multi && current_target.to_supports_multi_process != nullptr &&
           current_target.to_supports_multi_process())
    resume_ptid = pid_to_ptid(ptid_get_pid(inferior_ptid));

  // Some architectures cannot step onto an inserted breakpoint. Running instead has the same
  // result, because the breakpoint at pc traps at once.
  if (kvtarch_cannot_step_breakpoint(arch) && breakpoint_inserted_here_p(aspace, pc))
    step = 0;

  // The terminal goes to the program before it runs, so that its input and output settings are in
  // force from the first instruction.
  target_terminal_inferior();
  // The signal is used up by this resume. SIG was passed by value, so clearing the field here does
  // not lose it for target_resume, yet a later resume will not deliver it again.
  tp->stop_signal = TARGET_SIGNAL_0;
  // Tries to have the target run the whole range in one go. When the conditions do not hold or
  // target_resume_range declines, the ordinary resume below is used. prev_pc is passed by address
  // because the target passes through stops that keep_going would otherwise have recorded there.
  if (!(step && can_step_range(tp, arch, sig) &&
        target_resume_range(resume_ptid, tp->step_range_start, tp->step_range_end,
                            &range_stops, &tp->prev_pc)))
    target_resume(resume_ptid, step, sig);
  discard_cleanups(old_cleanups);
}

// Returns 1 if the last event came from another thread that still stands at a breakpoint, and
// makes that thread current. Say thread 2 hit a breakpoint and the user selected thread 1 and
// typed "step": thread 2 is chosen to move off first, thread 1 goes into deferred_step_ptid, and
// proceed steps thread 2 alone.
static int prepare_to_proceed(int step) {
  ptid_t wait_ptid;
  target_waitstatus wait_status;
  get_last_target_status(&wait_ptid, &wait_status);
  // The three signals beside SIGTRAP are accepted because some stubs report a breakpoint with
  // them, and the status read here still holds the signal as first reported.
  if (wait_status.kind != TARGET_WAITKIND_STOPPED ||
      (wait_status.value.sig != TARGET_SIGNAL_TRAP && wait_status.value.sig != TARGET_SIGNAL_ILL &&
       wait_status.value.sig != TARGET_SIGNAL_SEGV && wait_status.value.sig != TARGET_SIGNAL_EMT))
    return 0;
  // With the scheduler locked the other thread is not going to run, so it need not move off its
  // breakpoint now.
  if (scheduler_mode == schedlock_on || (scheduler_mode == schedlock_step && step))
    return 0;
  if (!sched_multi && ptid_get_pid(wait_ptid) != ptid_get_pid(inferior_ptid))
    return 0;
  if (ptid_equal(wait_ptid, minus_one_ptid) || ptid_equal(wait_ptid, inferior_ptid))
    return 0;
  // The thread of the last event may have gone since then, and its registers could not be read.
  if (find_thread_ptid(wait_ptid) == nullptr)
    return 0;
  regcache *regs = get_thread_regcache(wait_ptid);
  if (breakpoint_here_p(get_regcache_aspace(regs), regcache_read_pc(regs))) {
    // Only a step has to be taken up again afterwards. After a plain "continue", all threads are
    // simply let go once the breakpoint has been passed.
    if (step)
      deferred_step_ptid = inferior_ptid;
    switch_to_thread(wait_ptid);
    return 1;
  }
  return 0;
}

// Starts the program again for a user command. ADDR of -1 continues at the current pc, and SIGGNAL
// of TARGET_SIGNAL_DEFAULT delivers the pending signal if its settings allow. STEP is 0 to run,
// positive to step, and negative to step and stop at the next trap without a report. Callers run
// clear_proceed_status and set up any step range beforehand.
void proceed(CORE_ADDR addr, enum target_signal siggnal, int step) {
  // A fork reported at the last stop is followed first, by the mode set
  // now; a target that declines leaves the program stopped.
  if (!follow_fork()) {
    normal_stop();
    return;
  }

  regcache *regs = get_current_regcache();
  kvtarch *arch = get_regcache_arch(regs);
  address_space *aspace = get_regcache_aspace(regs);
  CORE_ADDR pc = regcache_read_pc(regs);
  int oneproc = 0;

  // A stepi that is not the last of a counted one ends without a look at
  // functions, and its stop is not shown (see step_once).
  thread_info *stepping = inferior_thread();
  int quiet_stepi = stepping->step_multi && stepping->step_range_end == 1 &&
                    stepping->step_over_calls == STEP_OVER_NONE && !debug_infrun;
  if (step > 0 && !quiet_stepi)
    step_start_function = find_pc_function(pc);
  if (step < 0)
    stop_after_trap = 1;

  // A breakpoint at the pc is stepped over only if the program stopped there already. If it
  // stopped at 0x1000 and the user then set the pc to 0x2000, a breakpoint at 0x2000 has not been
  // hit yet and must trigger, so oneproc stays 0.
  if (addr == static_cast<CORE_ADDR>(-1)) {
    if (pc == stop_pc && breakpoint_here_p(aspace, pc) && execution_direction != EXEC_REVERSE)
      oneproc = 1;
    else if (kvtarch_single_step_through_delay_p(arch) &&
             kvtarch_single_step_through_delay(arch, get_current_frame()))
      oneproc = 1;
  } else {
    // Going on at a given address does not set oneproc, so a breakpoint at that address is hit
    // straight away.
    regcache_write_pc(regs, addr);
  }

  infrun_log("infrun: proceed (addr=%s, signal=%d, step=%d)\n", paddress(kvtarch_addr_bit(arch), addr),
             static_cast<int>(siggnal), step);

  // This may make another thread current, which is why the thread is looked up again below instead
  // of using the one read into stepping.
  if (!non_stop && prepare_to_proceed(step))
    oneproc = 1;

  thread_info *tp = inferior_thread();
  if (oneproc) {
    // Notes that the coming SIGTRAP is the end of a step over a breakpoint and not a signal of the
    // program. resume also reads it, to hold back the other threads.
    tp->trap_expected = 1;
    if (!use_displaced_stepping(arch))
      remove_breakpoints();
  }
  // When a breakpoint is being stepped over with all of them removed, they stay out for that one
  // instruction. The trap that ends it reaches keep_going, which inserts them again.
  if (tp->trap_expected == 0 || use_displaced_stepping(arch))
    insert_breakpoints();

  // In all-stop mode the last signal is stored in the thread that reported it. If the user has
  // changed threads, it moves to the one being resumed, and it is cleared in the old thread so
  // that it cannot be delivered twice.
  if (!non_stop) {
    ptid_t last_ptid;
    target_waitstatus last;
    get_last_target_status(&last_ptid, &last);
    if (!ptid_equal(last_ptid, null_ptid) && !ptid_equal(last_ptid, minus_one_ptid) &&
        !ptid_equal(last_ptid, inferior_ptid)) {
      if (thread_info *last_thread = find_thread_ptid(last_ptid)) {
        tp->stop_signal = last_thread->stop_signal;
        last_thread->stop_signal = TARGET_SIGNAL_0;
      }
    }
  }

  // A signal named by the caller goes through whatever the handling table says, and
  // TARGET_SIGNAL_0 named this way drops the pending one. Only the default case asks
  // signal_pass_state, so a stop's SIGTRAP does not reach the program unless the user's settings
  // pass it.
  if (siggnal != TARGET_SIGNAL_DEFAULT)
    tp->stop_signal = siggnal;
  else if (!signal_pass_state(tp->stop_signal))
    tp->stop_signal = TARGET_SIGNAL_0;

  annotate_starting();
  // Text still in the buffer must come out before the program starts writing to the same terminal.
  kvt_flush(kvt_stdout);

  // The pc read above, unless it was written or another thread is to go.
  tp->prev_pc = addr == static_cast<CORE_ADDR>(-1) && tp == stepping
                    ? pc
                    : regcache_read_pc(get_current_regcache());
  // Both resets come after the thread is settled and before resume, which reads these fields.
  // Anything left from an earlier event could otherwise make can_step_range refuse or the next
  // event be misread.
  init_thread_stepping_state(tp);
  init_infwait_state();

  // Any nonzero STEP counts, including a negative one. bpstat_should_step adds the breakpoints
  // that need a look after each instruction, which make even a "continue" go by single steps.
  resume(oneproc || step || bpstat_should_step(), tp->stop_signal);

  // Without asynchronous events the command blocks here until the stop has been reported.
  // Otherwise control returns at once and fetch_inferior_event handles the stop later.
  if (!target_can_async_p()) {
    wait_for_inferior(0);
    normal_stop();
  }
}

// Takes over a program that is already stopped at the far end. The order matters:
// init_wait_for_inferior resets stop_soon, so the quiet mode is set after it, and the wait then
// ends at step 23 without classifying the stop. The stop is reported only once
// post_create_inferior has set the inferior up.
void start_remote(int from_tty) {
  init_wait_for_inferior();
  current_inferior()->stop_soon = STOP_QUIETLY_REMOTE;
  wait_for_inferior(0);
  post_create_inferior(&current_target, from_tty);
  normal_stop();
}

// ---- Ending or continuing an event ----

static void stop_stepping(execution_control_state *ecs) {
  // This only marks the wait as finished; the caller must still return without resuming the
  // thread. The loop in wait_for_inferior, or fetch_inferior_event, then does the cleaning up and
  // reporting.
  infrun_log("infrun: stop_stepping\n");
  ecs->wait_some_more = 0;
}

// Asks for another event after a resume. waiton_ptid is widened to all threads only in the normal
// state; a thread hop or a watchpoint step has set it to one thread, and that choice has to
// survive.
static void prepare_to_wait(execution_control_state *ecs) {
  infrun_log("infrun: prepare_to_wait\n");
  if (infwait_state == infwait_normal_state)
    waiton_ptid = minus_one_ptid;
  ecs->wait_some_more = 1;
}

// Lets the event's thread go on after a stop the user is not to see. It settles whether
// breakpoints are in or out from stepping_over_breakpoint, then resumes and asks for the next
// event. Callers must have set the step range and any step-resume breakpoint first.
static void keep_going(execution_control_state *ecs) {
  cleanup *old_cleanups = make_cleanup(resume_cleanups, nullptr);
  thread_info *tp = ecs->event_thread;
  tp->prev_pc = regcache_read_pc(get_thread_regcache(tp->ptid));

  // If a step over a breakpoint was interrupted by a signal, its trap is still to come.
  // Breakpoints and trap_expected are then left alone, so the next resume carries on with the same
  // step.
  if (!(tp->trap_expected && tp->stop_signal != TARGET_SIGNAL_TRAP)) {
    if (tp->stepping_over_breakpoint) {
      if (!use_displaced_stepping(get_regcache_arch(get_thread_regcache(tp->ptid))))
        remove_breakpoints();
    } else {
      // Insertion can fail, for instance at an address that cannot be written. Running on without
      // the breakpoints could lose the program, so the error is shown and the wait ends as a stop.
      kvt_exception e = kvt_catch(uiout, mask_error, [] { insert_breakpoints(); });
      if (e.reason < 0) {
        exception_print(kvt_stderr, e);
        stop_stepping(ecs);
        discard_cleanups(old_cleanups);
        return;
      }
    }
    // A step over a breakpoint makes the next trap an expected one, and any other way of going on
    // clears the expectation.
    tp->trap_expected = tp->stepping_over_breakpoint;
    if (tp->stop_signal == TARGET_SIGNAL_TRAP && !signal_pass_state(TARGET_SIGNAL_TRAP))
      tp->stop_signal = TARGET_SIGNAL_0;
  }
  // Discarded before resume, which sets up the same cleanup for itself. With both in place, an
  // error in there would report the stop twice.
  discard_cleanups(old_cleanups);
  // currently_stepping is asked only now, because it reads the trap_expected value set just above
  // and any step-resume breakpoint the caller has inserted.
  resume(currently_stepping(tp), tp->stop_signal);
  prepare_to_wait(ecs);
}

// ---- Waiting ----

static void print_target_wait_results(ptid_t waiton, ptid_t result_ptid,
                                      const target_waitstatus *ws) {
  if (!debug_infrun)
    return;
  // One piece, so that the lines of concurrent logs do not interleave.
  std::string text = "infrun: target_wait (" + std::to_string(ptid_get_pid(waiton));
  if (ptid_get_pid(waiton) != -1)
    text += std::string(" [") + target_pid_to_str(waiton) + "]";
  text += ", status) =\n";
  text += "infrun:   " + std::to_string(ptid_get_pid(result_ptid)) + " [" +
          target_pid_to_str(result_ptid) + "],\n";
  char *status = target_waitstatus_to_string(ws);
  text += std::string("infrun:   ") + status + "\n";
  xfree(status);
  fputs_unfiltered(text.c_str(), kvt_stdlog);
}

static void finish_thread_state_cleanup_all(void *) { finish_thread_state(minus_one_ptid); }

// ---- Signal handlers kept between waits ----

void (*wait_handlers_release)(void);
// Counts the holds in force, since a wait can begin inside another when a breakpoint condition
// calls the program.
static int wait_handlers_depth;

wait_handlers_hold::wait_handlers_hold() { wait_handlers_depth++; }

// Only the outermost hold releases the handlers. An inner wait that ends leaves them to the wait
// around it.
wait_handlers_hold::~wait_handlers_hold() {
  if (--wait_handlers_depth == 0)
    release_wait_handlers();
}

int wait_handlers_held(void) { return wait_handlers_depth > 0; }

void release_wait_handlers(void) {
  if (wait_handlers_release != nullptr)
    wait_handlers_release();
}

// Blocks until an event leads to a stop, handling every event in between. It does not report the
// stop: callers run normal_stop or, like start_remote, do other work first. With
// TREAT_EXEC_AS_SIGTRAP an exec is taken as a plain trap and not followed.
void wait_for_inferior(int treat_exec_as_sigtrap) {
  infrun_log("infrun: wait_for_inferior (treat_exec_as_sigtrap=%d)\n", treat_exec_as_sigtrap);
  wait_handlers_hold hold;
  // Runs both at the normal end and when an error leaves the loop, so internal step breakpoints
  // are removed either way.
  cleanup *old_cleanups = make_cleanup(delete_step_thread_step_resume_breakpoint_cleanup, nullptr);
  execution_control_state ecss{};
  execution_control_state *ecs = &ecss;
  previous_inferior_ptid = inferior_ptid;
  event_abandoned = false;

  while (true) {
    // Whatever was cached about registers dates from before the program ran and must be dropped
    // before anything reads the new pc.
    registers_changed();
    ecs->ptid = target_wait(waiton_ptid, &ecs->ws, 0);
    print_target_wait_results(waiton_ptid, ecs->ptid, &ecs->ws);
    // The path belongs to the event, and nobody would free it once the event has become a SIGTRAP.
    // It is therefore released before the kind and the value are overwritten.
    if (treat_exec_as_sigtrap && ecs->ws.kind == TARGET_WAITKIND_EXECD) {
      xfree(ecs->ws.value.execd_pathname);
      ecs->ws.kind = TARGET_WAITKIND_STOPPED;
      ecs->ws.value.sig = TARGET_SIGNAL_TRAP;
    }
    // Guards only the handling of one event: if it throws, all threads are marked as stopped for
    // the user. After a normal return it is discarded, because a thread that was resumed must go
    // on being shown as running.
    cleanup *ts_cleanup = make_cleanup(finish_thread_state_cleanup_all, nullptr);
    // The number is unknown at this point. -1 stands in until handle_syscall_event asks the
    // architecture.
    if (ecs->ws.kind == TARGET_WAITKIND_SYSCALL_ENTRY ||
        ecs->ws.kind == TARGET_WAITKIND_SYSCALL_RETURN)
      ecs->ws.value.syscall_number = -1;
    handle_inferior_event(ecs);
    discard_cleanups(ts_cleanup);
    if (!ecs->wait_some_more)
      break;
  }
  do_cleanups(old_cleanups);
}

// Handles a single event for a target that reports asynchronously, where the event loop takes the
// place of the loop in wait_for_inferior. If the event does not stop the program, it returns and
// is called again for the next one.
void fetch_inferior_event(void *) {
  execution_control_state ecss{};
  execution_control_state *ecs = &ecss;
  int was_sync = sync_execution;
  cleanup *old_chain = make_cleanup(null_cleanup, nullptr);
  previous_inferior_ptid = inferior_ptid;
  event_abandoned = false;
  if (non_stop)
    make_cleanup_restore_current_thread();

  registers_changed();
  // Does not block. When there is nothing to report, the event is TARGET_WAITKIND_IGNORE, and the
  // handler just asks to wait on.
  ecs->ptid = target_wait(waiton_ptid, &ecs->ws, TARGET_WNOHANG);
  print_target_wait_results(waiton_ptid, ecs->ptid, &ecs->ws);

  // In non-stop mode the event's thread is selected before the event is looked at, and the cleanup
  // above brings the user's thread back. Exit events are left out because their thread can no
  // longer be switched to.
  if (non_stop && ecs->ws.kind != TARGET_WAITKIND_IGNORE &&
      ecs->ws.kind != TARGET_WAITKIND_EXITED && ecs->ws.kind != TARGET_WAITKIND_SIGNALLED)
    context_switch(ecs->ptid);

  // Static because the cleanup is given its address and may run after an error has already left
  // this function.
  static ptid_t ts_ptid;
  ts_ptid = non_stop ? ecs->ptid : minus_one_ptid;
  cleanup *ts_old_chain = make_cleanup(finish_thread_state_cleanup, &ts_ptid);

  handle_inferior_event(ecs);

  if (!ecs->wait_some_more) {
    inferior *inf = find_inferior_pid(ptid_get_pid(ecs->ptid));
    // Comes before the report, so that whatever runs during normal_stop does not meet internal
    // breakpoints of the finished command.
    delete_step_thread_step_resume_breakpoint();
    // A process that expects a quiet stop has its stop reported by the code that asked for it. An
    // inferior that can no longer be found is reported as usual.
    if (inf == nullptr || inf->stop_soon == NO_STOP_QUIETLY)
      normal_stop();
    thread_info *tp = find_thread_ptid(ecs->ptid);
    // One step of a counted step such as "step 5" has ended in a live thread, so the command is
    // told to start the next one. Anything else, such as a breakpoint hit on the third step,
    // completes the command.
    if (target_has_execution && ecs->ws.kind != TARGET_WAITKIND_EXITED &&
        ecs->ws.kind != TARGET_WAITKIND_SIGNALLED && tp != nullptr && tp->step_multi &&
        tp->stop_step)
      inferior_event_handler(INF_EXEC_CONTINUE, nullptr);
    else
      inferior_event_handler(INF_EXEC_COMPLETE, nullptr);
  }

  discard_cleanups(ts_old_chain);
  do_cleanups(old_chain);
  // Shows the prompt only if handling this event ended a foreground command. A background
  // command's prompt is on the screen already.
  if (was_sync && !sync_execution)
    display_kvt_prompt(nullptr);
}

void context_switch(ptid_t ptid) {
  if (debug_infrun) {
    fprintf_unfiltered(kvt_stdlog, "infrun: Switching context from %s ",
                       target_pid_to_str(inferior_ptid));
    fprintf_unfiltered(kvt_stdlog, "to %s\n", target_pid_to_str(ptid));
  }
  switch_to_thread(ptid);
}

// ---- Reporting exits and signals ----

static void print_exited_reason(int exitstatus) {
  // The code is printed in octal with a leading zero, so an exit status of 10 appears as "012". It
  // is also kept in child_result, from which return_child_result_value reads it.
  annotate_exited(exitstatus);
  if (exitstatus) {
    if (ui_out_is_mi_like_p(uiout))
      ui_out_field_string(uiout, "reason", "exited");
    ui_out_text(uiout, "\nProgram exited with code ");
    ui_out_field_fmt(uiout, "exit-code", "0%o", static_cast<unsigned int>(exitstatus));
    ui_out_text(uiout, ".\n");
  } else {
    if (ui_out_is_mi_like_p(uiout))
      ui_out_field_string(uiout, "reason", "exited-normally");
    ui_out_text(uiout, "\nProgram exited normally.\n");
  }
  child_result = exitstatus;
}

// "NAME, MEANING" of a signal, with their annotations and fields.
static void print_signal_name_and_meaning(enum target_signal siggnal) {
  ui_out_field_string(uiout, "signal-name", target_signal_to_name(siggnal));
  annotate_signal_name_end();
  ui_out_text(uiout, ", ");
  annotate_signal_string();
  ui_out_field_string(uiout, "signal-meaning", target_signal_to_string(siggnal));
  annotate_signal_string_end();
}

static void print_signal_exited_reason(enum target_signal siggnal) {
  annotate_signalled();
  if (ui_out_is_mi_like_p(uiout))
    ui_out_field_string(uiout, "reason", "exited-signalled");
  ui_out_text(uiout, "\nProgram terminated with signal ");
  annotate_signal_name();
  print_signal_name_and_meaning(siggnal);
  ui_out_text(uiout, ".\n");
  ui_out_text(uiout, "The program no longer exists.\n");
}

static void print_signal_received_reason(enum target_signal siggnal) {
  annotate_signal();
  // Signal 0 means the thread was stopped on request and received nothing. On the command line
  // this prints the thread and "stopped"; the machine interface gets the ordinary signal fields
  // even then.
  if (siggnal == TARGET_SIGNAL_0 && !ui_out_is_mi_like_p(uiout)) {
    thread_info *t = inferior_thread();
    ui_out_text(uiout, "\n[");
    ui_out_field_string(uiout, "thread-name", target_pid_to_str(t->ptid));
    ui_out_field_fmt(uiout, "thread-id", "] #%d", t->num);
    ui_out_text(uiout, " stopped");
  } else {
    ui_out_text(uiout, "\nProgram received signal ");
    annotate_signal_name();
    if (ui_out_is_mi_like_p(uiout))
      ui_out_field_string(uiout, "reason", "signal-received");
    print_signal_name_and_meaning(siggnal);
  }
  ui_out_text(uiout, ".\n");
}

static void print_end_stepping_range_reason(void) {
  // Only the machine interface is given a reason for the end of a step. end_stepping_range sets
  // stop_step before calling this, and the test below depends on it to keep quiet about the steps
  // inside a counted one.
  if (!ui_out_is_mi_like_p(uiout) || ptid_equal(inferior_ptid, null_ptid))
    return;
  thread_info *tp = inferior_thread();
  if (tp->step_multi && tp->stop_step)
    return;
  ui_out_field_string(uiout, "reason", "end-stepping-range");
}

// ---- Deciding an event ----

static void switch_to_event_inferior(ptid_t ptid) {
  // Sets the ids directly because the exiting process may have no thread left to switch to. The
  // program space goes with the inferior, so that the exit is handled against the right
  // breakpoints and symbols.
  inferior_ptid = ptid;
  if (inferior *inf = find_inferior_pid(ptid_get_pid(ptid))) {
    set_current_inferior(inf);
    set_current_program_space(inf->pspace);
  }
}

static void handle_step_into_function(kvtarch *arch, execution_control_state *ecs);
static void handle_step_into_function_backward(kvtarch *arch, execution_control_state *ecs);
static void process_event_stop_test(execution_control_state *ecs);

// A system call entered or left: it stops only for a catchpoint of its
// number.  1 when the thread was resumed.
static int handle_syscall_event(execution_control_state *ecs) {
  // Returns 0 if a catchpoint wants the stop, and the caller then runs the stop test. It returns 1
  // when the event is dealt with: the thread was resumed, or a condition ended the program and the
  // wait is over.
  if (!ptid_equal(ecs->ptid, inferior_ptid))
    context_switch(ecs->ptid);
  regcache *regs = get_thread_regcache(ecs->ptid);
  kvtarch *arch = get_regcache_arch(regs);
  int syscall_number = kvtarch_get_syscall_number_p(arch)
                           ? static_cast<int>(kvtarch_get_syscall_number(arch, ecs->ptid))
                           : -1;
  stop_pc = regcache_read_pc(regs);
  // The last status was recorded at step 3 with the number still at -1. It is completed here so
  // that whoever reads it later finds the real one.
  target_last_waitstatus.value.syscall_number = syscall_number;
  if (catch_syscall_enabled() > 0 && catching_syscall_number(syscall_number) > 0) {
    infrun_log("infrun: syscall number = '%d'\n", syscall_number);
    if (!make_stop_chain(ecs, get_regcache_aspace(regs)))
      return 1;
    // An empty chain means that no catchpoint claims this call after all, perhaps because its
    // condition was false, so the program goes on as if nothing had been caught.
    ecs->random_signal = thread_bpstat(ecs->event_thread) == nullptr;
    if (!ecs->random_signal) {
      ecs->event_thread->stop_signal = TARGET_SIGNAL_TRAP;
      return 0;
    }
  }
  ecs->event_thread->stop_signal = TARGET_SIGNAL_0;
  keep_going(ecs);
  return 1;
}

// The stop_step flag separates the end of a step from every other kind of stop. Counted steps go
// on only if it is set, and normal_stop uses it to choose the short source-line display.
static void end_stepping_range(execution_control_state *ecs) {
  ecs->event_thread->stop_step = 1;
  print_end_stepping_range_reason();
  stop_stepping(ecs);
}

// A stop test has decided: the debug log says which, then the thread goes
// on or its step ends.
static void keep_going_because(execution_control_state *ecs, const char *why) {
  infrun_log("infrun: %s\n", why);
  keep_going(ecs);
}
static void end_step_because(execution_control_state *ecs, const char *why) {
  infrun_log("infrun: %s\n", why);
  end_stepping_range(ecs);
}

// A fork or exec event: its thread becomes the current one, with its frames
// read afresh.
static void switch_to_event_thread(execution_control_state *ecs) {
  if (!ptid_equal(ecs->ptid, inferior_ptid)) {
    context_switch(ecs->ptid);
    reinit_frame_cache();
  }
}

// A catchpoint caught the event: the stop test runs as for a breakpoint's trap.
static void stop_test_for_catchpoint(execution_control_state *ecs) {
  ecs->event_thread->stop_signal = TARGET_SIGNAL_TRAP;
  stop_print_frame = 1;
  process_event_stop_test(ecs);
}

// Takes one event and either resumes the program or ends the wait; ecs->wait_some_more carries the
// answer. The numbered steps build on each other: thread and pc are put right first, then events
// that are not signals are dealt with, then signals are classified into random_signal.
// process_event_stop_test acts on the result.
void handle_inferior_event(execution_control_state *ecs) {
  enum stop_kind stop_soon = NO_STOP_QUIETLY;
  int stopped_by_watchpoint = 0;
  int stepped_after_stopped_by_watchpoint = 0;

  // 1. Nothing happened.
  if (ecs->ws.kind == TARGET_WAITKIND_IGNORE) {
    infrun_log("infrun: TARGET_WAITKIND_IGNORE\n");
    prepare_to_wait(ecs);
    return;
  }

  // 2. How quietly the process expects to stop.
  if (ecs->ws.kind != TARGET_WAITKIND_EXITED && ecs->ws.kind != TARGET_WAITKIND_SIGNALLED) {
    // An event from a process that is not in the inferior list means the bookkeeping is broken,
    // since nothing after this could be decided without its inferior.
    inferior *inf = find_inferior_pid(ptid_get_pid(ecs->ptid));
    if (inf == nullptr)
      internal_error(KVT_MODULE, __LINE__, _("%s: Assertion `%s' failed."), __func__, "inf");
    stop_soon = inf->stop_soon;
  }

  // 3.
  set_last_target_status(ecs->ptid, ecs->ws);
  stop_stack_dummy = STOP_NONE;

  // 4. A thread we have not seen before.
  ecs->new_thread_event = !ptid_equal(ecs->ptid, inferior_ptid) &&
                          !ptid_equal(ecs->ptid, minus_one_ptid) && !in_thread_list(ecs->ptid);
  if (ecs->ws.kind != TARGET_WAITKIND_EXITED && ecs->ws.kind != TARGET_WAITKIND_SIGNALLED &&
      ecs->new_thread_event)
    add_thread(ecs->ptid);
  // May be null for an exit whose thread has gone already. The steps that run before the exit
  // cases therefore test it.
  ecs->event_thread = find_thread_ptid(ecs->ptid);

  // 5. The pc after a software breakpoint (ARM does not advance it).
  if (ecs->ws.kind == TARGET_WAITKIND_STOPPED && ecs->ws.value.sig == TARGET_SIGNAL_TRAP &&
      execution_direction != EXEC_REVERSE && ecs->event_thread != nullptr) {
    regcache *regs = get_thread_regcache(ecs->ptid);
    kvtarch *arch = get_regcache_arch(regs);
    // On such machines the reported pc lies past the breakpoint instruction: with a decrement of
    // 1, a breakpoint at 0x1000 is reported at 0x1001 and the pc is put back to 0x1000. A thread
    // being stepped may reach 0x1001 by an ordinary jump, so for it the correction also needs
    // prev_pc == 0x1000, which shows that the breakpoint itself was executed.
    if (kvtarch_decr_pc_after_break(arch) != 0) {
      CORE_ADDR breakpoint_pc = regcache_read_pc(regs) - kvtarch_decr_pc_after_break(arch);
      if (software_breakpoint_inserted_here_p(get_regcache_aspace(regs), breakpoint_pc) &&
          (singlestep_breakpoints_inserted_p || !ptid_equal(ecs->ptid, inferior_ptid) ||
           !currently_stepping(ecs->event_thread) ||
           ecs->event_thread->prev_pc == breakpoint_pc))
        regcache_write_pc(regs, breakpoint_pc);
    }
  }

  // 6.
  reinit_frame_cache();
  breakpoint_retire_moribund();

  // 7. Some stubs report a breakpoint instruction as one of these.
  if (ecs->ws.kind == TARGET_WAITKIND_STOPPED &&
      (ecs->ws.value.sig == TARGET_SIGNAL_ILL || ecs->ws.value.sig == TARGET_SIGNAL_SEGV ||
       ecs->ws.value.sig == TARGET_SIGNAL_EMT) &&
      ecs->event_thread != nullptr) {
    regcache *regs = get_thread_regcache(ecs->ptid);
    // Only a breakpoint really inserted at this pc turns the signal into a trap. A genuine illegal
    // instruction or bad access elsewhere stays the program's own signal.
    if (breakpoint_inserted_here_p(get_regcache_aspace(regs), regcache_read_pc(regs))) {
      infrun_log("infrun: Treating signal as SIGTRAP\n");
      ecs->ws.value.sig = TARGET_SIGNAL_TRAP;
    }
  }

  // 8.
  if (!non_stop)
    set_executing(minus_one_ptid, 0);
  else if (ecs->ws.kind != TARGET_WAITKIND_SIGNALLED && ecs->ws.kind != TARGET_WAITKIND_EXITED)
    set_executing(inferior_ptid, 0);

  // 9.
  switch (infwait_state) {
  case infwait_thread_hop_state:
    infrun_log("infrun: infwait_thread_hop_state\n");
    break;
  case infwait_normal_state:
    infrun_log("infrun: infwait_normal_state\n");
    break;
  case infwait_step_watch_state:
    infrun_log("infrun: infwait_step_watch_state\n");
    // The instruction that set off the watchpoint has now completed. The flag keeps step 19 from
    // asking about the watchpoint again, which would step over and over.
    stepped_after_stopped_by_watchpoint = 1;
    break;
  case infwait_nonstep_watch_state:
    infrun_log("infrun: infwait_nonstep_watch_state\n");
    // Step 19 removed all breakpoints to get past the watched access. They go back in before
    // anything else can let the program run.
    insert_breakpoints();
    stepped_after_stopped_by_watchpoint = 1;
    break;
  default:
    internal_error(KVT_MODULE, __LINE__, _("bad switch"));
  }
  // The special state covers exactly one event. Both variables are reset together, so a later
  // prepare_to_wait listens to all threads unless a new special step is begun below.
  infwait_state = infwait_normal_state;
  waiton_ptid = minus_one_ptid;

  // 10. By kind.
  switch (ecs->ws.kind) {
  // The terminal is taken back before the message is printed. target_mourn_inferior gives the
  // process up, so the exit code is stored and a vfork parent is attended to before that.
  case TARGET_WAITKIND_EXITED:
    infrun_log("infrun: TARGET_WAITKIND_EXITED\n");
    switch_to_event_inferior(ecs->ptid);
    target_terminal_ours();
    print_exited_reason(ecs->ws.value.integer);
    set_internalvar_integer(lookup_internalvar("_exitcode"), ecs->ws.value.integer);
    kvt_flush(kvt_stdout);
    handle_vfork_child_exec_or_exit(0);
    target_mourn_inferior();
    clear_singlestep_state();
    stop_print_frame = 0;
    stop_stepping(ecs);
    return;

  case TARGET_WAITKIND_SIGNALLED:
    infrun_log("infrun: TARGET_WAITKIND_SIGNALLED\n");
    switch_to_event_inferior(ecs->ptid);
    stop_print_frame = 0;
    target_terminal_ours();
    handle_vfork_child_exec_or_exit(0);
    target_mourn_inferior();
    print_signal_exited_reason(ecs->ws.value.sig);
    clear_singlestep_state();
    stop_stepping(ecs);
    return;

  case TARGET_WAITKIND_LOADED:
    infrun_log("infrun: TARGET_WAITKIND_LOADED\n");
    // No shared libraries exist in this system; the event is taken as a
    // plain stop of the loader.
    if (stop_soon == NO_STOP_QUIETLY) {
      if (stop_on_solib_events) {
        stop_print_frame = 1;
        stop_stepping(ecs);
        return;
      }
      if (!breakpoints_always_inserted_mode())
        insert_breakpoints();
    }
    // Under a quiet start the loader event does not interrupt anything, and the program is let run
    // on. The two remaining quiet modes leave the switch here and are dealt with as a stop at step
    // 23.
    if (stop_soon == NO_STOP_QUIETLY || stop_soon == STOP_QUIETLY) {
      resume(0, TARGET_SIGNAL_0);
      prepare_to_wait(ecs);
      return;
    }
    break;

  case TARGET_WAITKIND_FORKED:
  case TARGET_WAITKIND_VFORKED: {
    infrun_log("infrun: TARGET_WAITKIND_FORKED\n");
    switch_to_event_thread(ecs);
    // No breakpoint instruction may stay in a forked child; a vfork child
    // shares the memory, so its breakpoints go when it is followed.
    if (ecs->ws.kind == TARGET_WAITKIND_FORKED)
      detach_breakpoints(ptid_get_pid(ecs->ws.value.related_pid));
    clear_singlestep_state();
    // A catchpoint may report the fork first: it is followed at the next
    // resume.
    ecs->event_thread->pending_follow = ecs->ws;
    stop_pc = thread_pc(ecs->ptid);
    if (!make_stop_chain(ecs, get_regcache_aspace(get_current_regcache())))
      return;
    // Asks whether anything in the chain wants to stop, not merely whether a chain exists. A
    // catchpoint whose condition failed leaves an entry behind, and the fork is then followed at
    // once.
    ecs->random_signal = !bpstat_causes_stop(thread_bpstat(ecs->event_thread));
    if (ecs->random_signal) {
      int follow_child = follow_fork_child_p();
      ecs->event_thread->stop_signal = TARGET_SIGNAL_0;
      int should_resume = follow_fork();
      ptid_t parent = ecs->ptid;
      ptid_t child = ecs->ws.value.related_pid;
      // Non-stop mode with both processes kept: the one that is not followed is resumed first, and
      // then the code below selects the followed one. Each resume needs its own thread in ecs,
      // because keep_going works on ecs->event_thread.
      if (non_stop && !detach_fork) {
        switch_to_thread(follow_child ? parent : child);
        ecs->event_thread = inferior_thread();
        ecs->ptid = inferior_ptid;
        keep_going(ecs);
      }
      switch_to_thread(follow_child ? child : parent);
      ecs->event_thread = inferior_thread();
      ecs->ptid = inferior_ptid;
      if (should_resume)
        keep_going(ecs);
      else
        stop_stepping(ecs);
      return;
    }
    stop_test_for_catchpoint(ecs);
    return;
  }

  case TARGET_WAITKIND_EXECD: {
    infrun_log("infrun: TARGET_WAITKIND_EXECD\n");
    switch_to_event_thread(ecs);
    clear_singlestep_state();
    stop_pc = thread_pc(ecs->ptid);
    // An exec ends a vfork child's use of its parent's memory just as an exit does, so the waiting
    // parent is dealt with before the new program image is taken up.
    handle_vfork_child_exec_or_exit(1);
    follow_exec(inferior_ptid, ecs->ws.value.execd_pathname);
    // A new inferior may hold the thread now.
    ecs->event_thread = inferior_thread();
    ecs->ptid = inferior_ptid;
    if (!make_stop_chain(ecs, get_regcache_aspace(get_current_regcache())))
      return;
    ecs->random_signal = thread_bpstat(ecs->event_thread) == nullptr;
    // The path belongs to the event; the last status keeps no pointer
    // to it.
    if (target_last_waitstatus.kind == TARGET_WAITKIND_EXECD &&
        target_last_waitstatus.value.execd_pathname == ecs->ws.value.execd_pathname)
      target_last_waitstatus.value.execd_pathname = nullptr;
    xfree(ecs->ws.value.execd_pathname);
    ecs->ws.value.execd_pathname = nullptr;
    if (ecs->random_signal) {
      ecs->event_thread->stop_signal = TARGET_SIGNAL_0;
      keep_going(ecs);
      return;
    }
    stop_test_for_catchpoint(ecs);
    return;
  }

  case TARGET_WAITKIND_SYSCALL_ENTRY:
  case TARGET_WAITKIND_SYSCALL_RETURN:
    infrun_log(ecs->ws.kind == TARGET_WAITKIND_SYSCALL_ENTRY
                   ? "infrun: TARGET_WAITKIND_SYSCALL_ENTRY\n"
                   : "infrun: TARGET_WAITKIND_SYSCALL_RETURN\n");
    if (handle_syscall_event(ecs) != 0)
      return;
    stop_print_frame = 1;
    process_event_stop_test(ecs);
    return;

  case TARGET_WAITKIND_VFORK_DONE:
    infrun_log("infrun: TARGET_WAITKIND_VFORK_DONE\n");
    if (!ptid_equal(ecs->ptid, inferior_ptid))
      context_switch(ecs->ptid);
    // The child no longer shares the memory, so breakpoints may go in again. Both flags have to be
    // cleared before keep_going, which inserts breakpoints and calls resume, where the flag would
    // suppress a step.
    current_inferior()->waiting_for_vfork_done = 0;
    current_inferior()->pspace->breakpoints_not_allowed = 0;
    keep_going(ecs);
    return;

  case TARGET_WAITKIND_SPURIOUS:
    infrun_log("infrun: TARGET_WAITKIND_SPURIOUS\n");
    resume(0, TARGET_SIGNAL_0);
    prepare_to_wait(ecs);
    return;

  // Running backwards has reached the start of what was recorded. There is nowhere left to go, so
  // the wait ends where the program stands, without a stop chain.
  case TARGET_WAITKIND_NO_HISTORY:
    infrun_log("infrun: TARGET_WAITKIND_NO_HISTORY\n");
    stop_pc = thread_pc(ecs->ptid);
    ui_out_text(uiout, "\nNo more reverse-execution history.\n");
    stop_stepping(ecs);
    return;

  case TARGET_WAITKIND_STOPPED:
    infrun_log("infrun: TARGET_WAITKIND_STOPPED\n");
    ecs->event_thread->stop_signal = ecs->ws.value.sig;
    break;

  default:
    break;
  }

  // 11.
  if (ecs->new_thread_event) {
    // In all-stop mode the first event of an unknown thread serves only to add it to the list. It
    // is not classified: all threads are let go without a signal and the wait continues.
    if (non_stop)
      internal_error(KVT_MODULE, __LINE__,
                     _("targets should add new threads to the thread list themselves in "
                       "non-stop mode."));
    if (!ptid_equal(ecs->ptid, inferior_ptid))
      context_switch(ecs->ptid);
    target_resume(minus_one_ptid, 0, TARGET_SIGNAL_0);
    prepare_to_wait(ecs);
    return;
  }

  thread_info *tp = ecs->event_thread;

  // 12. Displaced steps never start in this system (see resume).
  if (tp->stop_requested && tp->stop_signal == TARGET_SIGNAL_TRAP)
    tp->stop_signal = TARGET_SIGNAL_0;

  // 13.
  stop_pc = thread_pc(ecs->ptid);
  if (debug_infrun) {
    kvtarch *arch = get_regcache_arch(get_thread_regcache(ecs->ptid));
    fprintf_unfiltered(kvt_stdlog, "infrun: stop_pc = %s\n", paddress(kvtarch_addr_bit(arch), stop_pc));
    if (current_target.to_stopped_by_watchpoint != nullptr &&
        current_target.to_stopped_by_watchpoint()) {
      CORE_ADDR addr;
      fprintf_unfiltered(kvt_stdlog, "infrun: stopped by watchpoint\n");
      if (current_target.to_stopped_data_address(&current_target, &addr))
        fprintf_unfiltered(kvt_stdlog, "infrun: stopped data address = %s\n",
                           paddress(kvtarch_addr_bit(arch), addr));
      else
        fprintf_unfiltered(kvt_stdlog, "infrun: (no data address available)\n");
    }
  }

  // 14. Software single-step is never used (no architecture provides it),
  // so no thread is stepped past another's single-step breakpoint.
  if (stepping_past_singlestep_breakpoint) {
    // The flag is good for one event. Only a trap shows that the step past the other thread's
    // breakpoint is done; on any other signal the event goes through the normal tests.
    stepping_past_singlestep_breakpoint = 0;
    if (tp->stop_signal == TARGET_SIGNAL_TRAP) {
      infrun_log("infrun: stepping_past_singlestep_breakpoint\n");
      clear_singlestep_state();
      ecs->random_signal = 0;
      tp->trap_expected = 0;
      context_switch(saved_singlestep_ptid);
      resume(1, TARGET_SIGNAL_0);
      prepare_to_wait(ecs);
      return;
    }
  }

  // 15. The step the user asked for while another thread stepped over
  // its breakpoint.
  int signal_is_random = 0;
  // Follows on from prepare_to_proceed. If thread 2 stepped off its breakpoint while thread 1's
  // step was waiting, a trap now means that thread 2 is clear, so thread 1 becomes current and
  // takes its step.
  if (!ptid_equal(deferred_step_ptid, null_ptid)) {
    if (non_stop)
      internal_error(KVT_MODULE, __LINE__, _("%s: Assertion `%s' failed."), __func__,
                     "!non_stop");
    if (tp->stop_signal == TARGET_SIGNAL_TRAP) {
      infrun_log("infrun: handling deferred step\n");
      clear_singlestep_state();
      context_switch(deferred_step_ptid);
      // The user had selected this thread all along, so the return to it must not be announced as
      // a switch.
      previous_inferior_ptid = deferred_step_ptid;
      deferred_step_ptid = null_ptid;
      resume(1, TARGET_SIGNAL_0);
      prepare_to_wait(ecs);
      return;
    }
    // Something other than the expected trap arrived. The waiting step is given up and the signal
    // goes to step 23 as the program's own, skipping the thread-hop test.
    deferred_step_ptid = null_ptid;
    signal_is_random = 1;
  }

  // 16. A breakpoint meant for another thread.
  if (!signal_is_random) {
    if (tp->stop_signal == TARGET_SIGNAL_TRAP) {
      int thread_hop_needed = 0;
      address_space *aspace = get_regcache_aspace(get_thread_regcache(ecs->ptid));
      // A breakpoint can be limited to one thread. If it is meant for thread 3 and thread 5 runs
      // into it, thread 5 has to be taken over it unseen, and the condition and the stop belong to
      // thread 3 alone.
      if (regular_breakpoint_inserted_here_p(aspace, stop_pc)) {
        ecs->random_signal = 0;
        if (!breakpoint_thread_match(aspace, stop_pc, ecs->ptid))
          thread_hop_needed = 1;
      }
      if (thread_hop_needed) {
        infrun_log("infrun: thread_hop_needed\n");
        if (!ptid_equal(inferior_ptid, ecs->ptid))
          context_switch(ecs->ptid);
        if (!use_displaced_stepping(get_regcache_arch(get_thread_regcache(ecs->ptid)))) {
          // Stepping over the location needs the breakpoints out. If some cannot be removed, those
          // that were are put back before the error, so that the program is not left with half of
          // them.
          if (remove_breakpoints() != 0) {
            insert_breakpoints();
            error(_("Cannot step over breakpoint hit in wrong thread"));
          }
        }
        // Until the hop is complete only this thread is waited for. Since the state is no longer
        // normal, the prepare_to_wait inside keep_going leaves waiton_ptid as set here.
        if (!non_stop) {
          waiton_ptid = ecs->ptid;
          infwait_state = infwait_thread_hop_state;
        }
        tp->stepping_over_breakpoint = 1;
        keep_going(ecs);
        return;
      }
    } else {
      ecs->random_signal = 1;
    }
  }

  // 17.
  if (!ptid_equal(ecs->ptid, inferior_ptid)) {
    infrun_log("infrun: context switch\n");
    context_switch(ecs->ptid);
  }

  // 18. Frame 0 is worked out only where a test below needs it: a step
  // inside the range, or a stepi, decides without it.  Its architecture is
  // the register cache's.
  kvtarch *arch = get_regcache_arch(get_current_regcache());
  clear_singlestep_state();

  // 19. A watchpoint's instruction must complete before its new value shows.
  if (!stepped_after_stopped_by_watchpoint)
    stopped_by_watchpoint =
        watchpoints_triggered(&ecs->ws);
  // These targets stop before the access has taken place. If a store changes a variable from 1 to
  // 2, memory still holds 1 now, and comparing values would find no change. One more instruction
  // is run, and the event after it compares 1 with 2.
  if (stopped_by_watchpoint &&
      (current_target.to_have_steppable_watchpoint || kvtarch_have_nonsteppable_watchpoint(arch))) {
    // If the hardware cannot step with the watchpoint armed, the same access would trigger it
    // again. Everything is therefore removed for that instruction and put back at step 9.
    if (!current_target.to_have_steppable_watchpoint)
      remove_breakpoints();
    target_resume(ecs->ptid, maybe_software_singlestep(arch, stop_pc), TARGET_SIGNAL_0);
    waiton_ptid = ecs->ptid;
    infwait_state = current_target.to_have_steppable_watchpoint ? infwait_step_watch_state
                                                                : infwait_nonstep_watch_state;
    prepare_to_wait(ecs);
    return;
  }

  // 20.
  find_stop_func(ecs, arch);
  // The previous stop's findings are wiped before this stop is judged. trap_expected is
  // deliberately not among them, because step 23 needs it to explain the trap.
  tp->stepping_over_breakpoint = 0;
  bpstat_clear(&thread_bpstat(tp));
  tp->stop_step = 0;
  stop_print_frame = 1;
  ecs->random_signal = 0;
  stopped_by_random_signal = 0;

  // 21.
  if (tp->step_range_end != 1)
    skip_inline_frames(ecs->ptid);

  // 22.
  if (tp->stop_signal == TARGET_SIGNAL_TRAP && tp->trap_expected &&
      kvtarch_single_step_through_delay_p(arch) && currently_stepping(tp)) {
    // Covers a breakpointed instruction that is tied to the one after it, where a single step
    // stops between the two and the breakpoint is not behind the program yet. A plain continue
    // takes one more step with breakpoints removed; an actual step only sets the flag and goes
    // through the normal tests.
    int step_through_delay = kvtarch_single_step_through_delay(arch, get_current_frame());
    if (step_through_delay)
      infrun_log("infrun: step through delay\n");
    if (tp->step_range_end == 0 && step_through_delay) {
      tp->stepping_over_breakpoint = 1;
      keep_going(ecs);
      return;
    }
    if (step_through_delay)
      tp->stepping_over_breakpoint = 1;
  }

  // 23. Is the signal the program's own, or explained by us?
  if (signal_is_random) {
    ecs->random_signal = 1;
  } else if (tp->stop_signal == TARGET_SIGNAL_TRAP || stop_soon == STOP_QUIETLY ||
             stop_soon == STOP_QUIETLY_REMOTE || stop_soon == STOP_QUIETLY_NO_SIGSTOP) {
    // proceed asked for the first trap and nothing else, so no chain is built and no condition
    // runs.
    if (tp->stop_signal == TARGET_SIGNAL_TRAP && stop_after_trap) {
      infrun_log("infrun: stopped\n");
      stop_print_frame = 0;
      stop_stepping(ecs);
      return;
    }
    // Quiet stops leave before make_stop_chain, so a program that is just being started or
    // connected to has no breakpoint conditions evaluated in it.
    if (stop_soon == STOP_QUIETLY || stop_soon == STOP_QUIETLY_REMOTE) {
      infrun_log("infrun: quietly stopped\n");
      stop_stepping(ecs);
      return;
    }
    // These signals come from the debugger's taking control of the process, not from the program.
    // Clearing the signal keeps it from being delivered on the next resume.
    if (stop_soon == STOP_QUIETLY_NO_SIGSTOP &&
        (tp->stop_signal == TARGET_SIGNAL_STOP || tp->stop_signal == TARGET_SIGNAL_TRAP ||
         tp->stop_signal == TARGET_SIGNAL_0)) {
      stop_stepping(ecs);
      tp->stop_signal = TARGET_SIGNAL_0;
      return;
    }
    // tp is still good afterwards: a result of 1 means that the thread with the same serial was
    // found again. After 0 neither tp nor the event may be used.
    if (!make_stop_chain(ecs, get_regcache_aspace(get_current_regcache())))
      return;
    stop_print_frame = 1;
    if (tp->stop_signal == TARGET_SIGNAL_TRAP) {
      // A trap is ours if a breakpoint, a watchpoint, a step over a breakpoint or a range step
      // accounts for it. A program that raises SIGTRAP itself while running freely matches none of
      // these, so the trap is reported like any other signal.
      ecs->random_signal =
          !(thread_bpstat(tp) != nullptr || stopped_by_watchpoint || tp->trap_expected ||
            (stepping_range_p(tp) && tp->step_resume_breakpoint == nullptr));
      // Stepping again would stop at the same instruction for ever.
      if (stopped_at_program_breakpoint && thread_bpstat(tp) == nullptr && !tp->trap_expected)
        ecs->random_signal = 1;
      if (thread_bpstat(tp) == nullptr && stopped_by_watchpoint)
        infrun_log("infrun: no user watchpoint explains watchpoint SIGTRAP, ignoring\n");
    } else {
      // Another signal during a quiet start can still coincide with a breakpoint. If the chain
      // claims it, it is turned into a trap so that the stop test and the next resume treat it as
      // a breakpoint and not as something to deliver.
      ecs->random_signal = thread_bpstat(tp) == nullptr;
      if (!ecs->random_signal)
        tp->stop_signal = TARGET_SIGNAL_TRAP;
    }
  } else {
    ecs->random_signal = 1;
  }

  // 24.
  process_event_stop_test(ecs);
}

// The second half: act on a classified stop. The lettered and numbered
// cases look alike (log, act, return) but each tests its own condition in
// an order that matters, so they stay one after another.
// Steps over the called function: back to its start in reverse, else on
// to its return.
static void step_over_function(kvtarch *arch, frame_record *frame, execution_control_state *ecs) {
  // Going backwards, a call is entered at its end, so running back to the function's first
  // instruction undoes the call. Going forwards, the return address in the caller's frame is where
  // the step takes over again.
  if (execution_direction == EXEC_REVERSE)
    insert_step_resume_breakpoint_at_pc(arch, ecs->stop_func_start);
  else
    insert_step_resume_breakpoint_at_caller(frame);
  keep_going(ecs);
}

// Every path through here ends in keep_going or stop_stepping, directly or through a helper, and
// then returns; falling out of a case without either would leave wait_some_more undecided. Cases
// further down may assume that the conditions above them were false.
static void process_event_stop_test(execution_control_state *ecs) {
  thread_info *tp = ecs->event_thread;
  // Frame 0 is worked out only by the tests that need it.
  kvtarch *arch = get_regcache_arch(get_current_regcache());
  inferior *inf = current_inferior();
  enum stop_kind stop_soon = inf->stop_soon;

  // A. The program's own signal.
  if (ecs->random_signal) {
    // Remembers whether the terminal was borrowed for a message. If the program then goes on, the
    // terminal is handed back to it.
    int printed = 0;
    infrun_log("infrun: random signal %d\n", static_cast<int>(tp->stop_signal));
    stopped_by_random_signal = 1;
    if (signal_print_state(tp->stop_signal)) {
      printed = 1;
      target_terminal_ours_for_output();
      print_signal_received_reason(tp->stop_signal);
    }
    // A quiet start or a stop the user asked for ends the wait whatever the signal's settings are.
    // Otherwise the table decides, except during a detach, when the signal must not hold the
    // process up.
    if (stop_soon != NO_STOP_QUIETLY || tp->stop_requested ||
        (!inf->detaching && signal_stop_state(tp->stop_signal))) {
      stop_stepping(ecs);
      return;
    }
    if (printed)
      target_terminal_inferior();
    if (!signal_pass_state(tp->stop_signal))
      tp->stop_signal = TARGET_SIGNAL_0;

    // The pc has not moved, so the instruction under the breakpoint has not run, and the signal's
    // handler comes first. A breakpoint is set at this same pc for the handler's return. When it
    // is hit, step_after_step_resume makes the BPSTAT_WHAT_STEP_RESUME case start the step over
    // the breakpoint again.
    if (tp->prev_pc == stop_pc && tp->trap_expected && tp->step_resume_breakpoint == nullptr) {
      infrun_log("infrun: signal arrived while stepping over breakpoint\n");
      insert_step_resume_breakpoint_at_frame(get_current_frame());
      tp->step_after_step_resume = 1;
      keep_going(ecs);
      return;
    }
    // A signal is about to be delivered in the middle of a range step. Stepping would follow the
    // program into the handler, so the handler is run at full speed up to a breakpoint here, and
    // the range step picks up when it is reached in this frame.
    if (tp->step_range_end != 0 && tp->stop_signal != TARGET_SIGNAL_0 &&
        stop_pc >= tp->step_range_start && stop_pc < tp->step_range_end &&
        frame_id_eq(get_stack_frame_id(get_current_frame()), tp->step_stack_frame_id) &&
        tp->step_resume_breakpoint == nullptr) {
      infrun_log("infrun: signal may take us out of single-step range\n");
      insert_step_resume_breakpoint_at_frame(get_current_frame());
      keep_going(ecs);
      return;
    }
    keep_going(ecs);
    return;
  }

  // B. What the breakpoints ask for.
  {
    // A chain can hold several breakpoints with different wishes. bpstat_what reduces them to one
    // main action, which the switch below carries out.
    struct bpstat_what what = bpstat_what(thread_bpstat(tp));
    if (what.call_dummy)
      stop_stack_dummy = what.call_dummy;
    // The program announced new or retired generated code; it goes on.
    for (bpstat *bs = thread_bpstat(tp); bs != nullptr; bs = bs->next)
      if (bs->breakpoint_at != nullptr && bs->breakpoint_at->type == bp_jit_event) {
        infrun_log("infrun: BPSTAT_WHAT_CHECK_JIT\n");
        jit_event_handler(get_frame_arch(get_current_frame()));
        break;
      }
    switch (what.main_action) {
    case BPSTAT_WHAT_KEEP_CHECKING:
      break;
    // Nothing wants to stop, but the thread stands on a breakpoint. The flag makes the next
    // keep_going step over it, and the remaining cases still decide whether a step in progress has
    // ended.
    case BPSTAT_WHAT_SINGLE:
      infrun_log("infrun: BPSTAT_WHAT_SINGLE\n");
      tp->stepping_over_breakpoint = 1;
      break;
    // The program is about to leave its frames by longjmp, so a breakpoint set for the return
    // would not be reached. It is replaced by one at the jump's destination, valid in any frame
    // because the destination's frame is not known here. If the destination cannot be read, the
    // thread simply goes on.
    case BPSTAT_WHAT_SET_LONGJMP_RESUME: {
      infrun_log("infrun: BPSTAT_WHAT_SET_LONGJMP_RESUME\n");
      tp->stepping_over_breakpoint = 1;
      CORE_ADDR jmp_buf_pc;
      if (kvtarch_get_longjmp_target_p(arch) &&
          kvtarch_get_longjmp_target(arch, get_current_frame(), &jmp_buf_pc)) {
        delete_step_resume_breakpoint(tp);
        if (tp->step_resume_breakpoint != nullptr)
          internal_error(KVT_MODULE, __LINE__, _("%s: Assertion `%s' failed."), __func__,
                         "inferior_thread ()->step_resume_breakpoint == NULL");
        infrun_log("infrun: inserting longjmp-resume breakpoint at %s\n",
                   paddress(kvtarch_addr_bit(arch), jmp_buf_pc));
        tp->step_resume_breakpoint = set_momentary_breakpoint_at(
            arch, jmp_buf_pc, nullptr, nullptr, null_frame_id, bp_longjmp_resume);
      } else {
        infrun_log("infrun: BPSTAT_WHAT_SET_LONGJMP_RESUME (!kvtarch_get_longjmp_target)\n");
      }
      keep_going(ecs);
      return;
    }
    // The longjmp has landed. The step ends here, wherever that is, because the frame it was
    // stepping in may no longer exist.
    case BPSTAT_WHAT_CLEAR_LONGJMP_RESUME:
      infrun_log("infrun: BPSTAT_WHAT_CLEAR_LONGJMP_RESUME\n");
      if (tp->step_resume_breakpoint == nullptr)
        internal_error(KVT_MODULE, __LINE__, _("%s: Assertion `%s' failed."), __func__,
                       "ecs->event_thread->step_resume_breakpoint != NULL");
      delete_step_resume_breakpoint(tp);
      end_stepping_range(ecs);
      return;
    case BPSTAT_WHAT_STOP_SILENT:
      infrun_log("infrun: BPSTAT_WHAT_STOP_SILENT\n");
      stop_print_frame = 0;
      stop_stepping(ecs);
      return;
    case BPSTAT_WHAT_STOP_NOISY:
      infrun_log("infrun: BPSTAT_WHAT_STOP_NOISY\n");
      stop_print_frame = 1;
      stop_stepping(ecs);
      return;
    // The place that was run to at full speed has been reached. Deleting the breakpoint makes
    // currently_stepping true again, and the break leads to the stepping cases, which see whether
    // the program is still in the step's range or on a new line.
    case BPSTAT_WHAT_STEP_RESUME:
      infrun_log("infrun: BPSTAT_WHAT_STEP_RESUME\n");
      delete_step_resume_breakpoint(tp);
      if (tp->step_after_step_resume) {
        tp->step_after_step_resume = 0;
        tp->stepping_over_breakpoint = 1;
        keep_going(ecs);
        return;
      }
      // Running backwards over a call has arrived at the callee's first instruction. One more step
      // back, over the breakpoint just used, is needed to reach the call itself in the caller.
      if (stop_pc == ecs->stop_func_start && execution_direction == EXEC_REVERSE) {
        tp->stepping_over_breakpoint = 1;
        keep_going(ecs);
        return;
      }
      // The step-resume entry outranks the others of the chain, but a
      // breakpoint of the user's at the same address must still end the
      // step as a breakpoint stop: else "step N" steps on past it and a
      // temporary one goes without ever being reported.  The deleted
      // step-resume breakpoint no longer counts in the chain.
      {
        enum bpstat_what_main_action rest = bpstat_what(thread_bpstat(tp)).main_action;
        if (rest == BPSTAT_WHAT_STOP_NOISY || rest == BPSTAT_WHAT_STOP_SILENT) {
          infrun_log("infrun: breakpoint at the step-resume address\n");
          stop_print_frame = rest == BPSTAT_WHAT_STOP_NOISY;
          stop_stepping(ecs);
          return;
        }
      }
      break;
    }
  }

  // C. Another thread is in the middle of a step: finish it first.
  if (!non_stop) {
    // In all-stop mode an event of thread 2 can come while thread 1 is being stepped. Since
    // nothing above asked for a stop, the step of thread 1 has to be taken up again, and not be
    // replaced by free running of thread 2.
    thread_info *stepping = nullptr;
    for (thread_info *t = thread_list; t != nullptr; t = t->next)
      if (t != tp && !is_exited(t->ptid) &&
          (t->step_range_end != 0 || t->trap_expected || t->stepping_past_solib_catch)) {
        stepping = t;
        break;
      }
    if (stepping != nullptr) {
      // This thread still has to get off its own breakpoint or receive its pending trap, so it
      // goes first. The switch back happens at a later event.
      if ((tp->trap_expected && tp->stop_signal != TARGET_SIGNAL_TRAP) ||
          tp->stepping_over_breakpoint) {
        keep_going(ecs);
        return;
      }
      // The stepped thread may have ended without an event of its own. It is deleted from the
      // list, so later events do not look for it again.
      if (is_exited(stepping->ptid) || !target_thread_alive(stepping->ptid)) {
        infrun_log("infrun: not switching back to stepped thread, it has vanished\n");
        delete_thread(stepping->ptid);
        keep_going(ecs);
        return;
      }
      // Otherwise this thread would itself look like one in the middle of a step the next time the
      // list is searched.
      tp->trap_expected = 0;
      infrun_log("infrun: switching back to stepped thread\n");
      ecs->event_thread = stepping;
      ecs->ptid = stepping->ptid;
      context_switch(ecs->ptid);
      keep_going(ecs);
      return;
    }
  }

  // D.
  if (tp->stepping_past_solib_catch) {
    infrun_log("infrun: step past dynamic linker\n");
    tp->stepping_past_solib_catch = 0;
    bpstat_clear(&thread_bpstat(tp));
    // The thread gets a copy that it owns and may clear, while the reference to the saved chain is
    // dropped just after.
    thread_bpstat(tp) = bpstat_copy(static_cast<bpstat *>(tp->solib_catch_bpstat));
    tp->solib_catch_bpstat = nullptr;
    stop_print_frame = 1;
    stop_stepping(ecs);
    return;
  }

  // E.
  if (tp->step_resume_breakpoint != nullptr) {
    // The thread is running to an internal breakpoint and stopped for something that needs no
    // attention. Range tests would be wrong here, because it may be deep inside the function being
    // stepped over.
    return keep_going_because(ecs, "step-resume breakpoint is inserted");
  }

  // F.
  if (tp->step_range_end == 0) {
    // No step was asked for and no breakpoint wanted the stop, so a "continue" simply goes on.
    return keep_going_because(ecs, "no stepping, continue");
  }

  // G. Stepping, with frame 0 taken again (when it is needed: not for a
  // step forward inside the range, nor for a stepi's end).
  arch = get_regcache_arch(get_current_regcache());

  // Out of a thunk stepped through: into the method it names, as a step
  // into a function; a call of the thunk's is stepped over; anywhere else
  // (back in the caller) the step goes on as it would.
  if (stepping_thunk_p && ptid_equal(stepping_thunk.ptid, ecs->ptid) &&
      (stop_pc < stepping_thunk.start || stop_pc >= stepping_thunk.end)) {
    // The step has just left the thunk's address range. The method's address tells whether the
    // thunk jumped to its method; failing that, the return address tells whether the thunk made a
    // call.
    frame_record *callee = get_current_frame();
    if (ecs->stop_func_start == stepping_thunk.method) {
      stepping_thunk_p = false;
      infrun_log("infrun: stepped through a thunk into its method\n");
      // Without line information for the method there is nothing to show inside it. It is then
      // stepped over like any other function, or stopped in if step-mode asks for that.
      if (find_pc_line(ecs->stop_func_start, 0).line != 0)
        handle_step_into_function(arch, ecs);
      else if (tp->step_over_calls == STEP_OVER_UNDEBUGGABLE && step_stop_if_no_debug)
        end_stepping_range(ecs);
      else
        step_over_function(arch, callee, ecs);
      return;
    }
    // A return address inside the thunk means that the thunk called this function. It is run to
    // its return, the record is kept, and stepping through the thunk continues after that.
    CORE_ADDR return_pc = frame_unwind_caller_pc(callee);
    if (return_pc >= stepping_thunk.start && return_pc < stepping_thunk.end) {
      infrun_log("infrun: stepped into a call of a thunk\n");
      insert_step_resume_breakpoint_at_caller(callee);
      keep_going(ecs);
      return;
    }
    stepping_thunk_p = false;
  }

  // 1.
  if (stop_pc >= tp->step_range_start && stop_pc < tp->step_range_end &&
      (execution_direction != EXEC_REVERSE ||
       frame_id_eq(get_frame_id(get_current_frame()), tp->step_frame_id))) {
    // The end is exclusive: with a range of 0x1000 to 0x1010, a stop at 0x100c is inside and goes
    // on, while one at 0x1010 is left to the later cases. Backwards the frame must match too,
    // because a recursive call can be entered within the same range.
    infrun_log("infrun: stepping inside range [%s-%s]\n", paddress(kvtarch_addr_bit(arch), tp->step_range_start),
               paddress(kvtarch_addr_bit(arch), tp->step_range_end));
    // Going backwards, the first address of the range is the beginning of the line and so the
    // goal. At the start of a function the step goes on, to get back into the caller.
    if (stop_pc == tp->step_range_start && stop_pc != ecs->stop_func_start &&
        execution_direction == EXEC_REVERSE)
      end_stepping_range(ecs);
    else
      keep_going(ecs);
    return;
  }

  // 2. No dynamic linker exists here (no shared libraries).

  // 3.
  if (tp->step_range_end != 1 &&
      (tp->step_over_calls == STEP_OVER_UNDEBUGGABLE || tp->step_over_calls == STEP_OVER_ALL) &&
      get_frame_type(get_current_frame()) == SIGTRAMP_FRAME) {
    // A step over source lines does not stop in the code that surrounds a signal handler. It keeps
    // stepping until it is through.
    return keep_going_because(ecs, "stepped into signal trampoline");
  }

  // A stepi ends at 4 if it entered a subroutine and at 9 if not, unless
  // 6 finds a return trampoline: the frames 4 compares are not worked out.
  if (tp->step_range_end == 1 && tp->step_over_calls == STEP_OVER_NONE &&
      execution_direction != EXEC_REVERSE && !debug_infrun &&
      !kvtarch_in_solib_return_trampoline(arch, stop_pc, ecs->stop_func_name)) {
    end_stepping_range(ecs);
    return;
  }
  frame_record *frame = get_current_frame();

  // 4. Into a subroutine.
  if (!frame_id_eq(get_stack_frame_id(frame), tp->step_stack_frame_id) &&
      frame_id_eq(frame_unwind_caller_id(get_current_frame()), tp->step_stack_frame_id) &&
      (!frame_id_eq(tp->step_stack_frame_id, outer_frame_id) ||
       step_start_function != find_pc_function(stop_pc))) {
    // A new call is recognised by frames: the frame being stepped is now the caller of frame 0. If
    // the step began in the outermost frame, whose id does not tell functions apart, the function
    // must also differ from step_start_function.
    infrun_log("infrun: stepped into subroutine\n");
    // An instruction step shows the callee's first instruction. The second test covers a step
    // whose previous pc already lay in this function's prologue: no call has just happened, the
    // frame merely looks different while it is being set up.
    if (tp->step_over_calls == STEP_OVER_NONE ||
        (tp->step_range_end == 1 && in_prologue(arch, tp->prev_pc, ecs->stop_func_start))) {
      end_stepping_range(ecs);
      return;
    }
    if (execution_direction == EXEC_REVERSE &&
        kvtarch_skip_trampoline_code(arch, frame, stop_pc) != 0) {
      keep_going(ecs);
      return;
    }
    // "next" is decided before trampolines and line information are looked at, because the callee
    // is run through whatever it is.
    if (tp->step_over_calls == STEP_OVER_ALL)
      return step_over_function(arch, frame, ecs);
    CORE_ADDR real_stop_pc =
        skip_language_trampoline(frame, stop_pc);
    if (real_stop_pc != 0 && execution_direction != EXEC_REVERSE &&
        stop_pc >= ecs->stop_func_start && stop_pc < ecs->stop_func_end) {
      // The thunk's whole range becomes the step range, so case 1 keeps the thread going inside
      // it. For a thunk at 0x4000 to 0x4020 that leads to 0x5000, the first stop outside that
      // range is judged by the thunk test above case 1.
      stepping_thunk = {ecs->ptid, ecs->stop_func_start, ecs->stop_func_end, real_stop_pc};
      stepping_thunk_p = true;
      tp->step_range_start = ecs->stop_func_start;
      tp->step_range_end = ecs->stop_func_end;
      return keep_going_because(ecs, "stepping through a thunk");
    }
    if (real_stop_pc == 0)
      real_stop_pc = kvtarch_skip_trampoline_code(arch, frame, stop_pc);
    // Where a trampoline leads elsewhere, the real function's address takes its place, so that the
    // line lookup below judges the destination and not the glue code.
    if (real_stop_pc != 0)
      ecs->stop_func_start = real_stop_pc;
    symtab_and_line tmp_sal = find_pc_line(ecs->stop_func_start, 0);
    if (tmp_sal.line != 0) {
      if (execution_direction == EXEC_REVERSE)
        handle_step_into_function_backward(arch, ecs);
      else
        handle_step_into_function(arch, ecs);
      return;
    }
    // With step-mode on, a function without line information is stopped in at its first
    // instruction. Otherwise the code below runs it to its return.
    if (tp->step_over_calls == STEP_OVER_UNDEBUGGABLE && step_stop_if_no_debug) {
      end_stepping_range(ecs);
      return;
    }
    return step_over_function(arch, frame, ecs);
  }

  // 5.
  if (execution_direction == EXEC_REVERSE && tp->step_over_calls != STEP_OVER_NONE &&
      kvtarch_skip_trampoline_code(arch, frame, stop_pc) != 0) {
    keep_going(ecs);
    return;
  }

  // 6.
  if (kvtarch_in_solib_return_trampoline(arch, stop_pc, ecs->stop_func_name)) {
    // If the return trampoline's destination can be worked out, the thread runs there directly, in
    // any frame. With 0 the later cases decide, and the stepping goes on instruction by
    // instruction.
    CORE_ADDR real_stop_pc = kvtarch_skip_trampoline_code(arch, frame, stop_pc);
    infrun_log("infrun: stepped into solib return tramp\n");
    if (real_stop_pc != 0) {
      insert_step_resume_breakpoint_at_pc(arch, real_stop_pc);
      keep_going(ecs);
      return;
    }
  }

  // 7.
  symtab_and_line stop_pc_sal = find_pc_line(stop_pc, 0);

  // 8.
  if (tp->step_over_calls == STEP_OVER_UNDEBUGGABLE && ecs->stop_func_name == nullptr &&
      stop_pc_sal.line == 0) {
    // Code without symbols was reached other than by a call that case 4 recognised, for instance
    // by a jump. It is left by running to its caller. Where no caller can be found, the step ends,
    // because the breakpoint for the return could not be set.
    infrun_log("infrun: stepped into undebuggable function\n");
    if (step_stop_if_no_debug || !frame_id_p(frame_unwind_caller_id(frame))) {
      end_stepping_range(ecs);
      return;
    }
    insert_step_resume_breakpoint_at_caller(frame);
    keep_going(ecs);
    return;
  }

  // 9.
  if (tp->step_range_end == 1) {
    return end_step_because(ecs, "stepi/nexti");
  }

  // 10.
  if (stop_pc_sal.line == 0) {
    // There is no line to compare with and no range to step through, so the step stops instead of
    // wandering on.
    return end_step_because(ecs, "no line number info");
  }

  // 11.
  if (frame_id_eq(get_frame_id(get_current_frame()), tp->step_frame_id) &&
      inline_skipped_frames(ecs->ptid)) {
    // The pc is at the first instruction of inlined code, and step 21 has hidden the inlined frame
    // so that the program still appears to stand at the call. Entering or passing over such a
    // function is therefore a matter of what is shown, since no call instruction is executed.
    infrun_log("infrun: stepped into inlined function\n");
    symtab_and_line call_sal;
    find_frame_sal(get_current_frame(), &call_sal);
    if (tp->step_over_calls != STEP_OVER_ALL) {
      // If the call is on the line being stepped, "step" uncovers the inlined frame without
      // running anything. If the step has only just arrived at a different line holding the call,
      // it stops on that line first.
      if (call_sal.line == tp->current_line && call_sal.symtab == tp->current_symtab)
        step_into_inline_frame(ecs->ptid);
      end_stepping_range(ecs);
      return;
    }
    // "next" treats the inlined body as part of the calling line and goes on. A call on another
    // line means that a new line has been reached, which ends the step.
    if (call_sal.line == tp->current_line && call_sal.symtab == tp->current_symtab)
      keep_going(ecs);
    else
      end_stepping_range(ecs);
    return;
  }

  // 12.
  if (get_frame_type(get_current_frame()) == INLINE_FRAME &&
      !frame_id_eq(get_frame_id(get_current_frame()), tp->step_frame_id)) {
    // Walks outwards through inlined frames to see whether the frame being stepped is around them.
    // If g is inlined in f and f is being stepped, g's outer frame is f and the walk succeeds:
    // "next" goes on, "step" stops inside g.
    frame_record *f = get_current_frame();
    int reached = 0;
    while (f != nullptr && get_frame_type(f) == INLINE_FRAME) {
      f = get_prev_frame(f);
      if (f != nullptr && frame_id_eq(get_frame_id(f), tp->step_frame_id)) {
        reached = 1;
        break;
      }
    }
    if (reached) {
      infrun_log("infrun: stepping through inlined function\n");
      if (tp->step_over_calls == STEP_OVER_ALL)
        keep_going(ecs);
      else
        end_stepping_range(ecs);
      return;
    }
  }

  // 13.
  if (stop_pc_sal.pc == stop_pc &&
      (tp->current_line != stop_pc_sal.line || tp->current_symtab != stop_pc_sal.symtab)) {
    return end_step_because(ecs, "stepped to a different line");
  }

  // 14. The middle of a line, or the same line again.
  tp->step_range_start = stop_pc_sal.pc;
  tp->step_range_end = stop_pc_sal.end;
  set_step_info(frame, stop_pc_sal);
  infrun_log("infrun: keep going\n");
  keep_going(ecs);
}

void set_step_info(frame_record *frame, symtab_and_line sal) {
  // Writes to the current thread, so the caller must have selected the one that is stepping. Frame
  // and line are stored together because cases 11 to 13 compare both to tell a new line from the
  // old one.
  thread_info *tp = inferior_thread();
  tp->step_frame_id = get_frame_id(frame);
  tp->step_stack_frame_id = get_stack_frame_id(frame);
  tp->current_symtab = sal.symtab;
  tp->current_line = sal.line;
}

static void handle_step_into_function(kvtarch *arch, execution_control_state *ecs) {
  // Carries a step into a function on to its first line after the prologue, where arguments can be
  // read. Assembly code has no compiled prologue to recognise, so its own first instruction is
  // used.
  symtab *s = find_pc_symtab(stop_pc);
  if (s != nullptr && s->language != language_asm)
    ecs->stop_func_start = kvtarch_skip_prologue(arch, ecs->stop_func_start);
  symtab_and_line stop_func_sal = find_pc_line(ecs->stop_func_start, 0);
  // The prologue can end in the middle of a line. If it ends at 0x1008 and the line covers 0x1004
  // to 0x1010, the stop moves to 0x1010, provided that this is still inside the function. Without
  // it the step would end at a place that is not the beginning of a line.
  if (stop_func_sal.end != 0 && stop_func_sal.pc != ecs->stop_func_start &&
      stop_func_sal.end < ecs->stop_func_end)
    ecs->stop_func_start = stop_func_sal.end;
  // The address is adjusted before the comparison below, so that the test uses the place where a
  // breakpoint would really be put.
  if (kvtarch_adjust_breakpoint_address_p(arch))
    ecs->stop_func_start = kvtarch_adjust_breakpoint_address(arch, ecs->stop_func_start);
  if (ecs->stop_func_start == stop_pc) {
    end_stepping_range(ecs);
    return;
  }
  // The thread runs at full speed to this address. Emptying the range afterwards makes case 1 fail
  // on arrival, while a start address that is not 0 keeps the step alive for case F, so the line
  // test can end it there.
  insert_step_resume_breakpoint_at_pc(arch, ecs->stop_func_start);
  // Stop as soon as the breakpoint is reached.
  ecs->event_thread->step_range_end = ecs->event_thread->step_range_start;
  keep_going(ecs);
}

static void handle_step_into_function_backward(kvtarch *arch, execution_control_state *ecs) {
  symtab *s = find_pc_symtab(stop_pc);
  if (s != nullptr && s->language != language_asm)
    ecs->stop_func_start = kvtarch_skip_prologue(arch, ecs->stop_func_start);
  // Backwards, the callee is entered at its last line. If the pc is already at that line's first
  // instruction the step is done; otherwise the line becomes the range and case 1 stops at its
  // start.
  symtab_and_line stop_func_sal = find_pc_line(stop_pc, 0);
  if (stop_func_sal.pc == stop_pc) {
    end_stepping_range(ecs);
    return;
  }
  ecs->event_thread->step_range_start = stop_func_sal.pc;
  ecs->event_thread->step_range_end = stop_func_sal.end;
  keep_going(ecs);
}

// ---- Normal stop ----

static void finish_thread_state_current(void *) { finish_thread_state(inferior_ptid); }

// Stops reported for the user: all but the returns of calls, which their
// callers report.
static unsigned long stops_reported;

// What the report of a stop stands on.  The stop hook, the displays, the
// printers and the observers may run anything: once a command of theirs
// killed, detached, restarted or resumed the program, or reported a stop
// of its own, this stop is over, and its thread may be gone.
namespace {
// Made once the stop has been counted. Holding ptid and serial instead of a thread pointer means
// that a thread deleted during the report is noticed and not dereferenced.
struct stop_context {
  ptid_t ptid;
  unsigned long serial;
  unsigned long reports;
  int had_execution;
  int print_frame;

  explicit stop_context(thread_info *tp)
      : ptid(tp != nullptr ? tp->ptid : null_ptid), serial(tp != nullptr ? tp->serial : 0),
        reports(stops_reported), had_execution(target_has_execution),
        print_frame(stop_print_frame) {}

  // The stop's thread while the stop still stands (null when there was
  // none); CHANGED is set once it does not.  A call made meanwhile, whose
  // own stop was silent, leaves this one printed as it was to be.
  thread_info *thread(bool *changed) const {
    // A nested call's stop may have changed the global, so the value noted for this stop is put
    // back each time the thread is asked for.
    stop_print_frame = print_frame;
    thread_info *tp = serial != 0 ? find_thread_serial(ptid, serial) : nullptr;
    // Any of three signs ends the report: another stop was counted, the program appeared or
    // disappeared, or the thread is gone or running again. CHANGED is only ever set here, so once
    // the stop is over it stays over.
    if (reports != stops_reported || had_execution != target_has_execution ||
        (serial != 0 && (tp == nullptr || is_executing(ptid))))
      *changed = true;
    return *changed ? nullptr : tp;
  }
};

// The registers of the stop, which the finish or the call that it ends
// reads its value from after the report: a call made during the report
// (by the hook, a display, a printer, an observer) keeps its own to itself.
struct stop_registers_kept {
  regcache *kept = nullptr;
  bool keeping = false;
  // Takes the copy out of the global, leaving null there. A finish or clear_proceed_status run by
  // a hook then frees or replaces its own copy and cannot reach this one.
  void keep() {
    kept = stop_registers;
    stop_registers = nullptr;
    keeping = true;
  }
  // Frees whatever the report left in the global before putting the kept copy back, so that
  // neither is leaked. If keep() was not called, the global is not touched.
  ~stop_registers_kept() {
    if (!keeping)
      return;
    if (stop_registers != nullptr)
      regcache_xfree(stop_registers);
    stop_registers = kept;
  }
};
} // namespace

// Reports a stop once the wait is over: it puts the debugger's view in order, runs the stop hook,
// prints the location and displays, and tells the observers. It is also reached from the cleanups
// of resume and keep_going after an error. User code can run in several places here, so the thread
// is fetched again after each of them.
void normal_stop(void) {
  ptid_t last_ptid;
  target_waitstatus last;
  get_last_target_status(&last_ptid, &last);
  int exited = last.kind == TARGET_WAITKIND_EXITED || last.kind == TARGET_WAITKIND_SIGNALLED;

  // 1.
  cleanup *old_chain = make_cleanup(null_cleanup, nullptr);
  if (!non_stop)
    make_cleanup(finish_thread_state_cleanup_all, nullptr);
  else if (!exited)
    make_cleanup(finish_thread_state_current, nullptr);

  // 2.
  if (!non_stop && !ptid_equal(previous_inferior_ptid, inferior_ptid) && target_has_execution &&
      !exited) {
    // In all-stop mode the event may have come from a thread other than the one the user was
    // working with. Storing the new thread keeps the message from being repeated at the next
    // report.
    target_terminal_ours_for_output();
    printf_filtered(_("[Switching to %s]\n"), target_pid_to_str(inferior_ptid));
    annotate_thread_changed();
    previous_inferior_ptid = inferior_ptid;
  }

  // 3. The next step of a counted step, which the command starts at once,
  // would only put the breakpoints back; the command takes them out if it
  // ends early.
  thread_info *stepping =
      ptid_equal(inferior_ptid, null_ptid) ? nullptr : find_thread_ptid(inferior_ptid);
  // Only where the target is waited for synchronously does the command start its next step
  // straight from here. In that case the breakpoints are left in the program between steps.
  int step_goes_on = !exited && stepping != nullptr && stepping->step_multi &&
                     stepping->stop_step && !target_can_async_p();
  if (!breakpoints_always_inserted_mode() && target_has_execution && !step_goes_on) {
    // Breakpoints are taken out at a stop so that the user sees the program's own memory. Failure
    // is only reported, because the stop itself has happened all the same.
    if (remove_breakpoints() != 0) {
      target_terminal_ours_for_output();
      printf_filtered(_("Cannot remove breakpoints because program is no longer writable.\n"
                        "Further execution is probably impossible.\n"));
    }
  }

  // 4.
  if (stopped_by_random_signal)
    disable_current_display();

  thread_info *tp =
      ptid_equal(inferior_ptid, null_ptid) ? nullptr : find_thread_ptid(inferior_ptid);
  // A call that came back is its caller's to report: its stop does not
  // run the hook either, which would find the program in the middle of
  // the expression that made the call.
  int call_came_back =
      tp != nullptr && tp->in_inferior_call && stop_stack_dummy == STOP_STACK_DUMMY;
  if (!call_came_back)
    ++stops_reported;
  // Has to follow the increment, since it notes the counter. Noted before it, this very stop would
  // look like a newer one and nothing would be printed.
  stop_context context(tp);
  // The flag is taken over and cleared at once, so that a stop nested in this report is not
  // silenced by it. An abandoned event starts out as changed, which skips the hook, the printing
  // and the observers.
  bool abandoned = event_abandoned;
  bool changed = abandoned;
  event_abandoned = false;
  // Built from the chain as it is now, because commands run by the hook may replace or clear it.
  // It is carried out only at step 13, after the printing that may still refer to those
  // breakpoints.
  stop_auto_delete auto_delete(tp != nullptr ? thread_bpstat(tp) : nullptr);
  stop_registers_kept kept_registers;

  // 5. One step of a counted step: nothing to show yet.
  if (!(target_has_execution && !exited && tp != nullptr && tp->step_multi && tp->stop_step)) {
    // 6.
    release_wait_handlers();
    target_terminal_ours();
    if (has_stack_frames() && stop_stack_dummy == STOP_NONE)
      set_current_sal_from_frame(get_current_frame(), 1);
    // Marks the threads as stopped before the hook runs. Commands in the hook would otherwise be
    // refused by ensure_not_running. A fresh empty chain is started so that the final do_cleanups
    // stays valid.
    do_cleanups(old_chain);
    old_chain = make_cleanup(null_cleanup, nullptr);

    // 10, before the hook: the registers a finish or a call reads its
    // value from are those of the stop, and the frame of a call that came
    // back is gone before the hook runs, whatever that does to the
    // registers, the frames or the program ("return", "continue").
    if (!abandoned && has_stack_frames() && !exited && tp != nullptr) {
      // The copy is made before the dummy frame is popped, because popping puts back the registers
      // from before the call and would wipe out the returned value.
      if (tp->proceed_to_finish) {
        if (stop_registers != nullptr)
          regcache_xfree(stop_registers);
        stop_registers = regcache_dup(get_current_regcache());
      }
      if (stop_stack_dummy == STOP_STACK_DUMMY) {
        frame_record *frame = get_current_frame();
        if (get_frame_type(frame) != DUMMY_FRAME)
          internal_error(KVT_MODULE, __LINE__, _("%s: Assertion `%s' failed."), __func__,
                         "get_frame_type (frame) == DUMMY_FRAME");
        // Takes the debugger's call off the program's stack, leaving the program as it was before
        // the call. The selected frame pointed into what was removed and has to be chosen anew.
        frame_pop(frame);
        select_frame(get_current_frame());
      }
    }
    kept_registers.keep();

    // 7.
    if (stop_command != nullptr && !call_came_back && !changed)
      catch_errors(
          [](void *) {
            execute_cmd_pre_hook(stop_command);
            return 0;
          },
          nullptr, "Error while running hook_stop:\n", mask_all);
    // The hook may have run anything, so the earlier thread pointer is replaced. Null with changed
    // set means that nothing more of this stop may be shown.
    tp = context.thread(&changed);

    // 8.
    if (!changed && has_stack_frames() && !exited && tp != nullptr) {
      // 9.
      if (stop_stack_dummy == STOP_NONE) {
        select_frame(get_current_frame());
        // A pretty-printer's call that stops is not reported in the
        // middle of the printout: the call's error tells the printer.
        if (stop_print_frame && !batch_silent && printer_callouts == 0) {
          // The breakpoints print their own heading first, and their answer says how much of the
          // location is still to be shown.
          enum print_stop_action bpstat_ret = bpstat_print(thread_bpstat(tp));
          enum print_what source_flag = SRC_AND_LOC;
          int do_frame_printing = 1;
          switch (bpstat_ret) {
          // If a step ended in the same frame and function as it began, only the source line is
          // printed, because the user knows the function. A step that returned to its caller or
          // entered another function gets the full location line.
          case PRINT_UNKNOWN:
            if (last.kind == TARGET_WAITKIND_LOADED) {
              printf_filtered(_("Stopped due to shared library event\n"));
              do_frame_printing = 0;
            } else if (tp->stop_step &&
                       frame_id_eq(tp->step_frame_id, get_frame_id(get_current_frame())) &&
                       step_start_function == find_pc_function(stop_pc)) {
              source_flag = SRC_LINE;
            } else {
              source_flag = SRC_AND_LOC;
            }
            break;
          case PRINT_SRC_AND_LOC:
            source_flag = SRC_AND_LOC;
            break;
          case PRINT_SRC_ONLY:
            source_flag = SRC_LINE;
            break;
          case PRINT_NOTHING:
            do_frame_printing = 0;
            break;
          default:
            internal_error(KVT_MODULE, __LINE__, _("Unknown value."));
          }
          if (do_frame_printing)
            print_stack_frame(get_selected_frame(nullptr), 0, source_flag);
          // The displays evaluate the user's expressions, which may call the program, so the
          // thread is looked up again right after.
          do_displays();
        }
      }
      tp = context.thread(&changed);
    }
  }

  // 11.
  if (!changed)
    annotate_stopped();

  // 12.
  if (!changed &&
      (!target_has_execution || exited || tp == nullptr ||
       !(tp->step_multi || (thread_bpstat(tp) != nullptr && tp->proceed_to_finish) ||
         tp->in_inferior_call))) {
    // What an observer runs (a printer of the machine interface's report)
    // may call the program, whose stop replaces the thread's chain.
    bpstat_hold held(tp != nullptr ? thread_bpstat(tp) : nullptr);
    // Not reached for the inner steps of a counted step, for a finish that got there, or for a
    // call made by the debugger. Those commands have more to do and are not yet a stop for the
    // observers.
    observer_notify_normal_stop(tp != nullptr ? thread_bpstat(tp) : nullptr, stop_print_frame);
  }

  // 13.
  if (target_has_execution && !exited && context.serial != 0 && !abandoned)
    auto_delete.run();

  // 14.
  prune_inferiors();
  do_cleanups(old_chain);
}

// ---- Saved state ----

struct inferior_status {
  // Owned by the saved state. It is the original chain, while the thread goes on with a copy, so
  // pointers into the chain held by a caller are good again after the restore.
  bpstat *stop_bpstat;
  int stop_step;
  int stop_stack_dummy;
  int stopped_by_random_signal;
  // Holds the thread's trap_expected, not the thread field that shares this name;
  // copy_inferior_status pairs them that way in both directions.
  int stepping_over_breakpoint;
  CORE_ADDR step_range_start;
  CORE_ADDR step_range_end;
  frame_id step_frame_id;
  frame_id step_stack_frame_id;
  enum step_over_calls_kind step_over_calls;
  int stop_after_trap;
  enum stop_kind stop_soon;
  // An id and not a frame pointer, because running the program discards the frame cache. The frame
  // is searched for again by this id on restoring.
  frame_id selected_frame_id;
  int proceed_to_finish;
  int in_inferior_call;
};

// The state that is saved and put back as it is, one list for both ways:
// SAVE copies from the thread into S, otherwise from S back.
static void copy_inferior_status(inferior_status *s, thread_info *tp, bool save) {
  // The one place that knows the direction. A field added as a further copy line is saved and
  // restored alike, so the two directions cannot drift apart.
  auto copy = [save](auto &saved, auto &live) {
    if (save)
      saved = live;
    else
      live = saved;
  };
  copy(s->stop_step, tp->stop_step);
  copy(s->stop_stack_dummy, stop_stack_dummy);
  copy(s->stopped_by_random_signal, stopped_by_random_signal);
  copy(s->stepping_over_breakpoint, tp->trap_expected);
  copy(s->step_range_start, tp->step_range_start);
  copy(s->step_range_end, tp->step_range_end);
  copy(s->step_frame_id, tp->step_frame_id);
  copy(s->step_stack_frame_id, tp->step_stack_frame_id);
  copy(s->step_over_calls, tp->step_over_calls);
  copy(s->stop_after_trap, stop_after_trap);
  copy(s->stop_soon, current_inferior()->stop_soon);
  copy(s->proceed_to_finish, tp->proceed_to_finish);
  copy(s->in_inferior_call, tp->in_inferior_call);
}

// Used around a call into the program, which overwrites the stop and stepping state. The result
// must be given exactly once to restore_inferior_status or discard_inferior_status, as both delete
// it.
inferior_status *save_inferior_status(void) {
  inferior_status *s = new inferior_status();
  thread_info *tp = inferior_thread();
  copy_inferior_status(s, tp, true);
  // The thread keeps a copy, so a caller walking the chain gets it back.
  // The call may delete breakpoints the saved chain names.
  s->stop_bpstat = thread_bpstat(tp);
  thread_bpstat(tp) = bpstat_copy(thread_bpstat(tp));
  // Registers the saved chain while no thread holds it, so that a breakpoint deleted during the
  // call does not stay referenced from it. It must be unwatched before the state is deleted,
  // because the address registered lies inside it.
  watch_bpstat_chain(&s->stop_bpstat);
  s->selected_frame_id = get_frame_id(get_selected_frame(nullptr));
  return s;
}

// Puts the state back into the thread that is current now and deletes S. The chain left by the
// call is cleared first, then the saved one passes to the thread without being copied.
void restore_inferior_status(inferior_status *s) {
  thread_info *tp = inferior_thread();
  copy_inferior_status(s, tp, false);
  unwatch_bpstat_chain(&s->stop_bpstat);
  bpstat_clear(&thread_bpstat(tp));
  thread_bpstat(tp) = s->stop_bpstat;
  s->stop_bpstat = nullptr;

  if (target_has_stack) {
    // The frame may be gone, for example if the call changed the stack. The search runs under
    // catch_errors, so a failure gives a warning and selects the current frame, and the rest of
    // the restore is not undone.
    frame_id id = s->selected_frame_id;
    int ok = catch_errors(
        [](void *arg) {
          frame_record *frame = frame_find_by_id(*static_cast<frame_id *>(arg));
          if (frame == nullptr) {
            warning(_("Unable to restore previously selected frame."));
            return 0;
          }
          select_frame(frame);
          return 1;
        },
        &id, "Unable to restore previously selected frame:\n", mask_error);
    if (ok == 0)
      select_frame(get_current_frame());
  }
  delete s;
}

static void do_restore_inferior_status_cleanup(void *s) {
  restore_inferior_status(static_cast<inferior_status *>(s));
}

// Ties the restore to the cleanup chain, so an error during the call also puts the state back.
// After a successful call that should keep its own state, the cleanup is discarded and
// discard_inferior_status is used.
cleanup *make_cleanup_restore_inferior_status(inferior_status *s) {
  return make_cleanup(do_restore_inferior_status_cleanup, s);
}

// For when the new state is to stand: the saved chain was never handed back to a thread, so it has
// to be freed here.
void discard_inferior_status(inferior_status *s) {
  unwatch_bpstat_chain(&s->stop_bpstat);
  bpstat_clear(&s->stop_bpstat);
  delete s;
}

// The part that belongs to the program and not to the command: pending signal, pc and registers.
// It is kept apart from inferior_status so that a call can put the registers back while the stop
// state is kept, or the other way round.
struct inferior_thread_state {
  enum target_signal stop_signal;
  CORE_ADDR stop_pc;
  regcache *registers;
};

// No architecture of this system has a signal-information type, so none
// is saved with the thread state.
inferior_thread_state *save_inferior_thread_state(void) {
  inferior_thread_state *s = new inferior_thread_state();
  s->stop_signal = inferior_thread()->stop_signal;
  s->stop_pc = stop_pc;
  // A separate copy, since the current register cache changes as soon as the program runs.
  // discard_inferior_thread_state frees it.
  s->registers = regcache_dup(get_current_regcache());
  return s;
}

void restore_inferior_thread_state(inferior_thread_state *s) {
  // The saved state goes whether or not it could be put back: a line lost
  // under a call leaves no thread, or fails the writing of the registers.
  try {
    // The thread may have vanished during the call. The stop pc is put back in any case, and the
    // registers only while there is a program to write them to.
    if (thread_info *tp = find_thread_ptid(inferior_ptid))
      tp->stop_signal = s->stop_signal;
    stop_pc = s->stop_pc;
    if (target_has_execution)
      regcache_restore_from(get_current_regcache(), s->registers);
  } catch (...) {
    discard_inferior_thread_state(s);
    throw;
  }
  discard_inferior_thread_state(s);
}

static void do_restore_inferior_thread_state_cleanup(void *s) {
  restore_inferior_thread_state(static_cast<inferior_thread_state *>(s));
}

cleanup *make_cleanup_restore_inferior_thread_state(inferior_thread_state *s) {
  return make_cleanup(do_restore_inferior_thread_state_cleanup, s);
}

void discard_inferior_thread_state(inferior_thread_state *s) {
  regcache_xfree(s->registers);
  delete s;
}

// The cache still belongs to S. It must not be freed by the caller or used after S has been
// restored or discarded.
regcache *get_inferior_thread_state_regcache(inferior_thread_state *s) { return s->registers; }

// ---- Observers ----

static void infrun_thread_ptid_changed(ptid_t old_ptid, ptid_t new_ptid) {
  // A target may learn a thread's final id after the thread is already in use. Ids kept here are
  // renamed with it, or a deferred step would wait for a thread that no longer exists under that
  // name.
  if (ptid_equal(inferior_ptid, old_ptid))
    inferior_ptid = new_ptid;
  if (ptid_equal(singlestep_ptid, old_ptid))
    singlestep_ptid = new_ptid;
  if (ptid_equal(deferred_step_ptid, old_ptid))
    deferred_step_ptid = new_ptid;
}

static void infrun_thread_stop_requested(ptid_t ptid) {
  // Looks for threads that the user sees as running but that are in fact halted. No event will
  // ever come from these, so a stop with signal 0 is made up and sent through the normal decision.
  // Threads that really execute are left for the target to stop.
  for (thread_info *tp = thread_list; tp != nullptr; tp = tp->next) {
    if (!ptid_match(tp->ptid, ptid) || !is_running(tp->ptid) || is_executing(tp->ptid))
      continue;
    // Each thread is made current while its stop is handled, and the user's selection is brought
    // back before the next one.
    cleanup *old_chain = make_cleanup_restore_current_thread();
    switch_to_thread(tp->ptid);
    // The stop was handled once already (a thread that a new process's
    // notice left running): the frames it found are found again.
    clear_inline_frame_state(tp->ptid);
    execution_control_state ecss{};
    ecss.ptid = tp->ptid;
    ecss.event_thread = tp;
    ecss.ws.kind = TARGET_WAITKIND_STOPPED;
    ecss.ws.value.sig = TARGET_SIGNAL_0;
    handle_inferior_event(&ecss);
    // The made-up event ended as a real stop, so it is reported here, and the commands waiting for
    // this thread run their continuations. No wait loop is around to do it.
    if (!ecss.wait_some_more) {
      normal_stop();
      do_all_intermediate_continuations_thread(tp);
      do_all_continuations_thread(tp);
    }
    do_cleanups(old_chain);
  }
}

static void infrun_thread_thread_exit(thread_info *tp, int) {
  // An ended thread must not be taken for the last one to stop, or proceed would try to step it
  // off its breakpoint.
  if (ptid_equal(target_last_wait_ptid, tp->ptid))
    nullify_last_target_wait_ptid();
}

static void infrun_inferior_exit(inferior *inf) {
  if (inf->pid == 0)
    internal_error(KVT_MODULE, __LINE__, _("%s: Assertion `%s' failed."), __func__, "pid != 0");
}

// ---- Settings ----

static void set_non_stop(char *, int, cmd_list_element *) {
  // The mode decides how threads are resumed and marked, so it cannot change under a running
  // program. The value the command has already written is undone before the error, which keeps
  // "show" truthful.
  if (target_has_execution) {
    non_stop_1 = non_stop;
    error(_("Cannot change this setting while the inferior is running."));
  }
  non_stop = non_stop_1;
}

static void set_schedlock_func(char *, int, cmd_list_element *) {
  // Bit 0 of the target's thread control says whether it can hold threads back. Where it cannot,
  // the mode returns to "off" before the error, so that resume does not count on locking.
  if ((current_target.to_has_thread_control & 1) == 0) {
    scheduler_mode = schedlock_off;
    error(_("Target '%s' cannot support this command."), current_target.to_shortname);
  }
}

static void show_can_use_displaced_stepping(ui_file *file, int, cmd_list_element *,
                                            const char *value) {
  // For "auto" the reply adds what it amounts to at present, which follows non_stop: in all-stop
  // mode it reads "auto (currently off)".
  if (can_use_displaced_stepping == can_use_displaced_stepping_auto)
    fprintf_filtered(file,
                     _("Debugger's willingness to use displaced stepping to step over "
                       "breakpoints is %s (currently %s).\n"),
                     value, non_stop ? "on" : "off");
  else
    fprintf_filtered(file,
                     _("Debugger's willingness to use displaced stepping to step over "
                       "breakpoints is %s.\n"),
                     value);
}

static void set_exec_direction_func(char *, int, cmd_list_element *) {
  // execution_direction changes only if the target can run backwards. If not, the text setting is
  // put back to "forward" and the command fails, even when "forward" was what the user asked for.
  if (current_target.to_can_execute_reverse != nullptr && current_target.to_can_execute_reverse()) {
    if (exec_direction == exec_forward)
      execution_direction = EXEC_FORWARD;
    else if (exec_direction == exec_reverse)
      execution_direction = EXEC_REVERSE;
  } else {
    exec_direction = exec_forward;
    error(_("Target does not support this operation."));
  }
}

static void show_exec_direction_func(ui_file *out, int, cmd_list_element *, const char *) {
  switch (execution_direction) {
  case EXEC_FORWARD:
    fprintf_filtered(out, _("Forward.\n"));
    break;
  case EXEC_REVERSE:
    fprintf_filtered(out, _("Reverse.\n"));
    break;
  default:
    fprintf_filtered(out, _("Forward (target `%s' does not support exec-direction).\n"),
                     current_target.to_shortname);
    break;
  }
}

static void set_observer_mode(char *, int from_tty, cmd_list_element *) {
  if (target_has_execution) {
    observer_mode_1 = observer_mode;
    error(_("Cannot change this setting while the inferior is running."));
  }
  // Observing means looking without touching, so each permission to write or stop is the opposite
  // of the mode. Turning the mode off grants them all again, whatever they were before it was
  // turned on.
  observer_mode = observer_mode_1;
  may_write_registers = !observer_mode;
  may_write_memory = !observer_mode;
  may_insert_breakpoints = !observer_mode;
  may_insert_tracepoints = !observer_mode;
  if (observer_mode)
    may_insert_fast_tracepoints = 1;
  may_stop = !observer_mode;
  // Has to follow all the flags, because it passes them to the target as a set.
  update_target_permissions();
  if (observer_mode) {
    // Observing needs a program that keeps running while the user looks, hence asynchronous
    // events, no pager waiting for a key, and non-stop mode. Both copies of non_stop are set, so
    // the setting and its shadow agree. Turning observer mode off does not undo these three.
    target_async_permitted = 1;
    pagination_enabled = 0;
    non_stop = non_stop_1 = 1;
  }
  if (from_tty)
    printf_filtered(_("Observer mode is now %s.\n"), observer_mode ? "on" : "off");
}

// Works out the mode from the single permissions after one of them was changed by hand. Granting
// just one of the refused permissions makes the result 0, and the change is announced. The shadow
// is updated too, so that "show observer" agrees.
void update_observer_mode(void) {
  int newval = !may_insert_breakpoints && !may_insert_tracepoints &&
               may_insert_fast_tracepoints && !may_stop && non_stop;
  if (newval != observer_mode)
    printf_filtered(_("Observer mode is now %s.\n"), newval ? "on" : "off");
  observer_mode = observer_mode_1 = newval;
}

void _initialize_infrun(void) {
  // In the dbx mode "stop" sets breakpoints instead.
  if (!dbx_commands)
    stop_command = add_cmd("stop", class_obscure, not_just_help_class_command,
                           _("There is no `stop' command, but you can set a hook on `stop'.\n"
                             "This allows you to set a list of commands to be run each time "
                             "execution\nof the program stops."),
                           &cmdlist);
  else
    stop_command = nullptr;

  // The settings without a function of their own write straight into the variable the code reads,
  // so they take effect at the next resume or event. Those that must be checked go through a
  // shadow variable or a "set" function.
  add_setshow_zinteger_cmd("infrun", class_maintenance, &debug_infrun,
                           _("Set inferior debugging."), _("Show inferior debugging."),
                           _("When non-zero, inferior specific debugging is enabled."), nullptr,
                           show_sentence<"Inferior debugging is %s.\n">,
                           &setdebuglist, &showdebuglist);
  add_setshow_boolean_cmd("displaced", class_maintenance, &debug_displaced,
                          _("Set displaced stepping debugging."),
                          _("Show displaced stepping debugging."),
                          _("When non-zero, displaced stepping specific debugging is enabled."),
                          nullptr,
                          show_sentence<"Displace stepping debugging is %s.\n">,
                          &setdebuglist, &showdebuglist);
  add_setshow_boolean_cmd("non-stop", no_class, &non_stop_1,
                          _("Set whether kvt controls the inferior in non-stop mode."),
                          _("Show whether kvt controls the inferior in non-stop mode."),
                          _("When debugging a multi-threaded program and this setting is\n"
                            "off (the default, also called all-stop mode), when one thread stops\n"
                            "(for a breakpoint, watchpoint, exception, or similar events), KVT "
                            "stops\nall other threads in the program while you interact with the "
                            "thread of\ninterest.  When you continue or step a thread, you can "
                            "allow the other\nthreads to run, or have them remain stopped, but "
                            "while you inspect any\nthread's state, all threads stop.\n\n"
                            "In non-stop mode, when one thread stops, other threads can continue\n"
                            "to run freely.  You'll be able to step each thread independently,\n"
                            "leave it stopped or free to run as needed."),
                          set_non_stop,
                          show_sentence<"Controlling the inferior in non-stop mode is %s.\n">,
                          &setlist, &showlist);
  add_setshow_zinteger_cmd(
      "stop-on-solib-events", class_support, &stop_on_solib_events,
      _("Set stopping for shared library events."), _("Show stopping for shared library events."),
      _("If nonzero, kvt will give control to the user when the dynamic linker\n"
        "notifies kvt of shared library events.  The most common event of interest\n"
        "to the user would be loading/unloading of a new library."),
      nullptr, show_sentence<"Stopping for shared library events is %s.\n">, &setlist, &showlist);
  add_setshow_enum_cmd("follow-fork-mode", class_run, follow_fork_mode_kind_names,
                       &follow_fork_mode_string,
                       _("Set debugger response to a program call of fork or vfork."),
                       _("Show debugger response to a program call of fork or vfork."),
                       _("A fork or vfork creates a new process.  follow-fork-mode can be:\n"
                         "  parent  - the original process is debugged after a fork\n"
                         "  child   - the new process is debugged after a fork\n"
                         "The unfollowed process will continue to run.\n"
                         "By default, the debugger will follow the parent process."),
                       nullptr,
                       show_sentence<"Debugger response to a program call of fork or vfork is \"%s\".\n">,
                       &setlist, &showlist);
  add_setshow_enum_cmd("follow-exec-mode", class_run, follow_exec_mode_names,
                       &follow_exec_mode_string, _("Set debugger response to a program call of exec."),
                       _("Show debugger response to a program call of exec."),
                       _("An exec call replaces the program image of a process.\n\n"
                         "follow-exec-mode can be:\n\n"
                         "  new - the debugger creates a new inferior and rebinds the process\n"
                         "to this new inferior.  The program the process was running before\n"
                         "the exec call can be restarted afterwards by restarting the original\n"
                         "inferior.\n\n"
                         "  same - the debugger keeps the process bound to the same inferior.\n"
                         "The new executable image replaces the previous executable loaded in\n"
                         "the inferior.  Restarting the inferior after the exec call restarts\n"
                         "the executable the process was running after the exec call.\n\n"
                         "By default, the debugger will use the same inferior."),
                       nullptr,
                       show_sentence<"Follow exec mode is \"%s\".\n">,
                       &setlist, &showlist);
  add_setshow_enum_cmd(
      "scheduler-locking", class_run, scheduler_enums, &scheduler_mode,
      _("Set mode for locking scheduler during execution."),
      _("Show mode for locking scheduler during execution."),
      _("off  == no locking (threads may preempt at any time)\n"
        "on   == full locking (no thread except the current thread may run)\n"
        "step == scheduler locked during every single-step operation.\n"
        "\tIn this mode, no other thread may run during a step command.\n"
        "\tOther threads may run while stepping over a function call ('next')."),
      set_schedlock_func,
      show_sentence<"Mode for locking scheduler during execution is \"%s\".\n">,
      &setlist, &showlist);
  add_setshow_boolean_cmd("schedule-multiple", class_run, &sched_multi,
                          _("Set mode for resuming threads of all processes."),
                          _("Show mode for resuming threads of all processes."),
                          _("When on, execution commands (such as 'continue' or 'next') resume all\n"
                            "threads of all processes.  When off (which is the default), execution\n"
                            "commands only resume the threads of the current process.  The set of\n"
                            "threads that are resumed is further refined by the scheduler-locking\n"
                            "mode (see help set scheduler-locking)."),
                          nullptr,
                          show_sentence<"Resuming the execution of threads of all processes is %s.\n">,
                          &setlist, &showlist);
  add_setshow_boolean_cmd("step-mode", class_run, &step_stop_if_no_debug,
                          _("Set mode of the step operation."), _("Show mode of the step operation."),
                          _("When set, doing a step over a function without debug line information\n"
                            "will stop at the first instruction of that function. Otherwise, the\n"
                            "function is skipped and the step command stops at a different source "
                            "line."),
                          nullptr,
                          show_sentence<"Mode of the step operation is %s.\n">,
                          &setlist, &showlist);
  add_setshow_enum_cmd("displaced-stepping", class_run, can_use_displaced_stepping_enum,
                       &can_use_displaced_stepping,
                       _("Set debugger's willingness to use displaced stepping."),
                       _("Show debugger's willingness to use displaced stepping."),
                       _("If on, kvt will use displaced stepping to step over breakpoints if it is\n"
                         "supported by the target architecture.  If off, kvt will not use displaced\n"
                         "stepping to step over breakpoints, even if such is supported by the "
                         "target\narchitecture.  If auto (which is the default), kvt will use "
                         "displaced stepping\nif the target architecture supports it and non-stop "
                         "mode is active, but will not\nuse it in all-stop mode (see help set "
                         "non-stop)."),
                       nullptr, show_can_use_displaced_stepping, &setlist, &showlist);
  add_setshow_enum_cmd("exec-direction", class_run, exec_direction_names, &exec_direction,
                       _("Set direction of execution.\nOptions are 'forward' or 'reverse'."),
                       _("Show direction of execution (forward/reverse)."),
                       _("Tells kvt whether to execute forward or backward."),
                       set_exec_direction_func, show_exec_direction_func, &setlist, &showlist);
  add_setshow_boolean_cmd("detach-on-fork", class_run, &detach_fork,
                          _("Set whether kvt will detach the child of a fork."),
                          _("Show whether kvt will detach the child of a fork."),
                          _("Tells kvt whether to detach the child of a fork."), nullptr, nullptr,
                          &setlist, &showlist);
  add_setshow_boolean_cmd("observer", no_class, &observer_mode_1,
                          _("Set whether kvt controls the inferior in observer mode."),
                          _("Show whether kvt controls the inferior in observer mode."),
                          _("In observer mode, KVT can get data from the inferior, but not\n"
                            "affect its execution.  Registers and memory may not be changed,\n"
                            "breakpoints may not be set, and the program cannot be interrupted\n"
                            "or signalled."),
                          set_observer_mode,
                          show_sentence<"Observer mode is %s.\n">,
                          &setlist, &showlist);

  // null_ptid stands for no thread and minus_one_ptid for any or none in particular. They are set
  // here by assignment because zeroed storage is not taken for granted to mean either, and the
  // tests in proceed and prepare_to_proceed tell the two apart.
  inferior_ptid = null_ptid;
  target_last_wait_ptid = minus_one_ptid;
  deferred_step_ptid = null_ptid;
  singlestep_ptid = null_ptid;
  saved_singlestep_ptid = null_ptid;
  previous_inferior_ptid = null_ptid;
  // From here on, the ids kept in this module follow renamed and ended threads. The callbacks
  // depend on the ids above having been given their starting values first.
  observer_attach_thread_ptid_changed(infrun_thread_ptid_changed);
  observer_attach_thread_stop_requested(infrun_thread_stop_requested);
  observer_attach_thread_exit(infrun_thread_thread_exit);
  observer_attach_inferior_exit(infrun_inferior_exit);
}
