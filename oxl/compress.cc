// Debug-section contents for the DWARF readers, inflated when the section is
// stored compressed: either behind the ELF compression header (what -gz
// writes: SHF_COMPRESSED, type 1 = zlib) or behind the "ZLIB" header of a
// .zdebug_ section (8-byte big-endian size, the reader takes the low four).
#include <cstdlib>
#include <cstring>
#include <zlib.h>

#include "oxl/compress.h"
#include "oxl/cursor.h"
#include "oxl/dwarf2.h"
#include "oxl/elf.h"
#include "oxl/internal.h"
#include "oxl/relocate.h"

namespace {

constexpr uint32_t shf_compressed = 0x800;
constexpr uint32_t elfcompress_zlib = 1;

// Inflates one or more concatenated zlib streams from IN into exactly
// OUT_SIZE bytes; fewer or more is damage.
bool inflate_all(const uint8_t *in, size_t in_size, uint8_t *out, size_t out_size) {
  z_stream strm{};
  if (inflateInit(&strm) != Z_OK) return false;
  strm.next_in = const_cast<Bytef *>(in);
  strm.avail_in = uInt(in_size);
  size_t done = 0;
  bool ok = true;
  while (strm.avail_in > 0) {
    strm.next_out = out + done;
    strm.avail_out = uInt(out_size - done);
    int rc = inflate(&strm, Z_FINISH);
    done = out_size - strm.avail_out;
    if (rc != Z_STREAM_END) {
      ok = false;
      break;
    }
    if (inflateReset(&strm) != Z_OK) {
      ok = false;
      break;
    }
  }
  if (inflateEnd(&strm) != Z_OK) ok = false;
  return ok && done == out_size;
}

bool elf_compressed(oxl *abfd, oxl_section *sec) {
  return abfd->target && abfd->target->flavour == oxl_target_elf_flavour && sec->format_data &&
         (elf_section_data_of(sec)->this_hdr.sh_flags & shf_compressed) != 0;
}

} // namespace

bool _oxl_fits_header_size(const oxl_section *sec, size_t size) {
  oxl_size_type header = sec->stored_size > sec->size ? sec->stored_size : sec->size;
  return size <= header;
}

bool _oxl_full_contents_size(oxl *abfd, oxl_section *sec, size_t *size) {
  oxl_size_type stored = sec->stored_size ? sec->stored_size : sec->size;
  *size = 0;
  if (!(sec->flags & SEC_HAS_CONTENTS) || stored == 0) return true;
  *size = stored;
  if (oxl_section_compress_state(sec) != oxl_compress_none || stored < 12) return true;
  uint8_t header[12];
  if (!oxl_get_section_contents(abfd, sec, header, 0, sizeof header)) return false;
  // The same two headers as the reader below.
  if (elf_compressed(abfd, sec)) {
    oxl_cursor c(header, sizeof header, abfd->target->byteorder == OXL_ENDIAN_BIG);
    c.u32();
    *size = c.u32();
  } else if (memcmp(header, "ZLIB", 4) == 0) {
    *size = oxl_getb32(header + 8);
  }
  return true;
}

