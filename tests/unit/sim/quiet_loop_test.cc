// The emulator takes a shorter loop while nothing per-instruction can
// apply (no host hook, event, interrupt or XScale check).  A run with the
// host hook installed never takes it, so every program here is run both
// ways and must leave the same processor state, counters and memory.
#include "tests/unit/sim/machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <iterator>
#include <string>
#include <sys/time.h>
#include <vector>

namespace {

constexpr ARMword kV4 = PROP_V4;
constexpr ARMword kIwmmxt = PROP_V5 | PROP_V5E | PROP_XSCALE | PROP_IWMMXT;

// Everything a run can change that the tests look at.
struct Outcome {
  bool runaway = false;
  ARMword pc = 0, end = 0, cpsr = 0, t = 0, next = 0;
  std::vector<ARMword> current, regs, memory;
  uint64_t s_cycles = 0, n_cycles = 0, i_cycles = 0, c_cycles = 0, instrs = 0;
};

Emcor_State *watched = nullptr;
// Stops the run after `ms` milliseconds of the process's own processor
// time (0 cancels), so that a loaded machine neither makes a short run look
// like a runaway nor cuts a runaway short before it has run.
void StopAfter(long ms) {
  itimerval t{};
  t.it_value.tv_sec = ms / 1000;
  t.it_value.tv_usec = (ms % 1000) * 1000;
  setitimer(ITIMER_VIRTUAL, &t, nullptr);
}

void Watchdog(int) {
  // A runaway quiet run is stopped as the host's interrupt would stop it.
  if (watched != nullptr)
    watched->emulate = EMU_STOP;
  stop_simulator = 1;
}

using Setup = void (*)(Machine &);

Outcome RunOnce(ARMword props, const Setup &setup, bool hooked, const std::vector<ARMword> &watch,
                bool big_endian = false) {
  Machine m(props, big_endian);
  setup(m);
  Outcome o;
  if (hooked) {
    // The hook ends a runaway; these programs are short, so let it look
    // early.
    ui_loop_hook_counter = 5000;
    try {
      o.pc = m.Run();
    } catch (const std::runtime_error &) {
      o.runaway = true;
    }
    ui_loop_hook_counter = 204800;
    if (o.runaway)
      return o;
  } else {
    // As Machine::Run, without its hook.
    watched = m.s;
    std::signal(SIGVTALRM, Watchdog);
    StopAfter(20000);
    m.s->end_condition = 0;
    stop_simulator = 0;
    m.s->next_instr = 8;
    o.pc = Emcor_DoProg(m.s);
    m.s->reg[15] = o.pc;
    m.s->next_instr |= 4;
    StopAfter(0);
    watched = nullptr;
    o.runaway = stop_simulator != 0;
    stop_simulator = 0;
  }
  o.end = m.s->end_condition;
  o.cpsr = Emcor_GetCPSR(m.s);
  o.t = m.s->t_flag;
  o.next = m.s->next_instr;
  o.current.assign(m.s->reg, m.s->reg + 16);
  for (ARMword mode : {USER32MODE, FIQ32MODE, IRQ32MODE, SVC32MODE, ABORT32MODE, UNDEF32MODE}) {
    for (unsigned r = 0; r < 16; r++)
      o.regs.push_back(Emcor_GetReg(m.s, mode, r));
    o.regs.push_back(Emcor_GetSPSR(m.s, mode));
  }
  for (ARMword a : watch)
    o.memory.push_back(m.Word(a));
  o.s_cycles = m.s->num_s_cycles;
  o.n_cycles = m.s->num_n_cycles;
  o.i_cycles = m.s->num_i_cycles;
  o.c_cycles = m.s->num_c_cycles;
  o.instrs = m.s->num_instrs;
  return o;
}

// The quiet loop without the execution engine, which it otherwise hands
// ARM code to.
Outcome RunWithoutEngine(ARMword props, const Setup &setup, const std::vector<ARMword> &watch,
                         bool big_endian = false) {
  Emcor_EngineEnabled = 0;
  Outcome o = RunOnce(props, setup, false, watch, big_endian);
  Emcor_EngineEnabled = 1;
  return o;
}

void ExpectSame(const Outcome &full, const Outcome &quiet, const std::string &what) {
  SCOPED_TRACE(what);
  ASSERT_FALSE(quiet.runaway);
  EXPECT_EQ(quiet.pc, full.pc);
  EXPECT_EQ(quiet.end, full.end);
  EXPECT_EQ(quiet.cpsr, full.cpsr);
  EXPECT_EQ(quiet.t, full.t);
  EXPECT_EQ(quiet.next, full.next);
  EXPECT_EQ(quiet.current, full.current);
  EXPECT_EQ(quiet.regs, full.regs);
  EXPECT_EQ(quiet.memory, full.memory);
  EXPECT_EQ(quiet.s_cycles, full.s_cycles);
  EXPECT_EQ(quiet.n_cycles, full.n_cycles);
  EXPECT_EQ(quiet.i_cycles, full.i_cycles);
  EXPECT_EQ(quiet.c_cycles, full.c_cycles);
  EXPECT_EQ(quiet.instrs, full.instrs);
}

// Words around the data area the register seeds point into, and the code.
std::vector<ARMword> Watched() {
  std::vector<ARMword> w;
  for (ARMword a = kData - 0x100; a < kData + 0x400; a += 4)
    w.push_back(a);
  for (ARMword a = kCode - 0x20; a < kCode + 0x100; a += 4)
    w.push_back(a);
  return w;
}

const Snippet *current = nullptr;
unsigned seed = 0;

void SnippetSetup(Machine &m) {
  // The first instruction of a run is the full loop's: a nop goes first.
  m.Load(current->name, kCode + 4);
  m.Word(kCode, m.thumb ? 0x46C046C0 : 0xE1A00000);
  m.s->reg[15] = kCode;
  // Registers point into the data area (some unaligned), flags vary.
  for (unsigned r = 0; r < 13; r++)
    m.s->reg[r] = kData + 0x10 * r + (seed == 1 ? r & 3 : 0) + seed * 0x100;
  m.s->reg[13] = kData + 0xC00;
  m.s->reg[14] = kCode + 0x80;
  m.SetFlags(seed * 5 & 15);
  Emcor_SetSPSR(m.s, m.s->mode, 0x10 | (m.s->t_flag << 5));
  for (ARMword a = kData - 0x100; a < kData + 0x400; a += 4)
    m.Word(a, a * 2654435761u);
  m.StopArm(kCode + 0x80);
}

TEST(QuietLoop, EverySnippetRunsAsInTheFullLoop) {
  const std::vector<ARMword> watch = Watched();
  unsigned compared = 0;
  for (const Snippet &sn : Snippets()) {
    for (ARMword props : {kV4, kXScale, kIwmmxt}) {
      for (seed = 0; seed < 2; seed++) {
        current = &sn;
        const Outcome full = RunOnce(props, SnippetSetup, true, watch);
        if (full.runaway)
          continue;
        const std::string what =
            std::string(sn.name) + " props " + std::to_string(props) + " seed " + std::to_string(seed);
        ExpectSame(full, RunOnce(props, SnippetSetup, false, watch), what);
        ExpectSame(full, RunWithoutEngine(props, SnippetSetup, watch), what + " without the engine");
        compared++;
      }
    }
  }
  EXPECT_GT(compared, 200u);
}

// A big-endian target reads the same bytes as other words: what matters
// is only that both loops agree.
TEST(QuietLoop, BigEndianSnippetsRunAsInTheFullLoop) {
  const std::vector<ARMword> watch = Watched();
  seed = 0;
  for (const Snippet &sn : Snippets()) {
    current = &sn;
    const Outcome full = RunOnce(kXScale, SnippetSetup, true, watch, true);
    if (full.runaway)
      continue;
    ExpectSame(full, RunOnce(kXScale, SnippetSetup, false, watch, true), std::string(sn.name) + " big-endian");
  }
}

// Programs that reach the corners of the quiet fetch: stores into the two
// words already fetched ahead, and runs across a 64 KB page in both states.
struct Program {
  const char *name;
  ARMword at;
  bool thumb;
  std::vector<ARMword> words; // ARM words, or pairs of Thumb halfwords
  unsigned reg;
  ARMword value;
};

const Program programs[] = {
    // str r1, [pc] writes the word two ahead, which the pipeline already
    // holds: the old "mov r2, #1" runs, not the stored "mov r2, #2".
    {"store two ahead", kCode, false, {0xE58F1000, 0xE1A00000, 0xE3A02001}, 2, 1},
    // str r1, [pc, #-4] writes the next word, also already fetched.
    {"store one ahead", kCode, false, {0xE50F1004, 0xE3A02001}, 2, 1},
    // Eight "add r0, r0, #1" across the page at 0x20000.
    {"arm across a page", 0x1FFF0, false, {0xE2800001, 0xE2800001, 0xE2800001, 0xE2800001, 0xE2800001, 0xE2800001,
                                           0xE2800001, 0xE2800001},
     0, 8},
    // A branch to the last word of a page: b . + 0x10 landing at 0xFFFC.
    {"branch to a page end", 0xFFE8, false, {0xEA000002, 0xE2800001, 0xE2800001, 0xE2800001, 0xE2800010}, 0, 0x10},
    // After a nop (the first instruction of a run is the full loop's),
    // msr cpsr_c, #0x33 sets the T bit without a refill: the words already
    // fetched run as Thumb from their low halfwords.  lsls r0, r1 (a
    // register shift) advances R15 by one Thumb instruction, to 0x8010,
    // which mov r2, pc then reads; a breakpoint SWI follows.
    {"msr sets the T bit", kCode, false, {0xE1A00000, 0xE321F033, 0xDF184088, 0xDF18467A, 0xDF18DF18}, 2, 0x8010},
    // Eight "adds r0, #1" across the page at 0x30000, starting at a
    // halfword that is not word-aligned.
    {"thumb across a page", 0x2FFF2, true, {0x30013001, 0x30013001, 0x30013001, 0x30013001}, 0, 8},
    // A Thumb b . + 0x12 landing two halfwords before the page at 0x40000
    // (its next pair straddles the pages), then seven "adds r0, #1".
    {"thumb branch to a page end", 0x3FFE8, true, {0x3010E007, 0x30103010, 0x30103010, 0x30103010, 0x30013010,
                                                   0x30013001, 0x30013001, 0x30013001},
     0, 7},
};

const Program *program = nullptr;

void ProgramSetup(Machine &m) {
  const Program &p = *program;
  for (size_t i = 0; i < p.words.size(); i++)
    m.Word(p.at + 4 * static_cast<ARMword>(i), p.words[i]);
  const ARMword end = p.at + 4 * static_cast<ARMword>(p.words.size());
  if (p.thumb)
    m.StopThumb(end);
  else
    m.StopArm(end);
  m.s->reg[0] = 0;
  m.s->reg[1] = 0xE3A02002;
  m.s->reg[2] = 0;
  m.s->reg[15] = p.at;
  m.s->t_flag = p.thumb ? 1 : 0;
  m.s->next_instr = 8;
}

TEST(QuietLoop, PrefetchedWordsAndPageCrossings) {
  for (const Program &p : programs) {
    program = &p;
    std::vector<ARMword> watch;
    for (ARMword a = p.at; a < p.at + 4 * p.words.size() + 4; a += 4)
      watch.push_back(a);
    const Outcome full = RunOnce(kXScale, ProgramSetup, true, watch);
    ASSERT_FALSE(full.runaway) << p.name;
    EXPECT_EQ(full.end, static_cast<ARMword>(END_BREAKPOINT)) << p.name;
    EXPECT_EQ(full.current[p.reg], p.value) << p.name;
    const Outcome quiet = RunOnce(kXScale, ProgramSetup, false, watch);
    ExpectSame(full, quiet, p.name);
    ExpectSame(full, RunWithoutEngine(kXScale, ProgramSetup, watch), std::string(p.name) + " without the engine");
  }
}

// Code that writes code, run where the decoded forms of the engine are
// live: each gives the full loop's result, worked out by hand.  R1 holds
// the word a program stores.
struct Rewrite {
  const char *name;
  ARMword r1;
  std::vector<ARMword> words;
  unsigned reg;
  ARMword value;
};

const Rewrite rewrites[] = {
    // A loop whose str r1, [pc] overwrites the word two ahead, already in
    // the pipeline: the old "add r3, #1" runs on that pass, the stored
    // "add r3, #0x10" on the two after.  r3 = 1 + 0x10 + 0x10.
    {"store just ahead of the pc", 0xE2833010,
     {0xE3A00000, 0xE58F1000, 0xE2800001, 0xE2833001, 0xE3500003, 0x1AFFFFFA}, 3, 0x21},
    // The same with str r1, [pc, #4], one word past what the pipeline
    // holds: the stored word runs on every pass.  r3 = 3 * 0x10.
    {"store past the pipeline", 0xE2833010,
     {0xE3A00000, 0xE58F1004, 0xE2800001, 0xE1A00000, 0xE2833001, 0xE3500003, 0x1AFFFFF9}, 3, 0x30},
    // Copies "add r0, #5; mov pc, lr" to 0x9000 and calls the copy, then
    // patches the copy to "add r0, #7" and calls it again: r0 = 5 + 7.
    {"copy a function and call the copy", 0xE2800007,
     {0xE3A00000, 0xE28F402C, 0xE3A05A09, 0xE1A07005, 0xE4946004, 0xE4856004, 0xE5946000, 0xE5856000, 0xE1A0E00F,
      0xE1A0F007, 0xE5871000, 0xE1A0E00F, 0xE1A0F007, 0xEA000001, 0xE2800005, 0xE1A0F00E},
     0, 12},
    // A hot loop that, on its fiftieth pass, replaces its own backward
    // branch (the word two ahead of the streq) by a branch out: that pass
    // still loops, the next leaves.  r3 counts the passes: 51.
    {"patch a branch inside a hot loop", 0xEAFFFFFF,
     {0xE3A00000, 0xE3A03000, 0xE2800001, 0xE3500032, 0x058F1000, 0xE2833001, 0xEAFFFFFA}, 3, 51},
    // A hot loop of 100 passes whose streq r1, [pc, #4] replaces, on its
    // fiftieth pass, the "addne r3, #1" past the pipeline by "subne r3,
    // #1", which runs from that pass on.  r3 = 49 - 51.
    {"patch a conditional operation inside a hot loop", 0x12433001,
     {0xE3A00000, 0xE3A03000, 0xE2800001, 0xE3500032, 0x058F1004, 0xE3500000, 0xE1A00000, 0x12833001, 0xE3500064,
      0x1AFFFFF7},
     3, static_cast<ARMword>(49 - 51)},
};

const Rewrite *rewrite = nullptr;

void RewriteSetup(Machine &m) {
  const Rewrite &r = *rewrite;
  for (size_t i = 0; i < r.words.size(); i++)
    m.Word(kCode + 4 * static_cast<ARMword>(i), r.words[i]);
  m.StopArm(kCode + 4 * static_cast<ARMword>(r.words.size()));
  m.Word(0x9000, 0xE1A00000);
  m.s->reg[1] = r.r1;
  m.s->reg[3] = 0;
  m.s->reg[15] = kCode;
  m.s->t_flag = 0;
  m.s->next_instr = 8;
}

// A program that writes code gives `value` in `reg` in the full loop, and
// the same outcome in the quiet loop with and without the engine, on
// ARMv4 and XScale.  The code runs from kCode for `bytes` bytes.
void ExpectRewriteRuns(const char *name, Setup setup, size_t bytes, unsigned reg, ARMword value) {
  std::vector<ARMword> watch = {0x9000, 0x9004};
  for (ARMword a = kCode; a < kCode + bytes + 4; a += 4)
    watch.push_back(a);
  for (ARMword props : {kV4, kXScale}) {
    const Outcome full = RunOnce(props, setup, true, watch);
    ASSERT_FALSE(full.runaway) << name;
    EXPECT_EQ(full.end, static_cast<ARMword>(END_BREAKPOINT)) << name;
    EXPECT_EQ(full.current[reg], value) << name;
    ExpectSame(full, RunOnce(props, setup, false, watch), name);
    ExpectSame(full, RunWithoutEngine(props, setup, watch), std::string(name) + " without the engine");
  }
}

TEST(QuietLoop, CodeThatWritesCode) {
  for (const Rewrite &r : rewrites) {
    rewrite = &r;
    ExpectRewriteRuns(r.name, RewriteSetup, 4 * r.words.size(), r.reg, r.value);
  }
}

// Single Thumb instructions of the formats the quiet Thumb loop executes
// itself or hands straight to the routine of their ARM word, on operands
// at the corners of the flags: carry and overflow of the additions and
// subtractions, shifts by 0, 31, 32 and more, signed and unsigned bytes and
// halfwords at unaligned addresses, PUSH and POP with LR and PC (POP of an
// ARM address interworks on ARMv5).
struct ThumbCase {
  uint16_t op;
  const ARMword *values; // r0-r7
  unsigned flags;        // NZCV
  ARMword popped;        // what POP {PC} finds on the stack
};

const ThumbCase *thumb_case = nullptr;

constexpr ARMword kThumbStop = kCode + 0x40, kArmStop = kCode + 0x60;

void ThumbCaseSetup(Machine &m) {
  // SWIs everywhere a branch may land, an ARM one at kArmStop; the case
  // follows a nop so that it runs in the quiet loop.
  for (ARMword a = kCode; a < kCode + 0x100; a += 4)
    m.Word(a, 0xDF18DF18);
  m.StopArm(kArmStop);
  m.Word(kCode, 0xDF1846C0);
  Emcor_SafeWriteByte(m.s, kCode + 2, thumb_case->op & 0xFF);
  Emcor_SafeWriteByte(m.s, kCode + 3, thumb_case->op >> 8);
  for (ARMword a = kData - 0x100; a < kData + 0x400; a += 4)
    m.Word(a, a * 2654435761u);
  for (ARMword a = kData + 0x200; a < kData + 0x240; a += 4)
    m.Word(a, thumb_case->popped);
  for (unsigned r = 0; r < 8; r++)
    m.s->reg[r] = thumb_case->values[r];
  for (unsigned r = 8; r < 13; r++)
    m.s->reg[r] = 0x1000 * r + r;
  m.s->reg[13] = kData + 0x200;
  m.s->reg[14] = kThumbStop + 1;
  m.SetFlags(thumb_case->flags);
  m.s->reg[15] = kCode;
  m.s->t_flag = 1;
  m.s->next_instr = 8;
}

std::vector<uint16_t> ThumbAluOps() {
  std::vector<uint16_t> ops;
  const unsigned pairs[][2] = {{1, 0}, {4, 4}, {7, 2}}; // Rm/Rn, Rd
  for (const auto &p : pairs) {
    for (unsigned k = 0; k < 3; k++) // LSL, LSR, ASR by an immediate
      for (unsigned n : {0u, 1u, 31u})
        ops.push_back(static_cast<uint16_t>(k << 11 | n << 6 | p[0] << 3 | p[1]));
    for (unsigned k = 0; k < 4; k++) // ADD, SUB of a register or an immediate
      for (unsigned x : {0u, 1u, 7u})
        ops.push_back(static_cast<uint16_t>(0x1800 | k << 9 | x << 6 | p[0] << 3 | p[1]));
    for (unsigned k = 0; k < 16; k++) // the register ALU operations
      ops.push_back(static_cast<uint16_t>(0x4000 | k << 6 | p[0] << 3 | p[1]));
  }
  for (unsigned k = 0; k < 4; k++) // MOV, CMP, ADD, SUB of an 8-bit immediate
    for (unsigned rd : {0u, 3u})
      for (unsigned imm : {0u, 1u, 0x7Fu, 0xFFu})
        ops.push_back(static_cast<uint16_t>(0x2000 | k << 11 | rd << 8 | imm));
  for (unsigned c = 0; c < 14; c++) // B<cond>, taken to a SWI
    ops.push_back(static_cast<uint16_t>(0xD004 | c << 8));
  ops.push_back(0xE006); // B
  return ops;
}

std::vector<uint16_t> ThumbTransferOps() {
  std::vector<uint16_t> ops = {0x4801, 0x4F00}; // LDR Rd, [PC, #n]
  const unsigned regs[][3] = {{1, 2, 0}, {3, 7, 5}, {6, 4, 6}}; // Rm, Rn, Rd
  for (const auto &r : regs) {
    for (unsigned k = 0; k < 8; k++) // STR, STRH, STRB, LDRSB, LDR, LDRH, LDRB, LDRSH
      ops.push_back(static_cast<uint16_t>(0x5000 | k << 9 | r[0] << 6 | r[1] << 3 | r[2]));
    for (unsigned k = 0; k < 4; k++) // STR, LDR, STRB, LDRB with a 5-bit offset
      for (unsigned n : {0u, 1u, 31u})
        ops.push_back(static_cast<uint16_t>(0x6000 | k << 11 | n << 6 | r[1] << 3 | r[2]));
    for (unsigned k = 0; k < 2; k++) // STRH, LDRH
      for (unsigned n : {0u, 1u, 31u})
        ops.push_back(static_cast<uint16_t>(0x8000 | k << 11 | n << 6 | r[1] << 3 | r[2]));
  }
  for (unsigned k = 0; k < 2; k++) { // SP-relative STR and LDR, ADD Rd, PC/SP
    for (unsigned imm : {0u, 1u, 0x40u}) {
      ops.push_back(static_cast<uint16_t>(0x9000 | k << 11 | 2 << 8 | imm));
      ops.push_back(static_cast<uint16_t>(0xA000 | k << 11 | 5 << 8 | imm));
    }
  }
  // PUSH and POP, with LR and PC; STMIA and LDMIA, the base in the list
  // or not.
  for (uint16_t op : {0xB400, 0xBC00, 0xB401, 0xB4FF, 0xB500, 0xB583, 0xBC01, 0xBCFF, 0xBD00, 0xBD83, 0xC00E, 0xC003, 0xC80E,
                      0xCB0F, 0xC9FF})
    ops.push_back(op);
  return ops;
}

TEST(QuietLoop, ThumbFormatsRunAsInTheFullLoop) {
  static const ARMword corners[][8] = {
      {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 32, 33, 0x80000001},
      {0xFFFFFFFF, 0x80000000, 1, 0x7FFFFFFF, 0, 31, 0x100, 0xFFFFFF00},
      {0x7FFFFFFF, 0x7FFFFFFF, 0x80000000, 1, 0xFFFFFFFF, 0xFFFFFFFF, 0x40000000, 0xC0000000},
  };
  static const ARMword pointers[][8] = {
      {kData, kData + 1, kData + 2, kData + 3, kData + 0x10, kData + 0x21, kData + 0x42, kData + 0x83},
      {kData + 0x33, kData + 0x100, kData + 0x7F, kData + 4, kData + 0x1FE, kData + 0x80, kData + 0x11, 0x7E},
  };
  const std::vector<ARMword> watch = Watched();
  unsigned compared = 0;
  auto compare = [&](ARMword props, const ThumbCase &c) {
    thumb_case = &c;
    const Outcome full = RunOnce(props, ThumbCaseSetup, true, watch);
    ASSERT_FALSE(full.runaway) << std::hex << c.op;
    const std::string what =
        "op " + std::to_string(c.op) + " flags " + std::to_string(c.flags) + " props " + std::to_string(props);
    ExpectSame(full, RunOnce(props, ThumbCaseSetup, false, watch), what);
    ExpectSame(full, RunWithoutEngine(props, ThumbCaseSetup, watch), what + " without the engine");
    compared++;
  };
  // Each operation meets every set of values, each under other flags,
  // turning from one operation to the next: every pairing of values and
  // flags comes up across the operations of a kind, at a third of the runs
  // (each run decodes a fresh page of code).
  static const unsigned flag_sets[] = {0x0, 0xF, 0xA};
  const std::vector<uint16_t> alu = ThumbAluOps();
  for (size_t k = 0; k < alu.size(); k++)
    for (size_t v = 0; v < std::size(corners); v++)
      compare(kV4, ThumbCase{alu[k], corners[v], flag_sets[(k + v) % std::size(flag_sets)], kThumbStop + 1});
  // What POP {PC} finds on the stack matters only to the pops of the PC.
  for (uint16_t op : ThumbTransferOps())
    for (const auto &values : pointers)
      for (ARMword props : {kV4, kXScale})
        for (ARMword popped : {kThumbStop + 1, kArmStop})
          if (popped == kThumbStop + 1 || (op & 0xFF00) == 0xBD00)
            compare(props, ThumbCase{op, values, 0x6, popped});
  EXPECT_GT(compared, 900u);
}

// ARM word and byte transfers in every addressing form (pre- and
// post-indexed, up and down, with and without write-back, immediate and
// register offsets, base equal to the destination or to the offset
// register, unaligned words), run after a nop so that the engine takes
// them.
ARMword arm_transfer = 0;

void ArmTransferSetup(Machine &m) {
  m.Word(kCode, 0xE1A00000);
  m.Word(kCode + 4, arm_transfer);
  m.StopArm(kCode + 8);
  for (ARMword a = kData - 0x100; a < kData + 0x400; a += 4)
    m.Word(a, a * 2654435761u);
  for (unsigned r = 0; r < 13; r++)
    m.s->reg[r] = kData + 0x40 * r + (r & 3);
  m.s->reg[2] = 6;
  m.s->reg[3] = 0x11;
  m.s->reg[15] = kCode;
  m.s->t_flag = 0;
  m.s->next_instr = 8;
}

TEST(QuietLoop, ArmTransfersRunAsInTheFullLoop) {
  const std::vector<ARMword> watch = Watched();
  unsigned compared = 0;
  const unsigned regs[][3] = {{0, 4, 2}, {4, 4, 3}, {3, 5, 3}, {1, 8, 2}}; // Rd, Rn, Rm
  for (ARMword b = 0x40; b < 0x80; b++) {
    for (const auto &r : regs) {
      for (ARMword imm : {0u, 5u, 0x24u}) {
        if ((b & 0x20) && imm != 0)
          continue;
        arm_transfer = 0xE0000000 | b << 20 | r[1] << 16 | r[0] << 12 | ((b & 0x20) ? r[2] : imm);
        for (ARMword props : {kV4, kXScale}) {
          const Outcome full = RunOnce(props, ArmTransferSetup, true, watch);
          ASSERT_FALSE(full.runaway);
          ExpectSame(full, RunOnce(props, ArmTransferSetup, false, watch), "word " + std::to_string(arm_transfer));
          compared++;
        }
      }
    }
  }
  EXPECT_GT(compared, 500u);
}

// ARM data processing with a register shifted by an immediate, run after
// a nop so that the engine takes it: every operation with and without S,
// every shift type by 1 and by 31, on operands at the corners of the
// carry and overflow.
ARMword arm_dp = 0, arm_dp_flags = 0;

void ArmDataProcessingSetup(Machine &m) {
  m.Word(kCode, 0xE1A00000);
  m.Word(kCode + 4, arm_dp);
  m.StopArm(kCode + 8);
  static const ARMword values[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x80000001, 0x40000000, 0xC0000000};
  for (unsigned r = 0; r < 13; r++)
    m.s->reg[r] = values[r & 7];
  m.SetFlags(arm_dp_flags);
  m.s->reg[15] = kCode;
  m.s->t_flag = 0;
  m.s->next_instr = 8;
}

TEST(QuietLoop, ArmShiftedOperandsRunAsInTheFullLoop) {
  const std::vector<ARMword> watch;
  unsigned compared = 0;
  const unsigned shifts[][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 31}, {2, 1}, {2, 31}, {3, 1}, {3, 31}}; // type, amount
  const unsigned regs[][2] = {{3, 4}, {7, 5}};                                                     // Rn, Rm
  for (ARMword opc = 0; opc < 16; opc++) {
    for (ARMword sbit = 0; sbit < 2; sbit++) {
      // TST, TEQ, CMP and CMN without S are other instructions.
      if (opc >= 8 && opc < 12 && sbit == 0)
        continue;
      for (const auto &sh : shifts) {
        for (unsigned i = 0; i < 2; i++) {
          arm_dp = 0xE0000000 | opc << 21 | sbit << 20 | regs[i][0] << 16 | 2 << 12 | sh[1] << 7 | sh[0] << 5 |
                   regs[i][1];
          arm_dp_flags = i ? 0xD : 0x2;
          const Outcome full = RunOnce(kV4, ArmDataProcessingSetup, true, watch);
          ASSERT_FALSE(full.runaway);
          const std::string what = "word " + std::to_string(arm_dp);
          ExpectSame(full, RunOnce(kV4, ArmDataProcessingSetup, false, watch), what);
          ExpectSame(full, RunWithoutEngine(kV4, ArmDataProcessingSetup, watch), what + " without the engine");
          compared++;
        }
      }
    }
  }
  EXPECT_GT(compared, 400u);
}

