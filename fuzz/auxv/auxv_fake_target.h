// A process layer that serves an auxiliary vector and a little memory (for
// the vector's string values), for the auxiliary-vector tests and fuzzer.
#ifndef FUZZ_AUXV_AUXV_FAKE_TARGET_H
#define FUZZ_AUXV_AUXV_FAKE_TARGET_H

#include <algorithm>
#include <cstring>
#include <vector>

#include "kvt/target/inferior.h"
#include "kvt/target/target.h"
#include "kvt/target/thread.h"

struct auxv_fake_target {
  target_ops ops{};
  std::vector<kvt_byte> auxv;
  // Memory from mem_base; reads elsewhere fail.
  CORE_ADDR mem_base = 0x1000;
  std::vector<kvt_byte> mem;
  // When set, the vector cannot be read.
  int fail = 0;

  static auxv_fake_target *&current() {
    static auxv_fake_target *t;
    return t;
  }

  static LONGEST xfer(target_ops *, enum target_object object, const char *, kvt_byte *readbuf,
                      const kvt_byte *writebuf, ULONGEST offset, LONGEST len) {
    auxv_fake_target *f = current();
    if (object == TARGET_OBJECT_AUXV) {
      if (f->fail || writebuf != nullptr)
        return -1;
      if (offset >= f->auxv.size())
        return 0;
      LONGEST n = std::min<LONGEST>(len, f->auxv.size() - offset);
      memcpy(readbuf, f->auxv.data() + offset, n);
      return n;
    }
    if (object != TARGET_OBJECT_MEMORY || readbuf == nullptr)
      return -1;
    if (offset < f->mem_base || offset >= f->mem_base + f->mem.size())
      return -1;
    LONGEST n = std::min<LONGEST>(len, f->mem_base + f->mem.size() - offset);
    memcpy(readbuf, &f->mem[offset - f->mem_base], n);
    return n;
  }
  static int one(target_ops *) { return 1; }
  static int alive(target_ops *, ptid_t) { return 1; }

  // Pushes the layer with a process of one thread.
  void start(int pid = 4343) {
    current() = this;
    ops.to_shortname = "auxvfake";
    ops.to_longname = "auxvfake";
    ops.to_doc = "";
    ops.to_stratum = process_stratum;
    ops.to_xfer_partial = xfer;
    ops.to_has_all_memory = one;
    ops.to_has_memory = one;
    ops.to_has_stack = one;
    ops.to_has_registers = return_zero_ops;
    ops.to_has_execution = return_zero_ops;
    ops.to_thread_alive = alive;
    ops.to_magic = OPS_MAGIC;
    push_target(&ops);
    inferior_appeared(current_inferior(), pid);
    add_thread_silent(ptid_build(pid, 1, 0));
    switch_to_thread(ptid_build(pid, 1, 0));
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

  // Appends a pair of little-endian 32-bit words.
  void pair(uint32_t tag, uint32_t val) {
    for (uint32_t w : {tag, val})
      for (int i = 0; i < 4; i++)
        auxv.push_back(static_cast<kvt_byte>(w >> (8 * i)));
  }
};

#endif
