// The stop status chain: which breakpoints explain a stop, whether each
// wants the program to stop and be announced, the one action run control
// takes from them, the stop message, and the command lists run afterwards.
#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <vector>

#include "kvt/annotate.h"
#include "kvt/breakpoint/bp-internal.h"
#include "kvt/load/overlay.h"
#include "kvt/lang/expression.h"
#include "kvt/lang/language.h"
#include "kvt/value/value.h"
#include "kvt/cli/cli-script.h"
#include "kvt/exceptions.h"
#include "kvt/frame/frame.h"
#include "kvt/infrun/infrun.h"
#include "kvt/target/dcache.h"
#include "kvt/target/exec.h"
#include "kvt/target/inferior.h"
#include "kvt/target/inflow.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target.h"
#include "kvt/target/thread.h"
#include "kvt/ui-file.h"
#include "kvt/ui-out.h"
#include "kvt/value/value.h"

// Settings of run control read here; run control owns them.
__attribute__((weak)) int stop_on_solib_events;
__attribute__((weak)) int debug_infrun;

static bpstat *bpstat_alloc(bp_location *bl, bpstat ***tail) {
  auto *bs = static_cast<bpstat *>(xcalloc(1, sizeof(bpstat)));
  bs->bp_location_at = bl;
  incref_bp_location(bl);
  bs->breakpoint_at = bl->owner;
  bs->print_it = print_it_normal;
  **tail = bs;
  *tail = &bs->next;
  return bs;
}

static void bpstat_free(bpstat *bs) {
  value_free(bs->old_val);
  decref_counted_command_line(&bs->commands);
  decref_bp_location(&bs->bp_location_at);
  xfree(bs);
}

static void free_chain(bpstat *p) {
  while (p != nullptr) {
    bpstat *q = p->next;
    bpstat_free(p);
    p = q;
  }
}

namespace {
// A chain walks hold, with the number of them and whether its owner has
// let it go (the walks' to free then, and watched meanwhile, as nothing
// else reaches it).
struct held_chain {
  bpstat *head;
  int walks;
  bool dropped;
};
} // namespace
static std::vector<std::unique_ptr<held_chain>> held_chains;

static std::vector<std::unique_ptr<held_chain>>::iterator find_held(const bpstat *head) {
  return std::find_if(held_chains.begin(), held_chains.end(),
                      [head](const std::unique_ptr<held_chain> &h) { return h->head == head; });
}

bpstat_hold::bpstat_hold(bpstat *bs) : bs_(bs) {
  if (bs == nullptr)
    return;
  auto it = find_held(bs);
  if (it == held_chains.end())
    it = held_chains.insert(held_chains.end(),
                            std::make_unique<held_chain>(held_chain{bs, 0, false}));
  (*it)->walks++;
}

bpstat_hold::~bpstat_hold() {
  if (bs_ == nullptr)
    return;
  auto it = find_held(bs_);
  if (it == held_chains.end() || --(*it)->walks > 0)
    return;
  std::unique_ptr<held_chain> h = std::move(*it);
  held_chains.erase(it);
  if (h->dropped) {
    unwatch_bpstat_chain(&h->head);
    free_chain(h->head);
  }
}

void bpstat_clear(bpstat **bsp) {
  if (bsp == nullptr)
    return;
  auto it = find_held(*bsp);
  if (*bsp != nullptr && it != held_chains.end()) {
    (*it)->dropped = true;
    watch_bpstat_chain(&(*it)->head);
  } else
    free_chain(*bsp);
  *bsp = nullptr;
}

bpstat *bpstat_copy(bpstat *bs) {
  bpstat *retval = nullptr;
  bpstat **tail = &retval;
  for (; bs != nullptr; bs = bs->next) {
    auto *tmp = static_cast<bpstat *>(xmalloc(sizeof(bpstat)));
    *tmp = *bs;
    tmp->next = nullptr;
    if (bs->old_val != nullptr) {
      tmp->old_val = value_copy(bs->old_val);
      release_value(tmp->old_val);
    }
    incref_counted_command_line(tmp->commands);
    incref_bp_location(tmp->bp_location_at);
    *tail = tmp;
    tail = &tmp->next;
  }
  return retval;
}

