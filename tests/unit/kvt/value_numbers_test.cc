// Number formats: binary floats in every IEEE pair and the ARM extended
// format, decimal floats against worked examples and known encodings, the
// cast matrix, the arithmetic table, and character sets.
#include "value_test_shell.h"

#include <cmath>
#include <cstring>
#include <random>

#include "kvt/value/charset.h"
#include "kvt/value/dfp.h"
#include "libmerrow/floatformat.h"

namespace value_test {
namespace {

using Numbers = ValueTest;

// Shifts pick the bytes out by value, so the order is the same on any host: 0x3F800000 gives 3F 80
// 00 00. The tests below can therefore write big-endian singles as plain hex words.
std::vector<unsigned char> be32(uint32_t v) {
  return {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
          static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
}

// An exponent field of all ones means infinity when the mantissa is zero (0x7F800000) and NaN
// otherwise (0x7FC00000). An exponent of zero means zero or subnormal by the same split. The sign
// is asked for separately, so 0x80000000 is still float_zero but negative.
TEST_F(Numbers, FloatClassification) {
  struct {
    uint32_t bits;
    float_kind kind;
    int negative;
  } cases[] = {{0x7F800000, float_infinite, 0}, {0x7FC00000, float_nan, 0},
               {0x00000001, float_subnormal, 0}, {0x80000000, float_zero, 1},
               {0x3F800000, float_normal, 0},    {0xFF800000, float_infinite, 1}};
  for (auto &c : cases) {
    std::vector<unsigned char> b = be32(c.bits);
    EXPECT_EQ(floatformat_classify(&floatformat_ieee_single_big, b.data()), c.kind) << c.bits;
    EXPECT_EQ(floatformat_is_negative(&floatformat_ieee_single_big, b.data()), c.negative);
  }
}

// One buffer serves every conversion in turn, so each comparison covers just the bytes its own
// format has: 4 for a single, 8 for a double, 12 for ARM extended.
TEST_F(Numbers, FloatEncodings) {
  DOUBLEST one = 1.0L;
  unsigned char out[16] = {};
  floatformat_from_doublest(&floatformat_ieee_single_big, &one, out);
  EXPECT_EQ(std::vector<unsigned char>(out, out + 4), (std::vector<unsigned char>{0x3F, 0x80, 0, 0}));
  // ARM extended: sign and exponent in the first word's ends, the integer
  // bit explicit (the top mantissa bit).
  memset(out, 0, sizeof out);
  // 1.0 is 2 to the power 0, so the exponent field holds the bias, 0x3FFF, and the mantissa is the
  // explicit top bit alone, 0x80. All 12 bytes are compared, and the clearing above keeps the
  // single's 3F 80 from being taken for output of this conversion.
  floatformat_from_doublest(&floatformat_arm_ext_big, &one, out);
  EXPECT_EQ(std::vector<unsigned char>(out, out + 12),
            (std::vector<unsigned char>{0, 0, 0x3F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}));
  DOUBLEST back;
  floatformat_to_doublest(&floatformat_arm_ext_big, out, &back);
  EXPECT_EQ(back, 1.0L);
  // -0.1 has no finite binary expansion, so its low mantissa bits are in use. Exact equality after
  // the round trip would fail if the sign or one of those bits were lost, which 1.0 could not
  // show.
  DOUBLEST tenth = -0.1L;
  floatformat_from_doublest(&floatformat_arm_ext_littlebyte_bigword, &tenth, out);
  floatformat_to_doublest(&floatformat_arm_ext_littlebyte_bigword, out, &back);
  EXPECT_EQ(back, tenth);
  // -0 in a foreign format keeps no sign.
  DOUBLEST mz = -0.0L;
  floatformat_from_doublest(&floatformat_ieee_double_big, &mz, out);
  // With its sign kept, -0 would start with 0x80 here; eight zero bytes are expected instead.
  EXPECT_EQ(std::vector<unsigned char>(out, out + 8), std::vector<unsigned char>(8, 0));
  // 1.5 is binary 1.1. The leading 1 is implicit in a double, so the 52 stored bits are a single 1
  // and then zeros, which is 8 and twelve zeros in hex. The bytes are read straight from the
  // host's double, so the host has to be little-endian.
  double d15 = 1.5;
  EXPECT_STREQ(floatformat_mantissa(&floatformat_ieee_double_little,
                                    reinterpret_cast<unsigned char *>(&d15)),
               "8000000000000");
  // A NaN stays inside a short mantissa; out-of-range values become IEEE
  // infinities and subnormals.
  DOUBLEST nan = NAN;
  floatformat_from_doublest(&floatformat_ieee_single_big, &nan, out);
  EXPECT_EQ(floatformat_classify(&floatformat_ieee_single_big, out), float_nan);
  EXPECT_EQ(std::vector<unsigned char>(out, out + 4), be32(0x7FC00000));
  // The largest single is about 3.4e38, so 1e300 has no exponent to fit it and must become
  // infinity, not an exponent that has wrapped round.
  DOUBLEST huge = 1e300L;
  floatformat_from_doublest(&floatformat_ieee_single_big, &huge, out);
  EXPECT_EQ(std::vector<unsigned char>(out, out + 4), be32(0x7F800000));
  // 2 to the power -149 is the smallest subnormal single: exponent field 0 and just the lowest
  // mantissa bit set. It is exact, so reading it back must give the same value.
  DOUBLEST tiny = std::ldexp(1.0L, -149);
  floatformat_from_doublest(&floatformat_ieee_single_big, &tiny, out);
  EXPECT_EQ(std::vector<unsigned char>(out, out + 4), be32(0x00000001));
  floatformat_to_doublest(&floatformat_ieee_single_big, out, &back);
  EXPECT_EQ(back, tiny);
}

// Random bit patterns through every IEEE pair in both byte orders, against
// the host's own conversion.
TEST_F(Numbers, IeeePairsAgreeWithTheHost) {
  // The fixed seed makes each run draw the same 20000 patterns, so a failure can be repeated.
  std::mt19937_64 rng(12345);
  for (int i = 0; i < 20000; i++) {
    uint64_t bits = rng();
    // One draw feeds both widths: the low 32 bits are the single and all 64 are the double.
    uint32_t b32 = static_cast<uint32_t>(bits);
    float f;
    memcpy(&f, &b32, 4);
    double d;
    memcpy(&d, &bits, 8);
    unsigned char le4[4], be4[4], le8[8], be8[8], word8[8];
    // Copying the integers' bytes yields little-endian images on a little-endian host, which the
    // reversals below then turn into big-endian ones.
    memcpy(le4, &b32, 4);
    memcpy(le8, &bits, 8);
    for (int k = 0; k < 4; k++)
      be4[k] = le4[3 - k];
    for (int k = 0; k < 8; k++)
      be8[k] = le8[7 - k];
    // Little-endian words, big-endian word order.
    memcpy(word8, le8 + 4, 4);
    // The high word goes first, each word keeping its little-endian bytes. The double 1.0, 00 00
    // 00 00 00 00 F0 3F in le8, becomes 00 00 F0 3F 00 00 00 00.
    memcpy(word8 + 4, le8, 4);
    DOUBLEST v;
    // In these format pairs index 0 is the big-endian member, as the be4 and be8 inputs show, and
    // index 1 is the little-endian one.
    floatformat_to_doublest(floatformats_ieee_single[0], be4, &v);
    // A NaN is unequal even to itself, so all that can be asked is that the result is a NaN too.
    if (std::isnan(f)) {
      EXPECT_TRUE(std::isnan(v));
    } else {
      ASSERT_EQ(v, static_cast<DOUBLEST>(f)) << b32;
    }
    floatformat_to_doublest(floatformats_ieee_double[0], be8, &v);
    // Leaving the iteration here also skips the write-back checks, those of the single included,
    // since a NaN's payload is not expected to survive the trip through DOUBLEST.
    if (std::isnan(d)) {
      EXPECT_TRUE(std::isnan(v));
      continue;
    }
    // ASSERT stops at the first mismatch and prints the bit pattern, where EXPECT could repeat one
    // fault thousands of times.
    ASSERT_EQ(v, static_cast<DOUBLEST>(d)) << bits;
    DOUBLEST w;
    floatformat_to_doublest(floatformats_ieee_double_littlebyte_bigword[1], word8, &w);
    ASSERT_EQ(w, v);
    unsigned char out[8] = {};
    floatformat_from_doublest(floatformats_ieee_double[0], &v, out);
    // Zeros are left out because -0 is written without its sign, so its bytes would differ from
    // the input. The same holds for the two checks below.
    if (d != 0) {
      ASSERT_EQ(memcmp(out, be8, 8), 0) << bits;
    }
    floatformat_from_doublest(floatformats_ieee_double_littlebyte_bigword[1], &v, out);
    if (d != 0) {
      ASSERT_EQ(memcmp(out, word8, 8), 0) << bits;
    }
    // The first four bytes of the shared buffer are enough for the single, and a NaN is skipped
    // for its payload just as the double was.
    if (!std::isnan(f) && f != 0) {
      DOUBLEST fv = f;
      floatformat_from_doublest(floatformats_ieee_single[0], &fv, out);
      ASSERT_EQ(memcmp(out, be4, 4), 0) << b32;
    }
  }
}

TEST_F(Numbers, FloatTypes) {
  kvtarch *a = le();
  // The type takes 128 bits while the i387 extended format fills 80, which leaves 6 bytes of
  // padding, numbers 10 to 15.
  type *t16 = keep(arch_float_type(a, 128, "long double", floatformats_i387_ext));
  unsigned char buf[16];
  // The 0xAA fill makes padding that the store leaves alone visible. Without it the check for
  // zeros could pass on a stack that happened to be zero.
  memset(buf, 0xAA, sizeof buf);
  store_typed_floating(buf, t16, 2.5L);
  EXPECT_EQ(std::vector<unsigned char>(buf + 10, buf + 16), std::vector<unsigned char>(6, 0));
  EXPECT_EQ(extract_typed_floating(buf, t16), 2.5L);
  // Six bytes match no known float format. Making such a type is allowed; the error comes when its
  // format is looked up.
  type *t6 = keep(arch_type(a, TYPE_CODE_FLT, 6, "odd"));
  EXPECT_EQ(error_of([&] { floatformat_from_type(t6); }), "Unrecognized 48-bit floating-point type.");
  type *f = builtin_type(be())->builtin_float;
  value *v = value_from_double(f, 1.0L);
  EXPECT_EQ(std::vector<unsigned char>(value_contents(v), value_contents(v) + 4), be32(0x3F800000));
  // Conversion to an integer cuts towards zero: -2.75 gives -2, where rounding down would give -3.
  EXPECT_EQ(value_as_long(value_from_double(f, -2.75L)), -2);
  EXPECT_EQ(error_of([&] { value_from_double(builtin_type(a)->builtin_int, 1.0L); }),
            "Unexpected type encountered for floating constant.");
}

// ---- Decimal ----

std::string dec_text(const unsigned char *b, int len, int order) {
  // The text is built in a local buffer of the maximum decimal length and copied into the returned
  // string, so callers may hold on to it.
  char s[MAX_DECIMAL_STRING];
  decimal_to_string(b, len, order, s);
  return s;
}

// Parses both operands into images of len bytes, combines them and prints the result. len picks
// the precision: 4, 8 and 16 bytes hold 7, 16 and 34 digits. An error from the parsing or from the
// operation passes through to the caller's error_of.
std::string dec_op(int op, const char *x, const char *y, int len = 8) {
  unsigned char a[16], b[16], r[16];
  decimal_from_string(a, len, OXL_ENDIAN_LITTLE, x);
  decimal_from_string(b, len, OXL_ENDIAN_LITTLE, y);
  decimal_binop(op, a, len, OXL_ENDIAN_LITTLE, b, len, OXL_ENDIAN_LITTLE, r, len,
                OXL_ENDIAN_LITTLE);
  return dec_text(r, len, OXL_ENDIAN_LITTLE);
}

// Results are compared as text, not by value, so the exponent each operation picks is checked too:
// 12 + 7.00 must print as 19.00, and 2.400 / 2.0 as 1.20 because the exponents -3 and -1 subtract
// to -2.
TEST_F(Numbers, DecimalWorkedExamples) {
  // Rows at the limits: 9999999999999999 + 1 needs 17 digits and is rounded to 16, giving
  // 1.000000000000000E+16. 1E+384 + 9E+384 is 1E+385, past the largest 8-byte decimal, and gives
  // Infinity. -5 * 0 keeps the sign, as -0.
  struct {
    int op;
    const char *x, *y, *result;
  } cases[] = {
      {BINOP_ADD, "12", "7.00", "19.00"},
      {BINOP_ADD, "1E+2", "1E+4", "1.01E+4"},
      {BINOP_SUB, "1.3", "1.07", "0.23"},
      {BINOP_SUB, "1.3", "2.07", "-0.77"},
      {BINOP_MUL, "1.20", "3", "3.60"},
      {BINOP_MUL, "0.9", "0.8", "0.72"},
      {BINOP_MUL, "-5", "0", "-0"},
      {BINOP_DIV, "1", "3", "0.3333333333333333"},
      {BINOP_DIV, "2", "3", "0.6666666666666667"},
      {BINOP_DIV, "5", "2", "2.5"},
      {BINOP_DIV, "1", "10", "0.1"},
      {BINOP_DIV, "12", "12", "1"},
      {BINOP_DIV, "8.00", "2", "4.00"},
      {BINOP_DIV, "2.400", "2.0", "1.20"},
      {BINOP_DIV, "1000", "100", "10"},
      {BINOP_DIV, "2.40E+6", "2", "1.20E+6"},
      {BINOP_DIV, "1", "0", "Infinity"},
      {BINOP_EXP, "2", "3", "8"},
      {BINOP_EXP, "2", "-3", "0.125"},
      {BINOP_EXP, "1.7", "8", "69.75757441"},
      {BINOP_ADD, "9999999999999999", "1", "1.000000000000000E+16"},
      {BINOP_ADD, "1E+384", "9E+384", "Infinity"},
  };
  for (auto &c : cases)
    EXPECT_EQ(dec_op(c.op, c.x, c.y), c.result) << c.x << " op " << c.op << " " << c.y;
  // The same division at the other two widths: 7 digits for 4 bytes, and 34 for 16 bytes, where
  // the last digit is rounded up from 8 to 9.
  EXPECT_EQ(dec_op(BINOP_DIV, "1", "3", 4), "0.3333333");
  EXPECT_EQ(dec_op(BINOP_DIV, "1", "7", 16), "0.1428571428571428571428571428571429");
  // Zero over zero raises an error, whereas 1 over 0 in the table gives Infinity without one.
  EXPECT_EQ(error_of([] { dec_op(BINOP_DIV, "0", "0"); }),
            "Cannot perform operation: Division undefined");
  unsigned char b[16];
  EXPECT_EQ(error_of([&] { decimal_from_string(b, 8, OXL_ENDIAN_LITTLE, "1.2.3"); }),
            "Cannot perform operation: Conversion syntax");
  // Decimal formats exist for 4, 8 and 16 bytes; another length is refused before the text
  // matters.
  EXPECT_EQ(error_of([&] { decimal_from_string(b, 6, OXL_ENDIAN_LITTLE, "1"); }),
            "Unknown decimal floating point type.");
  unsigned char nan[8], one[8];
  // A NaN can be parsed and stored without complaint. It is the comparison that refuses it, since
  // it has no order relative to 1.
  decimal_from_string(nan, 8, OXL_ENDIAN_LITTLE, "NaN");
  decimal_from_string(one, 8, OXL_ENDIAN_LITTLE, "1");
  EXPECT_EQ(error_of([&] { decimal_compare(nan, 8, 1, one, 8, 1); }),
            "Comparison with an invalid number (NaN).");
  unsigned char x[8], y[8];
  // 2.1 is stored as 21 with exponent -1 and 2.10 as 210 with exponent -2. The images differ
  // although the values are equal, so comparing bytes would give the wrong answer.
  decimal_from_string(x, 8, OXL_ENDIAN_LITTLE, "2.1");
  decimal_from_string(y, 8, OXL_ENDIAN_LITTLE, "2.10");
  EXPECT_EQ(decimal_compare(x, 8, 1, y, 8, 1), 0);
  EXPECT_EQ(decimal_compare(x, 8, 1, one, 8, 1), 1);
  // Neither the sign nor the exponent stops a zero coefficient from counting as zero.
  for (const char *z : {"0", "-0", "0E+5"}) {
    decimal_from_string(x, 8, OXL_ENDIAN_LITTLE, z);
    EXPECT_EQ(decimal_is_zero(x, 8, OXL_ENDIAN_LITTLE), 1) << z;
  }
  decimal_from_string(x, 8, OXL_ENDIAN_LITTLE, "-Inf");
  EXPECT_EQ(decimal_is_zero(x, 8, OXL_ENDIAN_LITTLE), 0);
  EXPECT_EQ(dec_text(x, 8, OXL_ENDIAN_LITTLE), "-Infinity");
  // A huge decimal128 becomes an infinity in decimal32, silently.
  unsigned char big[16], small[4];
  // 1E+1000 is within the 16-byte range, but the 4-byte format ends at 9.999999E+96.
  decimal_from_string(big, 16, OXL_ENDIAN_LITTLE, "1E+1000");
  decimal_convert(big, 16, OXL_ENDIAN_LITTLE, small, 4, OXL_ENDIAN_LITTLE);
  EXPECT_EQ(dec_text(small, 4, OXL_ENDIAN_LITTLE), "Infinity");
  // These 34 digits fill the 16-byte format completely. The expected literal is a double, so the
  // result has to equal that rounded value.
  decimal_from_string(big, 16, OXL_ENDIAN_LITTLE, "1234567890123456789012345678901234");
  EXPECT_EQ(decimal_to_doublest(big, 16, OXL_ENDIAN_LITTLE), 1234567890123456789012345678901234.0);
}

// Known images (most significant byte first) of the interchange formats.
TEST_F(Numbers, DecimalImages) {
  // The image of 1 in 4 bytes, 22 50 00 01, reads as sign 0, combination bits 01000 and exponent
  // bits 100101. The top exponent bits 01 and those six make 01100101, or 101, which is the bias
  // and so stands for exponent 0.
  struct {
    int len;
    const char *text;
    std::vector<unsigned char> image;
    const char *shown;
  } cases[] = {
      {4, "1", {0x22, 0x50, 0x00, 0x01}, "1"},
      {4, "9.999999E+96", {0x77, 0xF3, 0xFC, 0xFF}, "9.999999E+96"},
      {4, "-Infinity", {0xF8, 0, 0, 0}, "-Infinity"},
      {8, "1", {0x22, 0x38, 0, 0, 0, 0, 0, 0x01}, "1"},
      {8, "-0", {0xA2, 0x38, 0, 0, 0, 0, 0, 0}, "-0"},
      {8, "1E+5", {0x22, 0x4C, 0, 0, 0, 0, 0, 0x01}, "1E+5"},
      {8, "NaN", {0x7C, 0, 0, 0, 0, 0, 0, 0}, "NaN"},
      {8, "sNaN", {0x7E, 0, 0, 0, 0, 0, 0, 0}, "sNaN"},
      {8, "Inf", {0x78, 0, 0, 0, 0, 0, 0, 0}, "Infinity"},
      {8, "1E-398", {0, 0, 0, 0, 0, 0, 0, 0x01}, "1E-398"},
      {8, "9999999999999999E+369",
       {0x77, 0xFC, 0xFF, 0x3F, 0xCF, 0xF3, 0xFC, 0xFF}, "9.999999999999999E+384"},
      {16, "1", {0x22, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01}, "1"},
  };
  for (auto &c : cases) {
    unsigned char big[16], little[16];
    decimal_from_string(big, c.len, OXL_ENDIAN_BIG, c.text);
    EXPECT_EQ(std::vector<unsigned char>(big, big + c.len), c.image) << c.text;
    // The little-endian image has to be the big-endian one reversed over c.len bytes, not over the
    // whole 16-byte buffer.
    decimal_from_string(little, c.len, OXL_ENDIAN_LITTLE, c.text);
    for (int i = 0; i < c.len; i++)
      EXPECT_EQ(little[i], big[c.len - 1 - i]) << c.text;
    // Decoding starts from the table's image, not from the encoder's output, so matching mistakes
    // in both directions cannot cancel out. The text shown may differ from the input:
    // 9999999999999999E+369 has 16 digits and prints as 9.999999999999999E+384.
    EXPECT_EQ(dec_text(c.image.data(), c.len, OXL_ENDIAN_BIG), c.shown);
  }
}

// Every three-digit group through the densely packed encoding and back, and
// into the standard's canonical declets, which a simple encoder makes from
// the digits' bits.
TEST_F(Numbers, DecletRoundTrip) {
  for (int n = 0; n < 1000; n++) {
    char text[8];
    // No leading zeros are written, so the decoded text can be compared with the input directly: 7
    // comes back as 7, not 007.
    snprintf(text, sizeof text, "%d", n);
    unsigned char img[4];
    decimal_from_string(img, 4, OXL_ENDIAN_BIG, text);
    EXPECT_EQ(dec_text(img, 4, OXL_ENDIAN_BIG), text);
    // The last declet holds the three low digits.
    unsigned got = ((img[2] & 0x03) << 8) | img[3];
    // The hundreds, tens and units digits of n; 987 gives 9, 8 and 7.
    unsigned d0 = n / 100, d1 = n / 10 % 10, d2 = n % 10;
    unsigned want;
    // Digits up to 7 need three bits, while 8 and 9 differ in the lowest bit alone. Large digits
    // therefore store one bit each, and the room saved says which digits are large.
    auto b = [](unsigned d, int bit) { return (d >> bit) & 1; };
    // The eight combinations of small and large digits each have a branch below. 123 has three
    // small digits and gives 0x80 | 0x20 | 3 = 0xA3; 80 has a large middle digit and gives 0x0A;
    // 999 gives 0x80 | 0x60 | 0x10 | 0xE | 1 = 0xFF.
    bool l0 = d0 > 7, l1 = d1 > 7, l2 = d2 > 7;
    if (!l0 && !l1 && !l2)
      want = (d0 << 7) | (d1 << 4) | d2;
    else if (!l0 && !l1 && l2)
      want = (d0 << 7) | (d1 << 4) | 0x8 | b(d2, 0);
    else if (!l0 && l1 && !l2)
      want = (d0 << 7) | ((d2 >> 1) << 5) | (b(d1, 0) << 4) | 0xA | b(d2, 0);
    else if (l0 && !l1 && !l2)
      want = ((d2 >> 1) << 8) | (b(d0, 0) << 7) | (d1 << 4) | 0xC | b(d2, 0);
    else if (l0 && l1 && !l2)
      want = ((d2 >> 1) << 8) | (b(d0, 0) << 7) | (b(d1, 0) << 4) | 0xE | b(d2, 0);
    else if (l0 && !l1 && l2)
      want = ((d1 >> 1) << 8) | (b(d0, 0) << 7) | 0x20 | (b(d1, 0) << 4) | 0xE | b(d2, 0);
    else if (!l0 && l1 && l2)
      want = (d0 << 7) | 0x40 | (b(d1, 0) << 4) | 0xE | b(d2, 0);
    else
      want = (b(d0, 0) << 7) | 0x60 | (b(d1, 0) << 4) | 0xE | b(d2, 0);
    // With three large digits the top two bits of the declet carry no information. The last branch
    // leaves them zero, so this comparison demands the canonical form, which the text round trip
    // alone would not.
    EXPECT_EQ(got, want) << n;
  }
}

TEST_F(Numbers, DecimalValues) {
  kvtarch *a = le();
  const struct builtin_type *bt = builtin_type(a);
  unsigned char d[8];
  decimal_from_string(d, 8, OXL_ENDIAN_LITTLE, "2.5");
  value *x = value_from_decfloat(bt->builtin_decdouble, d);
  // Negating twice must restore the very bytes, so the digits and the exponent stay as they were
  // and just the sign flips.
  value *n = value_neg(value_neg(x));
  EXPECT_EQ(memcmp(value_contents(n), d, 8), 0);
  EXPECT_EQ(dec_text(value_contents(value_neg(x)), 8, OXL_ENDIAN_LITTLE), "-2.5");
  // A 4-byte integer is converted to decimal for the operation, so 2.5 * 3 gives 7.5 exactly.
  value *three = value_from_longest(bt->builtin_int, 3);
  EXPECT_EQ(dec_text(value_contents(value_binop(x, three, BINOP_MUL)), 8, 1), "7.5");
  EXPECT_EQ(error_of([&] { value_binop(x, value_from_double(bt->builtin_double, 1), BINOP_ADD); }),
            "Mixing decimal floating types with other floating types is not allowed.");
  // The integer's type decides, not its value: 1 would fit easily, but an 8-byte integer is
  // refused.
  EXPECT_EQ(error_of([&] { value_binop(x, value_from_longest(bt->builtin_long_long, 1), BINOP_ADD); }),
            "Conversion of large integer to a decimal floating type is not supported.");
  EXPECT_EQ(error_of([&] { value_binop(x, three, BINOP_REM); }),
            "Operation not valid for decimal floating point number.");
  EXPECT_EQ(value_as_long(value_cast(bt->builtin_int, x)), 2);
  // An explicit cast from binary to decimal is allowed, although mixing the two in one operation
  // is not. 0.5 is exact in both, so no rounding blurs the result.
  value *c = value_cast(bt->builtin_decfloat, value_from_double(bt->builtin_double, 0.5));
  EXPECT_EQ(dec_text(value_contents(c), 4, OXL_ENDIAN_LITTLE), "0.5");
  EXPECT_TRUE(value_less(three, x) == 0);
  EXPECT_EQ(value_logical_not(value_one(bt->builtin_declong, not_lval)), 0);
}

// ---- Casts and arithmetic ----

TEST_F(Numbers, Casts) {
  kvtarch *a = le();
  const struct builtin_type *bt = builtin_type(a);
  value *i = value_from_longest(bt->builtin_int, -1);
  // This compares pointers: a cast to the type a value already has hands back the same value, not
  // a copy.
  EXPECT_EQ(value_cast(bt->builtin_int, i), i);
  objfile *o = test_objfile_new(a);
  // The typedef is made with length 0 and gets its target on the next line, so the cast has to
  // follow the target to learn the size. The result carries the target type, not the typedef, and
  // -1 cut to an unsigned byte is 255.
  type *td = init_type(TYPE_CODE_TYPEDEF, 0, 0, "myint", o);
  TYPE_TARGET_TYPE(td) = bt->builtin_unsigned_char;
  EXPECT_EQ(value_type(value_cast(td, i)), bt->builtin_unsigned_char);
  EXPECT_EQ(value_as_long(value_cast(td, i)), 255);
  // The low byte of 0x8000 is zero, so a cast to bool that merely kept that byte would give 0. The
  // whole address has to be tested against zero.
  value *p = value_from_pointer(bt->builtin_data_ptr, 0x8000);
  EXPECT_EQ(value_as_long(value_cast(bt->builtin_bool, p)), 1);
  EXPECT_EQ(value_as_long(value_cast(bt->builtin_bool, value_from_pointer(bt->builtin_data_ptr, 0))), 0);
  EXPECT_EQ(value_as_long(value_cast(bt->builtin_int, p)), 0x8000);
  EXPECT_EQ(value_as_double(value_cast(bt->builtin_double, i)), -1.0L);
  // The fraction is cut off, not rounded: 3.9 becomes 3.
  EXPECT_EQ(value_as_long(value_cast(bt->builtin_short, value_from_double(bt->builtin_float, 3.9L))), 3);
  // Integers wider than the address space warn that they are cut.
  value_cast(bt->builtin_data_ptr, value_from_longest(bt->builtin_long_long, 0xFFFFFFFFLL));
  EXPECT_EQ(warnings(), "");
  // 0xFFFFFFFF above still fits 32 bits and passes silently. 1 << 32 has its one set bit just past
  // them, so the cut leaves address 0.
  value *cut = value_cast(bt->builtin_data_ptr, value_from_longest(bt->builtin_long_long, 1LL << 32));
  EXPECT_NE(warnings().find("value truncated"), std::string::npos);
  EXPECT_EQ(value_as_address(cut), 0u);
  // Casts of memory to arrays of unknown length.
  type *s10 = init_type(TYPE_CODE_STRUCT, 10, 0, "ten", o);
  put_bytes(0x3000, std::vector<unsigned char>(10, 7));
  value *m = value_at_lazy(s10, 0x3000);
  // The upper bound of -1 is a placeholder, and the flag set next marks it as undefined. The cast
  // then works out the length from the object being cast.
  type *open_range = create_range_type(nullptr, bt->builtin_int, 0, -1);
  TYPE_HIGH_BOUND_UNDEFINED(open_range) = 1;
  type *char_arr = create_array_type(nullptr, bt->builtin_char, open_range);
  // Ten bytes of one-byte elements make 10 elements.
  EXPECT_EQ(TYPE_LENGTH(value_type(value_cast(char_arr, m))), 10u);
  type *int_arr = create_array_type(nullptr, bt->builtin_int, open_range);
  // 10 / 4 leaves a remainder, so the array gets 2 elements, 8 bytes, and the last 2 bytes are
  // dropped with a warning.
  EXPECT_EQ(TYPE_LENGTH(value_type(value_cast(int_arr, value_at_lazy(s10, 0x3000)))), 8u);
  EXPECT_NE(warnings().find("array element type size does not divide object size in cast"),
            std::string::npos);
  // Offset 0 is a valid pointer to the first member, so the null member pointer is stored as -1,
  // and casting the integer 0 has to produce that.
  type *mp = lookup_memberptr_type(bt->builtin_int, s10);
  EXPECT_EQ(value_as_long(value_cast(mp, value_from_longest(bt->builtin_int, 0))), -1);
  EXPECT_EQ(error_of([&] { value_cast(s10, i); }), "Invalid cast.");
  type *cplx = bt->builtin_complex;
  // A plain number becomes the real part and the imaginary part is zero. The two floats lie side
  // by side, so the second is read at byte 4.
  value *z = value_cast(cplx, value_from_longest(bt->builtin_int, 2));
  EXPECT_EQ(extract_typed_floating(value_contents(z), bt->builtin_float), 2.0L);
  EXPECT_EQ(extract_typed_floating(value_contents(z) + 4, bt->builtin_float), 0.0L);
  EXPECT_EQ(error_of([&] { value_cast(cplx, p); }), "cannot cast non-number to complex");
  // td and s10 were made on this object file, so it must outlive every value that uses them.
  test_objfile_free(o);
}

TEST_F(Numbers, IntegerArithmetic) {
  kvtarch *a = le();
  const struct builtin_type *bt = builtin_type(a);
  // These shorthands take a LONGEST, so ULL(-1) is the 64-bit value with all bits set.
  auto I = [&](LONGEST v) { return value_from_longest(bt->builtin_int, v); };
  auto U = [&](LONGEST v) { return value_from_longest(bt->builtin_unsigned_int, v); };
  auto LL = [&](LONGEST v) { return value_from_longest(bt->builtin_long_long, v); };
  auto ULL = [&](LONGEST v) { return value_from_longest(bt->builtin_unsigned_long_long, v); };
  // Each row fixes the type of the result as well as its value, since promotion decides both. U(0)
  // - I(1) is done in unsigned int and gives 4294967295, and -1 < 1u is 0 because -1 turns into
  // 4294967295 first.
  struct {
    value *x, *y;
    enum exp_opcode op;
    LONGEST result;
    type *result_type;
  } cases[] = {
      {U(0), I(1), BINOP_SUB, 4294967295LL, bt->builtin_unsigned_int},
      {U(1), LL(-1), BINOP_SUB, 2, bt->builtin_long_long},
      {I(-7), I(2), BINOP_MOD, 1, bt->builtin_int},
      {I(7), I(-2), BINOP_MOD, -1, bt->builtin_int},
      {I(-7), I(2), BINOP_REM, -1, bt->builtin_int},
      {I(7), I(0), BINOP_MOD, 7, bt->builtin_int},
      {I(-7), I(2), BINOP_DIV, -3, bt->builtin_int},
      {LL(1), LL(64), BINOP_LSH, 1, bt->builtin_long_long},
      {I(-8), I(1), BINOP_RSH, -4, bt->builtin_int},
      {U(0xFFFFFFF8), I(1), BINOP_RSH, 0x7FFFFFFC, bt->builtin_unsigned_int},
      {I(2), I(-1), BINOP_EXP, 0, bt->builtin_int},
      {I(3), I(4), BINOP_EXP, 81, bt->builtin_int},
      {I(-1), U(1), BINOP_LESS, 0, bt->builtin_unsigned_int},
      {I(-1), I(1), BINOP_LESS, 1, bt->builtin_int},
      {I(5), I(9), BINOP_MAX, 9, bt->builtin_int},
      {I(5), I(0), BINOP_LOGICAL_OR, 1, bt->builtin_int},
      {I(0x7FFFFFFF), I(1), BINOP_ADD, INT32_MIN, bt->builtin_int},
      {LL(INT64_MIN), LL(-1), BINOP_DIV, INT64_MIN, bt->builtin_long_long},
      {LL(INT64_MIN), LL(-1), BINOP_REM, 0, bt->builtin_long_long},
      {LL(INT64_MIN), LL(-1), BINOP_MOD, 0, bt->builtin_long_long},
      {ULL(-1), ULL(2), BINOP_DIV, INT64_MAX, bt->builtin_unsigned_long_long},
      {I(6), I(3), BINOP_BITWISE_XOR, 5, bt->builtin_int},
  };
  // MOD follows the divisor's sign and REM the dividend's: -7 MOD 2 is 1, -7 REM 2 is -1. The
  // INT64_MIN rows matter because dividing it by -1 overflows, which is undefined in C++ and traps
  // on some hosts; the expected results are INT64_MIN for DIV and 0 for REM and MOD.
  for (auto &c : cases) {
    value *r = value_binop(c.x, c.y, c.op);
    EXPECT_EQ(value_as_long(r), c.result) << "op " << c.op;
    EXPECT_EQ(value_type(r), c.result_type) << "op " << c.op;
  }
  // REM and DIV by zero raise an error, unlike MOD, which returns its left operand: 7 MOD 0 is 7
  // in the table.
  EXPECT_EQ(error_of([&] { value_binop(I(7), I(0), BINOP_REM); }), "Division by zero");
  EXPECT_EQ(error_of([&] { value_binop(I(7), I(0), BINOP_DIV); }), "Division by zero");
  EXPECT_EQ(error_of([&] { value_binop(I(0), I(-1), BINOP_EXP); }),
            "Attempt to raise 0 to negative power.");
  EXPECT_EQ(error_of([&] { value_binop(I(1), I(1), BINOP_CONCAT); }),
            "Invalid binary operation on numbers.");
  // A bool may be combined with an integer, but two bools cannot be added.
  value *t = value_from_longest(bt->builtin_bool, 1);
  EXPECT_EQ(value_as_long(value_binop(I(0), t, BINOP_EQUAL)), 0);
  EXPECT_EQ(error_of([&] { value_binop(t, t, BINOP_ADD); }), "Invalid operation on booleans.");
  EXPECT_EQ(value_as_long(value_neg(I(5))), -5);
  // The result stays an unsigned 32-bit value, so it widens to 0xFFFFFFFF and not to -1.
  EXPECT_EQ(value_as_long(value_complement(U(0))), 0xFFFFFFFF);
  EXPECT_EQ(error_of([&] { value_complement(value_from_double(bt->builtin_double, 1)); }),
            "Argument to complement operation not an integer, boolean.");
}

TEST_F(Numbers, FloatArithmetic) {
  const struct builtin_type *bt = builtin_type(le());
  value *f = value_from_double(bt->builtin_float, 1.5L);
  value *d = value_from_double(bt->builtin_double, 2.0L);
  // The wider operand sets the type: float plus double is done in double.
  value *r = value_binop(f, d, BINOP_ADD);
  EXPECT_EQ(value_type(r), bt->builtin_double);
  EXPECT_EQ(value_as_double(r), 3.5L);
  value *nan = value_from_double(bt->builtin_double, NAN);
  // The minimum with a NaN is NaN here, unlike C's fmin, which would return the number.
  EXPECT_TRUE(std::isnan(value_as_double(value_binop(d, nan, BINOP_MIN))));
  // Dividing by zero gives an infinity for floats, where integers raise an error.
  EXPECT_TRUE(std::isinf(value_as_double(value_binop(d, value_from_double(bt->builtin_double, 0), BINOP_DIV))));
  EXPECT_EQ(error_of([&] { value_binop(f, d, BINOP_REM); }),
            "Integer-only operation on floating point number.");
  EXPECT_EQ(value_as_double(value_binop(d, value_from_longest(bt->builtin_int, 10), BINOP_EXP)),
            1024.0L);
  EXPECT_EQ(value_equal(f, value_from_double(bt->builtin_double, 1.5L)), 1);
}

TEST_F(Numbers, PointersSubscriptsAndConcatenation) {
  kvtarch *a = le();
  const struct builtin_type *bt = builtin_type(a);
  type *ip = lookup_pointer_type(bt->builtin_int);
  value *p = value_from_pointer(ip, 0x4000);
  // The offset counts elements, not bytes: 0x4000 + 3 * 4 is 0x400C. value_ptrdiff divides by the
  // same size, so it gives back the element count.
  EXPECT_EQ(value_as_address(value_ptradd(p, 3)), 0x400Cu);
  EXPECT_EQ(value_as_long(value_ptrdiff(value_ptradd(p, 5), p)), 5);
  objfile *o = test_objfile_new(a);
  // A stub type has no known size, so there is nothing to scale the offset by. The null address
  // plays no part in the refusal.
  type *inc = init_type(TYPE_CODE_STRUCT, 0, TYPE_FLAG_STUB | TYPE_STUB_SUPPORTED, "later", o);
  EXPECT_EQ(error_of([&] { value_ptradd(value_from_pointer(lookup_pointer_type(inc), 0), 1); }),
            "Cannot perform pointer math on incomplete type \"later\", try casting to a known "
            "type, or void *.");
  // A void pointer moves in bytes: 4 + 2 is 6.
  EXPECT_EQ(value_as_address(value_ptradd(value_from_pointer(bt->builtin_data_ptr, 4), 2)), 6u);
  // A pointer against an integer wider than addresses compares its low bits.
  value *one_addr = value_from_pointer(ip, 1);
  // The low 32 bits of 0x100000001 are 1, which equals the pointer.
  EXPECT_EQ(value_equal(one_addr, value_from_longest(bt->builtin_long_long, 0x100000001LL)), 1);
  // Subscripts of a memory array read memory, past its end too.
  put_bytes(0x5000, {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0});
  // The array type covers indexes 0 and 1, but three integers were put in memory, so index 2 reads
  // the third.
  value *arr = value_at_lazy(lookup_array_range_type(bt->builtin_int, 0, 1), 0x5000);
  EXPECT_EQ(value_as_long(value_subscript(arr, 1)), 2);
  EXPECT_EQ(value_as_long(value_subscript(arr, 2)), 3);
  // The copy no longer refers to memory and holds just its two elements, so the index that worked
  // above now fails.
  value *copy = value_non_lval(value_at(lookup_array_range_type(bt->builtin_int, 0, 1), 0x5000));
  EXPECT_EQ(error_of([&] { value_subscript(copy, 2); }), "no such vector element");
  // Repetition and concatenation of strings.
  value *ab = value_string("ab", 2, bt->builtin_char);
  value *three = value_from_longest(bt->builtin_int, 3);
  // The repeat count may stand on either side of the string.
  for (value *r : {value_concat(three, ab), value_concat(ab, three)}) {
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(value_contents(r)),
                          TYPE_LENGTH(value_type(r))),
              "ababab");
  }
  EXPECT_EQ(error_of([&] { value_concat(value_from_longest(bt->builtin_int, -2), ab); }),
            "Invalid number -2 of repetitions.");
  value *cd = value_concat(ab, value_string("cd", 2, bt->builtin_char));
  EXPECT_EQ(TYPE_LENGTH(value_type(cd)), 4u);
  EXPECT_EQ(error_of([&] { value_concat(ab, value_from_double(bt->builtin_double, 1)); }),
            "Strings can only be concatenated with other strings.");
  // "@" needs memory and a positive count.
  EXPECT_EQ(error_of([&] { value_repeat(three, 2); }),
            "Only values in memory can be extended with '@'.");
  EXPECT_EQ(error_of([&] { value_repeat(value_at_lazy(bt->builtin_int, 0x5000), 0); }),
            "Invalid number 0 of repetitions.");
  // Three 4-byte elements starting at the value's own address make 12 bytes, and index 2 reads the
  // one at 0x5008.
  value *rep = value_repeat(value_at_lazy(bt->builtin_int, 0x5000), 3);
  EXPECT_EQ(TYPE_LENGTH(value_type(rep)), 12u);
  EXPECT_EQ(value_as_long(value_subscript(rep, 2)), 3);
  // Slices stay lazy and read only their bytes.
  value *whole = value_at_lazy(lookup_array_range_type(bt->builtin_int, 0, 2), 0x5000);
  // Takes 2 elements starting at index 1. The slice keeps the original numbering, so index 2 below
  // is its second element, 3.
  value *slice = value_slice(whole, 1, 2);
  EXPECT_TRUE(value_lazy(slice));
  EXPECT_EQ(value_as_long(value_subscript(slice, 2)), 3);
  // Starting at 2 with a count of 2 would need index 3, one past the upper bound.
  EXPECT_EQ(error_of([&] { value_slice(whole, 2, 2); }), "slice out of range");
  test_objfile_free(o);
}

TEST_F(Numbers, BitFieldAssignmentInPackedMemory) {
  kvtarch *a = le();
  objfile *o = test_objfile_new(a);
  type *i = objfile_type(o)->builtin_int;
  type *u = objfile_type(o)->builtin_unsigned_int;
  // A packed structure at an odd address: a signed 3-bit field and an
  // unsigned 2-bit field that straddle a byte boundary.
  type *s = init_type(TYPE_CODE_STRUCT, 3, 0, "packed", o);
  TYPE_NFIELDS(s) = 2;
  // The field array is allocated on the type, so it goes away with the object file and needs no
  // release of its own.
  TYPE_FIELDS(s) = static_cast<field *>(TYPE_ALLOC(s, 2 * sizeof(field)));
  TYPE_FIELD_TYPE(s, 0) = i;
  // Bits 13 to 15 are the top three bits of the structure's second byte.
  SET_FIELD_BITPOS(TYPE_FIELD(s, 0), 13);
  TYPE_FIELD_BITSIZE(s, 0) = 3;
  TYPE_FIELD_TYPE(s, 1) = u;
  // Bit 7 is the top of the first byte and bit 8 the bottom of the second, so writing this field
  // touches both.
  SET_FIELD_BITPOS(TYPE_FIELD(s, 1), 7);
  TYPE_FIELD_BITSIZE(s, 1) = 2;
  put_bytes(0x6000, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88});
  value *v = value_at_lazy(s, 0x6001);
  // 5 is binary 101, and as a signed 3-bit number that is -4 + 1 = -3. The value returned has to
  // be what the field now holds, not what was assigned.
  value *r = value_assign(value_field(v, 0), value_from_longest(i, 5));
  EXPECT_EQ(value_as_long(r), -3);
  // A fresh lazy value makes this read the bytes in memory, not contents an earlier value may have
  // kept.
  EXPECT_EQ(value_as_long(value_field(value_at_lazy(s, 0x6001), 0)), -3);
  r = value_assign(value_field(v, 1), value_from_longest(u, 2));
  EXPECT_EQ(value_as_long(r), 2);
  EXPECT_EQ(value_as_long(value_field(value_at_lazy(s, 0x6001), 1)), 2);
  // Both fields have bits in the byte at 0x6002, so writing the second one must leave the first as
  // it was.
  EXPECT_EQ(value_as_long(value_field(value_at_lazy(s, 0x6001), 0)), -3);
  // Every write covered the field from an aligned-down window of 4 bytes,
  // and no bit outside the fields changed.
  for (auto &w : memory->write_log) {
    EXPECT_EQ(w.first % 4, 0u);
    EXPECT_EQ(w.second, 4);
  }
  std::vector<unsigned char> now = get_bytes(0x6000, 8);
  // The same eight bytes as put in memory above, read as one little-endian number so that a single
  // mask can cover them all.
  uint64_t before = 0x8877665544332211ULL, after = 0;
  for (int k = 7; k >= 0; k--)
    after = (after << 8) | now[k];
  // The extra 8 bits account for the structure starting at 0x6001, one byte into the number. The
  // mask is 0xE18000. With 5 and 2 stored, the byte at 0x6002 goes from 0x33 to 0xB3 and the
  // others keep their values.
  uint64_t field_bits = (uint64_t(7) << (8 + 13)) | (uint64_t(3) << (8 + 7));
  EXPECT_EQ(before & ~field_bits, after & ~field_bits);
  test_objfile_free(o);
}

