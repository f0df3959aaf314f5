// The execution, thread and inferior commands of the machine interface.
// The stepping commands run their CLI forms; the stop itself is reported
// asynchronously ("*stopped") by the interpreter.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "kvt/exceptions.h"
#include "kvt/frame/frame.h"
#include "kvt/frame/stack.h"
#include "kvt/infrun/infrun.h"
#include "kvt/target/dcache.h"
#include "kvt/target/exec.h"
#include "kvt/target/inflow.h"
#include "kvt/mi/mi-cmds.h"
#include "kvt/mi/mi-getopt.h"
#include "kvt/mi/mi-main.h"
#include "kvt/mi/mi-parse.h"
#include "kvt/target/inferior.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target.h"
#include "kvt/target/thread.h"
#include "kvt/tdesc/osdata.h"
#include "kvt/top.h"
#include "kvt/ui-out.h"
#include "oxl/oxl.h"

namespace {

// Runs "CMD ARG" (only the first argument), followed by "&" when the
// target runs asynchronously: then the command must have resumed it.
void mi_execute_async_cli_command(const char *cli_command, char **argv, int argc) {
  // Asked once and kept, so that the command text and the check after it rest on the same answer.
  bool async = target_can_async_p() != 0;
  // For "next" with the argument 3 this gives "next 3&" on an asynchronous target and "next 3"
  // otherwise. With no argument the second part is empty.
  char *run = xstrprintf(async ? "%s %s&" : "%s %s", cli_command, argc > 0 ? argv[0] : "");
  cleanup *old = make_cleanup(xfree, run);
  execute_command(run, 0);
  // A null inferior_ptid is let through, because there is then no thread whose state could be
  // checked.
  if (async && !ptid_equal(inferior_ptid, null_ptid) && !is_running(inferior_ptid))
    internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), __func__,
                   "is_running (inferior_ptid)");
  do_cleanups(old);
}

[[noreturn]] void no_reverse(void) {
  error(_("Target %s does not support this command."), current_target.to_shortname);
}

// A stepping command and its reverse form; "--reverse" must come first.
void step_like(const char *forward, const char *reverse, char **argv, int argc) {
  // The flag is stripped before the rest is passed on, so "--reverse 3" runs the reverse command
  // with 3.
  if (argc > 0 && strcmp(argv[0], "--reverse") == 0)
    mi_execute_async_cli_command(reverse, argv + 1, argc - 1);
  else
    mi_execute_async_cli_command(forward, argv, argc);
}

// Cleanup function that puts the global direction back to forward, whether the command returned
// normally or failed with an error.
void restore_exec_direction(void *) { execution_direction = EXEC_FORWARD; }

// Callback for iterate_over_threads; data points to a process id, where 0 matches threads of any
// process. It returns 0 on each path so that the iteration goes on to the next thread.
int proceed_thread(thread_info *thread, void *data) {
  int pid = *static_cast<int *>(data);
  // Only stopped threads can be resumed; those already running are passed over without an error.
  if (!is_stopped(thread->ptid))
    return 0;
  if (pid != 0 && ptid_get_pid(thread->ptid) != pid)
    return 0;
  // clear_proceed_status and proceed act on the current thread, so the switch has to come first.
  // exec_continue restores the user's thread afterwards.
  switch_to_thread(thread->ptid);
  clear_proceed_status();
  // The address of all one bits means resuming where the thread stopped rather than at a given
  // address.
  proceed(static_cast<CORE_ADDR>(-1), TARGET_SIGNAL_DEFAULT, 0);
  return 0;
}

// In non-stop mode threads are resumed one by one when all or one group is asked for, and
// otherwise just the current thread's continue is run. In all-stop mode a single continue is
// issued, and sched_multi decides whether it reaches beyond the current process.
void exec_continue(void) {
  if (non_stop) {
    if (current_context->all || current_context->thread_group != -1) {
      int pid = 0;
      if (!current_context->all) {
        inferior *inf = find_inferior_id(current_context->thread_group);
        pid = inf != nullptr ? inf->pid : 0;
      }
      cleanup *back = make_cleanup_restore_current_thread();
      iterate_over_threads(proceed_thread, &pid);
      do_cleanups(back);
    } else
      continue_1(0);
  } else {
    // sched_multi is a global user setting. It is raised for this one continue, and the cleanup
    // brings the old value back even if continue_1 throws.
    cleanup *back = make_cleanup_restore_integer(&sched_multi);
    if (current_context->all) {
      sched_multi = 1;
      continue_1(0);
    } else
      continue_1(1);
    do_cleanups(back);
  }
}

