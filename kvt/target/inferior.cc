// Inferiors, their list, per-inferior data and the inferior commands.
#define KVT_MODULE "kvt/inferior"

#include "kvt/target/inferior.h"

#include <vector>

#include "kvt/cli/cli-cmds.h"
#include "kvt/infrun/infrun.h"
#include "kvt/target/dcache.h"
#include "kvt/target/exec.h"
#include "kvt/target/inflow.h"
#include "kvt/symtab/symfile.h"
#include "kvt/lang/expression.h"
#include "kvt/frame/stack.h"
#include "kvt/format.h"
#include "kvt/frame/inline-frame.h"
#include "kvt/breakpoint/breakpoint.h"
#include "kvt/tracepoint/tracepoint.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target-internal.h"
#include "kvt/target/target.h"
#include "kvt/target/thread.h"
#include "kvt/top.h"
#include "kvt/ui-file.h"
#include "kvt/ui-out.h"
#include "oxl/oxl.h"

// Keeps the debugger's inferiors on a singly linked list, newest first, and implements the
// commands that act on them. An inferior's pid is 0 while it has no process: exiting resets it to
// 0 and leaves the entry listed, whereas deleting unlinks and frees it. Other modules hang private
// values on an inferior through registered keys, whose slots are sized when the inferior is
// created, so keys must be registered before that. Commands look an inferior up by num, then make
// it or one of its threads current before calling target or symbol code that works on the current
// selection.
inferior *inferior_list;
// The number given out last; add_inferior_silent increments it first, so the first inferior gets
// 1.
static int highest_inferior_num;
static inferior *current_inferior_;
int print_inferior_events;
// Subcommands of "kill"; initialize_inferiors adds "inferior" here, giving "kill inferior ID".
cmd_list_element *killlist;

// Names one slot in the data array of an inferior. Callers hold it by pointer and pass it back to
// inferior_data and set_inferior_data.
struct inferior_key {
  unsigned index;
  // May be null, in which case the slot's value is simply dropped when the inferior is freed.
  inferior_data_cleanup cleanup;
};
// The position of a key equals its index, which inferior_free_data relies on to find the cleanup
// for a slot. Entries are only appended.
static std::vector<inferior_key *> inferior_data_registry;

inferior *current_inferior(void) { return current_inferior_; }

// Changes only the pointer. The selected thread and program space are separate state, so callers
// that want all three to agree, such as inferior_command, set them as well.
void set_current_inferior(inferior *inf) {
  target_assert(inf != NULL);
  current_inferior_ = inf;
}

static void restore_inferior(void *arg) { set_current_inferior(static_cast<inferior *>(arg)); }

// The cleanup holds the raw pointer, so the inferior that is current now must not be freed before
// the cleanup runs. There must also be a current inferior, as restoring null trips the assertion.
cleanup *save_current_inferior(void) { return make_cleanup(restore_inferior, current_inferior_); }

// Takes the slot count from the registry as it stands now. With three keys registered, slots 0 to
// 2 exist and start out null; a fourth key registered later has index 3 and fails the range
// assertions for this inferior.
static void inferior_alloc_data(inferior *inf) {
  target_assert(inf->data == NULL);
  inf->num_data = static_cast<unsigned>(inferior_data_registry.size());
  inf->data = inf->num_data != 0 ? new void *[inf->num_data]() : nullptr;
}

// Runs cleanups only for slots that hold a value, in registration order, while the inferior itself
// is still intact. A module that has freed its value early must therefore have reset the slot to
// null.
static void inferior_free_data(inferior *inf) {
  for (unsigned i = 0; i < inf->num_data; i++)
    if (inf->data[i] != nullptr && inferior_data_registry[i]->cleanup != nullptr)
      inferior_data_registry[i]->cleanup(inf, inf->data[i]);
  delete[] inf->data;
  inf->data = nullptr;
  inf->num_data = 0;
}

// Frees what the inferior owns but does not unlink it, so callers take it off the list first. The
// data cleanups go first because they receive the inferior and may still read its other fields.
static void free_inferior(inferior *inf) {
  inferior_free_data(inf);
  xfree(inf->args);
  xfree(inf->terminal);
  free_environ(inf->environment);
  xfree(inf->target_private);
  delete[] inf->syscall_counts;
  delete inf;
}

