// INTERIM: the location decoder breakpoints use, shaped like the
// line-specification interface, until that lands: a location is
// "*ADDRESS" or a function name, found among full symbols (its first line
// after the prologue) or else among minimal symbols.
#ifndef KVT_BREAKPOINT_LINESPEC_INTERIM_H
#define KVT_BREAKPOINT_LINESPEC_INTERIM_H

#include <vector>

#include "kvt/symtab/symtab.h"

namespace bpt_interim {
// Decodes the location at *ARGPTR and moves *ARGPTR past it and the blanks
// after it.  A function start means the address after its prologue when
// FUNFIRSTLINE is set.  An unknown name is an error with the not-found
// code.
std::vector<symtab_and_line> decode_line_1(char **argptr, int funfirstline,
                                           std::vector<char *> *canonical);
} // namespace bpt_interim

#endif
