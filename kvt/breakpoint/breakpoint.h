// Breakpoints: every stop-worthy event the debugger watches for (user
// breakpoints, watchpoints, catchpoints, tracepoints, and the internal and
// momentary breakpoints run control plants for itself), their locations,
// the global address-sorted location list that decides what is in the
// target, the stop status chain that explains a stop, and the commands
// that make, list, enable, disable and delete them.
#ifndef KVT_BREAKPOINT_BREAKPOINT_H
#define KVT_BREAKPOINT_BREAKPOINT_H

#include <deque>
#include <vector>

#include "kvt/cli/cli-script.h"
#include "kvt/defs.h"
#include "kvt/format.h"
#include "kvt/frame/frame.h"
#include "kvt/target/bp-target-info.h"
#include "kvt/target/ptid.h"

struct kvtarch;
struct program_space;
struct address_space;
struct obj_section;
struct expression;
struct block;
struct value;
struct command_line;
struct thread_info;
struct ui_file;
struct ui_out;
struct symtab_and_line;

enum bptype {
#define BPTYPE(name, text) name,
#include "kvt/breakpoint/bptypes.def"
#undef BPTYPE
  bp_type_count
};

enum bpdisp { disp_del, disp_del_at_next_stop, disp_disable, disp_donttouch };

enum enable_state {
  bp_disabled,
  bp_enabled,
  bp_call_disabled,
  bp_startup_disabled,
  bp_permanent
};

enum bp_loc_type {
  bp_loc_software_breakpoint,
  bp_loc_hardware_breakpoint,
  bp_loc_hardware_watchpoint,
  bp_loc_other
};

enum watchpoint_triggered { watch_triggered_no, watch_triggered_unknown, watch_triggered_yes };

// hw_none: a software watchpoint's location that watches no memory.
enum hw_watch_type { hw_none = -1, hw_write, hw_read, hw_access, hw_execute };

// What removal leaves the location marked as.
enum insertion_state_t { mark_inserted, mark_uninserted };

enum inf_context { inf_starting, inf_running, inf_exited, inf_execd };

enum breakpoint_here { no_breakpoint_here, ordinary_breakpoint_here, permanent_breakpoint_here };

struct breakpoint;

enum print_stop_action { PRINT_UNKNOWN = -1, PRINT_SRC_AND_LOC, PRINT_SRC_ONLY, PRINT_NOTHING };

struct bp_location {
  bp_location *next;
  int refc;
  enum bp_loc_type loc_type;
  breakpoint *owner;
  expression *cond;
  char shlib_disabled;
  char enabled;
  char inserted;
  char duplicate;
  struct kvtarch *kvtarch;
  program_space *pspace;
  CORE_ADDR address;
  int length;
  enum hw_watch_type watchpoint_type;
  obj_section *section;
  CORE_ADDR requested_address;
  char *function_name;
  bp_target_info target_info;
  bp_target_info overlay_target_info;
  int events_till_retirement;
  // The order key the location has in the global list while it is there.
  int sort_number;
  char sort_permanent;
};

struct counted_command_line {
  int refc;
  command_line *commands;
};

struct breakpoint_ops {
  void (*insert)(breakpoint *);
  int (*remove)(breakpoint *);
  int (*breakpoint_hit)(breakpoint *);
  enum print_stop_action (*print_it)(breakpoint *);
  void (*print_one)(breakpoint *, bp_location **);
  void (*print_mention)(breakpoint *);
  void (*print_recreate)(breakpoint *, ui_file *fp);
};

