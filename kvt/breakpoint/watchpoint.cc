// Watchpoints: the watch, rwatch and awatch commands, the locations that
// follow the memory an expression reads, the choice between hardware and
// single-stepped software watching, the target's report of which data
// address triggered, and the check at each stop of whether the value
// changed or the expression's scope was left.
#include <cctype>
#include <cstring>

#include "kvt/arch/kvtarch.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/breakpoint/bp-internal.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/completer.h"
#include "kvt/exceptions.h"
#include "kvt/frame/blockframe.h"
#include "kvt/frame/frame.h"
#include "kvt/lang/expression.h"
#include "kvt/lang/language.h"
#include "kvt/lang/parser-defs.h"
#include "kvt/lang/typeprint.h"
#include "kvt/lang/valprint.h"
#include "kvt/observer.h"
#include "kvt/symtab/block.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target.h"
#include "kvt/target/thread.h"
#include "kvt/ui-file.h"
#include "kvt/ui-out.h"
#include "kvt/utils.h"
#include "kvt/value/value.h"

// Turns an expression into a watchpoint and keeps it in step with the program as it runs.
// watch_command_1 parses the text, builds the record and hands it to update_watchpoint, which
// evaluates the expression and makes locations for the memory it read. At a stop,
// watchpoints_triggered has to mark the records the hardware hit before bpstat_check_watchpoint
// reads those marks and has watchpoint_check compare the stored value with a fresh one. The record
// owns its parsed expression and stored value, and a reparse replaces both.
int can_use_hw_watchpoints = 1;

// The constant check names operations by their numbers in the expression
// module's enumeration; the two must agree.
static_assert(BINOP_ADD == 1 && BINOP_REPEAT == 20 && BINOP_COMMA == 22 && BINOP_EXP == 24 &&
                  BINOP_MIN == 25 && BINOP_MAX == 26 && BINOP_INTDIV == 30 &&
                  BINOP_CONCAT == 33 && BINOP_SET_MEMBER == 34 && BINOP_RANGE == 35 &&
                  TERNOP_COND == 37 && TERNOP_SLICE == 38 && TERNOP_SLICE_COUNT == 39 &&
                  OP_LONG == 41 && OP_DOUBLE == 42 && OP_VAR_VALUE == 43 && OP_LAST == 44 &&
                  OP_COMPLEX_PAIR == 50 && OP_STRING == 51 && OP_BITSTRING == 52 &&
                  OP_ARRAY == 53 && UNOP_NEG == 59 && UNOP_LOGICAL_NOT == 60 &&
                  UNOP_COMPLEMENT == 61 && UNOP_ADDR == 63 && UNOP_HIGH == 75 && OP_TYPE == 89 &&
                  OP_NAME == 90 && OP_OBJC_STRING_LITERAL == 91 && OP_DECIMAL_FLOAT == 93,
              "operation numbers of the constant check");

// ---- Scope and resources ----

static int watchpoint_in_thread_scope(breakpoint *b) {
  // A null thread means the watchpoint is not bound to one. A bound watchpoint can be judged only
  // while its own thread is selected and stopped, because its frame is looked up on that thread's
  // stack.
  return ptid_equal(b->watchpoint_thread, null_ptid) ||
         (ptid_equal(inferior_ptid, b->watchpoint_thread) && !is_executing(inferior_ptid));
}

// Counts the enabled watchpoints of TYPE and sets *OTHER_TYPE_USED when an enabled hardware
// watchpoint of another type exists. Callers add the slots they need to the count before asking
// the target.
int hw_watchpoint_used_count(enum bptype type, int *other_type_used) {
  int i = 0;
  *other_type_used = 0;
  breakpoint *b;
  ALL_BREAKPOINTS(b) {
    if (!breakpoint_enabled(b))
      continue;
    if (b->type == type)
      i++;
    else if (is_hardware_watchpoint(b))
      *other_type_used = 1;
  }
  return i;
}

static int value_is_aggregate(value *v) {
  type *t = check_typedef(value_type(v));
  return TYPE_CODE(t) == TYPE_CODE_STRUCT || TYPE_CODE(t) == TYPE_CODE_ARRAY;
}

// The hardware slots the values from HEAD up to STOP (exclusive, newest
// first) need, 0 when they cannot all be watched in hardware.
static int hw_slots_for_values(value *head, value *stop) {
  int found_memory_cnt = 0;
  if (!can_use_hw_watchpoints)
    return 0;
  // One register or unmodifiable lvalue makes the answer 0 for the whole expression, since memory
  // traps would miss a change there. For a + b with both operands in memory, the sum is not_lval
  // and adds nothing, a and b add one each, and the answer is 2.
  for (value *v = head; v != nullptr && v != stop; v = value_next(v)) {
    if (VALUE_LVAL(v) == lval_memory) {
      // The head is the expression's own value and counts even when lazy. An older value that is
      // still lazy never had its contents fetched, so they cannot have affected the result.
      if (v != head && value_lazy(v))
        // Only the address was used (the "p" of "p->x").
        continue;
      // A struct or array met on the way to the result is passed over, because the member or
      // element taken from it has its own value in the chain. Only a result that is itself an
      // aggregate is watched whole.
      if (v == head || !value_is_aggregate(v)) {
        CORE_ADDR vaddr = value_address(v);
        int len = TYPE_LENGTH(value_type(v));
        if (!current_target.to_region_ok_for_hw_watchpoint(vaddr, len))
          return 0;
        found_memory_cnt++;
      }
    } else if (VALUE_LVAL(v) == lval_register) {
      return 0;
    } else if (VALUE_LVAL(v) != not_lval && deprecated_value_modifiable(v) == 0) {
      return 0;
    }
  }
  return found_memory_cnt;
}

