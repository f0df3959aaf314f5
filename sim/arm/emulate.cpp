// The emulator: pipeline, condition test, decode by bits 27:20 and the
// instruction classes (data processing, multiplies, single, double and
// block transfers, branches, coprocessor instructions and SWI).
//
// This file is compiled twice: as it stands it gives Emcor_Emulate32, and
// with EMCOR_MODE26 defined it gives Emcor_Emulate26, where R15 carries the
// program counter and the status bits in one word.  The switch is a
// compile-time constant, so the 32-bit build carries none of the 26-bit
// work.
#include "sim/arm/emcor.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <unordered_map>
#include <vector>

#include "libmerrow/libmerrow.h"
#include "sim/arm/translate.h"

#ifdef EMCOR_MODE26
#define EMCOR_EMULATE Emcor_Emulate26
#define EMCOR_HOOK_COUNTER ui_loop_hook_counter26
namespace {
// Each build counts down to the ui-loop hook on its own.
int ui_loop_hook_counter26 = 204800;
} // namespace
#else
#define EMCOR_EMULATE Emcor_Emulate32
#define EMCOR_HOOK_COUNTER ui_loop_hook_counter
ARMword isize = 4;
volatile ARMword stop_simulator = 0;
int (*deprecated_ui_loop_hook)(int) = nullptr;
int ui_loop_hook_counter = 204800;
#endif

unsigned handle_v6_insn(Emcor_State *s, ARMword instr);

namespace {

#ifdef EMCOR_MODE26
constexpr bool kMode26 = true;
#else
constexpr bool kMode26 = false;
#endif
// The program counter bits of a 26-bit R15.
constexpr ARMword kPC26 = 0x3FFFFFC;

// The 26-bit R15 word with `pc` as its program counter and the status
// taken from the unpacked fields.
inline ARMword Image26(Emcor_State *s, ARMword pc) {
  return (pc & kPC26) | (s->n_flag << 31) | (s->z_flag << 30) | (s->c_flag << 29) | (s->v_flag << 28) |
         (s->s_flag << 27) | (s->if_flags << 26) | (s->mode & 3);
}

// A register read as an operand or a stored value: R15 shows its status
// bits in a 26-bit mode.
inline ARMword RegOperand(Emcor_State *s, unsigned r) {
  if constexpr (kMode26)
    if (r == 15)
      return Image26(s, s->reg[15]);
  return s->reg[r];
}

// R15 as a base or first operand.
inline ARMword PCBase(Emcor_State *s) { return s->reg[15] & (kMode26 ? kPC26 : ~3u); }

// A result or a base write-back of an instruction that is no jump: R15
// takes none, as MUL's Rd = 15 and the block transfers' base R15 take
// none, so that it stays the address of the instruction the pipeline runs,
// which every later read of it and every branch relative to it see.
inline void WriteNotR15(Emcor_State *s, unsigned r, ARMword v) {
  if (r != 15)
    s->reg[r] = v;
}

// Only the condition flags from bits 31..28 of `w` (a user-mode status write).
inline void SetNZCV(Emcor_State *s, ARMword w) {
  s->n_flag = w >> 31;
  s->z_flag = (w >> 30) & 1;
  s->c_flag = (w >> 29) & 1;
  s->v_flag = (w >> 28) & 1;
}

inline ARMword Ror(ARMword v, unsigned n) {
  n &= 31;
  return n ? (v >> n) | (v << (32 - n)) : v;
}
inline ARMword Bit(ARMword v, unsigned n) { return (v >> n) & 1; }
inline ARMword SignExtend16(ARMword v) { return static_cast<ARMword>(static_cast<int32_t>(static_cast<int16_t>(v))); }
inline ARMword SignExtend8(ARMword v) { return static_cast<ARMword>(static_cast<int32_t>(static_cast<int8_t>(v))); }

// Condition table: bit (NZCV) of entry cond is set when cond passes.
struct CondTable {
  uint16_t pass[16];
  constexpr CondTable() : pass() {
    for (unsigned c = 0; c < 16; c++) {
      uint16_t m = 0;
      for (unsigned f = 0; f < 16; f++) {
        bool n = f & 8, z = f & 4, cf = f & 2, v = f & 1, ok = false;
        switch (c) {
        case 0: ok = z; break;
        case 1: ok = !z; break;
        case 2: ok = cf; break;
        case 3: ok = !cf; break;
        case 4: ok = n; break;
        case 5: ok = !n; break;
        case 6: ok = v; break;
        case 7: ok = !v; break;
        case 8: ok = cf && !z; break;
        case 9: ok = !cf || z; break;
        case 10: ok = n == v; break;
        case 11: ok = n != v; break;
        case 12: ok = !z && n == v; break;
        case 13: ok = z || n != v; break;
        case 14: ok = true; break;
        default: ok = false; break;
        }
        if (ok)
          m |= static_cast<uint16_t>(1u << f);
      }
      pass[c] = m;
    }
  }
};
constexpr CondTable cond_table;

// The condition test: the four flag words, each 0 or 1, are read as two
// 64-bit words and folded into a 4-bit index with N in bit 0, Z in bit 1, C
// in bit 2 and V in bit 3, for a table in that order.
static_assert(offsetof(Emcor_State, z_flag) == offsetof(Emcor_State, n_flag) + 4 &&
              offsetof(Emcor_State, c_flag) == offsetof(Emcor_State, n_flag) + 8 &&
              offsetof(Emcor_State, v_flag) == offsetof(Emcor_State, n_flag) + 12);
struct CondTableNZCV {
  uint16_t pass[16];
  constexpr CondTableNZCV() : pass() {
    for (unsigned c = 0; c < 16; c++)
      for (unsigned f = 0; f < 16; f++) {
        const unsigned n = f & 1, z = (f >> 1) & 1, cf = (f >> 2) & 1, v = (f >> 3) & 1;
        if ((cond_table.pass[c] >> ((n << 3) | (z << 2) | (cf << 1) | v)) & 1)
          pass[c] = static_cast<uint16_t>(pass[c] | (1u << f));
      }
  }
};
constexpr CondTableNZCV cond_table_packed;

// The condition test for a condition known when the code is made: the
// flags it reads and nothing else (conditions 0 to 13).
template <unsigned C> EMCOR_HOT bool CondPasses(const Emcor_State *s) {
  const ARMword n = s->n_flag, z = s->z_flag, c = s->c_flag, v = s->v_flag;
  if constexpr (C == 0) return z;
  else if constexpr (C == 1) return !z;
  else if constexpr (C == 2) return c;
  else if constexpr (C == 3) return !c;
  else if constexpr (C == 4) return n;
  else if constexpr (C == 5) return !n;
  else if constexpr (C == 6) return v;
  else if constexpr (C == 7) return !v;
  else if constexpr (C == 8) return c && !z;
  else if constexpr (C == 9) return !c || z;
  else if constexpr (C == 10) return n == v;
  else if constexpr (C == 11) return n != v;
  else if constexpr (C == 12) return !z && n == v;
  else return z || n != v;
}

inline bool CondPassesPacked(const Emcor_State *s, unsigned cond) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  uint64_t nz, cv;
  std::memcpy(&nz, &s->n_flag, 8);
  std::memcpy(&cv, &s->c_flag, 8);
  const uint64_t t = nz + (cv << 2);
  const unsigned f = static_cast<unsigned>(t | (t >> 31));
  return (cond_table_packed.pass[cond] >> (f & 15)) & 1;
#else
  const unsigned f = s->n_flag | (s->z_flag << 1) | (s->c_flag << 2) | (s->v_flag << 3);
  return (cond_table_packed.pass[cond] >> f) & 1;
#endif
}

// R15 writers and bus steps.
inline void WriteR15(Emcor_State *s, ARMword v) {
  v &= s->t_flag ? ~1u : ~3u;
  if constexpr (kMode26) {
    s->reg[15] = Image26(s, v);
    Emcor_R15Altered(s);
  } else {
    s->reg[15] = v;
  }
  s->next_instr |= 4;
}

inline void WriteR15Branch(Emcor_State *s, ARMword v) {
  if (v & 1) {
    s->t_flag = 1;
    s->reg[15] = v & ~1u;
  } else {
    s->t_flag = 0;
    s->reg[15] = v & ~3u;
  }
  s->next_instr |= 4;
}

inline void WriteSR15(Emcor_State *s, ARMword v) {
  if constexpr (kMode26) {
    if (s->bank != USERBANK) {
      s->reg[15] = v;
      Emcor_R15Altered(s);
    } else {
      // User mode may set only the condition flags.
      SetNZCV(s, v);
      s->reg[15] = Image26(s, v);
    }
    s->next_instr |= 4;
    return;
  }
  if (s->bank != USERBANK) {
    s->cpsr = Emcor_GetSPSR(s, s->mode);
    Emcor_CPSRAltered(s);
  }
  WriteR15(s, v);
}

EMCOR_HOT void NSBusStep(Emcor_State *s) {
  if (s->has_v4) {
    s->next_instr |= 1;
  } else {
    s->reg[15] += isize;
    s->next_instr |= 3;
  }
}

EMCOR_HOT void SBusStep(Emcor_State *s) {
  if (!s->has_v4) {
    s->reg[15] += isize;
    s->next_instr = ((s->next_instr & 0xFF) & ~2u) | 2;
  }
}

inline void RegShiftStep(Emcor_State *s) {
  s->reg[15] += isize;
  s->next_instr |= 2;
  Emcor_Icycles(s, 1, 0);
}

// A value shifted by the bottom byte of a register (n, 0 to 255), with
// SetCarry the carry out as well: by 0 the carry stays, past the word it
// is the last bit shifted out.
template <unsigned Type, bool SetCarry>
inline __attribute__((always_inline)) ARMword ShiftByRegister(Emcor_State *s, ARMword v, unsigned n) {
  if constexpr (SetCarry) {
    if (n != 0) {
      if constexpr (Type == 0)
        s->c_flag = n < 32 ? Bit(v, 32 - n) : n == 32 ? v & 1 : 0;
      else if constexpr (Type == 1)
        s->c_flag = n < 32 ? Bit(v, n - 1) : n == 32 ? v >> 31 : 0;
      else if constexpr (Type == 2)
        s->c_flag = n < 32 ? Bit(v, n - 1) : v >> 31;
      else
        s->c_flag = Bit(v, (n - 1) & 31);
    }
  }
  if constexpr (Type == 0)
    return n >= 32 ? 0 : v << n;
  else if constexpr (Type == 1)
    return n >= 32 ? 0 : v >> n;
  else if constexpr (Type == 2)
    return static_cast<ARMword>(static_cast<int32_t>(v) >> (n >= 32 ? 31 : n));
  else
    return Ror(v, n);
}

template <bool SetCarry> ARMword ShiftByRegister(Emcor_State *s, unsigned type, ARMword v, unsigned n) {
  switch (type) {
  case 0: return ShiftByRegister<0, SetCarry>(s, v, n);
  case 1: return ShiftByRegister<1, SetCarry>(s, v, n);
  case 2: return ShiftByRegister<2, SetCarry>(s, v, n);
  default: return ShiftByRegister<3, SetCarry>(s, v, n);
  }
}

// Shifter operands.
ARMword GetDPRegRHS(Emcor_State *s, ARMword instr) {
  unsigned type = (instr >> 5) & 3;
  if ((instr & 0x10) == 0) {
    ARMword v = RegOperand(s, instr & 0xF);
    unsigned n = (instr >> 7) & 0x1F;
    switch (type) {
    case 0: return v << n;
    case 1: return n ? v >> n : 0;
    case 2: return static_cast<ARMword>(static_cast<int32_t>(v) >> (n ? n : 31));
    default: return n ? Ror(v, n) : (s->c_flag << 31) | (v >> 1);
    }
  }
  RegShiftStep(s);
  ARMword v = RegOperand(s, instr & 0xF);
  return ShiftByRegister<false>(s, type, v, s->reg[(instr >> 8) & 0xF] & 0xFF);
}

ARMword GetDPSRegRHS(Emcor_State *s, ARMword instr) {
  unsigned type = (instr >> 5) & 3;
  if ((instr & 0x10) == 0) {
    ARMword v = RegOperand(s, instr & 0xF);
    unsigned n = (instr >> 7) & 0x1F;
    switch (type) {
    case 0:
      if (n == 0)
        return v;
      s->c_flag = Bit(v, 32 - n);
      return v << n;
    case 1:
      if (n == 0) {
        s->c_flag = v >> 31;
        return 0;
      }
      s->c_flag = Bit(v, n - 1);
      return v >> n;
    case 2:
      if (n == 0) {
        s->c_flag = v >> 31;
        return static_cast<ARMword>(static_cast<int32_t>(v) >> 31);
      }
      s->c_flag = Bit(v, n - 1);
      return static_cast<ARMword>(static_cast<int32_t>(v) >> n);
    default:
      if (n == 0) {
        ARMword r = (s->c_flag << 31) | (v >> 1);
        s->c_flag = v & 1;
        return r;
      }
      s->c_flag = Bit(v, n - 1);
      return Ror(v, n);
    }
  }
  RegShiftStep(s);
  ARMword v = RegOperand(s, instr & 0xF);
  return ShiftByRegister<true>(s, type, v, s->reg[(instr >> 8) & 0xF] & 0xFF);
}

// Scaled register offset of the single transfers; flags untouched.
ARMword GetLSRegRHS(Emcor_State *s, ARMword instr) {
  ARMword v = RegOperand(s, instr & 0xF);
  unsigned n = (instr >> 7) & 0x1F;
  switch ((instr >> 5) & 3) {
  case 0: return v << n;
  case 1: return n ? v >> n : 0;
  case 2: return static_cast<ARMword>(static_cast<int32_t>(v) >> (n ? n : 31));
  default: return n ? Ror(v, n) : (s->c_flag << 31) | (v >> 1);
  }
}

inline ARMword GetLS7RHS(Emcor_State *s, ARMword instr) {
  if (instr & (1u << 22))
    return ((instr >> 4) & 0xF0) | (instr & 0xF);
  return RegOperand(s, instr & 0xF);
}

inline ARMword BaseValue(Emcor_State *s, unsigned rn) { return rn == 15 ? PCBase(s) : s->reg[rn]; }

// Data processing.
// The result of data-processing operation Op (bits 24:21) on its operands.
template <unsigned Op> inline __attribute__((always_inline)) ARMword DPResult(const Emcor_State *s, ARMword lhs, ARMword rhs) {
  ARMword r;
  if constexpr (Op == 0 || Op == 8) r = lhs & rhs;
  else if constexpr (Op == 1 || Op == 9) r = lhs ^ rhs;
  else if constexpr (Op == 2 || Op == 10) r = lhs - rhs;
  else if constexpr (Op == 3) r = rhs - lhs;
  else if constexpr (Op == 4 || Op == 11) r = lhs + rhs;
  else if constexpr (Op == 5) r = lhs + rhs + s->c_flag;
  else if constexpr (Op == 6) r = lhs - rhs - (1 - s->c_flag);
  else if constexpr (Op == 7) r = rhs - lhs - (1 - s->c_flag);
  else if constexpr (Op == 12) r = lhs | rhs;
  else if constexpr (Op == 13) r = rhs;
  else if constexpr (Op == 14) r = lhs & ~rhs;
  else r = ~rhs;
  return r;
}

// The carry and overflow that the arithmetic operations (Op, bits 24:21)
// set, from their operands and result r: the carry of a subtraction is
// "no borrow", of an addition the bit past bit 31.  The logical ones
// leave them alone.
template <unsigned Op>
inline __attribute__((always_inline)) void DPCarryOverflow(Emcor_State *s, ARMword lhs, ARMword rhs, ARMword r) {
  if constexpr (Op == 10) {
    s->c_flag = lhs >= rhs;
    s->v_flag = SubOverflow(lhs, rhs, r);
  } else if constexpr (Op == 11) {
    s->c_flag = r < lhs;
    s->v_flag = AddOverflow(lhs, rhs, r);
  } else if constexpr (Op == 4 || Op == 5) {
    const uint64_t wide = static_cast<uint64_t>(lhs) + rhs + (Op == 5 ? s->c_flag : 0);
    s->c_flag = static_cast<ARMword>(wide >> 32);
    s->v_flag = AddOverflow(lhs, rhs, r);
  } else if constexpr (Op == 2 || Op == 3 || Op == 6 || Op == 7) {
    const ARMword a = (Op == 3 || Op == 7) ? rhs : lhs;
    const ARMword b = (Op == 3 || Op == 7) ? lhs : rhs;
    if constexpr (Op == 2 || Op == 3)
      s->c_flag = a >= b;
    else
      s->c_flag = static_cast<ARMword>((static_cast<uint64_t>(a) + static_cast<ARMword>(~b) + s->c_flag) >> 32);
    s->v_flag = SubOverflow(a, b, r);
  }
}

#if defined(__x86_64__)
// The host instructions OPS on r (the other operand in %5, the carry in
// in %6), then N, Z, C (set by CSET) and V from the host's flags, each
// in a word of its own.
#define DP_HOST_FLAGS(OPS, CSET)                                                                               \
  __asm__("xorl %k1, %k1\n\txorl %k2, %k2\n\txorl %k3, %k3\n\txorl %k4, %k4\n\t" OPS                          \
          "\n\tsets %b1\n\tsete %b2\n\t" CSET " %b3\n\tseto %b4"                                                 \
          : "+r"(r), "=&r"(n), "=&r"(z), "=&r"(c), "=&r"(v)                                                     \
          : "r"(b), "ri"(carry)                                                                                 \
          : "cc")
#endif

// The result of an S form of data-processing operation Op with all its
// flags set: on an x86-64 host the arithmetic operations take N, Z, C and
// V from the host's own flags (its carry of a subtraction is the borrow,
// the inverse of ours; 1 - C is below 1 exactly when C is clear), each
// flag word written whole from a register.
template <unsigned Op>
inline __attribute__((always_inline)) ARMword DPSetFlags(Emcor_State *s, ARMword lhs, ARMword rhs) {
#if defined(__x86_64__)
  if constexpr ((Op >= 2 && Op <= 7) || Op == 10 || Op == 11) {
    constexpr bool reverse = Op == 3 || Op == 7;
    ARMword r = reverse ? rhs : lhs;
    const ARMword b = reverse ? lhs : rhs, carry = Op >= 5 && Op <= 7 ? s->c_flag : 0;
    ARMword n, z, c, v;
    if constexpr (Op == 4 || Op == 11)
      DP_HOST_FLAGS("addl %5, %0", "setc");
    else if constexpr (Op == 5)
      DP_HOST_FLAGS("btl $0, %k6\n\tadcl %5, %0", "setc");
    else if constexpr (Op == 6 || Op == 7)
      DP_HOST_FLAGS("cmpl $1, %k6\n\tsbbl %5, %0", "setae");
    else
      DP_HOST_FLAGS("subl %5, %0", "setae");
    s->n_flag = n;
    s->z_flag = z;
    s->c_flag = c;
    s->v_flag = v;
    return r;
  }
#endif
  const ARMword r = DPResult<Op>(s, lhs, rhs);
  DPCarryOverflow<Op>(s, lhs, rhs, r);
  Emcor_NegZero(s, r);
  return r;
}
#undef DP_HOST_FLAGS

template <unsigned B> EMCOR_HOT void ExecDP(Emcor_State *s, ARMword instr) {
  constexpr unsigned op = (B >> 1) & 0xF;
  constexpr bool S = B & 1;
  constexpr bool imm = B & 0x20;
  constexpr bool logical = op == 0 || op == 1 || op == 8 || op == 9 || op >= 12;
  ARMword rhs;
  if constexpr (imm) {
    rhs = Emcor_ImmedTable[instr & 0xFFF];
    if constexpr (S && logical)
      if (instr & 0xF00)
        s->c_flag = rhs >> 31;
  } else {
    if ((instr & 0xFF0) == 0)
      rhs = RegOperand(s, instr & 0xF);
    else if constexpr (S && logical)
      rhs = GetDPSRegRHS(s, instr);
    else
      rhs = GetDPRegRHS(s, instr);
  }
  const unsigned rn = (instr >> 16) & 0xF, rd = (instr >> 12) & 0xF;
  if constexpr (op >= 8 && op <= 11) {
    if constexpr (!kMode26) {
      if (rd == 15) {
        s->cpsr = Emcor_GetSPSR(s, s->mode);
        Emcor_CPSRAltered(s);
        return;
      }
    }
  }
  // R15 is word-aligned in ARM state; only Thumb code sees the difference.
  // The translated ADR (an immediate form) needs the aligned value, while a
  // Thumb high-register ADD to PC adds to the instruction's address plus 4.
  const ARMword lhs = rn == 15 ? (imm || kMode26 ? PCBase(s) : s->reg[15]) : s->reg[rn];
  ARMword r;
  r = DPResult<op>(s, lhs, rhs);

  if constexpr (kMode26 && op >= 8 && op <= 11) {
    // TSTP, TEQP, CMPP, CMNP: the result's top bits become the status.
    if (rd == 15) {
      if (s->mode == USER26MODE) {
        s->reg[15] = (s->if_flags << 26) | (s->reg[15] & kPC26) | (r & 0xF8000000);
        SetNZCV(s, s->reg[15]);
      } else {
        s->reg[15] = (r & 0xFC000003) | (s->reg[15] & kPC26);
        Emcor_R15Altered(s);
      }
      return;
    }
  }

  if constexpr (!S) {
    if (rd == 15)
      WriteR15(s, r);
    else
      s->reg[rd] = r;
  } else {
    DPCarryOverflow<op>(s, lhs, rhs, r);
    if constexpr (op >= 8 && op <= 11) {
      Emcor_NegZero(s, r);
    } else if (rd == 15) {
      // An addition sets N and Z before the status is restored; the
      // others leave them to it.
      if constexpr (op == 4 || op == 5)
        Emcor_NegZero(s, r);
      WriteSR15(s, r);
    } else {
      s->reg[rd] = r;
      Emcor_NegZero(s, r);
    }
  }
}

// Multiplies.
inline unsigned HighBit(ARMword v) { return 31 - __builtin_clz(v | 1); }

template <bool Accumulate, bool S> void MulShort(Emcor_State *s, ARMword instr) {
  const unsigned rd = (instr >> 16) & 0xF, rn = (instr >> 12) & 0xF, rs = (instr >> 8) & 0xF, rm = instr & 0xF;
  const ARMword mult = s->reg[rs];
  // Rd = Rm gives the product as the processors do (Thumb MUL Rd, Rd is
  // common compiled code); Rd = 15 writes nothing.
  if (rd != 15) {
    ARMword v = s->reg[rm] * mult + (Accumulate ? s->reg[rn] : 0);
    if (S)
      Emcor_NegZero(s, v);
    s->reg[rd] = v;
  }
  Emcor_Icycles(s, Emcor_MultTable[HighBit(mult)], 0);
}

inline void LongFlags(Emcor_State *s, ARMword hi, ARMword lo) {
  Emcor_NegZero(s, hi | (lo >> 16) | (lo & 0xFFFF));
}

unsigned Multiply64(Emcor_State *s, ARMword instr, bool is_signed, bool set_flags) {
  const unsigned hi = (instr >> 16) & 0xF, lo = (instr >> 12) & 0xF, rs = (instr >> 8) & 0xF, rm = instr & 0xF;
  ARMword rm_used;
  ARMword res_hi = 0, res_lo = 0;
  // Before ARMv6 a destination equal to Rm is unpredictable; from ARMv6 on
  // only RdHi = RdLo is, and compilers use the other forms for every
  // 32x32->64 product.
  const bool overlaps_rm = !s->has_v6 && (hi == rm || lo == rm);
  if (hi == 15 || lo == 15 || rs == 15 || rm == 15 || hi == lo || overlaps_rm) {
    std::fputs("sim: MULTIPLY64 - INVALID ARGUMENTS\n", stderr);
    rm_used = s->reg[rm];
  } else {
    ARMword a = s->reg[rm], b = s->reg[rs];
    bool negative = false;
    if (is_signed) {
      negative = ((a ^ b) >> 31) != 0;
      if (a >> 31)
        a = -a;
      if (b >> 31)
        b = -b;
    }
    rm_used = a;
    uint64_t p = static_cast<uint64_t>(a) * b;
    if (negative)
      p = ~p + 1;
    res_lo = static_cast<ARMword>(p);
    res_hi = static_cast<ARMword>(p >> 32);
    s->reg[lo] = res_lo;
    s->reg[hi] = res_hi;
  }
  if (set_flags)
    LongFlags(s, res_hi, res_lo);
  if (is_signed && (rm_used >> 31))
    rm_used = ~rm_used;
  if (rm_used < (1u << 8))
    return 3;
  if (rm_used < (1u << 16))
    return 4;
  if (rm_used < (1u << 24))
    return 5;
  return 6;
}

unsigned MultiplyAdd64(Emcor_State *s, ARMword instr, bool is_signed, bool set_flags) {
  const unsigned hi = (instr >> 16) & 0xF, lo = (instr >> 12) & 0xF;
  const ARMword old_hi = s->reg[hi], old_lo = s->reg[lo];
  unsigned count = Multiply64(s, instr, is_signed, false);
  ARMword sum_lo = old_lo + s->reg[lo];
  ARMword carry = sum_lo < old_lo;
  ARMword sum_hi = old_hi + s->reg[hi] + carry;
  WriteNotR15(s, lo, sum_lo);
  WriteNotR15(s, hi, sum_hi);
  if (set_flags)
    LongFlags(s, sum_hi, sum_lo);
  return count + 1;
}

inline int32_t Half(ARMword v, bool top) { return top ? static_cast<int16_t>(v >> 16) : static_cast<int16_t>(v); }

// Saturating arithmetic.
inline ARMword SatAdd(Emcor_State *s, ARMword a, ARMword b) {
  ARMword r = a + b;
  if (AddOverflow(a, b, r)) {
    s->s_flag = 1;
    return (a >> 31) ? 0x80000000 : 0x7FFFFFFF;
  }
  return r;
}
inline ARMword SatSub(Emcor_State *s, ARMword a, ARMword b) {
  ARMword r = a - b;
  if (SubOverflow(a, b, r)) {
    s->s_flag = 1;
    return (a >> 31) ? 0x80000000 : 0x7FFFFFFF;
  }
  return r;
}

// The checks a 26-bit build makes on a transfer address before the access:
// a write to the vectors from a 26-bit mode of a 32-bit program, and an
// address beyond 26 bits without 32-bit data.  They set `aborted`.
inline bool AddressFails(Emcor_State *s, ARMword address, bool store) {
  if constexpr (!kMode26)
    return false;
  if (store && address <= 0x1F && s->mode < 4 && s->prog32) {
    s->aborted = 16;
    return true;
  }
  if (address > 0x3FFFFFF && !s->data32) {
    s->aborted = 20;
    return true;
  }
  return false;
}

// The vector an abort of a single or block transfer enters.
inline ARMword AbortVector(Emcor_State *s) { return kMode26 && s->aborted == 20 ? 0x14 : 0x10; }

// Single transfers.
EMCOR_HOT unsigned LoadWord(Emcor_State *s, ARMword instr, ARMword address) {
  const unsigned rd = (instr >> 12) & 0xF, rn = (instr >> 16) & 0xF;
  SBusStep(s);
  AddressFails(s, address, false);
  ARMword v = Emcor_LoadWordN(s, address);
  if (s->aborted) {
    Emcor_Abort(s, AbortVector(s));
    return s->late_abort;
  }
  if (address & 3)
    v = Emcor_Align(s, address, v);
  if (rd == 15)
    WriteR15Branch(s, v);
  else
    s->reg[rd] = v;
  Emcor_Icycles(s, 1, 0);
  return rd != rn;
}

enum StoreKind { STORE_WORD, STORE_HALF, STORE_BYTE };

template <bool half, bool sign>
inline __attribute__((always_inline)) unsigned LoadSub(Emcor_State *s, ARMword instr, ARMword address) {
  const unsigned rd = (instr >> 12) & 0xF, rn = (instr >> 16) & 0xF;
  SBusStep(s);
  AddressFails(s, address, false);
  ARMword v = half ? Emcor_LoadHalfWord(s, address) : Emcor_LoadByte(s, address);
  if (s->aborted) {
    Emcor_Abort(s, AbortVector(s));
    return s->late_abort;
  }
  if (sign)
    v = half ? SignExtend16(v) : SignExtend8(v);
  if (rd == 15)
    WriteR15(s, v);
  else
    s->reg[rd] = v;
  Emcor_Icycles(s, 1, 0);
  return rd != rn;
}



template <StoreKind kind> inline __attribute__((always_inline)) unsigned Store(Emcor_State *s, ARMword instr, ARMword address) {
  NSBusStep(s);
  ARMword v = RegOperand(s, (instr >> 12) & 0xF);
  if (AddressFails(s, address, true)) {
    // The store is not made; a read of the same size takes its place.
    if constexpr (kind == STORE_WORD)
      Emcor_LoadWordN(s, address);
    else if constexpr (kind == STORE_HALF)
      Emcor_LoadHalfWord(s, address);
    else
      Emcor_LoadByte(s, address);
  } else if constexpr (kind == STORE_WORD)
    Emcor_StoreWordN(s, address, v);
  else if constexpr (kind == STORE_HALF)
    Emcor_StoreHalfWord(s, address, v);
  else
    Emcor_StoreByte(s, address, v);
  if (s->aborted) {
    Emcor_Abort(s, AbortVector(s));
    return s->late_abort;
  }
  return 1;
}

template <unsigned B> EMCOR_HOT void ExecWordByte(Emcor_State *s, ARMword instr) {
  constexpr bool P = B & 0x10, U = B & 0x08, Byte = B & 0x04, W = B & 0x02, L = B & 0x01, Reg = B & 0x20;
  constexpr bool translated = !P && W;
  const unsigned rn = (instr >> 16) & 0xF;
  auto offset = [&]() -> ARMword {
    if constexpr (!Reg)
      return instr & 0xFFF;
    else
      return (instr & 0xFF0) == 0 ? RegOperand(s, instr & 0xF) : GetLSRegRHS(s, instr);
  };
  const ARMword base = BaseValue(s, rn);
  // Loads form the offset before the transfer, post-indexed stores after it.
  ARMword off = (L || P) ? offset() : 0;
  const ARMword address = P ? (U ? base + off : base - off) : base;
  if constexpr (translated)
    s->trans_line = 0;
  unsigned ok;
  if constexpr (L)
    ok = Byte ? LoadSub<false, false>(s, instr, address) : LoadWord(s, instr, address);
  else
    ok = Store<Byte ? STORE_BYTE : STORE_WORD>(s, instr, address);
  if constexpr (translated)
    s->trans_line = (s->mode & 3) ? 1 : 0;
  if constexpr (P) {
    if (W && ok)
      WriteNotR15(s, rn, address);
  } else {
    if constexpr (!L)
      off = offset();
    if (ok)
      WriteNotR15(s, rn, U ? base + off : base - off);
  }
}

// Halfword and signed transfers.  Kind: 0 STRH, 1 LDRH, 2 LDRSB, 3 LDRSH.
template <unsigned B> void ExecHalf(Emcor_State *s, ARMword instr, unsigned kind) {
  constexpr bool P = B & 0x10, U = B & 0x08, W = B & 0x02;
  const unsigned rn = (instr >> 16) & 0xF;
  const ARMword base = BaseValue(s, rn);
  ARMword off = kind != 0 ? GetLS7RHS(s, instr) : 0;
  if (kind == 0 && P)
    off = GetLS7RHS(s, instr);
  const ARMword address = P ? (U ? base + off : base - off) : base;
  unsigned ok;
  switch (kind) {
  case 0: ok = Store<STORE_HALF>(s, instr, address); break;
  case 1: ok = LoadSub<true, false>(s, instr, address); break;
  case 2: ok = LoadSub<false, true>(s, instr, address); break;
  default: ok = LoadSub<true, true>(s, instr, address); break;
  }
  if constexpr (P) {
    if (W && ok)
      WriteNotR15(s, rn, address);
  } else {
    if (kind == 0)
      off = GetLS7RHS(s, instr);
    if (ok)
      WriteNotR15(s, rn, U ? base + off : base - off);
  }
}

void HandleDouble(Emcor_State *s, ARMword instr, bool load) {
  const unsigned rn = (instr >> 16) & 0xF, rd = (instr >> 12) & 0xF;
  const bool P = Bit(instr, 24), U = Bit(instr, 23), W = Bit(instr, 21);
  SBusStep(s);
  if (W && !P) {
    Emcor_UndefInstr(s, instr);
    return;
  }
  if ((rd & 1) || (load && rd == 14) || (!load && rn == 15)) {
    Emcor_UndefInstr(s, instr);
    return;
  }
  const ARMword base = s->reg[rn];
  const ARMword off = GetLS7RHS(s, instr);
  const ARMword sum = U ? base + off : base - off;
  const ARMword address = P ? sum : base;
  if (address & 7) {
    Emcor_UndefInstr(s, instr);
    return;
  }
  const bool writeback = !P || W;
  if (writeback && (rn == rd || rn == rd + 1)) {
    Emcor_UndefInstr(s, instr);
    return;
  }
  if (load) {
    ARMword first = Emcor_LoadWordN(s, address);
    ARMword second = Emcor_LoadWordN(s, address + 4);
    if (s->aborted) {
      Emcor_Abort(s, 0x10);
      return;
    }
    Emcor_Icycles(s, 2, 0);
    s->reg[rd] = first;
    s->reg[rd + 1] = second;
  } else {
    Emcor_StoreWordN(s, address, s->reg[rd]);
    Emcor_StoreWordN(s, address + 4, s->reg[rd + 1]);
    if (s->aborted) {
      Emcor_Abort(s, 0x10);
      return;
    }
  }
  if (writeback)
    WriteNotR15(s, rn, sum);
}

void XScaleDouble(Emcor_State *s, ARMword instr) {
  const unsigned rn = (instr >> 16) & 0xF, rd = (instr >> 12) & 0xF;
  const ARMword off = GetLS7RHS(s, instr);
  const ARMword base = BaseValue(s, rn);
  const ARMword sum = Bit(instr, 23) ? base + off : base - off;
  const ARMword address = Bit(instr, 24) ? sum : base;
  if (instr & (1u << 12)) {
    Emcor_UndefInstr(s, instr);
    return;
  }
  if (address & 7) {
    Emcor_Abort(s, 0x10);
    return;
  }
  if (((instr >> 4) & 0xF) == 0xD) {
    s->reg[rd] = Emcor_LoadWordN(s, address);
    WriteNotR15(s, rd + 1, Emcor_LoadWordN(s, address + 4));
  } else {
    Emcor_StoreWordN(s, address, s->reg[rd]);
    Emcor_StoreWordN(s, address + 4, s->reg[rd + 1]);
  }
  if ((instr & 0x01200000) != 0x01000000)
    WriteNotR15(s, rn, sum);
}

void Swap(Emcor_State *s, ARMword instr, bool byte) {
  const unsigned rn = (instr >> 16) & 0xF, rd = (instr >> 12) & 0xF;
  const ARMword address = BaseValue(s, rn);
  SBusStep(s);
  ARMword v;
  if (AddressFails(s, address, true)) {
    // Two reads instead of the swap; the first read's value is kept.
    if (byte) {
      v = Emcor_LoadByte(s, address);
      Emcor_LoadByte(s, address);
    } else {
      v = Emcor_LoadWordN(s, address);
      Emcor_LoadWordN(s, address);
    }
  } else if (byte) {
    v = Emcor_SwapByte(s, address, s->reg[instr & 0xF]);
  } else {
    v = Emcor_SwapWord(s, address, s->reg[instr & 0xF]);
    if (address & 3)
      v = Emcor_Align(s, address, v);
  }
  WriteNotR15(s, rd, v);
  if (s->abort_line || s->aborted)
    Emcor_Abort(s, AbortVector(s));
}

// Block transfers.
inline void BlockAbortCheck(Emcor_State *s, ARMword address) {
  if (s->abort_line && !s->aborted) {
    XScale_set_fsr_far(s, 1, address);
    s->aborted = 0x10;
  }
}

void StoreRegs(Emcor_State *s, ARMword list, ARMword address, bool first_done_wb, unsigned rn, ARMword wb,
               bool W) {
  unsigned r = __builtin_ctz(list);
  Emcor_StoreWordN(s, address, RegOperand(s, r));
  BlockAbortCheck(s, address);
  if (first_done_wb && W && rn != 15)
    s->reg[rn] = wb;
  for (ARMword rest = list & (list - 1); rest != 0; rest &= rest - 1) {
    address += 4;
    Emcor_StoreWordS(s, address, RegOperand(s, __builtin_ctz(rest)));
    BlockAbortCheck(s, address);
  }
}

// A block store whose start address fails a 26-bit check reads instead:
// one non-sequential read, then one sequential read per further register.
void StoreRegsChecked(Emcor_State *s, ARMword list, ARMword address, bool first_done_wb, unsigned rn, ARMword wb,
                      bool W) {
  if (!AddressFails(s, address, true)) {
    StoreRegs(s, list, address, first_done_wb, rn, wb, W);
    return;
  }
  Emcor_LoadWordN(s, address);
  if (first_done_wb && W && rn != 15)
    s->reg[rn] = wb;
  for (ARMword rest = list & (list - 1); rest != 0; rest &= rest - 1) {
    address += 4;
    Emcor_LoadWordS(s, address);
  }
}

void LoadRegs(Emcor_State *s, ARMword list, ARMword address) {
  AddressFails(s, address, false);
  bool first = true;
  for (ARMword rest = list; rest != 0; rest &= rest - 1) {
    const unsigned r = __builtin_ctz(rest);
    ARMword v = first ? Emcor_LoadWordN(s, address) : Emcor_LoadWordS(s, address);
    first = false;
    BlockAbortCheck(s, address);
    if (!s->abort_line && !s->aborted)
      s->reg[r] = v;
    address += 4;
  }
}

