// The thread list, thread state, switching threads and the thread commands.
#define KVT_MODULE "kvt/thread"

#include "kvt/target/thread.h"

#include <memory>
#include <utility>
#include <vector>

#include "kvt/infrun/infrun.h"

#include <cctype>

#include "kvt/annotate.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/exceptions.h"
#include "kvt/target/dcache.h"
#include "kvt/target/exec.h"
#include "kvt/target/inflow.h"
#include "kvt/target/target.h"
#include "kvt/lang/expression.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/arch/regcache.h"
#include "kvt/frame/frame.h"
#include "kvt/tdesc/target-descriptions.h"
#include "kvt/target/inferior.h"
#include "kvt/frame/stack.h"
#include "kvt/format.h"
#include "kvt/frame/inline-frame.h"
#include "kvt/breakpoint/breakpoint.h"
#include "kvt/tracepoint/tracepoint.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symfile.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target-internal.h"
#include "kvt/top.h"
#include "kvt/ui-file.h"
#include "kvt/ui-out.h"
#include "kvt/value/kvttypes.h"
#include "kvt/value/value.h"

// Keeps one linked list of thread records, newest at the head, and runs the thread commands on top
// of it. The target layer adds and deletes records, set_running and its relatives change their
// state, and switch_to_thread moves the selection held in inferior_ptid. A deleted record that is
// still selected or referenced stays listed as exited, so code that walks the list must expect
// exited entries. Commands that visit several threads first save the selection with
// make_cleanup_restore_current_thread. They must not rely on a record pointer after running a user
// command, which may free it.
thread_info *thread_list;
// The last number handed out. It is raised before use, so the first thread gets 1 and 0 can stand
// for no thread. Deleting a thread does not lower it.
static int highest_thread_num;
int print_thread_events = 1;

void bpstat_clear(bpstat **bsp);

// Used when a record stays listed after its thread exits: drops what concerned the live thread,
// while number, ptid and serial remain for later lookups.
static void clear_thread_inferior_resources(thread_info *tp) {
  // The step-resume breakpoint goes at the next stop; until breakpoints
  // exist there is none to mark.
  tp->step_resume_breakpoint = nullptr;
  // The stop status holds references to the locations it names.
  bpstat *bs = static_cast<bpstat *>(tp->stop_bpstat);
  // The field is an untyped pointer, so bpstat_clear works on a typed local copy. The field itself
  // must be nulled separately, or it would keep pointing at what was cleared.
  bpstat_clear(&bs);
  tp->stop_bpstat = nullptr;
  tp->continuations = nullptr;
  tp->intermediate_continuations = nullptr;
}

// Expects a record that is already off the list; nothing here unlinks it or looks at its reference
// count.
static void free_thread(thread_info *tp) {
  // The stop status and the pending continuations go with the thread.
  bpstat *bs = static_cast<bpstat *>(tp->stop_bpstat);
  bpstat_clear(&bs);
  tp->stop_bpstat = nullptr;
  discard_all_intermediate_continuations_thread(tp);
  discard_all_continuations_thread(tp);
  // The record owns its private data. Without a private_dtor the data goes to xfree, so memory
  // from new, or data holding resources of its own, needs a private_dtor set.
  if (tp->target_private != nullptr) {
    if (tp->private_dtor != nullptr)
      tp->private_dtor(tp->target_private);
    else
      xfree(tp->target_private);
  }
  delete tp;
}

// Empties the list without exit notifications and without regard to reference counts. This is why
// the restore cleanup remembers a serial and not a pointer: its record may vanish here.
void init_thread_list(void) {
  // Numbers restart at 1 for the next thread, while the serials in new_thread carry on, so a
  // number can come back but a serial does not.
  highest_thread_num = 0;
  while (thread_list != nullptr) {
    thread_info *tp = thread_list;
    // The head moves on before the record is freed, so the list does not point at a record that is
    // being torn down.
    thread_list = tp->next;
    free_thread(tp);
  }
}

// Puts a zero-initialised record at the head of the list. The position matters: find_thread_ptid
// returns the first match, so a new record hides an older one that is kept listed with the same
// ptid.
static thread_info *new_thread(ptid_t ptid) {
  static unsigned long last_serial;
  thread_info *tp = new thread_info{};
  tp->ptid = ptid;
  tp->num = ++highest_thread_num;
  tp->serial = ++last_serial;
  tp->pending_follow.kind = TARGET_WAITKIND_SPURIOUS;
  tp->state_ = THREAD_STOPPED;
  tp->step_over_calls = STEP_OVER_UNDEBUGGABLE;
  tp->next = thread_list;
  thread_list = tp;
  return tp;
}

