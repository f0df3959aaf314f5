// Host and target floating point: exact conversion between a described
// stored format and DOUBLEST (the host's long double), classification, sign
// and mantissa of stored values, the format of a float type, and typed
// reads, writes and conversions.
#ifndef KVT_VALUE_DOUBLEST_H
#define KVT_VALUE_DOUBLEST_H

struct floatformat;
struct type;

typedef long double DOUBLEST;

enum float_kind { float_nan, float_infinite, float_zero, float_normal, float_subnormal };

void floatformat_to_doublest(const struct floatformat *fmt, const void *in, DOUBLEST *out);
void floatformat_from_doublest(const struct floatformat *fmt, const DOUBLEST *in, void *out);
enum float_kind floatformat_classify(const struct floatformat *fmt, const unsigned char *uval);
int floatformat_is_negative(const struct floatformat *fmt, const unsigned char *uval);
const char *floatformat_mantissa(const struct floatformat *fmt, const unsigned char *val);
const struct floatformat *floatformat_from_type(const struct type *type);
DOUBLEST extract_typed_floating(const void *addr, const struct type *type);
void store_typed_floating(void *addr, const struct type *type, DOUBLEST val);
void convert_typed_floating(const void *from, const struct type *from_type, void *to,
                            const struct type *to_type);

// Format pairs indexed by the architecture's byte order (big 0, little 1).
extern const struct floatformat *floatformats_ieee_half[2];
extern const struct floatformat *floatformats_ieee_single[2];
extern const struct floatformat *floatformats_ieee_double[2];
extern const struct floatformat *floatformats_ieee_double_littlebyte_bigword[2];
extern const struct floatformat *floatformats_arm_ext[2];
extern const struct floatformat *floatformats_ia64_spill[2];
extern const struct floatformat *floatformats_ia64_quad[2];
extern const struct floatformat *floatformats_i387_ext[2];

#endif
