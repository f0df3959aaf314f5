// The decimal arithmetic kit: exact intermediate results on decimal digit
// strings, then one rounding (half-even) to the context's precision and
// exponent range, as the general decimal arithmetic rules ask.
#include "kvt/value/decimal.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Working coefficients: decimal digits, least significant first.  Exact
// results of the operations on 34-digit operands fit; longer inputs (from
// text) keep their leading digits and a sticky digit for the rest.
constexpr int WORK = 160;

// Moves numbers between three shapes: packed decimal32/64/128 bytes, the decNumber with one digit
// per element, and the roomier work value built around this coefficient. Parsing and arithmetic
// fill a work and hand it to finish, which applies a context's limits, raises its flags and writes
// the decNumber. from_number runs finish again under the format's own context before encode packs
// the bits. Infinities and NaNs are settled outside that path, since work has no field for them.
// Flags are or-ed into the caller's status and pile up until it is reset. Coefficients are kept
// trimmed, zero being the single digit 0, because the zero test and comparison rely on it.
struct coef {
  int n = 1;
  uint8_t d[WORK] = {0};
};

void coef_trim(coef &c) {
  // Stops at one digit, so zero keeps n == 1.
  while (c.n > 1 && c.d[c.n - 1] == 0)
    c.n--;
}

bool coef_is_zero(const coef &c) { return c.n == 1 && c.d[0] == 0; }

// c *= 10^k; the caller keeps n + k within WORK.
void coef_shift_left(coef &c, int k) {
  // Zero is left alone; shifting it would give several zero digits, which coef_is_zero would no
  // longer see as zero.
  if (k <= 0 || coef_is_zero(c))
    return;
  memmove(c.d + k, c.d, c.n);
  memset(c.d, 0, k);
  c.n += k;
}

int coef_cmp(const coef &a, const coef &b) {
  // The longer number is the larger only because neither has leading zeros; both arguments must be
  // trimmed.
  if (a.n != b.n)
    return a.n < b.n ? -1 : 1;
  for (int i = a.n - 1; i >= 0; i--)
    if (a.d[i] != b.d[i])
      return a.d[i] < b.d[i] ? -1 : 1;
  return 0;
}

void coef_add(coef &r, const coef &a, const coef &b) {
  int n = a.n > b.n ? a.n : b.n;
  int carry = 0;
  // The result is built apart and copied at the end, so r may be the same object as a or b.
  coef out;
  for (int i = 0; i < n; i++) {
    int s = (i < a.n ? a.d[i] : 0) + (i < b.n ? b.d[i] : 0) + carry;
    out.d[i] = static_cast<uint8_t>(s % 10);
    carry = s / 10;
  }
  out.n = n;
  // A last carry adds one digit, as in 95 + 7 = 102, so the operands must be shorter than WORK.
  if (carry)
    out.d[out.n++] = static_cast<uint8_t>(carry);
  r = out;
}

// r = a - b with a >= b.
void coef_sub(coef &r, const coef &a, const coef &b) {
  coef out;
  int borrow = 0;
  for (int i = 0; i < a.n; i++) {
    int s = a.d[i] - (i < b.n ? b.d[i] : 0) - borrow;
    borrow = s < 0;
    out.d[i] = static_cast<uint8_t>(s < 0 ? s + 10 : s);
  }
  out.n = a.n;
  // Leading digits can cancel, as in 100 - 99 = 001, which is trimmed to 1.
  coef_trim(out);
  r = out;
}

void coef_mul(coef &r, const coef &a, const coef &b) {
  coef out;
  int n = a.n + b.n;
  // Column sums are gathered first and carries are resolved in one later pass. Two factors of a.n
  // and b.n digits give at most a.n + b.n digits, so no carry is left over; that sum must fit in
  // WORK.
  std::vector<int> acc(n, 0);
  for (int i = 0; i < a.n; i++)
    for (int j = 0; j < b.n; j++)
      acc[i + j] += a.d[i] * b.d[j];
  int carry = 0;
  for (int k = 0; k < n; k++) {
    int s = acc[k] + carry;
    out.d[k] = static_cast<uint8_t>(s % 10);
    carry = s / 10;
  }
  out.n = n;
  coef_trim(out);
  r = out;
}

// q = a / b, rem_nonzero set when the division is not exact.
void coef_divmod(coef &q, bool &rem_nonzero, const coef &a, const coef &b) {
  // Long division from the leading digit down. For 75 / 4, 7 gives digit 1 with 3 left, then 35
  // gives 8 with 3 left: the quotient is 18 and rem_nonzero is set. b must not be zero, or the
  // subtraction loop would not end.
  coef rem;
  coef out;
  out.n = a.n;
  for (int i = a.n - 1; i >= 0; i--) {
    // rem = rem * 10 + a.d[i]
    if (!coef_is_zero(rem)) {
      coef_shift_left(rem, 1);
      rem.d[0] = a.d[i];
    } else {
      // A zero remainder cannot be shifted, so the next digit replaces it; this also keeps the
      // remainder free of leading zeros.
      rem.d[0] = a.d[i];
      rem.n = 1;
    }
    int digit = 0;
    // The remainder was below b before the new digit came in, so at most nine subtractions are
    // needed.
    while (coef_cmp(rem, b) >= 0) {
      coef_sub(rem, rem, b);
      digit++;
    }
    out.d[i] = static_cast<uint8_t>(digit);
  }
  coef_trim(out);
  q = out;
  rem_nonzero = !coef_is_zero(rem);
}

// An exact (or sticky-marked) finite value before rounding.
struct work {
  // The value is c times 10^exp, with the sign apart. exp has 64 bits so that sums and differences
  // of 32-bit exponents cannot overflow before finish checks the range.
  bool neg = false;
  int64_t exp = 0;
  coef c;
  bool sticky = false; // a non-zero remainder below the last digit
};

// Copies the digits out, which lets an operation's result share storage with an operand. Infinity
// and NaN bits are not carried over, so callers deal with those themselves.
void to_work(const decNumber *dn, work &w) {
  w.neg = (dn->bits & DEC_NEG) != 0;
  w.exp = dn->exponent;
  w.c.n = dn->digits;
  for (int i = 0; i < dn->digits; i++)
    w.c.d[i] = dn->lsu[i];
  w.sticky = false;
}

// Gives infinities and NaNs one zero digit and exponent 0, so a NaN made here has no payload.
void set_special(decNumber *dn, uint8_t bits) {
  dn->bits = bits;
  dn->digits = 1;
  dn->exponent = 0;
  dn->lsu[0] = 0;
}

