// Tracepoint definitions: the commands that make, count, list, delete,
// enable and save tracepoints, the static-marker location form, the
// lookups the rest of tracing uses, and tracepoints made from what a target
// or a trace file reports.
#include <cctype>
#include <climits>
#include <memory>
#include <cstring>

#include "kvt/arch/kvtarch.h"
#include "kvt/breakpoint/bp-internal.h"
#include "kvt/breakpoint/breakpoint.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/cli/cli-script.h"
#include "kvt/completer.h"
#include "kvt/exceptions.h"
#include "kvt/frame/frame.h"
#include "kvt/lang/expression.h"
#include "kvt/observer.h"
#include "kvt/format.h"
#include "kvt/frame/inline-frame.h"
#include "kvt/infrun/infrun.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symfile.h"
#include "kvt/target/target.h"
#include "kvt/top.h"
#include "kvt/tracepoint/tracepoint.h"
#include "kvt/ui-out.h"
#include "kvt/utils.h"
#include "kvt/value/value.h"

// Turns user commands and uploaded descriptions into tracepoints, which live in the same table as
// ordinary breakpoints and are picked out with is_tracepoint. Both creation paths go through
// create_breakpoint and then copy breakpoint_count into tracepoint_count, the number used when a
// later command names no tracepoint. For uploads, pieces are first gathered into a linked list of
// records by get_uploaded_tp; create_tracepoint_from_upload then turns one record into a
// tracepoint, and free_uploaded_tps releases the list. Pass counts from either source are set by
// trace_pass_command.
int tracepoint_count;

// Keeps the counter and the $tpnum convenience variable in step. Assigning tracepoint_count
// directly would leave $tpnum showing an older number.
void set_tracepoint_count(int num) {
  tracepoint_count = num;
  set_internalvar_integer(lookup_internalvar("tpnum"), num);
}

// Tracepoints draw their numbers from the same sequence as breakpoints, so a number alone does not
// prove the kind. If 1 is a breakpoint and 2 a tracepoint, asking for 1 gives nullptr.
breakpoint *get_tracepoint(int num) {
  breakpoint *t;
  ALL_BREAKPOINTS(t)
  if (is_tracepoint(t) && t->number == num)
    return t;
  return nullptr;
}

// Matches the number the target uses, which is held apart from the user-visible number that
// get_tracepoint compares. The two must not be mixed when calling these lookups.
breakpoint *get_tracepoint_by_number_on_target(int num) {
  breakpoint *t;
  ALL_BREAKPOINTS(t)
  if (is_tracepoint(t) && t->number_on_target == num)
    return t;
  return nullptr;
}

// Parses one number from *arg, advancing it, and looks the tracepoint up. With no text left,
// optional_p selects the latest tracepoint, while a zero optional_p raises an error. A bad or
// unknown number only prints a message and yields nullptr, so callers must test the result and can
// carry on with the next number.
breakpoint *get_tracepoint_by_number(char **arg, int multi_p, int optional_p) {
  // Saved before parsing because get_number and get_number_or_range move *arg; the message below
  // quotes the text from where it started.
  const char *instring = arg != nullptr ? *arg : nullptr;
  int tpnum;
  if (arg == nullptr || *arg == nullptr || **arg == '\0') {
    if (!optional_p)
      error_no_arg(_("tracepoint number"));
    tpnum = tracepoint_count;
  } else {
    tpnum = multi_p ? get_number_or_range(arg) : get_number(arg);
  }
  // Also reached without any bad text: before the first tracepoint is made tracepoint_count is 0,
  // so an omitted number lands here and gets the second message.
  if (tpnum <= 0) {
    if (instring != nullptr && *instring != '\0')
      printf_filtered(_("bad tracepoint number at or near '%s'\n"), instring);
    else
      printf_filtered(_("Tracepoint argument missing and no previous tracepoint\n"));
    return nullptr;
  }
  if (breakpoint *t = get_tracepoint(tpnum))
    return t;
  printf_unfiltered(_("No tracepoint number %d.\n"), tpnum);
  return nullptr;
}

// Returns a snapshot of pointers, not owned by the caller. Deleting a tracepoint leaves its entry
// in an earlier snapshot dangling.
std::vector<breakpoint *> all_tracepoints(void) {
  std::vector<breakpoint *> out;
  breakpoint *t;
  ALL_BREAKPOINTS(t)
  if (is_tracepoint(t))
    out.push_back(t);
  return out;
}