// The start of every block load: the sequential bus step, then the base
// write-back, which a loaded base register overrides.
bool StartLoad(Emcor_State *s, ARMword list, unsigned rn, bool W, ARMword wb) {
  if (list == 0)
    return false;
  SBusStep(s);
  if (W && rn != 15)
    s->reg[rn] = wb;
  return true;
}

// The end of every block load: one internal cycle, and after an abort the
// base takes its write-back value again before the exception.
void FinishLoad(Emcor_State *s, bool W, unsigned rn, ARMword wb) {
  Emcor_Icycles(s, 1, 0);
  if (s->aborted) {
    if (W && rn != 15)
      s->reg[rn] = wb;
    Emcor_Abort(s, AbortVector(s));
  }
}

void StoreMult(Emcor_State *s, ARMword instr, ARMword address, ARMword wb) {
  const ARMword list = instr & 0xFFFF;
  if (list == 0)
    return;
  if (!s->t_flag)
    NSBusStep(s);
  StoreRegsChecked(s, list, address, true, (instr >> 16) & 0xF, wb, Bit(instr, 21));
  if (s->aborted)
    Emcor_Abort(s, AbortVector(s));
}

void LoadMult(Emcor_State *s, ARMword instr, ARMword address, ARMword wb) {
  const ARMword list = instr & 0xFFFF;
  const unsigned rn = (instr >> 16) & 0xF;
  const bool W = Bit(instr, 21);
  if (!StartLoad(s, list, rn, W, wb))
    return;
  LoadRegs(s, list, address);
  if ((list & 0x8000) && !s->aborted)
    WriteR15Branch(s, kMode26 ? s->reg[15] & kPC26 : s->reg[15]);
  FinishLoad(s, W, rn, wb);
}

void StoreSMult(Emcor_State *s, ARMword instr, ARMword address, ARMword wb) {
  const ARMword list = instr & 0xFFFF;
  const unsigned rn = (instr >> 16) & 0xF;
  if (list == 0)
    return;
  NSBusStep(s);
  if (s->bank != USERBANK)
    Emcor_SwitchMode(s, s->mode, USER26MODE);
  StoreRegsChecked(s, list, address, false, rn, wb, false);
  if (s->mode != USER26MODE && s->mode != USER32MODE)
    Emcor_SwitchMode(s, USER26MODE, s->mode);
  if (Bit(instr, 21) && rn != 15)
    s->reg[rn] = wb;
  if (s->aborted)
    Emcor_Abort(s, AbortVector(s));
}

void LoadSMult(Emcor_State *s, ARMword instr, ARMword address, ARMword wb) {
  const ARMword list = instr & 0xFFFF;
  const unsigned rn = (instr >> 16) & 0xF;
  const bool W = Bit(instr, 21);
  if (!StartLoad(s, list, rn, W, wb))
    return;
  const bool pc_in = list & 0x8000;
  if (!pc_in && s->bank != USERBANK)
    Emcor_SwitchMode(s, s->mode, USER26MODE);
  LoadRegs(s, list, address);
  if (pc_in) {
    if (kMode26 && !s->aborted) {
      if (s->mode != USER26MODE && s->mode != USER32MODE)
        Emcor_R15Altered(s);
      else
        SetNZCV(s, s->reg[15]);
      s->next_instr |= 4;
    } else if (!s->aborted) {
      if (s->mode != USER26MODE && s->mode != USER32MODE) {
        s->cpsr = Emcor_GetSPSR(s, s->mode);
        Emcor_CPSRAltered(s);
      }
      WriteR15(s, s->reg[15]);
    }
  } else if (s->mode != USER26MODE && s->mode != USER32MODE) {
    Emcor_SwitchMode(s, USER26MODE, s->mode);
  }
  FinishLoad(s, W, rn, wb);
}

template <unsigned B> void ExecBlock(Emcor_State *s, ARMword instr) {
  constexpr bool P = B & 0x10, U = B & 0x08, S = B & 0x04, L = B & 0x01;
  const ARMword base = s->reg[(instr >> 16) & 0xF];
  const ARMword size = Emcor_BitList[instr & 0xFF] + Emcor_BitList[(instr >> 8) & 0xFF];
  ARMword start, wb;
  if constexpr (U) {
    start = P ? base + 4 : base;
    wb = base + size;
  } else {
    start = P ? base - size : base - size + 4;
    wb = base - size;
  }
  if constexpr (L)
    (S ? LoadSMult : LoadMult)(s, instr, start, wb);
  else
    (S ? StoreSMult : StoreMult)(s, instr, start, wb);
}

// Status-register moves.
ARMword MrsCPSR(Emcor_State *s) {
  return (s->n_flag << 31) | (s->z_flag << 30) | (s->c_flag << 29) | (s->v_flag << 28) | (s->s_flag << 27) |
         (s->if_flags << 6) | s->mode;
}

inline ARMword MsrOperand(Emcor_State *s, ARMword instr) {
  return (instr & 0xFF0) == 0 ? s->reg[instr & 0xF] : GetDPRegRHS(s, instr);
}

// The XScale accumulator and multiply-accumulate instructions refuse
// coprocessors that the access register has not enabled.
bool XScaleAccessDenied(Emcor_State *s, ARMword instr) {
  unsigned cp = (instr >> 8) & 0xF;
  return cp <= 13 && s->has_xscale && ((read_cp15_reg(15, 0, 1) >> cp) & 1) == 0;
}

bool MarMra(Emcor_State *s, ARMword instr, bool mra) {
  const unsigned lo = (instr >> 12) & 0xF, hi = (instr >> 16) & 0xF;
  if (lo == 15 || hi == 15 || XScaleAccessDenied(s, instr) || !s->has_xscale || (instr & 0xFFF) != 0)
    return false;
  if (mra) {
    s->reg[lo] = static_cast<ARMword>(s->accumulator);
    s->reg[hi] = SignExtend8(static_cast<ARMword>(s->accumulator >> 32));
  } else {
    s->accumulator = (static_cast<uint64_t>(s->reg[hi]) << 32) | s->reg[lo];
  }
  return true;
}

bool XScaleMia(Emcor_State *s, ARMword instr) {
  if (((instr >> 4) & 0xFF) != 0x01)
    return false;
  const ARMword rm = s->reg[instr & 0xF], rs = s->reg[(instr >> 12) & 0xF];
  switch ((instr >> 18) & 3) {
  case 0:
    if ((instr >> 16) & 3)
      return false;
    s->accumulator += static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(rm)) *
                                            static_cast<int32_t>(rs));
    return true;
  case 2:
    if ((instr >> 16) & 3)
      return false;
    s->accumulator += static_cast<uint64_t>(static_cast<int64_t>(Half(rm, true) * Half(rs, true)));
    s->accumulator += static_cast<uint64_t>(static_cast<int64_t>(Half(rm, false) * Half(rs, false)));
    return true;
  case 3:
    s->accumulator +=
        static_cast<uint64_t>(static_cast<int64_t>(Half(rm, Bit(instr, 17)) * Half(rs, Bit(instr, 16))));
    return true;
  default:
    return false;
  }
}

void Breakpoint(Emcor_State *s, ARMword pc) {
  if (SWI_vector_installed == 0) {
    Emcor_OSHandleSWI(s, 0x180000);
    s->next_instr = 8;
  } else {
    XScale_set_fsr_far(s, 0x400, pc);
    if (XScale_debug_moe(s, 12))
      s->next_instr = 8;
  }
}

// Bits 27:20 = 0x00 to 0x03 (MUL, MLA) and 0x08 to 0x0F (long multiplies):
// bit 22 signed, bit 21 accumulate, bit 20 set flags.
template <unsigned B> void ExecMultiply(Emcor_State *s, ARMword instr) {
  constexpr bool accumulate = B & 2, flags = B & 1, is_signed = B & 4;
  if constexpr (B < 0x04)
    MulShort<accumulate, flags>(s, instr);
  else if constexpr (accumulate)
    Emcor_Icycles(s, MultiplyAdd64(s, instr, is_signed, flags), 0);
  else
    Emcor_Icycles(s, Multiply64(s, instr, is_signed, flags), 0);
}

// Words with bits 7:4 = 1001 that are neither a multiply nor SWP or SWPB:
// on ARMv6 these are UMAAL and the exclusive loads and stores, which are
// not modelled.  Taken as the data-processing words they resemble they
// would compute a wrong value without a word said.
template <unsigned B> constexpr bool V6SyncSpace(ARMword w) {
  if ((w & 0xF0) != 0x90)
    return false;
  if constexpr (B < 0x04 || (B >= 0x08 && B <= 0x0F))
    return false;
  else if constexpr (B == 0x10 || B == 0x14)
    return (w & 0xF00) != 0;
  else
    return B < 0x20;
}

bool TryDouble(Emcor_State *s, ARMword instr, ARMword H) {
  if (H != 0xD && H != 0xF)
    return false;
  HandleDouble(s, instr, H == 0xD);
  return true;
}

// Bits 27:20 = 0x00 to 0x1F, where the extension encodings come before the
// data-processing operation.
template <unsigned B> void ExecLow(Emcor_State *s, ARMword instr, ARMword pc) {
  const ARMword H = (instr >> 4) & 0xF, M = (instr >> 4) & 0xFF;
  if constexpr (!kMode26) {
    if (V6SyncSpace<B>(instr) && s->has_v6) {
      if (!handle_v6_insn(s, instr))
        Emcor_UndefInstr(s, instr);
      return;
    }
  }
  constexpr bool L = B & 1;
  constexpr bool immform = B & 0x04;
  if constexpr (L) {
    // Halfword and signed loads.
    bool shape = immform ? (H & 9) == 9 : (M & 0xF9) == 0x09;
    if (shape && ((instr >> 5) & 3) != 0) {
      ExecHalf<B>(s, instr, (instr >> 5) & 3);
      return;
    }
    if constexpr (B <= 0x0F && B != 0x05 && B != 0x07) {
      if (H == 9) {
        ExecMultiply<B>(s, instr);
        return;
      }
    }
    ExecDP<B>(s, instr);
    return;
  } else {
    const bool hstore = immform ? H == 0xB : M == 0x0B;
    const unsigned rd = (instr >> 12) & 0xF;
    if constexpr (B >= 0x10 && B <= 0x16) {
      // The miscellaneous space: compares without S.
      if constexpr (B == 0x10) {
        if (s->has_v5e) {
          if ((instr & 0x90) == 0x80) {
            WriteNotR15(s, (instr >> 16) & 0xF, [&] {
              ARMword a = s->reg[rd];
              ARMword p = static_cast<ARMword>(Half(s->reg[instr & 0xF], Bit(instr, 5)) *
                                               Half(s->reg[(instr >> 8) & 0xF], Bit(instr, 6)));
              ARMword r = a + p;
              if (AddOverflow(a, p, r))
                s->s_flag = 1;
              return r;
            }());
            return;
          }
          if (M == 0x05) {
            WriteNotR15(s, rd, SatAdd(s, s->reg[instr & 0xF], s->reg[(instr >> 16) & 0xF]));
            return;
          }
        }
      } else if constexpr (B == 0x12) {
        if (s->has_v5 && H == 3) {
          ARMword link = s->t_flag ? (pc + 2) | 1 : pc + 4;
          WriteR15Branch(s, s->reg[instr & 0xF]);
          s->reg[14] = link;
          return;
        }
        if (s->has_v5e) {
          if ((instr & 0x90) == 0x80 && !Bit(instr, 5)) {
            int64_t p = static_cast<int64_t>(static_cast<int32_t>(s->reg[instr & 0xF])) *
                        Half(s->reg[(instr >> 8) & 0xF], Bit(instr, 6));
            ARMword v = static_cast<ARMword>(static_cast<uint64_t>(p) >> 16);
            ARMword a = s->reg[rd];
            ARMword r = a + v;
            if (AddOverflow(a, v, r))
              s->s_flag = 1;
            WriteNotR15(s, (instr >> 16) & 0xF, r);
            return;
          }
          if ((instr & 0x90) == 0x80 && Bit(instr, 5) && rd == 0) {
            int64_t p = static_cast<int64_t>(static_cast<int32_t>(s->reg[instr & 0xF])) *
                        Half(s->reg[(instr >> 8) & 0xF], Bit(instr, 6));
            WriteNotR15(s, (instr >> 16) & 0xF, static_cast<ARMword>(static_cast<uint64_t>(p) >> 16));
            return;
          }
          if (M == 0x05) {
            WriteNotR15(s, rd, SatSub(s, s->reg[instr & 0xF], s->reg[(instr >> 16) & 0xF]));
            return;
          }
        }
      } else if constexpr (B == 0x14) {
        if (s->has_v5e) {
          if ((instr & 0x90) == 0x80) {
            const unsigned hi = (instr >> 16) & 0xF;
            uint64_t acc = (static_cast<uint64_t>(s->reg[hi]) << 32) | s->reg[rd];
            acc += static_cast<uint64_t>(static_cast<int64_t>(Half(s->reg[instr & 0xF], Bit(instr, 5)) *
                                                              Half(s->reg[(instr >> 8) & 0xF], Bit(instr, 6))));
            WriteNotR15(s, rd, static_cast<ARMword>(acc));
            WriteNotR15(s, hi, static_cast<ARMword>(acc >> 32));
            return;
          }
          if (M == 0x05) {
            ARMword d = SatAdd(s, s->reg[(instr >> 16) & 0xF], s->reg[(instr >> 16) & 0xF]);
            WriteNotR15(s, rd, SatAdd(s, s->reg[instr & 0xF], d));
            return;
          }
        }
      } else if constexpr (B == 0x16) {
        if (s->has_v5e) {
          if ((instr & 0x90) == 0x80 && rd == 0) {
            WriteNotR15(s, (instr >> 16) & 0xF,
                        static_cast<ARMword>(Half(s->reg[instr & 0xF], Bit(instr, 5)) *
                                             Half(s->reg[(instr >> 8) & 0xF], Bit(instr, 6))));
            return;
          }
          if (M == 0x05) {
            ARMword d = SatAdd(s, s->reg[(instr >> 16) & 0xF], s->reg[(instr >> 16) & 0xF]);
            WriteNotR15(s, rd, SatSub(s, s->reg[instr & 0xF], d));
            return;
          }
        }
        if (s->has_v5 && M == 0xF1 && ((instr >> 16) & 0xF) == 0xF) {
          ARMword v = s->reg[instr & 0xF];
          WriteNotR15(s, rd, v ? __builtin_clz(v) : 32);
          return;
        }
      }
      if (hstore) {
        ExecHalf<B>(s, instr, 0);
        return;
      }
      if constexpr (B == 0x12) {
        if ((instr & 0x0FFFFFF0) == 0x012FFF10) {
          WriteR15Branch(s, s->reg[instr & 0xF]);
          return;
        }
      }
      if (TryDouble(s, instr, H))
        return;
      if constexpr (B == 0x10 || B == 0x14) {
        if (M == 0x09) {
          Swap(s, instr, B == 0x14);
          return;
        }
        if ((instr & 0xFFF) == 0 && ((instr >> 16) & 0xF) == 0xF)
          WriteNotR15(s, rd, B == 0x10 ? MrsCPSR(s) : Emcor_GetSPSR(s, s->mode));
      } else if constexpr (B == 0x12) {
        if (s->has_v5 && H == 7) {
          Breakpoint(s, pc);
          return;
        }
        if (rd == 15)
          Emcor_FixCPSR(s, instr, MsrOperand(s, instr) & ~0x20u);
      } else {
        if (rd == 15)
          Emcor_FixSPSR(s, instr, MsrOperand(s, instr));
      }
      return;
    } else {
      if (hstore) {
        ExecHalf<B>(s, instr, 0);
        return;
      }
      if constexpr (B != 0x02 && B != 0x0A && B != 0x0E && B != 0x06) {
        if (TryDouble(s, instr, H))
          return;
      }
      if constexpr (B <= 0x0E && B != 0x04 && B != 0x06) {
        if (H == 9) {
          ExecMultiply<B>(s, instr);
          return;
        }
      }
      ExecDP<B>(s, instr);
    }
  }
}

template <unsigned B> EMCOR_HOT void ExecImmDP(Emcor_State *s, ARMword instr) {
  if constexpr (B == 0x30 || B == 0x34) {
    return;
  } else if constexpr (B == 0x32) {
    if (((instr >> 12) & 0xF) == 0xF)
      Emcor_FixCPSR(s, instr, Emcor_ImmedTable[instr & 0xFFF]);
  } else if constexpr (B == 0x36) {
    if (((instr >> 12) & 0xF) == 0xF)
      Emcor_FixSPSR(s, instr, Emcor_ImmedTable[instr & 0xFFF]);
  } else {
    ExecDP<B>(s, instr);
  }
}

// ARMv6 media space, the breakpoint word and undefined encodings.
template <unsigned B> void ExecMedia(Emcor_State *s, ARMword instr) {
  if constexpr (B == 0x7F) {
    if ((instr & 0xFFFFF) == 0xFDEFE) {
      if (!Emcor_OSHandleSWI(s, 0x180000))
        Emcor_Abort(s, 0x08);
      return;
    }
    Emcor_UndefInstr(s, instr);
  } else if constexpr (B == 0x60 || B == 0x64 || B == 0x69 || B == 0x6D || B == 0x71 || B == 0x72 ||
                       B == 0x73 || B == 0x76 || B == 0x77 || B == 0x79 || B == 0x7B || B == 0x7D ||
                       B == 0x7E) {
    Emcor_UndefInstr(s, instr);
  } else {
    if (kMode26 || !s->has_v6 || !handle_v6_insn(s, instr))
      Emcor_UndefInstr(s, instr);
  }
}

template <unsigned B> void ExecCoproTransfer(Emcor_State *s, ARMword instr) {
  if constexpr (B == 0xC4 || B == 0xC5) {
    if (s->has_v5) {
      if (!MarMra(s, instr, B == 0xC5))
        Emcor_UndefInstr(s, instr);
      return;
    }
  }
  constexpr bool P = B & 0x10, U = B & 0x08, W = B & 0x02, L = B & 0x01;
  const ARMword base = BaseValue(s, (instr >> 16) & 0xF);
  const ARMword off = (instr & 0xFF) * 4;
  ARMword address;
  if constexpr (P) {
    address = U ? base + off : base - off;
    if (W)
      s->base = address;
  } else {
    address = base;
    if (W)
      s->base = U ? base + off : base - off;
  }
  if constexpr (L)
    Emcor_LDC(s, instr, address);
  else
    Emcor_STC(s, instr, address);
}

template <unsigned B> void ExecCopro(Emcor_State *s, ARMword instr) {
  if constexpr (B == 0xE2) {
    if (s->has_xscale) {
      if (XScaleAccessDenied(s, instr)) {
        Emcor_UndefInstr(s, instr);
        return;
      }
      if (XScaleMia(s, instr))
        return;
    }
  }
  const unsigned rd = (instr >> 12) & 0xF;
  if ((instr & 0x10) == 0) {
    Emcor_CDP(s, instr);
  } else if constexpr ((B & 1) == 0) {
    Emcor_MCR(s, instr, rd == 15 ? (kMode26 ? Image26(s, s->reg[15] + isize) : s->reg[15] + isize) : s->reg[rd]);
  } else {
    ARMword v = Emcor_MRC(s, instr);
    if (rd == 15) {
      s->n_flag = v >> 31;
      s->z_flag = (v >> 30) & 1;
      s->c_flag = (v >> 29) & 1;
      s->v_flag = (v >> 28) & 1;
    } else {
      s->reg[rd] = v;
    }
  }
}

template <unsigned B> EMCOR_HOT void Exec(Emcor_State *s, ARMword instr, ARMword pc) {
  if constexpr (B >= 0xC0) {
    // Only coprocessor 0 and 1 words of the transfer, data and SWI spaces
    // can be iWMMXt; test that here so other words skip the call.
    if (s->has_xscale && s->has_iwmmxt && (instr & 0xE00) == 0 && Emcor_HandleIwmmxt(s, instr))
      return;
  }
  if constexpr (B < 0x20) {
    // Every extension encoding outside the miscellaneous space has bits 7
    // and 4 set; without them the word is a data-processing operation.
    if constexpr (B < 0x10 || B > 0x17 || (B & 1)) {
      if ((instr & 0x90) != 0x90) {
        ExecDP<B>(s, instr);
        return;
      }
    }
    // XScale doubleword transfers: bit 20 clear and bits 7:4 1101 or 1111.
    if constexpr ((B & 1) == 0) {
      if ((instr & 0xD0) == 0xD0 && s->has_xscale) {
        XScaleDouble(s, instr);
        return;
      }
    }
    ExecLow<B>(s, instr, pc);
  } else if constexpr (B < 0x40) {
    ExecImmDP<B>(s, instr);
  } else if constexpr (B < 0x60) {
    ExecWordByte<B>(s, instr);
  } else if constexpr (B < 0x80) {
    if (instr & 0x10)
      ExecMedia<B>(s, instr);
    else
      ExecWordByte<B>(s, instr);
  } else if constexpr (B < 0xA0) {
    ExecBlock<B>(s, instr);
  } else if constexpr (B < 0xC0) {
    if constexpr (B >= 0xB0)
      s->reg[14] = kMode26 ? (pc + 4) | (Image26(s, 0) & ~kPC26) : pc + 4;
    s->reg[15] += static_cast<ARMword>(static_cast<int32_t>(instr << 8) >> 6);
    s->next_instr |= 4;
  } else if constexpr (B < 0xE0) {
    ExecCoproTransfer<B>(s, instr);
  } else if constexpr (B < 0xF0) {
    ExecCopro<B>(s, instr);
  } else {
    if (!Emcor_OSHandleSWI(s, instr & 0xFFFFFF))
      Emcor_Abort(s, 0x08);
  }
}

// XScale clock counter and instruction breakpoints, for instructions whose
// condition field is not AL.
void XScaleDebugStep(Emcor_State *s, ARMword pc) {
  ARMword cr0;
  if (s->cp_read[14] != nullptr && s->cp_read[14](s, 0, &cr0) && (cr0 & 1)) {
    uint64_t now = Emcor_Time(s);
    uint64_t delta = now - s->cp14_last_time;
    s->cp14_last_time = now;
    bool overflow = false;
    uint64_t ticks;
    bool count = true;
    if (cr0 & 8) {
      s->cp14_ccd_count = s->cp14_ccd_count == -1 ? static_cast<int64_t>(delta)
                                                  : s->cp14_ccd_count + static_cast<int64_t>(delta);
      if (s->cp14_ccd_count < 64) {
        count = false;
        ticks = 0;
      } else {
        ticks = static_cast<uint64_t>(s->cp14_ccd_count) / 64;
        s->cp14_ccd_count %= 64;
      }
    } else {
      s->cp14_ccd_count = -1;
      ticks = delta;
    }
    if (count) {
      cr0 |= 1u << 10;
      s->cp_write[14](s, 0, cr0);
      ARMword counter;
      if (s->cp_read[14](s, 1, &counter)) {
        uint64_t sum = static_cast<uint64_t>(counter) + ticks;
        if (sum > 0xFFFFFFFFu)
          overflow = true;
        s->cp_write[14](s, 1, static_cast<ARMword>(sum));
      }
      if (overflow && (cr0 & (1u << 6))) {
        ARMword cr8;
        if (s->cp_read[13] != nullptr && s->cp_read[13](s, 8, &cr8) && (cr8 & 1))
          Emcor_Abort(s, 0x1C);
        else
          Emcor_Abort(s, 0x18);
      }
    }
  }
  if (((pc | 3) == (read_cp15_reg(14, 0, 8) | 2) || (pc | 3) == (read_cp15_reg(14, 0, 9) | 2)) &&
      XScale_debug_moe(s, 4))
    Emcor_OSHandleSWI(s, 0x180000);
}

// Instructions after which the quiet-state test must be made again: the
// coprocessor and SWI spaces (coprocessor models schedule events, raise
// interrupt lines and switch the XScale checks on), the media space, BKPT,
// MSR to CPSR from an immediate (which can set the T bit) and compares
// with destination 15, which restore CPSR from SPSR.
template <unsigned B> constexpr bool Unsettles(ARMword w) {
  if constexpr (B >= 0xC0 || B == 0x32)
    return true;
  else if constexpr (B >= 0x60 && B < 0x80)
    return (w & 0x10) != 0;
  else if constexpr (B < 0x20) {
    // The ARMv6 words of the multiply space may enter the undefined vector.
    if (V6SyncSpace<B>(w))
      return true;
    if constexpr (B == 0x12)
      return ((w >> 4) & 0xF) == 7;
    else if constexpr (B >= 0x11 && B <= 0x17 && (B & 1))
      return ((w >> 12) & 0xF) == 15;
    else
      return false;
  } else if constexpr (B >= 0x31 && B <= 0x37 && (B & 1))
    return ((w >> 12) & 0xF) == 15;
  else
    return false;
}

#define X1(b)                                                                                                  \
  case (b):                                                                                                    \
    Exec<(b)>(s, w, pc);                                                                                       \
    break;
// The quiet ARM loop takes B and BL itself: R15 is written only if the
// loop is left before the refill.
#define Q1(b)                                                                                                  \
  case (b):                                                                                                    \
    if constexpr (!Thumb && (b) >= 0xA0 && (b) < 0xC0) {                                                       \
      if constexpr ((b) >= 0xB0)                                                                               \
        s->reg[14] = kMode26 ? (pc + 4) | (Image26(s, 0) & ~kPC26) : pc + 4;                                   \
      target = s->reg[15] + static_cast<ARMword>(static_cast<int32_t>(w << 8) >> 6);                           \
      goto branched;                                                                                           \
    } else {                                                                                                   \
      Exec<(b)>(s, w, pc);                                                                                     \
      if (Unsettles<(b)>(w))                                                                                   \
        goto settle;                                                                                           \
    }                                                                                                          \
    break;
// The Thumb dispatch: cases by the top byte, and a transfer format sent
// to the routine of its ARM word.
#define T2(b) case (b): case (b) + 1:
#define T4(b) T2(b) T2((b) + 2)
#define T8(b) T4(b) T4((b) + 4)
#define TEXEC(B)                                                                                               \
  w = Emcor_ThumbWord(tinstr);                                                                                 \
  Exec<(B)>(s, w, pc);                                                                                         \
  if (Unsettles<(B)>(w))                                                                                       \
    goto settle;                                                                                               \
  goto done;
