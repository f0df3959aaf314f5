// The library's own DWARF 2-4 lookup: which file, line and function an
// address belongs to, the chain of inlined callers, and where a symbol is
// declared.  Units are read only as far as a query needs them; a unit's line
// table and function list are decoded the first time a query reaches it and
// kept in the file's lookup state until the file is closed.
#ifndef OXL_DWARF2_H
#define OXL_DWARF2_H

#include "oxl/oxl.h"

bool _oxl_dwarf2_find_nearest_line(oxl *, oxl_section *, oxl_symbol **, oxl_vma offset, const char **file,
                                   const char **function, unsigned int *line, unsigned int addr_size,
                                   void **state_slot);
bool _oxl_dwarf2_find_line(oxl *, oxl_symbol **, oxl_symbol *, const char **file, unsigned int *line,
                           unsigned int addr_size, void **state_slot);
bool _oxl_dwarf2_find_inliner_info(oxl *, const char **file, const char **function, unsigned int *line,
                                   void **state_slot);
// Frees what the lookup state of the file holds.
void _oxl_dwarf2_cleanup_debug_info(oxl *);
void _oxl_dwarf2_free_state(void *state);

// The DWARF 1 lookup (".debug" and ".line").
bool _oxl_dwarf1_find_nearest_line(oxl *, oxl_section *, oxl_symbol **, oxl_vma offset, const char **file,
                                   const char **function, unsigned int *line, void **state_slot);
void _oxl_dwarf1_free_state(void *state);

// The stabs lookup (".stab" and ".stabstr"): false only on a failure;
// FOUND says whether the address was found.
bool _oxl_stab_section_find_nearest_line(oxl *, oxl_symbol **, oxl_section *, oxl_vma offset, bool *found,
                                         const char **file, const char **function, unsigned int *line,
                                         void **state_slot);
void _oxl_stab_free_state(void *state);

// The ELF operations built on it (the target-vector slots).
bool _oxl_elf_find_nearest_line(oxl *, oxl_section *, oxl_symbol **, oxl_vma, const char **, const char **,
                                unsigned int *);
bool _oxl_elf_find_line(oxl *, oxl_symbol **, oxl_symbol *, const char **, unsigned int *);
bool _oxl_elf_find_inliner_info(oxl *, const char **, const char **, unsigned int *);
// "NAME@plt" symbols of an executable's or shared object's PLT entries.
long _oxl_elf_get_synthetic_symtab(oxl *, long symcount, oxl_symbol **syms, long dynsymcount, oxl_symbol **dynsyms,
                                   oxl_symbol **ret);

// The contents of a debug section as the DWARF readers need them:
// decompressed when stored compressed (the ELF compressed-section header or
// the "ZLIB" header of .zdebug_ sections).  DATA points either into the
// file's mapping or into *OWNED, a heap block the caller frees.
bool _oxl_dwarf_section_bytes(oxl *, oxl_section *, oxl_symbol **, const uint8_t **data, size_t *size,
                              uint8_t **owned);
// The size of those bytes (the inflated size of a compressed section),
// from the header alone.
bool _oxl_full_contents_size(oxl *, oxl_section *, size_t *size);
// Whether SIZE bytes of contents fit a buffer a caller sized from the
// section's header (its size, or its stored size when that is larger): the
// inflated contents of a compressed section usually do not.
bool _oxl_fits_header_size(const oxl_section *, size_t size);

// Separate debug files named by ".zuk_debuglink".
uint32_t oxl_calc_zuk_debuglink_crc32(uint32_t crc, const uint8_t *buf, size_t len);
char *oxl_follow_zuk_debuglink(oxl *, const char *debug_dir);

#endif
