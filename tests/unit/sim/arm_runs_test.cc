// Random ARM programs aimed at how the runs in host code hold registers
// and flags, through the plain loop and the engines (and the quiet loop):
// the same registers, status, counters and memory every time.
#include "tests/unit/sim/machine.h"
#include "tests/unit/sim/engine_random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace engine_random;

// The ARM words at kCode with a breakpoint after them, from the registers
// and data StartRandom draws, run the given way.
// (With `passes`, r12 starts there.)
Outcome RunArm(const std::vector<ARMword> &w, uint32_t seed, Way way, ARMword properties = kV5TE, ARMword passes = 0) {
  Machine m(properties);
  for (size_t i = 0; i < w.size(); i++)
    m.Word(kCode + 4 * static_cast<ARMword>(i), w[i]);
  m.StopArm(kCode + 4 * static_cast<ARMword>(w.size()));
  StartRandom(m, seed, false);
  if (passes != 0)
    m.s->reg[12] = passes;
  return RunWay(m, way);
}

// The programs PROGRAM draws for `seeds` seeds, on ARMv4T and ARMv5TE
// cores, through the engines and the quiet loop.
void ExpectAlike(std::vector<ARMword> (*program_of)(uint32_t), uint32_t seeds) {
  for (ARMword properties : {ARMword{PROP_V4}, kV5TE}) {
    for (uint32_t seed = 1; seed <= seeds; seed++) {
      const std::vector<ARMword> program = program_of(seed);
      const Outcome plain = RunArm(program, seed, Way::kPlain, properties);
      ASSERT_FALSE(plain.stopped);
      const std::string what = std::string(properties == kV5TE ? "v5te" : "v4t") + " seed " + std::to_string(seed);
      ExpectSame(plain, RunArm(program, seed, Way::kQuiet, properties), what + " in the quiet loop");
      ExpectSame(plain, RunArm(program, seed, Way::kEngine, properties), what + " in the engines");
    }
  }
}

// The body `w` as a loop of r12 passes (kPasses, or 300 for `tight`,
// past the engine's stop test), and the flags folded into r10 after it.
std::vector<ARMword> Loop(const std::vector<ARMword> &w, bool tight) {
  std::vector<ARMword> program;
  if (tight)
    program.push_back(0xE3A0CF4B); // mov r12, #300
  const size_t start = program.size();
  program.insert(program.end(), w.begin(), w.end());
  program.push_back(0xE25CC001); // subs r12, r12, #1
  program.push_back(0x1A000000 | ((static_cast<ARMword>(start) - static_cast<ARMword>(program.size()) - 2) & 0xFFFFFF));
  program.push_back(0xE10F9000); // mrs r9, cpsr
  program.push_back(0xE029A1EA); // eor r10, r9, r10, ror #3
  return program;
}

