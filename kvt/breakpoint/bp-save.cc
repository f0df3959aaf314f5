// Saving breakpoints: "save breakpoints FILE" writes the user's
// breakpoints, watchpoints and catchpoints as a command script that
// "source" reads back in a later session, with their conditions, ignore
// counts, command lists and disabled states.  Every creating command sets
// $bpnum, so each following line of the script applies to the breakpoint
// just made.
#include <cerrno>
#include <cstring>
#include <memory>
#include <readline/tilde.h>

#include "kvt/breakpoint/bp-internal.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/cli/cli-script.h"
#include "kvt/completer.h"
#include "kvt/exceptions.h"
#include "kvt/tracepoint/tracepoint.h"
#include "kvt/ui-file.h"
#include "kvt/ui-out.h"
#include "kvt/utils.h"

// Goes over the breakpoint list twice: the first pass only finds out whether anything qualifies
// and whether a tracepoint is among it, the second writes the script. For each breakpoint the
// creating command comes first and the lines that refer to it through $bpnum follow, so this order
// must hold. The output file belongs to a cleanup while it is written, so an error on the way
// still closes it. The subcommands are registered on the list declared here, which a bare "save"
// also uses for its help.
static cmd_list_element *save_cmdlist;

// The command that makes a breakpoint of B's kind.
static const char *recreate_command_word(const breakpoint *b) {
  // Only types with a plain creating command are listed. A catchpoint has none here, so it must
  // bring its own print_recreate hook or it ends in the internal error.
  switch (b->type) {
  case bp_breakpoint:
    return b->disposition == disp_del ? "tbreak" : "break";
  case bp_hardware_breakpoint:
    return b->disposition == disp_del ? "thbreak" : "hbreak";
  case bp_watchpoint:
  case bp_hardware_watchpoint:
    return "watch";
  case bp_read_watchpoint:
    return "rwatch";
  case bp_access_watchpoint:
    return "awatch";
  case bp_tracepoint:
    return "trace";
  case bp_fast_tracepoint:
    return "ftrace";
  case bp_static_tracepoint:
    return "strace";
  default:
    internal_error(__FILE__, __LINE__, _("unhandled breakpoint type %d"),
                   static_cast<int>(b->type));
  }
}

static const char location_prefix[] = "-location: ";

static void print_recreate_command(breakpoint *b, ui_file *fp) {
  // The hook writes the whole creating command except the newline, which is added here.
  if (b->ops != nullptr && b->ops->print_recreate != nullptr) {
    b->ops->print_recreate(b, fp);
    fprintf_unfiltered(fp, "\n");
    return;
  }
  fprintf_unfiltered(fp, "%s", recreate_command_word(b));
  if (b->exp_string != nullptr) {
    // A watchpoint made with -location lists its expression after a
    // label; written with the option word it reads back as it was made.
    size_t n = sizeof location_prefix - 1;
    // The comparison leaves out the terminating null, so n is 11: "-location: p->x" is written as
    // "watch -location p->x".
    if (is_watchpoint(b) && strncmp(b->exp_string, location_prefix, n) == 0)
      fprintf_unfiltered(fp, " -location %s", b->exp_string + n);
    else
      fprintf_unfiltered(fp, " %s", b->exp_string);
  } else if (b->addr_string != nullptr) {
    fprintf_unfiltered(fp, " %s", b->addr_string);
  } else if (b->loc != nullptr) {
    // With no text to go by, the first location's address is used, padded to eight digits:
    // 0x4005d0 becomes "*0x004005d0".
    fprintf_unfiltered(fp, " *0x%08lx", static_cast<unsigned long>(b->loc->address));
  }
  // A thread of -1 and a task of 0 mean unrestricted. Both suffixes belong to the creating
  // command, so they go before its newline.
  if (b->thread != -1)
    fprintf_unfiltered(fp, " thread %d", b->thread);
  if (b->task != 0)
    fprintf_unfiltered(fp, " task %d", b->task);
  fprintf_unfiltered(fp, "\n");
}

