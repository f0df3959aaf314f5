// The thread list: one list of all threads of all inferiors, newest first,
// with the user-visible state of each, the current thread, and the thread
// commands.
#ifndef KVT_TARGET_THREAD_H
#define KVT_TARGET_THREAD_H

#include "kvt/frame/frame.h"
#include "kvt/target/target.h"

struct breakpoint;
struct symtab;
struct continuation;
struct ui_out;

enum thread_state { THREAD_STOPPED, THREAD_RUNNING, THREAD_EXITED };

enum step_over_calls_kind { STEP_OVER_NONE, STEP_OVER_ALL, STEP_OVER_UNDEBUGGABLE };

struct thread_info {
  thread_info *next;
  ptid_t ptid;
  int num;
  // Never reused, unlike the number and the ptid: tells a record that
  // outlived a run of commands from a new one of the same thread.
  unsigned long serial;
  int executing_;
  enum thread_state state_;
  int refcount;
  breakpoint *step_resume_breakpoint;
  CORE_ADDR step_range_start;
  CORE_ADDR step_range_end;
  frame_id step_frame_id;
  frame_id step_stack_frame_id;
  int current_line;
  symtab *current_symtab;
  CORE_ADDR prev_pc;
  int trap_expected;
  int stepping_over_breakpoint;
  int step_after_step_resume;
  int stepping_past_solib_catch;
  void *solib_catch_bpstat;
  continuation *continuations;
  continuation *intermediate_continuations;
  int proceed_to_finish;
  int in_inferior_call;
  enum step_over_calls_kind step_over_calls;
  int stop_step;
  int step_multi;
  target_waitstatus pending_follow;
  enum target_signal stop_signal;
  void *stop_bpstat;
  int stop_requested;
  void *target_private;
  void (*private_dtor)(void *);
};

extern thread_info *thread_list;
extern int print_thread_events;

void init_thread_list(void);
thread_info *add_thread_silent(ptid_t ptid);
thread_info *add_thread_with_info(ptid_t ptid, void *priv);
thread_info *add_thread(ptid_t ptid);
void delete_thread(ptid_t ptid);
void delete_thread_silent(ptid_t ptid);
void prune_threads(void);
void update_thread_list(void);
void delete_step_resume_breakpoint(thread_info *tp);

thread_info *find_thread_ptid(ptid_t ptid);
thread_info *find_thread_id(int num);
// The record of PTID when it is still the one numbered SERIAL and its
// thread has not exited; null otherwise.
thread_info *find_thread_serial(ptid_t ptid, unsigned long serial);
int in_thread_list(ptid_t ptid);
int valid_thread_id(int num);
int pid_to_thread_id(ptid_t ptid);
ptid_t thread_id_to_pid(int num);
int thread_count(void);
int any_running(void);
thread_info *iterate_over_threads(int (*callback)(thread_info *, void *), void *data);
thread_info *any_thread_of_process(int pid);
thread_info *any_live_thread_of_process(int pid);
thread_info *first_thread_of_process(int pid);
int thread_alive(thread_info *tp);
thread_info *inferior_thread(void);

int is_running(ptid_t ptid);
int is_stopped(ptid_t ptid);
int is_exited(ptid_t ptid);
int is_executing(ptid_t ptid);
void set_executing(ptid_t ptid, int executing);
void set_running(ptid_t ptid, int running);
void finish_thread_state(ptid_t ptid);
void finish_thread_state_cleanup(void *ptid);
void set_stop_requested(ptid_t ptid, int stop);
void thread_change_ptid(ptid_t old_ptid, ptid_t new_ptid);

void switch_to_thread(ptid_t ptid);
cleanup *make_cleanup_restore_current_thread(void);
// The pc of the last stop; all bits set when unknown.
extern CORE_ADDR stop_pc;

int kvt_thread_select(ui_out *out, char *tidstr, char **error_message);
int kvt_list_thread_ids(ui_out *out, char **error_message);
void print_thread_info(ui_out *out, int requested_thread, int pid);

#endif
