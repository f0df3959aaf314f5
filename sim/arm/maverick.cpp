// MaverickCrunch: single and double floating point in slot 4, 32- and
// 64-bit integers in slot 5, the accumulator instructions in slot 6.  An
// instruction the model does not carry out stops the simulation with a
// message; the host process goes on (a debugger session survives it).
#include "sim/arm/copro_models.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Singles and 32-bit integers live in one half each; doubles and 64-bit
// integers use both, upper the most significant.
struct MaverickReg {
  ARMword upper, lower;
};
// One register file serves all three slots, so a 32-bit integer loaded through slot 5 can be
// converted to floating point by slot 4.
MaverickReg regs[16];
// Progress within a two-word transfer, kept apart by slot and direction. The value must survive
// between handler calls, as each call moves one word.
unsigned ldc4_words, stc4_words, ldc5_words, stc5_words;

unsigned CRd(ARMword i) { return (i >> 12) & 0xF; }
unsigned CRn(ARMword i) { return (i >> 16) & 0xF; }
unsigned CRm(ARMword i) { return i & 0xF; }
unsigned Op1(ARMword i) { return (i >> 20) & 3; }
unsigned Op2(ARMword i) { return (i >> 5) & 7; }
// Bit 22 of a load or store selects the two-word form.
bool Long(ARMword i) { return (i >> 22) & 1; }

uint64_t Get64(unsigned r) { return (static_cast<uint64_t>(regs[r].upper) << 32) | regs[r].lower; }
void Set64(unsigned r, uint64_t v) {
  regs[r].upper = static_cast<ARMword>(v >> 32);
  regs[r].lower = static_cast<ARMword>(v);
}
// Copies the bit pattern with memcpy, since reading the integer through a double pointer would
// break C++ aliasing rules. Nothing is converted numerically.
double GetDouble(unsigned r) {
  const uint64_t bits = Get64(r);
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}
void SetDouble(unsigned r, double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  Set64(r, bits);
}
// A single occupies the upper half, where a double has its sign and exponent, whereas 32-bit
// integers use the lower half.
float GetSingle(unsigned r) {
  float f;
  std::memcpy(&f, &regs[r].upper, 4);
  return f;
}
// Leaves the lower half as it was.
void SetSingle(unsigned r, float f) { std::memcpy(&regs[r].upper, &f, 4); }

// Stops the run by setting the end condition and the emulate state, then returns normally. CP_DONE
// means no further handling is requested, not that the instruction had an effect.
unsigned NotImplemented(Emcor_State *s, const char *mnemonic) {
  std::fprintf(stderr, "Cirrus instruction '%s' not implemented.\n", mnemonic);
  std::fputs("aborting!\n", stderr);
  s->end_condition = END_UNHANDLED;
  s->emulate = EMU_STOP;
  return CP_DONE;
}

// Prints the handler and the raw instruction first, then takes the same stopping path as a known
// but unmodelled instruction.
unsigned Unknown(Emcor_State *s, const char *handler, ARMword instr) {
  std::fprintf(stderr, "unknown opcode in %s 0x%x\n", handler, instr);
  return NotImplemented(s, "unknown");
}

// A positive count shifts left, zero or negative right arithmetically by
// its negation; counts wrap at the width.
ARMword Shift32(ARMword v, int count) {
  // The remainder keeps the C++ shift below the width, so 35 shifts left by 3 and 32 leaves the
  // value unchanged.
  if (count > 0)
    return v << (count % 32);
  return static_cast<ARMword>(static_cast<int32_t>(v) >> ((-count) % 32));
}
// Same rule at 64 bits: -64, the lowest immediate count, has remainder 0 and changes nothing.
uint64_t Shift64(uint64_t v, int count) {
  if (count > 0)
    return v << (count % 64);
  return static_cast<uint64_t>(static_cast<int64_t>(v) >> ((-count) % 64));
}

// Puts less, equal and greater in bits 31, 30 and 29, of which at most one is set. An unordered
// comparison gives 0, so a NaN cannot pass as equal. Singles may share this function because
// widening to double is exact.
ARMword FloatFlags(double a, double b) {
  if (std::isnan(a) || std::isnan(b))
    return 0;
  return (a < b ? 1u << 31 : 0) | (a == b ? 1u << 30 : 0) | (a > b ? 1u << 29 : 0);
}

// Flags of a - b laid out as in the ARM status register. U must be unsigned so that the
// subtraction wraps and C means no borrow; V recovers the signed view from the sign bits. For a =
// 1 and b = 2 the result is 0xFFFFFFFF and only N is set.
template <typename U> ARMword IntFlags(U a, U b) {
  const U r = a - b;
  constexpr unsigned top = sizeof(U) * 8 - 1;
  const ARMword n = (r >> top) & 1, z = r == 0, c = a >= b, v = (((a ^ b) & (a ^ r)) >> top) & 1;
  return (n << 31) | (z << 30) | (c << 29) | (v << 28);
}

