// A process layer that serves an auxiliary vector and a little memory (for
// the vector's string values), for the auxiliary-vector tests and fuzzer.
#ifndef FUZZ_AUXV_AUXV_FAKE_TARGET_H
#define FUZZ_AUXV_AUXV_FAKE_TARGET_H

#include <algorithm>
#include <cstring>
#include <vector>

#include "fuzz/fake_process.h"

struct auxv_fake_target : fake_process {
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

  // Pushes the layer with a process of one thread.
  void start(int pid = 4343) {
    current() = this;
    init_ops("auxvfake");
    ops.to_xfer_partial = xfer;
    ops.to_has_all_memory = one;
    ops.to_has_memory = one;
    ops.to_has_stack = one;
    ops.to_has_registers = return_zero_ops;
    ops.to_has_execution = return_zero_ops;
    push(ptid_build(pid, 1, 0));
  }

  void stop() {
    pop();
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