// A BL suffix on its own adds its offset to R14, which a BLX or another
// lone suffix leaves odd: the branch still goes to a halfword, in every
// loop (the full loop used to go on at the odd address).
void LoneSuffixSetup(Machine &m) {
  const uint16_t code[] = {0xF801, 0x46C0, 0x46C0, 0x46C0, 0x46C0}; // bl suffix to r14 + 2; nops
  for (size_t i = 0; i < std::size(code); i++) {
    Emcor_SafeWriteByte(m.s, kCode + 2 * static_cast<ARMword>(i), code[i] & 0xFF);
    Emcor_SafeWriteByte(m.s, kCode + 2 * static_cast<ARMword>(i) + 1, code[i] >> 8);
  }
  m.StopThumb(kCode + 10);
  m.s->reg[14] = kCode + 9;
  m.s->reg[15] = kCode;
  m.s->t_flag = 1;
  m.s->next_instr = 8;
}
TEST(QuietLoop, LoneBLSuffixBranchesToAHalfword) {
  const std::vector<ARMword> watch;
  for (ARMword props : {kV4, kV5TE}) {
    const Outcome full = RunOnce(props, LoneSuffixSetup, true, watch);
    ASSERT_FALSE(full.runaway);
    EXPECT_EQ(full.pc & 1, 0u);
    ExpectSame(full, RunOnce(props, LoneSuffixSetup, false, watch), "quiet");
    ExpectSame(full, RunWithoutEngine(props, LoneSuffixSetup, watch), "without the engine");
  }
}

