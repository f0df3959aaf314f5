// Random straight-line programs in a loop, ARM and Thumb, through the plain
// loop, the quiet loop without the decoded engines and the engines: the
// same registers, status, counters and memory every time.  The programs
// are drawn from the forms the engines make themselves and those next to
// them (conditions, shifts, every transfer size, forward branches, a
// comparison with the branch that reads it, the flags of an addition read
// past a shift).
#include "tests/unit/sim/engine_random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace engine_random;

constexpr unsigned kBody = 40;

// The body `w` run kPasses times, counted by r12.
std::vector<ARMword> Looped(std::vector<ARMword> w) {
  w.push_back(0xE25CC001); // subs r12, r12, #1
  w.push_back(0x1A000000 | ((-static_cast<int32_t>(w.size()) - 2) & 0xFFFFFF)); // bne to the start
  return w;
}

// A list for a block transfer: any of r0 to r5, r9, r11 and r14, and
// sometimes all of them.
ARMword BlockList(Draw &d) {
  const ARMword all = 0x4A3F;
  if (d(8) == 0)
    return all;
  const ARMword list = d(0x10000) & all;
  return list != 0 ? list : 1u << d(6);
}

// The wider draws of ArmProgram: a shift by a register, a multiply and a
// block transfer, each with the words that set up its operands.  r9 takes
// the shift amounts and multipliers, r10 the flags; r7 and r8 are made
// again after a transfer that moves or loads them.
void WideArm(Draw &d, ARMword c, std::vector<ARMword> &w) {
  const ARMword rd = d(6), rn = d(6), rm = d(6);
  auto other = [&](ARMword r) { return d(4) == 0 ? d(6) : d(3) == 0 ? r : 9u; };
  // The flags folded into r10, which keeps a record of every setting.
  auto fold = [&] {
    w.push_back(0xE10F9000); // mrs r9, cpsr
    w.push_back(0xE029A1EA); // eor r10, r9, r10, ror #3
  };
  switch (d(3)) {
  case 0: { // data processing with a register shifted by a register
    const ARMword amounts[] = {0, 1 + d(31), 32, 33 + d(223)};
    w.push_back(0xE3A09000 | amounts[d(4)]); // mov r9, #amount
    if (d(3) == 0)
      w.push_back(0xE3899C00 | d(256)); // orr r9, r9, #x << 8: above the byte Rs takes
    const ARMword opc = d(16), s = (opc >= 8 && opc <= 11) ? 1 : d(2);
    const ARMword n = d(16) == 0 ? 15 : rn, m = d(16) == 0 ? 15 : rm;
    w.push_back(c | opc << 21 | s << 20 | n << 16 | rd << 12 | other(rm) << 8 | d(4) << 5 | 1u << 4 | m);
    fold();
    break;
  }
  case 1: { // MUL, MLA and the long multiplies, multipliers of every size
    w.push_back((d(2) ? 0xE3A09000 : 0xE3E09000) | d(16) << 8 | d(256)); // mov or mvn r9, #x ror 2n
    const ARMword s = d(2), rs = other(rm), form = d(6);
    if (form < 2) {
      w.push_back(c | form << 21 | s << 20 | rd << 16 | rn << 12 | rs << 8 | 0x90 | rm);
    } else {
      // Now and then overlapping or R15 registers, which the long way takes.
      const ARMword hi = rd, lo = d(32) == 0 ? hi : (hi + 1 + d(5)) % 6;
      const ARMword mm = d(2) ? 9 : d(32) == 0 ? lo : (lo + 1 + d(4)) % 6 == hi ? lo ^ 1 : (lo + 1 + d(4)) % 6;
      w.push_back(c | 1u << 23 | (form - 2) << 21 | s << 20 | hi << 16 | lo << 12 | (d(32) == 0 ? 15 : rs) << 8 |
                  0x90 | (mm == hi || mm == lo ? 9 : mm));
    }
    fold();
    break;
  }
  default: { // LDM and STM
    const ARMword list = BlockList(d), pu = d(4) << 23;
    if (d(3) == 0) {
      // A call and its return: the link (the word after the load) stored
      // with the list, then loaded into R15 with as many other registers.
      const bool frame = d(2);
      const ARMword base = frame ? 8u : 13u, push = frame ? pu : 0x01000000u | 1u << 21;
      const ARMword pop = frame ? pu : 0x00800000u | 1u << 21;
      w.push_back(0xE28FE004); // add lr, pc, #4
      w.push_back(0xE8000000 | push | base << 16 | list | 1u << 14);
      w.push_back(c | 0x08100000 | pop | base << 16 | (list & 0x3FFF) | 1u << 15);
      break;
    }
    const ARMword base = 7 + d(2), wb = d(2), l = d(2);
    // The base in the list, sometimes as its first register.
    const ARMword in = d(4) == 0 ? 1u << base : 0, above = in != 0 && d(2) ? list & ~0xFFu : list;
    w.push_back(c | 0x08000000 | pu | wb << 21 | l << 20 | base << 16 | above | in);
    if (wb || (l && in)) {
      w.push_back(0xE3A07802); // mov r7, #0x20000
      w.push_back(0xE2878C01); // add r8, r7, #0x100
    }
    break;
  }
  }
}

