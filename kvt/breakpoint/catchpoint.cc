// Catchpoints: stops at events of the program rather than at addresses: a
// fork, vfork or exec, a system call, and a C++ exception thrown or caught
// (a breakpoint on the run time's entry for the event).  "catch" and
// "tcatch" make them; each kind brings its own insertion, hit test, stop
// message, listing row, announcement and saved form.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kvt/annotate.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/breakpoint/bp-internal.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/completer.h"
#include "kvt/exceptions.h"
#include "kvt/infrun/infrun.h"
#include "kvt/lang/language.h"
#include "kvt/observer.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/inferior.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target.h"
#include "kvt/tdesc/xml-syscall.h"
#include "kvt/ui-file.h"
#include "kvt/ui-out.h"
#include "kvt/utils.h"

// The handler's context values: which prefix the subcommand was reached by.
enum { CATCH_PERMANENT = 0, CATCH_TEMPORARY = 1 };
// The fork subcommands tell the kind and the permanence apart in one value.
enum { CATCH_TEMP_FORK, CATCH_TEMP_VFORK, CATCH_PERM_FORK, CATCH_PERM_VFORK };
// Chooses which C++ run-time function an exception catchpoint is set on. The value is not stored
// in the breakpoint; later code works it out again from the breakpoint's address text.
enum exception_event_kind { EX_EVENT_THROW, EX_EVENT_CATCH };

// The subcommand tables of "catch" and "tcatch". add_catch_command enters each event in both, so
// the two prefixes accept the same events.
static cmd_list_element *catch_cmdlist;
static cmd_list_element *tcatch_cmdlist;

// ---- Argument parsing ----

static void ep_skip_leading_whitespace(char **s) {
  // Both levels may be null: a command typed without arguments hands over a null string, which the
  // parsers below pass through untouched.
  if (s == nullptr || *s == nullptr)
    return;
  while (isspace(static_cast<unsigned char>(**s)))
    (*s)++;
}

// An "if" clause: the condition text, the pointer moved to the end.
static char *ep_parse_optional_if_clause(char **arg) {
  // Index 2 is read only once "if" has matched, so it is at worst the terminator. White space must
  // follow the keyword: "if x > 1" gives the condition "x > 1", while "iffy" or a bare "if" gives
  // no clause and leaves the pointer where it was.
  if (*arg == nullptr || strncmp(*arg, "if", 2) != 0 ||
      !isspace(static_cast<unsigned char>((*arg)[2])))
    return nullptr;
  *arg += 2;
  ep_skip_leading_whitespace(arg);
  // The condition runs to the end of the line, so nothing can follow an "if" clause. The result
  // points into the caller's argument text and is not a copy.
  char *cond_string = *arg;
  *arg += strlen(*arg);
  return cond_string;
}

// The optional condition of the event subcommands, and nothing after it.
static char *parse_event_condition(char **arg) {
  ep_skip_leading_whitespace(arg);
  char *cond_string = ep_parse_optional_if_clause(arg);
  // With a clause found, the pointer is already at the terminator and this passes. Without one,
  // any remaining text is refused: "catch fork foo" stops here with "foo" unread. A null argument
  // means no condition and is accepted.
  if (*arg != nullptr && **arg != '\0' && !isspace(static_cast<unsigned char>(**arg)))
    error(_("Junk at end of arguments."));
  return cond_string;
}

// Valid just for commands registered with CATCH_PERMANENT or CATCH_TEMPORARY. The fork subcommands
// use another enum in the same slot, where the value 1 means CATCH_TEMP_VFORK, so they must decode
// their context themselves.
static int context_is_temporary(cmd_list_element *command) {
  return reinterpret_cast<intptr_t>(get_cmd_context(command)) == CATCH_TEMPORARY;
}

// ---- Creation ----

static breakpoint *create_catchpoint_without_mention(kvtarch *arch, int tempflag,
                                                     const char *cond_string,
                                                     breakpoint_ops *ops) {
  // An event has no code address, so the location is left as init_sal makes it, apart from the
  // program space, which ties the catchpoint to the program being debugged now.
  symtab_and_line sal;
  init_sal(&sal);
  sal.pspace = current_program_space;
  breakpoint *b = set_raw_breakpoint(arch, sal, bp_catchpoint);
  // The global count doubles as the number of the newest breakpoint: with the count at 4, this
  // catchpoint becomes number 5. The count must be raised before the number is read from it.
  set_breakpoint_count(breakpoint_count + 1);
  b->number = breakpoint_count;
  // The condition still points into the command line here, so the breakpoint takes its own copy.
  // Only the text is kept at this point; no expression is parsed.
  b->cond_string = cond_string != nullptr ? xstrdup(cond_string) : nullptr;
  b->thread = -1;
  b->addr_string = nullptr;
  b->enable_state = bp_enabled;
  // Here "tcatch" parts from "catch": disp_del marks the catchpoint for deletion once it has
  // stopped the program, disp_donttouch keeps it.
  b->disposition = tempflag ? disp_del : disp_donttouch;
  // The ops table is what makes this a fork, exec or system call catchpoint, since the breakpoint
  // type is bp_catchpoint for them all. catching_syscall_number also recognises its own kind by
  // comparing this pointer.
  b->ops = ops;
  return b;
}

