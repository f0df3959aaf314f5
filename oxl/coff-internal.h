// Helpers shared by the COFF layer's own sources.
#ifndef OXL_COFF_INTERNAL_H
#define OXL_COFF_INTERNAL_H

#include "oxl/coff.h"

// COUNT bytes at file position POS: a view into the file when it is
// mapped, else a heap copy handed over in *OWNED (freed by the caller).
// Null with "File truncated" when they are not all in the file; nothing is
// allocated before that is known.
const uint8_t *_oxl_coff_file_bytes(oxl *, file_ptr pos, uint64_t count, uint8_t **owned);
// The index of an entry in the file's normalised table, or -1 when it is
// not one of the table's (a symbol made by the program).
long _oxl_coff_entry_index(oxl *, const coff_entry *);
// Section number and value of a symbol from its section, as written: 0 and
// the plain value when undefined or common, else the output section's
// number and the value plus the offset (plus the address unless PE).
void _oxl_coff_value_from_section(oxl *, oxl_symbol *, coff_internal_syment *);

#endif
