// Making breakpoints from location texts with their "if", "thread" and
// "task" clauses, numbering them, and re-resolving them from their texts
// when the symbols change.
#include <string>

#include "kvt/arch/kvtarch.h"
#include "kvt/breakpoint/bp-internal.h"
#include "kvt/load/jit.h"
#include "kvt/load/overlay.h"
#include "kvt/lang/expression.h"
#include "kvt/lang/language.h"
#include "kvt/lang/valprint.h"
#include "kvt/source/linespec.h"
#include "kvt/source/source.h"
#include "kvt/symtab/block.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/symtab.h"
#include "kvt/exceptions.h"
#include "kvt/frame/frame.h"
#include "kvt/infrun/infrun.h"
#include "kvt/observer.h"
#include "kvt/target/progspace.h"
#include "kvt/target/thread.h"
#include "kvt/tracepoint/tracepoint.h"
#include "kvt/ui-file.h"
#include "kvt/value/value.h"

typedef std::vector<symtab_and_line> sal_list;

// The decoder's positions as a list; its heap array is freed.
static sal_list take_sals(symtabs_and_lines sals) {
  sal_list result(sals.sals, sals.sals + sals.nelts);
  xfree(sals.sals);
  return result;
}

expression *parse_breakpoint_condition(char **s, CORE_ADDR pc) {
  const char *p = *s;
  expression *exp = parse_exp_1(&p, block_for_pc(pc), 0);
  *s = const_cast<char *>(p);
  return exp;
}

enum auto_boolean pending_break_support = AUTO_BOOLEAN_AUTO;

static int rbreak_start_breakpoint_count;

// ---- Numbering ----

void set_breakpoint_count(int num) {
  prev_breakpoint_count = breakpoint_count;
  breakpoint_count = num;
  set_internalvar_integer(lookup_internalvar("bpnum"), num);
}

static void set_breakpoint_number(int internal, breakpoint *b) {
  if (internal)
    b->number = internal_breakpoint_number--;
  else {
    set_breakpoint_count(breakpoint_count + 1);
    b->number = breakpoint_count;
  }
}

void start_rbreak_breakpoints(void) { rbreak_start_breakpoint_count = breakpoint_count; }
void end_rbreak_breakpoints(void) { prev_breakpoint_count = rbreak_start_breakpoint_count; }

// ---- Positions ----

void resolve_sal_pc(symtab_and_line *sal) {
  if (sal->pc == 0 && sal->symtab != nullptr) {
    CORE_ADDR pc = 0;
    if (!find_line_pc(sal->symtab, sal->line, &pc))
      error(_("No line %d in file \"%s\"."), sal->line, sal->symtab->filename);
    sal->pc = pc;
    if (sal->explicit_line)
      skip_prologue_sal(sal);
  }
  if (sal->section == nullptr && sal->symtab != nullptr) {
    const block *bl = block_for_pc_sect(sal->pc, nullptr);
    symbol *sym = bl != nullptr ? block_linkage_function(bl) : nullptr;
    if (sym != nullptr) {
      fixup_symbol_section(sym, sal->symtab->objfile);
      sal->section = SYMBOL_OBJ_SECTION(sym);
    } else {
      cleanup *old = save_current_space_and_thread();
      switch_to_program_space_and_thread(sal->pspace);
      minimal_symbol *msym = lookup_minimal_symbol_by_pc(sal->pc);
      if (msym != nullptr)
        sal->section = SYMBOL_OBJ_SECTION(msym);
      do_cleanups(old);
    }
  }
}

// Whether two positions name one place of code: one address of one
// program space, and one section where both say which (overlays share
// addresses).
static bool same_code_place(const symtab_and_line &a, const symtab_and_line &b) {
  return a.pspace == b.pspace && a.pc == b.pc &&
         (a.section == nullptr || b.section == nullptr || a.section == b.section);
}

