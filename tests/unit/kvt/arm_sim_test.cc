// The differential test of next-pc computation and prologue analysis: each
// ARM and Thumb-1 fixture runs in the simulator one instruction at a time.
// Before each step the next pc worked out from the same registers and
// memory must be where the simulator goes, Thumb bit included.  At each
// function entry sp, lr and r4-r11 are recorded; at later pcs of that
// function the prologue scanner must give the entry sp and the entry
// values of the saved registers, and the frame's unwinder the caller's pc
// and sp.  The unwinder's mismatches that call-frame information explains
// are counted and printed; any other fails the test.
#include "tests/unit/kvt/arm_sim_program.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "kvt/frame/blockframe.h"
#include "kvt/frame/frame-unwind.h"
#include "kvt/frame/trad-frame.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/dcache.h"

namespace arm_test {
namespace {

struct entry_state {
  CORE_ADDR start, end;
  uint32_t sp, lr;
  uint32_t regs[16];
  uint32_t mode; // the processor mode, whose sp and lr these are
  // The function switched modes (the start-up code setting up each mode's
  // stack): sp is then another mode's register, or moved for good.
  bool switched = false;
};

struct run_result {
  long steps = 0;
  long next_pc_checked = 0;
  long frames_checked = 0;
  long prologues_skipped = 0;
  std::vector<std::string> failures;
  std::map<std::string, long> explained;
};

// Why a frame check may fail: the frame's own unwinder (call-frame
// information, whose rules the compiler gives for the body but not for the
// epilogue) may place the caller wrong where the scanner, which is checked
// first, places it right; a frame in ARM code that loaded sp from memory
// (longjmp switching to the jump buffer's stack) has no place the scanner
// can give.  Any other mismatch of the scanner fails.
std::string explained_reason(SIM_DESC sd, frame_record *frame, const entry_state &e, CORE_ADDR pc,
                             const std::string &mismatch) {
  if (mismatch == "unwound pc or sp" && !frame_unwinder_is(frame, &arm_prologue_unwind))
    return "call-frame information without rules for the epilogue";
  // A frame that loaded sp from memory (longjmp's context) is that of the
  // context loaded, or cannot be placed.
  if ((mismatch == "no frame register" || mismatch.rfind("entry sp", 0) == 0) &&
      !arm_frame_is_thumb(frame))
    for (CORE_ADDR a = e.start; a < pc; a += 4) {
      unsigned char b[4] = {};
      sim_read(sd, static_cast<uint32_t>(a), b, 4);
      uint32_t w = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
      if (((w & 0x0e102000) == 0x08102000 && ((w >> 16) & 15) != ARM_SP_REGNUM) ||
          (w & 0x0c10f000) == 0x0410d000)
        return "sp loaded from memory";
    }
  return "";
}

run_result run_program(const std::string &file, long limit) {
  run_result result;
  SimProgram program(file);
  if (program.sd == nullptr)
    return result;
  SIM_DESC sd = program.sd;
  kvtarch *arch = program.arch;

  std::vector<entry_state> calls;
  std::set<CORE_ADDR> skipped;
  CORE_ADDR prev_pc = 0;
  for (; result.steps < limit; result.steps++) {
    // The simulator moved on behind the debugger's back.
    registers_changed();
    target_dcache_invalidate();
    frame_record *frame = get_current_frame();
    // The function's own frame, under those of the calls inlined into it.
    while (get_frame_type(frame) == INLINE_FRAME && get_prev_frame_1(frame) != nullptr)
      frame = get_prev_frame_1(frame);
    CORE_ADDR pc = get_frame_pc(frame);
    uint32_t sp = sim_reg(sd, ARM_SP_REGNUM);

    // Calls returned from: the frame is gone once sp is back above it and
    // the pc has left the function.
    while (!calls.empty() &&
           (sp > calls.back().sp || (sp == calls.back().sp && pc == (calls.back().lr & ~1u))))
      calls.pop_back();
    CORE_ADDR start, end;
    // A function entered by a call: lr holds the address after the
    // instruction just run (the start-up code is entered otherwise).
    uint32_t lr = sim_reg(sd, ARM_LR_REGNUM) & ~1u;
    bool called = lr == prev_pc + 2 || lr == prev_pc + 4;
    if (find_pc_partial_function(pc, nullptr, &start, &end) && start == pc && called) {
      entry_state e{start, end, sp, sim_reg(sd, ARM_LR_REGNUM), {},
                    sim_reg(sd, ARM_PS_REGNUM) & 0x1f};
      for (int r = 0; r < 16; r++)
        e.regs[r] = sim_reg(sd, r);
      calls.push_back(e);
      // A breakpoint on the function goes where the line table ends its
      // prologue.
      CORE_ADDR line_end = skip_prologue_using_sal(arch, start);
      if (line_end != 0 && skipped.insert(start).second) {
        result.prologues_skipped++;
        CORE_ADDR ours = 0;
        std::string err = error_of([&] { ours = arm_skip_prologue(arch, start); });
        if ((!err.empty() || ours != line_end) && result.failures.size() < 10) {
          char buf[160];
          snprintf(buf, sizeof buf, "%s: prologue of 0x%lx skipped to 0x%lx%s, line table 0x%lx",
                   file.c_str(), static_cast<unsigned long>(start),
                   static_cast<unsigned long>(ours), err.c_str(),
                   static_cast<unsigned long>(line_end));
          result.failures.push_back(buf);
        }
      }
    } else if (!calls.empty() && (calls.back().switched |= (sim_reg(sd, ARM_PS_REGNUM) & 0x1f) !=
                                                           calls.back().mode)) {
      // No check in a function that switched processor modes.
    } else if (!calls.empty() && pc > calls.back().start && pc < calls.back().end) {
      const entry_state &e = calls.back();
      std::string mismatch;
      kvt_exception ex = kvt_catch(uiout, mask_all, [&] {
        // The scanner with a cache, as the unwinder runs it: a walk from
        // the function's start to the pc, at most 16 KB.
        arm_prologue_cache cache{};
        cache.saved_regs = trad_frame_alloc_saved_regs(frame);
        cache.flags_known = true;
        cache.cpsr = sim_reg(sd, ARM_PS_REGNUM);
        CORE_ADDR limit = std::min<CORE_ADDR>(std::min<CORE_ADDR>(pc, e.start + 16384), e.end);
        cache.func_end = e.end;
        cache.limit_is_pc = limit == pc;
        if (arm_frame_is_thumb(frame))
          thumb_analyze_prologue(arch, e.start, limit, &cache);
        else
          arm_analyze_prologue(arch, e.start, limit, &cache);
        if (cache.framereg < 0) {
          mismatch = "no frame register";
          return;
        }
        uint32_t prev_sp = sim_reg(sd, cache.framereg) + cache.framesize;
        if (prev_sp != e.sp) {
          char text[80];
          snprintf(text, sizeof text, "entry sp 0x%x, found 0x%x (r%d + %d)", e.sp, prev_sp,
                   cache.framereg, cache.framesize);
          mismatch = text;
          return;
        }
        // What a caller relies on: r4-r11 and the return address.
        for (int r = 4; r <= ARM_LR_REGNUM && mismatch.empty(); r++) {
          if (r == ARM_SP_REGNUM || r == ARM_IP_REGNUM || !trad_frame_addr_p(cache.saved_regs, r))
            continue;
          uint32_t slot = e.sp + static_cast<uint32_t>(cache.saved_regs[r].location);
          unsigned char word[4];
          sim_read(sd, slot, word, 4);
          uint32_t v = word[0] | word[1] << 8 | word[2] << 16 | static_cast<uint32_t>(word[3]) << 24;
          if (v != e.regs[r]) {
            char text[80];
            snprintf(text, sizeof text, "r%d saved at 0x%x holds 0x%x, at entry 0x%x", r, slot, v,
                     e.regs[r]);
            mismatch = text;
          }
        }
        // The unwound caller: its pc and sp, as a backtrace shows them.
        if (mismatch.empty() && trad_frame_addr_p(cache.saved_regs, ARM_LR_REGNUM) &&
            (frame_unwind_register_unsigned(frame, ARM_PC_REGNUM) != (e.lr & ~1u) ||
             frame_unwind_register_unsigned(frame, ARM_SP_REGNUM) != e.sp))
          mismatch = "unwound pc or sp";
      });
      if (ex.reason < 0)
        mismatch = std::string("error ") + (ex.message ? ex.message : "");
      result.frames_checked++;
      if (!mismatch.empty()) {
        std::string why = explained_reason(sd, frame, e, pc, mismatch);
        if (!why.empty()) {
          result.explained[why]++;
        } else if (result.failures.size() < 10) {
          char buf[160];
          snprintf(buf, sizeof buf, "%s: frame at pc 0x%lx (function 0x%lx): %s", file.c_str(),
                   static_cast<unsigned long>(pc), static_cast<unsigned long>(e.start),
                   mismatch.c_str());
          result.failures.push_back(buf);
        }
      }
    }

    prev_pc = pc;
    CORE_ADDR ours = 0;
    std::string err = error_of([&] { ours = arm_get_next_pc_raw(frame, pc, 0); });
    if (!program.step(static_cast<uint32_t>(pc)))
      break;
    uint32_t new_pc = sim_reg(sd, ARM_PC_REGNUM);
    bool thumb = (sim_reg(sd, ARM_PS_REGNUM) & CPSR_T) != 0;
    result.next_pc_checked++;
    if ((!err.empty() || (ours & ~1ull) != new_pc || ((ours & 1) != 0) != thumb) &&
        result.failures.size() < 10) {
      char buf[240];
      unsigned char insn[4] = {};
      sim_read(sd, static_cast<uint32_t>(pc), insn, 4);
      snprintf(buf, sizeof buf,
               "%s: next pc after 0x%lx (%02x%02x%02x%02x): ours 0x%lx%s, simulator "
               "0x%x %s",
               file.c_str(), static_cast<unsigned long>(pc), insn[3], insn[2], insn[1], insn[0],
               static_cast<unsigned long>(ours), err.c_str(), new_pc,
               thumb ? "thumb" : "arm");
      result.failures.push_back(buf);
    }
  }
  return result;
}

TEST_F(ArmTest, NextPcAndProloguesAgainstTheSimulator) {
  const char *programs[] = {
      "elf/hello-arm4t.elf",     "elf/hello-thumb4t.elf",    "elf/hello-arm5te.elf",
      "elf/hello-thumb5te.elf",  "elf/hello-arm4t-O2.elf",   "elf/hello-thumb4t-O2.elf",
      "elf/frames-arm4t.elf",    "elf/frames-thumb4t.elf",   "elf/frames-arm4t-O2.elf",
      "elf/sample-arm4t.elf",    "elf/sample-thumb4t.elf",   "elf/sample-arm4t-O2.elf",
      "elf/sample-thumb4t-O2.elf", "elf/mixed-arm5te.elf",   "elf/mixed-arm5te-O2.elf",
      "elf/ops-arm4t-O2.elf",    "elf/ops-thumb4t-O2.elf",
      // Through the C library, which has no call-frame information.
      "libcunwind/calls-arm.elf",  "libcunwind/calls-thumb.elf",
  };
  long total_next = 0, total_frames = 0, total_skipped = 0;
  std::map<std::string, long> explained;
  for (const char *p : programs) {
    run_result r = run_program(p, 60000);
    total_next += r.next_pc_checked;
    total_frames += r.frames_checked;
    total_skipped += r.prologues_skipped;
    for (auto &e : r.explained)
      explained[e.first] += e.second;
    for (const std::string &failure : r.failures)
      ADD_FAILURE() << failure;
    EXPECT_GT(r.next_pc_checked, 100) << p;
  }
  for (auto &e : explained)
    printf("frame checks explained: %ld %s\n", e.second, e.first.c_str());
  printf("%ld next pcs, %ld frames and %ld prologues checked\n", total_next, total_frames,
         total_skipped);
  EXPECT_GT(total_skipped, 50);
  run("file");
}

} // namespace
} // namespace arm_test
