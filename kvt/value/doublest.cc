// Conversion between stored floating-point formats and DOUBLEST.  The host's
// own three formats go through the host's conversions; every other format is
// taken apart field by field, so that a target format is converted exactly
// without the host's arithmetic on foreign bits.
#include "kvt/value/doublest.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kvt/defs.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/frame/frame.h"
#include "kvt/lang/language.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symfile.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/target.h"
#include "kvt/value/kvttypes.h"
#include "libmerrow/floatformat.h"

// floatformat_from_type indexes such a pair with 0 for a big-endian architecture and 1 otherwise.
// Descriptors are compared by address further down, so the slots must point at the shared
// descriptors and not at copies of them.
const struct floatformat *floatformats_ieee_half[2] = {&floatformat_ieee_half_big,
                                                       &floatformat_ieee_half_little};
const struct floatformat *floatformats_ieee_single[2] = {&floatformat_ieee_single_big,
                                                         &floatformat_ieee_single_little};
const struct floatformat *floatformats_ieee_double[2] = {&floatformat_ieee_double_big,
                                                         &floatformat_ieee_double_little};
// The mixed order sits in the little-endian slot; the big-endian slot is the plain big-endian
// double.
const struct floatformat *floatformats_ieee_double_littlebyte_bigword[2] = {
    &floatformat_ieee_double_big, &floatformat_ieee_double_littlebyte_bigword};
const struct floatformat *floatformats_arm_ext[2] = {&floatformat_arm_ext_big,
                                                     &floatformat_arm_ext_littlebyte_bigword};
const struct floatformat *floatformats_ia64_spill[2] = {&floatformat_ia64_spill_big,
                                                        &floatformat_ia64_spill_little};
const struct floatformat *floatformats_ia64_quad[2] = {&floatformat_ia64_quad_big,
                                                       &floatformat_ia64_quad_little};
// Both slots name one descriptor, so the architecture's byte order makes no difference to how this
// format is read.
const struct floatformat *floatformats_i387_ext[2] = {&floatformat_i387_ext,
                                                      &floatformat_i387_ext};