// The positions without those that repeat an earlier one's place.  A line
// whose code starts in a nested block as well as in its function's own
// (a function whose first line opens a block) gives two positions that the
// prologue skip moves to one address; a breakpoint has one location there.
static void drop_repeated_places(sal_list *sals) {
  sal_list kept;
  for (const symtab_and_line &s : *sals) {
    bool seen = false;
    for (const symtab_and_line &k : kept)
      seen |= same_code_place(k, s);
    if (!seen)
      kept.push_back(s);
  }
  sals->swap(kept);
}

// Every code address of a position's line; copies of a line in other
// functions (inlined) go unless the line was named explicitly.
static sal_list expand_line_sal_maybe(symtab_and_line sal) {
  if (sal.explicit_pc || sal.line == 0 || sal.symtab == nullptr)
    return {sal};
  cleanup *old = save_current_space_and_thread();
  switch_to_program_space_and_thread(sal.pspace);
  CORE_ADDR original_pc = sal.pc;
  const char *name = function_name_at(sal.pc);
  std::string original_function = name != nullptr ? name : "";
  bool have_function = name != nullptr;
  sal.pc = 0;
  symtabs_and_lines expanded = expand_line_sal(sal);
  sal_list result(expanded.sals, expanded.sals + expanded.nelts);
  xfree(expanded.sals);
  sal.pc = original_pc;
  if (result.size() == 1) {
    result[0] = sal;
    skip_prologue_sal(&result[0]);
    do_cleanups(old);
    return result;
  }
  if (!sal.explicit_line && have_function) {
    sal_list kept;
    for (const symtab_and_line &r : result) {
      const char *fn = function_name_at(r.pc);
      if (fn == nullptr || original_function == fn)
        kept.push_back(r);
    }
    result.swap(kept);
  }
  for (symtab_and_line &r : result)
    skip_prologue_sal(&r);
  do_cleanups(old);
  drop_repeated_places(&result);
  if (result.size() <= 1)
    return {sal};
  if (original_pc != 0) {
    bool found = false;
    for (const symtab_and_line &r : result)
      found |= r.pc == original_pc;
    // The position's line has no code at its own pc: the file's blocks and
    // its line table disagree (an inlined call's range that covers code of
    // another line, say).  The position itself is what was asked for.
    if (!found)
      return {sal};
  }
  return result;
}

static int is_blank(char c) { return c == ' ' || c == '\t'; }

static void parse_breakpoint_sals(char **address, sal_list *sals,
                                  std::vector<char *> *addr_string) {
  char *addr_start = *address;
  program_space *pspace;
  CORE_ADDR pc;
  symtab *default_symtab;
  int default_line;
  int default_valid = default_breakpoint_valid(&pspace, &pc, &default_symtab, &default_line);
  if (*address == nullptr || (strncmp(*address, "if", 2) == 0 && is_blank((*address)[2]))) {
    if (!default_valid)
      error(_("No default breakpoint address now."));
    symtab_and_line sal{};
    sal.pc = pc;
    sal.line = default_line;
    sal.symtab = default_symtab;
    sal.pspace = pspace;
    sal.section = find_pc_overlay(pc);
    // The exact pc of the stop, not every address of its line.
    sal.explicit_pc = 1;
    sals->push_back(sal);
    addr_string->push_back(nullptr);
    return;
  }
  // Relative lines count from the last stop when no file is listed, or
  // when the text is an offset ("+N", "-N").
  symtab_and_line cursal = get_current_source_symtab_and_line();
  int not_found = 0;
  if (default_valid &&
      (cursal.symtab == nullptr ||
       (((*address)[0] == '+' || (*address)[0] == '-') && (*address)[1] != '[')))
    *sals = take_sals(
        decode_line_1(address, 1, default_symtab, default_line, addr_string, &not_found));
  else
    *sals = take_sals(decode_line_1(address, 1, nullptr, 0, addr_string, &not_found));
  if (addr_string->size() < sals->size())
    addr_string->resize(sals->size(), nullptr);
  if (addr_start != *address)
    for (char *&canonical : *addr_string)
      if (canonical == nullptr)
        canonical = savestring(addr_start, *address - addr_start);
}

