// Trace state variables: the list, the commands that define, delete and
// list them, their lines in a saved script, and the merge with what a
// target reports.
#include "kvt/tracepoint/tracepoint.h"

#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/completer.h"
#include "kvt/lang/expression.h"
#include "kvt/format.h"
#include "kvt/frame/inline-frame.h"
#include "kvt/breakpoint/breakpoint.h"
#include "kvt/infrun/infrun.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symfile.h"
#include "kvt/target/target.h"
#include "kvt/top.h"
#include "kvt/ui-out.h"
#include "kvt/value/value.h"

// Keeps the trace state variables in one vector and serves the commands that define, delete, list
// and save them. The define command and the upload merge look a variable up by name and append it
// when it is new; both steps hand out pointers into the vector, which hold until it next grows or
// loses an element. For variables a target reports, get_uploaded_tsv builds a linked list record
// by record, and merge_uploaded_trace_state_variables matches that list by name, renumbers the
// vector and frees the list. _initialize_tracepoint registers the commands.
std::vector<trace_state_variable> tvariables;

namespace {

// Numbers are never reused, not even after a deletion.
int next_tsv_number = 1;

// A run is going on or a trace frame is selected.
bool trace_data_expected(void) {
  return current_trace_status()->running || get_traceframe_number() != -1;
}

// Parses the argument as an ordinary expression and accepts two shapes: a bare $NAME, which leaves
// the initial value at 0, and $NAME = EXPR. Defining a name that exists changes its initial value
// and keeps its number.
void trace_variable_command(char *args, int) {
  if (args == nullptr)
    error_no_arg(_("trace state variable name"));
  expression *expr = parse_expression(args);
  cleanup *old_chain = make_cleanup_free_expression(expr);
  if (expr->nelts == 0)
    error(_("No expression?"));

  const char *name = nullptr;
  LONGEST initval = 0;
  // An operator stands ahead of its operands in elts, and a variable's record takes three slots. A
  // length of 3 therefore means that nothing but the name was given, while in an assignment the
  // record fills slots 1 to 3 with the variable in slot 2.
  if (expr->elts[0].opcode == OP_INTERNALVAR && expr->nelts == 3)
    name = internalvar_name(expr->elts[1].internalvar);
  else if (expr->elts[0].opcode == BINOP_ASSIGN && expr->elts[1].opcode == OP_INTERNALVAR) {
    name = internalvar_name(expr->elts[2].internalvar);
    // The right side starts after the assignment's slot and the
    // variable's record.
    initval = value_as_long(evaluate_subexpression_type(expr, 4));
  } else
    error(_("Syntax must be $NAME [ = EXPR ]"));

  if (name == nullptr)
    error(_("No name given"));
  if (*name == '\0')
    error(_("Must supply a non-empty variable name"));

  trace_state_variable *tsv = find_trace_state_variable(name);
  if (tsv != nullptr) {
    tsv->initial = initval;
    printf_filtered(_("Trace state variable $%s now has initial value %s.\n"), tsv->name.c_str(),
                    plongest(tsv->initial));
  } else {
    tsv = create_trace_state_variable(name);
    tsv->initial = initval;
    printf_filtered(_("Trace state variable $%s created, with initial value %s.\n"),
                    tsv->name.c_str(), plongest(tsv->initial));
  }
  // The variable holds its own copy of the name, so the expression is no longer needed.
  do_cleanups(old_chain);
}

// With no argument it asks first and then empties the vector. Otherwise each word is handled by
// itself: in "$a b $c" the word b gets a warning, while a and c are still deleted.
void delete_trace_variable_command(char *args, int) {
  dont_repeat();
  if (args == nullptr) {
    if (query(_("Delete all trace state variables? ")))
      tvariables.clear();
    return;
  }
  char **argv = kvt_buildargv(args);
  cleanup *back = make_cleanup_freeargv(argv);
  for (char **arg = argv; *arg != nullptr; arg++) {
    // Names are stored without the "$", hence the + 1.
    if (**arg == '$')
      delete_trace_state_variable(*arg + 1);
    else
      warning(_("Name \"%s\" not prefixed with '$', ignoring"), *arg);
  }
  do_cleanups(back);
}

void tvariables_info(char *, int) { tvariables_info_1(); }

// Matches by name alone; the target's number plays no part. A variable the target left unnamed
// matches nothing.
trace_state_variable *find_matching_tsv(const uploaded_tsv *utsv) {
  if (utsv->name == nullptr)
    return nullptr;
  return find_trace_state_variable(utsv->name);
}

// Any length of uploaded name is kept whole.
trace_state_variable *create_tsv_from_upload(const uploaded_tsv *utsv) {
  std::string base = utsv->name != nullptr ? utsv->name : "__tsv";
  std::string name = utsv->name != nullptr ? base : base + "_0";
  int try_num = utsv->name != nullptr ? 0 : 1;
  // A nameless variable starts as __tsv_0 and goes on to __tsv_1, __tsv_2 until one is free. A
  // given name is tried as it stands and then with _0, _1 and so on.
  while (find_trace_state_variable(name.c_str()) != nullptr)
    name = base + "_" + std::to_string(try_num++);
  // The number assigned here is provisional: the merge overwrites it with the target's.
  trace_state_variable *tsv = create_trace_state_variable(name.c_str());
  tsv->initial = utsv->initial;
  tsv->is_builtin = utsv->is_builtin;
  return tsv;
}

} // namespace

