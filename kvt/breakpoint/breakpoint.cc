// The breakpoint and location records, the global location list that
// decides what is in the target, insertion and removal, and the internal,
// momentary and single-step breakpoints of run control.
#include "kvt/breakpoint/breakpoint.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>

#include "kvt/annotate.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/breakpoint/bp-internal.h"
#include "kvt/load/overlay.h"
#include "kvt/load/solib.h"
#include "kvt/load/solist.h"
#include "kvt/lang/expression.h"
#include "kvt/symtab/block.h"
#include "kvt/symtab/symtab.h"
#include "kvt/cli/cli-script.h"
#include "kvt/exceptions.h"
#include "kvt/lang/valprint.h"
#include "kvt/infrun/infrun.h"
#include "kvt/target/dcache.h"
#include "kvt/target/exec.h"
#include "kvt/target/inflow.h"
#include "kvt/lang/expression.h"
#include "kvt/value/value.h"
#include "libmerrow/hashtab.h"
#include "kvt/observer.h"
#include "kvt/source/source.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/target/inferior.h"
#include "kvt/target/memattr.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target.h"
#include "kvt/target/thread.h"
#include "kvt/ui-file.h"

// Every breakpoint record, linked through next in order of creation:
// set_raw_breakpoint_without_location appends at the tail and delete_breakpoint unlinks. A change
// to a record here does not reach bp_locations by itself; mark_breakpoint_changed has to name the
// record and update_global_location_list has to run.
breakpoint *breakpoint_chain;
// The locations of the chain's breakpoints as of the last list update, kept in the order of
// listed_before: address, then permanent ones, then breakpoint number, then pointer. Lookups by
// address rely on that order, so a listed location's address must not be altered in place.
std::vector<bp_location *> bp_locations;
// The addresses of bp_locations, entry for entry: memory reads search
// them without touching the location records.
static std::vector<CORE_ADDR> bp_location_addresses;
int breakpoint_count;
int prev_breakpoint_count;
// Counts downwards as numbers are handed out: the first internal breakpoint or momentary clone
// gets -1, the next -2. Within one address these therefore sort ahead of records with larger
// numbers.
int internal_breakpoint_number = -1;
int executing_breakpoint_commands;
int breakpoint_proceeded;

// How far a placed instruction may reach before and after its location's
// address, over all locations with a shadow: they bound the search of a
// memory read for the locations it overlaps.
static CORE_ADDR bp_location_placed_address_before_address_max;
static CORE_ADDR bp_location_shadow_len_after_address_max;

// The overlay event breakpoint is enabled (automatic overlay debugging):
// overlay sections then need no copies at their load addresses.
static int overlay_events_enabled;

int overlay_debugging_on(void) { return overlay_debugging != ovly_off; }
int overlay_debugging_auto(void) { return overlay_debugging == ovly_auto; }

// Locations lifted in non-stop mode that other threads may still report.
static std::vector<bp_location *> moribund_locations;

const char always_inserted_auto[] = "auto";
const char always_inserted_on[] = "on";
const char always_inserted_off[] = "off";
// Points at one of the three arrays above. breakpoints_always_inserted_mode compares the pointer
// and not the text, so an equal string stored elsewhere would count as none of the modes.
const char *always_inserted_mode = always_inserted_auto;
int automatic_hardware_breakpoints = 1;

// Borrows its symtab pointer from an object file. breakpoint_free_objfile resets the whole record
// when that file goes, so the pointer does not outlast the symbol table.
static struct {
  int valid;
  program_space *pspace;
  CORE_ADDR address;
  struct symtab *symtab;
  int line;
} default_breakpoint;

// Each out pointer may be null when the caller does not want that part. The parts are written even
// when the return value is 0, so the result has to be tested before they are used.
int default_breakpoint_valid(program_space **pspace, CORE_ADDR *address, symtab **s, int *line) {
  if (pspace != nullptr)
    *pspace = default_breakpoint.pspace;
  if (address != nullptr)
    *address = default_breakpoint.address;
  if (s != nullptr)
    *s = default_breakpoint.symtab;
  if (line != nullptr)
    *line = default_breakpoint.line;
  return default_breakpoint.valid;
}

// ---- Tables ----

struct bptype_row {
  // Repeats the row's own index, which lets the compile-time check below and bptype_string confirm
  // that position and kind agree.
  enum bptype type;
  const char *text;
};
static constexpr bptype_row bptypes[] = {
#define BPTYPE(name, text) {name, text},
#include "kvt/breakpoint/bptypes.def"
#undef BPTYPE
};
// The lookup in bptype_string indexes by kind number, so a kind added to the enum without a row in
// bptypes.def must stop the build.
static_assert(sizeof(bptypes) / sizeof(bptypes[0]) == bp_type_count, "one row per kind");
// Evaluated at compile time: row i has to describe kind i. Two rows swapped in bptypes.def would
// keep the count right but fail here.
static constexpr bool bptypes_in_order() {
  for (int i = 0; i < bp_type_count; i++)
    if (bptypes[i].type != i)
      return false;
  return true;
}
static_assert(bptypes_in_order(), "kind rows in numbering order");
// Pins three kinds to fixed numbers, so that a row put in ahead of them cannot renumber them
// unnoticed.
static_assert(bp_jit_event == 24 && bp_catchpoint == 20 && bp_tracepoint == 21, "kind numbers");

// The cast to unsigned turns a negative kind into a very large number, so the one comparison
// rejects values off both ends before the table is read.
const char *bptype_string(enum bptype type) {
  if (static_cast<unsigned>(type) >= bp_type_count || bptypes[type].type != type)
    internal_error(__FILE__, __LINE__, _("bptypes table does not describe type #%d."),
                   static_cast<int>(type));
  return bptypes[type].text;
}

// The strings stand in the numeric order of the enum and the value is used directly as an index,
// so the argument must be one of the four dispositions, and a reordered enum needs a reordered
// array.
const char *bpdisp_text(enum bpdisp disp) {
  static const char *const bpdisps[] = {"del", "dstp", "dis", "keep"};
  return bpdisps[disp];
}

// Picks the character at the state's own number: states 1 and 4 give 'y', states 0, 2 and 3 give
// 'n'. A further state needs a letter at its position in the string.
char bpenable_letter(enum enable_state state) { return "nynny"[state]; }

int is_hardware_watchpoint(const breakpoint *b) {
  return b->type == bp_hardware_watchpoint || b->type == bp_read_watchpoint ||
         b->type == bp_access_watchpoint;
}
int is_watchpoint(const breakpoint *b) {
  return is_hardware_watchpoint(b) || b->type == bp_watchpoint;
}
int ep_is_catchpoint(const breakpoint *b) { return b->type == bp_catchpoint; }
int is_tracepoint(const breakpoint *b) {
  return b->type == bp_tracepoint || b->type == bp_fast_tracepoint ||
         b->type == bp_static_tracepoint;
}
// Software watchpoints and catchpoints are not tied to an address, so recompute_duplicates never
// makes them duplicates of one another and reconcile_old_location does not look for a successor to
// take over their placement. Hardware watchpoints do count as having an address.
int breakpoint_address_is_meaningful(const breakpoint *b) {
  return b->type != bp_watchpoint && b->type != bp_catchpoint;
}
int user_settable_breakpoint(const breakpoint *b) {
  return b->type == bp_breakpoint || b->type == bp_catchpoint ||
         b->type == bp_hardware_breakpoint || is_tracepoint(b) || is_watchpoint(b);
}

// Decides how insert_bp_location will treat a location. allocate_bp_location asks once, when the
// location is made, so the breakpoint's type must be set by then. A kind missing from the switch,
// bp_none included, ends in an internal error rather than in a location that would silently not be
// placed.
enum bp_loc_type bp_loc_type_for(enum bptype type) {
  switch (type) {
  case bp_breakpoint:
  case bp_until:
  case bp_finish:
  case bp_longjmp:
  case bp_longjmp_resume:
  case bp_step_resume:
  case bp_watchpoint_scope:
  case bp_call_dummy:
  case bp_std_terminate:
  case bp_shlib_event:
  case bp_thread_event:
  case bp_overlay_event:
  case bp_jit_event:
  case bp_longjmp_master:
  case bp_std_terminate_master:
    return bp_loc_software_breakpoint;
  case bp_hardware_breakpoint:
    return bp_loc_hardware_breakpoint;
  case bp_hardware_watchpoint:
  case bp_read_watchpoint:
  case bp_access_watchpoint:
    return bp_loc_hardware_watchpoint;
  case bp_watchpoint:
  case bp_catchpoint:
  case bp_tracepoint:
  case bp_fast_tracepoint:
  case bp_static_tracepoint:
    return bp_loc_other;
  default:
    internal_error(__FILE__, __LINE__, _("unknown breakpoint type"));
  }
}

// ---- Records ----

static int has_global_breakpoints(void) {
  // When this holds, one placement serves all address spaces, so breakpoint_address_match ignores
  // the space and insertion does not need a live process. Without a target architecture the answer
  // is 0.
  return target_kvtarch != nullptr && kvtarch_has_global_breakpoints(target_kvtarch);
}

static address_space *pspace_aspace(program_space *pspace) {
  return pspace != nullptr ? pspace->aspace : nullptr;
}

// The record starts as zeroes, so its number is 0 and it has no location; the fields whose neutral
// value is not zero are filled in here. A thread of -1 means any thread, whereas a task of 0
// already means any task. The caller gives the number and disposition and then updates the
// location list.
breakpoint *set_raw_breakpoint_without_location(kvtarch *arch, enum bptype type) {
  auto *b = static_cast<breakpoint *>(xcalloc(1, sizeof(breakpoint)));
  b->type = type;
  b->kvtarch = arch;
  b->language = current_breakpoint_language();
  b->input_radix = current_breakpoint_input_radix();
  b->thread = -1;
  b->enable_state = bp_enabled;
  b->frame_id = null_frame_id;
  b->forked_inferior_pid = null_ptid;
  b->watchpoint_thread = null_ptid;
  // Walking the address of each link instead of the nodes lets the same store append to an empty
  // chain and to a filled one.
  breakpoint **tail = &breakpoint_chain;
  while (*tail != nullptr)
    tail = &(*tail)->next;
  *tail = b;
  mark_breakpoint_changed(b);
  return b;
}

// Makes a location with one reference, which reconcile_old_location drops when the location leaves
// the global list, or delete_breakpoint when it never got there. The location is not linked to the
// breakpoint: the caller stores it in the loc chain. A later change of the breakpoint's type
// leaves loc_type as it was.
bp_location *allocate_bp_location(breakpoint *b) {
  auto *loc = static_cast<bp_location *>(xcalloc(1, sizeof(bp_location)));
  loc->owner = b;
  loc->enabled = 1;
  loc->refc = 1;
  loc->loc_type = bp_loc_type_for(b->type);
  mark_breakpoint_changed(b);
  return loc;
}

static kvtarch *sal_arch_or(const symtab_and_line &sal, kvtarch *fallback) {
  kvtarch *arch = get_sal_arch(sal);
  return arch != nullptr ? arch : fallback;
}

// Builds a record with one location but does not update the global list, because callers still
// have to set its number, state or frame. A program space is required for everything but
// catchpoints, since matching and insertion go by it.
breakpoint *set_raw_breakpoint(kvtarch *arch, symtab_and_line sal, enum bptype type) {
  if (type != bp_catchpoint && sal.pspace == nullptr)
    internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), __func__,
                   "sal.pspace != NULL");
  breakpoint *b = set_raw_breakpoint_without_location(arch, type);
  bp_location *loc = allocate_bp_location(b);
  b->loc = loc;
  loc->kvtarch = sal_arch_or(sal, b->kvtarch);
  // Both addresses are kept: the requested one as given, and the adjusted one that the location
  // list is sorted and matched by. bp_location_moved and bp_location_plant_address later compare
  // the two.
  loc->requested_address = sal.pc;
  loc->address = adjust_breakpoint_address(loc->kvtarch, sal.pc, type);
  loc->pspace = sal.pspace;
  b->pspace = sal.pspace;
  b->source_file = sal.symtab != nullptr ? xstrdup(sal.symtab->filename) : nullptr;
  loc->section = sal.section;
  b->line_number = sal.line;
  set_breakpoint_location_function(loc);
  breakpoints_changed();
  return b;
}

// Adds at the end, so the order of a breakpoint's locations is the order in which they were found.
// The new location is marked as a change but enters the global list only at the caller's next
// update.
bp_location *add_location_to_breakpoint(breakpoint *b, const symtab_and_line *sal) {
  bp_location *loc = allocate_bp_location(b);
  bp_location **tail = &b->loc;
  while (*tail != nullptr)
    tail = &(*tail)->next;
  *tail = loc;
  loc->kvtarch = sal_arch_or(*sal, b->kvtarch);
  loc->requested_address = sal->pc;
  loc->address = adjust_breakpoint_address(loc->kvtarch, sal->pc, b->type);
  loc->pspace = sal->pspace;
  kvt_assert(loc->pspace != NULL);
  loc->section = sal->section;
  set_breakpoint_location_function(loc);
  return loc;
}

// Names are looked up just for the kinds that users set on code; momentary and internal
// breakpoints go without. The text is duplicated because decref_bp_location frees it together with
// the location.
void set_breakpoint_location_function(bp_location *loc) {
  kvt_assert(loc->owner != NULL);
  breakpoint *b = loc->owner;
  if (b->type == bp_breakpoint || b->type == bp_hardware_breakpoint || is_tracepoint(b)) {
    const char *name = function_name_at(loc->address);
    if (name != nullptr)
      loc->function_name = xstrdup(name);
  }
}

static const char *address_text(CORE_ADDR addr) { return hex_string_custom(addr, 8); }

