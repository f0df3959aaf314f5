// The process-record target: a layer on the record stratum that logs, for
// every instruction the program executes, the registers and memory it is
// about to change.  Replaying swaps the saved contents with the current
// ones, one entry at a time, so the program runs backwards and forwards
// over the log without the target beneath executing anything.
#define KVT_MODULE "kvt/record"

#include "kvt/record/record.h"

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>
#include <unistd.h>

#include "kvt/arch/kvtarch.h"
#include "kvt/arch/regcache.h"
#include "kvt/breakpoint/breakpoint.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/completer.h"
#include "kvt/exceptions.h"
#include "kvt/format.h"
#include "kvt/frame/frame.h"
#include "kvt/frame/stack.h"
#include "kvt/infrun/infrun.h"
#include "kvt/lang/expression.h"
#include "kvt/target/exec.h"
#include "kvt/target/gcore.h"
#include "kvt/target/target.h"
#include "kvt/top.h"
#include "kvt/utils.h"
#include "oxl/oxl.h"

// Read through the record_log macro and by the code that warns about unreachable memory during
// replay.
int record_debug;
int record_memory_query;

namespace {

// The numbers double as the type byte of an entry in the save file: encode_entry writes them and
// record_read_log switches on them. Renumbering would make existing save files unreadable.
enum record_type { record_end = 0, record_reg = 1, record_mem = 2 };

// One link of the log. An instruction is a run of register and memory entries closed by one end
// entry. For an entry at or before the current position val holds the contents from before the
// change; for one after it, the contents from after the change, because replay swaps them each
// time it passes.
struct record_entry {
  record_entry *prev = nullptr;
  record_entry *next = nullptr;
  enum record_type type = record_end;
  // A register: its number; a memory range: its address and length.
  int num = 0;
  CORE_ADDR addr = 0;
  int len = 0;
  // The memory could not be read or written while replaying: skipped
  // from then on.
  int mem_entry_not_accessible = 0;
  // Sized when the entry is made: register_size bytes for a register, len bytes for memory.
  // Swapping keeps the size, so the buffers record_exec_insn allocates from it always fit.
  std::vector<kvt_byte> val;
  // An end entry: the signal delivered when execution went on from here,
  // and the number of the instruction it ends.
  enum target_signal sigval = TARGET_SIGNAL_0;
  // Numbers come from record_insn_count and stay with the instruction when older ones are dropped,
  // so the lowest number in the log need not be 1.
  ULONGEST insn_num = 0;
};

// Filled in by init_record_ops. Its address also serves as identity: record_is_used and
// record_is_core compare it with the top of the target stack.
target_ops record_ops;
// The variant that replays over a core file instead of a process.
target_ops record_core_ops;

// The head of the log: an end entry numbered 0.
record_entry record_first;
// The current position: the newest entry while recording.
record_entry *record_list = &record_first;
// The entries of the instruction being recorded.
record_entry *record_arch_list_head;
// New entries are linked here. Cleaning up after a failure starts from this end as well, because
// record_list_release walks backwards.
record_entry *record_arch_list_tail;

// How many instructions the log holds now, that is, its end entries without record_first. This is
// the count compared with the limit.
int record_insn_num;
// The number given to the newest instruction. It keeps growing when old instructions are dropped:
// with a limit of 3 and five instructions recorded, record_insn_num is 3 while this is 5.
ULONGEST record_insn_count;
unsigned int record_insn_max_num = 200000;
int record_stop_at_limit = 1;

// Non-zero asks the wait to stop at the next instruction boundary. The resume methods set it from
// their step argument, and the SIGINT handler sets it to end a running wait.
int record_resume_step;
// Set by the SIGINT handler and cleared when a wait begins. Replay reads it at the end to report
// an interrupt in place of a trap.
volatile sig_atomic_t record_get_sig;
// Set when replay writes memory under an inserted hardware watchpoint. It keeps its value after
// the wait, so that record_stopped_by_watchpoint can answer from it, and is cleared when the next
// replay wait starts.
int record_hw_watchpoint;
// Set while the debugger itself changes registers or memory for replay.
int record_kvt_operation_disable;

// The operations of the layers beneath, found when the layer opens.
struct beneath_ops {
  void (*to_resume)(target_ops *, ptid_t, int, enum target_signal);
  // The layer the method above was found in. It is passed back as the first argument, since a
  // method expects its own target_ops and not the record layer's.
  target_ops *resume_ops;
  ptid_t (*to_wait)(target_ops *, ptid_t, target_waitstatus *, int);
  target_ops *wait_ops;
  void (*to_store_registers)(target_ops *, regcache *, int);
  target_ops *store_ops;
  LONGEST (*to_xfer_partial)(target_ops *, enum target_object, const char *, kvt_byte *,
                             const kvt_byte *, ULONGEST, LONGEST);
  target_ops *xfer_ops;
  int (*to_insert_breakpoint)(kvtarch *, bp_target_info *);
  int (*to_remove_breakpoint)(kvtarch *, bp_target_info *);
  int (*to_stopped_by_watchpoint)(void);
  int (*to_stopped_data_address)(target_ops *, CORE_ADDR *);
};
// Filled by record_open before either variant is pushed; the layer's methods forward through it
// without searching the stack again.
beneath_ops beneath;

// The record-core variant: the registers as they were when it opened
// (MAX_REGISTER_SIZE bytes a register), the core file's sections, and
// the copies of those sections replay has written to.
std::vector<kvt_byte> record_core_regbuf;
// A half-open table, start up to but not including end, built by build_section_table and freed in
// record_close.
target_section *record_core_start;
target_section *record_core_end;
struct record_core_buf_entry {
  // Points into the section table and is compared by address, so these copies must be dropped
  // together with the table.
  target_section *p;
  std::vector<kvt_byte> buf;
};
std::vector<record_core_buf_entry> record_core_buf_list;

cmd_list_element *record_cmdlist;
cmd_list_element *set_record_cmdlist;
cmd_list_element *show_record_cmdlist;
cmd_list_element *info_record_cmdlist;

// The limit as the log sees it: 0 for none ("unlimited" is stored as the
// largest number).
int insn_max(void) {
  return record_insn_max_num == UINT_MAX ? 0 : static_cast<int>(record_insn_max_num);
}

// Looks just at the top of the stack, which is where current_target.beneath points; a record layer
// lying further down does not count.
bool record_is_used(void) {
  return current_target.beneath == &record_ops || current_target.beneath == &record_core_ops;
}

bool record_is_core(void) { return current_target.beneath == &record_core_ops; }

// Replay means that entries lie after the current position, or that execution is set to go
// backwards. The second part holds even at the newest entry, so a reverse resume there never lets
// the real program run.
bool record_is_replay(void) {
  return record_list->next != nullptr || execution_direction == EXEC_REVERSE;
}

// A message of level 0 needs record_debug of at least 1, and one of level 1 needs at least 2; the
// per-entry messages use level 1.
#define record_log(level, ...)                                                 \
  do {                                                                         \
    if (record_debug > (level))                                                \
      fprintf_unfiltered(kvt_stdlog, __VA_ARGS__);                             \
  } while (0)

// The debugger's own changes are not recorded while one of these lives.
struct operation_disable {
  // The initializer runs before the constructor body, so it captures the value from before the
  // flag is set. Guards can therefore nest: an inner one restores 1, and the outermost restores 0.
  int saved = record_kvt_operation_disable;
  operation_disable() { record_kvt_operation_disable = 1; }
  ~operation_disable() { record_kvt_operation_disable = saved; }
  operation_disable(const operation_disable &) = delete;
  operation_disable &operator=(const operation_disable &) = delete;
};

// ---- The log ----

enum record_type record_entry_release(record_entry *rec) {
  enum record_type type = rec->type;
  if (rec != &record_first)
    delete rec;
  return type;
}

// Frees REC and every entry before it (an instruction list being built).
void record_list_release(record_entry *rec) {
  // The oldest entry of the list must still have a null prev. Once record_append_arch_list has
  // linked it to the log, this walk would go on into the log itself.
  while (rec != nullptr) {
    record_entry *prev = rec->prev;
    record_entry_release(rec);
    rec = prev;
  }
}

// Drops every entry after REC; each end entry dropped is an instruction
// less.
void record_list_release_following(record_entry *rec) {
  record_entry *tmp = rec->next;
  rec->next = nullptr;
  while (tmp != nullptr) {
    record_entry *next = tmp->next;
    // Taking both counters down lets numbering continue without a gap. With instructions 1 to 10
    // logged and the position at the end of 6, dropping 7 to 10 leaves both at 6, and the next one
    // recorded becomes 7.
    if (record_entry_release(tmp) == record_end) {
      record_insn_num--;
      record_insn_count--;
    }
    tmp = next;
  }
}

// Drops the oldest instruction: the entries up to and including the first
// end entry.
void record_list_release_first(void) {
  while (record_first.next != nullptr) {
    record_entry *tmp = record_first.next;
    record_first.next = tmp->next;
    if (tmp->next != nullptr)
      tmp->next->prev = &record_first;
    // The position may be among the entries being dropped; it then falls back to the head of the
    // log instead of dangling.
    if (tmp == record_list)
      record_list = &record_first;
    if (record_entry_release(tmp) == record_end)
      break;
    // The log ran out before an end entry was found. That is accepted just when the count says a
    // single instruction was left.
    if (record_first.next == nullptr) {
      if (record_insn_num != 1)
        internal_error(KVT_MODULE, __LINE__, _("%s: Assertion `%s' failed."), __func__,
                       "record_insn_num == 1");
      break;
    }
  }
}

// Takes ownership of REC and links it at the tail of the instruction being built. The log proper
// does not change until record_append_arch_list runs, so a failed recording can be thrown away
// whole.
void record_arch_list_add(record_entry *rec) {
  record_log(1, "Process record: record_arch_list_add %s.\n", host_address_to_string(rec));
  if (record_arch_list_tail != nullptr) {
    record_arch_list_tail->next = rec;
    rec->prev = record_arch_list_tail;
    record_arch_list_tail = rec;
  } else {
    record_arch_list_head = rec;
    record_arch_list_tail = rec;
  }
}

// Appends the instruction collected in the arch list after the current
// position, dropping the oldest when the log is full.
void record_append_arch_list(void) {
  record_list->next = record_arch_list_head;
  record_arch_list_head->prev = record_list;
  record_list = record_arch_list_tail;
  // The new instruction is linked before the oldest goes. With a limit of 3 and 3 logged, there
  // are briefly 4, then 3 again, so the count stays as it is; below the limit it goes up by one.
  if (insn_max() != 0 && record_insn_num == insn_max())
    record_list_release_first();
  else
    record_insn_num++;
}

// Forgets the entries without freeing them. By this point they belong to the log, or were released
// by the caller.
void record_arch_list_reset(void) {
  record_arch_list_head = nullptr;
  record_arch_list_tail = nullptr;
}

// Makes room for one more instruction, asking the user once when the
// limit is reached and stop-at-limit is on.
void record_check_insn_num(int set_terminal) {
  if (insn_max() == 0)
    return;
  if (record_insn_num > insn_max())
    internal_error(KVT_MODULE, __LINE__, _("%s: Assertion `%s' failed."), __func__,
                   "record_insn_num <= record_insn_max_num");
  // Agreeing turns stop-at-limit off, so later instructions push out the oldest without a
  // question. Refusing raises an error, and the instruction is not recorded.
  if (record_insn_num == insn_max() && record_stop_at_limit) {
    if (set_terminal)
      target_terminal_ours();
    int q = yquery(_("Do you want to auto delete previous execution log entries when "
                     "record/replay buffer becomes full (record stop-at-limit)?"));
    if (set_terminal)
      target_terminal_inferior();
    if (q)
      record_stop_at_limit = 0;
    else
      error(_("Process record: stopped by user."));
  }
}

// Records the instruction about to execute (or the delivery of SIGNAL).
void record_message(regcache *regcache, enum target_signal signal) {
  kvtarch *arch = get_regcache_arch(regcache);
  record_arch_list_reset();
  try {
    record_check_insn_num(1);

    // The signal is kept in the end entry of the preceding instruction, the boundary at which it
    // is delivered, and replay stops there to report it. At the head of the log there is no such
    // instruction and the signal is not kept.
    if (record_list != &record_first) {
      if (record_list->type != record_end)
        internal_error(KVT_MODULE, __LINE__, _("%s: Assertion `%s' failed."), __func__,
                       "record_list->type == record_end");
      record_list->sigval = signal;
    }

    int ret;
    // Delivering a signal changes state in its own way, so the architecture's signal method is
    // used when there is one. Otherwise the instruction at the current pc is recorded, even if a
    // signal is pending.
    if (signal == TARGET_SIGNAL_0 || !kvtarch_process_record_signal_p(arch))
      ret = kvtarch_process_record(arch, regcache, regcache_read_pc(regcache));
    else
      ret = kvtarch_process_record_signal(arch, regcache, signal);
    if (ret > 0)
      error(_("Process record: inferior program stopped."));
    // An empty list counts as failure too, because record_append_arch_list dereferences the head.
    if (ret < 0 || record_arch_list_head == nullptr)
      error(_("Process record: failed to record execution log."));
  } catch (...) {
    // Nothing has been linked to the log yet, so walking back from the tail frees exactly this
    // instruction's entries.
    record_list_release(record_arch_list_tail);
    record_arch_list_reset();
    throw;
  }
  record_append_arch_list();
}

// Records one instruction; false when that failed (the error is printed).
bool record_message_wrapper_safe(regcache *regcache, enum target_signal signal) {
  kvt_exception e = kvt_catch(uiout, mask_all, [&] { record_message(regcache, signal); });
  if (e.reason < 0) {
    exception_print(kvt_stderr, e);
    return false;
  }
  return true;
}

// Whether an inserted hardware watchpoint covers any of [ADDR, ADDR+LEN).
bool watchpoint_inserted_in_range(CORE_ADDR addr, ULONGEST len) {
  for (bp_location *loc : bp_locations) {
    if (loc->loc_type != bp_loc_hardware_watchpoint || !loc->inserted)
      continue;
    // The overlap of the two ranges runs from the larger start to the smaller end. A watchpoint on
    // 4 bytes at 0x1000 and a write of 8 bytes at 0x1002 give 0x1002 to 0x1004, a hit; ranges that
    // merely touch give equal bounds and no hit.
    CORE_ADDR l = std::max(loc->address, addr);
    CORE_ADDR h = std::min(loc->address + loc->length, static_cast<CORE_ADDR>(addr + len));
    if (l < h)
      return true;
  }
  return false;
}

// Swaps an entry's saved contents with the current ones; the same in both
// directions.
void record_exec_insn(regcache *regcache, kvtarch *arch, record_entry *entry) {
  switch (entry->type) {
  case record_reg: {
    record_log(1, "Process record: record_reg %s to inferior num = %d.\n",
               host_address_to_string(entry), entry->num);
    std::vector<kvt_byte> reg(entry->val.size());
    regcache_raw_read(regcache, entry->num, reg.data());
    regcache_raw_write(regcache, entry->num, entry->val.data());
    entry->val.swap(reg);
    break;
  }
  case record_mem: {
    if (entry->mem_entry_not_accessible)
      break;
    record_log(1, "Process record: record_mem %s to inferior addr = %s len = %d.\n",
               host_address_to_string(entry), paddress(kvtarch_addr_bit(arch), entry->addr),
               entry->len);
    std::vector<kvt_byte> mem(entry->val.size());
    // The current contents must be read before they are overwritten, because they become the
    // entry's new value. If the read fails nothing is written, and the entry keeps what it had.
    if (target_read_memory(entry->addr, mem.data(), entry->len) != 0) {
      entry->mem_entry_not_accessible = 1;
      if (record_debug)
        warning(_("Process record: error reading memory at addr = %s len = %d."),
                paddress(kvtarch_addr_bit(arch), entry->addr), entry->len);
    } else if (target_write_memory(entry->addr, entry->val.data(), entry->len) != 0) {
      // The swap is skipped, so val still holds the old saved contents. The flag makes later
      // passes in either direction leave this range alone.
      entry->mem_entry_not_accessible = 1;
      if (record_debug)
        warning(_("Process record: error writing memory at addr = %s len = %d."),
                paddress(kvtarch_addr_bit(arch), entry->addr), entry->len);
    } else {
      entry->val.swap(mem);
      // Checked after the write, and for either direction. The flag is only noted here; replay
      // acts on it at the next end entry, so it stops with the whole instruction applied.
      if (watchpoint_inserted_in_range(entry->addr, entry->len))
        record_hw_watchpoint = 1;
    }
    break;
  }
  case record_end:
    break;
  }
}

// Records a change the user makes to registers (all for -1) as one
// instruction.
void record_registers_change(regcache *regcache, int regnum) {
  record_arch_list_reset();
  // Zero leaves the terminal alone, unlike in record_message, which runs while the program is
  // being resumed.
  record_check_insn_num(0);
  int failed = 0;
  if (regnum < 0) {
    for (int i = 0; i < kvtarch_num_regs(get_regcache_arch(regcache)) && !failed; i++)
      failed = record_arch_list_add_reg(regcache, i);
  } else {
    failed = record_arch_list_add_reg(regcache, regnum);
  }
  if (!failed)
    failed = record_arch_list_add_end();
  if (failed) {
    record_list_release(record_arch_list_tail);
    record_arch_list_reset();
    error(_("Process record: failed to record execution log."));
  }
  record_append_arch_list();
}

// ---- The layer ----

// The interrupt during a wait only marks: replay stops at the next
// instruction boundary.
void record_sig_handler(int) {
  record_resume_step = 1;
  record_get_sig = 1;
}

// Opens the record-core variant over the open core file: the registers
// are copied, the file's sections become the memory replay works on, and
// the log saved in the file is read.
void record_core_open_1(const char *name) {
  regcache *regcache = get_current_regcache();
  int regnum = kvtarch_num_regs(get_regcache_arch(regcache));
  // The registers must be in the cache before the loop below collects them into the buffer.
  target_fetch_registers(regcache, -1);
  // Each register gets a slot of MAX_REGISTER_SIZE bytes whatever its real size, so register i
  // starts at MAX_REGISTER_SIZE * i; record_core_reg relies on the same layout.
  record_core_regbuf.assign(static_cast<size_t>(MAX_REGISTER_SIZE * regnum), 0);
  for (int i = 0; i < regnum; i++)
    regcache_raw_collect(regcache, i,
                         &record_core_regbuf[static_cast<size_t>(MAX_REGISTER_SIZE * i)]);

  if (build_section_table(core_oxl, &record_core_start, &record_core_end) != 0) {
    record_core_regbuf.clear();
    error(_("\"%s\": Can't find sections: %s"), core_oxl->filename,
          oxl_errmsg(oxl_get_error()));
  }

  // Pushed before the log is read, because record_restore ends by printing the current frame, and
  // those reads should go through this layer.
  push_target(&record_core_ops);
  record_restore(core_oxl, name != nullptr ? name : core_oxl->filename);
}

// Shared by both variants: an open core file selects record-core, otherwise the live process is
// recorded. The conditions are checked before the push, so a refused request does not leave a
// half-working layer on the stack.
void record_open(char *name, int) {
  record_log(0, "Process record: record_open\n");

  if (current_target.beneath != nullptr && current_target.beneath->to_stratum == record_stratum)
    error(_("Process record target already running.  Use \"record stop\" to stop record "
            "target first."));

  // Collected in a local first, so that an early error does not touch the methods in use. The walk
  // goes from the top of the stack down and keeps the first layer that offers each method, the one
  // a call would have reached without the record layer.
  beneath_ops found{};
  for (target_ops *t = current_target.beneath; t != nullptr; t = t->beneath) {
    if (found.to_resume == nullptr && t->to_resume != nullptr) {
      found.to_resume = t->to_resume;
      found.resume_ops = t;
    }
    if (found.to_wait == nullptr && t->to_wait != nullptr) {
      found.to_wait = t->to_wait;
      found.wait_ops = t;
    }
    if (found.to_store_registers == nullptr && t->to_store_registers != nullptr) {
      found.to_store_registers = t->to_store_registers;
      found.store_ops = t;
    }
    if (found.to_xfer_partial == nullptr && t->to_xfer_partial != nullptr) {
      found.to_xfer_partial = t->to_xfer_partial;
      found.xfer_ops = t;
    }
    if (found.to_insert_breakpoint == nullptr)
      found.to_insert_breakpoint = t->to_insert_breakpoint;
    if (found.to_remove_breakpoint == nullptr)
      found.to_remove_breakpoint = t->to_remove_breakpoint;
    if (found.to_stopped_by_watchpoint == nullptr)
      found.to_stopped_by_watchpoint = t->to_stopped_by_watchpoint;
    if (found.to_stopped_data_address == nullptr)
      found.to_stopped_data_address = t->to_stopped_data_address;
  }
  // Needed by both variants, as record-core also passes non-memory requests and unmodified
  // sections down. The other methods are demanded further on, for a live process.
  if (found.to_xfer_partial == nullptr)
    error(_("Could not find 'to_xfer_partial' method on the target stack."));

  // A fresh log.
  record_list_release_all();
  beneath = found;

  if (core_oxl != nullptr) {
    record_core_open_1(name);
    return;
  }

  record_log(0, "Process record: record_open\n");
  if (!target_has_execution)
    error(_("Process record: the program is not being run."));
  // The wait steps a single program and takes over SIGINT until it stops, which does not fit
  // threads running on their own or a wait that returns early.
  if (non_stop)
    error(_("Process record target can't debug inferior in non-stop mode (non-stop)."));
  if (target_async_permitted)
    error(_("Process record target can't debug inferior in asynchronous mode "
            "(target-async)."));
  if (!kvtarch_process_record_p(target_kvtarch))
    error(_("Process record: the current architecture doesn't support record function."));
  if (beneath.to_resume == nullptr)
    error(_("Could not find 'to_resume' method on the target stack."));
  if (beneath.to_wait == nullptr)
    error(_("Could not find 'to_wait' method on the target stack."));
  if (beneath.to_store_registers == nullptr)
    error(_("Could not find 'to_store_registers' method on the target stack."));
  if (beneath.to_insert_breakpoint == nullptr)
    error(_("Could not find 'to_insert_breakpoint' method on the target stack."));
  if (beneath.to_remove_breakpoint == nullptr)
    error(_("Could not find 'to_remove_breakpoint' method on the target stack."));
  if (beneath.to_stopped_by_watchpoint == nullptr)
    error(_("Could not find 'to_stopped_by_watchpoint' method on the target stack."));
  if (beneath.to_stopped_data_address == nullptr)
    error(_("Could not find 'to_stopped_data_address' method on the target stack."));

  push_target(&record_ops);
}

// The live variant never sets the core fields, and clearing them is then harmless: xfree gets a
// null pointer. The section copies go along with the table they point into.
void record_close(int) {
  record_log(0, "Process record: record_close\n");
  record_list_release_all();
  record_core_regbuf.clear();
  xfree(record_core_start);
  record_core_start = nullptr;
  record_core_end = nullptr;
  record_core_buf_list.clear();
}

// While replaying nothing is started; the step flag is kept and record_wait does the work.
// Otherwise the next instruction is logged and then the layer beneath is resumed, in that order,
// so the log has the old contents.
void record_resume(target_ops *, ptid_t ptid, int step, enum target_signal signal) {
  record_resume_step = step;
  if (record_is_replay())
    return;

  regcache *regcache = get_current_regcache();
  record_message(regcache, signal);
  if (!step) {
    kvtarch *arch = get_regcache_arch(regcache);
    // Every instruction must be seen: without software single-stepping
    // the target is stepped anyway.
    if (!kvtarch_software_single_step_p(arch))
      step = 1;
    else if (single_step_breakpoints_inserted())
      step = 0;
    else if (!kvtarch_software_single_step(arch, get_current_frame()))
      step = 1;
  }
  beneath.to_resume(beneath.resume_ops, ptid, step, signal);
}

// The wait of record mode: the program really runs, one recorded
// instruction at a time.
ptid_t record_wait_record_mode(ptid_t ptid, target_waitstatus *status, int options) {
  // For a single step the one instruction is already in the log, so one wait is enough and its
  // status is passed on as it is.
  if (record_resume_step)
    return beneath.to_wait(beneath.wait_ops, ptid, status, options);

  for (;;) {
    ptid_t ret = beneath.to_wait(beneath.wait_ops, ptid, status, options);
    // These breakpoints were placed for the step that just ended, and must be gone before the pc
    // is tested for breakpoints of the user.
    if (single_step_breakpoints_inserted())
      remove_single_step_breakpoints();
    // The flag was zero on entry, so it can only have been set by the SIGINT handler during the
    // wait.
    if (record_resume_step)
      return ret;
    // An exit or a signal other than the trap is for the caller to handle, so the loop does not
    // swallow it.
    if (status->kind != TARGET_WAITKIND_STOPPED || status->value.sig != TARGET_SIGNAL_TRAP)
      return ret;

    // The program has moved since the registers were cached, so the pc must be fetched afresh.
    registers_changed();
    regcache *regcache = get_current_regcache();
    kvtarch *arch = get_regcache_arch(regcache);
    address_space *aspace = get_regcache_aspace(regcache);
    CORE_ADDR tmp_pc = regcache_read_pc(regcache);

    if (beneath.to_stopped_by_watchpoint())
      return ret;
    if (breakpoint_inserted_here_p(aspace, tmp_pc)) {
      record_log(0, "Process record: break at %s.\n", paddress(kvtarch_addr_bit(arch), tmp_pc));
      // On some architectures the pc after a breakpoint trap lies past the breakpoint, and the
      // code that handles the stop subtracts that offset. Having stepped onto the address instead,
      // we add it: with an offset of 1 and a breakpoint at 0x1000, the pc becomes 0x1001.
      CORE_ADDR decr = kvtarch_decr_pc_after_break(arch);
      if (decr != 0 && software_breakpoint_inserted_here_p(aspace, tmp_pc))
        regcache_write_pc(regcache, tmp_pc + decr);
      return ret;
    }

    // A single step of ours: record the next instruction and go on.
    if (!record_message_wrapper_safe(regcache, TARGET_SIGNAL_0)) {
      status->kind = TARGET_WAITKIND_STOPPED;
      status->value.sig = TARGET_SIGNAL_0;
      return ret;
    }
    // A hardware step is the default. When the architecture steps with breakpoints instead, and
    // they are in place, the target is continued and runs into them.
    int step = 1;
    if (kvtarch_software_single_step_p(arch)) {
      if (single_step_breakpoints_inserted())
        step = 0;
      else if (kvtarch_software_single_step(arch, get_current_frame()))
        step = 0;
    }
    beneath.to_resume(beneath.resume_ops, ptid, step, TARGET_SIGNAL_0);
  }
}

// Walks the log from the current position and applies one entry per pass, testing for a reason to
// stop only at end entries, where the program state is whole. Backwards from E2 in the log R1 E1
// R2 E2, a step passes E2, undoes R2 and stops at E1. STATUS receives a stop, or "no history" at
// either end of the log.
void record_wait_replay_mode(target_waitstatus *status) {
  regcache *regcache = get_current_regcache();
  kvtarch *arch = get_regcache_arch(regcache);
  address_space *aspace = get_regcache_aspace(regcache);
  int first_record_end = 1;
  int continue_flag = 1;

  record_hw_watchpoint = 0;
  status->kind = TARGET_WAITKIND_STOPPED;

  try {
    bool at_breakpoint = false;
    // A breakpoint at the starting pc is reported at once, with the position unchanged. This
    // applies to forward replay; in reverse the starting address is not tested.
    if (execution_direction == EXEC_FORWARD) {
      CORE_ADDR tmp_pc = regcache_read_pc(regcache);
      if (breakpoint_inserted_here_p(aspace, tmp_pc)) {
        record_log(0, "Process record: break at %s.\n",
                   paddress(kvtarch_addr_bit(arch), tmp_pc));
        CORE_ADDR decr = kvtarch_decr_pc_after_break(arch);
        if (decr != 0 && !record_resume_step &&
            software_breakpoint_inserted_here_p(aspace, tmp_pc))
          regcache_write_pc(regcache, tmp_pc + decr);
        at_breakpoint = true;
      }
    }

    if (!at_breakpoint) {
      // The interrupt must reach the debugger, not the program.
      target_terminal_ours();
      // Going forward, the position is an entry already applied, so replay starts with the one
      // after it. Going backward, the current entry is itself the first to be undone.
      if (execution_direction == EXEC_FORWARD && record_list->next != nullptr)
        record_list = record_list->next;

      do {
        // Tested before the entry is applied. record_first is the state before the oldest logged
        // instruction, so nothing can be undone past it.
        if (execution_direction == EXEC_REVERSE && record_list == &record_first) {
          status->kind = TARGET_WAITKIND_NO_HISTORY;
          break;
        }
        // The newest entry is an end entry with nothing to apply, so the state is already complete
        // on arrival. A forward step over the last logged instruction therefore reports "no
        // history" rather than a finished step.
        if (execution_direction != EXEC_REVERSE && record_list->next == nullptr) {
          status->kind = TARGET_WAITKIND_NO_HISTORY;
          break;
        }

        record_exec_insn(regcache, arch, record_list);

        if (record_list->type == record_end) {
          record_log(1, "Process record: record_end %s to inferior.\n",
                     host_address_to_string(record_list));
          if (first_record_end && execution_direction == EXEC_REVERSE) {
            // Going backwards, the first end entry belongs to the
            // instruction we are undoing.
            first_record_end = 0;
          } else {
            // Does not leave the loop at once: the breakpoint and watchpoint checks still run, so
            // their effects also apply to a step.
            if (record_resume_step) {
              record_log(0, "Process record: step.\n");
              continue_flag = 0;
            }
            CORE_ADDR tmp_pc = regcache_read_pc(regcache);
            if (breakpoint_inserted_here_p(aspace, tmp_pc)) {
              record_log(0, "Process record: break at %s.\n",
                         paddress(kvtarch_addr_bit(arch), tmp_pc));
              // The pc is moved past the breakpoint just for a forward continue, imitating a real
              // trap. A step or a reverse stop reports the address as it is.
              CORE_ADDR decr = kvtarch_decr_pc_after_break(arch);
              if (decr != 0 && execution_direction == EXEC_FORWARD && !record_resume_step &&
                  software_breakpoint_inserted_here_p(aspace, tmp_pc))
                regcache_write_pc(regcache, tmp_pc + decr);
              continue_flag = 0;
            }
            if (record_hw_watchpoint) {
              record_log(0, "Process record: hit hw watchpoint.\n");
              continue_flag = 0;
            }
            // The program received a signal at this boundary when it was recorded. Replay stops
            // here so that the signal can be reported again.
            if (record_list->sigval != TARGET_SIGNAL_0)
              continue_flag = 0;
          }
        }

        // When stopping, the position stays on the end entry just reached, the place from which
        // the next resume, "record goto" or new recording carries on.
        if (continue_flag) {
          if (execution_direction == EXEC_REVERSE) {
            if (record_list->prev != nullptr)
              record_list = record_list->prev;
          } else if (record_list->next != nullptr) {
            record_list = record_list->next;
          }
        }
      } while (continue_flag);
    }
  } catch (...) {
    // The entry that failed was not executed: step back over it.
    if (execution_direction == EXEC_FORWARD) {
      // The position must name the last entry applied, so it moves one entry against the direction
      // of travel before the exception goes on.
      if (record_list->prev != nullptr)
        record_list = record_list->prev;
    } else if (record_list->next != nullptr) {
      record_list = record_list->next;
    }
    throw;
  }

  // An interrupt by the user comes first, then the signal recorded at the position reached, and a
  // plain trap otherwise.
  if (record_get_sig)
    status->value.sig = TARGET_SIGNAL_INT;
  else if (record_list->sigval != TARGET_SIGNAL_0)
    status->value.sig = record_list->sigval;
  else
    status->value.sig = TARGET_SIGNAL_TRAP;
}

ptid_t record_wait(target_ops *, ptid_t ptid, target_waitstatus *status, int options) {
  record_log(0, "Process record: record_wait record_resume_step = %d\n", record_resume_step);

  // Lives until the wait returns, covering the pc adjustments, the inserted stepping breakpoints
  // and the swaps of replay.
  operation_disable disable;
  record_get_sig = 0;
  struct sigaction action {}, saved {};
  action.sa_handler = record_sig_handler;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &saved);
  // Puts the previous SIGINT action back on every way out, including an exception thrown by
  // replay.
  struct restore_sigint {
    struct sigaction *saved;
    ~restore_sigint() { sigaction(SIGINT, saved, nullptr); }
  } restore{&saved};