namespace {

constexpr unsigned max_format_bytes = 16;

// Has to run before to_canonical or doublest_to_canonical, which fill a buffer of max_format_bytes
// without checking the size themselves.
void check_format(const floatformat *fmt) {
  kvt_assert(fmt != nullptr);
  if (fmt->totalsize > max_format_bytes * 8)
    internal_error(__FILE__, __LINE__, _("Unsupported floating-point format %s."), fmt->name);
}

// Rounds up to whole bytes: 80 bits give 10 bytes, and 81 would give 11.
unsigned format_bytes(const floatformat *fmt) { return (fmt->totalsize + 7) / 8; }

// The image most significant byte first, whatever the stored order.
struct canonical {
  unsigned char b[max_format_bytes];
  unsigned n;
  // Size in bits. It can be smaller than n * 8, which is why bit positions are worked out from the
  // least significant end.
  unsigned total;
};

// Undoes the stored byte order, so that the field code below needs to know one layout.
// from_canonical is the exact inverse, and a byte order added to one must be added to the other.
void to_canonical(const floatformat *fmt, const unsigned char *in, canonical *c) {
  c->n = format_bytes(fmt);
  c->total = fmt->totalsize;
  switch (fmt->byteorder) {
  case floatformat_big:
    memcpy(c->b, in, c->n);
    break;
  case floatformat_little:
    for (unsigned i = 0; i < c->n; i++)
      c->b[i] = in[c->n - 1 - i];
    break;
  // The 32-bit words are already most significant first and just the bytes inside a word are
  // reversed: 03 02 01 00 07 06 05 04 becomes 00 01 02 03 04 05 06 07.
  case floatformat_littlebyte_bigword:
    memset(c->b, 0, sizeof c->b);
    for (unsigned w = 0; w < c->n / 4; w++)
      for (unsigned i = 0; i < 4; i++)
        c->b[w * 4 + i] = in[w * 4 + 3 - i];
    break;
  // Same idea with 16-bit units: neighbouring bytes change places, while the units keep their
  // order.
  case floatformat_vax:
    memset(c->b, 0, sizeof c->b);
    for (unsigned i = 0; i + 1 < c->n; i += 2) {
      c->b[i] = in[i + 1];
      c->b[i + 1] = in[i];
    }
    break;
  default:
    internal_error(__FILE__, __LINE__, _("Unrecognized byte order %d"),
                   static_cast<int>(fmt->byteorder));
  }
}

void from_canonical(const floatformat *fmt, const canonical *c, unsigned char *out) {
  switch (fmt->byteorder) {
  case floatformat_big:
    memcpy(out, c->b, c->n);
    break;
  case floatformat_little:
    for (unsigned i = 0; i < c->n; i++)
      out[i] = c->b[c->n - 1 - i];
    break;
  case floatformat_littlebyte_bigword:
    for (unsigned w = 0; w < c->n / 4; w++)
      for (unsigned i = 0; i < 4; i++)
        out[w * 4 + i] = c->b[w * 4 + 3 - i];
    break;
  case floatformat_vax:
    for (unsigned i = 0; i + 1 < c->n; i += 2) {
      out[i] = c->b[i + 1];
      out[i + 1] = c->b[i];
    }
    break;
  default:
    internal_error(__FILE__, __LINE__, _("Unrecognized byte order %d"),
                   static_cast<int>(fmt->byteorder));
  }
}

// Bit positions count from the most significant bit of the number, which
// is right-aligned in its bytes.
unsigned bit_at(const canonical *c, unsigned pos) {
  // For a 16-bit format, position 0 gives from_lsb 15, which is bit 7 of b[0]; position 15 gives
  // from_lsb 0, which is bit 0 of b[1].
  unsigned from_lsb = c->total - 1 - pos;
  return (c->b[c->n - 1 - from_lsb / 8] >> (from_lsb % 8)) & 1;
}

void set_bit(canonical *c, unsigned pos, unsigned v) {
  unsigned from_lsb = c->total - 1 - pos;
  unsigned char &byte = c->b[c->n - 1 - from_lsb / 8];
  unsigned char mask = static_cast<unsigned char>(1u << (from_lsb % 8));
  byte = static_cast<unsigned char>(v ? (byte | mask) : (byte & ~mask));
}

// Collects LEN bits, the first one ending up most significant. LEN must not exceed the width of
// unsigned long; mantissas are therefore read in pieces of at most 32 bits.
unsigned long get_field(const canonical *c, unsigned start, unsigned len) {
  unsigned long v = 0;
  for (unsigned i = 0; i < len; i++)
    v = (v << 1) | bit_at(c, start + i);
  return v;
}

// Fills the field from its last bit backwards, so V ends up right-aligned in it. Bits of V above
// LEN are dropped without notice.
void put_field(canonical *c, unsigned start, unsigned len, unsigned long v) {
  for (unsigned i = 0; i < len; i++)
    set_bit(c, start + len - 1 - i, (v >> i) & 1);
}

// These three tests compare descriptor addresses, not contents. They pick the formats whose bytes
// can be copied straight into a host variable; a descriptor with equal fields at another address
// takes the field-by-field path.
bool is_host_float(const floatformat *f) { return f == &floatformat_ieee_single_little; }
bool is_host_double(const floatformat *f) { return f == &floatformat_ieee_double_little; }
bool is_host_long_double(const floatformat *f) { return f == &floatformat_i387_ext; }

bool mantissa_is_zero(const floatformat *fmt, const canonical *c) {
  unsigned start = fmt->man_start;
  unsigned len = fmt->man_len;
  // An explicit integer bit is set in an infinity as well, so counting it would turn infinities
  // into NaNs in classify_canonical.
  if (fmt->intbit == floatformat_intbit_yes) {
    start++;
    len--;
  }
  for (unsigned i = 0; i < len; i++)
    if (bit_at(c, start + i))
      return false;
  return true;
}

enum float_kind classify_canonical(const floatformat *fmt, const canonical *c) {
  unsigned long exponent = get_field(c, fmt->exp_start, fmt->exp_len);
  bool mant_zero = mantissa_is_zero(fmt, c);
  // An exp_nan of 0 marks a format that reserves no exponent for infinities and NaNs. Such a
  // format has no subnormal kind here either: a zero exponent with a nonzero mantissa counts as
  // normal.
  if (fmt->exp_nan == 0)
    return mant_zero && exponent == 0 ? float_zero : float_normal;
  if (exponent == 0)
    return mant_zero ? float_zero : float_subnormal;
  if (exponent == fmt->exp_nan)
    return mant_zero ? float_infinite : float_nan;
  return float_normal;
}

// Adds up the implied leading one and the mantissa pieces, each scaled by its own power of two.
// Half-precision 0x4600 has exponent field 17 and mantissa 512: 17 - 15 = 2 gives 4, the ten
// mantissa bits add 512 * 2^(2 - 10) = 2, and the result is 6.
DOUBLEST canonical_to_doublest(const floatformat *fmt, const canonical *c) {
  long exponent = static_cast<long>(get_field(c, fmt->exp_start, fmt->exp_len));
  DOUBLEST dto;
  if (exponent == 0) {
    exponent = 1 - fmt->exp_bias;
    dto = 0;
  } else if (static_cast<unsigned long>(exponent) == fmt->exp_nan && fmt->exp_nan != 0) {
    dto = 0;
  } else {
    exponent -= fmt->exp_bias;
    if (fmt->intbit == floatformat_intbit_no) {
      // The integer bit is not stored, so its weight is put in before the mantissa is added.
      dto = ldexpl(1.0L, static_cast<int>(exponent));
    } else {
      dto = 0;
      // The loop below gives the first mantissa bit the weight 2^(exponent - 1). With a stored
      // integer bit that first bit must weigh 2^exponent, hence the step up by one.
      exponent++;
    }
  }
  unsigned mant_off = fmt->man_start;
  unsigned mant_bits_left = fmt->man_len;
  while (mant_bits_left > 0) {
    unsigned mant_bits = mant_bits_left < 32 ? mant_bits_left : 32;
    unsigned long mant = get_field(c, mant_off, mant_bits);
    // Lowering the exponent first makes it the weight of the piece's last bit, which is what the
    // integer in mant has to be scaled by.
    exponent -= mant_bits;
    dto += ldexpl(static_cast<DOUBLEST>(mant), static_cast<int>(exponent));
    mant_off += mant_bits;
    mant_bits_left -= mant_bits;
  }
  // The sign is applied last, by negation, so a zero with its sign bit set comes out as minus
  // zero.
  if (bit_at(c, fmt->sign_start))
    dto = -dto;
  return dto;
}

// Writes a mantissa whose value, read as a binary fraction from its first
// bit, is FRAC (in [0, 1)).
void put_mantissa(const floatformat *fmt, canonical *c, DOUBLEST frac) {
  // Peels off up to 32 bits at a time: scale the fraction up, store its integer part, carry on
  // with the rest. Both steps are exact. Whatever is left after man_len bits is dropped, so the
  // stored mantissa is cut off and not rounded. A FRAC of 1 or more would lose its integer part in
  // put_field.
  unsigned mant_off = fmt->man_start;
  unsigned mant_bits_left = fmt->man_len;
  while (mant_bits_left > 0) {
    unsigned mant_bits = mant_bits_left < 32 ? mant_bits_left : 32;
    frac = ldexpl(frac, static_cast<int>(mant_bits));
    DOUBLEST piece = floorl(frac);
    frac -= piece;
    put_field(c, mant_off, mant_bits, static_cast<unsigned long>(piece));
    mant_off += mant_bits;
    mant_bits_left -= mant_bits;
  }
}

void doublest_to_canonical(const floatformat *fmt, DOUBLEST dfrom, canonical *c) {
  memset(c->b, 0, sizeof c->b);
  c->n = format_bytes(fmt);
  c->total = fmt->totalsize;
  // The cleared buffer already is the image of zero. Returning here also keeps zero away from
  // frexpl, whose result would not fit the normalized case below.
  if (dfrom == 0)
    return;
  // A NaN is the one value that differs from itself. It has to be caught before the comparisons
  // below, which are all false for it.
  if (dfrom != dfrom) {
    put_field(c, fmt->exp_start, fmt->exp_len, fmt->exp_nan);
    // A quiet NaN: the leading fraction bit, inside the mantissa whatever
    // its length (with the integer bit, where it is explicit).
    unsigned frac_start = fmt->man_start;
    if (fmt->intbit == floatformat_intbit_yes) {
      set_bit(c, frac_start, 1);
      frac_start++;
    }
    set_bit(c, frac_start, 1);
    return;
  }
  // From here on dfrom is positive, and the sign bit is already in place for the infinity,
  // overflow and subnormal exits.
  if (dfrom < 0) {
    set_bit(c, fmt->sign_start, 1);
    dfrom = -dfrom;
  }
  // With zero and NaN gone, infinity is the one value that doubling leaves unchanged.
  if (dfrom + dfrom == dfrom) {
    put_field(c, fmt->exp_start, fmt->exp_len, fmt->exp_nan);
    return;
  }
  int exponent;
  DOUBLEST mant = frexpl(dfrom, &exponent);
  // frexpl returns a mantissa in [0.5, 1), while a normal number is read as 1.x, one power of two
  // lower; hence the - 1. For 6 in half precision, frexpl gives 0.75 and 3, biased is 3 + 15 - 1 =
  // 17, and the stored fraction is 0.75 * 2 - 1 = 0.5, or 512 of 1024.
  long biased = static_cast<long>(exponent) + fmt->exp_bias - 1;
  bool implicit = fmt->intbit == floatformat_intbit_no;
  // Too large for the format, so it becomes an infinity. In half precision 65536 gives 17 + 15 - 1
  // = 31, the reserved exponent.
  if (fmt->exp_nan != 0 && biased >= static_cast<long>(fmt->exp_nan)) {
    put_field(c, fmt->exp_start, fmt->exp_len, fmt->exp_nan);
    return;
  }
  if (fmt->exp_nan != 0 && biased <= 0) {
    // Below the normal range: a subnormal with exponent field 0, whose
    // value is the mantissa fraction times 2^(1 - bias).
    DOUBLEST scaled = ldexpl(dfrom, fmt->exp_bias - 1);
    // Half precision stores 2^-24 this way: scaled by 2^14 it is 2^-10, the last of ten fraction
    // bits. With an explicit integer bit the fraction begins one place later, hence the halving.
    put_mantissa(fmt, c, implicit ? scaled : scaled / 2);
    return;
  }
  put_field(c, fmt->exp_start, fmt->exp_len, static_cast<unsigned long>(biased));
  put_mantissa(fmt, c, implicit ? mant * 2 - 1 : mant);
}

} // namespace

