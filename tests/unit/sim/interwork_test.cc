// Random programs of ARM and Thumb code calling each other in every form
// the engines and their runs in host code take across the states, both
// ways: BX (under a condition too), BLX of a register and of an immediate,
// the Thumb BLX pair, BX PC, loads, LDM and POP into R15, the ARM LDR PC,
// [PC, #-4] veneer and the linker's other veneers, a Thumb BL to a BX and
// a pointer to ARM and Thumb code in turn, with the flags each state sets
// read in the other and the first instructions of two callees rewritten
// as the program runs.  The plain loop, the quiet loop and the engines
// (with their runs in host code, without them and with little room for
// them) end with the same registers, status, counters and memory, on
// ARMv4T, ARMv5TE and ARMv6 cores and a big-endian one.  So do loops of
// each state entered with flags the other state made.
#include "tests/unit/sim/engine_random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace engine_random;

// ARM words and Thumb halfwords laid out from kCode, as a target of either
// byte order reads them.
class Code {
public:
  explicit Code(bool big) : big_(big) {}
  size_t At() const { return h_.size(); }
  ARMword Address(size_t at) const { return kCode + 2 * static_cast<ARMword>(at); }
  ARMword Here() const { return Address(At()); }
  void Thumb(unsigned t) { h_.push_back(static_cast<uint16_t>(t)); }
  void Align() {
    if (h_.size() & 1)
      Thumb(0x46C0); // nop
  }
  // A word at the next word's address; where it is.
  size_t Arm(ARMword w) {
    Align();
    h_.resize(h_.size() + 2);
    SetArm(h_.size() - 2, w);
    return h_.size() - 2;
  }
  void SetArm(size_t at, ARMword w) {
    h_[at] = static_cast<uint16_t>(big_ ? w >> 16 : w);
    h_[at + 1] = static_cast<uint16_t>(big_ ? w : w >> 16);
  }
  void SetThumb(size_t at, unsigned t) { h_[at] = static_cast<uint16_t>(t); }
  std::vector<ARMword> Words() {
    Align();
    std::vector<ARMword> w;
    for (size_t i = 0; i < h_.size(); i += 2)
      w.push_back(big_ ? ARMword{h_[i]} << 16 | h_[i + 1] : h_[i] | ARMword{h_[i + 1]} << 16);
    return w;
  }

private:
  bool big_;
  std::vector<uint16_t> h_;
};

// ARM B or BL (`link`) under `cond` from `from` to `to`.
ARMword ArmBranch(ARMword cond, bool link, ARMword from, ARMword to) {
  return cond << 28 | (link ? 0x0B000000u : 0x0A000000u) | (((to - from - 8) >> 2) & 0xFFFFFF);
}
// The Thumb BL pair at `at` to the Thumb code at `to`, or (`blx`) the BLX
// pair to the ARM code at `to`.
void ThumbCall(Code &c, size_t at, ARMword to, bool blx) {
  const ARMword from = c.Address(at);
  const ARMword d = blx ? to - ((from + 4) & ~3u) : to - (from + 4);
  c.SetThumb(at, 0xF000 | ((d >> 12) & 0x7FF));
  c.SetThumb(at + 1, blx ? 0xE800 | ((d & 0xFFF) >> 1) : 0xF800 | ((d >> 1) & 0x7FF));
}
// Thumb B at `at` to `to`.
void ThumbB(Code &c, size_t at, ARMword to) { c.SetThumb(at, 0xE000 | (((to - c.Address(at) - 4) >> 1) & 0x7FF)); }

// Rd = value: in ARM code a load of the word after a branch over it, in
// Thumb code (a low register) the same with the word at its alignment.
// Either gives where the word is, for a value known only later.
size_t ArmLiteral(Code &c, unsigned rd, ARMword value) {
  c.Arm(0xE59F0000 | rd << 12); // ldr rd, [pc, #0]
  c.Arm(0xEA000000);            // b past the word
  return c.Arm(value);
}
size_t ThumbLiteral(Code &c, unsigned rd, ARMword value) {
  const size_t load = c.At();
  c.Thumb(0);
  const size_t past = c.At();
  c.Thumb(0);
  const size_t word = c.Arm(value);
  c.SetThumb(load, 0x4800 | rd << 8 | (c.Address(word) - ((c.Address(load) + 4) & ~3u)) / 4);
  ThumbB(c, past, c.Here());
  return word;
}

// ARM data processing of every operation and operand form (under a
// condition now and then) into r0 to r5, r10 and r11, word transfers at
// r8, and the flags folded into r10.
void ArmBody(Draw &d, Code &c, unsigned n) {
  static constexpr ARMword kDests[] = {0, 1, 2, 3, 4, 5, 10, 11};
  for (unsigned i = 0; i < n; i++) {
    const ARMword cond = (d(3) == 0 ? d(14) : 14u) << 28;
    switch (d(6)) {
    case 0:
      c.Arm(0xE10FB000); // mrs r11, cpsr
      c.Arm(0xE02BA1EA); // eor r10, r11, r10, ror #3
      break;
    case 1: // str or ldr rd, [r8, #x]
      c.Arm(cond | 0x05880000 | d(2) << 20 | kDests[d(8)] << 12 | 4 * d(16));
      break;
    default: {
      const ARMword opc = d(16), compare = opc >= 8 && opc <= 11, s = compare ? 1 : d(2);
      const ARMword rn = opc == 13 || opc == 15 ? 0 : d(12), rd = compare ? 0 : kDests[d(8)];
      const ARMword op2 = d(2) ? 1u << 25 | d(16) << 8 | d(256) : d(32) << 7 | d(4) << 5 | d(12);
      c.Arm(cond | opc << 21 | s << 20 | rn << 16 | rd << 12 | op2);
    }
    }
  }
}