// The low register in bits n+2..n of the Thumb instruction.
#define TREG(n) s->reg[(tinstr >> (n)) & 7]
#define X4(X, b) X(b) X((b) + 1) X((b) + 2) X((b) + 3)
#define X16(X, b) X4(X, b) X4(X, (b) + 4) X4(X, (b) + 8) X4(X, (b) + 12)
#define X64(X, b) X16(X, b) X16(X, (b) + 16) X16(X, (b) + 32) X16(X, (b) + 48)
// The same with the value as two hex digits, for names made from it:
// X(hh) for hh from H0 0 up; X256H covers 00 to FF.
#define XH16(X, h) X(h##0) X(h##1) X(h##2) X(h##3) X(h##4) X(h##5) X(h##6) X(h##7) \
  X(h##8) X(h##9) X(h##A) X(h##B) X(h##C) X(h##D) X(h##E) X(h##F)
#define X64H(X, a, b, c, d) XH16(X, a) XH16(X, b) XH16(X, c) XH16(X, d)
#define X256H(X) X64H(X, 0, 1, 2, 3) X64H(X, 4, 5, 6, 7) X64H(X, 8, 9, A, B) X64H(X, C, D, E, F)

// Instruction fetches read through the last page used while no XScale
// check can change an access; pages stay put once made.
struct FetchCache {
  ARMword index = ~0u;
  const ARMword *page = nullptr;
};

inline __attribute__((always_inline)) ARMword Fetch(Emcor_State *s, FetchCache &c, ARMword &wild, ARMword at,
                                                     ARMword size) {
  if ((at >> 16) == c.index && !s->xscale_memacc_live) {
    const ARMword i = (at >> 2) & (MEM_PAGE_WORDS - 1);
    if (size == 4 || (at & 2) == 0)
      return c.page[i];
    if (i + 1 < MEM_PAGE_WORDS)
      return s->big_endian ? (c.page[i + 1] >> 16) | (c.page[i] << 16) : (c.page[i + 1] << 16) | (c.page[i] >> 16);
  }
  ARMword w = Emcor_ReLoadInstr(s, at, size);
  // A page never written has no memory of its own yet; a store may make
  // one at any time, so only real pages are kept.
  c.page = s->mem_pages[at >> 16];
  c.index = c.page != nullptr ? at >> 16 : ~0u;
  if (c.page == nullptr && wild == ~0u)
    wild = at;
  return w;
}

// Execution has reached a page that nothing ever stored into: the program
// has run away (a call of data, a wild pointer, a file that was never
// linked), and would otherwise run on over the zeros of the whole address
// space.  The run stops there, before the word, as a prefetch abort.
__attribute__((noinline, cold)) void Runaway(Emcor_State *s, ARMword pc) {
  Emcor_HostPrintf("sim: exception: Prefetch abort at 0x%08x: no code there.  Stopping.\n",
                   pc & (s->t_flag ? ~1u : ~3u));
  s->end_condition = 4;
  s->emulate = EMU_STOP;
  s->reg[15] = pc;
  s->next_instr |= 4;
}

// True while the loop may take its quiet path: no event or interrupt line
// pending, neither XScale access checks nor the XScale debug step live, and
// in Thumb state a little-endian target.  Only the 32-bit build has the
// quiet path.
inline bool Quiet(const Emcor_State *s) {
  return !kMode26 && (s->event_count | s->exception | s->xscale_memacc_live | s->xscale_debug_live) == 0 &&
         !(s->t_flag && s->big_endian);
}

// The loop's pipeline: the address and word of the instruction in the
// execute stage, the decoded and the loaded word.
struct Pipeline {
  ARMword pc, instr, decoded, loaded;
  // The address of the first word in the pipeline that was fetched from a
  // page never written, or ~0: the run stops before executing it.
  ARMword wild = ~0u;
};

// Notes a fetch at `at` from a page never written, unless an earlier one
// is already noted.  (clang takes its calls, all from templates and
// always inlined, for no use at all and warns; the mark quiets that.)
[[maybe_unused]] EMCOR_HOT void NoteWild(const Emcor_State *s, ARMword &wild, ARMword at) {
  if (__builtin_expect(!Emcor_PageWritten(s, at), 0) && wild == ~0u)
    wild = at;
}

// How the quiet loop hands back to the full one: at the start of a pass
// (the full loop advances the pipeline), with the advanced instruction
// still to execute, or after an instruction, at the end-of-instruction
// step.  Between the engines only: on in the other state's engine, at R15
// (the refill counted).
enum QuietExit { QUIET_ADVANCE, QUIET_EXECUTE, QUIET_DONE, QUIET_CROSS };

// Condition 1111 (ARMv5 and later): whether the word goes on to the
// dispatch; the other cases are done here.
bool CondNever(Emcor_State *s, ARMword w, ARMword pc) {
  if (!s->has_v5)
    return false;
  if (((w >> 25) & 7) == 5) {
    s->reg[14] = pc + 4;
    ARMword target = pc + 8 + static_cast<ARMword>(static_cast<int32_t>(w << 8) >> 6) + ((w >> 24) & 1) * 2;
    WriteR15Branch(s, target + 1);
    return false;
  }
  if ((w & 0xFC70F000) == 0xF450F000)
    return false;
  if ((w & 0xFE500F00) != 0xFC100100 && (w & 0xFE500F00) != 0xFC000100) {
    Emcor_UndefInstr(s, w);
    if (s->has_xscale && s->xscale_debug_live)
      XScaleDebugStep(s, pc);
    return false;
  }
  if (s->has_xscale && s->xscale_debug_live)
    XScaleDebugStep(s, pc);
  return true;
}

constexpr bool kLittleHost = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// A store made by an execution engine, which keeps R15 only where it is
// read: Emcor_CodeWrite reads it, so it is set (to `r15`) for that.
[[maybe_unused]] EMCOR_HOT void EngineCodeCheck(Emcor_State *s, ARMword a, ARMword r15) {
  if (__builtin_expect(s->code_map[a >> CODE_GRAIN_SHIFT], 0) && Emcor_MayMeetCode(s, a, r15)) {
    s->reg[15] = r15;
    Emcor_CodeWrite(s, a);
  }
}

// Notes the store grain of `a`, whose host word is `p`, for the engines'
// next store there (see Emcor_State::store_grains): `a` past the first
// 4 KB, in a grain without decoded code.
[[maybe_unused]] inline void EngineSetGrain(Emcor_State *s, ARMword a, ARMword *p) {
  s->store_grains[a >> CODE_GRAIN_SHIFT] = p - ((a >> 2) & ((1u << (CODE_GRAIN_SHIFT - 2)) - 1));
}
// The same, if it qualifies (no XScale check may be live).
[[maybe_unused]] EMCOR_HOT void EngineNoteGrain(Emcor_State *s, ARMword a, ARMword *p) {
  const ARMword g = a >> CODE_GRAIN_SHIFT;
  if (g != 0 && !s->code_map[g])
    EngineSetGrain(s, a, p);
}

// The two words from `at` on, which the pipeline of a store a run in
// host code holds has fetched (see Emcor_CodeWrite), count as code: a
// store into them leaves its run, whichever run makes it.
[[maybe_unused]] void EngineMarkWindow(Emcor_State *s, ARMword at) {
  Emcor_MarkCode(s, at);
  Emcor_MarkCode(s, at + 4);
}

// The host word for an engine's store at `a` the long way: the vector note,
// the code check (R15 set to `r15` for it), the page made; the grain is
// noted for the next store if it qualifies.
[[maybe_unused]] __attribute__((noinline)) ARMword *EngineStoreSlow(Emcor_State *s, ARMword a, ARMword r15) {
  if (__builtin_expect(a == 8, 0))
    SWI_vector_installed = 1;
  EngineCodeCheck(s, a, r15);
  ARMword *const p = Emcor_WordPtr(s, a, 1);
  EngineNoteGrain(s, a, p);
  return p;
}

// The host word for an engine's store at `a`; `quick` is true when it came
// from the store grains, so that nothing decoded can have been hit.
[[maybe_unused]] inline __attribute__((always_inline)) ARMword *EngineStorePtr(Emcor_State *s, ARMword a, ARMword r15,
                                                                               bool &quick) {
  ARMword *const g = s->store_grains[a >> CODE_GRAIN_SHIFT];
  quick = g != nullptr;
  if (__builtin_expect(quick, 1))
    return reinterpret_cast<ARMword *>(reinterpret_cast<unsigned char *>(g) + (a & ((1u << CODE_GRAIN_SHIFT) - 4)));
  return EngineStoreSlow(s, a, r15);
}
// The same for a byte store on a little-endian host: the host byte of
// `a`, with `lane` the byte lane's exclusive or for the target's order.
[[maybe_unused]] inline __attribute__((always_inline)) unsigned char *EngineStoreByte(Emcor_State *s, ARMword a,
                                                                                     unsigned lane, ARMword r15,
                                                                                     bool &quick) {
  ARMword *const g = s->store_grains[a >> CODE_GRAIN_SHIFT];
  quick = g != nullptr;
  if (__builtin_expect(quick, 1))
    return reinterpret_cast<unsigned char *>(g) + ((a ^ lane) & ((1u << CODE_GRAIN_SHIFT) - 1));
  return reinterpret_cast<unsigned char *>(EngineStoreSlow(s, a, r15)) + ((a & 3) ^ lane);
}

#ifndef EMCOR_MODE26
// The execution engine of the quiet ARM state: each instruction word is
// decoded once into an operation (a kind, chosen by bits 27:20, the
// condition and the operands, and the word itself) kept in a per-page
// table, and runs from there by one jump on the kind, without pipeline
// words and without taking the word apart again.  Every kind does what one
// pass of the quiet loop does for its word: the same counters, the same
// R15, the same exits.  The pipeline's words are rebuilt from memory when
// the engine hands back; a store into the two words the pipeline would
// hold (see Emcor_CodeWrite) ends the run with the words as they were.
enum : uint16_t {
  K_GEN = 0,      // + bits 27:20: any word, condition AL
  K_GENC = 256,   // the same under another condition
  K_DP = 512,     // + bits 27:20 (below 0x40): plain data processing, AL
  K_DPC = 576,    // the same under another condition
  K_B = 640,
  K_BC,
  K_BL,
  K_BLC,
  K_COND_NEVER, // condition 1111: the full loop decides
  K_DECODE,     // not decoded yet, or overwritten since
  K_PAGE_END,   // one past the last word of a page: on into the next
  // + (operation << 4 | S << 3 | form): plain data processing, condition
  // AL, with its operands taken out (EngineFastDP).
  K_FDP,
  // + bits 27:20 - 0x40: a word or byte transfer, condition AL, with an
  // immediate or unshifted register offset, neither R15 nor a translated
  // form (EngineFastLS).
  K_FLS = K_FDP + 256,
  // + the condition (0 to 13): B under another condition.
  K_BCOND = K_FLS + 64,
  // + the condition (0 to 13): a K_FDP operation (`then`) under another
  // condition.
  K_CFDP = K_BCOND + 14,
  // BX of a register other than R15, condition AL.
  K_BX = K_CFDP + 14,
  // + bits 27:20 - 0x60: as K_FLS, the register offset shifted left by 1
  // to 31.
  K_FLSS,
  // + bits 27:20 - 0x40: a word load into R15 (a return or a jump through
  // a table), condition AL, base and offset registers other than R15; a
  // register offset may be shifted left by an immediate.
  K_LDPC = K_FLSS + 32,
  // + (operation << 3 | S << 2 | shift type): data processing with a
  // register shifted by a register, condition AL (under another one, as
  // the `then` of a K_CFDP), none of the registers R15 (EngineShiftDP).
  K_SDP = K_LDPC + 64,
  // + bits 27:20 (0x00 to 0x0F): MUL, MLA and the long multiplies, none of
  // the registers R15 nor a destination overlapping another
  // (EngineMultiply); conditions as K_SDP.
  K_MUL = K_SDP + 128,
  // + bits 27:20 - 0x80: LDM and STM without the S bit, the base not R15,
  // the list not empty and, for STM, without R15 (EngineBlock); LDM with
  // R15 in the list as K_LDMPC; conditions as K_SDP.
  K_LDM = K_MUL + 16,
  K_LDMPC = K_LDM + 32,
  // + (bits 24:20 << 2 | bits 6:5): STRH, LDRH, LDRSB and LDRSH with an
  // immediate or register offset, neither Rd, Rn nor Rm R15
  // (EngineHalfLS); conditions as K_SDP.
  K_LSH = K_LDMPC + 32,
  // + (form * 14 + the condition): CMP of a register and an immediate
  // (form 0) or of two registers (1), or SUBS of an immediate (2),
  // condition AL, followed in the same page by B under the condition (0
  // to 13), which is the next operation; both run here, the condition
  // taken from the operands.  A store into the branch drops this too.
  K_CMPB = K_LSH + 128,
  // BLX of a register other than R15 (ARMv5 and later), conditions as
  // K_SDP; BLX of an immediate, the Thumb address in imm.
  K_BLX = K_CMPB + 3 * 14,
  K_BLXI,
  K_ENGINE_KINDS,
  // Not a kind but the code of the first operation of a run made into host
  // code (`run`, over `run_len` operations); the operation keeps its kind.
  K_RUN = K_ENGINE_KINDS,
};
// The kinds of Thumb operations (little-endian targets only): the
// formats the quiet Thumb loop makes itself, and the ARM word of the rest.
enum : uint16_t {
  TK_ARM = 0,                  // + bits 27:20 of the ARM word (in imm)
  TK_SHIFT = 256,              // + LSL, LSR, ASR by an immediate
  TK_ADDSUB = TK_SHIFT + 3,    // + (SUB | immediate << 1)
  TK_IMM8 = TK_ADDSUB + 4,     // + MOV, CMP, ADD, SUB
  TK_ALU = TK_IMM8 + 4,        // + bits 9:6, where ThumbAluHere
  // The same from TK_SHIFT on, where the flags the instruction sets are
  // all set again before anything reads them.
  TK_NO_FLAGS = TK_ALU + 16,
  TK_LDR_PC = TK_NO_FLAGS + 27, // the address in imm
  TK_LS_REG = TK_LDR_PC + 1,   // + STR, STRB, LDR, LDRB (bits 11:10)
  TK_LS_IMM = TK_LS_REG + 4,   // + STR, LDR, STRB, LDRB (bits 12:11)
  TK_LS_SP = TK_LS_IMM + 4,    // + STR, LDR
  TK_PUSH = TK_LS_SP + 2,      // + with LR
  TK_POP = TK_PUSH + 2,        // + with PC
  TK_B = TK_POP + 2,
  TK_BCOND,                    // the condition in rd
  TK_BL,                       // a BL pair (prefix and suffix)
  TK_DECODER,                  // what only the Thumb decoder makes
  TK_DECODE,                   // not decoded yet, or overwritten since
  TK_PAGE_END,
  TK_BCC,                      // + the condition: B under it (0 to 13)
  TK_LSH_REG = TK_BCC + 14,    // + STRH, LDRSB, LDRH, LDRSH (bits 11:10)
  TK_LSH_IMM = TK_LSH_REG + 4, // + STRH, LDRH (the offset in imm)
  TK_BX = TK_LSH_IMM + 2,      // of a register other than R15 (in rm)
  // Register forms that leave the flags alone: Rd = Rn + imm (the SP
  // additions, and ADD of R15 with its value in imm), Rd = imm (ADR, and
  // MOV of R15), Rd += Rm and Rd = Rm of the high-register format.
  TK_ADDI,
  TK_MOVI,
  TK_ADDR,
  TK_MOVR,
  // ADD R15, Rm (a jump through a table): a taken branch to the
  // instruction's address plus 4 (in imm) plus Rm, Rm not R15; MOV R15,
  // Rm too, with 0 in imm.
  TK_ADDPC,
  // + the condition (0 to 13): CMP of a register and an immediate, or of
  // two registers (as TK_IMM8 + 1 and TK_ALU + 0xA), followed in the same
  // page by B under the condition, which is the next operation; both run
  // here, the condition taken from the comparison's operands.
  TK_CMPI_BCC,
  TK_CMPR_BCC = TK_CMPI_BCC + 14,
  // The same for SUB of an 8-bit immediate, of a 3-bit one and of a
  // register (as TK_IMM8 + 3, TK_ADDSUB + 3 and TK_ADDSUB + 1).
  TK_SUBI_BCC = TK_CMPR_BCC + 14,
  TK_SUB3_BCC = TK_SUBI_BCC + 14,
  TK_SUBR_BCC = TK_SUB3_BCC + 14,
  // As TK_LDR_PC where the page of the word is made (pages stay put once
  // made): a load of the host word in `word`.
  TK_LDR_LIT = TK_SUBR_BCC + 14,
  // + LSL, LSR, ASR, ROR by a register (Rd in rd, Rs in rn), on the
  // flags' record.
  TK_SHIFTR,
  // A jump through a table of halfword offsets, as made of four
  // instructions: LSLS Ri, Rx, #1; LDRH Ro, [Rt, Ri]; LSLS Ro, Ro, #1;
  // ADD R15, Ro (Ri in rd, Rx in rn, Rt in rm, Ro in shift, the ADD's
  // address plus 4 in imm).
  TK_HTABLE = TK_SHIFTR + 4,
  // Into ARM code: BX PC (the ARM address in imm); BLX of a register
  // other than R15 (ARMv5 and later, in rm); the BLX pair, a BL prefix and
  // a BLX suffix (the ARM address in imm).
  TK_BXPC,
  TK_BLXR,
  TK_BLX,
  // STMIA and LDMIA Rb! of a list that is not empty (Rb in rn, the
  // registers in `regs` and their count in shift, the ARM word in imm for
  // the long way).
  TK_STMIA,
  TK_LDMIA,
  // + the count less one (0 to 7): PUSH and POP of 1 to 8 registers (the
  // registers in `regs`, in order, PC aside; the bytes in shift, the ARM
  // word in imm for the long way); + the count of the others (0 to 8):
  // POP with PC.
  TK_PUSHN,
  TK_POPN = TK_PUSHN + 8,
  TK_POPPC = TK_POPN + 8,
  TK_THUMB_KINDS = TK_POPPC + 9,
  // Not a kind but the code of the first operation of a run made into host
  // code (`run`, over `run_len` operations); the operation keeps its kind.
  TK_RUN = TK_THUMB_KINDS,
};
struct EngineOp {
  ARMword raw; // the word as decoded
  ARMword pc;  // its address
  uint16_t kind;
  uint8_t rd, rn, rm, shift;
  uint16_t then; // of a K_CFDP: the kind run when the condition passes
  ARMword imm;
  uint16_t run_len; // of the first operation of a run in host code: how many it covers
  // Of a Thumb operation: the bytes from its address that its decode
  // read (its halfword; the BL pair's and a comparison paired with its
  // branch the next, the table's jump the three after, the look ahead at
  // the flags as far as it went), which a store into changes it.
  uint8_t rests;
  union {
    emcor::RunCode run;    // of the first operation of such a run
    EngineOp *target;      // of a branch
    const ARMword *word;   // of TK_LDR_LIT: the host word it reads
    const void *then_code; // of a K_CFDP: the code of `then`
    uint8_t regs[8];       // of a TK_PUSHN, TK_POPN, TK_POPPC, TK_STMIA or TK_LDMIA
  };
  // Of an ARM operation: the engine's code for its kind, set wherever the
  // kind is (EngineSetKind), so that the next operation is one jump away.
  const void *code = nullptr;
};

// The operand forms of K_FDP: an immediate without and with a rotation
// (which gives logical operations their carry), a register, a register
// shifted left, right, arithmetically right or rotated by 1 to 31.
enum { FDP_IMM, FDP_IMM_ROT, FDP_REG, FDP_LSL, FDP_LSR, FDP_ASR, FDP_ROR, FDP_NONE };

// As ExecWordByte for the words K_FLS covers, from the operands taken out,
// without the bus step of a store (the engine makes it).  No transfer
// aborts within the engine: only the coprocessor transfers set `aborted`,
// and they end its run; the refill that follows clears it.
// The engine counts the transfers' cycles itself (see ENGINE_FLS);
// `lane` is the byte lane's exclusive or for the target's byte order,
// which no operation within a run can change.
// True when a store went through the store grains (and a load always).
// The address of a transfer the engine makes, and the base after it.
struct EngineAddress {
  ARMword address, after;
};
template <unsigned B, bool Shifted>
inline __attribute__((always_inline)) EngineAddress EngineLSAddress(const Emcor_State *s, const EngineOp *op) {
  constexpr bool P = B & 0x10, U = B & 0x08, Reg = B & 0x20;
  const ARMword base = s->reg[op->rn];
  const ARMword off = !Reg ? op->imm : Shifted ? s->reg[op->rm] << op->shift : s->reg[op->rm];
  const ARMword after = U ? base + off : base - off;
  return {P ? after : base, after};
}

template <unsigned B, bool Shifted = false>
EMCOR_HOT bool EngineFastLS(Emcor_State *s, const EngineOp *op, unsigned lane) {
  constexpr bool P = B & 0x10, Byte = B & 0x04, W = B & 0x02, L = B & 0x01;
  const unsigned rn = op->rn, rd = op->rd;
  const auto [address, after] = EngineLSAddress<B, Shifted>(s, op);
  if constexpr (L) {
    ARMword v;
    if constexpr (Byte && kLittleHost)
      v = *Emcor_ReadPtr(s, address ^ lane);
    else if constexpr (Byte)
      v = (*Emcor_WordPtr(s, address, 0) >> Emcor_ByteShift(s, address)) & 0xFF;
    else if (__builtin_expect(address & 3, 0))
      v = Emcor_Align(s, address, *Emcor_WordPtr(s, address, 0));
    else
      __builtin_memcpy(&v, Emcor_ReadPtr(s, address), 4);
    s->reg[rd] = v;
    if (rd != rn && (!P || W))
      s->reg[rn] = after;
    return true;
  } else {
    const ARMword v = s->reg[rd];
    bool quick;
    if constexpr (Byte && kLittleHost) {
      *EngineStoreByte(s, address, lane, op->pc + 8, quick) = static_cast<unsigned char>(v);
    } else if constexpr (!Byte) {
      *EngineStorePtr(s, address, op->pc + 8, quick) = v;
    } else {
      ARMword *const p = EngineStorePtr(s, address, op->pc + 8, quick);
      const unsigned sh = Emcor_ByteShift(s, address);
      *p = (*p & ~(0xFFu << sh)) | ((v & 0xFF) << sh);
    }
    if (!P || W)
      s->reg[rn] = after;
    return quick;
  }
}

// As ExecHalf for the words K_LSH covers (K: bits 24:20 << 2 | bits 6:5),
// from the operands taken out, without the bus step of a store, as
// EngineFastLS: a halfword lane ignores bit 0 of the address, as the
// memory's halfword accesses do.
template <unsigned K> EMCOR_HOT bool EngineHalfLS(Emcor_State *s, const EngineOp *op, unsigned lane) {
  constexpr unsigned B = K >> 2, kind = K & 3;
  constexpr bool P = B & 0x10, W = B & 0x02, L = B & 0x01;
  const unsigned rn = op->rn, rd = op->rd;
  // The word transfers' address, with the immediate form as their
  // unshifted register one is not.
  const auto [address, after] = EngineLSAddress<(B & 0x18) | (B & 0x04 ? 0 : 0x20), false>(s, op);
  if constexpr (!L) {
    bool quick;
    ARMword *const p = EngineStorePtr(s, address, op->pc + 8, quick);
    if constexpr (kLittleHost) {
      const uint16_t h = static_cast<uint16_t>(s->reg[rd]);
      __builtin_memcpy(reinterpret_cast<unsigned char *>(p) + ((address & 2) ^ (lane & 2)), &h, 2);
    } else {
      const unsigned sh = Emcor_HalfShift(s, address);
      *p = (*p & ~(0xFFFFu << sh)) | ((s->reg[rd] & 0xFFFF) << sh);
    }
    if (!P || W)
      s->reg[rn] = after;
    return quick;
  }
  ARMword v;
  if constexpr (kLittleHost) {
    if constexpr (kind == 2) {
      v = static_cast<ARMword>(static_cast<int32_t>(static_cast<signed char>(*Emcor_ReadPtr(s, address ^ lane))));
    } else {
      uint16_t h;
      __builtin_memcpy(&h, Emcor_ReadPtr(s, (address & ~1u) ^ (lane & 2)), 2);
      v = kind == 1 ? h : static_cast<ARMword>(static_cast<int32_t>(static_cast<int16_t>(h)));
    }
  } else if constexpr (kind == 2) {
    v = SignExtend8((*Emcor_WordPtr(s, address, 0) >> Emcor_ByteShift(s, address)) & 0xFF);
  } else {
    v = (*Emcor_WordPtr(s, address, 0) >> Emcor_HalfShift(s, address)) & 0xFFFF;
    if constexpr (kind == 3)
      v = SignExtend16(v);
  }
  // A loaded base is the value loaded.
  if (rd != rn && (!P || W))
    s->reg[rn] = after;
  s->reg[rd] = v;
  return true;
}

// The condition C (0 to 13) on the flags that A - B sets.
template <unsigned C> inline __attribute__((always_inline)) bool CmpCondPasses(ARMword a, ARMword b) {
  const int32_t sa = static_cast<int32_t>(a), sb = static_cast<int32_t>(b);
  if constexpr (C == 0 || C == 1)
    return (C == 0) == (a == b);
  if constexpr (C == 2 || C == 3)
    return (C == 2) == (a >= b);
  if constexpr (C == 4 || C == 5)
    return (C == 4) == (static_cast<int32_t>(a - b) < 0);
  if constexpr (C == 6 || C == 7)
    return (C == 6) == SubOverflow(a, b, a - b);
  if constexpr (C == 8 || C == 9)
    return (C == 8) == (a > b);
  if constexpr (C == 10 || C == 11)
    return (C == 10) == (sa >= sb);
  return (C == 12) == (sa > sb);
}

// As ExecDP for the words PlainDP accepts, from the operands taken out.
template <unsigned K> EMCOR_HOT void EngineFastDP(Emcor_State *s, const EngineOp *op) {
  constexpr unsigned opc = K >> 4, form = K & 7;
  constexpr bool S = (K >> 3) & 1;
  constexpr bool logical = opc == 0 || opc == 1 || opc == 8 || opc == 9 || opc >= 12;
  ARMword rhs;
  if constexpr (form == FDP_IMM) {
    rhs = op->imm;
  } else if constexpr (form == FDP_IMM_ROT) {
    rhs = op->imm;
    if constexpr (S && logical)
      s->c_flag = rhs >> 31;
  } else if constexpr (form == FDP_REG) {
    rhs = s->reg[op->rm];
  } else if constexpr (form == FDP_LSL) {
    const ARMword v = s->reg[op->rm];
    if constexpr (S && logical)
      s->c_flag = (v >> (32 - op->shift)) & 1;
    rhs = v << op->shift;
  } else {
    const ARMword v = s->reg[op->rm];
    const unsigned n = op->shift;
    if constexpr (S && logical)
      s->c_flag = (v >> (n - 1)) & 1;
    if constexpr (form == FDP_LSR)
      rhs = v >> n;
    else if constexpr (form == FDP_ASR)
      rhs = static_cast<ARMword>(static_cast<int32_t>(v) >> n);
    else
      rhs = (v >> n) | (v << (32 - n));
  }
  const ARMword lhs = s->reg[op->rn];
  ARMword &rd = s->reg[op->rd];
  if constexpr (!S) {
    rd = DPResult<opc>(s, lhs, rhs);
  } else {
    const ARMword r = DPSetFlags<opc>(s, lhs, rhs);
    if constexpr (opc < 8 || opc > 11)
      rd = r;
  }
}
// As ExecDP with a register shifted by a register (GetDPRegRHS and
// GetDPSRegRHS), from the operands taken out (Rs in `shift`): the shift
// reads the bottom byte of Rs, and costs the internal cycle of
// RegShiftStep; the engine counts the rest as one sequential cycle.
template <unsigned K> EMCOR_HOT void EngineShiftDP(Emcor_State *s, const EngineOp *op) {
  constexpr unsigned opc = K >> 3, type = K & 3;
  constexpr bool S = (K >> 2) & 1;
  constexpr bool logical = opc == 0 || opc == 1 || opc == 8 || opc == 9 || opc >= 12;
  const ARMword v = s->reg[op->rm];
  const ARMword rhs = ShiftByRegister<type, S && logical>(s, v, s->reg[op->shift] & 0xFF);
  s->num_i_cycles++;
  const ARMword lhs = s->reg[op->rn];
  const ARMword r = S ? DPSetFlags<opc>(s, lhs, rhs) : DPResult<opc>(s, lhs, rhs);
  if constexpr (!S || opc < 8 || opc > 11)
    s->reg[op->rd] = r;
}

// As ExecMultiply, from the operands taken out: Rd (RdHi) in `rd`, Rn
// (RdLo) in `rn`, Rs in `shift`.  The internal cycles end early by the
// size of Rs for MUL and MLA, of Rm for the long ones, one more for an
// accumulation.
template <unsigned B> EMCOR_HOT void EngineMultiply(Emcor_State *s, const EngineOp *op) {
  constexpr bool A = B & 2, S = B & 1, Signed = B & 4;
  ARMword m = s->reg[op->rm], r = s->reg[op->shift];
  if constexpr (B < 0x08) {
    const ARMword v = m * r + (A ? s->reg[op->rn] : 0);
    if constexpr (S)
      Emcor_NegZero(s, v);
    s->reg[op->rd] = v;
    s->num_i_cycles += Emcor_MultTable[HighBit(r)];
  } else {
    bool negative = false;
    if constexpr (Signed) {
      negative = ((m ^ r) >> 31) != 0;
      m = m >> 31 ? -m : m;
      r = r >> 31 ? -r : r;
    }
    uint64_t p = static_cast<uint64_t>(m) * r;
    if (negative)
      p = ~p + 1;
    if constexpr (A)
      p += static_cast<uint64_t>(s->reg[op->rd]) << 32 | s->reg[op->rn];
    const ARMword lo = static_cast<ARMword>(p), hi = static_cast<ARMword>(p >> 32);
    s->reg[op->rn] = lo;
    s->reg[op->rd] = hi;
    if constexpr (S)
      Emcor_NegZero(s, hi | (lo >> 16) | (lo & 0xFFFF));
    if (Signed && (m >> 31))
      m = ~m;
    s->num_i_cycles += (m < (1u << 8) ? 3 : m < (1u << 16) ? 4 : m < (1u << 24) ? 5 : 6) + A;
  }
}

// As ExecBlock for the words K_LDM and K_LDMPC cover, from the list (in
// `imm`) and its size (in `shift`); the engine counts the first word's
// cycles as those of a load or store, this the sequential ones of the
// rest.  Memory is plain RAM here, and no transfer aborts (see
// EngineFastLS).  A load writes the base back first, so that a loaded base
// wins; a store after its first word, so that a later stored base is the
// new one.  A load into R15 leaves R15 alone and answers the word loaded
// into it (PC), with the non-sequential and internal cycles of the load
// that a taken branch does not count; a store answers true when it went
// through the store grains every time.
template <unsigned B, bool PC = false> EMCOR_HOT ARMword EngineBlock(Emcor_State *s, const EngineOp *op) {
  constexpr bool P = B & 0x10, U = B & 0x08, W = B & 0x02, L = B & 0x01;
  const ARMword base = s->reg[op->rn], size = 4 * ARMword{op->shift};
  ARMword a = U ? (P ? base + 4 : base) : (P ? base - size : base - size + 4);
  const ARMword wb = U ? base + size : base - size;
  ARMword list = op->imm;
  s->num_s_cycles += op->shift - 1u;
  // The last word's address: a block within one page (a store, within
  // one store grain) goes through one pointer.
  const ARMword last = a + size - 4;
  if constexpr (L) {
    if constexpr (W)
      s->reg[op->rn] = wb;
    if (__builtin_expect(((a ^ last) >> 16) == 0, 1)) {
      const ARMword *p = Emcor_WordPtr(s, a, 0);
      for (list &= 0x7FFF; list != 0; list &= list - 1)
        s->reg[__builtin_ctz(list)] = *p++;
      if constexpr (!PC)
        return 0;
      s->num_n_cycles++;
      s->num_i_cycles++;
      return *p;
    }
    for (list &= 0x7FFF; list != 0; list &= list - 1, a += 4)
      s->reg[__builtin_ctz(list)] = *Emcor_WordPtr(s, a, 0);
    if constexpr (!PC)
      return 0;
    s->num_n_cycles++;
    s->num_i_cycles++;
    return *Emcor_WordPtr(s, a, 0);
  } else {
    // A store grain holds no decoded code, so no word of the block can hit
    // any (nor the pipeline's words): no check per word.
    ARMword *p = s->store_grains[a >> CODE_GRAIN_SHIFT];
    if (__builtin_expect(p != nullptr && ((a ^ last) >> CODE_GRAIN_SHIFT) == 0, 1)) {
      p += (a >> 2) & ((1u << (CODE_GRAIN_SHIFT - 2)) - 1);
      *p++ = s->reg[__builtin_ctz(list)];
      if constexpr (W)
        s->reg[op->rn] = wb;
      for (list &= list - 1; list != 0; list &= list - 1)
        *p++ = s->reg[__builtin_ctz(list)];
      return true;
    }
    const ARMword r15 = op->pc + 8;
    bool quick, all_quick;
    *EngineStorePtr(s, a, r15, all_quick) = s->reg[__builtin_ctz(list)];
    if constexpr (W)
      s->reg[op->rn] = wb;
    for (list &= list - 1; list != 0; list &= list - 1) {
      a += 4;
      *EngineStorePtr(s, a, r15, quick) = s->reg[__builtin_ctz(list)];
      all_quick &= quick;
    }
    return all_quick;
  }
}

// The word an LDM with R15 in its list loads into R15, looked at before
// anything is done (a word into Thumb code goes the long way).
template <unsigned B> inline __attribute__((always_inline)) ARMword EngineBlockPC(Emcor_State *s, const EngineOp *op) {
  constexpr bool P = B & 0x10, U = B & 0x08;
  const ARMword base = s->reg[op->rn];
  return *Emcor_WordPtr(s, U ? (P ? base + 4 * ARMword{op->shift} : base + 4 * ARMword{op->shift} - 4)
                             : (P ? base - 4 : base), 0);
}

constexpr unsigned kEngineOps = MEM_PAGE_WORDS + 1;
// How many branches the engines take between tests for a stop from the
// host.
constexpr unsigned kStopTests = 256;
// How many halfwords the Thumb decoder looks ahead for what becomes of the
// flags an instruction sets: a store into any of them drops the operations
// that looked at it.
constexpr unsigned kFlagsLookahead = 6;

} // namespace

struct Emcor_Engine {
  EngineOp *pages[MEM_PAGE_COUNT];
  // The Thumb operations, one per halfword.
  EngineOp *thumb_pages[MEM_PAGE_COUNT];
  bool running, thumb;
  // The size of the pages above; past the budget they are dropped at the
  // next start of an engine.
  size_t decoded_bytes;
  // A store hit the pipeline's words; they were these before it.
  bool window_hit;
  ARMword window_decoded, window_loaded;
  // Runs of operations made into host code (null until the first, or where
  // the host cannot), and the branch targets decoded since the last
  // decode that may start runs of their own.
  emcor::RunTranslator *translator;
  bool translator_tried;
  // The state's flat mapping of memory, for the translator.
  const unsigned char *flat;
  unsigned targets_pending;
  EngineOp *targets[64];
  // The same for the Thumb operations.
  unsigned thumb_targets_pending;
  EngineOp *thumb_targets[64];
  // The ARM runs that hold copies of operations from beyond their own
  // words (after a branch they go through), by the 256 bytes of code
  // copied from (see kCopyLineShift), with the addresses [from, to) the
  // copy rests on: a store there drops them (made on first use).
  struct Copy {
    EngineOp *head;
    emcor::RunCode code;
    ARMword from, to;
  };
  std::unordered_map<ARMword, std::vector<Copy>> *copies;
  // An engine went on in the other one at a jump's target (not where a
  // run left in the other state), which is then a branch target.
  bool cross_target;
  // What a run answers where it jumps into ARM or Thumb code at an
  // operation without a run of its own (in `target`): the code of the
  // engine of that state makes it a branch target and goes on there.
  EngineOp arm_note, thumb_note;
  // The same for the Thumb runs, by the 256 bytes of code whose halfwords
  // the operations copied rest on (see Emcor_CodeWrite).
  std::unordered_map<ARMword, std::vector<Copy>> *thumb_copies;
  // The 4 KB of code that stores keep changing (see EngineWritten): how
  // many stores in a row changed decoded code there, and when the last
  // did, in stop_tests (made on first use).
  struct Written {
    uint64_t last;
    unsigned changes;
  };
  std::unordered_map<ARMword, Written> *written;
  // The first operations of runs not made where such code is, to be
  // made once the stores there stop (see EngineRetryRuns).
  struct Refused {
    EngineOp *head;
    bool thumb;
  };
  Refused refused[32];
  unsigned nrefused;
  // Runs made into host code, and runs that stores into their code
  // dropped; the stop tests that came to nothing (one every kStopTests
  // branches taken), which time EngineWritten.
  uint64_t runs_made, runs_dropped, stop_tests;
  // How many times the engines entered runs in host code.
  uint64_t runs_entered;
};

ARMword Emcor_EngineEnabled = 1;
ARMword Emcor_TranslateEnabled = 1;
size_t Emcor_TranslateRoom = size_t{32} << 20;
ARMword Emcor_WrittenChanges = 16;
uint64_t Emcor_WrittenGap = 4096;
size_t Emcor_EngineBudget = size_t{256} << 20;

size_t Emcor_EngineDecodedBytes(const Emcor_State *s) {
  return s->engine != nullptr ? s->engine->decoded_bytes : 0;
}
uint64_t Emcor_EngineRunsMade(const Emcor_State *s) { return s->engine != nullptr ? s->engine->runs_made : 0; }
uint64_t Emcor_EngineRunsDropped(const Emcor_State *s) { return s->engine != nullptr ? s->engine->runs_dropped : 0; }
uint64_t Emcor_EngineRunsEntered(const Emcor_State *s) { return s->engine != nullptr ? s->engine->runs_entered : 0; }