// Host formats are copied and widened by the host; the rest pass through the canonical image. IN
// need not be aligned, since it is read bytewise.
void floatformat_to_doublest(const struct floatformat *fmt, const void *in, DOUBLEST *out) {
  kvt_assert(fmt != NULL);
  if (is_host_float(fmt)) {
    float v;
    memcpy(&v, in, sizeof v);
    *out = v;
    return;
  }
  if (is_host_double(fmt)) {
    double v;
    memcpy(&v, in, sizeof v);
    *out = v;
    return;
  }
  if (is_host_long_double(fmt)) {
    long double v = 0;
    // The extended format occupies 10 bytes and the rest of a host long double is padding. Copying
    // sizeof v would read past a 10-byte source.
    memcpy(&v, in, 10);
    *out = v;
    return;
  }
  check_format(fmt);
  canonical c;
  to_canonical(fmt, static_cast<const unsigned char *>(in), &c);
  if (fmt->split_half != nullptr) {
    // The high half is the first half of the canonical image.
    const floatformat *half = fmt->split_half;
    canonical hc;
    hc.n = c.n / 2;
    hc.total = half->totalsize;
    memcpy(hc.b, c.b, hc.n);
    DOUBLEST top = canonical_to_doublest(half, &hc);
    // A zero high half is returned by itself: adding a positive zero to a minus zero would lose
    // the sign.
    if (top == 0) {
      *out = top;
      return;
    }
    memcpy(hc.b, c.b + hc.n, hc.n);
    *out = top + canonical_to_doublest(half, &hc);
    return;
  }
  enum float_kind kind = classify_canonical(fmt, &c);
  if (kind == float_infinite || kind == float_nan) {
    // The sign of a NaN is carried over, its payload is not.
    DOUBLEST d = kind == float_nan ? static_cast<DOUBLEST>(NAN) : static_cast<DOUBLEST>(INFINITY);
    *out = bit_at(&c, fmt->sign_start) ? -d : d;
    return;
  }
  *out = canonical_to_doublest(fmt, &c);
}

