// Following the program through forks, vforks and execs: which branch of
// a fork the debugger stays with, what an exec replaces, and the end of a
// vfork child's sharing of its parent's memory.  No target of this system
// reports these events; the paths serve targets that do.
#define KVT_MODULE "kvt/infrun"

#include <string>

#include "kvt/breakpoint/breakpoint.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/exceptions.h"
#include "kvt/frame/frame.h"
#include "kvt/infrun/infrun-internal.h"
#include "kvt/infrun/infrun.h"
#include "kvt/load/jit.h"
#include "kvt/load/solib.h"
#include "kvt/main.h"
#include "kvt/symtab/symfile.h"
#include "kvt/target/exec.h"
#include "kvt/target/inferior.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target.h"
#include "kvt/target/thread.h"
#include "kvt/ui-file.h"
#include "kvt/utils.h"

namespace {

#define follow_log(...)                                                        \
  do {                                                                         \
    if (debug_infrun)                                                          \
      fprintf_unfiltered(kvt_stdlog, __VA_ARGS__);                             \
  } while (0)

// The step-resume breakpoint moves to the thread now current, and every
// breakpoint is re-set and inserted for the followed process.
void follow_inferior_reset_breakpoints(void) {
  thread_info *tp = inferior_thread();
  if (tp->step_resume_breakpoint != nullptr)
    breakpoint_re_set_thread(tp->step_resume_breakpoint);
  breakpoint_re_set();
  insert_breakpoints();
}

struct restore_thread {
  cleanup *chain = make_cleanup_restore_current_thread();
  ~restore_thread() { do_cleanups(chain); }
  restore_thread() = default;
  restore_thread(const restore_thread &) = delete;
  restore_thread &operator=(const restore_thread &) = delete;
};

bool last_status_is(enum target_waitkind kind, ptid_t ptid, target_waitstatus *ws) {
  ptid_t last_ptid;
  get_last_target_status(&last_ptid, ws);
  return ws->kind == kind && ptid_equal(last_ptid, ptid);
}

} // namespace

int follow_fork(void) {
  int follow_child = follow_fork_child_p();
  int should_resume = 1;

  if (!non_stop) {
    ptid_t wait_ptid;
    target_waitstatus wait_status;
    get_last_target_status(&wait_ptid, &wait_status);
    if (wait_status.kind != TARGET_WAITKIND_FORKED && wait_status.kind != TARGET_WAITKIND_VFORKED)
      return 1;
    // The user switched threads since the fork was reported: follow it
    // from the thread that forked, but do not resume.
    if (!ptid_equal(wait_ptid, minus_one_ptid) && !ptid_equal(wait_ptid, inferior_ptid)) {
      switch_to_thread(wait_ptid);
      should_resume = 0;
    }
  }

  thread_info *tp = inferior_thread();
  switch (tp->pending_follow.kind) {
  case TARGET_WAITKIND_FORKED:
  case TARGET_WAITKIND_VFORKED: {
    breakpoint *step_resume_breakpoint = nullptr;
    CORE_ADDR step_range_start = 0;
    CORE_ADDR step_range_end = 0;
    frame_id step_frame_id = null_frame_id;

    // A next or step over the fork call goes on in the child.
    if (follow_child && should_resume) {
      if (tp->step_resume_breakpoint != nullptr)
        step_resume_breakpoint = clone_momentary_breakpoint(tp->step_resume_breakpoint);
      step_range_start = tp->step_range_start;
      step_range_end = tp->step_range_end;
      step_frame_id = tp->step_frame_id;
      delete_step_resume_breakpoint(tp);
      tp->step_range_start = 0;
      tp->step_range_end = 0;
      tp->step_frame_id = null_frame_id;
    }

    ptid_t parent = inferior_ptid;
    ptid_t child = tp->pending_follow.value.related_pid;
    if (target_follow_fork(follow_child) != 0) {
      if (step_resume_breakpoint != nullptr)
        delete_breakpoint(step_resume_breakpoint);
      return 0;
    }

    tp = find_thread_ptid(parent);
    if (tp != nullptr)
      tp->pending_follow.kind = TARGET_WAITKIND_SPURIOUS;
    nullify_last_target_wait_ptid();

    if (follow_child) {
      switch_to_thread(child);
      if (should_resume) {
        tp = inferior_thread();
        tp->step_resume_breakpoint = step_resume_breakpoint;
        tp->step_range_start = step_range_start;
        tp->step_range_end = step_range_end;
        tp->step_frame_id = step_frame_id;
      } else {
        warning(_("Not resuming: switched threads before following fork child.\n"));
      }
      follow_inferior_reset_breakpoints();
    } else {
      switch_to_thread(parent);
    }
    break;
  }
  case TARGET_WAITKIND_SPURIOUS:
    break;
  default:
    internal_error(KVT_MODULE, __LINE__, "Unexpected pending_follow.kind %d\n",
                   static_cast<int>(tp->pending_follow.kind));
  }
  return should_resume;
}