struct breakpoint {
  breakpoint *next;
  enum bptype type;
  enum enable_state enable_state;
  enum bpdisp disposition;
  int number;
  bp_location *loc;
  int line_number;
  char *source_file;
  unsigned char silent;
  int ignore_count;
  counted_command_line *commands;
  struct frame_id frame_id;
  program_space *pspace;
  char *addr_string;
  struct kvtarch *kvtarch;
  int language;
  int input_radix;
  char *cond_string;
  char *exp_string;
  char *exp_string_reparse;
  expression *exp;
  block *exp_valid_block;
  expression *cond_exp;
  block *cond_exp_valid_block;
  value *val;
  char val_valid;
  breakpoint *related_breakpoint;
  struct frame_id watchpoint_frame;
  ptid_t watchpoint_thread;
  enum watchpoint_triggered watchpoint_triggered;
  int thread;
  int task;
  int hit_count;
  ptid_t forked_inferior_pid;
  char *exec_pathname;
  std::vector<int> *syscalls_to_be_caught;
  breakpoint_ops *ops;
  int condition_not_parsed;
  int step_count;
  int pass_count;
  int number_on_target;
  char *static_trace_marker_id;
  int static_trace_marker_id_idx;
  void *py_object;
};

// ---- The stop status chain ----

enum bp_print_how { print_it_normal, print_it_noop, print_it_done };

enum bpstat_what_main_action {
  BPSTAT_WHAT_KEEP_CHECKING,
  BPSTAT_WHAT_SINGLE,
  BPSTAT_WHAT_SET_LONGJMP_RESUME,
  BPSTAT_WHAT_CLEAR_LONGJMP_RESUME,
  BPSTAT_WHAT_STOP_SILENT,
  BPSTAT_WHAT_STOP_NOISY,
  BPSTAT_WHAT_STEP_RESUME
};

enum stop_stack_kind { STOP_NONE, STOP_STACK_DUMMY, STOP_STD_TERMINATE };

struct bpstat_what {
  enum bpstat_what_main_action main_action;
  enum stop_stack_kind call_dummy;
};

// One entry of a stop status chain; a chain is a pointer to its first.
struct bpstat {
  bpstat *next;
  bp_location *bp_location_at;
  breakpoint *breakpoint_at;
  counted_command_line *commands;
  command_line *commands_left;
  value *old_val;
  char print;
  char stop;
  // The breakpoint was deleted by what its condition ran, and the
  // condition said to stop: the stop stands without it.
  char stop_without_breakpoint;
  enum bp_print_how print_it;
};

extern breakpoint *breakpoint_chain;
#define ALL_BREAKPOINTS(B) for (B = breakpoint_chain; B; B = B->next)
#define ALL_BREAKPOINTS_SAFE(B, TMP)                                           \
  for (B = breakpoint_chain; B ? (TMP = B->next, 1) : 0; B = TMP)

// The global location list, sorted by address (see bp_location_less).
extern std::vector<bp_location *> bp_locations;

// Numbering.
extern int breakpoint_count;
extern int prev_breakpoint_count;
extern int internal_breakpoint_number;

extern int executing_breakpoint_commands;
extern int breakpoint_proceeded;

// ---- Tables ----

const char *bptype_string(enum bptype type);
const char *bpdisp_text(enum bpdisp disp);
char bpenable_letter(enum enable_state state);

int is_hardware_watchpoint(const breakpoint *b);
int is_watchpoint(const breakpoint *b);
int ep_is_catchpoint(const breakpoint *b);
int is_tracepoint(const breakpoint *b);
int breakpoint_address_is_meaningful(const breakpoint *b);
int user_settable_breakpoint(const breakpoint *b);
enum bp_loc_type bp_loc_type_for(enum bptype type);

// ---- The model ----

breakpoint *set_raw_breakpoint_without_location(kvtarch *arch, enum bptype type);
breakpoint *set_raw_breakpoint(kvtarch *arch, struct symtab_and_line sal, enum bptype type);
bp_location *allocate_bp_location(breakpoint *b);
bp_location *add_location_to_breakpoint(breakpoint *b, const struct symtab_and_line *sal);
CORE_ADDR adjust_breakpoint_address(kvtarch *arch, CORE_ADDR bpaddr, enum bptype type);
void breakpoint_adjustment_warning(CORE_ADDR from_addr, CORE_ADDR to_addr, int bnum,
                                   int have_bnum);