// Counterpart of floatformat_to_doublest. It writes the bytes of the format and no more, so a
// caller with a wider destination clears the padding itself, as store_typed_floating does.
void floatformat_from_doublest(const struct floatformat *fmt, const DOUBLEST *in, void *out) {
  kvt_assert(fmt != NULL);
  if (is_host_float(fmt)) {
    float v = static_cast<float>(*in);
    memcpy(out, &v, sizeof v);
    return;
  }
  if (is_host_double(fmt)) {
    double v = static_cast<double>(*in);
    memcpy(out, &v, sizeof v);
    return;
  }
  if (is_host_long_double(fmt)) {
    long double v = *in;
    memcpy(out, &v, 10);
    return;
  }
  check_format(fmt);
  canonical c;
  if (fmt->split_half != nullptr) {
    const floatformat *half = fmt->split_half;
    double top = static_cast<double>(*in);
    // The low half holds what rounding to double left over: 1 + 2^-60 splits into 1 and 2^-60. For
    // an infinite high half the subtraction could give a NaN, so the low half is set to zero
    // instead.
    double bottom = std::isinf(top) ? 0.0 : static_cast<double>(*in - top);
    canonical hc;
    memset(c.b, 0, sizeof c.b);
    c.n = format_bytes(fmt);
    c.total = fmt->totalsize;
    doublest_to_canonical(half, top, &hc);
    memcpy(c.b, hc.b, hc.n);
    doublest_to_canonical(half, bottom, &hc);
    memcpy(c.b + hc.n, hc.b, hc.n);
  } else {
    doublest_to_canonical(fmt, *in, &c);
  }
  from_canonical(fmt, &c, static_cast<unsigned char *>(out));
}