static void delete_thread_1(ptid_t ptid, int silent);

thread_info *add_thread_silent(ptid_t ptid) {
  // A new thread that takes an old one's ptid (a stub that called it dead,
  // then stopped in it) has none of the inlined frames its stop skipped.
  clear_inline_frame_state(ptid);
  thread_info *tp = find_thread_ptid(ptid);
  if (tp != nullptr) {
    if (ptid_equal(inferior_ptid, ptid)) {
      // The current thread is being re-added: a placeholder keeps the
      // current thread listed while the old record goes.
      tp = new_thread(null_ptid);
      // Marked exited while it has no usable ptid, so that loops which skip exited threads pass
      // over the placeholder.
      tp->state_ = THREAD_EXITED;
      // With the selection moved off the old record, delete_thread can unlink it. It would
      // otherwise be kept as the current thread. A reference count can still keep it, but then the
      // new record comes first in lookups.
      switch_to_thread(null_ptid);
      delete_thread(ptid);
      tp->ptid = ptid;
      // The state must be set before switching back: switch_to_thread reads the pc only of a
      // thread that has not exited, and would otherwise leave stop_pc unknown.
      tp->state_ = THREAD_STOPPED;
      switch_to_thread(ptid);
      observer_notify_new_thread(tp);
      return tp;
    }
    delete_thread(ptid);
  }
  tp = new_thread(ptid);
  observer_notify_new_thread(tp);
  return tp;
}

// Takes ownership of priv, which free_thread later releases. The new-thread observers have already
// run inside add_thread_silent, so they see a record whose target_private is still null.
thread_info *add_thread_with_info(ptid_t ptid, void *priv) {
  thread_info *result = add_thread_silent(ptid);
  result->target_private = priv;
  if (print_thread_events)
    printf_unfiltered(_("[New %s]\n"), target_pid_to_str(ptid));
  annotate_new_thread();
  return result;
}

thread_info *add_thread(ptid_t ptid) { return add_thread_with_info(ptid, nullptr); }

// Deletes the record TP.  A record kept listed by a reference while its
// ptid was given to a new thread (a "run" under "thread apply") is older
// than that thread's, so lookups by ptid find the new one; this one goes
// by itself.
static void delete_thread_record(thread_info *tp, int silent) {
  // TP must be on the list, since the walk ends only when it meets TP.
  thread_info *tpprev = nullptr;
  for (thread_info *t = thread_list; t != tp; t = t->next)
    tpprev = t;
  // A referenced or current thread stays listed, as exited.
  if (tp->refcount > 0 || find_thread_ptid(inferior_ptid) == tp) {
    // A record can be deleted more than once while it is kept. The state check makes the exit
    // notification and the clearing of resources happen just the first time.
    if (tp->state_ != THREAD_EXITED) {
      observer_notify_thread_exit(tp, silent);
      tp->state_ = THREAD_EXITED;
      clear_thread_inferior_resources(tp);
    }
    return;
  }
  if (tpprev != nullptr)
    tpprev->next = tp->next;
  else
    thread_list = tp->next;
  // A record that was kept as exited has been announced already. For others the observers run when
  // the record is off the list but not yet freed, so they may still read it.
  if (tp->state_ != THREAD_EXITED)
    observer_notify_thread_exit(tp, silent);
  free_thread(tp);
}

// An unknown ptid is ignored. If several records share the ptid, the newest one is deleted.
static void delete_thread_1(ptid_t ptid, int silent) {
  if (thread_info *tp = find_thread_ptid(ptid))
    delete_thread_record(tp, silent);
}

void delete_thread(ptid_t ptid) { delete_thread_1(ptid, 0); }
void delete_thread_silent(ptid_t ptid) { delete_thread_1(ptid, 1); }

void delete_breakpoint(breakpoint *b);

// Accepts a null thread or one without such a breakpoint. Nulling the field makes a second call do
// nothing.
void delete_step_resume_breakpoint(thread_info *tp) {
  if (tp != nullptr && tp->step_resume_breakpoint != nullptr) {
    delete_breakpoint(tp->step_resume_breakpoint);
    tp->step_resume_breakpoint = nullptr;
  }
}

thread_info *find_thread_id(int num) {
  for (thread_info *tp = thread_list; tp != nullptr; tp = tp->next)
    if (tp->num == num)
      return tp;
  return nullptr;
}

thread_info *find_thread_ptid(ptid_t ptid) {
  for (thread_info *tp = thread_list; tp != nullptr; tp = tp->next)
    if (ptid_equal(tp->ptid, ptid))
      return tp;
  return nullptr;
}