  // record-core has no process to run, so it replays even at the newest entry, where a forward
  // wait then reports "no history".
  if (!record_is_replay() && !record_is_core())
    return record_wait_record_mode(ptid, status, options);
  record_wait_replay_mode(status);
  return inferior_ptid;
}

// A change made by the user while replaying makes the logged future wrong. After a confirmation
// everything after the position is dropped, and the change is recorded as the newest instruction.
// Changes made under an operation_disable go straight to the layer beneath.
void record_store_registers(target_ops *, regcache *regcache, int regno) {
  if (!record_kvt_operation_disable) {
    if (record_is_replay()) {
      int n;
      if (regno < 0)
        n = query(_("Because KVT is in replay mode, changing the value of a register will make "
                    "the execution log unusable from this point onward.  Change all registers?"));
      else
        n = query(_("Because KVT is in replay mode, changing the value of a register will make "
                    "the execution log unusable from this point onward.  Change register %s?"),
                  kvtarch_register_name(get_regcache_arch(regcache), regno));
      if (!n) {
        // The cache may hold the value the user has just refused. Invalidating it makes the next
        // read fetch the real contents again.
        if (regno < 0) {
          for (int i = 0; i < kvtarch_num_regs(get_regcache_arch(regcache)); i++)
            regcache_invalidate(regcache, i);
        } else {
          regcache_invalidate(regcache, regno);
        }
        error(_("Process record canceled the operation."));
      }
      record_list_release_following(record_list);
    }
    record_registers_change(regcache, regno);
  }
  beneath.to_store_registers(beneath.store_ops, regcache, regno);
}