// Truncation toward zero; NaN gives 0 and values out of range the nearest
// 32-bit integer.
ARMword ToInt32(double d) {
  if (std::isnan(d))
    return 0;
  // Both limits are tested before the cast, because converting an out-of-range double to int32_t
  // is undefined in C++.
  if (d >= 2147483647.0)
    return 0x7FFFFFFF;
  if (d <= -2147483648.0)
    return 0x80000000;
  return static_cast<ARMword>(static_cast<int32_t>(d));
}

// Transfers.  A double or 64-bit value moves in two words in the target's
// byte order; the counters say which word comes next.

unsigned LoadWord(Emcor_State *s, unsigned *count, unsigned r, ARMword data) {
  // First word: the upper half on a big-endian target, the lower half otherwise. CP_INC asks for
  // another word. The count then stays at 1 until the calling handler sees a type other than
  // CP_DATA.
  if (*count == 0) {
    ++*count;
    if (s->big_endian)
      regs[r].upper = data;
    else
      regs[r].lower = data;
    return CP_INC;
  }
  if (s->big_endian)
    regs[r].lower = data;
  else
    regs[r].upper = data;
  return CP_DONE;
}

ARMword StoreWord(Emcor_State *s, unsigned *count, unsigned r, unsigned *result) {
  const bool first = *count == 0;
  ++*count;
  *result = first ? static_cast<unsigned>(CP_INC) : static_cast<unsigned>(CP_DONE);
  // Upper goes out first on big-endian and second on little-endian targets; the comparison is true
  // in exactly those two cases.
  return (first == (s->big_endian != 0)) ? regs[r].upper : regs[r].lower;
}

// Any call that is not CP_DATA rewinds the counter. Without that, a second double would find the
// count still at 1 and put its first word in the wrong half.
unsigned DSPLDC4(Emcor_State *s, unsigned type, ARMword instr, ARMword data) {
  if (type != CP_DATA) {
    ldc4_words = 0;
    return CP_DONE;
  }
  if (!Long(instr)) {
    regs[CRd(instr)].upper = data;
    return CP_DONE;
  }
  return LoadWord(s, &ldc4_words, CRd(instr), data);
}

// Mirror of DSPLDC4 with its own counter. A single is sent from the upper half in one word, and a
// double leaves through StoreWord, whose status is passed on.
unsigned DSPSTC4(Emcor_State *s, unsigned type, ARMword instr, ARMword *data) {
  if (type != CP_DATA) {
    stc4_words = 0;
    return CP_DONE;
  }
  if (!Long(instr)) {
    *data = regs[CRd(instr)].upper;
    return CP_DONE;
  }
  unsigned r;
  *data = StoreWord(s, &stc4_words, CRd(instr), &r);
  return r;
}

unsigned DSPLDC5(Emcor_State *s, unsigned type, ARMword instr, ARMword data) {
  if (type != CP_DATA) {
    ldc5_words = 0;
    return CP_DONE;
  }
  if (!Long(instr)) {
    regs[CRd(instr)] = {0, data};
    return CP_DONE;
  }
  return LoadWord(s, &ldc5_words, CRd(instr), data);
}

// Differs from the slot 4 store in the short form, which sends the lower half, where 32-bit
// integers live.
unsigned DSPSTC5(Emcor_State *s, unsigned type, ARMword instr, ARMword *data) {
  if (type != CP_DATA) {
    stc5_words = 0;
    return CP_DONE;
  }
  if (!Long(instr)) {
    *data = regs[CRd(instr)].lower;
    return CP_DONE;
  }
  unsigned r;
  *data = StoreWord(s, &stc5_words, CRd(instr), &r);
  return r;
}

unsigned DSPMCR4(Emcor_State *s, unsigned, ARMword instr, ARMword value) {
  switch (Op2(instr)) {
  case 0: regs[CRn(instr)].lower = value; return CP_DONE;
  // The high word of a double and a whole single share the upper half, so both opcodes do the same
  // work.
  case 1:
  case 2: regs[CRn(instr)].upper = value; return CP_DONE;
  default: return Unknown(s, "DSPMCR4", instr);
  }
}

unsigned DSPMCR5(Emcor_State *s, unsigned, ARMword instr, ARMword value) {
  // For the shifts the ARM register supplies a signed count rather than data. The source is CRn
  // and the result goes to CRm, unlike the moves, which write CRn.
  const int count = static_cast<int32_t>(value);
  switch (Op2(instr)) {
  case 0: regs[CRn(instr)].lower = value; return CP_DONE;
  case 1: regs[CRn(instr)].upper = value; return CP_DONE;
  case 2: regs[CRm(instr)].lower = Shift32(regs[CRn(instr)].lower, count); return CP_DONE;
  case 3: Set64(CRm(instr), Shift64(Get64(CRn(instr)), count)); return CP_DONE;
  default: return Unknown(s, "DSPMCR5", instr);
  }
}