bool _oxl_dwarf_section_bytes(oxl *abfd, oxl_section *sec, oxl_symbol **symbols, const uint8_t **data,
                              size_t *size, uint8_t **owned) {
  *data = nullptr;
  *size = 0;
  *owned = nullptr;
  // Relocatable objects read with a symbol table get their relocations
  // applied (against the provisional section addresses of the query).
  if (symbols && (abfd->flags & (HAS_RELOCS | EXECUTABLE | DYNAMIC)) == HAS_RELOCS && (sec->flags & SEC_RELOC)) {
    uint8_t *buf = _oxl_relocated_section_contents(abfd, sec, nullptr, symbols, size);
    if (!buf) return false;
    *owned = buf;
    *data = buf;
    return true;
  }
  oxl_size_type stored = sec->stored_size ? sec->stored_size : sec->size;
  if (!(sec->flags & SEC_HAS_CONTENTS) || stored == 0) return true;
  // Set up for decompression when the file was opened: the inflated
  // contents stay with the section.
  if (oxl_section_compress_state(sec) != oxl_compress_none) {
    uint8_t *p = nullptr;
    if (!_oxl_get_full_contents_any_state(abfd, sec, &p)) return false;
    *data = p;
    *size = stored;
    return true;
  }

  // The stored bytes, without copying when the file is mapped.
  const uint8_t *raw = nullptr;
  uint8_t *raw_owned = nullptr;
  bool viewed = false;
  if (!(sec->flags & SEC_IN_MEMORY))
    raw = _oxl_view_bytes(abfd, sec->file_position, size_t(stored), &viewed);
  if (viewed) {
    if (!raw) return false;
  } else if ((sec->flags & SEC_IN_MEMORY) && sec->contents) {
    raw = sec->contents;
  } else {
    file_ptr filesize = oxl_get_size(abfd);
    if (filesize > 0 && (sec->file_position > filesize || stored > filesize - sec->file_position)) {
      oxl_set_error(oxl_error_file_truncated);
      return false;
    }
    raw_owned = static_cast<uint8_t *>(oxl_malloc(stored));
    if (!raw_owned) return false;
    if (!_oxl_read_at(abfd, sec->file_position, raw_owned, stored)) {
      free(raw_owned);
      return false;
    }
    raw = raw_owned;
  }

  // Which header, if any.
  size_t header = 0;
  uint64_t out_size = 0;
  oxl_cursor c(raw, stored, abfd->target && abfd->target->byteorder == OXL_ENDIAN_BIG);
  if (elf_compressed(abfd, sec)) {
    uint32_t type = c.u32();
    out_size = c.u32();
    c.u32();
    header = 12;
    if (!c.ok() || type != elfcompress_zlib) {
      free(raw_owned);
      oxl_set_error(oxl_error_bad_value);
      return false;
    }
  } else if (stored >= 12 && memcmp(raw, "ZLIB", 4) == 0) {
    oxl_cursor b(raw + 8, 4, true);
    out_size = b.u32();
    header = 12;
  }

  if (header == 0) {
    if (raw_owned) *owned = raw_owned;
    *data = raw;
    *size = stored;
    return true;
  }
  // An inflated size is bounded by what zlib can reach from the input
  // (about 1032:1), which keeps a hostile header from asking for gigabytes.
  if (out_size / 1032 > stored) {
    free(raw_owned);
    oxl_set_error(oxl_error_bad_value);
    return false;
  }
  uint8_t *out = static_cast<uint8_t *>(oxl_malloc(out_size ? out_size : 1));
  if (!out) {
    free(raw_owned);
    return false;
  }
  bool ok = out_size == 0 || inflate_all(raw + header, stored - header, out, out_size);
  free(raw_owned);
  if (!ok) {
    free(out);
    oxl_set_error(oxl_error_bad_value);
    return false;
  }
  *owned = out;
  *data = out;
  *size = out_size;
  return true;
}

// ---------------------------------------------------------------- section states

namespace {

void set_state(oxl_section *sec, unsigned int state) {
  sec->bits = (sec->bits & ~SEC_BIT_COMPRESS_MASK) | (state << 4);
}

} // namespace

unsigned int oxl_section_compress_state(const oxl_section *sec) { return (sec->bits & SEC_BIT_COMPRESS_MASK) >> 4; }

bool oxl_init_section_decompress_status(oxl *abfd, oxl_section *sec) {
  if (sec->stored_size != 0 || sec->contents || oxl_section_compress_state(sec) != oxl_compress_none) {
    oxl_set_error(oxl_error_invalid_operation);
    return false;
  }
  uint8_t header[12];
  if (!oxl_get_section_contents(abfd, sec, header, 0, sizeof header)) {
    oxl_set_error(oxl_error_invalid_operation);
    return false;
  }
  // Both headers are 12 bytes, so inflating starts at the same place.
  uint32_t size;
  if (elf_compressed(abfd, sec)) {
    oxl_cursor c(header, sizeof header, abfd->target->byteorder == OXL_ENDIAN_BIG);
    uint32_t type = c.u32();
    size = c.u32();
    if (type != elfcompress_zlib) {
      oxl_set_error(oxl_error_wrong_format);
      return false;
    }
  } else if (memcmp(header, "ZLIB", 4) == 0) {
    size = oxl_getb32(header + 8);
  } else {
    oxl_set_error(oxl_error_wrong_format);
    return false;
  }
  sec->compressed_size = sec->size;
  sec->size = size;
  set_state(sec, oxl_compress_sized);
  return true;
}

