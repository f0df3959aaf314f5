// iWMMXt data operations: logical, alignment, shifts, comparisons, packing,
// arithmetic with and without saturation, multiplies, accumulations,
// averages, sums of absolute differences and shuffles.  Every operation
// reads its sources in full before writing its destination.
#include "sim/arm/iwmmxt.h"

namespace iwmmxt {
namespace {

// Snapshot of the fields and source values of one instruction. Handlers work from the copies in a
// and b, so the destination may be the same register as either source.
struct Operands {
  unsigned d, n, m;
  uint64_t a, b;
  unsigned sz;
  bool sign; // bit 21
};

// Decodes all fields without judging them. Bits 0-3 always load b, even where an operation treats
// them as an immediate (Shuffle) or a control register number (Shift); four bits cannot index past
// the 16 registers.
Operands Read(ARMword instr) {
  Operands o;
  o.d = RdField(instr);
  o.n = RnField(instr);
  o.m = RmField(instr);
  o.a = wR[o.n];
  o.b = wR[o.m];
  o.sz = SizeField(instr);
  o.sign = (instr >> 21) & 1;
  return o;
}

// Returns CP_DONE, not CP_BUSY: the key does belong to iWMMXt, and Emcor_UndefInstr has been told
// about the bad operand or size.
unsigned Undefined(Emcor_State *s, ARMword instr) {
  Emcor_UndefInstr(s, instr);
  return CP_DONE;
}

// Common exit for results. The con bits are ORed in, so update marks from earlier instructions
// stay set in wCon.
unsigned Finish(unsigned d, uint64_t v, ARMword con) {
  wR[d] = v;
  wC[wCon] |= con;
  return CP_DONE;
}

// Replaces the whole of wCASF, so flags of an earlier operation never mix with these. CUP goes in
// beside MUP because a control register changed too.
unsigned FinishFlags(unsigned d, uint64_t v, ARMword flags) {
  wC[wCASF] = flags;
  return Finish(d, v, MUP | CUP);
}

// Clamp a signed wide value to `bits` signed or unsigned; `clamped` tells.
int64_t Saturate(int64_t v, unsigned bits, bool sign, bool *clamped) {
  // For 8 bits the range is -128..127 signed and 0..255 unsigned. The value must arrive as a true
  // signed 64-bit number, since an already wrapped one would pass as in range.
  const int64_t lo = sign ? -(int64_t{1} << (bits - 1)) : 0;
  const int64_t hi = sign ? (int64_t{1} << (bits - 1)) - 1 : static_cast<int64_t>((uint64_t{1} << bits) - 1);
  *clamped = v < lo || v > hi;
  return v < lo ? lo : v > hi ? hi : v;
}

unsigned Logic(unsigned op, const Operands &o) {
  uint64_t r;
  switch (op) {
  case 0: r = o.a | o.b; break;
  case 1: r = o.a ^ o.b; break;
  case 2: r = o.a & o.b; break;
  default: r = o.a & ~o.b; break;
  }
  // Treats the result as one doubleword: FlagShift(3, 0) is 28, so N lands in bit 31 and Z in bit
  // 30, and the mask keeps just those two.
  return FinishFlags(o.d, r, NZFlags(r, 3) & 0xC0000000);
}

// Takes eight bytes out of the pair hi:lo, starting at byte count (0 to 7). With count 3 the
// result holds bytes 3-7 of lo below bytes 0-2 of hi. Zero needs its own path, because shifting a
// 64-bit value by 64 is undefined in C++.
uint64_t AlignBytes(uint64_t lo, uint64_t hi, unsigned count) {
  const unsigned sh = 8 * count;
  return sh == 0 ? lo : (lo >> sh) | (hi << (64 - sh));
}

// Shifts each element of wRn by one shared count. Byte elements have no shift and are undefined.
unsigned Shift(Emcor_State *s, ARMword instr, unsigned kind) {
  const Operands o = Read(instr);
  if (o.sz == 0)
    return Undefined(s, instr);
  unsigned count;
  // Bit 8 separates the keys 0x14 and 0x04. When set, the Rm field names a control register, and
  // just wCGR0 to wCGR0 + 3 are accepted; otherwise the count is the low byte of wRm.
  if ((instr >> 8) & 1) {
    if (o.m < wCGR0 || o.m > wCGR0 + 3)
      return Undefined(s, instr);
    count = wC[o.m] & 0xFF;
  } else {
    count = static_cast<unsigned>(o.b & 0xFF);
  }
  const unsigned w = Width(o.sz);
  uint64_t r = 0;
  for (unsigned e = 0; e < Count(o.sz); e++) {
    const uint64_t x = Get(o.a, o.sz, e);
    uint64_t y;
    switch (kind) {
    case 0: // arithmetic right
      // Counts of the width or more act like width - 1, leaving copies of the sign bit. The cap
      // also keeps the C++ shift within its legal range.
      y = static_cast<uint64_t>(GetS(o.a, o.sz, e) >> (count >= w ? w - 1 : count));
      break;
    case 1: y = count >= w ? 0 : x >> count; break; // logical right
    case 2: y = count >= w ? 0 : x << count; break; // logical left
    default: {
      // Rotation repeats every w bits. Halfword 0x1234 rotated by 4 gives 0x123 | 0x1234000, of
      // which Put keeps 0x4123. A remainder of 0 is split off so that a doubleword is never
      // shifted by 64.
      const unsigned c = count % w;
      y = c == 0 ? x : (x >> c) | (x << (w - c));
      break;
    }
    }
    r = Put(r, o.sz, e, y);
  }
  return FinishFlags(o.d, r, NZFlags(r, o.sz));
}

// WCMPEQ, WCMPGT, WMAX, WMIN.
unsigned Compare(Emcor_State *s, ARMword instr, unsigned kind) {
  const Operands o = Read(instr);
  if (o.sz == 3)
    return Undefined(s, instr);
  // Equality gives the same answer for either signedness, so kind 0 ignores bit 21.
  const bool sign = kind != 0 && o.sign;
  uint64_t r = 0;
  for (unsigned e = 0; e < Count(o.sz); e++) {
    // Elements are at most 32 bits here, so an unsigned one stays non-negative in int64_t and a
    // single signed comparison serves both cases.
    const int64_t x = sign ? GetS(o.a, o.sz, e) : static_cast<int64_t>(Get(o.a, o.sz, e));
    const int64_t y = sign ? GetS(o.b, o.sz, e) : static_cast<int64_t>(Get(o.b, o.sz, e));
    uint64_t v;
    switch (kind) {
    case 0: v = x == y ? ~0ull : 0; break;
    case 1: v = x > y ? ~0ull : 0; break;
    case 2: v = static_cast<uint64_t>(x > y ? x : y); break;
    default: v = static_cast<uint64_t>(x < y ? x : y); break;
    }
    r = Put(r, o.sz, e, v);
  }
  // Maximum and minimum leave wCASF alone; the two comparisons set it from their all-ones or
  // all-zeros elements.
  if (kind >= 2)
    return Finish(o.d, r, MUP);
  return FinishFlags(o.d, r, NZFlags(r, o.sz));
}

// Narrows the elements of wRn into the lower half of the result and those of wRm into the upper
// half. Sources are read as signed even for unsigned saturation: packing halfwords to bytes, -5
// becomes 0 and 300 becomes 255, while signed saturation turns 300 into 127.
unsigned Pack(Emcor_State *s, ARMword instr) {
  const Operands o = Read(instr);
  const unsigned sat = Bits(instr, 20, 2);
  if (o.sz == 0 || (sat != 1 && sat != 3))
    return Undefined(s, instr);
  const unsigned out = o.sz - 1, n = Count(o.sz);
  uint64_t r = 0;
  ARMword ssf = 0;
  for (unsigned e = 0; e < 2 * n; e++) {
    bool clamped;
    const int64_t v = Saturate(GetS(e < n ? o.a : o.b, o.sz, e % n), Width(out), sat == 3, &clamped);
    r = Put(r, out, e, static_cast<uint64_t>(v));
    if (clamped)
      ssf |= 1u << SatBit(out, e);
  }
  // Overwritten, not ORed, so wCSSF describes this instruction alone. Bits are placed by the
  // narrow output size: a clamped byte 2 sets bit 2, a clamped halfword 2 sets bit 5.
  wC[wCSSF] = ssf;
  return FinishFlags(o.d, r, NZFlags(r, out));
}

// Widens one half of wRn to elements of twice the size; wRm plays no part. For bytes with high
// set, elements 4-7 become halfwords 0-3. Doublewords have no wider size, hence the check.
unsigned UnpackExtend(Emcor_State *s, ARMword instr, bool high) {
  const Operands o = Read(instr);
  if (o.sz == 3)
    return Undefined(s, instr);
  const unsigned half = Count(o.sz) / 2;
  uint64_t r = 0;
  for (unsigned e = 0; e < half; e++) {
    const unsigned from = (high ? half : 0) + e;
    r = Put(r, o.sz + 1, e, o.sign ? static_cast<uint64_t>(GetS(o.a, o.sz, from)) : Get(o.a, o.sz, from));
  }
  return FinishFlags(o.d, r, NZFlags(r, o.sz + 1));
}

// Result elements alternate between the sources, wRn in the even places and wRm in the odd ones.
// The low byte form yields a0, b0, a1, b1 and so on, counted from the lowest byte.
unsigned UnpackInterleave(Emcor_State *s, ARMword instr, bool high) {
  const Operands o = Read(instr);
  if (o.sz == 3)
    return Undefined(s, instr);
  const unsigned half = Count(o.sz) / 2;
  uint64_t r = 0;
  for (unsigned e = 0; e < half; e++) {
    const unsigned from = (high ? half : 0) + e;
    r = Put(r, o.sz, 2 * e, Get(o.a, o.sz, from));
    r = Put(r, o.sz, 2 * e + 1, Get(o.b, o.sz, from));
  }
  return FinishFlags(o.d, r, NZFlags(r, o.sz));
}

// WADD and WSUB: saturation by bits 20-21 (0 wraps, 1 unsigned, 3 signed).
unsigned AddSub(Emcor_State *s, ARMword instr, bool sub) {
  const Operands o = Read(instr);
  const unsigned sat = Bits(instr, 20, 2);
  if (o.sz == 3 || sat == 2)
    return Undefined(s, instr);
  const unsigned w = Width(o.sz);
  uint64_t r = 0;
  ARMword flags = 0, ssf = 0;
  for (unsigned e = 0; e < Count(o.sz); e++) {
    const uint64_t ua = Get(o.a, o.sz, e), ub = Get(o.b, o.sz, e);
    const uint64_t raw = (sub ? ua - ub : ua + ub) & Mask(o.sz);
    // Subtraction follows the ARM convention: C is set when there is no borrow. For addition, the
    // sum is formed in 64 bits, so the carry is simply bit w.
    const unsigned carry = sub ? ua >= ub : ((ua + ub) >> w) & 1;
    const uint64_t sa = ua >> (w - 1), sb = ub >> (w - 1), sr = raw >> (w - 1);
    // Signed overflow: an addition of like signs, or a subtraction of unlike signs, whose result
    // has a sign different from the first operand.
    const unsigned overflow = sub ? (sa != sb && sr != sa) : (sa == sb && sr != sa);
    uint64_t v = raw;
    bool clamped = false;
    if (sat != 0) {
      const bool sign = sat == 3;
      const int64_t x = sign ? GetS(o.a, o.sz, e) : static_cast<int64_t>(ua);
      const int64_t y = sign ? GetS(o.b, o.sz, e) : static_cast<int64_t>(ub);
      // Works from the exact sum or difference, not from raw. Bytes 200 + 100 wrap to 44 with
      // carry, but unsigned saturation sees 300 and stores 255.
      v = static_cast<uint64_t>(Saturate(sub ? x - y : x + y, w, sign, &clamped)) & Mask(o.sz);
      if (clamped)
        ssf |= 1u << SatBit(o.sz, e);
    }
    // A clamped element reports neither carry nor overflow; its event is recorded in wCSSF
    // instead. N and Z are taken from the value actually stored.
    const unsigned c = clamped ? 0 : carry, ov = clamped ? 0 : overflow;
    flags |= Nibble((v >> (w - 1)) & 1, v == 0, c, ov) << FlagShift(o.sz, e);
    r = Put(r, o.sz, e, v);
  }
  wR[o.d] = r;
  wC[wCASF] = flags;
  wC[wCSSF] = ssf;
  wC[wCon] |= MUP | CUP;
  return CP_DONE;
}

// Adds up all elements of wRn as unsigned numbers into one 64-bit result; eight bytes of 255 give
// 2040. The previous destination value is not included.
unsigned Accumulate(Emcor_State *s, ARMword instr) {
  const Operands o = Read(instr);
  if (o.sz == 3) {
    wC[wCon] |= MUP;
    return Undefined(s, instr);
  }
  uint64_t sum = 0;
  for (unsigned e = 0; e < Count(o.sz); e++)
    sum += Get(o.a, o.sz, e);
  return Finish(o.d, sum, MUP);
}

int64_t Half(uint64_t v, unsigned e, bool sign) {
  return sign ? GetS(v, 1, e) : static_cast<int64_t>(Get(v, 1, e));
}

// Bit 20 chooses which 16 bits of each product survive: 0x4000 * 0x4000 is 0x10000000, so the low
// form stores 0 and the high form 0x1000.
unsigned Multiply(ARMword instr) {
  const Operands o = Read(instr);
  const bool high = (instr >> 20) & 1;
  uint64_t r = 0;
  for (unsigned e = 0; e < 4; e++) {
    const int64_t p = Half(o.a, e, o.sign) * Half(o.b, e, o.sign);
    r = Put(r, 1, e, static_cast<uint64_t>(high ? p >> 16 : p));
  }
  return Finish(o.d, r, MUP);
}

// Sums four halfword products into the 64-bit destination, or into zero when bit 20 is set. The
// accumulator is unsigned, so it wraps modulo 2^64 and negative products still add correctly.
unsigned MultiplyAccumulate(ARMword instr) {
  const Operands o = Read(instr);
  uint64_t acc = (instr >> 20) & 1 ? 0 : wR[o.d];
  for (unsigned e = 0; e < 4; e++)
    acc += static_cast<uint64_t>(Half(o.a, e, o.sign) * Half(o.b, e, o.sign));
  return Finish(o.d, acc, MUP);
}

// Products of halfwords 0 and 1 form word 0, those of 2 and 3 form word 1. Put keeps the low 32
// bits of each sum.
unsigned MultiplyAdd(ARMword instr) {
  const Operands o = Read(instr);
  uint64_t r = 0;
  for (unsigned e = 0; e < 2; e++) {
    const int64_t p = Half(o.a, 2 * e, o.sign) * Half(o.b, 2 * e, o.sign) +
                      Half(o.a, 2 * e + 1, o.sign) * Half(o.b, 2 * e + 1, o.sign);
    r = Put(r, 2, e, static_cast<uint64_t>(p));
  }
  return Finish(o.d, r, MUP);
}

unsigned AbsDiff(ARMword instr) {
  const Operands o = Read(instr);
  const unsigned sz = (instr >> 22) & 1;
  // Bit 20 starts from zero; otherwise the total continues from the lower word of the destination.
  // Differences are unsigned: bytes 10 and 250 add 240.
  uint64_t sum = (instr >> 20) & 1 ? 0 : (wR[o.d] & 0xFFFFFFFF);
  for (unsigned e = 0; e < Count(sz); e++) {
    const uint64_t x = Get(o.a, sz, e), y = Get(o.b, sz, e);
    sum += x > y ? x - y : y - x;
  }
  return Finish(o.d, sum, MUP);
}

unsigned Average(ARMword instr) {
  const Operands o = Read(instr);
  // Size comes from bit 22 alone, since bit 23 is set in every average key and SizeField would
  // give 2 or 3. With round set, 3 and 4 average to 4, without it to 3.
  const unsigned sz = (instr >> 22) & 1, round = (instr >> 20) & 1;
  uint64_t r = 0;
  ARMword flags = 0;
  for (unsigned e = 0; e < Count(sz); e++) {
    const uint64_t v = (Get(o.a, sz, e) + Get(o.b, sz, e) + round) >> 1;
    r = Put(r, sz, e, v);
    flags |= Nibble(0, v == 0, 0, 0) << FlagShift(sz, e);
  }
  return FinishFlags(o.d, r, flags);
}

unsigned Shuffle(ARMword instr) {
  const Operands o = Read(instr);
  // The immediate is split around the register fields: bits 20-23 above bits 0-3. Each pair of
  // bits names the source halfword for one result halfword, so 0x1B, pairs 3, 2, 1, 0 from the
  // bottom, reverses the order.
  const unsigned imm = (Bits(instr, 20, 4) << 4) | RmField(instr);
  uint64_t r = 0;
  for (unsigned e = 0; e < 4; e++)
    r = Put(r, 1, e, Get(o.a, 1, (imm >> (2 * e)) & 3));
  return FinishFlags(o.d, r, NZFlags(r, 1));
}

// TMIA, TMIAPH, TMIAxy: products of ARM registers into a data register.
unsigned MultiplyFromArm(Emcor_State *s, ARMword instr) {
  // The Rn field is an opcode here: 0 multiplies full words, 8 adds the top and bottom halfword
  // products, and 12-15 pick one halfword each, bit 1 for rm and bit 0 for rs. So 13 is bottom of
  // rm times top of rs.
  const unsigned sel = RnField(instr);
  if (sel != 0 && sel != 8 && sel < 12)
    return CP_BUSY;
  if (!Allowed())
    return CP_CANT;
  const unsigned rm = RmField(instr), rs = RdField(instr), d = Bits(instr, 5, 4);
  if (rm == 15 || rs == 15)
    return Undefined(s, instr);
  const ARMword a = s->reg[rm], b = s->reg[rs];
  auto h = [](ARMword v, bool top) { return static_cast<int64_t>(static_cast<int16_t>(top ? v >> 16 : v)); };
  int64_t p;
  if (sel == 0)
    p = static_cast<int64_t>(static_cast<int32_t>(a)) * static_cast<int32_t>(b);
  else if (sel == 8)
    p = h(a, true) * h(b, true) + h(a, false) * h(b, false);
  else
    p = h(a, (sel >> 1) & 1) * h(b, sel & 1);
  return Finish(d, wR[d] + static_cast<uint64_t>(p), MUP);
}

bool Even4(unsigned hi) { return (hi & 3) == 0; }

} // namespace

unsigned DataOperation(Emcor_State *s, ARMword instr, unsigned key) {
  // In the ARM-register multiplies bits 5-8 hold the destination, so every odd lo up to 0x1F
  // belongs to them. They must be taken out before the switch, which matches lo exactly.
  const unsigned hi = key >> 8, lo = key & 0xFF;
  if (hi == 2 && (lo & 1) && lo <= 0x1F)
    return MultiplyFromArm(s, instr);
  // Which keys name an operation at all; the rest are not iWMMXt.
  bool known;
  // This switch settles only whether the key exists. Sizes an operation cannot handle may still
  // pass, as with Pack on bytes, and then end in Undefined inside the handler.
  switch (lo) {
  case 0x00: known = hi <= 3 || hi == 8 || hi == 9 || hi == 0xC || hi == 0xD; break;
  case 0x02: known = hi <= 0xB; break;
  case 0x04:
  case 0x14:
  case 0x08:
  case 0x16:
  case 0x18:
  case 0x1A:
  case 0x1E: known = true; break;
  case 0x06: known = Even4(hi) || (hi & 1); break;
  case 0x0C:
  case 0x0E: known = (hi & 1) == 0 || (hi & 3) == 1; break;
  case 0x10: known = hi <= 8 || hi == 0xA; break;
  case 0x12: known = hi == 0 || hi == 1 || hi == 4 || hi == 5; break;
  case 0x1C: known = Even4(hi); break;
  default: known = false; break;
  }
  // CP_BUSY comes before the Allowed check, so CP_CANT is returned just for keys that do name an
  // iWMMXt operation.
  if (!known)
    return CP_BUSY;
  if (!Allowed())
    return CP_CANT;
  switch (lo) {
  case 0x00: return hi <= 3 ? Logic(hi, Read(instr)) : Average(instr);
  case 0x02: {
    const Operands o = Read(instr);
    // Below 8, hi is itself the byte count. From 8 to 0xB its low two bits choose a control
    // register, so 0xA reads the low three bits of wC[10].
    const unsigned count = hi < 8 ? hi : wC[wCGR0 + (hi & 3)] & 7;
    return Finish(o.d, AlignBytes(o.a, o.b, count), MUP);
  }
  case 0x04:
  case 0x14: {
    static const unsigned kinds[4] = {0, 2, 1, 3}; // by bits 20-21: SRA, SLL, SRL, ROR
    return Shift(s, instr, kinds[hi & 3]);
  }
  case 0x06: return Compare(s, instr, (hi & 1) ? 1 : 0);
  case 0x08: return Pack(s, instr);
  case 0x0C: return (hi & 1) ? UnpackInterleave(s, instr, true) : UnpackExtend(s, instr, true);
  case 0x0E: return (hi & 1) ? UnpackInterleave(s, instr, false) : UnpackExtend(s, instr, false);
  case 0x10: return hi <= 3 ? Multiply(instr) : hi <= 7 ? MultiplyAccumulate(instr) : MultiplyAdd(instr);
  case 0x12: return AbsDiff(instr);
  case 0x16: return Compare(s, instr, (hi & 1) ? 3 : 2);
  case 0x18: return AddSub(s, instr, false);
  case 0x1A: return AddSub(s, instr, true);
  case 0x1C: return Accumulate(s, instr);
  default: return Shuffle(instr);
  }
}

} // namespace iwmmxt