static void save_breakpoint_lines(breakpoint *b, ui_file *fp) {
  print_recreate_command(b, fp);
  if (b->cond_string != nullptr)
    fprintf_unfiltered(fp, "  condition $bpnum %s\n", b->cond_string);
  // This is the count still left, since each ignored hit lowers it: 5 with two hits passed over is
  // saved as 3.
  if (b->ignore_count > 0)
    fprintf_unfiltered(fp, "  ignore $bpnum %d\n", b->ignore_count);
  if (b->pass_count > 0)
    fprintf_unfiltered(fp, "  passcount %d\n", b->pass_count);
  if (b->commands != nullptr && b->commands->commands != nullptr) {
    fprintf_unfiltered(fp, "  commands\n");
    ui_out_redirect(uiout, fp);
    // Errors are caught so that the redirection is undone before the exception goes on; the
    // caller's cleanup then deletes the file, which uiout must no longer be writing to.
    kvt_exception e = kvt_catch(uiout, mask_all,
                                [&] { print_command_lines(uiout, b->commands->commands, 2); });
    ui_out_redirect(uiout, nullptr);
    if (e.reason < 0)
      throw_exception(e);
    fprintf_unfiltered(fp, "  end\n");
  }
  // "disable" alone would disable every breakpoint made so far.
  if (b->enable_state == bp_disabled)
    fprintf_unfiltered(fp, "disable $bpnum\n");
  // Locations are numbered from 1 in list order, counting enabled ones too: with three locations
  // and the second disabled, the line is "disable $bpnum.2".
  if (!is_watchpoint(b) && b->loc != nullptr && b->loc->next != nullptr) {
    int n = 1;
    for (bp_location *loc = b->loc; loc != nullptr; loc = loc->next, n++)
      if (!loc->enabled)
        fprintf_unfiltered(fp, "disable $bpnum.%d\n", n);
  }
}

void save_breakpoints(char *filename, int from_tty, int (*filter)(const breakpoint *)) {
  if (filename == nullptr || *filename == '\0')
    error(_("Argument required (file name in which to save)"));

  // Looking before opening matters because mode "w" empties an existing file; with nothing to
  // save, that file stays untouched.
  int any = 0;
  int any_tracepoints = 0;
  breakpoint *b;
  ALL_BREAKPOINTS(b) {
    if (!user_settable_breakpoint(b) || b->number < 0)
      continue;
    if (filter != nullptr && !filter(b))
      continue;
    any = 1;
    if (is_tracepoint(b))
      any_tracepoints = 1;
  }
  if (!any) {
    warning(_("Nothing to save."));
    return;
  }

  // tilde_expand returns malloc'ed memory, hence free as the deleter.
  std::unique_ptr<char, decltype(&free)> pathname(tilde_expand(filename), &free);
  ui_file *fp = kvt_fopen(pathname.get(), "w");
  if (fp == nullptr)
    error(_("Unable to open file '%s' for saving (%s)"), filename, safe_strerror(errno));
  cleanup *close = make_cleanup_ui_file_delete(fp);

  // Comes before the breakpoints so that the variables exist when later script lines use them.
  if (any_tracepoints)
    save_trace_state_variables(fp);
  // Must select by the same tests as the first pass, or the tracepoint flag would not match what
  // is written.
  ALL_BREAKPOINTS(b) {
    if (!user_settable_breakpoint(b) || b->number < 0)
      continue;
    if (filter != nullptr && !filter(b))
      continue;
    save_breakpoint_lines(b, fp);
  }
  if (any_tracepoints && *default_collect != '\0')
    fprintf_unfiltered(fp, "set default-collect %s\n", default_collect);
  // Closes the file before success is reported.
  do_cleanups(close);
  if (from_tty)
    printf_filtered(_("Saved to file '%s'.\n"), filename);
}

// A null filter keeps every user-settable breakpoint; a missing argument is rejected by the
// callee.
static void save_breakpoints_command(char *args, int from_tty) {
  save_breakpoints(args, from_tty, nullptr);
}

static void save_command(char *, int) {
  printf_unfiltered(_("\"save\" must be followed by the name of a save subcommand.\n"));
  help_list(save_cmdlist, "save ", all_commands, kvt_stdout);
}

void add_save_commands(void) {
  add_prefix_cmd("save", class_breakpoint, save_command,
                 _("Save breakpoint definitions as a script."), &save_cmdlist, "save ",
                 0 /* unrecognised subcommands not allowed */, &cmdlist);
  cmd_list_element *c =
      add_cmd("breakpoints", class_breakpoint, save_breakpoints_command,
              _("Save current breakpoint definitions as a script.\n"
                "This includes all types of breakpoints (breakpoints, watchpoints,\n"
                "catchpoints, tracepoints).  Use the 'source' command in another debug\n"
                "session to restore them."),
              &save_cmdlist);
  set_cmd_completer(c, filename_completer);
  c = add_cmd("tracepoints", class_trace, save_tracepoints_command,
              _("Save current tracepoint definitions as a script.\n"
                "Use the 'source' command in another debug session to restore them."),
              &save_cmdlist);
  set_cmd_completer(c, filename_completer);
  c = add_com_alias("save-tracepoints", "save tracepoints", class_trace, 0);
  deprecate_cmd(c, "save tracepoints");
}