// For kinds whose announcement and insertion need no data beyond what is set above. A kind with
// more to store must use create_catchpoint_without_mention, fill in its fields, and then do these
// last two steps itself, as the system call command does.
static breakpoint *create_catchpoint(kvtarch *arch, int tempflag, const char *cond_string,
                                     breakpoint_ops *ops) {
  breakpoint *b = create_catchpoint_without_mention(arch, tempflag, cond_string, ops);
  mention(b);
  update_global_location_list(1);
  return b;
}

// ---- fork and vfork ----

static void print_child_row(breakpoint *b, const char *what, int addressprint) {
  if (addressprint)
    ui_out_field_skip(uiout, "addr");
  annotate_field(5);
  ui_out_text(uiout, what);
  // The process is shown only after a hit has recorded one, so a fresh catchpoint lists as "fork"
  // and one that has stopped for child 4711 lists as "fork, process 4711 ".
  if (!ptid_equal(b->forked_inferior_pid, null_ptid)) {
    ui_out_text(uiout, ", process ");
    ui_out_field_int(uiout, "what", ptid_get_pid(b->forked_inferior_pid));
    ui_out_spaces(uiout, 1);
  }
}

// The shared hit test for events reported by wait status. WS is filled in whatever the answer, but
// its value union holds the member for KIND only when the result is nonzero, so callers must test
// the result before reading it.
static int last_event_of_current_thread(enum target_waitkind kind, target_waitstatus *ws) {
  ptid_t ptid;
  get_last_target_status(&ptid, ws);
  // The event must also belong to the thread now selected; an event last reported for another
  // thread does not count as a hit.
  return ws->kind == kind && ptid_equal(ptid, inferior_ptid);
}

// Insertion asks the target to report forks of the current process. The breakpoint itself is not
// consulted, so the request is the same for each fork catchpoint.
static void insert_catch_fork(breakpoint *) {
  current_target.to_insert_fork_catchpoint(ptid_get_pid(inferior_ptid));
}
static int remove_catch_fork(breakpoint *) {
  return current_target.to_remove_fork_catchpoint(ptid_get_pid(inferior_ptid));
}
static int breakpoint_hit_catch_fork(breakpoint *b) {
  target_waitstatus ws;
  if (!last_event_of_current_thread(TARGET_WAITKIND_FORKED, &ws))
    return 0;
  // The child's id is saved in the breakpoint because the stop message and the listing row read it
  // from there, not from the wait status.
  b->forked_inferior_pid = ws.value.related_pid;
  return 1;
}
static enum print_stop_action print_it_catch_fork(breakpoint *b) {
  annotate_catchpoint(b->number);
  printf_filtered(_("\nCatchpoint %d (forked process %d), "), b->number,
                  ptid_get_pid(b->forked_inferior_pid));
  return PRINT_SRC_AND_LOC;
}
static void print_one_catch_fork(breakpoint *b, bp_location **) {
  print_child_row(b, "fork", user_addressprint());
}
static void print_mention_catch_fork(breakpoint *b) {
  printf_filtered(_("Catchpoint %d (fork)"), b->number);
}
static void print_recreate_catch_fork(breakpoint *, ui_file *fp) {
  fprintf_unfiltered(fp, "catch fork");
}

// The entries are matched by position: insert, remove, hit test, stop message, listing row,
// announcement, saved form. Each table below follows the same order, so a swapped pair with equal
// signatures would compile and misbehave.
static breakpoint_ops catch_fork_breakpoint_ops = {
    insert_catch_fork,    remove_catch_fork,        breakpoint_hit_catch_fork,
    print_it_catch_fork,  print_one_catch_fork,     print_mention_catch_fork,
    print_recreate_catch_fork};

static void insert_catch_vfork(breakpoint *) {
  current_target.to_insert_vfork_catchpoint(ptid_get_pid(inferior_ptid));
}
static int remove_catch_vfork(breakpoint *) {
  return current_target.to_remove_vfork_catchpoint(ptid_get_pid(inferior_ptid));
}
// The same steps as for fork, but for the vfork event, which the target reports as a separate
// kind. A fork catchpoint therefore does not stop at a vfork, nor the other way round.
static int breakpoint_hit_catch_vfork(breakpoint *b) {
  target_waitstatus ws;
  if (!last_event_of_current_thread(TARGET_WAITKIND_VFORKED, &ws))
    return 0;
  b->forked_inferior_pid = ws.value.related_pid;
  return 1;
}
static enum print_stop_action print_it_catch_vfork(breakpoint *b) {
  annotate_catchpoint(b->number);
  printf_filtered(_("\nCatchpoint %d (vforked process %d), "), b->number,
                  ptid_get_pid(b->forked_inferior_pid));
  return PRINT_SRC_AND_LOC;
}
static void print_one_catch_vfork(breakpoint *b, bp_location **) {
  print_child_row(b, "vfork", user_addressprint());
}
static void print_mention_catch_vfork(breakpoint *b) {
  printf_filtered(_("Catchpoint %d (vfork)"), b->number);
}
static void print_recreate_catch_vfork(breakpoint *, ui_file *fp) {
  fprintf_unfiltered(fp, "catch vfork");
}