// Comparisons and the operations that read their flags with others
// between: CMP of an immediate or a register, CMN, SUBS and ADDS of an
// immediate (Rd the same as Rn or not), of values and immediates at the
// edges of the conditions (0, 1, -1, the largest and smallest signed) and
// of CMN's and ADDS's own (an immediate of 0 or 1 << 31), now and then a
// form that keeps the flags in the state (a shifted register, ANDS); then
// none to three operations that leave the flags alone (additions, word
// loads at any alignment, which leave the run where they are off it,
// stores, multiplies), at times one that writes the compared register (or
// adds an immediate to it), reads the flags (ADC, a condition of its own)
// or sets them (MOVS); then a branch under any condition over additions
// to r10 (in a `tight` program, which is one run of 300 rounds, additions
// under any condition instead), and at times the flags folded into r10.
// A tight program's loop ends in any of SUBS and BNE, SUB, a CMP and BNE,
// CMP, SUB and BNE, or SUBS and BNE, with more of those operations
// between.  r0 to r5 are compared, r9 and r11 are scratch (r11 an offset
// of 0 to 3), r7 and r8 point into the data; the loop's first load leaves
// the run where it is off its alignment.
std::vector<ARMword> ApartProgram(uint32_t seed, bool tight) {
  Draw d{seed * 2654435761u + 41};
  const ARMword values[] = {0xE3A00000, 0xE3A00001, 0xE3A00102, 0xE3E00000, 0xE3E00102, 0xE3A000FF};
  const ARMword imms[] = {0x000, 0x001, 0x102, 0x0FF, 0x101, 0x4FF};
  // (First a word load off its alignment on three passes of four, which
  // leaves the run before anything sets the flags.)
  std::vector<ARMword> w = {0xE20CB003, 0xE797900B, 0xE08AA009}; // and r11, r12, #3; ldr r9, [r7, r11]; add r10, r10, r9
  // Operations between a comparison of rn (and rm) and what reads it; with
  // `plain`, none that writes them or the flags.
  auto between = [&](ARMword rn, ARMword rm, bool plain) {
    for (unsigned k = 0, count = d(4); k < count; k++) {
      const unsigned what = d(14);
      if (plain && (what == 6 || what == 8 || what == 10 || what == 12))
        continue;
      switch (what) {
      case 0:
      case 1: w.push_back(0xE28AA000 | d(256)); break; // add r10, r10, #x
      case 2:
        w.push_back(0xE3A0B000 | d(4)); // mov r11, #0 to 3
        w.push_back(0xE797900B);        // ldr r9, [r7, r11]
        w.push_back(0xE08AA009);        // add r10, r10, r9
        break;
      case 3: w.push_back(0xE588A000 | 4 * d(8)); break; // str r10, [r8, #x]
      case 4: w.push_back(0xE009099A); break;            // mul r9, r10, r9
      case 5: w.push_back(0xE02AA1E9); break;            // eor r10, r10, r9, ror #3
      case 6: w.push_back(values[d(6)] | (d(2) ? rn : rm) << 12); break; // the compared register written
      case 7: w.push_back(0xE2AAA000); break;            // adc r10, r10, #0
      case 8: w.push_back(0xE1B0900A); break;            // movs r9, r10
      case 9: w.push_back(0xE5979000 | 4 * d(8)); break; // ldr r9, [r7, #x]
      case 10: // the compared register moved by an immediate
        w.push_back((d(2) ? 0xE2800000 : 0xE2400000) | rn << 16 | rn << 12 | imms[d(6)]);
        break;
      case 11: w.push_back(d(14) << 28 | 0x028AA001); break;                              // add r10, r10, #1 under one
      case 12: w.push_back(d(14) << 28 | 0x03A00000 | (d(2) ? rn : rm) << 12 | d(256)); break; // the compared register
      default: w.push_back(d(14) << 28 | 0x0588A000 | 4 * d(8)); break;                   // str r10, [r8, #x] under one
      }
    }
  };
  for (unsigned i = 0, draws = tight ? 4 : 12; i < draws; i++) {
    const ARMword rn = d(6), rm = (rn + 1 + d(5)) % 6, rd = d(2) ? rn : (rn + 1 + d(5)) % 6;
    if (d(2))
      w.push_back(values[d(6)] | rn << 12);
    if (d(3) == 0)
      w.push_back(values[d(6)] | rm << 12);
    const ARMword imm = imms[d(6)];
    switch (d(7)) {
    case 0: w.push_back(0xE3500000 | rn << 16 | imm); break;              // cmp rn, #imm
    case 1: w.push_back(0xE1500000 | rn << 16 | rm); break;               // cmp rn, rm
    case 2: w.push_back(0xE3700000 | rn << 16 | imm); break;              // cmn rn, #imm
    case 3: w.push_back(0xE2500000 | rn << 16 | rd << 12 | imm); break;   // subs rd, rn, #imm
    case 4: w.push_back(0xE2900000 | rn << 16 | rd << 12 | imm); break;   // adds rd, rn, #imm
    case 5: w.push_back(0xE1500080 | rn << 16 | rm); break;               // cmp rn, rm, lsl #1
    default: w.push_back(0xE2100000 | rn << 16 | rd << 12 | imm); break; // ands rd, rn, #imm
    }
    between(rn, rm, false);
    const ARMword skip = d(3);
    if (!tight)
      w.push_back(d(14) << 28 | 0x0A000000 | skip);
    for (ARMword k = 0; k <= skip; k++)
      w.push_back((tight ? d(14) << 28 : 0xE0000000) | 0x028AA000 | 1u << k); // add r10, r10, #1, #2 or #4
    if (!tight && d(3) == 0) {
      w.push_back(0xE10F9000); // mrs r9, cpsr
      w.push_back(0xE029A1EA); // eor r10, r9, r10, ror #3
    }
  }
  if (!tight)
    return Loop(w, false);
  std::vector<ARMword> program = {0xE3A0CF4B}; // mov r12, #300
  program.insert(program.end(), w.begin(), w.end());
  w.clear();
  switch (d(4)) {
  case 0: // sub r12, r12, #1; ...; cmp r12, #0; ...
    w.push_back(0xE24CC001);
    between(12, 12, true);
    w.push_back(0xE35C0000);
    between(12, 12, true);
    break;
  case 1: // cmp r12, #1; ...; sub r12, r12, #1; ...
    w.push_back(0xE35C0001);
    between(12, 12, true);
    w.push_back(0xE24CC001);
    between(12, 12, true);
    break;
  case 2: // subs r12, r12, #1; ...
    w.push_back(0xE25CC001);
    between(12, 12, true);
    break;
  default: // ...; subs r12, r12, #1 (with the branch after it)
    between(12, 12, true);
    w.push_back(0xE25CC001);
    break;
  }
  program.insert(program.end(), w.begin(), w.end());
  program.push_back(0x1A000000 | ((0u - static_cast<ARMword>(program.size()) - 1) & 0xFFFFFF)); // bne to 1
  program.push_back(0xE10F9000); // mrs r9, cpsr
  program.push_back(0xE029A1EA); // eor r10, r9, r10, ror #3
  return program;
}
std::vector<ARMword> ApartProgram(uint32_t seed) { return ApartProgram(seed, false); }
std::vector<ARMword> TightApartProgram(uint32_t seed) { return ApartProgram(seed, true); }

