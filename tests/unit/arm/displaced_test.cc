// Displaced stepping against the simulator: each ARM instruction runs once
// in place and once through copy, a run of the copy at a scratch address
// and fix-up; the registers and the data memory must come out equal.  The
// instructions read or write the pc in every way the rewriting knows
// (encodings from llvm-mc), and a few leave the pc alone.
#include "tests/unit/kvt/arm_test_shell.h"

#include <stdexcept>
#include <string>

#include "kvt/arch/arch-utils.h"
#include "kvt/infrun/infrun.h"
#include "oxl/oxl.h"
#include "sim/common/callback.h"
#include "sim/common/sim_iface.h"

namespace arm_test {
namespace {

constexpr CORE_ADDR from = 0x10000, to = 0x10100;
constexpr CORE_ADDR data_lo = 0x20000, data_hi = 0x20100;

host_callback quiet_callback(void) {
  host_callback cb = default_callback;
  cb.write_stdout = [](host_callback *, const char *, int len) { return len; };
  return cb;
}

// The simulated processor (ARMv5TE) with a program's memory.
struct Sim {
  SIM_DESC sd = nullptr;
  oxl *file = nullptr;
  Sim() {
    const char *name = "elf/hello-arm5te.elf";
    file = oxl_openr(name, nullptr);
    // The test fails here, with the reason, rather than on a null record.
    if (file == nullptr)
      throw std::runtime_error(std::string(name) + ": " + oxl_errmsg(oxl_get_error()));
    EXPECT_TRUE(oxl_check_format(file, oxl_object));
    static host_callback cb = quiet_callback();
    sd = sim_open(SIM_OPEN_STANDALONE, &cb, file, nullptr);
    EXPECT_EQ(sim_load(sd, name, file, 0), SIM_RC_OK);
    char prog[] = "prog";
    char *argv[] = {prog, nullptr};
    char *env[] = {nullptr};
    sim_create_inferior(sd, file, argv, env);
  }
  ~Sim() {
    if (sd != nullptr)
      sim_close(sd, 0);
    if (file != nullptr)
      oxl_close(file);
  }
  uint32_t reg(int r) {
    unsigned char b[4];
    sim_fetch_register(sd, r == ARM_PS_REGNUM ? SIM_REG_CPSR : r, b, 4);
    return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
  }
  void set_reg(int r, uint32_t v) {
    unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                          static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    sim_store_register(sd, r == ARM_PS_REGNUM ? SIM_REG_CPSR : r, b, 4);
  }
  void write_word(CORE_ADDR a, uint32_t v) {
    unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                          static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    sim_write(sd, static_cast<uint32_t>(a), b, 4);
  }
  uint32_t read_word(CORE_ADDR a) {
    unsigned char b[4] = {};
    sim_read(sd, static_cast<uint32_t>(a), b, 4);
    return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
  }
  void step() { sim_resume(sd, 1, 0); }
};

const int compared_regs[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, ARM_PS_REGNUM};

struct State {
  uint32_t regs[ARM_NUM_REGS] = {};
  std::map<CORE_ADDR, uint32_t> words; // data memory, by word
};

// Registers that point into the data area or at code, flags Z and C set
// (cases change them), the data area a pattern, a literal after the
// instruction and code addresses in the data to load into the pc.
State initial_state(uint32_t cpsr) {
  State s;
  const uint32_t regs[16] = {0x20010, 0x20020, 0x20030, 4,  0x20040, 5,       6,       7,
                             0x20050, 9,       10,      0x20060, 12, 0x20080, 0x10204, 0};
  for (int r = 0; r < 16; r++)
    s.regs[r] = regs[r];
  s.regs[ARM_PS_REGNUM] = cpsr;
  for (CORE_ADDR a = data_lo; a < data_hi; a += 4)
    s.words[a] = 0x01010101u * static_cast<uint32_t>((a - data_lo) / 4);
  // Words an instruction may load into the pc: ARM and Thumb code.
  s.words[0x20010] = 0x10300;
  s.words[0x20080] = 0x10400;
  s.words[0x20084] = 0x10501;
  s.words[0x200bc] = 0x10600; // the last of sixteen words from sp
  return s;
}

struct Case {
  const char *text;
  uint32_t insn;
  uint32_t cpsr = 0x60000013; // Z and C set, supervisor mode
  uint32_t pc = 0;            // where it goes (bit 0: Thumb), or 0
};

const Case cases[] = {
    {"add r0, pc, #8", 0xe28f0008},
    {"mov r3, pc", 0xe1a0300f},
    {"add r2, pc, r3, lsl #2", 0xe08f2103},
    {"add r11, pc, r11", 0xe08fb00b},
    {"cmp pc, r0", 0xe15f0000},
    {"mov pc, lr", 0xe1a0f00e},
    {"add pc, pc, #4", 0xe28ff004, 0x60000013, 0x1000c},
    {"addne pc, pc, #4 (not taken)", 0x128ff004},
    {"addne pc, pc, #4 (taken)", 0x128ff004, 0x20000013},
    {"ldr r0, [pc, #-4]", 0xe51f0004},
    {"ldr pc, [r0]", 0xe590f000},
    {"ldreq pc, [r0] (not taken)", 0x0590f000, 0x20000013},
    {"ldr pc, [sp], #4", 0xe49df004},
    {"ldr r0, [pc, -r3]", 0xe71f0003},
    {"ldr r6, [r1, pc]", 0xe791600f},
    {"ldrb r2, [pc, r3]", 0xe7df2003},
    {"str pc, [r1]", 0xe581f000},
    {"str pc, [r1, #4]!", 0xe5a1f004},
    {"ldrh r4, [pc, #2]", 0xe1df40b2},
    {"ldrd r4, r5, [pc, #-8]", 0xe14f40d8},
    {"pld [pc, #8]", 0xf5dff008},
    {"b .+24", 0xea000004, 0x60000013, 0x10018},
    {"bl .", 0xebfffffe, 0x60000013, 0x10000},
    {"beq .+24 (taken)", 0x0a000004},
    {"beq .+24 (not taken)", 0x0a000004, 0x20000013, 0x10004},
    {"blx .+12", 0xfa000001},
    {"blx .+14", 0xfb000001, 0x60000013, 0x1000f},
    {"bx lr", 0xe12fff1e},
    {"bx r0", 0xe12fff10},
    {"blx r2", 0xe12fff32},
    {"ldm sp!, {r4, pc} (to Thumb)", 0xe8bd8010, 0x60000013, 0x10501},
    {"ldm sp, {r0-r15}", 0xe89dffff},
    {"push {r4, lr, pc}", 0xe92dc010},
    {"stm r1, {r0, pc}", 0xe8818001},
    // The pc left alone: copied unchanged.
    {"add r0, r1, r2", 0xe0810002},
    {"ldr r0, [r1]", 0xe5910000},
    {"stm r1, {r2, r3}", 0xe881000c},
    {"strd r6, r7, [r1]", 0xe1c160f0},
    {"mul r0, r1, r2", 0xe0000291},
    {"clz r0, r1", 0xe16f0f11},
    {"mov r1, #1", 0xe3a01001},
};

State run_in_place(Sim &sim, const State &s, uint32_t insn) {
  for (auto &[a, v] : s.words)
    sim.write_word(a, v);
  sim.write_word(from, insn);
  sim.write_word(from + 4, 0x0badc0de); // a literal after it
  for (int r : compared_regs)
    sim.set_reg(r, r == ARM_PC_REGNUM ? static_cast<uint32_t>(from) : s.regs[r]);
  sim.step();
  State out;
  for (int r : compared_regs)
    out.regs[r] = sim.reg(r);
  for (auto &[a, v] : s.words)
    out.words[a] = sim.read_word(a);
  return out;
}

std::string differences(const State &want, const State &got) {
  std::string d;
  char buf[96];
  for (int r : compared_regs)
    if (want.regs[r] != got.regs[r]) {
      std::snprintf(buf, sizeof buf, " r%d %#x (in place) %#x (displaced);", r, want.regs[r],
                    got.regs[r]);
      d += buf;
    }
  for (auto &[a, v] : want.words)
    if (got.words.at(a) != v) {
      std::snprintf(buf, sizeof buf, " [%#lx] %#x %#x;", static_cast<unsigned long>(a), v,
                    got.words.at(a));
      d += buf;
    }
  return d;
}

uint32_t word_of(ArmTarget &t, CORE_ADDR a) {
  return t.memory[a] | t.memory[a + 1] << 8 | t.memory[a + 2] << 16 |
         static_cast<uint32_t>(t.memory[a + 3]) << 24;
}

State run_displaced(Sim &sim, kvtarch *arch, const State &s, uint32_t insn) {
  ArmTarget t(arch);
  for (int r : compared_regs)
    t.set_reg(r, r == ARM_PC_REGNUM ? static_cast<uint32_t>(from) : s.regs[r]);
  for (auto &[a, v] : s.words)
    t.put_word(a, v);
  t.put_insns(from, {insn, 0x0badc0de});
  t.zero_fill(to, to + 0x40);
  t.install();

  displaced_step_closure *dsc = arm_displaced_step_copy_insn(arch, from, to, get_current_regcache());
  regcache_cooked_write_unsigned(get_current_regcache(), ARM_PC_REGNUM, to);

  // The copy runs in the simulator up to the breakpoint after it.
  for (CORE_ADDR a = to; a < to + 0x40; a += 4)
    sim.write_word(a, word_of(t, a));
  for (auto &[a, v] : s.words)
    sim.write_word(a, word_of(t, a));
  sim.write_word(from, insn);
  for (int r : compared_regs)
    sim.set_reg(r, t.reg(r));
  const uint32_t bkpt = 0xe7ffdefe;
  for (int n = 0; n < 8 && sim.read_word(sim.reg(ARM_PC_REGNUM)) != bkpt; n++)
    sim.step();
  EXPECT_EQ(sim.read_word(sim.reg(ARM_PC_REGNUM)), bkpt) << "the copy did not end at its breakpoint";

  for (int r : compared_regs)
    t.set_reg(r, sim.reg(r));
  for (auto &[a, v] : s.words)
    t.put_word(a, sim.read_word(a));
  arm_displaced_step_fixup(arch, dsc, from, to, get_current_regcache());
  simple_displaced_step_free_closure(arch, dsc);

  State out;
  for (int r : compared_regs)
    out.regs[r] = t.reg(r);
  for (auto &[a, v] : s.words)
    out.words[a] = word_of(t, a);
  return out;
}

class DisplacedTest : public ArmTest {};

TEST_F(DisplacedTest, InPlaceAndDisplacedRunsAgree) {
  Sim sim;
  kvtarch *arch = arm_arch();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    State s = initial_state(c.cpsr);
    State in_place = run_in_place(sim, s, c.insn);
    State displaced = run_displaced(sim, arch, s, c.insn);
    // Where the in-place run went, worked out by hand, for the branches.
    if (c.pc != 0) {
      EXPECT_EQ(in_place.regs[ARM_PC_REGNUM], c.pc & ~1u);
      EXPECT_EQ((in_place.regs[ARM_PS_REGNUM] & CPSR_T) != 0, (c.pc & 1) != 0);
    }
    EXPECT_EQ(differences(in_place, displaced), "");
  }
}

TEST_F(DisplacedTest, RefusalsAndWhatIsLogged) {
  kvtarch *arch = arm_arch();
  ArmTarget t(arch);
  t.put_insns(from, {0xe1a0f00e, 0xe8fd8000, 0xef000000, 0xe0810002});
  t.zero_fill(to, to + 0x40);
  t.set_reg(ARM_SP_REGNUM, 0x20080);
  t.set_reg(ARM_PS_REGNUM, 0x33); // Thumb state
  t.install();
  EXPECT_EQ(error_of([&] { arm_displaced_step_copy_insn(arch, from, to, get_current_regcache()); }),
            "Displaced stepping is only supported in ARM mode");
  t.set_reg(ARM_PS_REGNUM, 0x13);
  // An exception return: ldm sp!, {pc}^.
  EXPECT_EQ(error_of([&] { arm_displaced_step_copy_insn(arch, from + 4, to, get_current_regcache()); }),
            "Cannot single-step exception return");

  // A system call without an OS handler runs as it is and resumes after it.
  debug_displaced = 1;
  displaced_step_closure *dsc = arm_displaced_step_copy_insn(arch, from + 8, to, get_current_regcache());
  EXPECT_EQ(t.reg(ARM_PC_REGNUM), 0u);
  arm_displaced_step_fixup(arch, dsc, from + 8, to, get_current_regcache());
  EXPECT_EQ(t.reg(ARM_PC_REGNUM), from + 12);
  simple_displaced_step_free_closure(arch, dsc);
  dsc = arm_displaced_step_copy_insn(arch, from + 12, to, get_current_regcache());
  simple_displaced_step_free_closure(arch, dsc);
  debug_displaced = 0;
  std::string log = take(kvt_stdlog);
  EXPECT_NE(log.find("displaced: cleanup for svc, resume at 0001000c\n"), std::string::npos) << log;
  EXPECT_NE(log.find("displaced: copying insn e0810002, opcode/class 'ALU reg' unmodified\n"),
            std::string::npos)
      << log;
  // The copy is the instruction and the ARM breakpoint.
  EXPECT_EQ(t.memory[to], 0x02);
  EXPECT_EQ(t.memory[to + 4], 0xfe);
  EXPECT_EQ(t.memory[to + 7], 0xe7);
}

} // namespace
} // namespace arm_test