void breakpoint_adjustment_warning(CORE_ADDR from_addr, CORE_ADDR to_addr, int bnum,
                                   int have_bnum) {
  char from[64], to[64];
  xsnprintf(from, sizeof from, "%s", address_text(from_addr));
  xsnprintf(to, sizeof to, "%s", address_text(to_addr));
  if (have_bnum)
    warning(_("Breakpoint %d address previously adjusted from %s to %s."), bnum, from, to);
  else
    warning(_("Breakpoint address adjusted from %s to %s."), from, to);
}

// A code address that only lost bits outside the address (ARM's Thumb
// state bit) still names the instruction that was asked for: that is no
// move to tell the user of.
static bool address_moved(kvtarch *arch, CORE_ADDR requested, CORE_ADDR adjusted) {
  // Example: a request for 0x8001 adjusted to 0x8000 is no move when removing the non-address bits
  // of 0x8001 also gives 0x8000. A request for 0x8006 adjusted to 0x8000 is one. Without an
  // architecture to ask, every difference counts as a move.
  return adjusted != requested &&
         (arch == nullptr || adjusted != kvtarch_addr_bits_remove(arch, requested));
}

// Returns the address unchanged when the architecture has no adjustment to make, and for
// watchpoints and catchpoints, whose address does not name an instruction. The warning carries no
// breakpoint number, since new records are adjusted before they have one.
CORE_ADDR adjust_breakpoint_address(kvtarch *arch, CORE_ADDR bpaddr, enum bptype type) {
  if (arch == nullptr || !kvtarch_adjust_breakpoint_address_p(arch))
    return bpaddr;
  if (type == bp_watchpoint || type == bp_hardware_watchpoint || type == bp_read_watchpoint ||
      type == bp_access_watchpoint || type == bp_catchpoint)
    return bpaddr;
  CORE_ADDR adjusted = kvtarch_adjust_breakpoint_address(arch, bpaddr);
  if (address_moved(arch, bpaddr, adjusted))
    breakpoint_adjustment_warning(bpaddr, adjusted, 0, 0);
  return adjusted;
}

int bp_location_moved(const bp_location *bl) {
  return address_moved(bl->kvtarch, bl->requested_address, bl->address);
}

// Chooses the address handed to the target. With 0x8001 requested and 0x8000 listed, a difference
// of state bits alone, it gives 0x8001, so the architecture still sees the bit when it picks an
// instruction. After a true move, say from 0x1006 to 0x1000, it gives 0x1000.
CORE_ADDR bp_location_plant_address(const bp_location *bl) {
  return bl->requested_address != bl->address && !bp_location_moved(bl) ? bl->requested_address
                                                                       : bl->address;
}

// Tells whether the program itself has a breakpoint instruction at the location, by comparing its
// memory with the instruction the architecture would plant there. An unknown architecture, a
// missing instruction or unreadable memory all give 0.
int bp_loc_is_permanent(bp_location *loc) {
  kvt_assert(loc != NULL);
  if (loc->kvtarch == nullptr)
    return 0;
  CORE_ADDR addr = bp_location_plant_address(loc);
  int len = 0;
  const unsigned char *brk = kvtarch_breakpoint_from_pc(loc->kvtarch, &addr, &len);
  // The length check also protects target_mem below, which holds BREAKPOINT_MAX bytes.
  if (brk == nullptr || len <= 0 || len > BREAKPOINT_MAX)
    return 0;
  // Everything registered from here on, the switch of space as well as the changed view of memory,
  // is undone by the single do_cleanups at the end, so no return may be put in between.
  cleanup *old = save_current_space_and_thread();
  switch_to_program_space_and_thread(loc->pspace);
  // The program's own bytes: an instruction of ours planted there for
  // another breakpoint does not make this one permanent.
  make_show_memory_breakpoints_cleanup(0);
  unsigned char target_mem[BREAKPOINT_MAX];
  int retval = 0;
  if (target_read_memory(loc->address, target_mem, len) == 0 && memcmp(target_mem, brk, len) == 0)
    retval = 1;
  do_cleanups(old);
  return retval;
}

// Asks whether some other breakpoint has an instruction of ours at this place. Permanent
// breakpoints are passed over because their locations are flagged as inserted although nothing was
// planted for them.
int ordinary_breakpoint_inserted_at(bp_location *loc) {
  for (bp_location *other : bp_locations)
    if (other->owner != loc->owner && other->inserted &&
        other->owner->enable_state != bp_permanent && breakpoint_locations_match(loc, other))
      return 1;
  return 0;
}

// Flags the locations as inserted because the instruction is already part of the program.
// recompute_duplicates insists on this flag for permanent breakpoints, and removable later keeps
// them from being lifted.
void make_breakpoint_permanent(breakpoint *b) {
  b->enable_state = bp_permanent;
  mark_breakpoint_changed(b);
  for (bp_location *bl = b->loc; bl != nullptr; bl = bl->next)
    bl->inserted = 1;
}

void incref_bp_location(bp_location *bl) { bl->refc++; }

// Gives up one reference and clears the caller's pointer in either case, so the caller cannot go
// on using it. The last reference frees the condition and the function name along with the record.
void decref_bp_location(bp_location **blp) {
  bp_location *bl = *blp;
  if (bl->refc <= 0)
    internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), __func__,
                   "(*blp)->refc > 0");
  if (--bl->refc == 0) {
    if (bl->cond != nullptr)
      free_expression(bl->cond);
    xfree(bl->function_name);
    xfree(bl);
  }
  *blp = nullptr;
}

// Takes over the command list and starts with one reference. The list is freed by whichever
// decref_counted_command_line brings the count to 0.
counted_command_line *alloc_counted_command_line(command_line *commands) {
  auto *c = static_cast<counted_command_line *>(xmalloc(sizeof(counted_command_line)));
  c->refc = 1;
  c->commands = commands;
  return c;
}

void incref_counted_command_line(counted_command_line *cmd) {
  if (cmd != nullptr)
    cmd->refc++;
}

// A null pointer is accepted. The caller's pointer is cleared even when other holders remain, and
// commands that are still running stay alive as long as their runner has a reference.
void decref_counted_command_line(counted_command_line **cmdp) {
  if (*cmdp != nullptr) {
    if (--(*cmdp)->refc == 0) {
      free_command_lines(&(*cmdp)->commands);
      xfree(*cmdp);
    }
    *cmdp = nullptr;
  }
}

static void do_cleanup_counted_command_line(void *arg) {
  decref_counted_command_line(static_cast<counted_command_line **>(arg));
}

// Keeps the address of the caller's variable and reads it when the cleanup runs, so the variable
// must live until then. A pointer already cleared by an earlier release makes the cleanup do
// nothing.
cleanup *make_cleanup_decref_counted_command_line(counted_command_line **cmdp) {
  return make_cleanup(do_cleanup_counted_command_line, cmdp);
}

// Searches the chain from its oldest record and gives null when no breakpoint has the number.
breakpoint *get_breakpoint(int num) {
  breakpoint *b;
  ALL_BREAKPOINTS(b)
  if (b->number == num)
    return b;
  return nullptr;
}

// The first exception of a pass that must run to its end before anything
// is raised: lifting a location can throw (an interrupt noticed after the
// transfer, a target that lost its line), and a list left half reconciled
// would keep locations whose owner is gone.
struct held_exception {
  // A reason of 0 means nothing is held; failures have negative reasons.
  int reason = 0, code = 0;
  std::string message;
  // The first failure is kept and later ones are dropped, so the user hears of the original cause.
  // The message is copied, which frees it from the lifetime of the caught exception.
  void hold(const kvt_exception &e) {
    if (reason < 0 || e.reason >= 0)
      return;
    reason = e.reason;
    code = e.code;
    message = e.message != nullptr ? e.message : "";
  }
  // An interrupt goes back to the quit flag, for the next check to raise;
  // an error is raised again.
  void raise() {
    if (reason == reason_quit)
      quit_flag = 1;
    else if (reason == reason_error)
      throw_error(code, "%s", message.c_str());
  }
};

// Addresses of stop chain heads that live outside the thread records. The heads are registered and
// not the chains, so a chain that is replaced while registered is still followed through its
// current head.
static std::vector<bpstat **> watched_chains;

void watch_bpstat_chain(bpstat **head) { watched_chains.push_back(head); }

void unwatch_bpstat_chain(bpstat **head) {
  // Searches from the back, so with nested registrations of the same head the latest goes: from A,
  // B, A it leaves A, B. A reverse iterator's base lies one past its element, hence the step
  // forward before base() to reach the element itself.
  auto it = std::find(watched_chains.rbegin(), watched_chains.rend(), head);
  if (it != watched_chains.rend())
    watched_chains.erase(std::next(it).base());
}

// The entry stays in its chain, with no breakpoint and no old value, so that the chain's length
// and order survive a deletion. Whoever reads breakpoint_at from a chain must be ready for null.
static void forget_in_chain(bpstat *bs, breakpoint *b) {
  for (; bs != nullptr; bs = bs->next)
    if (bs->breakpoint_at == b) {
      bs->breakpoint_at = nullptr;
      value_free(bs->old_val);
      bs->old_val = nullptr;
    }
}

// Every live breakpoint_hold. A hold is a pointer that turns null when its breakpoint is deleted,
// which needs a list that the deletion can walk.
static std::vector<breakpoint_hold *> holds;

breakpoint_hold::breakpoint_hold(breakpoint *b) : bp(b) { holds.push_back(this); }

// Holds mostly end in the reverse order of their making, so the search from the back usually finds
// this one at once.
breakpoint_hold::~breakpoint_hold() {
  auto it = std::find(holds.rbegin(), holds.rend(), this);
  if (it != holds.rend())
    holds.erase(std::next(it).base());
}

// The deletion may already have happened elsewhere, in which case bp is null and nothing is done.
// Clearing bp afterwards makes a second call harmless.
void breakpoint_hold::delete_held() {
  if (bp != nullptr)
    delete_breakpoint(bp);
  bp = nullptr;
}

// Removes the pointers to a dying breakpoint from the threads' stop chains, the threads'
// step-resume pointers, the registered chains and the holds. A new place that keeps a breakpoint
// pointer across deletions has to be cleared here too.
static void forget_in_stop_chains(breakpoint *b) {
  for (thread_info *tp = thread_list; tp != nullptr; tp = tp->next) {
    forget_in_chain(static_cast<bpstat *>(tp->stop_bpstat), b);
    if (tp->step_resume_breakpoint == b)
      tp->step_resume_breakpoint = nullptr;
  }
  for (bpstat **head : watched_chains)
    forget_in_chain(*head, b);
  for (breakpoint_hold *hold : holds)
    if (hold->bp == b)
      hold->bp = nullptr;
}

// Works in a fixed order: announce, unlink from the chain, free what the record owns, clear
// pointers to it, take its locations out of the list and the target, and free the record last.
// Lifting a location still reads its owner, so the record must outlive the list update.
void delete_breakpoint(breakpoint *bpt) {
  kvt_assert(bpt != NULL);
  if (bpt->type == bp_none)
    return;
  // Related breakpoints come in pairs that point at each other, such as a watchpoint and the
  // breakpoint at the end of its scope. The partner is not deleted here but marked to go at the
  // next stop, which already keeps should_be_inserted from placing it. Both links are cut, so
  // deleting the partner later does not come back to this record.
  if (bpt->related_breakpoint != nullptr) {
    if (bpt->related_breakpoint->related_breakpoint != bpt)
      internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), __func__,
                     "bpt->related_breakpoint->related_breakpoint == bpt");
    bpt->related_breakpoint->disposition = disp_del_at_next_stop;
    bpt->related_breakpoint->related_breakpoint = nullptr;
    bpt->related_breakpoint = nullptr;
  }
  // Observers are told while the record is still complete and on the chain, so one that looks it
  // up by number finds it.
  observer_notify_breakpoint_deleted(bpt->number);
  if (breakpoint_chain == bpt)
    breakpoint_chain = bpt->next;
  else
    for (breakpoint *b = breakpoint_chain; b != nullptr; b = b->next)
      if (b->next == bpt) {
        b->next = bpt->next;
        break;
      }
  decref_counted_command_line(&bpt->commands);
  xfree(bpt->cond_string);
  if (bpt->cond_exp != nullptr)
    free_condition(bpt->cond_exp);
  xfree(bpt->addr_string);
  if (bpt->exp != nullptr)
    free_expression(bpt->exp);
  value_free(bpt->val);
  xfree(bpt->exp_string);
  xfree(bpt->exp_string_reparse);
  xfree(bpt->source_file);
  xfree(bpt->exec_pathname);
  xfree(bpt->static_trace_marker_id);
  delete bpt->syscalls_to_be_caught;
  // Has to come before the record is freed, and before the list update, whose lifting can run code
  // that looks at stop chains or holds.
  forget_in_stop_chains(bpt);
  // The second argument marks the record as gone: the update then works from the locations it
  // remembers for this breakpoint and does not list them again.
  mark_breakpoint_changed(bpt, 1);
  // Locations that never reached the global list (the breakpoint failed
  // while being made) belong to this record alone.
  std::vector<bp_location *> unlisted;
  for (bp_location *loc = bpt->loc; loc != nullptr; loc = loc->next)
    if (std::find(bp_locations.begin(), bp_locations.end(), loc) == bp_locations.end())
      unlisted.push_back(loc);
  // The locations leave the global list (and the target) while their owner
  // is still known.  The record goes whatever the target does meanwhile:
  // an error is raised once it has, an interrupt waits for the next check
  // (the caller may be deleting more than this one).
  kvt_exception e = kvt_catch(uiout, mask_all, [] { update_global_location_list(0); });
  for (bp_location *loc : unlisted) {
    loc->owner = nullptr;
    decref_bp_location(&loc);
  }
  // The record is released before anything is raised, so a caller that catches the error finds no
  // half-deleted breakpoint behind it.
  bpt->type = bp_none;
  xfree(bpt);
  held_exception held;
  held.hold(e);
  held.raise();
}

