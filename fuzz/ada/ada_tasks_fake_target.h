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

#include "fuzz/fake_process.h"

struct ada_tasks_fake_target : fake_process {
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
  static int has_all_memory(target_ops *) { return current()->all_memory; }

  // Pushes the layer with a process whose one thread is THREAD.
  void start(ptid_t thread) {
    current() = this;
    init_ops("adatasksfake");
    ops.to_xfer_partial = xfer;
    ops.to_has_all_memory = has_all_memory;
    ops.to_has_memory = one;
    ops.to_has_stack = one;
    ops.to_has_registers = return_zero_ops;
    ops.to_has_execution = one;
    push(thread);
  }

  void stop() {
    pop();
    current() = nullptr;
  }
};

#endif
