// Random Thumb programs of the forms the Thumb runs in host code make
// beyond the plain register and transfer forms, through the plain loop,
// the quiet loop and the engines: ADC, SBC, MUL, the shifts by a register
// and conditional branches reading flags that any form set, at once or
// past forms that leave them alone, and at the start of a run; compare
// chains; literal loads; B and BL into code the run then copies (and code
// that rewrites a copied halfword); PUSH and POP of one register; loops
// whose branch back is of each kind.  The same registers, status, memory
// and counters every time.
#include "tests/unit/sim/engine_random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace engine_random;

// Thumb halfwords with the branches among them patched once their targets
// are placed.
class Thumb {
public:
  std::vector<ARMword> h;
  unsigned Here() const { return static_cast<unsigned>(h.size()); }
  void Add(unsigned t) { h.push_back(t & 0xFFFF); }
  // A branch (B, B under `cond`, or BL) from here to a halfword placed
  // later (Place) or given.
  struct Site {
    unsigned at;
    int kind; // -1 B, -2 BL, else the condition
  };
  Site Branch(int kind) {
    const Site s{Here(), kind};
    Add(0);
    if (kind == -2)
      Add(0);
    return s;
  }
  void Place(const Site &s, unsigned to) {
    const int off = 2 * static_cast<int>(to) - (2 * static_cast<int>(s.at) + 4);
    if (s.kind == -1) {
      h[s.at] = 0xE000 | ((off >> 1) & 0x7FF);
    } else if (s.kind == -2) {
      h[s.at] = 0xF000 | ((off >> 12) & 0x7FF);
      h[s.at + 1] = 0xF800 | ((off >> 1) & 0x7FF);
    } else {
      h[s.at] = 0xD000 | s.kind << 8 | ((off >> 1) & 0xFF);
    }
  }
};

// r0 to r3 are the operands and scratch, r4 takes what the readers of the
// flags find (nothing else writes it), r5 counts the passes, r7 points into
// the data; r6, r7 and SP stay as they are.
class ReaderProgram {
public:
  explicit ReaderProgram(uint32_t seed) : d{seed * 2246822519u + 77} {}

  std::vector<ARMword> Make() {
    const unsigned start = t.Here();
    while (t.Here() < start + 150)
      Item(true);
    t.Add(0x3D01); // subs r5, #1
    const Thumb::Site done = t.Branch(0); // beq to the B past the functions
    t.Place(done, t.Here() + 1);
    t.Place(t.Branch(-1), start);
    const Thumb::Site end = t.Branch(-1);
    // The functions the calls reach, and the stretches the jumps go to
    // and back from.
    for (unsigned f = 0; f < kFunctions; f++) {
      functions[f] = t.Here();
      const bool saves = f + 1 < kFunctions && d(2);
      if (saves)
        t.Add(0xB500 | 0x03); // push {r0, r1, lr}
      for (unsigned k = 0, n = 1 + d(4); k < n; k++)
        Item(false);
      if (f == 0)
        slot = t.Here(), t.Add(0x3401); // adds r4, #1, rewritten
      if (saves) {
        const Thumb::Site b = t.Branch(-2);
        calls.push_back({b, f + 1 + d(kFunctions - f - 1)});
        t.Add(0xBD00 | 0x03); // pop {r0, r1, pc}
      } else {
        t.Add(0x4770); // bx lr
      }
    }
    for (const auto &[site, back] : jumps) {
      t.Place(site, t.Here());
      for (unsigned k = 0, n = 1 + d(3); k < n; k++)
        Item(false);
      t.Place(t.Branch(-1), back);
    }
    for (const auto &[site, f] : calls)
      t.Place(site, functions[f]);
    for (const unsigned at : rewrites) {
      // mov r1, pc; movs r3, #distance / 4; lsls r3, #2; adds r1, r1, r3;
      // strh r2, [r1, #rest]
      const unsigned distance = 2 * slot - (2 * at + 4);
      t.h[at + 1] = 0x2300 | (distance >> 2);
      t.h[at + 4] = 0x800A | ((distance & 3) / 2) << 6;
    }
    t.Place(end, t.Here());
    return t.h;
  }

private:
  static constexpr unsigned kFunctions = 4;
  Draw d;
  Thumb t;
  unsigned functions[kFunctions] = {};
  unsigned slot = 0;
  std::vector<std::pair<Thumb::Site, unsigned>> calls, jumps;
  std::vector<unsigned> rewrites; // where each rewrite's mov r1, pc is