// Thumb shifts, additions and subtractions, the immediate and register
// operations (ADC, SBC, MUL and the shifts by a register among them) into
// r0 to r4, word transfers at r7, literal loads, ADC of r4, and branches
// on any flags over additions to r4.
void ThumbBody(Draw &d, Code &c, unsigned n) {
  for (unsigned i = 0; i < n; i++) {
    const unsigned rd = d(5), rs = d(8);
    switch (d(8)) {
    case 0: c.Thumb(d(3) << 11 | d(32) << 6 | rs << 3 | rd); break;
    case 1: c.Thumb(0x1800 | d(4) << 9 | d(8) << 6 | rs << 3 | rd); break;
    case 2: c.Thumb(0x2000 | d(4) << 11 | rd << 8 | d(256)); break;
    case 3: c.Thumb(0x4000 | d(16) << 6 | rs << 3 | rd); break;
    case 4: c.Thumb(0x6000 | d(2) << 11 | d(16) << 6 | 7 << 3 | rd); break; // str or ldr rd, [r7, #x]
    case 5: ThumbLiteral(c, rd, d(0xFFFFFFFFu)); break;
    case 6: c.Thumb(0x4164); break; // adcs r4, r4
    default: {
      const unsigned skip = 1 + d(2);
      c.Thumb(0xD000 | d(14) << 8 | (skip - 1));
      for (unsigned k = 0; k < skip; k++)
        c.Thumb(0x3400 | d(256)); // adds r4, #x
    }
    }
  }
}

// A call from ARM code of the Thumb code at `to` (its lowest bit set) in a
// form drawn, of ARMv4T's without `v5`; r9 to r11 taken.
enum ArmForm {
  A_BX,          // mov lr, pc; bx r9
  A_BX_COND,     // the same under a condition
  A_BLX,         // blx r9
  A_BLX_COND,    // the same under a condition
  A_BLX_IMM,     // blx to
  A_LDR_PC,      // str r9, [r8, #4]; mov lr, pc; ldr pc, [r8, #4]
  A_LDR_PC_POST, // str r9, [sp, #-4]!; mov lr, pc; ldr pc, [sp], #4
  A_LDM_PC,      // str r9, [r8, #8]; mov lr, pc; ldmib r8, {r11, pc}
  A_POP_PC,      // push {r9}; mov lr, pc; pop {pc}
  A_VENEER_LDR,  // bl to ldr pc, [pc, #-4]
  A_VENEER_BX,   // bl to ldr r10, [pc]; bx r10
  kArmForms
};
void ArmCall(Draw &d, Code &c, ARMword to, bool v5) {
  unsigned form;
  do
    form = d(kArmForms);
  while (!v5 && (form == A_BLX || form == A_BLX_COND || form == A_BLX_IMM));
  const ARMword cond = d(14) << 28;
  if (form == A_BLX_IMM) {
    const ARMword off = (to & ~1u) - c.Here() - 8;
    c.Arm(0xFA000000u | (off & 2) << 23 | ((off >> 2) & 0xFFFFFF));
    return;
  }
  if (form == A_VENEER_LDR || form == A_VENEER_BX) {
    const size_t call = c.Arm(0), past = c.Arm(0);
    const ARMword veneer = c.Here();
    if (form == A_VENEER_LDR) {
      c.Arm(0xE51FF004);
    } else {
      c.Arm(0xE59FA000);
      c.Arm(0xE12FFF1A);
    }
    c.Arm(to);
    c.SetArm(call, ArmBranch(14, true, c.Address(call), veneer));
    c.SetArm(past, ArmBranch(14, false, c.Address(past), c.Here()));
    return;
  }
  ArmLiteral(c, 9, to);
  switch (form) {
  case A_BX_COND:
    c.Arm(cond | 0x01A0E00F);
    c.Arm(cond | 0x012FFF19);
    return;
  case A_BLX: c.Arm(0xE12FFF39); return;
  case A_BLX_COND: c.Arm(cond | 0x012FFF39); return;
  case A_LDR_PC: c.Arm(0xE5889004); break;
  case A_LDR_PC_POST: c.Arm(0xE52D9004); break;
  case A_LDM_PC: c.Arm(0xE5889008); break;
  case A_POP_PC: c.Arm(0xE92D0200); break;
  default: break;
  }
  c.Arm(0xE1A0E00F); // mov lr, pc
  const ARMword jumps[] = {0xE12FFF19, 0, 0, 0, 0, 0xE598F004, 0xE49DF004, 0xE9988800, 0xE8BD8000};
  c.Arm(jumps[form]);
}

// A call from Thumb code of the ARM code at `to` in a form drawn, of
// ARMv4T's without `v5`; r3 taken.
enum ThumbForm {
  T_BLX_PAIR, // the BL prefix and the BLX suffix
  T_BLX_REG,  // blx r3
  T_BL_BX,    // bl to bx r3
  T_BXPC_LDR, // bl to bx pc; nop; ldr pc, [pc, #-4]
  T_BXPC_B,   // bl to bx pc; nop; b to
  T_POP_PC,   // bl to push {r0, r1}; ldr r0, [pc, #4]; str r0, [sp, #4]; pop {r0, pc}
  kThumbForms
};
void ThumbCallArm(Draw &d, Code &c, ARMword to, bool v5) {
  unsigned form;
  do
    form = d(kThumbForms);
  while (!v5 && form == T_BLX_REG);
  if (form == T_BLX_PAIR) {
    const size_t at = c.At();
    c.Thumb(0);
    c.Thumb(0);
    ThumbCall(c, at, to, true);
    return;
  }
  if (form == T_BLX_REG || form == T_BL_BX)
    ThumbLiteral(c, 3, to);
  if (form == T_BLX_REG) {
    c.Thumb(0x4798);
    return;
  }
  // A BL to the stub or veneer after a B past it.
  const size_t call = c.At();
  c.Thumb(0);
  c.Thumb(0);
  const size_t past = c.At();
  c.Thumb(0);
  if (form != T_BL_BX)
    c.Align();
  const ARMword stub = c.Here();
  if (form == T_BL_BX) {
    c.Thumb(0x4718); // bx r3
  } else if (form == T_POP_PC) {
    for (const unsigned t : {0xB403u, 0x4801u, 0x9001u, 0xBD01u})
      c.Thumb(t);
    c.Arm(to);
  } else {
    c.Thumb(0x4778); // bx pc
    c.Thumb(0x46C0);
    if (form == T_BXPC_LDR) {
      c.Arm(0xE51FF004);
      c.Arm(to);
    } else {
      c.Arm(ArmBranch(14, false, c.Here(), to));
    }
  }
  ThumbCall(c, call, stub, false);
  ThumbB(c, past, c.Here());
}