thread_info *find_thread_serial(ptid_t ptid, unsigned long serial) {
  for (thread_info *tp = thread_list; tp != nullptr; tp = tp->next)
    if (tp->serial == serial)
      return ptid_equal(tp->ptid, ptid) && tp->state_ != THREAD_EXITED ? tp : nullptr;
  return nullptr;
}

// Returns the first record for which the callback gives nonzero, or null. The next pointer is read
// beforehand, so the callback may delete the record it is given, but not the one after it.
thread_info *iterate_over_threads(int (*callback)(thread_info *, void *), void *data) {
  thread_info *next;
  for (thread_info *tp = thread_list; tp != nullptr; tp = next) {
    next = tp->next;
    if ((*callback)(tp, data))
      return tp;
  }
  return nullptr;
}

int thread_count(void) {
  int result = 0;
  for (thread_info *tp = thread_list; tp != nullptr; tp = tp->next)
    ++result;
  return result;
}

int valid_thread_id(int num) { return find_thread_id(num) != nullptr; }

// Returns 0 for an unlisted ptid, which cannot be mistaken for a thread because numbering starts
// at 1.
int pid_to_thread_id(ptid_t ptid) {
  thread_info *tp = find_thread_ptid(ptid);
  return tp != nullptr ? tp->num : 0;
}

// An unknown number gives a ptid with pid -1, so callers must check for that before using the
// result.
ptid_t thread_id_to_pid(int num) {
  thread_info *tp = find_thread_id(num);
  return tp != nullptr ? tp->ptid : pid_to_ptid(-1);
}

int in_thread_list(ptid_t ptid) { return find_thread_ptid(ptid) != nullptr; }

// Picks the lowest number, not the first in the list, which is the newest thread. A pid of -1
// accepts any process.
thread_info *first_thread_of_process(int pid) {
  thread_info *ret = nullptr;
  for (thread_info *tp = thread_list; tp != nullptr; tp = tp->next)
    if (pid == -1 || tp->ptid.pid == pid)
      if (ret == nullptr || tp->num < ret->num)
        ret = tp;
  return ret;
}

thread_info *any_thread_of_process(int pid) {
  for (thread_info *tp = thread_list; tp != nullptr; tp = tp->next)
    if (tp->ptid.pid == pid)
      return tp;
  return nullptr;
}

// Prefers a stopped thread. Failing that, it returns the running one found last in the list, and
// null when the process has only exited threads or none.
thread_info *any_live_thread_of_process(int pid) {
  thread_info *tp_running = nullptr;
  for (thread_info *tp = thread_list; tp != nullptr; tp = tp->next)
    if (tp->ptid.pid == pid) {
      if (tp->state_ == THREAD_STOPPED)
        return tp;
      if (tp->state_ == THREAD_RUNNING)
        tp_running = tp;
    }
  return tp_running;
}

// A record marked exited is dead without asking the target, which might know a new thread under
// the same ptid.
int thread_alive(thread_info *tp) {
  if (tp->state_ == THREAD_EXITED)
    return 0;
  return target_thread_alive(tp->ptid);
}

void prune_threads(void) {
  thread_info *next;
  // Deletes by record and not by ptid, because a lookup by ptid could hit a newer thread with the
  // same one. The next pointer is saved since the record may be freed.
  for (thread_info *tp = thread_list; tp != nullptr; tp = next) {
    next = tp->next;
    if (!thread_alive(tp))
      delete_thread_record(tp, 0);
  }
}

// May free records, so a thread_info pointer obtained before this call must be looked up again
// afterwards.
void update_thread_list(void) {
  prune_threads();
  target_find_new_threads();
}

thread_info *inferior_thread(void) {
  thread_info *tp = find_thread_ptid(inferior_ptid);
  target_assert(tp);
  return tp;
}

int any_running(void) {
  for (thread_info *tp = thread_list; tp != nullptr; tp = tp->next)
    if (tp->state_ == THREAD_RUNNING)
      return 1;
  return 0;
}

// Asserts that the ptid is listed. The is_ queries below rely on it, so call in_thread_list first
// when the thread may be gone.
static thread_info *listed(ptid_t ptid) {
  thread_info *tp = find_thread_ptid(ptid);
  target_assert(tp);
  return tp;
}

int is_running(ptid_t ptid) { return listed(ptid)->state_ == THREAD_RUNNING; }
int is_stopped(ptid_t ptid) { return listed(ptid)->state_ == THREAD_STOPPED; }
int is_exited(ptid_t ptid) { return listed(ptid)->state_ == THREAD_EXITED; }
int is_executing(ptid_t ptid) { return listed(ptid)->executing_; }