// Empties the list without notifying observers or deleting threads, and restarts numbering at 1.
// Each entry is unlinked before it is freed, so the list head never points at freed memory.
void init_inferior_list(void) {
  while (inferior_list != nullptr) {
    inferior *inf = inferior_list;
    inferior_list = inf->next;
    free_inferior(inf);
  }
  highest_inferior_num = 0;
}

// Creates an inferior and puts it at the head of the list; value-initialization leaves the fields
// not set here zero or null, including pspace and aspace. A nonzero pid also reports that a
// process has appeared.
inferior *add_inferior_silent(int pid) {
  inferior *inf = new inferior{};
  inf->pid = pid;
  inf->stop_soon = NO_STOP_QUIETLY;
  inf->num = ++highest_inferior_num;
  inf->next = inferior_list;
  inferior_list = inf;
  inf->environment = make_environ();
  init_environ(inf->environment);
  // The slots must exist before the observers run, since an observer may store per-inferior data.
  inferior_alloc_data(inf);
  observer_notify_inferior_added(inf);
  if (pid != 0)
    inferior_appeared(inf, pid);
  return inf;
}

inferior *add_inferior(int pid) {
  inferior *inf = add_inferior_silent(pid);
  if (print_inferior_events)
    printf_unfiltered(_("[New inferior %d]\n"), pid);
  return inf;
}

// Gives the new inferior its own program space. The observers called from add_inferior run before
// pspace and aspace are filled in, so they see both as null.
inferior *add_inferior_with_spaces(void) {
  address_space *aspace = maybe_new_address_space();
  program_space *pspace = add_program_space(aspace);
  inferior *inf = add_inferior(0);
  inf->pspace = pspace;
  inf->aspace = pspace->aspace;
  return inf;
}

// Compares addresses only and never dereferences its argument, so a null or already freed pointer
// just yields false.
static bool in_list(inferior *inf) {
  for (inferior *i = inferior_list; i != nullptr; i = i->next)
    if (i == inf)
      return true;
  return false;
}

// The data argument is a pair of pid and silent flag. It returns 0 even for a match, since a
// process can have several threads and each has to be visited.
static int delete_thread_of_inferior(thread_info *tp, void *data) {
  auto *arg = static_cast<std::pair<int, int> *>(data);
  if (tp->ptid.pid == arg->first) {
    if (arg->second)
      delete_thread_silent(tp->ptid);
    else
      delete_thread(tp->ptid);
  }
  return 0;
}

static void delete_threads_of(int pid, int silent) {
  std::pair<int, int> arg(pid, silent);
  iterate_over_threads(delete_thread_of_inferior, &arg);
}

// A null or unlisted inferior is ignored, which lets callers pass the result of a failed lookup
// straight in.
void delete_inferior_1(inferior *todel, int silent) {
  if (!in_list(todel))
    return;
  delete_threads_of(todel->pid, silent);
  // Walks the links rather than the nodes, so removing the head needs no special case: p then
  // points at inferior_list itself.
  for (inferior **p = &inferior_list; *p != nullptr; p = &(*p)->next)
    if (*p == todel) {
      *p = todel->next;
      break;
    }
  // Observers run once the inferior is off the list but before it is freed, so they can still read
  // it but a lookup no longer finds it.
  observer_notify_inferior_removed(todel);
  free_inferior(todel);
}

// The pid must be nonzero, as find_inferior_pid asserts. It is also what the message prints,
// rather than the inferior's number.
void delete_inferior(int pid) {
  inferior *inf = find_inferior_pid(pid);
  delete_inferior_1(inf, 0);
  if (print_inferior_events)
    printf_unfiltered(_("[Inferior %d exited]\n"), pid);
}

void delete_inferior_silent(int pid) { delete_inferior_1(find_inferior_pid(pid), 1); }

