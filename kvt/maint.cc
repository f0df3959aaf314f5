// Maintenance commands that the shell itself provides.
#include <cctype>
#include <csignal>
#include <unistd.h>

#include "kvt/cli/cli-cmds.h"
#include "kvt/interim.h"
#include "kvt/symtab/symmisc.h"
#include "kvt/ui-file.h"
#include "libmerrow/demangle.h"

int watchdog;
static int maintenance_profile_p;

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

static void maintenance_dump_me(char *, int) {
  if (query(_("Should KVT dump core? "))) {
    signal(SIGQUIT, SIG_DFL);
    kill(getpid(), SIGQUIT);
  }
}

static void maintenance_demangle(char *args, int) {
  if (args == nullptr || *args == '\0')
    printf_unfiltered(_("\"maintenance demangle\" takes an argument to demangle.\n"));
  else {
    // The language's demangler: C and C++ use the utility library's.
    char *demangled = cplus_demangle(args, DMGL_ANSI | DMGL_PARAMS);
    if (demangled != nullptr) {
      printf_unfiltered("%s\n", demangled);
      xfree(demangled);
    } else
      printf_unfiltered(_("Can't demangle \"%s\"\n"), args);
  }
}

static void maintenance_info_command(char *, int) {
  printf_unfiltered(_("\"maintenance info\" must be followed by the name of an info command.\n"));
  help_list(maintenanceinfolist, "maintenance info ", all_commands, kvt_stdout);
}

static void maintenance_print_command(char *, int) {
  printf_unfiltered(_("\"maintenance print\" must be followed by the name of a print command.\n"));
  help_list(maintenanceprintlist, "maintenance print ", all_commands, kvt_stdout);
}

static void maintenance_translate_address(char *arg, int) {
  char *p;
  const char *section_name = nullptr;
  if (arg == nullptr || *arg == 0)
    error(_("requires argument (address or section + address)"));
  p = arg;
  if (!isdigit((unsigned char)*p)) {
    while (*p && !isspace((unsigned char)*p))
      p++;
    if (*p == '\0')
      error(_("Need to specify <section-name> and <address>"));
    *p++ = '\0';
    while (isspace((unsigned char)*p))
      p++;
    section_name = arg;
    // No object file is loaded yet, so no section bears the name.
    error(_("Unknown section %s."), section_name);
  }
  unsigned long address = static_cast<unsigned long>(parse_and_eval_long(p));
  // Minimal symbols come with the symbol tables; none is known yet.
  char hex[24];
  snprintf(hex, sizeof hex, "0x%lx", address);
  printf_filtered(_("no symbol at %s\n"), hex);
}

static void maintenance_print_statistics(char *, int) {
  print_objfile_statistics();
  print_symbol_bcache_statistics();
}

static void maintenance_do_deprecate(char *text, int deprecate) {
  cmd_list_element *alias = nullptr, *prefix_cmd = nullptr, *cmd = nullptr;
  char *start_ptr = nullptr, *end_ptr = nullptr;
  char *replacement = nullptr;

  if (text == nullptr)
    return;
  if (!lookup_cmd_composition(text, &alias, &prefix_cmd, &cmd)) {
    printf_filtered(_("Can't find command '%s' to deprecate.\n"), text);
    return;
  }
  if (deprecate) {
    start_ptr = strchr(text, '\"');
    if (start_ptr != nullptr) {
      start_ptr++;
      end_ptr = strrchr(start_ptr, '\"');
      if (end_ptr != nullptr) {
        int len = end_ptr - start_ptr;
        start_ptr[len] = '\0';
        replacement = xstrdup(start_ptr);
      }
    }
  }
  if (!start_ptr || !end_ptr)
    replacement = nullptr;

  cmd_list_element *target = alias ? alias : cmd;
  if (target->flags & MALLOCED_REPLACEMENT)
    xfree(target->replacement);
  if (deprecate)
    target->flags |= (DEPRECATED_CMD | DEPRECATED_WARN_USER);
  else
    target->flags &= ~(DEPRECATED_CMD | DEPRECATED_WARN_USER);
  target->replacement = replacement;
  target->flags |= MALLOCED_REPLACEMENT;
}

