#include "libmerrow/floatformat.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

using bytes = std::vector<unsigned char>;

double to_double(const floatformat &fmt, const bytes &b) {
  double d;
  floatformat_to_double(&fmt, b.data(), &d);
  return d;
}

bytes from_double(const floatformat &fmt, double d) {
  bytes b(fmt.totalsize / 8, 0xEE);
  floatformat_from_double(&fmt, &d, b.data());
  return b;
}

bytes host_bytes(double d, bool big) {
  uint64_t bits = std::bit_cast<uint64_t>(d);
  bytes b(8);
  for (int i = 0; i < 8; ++i)
    b[big ? 7 - i : i] = static_cast<unsigned char>(bits >> (8 * i));
  return b;
}

bytes host_bytes(float f, bool big) {
  uint32_t bits = std::bit_cast<uint32_t>(f);
  bytes b(4);
  for (int i = 0; i < 4; ++i)
    b[big ? 3 - i : i] = static_cast<unsigned char>(bits >> (8 * i));
  return b;
}

// Swaps the bytes inside each 32-bit word: turns the ARM mixed-endian
// layout into plain big-endian, which is how callers hand it over.
bytes swap_words(bytes b) {
  for (size_t w = 0; w + 4 <= b.size(); w += 4) {
    std::swap(b[w], b[w + 3]);
    std::swap(b[w + 1], b[w + 2]);
  }
  return b;
}

// Doubles of every kind: normal, denormal, zero, huge, tiny.
std::vector<double> sample_doubles() {
  std::mt19937_64 rng(11);
  std::vector<double> v = {1.0, -1.0, 1.5, 0.1, 2.0, 0x1p-1022, 0x1p-1074, 0x1.fffffffffffffp1023,
                           0x0.fffffffffffffp-1022, 3.141592653589793, -0.0, 0.0};
  for (int i = 0; i < 5000; ++i) {
    double d = std::bit_cast<double>(rng());
    if (std::isfinite(d))
      v.push_back(d);
  }
  return v;
}

TEST(Floatformat, IeeeDoubleMatchesTheHost) {
  for (double d : sample_doubles()) {
    for (bool big : {false, true}) {
      const floatformat &fmt = big ? floatformat_ieee_double_big : floatformat_ieee_double_little;
      bytes host = host_bytes(d, big);
      double got = to_double(fmt, host);
      ASSERT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(d)) << d;
      if (d == 0 && std::signbit(d))
        host = bytes(8, 0); // a negative zero is written as zero
      ASSERT_EQ(from_double(fmt, d), host) << d;
    }
  }
}

TEST(Floatformat, ArmMixedEndianDouble) {
  // The FPA layout: the word holding the sign and exponent first, each word
  // little-endian.
  for (double d : sample_doubles()) {
    bytes le = host_bytes(d, false);
    bytes mixed = {le[4], le[5], le[6], le[7], le[0], le[1], le[2], le[3]};
    const floatformat &fmt = floatformat_ieee_double_littlebyte_bigword;
    ASSERT_EQ(std::bit_cast<uint64_t>(to_double(fmt, swap_words(mixed))),
              std::bit_cast<uint64_t>(d));
    if (d == 0)
      continue;
    ASSERT_EQ(swap_words(from_double(fmt, d)), mixed) << d;
  }
}

TEST(Floatformat, IeeeSingleMatchesTheHost) {
  std::mt19937 rng(12);
  std::vector<float> v = {1.0f, 1.5f, -2.5f, 0x1p-149f, 0x1p-126f, 0x1.fffffep127f, 0.1f};
  for (int i = 0; i < 5000; ++i) {
    float f = std::bit_cast<float>(static_cast<uint32_t>(rng()));
    if (std::isfinite(f) && f != 0)
      v.push_back(f);
  }
  for (float f : v) {
    for (bool big : {false, true}) {
      const floatformat &fmt = big ? floatformat_ieee_single_big : floatformat_ieee_single_little;
      bytes host = host_bytes(f, big);
      ASSERT_EQ(to_double(fmt, host), static_cast<double>(f));
      ASSERT_EQ(from_double(fmt, f), host) << f;
    }
  }
}

