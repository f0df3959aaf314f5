// The machine-interface interpreters.  While one is current the debugger's
// output streams are its console streams; the interpreter installed at
// start-up also reports threads, inferiors, libraries, resumptions and
// stops as asynchronous records.
#include "kvt/mi/mi-interp.h"

#include <cerrno>
#include <poll.h>
#include <string>
#include <unistd.h>

#include "kvt/breakpoint/breakpoint.h"
#include "kvt/common/signals.h"
#include "kvt/event-top.h"
#include "kvt/exceptions.h"
#include "kvt/frame/frame.h"
#include "kvt/frame/stack.h"
#include "kvt/infrun/infrun.h"
#include "kvt/target/dcache.h"
#include "kvt/target/exec.h"
#include "kvt/target/inflow.h"
#include "kvt/target/progspace.h"
#include "kvt/interps.h"
#include "kvt/load/load.h"
#include "kvt/load/solist.h"
#include "kvt/mi/mi-cmds.h"
#include "kvt/mi/mi-common.h"
#include "kvt/mi/mi-console.h"
#include "kvt/mi/mi-main.h"
#include "kvt/mi/mi-out.h"
#include "kvt/observer.h"
#include "kvt/target/inferior.h"
#include "kvt/target/target.h"
#include "kvt/target/thread.h"
#include "kvt/top.h"
#include "kvt/ui-file.h"
#include "kvt/ui-out.h"

namespace {

void raw_puts(std::string_view s) { ui_file_write(raw_stdout, s.data(), static_cast<long>(s.size())); }

// The gate of the observers below: it looks at the top-level interpreter, not the current one, so
// events caused by a CLI command under -interpreter-exec are still reported. The cast relies on
// the check before it, because only the data of a machine-interface interpreter is an mi_interp.
mi_interp *top_level_mi(void) {
  interp *top = top_level_interpreter();
  if (top == nullptr || !ui_out_is_mi_like_p(interp_ui_out(top)))
    return nullptr;
  return static_cast<mi_interp *>(top_level_interpreter_data());
}

int mi_interp_query_hook(const char *, va_list) { return 1; }

// ---- Reading the front end's lines ----

mi_line_splitter stdin_lines;

void mi_stdin_ready(kvt_client_data) {
  // A front end writes ahead: take whatever has arrived and run every
  // whole line of it before waiting on the descriptor again.
  char buf[65536];
  ssize_t n = ::read(input_fd, buf, sizeof buf);
  if (n < 0) {
    // Nothing was consumed, so the descriptor stays registered and a later event reads it. Other
    // read errors are turned into an end of input below.
    if (errno == EINTR || errno == EAGAIN)
      return;
    n = 0;
  }
  if (n == 0) {
    // The descriptor is unregistered before finish, because finish ends by handing the handler a
    // null line, which mi_execute_command answers by quitting.
    delete_file_handler(input_fd);
    stdin_lines.finish();
    return;
  }
  stdin_lines.feed(buf, static_cast<size_t>(n));
  // The end of input is taken here when nothing more can come, rather
  // than reported by the event loop as a hangup.
  struct pollfd p = {input_fd, POLLIN, 0};
  // A hangup alone means that the writer is gone and nothing is left to read. With POLLIN also set
  // there are still bytes, so the handler stays and the next event takes them.
  if (::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLIN)) == POLLHUP) {
    delete_file_handler(input_fd);
    stdin_lines.finish();
  }
}

void mi_stdin_event(int, kvt_client_data data) { mi_stdin_ready(data); }

// ---- Observers ----

void notify_with_terminal(const char *format, int number) {
  if (top_level_mi() == nullptr)
    return;
  target_terminal_ours();
  mi_notify(format, number);
}

void mi_new_thread(thread_info *t) {
  if (top_level_mi() == nullptr)
    return;
  inferior *inf = find_inferior_pid(ptid_get_pid(t->ptid));
  kvt_assert(inf);
  mi_notify("thread-created,id=\"%d\",group-id=\"i%d\"", t->num, inf->num);
}

