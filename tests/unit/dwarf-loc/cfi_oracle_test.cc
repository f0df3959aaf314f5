// The call-frame unwinder against the simulator: each fixture runs one
// instruction at a time from its entry.  At every call the caller's sp, the
// return address and r4-r11 are recorded; at every instruction of the
// callee that its call-frame information covers, the caller's registers
// unwound through the frame chain (over registers and memory read from the
// simulator) must be the recorded ones.  The compiler describes no
// epilogue, so a function is checked up to and including the first
// instruction that gives its frame back (the one after which sp has risen),
// and not after it; a pop into argument registers alone (Thumb-1 moves a
// high register to a low one through the stack) gives nothing back.  A function that never returns (the start-up's, exit)
// need not keep its caller's registers: what is found in a call is
// reported only once that call has returned.  Optimised code may place an
// early exit that never sets up the frame after the epilogue; clang's
// call-frame information describes it as if the frame were set up, so it
// is skipped (and counted) while sp is still the one at entry.
#include "tests/unit/kvt/arm_sim_program.h"

#include <cstdio>
#include <string>
#include <vector>

#include "kvt/frame/blockframe.h"
#include "kvt/dwarf/dwarf2-frame.h"
#include "kvt/frame/frame-unwind.h"
#include "kvt/target/dcache.h"

