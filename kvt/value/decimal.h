// A small decimal arithmetic kit: numbers of up to 34 significant digits
// with the densely packed decimal encodings of the 32-, 64- and 128-bit
// interchange formats, the scientific string form, and add, subtract,
// multiply, divide, power and compare under the General Decimal Arithmetic
// rules (round-half-even, status bits for exceptional conditions).
#ifndef KVT_VALUE_DECIMAL_H
#define KVT_VALUE_DECIMAL_H

#include <cstdint>

// Status bits, numbered as decimal arithmetic numbers its conditions.
enum {
  DEC_Conversion_syntax = 0x00000001,
  DEC_Division_by_zero = 0x00000002,
  DEC_Division_impossible = 0x00000004,
  DEC_Division_undefined = 0x00000008,
  DEC_Insufficient_storage = 0x00000010,
  DEC_Inexact = 0x00000020,
  DEC_Invalid_context = 0x00000040,
  DEC_Invalid_operation = 0x00000080,
  DEC_Overflow = 0x00000200,
  DEC_Clamped = 0x00000400,
  DEC_Rounded = 0x00000800,
  DEC_Subnormal = 0x00001000,
  DEC_Underflow = 0x00002000,
  DEC_IEEE_invalid_group = 0x000000DD
};

enum { DEC_NEG = 0x80, DEC_INF = 0x40, DEC_NAN = 0x20, DEC_SNAN = 0x10, DEC_SPECIAL = 0x70 };

// The largest coefficient this kit carries: 34 digits for results, with
// room for the exact intermediate results of the operations.
constexpr int DEC_MAX_DIGITS = 34;

struct decContext {
  int32_t digits;  // precision
  int32_t emax;
  int32_t emin;
  uint32_t status;
  uint32_t traps;
  uint8_t clamp;
};

struct decNumber {
  int32_t digits;   // count of significant digits (at least 1)
  int32_t exponent;
  uint8_t bits;     // DEC_NEG, DEC_INF, DEC_NAN, DEC_SNAN
  // Coefficient digits, least significant first.
  uint8_t lsu[DEC_MAX_DIGITS];
};

// KIND 32, 64 or 128: the context of that interchange format (traps on);
// any other kind gives the unlimited-exponent default of 9 digits.
decContext *decContextDefault(decContext *set, int32_t kind);
const char *decContextStatusToString(const decContext *set);

void decimal32ToNumber(const uint8_t *enc, decNumber *dn);
void decimal64ToNumber(const uint8_t *enc, decNumber *dn);
void decimal128ToNumber(const uint8_t *enc, decNumber *dn);
uint8_t *decimal32FromNumber(uint8_t *enc, const decNumber *dn, decContext *set);
uint8_t *decimal64FromNumber(uint8_t *enc, const decNumber *dn, decContext *set);
uint8_t *decimal128FromNumber(uint8_t *enc, const decNumber *dn, decContext *set);
uint8_t *decimal32FromString(uint8_t *enc, const char *string, decContext *set);
uint8_t *decimal64FromString(uint8_t *enc, const char *string, decContext *set);
uint8_t *decimal128FromString(uint8_t *enc, const char *string, decContext *set);
char *decimal32ToString(const uint8_t *enc, char *string);
char *decimal64ToString(const uint8_t *enc, char *string);
char *decimal128ToString(const uint8_t *enc, char *string);

decNumber *decNumberFromString(decNumber *dn, const char *string, decContext *set);
char *decNumberToString(const decNumber *dn, char *string);
decNumber *decNumberFromInt32(decNumber *dn, int32_t in);
decNumber *decNumberFromUInt32(decNumber *dn, uint32_t in);
decNumber *decNumberAdd(decNumber *res, const decNumber *lhs, const decNumber *rhs,
                        decContext *set);
decNumber *decNumberSubtract(decNumber *res, const decNumber *lhs, const decNumber *rhs,
                             decContext *set);
decNumber *decNumberMultiply(decNumber *res, const decNumber *lhs, const decNumber *rhs,
                             decContext *set);
decNumber *decNumberDivide(decNumber *res, const decNumber *lhs, const decNumber *rhs,
                           decContext *set);
decNumber *decNumberPower(decNumber *res, const decNumber *lhs, const decNumber *rhs,
                          decContext *set);
decNumber *decNumberCompare(decNumber *res, const decNumber *lhs, const decNumber *rhs,
                            decContext *set);

inline bool decNumberIsZero(const decNumber *dn) {
  return dn->lsu[0] == 0 && dn->digits == 1 && (dn->bits & DEC_SPECIAL) == 0;
}
inline bool decNumberIsNaN(const decNumber *dn) { return (dn->bits & (DEC_NAN | DEC_SNAN)) != 0; }
inline bool decNumberIsNegative(const decNumber *dn) { return (dn->bits & DEC_NEG) != 0; }
inline bool decNumberIsInfinite(const decNumber *dn) { return (dn->bits & DEC_INF) != 0; }

#endif
