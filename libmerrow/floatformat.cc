#include "libmerrow/floatformat.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// The byte holding bit position pos (counted from the most significant bit)
// of a value of total bits: in little-endian order the most significant byte
// is the last, in every other order the first.
inline unsigned byte_of(floatformat_byteorders order, unsigned total, unsigned pos) {
  unsigned from_top = pos / 8;
  return order == floatformat_little ? total / 8 - 1 - from_top : from_top;
}

// A field of at most 32 bits at position start, length len.
uint32_t get_field(const unsigned char *data, floatformat_byteorders order, unsigned total,
                   unsigned start, unsigned len) {
  uint32_t result = 0;
  for (unsigned pos = start; pos < start + len; ++pos) {
    unsigned bit = (data[byte_of(order, total, pos)] >> (7 - pos % 8)) & 1;
    result = result << 1 | bit;
  }
  return result;
}

// Replaces exactly the field's bits, keeping the others.
void put_field(unsigned char *data, floatformat_byteorders order, unsigned total, unsigned start,
               unsigned len, uint32_t value) {
  for (unsigned pos = start + len; pos-- > start;) {
    unsigned char &byte = data[byte_of(order, total, pos)];
    unsigned char mask = static_cast<unsigned char>(1u << (7 - pos % 8));
    if (value & 1)
      byte |= mask;
    else
      byte &= static_cast<unsigned char>(~mask);
    value >>= 1;
  }
}

bool mantissa_is_zero(const floatformat *fmt, const unsigned char *ufrom) {
  for (unsigned off = 0; off < fmt->man_len; off += 32) {
    unsigned n = fmt->man_len - off < 32 ? fmt->man_len - off : 32;
    if (get_field(ufrom, fmt->byteorder, fmt->totalsize, fmt->man_start + off, n) != 0)
      return false;
  }
  return true;
}

// A mantissa of up to 64 bits as one number.
uint64_t get_mantissa64(const floatformat *fmt, const unsigned char *ufrom) {
  uint64_t m = 0;
  for (unsigned off = 0; off < fmt->man_len; off += 32) {
    unsigned n = fmt->man_len - off < 32 ? fmt->man_len - off : 32;
    m = m << n | get_field(ufrom, fmt->byteorder, fmt->totalsize, fmt->man_start + off, n);
  }
  return m;
}

} // namespace

extern "C" {

#define FLOATFORMAT(record, order, size, sign, es, el, bias, nan, ms, ml, ib, name, valid, half)   \
  const struct floatformat floatformat_##record = {order, size, sign, es,   el,    bias, nan,      \
                                                   ms,    ml,   ib,   name, valid, half};
#include "libmerrow/floatformat.def"
#undef FLOATFORMAT

int floatformat_always_valid(const floatformat *, const void *) { return 1; }

int floatformat_is_valid(const floatformat *fmt, const void *from) {
  return fmt->is_valid(fmt, from);
}

int floatformat_i387_ext_is_valid(const floatformat *fmt, const void *from) {
  const unsigned char *ufrom = static_cast<const unsigned char *>(from);
  uint32_t exponent = get_field(ufrom, fmt->byteorder, fmt->totalsize, fmt->exp_start, fmt->exp_len);
  uint32_t int_bit = get_field(ufrom, fmt->byteorder, fmt->totalsize, fmt->man_start, 1);
  return (exponent == 0) == (int_bit == 0);
}

int floatformat_ibm_long_double_is_valid(const floatformat *fmt, const void *from) {
  const unsigned char *top = static_cast<const unsigned char *>(from);
  const unsigned char *bot = top + 8;
  const floatformat *hfmt = fmt->split_half;
  auto exp_of = [hfmt](const unsigned char *half) {
    return static_cast<long>(
        get_field(half, hfmt->byteorder, hfmt->totalsize, hfmt->exp_start, hfmt->exp_len));
  };
  long top_exp = exp_of(top);
  long bot_exp = exp_of(bot);
  uint64_t mant_bot = get_mantissa64(hfmt, bot);
  uint32_t top_last = get_field(top, hfmt->byteorder, hfmt->totalsize,
                                hfmt->man_start + hfmt->man_len - 1, 1);
  if (static_cast<unsigned long>(top_exp) == hfmt->exp_nan) {
    if (!mantissa_is_zero(hfmt, top))
      return 1; // a NaN: anything goes in the low half
    return bot_exp == 0 && mant_bot == 0;
  }
  if (top_exp == 0)
    return bot_exp == 0 && mant_bot == 0;
  long limit = top_exp - 53;
  if (bot_exp < limit)
    return 1;
  if (bot_exp > limit && bot_exp != 0)
    return 0;
  if (bot_exp == limit && bot_exp != 0)
    return top_last == 0 && mant_bot == 0;
  // A denormal low half: its first set bit decides.
  if (mant_bot == 0)
    return 1;
  long k = 0;
  uint64_t top_bit = uint64_t{1} << (hfmt->man_len - 1);
  while ((mant_bot & (top_bit >> k)) == 0)
    ++k;
  if (-k < limit)
    return 1;
  if (-k > limit)
    return 0;
  return (mant_bot & ~(top_bit >> k)) == 0 && top_last == 0;
}