void set_nan(decNumber *dn, decContext *set, uint32_t status) {
  set_special(dn, DEC_NAN);
  set->status |= status;
}

// Holds exponents read from text to a billion either way, which keeps repeated multiplying by ten
// far from overflow.
int64_t clamp64(int64_t v) {
  const int64_t lim = 1000000000;
  return v > lim ? lim : v < -lim ? -lim : v;
}

// Rounds W to the context and stores it.
void finish(const decContext *cset, work &w, decNumber *dn, decContext *set) {
  coef_trim(w.c);
  int64_t p = cset->digits;
  // The exponent of the smallest subnormal: for decimal32, -95 - 6 = -101. No finite result is
  // stored with a lower one.
  int64_t etiny = static_cast<int64_t>(cset->emin) - (p - 1);
  // Taken before rounding, since a non-zero value may round to zero and must still be flagged as
  // subnormal and underflowing.
  bool was_zero = coef_is_zero(w.c) && !w.sticky;

  // The exponent of the leading digit, which is what emin and emax limit.
  int64_t adjusted = w.exp + w.c.n - 1;
  int64_t drop = w.c.n - p;
  // A subnormal loses extra digits until its exponent reaches etiny. In decimal32, 1234567E-103
  // has its leading digit at -97, so two digits go; 67 is over half, and the result is 12346E-101.
  bool subnormal = !was_zero && adjusted < cset->emin;
  if (subnormal && etiny - w.exp > drop)
    drop = etiny - w.exp;
  if (drop > 0 || w.sticky) {
    // A sticky value shorter than the precision loses no digits but is still marked inexact.
    if (drop < 0)
      drop = 0;
    // Digits below the rounding point decide it.
    int rdigit = 0;
    bool rest = w.sticky;
    if (drop > 0) {
      // When drop is greater than the digit count, the whole value lies below the rounding digit:
      // rdigit stays 0 and the digits count merely as a non-zero rest. When the two are equal, the
      // leading digit is the rounding digit.
      if (drop <= w.c.n) {
        rdigit = w.c.d[drop - 1];
        for (int64_t i = 0; i < drop - 1; i++)
          if (w.c.d[i]) {
            rest = true;
            break;
          }
      } else if (!coef_is_zero(w.c)) {
        rest = true;
      }
    }
    bool inexact = rdigit != 0 || rest;
    coef kept;
    if (drop < w.c.n) {
      kept.n = static_cast<int>(w.c.n - drop);
      memcpy(kept.d, w.c.d + drop, kept.n);
    } else {
      kept.n = 1;
      kept.d[0] = 0;
    }
    // Half-even: above half goes up, and an exact half goes up only if the last kept digit is odd.
    // So 2.5 becomes 2 and 3.5 becomes 4, while 2.5 with anything non-zero after it becomes 3.
    bool up = rdigit > 5 || (rdigit == 5 && (rest || (kept.d[0] & 1)));
    if (up) {
      coef one;
      one.d[0] = 1;
      coef_add(kept, kept, one);
    }
    w.exp += drop;
    w.c = kept;
    if (drop > 0)
      set->status |= DEC_Rounded;
    if (inexact)
      set->status |= DEC_Inexact;
    // Happens when every kept digit was 9: with seven digits, 9999999 plus one is 10000000, stored
    // as 1000000 with the exponent one higher.
    if (w.c.n > p) {
      // The carry made one digit more; it is a zero.
      memmove(w.c.d, w.c.d + 1, w.c.n - 1);
      w.c.n--;
      w.exp++;
    }
    if (subnormal) {
      set->status |= DEC_Subnormal;
      if (inexact) {
        set->status |= DEC_Underflow;
        if (coef_is_zero(w.c))
          set->status |= DEC_Clamped;
      }
    }
    w.sticky = false;
  } else if (subnormal) {
    set->status |= DEC_Subnormal;
  }
  coef_trim(w.c);

  if (coef_is_zero(w.c)) {
    // A zero has no leading digit to test, so its exponent is simply brought into range. With
    // clamp set the upper end is the largest exponent the format can encode, 96 - 6 = 90 for
    // decimal32.
    int64_t emaxq = cset->clamp ? static_cast<int64_t>(cset->emax) - (p - 1) : cset->emax;
    if (w.exp < etiny) {
      w.exp = etiny;
      set->status |= DEC_Clamped;
    } else if (w.exp > emaxq) {
      w.exp = emaxq;
      set->status |= DEC_Clamped;
    }
  } else {
    adjusted = w.exp + w.c.n - 1;
    // Tested after rounding, because the carry may be what lifts the value past emax.
    if (adjusted > cset->emax) {
      set_special(dn, DEC_INF | (w.neg ? DEC_NEG : 0));
      set->status |= DEC_Overflow | DEC_Inexact | DEC_Rounded;
      return;
    }
    if (cset->clamp) {
      int64_t emaxq = static_cast<int64_t>(cset->emax) - (p - 1);
      // A large exponent with few digits is folded down by adding zeros: 1E+96 in decimal32
      // becomes 1000000E+90. As the leading digit is at most at emax, the padded number has no
      // more than p digits.
      if (w.exp > emaxq) {
        coef_shift_left(w.c, static_cast<int>(w.exp - emaxq));
        w.exp = emaxq;
        set->status |= DEC_Clamped;
      }
    }
  }
  dn->bits = w.neg ? DEC_NEG : 0;
  dn->exponent = static_cast<int32_t>(w.exp);
  dn->digits = w.c.n;
  for (int i = 0; i < w.c.n; i++)
    dn->lsu[i] = w.c.d[i];
}

// ---- Densely packed decimal ----

unsigned dpd_encode(unsigned d0, unsigned d1, unsigned d2) {
  // Packs three decimal digits into ten bits. The low bit of each digit goes unchanged into r, u
  // and y; the other bits are placed by which digits are 8 or 9, since those need just their low
  // bit.
  unsigned b = (d0 >> 2) & 1, c = (d0 >> 1) & 1, d = d0 & 1;
  unsigned f = (d1 >> 2) & 1, g = (d1 >> 1) & 1, h = d1 & 1;
  unsigned j = (d2 >> 2) & 1, k = (d2 >> 1) & 1, m = d2 & 1;
  unsigned a = d0 >> 3, e = d1 >> 3, i = d2 >> 3;
  unsigned p, q, r = d, s, t, u = h, v, w, x, y = m;
  // The index has one bit per digit, set when that digit is 8 or 9. Digits 0 0 5 take case 0 and
  // give binary 101, and 9 9 9 takes the default and gives 0x0FF.
  switch ((a << 2) | (e << 1) | i) {
  case 0: p = b, q = c, s = f, t = g, v = 0, w = j, x = k; break;
  case 1: p = b, q = c, s = f, t = g, v = 1, w = 0, x = 0; break;
  case 2: p = b, q = c, s = j, t = k, v = 1, w = 0, x = 1; break;
  case 3: p = b, q = c, s = 1, t = 0, v = 1, w = 1, x = 1; break;
  case 4: p = j, q = k, s = f, t = g, v = 1, w = 1, x = 0; break;
  case 5: p = f, q = g, s = 0, t = 1, v = 1, w = 1, x = 1; break;
  case 6: p = j, q = k, s = 0, t = 0, v = 1, w = 1, x = 1; break;
  default: p = 0, q = 0, s = 1, t = 1, v = 1, w = 1, x = 1; break;
  }
  return (p << 9) | (q << 8) | (r << 7) | (s << 6) | (t << 5) | (u << 4) | (v << 3) | (w << 2) |
         (x << 1) | y;
}

