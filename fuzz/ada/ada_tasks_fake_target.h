// A process layer over a stopped program whose memory from mem_base is a
// byte block (the Ada run time's task data); other addresses fall through
// to the executable's sections unless ALL_MEMORY is set, and the range
// from unreadable_start to unreadable_end cannot be read.  For the
// task-list tests and fuzzer.
#ifndef FUZZ_ADA_ADA_TASKS_FAKE_TARGET_H
#define FUZZ_ADA_ADA_TASKS_FAKE_TARGET_H

#include <algorithm>
#include <cstring>
#include <vector>

#include "kvt/target/inferior.h"
#include "kvt/target/target.h"
#include "kvt/target/thread.h"

struct ada_tasks_fake_target {
  target_ops ops{};
  CORE_ADDR mem_base = 0;
  std::vector<kvt_byte> mem;
  CORE_ADDR unreadable_start = 0, unreadable_end = 0;
  int all_memory = 0;
  // The reads served from the block.
  int reads = 0;

  static ada_tasks_fake_target *&current() {
    static ada_tasks_fake_target *t;
    return t;
  }

  static LONGEST xfer(target_ops *, enum target_object object, const char *, kvt_byte *readbuf,
                      const kvt_byte *writebuf, ULONGEST offset, LONGEST len) {
    ada_tasks_fake_target *f = current();
    if (object != TARGET_OBJECT_MEMORY || readbuf == nullptr || writebuf != nullptr)
      return -1;
    if (offset < f->unreadable_end && offset + len > f->unreadable_start)
      return -1;
    if (offset < f->mem_base || offset >= f->mem_base + f->mem.size())
      return -1;
    f->reads++;
    LONGEST n = std::min<LONGEST>(len, f->mem_base + f->mem.size() - offset);
    memcpy(readbuf, &f->mem[offset - f->mem_base], n);
    return n;
  }
  static int one(target_ops *) { return 1; }
  static int has_all_memory(target_ops *) { return current()->all_memory; }
  static int alive(target_ops *, ptid_t) { return 1; }

  // Pushes the layer with a process whose one thread is THREAD.
  void start(ptid_t thread) {
    current() = this;
    ops.to_shortname = "adatasksfake";
    ops.to_longname = "adatasksfake";
    ops.to_doc = "";
    ops.to_stratum = process_stratum;
    ops.to_xfer_partial = xfer;
    ops.to_has_all_memory = has_all_memory;
    ops.to_has_memory = one;
    ops.to_has_stack = one;
    ops.to_has_registers = return_zero_ops;
    ops.to_has_execution = one;
    ops.to_thread_alive = alive;
    ops.to_magic = OPS_MAGIC;
    push_target(&ops);
    inferior_appeared(current_inferior(), thread.pid);
    add_thread_silent(thread);
    switch_to_thread(thread);
  }

  void stop() {
    int pid = inferior_ptid.pid;
    switch_to_thread(null_ptid);
    if (pid != 0)
      exit_inferior_silent(pid);
    if (target_is_pushed(&ops))
      unpush_target(&ops);
    current() = nullptr;
  }
};

#endif