static breakpoint_ops catch_vfork_breakpoint_ops = {
    insert_catch_vfork,   remove_catch_vfork,       breakpoint_hit_catch_vfork,
    print_it_catch_vfork, print_one_catch_vfork,    print_mention_catch_vfork,
    print_recreate_catch_vfork};

static void create_fork_vfork_event_catchpoint(kvtarch *arch, int tempflag,
                                               const char *cond_string, breakpoint_ops *ops) {
  breakpoint *b = create_catchpoint(arch, tempflag, cond_string, ops);
  // null_ptid stands for "no child seen yet" and keeps the process out of the listing row. It may
  // be set after create_catchpoint, as neither the fork announcement nor the fork insertion reads
  // this field.
  b->forked_inferior_pid = null_ptid;
}

static void catch_fork_command_1(char *arg, int, cmd_list_element *command) {
  kvtarch *arch = get_current_arch();
  // One handler serves four commands, and the context says which. These commands must be
  // registered with the CATCH_TEMP_FORK family: a plain CATCH_PERMANENT is 0 and would be read
  // here as CATCH_TEMP_FORK.
  int kind = static_cast<int>(reinterpret_cast<intptr_t>(get_cmd_context(command)));
  char *cond_string = parse_event_condition(&arg);
  switch (kind) {
  case CATCH_TEMP_FORK:
  case CATCH_PERM_FORK:
    // The comparison yields the temporary flag: CATCH_TEMP_FORK gives 1 and CATCH_PERM_FORK gives
    // 0, and the vfork case does the same with its own pair.
    create_fork_vfork_event_catchpoint(arch, kind == CATCH_TEMP_FORK, cond_string,
                                       &catch_fork_breakpoint_ops);
    break;
  case CATCH_TEMP_VFORK:
  case CATCH_PERM_VFORK:
    create_fork_vfork_event_catchpoint(arch, kind == CATCH_TEMP_VFORK, cond_string,
                                       &catch_vfork_breakpoint_ops);
    break;
  default:
    error(_("unsupported or unknown fork kind; cannot catch it"));
  }
}

// ---- exec ----

static void insert_catch_exec(breakpoint *) {
  current_target.to_insert_exec_catchpoint(ptid_get_pid(inferior_ptid));
}
static int remove_catch_exec(breakpoint *) {
  return current_target.to_remove_exec_catchpoint(ptid_get_pid(inferior_ptid));
}
static int breakpoint_hit_catch_exec(breakpoint *b) {
  target_waitstatus ws;
  if (!last_event_of_current_thread(TARGET_WAITKIND_EXECD, &ws))
    return 0;
  // The breakpoint owns its path string. The path of an earlier hit is released before the new one
  // is copied, so a catchpoint hit many times holds just the latest, and the copy does not depend
  // on the life of the wait status.
  xfree(b->exec_pathname);
  b->exec_pathname = ws.value.execd_pathname != nullptr ? xstrdup(ws.value.execd_pathname)
                                                        : nullptr;
  return 1;
}
static enum print_stop_action print_it_catch_exec(breakpoint *b) {
  annotate_catchpoint(b->number);
  printf_filtered(_("\nCatchpoint %d (exec'd %s), "), b->number,
                  b->exec_pathname != nullptr ? b->exec_pathname : "");
  return PRINT_SRC_AND_LOC;
}
static void print_one_catch_exec(breakpoint *b, bp_location **) {
  if (user_addressprint())
    ui_out_field_skip(uiout, "addr");
  annotate_field(5);
  ui_out_text(uiout, "exec");
  // The path is null until the first hit, and also after one that reported no path. With a path
  // the row reads: exec, program "/bin/ls".
  if (b->exec_pathname != nullptr) {
    ui_out_text(uiout, ", program \"");
    ui_out_field_string(uiout, "what", b->exec_pathname);
    ui_out_text(uiout, "\" ");
  }
}
static void print_mention_catch_exec(breakpoint *b) {
  printf_filtered(_("Catchpoint %d (exec)"), b->number);
}
static void print_recreate_catch_exec(breakpoint *, ui_file *fp) {
  fprintf_unfiltered(fp, "catch exec");
}

static breakpoint_ops catch_exec_breakpoint_ops = {
    insert_catch_exec,   remove_catch_exec,     breakpoint_hit_catch_exec,
    print_it_catch_exec, print_one_catch_exec,  print_mention_catch_exec,
    print_recreate_catch_exec};