namespace arm_test {
namespace {

// Whether the instruction at PC pops only r0-r3: a move through the stack,
// not a restore.
bool pops_only_argument_registers(SIM_DESC sd, uint32_t pc, bool thumb) {
  unsigned char b[4] = {};
  sim_read(sd, pc, b, 4);
  if (thumb) {
    unsigned insn = b[0] | b[1] << 8;
    return (insn & 0xff00) == 0xbc00 && (insn & 0xf0) == 0;
  }
  uint32_t insn = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
  if ((insn & 0x0fff0000) == 0x08bd0000) // ldmia sp!, {...}
    return (insn & 0xfff0) == 0;
  if ((insn & 0x0fff0fff) == 0x049d0004) // ldr rN, [sp], #4
    return ((insn >> 12) & 0xf) <= 3;
  return false;
}

// The address of the first instruction of [START, END) that gives a frame
// back (a pop of more than argument registers), END when there is none.
// Code placed after it is described by clang as if the frame were still
// set up, which is wrong on a path that never set it up (an early exit
// moved behind the epilogue).
uint32_t first_restore(SIM_DESC sd, uint32_t start, uint32_t end, bool thumb) {
  for (uint32_t pc = start; pc < end; pc += thumb ? 2 : 4) {
    unsigned char b[4] = {};
    sim_read(sd, pc, b, 4);
    uint32_t insn = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
    bool pop = thumb ? (insn & 0xfe00) == 0xbc00
                     : (insn & 0x0fff0000) == 0x08bd0000 || (insn & 0x0fff0fff) == 0x049d0004;
    if (pop && !pops_only_argument_registers(sd, pc, thumb))
      return pc;
  }
  return end;
}

// A live call: where its function lies, and what its caller had.
struct call_record {
  CORE_ADDR start, end;
  uint32_t sp, ra;
  uint32_t regs[12];
  // Cleared once the function has begun to give its frame back.
  bool checking;
  // Mismatches found in this call, reported when it returns.
  std::vector<std::string> pending;
};

struct oracle_result {
  long steps = 0;
  long checked = 0;
  long other_unwinder = 0;
  // Instructions of an early exit behind the epilogue, run without a
  // frame: clang describes them as if the frame were there.
  long undescribed = 0;
  std::vector<std::string> failures;
};

class CfiOracle : public ::testing::Test {
protected:
  static void SetUpTestSuite() { start_shell(); }
};

oracle_result run_oracle(const std::string &file, long limit) {
  oracle_result result;
  SimProgram program(file);
  if (program.sd == nullptr)
    return result;
  SIM_DESC sd = program.sd;

  auto fail = [&](CORE_ADDR pc, call_record &c, const std::string &what) {
    if (c.pending.size() >= 10)
      return;
    char buf[200];
    snprintf(buf, sizeof buf, "%s: at pc 0x%lx (function at 0x%lx, called from 0x%x): %s",
             file.c_str(), static_cast<unsigned long>(pc), static_cast<unsigned long>(c.start),
             c.ra, what.c_str());
    c.pending.push_back(buf);
  };

  std::vector<call_record> calls;
  for (; result.steps < limit; result.steps++) {
    // The simulator moved on behind the debugger's back.
    registers_changed();
    target_dcache_invalidate();
    uint32_t pc = sim_reg(sd, ARM_PC_REGNUM);
    uint32_t sp = sim_reg(sd, ARM_SP_REGNUM);

    // Calls returned from: sp is back above the frame, or at the return
    // address with the caller's sp.
    while (!calls.empty() &&
           (sp > calls.back().sp || (sp == calls.back().sp && pc == calls.back().ra))) {
      for (const std::string &p : calls.back().pending)
        if (result.failures.size() < 20)
          result.failures.push_back(p);
      calls.pop_back();
    }

    CORE_ADDR start = 0, end = 0;
    bool at_start = find_pc_partial_function(pc, nullptr, &start, &end) && start == pc;
    uint32_t lr = sim_reg(sd, ARM_LR_REGNUM) & ~1u;
    if (at_start && !calls.empty() && lr == calls.back().ra && sp == calls.back().sp &&
        (pc < calls.back().start || pc >= calls.back().end)) {
      // A tail call: the new function returns to the same caller, which
      // expects the same registers back.
      calls.back().start = start;
      calls.back().end = end;
      calls.back().checking = true;
    } else if (at_start) {
      // A call, direct or through a helper that branches to the function
      // with the return address already in lr.
      call_record c{start, end, sp, lr, {}, true, {}};
      for (int r = 4; r <= 11; r++)
        c.regs[r] = sim_reg(sd, r);
      calls.push_back(c);
    }

    if (!calls.empty() && calls.back().checking && pc >= calls.back().start &&
        pc < calls.back().end && sp == calls.back().sp &&
        pc > first_restore(sd, calls.back().start, calls.back().end,
                           (sim_reg(sd, ARM_PS_REGNUM) & 0x20) != 0)) {
      result.undescribed++;
    } else if (!calls.empty() && calls.back().checking && pc >= calls.back().start &&
        pc < calls.back().end) {
      call_record &c = calls.back();
      std::string mismatch;
      std::string err = error_of([&] {
        frame_record *frame = get_current_frame();
        // The function's own frame, under those of the calls inlined into it.
        while (get_frame_type(frame) == INLINE_FRAME && get_prev_frame_1(frame) != nullptr)
          frame = get_prev_frame_1(frame);
        // Only what the call-frame information covers is this test's.
        get_frame_id(frame);
        if (!frame_unwinder_is(frame, &dwarf2_frame_unwind)) {
          result.other_unwinder++;
          return;
        }
        result.checked++;
        char text[120];
        ULONGEST got_pc = frame_unwind_register_unsigned(frame, ARM_PC_REGNUM);
        ULONGEST got_sp = frame_unwind_register_unsigned(frame, ARM_SP_REGNUM);
        if (got_pc != c.ra || got_sp != c.sp) {
          snprintf(text, sizeof text, "caller pc 0x%llx sp 0x%llx, expected pc 0x%x sp 0x%x",
                   static_cast<unsigned long long>(got_pc),
                   static_cast<unsigned long long>(got_sp), c.ra, c.sp);
          mismatch = text;
          return;
        }
        for (int r = 4; r <= 11 && mismatch.empty(); r++) {
          ULONGEST got = frame_unwind_register_unsigned(frame, r);
          if (got != c.regs[r]) {
            snprintf(text, sizeof text, "caller r%d 0x%llx, expected 0x%x", r,
                     static_cast<unsigned long long>(got), c.regs[r]);
            mismatch = text;
          }
        }
        // And the chain itself: the caller's frame stands at that pc.
        frame_record *caller = get_prev_frame(frame);
        if (mismatch.empty() && caller != nullptr && get_frame_pc(caller) != c.ra) {
          snprintf(text, sizeof text, "caller frame at pc 0x%lx",
                   static_cast<unsigned long>(get_frame_pc(caller)));
          mismatch = text;
        }
      });
      if (!err.empty())
        mismatch = "error: " + err;
      if (!mismatch.empty())
        fail(pc, c, mismatch);
    }

    bool moves_only = pops_only_argument_registers(
        sd, pc, (sim_reg(sd, ARM_PS_REGNUM) & 0x20) != 0);
    if (!program.step(pc))
      break;
    uint32_t new_pc = sim_reg(sd, ARM_PC_REGNUM);
    // The frame is being given back: what comes after is not described.
    if (!calls.empty() && sim_reg(sd, ARM_SP_REGNUM) > sp && !moves_only &&
        new_pc >= calls.back().start && new_pc < calls.back().end)
      calls.back().checking = false;
  }
  return result;
}

TEST_F(CfiOracle, UnwoundCallersMatchTheSimulatorAtEveryInstruction) {
  const char *programs[] = {
      "elf/frames-arm4t.elf", "elf/frames-thumb4t.elf", "elf/frames-arm4t-O2.elf",
      "elf/ops-arm4t.elf",    "elf/ops-thumb4t.elf",    "elf/ops-arm4t-O2.elf",
      "elf/ops-thumb4t-O2.elf", "elf/cxx-arm4t.elf",    "elf/cxx-thumb4t.elf",
      "elf/cxx-arm4t-O2.elf",
      // Optimised code in both states, with tail calls, inlined copies and
      // a call that never returns.
      "opt/opt-arm5te-O2.elf", "opt/opt-thumb5te-O2.elf", "opt/opt-arm4t-O1.elf",
      "opt/opt-thumb4t-O1.elf", "opt/optxx-arm5te-O2.elf", "opt/optxx-thumb5te-O1.elf",
  };
  long total = 0;
  for (const char *p : programs) {
    oracle_result r = run_oracle(p, 400000);
    for (const std::string &failure : r.failures)
      ADD_FAILURE() << failure;
    // Every program ran to its end, with most of its instructions checked.
    EXPECT_LT(r.steps, 400000) << p;
    EXPECT_GT(r.checked, r.steps / 2) << p << ": " << r.checked << " of " << r.steps;
    printf("%s: %ld instructions, %ld frames checked, %ld of other unwinders, %ld in early "
           "exits behind an epilogue\n",
           p, r.steps, r.checked, r.other_unwinder, r.undescribed);
    total += r.checked;
  }
  printf("%ld frames checked\n", total);
  run("file");
}

} // namespace
} // namespace arm_test