void mi_thread_exit(thread_info *t, int silent) {
  if (silent || top_level_mi() == nullptr)
    return;
  inferior *inf = find_inferior_pid(ptid_get_pid(t->ptid));
  target_terminal_ours();
  // The inferior may already be missing from the list when its thread exits; the group is then
  // written as "i0" instead of failing an assertion as mi_new_thread does.
  mi_notify("thread-exited,id=\"%d\",group-id=\"i%d\"", t->num, inf != nullptr ? inf->num : 0);
}

void mi_inferior_added(inferior *inf) { notify_with_terminal("thread-group-added,id=\"i%d\"", inf->num); }

void mi_inferior_appeared(inferior *inf) {
  if (top_level_mi() == nullptr)
    return;
  target_terminal_ours();
  mi_notify("thread-group-started,id=\"i%d\",pid=\"%d\"", inf->num, inf->pid);
}

void mi_inferior_exit(inferior *inf) { notify_with_terminal("thread-group-exited,id=\"i%d\"", inf->num); }

void mi_inferior_removed(inferior *inf) {
  notify_with_terminal("thread-group-removed,id=\"i%d\"", inf->num);
}

// The reason of a stop that a CLI command caused: run control wrote its
// fields into the console builder, so they are found again here.
void print_cli_stop_reason(bpstat *bs) {
  if (bs != nullptr) {
    // The breakpoint chain is asked first. Only when it answers PRINT_UNKNOWN is the reason worked
    // out, first from the last wait status and then from the selected thread, so at most one
    // reason is added here.
    enum print_stop_action action = bpstat_print(bs);
    if (action != PRINT_UNKNOWN)
      return;
  }
  ptid_t last_ptid;
  target_waitstatus last;
  get_last_target_status(&last_ptid, &last);
  switch (last.kind) {
  case TARGET_WAITKIND_EXITED:
    if (last.value.integer != 0) {
      ui_out_field_string(uiout, "reason", async_reason_lookup(EXEC_ASYNC_EXITED));
      // The code is written in octal with a leading zero: an exit status of 8 gives "010". A
      // status of zero takes the other branch and has no exit-code field.
      ui_out_field_fmt(uiout, "exit-code", "0%o", static_cast<unsigned>(last.value.integer));
    } else
      ui_out_field_string(uiout, "reason", async_reason_lookup(EXEC_ASYNC_EXITED_NORMALLY));
    return;
  case TARGET_WAITKIND_SIGNALLED:
    ui_out_field_string(uiout, "reason", async_reason_lookup(EXEC_ASYNC_EXITED_SIGNALLED));
    ui_out_field_string(uiout, "signal-name", target_signal_to_name(last.value.sig));
    ui_out_field_string(uiout, "signal-meaning", target_signal_to_string(last.value.sig));
    return;
  default:
    break;
  }
  if (ptid_equal(inferior_ptid, null_ptid))
    return;
  thread_info *tp = inferior_thread();
  if (tp == nullptr)
    return;
  // Signal 0 and SIGTRAP are not reported as signals received; they fall through to the test for a
  // finished step. A stop that matches neither leaves the record without a reason.
  if (tp->stop_signal != TARGET_SIGNAL_0 && tp->stop_signal != TARGET_SIGNAL_TRAP) {
    ui_out_field_string(uiout, "reason", async_reason_lookup(EXEC_ASYNC_SIGNAL_RECEIVED));
    ui_out_field_string(uiout, "signal-name", target_signal_to_name(tp->stop_signal));
    ui_out_field_string(uiout, "signal-meaning", target_signal_to_string(tp->stop_signal));
  } else if (tp->stop_step && !tp->step_multi)
    ui_out_field_string(uiout, "reason", async_reason_lookup(EXEC_ASYNC_END_STEPPING_RANGE));
}