static void catch_exec_command_1(char *arg, int, cmd_list_element *command) {
  kvtarch *arch = get_current_arch();
  char *cond_string = parse_event_condition(&arg);
  create_catchpoint(arch, context_is_temporary(command), cond_string, &catch_exec_breakpoint_ops);
}

// ---- System calls ----

static std::vector<int> *syscalls_of(breakpoint *b) { return b->syscalls_to_be_caught; }

// Makes NUMBER a valid index of the inferior's count table, which only ever grows here: asked for
// 59 with an empty table, it makes 60 entries, 0 to 59. NUMBER must not be negative; the caller
// skips such values.
static void grow_syscall_counts(inferior *inf, int number) {
  if (number < inf->syscall_counts_size)
    return;
  int size = number + 1;
  inf->syscall_counts = static_cast<int *>(xrealloc(inf->syscall_counts, size * sizeof(int)));
  // Reallocation leaves the added entries undefined, and they are about to be incremented, so they
  // are zeroed. Existing counts are kept.
  for (int i = inf->syscall_counts_size; i < size; i++)
    inf->syscall_counts[i] = 0;
  inf->syscall_counts_size = size;
}

// Passes the whole state each time, not a change: whether anything is caught, how many catchpoints
// want every call, and the table of counts by number. It must be called after the counts are
// updated, since the target acts on what it is given here.
static int give_syscall_counts_to_target(inferior *inf) {
  return current_target.to_set_syscall_catchpoint(
      ptid_get_pid(inferior_ptid), inf->total_syscall_count != 0, inf->any_syscall_count,
      inf->syscall_counts_size, inf->syscall_counts);
}

static void insert_catch_syscall(breakpoint *b) {
  inferior *inf = current_inferior();
  // The counts let several catchpoints share one request to the target. With one catching
  // everything and one catching 1 and 59, the total is 2, the any count is 1, the table has 60
  // entries, and entries 1 and 59 are each 1. Removing the first leaves total 1 and any 0, with
  // the table unchanged.
  ++inf->total_syscall_count;
  if (syscalls_of(b) == nullptr) {
    ++inf->any_syscall_count;
  } else {
    for (int number : *syscalls_of(b)) {
      if (number < 0)
        continue;
      grow_syscall_counts(inf, number);
      // A number given twice in one list is counted twice here and taken off twice on removal, so
      // the table stays balanced.
      ++inf->syscall_counts[number];
    }
  }
  give_syscall_counts_to_target(inf);
}

// The mirror of insertion, and it must walk the same list: changing the list of an inserted
// catchpoint would leave counts behind for the old numbers.
static int remove_catch_syscall(breakpoint *b) {
  inferior *inf = current_inferior();
  --inf->total_syscall_count;
  if (syscalls_of(b) == nullptr) {
    --inf->any_syscall_count;
  } else {
    for (int number : *syscalls_of(b)) {
      // The table is not grown on removal, so a number beyond its end is passed over rather than
      // written outside the array.
      if (number < 0 || number >= inf->syscall_counts_size)
        continue;
      --inf->syscall_counts[number];
    }
  }
  return give_syscall_counts_to_target(inf);
}

static int breakpoint_hit_catch_syscall(breakpoint *b) {
  ptid_t ptid;
  target_waitstatus ws;
  get_last_target_status(&ptid, &ws);
  // Entry and return are both hits, so one system call can stop the program twice, once on each
  // side. That is why the single-kind helper used for fork and exec does not fit here.
  if ((ws.kind != TARGET_WAITKIND_SYSCALL_ENTRY && ws.kind != TARGET_WAITKIND_SYSCALL_RETURN) ||
      !ptid_equal(ptid, inferior_ptid))
    return 0;
  if (syscalls_of(b) == nullptr)
    return 1;
  for (int number : *syscalls_of(b))
    if (number == ws.value.syscall_number)
      return 1;
  return 0;
}

static enum print_stop_action print_it_catch_syscall(breakpoint *b) {
  ptid_t ptid;
  target_waitstatus ws;
  // The number was not saved in the breakpoint at the hit, as the list may name several or be
  // null, so it is fetched again from the last wait status.
  get_last_target_status(&ptid, &ws);
  struct syscall s;
  get_syscall_by_number(ws.value.syscall_number, &s);
  annotate_catchpoint(b->number);
  // A known call is shown by name in quotes, such as 'open'; one without a name in the table is
  // shown as its bare number.
  std::string name = s.name != nullptr ? std::string("'") + s.name + "'"
                                       : std::to_string(s.number);
  if (ws.kind == TARGET_WAITKIND_SYSCALL_ENTRY)
    printf_filtered(_("\nCatchpoint %d (call to syscall %s), "), b->number, name.c_str());
  else if (ws.kind == TARGET_WAITKIND_SYSCALL_RETURN)
    printf_filtered(_("\nCatchpoint %d (returned from syscall %s), "), b->number, name.c_str());
  return PRINT_SRC_AND_LOC;
}

