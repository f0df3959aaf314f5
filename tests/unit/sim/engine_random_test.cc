// Random straight-line programs in a loop, ARM and Thumb, through the plain
// loop, the quiet loop without the decoded engines and the engines: the
// same registers, status, counters and memory every time.  The programs
// are drawn from the forms the engines make themselves and those next to
// them (conditions, shifts, every transfer size, forward branches, a
// comparison with the branch that reads it, the flags of an addition read
// past a shift).
#include "tests/unit/sim/machine.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <sys/time.h>
#include <vector>

namespace {

enum class Way { kPlain, kQuiet, kEngine };

struct Outcome {
  bool stopped = false; // by the watchdog
  std::vector<ARMword> regs, memory;
  ARMword cpsr = 0;
  uint64_t instrs = 0, s_cycles = 0, n_cycles = 0, i_cycles = 0;
};

Emcor_State *watched = nullptr;
void Watchdog(int) {
  if (watched != nullptr)
    watched->emulate = EMU_STOP;
  stop_simulator = 1;
}
// Processor time, so that a loaded machine does not cut a run short.
void StopAfter(long ms) {
  itimerval t{};
  t.it_value.tv_sec = ms / 1000;
  t.it_value.tv_usec = (ms % 1000) * 1000;
  setitimer(ITIMER_VIRTUAL, &t, nullptr);
}

// A small deterministic generator (xorshift).
struct Draw {
  uint32_t x;
  uint32_t operator()(uint32_t n) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x % n;
  }
};

constexpr unsigned kBody = 40;
constexpr unsigned kPasses = 6;

// ARM: r0 to r5 take results, r6 holds a small index, r7 and r8 point into
// the data, r12 counts the passes.
std::vector<ARMword> ArmProgram(uint32_t seed) {
  Draw d{seed * 2654435761u + 1};
  std::vector<ARMword> w;
  auto cond = [&] { return d(3) == 0 ? d(14) : 14u; };
  for (unsigned i = 0; i < kBody; i++) {
    const ARMword c = cond() << 28;
    const ARMword rd = d(6), rn = d(6), rm = d(8);
    switch (d(9)) {
    case 0:
    case 1:
    case 2: { // data processing, immediate or shifted register
      const ARMword opc = d(16), s = (opc >= 8 && opc <= 11) ? 1 : d(2);
      ARMword op2;
      if (d(2))
        op2 = 1u << 25 | d(16) << 8 | d(256);
      else if (d(5) == 0)
        op2 = d(8) << 8 | d(4) << 5 | 1u << 4 | rm; // shifted by a register
      else if (d(6) == 0)
        op2 = (d(2) ? d(32) << 7 | d(4) << 5 : 0) | 15; // R15, shifted or not
      else
        op2 = d(32) << 7 | d(4) << 5 | rm;
      w.push_back(c | opc << 21 | s << 20 | rn << 16 | rd << 12 | op2);
      break;
    }
    case 3:
    case 4: { // word or byte, immediate or register offset shifted left
      const ARMword l = d(2), b = d(2), u = d(2), base = 7 + d(2);
      const ARMword off = d(2) ? (d(64) & ~3u) : (1u << 25 | d(3) << 7 | 6);
      w.push_back(c | 1u << 26 | 1u << 24 | u << 23 | b << 22 | l << 20 | base << 16 | rd << 12 | off);
      break;
    }
    case 5: { // halfword and signed, immediate offset
      const ARMword l = d(2), sh = l ? 1 + d(3) : 1, base = 7 + d(2), off = d(32) & ~1u;
      w.push_back(c | 1u << 24 | 1u << 23 | 1u << 22 | l << 20 | base << 16 | rd << 12 | (off >> 4) << 8 |
                  1u << 7 | sh << 5 | 1u << 4 | (off & 0xF));
      break;
    }
    case 6: { // a forward branch over one to three words
      if (i + 4 < kBody)
        w.push_back(c | 0x0A000000 | d(3));
      else
        w.push_back(0xE1A00000);
      break;
    }
    case 7: // ADD or SUB of R15 and an immediate
      w.push_back(c | (d(2) ? 0x02800000u : 0x02400000u) | 15u << 16 | rd << 12 | d(4096));
      break;
    default: // multiply
      w.push_back(c | d(2) << 20 | rd << 16 | rm << 8 | 0x90 | rn);
      break;
    }
  }
  w.push_back(0xE25CC001); // subs r12, r12, #1
  w.push_back(0x1A000000 | ((-static_cast<int32_t>(w.size()) - 2) & 0xFFFFFF)); // bne to the start
  return w;
}

