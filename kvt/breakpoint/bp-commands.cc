// The breakpoint commands: number lists, enable, disable, delete,
// condition, ignore, the listings, the "set breakpoint" settings, and the
// module's registrations.
#include <algorithm>
#include <cctype>
#include <climits>
#include <string>

#include "kvt/annotate.h"
#include "kvt/breakpoint/bp-internal.h"
#include "kvt/exceptions.h"
#include "kvt/ui-out.h"
#include "kvt/lang/expression.h"
#include "kvt/lang/parser-defs.h"
#include "kvt/load/overlay.h"
#include "kvt/source/linespec.h"
#include "kvt/source/source.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-script.h"
#include "kvt/completer.h"
#include "kvt/infrun/infrun.h"
#include "kvt/target/dcache.h"
#include "kvt/target/exec.h"
#include "kvt/target/inferior.h"
#include "kvt/target/inflow.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target.h"
#include "kvt/observer.h"
#include "kvt/format.h"
#include "kvt/frame/inline-frame.h"
#include "kvt/breakpoint/breakpoint.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symfile.h"
#include "kvt/top.h"
#include "kvt/tracepoint/tracepoint.h"
#include "kvt/ui-file.h"
#include "kvt/value/value.h"

// ---- Number lists ----

static int get_number_trailer(char **pp, int trailer) {
  // A null *PP gives breakpoint_count. Otherwise one word is taken, either $NAME or digits with an
  // optional minus, and *PP ends past it and the spaces that follow, or on TRAILER. The result is
  // 0 for what is not a number: "12abc" is skipped whole and gives 0, while "3-5" with '-' as
  // TRAILER gives 3 and stops on the dash. Callers here take 0 as bad input.
  int retval = 0;
  char *p = *pp;
  if (p == nullptr)
    return breakpoint_count;
  if (*p == '$') {
    char *varname = ++p;
    while (isalnum(static_cast<unsigned char>(*p)) || *p == '_')
      p++;
    std::string name(varname, p);
    LONGEST val;
    // As for digits: a value past int names no breakpoint.
    if (get_internalvar_integer(lookup_internalvar(name.c_str()), &val))
      retval = val >= -INT_MAX && val <= INT_MAX ? static_cast<int>(val) : 0;
    else {
      printf_filtered(_("Convenience variable must have integer value.\n"));
      retval = 0;
    }
  } else {
    int negative = 0;
    if (*p == '-') {
      negative = 1;
      ++p;
    }
    // A minus with no digit after it comes here too and gives 0.
    if (isdigit(static_cast<unsigned char>(*p)) || negative) {
      // A number past any breakpoint's is no number (0), not a wrapped one.
      long long n = 0;
      // N stops growing once it is past INT_MAX, while the digits are still consumed. The last
      // multiplication starts from at most 2147483647, so it fits in a long long; 99999999999 ends
      // as 0 with its whole text skipped.
      while (isdigit(static_cast<unsigned char>(*p))) {
        if (n <= INT_MAX)
          n = n * 10 + (*p - '0');
        p++;
      }
      retval = n <= INT_MAX ? static_cast<int>(n) : 0;
      if (negative)
        retval = -retval;
    } else {
      while (*p != '\0' && !isspace(static_cast<unsigned char>(*p)))
        ++p;
      retval = 0;
    }
  }
  // The number must end at a space, at the end of the text or at TRAILER. The rest of a word, such
  // as the "x" of "7x", is eaten and spoils the number, so that the caller does not go on from the
  // middle of a word.
  if (!(isspace(static_cast<unsigned char>(*p)) || *p == '\0' || *p == trailer)) {
    while (!(isspace(static_cast<unsigned char>(*p)) || *p == '\0' || *p == trailer))
      ++p;
    retval = 0;
  }
  // Spaces are eaten even before a dash, so "3 - 5" reads as the same range as "3-5".
  while (isspace(static_cast<unsigned char>(*p)))
    p++;
  *pp = p;
  return retval;
}

int get_number(char **pp) { return get_number_trailer(pp, '\0'); }

// One range walk at a time: its state lives between calls.
static struct {
  int last_retval;
  int end_value;
  // Where the text goes on after the range; *PP is set to it when the last number is given.
  char *end_ptr;
  // Set from the first number of a range until its last; a leading dash in the text is accepted
  // only meanwhile.
  int in_range;
} range_state;

// For a caller that starts a walk of its own: a walk cut short by an error may leave in_range set,
// and a leading dash would then be taken as its continuation.
void reset_number_range(void) { range_state.in_range = 0; }

// Gives one number per call and leaves *PP on the dash until the range is used up, so that the
// dash itself tells the next call to go on. For "2-4 7" the calls give 2, 3 and 4, the third moves
// *PP to "7", and the fourth gives 7. The caller must pass the same position back each time and
// stop at the end of the text.
int get_number_or_range(char **pp) {
  if (**pp != '-') {
    range_state.in_range = 0;
    range_state.last_retval = get_number_trailer(pp, '-');
    if (**pp == '-') {
      char *temp = *pp;
      temp++;
      while (isspace(static_cast<unsigned char>(*temp)))
        temp++;
      range_state.end_ptr = temp;
      range_state.end_value = get_number(&temp);
      // An end that is not a number is 0 and fails here as well, so "1-x" and "1-99999999999"
      // count as inverted. in_range is still 0 when the error leaves.
      if (range_state.end_value < range_state.last_retval)
        error(_("inverted range"));
      // "3-3" is one number, given by this call, so no walk is started and the text moves on at
      // once.
      if (range_state.end_value == range_state.last_retval) {
        *pp = temp;
      } else {
        range_state.end_ptr = temp;
        range_state.in_range = 1;
      }
    }
  } else if (!range_state.in_range) {
    error(_("negative value"));
  } else {
    range_state.last_retval++;
    // The last number ends the walk: the text pointer jumps over the range and in_range is
    // cleared, so a dash that follows, as in "2-4 -6", is an error again.
    if (range_state.last_retval == range_state.end_value) {
      *pp = range_state.end_ptr;
      range_state.in_range = 0;
    }
  }
  return range_state.last_retval;
}

