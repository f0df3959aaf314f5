// INTERIM: services of the symbol store and of run control that the ARM
// support calls, until those modules are on main: the function around an
// address (the frame chain's lookup still answers from its own interim
// tables).  Names and shapes follow the real
// interfaces where they exist; each goes when its module lands.
#ifndef KVT_ARM_INTERIM_H
#define KVT_ARM_INTERIM_H

#include "kvt/arch/kvtarch.h"

struct objfile;

// find_pc_partial_function, falling back to the object files' minimal
// symbols when the frame chain's tables know nothing.
int arm_find_pc_partial_function(CORE_ADDR pc, const char **name, CORE_ADDR *address,
                                 CORE_ADDR *endaddr);

#endif