TEST(Floatformat, EveryHalfRoundTrips) {
  for (uint32_t bits = 0; bits < 0x10000; ++bits) {
    bytes big = {static_cast<unsigned char>(bits >> 8), static_cast<unsigned char>(bits)};
    bytes little = {big[1], big[0]};
    double d = to_double(floatformat_ieee_half_big, big);
    ASSERT_EQ(std::bit_cast<uint64_t>(to_double(floatformat_ieee_half_little, little)),
              std::bit_cast<uint64_t>(d));
    if (std::isnan(d) || bits == 0x8000)
      continue;
    ASSERT_EQ(from_double(floatformat_ieee_half_big, d), big) << bits;
    ASSERT_EQ(from_double(floatformat_ieee_half_little, d), little) << bits;
  }
  EXPECT_EQ(to_double(floatformat_ieee_half_big, {0x3C, 0x00}), 1.0);
  EXPECT_EQ(to_double(floatformat_ieee_half_big, {0x00, 0x01}), 0x1p-24);
  EXPECT_EQ(to_double(floatformat_ieee_half_big, {0xC0, 0x00}), -2.0);
}

TEST(Floatformat, SpecialValues) {
  const floatformat &sb = floatformat_ieee_single_big;
  EXPECT_EQ(to_double(sb, {0x3F, 0x80, 0, 0}), 1.0);
  EXPECT_EQ(to_double(sb, {0x7F, 0x80, 0, 0}), INFINITY);
  EXPECT_EQ(to_double(sb, {0xFF, 0x80, 0, 0}), -INFINITY);
  EXPECT_TRUE(std::isnan(to_double(sb, {0x7F, 0xC0, 0, 0})));
  EXPECT_EQ(to_double(sb, {0, 0, 0, 1}), 0x1p-149);
  EXPECT_EQ(to_double(floatformat_ieee_double_little, {1, 0, 0, 0, 0, 0, 0xF0, 0x3F}),
            1 + 0x1p-52);
  EXPECT_EQ(from_double(sb, 1.0), (bytes{0x3F, 0x80, 0, 0}));
  EXPECT_EQ(from_double(sb, 1.5), (bytes{0x3F, 0xC0, 0, 0}));
  EXPECT_EQ(from_double(sb, -0.0), (bytes{0, 0, 0, 0}));
  EXPECT_EQ(from_double(sb, INFINITY), (bytes{0x7F, 0x80, 0, 0}));
  EXPECT_EQ(from_double(sb, -INFINITY), (bytes{0xFF, 0x80, 0, 0}));
  EXPECT_TRUE(std::isnan(to_double(sb, from_double(sb, NAN))));
  EXPECT_EQ(from_double(floatformat_ieee_double_little, 0x1p-1074), (bytes{1, 0, 0, 0, 0, 0, 0, 0}));
  // Too large or too small for a single: infinity, and zero by truncation.
  EXPECT_EQ(from_double(sb, 1e300), (bytes{0x7F, 0x80, 0, 0}));
  EXPECT_EQ(from_double(sb, -1e-300), (bytes{0x80, 0, 0, 0}));
  // Digits beyond a single's precision are dropped, not rounded.
  EXPECT_EQ(from_double(sb, 1 + 0x1.ffp-24), (bytes{0x3F, 0x80, 0, 0}));
}