static void find_condition_and_thread(char *tok, CORE_ADDR pc, char **cond_string, int *thread,
                                      int *task) {
  *cond_string = nullptr;
  *thread = -1;
  *task = 0;
  // The condition's text becomes the caller's only when every clause read.
  std::string cond;
  bool have_cond = false;
  while (tok != nullptr && *tok != '\0') {
    while (is_blank(*tok))
      tok++;
    char *end_tok = tok;
    while (*end_tok != '\0' && !is_blank(*end_tok))
      end_tok++;
    size_t toklen = end_tok - tok;
    // The clause's argument starts after the blank that ends the word.
    char *after = *end_tok != '\0' ? end_tok + 1 : end_tok;
    if (toklen >= 1 && toklen <= 2 && strncmp(tok, "if", toklen) == 0) {
      char *cond_start = after;
      tok = cond_start;
      expression *exp = parse_breakpoint_condition(&tok, pc);
      free_expression(exp);
      cond.assign(cond_start, tok - cond_start);
      have_cond = true;
    } else if (toklen >= 1 && toklen <= 6 && strncmp(tok, "thread", toklen) == 0) {
      tok = after;
      char *tmptok;
      *thread = static_cast<int>(strtol(tok, &tmptok, 0));
      if (tok == tmptok)
        error(_("Junk after thread keyword."));
      if (!valid_thread_id(*thread))
        error(_("Unknown thread %d."), *thread);
      tok = tmptok;
    } else if (toklen >= 2 && toklen <= 4 && strncmp(tok, "task", toklen) == 0) {
      tok = after;
      char *tmptok;
      *task = static_cast<int>(strtol(tok, &tmptok, 0));
      if (tok == tmptok)
        error(_("Junk after task keyword."));
      if (!valid_task_id(*task))
        error(_("Unknown task %d."), *task);
      tok = tmptok;
    } else {
      error(_("Junk at end of arguments."));
    }
  }
  if (have_cond)
    *cond_string = xstrdup(cond.c_str());
}

// ---- Making ----

// The marker a new static tracepoint probes: the one its "-m" text names,
// else the one the target knows at PC.
static void note_probed_marker(breakpoint *b, const char *addr_string, CORE_ADDR pc) {
  if (is_marker_spec(addr_string)) {
    const char *p = addr_string + 3;
    while (*p == ' ' || *p == '\t')
      p++;
    const char *endp = p;
    while (*endp != '\0' && *endp != ' ' && *endp != '\t')
      endp++;
    b->static_trace_marker_id = savestring(p, endp - p);
  } else {
    static_tracepoint_marker marker;
    if (current_target.to_static_tracepoint_marker_at(pc, &marker))
      b->static_trace_marker_id = xstrdup(marker.string_id.c_str());
  }
  if (b->static_trace_marker_id != nullptr)
    printf_filtered(_("Probed static tracepoint marker \"%s\"\n"), b->static_trace_marker_id);
  else
    warning(_("Couldn't determine the static tracepoint marker to probe"));
}

