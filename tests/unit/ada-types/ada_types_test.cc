// Ada type encodings: bit moving and unpacking in both bit orders, the
// scanners of encoded names, fixed-point conversions, characters, strings
// and floating texts, descriptors and their bounds.
#include "value_test_shell.h"

#include <cstring>
#include <deque>
#include <tuple>

#include "kvt/ada/ada-types-internal.h"
#include "kvt/ada/ada-types.h"
#include "kvt/lang/valprint.h"
#include "tests/unit/kvt/test_objfile.h"

namespace value_test {
namespace {

using AdaTypes = ValueTest;

// Each row lays a field of n bits from source over target and gives the whole target afterwards,
// so a changed neighbouring bit fails too. In the third row bits 4 to 7 of 0xb0 are 0xb, and 0xb
// shifted left by 6 is 0x2c0, stored as c0 02. In its big-endian twin the low four bits of 0x0d
// land on bits 6 to 9 from the top, giving 0x0340. The row with n of 0 must leave 0xaa alone.
TEST_F(AdaTypes, MoveBitsCopiesOnlyTheField) {
  struct {
    std::vector<unsigned char> target, source;
    int targ_offset, src_offset, n, big_endian;
    std::vector<unsigned char> want;
  } cases[] = {
      // Little-endian numbering: bit 0 is the least significant.
      {{0x00}, {0xff}, 2, 0, 3, 0, {0x1c}},
      {{0xff}, {0x00}, 2, 0, 3, 0, {0xe3}},
      {{0x00, 0x00}, {0xb0}, 6, 4, 4, 0, {0xc0, 0x02}},
      // Big-endian numbering: bit 0 is the most significant.
      {{0x00}, {0xff}, 2, 0, 3, 1, {0x38}},
      {{0x00, 0x00}, {0x0d}, 6, 4, 4, 1, {0x03, 0x40}},
      {{0xaa}, {0x55}, 0, 0, 0, 1, {0xaa}},
      {{0x00, 0x00, 0x00}, {0x12, 0x34}, 4, 0, 16, 0, {0x20, 0x41, 0x03}},
      {{0x00, 0x00, 0x00}, {0x12, 0x34}, 4, 0, 16, 1, {0x01, 0x23, 0x40}},
  };
  for (auto &c : cases) {
    // Works on a copy, so that the row keeps its starting bytes.
    std::vector<unsigned char> t = c.target;
    move_bits(t.data(), c.targ_offset, c.source.data(), c.src_offset, c.n, c.big_endian);
    EXPECT_EQ(t, c.want) << c.targ_offset << "/" << c.src_offset << "/" << c.n << " be="
                         << c.big_endian;
  }
}

// The offset counts from the least significant bit in little-endian rows and from the most
// significant in big-endian ones. For 0xc0 0x02 the number is 0x02c0, and shifting it right by 6
// leaves 0x0b. For 0x03 0x40 the bits 6 to 9 from the top are 1101, or 0x0d. The last row keeps
// the 12 bits 0x123 as 12 30, where a scalar would be right-justified.
TEST_F(AdaTypes, UnpackingBothBitOrders) {
  struct {
    std::vector<unsigned char> src;
    int bit_offset, bit_size, is_signed, big_endian, len, is_scalar;
    std::vector<unsigned char> want;
  } cases[] = {
      // 101 in three bits is -3 when signed, 5 when not; scalars are
      // written whole, in the target's byte order.
      {{0x05}, 0, 3, 1, 0, 4, 1, {0xfd, 0xff, 0xff, 0xff}},
      {{0xa0}, 0, 3, 1, 1, 4, 1, {0xff, 0xff, 0xff, 0xfd}},
      {{0x05}, 0, 3, 0, 0, 4, 1, {0x05, 0x00, 0x00, 0x00}},
      {{0xa0}, 0, 3, 0, 1, 4, 1, {0x00, 0x00, 0x00, 0x05}},
      // The same field three bits further in.
      {{0x28}, 3, 3, 1, 0, 2, 1, {0xfd, 0xff}},
      {{0x14}, 3, 3, 1, 1, 2, 1, {0xff, 0xfd}},
      // A field across a byte boundary: bits 6 .. 9.
      {{0xc0, 0x02}, 6, 4, 0, 0, 1, 1, {0x0b}},
      {{0x03, 0x40}, 6, 4, 0, 1, 1, 1, {0x0d}},
      // Bit size 0 is all zero.
      {{0xff}, 0, 0, 1, 0, 4, 1, {0, 0, 0, 0}},
      {{0xff}, 0, 0, 1, 1, 2, 1, {0, 0}},
      // An aggregate with big-endian bits is left-justified in its bytes.
      {{0xa0}, 0, 3, 0, 1, 1, 0, {0xa0}},
      {{0x12, 0x34}, 0, 12, 0, 1, 2, 0, {0x12, 0x30}},
  };
  for (auto &c : cases) {
    // The filler 0x5a shows up in the comparison if a byte of the output is not written, which
    // matters most for the rows of bit size 0.
    std::vector<unsigned char> out(c.len, 0x5a);
    ada_unpack_bits(out.data(), c.len, c.is_scalar, c.src.data(), c.bit_offset, c.bit_size,
                    c.is_signed, c.big_endian);
    EXPECT_EQ(out, c.want) << c.bit_offset << "/" << c.bit_size << " signed=" << c.is_signed
                           << " be=" << c.big_endian;
  }
}

// A trailing m negates the number and is consumed with it, so "12m" gives -12 and ends at 3. The
// scan starts at the given index and stops at the first character that does not belong, as in
// "S1R3T5" from 1. The largest 64-bit unsigned value is accepted and reads as -1 in a LONGEST,
// while one more is refused.
TEST_F(AdaTypes, NumbersInNames) {
  struct {
    const char *text;
    int start, ok;
    LONGEST value;
    int end;
  } cases[] = {
      {"12m", 0, 1, -12, 3}, {"12", 0, 1, 12, 2},     {"x3", 0, 0, 0, 0},
      {"S1R3T5", 1, 1, 1, 2}, {"R3T5", 3, 1, 5, 4}, {"0", 0, 1, 0, 1},
      {"18446744073709551615", 0, 1, -1, 20}, {"18446744073709551616", 0, 0, 0, 0},
      {"99999999999999999999999", 0, 0, 0, 0},
  };
  for (auto &c : cases) {
    LONGEST v = 0;
    int end = 0;
    EXPECT_EQ(ada_scan_number(c.text, c.start, &v, &end), c.ok) << c.text;
    // Value and end are compared only for rows that must succeed; what a refused scan leaves in
    // them is not part of the check.
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
      EXPECT_EQ(end, c.end) << c.text;
    }
  }
  // The prefix ends at the triple underscore, so "pkg__r" counts 6 and its double underscore does
  // not stop the scan. Without a suffix the whole length is returned, and a null name counts 0.
  EXPECT_EQ(ada_name_prefix_len("pkg__r___XDLU_1__10"), 6);
  EXPECT_EQ(ada_name_prefix_len("plain"), 5);
  EXPECT_EQ(ada_name_prefix_len(nullptr), 0);
}

// QU and QW carry a character code in hex: 41 is a printable letter and comes out quoted, while 0a
// and 263a come out in brackets. Codes that do not read as hex come back unchanged. Other names
// lose their qualifiers and a numeric suffix, so "pkg__high__2" becomes "high".
TEST_F(AdaTypes, EnumerationLiterals) {
  struct {
    const char *name, *want;
  } cases[] = {
      {"QU41", "'A'"},         {"QU0a", "[\"0a\"]"},       {"QW263a", "[\"263a\"]"},
      {"pkg__color__red", "red"}, {"red__2", "red"},        {"pkg.color.red", "red"},
      {"blue$1", "blue"},      {"Qx", "Qx"},              {"QUzz", "QUzz"},
      {"plain", "plain"},      {"pkg__high__2", "high"},
  };
  for (auto &c : cases)
    EXPECT_STREQ(ada_enum_name(c.name), c.want) << c.name;
}

// A field matches when only a triple-underscore suffix follows the wanted name, except that a
// variant part marked ___XVN is refused. A double underscore is part of the name, so "x__y" is not
// "x".
TEST_F(AdaTypes, FieldNamesAndChoices) {
  struct {
    const char *field, *target;
    int match;
  } names[] = {
      {"x", "x", 1},        {"x___XVL", "x", 1}, {"d___XVN", "d", 0}, {"xy", "x", 0},
      {"x__y", "x", 0},     {"x___XVA4", "x", 1},
  };
  for (auto &c : names)
    EXPECT_EQ(field_name_match(c.field, c.target), c.match) << c.field << " " << c.target;

  objfile *o = test_objfile_new(le());
  type *u = init_type(TYPE_CODE_UNION, 4, 0, "pkg__rec___disc___XVN", o);
  TYPE_NFIELDS(u) = 4;
  TYPE_FIELDS(u) = static_cast<field *>(TYPE_ZALLOC(u, 4 * sizeof(field)));
  // The field names encode the choices of each branch: R1T5S9 holds 1 to 5 and also 9, S3m holds
  // -3 only, and O holds whatever value is asked for. Sx has no readable number, so it holds
  // nothing.
  TYPE_FIELD_NAME(u, 0) = "R1T5S9";
  TYPE_FIELD_NAME(u, 1) = "S3m";
  TYPE_FIELD_NAME(u, 2) = "O";
  TYPE_FIELD_NAME(u, 3) = "Sx";
  struct {
    LONGEST value;
    int field, in;
  } choices[] = {{1, 0, 1}, {5, 0, 1}, {9, 0, 1}, {6, 0, 0}, {-3, 1, 1},
                 {3, 1, 0}, {77, 2, 1}, {1, 3, 0}};
  for (auto &c : choices)
    EXPECT_EQ(ada_in_variant(c.value, u, c.field), c.in) << c.value << " in " << c.field;
  // The discriminant name is the part between the last separator and ___XVN, whether that
  // separator is made of underscores or is a dot. Names without the suffix, or too short to hold
  // it, give an empty string rather than null.
  EXPECT_STREQ(ada_variant_discrim_name(u), "disc");
  TYPE_NAME(u) = "pkg.rec.disc___XVN";
  EXPECT_STREQ(ada_variant_discrim_name(u), "disc");
  TYPE_NAME(u) = "pkg__rec__disc";
  EXPECT_STREQ(ada_variant_discrim_name(u), "");
  TYPE_NAME(u) = "XVN";
  EXPECT_STREQ(ada_variant_discrim_name(u), "");
  test_objfile_free(o);
}

// Decoding turns each double underscore into a dot and drops a suffix such as ___XDLU_1__10.
TEST_F(AdaTypes, DecodedTypeNames) {
  objfile *o = test_objfile_new(le());
  struct {
    const char *name, *want;
  } cases[] = {
      {"pkg__point", "pkg.point"}, {"pkg__r___XDLU_1__10", "pkg.r"}, {"integer", "integer"},
      {"pkg__Odd___XX", nullptr},  {"a__b__c", "a.b.c"},
  };
  for (auto &c : cases) {
    type *t = init_type(TYPE_CODE_STRUCT, 4, 0, c.name, o);
    const char *got = decoded_type_name(t);
    // A null want stands for a name that must have no decoded form at all.
    if (c.want == nullptr)
      EXPECT_EQ(got, nullptr) << c.name;
    else
      EXPECT_STREQ(got, c.want) << c.name;
  }
  test_objfile_free(o);
}

// The name holds the delta as a fraction and, optionally, the scale as a second one. Here t1 has
// only 1/10, which then serves as both, while t2 has a delta of 1/10 and a scale of 1/16. A stored
// 5 in t2 is therefore 5 times 0.0625, or 0.3125.
TEST_F(AdaTypes, FixedPoint) {
  objfile *o = test_objfile_new(le());
  type *t1 = init_type(TYPE_CODE_INT, 4, 0, "t___XF_1_10", o);
  type *t2 = init_type(TYPE_CODE_INT, 4, 0, "t___XF_1_10_1_16", o);
  type *bad = init_type(TYPE_CODE_INT, 4, 0, "t___XF_", o);
  type *plain = init_type(TYPE_CODE_INT, 4, 0, "t", o);
  EXPECT_TRUE(ada_is_fixed_point_type(t1));
  EXPECT_FALSE(ada_is_fixed_point_type(plain));
  EXPECT_DOUBLE_EQ(static_cast<double>(ada_delta(t1)), 0.1);
  EXPECT_DOUBLE_EQ(static_cast<double>(scaling_factor(t1)), 0.1);
  EXPECT_DOUBLE_EQ(static_cast<double>(ada_delta(t2)), 0.1);
  EXPECT_DOUBLE_EQ(static_cast<double>(scaling_factor(t2)), 0.0625);
  // With no readable numbers after the suffix the two functions answer differently: the delta is
  // the marker -1, while the scale falls back to 1.
  EXPECT_EQ(ada_delta(bad), -1.0);
  EXPECT_EQ(scaling_factor(bad), 1.0);
  EXPECT_DOUBLE_EQ(static_cast<double>(ada_fixed_to_float(t2, 5)), 0.3125);
  // Values are divided by 1/16 and rounded to nearest, with halves going away from zero: 0.3 gives
  // 4.8 and so 5, and 0.03125 gives exactly 0.5 and so 1, or -1 when negative.
  struct {
    long double x;
    LONGEST want;
  } to_fixed[] = {{0.3L, 5}, {-0.3L, -5}, {0.03125L, 1}, {-0.03125L, -1}, {0.0L, 0}, {1.0L, 16}};
  for (auto &c : to_fixed)
    EXPECT_EQ(ada_float_to_fixed(t2, c.x), c.want) << static_cast<double>(c.x);
  // Scaled by 16, this value is far beyond a 64-bit integer, so the conversion must raise an error
  // instead of wrapping.
  EXPECT_EQ(error_of([&] { ada_float_to_fixed(t2, 1e30L); }), "Fixed-point value out of range.");
  test_objfile_free(o);
}

TEST_F(AdaTypes, RangesFromNames) {
  objfile *o = test_objfile_new(le());
  type *i = init_type(TYPE_CODE_INT, 4, 0, "integer", o);
  struct {
    const char *name;
    LONGEST low, high;
  } cases[] = {
      {"r___XDLU_1__10", 1, 10}, {"r___XDLU_2m__5", -2, 5}, {"r___XDLU_0__255", 0, 255},
  };
  for (auto &c : cases) {
    // The range starts out as 0 .. 0, so the expected bounds can only have come from the name.
    type *raw = create_range_type(alloc_type(o), i, 0, 0);
    TYPE_NAME(raw) = c.name;
    type *r = to_fixed_range_type(raw, nullptr);
    ASSERT_EQ(TYPE_CODE(r), TYPE_CODE_RANGE) << c.name;
    EXPECT_EQ(TYPE_LOW_BOUND(r), c.low) << c.name;
    EXPECT_EQ(TYPE_HIGH_BOUND(r), c.high) << c.name;
  }
  // A bound that does not read leaves the type unresolved.
  type *raw = create_range_type(alloc_type(o), i, 3, 4);
  TYPE_NAME(raw) = "r___XDLU_n__10";
  // Compares pointers: the very type passed in must come back, not a copy with the same bounds.
  EXPECT_EQ(to_fixed_range_type(raw, nullptr), raw);
  struct {
    int len, uns;
    LONGEST low, high;
  } bounds[] = {{1, 0, -128, 127}, {1, 1, 0, 255}, {2, 0, -32768, 32767}, {8, 1, 0, -1}};
  // The bounds follow from size and signedness. For eight unsigned bytes the upper bound has all
  // 64 bits set, which reads as -1 in the signed LONGEST.
  for (auto &b : bounds) {
    type *t = init_type(TYPE_CODE_INT, b.len, b.uns ? TYPE_FLAG_UNSIGNED : 0, "x", o);
    EXPECT_EQ(ada_discrete_type_low_bound(t), b.low);
    EXPECT_EQ(ada_discrete_type_high_bound(t), b.high);
  }
  type *b = init_type(TYPE_CODE_BOOL, 1, TYPE_FLAG_UNSIGNED, "boolean", o);
  // A boolean stops at 1, although its unsigned byte could hold 255.
  EXPECT_EQ(ada_discrete_type_high_bound(b), 1);
  EXPECT_EQ(error_of([&] { ada_discrete_type_low_bound(init_type(TYPE_CODE_FLT, 4, 0, "f", o)); }),
            "Unexpected type in ada_discrete_type_low_bound.");
  test_objfile_free(o);
}

// Runs the given printer on a file kept in memory and returns what it wrote. The string is built
// from the reported length, so a NUL in the output would not cut it short, and the buffer is freed
// once copied.
std::string printed(const std::function<void(ui_file *)> &f) {
  ui_file *s = mem_fileopen();
  f(s);
  long len;
  char *text = ui_file_xstrdup(s, &len);
  std::string r(text, len);
  xfree(text);
  ui_file_delete(s);
  return r;
}

TEST_F(AdaTypes, CharactersAndStrings) {
  objfile *o = test_objfile_new(le());
  type *ch = init_type(TYPE_CODE_INT, 1, TYPE_FLAG_UNSIGNED, "character", o);
  type *wch = init_type(TYPE_CODE_INT, 2, TYPE_FLAG_UNSIGNED, "wide_character", o);
  EXPECT_EQ(printed([&](ui_file *s) { ada_printchar('a', ch, s); }), "'a'");
  // The bracket form shows the code in hex, two digits for the one-byte type and four for the
  // two-byte one below.
  EXPECT_EQ(printed([&](ui_file *s) { ada_printchar(10, ch, s); }), "'[\"0a\"]'");
  // The delimiter inside its own kind of quotes is written twice, so a lone quotation mark comes
  // out as two.
  EXPECT_EQ(printed([&](ui_file *s) { ada_emit_char('"', ch, s, '"', 1); }), "\"\"");
  EXPECT_EQ(printed([&](ui_file *s) { ada_emit_char(0x263a, wch, s, '"', 2); }), "[\"263a\"]");
  value_print_options opts;
  get_user_print_options(&opts);
  // Set here so that the expected texts do not hang on the user's print settings. A run must be
  // longer than the threshold to be folded: ten letters print in full, eleven become a repeat
  // count.
  opts.repeat_count_threshold = 10;
  opts.print_max = 200;
  struct {
    std::string text;
    unsigned print_max;
    const char *want;
  } cases[] = {
      {"aaaaaaaaaa", 200, "\"aaaaaaaaaa\""},
      {"aaaaaaaaaaa", 200, "'a' <repeats 11 times>"},
      {"xyz            ", 200, "\"xyz\", ' ' <repeats 12 times>"},
      {"a\"b", 200, "\"a\"\"b\""},
      {"abcdefghij", 4, "\"abcd\"..."},
      {"", 200, "\"\""},
      {"ab\ncd", 200, "\"ab[\"0a\"]cd\""},
  };
  // The row that limits print_max to 4 prints four characters and then dots after the closing
  // quote. Folded runs stand outside the double quotes, joined to the rest by a comma.
  for (auto &c : cases) {
    opts.print_max = c.print_max;
    EXPECT_EQ(printed([&](ui_file *s) {
                ada_printstr(s, ch, reinterpret_cast<const unsigned char *>(c.text.data()),
                             static_cast<unsigned>(c.text.size()), nullptr, 0, &opts);
              }),
              c.want)
        << c.text;
  }
  opts.print_max = 200;
  const unsigned char wide[] = {0x41, 0x00, 0x3a, 0x26};
  // The length 2 counts characters, not bytes: the four bytes are 0x0041 and 0x263a in
  // little-endian order.
  EXPECT_EQ(printed([&](ui_file *s) { ada_printstr(s, wch, wide, 2, nullptr, 0, &opts); }),
            "\"A[\"263a\"]\"");
  test_objfile_free(o);
}

// A number without a point gains ".0", before the exponent if there is one, so "1e+10" becomes
// "1.0e+10". Infinities keep their sign, whereas a NaN loses its sign but keeps its payload.
TEST_F(AdaTypes, FloatingTexts) {
  struct {
    const char *generic, *want;
  } cases[] = {
      {"3", "3.0"},     {"42", "42.0"},          {"1e+10", "1.0e+10"}, {"0.5", "0.5"},
      {"inf", "Inf"},   {"-inf", "-Inf"},        {"-nan(0x8)", "NaN(0x8)"},
      {"nan", "NaN"},   {"-1.5e-07", "-1.5e-07"},
  };
  for (auto &c : cases)
    EXPECT_EQ(ada_float_text(c.generic), c.want) << c.generic;
}

// A thick pointer whose bounds record has DIMS dimensions (fields named
// LB0, UB0, ... and past UB7 "LB8", "UB8"), the data and bounds in memory.
type *thick_pointer(objfile *o, int dims) {
  type *i = init_type(TYPE_CODE_INT, 4, 0, "integer", o);
  // Each dimension takes 8 bytes, a lower and an upper bound of 4 bytes each.
  type *bounds = init_type(TYPE_CODE_STRUCT, 8 * dims, 0, "b", o);
  TYPE_NFIELDS(bounds) = static_cast<short>(2 * dims);
  TYPE_FIELDS(bounds) = static_cast<field *>(TYPE_ZALLOC(bounds, 2 * dims * sizeof(field)));
  // Field names outlive the types' users; a deque keeps them in place.
  static std::deque<std::string> names;
  // Even fields are lower bounds and odd ones upper, with k / 2 as the dimension counted from 0.
  // Field 3 is thus "UB1" at bit 96.
  for (int k = 0; k < 2 * dims; k++) {
    names.push_back((k % 2 ? "UB" : "LB") + std::to_string(k / 2));
    TYPE_FIELD_NAME(bounds, k) = names.back().c_str();
    TYPE_FIELD_TYPE(bounds, k) = i;
    SET_FIELD_BITPOS(TYPE_FIELD(bounds, k), 32 * k);
  }
  type *arr = i;
  // Each pass wraps the array made so far as the element of a new one, which gives as many nested
  // levels as there are dimensions.
  for (int d = 0; d < dims; d++)
    arr = create_array_type(alloc_type(o), arr, create_range_type(alloc_type(o), i, 1, 1));
  type *fat = init_type(TYPE_CODE_STRUCT, 8, 0, "fat", o);
  TYPE_NFIELDS(fat) = 2;
  // The zeroed fields leave P_ARRAY at bit position 0, so only P_BOUNDS needs its position set.
  TYPE_FIELDS(fat) = static_cast<field *>(TYPE_ZALLOC(fat, 2 * sizeof(field)));
  TYPE_FIELD_NAME(fat, 0) = "P_ARRAY";
  TYPE_FIELD_TYPE(fat, 0) = lookup_pointer_type(arr);
  TYPE_FIELD_NAME(fat, 1) = "P_BOUNDS";
  TYPE_FIELD_TYPE(fat, 1) = lookup_pointer_type(bounds);
  SET_FIELD_BITPOS(TYPE_FIELD(fat, 1), 32);
  return fat;
}

TEST_F(AdaTypes, DescriptorBounds) {
  objfile *o = test_objfile_new(le());
  type *fat1 = thick_pointer(o, 1);
  EXPECT_TRUE(ada_is_array_descriptor_type(fat1));
  EXPECT_EQ(ada_array_arity(fat1), 1);
  // Data at 0x1000, bounds 2 .. 4 at 0x2000.
  put_bytes(0x2000, {2, 0, 0, 0, 4, 0, 0, 0});
  const unsigned char desc[] = {0x00, 0x10, 0, 0, 0x00, 0x20, 0, 0};
  value *v = value_from_contents_and_address(fat1, desc, 0);
  // Dimensions count from 1, and the last argument picks the lower bound with 0 and the upper with
  // 1. The length is 4 - 2 + 1, or 3.
  EXPECT_EQ(ada_array_bound(v, 1, 0), 2);
  EXPECT_EQ(ada_array_bound(v, 1, 1), 4);
  EXPECT_EQ(ada_array_length(v, 1), 3);
  EXPECT_EQ(desc_bound_bitpos(fat1, 1, 1), 32);
  EXPECT_EQ(desc_bound_bitsize(fat1, 1, 0), 32);
  const unsigned char null_desc[8] = {};
  value *n = value_from_contents_and_address(fat1, null_desc, 0);
  // A descriptor of all zero bytes has null pointers. Asking for its type gives null, while
  // turning it into an array is an error.
  EXPECT_EQ(ada_type_of_array(n, 1), nullptr);
  EXPECT_EQ(error_of([&] { ada_coerce_to_simple_array(n); }),
            "Bounds unavailable for null array pointer.");
  // Nine dimensions: the ninth has no name in the bounds table.
  type *fat9 = thick_pointer(o, 9);
  EXPECT_EQ(ada_array_arity(fat9), 9);
  // Nine dimensions of 8 bytes make 72. The bounds are readable memory, so the errors below come
  // from the names and not from a failed read.
  std::vector<unsigned char> b9(72, 0);
  put_bytes(0x3000, b9);
  const unsigned char desc9[] = {0x00, 0x10, 0, 0, 0x00, 0x30, 0, 0};
  value *v9 = value_from_contents_and_address(fat9, desc9, 0);
  EXPECT_EQ(error_of([&] { ada_array_bound(v9, 9, 0); }), "Bad KESH array descriptor bounds");
  EXPECT_EQ(error_of([&] { ada_type_of_array(v9, 1); }), "Bad KESH array descriptor bounds");
  EXPECT_EQ(error_of([&] { desc_bound_bitpos(fat9, 9, 1); }), "Bad KESH array descriptor bounds");
  // Not an array: an empty range.
  type *i = init_type(TYPE_CODE_INT, 4, 0, "integer", o);
  // The range 0 .. -1 has a length of 0, so a loop over it does nothing.
  EXPECT_EQ(ada_array_bound_from_type(i, 1, 0), 0);
  EXPECT_EQ(ada_array_bound_from_type(i, 1, 1), -1);
  test_objfile_free(o);
}

TEST_F(AdaTypes, WalksEndOnCycles) {
  objfile *o = test_objfile_new(le());
  // Two types that name each other as their descriptive types: a search
  // for a name on neither ends as not found.
  type *a = init_type(TYPE_CODE_INT, 4, 0, "a___XP1", o);
  type *b = init_type(TYPE_CODE_INT, 4, 0, "b", o);
  // The auxiliary part has to be allocated before the descriptive type is set, because that is
  // where the link is stored.
  allocate_kesh_aux_type(a);
  allocate_kesh_aux_type(b);
  TYPE_DESCRIPTIVE_TYPE(a) = b;
  TYPE_DESCRIPTIVE_TYPE(b) = a;
  // The first search finds b one step along the cycle. The other two have no match anywhere on it,
  // so they must notice that they have come round.
  EXPECT_EQ(ada_find_parallel_type_with_name(a, "b"), b);
  EXPECT_EQ(ada_find_parallel_type_with_name(a, "zzz"), nullptr);
  EXPECT_EQ(ada_find_parallel_type(b, "___XA"), nullptr);
  // A record whose only field is a wrapper of itself: lookups end.
  type *r = init_type(TYPE_CODE_STRUCT, 4, 0, "r", o);
  TYPE_NFIELDS(r) = 1;
  TYPE_FIELDS(r) = static_cast<field *>(TYPE_ZALLOC(r, sizeof(field)));
  TYPE_FIELD_NAME(r, 0) = "REP";
  TYPE_FIELD_TYPE(r, 0) = r;
  // All three lookups meet the same self-reference, by type alone and then through a value, and
  // each must answer not found instead of descending forever.
  EXPECT_EQ(find_struct_field("x", r, 0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(ada_lookup_struct_elt_type(r, "x", 0, 1, nullptr), nullptr);
  const unsigned char bytes[4] = {};
  value *v = value_from_contents_and_address(r, bytes, 0);
  EXPECT_EQ(ada_search_struct_field("x", v, 0, r), nullptr);
  test_objfile_free(o);
}

TEST_F(AdaTypes, UnpackingReadsOnlyWhatExists) {
  objfile *o = test_objfile_new(le());
  type *i = init_type(TYPE_CODE_INT, 4, 0, "integer", o);
  type *two = init_type(TYPE_CODE_INT, 2, TYPE_FLAG_UNSIGNED, "w", o);
  // A value with no place in memory has only its two bytes.
  value *v = value_from_longest(two, 0x1234);
  // The arguments after the null are byte offset, bit offset and bit size. Bits 4 to 11 of 0x1234
  // are 0x23.
  EXPECT_EQ(value_as_long(ada_value_primitive_packed_val(v, nullptr, 0, 4, 8, i)), 0x23);
  // One byte further on the field covers bits 12 to 19, past the 16 bits the value has.
  EXPECT_EQ(error_of([&] { ada_value_primitive_packed_val(v, nullptr, 1, 4, 8, i); }),
            "Packed field lies outside its value.");
  // One in memory reads the rest from the target.
  put_bytes(0x4000, {0x34, 0x12, 0x56});
  value *m = value_at(two, 0x4000);
  // The same field now takes its upper half from the third byte: 0x561234 shifted right by 12 is
  // 0x561, and its low eight bits are 0x61.
  EXPECT_EQ(value_as_long(ada_value_primitive_packed_val(m, nullptr, 1, 4, 8, i)), 0x61);
  test_objfile_free(o);
}

// A template record of the given fields (name, type, bit position
// relative to the aligned running offset), of alignment ALIGN bytes.
type *template_of(objfile *o, const char *name, unsigned align,
                  std::initializer_list<std::tuple<const char *, type *, int>> fields) {
  // The alignment is passed as the length of the type, which is where the layout code looks for it
  // in a template.
  type *t = init_type(TYPE_CODE_STRUCT, align, 0, name, o);
  TYPE_NFIELDS(t) = static_cast<short>(fields.size());
  TYPE_FIELDS(t) = static_cast<field *>(TYPE_ZALLOC(t, fields.size() * sizeof(field)));
  int k = 0;
  for (auto &[fname, ftype, bitpos] : fields) {
    TYPE_FIELD_NAME(t, k) = fname;
    TYPE_FIELD_TYPE(t, k) = ftype;
    SET_FIELD_BITPOS(TYPE_FIELD(t, k), bitpos);
    k++;
  }
  return t;
}

TEST_F(AdaTypes, TemplateFieldAlignment) {
  objfile *o = test_objfile_new(le());
  type *c = init_type(TYPE_CODE_INT, 1, 0, "character", o);
  type *i = init_type(TYPE_CODE_INT, 4, 0, "integer", o);
  // Each field after a one-byte one: ___XVA4 aligns to 32 bits, ___XVA16
  // to 128, a name ending in a digit without the pattern to a byte, one
  // ending in a letter not at all.
  struct {
    const char *name;
    int bitpos;
  } cases[] = {{"x___XVA4", 32}, {"x___XVA16", 128}, {"x4", 8}, {"x", 8}, {"___XVA4", 8}};
  for (auto &cs : cases) {
    // The first field fills 8 bits, so an unaligned successor starts at 8. The number after ___XVA
    // is in bytes, hence 4 gives bit 32 and 16 gives bit 128. A name that is nothing but the
    // suffix is not aligned by it.
    type *t = template_of(o, "t___XVE", 4, {{"c", c, 0}, {cs.name, i, 0}});
    const unsigned char bytes[32] = {};
    type *f = ada_template_to_fixed_record_type_1(t, bytes, 0, nullptr, 1);
    ASSERT_EQ(TYPE_NFIELDS(f), 2) << cs.name;
    EXPECT_EQ(TYPE_FIELD_BITPOS(f, 1), cs.bitpos) << cs.name;
    EXPECT_TRUE(TYPE_FIXED_INSTANCE_P(f));
    // The total length is rounded up to the template's alignment of 4 bytes.
    EXPECT_EQ(TYPE_LENGTH(f) % 4, 0u) << cs.name;
  }
  // A field that is not byte-aligned keeps its bit size, and a template
  // of alignment 0 warns and keeps the laid-out length.
  type *t0 = template_of(o, "z___XVE", 0, {{"c", c, 0}});
  const unsigned char bytes[4] = {};
  type *f0 = ada_template_to_fixed_record_type_1(t0, bytes, 0, nullptr, 1);
  // One character is laid out and no rounding applies, so the length stays at 1.
  EXPECT_EQ(TYPE_LENGTH(f0), 1u);
  EXPECT_EQ(warnings(), "\nwarning: Invalid type size for `z___XVE' detected: 0.\n");
  test_objfile_free(o);
}

TEST_F(AdaTypes, PackedElementSizes) {
  objfile *o = test_objfile_new(le());
  struct {
    const char *name;
    long bits;
    bool warns;
  } cases[] = {{"p___XP3", 3, false},   {"p___XP12", 12, false}, {"p___XP", 0, true},
               {"p___XPx", 0, true},    {"p___XP65", 0, true},
               {"p___XP99999999999999999999", 0, true}};
  // The size is the decimal number after ___XP. No digits, a letter, 65 bits and a number too
  // large to hold each give 0 and a warning.
  for (auto &c : cases) {
    type *t = init_type(TYPE_CODE_INT, 4, TYPE_FLAG_UNSIGNED, c.name, o);
    // Each case stands for its own expression: at most two warnings print
    // for one.
    warnings_issued = 0;
    EXPECT_EQ(decode_packed_array_bitsize(t), c.bits) << c.name;
    std::string w = warnings();
    EXPECT_EQ(w.find("could not understand bit size information on packed array") !=
                  std::string::npos,
              c.warns)
        << c.name << ": " << w;
  }
  // Within one expression the third warning and those after it are held.
  warnings_issued = 0;
  type *bad = init_type(TYPE_CODE_INT, 4, TYPE_FLAG_UNSIGNED, "q___XP", o);
  for (int i = 0; i < 4; i++)
    decode_packed_array_bitsize(bad);
  std::string w = warnings();
  size_t n = 0;
  // Starting again one past the last hit counts each occurrence once.
  for (size_t at = w.find("could not understand"); at != std::string::npos;
       at = w.find("could not understand", at + 1))
    n++;
  EXPECT_EQ(n, 2u) << w;
  test_objfile_free(o);
}

// A record "r" of an integer discriminant and a variant part whose
// branches FIRST and "S7" are both the unnamed record BRANCH of one
// integer.
struct variant_record {
  type *branch, *u, *r;
  variant_record(objfile *o, type *i, const char *first) {
    branch = template_of(o, "b", 4, {{"x", i, 0}});
    // The name is cleared after the record is built, since template_of takes one for every type it
    // makes.
    TYPE_NAME(branch) = nullptr;
    u = template_of(o, "r___disc___XVN", 4, {{first, branch, 0}, {"S7", branch, 0}});
    // template_of makes records only, so the code is changed to a union afterwards.
    TYPE_MAIN_TYPE(u)->code = TYPE_CODE_UNION;
    r = template_of(o, "r", 8, {{"disc", i, 0}, {"v", u, 32}});
  }
};

TEST_F(AdaTypes, VariantBranches) {
  objfile *o = test_objfile_new(le());
  type *i = init_type(TYPE_CODE_INT, 4, 0, "integer", o);
  variant_record vr(o, i, "O");
  type *branch = vr.branch, *u = vr.u, *r = vr.r;
  // An others clause before the matching branch does not win.
  const unsigned char seven[8] = {7, 0, 0, 0, 1, 0, 0, 0};
  // The first four bytes hold the discriminant, here 7. The result is the index of the branch, so
  // 1 means "S7" was chosen although "O" comes first.
  EXPECT_EQ(ada_which_variant_applies(u, r, seven), 1);
  const unsigned char three[8] = {3, 0, 0, 0, 1, 0, 0, 0};
  EXPECT_EQ(ada_which_variant_applies(u, r, three), 0);
  // Without an others clause a value no branch holds gives the empty
  // record, and the record shrinks by the variant part.
  TYPE_FIELD_NAME(u, 0) = "S1";
  // Renaming the field changes the type in place: the branches now hold 1 and 7, so 3 fits neither
  // and the result is -1.
  EXPECT_EQ(ada_which_variant_applies(u, r, three), -1);
  type *f = to_fixed_record_type(r, three, 0, nullptr);
  ASSERT_EQ(TYPE_NFIELDS(f), 2);
  EXPECT_STREQ(TYPE_NAME(TYPE_FIELD_TYPE(f, 1)), "<empty>");
  EXPECT_EQ(TYPE_LENGTH(TYPE_FIELD_TYPE(f, 1)), 0u);
  // The record is 8 bytes, and taking away the 4 of the variant part leaves the discriminant
  // alone.
  EXPECT_EQ(TYPE_LENGTH(f), 4u);
  type *g = to_fixed_record_type(r, seven, 0, nullptr);
  // The chosen branch replaces the union in the second field and takes the wrapper name "S", while
  // its type is the branch itself and the record keeps its 8 bytes.
  EXPECT_STREQ(TYPE_FIELD_NAME(g, 1), "S");
  EXPECT_EQ(TYPE_FIELD_TYPE(g, 1), branch);
  EXPECT_EQ(TYPE_LENGTH(g), 8u);
  test_objfile_free(o);
}

// Fixing the same layout again gives the type made the first time, and
// makes no type: printing a value over and over stays in its memory.
TEST_F(AdaTypes, IdenticalFixedTypesAreShared) {
  objfile *o = test_objfile_new(le());
  type *c = init_type(TYPE_CODE_INT, 1, 0, "character", o);
  type *i = init_type(TYPE_CODE_INT, 4, 0, "integer", o);
  type *t = template_of(o, "t___XVE", 4, {{"c", c, 0}, {"x___XVA4", i, 0}});
  variant_record vr(o, i, "S1");
  type *branch = vr.branch, *r = vr.r;
  const unsigned char seven[8] = {7, 0, 0, 0, 1, 0, 0, 0};
  const unsigned char three[8] = {3, 0, 0, 0, 1, 0, 0, 0};
  // Has the same discriminant as seven but other bytes after it, so it must lead to the same
  // layout.
  const unsigned char other_seven[8] = {7, 0, 0, 0, 9, 9, 0, 0};

  type *ft = ada_template_to_fixed_record_type_1(t, seven, 0, nullptr, 1);
  type *f7 = to_fixed_record_type(r, seven, 0, nullptr);
  type *f3 = to_fixed_record_type(r, three, 0, nullptr);
  // Counted after each layout has been made once, so that a type created by the repeated calls
  // shows as a difference.
  int made = OBJSTAT(o, n_types);
  for (int n = 0; n < 3; n++) {
    // The template has no part that depends on the contents, so even the other bytes must give the
    // type first made from seven.
    EXPECT_EQ(ada_template_to_fixed_record_type_1(t, three, 0, nullptr, 1), ft);
    EXPECT_EQ(to_fixed_record_type(r, other_seven, 0, nullptr), f7);
    EXPECT_EQ(to_fixed_record_type(r, three, 0, nullptr), f3);
  }
  EXPECT_EQ(OBJSTAT(o, n_types), made);
  // Layouts that differ are types that differ.
  EXPECT_NE(f7, f3);
  // Looks into the shared types again after the repeated calls, to see that each still has its own
  // variant part.
  EXPECT_EQ(TYPE_NFIELDS(f3), 2);
  EXPECT_STREQ(TYPE_NAME(TYPE_FIELD_TYPE(f3, 1)), "<empty>");
  EXPECT_EQ(TYPE_FIELD_TYPE(f7, 1), branch);
  test_objfile_free(o);
}

} // namespace
} // namespace value_test