// Thumb: r0 to r4 take results, r5 counts, r6 holds a small index, r7
// points into the data.
std::vector<uint16_t> ThumbProgram(uint32_t seed) {
  Draw d{seed * 2246822519u + 7};
  std::vector<uint16_t> h;
  for (unsigned i = 0; i < kBody; i++) {
    const unsigned rd = d(5), rs = d(5), rm = d(8);
    uint16_t t;
    switch (d(14)) {
    case 0: t = static_cast<uint16_t>(d(3) << 11 | d(32) << 6 | rm << 3 | rd); break; // shifts
    case 1: t = static_cast<uint16_t>(0x1800 | d(4) << 9 | d(8) << 6 | rm << 3 | rd); break; // add, sub
    case 2: t = static_cast<uint16_t>(0x2000 | d(4) << 11 | rd << 8 | d(256)); break; // immediates
    case 3: t = static_cast<uint16_t>(0x4000 | d(16) << 6 | rm << 3 | rd); break; // ALU
    case 4: t = static_cast<uint16_t>(0x5000 | d(8) << 9 | 6 << 6 | 7 << 3 | rd); break; // register offset
    case 5: t = static_cast<uint16_t>(0x6000 | d(4) << 11 | d(16) << 6 | 7 << 3 | rd); break; // immediate
    case 6: t = static_cast<uint16_t>(0x8000 | d(2) << 11 | d(16) << 6 | 7 << 3 | rd); break; // halfword
    case 7: // a forward conditional branch
      t = i + 4 < kBody ? static_cast<uint16_t>(0xD000 | d(14) << 8 | d(3)) : 0x46C0;
      break;
    case 8: { // ADD, CMP and MOV of the high-register format, R15 read included
      const unsigned op = d(3), hd = d(2) ? rd : 8 + d(5);
      unsigned m = d(16);
      if (op == 1 && m == 15)
        m = 14;
      if (hd < 8 && m < 8)
        m += 8;
      t = static_cast<uint16_t>(0x4400 | op << 8 | (hd >> 3) << 7 | (m >> 3) << 6 | (m & 7) << 3 | (hd & 7));
      break;
    }
    case 9: // ADR, ADD of SP, and ADD or SUB of SP itself
      t = d(3) ? static_cast<uint16_t>(0xA000 | d(2) << 11 | rd << 8 | d(256))
               : static_cast<uint16_t>(0xB000 | d(2) << 7 | d(128));
      break;
    case 10: // CMP or SUB, then a forward conditional branch
      if (i + 5 < kBody) {
        const unsigned form = d(6), hm = 8 + d(7);
        const uint16_t forms[] = {
            static_cast<uint16_t>(0x2800 | rd << 8 | (d(2) ? d(256) : rs)), // CMP of an immediate
            static_cast<uint16_t>(0x4280 | rm << 3 | rd),                   // of low registers
            static_cast<uint16_t>(0x4540 | (hm & 7) << 3 | rd),             // of a high one
            static_cast<uint16_t>(0x3800 | rd << 8 | d(4)),                 // SUB of an 8-bit immediate
            static_cast<uint16_t>(0x1E00 | d(8) << 6 | rm << 3 | rd),       // of a 3-bit one
            static_cast<uint16_t>(0x1A00 | rs << 6 | rm << 3 | rd),         // of a register
        };
        h.push_back(forms[form]);
        i++;
        t = static_cast<uint16_t>(0xD000 | d(14) << 8 | d(3));
      } else {
        t = 0x46C0;
      }
      break;
    case 11: { // a shift by a register of a count about 32, 0 and 255 included
      const unsigned counts = d(40);
      h.push_back(static_cast<uint16_t>(0x2000 | rs << 8 | (counts == 39 ? 255 : counts)));
      i++;
      const unsigned kinds[] = {2, 3, 4, 7};
      t = static_cast<uint16_t>(0x4000 | kinds[d(4)] << 6 | rs << 3 | rd);
      break;
    }
    case 12: // an addition or subtraction, a shift after it, then a branch on any flag
      if (i + 6 < kBody) {
        h.push_back(static_cast<uint16_t>(0x1800 | d(4) << 9 | d(8) << 6 | rm << 3 | rd));
        h.push_back(d(2) ? static_cast<uint16_t>(d(3) << 11 | d(32) << 6 | rm << 3 | rs)
                         : static_cast<uint16_t>(0x4000 | (d(2) ? 2 : 3) << 6 | rm << 3 | rs));
        i += 2;
        t = static_cast<uint16_t>(0xD000 | d(14) << 8 | d(3));
      } else {
        t = 0x46C0;
      }
      break;
    default: t = static_cast<uint16_t>(0x1C00 | rs << 3 | rd); break; // a move that sets the flags
    }
    h.push_back(t);
  }
  h.push_back(0x3D01); // subs r5, #1
  h.push_back(static_cast<uint16_t>(0xD100 | ((-static_cast<int32_t>(h.size()) - 2) & 0xFF))); // bne
  return h;
}