int can_use_hardware_watchpoint(value *chain) { return hw_slots_for_values(chain, nullptr); }

// ---- Keeping the locations in step with the expression ----

static bp_location *append_watch_location(breakpoint *b) {
  bp_location *loc = allocate_bp_location(b);
  // Adding at the tail keeps the locations in the order of the value chain.
  // bpstat_check_watchpoint reads the access type from the first one alone.
  bp_location **tail = &b->loc;
  while (*tail != nullptr)
    tail = &(*tail)->next;
  *tail = loc;
  return loc;
}

// Marks the watchpoint and its scope breakpoint for deletion and unties them. Neither record is
// freed here, so callers may go on using B. The partner's link is cleared first because it is
// reached through b->related_breakpoint.
static void mark_scope_left(breakpoint *b) {
  b->disposition = disp_del_at_next_stop;
  mark_breakpoint_changed(b);
  if (b->related_breakpoint != nullptr) {
    b->related_breakpoint->disposition = disp_del_at_next_stop;
    mark_breakpoint_changed(b->related_breakpoint);
    b->related_breakpoint->related_breakpoint = nullptr;
    b->related_breakpoint = nullptr;
  }
}

static void restore_selected_frame_cleanup(void *arg) {
  // The frame is looked up again by id, as frame records may have been rebuilt during the
  // evaluation. If it is gone, the selection stays as it is. The id was allocated by
  // update_watchpoint and is freed here either way.
  auto *id = static_cast<frame_id *>(arg);
  frame_record *fr = frame_find_by_id(*id);
  if (fr != nullptr)
    select_frame(fr);
  delete id;
}

// Rebuilds the locations by evaluating the expression afresh. With REPARSE zero, the parsed form,
// the type and a valid stored value are kept, so a change not yet checked can still be noticed.
// With REPARSE set, expression and condition are read again from their text, the value is dropped,
// and a plain watchpoint chooses anew between hardware and software.
void update_watchpoint(breakpoint *b, int reparse) {
  if (!watchpoint_in_thread_scope(b))
    return;

  // The old locations stay in the global list until its next update, which
  // lifts them from the target as needed.
  b->loc = nullptr;
  mark_breakpoint_changed(b);
  if (b->disposition == disp_del_at_next_stop)
    return;

  int within_current_scope = 1;
  // This empty cleanup marks the chain, giving do_cleanups at the end a fixed point to unwind to
  // whether or not a frame restore was added.
  cleanup *old_chain = make_cleanup(null_cleanup, nullptr);
  if (b->exp_valid_block != nullptr) {
    if (has_stack_frames()) {
      auto *saved = new frame_id(get_frame_id(get_selected_frame(nullptr)));
      make_cleanup(restore_selected_frame_cleanup, saved);
    }
    // Locals must be read in the frame the watchpoint was set in, whichever frame the user has
    // selected. Failing to find that frame means the block was left; an expression without a block
    // skips the test and stays in scope.
    frame_record *fi = frame_find_by_id(b->watchpoint_frame);
    within_current_scope = fi != nullptr;
    if (within_current_scope)
      select_frame(fi);
  }

  if (within_current_scope && reparse) {
    if (b->exp != nullptr) {
      free_expression(b->exp);
      // Cleared before the parse below, which can throw. The record is then left with no
      // expression, a state watchpoint_check tests for, instead of a freed one.
      b->exp = nullptr;
    }
    // A -location watchpoint is shown by one text and parsed from another: its exp_string begins
    // with "-location: ", which is not part of an expression.
    const char *s = b->exp_string_reparse != nullptr ? b->exp_string_reparse : b->exp_string;
    b->exp = parse_exp_1(&s, b->exp_valid_block, 0);
    if (b->val != nullptr)
      value_free(b->val);
    b->val = nullptr;
    b->val_valid = 0;
    if (b->cond_string != nullptr) {
      if (b->cond_exp != nullptr) {
        free_condition(b->cond_exp);
        b->cond_exp = nullptr;
      }
      const char *c = b->cond_string;
      b->cond_exp = parse_exp_1(&c, b->cond_exp_valid_block, 0);
    }
  }

  if (!target_has_execution) {
    // Memory cannot change; the program's start sets the watchpoint up.
  } else if (within_current_scope && b->exp != nullptr) {
    int pc = 0;
    // Values made from here on sit ahead of MARK on the value list. MARK therefore ends the walks
    // below and lets the temporaries be freed together.
    value *mark = value_mark();
    value *v = nullptr, *result = nullptr;
    fetch_subexp_value(b->exp, &pc, &v, &result, nullptr);
    // The values the evaluation made, newest (the result) first.
    value *val_chain = value_mark();

    if (reparse && (b->type == bp_watchpoint || b->type == bp_hardware_watchpoint)) {
      // The type is reset first so that the count of hardware watchpoints does not include this
      // record. With one other enabled and two slots needed here, the target is asked about 1 + 2
      // = 3.
      b->type = bp_watchpoint;
      int other_type_used;
      int i = hw_watchpoint_used_count(bp_hardware_watchpoint, &other_type_used);
      int mem_cnt = hw_slots_for_values(val_chain, mark);
      if (mem_cnt != 0) {
        int target_resources_ok = current_target.to_can_use_hw_breakpoint(
            bp_hardware_watchpoint, i + mem_cnt, other_type_used);
        if (target_resources_ok > 0)
          b->type = bp_hardware_watchpoint;
      }
    }

    program_space *frame_pspace =
        has_stack_frames() ? get_frame_program_space(get_selected_frame(nullptr))
                           : current_program_space;
    // The choice of values mirrors hw_slots_for_values, so a change to one rule needs the same
    // change in the other. The walk must come before release_value below, which takes the value
    // off the list.
    for (value *cur = val_chain; cur != nullptr && cur != mark; cur = value_next(cur)) {
      if (VALUE_LVAL(cur) == lval_memory && (cur == val_chain || !value_lazy(cur)) &&
          (cur == result || !value_is_aggregate(cur))) {
        bp_location *loc = append_watch_location(b);
        loc->kvtarch = get_type_arch(value_type(cur));
        loc->pspace = frame_pspace;
        loc->address = value_address(cur);
        loc->requested_address = loc->address;
        loc->length = TYPE_LENGTH(value_type(cur));
        if (b->type == bp_read_watchpoint)
          loc->watchpoint_type = hw_read;
        else if (b->type == bp_access_watchpoint)
          loc->watchpoint_type = hw_access;
        else
          loc->watchpoint_type = hw_write;
        loc->loc_type = bp_loc_type_for(b->type);
      }
    }

    // A stored value that is still valid is left alone, as replacing it would hide a change not
    // yet checked. A null V is stored as valid too, and watchpoint_values_equal can compare it
    // later.
    if (!b->val_valid) {
      if (v != nullptr)
        release_value(v);
      b->val = v;
      b->val_valid = 1;
    }
    // The rest of the values go.
    value_free_to_mark(mark);

    if (b->type == bp_watchpoint && b->loc == nullptr) {
      // A stop needs a location to be attributed to.
      bp_location *loc = append_watch_location(b);
      loc->pspace = frame_pspace;
      loc->address = static_cast<CORE_ADDR>(-1);
      loc->requested_address = loc->address;
      loc->length = -1;
      loc->watchpoint_type = hw_none;
    }
  } else if (!within_current_scope) {
    printf_filtered(_("Watchpoint %d deleted because the program has left the block\n"
                      "in which its expression is valid.\n"),
                    b->number);
    mark_scope_left(b);
  }
  do_cleanups(old_chain);
}