// Collects the stop's fields in the top-level builder and writes the record only at the end. When
// uiout is already that builder, the reason and frame are not added a second time; only the thread
// fields are.
void mi_on_normal_stop(bpstat *bs, int print_frame) {
  mi_interp *mi = top_level_mi();
  if (mi == nullptr)
    return;
  ui_out *mi_uiout = interp_ui_out(top_level_interpreter());
  if (print_frame) {
    if (uiout != mi_uiout) {
      // A frame that cannot be printed leaves the record without it: the
      // stop is still reported.
      kvt_catch(mi_uiout, mask_error, [&] {
        print_cli_stop_reason(bs);
        if (target_has_execution && !ptid_equal(inferior_ptid, null_ptid))
          print_stack_frame(get_selected_frame(nullptr), 0, SRC_AND_LOC);
      });
    }
    if (!ptid_equal(inferior_ptid, null_ptid) && target_has_execution) {
      ui_out_field_int(mi_uiout, "thread-id", pid_to_thread_id(inferior_ptid));
      // In non-stop mode just the reporting thread has stopped, so the list holds its number
      // alone; otherwise the single word "all" stands for every thread.
      if (non_stop) {
        cleanup *back = make_cleanup_ui_out_list_begin_end(mi_uiout, "stopped-threads");
        ui_out_field_int(mi_uiout, nullptr, pid_to_thread_id(inferior_ptid));
        do_cleanups(back);
      } else
        ui_out_field_string(mi_uiout, "stopped-threads", "all");
      int core = target_core_of_thread(inferior_ptid);
      if (core != -1)
        ui_out_field_int(mi_uiout, "core", core);
    }
  } else if (uiout != mi_uiout) {
    // An exit seen by a CLI command: its reason belongs in the record.
    kvt_catch(mi_uiout, mask_error, [&] { print_cli_stop_reason(bs); });
  }
  // Up to here nothing has reached the raw stream, so an error while printing the frame cannot
  // leave half a record. The header, fields, optional timing and newline must follow in this
  // order, and the flush sends them together.
  raw_puts("*stopped");
  mi_out_put(mi_uiout, raw_stdout);
  mi_print_timing_maybe();
  raw_puts("\n");
  kvt_flush(raw_stdout);
}

// Notes that the running command resumed the target, which mi_on_resume needs before it writes
// "^running". A function called in the inferior does not count, so evaluating an expression that
// makes such a call still ends in its ordinary result record.
void mi_about_to_proceed(void) {
  if (!ptid_equal(inferior_ptid, null_ptid)) {
    thread_info *tp = inferior_thread();
    if (tp != nullptr && tp->in_inferior_call)
      return;
  }
  mi_proceeded = 1;
}

void mi_on_resume(ptid_t ptid) {
  if (top_level_mi() == nullptr)
    return;
  thread_info *tp;
  // A resumption of everything or of a whole process names no single thread, so the selected one
  // decides whether this is an inferior call.
  if (ptid_equal(ptid, minus_one_ptid) || ptid_is_pid(ptid))
    tp = ptid_equal(inferior_ptid, null_ptid) ? nullptr : inferior_thread();
  else
    tp = find_thread_ptid(ptid);
  if (tp != nullptr && tp->in_inferior_call)
    return;

  bool printed_running = false;
  // Only the first resumption of a command gives "^running"; later ones add just "*running" lines.
  // With token 12 and a synchronous target running everything, the output is 12^running, then
  // *running,thread-id="all", then the prompt.
  if (!running_result_record_printed && mi_proceeded) {
    raw_puts(current_token != nullptr ? current_token : "");
    raw_puts("^running\n");
    printed_running = true;
  }

  char buf[64];
  if (ptid_equal(ptid, minus_one_ptid))
    raw_puts("*running,thread-id=\"all\"\n");
  else if (ptid_is_pid(ptid)) {
    // Inferiors with pid 0 have no process. When one live process is left, resuming it resumes
    // everything, so a single "all" line replaces one line per thread.
    int live = 0;
    for (inferior *inf = inferior_list; inf != nullptr; inf = inf->next)
      if (inf->pid != 0)
        live++;
    if (live == 1)
      raw_puts("*running,thread-id=\"all\"\n");
    else
      for (thread_info *t = thread_list; t != nullptr; t = t->next)
        if (ptid_get_pid(t->ptid) == ptid_get_pid(ptid)) {
          snprintf(buf, sizeof buf, "*running,thread-id=\"%d\"\n", t->num);
          raw_puts(buf);
        }
  } else {
    thread_info *ti = find_thread_ptid(ptid);
    kvt_assert(ti);
    snprintf(buf, sizeof buf, "*running,thread-id=\"%d\"\n", ti->num);
    raw_puts(buf);
  }

  if (printed_running) {
    // From here finish_result_record writes no "^done" for this command and discards its fields,
    // which keeps the answer to one result record.
    running_result_record_printed = 1;
    // A synchronous target returns only after the stop: the front end may
    // write meanwhile, so it hears the prompt now.
    if (!target_is_async_p())
      raw_puts("(kvt) \n");
  }
  kvt_flush(raw_stdout);
}