// A stop request from the host ends a quiet run at an instruction boundary,
// one of the loop's branches: a branch to itself, and loops that run as
// host code (a count and a branch back, with and without a comparison; a
// count and a branch over a word whose run goes on past it; in Thumb
// state, a count, a comparison and a branch back).
TEST(QuietLoop, HostStopEndsARunaway) {
  struct Loop {
    bool thumb;
    std::vector<ARMword> code; // words, or halfwords in Thumb state
    std::vector<ARMword> other_stops = {}; // where else the stop may be (a branch's word)
  };
  const std::vector<Loop> loops = {
      {false, {0xEAFFFFFE}},                         // b .
      {false, {0xE2811001, 0xEAFFFFFD}},             // add r1, r1, #1; b .-4
      {false, {0xE2811001, 0xE3510000, 0x1AFFFFFC}}, // add r1, r1, #1; cmp r1, #0; bne .-8
      // add r1, r1, #1; b .+8; mov r0, #0; b .-12, and the same with two
      // branches over a word (so that each branch may come to the stop test)
      {false, {0xE2811001, 0xEA000000, 0xE3A00000, 0xEAFFFFFB}, {kCode + 4}},
      {false, {0xE2811001, 0xEA000000, 0xE3A00000, 0xEA000000, 0xE3A00000, 0xEAFFFFF9}, {kCode + 4, kCode + 12}},
      {true, {0x3101, 0x2900, 0xD1FC}}, // adds r1, #1; cmp r1, #0; bne .-4
  };
  for (const Loop &loop : loops) {
    SCOPED_TRACE(loop.code.size());
    Machine m;
    const ARMword size = loop.thumb ? 2 : 4;
    for (size_t i = 0; i < loop.code.size(); i++) {
      const ARMword at = kCode + size * static_cast<ARMword>(i);
      if (loop.thumb) {
        Emcor_SafeWriteByte(m.s, at, loop.code[i] & 0xFF);
        Emcor_SafeWriteByte(m.s, at + 1, loop.code[i] >> 8);
      } else {
        m.Word(at, loop.code[i]);
      }
    }
    m.s->reg[1] = 1;
    m.s->reg[15] = kCode;
    m.s->t_flag = loop.thumb;
    m.s->next_instr = 8;
    watched = m.s;
    std::signal(SIGVTALRM, Watchdog);
    StopAfter(100);
    ARMword pc = Emcor_DoProg(m.s);
    StopAfter(0);
    watched = nullptr;
    EXPECT_EQ(stop_simulator, 1u);
    stop_simulator = 0;
    if (std::find(loop.other_stops.begin(), loop.other_stops.end(), pc) == loop.other_stops.end()) {
      EXPECT_EQ(pc, kCode + size * static_cast<ARMword>(loop.code.size() - 1));
    }
    EXPECT_GT(m.s->num_instrs, 1000u);
  }
}