std::vector<breakpoint *> static_tracepoints_here(CORE_ADDR addr) {
  std::vector<breakpoint *> out;
  breakpoint *b;
  ALL_BREAKPOINTS(b)
  if (b->type == bp_static_tracepoint)
    for (bp_location *loc = b->loc; loc != nullptr; loc = loc->next)
      if (loc->address == addr) {
        out.push_back(b);
        // One matching location is enough. Going on would list the same tracepoint twice if two of
        // its locations had this address.
        break;
      }
  return out;
}

// ---- Creation ----

int is_marker_spec(const char *arg) {
  // The blank after "-m" is required, so "-main" and a bare "-m" are not marker forms.
  // decode_static_tracepoint_spec depends on this when it skips three characters.
  return arg != nullptr && strncmp(arg, "-m", 2) == 0 && (arg[2] == ' ' || arg[2] == '\t');
}

// Expects text that is_marker_spec accepts. Given "-m foo if x", it looks up "foo" and leaves
// *arg_p at " if x" for the caller to go on parsing. One marker name can match several markers,
// and each gives its own entry. When none match, the error leaves *arg_p unmoved.
std::vector<symtab_and_line> decode_static_tracepoint_spec(char **arg_p) {
  char *p = *arg_p + 3;
  while (*p == ' ' || *p == '\t')
    p++;
  char *endp = p;
  while (*endp != '\0' && *endp != ' ' && *endp != '\t')
    endp++;
  std::string marker_str(p, endp);
  std::unique_ptr<static_tracepoint_marker_vector> markers(
      current_target.to_static_tracepoint_markers_by_strid(marker_str.c_str()));
  if (markers == nullptr || markers->empty())
    error(_("No known static tracepoint marker named %s"), marker_str.c_str());
  std::vector<symtab_and_line> sals;
  for (const static_tracepoint_marker &m : *markers) {
    symtab_and_line sal = find_pc_line(m.address, 0);
    // The line lookup supplies file and line, but its pc need not be the marker's own address. The
    // exact address is put back and marked explicit so the tracepoint lands on the marker and not
    // at the start of the line.
    sal.pc = m.address;
    sal.explicit_pc = 1;
    sals.push_back(sal);
  }
  *arg_p = endp;
  return sals;
}

namespace {

int create_trace_kind(char *arg, int from_tty, enum bptype kind) {
  if (create_breakpoint(get_current_arch(), arg, nullptr, 0, 1, 0, kind, 0, pending_break_support,
                        nullptr, from_tty, 1, 0)) {
    // Done only on success, so a failed command leaves $tpnum at the last tracepoint really made.
    set_tracepoint_count(breakpoint_count);
    return 1;
  }
  return 0;
}

} // namespace

void trace_command(char *arg, int from_tty) { create_trace_kind(arg, from_tty, bp_tracepoint); }
void ftrace_command(char *arg, int from_tty) {
  create_trace_kind(arg, from_tty, bp_fast_tracepoint);
}
void strace_command(char *arg, int from_tty) {
  create_trace_kind(arg, from_tty, bp_static_tracepoint);
}

// ---- passcount ----

namespace {

void set_pass_count(breakpoint *t, int count, int from_tty) {
  t->pass_count = count;
  observer_notify_tracepoint_modified(t->number);
  if (from_tty)
    printf_filtered(_("Setting tracepoint %d's passcount to %d\n"), t->number, count);
}

} // namespace