LONGEST record_xfer_partial(target_ops *, enum target_object object, const char *annex,
                            kvt_byte *readbuf, const kvt_byte *writebuf, ULONGEST offset,
                            LONGEST len) {
  // Just writes to memory are recorded; reads and other kinds of objects pass straight through.
  if (!record_kvt_operation_disable &&
      (object == TARGET_OBJECT_MEMORY || object == TARGET_OBJECT_RAW_MEMORY) &&
      writebuf != nullptr) {
    if (record_is_replay()) {
      if (!query(_("Because KVT is in replay mode, writing to memory will make the execution "
                   "log unusable from this point onward.  Write memory at address %s?"),
                 paddress(kvtarch_addr_bit(target_kvtarch), offset)))
        error(_("Process record canceled the operation."));
      record_list_release_following(record_list);
    }

    // The old contents are read and logged before the write is passed down at the end, otherwise
    // there would be nothing to undo to.
    record_arch_list_reset();
    record_check_insn_num(0);
    if (record_arch_list_add_mem(offset, static_cast<int>(len)) != 0 ||
        record_arch_list_add_end() != 0) {
      // The write itself is abandoned as well, so memory never changes without an entry in the
      // log.
      record_list_release(record_arch_list_tail);
      record_arch_list_reset();
      record_log(0, "Process record: failed to record execution log.");
      return -1;
    }
    record_append_arch_list();
  }
  return beneath.to_xfer_partial(beneath.xfer_ops, object, annex, readbuf, writebuf, offset, len);
}

