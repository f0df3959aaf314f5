// Executing machine-interface lines.  Every line ends with exactly one
// result record (written here, by the resume observer or by the parser)
// and the prompt, so a front end can match each token to one answer.
#include "kvt/mi/mi-main.h"

#include <initializer_list>
#include <string>
#include <sys/resource.h>
#include <utility>

#include "kvt/breakpoint/breakpoint.h"
#include "kvt/exceptions.h"
#include "kvt/frame/frame.h"
#include "kvt/infrun/infrun.h"
#include "kvt/target/dcache.h"
#include "kvt/target/exec.h"
#include "kvt/target/inflow.h"
#include "kvt/python/python.h"
#include "kvt/interps.h"
#include "kvt/mi/mi-cmds.h"
#include "kvt/mi/mi-interp.h"
#include "kvt/mi/mi-out.h"
#include "kvt/mi/mi-parse.h"
#include "kvt/target/inferior.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target.h"
#include "kvt/target/thread.h"
#include "kvt/top.h"
#include "kvt/ui-file.h"
#include "kvt/ui-out.h"

// Runs front-end lines: mi_execute_command parses a line, captured_mi_execute_command runs it as a
// machine-interface or CLI command, and a result record and the prompt follow. The globals here
// are shared with the observers in mi-interp.cc, which read the token and set the running flag
// when the target resumes. Fields gather in a builder and are written only when the record ends,
// so a failing command can drop them. The rest holds a few commands, timing and the download
// progress records.
ui_file *raw_stdout;
char *current_token;
mi_parsed_command *current_context;
int running_result_record_printed;
// Set by mi_about_to_proceed and cleared at the start of each command; without it a resumption
// does not count as the command's result.
int mi_proceeded;
int do_timings;
mi_command_times *current_command_ts;