// ADDR_STRING passes to the breakpoint on success only; COND_STRING is
// copied.
static void create_breakpoint_sal(kvtarch *arch, const sal_list &sals, char *addr_string,
                                  const char *cond_string, enum bptype type, enum bpdisp disposition,
                                  int thread, int task, int ignore_count, breakpoint_ops *ops,
                                  int from_tty, int enabled, int internal) {
  if (type == bp_hardware_breakpoint)
    check_hw_breakpoint_room(hw_breakpoint_used_count() + 1);

  breakpoint *b = nullptr;
  cleanup *del = nullptr;
  // Permanent only when the program's own code holds the breakpoint
  // instruction at every location: one function's copies can be both a
  // trap (the deleting destructor of an abstract class) and real code,
  // and a breakpoint whose locations were marked inserted without being
  // so would never stop in that code.  Nor when an ordinary breakpoint
  // is already placed there, which would then lie on top of it.
  int permanent = 1;
  for (size_t i = 0; i < sals.size(); i++) {
    const symtab_and_line &sal = sals[i];
    kvtarch *loc_arch = get_sal_arch(sal);
    if (loc_arch == nullptr)
      loc_arch = arch;
    if (from_tty)
      describe_other_breakpoints(loc_arch, sal.pspace, sal.pc, sal.section, thread);
    bp_location *loc;
    if (i == 0) {
      b = set_raw_breakpoint(arch, sal, type);
      set_breakpoint_number(internal, b);
      // A condition that does not parse takes the breakpoint with it.
      del = make_cleanup_delete_breakpoint(b);
      b->thread = thread;
      b->task = task;
      b->cond_string = cond_string != nullptr ? xstrdup(cond_string) : nullptr;
      b->ignore_count = ignore_count;
      b->enable_state = enabled ? bp_enabled : bp_disabled;
      b->disposition = disposition;
      b->pspace = sals[0].pspace;
      if (type == bp_static_tracepoint)
        note_probed_marker(b, addr_string, sal.pc);
      if (enabled && b->pspace != nullptr && b->pspace->executing_startup &&
          (b->type == bp_breakpoint || b->type == bp_hardware_breakpoint))
        b->enable_state = bp_startup_disabled;
      loc = b->loc;
    } else {
      loc = add_location_to_breakpoint(b, &sal);
    }
    permanent = permanent && bp_loc_is_permanent(loc) && !ordinary_breakpoint_inserted_at(loc);
    if (b->cond_string != nullptr) {
      char *arg = b->cond_string;
      loc->cond = parse_breakpoint_condition(&arg, loc->address);
      if (*arg != '\0')
        error(_("Garbage %s follows condition"), arg);
    }
  }
  if (permanent)
    make_breakpoint_permanent(b);
  discard_cleanups(del);
  if (addr_string != nullptr)
    b->addr_string = addr_string;
  else
    b->addr_string = xstrprintf("*%s", paddress(kvtarch_addr_bit_or_32(b->loc->kvtarch),
                                                b->loc->address));
  b->ops = ops;
  if (internal)
    observer_notify_breakpoint_created(b->number);
  else
    mention(b);
}

