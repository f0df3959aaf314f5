// Maintenance commands that the shell itself provides.
#include "kvt/cli/cli-cmds.h"
#include "kvt/ui-file.h"

static void maintenance_command(char *, int) {
  printf_unfiltered(_("\"maintenance\" must be followed by the name of a maintenance command.\n"));
  help_list(maintenancelist, "maintenance ", all_commands, kvt_stdout);
}

static void maintenance_internal_error(char *args, int) {
  internal_error(__FILE__, __LINE__, "%s", (args == nullptr ? "" : args));
}

static void maintenance_internal_warning(char *args, int) {
  internal_warning(__FILE__, __LINE__, "%s", (args == nullptr ? "" : args));
}

static void maintenance_set_cmd(char *, int) {
  printf_unfiltered(_("\"maintenance set\" must be followed by the name of a set command.\n"));
  help_list(maintenance_set_cmdlist, "maintenance set ", all_commands, kvt_stdout);
}

static void maintenance_show_cmd(char *, int from_tty) {
  cmd_show_list(maintenance_show_cmdlist, from_tty, "");
}

static void maintenance_time_display(char *args, int) {
  if (args == nullptr || *args == '\0')
    printf_unfiltered(_("\"maintenance time\" takes a numeric argument.\n"));
  else
    set_display_time(strtol(args, nullptr, 10));
}

static void maintenance_space_display(char *args, int) {
  if (args == nullptr || *args == '\0')
    printf_unfiltered(_("\"maintenance space\" takes a numeric argument.\n"));
  else
    set_display_space(strtol(args, nullptr, 10));
}

void _initialize_maint_cmds(void) {
  add_prefix_cmd("maintenance", class_maintenance, maintenance_command,
                 _("Commands for use by KVT maintainers.\nIncludes commands to dump specific "
                   "internal KVT structures in\na human readable form, to cause KVT to "
                   "deliberately dump core,\nto test internal functions such as the C++/ObjC "
                   "demangler, etc."),
                 &maintenancelist, "maintenance ", 0, &cmdlist);
  add_com_alias("mt", "maintenance", class_maintenance, 1);

  add_prefix_cmd("set", class_maintenance, maintenance_set_cmd,
                 _("Set KVT internal variables used by the KVT maintainer.\nConfigure variables "
                   "internal to KVT that aid in KVT's maintenance"),
                 &maintenance_set_cmdlist, "maintenance set ", 0, &maintenancelist);
  add_prefix_cmd("show", class_maintenance, maintenance_show_cmd,
                 _("Show KVT internal variables used by the KVT maintainer.\nConfigure variables "
                   "internal to KVT that aid in KVT's maintenance"),
                 &maintenance_show_cmdlist, "maintenance show ", 0, &maintenancelist);

  add_cmd("internal-error", class_maintenance, maintenance_internal_error,
          _("Give KVT an internal error.\nCause KVT to behave as if an internal error was "
            "detected."),
          &maintenancelist);
  add_cmd("internal-warning", class_maintenance, maintenance_internal_warning,
          _("Give KVT an internal warning.\nCause KVT to behave as if an internal warning was "
            "reported."),
          &maintenancelist);
  add_cmd("time", class_maintenance, maintenance_time_display,
          _("Set the display of time usage.\nIf nonzero, will cause the execution time for each "
            "command to be\ndisplayed, following the command's output."),
          &maintenancelist);
  add_cmd("space", class_maintenance, maintenance_space_display,
          _("Set the display of space usage.\nIf nonzero, will cause the execution space for "
            "each command to be\ndisplayed, following the command's output."),
          &maintenancelist);
}
