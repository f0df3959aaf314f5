// Applying relocations: the generic routines driven by a relocation type's
// howto record, and the relocated contents of one section of a relocatable
// object without a link, which the debug-information readers use.
#ifndef OXL_RELOCATE_H
#define OXL_RELOCATE_H

#include "oxl/reloc.h"

unsigned int oxl_get_reloc_size(const reloc_howto *);
oxl_reloc_status_type oxl_check_overflow(complain_overflow how, unsigned int bitsize, unsigned int rightshift,
                                         unsigned int addrsize, oxl_vma relocation);
oxl_reloc_status_type _oxl_relocate_contents(const reloc_howto *, oxl *, oxl_vma relocation, uint8_t *location);
void _oxl_clear_contents(const reloc_howto *, oxl *, oxl_section *, uint8_t *location);
// Applies one relocation to DATA (the contents of INPUT_SECTION); OUTPUT is
// null outside relocatable links.
oxl_reloc_status_type oxl_perform_relocation(oxl *, oxl_reloc_entry *, void *data, oxl_section *input_section,
                                             oxl *output, char **error_message);

// The contents of SECTION with its relocations applied when the file is a
// relocatable object (otherwise its full contents): into OUTBUF when given,
// else into a heap buffer the caller frees.  Null on failure.
uint8_t *oxl_simple_get_relocated_section_contents(oxl *, oxl_section *, uint8_t *outbuf, oxl_symbol **symbols);

// The same, also giving the size of the contents.
uint8_t *_oxl_relocated_section_contents(oxl *, oxl_section *, uint8_t *outbuf, oxl_symbol **symbols,
                                         size_t *size);

#endif
