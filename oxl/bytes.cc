// Byte order, LEB128, heap allocation and the generic section-contents
// operations.
#include <cstdlib>
#include <cstring>

#include "oxl/internal.h"

namespace {
inline const uint8_t *B(const void *p) { return static_cast<const uint8_t *>(p); }
inline uint8_t *W(void *p) { return static_cast<uint8_t *>(p); }
} // namespace

uint32_t oxl_getb16(const void *p) { return uint32_t(B(p)[0]) << 8 | B(p)[1]; }
uint32_t oxl_getl16(const void *p) { return uint32_t(B(p)[1]) << 8 | B(p)[0]; }
int32_t oxl_getb_signed_16(const void *p) { return int16_t(oxl_getb16(p)); }
int32_t oxl_getl_signed_16(const void *p) { return int16_t(oxl_getl16(p)); }
void oxl_putb16(uint32_t v, void *p) {
  W(p)[0] = uint8_t(v >> 8);
  W(p)[1] = uint8_t(v);
}
void oxl_putl16(uint32_t v, void *p) {
  W(p)[0] = uint8_t(v);
  W(p)[1] = uint8_t(v >> 8);
}
uint32_t oxl_getb32(const void *p) {
  return uint32_t(B(p)[0]) << 24 | uint32_t(B(p)[1]) << 16 | uint32_t(B(p)[2]) << 8 | B(p)[3];
}
uint32_t oxl_getl32(const void *p) {
  return uint32_t(B(p)[3]) << 24 | uint32_t(B(p)[2]) << 16 | uint32_t(B(p)[1]) << 8 | B(p)[0];
}
int32_t oxl_getb_signed_32(const void *p) { return int32_t(oxl_getb32(p)); }
int32_t oxl_getl_signed_32(const void *p) { return int32_t(oxl_getl32(p)); }
void oxl_putb32(uint32_t v, void *p) {
  oxl_putb16(v >> 16, p);
  oxl_putb16(v, W(p) + 2);
}
void oxl_putl32(uint32_t v, void *p) {
  oxl_putl16(v, p);
  oxl_putl16(v >> 16, W(p) + 2);
}
uint64_t oxl_getb64(const void *p) { return uint64_t(oxl_getb32(p)) << 32 | oxl_getb32(B(p) + 4); }
uint64_t oxl_getl64(const void *p) { return uint64_t(oxl_getl32(B(p) + 4)) << 32 | oxl_getl32(p); }
int64_t oxl_getb_signed_64(const void *p) { return int64_t(oxl_getb64(p)); }
int64_t oxl_getl_signed_64(const void *p) { return int64_t(oxl_getl64(p)); }
void oxl_putb64(uint64_t v, void *p) {
  oxl_putb32(uint32_t(v >> 32), p);
  oxl_putb32(uint32_t(v), W(p) + 4);
}
void oxl_putl64(uint64_t v, void *p) {
  oxl_putl32(uint32_t(v), p);
  oxl_putl32(uint32_t(v >> 32), W(p) + 4);
}

uint64_t oxl_get_bits(const void *p, int bits, bool big_p) {
  if (bits % 8 != 0) _oxl_abort(__FILE__, __LINE__, "oxl_get_bits");
  uint64_t data = 0;
  int bytes = bits / 8;
  for (int i = 0; i < bytes; i++) {
    int index = big_p ? i : bytes - i - 1;
    data = (data << 8) | B(p)[index];
  }
  return data;
}

void oxl_put_bits(uint64_t data, void *p, int bits, bool big_p) {
  if (bits % 8 != 0) _oxl_abort(__FILE__, __LINE__, "oxl_put_bits");
  int bytes = bits / 8;
  for (int i = 0; i < bytes; i++) {
    int index = big_p ? bytes - i - 1 : i;
    W(p)[index] = uint8_t(data);
    data >>= 8;
  }
}

unsigned int oxl_log2(uint64_t x) {
  unsigned int result = 0;
  while ((x = (x >> 1)) != 0) ++result;
  return result;
}

namespace {

// Assembles 7-bit groups, least significant first; returns the value and
// the shift reached, and stores the byte count.
uint32_t leb128(const uint8_t *buf, unsigned int *length, unsigned int *shift_out, uint8_t *last) {
  uint32_t result = 0;
  unsigned int num_read = 0, shift = 0;
  uint8_t byte;
  do {
    byte = buf[num_read++];
    if (shift < 32) result |= uint32_t(byte & 0x7f) << shift;
    shift += 7;
  } while (byte & 0x80);
  *length = num_read;
  *shift_out = shift;
  *last = byte;
  return result;
}

} // namespace