  unsigned Low() { return d(4); }
  // A value at an edge of the flags in register r: 0, 1, -1, the smallest
  // and the largest signed, or some other.
  void Edge(unsigned r) {
    switch (d(6)) {
    case 0: t.Add(0x2000 | r << 8); break;
    case 1: t.Add(0x2001 | r << 8); break;
    case 2: t.Add(0x2000 | r << 8), t.Add(0x43C0 | r << 3 | r); break; // mvns
    case 3: t.Add(0x2001 | r << 8), t.Add(0x07C0 | r << 3 | r); break; // lsls #31
    case 4: t.Add(0x2001 | r << 8), t.Add(0x07C0 | r << 3 | r), t.Add(0x43C0 | r << 3 | r); break;
    default: t.Add(0x2000 | r << 8 | d(256)), t.Add(d(32) << 6 | r << 3 | r); break;
    }
  }
  // The amount of a shift by a register, into r3: 0, 1, 7, 31, 32, 33,
  // 255, 256 (whose bottom byte is 0) or 0x1FF.
  void Amount() {
    const unsigned amounts[] = {0, 1, 7, 31, 32, 33, 255};
    switch (const unsigned a = d(9)) {
    case 7: t.Add(0x2301), t.Add(0x021B); break;                  // movs r3, #1; lsls r3, #8
    case 8: t.Add(0x23FF), t.Add(0x005B), t.Add(0x3301); break; // 0x1FF
    default: t.Add(0x2300 | amounts[a]); break;
    }
  }
  // An operation that sets flags.
  void Setter() {
    const unsigned rd = Low(), rn = Low(), rm = Low();
    if (d(2))
      Edge(rn), Edge(rm);
    switch (d(19)) {
    case 0: t.Add(0x1800 | rm << 6 | rn << 3 | rd); break;      // adds rd, rn, rm
    case 1: t.Add(0x1A00 | rm << 6 | rn << 3 | rd); break;      // subs rd, rn, rm
    case 2: t.Add(0x1C00 | d(8) << 6 | rn << 3 | rd); break;    // adds rd, rn, #imm3
    case 3: t.Add(0x1E00 | d(8) << 6 | rn << 3 | rd); break;    // subs rd, rn, #imm3
    case 4: t.Add(0x3000 | rd << 8 | d(256)); break;            // adds rd, #imm8
    case 5: t.Add(0x3800 | rd << 8 | d(256)); break;            // subs rd, #imm8
    case 6: t.Add(0x2800 | rn << 8 | (d(2) ? d(2) : 0xFF)); break; // cmp rn, #imm8
    case 7: t.Add(0x4280 | rm << 3 | rn); break;                // cmp rn, rm
    case 8: t.Add(0x42C0 | rm << 3 | rn); break;                // cmn rn, rm
    case 9: t.Add(0x4240 | rm << 3 | rd); break;                // negs rd, rm
    case 10: {                                                   // shifts by an immediate
      const unsigned amounts[] = {0, 1, 31};
      t.Add(d(3) << 11 | amounts[d(3)] << 6 | rm << 3 | rd);
      break;
    }
    case 11: { // the logical operations and TST
      const unsigned ops[] = {0x0, 0x1, 0x8, 0xC, 0xE, 0xF};
      t.Add(0x4000 | ops[d(6)] << 6 | rm << 3 | rd);
      break;
    }
    case 12: case 13: t.Add(0x4340 | rm << 3 | rd); break;      // muls rd, rm
    case 14: t.Add((d(2) ? 0x4140 : 0x4180) | rm << 3 | rd); break; // adcs, sbcs
    case 15: case 16: {                                          // lsls, lsrs, asrs, rors by r3
      const unsigned ops[] = {0x2, 0x3, 0x4, 0x7};
      Amount();
      t.Add(0x4000 | ops[d(4)] << 6 | 3 << 3 | (rd == 3 ? 0 : rd));
      break;
    }
    case 17: t.Add(0x2000 | rd << 8 | d(256)); break;           // movs rd, #imm8
    default: t.Add(0x4588 | (rm & 1) << 3 | (rn & 1)); break;   // cmp r8 or r9, r0 or r1
    }
  }
  // An operation that leaves the flags alone.
  void Filler() {
    const unsigned r = Low(), s = Low();
    switch (d(8)) {
    case 0: t.Add(0x6800 | d(32) << 6 | 7 << 3 | r); break;     // ldr r, [r7, #]
    case 1: t.Add(0x6000 | d(32) << 6 | 7 << 3 | r); break;     // str r, [r7, #]
    case 2: t.Add(0x4680 | r << 3 | d(2)); break;               // mov r8 or r9, r
    case 3: t.Add(0xA800 | r << 8 | d(64)); break;              // add r, sp, #
    case 4: t.Add(0xB400 | 1u << r), t.Add(0xBC00 | 1u << s); break; // push {r}; pop {s}
    case 5: t.Add(0x4800 | r << 8 | d(64)); break;              // ldr r, [pc, #]: a literal
    case 6: t.Add((d(2) ? 0x7800 : 0x8800) | d(32) << 6 | 7 << 3 | r); break; // ldrb, ldrh
    default: t.Add(0xB406), t.Add(0xBC06); break;               // push {r1, r2}; pop {r1, r2}
    }
  }
  // What reads the flags, into r4.
  void Reader() {
    switch (d(6)) {
    case 0: t.Add(0x4140 | Low() << 3 | 4); break; // adcs r4, r
    case 1: t.Add(0x4180 | Low() << 3 | 4); break; // sbcs r4, r
    case 2: {                                       // a shift by r3 of r4 (by 0 the carry stays), then adcs
      const unsigned ops[] = {0x2, 0x3, 0x4, 0x7};
      t.Add(0x4000 | ops[d(4)] << 6 | 3 << 3 | 4);
      t.Add(0x4164);
      break;
    }
    default: { // B under a condition over additions, and at times another on the same flags
      for (unsigned k = 0, n = 1 + d(3); k < n; k++) {
        const Thumb::Site b = t.Branch(static_cast<int>(d(14)));
        for (unsigned a = 0, m = 1 + d(2); a < m; a++)
          t.Add(0x3400 | d(256)); // adds r4, #x
        // (The next branch reads the flags those additions set.)
        t.Place(b, t.Here());
        if (d(2))
          break;
      }
      break;
    }
    }
  }
  // One item of the main loop (`top`) or of a function.
  void Item(bool top) {
    switch (d(top ? 14 : 10)) {
    case 0: case 1: case 2: case 3: case 4: case 5:
      // A setter, what may leave the flags alone, and a reader.
      Setter();
      for (unsigned k = 0, n = d(3); k < n; k++)
        Filler();
      Reader();
      break;
    case 6: Filler(); break;
    case 7: { // a loop of 2, 3 or 300 rounds, its branch back of each kind
      const unsigned rounds[] = {2, 3, 150};
      const unsigned n = rounds[d(3)], how = d(3);
      t.Add(0x2000 | n);
      if (n == 150)
        t.Add(0x0040); // lsls r0, r0, #1: 300
      const unsigned loop = t.Here();
      t.Add(0x1864); // adds r4, r4, r1
      if (d(2))
        t.Add(0x4351); // muls r1, r2
      else
        t.Add(0x40DC); // lsrs r4, r3
      if (how == 0) {
        t.Add(0x3801);                // subs r0, #1
        t.Place(t.Branch(1), loop);   // bne loop
      } else if (how == 1) {
        t.Add(0x3801);                // subs r0, #1
        t.Add(0xB402), t.Add(0xBC02); // push {r1}; pop {r1}
        t.Place(t.Branch(1), loop);   // bne loop, the flags of the subs
      } else {
        t.Add(0x3801);                // subs r0, #1
        const Thumb::Site out = t.Branch(0);
        t.Add(0x3403);                // adds r4, #3
        t.Place(t.Branch(-1), loop);  // b loop
        t.Place(out, t.Here());
      }
      break;
    }
    case 8: { // B forward over code not run
      const Thumb::Site b = t.Branch(-1);
      t.Add(0x3455); // adds r4, #0x55
      t.Place(b, t.Here());
      break;
    }
    case 9: { // a literal load where a branch lands
      const Thumb::Site b = t.Branch(-1);
      t.Place(b, t.Here());
      t.Add(0x4800 | Low() << 8 | d(64));
      break;
    }
    case 10: case 11: { // a call
      const Thumb::Site b = t.Branch(-2);
      calls.push_back({b, d(kFunctions)});
      break;
    }
    case 12: { // a jump to a stretch that jumps back
      const Thumb::Site b = t.Branch(-1);
      jumps.push_back({b, t.Here()});
      break;
    }
    default: // adds r4, #1 or #2 (by the pass) into the first function, which calls copy
      rewrites.push_back(t.Here() + 6);
      // movs r3, #1; ands r3, r5; adds r3, #1; movs r2, #0x34; lsls r2, #8;
      // adds r2, r2, r3
      for (const unsigned x : {0x2301u, 0x402Bu, 0x3301u, 0x2234u, 0x0212u, 0x18D2u})
        t.Add(x);
      // mov r1, pc; movs r3, #distance / 4 (patched); lsls r3, #2; adds r1,
      // r1, r3; strh r2, [r1, #rest] (patched)
      for (const unsigned x : {0x4679u, 0x2300u, 0x009Bu, 0x18C9u, 0x800Au})
        t.Add(x);
      const Thumb::Site b = t.Branch(-2);
      calls.push_back({b, 0});
      break;
    }
  }
};