bool _oxl_get_full_contents_any_state(oxl *abfd, oxl_section *sec, uint8_t **buffer) {
  oxl_size_type want = sec->stored_size ? sec->stored_size : sec->size;
  if (want == 0) return true;
  switch (oxl_section_compress_state(sec)) {
  case oxl_compress_done:
    if (*buffer) memcpy(*buffer, sec->contents, want);
    else *buffer = sec->contents;
    return true;
  case oxl_compress_none: {
    uint8_t *p = *buffer ? *buffer : static_cast<uint8_t *>(oxl_malloc(want));
    if (!p) return false;
    if (!oxl_get_section_contents(abfd, sec, p, 0, want)) {
      if (!*buffer) free(p);
      return false;
    }
    *buffer = p;
    return true;
  }
  case oxl_compress_sized: {
    oxl_size_type stored = sec->compressed_size, size = sec->size;
    // zlib cannot reach more than about 1032:1, so a larger claim is damage
    // and must not become an allocation.
    if (size / 1032 > stored) {
      oxl_set_error(oxl_error_bad_value);
      return false;
    }
    uint8_t *in = static_cast<uint8_t *>(oxl_malloc(stored ? stored : 1));
    bool ok = in != nullptr;
    if (ok) {
      sec->size = stored;
      set_state(sec, oxl_compress_none);
      ok = oxl_get_section_contents(abfd, sec, in, 0, stored);
      sec->size = size;
    }
    set_state(sec, oxl_compress_sized);
    uint8_t *out = nullptr;
    // Inflated contents the section keeps live in the file's pool, so they
    // go when the file is closed.
    if (ok) out = *buffer ? *buffer : static_cast<uint8_t *>(oxl_alloc(abfd, size ? size : 1));
    ok = ok && out && stored >= 12 && inflate_all(in + 12, stored - 12, out, size);
    free(in);
    if (!ok) {
      if (out && out != *buffer) oxl_release(abfd, out);
      oxl_set_error(oxl_error_bad_value);
      return false;
    }
    if (!*buffer) {
      *buffer = out;
      sec->contents = out;
      set_state(sec, oxl_compress_done);
    }
    return true;
  }
  default: _oxl_abort(__FILE__, __LINE__, __func__);
  }
}

bool oxl_compress_section_contents(oxl *, oxl_section *sec, uint8_t *uncompressed, oxl_size_type size) {
  uLong bound = compressBound(uLong(size));
  uint8_t *buf = static_cast<uint8_t *>(oxl_malloc(12 + bound));
  if (!buf) return false;
  uLongf len = bound;
  if (compress(buf + 12, &len, uncompressed, uLong(size)) != Z_OK) {
    free(buf);
    oxl_set_error(oxl_error_bad_value);
    return false;
  }
  memcpy(buf, "ZLIB\0\0\0\0", 8);
  oxl_putb32(size, buf + 8);
  if (sec->contents == uncompressed) free(uncompressed);
  sec->contents = buf;
  sec->size = oxl_size_type(len + 12);
  set_state(sec, oxl_compress_done);
  return true;
}

bool oxl_init_section_compress_status(oxl *abfd, oxl_section *sec) {
  if (abfd->direction != read_direction || sec->size == 0 || sec->stored_size != 0 || sec->contents ||
      oxl_section_compress_state(sec) != oxl_compress_none) {
    oxl_set_error(oxl_error_invalid_operation);
    return false;
  }
  uint8_t *buf = static_cast<uint8_t *>(oxl_malloc(sec->size));
  if (!buf) return false;
  bool ok = oxl_get_section_contents(abfd, sec, buf, 0, sec->size) &&
            oxl_compress_section_contents(abfd, sec, buf, sec->size);
  free(buf);
  return ok;
}