static void do_delete_breakpoint_cleanup(void *hold) {
  static_cast<breakpoint_hold *>(hold)->delete_held();
}

static void free_breakpoint_hold(void *hold) { delete static_cast<breakpoint_hold *>(hold); }

// The cleanup holds a breakpoint_hold and not the bare pointer. If the breakpoint is deleted
// before the cleanup runs, forget_in_stop_chains empties the hold and the cleanup has nothing left
// to delete. The hold is on the heap and goes through free_breakpoint_hold.
cleanup *make_cleanup_delete_breakpoint(breakpoint *b) {
  return make_cleanup_dtor(do_delete_breakpoint_cleanup, new breakpoint_hold(b),
                           free_breakpoint_hold);
}

// Scope breakpoints of watchpoints and permanent breakpoints are left as they are. The update is
// made with 0, which lifts what must go but inserts nothing new.
void disable_breakpoint(breakpoint *bpt) {
  if (bpt->type == bp_watchpoint_scope || bpt->enable_state == bp_permanent)
    return;
  bpt->enable_state = bp_disabled;
  mark_breakpoint_changed(bpt);
  update_global_location_list(0);
  observer_notify_breakpoint_modified(bpt->number);
}

// Counts locations and not breakpoints, since each location takes a resource of its own: two
// enabled hardware breakpoints with one and three locations count as 4.
int hw_breakpoint_used_count(void) {
  int i = 0;
  breakpoint *b;
  ALL_BREAKPOINTS(b)
  if (b->type == bp_hardware_breakpoint && breakpoint_enabled(b))
    for (bp_location *bl = b->loc; bl != nullptr; bl = bl->next)
      i++;
  return i;
}

// Three answers come back from the target: positive means there is room, 0 means it has no
// hardware breakpoints, negative means too many are asked for. The last two end in an error, so
// returning at all means success.
void check_hw_breakpoint_room(int count) {
  int target_resources_ok = current_target.to_can_use_hw_breakpoint(bp_hardware_breakpoint, count, 0);
  if (target_resources_ok == 0)
    error(_("No hardware breakpoint support in the target."));
  if (target_resources_ok < 0)
    error(_("Hardware breakpoints used exceeds limit."));
}

// The checks that can fail come before the state is changed, so a breakpoint that cannot be
// enabled stays in the state it had. Disposition is set together with the state, which is how the
// enable-once and enable-delete forms differ from the plain one.
static void do_enable_breakpoint(breakpoint *bpt, enum bpdisp disposition) {
  if (bpt->type == bp_hardware_breakpoint)
    check_hw_breakpoint_room(hw_breakpoint_used_count() + 1);
  // The watched expression is evaluated again, since its value and locations may have changed
  // while the watchpoint was disabled. Any failure is reported and ends the attempt without being
  // passed on.
  if (is_watchpoint(bpt)) {
    kvt_exception e = kvt_catch(uiout, mask_all, [&] { update_watchpoint(bpt, 1); });
    if (e.reason < 0) {
      exception_fprintf(kvt_stderr, e, _("Cannot enable watchpoint %d: "), bpt->number);
      return;
    }
  }
  if (bpt->enable_state != bp_permanent)
    bpt->enable_state = bp_enabled;
  bpt->disposition = disposition;
  mark_breakpoint_changed(bpt);
  update_global_location_list(1);
  breakpoints_changed();
  observer_notify_breakpoint_modified(bpt->number);
}

void enable_breakpoint(breakpoint *bpt) { do_enable_breakpoint(bpt, bpt->disposition); }
void enable_once_breakpoint(breakpoint *bpt) { do_enable_breakpoint(bpt, disp_disable); }
void enable_delete_breakpoint(breakpoint *bpt) { do_enable_breakpoint(bpt, disp_del); }

void clear_breakpoint_hit_counts(void) {
  breakpoint *b;
  ALL_BREAKPOINTS(b)
  b->hit_count = 0;
}

// True for bp_enabled alone. Permanent breakpoints and those held back for a call or for start-up
// give 0, so code that also wants the permanent ones tests for them separately, as
// breakpoint_here_p does.
int breakpoint_enabled(const breakpoint *b) { return b->enable_state == bp_enabled; }

void set_default_breakpoint(int valid, program_space *pspace, CORE_ADDR addr, symtab *s,
                            int line) {
  default_breakpoint.valid = valid;
  default_breakpoint.pspace = pspace;
  default_breakpoint.address = addr;
  default_breakpoint.symtab = s;
  default_breakpoint.line = line;
}

// A location keeps no section or condition of a freed file; the re-set
// that follows every free parses the condition again.
static void forget_objfile_in_location(bp_location *loc, objfile *objfile) {
  if (loc->section != nullptr && loc->section->objfile == objfile)
    loc->section = nullptr;
  if (loc->cond != nullptr && exp_uses_objfile(loc->cond, objfile)) {
    free_condition(loc->cond);
    loc->cond = nullptr;
  }
}

// The watchpoints' values, and the old ones kept in stop chains for the
// stop message, keep copies of the file's types, as the value history does.
static void preserve_watched_values(objfile *objfile) {
  // The one table serves every value of this pass and is deleted at its end, so a type met in
  // several values can be found again in it.
  htab *copied_types = create_copied_types_hash(objfile);
  auto preserve_chain = [&](bpstat *bs) {
    for (; bs != nullptr; bs = bs->next)
      if (bs->old_val != nullptr)
        preserve_one_value(bs->old_val, objfile, copied_types);
  };
  for (thread_info *tp = thread_list; tp != nullptr; tp = tp->next)
    preserve_chain(static_cast<bpstat *>(tp->stop_bpstat));
  for (bpstat **head : watched_chains)
    preserve_chain(*head);
  breakpoint *b;
  ALL_BREAKPOINTS(b)
  if (is_watchpoint(b) && b->val != nullptr)
    preserve_one_value(b->val, objfile, copied_types);
  htab_delete(copied_types);
}

// Runs while the file's symbols can still be examined, since expressions are searched for uses of
// it. Values are preserved first: both the watchpoints that stay and the stop chains need them
// after the file's types are gone.
void breakpoint_free_objfile(objfile *objfile) {
  if (default_breakpoint.symtab != nullptr && default_breakpoint.symtab->objfile == objfile)
    set_default_breakpoint(0, nullptr, 0, nullptr, 0);
  preserve_watched_values(objfile);
  // Retired locations are in neither the chain nor the global list, so the walk over the
  // breakpoints below would miss them.
  for (bp_location *loc : moribund_locations)
    forget_objfile_in_location(loc, objfile);
  breakpoint *b, *temp;
  // The safe form of the walk has the next record in hand before the body runs, because the body
  // may delete the current one.
  ALL_BREAKPOINTS_SAFE(b, temp) {
    for (bp_location *loc = b->loc; loc != nullptr; loc = loc->next)
      forget_objfile_in_location(loc, objfile);
    if (!is_watchpoint(b))
      continue;
    bool uses = b->exp != nullptr && exp_uses_objfile(b->exp, objfile);
    if (uses && b->exp_valid_block != nullptr) {
      // The block its expression was valid in goes with the file.
      printf_filtered(_("Watchpoint %d deleted because the program has left the block in\n"
                        "which its expression is valid.\n"),
                      b->number);
      // An error while lifting this watchpoint is caught, so that the remaining breakpoints still
      // drop their pointers into the file.
      kvt_catch(uiout, mask_error, [&] { delete_breakpoint(b); });
      continue;
    }
    // The value stays, for the next stop message; it is read again once
    // the expression is.
    if (uses) {
      free_expression(b->exp);
      b->exp = nullptr;
      b->val_valid = 0;
    }
    // The block pointer goes with the condition, for it points into the same file's symbols.
    if (b->cond_exp != nullptr && exp_uses_objfile(b->cond_exp, objfile)) {
      free_condition(b->cond_exp);
      b->cond_exp = nullptr;
      b->cond_exp_valid_block = nullptr;
    }
  }
}

// ---- Matching ----

int breakpoint_address_match(address_space *aspace1, CORE_ADDR addr1, address_space *aspace2,
                             CORE_ADDR addr2) {
  // Equal addresses in two address spaces match only when the target's breakpoints are global.
  // breakpoint_restore_shadows passes 0 for both addresses to have just the spaces compared.
  return (has_global_breakpoints() || aspace1 == aspace2) && addr1 == addr2;
}

static int watchpoint_locations_match(bp_location *loc1, bp_location *loc2) {
  kvt_assert(loc1->owner != NULL);
  kvt_assert(loc2->owner != NULL);
  // A condition the target evaluates needs an insertion of its own.
  if ((loc1->owner->cond_exp != nullptr &&
       current_target.to_can_accel_watchpoint_condition(loc1->address, loc1->length,
                                                        loc1->watchpoint_type,
                                                        loc1->owner->cond_exp)) ||
      (loc2->owner->cond_exp != nullptr &&
       current_target.to_can_accel_watchpoint_condition(loc2->address, loc2->length,
                                                        loc2->watchpoint_type,
                                                        loc2->owner->cond_exp)))
    return 0;
  // The kinds have to be equal, so a read and an access watchpoint on the same bytes are no match
  // and each gets its own insertion. The ranges must be identical too: 4 bytes at 0x2000 do not
  // match 8 bytes at 0x2000.
  return loc1->owner->type == loc2->owner->type &&
         pspace_aspace(loc1->pspace) == pspace_aspace(loc2->pspace) &&
         loc1->address == loc2->address && loc1->length == loc2->length;
}

// Decides whether one placement can serve both locations. A hardware watchpoint does not match a
// breakpoint on code at the same address, but a software and a hardware breakpoint there do match,
// and then one becomes the duplicate of the other. Both locations must still have owners.
int breakpoint_locations_match(bp_location *loc1, bp_location *loc2) {
  kvt_assert(loc1->owner != NULL);
  kvt_assert(loc2->owner != NULL);
  int hw1 = is_hardware_watchpoint(loc1->owner);
  int hw2 = is_hardware_watchpoint(loc2->owner);
  if (hw1 != hw2)
    return 0;
  if (hw1)
    return watchpoint_locations_match(loc1, loc2);
  return breakpoint_address_match(pspace_aspace(loc1->pspace), loc1->address,
                                  pspace_aspace(loc2->pspace), loc2->address);
}

// Gives the list's order from the owners' present state, so both locations need an owner. The list
// itself is searched with listed_before, which uses the keys saved when a location was listed.
bool bp_location_less(const bp_location *a, const bp_location *b) {
  if (a->address != b->address)
    return a->address < b->address;
  int a_perm = a->owner->enable_state == bp_permanent;
  int b_perm = b->owner->enable_state == bp_permanent;
  if (a_perm != b_perm)
    return a_perm > b_perm;
  if (a->owner->number != b->owner->number)
    return a->owner->number < b->owner->number;
  return a < b;
}

// ---- The global location list ----

int breakpoints_always_inserted_mode(void) {
  // In this mode breakpoints stay in the target while the program is stopped. The automatic
  // setting chooses it for non-stop, where some threads go on running while others are stopped.
  return always_inserted_mode == always_inserted_on ||
         (always_inserted_mode == always_inserted_auto && non_stop_mode());
}

// Says whether a location belongs in the target, whatever its inserted flag says at the moment.
// Permanent breakpoints are refused through breakpoint_enabled, since they need no placing. The
// duplicate flag must be up to date, so this is asked after recompute_duplicates or with the flag
// cleared by hand, as in reconcile_old_location.
int should_be_inserted(bp_location *bl) {
  if (bl->owner == nullptr || !breakpoint_enabled(bl->owner))
    return 0;
  if (bl->owner->disposition == disp_del_at_next_stop)
    return 0;
  if (!bl->enabled || bl->shlib_disabled || bl->duplicate)
    return 0;
  if (bl->pspace != nullptr && bl->pspace->breakpoints_not_allowed)
    return 0;
  if (is_tracepoint(bl->owner))
    return 0;
  return 1;
}

static int bp_location_has_shadow(const bp_location *bl) {
  // Only a software breakpoint that is in the target replaces program bytes. Hardware ones, and
  // software ones for which no bytes were saved, have nothing to hide from a memory read.
  return bl->loc_type == bp_loc_software_breakpoint && bl->inserted &&
         bl->target_info.shadow_len != 0;
}

// The placed instruction covers the location's address.  Measured as an
// offset from its start: a user's address at the top of the address space
// (*-1) has a shadow whose end wraps past zero.
static void check_shadow_range(const bp_location *bl) {
  CORE_ADDR start = bl->target_info.placed_address;
  // The subtraction is unsigned, so one test covers both ends: a start above the address wraps to
  // a huge offset and fails. For an address of all ones with a 4-byte shadow starting there, the
  // offset is 0 and passes, although the shadow's end wraps.
  if (bl->address - start >= static_cast<CORE_ADDR>(bl->target_info.shadow_len))
    internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), __func__,
                   "bl->address - start < shadow_len");
}

// Widens the two shadow bounds for a location that just got a shadow.
void note_location_shadow(const bp_location *bl) {
  // Example: a shadow of 8 bytes at 0x0ffc for a location at 0x1000 reaches 4 bytes before the
  // address and 4 after it. The bounds only widen here; rebuild_global_location_list alone sets
  // them back to 0.
  if (!bp_location_has_shadow(bl))
    return;
  check_shadow_range(bl);
  CORE_ADDR start = bl->target_info.placed_address;
  CORE_ADDR end = start + bl->target_info.shadow_len;
  bp_location_placed_address_before_address_max =
      std::max(bp_location_placed_address_before_address_max, bl->address - start);
  bp_location_shadow_len_after_address_max =
      std::max(bp_location_shadow_len_after_address_max, end - bl->address);
}

