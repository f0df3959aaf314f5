// Epilogues, prologue skipping without symbols and past helper calls, the
// stub and prologue unwinders at their edges (no frame register, the
// start-up code's low pcs, unreadable code, a frame found through the
// frame pointer alone, 26-bit pcs), call stubs, the longjmp target, the
// FPA status report and the s and q registers of big-endian targets.
#include "tests/unit/kvt/arm_test_shell.h"

#include "kvt/symtab/minsyms.h"
#include "tests/unit/kvt/fake_symbols.h"

namespace arm_test {
namespace {

constexpr uint32_t T = 0x20;

// A program of two functions, ARM code at 0x1000 and Thumb code at 0x1100,
// and the helpers and stubs a prologue or a call may pass through.
class ArmFrameTest : public ArmTargetTest {
protected:
  fake_section text[2] = {{0x1000, 0x2400}, {0, 0}};
  fake_msymbol msyms[13] = {
      {"arm_f", 0x1000, 0x40, &text[0], language_c},
      {"thumb_f", 0x1100, 0x40, &text[0], language_c},
      {"__aeabi_read_tp", 0x2000, 0x8, &text[0], language_c},
      {"____truncdfsf2_from_thumb", 0x2010, 0x8, &text[0], language_c},
      {"____aeabi_d2f_from_arm", 0x2020, 0x8, &text[0], language_c},
      {"foo_from_thumb", 0x2030, 0x8, &text[0], language_c},
      {"_call_via_ip", 0x2100, 0x4, &text[0], language_c},
      {"__ARM_call_via_r3", 0x2110, 0x4, &text[0], language_c},
      {"_call_via_xx", 0x2120, 0x4, &text[0], language_c},
      {"__target_fn_from_thumb", 0x2200, 0x8, &text[0], language_c},
      {"__missing_fn_from_arm", 0x2210, 0x8, &text[0], language_c},
      {"target_fn", 0x2300, 0x8, &text[0], language_c},
      {},
  };
  interim_symbols syms;