// Ends the process but keeps the inferior, with its number, program space and arguments, ready for
// another run.
static void exit_inferior_1(inferior *inftoex, int silent) {
  if (inftoex == nullptr || !in_list(inftoex))
    return;
  // The threads and the observers are dealt with while pid is still set: threads are matched by
  // it, and observers may need to know which process ended.
  delete_threads_of(inftoex->pid, silent);
  observer_notify_inferior_exit(inftoex);
  inftoex->pid = 0;
  if (inftoex->vfork_parent != nullptr) {
    inftoex->vfork_parent->vfork_child = nullptr;
    inftoex->vfork_parent = nullptr;
  }
}

void exit_inferior(int pid) {
  exit_inferior_1(find_inferior_pid(pid), 0);
  if (print_inferior_events)
    printf_unfiltered(_("[Inferior %d exited]\n"), pid);
}

void exit_inferior_silent(int pid) { exit_inferior_1(find_inferior_pid(pid), 1); }

// Looks up by number, so unlike the pid variants it accepts an inferior with no process and an
// unknown number without asserting.
void exit_inferior_num_silent(int num) { exit_inferior_1(find_inferior_id(num), 1); }

// Goes through the same steps as an exit, with thread deletion silent; only the message tells the
// two apart.
void detach_inferior(int pid) {
  exit_inferior_1(find_inferior_pid(pid), 1);
  if (print_inferior_events)
    printf_unfiltered(_("[Inferior %d detached]\n"), pid);
}

// Binds a process to an inferior already on the list. The pid is stored first so that observers
// can read it from the inferior.
void inferior_appeared(inferior *inf, int pid) {
  inf->pid = pid;
  observer_notify_inferior_appeared(inf);
}

// Exiting an inferior resets its pid without unlinking it, so following next after the call is
// valid.
void discard_all_inferiors(void) {
  for (inferior *inf = inferior_list; inf != nullptr; inf = inf->next)
    if (inf->pid != 0)
      exit_inferior_silent(inf->pid);
}

inferior *find_inferior_id(int num) {
  for (inferior *inf = inferior_list; inf != nullptr; inf = inf->next)
    if (inf->num == num)
      return inf;
  return nullptr;
}

// A pid of 0 is refused because inferiors without a process share it, and the search would return
// whichever came first.
inferior *find_inferior_pid(int pid) {
  target_assert(pid != 0);
  for (inferior *inf = inferior_list; inf != nullptr; inf = inf->next)
    if (inf->pid == pid)
      return inf;
  return nullptr;
}

// When several inferiors share a program space, the one added last is found, because the list is
// newest first.
inferior *find_inferior_for_program_space(program_space *pspace) {
  for (inferior *inf = inferior_list; inf != nullptr; inf = inf->next)
    if (inf->pspace == pspace)
      return inf;
  return nullptr;
}

// Calls back for one inferior after another until a callback returns nonzero, and returns that
// inferior, or null if none did. The successor is read beforehand so that a callback may delete
// the inferior it was given.
inferior *iterate_over_inferiors(int (*callback)(inferior *, void *), void *data) {
  inferior *next;
  for (inferior *inf = inferior_list; inf != nullptr; inf = next) {
    next = inf->next;
    if ((*callback)(inf, data))
      return inf;
  }
  return nullptr;
}

int valid_kvt_inferior_id(int num) { return find_inferior_id(num) != nullptr; }

// Returns 0 when no inferior has the pid; that cannot be confused with a real number, as those
// start at 1.
int pid_to_kvt_inferior_id(int pid) {
  for (inferior *inf = inferior_list; inf != nullptr; inf = inf->next)
    if (inf->pid == pid)
      return inf->num;
  return 0;
}

// Tells two cases apart: -1 for an unknown number, 0 for a known inferior with no process.
int kvt_inferior_id_to_pid(int num) {
  inferior *inf = find_inferior_id(num);
  return inf != nullptr ? inf->pid : -1;
}

int in_inferior_list(int pid) {
  for (inferior *inf = inferior_list; inf != nullptr; inf = inf->next)
    if (inf->pid == pid)
      return 1;
  return 0;
}

// Counts only inferiors that have a process, whereas number_of_inferiors counts every entry. With
// a single idle inferior this returns 0 and the other returns 1.
int have_inferiors(void) {
  for (inferior *inf = inferior_list; inf != nullptr; inf = inf->next)
    if (inf->pid != 0)
      return 1;
  return 0;
}