uint32_t read_unsigned_leb128(oxl *, const uint8_t *buf, unsigned int *length) {
  unsigned int shift;
  uint8_t last;
  return leb128(buf, length, &shift, &last);
}

int32_t read_signed_leb128(oxl *, const uint8_t *buf, unsigned int *length) {
  unsigned int shift;
  uint8_t last;
  uint32_t result = leb128(buf, length, &shift, &last);
  if (shift < 32 && (last & 0x40)) result |= ~uint32_t(0) << shift;
  return int32_t(result);
}

namespace {
bool size_overflows(size_t count, size_t size) {
  const size_t half = size_t(1) << 16;
  return (count >= half || size >= half) && size != 0 && count > UINT32_MAX / size;
}
} // namespace

void *oxl_malloc(size_t size) {
  void *p = malloc(size);
  if (!p && size != 0) oxl_set_error(oxl_error_no_memory);
  return p;
}

void *oxl_zmalloc(size_t size) {
  void *p = oxl_malloc(size);
  if (p) memset(p, 0, size);
  return p;
}

void *oxl_malloc2(size_t count, size_t size) {
  if (size_overflows(count, size)) {
    oxl_set_error(oxl_error_no_memory);
    return nullptr;
  }
  return oxl_malloc(count * size);
}

void *oxl_zmalloc2(size_t count, size_t size) {
  if (size_overflows(count, size)) {
    oxl_set_error(oxl_error_no_memory);
    return nullptr;
  }
  return oxl_zmalloc(count * size);
}

void *oxl_realloc(void *block, size_t size) {
  void *p = block ? realloc(block, size) : malloc(size);
  if (!p && size != 0) oxl_set_error(oxl_error_no_memory);
  return p;
}

void *oxl_realloc2(void *block, size_t count, size_t size) {
  if (size_overflows(count, size)) {
    oxl_set_error(oxl_error_no_memory);
    return nullptr;
  }
  return oxl_realloc(block, count * size);
}

void *oxl_realloc_or_free(void *block, size_t size) {
  void *p = oxl_realloc(block, size);
  if (!p && block) free(block);
  return p;
}

bool _oxl_generic_get_section_contents(oxl *abfd, oxl_section *section, void *location, file_ptr offset,
                                       oxl_size_type count) {
  if (count == 0) return true;
  if ((section->bits & SEC_BIT_COMPRESS_MASK) >> 4 != COMPRESS_PLAIN) {
    (*_oxl_error_handler)(_("%B: unable to get decompressed section %A"), abfd, section);
    oxl_set_error(oxl_error_invalid_operation);
    return false;
  }
  uint64_t limit = section->stored_size ? section->stored_size : section->size;
  if (offset < 0 || uint64_t(offset) > limit || count > limit - uint64_t(offset)) {
    oxl_set_error(oxl_error_invalid_operation);
    return false;
  }
  return _oxl_read_at(abfd, section->file_position + offset, location, count);
}

bool _oxl_generic_set_section_contents(oxl *abfd, oxl_section *section, const void *location, file_ptr offset,
                                       oxl_size_type count) {
  if (count == 0) return true;
  if (oxl_seek(abfd, section->file_position + offset, SEEK_SET) != 0) return false;
  return oxl_bwrite(location, count, abfd) == file_ptr(count);
}

bool oxl_write_bigendian_4byte_int(oxl *abfd, unsigned int i) {
  uint8_t buffer[4];
  oxl_putb32(i, buffer);
  return oxl_bwrite(buffer, 4, abfd) == 4;
}

bool _oxl_generic_verify_endian_match(oxl *ibfd, oxl *obfd) {
  oxl_endian in = ibfd->target->byteorder, out = obfd->target->byteorder;
  if (in != out && in != OXL_ENDIAN_UNKNOWN && out != OXL_ENDIAN_UNKNOWN) {
    if (in == OXL_ENDIAN_BIG)
      (*_oxl_error_handler)(_("%B: compiled for a big endian system and target is little endian"), ibfd);
    else
      (*_oxl_error_handler)(_("%B: compiled for a little endian system and target is big endian"), ibfd);
    oxl_set_error(oxl_error_wrong_format);
    return false;
  }
  return true;
}

void warn_deprecated(const char *what, const char *file, int line, const char *func) {
  // A mask of the complements of the callers already warned about: a caller
  // whose complement adds no new bit is (probably) one seen before.
  static uintptr_t mask = 0;
  uintptr_t bits = ~reinterpret_cast<uintptr_t>(func);
  if ((~mask & bits) != 0) {
    if (func)
      fprintf(stderr, _("Deprecated %s called at %s line %d in %s\n"), what, file, line, func);
    else
      fprintf(stderr, _("Deprecated %s called\n"), what);
    mask |= bits;
  }
}