static void print_one_catch_syscall(breakpoint *b, bp_location **) {
  if (user_addressprint())
    ui_out_field_skip(uiout, "addr");
  annotate_field(5);
  std::vector<int> *numbers = syscalls_of(b);
  ui_out_text(uiout, numbers != nullptr && numbers->size() > 1 ? "syscalls \"" : "syscall \"");
  if (numbers != nullptr) {
    std::string text;
    for (int number : *numbers) {
      struct syscall s;
      get_syscall_by_number(number, &s);
      text += s.name != nullptr ? s.name : std::to_string(number);
      text += ", ";
    }
    // Each name was added with ", " after it, so the last two characters are cut: "open, close, "
    // becomes "open, close".
    if (!text.empty())
      text.resize(text.size() - 2);
    ui_out_field_string(uiout, "what", text.c_str());
  } else {
    ui_out_field_string(uiout, "what", "<any syscall>");
  }
  ui_out_text(uiout, "\" ");
}

static void print_mention_catch_syscall(breakpoint *b) {
  std::vector<int> *numbers = syscalls_of(b);
  // This reads the list, so the list must be stored before mention is called. Otherwise a filtered
  // catchpoint would be announced as catching any system call.
  if (numbers == nullptr) {
    printf_filtered(_("Catchpoint %d (any syscall)"), b->number);
    return;
  }
  printf_filtered(numbers->size() > 1 ? _("Catchpoint %d (syscalls") : _("Catchpoint %d (syscall"),
                  b->number);
  for (int number : *numbers) {
    struct syscall s;
    get_syscall_by_number(number, &s);
    if (s.name != nullptr)
      printf_filtered(" '%s' [%d]", s.name, s.number);
    else
      printf_filtered(" %d", s.number);
  }
  printf_filtered(")");
}

static void print_recreate_catch_syscall(breakpoint *b, ui_file *fp) {
  fprintf_unfiltered(fp, "catch syscall");
  if (syscalls_of(b) == nullptr)
    return;
  for (int number : *syscalls_of(b)) {
    struct syscall s;
    get_syscall_by_number(number, &s);
    // Names are preferred in the saved command, with the number as fallback. Both forms are
    // understood by catch_syscall_split_args when the command is read back.
    if (s.name != nullptr)
      fprintf_unfiltered(fp, " %s", s.name);
    else
      fprintf_unfiltered(fp, " %d", s.number);
  }
}

static breakpoint_ops catch_syscall_breakpoint_ops = {
    insert_catch_syscall,   remove_catch_syscall,     breakpoint_hit_catch_syscall,
    print_it_catch_syscall, print_one_catch_syscall,  print_mention_catch_syscall,
    print_recreate_catch_syscall};

// Whether some enabled catchpoint wants this system call. It walks the breakpoint list itself
// rather than the inferior's counts, so the answer follows the enable state and not what is
// inserted at the moment.
int catching_syscall_number(int syscall_number) {
  breakpoint *b;
  ALL_BREAKPOINTS(b) {
    if (b->ops != &catch_syscall_breakpoint_ops || b->enable_state == bp_disabled ||
        b->enable_state == bp_call_disabled)
      continue;
    if (syscalls_of(b) == nullptr)
      return 1;
    for (int number : *syscalls_of(b))
      if (number == syscall_number)
        return 1;
  }
  return 0;
}

// Looks at the counts of the current inferior, so it is true only while at least one system call
// catchpoint is counted as inserted there.
int catch_syscall_enabled(void) { return current_inferior()->total_syscall_count != 0; }

// Run when an inferior exits, so that the counts of a finished process do not carry over. Pointer
// and size are reset together: the size must always tell how many entries the pointer has, and
// grow_syscall_counts starts again from zero.
static void clear_syscall_counts(inferior *inf) {
  inf->total_syscall_count = 0;
  inf->any_syscall_count = 0;
  xfree(inf->syscall_counts);
  inf->syscall_counts = nullptr;
  inf->syscall_counts_size = 0;
}

// The numbers the words of ARG name, in their order.
static std::vector<int> catch_syscall_split_args(char *arg) {
  std::vector<int> result;
  while (*arg != '\0') {
    while (isspace(static_cast<unsigned char>(*arg)))
      arg++;
    if (*arg == '\0')
      break;
    // Words are taken at most 127 characters at a time.
    char word[128];
    size_t len = 0;
    // Stopping at 127 leaves room for the terminator in the 128-byte buffer. The rest of a longer
    // word is not dropped; the next turn of the loop takes it as a word of its own.
    while (arg[len] != '\0' && !isspace(static_cast<unsigned char>(arg[len])) && len < 127)
      len++;
    memcpy(word, arg, len);
    word[len] = '\0';
    arg += len;
    char *end;
    long number = strtol(word, &end, 0);
    struct syscall s;
    // A word is a number only if strtol consumed all of it. Base 0 accepts C prefixes, so "16",
    // "0x10" and "020" all mean 16. A word with other characters left over is looked up as a name.
    if (*end == '\0') {
      get_syscall_by_number(static_cast<int>(number), &s);
    } else {
      get_syscall_by_name(word, &s);
      // A name lookup that fails gives a negative number and ends the command with an error. A
      // number is not checked this way, so a call missing from the table can still be caught by
      // its number.
      if (s.number < 0)
        error(_("Unknown syscall name '%s'."), word);
    }
    result.push_back(s.number);
  }
  return result;
}