void floatformat_to_double(const floatformat *fmt, const void *from, double *to) {
  const unsigned char *ufrom = static_cast<const unsigned char *>(from);
  floatformat_byteorders order = fmt->byteorder;
  unsigned total = fmt->totalsize;
  bool negative = get_field(ufrom, order, total, fmt->sign_start, 1) != 0;
  uint32_t stored_exp = get_field(ufrom, order, total, fmt->exp_start, fmt->exp_len);

  // A format without infinities and NaNs says so with an exponent of 0,
  // which is then an ordinary exponent.
  if (fmt->exp_nan != 0 && stored_exp == fmt->exp_nan) {
    double d = mantissa_is_zero(fmt, ufrom) ? INFINITY : NAN;
    *to = negative ? -d : d;
    return;
  }

  double dto = 0.0;
  long exponent = static_cast<long>(stored_exp);
  if (stored_exp != 0) {
    exponent -= fmt->exp_bias;
    if (fmt->intbit == floatformat_intbit_no)
      dto = std::ldexp(1.0, static_cast<int>(exponent));
    else
      exponent++;
  }
  unsigned off = fmt->man_start;
  unsigned left = fmt->man_len;
  while (left > 0) {
    unsigned n = left < 32 ? left : 32;
    double m = get_field(ufrom, order, total, off, n);
    if (stored_exp == 0)
      dto += std::ldexp(m, static_cast<int>(static_cast<long>(fmt->man_start) - fmt->exp_bias -
                                            static_cast<long>(off) - static_cast<long>(n) + 1));
    else
      dto += std::ldexp(m, static_cast<int>(exponent - static_cast<long>(n)));
    exponent -= n;
    off += n;
    left -= n;
  }
  *to = negative ? -dto : dto;
}

void floatformat_from_double(const floatformat *fmt, const double *from, void *to) {
  unsigned char *uto = static_cast<unsigned char *>(to);
  floatformat_byteorders order = fmt->byteorder;
  unsigned total = fmt->totalsize;
  std::memset(uto, 0, total / 8);
  double dfrom = *from;
  if (dfrom < 0) {
    put_field(uto, order, total, fmt->sign_start, 1, 1);
    dfrom = -dfrom;
  }
  if (dfrom == 0)
    return;
  if (dfrom != dfrom) {
    put_field(uto, order, total, fmt->exp_start, fmt->exp_len, fmt->exp_nan);
    put_field(uto, order, total, fmt->man_start, fmt->man_len < 32 ? fmt->man_len : 32, 1);
    return;
  }
  if (dfrom + dfrom == dfrom) {
    put_field(uto, order, total, fmt->exp_start, fmt->exp_len, fmt->exp_nan);
    return;
  }

  int exponent;
  double mant = std::frexp(dfrom, &exponent);
  long biased = static_cast<long>(exponent) + fmt->exp_bias - 1;
  long max_exp = (1L << fmt->exp_len) - 1;
  bool denormal = biased <= 0;
  if (denormal) {
    mant = std::ldexp(mant, static_cast<int>(biased));
    biased = 0;
  } else if (biased >= max_exp || (fmt->exp_nan != 0 && biased >= static_cast<long>(fmt->exp_nan))) {
    // Too large for this format: the nearest thing it has is infinity, or
    // the greatest finite value where it has none.
    if (fmt->exp_nan != 0) {
      put_field(uto, order, total, fmt->exp_start, fmt->exp_len, fmt->exp_nan);
      return;
    }
    put_field(uto, order, total, fmt->exp_start, fmt->exp_len, static_cast<uint32_t>(max_exp));
    for (unsigned off = 0; off < fmt->man_len; off += 32) {
      unsigned n = fmt->man_len - off < 32 ? fmt->man_len - off : 32;
      put_field(uto, order, total, fmt->man_start + off, n, 0xFFFFFFFFu >> (32 - n));
    }
    return;
  }
  put_field(uto, order, total, fmt->exp_start, fmt->exp_len, static_cast<uint32_t>(biased));

  // The implicit leading 1 of a normal number is not stored.
  if (!denormal && fmt->intbit == floatformat_intbit_no)
    mant = mant * 2 - 1;
  unsigned off = fmt->man_start;
  unsigned left = fmt->man_len;
  while (left > 0) {
    mant = std::ldexp(mant, 32);
    double digits = std::floor(mant);
    mant -= digits;
    uint32_t chunk = static_cast<uint32_t>(digits);
    unsigned n = left < 32 ? left : 32;
    put_field(uto, order, total, off, n, chunk >> (32 - n));
    off += n;
    left -= n;
  }
}

} // extern "C"