// Duplicates over the run [first, last) of the list.  The slots start
// empty at each address: a location never matches one at another address.
static void recompute_duplicates(size_t first, size_t last) {
  // One slot for each group that can share a placement, holding the location that will be inserted
  // for it. With breakpoints 2, 5 and 7 at 0x4000, 2 takes the slot and 5 and 7 become duplicates;
  // if 2 is disabled it is skipped, and 5 takes the slot instead.
  bp_location *loc_first = nullptr, *wp_loc_first = nullptr, *awp_loc_first = nullptr,
              *rwp_loc_first = nullptr;
  for (size_t ix = first; ix < last; ix++) {
    bp_location *loc = bp_locations[ix];
    breakpoint *b = loc->owner;
    // A location whose breakpoint goes at the next stop is never inserted
    // again, so it cannot stand for the others at its address: a finish
    // or a temporary breakpoint placed where a deleted watchpoint's scope
    // breakpoint was would otherwise never be inserted.
    if (b->enable_state == bp_disabled || b->enable_state == bp_call_disabled ||
        b->enable_state == bp_startup_disabled || !loc->enabled || loc->shlib_disabled ||
        !breakpoint_address_is_meaningful(b) || is_tracepoint(b) ||
        b->disposition == disp_del_at_next_stop)
      continue;
    // make_breakpoint_permanent sets the flag on all locations, so a permanent one without it
    // means that some code cleared or missed it.
    if (b->enable_state == bp_permanent && !loc->inserted)
      internal_error(__FILE__, __LINE__, _("allegedly permanent breakpoint is not actually inserted"));
    bp_location **slot;
    if (b->type == bp_hardware_watchpoint)
      slot = &wp_loc_first;
    else if (b->type == bp_read_watchpoint)
      slot = &rwp_loc_first;
    else if (b->type == bp_access_watchpoint)
      slot = &awp_loc_first;
    else
      slot = &loc_first;
    // A new holder is also needed when overlays are in use and the sections differ: two overlays
    // can share an address, yet each needs a breakpoint of its own.
    if (*slot == nullptr ||
        (overlay_debugging_on() && loc->section != (*slot)->section) ||
        !breakpoint_locations_match(loc, *slot)) {
      *slot = loc;
      loc->duplicate = 0;
      continue;
    }
    loc->duplicate = 1;
    // Permanent locations sort first at their address, so one that exists already holds the slot
    // here. An ordinary breakpoint on top of it must not be marked as inserted, since its saved
    // bytes would be the program's own breakpoint instruction.
    if ((*slot)->owner->enable_state == bp_permanent && loc->inserted &&
        b->enable_state != bp_permanent)
      internal_error(__FILE__, __LINE__,
                     _("another breakpoint was inserted on top of a permanent breakpoint"));
  }
}

// What the list knows of each breakpoint since the last update: the
// locations it has in the list, and the breakpoints changed since.
static std::unordered_map<breakpoint *, std::vector<bp_location *>> listed_locations;
static std::vector<std::pair<breakpoint *, int>> changed_breakpoints;
// Position of each breakpoint in changed_breakpoints, so that marking the same one repeatedly adds
// no second entry.
static std::unordered_map<breakpoint *, size_t> changed_index;
// Locations left inserted while no longer to be inserted (a duplicate
// that had been placed): the next update looks at them again.
static std::vector<bp_location *> recheck_locations;
// Set when a change is too broad to follow (a program space went away).
static int whole_list_stale = 1;

// Several marks of one breakpoint fold into one, and once gone is set a later plain mark does not
// undo it. The record's address is the key; delete_breakpoint updates the list, which empties
// these tables, before it frees the record, so the entry does not outlive it.
void mark_breakpoint_changed(breakpoint *b, int gone) {
  auto it = changed_index.find(b);
  if (it != changed_index.end()) {
    changed_breakpoints[it->second].second |= gone;
    return;
  }
  changed_index.emplace(b, changed_breakpoints.size());
  changed_breakpoints.emplace_back(b, gone);
}

// Compares keys saved in the locations and not the owners' present number and state. A breakpoint
// may have been numbered or made permanent since it was listed, and the binary search for its old
// entry works only with the keys the list was sorted by.
static bool listed_before(const bp_location *a, const bp_location *b) {
  if (a->address != b->address)
    return a->address < b->address;
  if (a->sort_permanent != b->sort_permanent)
    return a->sort_permanent > b->sort_permanent;
  if (a->sort_number != b->sort_number)
    return a->sort_number < b->sort_number;
  return a < b;
}

// To be called only for a location that is outside the list at the time: new keys on a listed one
// would break the order under it.
static void set_sort_key(bp_location *loc) {
  loc->sort_number = loc->owner->number;
  loc->sort_permanent = loc->owner->enable_state == bp_permanent;
}

// Index of the first entry at or above the address. For entries at 0x10, 0x20, 0x20, 0x30 and the
// address 0x20 this gives 1 and run_end gives 3; for 0x18 both give 1, an empty run.
static size_t run_start(CORE_ADDR addr) {
  return std::lower_bound(bp_location_addresses.begin(), bp_location_addresses.end(), addr) -
         bp_location_addresses.begin();
}

static size_t run_end(size_t from, CORE_ADDR addr) {
  while (from < bp_locations.size() && bp_locations[from]->address == addr)
    from++;
  return from;
}

// The reconciliation of one old location with the new list: lifted from
// the target unless a matching new location takes its placement over,
// and released when it left the list.  Whatever the lifting throws is
// held in HELD; the location is dealt with all the same.
static void reconcile_old_location(bp_location *old_loc, int found_object, held_exception &held) {
  // Set once lifting was attempted, even if it failed, as a thread may have met the instruction in
  // either case.
  int removed = 0;
  // A permanent breakpoint's locations count as inserted but hold the
  // program's own instruction: there is nothing to lift, nor to hand over
  // to an ordinary location at the same address (which is not placed).
  if (old_loc->inserted && old_loc->owner->enable_state != bp_permanent &&
      (!found_object || !should_be_inserted(old_loc))) {
    int keep_in_target = 0;
    if (breakpoint_address_is_meaningful(old_loc->owner)) {
      size_t end = bp_locations.size();
      for (size_t j = run_start(old_loc->address);
           j < end && bp_locations[j]->address == old_loc->address; j++) {
        bp_location *loc2 = bp_locations[j];
        if (!breakpoint_locations_match(loc2, old_loc))
          continue;
        // The flag is from before the change. Left set, it would make should_be_inserted refuse
        // the location that is to take over. recompute_duplicates sets the flags afresh once all
        // old locations are dealt with.
        loc2->duplicate = 0;
        if (is_hardware_watchpoint(old_loc->owner)) {
          if (!is_hardware_watchpoint(loc2->owner))
            internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), __func__,
                           "is_hardware_watchpoint (loc2->owner)");
          // A read watchpoint may have been inserted as an access watchpoint. The successor has to
          // carry the type that is really in the target, or its later removal would name the wrong
          // one.
          loc2->watchpoint_type = old_loc->watchpoint_type;
        }
        // Handing over costs no write to the target. With 2 inserted at 0x4000 and 5 its
        // duplicate, deleting 2 gives 5 the inserted flag and the saved bytes, so that lifting 5
        // later restores the program's instruction.
        if (loc2 != old_loc && should_be_inserted(loc2)) {
          loc2->inserted = 1;
          loc2->target_info = old_loc->target_info;
          note_location_shadow(loc2);
          keep_in_target = 1;
          break;
        }
      }
    }
    if (keep_in_target) {
      // The instruction is the new owner's now; this record no longer
      // has anything in the target.
      old_loc->inserted = 0;
    } else {
      held.hold(kvt_catch(uiout, mask_all, [&] {
        if (remove_breakpoint(old_loc, mark_uninserted) != 0)
          printf_filtered(_("warning: Error removing breakpoint %d\n"), old_loc->owner->number);
      }));
      removed = 1;
    }
  }
  if (!found_object) {
    // In non-stop mode another thread may already have hit the instruction without the stop having
    // been reported yet. The record is kept, without an owner, so that moribund_breakpoint_here_p
    // can recognise such a late report.
    if (removed && non_stop_mode() && breakpoint_address_is_meaningful(old_loc->owner) &&
        !is_hardware_watchpoint(old_loc->owner)) {
      // The number of events to wait before the record is dropped: with 2 threads it is 3 * 3 = 9.
      // breakpoint_retire_moribund counts it down.
      old_loc->events_till_retirement = 3 * (thread_count() + 1);
      old_loc->owner = nullptr;
      moribund_locations.push_back(old_loc);
    } else {
      old_loc->owner = nullptr;
      decref_bp_location(&old_loc);
    }
  }
}

static void note_rechecks(size_t first, size_t last) {
  for (size_t ix = first; ix < last; ix++)
    if (bp_locations[ix]->inserted && !should_be_inserted(bp_locations[ix]))
      recheck_locations.push_back(bp_locations[ix]);
}

static void finish_update(int should_insert) {
  // Outside the always-inserted mode nothing is placed here, and insert_breakpoints does it before
  // the program resumes. The second condition asks for a process to write to, unless breakpoints
  // are global.
  if (breakpoints_always_inserted_mode() && should_insert &&
      (have_live_inferiors() || has_global_breakpoints()))
    insert_breakpoint_locations();
}

// The whole list built anew from the chain.
static void rebuild_global_location_list(int should_insert) {
  // The previous list is set aside to be compared with the new one. Its locations are still alive,
  // since their references are dropped only in reconcile_old_location.
  std::vector<bp_location *> old_locations;
  old_locations.swap(bp_locations);
  listed_locations.clear();
  breakpoint *b;
  ALL_BREAKPOINTS(b) {
    auto &mine = listed_locations[b];
    for (bp_location *loc = b->loc; loc != nullptr; loc = loc->next) {
      set_sort_key(loc);
      bp_locations.push_back(loc);
      mine.push_back(loc);
    }
  }
  std::sort(bp_locations.begin(), bp_locations.end(), listed_before);
  bp_location_addresses.clear();
  for (bp_location *loc : bp_locations)
    bp_location_addresses.push_back(loc->address);
  // Every pending mark is covered by building from the chain, so the bookkeeping for the next
  // incremental update starts out empty.
  changed_breakpoints.clear();
  changed_index.clear();
  recheck_locations.clear();
  whole_list_stale = 0;

  // The bounds start again from 0, which lets them shrink to what is still in the target. They are
  // complete before any location is lifted below, so memory reads made during the lifting find the
  // shadows they overlap.
  bp_location_placed_address_before_address_max = 0;
  bp_location_shadow_len_after_address_max = 0;
  for (bp_location *bl : bp_locations)
    note_location_shadow(bl);

  // A copy ordered by pointer, used for fast membership tests; the list itself is ordered by
  // address.
  std::vector<bp_location *> present = bp_locations;
  std::sort(present.begin(), present.end());
  held_exception held;
  for (bp_location *old_loc : old_locations)
    reconcile_old_location(old_loc, std::binary_search(present.begin(), present.end(), old_loc),
                           held);
  // Follows the reconciliation, which clears duplicate flags and moves placements between
  // locations. Only now are the flags fit for note_rechecks and for insertion.
  recompute_duplicates(0, bp_locations.size());
  note_rechecks(0, bp_locations.size());
  // Raised once the list and its flags agree again. An exception leaves here without the insertion
  // that would follow.
  held.raise();
  finish_update(should_insert);
}