static void catch_syscall_command_1(char *arg, int, cmd_list_element *command) {
  kvtarch *arch = get_current_arch();
  if (!kvtarch_get_syscall_number_p(arch))
    error(_("The feature 'catch syscall' is not supported on this architeture yet."));
  int tempflag = context_is_temporary(command);
  ep_skip_leading_whitespace(&arg);
  // The first lookup loads the system-call table (and warns when there is none).
  struct syscall s;
  get_syscall_by_number(0, &s);
  std::vector<int> *filter = nullptr;
  // The arguments are parsed before the breakpoint is made, so an unknown name leaves no
  // half-built catchpoint and uses up no breakpoint number.
  if (arg != nullptr && *arg != '\0')
    filter = new std::vector<int>(catch_syscall_split_args(arg));
  // No condition is passed: each word of the argument is taken as a system call. The list must be
  // in place before the two calls that follow, because the announcement prints it and insertion
  // counts from it; with the field still null, both would treat this as a catchpoint for every
  // call.
  breakpoint *b = create_catchpoint_without_mention(arch, tempflag, nullptr,
                                                    &catch_syscall_breakpoint_ops);
  b->syscalls_to_be_caught = filter;
  mention(b);
  update_global_location_list(1);
}

static char **catch_syscall_completer(cmd_list_element *, char *text, char *word) {
  const char **names = get_syscall_names();
  if (names == nullptr)
    return nullptr;
  // The name array belongs to this function and is freed once the matches are built. Only the
  // array is released, not the strings it points to.
  char **result = complete_on_enum(names, text, word);
  xfree(names);
  return result;
}

// ---- C++ exceptions ----

static int exception_catchpoint_throws(breakpoint *b) {
  // The kind is recovered from the location text: "__cxa_throw" contains "throw" and
  // "__cxa_begin_catch" does not. A new trigger function must keep this distinction, or the
  // messages and the saved command will name the wrong event. Without any text the answer is
  // "catch".
  return b->addr_string != nullptr && strstr(b->addr_string, "throw") != nullptr;
}

static enum print_stop_action print_exception_catchpoint(breakpoint *b) {
  annotate_catchpoint(b->number);
  bp_location *bl = b->loc;
  // Warns when the breakpoint had to be placed at another address than the one requested.
  if (bl != nullptr && bp_location_moved(bl))
    breakpoint_adjustment_warning(bl->requested_address, bl->address, b->number, 1);
  int bp_temp = b->disposition == disp_del;
  ui_out_text(uiout, bp_temp ? "\nTemporary catchpoint " : "\nCatchpoint ");
  // The number is sent once in either mode: inside the sentence for a person, or among the
  // separate fields below for a machine interface, which also receives the stop reason and the
  // disposition.
  if (!ui_out_is_mi_like_p(uiout))
    ui_out_field_int(uiout, "bkptno", b->number);
  ui_out_text(uiout, exception_catchpoint_throws(b) ? " (exception thrown), "
                                                    : " (exception caught), ");
  if (ui_out_is_mi_like_p(uiout)) {
    ui_out_field_string(uiout, "reason", async_reason_lookup(EXEC_ASYNC_BREAKPOINT_HIT));
    ui_out_field_string(uiout, "disp", bpdisp_text(b->disposition));
    ui_out_field_int(uiout, "bkptno", b->number);
  }
  return PRINT_SRC_AND_LOC;
}

static void print_one_exception_catchpoint(breakpoint *b, bp_location **last_loc) {
  if (user_addressprint()) {
    annotate_field(4);
    // A catchpoint may be set before the C++ run time is loaded, so it can have no location at
    // all, or one in a library that is not available now. Both are listed as pending.
    if (b->loc == nullptr || b->loc->shlib_disabled)
      ui_out_field_string(uiout, "addr", "<PENDING>");
    else
      ui_out_field_core_addr(uiout, "addr", kvtarch_addr_bit_or_32(b->loc->kvtarch),
                             b->loc->address);
  }
  annotate_field(5);
  // Tells the listing code which location was shown last. It is left alone for a pending
  // catchpoint, which has none.
  if (b->loc != nullptr)
    *last_loc = b->loc;
  ui_out_field_string(uiout, "what",
                      exception_catchpoint_throws(b) ? "exception throw" : "exception catch");
}