int record_insert_breakpoint(kvtarch *arch, bp_target_info *bp_tgt) {
  // Replay checks breakpoints itself.
  if (record_is_replay())
    return 0;
  // Inserting a breakpoint writes to the program's memory, which would otherwise come back through
  // record_xfer_partial and be logged as a change by the user.
  operation_disable disable;
  return beneath.to_insert_breakpoint(arch, bp_tgt);
}

int record_remove_breakpoint(kvtarch *arch, bp_target_info *bp_tgt) {
  if (record_is_replay())
    return 0;
  operation_disable disable;
  return beneath.to_remove_breakpoint(arch, bp_tgt);
}

// In replay the hardware sees nothing, so the answer is what the last replay wait found.
int record_stopped_by_watchpoint(void) {
  if (record_is_replay())
    return record_hw_watchpoint;
  return beneath.to_stopped_by_watchpoint();
}

// Zero means that no address is known: replay notes that a watchpoint was hit, but not where.
int record_stopped_data_address(target_ops *ops, CORE_ADDR *addr_p) {
  if (record_is_replay())
    return 0;
  return beneath.to_stopped_data_address(ops, addr_p);
}

void record_kill(target_ops *) {
  record_log(0, "Process record: record_kill\n");
  // The layer must be off the stack before target_kill is called, or the call would arrive here
  // again. The mourn, detach and disconnect methods follow the same order.
  unpush_target(&record_ops);
  target_kill();
}