// Appends without looking for the name, so callers check for a duplicate first.
trace_state_variable *create_trace_state_variable(const char *name) {
  trace_state_variable tsv;
  tsv.name = name;
  tsv.number = next_tsv_number++;
  tvariables.push_back(tsv);
  return &tvariables.back();
}

trace_state_variable *find_trace_state_variable(const char *name) {
  for (trace_state_variable &tsv : tvariables)
    if (tsv.name == name)
      return &tsv;
  return nullptr;
}

// An unknown name gives a warning and changes nothing. As the last element may move into the gap,
// a loop over the vector that calls this must look at the same index again.
void delete_trace_state_variable(const char *name) {
  for (size_t i = 0; i < tvariables.size(); i++)
    if (tvariables[i].name == name) {
      // The last one takes the deleted one's place.
      tvariables[i] = std::move(tvariables.back());
      tvariables.pop_back();
      return;
    }
  warning(_("No trace variable named \"$%s\", not deleting"), name);
}

// Asks the target for the values in a first pass, before the table is opened, and stores them in
// the variables. With no variables the command line gets a message, but the machine interface
// still gets a table, with zero rows.
void tvariables_info_1(void) {
  if (tvariables.empty() && !ui_out_is_mi_like_p(uiout)) {
    printf_filtered(_("No trace state variables.\n"));
    return;
  }
  for (trace_state_variable &tsv : tvariables)
    tsv.current_known = current_target.to_get_trace_state_variable_value(tsv.number, &tsv.current);

  cleanup *back = make_cleanup_ui_out_table_begin_end(uiout, 3, static_cast<int>(tvariables.size()),
                                                      "trace-variables");
  ui_out_table_header(uiout, 15, ui_left, "name", "Name");
  ui_out_table_header(uiout, 11, ui_left, "initial", "Initial");
  ui_out_table_header(uiout, 11, ui_left, "current", "Current");
  ui_out_table_body(uiout);
  for (const trace_state_variable &tsv : tvariables) {
    cleanup *row = make_cleanup_ui_out_tuple_begin_end(uiout, "variable");
    std::string name = "$" + tsv.name;
    ui_out_field_string(uiout, "name", name.c_str());
    ui_out_field_string(uiout, "initial", plongest(tsv.initial));
    // When the value is not known, the machine interface gets no "current" field at all, and the
    // command line gets a placeholder chosen by trace_data_expected.
    if (tsv.current_known)
      ui_out_field_string(uiout, "current", plongest(tsv.current));
    else if (!ui_out_is_mi_like_p(uiout))
      ui_out_field_string(uiout, "current",
                          trace_data_expected() ? "<unknown>" : "<undefined>");
    ui_out_text(uiout, "\n");
    // Closes this row before the next one opens; the table stays open until the loop is done.
    do_cleanups(row);
  }
  do_cleanups(back);
}