Outcome RunRandom(bool thumb, uint32_t seed, Way way) {
  Machine m(kV5TE);
  if (thumb) {
    const std::vector<uint16_t> h = ThumbProgram(seed);
    for (size_t i = 0; i < h.size(); i++) {
      Emcor_SafeWriteByte(m.s, kCode + 2 * i, h[i] & 0xFF);
      Emcor_SafeWriteByte(m.s, kCode + 2 * i + 1, h[i] >> 8);
    }
    m.StopThumb(kCode + 2 * static_cast<ARMword>(h.size()));
  } else {
    const std::vector<ARMword> w = ArmProgram(seed);
    for (size_t i = 0; i < w.size(); i++)
      m.Word(kCode + 4 * static_cast<ARMword>(i), w[i]);
    m.StopArm(kCode + 4 * static_cast<ARMword>(w.size()));
  }
  Draw d{seed + 99};
  for (unsigned r = 0; r < 16; r++)
    m.s->reg[r] = d(0xFFFFFFFFu);
  m.s->reg[6] = d(16) * 4;
  m.s->reg[7] = kData;
  m.s->reg[8] = kData + 0x100;
  m.s->reg[thumb ? 5 : 12] = kPasses;
  m.s->reg[13] = kData + 0x800;
  m.SetFlags(d(16));
  for (ARMword a = kData; a < kData + 0x200; a += 4)
    m.Word(a, d(0xFFFFFFFFu));
  m.s->reg[15] = kCode;
  m.s->t_flag = thumb;
  m.s->next_instr = 8;

  Outcome o;
  const ARMword engine = Emcor_EngineEnabled;
  Emcor_EngineEnabled = way == Way::kEngine;
  if (way == Way::kPlain) {
    try {
      m.Run();
    } catch (const std::runtime_error &) {
      o.stopped = true;
    }
  } else {
    watched = m.s;
    std::signal(SIGVTALRM, Watchdog);
    StopAfter(20000);
    m.s->end_condition = 0;
    stop_simulator = 0;
    m.s->reg[15] = Emcor_DoProg(m.s);
    m.s->next_instr |= 4;
    StopAfter(0);
    watched = nullptr;
    o.stopped = stop_simulator != 0;
    stop_simulator = 0;
  }
  Emcor_EngineEnabled = engine;
  o.regs.assign(m.s->reg, m.s->reg + 16);
  o.cpsr = Emcor_GetCPSR(m.s);
  for (ARMword a = kData - 0x40; a < kData + 0x240; a += 4)
    o.memory.push_back(m.Word(a));
  o.instrs = m.s->num_instrs;
  o.s_cycles = m.s->num_s_cycles;
  o.n_cycles = m.s->num_n_cycles;
  o.i_cycles = m.s->num_i_cycles;
  return o;
}

// As the quiet loop's tests compare, over this test's smaller record (the
// current registers and the data only).
void ExpectSame(const Outcome &a, const Outcome &b, const std::string &what) {
  SCOPED_TRACE(what);
  ASSERT_FALSE(b.stopped);
  EXPECT_EQ(a.regs, b.regs);
  EXPECT_EQ(a.cpsr, b.cpsr);
  EXPECT_EQ(a.memory, b.memory);
  EXPECT_EQ(a.instrs, b.instrs);
  EXPECT_EQ(a.s_cycles, b.s_cycles);
  EXPECT_EQ(a.n_cycles, b.n_cycles);
  EXPECT_EQ(a.i_cycles, b.i_cycles);
}

TEST(EngineRandom, ProgramsRunAlikeInEveryLoop) {
  for (bool thumb : {false, true}) {
    for (uint32_t seed = 1; seed <= 150; seed++) {
      const Outcome plain = RunRandom(thumb, seed, Way::kPlain);
      ASSERT_FALSE(plain.stopped);
      EXPECT_GE(plain.instrs, kPasses) << seed;
      const std::string what = std::string(thumb ? "thumb" : "arm") + " seed " + std::to_string(seed);
      ExpectSame(plain, RunRandom(thumb, seed, Way::kQuiet), what + " in the quiet loop");
      ExpectSame(plain, RunRandom(thumb, seed, Way::kEngine), what + " in the engines");
    }
  }
}

} // namespace