// The memory an expression reads can move while its text stays the same: for p->x, a new p means
// another address to trap on. No reparse is needed for that.
void update_watchpoints_before_insertion(void) {
  breakpoint *b;
  ALL_BREAKPOINTS(b)
  if (is_hardware_watchpoint(b))
    update_watchpoint(b, 0);
}

// Refreshes the hardware watchpoints in the chain BS, so that their locations follow values that
// have just changed. Entries with no breakpoint are skipped.
void update_hw_watchpoints_after_stop(bpstat *bs) {
  for (; bs != nullptr; bs = bs->next)
    if (bs->breakpoint_at != nullptr && is_hardware_watchpoint(bs->breakpoint_at))
      update_watchpoint(bs->breakpoint_at, 0);
}

// ---- At a stop ----

int watchpoints_triggered(target_waitstatus *) {
  // Each call overwrites the marks, so none survives from an earlier stop. Without a watchpoint
  // stop they all become no; with a stop but no data address they become unknown; with an address,
  // only watchpoints having a location in range become yes.
  breakpoint *b;
  if (!current_target.to_stopped_by_watchpoint()) {
    ALL_BREAKPOINTS(b)
    if (is_hardware_watchpoint(b))
      b->watchpoint_triggered = watch_triggered_no;
    return 0;
  }
  CORE_ADDR data_address = 0;
  if (!current_target.to_stopped_data_address(&current_target, &data_address)) {
    ALL_BREAKPOINTS(b)
    if (is_hardware_watchpoint(b))
      b->watchpoint_triggered = watch_triggered_unknown;
    return 1;
  }
  ALL_BREAKPOINTS(b)
  if (is_hardware_watchpoint(b)) {
    b->watchpoint_triggered = watch_triggered_no;
    for (bp_location *loc = b->loc; loc != nullptr; loc = loc->next)
      if (current_target.to_watchpoint_addr_within_range(&current_target, data_address,
                                                         loc->address, loc->length)) {
        // One matching location settles this watchpoint, and the outer loop goes on: two
        // watchpoints over the same bytes are both marked.
        b->watchpoint_triggered = watch_triggered_yes;
        break;
      }
  }
  return 1;
}

// Numbering starts at 1 because bpstat_check_watchpoint uses 0 for a check that ended in an error.
enum { WP_DELETED = 1, WP_VALUE_CHANGED, WP_VALUE_NOT_CHANGED, WP_IGNORE };