void bpstat_clear_actions(bpstat *bs) {
  for (; bs != nullptr; bs = bs->next) {
    decref_counted_command_line(&bs->commands);
    bs->commands_left = nullptr;
    value_free(bs->old_val);
    bs->old_val = nullptr;
  }
}

void clear_thread_stop_actions(void) {
  if (ptid_equal(inferior_ptid, null_ptid))
    return;
  if (thread_info *tp = find_thread_ptid(inferior_ptid))
    bpstat_clear_actions(static_cast<bpstat *>(tp->stop_bpstat));
}

bpstat *bpstat_find_breakpoint(bpstat *bsp, breakpoint *breakpoint) {
  for (; bsp != nullptr; bsp = bsp->next)
    if (bsp->breakpoint_at == breakpoint)
      return bsp;
  return nullptr;
}

int bpstat_num(bpstat **bsp, int *num) {
  if (*bsp == nullptr)
    return 0;
  breakpoint *b = (*bsp)->breakpoint_at;
  *bsp = (*bsp)->next;
  if (b == nullptr)
    return -1;
  *num = b->number;
  return 1;
}

int bpstat_causes_stop(bpstat *bs) {
  for (; bs != nullptr; bs = bs->next)
    if (bs->stop)
      return 1;
  return 0;
}

int bpstat_should_step(void) {
  breakpoint *b;
  ALL_BREAKPOINTS(b)
  if (breakpoint_enabled(b) && b->type == bp_watchpoint && b->loc != nullptr)
    return 1;
  return 0;
}

int breakpoint_addresses_in_range(CORE_ADDR start, CORE_ADDR end,
                                  std::vector<CORE_ADDR> *addresses) {
  addresses->clear();
  if (!moribund_locations_view().empty())
    return 0;
  breakpoint *b;
  ALL_BREAKPOINTS(b) {
    // These are checked at every stop, wherever the pc is.
    if (is_watchpoint(b) || b->type == bp_catchpoint)
      return 0;
    for (bp_location *bl = b->loc; bl != nullptr; bl = bl->next)
      if (bl->address >= start && bl->address < end)
        addresses->push_back(bl->address);
  }
  return 1;
}

int breakpoint_cond_eval(expression *exp) {
  value *mark = value_mark();
  int i = !value_true(evaluate_expression(exp));
  value_free_to_mark(mark);
  return i;
}

// ---- Building the chain ----

static int bpstat_check_location(const bp_location *bl, address_space *aspace, CORE_ADDR bp_addr) {
  breakpoint *b = bl->owner;
  if (b == nullptr)
    internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), __func__, "b != NULL");
  if (is_tracepoint(b))
    return 0;
  if (!is_watchpoint(b) && b->type != bp_hardware_breakpoint && b->type != bp_catchpoint) {
    address_space *loc_aspace = bl->pspace != nullptr ? bl->pspace->aspace : nullptr;
    if (!breakpoint_address_match(loc_aspace, bl->address, aspace, bp_addr))
      return 0;
    if (overlay_debugging_on() && section_is_overlay(bl->section) &&
        !section_is_mapped(bl->section))
      return 0;
  }
  if (is_hardware_watchpoint(b) && b->watchpoint_triggered == watch_triggered_no)
    return 0;
  if (b->type == bp_hardware_breakpoint) {
    if (bl->address != bp_addr)
      return 0;
    if (overlay_debugging_on() && section_is_overlay(bl->section) &&
        !section_is_mapped(bl->section))
      return 0;
  }
  if (b->type == bp_catchpoint) {
    if (b->ops == nullptr || b->ops->breakpoint_hit == nullptr)
      internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), __func__,
                     "b->ops != NULL && b->ops->breakpoint_hit != NULL");
    if (!b->ops->breakpoint_hit(b))
      return 0;
  }
  return 1;
}