// Only the breakpoints marked changed, and the addresses they touch, are
// looked at: the result is the whole rebuild's, at the cost of the change.
void update_global_location_list(int should_insert) {
  // Takes the marked breakpoints, replaces their entries in the list, and then settles the
  // addresses involved in the same steps as the rebuild: reconcile, recompute duplicates, note
  // rechecks, raise, insert. The argument says whether insertion may follow.
  if (whole_list_stale) {
    rebuild_global_location_list(should_insert);
    return;
  }
  // The marks are taken out before the work starts, so that a mark made during this pass waits for
  // the next update instead of being lost.
  std::vector<std::pair<breakpoint *, int>> changed;
  changed.swap(changed_breakpoints);
  changed_index.clear();
  std::vector<bp_location *> rechecks;
  rechecks.swap(recheck_locations);

  std::vector<bp_location *> old_entries, new_entries;
  std::vector<CORE_ADDR> touched;
  for (auto &[b, gone] : changed) {
    auto it = listed_locations.find(b);
    if (it != listed_locations.end()) {
      // Goes by the locations remembered from the last update and not by the breakpoint's present
      // chain, which may have been replaced since. This is also what allows a deleted breakpoint
      // to be handled without following its own list.
      for (bp_location *loc : it->second) {
        old_entries.push_back(loc);
        touched.push_back(loc->address);
      }
      listed_locations.erase(it);
    }
    // The gone flag is tested first, so nothing is read from a record whose contents have been
    // freed already.
    if (!gone && b->type != bp_none) {
      auto &mine = listed_locations[b];
      for (bp_location *loc = b->loc; loc != nullptr; loc = loc->next) {
        new_entries.push_back(loc);
        mine.push_back(loc);
        touched.push_back(loc->address);
      }
    }
  }
  for (bp_location *loc : rechecks)
    touched.push_back(loc->address);
  // Sorted and without repeats, so that each address is settled once even when several changed
  // breakpoints share it.
  std::sort(touched.begin(), touched.end());
  touched.erase(std::unique(touched.begin(), touched.end()), touched.end());

  // The old list's runs at the touched addresses, in list order.
  std::vector<bp_location *> old_at_touched;
  // Taken before the list is edited: the runs must include locations about to leave, as well as
  // neighbours of other breakpoints that may hand over or take over a placement.
  for (CORE_ADDR a : touched) {
    size_t from = run_start(a), to = run_end(from, a);
    old_at_touched.insert(old_at_touched.end(), bp_locations.begin() + from,
                          bp_locations.begin() + to);
  }

  // Out with the old records (found by the key they were listed under),
  // in with the new.
  for (bp_location *loc : old_entries) {
    auto it = std::lower_bound(bp_locations.begin(), bp_locations.end(), loc, listed_before);
    if (it != bp_locations.end() && *it == loc) {
      // Both vectors change together and keep equal indexes. The position is worked out before the
      // location is erased, since erasing makes the iterator invalid.
      bp_location_addresses.erase(bp_location_addresses.begin() + (it - bp_locations.begin()));
      bp_locations.erase(it);
    }
  }
  for (bp_location *loc : new_entries) {
    // The old entry of this location, if it had one, is out of the list by now, so its key can be
    // replaced.
    set_sort_key(loc);
    auto it = std::upper_bound(bp_locations.begin(), bp_locations.end(), loc, listed_before);
    bp_location_addresses.insert(bp_location_addresses.begin() + (it - bp_locations.begin()),
                                 loc->address);
    bp_locations.insert(it, loc);
  }
  for (bp_location *loc : new_entries)
    note_location_shadow(loc);

  // Old entries minus new ones are the locations that truly left. If a breakpoint had L1 and L2
  // and now has L2 and L3, only L1 is gone; L2 was taken out and put back under a fresh key.
  std::vector<bp_location *> present = new_entries;
  std::sort(present.begin(), present.end());
  std::vector<bp_location *> gone_entries;
  for (bp_location *loc : old_entries)
    if (!std::binary_search(present.begin(), present.end(), loc))
      gone_entries.push_back(loc);
  std::sort(gone_entries.begin(), gone_entries.end());
  held_exception held;
  for (bp_location *old_loc : old_at_touched)
    reconcile_old_location(
        old_loc, !std::binary_search(gone_entries.begin(), gone_entries.end(), old_loc), held);

  // The indexes are looked up again because the edits above have shifted the runs.
  for (CORE_ADDR a : touched) {
    size_t from = run_start(a), to = run_end(from, a);
    recompute_duplicates(from, to);
    note_rechecks(from, to);
  }
  held.raise();
  finish_update(should_insert);
}

// Catches errors but not interrupts, for callers that create internal breakpoints and must get
// their record back even when the target fails.
void update_global_location_list_nothrow(int inserting) {
  kvt_catch(uiout, mask_error, [&] { update_global_location_list(inserting); });
}

// ---- Insertion ----

// Set once the first location is turned into a hardware one because its
// memory cannot be written.
static int said_auto_hw;

// Returns 0 unless a code breakpoint truly failed. A library breakpoint that cannot be placed is
// disabled and still gives 0, and so does a failed hardware watchpoint, whose inserted flag stays
// 0 for insert_breakpoint_locations to find. Texts go to the stream, to be shown together by the
// caller.
static int insert_bp_location(bp_location *bl, ui_file *tmp_error_stream,
                              int *disabled_breaks, int *hw_breakpoint_error) {
  if (!should_be_inserted(bl) || bl->inserted)
    return 0;
  // Clears what an earlier insertion left, so that no old saved bytes can be taken for the current
  // ones.
  memset(&bl->target_info, 0, sizeof(bl->target_info));
  bl->target_info.placed_address = bp_location_plant_address(bl);
  bl->target_info.placed_address_space = pspace_aspace(bl->pspace);

  if (bl->loc_type == bp_loc_software_breakpoint ||
      bl->loc_type == bp_loc_hardware_breakpoint) {
    // A breakpoint the user asked to be a hardware one keeps that form. For the others the memory
    // region decides, in both directions: a location turned into a hardware one goes back to
    // software when its region has become writable.
    if (bl->owner->type != bp_hardware_breakpoint) {
      mem_region *mr = lookup_mem_region(bl->address);
      if (mr != nullptr) {
        if (automatic_hardware_breakpoints) {
          enum bp_loc_type new_type = mr->attrib.mode != MEM_RW ? bp_loc_hardware_breakpoint
                                                                : bp_loc_software_breakpoint;
          if (new_type != bl->loc_type) {
            if (!said_auto_hw) {
              said_auto_hw = 1;
              fprintf_unfiltered(kvt_stdout, _("Note: automatically using hardware breakpoints "
                                               "for read-only addresses.\n"));
            }
            bl->loc_type = new_type;
          }
        } else if (bl->loc_type == bp_loc_software_breakpoint && mr->attrib.mode != MEM_RW) {
          warning(_("cannot set software breakpoint at readonly address %s"),
                  paddress(kvtarch_addr_bit(bl->kvtarch), bl->address));
        }
      }
    }
    if (overlay_debugging_on() && section_is_overlay(bl->section)) {
      if (!overlay_events_enabled) {
        if (bl->loc_type == bp_loc_hardware_breakpoint) {
          warning(_("hardware breakpoint %d not supported in overlay!"), bl->owner->number);
        } else {
          // A copy at the load address catches the code before it is
          // mapped in.
          bl->overlay_target_info = bl->target_info;
          bl->overlay_target_info.placed_address =
              overlay_unmapped_address(bl->address, bl->section);
          // A failure of the copy is only noted. The breakpoint still goes in at the mapped
          // address when its section is mapped.
          if (target_insert_breakpoint(bl->kvtarch, &bl->overlay_target_info) != 0)
            fprintf_unfiltered(tmp_error_stream, _("Overlay breakpoint %d failed: in ROM?\n"),
                               bl->owner->number);
        }
      }
      // The address holds some other overlay's code at the moment, so nothing is written there and
      // inserted stays 0.
      if (!section_is_mapped(bl->section))
        return 0;
    }
    int val;
    if (bl->loc_type == bp_loc_hardware_breakpoint)
      val = current_target.to_insert_hw_breakpoint(bl->kvtarch, &bl->target_info);
    else
      val = target_insert_breakpoint(bl->kvtarch, &bl->target_info);
    if (val == 0) {
      bl->inserted = 1;
      note_location_shadow(bl);
      return 0;
    }
    // The library's code may not be accessible right now. The location is marked pending instead
    // of failing the whole insertion, and the heading is written just for the first one of the
    // pass.
    if (solib_name_from_address(bl->pspace, bl->address) != nullptr) {
      bl->shlib_disabled = 1;
      mark_breakpoint_changed(bl->owner);
      if (!*disabled_breaks) {
        fprintf_unfiltered(tmp_error_stream, _("Cannot insert breakpoint %d.\n"),
                           bl->owner->number);
        fprintf_unfiltered(tmp_error_stream,
                           _("Temporarily disabling shared library breakpoints:\n"));
      }
      *disabled_breaks = 1;
      fprintf_unfiltered(tmp_error_stream, _("breakpoint #%d\n"), bl->owner->number);
      return 0;
    }
    if (bl->loc_type == bp_loc_hardware_breakpoint) {
      *hw_breakpoint_error = 1;
      fprintf_unfiltered(tmp_error_stream, _("Cannot insert hardware breakpoint %d.\n"),
                         bl->owner->number);
    } else {
      fprintf_unfiltered(tmp_error_stream, _("Cannot insert breakpoint %d.\n"),
                         bl->owner->number);
      fprintf_filtered(tmp_error_stream, _("Error accessing memory address "));
      fputs_filtered(paddress(kvtarch_addr_bit(bl->kvtarch), bl->address), tmp_error_stream);
      fprintf_filtered(tmp_error_stream, _(": %s.\n"), safe_strerror(val));
    }
    return val;
  }

  if (bl->loc_type == bp_loc_hardware_watchpoint &&
      bl->owner->disposition != disp_del_at_next_stop) {
    int val = current_target.to_insert_watchpoint(bl->address, bl->length, bl->watchpoint_type,
                                                  bl->owner->cond_exp);
    // The value 1 is the target's way of saying that it does not support this kind of watchpoint,
    // as opposed to having failed to insert it.
    if (val == 1 && bl->watchpoint_type == hw_read) {
      // A read watchpoint emulated with an access watchpoint, shared with
      // one already there when possible.
      for (bp_location *loc : bp_locations) {
        // watchpoint_locations_match wants owners of the same kind, so what is found here is a
        // watchpoint like this one that has been turned into an access watchpoint before.
        if (loc != bl && loc->watchpoint_type == hw_access &&
            watchpoint_locations_match(bl, loc)) {
          bl->duplicate = 1;
          bl->inserted = 1;
          bl->target_info = loc->target_info;
          bl->watchpoint_type = hw_access;
          val = 0;
          break;
        }
      }
      if (val == 1) {
        val = current_target.to_insert_watchpoint(bl->address, bl->length, hw_access,
                                                  bl->owner->cond_exp);
        // The type is changed only after success, as remove_breakpoint_1 passes it to the target
        // and has to name what was inserted.
        if (val == 0)
          bl->watchpoint_type = hw_access;
      }
    }
    bl->inserted = val == 0;
    return 0;
  }

  if (bl->owner->type == bp_catchpoint) {
    breakpoint *b = bl->owner;
    kvt_exception e = kvt_catch(uiout, mask_error, [&] {
      if (b->ops != nullptr && b->ops->insert != nullptr)
        b->ops->insert(b);
    });
    // A catchpoint that cannot be inserted is disabled, so that the next resume does not fail on
    // it again. The failure is printed and not returned.
    if (e.reason < 0) {
      exception_fprintf(kvt_stderr, e, _("warning: inserting catchpoint %d: "), b->number);
      b->enable_state = bp_disabled;
      mark_breakpoint_changed(b);
    } else {
      bl->inserted = 1;
    }
  }
  return 0;
}

// Places whatever belongs in the target and is not there yet. Failures are collected over the
// whole pass, so the user sees all of them in one message and the locations that can go in do so.
void insert_breakpoint_locations(void) {
  // Run control asks before every resume, and after the first time all is
  // usually in: then there is nothing to do, nor any thread to switch to.
  if (std::none_of(bp_locations.begin(), bp_locations.end(),
                   [](bp_location *bl) { return should_be_inserted(bl) && !bl->inserted; }))
    return;
  int error_flag = 0, disabled_breaks = 0, hw_breakpoint_error = 0;
  ui_file *tmp_error_stream = mem_fileopen();
  cleanup *cleanups = make_cleanup_ui_file_delete(tmp_error_stream);
  fprintf_unfiltered(tmp_error_stream, "Warning:\n");
  // Undone together with the stream by do_cleanups at the end, because this cleanup is registered
  // after that of the stream.
  save_current_space_and_thread();

  // Insertion may change the list only through its locations' flags.
  std::vector<bp_location *> locations = bp_locations;
  for (bp_location *bl : locations) {
    if (!should_be_inserted(bl) || bl->inserted)
      continue;
    // A breakpoint limited to a thread that no longer exists could not report a stop, so it is not
    // placed.
    if (bl->owner->thread != -1 && !valid_thread_id(bl->owner->thread))
      continue;
    switch_to_program_space_and_thread(bl->pspace);
    // After the switch there is no thread to work with, which means that this program space has no
    // process whose memory could be written.
    if (!has_global_breakpoints() && ptid_equal(inferior_ptid, null_ptid))
      continue;
    int val = insert_bp_location(bl, tmp_error_stream, &disabled_breaks, &hw_breakpoint_error);
    if (val != 0)
      error_flag = val;
  }

  breakpoint *b;
  // Hardware watchpoints are all or nothing. If a watched value needs two locations and just one
  // fits, the one that fitted is lifted again, since watching half of a value would miss changes
  // to the other half.
  ALL_BREAKPOINTS(b) {
    if (!is_hardware_watchpoint(b) || !breakpoint_enabled(b) ||
        b->disposition == disp_del_at_next_stop)
      continue;
    int some_failed = 0;
    for (bp_location *bl = b->loc; bl != nullptr; bl = bl->next)
      if (!bl->inserted && should_be_inserted(bl)) {
        some_failed = 1;
        break;
      }
    if (some_failed) {
      for (bp_location *bl = b->loc; bl != nullptr; bl = bl->next)
        if (bl->inserted)
          remove_breakpoint(bl, mark_uninserted);
      hw_breakpoint_error = 1;
      fprintf_unfiltered(tmp_error_stream, _("Could not insert hardware watchpoint %d.\n"),
                         b->number);
      // Insertion gave 0 for the failed watchpoint, so the failure has to be recorded here for the
      // pass to end in an error.
      error_flag = -1;
    }
  }

  if (error_flag) {
    if (hw_breakpoint_error)
      fprintf_unfiltered(tmp_error_stream,
                         _("Could not insert hardware breakpoints:\nYou may have requested too "
                           "many hardware breakpoints/watchpoints.\n"));
    target_terminal_ours_for_output();
    error_stream(tmp_error_stream);
  }
  if (disabled_breaks) {
    // Only library breakpoints failed: say which wait for their library,
    // and let the program go on.
    target_terminal_ours_for_output();
    long length;
    char *report = ui_file_xstrdup(tmp_error_stream, &length);
    fputs_unfiltered(report, kvt_stderr);
    xfree(report);
  }
  do_cleanups(cleanups);
}

// Watchpoints come first, as bringing them up to date can change the locations that the list
// update then has to see. In the always-inserted mode the update has already placed everything
// through finish_update, so the last step is left out.
void insert_breakpoints(void) {
  update_watchpoints_before_insertion();
  update_global_location_list(1);
  if (!breakpoints_always_inserted_mode() && (target_has_execution || has_global_breakpoints()))
    insert_breakpoint_locations();
}

// ---- Removal ----