enum float_kind floatformat_classify(const struct floatformat *fmt, const unsigned char *uval) {
  check_format(fmt);
  canonical c;
  to_canonical(fmt, uval, &c);
  return classify_canonical(fmt, &c);
}

// Looks at the stored sign bit alone, so minus zero and a NaN with its sign bit set count as
// negative too.
int floatformat_is_negative(const struct floatformat *fmt, const unsigned char *uval) {
  check_format(fmt);
  canonical c;
  to_canonical(fmt, uval, &c);
  return static_cast<int>(bit_at(&c, fmt->sign_start));
}

// Returns the mantissa field in hex, or null for a format without NaNs. The text lives in a static
// buffer that the next successful call overwrites, so copy it if it must last.
const char *floatformat_mantissa(const struct floatformat *fmt, const unsigned char *val) {
  static char res[50];
  check_format(fmt);
  if (fmt->exp_nan == 0)
    return nullptr;
  // 192 bits make 48 hex digits, which with the terminator still fit in res.
  if (fmt->man_len > 192)
    internal_error(__FILE__, __LINE__, _("Mantissa of %s too long."), fmt->name);
  canonical c;
  to_canonical(fmt, val, &c);
  unsigned mant_off = fmt->man_start;
  unsigned mant_bits_left = fmt->man_len;
  // The odd-sized piece goes first, so that the later ones are full 32-bit groups of eight digits.
  // A 52-bit mantissa splits into 20 and 32 bits; for the double 1.5 that prints 80000 and then
  // 00000000. Without the zero padding in the later groups, digits would go missing.
  unsigned mant_bits = (mant_bits_left % 32) > 0 ? mant_bits_left % 32 : 32;
  unsigned long mant = get_field(&c, mant_off, mant_bits);
  int len = xsnprintf(res, sizeof res, "%lx", mant);
  mant_off += mant_bits;
  mant_bits_left -= mant_bits;
  while (mant_bits_left > 0) {
    mant = get_field(&c, mant_off, 32);
    len += xsnprintf(res + len, sizeof res - len, "%08lx", mant);
    mant_off += 32;
    mant_bits_left -= 32;
  }
  return res;
}

