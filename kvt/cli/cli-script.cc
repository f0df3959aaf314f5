// Command files and the hooks around commands.  User-defined commands and
// the control commands join here with the command-script module.
#include "kvt/cli/cli-script.h"

#include "kvt/cli/cli-cmds.h"
#include "kvt/exceptions.h"
#include "kvt/top.h"
#include "kvt/ui-file.h"

static int command_nest_depth = 1;
static int suppress_next_print_command_trace;
int source_verbose;

void reset_command_nest_depth(void) {
  command_nest_depth = 1;
  suppress_next_print_command_trace = 0;
}

void print_command_trace(const char *cmd) {
  if (suppress_next_print_command_trace) {
    suppress_next_print_command_trace = 0;
    return;
  }
  if (!source_verbose && !trace_commands)
    return;
  for (int i = 0; i < command_nest_depth; i++)
    printf_filtered("+");
  printf_filtered("%s\n", cmd);
}

void execute_user_command(cmd_list_element *, char *) {
  // No user-defined command can exist before "define" does.
  error(_("Invalid command"));
}

static void clear_hook_in_cleanup(void *data) {
  static_cast<cmd_list_element *>(data)->hook_in = 0;
}

void execute_cmd_pre_hook(cmd_list_element *c) {
  if ((c->hook_pre) && (!c->hook_in)) {
    cleanup *cleanups = make_cleanup(clear_hook_in_cleanup, c);
    c->hook_in = 1;
    execute_user_command(c->hook_pre, nullptr);
    do_cleanups(cleanups);
  }
}

void execute_cmd_post_hook(cmd_list_element *c) {
  if ((c->hook_post) && (!c->hook_in)) {
    cleanup *cleanups = make_cleanup(clear_hook_in_cleanup, c);
    c->hook_in = 1;
    execute_user_command(c->hook_post, nullptr);
    do_cleanups(cleanups);
  }
}

namespace {
struct source_cleanup_lines_args {
  int old_line;
  const char *old_file;
};
} // namespace

static void source_cleanup_lines(void *args) {
  auto *p = static_cast<source_cleanup_lines_args *>(args);
  source_line_number = p->old_line;
  source_file_name = p->old_file;
}

static void do_fclose_cleanup(void *stream) { fclose(static_cast<FILE *>(stream)); }

void script_from_file(FILE *stream, const char *file) {
  if (stream == nullptr)
    internal_error(__FILE__, __LINE__, _("called with NULL file pointer!"));

  cleanup *old_cleanups = make_cleanup(do_fclose_cleanup, stream);
  source_cleanup_lines_args old_lines;
  old_lines.old_line = source_line_number;
  old_lines.old_file = source_file_name;
  make_cleanup(source_cleanup_lines, &old_lines);
  source_line_number = 0;
  source_file_name = file;
  make_cleanup_restore_integer(&source_verbose);
  error_pre_print = "";

  kvt_exception e = kvt_catch(uiout, mask_error, [&] { read_command_file(stream); });
  switch (e.reason) {
  case 0:
    break;
  case reason_error:
    // Name the file and the line that failed; the message is copied
    // because the next throw replaces the stored one.
    {
      char *msg = xstrdup(e.message != nullptr ? e.message : "");
      make_cleanup(xfree, msg);
      throw_error(e.code, _("%s:%d: Error in sourced command file:\n%s"), source_file_name,
                  source_line_number, msg);
    }
  default:
    internal_error(__FILE__, __LINE__, _("bad reason"));
  }
  do_cleanups(old_cleanups);
}