// An ARM function, whose first word reads the flags now and then; it
// returns by BX LR (now and then first under a condition), POP with PC or
// a load into R15.  With `callee`, it calls that Thumb code.
ARMword ArmFunction(Draw &d, Code &c, bool v5, ARMword callee = 0) {
  c.Align();
  const ARMword at = c.Here();
  if (d(3) == 0)
    c.Arm(d(14) << 28 | 0x02800001); // add r0, r0, #1 under a condition
  const unsigned ret = callee != 0 ? 2 + d(2) : d(4);
  if (ret == 2)
    c.Arm(0xE92D4010); // push {r4, lr}
  else if (ret == 3)
    c.Arm(0xE52DE004); // str lr, [sp, #-4]!
  ArmBody(d, c, 1 + d(4));
  if (callee != 0) {
    ArmCall(d, c, callee, v5);
    ArmBody(d, c, d(3));
  }
  switch (ret) {
  case 1:
    c.Arm(d(14) << 28 | 0x012FFF1E); // bx lr under a condition
    ArmBody(d, c, 1 + d(2));
    break;
  case 2: c.Arm(0xE8BD8010); return at; // pop {r4, pc}
  case 3: c.Arm(0xE49DF004); return at; // ldr pc, [sp], #4
  default: break;
  }
  c.Arm(0xE12FFF1E); // bx lr
  return at;
}

// Now and then an addition, subtraction or comparison of r0 to r4 last
// before a jump into ARM code, which then has the flags it made, or such
// an operation and after it one that sets N and Z alone (MOVS of an
// immediate, a logical operation or a shift by an immediate), or that one
// alone.
void ThumbFlagsLast(Draw &d, Code &c) {
  const unsigned rd = d(5), rn = d(5), rm = d(5), imm = d(256);
  static constexpr unsigned kForms[] = {0x3000, 0x3800, 0x2800, 0x1800, 0x1A00, 0x4280, 0x42C0, 0x4240, 0x1C00, 0x1E00};
  const unsigned form = kForms[d(std::size(kForms))];
  const unsigned how = d(6);
  if (how == 0)
    return;
  if (how != 5) {
    if (form >= 0x2800 && form <= 0x3800) // adds, subs or cmp rd, #imm
      c.Thumb(form | rd << 8 | imm);
    else if (form >= 0x4000) // cmp, cmn rn, rm or negs rd, rm
      c.Thumb(form | rm << 3 | (form == 0x4240 ? rd : rn));
    else // adds, subs rd, rn, rm or #imm3
      c.Thumb(form | (imm & 7) << 6 | rn << 3 | rd);
  }
  if (how < 4)
    return;
  const unsigned r = d(5), s = d(5);
  switch (d(4)) {
  case 0: c.Thumb(0x2000 | r << 8 | (d(2) ? 0 : d(256))); break;  // movs r, #imm (0 now and then)
  case 1: c.Thumb(0x4000 | (d(2) ? 0x0 : 0xC) << 6 | s << 3 | r); break; // ands, orrs r, s
  case 2: c.Thumb(0x43C0 | s << 3 | r); break;                        // mvns r, s
  default: c.Thumb(d(2) << 11 | (1 + d(31)) << 6 | s << 3 | r); break; // lsls, lsrs r, s, #imm
  }
}

// A Thumb function (at a word or between two), whose first instruction
// reads the flags or is a literal load now and then; it returns by BX LR
// or POP with PC, or by POP and BX.  With `callee`, it calls that ARM code.
ARMword ThumbFunction(Draw &d, Code &c, bool v5, ARMword callee = 0) {
  if (d(2))
    c.Thumb(0x46C0);
  const ARMword at = c.Here();
  switch (d(6)) {
  case 0: c.Thumb(0x4164); break;                   // adcs r4, r4
  case 1: c.Thumb(0xD000 | d(14) << 8); c.Thumb(0x3401); break; // a branch over adds r4, #1
  case 2: ThumbLiteral(c, d(5), d(0xFFFFFFFFu)); break;
  default: break;
  }
  const unsigned ret = callee != 0 ? 1 + d(3) : d(4);
  if (ret != 0)
    c.Thumb(ret == 1 ? 0xB500 : 0xB510); // push {lr} or {r4, lr}
  ThumbBody(d, c, 1 + d(4));
  if (callee != 0) {
    ThumbFlagsLast(d, c);
    ThumbCallArm(d, c, callee, v5);
    ThumbBody(d, c, d(3));
  }
  ThumbFlagsLast(d, c);
  if (ret == 0) {
    c.Thumb(0x4770); // bx lr
  } else if (ret == 1) {
    c.Thumb(0xBD00); // pop {pc}
  } else if (ret == 3) {
    c.Thumb(0xBD10); // pop {r4, pc}
  } else {
    c.Thumb(0xBC10); // pop {r4}
    c.Thumb(0xBC08); // pop {r3}
    c.Thumb(0x4718); // bx r3
  }
  return at | 1;
}

constexpr unsigned kRounds = 40;