// Comparisons with the branches that read them, apart or together, in
// loops of a few passes and of 300.
TEST(ArmRuns, ComparisonsApartFromTheirBranchesRunAlike) {
  ExpectAlike(ApartProgram, 150);
  ExpectAlike(TightApartProgram, 150);
}

// Loops of more registers than the host has for them: data processing of
// every form (shifts by a register among them), under a condition or not,
// multiplies and long multiplies, word and byte transfers off r7, r8 and
// SP (used little, so likely left in the state), LDM and STM of lists of
// up to all of r0 to r6, r9 to r11 and r14, at times with the base
// written back (SP's, then put back), and comparisons with their branches.
// r12 counts; SP is kData + 0x800.
std::vector<ARMword> ManyRegisterProgram(uint32_t seed, bool tight) {
  Draw d{seed * 2654435761u + 43};
  const ARMword regs[] = {0, 1, 2, 3, 4, 5, 6, 9, 10, 11, 14};
  auto reg = [&] { return regs[d(11)]; };
  std::vector<ARMword> w;
  for (unsigned i = 0, draws = tight ? 24 : 48; i < draws; i++) {
    const ARMword c = (d(4) == 0 ? d(14) : 14u) << 28;
    switch (d(12)) {
    case 0:
    case 1:
    case 2: { // data processing
      const ARMword opc = d(16), s = (opc >= 8 && opc <= 11) ? 1 : d(3) == 0;
      ARMword op2;
      switch (d(4)) {
      case 0: op2 = 1u << 25 | d(16) << 8 | d(256); break;
      case 1: op2 = reg(); break;
      case 2: op2 = reg() << 8 | d(4) << 5 | 1u << 4 | reg(); break; // shifted by a register
      default: op2 = (1 + d(31)) << 7 | d(4) << 5 | reg(); break;
      }
      w.push_back(c | opc << 21 | s << 20 | reg() << 16 | reg() << 12 | op2);
      break;
    }
    case 3: { // MUL, MLA and the long multiplies
      const ARMword form = d(6), s = d(4) == 0;
      if (form < 2) {
        w.push_back(c | form << 21 | s << 20 | reg() << 16 | reg() << 12 | reg() << 8 | 0x90 | reg());
        break;
      }
      const ARMword hi = reg();
      ARMword lo = reg();
      if (lo == hi)
        lo = hi == 0 ? 1 : 0;
      ARMword m = reg();
      if (m == hi || m == lo)
        m = hi != 14 && lo != 14 ? 14 : hi != 11 && lo != 11 ? 11 : 10;
      w.push_back(c | 1u << 23 | (form - 2) << 21 | s << 20 | hi << 16 | lo << 12 | reg() << 8 | 0x90 | m);
      break;
    }
    case 4:
    case 5: { // word or byte transfers off r7, r8 or SP
      const ARMword l = d(2), b = d(2), base = d(3) == 0 ? 13 : 7 + d(2);
      // (SP's transfers are below it, in the data.)
      w.push_back(c | 0x05000000 | (base == 13 ? 0u : 1u << 23) | b << 22 | l << 20 | base << 16 | reg() << 12 |
                  4 * (base == 13 ? 1 + d(16) : d(32)));
      break;
    }
    case 6:
    case 7: { // LDM or STM, of wide lists
      const ARMword all = 0x4E7F;
      ARMword list = d(3) == 0 ? all : d(0x10000) & all;
      if (list == 0)
        list = 1u << reg();
      const ARMword l = d(2);
      if (d(4) == 0) {
        // SP written back, then put back by the opposite form.
        w.push_back(c | 0x092D0000 | list); // stmdb sp!, {list}
        w.push_back(c | (l ? 0x08BD0000u : 0x08AD0000u) | list); // ldmia or stmia sp!, {list}
        break;
      }
      w.push_back(c | 0x08800000 | l << 20 | (7 + d(2)) << 16 | list); // ldmia or stmia r7 or r8
      break;
    }
    case 8: { // a comparison, a branch over one to three words
      const ARMword skip = d(3);
      w.push_back((d(2) ? 0xE3500000 | d(256) : 0xE1500000 | reg()) | reg() << 16);
      if (d(2))
        w.push_back(0xE0800000 | reg() << 16 | reg() << 12 | reg()); // add between
      w.push_back(d(14) << 28 | 0x0A000000 | skip);
      for (ARMword k = 0; k <= skip; k++)
        w.push_back(0xE2800001 | reg() << 16 | reg() << 12);
      break;
    }
    default: // moves of values that make multipliers of every size
      w.push_back((d(2) ? 0xE3A00000 : 0xE3E00000) | reg() << 12 | d(16) << 8 | d(256));
      break;
    }
  }
  return Loop(w, tight);
}
std::vector<ARMword> ManyRegisterProgram(uint32_t seed) { return ManyRegisterProgram(seed, false); }
std::vector<ARMword> TightManyRegisterProgram(uint32_t seed) { return ManyRegisterProgram(seed, true); }