// Writes lines that trace_variable_command can read back. It takes 0 for a bare name, so a zero is
// left out: 0 gives "tvariable $n", 5 gives "tvariable $n = 5".
void save_trace_state_variables(ui_file *fp) {
  for (const trace_state_variable &tsv : tvariables) {
    fprintf_filtered(fp, "tvariable $%s", tsv.name.c_str());
    if (tsv.initial != 0)
      fprintf_filtered(fp, " = %s", plongest(tsv.initial));
    fprintf_filtered(fp, "\n");
  }
}

uploaded_tsv *get_uploaded_tsv(int number, uploaded_tsv **list) {
  for (uploaded_tsv *u = *list; u != nullptr; u = u->next)
    if (u->number == number)
      return u;
  // Zeroing leaves name null and initial 0 until the caller fills them in. The list owns the
  // record.
  uploaded_tsv *u = static_cast<uploaded_tsv *>(xzalloc(sizeof(uploaded_tsv)));
  u->number = number;
  u->next = *list;
  *list = u;
  return u;
}

// Leaves *LIST null, so a second call does nothing.
void free_uploaded_tsvs(uploaded_tsv **list) {
  while (*list != nullptr) {
    // Must be read before the record that holds it is freed.
    uploaded_tsv *next = (*list)->next;
    xfree((*list)->name);
    xfree(*list);
    *list = next;
  }
}

// A variable matched by name takes the target's number but keeps its own initial value. With a, b
// and c defined here and a target reporting b as 5 and d as 7, b becomes 5, d is created as 7, and
// a and c end up as 8 and 9.
void merge_uploaded_trace_state_variables(uploaded_tsv **uploaded) {
  // The list goes whether or not every variable could be taken.
  cleanup *old_chain = make_cleanup(
      [](void *p) { free_uploaded_tsvs(static_cast<uploaded_tsv **>(p)); }, uploaded);
  // Zero marks a variable that no uploaded record has claimed; the last loop looks for it.
  for (trace_state_variable &tsv : tvariables)
    tsv.number = 0;
  for (uploaded_tsv *utsv = *uploaded; utsv != nullptr; utsv = utsv->next) {
    trace_state_variable *tsv = find_matching_tsv(utsv);
    if (tsv != nullptr) {
      if (info_verbose)
        printf_filtered(_("Assuming trace state variable $%s is same as target's variable %d.\n"),
                        tsv->name.c_str(), utsv->number);
    } else {
      tsv = create_tsv_from_upload(utsv);
      if (info_verbose)
        printf_filtered(_("Created trace state variable $%s for target's variable %d.\n"),
                        tsv->name.c_str(), utsv->number);
    }
    tsv->number = utsv->number;
  }
  // Variables the target does not know get numbers above all it does.
  int highest = 0;
  for (const trace_state_variable &tsv : tvariables)
    highest = std::max(highest, tsv.number);
  for (trace_state_variable &tsv : tvariables)
    if (tsv.number == 0)
      tsv.number = ++highest;
  do_cleanups(old_chain);
}

void add_tracepoint_definition_commands(void);
void add_tracepoint_action_commands(void);
void add_tracepoint_run_commands(void);
void add_tracepoint_marker_commands(void);
void add_tracefile_commands(void);

void _initialize_tracepoint(void) {
  add_tracepoint_definition_commands();
  add_tracepoint_action_commands();
  add_tracepoint_run_commands();
  add_tracepoint_marker_commands();
  add_tracefile_commands();
  cmd_list_element *c = add_com("tvariable", class_trace, trace_variable_command,
          _("Define a trace state variable.\n"
            "Argument is a $-prefixed name, optionally followed\n"
            "by '=' and an expression that sets the initial value\n"
            "at the start of tracing."));
  set_cmd_completer(c, expression_completer);
  // Goes on deletelist, so the word tvariable can define a variable by itself and delete one as a
  // subcommand.
  add_cmd("tvariable", class_trace, delete_trace_variable_command,
          _("Delete one or more trace state variables.\n"
            "Arguments are the names of the variables to delete.\n"
            "If no arguments are supplied, delete all variables."),
          &deletelist);
  add_info("tvariables", tvariables_info,
           _("Status of trace state variables and their values.\n"));
}