// ARM code calling Thumb functions and leaves, and ARM functions that
// call Thumb leaves, in a loop of kRounds; Thumb functions call ARM leaves.
// One ARM and one Thumb leaf start with an addition that the loop
// rewrites on every other round.
std::vector<ARMword> InterworkProgram(uint32_t seed, ARMword properties, bool big) {
  Draw d{seed * 2654435761u + 41};
  const bool v5 = properties != PROP_V4;
  Code c(big);
  const size_t start = c.Arm(0);
  std::vector<ARMword> arm_leaves, thumb_leaves, thumb_calls, arm_calls;
  for (unsigned k = 0; k < 3; k++)
    arm_leaves.push_back(ArmFunction(d, c, v5));
  for (unsigned k = 0; k < 3; k++)
    thumb_leaves.push_back(ThumbFunction(d, c, v5));
  c.Align();
  const ARMword arm_rewritten = c.Here();
  c.Arm(0xE2800001); // add r0, r0, #1, or adds r1, r1, #2
  ArmBody(d, c, 1 + d(3));
  c.Arm(0xE12FFF1E);
  const ARMword thumb_rewritten = c.Here();
  c.Thumb(0x3001); // adds r0, #1, or lsls r0, r0, #1
  ThumbBody(d, c, 1 + d(3));
  c.Thumb(0x4770);
  arm_leaves.push_back(arm_rewritten);
  thumb_leaves.push_back(thumb_rewritten | 1);
  for (unsigned k = 0; k < 3; k++)
    thumb_calls.push_back(ThumbFunction(d, c, v5, arm_leaves[d(4)]));
  for (unsigned k = 0; k < 2; k++)
    arm_calls.push_back(ArmFunction(d, c, v5, thumb_leaves[d(4)]));

  c.Align();
  c.SetArm(start, ArmBranch(14, false, kCode, c.Here()));
  c.Arm(0xE3A0C000 | kRounds); // mov r12, #rounds
  // The pointer at r8 + 0x40 and the other one after it.
  ArmLiteral(c, 9, thumb_leaves[d(4)]);
  ArmLiteral(c, 10, arm_leaves[d(4)]);
  c.Arm(0xE5889040); // str r9, [r8, #0x40]
  c.Arm(0xE588A044); // str r10, [r8, #0x44]
  const ARMword loop = c.Here();
  for (unsigned i = 0; i < 6; i++) {
    ArmBody(d, c, d(4));
    switch (d(6)) {
    case 0: c.Arm(ArmBranch(14, true, c.Here(), arm_calls[d(2)])); break;
    case 1: // through the pointer, the two swapped first
      for (const ARMword w : {0xE5989040u, 0xE598A044u, 0xE588A040u, 0xE5889044u, 0xE1A0E00Fu, 0xE12FFF19u})
        c.Arm(w);
      break;
    case 2: // the rewritten leaves' first instructions, the other ones on odd rounds
      for (const bool thumb : {false, true}) {
        const ARMword first = thumb ? 0x3001 : 0xE2800001, other = thumb ? 0x0040 : 0xE2911002;
        ArmLiteral(c, 9, thumb ? thumb_rewritten : arm_rewritten);
        ArmLiteral(c, 10, first);
        ArmLiteral(c, 11, first ^ other);
        c.Arm(0xE31C0001);                        // tst r12, #1
        c.Arm(0x102AA00B);                        // eorne r10, r10, r11
        c.Arm(thumb ? 0xE1C9A0B0 : 0xE589A000); // strh or str r10, [r9]
      }
      break;
    case 3: ArmCall(d, c, thumb_leaves[d(4)], v5); break;
    default: ArmCall(d, c, thumb_calls[d(3)], v5); break;
    }
    // (The flags a call came back with, folded in.)
    c.Arm(0xE10FB000); // mrs r11, cpsr
    c.Arm(0xE02BA1EA); // eor r10, r11, r10, ror #3
  }
  ArmBody(d, c, d(3));
  c.Arm(0xE25CC001); // subs r12, r12, #1
  c.Arm(ArmBranch(1, false, c.Here(), loop));
  return c.Words();
}

struct Core {
  const char *name;
  ARMword properties;
  bool big;
};
constexpr Core kCores[] = {
    {"v4t", PROP_V4, false}, {"v5te", kV5TE, false}, {"v6", kV6, false}, {"big-endian v5te", kV5TE, true}};

// The programs of `seeds` seeds on every core: through the plain loop, and
// the others `ways` names.
void ExpectCallsAlike(uint32_t seeds, bool every_way) {
  for (const Core &core : kCores) {
    for (uint32_t seed = 1; seed <= seeds; seed++) {
      const std::vector<ARMword> program = InterworkProgram(seed, core.properties, core.big);
      const std::string what = std::string(core.name) + " seed " + std::to_string(seed);
      const Outcome plain = RunRandom(false, seed, Way::kPlain, core.properties, false, &program, core.big);
      ASSERT_FALSE(plain.stopped) << what;
      EXPECT_GT(plain.instrs, 20 * kRounds) << what;
      if (every_way)
        ExpectSame(plain, RunRandom(false, seed, Way::kQuiet, core.properties, false, &program, core.big),
                   what + " in the quiet loop");
      ExpectSame(plain, RunRandom(false, seed, Way::kEngine, core.properties, false, &program, core.big),
                 what + " in the engines");
      if (!every_way)
        continue;
      const ARMword translate = Emcor_TranslateEnabled;
      Emcor_TranslateEnabled = 0;
      ExpectSame(plain, RunRandom(false, seed, Way::kEngine, core.properties, false, &program, core.big),
                 what + " in the engines' own operations");
      Emcor_TranslateEnabled = translate;
    }
  }
}

TEST(Interwork, CallsBetweenTheStatesRunAlikeInEveryLoop) { ExpectCallsAlike(150, true); }

// The same with room for about one run's code at a time: the runs all go
// and are made again, time after time, among them those a jump across
// goes on into.
TEST(Interwork, CallsRunAlikeWithLittleRoomForRuns) {
  const size_t room = Emcor_TranslateRoom;
  Emcor_TranslateRoom = 36 << 10;
  ExpectCallsAlike(40, false);
  Emcor_TranslateRoom = room;
}

// The same where the rewritten leaves' code goes out of the runs at once
// and comes back into them a stop test later.
TEST(Interwork, CallsRunAlikeWhereRewrittenCodeLeavesTheRuns) {
  const ChangedCodeOutOfRuns changed(1);
  ExpectCallsAlike(40, false);
}

// Jumps back and forth between the states (each side an addition and the
// jump), until the host stops the run: the stop comes at one of the jumps,
// whose refill into the other state is left to make, with every
// instruction before counted once.
TEST(Interwork, HostStopEndsAPingPongAtAJump) {
  struct Pair {
    const char *label;
    ARMword properties;
    ARMword arm_jump;  // at kCode + 12, r9 the Thumb code's address
    unsigned thumb_jump; // r2 and r10 kCode + 8
  };
  const Pair pairs[] = {
      {"bx and bx", PROP_V4, 0xE12FFF19, 0x4750},
      {"blx and pop", kV5TE, 0xE12FFF39, 0xBD00},
      {"ldr pc and blx", kV5TE, 0xE598F004, 0x47D0},
  };
  for (const Pair &pair : pairs) {
    SCOPED_TRACE(pair.label);
    Machine m(pair.properties);
    const ARMword thumb = kCode + 0x40;
    m.LoadArm(std::vector<ARMword>{
        0xE59F9010,     // ldr r9, [pc, #16]: thumb + 1
        0xE5889004,     // str r9, [r8, #4]
        0xE2800001,     // add r0, r0, #1
        pair.arm_jump,  // to thumb
    });
    m.Word(kCode + 0x18, thumb + 1);
    // adds r1, #1; push {r2} for a pop, else a nop; the jump back
    const unsigned half[] = {0x3101, pair.thumb_jump == 0xBD00 ? 0xB404u : 0x46C0u, pair.thumb_jump};
    for (unsigned i = 0; i < 3; i++) {
      Emcor_SafeWriteByte(m.s, thumb + 2 * i, half[i] & 0xFF);
      Emcor_SafeWriteByte(m.s, thumb + 2 * i + 1, half[i] >> 8);
    }
    m.s->reg[0] = m.s->reg[1] = 0;
    m.s->reg[8] = kData;
    m.s->reg[2] = m.s->reg[10] = kCode + 8;
    m.s->reg[13] = kData + 0x800;
    StopFromHost(m.s, 100);
    const ARMword pc = Emcor_DoProg(m.s);
    StopFromHost(m.s, 0);
    EXPECT_EQ(stop_simulator, 1u);
    stop_simulator = 0;
    const ARMword r0 = m.s->reg[0], r1 = m.s->reg[1];
    EXPECT_GT(r0, 1000u);
    // (The pushes are popped again by the pop.)
    if (pair.thumb_jump == 0xBD00) {
      EXPECT_EQ(m.s->reg[13], kData + 0x800);
    }
    // Two instructions of the set-up and three on each side of a round
    // (the push and the jump back), the jump stopped at counted.
    if (pc == kCode + 12) {
      EXPECT_EQ(m.s->t_flag, 1u);
      EXPECT_EQ(r0, r1 + 1);
    } else {
      EXPECT_EQ(pc, thumb + 4);
      EXPECT_EQ(m.s->t_flag, 0u);
      EXPECT_EQ(r0, r1);
    }
    EXPECT_EQ(m.s->num_instrs, 2 + 2 * r0 + 3 * r1);
    EXPECT_EQ(m.s->reg[15], m.s->t_flag ? thumb : kCode + 8);
  }
}