// Runs of more guest registers than host registers, straight and looping.
TEST(ArmRuns, RunsOfManyRegistersRunAlike) {
  ExpectAlike(ManyRegisterProgram, 150);
  ExpectAlike(TightManyRegisterProgram, 150);
}

// Transfers about the places where the host's memory is not one piece
// but for the flat mapping: word and byte loads and stores (pre- and
// post-indexed), halfword and signed loads and stores, LDM and STM of r0
// to r5 in every mode, at and across the 64 KB
// page at 0x30000 (r9, made again before each) and the end of the address
// space (r11, where nothing was ever stored), at times off their
// alignment; literal loads from the code about them, off their alignment
// too; what is loaded folded into r10 now and then.
std::vector<ARMword> MemoryProgram(uint32_t seed) {
  Draw d{seed * 2654435761u + 47};
  std::vector<ARMword> w;
  for (unsigned i = 0; i < 40; i++) {
    const ARMword c = (d(4) == 0 ? d(14) : 14u) << 28;
    const ARMword near = d(3) != 0;
    const ARMword base = near ? 9 : 11, rd = d(6);
    if (near) {
      w.push_back(0xE3A09803);                 // mov r9, #0x30000
      w.push_back(0xE2499000 | (4 * d(7) + (d(4) == 0 ? d(4) : 0))); // sub r9, r9, #x
    } else {
      w.push_back(0xE3E0B003 | 4 * d(6)); // mvn r11, #x: 0xFFFFFFFC and below
    }
    const ARMword up = d(2), imm = d(4) == 0 ? d(4) : 4 * d(3);
    switch (d(6)) {
    case 0: { // LDM or STM (stores near the page only)
      const ARMword l = near ? d(2) : 1, list = 1 + d(0x3F);
      w.push_back(c | 0x08000000 | d(4) << 23 | l << 20 | base << 16 | list);
      break;
    }
    case 1: // a word or byte load or store, pre- or post-indexed
      w.push_back(c | 0x04000000 | d(2) << 24 | up << 23 | d(2) << 22 | (near ? d(2) : 1u) << 20 | base << 16 |
                  rd << 12 | imm);
      break;
    case 2: { // halfword and signed loads, halfword stores
      const ARMword l = near ? d(2) : 1, sh = l ? 1 + d(3) : 1;
      w.push_back(c | 0x01400000 | up << 23 | l << 20 | base << 16 | rd << 12 | 0x90 | sh << 5 | imm);
      break;
    }
    case 3: // a literal: ldr or ldrb rd, [pc, #x]
      w.push_back(c | 0x059F0000 | d(2) << 22 | rd << 12 | (4 * d(16) + (d(4) == 0 ? 1 + d(3) : 0)));
      break;
    default: // the loaded registers folded
      w.push_back(0xE08AA3E0 | rd); // add r10, r10, rd, ror #7
      break;
    }
  }
  return Loop(w, false);
}