// Whether the architecture moved BL off the address asked for (the
// breakpoint is then not where the user said), beyond dropping bits that
// are no part of an address.
int bp_location_moved(const bp_location *bl);
// The address the target is given to plant BL's instruction at: the one
// asked for where it differs only in such bits, which tell the
// architecture what instruction to plant (ARM's Thumb state bit).
CORE_ADDR bp_location_plant_address(const bp_location *bl);
int bp_loc_is_permanent(bp_location *loc);
// Whether an ordinary breakpoint of another owner is inserted at LOC's
// address.
int ordinary_breakpoint_inserted_at(bp_location *loc);
void make_breakpoint_permanent(breakpoint *b);
void incref_bp_location(bp_location *bl);
void decref_bp_location(bp_location **blp);
counted_command_line *alloc_counted_command_line(command_line *commands);
void incref_counted_command_line(counted_command_line *cmd);
void decref_counted_command_line(counted_command_line **cmdp);
cleanup *make_cleanup_decref_counted_command_line(counted_command_line **cmdp);
void delete_breakpoint(breakpoint *b);
// Deletes B when the cleanup runs, unless something deleted it meanwhile.
cleanup *make_cleanup_delete_breakpoint(breakpoint *b);
// A hold on a breakpoint whose holder deletes it itself (run control's and
// the commands' momentary breakpoints): what runs meanwhile (a "delete" of
// a breakpoint's condition) may delete it first, and the hold is then
// null.
struct breakpoint_hold {
  breakpoint *bp;
  breakpoint_hold(breakpoint *b);
  ~breakpoint_hold();
  breakpoint_hold(const breakpoint_hold &) = delete;
  breakpoint_hold &operator=(const breakpoint_hold &) = delete;
  // Deletes the breakpoint if it is still there.
  void delete_held();
};
void disable_breakpoint(breakpoint *b);
void enable_breakpoint(breakpoint *b);
void enable_once_breakpoint(breakpoint *b);
void enable_delete_breakpoint(breakpoint *b);
void clear_breakpoint_hit_counts(void);
int breakpoint_enabled(const breakpoint *b);
void set_default_breakpoint(int valid, program_space *pspace, CORE_ADDR addr, struct symtab *s,
                            int line);
// Drops every pointer the breakpoints hold into OBJFILE, which is about to
// be freed; the next re-set resolves them against what is left.
void breakpoint_free_objfile(struct objfile *objfile);
breakpoint *get_breakpoint(int num);
// Validates COMMANDS for B and makes them its list (B owns them then).
void breakpoint_set_commands(breakpoint *b, command_line *commands);
void set_breakpoint_location_function(bp_location *loc);

// ---- The global location list, insertion and removal ----

void update_global_location_list(int should_insert);
// Notes that B gained or lost locations or changed state (enabled,
// disposition, permanence), so that the next update of the list looks at
// it; GONE when it has left the chain.  The module's own operations do it;
// code that changes a breakpoint's fields directly calls it itself.
void mark_breakpoint_changed(breakpoint *b, int gone = 0);
void update_global_location_list_nothrow(int should_insert);
int should_be_inserted(bp_location *bl);
int breakpoints_always_inserted_mode(void);
void insert_breakpoints(void);
void insert_breakpoint_locations(void);
int remove_breakpoints(void);
int remove_hw_watchpoints(void);
int remove_breakpoints_pid(int pid);
int remove_breakpoint(bp_location *bl, enum insertion_state_t is);
void mark_breakpoints_out(void);
void breakpoint_init_inferior(enum inf_context context);
int detach_breakpoints(int pid);
int reattach_breakpoints(int pid);
enum breakpoint_here breakpoint_here_p(address_space *aspace, CORE_ADDR pc);
int moribund_breakpoint_here_p(address_space *aspace, CORE_ADDR pc);
int regular_breakpoint_inserted_here_p(address_space *aspace, CORE_ADDR pc);
int breakpoint_inserted_here_p(address_space *aspace, CORE_ADDR pc);
int software_breakpoint_inserted_here_p(address_space *aspace, CORE_ADDR pc);
int breakpoint_thread_match(address_space *aspace, CORE_ADDR pc, ptid_t ptid);
void breakpoint_restore_shadows(unsigned char *buf, ULONGEST memaddr, LONGEST len);
void breakpoint_retire_moribund(void);
void breakpoint_program_space_exit(program_space *pspace);
void update_breakpoints_after_exec(void);
void disable_breakpoints_in_shlibs(void);
int breakpoint_address_match(address_space *aspace1, CORE_ADDR addr1, address_space *aspace2,
                             CORE_ADDR addr2);