// Calls FN for each thread in the scope of PTID; a single thread must be
// listed.
template <typename F> static void for_each_in_scope(ptid_t ptid, F fn) {
  // There are three scopes: minus_one_ptid means all threads, a ptid naming just a process means
  // its threads, and anything else a single thread. FN's second argument tells whether it was the
  // single case.
  int all = ptid_equal(ptid, minus_one_ptid);
  if (all || ptid_is_pid(ptid)) {
    for (thread_info *tp = thread_list; tp != nullptr; tp = tp->next)
      if (all || tp->ptid.pid == ptid.pid)
        fn(tp, false);
  } else
    fn(listed(ptid), true);
}

// Sets only the executing flag. The state shown to the user stays as it is until
// finish_thread_state or set_running, so a thread can execute while still being reported as
// stopped.
void set_executing(ptid_t ptid, int executing) {
  for_each_in_scope(ptid, [executing](thread_info *tp, bool) { tp->executing_ = executing; });
}

void set_running(ptid_t ptid, int running) {
  int any_started = 0;
  for_each_in_scope(ptid, [&](thread_info *tp, bool single) {
    if (tp->state_ == THREAD_EXITED) {
      // Exited threads are skipped in a wide scope, but naming one directly trips this assertion.
      target_assert(!single || tp->state_ != THREAD_EXITED);
      return;
    }
    if (running && tp->state_ == THREAD_STOPPED)
      any_started = 1;
    tp->state_ = running ? THREAD_RUNNING : THREAD_STOPPED;
  });
  // Observers are told once per call, after all states are set, and only if a thread went from
  // stopped to running. With one stopped, one running and one exited thread, setting all to
  // running sends one notification and leaves the exited one alone.
  if (any_started)
    observer_notify_target_resumed(ptid);
}

// Copies each executing flag into the user-visible state. Unlike set_running, it passes quietly
// over an exited thread even when that thread is named directly.
void finish_thread_state(ptid_t ptid) {
  int any_started = 0;
  for_each_in_scope(ptid, [&](thread_info *tp, bool) {
    if (tp->state_ == THREAD_EXITED)
      return;
    if (tp->executing_ && tp->state_ == THREAD_STOPPED)
      any_started = 1;
    tp->state_ = tp->executing_ ? THREAD_RUNNING : THREAD_STOPPED;
  });
  if (any_started)
    observer_notify_target_resumed(ptid);
}

// The argument must point to a ptid_t that is still alive when the cleanup runs, since it is read
// only then.
void finish_thread_state_cleanup(void *arg) {
  target_assert(arg);
  finish_thread_state(*static_cast<ptid_t *>(arg));
}

void set_stop_requested(ptid_t ptid, int stop) {
  for_each_in_scope(ptid, [stop](thread_info *tp, bool) { tp->stop_requested = stop; });
  // Observers hear about a request being made, not about one being cleared.
  if (stop)
    observer_notify_thread_stop_requested(ptid);
}

// The inferior must be found by the old pid before that pid is overwritten. Observers run last,
// when the new ptid can already be looked up.
void thread_change_ptid(ptid_t old_ptid, ptid_t new_ptid) {
  inferior *inf = find_inferior_pid(old_ptid.pid);
  target_assert(inf);
  inf->pid = new_ptid.pid;
  thread_info *tp = find_thread_ptid(old_ptid);
  target_assert(tp);
  tp->ptid = new_ptid;
  observer_notify_thread_ptid_changed(old_ptid, new_ptid);
}

void switch_to_thread(ptid_t ptid) {
  // This happens even if the thread is already selected, so a differing current inferior or
  // program space is put right. The null ptid leaves both unchanged.
  if (!ptid_equal(ptid, null_ptid)) {
    inferior *inf = find_inferior_pid(ptid.pid);
    target_assert(inf != NULL);
    set_current_program_space(inf->pspace);
    set_current_inferior(inf);
  }
  if (ptid_equal(ptid, inferior_ptid))
    return;
  inferior_ptid = ptid;
  // Cached frames and registers describe the thread just left, so they must be dropped before the
  // pc of the new one is read.
  reinit_frame_cache();
  registers_changed();
  // Registers are read only from a thread that is neither exited nor executing. The checks assert
  // that the ptid is listed, so a new thread needs its record before it can be selected.
  if (!ptid_equal(inferior_ptid, null_ptid) && !is_exited(ptid) && !is_executing(ptid))
    stop_pc = regcache_read_pc(get_thread_regcache(ptid));
  else
    stop_pc = ~static_cast<CORE_ADDR>(0);
}