// Runs exec_continue with the global direction turned to reverse. The checks come before the
// direction is changed, so a refused command leaves it as it was.
void exec_reverse_continue(void) {
  if (execution_direction == EXEC_ERROR)
    no_reverse();
  if (execution_direction == EXEC_REVERSE)
    error(_("Already in reverse mode."));
  // The target method may be absent, so the pointer is tested before it is called; absence counts
  // as no support.
  if (current_target.to_can_execute_reverse == nullptr || !current_target.to_can_execute_reverse())
    no_reverse();
  // The cleanup is set up before the direction changes, leaving no moment at which an error could
  // keep the debugger in reverse.
  cleanup *back = make_cleanup(restore_exec_direction, nullptr);
  execution_direction = EXEC_REVERSE;
  exec_continue();
  do_cleanups(back);
}

// Makes the given inferior current and issues "run" for it. The caller must save and restore the
// current thread and inferior, as this function leaves them changed.
void run_one_inferior(inferior *inf) {
  if (inf->pid != 0) {
    // If a thread of this process is already selected, it stays selected; otherwise any thread of
    // the process will do.
    if (inf->pid != ptid_get_pid(inferior_ptid)) {
      thread_info *tp = any_thread_of_process(inf->pid);
      if (tp == nullptr)
        error(_("Inferior has no threads."));
      switch_to_thread(tp->ptid);
    }
  } else {
    // An inferior without a process has no thread to switch to, so inferior, null thread and
    // program space are set by hand. Together they make "run" start this inferior's program.
    set_current_inferior(inf);
    switch_to_thread(null_ptid);
    set_current_program_space(inf->pspace);
  }
  char run[] = "run";
  char run_async[] = "run &";
  execute_command(target_can_async_p() ? run_async : run, 0);
}

// "i" and a number with base prefixes, nothing after it; -1 otherwise.
long group_number(const char *text) {
  if (text[0] != 'i' || text[1] == '\0')
    return -1;
  char *end;
  errno = 0;
  // Base 0 accepts prefixes: "i12" is 12, "i0x10" is 16 and "i010" is 8.
  long n = strtol(text + 1, &end, 0);
  // The upper bound guarantees that the callers' cast to int loses nothing, also where long is
  // wider than int.
  if (*end != '\0' || errno != 0 || n < 0 || n > 0x7fffffff)
    return -1;
  return n;
}