// Libraries are listed per inferior on this architecture, so the records
// name the thread group.
void mi_solib_loaded(so_list *solib) {
  if (top_level_mi() == nullptr)
    return;
  target_terminal_ours();
  std::string rec = mi_library_record("library-loaded", solib->so_original_name, solib->so_name,
                                      solib->symbols_loaded, current_inferior()->num);
  // The record goes in as an argument and never as the format, since a library name may contain
  // percent signs.
  mi_notify("%s", rec.c_str());
}

void mi_solib_unloaded(so_list *solib) {
  if (top_level_mi() == nullptr)
    return;
  target_terminal_ours();
  // The -1 leaves out the symbols-loaded field, which only a load reports.
  std::string rec = mi_library_record("library-unloaded", solib->so_original_name,
                                      solib->so_name, -1, current_inferior()->num);
  mi_notify("%s", rec.c_str());
}

int report_initial_inferior(inferior *inf, void *closure) {
  mi_interp *mi = static_cast<mi_interp *>(closure);
  target_terminal_ours();
  // Writes straight to the new interpreter's channel: mi_interpreter_init has not yet returned
  // this object, so mi_notify could not find it through the top-level interpreter's data.
  fprintf_unfiltered(mi->event_channel, "thread-group-added,id=\"i%d\"", inf->num);
  kvt_flush(mi->event_channel);
  return 0;
}

// ---- Interpreter operations ----

void *mi_interpreter_init(int top_level) {
  // The front end's lines that have arrived are held here: a command
  // that reads lines of standard input itself takes them from here too.
  if (top_level)
    stdin_line_reader = [] { return stdin_lines.take_line(input_fd); };
  // One raw stream serves all machine-interface interpreters; the first to be initialized creates
  // it and later ones wrap it in their own console streams.
  if (raw_stdout == nullptr)
    raw_stdout = mi_raw_file_new(fileno(stdout));
  auto *mi = new mi_interp;
  mi->out = mi_console_file_new(raw_stdout, "~", '"');
  mi->err = mi_console_file_new(raw_stdout, "&", '"');
  mi->log = mi->err;
  mi->targ = mi_console_file_new(raw_stdout, "@", '"');
  mi->event_channel = mi_console_file_new(raw_stdout, "=", 0);

  // Observers are attached for the top-level interpreter alone. Attaching them again for one
  // created later by -interpreter-exec would report every event twice, since each observer looks
  // up the top level itself.
  if (top_level) {
    observer_attach_new_thread(mi_new_thread);
    observer_attach_thread_exit(mi_thread_exit);
    observer_attach_inferior_added(mi_inferior_added);
    observer_attach_inferior_appeared(mi_inferior_appeared);
    observer_attach_inferior_exit(mi_inferior_exit);
    observer_attach_inferior_removed(mi_inferior_removed);
    observer_attach_normal_stop(mi_on_normal_stop);
    observer_attach_target_resumed(mi_on_resume);
    observer_attach_solib_loaded(mi_solib_loaded);
    observer_attach_solib_unloaded(mi_solib_unloaded);
    observer_attach_about_to_proceed(mi_about_to_proceed);
    // Inferiors that exist already were added before the observer was attached, so they are
    // announced here once.
    iterate_over_inferiors(report_initial_inferior, mi);
  }
  return mi;
}

void mi_command_loop(void) {
  sevenbit_strings = 1;
  // The first prompt is written before any line is read; after that mi_execute_command writes one
  // after each line.
  raw_puts("(kvt) \n");
  kvt_flush(raw_stdout);
  start_event_loop();
}