int number_of_inferiors(void) {
  int count = 0;
  for (inferior *inf = inferior_list; inf != nullptr; inf = inf->next)
    count++;
  return count;
}

// Whether a process can execute is asked of the target for the current thread, so this switches to
// a thread of each process in turn and puts the original selection back at the end. Processes
// without a known thread are passed over.
int have_live_inferiors(void) {
  if (!have_inferiors())
    return 0;
  cleanup *old_chain = make_cleanup_restore_current_thread();
  int live = 0;
  for (inferior *inf = inferior_list; inf != nullptr && !live; inf = inf->next)
    if (inf->pid != 0) {
      thread_info *tp = any_thread_of_process(inf->pid);
      if (tp != nullptr) {
        switch_to_thread(tp->ptid);
        if (target_has_execution)
          live = 1;
      }
    }
  do_cleanups(old_chain);
  return live;
}

void delete_threads_of_inferior(int pid) {
  if (find_inferior_pid(pid) != nullptr)
    delete_threads_of(pid, 1);
}

// Frees inferiors that are marked removable, have no process and are not current.
void prune_inferiors(void) {
  inferior **ss = &inferior_list;
  while (*ss != nullptr) {
    inferior *inf = *ss;
    if (inf == current_inferior_ || !inf->removable || inf->pid != 0) {
      // ss moves on only when the inferior is kept. After a removal it stays on the same link,
      // which by then already holds the next candidate.
      ss = &inf->next;
      continue;
    }
    *ss = inf->next;
    delete_threads_of(inf->pid, 1);
    observer_notify_inferior_removed(inf);
    free_inferior(inf);
  }
  // Comes last, when the freed inferiors no longer refer to their program spaces.
  prune_program_spaces();
}

// Detaches processes the debugger attached to and kills the others. Both calls work on the current
// thread, hence the switch before each; nothing here restores the earlier selection.
void kill_or_detach_inferiors(const char *args, int from_tty) {
  for (inferior *inf = inferior_list; inf != nullptr; inf = inf->next) {
    if (inf->pid == 0)
      continue;
    thread_info *thread = any_thread_of_process(inf->pid);
    if (thread == nullptr)
      continue;
    switch_to_thread(thread->ptid);
    if (target_has_execution) {
      if (inf->attached)
        target_detach(const_cast<char *>(args), from_tty);
      else
        target_kill();
    }
  }
}

void print_inferior_quit_actions(ui_file *out) {
  for (inferior *inf = inferior_list; inf != nullptr; inf = inf->next)
    if (inf->pid != 0) {
      // The same test on attached as in kill_or_detach_inferiors; the two must agree for the
      // announcement to match what is done.
      if (inf->attached)
        fprintf_filtered(out, _("\tInferior %d [%s] will be detached.\n"), inf->num,
                         target_pid_to_str(pid_to_ptid(inf->pid)));
      else
        fprintf_filtered(out, _("\tInferior %d [%s] will be killed.\n"), inf->num,
                         target_pid_to_str(pid_to_ptid(inf->pid)));
    }
}

// The index is the registry size before the push, so the first key gets 0 and the next 1.
// Inferiors that already exist get no slot for the new key.
const inferior_key *register_inferior_data_with_cleanup(inferior_data_cleanup cleanup) {
  inferior_key *key = new inferior_key{static_cast<unsigned>(inferior_data_registry.size()), cleanup};
  inferior_data_registry.push_back(key);
  return key;
}

const inferior_key *register_inferior_data(void) { return register_inferior_data_with_cleanup(nullptr); }

// Returns null until a value has been set. The assertion catches a key registered after the
// inferior was created.
void *inferior_data(inferior *inf, const inferior_key *data) {
  target_assert(data->index < inf->num_data);
  return inf->data[data->index];
}

// Overwrites the slot without running the key's cleanup on the old value, so a caller replacing
// one must free it first.
void set_inferior_data(inferior *inf, const inferior_key *data, void *value) {
  target_assert(data->index < inf->num_data);
  inf->data[data->index] = value;
}

// ---- Commands ----

static const char *exec_name_of(inferior *inf) {
  return inf->pspace != nullptr && inf->pspace->eoxl != nullptr ? inf->pspace->eoxl->filename
                                                                     : nullptr;
}

