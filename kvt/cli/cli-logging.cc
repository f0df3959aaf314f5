// Output logging: copy or redirect everything printed to a log file.
#include "kvt/cli/cli-cmds.h"
#include "kvt/top.h"
#include "kvt/ui-file.h"
#include "kvt/ui-out.h"

namespace {
struct saved_output_files {
  ui_file *out;
  ui_file *err;
  ui_file *log;
  ui_file *targ;
  ui_file *targerr;
};
saved_output_files saved_output;
char *saved_filename;
char *logging_filename;
int logging_overwrite;
int logging_redirect;
ui_file *logging_no_redirect_file;
// The stream logging put in place of the five (the tee or the file): what
// it deletes, whatever an interpreter's switch has since put in their place.
ui_file *logging_stream;
// The output builder redirected to that stream, or null when it refused:
// its redirection is the one to end, whatever builder is current then.
ui_out *logging_uiout;

void set_all_streams(ui_file *f) {
  kvt_stdout = kvt_stderr = kvt_stdlog = kvt_stdtarg = kvt_stdtargerr = f;
}
} // namespace

void logging_resume_streams(void) {
  if (saved_filename != nullptr)
    set_all_streams(logging_stream);
}

static void show_logging_filename(ui_file *file, int, cmd_list_element *, const char *value) {
  fprintf_filtered(file, _("The current logfile is \"%s\".\n"), value);
}

static void show_logging_overwrite(ui_file *file, int, cmd_list_element *, const char *value) {
  fprintf_filtered(file, _("Whether logging overwrites or appends to the log file is %s.\n"),
                   value);
}

static void show_logging_redirect(ui_file *file, int, cmd_list_element *, const char *value) {
  fprintf_filtered(file, _("The logging output mode is %s.\n"), value);
}

static void set_logging_overwrite(char *, int, cmd_list_element *) {
  if (saved_filename)
    warning(_("Currently logging to %s.  Turn the logging off and on to make the new setting "
              "effective."),
            saved_filename);
}

// Logging replaces the streams that a captured command's output goes to,
// which the capture puts back when the command ends: the two cannot nest.
static void check_not_captured(void) {
  if (command_output_captured())
    error(_("Cannot change logging while a command's output is captured."));
}

static void set_logging_redirect(char *, int from_tty, cmd_list_element *) {
  ui_file *output, *new_logging_no_redirect_file;
  if (saved_filename != nullptr && (logging_redirect != 0) == (logging_no_redirect_file != nullptr) &&
      command_output_captured()) {
    logging_redirect = !logging_redirect;
    check_not_captured();
  }
  if (saved_filename == nullptr ||
      (logging_redirect != 0 && logging_no_redirect_file == nullptr) ||
      (logging_redirect == 0 && logging_no_redirect_file != nullptr))
    return;

  if (logging_redirect != 0) {
    kvt_assert(logging_no_redirect_file != NULL);
    output = logging_no_redirect_file;
    new_logging_no_redirect_file = nullptr;
    if (from_tty)
      fprintf_unfiltered(saved_output.out, "Redirecting output to %s.\n", logging_filename);
    // The tee is gone once every stream points at the file.
    make_cleanup_ui_file_delete(logging_stream);
  } else {
    kvt_assert(logging_no_redirect_file == NULL);
    output = tee_file_new(saved_output.out, 0, logging_stream, 0);
    if (output == nullptr)
      perror_with_name(_("set logging"));
    new_logging_no_redirect_file = logging_stream;
    if (from_tty)
      fprintf_unfiltered(saved_output.out, "Copying output to %s.\n", logging_filename);
  }

  set_all_streams(output);
  logging_stream = output;
  logging_no_redirect_file = new_logging_no_redirect_file;

  if (logging_uiout == nullptr || ui_out_redirect(logging_uiout, nullptr) < 0 ||
      ui_out_redirect(logging_uiout, output) < 0)
    warning(_("Current output protocol does not support redirection"));
}

static void set_logging_command(char *, int) {
  printf_unfiltered(_("\"set logging\" lets you log output to a file.\nUsage: set logging on "
                      "[FILENAME]\n       set logging off\n       set logging file FILENAME\n  "
                      "     set logging overwrite [on|off]\n       set logging redirect "
                      "[on|off]\n"));
}

static void pop_output_files(void) {
  if (logging_no_redirect_file) {
    ui_file_delete(logging_no_redirect_file);
    logging_no_redirect_file = nullptr;
  }
  kvt_stdout = saved_output.out;
  kvt_stderr = saved_output.err;
  kvt_stdlog = saved_output.log;
  kvt_stdtarg = saved_output.targ;
  kvt_stdtargerr = saved_output.targerr;
  saved_output = {};
  if (logging_uiout == nullptr || ui_out_redirect(logging_uiout, nullptr) < 0)
    warning(_("Current output protocol does not support redirection"));
  logging_uiout = nullptr;
}