void record_mourn_inferior(target_ops *) {
  record_log(0, "Process record: record_mourn_inferior\n");
  unpush_target(&record_ops);
  target_mourn_inferior();
}

void record_detach(target_ops *, char *args, int from_tty) {
  record_log(0, "Process record: record_detach\n");
  unpush_target(&record_ops);
  target_detach(args, from_tty);
}

void record_disconnect(target_ops *, char *args, int from_tty) {
  record_log(0, "Process record: record_disconnect\n");
  unpush_target(&record_ops);
  target_disconnect(args, from_tty);
}

// ---- The record-core variant ----

void record_core_resume(target_ops *, ptid_t, int step, enum target_signal) {
  record_resume_step = step;
}

void record_core_kill(target_ops *) {
  record_log(0, "Process record: record_core_kill\n");
  unpush_target(&record_core_ops);
}

// The result points into record_core_regbuf and can be read or written for up to MAX_REGISTER_SIZE
// bytes. REGNO must be a valid raw register, as no check is made.
kvt_byte *record_core_reg(int regno) {
  return &record_core_regbuf[static_cast<size_t>(MAX_REGISTER_SIZE * regno)];
}

// Calls F for REGNO, or for every raw register when it is -1.
template <typename F> void for_each_raw_register(regcache *regcache, int regno, F f) {
  if (regno >= 0) {
    f(regno);
    return;
  }
  int num = kvtarch_num_regs(get_regcache_arch(regcache));
  for (int i = 0; i < num; i++)
    f(i);
}

void record_core_fetch_registers(target_ops *, regcache *regcache, int regno) {
  for_each_raw_register(regcache, regno,
                        [&](int i) { regcache_raw_supply(regcache, i, record_core_reg(i)); });
}

void record_core_prepare_to_store(regcache *) {}

void record_core_store_registers(target_ops *, regcache *regcache, int regno) {
  // Replay stores registers under an operation_disable and is let through; a change by the user
  // arrives without it and is refused. The values go into the buffer, not into the core file.
  if (!record_kvt_operation_disable)
    error(_("You can't do that without a process to debug."));
  for_each_raw_register(regcache, regno,
                        [&](int i) { regcache_raw_collect(regcache, i, record_core_reg(i)); });
}

// Memory is the core file's sections; what replay writes goes into a copy
// of the section, made on its first write, which later reads then see.
LONGEST record_core_xfer_partial(target_ops *, enum target_object object, const char *annex,
                                 kvt_byte *readbuf, const kvt_byte *writebuf, ULONGEST offset,
                                 LONGEST len) {
  if (object != TARGET_OBJECT_MEMORY)
    return beneath.to_xfer_partial(beneath.xfer_ops, object, annex, readbuf, writebuf, offset, len);
  if (!record_kvt_operation_disable && writebuf != nullptr)
    error(_("You can't do that without a process to debug."));

  for (target_section *p = record_core_start; p < record_core_end; p++) {
    if (offset < p->addr || offset >= p->endaddr)
      continue;
    // A transfer stays within one section, and the caller learns from the result how much was
    // done. For a section from 0x1000 to 0x1100, a request for 0x20 bytes at 0x10f0 is cut to
    // 0x10.
    ULONGEST sec_offset = offset - p->addr;
    len = std::min<LONGEST>(len, static_cast<LONGEST>(p->endaddr - offset));
    const oxl_section *osec = p->the_oxl_section;
    // The file holds no bytes for such a section, so it reads as zeros.
    if (!(osec->flags & SEC_HAS_CONTENTS) || (osec->flags & SEC_CONSTRUCTOR)) {
      if (readbuf != nullptr)
        memset(readbuf, 0, static_cast<size_t>(len));
      return len;
    }
    // The pointer is used in this call only: adding another copy later may move the vector's
    // elements.
    record_core_buf_entry *entry = nullptr;
    for (record_core_buf_entry &e : record_core_buf_list)
      if (e.p == p)
        entry = &e;
    if (writebuf != nullptr) {
      if (entry == nullptr) {
        // The section's size comes from the file: a section that cannot
        // lie in it is not copied.
        ULONGEST size = p->endaddr - p->addr;
        file_ptr file_size = oxl_get_size(p->the_oxl);
        if (file_size < 0 || size > static_cast<ULONGEST>(file_size))
          return 0;
        // The whole section is copied, not just the bytes written, so that any later read of it
        // can be served from the copy alone. The copy joins the list only after the contents were
        // read successfully.
        std::vector<kvt_byte> buf(size);
        if (!oxl_get_section_contents(p->the_oxl, p->the_oxl_section, buf.data(), 0, size))
          return 0;
        record_core_buf_list.push_back({p, std::move(buf)});
        entry = &record_core_buf_list.back();
      }
      memcpy(&entry->buf[sec_offset], writebuf, static_cast<size_t>(len));
    } else {
      // A section replay has not written to is still as it is in the file, so the layer beneath
      // can supply it.
      if (entry == nullptr)
        return beneath.to_xfer_partial(beneath.xfer_ops, object, annex, readbuf, writebuf, offset,
                                       len);
      memcpy(readbuf, &entry->buf[sec_offset], static_cast<size_t>(len));
    }
    return len;
  }
  // No section covers the address.
  return -1;
}

// Replay finds breakpoints by comparing the pc with the breakpoint list, so nothing has to be
// placed in memory; 0 reports success.
int record_core_insert_breakpoint(kvtarch *, bp_target_info *) { return 0; }
int record_core_remove_breakpoint(kvtarch *, bp_target_info *) { return 0; }
// Claims execution although there is no process, so that the commands which need a running program
// can drive the replay.
int record_core_has_execution(target_ops *) { return 1; }

int record_can_execute_reverse(void) { return 1; }

// The bookmark is the instruction number as text, in newly allocated memory that is handed to the
// caller. It is null when the position is not at an end entry.
kvt_byte *record_get_bookmark(char *, int) {
  char *ret = nullptr;
  if (record_list != nullptr && record_list->type == record_end)
    ret = xstrdup(pulongest(record_list->insn_num));
  if (record_debug) {
    if (ret != nullptr)
      fprintf_unfiltered(kvt_stdlog, "record_get_bookmark returns %s\n", ret);
    else
      fprintf_unfiltered(kvt_stdlog, "record_get_bookmark returns NULL\n");
  }
  return reinterpret_cast<kvt_byte *>(ret);
}

void cmd_record_goto(char *arg, int from_tty);

// Accepts the number bare or in matching quotes, so '12' with its quotes and 12 lead to the same
// instruction, and leaves the search to cmd_record_goto.
void record_goto_bookmark(kvt_byte *bookmark, int from_tty) {
  std::string text = reinterpret_cast<char *>(bookmark);
  record_log(0, "record_goto_bookmark receives %s\n", text.c_str());
  if (!text.empty() && (text[0] == '\'' || text[0] == '"')) {
    // A lone quote has length 1 and would otherwise match itself as both the opening and the
    // closing one.
    if (text.size() < 2 || text.back() != text[0])
      error(_("Unbalanced quotes: %s"), text.c_str());
    text = text.substr(1, text.size() - 2);
  }
  cmd_record_goto(const_cast<char *>(text.c_str()), from_tty);
}

// Must run before the two layers are registered. The variants share open, close, wait, the
// watchpoint and the bookmark methods, and differ in how they resume and in where registers and
// memory come from.
void init_record_ops(void) {
  record_ops.to_shortname = "record";
  record_ops.to_longname = "Process record and replay target";
  record_ops.to_doc = "Log program while executing and replay execution from log.";
  record_ops.to_open = record_open;
  record_ops.to_close = record_close;
  record_ops.to_resume = record_resume;
  record_ops.to_wait = record_wait;
  record_ops.to_disconnect = record_disconnect;
  record_ops.to_detach = record_detach;
  record_ops.to_mourn_inferior = record_mourn_inferior;
  record_ops.to_kill = record_kill;
  record_ops.to_create_inferior = find_default_create_inferior;
  record_ops.to_store_registers = record_store_registers;
  record_ops.to_xfer_partial = record_xfer_partial;
  record_ops.to_insert_breakpoint = record_insert_breakpoint;
  record_ops.to_remove_breakpoint = record_remove_breakpoint;
  record_ops.to_stopped_by_watchpoint = record_stopped_by_watchpoint;
  record_ops.to_stopped_data_address = record_stopped_data_address;
  record_ops.to_can_execute_reverse = record_can_execute_reverse;
  record_ops.to_stratum = record_stratum;
  record_ops.to_get_bookmark = record_get_bookmark;
  record_ops.to_goto_bookmark = record_goto_bookmark;
  record_ops.to_magic = OPS_MAGIC;

  record_core_ops.to_shortname = "record-core";
  record_core_ops.to_longname = record_ops.to_longname;
  record_core_ops.to_doc = record_ops.to_doc;
  record_core_ops.to_open = record_open;
  record_core_ops.to_close = record_close;
  record_core_ops.to_resume = record_core_resume;
  record_core_ops.to_wait = record_wait;
  record_core_ops.to_kill = record_core_kill;
  record_core_ops.to_fetch_registers = record_core_fetch_registers;
  record_core_ops.to_prepare_to_store = record_core_prepare_to_store;
  record_core_ops.to_store_registers = record_core_store_registers;
  record_core_ops.to_xfer_partial = record_core_xfer_partial;
  record_core_ops.to_insert_breakpoint = record_core_insert_breakpoint;
  record_core_ops.to_remove_breakpoint = record_core_remove_breakpoint;
  record_core_ops.to_stopped_by_watchpoint = record_stopped_by_watchpoint;
  record_core_ops.to_stopped_data_address = record_stopped_data_address;
  record_core_ops.to_can_execute_reverse = record_can_execute_reverse;
  record_core_ops.to_has_execution = record_core_has_execution;
  record_core_ops.to_stratum = record_stratum;
  record_core_ops.to_get_bookmark = record_get_bookmark;
  record_core_ops.to_goto_bookmark = record_goto_bookmark;
  record_core_ops.to_magic = OPS_MAGIC;
}

