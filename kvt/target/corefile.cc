// The core-file command, the choice of object format for opening files,
// and the upkeep of the executable: reopening it when it changed on disk
// and checking it against a core file.
#define KVT_MODULE "kvt/corefile"

#include <sys/stat.h>
#include <vector>

#include "kvt/cli/cli-cmds.h"
#include "kvt/target/exec.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target.h"
#include "kvt/top.h"
#include "kvt/ui-file.h"
#include "oxl/oxl.h"

char *zuktarget;
oxl *core_oxl;
static char *zuktarget_string;
static std::vector<void (*)(const char *)> exec_file_extra_hooks;

void core_file_command(char *, int) {
  dont_repeat();
  // No core-file target exists in this system.
  error(_("KVT can't read core files on this machine."));
}

static void call_extra_exec_file_hooks(const char *filename) {
  for (auto hook : exec_file_extra_hooks)
    hook(filename);
}

void specify_exec_file_hook(void (*hook)(const char *filename)) {
  if (deprecated_exec_file_display_hook != nullptr) {
    if (exec_file_extra_hooks.empty())
      exec_file_extra_hooks.push_back(deprecated_exec_file_display_hook);
    deprecated_exec_file_display_hook = call_extra_exec_file_hooks;
    exec_file_extra_hooks.push_back(hook);
  } else
    deprecated_exec_file_display_hook = hook;
}

void close_exec_file(void) {}

void reopen_exec_file(void) {
  oxl *file = current_program_space->eoxl;
  if (file == nullptr)
    return;
  struct stat st;
  // A file gone from disk leaves the open one in use.
  if (stat(file->filename, &st) == 0 && current_program_space->exec_mtime != 0 &&
      !oxl_file_unchanged(file, &st)) {
    char *name = xstrdup(file->filename);
    cleanup *chain = make_cleanup(xfree, name);
    exec_file_attach(name, 0);
    do_cleanups(chain);
  } else
    oxl_cache_close_all();
}

void validate_files(void) {
  // No core file is ever open here, so there is nothing to compare the
  // executable with.
}

char *get_exec_file(int err) {
  oxl *file = current_program_space->eoxl;
  if (file != nullptr)
    return const_cast<char *>(file->filename);
  if (!err)
    return nullptr;
  error(_("No executable file specified.\n"
          "Use the \"file\" or \"exec-file\" command."));
}

static void set_zuktarget_command(char *, int, cmd_list_element *) {
  if (strcmp(zuktarget_string, "auto") == 0)
    zuktarget = nullptr;
  else
    zuktarget = zuktarget_string;
}

void set_zuktarget(const char *newtarget) {
  xfree(zuktarget_string);
  zuktarget_string = xstrdup(newtarget);
  set_zuktarget_command(nullptr, 0, nullptr);
}

static void show_zuktarget_string(ui_file *file, int, cmd_list_element *, const char *) {
  fprintf_filtered(file, _("The current OXL target is \"%s\".\n"), zuktarget_string);
}

void _initialize_core(void) {
  cmd_list_element *c = add_cmd("core-file", class_files, core_file_command,
                                _("Use FILE as core dump for examining memory and registers.\n"
                                  "No arg means have no core file.  This command has been superseded by the\n"
                                  "`target core' and `detach' commands."),
                                &cmdlist);
  set_cmd_completer(c, filename_completer);

  const char *env = getenv("ZUKTARGET");
  zuktarget_string = xstrdup(env != nullptr ? env : "auto");
  add_setshow_string_noescape_cmd("zuktarget", class_files, &zuktarget_string,
                                  _("Set the current OXL target."),
                                  _("Show the current OXL target."),
                                  _("Use `set zuktarget auto' to specify automatic detection."),
                                  set_zuktarget_command, show_zuktarget_string, &setlist,
                                  &showlist);
  set_zuktarget_command(nullptr, 0, nullptr);
}
