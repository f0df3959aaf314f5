// INTERIM: the location decoder and the symbol queries breakpoints use,
// shaped like the line-specification and symbol-table interfaces, until
// those land.  Only minimal symbols are known: a location is "*ADDRESS" or
// a function name, and no address has a source line.
#ifndef KVT_BREAKPOINT_LINESPEC_INTERIM_H
#define KVT_BREAKPOINT_LINESPEC_INTERIM_H

#include <vector>

#include "kvt/breakpoint/sal-interim.h"

struct kvtarch;

namespace bpt_interim {
// Decodes the location at *ARGPTR and moves *ARGPTR past it.  A function
// start means the address after its prologue when FUNFIRSTLINE is set.  An
// unknown name is an error with the not-found code.
std::vector<symtab_and_line> decode_line_1(char **argptr, int funfirstline,
                                           std::vector<char *> *canonical);
// The name of the function holding PC, or null.
const char *function_name_at(CORE_ADDR pc);
// The source position of PC: no lines are known yet.
symtab_and_line find_pc_line(CORE_ADDR pc, int notcurrent);
// The architecture of the object file holding SAL's section, or null.
kvtarch *get_sal_arch(const symtab_and_line &sal);
const char *symtab_filename(::symtab *s);
// The first code address of a line; 0 when it has none.
int find_line_pc(::symtab *s, int line, CORE_ADDR *pc);
void skip_prologue_sal(symtab_and_line *sal);
// Every code address of SAL's line.
std::vector<symtab_and_line> expand_line_sal(const symtab_and_line &sal);
// The full path of the source of PC, or null.
const char *fullname_at(CORE_ADDR pc);
} // namespace bpt_interim

#endif