static void print_mention_exception_catchpoint(breakpoint *b) {
  int bp_temp = b->disposition == disp_del;
  ui_out_text(uiout, bp_temp ? _("Temporary catchpoint ") : _("Catchpoint "));
  ui_out_field_int(uiout, "bkptno", b->number);
  ui_out_text(uiout, exception_catchpoint_throws(b) ? _(" (throw)") : _(" (catch)"));
}

// Writes a command that makes the same kind again, for example "tcatch throw" for a temporary
// throw catchpoint. The condition is not written here.
static void print_recreate_exception_catchpoint(breakpoint *b, ui_file *fp) {
  fprintf_unfiltered(fp, b->disposition == disp_del ? "tcatch " : "catch ");
  fprintf_unfiltered(fp, exception_catchpoint_throws(b) ? "throw" : "catch");
}

// These catchpoints are real breakpoints on a function, so they bring no insertion, removal or hit
// test of their own. Those three slots are null and must be tested before being called.
static breakpoint_ops zuk_v3_exception_catchpoint_ops = {
    nullptr,
    nullptr,
    nullptr,
    print_exception_catchpoint,
    print_one_exception_catchpoint,
    print_mention_exception_catchpoint,
    print_recreate_exception_catchpoint};

static void handle_zuk_v3_exceptions(int tempflag, char *cond_string,
                                     enum exception_event_kind ex_event, int from_tty) {
  // The location parser moves through its text, so it gets a copy.
  std::string trigger_func_name = ex_event == EX_EVENT_CATCH ? "__cxa_begin_catch" : "__cxa_throw";
  // In the Itanium C++ ABI, __cxa_throw runs when an exception is thrown and __cxa_begin_catch
  // when a handler is entered. The type is bp_breakpoint, not bp_catchpoint, so the stop happens
  // at an address, and only the ops table makes it look like a catchpoint.
  create_breakpoint(get_current_arch(), trigger_func_name.data(), cond_string, -1,
                    0 /* condition and thread not parsed from the location */, tempflag,
                    bp_breakpoint, 0, AUTO_BOOLEAN_TRUE /* pending without asking */,
                    &zuk_v3_exception_catchpoint_ops, from_tty, 1 /* enabled */,
                    0 /* not internal */);
}

static void catch_exception_command_1(enum exception_event_kind ex_event, char *arg,
                                      int tempflag, int from_tty) {
  // An "if" condition is the only argument accepted; other text is refused as junk.
  char *cond_string = parse_event_condition(&arg);
  if (ex_event != EX_EVENT_THROW && ex_event != EX_EVENT_CATCH)
    error(_("Unsupported or unknown exception event; cannot catch it"));
  handle_zuk_v3_exceptions(tempflag, cond_string, ex_event, from_tty);
}

static void catch_catch_command(char *arg, int from_tty, cmd_list_element *command) {
  catch_exception_command_1(EX_EVENT_CATCH, arg, context_is_temporary(command), from_tty);
}

static void catch_throw_command(char *arg, int from_tty, cmd_list_element *command) {
  catch_exception_command_1(EX_EVENT_THROW, arg, context_is_temporary(command), from_tty);
}

// ---- Ada ----

// Makes the breakpoint of an Ada exception or assertion catchpoint at SAL;
// the texts and the condition become the breakpoint's.
static void create_ada_exception_breakpoint(kvtarch *arch, symtab_and_line sal, char *addr_string,
                                            char *exp_string, char *cond_string,
                                            expression *cond, breakpoint_ops *ops, int tempflag,
                                            int from_tty) {
  // Other breakpoints at the same place are mentioned only when a user typed the command. The
  // architecture of the location is preferred, and the current one serves when the location has
  // none.
  if (from_tty) {
    kvtarch *loc_arch = get_sal_arch(sal);
    if (loc_arch == nullptr)
      loc_arch = arch;
    describe_other_breakpoints(loc_arch, sal.pspace, sal.pc, sal.section, -1);
  }
  breakpoint *b = set_raw_breakpoint(arch, sal, bp_breakpoint);
  set_breakpoint_count(breakpoint_count + 1);
  b->number = breakpoint_count;
  b->enable_state = bp_enabled;
  b->disposition = tempflag ? disp_del : disp_donttouch;
  b->ignore_count = 0;
  // Unlike the event catchpoints above, this one has an address and a condition already parsed, so
  // the expression goes straight to the location while its text goes to the breakpoint.
  b->loc->cond = cond;
  // The strings are stored without copying, so the caller must not free or reuse them afterwards.
  b->addr_string = addr_string;
  b->exp_string = exp_string;
  b->cond_string = cond_string;
  b->language = language_ada;
  b->thread = -1;
  b->ops = ops;
  mention(b);
  update_global_location_list(1);
}

