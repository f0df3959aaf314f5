// A process-stratum layer of a test program's own, as the fuzz targets and
// tests that stand in for a live process set it up, push and pop it.
#ifndef FUZZ_KVT_PROCESS_LAYER_H
#define FUZZ_KVT_PROCESS_LAYER_H

#include "kvt/arch/regcache.h"
#include "kvt/frame/inline-frame.h"
#include "kvt/target/inferior.h"
#include "kvt/target/target.h"
#include "kvt/target/thread.h"

// Names OPS and gives it a live process's memory, stack, registers and
// execution; what it reads and writes is the caller's to set.
inline void init_live_process_layer(target_ops &ops, const char *shortname, const char *longname) {
  ops.to_shortname = shortname;
  ops.to_longname = longname;
  ops.to_stratum = process_stratum;
  ops.to_magic = OPS_MAGIC;
  ops.to_has_all_memory = return_zero_ops;
  ops.to_has_memory = [](target_ops *) { return 1; };
  ops.to_has_stack = [](target_ops *) { return 1; };
  ops.to_has_registers = [](target_ops *) { return 1; };
  ops.to_has_execution = [](target_ops *) { return 1; };
}

// Whether a transfer of OBJECT reads or writes memory, in any of its views.
inline bool is_memory_object(enum target_object object) {
  return object == TARGET_OBJECT_MEMORY || object == TARGET_OBJECT_STACK_MEMORY ||
         object == TARGET_OBJECT_RAW_MEMORY;
}

// Pushes OPS with a process of its own (pid 1, one thread) selected.
inline void push_live_process(target_ops &ops) {
  push_target(&ops);
  inferior_appeared(current_inferior(), 1);
  add_thread_silent(ptid_build(1, 1, 0));
  switch_to_thread(ptid_build(1, 1, 0));
}

// Undoes push_live_process: every layer popped, the process gone, and no
// register or inline-frame state left of it.
inline void pop_live_process(void) {
  clear_inline_frame_state(minus_one_ptid);
  pop_all_targets(0);
  switch_to_thread(null_ptid);
  exit_inferior_silent(1);
  registers_changed();
}

#endif