// Calls FUNCTION with DATA for each breakpoint that the numbers and ranges in ARGS name. A bad or
// unknown number is reported and the walk goes on, so with no breakpoint 3 "2-4" still reaches 2
// and 4. A malformed range is an error that leaves the walk, and what was done for the earlier
// numbers stays done.
void map_breakpoint_numbers(char *args, void (*function)(breakpoint *, void *), void *data) {
  if (args == nullptr)
    error_no_arg(_("one or more breakpoint numbers"));
  // A walk abandoned by an error must not continue in this one.
  range_state.in_range = 0;
  char *p = args;
  while (*p != '\0') {
    // P1 stays on the dash while a range is under way, so the loop comes round again at the same
    // place until the range is used up.
    char *p1 = p;
    int num = get_number_or_range(&p1);
    if (num == 0) {
      warning(_("bad breakpoint number at or near '%s'"), p);
    } else {
      breakpoint *b, *tmp;
      int match = 0;
      ALL_BREAKPOINTS_SAFE(b, tmp)
      if (b->number == num) {
        // Read before the call, since FUNCTION may delete B, as "delete" does. The related
        // breakpoint then gets the same treatment as the one named.
        breakpoint *related = b->related_breakpoint;
        match = 1;
        function(b, data);
        if (related != nullptr)
          function(related, data);
        break;
      }
      if (!match)
        printf_unfiltered(_("No breakpoint number %d.\n"), num);
    }
    p = p1;
  }
}

// Finds the location for N.M. NUMBER must contain a dot and is changed: the dot becomes the end of
// the first number, so the text is no longer whole afterwards. M counts from 1 along the
// breakpoint's location list, so for "2.3" the loop below takes two steps from the first location.
// Unlike in map_breakpoint_numbers, an unknown number is an error here.
static bp_location *find_location_by_number(char *number) {
  char *dot = strchr(number, '.');
  *dot = '\0';
  range_state.in_range = 0;
  char *p1 = number;
  int bp_num = get_number_or_range(&p1);
  if (bp_num == 0)
    error(_("Bad breakpoint number '%s'"), number);
  breakpoint *b = get_breakpoint(bp_num);
  if (b == nullptr)
    error(_("Bad breakpoint number '%s'"), number);
  p1 = dot + 1;
  int loc_num = get_number_or_range(&p1);
  if (loc_num == 0)
    error(_("Bad breakpoint location number '%s'"), dot + 1);
  bp_location *loc = b->loc;
  for (int i = 1; i < loc_num && loc != nullptr; i++)
    loc = loc->next;
  if (loc == nullptr)
    error(_("Bad breakpoint location number '%s'"), dot + 1);
  return loc;
}

// ---- enable, disable, delete ----

static int enable_disable_kind(const breakpoint *b) {
  // The kinds that "enable" and "disable" without an argument touch. The default leaves other
  // kinds alone, so a new user kind has to be added here to be reached.
  switch (b->type) {
  case bp_breakpoint:
  case bp_hardware_breakpoint:
  case bp_watchpoint:
  case bp_hardware_watchpoint:
  case bp_read_watchpoint:
  case bp_access_watchpoint:
  case bp_catchpoint:
  case bp_tracepoint:
  case bp_fast_tracepoint:
  case bp_static_tracepoint:
    return 1;
  default:
    return 0;
  }
}

static void do_map_enable_breakpoint(breakpoint *b, void *) { enable_breakpoint(b); }
static void do_map_disable_breakpoint(breakpoint *b, void *) { disable_breakpoint(b); }
static void do_map_enable_once_breakpoint(breakpoint *b, void *) { enable_once_breakpoint(b); }
static void do_map_enable_delete_breakpoint(breakpoint *b, void *) { enable_delete_breakpoint(b); }
static void do_delete_breakpoint(breakpoint *b, void *) { delete_breakpoint(b); }

// "enable" and "disable": every user breakpoint, one location N.M, or a
// number list.
static void enable_disable_command(char *args, int enable) {
  // Without an argument the kinds are filtered; a number names its breakpoint outright, whatever
  // its kind.
  if (args == nullptr) {
    breakpoint *bpt;
    ALL_BREAKPOINTS(bpt) {
      if (bpt->type == bp_none)
        warning(enable ? _("attempted to enable apparently deleted breakpoint #%d?")
                       : _("attempted to disable apparently deleted breakpoint #%d?"),
                bpt->number);
      else if (enable_disable_kind(bpt))
        enable ? enable_breakpoint(bpt) : disable_breakpoint(bpt);
    }
  } else if (strchr(args, '.') != nullptr) {
    bp_location *loc = find_location_by_number(args);
    // This changes the location's own flag and not the breakpoint's enabled state. It is set
    // before the list update, so that the update can see the new state.
    loc->enabled = enable;
    mark_breakpoint_changed(loc->owner);
    update_global_location_list(enable);
  } else {
    map_breakpoint_numbers(args, enable ? do_map_enable_breakpoint : do_map_disable_breakpoint,
                           nullptr);
  }
}

void enable_command(char *args, int) { enable_disable_command(args, 1); }
void disable_command(char *args, int) { enable_disable_command(args, 0); }

// No argument is an error here, raised by map_breakpoint_numbers; there is no form for all
// breakpoints as with plain "enable".
static void enable_once_command(char *args, int) {
  map_breakpoint_numbers(args, do_map_enable_once_breakpoint, nullptr);
}

static void enable_delete_command(char *args, int) {
  map_breakpoint_numbers(args, do_map_enable_delete_breakpoint, nullptr);
}