// Loops entered from the other state with the flags made there: a loop
// reads them at once (a branch under any condition, in ARM code also
// operations under it), past an operation that sets only some of them
// now and then, over code that sets them again on some rounds only, so
// that a flag the other state left may be read rounds after the loop
// was entered.  The flags are made in the other state before a jump into
// the loop, in a function of the other state the loop's code calls
// just before it, and (into Thumb code) by an exception's handler in ARM
// code that returns into the loop; each direction takes every
// combination of the four flags that code of that state can make and
// every condition in turn.

// N and Z among the flags as bits 3 to 0 (N, Z, C, V).
constexpr unsigned kN = 8, kZ = 4;
// The flags that come into a loop, made in ARM (0) or Thumb (1) code,
// and the condition the loop reads first: which of each have been drawn.
struct CrossCover {
  unsigned next[2] = {0, 0};
  bool seen[2][16][14] = {};
};

// Operands of a subtraction with each carry and overflow (index C * 2 +
// V), and a value with each N and Z (index N * 2 + Z; both set is no
// value's).
constexpr ARMword kCvA[4] = {0, 0x7FFFFFFF, 1, 0x80000000}, kCvB[4] = {1, 0xFFFFFFFF, 0, 1};
constexpr ARMword kNz[3] = {1, 0, 0x80000000};

// Code of the state `thumb` that makes the flags `f` (taking r0 and r5):
// a comparison for C and V, then a move for N and Z or a shift by one
// that gives N, Z and C; in ARM code also MSR (the only way to N and Z
// both set), and now and then operations after that leave the flags
// alone.
void MakeFlags(Draw &d, Code &c, bool thumb, unsigned f) {
  const unsigned n = (f >> 3) & 1, z = (f >> 2) & 1, cf = (f >> 1) & 1, v = f & 1;
  const unsigned how = !thumb && (n & z) ? 2 : d(thumb ? 2 : 3);
  if (how == 2) {
    c.Arm(0xE328F200 | f); // msr cpsr_f, #f << 28
  } else {
    const unsigned cv = how == 0 ? cf * 2 + v : d(2) * 2 + v;
    (thumb ? ThumbLiteral : ArmLiteral)(c, 0, kCvA[cv]);
    (thumb ? ThumbLiteral : ArmLiteral)(c, 5, kCvB[cv]);
    if (thumb)
      c.Thumb(0x42A8); // cmp r0, r5
    else
      c.Arm(0xE1500005); // cmp r0, r5
    if (how == 0) {
      (thumb ? ThumbLiteral : ArmLiteral)(c, 0, kNz[n * 2 + z]);
      if (thumb)
        c.Thumb(0x0000); // movs r0, r0
      else
        c.Arm(0xE1B00000); // movs r0, r0
    } else {
      (thumb ? ThumbLiteral : ArmLiteral)(c, 0, cf << 31 | n << 30 | (z ? 0u : 1u));
      if (thumb)
        c.Thumb(0x0040); // lsls r0, r0, #1
      else
        c.Arm(0xE1B00080); // movs r0, r0, lsl #1
    }
  }
  for (unsigned k = d(3); k-- > 1;) {
    static constexpr ARMword kArm[] = {0xE2800001, 0xE5870010, 0xE5970014, 0xE1A00008};
    static constexpr unsigned kThumb[] = {0x4640, 0x6138, 0x6978, 0x4450};
    if (thumb)
      c.Thumb(kThumb[d(4)]); // mov r0, r8; str or ldr r0, [r7, #16 or #20]; add r0, r10
    else
      c.Arm(kArm[d(4)]); // add r0, r0, #1; str or ldr r0, [r7, #16 or #20]; mov r0, r8
  }
}