// Breakpoints whose conditions are being tested, and those conditions
// with whether something dropped them meanwhile (freed when the test ends).
static std::unordered_set<const breakpoint *> conditions_in_test;
static std::vector<std::pair<expression *, bool>> conditions_in_use;

void free_condition(expression *cond) {
  for (auto &in_use : conditions_in_use)
    if (in_use.first == cond) {
      in_use.second = true;
      return;
    }
  free_expression(cond);
}

static void bpstat_check_breakpoint_conditions(bpstat *bs, ptid_t ptid) {
  int thread_id = pid_to_thread_id(ptid);
  bp_location *bl = bs->bp_location_at;
  breakpoint *b = bs->breakpoint_at;

  if (frame_id_p(b->frame_id) &&
      !frame_id_eq(b->frame_id, get_stack_frame_id(get_current_frame()))) {
    bs->stop = 0;
    return;
  }

  expression *cond = is_watchpoint(b) ? b->cond_exp : bl->cond;
  if (cond != nullptr && b->disposition != disp_del_at_next_stop) {
    int value_is_zero = 0;
    if (is_watchpoint(b) && b->cond_exp_valid_block != nullptr) {
      warning(_("Watchpoint condition cannot be tested in the current scope"));
    } else if (conditions_in_test.count(b) == 0) {
      if (has_stack_frames())
        select_frame(get_current_frame());
      // The condition may call the program, and that call may reach this
      // breakpoint again: there its condition is not tested (it would
      // call again without end) and the breakpoint stops the call.  Only
      // the values made here are freed: an expression that called the
      // program is still being evaluated around this test.
      // The call may also delete the breakpoint, or drop or replace its
      // condition: the condition lives until the test ends, and what
      // follows asks the chain whether the breakpoint is still there.
      struct in_test {
        const breakpoint *b;
        in_test(const breakpoint *bp, expression *cond) : b(bp) {
          conditions_in_test.insert(b);
          conditions_in_use.emplace_back(cond, false);
        }
        ~in_test() {
          conditions_in_test.erase(b);
          auto [cond, dropped] = conditions_in_use.back();
          conditions_in_use.pop_back();
          if (dropped)
            free_condition(cond);
        }
      };
      value *mark = value_mark();
      kvt_exception e;
      {
        in_test guard(b, cond);
        e = kvt_catch(uiout, mask_error, [&] { value_is_zero = breakpoint_cond_eval(cond); });
      }
      if (e.reason < 0) {
        exception_fprintf(kvt_stderr, e, _("Error in testing breakpoint condition:\n"));
        value_is_zero = 0;
      }
      value_free_to_mark(mark);
    }
    if (value_is_zero) {
      bs->stop = 0;
      return;
    }
    // Deleted by its condition's call: it stops as the condition said.
    b = bs->breakpoint_at;
    if (b == nullptr)
      return;
  }
  if (b->thread != -1 && b->thread != thread_id) {
    bs->stop = 0;
    return;
  }
  // Another breakpoint at this address may have stopped the thread.
  if (b->task != 0 && b->task != ada_get_task_number(ptid)) {
    bs->stop = 0;
    return;
  }
  if (b->ignore_count > 0) {
    b->ignore_count--;
    annotate_ignore_count_change();
    bs->stop = 0;
    b->hit_count++;
  }
}