// What "delete" without numbers may take: not the types the debugger sets for its own work, nor a
// breakpoint with a negative number.
static int deletable_by_default(const breakpoint *b) {
  return b->type != bp_call_dummy && b->type != bp_std_terminate && b->type != bp_shlib_event &&
         b->type != bp_thread_event && b->type != bp_overlay_event &&
         b->type != bp_longjmp_master && b->type != bp_std_terminate_master &&
         b->type != bp_jit_event && b->number >= 0;
}

static void delete_command(char *arg, int from_tty) {
  // An empty line typed next must not run a deletion again.
  dont_repeat();
  if (arg == nullptr) {
    // A first pass looks for something to delete, so that the question is not asked for nothing.
    // When FROM_TTY is 0 there is no question and the deletion goes ahead.
    int breaks_to_delete = 0;
    breakpoint *b, *temp;
    ALL_BREAKPOINTS(b)
    if (deletable_by_default(b)) {
      breaks_to_delete = 1;
      break;
    }
    if (!from_tty || (breaks_to_delete && query(_("Delete all breakpoints? ")))) {
      // The safe form keeps the next breakpoint aside, as delete_breakpoint takes B out of the
      // chain.
      ALL_BREAKPOINTS_SAFE(b, temp)
      if (deletable_by_default(b))
        delete_breakpoint(b);
    }
  } else {
    map_breakpoint_numbers(arg, do_delete_breakpoint, nullptr);
  }
}

// ---- clear ----

// Decodes the whole of ARG relative to the listed source position.
static std::vector<symtab_and_line> decode_clear_location(char *arg) {
  symtab_and_line cursal = get_current_source_symtab_and_line();
  char *p = arg;
  // P is moved past what was decoded. The array in SALS is this function's to free, so it is
  // copied and freed before the junk test, which may leave by an error.
  symtabs_and_lines sals = decode_line_1(&p, 1, cursal.symtab, cursal.line, nullptr, nullptr);
  std::vector<symtab_and_line> result(sals.sals, sals.sals + sals.nelts);
  xfree(sals.sals);
  if (*p != '\0')
    error(_("Junk at end of line specification: %s"), p);
  return result;
}

// Deletes the breakpoints at a place in two passes: it first collects those that match one of the
// positions, then reports and deletes them. Collecting first keeps the chain whole while it is
// walked and lets the message say one or several before the first number. A place is matched by
// address or by line. For an argument that decodes to an address the address alone counts; for one
// with pc 0 the line alone does; without an argument either will do.
static void clear_command(char *arg, int from_tty) {
  std::vector<symtab_and_line> sals;
  int default_match;
  if (arg != nullptr) {
    sals = decode_clear_location(arg);
    default_match = 0;
  } else {
    // The line the selected frame executes.
    symtab_and_line sal;
    init_sal(&sal);
    default_breakpoint_valid(&sal.pspace, &sal.pc, &sal.symtab, &sal.line);
    if (sal.symtab == nullptr)
      error(_("No source file specified."));
    sals.push_back(sal);
    default_match = 1;
  }
  if (sals.empty())
    error(_("No breakpoint at %s."), arg);

  std::vector<breakpoint *> found;
  for (const symtab_and_line &sal : sals) {
    breakpoint *b;
    ALL_BREAKPOINTS(b) {
      if (b->type == bp_none || is_watchpoint(b))
        continue;
      int match = 0;
      // One matching location is enough to take the whole breakpoint, its other locations
      // included.
      for (bp_location *loc = b->loc; loc != nullptr && !match; loc = loc->next) {
        // Overlay sections can share an address, so for them the section must agree as well.
        int pc_match = sal.pc != 0 && loc->pspace == sal.pspace && loc->address == sal.pc &&
                       (!section_is_overlay(loc->section) || loc->section == sal.section);
        // Compares the file and line recorded in the breakpoint, not an address. The file names
        // must be equal as text.
        int line_match = (default_match || sal.pc == 0) && b->source_file != nullptr &&
                         sal.symtab != nullptr && sal.pspace == loc->pspace &&
                         strcmp(b->source_file, sal.symtab->filename) == 0 &&
                         b->line_number == sal.line;
        match = pc_match || line_match;
      }
      // A breakpoint with several locations may match several positions; entered twice, it would
      // be deleted twice.
      if (match && std::find(found.begin(), found.end(), b) == found.end())
        found.push_back(b);
    }
  }
  if (found.empty()) {
    if (arg != nullptr)
      error(_("No breakpoint at %s."), arg);
    else
      error(_("No breakpoint at this line."));
  }
  // Deleting several is always reported.
  if (found.size() > 1)
    from_tty = 1;
  if (from_tty)
    printf_unfiltered(found.size() == 1 ? _("Deleted breakpoint ") : _("Deleted breakpoints "));
  breakpoints_changed();
  for (breakpoint *b : found) {
    // The number is printed first, as B is gone after the deletion.
    if (from_tty)
      printf_unfiltered("%d ", b->number);
    delete_breakpoint(b);
  }
  if (from_tty)
    putchar_unfiltered('\n');
}

// ---- The "stop" forms of break ----

static void stop_command(char *, int) {
  printf_filtered(_("Specify the type of breakpoint to set.\n"
                    "Usage: stop in <function | address>\n"
                    "       stop at <line>\n"));
}

// True when ARG reads as a line (FILE:LINE or a number) rather than a
// function: a qualified name ("A::f") is a function.
static bool names_a_line(const char *arg) {
  // The first colon decides: "main.c:20" is a line, "A::f" is not. Without a colon the first
  // character decides, so "20" is a line and "main" a function.
  const char *colon = strchr(arg, ':');
  if (colon != nullptr)
    return colon[1] != ':';
  return isdigit(static_cast<unsigned char>(*arg));
}

static void stopin_command(char *arg, int from_tty) {
  // The '*' of an address is tested first, so that a colon in its expression does not make it a
  // line.
  if (arg == nullptr || (*arg != '*' && names_a_line(arg)))
    printf_filtered(_("Usage: stop in <function | address>\n"));
  else
    break_command(arg, from_tty);
}