// The location's owner must be a live breakpoint; a permanent one is never
// lifted. FUNC names the caller in the assertion.
static bool removable(bp_location *bl, const char *func) {
  if (bl->owner == nullptr)
    internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), func, "b->owner != NULL");
  if (bl->owner->enable_state == bp_permanent)
    return false;
  if (bl->owner->type == bp_none)
    internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), func,
                   "b->owner->type != bp_none");
  return true;
}

// With mark_uninserted the location is recorded as out. With mark_inserted the instruction is
// lifted from the process at hand but the flag stays set, as detach_breakpoints needs for a second
// process. The caller has already chosen the process. A nonzero result leaves the flag as it was.
static int remove_breakpoint_1(bp_location *bl, enum insertion_state_t is) {
  if (!removable(bl, __func__))
    return 0;

  if (bl->loc_type == bp_loc_software_breakpoint ||
      bl->loc_type == bp_loc_hardware_breakpoint) {
    int val;
    int hw = bl->loc_type == bp_loc_hardware_breakpoint;
    if (overlay_debugging_on() && section_is_overlay(bl->section)) {
      // Takes out the copy at the load address, which insert_bp_location places under this same
      // condition.
      if (!overlay_events_enabled) {
        if (hw)
          current_target.to_remove_hw_breakpoint(bl->kvtarch, &bl->overlay_target_info);
        else
          target_remove_breakpoint(bl->kvtarch, &bl->overlay_target_info);
      }
      val = 0;
      if (bl->inserted) {
        // A software breakpoint in an unmapped section is not written back: the address now holds
        // another overlay, and the saved bytes would damage it.
        if (hw)
          val = current_target.to_remove_hw_breakpoint(bl->kvtarch, &bl->target_info);
        else if (section_is_mapped(bl->section))
          val = target_remove_breakpoint(bl->kvtarch, &bl->target_info);
      }
    } else if (hw) {
      val = current_target.to_remove_hw_breakpoint(bl->kvtarch, &bl->target_info);
    } else {
      val = target_remove_breakpoint(bl->kvtarch, &bl->target_info);
    }
    // A library may be gone before its unload event arrives.
    if (val != 0 && solib_name_from_address(bl->pspace, bl->address) != nullptr)
      val = 0;
    if (val != 0)
      return val;
    bl->inserted = is == mark_inserted;
    return 0;
  }
  if (bl->loc_type == bp_loc_hardware_watchpoint) {
    // The flag is changed before the target is asked, and a failure is a warning with a result of
    // 0. A watchpoint the target cannot remove thus does not stop the removal of the rest.
    bl->inserted = is == mark_inserted;
    int val = current_target.to_remove_watchpoint(bl->address, bl->length, bl->watchpoint_type,
                                                  bl->owner->cond_exp);
    if (val != 0 && is == mark_uninserted)
      warning(_("Could not remove hardware watchpoint %d."), bl->owner->number);
    return 0;
  }
  if (bl->owner->type == bp_catchpoint && breakpoint_enabled(bl->owner) && !bl->duplicate) {
    if (bl->owner->ops == nullptr || bl->owner->ops->remove == nullptr)
      internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), __func__,
                     "b->owner->ops != NULL && b->owner->ops->remove != NULL");
    int val = bl->owner->ops->remove(bl->owner);
    if (val != 0)
      return val;
    bl->inserted = is == mark_inserted;
  }
  return 0;
}

// Wraps remove_breakpoint_1 with the switch to the location's program space, and restores the
// previous space and thread afterwards.
int remove_breakpoint(bp_location *bl, enum insertion_state_t is) {
  if (!removable(bl, __func__))
    return 0;
  cleanup *old = save_current_space_and_thread();
  switch_to_program_space_and_thread(bl->pspace);
  // An interrupt that comes while the instruction is lifted waits for the
  // next check: thrown from the middle of the transfer it would leave the
  // record (and a breakpoint being deleted) out of step with the target.
  // Lifting again writes the same saved bytes.
  int ret = 0, quit_seen = 0;
  // Each interrupt is noted and its flag cleared, so that the next attempt is not cut short by the
  // same request. Any other outcome ends the loop; errors are outside the mask and pass through.
  for (int tries = 0; tries < 3; tries++) {
    kvt_exception e = kvt_catch(uiout, mask_quit, [&] { ret = remove_breakpoint_1(bl, is); });
    if (e.reason != reason_quit)
      break;
    quit_seen = 1;
    quit_flag = 0;
  }
  // Puts the interrupt back once the removal is over, for the next check to act on.
  if (quit_seen)
    quit_flag = 1;
  do_cleanups(old);
  return ret;
}

// Goes on after a failure and returns nonzero if any removal failed. remove_breakpoints_pid
// differs in that it stops at the first failure and returns its value.
int remove_breakpoints(void) {
  int val = 0;
  for (bp_location *bl : bp_locations)
    if (bl->inserted)
      val |= remove_breakpoint(bl, mark_uninserted);
  return val;
}

int remove_hw_watchpoints(void) {
  int val = 0;
  for (bp_location *bl : bp_locations)
    if (bl->inserted && bl->loc_type == bp_loc_hardware_watchpoint)
      val |= remove_breakpoint(bl, mark_uninserted);
  return val;
}

int remove_breakpoints_pid(int pid) {
  inferior *inf = find_inferior_pid(pid);
  // An unknown process has nothing to lift, and that counts as success.
  if (inf == nullptr)
    return 0;
  for (bp_location *bl : bp_locations) {
    if (bl->pspace != inf->pspace)
      continue;
    if (bl->inserted) {
      int val = remove_breakpoint(bl, mark_uninserted);
      if (val != 0)
        return val;
    }
  }
  return 0;
}

// Changes flags only and writes nothing to the target, for when the memory that held the
// instructions has been replaced. update_breakpoints_after_exec checks that this state has been
// reached.
void mark_breakpoints_out(void) {
  for (bp_location *bl : bp_locations)
    if (bl->pspace == current_program_space)
      bl->inserted = 0;
}

static void release_moribund_locations(void) {
  // Only the loop's copy of each pointer is cleared by the release, so the vector still holds the
  // old values until it is emptied below.
  for (bp_location *loc : moribund_locations)
    decref_bp_location(&loc);
  moribund_locations.clear();
  moribund_locations.shrink_to_fit();
}

// Puts the records of the current program space in the state that fits a process that is starting
// or has ended: nothing inserted, no breakpoints of the old run, no retired locations. With global
// breakpoints the placements do not depend on the process and everything stays.
void breakpoint_init_inferior(enum inf_context context) {
  if (has_global_breakpoints())
    return;
  for (bp_location *bl : bp_locations)
    if (bl->pspace == current_program_space && bl->owner->enable_state != bp_permanent)
      bl->inserted = 0;
  breakpoint *b, *temp;
  ALL_BREAKPOINTS_SAFE(b, temp) {
    // A breakpoint without locations, as a software watchpoint can be, passes this test and is
    // handled below.
    if (b->loc != nullptr && b->loc->pspace != current_program_space)
      continue;
    switch (b->type) {
    case bp_call_dummy:
    case bp_watchpoint_scope:
    case bp_shlib_event:
      delete_breakpoint(b);
      break;
    case bp_watchpoint:
    case bp_hardware_watchpoint:
    case bp_read_watchpoint:
    case bp_access_watchpoint:
      // A valid block means that the expression used local variables of a frame of the old run,
      // which no longer exists. Other watchpoints stay.
      if (b->exp_valid_block != nullptr)
        delete_breakpoint(b);
      else if (context == inf_starting) {
        // The starting value is read again when the watchpoint goes in.
        value_free(b->val);
        b->val = nullptr;
        b->val_valid = 0;
      }
      break;
    default:
      break;
    }
  }
  release_moribund_locations();
}

// Takes our instructions out of a second process that has a copy of the memory, such as the child
// of a fork, while the first keeps them. That is why the records stay marked as inserted, and why
// asking for the current process is an error.
int detach_breakpoints(int pid) {
  if (pid == inferior_ptid.pid)
    error(_("Cannot detach breakpoints of inferior_ptid"));
  inferior *inf = current_inferior();
  cleanup *old = save_inferior_ptid();
  inferior_ptid = ptid_build(pid, 0, 0);
  int val = 0;
  // Uses the inner function because remove_breakpoint would switch to a thread of the location's
  // program space and so away from the process set just above.
  for (bp_location *bl : bp_locations)
    if (bl->pspace == inf->pspace && bl->inserted)
      val |= remove_breakpoint_1(bl, mark_inserted);
  val |= detach_single_step_breakpoints();
  do_cleanups(old);
  return val;
}

// The counterpart for a process that is to be followed: each location recorded as inserted is
// written again, into that process. Returns 1 if it has no live thread, and otherwise the first
// failure or 0. The texts gathered in the stream are not shown.
int reattach_breakpoints(int pid) {
  thread_info *tp = any_live_thread_of_process(pid);
  if (tp == nullptr)
    return 1;
  inferior *inf = current_inferior();
  cleanup *old = save_inferior_ptid();
  inferior_ptid = tp->ptid;
  ui_file *tmp_error_stream = mem_fileopen();
  make_cleanup_ui_file_delete(tmp_error_stream);
  int dummy1 = 0, dummy2 = 0;
  for (bp_location *bl : bp_locations) {
    if (bl->pspace != inf->pspace || !bl->inserted)
      continue;
    // insert_bp_location skips a location that is already marked, so the flag has to be cleared
    // for the write to take place.
    bl->inserted = 0;
    int val = insert_bp_location(bl, tmp_error_stream, &dummy1, &dummy2);
    if (val != 0) {
      do_cleanups(old);
      return val;
    }
  }
  do_cleanups(old);
  return 0;
}

// ---- Questions of run control ----

static int in_unmapped_overlay(const bp_location *bl) {
  return overlay_debugging_on() && section_is_overlay(bl->section) &&
         !section_is_mapped(bl->section);
}

// Asks about breakpoints that exist at the address, whether or not they are in the target. A
// permanent one decides the answer at once, as run control cannot step over it by lifting it;
// otherwise the walk goes on to see whether one follows.
enum breakpoint_here breakpoint_here_p(address_space *aspace, CORE_ADDR pc) {
  int any_breakpoint_here = 0;
  for (bp_location *bl : bp_locations) {
    if (bl->loc_type != bp_loc_software_breakpoint && bl->loc_type != bp_loc_hardware_breakpoint)
      continue;
    if ((breakpoint_enabled(bl->owner) || bl->owner->enable_state == bp_permanent) &&
        breakpoint_address_match(pspace_aspace(bl->pspace), bl->address, aspace, pc)) {
      if (in_unmapped_overlay(bl))
        continue;
      if (bl->owner->enable_state == bp_permanent)
        return permanent_breakpoint_here;
      any_breakpoint_here = 1;
    }
  }
  return any_breakpoint_here ? ordinary_breakpoint_here : no_breakpoint_here;
}

int moribund_breakpoint_here_p(address_space *aspace, CORE_ADDR pc) {
  // These locations have no owner any more, so the address and its space are all there is to
  // compare.
  for (bp_location *loc : moribund_locations)
    if (breakpoint_address_match(pspace_aspace(loc->pspace), loc->address, aspace, pc))
      return 1;
  return 0;
}

// Asks what is really in the target. With software_only set, hardware breakpoints are left out,
// because they do not change the memory at the address.
static int inserted_here(address_space *aspace, CORE_ADDR pc, int software_only) {
  // The list is sorted by address: only the run at PC can match.
  auto it = std::lower_bound(bp_locations.begin(), bp_locations.end(), pc,
                             [](const bp_location *l, CORE_ADDR a) { return l->address < a; });
  for (; it != bp_locations.end() && (*it)->address == pc; ++it) {
    bp_location *bl = *it;
    if (bl->loc_type != bp_loc_software_breakpoint &&
        (software_only || bl->loc_type != bp_loc_hardware_breakpoint))
      continue;
    if (bl->inserted &&
        breakpoint_address_match(pspace_aspace(bl->pspace), bl->address, aspace, pc) &&
        !in_unmapped_overlay(bl))
      return 1;
  }
  return 0;
}

int regular_breakpoint_inserted_here_p(address_space *aspace, CORE_ADDR pc) {
  return inserted_here(aspace, pc, 0);
}

// Single-step breakpoints are kept apart from the location list, so they have to be asked about
// separately here and in the software form below.
int breakpoint_inserted_here_p(address_space *aspace, CORE_ADDR pc) {
  return regular_breakpoint_inserted_here_p(aspace, pc) ||
         single_step_breakpoint_inserted_here_p(aspace, pc);
}

int software_breakpoint_inserted_here_p(address_space *aspace, CORE_ADDR pc) {
  return inserted_here(aspace, pc, 1) || single_step_breakpoint_inserted_here_p(aspace, pc);
}

// Tells whether a stop of this thread at the address concerns any breakpoint there. A thread of -1
// and a task of 0 put no limit on who may hit it.
int breakpoint_thread_match(address_space *aspace, CORE_ADDR pc, ptid_t ptid) {
  int thread = -1, task = 0;
  bool looked_up = false;
  for (bp_location *bl : bp_locations) {
    if (bl->loc_type != bp_loc_software_breakpoint && bl->loc_type != bp_loc_hardware_breakpoint)
      continue;
    if (!breakpoint_enabled(bl->owner) && bl->owner->enable_state != bp_permanent)
      continue;
    if (!breakpoint_address_match(pspace_aspace(bl->pspace), bl->address, aspace, pc))
      continue;
    // The thread and task numbers are looked up when the first limited breakpoint turns up, and
    // once at most; in the common case of unlimited breakpoints no lookup is made.
    if ((bl->owner->thread != -1 || bl->owner->task != 0) && !looked_up) {
      thread = pid_to_thread_id(ptid);
      task = ada_get_task_number(ptid);
      looked_up = true;
    }
    if (bl->owner->thread != -1 && bl->owner->thread != thread)
      continue;
    if (bl->owner->task != 0 && bl->owner->task != task)
      continue;
    if (in_unmapped_overlay(bl))
      continue;
    return 1;
  }
  return 0;
}