// Prints one inferior, or all of them when requested_inferior is -1. The rows are counted in a
// first pass because the table has to be opened with its row count; both loops must apply the same
// filter.
static void print_inferior(ui_out *out, int requested_inferior) {
  int inf_count = 0;
  for (inferior *inf = inferior_list; inf != nullptr; inf = inf->next) {
    if (requested_inferior != -1 && inf->num != requested_inferior)
      continue;
    ++inf_count;
  }
  if (inf_count == 0) {
    ui_out_message(out, 0, _("No inferiors.\n"));
    return;
  }
  cleanup *old_chain = make_cleanup_ui_out_table_begin_end(out, 4, inf_count, "inferiors");
  ui_out_table_header(out, 1, ui_left, "current", "");
  ui_out_table_header(out, 4, ui_left, "number", "Num");
  ui_out_table_header(out, 17, ui_left, "target-id", "Description");
  ui_out_table_header(out, 17, ui_left, "exec", "Executable");
  ui_out_table_body(out);

  for (inferior *inf = inferior_list; inf != nullptr; inf = inf->next) {
    if (requested_inferior != -1 && inf->num != requested_inferior)
      continue;
    // Each row is closed by its own cleanup at the end of the iteration, while old_chain closes
    // the table after the last row.
    cleanup *chain2 = make_cleanup_ui_out_tuple_begin_end(out, nullptr);
    if (inf == current_inferior_)
      ui_out_field_string(out, "current", "*");
    else
      ui_out_field_skip(out, "current");
    ui_out_field_int(out, "number", inf->num);
    if (inf->pid != 0)
      ui_out_field_string(out, "target-id", target_pid_to_str(pid_to_ptid(inf->pid)));
    else
      ui_out_field_string(out, "target-id", "<null>");
    const char *name = exec_name_of(inf);
    if (name != nullptr)
      ui_out_field_string(out, "exec", name);
    else
      ui_out_field_skip(out, "exec");
    // The vfork notes are appended to the row after its four columns, so they need no table header
    // of their own.
    if (inf->vfork_parent != nullptr) {
      ui_out_text(out, _("\n\tis vfork child of inferior "));
      ui_out_field_int(out, "vfork-parent", inf->vfork_parent->num);
    }
    if (inf->vfork_child != nullptr) {
      ui_out_text(out, _("\n\tis vfork parent of inferior "));
      ui_out_field_int(out, "vfork-child", inf->vfork_child->num);
    }
    ui_out_text(out, "\n");
    do_cleanups(chain2);
  }
  do_cleanups(old_chain);
}

// The argument is evaluated as an expression, not just read as digits, so "1+1" names inferior 2.
static int parse_inferior_number(const char *args) {
  if (args == nullptr || *args == '\0')
    error_no_arg(_("expression to compute"));
  return static_cast<int>(parse_and_eval_long(args));
}

// An unknown number is reported here as an error, so the printing code is only asked for inferiors
// that exist.
static void info_inferiors_command(char *args, int) {
  int requested = -1;
  if (args != nullptr && *args != '\0') {
    requested = static_cast<int>(parse_and_eval_long(args));
    if (!valid_kvt_inferior_id(requested))
      error(_("Inferior ID %d not known."), requested);
  }
  print_inferior(uiout, requested);
}

static void inferior_command(char *args, int) {
  int num = parse_inferior_number(args);
  inferior *inf = find_inferior_id(num);
  if (inf == nullptr)
    error(_("Inferior ID %d not known."), num);
  const char *name = exec_name_of(inf);
  printf_filtered(_("[Switching to inferior %d [%s] (%s)]\n"), inf->num,
                  target_pid_to_str(pid_to_ptid(inf->pid)), name != nullptr ? name : _("<noexec>"));
  if (inf->pid != 0) {
    // If the selected thread already belongs to this process it stays selected, instead of being
    // replaced by an arbitrary thread of the same process.
    if (inf->pid != inferior_ptid.pid) {
      thread_info *tp = any_thread_of_process(inf->pid);
      if (tp == nullptr)
        error(_("Inferior has no threads."));
      switch_to_thread(tp->ptid);
    }
    printf_filtered(_("[Switching to thread %d (%s)] "), pid_to_thread_id(inferior_ptid),
                    target_pid_to_str(inferior_ptid));
  } else {
    // With no process there is no thread to switch to, so the inferior, the null thread and the
    // program space are selected one by one.
    set_current_inferior(inf);
    switch_to_thread(null_ptid);
    set_current_program_space(inf->pspace);
  }
  // A running thread has no frame to show, so only its state is printed. For an inferior without a
  // process neither branch applies.
  if (inf->pid != 0 && is_running(inferior_ptid))
    ui_out_text(uiout, "(running)\n");
  else if (inf->pid != 0) {
    ui_out_text(uiout, "\n");
    print_stack_frame(get_selected_frame(nullptr), 1, SRC_AND_LOC);
  }
}

