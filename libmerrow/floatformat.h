// Layouts of floating-point values in target memory, and conversion between
// such stored values and the host's double.
#ifndef LIBMERROW_FLOATFORMAT_H
#define LIBMERROW_FLOATFORMAT_H

#ifdef __cplusplus
extern "C" {
#endif

enum floatformat_byteorders {
  floatformat_little,
  floatformat_big,
  // Little-endian bytes in big-endian words; read here most significant
  // byte first, so callers reorder such data before converting.
  floatformat_littlebyte_bigword,
  floatformat_vax
};

enum floatformat_intbit { floatformat_intbit_yes, floatformat_intbit_no };

struct floatformat {
  enum floatformat_byteorders byteorder;
  unsigned int totalsize; // in bits
  unsigned int sign_start;
  unsigned int exp_start;
  unsigned int exp_len;
  int exp_bias;
  // The exponent of infinities and NaNs; 0 for a format that has none.
  unsigned int exp_nan;
  unsigned int man_start;
  unsigned int man_len;
  // floatformat_intbit_yes: the leading integer bit is stored in the mantissa.
  enum floatformat_intbit intbit;
  const char *name;
  int (*is_valid)(const struct floatformat *fmt, const void *from);
  // For a value made of two, the format of each half.
  const struct floatformat *split_half;
};

#define FLOATFORMAT(record, ...) extern const struct floatformat floatformat_##record;
#include "libmerrow/floatformat.def"
#undef FLOATFORMAT

void floatformat_to_double(const struct floatformat *fmt, const void *from, double *to);
void floatformat_from_double(const struct floatformat *fmt, const double *from, void *to);
int floatformat_is_valid(const struct floatformat *fmt, const void *from);
int floatformat_always_valid(const struct floatformat *fmt, const void *from);
int floatformat_i387_ext_is_valid(const struct floatformat *fmt, const void *from);
int floatformat_ibm_long_double_is_valid(const struct floatformat *fmt, const void *from);

#ifdef __cplusplus
}
#endif

#endif
