// Tracing on the target: trace state variables (named 64-bit integers that
// agent expressions read, set and record during a run).
#ifndef KVT_TRACEPOINT_TRACEPOINT_H
#define KVT_TRACEPOINT_TRACEPOINT_H

#include <string>
#include <vector>

#include "kvt/format.h"

struct ui_file;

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

#endif