const struct floatformat *floatformat_from_type(const struct type *type) {
  kvt_assert(TYPE_CODE(type) == TYPE_CODE_FLT);
  kvtarch *arch = get_type_arch(type);
  int byte_order = kvtarch_byte_order(arch) == OXL_ENDIAN_BIG ? 0 : 1;
  // A format attached to the type wins over a guess from its length.
  if (TYPE_FLOATFORMAT(type) != nullptr)
    return TYPE_FLOATFORMAT(type)[byte_order];
  int bits = TYPE_LENGTH(type) * TARGET_CHAR_BIT;
  const struct floatformat **pair = nullptr;
  // The first matching size decides, so where double and long double are equally wide the double
  // format is used. The last test accepts a type as long as the long double format itself, such as
  // 80 bits where the architecture pads long double to more.
  if (bits == kvtarch_half_bit(arch))
    pair = kvtarch_half_format(arch);
  else if (bits == kvtarch_float_bit(arch))
    pair = kvtarch_float_format(arch);
  else if (bits == kvtarch_double_bit(arch))
    pair = kvtarch_double_format(arch);
  else if (bits == kvtarch_long_double_bit(arch))
    pair = kvtarch_long_double_format(arch);
  else if (kvtarch_long_double_format(arch) != nullptr &&
           kvtarch_long_double_format(arch)[0] != nullptr &&
           bits == static_cast<int>(kvtarch_long_double_format(arch)[0]->totalsize))
    pair = kvtarch_long_double_format(arch);
  if (pair == nullptr || pair[byte_order] == nullptr)
    error(_("Unrecognized %d-bit floating-point type."), bits);
  return pair[byte_order];
}

DOUBLEST extract_typed_floating(const void *addr, const struct type *type) {
  DOUBLEST retval;
  floatformat_to_doublest(floatformat_from_type(type), addr, &retval);
  return retval;
}

void store_typed_floating(void *addr, const struct type *type, DOUBLEST val) {
  const struct floatformat *fmt = floatformat_from_type(type);
  // The format may be shorter than the type, as with a 10-byte format in a 16-byte type, and the
  // clearing gives the padding a fixed value. The format is looked up first, so an unknown type
  // raises its error before ADDR is touched.
  memset(addr, 0, TYPE_LENGTH(type));
  floatformat_from_doublest(fmt, &val, addr);
}

void convert_typed_floating(const void *from, const struct type *from_type, void *to,
                            const struct type *to_type) {
  const struct floatformat *from_fmt = floatformat_from_type(from_type);
  const struct floatformat *to_fmt = floatformat_from_type(to_type);
  if (from_fmt == nullptr || to_fmt == nullptr) {
    warning(_("Can't convert floating-point number to desired type."));
    memset(to, 0, TYPE_LENGTH(to_type));
  } else if (from_fmt == to_fmt) {
    memset(to, 0, TYPE_LENGTH(to_type));
    memcpy(to, from, std::min(TYPE_LENGTH(from_type), TYPE_LENGTH(to_type)));
  } else {
    DOUBLEST d;
    floatformat_to_doublest(from_fmt, from, &d);
    floatformat_from_doublest(to_fmt, &d, to);
  }
}