int breakpoint_locations_match(bp_location *loc1, bp_location *loc2);
// The order of the global list: address, permanent owners first, owner
// number, then the record's identity.
bool bp_location_less(const bp_location *a, const bp_location *b);

// ---- The stop status chain and actions ----

bpstat *bpstat_stop_status(address_space *aspace, CORE_ADDR bp_addr, ptid_t ptid);
struct bpstat_what bpstat_what(bpstat *bs);
enum print_stop_action bpstat_print(bpstat *bs);
void bpstat_do_actions(void);
void breakpoint_auto_delete(bpstat *bs);
// The temporary breakpoints that stopped the program, held from before
// the stop is reported until run() deletes them with those due at any
// stop: what the report runs (the stop hook, an observer) may run the
// program on, which replaces the thread's chain, or delete them first.
class stop_auto_delete {
public:
  explicit stop_auto_delete(bpstat *bs);
  void run();

private:
  std::deque<breakpoint_hold> held_;
};
// Frees the chain at *BSP and clears the pointer; a chain that a walk
// holds (below) is only given up by its owner then, and goes when the last
// walk ends.
void bpstat_clear(bpstat **bsp);
// While one lives, the chain it was made with stays: a walk over a stop's
// chain that may run the program (the stop report, whose printers may call
// it) holds it, for the call's stop takes the chain's place and the call's
// end may free the saved one.  A breakpoint deleted meanwhile is forgotten
// in it as in the threads' chains.
class bpstat_hold {
public:
  explicit bpstat_hold(bpstat *bs);
  ~bpstat_hold();
  bpstat_hold(const bpstat_hold &) = delete;
  bpstat_hold &operator=(const bpstat_hold &) = delete;

private:
  bpstat *bs_;
};
bpstat *bpstat_copy(bpstat *bs);
void bpstat_clear_actions(bpstat *bs);
// A chain held outside the threads' records (one being built while the
// conditions call the program, one saved across a call): a breakpoint
// deleted meanwhile is forgotten in it as in the threads' chains.
void watch_bpstat_chain(bpstat **head);
void unwatch_bpstat_chain(bpstat **head);
// The breakpoint commands still pending in the current thread's stop
// report are dropped: an error that ends a command does this (see
// command_scope), so that a failing command does not leave them to run
// after the user's next command.
void clear_thread_stop_actions(void);
// Marks the hardware watchpoints the target says triggered the stop.
int watchpoints_triggered(struct target_waitstatus *ws);
bpstat *bpstat_find_breakpoint(bpstat *bs, breakpoint *b);
int bpstat_num(bpstat **bsp, int *num);
int bpstat_causes_stop(bpstat *bs);
int bpstat_should_step(void);
// Only a stop at one of *ADDRESSES, the breakpoint locations in [START,
// END), can be explained by a breakpoint there; returns 0 (a stop anywhere
// may be) when a watchpoint, a catchpoint or a retiring location exists.
int breakpoint_addresses_in_range(CORE_ADDR start, CORE_ADDR end,
                                  std::vector<CORE_ADDR> *addresses);
int breakpoint_cond_eval(expression *exp);

// ---- Internal, momentary and single-step breakpoints ----

breakpoint *create_internal_breakpoint(kvtarch *arch, CORE_ADDR address, enum bptype type);
breakpoint *create_solib_event_breakpoint(kvtarch *arch, CORE_ADDR address);
breakpoint *create_jit_event_breakpoint(kvtarch *arch, CORE_ADDR address);
breakpoint *create_thread_event_breakpoint(kvtarch *arch, CORE_ADDR address);
void remove_thread_event_breakpoints(void);
void remove_solib_event_breakpoints(void);
void create_overlay_event_breakpoint(const char *func_name);
void create_longjmp_master_breakpoint(const char *func_name);
void create_std_terminate_master_breakpoint(const char *func_name);
breakpoint *clone_momentary_breakpoint(breakpoint *orig);
void set_longjmp_breakpoint(int thread);
void delete_longjmp_breakpoint(int thread);
void set_std_terminate_breakpoint(void);
void delete_std_terminate_breakpoint(void);
breakpoint *set_momentary_breakpoint(kvtarch *arch, struct symtab_and_line sal,
                                     frame_id frame, enum bptype type);