static int watchpoint_values_equal(value *a, value *b) {
  // Two missing values are equal, while a missing value against a present one counts as a change.
  if (a == nullptr || b == nullptr)
    return a == b;
  type *ta = check_typedef(value_type(a));
  type *tb = check_typedef(value_type(b));
  if (TYPE_LENGTH(ta) != TYPE_LENGTH(tb))
    return 0;
  // Bytes are compared, not numbers: a float going from 0.0 to -0.0 has changed, while a NaN with
  // the same bits has not.
  return memcmp(value_contents(a), value_contents(b), TYPE_LENGTH(ta)) == 0;
}

// Returns a WP_ code, or throws if evaluation fails, which its caller catches. On a change the old
// value is handed to BS and the new one becomes the stored value, so checking again with memory
// untouched reports no change.
static int watchpoint_check(bpstat *bs) {
  breakpoint *b = bs->breakpoint_at;
  if (b == nullptr)
    internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), __func__,
                   "bs->breakpoint_at != NULL");
  if (!watchpoint_in_thread_scope(b))
    return WP_IGNORE;
  // A software watchpoint is checked once for each memory location it
  // watches: the end of its scope is told once, at the first of them.
  if (b->exp_valid_block != nullptr && b->disposition == disp_del_at_next_stop)
    return WP_DELETED;

  int within_current_scope = 1;
  if (b->exp_valid_block != nullptr) {
    frame_record *frame = get_current_frame();
    kvtarch *frame_arch = get_frame_arch(frame);
    CORE_ADDR frame_pc = get_frame_pc(frame);
    // Locals are unreliable while the frame is being torn down.
    if (kvtarch_in_function_epilogue_p(frame_arch, frame_pc))
      return WP_IGNORE;
    frame_record *fr = frame_find_by_id(b->watchpoint_frame);
    within_current_scope = fr != nullptr;
    if (within_current_scope) {
      // Finding the frame is not enough: the function running in it must also contain the block
      // the expression belongs to.
      symbol *function = get_frame_function(fr);
      if (function == nullptr || !contained_in(b->exp_valid_block, SYMBOL_BLOCK_VALUE(function)))
        within_current_scope = 0;
    }
    // The evaluation below reads locals from the selected frame. That must be the watchpoint's own
    // frame even when a function called from it made the change.
    if (within_current_scope)
      select_frame(fr);
  }

  if (!within_current_scope) {
    if (ui_out_is_mi_like_p(uiout))
      ui_out_field_string(uiout, "reason", async_reason_lookup(EXEC_ASYNC_WATCHPOINT_SCOPE));
    ui_out_text(uiout, "\nWatchpoint ");
    ui_out_field_int(uiout, "wpnum", b->number);
    ui_out_text(uiout, " deleted because the program has left the block in\n"
                       "which its expression is valid.\n");
    mark_scope_left(b);
    return WP_DELETED;
  }

  // Its expression went with a file (another watchpoint's condition may
  // have dropped it during this stop) and is not read again yet.
  if (b->exp == nullptr)
    return WP_IGNORE;
  int pc = 0;
  value *mark = value_mark();
  value *new_val = nullptr;
  fetch_subexp_value(b->exp, &pc, &new_val, nullptr, nullptr);
  if (watchpoint_values_equal(b->val, new_val)) {
    value_free_to_mark(mark);
    return WP_VALUE_NOT_CHANGED;
  }
  // Released first, so that freeing the list down to MARK spares the value that b->val is about to
  // keep.
  if (new_val != nullptr) {
    release_value(new_val);
    value_free_to_mark(mark);
  }
  bs->old_val = b->val;
  b->val = new_val;
  b->val_valid = 1;
  return WP_VALUE_CHANGED;
}