// ---- Commands ----

void cmd_record_start(char *, int from_tty) { execute_command(const_cast<char *>("target record"), from_tty); }

// Cuts the log at the current position, which ends replay when execution goes forward; the next
// resume then records from here. The question is left out when the command does not come from the
// terminal.
void cmd_record_delete(char *, int from_tty) {
  if (!record_is_used()) {
    printf_unfiltered(_("Process record is not started.\n"));
    return;
  }
  if (!record_is_replay()) {
    printf_unfiltered(_("Already at end of record list.\n"));
    return;
  }
  if (!from_tty || query(_("Delete the log from this point forward and begin to record the "
                           "running message at current PC?")))
    record_list_release_following(record_list);
}

void cmd_record_stop(char *, int) {
  if (!record_is_used()) {
    printf_unfiltered(_("Process record is not started.\n"));
    return;
  }
  // Takes off whichever variant is on top. The program stays in the state of the current position.
  unpush_target(current_target.beneath);
  printf_unfiltered(_("Process record is stopped and all execution logs are deleted.\n"));
}

// The number of the end entry at or before the current position.
ULONGEST current_insn_num(void) {
  for (record_entry *p = record_list; p != nullptr; p = p->prev)
    if (p->type == record_end)
      return p->insn_num;
  return 0;
}

// Executes entries from the current position until ENTRY is reached.
void record_goto_insn(record_entry *entry, enum exec_direction_kind dir) {
  operation_disable disable;
  regcache *regcache = get_current_regcache();
  kvtarch *arch = get_regcache_arch(regcache);
  if (dir == EXEC_FORWARD) {
    // Moves first and then applies, so ENTRY is itself applied; from E1 in R1 E1 R2 E2, going to
    // E2 applies R2 and E2.
    while (record_list != entry && record_list->next != nullptr) {
      record_list = record_list->next;
      record_exec_insn(regcache, arch, record_list);
    }
  } else {
    // Applies first and then moves, so ENTRY is not undone; from E2, going to E1 undoes E2 and R2
    // and stops on E1.
    while (record_list != entry && record_list->prev != nullptr) {
      record_exec_insn(regcache, arch, record_list);
      record_list = record_list->prev;
    }
  }
}

// Targets are end entries, so the program always lands between two instructions. The keywords are
// compared by prefix, so "beginning" works like "begin".
void cmd_record_goto(char *arg, int) {
  if (arg == nullptr || *arg == '\0')
    error(_("Command requires an argument (insn number to go to)."));

  record_entry *p = nullptr;
  if (strncmp(arg, "start", 5) == 0 || strncmp(arg, "begin", 5) == 0) {
    // record_first is an end entry, so this finds it at once: "start" means the state before the
    // oldest logged instruction.
    for (p = &record_first; p != nullptr; p = p->next)
      if (p->type == record_end)
        break;
  } else if (strncmp(arg, "end", 3) == 0) {
    // Runs to the last link and then back to the closest end entry.
    for (p = record_list; p->next != nullptr; p = p->next) {
    }
    for (; p != nullptr; p = p->prev)
      if (p->type == record_end)
        break;
  } else {
    // Any integer expression will do. A number whose instruction was dropped from the log, or was
    // never recorded, is not found.
    ULONGEST target_insn = static_cast<ULONGEST>(parse_and_eval_long(arg));
    for (p = &record_first; p != nullptr; p = p->next)
      if (p->type == record_end && p->insn_num == target_insn)
        break;
  }

  if (p == nullptr)
    error(_("Target insn '%s' not found."), arg);
  if (p == record_list)
    error(_("Already at insn '%s'."), arg);
  // Instruction numbers grow along the log, so comparing them gives the direction.
  if (p->insn_num > current_insn_num()) {
    printf_filtered(_("Go forward to insn number %s\n"), pulongest(p->insn_num));
    record_goto_insn(p, EXEC_FORWARD);
  } else {
    printf_filtered(_("Go backward to insn number %s\n"), pulongest(p->insn_num));
    record_goto_insn(p, EXEC_REVERSE);
  }
  // The registers were swapped underneath the caches, so both the register and the frame cache are
  // out of date before the new location is printed.
  registers_changed();
  reinit_frame_cache();
  print_stack_frame(get_selected_frame(nullptr), 1, SRC_AND_LOC);
}

void info_record_command(char *, int) {
  if (!record_is_used()) {
    printf_filtered(_("target record is not active.\n"));
    printf_filtered(_("Max logged instructions is %d.\n"), insn_max());
    return;
  }
  if (record_is_replay())
    printf_filtered(_("Replay mode:\n"));
  else
    printf_filtered(_("Record mode:\n"));

  if (record_first.next != nullptr) {
    // The first end entry belongs to the oldest instruction, whose number is above 1 once older
    // ones were dropped.
    record_entry *p = record_first.next;
    while (p != nullptr && p->type != record_end)
      p = p->next;
    if (p != nullptr)
      printf_filtered(_("Lowest recorded instruction number is %s.\n"), pulongest(p->insn_num));
    if (record_is_replay())
      printf_filtered(_("Current instruction number is %s.\n"), pulongest(current_insn_num()));
    printf_filtered(_("Highest recorded instruction number is %s.\n"),
                    pulongest(record_insn_count));
    printf_filtered(_("Log contains %d instructions.\n"), record_insn_num);
  } else {
    printf_filtered(_("No instructions have been logged.\n"));
  }
  printf_filtered(_("Max logged instructions is %d.\n"), insn_max());
}

// Runs after the setting has changed. If 150 instructions are logged and the limit becomes 100,
// the 50 oldest are dropped; the count is lowered here because record_list_release_first does not
// do it.
void set_record_insn_max_num(char *, int, cmd_list_element *) {
  if (insn_max() == 0 || record_insn_num <= insn_max())
    return;
  while (record_insn_num > insn_max()) {
    record_list_release_first();
    record_insn_num--;
  }
}

void set_record_command(char *, int) {
  printf_unfiltered(_("\"set record\" must be followed by an apporpriate subcommand.\n"));
  help_list(set_record_cmdlist, "set record ", all_commands, kvt_stdout);
}

void show_record_command(char *, int from_tty) {
  cmd_show_list(show_record_cmdlist, from_tty, "");
}

void show_record_debug(ui_file *file, int, cmd_list_element *, const char *value) {
  fprintf_filtered(file, _("Debugging of process record target is %s.\n"), value);
}

// ---- The save file ----

void put_be(std::vector<kvt_byte> &out, ULONGEST v, int size) {
  for (int i = size - 1; i >= 0; i--)
    out.push_back(static_cast<kvt_byte>(v >> (8 * i)));
}

// The reverse of put_be. The caller makes sure that SIZE bytes can be read.
ULONGEST get_be(const kvt_byte *p, int size) {
  ULONGEST v = 0;
  for (int i = 0; i < size; i++)
    v = (v << 8) | p[i];
  return v;
}

// Writes the bytes of one entry at the end of OUT.
void encode_entry(std::vector<kvt_byte> &out, const record_entry *rec) {
  out.push_back(static_cast<kvt_byte>(rec->type));
  switch (rec->type) {
  case record_reg:
    record_log(0, "  Writing register %d (1 plus %lu plus %d bytes)\n", rec->num, 4UL,
               static_cast<int>(rec->val.size()));
    put_be(out, static_cast<ULONGEST>(rec->num), 4);
    out.insert(out.end(), rec->val.begin(), rec->val.end());
    break;
  case record_mem:
    record_log(0, "  Writing memory %s (1 plus %lu plus %lu plus %d bytes)\n",
               paddress(kvtarch_addr_bit(target_kvtarch), rec->addr), 8UL, 4UL, rec->len);
    put_be(out, static_cast<ULONGEST>(rec->len), 4);
    put_be(out, rec->addr, 8);
    out.insert(out.end(), rec->val.begin(), rec->val.end());
    break;
  case record_end:
    record_log(0, "  Writing record_end (1 + %lu + %lu bytes)\n", 4UL, 4UL);
    put_be(out, static_cast<ULONGEST>(rec->sigval), 4);
    // The file keeps the low 32 bits of the instruction number.
    put_be(out, rec->insn_num & 0xffffffffULL, 4);
    break;
  }
}