static void add_inferior_command(char *args, int from_tty) {
  int copies = 1;
  char *exec = nullptr;
  // Does nothing itself but marks a place on the cleanup chain, so that the one do_cleanups call
  // at the end undoes everything registered after it, whether or not there were arguments.
  cleanup *old_chain = make_cleanup(null_cleanup, nullptr);
  if (args != nullptr) {
    char **argv = kvt_buildargv(args);
    make_cleanup_freeargv(argv);
    for (; *argv != nullptr; argv++) {
      if (**argv != '-')
        error(_("Invalid argument"));
      if (strcmp(*argv, "-copies") == 0) {
        ++argv;
        if (*argv == nullptr)
          error(_("No argument to -copies"));
        copies = static_cast<int>(parse_and_eval_long(*argv));
      } else if (strcmp(*argv, "-exec") == 0) {
        ++argv;
        if (*argv == nullptr)
          error(_("No argument to -exec"));
        // Points into the argument vector, which is why that vector is freed only by the final
        // do_cleanups, after the last copy has been set up.
        exec = *argv;
      }
    }
  }
  // Loading an executable below makes each new inferior current; this brings the user's selection
  // back when the chain is run.
  save_current_space_and_thread();
  for (int i = 0; i < copies; ++i) {
    inferior *inf = add_inferior_with_spaces();
    printf_filtered(_("Added inferior %d\n"), inf->num);
    if (exec != nullptr) {
      // Attaching the file and reading its symbols take only a name and act on the current
      // selection, so the new inferior and its program space must be selected first.
      set_current_inferior(inf);
      switch_to_thread(null_ptid);
      set_current_program_space(inf->pspace);
      exec_file_attach(exec, from_tty);
      symbol_file_add_main(exec, from_tty);
    }
  }
  do_cleanups(old_chain);
}

// Copies the program space of an existing inferior into new ones, which start without a process.
// Options and the ID may come in either order, but a second ID is an error.
static void clone_inferior_command(char *args, int) {
  int copies = 1;
  inferior *orginf = nullptr;
  cleanup *old_chain = make_cleanup(null_cleanup, nullptr);
  if (args != nullptr) {
    char **argv = kvt_buildargv(args);
    make_cleanup_freeargv(argv);
    for (; *argv != nullptr; argv++) {
      if (**argv == '-') {
        if (strcmp(*argv, "-copies") == 0) {
          ++argv;
          if (*argv == nullptr)
            error(_("No argument to -copies"));
          copies = static_cast<int>(parse_and_eval_long(*argv));
          if (copies < 0)
            error(_("Invalid copies number"));
        }
      } else {
        if (orginf == nullptr) {
          int num = static_cast<int>(parse_and_eval_long(*argv));
          orginf = find_inferior_id(num);
          if (orginf == nullptr)
            error(_("Inferior ID %d not known."), num);
          continue;
        }
        error(_("Invalid argument"));
      }
    }
  }
  // Settled before the loop, because the loop changes the current inferior and later copies would
  // otherwise be cloned from the previous copy.
  if (orginf == nullptr)
    orginf = current_inferior();
  save_current_space_and_thread();
  for (int i = 0; i < copies; ++i) {
    address_space *aspace = maybe_new_address_space();
    program_space *pspace = add_program_space(aspace);
    inferior *inf = add_inferior(0);
    inf->pspace = pspace;
    inf->aspace = pspace->aspace;
    printf_filtered(_("Added inferior %d.\n"), inf->num);
    set_current_inferior(inf);
    switch_to_thread(null_ptid);
    clone_program_space(pspace, orginf->pspace);
  }
  do_cleanups(old_chain);
}