// Decides whether the stop recorded in BS stands. It only ever clears bs->stop, so the flag must
// be set beforehand, and watchpoints_triggered must already have run for this stop.
void bpstat_check_watchpoint(bpstat *bs) {
  breakpoint *b = bs->breakpoint_at;
  int must_check_value = 0;
  // A software watchpoint has no trap to go by and is compared at every stop. When the data
  // address is unknown, comparing values can settle only a plain hardware watchpoint; a read or
  // access one would be reported without evidence that its memory was touched.
  if (b->type == bp_watchpoint)
    must_check_value = 1;
  else if (b->watchpoint_triggered == watch_triggered_yes)
    must_check_value = 1;
  else if (b->watchpoint_triggered == watch_triggered_unknown && b->type == bp_hardware_watchpoint)
    must_check_value = 1;
  if (!must_check_value) {
    bs->print_it = print_it_noop;
    bs->stop = 0;
    return;
  }

  int e = 0;
  char *message = xstrprintf(_("Error evaluating expression for watchpoint %d\n"), b->number);
  cleanup *c = make_cleanup(xfree, message);
  // An error, a quit included, leaves E at 0, and the default case below then deletes the
  // watchpoint.
  kvt_exception ex = kvt_catch(uiout, mask_all, [&] { e = watchpoint_check(bs); });
  if (ex.reason < 0) {
    exception_fprintf(kvt_stderr, ex, "%s", message);
    e = 0;
  }
  do_cleanups(c);

  switch (e) {
  case WP_DELETED:
    // watchpoint_check has printed the notice already, or did so at an earlier check. bs->stop is
    // left alone, so the stop stands.
    bs->print_it = print_it_done;
    break;
  case WP_VALUE_CHANGED:
    if (b->type == bp_read_watchpoint) {
      // A change seen by a read watchpoint means a write trapped, when the
      // hardware can also trap on writes there.
      int other_write_watchpoint = 0;
      // At a location that traps only reads, a changed value is put down to a write only if a
      // write or access watchpoint also triggered, and that one reports it. Otherwise the read is
      // reported, although the value differs from the one stored.
      if (b->loc != nullptr && b->loc->watchpoint_type == hw_read) {
        breakpoint *other;
        ALL_BREAKPOINTS(other)
        if ((other->type == bp_hardware_watchpoint || other->type == bp_access_watchpoint) &&
            other->watchpoint_triggered == watch_triggered_yes) {
          other_write_watchpoint = 1;
          break;
        }
      }
      // A location set to hw_access traps on reads and writes alike, so a changed value is taken
      // as a write and this read watchpoint stays silent.
      if (other_write_watchpoint || (b->loc != nullptr && b->loc->watchpoint_type == hw_access)) {
        bs->print_it = print_it_noop;
        bs->stop = 0;
      }
    }
    break;
  case WP_VALUE_NOT_CHANGED:
    // Writing 5 over 5 is no event for a plain watchpoint. For read and access watchpoints the
    // access itself is the event, so their stop stands.
    if (b->type == bp_hardware_watchpoint || b->type == bp_watchpoint) {
      bs->print_it = print_it_noop;
      bs->stop = 0;
    }
    break;
  case WP_IGNORE:
    bs->print_it = print_it_noop;
    bs->stop = 0;
    break;
  default:
    printf_filtered(_("Watchpoint %d deleted.\n"), b->number);
    mark_scope_left(b);
    bs->print_it = print_it_done;
    break;
  }
}

// Drops the stored value of an enabled hardware watchpoint when the changed memory overlaps one of
// its locations, so that the change is not later reported as the program's. With val_valid at 0,
// the next evaluation in update_watchpoint stores a fresh value.
void invalidate_bp_value_on_memory_change(CORE_ADDR addr, int len, const unsigned char *) {
  breakpoint *b;
  ALL_BREAKPOINTS(b) {
    if (b->type != bp_hardware_watchpoint || !breakpoint_enabled(b) || !b->val_valid ||
        b->val == nullptr)
      continue;
    // A 4-byte location at 0x1000 overlaps a 2-byte change at 0x1003, since 0x1004 > 0x1003 and
    // 0x1005 > 0x1000, but not a change at 0x1004. The first overlap ends the walk because the
    // value is gone by then.
    for (bp_location *loc = b->loc; loc != nullptr; loc = loc->next)
      if (loc->loc_type == bp_loc_hardware_watchpoint && loc->address + loc->length > addr &&
          addr + len > loc->address) {
        value_free(b->val);
        b->val = nullptr;
        b->val_valid = 0;
        break;
      }
  }
}

// Read watchpoints do not count here, and neither do locations that are not inserted or belong to
// another address space.
int hardware_watchpoint_inserted_in_range(address_space *aspace, CORE_ADDR addr, ULONGEST len) {
  breakpoint *b;
  ALL_BREAKPOINTS(b) {
    if (b->type != bp_hardware_watchpoint && b->type != bp_access_watchpoint)
      continue;
    if (!breakpoint_enabled(b))
      continue;
    for (bp_location *loc = b->loc; loc != nullptr; loc = loc->next)
      if (loc->pspace != nullptr && loc->pspace->aspace == aspace && loc->inserted) {
        // L and H bound the shared bytes. A 4-byte location at 0x1000 and a range of 8 from 0x1002
        // give 0x1002 and 0x1004, an overlap; a range from 0x1004 gives L equal to H, and none.
        CORE_ADDR l = std::max<CORE_ADDR>(loc->address, addr);
        CORE_ADDR h = std::min<CORE_ADDR>(loc->address + loc->length, addr + len);
        if (l < h)
          return 1;
      }
  }
  return 0;
}

void print_watchpoint_value(value *val, ui_file *stream) {
  value_print_options opts;
  get_user_print_options(&opts);
  value_print(val, stream, &opts);
}

// ---- The commands ----

int check_for_argument(char **str, const char *arg, int arg_len) {
  // The option must be a whole word, so "-l" does not match "-location". *STR moves past the
  // option only, leaving the blanks after it to the caller.
  if (strncmp(*str, arg, arg_len) == 0 && ((*str)[arg_len] == '\0' || isspace(static_cast<unsigned char>((*str)[arg_len])))) {
    *str += arg_len;
    return 1;
  }
  return 0;
}