int create_breakpoint(kvtarch *arch, char *arg, char *cond_string, int thread,
                      int parse_condition_and_thread, int tempflag, enum bptype type_wanted,
                      int ignore_count, int pending_break_mode, breakpoint_ops *ops,
                      int from_tty, int enabled, int internal) {
  sal_list sals;
  std::vector<char *> addr_string;
  char *addr_start = arg;
  int pending = 0;
  int prev_bkpt_count = breakpoint_count;

  kvt_exception e = kvt_catch(uiout, mask_all, [&] {
    if (type_wanted == bp_static_tracepoint && is_marker_spec(arg)) {
      // "-m MARKER_ID": every marker of that id, the text kept as typed.
      char *start = arg;
      sals = decode_static_tracepoint_spec(&arg);
      for (size_t i = 0; i < sals.size(); i++)
        addr_string.push_back(savestring(start, arg - start));
    } else {
      parse_breakpoint_sals(&arg, &sals, &addr_string);
    }
  });
  // The strings the parse made are ours from here on.
  auto free_strings = [&] {
    for (char *s : addr_string)
      xfree(s);
    addr_string.clear();
  };
  if (e.reason == reason_quit) {
    free_strings();
    throw_exception(e);
  }
  if (e.reason == reason_error) {
    if (e.code != err_not_found || pending_break_mode == AUTO_BOOLEAN_FALSE) {
      free_strings();
      throw_exception(e);
    }
    exception_print(kvt_stderr, e);
    if (pending_break_mode == AUTO_BOOLEAN_AUTO &&
        !nquery(_("Make breakpoint pending on future shared library load? "))) {
      free_strings();
      return 0;
    }
    free_strings();
    addr_string.push_back(xstrdup(addr_start));
    sals.assign(1, symtab_and_line());
    pending = 1;
  }
  if (sals.empty()) {
    free_strings();
    return 0;
  }

  kvt_exception e2 = kvt_catch(uiout, mask_all, [&] {
    if (!pending)
      for (symtab_and_line &sal : sals)
        resolve_sal_pc(&sal);

    if (pending) {
      breakpoint *b = set_raw_breakpoint_without_location(arch, type_wanted);
      set_breakpoint_number(internal, b);
      b->thread = -1;
      b->addr_string = addr_string[0];
      addr_string[0] = nullptr;
      // A condition given apart from the location (an exception
      // catchpoint's) is kept; one inside the text is parsed at the re-set
      // that finds the location.
      b->cond_string = !parse_condition_and_thread && cond_string != nullptr
                           ? xstrdup(cond_string)
                           : nullptr;
      b->ignore_count = ignore_count;
      b->disposition = tempflag ? disp_del : disp_donttouch;
      b->condition_not_parsed = 1;
      b->ops = ops;
      b->enable_state = enabled ? bp_enabled : bp_disabled;
      b->pspace = current_program_space;
      b->py_object = nullptr;
      if (enabled && b->pspace->executing_startup &&
          (b->type == bp_breakpoint || b->type == bp_hardware_breakpoint))
        b->enable_state = bp_startup_disabled;
      if (internal)
        observer_notify_breakpoint_created(b->number);
      else
        mention(b);
      return;
    }

    std::string cond;
    int has_cond = 0;
    int task = 0;
    if (parse_condition_and_thread) {
      char *parsed = nullptr;
      find_condition_and_thread(arg, sals[0].pc, &parsed, &thread, &task);
      if (parsed != nullptr) {
        cond = parsed;
        has_cond = 1;
        xfree(parsed);
      }
    } else if (cond_string != nullptr) {
      cond = cond_string;
      has_cond = 1;
    }
    bool marker_form = type_wanted == bp_static_tracepoint && is_marker_spec(addr_start);
    for (size_t i = 0; i < sals.size(); i++) {
      if (marker_form) {
        create_breakpoint_sal(arch, sal_list{sals[i]}, addr_string[i],
                              has_cond ? cond.c_str() : nullptr, type_wanted,
                              tempflag ? disp_del : disp_donttouch, thread, task, ignore_count,
                              ops, from_tty, enabled, internal);
        addr_string[i] = nullptr;
        if (!internal)
          get_breakpoint(breakpoint_count)->static_trace_marker_id_idx = static_cast<int>(i);
        continue;
      }
      sal_list expanded = expand_line_sal_maybe(sals[i]);
      create_breakpoint_sal(arch, expanded, addr_string[i], has_cond ? cond.c_str() : nullptr,
                            type_wanted, tempflag ? disp_del : disp_donttouch, thread, task,
                            ignore_count, ops, from_tty, enabled, internal);
      addr_string[i] = nullptr;
    }
  });
  free_strings();
  if (e2.reason < 0)
    throw_exception(e2);

  if (sals.size() > 1) {
    warning(_("Multiple breakpoints were set.\nUse the \"delete\" command to delete unwanted "
              "breakpoints."));
    prev_breakpoint_count = prev_bkpt_count;
  }
  update_global_location_list(1);
  return 1;
}

static void break_command_1(char *arg, int flag, int from_tty) {
  int tempflag = flag & 1;
  int hardwareflag = flag & 2;
  create_breakpoint(get_current_arch(), arg, nullptr, 0, 1, tempflag,
                    hardwareflag ? bp_hardware_breakpoint : bp_breakpoint, 0,
                    pending_break_support, nullptr, from_tty, 1, 0);
}