// A run through pages of zeros (ARM "andeq r0, r0, r0" and Thumb "movs
// r0, r0") decodes page after page: past the budget the engine drops its
// pages and goes on, so the decoded code stays bounded, and the run still
// ends where the program says.  The zeros are stored: memory never written
// stops the run instead (RunawayStopsAtMemoryNeverWritten).
TEST(QuietLoop, DecodedCodeStaysWithinItsBudget) {
  const size_t budget = Emcor_EngineBudget;
  Emcor_EngineBudget = size_t{1} << 20;
  for (bool thumb : {false, true}) {
    SCOPED_TRACE(thumb ? "Thumb" : "ARM");
    Machine m;
    // Eight pages of zeros, then the breakpoint.
    const ARMword stop = kCode + 8 * 0x10000;
    for (ARMword at = kCode; at < stop; at += 0x10000)
      m.Word(at, 0);
    if (thumb)
      m.StopThumb(stop);
    else
      m.StopArm(stop);
    m.s->reg[15] = kCode;
    m.s->t_flag = thumb ? 1 : 0;
    m.s->next_instr = 8;
    // Without the host hook, so that the quiet loop hands over to the
    // engine.
    m.s->end_condition = 0;
    stop_simulator = 0;
    EXPECT_EQ(Emcor_DoProg(m.s), stop);
    // At most one page (a Thumb page is 1 MB) past the budget.
    EXPECT_LE(Emcor_EngineDecodedBytes(m.s), Emcor_EngineBudget + (size_t{1} << 20) + 0x10000);
    EXPECT_EQ(m.s->num_instrs, (stop - kCode) / (thumb ? 2 : 4) + 1);
  }
  Emcor_EngineBudget = budget;
}