static void stopat_command(char *arg, int from_tty) {
  int badInput = arg == nullptr || *arg == '*' || !names_a_line(arg);
  if (badInput)
    printf_filtered(_("Usage: stop at <line>\n"));
  else
    break_command(arg, from_tty);
}

// ---- condition, ignore ----

void set_breakpoint_condition(breakpoint *b, char *exp, int from_tty) {
  // The new condition is parsed for every location before the old one
  // goes, so that one that fails to parse leaves the breakpoint as it was
  // rather than listed with a condition it never tests.
  std::vector<expression *> parsed;
  // A watchpoint has one condition, kept in cond_exp; other breakpoints have one for each
  // location, since a name in the text may mean something else at another address. PARSED follows
  // the order of the location list, while these two serve watchpoints.
  expression *watch_cond = nullptr;
  const block *watch_block = nullptr;
  // EXP must not be the breakpoint's own cond_string, which is freed below before EXP is copied.
  // An empty EXP parses nothing and just removes the condition.
  if (*exp != '\0') {
    // The error is caught so that the expressions parsed so far can be freed, and is then thrown
    // on. With three locations, a parse that fails at the third leaves two expressions in PARSED.
    kvt_exception e = kvt_catch(uiout, mask_all, [&] {
      if (is_watchpoint(b)) {
        const char *p = exp;
        // Cleared first, because the parser records here the innermost block whose variables the
        // condition uses; the value is read at once, before another parse can change it.
        innermost_block = nullptr;
        watch_cond = parse_exp_1(&p, nullptr, 0);
        watch_block = innermost_block;
        if (*p != '\0')
          error(_("Junk at end of expression"));
      } else {
        // A breakpoint without locations parses nothing here and just keeps the text.
        for (bp_location *loc = b->loc; loc != nullptr; loc = loc->next) {
          // A fresh pointer for each location, as the parser moves it to the end of what it read.
          char *arg = exp;
          parsed.push_back(parse_breakpoint_condition(&arg, loc->address));
          if (*arg != '\0')
            error(_("Junk at end of expression"));
        }
      }
    });
    if (e.reason < 0) {
      for (expression *x : parsed)
        free_expression(x);
      if (watch_cond != nullptr)
        free_expression(watch_cond);
      throw_exception(e);
    }
  }

  // From here on the new condition is accepted, so the old one can go: the locations' expressions,
  // the text and the watchpoint's expression.
  for (bp_location *loc = b->loc; loc != nullptr; loc = loc->next) {
    if (loc->cond != nullptr)
      free_condition(loc->cond);
    loc->cond = nullptr;
  }
  xfree(b->cond_string);
  b->cond_string = nullptr;
  if (b->cond_exp != nullptr)
    free_condition(b->cond_exp);
  b->cond_exp = nullptr;

  if (*exp == '\0') {
    if (from_tty)
      printf_filtered(_("Breakpoint %d now unconditional.\n"), b->number);
  } else {
    b->cond_string = xstrdup(exp);
    b->condition_not_parsed = 0;
    if (is_watchpoint(b)) {
      b->cond_exp = watch_cond;
      b->cond_exp_valid_block = const_cast<block *>(watch_block);
    } else {
      // Pairs each location with its expression by position, which relies on the list being the
      // same as during the parse. The locations now own the expressions.
      size_t i = 0;
      for (bp_location *loc = b->loc; loc != nullptr; loc = loc->next)
        loc->cond = parsed[i++];
    }
  }
  breakpoints_changed();
  observer_notify_breakpoint_modified(b->number);
}

// The breakpoint numbered NUM; an error when there is none.
static breakpoint *existing_breakpoint(int num) {
  breakpoint *b = get_breakpoint(num);
  if (b == nullptr)
    error(_("No breakpoint number %d."), num);
  return b;
}

// get_number moves P over the number and the spaces after it, so the rest is the condition: "3 x >
// 5" gives breakpoint 3 the text "x > 5", and "3" alone leaves an empty text, which removes the
// condition.
static void condition_command(char *arg, int from_tty) {
  if (arg == nullptr)
    error_no_arg(_("breakpoint number"));
  char *p = arg;
  int bnum = get_number(&p);
  if (bnum == 0)
    error(_("Bad breakpoint argument: '%s'"), arg);
  set_breakpoint_condition(existing_breakpoint(bnum), p, from_tty);
}

// Sets how many hits breakpoint BPTNUM lets pass before it stops. A negative count becomes 0,
// which stops at the next hit. A tracepoint is left unchanged. The messages have no line end, as
// ignore_command adds it, so another caller that sets FROM_TTY must do the same.
void set_ignore_count(int bptnum, int count, int from_tty) {
  if (count < 0)
    count = 0;
  breakpoint *b = existing_breakpoint(bptnum);
  if (is_tracepoint(b)) {
    if (from_tty && count != 0)
      printf_filtered(_("Ignore count ignored for tracepoint %d."), bptnum);
    return;
  }
  b->ignore_count = count;
  if (from_tty) {
    if (count == 0)
      printf_filtered(_("Will stop next time breakpoint %d is reached."), bptnum);
    else if (count == 1)
      printf_filtered(_("Will ignore next crossing of breakpoint %d."), bptnum);
    else
      printf_filtered(_("Will ignore next %d crossings of breakpoint %d."), count, bptnum);
  }
  breakpoints_changed();
  observer_notify_breakpoint_modified(b->number);
}

// Takes a number and then an expression for the count, so "2 3+4" ignores seven hits of breakpoint
// 2.
static void ignore_command(char *args, int from_tty) {
  char *p = args;
  if (p == nullptr)
    error_no_arg(_("a breakpoint number"));
  int num = get_number(&p);
  if (num == 0)
    error(_("bad breakpoint number: '%s'"), args);
  if (*p == '\0')
    error(_("Second argument (specified ignore-count) is missing."));
  set_ignore_count(num, longest_to_int_saturated(parse_and_eval_long(p)), from_tty);
  if (from_tty)
    printf_filtered("\n");
}

// ---- commands ----