namespace {

void raw_puts(std::string_view s) { ui_file_write(raw_stdout, s.data(), static_cast<long>(s.size())); }

void timestamp(mi_command_times *tv) {
  gettimeofday(&tv->wallclock, nullptr);
  struct rusage rusage;
  getrusage(RUSAGE_SELF, &rusage);
  tv->utime = rusage.ru_utime;
  tv->stime = rusage.ru_stime;
}

// The difference in microseconds, with the borrow between the parts falling out of the sum: from 1
// s 900000 us to 3 s 100000 us is 2000000 - 800000 = 1200000, printed by print_diff as 1.20000.
long wallclock_diff(const struct timeval &start, const struct timeval &end) {
  return (end.tv_sec - start.tv_sec) * 1000000L + (end.tv_usec - start.tv_usec);
}

void print_diff(const mi_command_times *start, const mi_command_times *end) {
  char buf[160];
  snprintf(buf, sizeof buf, ",time={wallclock=\"%0.5f\",user=\"%0.5f\",system=\"%0.5f\"}",
           wallclock_diff(start->wallclock, end->wallclock) / 1000000.0,
           wallclock_diff(start->utime, end->utime) / 1000000.0,
           wallclock_diff(start->stime, end->stime) / 1000000.0);
  raw_puts(buf);
}

void write_prompt(void) {
  raw_puts("(kvt) \n");
  kvt_flush(raw_stdout);
}

// Writes the record only; the caller still owes the prompt. The message is quoted because it may
// hold quotes or newlines, which would break the record.
void write_error_record(const std::string &token, const char *message) {
  std::string rec = token;
  rec += "^error,msg=";
  rec += mi_quoted(message != nullptr ? message : "unknown error");
  rec += '\n';
  raw_puts(rec);
}

// Writes the "^done" (or "^connected") record of the command that just
// ended, unless the command resumed the target and "^running" stood for
// it.
void finish_result_record(ui_out *builder, const mi_parsed_command *context) {
  // If "^running" has already answered the token, the fields are thrown away, so they cannot turn
  // up in a later record from the same builder.
  if (!running_result_record_printed) {
    raw_puts(context->token);
    raw_puts(context->op == MI_COMMAND && strcmp(context->command, "target-select") == 0
                 ? "^connected"
                 : "^done");
    mi_out_put(builder, raw_stdout);
    mi_print_timing_maybe();
    raw_puts("\n");
  } else
    mi_out_rewind(builder);
}

// A command run from within another (-interpreter-exec mi) has its own
// token; the outer command's comes back when it ends.
void restore_current_token(void *outer) {
  xfree(current_token);
  current_token = static_cast<char *>(outer);
}

// Checks the combinations before it switches anything, so contradictory options leave the
// selection alone. The order after that matters: the group or thread is selected first, and the
// frame is then counted in that thread. A value of -1 means that the option was not given.
void apply_common_options(mi_parsed_command *context) {
  if (context->all) {
    if (context->thread_group != -1)
      error(_("Cannot specify --thread-group together with --all"));
    if (context->thread != -1)
      error(_("Cannot specify --thread together with --all"));
  } else if (context->thread_group != -1 && context->thread != -1)
    error(_("Cannot specify --thread together with --thread-group"));
  if (context->frame != -1 && context->thread == -1)
    error(_("Cannot specify --frame without --thread"));

  if (context->thread_group != -1) {
    inferior *inf = find_inferior_id(context->thread_group);
    if (inf == nullptr)
      error(_("Invalid thread group for the --thread-group option"));
    set_current_inferior(inf);
    // A group without a process, or without threads, selects null_ptid, so a thread of another
    // inferior does not stay selected.
    thread_info *tp = inf->pid != 0 ? any_thread_of_process(inf->pid) : nullptr;
    switch_to_thread(tp != nullptr ? tp->ptid : null_ptid);
    set_current_program_space(inf->pspace);
  }

  if (context->thread != -1) {
    thread_info *tp = find_thread_id(context->thread);
    if (tp == nullptr)
      error(_("Invalid thread id: %d"), context->thread);
    if (is_exited(tp->ptid))
      error(_("Thread id: %d has terminated"), context->thread);
    switch_to_thread(tp->ptid);
  }

  if (context->frame != -1) {
    frame_record *fid = get_current_frame();
    int frame = context->frame;
    // Frame 2 takes two steps outward from the innermost frame. Running out of frames leaves fid
    // null, and a negative number skips the loop; the test below rejects both.
    for (; fid != nullptr && frame > 0; frame--)
      fid = get_prev_frame(fid);
    if (fid == nullptr || frame < 0)
      error(_("Invalid frame id: %d"), context->frame);
    select_frame_checked(fid);
  }
}

void captured_mi_execute_command(ui_out *builder, mi_parsed_command *context) {
  command_scope scope;
  if (do_timings && context->cmd_start != nullptr) {
    // Kept past the command: a later asynchronous stop is timed from here.
    static mi_command_times last_start;
    // A copy is needed because mi_execute_command frees cmd_start when the line ends, while a
    // "*stopped" record may use the time afterwards.
    last_start = *context->cmd_start;
    current_command_ts = &last_start;
  }

  char *outer_token = current_token;
  current_token = xstrdup(context->token.c_str());
  cleanup *cleanup = make_cleanup(restore_current_token, outer_token);
  // Both flags are cleared for every command; a value left by the previous one would suppress this
  // command's "^done" or give it a "^running" it did not earn.
  running_result_record_printed = 0;
  mi_proceeded = 0;

  switch (context->op) {
  case MI_COMMAND: {
    prepare_execute_command();
    // Marks a place in the cleanup chain. Running back to it closes the lists and tuples that the
    // command left open, which has to happen before the result record is written.
    struct cleanup *mark = make_cleanup(null_cleanup, nullptr);
    apply_common_options(context);
    current_context = context;
    if (context->cmd->argv_func != nullptr)
      context->cmd->argv_func(context->command, context->argv, context->argc);
    else
      mi_execute_cli_command(context->cmd->cli.cmd, context->cmd->cli.args_p, context->args);
    do_cleanups(mark);
    finish_result_record(builder, context);
    break;
  }
  case CLI_COMMAND: {
    // The echo shows the front end which CLI output belongs to which line.
    fputs_unfiltered(context->command, kvt_stdlog);
    fputs_unfiltered("\n", kvt_stdlog);
    kvt_flush(kvt_stdlog);
    char console[] = "console";
    char *argv[] = {console, context->command, nullptr};
    // Runs the line through the console interpreter. If it fails, the error leaves this function
    // before "^done" can be written, and mi_execute_command writes "^error" instead.
    mi_cmd_interpreter_exec("interpreter-exec", argv, 2);
    // The CLI line may have changed the current interpreter; the result record is written only
    // while a machine interface is still current.
    if (current_interp_named_p(INTERP_MI) || current_interp_named_p(INTERP_MI1) ||
        current_interp_named_p(INTERP_MI2) || current_interp_named_p(INTERP_MI3))
      finish_result_record(builder, context);
    break;
  }
  }
  do_cleanups(cleanup);
}

// Whether the command changed the thread the user sees, so that a front
// end following the selection hears of it.
bool thread_selection_changed(const mi_parsed_command *command, ptid_t previous) {
  // A front end that sent thread-select asked for the change itself, so no notification is due.
  if (command->op == MI_COMMAND && strcmp(command->command, "thread-select") == 0)
    return false;
  if (thread_count() == 0)
    return false;
  if (ptid_equal(inferior_ptid, null_ptid))
    return false;
  // A "--thread" that named no live thread selected nothing: the command
  // ran where the user was.
  thread_info *given = command->thread != -1 ? find_thread_id(command->thread) : nullptr;
  if (given == nullptr || is_exited(given->ptid))
    return !ptid_equal(previous, null_ptid) && !ptid_equal(inferior_ptid, previous);
  // With a live --thread the comparison is with the thread asked for, not the one selected before.
  // "--thread 2" that ends on thread 2 is silent even if the user was on 1; ending on 3 is
  // reported.
  thread_info *ti = inferior_thread();
  return ti != nullptr && ti->num != command->thread;
}

} // namespace