// Reads the count first, then "all", a list of numbers, or nothing for the latest tracepoint. For
// "5 2 4", count becomes 5 and tracepoints 2 and 4 are set in turn. create_tracepoint_from_upload
// builds text in this same form, so a change of syntax must be made there too.
void trace_pass_command(char *args, int from_tty) {
  if (args == nullptr || *args == '\0')
    error(_("passcount command requires an argument (count + optional TP num)"));
  // Bound like the unsigned count it is stored as: a long run of digits
  // is the largest count, not a wrapped one.
  unsigned long count = strtoul(args, &args, 10);
  // For example, 3000000000 becomes 2147483647, which the casts to int below can hold.
  if (count > INT_MAX)
    count = INT_MAX;
  while (*args != '\0' && isspace(static_cast<unsigned char>(*args)))
    args++;
  if (strncasecmp(args, "all", 3) == 0) {
    // Nothing may follow the word: "all" with any further character, even a space, is refused
    // before a single tracepoint changes.
    args += 3;
    if (*args != '\0')
      error(_("Junk at end of arguments."));
    for (breakpoint *t : all_tracepoints())
      set_pass_count(t, static_cast<int>(count), from_tty);
    return;
  }
  // Clears range state left by an earlier command, since get_tracepoint_by_number is called below
  // with multi_p set and parses through get_number_or_range.
  reset_number_range();
  // Only this first call may fall back to the latest tracepoint, for a command that gives just a
  // count. Calls in the loop happen only while text remains. An unknown number gives nullptr and
  // is skipped without stopping the rest.
  breakpoint *t = get_tracepoint_by_number(&args, 1, 1);
  for (;;) {
    if (t != nullptr)
      set_pass_count(t, static_cast<int>(count), from_tty);
    if (*args == '\0')
      break;
    t = get_tracepoint_by_number(&args, 1, 0);
  }
}

// ---- Listing, deletion, enabling ----

void tracepoints_info(char *args, int) {
  // -1 stands for "list them all". The argument is evaluated as an expression, so $tpnum works as
  // well as a literal number.
  int num = -1;
  if (args != nullptr && *args != '\0')
    num = static_cast<int>(parse_and_eval_long(args));
  // A zero result means nothing was listed, and the message depends on whether one number was
  // asked for. The default collect information follows in either case.
  if (breakpoint_1(num, 0, is_tracepoint) == 0) {
    if (num == -1)
      ui_out_message(uiout, 0, "No tracepoints.\n");
    else
      ui_out_message(uiout, 0, "No tracepoint number %d.\n", num);
  }
  default_collect_info();
}

void delete_trace_command(char *arg, int from_tty) {
  dont_repeat();
  if (arg != nullptr && *arg != '\0') {
    map_breakpoint_numbers(arg, [](breakpoint *b, void *) { delete_breakpoint(b); }, nullptr);
    return;
  }
  // Tracepoints with negative numbers are left out of both this check and the deletion below.
  // Interactive use asks for confirmation only if there is something to delete, and returns
  // quietly otherwise; non-interactive use deletes without asking.
  int any = 0;
  breakpoint *b, *tmp;
  ALL_BREAKPOINTS(b)
  if (is_tracepoint(b) && b->number >= 0) {
    any = 1;
    break;
  }
  if (from_tty && !(any && query(_("Delete all tracepoints? "))))
    return;
  // The safe form of the loop is needed because delete_breakpoint removes the entry the loop is
  // standing on.
  ALL_BREAKPOINTS_SAFE(b, tmp)
  if (is_tracepoint(b) && b->number >= 0)
    delete_breakpoint(b);
}

void enable_trace_command(char *args, int from_tty) { enable_command(args, from_tty); }
void disable_trace_command(char *args, int from_tty) { disable_command(args, from_tty); }

void save_tracepoints_command(char *args, int from_tty) {
  save_breakpoints(args, from_tty, is_tracepoint);
}

// ---- From an upload ----

uploaded_tp *get_uploaded_tp(int number, ULONGEST address, uploaded_tp **list) {
  for (uploaded_tp *u = *list; u != nullptr; u = u->next)
    if (u->number == number && u->address == address)
      return u;
  uploaded_tp *u = new uploaded_tp{};
  u->number = number;
  u->address = address;
  // Pieces that come without their "T" piece describe a plain tracepoint,
  // never a record of no breakpoint kind.
  u->kind = bp_tracepoint;
  u->next = *list;
  *list = u;
  return u;
}

void free_uploaded_tps(uploaded_tp **list) {
  while (*list != nullptr) {
    // Read before the record is deleted, as the link lives inside it. The list head ends up null,
    // so the list can be filled again.
    uploaded_tp *next = (*list)->next;
    xfree((*list)->condition_hex);
    xfree((*list)->location_text);
    xfree((*list)->condition_text);
    delete *list;
    *list = next;
  }
}