void break_command(char *arg, int from_tty) { break_command_1(arg, 0, from_tty); }
void tbreak_command(char *arg, int from_tty) { break_command_1(arg, 1, from_tty); }
void hbreak_command(char *arg, int from_tty) { break_command_1(arg, 2, from_tty); }
void thbreak_command(char *arg, int from_tty) { break_command_1(arg, 3, from_tty); }

// ---- Decoding for other commands ----

symtabs_and_lines decode_line_spec_1(char *string, int funfirstline) {
  if (string == nullptr)
    error(_("Empty line specification."));
  program_space *pspace;
  CORE_ADDR pc;
  symtab *s;
  int line;
  symtabs_and_lines sals;
  if (default_breakpoint_valid(&pspace, &pc, &s, &line))
    sals = decode_line_1(&string, funfirstline, s, line, nullptr, nullptr);
  else
    sals = decode_line_1(&string, funfirstline, nullptr, 0, nullptr, nullptr);
  if (*string != '\0') {
    xfree(sals.sals);
    error(_("Junk at end of line specification: %s"), string);
  }
  return sals;
}

struct until_break_command_continuation_args {
  breakpoint_hold first;
  breakpoint_hold second;
  until_break_command_continuation_args(breakpoint *a, breakpoint *b) : first(a), second(b) {}
};

static void until_break_command_continuation(void *arg) {
  auto *a = static_cast<until_break_command_continuation_args *>(arg);
  a->first.delete_held();
  a->second.delete_held();
}

void until_break_command(char *arg, int, int anywhere) {
  program_space *pspace;
  CORE_ADDR pc;
  symtab *s;
  int line;
  sal_list sals;
  if (default_breakpoint_valid(&pspace, &pc, &s, &line))
    sals = take_sals(decode_line_1(&arg, 1, s, line, nullptr, nullptr));
  else
    sals = take_sals(decode_line_1(&arg, 1, nullptr, 0, nullptr, nullptr));
  if (sals.size() != 1)
    error(_("Couldn't get information on specified line."));
  symtab_and_line sal = sals[0];
  if (*arg != '\0')
    error(_("Junk at end of arguments."));
  resolve_sal_pc(&sal);
  if (sal.pspace == nullptr)
    sal.pspace = current_program_space;
  // The frame after the location, whose address may call the program.
  frame_record *frame = get_selected_frame(nullptr);
  clear_proceed_status();
  breakpoint *b = set_momentary_breakpoint(get_frame_arch(frame), sal,
                                           anywhere ? null_frame_id : get_stack_frame_id(frame),
                                           bp_until);
  cleanup *old_chain = make_cleanup_delete_breakpoint(b);
  breakpoint *b2 = nullptr;
  // Stop also where the selected frame returns.
  if (frame_id_p(frame_unwind_caller_id(frame))) {
    symtab_and_line caller = find_pc_line(frame_unwind_caller_pc(frame), 0);
    caller.pc = frame_unwind_caller_pc(frame);
    caller.pspace = frame_unwind_program_space(frame);
    b2 = set_momentary_breakpoint(frame_unwind_caller_arch(frame), caller,
                                  frame_unwind_caller_id(frame), bp_until);
    make_cleanup_delete_breakpoint(b2);
  }
  proceed(static_cast<CORE_ADDR>(-1), TARGET_SIGNAL_DEFAULT, 0);
  // A target that is still running keeps them until its stop.
  if (target_can_async_p() && is_running(inferior_ptid)) {
    discard_cleanups(old_chain);
    add_continuation(inferior_thread(), until_break_command_continuation,
                     new until_break_command_continuation_args(b, b2),
                     [](void *arg) { delete static_cast<until_break_command_continuation_args *>(arg); });
  } else {
    do_cleanups(old_chain);
  }
}

// ---- Re-setting ----