// Names for the message, indexed by opcode_2 or, in kCDP6, by opcode_1. Six entries do not cover
// the 3-bit opcode_2, so callers must test for less than 6; kCDP6 covers all four values of its
// 2-bit index.
const char *const kMCR6[6] = {"cfmv32al", "cfmv32am", "cfmv32ah", "cfmv32a", "cfmv64a", "cfmv32sc"};
const char *const kMRC6[6] = {"cfmval32", "cfmvam32", "cfmvah32", "cfmva32", "cfmva64", "cfmvsc32"};
const char *const kCDP6[4] = {"cfmadd32", "cfmsub32", "cfmadda32", "cfmsuba32"};

unsigned DSPMCR6(Emcor_State *s, unsigned, ARMword instr, ARMword) {
  return Op2(instr) < 6 ? NotImplemented(s, kMCR6[Op2(instr)]) : Unknown(s, "DSPMCR6", instr);
}

unsigned DSPMRC4(Emcor_State *s, unsigned, ARMword instr, ARMword *value) {
  const unsigned n = CRn(instr), m = CRm(instr);
  switch (Op2(instr)) {
  case 0: *value = regs[n].lower; return CP_DONE;
  case 1:
  case 2: *value = regs[n].upper; return CP_DONE;
  // Comparisons return flags in bits 31-29 instead of register contents; they change no Maverick
  // register.
  case 4: *value = FloatFlags(GetSingle(n), GetSingle(m)); return CP_DONE;
  case 5: *value = FloatFlags(GetDouble(n), GetDouble(m)); return CP_DONE;
  default: return Unknown(s, "DSPMRC4", instr);
  }
}

unsigned DSPMRC5(Emcor_State *s, unsigned, ARMword instr, ARMword *value) {
  const unsigned n = CRn(instr), m = CRm(instr);
  switch (Op2(instr)) {
  case 0: *value = regs[n].lower; return CP_DONE;
  case 1: *value = regs[n].upper; return CP_DONE;
  case 4: *value = IntFlags<ARMword>(regs[n].lower, regs[m].lower); return CP_DONE;
  case 5: *value = IntFlags<uint64_t>(Get64(n), Get64(m)); return CP_DONE;
  default: return Unknown(s, "DSPMRC5", instr);
  }
}

unsigned DSPMRC6(Emcor_State *s, unsigned, ARMword instr, ARMword *) {
  return Op2(instr) < 6 ? NotImplemented(s, kMRC6[Op2(instr)]) : Unknown(s, "DSPMRC6", instr);
}

unsigned DSPCDP4(Emcor_State *s, unsigned, ARMword instr) {
  const unsigned d = CRd(instr), n = CRn(instr), m = CRm(instr);
  // The labels are octal so that their digits read as the two opcodes: 034 is opcode_1 3 with
  // opcode_2 4.
  switch ((Op1(instr) << 3) | Op2(instr)) {
  // Moves raw bits without going through a float, so every pattern, NaNs included, arrives
  // unchanged.
  case 000: regs[d].upper = regs[n].upper; break;
  case 001: Set64(d, Get64(n)); break;
  case 002: SetSingle(d, static_cast<float>(GetDouble(n))); break;
  case 003: SetDouble(d, static_cast<double>(GetSingle(n))); break;
  // Integer sources come from the lower half, or from both halves for 64 bits, and a single result
  // goes to the upper half. The cast to a signed type matters: 0xFFFFFFFF must convert to -1.
  case 004: SetSingle(d, static_cast<float>(static_cast<int32_t>(regs[n].lower))); break;
  case 005: SetDouble(d, static_cast<double>(static_cast<int32_t>(regs[n].lower))); break;
  case 006: SetSingle(d, static_cast<float>(static_cast<int64_t>(Get64(n)))); break;
  case 007: SetDouble(d, static_cast<double>(static_cast<int64_t>(Get64(n)))); break;
  case 010: SetSingle(d, GetSingle(n) * GetSingle(m)); break;
  case 011: SetDouble(d, GetDouble(n) * GetDouble(m)); break;
  case 030: {
    const float v = GetSingle(n);
    SetSingle(d, v < 0 ? -v : v);
    break;
  }
  case 031: {
    const double v = GetDouble(n);
    SetDouble(d, v < 0 ? -v : v);
    break;
  }
  // Negation flips just the sign bit, which also works for zeros and NaNs.
  case 032: regs[d].upper = regs[n].upper ^ 0x80000000; break;
  case 033: Set64(d, Get64(n) ^ (uint64_t{1} << 63)); break;
  case 034: SetSingle(d, GetSingle(n) + GetSingle(m)); break;
  case 035: SetDouble(d, GetDouble(n) + GetDouble(m)); break;
  case 036: SetSingle(d, GetSingle(n) - GetSingle(m)); break;
  case 037: SetDouble(d, GetDouble(n) - GetDouble(m)); break;
  default: return Unknown(s, "DSPCDP4", instr);
  }
  return CP_DONE;
}