std::vector<ARMword> ReaderProgramOf(uint32_t seed) { return ReaderProgram(seed).Make(); }

// The runs in host code of every reader of the flags, the multiplies,
// the shifts by a register, the copies after B and BL and the rest, on
// ARMv4T and ARMv5TE cores.
TEST(ThumbRuns, ReadersOfTheFlagsCallsAndCopiesRunAlike) { ExpectThumbRunsAlike(ReaderProgramOf, 200); }

// The same with room for about one run's code at a time: the runs all go
// and are made again, time after time.
TEST(ThumbRuns, ReadersOfTheFlagsRunAlikeWithLittleRoom) {
  const size_t room = Emcor_TranslateRoom;
  Emcor_TranslateRoom = 36 << 10;
  ExpectThumbRunsAlike(ReaderProgramOf, 40);
  Emcor_TranslateRoom = room;
}

// The same where the rewritten halfwords' code goes out of the runs at
// once and comes back into them a stop test later.
TEST(ThumbRuns, ReadersOfTheFlagsRunAlikeWhereRewrittenCodeLeavesTheRuns) {
  const ChangedCodeOutOfRuns changed(1);
  ExpectThumbRunsAlike(ReaderProgramOf, 100);
}

// The program `body` in a loop of kPasses rounds (r5), by B back.
std::vector<ARMword> Passes(std::vector<ARMword> h) {
  h.push_back(0x3D01); // subs r5, #1
  h.push_back(0xD000); // beq past the B
  h.push_back(0xE000 | ((-static_cast<int>(h.size()) - 2) & 0x7FF)); // b to the start
  return h;
}