void dpd_decode(unsigned dec, unsigned out[3]) {
  unsigned p = (dec >> 9) & 1, q = (dec >> 8) & 1, r = (dec >> 7) & 1, s = (dec >> 6) & 1,
           t = (dec >> 5) & 1, u = (dec >> 4) & 1, v = (dec >> 3) & 1, w = (dec >> 2) & 1,
           x = (dec >> 1) & 1, y = dec & 1;
  unsigned pqr = (p << 2) | (q << 1) | r, stu = (s << 2) | (t << 1) | u,
           wxy = (w << 2) | (x << 1) | y;
  // With v clear, all three digits are 7 or less and stand in the word as plain three-bit groups.
  if (!v) {
    out[0] = pqr, out[1] = stu, out[2] = wxy;
    return;
  }
  switch ((w << 1) | x) {
  case 0: out[0] = pqr, out[1] = stu, out[2] = 8 + y; return;
  case 1: out[0] = pqr, out[1] = 8 + u, out[2] = (s << 2) | (t << 1) | y; return;
  case 2: out[0] = 8 + r, out[1] = stu, out[2] = (p << 2) | (q << 1) | y; return;
  default: break;
  }
  // Two or three digits are large here, and s and t tell which. The last case ignores p and q, so
  // several patterns mean the same digits: 0x3FF and 0x0FF both read as 999.
  switch ((s << 1) | t) {
  case 0: out[0] = 8 + r, out[1] = 8 + u, out[2] = (p << 2) | (q << 1) | y; return;
  case 1: out[0] = 8 + r, out[1] = (p << 2) | (q << 1) | u, out[2] = 8 + y; return;
  case 2: out[0] = pqr, out[1] = 8 + u, out[2] = 8 + y; return;
  default: out[0] = 8 + r, out[1] = 8 + u, out[2] = 8 + y; return;
  }
}

// The layout from the top bit down is one sign bit, five combination bits, econ_bits of exponent,
// then ten bits for every three digits after the first. For fmt32 that is 1 + 5 + 6 + 20 = 32.
struct format {
  int bytes;
  int digits;
  int bias;
  int econ_bits; // exponent continuation bits
};

// The bias is minus the smallest exponent, so a stored 0 means -101 here.
const format fmt32 = {4, 7, 101, 6};
const format fmt64 = {8, 16, 398, 8};
const format fmt128 = {16, 34, 6176, 12};

// Encodings are host-order (little-endian) byte images: byte 0 holds the
// least significant bits.
bool get_bit(const uint8_t *enc, int bytes, int pos_from_msb) {
  // Positions count from the sign bit: in a four-byte value position 0 is bit 31, the top bit of
  // byte 3.
  int from_lsb = bytes * 8 - 1 - pos_from_msb;
  return (enc[from_lsb / 8] >> (from_lsb % 8)) & 1;
}

void put_bits(uint8_t *enc, int bytes, int pos_from_msb, int len, unsigned long long v) {
  // Writes v with its lowest bit at the last position of the field. Clear bits are written too, so
  // a field may be overwritten.
  for (int i = 0; i < len; i++) {
    int from_lsb = bytes * 8 - 1 - (pos_from_msb + len - 1 - i);
    uint8_t mask = static_cast<uint8_t>(1u << (from_lsb % 8));
    if ((v >> i) & 1)
      enc[from_lsb / 8] |= mask;
    else
      enc[from_lsb / 8] &= static_cast<uint8_t>(~mask);
  }
}

unsigned long long get_bits(const uint8_t *enc, int bytes, int pos, int len) {
  unsigned long long v = 0;
  for (int i = 0; i < len; i++)
    v = (v << 1) | get_bit(enc, bytes, pos + i);
  return v;
}

// Unpacks one encoding in any state, special values included. The combination field holds the top
// two exponent bits together with the leading digit; the other digits come in groups of three.
void decode(const format &f, const uint8_t *enc, decNumber *dn) {
  bool neg = get_bit(enc, f.bytes, 0);
  unsigned comb = static_cast<unsigned>(get_bits(enc, f.bytes, 1, 5));
  unsigned econ = static_cast<unsigned>(get_bits(enc, f.bytes, 6, f.econ_bits));
  int declets = (f.digits - 1) / 3;
  int cont_start = 6 + f.econ_bits;
  uint8_t digits[DEC_MAX_DIGITS];
  unsigned msd;
  unsigned exp_msb;
  dn->bits = neg ? DEC_NEG : 0;
  // 11110 means infinity and 11111 means NaN; the lowest bit chooses.
  if ((comb & 0x1e) == 0x1e) {
    if (comb & 1)
      dn->bits |= (econ >> (f.econ_bits - 1)) & 1 ? DEC_SNAN : DEC_NAN;
    else
      dn->bits |= DEC_INF;
    msd = 0;
    exp_msb = 0;
  } else if ((comb & 0x18) == 0x18) {
    // A leading digit of 8 or 9 needs just one bit, so the two exponent bits move down next to it.
    exp_msb = (comb >> 1) & 3;
    msd = 8 + (comb & 1);
  } else {
    exp_msb = comb >> 3;
    msd = comb & 7;
  }
  // Digits most significant first.
  digits[0] = static_cast<uint8_t>(msd);
  for (int k = 0; k < declets; k++) {
    unsigned out[3];
    dpd_decode(static_cast<unsigned>(get_bits(enc, f.bytes, cont_start + 10 * k, 10)), out);
    digits[1 + 3 * k] = static_cast<uint8_t>(out[0]);
    digits[2 + 3 * k] = static_cast<uint8_t>(out[1]);
    digits[3 + 3 * k] = static_cast<uint8_t>(out[2]);
  }
  // Any digits stored with an infinity are ignored, so all its encodings read alike.
  if (dn->bits & DEC_INF) {
    dn->digits = 1;
    dn->lsu[0] = 0;
    dn->exponent = 0;
    return;
  }
  if (dn->bits & (DEC_NAN | DEC_SNAN))
    digits[0] = 0; // the payload is the continuation only
  int n = f.digits;
  for (int i = 0; i < n; i++)
    dn->lsu[i] = digits[n - 1 - i];
  dn->digits = n;
  // Leading zeros are removed and one digit is left, which the trimmed form of a coefficient
  // requires.
  while (dn->digits > 1 && dn->lsu[dn->digits - 1] == 0)
    dn->digits--;
  if (dn->bits & (DEC_NAN | DEC_SNAN)) {
    dn->exponent = 0;
    return;
  }
  // Joins the two exponent parts and takes off the bias. For decimal32, 1 is stored with parts 1
  // and 37, giving 64 + 37 - 101 = 0.
  dn->exponent = static_cast<int32_t>(((exp_msb << f.econ_bits) | econ)) - f.bias;
}