void follow_exec(ptid_t, char *execd_pathname) {
  thread_info *th = inferior_thread();
  inferior *inf = current_inferior();

  mark_breakpoints_out();
  update_breakpoints_after_exec();

  // An exec cannot be stepped over.
  th->step_resume_breakpoint = nullptr;
  th->step_range_start = 0;
  th->step_range_end = 0;
  th->stop_requested = 0;

  printf_unfiltered(_("%s is executing new program: %s\n"), target_pid_to_str(inferior_ptid),
                    execd_pathname);
  kvt_flush(kvt_stdout);

  breakpoint_init_inferior(inf_execd);

  std::string path = execd_pathname;
  if (kvt_sysroot != nullptr && *kvt_sysroot != '\0')
    path = std::string(kvt_sysroot) + path;

  no_shared_libraries(nullptr, 0);

  if (follow_exec_new_p()) {
    // The old inferior stays, without its process; a new one with the
    // same pid and a fresh program space goes on.
    inferior *old = current_inferior();
    int pid = old->pid;
    ptid_t ptid = inferior_ptid;
    program_space *pspace = add_program_space(maybe_new_address_space());
    inf = add_inferior(pid);
    inf->pspace = pspace;
    inf->aspace = pspace->aspace;
    exit_inferior_num_silent(old->num);
    set_current_inferior(inf);
    set_current_program_space(pspace);
    inferior_ptid = ptid;
    if (find_thread_ptid(ptid) == nullptr || is_exited(ptid))
      add_thread_silent(ptid);
    switch_to_thread(ptid);
  }

  if (current_program_space != inf->pspace)
    internal_error(KVT_MODULE, __LINE__, _("%s: Assertion `%s' failed."), __func__,
                   "current_program_space == inf->pspace");

  std::string copy = path;
  exec_file_attach(copy.data(), 0);
  symbol_file_add_main(copy.data(), 0);
  set_initial_language();
  solib_create_inferior_hook(0);
  jit_inferior_created_hook();
  breakpoint_re_set();
  insert_breakpoints();
}

int proceed_after_vfork_done(thread_info *thread, void *arg) {
  int pid = *static_cast<int *>(arg);
  if (ptid_get_pid(thread->ptid) == pid && is_running(thread->ptid) &&
      !is_executing(thread->ptid) && !thread->stop_requested &&
      thread->stop_signal == TARGET_SIGNAL_0) {
    follow_log("infrun: resuming vfork parent thread %s\n", target_pid_to_str(thread->ptid));
    switch_to_thread(thread->ptid);
    clear_proceed_status();
    proceed(static_cast<CORE_ADDR>(-1), TARGET_SIGNAL_DEFAULT, 0);
  }
  return 0;
}