bpstat *bpstat_stop_status(address_space *aspace, CORE_ADDR bp_addr, ptid_t ptid) {
  bpstat *bs_head = nullptr;
  bpstat **tail = &bs_head;
  // The checks below read frames and memory and may throw (a frame that
  // cannot be unwound, an interrupt): the chain built so far goes then.
  // A condition's call may delete breakpoints the chain names.
  struct chain_guard {
    bpstat **head;
    explicit chain_guard(bpstat **h) : head(h) { watch_bpstat_chain(head); }
    ~chain_guard() {
      unwatch_bpstat_chain(head);
      bpstat_clear(head);
    }
  } guard(&bs_head);
  // A condition's call may also end the program or kill it: no later
  // condition is tested then, and nothing stops.
  thread_info *event_thread = find_thread_ptid(ptid);
  unsigned long event_serial = event_thread != nullptr ? event_thread->serial : 0;
  auto thread_lives = [&] {
    return event_thread == nullptr ||
           (target_has_execution && find_thread_serial(ptid, event_serial) != nullptr);
  };

  breakpoint *b;
  ALL_BREAKPOINTS(b) {
    if (!breakpoint_enabled(b) && b->enable_state != bp_permanent)
      continue;
    for (bp_location *bl = b->loc; bl != nullptr; bl = bl->next) {
      // The value check covers the whole expression of a write watchpoint.
      if (b->type == bp_hardware_watchpoint && bl != b->loc)
        break;
      // A disabled location does not stop the program, even when another
      // breakpoint's trap at its address did.
      if (!bl->enabled || bl->shlib_disabled)
        continue;
      if (!bpstat_check_location(bl, aspace, bp_addr))
        continue;
      bpstat *bs = bpstat_alloc(bl, &tail);
      bs->stop = 1;
      bs->print = 1;
      if (b->type == bp_watchpoint_scope && b->related_breakpoint != nullptr)
        b->related_breakpoint->watchpoint_triggered = watch_triggered_yes;
      // One stop is one hit of a breakpoint, however many of its locations
      // explain it: its ignore count, hit count, announcement and commands
      // go once.
      break;
    }
  }

  for (bp_location *loc : moribund_locations_view()) {
    if (breakpoint_address_match(loc->pspace != nullptr ? loc->pspace->aspace : nullptr,
                                 loc->address, aspace, bp_addr)) {
      bpstat *bs = bpstat_alloc(loc, &tail);
      bs->print_it = print_it_noop;
    }
  }

  int need_remove_insert = 0;
  for (bpstat *bs = bs_head; bs != nullptr; bs = bs->next) {
    if (!bs->stop)
      continue;
    if (bs->bp_location_at == nullptr)
      internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), __func__, "bl != NULL");
    b = bs->breakpoint_at;
    // Deleted, or left without a program, by what an earlier condition
    // of this stop ran.
    if (b == nullptr || !thread_lives()) {
      bs->stop = 0;
      bs->print_it = print_it_noop;
      continue;
    }
    if (is_watchpoint(b))
      bpstat_check_watchpoint(bs);
    if (bs->stop) {
      if (b->type == bp_thread_event || b->type == bp_overlay_event ||
          b->type == bp_longjmp_master || b->type == bp_std_terminate_master)
        bs->stop = 0;
      else
        bpstat_check_breakpoint_conditions(bs, ptid);
    }
    b = bs->breakpoint_at;
    if (b == nullptr || !thread_lives()) {
      // Deleted, or left without a program, by what its condition ran.
      if (!thread_lives())
        bs->stop = 0;
      bs->stop_without_breakpoint = bs->stop;
      bs->print_it = print_it_noop;
      continue;
    }
    if (bs->stop) {
      ++b->hit_count;
      if (b->disposition == disp_disable) {
        if (b->enable_state != bp_permanent)
          b->enable_state = bp_disabled;
        mark_breakpoint_changed(b);
        need_remove_insert = 1;
      }
      if (b->silent)
        bs->print = 0;
      bs->commands = b->commands;
      incref_counted_command_line(bs->commands);
      bs->commands_left = bs->commands != nullptr ? bs->commands->commands : nullptr;
      if (bs->commands_left != nullptr &&
          (strcmp("silent", bs->commands_left->line) == 0 ||
           (xdb_commands && strcmp("Q", bs->commands_left->line) == 0))) {
        bs->commands_left = bs->commands_left->next;
        bs->print = 0;
      }
    }
    if (!bs->stop || !bs->print)
      bs->print_it = print_it_noop;
  }

  // A breakpoint a later condition deleted no longer stops the program
  // or runs its commands.
  for (bpstat *bs = bs_head; bs != nullptr; bs = bs->next)
    if (bs->breakpoint_at == nullptr && !bs->stop_without_breakpoint) {
      bs->stop = 0;
      bs->print_it = print_it_noop;
      decref_counted_command_line(&bs->commands);
      bs->commands_left = nullptr;
    }
  if (!bpstat_causes_stop(bs_head)) {
    int had_hw_watchpoint = 0;
    for (bpstat *bs = bs_head; bs != nullptr; bs = bs->next)
      if (bs->breakpoint_at != nullptr && is_hardware_watchpoint(bs->breakpoint_at))
        had_hw_watchpoint = 1;
    if (had_hw_watchpoint) {
      update_hw_watchpoints_after_stop(bs_head);
      update_global_location_list(1);
    }
    else if (need_remove_insert)
      update_global_location_list(0);
  } else if (need_remove_insert) {
    update_global_location_list(0);
  }
  bpstat *chain = bs_head;
  bs_head = nullptr;
  return chain;
}