// ---- Character sets ----

TEST_F(Numbers, Charsets) {
  EXPECT_STREQ(auto_host_charset_for_codeset("646"), "ASCII");
  EXPECT_STREQ(auto_host_charset_for_codeset(""), "ASCII");
  EXPECT_STREQ(auto_host_charset_for_codeset("UTF-8"), "UTF-8");
  // The automatic wide character set follows the byte order of the architecture.
  EXPECT_STREQ(target_wide_charset(le()), "UTF-32LE");
  EXPECT_STREQ(target_wide_charset(be()), "UTF-32BE");
  std::string out;
  const unsigned char ff[] = {'a', 0xFF, 'b'};
  // The byte 0xFF is not ASCII, so it comes out as the octal escape \377 and conversion goes on
  // with the b after it.
  convert_between_encodings("ASCII", "UTF-8", ff, 3, 1, &out, translit_char);
  EXPECT_EQ(out, "a\\377b");
  out.clear();
  // Without transliteration the same byte is an error. The output is cleared afterwards because it
  // may already hold the part converted before the failure.
  EXPECT_EQ(error_of([&] { convert_between_encodings("ASCII", "UTF-8", ff, 3, 1, &out, translit_none); }),
            "Could not convert character to `UTF-8' character set");
  out.clear();
  // With the same name on both sides the bytes are copied as they are, so a name that no converter
  // knows raises no error.
  convert_between_encodings("NO-SUCH-SET", "NO-SUCH-SET", ff, 3, 1, &out, translit_none);
  EXPECT_EQ(out, std::string(reinterpret_cast<const char *>(ff), 3));
  out.clear();
  const unsigned char latin[] = {0xE9};
  convert_between_encodings("ISO-8859-1", "UTF-8", latin, 1, 1, &out, translit_none);
  EXPECT_EQ(out, "\xC3\xA9");
  // Three bytes of a two-byte set: one character, then the incomplete tail.
  const unsigned char u16[] = {'A', 0, 'B'};
  wchar_iterator *it = make_wchar_iterator(u16, 3, "UTF-16LE", 2);
  enum wchar_iterate_result res;
  kvt_wchar_t *chars;
  const unsigned char *ptr;
  size_t len;
  // The return value is the number of wide characters, 0 when the input could not be converted,
  // with the reason in res, and -1 at the end.
  EXPECT_EQ(wchar_iterate(it, &res, &chars, &ptr, &len), 1);
  EXPECT_EQ(res, wchar_iterate_ok);
  EXPECT_EQ(chars[0], L'A');
  EXPECT_EQ(wchar_iterate(it, &res, &chars, &ptr, &len), 0);
  EXPECT_EQ(res, wchar_iterate_incomplete);
  // ptr and len describe the bytes that could not be used: here the single B left after the first
  // two-byte character.
  EXPECT_EQ(ptr, u16 + 2);
  EXPECT_EQ(len, 1u);
  EXPECT_EQ(wchar_iterate(it, &res, &chars, &ptr, &len), -1);
  EXPECT_EQ(res, wchar_iterate_eof);
  free_wchar_iterator(it);
  // An invalid byte is reported a character width at a time.
  const unsigned char bad[] = {0xFF, 'x'};
  it = make_wchar_iterator(bad, 2, "UTF-8", 1);
  EXPECT_EQ(wchar_iterate(it, &res, &chars, &ptr, &len), 0);
  EXPECT_EQ(res, wchar_iterate_invalid);
  EXPECT_EQ(len, 1u);
  // The iterator has stepped past the bad byte, so the x after it is still delivered.
  EXPECT_EQ(wchar_iterate(it, &res, &chars, &ptr, &len), 1);
  EXPECT_EQ(chars[0], L'x');
  free_wchar_iterator(it);
  // One target character that makes two wide ones gives both (as one run
  // when iconv asks for more room, as two when it keeps the second).
  const unsigned char hk[] = {0x88, 0x62};
  it = make_wchar_iterator(hk, 2, "BIG5-HKSCS", 2);
  std::vector<kvt_wchar_t> wide;
  // Collecting until -1 makes the result independent of how the characters are split into runs. A
  // failed step would return 0 and stay in the loop, but the check on res reports it.
  for (int n; (n = wchar_iterate(it, &res, &chars, &ptr, &len)) >= 0;) {
    EXPECT_EQ(res, wchar_iterate_ok);
    wide.insert(wide.end(), chars, chars + n);
  }
  free_wchar_iterator(it);
  EXPECT_EQ(wide, (std::vector<kvt_wchar_t>{0xCA, 0x304}));
  // Position 0 means that the message begins with this text; the rest of it is left unchecked.
  EXPECT_EQ(error_of([] { make_wchar_iterator(nullptr, 0, "NO-SUCH-SET", 1); }).find(
                "Converting character sets"),
            0u);
  // Upper and lower case give the same control character, 1 for A, and the question mark stands
  // for delete, 127.
  EXPECT_EQ(host_letter_to_control_character('a'), 1);
  EXPECT_EQ(host_letter_to_control_character('A'), 1);
  EXPECT_EQ(host_letter_to_control_character('?'), 127);
  EXPECT_EQ(host_hex_value('f'), 15);
  EXPECT_TRUE(raises([] { host_hex_value('g'); }));
  EXPECT_EQ(run("set charset NOSUCH"), "error: Undefined item: \"NOSUCH\".");
  EXPECT_EQ(run("set charset ISO-8859-1"), "");
  // One command sets both the host and the target character set, while the wide one stays
  // automatic.
  EXPECT_EQ(run("show charset"),
            "The host character set is \"ISO-8859-1\".\nThe target character set is "
            "\"ISO-8859-1\".\nThe target wide character set is \"auto; currently UTF-32\".\n");
  // Puts both sets back to automatic, undoing the change made above.
  run("set host-charset auto");
  run("set target-charset auto");
}

} // namespace
} // namespace value_test