// Writes a number that already fits the format; a finite value must have been through finish under
// the format's context, since neither its digits nor its exponent are checked here. In decimal32,
// 1 becomes 0x22500001.
void encode(const format &f, uint8_t *enc, const decNumber *dn) {
  memset(enc, 0, f.bytes);
  if (dn->bits & DEC_NEG)
    put_bits(enc, f.bytes, 0, 1, 1);
  uint8_t digits[DEC_MAX_DIGITS] = {0}; // most significant first
  unsigned comb;
  unsigned econ = 0;
  if (dn->bits & DEC_INF) {
    comb = 0x1e;
  } else {
    // Aligns the digits to the right, so a short coefficient gets leading zeros and its leading
    // digit is 0.
    int n = dn->digits < f.digits ? dn->digits : f.digits;
    for (int i = 0; i < n; i++)
      digits[f.digits - 1 - i] = dn->lsu[i];
    if (dn->bits & (DEC_NAN | DEC_SNAN)) {
      comb = 0x1f;
      digits[0] = 0;
      if (dn->bits & DEC_SNAN)
        econ = 1u << (f.econ_bits - 1);
    } else {
      // Cannot be negative, because finish keeps the exponent at or above etiny, which is minus
      // the bias.
      unsigned biased = static_cast<unsigned>(dn->exponent + f.bias);
      unsigned exp_msb = biased >> f.econ_bits;
      econ = biased & ((1u << f.econ_bits) - 1);
      unsigned msd = digits[0];
      if (msd >= 8)
        comb = 0x18 | (exp_msb << 1) | (msd & 1);
      else
        comb = (exp_msb << 3) | msd;
    }
  }
  put_bits(enc, f.bytes, 1, 5, comb);
  put_bits(enc, f.bytes, 6, f.econ_bits, econ);
  int declets = (f.digits - 1) / 3;
  for (int k = 0; k < declets; k++)
    put_bits(enc, f.bytes, 6 + f.econ_bits + 10 * k, 10,
             dpd_encode(digits[1 + 3 * k], digits[2 + 3 * k], digits[3 + 3 * k]));
}

// Rounds to the format's own limits whatever the caller's context says, and packs the outcome. SET
// supplies no limits here; it just receives the flags.
uint8_t *from_number(const format &f, int kind, uint8_t *enc, const decNumber *dn,
                     decContext *set) {
  decContext ctx;
  decContextDefault(&ctx, kind);
  decNumber rounded = *dn;
  if (!(dn->bits & DEC_SPECIAL)) {
    work w;
    to_work(dn, w);
    finish(&ctx, w, &rounded, &ctx);
  } else if (dn->bits & (DEC_NAN | DEC_SNAN)) {
    // A payload keeps what the format can hold.
    if (rounded.digits > f.digits - 1) {
      rounded.digits = f.digits - 1;
      while (rounded.digits > 1 && rounded.lsu[rounded.digits - 1] == 0)
        rounded.digits--;
    }
  }
  encode(f, enc, &rounded);
  set->status |= ctx.status;
  return enc;
}

// ---- Text ----

bool match_word(const char *&s, const char *word) {
  // S moves on only when the word matched, in either letter case, so a failed try leaves it in
  // place for the next word.
  size_t n = strlen(word);
  if (strncasecmp(s, word, n) == 0) {
    s += n;
    return true;
  }
  return false;
}

} // namespace

// Loads the limits of a 32, 64 or 128 bit format and clears the status. Any other kind gives nine
// digits, a very wide exponent range and no folding of large exponents.
decContext *decContextDefault(decContext *set, int32_t kind) {
  set->status = 0;
  set->traps = DEC_IEEE_invalid_group | DEC_Division_by_zero | DEC_Overflow | DEC_Underflow;
  switch (kind) {
  case 32:
    set->digits = 7, set->emax = 96, set->emin = -95, set->clamp = 1;
    break;
  case 64:
    set->digits = 16, set->emax = 384, set->emin = -383, set->clamp = 1;
    break;
  case 128:
    set->digits = 34, set->emax = 6144, set->emin = -6143, set->clamp = 1;
    break;
  default:
    set->digits = 9, set->emax = 999999999, set->emin = -999999999, set->clamp = 0;
    break;
  }
  return set;
}

// Names the flags that are set, joined by commas. The text is in a static buffer that the next
// call overwrites, so a caller who needs it longer must copy it.
const char *decContextStatusToString(const decContext *set) {
  static const struct {
    uint32_t bit;
    const char *name;
  } names[] = {{DEC_Conversion_syntax, "Conversion syntax"},
               {DEC_Division_by_zero, "Division by zero"},
               {DEC_Division_impossible, "Division impossible"},
               {DEC_Division_undefined, "Division undefined"},
               {DEC_Insufficient_storage, "Insufficient storage"},
               {DEC_Inexact, "Inexact"},
               {DEC_Invalid_context, "Invalid context"},
               {DEC_Invalid_operation, "Invalid operation"},
               {DEC_Overflow, "Overflow"},
               {DEC_Clamped, "Clamped"},
               {DEC_Rounded, "Rounded"},
               {DEC_Subnormal, "Subnormal"},
               {DEC_Underflow, "Underflow"}};
  static std::string text;
  text.clear();
  for (const auto &n : names)
    if (set->status & n.bit) {
      if (!text.empty())
        text += ", ";
      text += n.name;
    }
  // "Multiple status" is left for a status whose bits are all outside the table.
  if (text.empty())
    text = set->status == 0 ? "No status" : "Multiple status";
  return text.c_str();
}

