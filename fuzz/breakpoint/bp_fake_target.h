// A process layer over a small fake memory for breakpoint tests: it counts
// the insertions, removals and memory writes that reach it, and a driver
// that applies a byte string as a sequence of breakpoint operations and
// checks the location list against that memory after each one.
#ifndef FUZZ_BREAKPOINT_BP_FAKE_TARGET_H
#define FUZZ_BREAKPOINT_BP_FAKE_TARGET_H

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kvt/arch/kvtarch.h"
#include "kvt/breakpoint/breakpoint.h"
#include "kvt/exceptions.h"
#include "fuzz/fake_process.h"
#include "kvt/top.h"

struct bp_fake_target : fake_process {
  // Memory from base, size bytes; original is what the program holds.
  CORE_ADDR base = 0x8000;
  std::vector<kvt_byte> mem, original;
  int inserts = 0, removes = 0, hw_inserts = 0, hw_removes = 0, writes = 0;
  // Answer of the hardware-breakpoint question: 0 none, negative too many.
  int hw_answer = 0;
  // Faults at the Nth memory write from now (1 the next one): an interrupt
  // that arrives during the write (the transfer's check raises it after
  // the bytes went), or an error before it, as from a lost line.  The
  // place of the write that failed is kept.
  int quit_after_write = 0, error_at_write = 0;
  CORE_ADDR failed_addr = 0;
  LONGEST failed_len = 0;

  static bp_fake_target *&current() {
    static bp_fake_target *t;
    return t;
  }

  static LONGEST xfer(target_ops *, enum target_object object, const char *, kvt_byte *readbuf,
                      const kvt_byte *writebuf, ULONGEST offset, LONGEST len) {
    bp_fake_target *f = current();
    if (object != TARGET_OBJECT_MEMORY)
      return -1;
    if (offset < f->base || offset >= f->base + f->mem.size())
      return 0;
    LONGEST n = std::min<LONGEST>(len, f->base + f->mem.size() - offset);
    if (readbuf != nullptr)
      memcpy(readbuf, &f->mem[offset - f->base], n);
    else {
      if (f->error_at_write > 0 && --f->error_at_write == 0) {
        f->failed_addr = offset;
        f->failed_len = n;
        error(_("Remote connection closed"));
      }
      memcpy(&f->mem[offset - f->base], writebuf, n);
      f->writes++;
      if (f->quit_after_write > 0 && --f->quit_after_write == 0)
        quit_flag = 1;
    }
    return n;
  }
  static int insert_bp(kvtarch *arch, bp_target_info *bp) {
    current()->inserts++;
    return memory_insert_breakpoint(arch, bp);
  }
  static int remove_bp(kvtarch *arch, bp_target_info *bp) {
    current()->removes++;
    return memory_remove_breakpoint(arch, bp);
  }
  static int insert_hw(kvtarch *, bp_target_info *) {
    current()->hw_inserts++;
    return 0;
  }
  static int remove_hw(kvtarch *, bp_target_info *) {
    current()->hw_removes++;
    return 0;
  }
  static int can_use_hw(int, int, int) { return current()->hw_answer; }

  // Pushes the layer with a process of one thread and SIZE bytes of
  // patterned memory.
  void start(size_t size = 0x100, int pid = 4242) {
    current() = this;
    mem.resize(size);
    for (size_t i = 0; i < size; i++)
      mem[i] = static_cast<kvt_byte>(i * 7 + 3);
    original = mem;
    init_ops("bpfake");
    ops.to_xfer_partial = xfer;
    ops.to_insert_breakpoint = insert_bp;
    ops.to_remove_breakpoint = remove_bp;
    ops.to_insert_hw_breakpoint = insert_hw;
    ops.to_remove_hw_breakpoint = remove_hw;
    ops.to_can_use_hw_breakpoint = can_use_hw;
    ops.to_has_all_memory = one;
    ops.to_has_memory = one;
    ops.to_has_stack = return_zero_ops;
    ops.to_has_registers = return_zero_ops;
    ops.to_has_execution = one;
    push(ptid_build(pid, 1, 0));
  }