breakpoint *set_momentary_breakpoint_at_pc(kvtarch *arch, CORE_ADDR pc, enum bptype type);
void insert_single_step_breakpoint(kvtarch *arch, address_space *aspace, CORE_ADDR next_pc);
void remove_single_step_breakpoints(void);
void cancel_single_step_breakpoints(void);
int single_step_breakpoints_inserted(void);
int single_step_breakpoint_inserted_here_p(address_space *aspace, CORE_ADDR pc);
bp_target_info *deprecated_insert_raw_breakpoint(kvtarch *arch, address_space *aspace,
                                                 CORE_ADDR pc);
int deprecated_remove_raw_breakpoint(kvtarch *arch, bp_target_info *bp);
void enable_overlay_breakpoints(void);
void disable_overlay_breakpoints(void);
void disable_watchpoints_before_interactive_call_start(void);
void enable_watchpoints_after_interactive_call_stop(void);
void disable_breakpoints_before_startup(void);
void enable_breakpoints_after_startup(void);

// ---- Creation ----

int create_breakpoint(kvtarch *arch, char *arg, char *cond_string, int thread, int parse_condition_and_thread,
                      int tempflag, enum bptype type_wanted, int ignore_count, int pending_break_support,
                      breakpoint_ops *ops, int from_tty, int enabled, int internal);
void set_breakpoint_count(int num);
void start_rbreak_breakpoints(void);
void end_rbreak_breakpoints(void);
void break_command(char *arg, int from_tty);
// A "commands" block of a script: its body becomes the breakpoints' list.
enum command_control_type commands_from_control_command(char *arg, command_line *cmd);
void set_ignore_count(int bptnum, int count, int from_tty);
// Makes EXP (empty: none) B's condition; one that does not parse leaves it.
void set_breakpoint_condition(breakpoint *b, char *exp, int from_tty);
void tbreak_command(char *arg, int from_tty);
// Completes a decoded position: the first code address of its line, and
// its section.
void resolve_sal_pc(struct symtab_and_line *sal);
// Decodes the whole of STRING relative to the last stop's position; the
// result array is the caller's (xfree).
struct symtabs_and_lines decode_line_spec_1(char *string, int funfirstline);
// Runs to the location with momentary breakpoints there and where the
// selected frame returns; ANYWHERE ("advance") stops there in any frame.
void until_break_command(char *arg, int from_tty, int anywhere);

// ---- Number lists and management ----

// One breakpoint number (or $VARIABLE) from *PP; 0 when there is none.
int get_number(char **pp);
// One element of a number list such as "1 3-5"; *PP stays on a range
// until its last number has been returned.
int get_number_or_range(char **pp);
// Forgets a range left unfinished by an earlier walk.
void reset_number_range(void);
void map_breakpoint_numbers(char *args, void (*function)(breakpoint *, void *), void *data);
void enable_command(char *args, int from_tty);
void disable_command(char *args, int from_tty);
// The script writer of "save breakpoints", restricted by FILTER.
void save_breakpoints(char *filename, int from_tty, int (*filter)(const breakpoint *));

// ---- Re-setting ----

void breakpoint_re_set(void);
void breakpoint_re_set_thread(breakpoint *b);

// ---- Listing and announcements ----

int breakpoint_1(int bnum, int allflag, int (*filter)(const breakpoint *));
// Writes breakpoint BNUM's "bkpt" tuple to OUT; 0 with a new message when
// there is no such breakpoint or it cannot be written.
int kvt_breakpoint_query(ui_out *out, int bnum, char **error_message);
void mention(breakpoint *b);
void describe_other_breakpoints(kvtarch *arch, program_space *pspace, CORE_ADDR pc,
                                obj_section *section, int thread);

#endif
