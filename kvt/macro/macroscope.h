// Macro scopes: the source position at which macro names are resolved.
#ifndef KVT_MACRO_MACROSCOPE_H
#define KVT_MACRO_MACROSCOPE_H

#include "kvt/macro/macroexp.h"
#include "kvt/macro/macrotab.h"

struct symtab_and_line;

struct macro_scope {
  macro_source_file *file;
  int line;
};

// New heap scopes, freed by the caller with xfree.
macro_scope *sal_macro_scope(symtab_and_line sal);
macro_scope *default_macro_scope(void);
macro_scope *user_macro_scope(void);

// The user's macros first, then those of the scope (a macro_scope *).
macro_definition *standard_macro_lookup(const char *name, void *baton);

#endif
