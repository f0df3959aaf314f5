// Run control: resuming the program (proceed, resume, keep_going), waiting
// for and deciding each stop event (wait_for_inferior,
// fetch_inferior_event, handle_inferior_event with its stepping logic),
// reporting stops (normal_stop), saving run-control state around calls of
// target functions, the run-control settings, and the execution commands'
// shared helpers.
#ifndef KVT_INFRUN_INFRUN_H
#define KVT_INFRUN_INFRUN_H

#include <span>

#include "kvt/cli/cli-decode.h"
#include "kvt/common/signals.h"
#include "kvt/frame/frame.h"
#include "kvt/target/ptid.h"
#include "kvt/target/target.h"

struct bpstat;
struct regcache;
struct symbol;
struct symtab_and_line;
struct thread_info;
struct inferior;
struct cleanup;
struct frame_record;

// ---- State shared with the execution commands ----

extern CORE_ADDR stop_pc;
extern int stop_print_frame;
extern int stopped_by_random_signal;
extern int stop_stack_dummy;
extern int stop_after_trap;
// Set by a target's wait when the trap it reports comes from a breakpoint
// instruction of the program that a single step did not get past; such a
// trap is the program's own signal, not the end of the step.  Cleared at
// every resume.
extern int stopped_at_program_breakpoint;
extern symbol *step_start_function;
extern ptid_t previous_inferior_ptid;
// The registers at the last stop of a finish-like command.
extern regcache *stop_registers;

// ---- Settings ----

extern int debug_infrun;
extern int debug_displaced;
// The bytes of a displaced copy, in hex, for "set debug displaced".
void displaced_step_dump_bytes(ui_file *file, const unsigned char *buf, size_t len);
extern int non_stop;
extern int step_stop_if_no_debug;
extern int stop_on_solib_events;
extern int sched_multi;
extern int detach_fork;
extern int observer_mode;
enum exec_direction_kind { EXEC_FORWARD, EXEC_REVERSE, EXEC_ERROR };
extern enum exec_direction_kind execution_direction;
extern const char schedlock_off[], schedlock_on[], schedlock_step[];
extern const char *scheduler_mode;
int non_stop_mode(void);
// The exit code of the program's last exit, -1 before any.
int return_child_result_value(void);

// ---- Resuming ----

void clear_proceed_status(void);
void proceed(CORE_ADDR addr, enum target_signal siggnal, int step);
void resume(int step, enum target_signal sig);
void init_wait_for_inferior(void);
void start_remote(int from_tty);
int currently_stepping(thread_info *tp);
void ensure_not_running(void);
void insert_step_resume_breakpoint_at_sal(kvtarch *arch, symtab_and_line sr_sal,
                                          frame_id sr_id);
void insert_step_resume_breakpoint_at_frame(frame_record *return_frame);
void insert_step_resume_breakpoint_at_caller(frame_record *next_frame);
void delete_step_thread_step_resume_breakpoint(void);

// ---- Stop events ----

struct execution_control_state {
  ptid_t ptid;
  thread_info *event_thread;
  target_waitstatus ws;
  int random_signal;
  CORE_ADDR stop_func_start;
  CORE_ADDR stop_func_end;
  const char *stop_func_name;
  int new_thread_event;
  int wait_some_more;
};

void wait_for_inferior(int treat_exec_as_sigtrap);
void fetch_inferior_event(void *client_data);
void handle_inferior_event(execution_control_state *ecs);
void context_switch(ptid_t ptid);
void set_step_info(frame_record *frame, symtab_and_line sal);
// A target without asynchronous execution waits inside the command; one
// with it returns and delivers the stop through the event loop.
int target_can_async_p(void);
int target_is_async_p(void);

// ---- Signal handlers around waits ----
//
// A target whose wait installs signal handlers of its own (the simulator
// runs the program inside its wait) may leave them in place from one wait
// to the next while a hold lives: a counted step or one wait loop waits
// thousands of times in a row, and two system calls a handler each time
// were most of a step.  The target's release puts the debugger's handlers
// back and hands them what arrived between the waits; it runs when the
// last hold ends, and before a stop is shown (a hook or a query may run
// there).
struct wait_handlers_hold {
  wait_handlers_hold();
  ~wait_handlers_hold();
  wait_handlers_hold(const wait_handlers_hold &) = delete;
  wait_handlers_hold &operator=(const wait_handlers_hold &) = delete;
};
int wait_handlers_held(void);
void release_wait_handlers(void);
// Set by the target that keeps handlers; null when none does.
extern void (*wait_handlers_release)(void);