// ---- The action for run control ----

struct bpstat_what bpstat_what(bpstat *bs_head) {
  struct bpstat_what retval;
  retval.main_action = BPSTAT_WHAT_KEEP_CHECKING;
  retval.call_dummy = STOP_NONE;
  int shlib_event = 0, jit_event = 0;

  for (bpstat *bs = bs_head; bs != nullptr; bs = bs->next) {
    enum bpstat_what_main_action this_action = BPSTAT_WHAT_KEEP_CHECKING;
    breakpoint *b = bs->breakpoint_at;
    enum bptype bptype = b == nullptr ? bp_none : b->type;
    switch (bptype) {
    case bp_none:
      if (bs->stop_without_breakpoint)
        this_action = BPSTAT_WHAT_STOP_NOISY;
      break;
    case bp_breakpoint:
    case bp_hardware_breakpoint:
    case bp_until:
    case bp_finish:
      if (bs->stop)
        this_action = bs->print ? BPSTAT_WHAT_STOP_NOISY : BPSTAT_WHAT_STOP_SILENT;
      else
        this_action = BPSTAT_WHAT_SINGLE;
      break;
    case bp_watchpoint:
    case bp_hardware_watchpoint:
    case bp_read_watchpoint:
    case bp_access_watchpoint:
    case bp_catchpoint:
      if (bs->stop)
        this_action = bs->print ? BPSTAT_WHAT_STOP_NOISY : BPSTAT_WHAT_STOP_SILENT;
      break;
    case bp_longjmp:
      this_action = BPSTAT_WHAT_SET_LONGJMP_RESUME;
      break;
    case bp_longjmp_resume:
      this_action = BPSTAT_WHAT_CLEAR_LONGJMP_RESUME;
      break;
    case bp_step_resume:
      this_action = bs->stop ? BPSTAT_WHAT_STEP_RESUME : BPSTAT_WHAT_SINGLE;
      break;
    case bp_watchpoint_scope:
    case bp_thread_event:
    case bp_overlay_event:
    case bp_longjmp_master:
    case bp_std_terminate_master:
      this_action = BPSTAT_WHAT_SINGLE;
      break;
    case bp_call_dummy:
      // Only the call's own frame coming back ends the call.  Its address
      // reached in another frame (code of a program other than the one
      // whose function was called, a jump to the entry point) is passed
      // over like any breakpoint that does not stop.
      if (bs->stop) {
        this_action = BPSTAT_WHAT_STOP_SILENT;
        retval.call_dummy = STOP_STACK_DUMMY;
      } else {
        this_action = BPSTAT_WHAT_SINGLE;
      }
      break;
    case bp_std_terminate:
      this_action = BPSTAT_WHAT_STOP_SILENT;
      retval.call_dummy = STOP_STD_TERMINATE;
      break;
    case bp_shlib_event:
      this_action = stop_on_solib_events ? BPSTAT_WHAT_STOP_NOISY : BPSTAT_WHAT_SINGLE;
      shlib_event = 1;
      break;
    case bp_jit_event:
      this_action = BPSTAT_WHAT_SINGLE;
      jit_event = 1;
      break;
    case bp_tracepoint:
    case bp_fast_tracepoint:
    case bp_static_tracepoint:
      internal_error(__FILE__, __LINE__, _("bpstat_what: tracepoint encountered"));
    default:
      internal_error(__FILE__, __LINE__, _("bpstat_what: unhandled bptype %d"),
                     static_cast<int>(bptype));
    }
    if (this_action > retval.main_action)
      retval.main_action = this_action;
  }