// Every multiplier's highest bit for MUL's internal cycles, each taken
// by MULS and by MUL (whose flags the next MULS sets again).
TEST(ThumbRuns, EveryMultiplierRunsAlike) {
  std::vector<ARMword> h;
  for (unsigned bit = 0; bit < 33; bit++) {
    // r1 = 1 << bit (0 for 32); muls r1, r0 takes the cycles of r1's old
    // value.
    h.push_back(bit < 32 ? 0x2101 : 0x2100); // movs r1, #1 or #0
    if (bit != 0 && bit < 32)
      h.push_back(0x0009 | bit << 6); // lsls r1, r1, #bit
    h.push_back(0x6800 | (bit & 31) << 6 | 7 << 3); // ldr r0, [r7, #]
    h.push_back(0x4341);              // muls r1, r0
    h.push_back(0x4348);              // muls r0, r1
    h.push_back(0xD100);              // bne past the next
    h.push_back(0x3401);              // adds r4, #1
    h.push_back(0x1864);              // adds r4, r4, r1
  }
  const std::vector<ARMword> program = Passes(h);
  const Outcome plain = RunRandom(true, 7, Way::kPlain, kV5TE, false, &program);
  ASSERT_FALSE(plain.stopped);
  ExpectSame(plain, RunRandom(true, 7, Way::kEngine, kV5TE, false, &program), "in the engines");
}