// An operation that writes r0 (from r5 to r7) and sets some of the flags
// or none.
void ThumbSome(Draw &d, Code &c) {
  const unsigned k = d(31) + 1;
  switch (d(12)) {
  case 0: break;
  case 1: c.Thumb(0x0800 | k << 6 | 5 << 3); break; // lsrs r0, r5, #k
  case 2: c.Thumb(0x0000 | k << 6 | 5 << 3); break; // lsls r0, r5, #k
  case 3: c.Thumb(0x1000 | d(32) << 6 | 6 << 3); break; // asrs r0, r6, #k (0: #32)
  case 4: c.Thumb(0x0028); break; // movs r0, r5
  case 5: c.Thumb(0x2000 | d(2) * d(256)); break; // movs r0, #imm
  case 6: c.Thumb(0x4235); break; // tst r5, r6
  case 7: { // ands, eors, orrs, bics, mvns, muls r0, r5
    static constexpr unsigned kOps[] = {0x4028, 0x4068, 0x4328, 0x43A8, 0x43E8, 0x4368};
    c.Thumb(kOps[d(6)]);
    break;
  }
  case 8: { // lsls, lsrs, asrs, rors r0, r5 (by r5's low byte)
    static constexpr unsigned kOps[] = {0x40A8, 0x40E8, 0x4128, 0x41E8};
    c.Thumb(kOps[d(4)]);
    break;
  }
  case 9: c.Thumb(d(2) ? 0x4640 : 0x4450); break; // mov r0, r8 or add r0, r10
  default: c.Thumb(d(2) ? 0x6800 | d(8) << 6 | 7 << 3 : 0x6000 | d(8) << 6 | 7 << 3 | 5); break; // ldr r0 or str r5
  }
}
void ArmSome(Draw &d, Code &c, ARMword cond = 14) {
  const ARMword k = d(31) + 1, cc = cond << 28;
  switch (d(13)) {
  case 0: break;
  case 1: c.Arm(cc | 0x01B00025 | k << 7); break; // movs r0, r5, lsr #k
  case 2: c.Arm(cc | 0x01B00005 | k << 7); break; // movs r0, r5, lsl #k
  case 3: c.Arm(cc | 0x01B00046 | d(32) << 7); break; // movs r0, r6, asr #k (0: #32)
  case 4: c.Arm(cc | 0x01B00005); break; // movs r0, r5
  case 5: c.Arm(cc | (d(2) ? 0x01150006 : 0x01350006)); break; // tst or teq r5, r6
  case 6: c.Arm(cc | 0x03150000 | (1 + d(15)) << 8 | d(256)); break; // tst r5, #imm (rotated: C)
  case 7: c.Arm(cc | 0x00150066 | k << 7); break; // ands r0, r5, r6, ror #k
  case 8: c.Arm(cc | 0x00100695); break; // muls r0, r5, r6
  case 9: c.Arm(cc | 0x01B00615); break; // movs r0, r5, lsl r6
  case 10: c.Arm(cc | 0x00850006); break; // add r0, r5, r6
  case 11: c.Arm(cc | (d(2) ? 0x05970000 : 0x05875000) | 4 * d(8)); break; // ldr r0 or str r5, [r7, #x]
  default:
    c.Arm(cc | 0x010F0000); // mrs r0, cpsr
    c.Arm(cc | 0x00244E20); // eor r4, r4, r0, lsr #28
    break;
  }
}
// What a loop does on the rounds its first branch lets through: r4 moves
// on by r2 (r10), then now and then an operation that sets the flags.
void ThumbOnSome(Draw &d, Code &c) {
  c.Thumb(0x4454); // add r4, r10
  static constexpr unsigned kOps[] = {0x3C01, 0x3400, 0x2C00, 0x42EC, 0x4268, 0x416C, 0x41AC, 0x0864, 0x2000};
  const unsigned k = d(12);
  if (k >= std::size(kOps))
    return;
  // subs r4, #1; adds r4, #imm; cmp r4, #imm; cmn r4, r5; negs r0, r5;
  // adcs r4, r5; sbcs r4, r5; lsrs r4, r4, #1; movs r0, #imm
  c.Thumb(kOps[k] | (k == 1 || k == 2 || k == 8 ? d(256) : 0));
}
void ArmOnSome(Draw &d, Code &c, ARMword cond) {
  const ARMword cc = cond << 28;
  c.Arm(cc | 0x00844002); // add r4, r4, r2
  static constexpr ARMword kOps[] = {0x02544001, 0x00944005, 0x03540000, 0x01750006, 0x00B44005, 0x00D44006, 0x02750000, 0x01B040A4};
  const unsigned k = d(11);
  if (k >= std::size(kOps))
    return;
  // subs r4, r4, #1; adds r4, r4, r5; cmp r4, #imm; cmn r5, r6; adcs r4,
  // r4, r5; sbcs r4, r4, r6; rsbs r0, r5, #0; movs r4, r4, lsr #1
  c.Arm(cc | kOps[k] | (k == 2 ? d(256) : 0));
}

// The registers a loop takes (set before the flags are made, which they
// leave alone): r1 counts its rounds up by r2 (and r10, for Thumb code)
// from a value whose bit s is set, until that bit is clear, r6 holds
// that bit; the other bits of r1 above s stay set.
unsigned LoopSetUp(Draw &d, Code &c, bool thumb) {
  const unsigned s = 4 + d(13), rounds = 1 + d(10);
  const ARMword bit = 1u << s, r1 = (1 + d(0x40)) << (s + 1) | bit, inc = bit / rounds;
  const auto literal = thumb ? ThumbLiteral : ArmLiteral;
  literal(c, 1, r1);
  literal(c, 2, inc);
  literal(c, 6, bit);
  if (thumb)
    c.Thumb(0x4692); // mov r10, r2
  else
    c.Arm(0xE1A0A002); // mov r10, r2
  return s;
}
// The loop, at the code's end, for the bit LoopSetUp chose; its first
// read of the flags under `cond`.
void Loop(Draw &d, Code &c, bool thumb, unsigned cond, unsigned s) {
  const ARMword top = c.Here();
  if (thumb) {
    ThumbSome(d, c);
    const size_t branch = c.At();
    c.Thumb(0);
    ThumbOnSome(d, c);
    c.SetThumb(branch, 0xD000 | cond << 8 | (((c.Here() - c.Address(branch) - 4) >> 1) & 0xFF));
    ThumbSome(d, c);
    // The test of the bit: C (or C and not Z, Z being clear) from LSRS,
    // Z from TST, N from LSLS; r1 moved on; the branch back.
    unsigned back;
    switch (d(3)) {
    case 0: c.Thumb(0x0800 | (s + 1) << 6 | 1 << 3), back = d(2) ? 2 : 8; break;
    case 1: c.Thumb(0x4231), back = 1; break;
    default: c.Thumb((31 - s) << 6 | 1 << 3), back = 4; break;
    }
    c.Thumb(0x4451); // add r1, r10
    c.Thumb(0xD000 | back << 8 | (((top - c.Here() - 4) >> 1) & 0xFF));
    return;
  }
  ArmSome(d, c);
  if (d(3) == 0) {
    // The operations under the condition's opposite, as the branch over
    // them would skip them.
    ArmOnSome(d, c, cond ^ 1);
  } else {
    const size_t branch = c.Arm(0);
    ArmOnSome(d, c, 14);
    c.SetArm(branch, ArmBranch(cond, false, c.Address(branch), c.Here()));
  }
  ArmSome(d, c);
  ARMword back;
  switch (d(3)) {
  case 0: c.Arm(0xE1B00021 | (s + 1) << 7), back = d(2) ? 2 : 8; break; // movs r0, r1, lsr #s + 1
  case 1: c.Arm(0xE1110006), back = 1; break;                          // tst r1, r6
  default: c.Arm(0xE1B00001 | (31 - s) << 7), back = 4; break;          // movs r0, r1, lsl #31 - s
  }
  c.Arm(0xE0811002); // add r1, r1, r2
  c.Arm(ArmBranch(back, false, c.Here(), top));
}