// ---- Memory reads see through placed instructions ----

void breakpoint_restore_shadows(unsigned char *buf, ULONGEST memaddr, LONGEST len) {
  // The buffer holds bytes just read from the target, including our planted instructions. The
  // saved program bytes are copied over them, for every shadow that overlaps the range read.
  size_t bc_l = 0, bc_r = bp_locations.size();
  if (bc_r == 0 || len <= 0)
    return;
  const CORE_ADDR *addresses = bp_location_addresses.data();
  // Whether the entry's instruction ends at or before memaddr; past the top
  // of the address space it cannot reach memaddr from below.
  auto before = [&](size_t bc) {
    // The sum is compared with the address to notice wrapping: near the top of the address space
    // it comes out smaller than the address, and the entry is then not taken to end below the
    // range.
    ULONGEST reach = static_cast<ULONGEST>(addresses[bc]) + bp_location_shadow_len_after_address_max;
    return reach >= addresses[bc] && reach <= memaddr;
  };
  // Reads mostly walk memory in order: the last answer, or the one after
  // it, is usually this one's, and is checked before searching.
  static size_t hint;
  // The list may have shrunk since the hint was stored, so the hint is checked against the present
  // size before it is used as an index.
  size_t n = bc_r;
  if (hint < n && before(hint) && (hint + 1 == n || !before(hint + 1))) {
    bc_l = hint;
  } else if (hint + 1 < n && before(hint + 1) && (hint + 2 == n || !before(hint + 2))) {
    bc_l = hint + 1;
  } else {
    // Ends at the last entry that lies wholly before the range, or at 0. With a bound of 4,
    // entries at 0x100, 0x200 and 0x300 and a read from 0x204, the reaches are 0x104, 0x204 and
    // 0x304: the search tries index 1, then 2, and stops at 1. Starting one entry early is
    // harmless, as the overlap test below drops it.
    while (bc_l + 1 < bc_r) {
      size_t bc = (bc_l + bc_r) / 2;
      if (before(bc))
        bc_l = bc;
      else
        bc_r = bc;
    }
  }
  hint = bc_l;
  address_space *here = pspace_aspace(current_program_space);
  for (size_t bc = bc_l; bc < bp_locations.size(); bc++) {
    CORE_ADDR address = addresses[bc];
    // The entries are in address order, so once one cannot start before the end of the range, no
    // later one can. The first comparison keeps the subtraction from wrapping for addresses close
    // to 0.
    if (address >= bp_location_placed_address_before_address_max &&
        memaddr + static_cast<ULONGEST>(len) <=
            address - bp_location_placed_address_before_address_max)
      break;
    bp_location *bl = bp_locations[bc];
    if (bl->owner->type == bp_none)
      warning(_("reading through apparently deleted breakpoint #%d?"), bl->owner->number);
    if (!bp_location_has_shadow(bl))
      continue;
    // Only the address spaces are compared, with 0 given for both addresses; the overlap is tested
    // separately below.
    if (!breakpoint_address_match(bl->target_info.placed_address_space, 0, here, 0))
      continue;
    ULONGEST bp_addr = bl->target_info.placed_address;
    ULONGEST bp_size = static_cast<ULONGEST>(bl->target_info.shadow_len);
    ULONGEST end = memaddr + static_cast<ULONGEST>(len);
    if (bp_addr + bp_size <= memaddr || bp_addr >= end)
      continue;
    ULONGEST bptoffset = 0;
    // Cuts off the part of the shadow below the range. Reading 8 bytes from 0x1002 with a 4-byte
    // shadow at 0x1000 gives an offset of 2 and a size of 2, so shadow bytes 2 and 3 land in
    // buf[0] and buf[1].
    if (bp_addr < memaddr) {
      bptoffset = memaddr - bp_addr;
      bp_size -= bptoffset;
      bp_addr = memaddr;
    }
    // Cuts off the part past the end. Reading 4 bytes from 0x0ffe with the same shadow ends at
    // 0x1002, so 2 bytes go to buf + 2.
    if (bp_addr + bp_size > end)
      bp_size = end - bp_addr;
    memcpy(buf + (bp_addr - memaddr), bl->target_info.shadow_contents + bptoffset, bp_size);
  }
}

// To be called once for each event, since every call takes one from each location's count.
void breakpoint_retire_moribund(void) {
  for (size_t ix = 0; ix < moribund_locations.size();) {
    bp_location *loc = moribund_locations[ix];
    if (--loc->events_till_retirement == 0) {
      decref_bp_location(&loc);
      // The last entry fills the gap, which does not keep the order but moves no others. The index
      // stays where it is, so that the entry moved in is counted down in this pass too.
      moribund_locations[ix] = moribund_locations.back();
      moribund_locations.pop_back();
    } else {
      ix++;
    }
  }
}

// Breakpoints that belong to the space are deleted whole; those of other spaces lose just their
// locations in it. The unlinked locations are not freed here: the full rebuild finds them missing
// from the chain, and lifts and releases them.
void breakpoint_program_space_exit(program_space *pspace) {
  breakpoint *b, *b_temp;
  ALL_BREAKPOINTS_SAFE(b, b_temp)
  if (b->pspace == pspace)
    delete_breakpoint(b);
  // Locations of other breakpoints in that space leave their owners.
  ALL_BREAKPOINTS(b) {
    // Follows the link that leads to each location, so taking out the first one needs no case of
    // its own. The link advances only past a location that stays.
    bp_location **link = &b->loc;
    while (*link != nullptr) {
      bp_location *loc = *link;
      if (loc->pspace == pspace)
        *link = loc->next;
      else
        link = &loc->next;
    }
  }
  whole_list_stale = 1;
  update_global_location_list(0);
}

static const char *const longjmp_names[] = {"longjmp", "_longjmp", "siglongjmp", "_siglongjmp"};

void create_event_breakpoints(void) {
  create_overlay_event_breakpoint("_ovly_debug_event");
  for (const char *name : longjmp_names)
    create_longjmp_master_breakpoint(name);
  create_std_terminate_master_breakpoint("std::terminate()");
}

// The new program replaced the old memory, so nothing may still be marked as inserted in this
// space. Internal breakpoints at addresses of the old program are deleted, and
// create_event_breakpoints looks up the overlay, longjmp and terminate functions afresh.
void update_breakpoints_after_exec(void) {
  for (bp_location *bl : bp_locations)
    if (bl->pspace == current_program_space && bl->inserted)
      internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), __func__,
                     "!bploc->inserted");
  breakpoint *b, *temp;
  ALL_BREAKPOINTS_SAFE(b, temp) {
    if (b->pspace != current_program_space)
      continue;
    switch (b->type) {
    case bp_longjmp:
    case bp_longjmp_resume:
    case bp_step_resume:
    case bp_shlib_event:
    case bp_thread_event:
    case bp_overlay_event:
    case bp_longjmp_master:
    case bp_std_terminate_master:
    case bp_jit_event:
      delete_breakpoint(b);
      break;
    case bp_finish:
    case bp_catchpoint:
      break;
    default:
      // Without a location text there is nothing from which the breakpoint could be found in the
      // new program. One that has the text is kept.
      if (b->addr_string == nullptr)
        delete_breakpoint(b);
      break;
    }
  }
  create_event_breakpoints();
}

// A library is gone: its breakpoints can neither stay inserted nor be
// removed, so they wait, pending, for it to come back.
static void disable_breakpoints_in_unloaded_shlib(so_list *solib) {
  // For this object format the whole step is left out and the breakpoints stay as they are.
  if (exec_oxl != nullptr && exec_oxl->target->flavour == oxl_target_aout_flavour)
    return;
  int disabled_shlib_breaks = 0;
  for (bp_location *loc : bp_locations) {
    breakpoint *b = loc->owner;
    if (solib->pspace == loc->pspace && !loc->shlib_disabled &&
        (b->type == bp_breakpoint || b->type == bp_jit_event ||
         b->type == bp_hardware_breakpoint) &&
        (loc->loc_type == bp_loc_hardware_breakpoint ||
         loc->loc_type == bp_loc_software_breakpoint) &&
        solib_contains_address_p(solib, loc->address)) {
      // The inserted flag is simply cleared, without a removal: the memory that held the
      // instruction went with the library. The mark makes the next list update choose duplicates
      // anew.
      loc->shlib_disabled = 1;
      loc->inserted = 0;
      mark_breakpoint_changed(b);
      if (!disabled_shlib_breaks) {
        target_terminal_ours_for_output();
        warning(_("Temporarily disabling breakpoints for unloaded shared library \"%s\""),
                solib->so_name);
      }
      disabled_shlib_breaks = 1;
    }
  }
}

int user_addressprint(void) { return user_print_options.addressprint; }

void attach_solib_observers(void) {
  observer_attach_solib_unloaded(disable_breakpoints_in_unloaded_shlib);
}

// Unlike the handling of one unloaded library, this covers every library of the current program
// space, takes in tracepoints, and leaves the inserted flags alone. No list update is made here;
// the marks wait for the next one.
void disable_breakpoints_in_shlibs(void) {
  for (bp_location *loc : bp_locations) {
    breakpoint *b = loc->owner;
    if ((loc->loc_type == bp_loc_hardware_breakpoint ||
         loc->loc_type == bp_loc_software_breakpoint) &&
        loc->pspace == current_program_space && !loc->shlib_disabled &&
        (b->type == bp_breakpoint || b->type == bp_jit_event ||
         b->type == bp_hardware_breakpoint || is_tracepoint(b)) &&
        solib_name_from_address(loc->pspace, loc->address) != nullptr) {
      loc->shlib_disabled = 1;
      mark_breakpoint_changed(b);
    }
  }
}

// ---- Internal breakpoints ----

breakpoint *create_internal_breakpoint(kvtarch *arch, CORE_ADDR address, enum bptype type) {
  symtab_and_line sal{};
  sal.pc = address;
  sal.section = find_pc_overlay(address);
  sal.pspace = current_program_space;
  breakpoint *b = set_raw_breakpoint(arch, sal, type);
  b->number = internal_breakpoint_number--;
  b->disposition = disp_donttouch;
  return b;
}

breakpoint *create_solib_event_breakpoint(kvtarch *arch, CORE_ADDR address) {
  breakpoint *b = create_internal_breakpoint(arch, address, bp_shlib_event);
  update_global_location_list_nothrow(1);
  return b;
}

breakpoint *create_jit_event_breakpoint(kvtarch *arch, CORE_ADDR address) {
  breakpoint *b = create_internal_breakpoint(arch, address, bp_jit_event);
  update_global_location_list_nothrow(1);
  return b;
}

breakpoint *create_thread_event_breakpoint(kvtarch *arch, CORE_ADDR address) {
  breakpoint *b = create_internal_breakpoint(arch, address, bp_thread_event);
  b->enable_state = bp_enabled;
  b->addr_string = xstrprintf("*%s", core_addr_to_string(b->loc->address));
  update_global_location_list_nothrow(1);
  return b;
}

static void delete_kind_in_current_pspace(enum bptype type) {
  breakpoint *b, *b_tmp;
  // Breakpoints without a location are passed over, as the space is read from their first one.
  ALL_BREAKPOINTS_SAFE(b, b_tmp)
  if (b->type == type && b->loc != nullptr && b->loc->pspace == current_program_space)
    delete_breakpoint(b);
}

void remove_thread_event_breakpoints(void) { delete_kind_in_current_pspace(bp_thread_event); }
void remove_solib_event_breakpoints(void) { delete_kind_in_current_pspace(bp_shlib_event); }

// Unlike the master breakpoints, only the current program space's, and enabled
// as the overlay debugging mode says.
void create_overlay_event_breakpoint(const char *func_name) {
  objfile *objfile;
  ALL_OBJFILES(objfile) {
    minimal_symbol *m = lookup_minimal_symbol_text(func_name, objfile);
    if (m == nullptr)
      continue;
    breakpoint *b = create_internal_breakpoint(objfile->arch, SYMBOL_VALUE_ADDRESS(m),
                                               bp_overlay_event);
    b->addr_string = xstrdup(func_name);
    // overlay_events_enabled follows the state of the breakpoint: with it set, insertion stops
    // placing copies at load addresses, since mapping is then noticed through the event.
    if (overlay_debugging_auto()) {
      b->enable_state = bp_enabled;
      overlay_events_enabled = 1;
    } else {
      b->enable_state = bp_disabled;
      overlay_events_enabled = 0;
    }
  }
  update_global_location_list(1);
}

// A disabled internal breakpoint of TYPE at FUNC_NAME in every object file of
// every program space where LOOKUP finds the function.
template <typename Lookup>
static void create_master_breakpoints(const char *func_name, bptype type, Lookup lookup) {
  // Each program space is made current in turn because create_internal_breakpoint files the new
  // record under the current one. The former space comes back with the cleanup, after one list
  // update for all the records.
  cleanup *old = save_current_program_space();
  program_space *pspace;
  ALL_PSPACES(pspace) {
    set_current_program_space(pspace);
    objfile *objfile;
    ALL_OBJFILES(objfile) {
      minimal_symbol *m = lookup(objfile);
      if (m == nullptr)
        continue;
      breakpoint *b = create_internal_breakpoint(objfile->arch, SYMBOL_VALUE_ADDRESS(m), type);
      b->addr_string = xstrdup(func_name);
      // Master breakpoints are templates that stay out of the target. set_longjmp_breakpoint and
      // set_std_terminate_breakpoint make enabled clones of them when a stop at the function is
      // wanted.
      b->enable_state = bp_disabled;
    }
  }
  update_global_location_list(1);
  do_cleanups(old);
}