void handle_vfork_child_exec_or_exit(int exec) {
  inferior *inf = current_inferior();
  if (inf->vfork_parent == nullptr)
    return;

  int resume_parent = -1;
  if (inf->vfork_parent->pending_detach) {
    // Following the child with detach-on-fork on: the parent goes now.
    {
      restore_thread restore;
      thread_info *tp = any_live_thread_of_process(inf->vfork_parent->pid);
      if (tp != nullptr)
        switch_to_thread(tp->ptid);
      // The spaces are still shared: keep the detach from removing
      // breakpoints through the child.
      program_space *pspace = inf->pspace;
      address_space *aspace = inf->aspace;
      inf->aspace = nullptr;
      inf->pspace = nullptr;
      if (debug_infrun || info_verbose) {
        target_terminal_ours();
        if (exec)
          fprintf_filtered(kvt_stdlog, "Detaching vfork parent process %d after child exec.\n",
                           inf->vfork_parent->pid);
        else
          fprintf_filtered(kvt_stdlog, "Detaching vfork parent process %d after child exit.\n",
                           inf->vfork_parent->pid);
      }
      kvt_exception e = kvt_catch(uiout, mask_all, [] { target_detach(nullptr, 0); });
      inf->pspace = pspace;
      inf->aspace = aspace;
      if (e.reason < 0)
        throw_exception(e);
    }
  } else if (exec) {
    // Staying with the parent: the child gets spaces of its own.
    inf->pspace = add_program_space(maybe_new_address_space());
    inf->aspace = inf->pspace->aspace;
    inf->removable = 1;
    set_current_program_space(inf->pspace);
    resume_parent = inf->vfork_parent->pid;
    inf->vfork_parent->vfork_child = nullptr;
  } else {
    // The child died: mourning it must not touch the parent's spaces, so
    // it gets a copy of them.  The new space is the child's before the
    // copy: reading the program re-sets breakpoints, which may switch
    // threads and so needs every inferior to have a space.
    ptid_t saved = inferior_ptid;
    inferior_ptid = null_ptid;
    program_space *pspace = add_program_space(maybe_new_address_space());
    inf->pspace = pspace;
    inf->aspace = pspace->aspace;
    set_current_program_space(pspace);
    inf->removable = 1;
    clone_program_space(pspace, inf->vfork_parent->pspace);
    inferior_ptid = saved;
    resume_parent = inf->vfork_parent->pid;
    inf->vfork_parent->vfork_child = nullptr;
  }

  inf->vfork_parent = nullptr;
  if (current_program_space != inf->pspace)
    internal_error(KVT_MODULE, __LINE__, _("%s: Assertion `%s' failed."), __func__,
                   "current_program_space == inf->pspace");

  if (non_stop && resume_parent != -1) {
    restore_thread restore;
    follow_log("infrun: resuming vfork parent process %d\n", resume_parent);
    iterate_over_threads(proceed_after_vfork_done, &resume_parent);
  }
}

int inferior_has_forked(ptid_t pid, ptid_t *child_pid) {
  target_waitstatus ws;
  if (!last_status_is(TARGET_WAITKIND_FORKED, pid, &ws))
    return 0;
  *child_pid = ws.value.related_pid;
  return 1;
}

int inferior_has_vforked(ptid_t pid, ptid_t *child_pid) {
  target_waitstatus ws;
  if (!last_status_is(TARGET_WAITKIND_VFORKED, pid, &ws))
    return 0;
  *child_pid = ws.value.related_pid;
  return 1;
}

int inferior_has_execd(ptid_t pid, char **execd_pathname) {
  target_waitstatus ws;
  if (!last_status_is(TARGET_WAITKIND_EXECD, pid, &ws) ||
      ws.value.execd_pathname == nullptr)
    return 0;
  *execd_pathname = xstrdup(ws.value.execd_pathname);
  return 1;
}

int inferior_has_called_syscall(ptid_t pid, int *syscall_number) {
  target_waitstatus ws;
  if (!last_status_is(TARGET_WAITKIND_SYSCALL_ENTRY, pid, &ws) &&
      !last_status_is(TARGET_WAITKIND_SYSCALL_RETURN, pid, &ws))
    return 0;
  *syscall_number = ws.value.syscall_number;
  return 1;
}