// Whether every operation of EXP is one whose value can never change.
static int watch_expression_is_constant(expression *exp) {
  // Walks backwards from the end of the expression: taking off an operation's length lands on its
  // opcode. Operands are visited as well, so &a[i] is not constant when i is a variable.
  int i = exp->nelts;
  while (i > 0) {
    int oplenp, argsp;
    operator_length(exp, i, &oplenp, &argsp);
    i -= oplenp;
    switch (exp->elts[i].opcode) {
    case BINOP_ADD: case BINOP_SUB: case BINOP_MUL: case BINOP_DIV: case BINOP_REM:
    case BINOP_MOD: case BINOP_LSH: case BINOP_RSH: case BINOP_LOGICAL_AND:
    case BINOP_LOGICAL_OR: case BINOP_BITWISE_AND: case BINOP_BITWISE_IOR:
    case BINOP_BITWISE_XOR: case BINOP_EQUAL: case BINOP_NOTEQUAL: case BINOP_LESS:
    case BINOP_GTR: case BINOP_LEQ: case BINOP_GEQ: case BINOP_REPEAT: case BINOP_COMMA:
    case BINOP_EXP: case BINOP_MIN: case BINOP_MAX: case BINOP_INTDIV: case BINOP_CONCAT:
    case BINOP_SET_MEMBER: case BINOP_RANGE: case TERNOP_COND: case TERNOP_SLICE:
    case TERNOP_SLICE_COUNT: case OP_LONG: case OP_DOUBLE: case OP_DECIMAL_FLOAT:
    case OP_LAST: case OP_COMPLEX_PAIR: case OP_STRING: case OP_BITSTRING: case OP_ARRAY:
    case OP_TYPE: case OP_NAME: case OP_OBJC_STRING_LITERAL: case UNOP_NEG:
    case UNOP_LOGICAL_NOT: case UNOP_COMPLEMENT: case UNOP_ADDR: case UNOP_HIGH:
      break;
    case OP_VAR_VALUE: {
      // The symbol sits two elements after the opcode. Functions and constants keep their value;
      // other variables can change.
      symbol *s = exp->elts[i + 2].symbol;
      if (SYMBOL_CLASS(s) != LOC_BLOCK && SYMBOL_CLASS(s) != LOC_CONST &&
          SYMBOL_CLASS(s) != LOC_CONST_BYTES)
        return 0;
      break;
    }
    // An operation not listed above counts as changeable, so a new one is watchable until it is
    // added to the list.
    default:
      return 0;
    }
  }
  return 1;
}

static int is_blank(char c) { return c == ' ' || c == '\t'; }

// The "thread N" clause at the end of ARG: the thread number, -1 without
// one; the argument is cut where the clause begins.
static int take_thread_clause(char *arg) {
  // The text is scanned from its end, last word first. For "x thread 2", E is 10, S is 9, WE is 8
  // and WS is 2, so the word before the number is 6 characters long and ARG is cut to "x ".
  size_t e = strlen(arg);
  while (e > 0 && is_blank(arg[e - 1]))
    e--;
  size_t s = e;
  while (s > 0 && !is_blank(arg[s - 1]))
    s--;
  if (s == 0)
    return -1;
  size_t we = s;
  while (we > 0 && is_blank(arg[we - 1]))
    we--;
  size_t ws = we;
  while (ws > 0 && !is_blank(arg[ws - 1]))
    ws--;
  size_t len = we - ws;
  // A leading part of "thread" is enough, so "x t 2" works too. Without such a word ARG is left
  // whole.
  if (len < 1 || len > 6 || strncmp(arg + ws, "thread", len) != 0)
    return -1;
  char *endp;
  long thread = strtol(arg + s, &endp, 0);
  if (*endp != '\0' && !is_blank(*endp))
    error(_("Invalid thread ID specification %s."), arg + s);
  // The range is tested before the cast, as a large long could otherwise wrap to the number of an
  // existing thread.
  if (thread < INT32_MIN || thread > INT32_MAX || !valid_thread_id(static_cast<int>(thread)))
    error(_("Unknown thread %d."), static_cast<int>(thread));
  arg[ws] = '\0';
  return static_cast<int>(thread);
}

