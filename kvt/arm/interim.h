// INTERIM: services of the symbol store and of the call-frame unwinder
// that the ARM support calls, until those modules are on main: the
// line-table end of a prologue and the producer of a function's symbol
// table (no line tables yet, so no answer), and per-object-file data (a
// table of our own keyed by the object file).  Names and shapes follow the
// real interfaces where they exist; each goes when its module lands.
#ifndef KVT_ARM_INTERIM_H
#define KVT_ARM_INTERIM_H

#include "kvt/arch/kvtarch.h"

struct objfile;

// The address after the first line of the function at FUNC_ADDR, from the
// line table; 0 when the line table cannot tell.
CORE_ADDR skip_prologue_using_sal(kvtarch *arch, CORE_ADDR func_addr);

// The producer of the symbol table covering PC: null with *HAVE_SYMTAB 0
// when there is no symbol table.
const char *arm_interim_symtab_producer(CORE_ADDR pc, int *have_symtab);

// The ARM data of an object file, or null; a record is dropped (through
// FREE_FN) once its object file is gone.
void *arm_interim_objfile_data(objfile *objfile);
void arm_interim_set_objfile_data(objfile *objfile, void *data,
                                  void (*free_fn)(struct objfile *, void *));

struct address_space;

// Run control's single-step breakpoints; until breakpoints land, planting
// one fails as a full table would.
void insert_single_step_breakpoint(kvtarch *arch, address_space *aspace, CORE_ADDR next_pc);

// The call-frame-information unwinders; none until they land.
void dwarf2_append_unwinders(kvtarch *arch);

#endif
