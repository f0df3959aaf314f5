// What the Ada type modules share among themselves, with the expression
// services they use (limited warnings, references and pointers followed
// with the designated type fixed).
#ifndef KVT_ADA_ADA_TYPES_INTERNAL_H
#define KVT_ADA_ADA_TYPES_INTERNAL_H

#include "kvt/ada/ada-lang.h"
#include "kvt/ada/ada-types.h"

struct block;

// The evaluator's services (ada-eval.cc), declared here rather than through
// its header, which brings the expression modules' own names along.
void lim_warning(const char *format, ...) KVT_PRINTF(1, 2);
value *ada_coerce_ref(value *val0);
value *ada_value_ind(value *val0);

// Whether the architecture of T numbers bits from the most significant.
int adat_bits_big_endian(type *t);

#endif
