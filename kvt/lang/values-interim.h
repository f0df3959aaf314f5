// INTERIM: what the value operations ask of the language and of subsystems
// not built yet (minimal-symbol addresses, the return convention, values
// held by scripts), in the shape of their real interfaces.
#ifndef KVT_LANG_VALUES_INTERIM_H
#define KVT_LANG_VALUES_INTERIM_H

#include "kvt/format.h"

struct value;
struct type;
struct symbol;
struct objfile;
struct kvtarch;
struct htab;
struct block;

int current_language_c_style_arrays(void);
int current_language_string_lower_bound(void);

// "init-if-undefined $VAR = EXPRESSION": the assignment runs only when the
// variable is void.
void init_if_undefined(const char *args);

// The address of a minimal symbol of that linkage name.
int lookup_minimal_symbol_address(const char *name, CORE_ADDR *addr);
CORE_ADDR symbol_block_start(symbol *sym);
value *value_of_variable(symbol *var, const struct block *b);

// Whether the architecture returns a value of this type in memory.
int function_returns_in_memory(kvtarch *arch, type *func_type, type *value_type);

void preserve_python_values(objfile *objfile, htab *copied_types);

#endif