// Thumb BL and BLX pairs: both halves run as one instruction in either
// loop, whatever the offset.  Targets and link values worked out by hand.
struct BlPair {
  const char *name;
  ARMword at;
  uint16_t prefix, suffix;
  ARMword target, link;
  bool to_arm;
  ARMword props;
};

const BlPair bl_pairs[] = {
    {"offset 0 (the next instruction)", kCode, 0xF000, 0xF800, kCode + 4, kCode + 5, false, kV6},
    {"offset +2", kCode, 0xF000, 0xF801, kCode + 6, kCode + 5, false, kV6},
    {"offset 0 on ARMv4T", kCode, 0xF000, 0xF800, kCode + 4, kCode + 5, false, kV4},
    {"largest offset", 0x100000, 0xF3FF, 0xFFFF, 0x500002, 0x100005, false, kV6},
    {"smallest offset", 0x500000, 0xF400, 0xF800, 0x100004, 0x500005, false, kV6},
    {"halves straddle a page", 0x2FFFE, 0xF000, 0xF808, 0x30012, 0x30003, false, kV6},
    {"pair ends a page", 0x2FFFC, 0xF000, 0xF800, 0x30000, 0x30001, false, kV6},
    {"blx pair to ARM", kCode + 2, 0xF000, 0xE80C, kCode + 0x1C, kCode + 7, true, kV5TE},
    {"blx pair backwards", 0x9000, 0xF7FF, 0xEF00, 0x8E04, 0x9005, true, kV5TE},
    // The pair switches state on ARMv4T too, and ignores bit 0 of the suffix.
    {"blx pair on ARMv4T, suffix bit 0 set", kCode + 2, 0xF000, 0xE80D, kCode + 0x1C, kCode + 7, true, kV4},
};