static void update_breakpoint_locations(breakpoint *b, const sal_list &sals) {
  // Locations in a library that went away wait for it to come back.
  if (sals.empty()) {
    bool all_shlib = true;
    for (bp_location *l = b->loc; l != nullptr; l = l->next)
      if (!l->shlib_disabled)
        all_shlib = false;
    if (all_shlib)
      return;
  }
  bp_location *existing_locations = b->loc;
  b->loc = nullptr;
  mark_breakpoint_changed(b);
  // The line goes with the new symbols: a line kept from the old ones
  // would list the new address under the old line number.
  if (!sals.empty() && sals[0].line != 0)
    b->line_number = 0;
  for (const symtab_and_line &sal : sals) {
    bp_location *new_loc = add_location_to_breakpoint(b, &sal);
    if (b->cond_string != nullptr) {
      char *s = b->cond_string;
      // In the breakpoint's own language: selecting a frame on the way
      // here may have switched to another (the start-up code's), whose
      // lookups do not see the members of "this".
      enum language saved = set_language(static_cast<enum language>(b->language));
      kvt_exception e = kvt_catch(uiout, mask_error, [&] {
        new_loc->cond = parse_breakpoint_condition(&s, sal.pc);
      });
      set_language(saved);
      if (e.reason < 0) {
        warning(_("failed to reevaluate condition for breakpoint %d: %s"), b->number, e.message);
        new_loc->enabled = 0;
      }
    }
    xfree(b->source_file);
    b->source_file = sal.symtab != nullptr ? xstrdup(sal.symtab->filename) : nullptr;
    if (b->line_number == 0)
      b->line_number = sal.line;
  }
  if (b->enable_state == bp_permanent)
    make_breakpoint_permanent(b);

  // Disabled marks follow the function names; when new locations share a
  // name (inlined copies) they follow the address instead.
  int ambiguous = 0;
  {
    std::vector<const char *> names;
    for (bp_location *l = b->loc; l != nullptr; l = l->next)
      if (l->function_name != nullptr)
        names.push_back(l->function_name);
    ambiguous = !names_unique(names);
  }
  for (bp_location *e = existing_locations; e != nullptr; e = e->next) {
    if (e->function_name == nullptr || e->enabled)
      continue;
    for (bp_location *l = b->loc; l != nullptr; l = l->next) {
      int match = ambiguous ? breakpoint_address_match(e->pspace != nullptr ? e->pspace->aspace : nullptr,
                                                       e->address,
                                                       l->pspace != nullptr ? l->pspace->aspace : nullptr,
                                                       l->address)
                            : (l->function_name != nullptr &&
                               strcmp(e->function_name, l->function_name) == 0);
      if (match) {
        l->enabled = 0;
        break;
      }
    }
  }
  // The old records go with the list update, which lifts them from the
  // target while they still know their owner.
  update_global_location_list(1);
}