void create_longjmp_master_breakpoint(const char *func_name) {
  create_master_breakpoints(func_name, bp_longjmp_master, [func_name](objfile *objfile) -> minimal_symbol * {
    // On an architecture that cannot tell where a longjmp will land, stopping at the function
    // would be of no use, so no master is made there.
    if (objfile->arch == nullptr || !kvtarch_get_longjmp_target_p(objfile->arch))
      return nullptr;
    return lookup_minimal_symbol_text(func_name, objfile);
  });
}

void create_std_terminate_master_breakpoint(const char *func_name) {
  create_master_breakpoints(func_name, bp_std_terminate_master, [func_name](objfile *objfile) -> minimal_symbol * {
    minimal_symbol *m = lookup_minimal_symbol(func_name, nullptr, objfile);
    // A symbol of this name that is not code is refused, because a breakpoint written over data
    // would corrupt it.
    if (m == nullptr || (MSYMBOL_TYPE(m) != mst_text && MSYMBOL_TYPE(m) != mst_file_text))
      return nullptr;
    return m;
  });
}

// Copies the first location, frame, thread and source position of a breakpoint into a new, enabled
// one with its own internal number. The original must have a location; a null original gives null.
// Strings are duplicated, so either record can be deleted first.
breakpoint *clone_momentary_breakpoint(breakpoint *orig) {
  if (orig == nullptr)
    return nullptr;
  breakpoint *copy = set_raw_breakpoint_without_location(orig->kvtarch, orig->type);
  copy->loc = allocate_bp_location(copy);
  set_breakpoint_location_function(copy->loc);
  copy->loc->kvtarch = orig->loc->kvtarch;
  copy->loc->requested_address = orig->loc->requested_address;
  copy->loc->address = orig->loc->address;
  copy->loc->section = orig->loc->section;
  copy->loc->pspace = orig->loc->pspace;
  copy->source_file = orig->source_file != nullptr ? xstrdup(orig->source_file) : nullptr;
  copy->line_number = orig->line_number;
  copy->frame_id = orig->frame_id;
  copy->thread = orig->thread;
  copy->pspace = orig->pspace;
  copy->enable_state = bp_enabled;
  copy->disposition = disp_donttouch;
  copy->number = internal_breakpoint_number--;
  // Updated with 0, so the clone is listed but not yet inserted, and callers can still change its
  // type and thread.
  update_global_location_list_nothrow(0);
  return copy;
}

void set_longjmp_breakpoint(int thread) {
  breakpoint *b, *temp;
  ALL_BREAKPOINTS_SAFE(b, temp)
  if (b->pspace == current_program_space && b->type == bp_longjmp_master) {
    breakpoint *clone = clone_momentary_breakpoint(b);
    // Changed straight after cloning: clones are appended to the chain being walked, and one still
    // of the master kind would be cloned again when the walk reaches it. The location's kind stays
    // right, since both types use software breakpoints.
    clone->type = bp_longjmp;
    clone->thread = thread;
  }
}

void delete_longjmp_breakpoint(int thread) {
  breakpoint *b, *temp;
  ALL_BREAKPOINTS_SAFE(b, temp)
  if (b->type == bp_longjmp && b->thread == thread)
    delete_breakpoint(b);
}

void set_std_terminate_breakpoint(void) {
  breakpoint *b, *temp;
  ALL_BREAKPOINTS_SAFE(b, temp)
  if (b->pspace == current_program_space && b->type == bp_std_terminate_master) {
    breakpoint *clone = clone_momentary_breakpoint(b);
    clone->type = bp_std_terminate;
  }
}

void delete_std_terminate_breakpoint(void) {
  breakpoint *b, *temp;
  ALL_BREAKPOINTS_SAFE(b, temp)
  if (b->type == bp_std_terminate)
    delete_breakpoint(b);
}

// Makes a breakpoint for one run control operation. It keeps the number 0, unlike clones, and is
// limited to the current thread when that thread is known. An inlined frame is refused, as it has
// no return address of its own to stop at.
breakpoint *set_momentary_breakpoint(kvtarch *arch, symtab_and_line sal,
                                     frame_id frame, enum bptype type) {
  if (frame_id_inlined_p(frame))
    internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), __func__,
                   "!frame_id_inlined_p (frame_id)");
  breakpoint *b = set_raw_breakpoint(arch, sal, type);
  b->enable_state = bp_enabled;
  b->disposition = disp_donttouch;
  b->frame_id = frame;
  if (in_thread_list(inferior_ptid))
    b->thread = pid_to_thread_id(inferior_ptid);
  update_global_location_list_nothrow(1);
  return b;
}

breakpoint *set_momentary_breakpoint_at_pc(kvtarch *arch, CORE_ADDR pc, enum bptype type) {
  symtab_and_line sal = find_pc_line(pc, 0);
  sal.pspace = current_program_space;
  // The line lookup may answer with the start of the line, so the exact address asked for is put
  // back.
  sal.pc = pc;
  sal.section = find_pc_overlay(pc);
  sal.explicit_pc = 1;
  return set_momentary_breakpoint(arch, sal, null_frame_id, type);
}

// ---- Single-step breakpoints ----

static bp_target_info *single_step_breakpoints[2];
static kvtarch *single_step_kvtarch[2];

// Places an instruction without any breakpoint record. The result belongs to the caller, who hands
// it to deprecated_remove_raw_breakpoint; null means that the target refused and nothing was kept.
bp_target_info *deprecated_insert_raw_breakpoint(kvtarch *arch, address_space *aspace,
                                                 CORE_ADDR pc) {
  auto *bp_tgt = static_cast<bp_target_info *>(xcalloc(1, sizeof(bp_target_info)));
  bp_tgt->placed_address_space = aspace;
  bp_tgt->placed_address = pc;
  if (target_insert_breakpoint(arch, bp_tgt) != 0) {
    xfree(bp_tgt);
    return nullptr;
  }
  return bp_tgt;
}

// The record is freed whether or not the target succeeded, so the pointer must not be used again
// after a failure.
int deprecated_remove_raw_breakpoint(kvtarch *arch, bp_target_info *bp) {
  int ret = target_remove_breakpoint(arch, bp);
  xfree(bp);
  return ret;
}

// Fills the first free slot; a third breakpoint is an internal error. If the target refuses, the
// slot stays empty when the error is raised, so it can be used again.
void insert_single_step_breakpoint(kvtarch *arch, address_space *aspace, CORE_ADDR next_pc) {
  int slot;
  if (single_step_breakpoints[0] == nullptr)
    slot = 0;
  else if (single_step_breakpoints[1] == nullptr)
    slot = 1;
  else
    internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), __func__,
                   "single_step_breakpoints[1] == NULL");
  single_step_kvtarch[slot] = arch;
  single_step_breakpoints[slot] = deprecated_insert_raw_breakpoint(arch, aspace, next_pc);
  if (single_step_breakpoints[slot] == nullptr)
    error(_("Could not insert single-step breakpoint at %s"),
          paddress(kvtarch_addr_bit(arch), next_pc));
}

// At least one must be there, and slot 0 is the one filled first, so testing it is enough.
void remove_single_step_breakpoints(void) {
  kvt_assert(single_step_breakpoints[0] != NULL);
  for (int i = 0; i < 2; i++)
    if (single_step_breakpoints[i] != nullptr) {
      deprecated_remove_raw_breakpoint(single_step_kvtarch[i], single_step_breakpoints[i]);
      single_step_breakpoints[i] = nullptr;
      single_step_kvtarch[i] = nullptr;
    }
}

// Forgets the slots without writing to the target, for when the process or its memory is no longer
// there to be restored.
void cancel_single_step_breakpoints(void) {
  for (int i = 0; i < 2; i++) {
    xfree(single_step_breakpoints[i]);
    single_step_breakpoints[i] = nullptr;
    single_step_kvtarch[i] = nullptr;
  }
}

int single_step_breakpoints_inserted(void) {
  return single_step_breakpoints[0] != nullptr || single_step_breakpoints[1] != nullptr;
}

int single_step_breakpoint_inserted_here_p(address_space *aspace, CORE_ADDR pc) {
  for (bp_target_info *bp_tgt : single_step_breakpoints)
    if (bp_tgt != nullptr &&
        breakpoint_address_match(bp_tgt->placed_address_space, bp_tgt->placed_address, aspace,
                                 pc))
      return 1;
  return 0;
}

// Lifts the instructions from the process that detach_breakpoints made current, but keeps the
// slots filled, since they are still planted in the first process.
int detach_single_step_breakpoints(void) {
  int ret = 0;
  for (int i = 0; i < 2; i++)
    if (single_step_breakpoints[i] != nullptr)
      ret |= target_remove_breakpoint(single_step_kvtarch[i], single_step_breakpoints[i]);
  return ret;
}

// ---- Overlays, inferior calls and start-up ----

static void set_overlay_breakpoints_enabled(int enable) {
  breakpoint *b;
  ALL_BREAKPOINTS(b)
  if (b->type == bp_overlay_event) {
    b->enable_state = enable ? bp_enabled : bp_disabled;
    mark_breakpoint_changed(b);
    // The flag below is changed after the update, and only when an overlay event breakpoint
    // exists; without one there is nothing that could report overlay events.
    update_global_location_list(enable);
    overlay_events_enabled = enable;
  }
}

void enable_overlay_breakpoints(void) { set_overlay_breakpoints_enabled(1); }
void disable_overlay_breakpoints(void) { set_overlay_breakpoints_enabled(0); }

// Uses a state of its own instead of bp_disabled, so that the counterpart below wakes exactly
// these watchpoints and leaves alone the ones the user had disabled.
void disable_watchpoints_before_interactive_call_start(void) {
  breakpoint *b;
  ALL_BREAKPOINTS(b)
  if (is_watchpoint(b) && breakpoint_enabled(b)) {
    b->enable_state = bp_call_disabled;
    mark_breakpoint_changed(b);
    update_global_location_list(0);
  }
}

void enable_watchpoints_after_interactive_call_stop(void) {
  breakpoint *b;
  ALL_BREAKPOINTS(b)
  if (is_watchpoint(b) && b->enable_state == bp_call_disabled) {
    b->enable_state = bp_enabled;
    mark_breakpoint_changed(b);
    update_global_location_list(1);
  }
}

// Holds back the user's code breakpoints of this program space under their own state, which the
// counterpart looks for. The executing_startup flag is set even if there was nothing to hold back.
void disable_breakpoints_before_startup(void) {
  int found = 0;
  breakpoint *b;
  ALL_BREAKPOINTS(b) {
    if (b->pspace != current_program_space)
      continue;
    if ((b->type == bp_breakpoint || b->type == bp_hardware_breakpoint) &&
        breakpoint_enabled(b)) {
      b->enable_state = bp_startup_disabled;
      mark_breakpoint_changed(b);
      found = 1;
    }
  }
  if (found)
    update_global_location_list(0);
  current_program_space->executing_startup = 1;
}

void enable_breakpoints_after_startup(void) {
  int found = 0;
  current_program_space->executing_startup = 0;
  breakpoint *b;
  ALL_BREAKPOINTS(b) {
    if (b->pspace != current_program_space)
      continue;
    if ((b->type == bp_breakpoint || b->type == bp_hardware_breakpoint) &&
        b->enable_state == bp_startup_disabled) {
      b->enable_state = bp_enabled;
      mark_breakpoint_changed(b);
      found = 1;
    }
  }
  // Ends in breakpoint_re_set and not in a plain list update: locations found before start-up may
  // not fit where the program was finally loaded.
  if (found)
    breakpoint_re_set();
}

// Gives a view of the live list. Its locations have no owner, and a retirement or a list update
// can change it, so the reference should not be walked across either.
const std::vector<bp_location *> &moribund_locations_view(void) { return moribund_locations; }

int kvtarch_addr_bit_or_32(kvtarch *arch) { return arch != nullptr ? kvtarch_addr_bit(arch) : 32; }

bool names_unique(const std::vector<const char *> &names) {
  // Views compare by text, so two equal names at different addresses count as a repeat. The
  // entries must not be null. Sorting brings equal names together for adjacent_find; an empty list
  // is unique.
  std::vector<std::string_view> sorted(names.begin(), names.end());
  std::sort(sorted.begin(), sorted.end());
  return std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
}

// The section is asked before the symbol table. Null means that neither leads to an object file,
// and sal_arch_or then uses the breakpoint's own architecture.
kvtarch *get_sal_arch(const symtab_and_line &sal) {
  if (sal.section != nullptr && sal.section->objfile != nullptr)
    return sal.section->objfile->arch;
  if (sal.symtab != nullptr && sal.symtab->objfile != nullptr)
    return sal.symtab->objfile->arch;
  return nullptr;
}

// Prefers the function from the debug information and falls back on the linker's symbols, so
// functions without debug information still get a name. Null means neither knew one. The text
// belongs to the symbol tables, so a caller that keeps it has to copy it.
const char *function_name_at(CORE_ADDR pc) {
  const block *bl = block_for_pc(pc);
  symbol *sym = bl != nullptr ? block_linkage_function(bl) : nullptr;
  if (sym != nullptr)
    return SYMBOL_PRINT_NAME(sym);
  minimal_symbol *msym = lookup_minimal_symbol_by_pc(pc);
  return msym != nullptr ? SYMBOL_LINKAGE_NAME(msym) : nullptr;
}

// The full name of the file whose line table holds PC: a header's code
// names the header, as the "file" field beside it does, not the unit that
// included it.
const char *fullname_at(CORE_ADDR pc) {
  // Gives null when no line table covers the address.
  symtab_and_line sal = find_pc_line(pc, 0);
  return sal.symtab != nullptr ? symtab_to_fullname(sal.symtab) : nullptr;
}