void decimal32ToNumber(const uint8_t *enc, decNumber *dn) { decode(fmt32, enc, dn); }
void decimal64ToNumber(const uint8_t *enc, decNumber *dn) { decode(fmt64, enc, dn); }
void decimal128ToNumber(const uint8_t *enc, decNumber *dn) { decode(fmt128, enc, dn); }

uint8_t *decimal32FromNumber(uint8_t *enc, const decNumber *dn, decContext *set) {
  return from_number(fmt32, 32, enc, dn, set);
}
uint8_t *decimal64FromNumber(uint8_t *enc, const decNumber *dn, decContext *set) {
  return from_number(fmt64, 64, enc, dn, set);
}
uint8_t *decimal128FromNumber(uint8_t *enc, const decNumber *dn, decContext *set) {
  return from_number(fmt128, 128, enc, dn, set);
}

// Accepts a sign, then a word or a number, and the whole string must be used up. Bad syntax gives
// a NaN and DEC_Conversion_syntax rather than a separate error result, so callers look at the
// status.
decNumber *decNumberFromString(decNumber *dn, const char *s, decContext *set) {
  bool neg = false;
  if (*s == '+' || *s == '-') {
    neg = *s == '-';
    s++;
  }
  // The long word is tried first; "inf" would match the start of "infinity" and leave "inity"
  // behind as an error.
  if (match_word(s, "infinity") || match_word(s, "inf")) {
    if (*s != '\0') {
      set_nan(dn, set, DEC_Conversion_syntax);
      return dn;
    }
    set_special(dn, DEC_INF | (neg ? DEC_NEG : 0));
    return dn;
  }
  bool snan = match_word(s, "snan");
  if (snan || match_word(s, "nan")) {
    // An optional payload of digits.
    work w;
    int n = 0;
    uint8_t digs[WORK];
    while (isdigit(static_cast<unsigned char>(*s))) {
      if (n < WORK)
        digs[n++] = static_cast<uint8_t>(*s - '0');
      s++;
    }
    if (*s != '\0') {
      set_nan(dn, set, DEC_Conversion_syntax);
      return dn;
    }
    set_special(dn, (snan ? DEC_SNAN : DEC_NAN) | (neg ? DEC_NEG : 0));
    int skip = 0;
    // Stops before the last digit, so a payload of zeros keeps one zero.
    while (skip < n - 1 && digs[skip] == 0)
      skip++;
    int len = n - skip;
    // The formats that set clamp do not store the top digit of a NaN, so a payload may have one
    // digit fewer than the precision.
    if (len > set->digits - (set->clamp ? 1 : 0) || len > DEC_MAX_DIGITS) {
      set_nan(dn, set, DEC_Conversion_syntax);
      return dn;
    }
    if (n > 0) {
      dn->digits = len;
      for (int i = 0; i < len; i++)
        dn->lsu[i] = digs[n - 1 - i];
    }
    (void)w;
    return dn;
  }

  // Digits with at most one point, then an optional exponent.
  work w;
  w.neg = neg;
  int kept = 0;
  uint8_t digs[WORK];
  int64_t exp_adjust = 0;
  bool any_digit = false, seen_point = false, leading = true;
  for (;; s++) {
    if (isdigit(static_cast<unsigned char>(*s))) {
      any_digit = true;
      int dv = *s - '0';
      // Every digit after the point lowers the exponent, leading zeros too: "0.05" becomes 5 with
      // -2, and "12.30" becomes 1230 with -2, keeping its last zero.
      if (seen_point)
        exp_adjust--;
      if (leading && dv == 0)
        continue;
      leading = false;
      // A digit that is not stored raises the exponent by one to hold its place. Far more digits
      // are kept than a context's precision asks for, so the sticky mark is enough to round
      // correctly.
      if (kept < WORK - 2) {
        digs[kept++] = static_cast<uint8_t>(dv);
      } else {
        // Digits beyond what is kept only mark the value inexact.
        if (dv != 0)
          w.sticky = true;
        exp_adjust++;
      }
    } else if (*s == '.' && !seen_point) {
      seen_point = true;
    } else {
      break;
    }
  }
  if (!any_digit) {
    set_nan(dn, set, DEC_Conversion_syntax);
    return dn;
  }
  int64_t exponent = 0;
  if (*s == 'e' || *s == 'E') {
    s++;
    bool eneg = false;
    if (*s == '+' || *s == '-') {
      eneg = *s == '-';
      s++;
    }
    if (!isdigit(static_cast<unsigned char>(*s))) {
      set_nan(dn, set, DEC_Conversion_syntax);
      return dn;
    }
    while (isdigit(static_cast<unsigned char>(*s))) {
      // Limited at each digit, so an exponent of any length cannot overflow.
      exponent = clamp64(exponent * 10 + (*s - '0'));
      s++;
    }
    if (eneg)
      exponent = -exponent;
  }
  if (*s != '\0') {
    set_nan(dn, set, DEC_Conversion_syntax);
    return dn;
  }
  // All digits were zeros. The exponent is still used, so "0.00" stays a zero with exponent -2.
  if (kept == 0) {
    w.c.n = 1;
    w.c.d[0] = 0;
  } else {
    w.c.n = kept;
    for (int i = 0; i < kept; i++)
      w.c.d[i] = digs[kept - 1 - i];
  }
  w.exp = clamp64(exponent + exp_adjust);
  finish(set, w, dn, set);
  return dn;
}