// Parsing, the condition check and the hardware request all come before the watchpoint record is
// made, so an error in them leaves no watchpoint behind. Until discard_cleanups, the cleanup chain
// frees the expression and value on an error. ARG must be writable, since the thread clause is cut
// off in place.
static void watch_command_1(char *arg, int accessflag, int, int just_location, int internal) {
  int thread = -1;
  if (arg != nullptr && *arg != '\0')
    thread = take_thread_clause(arg);

  // The parser reports the innermost block an expression depends on through this global. Without
  // the reset, a block from an earlier parse could give an expression over globals a scope it does
  // not have.
  innermost_block = nullptr;
  const char *exp_start = arg != nullptr ? arg : "";
  const char *cursor = exp_start;
  expression *exp = parse_exp_1(&cursor, nullptr, 0);
  cleanup *old_chain = make_cleanup_free_expression(exp);
  const char *exp_end = cursor;
  int exp_len = exp_end - exp_start;
  while (exp_len > 0 && is_blank(exp_start[exp_len - 1]))
    exp_len--;

  if (watch_expression_is_constant(exp))
    error(_("Cannot watch constant value `%.*s'."), exp_len, exp_start);

  // Saved here because parsing the condition below resets innermost_block.
  const block *exp_valid_block = innermost_block;
  value *mark = value_mark();
  value *val = nullptr, *result = nullptr;
  int pc = 0;
  fetch_subexp_value(exp, &pc, &val, &result, nullptr);
  // What the value needs in hardware, counted while the values the
  // evaluation made are still on the list.
  int mem_cnt = 0;
  if (val != nullptr && !just_location)
    mem_cnt = hw_slots_for_values(value_mark(), mark);

  if (just_location) {
    if (result == nullptr)
      error(_("Cannot watch the location of an expression without a value."));
    // From here the address counts and not the names that led to it. Without a block the
    // watchpoint has no scope to leave, and the address kept in VAL serves to build the text for
    // reparsing.
    exp_valid_block = nullptr;
    val = value_addr(result);
    release_value(val);
    value_free_to_mark(mark);
    make_cleanup_value_free(val);
  } else if (val != nullptr) {
    release_value(val);
    make_cleanup_value_free(val);
  }

  const char *tok = exp_end;
  while (is_blank(*tok))
    tok++;
  const char *end_tok = tok;
  while (*end_tok != '\0' && !is_blank(*end_tok))
    end_tok++;
  int toklen = end_tok - tok;
  const char *cond_start = nullptr, *cond_end = nullptr;
  const block *cond_exp_valid_block = nullptr;
  // The keyword may be shortened to "i". Any other word here is left for the junk test below.
  if (toklen >= 1 && toklen <= 2 && strncmp(tok, "if", toklen) == 0) {
    tok = cond_start = tok + toklen + (*end_tok != '\0' ? 1 : 0);
    innermost_block = nullptr;
    // Parsed only to reject a bad condition now, to find where its text ends and to learn its
    // block. update_watchpoint parses it again from cond_string.
    expression *cond = parse_exp_1(&tok, nullptr, 0);
    free_expression(cond);
    cond_exp_valid_block = innermost_block;
    cond_end = tok;
  }
  if (*tok != '\0')
    error(_("Junk at end of command."));

  enum bptype bp_type;
  if (accessflag == hw_read)
    bp_type = bp_read_watchpoint;
  else if (accessflag == hw_access)
    bp_type = bp_access_watchpoint;
  else
    bp_type = bp_hardware_watchpoint;

  if (mem_cnt == 0 && bp_type != bp_hardware_watchpoint)
    error(_("Expression cannot be implemented with read/access watchpoint."));
  int target_resources_ok = 0;
  if (mem_cnt != 0) {
    int other_type_used;
    int i = hw_watchpoint_used_count(bp_type, &other_type_used);
    target_resources_ok =
        current_target.to_can_use_hw_breakpoint(bp_type, i + mem_cnt, other_type_used);
    if (target_resources_ok == 0 && bp_type != bp_hardware_watchpoint)
      error(_("Target does not support this type of hardware watchpoint."));
    if (target_resources_ok < 0 && bp_type != bp_hardware_watchpoint)
      error(_("Target can only support one kind of HW watchpoint at a time."));
  }
  // Only a plain watch can fall back to software, since comparing values cannot reveal a read. The
  // fallback is not final: update_watchpoint, called below with REPARSE set, may still choose
  // hardware.
  if (mem_cnt == 0 || target_resources_ok <= 0)
    bp_type = bp_watchpoint;

  frame_record *frame = nullptr;
  if (exp_valid_block != nullptr && has_stack_frames())
    frame = block_innermost_frame(exp_valid_block);

  breakpoint *scope_breakpoint = nullptr;
  // A temporary breakpoint where the caller resumes catches the return from the frame holding the
  // locals. The caller's frame id tells that return from one at another recursion depth. A frame
  // without a caller gets no such breakpoint.
  if (frame != nullptr && frame_id_p(frame_unwind_caller_id(frame))) {
    kvtarch *caller_arch = frame_unwind_caller_arch(frame);
    CORE_ADDR caller_pc = frame_unwind_caller_pc(frame);
    scope_breakpoint = create_internal_breakpoint(caller_arch, caller_pc, bp_watchpoint_scope);
    scope_breakpoint->enable_state = bp_enabled;
    scope_breakpoint->disposition = disp_del;
    scope_breakpoint->frame_id = frame_unwind_caller_id(frame);
    scope_breakpoint->loc->kvtarch = caller_arch;
    scope_breakpoint->loc->requested_address = caller_pc;
    scope_breakpoint->loc->address =
        adjust_breakpoint_address(caller_arch, caller_pc, scope_breakpoint->type);
    mark_breakpoint_changed(scope_breakpoint);
  }

  kvtarch *arch =
      has_stack_frames() ? get_frame_arch(get_selected_frame(nullptr)) : target_kvtarch;
  breakpoint *b = set_raw_breakpoint_without_location(arch, bp_type);
  if (internal) {
    // Internal watchpoints take numbers from a separate counter that runs downwards, leaving the
    // user's numbering without gaps.
    b->number = internal_breakpoint_number--;
  } else {
    set_breakpoint_count(breakpoint_count + 1);
    b->number = breakpoint_count;
  }
  // The record owns the expression and the value from here.
  discard_cleanups(old_chain);
  b->thread = thread;
  b->disposition = disp_donttouch;
  b->exp = exp;
  b->exp_valid_block = const_cast<block *>(exp_valid_block);
  b->cond_exp_valid_block = const_cast<block *>(cond_exp_valid_block);
  if (just_location) {
    type *t = check_typedef(value_type(val));
    type *target = check_typedef(TYPE_TARGET_TYPE(t));
    char *name = type_to_string(target);
    CORE_ADDR addr = value_as_address(val);
    // For an int this gives "* (int *) " and the address, which names the same memory whatever
    // later happens to the variables in the original text. The cast is C syntax, hence language_c
    // below.
    b->exp_string_reparse = xstrprintf("* (%s *) %s", name, hex_string_custom(addr, 8));
    xfree(name);
    b->exp_string = xstrprintf("-location: %.*s", exp_len, exp_start);
    b->language = language_c;
  } else {
    b->exp_string = savestring(exp_start, exp_len);
  }
  b->val = val;
  b->val_valid = 1;
  b->cond_string = cond_start != nullptr ? savestring(cond_start, cond_end - cond_start) : nullptr;
  // Frame and thread are bound together. Without a frame both are null, and
  // watchpoint_in_thread_scope then accepts any thread.
  if (frame != nullptr) {
    b->watchpoint_frame = get_frame_id(frame);
    b->watchpoint_thread = inferior_ptid;
  } else {
    b->watchpoint_frame = null_frame_id;
    b->watchpoint_thread = null_ptid;
  }
  if (scope_breakpoint != nullptr) {
    // Linked both ways, so that mark_scope_left can retire the scope breakpoint with its
    // watchpoint.
    scope_breakpoint->related_breakpoint = b;
    b->related_breakpoint = scope_breakpoint;
  }

  // In the location case the list was already freed down to MARK above.
  if (!just_location)
    value_free_to_mark(mark);

  // An error from here leaves the watchpoint made, as enabling would.
  update_watchpoint(b, 1);
  if (internal)
    observer_notify_breakpoint_created(b->number);
  else
    mention(b);
  update_global_location_list(1);
}