// The walk of one "commands": the list is read for the first breakpoint
// named and shared by all of them.
struct commands_info {
  int from_tty;
  const char *arg;
  // A "commands" block that has been read already, or null to read the lines now.
  command_line *control;
  // The shared list, null until the first breakpoint is reached. The walk holds one reference of
  // its own.
  counted_command_line *cmd;
};

// Refuses, also inside nested bodies, the commands that only tracepoints take. The space in the
// compared text belongs to the test: "collect x" is caught and "collector" is not.
static void check_no_tracepoint_commands(command_line *commands) {
  for (command_line *c = commands; c != nullptr; c = c->next) {
    if (c->control_type == while_stepping_control)
      error(_("The 'while-stepping' command can only be used for tracepoints"));
    for (int i = 0; i < c->body_count; i++)
      check_no_tracepoint_commands(c->body_list[i]);
    if (c->line != nullptr && strncmp(c->line, "collect ", 8) == 0)
      error(_("The 'collect' command can only be used for tracepoints"));
    if (c->line != nullptr && strncmp(c->line, "teval ", 6) == 0)
      error(_("The 'teval' command can only be used for tracepoints"));
  }
}

// Raises an error if COMMANDS cannot go with B and changes nothing, so it has to run before the
// list is attached. A tracepoint takes at most one while-stepping block at the top level, and a
// fast or static one takes none.
static void validate_commands_for_breakpoint(breakpoint *b, command_line *commands) {
  if (!is_tracepoint(b)) {
    check_no_tracepoint_commands(commands);
    return;
  }
  command_line *while_stepping = nullptr;
  for (command_line *c = commands; c != nullptr; c = c->next) {
    if (c->control_type != while_stepping_control)
      continue;
    if (b->type == bp_fast_tracepoint)
      error(_("The 'while-stepping' command cannot be used for fast tracepoint"));
    if (b->type == bp_static_tracepoint)
      error(_("The 'while-stepping' command cannot be used for static tracepoint"));
    if (while_stepping != nullptr)
      error(_("The 'while-stepping' command can be used only once"));
    while_stepping = c;
  }
  if (while_stepping != nullptr) {
    if (while_stepping->body_count != 1)
      internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), __func__,
                     "c->body_count == 1");
    for (command_line *c = while_stepping->body_list[0]; c != nullptr; c = c->next)
      if (c->control_type == while_stepping_control)
        error(_("The 'while-stepping' command cannot be nested"));
  }
}

// Runs once for each breakpoint named. The first run makes the list, by copying the body of a
// given control structure or by reading lines, and later runs attach the same one with one more
// reference. An error in the validation leaves this breakpoint with its old commands, while those
// reached before it already have the new ones.
static void do_map_commands_command(breakpoint *b, void *data) {
  auto *info = static_cast<commands_info *>(data);
  if (info->cmd == nullptr) {
    command_line *l;
    if (info->control != nullptr) {
      l = copy_command_lines(info->control->body_list[0]);
    } else {
      char *str = xstrprintf(_("Type commands for breakpoint(s) %s, one per line."), info->arg);
      cleanup *c = make_cleanup(xfree, str);
      // A tracepoint's lines are checked as actions as they are typed.
      l = read_command_lines(str, info->from_tty, 1,
                             is_tracepoint(b) ? check_tracepoint_command : nullptr, b);
      do_cleanups(c);
    }
    // Stored before the validation: commands_command_1 holds a cleanup on this field, which drops
    // the walk's reference if the validation fails.
    info->cmd = alloc_counted_command_line(l);
  }
  // Named twice: it holds the list already.
  if (b->commands == info->cmd)
    return;
  validate_commands_for_breakpoint(b, info->cmd->commands);
  incref_counted_command_line(info->cmd);
  decref_counted_command_line(&b->commands);
  b->commands = info->cmd;
  breakpoints_changed();
  observer_notify_breakpoint_modified(b->number);
}

// Takes over COMMANDS even when it fails: the cleanup drops the reference made here, so the caller
// must not use a list that B refused. On success B's own reference keeps the list after the
// cleanup has run.
void breakpoint_set_commands(breakpoint *b, command_line *commands) {
  counted_command_line *cmd = alloc_counted_command_line(commands);
  cleanup *c = make_cleanup_decref_counted_command_line(&cmd);
  validate_commands_for_breakpoint(b, commands);
  incref_counted_command_line(cmd);
  decref_counted_command_line(&b->commands);
  b->commands = cmd;
  breakpoints_changed();
  observer_notify_breakpoint_modified(b->number);
  do_cleanups(c);
}

// Chooses the breakpoints, then walks them. An empty ARG stands for what the last command made:
// with a count of 3 before it and 6 after, "4-6"; with 5 and 6, just "6". With no breakpoint made
// yet ARGS stays null, and map_breakpoint_numbers raises the error.
static void commands_command_1(char *arg, int from_tty, command_line *control) {
  std::string list;
  char *args = nullptr;
  if (arg != nullptr && *arg != '\0') {
    list = arg;
  } else if (breakpoint_count - prev_breakpoint_count > 1) {
    // The batch the last command made.
    list = std::to_string(prev_breakpoint_count + 1) + "-" + std::to_string(breakpoint_count);
  } else if (breakpoint_count > 0) {
    list = std::to_string(breakpoint_count);
  }
  // ARGS points into LIST, which has to stay unchanged until the walk is over.
  if (!list.empty())
    args = list.data();
  commands_info info = {from_tty, args, control, nullptr};
  // Registered by address while the field is still null, so that it covers the list that the walk
  // makes later.
  cleanup *c = make_cleanup_decref_counted_command_line(&info.cmd);
  map_breakpoint_numbers(args, do_map_commands_command, &info);
  // Numbers were given, but none of them named a breakpoint.
  if (info.cmd == nullptr)
    error(_("No breakpoints specified."));
  do_cleanups(c);
}

static void commands_command(char *arg, int from_tty) { commands_command_1(arg, from_tty, nullptr); }