static void maintenance_deprecate(char *args, int) {
  if (args == nullptr || *args == '\0')
    printf_unfiltered(_("\"maintenance deprecate\" takes an argument,\nthe command you want to "
                        "deprecate, and optionally the replacement command\nenclosed in "
                        "quotes.\n"));
  maintenance_do_deprecate(args, 1);
}

static void maintenance_undeprecate(char *args, int) {
  if (args == nullptr || *args == '\0')
    printf_unfiltered(_("\"maintenance undeprecate\" takes an argument, \nthe command you want "
                        "to undeprecate.\n"));
  maintenance_do_deprecate(args, 0);
}

static void maintenance_set_profile_cmd(char *, int, cmd_list_element *) {
  maintenance_profile_p = 0;
  error(_("Profiling support is not available on this system."));
}

static void show_maintenance_profile_p(ui_file *file, int, cmd_list_element *,
                                       const char *value) {
  fprintf_filtered(file, _("Internal profiling is %s.\n"), value);
}

static void show_watchdog(ui_file *file, int, cmd_list_element *, const char *value) {
  fprintf_filtered(file, _("Watchdog timer is %s.\n"), value);
}

void _initialize_maint_cmds(void) {
  add_prefix_cmd("maintenance", class_maintenance, maintenance_command,
                 _("Commands for use by KVT maintainers.\nIncludes commands to dump specific "
                   "internal KVT structures in\na human readable form, to cause KVT to "
                   "deliberately dump core,\nto test internal functions such as the C++/ObjC "
                   "demangler, etc."),
                 &maintenancelist, "maintenance ", 0, &cmdlist);
  add_com_alias("mt", "maintenance", class_maintenance, 1);

  add_prefix_cmd("info", class_maintenance, maintenance_info_command,
                 _("Commands for showing internal info about the program being debugged."),
                 &maintenanceinfolist, "maintenance info ", 0, &maintenancelist);
  add_alias_cmd("i", "info", class_maintenance, 1, &maintenancelist);
  add_prefix_cmd("print", class_maintenance, maintenance_print_command,
                 _("Maintenance command for printing KVT internal state."),
                 &maintenanceprintlist, "maintenance print ", 0, &maintenancelist);
  add_cmd("dump-me", class_maintenance, maintenance_dump_me,
          _("Get fatal error; make debugger dump its core.\nKVT sets its handling of SIGQUIT "
            "back to SIG_DFL and then sends\nitself a SIGQUIT signal."),
          &maintenancelist);
  add_cmd("demangle", class_maintenance, maintenance_demangle,
          _("Demangle a C++/ObjC mangled name.\nCall internal KVT demangler routine to "
            "demangle a C++ link name\nand prints the result."),
          &maintenancelist);
  add_cmd("translate-address", class_maintenance, maintenance_translate_address,
          _("Translate a section name and address to a symbol."), &maintenancelist);
  add_cmd("deprecate", class_maintenance, maintenance_deprecate,
          _("Deprecate a command.  Note that this is just in here so the \ntestsuite can check "
            "the command deprecator. You probably shouldn't use this,\nrather you should use "
            "the C function deprecate_cmd().  If you decide you \nwant to use it: maintenance "
            "deprecate 'commandname' \"replacement\". The \nreplacement is optional."),
          &maintenancelist);
  add_cmd("undeprecate", class_maintenance, maintenance_undeprecate,
          _("Undeprecate a command.  Note that this is just in here so the \ntestsuite can "
            "check the command deprecator. You probably shouldn't use this,\nif you decide you "
            "want to use it: maintenance undeprecate 'commandname'"),
          &maintenancelist);
  add_setshow_zinteger_cmd("watchdog", class_maintenance, &watchdog, _("Set watchdog timer."),
                           _("Show watchdog timer."),
                           _("When non-zero, this timeout is used instead of waiting forever for "
                             "a target\nto finish a low-level step or continue operation.  If "
                             "the specified amount\nof time passes without a response from the "
                             "target, an error occurs."),
                           nullptr, show_watchdog, &setlist, &showlist);

  add_prefix_cmd("set", class_maintenance, maintenance_set_cmd,
                 _("Set KVT internal variables used by the KVT maintainer.\nConfigure variables "
                   "internal to KVT that aid in KVT's maintenance"),
                 &maintenance_set_cmdlist, "maintenance set ", 0, &maintenancelist);
  add_prefix_cmd("show", class_maintenance, maintenance_show_cmd,
                 _("Show KVT internal variables used by the KVT maintainer.\nConfigure variables "
                   "internal to KVT that aid in KVT's maintenance"),
                 &maintenance_show_cmdlist, "maintenance show ", 0, &maintenancelist);

  add_setshow_boolean_cmd("profile", class_maintenance, &maintenance_profile_p,
                          _("Set internal profiling."), _("Show internal profiling."),
                          _("When enabled KVT is profiled."), maintenance_set_profile_cmd,
                          show_maintenance_profile_p, &maintenance_set_cmdlist,
                          &maintenance_show_cmdlist);

  add_cmd("internal-error", class_maintenance, maintenance_internal_error,
          _("Give KVT an internal error.\nCause KVT to behave as if an internal error was "
            "detected."),
          &maintenancelist);
  add_cmd("internal-warning", class_maintenance, maintenance_internal_warning,
          _("Give KVT an internal warning.\nCause KVT to behave as if an internal warning was "
            "reported."),
          &maintenancelist);
  add_cmd("symbols", class_maintenance, maintenance_print_symbols,
          _("Print dump of current symbol definitions.\nEntries in the full symbol table are "
            "dumped to file OUTFILE.\nIf a SOURCE file is specified, dump only that file's "
            "symbols."),
          &maintenanceprintlist);
  add_cmd("msymbols", class_maintenance, maintenance_print_msymbols,
          _("Print dump of current minimal symbol definitions.\nEntries in the minimal symbol "
            "table are dumped to file OUTFILE.\nIf a SOURCE file is specified, dump only that "
            "file's minimal symbols."),
          &maintenanceprintlist);
  add_cmd("psymbols", class_maintenance, maintenance_print_psymbols,
          _("Print dump of current partial symbol definitions.\nEntries in the partial symbol "
            "table are dumped to file OUTFILE.\nIf a SOURCE file is specified, dump only that "
            "file's partial symbols."),
          &maintenanceprintlist);
  add_cmd("objfiles", class_maintenance, maintenance_print_objfiles,
          _("Print dump of current object file definitions."), &maintenanceprintlist);
  add_cmd("symtabs", class_maintenance, maintenance_info_symtabs,
          _("List the full symbol tables for all object files.\nThis does not include "
            "information about individual symbols, blocks, or\nlinetables --- just the symbol "
            "table structures themselves."),
          &maintenanceinfolist);
  add_cmd("psymtabs", class_maintenance, maintenance_info_psymtabs,
          _("List the partial symbol tables for all object files.\nThis does not include "
            "information about individual partial symbols,\njust the symbol table structures "
            "themselves."),
          &maintenanceinfolist);
  add_cmd("statistics", class_maintenance, maintenance_print_statistics,
          _("Print statistics about internal kvt state."), &maintenanceprintlist);
  add_cmd("check-symtabs", class_maintenance, maintenance_check_symtabs,
          _("Check consistency of psymtabs and symtabs."), &maintenancelist);
  add_cmd("time", class_maintenance, maintenance_time_display,
          _("Set the display of time usage.\nIf nonzero, will cause the execution time for each "
            "command to be\ndisplayed, following the command's output."),
          &maintenancelist);
  add_cmd("space", class_maintenance, maintenance_space_display,
          _("Set the display of space usage.\nIf nonzero, will cause the execution space for "
            "each command to be\ndisplayed, following the command's output."),
          &maintenancelist);
}