// Writes into the caller's buffer and is given no size, so the buffer must hold all digits plus
// the sign, the point, up to six extra zeros or the exponent, and the ending null.
char *decNumberToString(const decNumber *dn, char *string) {
  char *p = string;
  if (dn->bits & DEC_NEG)
    *p++ = '-';
  if (dn->bits & DEC_INF) {
    strcpy(p, "Infinity");
    return string;
  }
  if (dn->bits & (DEC_NAN | DEC_SNAN)) {
    strcpy(p, dn->bits & DEC_SNAN ? "sNaN" : "NaN");
    p += strlen(p);
    // A payload of 0 is the same as none and is not printed.
    if (!(dn->digits == 1 && dn->lsu[0] == 0))
      for (int i = dn->digits - 1; i >= 0; i--)
        *p++ = static_cast<char>('0' + dn->lsu[i]);
    *p = '\0';
    return string;
  }
  int n = dn->digits;
  int64_t e = dn->exponent;
  int64_t adjusted = e + n - 1;
  // Plain notation is used when no zeros would have to be added at the right and at most five
  // follow the point at the left. Thus 5E-6 prints as 0.000005, while 5E-7 and 12E+3 take an
  // exponent.
  if (e <= 0 && adjusted >= -6) {
    int64_t point = n + e; // digits before the point
    if (e == 0) {
      for (int i = n - 1; i >= 0; i--)
        *p++ = static_cast<char>('0' + dn->lsu[i]);
    } else if (point > 0) {
      for (int i = n - 1; i >= 0; i--) {
        *p++ = static_cast<char>('0' + dn->lsu[i]);
        // With 1230 and exponent -2 the point goes after the digit of index 2, giving 12.30.
        if (i == n - point && i != 0)
          *p++ = '.';
      }
    } else {
      *p++ = '0';
      *p++ = '.';
      for (int64_t i = 0; i < -point; i++)
        *p++ = '0';
      for (int i = n - 1; i >= 0; i--)
        *p++ = static_cast<char>('0' + dn->lsu[i]);
    }
    *p = '\0';
    return string;
  }
  *p++ = static_cast<char>('0' + dn->lsu[n - 1]);
  if (n > 1) {
    *p++ = '.';
    for (int i = n - 2; i >= 0; i--)
      *p++ = static_cast<char>('0' + dn->lsu[i]);
  }
  // The plus in the format prints the sign for positive exponents too: 12E+3 comes out as 1.2E+4.
  sprintf(p, "E%+lld", static_cast<long long>(adjusted));
  return string;
}

// The value is rounded to SET and then to the format. When SET is the format's own context, the
// second pass leaves the value as it is.
uint8_t *decimal32FromString(uint8_t *enc, const char *s, decContext *set) {
  decNumber dn;
  decNumberFromString(&dn, s, set);
  return decimal32FromNumber(enc, &dn, set);
}
uint8_t *decimal64FromString(uint8_t *enc, const char *s, decContext *set) {
  decNumber dn;
  decNumberFromString(&dn, s, set);
  return decimal64FromNumber(enc, &dn, set);
}
uint8_t *decimal128FromString(uint8_t *enc, const char *s, decContext *set) {
  decNumber dn;
  decNumberFromString(&dn, s, set);
  return decimal128FromNumber(enc, &dn, set);
}

char *decimal32ToString(const uint8_t *enc, char *string) {
  decNumber dn;
  decimal32ToNumber(enc, &dn);
  return decNumberToString(&dn, string);
}
char *decimal64ToString(const uint8_t *enc, char *string) {
  decNumber dn;
  decimal64ToNumber(enc, &dn);
  return decNumberToString(&dn, string);
}
char *decimal128ToString(const uint8_t *enc, char *string) {
  decNumber dn;
  decimal128ToNumber(enc, &dn);
  return decNumberToString(&dn, string);
}

decNumber *decNumberFromUInt32(decNumber *dn, uint32_t in) {
  dn->bits = 0;
  dn->exponent = 0;
  dn->digits = 0;
  // The test comes last so that 0 still produces one digit.
  do {
    dn->lsu[dn->digits++] = static_cast<uint8_t>(in % 10);
    in /= 10;
  } while (in != 0);
  return dn;
}

decNumber *decNumberFromInt32(decNumber *dn, int32_t in) {
  // The magnitude is formed in unsigned arithmetic, because negating the smallest int32_t would
  // overflow; it gives 2147483648 here.
  uint32_t mag = in < 0 ? 0u - static_cast<uint32_t>(in) : static_cast<uint32_t>(in);
  decNumberFromUInt32(dn, mag);
  if (in < 0)
    dn->bits = DEC_NEG;
  return dn;
}

namespace {

// NaN operands give a NaN (quietened); a signalling one is invalid.
bool nan_operands(decNumber *res, const decNumber *lhs, const decNumber *rhs, decContext *set) {
  // A signalling operand wins over a quiet one, and the left wins over the right within each kind.
  // Returns true when RES has been written and the caller must stop.
  const decNumber *nan = nullptr;
  if (lhs->bits & DEC_SNAN)
    nan = lhs;
  else if (rhs != nullptr && (rhs->bits & DEC_SNAN))
    nan = rhs;
  else if (lhs->bits & DEC_NAN)
    nan = lhs;
  else if (rhs != nullptr && (rhs->bits & DEC_NAN))
    nan = rhs;
  if (nan == nullptr)
    return false;
  if (nan->bits & DEC_SNAN)
    set->status |= DEC_Invalid_operation;
  *res = *nan;
  // Sign and payload are kept; only the kind changes to quiet.
  res->bits = static_cast<uint8_t>((nan->bits & DEC_NEG) | DEC_NAN);
  return true;
}

void add_op(decNumber *res, const decNumber *lhs, const decNumber *rhs, bool negate_rhs,
            decContext *set) {
  if (nan_operands(res, lhs, rhs, set))
    return;
  // Subtraction is addition with the right sign turned over. NaNs were handled first, so the turn
  // does not touch the sign of a NaN.
  bool rneg = ((rhs->bits & DEC_NEG) != 0) != negate_rhs;
  bool lneg = (lhs->bits & DEC_NEG) != 0;
  if ((lhs->bits & DEC_INF) || (rhs->bits & DEC_INF)) {
    // Infinities of opposite effective sign have no defined sum; otherwise the infinite operand
    // decides the sign.
    if ((lhs->bits & DEC_INF) && (rhs->bits & DEC_INF) && lneg != rneg) {
      set_nan(res, set, DEC_Invalid_operation);
      return;
    }
    bool neg = (lhs->bits & DEC_INF) ? lneg : rneg;
    set_special(res, DEC_INF | (neg ? DEC_NEG : 0));
    return;
  }
  work a, b;
  to_work(lhs, a);
  to_work(rhs, b);
  a.neg = lneg;
  b.neg = rneg;
  bool azero = coef_is_zero(a.c), bzero = coef_is_zero(b.c);
  // The exponent an exact result should have, the lower of the two. It is why 1 - 1.00 gives 0.00.
  int64_t ideal = a.exp < b.exp ? a.exp : b.exp;
  work r;
  if (azero && bzero) {
    r.exp = ideal;
    // The sum of zeros of opposite signs is +0 (rounding half-even).
    r.neg = a.neg && b.neg;
    finish(set, r, res, set);
    return;
  }
  if (azero || bzero) {
    work &nz = azero ? b : a;
    r = nz;
    // Lower the exponent towards the ideal one as far as precision allows.
    int64_t room = set->digits - r.c.n;
    int64_t want = r.exp - ideal;
    int64_t k = want < room ? want : room;
    if (k > 0 && r.c.n + k < WORK) {
      coef_shift_left(r.c, static_cast<int>(k));
      r.exp -= k;
    }
    finish(set, r, res, set);
    return;
  }
  // a has the higher exponent.
  if (a.exp < b.exp)
    std::swap(a, b);
  int64_t diff = a.exp - b.exp;
  int64_t span = (a.c.n > set->digits ? a.c.n : set->digits) + 2;
  // With seven digits, 1E+20 + 1 would need 21 digits in full. Instead a grows to 100000000E+12
  // and b becomes one unit there, which rounds to 1000000E+14 with the inexact flag. Working this
  // way also keeps far-apart exponents from outgrowing WORK.
  if (diff > 0 && a.c.n + diff > span + b.c.n + 1) {
    // b lies wholly below the rounding digit: a sticky unit keeps the
    // rounding and the inexact condition right.
    int64_t d2 = span - a.c.n;
    if (d2 < 0)
      d2 = 0;
    coef_shift_left(a.c, static_cast<int>(d2));
    a.exp -= d2;
    b.c.n = 1;
    b.c.d[0] = 1;
    b.exp = a.exp;
  } else {
    // Brings a to b's exponent by adding zeros, so the sum below is exact.
    coef_shift_left(a.c, static_cast<int>(diff));
    a.exp = b.exp;
  }
  r.exp = a.exp;
  if (a.neg == b.neg) {
    coef_add(r.c, a.c, b.c);
    r.neg = a.neg;
  } else {
    // The coefficients share an exponent by now, so comparing them compares the magnitudes.
    // coef_sub needs the larger one first, and the result takes the sign of the larger.
    int c = coef_cmp(a.c, b.c);
    if (c == 0) {
      r.c.n = 1;
      r.c.d[0] = 0;
      r.neg = false;
      r.exp = ideal;
    } else if (c > 0) {
      coef_sub(r.c, a.c, b.c);
      r.neg = a.neg;
    } else {
      coef_sub(r.c, b.c, a.c);
      r.neg = b.neg;
    }
  }
  finish(set, r, res, set);
}

} // namespace