namespace {
// What was selected when the cleanup was made. A frame level of -1 means no frame was recorded, as
// for a running thread or a target without a stack.
struct current_thread_cleanup {
  ptid_t inferior_ptid;
  // The record whose count was raised (0 for none): a command run
  // meanwhile may free it and list a new thread of the same ptid.
  unsigned long serial;
  frame_id selected_frame_id;
  int selected_frame_level;
  int inf_id;
  int was_stopped;
};
} // namespace

// Selects the frame at LEVEL with identity A_FRAME_ID (any frame at LEVEL
// when the identity is unknown), or the frame with that identity, or else
// the innermost frame (saying so when it was not).
static void restore_selected_frame(frame_id a_frame_id, int frame_level) {
  frame_record *frame = nullptr;
  int count = frame_level;
  if (frame_level != -1) {
    frame = find_relative_frame(get_current_frame(), &count);
    // A nonzero count means the stack no longer reaches that level. A frame at the right level but
    // with another identity is refused too, as the stack may have grown or shrunk: old frame 1 can
    // now be frame 2, which the search by identity then finds.
    if (count != 0 || (frame_id_p(a_frame_id) && !frame_id_eq(get_frame_id(frame), a_frame_id)))
      frame = nullptr;
  }
  if (frame == nullptr && frame_id_p(a_frame_id))
    frame = frame_find_by_id(a_frame_id);
  if (frame != nullptr) {
    select_frame(frame);
    return;
  }
  select_frame(get_current_frame());
  // Falling back is silent when the wanted frame was 0 or none was recorded, and also for MI
  // output.
  if (frame_level > 0 && !ui_out_is_mi_like_p(uiout)) {
    warning(_("Couldn't restore frame #%d in current thread, at reparsed frame #0\n"),
            frame_level);
    print_stack_frame(get_selected_frame(nullptr), 1, SRC_LINE);
  }
}

static void restore_current_thread(void *arg) {
  auto *old = static_cast<current_thread_cleanup *>(arg);
  // Looks up by ptid, so if the program was restarted under the same ptid, the new thread gets
  // selected.
  thread_info *tp = find_thread_ptid(old->inferior_ptid);
  inferior *inf = find_inferior_id(old->inf_id);
  if (tp != nullptr && inf != nullptr && find_inferior_pid(tp->ptid.pid) != nullptr)
    switch_to_thread(old->inferior_ptid);
  else {
    // Selecting no thread does not touch the current inferior, so the saved one is set separately
    // if it still exists.
    switch_to_thread(null_ptid);
    if (inf != nullptr)
      set_current_inferior(inf);
  }
  // The frame is restored only if the thread was stopped then and is stopped now; a running thread
  // has no frames to select from.
  if (!ptid_equal(inferior_ptid, null_ptid) && old->was_stopped && is_stopped(inferior_ptid) &&
      target_has_registers && target_has_stack && target_has_memory)
    restore_selected_frame(old->selected_frame_id, old->selected_frame_level);
}

// Gives back the reference. The record is searched for by serial because it may have been freed
// meanwhile, in which case there is nothing to lower.
static void restore_current_thread_cleanup_dtor(void *arg) {
  auto *old = static_cast<current_thread_cleanup *>(arg);
  for (thread_info *tp = thread_list; tp != nullptr; tp = tp->next)
    if (old->serial != 0 && tp->serial == old->serial)
      tp->refcount--;
  delete old;
}

cleanup *make_cleanup_restore_current_thread(void) {
  // Finding the selected frame may fail (a lost line): the record is owned
  // here until the cleanup takes it.
  auto owned = std::make_unique<current_thread_cleanup>();
  current_thread_cleanup *old = owned.get();
  old->inferior_ptid = inferior_ptid;
  old->inf_id = current_inferior()->num;
  old->was_stopped = 0;
  old->selected_frame_level = -1;
  old->selected_frame_id = null_frame_id;
  old->serial = 0;
  if (!ptid_equal(inferior_ptid, null_ptid)) {
    old->was_stopped = is_stopped(inferior_ptid);
    if (old->was_stopped && target_has_registers && target_has_stack && target_has_memory) {
      frame_record *frame = get_selected_frame(nullptr);
      old->selected_frame_level = frame_relative_level(frame);
      // A selected frame whose identity cannot be worked out (its caller's
      // registers unreadable) is found again by its level alone.
      kvt_catch(uiout, mask_error, [&] { old->selected_frame_id = get_frame_id(frame); });
    }
    thread_info *tp = find_thread_ptid(inferior_ptid);
    if (tp != nullptr) {
      // The reference keeps delete_thread_record from freeing the record while the cleanup is
      // pending. It is taken after the frame lookup, so an error there leaves no count raised.
      tp->refcount++;
      old->serial = tp->serial;
    }
  }
  return make_cleanup_dtor(restore_current_thread, owned.release(),
                           restore_current_thread_cleanup_dtor);
}