const BlPair *bl_pair = nullptr;

void HalfAt(Machine &m, ARMword a, uint16_t v) {
  Emcor_SafeWriteByte(m.s, a, m.s->big_endian ? v >> 8 : v & 0xFF);
  Emcor_SafeWriteByte(m.s, a + 1, m.s->big_endian ? v & 0xFF : v >> 8);
}

void BlPairSetup(Machine &m) {
  const BlPair &p = *bl_pair;
  // A nop first: the first instruction of a run is the full loop's.
  HalfAt(m, p.at - 2, 0x46C0);
  HalfAt(m, p.at, p.prefix);
  HalfAt(m, p.at + 2, p.suffix);
  // Whatever follows the pair must not run.
  HalfAt(m, p.at + 4, 0xDE01);
  // A call to itself has no breakpoint.
  if (p.target != p.at) {
    if (p.to_arm)
      m.StopArm(p.target);
    else
      m.StopThumb(p.target);
  }
  m.s->reg[14] = 0x12345678;
  m.s->reg[15] = p.at - 2;
  m.s->t_flag = 1;
  m.s->next_instr = 8;
}

TEST(ThumbBlPair, EveryOffsetInBothLoops) {
  for (const BlPair &p : bl_pairs) {
    bl_pair = &p;
    const std::vector<ARMword> watch = {p.at & ~3u, p.target & ~3u};
    for (bool big : {false, true}) {
      const std::string what = std::string(p.name) + (big ? " big-endian" : "");
      const Outcome full = RunOnce(p.props, BlPairSetup, true, watch, big);
      ASSERT_FALSE(full.runaway) << what;
      EXPECT_EQ(full.end, static_cast<ARMword>(END_BREAKPOINT)) << what;
      EXPECT_EQ(full.pc, p.target) << what;
      EXPECT_EQ(full.current[14], p.link) << what;
      EXPECT_EQ(full.t, p.to_arm ? 0u : 1u) << what;
      // The nop, the pair and the breakpoint.
      EXPECT_EQ(full.instrs, 3u) << what;
      ExpectSame(full, RunOnce(p.props, BlPairSetup, false, watch, big), what);
    }
  }
}

