// An ELF link back end for tests only: the little-endian ARM vector and
// its back-end record with the ELF link operations installed (table,
// symbol addition, final link) and a relocation hook that applies the
// relocations of ARM-state code through the generic howto routine.  The
// ARM back end's own link (stubs, glue, PLT, Thumb) is not here.
#ifndef TESTS_UNIT_OXL_LINK_TESTVEC_H
#define TESTS_UNIT_OXL_LINK_TESTVEC_H

#include "oxl/elflink.h"

// Built on first use (the ARM vector it copies is another file's static).
const oxl_target *link_test_vector();

// Moves a file opened through the ARM vector onto the test vector (same
// reading, the test back end's link hooks).
void link_test_adopt(oxl *);

// The relocation hook: ABS32, REL32, TARGET1, PC24, CALL, JUMP24 and PREL31
// against ARM-state code and data; NONE and V4BX leave the place as it is.
int link_test_relocate_section(oxl *output, oxl_link_info *, oxl *input, oxl_section *, uint8_t *contents,
                               elf_internal_rela *relocs, elf_internal_sym *local_syms, oxl_section **local_sections);

// The classes of the dynamic relocations: relative, PLT and copy.
int link_test_reloc_type_class(const elf_internal_rela *);

#endif