// ---- Commands ----

void print_thread_info(ui_out *out, int requested_thread, int pid) {
  int current_thread = -1;
  update_thread_list();
  // The loop below switches threads to print their frames, which changes inferior_ptid, so the
  // original selection is kept here for marking the current thread.
  ptid_t current_ptid = inferior_ptid;
  cleanup *old_chain = make_cleanup_restore_current_thread();
  make_cleanup_ui_out_list_begin_end(out, "threads");
  for (thread_info *tp = thread_list; tp != nullptr; tp = tp->next) {
    if (requested_thread != -1 && tp->num != requested_thread)
      continue;
    if (pid != -1 && tp->ptid.pid != pid) {
      if (requested_thread != -1)
        error(_("Requested thread not found in requested process"));
      continue;
    }
    // Must come before the exited check: an exited current thread gets no row, but its number is
    // needed for the message after the list.
    if (ptid_equal(tp->ptid, current_ptid))
      current_thread = tp->num;
    if (tp->state_ == THREAD_EXITED)
      continue;
    cleanup *chain2 = make_cleanup_ui_out_tuple_begin_end(out, nullptr);
    if (ptid_equal(tp->ptid, current_ptid))
      ui_out_text(out, "* ");
    else
      ui_out_text(out, "  ");
    ui_out_field_int(out, "id", tp->num);
    ui_out_text(out, " ");
    ui_out_field_string(out, "target-id", target_pid_to_str(tp->ptid));
    char *extra_info = current_target.to_extra_thread_info(tp);
    if (extra_info != nullptr) {
      ui_out_text(out, " (");
      ui_out_field_string(out, "details", extra_info);
      ui_out_text(out, ")");
    }
    ui_out_text(out, "  ");
    // A running thread is not switched to, since it has no readable frame to print.
    if (tp->state_ == THREAD_RUNNING)
      ui_out_text(out, "(running)\n");
    else {
      switch_to_thread(tp->ptid);
      print_stack_frame(get_selected_frame(nullptr), ui_out_is_mi_like_p(out), LOCATION);
    }
    if (ui_out_is_mi_like_p(out)) {
      ui_out_field_string(out, "state", tp->state_ == THREAD_RUNNING ? "running" : "stopped");
      int core = target_core_of_thread(tp->ptid);
      if (core != -1)
        ui_out_field_int(out, "core", core);
    }
    do_cleanups(chain2);
  }
  // Closes the list and returns to the original thread and frame before the closing messages are
  // printed.
  do_cleanups(old_chain);

  if (pid == -1 && requested_thread == -1) {
    if (current_thread != -1) {
      if (ui_out_is_mi_like_p(out))
        ui_out_field_int(out, "current-thread-id", current_thread);
      if (is_exited(current_ptid))
        ui_out_message(out, 0,
                       _("\nThe current thread <Thread ID %d> has terminated.  See `help thread'.\n"),
                       current_thread);
    } else if (thread_list != nullptr) {
      target_assert(current_thread != -1 || !thread_list || ptid_equal (inferior_ptid, null_ptid));
      ui_out_message(out, 0, _("\nNo selected thread.  See `help thread'.\n"));
    }
  }
}

static void info_threads_command(char *, int) { print_thread_info(uiout, -1, -1); }

static void thread_command(char *tidstr, int) {
  if (tidstr == nullptr) {
    if (ptid_equal(inferior_ptid, null_ptid))
      error(_("No thread selected"));
    if (!target_has_stack)
      error(_("No stack."));
    if (is_exited(inferior_ptid))
      printf_filtered(_("[Current thread is %d (%s) (exited)]\n"), pid_to_thread_id(inferior_ptid),
                      target_pid_to_str(inferior_ptid));
    else
      printf_filtered(_("[Current thread is %d (%s)]\n"), pid_to_thread_id(inferior_ptid),
                      target_pid_to_str(inferior_ptid));
    return;
  }
  kvt_thread_select(uiout, tidstr, nullptr);
}