// For a "commands" whose body has been read already, as part of CMD: no lines are asked for, and
// FROM_TTY is 0.
enum command_control_type commands_from_control_command(char *arg, command_line *cmd) {
  commands_command_1(arg, 0, cmd);
  return simple_control;
}

// ---- Listings ----

// The listings' help, user and maintenance, shares these sentences.
#define BREAKPOINT_TYPES_HELP                                                  \
  "\tbreakpoint     - normal breakpoint\n"                                     \
  "\twatchpoint     - watchpoint\n"
// The type rows above end in a line break and this part does not, so it goes last; the maintenance
// help puts its extra rows between the two.
#define BREAKPOINT_COLUMNS_HELP                                                                \
  "The \"Disp\" column contains one of \"keep\", \"del\", or \"dis\" to indicate\n"                \
  "the disposition of the breakpoint after it gets hit.  \"dis\" means that the\n"                  \
  "breakpoint will be disabled.  The \"Address\" and \"What\" columns indicate the\n"              \
  "address and file/line number respectively.\n"                                                   \
  "\n"                                                                                             \
  "Convenience variable \"$_\" and default examine address for \"x\"\n"                             \
  "are set to the address of the last breakpoint listed unless the command\n"                      \
  "is prefixed with \"server \".\n"                                                                \
  "\n"                                                                                             \
  "Convenience variable \"$bpnum\" contains the number of the last\n"                              \
  "breakpoint set."

static const char breakpoints_info_doc[] =
    N_("Status of user-settable breakpoints, or breakpoint number NUMBER.\n"
       "The \"Type\" column indicates one of:\n"
       BREAKPOINT_TYPES_HELP
       BREAKPOINT_COLUMNS_HELP);

// The argument is an expression, so "info breakpoints $bpnum" works; -1 asks for all breakpoints.
static void breakpoints_info(char *bnum_exp, int) {
  int bnum = -1;
  if (bnum_exp != nullptr)
    bnum = static_cast<int>(parse_and_eval_long(bnum_exp));
  breakpoint_1(bnum, 0, nullptr);
}

static void maintenance_info_breakpoints(char *bnum_exp, int) {
  int bnum = -1;
  if (bnum_exp != nullptr)
    bnum = static_cast<int>(parse_and_eval_long(bnum_exp));
  breakpoint_1(bnum, 1, nullptr);
}

static int watchpoint_filter(const breakpoint *b) { return is_watchpoint(b); }

static void watchpoints_info(char *arg, int) {
  int num = -1;
  if (arg != nullptr)
    num = static_cast<int>(parse_and_eval_long(arg));
  // The result is 0 when nothing was listed. For a given number that also covers a breakpoint of
  // another kind, as the filter hides it.
  if (breakpoint_1(num, 0, watchpoint_filter) == 0) {
    if (num == -1)
      ui_out_message(uiout, 0, "No watchpoints.\n");
    else
      ui_out_message(uiout, 0, "No watchpoint number %d.\n", num);
  }
}

// ---- Settings ----

static cmd_list_element *breakpoint_set_cmdlist;
static cmd_list_element *breakpoint_show_cmdlist;

// The prefix command needs a function, but the work is done by the settings under it.
static void set_breakpoint_cmd(char *, int) {}
static void show_breakpoint_cmd(char *, int) {}

static void show_pending_break_support(ui_file *file, int, cmd_list_element *, const char *value) {
  fprintf_filtered(file, _("Debugger's behavior regarding pending breakpoints is %s.\n"), value);
}

static void show_automatic_hardware_breakpoints(ui_file *file, int, cmd_list_element *,
                                                const char *value) {
  fprintf_filtered(file, _("Automatic usage of hardware breakpoints is %s.\n"), value);
}

// For auto the value alone does not tell what happens now, so the mode in effect is added. The
// comparison is of pointers, which works as long as the setting holds one of the pointers in
// always_inserted_enums and not a copy of the text.
static void show_always_inserted_mode(ui_file *file, int, cmd_list_element *, const char *value) {
  if (always_inserted_mode == always_inserted_auto)
    fprintf_filtered(file, _("Always inserted breakpoint mode is %s (currently %s).\n"), value,
                     breakpoints_always_inserted_mode() ? "on" : "off");
  else
    fprintf_filtered(file, _("Always inserted breakpoint mode is %s.\n"), value);
}

static const char *const always_inserted_enums[] = {always_inserted_auto, always_inserted_off,
                                                    always_inserted_on, nullptr};

static const char break_args_help[] =
    "LOCATION may be a line number, function name, or \"*\" and an address.\n"
    "If a line number is specified, break at start of code for that line.\n"
    "If a function is specified, break at start of code for that function.\n"
    "If an address is specified, break at that exact address.\n"
    "With no LOCATION, uses current execution address of the selected\n"
    "stack frame.  This is useful for breaking on return to a stack frame.\n"
    "\n"
    "THREADNUM is the number from \"info threads\".\n"
    "CONDITION is a boolean expression.\n"
    "\n"
    "Multiple breakpoints at one place are permitted, and useful if their\n"
    "conditions are different.\n"
    "\n"
    "Do \"help breakpoints\" for info on other commands dealing with breakpoints.";

static std::string break_help(const char *first_line, const char *name) {
  return std::string(first_line) + "\n" + name +
         " [LOCATION] [thread THREADNUM] [if CONDITION]\n" + break_args_help;
}

