// The target file-system kind and small host helpers.
#include <cerrno>
#include <sys/select.h>

#include "kvt/arch/kvtarch.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/filesystem.h"
#include "kvt/infrun/infrun.h"
#include "kvt/target/dcache.h"
#include "kvt/target/exec.h"
#include "kvt/target/inferior.h"
#include "kvt/target/inflow.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target.h"
#include "kvt/ui-file.h"
#include "libmerrow/filenames.h"

const char file_system_kind_auto[] = "auto";
const char file_system_kind_unix[] = "unix";
const char file_system_kind_dos_based[] = "dos-based";
static const char *const target_file_system_kinds[] = {
    file_system_kind_auto, file_system_kind_unix, file_system_kind_dos_based, nullptr};
static const char *target_file_system_kind = file_system_kind_auto;

const char *effective_target_file_system_kind(void) {
  if (target_file_system_kind == file_system_kind_auto) {
    if (kvtarch_has_dos_based_file_system(get_current_arch()))
      return file_system_kind_dos_based;
    return file_system_kind_unix;
  }
  return target_file_system_kind;
}

const char *target_lbasename(const char *kind, const char *name) {
  if (kind == file_system_kind_dos_based)
    return dos_lbasename(name);
  return unix_lbasename(name);
}

static void show_target_file_system_kind_command(ui_file *file, int, cmd_list_element *,
                                                 const char *value) {
  if (target_file_system_kind == file_system_kind_auto)
    fprintf_filtered(file,
                     _("The assumed file system kind for target reported file names is \"%s\" "
                       "(currently \"%s\").\n"),
                     value, effective_target_file_system_kind());
  else
    fprintf_filtered(file,
                     _("The assumed file system kind for target reported file names is "
                       "\"%s\".\n"),
                     value);
}

void _initialize_filesystem(void) {
  add_setshow_enum_cmd(
      "target-file-system-kind", class_files, target_file_system_kinds,
      &target_file_system_kind, _("Set assumed file system kind for target reported file names"),
      _("Show assumed file system kind for target reported file names"),
      _("If `unix', target file names (e.g., loaded shared library file names)\nstarting the "
        "forward slash (`/') character are considered absolute,\nand the directory separator "
        "character is the forward slash (`/').  If\n`dos-based', target file names starting "
        "with a drive letter followed\nby a colon (e.g., `c:'), are also considered absolute, "
        "and the\nbackslash (`\\') is also considered a directory separator.  Set to\n`auto' "
        "(which is the default), to let KVT decide, based on its\nknowledge of the target "
        "operating system."),
      nullptr, show_target_file_system_kind_command, &setlist, &showlist);
}

const char *safe_strerror(int errnum) {
  static char buf[32];
  const char *msg = nullptr;
  // strerror gives "Unknown error N" for numbers it does not know.
  if (errnum >= 0 && errnum < 4096) {
    msg = strerrordesc_np(errnum);
  }
  if (msg == nullptr) {
    snprintf(buf, sizeof buf, "(undocumented errno %d)", errnum);
    msg = buf;
  }
  return msg;
}

int kvt_usleep(int usec) {
  struct timeval ret;
  ret.tv_sec = usec / 1000000;
  ret.tv_usec = usec % 1000000;
  if (select(0, nullptr, nullptr, nullptr, &ret) != 0)
    return -1;
  return 0;
}
