// Shared parts of the simple formats (S-records, Intel hex, Tektronix hex,
// Verilog hex, raw binary): the base vector, the sorted list of output
// pieces, the bytes of an input file and the record text builder.
#ifndef OXL_SIMPLE_H
#define OXL_SIMPLE_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "libmerrow/libmerrow.h"
#include "oxl/oxl.h"

// A vector with the identity and masks of a simple format, the generic
// defaults in every slot and no readers or writers yet.
oxl_target _oxl_simple_target(const char *name, oxl_flavour flavour, uint32_t object_flags,
                              uint32_t section_flags);

// One piece of output waiting to be written, in address order.
struct hex_data_entry {
  hex_data_entry *next;
  uint8_t *data;
  oxl_vma where;
  oxl_size_type size;
};

struct hex_data_list {
  hex_data_entry *head;
  hex_data_entry *tail;
};

// Copies the bytes of a loadable section into the file's pool as a new
// entry at lma + offset, keeping the list in address order.  Requests of
// no bytes and sections that are not ALLOC and LOAD record nothing.  The
// new entry (or null when nothing was recorded) goes to *made.
bool _oxl_hex_collect(oxl *, hex_data_list *, oxl_section *, const void *data, file_ptr offset,
                      oxl_size_type count, hex_data_entry **made = nullptr);

// The bytes of an input file (of an archive member: only its own), from
// the file's mapping or read once into its pool.  False with the error set.
bool _oxl_simple_bytes(oxl *, const uint8_t **data, size_t *size);

// The file's bytes and the index of a section's first record in them.
bool _oxl_simple_section_start(oxl *, oxl_section *, const uint8_t **data, size_t *size, size_t *start);

// The value of two hexadecimal digits, unchecked (see hex_p).
inline unsigned int hex2(const uint8_t *p) { return (hex_value(p[0]) << 4 | hex_value(p[1])) & 0xff; }

// Writes the whole text; false (the error set) on a short write.
bool _oxl_simple_write(oxl *, const std::string &text);

// A character for a message: itself when printable, else "\ooo".
std::string _oxl_simple_char_text(uint8_t c);

// Appends the two upper-case digits of a byte.
inline void put_hex2(std::string &s, unsigned int byte) {
  static const char digits[] = "0123456789ABCDEF";
  s += digits[(byte >> 4) & 0xf];
  s += digits[byte & 0xf];
}

// Sets an architecture; "none" takes the library's default record.
bool _oxl_simple_set_arch_mach(oxl *, int arch, unsigned long mach);

// Makes a section ".sec<n>" with n the section count after adding it.
oxl_section *_oxl_simple_new_section(oxl *, oxl_vma vma, oxl_size_type size, file_ptr filepos);

// The S-record writer's settings: data bytes per record, and type 3
// records for everything.
extern unsigned int Chunk;
extern bool S3Forced;

#endif