// Words to fill in once the code they go to is placed: a literal (the
// address, with bit 0 for Thumb code), an ARM BLX of an immediate and a
// Thumb BLX pair.
struct Later {
  enum { WORD, ARM_BLX, THUMB_BLX } kind;
  size_t at;
};
void Resolve(Code &c, const std::vector<Later> &later, ARMword to) {
  for (const Later &l : later) {
    if (l.kind == Later::WORD) {
      c.SetArm(l.at, to);
    } else if (l.kind == Later::ARM_BLX) {
      const ARMword off = (to & ~1u) - c.Address(l.at) - 8;
      c.SetArm(l.at, 0xFA000000u | (off & 2) << 23 | ((off >> 2) & 0xFFFFFF));
    } else {
      ThumbCall(c, l.at, to, true);
    }
  }
}

// A jump from ARM into Thumb code, or with `call` a call (R14 the word
// after), in a form drawn (of ARMv4T's without `v5`); r9 and r11 taken.
void ArmIntoThumb(Draw &d, Code &c, bool v5, bool call, std::vector<Later> &later) {
  enum { BX, BX_COND, BLX, BLX_IMM, LDR_PC, POP_PC, LDM_PC, kForms };
  unsigned form;
  do
    form = d(kForms);
  while ((!v5 && form >= BLX) || (call && form == BX_COND));
  if (form == BLX_IMM) {
    later.push_back({Later::ARM_BLX, c.Arm(0)});
    return;
  }
  later.push_back({Later::WORD, ArmLiteral(c, 9, 0)});
  switch (form) {
  case BX_COND: // under a condition on the flags just made, else plainly
    c.Arm(d(14) << 28 | 0x012FFF19);
    c.Arm(0xE12FFF19);
    return;
  case BLX: c.Arm(0xE12FFF39); return;
  case LDR_PC: c.Arm(0xE5889004); break; // str r9, [r8, #4]
  case POP_PC: c.Arm(0xE92D0200); break; // push {r9}
  case LDM_PC: c.Arm(0xE5889008); break; // str r9, [r8, #8]
  default: break;
  }
  c.Arm(0xE1A0E00F); // mov lr, pc
  // bx r9; ldr pc, [r8, #4]; pop {pc}; ldmib r8, {r11, pc}
  c.Arm(form == BX ? 0xE12FFF19 : form == LDR_PC ? 0xE598F004 : form == POP_PC ? 0xE8BD8000 : 0xE9988800);
}
// A jump from Thumb into ARM code in a form drawn; r3 taken.  BX PC
// leaves the ARM code to follow at once.
void ThumbIntoArm(Draw &d, Code &c, bool v5, std::vector<Later> &later) {
  enum { BX, BX_PC, BLX, BLX_PAIR, POP_PC, kForms };
  unsigned form;
  do
    form = d(kForms);
  while (!v5 && form >= BLX);
  if (form == BX_PC) {
    c.Align();
    c.Thumb(0x4778); // bx pc
    c.Thumb(0x46C0); // nop
    return;
  }
  if (form == BLX_PAIR) {
    later.push_back({Later::THUMB_BLX, c.At()});
    c.Thumb(0);
    c.Thumb(0);
    return;
  }
  later.push_back({Later::WORD, ThumbLiteral(c, 3, 0)});
  if (form == POP_PC)
    c.Thumb(0xB408); // push {r3}
  c.Thumb(form == BX ? 0x4718 : form == BLX ? 0x4798 : 0xBD00); // bx r3, blx r3, pop {pc}
}

// A function that makes the flags `f` in the other state and returns, for
// the code of state `thumb` to call; placed here, after a branch over it
// (with, for Thumb code, the BL's way into ARM code: a BX of r3 or a BX
// PC veneer), and the call after it, so that the call returns to what
// follows.
void CallAcrossForFlags(Draw &d, Code &c, bool thumb, bool v5, unsigned f) {
  const size_t over = thumb ? c.At() : c.Arm(0);
  if (thumb)
    c.Thumb(0);
  c.Align();
  ARMword fn = c.Here();
  if (thumb) {
    // ARM code: returns by BX LR, or (ARMv5TE) a load of the PC.
    const unsigned ret = v5 ? d(3) : 0;
    if (ret != 0)
      c.Arm(ret == 1 ? 0xE92D4000 : 0xE52DE004); // push {lr} or str lr, [sp, #-4]!
    MakeFlags(d, c, false, f);
    c.Arm(ret == 0 ? 0xE12FFF1E : ret == 1 ? 0xE8BD8000 : 0xE49DF004); // bx lr, pop {pc}, ldr pc, [sp], #4
  } else {
    if (d(2))
      c.Thumb(0x46C0), fn = c.Here();
    // Thumb code: returns by BX LR, (ARMv5TE) POP with PC, or POP and BX.
    const unsigned ret = d(v5 ? 3 : 2);
    if (ret != 0)
      c.Thumb(0xB500); // push {lr}
    MakeFlags(d, c, true, f);
    if (ret == 0) {
      c.Thumb(0x4770); // bx lr
    } else if (ret == 1) {
      c.Thumb(0xBC08); // pop {r3}
      c.Thumb(0x4718); // bx r3
    } else {
      c.Thumb(0xBD00); // pop {pc}
    }
    fn |= 1;
  }
  enum { HELPER, BLX, BLX_PAIR };
  const unsigned form = thumb ? d(v5 ? 3 : 1) : 0;
  ARMword helper = 0;
  if (thumb && form == HELPER) {
    const bool veneer = d(2);
    c.Align();
    helper = c.Here();
    if (veneer) {
      c.Thumb(0x4778); // bx pc
      c.Thumb(0x46C0);
      c.Arm(ArmBranch(14, false, c.Here(), fn));
    } else {
      c.Thumb(0x4718); // bx r3
    }
  }
  c.Align();
  if (thumb)
    ThumbB(c, over, c.Here());
  else
    c.SetArm(over, ArmBranch(14, false, c.Address(over), c.Here()));
  std::vector<Later> later;
  if (!thumb) {
    ArmIntoThumb(d, c, v5, true, later);
  } else if (form == BLX_PAIR) {
    later.push_back({Later::THUMB_BLX, c.At()});
    c.Thumb(0);
    c.Thumb(0);
  } else {
    ThumbLiteral(c, 3, fn);
    if (form == BLX) {
      c.Thumb(0x4798); // blx r3
    } else {
      const size_t bl = c.At();
      c.Thumb(0);
      c.Thumb(0);
      ThumbCall(c, bl, helper, false);
    }
  }
  Resolve(c, later, fn);
}