static void handle_redirections(int from_tty) {
  ui_file *output;
  cleanup *cleanups;

  if (saved_filename != nullptr) {
    fprintf_unfiltered(kvt_stdout, "Already logging to %s.\n", saved_filename);
    return;
  }

  output = kvt_fopen(logging_filename, logging_overwrite ? "w" : "a");
  if (output == nullptr)
    perror_with_name(_("set logging"));
  cleanups = make_cleanup_ui_file_delete(output);

  if (!logging_redirect) {
    ui_file *no_redirect_file = output;
    output = tee_file_new(kvt_stdout, 0, no_redirect_file, 0);
    if (output == nullptr)
      perror_with_name(_("set logging"));
    make_cleanup_ui_file_delete(output);
    if (from_tty)
      fprintf_unfiltered(kvt_stdout, "Copying output to %s.\n", logging_filename);
    logging_no_redirect_file = no_redirect_file;
  } else {
    kvt_assert(logging_no_redirect_file == NULL);
    if (from_tty)
      fprintf_unfiltered(kvt_stdout, "Redirecting output to %s.\n", logging_filename);
  }

  discard_cleanups(cleanups);

  saved_filename = xstrdup(logging_filename);
  saved_output.out = kvt_stdout;
  saved_output.err = kvt_stderr;
  saved_output.log = kvt_stdlog;
  saved_output.targ = kvt_stdtarg;
  saved_output.targerr = kvt_stdtargerr;

  set_all_streams(output);
  logging_stream = output;

  if (ui_out_redirect(uiout, output) < 0)
    warning(_("Current output protocol does not support redirection"));
  else
    logging_uiout = uiout;
}

static void set_logging_on(char *args, int from_tty) {
  check_not_captured();
  char *rest = args;
  if (rest && *rest) {
    xfree(logging_filename);
    logging_filename = xstrdup(rest);
  }
  handle_redirections(from_tty);
}

static void set_logging_off(char *, int from_tty) {
  if (saved_filename == nullptr)
    return;
  check_not_captured();
  // In copying mode logging's stream is the tee over the saved output and
  // the file; the file itself is deleted with the saved state.
  ui_file *current = logging_stream;
  ui_file *file = logging_no_redirect_file;
  logging_no_redirect_file = nullptr;
  logging_stream = nullptr;
  ui_file_delete(current);
  if (file != nullptr)
    ui_file_delete(file);
  pop_output_files();
  if (from_tty)
    fprintf_unfiltered(kvt_stdout, "Done logging to %s.\n", saved_filename);
  xfree(saved_filename);
  saved_filename = nullptr;
}

static void show_logging_command(char *, int) {
  if (saved_filename)
    printf_unfiltered(_("Currently logging to \"%s\".\n"), saved_filename);
  if (saved_filename == nullptr || strcmp(logging_filename, saved_filename) != 0)
    printf_unfiltered(_("Future logs will be written to %s.\n"), logging_filename);
  if (logging_overwrite)
    printf_unfiltered(_("Logs will overwrite the log file.\n"));
  else
    printf_unfiltered(_("Logs will be appended to the log file.\n"));
  if (saved_filename) {
    if (logging_redirect)
      printf_unfiltered(_("Output is being sent only to the log file.\n"));
    else
      printf_unfiltered(_("Output is being logged and displayed.\n"));
  } else {
    if (logging_redirect)
      printf_unfiltered(_("Output will be sent only to the log file.\n"));
    else
      printf_unfiltered(_("Output will be logged and displayed.\n"));
  }
}

void _initialize_cli_logging(void) {
  static cmd_list_element *set_logging_cmdlist, *show_logging_cmdlist;

  add_prefix_cmd("logging", class_support, set_logging_command, _("Set logging options"),
                 &set_logging_cmdlist, "set logging ", 0, &setlist);
  add_prefix_cmd("logging", class_support, show_logging_command, _("Show logging options"),
                 &show_logging_cmdlist, "show logging ", 0, &showlist);
  add_setshow_boolean_cmd("overwrite", class_support, &logging_overwrite,
                          _("Set whether logging overwrites or appends to the log file."),
                          _("Show whether logging overwrites or appends to the log file."),
                          _("If set, logging overrides the log file."), set_logging_overwrite,
                          show_logging_overwrite, &set_logging_cmdlist, &show_logging_cmdlist);
  add_setshow_boolean_cmd("redirect", class_support, &logging_redirect,
                          _("Set the logging output mode."), _("Show the logging output mode."),
                          _("If redirect is off, output will go to both the screen and the log "
                            "file.\nIf redirect is on, output will go only to the log file."),
                          set_logging_redirect, show_logging_redirect, &set_logging_cmdlist,
                          &show_logging_cmdlist);
  add_setshow_filename_cmd("file", class_support, &logging_filename, _("Set the current logfile."),
                           _("Show the current logfile."),
                           _("The logfile is used when directing KVT's output."), nullptr,
                           show_logging_filename, &set_logging_cmdlist, &show_logging_cmdlist);
  add_cmd("on", class_support, set_logging_on, _("Enable logging."), &set_logging_cmdlist);
  add_cmd("off", class_support, set_logging_off, _("Disable logging."), &set_logging_cmdlist);

  logging_filename = xstrdup("kvt.txt");
}