  // Deletes every breakpoint, drops the process and pops the layer.
  void stop() {
    breakpoint *b, *tmp;
    ALL_BREAKPOINTS_SAFE(b, tmp)
    delete_breakpoint(b);
    pop();
    current() = nullptr;
  }

  // The breakpoint instruction the architecture plants at ADDR.
  static std::vector<kvt_byte> instruction(CORE_ADDR addr) {
    int len = 0;
    const kvt_byte *bp = kvtarch_breakpoint_from_pc(target_kvtarch, &addr, &len);
    return std::vector<kvt_byte>(bp, bp + len);
  }

  // What must hold after every step: reads see the program's bytes, and
  // the memory itself holds an instruction exactly where an inserted
  // software location is.  Returns a description of the first failure.
  std::string check() const {
    std::vector<kvt_byte> seen(mem.size());
    if (target_read_memory(base, seen.data(), static_cast<int>(seen.size())) != 0)
      return "read failed";
    if (seen != original)
      return "a read shows a planted instruction";
    std::vector<kvt_byte> expect = original;
    for (bp_location *bl : bp_locations) {
      if (!bl->inserted || bl->loc_type != bp_loc_software_breakpoint)
        continue;
      std::vector<kvt_byte> insn = instruction(bl->address);
      if (bl->target_info.placed_address < base ||
          bl->target_info.placed_address + insn.size() > base + mem.size())
        return "a location is inserted at " + std::to_string(bl->target_info.placed_address) +
               " for " + std::to_string(bl->address) + " owner " +
               std::to_string(bl->owner->number);
      for (size_t i = 0; i < insn.size(); i++)
        expect[bl->target_info.placed_address - base + i] = insn[i];
    }
    if (expect != mem)
      return "memory differs from the inserted locations";
    for (size_t i = 1; i < bp_locations.size(); i++)
      if (!bp_location_less(bp_locations[i - 1], bp_locations[i]))
        return "location list out of order";
    // The list holds exactly the breakpoints' locations.
    std::vector<bp_location *> owned;
    breakpoint *b;
    ALL_BREAKPOINTS(b)
    for (bp_location *l = b->loc; l != nullptr; l = l->next)
      owned.push_back(l);
    std::vector<bp_location *> listed = bp_locations;
    std::sort(owned.begin(), owned.end());
    std::sort(listed.begin(), listed.end());
    if (owned != listed)
      return "location list differs from the breakpoints' locations";
    return "";
  }
};

// Applies DATA as operations: create, tbreak, delete, enable, disable,
// disable one location, insert all, remove all.  Returns the first failed
// check, or "".
inline std::string bp_apply_operations(bp_fake_target &t, const uint8_t *data, size_t size) {
  auto command = [](const std::string &text) {
    std::string copy = text;
    kvt_catch(uiout, mask_all, [&] { execute_command(copy.data(), 0); });
  };
  bool inserted = false;
  for (size_t i = 0; i + 1 < size; i += 2) {
    unsigned op = data[i] % 8, arg = data[i + 1];
    CORE_ADDR addr = t.base + 4 * (arg % 24);
    int num = breakpoint_count - static_cast<int>(arg % 6);
    switch (op) {
    case 0:
      command("break *" + std::to_string(addr));
      break;
    case 1:
      command("tbreak *" + std::to_string(addr));
      break;
    case 2:
      command("delete " + std::to_string(num));
      break;
    case 3:
      command("enable " + std::to_string(num));
      break;
    case 4:
      command("disable " + std::to_string(num));
      break;
    case 5:
      command("break *" + std::to_string(addr) + " if 1");
      break;
    case 6:
      kvt_catch(uiout, mask_all, [] { insert_breakpoints(); });
      inserted = true;
      break;
    case 7:
      remove_breakpoints();
      inserted = false;
      break;
    }
    std::string failure = t.check();
    if (!failure.empty())
      return failure + " after operation " + std::to_string(i / 2);
    // Once inserted, every location that should be in is.
    if (inserted && op == 6)
      for (bp_location *bl : bp_locations)
        if (should_be_inserted(bl) && !bl->inserted)
          return "a location that should be inserted is not";
  }
  return "";
}

#endif