constexpr unsigned kCrossings = 8;

// kCrossings loops, each entered with the flags made in the state drawn
// (the next flags and condition of `cover` for it) and read in the other,
// run kPasses times from ARM code (r12 counting).
std::vector<ARMword> CrossFlagsProgram(uint32_t seed, ARMword properties, bool big, CrossCover &cover) {
  Draw d{seed * 2246822519u + 7};
  const bool v5 = properties != PROP_V4;
  Code c(big);
  // An unknown SWI goes to the handler at its vector, which is written
  // first: it adds to r4 by the flags it finds, sets those of the code it
  // returns to from r5 and returns.
  const size_t to_main = c.Arm(0);
  const ARMword handler = c.Here();
  // addmi r4, r4, #1; addeq r4, r4, #2; addcs r4, r4, #4; addvs r4, r4, #8;
  // mrs r0, spsr; bic r0, r0, #0xF0000000; orr r0, r0, r5; msr spsr_f, r0;
  // movs pc, lr
  for (const ARMword w : {0x42844001u, 0x02844002u, 0x22844004u, 0x62844008u, 0xE14F0000u, 0xE3C0020Fu, 0xE1800005u,
                          0xE168F000u, 0xE1B0F00Eu})
    c.Arm(w);
  c.SetArm(to_main, ArmBranch(14, false, kCode, c.Here()));
  ArmLiteral(c, 0, ArmBranch(14, false, 8, handler));
  c.Arm(0xE3A09008); // mov r9, #8
  c.Arm(0xE5890000); // str r0, [r9]
  const ARMword start = c.Here();
  bool thumb = false;
  for (unsigned j = 0; j < kCrossings; j++) {
    const unsigned from = d(2);
    unsigned f = cover.next[from] % 16;
    const unsigned cond = cover.next[from] / 16 % 14;
    cover.next[from]++;
    // (No Thumb operation sets N and Z both.)
    if (from == 1 && (f & (kN | kZ)) == (kN | kZ))
      f &= ~kZ;
    cover.seen[from][f][cond] = true;
    const unsigned s = LoopSetUp(d, c, thumb);
    if (from == (thumb ? 1u : 0u)) {
      MakeFlags(d, c, thumb, f);
      std::vector<Later> later;
      if (thumb)
        ThumbIntoArm(d, c, v5, later);
      else
        ArmIntoThumb(d, c, v5, false, later);
      thumb = !thumb;
      c.Align();
      Resolve(c, later, c.Here() | (thumb ? 1 : 0));
    } else if (thumb && d(3) == 0) {
      // Into the handler with flags of Thumb code, back with f.
      if (const unsigned old = d(16); d(2))
        MakeFlags(d, c, true, (old & (kN | kZ)) == (kN | kZ) ? old & ~kZ : old);
      ThumbLiteral(c, 5, f << 28);
      c.Thumb(0xDF42); // swi 0x42
    } else {
      CallAcrossForFlags(d, c, thumb, v5, f);
    }
    Loop(d, c, thumb, cond, s);
  }
  // Back in ARM code with the flags of the last loop, read there; the
  // next pass.
  if (thumb) {
    std::vector<Later> later;
    ThumbIntoArm(d, c, v5, later);
    c.Align();
    Resolve(c, later, c.Here());
  }
  c.Arm(d(14) << 28 | 0x02844010); // add r4, r4, #16 under a condition
  c.Arm(0xE10F0000);               // mrs r0, cpsr
  c.Arm(0xE0244E20);               // eor r4, r4, r0, lsr #28
  c.Arm(0xE25CC001);               // subs r12, r12, #1
  c.Arm(ArmBranch(1, false, c.Here(), start));
  return c.Words();
}

// The programs of `seeds` seeds on ARMv4T, ARMv5TE and big-endian ARMv5TE
// cores, through the plain loop, the quiet loop and the engines with and
// without their runs in host code: on each core every combination of the
// flags each state can make is read under every condition in the other.
TEST(Interwork, FlagsMadeInOneStateAreReadInLoopsOfTheOther) {
  for (const Core &core : {kCores[0], kCores[1], kCores[3]}) {
    CrossCover cover;
    for (uint32_t seed = 1; seed <= 100; seed++) {
      const std::vector<ARMword> program = CrossFlagsProgram(seed, core.properties, core.big, cover);
      const std::string what = std::string(core.name) + " seed " + std::to_string(seed);
      const Outcome plain = RunRandom(false, seed, Way::kPlain, core.properties, false, &program, core.big);
      ASSERT_FALSE(plain.stopped) << what;
      EXPECT_GT(plain.instrs, 40 * kCrossings * kPasses) << what;
      ExpectSame(plain, RunRandom(false, seed, Way::kQuiet, core.properties, false, &program, core.big),
                 what + " in the quiet loop");
      ExpectSame(plain, RunRandom(false, seed, Way::kEngine, core.properties, false, &program, core.big),
                 what + " in the engines");
      const ARMword translate = Emcor_TranslateEnabled;
      Emcor_TranslateEnabled = 0;
      ExpectSame(plain, RunRandom(false, seed, Way::kEngine, core.properties, false, &program, core.big),
                 what + " in the engines' own operations");
      Emcor_TranslateEnabled = translate;
    }
    for (unsigned from = 0; from < 2; from++)
      for (unsigned f = 0; f < 16; f++)
        for (unsigned cond = 0; cond < 14; cond++)
          EXPECT_TRUE(cover.seen[from][f][cond] || (from == 1 && (f & (kN | kZ)) == (kN | kZ)))
              << core.name << (from ? " thumb" : " arm") << " flags " << f << " condition " << cond;
  }
}

} // namespace