  // No shared libraries or JIT readers exist here; the events only show
  // in the log.
  if (shlib_event && debug_infrun)
    fprintf_unfiltered(kvt_stdlog, "bpstat_what: bp_shlib_event\n");
  if (jit_event && debug_infrun)
    fprintf_unfiltered(kvt_stdlog, "bpstat_what: bp_jit_event\n");
  return retval;
}

// ---- The stop message ----

static void watchpoint_value_print(value *val, ui_file *stream) {
  if (val == nullptr)
    fprintf_unfiltered(stream, _("<unreadable>"));
  else
    print_watchpoint_value(val, stream);
}

// The watchpoint's value now: a printer's call or command while the old
// one printed may have deleted the watchpoint, or read its value again.
static value *watched_value(const bpstat *bs) {
  return bs->breakpoint_at != nullptr ? bs->breakpoint_at->val : nullptr;
}

static enum print_stop_action print_it_typical(bpstat *bs) {
  if (bs->bp_location_at == nullptr)
    internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), __func__,
                   "bs->bp_location_at != NULL");
  bp_location *bl = bs->bp_location_at;
  breakpoint *b = bs->breakpoint_at;
  switch (b->type) {
  case bp_breakpoint:
  case bp_hardware_breakpoint: {
    int bp_temp = b->disposition == disp_del;
    if (bp_location_moved(bl))
      breakpoint_adjustment_warning(bl->requested_address, bl->address, b->number, 1);
    annotate_breakpoint(b->number);
    ui_out_text(uiout, bp_temp ? "\nTemporary breakpoint " : "\nBreakpoint ");
    if (ui_out_is_mi_like_p(uiout)) {
      ui_out_field_string(uiout, "reason", async_reason_lookup(EXEC_ASYNC_BREAKPOINT_HIT));
      ui_out_field_string(uiout, "disp", bpdisp_text(b->disposition));
    }
    ui_out_field_int(uiout, "bkptno", b->number);
    ui_out_text(uiout, ", ");
    return PRINT_SRC_AND_LOC;
  }
  case bp_shlib_event:
    printf_filtered(_("Stopped due to shared library event\n"));
    return PRINT_NOTHING;
  case bp_thread_event:
    printf_filtered(_("Thread Event Breakpoint: kvt should not stop!\n"));
    return PRINT_NOTHING;
  case bp_overlay_event:
    printf_filtered(_("Overlay Event Breakpoint: kvt should not stop!\n"));
    return PRINT_NOTHING;
  case bp_longjmp_master:
    printf_filtered(_("Longjmp Master Breakpoint: kvt should not stop!\n"));
    return PRINT_NOTHING;
  case bp_std_terminate_master:
    printf_filtered(_("std::terminate Master Breakpoint: kvt should not stop!\n"));
    return PRINT_NOTHING;
  case bp_watchpoint:
  case bp_hardware_watchpoint: {
    annotate_watchpoint(b->number);
    if (ui_out_is_mi_like_p(uiout))
      ui_out_field_string(uiout, "reason", async_reason_lookup(EXEC_ASYNC_WATCHPOINT_TRIGGER));
    mention(b);
    cleanup *c = make_cleanup_ui_out_tuple_begin_end(uiout, "value");
    ui_out_text(uiout, "\nOld value = ");
    print_watch_field("old", bs->old_val);
    ui_out_text(uiout, "\nNew value = ");
    print_watch_field("new", watched_value(bs));
    ui_out_text(uiout, "\n");
    do_cleanups(c);
    return PRINT_UNKNOWN;
  }
  case bp_read_watchpoint: {
    if (ui_out_is_mi_like_p(uiout))
      ui_out_field_string(uiout, "reason",
                          async_reason_lookup(EXEC_ASYNC_READ_WATCHPOINT_TRIGGER));
    mention(b);
    cleanup *c = make_cleanup_ui_out_tuple_begin_end(uiout, "value");
    ui_out_text(uiout, "\nValue = ");
    print_watch_field("value", watched_value(bs));
    ui_out_text(uiout, "\n");
    do_cleanups(c);
    return PRINT_UNKNOWN;
  }
  case bp_access_watchpoint: {
    cleanup *c;
    if (bs->old_val != nullptr) {
      annotate_watchpoint(b->number);
      if (ui_out_is_mi_like_p(uiout))
        ui_out_field_string(uiout, "reason",
                            async_reason_lookup(EXEC_ASYNC_ACCESS_WATCHPOINT_TRIGGER));
      mention(b);
      c = make_cleanup_ui_out_tuple_begin_end(uiout, "value");
      ui_out_text(uiout, "\nOld value = ");
      print_watch_field("old", bs->old_val);
      ui_out_text(uiout, "\nNew value = ");
    } else {
      mention(b);
      if (ui_out_is_mi_like_p(uiout))
        ui_out_field_string(uiout, "reason",
                            async_reason_lookup(EXEC_ASYNC_ACCESS_WATCHPOINT_TRIGGER));
      c = make_cleanup_ui_out_tuple_begin_end(uiout, "value");
      ui_out_text(uiout, "\nValue = ");
    }
    print_watch_field("new", watched_value(bs));
    ui_out_text(uiout, "\n");
    do_cleanups(c);
    return PRINT_UNKNOWN;
  }
  case bp_finish:
    if (ui_out_is_mi_like_p(uiout))
      ui_out_field_string(uiout, "reason", async_reason_lookup(EXEC_ASYNC_FUNCTION_FINISHED));
    return PRINT_UNKNOWN;
  case bp_until:
    if (ui_out_is_mi_like_p(uiout))
      ui_out_field_string(uiout, "reason", async_reason_lookup(EXEC_ASYNC_LOCATION_REACHED));
    return PRINT_UNKNOWN;
  default:
    return PRINT_UNKNOWN;
  }
}