// Thumb code that writes code, worked out by hand as for the ARM programs
// above.  The Thumb pipeline holds the six bytes after the instruction in
// execution; R1 holds the halfword or word a program stores, R4 and R5 the
// addresses it stores at.
struct ThumbRewrite {
  const char *name;
  ARMword r1, r4, r5;
  std::vector<uint16_t> code; // from kCode
  unsigned reg;
  ARMword value;
  ARMword r2 = 0, r3 = 0;
};

const ThumbRewrite thumb_rewrites[] = {
    // A loop whose strh r1, [r4] overwrites the halfword four ahead, in the
    // pipeline: the old "adds r3, #1" runs on the first pass, the stored
    // "adds r3, #0x10" on the two after.  r3 = 1 + 0x10 + 0x10.
    {"store just ahead of the pc", 0x3310, kCode + 8, 0,
     {0x2000, 0x2300, 0x8021, 0x3001, 0x3301, 0x2803, 0xD1FA, 0xDF18}, 3, 0x21},
    // The same eight bytes ahead, past what the pipeline holds: the stored
    // halfword runs on every pass.  r3 = 3 * 0x10.
    {"store past the pipeline", 0x3310, kCode + 0xC, 0,
     {0x2000, 0x2300, 0x8021, 0x3001, 0x46C0, 0x46C0, 0x3301, 0x2803, 0xD1F8, 0xDF18}, 3, 0x30},
    // strh r1, [r4] replaces the suffix of the BL pair just ahead, whose
    // halves the pipeline already holds: the old target runs (r2 = 1, not
    // 2) and the link is the pair's address plus 4, with bit 0 set.
    {"patch the BL pair just ahead", 0xF805, kCode + 8, 0,
     {0x46C0, 0x8021, 0x46C0, 0xF000, 0xF803, 0xDF18, 0xDF18, 0xDF18, 0x2201, 0xDF18, 0x2202, 0xDF18}, 2, 1},
    // Copies "adds r0, #5; bx lr" from kCode + 0x20 to 0x9000 and calls the
    // copy, then stores "adds r0, #7; bx lr" there and calls it again:
    // r0 = 5 + 7.
    {"copy a function and call the copy", 0x47703007, kCode + 0x20, 0x9000,
     {0x2000, 0x6826, 0x602E, 0xF000, 0xFFFB, 0x6029, 0xF000, 0xFFF8, 0xDF18, 0x46C0, 0x46C0, 0x46C0, 0x46C0, 0x46C0,
      0x46C0, 0x46C0, 0x3005, 0x4770},
     0, 12},
    // A hot loop that, on its fiftieth pass, replaces its own backward
    // branch (four ahead of the strh) by a branch out: that pass still
    // loops, the next leaves.  r3 counts the passes: 51.
    {"patch a branch inside a hot loop", 0xE7FF, kCode + 0xE, 0,
     {0x2000, 0x2300, 0x3001, 0x2832, 0xD100, 0x8021, 0x3301, 0xE7F9, 0xDF18}, 3, 51},
    // Flags that are set again before anything reads them: lsls, adds and
    // eors in a loop, whose subs sets the flags bne reads.  For r1 from 5
    // down to 1, r0 = (r0 + (r1 << 3)) ^ r1: 121.
    {"flags set again before they are read", 0, 0, 0, {0x2000, 0x2105, 0x00CA, 0x1880, 0x4048, 0x3901, 0xD1FA, 0xDF18},
     0, 121},
    // subs r1, r2, r3 (1 - 2: carry clear) is followed by cmp r0, r0 (carry
    // set), which the first pass replaces by a nop (strh r4, [r5]): bcc
    // skips the count on the second pass only, where the carry is the
    // subtraction's.  r6 = 1.
    {"patch what sets the flags again", 0, 0x46C0, kCode + 6,
     {0x2600, 0x2702, 0x1AD1, 0x4280, 0xD300, 0x3601, 0x802C, 0x3F01, 0xD1F8, 0xDF18}, 6, 1, 1, 2},
};