static void watch_maybe_just_location(char *arg, int accessflag, int from_tty) {
  int just_location = 0;
  // The option is recognised only at the very start of ARG; later in the text it would be parsed
  // as part of the expression.
  if (arg != nullptr &&
      (check_for_argument(&arg, "-location", sizeof("-location") - 1) ||
       check_for_argument(&arg, "-l", sizeof("-l") - 1))) {
    while (*arg == ' ' || *arg == '\t')
      arg++;
    just_location = 1;
  }
  watch_command_1(arg, accessflag, from_tty, just_location, 0);
}

static void watch_command(char *arg, int from_tty) { watch_maybe_just_location(arg, hw_write, from_tty); }
static void rwatch_command(char *arg, int from_tty) { watch_maybe_just_location(arg, hw_read, from_tty); }
static void awatch_command(char *arg, int from_tty) { watch_maybe_just_location(arg, hw_access, from_tty); }

// This wrapper and the two below pass the text on whole, without looking for -l or -location, and
// let the caller ask for an internal number.
void watch_command_wrapper(char *arg, int from_tty, int internal) {
  watch_command_1(arg, hw_write, from_tty, 0, internal);
}
void rwatch_command_wrapper(char *arg, int from_tty, int internal) {
  watch_command_1(arg, hw_read, from_tty, 0, internal);
}
void awatch_command_wrapper(char *arg, int from_tty, int internal) {
  watch_command_1(arg, hw_access, from_tty, 0, internal);
}

static void show_can_use_hw_watchpoints(ui_file *file, int, cmd_list_element *, const char *value) {
  fprintf_filtered(file, _("Debugger's willingness to use watchpoint hardware is %s.\n"), value);
}

void add_watch_commands(void) {
  cmd_list_element *c;
  c = add_com("watch", class_breakpoint, watch_command,
              _("Set a watchpoint for an expression.\n"
                "Usage: watch [-l|-location] EXPRESSION\n"
                "A watchpoint stops execution of your program whenever the value of\n"
                "an expression changes.\n"
                "If -l or -location is given, this evaluates EXPRESSION and watches\n"
                "the memory to which it refers."));
  set_cmd_completer(c, expression_completer);
  c = add_com("rwatch", class_breakpoint, rwatch_command,
              _("Set a read watchpoint for an expression.\n"
                "Usage: rwatch [-l|-location] EXPRESSION\n"
                "A watchpoint stops execution of your program whenever the value of\n"
                "an expression is read.\n"
                "If -l or -location is given, this evaluates EXPRESSION and watches\n"
                "the memory to which it refers."));
  set_cmd_completer(c, expression_completer);
  c = add_com("awatch", class_breakpoint, awatch_command,
              _("Set a watchpoint for an expression.\n"
                "Usage: awatch [-l|-location] EXPRESSION\n"
                "A watchpoint stops execution of your program whenever the value of\n"
                "an expression is either read or written.\n"
                "If -l or -location is given, this evaluates EXPRESSION and watches\n"
                "the memory to which it refers."));
  set_cmd_completer(c, expression_completer);
}

void add_can_use_hw_watchpoints_setting(void) {
  add_setshow_zinteger_cmd(
      "can-use-hw-watchpoints", class_support, &can_use_hw_watchpoints,
      _("Set debugger's willingness to use watchpoint hardware."),
      _("Show debugger's willingness to use watchpoint hardware."),
      _("If zero, kvt will not use hardware for new watchpoints, even if\n"
        "such is available.  (However, any hardware watchpoints that were\n"
        "created before setting this to nonzero, will continue to use watchpoint\n"
        "hardware.)"),
      nullptr, show_can_use_hw_watchpoints, &setlist, &showlist);
  can_use_hw_watchpoints = 1;
  // Without this observer, stored values would not be dropped when memory changes.
  observer_attach_memory_changed(invalidate_bp_value_on_memory_change);
}
