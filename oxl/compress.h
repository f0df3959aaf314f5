// Compressed sections: a "ZLIB" header (the four letters, then the
// uncompressed size as 8 big-endian bytes) and a zlib stream.  The states
// of a section's contents (SEC_BIT_COMPRESS_MASK): 0 read as stored, 1 the
// in-memory contents are final, 2 sized for decompression (the size is the
// uncompressed one, compressed_size the stored one).
#ifndef OXL_COMPRESS_H
#define OXL_COMPRESS_H

#include "oxl/oxl.h"

constexpr unsigned int oxl_compress_none = 0, oxl_compress_done = 1, oxl_compress_sized = 2;

unsigned int oxl_section_compress_state(const oxl_section *);
// Prepares a compressed section for reading: state 2 with its sizes.
bool oxl_init_section_decompress_status(oxl *, oxl_section *);
// Replaces a section's contents by their compressed form in memory.
bool oxl_init_section_compress_status(oxl *, oxl_section *);
bool oxl_compress_section_contents(oxl *, oxl_section *, uint8_t *uncompressed, oxl_size_type size);
// The full contents of a section in any state, into *BUFFER when it holds
// one, else into a new heap buffer in state 0, or the section's own in-memory
// contents (kept in the file's pool) in states 1 and 2.
bool _oxl_get_full_contents_any_state(oxl *, oxl_section *, uint8_t **buffer);

#endif
