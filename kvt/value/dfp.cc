// Decimal floating point of the target: byte-order handling, the context
// per format size, the error policy, and the conversions, arithmetic and
// comparison over the decimal kit.
#include "kvt/value/dfp.h"

#include <algorithm>
#include <iterator>
#include <cstring>

#include "kvt/defs.h"
#include "kvt/value/decimal.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/frame/frame.h"
#include "kvt/lang/language.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symfile.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/target.h"
#include "kvt/value/value.h"

// The kit's encodings are in host order, which is little-endian here.
static void match_endianness(const unsigned char *from, int len, int byte_order,
                             unsigned char *to) {
  // Reversal is its own inverse, so the same call takes target bytes to host order and host bytes
  // back to target order: 01 02 03 04 becomes 04 03 02 01 and then 01 02 03 04 again. FROM and TO
  // must not overlap, which is why callers go through a separate 16-byte buffer.
  if (byte_order == OXL_ENDIAN_LITTLE) {
    memcpy(to, from, len);
  } else {
    for (int i = 0; i < len; i++)
      to[i] = from[len - 1 - i];
  }
}

// The kit's operations for one interchange format.
struct decimal_format {
  // Counted in bits, as decContextDefault expects, while the callers below pass lengths in bytes.
  int kind;
  // Decoding takes no context because a decNumber has room for all 34 digits of the widest format;
  // only encoding may have to round.
  void (*to_number)(const uint8_t *enc, decNumber *dn);
  uint8_t *(*from_number)(uint8_t *enc, const decNumber *dn, decContext *set);
  char *(*to_string)(const uint8_t *enc, char *string);
  uint8_t *(*from_string)(uint8_t *enc, const char *string, decContext *set);
};

// Maps a length in bytes to its format, 8 giving the 64-bit one. The tables are static, so the
// returned pointer stays valid; any length but 4, 8 or 16 gives null.
static const decimal_format *decimal_format_for(int len) {
  static const decimal_format d32 = {32, decimal32ToNumber, decimal32FromNumber,
                                     decimal32ToString, decimal32FromString};
  static const decimal_format d64 = {64, decimal64ToNumber, decimal64FromNumber,
                                     decimal64ToString, decimal64FromString};
  static const decimal_format d128 = {128, decimal128ToNumber, decimal128FromNumber,
                                      decimal128ToString, decimal128FromString};
  switch (len) {
  case 4:
    return &d32;
  case 8:
    return &d64;
  case 16:
    return &d128;
  default:
    return nullptr;
  }
}

// The format of LEN bytes; MESSAGE names an unknown length.
static const decimal_format *required_format(int len, const char *message) {
  const decimal_format *f = decimal_format_for(len);
  if (f == nullptr)
    error("%s", message);
  return f;
}

// An unknown LEN falls back to kind 0, the 9-digit default. Traps are cleared because
// decContextDefault turns them on for the interchange formats; with them off, conditions only
// gather in the status, where decimal_check_errors looks for them.
static void set_decnumber_context(decContext *ctx, int len) {
  const decimal_format *f = decimal_format_for(len);
  decContextDefault(ctx, f != nullptr ? f->kind : 0);
  ctx->traps = 0;
}

// Call this after the operation, on the same context. Masking drops harmless bits from the
// message: Invalid_operation with Inexact is 0xA0, and 0xA0 & 0xDD leaves 0x80.
static void decimal_check_errors(decContext *ctx) {
  if (ctx->status & DEC_IEEE_invalid_group) {
    // Only the invalid-operation group is an error; infinities from
    // division by zero and overflow are answers.
    ctx->status &= DEC_IEEE_invalid_group;
    error(_("Cannot perform operation: %s"), decContextStatusToString(ctx));
  }
}

// Encodes into host order under a context of its own, so rounding or overflow at this step is not
// reported to the caller.
static void decimal_from_number(const decNumber *from, unsigned char *to, int len) {
  decContext set;
  set_decnumber_context(&set, len);
  if (const decimal_format *f = decimal_format_for(len))
    f->from_number(to, from, &set);
}

static void decimal_to_number(const unsigned char *from, int len, decNumber *to) {
  required_format(len, _("Unknown decimal floating point type.\n"))->to_number(from, to);
}

// S has no length argument; the caller must supply enough room, as decimal_to_doublest does with
// MAX_DECIMAL_STRING.
void decimal_to_string(const unsigned char *decbytes, int len, int byte_order, char *s) {
  unsigned char dec[16];
  const decimal_format *f = required_format(len, _("Unknown decimal floating point type."));
  match_endianness(decbytes, len, byte_order, dec);
  f->to_string(dec, s);
}

// Digits beyond the format's precision are rounded without complaint, but a syntax error is in the
// invalid group and raises an error. The copy comes before that check, so DECBYTES has already
// been overwritten by then. Failure never shows in the return value, which is always 1.
int decimal_from_string(unsigned char *decbytes, int len, int byte_order, const char *string) {
  decContext set;
  unsigned char dec[16];
  const decimal_format *f = required_format(len, _("Unknown decimal floating point type."));
  set_decnumber_context(&set, len);
  f->from_string(dec, string, &set);
  match_endianness(dec, len, byte_order, decbytes);
  decimal_check_errors(&set);
  return 1;
}

