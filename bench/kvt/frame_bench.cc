// The frame chain alone: a fresh chain over a frame-pointer walk of N
// frames in a memory image, each frame found again by its identity as a
// value held in one of its registers would find it (aim: under 1 us a
// frame, linear in N).
#include <benchmark/benchmark.h>

#include <vector>

#include "fuzz/kvt/batch_shell.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/arch/regcache.h"
#include "kvt/frame/frame-unwind.h"
#include "kvt/frame/frame.h"
#include "kvt/arch/arch-utils.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/arch/regcache.h"
#include "kvt/arch/reggroups.h"
#include "kvt/format.h"
#include "kvt/frame/frame.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target.h"
#include "kvt/target/thread.h"
#include "kvt/value/value.h"
#include "kvt/frame/trad-frame.h"
#include "kvt/target/inferior.h"
#include "kvt/target/target.h"
#include "kvt/target/thread.h"
#include "kvt/top.h"
#include "kvt/ui-file.h"
#include "oxl/oxl.h"

namespace {

// Builds a synthetic stack in a host vector, serves it through a process-stratum target layer and
// unwinds it with an unwinder put in front of the ARM architecture's own. start lays out the image
// and the innermost registers; the walk reads both back through the layer's callbacks, and
// chain_cache turns each frame's fp into an identity and the places of its caller's registers.
// memory, regs and bench_arch are shared by all of this, so start must run before a frame is asked
// for.
enum { FP = 11, SP = 13, PC = 15, NUM_REGS = 26 };
constexpr CORE_ADDR STACK_BASE = 0x100000;

std::vector<unsigned char> memory;
unsigned char regs[NUM_REGS][16];
kvtarch *bench_arch;

// In a frame whose fp is F: the caller's fp at F, its pc at F+4.
trad_frame_cache *chain_cache(frame_record *this_frame, void **this_cache) {
  // The identity and register callbacks share this slot, so a frame's memory is read for whichever
  // comes first and the other reuses the result.
  if (*this_cache != nullptr)
    return static_cast<trad_frame_cache *>(*this_cache);
  trad_frame_cache *cache = trad_frame_cache_zalloc(this_frame);
  *this_cache = cache;
  CORE_ADDR fp = get_frame_register_unsigned(this_frame, FP);
  // A saved fp of zero marks the outermost frame. With 1,000 frames that is the one at 0x100000 +
  // 16 * 999 = 0x103e70. The others are told apart by their fp, which differs in each frame.
  if (get_frame_memory_unsigned(this_frame, fp, 4) != 0)
    trad_frame_set_id(cache, frame_id_build(fp, get_frame_pc(this_frame)));
  else
    trad_frame_set_id(cache, outer_frame_id);
  trad_frame_set_reg_addr(cache, FP, fp);
  trad_frame_set_reg_addr(cache, PC, fp + 4);
  // The caller's sp is stored nowhere in the image, so it is given as a value, just past the two
  // saved words; fp and pc above are given as addresses to load from.
  trad_frame_set_reg_value(cache, SP, fp + 8);
  return cache;
}
void chain_this_id(frame_record *f, void **c, frame_id *id) { trad_frame_get_id(chain_cache(f, c), id); }
value *chain_prev_register(frame_record *f, void **c, int regnum) {
  return trad_frame_get_register(chain_cache(f, c), f, regnum);
}
const frame_unwind chain_unwind = {NORMAL_FRAME, chain_this_id, chain_prev_register, nullptr,
                                   default_frame_sniffer, nullptr, nullptr};
CORE_ADDR chain_unwind_pc(kvtarch *, frame_record *next) {
  return frame_unwind_register_unsigned(next, PC);
}

target_ops program;

// The target, architecture and thread are set up on the first call only; the image is laid out
// again on each call, since its size follows nframes.
void start(int nframes) {
  static bool done;
  if (!done) {
    done = true;
    start_memory_shell();
    kvtarch_info info;
    kvtarch_info_init(&info);
    info.oxl_arch_info = &oxl_arm_arch;
    info.byte_order = info.byte_order_for_code = OXL_ENDIAN_LITTLE;
    bench_arch = kvtarch_find_by_info(info);
    frame_unwind_prepend_unwinder(bench_arch, &chain_unwind);
    if (!kvtarch_unwind_pc_p(bench_arch))
      set_kvtarch_unwind_pc(bench_arch, chain_unwind_pc);
    program.to_shortname = program.to_longname = "bench";
    program.to_stratum = process_stratum;
    program.to_magic = OPS_MAGIC;
    program.to_has_all_memory = return_zero_ops;
    program.to_has_memory = program.to_has_stack = program.to_has_registers =
        program.to_has_execution = [](target_ops *) { return 1; };
    // A regno of -1 asks for the whole set. Only fp and pc are ever filled in; the other registers
    // read as zero.
    program.to_fetch_registers = [](target_ops *, regcache *cache, int regno) {
      for (int r = 0; r < NUM_REGS; r++)
        if (regno == -1 || regno == r)
          regcache_raw_supply(cache, r, regs[r]);
    };
    program.to_prepare_to_store = [](regcache *) {};
    program.to_thread_architecture = [](target_ops *, ptid_t) { return bench_arch; };
    // Serves reads that lie wholly inside the image; writes arrive with a null readbuf and are
    // refused. For 1,000 frames the image is 16 * 1001 = 16,016 bytes, so 0x100000 up to 0x103e90
    // is readable and the code addresses near 0x8000 are not.
    program.to_xfer_partial = [](target_ops *, enum target_object object, const char *,
                                 kvt_byte *readbuf, const kvt_byte *, ULONGEST offset,
                                 LONGEST len) -> LONGEST {
      if ((object != TARGET_OBJECT_MEMORY && object != TARGET_OBJECT_STACK_MEMORY) ||
          readbuf == nullptr || offset < STACK_BASE || offset + len > STACK_BASE + memory.size())
        return -1;
      memcpy(readbuf, &memory[offset - STACK_BASE], len);
      return len;
    };
    push_target(&program);
    inferior_appeared(current_inferior(), 1);
    add_thread_silent(ptid_build(1, 1, 0));
    switch_to_thread(ptid_build(1, 1, 0));
  }
  // Frame i at fp = base + 16 i returns to pc 0x8000 + 4 i.
  memory.assign(16 * (nframes + 1), 0);
  // With three frames the saved fps are 0x100010, 0x100020 and 0, and the return addresses 0x8004,
  // 0x8008 and 0x800c.
  for (int i = 0; i < nframes; i++) {
    uint32_t fp = STACK_BASE + 16 * i;
    uint32_t next_fp = i + 1 < nframes ? fp + 16 : 0;
    store_unsigned_integer(&memory[16 * i], 4, OXL_ENDIAN_LITTLE, next_fp);
    store_unsigned_integer(&memory[16 * i + 4], 4, OXL_ENDIAN_LITTLE, 0x8000 + 4 * (i + 1));
  }
  store_unsigned_integer(regs[FP], 4, OXL_ENDIAN_LITTLE, STACK_BASE);
  store_unsigned_integer(regs[PC], 4, OXL_ENDIAN_LITTLE, 0x8000);
  registers_changed();
}

void BM_WalkAndFindEachFrame(benchmark::State &state) {
  int nframes = static_cast<int>(state.range(0));
  start(nframes);
  backtrace_past_main = 1;
  for (auto _ : state) {
    // Without this, rounds after the first would walk frames that are already unwound.
    reinit_frame_cache();
    // The values a walk makes go at the end of a command.
    value *mark = value_mark();
    int n = 0;
    for (frame_record *f = get_current_frame(); f != nullptr; f = get_prev_frame(f)) {
      frame_id id = get_frame_id(f);
      // If this search started at the innermost frame each time, 100,000 frames would cost about 5
      // billion visits, so the largest size shows up a lookup that is not constant.
      benchmark::DoNotOptimize(frame_find_by_id(id));
      n++;
    }
    value_free_to_mark(mark);
    if (n != nframes)
      state.SkipWithError("the chain has the wrong length");
  }
  state.SetItemsProcessed(state.iterations() * nframes);
}
BENCHMARK(BM_WalkAndFindEachFrame)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
