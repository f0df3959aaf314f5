// Interim: the stab-string reader (symbols, type numbers and type
// descriptors from "name:descriptor type..." strings) is the next piece of
// the stabs reader.  Until it lands, expansion makes no symbols: a unit's
// symbol tables hold its source files, lines and blocks, and lookups of
// its names answer from the partial and minimal symbols.
#include "kvt/stabs/stabs.h"

struct symbol *define_symbol(CORE_ADDR, const char *, int, int, objfile *) { return nullptr; }
void start_stabs(void) {}
void end_stabs(void) {}
void stabsread_new_init(void) {}
void scan_file_globals(objfile *) {}
void common_block_start(const char *, objfile *) {}
void common_block_end(objfile *) {}
