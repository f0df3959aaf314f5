// The builder of output ELF string tables (section names, symbol names,
// dynamic names): strings are added once each with a reference count, and
// finalising lets every string that ends a longer kept one share its bytes.
#ifndef OXL_ELF_STRTAB_H
#define OXL_ELF_STRTAB_H

#include <cstddef>

#include "oxl/oxl.h"

struct elf_strtab_hash;

// The index given for a failed add; also the offset of an index the builder
// cannot answer for.
constexpr size_t elf_strtab_bad_index = size_t(-1);

elf_strtab_hash *_oxl_elf_strtab_init();
void _oxl_elf_strtab_free(elf_strtab_hash *);
// Index 0 is the empty string, which is never counted.
size_t _oxl_elf_strtab_add(elf_strtab_hash *, const char *, bool copy);
void _oxl_elf_strtab_addref(elf_strtab_hash *, size_t index);
void _oxl_elf_strtab_delref(elf_strtab_hash *, size_t index);
void _oxl_elf_strtab_clear_all_refs(elf_strtab_hash *);
// The section size once finalised; before that the number of entries,
// the reserved entry 0 included.
size_t _oxl_elf_strtab_size(elf_strtab_hash *);
void _oxl_elf_strtab_finalize(elf_strtab_hash *);
// Consumes one reference of the string.
size_t _oxl_elf_strtab_offset(elf_strtab_hash *, size_t index);
bool _oxl_elf_strtab_emit(oxl *, elf_strtab_hash *);

#endif