// The memory's forms with the flat mapping and without it (each page its
// own piece, a table of pages between), with runs of many registers.
TEST(ArmRuns, TransfersRunAlikeWithAndWithoutTheFlatMapping) {
  const ARMword flat = Emcor_FlatMemoryEnabled;
  for (ARMword with : {1u, 0u}) {
    SCOPED_TRACE(with ? "flat" : "in pages");
    Emcor_FlatMemoryEnabled = with;
    ExpectAlike(MemoryProgram, 150);
    ExpectAlike(ManyRegisterProgram, 50);
  }
  Emcor_FlatMemoryEnabled = flat;
}

// A jump (MOV R15) into a table of B and BL, which start runs of their
// own, each on into its target (a BL's a function returning by BX), over
// 300 passes (past the stop tests, which find such a run's own branch);
// with `stores`, each pass writes the first B again, to its own target or
// another's (the runs over it and those copying it go, and it is decoded
// again).
std::vector<ARMword> BranchTableProgram(bool stores) {
  std::vector<ARMword> w = {
      0xE20C9003, // and r9, r12, #3
      0xE28FB004, // add r11, pc, #4: the table
      0xE08BB189, // add r11, r11, r9, lsl #3
      0xE1A0F00B, // mov pc, r11
      0xEA000008, // 4: b 14
      0xE1A00000, // nop
      0xEB000004, // 6: bl 12
      0xEA000007, // b 16
      0xEA000008, // 8: b 18
      0xE1A00000, // nop
      0xEB000000, // 10: bl 12
      0xEA000007, // b 20
      0xE28AA001, // 12: add r10, r10, #1
      0xE12FFF1E, // bx lr
      0xE28AA010, // 14: add r10, r10, #16
      0xEA000005, // b 22
      0xE28AA020, // 16: add r10, r10, #32
      0xEA000003, // b 22
      0xE22AA055, // 18: eor r10, r10, #0x55
      0xEA000001, // b 22
      0xE08AA08A, // 20: add r10, r10, r10, lsl #1
      0xEAFFFFFF, // b 22
      0xE20C9008, // 22: and r9, r12, #8
      0xE28FB014, // add r11, pc, #20: the words at 30
      0xE79B90A9, // ldr r9, [r11, r9, lsr #1]: b 14 or b 18 from 4
      0xE24FB05C, // sub r11, pc, #92: the word at 4
      0xE58B9000, // str r9, [r11]
      0xE25CC001, // 27: subs r12, r12, #1
      0x1AFFFFE2, // bne 0
      0xEA000001, // b 32, past the words
      0xEA000008, // 30
      0xEA00000C, // 31
  };
  if (!stores)
    w[26] = 0xE1A00000;
  return w;
}

// Loops of 16 rounds round 8000 instructions without a branch, in ARM and
// in Thumb code: runs of the longest go on into one another some 2000
// times between two looks for a stop, which counts far more instructions
// than the runs' own count of them holds before the engine takes it in.
TEST(ArmRuns, LongStretchesWithoutABranchCountAlike) {
  constexpr unsigned kBody = 8000;
  for (const bool thumb : {false, true}) {
    std::vector<ARMword> w;
    if (!thumb) {
      w.push_back(0xE3A00010); // mov r0, #16
      w.insert(w.end(), kBody, 0xE2811001); // add r1, r1, #1
      w.push_back(0xE2500001); // subs r0, r0, #1
      w.push_back(0x1A000000 | ((0u - static_cast<ARMword>(w.size()) - 1) & 0xFFFFFF)); // bne to 1
    } else {
      w.push_back(0x2010); // movs r0, #16
      w.insert(w.end(), kBody, 0x3101); // adds r1, #1
      w.push_back(0x3801); // subs r0, #1
      w.push_back(0xD001); // beq past the BL
      // bl to 1 (back over the body)
      const int32_t off = 2 * 1 - (2 * static_cast<int32_t>(w.size()) + 4);
      w.push_back(0xF000 | ((off >> 12) & 0x7FF));
      w.push_back(0xF800 | ((off >> 1) & 0x7FF));
    }
    const std::string what = thumb ? "thumb" : "arm";
    const Outcome plain = thumb ? RunRandom(true, 1, Way::kPlain, kV5TE, false, &w) : RunArm(w, 1, Way::kPlain);
    ASSERT_FALSE(plain.stopped) << what;
    ASSERT_GT(plain.instrs, 16u * kBody) << what;
    ExpectSame(plain, thumb ? RunRandom(true, 1, Way::kEngine, kV5TE, false, &w) : RunArm(w, 1, Way::kEngine),
               what + " in the engines");
  }
}