// Saves a core image of the program at the start of the log together with the log itself, and then
// returns to the old position. The program's state is moved through the whole log to do so. A
// record-core session is refused, as its short name differs.
void cmd_record_save(char *args, int) {
  if (strcmp(current_target.to_shortname, "record") != 0)
    error(_("This command can only be used with target 'record'.\n"
            "Use 'target record' first.\n"));

  std::string recfilename;
  if (args != nullptr && *args != '\0') {
    recfilename = args;
  } else {
    char buf[40];
    snprintf(buf, sizeof buf, "kvt_record.%d", ptid_get_pid(inferior_ptid));
    recfilename = buf;
  }
  record_log(0, "Saving execution log to core file '%s'\n", recfilename.c_str());

  oxl *obfd = create_gcore_oxl(recfilename.c_str());
  auto close_obfd = [&] {
    // The name is taken before closing, since obfd may not be used afterwards, and is freed
    // separately.
    char *name = const_cast<char *>(obfd->filename);
    bool ok = oxl_close(obfd);
    xfree(name);
    return ok;
  };

  // Remembered so that the position can be restored after the log has been walked in both
  // directions.
  record_entry *cur_record_list = record_list;
  regcache *regcache = get_current_regcache();
  kvtarch *arch = get_regcache_arch(regcache);
  kvt_exception e = kvt_catch(uiout, mask_all, [&] {
    operation_disable disable;

    // Back to the start of the log, which the core image shows.
    while (record_list != &record_first) {
      record_exec_insn(regcache, arch, record_list);
      if (record_list->prev != nullptr)
        record_list = record_list->prev;
    }

    // Starts with the 4-byte magic number. One instruction that changes a 4-byte register takes 1
    // + 4 + 4 for the register and 9 for its end entry, so the total is 4 + 9 + 9 = 22.
    ULONGEST save_size = 4;
    for (record_entry *p = record_first.next; p != nullptr; p = p->next) {
      switch (p->type) {
      case record_end:
        save_size += 1 + 4 + 4;
        break;
      case record_reg:
        save_size += 1 + 4 + p->val.size();
        break;
      case record_mem:
        save_size += 1 + 4 + 8 + p->val.size();
        break;
      }
    }

    oxl_section *osec =
        oxl_make_section_anyway_with_flags(obfd, "precord", SEC_HAS_CONTENTS | SEC_READONLY);
    if (osec == nullptr)
      error(_("Failed to create 'precord' section for corefile %s: %s"), recfilename.c_str(),
            oxl_errmsg(oxl_get_error()));
    // The size must be set before the core file is written, because the file's layout depends on
    // it; the contents are filled in later.
    oxl_set_section_size(obfd, osec, save_size);
    osec->vma = 0;
    osec->lma = 0;
    osec->alignment_power = 0;

    // Has to happen while the program stands at the start of the log, since the memory and
    // registers written here are the ones replay will begin from.
    write_gcore_file(obfd);

    std::vector<kvt_byte> out;
    out.reserve(save_size);
    record_log(0, "  Writing 4-byte magic cookie RECORD_FILE_MAGIC (0x%s)\n",
               phex_nz(RECORD_FILE_MAGIC, 4));
    put_be(out, RECORD_FILE_MAGIC, 4);

    // Forward to the end, each entry written before it is executed (so
    // the values written are those after the instruction).
    for (;;) {
      // Encoding comes before the swap: after it, the entry would hold the contents from before
      // the instruction. record_first is not written, as the reader has its own.
      if (record_list != &record_first)
        encode_entry(out, record_list);
      record_exec_insn(regcache, arch, record_list);
      if (record_list->next == nullptr)
        break;
      record_list = record_list->next;
    }

    if (!oxl_set_section_contents(obfd, osec, out.data(), 0, out.size()))
      error(_("Failed to write %d bytes to core file %s ('%s').\n"),
            static_cast<int>(out.size()), recfilename.c_str(), oxl_errmsg(oxl_get_error()));

    // Back to where the user was.
    while (record_list != cur_record_list) {
      record_exec_insn(regcache, arch, record_list);
      if (record_list->prev == nullptr)
        break;
      record_list = record_list->prev;
    }
  });
  if (e.reason < 0) {
    // An incomplete file is closed and removed, and the register cache dropped because the walk
    // may have moved the program, before the error goes on to the user.
    close_obfd();
    unlink(recfilename.c_str());
    registers_changed();
    throw_exception(e);
  }
  // Closing can fail as well, and the file is then removed instead of being reported as saved.
  if (!close_obfd()) {
    unlink(recfilename.c_str());
    error(_("Failed to write %d bytes to core file %s ('%s').\n"), 0, recfilename.c_str(),
          oxl_errmsg(oxl_get_error()));
  }
  registers_changed();
  printf_filtered(_("Saved core file %s with execution log.\n"), recfilename.c_str());
}

// Opening the core file first makes record_open take its core branch, which pushes record-core and
// reads the log.
void cmd_record_restore(char *args, int from_tty) {
  core_file_command(args, from_tty);
  record_open(args, from_tty);
}

} // namespace

// ---- For recording methods ----

int record_arch_list_add_reg(regcache *regcache, int regnum) {
  record_log(1, "Process record: add register num = %d to record list.\n", regnum);
  kvtarch *arch = get_regcache_arch(regcache);
  if (regnum < 0 || regnum >= kvtarch_num_regs(arch))
    return -1;
  record_entry *rec = new record_entry;
  rec->type = record_reg;
  rec->num = regnum;
  rec->val.resize(static_cast<size_t>(register_size(arch, regnum)));
  regcache_raw_read(regcache, regnum, rec->val.data());
  record_arch_list_add(rec);
  return 0;
}

// Saves LEN bytes at ADDR as they are now. Address 0 is reported as success without an entry; a
// negative length or unreadable memory gives -1 and leaves the list as it was.
int record_arch_list_add_mem(CORE_ADDR addr, int len) {
  record_log(1, "Process record: add mem addr = %s len = %d to record list.\n",
             paddress(kvtarch_addr_bit(target_kvtarch), addr), len);
  if (addr == 0)
    return 0;
  if (len < 0)
    return -1;
  record_entry *rec = new record_entry;
  rec->type = record_mem;
  rec->addr = addr;
  rec->len = len;
  rec->val.resize(static_cast<size_t>(len));
  if (target_read_memory(addr, rec->val.data(), len) != 0) {
    record_log(0, "Process record: error reading memory at addr = %s len = %d.\n",
               paddress(kvtarch_addr_bit(target_kvtarch), addr), len);
    // The entry was not added to the list yet, so releasing the list would not free it.
    delete rec;
    return -1;
  }
  record_arch_list_add(rec);
  return 0;
}

// Closes the instruction being built and must come after its register and memory entries, since
// the tail of the list becomes the position in the log.
int record_arch_list_add_end(void) {
  record_log(1, "Process record: add end to arch list.\n");
  record_entry *rec = new record_entry;
  rec->type = record_end;
  rec->sigval = TARGET_SIGNAL_0;
  // Increments first, so the first instruction recorded in a fresh log is number 1, and 0 is left
  // for record_first.
  rec->insn_num = ++record_insn_count;
  record_arch_list_add(rec);
  return 0;
}

// Drops the log but not its head, and sets position and counters back, so numbering starts again
// at 1.
void record_list_release_all(void) {
  record_list_release_following(&record_first);
  record_list = &record_first;
  record_first.prev = nullptr;
  record_first.next = nullptr;
  record_first.sigval = TARGET_SIGNAL_0;
  record_insn_num = 0;
  record_insn_count = 0;
}

int record_log_insn_num(void) { return record_insn_num; }

