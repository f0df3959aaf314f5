// What the Ada type modules share among themselves: the few lookups they
// need of the name and expression modules, through one place so that the
// interim forms (ada-types-interim.cc) are swapped in one step.
#ifndef KVT_ADA_ADA_TYPES_INTERNAL_H
#define KVT_ADA_ADA_TYPES_INTERNAL_H

#include "kvt/ada/ada-lang.h"
#include "kvt/ada/ada-types.h"

struct block;

// The type named NAME (encoded) in any domain, or null.
type *adat_find_any_type(const char *name);
// The one variable named NAME seen from BLOCK, or null (none, or several).
symbol *adat_lookup_one_variable(const char *name, const block *block);
// A warning that at most two of a parsed expression's evaluations print.
void adat_lim_warning(const char *fmt, ...) KVT_PRINTF(1, 2);
// The value a reference designates, its type fixed; the value itself when
// it is no reference.
value *adat_coerce_ref(value *val);
// The value a pointer designates, its type fixed.
value *adat_value_ind(value *val);

// Whether the architecture of T numbers bits from the most significant.
int adat_bits_big_endian(type *t);

#endif
