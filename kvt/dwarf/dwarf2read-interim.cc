// INTERIM: weak stand-ins for the index reader's quick records, so that
// units expand into symbol tables before the index reader lands; its
// definitions replace them at link time and then this file goes.
#include "kvt/dwarf/dwarf2read-internal.h"

#define KVT_INTERIM __attribute__((weak))

// ---- The index reader's quick records ----

KVT_INTERIM symtab *dw2_quick_symtab(dwarf2_per_cu_data *) { return nullptr; }
KVT_INTERIM void dw2_quick_set_symtab(dwarf2_per_cu_data *, symtab *) {}
