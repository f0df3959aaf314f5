// INTERIM: the symbol services expressions and printing use, reached
// through the frames' and values' stand-ins until the symbol tables land;
// what those lack is declared here in the shape of the real interface.
#ifndef KVT_LANG_SYMBOLS_INTERIM_H
#define KVT_LANG_SYMBOLS_INTERIM_H

#include "kvt/value/interim.h"

// Whether reading the symbol's value needs a frame.

// The static block of a source file of that name, or null.
const block *lookup_symtab_static_block(const char *name);
// Whether any object file has symbols (full or partial).
int have_any_symbols(void);

#endif