// Lists processes as the target's operating system reports them, whether or not they are being
// debugged. ids must be sorted, because it is searched with binary_search; an empty ids selects
// every process.
void print_osdata_groups(const std::vector<int> &ids, int recurse) {
  osdata *processes = get_osdata("processes");
  cleanup *old = make_cleanup_osdata_free(processes);
  osdata *threads = nullptr;
  if (recurse) {
    threads = get_osdata("threads");
    // No separate handle is kept: this cleanup lies above old on the chain, so running old at the
    // end frees both tables.
    make_cleanup_osdata_free(threads);
  }
  cleanup *list = make_cleanup_ui_out_list_begin_end(uiout, "groups");
  for (const osdata_item &item : processes->items) {
    const char *pid = get_osdata_column(&item, "pid");
    if (pid == nullptr)
      continue;
    // Here the number in a group id is compared with the process id itself, so "i123" selects
    // process 123, not inferior 123.
    if (!ids.empty() && !std::binary_search(ids.begin(), ids.end(), mi_atoi(pid)))
      continue;
    cleanup *tuple = make_cleanup_ui_out_tuple_begin_end(uiout, nullptr);
    ui_out_field_string(uiout, "id", pid);
    ui_out_field_string(uiout, "type", "process");
    if (const char *cmd = get_osdata_column(&item, "command"))
      ui_out_field_string(uiout, "description", cmd);
    if (const char *user = get_osdata_column(&item, "user"))
      ui_out_field_string(uiout, "user", user);
    if (const char *cores = get_osdata_column(&item, "cores")) {
      cleanup *c = make_cleanup_ui_out_list_begin_end(uiout, "cores");
      std::string all = cores;
      size_t start = 0;
      // Splits a comma-separated list and skips empty pieces: "0,,2" yields 0 and 2. At the last
      // piece comma becomes all.size(), so start ends one past it and the loop stops.
      while (start <= all.size()) {
        size_t comma = all.find(',', start);
        if (comma == std::string::npos)
          comma = all.size();
        if (comma > start)
          ui_out_field_string(uiout, nullptr, all.substr(start, comma - start).c_str());
        start = comma + 1;
      }
      do_cleanups(c);
    }
    if (threads != nullptr) {
      // Threads come as one flat table for the whole system. Those of this process are gathered
      // first, so that a process without any gets no "threads" list at all.
      std::vector<const osdata_item *> mine;
      for (const osdata_item &t : threads->items) {
        const char *tpid = get_osdata_column(&t, "pid");
        if (tpid != nullptr && strcmp(tpid, pid) == 0)
          mine.push_back(&t);
      }
      if (!mine.empty()) {
        cleanup *tl = make_cleanup_ui_out_list_begin_end(uiout, "threads");
        for (const osdata_item *t : mine) {
          cleanup *tt = make_cleanup_ui_out_tuple_begin_end(uiout, nullptr);
          const char *tid = get_osdata_column(t, "tid");
          ui_out_field_string(uiout, "id", tid != nullptr ? tid : "");
          if (const char *core = get_osdata_column(t, "core"))
            ui_out_field_string(uiout, "core", core);
          do_cleanups(tt);
        }
        do_cleanups(tl);
      }
    }
    do_cleanups(tuple);
  }
  do_cleanups(list);
  do_cleanups(old);
}

// Describes one inferior of the debugger as a tuple. Pid, cores and executable appear only when
// known, so a reader of the output must treat them as optional.
void print_inferior_group(inferior *inf, int recurse) {
  cleanup *tuple = make_cleanup_ui_out_tuple_begin_end(uiout, nullptr);
  ui_out_field_fmt(uiout, "id", "i%d", inf->num);
  ui_out_field_string(uiout, "type", "process");
  if (inf->pid != 0)
    ui_out_field_int(uiout, "pid", inf->pid);
  if (inf->pspace != nullptr && inf->pspace->eoxl != nullptr && inf->pspace->eoxl->filename != nullptr)
    ui_out_field_string(uiout, "executable", inf->pspace->eoxl->filename);
  if (inf->pid != 0) {
    std::vector<int> cores;
    for (thread_info *t = thread_list; t != nullptr; t = t->next)
      if (ptid_get_pid(t->ptid) == inf->pid) {
        int core = target_core_of_thread(t->ptid);
        // A core of -1 stands for unknown and is left out.
        if (core != -1)
          cores.push_back(core);
      }
    if (!cores.empty()) {
      std::sort(cores.begin(), cores.end());
      // unique removes only neighbouring duplicates, hence the sort before it: cores 2, 0, 2
      // become 0, 2, 2 and then 0, 2.
      cores.erase(std::unique(cores.begin(), cores.end()), cores.end());
      cleanup *c = make_cleanup_ui_out_list_begin_end(uiout, "cores");
      for (int core : cores)
        ui_out_field_int(uiout, nullptr, core);
      do_cleanups(c);
    }
  }
  if (recurse)
    print_thread_info(uiout, -1, inf->pid);
  do_cleanups(tuple);
}

} // namespace

void mi_cmd_exec_run(const char *, char **, int) {
  if (current_context->all) {
    // run_one_inferior changes the current thread and inferior for each entry, so both are saved
    // around the loop. They are restored in the reverse order of saving, as the cleanup chain
    // requires.
    cleanup *back = make_cleanup_restore_current_thread();
    cleanup *inf_back = save_current_inferior();
    for (inferior *inf = inferior_list; inf != nullptr; inf = inf->next)
      run_one_inferior(inf);
    do_cleanups(inf_back);
    do_cleanups(back);
  } else {
    char run[] = "run";
    char run_async[] = "run &";
    execute_command(target_can_async_p() ? run_async : run, 0);
  }
}

void mi_cmd_exec_continue(const char *, char **argv, int argc) {
  if (argc > 0 && strcmp(argv[0], "--reverse") == 0)
    exec_reverse_continue();
  else
    exec_continue();
}