static void catch_ada_exception_command(char *arg, int from_tty, cmd_list_element *command) {
  kvtarch *arch = get_current_arch();
  char *addr_string = nullptr, *exp_string = nullptr, *cond_string = nullptr;
  expression *cond = nullptr;
  breakpoint_ops *ops = nullptr;
  // The decoder does the argument parsing and picks the ops table too, which is why the
  // out-parameters start as null: whatever it leaves unset is passed on as absent.
  symtab_and_line sal = ada_decode_exception_location(arg, &addr_string, &exp_string,
                                                      &cond_string, &cond, &ops);
  create_ada_exception_breakpoint(arch, sal, addr_string, exp_string, cond_string, cond, ops,
                                  context_is_temporary(command), from_tty);
}

static void catch_assert_command(char *arg, int from_tty, cmd_list_element *command) {
  kvtarch *arch = get_current_arch();
  char *addr_string = nullptr;
  breakpoint_ops *ops = nullptr;
  symtab_and_line sal = ada_decode_assert_location(arg, &addr_string, &ops);
  // An assertion catchpoint has no exception name and no condition, hence the three nulls;
  // everything else is shared with the exception form.
  create_ada_exception_breakpoint(arch, sal, addr_string, nullptr, nullptr, nullptr, ops,
                                  context_is_temporary(command), from_tty);
}

// ---- The commands ----

static void catch_command(char *, int) { error(_("Catch requires an event name.")); }
// Reached when the prefix is typed without an event; the work is done by the subcommands.
static void tcatch_command(char *, int) { error(_("Catch requires an event name.")); }

// Registers one event under both prefixes with the same handler, help and completer. The handler
// can tell "catch" from "tcatch" only by the context, so the two values must differ and must come
// from the enum that handler decodes.
static void add_catch_command(const char *name, const char *docstring, cmd_sfunc_ftype *sfunc,
                              completer_ftype *completer, void *user_data_catch,
                              void *user_data_tcatch) {
  cmd_list_element *command = add_cmd(name, class_breakpoint, nullptr, docstring, &catch_cmdlist);
  set_cmd_sfunc(command, sfunc);
  set_cmd_context(command, user_data_catch);
  set_cmd_completer(command, completer);
  command = add_cmd(name, class_breakpoint, nullptr, docstring, &tcatch_cmdlist);
  set_cmd_sfunc(command, sfunc);
  set_cmd_context(command, user_data_tcatch);
  set_cmd_completer(command, completer);
}

static void *context(intptr_t value) { return reinterpret_cast<void *>(value); }

void add_catch_commands(void) {
  // The counts live in the inferior, so they are cleared through the exit notice, independently of
  // any catchpoint being removed.
  observer_attach_inferior_exit(clear_syscall_counts);

  add_prefix_cmd("catch", class_breakpoint, catch_command,
                 _("Set catchpoints to catch events."), &catch_cmdlist, "catch ",
                 0 /* unrecognised subcommands not allowed */, &cmdlist);
  add_prefix_cmd("tcatch", class_breakpoint, tcatch_command,
                 _("Set temporary catchpoints to catch events."), &tcatch_cmdlist, "tcatch ",
                 0, &cmdlist);

  add_catch_command("catch",
                    _("Catch an exception, when caught.\n"
                      "With an argument, catch only exceptions with the given name."),
                    catch_catch_command, nullptr, context(CATCH_PERMANENT),
                    context(CATCH_TEMPORARY));
  add_catch_command("throw",
                    _("Catch an exception, when thrown.\n"
                      "With an argument, catch only exceptions with the given name."),
                    catch_throw_command, nullptr, context(CATCH_PERMANENT),
                    context(CATCH_TEMPORARY));
  // These two events share one handler, so their contexts must carry the kind as well as the
  // permanence.
  add_catch_command("fork", _("Catch calls to fork."), catch_fork_command_1, nullptr,
                    context(CATCH_PERM_FORK), context(CATCH_TEMP_FORK));
  add_catch_command("vfork", _("Catch calls to vfork."), catch_fork_command_1, nullptr,
                    context(CATCH_PERM_VFORK), context(CATCH_TEMP_VFORK));
  add_catch_command("exec", _("Catch calls to exec."), catch_exec_command_1, nullptr,
                    context(CATCH_PERMANENT), context(CATCH_TEMPORARY));
  add_catch_command("syscall",
                    _("Catch system calls by their names and/or numbers.\n"
                      "Arguments say which system calls to catch.  If no arguments\n"
                      "are given, every system call will be caught.\n"
                      "Arguments, if given, should be one or more system call names\n"
                      "(if your system supports that), or system call numbers."),
                    catch_syscall_command_1, catch_syscall_completer, context(CATCH_PERMANENT),
                    context(CATCH_TEMPORARY));
  add_catch_command("exception",
                    _("Catch Ada exceptions, when raised.\n"
                      "With an argument, catch only exceptions with the given name."),
                    catch_ada_exception_command, nullptr, context(CATCH_PERMANENT),
                    context(CATCH_TEMPORARY));
  add_catch_command("assert",
                    _("Catch failed Ada assertions, when raised.\n"
                      "With an argument, catch only exceptions with the given name."),
                    catch_assert_command, nullptr, context(CATCH_PERMANENT),
                    context(CATCH_TEMPORARY));
}