  void SetUp() override {
    ArmTargetTest::SetUp();
    syms.sections = text;
    syms.msymbols = msyms;
    interim_set_symbols(&syms, arch);
    MSYMBOL_TARGET_FLAG_1(lookup_minimal_symbol("thumb_f", nullptr, nullptr)) = 1;
    target->zero_fill(0x7000, 0x7200);
    target->set_reg(ARM_SP_REGNUM, 0x7100);
  }
  void TearDown() override {
    interim_set_symbols(nullptr);
    ArmTargetTest::TearDown();
    run("set arm apcs32 on");
    run("set arm fallback-mode auto");
  }
  void at(CORE_ADDR pc, uint32_t cpsr) {
    target->set_reg(ARM_PC_REGNUM, pc);
    target->set_reg(ARM_PS_REGNUM, cpsr);
  }
};

TEST_F(ArmFrameTest, EpiloguesOfArmAndThumbCode) {
  struct Case {
    const char *what;
    bool thumb;
    std::vector<uint32_t> code; // ARM words at 0x1000, Thumb halfwords at 0x1100
    CORE_ADDR pc_offset;
    int in_epilogue;
  } cases[] = {
      {"add sp, sp, #16 before bx lr", false, {0xe28dd010, 0xe12fff1e}, 4, 1},
      {"mov sp, fp before ldmfd sp!, {fp, pc}", false, {0xe1a0d00b, 0xe8bd8800}, 4, 1},
      {"a load before bx lr", false, {0xe5910000, 0xe12fff1e}, 4, 0},
      {"bx lr as the first instruction", false, {0xe12fff1e}, 0, 0},
      {"no return at the pc", false, {0xe28dd010, 0xe3a00001}, 4, 0},
      {"pop {r4, pc}", true, {0xbd10}, 0, 1},
      {"ldmia.w sp!, {r4, pc}", true, {0xe8bd, 0x8010}, 0, 1},
      {"bx r3 after mov r3, r0", true, {0x46c0, 0x46c0, 0x4603, 0x4718}, 6, 0},
      {"bx lr after add sp, #8", true, {0x46c0, 0xb002, 0x4770}, 4, 1},
      {"a move before the pop", true, {0x46c0, 0xbd00}, 0, 0},
      // Tail calls: a branch out of the function once the frame is gone.
      {"pop {r4, fp, lr} before b target_fn", false, {0xe8bd4810, 0xea0004bd}, 4, 1},
      {"a branch inside the function after the pop", false, {0xe8bd4810, 0xea000001}, 4, 0},
      {"b target_fn after a load", false, {0xe5910000, 0xea0004bd}, 4, 0},
      {"b.w target_fn after pop {r4, r7}", true, {0x46c0, 0xbc90, 0xf001, 0xb8fc}, 4, 1},
      {"b arm_f after pop {r4, r7}", true, {0x46c0, 0xbc90, 0xe77c}, 4, 1},
      {"a loop's branch back after the pop", true, {0x46c0, 0xbc90, 0xe7fc}, 4, 0},
  };
  for (const Case &c : cases) {
    CORE_ADDR base = c.thumb ? 0x1100 : 0x1000;
    if (c.thumb)
      target->put_thumb(base, std::vector<uint16_t>(c.code.begin(), c.code.end()));
    else
      target->put_insns(base, c.code);
    EXPECT_EQ(kvtarch_in_function_epilogue_p(arch, base + c.pc_offset), c.in_epilogue) << c.what;
  }
  // Code no function holds is never an epilogue.
  target->put_insns(0x5000, {0xe28dd010, 0xe12fff1e});
  EXPECT_EQ(kvtarch_in_function_epilogue_p(arch, 0x5004), 0);
}

TEST_F(ArmFrameTest, ProloguesPastHelperCallsAndWithoutSymbols) {
  struct Helper {
    CORE_ADDR addr;
    int accepted;
  } helpers[] = {
      {0x2000, 1}, // __aeabi_read_tp
      {0x2010, 1}, // a Thumb linker stub of __truncdfsf2
      {0x2020, 0}, // "_from_arm" is not a stub name the test strips
      {0x2030, 0}, // only ends in _from_thumb
      {0x2004, 0}, // not at the helper's start
      {0x1000, 0}, // any other function
  };
  for (const Helper &h : helpers)
    EXPECT_EQ(skip_prologue_function(h.addr), h.accepted) << std::hex << h.addr;

  // A bl to a helper inside the prologue goes on; any other ends the scan.
  // push {fp, lr}; bl __aeabi_read_tp; sub sp, sp, #8; mov r0, #1
  target->put_insns(0x1000, {0xe92d4800, 0xeb0003fd, 0xe24dd008, 0xe3a00001});
  EXPECT_EQ(arm_analyze_prologue(arch, 0x1000, 0x1010, nullptr), 0x100cu);
  target->put_insns(0x1004, {0xeb0004bd}); // bl 0x2300 (target_fn)
  EXPECT_EQ(arm_analyze_prologue(arch, 0x1000, 0x1010, nullptr), 0x1004u);

  // Without a function: ARM frame set-up instructions are passed over.
  // mov ip, sp; push {fp, ip, lr, pc}; sub fp, ip, #4; sub sp, sp, #8;
  // str r0, [fp, #-16]; mov r0, #1
  target->put_insns(0x5000,
                    {0xe1a0c00d, 0xe92dd800, 0xe24cb004, 0xe24dd008, 0xe50b0010, 0xe3a00001});
  EXPECT_EQ(kvtarch_skip_prologue(arch, 0x5000), 0x5014u);
  // Thumb code without a function: the Thumb scan, which ends at the last
  // instruction it did not know before the branch that stops it.
  // push {r7, lr}; add r7, sp, #0; sub sp, #8; lsls r0, r1, #2; b .
  run("set arm fallback-mode thumb");
  target->put_thumb(0x5100, {0xb580, 0xaf00, 0xb082, 0x0088, 0xe7fe});
  EXPECT_EQ(kvtarch_skip_prologue(arch, 0x5100), 0x5106u);
}

TEST_F(ArmFrameTest, UnwindingAtTheEdges) {
  // No frame register: sp comes from r0.  With lr neither saved nor
  // changed the frame is a leaf on the stack sp now points to; with lr
  // saved first the caller's stack is not known, and the chain ends with
  // that reason.
  struct Moved {
    std::vector<uint16_t> code;
    CORE_ADDR pc;
    bool leaf;
  } moved[] = {
      {{0x4685, 0x46c0, 0x46c0}, 0x1102, true},          // mov sp, r0; nop; nop
      {{0xb500, 0x4685, 0x46c0, 0x46c0}, 0x1104, false}, // push {lr}; mov sp, r0; ...
  };
  for (const Moved &m : moved) {
    target->put_thumb(0x1100, m.code);
    target->set_reg(0, 0x7080);
    target->set_reg(ARM_SP_REGNUM, 0x7080);
    target->set_reg(ARM_LR_REGNUM, 0x1011);
    at(m.pc, T);
    frame_record *frame = get_current_frame();
    frame_record *caller = get_prev_frame_1(frame);
    if (m.leaf) {
      ASSERT_NE(caller, nullptr);
      EXPECT_EQ(get_frame_pc(caller), 0x1010u);
      EXPECT_EQ(frame_unwind_register_unsigned(frame, ARM_SP_REGNUM), 0x7080u);
    } else {
      EXPECT_EQ(caller, nullptr);
      EXPECT_EQ(get_frame_unwind_stop_reason(frame), FRAME_UNWIND_NO_STACK_ADDR);
    }
  }

  // push {r7, lr}; add r7, sp, #0, called from ARM code (lr even) and
  // from Thumb code (lr odd): the caller's status register follows lr.
  target->put_thumb(0x1100, {0xb580, 0xaf00, 0x46c0});
  target->put_word(0x70f8, 0x7200); // r7 saved
  struct Caller {
    uint32_t lr;
    CORE_ADDR pc;
    uint32_t t_bit;
  } callers[] = {{0x1010, 0x1010, 0}, {0x1021, 0x1020, T}};
  for (const Caller &c : callers) {
    target->put_word(0x70fc, c.lr);
    target->set_reg(ARM_SP_REGNUM, 0x70f8);
    target->set_reg(7, 0x70f8);
    target->set_reg(ARM_LR_REGNUM, c.lr);
    at(0x1104, T);
    frame_record *frame = get_current_frame();
    EXPECT_EQ(frame_unwind_register_unsigned(frame, ARM_PC_REGNUM), c.pc);
    EXPECT_EQ(frame_unwind_register_unsigned(frame, ARM_SP_REGNUM), 0x7100u);
    EXPECT_EQ(frame_unwind_register_unsigned(frame, 7), 0x7200u);
    EXPECT_EQ(frame_unwind_register_unsigned(frame, ARM_PS_REGNUM) & T, c.t_bit);
  }

  // In 26-bit mode an unwound pc loses its status bits and the low two.
  run("set arm apcs32 off");
  target->put_word(0x70fc, 0xfc001013);
  target->set_reg(ARM_LR_REGNUM, 0xfc001013);
  EXPECT_EQ(frame_unwind_register_unsigned(get_current_frame(), ARM_PC_REGNUM), 0x1010u);
  run("set arm apcs32 on");

  // The start-up code's low addresses end the backtrace.
  target->zero_fill(0x0, 0x40);
  target->set_reg(ARM_FP_REGNUM, 0);
  at(0x1c, 0x10);
  EXPECT_EQ(get_prev_frame_1(get_current_frame()), nullptr);

  // Code that cannot be read: the stub unwinder, placed by sp and pc,
  // its caller's pc from lr.
  target->set_reg(ARM_SP_REGNUM, 0x7100);
  target->set_reg(ARM_LR_REGNUM, 0x1031);
  at(0x6000, 0x10);
  frame_record *frame = get_current_frame();
  EXPECT_EQ(get_frame_id(frame).stack_addr, 0x7100u);
  EXPECT_EQ(get_frame_id(frame).code_addr, 0x6000u);
  EXPECT_EQ(frame_unwind_register_unsigned(frame, ARM_PC_REGNUM), 0x1030u);
  EXPECT_EQ(frame_unwind_register_unsigned(frame, ARM_SP_REGNUM), 0x7100u);
  EXPECT_EQ(frame_unwind_register_unsigned(frame, ARM_PS_REGNUM) & T, T);

  // ARM code no symbol covers: the frame pointer points at the pc its
  // store-multiple saved (0x8010), so the scan runs from 0x8008.
  // 0x8004 mov ip, sp (not scanned); 0x8008 push {fp, ip, lr, pc};
  // 0x800c sub fp, ip, #4
  target->put_insns(0x8004, {0xe1a0c00d, 0xe92dd800, 0xe24cb004, 0xe1a00000});
  target->put_word(0x70f0, 0x7180); // fp
  target->put_word(0x70f4, 0x7100); // ip, the entry sp
  target->put_word(0x70f8, 0x8a00); // lr
  target->put_word(0x70fc, 0x8010); // pc
  target->set_reg(ARM_SP_REGNUM, 0x70f0);
  target->set_reg(ARM_FP_REGNUM, 0x70fc);
  target->set_reg(ARM_LR_REGNUM, 0x9999);
  at(0x8010, 0x10);
  frame = get_current_frame();
  EXPECT_EQ(frame_unwind_register_unsigned(frame, ARM_PC_REGNUM), 0x8a00u);
  EXPECT_EQ(frame_unwind_register_unsigned(frame, ARM_SP_REGNUM), 0x7100u);
  EXPECT_EQ(frame_unwind_register_unsigned(frame, ARM_FP_REGNUM), 0x7180u);
  // A frame pointer that points at nothing readable: sp-based, size 0.
  target->set_reg(ARM_FP_REGNUM, 0x6000);
  frame = get_current_frame();
  EXPECT_EQ(frame_unwind_register_unsigned(frame, ARM_SP_REGNUM), 0x70f0u);
}

TEST_F(ArmFrameTest, CallStubsAndTheLongjmpTarget) {
  for (int r = 0; r < 16; r++)
    target->set_reg(r, 0x3000 + r);
  at(0x1000, 0x10);
  struct Stub {
    CORE_ADDR pc;
    CORE_ADDR dest;
  } stubs[] = {
      {0x2100, 0x300c}, // _call_via_ip: r12
      {0x2110, 0x3003}, // __ARM_call_via_r3
      {0x2120, 0},      // a register name it does not know
      {0x2204, 0x2300}, // __target_fn_from_thumb leads to target_fn
      {0x2210, 0},      // no function of that name
      {0x1000, 0},      // no stub at all
  };
  for (const Stub &s : stubs)
    EXPECT_EQ(kvtarch_skip_trampoline_code(arch, get_current_frame(), s.pc), s.dest)
        << std::hex << s.pc;

  // Not installed: the jump buffer's saved pc, element 2 of 4 bytes.
  struct kvtarch_tdep *tdep = kvtarch_tdep(arch);
  tdep->jb_pc = 2;
  tdep->jb_elt_size = 4;
  target->put_word(0x7008, 0x1234);
  target->set_reg(0, 0x7000);
  CORE_ADDR pc = 0;
  EXPECT_EQ(arm_get_longjmp_target(get_current_frame(), &pc), 1);
  EXPECT_EQ(pc, 0x1234u);
  target->set_reg(0, 0x6000);
  EXPECT_EQ(arm_get_longjmp_target(get_current_frame(), &pc), 0);
  tdep->jb_pc = -1;
  tdep->jb_elt_size = 0;
}

TEST_F(ArmFrameTest, FpaStatusReport) {
  struct Case {
    uint32_t fps;
    const char *text;
  } cases[] = {
      {0x83000003, "Hardware FPU type 3\nmask: \nflags: IVO DVZ \n"},
      {0x81000003, "Hardware FPU type 1\nmask: \nflags: IVO DVZ \n"},
      {0x001f0010, "Software FPU type 0\nmask: IVO DVZ OFL UFL INX \nflags: INX \n"},
  };
  for (const Case &c : cases) {
    target->set_reg(ARM_FPS_REGNUM, c.fps);
    ui_file *stream = mem_fileopen();
    arm_print_float_info(arch, stream, get_current_frame(), nullptr);
    EXPECT_EQ(take(stream), c.text);
    ui_file_delete(stream);
    // The command prints through the stream it is given.
    EXPECT_EQ(run("info float"), c.text);
  }
}

// A big-endian target whose description has 32 D registers and NEON.
TEST_F(ArmTest, SingleAndQuadHalvesOnABigEndianTarget) {
  kvtarch *arch = arm_arch_for(arm_description(false, 32, true), OXL_ENDIAN_BIG);
  ASSERT_NE(arch, nullptr);
  int n = kvtarch_num_regs(arch);
  ArmTarget target(arch);
  target.install();
  regcache *cache = get_current_regcache();

  // s1, the more significant half of d0, is its first four bytes.
  unsigned char d0[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  regcache_raw_write(cache, ARM_D0_REGNUM, d0);
  unsigned char s1[4] = {0xa, 0xb, 0xc, 0xd};
  regcache_cooked_write(cache, n + 1, s1);
  unsigned char out[16];
  regcache_raw_read(cache, ARM_D0_REGNUM, out);
  EXPECT_EQ(std::vector<unsigned char>(out, out + 8),
            (std::vector<unsigned char>{0xa, 0xb, 0xc, 0xd, 5, 6, 7, 8}));
  regcache_cooked_read(cache, n + 0, out);
  EXPECT_EQ(std::vector<unsigned char>(out, out + 4), (std::vector<unsigned char>{5, 6, 7, 8}));

  // q1 is d3 then d2.
  unsigned char d2[8] = {0x22, 0, 0, 0, 0, 0, 0, 0x2f}, d3[8] = {0x33, 0, 0, 0, 0, 0, 0, 0x3f};
  regcache_raw_write(cache, ARM_D0_REGNUM + 2, d2);
  regcache_raw_write(cache, ARM_D0_REGNUM + 3, d3);
  regcache_cooked_read(cache, n + 33, out);
  EXPECT_EQ(out[0], 0x33);
  EXPECT_EQ(out[7], 0x3f);
  EXPECT_EQ(out[8], 0x22);
  EXPECT_EQ(out[15], 0x2f);
  // Writing q1 puts its halves back where they came from.
  unsigned char q1[16];
  for (int i = 0; i < 16; i++)
    q1[i] = static_cast<unsigned char>(0x80 + i);
  regcache_cooked_write(cache, n + 33, q1);
  regcache_raw_read(cache, ARM_D0_REGNUM + 3, out);
  EXPECT_EQ(out[0], 0x80);
  regcache_raw_read(cache, ARM_D0_REGNUM + 2, out);
  EXPECT_EQ(out[0], 0x88);
}

} // namespace
} // namespace arm_test