namespace {

// The stored command lines of the upload being made, one by one.
const std::vector<std::string> *uploaded_lines;
// Index of the next line to hand out; it must be reset to 0 for each upload, together with
// uploaded_lines.
size_t next_uploaded_line;
std::string uploaded_line;

// Line source for read_command_lines_1, with nullptr marking the end. The pointer refers to
// uploaded_line, a copy, so it holds only until the next call, and writing through it leaves the
// stored commands untouched.
char *read_uploaded_action(void) {
  if (uploaded_lines == nullptr || next_uploaded_line >= uploaded_lines->size())
    return nullptr;
  uploaded_line = (*uploaded_lines)[next_uploaded_line++];
  return uploaded_line.data();
}

} // namespace

// Returns the new tracepoint, or nullptr if it could not be made. Its number comes from the local
// sequence and may differ from utp->number. Conditions and actions that lack source text are
// dropped with a warning, and the tracepoint is still made.
breakpoint *create_tracepoint_from_upload(uploaded_tp *utp) {
  std::string addr_str;
  if (utp->location_text != nullptr) {
    addr_str = utp->location_text;
  } else {
    warning(_("Uploaded tracepoint %d has no source location, using raw address"), utp->number);
    addr_str = std::string("*") + hex_string(static_cast<LONGEST>(utp->address));
  }
  if (utp->condition_hex != nullptr && utp->condition_text == nullptr)
    warning(_("Uploaded tracepoint %d condition has no source form, ignoring it"), utp->number);

  // Failure shows up in two ways, a caught error or a zero result, so both are tested afterwards.
  // Catching the error here lets the marker fallback run.
  int made = 0;
  kvt_exception e = kvt_catch(uiout, mask_error, [&] {
    made = create_breakpoint(get_current_arch(), addr_str.data(), utp->condition_text, -1, 0, 0,
                             static_cast<enum bptype>(utp->kind), 0, pending_break_support,
                             nullptr, 0, utp->enabled, 0);
  });
  // A marker can only be found on a target that lists markers (not in a
  // trace file): the static tracepoint is made at its address instead.
  if ((e.reason < 0 || !made) && utp->kind == bp_static_tracepoint &&
      utp->location_text != nullptr && is_marker_spec(utp->location_text)) {
    warning(_("Uploaded tracepoint %d marker not found, using raw address"), utp->number);
    addr_str = std::string("*") + hex_string(static_cast<LONGEST>(utp->address));
    e = kvt_catch(uiout, mask_error, [&] {
      made = create_breakpoint(get_current_arch(), addr_str.data(), utp->condition_text, -1, 0,
                               0, static_cast<enum bptype>(utp->kind), 0, pending_break_support,
                               nullptr, 0, utp->enabled, 0);
    });
  }
  if (e.reason < 0 || !made)
    return nullptr;

  // Must come before the lookup, which finds the new tracepoint through tracepoint_count.
  set_tracepoint_count(breakpoint_count);
  breakpoint *tp = get_tracepoint(tracepoint_count);
  if (tp == nullptr)
    internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), __func__,
                   "tp != NULL");
  // The step count comes with the definition, not from re-reading the
  // commands: without it a second merge of the same definition would not
  // find this tracepoint again.
  tp->step_count = utp->steps;
  if (utp->passes > 0) {
    // With passes 5 and tracepoint 7 this makes "5 7". Zero passes sends no command, and from_tty
    // of 0 keeps it silent.
    std::string buf = std::to_string(utp->passes) + " " + std::to_string(tp->number);
    trace_pass_command(buf.data(), 0);
  }
  if (!utp->command_texts.empty()) {
    uploaded_lines = &utp->command_texts;
    next_uploaded_line = 0;
    command_line *cmd_list = read_command_lines_1(read_uploaded_action, 1, nullptr, nullptr);
    uploaded_lines = nullptr;
    breakpoint_set_commands(tp, cmd_list);
  } else if (!utp->hit_actions.empty() || !utp->stepping_actions.empty()) {
    warning(_("Uploaded tracepoint %d actions have no source form, ignoring them"), utp->number);
  }
  return tp;
}

// ---- Registration ----

namespace {

const char trace_args_help[] =
    "LOCATION may be a line number, function name, or \"*\" and an address.\n"
    "If a line number is specified, trace at start of code for that line.\n"
    "If a function is specified, trace at start of code for that function.\n"
    "If an address is specified, trace at that exact address.\n"
    "With no LOCATION, uses current execution address of the selected\n"
    "stack frame.\n"
    "\n"
    "THREADNUM is the number from \"info threads\".\n"
    "CONDITION is a boolean expression.\n"
    "\n"
    "Do \"help breakpoints\" for info on other commands dealing with breakpoints.\n"
    "Do \"help tracepoints\" for info on other tracepoint commands.";

// Kept at namespace scope because add_com is given c_str() pointers, which would dangle if these
// strings were local to the registration function.
std::string trace_doc, ftrace_doc, strace_doc;

} // namespace