static int breakpoint_re_set_one(void *bint) {
  breakpoint *b = static_cast<breakpoint *>(bint);
  switch (b->type) {
  case bp_none:
    warning(_("attempted to reset apparently deleted breakpoint #%d?"), b->number);
    return 0;
  case bp_breakpoint:
  case bp_hardware_breakpoint:
  case bp_tracepoint:
  case bp_fast_tracepoint:
  case bp_static_tracepoint: {
    if (b->enable_state == bp_startup_disabled)
      return 0;
    if (b->addr_string == nullptr) {
      delete_breakpoint(b);
      return 0;
    }
    input_radix = static_cast<unsigned>(b->input_radix);
    cleanup *cleanups = save_current_space_and_thread();
    switch_to_program_space_and_thread(b->pspace);
    set_language(static_cast<enum language>(b->language));
    char *s = b->addr_string;
    sal_list sals;
    int not_found = 0;
    kvt_exception e = kvt_catch(uiout, mask_error, [&] {
      sals = take_sals(decode_line_1(&s, 1, nullptr, 0, nullptr, &not_found));
    });
    if (e.reason < 0) {
      not_found = e.code == err_not_found;
      int delete_quietly =
          (not_found && (b->condition_not_parsed ||
                         (b->loc != nullptr && b->loc->shlib_disabled) ||
                         b->enable_state == bp_disabled));
      if (!delete_quietly) {
        // Disabled, so that the message does not come at every re-set.
        // The old addresses belong to other code now: the breakpoint
        // waits without them, as the next re-set would leave it anyway.
        b->enable_state = bp_disabled;
        mark_breakpoint_changed(b);
        update_breakpoint_locations(b, sal_list{});
        do_cleanups(cleanups);
        throw_exception(e);
      }
      sals.clear();
    } else {
      if (sals.size() != 1)
        internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), __func__,
                       "sals.nelts == 1");
      resolve_sal_pc(&sals[0]);
      if (b->condition_not_parsed && s != nullptr && *s != '\0') {
        char *cond_string = nullptr;
        int thread = -1, task = 0;
        find_condition_and_thread(s, sals[0].pc, &cond_string, &thread, &task);
        if (cond_string != nullptr) {
          xfree(b->cond_string);
          b->cond_string = cond_string;
        }
        b->thread = thread;
        b->task = task;
        b->condition_not_parsed = 0;
      } else if (b->condition_not_parsed) {
        b->condition_not_parsed = 0;
      }
      sals = expand_line_sal_maybe(sals[0]);
    }
    update_breakpoint_locations(b, sals);
    do_cleanups(cleanups);
    return 0;
  }
  case bp_watchpoint:
  case bp_hardware_watchpoint:
  case bp_read_watchpoint:
  case bp_access_watchpoint: {
    // Read again in the language it was made in, as a breakpoint's
    // condition is: the start-up code's C does not see C++ scopes.
    enum language saved = set_language(static_cast<enum language>(b->language));
    kvt_exception e = kvt_catch(uiout, mask_error, [&] { update_watchpoint(b, 1); });
    set_language(saved);
    if (e.reason < 0)
      throw_exception(e);
    return 0;
  }
  case bp_overlay_event:
  case bp_longjmp_master:
  case bp_std_terminate_master:
    delete_breakpoint(b);
    return 0;
  case bp_catchpoint:
  case bp_until:
  case bp_finish:
  case bp_watchpoint_scope:
  case bp_call_dummy:
  case bp_std_terminate:
  case bp_step_resume:
  case bp_longjmp:
  case bp_longjmp_resume:
  case bp_shlib_event:
  case bp_thread_event:
  case bp_jit_event:
    return 0;
  default:
    printf_filtered(_("Deleting unknown breakpoint type %d\n"), static_cast<int>(b->type));
    delete_breakpoint(b);
    return 0;
  }
}

int current_breakpoint_language(void) { return current_language->la_language; }
int current_breakpoint_input_radix(void) { return static_cast<int>(input_radix); }

void breakpoint_re_set(void) {
  // Each breakpoint is decoded in the language and radix it was made in.
  enum language save_language = current_language->la_language;
  unsigned save_input_radix = input_radix;
  cleanup *old = save_current_program_space();
  breakpoint *b, *temp;
  ALL_BREAKPOINTS_SAFE(b, temp) {
    char *message = xstrprintf(_("Error in re-setting breakpoint %d: "), b->number);
    make_cleanup(xfree, message);
    catch_errors(breakpoint_re_set_one, b, message, mask_all);
  }
  set_language(save_language);
  input_radix = save_input_radix;
  do_cleanups(old);
  create_event_breakpoints();
  jit_breakpoint_re_set();
}

void breakpoint_re_set_thread(breakpoint *b) {
  if (b->thread != -1) {
    if (in_thread_list(inferior_ptid))
      b->thread = pid_to_thread_id(inferior_ptid);
    if (b->loc != nullptr)
      b->loc->pspace = current_program_space;
  }
}