decNumber *decNumberAdd(decNumber *res, const decNumber *lhs, const decNumber *rhs,
                        decContext *set) {
  add_op(res, lhs, rhs, false, set);
  return res;
}

decNumber *decNumberSubtract(decNumber *res, const decNumber *lhs, const decNumber *rhs,
                             decContext *set) {
  add_op(res, lhs, rhs, true, set);
  return res;
}

decNumber *decNumberMultiply(decNumber *res, const decNumber *lhs, const decNumber *rhs,
                             decContext *set) {
  if (nan_operands(res, lhs, rhs, set))
    return res;
  bool neg = ((lhs->bits ^ rhs->bits) & DEC_NEG) != 0;
  if ((lhs->bits & DEC_INF) || (rhs->bits & DEC_INF)) {
    // Zero times infinity has no defined value and is invalid; infinity times anything else here
    // is infinity.
    if (decNumberIsZero(lhs) || decNumberIsZero(rhs)) {
      set_nan(res, set, DEC_Invalid_operation);
      return res;
    }
    set_special(res, DEC_INF | (neg ? DEC_NEG : 0));
    return res;
  }
  work a, b, r;
  to_work(lhs, a);
  to_work(rhs, b);
  coef_mul(r.c, a.c, b.c);
  // Exponents add and trailing zeros are kept: 1.20 x 3 is 360E-2, or 3.60.
  r.exp = a.exp + b.exp;
  r.neg = neg;
  finish(set, r, res, set);
  return res;
}

decNumber *decNumberDivide(decNumber *res, const decNumber *lhs, const decNumber *rhs,
                           decContext *set) {
  if (nan_operands(res, lhs, rhs, set))
    return res;
  bool neg = ((lhs->bits ^ rhs->bits) & DEC_NEG) != 0;
  if (lhs->bits & DEC_INF) {
    if (rhs->bits & DEC_INF) {
      set_nan(res, set, DEC_Invalid_operation);
      return res;
    }
    set_special(res, DEC_INF | (neg ? DEC_NEG : 0));
    return res;
  }
  work a, b, r;
  to_work(lhs, a);
  r.neg = neg;
  if (rhs->bits & DEC_INF) {
    // Finite over infinite: zero with the smallest exponent.
    r.exp = static_cast<int64_t>(set->emin) - (set->digits - 1);
    // Raised by hand, as finish would find the exponent already at its lowest and set nothing.
    set->status |= DEC_Clamped;
    finish(set, r, res, set);
    return res;
  }
  to_work(rhs, b);
  // Zero over zero is undefined and gives a NaN, while any other finite value over zero gives a
  // signed infinity and its own flag.
  if (coef_is_zero(b.c)) {
    if (coef_is_zero(a.c)) {
      set_nan(res, set, DEC_Division_undefined);
      return res;
    }
    set->status |= DEC_Division_by_zero;
    set_special(res, DEC_INF | (neg ? DEC_NEG : 0));
    return res;
  }
  int64_t ideal = a.exp - b.exp;
  if (coef_is_zero(a.c)) {
    r.exp = ideal;
    finish(set, r, res, set);
    return res;
  }
  // Scale the dividend so that the quotient has a digit beyond the
  // precision; the remainder is the sticky part.
  int64_t k = set->digits + 1 + b.c.n - a.c.n;
  if (k < 0)
    k = 0;
  coef_shift_left(a.c, static_cast<int>(k));
  bool rem;
  coef_divmod(r.c, rem, a.c, b.c);
  r.exp = ideal - k;
  if (!rem) {
    // An exact quotient gives back the zeros that scaling added, but no more than that: 6 / 2 is
    // 3, and 2.40 / 2 stays 1.20.
    while (r.exp < ideal && r.c.n > 1 && r.c.d[0] == 0) {
      memmove(r.c.d, r.c.d + 1, r.c.n - 1);
      r.c.n--;
      r.exp++;
    }
  }
  r.sticky = rem;
  finish(set, r, res, set);
  return res;
}