void print_watch_field(const char *name, value *val) {
  ui_out_stream *stb = ui_out_stream_new(uiout);
  cleanup *c = make_cleanup_ui_out_stream_delete(stb);
  // Its owner (the watchpoint, the stop) may let it go while a printer
  // runs.
  if (val != nullptr) {
    value_incref(val);
    make_cleanup_value_free(val);
  }
  watchpoint_value_print(val, stb->stream);
  ui_out_field_stream(uiout, name, stb);
  do_cleanups(c);
}

static enum print_stop_action print_bp_stop_message(bpstat *bs) {
  switch (bs->print_it) {
  case print_it_noop:
    return PRINT_UNKNOWN;
  case print_it_done:
    return PRINT_SRC_AND_LOC;
  case print_it_normal: {
    breakpoint *b = bs->breakpoint_at;
    if (b == nullptr)
      return PRINT_UNKNOWN;
    if (b->ops != nullptr && b->ops->print_it != nullptr)
      return b->ops->print_it(b);
    return print_it_typical(bs);
  }
  default:
    internal_error(__FILE__, __LINE__, _("print_bp_stop_message: unrecognized enum value"));
  }
}

enum print_stop_action bpstat_print(bpstat *bs) {
  // A printer may call the program meanwhile: the chain outlives what the
  // call's stop and end do to the thread's.
  bpstat_hold hold(bs);
  for (; bs != nullptr; bs = bs->next) {
    enum print_stop_action val = print_bp_stop_message(bs);
    if (val == PRINT_SRC_ONLY || val == PRINT_SRC_AND_LOC || val == PRINT_NOTHING)
      return val;
  }
  return PRINT_UNKNOWN;
}