// ARM: r0 to r5 take results, r6 holds a small index, r7 and r8 point into
// the data, r12 counts the passes.  `wide` adds the draws of WideArm.
std::vector<ARMword> ArmProgram(uint32_t seed, bool wide = false) {
  Draw d{seed * 2654435761u + 1};
  std::vector<ARMword> w;
  auto cond = [&] { return d(3) == 0 ? d(14) : 14u; };
  // In the wider programs a branch skips whole draws (a return must not
  // lose its call): where each starts, and the branches to make.
  std::vector<size_t> starts;
  std::vector<std::pair<size_t, unsigned>> branches;
  for (unsigned i = 0; i < kBody; i++) {
    const ARMword c = cond() << 28;
    starts.push_back(w.size());
    if (wide && i + 4 < kBody && d(8) == 0) {
      branches.emplace_back(w.size(), i + 2 + d(3));
      w.push_back(c | 0x0A000000);
      continue;
    }
    if (wide && d(2)) {
      WideArm(d, c, w);
      continue;
    }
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
      if (i + 4 < kBody && !wide)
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
  starts.push_back(w.size());
  for (const auto &[at, to] : branches)
    w[at] |= (static_cast<ARMword>(starts[to] - at) - 2) & 0xFFFFFF;
  return Looped(w);
}

// Thumb: r0 to r4 take results, r5 counts, r6 holds a small index, r7
// points into the data.  Wide programs draw LDMIA and STMIA too; programs
// with calls draw those and PUSH and POP as well, about a call.
std::vector<uint16_t> ThumbProgram(uint32_t seed, bool wide = false, bool calls = false) {
  Draw d{seed * 2246822519u + 7};
  std::vector<uint16_t> h;
  for (unsigned i = 0; i < kBody; i++) {
    const unsigned rd = d(5), rs = d(5), rm = d(8);
    uint16_t t;
    switch (d(calls ? 17 : wide ? 15 : 14)) {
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
    case 14: { // LDMIA or STMIA of a base just set into the data, at times unaligned
      const unsigned base = d(5);
      h.push_back(static_cast<uint16_t>(0x1C00 | (d(4) == 0 ? d(8) : 4 * d(2)) << 6 | 7 << 3 | base));
      i++;
      // Any list for a store (empty and with the base included); a load
      // leaves the counter, the index and the pointer alone.
      t = d(2) ? static_cast<uint16_t>(0xC000 | base << 8 | d(256))
               : static_cast<uint16_t>(0xC800 | base << 8 | d(32));
      break;
    }
    // The sequences below start with three moves that a forward branch
    // before them may land on.
    case 15: // BL to PUSH {list, LR}, an ALU operation (MUL, ADC, ...), POP {list, PC}; B on
      if (i + 9 < kBody) {
        const unsigned list = d(8) == 0 ? 0xFF : d(256);
        for (unsigned k = 0; k < 3; k++)
          h.push_back(static_cast<uint16_t>(0x1C00 | rs << 3 | rd));
        i += 3;
        for (const uint16_t x : {uint16_t{0xF000}, uint16_t{0xF801}, uint16_t{0xE002},
                                 static_cast<uint16_t>(0xB500 | list),
                                 static_cast<uint16_t>(0x4000 | d(16) << 6 | rm << 3 | rd)})
          h.push_back(x);
        i += 5;
        t = static_cast<uint16_t>(0xBD00 | list);
      } else {
        t = 0x46C0;
      }
      break;
    case 16: // PUSH, an ALU operation, POP of the same list (empty at times)
      if (i + 6 < kBody) {
        const unsigned list = d(8) == 0 ? 0 : d(256);
        for (unsigned k = 0; k < 3; k++)
          h.push_back(static_cast<uint16_t>(0x1C00 | rs << 3 | rd));
        i += 3;
        h.push_back(static_cast<uint16_t>(0xB400 | list));
        h.push_back(static_cast<uint16_t>(0x4000 | d(16) << 6 | rm << 3 | rd));
        i += 2;
        t = static_cast<uint16_t>(0xBC00 | list);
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

// ARM: halfword and signed transfers of every addressing form (offset,
// pre-indexed with write-back, post-indexed, the post-indexed form with
// bit 21 set), up and down, immediate or register offsets that make odd
// addresses, under a condition or not; Rd may be the base or the offset
// register.  r7 and r8 are the bases (r8 for offsets down, which stay in
// the data), made again after a write-back or a load into them; r9 takes
// the register offsets, r10 a record of what is loaded.  Now and then a
// halfword store rewrites the low half of one of the three additions after
// it (the first two in the pipeline's words).
std::vector<ARMword> HalfProgram(uint32_t seed) {
  Draw d{seed * 2654435761u + 5};
  std::vector<ARMword> w;
  for (unsigned i = 0; i < kBody; i++) {
    const ARMword c = (d(3) == 0 ? d(14) : 14u) << 28;
    if (d(10) == 0) {
      w.push_back(0xE28F9000);                       // add r9, pc, #0: the address of the store
      w.push_back(0xE3A0B000 | d(256));              // mov r11, #n
      w.push_back(c | 0x01C9B0B0 | (1 + d(3)) << 2); // strh r11, [r9, #4 to #12]
      w.push_back(0xE2800001);                       // add r0, r0, #1
      w.push_back(0xE2811001);                       // add r1, r1, #1
      w.push_back(0xE2822001);                       // add r2, r2, #1
      continue;
    }
    const ARMword l = d(2), sh = l ? 1 + d(3) : 1, u = d(3) != 0, base = u ? 7 + d(2) : 8;
    const ARMword forms[] = {1u << 24, 1u << 24 | 1u << 21, 0, 1u << 21};
    const ARMword form = forms[d(4)], reg = d(3) == 0;
    ARMword rd = d(6);
    if (d(8) == 0)
      rd = d(2) ? base : 9;
    ARMword off;
    if (reg) {
      w.push_back(0xE3A09000 | d(256)); // mov r9, #offset
      off = 9;
    } else {
      const ARMword imm = d(4) == 0 ? d(4) : d(256);
      off = 1u << 22 | (imm >> 4) << 8 | (imm & 0xF);
    }
    w.push_back(c | form | u << 23 | l << 20 | base << 16 | rd << 12 | 1u << 7 | sh << 5 | 1u << 4 | off);
    if (l)
      w.push_back(0xE080A2EA | rd << 16); // add r10, rd, r10, ror #5
    if (form != 1u << 24 || rd == 7 || rd == 8) {
      w.push_back(0xE3A07802); // mov r7, #0x20000
      w.push_back(0xE2878C01); // add r8, r7, #0x100
    }
  }
  return Looped(w);
}

// ARM: comparisons and the branches after them.  CMP of an immediate or of
// a register and SUBS of an immediate, of values at the edges of the
// conditions (0, 1, -1, the largest and smallest signed), each followed
// by a forward branch under any condition over words that add to r10,
// the flags folded into r10 now and then.  Now and then a store rewrites
// the branch of an earlier pair, its condition changed on every other
// pass (r11 makes the word, r9 its address).
std::vector<ARMword> CompareBranchProgram(uint32_t seed) {
  Draw d{seed * 2654435761u + 11};
  const ARMword values[] = {0xE3A00000, 0xE3A00001, 0xE3A00102, 0xE3E00102, 0xE3E00000, 0xE3A000FF};
  const ARMword imms[] = {0x000, 0x001, 0x102, 0x0FF, 0x101};
  std::vector<ARMword> w;
  std::vector<size_t> branches;
  for (unsigned i = 0; i < 24; i++) {
    if (!branches.empty() && d(5) == 0) {
      const size_t at = branches[d(static_cast<uint32_t>(branches.size()))];
      w.push_back(0xE3A0B200 | 2 * d(7)); // mov r11, #c << 28 (c even)
      w.push_back(0xE38BB40A);            // orr r11, r11, #0x0A000000
      w.push_back(0xE38BB000 | d(3));     // orr r11, r11, #offset
      w.push_back(0xE20C9001);            // and r9, r12, #1
      w.push_back(0xE18BBE09);            // orr r11, r11, r9, lsl #28
      const ARMword back = 4 * static_cast<ARMword>(w.size() - at) + 8;
      w.push_back(0xE24F9F00 | back >> 2); // sub r9, pc, #back: the branch
      w.push_back(0xE589B000);             // str r11, [r9]
      continue;
    }
    const ARMword rn = d(4), rm = d(4);
    if (d(2))
      w.push_back(values[d(6)] | rn << 12);
    if (d(2))
      w.push_back(values[d(6)] | rm << 12);
    switch (d(3)) {
    case 0: w.push_back(0xE3500000 | rn << 16 | imms[d(5)]); break; // cmp rn, #imm
    case 1: w.push_back(0xE1500000 | rn << 16 | rm); break;         // cmp rn, rm
    default:                                                         // subs rd, rn, #imm
      w.push_back(0xE2500000 | rn << 16 | (d(2) ? rn : 4 + d(2)) << 12 | imms[d(5)]);
      break;
    }
    branches.push_back(w.size());
    w.push_back(d(14) << 28 | 0x0A000000 | d(3));
    w.push_back(0xE28AA001); // add r10, r10, #1
    w.push_back(0xE28AA002); // add r10, r10, #2
    w.push_back(0xE28AA004); // add r10, r10, #4
    if (d(2)) {
      w.push_back(0xE10F9000); // mrs r9, cpsr
      w.push_back(0xE029A1EA); // eor r10, r9, r10, ror #3
    }
  }
  return Looped(w);
}

// Long runs of the forms the ARM engine makes into host code: data
// processing of every operation, form and condition over as many as
// thirteen registers (shifts by a register of 0, 1 to 31, 32, more and
// past the byte among them), MUL, MLA and the long multiplies of
// multipliers of every size (now and then with registers the long way
// takes), word, byte, halfword and signed transfers of every indexing form
// (a word load off its alignment, halfwords at odd addresses, a loaded
// base, written-back bases put back after, loads from the code about
// them, offsets shifted every way), LDM and STM under any condition (a
// load of its base among them), forward branches (B and BL under any
// condition, a comparison with its branch, BX, loads into R15 and LDM
// with R15 under any condition of an address made by ADR, a load into R15
// from a table after the code) into the middle of runs, and now and then a
// store of a new word into the run's own code ahead, which the next pass
// runs as the other one.  r6 is the index, r7 and r8 the bases, r12 the
// pass count.
// A `tight` program is one run that loops on itself 300 times, past the
// engine's stop test: fewer registers and draws, no forward branches, the
// flags read by ADC rather than MRS, and rarely a store into its code.
std::vector<ARMword> RunProgram(uint32_t seed, bool tight) {
  Draw d{seed * 2654435761u + 23};
  const ARMword dests[] = {0, 1, 2, 3, 4, 5, 9, 10, 11, 13, 14};
  const ARMword sources[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
  const ARMword tight_dests[] = {0, 1, 2, 3, 9, 10};
  const ARMword tight_sources[] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 12};
  auto dest = [&] { return tight ? tight_dests[d(6)] : dests[d(11)]; };
  auto source = [&] { return tight ? tight_sources[d(11)] : sources[d(15)]; };
  std::vector<ARMword> w;
  auto reset_bases = [&] {
    w.push_back(0xE08AA007); // add r10, r10, r7
    w.push_back(0xE02AA008); // eor r10, r10, r8
    w.push_back(0xE3A07802); // mov r7, #0x20000
    w.push_back(0xE2878C01); // add r8, r7, #0x100
  };
  // Where each draw starts, and the branches to make (to a later draw).
  std::vector<size_t> starts;
  std::vector<std::pair<size_t, unsigned>> branches, addresses, absolutes;
  const unsigned kDraws = tight ? 16 : 60;
  for (unsigned i = 0; i < kDraws; i++) {
    const ARMword c = (d(4) == 0 ? d(14) : 14u) << 28;
    starts.push_back(w.size());
    if (!tight && i + 4 < kDraws && d(10) == 0) {
      const unsigned to = i + 1 + d(3);
      switch (d(8)) {
      case 7: // through a table of two addresses after the code, under any condition
        w.push_back(0xE3A09000 | d(2)); // mov r9, #entry
        w.push_back(c | 0x079FF109);    // ldr pc, [pc, r9, lsl #2]
        w.push_back(0xEA000001);        // b past the table
        absolutes.emplace_back(w.size(), to);
        w.push_back(0);
        absolutes.emplace_back(w.size(), i + 1);
        w.push_back(0);
        break;
      case 6: // the same address stored and loaded into R15 by LDM under any condition, with a register
        addresses.emplace_back(w.size(), to);
        w.push_back(0xE28F9000); // add r9, pc, #
        w.push_back(0xE5889004); // str r9, [r8, #4]
        w.push_back(c | 0x08908000 | 1u << dest()); // ldm r8, {rd, pc}
        break;
      case 4: // BX or MOV R15 to an address made by ADR, under any condition
        addresses.emplace_back(w.size(), to);
        w.push_back(0xE28F9000); // add r9, pc, #
        if (d(2)) {
          w.push_back(c | 0x012FFF19); // bx r9
        } else {
          w.push_back(0xE3899000 | d(4)); // orr r9, r9, #0 to 3: bits that MOV R15 clears
          w.push_back(c | 0x01A0F009);    // mov pc, r9
        }
        break;
      case 5: // the same address stored and loaded into R15
        addresses.emplace_back(w.size(), to);
        w.push_back(0xE28F9000); // add r9, pc, #
        switch (d(3)) {
        case 0:
          w.push_back(0xE5879040);     // str r9, [r7, #0x40]
          w.push_back(c | 0x0597F040); // ldr pc, [r7, #0x40]
          break;
        case 1:
          w.push_back(0xE5889000);     // str r9, [r8]
          w.push_back(c | 0x0498F004); // ldr pc, [r8], #4
          break;
        default:
          w.push_back(0xE5889004);     // str r9, [r8, #4]
          w.push_back(c | 0x05B8F004); // ldr pc, [r8, #4]!
          break;
        }
        break;
      case 0: { // CMP of a register and an immediate, then B under any condition
        const ARMword imm = 1 + d(254), r = dest();
        if (d(2))
          w.push_back(0xE3A00000 | r << 12 | (imm - 1 + d(3))); // mov r, #imm - 1 to imm + 1
        w.push_back(0xE3500000 | r << 16 | imm);
        branches.emplace_back(w.size(), to);
        w.push_back(d(14) << 28 | 0x0A000000);
        break;
      }
      case 1: // SUBS of an immediate, then B
        w.push_back(0xE2500000 | source() << 16 | dest() << 12 | d(4));
        branches.emplace_back(w.size(), to);
        w.push_back(d(14) << 28 | 0x0A000000);
        break;
      case 2: // B or BL, under any condition
        branches.emplace_back(w.size(), to);
        w.push_back(c | (d(2) ? 0x0A000000 : 0x0B000000));
        break;
      default: // B under the flags as they are
        branches.emplace_back(w.size(), to);
        w.push_back(d(14) << 28 | 0x0A000000);
        break;
      }
      continue;
    }
    switch (d(11)) {
    case 8: { // MUL, MLA and the long multiplies, of a multiplier of any size
      const ARMword ms = source();
      if (ms != 6 && ms != 7 && ms != 8 && ms != 12 && ms != 13 && d(2)) {
        if (d(4) == 0) {
          // Plus or minus 2 to the 8, 16 or 24, at the edges of the long
          // ones' cycles.
          w.push_back(0xE3A00001 | ms << 12 | 4 * (1 + d(3)) << 8); // mov ms, #1 ror 2n
          if (d(2))
            w.push_back(0xE2600000 | ms << 16 | ms << 12); // rsb ms, ms, #0
        } else {
          w.push_back((d(2) ? 0xE3A00000 : 0xE3E00000) | ms << 12 | d(16) << 8 | d(256)); // mov or mvn, #x ror 2n
        }
      }
      const ARMword s = d(2), form = d(6), rm = source();
      if (form < 2) {
        w.push_back(c | form << 21 | s << 20 | dest() << 16 | source() << 12 | ms << 8 | 0x90 | rm);
        break;
      }
      // (Their cycles go by Rm, the value just made.)  Now and then RdLo =
      // RdHi or either = Rm, which the long way takes.
      const ARMword hi = dest(), lo = d(16) == 0 ? hi : dest(), mm = d(16) == 0 ? lo : ms;
      w.push_back(c | 1u << 23 | (form - 2) << 21 | s << 20 | hi << 16 | lo << 12 | rm << 8 | 0x90 | mm);
      break;
    }
    case 9: { // halfword and signed transfers, at odd addresses too
      const ARMword l = d(2), sh = l ? 1 + d(3) : 1, u = d(2), base = 7 + d(2);
      const ARMword forms[] = {1u << 24, 1u << 24, 1u << 24 | 1u << 21, 0, 1u << 21};
      const ARMword form = forms[d(5)];
      const ARMword rd = !l ? source() : d(8) == 0 ? base : dest();
      const ARMword off = d(3) == 0 ? 6 : (1u << 22 | d(4) << 8 | d(16)); // the index, or an immediate
      w.push_back(c | form | u << 23 | l << 20 | base << 16 | rd << 12 | 1u << 7 | sh << 5 | 1u << 4 | off);
      if (form != 1u << 24 || rd == base)
        reset_bases();
      break;
    }
    case 10: { // data processing with a register shifted by a register: by 0, 1 to 31, 32, past 32 and past the byte
      const ARMword opc = d(16), s = (opc >= 8 && opc <= 11) ? 1 : d(2);
      const ARMword amounts[] = {0, 1 + d(31), 32, 33 + d(223)};
      ARMword rs = source();
      if (d(3) != 0) {
        rs = 9;
        w.push_back(0xE3A09000 | amounts[d(4)]); // mov r9, #amount
        if (d(4) == 0)
          w.push_back(0xE3899C00 | d(256)); // orr r9, r9, #x << 8
      }
      w.push_back(c | opc << 21 | s << 20 | source() << 16 | dest() << 12 | rs << 8 | d(4) << 5 | 1u << 4 | source());
      break;
    }
    case 0:
    case 1:
    case 2: { // data processing
      const ARMword opc = d(16), s = (opc >= 8 && opc <= 11) ? 1 : d(2);
      ARMword op2;
      switch (d(4)) {
      case 0: op2 = 1u << 25 | d(256); break;                 // an immediate
      case 1: op2 = 1u << 25 | (1 + d(15)) << 8 | d(256); break; // rotated
      case 2: op2 = source(); break;                          // a register
      default: op2 = (1 + d(31)) << 7 | d(4) << 5 | source(); // shifted by 1 to 31
      }
      w.push_back(c | opc << 21 | s << 20 | source() << 16 | dest() << 12 | op2);
      break;
    }
    case 3:
    case 4:
    case 5: { // a transfer
      if (d(8) == 0) { // a load from the code about it
        w.push_back(c | 0x051F0000 | d(2) << 23 | d(2) << 22 | dest() << 12 | d(24));
        break;
      }
      if (d(6) == 0) { // LDM or STM of one to four registers, either base, in any mode
        // (Only the registers a draw may write are loaded.)
        const ARMword base = 7 + d(2), wb = d(2), l = d(2);
        ARMword list = 0;
        for (unsigned k = 1 + d(4); k-- > 0;)
          list |= 1u << (l ? dest() : source());
        // (A load may load its base.)
        if (!l || d(4) != 0)
          list &= ~(1u << base);
        else
          list |= 1u << base;
        if (list == 0)
          list = 1;
        w.push_back(c | 0x08000000 | d(4) << 23 | wb << 21 | l << 20 | base << 16 | list);
        if (wb || (list & (1u << base)))
          reset_bases();
        break;
      }
      const ARMword l = d(2), b = d(2), u = d(2), base = 7 + d(2);
      ARMword p = 1, wb = 0;
      if (d(3) == 0) {
        p = d(2);
        wb = p;
      }
      // (The index shifted left by 0 or 1, or right, arithmetically right
      // or rotated by 1 or 2.)
      const ARMword off = d(2) ? d(64) : d(2) ? (1u << 25 | d(2) << 7 | 6) : (1u << 25 | (1 + d(2)) << 7 | d(4) << 5 | 6);
      const ARMword rd = !l ? source() : d(8) == 0 ? base : dest();
      w.push_back(c | 1u << 26 | p << 24 | u << 23 | b << 22 | wb << 21 | l << 20 | base << 16 | rd << 12 | off);
      if (!p || wb || rd == base)
        reset_bases();
      break;
    }
    case 6: { // a new word for the run ahead: ADD r10, r10, #1, ADDS on odd passes
      if (tight && d(4) != 0) {
        w.push_back(0xE0AAA009); // adc r10, r10, r9
        break;
      }
      const unsigned ahead = 1 + d(4);
      w.push_back(0xE3A0B4E2); // mov r11, #0xE2000000
      w.push_back(0xE38BB88A); // orr r11, r11, #0x8A0000
      w.push_back(0xE38BBCA0); // orr r11, r11, #0xA000
      w.push_back(0xE38BB001); // orr r11, r11, #1: add r10, r10, #1
      w.push_back(0xE20C9001); // and r9, r12, #1
      w.push_back(0xE18BBA09); // orr r11, r11, r9, lsl #20: the S bit
      w.push_back(0xE28F9000 | (4 * ahead - 4)); // add r9, pc, #: the word `ahead` after the store
      w.push_back(0xE589B000); // str r11, [r9]
      for (unsigned k = 1; k < ahead; k++)
        w.push_back(0xE28AA010); // add r10, r10, #16
      w.push_back(0xE29AA001); // adds r10, r10, #1, rewritten
      break;
    }
    default: // the flags into r10
      if (tight) {
        w.push_back(0x30AAA001); // adccc r10, r10, #1
        break;
      }
      w.push_back(0xE10F9000); // mrs r9, cpsr
      w.push_back(0xE029A1EA); // eor r10, r9, r10, ror #3
      break;
    }
  }
  starts.push_back(w.size());
  for (const auto &[at, to] : branches)
    w[at] |= (static_cast<ARMword>(starts[to] - at) - 2) & 0xFFFFFF;
  for (const auto &[at, to] : addresses)
    w[at] |= 4 * static_cast<ARMword>(starts[to] - at) - 8;
  for (const auto &[at, to] : absolutes)
    w[at] = kCode + 4 * static_cast<ARMword>(starts[to]);
  if (!tight)
    return Looped(w);
  std::vector<ARMword> program = {0xE3A0CF4B}; // mov r12, #300
  for (ARMword word : Looped(w))
    program.push_back(word);
  program.push_back(0xE10F9000); // mrs r9, cpsr
  return program;
}
std::vector<ARMword> RunProgram(uint32_t seed) { return RunProgram(seed, false); }
std::vector<ARMword> TightProgram(uint32_t seed) { return RunProgram(seed, true); }

// Long straight runs of the forms the Thumb engine makes into host code:
// shifts by every immediate (0, 1 and 31 among them), additions and
// subtractions of registers and immediates, the register operations, the
// high-register and SP forms over as many as fourteen registers, literal
// loads and word, byte and halfword transfers (word loads off their
// alignment among them), comparisons of values at the edges of the
// conditions and the branches on them; every flag-setting form now and
// then followed, at once or past a transfer, by what reads the flags (ADC,
// or a conditional branch over additions), both into r4, which nothing
// else writes; and now and then a store of a new instruction into the
// run's own code, ahead or behind (ADDS r4, #1 on even passes, ADD r4,
// SP, #4 on odd ones, which leaves the flags to what the run set before
// the store).  r5 counts the passes, r6 is the index and r7 points into
// the data; none of them, nor SP, is written.
std::vector<ARMword> ThumbRunProgram(uint32_t seed, bool tight) {
  Draw d{seed * 2246822519u + 29};
  std::vector<ARMword> h;
  const unsigned dests[] = {0, 1, 2, 3, 8, 9, 10, 11, 12, 14};
  auto low = [&] { return d(4); };
  auto add = [&](unsigned t) { h.push_back(t); };
  auto transfer = [&] {
    const unsigned rd = low();
    switch (d(4)) {
    case 0: { // a register offset: the index, or an offset just made, at times unaligned
      unsigned index = 6;
      if (d(2)) {
        index = low();
        add(0x2000 | index << 8 | d(64)); // movs index, #x
      }
      add(0x5000 | d(8) << 9 | index << 6 | 7 << 3 | rd);
      break;
    }
    case 1: add(0x6000 | d(4) << 11 | d(32) << 6 | 7 << 3 | rd); break; // word and byte, immediate offset
    case 2: add(0x8000 | d(2) << 11 | d(32) << 6 | 7 << 3 | rd); break; // halfword, immediate offset
    default: add(0x9000 | d(2) << 11 | rd << 8 | d(16)); break;          // SP-relative
    }
  };
  auto reader = [&] {
    if (d(3) == 0)
      transfer();
    if (d(2)) {
      add(0x4140 | d(8) << 3 | 4); // adc r4, rm
      return;
    }
    const unsigned skip = d(3);
    add(0xD000 | d(14) << 8 | skip);
    for (unsigned k = 0; k <= skip; k++)
      add(0x3400 | d(256)); // adds r4, #x
  };
  while (h.size() < (tight ? 14u : 100u)) {
    const unsigned rd = low(), rn = d(8);
    bool sets = true;
    const unsigned what = d(13);
    // (A tight program is one run: none of the high registers, stores into
    // the code, branches or readers of the flags.)
    if (tight && (what == 4 || what == 9 || what == 10))
      continue;
    switch (what) {
    case 0: { // shifts by an immediate
      const unsigned amounts[] = {0, 1, 31, d(32)};
      add(d(3) << 11 | amounts[d(4)] << 6 | rn << 3 | rd);
      break;
    }
    case 1: add(0x1800 | d(4) << 9 | d(8) << 6 | rn << 3 | rd); break; // add, sub
    case 2: add(0x2000 | d(4) << 11 | rd << 8 | d(256)); break;        // immediates
    case 3: { // the register operations
      const unsigned ops[] = {0x0, 0x1, 0x8, 0x9, 0xA, 0xB, 0xC, 0xE, 0xF};
      add(0x4000 | ops[d(9)] << 6 | rn << 3 | rd);
      break;
    }
    case 4: { // ADD, CMP and MOV of the high-register format, R15 read included
      const unsigned op = d(3), hd = op == 1 ? d(15) : dests[d(10)];
      unsigned m = d(16);
      if (hd < 8 && m < 8)
        m += 8;
      if (op == 1 && m == 15)
        m = 14;
      add(0x4400 | op << 8 | (hd >> 3) << 7 | (m >> 3) << 6 | (m & 7) << 3 | (hd & 7));
      sets = op == 1;
      break;
    }
    case 5: // ADR, ADD of SP
      add(0xA000 | d(2) << 11 | rd << 8 | d(256));
      sets = false;
      break;
    case 6:
    case 7:
      transfer();
      sets = false;
      break;
    case 8: // a literal
      add(0x4800 | rd << 8 | d(16));
      sets = false;
      break;
    case 9: { // a new instruction `ahead` after the store, or before it (run on the next pass)
      const bool behind = d(2);
      const unsigned ahead = 1 + d(4), slot = static_cast<unsigned>(h.size());
      if (behind)
        add(0x3401); // adds r4, #1, rewritten
      for (const unsigned t : {0x2201u, 0x402Au, 0x4252u, 0x2378u, 0x401Au, 0x0212u, 0x2334u, 0x021Bu, 0x3301u,
                               0x189Bu})
        add(t); // r3 = 0x3401 + (r5 & 1) * 0x7800
      const unsigned at = static_cast<unsigned>(h.size());
      if (behind) {
        add(0x467A);                          // mov r2, pc
        add(0x3A00 | (2 * (at - slot) + 4)); // subs r2, #: the slot
        add(0x8013);                          // strh r3, [r2]
        break;
      }
      // adr r2, #0; strh r3, [r2, #off]: the word from the ADR on, the slot
      // `ahead` halfwords after the STRH.
      const unsigned off = 2 * (at + 1 + ahead) - ((2 * at + 4) & ~3u);
      add(0xA200);
      add(0x8000 | (off / 2) << 6 | 2 << 3 | 3);
      for (unsigned k = 1; k < ahead; k++)
        add(0xA804); // add r0, sp, #16
      add(0x3401);   // adds r4, #1, rewritten
      break;
    }
    case 10: { // a comparison or subtraction of values at the edges of the conditions, and a branch on it
      const unsigned a = low(), b = low();
      for (const unsigned r : {a, b}) {
        const unsigned edge = d(5); // 0, 1, -1, the smallest and the largest signed
        add(0x2000 | r << 8 | (edge == 1 || edge >= 3 ? 1 : 0));
        if (edge >= 3)
          add(0x07C0 | r << 3 | r); // lsls r, r, #31
        if (edge == 2 || edge == 4)
          add(0x43C0 | r << 3 | r); // mvns r, r
      }
      const uint16_t forms[] = {
          static_cast<uint16_t>(0x2800 | a << 8 | (d(2) ? d(2) : 0xFF)), // cmp a, #imm
          static_cast<uint16_t>(0x4280 | b << 3 | a),                   // cmp a, b
          static_cast<uint16_t>(0x1E00 | d(2) << 6 | a << 3 | rd),      // subs rd, a, #imm3
          static_cast<uint16_t>(0x1A00 | b << 6 | a << 3 | rd),         // subs rd, a, b
          static_cast<uint16_t>(0x3800 | a << 8 | d(2)),                // subs a, #imm8
      };
      add(forms[d(5)]);
      const unsigned skip = d(3);
      add(0xD000 | d(14) << 8 | skip);
      for (unsigned k = 0; k <= skip; k++)
        add(0x3400 | d(256)); // adds r4, #x
      sets = false;
      break;
    }
    default: add(0x1C00 | rn << 3 | rd); break; // a move that sets the flags
    }
    if (sets && !tight && d(2) == 0)
      reader();
  }
  if (tight) {
    // 300 passes of the one run, past the engine's stop test.
    h.insert(h.begin(), {0x2596, 0x006D}); // movs r5, #150; lsls r5, r5, #1
    add(0x3D01);                           // subs r5, #1
    add(0xD100 | ((-static_cast<int32_t>(h.size()) - 2 + 2) & 0xFF)); // bne to the run
    add(0x4140 | 4 << 3 | 4);             // adc r4, r4: the last flags
    return h;
  }
  add(0x3D01); // subs r5, #1
  add(0xD100 | ((-static_cast<int32_t>(h.size()) - 2) & 0xFF)); // bne
  return h;
}
std::vector<ARMword> ThumbRunProgram(uint32_t seed) { return ThumbRunProgram(seed, false); }
std::vector<ARMword> TightThumbProgram(uint32_t seed) { return ThumbRunProgram(seed, true); }

// Where the Thumb jump programs reach a page of their own: R4 += 3, then
// back through R1.
constexpr ARMword kFarThumb = 0x10000;
constexpr uint16_t kFarStub[] = {0x3403, 0x4708}; // adds r4, #3; bx r1

// Thumb programs of jumps and block transfers among short runs: BX, MOV
// and ADD of R15 and POP of PC forward over code that is not run and back
// into the middle of a run, in loops of two, three and 300 rounds (past
// the engine's stop test); BX and POP of PC into ARM code and back; BX
// and POP of PC into a page not made on the first pass (kFarThumb);
// jumps through a table of halfword offsets, of every entry, and what
// reads the carry after them; BL to a function that saves LR and returns
// by POP of PC; PUSH and POP with and without LR and PC; and LDMIA,
// STMIA, PUSH and POP across a page and a grain (at the data's start)
// and off their alignment.  r0 to r3 are scratch, r4 takes
// the results, r8 keeps SP while it moves; r5 counts the passes, r6 and
// r7 and SP stay as they are.
std::vector<ARMword> ThumbJumpProgram(uint32_t seed) {
  Draw d{seed * 2654435761u + 11};
  std::vector<ARMword> h;
  auto add = [&](unsigned t) { h.push_back(t); };
  auto here = [&] { return static_cast<unsigned>(h.size()); };
  auto filler = [&] {
    for (unsigned k = 0, n = 1 + d(4); k < n; k++) {
      // adds r4, #x; lsls r2, r4, #n; adds r4, r4, r2; subs r4, #x; eors r4, r0 to r3
      const unsigned ops[] = {0x3400u | d(256), 0x0022u | (1 + d(31)) << 6, 0x18A4u, 0x3C00u | d(256),
                              0x4044u | d(4) << 3};
      add(ops[d(5)]);
    }
  };
  // A jump to the halfword `to` (before or after), through r1, by BX, MOV
  // or ADD of R15, or POP of PC (with r0 or not); `patch` says where the
  // halfword's offset is left to fill (for a jump forward).
  struct Patch {
    size_t at;
    unsigned base, kind;
  };
  auto jump = [&](unsigned kind, long to) -> Patch {
    const unsigned i = here();
    if (kind == 2) { // movs r1, #k (or negs of it); add pc, r1
      const long k = to < 0 ? 0 : 2 * (to - (static_cast<long>(i) + 3 + (to < i ? 1 : 0)));
      add(0x2100 | (static_cast<unsigned>(k < 0 ? -k : k) & 0xFF));
      if (k < 0)
        add(0x4249); // negs r1, r1
      add(0x448F);
      return Patch{h.size() - (k < 0 ? 3 : 2), i + 3, kind};
    }
    add(0x4679); // mov r1, pc: the address of i + 2
    const long k = to < 0 ? 0 : 2 * (to - (static_cast<long>(i) + 2)) + (kind == 1 ? d(2) : 1);
    add((k < 0 ? 0x3900 : 0x3100) | (static_cast<unsigned>(k < 0 ? -k : k) & 0xFF));
    if (kind == 0)
      add(0x4708); // bx r1
    else if (kind == 1)
      add(0x468F); // mov pc, r1
    else if (d(2)) {
      add(0xB402); // push {r1}
      add(0xBD00); // pop {pc}
    } else {
      add(0xB403); // push {r0, r1}
      add(0xBD01); // pop {r0, pc}
    }
    return Patch{h.size() - (kind == 0 || kind == 1 ? 2 : 3), i + 2, kind};
  };
  auto fill = [&](const Patch &p, unsigned to) {
    const unsigned k = 2 * (to - p.base) + (p.kind == 2 ? 0 : 1);
    h[p.at] = (h[p.at] & 0xFF00) | (k & 0xFF);
  };
  while (h.size() < 160) {
    filler();
    switch (d(8)) {
    case 0: { // forward over code not run
      const Patch p = jump(d(4), -1);
      for (unsigned k = 0, n = 1 + d(6); k < n; k++)
        add(0x3455); // adds r4, #0x55
      fill(p, here());
      break;
    }
    case 1: { // a loop whose jump back lands in the middle of its run
      const unsigned counts[] = {2, 3, 150};
      const unsigned count = counts[d(3)];
      add(0x2000 | count);
      if (count == 150)
        add(0x0040); // lsls r0, r0, #1: 300
      add(0x3401);   // adds r4, #1
      const unsigned middle = here();
      filler();
      add(0x3801); // subs r0, #1
      const size_t out = h.size();
      add(0xD000); // beq out
      const unsigned kind = d(4);
      jump(kind, middle);
      h[out] |= (here() - static_cast<unsigned>(out) - 2) & 0xFF;
      break;
    }
    case 2: { // BX or POP of PC into ARM code and back
      add(0x4679); // mov r1, pc
      const size_t at = h.size();
      add(0x3100);
      if (d(2)) {
        add(0x4708); // bx r1
      } else {
        add(0xB402); // push {r1}
        add(0xBD00); // pop {pc}
      }
      if (here() & 1)
        add(0x46C0); // nop: ARM code at a word
      h[at] |= 2 * (here() - static_cast<unsigned>(at) - 1);
      // andeq lr, r0, r6 (as Thumb code, where a POP stays in Thumb state,
      // a B past the ARM code); add r4, r4, #1; add r3, pc, #1; bx r3
      for (const ARMword w : {0x0000E006u, 0xE2844001u, 0xE28F3001u, 0xE12FFF13u}) {
        add(w & 0xFFFF);
        add(w >> 16);
      }
      break;
    }
    case 3: { // into the far page and back
      add(0x4679);
      const size_t at = h.size();
      add(0x3100);
      for (const unsigned t : {0x2201u, 0x0412u, 0x3201u}) // r2 = kFarThumb + 1
        add(t);
      if (d(2)) {
        add(0x4710); // bx r2
      } else {
        add(0xB404); // push {r2}
        add(0xBD00); // pop {pc}
      }
      h[at] |= 2 * (here() - static_cast<unsigned>(at) - 1) + 1;
      break;
    }
    case 4: { // through a table of halfword offsets
      const unsigned cases = 2 + d(4), ri = d(2), ro = d(3) == 0 ? ri : 2;
      add(0x2100 | d(cases)); // movs r1, #entry
      add(0x467B);            // mov r3, pc: the address of the next but one
      add(0x3300 | 2 * 5);    // adds r3, #10: the table
      add(0x0040 | 1 << 3 | ri);
      add(0x5A00 | ri << 6 | 3 << 3 | ro);
      add(0x0040 | ro << 3 | ro);
      add(0x4487 | ro << 3);
      add(0x46C0);
      for (unsigned c = 0; c < cases; c++)
        add(cases + 2 * c);
      for (unsigned c = 0; c < cases; c++) {
        add(d(2) ? 0x4164 : 0xD200); // adcs r4, r4, or bcs: the carry the table's shift leaves
        add(0xE000 | ((2 * (cases - c - 1) - 1) & 0x7FF)); // b past the cases
      }
      break;
    }
    case 5: { // BL to a function past a branch over it
      const unsigned list = d(16);
      add(0xF000);
      add(0xF801); // bl: the function after the B
      const size_t over = h.size();
      add(0xE000);
      add(0xB500 | list); // push {list, lr}
      filler();
      add(0xBD00 | list); // pop {list, pc}
      h[over] |= (here() - static_cast<unsigned>(over) - 2) & 0x7FF;
      break;
    }
    case 6: { // PUSH and POP of as many words, LR among the pushed
      const unsigned list = 1 + d(15), lr = d(2);
      add((lr ? 0xB500 : 0xB400) | list);
      filler();
      const unsigned words = __builtin_popcount(list) + lr;
      add(0xBC00 | (words <= 4 ? (1u << words) - 1 : list));
      if (words > 4)
        add(0xB001); // add sp, #4
      break;
    }
    default: { // blocks across the data's start, or off their alignment
      const unsigned list = 1 + d(15);
      if (d(2)) {
        const bool up = d(2);
        add(0x46E8);                                 // mov r8, sp
        add((up ? 0x1C00 : 0x1E00) | 4 << 6 | 7 << 3); // adds or subs r0, r7, #4
        if (d(2))
          add(up ? 0x3004 : 0x3804); // adds or subs r0, #4
        add(0x4685); // mov sp, r0
        add((d(2) ? 0xB400 : 0xBC00) | list);
        add(0x46C5); // mov sp, r8
      } else {
        add(0x1E00 | (d(3) == 0 ? d(8) : 4) << 6 | 7 << 3); // subs r0, r7, #skew
        add((d(2) ? 0xC000 : 0xC800) | (list & ~1u ? list & ~1u : 2)); // stmia or ldmia r0!, {list}
      }
      break;
    }
    }
  }
  add(0x3D01);  // subs r5, #1
  add(0xD000);  // beq past the B
  add(0xE000 | ((-static_cast<int>(h.size()) - 2) & 0x7FF)); // b to the start
  return h;
}

// Loops whose data lies beside their code, in the same 4 KB and the same
// 256 bytes: two islands of 16 words (r7, r8) and a stack island (SP at
// its top) between the start and the loop, jumped over, and an island of
// one to four words within the loop (r11), jumped over every round, before
// which a store into its first word now and then hits the words the
// pipeline holds.  The loop's draws: data processing of every operation,
// form and condition into r0 to r5, word, byte, halfword and signed
// transfers into the islands (an immediate offset, or r6), LDM and STM of
// r0 to r5 there in every direction the island allows, PUSH and POP of as
// many registers about an operation, MUL, a condition's branch over one
// draw and the flags folded into r10; r12 counts the rounds (6, or 200 for
// half the seeds).  Nothing stores into the code itself.
std::vector<ARMword> BesideArmProgram(uint32_t seed) {
  Draw d{seed * 2654435761u + 43};
  constexpr unsigned kIslandA = 7, kIslandB = 23, kStackTop = 55, kWords = 16;
  std::vector<ARMword> w = {
      0xE28F7000 | (4 * kIslandA - 8),  // add r7, pc, #: island A
      0xE28F8000 | (4 * kIslandB - 12), // add r8, pc, #: island B
      0xE28FB000,                       // add r11, pc, #: the loop's island (made below)
      0xE28BBC00,                       // add r11, r11, #x << 8
      0xE28FD000 | (4 * kStackTop - 24), // add sp, pc, #: the stack island's top
      0xE3A0C000 | (d(2) ? 200u : 6u),  // mov r12, #rounds
      0xEA000000 | (kStackTop - 6 - 2), // b to the loop
  };
  for (unsigned i = 0; i < 3 * kWords; i++)
    w.push_back(d(0xFFFFFFFFu));
  const unsigned loop = static_cast<unsigned>(w.size());
  const unsigned inline_at = 4 + d(28);
  unsigned island = 0, island_words = 1;
  auto cond = [&] { return (d(4) == 0 ? d(14) : 14u) << 28; };
  auto dest = [&] { return d(6); };
  // One transfer of a word or byte into an island (r7, r8 or r11).
  auto transfer = [&](ARMword c) {
    const unsigned which = d(5);
    const ARMword base = which == 4 ? 11 : 7 + which % 2, l = d(2), b = d(2);
    const unsigned room = base == 11 ? 4 * island_words : 4 * kWords;
    ARMword off = b ? d(room) : 4 * d(room / 4);
    if (base != 11 && d(3) == 0)
      off = 1u << 25 | 6; // r6, a word's multiple up to 60
    w.push_back(c | 0x05800000 | b << 22 | l << 20 | base << 16 | (l ? dest() : d(8)) << 12 | off);
  };
  auto plain_dp = [&](ARMword c) {
    const ARMword opc = d(16), s = (opc >= 8 && opc <= 11) ? 1 : d(2);
    ARMword op2;
    if (d(2))
      op2 = 1u << 25 | d(16) << 8 | d(256);
    else if (d(5) == 0)
      op2 = dest() << 8 | d(4) << 5 | 1u << 4 | d(8); // shifted by a register
    else
      op2 = d(32) << 7 | d(4) << 5 | d(8);
    w.push_back(c | opc << 21 | s << 20 | d(8) << 16 | dest() << 12 | op2);
  };
  for (unsigned i = 0; i < 36; i++) {
    if (i == inline_at) {
      island_words = 1 + d(4);
      if (d(2))
        w.push_back(0xE58B0000 | d(8) << 12); // str rx, [r11]: the word after the branch's
      w.push_back(0xEA000000 | (island_words - 1)); // b over the island
      island = static_cast<unsigned>(w.size());
      for (unsigned k = 0; k < island_words; k++)
        w.push_back(d(0xFFFFFFFFu));
      continue;
    }
    const ARMword c = cond();
    switch (d(12)) {
    case 0:
    case 1:
    case 2: plain_dp(c); break;
    case 3:
    case 4: transfer(c); break;
    case 5: { // halfword and signed transfers into island A or B
      const ARMword l = d(2), sh = l ? 1 + d(3) : 1, base = 7 + d(2);
      const ARMword off = d(3) == 0 ? 6 : (1u << 22 | (d(64) >> 4) << 8 | (d(64) & 0xF));
      w.push_back(c | 1u << 24 | 1u << 23 | l << 20 | base << 16 | (l ? dest() : d(8)) << 12 | 1u << 7 | sh << 5 |
                  1u << 4 | off);
      break;
    }
    case 6: { // LDM or STM of r0 to r5: up from r7, any way from r8 (into island A below it)
      const ARMword base = 7 + d(2), pu = base == 7 ? (d(2) ? 3u : 1u) : d(4);
      w.push_back(c | 0x08000000 | pu << 23 | d(2) << 20 | base << 16 | (1 + d(0x3F)));
      break;
    }
    case 7: { // PUSH, an operation, POP of as many registers
      const ARMword list = 1 + d(0x3F);
      ARMword other = 0;
      while (__builtin_popcount(other) != __builtin_popcount(list))
        other = 1 + d(0x3F);
      w.push_back(0xE92D0000 | list); // stmdb sp!, {list}
      plain_dp(14u << 28);
      w.push_back(0xE8BD0000 | other); // ldmia sp!, {other}
      break;
    }
    case 8: // a branch under a condition over one draw
      w.push_back(d(14) << 28 | 0x0A000000);
      if (d(2))
        plain_dp(cond());
      else
        transfer(cond());
      break;
    case 9:
      w.push_back(0xE10F9000); // mrs r9, cpsr
      w.push_back(0xE029A1EA); // eor r10, r9, r10, ror #3
      break;
    case 10: // MUL
      w.push_back(c | dest() << 16 | dest() << 8 | 0x90 | dest());
      break;
    default: transfer(14u << 28); break;
    }
  }
  w.push_back(0xE25CC001);                                                          // subs r12, r12, #1
  w.push_back(0x1A000000 | ((loop - static_cast<ARMword>(w.size()) - 2) & 0xFFFFFF)); // bne to the loop
  w.push_back(0xE10F9000);                                                          // mrs r9, cpsr
  w.push_back(0xE029A1EA);                                                          // eor r10, r9, r10, ror #3
  // r11: pc (8 past the word at 2) and 4 * island - 16, in two parts.
  const ARMword to = 4 * island - 16;
  w[2] |= to & 0xFF;
  w[3] |= to >> 8;
  return w;
}

// The same in Thumb code, one halfword a word: island A of 32 words (r7)
// and a stack island of 32 words (SP in its middle) after the start, an
// island of one to four words in the loop (r4), r0 to r3 the results, r5
// the rounds (6 or 200), r6 the index.  The draws: shifts, additions and
// subtractions, immediates, the register operations, transfers of every
// size into the islands (register and immediate offsets, SP's),
// PUSH and POP of as many registers (LR among those pushed) about an
// operation, STMIA and LDMIA at r7 (which is moved back after), and a
// condition's branch over one halfword.
std::vector<ARMword> BesideThumbProgram(uint32_t seed) {
  Draw d{seed * 2246822519u + 47};
  // (Bytes: island A at 12, the stack island after it.)
  constexpr unsigned kIslandA = 12, kWords = 32, kStack = kIslandA + 4 * kWords, kLoop = kStack + 4 * kWords;
  std::vector<ARMword> h = {
      0xA700 | (kIslandA - 4) / 4,            // adr r7, island A
      0xA400,                                 // adr r4, the loop's island (made below)
      0xA300 | (kStack + 2 * kWords - 8) / 4, // adr r3, the stack island's middle
      0x469D,                                 // mov sp, r3
      0x2500 | (d(2) ? 200u : 6u),            // movs r5, #rounds
      0xE000 | ((kLoop - 14) / 2),            // b to the loop
  };
  for (unsigned i = 0; i < 4 * kWords; i++)
    h.push_back(d(0x10000));
  auto at = [&] { return 2 * static_cast<unsigned>(h.size()); };
  const unsigned inline_at = 4 + d(28);
  unsigned island = 0, island_words = 1;
  auto one = [&] { // one halfword of a draw
    const unsigned rd = d(4), rs = d(8);
    switch (d(10)) {
    case 0: return static_cast<ARMword>(d(3) << 11 | d(32) << 6 | rs << 3 | rd);          // shifts
    case 1: return static_cast<ARMword>(0x1800 | d(4) << 9 | d(8) << 6 | rs << 3 | rd);    // add, sub
    case 2: return static_cast<ARMword>(0x2000 | d(4) << 11 | rd << 8 | d(256));          // immediates
    case 3: return static_cast<ARMword>(0x4000 | d(16) << 6 | rs << 3 | rd);             // ALU
    case 4: return static_cast<ARMword>(0x5000 | d(8) << 9 | 6 << 6 | 7 << 3 | rd);       // [r7, r6]
    case 5: return static_cast<ARMword>(0x6000 | d(2) << 11 | d(32) << 6 | 7 << 3 | rd);  // word at r7
    case 6: return static_cast<ARMword>(0x7000 | d(2) << 11 | d(32) << 6 | 7 << 3 | rd);  // byte at r7
    case 7: return static_cast<ARMword>(0x8000 | d(2) << 11 | d(32) << 6 | 7 << 3 | rd);  // halfword at r7
    case 8: return static_cast<ARMword>(0x9000 | d(2) << 11 | rd << 8 | d(16));          // at SP
    default: { // at r4, within the loop's island
      const unsigned k = d(3), bytes = 4 * island_words;
      const unsigned off = k == 0 ? d(bytes / 4) : k == 1 ? d(bytes) : d(bytes / 2);
      return static_cast<ARMword>((k == 0 ? 0x6000 : k == 1 ? 0x7000 : 0x8000) | d(2) << 11 | off << 6 | 4 << 3 | rd);
    }
    }
  };
  for (unsigned i = 0; i < 36; i++) {
    if (i == inline_at) {
      island_words = 1 + d(4);
      if (d(2))
        h.push_back(0x6020 | d(4)); // str rx, [r4]: the words after the branch's
      const unsigned b = at();
      h.push_back(0xE000);
      if (at() % 4 != 0)
        h.push_back(d(0x10000));
      island = at();
      for (unsigned k = 0; k < 2 * island_words; k++)
        h.push_back(d(0x10000));
      h[b / 2] |= (at() - b - 4) / 2; // b over the island
      continue;
    }
    switch (d(8)) {
    case 0: { // PUSH (LR now and then), an operation, POP of as many
      const ARMword lr = d(2), list = 1 + d(lr ? 7 : 15);
      ARMword other = 0;
      while (__builtin_popcount(other) != __builtin_popcount(list) + static_cast<int>(lr))
        other = 1 + d(15);
      h.push_back(0xB400 | lr << 8 | list);
      h.push_back(one());
      h.push_back(0xBC00 | other);
      break;
    }
    case 1: { // STMIA or LDMIA r7!, then r7 moved back
      const ARMword list = 1 + d(15);
      h.push_back(0xC000 | d(2) << 11 | 7 << 8 | list);
      h.push_back(0x3F00 | 4 * static_cast<ARMword>(__builtin_popcount(list))); // subs r7, #
      break;
    }
    case 2: // a branch under a condition over one halfword
      h.push_back(0xD000 | d(14) << 8);
      h.push_back(one());
      break;
    default: h.push_back(one()); break;
    }
  }
  h.push_back(0x3D01); // subs r5, #1
  h.push_back(0xD000); // beq over the branch back
  h.push_back(0xE000 | (((kLoop - (at() + 4)) / 2) & 0x7FF)); // b to the loop
  h[1] |= (island - 4) / 4;
  return h;
}

} // namespace

namespace engine_random {

Outcome RunRandom(bool thumb, uint32_t seed, Way way, ARMword properties, bool wide, const std::vector<ARMword> *given,
                  bool big_endian, bool calls) {
  Machine m(properties, big_endian);
  if (thumb) {
    const std::vector<uint16_t> h =
        given != nullptr ? std::vector<uint16_t>(given->begin(), given->end()) : ThumbProgram(seed, wide, calls);
    for (size_t i = 0; i < h.size(); i++) {
      Emcor_SafeWriteByte(m.s, kCode + 2 * i, h[i] & 0xFF);
      Emcor_SafeWriteByte(m.s, kCode + 2 * i + 1, h[i] >> 8);
    }
    m.StopThumb(kCode + 2 * static_cast<ARMword>(h.size()));
    for (size_t i = 0; i < std::size(kFarStub); i++) {
      Emcor_SafeWriteByte(m.s, kFarThumb + 2 * i, kFarStub[i] & 0xFF);
      Emcor_SafeWriteByte(m.s, kFarThumb + 2 * i + 1, kFarStub[i] >> 8);
    }
  } else {
    const std::vector<ARMword> w = given != nullptr ? *given : ArmProgram(seed, wide);
    for (size_t i = 0; i < w.size(); i++)
      m.Word(kCode + 4 * static_cast<ARMword>(i), w[i]);
    m.StopArm(kCode + 4 * static_cast<ARMword>(w.size()));
  }
  StartRandom(m, seed, thumb, calls);
  return RunWay(m, way);
}

} // namespace engine_random

namespace {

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

// The wide programs of one state (with calls, in Thumb) on ARMv4T and
// ARMv5TE cores.
void ExpectWideProgramsAlike(bool thumb, bool calls = false) {
  for (ARMword properties : {ARMword{PROP_V4}, kV5TE}) {
    for (uint32_t seed = 1; seed <= 150; seed++) {
      const Outcome plain = RunRandom(thumb, seed, Way::kPlain, properties, true, nullptr, false, calls);
      ASSERT_FALSE(plain.stopped);
      EXPECT_GE(plain.instrs, kPasses) << seed;
      const std::string what = std::string(properties == kV5TE ? "v5te" : "v4t") + " seed " + std::to_string(seed);
      ExpectSame(plain, RunRandom(thumb, seed, Way::kQuiet, properties, true, nullptr, false, calls),
                 what + " in the quiet loop");
      ExpectSame(plain, RunRandom(thumb, seed, Way::kEngine, properties, true, nullptr, false, calls),
                 what + " in the engines");
    }
  }
}

// The same for the shifts by a register, the multiplies and the block
// transfers, on ARMv4T and ARMv5TE cores.
TEST(EngineRandom, WiderArmProgramsRunAlikeInEveryLoop) { ExpectWideProgramsAlike(false); }

// The same for the Thumb block transfers.
TEST(EngineRandom, ThumbBlockTransfersRunAlikeInEveryLoop) { ExpectWideProgramsAlike(true); }

// The same for Thumb programs with calls: PUSH and POP of every count, LR
// and PC among them, across a page and a grain, and the ALU operations
// between them.
TEST(EngineRandom, ThumbCallsRunAlikeInEveryLoop) { ExpectWideProgramsAlike(true, true); }

// Every operation and shift type by a register, by amounts at each edge
// (0, 1, 31, 32, 33, past the byte), S or not, under a condition or not,
// with the flags folded into r10 after each.
TEST(EngineRandom, ShiftsByARegisterRunAlike) {
  const ARMword amounts[] = {0, 1, 17, 31, 32, 33, 200, 0x3400 | 32};
  for (ARMword opc = 0; opc < 16; opc++) {
    for (ARMword type = 0; type < 4; type++) {
      std::vector<ARMword> w;
      for (ARMword amount : amounts) {
        for (ARMword s = opc >= 8 && opc <= 11 ? 1 : 0; s < 2; s++) {
          for (ARMword c : {14u, 1u + (amount + type) % 13}) {
            w.push_back(0xE3A09000 | (amount & 0xFF));     // mov r9, #amount
            if (amount > 0xFF)
              w.push_back(0xE3899C00 | (amount >> 8)); // orr r9, r9, #x << 8
            const ARMword rd = (amount + s) % 6, rn = (amount + 1) % 6, rm = (amount + c) % 6;
            w.push_back(c << 28 | opc << 21 | s << 20 | rn << 16 | rd << 12 | 9u << 8 | type << 5 | 1u << 4 | rm);
            w.push_back(0xE10F9000); // mrs r9, cpsr
            w.push_back(0xE029A1EA); // eor r10, r9, r10, ror #3
            w.push_back(0xE0200000 | rd << 16 | rd << 12 | 3u << 7 | 3u << 5 | 10); // eor rd, rd, r10, ror #3
          }
        }
      }
      const std::vector<ARMword> program = Looped(w);
      const std::string what = "operation " + std::to_string(opc) + " shift " + std::to_string(type);
      const Outcome plain = RunRandom(false, opc * 4 + type, Way::kPlain, kV5TE, false, &program);
      ASSERT_FALSE(plain.stopped);
      ExpectSame(plain, RunRandom(false, opc * 4 + type, Way::kEngine, kV5TE, false, &program), what);
    }
  }
}

// Comparisons with the branches after them, and stores into those
// branches, on an ARMv5TE core.
TEST(EngineRandom, ComparisonsAndTheirBranchesRunAlike) {
  for (uint32_t seed = 1; seed <= 150; seed++) {
    const std::vector<ARMword> program = CompareBranchProgram(seed);
    const Outcome plain = RunRandom(false, seed, Way::kPlain, kV5TE, false, &program);
    ASSERT_FALSE(plain.stopped);
    const std::string what = "seed " + std::to_string(seed);
    ExpectSame(plain, RunRandom(false, seed, Way::kQuiet, kV5TE, false, &program), what + " in the quiet loop");
    ExpectSame(plain, RunRandom(false, seed, Way::kEngine, kV5TE, false, &program), what + " in the engines");
  }
}

// The ARM programs PROGRAM draws for `seeds` seeds, on ARMv4T and ARMv5TE
// cores and on a big-endian one, through the engines and (with `quiet`)
// the quiet loop.
void ExpectArmProgramsAlike(std::vector<ARMword> (*program_of)(uint32_t), uint32_t seeds, bool quiet) {
  const std::pair<ARMword, bool> cores[] = {{PROP_V4, false}, {kV5TE, false}, {kV5TE, true}};
  for (const auto &[properties, big] : cores) {
    for (uint32_t seed = 1; seed <= seeds; seed++) {
      const std::vector<ARMword> program = program_of(seed);
      const Outcome plain = RunRandom(false, seed, Way::kPlain, properties, false, &program, big);
      ASSERT_FALSE(plain.stopped);
      const std::string what = std::string(big ? "big-endian " : "") +
                               (properties == kV5TE ? "v5te" : "v4t") + " seed " + std::to_string(seed);
      if (quiet)
        ExpectSame(plain, RunRandom(false, seed, Way::kQuiet, properties, false, &program, big),
                   what + " in the quiet loop");
      ExpectSame(plain, RunRandom(false, seed, Way::kEngine, properties, false, &program, big),
                 what + " in the engines");
    }
  }
}

// A run that copies the code after its B or BL (seed odd or even) holds
// a word that the loop rewrites before the run each pass, outside it:
// the copy must go with the word.  `mov r0, #0` is skipped over.
std::vector<ARMword> CopiedWordProgram(uint32_t seed) {
  return Looped({
      0xE20C9001,                          // and r9, r12, #1
      0xE3A0B4E2,                          // mov r11, #0xE2000000
      0xE38BB88A,                          // orr r11, r11, #0x8A0000
      0xE38BBCA0,                          // orr r11, r11, #0xA000
      0xE08BB009,                          // add r11, r11, r9
      0xE28BB001,                          // add r11, r11, #1: add r10, r10, #1 or #2
      0xE28F9014,                          // add r9, pc, #20: the word at 13
      0xE589B000,                          // str r11, [r9]
      0xEAFFFFFF,                          // b 9
      0xE2800001,                          // add r0, r0, #1
      seed % 2 ? 0xEA000000u : 0xEB000000, // b 12 or bl 12
      0xE3A00000,                          // mov r0, #0
      0xE081112E,                          // add r1, r1, r14, lsr #2
      0xE28AA001,                          // add r10, r10, #1, rewritten
  });
}

// The runs the ARM engine makes into host code (none on the big-endian
// core).
TEST(EngineRandom, TranslatedRunsRunAlikeInEveryLoop) {
  ExpectArmProgramsAlike(RunProgram, 150, false);
  ExpectArmProgramsAlike(TightProgram, 100, false);
  ExpectArmProgramsAlike(CopiedWordProgram, 2, false);
}


// The halfword and signed transfers.
TEST(EngineRandom, HalfwordTransfersRunAlikeInEveryLoop) { ExpectArmProgramsAlike(HalfProgram, 100, true); }

} // namespace

namespace engine_random {

void ExpectThumbRunsAlike(std::vector<ARMword> (*program_of)(uint32_t), uint32_t seeds) {
  for (ARMword properties : {ARMword{PROP_V4}, kV5TE}) {
    for (uint32_t seed = 1; seed <= seeds; seed++) {
      const std::vector<ARMword> program = program_of(seed);
      const Outcome plain = RunRandom(true, seed, Way::kPlain, properties, false, &program);
      ASSERT_FALSE(plain.stopped);
      const std::string what = std::string(properties == kV5TE ? "v5te" : "v4t") + " seed " + std::to_string(seed);
      ExpectSame(plain, RunRandom(true, seed, Way::kQuiet, properties, false, &program), what + " in the quiet loop");
      ExpectSame(plain, RunRandom(true, seed, Way::kEngine, properties, false, &program), what + " in the engines");
    }
  }
}

} // namespace engine_random

namespace {

// The Thumb runs the engine makes into host code, on ARMv4T and ARMv5TE
// cores.
TEST(EngineRandom, ThumbTranslatedRunsRunAlikeInEveryLoop) {
  ExpectThumbRunsAlike(ThumbRunProgram, 150);
  ExpectThumbRunsAlike(TightThumbProgram, 100);
}
TEST(EngineRandom, ThumbJumpsAndBlocksRunAlikeInEveryLoop) { ExpectThumbRunsAlike(ThumbJumpProgram, 150); }

// Straight runs of as many block transfers as a run holds (STM, LDM,
// under a condition or not), more ways out than a run of word transfers
// has: a run's code holds as many as fit, the rest goes on after it.
std::vector<ARMword> BlockRunProgram(uint32_t seed) {
  Draw d{seed * 2654435761u + 31};
  std::vector<ARMword> w;
  for (unsigned i = 0; i < 64; i++) {
    const ARMword c = (d(3) == 0 ? d(14) : 14u) << 28, l = d(2);
    // (Of r0 to r5: a store of its base goes the long way, and a load
    // leaves the index and the bases alone.)
    const ARMword list = 1 + d(0x3F);
    w.push_back(c | 0x08000000 | 1u << 23 | l << 20 | (7 + d(2)) << 16 | list); // stmia or ldmia r7 or r8
  }
  return Looped(w);
}
TEST(EngineRandom, LongRunsOfBlockTransfersRunAlike) { ExpectArmProgramsAlike(BlockRunProgram, 20, false); }

// Data beside the code: in the same 4 KB and the same 256 bytes, between
// the loop's operations and just after a store (see BesideArmProgram),
// through the plain loop, the quiet loop and the engines with and without
// their runs, on ARMv4T and ARMv5TE cores.
TEST(EngineRandom, DataBesideHotCodeRunsAlike) {
  for (const bool thumb : {false, true}) {
    for (const ARMword properties : {ARMword{PROP_V4}, kV5TE}) {
      for (uint32_t seed = 1; seed <= 150; seed++) {
        const std::vector<ARMword> program = thumb ? BesideThumbProgram(seed) : BesideArmProgram(seed);
        const Outcome plain = RunRandom(thumb, seed, Way::kPlain, properties, false, &program);
        ASSERT_FALSE(plain.stopped);
        EXPECT_GE(plain.instrs, kPasses * 36u);
        const std::string what = std::string(thumb ? "thumb " : "arm ") +
                                 (properties == kV5TE ? "v5te" : "v4t") + " seed " + std::to_string(seed);
        ExpectSame(plain, RunRandom(thumb, seed, Way::kQuiet, properties, false, &program), what + " in the quiet loop");
        ExpectSame(plain, RunRandom(thumb, seed, Way::kEngine, properties, false, &program), what + " in the engines");
        const ARMword translate = Emcor_TranslateEnabled;
        Emcor_TranslateEnabled = 0;
        ExpectSame(plain, RunRandom(thumb, seed, Way::kEngine, properties, false, &program),
                   what + " in the engines' own operations");
        Emcor_TranslateEnabled = translate;
      }
    }
  }
}

// The runs of both states with room for about one run's code at a time:
// the runs all go and are made again, time after time.
TEST(EngineRandom, TranslatedRunsRunAlikeWithLittleRoom) {
  const size_t room = Emcor_TranslateRoom;
  Emcor_TranslateRoom = 36 << 10;
  ExpectArmProgramsAlike(RunProgram, 50, false);
  ExpectArmProgramsAlike(TightProgram, 50, false);
  ExpectThumbRunsAlike(ThumbRunProgram, 50);
  ExpectThumbRunsAlike(TightThumbProgram, 50);
  ExpectThumbRunsAlike(ThumbJumpProgram, 50);
  Emcor_TranslateRoom = room;
}

// The same where a store that changes code takes its 4 KB out of the runs
// at once, and the runs come back a stop test or two later: the programs
// that rewrite their own code go in and out of runs as they run.
TEST(EngineRandom, RunsRunAlikeWhereStoresKeepChangingTheCode) {
  for (const uint64_t gap : {1, 2}) {
    const ChangedCodeOutOfRuns changed(gap);
    ExpectArmProgramsAlike(RunProgram, 50, false);
    ExpectArmProgramsAlike(TightProgram, 50, false);
    ExpectArmProgramsAlike(CopiedWordProgram, 2, false);
    ExpectThumbRunsAlike(ThumbRunProgram, 50);
    ExpectThumbRunsAlike(TightThumbProgram, 50);
    ExpectThumbRunsAlike(ThumbJumpProgram, 50);
  }
}


} // namespace

namespace engine_random {

Outcome RunOnMachine(Machine &m, bool engine, bool translate) {
  const ARMword enabled = Emcor_EngineEnabled, translating = Emcor_TranslateEnabled;
  Emcor_EngineEnabled = engine;
  Emcor_TranslateEnabled = translate;
  if (engine) {
    m.s->end_condition = 0;
    stop_simulator = 0;
    m.s->reg[15] = Emcor_DoProg(m.s);
    m.s->next_instr |= 4;
  } else {
    m.Run();
  }
  Emcor_EngineEnabled = enabled;
  Emcor_TranslateEnabled = translating;
  return StateOf(m);
}

} // namespace engine_random

namespace {

// Jumps out of a run in host code into a 64 KB page the engine has not
// made yet (a BX and a load into R15): the run leaves at the jump, which
// makes the page, and both loops end alike.
TEST(EngineRandom, JumpsIntoPagesNotYetMade) {
  const ARMword far = 0x30000;
  const std::vector<std::vector<ARMword>> ways = {
      {0xE3A00803, 0xE2811001, 0xE12FFF10},             // mov r0, #0x30000; add r1, r1, #1; bx r0
      {0xE3A00803, 0xE5870000, 0xE2811001, 0xE597F000}, // the same stored at r7 and loaded into R15
  };
  for (const std::vector<ARMword> &code : ways) {
    Outcome outcomes[2];
    for (int engine = 0; engine < 2; engine++) {
      Machine m;
      m.LoadArm(code);
      m.Word(far, 0xE2811002);     // add r1, r1, #2
      m.Word(far + 4, 0xE2811004); // add r1, r1, #4
      m.StopArm(far + 8);
      m.s->reg[1] = 0;
      m.s->reg[7] = kData;
      outcomes[engine] = RunOnMachine(m, engine);
      EXPECT_EQ(m.s->reg[1], 7u);
    }
    ExpectSame(outcomes[0], outcomes[1], "jump of " + std::to_string(code.size()) + " words");
  }
}

// A run goes on through B and BL only into memory written: one into memory
// never written stops there, as the engine's own branch does.
TEST(EngineRandom, BranchesIntoMemoryNeverWrittenStop) {
  for (ARMword branch : {0xEA5CC001u, 0xEB5CC001u}) { // b or bl 0x1738010, from 0x8008
    Outcome outcomes[2];
    for (int engine = 0; engine < 2; engine++) {
      Machine m;
      // eor r1, r1, r2; movs r2, r3, ror #2; the branch
      m.LoadArm(std::vector<ARMword>{0xE0211002, 0xE1B02163, branch});
      m.s->reg[1] = 0x11111111;
      m.s->reg[2] = 0x22222222;
      m.s->reg[3] = 0x33333333;
      outcomes[engine] = RunOnMachine(m, engine);
      EXPECT_EQ(m.s->reg[1], 0x33333333u);
      EXPECT_EQ(m.s->num_instrs, 3u);
    }
    ExpectSame(outcomes[0], outcomes[1], "branch " + std::to_string(branch));
  }
}

} // namespace

namespace {

// Instructions that are no jump but name R15 as a base written back or as
// the register of a result, which no core defines: R15 takes nothing, so
// that a later read of it and a branch relative to it see the
// instruction's own address, in every loop and with the engine's runs in
// host code or without them.  Each is followed by a read of R15 into r2
// and a BL over a word, then a store of r2 into the data.
TEST(EngineRandom, R15TakesNoWriteBackNorResult) {
  const struct {
    const char *label;
    ARMword word, properties;
  } cases[] = {
      {"ldr pre-indexed, off its alignment", 0xE53F0001, kV5TE}, // ldr r0, [pc, #-1]!
      {"ldrt", 0xE4BF0004, kV5TE},                               // ldrt r0, [pc], #4
      {"ldrbt", 0xE4FF0AB5, kV5TE},                              // ldrbt r0, [pc], #0xab5
      {"str pre-indexed", 0xE52F0008, kV5TE},                    // str r0, [pc, #-8]!
      {"strb pre-indexed", 0xE56F0005, kV5TE},                   // strb r0, [pc, #-5]!
      {"ldrh pre-indexed", 0xE17F00B2, kV5TE},                   // ldrh r0, [pc, #-2]!
      {"strh pre-indexed", 0xE16F00B8, kV5TE},                   // strh r0, [pc, #-8]!
      {"ldrd pre-indexed", 0xE16F00D8, kV5TE},                   // ldrd r0, [pc, #-8]!
      {"ldc pre-indexed", 0xED3F0402, kV5TE},                    // ldc p4, c0, [pc, #-8]!
      {"stc pre-indexed", 0xED2F0402, kV5TE},                    // stc p4, c0, [pc, #-8]!
      {"smlabb", 0xE10F3281, kV5TE},                             // smlabb pc, r1, r2, r3
      {"smulwb", 0xE12F02A1, kV5TE},                             // smulwb pc, r1, r2
      {"smlalbb", 0xE143F281, kV5TE},                            // smlalbb pc, r3, r1, r2
      {"qadd", 0xE102F051, kV5TE},                               // qadd pc, r1, r2
      {"clz", 0xE16FFF11, kV5TE},                                // clz pc, r1
      {"mrs", 0xE10FF000, kV5TE},                                // mrs pc, cpsr
      {"swp", 0xE107F091, kV5TE},                                // swp pc, r1, [r7]
      {"umlal", 0xE0A3F291, kV5TE},                              // umlal pc, r3, r1, r2
      {"sxtb", 0xE6AFF071, kV6},                                 // sxtb pc, r1
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    const std::vector<ARMword> program = {
        c.word,
        0xE1A0200F, // mov r2, pc
        0xEB000000, // bl over the next word
        0xE3A03001, // mov r3, #1
        0xE5872000, // str r2, [r7]
    };
    const Outcome plain = RunRandom(false, 1, Way::kPlain, c.properties, false, &program);
    ASSERT_FALSE(plain.stopped);
    EXPECT_EQ(plain.regs[2], kCode + 12);
    EXPECT_EQ(plain.regs[14], kCode + 12);
    EXPECT_EQ(plain.regs[15], kCode + 4 * program.size());
    EXPECT_EQ(plain.memory[0x40 / 4], kCode + 12);
    ExpectSame(plain, RunRandom(false, 1, Way::kQuiet, c.properties, false, &program), "in the quiet loop");
    ExpectSame(plain, RunRandom(false, 1, Way::kEngine, c.properties, false, &program), "in the engine");
    const ARMword translate = Emcor_TranslateEnabled;
    Emcor_TranslateEnabled = 0;
    ExpectSame(plain, RunRandom(false, 1, Way::kEngine, c.properties, false, &program),
               "in the engine's own operations");
    Emcor_TranslateEnabled = translate;
  }
}

} // namespace
