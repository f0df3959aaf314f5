// The shell brought up once for the tests of the ARM support, with a
// process-stratum layer whose registers and memory the tests set: byte by
// byte, or through callbacks (the simulator's registers and memory).
#ifndef TESTS_UNIT_KVT_ARM_TEST_SHELL_H
#define TESTS_UNIT_KVT_ARM_TEST_SHELL_H

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fuzz/kvt/arm_arch.h"
#include "fuzz/kvt/batch_shell.h"
#include "fuzz/kvt/process_layer.h"
#include "kvt/arch/arch-utils.h"
#include "kvt/arch/regcache.h"
#include "kvt/arm/arm-tdep.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/exceptions.h"
#include "kvt/frame/frame.h"
#include "kvt/frame/inline-frame.h"
#include "kvt/target/dcache.h"
#include "kvt/tdesc/target-descriptions.h"
#include "kvt/target/inferior.h"
#include "kvt/target/target.h"
#include "kvt/target/thread.h"
#include "kvt/top.h"
#include "kvt/ui-file.h"
#include "kvt/ui-out.h"
#include "kvt/value/value.h"

namespace arm_test {

inline std::string take(ui_file *f) { return take_output(f); }

inline void start_shell() {
  static bool done;
  if (done)
    return;
  done = true;
  start_batch_shell();
  uiout = cli_out_new(kvt_stdout);
}

// Runs a command line from a script; what it printed, and "error: " with the
// message of an error that ended it.
inline std::string run(const std::string &command) { return run_collected(command, uiout, true); }

// The message of the error BODY raised, or "" when none.
template <typename F> std::string error_of(F &&body) {
  kvt_exception e = kvt_catch(uiout, mask_all, [&] { body(); });
  if (e.reason >= 0)
    return "";
  return e.message != nullptr && *e.message ? e.message : "(an error without a message)";
}

// A description of the ARM core registers (the M-profile feature with
// "xpsr", or the core one with "cpsr"), with VFP_COUNT D registers and a
// NEON feature when asked.  Kept for the life of the run, as the
// architectures made from it are.
inline target_desc *arm_description(bool m_profile, int vfp_count = 0, bool neon = false) {
  static const char *const core[] = {"r0", "r1", "r2", "r3",  "r4",  "r5", "r6",
                                     "r7", "r8", "r9", "r10", "r11", "r12"};
  target_desc *d = allocate_target_description();
  tdesc_feature *f =
      tdesc_create_feature(d, m_profile ? "org.zuk.kvt.arm.m-profile" : "org.zuk.kvt.arm.core");
  for (int i = 0; i < 13; i++)
    tdesc_create_reg(f, core[i], i, 1, nullptr, 32, "int");
  tdesc_create_reg(f, "sp", 13, 1, nullptr, 32, "data_ptr");
  tdesc_create_reg(f, "lr", 14, 1, nullptr, 32, "int");
  tdesc_create_reg(f, "pc", 15, 1, nullptr, 32, "code_ptr");
  tdesc_create_reg(f, m_profile ? "xpsr" : "cpsr", 25, 1, nullptr, 32, "int");
  if (vfp_count > 0) {
    tdesc_feature *v = tdesc_create_feature(d, "org.zuk.kvt.arm.vfp");
    for (int i = 0; i < vfp_count; i++)
      tdesc_create_reg(v, ("d" + std::to_string(i)).c_str(), ARM_D0_REGNUM + i, 1, nullptr, 64,
                       "ieee_double");
  }
  if (neon)
    tdesc_create_feature(d, "org.zuk.kvt.arm.neon");
  return d;
}

// The ARM record that DESC selects for code and data of one byte order.
inline kvtarch *arm_arch_for(const target_desc *desc, int byte_order = OXL_ENDIAN_LITTLE) {
  kvtarch_info info;
  kvtarch_info_init(&info);
  info.oxl_arch_info = oxl_lookup_arch(oxl_arch_arm, 0);
  info.byte_order = byte_order;
  info.byte_order_for_code = byte_order;
  info.target_desc = desc;
  return kvtarch_find_by_info(info);
}

// A program of one thread: registers and memory as the test sets them.
struct ArmTarget {
  target_ops ops{};
  kvtarch *arch;
  unsigned char regs[ARM_NUM_REGS][16] = {};
  std::map<CORE_ADDR, unsigned char> memory;
  // When set, memory and registers come from here instead.
  std::function<bool(CORE_ADDR, unsigned char *, int)> read_memory;
  std::function<uint32_t(int)> read_register;
  bool installed = false;