// LDMIA and STMIA of two words at the end of the address space: ending
// at its last word, and running past it into address 0.
TEST(ThumbRuns, BlocksAtTheEndOfTheSpaceRunAlike) {
  std::vector<ARMword> h;
  for (const unsigned below : {8u, 4u}) {
    h.push_back(0x2000);         // movs r0, #0
    h.push_back(0x3800 | below); // subs r0, #below
    h.push_back(0xC806);         // ldmia r0!, {r1, r2}
    h.push_back(0x1864);         // adds r4, r4, r1
    h.push_back(0x18A4);         // adds r4, r4, r2
    h.push_back(0x3800 | 8);     // subs r0, #8
    h.push_back(0xC00C);         // stmia r0!, {r2, r3}
    h.push_back(0x1824);         // adds r4, r4, r0
  }
  // Before the loop, 0x5A5A at address 0, for the block that runs past the
  // end (a store there goes the long way, and the loop's run would be left
  // for the rest of the pass): movs, lsls, adds r1; movs r0, #0; str r1,
  // [r0].
  std::vector<ARMword> program = {0x215A, 0x0209, 0x315A, 0x2000, 0x6001};
  for (const ARMword x : Passes(h))
    program.push_back(x);
  const Outcome plain = RunRandom(true, 7, Way::kPlain, kV5TE, false, &program);
  ASSERT_FALSE(plain.stopped);
  ExpectSame(plain, RunRandom(true, 7, Way::kEngine, kV5TE, false, &program), "in the engines");
}

// Every amount of each shift by a register (0, 1 to 31, 32, past 32, a
// bottom byte of 0 above it) from each carry, the carry in its word or
// from an addition or a subtraction, with what the shift leaves of the
// carry and the overflow read back by ADC and branches.
TEST(ThumbRuns, ShiftsByARegisterRunAlike) {
  for (unsigned from = 0; from < 3; from++) {
    std::vector<ARMword> h;
    unsigned word = 0;
    for (unsigned type : {0x2u, 0x3u, 0x4u, 0x7u}) {
      for (unsigned amount : {0u, 1u, 5u, 31u, 32u, 33u, 200u, 256u}) {
        for (unsigned carry : {0u, 1u}) {
          h.push_back(0x6800 | (word++ & 31) << 6 | 7 << 3 | 2); // ldr r2, [r7, #]
          h.push_back(amount < 256 ? 0x2300 | amount : 0x2301);  // movs r3, #amount
          if (amount == 256)
            h.push_back(0x021B); // lsls r3, #8
          h.push_back(0x2000 | carry); // movs r0, #carry
          if (from == 0) {
            h.push_back(0x0840); // lsrs r0, r0, #1
          } else if (from == 1) {
            h.push_back(0x07C0); // lsls r0, r0, #31
            h.push_back(0x1800); // adds r0, r0, r0
          } else {
            h.push_back(0x3801); // subs r0, #1
          }
          h.push_back(0x4000 | type << 6 | 3 << 3 | 2); // r2 shifted by r3
          h.push_back(0x4164);                          // adcs r4, r4
          h.push_back(0xD200);                          // bcs past the next
          h.push_back(0x3405);                          // adds r4, #5
          h.push_back(0xD600);                          // bvs past the next
          h.push_back(0x3407);                          // adds r4, #7
          h.push_back(0x4154);                          // adcs r4, r2
        }
      }
    }
    const std::vector<ARMword> program = Passes(h);
    const Outcome plain = RunRandom(true, from, Way::kPlain, kV5TE, false, &program);
    ASSERT_FALSE(plain.stopped);
    ExpectSame(plain, RunRandom(true, from, Way::kEngine, kV5TE, false, &program),
               "carry from " + std::to_string(from));
  }
}