void mi_execute_command_wrapper(char *cmd) { mi_execute_command(cmd, stdin == instream); }

void mi_execute_command(const char *cmd, int from_tty) {
  // A null line is the end of input, as mi_line_splitter::finish sends it.
  if (cmd == nullptr)
    quit_force(nullptr, from_tty);

  target_log_command(cmd);

  std::string token;
  mi_parsed_command *command = nullptr;
  // The token is returned through its own argument, so it is at hand for the error record even
  // when parsing throws and leaves no command.
  kvt_exception parse_error = kvt_catch(uiout, mask_all, [&] { command = mi_parse(cmd, &token); });
  if (parse_error.reason < 0) {
    // A front end waits for the answer to its token: a line whose common
    // options are wrong gets its error record like any failing command.
    write_error_record(token, parse_error.message);
    write_prompt();
    return;
  }

  if (command != nullptr) {
    ptid_t previous_ptid = inferior_ptid;
    if (do_timings) {
      command->cmd_start = static_cast<mi_command_times *>(xmalloc(sizeof(mi_command_times)));
      timestamp(command->cmd_start);
    }

    // Held in a local because the command may replace uiout while it runs; the error path must
    // rewind the builder the command started with.
    ui_out *builder = uiout;
    kvt_exception result =
        kvt_catch(builder, mask_all, [&] { captured_mi_execute_command(builder, command); });
    if (result.reason < 0) {
      write_error_record(command->token, result.message);
      // Drops the fields collected before the failure, which would otherwise open the next
      // command's record.
      mi_out_rewind(builder);
    }

    // Commands attached to breakpoints run after the line's result record and before its prompt.
    bpstat_do_actions();

    interp *top = top_level_interpreter();
    if (top != nullptr && ui_out_is_mi_like_p(interp_ui_out(top)) &&
        thread_selection_changed(command, previous_ptid)) {
      target_terminal_ours();
      mi_notify("thread-selected,id=\"%d\"", inferior_thread()->num);
    }

    xfree(command->cmd_start);
    mi_parse_free(command);
  }

  write_prompt();
}

void mi_execute_cli_command(const char *cmd, int args_p, const char *args) {
  if (cmd == nullptr)
    return;
  // Joins the words for CLI commands that take arguments: "info line" with "main" runs as "info
  // line main". The copy is freed by a cleanup, as execute_command may throw.
  char *run = args_p ? xstrprintf("%s %s", cmd, args != nullptr ? args : "") : xstrdup(cmd);
  cleanup *old = make_cleanup(xfree, run);
  execute_command(run, 0);
  do_cleanups(old);
}

namespace {
int answer_yes(const char *, va_list) { return 1; }
void restore_query_hook(void *saved) {
  deprecated_query_hook = reinterpret_cast<int (*)(const char *, va_list)>(saved);
}
} // namespace

void mi_execute_cli_command_confirmed(const char *cmd) {
  // The old hook is registered for restoring before it is replaced, so an error in the command
  // cannot leave every later query answered yes.
  cleanup *old = make_cleanup(restore_query_hook, reinterpret_cast<void *>(deprecated_query_hook));
  deprecated_query_hook = answer_yes;
  char *copy = xstrdup(cmd);
  make_cleanup(xfree, copy);
  execute_command(copy, 0);
  do_cleanups(old);
}

// Measures from the start of the last timed command. That start stays set after the command ends,
// so the "*stopped" record of a command that resumed the target carries the time up to the stop.
void mi_print_timing_maybe(void) {
  if (!do_timings || current_command_ts == nullptr)
    return;
  mi_command_times now;
  timestamp(&now);
  print_diff(current_command_ts, &now);
}

// ---- Commands of this module ----