// ---- Normal stop and saved state ----

void normal_stop(void);
void get_last_target_status(ptid_t *ptid, target_waitstatus *status);
void nullify_last_target_wait_ptid(void);

struct inferior_status;
inferior_status *save_inferior_status(void);
void restore_inferior_status(inferior_status *status);
void discard_inferior_status(inferior_status *status);
cleanup *make_cleanup_restore_inferior_status(inferior_status *status);

struct inferior_thread_state;
inferior_thread_state *save_inferior_thread_state(void);
void restore_inferior_thread_state(inferior_thread_state *state);
void discard_inferior_thread_state(inferior_thread_state *state);
cleanup *make_cleanup_restore_inferior_thread_state(inferior_thread_state *state);
regcache *get_inferior_thread_state_regcache(inferior_thread_state *state);

void resume_cleanups(void *ignore);

// ---- Execution commands (infcmd) ----

void post_create_inferior(target_ops *target, int from_tty);
void notice_new_inferior(ptid_t ptid, int leave_running, int from_tty);
void detach_command(char *args, int from_tty);
// Called after a detach, for a graphical front end.
extern void (*deprecated_detach_hook)(void);
void attach_command(char *args, int from_tty);
void continue_1(int all_threads);
void interrupt_target_1(int all_threads);
void ensure_valid_thread(void);
int strip_bg_char(char **args);
void update_observer_mode(void);
void prepare_for_detach(void);
// Whether the last reported event of PID (a ptid) was of that kind; the
// out parameter gets the child, the new program (a copy) or the number.
int inferior_has_forked(ptid_t pid, ptid_t *child_pid);
int inferior_has_vforked(ptid_t pid, ptid_t *child_pid);
int inferior_has_execd(ptid_t pid, char **execd_pathname);
int inferior_has_called_syscall(ptid_t pid, int *syscall_number);
// "Value returned is $N = ..." for a function of FUNC_TYPE that returned
// VALUE_TYPE, from the registers saved at the stop.
void print_return_value(type *func_type, type *value_type);

// ---- Continuations (thread and inferior) ----

typedef void(continuation_ftype)(void *arg);
typedef void(continuation_free_arg_ftype)(void *arg);
void add_continuation(thread_info *thread, continuation_ftype *func, void *arg,
                      continuation_free_arg_ftype *free_arg);
void add_intermediate_continuation(thread_info *thread, continuation_ftype *func, void *arg,
                                   continuation_free_arg_ftype *free_arg);
void add_inferior_continuation(continuation_ftype *func, void *arg,
                               continuation_free_arg_ftype *free_arg);
void do_all_continuations(void);
void do_all_continuations_thread(thread_info *thread);
void do_all_intermediate_continuations(void);
void do_all_intermediate_continuations_thread(thread_info *thread);
void do_all_inferior_continuations(void);
void discard_all_continuations(void);
void discard_all_continuations_thread(thread_info *thread);
void discard_all_intermediate_continuations(void);
void discard_all_intermediate_continuations_thread(thread_info *thread);
void discard_all_inferior_continuations(inferior *inf);



// A run-control command with at most one alias, as the tables of the
// stepping commands, forward and in reverse, list them.
struct run_control_command {
  const char *name;
  cmd_cfunc_ftype *func;
  const char *doc;
  const char *alias; // null for none
  command_class alias_class;
  int abbrev;
};
void add_run_commands(std::span<const run_control_command> cmds);

// Help text that the stepping and continuing commands, forward and in
// reverse, have in common.
#define STEP_COUNT_HELP \
  "Argument N means do this N times (or till program stops for another reason)."
#define IGNORE_COUNT_HELP                                                      \
  "If proceeding from breakpoint, a number N may be used as an argument,\n"    \
  "which means to set the ignore count of that breakpoint to N - 1 (so that\n" \
  "the breakpoint won't break until the Nth time it is reached)."
#define NEXT_OVER_CALLS_HELP(step)                                             \
  "Like the \"" step "\" command as long as subroutine calls do not happen;\n"  \
  "when they do, the call is treated as one instruction.\n"

#endif