// The signedness of the type picks the conversion: the 32 bits FFFFFFFF become 4294967295 if
// unsigned and -1 if signed. A 4-byte result holds 7 digits, so 4294967295 is stored as
// 4.294967E+9.
void decimal_from_integral(value *from, unsigned char *to, int len, int byte_order) {
  type *t = check_typedef(value_type(from));
  if (TYPE_LENGTH(t) > 4)
    error(_("Conversion of large integer to a decimal floating type is not supported."));
  LONGEST l = value_as_long(from);
  decNumber number;
  if (TYPE_UNSIGNED(t))
    decNumberFromUInt32(&number, static_cast<uint32_t>(l));
  else
    decNumberFromInt32(&number, static_cast<int32_t>(l));
  unsigned char dec[16];
  decimal_from_number(&number, dec, len);
  match_endianness(dec, len, byte_order, to);
}

void decimal_from_floating(value *from, unsigned char *to, int len, int byte_order) {
  char *buffer = xstrprintf("%.30Lg", value_as_double(from));
  // Registered before the conversion, since decimal_from_string can leave through error and skip
  // the do_cleanups below.
  cleanup *c = make_cleanup(xfree, buffer);
  decimal_from_string(to, len, byte_order, buffer);
  do_cleanups(c);
}

DOUBLEST decimal_to_doublest(const unsigned char *from, int len, int byte_order) {
  char buffer[MAX_DECIMAL_STRING];
  decimal_to_string(from, len, byte_order, buffer);
  return strtod(buffer, nullptr);
}

// Sign and exponent play no part, so -0 and 0E+5 both count as zero; infinities and NaNs do not.
int decimal_is_zero(const unsigned char *x, int len, int byte_order) {
  unsigned char dec[16];
  decNumber number;
  // Must precede match_endianness, which copies LEN bytes into the 16-byte buffer without a bound
  // of its own.
  required_format(len, _("Unknown decimal floating point type.\n"));
  match_endianness(x, len, byte_order, dec);
  decimal_to_number(dec, len, &number);
  return decNumberIsZero(&number);
}

// The two operands of a binary operation, each of its own length and byte
// order, as numbers.
static void operand_numbers(const unsigned char *x, int len_x, int byte_order_x,
                            const unsigned char *y, int len_y, int byte_order_y,
                            decNumber *number1, decNumber *number2) {
  unsigned char dec1[16], dec2[16];
  // Both lengths are checked before either copy, because a length over 16 would overrun dec1 or
  // dec2.
  required_format(len_x, _("Unknown decimal floating point type.\n"));
  required_format(len_y, _("Unknown decimal floating point type.\n"));
  match_endianness(x, len_x, byte_order_x, dec1);
  match_endianness(y, len_y, byte_order_y, dec2);
  decimal_to_number(dec1, len_x, number1);
  decimal_to_number(dec2, len_y, number2);
}

void decimal_binop(int op, const unsigned char *x, int len_x, int byte_order_x,
                   const unsigned char *y, int len_y, int byte_order_y, unsigned char *result,
                   int len_result, int byte_order_result) {
  // Each function takes the result first, then left and right operand, so a new operation needs
  // only a row here.
  static const struct {
    int op;
    decNumber *(*fn)(decNumber *, const decNumber *, const decNumber *, decContext *);
  } operations[] = {{BINOP_ADD, decNumberAdd},
                    {BINOP_SUB, decNumberSubtract},
                    {BINOP_MUL, decNumberMultiply},
                    {BINOP_DIV, decNumberDivide},
                    {BINOP_EXP, decNumberPower}};
  decContext set;
  decNumber number1, number2, number3;
  unsigned char dec3[16];
  operand_numbers(x, len_x, byte_order_x, y, len_y, byte_order_y, &number1, &number2);
  // Precision follows the result, not the operands: 1 / 3 into 4 bytes gives 0.3333333 even from
  // 16-byte operands.
  set_decnumber_context(&set, len_result);
  const auto *operation = std::find_if(std::begin(operations), std::end(operations),
                                       [&](const auto &row) { return row.op == op; });
  if (operation == std::end(operations))
    internal_error(__FILE__, __LINE__, _("Unknown decimal floating point operation."));
  operation->fn(&number3, &number1, &number2, &set);
  // Checked before anything is stored, so RESULT is untouched on error. 1 / 0 sets
  // Division_by_zero, outside the group, and yields infinity; 0 / 0 sets Division_undefined and
  // stops here.
  decimal_check_errors(&set);
  decimal_from_number(&number3, dec3, len_result);
  match_endianness(dec3, len_result, byte_order_result, result);
}

// Orders by numeric value, so 1.0 and 1.00 give 0, and 1.5 against 2 gives -1. The operands may
// differ in length; the context is that of the longer.
int decimal_compare(const unsigned char *x, int len_x, int byte_order_x, const unsigned char *y,
                    int len_y, int byte_order_y) {
  decNumber number1, number2, result;
  decContext set;
  operand_numbers(x, len_x, byte_order_x, y, len_y, byte_order_y, &number1, &number2);
  set_decnumber_context(&set, len_x > len_y ? len_x : len_y);
  decNumberCompare(&result, &number1, &number2, &set);
  decimal_check_errors(&set);
  // A quiet NaN operand makes the result NaN without setting an error bit, so the status check
  // above does not catch it.
  if (decNumberIsNaN(&result))
    error(_("Comparison with an invalid number (NaN)."));
  if (decNumberIsZero(&result))
    return 0;
  if (decNumberIsNegative(&result))
    return -1;
  return 1;
}

void decimal_convert(const unsigned char *from, int len_from, int byte_order_from,
                     unsigned char *to, int len_to, int byte_order_to) {
  decNumber number;
  unsigned char dec[16];
  required_format(len_from, _("Unknown decimal floating point type.\n"));
  match_endianness(from, len_from, byte_order_from, dec);
  decimal_to_number(dec, len_from, &number);
  // The buffer can be reused here because the source has been fully decoded into number.
  decimal_from_number(&number, dec, len_to);
  match_endianness(dec, len_to, byte_order_to, to);
}