// Thumb halfwords into memory at `at`.
void PutThumb(Machine &m, ARMword at, const std::vector<ARMword> &h) {
  for (size_t i = 0; i < h.size(); i++) {
    Emcor_SafeWriteByte(m.s, at + 2 * static_cast<ARMword>(i), h[i] & 0xFF);
    Emcor_SafeWriteByte(m.s, at + 2 * static_cast<ARMword>(i) + 1, (h[i] >> 8) & 0xFF);
  }
}
// Loops that never end, of each branch back a run makes (a branch on a
// shift's flags, a B with a comparison and its branch out before it, a
// branch past PUSH and POP of one register, a BL whose function the run
// copies, a branch at the start of a run its B reaches), stopped from the
// host: the engine's runs leave them at the branch back (its halfword),
// with the registers the plain loop has after as many instructions.
// (Each starts with a MOV, which the loop before the engine makes: the
// engine then starts at the loop's first halfword.)
TEST(ThumbRuns, HostStopLeavesLoopsWhereThePlainLoopIs) {
  const struct {
    std::vector<ARMword> code;
    std::vector<ARMword> branches; // the halfwords of its taken branches
  } loops[] = {
      {{0x46C0, 0x3101, 0x004B, 0xD1FC}, {3}},                         // adds r1, #1; lsls r3, r1, #1; bne .-4
      {{0x46C0, 0x3101, 0x434A, 0x2900, 0xD000, 0xE7FA, 0xE7FE}, {5}}, // adds r1, #1; muls r2, r1; cmp r1, #0; beq; b .-8
      {{0x46C0, 0x3101, 0x2900, 0xB402, 0xBC04, 0xD1FA}, {5}},         // adds r1, #1; cmp r1, #0; push {r1}; pop {r2}; bne
      {{0x46C0, 0x3101, 0xF000, 0xF801, 0xE7FB, 0x41CA, 0x414B, 0x4770}, {2, 4, 7}}, // adds; bl f; b .-6; f: rors; adcs; bx lr
      {{0x46C0, 0x3101, 0xE7FF, 0xD1FC}, {2, 3}},                      // adds r1, #1; b .+2; bne .-4
  };
  for (size_t l = 0; l < std::size(loops); l++) {
    SCOPED_TRACE(l);
    const std::vector<ARMword> &code = loops[l].code;
    // From r1 = 1 and r2 = 3; the plain loop, an instruction at a time, as
    // far as the engine went.
    Machine m(kV5TE), p(kV5TE);
    for (Machine *x : {&m, &p}) {
      PutThumb(*x, kCode, code);
      x->s->reg[1] = 1;
      x->s->reg[2] = 3;
      x->s->reg[15] = kCode;
      x->s->t_flag = 1;
      x->s->next_instr = 8;
    }
    StopFromHost(m.s, 5);
    const Outcome engine = RunOnMachine(m, true);
    StopFromHost(m.s, 0);
    EXPECT_EQ(stop_simulator, 1u);
    stop_simulator = 0;
    ASSERT_GT(engine.instrs, 1000u);
    const ARMword enabled = Emcor_EngineEnabled;
    Emcor_EngineEnabled = 0;
    while (p.s->num_instrs < engine.instrs)
      p.Step();
    Emcor_EngineEnabled = enabled;
    const ARMword at = (engine.regs[15] - kCode) / 2;
    EXPECT_NE(std::find(loops[l].branches.begin(), loops[l].branches.end(), at), loops[l].branches.end()) << at;
    EXPECT_EQ(std::vector<ARMword>(p.s->reg, p.s->reg + 15),
              std::vector<ARMword>(engine.regs.begin(), engine.regs.end() - 1));
    EXPECT_EQ(Emcor_GetCPSR(p.s), engine.cpsr);
  }
}

