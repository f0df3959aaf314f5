// What the files of the breakpoint module share among themselves.
#ifndef KVT_BREAKPOINT_BP_INTERNAL_H
#define KVT_BREAKPOINT_BP_INTERNAL_H

#include "kvt/mi/mi-common.h"
#include "kvt/breakpoint/breakpoint.h"
#include "kvt/cli/cli-decode.h"

// Settings of the "breakpoint" prefix.
extern const char always_inserted_auto[], always_inserted_on[], always_inserted_off[];
extern const char *always_inserted_mode;
extern enum auto_boolean pending_break_support;
extern int automatic_hardware_breakpoints;

// The position of the last stop, for commands without a location.
int default_breakpoint_valid(program_space **pspace, CORE_ADDR *address, struct symtab **s,
                             int *line);

// A condition parsed in the scope of the code at PC; *S moves past it.
expression *parse_breakpoint_condition(char **s, CORE_ADDR pc);

// Frees a breakpoint's condition, or, while that condition is being
// tested (its call may run commands that replace or drop it), once the
// test ends.
void free_condition(expression *cond);

int hw_breakpoint_used_count(void);
// Errors unless the target can take COUNT hardware breakpoints.
void check_hw_breakpoint_room(int count);
void note_location_shadow(const bp_location *bl);
// The overlay, longjmp and std::terminate breakpoints, made anew.
void create_event_breakpoints(void);
int detach_single_step_breakpoints(void);
// Watchpoints (watchpoint.cc).
extern int can_use_hw_watchpoints;
// Hardware watchpoints are re-read before insertion.
void update_watchpoints_before_insertion(void);
// Re-reads the hardware watchpoints of a chain that did not stop.
void update_hw_watchpoints_after_stop(bpstat *bs);
void update_watchpoint(breakpoint *b, int reparse);
// Whether a watchpoint entry stops, from its value and scope.
void bpstat_check_watchpoint(bpstat *bs);
int hw_watchpoint_used_count(enum bptype type, int *other_type_used);
int can_use_hardware_watchpoint(value *chain);
int hardware_watchpoint_inserted_in_range(address_space *aspace, CORE_ADDR addr, ULONGEST len);
void watch_command_wrapper(char *arg, int from_tty, int internal);
void rwatch_command_wrapper(char *arg, int from_tty, int internal);
void awatch_command_wrapper(char *arg, int from_tty, int internal);
// Moves *STR past a leading word ARG (followed by a blank or the end).
int check_for_argument(char **str, const char *arg, int arg_len);
void add_watch_commands(void);
void add_can_use_hw_watchpoints_setting(void);

// The locations waiting to retire.
const std::vector<bp_location *> &moribund_locations_view(void);
// A watched value as the stop message shows it.
void print_watchpoint_value(value *val, ui_file *stream);
void print_watch_field(const char *name, value *val);
void attach_bpstat_observers(void);

int current_breakpoint_language(void);
// Address printing of the user's print settings.
int user_addressprint(void);
// The library-unloaded notification's handler.
void attach_solib_observers(void);
// The next default examine address and $_.
void set_next_address(kvtarch *arch, CORE_ADDR addr);
// The address width of ARCH, 32 without one.
int kvtarch_addr_bit_or_32(kvtarch *arch);
// Whether no two names are the same.
bool names_unique(const std::vector<const char *> &names);
// The architecture of the object file of SAL's section, else of its
// symbol table's, or null.
kvtarch *get_sal_arch(const symtab_and_line &sal);
// The name of the function holding PC (a full symbol's, else a minimal
// one's), or null.
const char *function_name_at(CORE_ADDR pc);
// The full path of the source file of PC, or null.
const char *fullname_at(CORE_ADDR pc);
void hbreak_command(char *arg, int from_tty);
void thbreak_command(char *arg, int from_tty);
int current_breakpoint_input_radix(void);
int overlay_debugging_on(void);
int overlay_debugging_auto(void);

// Ada task numbers and exception catchpoints.
#include "kvt/ada/ada-exceptions.h"
#include "kvt/ada/ada-tasks.h"
// "save" and "save breakpoints" (bp-save.cc).
void add_save_commands(void);
// "catch" and "tcatch" with their subcommands (catchpoint.cc).
void add_catch_commands(void);
int catching_syscall_number(int syscall_number);
int catch_syscall_enabled(void);

#endif