int mi_interpreter_resume(void *data) {
  auto *mi = static_cast<mi_interp *>(data);
  kvt_setup_readline();
  // The plain reader of whole lines replaces the line editor.
  async_command_editing_p = 0;
  call_readline = mi_stdin_ready;
  input_handler = mi_execute_command_wrapper;
  // Must be set before the descriptor is registered below, because feed and finish call it without
  // checking for null.
  stdin_lines.handler = mi_execute_command_wrapper;
  // The reader takes the end of input itself, with the partial last line.
  add_file_handler(input_fd, mi_stdin_event, nullptr);
  sync_execution = 0;

  kvt_stdout = mi->out;
  kvt_stderr = mi->err;
  kvt_stdlog = mi->log;
  kvt_stdtarg = mi->targ;
  kvt_stdtargerr = mi->targ;

  // The old hooks are cleared first; the two assignments after this would be lost if the order
  // were turned around.
  clear_interpreter_hooks();
  deprecated_show_load_progress = mi_load_progress;
  deprecated_command_loop_hook = mi_command_loop;
  return 1;
}

int mi_interpreter_suspend(void *) {
  kvt_disable_readline();
  return 1;
}

// The line runs on a writable copy. Its errors are answered by mi_execute_command with an "^error"
// record and are not passed on, so the caller gets exception_none and a loop over several commands
// goes on after a failed one.
kvt_exception mi_interpreter_exec(void *, const char *command) {
  char *copy = xstrdup(command);
  cleanup *old = make_cleanup(xfree, copy);
  mi_execute_command_wrapper(copy);
  do_cleanups(old);
  return exception_none;
}

int mi_interpreter_prompt_p(void *) { return 0; }

const interp_procs mi_interp_procs = {
    mi_interpreter_init,  mi_interpreter_resume,   mi_interpreter_suspend,
    mi_interpreter_exec,  mi_interpreter_prompt_p, nullptr,
};

} // namespace

std::string mi_library_record(const char *kind, const char *target_name, const char *host_name,
                              int symbols_loaded, int inferior_num) {
  // Library names come from the target: quoted, a name cannot forge
  // fields.
  std::string rec = kind;
  rec += ",id=" + mi_quoted(target_name);
  rec += ",target-name=" + mi_quoted(target_name);
  rec += ",host-name=" + mi_quoted(host_name);
  if (symbols_loaded >= 0)
    rec += ",symbols-loaded=\"" + std::to_string(symbols_loaded) + "\"";
  rec += ",thread-group=\"i" + std::to_string(inferior_num) + "\"";
  return rec;
}

void mi_notify(const char *format, ...) {
  mi_interp *mi = top_level_mi();
  if (mi == nullptr)
    return;
  va_list args;
  va_start(args, format);
  char *text = xstrvprintf(format, args);
  va_end(args);
  // The formats carry no newline: the flush is what ends the notification and makes it a record of
  // its own.
  fputs_unfiltered(text, mi->event_channel);
  xfree(text);
  kvt_flush(mi->event_channel);
}

void mi_line_splitter::run_line(const std::string &text) {
  size_t length = text.size();
  if (length > 0 && text[length - 1] == '\r')
    length--;
  // The handler gets a writable, null-terminated copy, which is freed as soon as it returns; a
  // handler that needs the text later must copy it.
  char *line = xstrndup(text.data(), length);
  // The handler writes the line's records whatever happens; an error that
  // still escapes must not drop the lines after it.
  kvt_exception e = kvt_catch(uiout, mask_all, [&] { handler(line); });
  xfree(line);
  if (e.reason < 0)
    exception_print(kvt_stderr, e);
}

// Bytes before start have been handed out already. Taking a line only moves start, and the front
// is erased once no newline is left: "ab\ncd" gives "ab" and start 3, then the next call erases
// three bytes and keeps "cd".
bool mi_line_splitter::next_line(std::string *line) {
  size_t nl = buffer.find('\n', start);
  if (nl == std::string::npos) {
    // Only a partial line is left: keep it at the front.
    buffer.erase(0, start);
    start = 0;
    return false;
  }
  line->assign(buffer, start, nl - start);
  start = nl + 1;
  return true;
}

