// Decimal floating point: the IEEE 754-2008 decimal interchange formats of 4,
// 8 and 16 bytes (densely packed decimal) in the target's byte order, to and
// from text, integers and binary floats, with arithmetic and comparison.
#ifndef KVT_VALUE_DFP_H
#define KVT_VALUE_DFP_H

#include "kvt/value/doublest.h"

struct value;

// Text buffers for a decimal value hold at least this many bytes.
#define MAX_DECIMAL_STRING 43

void decimal_to_string(const unsigned char *decbytes, int len, int byte_order, char *s);
int decimal_from_string(unsigned char *decbytes, int len, int byte_order, const char *string);
void decimal_from_integral(value *from, unsigned char *to, int len, int byte_order);
void decimal_from_floating(value *from, unsigned char *to, int len, int byte_order);
DOUBLEST decimal_to_doublest(const unsigned char *from, int len, int byte_order);
int decimal_is_zero(const unsigned char *x, int len, int byte_order);
void decimal_binop(int op, const unsigned char *x, int len_x, int byte_order_x,
                   const unsigned char *y, int len_y, int byte_order_y, unsigned char *result,
                   int len_result, int byte_order_result);
int decimal_compare(const unsigned char *x, int len_x, int byte_order_x, const unsigned char *y,
                    int len_y, int byte_order_y);
void decimal_convert(const unsigned char *from, int len_from, int byte_order_from,
                     unsigned char *to, int len_to, int byte_order_to);

#endif
