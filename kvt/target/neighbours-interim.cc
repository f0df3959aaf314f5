// INTERIM: see neighbours-interim.h.  Each definition goes when the module
// that owns it lands.
#include "kvt/target/neighbours-interim.h"

#include "kvt/cli/cli-cmds.h"
#include "kvt/interim.h"

int remove_breakpoints(void) { return 0; }
int remove_breakpoints_pid(int) { return 0; }
void breakpoint_init_inferior(enum inf_context) {}
void breakpoint_restore_shadows(unsigned char *, ULONGEST, LONGEST) {}
void breakpoint_program_space_exit(program_space *) {}
void prepare_for_detach(void) {}
void update_observer_mode(void) {}
void (*deprecated_detach_hook)(void);
int get_traceframe_number(void) { return -1; }
void target_clear_description(void) {}

CORE_ADDR parse_and_eval_address(const char *exp) {
  return static_cast<CORE_ADDR>(parse_and_eval_long(exp));
}

// The breakpoint module's prefixes, which the memory-region commands join.
static void enable_command(char *, int) {
  printf_unfiltered("\"enable\" must be followed by the name of an enable subcommand.\n");
  help_list(enablelist, "enable ", all_commands, kvt_stdout);
}
static void disable_command(char *, int) {
  printf_unfiltered("\"disable\" must be followed by the name of a disable subcommand.\n");
  help_list(disablelist, "disable ", all_commands, kvt_stdout);
}
static void delete_command(char *, int) {
  printf_unfiltered("\"delete\" must be followed by the name of a delete subcommand.\n");
  help_list(deletelist, "delete ", all_commands, kvt_stdout);
}

void _initialize_breakpoint(void) {
  add_prefix_cmd("enable", class_breakpoint, enable_command,
                 _("Enable some breakpoints.\nGive breakpoint numbers (separated by spaces) as arguments."),
                 &enablelist, "enable ", 0, &cmdlist);
  add_prefix_cmd("disable", class_breakpoint, disable_command,
                 _("Disable some breakpoints.\nArguments are breakpoint numbers with spaces in between."),
                 &disablelist, "disable ", 0, &cmdlist);
  add_prefix_cmd("delete", class_breakpoint, delete_command,
                 _("Delete some breakpoints or auto-display expressions."),
                 &deletelist, "delete ", 0, &cmdlist);
}
