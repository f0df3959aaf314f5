// The console interpreter.
#include "kvt/cli/cli-cmds.h"
#include "kvt/event-top.h"
#include "kvt/exceptions.h"
#include "kvt/interps.h"
#include "kvt/top.h"
#include "kvt/ui-file.h"
#include "kvt/ui-out.h"

ui_out *cli_uiout;

static void *cli_interpreter_init(int) { return nullptr; }

static int cli_interpreter_resume(void *) {
  ui_file *old_stdout = kvt_stdout;
  ui_file *stream = cli_out_set_stream(cli_uiout, kvt_stdout);
  kvt_setup_readline();
  // Logging goes on over the new streams.
  logging_resume_streams();
  // Follow the new standard output unless the console had been pointed
  // elsewhere.
  cli_out_set_stream(cli_uiout, stream == old_stdout ? kvt_stdout : stream);
  return 1;
}

static int cli_interpreter_suspend(void *) {
  kvt_disable_readline();
  return 1;
}

static int cli_interpreter_display_prompt_p(void *) {
  if (interp_quiet_p(nullptr))
    return 0;
  return 1;
}

static kvt_exception cli_interpreter_exec(void *, const char *command_str) {
  char *str = static_cast<char *>(alloca(strlen(command_str) + 1));
  strcpy(str, command_str);
  ui_file *const stream = kvt_stdout;
  ui_file *old_stream = cli_out_set_stream(cli_uiout, stream);
  kvt_exception result =
      kvt_catch(cli_uiout, mask_all, [&] {
        execute_command(str, 1);
        do_cleanups(nullptr);
      });
  // A command that started or ended a redirection (logging) left its own
  // stream on top, which stays; the one it ended may be gone.
  ui_file *now = cli_out_set_stream(cli_uiout, old_stream);
  if (now != stream)
    cli_out_set_stream(cli_uiout, now);
  exception_print(kvt_stderr, result);
  return result;
}

static const interp_procs cli_procs = {
    cli_interpreter_init,        cli_interpreter_resume, cli_interpreter_suspend,
    cli_interpreter_exec,        cli_interpreter_display_prompt_p,
    nullptr};

void _initialize_cli_interp(void) {
  cli_uiout = cli_out_new(kvt_stdout);
  interp *cli_interp = interp_new(INTERP_CONSOLE, nullptr, cli_uiout, &cli_procs);
  interp_add(cli_interp);
}