unsigned DSPCDP5(Emcor_State *, unsigned, ARMword instr) {
  const unsigned d = CRd(instr), n = CRn(instr), m = CRm(instr), op2 = Op2(instr);
  // Immediate shift count: opcode_2 above CRm, a 7-bit signed number.
  const int imm = static_cast<int>(((op2 << 4) | m) ^ 0x40) - 0x40;
  // Both operands are copied before anything is written, so CRd may equal CRn or CRm.
  const ARMword a = regs[n].lower, b = regs[m].lower;
  switch (Op1(instr)) {
  // In the immediate shifts CRm is part of the count, not a register. With opcode_2 7 and CRm 14
  // the field is 0x7E, which becomes -2, a right shift by 2.
  case 0: regs[d].lower = Shift32(a, imm); return CP_DONE;
  case 2: Set64(d, Shift64(Get64(n), imm)); return CP_DONE;
  case 1:
    switch (op2) {
    case 0: regs[d].lower = a * b; break;
    // Unsigned multiplication yields the same low 64 bits as signed and wraps without undefined
    // behaviour.
    case 1: Set64(d, Get64(n) * Get64(m)); break;
    case 2: regs[d].lower += a * b; break;
    case 3: regs[d].lower -= a * b; break;
    // Even opcodes from here convert a single and odd ones a double, all through ToInt32 and so
    // truncating.
    case 4:
    case 6: regs[d].lower = ToInt32(GetSingle(n)); break;
    default: regs[d].lower = ToInt32(GetDouble(n)); break;
    }
    return CP_DONE;
  default:
    switch (op2) {
    // Negating as unsigned avoids signed overflow; the most negative value, 0x80000000, maps to
    // itself.
    case 0: regs[d].lower = static_cast<int32_t>(a) < 0 ? 0u - a : a; break;
    case 1: {
      const uint64_t v = Get64(n);
      Set64(d, static_cast<int64_t>(v) < 0 ? 0 - v : v);
      break;
    }
    case 2: regs[d].lower = 0u - a; break;
    case 3: Set64(d, 0 - Get64(n)); break;
    case 4: regs[d].lower = a + b; break;
    case 5: Set64(d, Get64(n) + Get64(m)); break;
    case 6: regs[d].lower = a - b; break;
    default: Set64(d, Get64(n) - Get64(m)); break;
    }
    return CP_DONE;
  }
}

unsigned DSPCDP6(Emcor_State *s, unsigned, ARMword instr) { return NotImplemented(s, kCDP6[Op1(instr)]); }

} // namespace

// Binds the handlers to the three slots. Slot 6 gets no load or store handler, only the register
// moves and data operations that end in a message.
void Emcor_AttachMaverick(Emcor_State *s) {
  Emcor_CoProAttach(s, 4, nullptr, nullptr, DSPLDC4, DSPSTC4, DSPMRC4, DSPMCR4, DSPCDP4, nullptr, nullptr);
  Emcor_CoProAttach(s, 5, nullptr, nullptr, DSPLDC5, DSPSTC5, DSPMRC5, DSPMCR5, DSPCDP5, nullptr, nullptr);
  Emcor_CoProAttach(s, 6, nullptr, nullptr, nullptr, nullptr, DSPMRC6, DSPMCR6, DSPCDP6, nullptr, nullptr);
}

namespace {
ARMword status_control;
} // namespace

// Copies one register to the buffer, or from it when store is true, and returns the bytes moved: 8
// for numbers 0-15, 4 for 16. An unknown number or a short buffer returns 0 and copies nothing.
// Words are in host byte order, with the upper half of a data register first.
int Emcor_MaverickRegister(unsigned number, unsigned char *buffer, int length, bool store) {
  void *reg;
  int size;
  if (number < 16) {
    reg = &regs[number];
    size = 8;
  } else if (number == 16) {
    reg = &status_control;
    size = 4;
  } else {
    return 0;
  }
  if (length < size)
    return 0;
  if (store)
    std::memcpy(reg, buffer, static_cast<size_t>(size));
  else
    std::memcpy(buffer, reg, static_cast<size_t>(size));
  return size;
}