// B and BL that start runs, reached by jumps, with and without stores into
// them.
TEST(ArmRuns, BranchesThatStartRunsRunAlike) {
  for (bool stores : {false, true}) {
    for (uint32_t seed = 1; seed <= 4; seed++) {
      const std::vector<ARMword> program = BranchTableProgram(stores);
      const Outcome plain = RunArm(program, seed, Way::kPlain, kV5TE, 300);
      ASSERT_FALSE(plain.stopped);
      const std::string what = std::string(stores ? "stores" : "no stores") + " seed " + std::to_string(seed);
      ExpectSame(plain, RunArm(program, seed, Way::kQuiet, kV5TE, 300), what + " in the quiet loop");
      ExpectSame(plain, RunArm(program, seed, Way::kEngine, kV5TE, 300), what + " in the engines");
    }
  }
}

// A stop from the host that comes while a loop's run keeps its flags (the
// way back keeps those of its branch's comparison, and a load leaves the
// run where it is off its alignment, to the long way, where the engine
// looks for the stop): the state at the stop is what the plain loop has
// after as many instructions.  Each trial stops the loop after a
// different stretch of processor time.
TEST(ArmRuns, HostStopsFindTheFlagsOfThePlainLoop) {
  // (Endless loops, whose flags change from round to round: r12 goes round
  // by a quarter of the space.)
  const std::vector<std::vector<ARMword>> loops = {
      // add r5, r5, #1; and r11, r5, #6; ldr r9, [r7, r11, lsr #1];
      // add r10, r10, r9; add r12, r12, #0x40000000; cmp r12, #0; bne back
      {0xE2855001, 0xE205B006, 0xE79790AB, 0xE08AA009, 0xE28CC101, 0xE35C0000, 0x1AFFFFF8},
      // cmp r12, #0; the same; bne back: the flags kept from the comparison
      // over the loads and the addition to r12, made again at the branch
      {0xE35C0000, 0xE2855001, 0xE205B006, 0xE79790AB, 0xE08AA009, 0xE28CC101, 0x1AFFFFF8},
  };
  unsigned stopped = 0;
  for (const std::vector<ARMword> &loop : loops) {
    for (unsigned trial = 0; trial < 12; trial++) {
      SCOPED_TRACE("loop of " + std::to_string(loop.size()) + " trial " + std::to_string(trial));
      auto setup = [&](Machine &m) {
        for (size_t i = 0; i < loop.size(); i++)
          m.Word(kCode + 4 * static_cast<ARMword>(i), loop[i]);
        m.StopArm(kCode + 4 * static_cast<ARMword>(loop.size()));
        StartRandom(m, trial + 1, false);
      };
      Machine engine;
      setup(engine);
      StopFromHost(engine.s, 1 + 2 * trial);
      engine.s->end_condition = 0;
      stop_simulator = 0;
      const ARMword pc = Emcor_DoProg(engine.s);
      StopFromHost(engine.s, 0);
      if (stop_simulator == 0)
        continue;
      stop_simulator = 0;
      stopped++;
      const uint64_t count = engine.s->num_instrs;
      ASSERT_GT(count, 2u);
      Machine plain;
      setup(plain);
      ui_loop_hook_counter = static_cast<int>(count - 2);
      EXPECT_THROW(plain.Run(), std::runtime_error);
      ui_loop_hook_counter = 204800;
      EXPECT_EQ(plain.s->num_instrs, count);
      EXPECT_EQ(plain.Flags(), engine.Flags());
      EXPECT_EQ(std::vector<ARMword>(plain.s->reg, plain.s->reg + 15), std::vector<ARMword>(engine.s->reg, engine.s->reg + 15));
      EXPECT_EQ(plain.s->reg[15], pc);
    }
  }
  EXPECT_GT(stopped, 0u);
}

} // namespace