void mi_line_splitter::feed(const char *data, size_t length) {
  buffer.append(data, length);
  // A line that runs the event loop may feed more: those lines join the
  // same buffer and run in order from there.
  std::string line;
  // Each line leaves the buffer before it runs, so a nested feed, or a take_line called by its
  // command, begins with the line after it.
  while (next_line(&line))
    run_line(line);
}

void mi_line_splitter::finish(void) {
  std::string line;
  while (next_line(&line))
    run_line(line);
  if (buffer.size() > start) {
    line.assign(buffer, start, std::string::npos);
    // The buffer is emptied before the partial line runs; otherwise a command that calls take_line
    // would be given its own text again.
    buffer.clear();
    start = 0;
    run_line(line);
  }
  buffer.clear();
  buffer.shrink_to_fit();
  start = 0;
  handler(nullptr);
}

// Lines already buffered come before anything read from the descriptor, which keeps the front
// end's order. A body sent together with its define command is therefore found here even though
// mi_stdin_ready read it.
char *mi_line_splitter::take_line(int fd) {
  std::string line;
  while (!next_line(&line)) {
    char buf[4096];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
      // Gives a pending interrupt a chance to end the wait. The poll after it then blocks until
      // input arrives, so a non-blocking descriptor is not read in a busy loop.
      QUIT;
      struct pollfd p = {fd, POLLIN, 0};
      ::poll(&p, 1, -1);
      continue;
    }
    if (n <= 0) {
      // At the end of input, or on a lasting read error, leftover bytes are returned once as a
      // final line; the next call finds the buffer empty and returns null.
      if (buffer.size() <= start)
        return nullptr;
      line.assign(buffer, start, std::string::npos);
      buffer.clear();
      start = 0;
      break;
    }
    buffer.append(buf, static_cast<size_t>(n));
  }
  if (!line.empty() && line.back() == '\r')
    line.pop_back();
  return xstrdup(line.c_str());
}

void mi_cmd_interpreter_exec(const char *, char **argv, int argc) {
  if (argc < 2)
    error(_("mi_cmd_interpreter_exec: Usage: -interpreter-exec interp command"));
  interp *interp_to_use = interp_lookup(argv[0]);
  if (interp_to_use == nullptr)
    error(_("mi_cmd_interpreter_exec: could not find interpreter \"%s\""), argv[0]);
  if (!interp_exec_p(interp_to_use))
    error(_("mi_cmd_interpreter_exec: interpreter \"%s\" does not support command execution"),
          argv[0]);

  // Queries have nobody to answer them: they are answered yes.
  int (*saved_hook)(const char *, va_list) = deprecated_query_hook;
  deprecated_query_hook = mi_interp_query_hook;
  std::string failed;
  bool ok = true;
  // Each argument after the interpreter name is a whole command; they run in order and the first
  // failure stops the rest.
  for (int i = 1; i < argc && ok; i++) {
    kvt_exception e = interp_exec(interp_to_use, argv[i]);
    if (e.reason < 0) {
      failed = e.message != nullptr ? e.message : "unknown error";
      ok = false;
    }
  }
  // The hook is put back before the failure is raised again, because error does not return. The
  // saved message is passed through "%s" so that percent signs in it stay text.
  deprecated_query_hook = saved_hook;
  if (!ok)
    error("%s", failed.c_str());
}

void _initialize_mi_interp(void) {
  interp_add(interp_new(INTERP_MI1, nullptr, mi_out_new(1), &mi_interp_procs));
  interp_add(interp_new(INTERP_MI2, nullptr, mi_out_new(2), &mi_interp_procs));
  interp_add(interp_new(INTERP_MI3, nullptr, mi_out_new(3), &mi_interp_procs));
  // Plain "mi" gets a version 2 builder, like "mi2". The four interpreters share one operation
  // table and differ only in name and builder version.
  interp_add(interp_new(INTERP_MI, nullptr, mi_out_new(2), &mi_interp_procs));
}