void mi_cmd_exec_next(const char *, char **argv, int argc) { step_like("next", "reverse-next", argv, argc); }
void mi_cmd_exec_step(const char *, char **argv, int argc) { step_like("step", "reverse-step", argv, argc); }
void mi_cmd_exec_finish(const char *, char **argv, int argc) {
  step_like("finish", "reverse-finish", argv, argc);
}
void mi_cmd_exec_next_instruction(const char *, char **argv, int argc) {
  step_like("nexti", "reverse-nexti", argv, argc);
}
void mi_cmd_exec_step_instruction(const char *, char **argv, int argc) {
  step_like("stepi", "reverse-stepi", argv, argc);
}
void mi_cmd_exec_jump(const char *, char **argv, int argc) {
  mi_execute_async_cli_command("jump", argv, argc);
}

void mi_cmd_exec_interrupt(const char *, char **, int) {
  // In all-stop mode one interrupt stops everything, so the all flag and the group matter only in
  // non-stop mode.
  if (!non_stop)
    interrupt_target_1(0);
  else if (current_context->all)
    interrupt_target_1(1);
  else if (current_context->thread_group != -1) {
    inferior *inf = find_inferior_id(current_context->thread_group);
    // A group that is not found makes the loop end at once. Threads that are not running are
    // skipped, since there is nothing to stop.
    for (thread_info *t = thread_list; inf != nullptr && t != nullptr; t = t->next)
      if (ptid_get_pid(t->ptid) == inf->pid && is_running(t->ptid))
        target_stop(t->ptid);
  } else
    interrupt_target_1(0);
}

void mi_cmd_exec_return(const char *, char **argv, int argc) {
  // Nobody can answer the confirmation: it is taken as given.
  char *run = xstrprintf("return %s", argc > 0 ? argv[0] : "");
  cleanup *old = make_cleanup(xfree, run);
  mi_execute_cli_command_confirmed(run);
  do_cleanups(old);
  // The frame is fetched after the return has taken effect, so what is printed is the caller's
  // frame, now selected.
  print_stack_frame(get_selected_frame(nullptr), 1, LOC_AND_ADDRESS);
}

void mi_cmd_thread_info(const char *, char **argv, int argc) {
  if (argc > 1)
    error(_("Invalid MI command"));
  print_thread_info(uiout, argc == 1 ? mi_atoi(argv[0]) : -1, -1);
}

void mi_cmd_thread_list_ids(const char *, char **, int argc) {
  if (argc != 0)
    error(_("mi_cmd_thread_list_ids: No arguments required."));
  char *message = nullptr;
  if (!kvt_list_thread_ids(uiout, &message)) {
    // The message is handed to the cleanup chain rather than freed here, because error still has
    // to read it and does not return.
    make_cleanup(xfree, message);
    error("%s", message != nullptr ? message : "");
  }
}

void mi_cmd_thread_select(const char *, char **argv, int argc) {
  if (argc != 1)
    error(_("mi_cmd_thread_select: USAGE: threadnum."));
  char *message = nullptr;
  if (!kvt_thread_select(uiout, argv[0], &message)) {
    make_cleanup(xfree, message);
    error("%s", message != nullptr ? message : "");
  }
}