namespace {

// The runs that hold copies are found by the 256 bytes the copies rest on
// (a copy is at most a run's length), so that a store into data beside
// code meets only the copies near it.
constexpr unsigned kCopyLineShift = 8;

// Code that stores keep changing is not made into runs: each store would
// drop them and the next pass make them again, a translation for every
// few instructions run.  A 4 KB of code is so written once
// Emcor_WrittenChanges stores have changed its decoded code, each within
// Emcor_WrittenGap stop tests of the one before (kStopTests branches
// each), and until as many go by without such a store; its runs are made
// then (see EngineRetryRuns).  Meanwhile no run holds its code (see
// EngineWrote), so that a store there changes only the operations it
// meets.

// Whether the code at `a` is so written.
bool EngineWritten(const Emcor_Engine *e, ARMword a) {
  if (e->written == nullptr)
    return false;
  const auto it = e->written->find(a >> 12);
  if (it == e->written->end())
    return false;
  const Emcor_Engine::Written &w = it->second;
  return w.changes >= Emcor_WrittenChanges && e->stop_tests - w.last <= Emcor_WrittenGap;
}
// EngineWritten for address after address in code a run is made of: the
// answer for the 4 KB asked about last is kept.
struct WrittenCode {
  const Emcor_Engine *e;
  ARMword grain;
  bool written = false;
  bool operator()(ARMword pc) {
    if (pc >> 12 != grain) {
      grain = pc >> 12;
      written = EngineWritten(e, pc);
    }
    return written;
  }
};
// A run not made at `head` for that, to be made later.
void EngineRefuse(Emcor_Engine *e, EngineOp *head, bool thumb) {
  for (unsigned k = 0; k < e->nrefused; k++)
    if (e->refused[k].head == head)
      return;
  if (e->nrefused < std::size(e->refused))
    e->refused[e->nrefused++] = Emcor_Engine::Refused{head, thumb};
}

// The 32 bits of Thumb code from halfword address `at` of a little-endian
// target, as the Thumb fetch gives them.
ARMword ThumbFetch32(Emcor_State *s, ARMword at) {
  return (at & 2) == 0 ? *Emcor_WordPtr(s, at, 0) : Emcor_ThumbHalfFetch(s, at);
}

// The ARM engine's code for each kind, exported by EngineRun on its start
// (ARM operations are made only within its runs).
const void *const *engine_code;

inline void EngineSetKind(EngineOp *op, unsigned kind) {
  op->kind = static_cast<uint16_t>(kind);
  op->code = engine_code[kind];
}

// After an ARM page's operations, one bit per word: set where a branch of
// the page's code lands, where no run may go on from the word before.
constexpr size_t kTargetBytes = MEM_PAGE_WORDS / 8;
inline uint64_t *EngineTargets(EngineOp *page) { return reinterpret_cast<uint64_t *>(page + kEngineOps); }

EngineOp *EngineNewPage(Emcor_Engine *e, ARMword pc) {
  auto *page = static_cast<EngineOp *>(std::malloc(sizeof(EngineOp) * kEngineOps + kTargetBytes));
  if (page == nullptr) {
    std::fputs("Emcorsim can't allocate its decoded code\n", stderr);
    std::exit(12);
  }
  const ARMword base = pc & ~0xFFFFu;
  for (unsigned i = 0; i < MEM_PAGE_WORDS; i++)
    page[i] = EngineOp{0, base + 4 * i, K_DECODE, 0, 0, 0, 0, 0, 0, 0, 0, {nullptr}, engine_code[K_DECODE]};
  page[MEM_PAGE_WORDS] = EngineOp{0, base + 0x10000, K_PAGE_END, 0, 0, 0, 0, 0, 0, 0, 0, {nullptr}, engine_code[K_PAGE_END]};
  std::memset(EngineTargets(page), 0, kTargetBytes);
  e->pages[pc >> 16] = page;
  e->decoded_bytes += sizeof(EngineOp) * kEngineOps + kTargetBytes;
  return page;
}

EMCOR_HOT EngineOp *EngineLookup(Emcor_Engine *e, ARMword pc) {
  EngineOp *page = e->pages[pc >> 16];
  if (__builtin_expect(page == nullptr, 0))
    page = EngineNewPage(e, pc);
  return page + ((pc >> 2) & (MEM_PAGE_WORDS - 1));
}

// Data processing that changes only registers and flags: an immediate or
// an immediately shifted register operand, neither operand nor the
// destination R15.  The next fetch is then sequential, and no run state
// can change.
bool PlainDP(ARMword w) {
  const unsigned b = (w >> 20) & 0xFF;
  if (((w >> 12) & 0xF) == 15 || ((w >> 16) & 0xF) == 15 || b >= 0x40)
    return false;
  if (b < 0x20)
    return (w & 0x10) == 0 && (w & 0xF) != 15 && !(b >= 0x10 && b <= 0x17 && (b & 1) == 0);
  return b != 0x30 && b != 0x32 && b != 0x34 && b != 0x36;
}

// The kinds from K_SDP on, for the words they cover: true with the
// operation made.
bool EngineDecodeMore(EngineOp *op, ARMword w) {
  const unsigned cond = w >> 28, b = (w >> 20) & 0xFF;
  const unsigned rd = (w >> 12) & 0xF, rn = (w >> 16) & 0xF, rs = (w >> 8) & 0xF, rm = w & 0xF;
  unsigned kind;
  if (b < 0x20 && (w & 0x90) == 0x10 && !(b >= 0x10 && b <= 0x17 && (b & 1) == 0)) {
    // MOV and MVN have no first operand.
    const unsigned opc = (w >> 21) & 0xF;
    if (rd == 15 || rm == 15 || rs == 15 || (rn == 15 && opc != 13 && opc != 15))
      return false;
    kind = K_SDP + (opc << 3 | (b & 1) << 2 | ((w >> 5) & 3));
    op->rd = static_cast<uint8_t>(rd);
    op->rn = static_cast<uint8_t>(rn);
  } else if (b < 0x10 && (b < 0x04 || b >= 0x08) && (w & 0xF0) == 0x90) {
    // Bits 19:16 are Rd (RdHi), bits 15:12 Rn (RdLo).
    if (rn == 15 || rm == 15 || rs == 15 || ((b & 2 || b >= 0x08) && rd == 15))
      return false;
    if (b >= 0x08 && (rn == rd || rn == rm || rd == rm))
      return false;
    kind = K_MUL + b;
    op->rd = static_cast<uint8_t>(rn);
    op->rn = static_cast<uint8_t>(rd);
  } else if (b >= 0x80 && b < 0xA0 && (b & 0x04) == 0 && rn != 15 && (w & 0xFFFF) != 0 &&
             ((b & 1) || (w & 0x8000) == 0)) {
    kind = ((w & 0x8000) ? K_LDMPC : K_LDM) + b - 0x80;
    op->rn = static_cast<uint8_t>(rn);
    op->imm = w & 0xFFFF;
    op->shift = static_cast<uint8_t>(__builtin_popcount(w & 0xFFFF));
    EngineSetKind(op, cond == 0xE ? kind : K_CFDP + cond);
    op->then = static_cast<uint16_t>(kind);
    op->then_code = engine_code[kind];
    return true;
  } else {
    return false;
  }
  op->rm = static_cast<uint8_t>(rm);
  op->shift = static_cast<uint8_t>(rs);
  EngineSetKind(op, cond == 0xE ? kind : K_CFDP + cond);
  op->then = static_cast<uint16_t>(kind);
  op->then_code = engine_code[kind];
  return true;
}

// K_LSH for the words it covers: true with the operation made.
bool EngineDecodeHalf(EngineOp *op, ARMword w) {
  const unsigned cond = w >> 28, b = (w >> 20) & 0xFF, sh = (w >> 5) & 3;
  const unsigned rd = (w >> 12) & 0xF, rn = (w >> 16) & 0xF, rm = w & 0xF;
  // Bits 7 and 4 set, and the register form's bits 11:8 clear; loads of
  // the three kinds, stores of a halfword.
  if (b >= 0x20 || (w & 0x90) != 0x90 || sh == 0 || ((b & 1) == 0 && sh != 1) || rd == 15 || rn == 15)
    return false;
  if ((b & 0x04) == 0 && ((w & 0xF00) != 0 || rm == 15))
    return false;
  const unsigned kind = K_LSH + ((b & 0x1F) << 2 | sh);
  op->rd = static_cast<uint8_t>(rd);
  op->rn = static_cast<uint8_t>(rn);
  op->rm = static_cast<uint8_t>(rm);
  op->imm = ((w >> 4) & 0xF0) | (w & 0xF);
  EngineSetKind(op, cond == 0xE ? kind : K_CFDP + cond);
  op->then = static_cast<uint16_t>(kind);
  op->then_code = engine_code[kind];
  return true;
}

void EngineDecode(Emcor_State *s, EngineOp *op);

// A branch of the page's code lands on `t`: no run goes on into it from
// the word before, and once decoded it may start a run of its own (see
// EngineMakeRuns).
void EngineNoteTarget(Emcor_Engine *e, EngineOp *t) {
  EngineOp *const page = e->pages[t->pc >> 16];
  const unsigned i = (t->pc >> 2) & (MEM_PAGE_WORDS - 1);
  uint64_t &bits = EngineTargets(page)[i >> 6];
  const uint64_t bit = uint64_t{1} << (i & 63);
  if ((bits & bit) == 0 && t->kind != K_DECODE && e->targets_pending < std::size(e->targets))
    e->targets[e->targets_pending++] = t;
  bits |= bit;
}

// A comparison (bits 27:20 in `b`, its operand's form in `form`) that
// K_CMPB covers becomes one with the branch after it, which is made first.
void EngineFuseBranch(Emcor_State *s, EngineOp *op, unsigned b, unsigned form) {
  const unsigned fused = b == 0x35 ? 0 : b == 0x15 && form == FDP_REG ? 1 : b == 0x25 ? 2 : 3;
  if (fused == 3 || (fused != 1 && form != FDP_IMM && form != FDP_IMM_ROT) ||
      ((op->pc >> 2) & (MEM_PAGE_WORDS - 1)) == MEM_PAGE_WORDS - 1)
    return;
  const ARMword w = *Emcor_WordPtr(s, op->pc + 4, 0);
  if ((w & 0x0F000000) != 0x0A000000 || (w >> 28) >= 14)
    return;
  EngineOp *const next = op + 1;
  if (next->kind == K_DECODE)
    EngineDecode(s, next);
  if (next->kind == K_BCOND + (w >> 28))
    EngineSetKind(op, K_CMPB + fused * 14 + (w >> 28));
}

__attribute__((noinline)) void EngineDecode(Emcor_State *s, EngineOp *op) {
  const ARMword w = *Emcor_WordPtr(s, op->pc, 0);
  Emcor_MarkCode(s, op->pc);
  op->raw = w;
  const unsigned cond = w >> 28, b = (w >> 20) & 0xFF;
  const bool al = cond == 0xE;
  if (cond == 0xF && ((w >> 25) & 7) == 5 && s->has_v5) {
    // BLX of an immediate: into Thumb code at the halfword it names.
    EngineSetKind(op, K_BLXI);
    op->imm = op->pc + 8 + static_cast<ARMword>(static_cast<int32_t>(w << 8) >> 6) + ((w >> 24) & 1) * 2;
  } else if (cond == 0xF) {
    EngineSetKind(op, K_COND_NEVER);
  } else if (b >= 0xA0 && b < 0xC0) {
    const unsigned kind = b >= 0xB0 ? (al ? unsigned{K_BL} : unsigned{K_BLC}) : al ? unsigned{K_B} : K_BCOND + cond;
    EngineSetKind(op, kind);
    op->target = EngineLookup(s->engine, op->pc + 8 + static_cast<ARMword>(static_cast<int32_t>(w << 8) >> 6));
    EngineNoteTarget(s->engine, op->target);
  } else if (EngineDecodeMore(op, w)) {
    // a shift by a register, a multiply or a block transfer
  } else if (EngineDecodeHalf(op, w)) {
    // a halfword or signed transfer
  } else if (al && b >= 0x40 && b < 0x80 && (b & 0x12) != 0x02 && (b & 0x05) == 0x01 && ((w >> 12) & 0xF) == 15 &&
             ((w >> 16) & 0xF) != 15 && (b < 0x60 || ((w & 0x70) == 0 && (w & 0xF) != 15))) {
    EngineSetKind(op, K_LDPC + b - 0x40);
    op->rd = 15;
    op->rn = static_cast<uint8_t>((w >> 16) & 0xF);
    op->rm = static_cast<uint8_t>(w & 0xF);
    op->shift = static_cast<uint8_t>((w >> 7) & 0x1F);
    op->imm = w & 0xFFF;
  } else if ((b == 0x24 || b == 0x28) && ((w >> 16) & 0xF) == 15 && ((w >> 12) & 0xF) != 15) {
    // ADD or SUB of R15 and an immediate (the address of a table or of
    // a literal) is the constant it makes: a MOV of it.
    const ARMword here = op->pc + 8, imm = Emcor_ImmedTable[w & 0xFFF];
    const auto fast = static_cast<uint16_t>(K_FDP + (13 << 4 | FDP_IMM));
    EngineSetKind(op, al ? fast : static_cast<uint16_t>(K_CFDP + cond));
    op->then = fast;
    op->then_code = engine_code[fast];
    op->rd = static_cast<uint8_t>((w >> 12) & 0xF);
    op->imm = b == 0x28 ? here + imm : here - imm;
  } else if (b >= 0x40 && b < 0x80 && !((b & 0x12) == 0x02) && ((w >> 12) & 0xF) != 15 &&
             ((w >> 16) & 0xF) != 15 && (b < 0x60 || ((w & 0x70) == 0 && (w & 0xF) != 15))) {
    // A register offset may be shifted left by an immediate.
    const auto fast = static_cast<uint16_t>(b >= 0x60 && (w & 0xF80) != 0 ? K_FLSS + b - 0x60 : K_FLS + b - 0x40);
    EngineSetKind(op, al ? fast : static_cast<uint16_t>(K_CFDP + cond));
    op->then = fast;
    op->then_code = engine_code[fast];
    op->rd = static_cast<uint8_t>((w >> 12) & 0xF);
    op->rn = static_cast<uint8_t>((w >> 16) & 0xF);
    op->rm = static_cast<uint8_t>(w & 0xF);
    op->shift = static_cast<uint8_t>((w >> 7) & 0x1F);
    op->imm = w & 0xFFF;
  } else if (((w & 0x0FFFFFF0) == 0x012FFF10 || ((w & 0x0FFFFFF0) == 0x012FFF30 && s->has_v5)) &&
             (w & 0xF) != 15) {
    // BX and BLX, under a condition as the `then` of a K_CFDP.
    const unsigned kind = (w & 0x20) ? K_BLX : K_BX;
    EngineSetKind(op, al ? kind : K_CFDP + cond);
    op->then = static_cast<uint16_t>(kind);
    op->then_code = engine_code[kind];
    op->rm = static_cast<uint8_t>(w & 0xF);
  } else if (PlainDP(w) || (b < 0x20 && (w & 0xFFF) == 15 && PlainDP(w & ~0xFu))) {
    EngineSetKind(op, (al ? K_DP : K_DPC) + b);
    unsigned form = FDP_NONE;
    if ((w & 0xFFF) == 15 && b < 0x20) {
      // An unshifted R15 operand (MOV LR, PC before a call through a
      // register) is the constant its reading gives.
      form = FDP_IMM;
      op->imm = op->pc + 8;
    } else if (b >= 0x20) {
      form = (w & 0xF00) ? FDP_IMM_ROT : FDP_IMM;
      op->imm = Emcor_ImmedTable[w & 0xFFF];
    } else if ((w & 0xFF0) == 0) {
      form = FDP_REG;
    } else if (((w >> 7) & 0x1F) != 0) {
      // By 0, the right shifts mean by 32 and the rotation RRX.
      form = FDP_LSL + ((w >> 5) & 3);
      op->shift = static_cast<uint8_t>((w >> 7) & 0x1F);
    }
    if (form != FDP_NONE) {
      const auto fast = static_cast<uint16_t>(K_FDP + (((w >> 21) & 0xF) << 4 | ((w >> 20) & 1) << 3 | form));
      EngineSetKind(op, al ? fast : static_cast<uint16_t>(K_CFDP + cond));
      op->then = fast;
      op->then_code = engine_code[fast];
      op->rd = static_cast<uint8_t>((w >> 12) & 0xF);
      op->rn = static_cast<uint8_t>((w >> 16) & 0xF);
      op->rm = static_cast<uint8_t>(w & 0xF);
      if (al)
        EngineFuseBranch(s, op, b, form);
    }
  } else {
    EngineSetKind(op, (al ? K_GEN : K_GENC) + b);
  }
}

// The target of a B or BL, which a run the branch starts holds where the
// target was.
EngineOp *EngineBranchTarget(Emcor_Engine *e, const EngineOp *op) {
  return EngineLookup(e, op->pc + 8 + static_cast<ARMword>(static_cast<int32_t>(op->raw << 8) >> 6));
}

// The run operation of an engine operation, where a run can hold it: data
// processing with its operands taken out (a register shifted by a register
// among them), multiplies, the word, byte, halfword and signed transfers
// and the block transfers the engine makes itself, all under any
// condition, branches (B and BL, B under a condition, a comparison with
// the branch after it) and jumps (BX, a load into R15, LDM with R15 under
// any condition).  Answers how many operations it is (0 where a run
// cannot hold it).
unsigned EngineRunOp(Emcor_Engine *e, const EngineOp *op, emcor::RunOp &r) {
  static_assert(+FDP_IMM == +emcor::RF_IMM && +FDP_IMM_ROT == +emcor::RF_IMM_ROT && +FDP_REG == +emcor::RF_REG &&
                +FDP_LSL == +emcor::RF_LSL && +FDP_ROR == +emcor::RF_ROR);
  unsigned kind = op->kind, cond = 14;
  if (kind >= K_CFDP && kind < K_CFDP + 14) {
    cond = kind - K_CFDP;
    kind = op->then;
  }
  r = emcor::RunOp{};
  r.cond = 14;
  r.rd = op->rd & 15;
  r.rn = op->rn & 15;
  r.rm = op->rm & 15;
  r.shift = op->shift;
  r.imm = op->imm;
  if (kind < K_DP) {
    // Words the engine makes the long way: BX under a condition, MOV R15,
    // Rm under any; a word
    // load into R15 from R15 (a table after the code) or under a
    // condition; a load from an address after the code (R15 plus 8 and an
    // immediate), with no write-back; a word or byte transfer with a
    // register offset shifted right or rotated by an immediate.
    const ARMword w = op->raw, b = (w >> 20) & 0xFF;
    const unsigned rd = (w >> 12) & 0xF, rn = (w >> 16) & 0xF, rm = w & 0xF, type = (w >> 5) & 3;
    const bool reg = b >= 0x60, shifted = reg && ((w >> 7) & 0x1F) != 0;
    r.cond = static_cast<uint8_t>(kind >= K_GENC ? w >> 28 : 14);
    r.rd = static_cast<uint8_t>(rd);
    r.rn = static_cast<uint8_t>(rn);
    r.rm = static_cast<uint8_t>(rm);
    r.shift = static_cast<uint8_t>((w >> 7) & 0x1F);
    r.imm = w & 0xFFF;
    // (MOV R15, Rm stays in ARM state, the address's bits 1:0 cleared.)
    if (((w & 0x0FFFFFF0) == 0x012FFF10 || (w & 0x0FFFFFF0) == 0x01A0F000) && rm != 15) {
      r.kind = emcor::RunOp::JUMP;
      r.arm = (w & 0x0FFFFFF0) == 0x01A0F000;
      r.pages = reinterpret_cast<void *const *>(e->pages);
      r.thumb_pages = reinterpret_cast<void *const *>(e->thumb_pages);
      r.note = &e->thumb_note;
      return emcor::RunTranslator::Accepts(r) ? 1 : 0;
    }
    // (By 0 the right shifts mean by 32, the rotation RRX.)
    if (b < 0x40 || b >= 0x80 || (b & 0x12) == 0x02 || (reg && ((w & 0x10) != 0 || rm == 15)) ||
        (reg && !shifted && type != 0))
      return 0;
    r.pre = b & 0x10;
    r.up = b & 0x08;
    r.byte = b & 0x04;
    r.writeback = b & 0x02;
    r.load = b & 0x01;
    r.offset = static_cast<uint8_t>(!reg ? unsigned{emcor::RO_IMM} : !shifted ? unsigned{emcor::RO_REG} : emcor::RO_SHIFTED + type);
    if (rn == 15) {
      // (R15 is the instruction's address plus 8.)
      r.absolute = true;
      r.rn = 0;
      r.imm = !reg ? (r.up ? op->pc + 8 + r.imm : op->pc + 8 - r.imm) : op->pc + 8;
    }
    if (rd == 15) {
      if (!r.load || r.byte || (reg && shifted && type != 0))
        return 0;
      r.kind = emcor::RunOp::JUMP;
      r.pages = reinterpret_cast<void *const *>(e->pages);
      r.thumb_pages = reinterpret_cast<void *const *>(e->thumb_pages);
      r.note = &e->thumb_note;
      return emcor::RunTranslator::Accepts(r) ? 1 : 0;
    }
    // (The engine makes the rest of the transfers itself.)
    if (!r.absolute && !(shifted && type != 0))
      return 0;
    r.kind = emcor::RunOp::TRANSFER;
    return emcor::RunTranslator::Accepts(r) ? 1 : 0;
  }
  if (cond == 14 && kind >= K_CMPB && kind < K_BLX) {
    const unsigned f = (kind - K_CMPB) / 14;
    r.kind = emcor::RunOp::BRANCH;
    r.compare = static_cast<uint8_t>(f == 0 ? emcor::RC_CMP_IMM : f == 1 ? emcor::RC_CMP_REG : emcor::RC_SUBS_IMM);
    r.cond = static_cast<uint8_t>((kind - K_CMPB) % 14);
    r.target = op[1].target;
    r.branch = const_cast<EngineOp *>(op + 1);
    return emcor::RunTranslator::Accepts(r) ? 2 : 0;
  }
  if ((kind >= K_LDM && kind < K_LDM + 32) || (kind >= K_LDMPC && kind < K_LDMPC + 32)) {
    const unsigned b = kind >= K_LDMPC ? kind - K_LDMPC : kind - K_LDM;
    r.kind = kind >= K_LDMPC ? emcor::RunOp::JUMP : emcor::RunOp::BLOCK;
    r.cond = static_cast<uint8_t>(cond);
    r.pages = reinterpret_cast<void *const *>(e->pages);
    r.thumb_pages = reinterpret_cast<void *const *>(e->thumb_pages);
    r.note = &e->thumb_note;
    r.pre = b & 0x10;
    r.up = b & 0x08;
    r.writeback = b & 0x02;
    r.load = b & 0x01;
    r.list = static_cast<uint16_t>(op->imm);
    r.count = op->shift;
    return emcor::RunTranslator::Accepts(r) ? 1 : 0;
  }
  if (kind == K_BX || kind == K_BLX || kind == K_BLXI) {
    // (BLX writes R14 with the address after it, as `imm`.)
    r.kind = emcor::RunOp::JUMP;
    r.cond = static_cast<uint8_t>(cond);
    r.pages = reinterpret_cast<void *const *>(e->pages);
    r.thumb_pages = reinterpret_cast<void *const *>(e->thumb_pages);
    r.note = &e->thumb_note;
    if (kind != K_BX) {
      r.link = true;
      r.imm = op->pc + 4;
    }
    if (kind == K_BLXI) {
      r.fixed = true;
      r.to = op->imm | 1;
    }
    return emcor::RunTranslator::Accepts(r) ? 1 : 0;
  }
  if (cond == 14 && kind >= K_LDPC && kind < K_LDPC + 64) {
    r.kind = emcor::RunOp::JUMP;
    r.pages = reinterpret_cast<void *const *>(e->pages);
    r.thumb_pages = reinterpret_cast<void *const *>(e->thumb_pages);
    r.note = &e->thumb_note;
    const unsigned b = kind - K_LDPC;
    r.load = true;
    r.pre = b & 0x10;
    r.up = b & 0x08;
    r.writeback = b & 0x02;
    r.offset = (b & 0x20) ? emcor::RO_SHIFTED : emcor::RO_IMM;
    return emcor::RunTranslator::Accepts(r) ? 1 : 0;
  }
  if (cond == 14 && ((kind >= K_BCOND && kind < K_BCOND + 14) || kind == K_B || kind == K_BL || kind == K_BLC)) {
    r.kind = emcor::RunOp::BRANCH;
    r.cond = static_cast<uint8_t>(kind == K_B || kind == K_BL ? 14 : kind == K_BLC ? op->raw >> 28 : kind - K_BCOND);
    r.link = kind == K_BL || kind == K_BLC;
    r.imm = op->pc + 4;
    r.target = op->run_len != 0 ? EngineBranchTarget(e, op) : op->target;
    r.branch = const_cast<EngineOp *>(op);
    return emcor::RunTranslator::Accepts(r) ? 1 : 0;
  }
  // A transfer's bits 24, 23, 21 and 20 (in `b`).
  auto indexing = [&r](unsigned b) {
    r.pre = b & 0x10;
    r.up = b & 0x08;
    r.writeback = b & 0x02;
    r.load = b & 0x01;
  };
  r.cond = static_cast<uint8_t>(cond);
  if (kind >= K_SDP && kind < K_SDP + 128) {
    // (Rs in `shift`.)
    const unsigned k = kind - K_SDP;
    r.kind = emcor::RunOp::DP;
    r.opc = static_cast<uint8_t>(k >> 3);
    r.s = (k >> 2) & 1;
    r.form = static_cast<uint8_t>(emcor::RF_LSL_REG + (k & 3));
  } else if (kind >= K_MUL && kind < K_MUL + 16) {
    r.kind = emcor::RunOp::MUL;
    r.opc = static_cast<uint8_t>(kind - K_MUL);
    r.s = r.opc & 1;
  } else if (kind >= K_LSH && kind < K_LSH + 128) {
    const unsigned b = (kind - K_LSH) >> 2, sh = (kind - K_LSH) & 3;
    r.kind = emcor::RunOp::TRANSFER;
    indexing(b);
    r.half = sh != 2;
    r.byte = sh == 2;
    r.sign = sh >= 2;
    r.offset = (b & 0x04) ? emcor::RO_IMM : emcor::RO_REG;
  } else if (kind >= K_FDP && kind < K_FDP + 256 && ((kind - K_FDP) & 7) != FDP_NONE) {
    const unsigned k = kind - K_FDP;
    r.kind = emcor::RunOp::DP;
    r.opc = static_cast<uint8_t>(k >> 4);
    r.s = (k >> 3) & 1;
    r.form = static_cast<uint8_t>(k & 7);
  } else if ((kind >= K_FLS && kind < K_FLS + 64) || (kind >= K_FLSS && kind < K_FLSS + 32)) {
    const unsigned b = kind >= K_FLSS ? kind - K_FLSS + 0x20 : kind - K_FLS;
    if ((b & 0x12) == 0x02)
      return 0;
    r.kind = emcor::RunOp::TRANSFER;
    indexing(b);
    r.byte = b & 0x04;
    r.offset = kind >= K_FLSS ? emcor::RO_SHIFTED : (b & 0x20) ? emcor::RO_REG : emcor::RO_IMM;
  } else {
    return 0;
  }
  return emcor::RunTranslator::Accepts(r) ? 1 : 0;
}

// The first operation of the run in host code that covers `page[i]`, if any.
EngineOp *EngineRunOver(EngineOp *page, unsigned i) {
  for (unsigned j = i + 1; j-- > 0 && i - j < emcor::RunTranslator::kMaxOps;)
    if (page[j].run_len > i - j)
      return &page[j];
  return nullptr;
}
void EngineDropRun(EngineOp *head) {
  head->run_len = 0;
  head->code = engine_code[head->kind];
  // (A branch that started the run has its target back when decoded again.)
  if (head->kind == K_B || head->kind == K_BL)
    EngineSetKind(head, K_DECODE);
}

// The engines' translator, made on first use: null where the host cannot
// run code made at run time, or while translation is off.
emcor::RunTranslator *EngineTranslator(Emcor_Engine *e) {
  if (!Emcor_TranslateEnabled)
    return nullptr;
  if (e->translator == nullptr && !e->translator_tried) {
    e->translator_tried = true;
    e->translator = emcor::RunTranslator::Make(offsetof(EngineOp, run_len), offsetof(EngineOp, run), sizeof(EngineOp),
                                               Emcor_TranslateRoom);
    if (e->translator != nullptr)
      e->translator->SetFlat(e->flat);
  }
  return e->translator;
}
void EngineDropEveryRun(Emcor_Engine *e);
// A run entered, and what it counted in run_counts taken into the
// counters.
inline __attribute__((always_inline)) void *EngineRunEnter(Emcor_State *s, emcor::RunCode run) {
  s->engine->runs_entered++;
  void *at = emcor::RunEnter(s, run);
  if (const uint64_t counts = s->run_counts) {
    s->num_instrs += counts & 0xFFFF;
    s->num_s_cycles += counts >> 16;
    s->run_counts = 0;
  }
  return at;
}
// A run's code as TRANSLATE makes it; where the room for code is full,
// every run of both engines goes and the room is used again (no run's code
// is running between operations).
template <typename Translate> emcor::RunCode EngineTranslate(Emcor_Engine *e, Translate translate) {
  emcor::RunCode code = translate();
  if (code == nullptr && e->translator->Full()) {
    EngineDropEveryRun(e);
    e->translator->Reset();
    code = translate();
  }
  return code;
}

// The shortest run worth its call.
constexpr unsigned kMinRun = 1;

// A run from `head` on, as far as its page, the operations a run can hold,
// the translator's limits and the next branch target go; the operations
// after the first are decoded here if they are not yet.  An unconditional
// branch (B or BL) to operations that the run does not hold yet goes on
// with copies of them, from wherever they are, as far as the same limits
// go (up to kMaxCopies times): the run's own words are the first stretch,
// and a store into the others drops it too.
constexpr unsigned kMaxCopies = 3;
// Whether an operation of the kind may start a run: a condition's code
// and a conditional branch's target are where the run's code would be.
// (B and BL may: see EngineBranchTarget.)
bool EngineMayHead(unsigned kind) {
  return !(kind >= K_CFDP && kind < K_CFDP + 14) && !(kind >= K_BCOND && kind < K_BCOND + 14) && kind != K_BLC;
}
void EngineMakeRun(Emcor_State *s, Emcor_Engine *e, EngineOp *head) {
  using emcor::RunTranslator;
  if (head->run_len != 0 || !EngineMayHead(head->kind))
    return;
  if (EngineTranslator(e) == nullptr)
    return;
  if (EngineWritten(e, head->pc)) {
    EngineRefuse(e, head, false);
    return;
  }
  EngineOp *page = e->pages[head->pc >> 16];
  const uint64_t *const targets = EngineTargets(page);
  const unsigned first = (head->pc >> 2) & (MEM_PAGE_WORDS - 1);
  emcor::RunOp ops[RunTranslator::kMaxOps];
  void *resume[RunTranslator::kMaxOps + 1];
  // The stretches of words the run holds: [from, to) in addresses.
  struct Stretch {
    ARMword from, to;
  };
  Stretch stretches[kMaxCopies + 1] = {{head->pc, head->pc}};
  unsigned n = 0, i = first, nstretches = 1;
  // Whether the run stops short of an operation it could hold, for the
  // operations it holds; the last branch it goes on through
  // (ops[inlined_at]).  (A run holds any number of registers: those its
  // host registers cannot hold stay in the state.)
  bool cut = false;
  unsigned inlined_at = 0;
  auto target = [&](unsigned at) { return ((targets[at >> 6] >> (at & 63)) & 1) != 0; };
  // (The run's first operation is in code no store keeps changing.)
  WrittenCode written{e, head->pc >> 12};
  auto held = [&](ARMword pc) {
    for (unsigned k = 0; k < nstretches; k++)
      if (pc - stretches[k].from < stretches[k].to - stretches[k].from)
        return true;
    return false;
  };
  while (i < MEM_PAGE_WORDS && n < RunTranslator::kMaxOps) {
    EngineOp *const op = &page[i];
    const bool own = nstretches == 1;
    // (A branch target that cannot start a run of its own, a branch or an
    // operation under a condition, is held by the run that comes to it;
    // one not decoded yet makes its own run when the engine decodes it.)
    if (own && i != first && target(i) && (op->kind == K_DECODE || EngineMayHead(op->kind)))
      break;
    if (op->kind == K_DECODE) {
      EngineDecode(s, op);
      // (A branch target a copy decodes makes its run as the engine's
      // decode would have.)
      if (!own && ((EngineTargets(page)[i >> 6] >> (i & 63)) & 1) && e->targets_pending < std::size(e->targets))
        e->targets[e->targets_pending++] = op;
    }
    const unsigned size = EngineRunOp(e, op, ops[n]);
    // (A comparison's branch that something else lands on runs alone.)
    if (size == 0 || (own && size == 2 && target(i + 1)))
      break;
    // (Nor does a run hold code that stores keep changing: a copy of it
    // is cut short.)
    if (written(op->pc + 4 * size - 4)) {
      cut = !own;
      break;
    }
    resume[n++] = op;
    if (emcor::Stores(ops[n - 1]))
      EngineMarkWindow(s, op->pc + 4);
    i += size;
    stretches[nstretches - 1].to = op->pc + 4 * size;
    emcor::RunOp &last = ops[n - 1];
    if (last.kind == emcor::RunOp::JUMP && last.cond == 14)
      break;
    if (last.kind != emcor::RunOp::BRANCH || last.cond != 14)
      continue;
    // On at the branch's target, where that is an ARM operation not yet
    // held, and not the run's start (a loop), in memory written (the
    // engine stops before running memory never written).
    const EngineOp *const to = static_cast<const EngineOp *>(last.target);
    if (nstretches > kMaxCopies || n == RunTranslator::kMaxOps || held(to->pc) || to == head ||
        e->pages[to->pc >> 16] == nullptr || !Emcor_PageWritten(s, to->pc) || written(to->pc))
      break;
    last.inlined = true;
    inlined_at = n - 1;
    // (The target's own run is made as for a branch target decoded
    // before: the copy decodes it here, where the engine would have.)
    if (to->kind == K_DECODE && e->targets_pending < std::size(e->targets))
      e->targets[e->targets_pending++] = const_cast<EngineOp *>(to);
    page = e->pages[to->pc >> 16];
    i = (to->pc >> 2) & (MEM_PAGE_WORDS - 1);
    stretches[nstretches++] = Stretch{to->pc, to->pc};
  }
  cut |= n == RunTranslator::kMaxOps && !(ops[n - 1].kind == emcor::RunOp::BRANCH && ops[n - 1].cond == 14);
  // A copy cut short would leave the run within the target's own: the run
  // ends at the branch instead, which goes on into that one.
  // (The branch, the last operation again, is made as one into a copy of
  // nothing below.)
  if (cut && nstretches > 1) {
    n = inlined_at + 1;
    const EngineOp *const to = static_cast<const EngineOp *>(ops[inlined_at].target);
    page = e->pages[to->pc >> 16];
    i = (to->pc >> 2) & (MEM_PAGE_WORDS - 1);
    cut = false;
  }
  // (A branch into a copy of nothing is the run's last, as it was.)
  if (n != 0 && ops[n - 1].inlined) {
    ops[n - 1].inlined = false;
    nstretches--;
  }
  resume[n] = &page[i];
  if (n < kMinRun)
    return;
  if (const emcor::RunCode code = EngineTranslate(e, [&] { return e->translator->Translate(ops, n, resume); })) {
    e->runs_made++;
    head->run = code;
    head->run_len = static_cast<uint16_t>((stretches[0].to - stretches[0].from) >> 2);
    head->code = engine_code[K_RUN];
    if (nstretches > 1 && e->copies == nullptr)
      e->copies = new std::unordered_map<ARMword, std::vector<Emcor_Engine::Copy>>();
    for (unsigned k = 1; k < nstretches; k++)
      for (ARMword g = stretches[k].from >> kCopyLineShift; g <= (stretches[k].to - 1) >> kCopyLineShift; g++)
        (*e->copies)[g].push_back(Emcor_Engine::Copy{head, code, stretches[k].from, stretches[k].to});
  }
  // A run cut short goes on in a run of its own (from the operation after,
  // where that one cannot start a run), where no other run covers its
  // first operation (runs never overlap).
  for (unsigned k = i; cut && k < MEM_PAGE_WORDS && k < i + 2 && page[k].kind != K_DECODE; k++) {
    if (!EngineMayHead(page[k].kind))
      continue;
    if (page[k].run_len == 0 && EngineRunOver(page, k) == nullptr && e->targets_pending < std::size(e->targets))
      e->targets[e->targets_pending++] = &page[k];
    break;
  }
}

// The runs of the branch targets noted (a target inside a run ends that
// run before it).
void EngineMakePending(Emcor_State *s, Emcor_Engine *e) {
  while (e->targets_pending != 0) {
    EngineOp *const t = e->targets[--e->targets_pending];
    if (t->kind == K_DECODE)
      continue;
    EngineOp *const page = e->pages[t->pc >> 16];
    if (!EngineMayHead(t->kind))
      continue;
    if (EngineOp *const head = EngineRunOver(page, (t->pc >> 2) & (MEM_PAGE_WORDS - 1))) {
      if (head == t)
        continue;
      EngineDropRun(head);
      EngineMakeRun(s, e, head);
    }
    EngineMakeRun(s, e, t);
  }
}
// After a decode at `op` in an ARM run: the runs it may start, and those of
// the branch targets noted since.
__attribute__((noinline)) void EngineMakeRuns(Emcor_State *s, Emcor_Engine *e, EngineOp *op) {
  if (s->big_endian || !Emcor_TranslateEnabled)
    return;
  EngineMakeRun(s, e, op);
  EngineMakePending(s, e);
}
// A jump from the other state lands on `t`: a target as a branch's, which
// may start a run of its own the next jump goes on into.
__attribute__((noinline)) void EngineCrossTarget(Emcor_State *s, Emcor_Engine *e, EngineOp *t) {
  EngineNoteTarget(e, t);
  if (!s->big_endian && Emcor_TranslateEnabled)
    EngineMakePending(s, e);
}

// The engine runs threaded: each operation ends by jumping straight to
// the code the next one holds (ENGINE_NEXT), so every operation has its
// own indirect jump to predict.
// An operation counts itself once it has run: the commonest ones, which
// take one sequential cycle each, in `both`, the rest in `instrs`.
#define ENGINE_NEXT goto *op->code
#define ENGINE_GEN(hh)                                                                                         \
  L_GENC_##hh:                                                                                                 \
    if (!CondPassesPacked(s, op->raw >> 28)) {                                                                 \
      instrs++;                                                                                                \
      goto skipped;                                                                                            \
    }                                                                                                          \
    /* on into the operation */                                                                               \
  L_GEN_##hh:                                                                                                  \
    instrs++;                                                                                                  \
    s->reg[15] = op->pc + 8;                                                                                   \
    if constexpr ((0x##hh) >= 0xC0)                                                                            \
      ENGINE_FLUSH();                                                                  \
    Exec<(0x##hh)>(s, op->raw, op->pc);                                                                        \
    if (Unsettles<(0x##hh)>(op->raw))                                                                          \
      goto done;                                                                                               \
    goto next;
#define ENGINE_DP(hh)                                                                                          \
  L_DPC_##hh:                                                                                                  \
    if (!CondPassesPacked(s, op->raw >> 28))                                                                   \
      goto passed_over;                                                                                        \
    /* on into the operation */                                                                               \
  L_DP_##hh:                                                                                                   \
    if constexpr (PlainDPCode(0x##hh)) {                                                                       \
      ExecDP<(0x##hh)>(s, op->raw);                                                                            \
      both++;                                                                                                  \
      ++op;                                                                                                    \
      ENGINE_NEXT;                                                                                             \
    }                                                                                                          \
    goto unreachable;

// The engines are threaded code: each operation's own jump to the next is
// the point, so the compiler must not merge the operations' common tails
// into one jump, nor hoist the table's loads out of them.
#if defined(__clang__)
#define ENGINE_THREADED
#else
#define ENGINE_THREADED __attribute__((optimize("no-crossjumping", "no-gcse")))
#endif

// The engines count whole operations by kind: those that took one
// sequential cycle (`both`), loads (a sequential, a non-sequential and an
// internal cycle), stores (two non-sequential) and taken branches (a
// non-sequential and two sequential); `instrs` and `s_cycles` count the
// rest.  The counts go to the state before anything that may read them
// (the coprocessor models and events read the time) and at the end.  Only
// `both` is kept in a register; the others live in memory (their record
// escapes), so that the registers go to the operation pointer and the
// state across the many calls out of the engines.
struct EngineCounts {
  uint64_t instrs, s_cycles, loads, stores, taken;
};
#define ENGINE_COUNTS                                                                                          \
  EngineCounts counts{};                                                                                       \
  __asm__ volatile("" : : "r"(&counts) : "memory");                                                            \
  uint64_t both = 0;                                                                                           \
  uint64_t &instrs = counts.instrs, &s_cycles = counts.s_cycles, &loads = counts.loads,                        \
           &stores = counts.stores, &taken = counts.taken
#define ENGINE_FLUSH()                                                                                         \
  do {                                                                                                         \
    s->num_instrs += instrs + both + loads + stores + taken;                                                  \
    s->num_s_cycles += s_cycles + both + loads + 2 * taken;                                                   \
    s->num_n_cycles += loads + 2 * stores + taken;                                                             \
    s->num_i_cycles += loads;                                                                                  \
    instrs = s_cycles = both = loads = stores = taken = 0;                                                    \
  } while (0)

// What both engines make alike, with LOOKUP the engine's page lookup and
// THUMB its instruction set.  A taken branch to `to` (or to the target of
// `op`), as EngineBranch counts it:
#define ENGINE_TAKEN                                                                                           \
  branch:                                                                                                      \
  to = op->target;                                                                                             \
  branch_to:                                                                                                   \
  ENGINE_BRANCH_TO(to)
// The same for a branch that has its own copy of it.
#define ENGINE_BRANCH_TO(target)                                                                               \
  if (!EngineBranch(s, stop_test, (target), taken)) {                                                          \
    instrs++;                                                                                                  \
    goto done;                                                                                                 \
  }                                                                                                            \
  op = (target);                                                                                               \
  ENGINE_NEXT;
// The end of a page (straight-line code meets no branch: a stop is asked
// for here too, once a page, as at a branch to the next page; past the
// budget the run leaves with the refill pending, as for a stop, and the
// next start drops the pages), then an operation whose condition fails (a
// sequential cycle, and on, as the quiet loop makes it).
#define ENGINE_PAGE_END(LOOKUP)                                                                                \
  if (EngineStops(s, op->pc) || EngineOverBudget(s, e, op->pc))                                                \
    goto done;                                                                                                 \
  op = LOOKUP(e, op->pc);                                                                                      \
  ENGINE_NEXT;                                                                                                 \
  passed_over:                                                                                                 \
  both++;                                                                                                      \
  ++op;                                                                                                        \
  ENGINE_NEXT;                                                                                                 \
  unreachable:                                                                                                 \
  __builtin_unreachable();
// The end of a pass that went the long way, and the end of the run, where
// FLAGS_OUT makes the flag words.
#define ENGINE_END(LOOKUP, THUMB, FLAGS_OUT)                                                                   \
  next:                                                                                                        \
  switch (EngineNextPass<THUMB>(s, e, s_cycles, how)) {                                                        \
  case STEP_ON:                                                                                                \
    ++op;                                                                                                      \
    ENGINE_NEXT;                                                                                               \
  case STEP_REFILL:                                                                                            \
    op = LOOKUP(e, s->reg[15]);                                                                                \
    ENGINE_NEXT;                                                                                               \
  case STEP_CROSS:                                                                                             \
    e->cross_target = true;                                                                                    \
    goto cross;                                                                                                \
  case STEP_OUT:                                                                                               \
    goto out;                                                                                                  \
  }                                                                                                            \
  done:                                                                                                        \
  how = QUIET_DONE;                                                                                            \
  out:                                                                                                         \
  FLAGS_OUT;                                                                                                   \
  ENGINE_FLUSH();                                                                                              \
  EngineHandBack<THUMB>(s, e, op, p);                                                                          \
  return how;

#define ENGINE_FDP(hh)                                                                                         \
  L_FDP_##hh:                                                                                                  \
    if constexpr (((0x##hh) & 7) != FDP_NONE) {                                                                \
      EngineFastDP<(0x##hh)>(s, op);                                                                           \
      both++;                                                                                                  \
      ++op;                                                                                                    \
      ENGINE_NEXT;                                                                                             \
    }                                                                                                          \
    goto unreachable;

// Loads go on to a sequential fetch; stores to a non-sequential one, and
// end the run where EngineStoreEnds says so.
#define ENGINE_FLS_AS(L, hh, shifted)                                                                          \
  L##hh:                                                                                                       \
    if constexpr (((0x##hh) & 0x12) != 0x02) {                                                                 \
      const bool quick = EngineFastLS<(0x##hh), shifted>(s, op, lane);                                         \
      if constexpr ((0x##hh) & 1) {                                                                            \
        loads++;                                                                                               \
      } else {                                                                                                 \
        if (!quick && __builtin_expect(EngineStoreEnds(s, e), 0)) {                                            \
          instrs++;                                                                                            \
          s->num_n_cycles++;                                                                                   \
          s->next_instr |= 1;                                                                                  \
          goto next;                                                                                           \
        }                                                                                                      \
        stores++;                                                                                              \
      }                                                                                                        \
      ++op;                                                                                                    \
      ENGINE_NEXT;                                                                                             \
    }                                                                                                          \
    goto unreachable;
// A word load into R15 is a taken branch after a load's non-sequential and
// internal cycles, on in the Thumb engine into Thumb code; on a big-endian
// target, into Thumb code it goes the long way, which makes it again from
// the start.
#define ENGINE_LDPC(hh)                                                                                        \
  L_LDPC_##hh:                                                                                                 \
    if constexpr (((0x##hh) & 0x12) != 0x02 && ((0x##hh) & 0x05) == 0x01) {                                  \
      const auto [address, after] = EngineLSAddress<(0x##hh), true>(s, op);                                    \
      ARMword v = *Emcor_WordPtr(s, address, 0);                                                               \
      if (address & 3)                                                                                         \
        v = Emcor_Align(s, address, v);                                                                        \
      if ((v & 1) && __builtin_expect(lane != 0, 0))                                                           \
        goto *code[K_GEN + (0x##hh)];                                                                          \
      if constexpr (!((0x##hh) & 0x10) || ((0x##hh) & 0x02))                                                   \
        s->reg[op->rn] = after;                                                                                \
      s->num_n_cycles++;                                                                                       \
      s->num_i_cycles++;                                                                                       \
      if (v & 1) {                                                                                             \
        cross_to = v & ~1u;                                                                                    \
        goto to_thumb;                                                                                         \
      }                                                                                                        \
      to = EngineLookup(e, v & ~3u);                                                                           \
      goto branch_to;                                                                                          \
    }                                                                                                          \
    goto unreachable;
#define ENGINE_FLS(hh) ENGINE_FLS_AS(L_FLS_, hh, false)
#define ENGINE_FLSS(hh) ENGINE_FLS_AS(L_FLSS_, hh, true)
// The kinds from K_SDP on.  A shift by a register and a multiply take a
// sequential cycle and their internal ones; a block load the cycles of a
// load, a block store those of a store, and the sequential cycles of the
// words after the first; a load into R15 is a taken branch after those
// (into Thumb code, on in the Thumb engine but on a big-endian target).
#define ENGINE_INTERNAL_AS(L, F, hh, made)                                                                     \
  L##hh:                                                                                                       \
    if constexpr (made) {                                                                                      \
      F<(0x##hh)>(s, op);                                                                                      \
      ++op, both++;                                                                                            \
      ENGINE_NEXT;                                                                                             \
    }                                                                                                          \
    goto unreachable;
#define ENGINE_SDP(hh)                                                                                         \
  ENGINE_INTERNAL_AS(L_SDP_, EngineShiftDP, hh, ((0x##hh) >> 3) < 8 || ((0x##hh) >> 3) > 11 || ((0x##hh) & 4))
#define ENGINE_MUL(hh) ENGINE_INTERNAL_AS(L_MUL_, EngineMultiply, hh, (0x##hh) < 0x04 || (0x##hh) >= 0x08)
// A transfer the engine makes itself: CALL makes it, and for a store answers
// true when it went through the store grains.
#define ENGINE_TRANSFER_AS(L, hh, load, store, CALL)                                                           \
  L##hh:                                                                                                       \
    if constexpr (load) {                                                                                      \
      CALL;                                                                                                    \
      loads++;                                                                                                 \
      ++op;                                                                                                    \
      ENGINE_NEXT;                                                                                             \
    } else if constexpr (store) {                                                                              \
      if (!CALL && __builtin_expect(EngineStoreEnds(s, e), 0))                                                 \
        goto block_window_hit;                                                                                 \
      stores++;                                                                                                \
      ++op;                                                                                                    \
      ENGINE_NEXT;                                                                                             \
    }                                                                                                          \
    goto unreachable;
#define ENGINE_LDM(hh)                                                                                         \
  ENGINE_TRANSFER_AS(L_LDM_, hh, ((0x##hh) & 0x05) == 0x01, ((0x##hh) & 0x04) == 0, EngineBlock<(0x##hh)>(s, op))
#define ENGINE_LDMPC(hh)                                                                                       \
  L_LDMPC_##hh:                                                                                                \
    if constexpr (((0x##hh) & 0x05) == 0x01) {                                                                 \
      if (__builtin_expect(lane != 0, 0) && (EngineBlockPC<(0x##hh)>(s, op) & 1))                              \
        goto *code[K_GEN + 0x80 + (0x##hh)];                                                                   \
      const ARMword v = EngineBlock<(0x##hh), true>(s, op);                                                    \
      if (v & 1) {                                                                                             \
        cross_to = v & ~1u;                                                                                    \
        goto to_thumb;                                                                                         \
      }                                                                                                        \
      to = EngineLookup(e, v & ~3u);                                                                           \
      goto branch_to;                                                                                          \
    }                                                                                                          \
    goto unreachable;
// A halfword or signed transfer counts as a word or byte transfer.
#define ENGINE_LSH(hh)                                                                                         \
  ENGINE_TRANSFER_AS(L_LSH_, hh, ((0x##hh) & 4) && ((0x##hh) & 3) != 0, ((0x##hh) & 7) == 1,                 \
                     EngineHalfLS<(0x##hh)>(s, op, lane))
#define ENGINE_AT_LSH(hh) &&L_LSH_##hh,
// The labels or the table's entries of those kinds, in their order.
#define ENGINE_MORE(SDP, MUL, LDM, LDMPC)                                                                      \
  X64H(SDP, 0, 1, 2, 3) X64H(SDP, 4, 5, 6, 7) XH16(MUL, 0) XH16(LDM, 0) XH16(LDM, 1) XH16(LDMPC, 0)            \
  XH16(LDMPC, 1)

// The entries of the table of kinds, in the order of the kinds.
#define ENGINE_AT(name) &&L_##name,
#define ENGINE_AT_CMPBS(f)                                                                                     \
  &&L_CMPB_##f##_0, &&L_CMPB_##f##_1, &&L_CMPB_##f##_2, &&L_CMPB_##f##_3, &&L_CMPB_##f##_4, &&L_CMPB_##f##_5,   \
      &&L_CMPB_##f##_6, &&L_CMPB_##f##_7, &&L_CMPB_##f##_8, &&L_CMPB_##f##_9, &&L_CMPB_##f##_10,               \
      &&L_CMPB_##f##_11, &&L_CMPB_##f##_12, &&L_CMPB_##f##_13,
#define ENGINE_AT_GEN(hh) &&L_GEN_##hh,
#define ENGINE_AT_GENC(hh) &&L_GENC_##hh,
#define ENGINE_AT_DP(hh) &&L_DP_##hh,
#define ENGINE_AT_DPC(hh) &&L_DPC_##hh,
#define ENGINE_AT_FDP(hh) &&L_FDP_##hh,
#define ENGINE_AT_FLS(hh) &&L_FLS_##hh,
#define ENGINE_AT_FLSS(hh) &&L_FLSS_##hh,
#define ENGINE_AT_LDPC(hh) &&L_LDPC_##hh,
#define ENGINE_AT_SDP(hh) &&L_SDP_##hh,
#define ENGINE_AT_MUL(hh) &&L_MUL_##hh,
#define ENGINE_AT_LDM(hh) &&L_LDM_##hh,
#define ENGINE_AT_LDMPC(hh) &&L_LDMPC_##hh,

constexpr bool PlainDPCode(unsigned b) { return b < 0x40 && b != 0x30 && b != 0x32 && b != 0x34 && b != 0x36; }

// The Thumb engine's flags' record made into the flag words (see below).
inline __attribute__((always_inline)) void EngineFlagsOut(Emcor_State *s);

// The start of an engine's run: its tables made on first use.
void EngineRetryRuns(Emcor_State *s, Emcor_Engine *e);
Emcor_Engine *EngineStart(Emcor_State *s, bool thumb) {
  if (s->engine == nullptr)
    s->engine = static_cast<Emcor_Engine *>(xcalloc(1, sizeof(Emcor_Engine)));
  Emcor_Engine *const e = s->engine;
  // No operation is in use between runs (branches point only into pages
  // of the same engine): all of them can go at once.
  if (__builtin_expect(e->decoded_bytes > Emcor_EngineBudget, 0)) {
    for (EngineOp *&page : e->pages) {
      std::free(page);
      page = nullptr;
    }
    for (EngineOp *&page : e->thumb_pages) {
      std::free(page);
      page = nullptr;
    }
    e->decoded_bytes = 0;
    e->targets_pending = 0;
    e->thumb_targets_pending = 0;
    if (e->translator != nullptr)
      e->translator->Reset();
    if (e->copies != nullptr)
      e->copies->clear();
    if (e->thumb_copies != nullptr)
      e->thumb_copies->clear();
    e->nrefused = 0;
  }
  if (__builtin_expect(e->nrefused != 0, 0))
    EngineRetryRuns(s, e);
  e->running = true;
  e->thumb = thumb;
  e->window_hit = false;
  e->flat = s->flat_memory;
  return e;
}

// Whether the run ends for a stop from the host or a changed run state,
// with a refill at `target` pending.
EMCOR_HOT bool EngineStops(Emcor_State *s, ARMword target) {
  if (__builtin_expect(((s->emulate ^ EMU_RUN) | stop_simulator) != 0, 0)) {
    s->reg[15] = target;
    s->next_instr |= 4;
    return true;
  }
  return false;
}

// Whether the run ends after a store that did not go through the store
// grains: it hit the pipeline's words, or needed a page the host refused
// (which stops the run, after the store, where the plain loop stops it;
// a stop from the host is looked for at branches).
EMCOR_HOT bool EngineStoreEnds(const Emcor_State *s, const Emcor_Engine *e) {
  return e->window_hit | (s->page_refused != 0);
}

// Whether the decoded pages have outgrown their budget, with a refill at
// `target` pending if so.
bool EngineOverBudget(Emcor_State *s, const Emcor_Engine *e, ARMword target) {
  if (__builtin_expect(e->decoded_bytes <= Emcor_EngineBudget, 1))
    return false;
  s->reg[15] = target;
  s->next_instr |= 4;
  return true;
}

// A taken branch, as the quiet loop makes it: R15 is written only if the
// run ends here (false).  Within an engine the run state changes only at
// instructions that go the long way, and a stop from the host comes at any
// time: it is looked for at every kStopTests-th branch.
// A branch taken counts in `taken` (a non-sequential and two sequential
// cycles); one that ends the run is counted by the caller's `instrs`.
EMCOR_HOT bool EngineBranch(Emcor_State *s, unsigned &stop_test, const EngineOp *target, uint64_t &taken) {
  if (__builtin_expect(--stop_test == 0, 0)) {
    stop_test = kStopTests;
    if (EngineStops(s, target->pc))
      return false;
    // (Where stores kept changing code, its runs may be made again.)
    s->engine->stop_tests++;
    if (__builtin_expect(s->engine->nrefused != 0, 0))
      EngineRetryRuns(s, s->engine);
  }
  taken++;
  return true;
}

// A jump into the other state (Thumb with `thumb`) at `target`, as
// EngineBranch counts a taken branch: false, with the refill there pending
// in that state, where the run ends for a stop.
EMCOR_HOT bool EngineCross(Emcor_State *s, unsigned &stop_test, ARMword target, bool thumb, uint64_t &taken) {
  s->t_flag = thumb;
  if (__builtin_expect(--stop_test == 0, 0)) {
    stop_test = kStopTests;
    if (EngineStops(s, target))
      return false;
    s->engine->stop_tests++;
    if (__builtin_expect(s->engine->nrefused != 0, 0))
      EngineRetryRuns(s, s->engine);
  }
  taken++;
  s->reg[15] = target;
  return true;
}

// The end of a pass and the start of the next, as the quiet loop makes
// them for one instruction set: the stop test, then what the next fetch
// costs.  The run goes on at the next operation, or at R15 after a refill,
// in the other state's engine after a refill into that state where it can
// run there, or ends (`how`).
enum EngineStep { STEP_ON, STEP_REFILL, STEP_CROSS, STEP_OUT };
template <bool Thumb>
EMCOR_HOT EngineStep EngineNextPass(Emcor_State *s, const Emcor_Engine *e, uint64_t &s_cycles, QuietExit &how) {
  if (__builtin_expect(((s->emulate ^ EMU_RUN) | stop_simulator | e->window_hit) != 0, 0)) {
    how = QUIET_DONE;
    return STEP_OUT;
  }
  const ARMword ni = s->next_instr;
  if (__builtin_expect(ni == 0, 1)) {
    s_cycles++;
    return STEP_ON;
  }
  if (ni < 4) {
    // After a store (1), or a shift by a register, which has advanced R15
    // itself (2), or both: the next fetch is sequential, or not.
    if (ni == 2)
      s_cycles++;
    else
      s->num_n_cycles++;
    s->next_instr = 0;
    return STEP_ON;
  }
  const bool same = Thumb ? s->t_flag != 0 : !s->t_flag && (s->reg[15] & 3) == 0;
  // (Thumb code runs in the engines on little-endian targets only.)
  if (same || (Thumb ? !s->t_flag && (s->reg[15] & 3) == 0 : s->t_flag && kLittleHost && !s->big_endian)) {
    if (ni != 8) {
      s->num_n_cycles++;
      s_cycles += 2;
    }
    s->aborted = 0;
    s->next_instr = 0;
    // A stop has just been looked for: the count starts afresh (a run
    // that left at a jump with one left, the jump made here, would leave
    // again at every later branch it takes).
    s->stop_test = kStopTests;
    return same ? STEP_REFILL : STEP_CROSS;
  }
  how = QUIET_ADVANCE;
  return STEP_OUT;
}

// The end of a run at `op`: the counts go to the state, and the pipeline's
// words are rebuilt for the loop that goes on.
template <bool Thumb> void EngineHandBack(Emcor_State *s, Emcor_Engine *e, const EngineOp *op, Pipeline &p) {
  e->running = false;
  p.pc = op->pc;
  p.instr = op->raw;
  constexpr ARMword size = Thumb ? 2 : 4;
  p.wild = ~0u;
  NoteWild(s, p.wild, op->pc);
  NoteWild(s, p.wild, op->pc + size);
  NoteWild(s, p.wild, op->pc + 2 * size);
  if (e->window_hit) {
    p.decoded = e->window_decoded;
    p.loaded = e->window_loaded;
  } else if constexpr (Thumb) {
    p.decoded = ThumbFetch32(s, op->pc + 2);
    p.loaded = ThumbFetch32(s, op->pc + 4);
  } else {
    p.decoded = *Emcor_WordPtr(s, op->pc + 4, 0);
    p.loaded = *Emcor_WordPtr(s, op->pc + 8, 0);
  }
}

// From a refill at `start` (R15 and the refill state already set) until
// an exit; the pipeline words are rebuilt for the loop that goes on, but
// where the run goes on in the Thumb engine (QUIET_CROSS, at R15).
// `crossed`: the run comes from the other engine, whose stop test goes on.
ENGINE_THREADED QuietExit EngineRun(Emcor_State *s, Pipeline &p, ARMword start, bool crossed) {
  static const void *const kEngineCode[] = {
      X256H(ENGINE_AT_GEN) X256H(ENGINE_AT_GENC) X64H(ENGINE_AT_DP, 0, 1, 2, 3)
      X64H(ENGINE_AT_DPC, 0, 1, 2, 3) ENGINE_AT(B) ENGINE_AT(BC) ENGINE_AT(BL) ENGINE_AT(BLC)
      ENGINE_AT(COND_NEVER) ENGINE_AT(DECODE) ENGINE_AT(PAGE_END) X256H(ENGINE_AT_FDP)
      X64H(ENGINE_AT_FLS, 4, 5, 6, 7) ENGINE_AT(BCOND_0) ENGINE_AT(BCOND_1) ENGINE_AT(BCOND_2)
      ENGINE_AT(BCOND_3) ENGINE_AT(BCOND_4) ENGINE_AT(BCOND_5) ENGINE_AT(BCOND_6) ENGINE_AT(BCOND_7)
      ENGINE_AT(BCOND_8) ENGINE_AT(BCOND_9) ENGINE_AT(BCOND_10) ENGINE_AT(BCOND_11) ENGINE_AT(BCOND_12)
      ENGINE_AT(BCOND_13) ENGINE_AT(CFDP_0) ENGINE_AT(CFDP_1) ENGINE_AT(CFDP_2) ENGINE_AT(CFDP_3)
      ENGINE_AT(CFDP_4) ENGINE_AT(CFDP_5) ENGINE_AT(CFDP_6) ENGINE_AT(CFDP_7) ENGINE_AT(CFDP_8)
      ENGINE_AT(CFDP_9) ENGINE_AT(CFDP_10) ENGINE_AT(CFDP_11) ENGINE_AT(CFDP_12) ENGINE_AT(CFDP_13)
      ENGINE_AT(BX) XH16(ENGINE_AT_FLSS, 6) XH16(ENGINE_AT_FLSS, 7) X64H(ENGINE_AT_LDPC, 4, 5, 6, 7)
      ENGINE_MORE(ENGINE_AT_SDP, ENGINE_AT_MUL, ENGINE_AT_LDM, ENGINE_AT_LDMPC)
      X64H(ENGINE_AT_LSH, 0, 1, 2, 3) X64H(ENGINE_AT_LSH, 4, 5, 6, 7)
      ENGINE_AT_CMPBS(0) ENGINE_AT_CMPBS(1) ENGINE_AT_CMPBS(2) ENGINE_AT(BLX) ENGINE_AT(BLXI) ENGINE_AT(RUN)};
  static_assert(sizeof(kEngineCode) / sizeof(kEngineCode[0]) == K_RUN + 1);
  // The table's address stays in a register rather than being made again
  // at every jump.
  const void *const *code = kEngineCode;
  __asm__("" : "+r"(code));
  engine_code = kEngineCode;
  Emcor_Engine *const e = EngineStart(s, false);
  e->arm_note.code = &&L_ARM_NOTE;
  EngineOp *op = EngineLookup(e, start);
  if (crossed && e->cross_target && op->run_len == 0 && op->kind != K_DECODE)
    EngineCrossTarget(s, e, op);
  EngineOp *to;     // of a taken branch
  ARMword cross_to; // of a jump into Thumb code
  QuietExit how;
  ENGINE_COUNTS;
  const unsigned lane = s->big_endian ? 3 : 0;
  // (The runs in host code count the same branches down.)
  if (!crossed)
    s->stop_test = kStopTests;
  unsigned &stop_test = s->stop_test;
  ENGINE_NEXT;
  X256H(ENGINE_GEN)
  X64H(ENGINE_DP, 0, 1, 2, 3)
  X256H(ENGINE_FDP)
  X64H(ENGINE_FLS, 4, 5, 6, 7)
  XH16(ENGINE_FLSS, 6)
  XH16(ENGINE_FLSS, 7)
  X64H(ENGINE_LDPC, 4, 5, 6, 7)
  ENGINE_MORE(ENGINE_SDP, ENGINE_MUL, ENGINE_LDM, ENGINE_LDMPC)
  X64H(ENGINE_LSH, 0, 1, 2, 3)
  X64H(ENGINE_LSH, 4, 5, 6, 7)
block_window_hit:
  // A block or halfword store that ends the run (see EngineStoreEnds) ends
  // it as a single one.
  instrs++;
  s->num_n_cycles++;
  s->next_instr |= 1;
  goto next;
L_BLC:
  if (!CondPassesPacked(s, op->raw >> 28))
    goto passed_over;
  // on into the operation
L_BL:
  s->reg[14] = op->pc + 4;
  goto branch;
L_BC:
  if (!CondPassesPacked(s, op->raw >> 28))
    goto passed_over;
  goto branch;
#define ENGINE_BCOND(c)                                                                                        \
  L_BCOND_##c:                                                                                                 \
    if (!CondPasses<c>(s))                                                                                     \
      goto passed_over;                                                                                        \
    to = op->target;                                                                                           \
    ENGINE_BRANCH_TO(to)
  ENGINE_BCOND(0) ENGINE_BCOND(1) ENGINE_BCOND(2) ENGINE_BCOND(3) ENGINE_BCOND(4) ENGINE_BCOND(5)
  ENGINE_BCOND(6) ENGINE_BCOND(7) ENGINE_BCOND(8) ENGINE_BCOND(9) ENGINE_BCOND(10) ENGINE_BCOND(11)
  ENGINE_BCOND(12) ENGINE_BCOND(13)
#undef ENGINE_BCOND
  // A condition that fails costs what a failed DPC costs; one that passes
  // runs the operation as under AL.
#define ENGINE_CFDP(c)                                                                                         \
  L_CFDP_##c:                                                                                                  \
    if (!CondPasses<c>(s))                                                                                     \
      goto passed_over;                                                                                        \
    goto *op->then_code;
  ENGINE_CFDP(0) ENGINE_CFDP(1) ENGINE_CFDP(2) ENGINE_CFDP(3) ENGINE_CFDP(4) ENGINE_CFDP(5) ENGINE_CFDP(6)
  ENGINE_CFDP(7) ENGINE_CFDP(8) ENGINE_CFDP(9) ENGINE_CFDP(10) ENGINE_CFDP(11) ENGINE_CFDP(12) ENGINE_CFDP(13)
#undef ENGINE_CFDP
  // The comparison as K_FDP makes it, then the branch as K_BCOND does,
  // its condition from the operands.
#define ENGINE_CMPB(f, c)                                                                                      \
  L_CMPB_##f##_##c: {                                                                                          \
    const ARMword lhs = s->reg[op->rn], rhs = (f) == 1 ? s->reg[op->rm] : op->imm;                           \
    const ARMword r = DPSetFlags<(f) == 2 ? 2 : 10>(s, lhs, rhs);                                             \
    if constexpr ((f) == 2)                                                                                    \
      s->reg[op->rd] = r;                                                                                      \
    both++;                                                                                                    \
    ++op;                                                                                                      \
    if (!CmpCondPasses<c>(lhs, rhs))                                                                           \
      goto passed_over;                                                                                        \
    to = op->target;                                                                                           \
    ENGINE_BRANCH_TO(to)                                                                                       \
  }
#define ENGINE_CMPBS(f)                                                                                        \
  ENGINE_CMPB(f, 0) ENGINE_CMPB(f, 1) ENGINE_CMPB(f, 2) ENGINE_CMPB(f, 3) ENGINE_CMPB(f, 4) ENGINE_CMPB(f, 5)  \
  ENGINE_CMPB(f, 6) ENGINE_CMPB(f, 7) ENGINE_CMPB(f, 8) ENGINE_CMPB(f, 9) ENGINE_CMPB(f, 10)                   \
  ENGINE_CMPB(f, 11) ENGINE_CMPB(f, 12) ENGINE_CMPB(f, 13)
  ENGINE_CMPBS(0) ENGINE_CMPBS(1) ENGINE_CMPBS(2)
#undef ENGINE_CMPBS
#undef ENGINE_CMPB
L_BX: {
  // A taken branch, as the quiet loop counts it (its refill after R15 is
  // written), on in the Thumb engine into Thumb code (the long way on a
  // big-endian target).
  const ARMword v = s->reg[op->rm];
  if (v & 1) {
    if (__builtin_expect(lane != 0, 0))
      goto *code[K_GEN + 0x12];
    cross_to = v & ~1u;
    goto to_thumb;
  }
  to = EngineLookup(e, v & ~3u);
  goto branch_to;
}
L_BLX: {
  // The same, R14 the address after it (the target read first).
  const ARMword v = s->reg[op->rm];
  if ((v & 1) && __builtin_expect(lane != 0, 0))
    goto *code[K_GEN + 0x12];
  s->reg[14] = op->pc + 4;
  if (v & 1) {
    cross_to = v & ~1u;
    goto to_thumb;
  }
  to = EngineLookup(e, v & ~3u);
  goto branch_to;
}
L_BLXI:
  if (__builtin_expect(lane != 0, 0))
    goto *code[K_COND_NEVER];
  s->reg[14] = op->pc + 4;
  cross_to = op->imm;
  // on into the jump
to_thumb:
  // Into Thumb code at `cross_to`: a taken branch, then on in the Thumb
  // engine.
  if (!EngineCross(s, stop_test, cross_to, true, taken)) {
    instrs++;
    goto done;
  }
  e->cross_target = true;
  goto cross;
  // on into the operation
L_B:
  ENGINE_TAKEN
L_COND_NEVER:
  instrs++;
  s->reg[15] = op->pc + 8;
  how = QUIET_EXECUTE;
  goto out;
L_DECODE:
  if (__builtin_expect(!Emcor_PageWritten(s, op->pc), 0)) {
    Runaway(s, op->pc);
    goto done;
  }
  EngineDecode(s, op);
  EngineMakeRuns(s, e, op);
  ENGINE_NEXT;
L_RUN: {
  // The whole run, or the part of it before an operation that must go the
  // long way, which is then the next; a run's own first operation (this
  // one's, or that of one it went on into), answered with bit 2 set, goes
  // on under its kind; where a run went on into Thumb code and left there
  // (the T bit set), the operation answered is a Thumb one.  (Its code has
  // the byte lane of a little-endian target.)
  if (__builtin_expect(lane != 0, 0))
    goto *code[op->kind];
  auto at = reinterpret_cast<uintptr_t>(EngineRunEnter(s, op->run));
  if (__builtin_expect((at & 4) != 0 && !s->t_flag, 0)) {
    op = reinterpret_cast<EngineOp *>(at & ~uintptr_t{4});
    // (A branch's target is where the run's code is.)
    if (op->kind == K_B || op->kind == K_BL) {
      if (op->kind == K_BL)
        s->reg[14] = op->pc + 4;
      to = EngineBranchTarget(e, op);
      goto branch_to;
    }
    goto *code[op->kind];
  }
  if (__builtin_expect(s->t_flag != 0, 0)) {
    // The run went on into Thumb code, and left there: the flags are the
    // Thumb engine's record.  A Thumb run answers a branch it took but
    // left to the engine to count with the target's bit 0 set.
    at &= ~uintptr_t{4};
    EngineFlagsOut(s);
    e->cross_target = at == reinterpret_cast<uintptr_t>(&e->thumb_note);
    to = e->cross_target ? e->thumb_note.target : reinterpret_cast<EngineOp *>(at & ~uintptr_t{1});
    if ((at & 1) && !EngineBranch(s, stop_test, to, taken)) {
      instrs++;
      goto done;
    }
    s->reg[15] = to->pc;
    goto cross;
  }
  op = reinterpret_cast<EngineOp *>(at);
  ENGINE_NEXT;
}
L_ARM_NOTE:
  // (A run went on into Thumb code and back.)
  op = e->arm_note.target;
  EngineCrossTarget(s, e, op);
  ENGINE_NEXT;
cross:
  ENGINE_FLUSH();
  return QUIET_CROSS;
L_PAGE_END:
  // (R15 is not kept up to date by the operations that pass over.)
  ENGINE_PAGE_END(EngineLookup)
skipped:
  // Only the words that go through Exec keep R15 up to date.
  s->reg[15] = op->pc + 8;
  ENGINE_END(EngineLookup, false, )
}

#undef ENGINE_GEN
#undef ENGINE_DP
#undef ENGINE_FDP
#undef ENGINE_FLS
#undef ENGINE_FLSS
#undef ENGINE_FLS_AS
#undef ENGINE_LDPC
#undef ENGINE_AT
#undef ENGINE_AT_GEN
#undef ENGINE_AT_GENC
#undef ENGINE_AT_DP
#undef ENGINE_AT_DPC
#undef ENGINE_AT_FDP
#undef ENGINE_AT_FLS
#undef ENGINE_AT_FLSS
#undef ENGINE_AT_LDPC
#undef ENGINE_INTERNAL_AS
#undef ENGINE_SDP
#undef ENGINE_MUL
#undef ENGINE_LDM
#undef ENGINE_LDMPC
#undef ENGINE_MORE
#undef ENGINE_AT_SDP
#undef ENGINE_AT_MUL
#undef ENGINE_AT_LDM
#undef ENGINE_AT_LDMPC
#undef ENGINE_LSH
#undef ENGINE_TRANSFER_AS
#undef ENGINE_AT_LSH
#undef ENGINE_AT_CMPBS
// The Thumb engine's code for each kind, exported by ThumbEngineRun on its
// start (Thumb operations are made only within its runs, and dropped only
// where a page of them exists); set wherever a Thumb kind is set.
const void *const *thumb_code;

inline void ThumbSetKind(EngineOp *op, unsigned kind) {
  op->kind = static_cast<uint16_t>(kind);
  op->code = thumb_code[kind];
}
// Whether the operation is a block transfer with its registers in `regs`,
// where a run's code is too while the operation starts a run.
inline bool ThumbHasRegs(unsigned kind) { return kind >= TK_STMIA && kind < TK_THUMB_KINDS; }
EMCOR_HOT EngineOp *ThumbLookup(Emcor_Engine *e, ARMword pc);
ARMword ThumbBranchAddress(const EngineOp *op);
// The operation of a run's first operation again, where the run's code
// was: a branch's target, a literal's word (read from memory again), a
// block transfer's registers.  (Its kind stays, so that dropping the run
// costs the engine no decode.)
void ThumbDropRun(Emcor_Engine *e, EngineOp *head) {
  head->run_len = 0;
  if (head->kind == TK_B || head->kind == TK_BL)
    head->target = ThumbLookup(e, ThumbBranchAddress(head));
  else if (head->kind >= TK_BCC && head->kind < TK_BCC + 14)
    head->target = ThumbLookup(e, Emcor_ThumbCondTarget(head->pc, head->raw & 0xFFFF));
  else if (head->kind == TK_LDR_LIT)
    head->kind = TK_LDR_PC;
  head->code = thumb_code[head->kind];
  if (ThumbHasRegs(head->kind)) {
    const bool lr = head->kind >= TK_PUSHN && head->kind < TK_POPN && (head->raw & 0x100);
    ARMword list = (head->raw & 0xFF) | (lr ? 0x4000 : 0);
    for (unsigned n = 0; list != 0; list &= list - 1)
      head->regs[n++] = static_cast<uint8_t>(__builtin_ctz(list));
  }
}
// Calls `drop` on the first operation of each run in host code over any
// of page[lo] to page[hi], in address order (see EngineRunOver).
template <typename Drop> void EngineRunsOver(EngineOp *page, unsigned lo, unsigned hi, Drop drop) {
  constexpr unsigned before = emcor::RunTranslator::kMaxOps;
  for (unsigned j = lo > before ? lo - before : 0; j <= hi; j++)
    if (page[j].run_len != 0 && j + page[j].run_len > lo)
      drop(&page[j]);
}
// Drops the runs in host code over any of page[lo] to page[hi].
void ThumbDropRunsOver(Emcor_Engine *e, EngineOp *page, unsigned lo, unsigned hi) {
  EngineRunsOver(page, lo, hi, [e](EngineOp *head) {
    ThumbDropRun(e, head);
    e->runs_dropped++;
  });
}
// The kind a run's first operation goes the long way under, where the run
// leaves before it: a block transfer's form that reads its instruction
// rather than `regs`.
inline unsigned ThumbHeadKind(const EngineOp *head) {
  const unsigned kind = head->kind;
  if (kind == TK_LDR_LIT)
    return TK_LDR_PC;
  if (!ThumbHasRegs(kind))
    return kind;
  if (kind == TK_STMIA || kind == TK_LDMIA)
    return TK_ARM + (kind == TK_STMIA ? 0x8A : 0x8B);
  return (kind < TK_POPN ? TK_PUSH : TK_POP) + ((head->raw >> 8) & 1);
}
// A store at `a` changed decoded code.  Where its 4 KB becomes so written
// (see EngineWritten), the runs over it and those that copied from it go,
// their first operations to be made into runs again later.
void EngineWrote(Emcor_Engine *e, ARMword a) {
  if (e->written == nullptr)
    e->written = new std::unordered_map<ARMword, Emcor_Engine::Written>();
  Emcor_Engine::Written &w = (*e->written)[a >> 12];
  const uint64_t now = e->stop_tests;
  if (now - w.last > Emcor_WrittenGap)
    w.changes = 0;
  w.last = now;
  if (++w.changes != Emcor_WrittenChanges)
    return;
  const ARMword from = a & ~0xFFFu;
  auto drop = [&](EngineOp *head, bool thumb) {
    EngineRefuse(e, head, thumb);
    thumb ? ThumbDropRun(e, head) : EngineDropRun(head);
    e->runs_dropped++;
  };
  if (EngineOp *const page = e->pages[a >> 16]) {
    const unsigned lo = (from >> 2) & (MEM_PAGE_WORDS - 1);
    EngineRunsOver(page, lo, lo + 1023, [&](EngineOp *head) { drop(head, false); });
  }
  if (EngineOp *const page = e->thumb_pages[a >> 16]) {
    const unsigned lo = (from >> 1) & (2 * MEM_PAGE_WORDS - 1);
    EngineRunsOver(page, lo, lo + 2047, [&](EngineOp *head) { drop(head, true); });
  }
  for (auto *const copies : {e->copies, e->thumb_copies}) {
    if (copies == nullptr)
      continue;
    for (ARMword line = from >> kCopyLineShift; line < (from + 0x1000) >> kCopyLineShift; line++) {
      const auto it = copies->find(line);
      if (it == copies->end())
        continue;
      for (const Emcor_Engine::Copy &c : it->second)
        if (c.head->run_len != 0 && c.head->run == c.code)
          drop(c.head, copies == e->thumb_copies);
      copies->erase(it);
    }
  }
}
void EngineDropEveryRun(Emcor_Engine *e) {
  if (e->copies != nullptr)
    e->copies->clear();
  if (e->thumb_copies != nullptr)
    e->thumb_copies->clear();
  for (EngineOp *page : e->pages) {
    if (page != nullptr)
      for (unsigned j = 0; j < MEM_PAGE_WORDS; j++)
        if (page[j].run_len != 0)
          EngineDropRun(&page[j]);
  }
  for (EngineOp *page : e->thumb_pages) {
    if (page != nullptr)
      for (unsigned j = 0; j < 2 * MEM_PAGE_WORDS; j++)
        if (page[j].run_len != 0)
          ThumbDropRun(e, &page[j]);
  }
}

} // namespace

void Emcor_CodeWrite(Emcor_State *s, ARMword a) {
  Emcor_Engine *e = s->engine;
  if (e == nullptr)
    return;
  const ARMword at = a & ~3u;
  if (e->running && !e->window_hit) {
    if (!e->thumb) {
      // R15 is the storing instruction's address plus 8.
      const ARMword pc = s->reg[15] - 8;
      if (at == pc + 4 || at == pc + 8) {
        e->window_hit = true;
        e->window_decoded = *Emcor_WordPtr(s, pc + 4, 0);
        e->window_loaded = *Emcor_WordPtr(s, pc + 8, 0);
      }
    } else {
      // R15 is the address plus 4; the pipeline holds the six bytes from
      // the address plus 2.  A store into the word that holds them (even
      // beside them) ends the run: the words saved are then what memory
      // still holds.
      const ARMword pc = s->reg[15] - 4;
      if (at - pc + 1 <= 8) {
        e->window_hit = true;
        e->window_decoded = ThumbFetch32(s, pc + 2);
        e->window_loaded = ThumbFetch32(s, pc + 4);
      }
    }
  }
  // Whether the store changes decoded code (or a run's): data beside code
  // in the same 4 KB changes nothing.  In code that stores keep changing
  // there are no runs to look for (see EngineWritten), unless the Thumb
  // operations the store may change reach into the 4 KB before.
  bool changed = false;
  const bool bare = (at & 0xFFF) >= 2 * kFlagsLookahead && EngineWritten(e, at);
  // (An operation not decoded is in no run, and no comparison is made one
  // with it.)
  if (EngineOp *page = e->pages[a >> 16]; page != nullptr && page[(a >> 2) & (MEM_PAGE_WORDS - 1)].kind != K_DECODE) {
    const ARMword i = (a >> 2) & (MEM_PAGE_WORDS - 1);
    // The runs in host code over the word (none is running: a run leaves
    // before a store that may meet code).
    if (!bare) {
      while (EngineOp *const head = EngineRunOver(page, i)) {
        EngineDropRun(head);
        e->runs_dropped++;
      }
    }
    changed = true;
    EngineSetKind(&page[i], K_DECODE);
    // A comparison made one with the branch stored into.
    if (i != 0 && page[i - 1].kind >= K_CMPB && page[i - 1].kind < K_BLX) {
      EngineSetKind(&page[i - 1], K_DECODE);
      changed = true;
    }
  }
  // The runs that copied operations from the word (entries of runs gone
  // since go too).
  auto drop_copies = [&](std::unordered_map<ARMword, std::vector<Emcor_Engine::Copy>> *copies, bool thumb) {
    if (copies == nullptr || copies->empty())
      return;
    const auto it = copies->find(a >> kCopyLineShift);
    if (it == copies->end())
      return;
    std::vector<Emcor_Engine::Copy> &v = it->second;
    size_t kept = 0;
    for (const Emcor_Engine::Copy &c : v) {
      if (c.head->run_len == 0 || c.head->run != c.code)
        continue;
      if (at + 4 > c.from && at < c.to) {
        thumb ? ThumbDropRun(e, c.head) : EngineDropRun(c.head);
        changed = true;
        e->runs_dropped++;
        continue;
      }
      v[kept++] = c;
    }
    v.resize(kept);
    if (kept == 0)
      copies->erase(it);
  };
  if (!bare)
    drop_copies(e->copies, false);
  // A Thumb operation rests on its halfword and may rest on those after
  // (see EngineOp::rests): those the store reaches go, with the runs in
  // host code over them, found in one search of each page they are in.
  EngineOp *dropping = nullptr;
  unsigned lo = 0, hi = 0;
  for (ARMword x = at - 2 * kFlagsLookahead; x != at + 4; x += 2) {
    EngineOp *const page = e->thumb_pages[x >> 16];
    if (page != dropping && dropping != nullptr) {
      ThumbDropRunsOver(e, dropping, lo, hi);
      dropping = nullptr;
    }
    if (page == nullptr)
      continue;
    const unsigned k = (x >> 1) & (2 * MEM_PAGE_WORDS - 1);
    EngineOp *const op = &page[k];
    if (op->kind == TK_DECODE || (at - x < 0x80000000u && at - x >= op->rests))
      continue;
    ThumbSetKind(op, TK_DECODE);
    changed = true;
    if (bare)
      continue;
    if (dropping == nullptr)
      lo = k;
    dropping = page;
    hi = k;
  }
  if (dropping != nullptr)
    ThumbDropRunsOver(e, dropping, lo, hi);
  // The Thumb runs that copied operations resting on the word.
  if (!bare)
    drop_copies(e->thumb_copies, true);
  if (changed)
    EngineWrote(e, at);
}

void Emcor_EngineFree(Emcor_State *s) {
  if (s->engine == nullptr)
    return;
  for (EngineOp *page : s->engine->pages)
    std::free(page);
  for (EngineOp *page : s->engine->thumb_pages)
    std::free(page);
  delete s->engine->translator;
  delete s->engine->copies;
  delete s->engine->thumb_copies;
  delete s->engine->written;
  std::free(s->engine);
  s->engine = nullptr;
}

namespace {
#endif


// The 32 bits of Thumb code from halfword address `at`, as the fetch
// gives them for a little-endian target, with `w` the host address of the
// word holding `at`.  The quiet loop runs Thumb code of little-endian
// targets only.
[[maybe_unused]] inline ARMword ThumbWord(Emcor_State *s, const ARMword *w, ARMword at) {
  if ((at & 2) == 0)
    return w[0];
  if ((at & 0xFFFC) == 0xFFFC)
    return Emcor_ThumbHalfFetch(s, at);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  ARMword v;
  std::memcpy(&v, reinterpret_cast<const unsigned char *>(w) + 2, 4);
  return v;
#else
  return (w[1] << 16) | (w[0] >> 16);
#endif
}

// A + B and A - B with the carry and overflow flags they set (the carry
// of a subtraction is "no borrow").
[[maybe_unused]] inline __attribute__((always_inline)) ARMword AddFlags(Emcor_State *s, ARMword a, ARMword b) {
  const ARMword r = a + b;
  s->c_flag = r < a;
  s->v_flag = AddOverflow(a, b, r);
  return r;
}
[[maybe_unused]] inline __attribute__((always_inline)) ARMword SubFlags(Emcor_State *s, ARMword a, ARMword b) {
  const ARMword r = a - b;
  s->c_flag = a >= b;
  s->v_flag = SubOverflow(a, b, r);
  return r;
}

// The commonest Thumb formats, done in the quiet Thumb loop without the
// ARM word and its dispatch.  The flags are set as the ARM data-processing
// words these formats translate to set them.
//
// Shifts by an immediate: LSL (0; by 0 a plain move), LSR and ASR (1 and
// 2; by 0 meaning by 32).
// The engine calls the forms with the fields taken out (Op), the quiet
// loop the forms on the instruction.  The engine's forms leave the flags
// alone (F false) where it has found that nothing reads them before they
// are all set again.
// F is kNoFlags, kFlags (the flag words) or kLazyFlags: the engine's own
// record (lazy_n to lazy_b), which keeps what an addition or subtraction
// was made of rather than its carry and overflow, and a result for N and Z.
enum : unsigned { kNoFlags, kFlags, kLazyFlags };
// The record's lazy_cv: which of the carry (LAZY_C) and the overflow
// (LAZY_V) come from lazy_a and lazy_b rather than the words, and whether
// those were subtracted (LAZY_SUB_OF).  A shift takes only the carry back
// to its word, and keeps the overflow where it is.
enum : ARMword {
  LAZY_NONE = 0,
  LAZY_C = 1,
  LAZY_V = 2,
  LAZY_SUB_OF = 4,
  LAZY_ADD = LAZY_C | LAZY_V,
  LAZY_SUB = LAZY_C | LAZY_V | LAZY_SUB_OF
};

// The carry and overflow as the record has them.
// Both are worked out and one chosen, without a jump on what set them
// (which alternates too often for the host to predict).
inline __attribute__((always_inline)) void LazyCarryOverflow(const Emcor_State *s, bool &c, bool &v) {
  const ARMword a = s->lazy_a, b = s->lazy_b, cv = s->lazy_cv;
  const bool sub_c = a >= b, add_c = a + b < a;
  const bool sub_v = SubOverflow(a, b, a - b), add_v = AddOverflow(a, b, a + b);
  const bool sub = (cv & LAZY_SUB_OF) != 0;
  const bool lazy_c = sub ? sub_c : add_c, lazy_v = sub ? sub_v : add_v;
  c = (cv & LAZY_C) == 0 ? s->c_flag != 0 : lazy_c;
  v = (cv & LAZY_V) == 0 ? s->v_flag != 0 : lazy_v;
}
// The carry and overflow words made from the record.
inline __attribute__((always_inline)) void LazyCV(Emcor_State *s) {
  bool c, v;
  LazyCarryOverflow(s, c, v);
  s->c_flag = c;
  s->v_flag = v;
  s->lazy_cv = LAZY_NONE;
}
// The flag words from the record, which stays as good as it was.
[[maybe_unused]] inline __attribute__((always_inline)) void EngineFlagsOut(Emcor_State *s) {
  s->n_flag = s->lazy_n >> 31;
  s->z_flag = s->lazy_z == 0;
  LazyCV(s);
}
// The record from the flag words, which something else may have set.
[[maybe_unused]] inline __attribute__((always_inline)) void EngineFlagsIn(Emcor_State *s) {
  s->lazy_n = s->n_flag << 31;
  s->lazy_z = s->z_flag ^ 1;
  s->lazy_cv = LAZY_NONE;
}
// The condition C (0 to 13) on the record.
template <unsigned C> inline __attribute__((always_inline)) bool LazyCondPasses(const Emcor_State *s) {
  const bool n = static_cast<int32_t>(s->lazy_n) < 0, z = s->lazy_z == 0;
  if constexpr (C == 0 || C == 1)
    return (C == 0) == z;
  if constexpr (C == 4 || C == 5)
    return (C == 4) == n;
  bool c, v;
  LazyCarryOverflow(s, c, v);
  if constexpr (C == 2 || C == 3)
    return (C == 2) == c;
  if constexpr (C == 6 || C == 7)
    return (C == 6) == v;
  if constexpr (C == 8 || C == 9)
    return (C == 8) == (c && !z);
  if constexpr (C == 10 || C == 11)
    return (C == 10) == (n == v);
  return (C == 12) == (!z && n == v);
}

template <unsigned F> inline __attribute__((always_inline)) void NegZeroF(Emcor_State *s, ARMword r) {
  if constexpr (F == kLazyFlags) {
    s->lazy_n = r;
    s->lazy_z = r;
  } else if constexpr (F == kFlags) {
    Emcor_NegZero(s, r);
  }
}
template <unsigned F, bool Sub> inline __attribute__((always_inline)) ARMword ArithF(Emcor_State *s, ARMword a, ARMword b) {
  if constexpr (F == kLazyFlags) {
    s->lazy_a = a;
    s->lazy_b = b;
    s->lazy_cv = Sub ? LAZY_SUB : LAZY_ADD;
  } else if constexpr (F == kFlags) {
    return Sub ? SubFlags(s, a, b) : AddFlags(s, a, b);
  }
  return Sub ? a - b : a + b;
}
template <unsigned F> inline __attribute__((always_inline)) ARMword AddF(Emcor_State *s, ARMword a, ARMword b) {
  return ArithF<F, false>(s, a, b);
}
template <unsigned F> inline __attribute__((always_inline)) ARMword SubF(Emcor_State *s, ARMword a, ARMword b) {
  return ArithF<F, true>(s, a, b);
}
// The carry of a shift, which leaves the overflow as it was: on the record,
// the carry goes to its word and the overflow stays as the record has it.
template <unsigned F> inline __attribute__((always_inline)) void CarryF(Emcor_State *s, ARMword c) {
  if constexpr (F == kLazyFlags)
    s->lazy_cv &= ~ARMword{LAZY_C};
  if constexpr (F != kNoFlags)
    s->c_flag = c;
}

template <unsigned K, unsigned F = kFlags>
inline __attribute__((always_inline)) void ThumbShiftOp(Emcor_State *s, unsigned d, unsigned m, unsigned n) {
  ARMword v = s->reg[m];
  if constexpr (K == 0) {
    if (n != 0) {
      CarryF<F>(s, Bit(v, 32 - n));
      v <<= n;
    }
  } else if (n == 0) {
    CarryF<F>(s, v >> 31);
    v = K == 1 ? 0 : static_cast<ARMword>(static_cast<int32_t>(v) >> 31);
  } else {
    CarryF<F>(s, Bit(v, n - 1));
    v = K == 1 ? v >> n : static_cast<ARMword>(static_cast<int32_t>(v) >> n);
  }
  s->reg[d] = v;
  NegZeroF<F>(s, v);
}
// The engine's shifts by a register (LSL, LSR, ASR and ROR, 0 to 3), as the
// MOVS of Rd shifted by Rs that they translate to, with its internal cycle:
// by 0 the carry stays, by 32 or more the result is what the bits shifted
// in make.
template <unsigned K, unsigned F>
inline __attribute__((always_inline)) void ThumbShiftRegOp(Emcor_State *s, unsigned d, unsigned m) {
  ARMword v = s->reg[d];
  const unsigned n = s->reg[m] & 0xFF;
  Emcor_Icycles(s, 1, 0);
  if (n != 0) {
    ARMword c;
    if constexpr (K == 0) {
      c = n < 32 ? Bit(v, 32 - n) : n == 32 ? v & 1 : 0;
      v = n < 32 ? v << n : 0;
    } else if constexpr (K == 1) {
      c = n < 32 ? Bit(v, n - 1) : n == 32 ? v >> 31 : 0;
      v = n < 32 ? v >> n : 0;
    } else if constexpr (K == 2) {
      c = n < 32 ? Bit(v, n - 1) : v >> 31;
      v = static_cast<ARMword>(static_cast<int32_t>(v) >> (n < 32 ? n : 31));
    } else {
      static_assert(K == 3);
      c = (n & 31) == 0 ? v >> 31 : Bit(v, (n & 31) - 1);
      v = Ror(v, n);
    }
    CarryF<F>(s, c);
  }
  s->reg[d] = v;
  NegZeroF<F>(s, v);
}
template <unsigned K> inline __attribute__((always_inline)) void ThumbShift(Emcor_State *s, ARMword tinstr) {
  ThumbShiftOp<K>(s, tinstr & 7, (tinstr >> 3) & 7, (tinstr >> 6) & 0x1F);
}

// ADD and SUB of a register or a 3-bit immediate.
// `m` is the register, or the immediate.
template <bool Sub, bool Imm, unsigned F = kFlags>
inline __attribute__((always_inline)) void ThumbAddSubOp(Emcor_State *s, unsigned d, unsigned n, unsigned m) {
  const ARMword a = s->reg[n], b = Imm ? m : s->reg[m];
  const ARMword r = Sub ? SubF<F>(s, a, b) : AddF<F>(s, a, b);
  s->reg[d] = r;
  NegZeroF<F>(s, r);
}
template <bool Sub, bool Imm> inline __attribute__((always_inline)) void ThumbAddSub(Emcor_State *s, ARMword tinstr) {
  ThumbAddSubOp<Sub, Imm>(s, tinstr & 7, (tinstr >> 3) & 7, (tinstr >> 6) & 7);
}

// MOV, CMP, ADD and SUB (0 to 3) of an 8-bit immediate.
template <unsigned K, unsigned F = kFlags>
inline __attribute__((always_inline)) void ThumbImm8Op(Emcor_State *s, unsigned d, ARMword b) {
  ARMword &rd = s->reg[d];
  const ARMword a = rd;
  ARMword r;
  if constexpr (K == 0) {
    r = b;
  } else if constexpr (K == 2) {
    r = AddF<F>(s, a, b);
  } else {
    r = SubF<F>(s, a, b);
  }
  if constexpr (K != 1)
    rd = r;
  NegZeroF<F>(s, r);
}
template <unsigned K> inline __attribute__((always_inline)) void ThumbImm8(Emcor_State *s, ARMword tinstr) {
  ThumbImm8Op<K>(s, (tinstr >> 8) & 7, tinstr & 0xFF);
}

// Word and byte transfers of a low register, as LoadWord, LoadSub and
// Store make them, for the quiet Thumb loop: no XScale check can be live
// there, and the target is little-endian.
//
// The engine's form (Engine) runs on processors with ARMv4 only, where the
// load's bus step does nothing and the store's is left to the engine, and
// where no transfer can abort (see EngineRun); it sets R15 (to `r15`) only
// for a store into decoded code, which looks at it.
// The engine's store answers whether it went through the store grains.
template <bool L, bool Byte, bool Engine = false>
inline __attribute__((always_inline)) bool ThumbTransfer(Emcor_State *s, unsigned rd, ARMword address,
                                                         [[maybe_unused]] ARMword r15 = 0) {
  if constexpr (Engine)
    ;
  else if constexpr (L)
    SBusStep(s);
  else
    NSBusStep(s);
  if constexpr (!Engine)
    s->num_n_cycles++;
  bool quick = false;
  ARMword *p;
  if constexpr (!L && Engine) {
    p = EngineStorePtr(s, address, r15, quick);
  } else {
    if constexpr (!L)
      Emcor_CodeCheck(s, address);
    p = Emcor_WordPtr(s, address, L ? 0 : 1);
  }
  if constexpr (L) {
    ARMword v;
    if constexpr (!Byte)
      v = __builtin_expect(address & 3, 0) ? Emcor_Align(s, address, *p) : *p;
    else if constexpr (kLittleHost)
      v = reinterpret_cast<const unsigned char *>(p)[address & 3];
    else
      v = (*p >> (8 * (address & 3))) & 0xFF;
    if (!Engine && __builtin_expect(s->aborted, 0)) {
      Emcor_Abort(s, AbortVector(s));
      return false;
    }
    s->reg[rd] = v;
    if constexpr (!Engine)
      Emcor_Icycles(s, 1, 0);
  } else {
    const ARMword v = s->reg[rd];
    if (!Engine && __builtin_expect(address == 8, 0))
      SWI_vector_installed = 1;
    if constexpr (!Byte) {
      *p = v;
    } else if constexpr (kLittleHost) {
      reinterpret_cast<unsigned char *>(p)[address & 3] = static_cast<unsigned char>(v);
    } else {
      const unsigned sh = 8 * (address & 3);
      *p = (*p & ~(0xFFu << sh)) | ((v & 0xFF) << sh);
    }
    if (!Engine && __builtin_expect(s->aborted, 0))
      Emcor_Abort(s, AbortVector(s));
  }
  return quick;
}

// The engine's halfword and signed transfers of a low register, as
// LoadSub and Store make them (see ThumbTransfer).  Kind: 0 STRH, 1 LDRSB,
// 2 LDRH, 3 LDRSH.
template <unsigned Kind>
inline __attribute__((always_inline)) bool ThumbHalfTransfer(Emcor_State *s, unsigned rd, ARMword address,
                                                             ARMword r15) {
  if constexpr (Kind == 0) {
    bool quick;
    ARMword *const p = EngineStorePtr(s, address, r15, quick);
    const ARMword v = s->reg[rd];
    if constexpr (kLittleHost) {
      const uint16_t h = static_cast<uint16_t>(v);
      __builtin_memcpy(reinterpret_cast<unsigned char *>(p) + (address & 2), &h, 2);
    } else {
      const unsigned sh = 8 * (address & 2);
      *p = (*p & ~(0xFFFFu << sh)) | ((v & 0xFFFF) << sh);
    }
    return quick;
  } else {
    const ARMword *const p = Emcor_WordPtr(s, address, 0);
    ARMword v;
    if constexpr (kLittleHost) {
      const unsigned char *const lane = reinterpret_cast<const unsigned char *>(p);
      uint16_t h;
      __builtin_memcpy(&h, lane + (address & 2), 2);
      if constexpr (Kind == 1)
        v = static_cast<ARMword>(static_cast<int32_t>(static_cast<signed char>(lane[address & 3])));
      else if constexpr (Kind == 2)
        v = h;
      else
        v = static_cast<ARMword>(static_cast<int32_t>(static_cast<int16_t>(h)));
    } else {
      const ARMword w = *p;
      if constexpr (Kind == 1)
        v = SignExtend8((w >> (8 * (address & 3))) & 0xFF);
      else if constexpr (Kind == 2)
        v = (w >> (8 * (address & 2))) & 0xFFFF;
      else
        v = SignExtend16((w >> (8 * (address & 2))) & 0xFFFF);
    }
    s->reg[rd] = v;
    return true;
  }
}

// PUSH and POP as StoreMult and LoadMult make them, for the quiet Thumb
// loop (no XScale check live, R13 never in the list); false, with nothing
// done, while an abort is pending, which the full routines handle.
template <bool LR> inline __attribute__((always_inline)) bool ThumbPush(Emcor_State *s, ARMword tinstr) {
  ARMword list = (tinstr & 0xFF) | (LR ? 0x4000 : 0);
  if (list == 0)
    return true;
  if (s->abort_line | s->aborted)
    return false;
  // The list's size from the table: the host may have no population count.
  const ARMword bytes = Emcor_BitList[tinstr & 0xFF] + (LR ? 4 : 0), wb = s->reg[13] - bytes;
  ARMword address = wb;
  s->num_n_cycles++;
  // Within a grain that holds no code, above the vectors: the words in a
  // row, through one pointer.
  if (__builtin_expect(wb > 8 && ((wb ^ (wb + bytes - 4)) >> CODE_GRAIN_SHIFT) == 0 &&
                           !s->code_map[wb >> CODE_GRAIN_SHIFT], 1)) {
    ARMword *p = Emcor_WordPtr(s, wb, 1);
    // (A run whose first operation is a PUSH goes on there, where it
    // leaves before it; its next round stores through the grain, which
    // the test above found without code.)
    if (wb >> CODE_GRAIN_SHIFT != 0)
      EngineSetGrain(s, wb, p);
    s->num_s_cycles += bytes / 4 - 1;
    for (; list != 0; list &= list - 1)
      *p++ = s->reg[__builtin_ctz(list)];
    s->reg[13] = wb;
    return true;
  }
  for (bool first = true; list != 0; list &= list - 1, address += 4) {
    if (!first)
      s->num_s_cycles++;
    if (__builtin_expect(address == 8, 0))
      SWI_vector_installed = 1;
    Emcor_CodeCheck(s, address);
    *Emcor_WordPtr(s, address, 1) = s->reg[__builtin_ctz(list)];
    // The base is written back after the first store.
    if (first)
      s->reg[13] = wb;
    first = false;
  }
  return true;
}

template <bool PC> inline __attribute__((always_inline)) bool ThumbPop(Emcor_State *s, ARMword tinstr) {
  ARMword list = (tinstr & 0xFF) | (PC ? 0x8000 : 0);
  if (list == 0)
    return true;
  if (s->abort_line | s->aborted)
    return false;
  SBusStep(s);
  ARMword address = s->reg[13];
  const ARMword bytes = Emcor_BitList[tinstr & 0xFF] + (PC ? 4 : 0);
  s->reg[13] = address + bytes;
  s->num_n_cycles++;
  s->num_s_cycles += bytes / 4 - 1;
  if (__builtin_expect(((address ^ (address + bytes - 4)) >> 16) == 0, 1)) {
    // Within a page: the words in a row, through one pointer.
    for (const ARMword *p = Emcor_WordPtr(s, address, 0); list != 0; list &= list - 1)
      s->reg[__builtin_ctz(list)] = *p++;
  } else {
    for (; list != 0; list &= list - 1, address += 4)
      s->reg[__builtin_ctz(list)] = *Emcor_WordPtr(s, address, 0);
  }
  if constexpr (PC)
    WriteR15Branch(s, s->reg[15]);
  Emcor_Icycles(s, 1, 0);
  return true;
}

// The register ALU operations other than the shifts by register and ROR,
// by bits 9:6 of the instruction.
[[maybe_unused]] constexpr bool ThumbAluHere(unsigned k) { return k != 2 && k != 3 && k != 4 && k != 7; }

template <unsigned K, unsigned F = kFlags>
inline __attribute__((always_inline)) void ThumbAluOp(Emcor_State *s, unsigned d, unsigned m) {
  ARMword &rd = s->reg[d];
  const ARMword a = rd, b = s->reg[m];
  ARMword r;
  // ADC and SBC read the carry, and set it and the overflow in the words
  // (the engine's forms, which may leave the flags alone, run on the
  // record: the carry is taken from it, and what they set replaces the
  // record's carry and overflow).
  [[maybe_unused]] ARMword carry = 0;
  if constexpr (K == 0x5 || K == 0x6) {
    if constexpr (F == kFlags) {
      carry = s->c_flag;
    } else {
      bool c, v;
      LazyCarryOverflow(s, c, v);
      carry = c;
      if constexpr (F == kLazyFlags)
        s->lazy_cv = LAZY_NONE;
    }
  }
  if constexpr (K == 0x0) {
    r = a & b;
  } else if constexpr (K == 0x1) {
    r = a ^ b;
  } else if constexpr (K == 0x5) { // ADC
    const uint64_t wide = static_cast<uint64_t>(a) + b + carry;
    r = static_cast<ARMword>(wide);
    if constexpr (F) {
      s->c_flag = static_cast<ARMword>(wide >> 32);
      s->v_flag = AddOverflow(a, b, r);
    }
  } else if constexpr (K == 0x6) { // SBC
    r = a - b - (1 - carry);
    if constexpr (F) {
      s->c_flag = static_cast<ARMword>((static_cast<uint64_t>(a) + static_cast<ARMword>(~b) + carry) >> 32);
      s->v_flag = SubOverflow(a, b, r);
    }
  } else if constexpr (K == 0x8) { // TST
    NegZeroF<F>(s, a & b);
    return;
  } else if constexpr (K == 0x9) { // NEG, as RSBS Rd, Rm, #0
    r = SubF<F>(s, 0, b);
  } else if constexpr (K == 0xA) { // CMP
    NegZeroF<F>(s, SubF<F>(s, a, b));
    return;
  } else if constexpr (K == 0xB) { // CMN
    NegZeroF<F>(s, AddF<F>(s, a, b));
    return;
  } else if constexpr (K == 0xC) {
    r = a | b;
  } else if constexpr (K == 0xD) { // MUL, the early end of the multiply by Rd's old value
    r = b * a;
    Emcor_Icycles(s, Emcor_MultTable[HighBit(a)], 0);
  } else if constexpr (K == 0xE) {
    r = a & ~b;
  } else {
    static_assert(K == 0xF);
    r = ~b;
  }
  rd = r;
  NegZeroF<F>(s, r);
}

// False for the operations ThumbAluOp leaves out.  `Hi` is the top two bits
// of the operation, from the dispatch.
template <unsigned Hi> inline __attribute__((always_inline)) bool ThumbAlu(Emcor_State *s, ARMword tinstr) {
#define THUMB_ALU(lo)                                                                                          \
  case (lo):                                                                                                   \
    if constexpr (ThumbAluHere(Hi << 2 | (lo))) {                                                              \
      ThumbAluOp<(Hi << 2 | (lo))>(s, tinstr & 7, (tinstr >> 3) & 7);                                          \
      return true;                                                                                             \
    }                                                                                                          \
    return false;
  switch ((tinstr >> 6) & 3) {
    THUMB_ALU(0)
    THUMB_ALU(1)
    THUMB_ALU(2)
    THUMB_ALU(3)
  }
#undef THUMB_ALU
  return false;
}

#ifndef EMCOR_MODE26
// The execution engine of the quiet Thumb state, for little-endian
// targets: as the ARM one, an operation per halfword, decoded once, with
// what one pass of the quiet Thumb loop does for the instruction.  An
// operation's word is the 32 bits the Thumb fetch gives at its address.
// After a Thumb page's operations, one bit per halfword: set where a
// branch of the page's code lands, where no run may go on from the one
// before.
constexpr unsigned kThumbOps = 2 * MEM_PAGE_WORDS;
constexpr size_t kThumbTargetBytes = kThumbOps / 8;
inline uint64_t *ThumbTargets(EngineOp *page) { return reinterpret_cast<uint64_t *>(page + kThumbOps + 1); }

EngineOp *ThumbNewPage(Emcor_Engine *e, ARMword pc) {
  constexpr unsigned n = kThumbOps;
  auto *page = static_cast<EngineOp *>(std::malloc(sizeof(EngineOp) * (n + 1) + kThumbTargetBytes));
  if (page == nullptr) {
    std::fputs("Emcorsim can't allocate its decoded code\n", stderr);
    std::exit(12);
  }
  const ARMword base = pc & ~0xFFFFu;
  for (unsigned i = 0; i < n; i++)
    page[i] = EngineOp{0, base + 2 * i, TK_DECODE, 0, 0, 0, 0, 0, 0, 0, 0, {nullptr}, thumb_code[TK_DECODE]};
  page[n] = EngineOp{0, base + 0x10000, TK_PAGE_END, 0, 0, 0, 0, 0, 0, 0, 0, {nullptr}, thumb_code[TK_PAGE_END]};
  std::memset(ThumbTargets(page), 0, kThumbTargetBytes);
  e->thumb_pages[pc >> 16] = page;
  e->decoded_bytes += sizeof(EngineOp) * (n + 1) + kThumbTargetBytes;
  return page;
}

EMCOR_HOT EngineOp *ThumbLookup(Emcor_Engine *e, ARMword pc) {
  EngineOp *page = e->thumb_pages[pc >> 16];
  if (__builtin_expect(page == nullptr, 0))
    page = ThumbNewPage(e, pc);
  return page + ((pc >> 1) & (2 * MEM_PAGE_WORDS - 1));
}

// A branch of the page's code lands on `t`: no run goes on into it from
// the halfword before, and once decoded it may start a run of its own
// (see ThumbMakeRuns).
inline bool ThumbTargetAt(EngineOp *page, unsigned i) { return (ThumbTargets(page)[i / 64] >> (i & 63)) & 1; }
void ThumbNoteTarget(Emcor_Engine *e, EngineOp *t) {
  EngineOp *const page = e->thumb_pages[t->pc >> 16];
  const auto i = static_cast<unsigned>(t - page);
  const bool first = !ThumbTargetAt(page, i);
  ThumbTargets(page)[i / 64] |= uint64_t{1} << (i & 63);
  if (first && t->kind != TK_DECODE && e->thumb_targets_pending < std::size(e->thumb_targets))
    e->thumb_targets[e->thumb_targets_pending++] = t;
}

// What a Thumb instruction does with the flags (bits N 8, Z 4, C 2, V 1):
// the ones it sets, and whether it may read any or leave the engine's
// straight line (a branch, a store, anything not made in the engine's
// register forms), which ends the search.
struct ThumbFlagUse {
  unsigned sets;
  bool barrier;
  unsigned reads; // what it reads, when no barrier
};

ThumbFlagUse FlagUse(ARMword t) {
  constexpr unsigned NZ = 0xC, NZCV = 0xF;
  const unsigned top = t >> 8;
  if (top < 0x18) // LSL by 0 leaves the carry
    return {(top < 8 && ((t >> 6) & 0x1F) == 0) ? NZ : NZ | 2, false, 0};
  if (top < 0x20)
    return {NZCV, false, 0};
  if (top < 0x40)
    return {top < 0x28 ? NZ : NZCV, false, 0};
  if (top < 0x44) {
    const unsigned k = (t >> 6) & 0xF;
    if (!ThumbAluHere(k)) // a shift by a register: by 0 it leaves the carry
      return {NZ, false, 0};
    if (k == 5 || k == 6) // ADC, SBC
      return {NZCV, false, 2};
    return {(k == 9 || k == 0xA || k == 0xB) ? NZCV : NZ, false, 0};
  }
  if (top < 0x47) { // ADD, CMP and MOV of the high-register format
    const unsigned d = (t & 7) | ((t >> 4) & 8), m = (t >> 3) & 0xF;
    if ((t & 0xC0) == 0 || d == 15 || (top == 0x45 && m == 15))
      return {0, true, 0};
    return {top == 0x45 ? NZCV : 0, false, 0};
  }
  // The loads the engine makes itself leave the flags and the line alone.
  if ((top >= 0x48 && top < 0x50) || (top >= 0x56 && top < 0x60) || (top >= 0x68 && top < 0x70) ||
      (top >= 0x78 && top < 0x80) || (top >= 0x88 && top < 0x90) || (top >= 0x98 && top < 0xA0))
    return {0, false, 0};
  // So do ADR and the additions to SP.
  if (top >= 0xA0 && top <= 0xB0)
    return {0, false, 0};
  return {0, true, 0};
}

// Whether the flags that the instruction at `pc` sets are all set again,
// in the same page, before anything may read them: the bytes from `pc`
// up to the end of the halfword that sets the last of them, or 0.
unsigned FlagsDead(Emcor_State *s, ARMword pc, unsigned sets) {
  unsigned live = sets;
  for (unsigned i = 1; i <= kFlagsLookahead; i++) {
    const ARMword at = pc + 2 * i;
    if ((at ^ pc) >> 16)
      return 0;
    // A store there must find the operation (see Emcor_CodeWrite); the
    // marks are by whole words.
    if (i == 1 || (at & 2) == 0)
      Emcor_MarkCode(s, at);
    const ThumbFlagUse u = FlagUse((*Emcor_WordPtr(s, at, 0) >> (8 * (at & 2))) & 0xFFFF);
    if (u.barrier || (u.reads & live))
      return 0;
    live &= ~u.sets;
    if (live == 0)
      return 2 * i + 2;
  }
  return 0;
}

// Whether LSLS Ri, Rx, #1 at `op` (fields taken out) starts a jump through
// a table of halfword offsets in the same page (see TK_HTABLE); if so the
// fields of the other three are taken out too.  The operation rests on the
// three halfwords after its own (see Emcor_CodeWrite).
bool ThumbHalfTable(Emcor_State *s, EngineOp *op) {
  const ARMword pc = op->pc;
  if (((pc + 6) ^ pc) >> 16)
    return false;
  const ARMword next = op->raw >> 16, last = ThumbFetch32(s, pc + 4);
  const unsigned i = op->rd, o = next & 7;
  if ((next & 0xFE00) != 0x5A00 || ((next >> 6) & 7) != i || (last & 0xFFFF) != (0x0040 | o << 3 | o) ||
      (last >> 16) != (0x4487 | o << 3))
    return false;
  Emcor_MarkCode(s, pc + 4);
  if (pc & 2)
    Emcor_MarkCode(s, pc + 6);
  op->rm = static_cast<uint8_t>((next >> 3) & 7);
  op->shift = static_cast<uint8_t>(o);
  op->imm = pc + 6 + 4;
  return true;
}

// Where B (`op->raw` holding it) or a BL pair goes: for the pair as the
// decoder makes it, the prefix's offset, then the suffix's.
ARMword ThumbBranchAddress(const EngineOp *op) {
  const ARMword pc = op->pc, t = op->raw & 0xFFFF;
  if ((t >> 11) == 0x1C)
    return Emcor_ThumbTarget(pc, t);
  const ARMword hi = pc + 4 + (static_cast<ARMword>(static_cast<int32_t>(t << 21) >> 21) << 12);
  return hi + (((op->raw >> 16) & 0x7FF) << 1);
}

// The registers of a list (bit i for register i) in `regs`, lowest
// first; their count.
unsigned ThumbTakeList(EngineOp *op, ARMword list) {
  unsigned n = 0;
  for (; list != 0; list &= list - 1)
    op->regs[n++] = static_cast<uint8_t>(__builtin_ctz(list));
  return n;
}

__attribute__((noinline)) void ThumbDecodeOp(Emcor_State *s, EngineOp *op) {
  const ARMword pc = op->pc;
  const ARMword raw = ThumbFetch32(s, pc);
  Emcor_MarkCode(s, pc);
  if (pc & 2)
    Emcor_MarkCode(s, pc + 2);
  op->raw = raw;
  op->rests = 2;
  const ARMword t = raw & 0xFFFF, w = Emcor_ThumbWord(t);
  op->imm = w;
  // The fields of most formats: Rd, Rn (or Rm), Rm (or an immediate), a
  // shift count.
  op->rd = static_cast<uint8_t>(t & 7);
  op->rn = static_cast<uint8_t>((t >> 3) & 7);
  op->rm = static_cast<uint8_t>((t >> 6) & 7);
  op->shift = static_cast<uint8_t>((t >> 6) & 0x1F);
  uint16_t kind = w == 1 ? static_cast<uint16_t>(TK_DECODER) : static_cast<uint16_t>(TK_ARM + ((w >> 20) & 0xFF));
  const unsigned top = t >> 8;
  if (top < 0x18) {
    kind = static_cast<uint16_t>(TK_SHIFT + (top >> 3));
  } else if (top < 0x20) {
    kind = static_cast<uint16_t>(TK_ADDSUB + ((top >> 1) & 3));
  } else if (top < 0x40) {
    kind = static_cast<uint16_t>(TK_IMM8 + ((top >> 3) & 3));
    op->rd = static_cast<uint8_t>((t >> 8) & 7);
    op->imm = t & 0xFF;
  } else if (top < 0x44) {
    const unsigned k = (t >> 6) & 0xF;
    kind = static_cast<uint16_t>(ThumbAluHere(k) ? TK_ALU + k : TK_SHIFTR + (k == 7 ? 3 : k - 2));
  } else if (top >= 0x48 && top < 0x50) {
    kind = TK_LDR_PC;
    op->rd = static_cast<uint8_t>((t >> 8) & 7);
    op->imm = ((pc + 4) & ~3u) + ((t & 0xFF) << 2);
    if (Emcor_PageWritten(s, op->imm)) {
      kind = TK_LDR_LIT;
      op->word = Emcor_WordPtr(s, op->imm, 0);
    }
  } else if (top >= 0x50 && top < 0x60) {
    kind = static_cast<uint16_t>(((top & 2) == 0 ? TK_LS_REG : TK_LSH_REG) + ((top >> 2) & 3));
  } else if (top >= 0x80 && top < 0x90) {
    kind = static_cast<uint16_t>(TK_LSH_IMM + ((top >> 3) & 1));
    op->imm = ((t >> 6) & 0x1F) << 1;
  } else if (top >= 0x44 && top < 0x47 && (t & 0xC0) != 0) {
    // ADD, CMP and MOV of the high-register format; R15 read is the
    // constant it gives, R15 written a branch that goes the long way.
    const unsigned d = (t & 7) | ((t >> 4) & 8), m = (t >> 3) & 0xF;
    if ((top == 0x44 || top == 0x46) && d == 15 && m != 15) {
      op->rm = static_cast<uint8_t>(m);
      op->imm = top == 0x44 ? pc + 4 : 0;
      kind = TK_ADDPC;
    } else if (d != 15 && (top != 0x45 || m != 15)) {
      op->rd = static_cast<uint8_t>(d);
      op->rn = static_cast<uint8_t>(top == 0x45 ? m : d);
      op->rm = static_cast<uint8_t>(m);
      op->imm = pc + 4;
      kind = static_cast<uint16_t>(top == 0x45   ? TK_ALU + 0xA
                                   : top == 0x44 ? (m == 15 ? TK_ADDI : TK_ADDR)
                                                 : (m == 15 ? TK_MOVI : TK_MOVR));
    }
  } else if (top >= 0xA0 && top < 0xB0) {
    // ADR and ADD of SP and an immediate.
    op->rd = static_cast<uint8_t>((t >> 8) & 7);
    op->rn = 13;
    op->imm = (t & 0xFF) << 2;
    if (top < 0xA8)
      op->imm += (pc + 4) & ~3u;
    kind = top < 0xA8 ? TK_MOVI : TK_ADDI;
  } else if (top == 0xB0) {
    // ADD and SUB of SP and an immediate.
    op->rd = op->rn = 13;
    op->imm = (t & 0x80) ? 0u - ((t & 0x7F) << 2) : (t & 0x7F) << 2;
    kind = TK_ADDI;
  } else if ((t & 0xFF87) == 0x4700 && ((t >> 3) & 0xF) != 15) {
    kind = TK_BX;
    op->rm = static_cast<uint8_t>((t >> 3) & 0xF);
  } else if (t == 0x4778) {
    // BX PC: into the ARM code at the word after the next halfword.
    kind = TK_BXPC;
    op->imm = (pc + 4) & ~3u;
  } else if ((t & 0xFF80) == 0x4780 && ((t >> 3) & 0xF) != 15 && s->has_v5) {
    kind = TK_BLXR;
    op->rm = static_cast<uint8_t>((t >> 3) & 0xF);
  } else if (top >= 0x60 && top < 0x80) {
    kind = static_cast<uint16_t>(TK_LS_IMM + ((top >> 3) & 3));
    op->imm = top < 0x70 ? (t >> 4) & 0x7C : (t >> 6) & 0x1F;
  } else if (top >= 0x90 && top < 0xA0) {
    kind = static_cast<uint16_t>(TK_LS_SP + ((top >> 3) & 1));
    op->rd = static_cast<uint8_t>((t >> 8) & 7);
    op->imm = (t & 0xFF) << 2;
  } else if (top == 0xB4 || top == 0xB5 || top == 0xBC || top == 0xBD) {
    const bool pop = top >= 0xBC, more = top & 1;
    const ARMword list = (t & 0xFF) | (more ? (pop ? 0x8000u : 0x4000u) : 0);
    const unsigned bytes = Emcor_BitList[t & 0xFF] + (more ? 4 : 0), n = (bytes - (pop && more ? 4 : 0)) / 4;
    kind = static_cast<uint16_t>((pop ? TK_POP : TK_PUSH) + more);
    if (list != 0 && n <= 8) {
      kind = static_cast<uint16_t>(!pop ? TK_PUSHN + n - 1 : more ? TK_POPPC + n : TK_POPN + n - 1);
      op->shift = static_cast<uint8_t>(bytes);
      ThumbTakeList(op, list & 0x7FFF);
    }
  } else if (top >= 0xD0 && top < 0xDE) {
    kind = static_cast<uint16_t>(TK_BCC + (top & 0xF));
    op->rd = static_cast<uint8_t>(top & 0xF);
    op->target = ThumbLookup(s->engine, Emcor_ThumbCondTarget(pc, t));
    ThumbNoteTarget(s->engine, op->target);
  } else if (top >= 0xE0 && top < 0xE8) {
    kind = TK_B;
    op->target = ThumbLookup(s->engine, ThumbBranchAddress(op));
    ThumbNoteTarget(s->engine, op->target);
  } else if (top >= 0xC0 && top < 0xD0 && (t & 0xFF) != 0) {
    kind = static_cast<uint16_t>(TK_STMIA + ((top >> 3) & 1));
    op->rn = static_cast<uint8_t>(top & 7);
    op->shift = static_cast<uint8_t>(ThumbTakeList(op, t & 0xFF));
  } else if (top >= 0xF0 && top < 0xF8 && ((raw >> 16) & 0xF800) == 0xF800) {
    kind = TK_BL;
    op->rests = 4;
    op->target = ThumbLookup(s->engine, ThumbBranchAddress(op));
    ThumbNoteTarget(s->engine, op->target);
  } else if (top >= 0xF0 && top < 0xF8 && ((raw >> 16) & 0xF800) == 0xE800) {
    // The suffix's bits 10:1 are the word's offset from the prefix's
    // address, as the decoder takes them.
    kind = TK_BLX;
    op->rests = 4;
    const ARMword hi = pc + 4 + (static_cast<ARMword>(static_cast<int32_t>(t << 21) >> 21) << 12);
    op->imm = (hi + (((raw >> 17) & 0x3FF) << 2)) & ~3u;
  }
  if (kind == TK_SHIFT && op->shift == 1 && ThumbHalfTable(s, op)) {
    kind = TK_HTABLE;
    op->rests = 8;
  }
  if (kind >= TK_SHIFT && kind < TK_NO_FLAGS && top < 0x44) {
    if (const unsigned reach = FlagsDead(s, pc, FlagUse(t).sets)) {
      kind = static_cast<uint16_t>(kind - TK_SHIFT + TK_NO_FLAGS);
      op->rests = static_cast<uint8_t>(reach > op->rests ? reach : op->rests);
    }
  }
  // A comparison or subtraction that a conditional branch reads at once
  // runs with it.  The branch's own operation is made first: the pair runs
  // on into it, and a store into either halfword drops both (see
  // Emcor_CodeWrite).
  const unsigned next = (raw >> 16) >> 8;
  const unsigned paired = kind == TK_IMM8 + 1       ? TK_CMPI_BCC
                          : kind == TK_ALU + 0xA    ? TK_CMPR_BCC
                          : kind == TK_IMM8 + 3     ? TK_SUBI_BCC
                          : kind == TK_ADDSUB + 3   ? TK_SUB3_BCC
                          : kind == TK_ADDSUB + 1   ? TK_SUBR_BCC
                                                    : 0;
  if (paired != 0 && next >= 0xD0 && next < 0xDE && ((pc + 2) >> 16) == pc >> 16) {
    EngineOp *const branch = op + 1;
    if (branch->kind == TK_DECODE)
      ThumbDecodeOp(s, branch);
    // (A branch that starts a run of its own holds its code where the
    // pair would read its target.)
    if (branch->kind == TK_BCC + (next & 0xF) && branch->run_len == 0) {
      kind = static_cast<uint16_t>(paired + (next & 0xF));
      op->rests = 4;
    }
  }
  ThumbSetKind(op, kind);
}

// The run operation of a Thumb engine operation, where a run can hold it:
// the register formats the engine makes itself (with their forms that
// leave the flags alone), the shifts by a register, the word, byte and
// halfword transfers of the register, immediate and SP forms, the loads
// of a literal, PUSH, POP, LDMIA and STMIA, B under a condition (with the
// comparison before it or not), and the jumps and calls that end a run
// (BX, ADD and MOV of R15, the jump through a table, POP with PC, B, BL)
// into the engine's pages.  (A branch's target and a literal's word are
// taken from the instruction: where the operation starts a run of its
// own, its code is where they were.)
bool ThumbRunOpOf(Emcor_State *s, Emcor_Engine *e, const EngineOp *op, emcor::ThumbRunOp &r) {
  using R = emcor::ThumbRunOp;
  r = R{};
  r.rd = op->rd & 15;
  r.rn = op->rn & 15;
  r.rm = op->rm & 15;
  r.imm = op->imm;
  unsigned kind = op->kind;
  r.flags = kind < TK_NO_FLAGS;
  if (kind >= TK_NO_FLAGS && kind < TK_LDR_PC)
    kind = kind - TK_NO_FLAGS + TK_SHIFT;
  if (kind >= TK_SHIFT && kind < TK_ADDSUB) {
    r.kind = R::SHIFT;
    r.op = static_cast<uint8_t>(kind - TK_SHIFT);
    r.imm = op->shift;
  } else if (kind >= TK_ADDSUB && kind < TK_IMM8) {
    r.kind = R::ADDSUB;
    r.op = (kind - TK_ADDSUB) & 1;
    r.use_imm = kind - TK_ADDSUB >= 2;
    r.imm = op->rm;
  } else if (kind >= TK_IMM8 && kind < TK_ALU) {
    r.kind = R::IMM8;
    r.op = static_cast<uint8_t>(kind - TK_IMM8);
  } else if (kind >= TK_CMPI_BCC && kind < TK_LDR_LIT) {
    // A comparison or subtraction and its branch (see TENGINE_CMP_THEN).
    const unsigned form = (kind - TK_CMPI_BCC) / 14;
    r.kind = R::CMP_BRANCH;
    r.flags = true;
    r.cond = static_cast<uint8_t>((kind - TK_CMPI_BCC) % 14);
    r.op = form >= 2;
    r.use_imm = form != 1 && form != 4;
    r.target = ThumbLookup(e, Emcor_ThumbCondTarget(op[1].pc, op[1].raw & 0xFFFF));
    if (form < 3) { // of Rd
      r.rm = r.rn;
      r.rn = r.rd;
    } else if (form == 3) {
      r.imm = op->rm;
    }
  } else if (kind >= TK_ALU && kind < TK_NO_FLAGS) {
    const unsigned k = kind - TK_ALU;
    if (!ThumbAluHere(k))
      return false;
    r.kind = R::ALU;
    r.op = static_cast<uint8_t>(k);
  } else if (kind >= TK_SHIFTR && kind < TK_SHIFTR + 4) {
    r.kind = R::SHIFT_REG;
    r.op = static_cast<uint8_t>(kind - TK_SHIFTR);
    r.flags = true;
  } else if (kind >= TK_BCC && kind < TK_BCC + 14) {
    r.kind = R::BRANCH;
    r.cond = static_cast<uint8_t>(kind - TK_BCC);
    r.target = ThumbLookup(e, Emcor_ThumbCondTarget(op->pc, op->raw & 0xFFFF));
  } else {
    r.flags = false;
    // The transfers: kind, load, size, signed, immediate offset.
    static constexpr struct {
      uint16_t kind;
      bool load;
      uint8_t size;
      bool sign, use_imm;
    } kTransfers[] = {
        {TK_LS_REG + 0, false, 4, false, false}, {TK_LS_REG + 1, false, 1, false, false},
        {TK_LS_REG + 2, true, 4, false, false},  {TK_LS_REG + 3, true, 1, false, false},
        {TK_LS_IMM + 0, false, 4, false, true},  {TK_LS_IMM + 1, true, 4, false, true},
        {TK_LS_IMM + 2, false, 1, false, true},  {TK_LS_IMM + 3, true, 1, false, true},
        {TK_LS_SP + 0, false, 4, false, true},   {TK_LS_SP + 1, true, 4, false, true},
        {TK_LSH_REG + 0, false, 2, false, false}, {TK_LSH_REG + 1, true, 1, true, false},
        {TK_LSH_REG + 2, true, 2, false, false}, {TK_LSH_REG + 3, true, 2, true, false},
        {TK_LSH_IMM + 0, false, 2, false, true}, {TK_LSH_IMM + 1, true, 2, false, true},
    };
    r.pages = reinterpret_cast<void *const *>(e->thumb_pages);
    r.arm_pages = reinterpret_cast<void *const *>(e->pages);
    r.note = &e->arm_note;
    switch (kind) {
    case TK_BX:
      r.kind = R::JUMP;
      r.op = 0;
      break;
    case TK_BXPC:
      r.kind = R::JUMP;
      r.op = 3;
      r.to = op->imm;
      break;
    case TK_BLXR:
      r.kind = R::JUMP;
      r.op = 4;
      r.imm = (op->pc + 2) | 1;
      break;
    case TK_BLX:
      r.kind = R::CALL;
      r.op = 2;
      r.imm = (op->pc + 4) | 1;
      r.to = op->imm;
      break;
    case TK_ADDPC:
      r.kind = R::JUMP;
      r.op = 1;
      break;
    case TK_HTABLE:
      r.kind = R::JUMP;
      r.op = 2;
      r.rs = op->shift & 7;
      r.flags = true;
      break;
    case TK_B:
    case TK_BL:
      r.kind = R::CALL;
      r.op = kind == TK_BL;
      r.imm = (op->pc + 4) | 1;
      r.target = ThumbLookup(e, ThumbBranchAddress(op));
      break;
    case TK_STMIA:
    case TK_LDMIA:
      r.kind = R::BLOCK;
      r.op = kind == TK_LDMIA;
      r.list = static_cast<uint16_t>(op->raw & 0xFF);
      break;
    case TK_ADDI: r.kind = R::ADDI; break;
    case TK_MOVI: r.kind = R::MOVI; break;
    case TK_ADDR: r.kind = R::ADDR; break;
    case TK_MOVR: r.kind = R::MOVR; break;
    case TK_LDR_LIT:
    case TK_LDR_PC:
      // (Pages stay put once made.)
      if (!Emcor_PageWritten(s, op->imm))
        return false;
      r.kind = R::LOAD_WORD;
      r.word = Emcor_WordPtr(s, op->imm, 0);
      break;
    default: {
      if (kind >= TK_PUSHN && kind < TK_THUMB_KINDS) {
        // PUSH (with LR) and POP (with PC) of their lists.
        const bool push = kind < TK_POPN, more = op->raw & 0x100;
        r.kind = R::BLOCK;
        r.op = push ? 2 : 3;
        r.rn = 13;
        r.list = static_cast<uint16_t>((op->raw & 0xFF) | (more ? (push ? 0x4000u : 0x8000u) : 0));
        break;
      }
      const auto *t = std::begin(kTransfers);
      while (t != std::end(kTransfers) && t->kind != kind)
        t++;
      if (t == std::end(kTransfers))
        return false;
      r.kind = t->load ? R::LOAD : R::STORE;
      r.size = t->size;
      r.sign = t->sign;
      r.use_imm = t->use_imm;
      // The SP-relative forms' base.
      if (kind == TK_LS_SP || kind == TK_LS_SP + 1)
        r.rn = 13;
    }
    }
  }
  r.count = static_cast<uint8_t>(__builtin_popcount(r.list));
  return (emcor::ThumbRunRegisters(r) & (1u << 15)) == 0;
}

// Whether the operation is the branch of a comparison paired with it (see
// TENGINE_CMP_THEN), whose target the pair reads: no run starts there.
bool ThumbPairedBranch(const EngineOp *page, const EngineOp *op) {
  return op != page && op[-1].kind >= TK_CMPI_BCC && op[-1].kind < TK_LDR_LIT;
}

// A run from `head` on, as far as its page, the operations a run can hold
// and the translator's limits go; the operations after the first are
// decoded here if they are not yet.  An unconditional branch (B or BL) to
// operations that the run does not hold yet goes on with copies of them,
// from wherever they are in memory written, and so does the run where it
// comes to a branch target or another run, as far as the same limits go
// (up to kMaxCopies times): a store into them drops the run too.  A block
// transfer's registers, a branch's target and a literal's word are where
// the first operation's run code is (see ThumbRunOpOf and ThumbDropRun).
void ThumbMakeRun(Emcor_State *s, Emcor_Engine *e, EngineOp *head) {
  using emcor::RunTranslator;
  using R = emcor::ThumbRunOp;
  EngineOp *page = e->thumb_pages[head->pc >> 16];
  if (head->run_len != 0 || ThumbPairedBranch(page, head))
    return;
  if (EngineTranslator(e) == nullptr)
    return;
  if (EngineWritten(e, head->pc)) {
    EngineRefuse(e, head, true);
    return;
  }
  R ops[RunTranslator::kMaxOps];
  void *resume[RunTranslator::kMaxOps + 1];
  // The stretches of halfwords the run holds: [from, to) in addresses.
  struct Stretch {
    ARMword from, to;
  };
  Stretch stretches[kMaxCopies + 1] = {{head->pc, head->pc}};
  unsigned n = 0, nstretches = 1;
  uint32_t regs = 0;
  size_t bytes = 0;
  // Whether the run stops short of an operation it could hold, for the
  // registers, the operations it holds or their code; where the last copy
  // starts (after copy_n operations, at copy_at, after a call or not).
  bool cut = false, copy_call = false;
  unsigned copy_n = 0;
  EngineOp *copy_at = nullptr;
  auto held = [&](ARMword pc) {
    for (unsigned k = 0; k < nstretches; k++)
      if (pc - stretches[k].from < stretches[k].to - stretches[k].from)
        return true;
    return false;
  };
  // (The run's first operation is in code no store keeps changing.)
  WrittenCode written{e, head->pc >> 12};
  EngineOp *op = head;
  while (op != page + kThumbOps && n < RunTranslator::kMaxOps) {
    const bool own = nstretches == 1;
    if (own && op != head && (ThumbTargetAt(page, static_cast<unsigned>(op - page)) || op->run_len != 0)) {
      // (Its own run is made for what else reaches it.)
      if (nstretches > kMaxCopies)
        break;
      copy_n = n, copy_at = op, copy_call = false;
      stretches[nstretches++] = Stretch{op->pc, op->pc};
      continue;
    }
    if (op->kind == TK_DECODE) {
      ThumbDecodeOp(s, op);
      // (A branch target decoded in a copy may start a run of its own, as
      // one the engine decodes does.)
      if (!own && ThumbTargetAt(page, static_cast<unsigned>(op - page)) &&
          e->thumb_targets_pending < std::size(e->thumb_targets))
        e->thumb_targets[e->thumb_targets_pending++] = op;
    }
    if (!ThumbRunOpOf(s, e, op, ops[n]))
      break;
    // A comparison and its branch are two operations (within the reach of
    // EngineRunOver); a branch something else lands on runs alone.
    const unsigned size = ops[n].kind == R::CMP_BRANCH ? 2 : 1;
    if (size == 2 && (n + 2 > RunTranslator::kMaxOps ||
                      (own && ThumbTargetAt(page, static_cast<unsigned>(op + 1 - page)))))
      break;
    // (Nor does a run hold code that stores keep changing: a copy of it
    // is cut short.)
    if (written(op->pc) || written(op->pc + 2 * size - 2)) {
      cut = !own;
      break;
    }
    const uint32_t more = regs | emcor::ThumbRunRegisters(ops[n]);
    const size_t more_bytes = bytes + emcor::ThumbRunBytes(ops[n]);
    if (__builtin_popcount(more) > static_cast<int>(RunTranslator::kMaxRegisters) ||
        more_bytes > emcor::kThumbRunRoom) {
      cut = true;
      break;
    }
    regs = more;
    bytes = more_bytes;
    resume[n++] = op;
    if (emcor::ThumbRunStores(ops[n - 1]))
      EngineMarkWindow(s, (op->pc + 3) & ~3u);
    op += size;
    stretches[nstretches - 1].to = op[-1].pc + 2;
    R &last = ops[n - 1];
    if (last.kind == R::JUMP || (last.list & 0x8000u))
      break;
    if (last.kind != R::CALL)
      continue;
    // (The BLX pair goes into ARM code, the last of the run.)
    if (last.op == 2)
      break;
    // On at the call's target, where that is a Thumb operation not yet
    // held, and not the run's start (a loop), in memory written (the
    // engine stops before running memory never written).
    auto *const to = static_cast<EngineOp *>(const_cast<void *>(last.target));
    if (nstretches > kMaxCopies || n == RunTranslator::kMaxOps || held(to->pc) || to == head ||
        !Emcor_PageWritten(s, to->pc) || written(to->pc))
      break;
    last.inlined = true;
    const uint32_t with_link = regs | emcor::ThumbRunRegisters(last);
    if (__builtin_popcount(with_link) > static_cast<int>(RunTranslator::kMaxRegisters)) {
      last.inlined = false;
      break;
    }
    regs = with_link;
    copy_n = n, copy_at = to, copy_call = true;
    // (The target's own run is made as for a branch target decoded
    // before: the copy decodes it here, where the engine would have.)
    if (to->kind == TK_DECODE && e->thumb_targets_pending < std::size(e->thumb_targets))
      e->thumb_targets[e->thumb_targets_pending++] = to;
    page = e->thumb_pages[to->pc >> 16];
    op = to;
    stretches[nstretches++] = Stretch{to->pc, to->pc};
  }
  cut |= n == RunTranslator::kMaxOps && !(ops[n - 1].kind == R::CALL && !ops[n - 1].inlined);
  // A copy cut short would leave the run within the target's own: the run
  // ends where the copy starts instead, and goes on into that one; so does
  // a copy of nothing (a call into one is the run's last, as it was).
  if (nstretches > 1 && (cut || stretches[nstretches - 1].to == stretches[nstretches - 1].from)) {
    n = copy_n;
    op = copy_at;
    page = e->thumb_pages[op->pc >> 16];
    if (copy_call)
      ops[n - 1].inlined = false;
    nstretches--;
    cut = false;
  }
  resume[n] = op;
  const emcor::RunCode code =
      n < kMinRun ? nullptr : EngineTranslate(e, [&] { return e->translator->TranslateThumb(ops, n, resume); });
  if (code != nullptr) {
    e->runs_made++;
    head->run = code;
    head->run_len = static_cast<uint16_t>((stretches[0].to - stretches[0].from) >> 1);
    head->code = thumb_code[TK_RUN];
    // The copies, by the code their operations rest on: their halfwords,
    // the one before and those after that their decode read (see
    // EngineOp::rests).
    if (nstretches > 1 && e->thumb_copies == nullptr)
      e->thumb_copies = new std::unordered_map<ARMword, std::vector<Emcor_Engine::Copy>>();
    for (unsigned k = 1; k < nstretches; k++) {
      const ARMword from = stretches[k].from - 2;
      ARMword to = stretches[k].to;
      for (ARMword x = stretches[k].from; x != stretches[k].to; x += 2) {
        const EngineOp &o = e->thumb_pages[x >> 16][(x >> 1) & (kThumbOps - 1)];
        to = x + o.rests > to ? x + o.rests : to;
      }
      for (ARMword g = from >> kCopyLineShift; g <= (to - 1) >> kCopyLineShift; g++)
        (*e->thumb_copies)[g].push_back(Emcor_Engine::Copy{head, code, from, to});
    }
  }
  // A run cut short goes on in a run of its own, where no other run covers
  // its first operation (runs never overlap).
  if (cut && op != page + kThumbOps && op->kind != TK_DECODE && op->run_len == 0 &&
      EngineRunOver(page, static_cast<unsigned>(op - page)) == nullptr &&
      e->thumb_targets_pending < std::size(e->thumb_targets))
    e->thumb_targets[e->thumb_targets_pending++] = op;
}

// The runs of the branch targets noted (a target inside a run ends that
// run before it).
void ThumbMakePending(Emcor_State *s, Emcor_Engine *e) {
  unsigned &pending = e->thumb_targets_pending;
  if (s->big_endian || !Emcor_TranslateEnabled) {
    pending = 0;
    return;
  }
  while (pending != 0) {
    EngineOp *const t = e->thumb_targets[--pending];
    EngineOp *const head =
        t->kind == TK_DECODE ? t : EngineRunOver(e->thumb_pages[t->pc >> 16], (t->pc >> 1) & (kThumbOps - 1));
    if (head == t)
      continue;
    if (head != nullptr) {
      ThumbDropRun(e, head);
      ThumbMakeRun(s, e, head);
    }
    ThumbMakeRun(s, e, t);
  }
}
// After a decode at `op` in a Thumb run: the runs it may start, and those
// of the branch targets noted since.
__attribute__((noinline)) void ThumbMakeRuns(Emcor_State *s, Emcor_Engine *e, EngineOp *op) {
  if (!s->big_endian && Emcor_TranslateEnabled)
    ThumbMakeRun(s, e, op);
  ThumbMakePending(s, e);
}
// The runs not made where stores kept changing the code (see
// EngineWritten), made where they have stopped, unless another run has
// come to cover their first operation since.
__attribute__((noinline)) void EngineRetryRuns(Emcor_State *s, Emcor_Engine *e) {
  Emcor_Engine::Refused refused[std::size(e->refused)];
  const unsigned n = e->nrefused;
  std::copy(e->refused, e->refused + n, refused);
  e->nrefused = 0;
  if (s->big_endian || !Emcor_TranslateEnabled)
    return;
  for (unsigned k = 0; k < n; k++) {
    EngineOp *const head = refused[k].head;
    if (EngineWritten(e, head->pc)) {
      EngineRefuse(e, head, refused[k].thumb);
      continue;
    }
    if (refused[k].thumb) {
      if (head->kind != TK_DECODE &&
          EngineRunOver(e->thumb_pages[head->pc >> 16], (head->pc >> 1) & (kThumbOps - 1)) == nullptr)
        ThumbMakeRun(s, e, head);
    } else if (head->kind != K_DECODE &&
               EngineRunOver(e->pages[head->pc >> 16], (head->pc >> 2) & (MEM_PAGE_WORDS - 1)) == nullptr) {
      EngineMakeRun(s, e, head);
    }
  }
  EngineMakePending(s, e);
  ThumbMakePending(s, e);
}
// A jump from the other state lands on `t` (see EngineCrossTarget).
__attribute__((noinline)) void ThumbCrossTarget(Emcor_State *s, Emcor_Engine *e, EngineOp *t) {
  ThumbNoteTarget(e, t);
  ThumbMakePending(s, e);
}

// An ARM word made from a Thumb instruction, run as the quiet Thumb loop
// runs it; true when the quiet state must be tested again.
__attribute__((noinline)) bool ThumbExecArm(Emcor_State *s, ARMword w, ARMword pc) {
#define THUMB_EXEC_ARM(b)                                                                                      \
  case (b):                                                                                                    \
    Exec<(b)>(s, w, pc);                                                                                       \
    return Unsettles<(b)>(w);
  switch ((w >> 20) & 0xFF) {
    X64(THUMB_EXEC_ARM, 0x00)
    X64(THUMB_EXEC_ARM, 0x40)
    X64(THUMB_EXEC_ARM, 0x80)
    X64(THUMB_EXEC_ARM, 0xC0)
  }
#undef THUMB_EXEC_ARM
  return false;
}

// The ARM words the Thumb formats left to the table translate to: the
// data-processing and halfword spaces, the SP and PC additions, the block
// transfers and SWI; other words go the long way.
constexpr bool ThumbArmInline(unsigned b) { return b < 0x40 || (b >= 0x80 && b < 0xA0); }

// As the ARM engine, threaded (TENGINE_NEXT), each operation counting
// itself once it has run.
#define TENGINE_NEXT goto *op->code
#define TENGINE_ARM(hh)                                                                                        \
  T_ARM_##hh:                                                                                                  \
    instrs++;                                                                                                  \
    s->reg[15] = op->pc + 4;                                                                                   \
    EngineFlagsOut(s);                                                                                         \
    if constexpr (ThumbArmInline(0x##hh)) {                                                                    \
      Exec<(0x##hh)>(s, op->imm, op->pc);                                                                      \
      EngineFlagsIn(s);                                                                                        \
      if (Unsettles<(0x##hh)>(op->imm))                                                                        \
        goto done;                                                                                             \
    } else {                                                                                                   \
      ENGINE_FLUSH();                                                                                          \
      const bool unsettled = ThumbExecArm(s, op->imm, op->pc);                                                 \
      EngineFlagsIn(s);                                                                                        \
      if (unsettled)                                                                                           \
        goto done;                                                                                             \
    }                                                                                                          \
    goto next;
// The register-only formats leave the fetch sequential.
#define TENGINE_FAST(call)                                                                                     \
  call;                                                                                                        \
  both++;                                                                                                      \
  ++op;                                                                                                        \
  TENGINE_NEXT;
#define TENGINE_ALU(hh)                                                                                        \
  T_ALU_##hh:                                                                                                  \
    if constexpr (ThumbAluHere(0x##hh)) {                                                                      \
      TENGINE_FAST((ThumbAluOp<(0x##hh), kLazyFlags>(s, op->rd, op->rn)))                                     \
    }                                                                                                          \
    goto unreachable;                                                                                          \
  T_NF_ALU_##hh:                                                                                               \
    if constexpr (ThumbAluHere(0x##hh)) {                                                                      \
      TENGINE_FAST((ThumbAluOp<(0x##hh), kNoFlags>(s, op->rd, op->rn)))                                           \
    }                                                                                                          \
    goto unreachable;
// Loads go on to a sequential fetch; stores to a non-sequential one (the
// store's bus step), and end the run where EngineStoreEnds says so.
#define TENGINE_LOAD(byte, address)                                                                            \
  ThumbTransfer<true, (byte), true>(s, op->rd, (address));                                                     \
  loads++;                                                                                                     \
  ++op;                                                                                                        \
  TENGINE_NEXT;
#define TENGINE_STORED(quick)                                                                                  \
  if (!(quick) && __builtin_expect(EngineStoreEnds(s, e), 0)) {                                                \
    instrs++;                                                                                                  \
    s->num_n_cycles++;                                                                                         \
    s->next_instr |= 1;                                                                                        \
    goto next;                                                                                                 \
  }                                                                                                            \
  stores++;                                                                                                    \
  ++op;                                                                                                        \
  TENGINE_NEXT;
#define TENGINE_STORE(byte, address)                                                                           \
  TENGINE_STORED((ThumbTransfer<false, (byte), true>(s, op->rd, (address), op->pc + 4)))
#define TENGINE_HLOAD(kind, address)                                                                           \
  ThumbHalfTransfer<(kind)>(s, op->rd, (address), 0);                                                          \
  loads++;                                                                                                     \
  ++op;                                                                                                        \
  TENGINE_NEXT;
#define TENGINE_HSTORE(address)                                                                                \
  TENGINE_STORED((ThumbHalfTransfer<0>(s, op->rd, (address), op->pc + 4)))
#define TENGINE_AT(name) &&T_##name,
#define TENGINE_AT_ARM(hh) &&T_ARM_##hh,
#define TENGINE_AT_ALU(hh) &&T_ALU_##hh,
#define TENGINE_AT_NF_ALU(hh) &&T_NF_ALU_##hh,
#define TENGINE_AT_PAIR(name, c) &&T_##name##_BCC_##c,
#define XBCC14(X, name)                                                                                        \
  X(name, 0) X(name, 1) X(name, 2) X(name, 3) X(name, 4) X(name, 5) X(name, 6) X(name, 7) X(name, 8) X(name, 9)    \
      X(name, 10) X(name, 11) X(name, 12) X(name, 13)
// Each conditional branch has its own copy of both ways on, so that the
// host predicts each one's jump apart.
#define TENGINE_BCC(c)                                                                                         \
  T_BCC_##c:                                                                                                   \
    if (LazyCondPasses<c>(s)) {                                                                                \
      ENGINE_BRANCH_TO(op->target)                                                                             \
    }                                                                                                          \
    both++;                                                                                                    \
    ++op;                                                                                                      \
    TENGINE_NEXT;
// The comparison or subtraction (a sequential cycle) of A and B on the
// record, its result written by WRITE (r), and then the branch after it,
// from the operands rather than the record it leaves.
#define TENGINE_CMP_THEN(c, a_operand, b_operand, write)                                                       \
  {                                                                                                            \
    const ARMword a = (a_operand), b = (b_operand);                                                            \
    const ARMword r = SubF<kLazyFlags>(s, a, b);                                                               \
    NegZeroF<kLazyFlags>(s, r);                                                                                \
    write;                                                                                                     \
    both++;                                                                                                    \
    ++op;                                                                                                      \
    if (CmpCondPasses<c>(a, b)) {                                                                              \
      ENGINE_BRANCH_TO(op->target)                                                                             \
    }                                                                                                          \
    both++;                                                                                                    \
    ++op;                                                                                                      \
    TENGINE_NEXT;                                                                                              \
  }
#define TENGINE_CMP_BCC(c)                                                                                     \
  T_CMPI_BCC_##c: TENGINE_CMP_THEN(c, s->reg[op->rd], op->imm, (void)r)                                        \
  T_CMPR_BCC_##c: TENGINE_CMP_THEN(c, s->reg[op->rd], s->reg[op->rn], (void)r)                                 \
  T_SUBI_BCC_##c: TENGINE_CMP_THEN(c, s->reg[op->rd], op->imm, s->reg[op->rd] = r)                             \
  T_SUB3_BCC_##c: TENGINE_CMP_THEN(c, s->reg[op->rn], op->rm, s->reg[op->rd] = r)                              \
  T_SUBR_BCC_##c: TENGINE_CMP_THEN(c, s->reg[op->rn], s->reg[op->rm], s->reg[op->rd] = r)

#define X8N(X, name) X(name##0) X(name##1) X(name##2) X(name##3) X(name##4) X(name##5) X(name##6) X(name##7)

// The stores of a TK_PUSHN or TK_STMIA of the N registers in `regs` from
// `a` up, when they may meet code or leave their grain: word by word,
// each checked for code (R15 set for that), base register RB written
// with WB after the first.
__attribute__((noinline)) void ThumbStoreSlow(Emcor_State *s, const EngineOp *op, ARMword a, unsigned n, unsigned rb,
                                              ARMword wb) {
  const ARMword r15 = op->pc + 4;
  bool quick;
  *EngineStorePtr(s, a, r15, quick) = s->reg[op->regs[0]];
  s->reg[rb] = wb;
  for (unsigned i = 1; i < n; i++)
    *EngineStorePtr(s, a + 4 * i, r15, quick) = s->reg[op->regs[i]];
}

// From a refill at `start` in Thumb state (R15 and the refill state
// already set) until an exit; the pipeline words are rebuilt for the loop
// that goes on, but where the run goes on in the ARM engine (QUIET_CROSS,
// at R15).  `crossed`: the run comes from the other engine, whose stop test
// goes on.
ENGINE_THREADED QuietExit ThumbEngineRun(Emcor_State *s, Pipeline &p, ARMword start, bool crossed) {
  static const void *const kThumbCode[] = {
      X256H(TENGINE_AT_ARM)
      TENGINE_AT(SHIFT_0) TENGINE_AT(SHIFT_1) TENGINE_AT(SHIFT_2)
      TENGINE_AT(ADDSUB_0) TENGINE_AT(ADDSUB_1) TENGINE_AT(ADDSUB_2) TENGINE_AT(ADDSUB_3)
      TENGINE_AT(IMM8_0) TENGINE_AT(IMM8_1) TENGINE_AT(IMM8_2) TENGINE_AT(IMM8_3)
      XH16(TENGINE_AT_ALU, 0)
      TENGINE_AT(NF_SHIFT_0) TENGINE_AT(NF_SHIFT_1) TENGINE_AT(NF_SHIFT_2)
      TENGINE_AT(NF_ADDSUB_0) TENGINE_AT(NF_ADDSUB_1) TENGINE_AT(NF_ADDSUB_2) TENGINE_AT(NF_ADDSUB_3)
      TENGINE_AT(NF_IMM8_0) TENGINE_AT(NF_IMM8_1) TENGINE_AT(NF_IMM8_2) TENGINE_AT(NF_IMM8_3)
      XH16(TENGINE_AT_NF_ALU, 0)
      TENGINE_AT(LDR_PC)
      TENGINE_AT(LS_REG_0) TENGINE_AT(LS_REG_1) TENGINE_AT(LS_REG_2) TENGINE_AT(LS_REG_3)
      TENGINE_AT(LS_IMM_0) TENGINE_AT(LS_IMM_1) TENGINE_AT(LS_IMM_2) TENGINE_AT(LS_IMM_3)
      TENGINE_AT(LS_SP_0) TENGINE_AT(LS_SP_1) TENGINE_AT(PUSH_0) TENGINE_AT(PUSH_1)
      TENGINE_AT(POP_0) TENGINE_AT(POP_1) TENGINE_AT(B) TENGINE_AT(BCOND) TENGINE_AT(BL)
      TENGINE_AT(DECODER) TENGINE_AT(DECODE) TENGINE_AT(PAGE_END)
      TENGINE_AT(BCC_0) TENGINE_AT(BCC_1) TENGINE_AT(BCC_2) TENGINE_AT(BCC_3) TENGINE_AT(BCC_4)
      TENGINE_AT(BCC_5) TENGINE_AT(BCC_6) TENGINE_AT(BCC_7) TENGINE_AT(BCC_8) TENGINE_AT(BCC_9)
      TENGINE_AT(BCC_10) TENGINE_AT(BCC_11) TENGINE_AT(BCC_12) TENGINE_AT(BCC_13)
      TENGINE_AT(LSH_REG_0) TENGINE_AT(LSH_REG_1) TENGINE_AT(LSH_REG_2) TENGINE_AT(LSH_REG_3)
      TENGINE_AT(LSH_IMM_0) TENGINE_AT(LSH_IMM_1) TENGINE_AT(BX) TENGINE_AT(ADDI) TENGINE_AT(MOVI)
      TENGINE_AT(ADDR) TENGINE_AT(MOVR) TENGINE_AT(ADDPC)
      XBCC14(TENGINE_AT_PAIR, CMPI) XBCC14(TENGINE_AT_PAIR, CMPR) XBCC14(TENGINE_AT_PAIR, SUBI)
      XBCC14(TENGINE_AT_PAIR, SUB3) XBCC14(TENGINE_AT_PAIR, SUBR)
      TENGINE_AT(LDR_LIT) TENGINE_AT(SHIFTR_0) TENGINE_AT(SHIFTR_1) TENGINE_AT(SHIFTR_2) TENGINE_AT(SHIFTR_3)
      TENGINE_AT(HTABLE) TENGINE_AT(BXPC) TENGINE_AT(BLXR) TENGINE_AT(BLX) TENGINE_AT(STMIA) TENGINE_AT(LDMIA)
      X8N(TENGINE_AT, PUSHN_) X8N(TENGINE_AT, POPN_) X8N(TENGINE_AT, POPPC_) TENGINE_AT(POPPC_8)
      TENGINE_AT(RUN)};
  static_assert(sizeof(kThumbCode) / sizeof(kThumbCode[0]) == TK_RUN + 1);
  static_assert(TK_SHIFT == 256 && TK_ADDSUB == 259 && TK_IMM8 == 263 && TK_ALU == 267 &&
                TK_NO_FLAGS == 283 && TK_LDR_PC == 310 && TK_LS_REG == 311 && TK_LS_IMM == 315 &&
                TK_LS_SP == 319 && TK_PUSH == 321 && TK_POP == 323 && TK_B == 325 && TK_BCOND == 326 &&
                TK_BL == 327 && TK_DECODER == 328 && TK_DECODE == 329 && TK_PAGE_END == 330);
  const void *const *code = kThumbCode;
  __asm__("" : "+r"(code));
  thumb_code = kThumbCode;
  Emcor_Engine *const e = EngineStart(s, true);
  e->thumb_note.code = &&T_THUMB_NOTE;
  EngineOp *op = ThumbLookup(e, start);
  if (crossed && e->cross_target && op->run_len == 0 && op->kind != TK_DECODE)
    ThumbCrossTarget(s, e, op);
  EngineFlagsIn(s);
  EngineOp *to;     // of a taken branch
  ARMword cross_to; // of a jump into ARM code
  QuietExit how;
  ENGINE_COUNTS;
  // (The runs in host code count the same branches down.)
  if (!crossed)
    s->stop_test = kStopTests;
  unsigned &stop_test = s->stop_test;
  TENGINE_NEXT;
  X256H(TENGINE_ARM)
  // The register formats, on the flags' record and leaving the flags
  // alone.
#define TENGINE_REG_FORMS(P, F)                                                                                \
  T_##P##SHIFT_0: TENGINE_FAST((ThumbShiftOp<0, F>(s, op->rd, op->rn, op->shift)))                             \
  T_##P##SHIFT_1: TENGINE_FAST((ThumbShiftOp<1, F>(s, op->rd, op->rn, op->shift)))                             \
  T_##P##SHIFT_2: TENGINE_FAST((ThumbShiftOp<2, F>(s, op->rd, op->rn, op->shift)))                             \
  T_##P##ADDSUB_0: TENGINE_FAST((ThumbAddSubOp<false, false, F>(s, op->rd, op->rn, op->rm)))                   \
  T_##P##ADDSUB_1: TENGINE_FAST((ThumbAddSubOp<true, false, F>(s, op->rd, op->rn, op->rm)))                    \
  T_##P##ADDSUB_2: TENGINE_FAST((ThumbAddSubOp<false, true, F>(s, op->rd, op->rn, op->rm)))                    \
  T_##P##ADDSUB_3: TENGINE_FAST((ThumbAddSubOp<true, true, F>(s, op->rd, op->rn, op->rm)))                     \
  T_##P##IMM8_0: TENGINE_FAST((ThumbImm8Op<0, F>(s, op->rd, op->imm)))                                         \
  T_##P##IMM8_1: TENGINE_FAST((ThumbImm8Op<1, F>(s, op->rd, op->imm)))                                         \
  T_##P##IMM8_2: TENGINE_FAST((ThumbImm8Op<2, F>(s, op->rd, op->imm)))                                         \
  T_##P##IMM8_3: TENGINE_FAST((ThumbImm8Op<3, F>(s, op->rd, op->imm)))
  TENGINE_REG_FORMS(, kLazyFlags)
  TENGINE_REG_FORMS(NF_, kNoFlags)
#undef TENGINE_REG_FORMS
  XH16(TENGINE_ALU, 0)
T_ADDI: TENGINE_FAST(s->reg[op->rd] = s->reg[op->rn] + op->imm)
T_MOVI: TENGINE_FAST(s->reg[op->rd] = op->imm)
T_ADDR: TENGINE_FAST(s->reg[op->rd] += s->reg[op->rm])
T_MOVR: TENGINE_FAST(s->reg[op->rd] = s->reg[op->rm])
T_LDR_PC: TENGINE_LOAD(false, op->imm)
T_SHIFTR_0: TENGINE_FAST((ThumbShiftRegOp<0, kLazyFlags>(s, op->rd, op->rn)))
T_SHIFTR_1: TENGINE_FAST((ThumbShiftRegOp<1, kLazyFlags>(s, op->rd, op->rn)))
T_SHIFTR_2: TENGINE_FAST((ThumbShiftRegOp<2, kLazyFlags>(s, op->rd, op->rn)))
T_SHIFTR_3: TENGINE_FAST((ThumbShiftRegOp<3, kLazyFlags>(s, op->rd, op->rn)))
T_LDR_LIT:
  s->reg[op->rd] = *op->word;
  loads++;
  ++op;
  TENGINE_NEXT;
T_LS_REG_0: TENGINE_STORE(false, s->reg[op->rn] + s->reg[op->rm])
T_LS_REG_1: TENGINE_STORE(true, s->reg[op->rn] + s->reg[op->rm])
T_LS_REG_2: TENGINE_LOAD(false, s->reg[op->rn] + s->reg[op->rm])
T_LS_REG_3: TENGINE_LOAD(true, s->reg[op->rn] + s->reg[op->rm])
T_LS_IMM_0: TENGINE_STORE(false, s->reg[op->rn] + op->imm)
T_LS_IMM_1: TENGINE_LOAD(false, s->reg[op->rn] + op->imm)
T_LS_IMM_2: TENGINE_STORE(true, s->reg[op->rn] + op->imm)
T_LS_IMM_3: TENGINE_LOAD(true, s->reg[op->rn] + op->imm)
T_LS_SP_0: TENGINE_STORE(false, s->reg[13] + op->imm)
T_LS_SP_1: TENGINE_LOAD(false, s->reg[13] + op->imm)
T_PUSH_0:
  instrs++;
  s->reg[15] = op->pc + 4;
  if (ThumbPush<false>(s, op->raw & 0xFFFF))
    goto pushed;
  EngineFlagsOut(s);
  Exec<0x92>(s, op->imm, op->pc);
  EngineFlagsIn(s);
  goto next;
T_PUSH_1:
  instrs++;
  s->reg[15] = op->pc + 4;
  if (ThumbPush<true>(s, op->raw & 0xFFFF))
    goto pushed;
  EngineFlagsOut(s);
  Exec<0x92>(s, op->imm, op->pc);
  EngineFlagsIn(s);
  goto next;
T_POP_0:
  instrs++;
  if (ThumbPop<false>(s, op->raw & 0xFFFF))
    goto pushed;
  s->reg[15] = op->pc + 4;
  EngineFlagsOut(s);
  Exec<0x8B>(s, op->imm, op->pc);
  EngineFlagsIn(s);
  goto next;
  // PUSH within a grain without code (as STMIA), and POP within a page,
  // while no abort is pending; the long way otherwise.  Each takes the
  // cycles ThumbPush and ThumbPop count, and a sequential fetch after (a
  // POP's are a load's and the rest's); a POP of PC is a taken branch after
  // them, on in the ARM engine into ARM code.
#define TENGINE_PUSHN(c)                                                                                       \
  T_PUSHN_##c: {                                                                                               \
    constexpr unsigned n = (c) + 1, bytes = 4 * n;                                                             \
    const ARMword wb = s->reg[13] - bytes;                                                                     \
    ARMword *p = s->store_grains[wb >> CODE_GRAIN_SHIFT];                                                     \
    if (__builtin_expect((s->abort_line | s->aborted) != 0, 0))                                                \
      goto *code[TK_PUSH + ((op->raw >> 8) & 1)];                                                              \
    s->num_n_cycles++;                                                                                         \
    s_cycles += n - 1;                                                                                         \
    if (__builtin_expect((p == nullptr) | (n > 1 && (wb & ((1u << CODE_GRAIN_SHIFT) - 1)) >                   \
                                                       (1u << CODE_GRAIN_SHIFT) - bytes),                      \
                         0)) {                                                                                 \
      instrs++;                                                                                                \
      ThumbStoreSlow(s, op, wb, n, 13, wb);                                                                             \
      goto pushed;                                                                                             \
    }                                                                                                          \
    p += (wb >> 2) & ((1u << (CODE_GRAIN_SHIFT - 2)) - 1);                                                     \
    for (unsigned i = 0; i < n; i++) p[i] = s->reg[op->regs[i]];                                         \
    s->reg[13] = wb;                                                                                           \
    both++;                                                                                                    \
    ++op;                                                                                                      \
    TENGINE_NEXT;                                                                                              \
  }
#define TENGINE_POPN(c, pc)                                                                                    \
  {                                                                                                            \
    constexpr unsigned n = (c) + !(pc), bytes = 4 * n + ((pc) ? 4 : 0);                                        \
    const ARMword a = s->reg[13];                                                                              \
    if (__builtin_expect(((s->abort_line | s->aborted) != 0) |                                                 \
                             (bytes > 4 && (a & 0xFFFF) > 0x10000 - bytes),                                    \
                         0))                                                                                   \
      goto *code[TK_POP + (pc)];                                                                               \
    s->reg[13] = a + bytes;                                                                                    \
    const ARMword *p = Emcor_WordPtr(s, a, 0);                                                                 \
    for (unsigned i = 0; i < n; i++) s->reg[op->regs[i]] = p[i];                                         \
    s_cycles += bytes / 4 - 1;                                                                                 \
    if constexpr (!(pc)) {                                                                                     \
      loads++;                                                                                                 \
      ++op;                                                                                                    \
      TENGINE_NEXT;                                                                                            \
    } else {                                                                                                   \
      const ARMword v = p[n];                                                                                  \
      s->num_n_cycles++;                                                                                       \
      s->num_i_cycles++;                                                                                       \
      if (__builtin_expect((v & 1) == 0, 0)) {                                                                 \
        cross_to = v & ~3u;                                                                                    \
        goto to_arm;                                                                                           \
      }                                                                                                        \
      to = ThumbLookup(e, v & ~1u);                                                                            \
      goto branch_to;                                                                                          \
    }                                                                                                          \
  }
#define TENGINE_POPS(c)                                                                                        \
  T_POPN_##c: TENGINE_POPN(c, false)                                                                           \
  T_POPPC_##c: TENGINE_POPN(c, true)
  TENGINE_PUSHN(0) TENGINE_PUSHN(1) TENGINE_PUSHN(2) TENGINE_PUSHN(3)
  TENGINE_PUSHN(4) TENGINE_PUSHN(5) TENGINE_PUSHN(6) TENGINE_PUSHN(7)
  TENGINE_POPS(0) TENGINE_POPS(1) TENGINE_POPS(2) TENGINE_POPS(3)
  TENGINE_POPS(4) TENGINE_POPS(5) TENGINE_POPS(6) TENGINE_POPS(7)
T_POPPC_8: TENGINE_POPN(8, true)
#undef TENGINE_PUSHN
#undef TENGINE_POPN
#undef TENGINE_POPS
pushed:
  // What the end of the pass makes of a PUSH or of a POP without PC, while
  // no store ends the run (see EngineStoreEnds): a sequential fetch.
  if (__builtin_expect(s->next_instr != 0 || EngineStoreEnds(s, e), 0))
    goto next;
  s_cycles++;
  ++op;
  TENGINE_NEXT;
T_LSH_REG_0: TENGINE_HSTORE(s->reg[op->rn] + s->reg[op->rm])
T_LSH_REG_1: TENGINE_HLOAD(1, s->reg[op->rn] + s->reg[op->rm])
T_LSH_REG_2: TENGINE_HLOAD(2, s->reg[op->rn] + s->reg[op->rm])
T_LSH_REG_3: TENGINE_HLOAD(3, s->reg[op->rn] + s->reg[op->rm])
T_LSH_IMM_0: TENGINE_HSTORE(s->reg[op->rn] + op->imm)
T_LSH_IMM_1: TENGINE_HLOAD(2, s->reg[op->rn] + op->imm)
T_BX: {
  // A taken branch, as the quiet loop counts it, on in the ARM engine into
  // ARM code.
  const ARMword v = s->reg[op->rm];
  if ((v & 1) == 0) {
    cross_to = v & ~3u;
    goto to_arm;
  }
  to = ThumbLookup(e, v & ~1u);
  goto branch_to;
}
T_BLXR: {
  // The same, R14 the address after it with its lowest bit set (the
  // target read first).
  const ARMword v = s->reg[op->rm];
  s->reg[14] = (op->pc + 2) | 1;
  if ((v & 1) == 0) {
    cross_to = v & ~3u;
    goto to_arm;
  }
  to = ThumbLookup(e, v & ~1u);
  goto branch_to;
}
T_BLX:
  s->reg[14] = (op->pc + 4) | 1;
  // on into the jump
T_BXPC:
  cross_to = op->imm;
  // on into the jump
to_arm:
  // Into ARM code at `cross_to`: a taken branch, then on in the ARM engine
  // with the flags' words made.
  if (!EngineCross(s, stop_test, cross_to, false, taken)) {
    instrs++;
    goto done;
  }
  e->cross_target = true;
cross:
  EngineFlagsOut(s);
cross_words:
  ENGINE_FLUSH();
  return QUIET_CROSS;
T_ADDPC:
  to = ThumbLookup(e, (op->imm + s->reg[op->rm]) & ~1u);
  goto branch_to;
T_HTABLE:
  // The first shift's flags are all set again by the second.
  ThumbShiftOp<0, kNoFlags>(s, op->rd, op->rn, 1);
  ThumbHalfTransfer<2>(s, op->shift, s->reg[op->rm] + s->reg[op->rd], 0);
  ThumbShiftOp<0, kLazyFlags>(s, op->shift, op->shift, 1);
  both += 2;
  loads++;
  to = ThumbLookup(e, (op->imm + s->reg[op->shift]) & ~1u);
  goto branch_to;
T_STMIA: {
  // The base is written back after the first word, so that a later stored
  // base is the new one; no bus step in Thumb state, and a sequential
  // fetch after.  Within a grain that holds no code (its store grain made,
  // so nothing decoded and none of the pipeline's words is hit): the words
  // in a row through one pointer.  Otherwise word by word, each checked
  // for code (R15 set for that), and on as after a PUSH.  While an abort
  // is pending, the long way.
  const ARMword list = op->raw & 0xFF, a = s->reg[op->rn], bytes = Emcor_BitList[list];
  const unsigned rn = op->rn;
  if (__builtin_expect((s->abort_line | s->aborted) != 0, 0))
    goto *code[TK_ARM + 0x8A];
  s->num_n_cycles++;
  s_cycles += bytes / 4 - 1;
  ARMword *p = s->store_grains[a >> CODE_GRAIN_SHIFT];
  if (__builtin_expect(p == nullptr || ((a ^ (a + bytes - 4)) >> CODE_GRAIN_SHIFT) != 0, 0)) {
    instrs++;
    ThumbStoreSlow(s, op, a, op->shift, rn, a + bytes);
    goto pushed;
  }
  p += (a >> 2) & ((1u << (CODE_GRAIN_SHIFT - 2)) - 1);
  p[0] = s->reg[op->regs[0]];
  s->reg[rn] = a + bytes;
  for (unsigned i = 1, n = op->shift; i < n; i++)
    p[i] = s->reg[op->regs[i]];
  both++;
  ++op;
  TENGINE_NEXT;
}
T_LDMIA: {
  // The base written back before the loads, so that a loaded base wins;
  // the words through one pointer within a page.  The cycles of a load
  // and the sequential ones of the rest.
  const ARMword list = op->raw & 0xFF, a = s->reg[op->rn], bytes = Emcor_BitList[list];
  if (__builtin_expect((s->abort_line | s->aborted) != 0, 0))
    goto *code[TK_ARM + 0x8B];
  s->reg[op->rn] = a + bytes;
  if (__builtin_expect(((a ^ (a + bytes - 4)) >> 16) == 0, 1)) {
    const ARMword *p = Emcor_WordPtr(s, a, 0);
    for (unsigned i = 0, n = op->shift; i < n; i++)
      s->reg[op->regs[i]] = p[i];
  } else {
    ARMword at = a;
    for (ARMword rest = list; rest != 0; rest &= rest - 1, at += 4)
      s->reg[__builtin_ctz(rest)] = *Emcor_WordPtr(s, at, 0);
  }
  s_cycles += bytes / 4 - 1;
  loads++;
  ++op;
  TENGINE_NEXT;
}
T_POP_1:
  instrs++;
  if (ThumbPop<true>(s, op->raw & 0xFFFF))
    goto next;
  s->reg[15] = op->pc + 4;
  EngineFlagsOut(s);
  Exec<0x8B>(s, op->imm, op->pc);
  EngineFlagsIn(s);
  goto next;
T_BCOND:
  EngineFlagsOut(s);
  if (!CondPassesPacked(s, op->rd))
    goto passed_over;
  goto branch;
  TENGINE_BCC(0) TENGINE_BCC(1) TENGINE_BCC(2) TENGINE_BCC(3) TENGINE_BCC(4) TENGINE_BCC(5)
  TENGINE_BCC(6) TENGINE_BCC(7) TENGINE_BCC(8) TENGINE_BCC(9) TENGINE_BCC(10) TENGINE_BCC(11)
  TENGINE_BCC(12) TENGINE_BCC(13)
  TENGINE_CMP_BCC(0) TENGINE_CMP_BCC(1) TENGINE_CMP_BCC(2) TENGINE_CMP_BCC(3) TENGINE_CMP_BCC(4)
  TENGINE_CMP_BCC(5) TENGINE_CMP_BCC(6) TENGINE_CMP_BCC(7) TENGINE_CMP_BCC(8) TENGINE_CMP_BCC(9)
  TENGINE_CMP_BCC(10) TENGINE_CMP_BCC(11) TENGINE_CMP_BCC(12) TENGINE_CMP_BCC(13)
T_BL:
  s->reg[14] = (op->pc + 4) | 1;
  // on into the branch
T_B:
  ENGINE_TAKEN
T_DECODER: {
  instrs++;
  s->reg[15] = op->pc + 4;
  ENGINE_FLUSH();
  ARMword w;
  EngineFlagsOut(s);
  const thumb_result tr = Emcor_ThumbDecode(s, op->pc, op->raw, &w);
  bool unsettled = false;
  if (tr == thumb_undefined)
    Emcor_UndefInstr(s, op->raw);
  else if (tr == thumb_translated)
    unsettled = ThumbExecArm(s, w, op->pc);
  EngineFlagsIn(s);
  if (unsettled)
    goto done;
  goto next;
}
T_DECODE:
  if (__builtin_expect(!Emcor_PageWritten(s, op->pc), 0)) {
    EngineFlagsOut(s);
    Runaway(s, op->pc);
    EngineFlagsIn(s);
    goto done;
  }
  ThumbDecodeOp(s, op);
  ThumbMakeRuns(s, e, op);
  TENGINE_NEXT;
T_RUN: {
  // The whole run, or the part of it before an operation that must go the
  // long way, which is then the next; a run's own first operation (this
  // one's, or that of one it went on into), answered with bit 2 set, goes
  // on under its kind; where a run went on into ARM code and left there
  // (the T bit clear), the operation answered is an ARM one.  (Runs go on
  // into the runs they reach, so that what else they answer is the next
  // operation.)
  auto at = reinterpret_cast<uintptr_t>(EngineRunEnter(s, op->run));
  if (__builtin_expect((at & 4) != 0 || !s->t_flag, 0)) {
    if (!s->t_flag) {
      // The run went on into ARM code, and left there: the flags are in
      // their words.
      at &= ~uintptr_t{4};
      e->cross_target = at == reinterpret_cast<uintptr_t>(&e->arm_note);
      s->reg[15] = (e->cross_target ? e->arm_note.target : reinterpret_cast<EngineOp *>(at))->pc;
      goto cross_words;
    }
    op = reinterpret_cast<EngineOp *>(at & ~uintptr_t{4});
    // (A branch's target is where the run's code is.)
    if (op->kind == TK_B || op->kind == TK_BL) {
      if (op->kind == TK_BL)
        s->reg[14] = (op->pc + 4) | 1;
      to = ThumbLookup(e, ThumbBranchAddress(op));
      goto branch_to;
    }
    if (op->kind >= TK_BCC && op->kind < TK_BCC + 14) {
      EngineFlagsOut(s);
      if (!CondPassesPacked(s, op->kind - TK_BCC))
        goto passed_over;
      to = ThumbLookup(e, Emcor_ThumbCondTarget(op->pc, op->raw & 0xFFFF));
      goto branch_to;
    }
    goto *code[ThumbHeadKind(op)];
  }
  op = reinterpret_cast<EngineOp *>(at);
  TENGINE_NEXT;
}
T_THUMB_NOTE:
  // (A run went on into ARM code and back.)
  op = e->thumb_note.target;
  ThumbCrossTarget(s, e, op);
  TENGINE_NEXT;
T_PAGE_END:
  ENGINE_PAGE_END(ThumbLookup)
  ENGINE_END(ThumbLookup, true, EngineFlagsOut(s))
}

#undef TENGINE_NEXT
#undef ENGINE_TAKEN
#undef ENGINE_PAGE_END
#undef ENGINE_END
#undef TENGINE_ARM
#undef TENGINE_FAST
#undef TENGINE_ALU
#undef TENGINE_AT
#undef TENGINE_AT_ARM
#undef TENGINE_AT_ALU
#undef TENGINE_AT_NF_ALU
#undef TENGINE_AT_PAIR
#undef XBCC14
#undef X8N
#undef TENGINE_BCC
#undef TENGINE_CMP_BCC
#undef TENGINE_CMP_THEN
#undef TENGINE_LOAD
#undef TENGINE_HLOAD
#undef TENGINE_HSTORE
#undef TENGINE_STORED
#undef TENGINE_STORE
#endif

#ifndef EMCOR_MODE26
// The engines from a refill at `start` in Thumb state (`thumb`) or ARM
// state: where one comes to a jump into the other state, the other goes
// on at its target (R15) as after the refill.
QuietExit EnginesRun(Emcor_State *s, Pipeline &p, ARMword start, bool thumb) {
  QuietExit how = thumb ? ThumbEngineRun(s, p, start, false) : EngineRun(s, p, start, false);
  while (how == QUIET_CROSS) {
    thumb = s->t_flag != 0;
    // As every pass of the full loop does.
    isize = thumb ? 2 : 4;
    start = s->reg[15];
    s->reg[15] = start + 2 * isize;
    s->aborted = 0;
    how = thumb ? ThumbEngineRun(s, p, start, true) : EngineRun(s, p, start, true);
  }
  return how;
}
#endif

// The quiet loop: the passes of the full loop without the tests that
// cannot apply in the quiet state (see Quiet), for one instruction set.
// Instructions fetch through `fp`, the host address of the word that holds
// the loaded instruction; pages never move once made.  Any instruction
// that may end the quiet state without a refill, a refill into the other
// state, and a stop request or change of run mode hand back to the full
// loop.
template <bool Thumb> __attribute__((noinline)) QuietExit QuietRun(Emcor_State *s, Pipeline &p) {
  constexpr ARMword size = Thumb ? 2 : 4;
  // As every pass of the full loop does; the state cannot change within
  // the quiet loop.
  isize = size;
  ARMword pc = p.pc, instr = p.instr, decoded = p.decoded, loaded = p.loaded, wild = p.wild;
  const ARMword *fp = Emcor_WordPtr(s, pc + 2 * size, 0);
  // In Thumb state on a little-endian host, the host address of the
  // loaded halfword.
  [[maybe_unused]] const unsigned char *hp = reinterpret_cast<const unsigned char *>(fp) + ((pc + 2 * size) & 2);
  ARMword target;
  QuietExit exit;
#ifndef EMCOR_MODE26
  if constexpr (!Thumb) {
    // The engine can take over at once when the pipeline holds what memory
    // holds: the next pass's instruction is then the word at pc + 4.
    const ARMword ni = s->next_instr;
    if (Emcor_EngineEnabled && s->has_v4 && ni <= 1 && s->aborted == 0 && (pc & 3) == 0 && loaded == fp[0] &&
        decoded == *Emcor_WordPtr(s, pc + 4, 0)) {
      if (ni == 0) {
        s->num_s_cycles++;
      } else {
        s->num_n_cycles++;
        s->next_instr = 0;
      }
      s->reg[15] += 4;
      return EnginesRun(s, p, pc + 4, false);
    }
  } else {
    // The same for Thumb: the pipeline's words are the 32 bits at pc + 2
    // and at pc + 4.
    const ARMword ni = s->next_instr;
    if (kLittleHost && Emcor_EngineEnabled && s->has_v4 && ni <= 1 && s->aborted == 0 &&
        decoded == ThumbFetch32(s, pc + 2) &&
        loaded == ThumbFetch32(s, pc + 4)) {
      if (ni == 0) {
        s->num_s_cycles++;
      } else {
        s->num_n_cycles++;
        s->next_instr = 0;
      }
      s->reg[15] += 2;
      return EnginesRun(s, p, pc + 2, true);
    }
  }
#endif
  for (;;) {
    const ARMword ni = s->next_instr;
    if (__builtin_expect(ni == 0, 1)) {
      s->num_s_cycles++;
    sequential:
      s->reg[15] += size;
      pc += size;
      instr = decoded;
      decoded = loaded;
      const ARMword at = pc + 2 * size;
      if constexpr (Thumb && kLittleHost) {
        // Only the last halfword of a page and the first need the page
        // looked up (the pair of the last straddles two pages).
        if (__builtin_expect(((at + 2) & 0xFFFC) != 0, 1)) {
          hp += 2;
          std::memcpy(&loaded, hp, 4);
        } else {
          fp = Emcor_WordPtr(s, at, 0);
          NoteWild(s, wild, at);
          hp = reinterpret_cast<const unsigned char *>(fp) + (at & 2);
          loaded = ThumbWord(s, fp, at);
        }
      } else {
        if (!Thumb || (at & 2) == 0) {
          if (__builtin_expect((at & 0xFFFC) != 0, 1)) {
            fp++;
          } else {
            fp = Emcor_WordPtr(s, at, 0);
            NoteWild(s, wild, at);
          }
        }
        loaded = Thumb ? ThumbWord(s, fp, at) : *fp;
      }
    } else if (ni == 1) {
      s->num_n_cycles++;
      s->next_instr = 0;
      goto sequential;
    } else if (ni >= 4 && s->t_flag == Thumb) {
      if (ni != 8) {
        s->num_n_cycles++;
        s->num_s_cycles += 2;
      }
      pc = s->reg[15];
    refill:
      s->reg[15] = pc + 2 * size;
      s->aborted = 0;
#ifndef EMCOR_MODE26
      if (Emcor_EngineEnabled && s->has_v4) {
        if constexpr (!Thumb) {
          if ((pc & 3) == 0) {
            s->next_instr = 0;
            return EnginesRun(s, p, pc, false);
          }
        } else if constexpr (kLittleHost) {
          s->next_instr = 0;
          return EnginesRun(s, p, pc, true);
        }
      }
#endif
      wild = ~0u;
      NoteWild(s, wild, pc);
      NoteWild(s, wild, pc + size);
      NoteWild(s, wild, pc + 2 * size);
      if (!Thumb && (pc & 0xFFFF) <= 0xFFF4) {
        const ARMword *w = Emcor_WordPtr(s, pc, 0);
        instr = w[0];
        decoded = w[1];
        fp = w + 2;
        loaded = *fp;
      } else if (!Thumb) {
        instr = *Emcor_WordPtr(s, pc, 0);
        decoded = *Emcor_WordPtr(s, pc + 4, 0);
        fp = Emcor_WordPtr(s, pc + 8, 0);
        loaded = *fp;
      } else if (kLittleHost && (pc & 0xFFFF) < 0xFFF0) {
        // The three pairs lie in the page: host loads at halfword steps.
        const unsigned char *b = reinterpret_cast<const unsigned char *>(Emcor_WordPtr(s, pc, 0)) + (pc & 2);
        std::memcpy(&instr, b, 4);
        std::memcpy(&decoded, b + 2, 4);
        std::memcpy(&loaded, b + 4, 4);
        hp = b + 4;
      } else if ((pc & 0xFFFF) < 0xFFF0) {
        const ARMword *w = Emcor_WordPtr(s, pc, 0);
        instr = ThumbWord(s, w, pc);
        decoded = ThumbWord(s, w + (((pc + 2) >> 2) - (pc >> 2)), pc + 2);
        fp = w + (((pc + 4) >> 2) - (pc >> 2));
        loaded = ThumbWord(s, fp, pc + 4);
        hp = reinterpret_cast<const unsigned char *>(fp) + ((pc + 4) & 2);
      } else {
        instr = ThumbWord(s, Emcor_WordPtr(s, pc, 0), pc);
        decoded = ThumbWord(s, Emcor_WordPtr(s, pc + 2, 0), pc + 2);
        fp = Emcor_WordPtr(s, pc + 4, 0);
        loaded = ThumbWord(s, fp, pc + 4);
        hp = reinterpret_cast<const unsigned char *>(fp) + ((pc + 4) & 2);
      }
      s->next_instr = 0;
    } else {
      exit = QUIET_ADVANCE;
      break;
    }
    if (__builtin_expect(pc == wild, 0)) {
      wild = ~0u;
      if (!Emcor_PageWritten(s, pc)) {
        Runaway(s, pc);
        exit = QUIET_DONE;
        break;
      }
    }
    s->num_instrs++;
    {
      ARMword w = instr;
      if constexpr (Thumb) {
        // Most Thumb instructions are a table look-up away from their ARM
        // word; the decoder does the rest.  Every ARM word made from Thumb
        // has condition AL.
        const ARMword tinstr = instr & 0xFFFF;
        // One dispatch on the top byte: the commonest formats are done
        // here, the transfers go straight to the routine of their ARM word
        // (the same for the whole format), the rest through the table and
        // the ARM dispatch.
        switch (tinstr >> 8) {
          T8(0x00) ThumbShift<0>(s, tinstr); goto done;
          T8(0x08) ThumbShift<1>(s, tinstr); goto done;
          T8(0x10) ThumbShift<2>(s, tinstr); goto done;
          T2(0x18) ThumbAddSub<false, false>(s, tinstr); goto done;
          T2(0x1A) ThumbAddSub<true, false>(s, tinstr); goto done;
          T2(0x1C) ThumbAddSub<false, true>(s, tinstr); goto done;
          T2(0x1E) ThumbAddSub<true, true>(s, tinstr); goto done;
          T8(0x20) ThumbImm8<0>(s, tinstr); goto done;
          T8(0x28) ThumbImm8<1>(s, tinstr); goto done;
          T8(0x30) ThumbImm8<2>(s, tinstr); goto done;
          T8(0x38) ThumbImm8<3>(s, tinstr); goto done;
          case 0x40: if (ThumbAlu<0>(s, tinstr)) goto done; break;
          case 0x41: if (ThumbAlu<1>(s, tinstr)) goto done; break;
          case 0x42: if (ThumbAlu<2>(s, tinstr)) goto done; break;
          case 0x43: if (ThumbAlu<3>(s, tinstr)) goto done; break;
          T8(0x48) // LDR Rd, [PC, #imm8 * 4]
            ThumbTransfer<true, false>(s, (tinstr >> 8) & 7, PCBase(s) + ((tinstr & 0xFF) << 2));
            goto done;
          T2(0x50) ThumbTransfer<false, false>(s, tinstr & 7, TREG(3) + TREG(6)); goto done;
          T2(0x52) TEXEC(0x18)
          T2(0x54) ThumbTransfer<false, true>(s, tinstr & 7, TREG(3) + TREG(6)); goto done;
          T2(0x56) TEXEC(0x19)
          T2(0x58) ThumbTransfer<true, false>(s, tinstr & 7, TREG(3) + TREG(6)); goto done;
          T2(0x5A) TEXEC(0x19)
          T2(0x5C) ThumbTransfer<true, true>(s, tinstr & 7, TREG(3) + TREG(6)); goto done;
          T2(0x5E) TEXEC(0x19)
          T8(0x60) ThumbTransfer<false, false>(s, tinstr & 7, TREG(3) + ((tinstr >> 4) & 0x7C)); goto done;
          T8(0x68) ThumbTransfer<true, false>(s, tinstr & 7, TREG(3) + ((tinstr >> 4) & 0x7C)); goto done;
          T8(0x70) ThumbTransfer<false, true>(s, tinstr & 7, TREG(3) + ((tinstr >> 6) & 0x1F)); goto done;
          T8(0x78) ThumbTransfer<true, true>(s, tinstr & 7, TREG(3) + ((tinstr >> 6) & 0x1F)); goto done;
          T8(0x80) TEXEC(0x1C)
          T8(0x88) TEXEC(0x1D)
          T8(0x90) ThumbTransfer<false, false>(s, (tinstr >> 8) & 7, s->reg[13] + ((tinstr & 0xFF) << 2)); goto done;
          T8(0x98) ThumbTransfer<true, false>(s, (tinstr >> 8) & 7, s->reg[13] + ((tinstr & 0xFF) << 2)); goto done;
          T8(0xA0) T8(0xA8) TEXEC(0x28)
          case 0xB4: if (ThumbPush<false>(s, tinstr)) goto done; TEXEC(0x92)
          case 0xB5: if (ThumbPush<true>(s, tinstr)) goto done; TEXEC(0x92)
          case 0xBC: if (ThumbPop<false>(s, tinstr)) goto done; TEXEC(0x8B)
          case 0xBD: if (ThumbPop<true>(s, tinstr)) goto done; TEXEC(0x8B)
          T8(0xC0) TEXEC(0x8A)
          T8(0xC8) TEXEC(0x8B)
          T8(0xD0) T4(0xD8) T2(0xDC)
            // B<cond>; condition 1110 and SWI go the long way.
            if (CondPassesPacked(s, (tinstr >> 8) & 0xF)) {
              s->reg[15] = Emcor_ThumbCondTarget(pc, tinstr);
              s->next_instr |= 4;
            }
            goto done;
          T8(0xE0)
            s->reg[15] = Emcor_ThumbTarget(pc, tinstr);
            s->next_instr |= 4;
            goto done;
          default: break;
        }
        w = Emcor_ThumbWords[tinstr];
        if (__builtin_expect(w <= 1, 0) && (w = Emcor_ThumbWord(tinstr)) == 1) {
          thumb_result tr = Emcor_ThumbDecode(s, pc, instr, &w);
          if (tr == thumb_undefined) {
            Emcor_UndefInstr(s, instr);
            goto done;
          }
          if (tr == thumb_executed)
            goto done;
        }
      }
      const unsigned cond = w >> 28;
      if (!Thumb && cond != 0xE) {
        if (cond == 0xF) {
          exit = QUIET_EXECUTE;
          break;
        }
        if (!CondPassesPacked(s, cond))
          goto done;
      }
      switch ((w >> 20) & 0xFF) {
        X64(Q1, 0x00)
        X64(Q1, 0x40)
        X64(Q1, 0x80)
        X64(Q1, 0xC0)
      }
    }
  done:
    if (__builtin_expect(((s->emulate ^ EMU_RUN) | stop_simulator) != 0, 0)) {
    settle:
      exit = QUIET_DONE;
      break;
    }
    continue;
  branched: __attribute__((unused)); // only the ARM loop branches here
    // After the end-of-instruction test, the refill that the branch
    // requests.
    if (__builtin_expect(((s->emulate ^ EMU_RUN) | stop_simulator) != 0, 0)) {
      s->reg[15] = target;
      s->next_instr |= 4;
      exit = QUIET_DONE;
      break;
    }
    s->num_n_cycles++;
    s->num_s_cycles += 2;
    pc = target;
    goto refill;
  }
  p.pc = pc;
  p.instr = instr;
  p.decoded = decoded;
  p.loaded = loaded;
  p.wild = wild;
  return exit;
}

} // namespace

ARMword EMCOR_EMULATE(Emcor_State *s) {
  Pipeline p;
  p.instr = 0;
  if (s->next_instr < 4) {
    p.pc = s->pc;
    p.decoded = s->decoded;
    p.loaded = s->loaded;
  } else {
    p.pc = p.decoded = p.loaded = 0;
  }
  FetchCache cache;
  // The debugger installs its hook before a run, never during one: test
  // that once here rather than on every instruction.
  const bool ui_hook = deprecated_ui_loop_hook != nullptr;
  // Whether the last pass left the processor in the quiet state.
  bool quiet = false;
  for (;;) {
    if constexpr (!kMode26) {
      if (__builtin_expect(quiet, 1)) {
        quiet = false;
        switch (s->t_flag ? QuietRun<true>(s, p) : QuietRun<false>(s, p)) {
        case QUIET_ADVANCE: break;
        case QUIET_EXECUTE: goto execute;
        case QUIET_DONE:
        case QUIET_CROSS: // (the engines' own)
          goto done;
        }
      }
    }
    {
      ARMword &pc = p.pc, &instr = p.instr, &decoded = p.decoded, &loaded = p.loaded;
      // The routines read isize; the loop keeps its own copy, which stores
      // through the state cannot disturb. Sequential execution is the common
      // case: one test picks it, with the instruction size known at compile
      // time.
      if (__builtin_expect((s->next_instr | s->t_flag) == 0, 1)) {
        isize = 4;
        s->reg[15] += 4;
        pc += 4;
        instr = decoded;
        decoded = loaded;
        s->num_s_cycles++;
        loaded = Fetch(s, cache, p.wild, pc + 8, 4);
      } else if (s->next_instr == 0) {
        isize = 2;
        s->reg[15] += 2;
        pc += 2;
        instr = decoded;
        decoded = loaded;
        s->num_s_cycles++;
        loaded = Fetch(s, cache, p.wild, pc + 4, 2);
      } else {
        const ARMword isz = s->t_flag ? 2 : 4;
        isize = isz;
        switch (s->next_instr) {
        case 1:
          s->reg[15] += isz;
          pc += isz;
          instr = decoded;
          decoded = loaded;
          s->num_n_cycles++;
          loaded = Fetch(s, cache, p.wild, pc + 2 * isz, isz);
          s->next_instr = 0;
          break;
        case 2:
        case 3:
          pc += isz;
          instr = decoded;
          decoded = loaded;
          if (s->next_instr == 2)
            s->num_s_cycles++;
          else
            s->num_n_cycles++;
          loaded = Fetch(s, cache, p.wild, pc + 2 * isz, isz);
          s->next_instr = 0;
          break;
        case 8:
          pc = kMode26 ? s->reg[15] & kPC26 : s->reg[15];
          p.wild = ~0u;
          s->reg[15] = pc + 2 * isz;
          s->aborted = 0;
          instr = Fetch(s, cache, p.wild, pc, isz);
          decoded = Fetch(s, cache, p.wild, pc + isz, isz);
          loaded = Fetch(s, cache, p.wild, pc + 2 * isz, isz);
          s->next_instr = 0;
          break;
        default:
          pc = kMode26 ? s->reg[15] & kPC26 : s->reg[15];
          p.wild = ~0u;
          s->reg[15] = pc + 2 * isz;
          s->aborted = 0;
          s->num_n_cycles++;
          s->num_s_cycles += 2;
          instr = Fetch(s, cache, p.wild, pc, isz);
          decoded = Fetch(s, cache, p.wild, pc + isz, isz);
          loaded = Fetch(s, cache, p.wild, pc + 2 * isz, isz);
          s->next_instr = 0;
          break;
        }
      }
      // Events, interrupt lines and a stop are rare: one test covers them.
      if (__builtin_expect((s->event_count | s->exception) != 0 || s->emulate < EMU_ONCE, 0)) {
        if (s->event_count)
          Emcor_EnvokeEvent(s);
        if (s->exception) {
          if (s->reset_line == 0) {
            Emcor_Abort(s, 0x00);
            break;
          }
          if (s->fiq_line == 0 && (s->if_flags & 1) == 0) {
            Emcor_Abort(s, 0x1C);
            break;
          }
          if (s->irq_line == 0 && (s->if_flags >> 1) == 0) {
            Emcor_Abort(s, 0x18);
            break;
          }
        }
        if (s->emulate < EMU_ONCE) {
          s->next_instr = 8;
          break;
        }
      }
      if (__builtin_expect(pc == p.wild, 0)) {
        p.wild = ~0u;
        if (!Emcor_PageWritten(s, pc)) {
          Runaway(s, pc);
          break;
        }
      }
      s->num_instrs++;
    }
  execute : {
    const ARMword pc = p.pc, instr = p.instr;
    ARMword w = instr;
    if (s->t_flag) {
      ARMword arm;
      thumb_result tr = Emcor_ThumbDecode(s, pc, instr, &arm);
      if (tr == thumb_undefined) {
        Emcor_UndefInstr(s, instr);
        goto done;
      }
      if (tr == thumb_executed)
        goto done;
      w = arm;
    }
    const unsigned cond = w >> 28;
    if (cond != 0xE) {
      if (cond == 0xF) {
        if (!CondNever(s, w, pc))
          goto done;
      } else {
        if (s->has_xscale && s->xscale_debug_live)
          XScaleDebugStep(s, pc);
        if (!CondPassesPacked(s, cond))
          goto done;
      }
    }
    switch ((w >> 20) & 0xFF) {
      X64(X1, 0x00)
      X64(X1, 0x40)
      X64(X1, 0x80)
      X64(X1, 0xC0)
    }
  }
  done:
    if (__builtin_expect(ui_hook, 0) && EMCOR_HOOK_COUNTER-- < 0) {
      EMCOR_HOOK_COUNTER = 204800;
      if (deprecated_ui_loop_hook != nullptr)
        deprecated_ui_loop_hook(0);
    }
    // A stop request or a change of run mode is rare: one branch covers both.
    if (__builtin_expect(s->emulate != EMU_RUN, 0) || __builtin_expect(stop_simulator != 0, 0)) {
      if (s->emulate != EMU_RUN) {
        if (s->emulate == EMU_ONCE) {
          s->emulate = EMU_STOP;
          s->once_completed = 1;
        }
        else if (s->emulate != EMU_CHANGEMODE)
          break;
      }
      if (stop_simulator)
        break;
      continue;
    }
    quiet = !ui_hook && Quiet(s);
  }
  s->decoded = p.decoded;
  s->loaded = p.loaded;
  s->pc = p.pc;
  return p.pc;
}