const ThumbRewrite *thumb_rewrite = nullptr;

void ThumbRewriteSetup(Machine &m) {
  const ThumbRewrite &r = *thumb_rewrite;
  for (size_t i = 0; i < r.code.size(); i++)
    HalfAt(m, kCode + 2 * static_cast<ARMword>(i), r.code[i]);
  m.Word(0x9000, 0xDF18DF18);
  m.s->reg[1] = r.r1;
  m.s->reg[2] = r.r2;
  m.s->reg[3] = r.r3;
  m.s->reg[4] = r.r4;
  m.s->reg[5] = r.r5;
  m.s->reg[15] = kCode;
  m.s->t_flag = 1;
  m.s->next_instr = 8;
}

TEST(QuietLoop, ThumbCodeThatWritesCode) {
  for (const ThumbRewrite &r : thumb_rewrites) {
    thumb_rewrite = &r;
    ExpectRewriteRuns(r.name, ThumbRewriteSetup, 2 * r.code.size(), r.reg, r.value);
  }
}

// Offset -4 calls the pair itself: each pass sets the same link, in both
// loops, until the host stops the run.
TEST(ThumbBlPair, OffsetMinus4CallsItself) {
  for (bool hooked : {true, false}) {
    Machine m;
    const BlPair self = {"offset -4", kCode + 0x20, 0xF7FF, 0xFFFE, kCode + 0x20, kCode + 0x25, false, kV6};
    bl_pair = &self;
    BlPairSetup(m);
    if (hooked) {
      ui_loop_hook_counter = 5000;
      EXPECT_THROW(m.Run(), std::runtime_error);
      ui_loop_hook_counter = 204800;
    } else {
      watched = m.s;
      std::signal(SIGVTALRM, Watchdog);
      StopAfter(100);
      m.s->reg[15] = Emcor_DoProg(m.s);
      StopAfter(0);
      watched = nullptr;
      stop_simulator = 0;
    }
    SCOPED_TRACE(hooked ? "full loop" : "quiet loop");
    EXPECT_EQ(m.s->reg[14], self.link);
    EXPECT_EQ(m.s->t_flag, 1u);
    EXPECT_GT(m.s->num_instrs, 1000u);
    // Every pass ends at an instruction boundary: the pair or the nop.
    EXPECT_TRUE(m.s->reg[15] == self.at || m.s->reg[15] == self.at - 2) << std::hex << m.s->reg[15];
  }
}

} // namespace