void mi_cmd_list_thread_groups(const char *command, char **argv, int argc) {
  enum { AVAILABLE_OPT, RECURSE_OPT };
  // The names hold one dash of their own, so the user types "--available" and "--recurse". The 1
  // at the end of the second entry says that it takes an argument.
  static const mi_opt opts[] = {{"-available", AVAILABLE_OPT, 0}, {"-recurse", RECURSE_OPT, 1},
                                {nullptr, 0, 0}};
  int available = 0, recurse = 0;
  int optind = 0;
  char *optarg;
  for (;;) {
    int opt = mi_getopt(command, argc, argv, opts, &optind, &optarg);
    if (opt < 0)
      break;
    if (opt == AVAILABLE_OPT)
      available = 1;
    else if (strcmp(optarg, "0") == 0)
      recurse = 0;
    else if (strcmp(optarg, "1") == 0)
      recurse = 1;
    else
      error(_("only '0' and '1' are valid values for the '--recurse' option"));
  }
  std::vector<int> ids;
  for (; optind < argc; optind++) {
    long n = group_number(argv[optind]);
    if (n < 0)
      error(_("invalid syntax of group id '%s'"), argv[optind]);
    ids.push_back(static_cast<int>(n));
  }
  // Sorting is needed by the binary searches here and in print_osdata_groups.
  std::sort(ids.begin(), ids.end());

  if (available) {
    print_osdata_groups(ids, recurse);
    return;
  }
  // Exactly one id prints that group's threads directly, without the "groups" list around them.
  // With none or several ids the groups themselves are listed.
  if (ids.size() == 1) {
    inferior *inf = find_inferior_id(ids[0]);
    if (inf == nullptr)
      error(_("Non-existent thread group id '%d'"), ids[0]);
    print_thread_info(uiout, -1, inf->pid);
    return;
  }
  // Threads may have come or gone since the last stop, so the list is refreshed before the cores
  // and threads are read from it.
  update_thread_list();
  cleanup *list = make_cleanup_ui_out_list_begin_end(uiout, "groups");
  for (inferior *inf = inferior_list; inf != nullptr; inf = inf->next)
    if (ids.empty() || std::binary_search(ids.begin(), ids.end(), inf->num))
      print_inferior_group(inf, recurse);
  do_cleanups(list);
}

void mi_cmd_add_inferior(const char *, char **, int argc) {
  if (argc != 0)
    error(_("-add-inferior should be passed no arguments"));
  inferior *inf = add_inferior_with_spaces();
  ui_out_field_fmt(uiout, "inferior", "i%d", inf->num);
}

void mi_cmd_remove_inferior(const char *, char **argv, int argc) {
  if (argc != 1)
    error(_("-remove-inferior should be passed a single argument"));
  char *end;
  const char *arg = argv[0];
  long id = -1;
  // Requiring a digit right after the "i" rules out signs and spaces, which strtol would accept,
  // and leaves id at -1 for the error below.
  if (arg[0] == 'i' && isdigit(static_cast<unsigned char>(arg[1]))) {
    errno = 0;
    // Read as decimal only: "i010" is group 10 here, and "i0x10" fails because the x is left over.
    id = strtol(arg + 1, &end, 10);
    if (*end != '\0' || errno != 0 || id > 0x7fffffff)
      id = -1;
  }
  if (id < 0)
    error(_("the thread group id is syntactically invalid"));
  inferior *inf = find_inferior_id(static_cast<int>(id));
  if (inf == nullptr)
    error(_("the specified thread group does not exist"));
  // The current inferior and one with a live process are still in use:
  // removing them would leave the debugger pointing at freed state.
  if (inf == current_inferior())
    error(_("Can not remove current symbol inferior."));
  if (inf->pid != 0)
    error(_("Cannot remove active inferior %d"), inf->num);
  delete_inferior_1(inf, 1);
}

void mi_cmd_target_detach(const char *, char **argv, int argc) {
  if (argc > 1)
    error(_("Usage: -target-detach [pid | thread-group]"));
  // With an argument, a thread of the chosen process is selected first and the plain detach
  // command then acts on it. Without one, the current process is detached.
  if (argc == 1) {
    int pid;
    char *end;
    if (argv[0][0] == 'i') {
      long num = strtol(argv[0] + 1, &end, 0);
      // end == argv[0] + 1 means that no digit followed the "i"; strtol returns 0 in that case,
      // which would otherwise pass for group 0.
      if (*end != '\0' || end == argv[0] + 1)
        error(_("Invalid syntax of thread-group id '%s'"), argv[0]);
      inferior *inf = find_inferior_id(static_cast<int>(num));
      if (inf == nullptr)
        error(_("Non-existent thread-group id '%d'"), static_cast<int>(num));
      pid = inf->pid;
    } else {
      long n = strtol(argv[0], &end, 10);
      if (*end != '\0' || end == argv[0])
        error(_("Invalid identifier '%s'"), argv[0]);
      pid = static_cast<int>(n);
    }
    // An inferior that has no process has pid 0. It is not looked up and ends in the same error as
    // a process with no live thread.
    thread_info *tp = pid != 0 ? any_live_thread_of_process(pid) : nullptr;
    if (tp == nullptr)
      error(_("Thread group is empty"));
    switch_to_thread(tp->ptid);
  }
  detach_command(nullptr, 0);
}