void mi_cmd_kvt_exit(const char *, char **, int) {
  if (current_token != nullptr)
    raw_puts(current_token);
  raw_puts("^exit\n");
  mi_out_put(uiout, raw_stdout);
  // The record has to be flushed before quit_force, since mi_execute_command will not get to write
  // a prompt for this line.
  kvt_flush(raw_stdout);
  quit_force(nullptr, 0);
}

void mi_cmd_list_features(const char *, char **, int argc) {
  if (argc != 0)
    error(_("-list-features should be passed no arguments"));
  cleanup *list = make_cleanup_ui_out_list_begin_end(uiout, "features");
  for (const char *feature :
       {"frozen-varobjs", "pending-breakpoints", "thread-info", "data-read-memory-bytes", "python"})
    ui_out_field_string(uiout, nullptr, feature);
  do_cleanups(list);
}

void mi_cmd_list_target_features(const char *, char **, int argc) {
  if (argc != 0)
    error(_("-list-target-features should be passed no arguments"));
  cleanup *list = make_cleanup_ui_out_list_begin_end(uiout, "features");
  if (target_can_async_p())
    ui_out_field_string(uiout, nullptr, "async");
  if (current_target.to_can_execute_reverse != nullptr && current_target.to_can_execute_reverse())
    ui_out_field_string(uiout, nullptr, "reverse");
  do_cleanups(list);
}

void mi_cmd_enable_timings(const char *command, char **argv, int argc) {
  if (argc == 0)
    do_timings = 1;
  else if (argc == 1 && strcmp(argv[0], "yes") == 0)
    do_timings = 1;
  else if (argc == 1 && strcmp(argv[0], "no") == 0)
    do_timings = 0;
  else
    error(_("mi_cmd_enable_timings: Usage: %s {yes|no}"), command);
}

// ---- Download progress ----

static void time_of_day(struct timeval *now) { gettimeofday(now, nullptr); }
// The clock is called through a pointer, so the interval test in mi_load_progress can be driven by
// another time source.
void (*mi_load_progress_clock)(struct timeval *now) = time_of_day;

void mi_load_progress(const char *section_name, unsigned long sent_so_far,
                      unsigned long total_section, unsigned long total_sent,
                      unsigned long grand_total) {
  // These keep their values between calls. The zero time makes the first call look long overdue,
  // so the first chunk is reported at once.
  static struct timeval last_update;
  static std::string previous_sect_name;
  static bool have_previous;

  int version;
  if (current_interp_named_p(INTERP_MI) || current_interp_named_p(INTERP_MI2))
    version = 2;
  else if (current_interp_named_p(INTERP_MI1))
    version = 1;
  else if (current_interp_named_p(INTERP_MI3))
    version = 3;
  else
    return;

  // One builder per version, kept for the run: progress records are many.
  static ui_out *builders[4];
  if (builders[version] == nullptr)
    builders[version] = mi_out_new(version);
  ui_out *saved_uiout = uiout;
  uiout = builders[version];
  mi_out_rewind(uiout);
  // Puts the caller's builder back on every way out, including an error thrown while a record is
  // being written, and leaves the progress builder empty.
  struct restore {
    ui_out *saved;
    ~restore() {
      mi_out_rewind(uiout);
      uiout = saved;
    }
  } guard{saved_uiout};

  // One "+download" record: the token, then a tuple of the fields given
  // (a null value skips its field).
  auto record = [&](std::initializer_list<std::pair<const char *, const unsigned long *>> fields) {
    if (current_token != nullptr)
      raw_puts(current_token);
    raw_puts("+download");
    cleanup *tuple = make_cleanup_ui_out_tuple_begin_end(uiout, nullptr);
    ui_out_field_string(uiout, "section", section_name);
    for (const auto &f : fields)
      ui_out_field_fmt(uiout, f.first, "%lu", *f.second);
    do_cleanups(tuple);
    mi_out_put(uiout, raw_stdout);
    raw_puts("\n");
    kvt_flush(raw_stdout);
  };

  // A new section is announced once with its sizes alone, whatever the time since the last record.
  if (!have_previous || previous_sect_name != section_name) {
    previous_sect_name = section_name;
    have_previous = true;
    record({{"section-size", &total_section}, {"total-size", &grand_total}});
  }

  struct timeval now;
  mi_load_progress_clock(&now);
  // The whole interval counts: a second and a fraction is more than half
  // a second too.
  if (wallclock_diff(last_update, now) >= 500000) {
    last_update = now;
    record({{"section-sent", &sent_so_far},
            {"section-size", &total_section},
            {"total-sent", &total_sent},
            {"total-size", &grand_total}});
  }
}