void add_tracepoint_definition_commands(void) {
  trace_doc = std::string("Set a tracepoint at specified line or function.\n"
                          "trace [LOCATION] [thread THREADNUM] [if CONDITION]\n") +
              trace_args_help;
  ftrace_doc = std::string("Set a fast tracepoint at specified line or function.\n"
                           "ftrace [LOCATION] [thread THREADNUM] [if CONDITION]\n") +
               trace_args_help;
  strace_doc =
      "Set a static tracepoint at specified line, function or marker.\n"
      "\n"
      "strace [LOCATION] [if CONDITION]\n"
      "LOCATION may be a line number, function name, \"*\" and an address,\n"
      "or -m MARKER_ID.\n"
      "If a line number is specified, probe the marker at start of code\n"
      "for that line.  If a function is specified, probe the marker at start\n"
      "of code for that function.  If an address is specified, probe the marker\n"
      "at that exact address.  If a marker id is specified, probe the marker\n"
      "with that name.  With no LOCATION, uses current execution address of\n"
      "the selected stack frame.\n"
      "Static tracepoints accept an extra collect action -- ``collect $_sdata''.\n"
      "This collects arbitrary user data passed in the probe point call to the\n"
      "tracing library.  You can inspect it when analyzing the trace buffer,\n"
      "by printing the $_sdata variable like any other convenience variable.\n"
      "\n"
      "CONDITION is a boolean expression.\n"
      "\n"
      "Multiple tracepoints at one place are permitted, and useful if their\n"
      "conditions are different.\n"
      "\n"
      "Do \"help breakpoints\" for info on other commands dealing with breakpoints.\n"
      "Do \"help tracepoints\" for info on other tracepoint commands.";

  cmd_list_element *c = add_com("trace", class_breakpoint, trace_command, trace_doc.c_str());
  set_cmd_completer(c, location_completer);
  add_com_alias("tp", "trace", class_alias, 0);
  add_com_alias("tr", "trace", class_alias, 1);
  add_com_alias("tra", "trace", class_alias, 1);
  add_com_alias("trac", "trace", class_alias, 1);
  c = add_com("ftrace", class_breakpoint, ftrace_command, ftrace_doc.c_str());
  set_cmd_completer(c, location_completer);
  c = add_com("strace", class_breakpoint, strace_command, strace_doc.c_str());
  set_cmd_completer(c, location_completer);

  add_info("tracepoints", tracepoints_info,
           _("Status of tracepoints, or tracepoint number NUMBER.\n"
             "Convenience variable \"$tpnum\" contains the number of the\n"
             "last tracepoint set."));
  add_info_alias("tp", "tracepoints", 1);

  add_cmd("tracepoints", class_trace, delete_trace_command,
          _("Delete specified tracepoints.\n"
            "Arguments are tracepoint numbers, separated by spaces.\n"
            "No argument means delete all tracepoints."),
          &deletelist);
  c = add_cmd("tracepoints", class_trace, disable_trace_command,
              _("Disable specified tracepoints.\n"
                "Arguments are tracepoint numbers, separated by spaces.\n"
                "No argument means disable all tracepoints."),
              &disablelist);
  // The handle returned by add_cmd is needed here to mark the command deprecated, with plain
  // "disable" as the replacement; "enable" is treated likewise below.
  deprecate_cmd(c, "disable");
  c = add_cmd("tracepoints", class_trace, enable_trace_command,
              _("Enable specified tracepoints.\n"
                "Arguments are tracepoint numbers, separated by spaces.\n"
                "No argument means enable all tracepoints."),
              &enablelist);
  deprecate_cmd(c, "enable");

  add_com("passcount", class_trace, trace_pass_command,
          _("Set the passcount for a tracepoint.\n"
            "The trace will end when the tracepoint has been passed 'count' times.\n"
            "Usage: passcount COUNT TPNUM, where TPNUM may also be \"all\";\n"
            "if TPNUM is omitted, passcount refers to the last tracepoint defined."));
  tracepoint_count = 0;
}