// ---- After the stop ----

stop_auto_delete::stop_auto_delete(bpstat *bs) {
  for (; bs != nullptr; bs = bs->next)
    if (bs->breakpoint_at != nullptr && bs->breakpoint_at->disposition == disp_del && bs->stop)
      held_.emplace_back(bs->breakpoint_at);
}

void stop_auto_delete::run() {
  for (breakpoint_hold &hold : held_)
    hold.delete_held();
  breakpoint *b, *temp;
  ALL_BREAKPOINTS_SAFE(b, temp)
  if (b->disposition == disp_del_at_next_stop)
    delete_breakpoint(b);
}

void breakpoint_auto_delete(bpstat *bs) { stop_auto_delete(bs).run(); }

static void cleanup_executing_breakpoints(void *) { executing_breakpoint_commands = 0; }

// Runs the command lists of one stop; 1 when the program was resumed by
// one of them and, the target being synchronous, the next stop's lists
// are due.
static int bpstat_do_actions_1(bpstat **bsp) {
  if (executing_breakpoint_commands)
    return 0;
  executing_breakpoint_commands = 1;
  cleanup *old_chain = make_cleanup(cleanup_executing_breakpoints, nullptr);
  breakpoint_proceeded = 0;
  int again = 0;
  // The lists leave the chain before any runs: what they run may free the
  // chain (a kill, a new run, a call that stops elsewhere).  Lists not run
  // when the program goes on are dropped, as the chain would be.
  struct pending_lists {
    std::vector<std::pair<counted_command_line *, command_line *>> lists;
    ~pending_lists() {
      for (auto &list : lists)
        decref_counted_command_line(&list.first);
    }
  } pending;
  for (bpstat *bs = *bsp; bs != nullptr; bs = bs->next) {
    pending.lists.emplace_back(bs->commands, bs->commands_left);
    bs->commands = nullptr;
    bs->commands_left = nullptr;
  }
  for (auto &list : pending.lists) {
    for (command_line *cmd = list.second; cmd != nullptr; cmd = cmd->next) {
      execute_control_command(cmd);
      if (breakpoint_proceeded)
        break;
    }
    decref_counted_command_line(&list.first);
    if (breakpoint_proceeded) {
      // A resumed synchronous target is already at its next stop, whose
      // lists have not run; an asynchronous one may still be running.
      if (!current_target.to_can_async_p())
        again = 1;
      break;
    }
  }
  do_cleanups(old_chain);
  return again;
}

void bpstat_do_actions(void) {
  while (!ptid_equal(inferior_ptid, null_ptid) && target_has_execution &&
         !is_exited(inferior_ptid) && !is_executing(inferior_ptid)) {
    thread_info *tp = inferior_thread();
    auto **bsp = reinterpret_cast<bpstat **>(&tp->stop_bpstat);
    if (!bpstat_do_actions_1(bsp))
      break;
  }
}

static void breakpoint_about_to_proceed(void) {
  if (!ptid_equal(inferior_ptid, null_ptid)) {
    thread_info *tp = inferior_thread();
    // Resuming for a call from a breakpoint condition does not count.
    if (tp->in_inferior_call)
      return;
  }
  breakpoint_proceeded = 1;
}

void attach_bpstat_observers(void) { observer_attach_about_to_proceed(breakpoint_about_to_proceed); }
