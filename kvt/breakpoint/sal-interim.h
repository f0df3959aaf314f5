// INTERIM: the source-and-line record of the symbol store, in the shape of
// the real one, until kvt/symtab/symtab.h lands.  It lives in a namespace of
// its own so that it cannot clash with the frame chain's stand-in of the
// same name.
#ifndef KVT_BREAKPOINT_SAL_INTERIM_H
#define KVT_BREAKPOINT_SAL_INTERIM_H

#include "kvt/observer.h"

struct program_space;
struct symtab;
struct obj_section;

namespace bpt_interim {
struct symtab_and_line {
  program_space *pspace = nullptr;
  ::symtab *symtab = nullptr;
  obj_section *section = nullptr;
  int line = 0;
  CORE_ADDR pc = 0;
  CORE_ADDR end = 0;
  int explicit_pc = 0;
  int explicit_line = 0;
};
} // namespace bpt_interim

#endif
