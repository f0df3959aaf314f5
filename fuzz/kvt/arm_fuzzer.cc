// Random instruction words and register states through the ARM and Thumb
// prologue scanners, the epilogue test, the next-pc computation (with and
// without a 32-bit Thumb breakpoint), the IT-block adjustment and the
// displaced-stepping copy and fix-up (into a writable scratch area): an
// error in the debugger's words is fine; a crash, an internal problem or a
// register index out of range is not.  Input: sixteen registers and the
// status register (4 bytes each, little-endian), then the code placed at
// 0x8000.  Memory outside the code and a stack window reads as failing.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/kvt/arm_arch.h"
#include "fuzz/kvt/batch_shell.h"
#include "fuzz/kvt/process_layer.h"
#include "kvt/arch/regcache.h"
#include "kvt/arm/arm-tdep.h"
#include "kvt/exceptions.h"
#include "kvt/frame/frame.h"
#include "kvt/frame/inline-frame.h"
#include "kvt/frame/trad-frame.h"
#include "kvt/target/inferior.h"
#include "kvt/target/target.h"
#include "kvt/target/thread.h"
#include "kvt/ui-out.h"
#include "kvt/value/value.h"

namespace {

constexpr CORE_ADDR CODE = 0x8000, STACK = 0x7000, STACK_SIZE = 0x2000;
constexpr CORE_ADDR SCRATCH = 0x9800;
std::vector<unsigned char> code;
unsigned char scratch[64];
uint32_t regs[ARM_PS_REGNUM + 1];
target_ops ops;
kvtarch *arch;

bool read_byte(CORE_ADDR addr, unsigned char *out) {
  if (addr >= CODE && addr < CODE + code.size()) {
    *out = code[addr - CODE];
    return true;
  }
  if (addr >= SCRATCH && addr < SCRATCH + sizeof scratch) {
    *out = scratch[addr - SCRATCH];
    return true;
  }
  if (addr >= STACK && addr < STACK + STACK_SIZE) {
    *out = static_cast<unsigned char>(addr * 7);
    return true;
  }
  return false;
}

void start(void) {
  start_batch_shell();
  uiout = cli_out_new(kvt_stdout);
  arch = arm_arch();
  init_live_process_layer(ops, "armfuzz", "ARM fuzz program");
  ops.to_fetch_registers = [](target_ops *, regcache *cache, int) {
    unsigned char buf[16] = {};
    for (int r = 0; r < kvtarch_num_regs(arch); r++) {
      memset(buf, 0, sizeof buf);
      if (r <= 15)
        store_unsigned_integer(buf, 4, OXL_ENDIAN_LITTLE, regs[r]);
      else if (r == ARM_PS_REGNUM)
        store_unsigned_integer(buf, 4, OXL_ENDIAN_LITTLE, regs[16]);
      regcache_raw_supply(cache, r, buf);
    }
  };
  ops.to_store_registers = [](target_ops *, regcache *, int) {};
  ops.to_prepare_to_store = [](regcache *) {};
  ops.to_thread_architecture = [](target_ops *, ptid_t) { return arch; };
  ops.to_xfer_partial = [](target_ops *, enum target_object object, const char *,
                           kvt_byte *readbuf, const kvt_byte *writebuf, ULONGEST offset,
                           LONGEST len) -> LONGEST {
    if (!is_memory_object(object))
      return -1;
    if (readbuf == nullptr) {
      // Writes reach the scratch area only.
      if (offset < SCRATCH || offset >= SCRATCH + sizeof scratch)
        return -1;
      LONGEST n = std::min<LONGEST>(len, static_cast<LONGEST>(SCRATCH + sizeof scratch - offset));
      memcpy(scratch + (offset - SCRATCH), writebuf, static_cast<size_t>(n));
      return n;
    }
    LONGEST n = 0;
    while (n < len && read_byte(offset + n, &readbuf[n]))
      n++;
    return n == 0 ? -1 : n;
  };
  push_live_process(ops);
}

// The frame is found through a core register other than the pc (sp, a
// frame pointer, or one that kept an address in the frame), or nowhere.
void check_cache(const arm_prologue_cache &cache) {
  if (cache.framereg < -1 || cache.framereg >= ARM_PC_REGNUM)
    __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool started;
  if (!started) {
    start();
    started = true;
  }
  if (size < 17 * 4)
    return 0;
  for (int r = 0; r < 17; r++)
    regs[r] = data[4 * r] | data[4 * r + 1] << 8 | data[4 * r + 2] << 16 |
              static_cast<uint32_t>(data[4 * r + 3]) << 24;
  code.assign(data + 17 * 4, data + size);
  regs[ARM_PC_REGNUM] = CODE + (regs[ARM_PC_REGNUM] % 64 & ~1u);
  registers_changed();

  CORE_ADDR end = CODE + code.size();
  kvt_catch(uiout, mask_all, [&] {
    arm_prologue_cache cache{};
    cache.saved_regs = trad_frame_alloc_saved_regs(get_current_frame());
    arm_analyze_prologue(arch, CODE, end, &cache);
    check_cache(cache);
  });
  kvt_catch(uiout, mask_all, [&] {
    arm_prologue_cache cache{};
    cache.saved_regs = trad_frame_alloc_saved_regs(get_current_frame());
    thumb_analyze_prologue(arch, CODE, end, &cache);
    check_cache(cache);
  });
  kvt_catch(uiout, mask_all, [&] { arm_analyze_prologue(arch, CODE, end, nullptr); });
  kvt_catch(uiout, mask_all, [&] { arm_skip_prologue(arch, CODE); });
  kvt_catch(uiout, mask_all, [&] { arm_in_function_epilogue_p(arch, regs[ARM_PC_REGNUM]); });
  // The IT-block handling that only an architecture with a 32-bit Thumb
  // breakpoint runs: inputs with bit 4 of the status word get one.
  static const unsigned char thumb2_bp[4] = {0xf0, 0xf7, 0x00, 0xa0};
  bool with_thumb2 = (regs[16] & 0x10) != 0;
  kvtarch_tdep(arch)->thumb2_breakpoint = with_thumb2 ? thumb2_bp : nullptr;
  kvtarch_tdep(arch)->thumb2_breakpoint_size = with_thumb2 ? 4 : 0;
  kvt_catch(uiout, mask_all, [&] {
    frame_record *frame = get_current_frame();
    arm_get_next_pc_raw(frame, get_frame_pc(frame), 0);
  });
  kvt_catch(uiout, mask_all, [&] {
    CORE_ADDR at = CODE + (code.empty() ? 0 : (regs[0] % code.size()) & ~1u);
    arm_it_block_adjust(arch, at, CODE);
    int len;
    kvtarch_breakpoint_from_pc(arch, &at, &len);
  });
  kvt_catch(uiout, mask_all, [&] { arm_pc_is_thumb(arch, regs[ARM_PC_REGNUM] + 2); });
  // Unwinding through the prologue unwinder reads saved slots and the
  // status register: a frame or two, not a crash.
  kvt_catch(uiout, mask_all, [&] {
    frame_record *frame = get_current_frame();
    for (int i = 0; i < 3 && frame != nullptr; i++)
      frame = get_prev_frame(frame);
  });
  // Last, as it writes registers: copy the instruction at the pc to the
  // scratch area and fix its effect up.
  kvt_catch(uiout, mask_all, [&] {
    regcache *cache = get_current_regcache();
    CORE_ADDR pc = regs[ARM_PC_REGNUM];
    std::unique_ptr<displaced_step_closure, void (*)(void *)> dsc(
        arm_displaced_step_copy_insn(arch, pc, SCRATCH, cache), xfree);
    arm_displaced_step_fixup(arch, dsc.get(), pc, SCRATCH, cache);
  });
  registers_changed();
  ui_file_rewind(kvt_stdout);
  ui_file_rewind(kvt_stderr);
  return 0;
}