TEST(Floatformat, ExtendedFormats) {
  // i387: little-endian, integer bit stored, exponent 16383 for 1.0.
  bytes one = {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F};
  EXPECT_EQ(to_double(floatformat_i387_ext, one), 1.0);
  EXPECT_EQ(from_double(floatformat_i387_ext, 1.0), one);
  EXPECT_EQ(floatformat_is_valid(&floatformat_i387_ext, one.data()), 1);
  bytes no_int_bit = one;
  no_int_bit[7] = 0;
  EXPECT_EQ(floatformat_is_valid(&floatformat_i387_ext, no_int_bit.data()), 0);
  bytes zero(10, 0);
  EXPECT_EQ(floatformat_is_valid(&floatformat_i387_ext, zero.data()), 1);
  bytes int_bit_no_exp = zero;
  int_bit_no_exp[7] = 0x80;
  EXPECT_EQ(floatformat_is_valid(&floatformat_i387_ext, int_bit_no_exp.data()), 0);

  // The FPA extended format: sign, 15-bit exponent at bit 17, 64-bit
  // mantissa with the integer bit, big-endian as handed over.
  for (double d : sample_doubles()) {
    if (std::fabs(d) < 0x1p-1022 && d != 0)
      continue; // a double denormal is a normal number here, written normalised
    for (const floatformat *fmt : {&floatformat_arm_ext_big, &floatformat_m68881_ext,
                                   &floatformat_ia64_quad_big, &floatformat_ia64_quad_little,
                                   &floatformat_i387_ext}) {
      double got = to_double(*fmt, from_double(*fmt, d));
      ASSERT_EQ(got, d) << fmt->name << " " << d;
    }
  }
  bytes arm_one = {0, 0, 0x3F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(from_double(floatformat_arm_ext_big, 1.0), arm_one);
  EXPECT_EQ(to_double(floatformat_arm_ext_littlebyte_bigword, arm_one), 1.0);
  EXPECT_STREQ(floatformat_m88110_harris_ext.name, "floatformat_m88110_ext_harris");
}

TEST(Floatformat, VaxZeroIsZero) {
  // VAX formats have no infinities: an exponent of 0 is simply zero.
  EXPECT_EQ(to_double(floatformat_vax_f, bytes(4, 0)), 0.0);
  EXPECT_EQ(to_double(floatformat_vax_d, bytes(8, 0)), 0.0);
  // In the order the routines read it, 1.0 has exponent 129 and an empty
  // mantissa (0.1 binary times 2^1 with the leading 1 implicit).
  EXPECT_EQ(to_double(floatformat_vax_f, {0x40, 0x80, 0, 0}), 1.0);
  EXPECT_EQ(from_double(floatformat_vax_f, 1.0), (bytes{0x40, 0x80, 0, 0}));
}

bytes ibm(double hi, double lo) {
  bytes b = host_bytes(hi, true);
  bytes l = host_bytes(lo, true);
  b.insert(b.end(), l.begin(), l.end());
  return b;
}

TEST(Floatformat, IbmLongDoubleValidity) {
  const floatformat &f = floatformat_ibm_long_double;
  struct Case {
    double hi, lo;
    int valid;
  } cases[] = {
      {1.0, 0.0, 1},
      {1.0, 1.0, 0},            // low exponent above 1023 - 53
      {1.0, 0x1p-60, 1},        // well below the high half
      {1.0, 0x1p-53, 1},        // exponent at the limit: valid with an even high half
      {1.0, 0x1.8p-53, 0},      // same exponent with a mantissa
      {1 + 0x1p-52, 0x1p-53, 0}, // odd high half
      {INFINITY, 0.0, 1},
      {INFINITY, 1.0, 0},
      {NAN, 1.0, 1},
      {0.0, 0.0, 1},
      {0.0, 1.0, 0},
      {0x1p-1000, 0x1p-1070, 1}, // a denormal low half far enough down
      {0x1p-1000, 0x1p-1040, 0}, // a denormal low half too close
  };
  for (const Case &c : cases) {
    bytes b = ibm(c.hi, c.lo);
    EXPECT_EQ(floatformat_is_valid(&f, b.data()), c.valid) << c.hi << " " << c.lo;
  }
  EXPECT_EQ(f.split_half, &floatformat_ieee_double_big);
}

} // namespace
