// Tracing on the target: trace state variables (named 64-bit integers that
// agent expressions read, set and record during a run), tracepoints (the
// breakpoint kinds that collect instead of stopping), their action lists
// and the strings those turn into for a stub.  The command functions are
// public so that the machine interface can call them.
#ifndef KVT_TRACEPOINT_TRACEPOINT_H
#define KVT_TRACEPOINT_TRACEPOINT_H

#include <string>
#include <vector>

#include "kvt/format.h"
#include "kvt/symtab/symtab.h"

struct ui_file;
struct cleanup;
struct breakpoint;
struct bp_location;
struct kvtarch;

struct trace_state_variable {
  // Without the "$" the commands write.
  std::string name;
  // On the target and in bytecode.
  int number = 0;
  LONGEST initial = 0;
  int current_known = 0;
  LONGEST current = 0;
  int is_builtin = 0;
};

// A trace state variable as a target or a trace file reports it; the
// upload fills a list of these, newest first.
struct uploaded_tsv {
  char *name; // owned; null when the target gave none
  int number;
  LONGEST initial;
  int is_builtin;
  uploaded_tsv *next;
};

// The record numbered NUMBER on *LIST, or a new zeroed one pushed at its
// head.
uploaded_tsv *get_uploaded_tsv(int number, uploaded_tsv **list);
void free_uploaded_tsvs(uploaded_tsv **list);

// In definition order; a deleted variable's place takes the last one.
extern std::vector<trace_state_variable> tvariables;

trace_state_variable *create_trace_state_variable(const char *name);
trace_state_variable *find_trace_state_variable(const char *name);
void delete_trace_state_variable(const char *name);
// The "info tvariables" listing, shared with the machine interface.
void tvariables_info_1(void);
// The "tvariable" lines of a saved breakpoint script.
void save_trace_state_variables(ui_file *fp);
// Reconciles the list with what a target reports; *UPLOADED is freed.
void merge_uploaded_trace_state_variables(uploaded_tsv **uploaded);

// ---- Tracepoint definitions ----

// A tracepoint definition as a target or a trace file reports it; the
// upload list links them newest first.
struct uploaded_tp {
  int number;
  int kind; // bp_tracepoint, bp_fast_tracepoint or bp_static_tracepoint
  ULONGEST address;
  int enabled;
  int steps;
  int passes;
  int insn_size;
  char *condition_hex; // owned; null when none
  std::vector<std::string> hit_actions;
  std::vector<std::string> stepping_actions;
  char *location_text;  // owned; null when none
  char *condition_text; // owned; null when none
  std::vector<std::string> command_texts;
  uploaded_tp *next;
};

uploaded_tp *get_uploaded_tp(int number, ULONGEST address, uploaded_tp **list);
void free_uploaded_tps(uploaded_tp **list);

// A marker compiled into the program that static tracepoints probe.
struct static_tracepoint_marker {
  kvtarch *arch = nullptr;
  CORE_ADDR address = 0;
  std::string string_id;
  std::string extra;
};

// The number of the last tracepoint made, also in $tpnum.
extern int tracepoint_count;
void set_tracepoint_count(int num);

breakpoint *get_tracepoint(int num);
breakpoint *get_tracepoint_by_number_on_target(int num);
// One tracepoint number read from *ARG (a number list element with
// MULTI_P); with OPTIONAL_P an empty argument means the last tracepoint.
// Null, with the reason printed, when none results.
breakpoint *get_tracepoint_by_number(char **arg, int multi_p, int optional_p);
// In chain order; empty when there are none.
std::vector<breakpoint *> all_tracepoints(void);
std::vector<breakpoint *> static_tracepoints_here(CORE_ADDR addr);
// Whether ARG is a "-m MARKER_ID" location.
int is_marker_spec(const char *arg);
// The locations of "-m MARKER_ID"; *ARG moves past the id.
std::vector<symtab_and_line> decode_static_tracepoint_spec(char **arg);
// Null when the creation failed.
breakpoint *create_tracepoint_from_upload(uploaded_tp *utp);

void trace_command(char *arg, int from_tty);
void ftrace_command(char *arg, int from_tty);
void strace_command(char *arg, int from_tty);
void trace_pass_command(char *args, int from_tty);
void tracepoints_info(char *args, int from_tty);
void delete_trace_command(char *arg, int from_tty);
void enable_trace_command(char *args, int from_tty);
void disable_trace_command(char *args, int from_tty);
// Registered by the breakpoint module with its "save" commands.
void save_tracepoints_command(char *args, int from_tty);

// ---- Actions and collection ----

// Collected by every tracepoint as if its list began "collect " + this;
// never null.
extern char *default_collect;
// The "default collect" line of the listings.
void default_collect_info(void);
void trace_actions_command(char *args, int from_tty);
// Checks one action line for tracepoint T; may set its step count.
void validate_actionline(char **line, breakpoint *t);
// The per-line validator of the command-list reader (CLOSURE is the
// tracepoint).
void check_tracepoint_command(char *line, void *closure);
// The action strings for one location of T: what is collected at the hit
// and at each step; an empty list sends nothing.
void encode_actions(breakpoint *t, bp_location *loc, std::vector<std::string> *hit,
                    std::vector<std::string> *stepping);

// ---- Trace experiments and frames ----

enum trace_stop_reason {
  trace_stop_reason_unknown,
  trace_never_run,
  tstop_command,
  trace_buffer_full,
  trace_disconnected,
  tracepoint_passcount,
  tracepoint_error
};

// The names status texts give the stop reasons, indexed by them.
extern const char *const stop_reason_names[];

// The current run as the target last reported it.
struct trace_status {
  int from_file;
  int running_known;
  int running;
  enum trace_stop_reason stop_reason;
  int stopping_tracepoint; // target number
  char *error_desc;        // owned
  int traceframe_count;    // -1 unknown, as are the three below
  int traceframes_created;
  int buffer_size;
  int buffer_free;
  int disconnected_tracing;
  int circular_buffer;
};

enum trace_find_type { tfind_number, tfind_pc, tfind_tp, tfind_range, tfind_outside };

trace_status *current_trace_status(void);
void start_tracing(void);
void stop_tracing(void);
// The status as machine-interface fields.
void trace_status_mi(int on_stop);
// -1 when no trace frame is selected.
int get_traceframe_number(void);
// Selects frame NUM on the target, quietly.
void set_traceframe_number(int num);
cleanup *make_cleanup_restore_current_traceframe(void);
// Before the target is left: asks about a run going on.
void disconnect_tracing(int from_tty);
// The layer that found the trace frames has left the stack: none of its
// frames is selected any more, and neither its run nor its file is seen.
void trace_target_gone(void);
void tfind_1(enum trace_find_type type, int num, ULONGEST addr1, ULONGEST addr2, int from_tty);
// The debugger's number of the selected frame's tracepoint (-1 none).
int get_tracepoint_number(void);
// The commands, for front ends that offer them under their own names.
void trace_start_command(char *args, int from_tty);
void trace_stop_command(char *args, int from_tty);
void trace_status_command(char *args, int from_tty);
void trace_find_command(char *args, int from_tty);
void trace_find_line_command(char *args, int from_tty);
void trace_dump_command(char *args, int from_tty);
void scope_info(char *args, int from_tty);

// ---- Trace files ----

// Writes the target's trace data to FILENAME, or with TARGET_DOES_SAVE
// asks the target to write it on its own side.
void trace_save(const char *filename, int target_does_save);
// "tsave [-r] FILE".
void trace_save_command(char *args, int from_tty);

#endif