static void remove_inferior_command(char *args, int) {
  int num = parse_inferior_number(args);
  inferior *inf = find_inferior_id(num);
  if (inf == nullptr)
    error(_("Inferior ID %d not known."), num);
  // The current inferior is refused because deleting it would leave current_inferior_ pointing at
  // freed memory.
  if (inf == current_inferior_)
    error(_("Can not remove current symbol inferior."));
  delete_inferior_1(inf, 1);
}

// The inferior named by ARGS, with the first of its threads selected.
static void switch_to_inferior_by_id(char *args) {
  int num = static_cast<int>(parse_and_eval_long(args));
  inferior *inf = find_inferior_id(num);
  if (inf == nullptr)
    error(_("Inferior ID %d not known."), num);
  // An inferior without a process skips the thread lookup and ends in the same error as one whose
  // process has no known threads.
  thread_info *tp = inf->pid != 0 ? any_thread_of_process(inf->pid) : nullptr;
  if (tp == nullptr)
    error(_("Inferior has no threads."));
  switch_to_thread(tp->ptid);
}

static void kill_inferior_command(char *args, int) {
  if (args == nullptr)
    error(_("Requires argument (inferior id to kill)"));
  switch_to_inferior_by_id(args);
  target_kill();
  oxl_cache_close_all();
}

// Selects a thread of the inferior and then runs the ordinary "detach" command, so both forms
// behave alike.
static void detach_inferior_command(char *args, int from_tty) {
  if (args == nullptr)
    error(_("Requires argument (inferior id to detach)"));
  switch_to_inferior_by_id(args);
  execute_command(const_cast<char *>("detach"), from_tty);
}

static void show_print_inferior_events(ui_file *file, int, cmd_list_element *, const char *value) {
  fprintf_filtered(file, _("Printing of inferior events is %s.\n"), value);
}

// Creates the first inferior and makes it current. current_program_space must already be set,
// since its address space is read here.
void initialize_inferiors(void) {
  current_inferior_ = add_inferior(0);
  current_inferior_->pspace = current_program_space;
  current_inferior_->aspace = current_program_space->aspace;

  add_info("inferiors", info_inferiors_command, _("IDs of currently known inferiors."));
  add_com("add-inferior", no_class, add_inferior_command,
          _("Add a new inferior.\n"
            "Usage: add-inferior [-copies <N>] [-exec <FILENAME>]\n"
            "N is the optional number of inferior to add, default is 1.\n"
            "FILENAME is the file name of the executable to use\n"
            "as main program."));
  add_com("remove-inferior", no_class, remove_inferior_command,
          _("Remove inferior ID.\nUsage: remove-inferior ID"));
  add_com("clone-inferior", no_class, clone_inferior_command,
          _("Clone inferior ID.\n"
            "Usage: clone-inferior [-copies <N>] [ID]\n"
            "Add N copies of inferior ID.  The new inferior has the same\n"
            "executable loaded as the copied inferior.  If -copies is not specified,\n"
            "adds 1 copy.  If ID is not specified, it is the current inferior\n"
            "that is cloned."));
  // "kill" and "detach" themselves are the execution commands'.
  add_cmd("inferior", class_run, detach_inferior_command, _("Detach from inferior ID."),
          &detachlist);
  // The name "inferior" is registered in three lists, giving "detach inferior", "kill inferior"
  // and plain "inferior", each with its own handler.
  add_cmd("inferior", class_run, kill_inferior_command, _("Kill inferior ID."), &killlist);
  add_cmd("inferior", class_run, inferior_command,
          _("Use this command to switch between inferiors.\n"
            "The new inferior ID must be currently known."),
          &cmdlist);
  add_setshow_boolean_cmd("inferior-events", no_class, &print_inferior_events,
                          _("Set printing of inferior events (e.g., inferior start and exit)."),
                          _("Show printing of inferior events (e.g., inferior start and exit)."),
                          nullptr, nullptr, show_print_inferior_events, &setprintlist,
                          &showprintlist);
}