// Meant to run once, as it empties the breakpoint chain before it registers the commands. A prefix
// command is given the address of its subcommand list, so the list may be filled afterwards.
// xdb_commands and dbx_commands are read just here, so they must be settled before the call; a
// later change adds no command.
void _initialize_breakpoint(void) {
  attach_solib_observers();
  breakpoint_chain = nullptr;
  breakpoint_count = 0;

  add_com("ignore", class_breakpoint, ignore_command,
          _("Set ignore-count of breakpoint number N to COUNT.\nUsage is `ignore N COUNT'."));
  if (xdb_commands)
    add_com_alias("bc", "ignore", class_breakpoint, 1);
  add_com("commands", class_breakpoint, commands_command,
          _("Set commands to be executed when a breakpoint is hit.\n"
            "Give breakpoint number as argument after \"commands\".\n"
            "With no argument, the targeted breakpoint is the last one set.\n"
            "The commands themselves follow starting on the next line.\n"
            "Type a line containing \"end\" to indicate the end of them.\n"
            "Give \"silent\" as the first line to make the breakpoint silent;\n"
            "then no output is printed when it is hit, except what the commands print."));
  add_com("condition", class_breakpoint, condition_command,
          _("Specify breakpoint number N to break only if COND is true.\n"
            "Usage is `condition N COND', where N is an integer and COND is an\n"
            "expression to be evaluated whenever breakpoint N is reached."));

  // Static, because add_com gets a bare pointer into these strings, and the help must stay
  // readable for the whole run.
  static const std::string tbreak_doc = break_help("Set a temporary breakpoint.", "tbreak");
  static const std::string hbreak_doc = break_help("Set a hardware assisted  breakpoint.", "hbreak");
  static const std::string thbreak_doc =
      break_help("Set a temporary hardware assisted breakpoint.", "thbreak");
  static const std::string break_doc =
      break_help("Set breakpoint at specified line or function.", "break");
  cmd_list_element *c;
  c = add_com("tbreak", class_breakpoint, tbreak_command, tbreak_doc.c_str());
  set_cmd_completer(c, location_completer);
  c = add_com("hbreak", class_breakpoint, hbreak_command, hbreak_doc.c_str());
  set_cmd_completer(c, location_completer);
  c = add_com("thbreak", class_breakpoint, thbreak_command, thbreak_doc.c_str());
  set_cmd_completer(c, location_completer);

  static const char enable_doc[] =
      "Enable some breakpoints.\n"
      "Give breakpoint numbers (separated by spaces) as arguments.\n"
      "With no subcommand, breakpoints are enabled until you command otherwise.\n"
      "This is used to cancel the effect of the \"disable\" command.\n"
      "With a subcommand you can enable temporarily.";
  // The 1 lets a word that names no subcommand through to enable_command, which is what makes
  // "enable 3" work.
  add_prefix_cmd("enable", class_breakpoint, enable_command, _(enable_doc), &enablelist,
                 "enable ", 1, &cmdlist);
  if (xdb_commands)
    add_com("ab", class_breakpoint, enable_command, _(enable_doc));
  add_com_alias("en", "enable", class_breakpoint, 1);
  static cmd_list_element *enablebreaklist;
  add_prefix_cmd("breakpoints", class_breakpoint, enable_command,
                 _("Enable some breakpoints.\n"
                   "Give breakpoint numbers (separated by spaces) as arguments.\n"
                   "This is used to cancel the effect of the \"disable\" command.\n"
                   "May be abbreviated to simply \"enable\".\n"),
                 &enablebreaklist, "enable breakpoints ", 1, &enablelist);
  const char *once_doc = _("Enable breakpoints for one hit.  Give breakpoint numbers.\n"
                           "If a breakpoint is hit while enabled in this fashion, it becomes "
                           "disabled.");
  const char *delete_doc = _("Enable breakpoints and delete when hit.  Give breakpoint numbers.\n"
                             "If a breakpoint is hit while enabled in this fashion, it is "
                             "deleted.");
  // Registered under "enable breakpoints" and under "enable", so that "enable breakpoints once 3"
  // and "enable once 3" do the same.
  add_cmd("once", no_class, enable_once_command, once_doc, &enablebreaklist);
  add_cmd("delete", no_class, enable_delete_command, delete_doc, &enablebreaklist);
  add_cmd("delete", no_class, enable_delete_command, delete_doc, &enablelist);
  add_cmd("once", no_class, enable_once_command, once_doc, &enablelist);

  static const char disable_doc[] =
      "Disable some breakpoints.\n"
      "Arguments are breakpoint numbers with spaces in between.\n"
      "To disable all breakpoints, give no argument.\n"
      "A disabled breakpoint is not forgotten, but has no effect until reenabled.";
  add_prefix_cmd("disable", class_breakpoint, disable_command, _(disable_doc), &disablelist,
                 "disable ", 1, &cmdlist);
  add_com_alias("dis", "disable", class_breakpoint, 1);
  add_com_alias("disa", "disable", class_breakpoint, 1);
  if (xdb_commands)
    add_com("sb", class_breakpoint, disable_command, _(disable_doc));
  add_cmd("breakpoints", class_alias, disable_command,
          _("Disable some breakpoints.\n"
            "Arguments are breakpoint numbers with spaces in between.\n"
            "To disable all breakpoints, give no argument.\n"
            "A disabled breakpoint is not forgotten, but has no effect until reenabled.\n"
            "This command may be abbreviated \"disable\"."),
          &disablelist);

  add_prefix_cmd("delete", class_breakpoint, delete_command,
                 _("Delete some breakpoints or auto-display expressions.\n"
                   "Arguments are breakpoint numbers with spaces in between.\n"
                   "To delete all breakpoints, give no argument.\n"
                   "\n"
                   "Also a prefix command for deletion of other kvt objects.\n"
                   "The \"unset\" command is also an alias for \"delete\"."),
                 &deletelist, "delete ", 1, &cmdlist);
  add_com_alias("d", "delete", class_breakpoint, 1);
  add_com_alias("del", "delete", class_breakpoint, 1);
  if (xdb_commands)
    add_com("db", class_breakpoint, delete_command,
            _("Delete some breakpoints.\n"
              "Arguments are breakpoint numbers with spaces in between.\n"
              "To delete all breakpoints, give no argument.\n"));
  add_cmd("breakpoints", class_alias, delete_command,
          _("Delete some breakpoints or auto-display expressions.\n"
            "Arguments are breakpoint numbers with spaces in between.\n"
            "To delete all breakpoints, give no argument.\n"
            "This command may be abbreviated \"delete\"."),
          &deletelist);

  add_com("clear", class_breakpoint, clear_command,
          _("Clear breakpoint at specified line or function.\n"
            "Argument may be line number, function name, or \"*\" and an address.\n"
            "If line number is specified, all breakpoints in that line are cleared.\n"
            "If function is specified, breakpoints at beginning of function are cleared.\n"
            "If an address is specified, breakpoints at that address are cleared.\n"
            "\n"
            "With no argument, clears all breakpoints in the line that the selected frame\n"
            "is executing in.\n"
            "\n"
            "See also the \"delete\" command which clears breakpoints by number."));
  add_com_alias("cl", "clear", class_breakpoint, 1);

  c = add_com("break", class_breakpoint, break_command, break_doc.c_str());
  set_cmd_completer(c, location_completer);
  add_com_alias("b", "break", class_run, 1);
  add_com_alias("br", "break", class_run, 1);
  add_com_alias("bre", "break", class_run, 1);
  add_com_alias("brea", "break", class_run, 1);
  if (xdb_commands)
    add_com_alias("ba", "break", class_breakpoint, 1);

  // "stop in" and "stop at" exist in dbx mode only; a bare "stop" prints how to use them.
  if (dbx_commands) {
    add_abbrev_prefix_cmd("stop", class_breakpoint, stop_command,
                          _("Break in function/address or break at a line in the current file."),
                          &stoplist, "stop ", 1, &cmdlist);
    add_cmd("in", class_breakpoint, stopin_command, _("Break in function or address."),
            &stoplist);
    add_cmd("at", class_breakpoint, stopat_command, _("Break at a line in the current file."),
            &stoplist);
    add_com("status", class_info, breakpoints_info, _(breakpoints_info_doc));
  }

  add_info("breakpoints", breakpoints_info, _(breakpoints_info_doc));
  add_info_alias("b", "breakpoints", 1);
  if (xdb_commands)
    add_com("lb", class_breakpoint, breakpoints_info, _(breakpoints_info_doc));

  add_cmd("breakpoints", class_maintenance, maintenance_info_breakpoints,
          _("Status of all breakpoints, or breakpoint number NUMBER.\n"
            "The \"Type\" column indicates one of:\n"
            BREAKPOINT_TYPES_HELP
            "\tlongjmp        - internal breakpoint used to step through longjmp()\n"
            "\tlongjmp resume - internal breakpoint at the target of longjmp()\n"
            "\tuntil          - internal breakpoint used by the \"until\" command\n"
            "\tfinish         - internal breakpoint used by the \"finish\" command\n"
            BREAKPOINT_COLUMNS_HELP),
          &maintenanceinfolist);

  add_catch_commands();
  add_watch_commands();
  add_info("watchpoints", watchpoints_info,
           _("Status of watchpoints, or watchpoint number NUMBER."));
  add_can_use_hw_watchpoints_setting();
  add_save_commands();

  // With 0 here, a word that names no setting is an error and not an argument.
  add_prefix_cmd("breakpoint", class_maintenance, set_breakpoint_cmd,
                 _("Breakpoint specific settings\n"
                   "Configure various breakpoint-specific variables such as\n"
                   "pending breakpoint behavior"),
                 &breakpoint_set_cmdlist, "set breakpoint ", 0, &setlist);
  add_prefix_cmd("breakpoint", class_maintenance, show_breakpoint_cmd,
                 _("Breakpoint specific settings\n"
                   "Configure various breakpoint-specific variables such as\n"
                   "pending breakpoint behavior"),
                 &breakpoint_show_cmdlist, "show breakpoint ", 0, &showlist);
  add_setshow_auto_boolean_cmd(
      "pending", no_class, &pending_break_support,
      _("Set debugger's behavior regarding pending breakpoints."),
      _("Show debugger's behavior regarding pending breakpoints."),
      _("If on, an unrecognized breakpoint location will cause kvt to create a\n"
        "pending breakpoint.  If off, an unrecognized breakpoint location results in\n"
        "an error.  If auto, an unrecognized breakpoint location results in a\n"
        "user-query to see if a pending breakpoint should be created."),
      nullptr, show_pending_break_support, &breakpoint_set_cmdlist, &breakpoint_show_cmdlist);
  // Starts in the mode that asks the user about an unrecognized location.
  pending_break_support = AUTO_BOOLEAN_AUTO;
  add_setshow_boolean_cmd(
      "auto-hw", no_class, &automatic_hardware_breakpoints,
      _("Set automatic usage of hardware breakpoints."),
      _("Show automatic usage of hardware breakpoints."),
      _("If set, the debugger will automatically use hardware breakpoints for\n"
        "breakpoints set with \"break\" but falling in read-only memory.  If not set,\n"
        "a warning will be emitted for such breakpoints."),
      nullptr, show_automatic_hardware_breakpoints, &breakpoint_set_cmdlist,
      &breakpoint_show_cmdlist);
  automatic_hardware_breakpoints = 1;
  add_setshow_enum_cmd(
      "always-inserted", class_support, always_inserted_enums, &always_inserted_mode,
      _("Set mode for inserting breakpoints."), _("Show mode for inserting breakpoints."),
      _("When this mode is off, breakpoints are inserted in inferior when it is\n"
        "resumed, and removed when execution stops.  When this mode is on,\n"
        "breakpoints are inserted immediately and removed only when the user\n"
        "deletes the breakpoint.  When this mode is auto (which is the default),\n"
        "the behaviour depends on the non-stop setting (see help set non-stop).\n"
        "In this case, if kvt is controlling the inferior in non-stop mode, kvt\n"
        "behaves as if always-inserted mode is on; if kvt is controlling the\n"
        "inferior in all-stop mode, kvt behaves as if always-inserted mode is off."),
      nullptr, show_always_inserted_mode, &breakpoint_set_cmdlist, &breakpoint_show_cmdlist);

  attach_bpstat_observers();
}