static void do_captured_thread_select(ui_out *out, char *tidstr) {
  // The argument is evaluated as an expression, so "thread 1+1" selects thread 2. Values too big
  // for int are clamped and then fail the lookup like any unknown number.
  int num = longest_to_int_saturated(parse_and_eval_long(tidstr));
  thread_info *tp = find_thread_id(num);
  if (tp == nullptr)
    error(_("Thread ID %d not known."), num);
  if (!thread_alive(tp))
    error(_("Thread ID %d has terminated."), num);
  switch_to_thread(tp->ptid);
  annotate_thread_changed();
  ui_out_text(out, "[Switching to thread ");
  ui_out_field_int(out, "new-thread-id", pid_to_thread_id(inferior_ptid));
  ui_out_text(out, " (");
  ui_out_text(out, target_pid_to_str(inferior_ptid));
  ui_out_text(out, ")]");
  if (tp->state_ == THREAD_RUNNING)
    ui_out_text(out, "(running)\n");
  else {
    ui_out_text(out, "\n");
    print_stack_frame(get_selected_frame(nullptr), 1, SRC_AND_LOC);
  }
  // Pruning waits until the end because a thread that exited while selected can be removed only
  // once another one is current.
  prune_threads();
}

// Returns 2 on success and 0 on an error, which is printed here and not passed on. The copy placed
// in error_message belongs to the caller; on success that pointer is left untouched.
int kvt_thread_select(ui_out *out, char *tidstr, char **error_message) {
  kvt_exception e = kvt_catch(out, mask_all, [&] { do_captured_thread_select(out, tidstr); });
  if (e.reason < 0) {
    exception_print(kvt_stderr, e);
    if (error_message != nullptr)
      *error_message = xstrdup(e.message);
    return 0;
  }
  return 2;
}

static void do_captured_list_thread_ids(ui_out *out) {
  int current_thread = -1, num = 0;
  update_thread_list();
  cleanup *old_chain = make_cleanup_ui_out_tuple_begin_end(out, "thread-ids");
  for (thread_info *tp = thread_list; tp != nullptr; tp = tp->next) {
    // Exited threads are neither listed nor counted, and an exited current thread is not reported
    // as current. With three records, one of them exited and current, the output has two ids, no
    // current-thread-id and a total of 2.
    if (tp->state_ == THREAD_EXITED)
      continue;
    if (ptid_equal(tp->ptid, inferior_ptid))
      current_thread = tp->num;
    num++;
    ui_out_field_int(out, "thread-id", tp->num);
  }
  do_cleanups(old_chain);
  if (current_thread != -1)
    ui_out_field_int(out, "current-thread-id", current_thread);
  ui_out_field_int(out, "number-of-threads", num);
}

int kvt_list_thread_ids(ui_out *out, char **error_message) {
  kvt_exception e = kvt_catch(out, mask_all, [&] { do_captured_list_thread_ids(out); });
  if (e.reason < 0) {
    exception_print(kvt_stderr, e);
    if (error_message != nullptr)
      *error_message = xstrdup(e.message);
    return 0;
  }
  return 2;
}

// Runs CMD (a copy of which is kept in SAVED) for thread TP.
static void apply_to_thread(thread_info *tp, char *cmd, const char *saved, int from_tty) {
  switch_to_thread(tp->ptid);
  printf_filtered(_("\nThread %d (%s):\n"), tp->num, target_pid_to_str(inferior_ptid));
  execute_command(cmd, from_tty);
  // Running a command may alter its text in place, so the text is put back for the next thread. TP
  // is not used after the command, which may have freed it.
  strcpy(cmd, saved);
}

static void thread_apply_all_command(char *cmd, int from_tty) {
  if (cmd == nullptr || *cmd == '\0')
    error(_("Please specify a command following the thread ID list"));
  update_thread_list();
  cleanup *old_chain = make_cleanup_restore_current_thread();
  char *saved_cmd = xstrdup(cmd);
  make_cleanup(xfree, saved_cmd);
  // The command may kill, restart or detach the program, freeing the
  // threads still to come: they are taken from the list as it was, each
  // while it lives.
  std::vector<std::pair<ptid_t, unsigned long>> threads;
  for (thread_info *tp = thread_list; tp != nullptr; tp = tp->next)
    threads.emplace_back(tp->ptid, tp->serial);
  // Threads are visited newest first, as in the list. Those created by the command itself are not
  // visited, and those it ended are skipped.
  for (auto &[ptid, serial] : threads)
    if (thread_info *tp = find_thread_serial(ptid, serial); tp != nullptr && thread_alive(tp))
      apply_to_thread(tp, cmd, saved_cmd, from_tty);
  do_cleanups(old_chain);
}