// A breakpoint set in a function whose code a caller's run copied after
// its BL (and in a stretch copied after a B): the run goes with it, and
// the program stops there as the plain loop does.
TEST(ThumbRuns, BreakpointsInCopiedCodeStop) {
  // loop: bl f; b g; back: subs r5, #1; bne loop; (the stop)
  // f: adds r4, #1; adds r4, #2; bx lr; g: adds r4, #4; adds r4, #8; b back
  const std::vector<ARMword> code = {0xF000, 0xF805, 0xE006, 0x3D01, 0xD1F9, 0xDF18, 0x0000,
                                     0x3401, 0x3402, 0x4770, 0x3404, 0x3408, 0xE7F5};
  for (const ARMword at : {kCode + 2 * 8, kCode + 2 * 11}) {
    SCOPED_TRACE(at);
    Outcome outcomes[3];
    for (int way = 0; way < 3; way++) {
      Machine m(kV5TE);
      PutThumb(m, kCode, code);
      for (int pass = 0; pass < 2; pass++) {
        // (The second pass starts over with the breakpoint in.)
        m.s->reg[4] = 0;
        m.s->reg[5] = 3;
        m.s->reg[15] = kCode;
        m.s->t_flag = 1;
        m.s->next_instr = 8;
        outcomes[way] = RunOnMachine(m, way != 0, way == 2);
        if (pass == 0) {
          EXPECT_EQ(m.s->reg[4], 45u);
          m.StopThumb(at);
        }
      }
      EXPECT_EQ(m.s->reg[15], at);
    }
    ExpectSame(outcomes[0], outcomes[1], "the engine's own operations");
    ExpectSame(outcomes[0], outcomes[2], "the runs");
  }
}

// Runs that meet a pending abort line: the block transfers take the
// abort (to a breakpoint at its vector) as the engine's own do, unless a
// multiply or a shift by a register before them cleared the line, as
// their internal cycles do; a literal load may start such a run.  (A MOV
// first, which the loop before the engine makes.  The plain loop's loads
// clear the line too, and the engine's do not: where a load comes first,
// the runs are held to the engine's own operations alone.)
TEST(ThumbRuns, ThePendingAbortLineIsTakenWhereTheEngineTakesIt) {
  const struct {
    std::vector<ARMword> code;
    bool as_plain;
  } programs[] = {
      {{0xB404, 0x3001, 0xBC08}, true},         // push {r2}; adds r0, #1; pop {r3}
      {{0x3001, 0x4348, 0xB404, 0xBC08}, true}, // adds r0, #1; muls r0, r1; push {r2}; pop {r3}
      {{0x3001, 0xBC04, 0x4348, 0xB404}, true}, // adds r0, #1; pop {r2}; muls r0, r1; push {r2}
      {{0x4B00, 0x4088, 0xBC08, 0x3001}, false}, // ldr r3, [pc, #0]; lsls r0, r1; pop {r3}; adds r0, #1
      {{0x4B00, 0x40C8, 0x3001}, false},         // ldr r3, [pc, #0]; lsrs r0, r1; adds r0, #1
      {{0x4B00, 0x3001, 0xC80C}, false},         // ldr r3, [pc, #0]; adds r0, #1; ldmia r0!, {r2, r3}
  };
  for (size_t i = 0; i < std::size(programs); i++) {
    SCOPED_TRACE(i);
    std::vector<ARMword> code = programs[i].code;
    code.insert(code.begin(), 0x46C0); // mov r8, r8
    Outcome outcomes[3];
    for (int way = 0; way < 3; way++) {
      Machine m(kV5TE);
      PutThumb(m, kCode, code);
      m.StopThumb(kCode + 2 * static_cast<ARMword>(code.size()));
      m.StopArm(0x10);
      for (unsigned r = 0; r < 8; r++)
        m.s->reg[r] = kData + 16 * r;
      m.s->reg[1] = 3;
      m.s->reg[13] = kData + 0x100;
      m.s->abort_line = 1;
      m.s->reg[15] = kCode;
      m.s->t_flag = 1;
      m.s->next_instr = 8;
      outcomes[way] = RunOnMachine(m, way != 0, way == 2);
      outcomes[way].memory = {m.s->abort_line, m.Word(kData + 0xFC)};
    }
    EXPECT_EQ(outcomes[1].memory, outcomes[2].memory);
    ExpectSame(outcomes[1], outcomes[2], "the runs");
    if (programs[i].as_plain)
      ExpectSame(outcomes[0], outcomes[1], "the engine's own operations");
  }
}

} // namespace