// Parses the bytes of a saved log into a separate list and attaches it only when all of it was
// valid, so a bad file leaves the log empty. The log must be empty beforehand. Every length is
// checked against the bytes left before it is used.
void record_read_log(const kvt_byte *data, ULONGEST size, kvtarch *arch, const char *filename) {
  if (record_first.next != nullptr)
    internal_error(KVT_MODULE, __LINE__, _("%s: Assertion `%s' failed."), __func__,
                   "record_first.next == NULL");
  auto bad_file = [&]() {
    error(_("Version mis-match or file format error in core file %s."), filename);
  };
  if (size < 4 || get_be(data, 4) != RECORD_FILE_MAGIC)
    bad_file();
  record_log(0, "  Reading 4-byte magic cookie RECORD_FILE_MAGIC (0x%s)\n",
             phex_nz(RECORD_FILE_MAGIC, 4));

  record_entry *head = nullptr;
  record_entry *tail = nullptr;
  int insn_num = 0;
  ULONGEST last_insn = 0;
  try {
    ULONGEST offset = 4;
    while (offset < size) {
      // The bytes left after the type byte. The loop condition guarantees at least that one byte,
      // so the subtraction cannot wrap.
      ULONGEST left = size - offset - 1;
      const kvt_byte *p = data + offset + 1;
      record_entry *rec = new record_entry;
      // Linked in before its fields are read, so that the handler below also frees an entry whose
      // data turns out to be bad.
      rec->prev = tail;
      if (tail != nullptr)
        tail->next = rec;
      else
        head = rec;
      tail = rec;
      switch (data[offset]) {
      case record_reg: {
        if (left < 4)
          bad_file();
        ULONGEST num = get_be(p, 4);
        // Checked while still unsigned, and before register_size is asked about it.
        if (num >= static_cast<ULONGEST>(kvtarch_num_regs(arch)))
          bad_file();
        ULONGEST n = static_cast<ULONGEST>(register_size(arch, static_cast<int>(num)));
        // The file does not store a size, so it comes from ARCH: for a 4-byte register the entry
        // needs 8 bytes after its type. Subtracting is fine here, as left is known to be at least
        // 4.
        if (left - 4 < n)
          bad_file();
        rec->type = record_reg;
        rec->num = static_cast<int>(num);
        rec->val.assign(p + 4, p + 4 + n);
        record_log(0, "  Reading register %d (1 plus %lu plus %d bytes)\n", rec->num, 4UL,
                   static_cast<int>(n));
        offset += 1 + 4 + n;
        break;
      }
      case record_mem: {
        if (left < 12)
          bad_file();
        ULONGEST len = get_be(p, 4);
        ULONGEST addr = get_be(p + 4, 8);
        // A value longer than the rest of the data, or an address above 32 bits, makes the file
        // invalid.
        if (left - 12 < len || addr > 0xffffffffULL)
          bad_file();
        rec->type = record_mem;
        rec->len = static_cast<int>(len);
        rec->addr = static_cast<CORE_ADDR>(addr);
        rec->val.assign(p + 12, p + 12 + len);
        record_log(0, "  Reading memory %s (1 plus %lu plus %lu plus %d bytes)\n",
                   paddress(kvtarch_addr_bit(arch), rec->addr), 8UL, 4UL, rec->len);
        offset += 1 + 12 + len;
        break;
      }
      case record_end: {
        if (left < 8)
          bad_file();
        rec->type = record_end;
        insn_num++;
        rec->sigval = static_cast<enum target_signal>(get_be(p, 4) & 0x7fffffff);
        rec->insn_num = get_be(p + 4, 4);
        // Ends up as the number of the newest instruction, so that recording and "info record"
        // carry on from it.
        last_insn = rec->insn_num;
        offset += 1 + 8;
        record_log(0, "  Reading record_end (1 + %lu + %lu bytes), offset == %s\n", 4UL, 4UL,
                   paddress(kvtarch_addr_bit(arch), offset));
        break;
      }
      default:
        error(_("Bad entry type in core file %s."), filename);
      }
    }
  } catch (...) {
    // The new list is not attached to record_first yet, so the walk back from the tail stops at
    // its own first entry.
    record_list_release(tail);
    throw;
  }

  record_first.next = head;
  if (head != nullptr)
    head->prev = &record_first;
  // The core image shows the program before the first logged instruction, so the position is the
  // head, and a log with entries starts out in replay mode.
  record_list = &record_first;
  // The two differ when old instructions were dropped before saving: a file with numbers 100 to
  // 150 gives a count of 51 and a newest number of 150.
  record_insn_num = insn_num;
  record_insn_count = last_insn;
}

void record_restore(oxl *core, const char *filename) {
  record_log(0, "Restoring recording from core file.\n");
  oxl_section *osec = oxl_get_section_by_name(core, "null0");
  record_log(0, "Find precord section %s.\n", osec != nullptr ? "succeeded" : "failed");
  if (osec == nullptr)
    return;
  // The section must lie in the file: its size comes from the file.
  file_ptr file_size = oxl_get_size(core);
  if (file_size < 0 || osec->size > static_cast<ULONGEST>(file_size))
    error(_("Version mis-match or file format error in core file %s."), filename);
  std::vector<kvt_byte> data(osec->size);
  if (!oxl_get_section_contents(core, osec, data.data(), 0, osec->size))
    error(_("Failed to read %d bytes from core file %s ('%s').\n"), static_cast<int>(osec->size),
          filename, oxl_errmsg(oxl_get_error()));
  record_read_log(data.data(), data.size(), target_kvtarch, filename);

  // A longer log raises the limit instead of losing instructions. It also keeps the condition
  // checked in record_check_insn_num, that the count never exceeds the limit.
  if (insn_max() != 0 && record_insn_num > insn_max()) {
    record_insn_max_num = static_cast<unsigned int>(record_insn_num);
    warning(_("Auto increase record/replay buffer limit to %d."), record_insn_num);
  }
  printf_filtered(_("Restored records from core file %s.\n"), filename);
  registers_changed();
  reinit_frame_cache();
  print_stack_frame(get_selected_frame(nullptr), 1, SRC_AND_LOC);
}

void _initialize_record(void) {
  // The tables must be filled before add_target sees them, since the names and open methods are
  // taken from there.
  init_record_ops();
  add_target(&record_ops);
  add_target(&record_core_ops);

  add_setshow_zinteger_cmd("record", no_class, &record_debug,
                           _("Set debugging of record/replay feature."),
                           _("Show debugging of record/replay feature."),
                           _("When enabled, debugging output for record/replay feature is "
                             "displayed."),
                           nullptr, show_record_debug, &setdebuglist, &showdebuglist);

  // Without a subcommand "record" runs cmd_record_start, which is the same as "target record". The
  // subcommands registered below go into record_cmdlist.
  cmd_list_element *c =
      add_prefix_cmd("record", class_obscure, cmd_record_start,
                     _("Abbreviated form of \"target record\" command."), &record_cmdlist,
                     "record ", 0, &cmdlist);
  set_cmd_completer(c, filename_completer);
  add_com_alias("rec", "record", class_obscure, 1);

  add_setshow_prefix_cmds("record", class_support, set_record_command, _("Set record options"),
                          &set_record_cmdlist, "set record ", show_record_command,
                          _("Show record options"), &show_record_cmdlist, "show record ");
  // The aliases are obscure, unlike the prefixes themselves.
  add_alias_cmd("rec", "record", class_obscure, 1, &setlist);
  add_alias_cmd("rec", "record", class_obscure, 1, &showlist);
  add_prefix_cmd("record", class_support, info_record_command, _("Info record options"),
                 &info_record_cmdlist, "info record ", 0, &infolist);
  add_alias_cmd("rec", "record", class_obscure, 1, &infolist);

  c = add_cmd("save", class_obscure, cmd_record_save,
              _("Save the execution log to a file.\n"
                "Argument is optional filename.\n"
                "Default filename is 'kvt_record.<process_id>'."),
              &record_cmdlist);
  set_cmd_completer(c, filename_completer);

  c = add_cmd("restore", class_obscure, cmd_record_restore,
              _("Restore the execution log from a file.\n"
                "Argument is filename.  File must be created with 'record save'."),
              &record_cmdlist);
  set_cmd_completer(c, filename_completer);

  add_cmd("delete", class_obscure, cmd_record_delete,
          _("Delete the rest of execution log and start recording it anew."), &record_cmdlist);
  add_alias_cmd("d", "delete", class_obscure, 1, &record_cmdlist);
  add_alias_cmd("del", "delete", class_obscure, 1, &record_cmdlist);

  add_cmd("stop", class_obscure, cmd_record_stop, _("Stop the record/replay target."),
          &record_cmdlist);
  add_alias_cmd("s", "stop", class_obscure, 1, &record_cmdlist);

  add_setshow_boolean_cmd("stop-at-limit", no_class, &record_stop_at_limit,
                          _("Set whether record/replay stops when record/replay buffer becomes "
                            "full."),
                          _("Show whether record/replay stops when record/replay buffer becomes "
                            "full."),
                          _("Default is ON.\n"
                            "When ON, if the record/replay buffer becomes full, ask user what "
                            "to do.\n"
                            "When OFF, if the record/replay buffer becomes full,\n"
                            "delete the oldest recorded instruction to make room for each new "
                            "one."),
                          nullptr, nullptr, &set_record_cmdlist, &show_record_cmdlist);
  // The setter hook runs after the variable is changed and trims the log to the new limit at once.
  add_setshow_uinteger_cmd("insn-number-max", no_class, &record_insn_max_num,
                           _("Set record/replay buffer limit."),
                           _("Show record/replay buffer limit."),
                           _("Set the maximum number of instructions to be stored in the\n"
                             "record/replay buffer.  Zero means unlimited.  Default is 200000."),
                           set_record_insn_max_num, nullptr, &set_record_cmdlist,
                           &show_record_cmdlist);

  // The same function serves bookmarks, which arrive through record_goto_bookmark.
  add_cmd("goto", class_obscure, cmd_record_goto,
          _("Restore the program to its state at instruction number N.\n"
            "Argument is instruction number, as shown by 'info record'."),
          &record_cmdlist);

  add_setshow_boolean_cmd("memory-query", no_class, &record_memory_query,
                          _("Set whether query if PREC cannot record memory change of next "
                            "instruction."),
                          _("Show whether query if PREC cannot record memory change of next "
                            "instruction."),
                          _("Default is OFF.\n"
                            "When ON, query if PREC cannot record memory change of next "
                            "instruction."),
                          nullptr, nullptr, &set_record_cmdlist, &show_record_cmdlist);
}