  static ArmTarget *&current() {
    static ArmTarget *p;
    return p;
  }

  explicit ArmTarget(kvtarch *a) : arch(a) {
    init_live_process_layer(ops, "armtest", "ARM test program");
    ops.to_fetch_registers = [](target_ops *, regcache *cache, int regno) {
      ArmTarget *p = current();
      int n = kvtarch_num_regs(get_regcache_arch(cache));
      for (int r = 0; r < n && r < ARM_NUM_REGS; r++)
        if (regno == -1 || regno == r) {
          if (p->read_register && r <= ARM_PS_REGNUM)
            store_unsigned_integer(p->regs[r], 4, kvtarch_byte_order(p->arch),
                                   p->read_register(r));
          regcache_raw_supply(cache, r, p->regs[r]);
        }
    };
    ops.to_store_registers = [](target_ops *, regcache *cache, int regno) {
      ArmTarget *p = current();
      int n = kvtarch_num_regs(get_regcache_arch(cache));
      for (int r = 0; r < n && r < ARM_NUM_REGS; r++)
        if (regno == -1 || regno == r)
          regcache_raw_collect(cache, r, p->regs[r]);
    };
    ops.to_prepare_to_store = [](regcache *) {};
    ops.to_thread_architecture = [](target_ops *, ptid_t) { return current()->arch; };
    ops.to_xfer_partial = [](target_ops *, enum target_object object, const char *,
                             kvt_byte *readbuf, const kvt_byte *writebuf, ULONGEST offset,
                             LONGEST len) -> LONGEST {
      ArmTarget *p = current();
      if (!is_memory_object(object))
        return -1;
      if (p->read_memory) {
        if (readbuf == nullptr || !p->read_memory(offset, readbuf, static_cast<int>(len)))
          return -1;
        return len;
      }
      LONGEST n = 0;
      for (; n < len; n++) {
        auto it = p->memory.find(offset + n);
        if (it == p->memory.end())
          break;
        if (readbuf != nullptr)
          readbuf[n] = it->second;
        else
          it->second = writebuf[n];
      }
      return n == 0 ? -1 : n;
    };
  }

  int byte_order() const { return kvtarch_byte_order(arch); }
  void put(CORE_ADDR addr, int len, uint64_t v, int order) {
    unsigned char buf[8];
    store_unsigned_integer(buf, len, order, v);
    for (int i = 0; i < len; i++)
      memory[addr + i] = buf[i];
    // The debugger's copy of target memory is stale now.
    if (installed)
      target_dcache_invalidate();
  }
  void put_word(CORE_ADDR addr, uint32_t v) { put(addr, 4, v, byte_order()); }
  // Code in the byte order of instructions.
  void put_insns(CORE_ADDR addr, const std::vector<uint32_t> &words) {
    for (uint32_t w : words) {
      put(addr, 4, w, kvtarch_byte_order_for_code(arch));
      addr += 4;
    }
  }
  void put_thumb(CORE_ADDR addr, const std::vector<uint16_t> &halves) {
    for (uint16_t h : halves) {
      put(addr, 2, h, kvtarch_byte_order_for_code(arch));
      addr += 2;
    }
  }
  void zero_fill(CORE_ADDR start, CORE_ADDR end) {
    for (CORE_ADDR a = start; a < end; a++)
      memory.emplace(a, 0);
    if (installed)
      target_dcache_invalidate();
  }
  void set_reg(int r, uint32_t v) {
    store_unsigned_integer(regs[r], 4, byte_order(), v);
    if (installed)
      registers_changed();
  }
  uint32_t reg(int r) const {
    return static_cast<uint32_t>(extract_unsigned_integer(regs[r], 4, byte_order()));
  }
  void install() {
    current() = this;
    push_live_process(ops);
    installed = true;
    registers_changed();
  }
  ~ArmTarget() {
    if (installed) {
      pop_live_process();
    }
    current() = nullptr;
  }
};

class ArmTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { start_shell(); }
  void SetUp() override {
    take(kvt_stdout);
    take(kvt_stderr);
  }
};

// An ArmTest whose tests each get the little-endian ARM record and a
// target of their own, installed.
class ArmTargetTest : public ArmTest {
protected:
  kvtarch *arch = nullptr;
  ArmTarget *target = nullptr;
  void SetUp() override {
    ArmTest::SetUp();
    arch = arm_arch();
    ASSERT_NE(arch, nullptr);
    target = new ArmTarget(arch);
    target->install();
  }
  void TearDown() override { delete target; }
};

} // namespace arm_test

#endif