static void thread_apply_command(char *tidlist, int from_tty) {
  if (tidlist == nullptr || *tidlist == '\0')
    error(_("Please specify a thread ID list"));
  char *cmd;
  // The command starts at the first letter. In "1 2-4 bt" the ID list is "1 2-4 " and the command
  // is "bt".
  for (cmd = tidlist; *cmd != '\0' && !isalpha(static_cast<unsigned char>(*cmd)); cmd++)
    ;
  if (*cmd == '\0')
    error(_("Please specify a command following the thread ID list"));
  char *saved_cmd = xstrdup(cmd);
  cleanup *old_chain = make_cleanup(xfree, saved_cmd);
  while (tidlist < cmd) {
    char *p = tidlist;
    int start = longest_to_int_saturated(strtol(tidlist, &p, 10));
    // strtol leaves p at the start when it finds no number, which would loop forever without this
    // error.
    if (p == tidlist)
      error(_("Error parsing %s"), tidlist);
    tidlist = p;
    // Skipping blanks lets "2 -4" mean the same as "2-4". It also brings tidlist up to cmd after
    // the last ID, which ends the outer loop.
    while (*tidlist == ' ' || *tidlist == '\t')
      tidlist++;
    int end;
    if (*tidlist == '-') {
      tidlist++;
      end = longest_to_int_saturated(strtol(tidlist, &p, 10));
      if (p == tidlist)
        error(_("Error parsing %s"), tidlist);
      tidlist = p;
      while (*tidlist == ' ' || *tidlist == '\t')
        tidlist++;
    } else
      end = start;
    // One cleanup is made for each ID or range. They run in reverse order, so the first, holding
    // the user's own selection, has the final say.
    make_cleanup_restore_current_thread();
    // No thread has a number past the highest given so far: the rest of a
    // range beyond it (1-2147483647) is unknown as a whole, said once.
    for (; start <= end; start++) {
      thread_info *tp = find_thread_id(start);
      // The highest number is read on each pass, as a command may add threads. With threads 1 and
      // 3 live and 3 the highest, "1-9" runs on 1, warns about 2, runs on 3, then warns about 4
      // and stops.
      if (tp == nullptr && start > highest_thread_num) {
        warning(_("Unknown thread %d."), start);
        break;
      }
      if (tp == nullptr)
        warning(_("Unknown thread %d."), start);
      else if (!thread_alive(tp))
        warning(_("Thread %d has terminated."), start);
      else
        apply_to_thread(tp, cmd, saved_cmd, from_tty);
    }
  }
  do_cleanups(old_chain);
}

static void show_print_thread_events(ui_file *file, int, cmd_list_element *, const char *value) {
  fprintf_filtered(file, _("Printing of thread events is %s.\n"), value);
}

static cmd_list_element *thread_cmd_list;
static cmd_list_element *thread_apply_list;

// $_thread: the current thread's number, 0 when there is none.
static value *thread_id_make_value(kvtarch *arch, internalvar *) {
  int num = ptid_equal(inferior_ptid, null_ptid) ? 0 : pid_to_thread_id(inferior_ptid);
  return value_from_longest(builtin_type(arch)->builtin_int, num);
}

void _initialize_thread(void) {
  // The value is computed when the variable is read, so it follows thread switches without having
  // to be updated.
  create_internalvar_type_lazy("_thread", thread_id_make_value);
  add_info("threads", info_threads_command, _("IDs of currently known threads."));
  add_prefix_cmd("thread", class_run, thread_command,
                 _("Use this command to switch between threads.\n"
                   "The new thread ID must be currently known."),
                 &thread_cmd_list, "thread ", 1, &cmdlist);
  // Hangs under the list filled by the "thread" prefix, and "all" in turn under the list of
  // "apply", which gives "thread apply all".
  add_prefix_cmd("apply", class_run, thread_apply_command, _("Apply a command to a list of threads."),
                 &thread_apply_list, "thread apply ", 1, &thread_cmd_list);
  add_cmd("all", class_run, thread_apply_all_command, _("Apply a command to all threads."),
          &thread_apply_list);
  if (!xdb_commands)
    add_com_alias("t", "thread", class_run, 1);
  add_setshow_boolean_cmd("thread-events", no_class, &print_thread_events,
                          _("Set printing of thread events (such as thread start and exit)."),
                          _("Show printing of thread events (such as thread start and exit)."),
                          nullptr, nullptr, show_print_thread_events, &setprintlist,
                          &showprintlist);
}