decNumber *decNumberCompare(decNumber *res, const decNumber *lhs, const decNumber *rhs,
                            decContext *set) {
  if (nan_operands(res, lhs, rhs, set))
    return res;
  // The subtraction uses a context of its own, so rounding or underflow inside a comparison does
  // not reach the caller's status. RES becomes -1, 0 or 1.
  decContext wide;
  decContextDefault(&wide, 0);
  wide.digits = DEC_MAX_DIGITS;
  decNumber diff;
  int result;
  bool linf = (lhs->bits & DEC_INF) != 0, rinf = (rhs->bits & DEC_INF) != 0;
  if (linf || rinf) {
    // An infinity counts as 2 or -2, and a finite operand gets a value on the correct side of the
    // other. For -Infinity against 5 the pair is -2 and 1, so the result is -1.
    int lv = linf ? (decNumberIsNegative(lhs) ? -2 : 2) : 0;
    int rv = rinf ? (decNumberIsNegative(rhs) ? -2 : 2) : 0;
    if (!linf)
      lv = rv > 0 ? -1 : 1;
    if (!rinf)
      rv = lv > 0 ? -1 : 1;
    result = lv < rv ? -1 : lv > rv ? 1 : 0;
  } else {
    // The sign of the exact difference; only its sign matters, so a wide
    // unrounded exponent range serves.
    decNumberSubtract(&diff, lhs, rhs, &wide);
    result = decNumberIsZero(&diff) ? 0 : decNumberIsNegative(&diff) ? -1 : 1;
  }
  decNumberFromInt32(res, result);
  return res;
}

decNumber *decNumberPower(decNumber *res, const decNumber *lhs, const decNumber *rhs,
                          decContext *set) {
  if (nan_operands(res, lhs, rhs, set))
    return res;
  // An integral exponent of int32 range gives the correctly rounded power
  // by binary powering at a wider precision; others go through the host's
  // long double and are flagged inexact.
  bool integral = false;
  int64_t n = 0;
  if (!(rhs->bits & DEC_INF)) {
    integral = true;
    if (rhs->exponent >= 0) {
      // More than ten digits cannot fit int32, so the number is not built; up to ten fit easily in
      // the 64-bit n.
      if (rhs->digits + rhs->exponent > 10)
        integral = false;
      else {
        for (int i = rhs->digits - 1; i >= 0; i--)
          n = n * 10 + rhs->lsu[i];
        for (int i = 0; i < rhs->exponent; i++)
          n *= 10;
      }
    } else {
      // A negative exponent may still be a whole number: 1200E-2 has two zeros below the point and
      // gives n = 12, while 125E-1 ends in a 5 there and is not integral.
      int frac = -rhs->exponent;
      for (int i = 0; i < frac && i < rhs->digits; i++)
        if (rhs->lsu[i] != 0)
          integral = false;
      if (integral && rhs->digits - frac > 10)
        integral = false;
      for (int i = rhs->digits - 1; integral && i >= frac; i--)
        n = n * 10 + rhs->lsu[i];
    }
    if (integral && n > INT32_MAX)
      integral = false;
    if (integral && (rhs->bits & DEC_NEG))
      n = -n;
  }
  bool lneg = decNumberIsNegative(lhs);
  if (integral) {
    // A negative base gives a negative result for odd powers only.
    bool odd = (n & 1) != 0;
    // Any base except zero gives 1, infinity included.
    if (n == 0) {
      if (decNumberIsZero(lhs)) {
        set_nan(res, set, DEC_Invalid_operation);
        return res;
      }
      decNumberFromInt32(res, 1);
      return res;
    }
    if (lhs->bits & DEC_INF) {
      // Infinity to a negative power is a zero; the work value starts as zero, so only its sign
      // and exponent are set.
      if (n < 0) {
        work r;
        r.neg = lneg && odd;
        r.exp = 0;
        finish(set, r, res, set);
      } else {
        set_special(res, DEC_INF | (lneg && odd ? DEC_NEG : 0));
      }
      return res;
    }
    if (decNumberIsZero(lhs)) {
      if (n < 0) {
        set_special(res, DEC_INF | (lneg && odd ? DEC_NEG : 0));
      } else {
        work r;
        r.neg = lneg && odd;
        r.exp = 0;
        finish(set, r, res, set);
      }
      return res;
    }
    decContext wide = *set;
    // Twelve extra digits absorb the rounding of the repeated products, as far as DEC_MAX_DIGITS
    // allows. The exponent range is opened wide, so the caller's limits are applied just once, in
    // finish.
    wide.digits = set->digits + 12;
    if (wide.digits > DEC_MAX_DIGITS)
      wide.digits = DEC_MAX_DIGITS;
    wide.emax = 999999999;
    wide.emin = -999999999;
    wide.clamp = 0;
    wide.status = 0;
    uint64_t m = static_cast<uint64_t>(n < 0 ? -n : n);
    decNumber base = *lhs, acc;
    decNumberFromInt32(&acc, 1);
    bool first = true;
    // Walks the bits of the power from the lowest, squaring base each time. For 13, binary 1101,
    // acc collects base^1, base^4 and base^8.
    while (m != 0) {
      if (m & 1) {
        if (first)
          acc = base;
        else
          decNumberMultiply(&acc, &acc, &base, &wide);
        first = false;
      }
      m >>= 1;
      // The square after the last bit would go unused and could overflow or mark the context
      // inexact, so it is skipped.
      if (m != 0)
        decNumberMultiply(&base, &base, &base, &wide);
    }
    // The reciprocal is taken once at the end, so the products are the same as for the positive
    // power.
    if (n < 0) {
      decNumber one;
      decNumberFromInt32(&one, 1);
      decNumberDivide(&acc, &one, &acc, &wide);
    }
    // finish sees just the digits of acc and cannot know that they were rounded on the way, so the
    // flag is carried over.
    bool inexact = (wide.status & DEC_Inexact) != 0;
    work w;
    to_work(&acc, w);
    w.sticky = false;
    if (acc.bits & DEC_INF) {
      set_special(res, acc.bits);
      set->status |= DEC_Overflow | DEC_Inexact | DEC_Rounded;
      return res;
    }
    finish(set, w, res, set);
    if (inexact)
      set->status |= DEC_Inexact | DEC_Rounded;
    return res;
  }
  // Non-integral exponents: through the host, inexact.
  if (lneg && !decNumberIsZero(lhs)) {
    set_nan(res, set, DEC_Invalid_operation);
    return res;
  }
  char lbuf[80], rbuf[80], out[80];
  decNumberToString(lhs, lbuf);
  decNumberToString(rhs, rbuf);
  long double v = powl(strtold(lbuf, nullptr), strtold(rbuf, nullptr));
  if (std::isinf(v)) {
    set_special(res, DEC_INF);
    set->status |= DEC_Inexact | DEC_Rounded;
    return res;
  }
  // Prints as many digits as the context keeps, up to 30, and lets the parser apply the context's
  // range. The accuracy is that of long double, which is why the result is marked inexact even
  // when it looks exact.
  snprintf(out, sizeof out, "%.*Lg", set->digits < 30 ? set->digits : 30, v);
  decNumberFromString(res, out, set);
  set->status |= DEC_Inexact | DEC_Rounded;
  return res;
}
