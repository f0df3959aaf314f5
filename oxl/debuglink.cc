// Separate debug files: the ".zuk_debuglink" section names the debug file
// and carries the CRC-32 of its contents; the search accepts the first
// candidate directory whose file has that CRC.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <zlib.h>

#include "oxl/cursor.h"
#include "oxl/dwarf2.h"
#include "oxl/internal.h"

uint32_t oxl_calc_zuk_debuglink_crc32(uint32_t crc, const uint8_t *buf, size_t len) {
  // zlib's crc32 is the ISO-HDLC CRC the link records; feed it in pieces
  // that fit its length type.
  while (len > 0) {
    uInt n = len > (1u << 30) ? (1u << 30) : uInt(len);
    crc = uint32_t(crc32(crc, buf, n));
    buf += n;
    len -= n;
  }
  return crc;
}

namespace {

bool separate_debug_file_exists(const std::string &name, uint32_t crc) {
  FILE *f = fopen(name.c_str(), "rb");
  if (!f) return false;
  uint8_t buffer[8192];
  uint32_t file_crc = 0;
  size_t count;
  while ((count = fread(buffer, 1, sizeof buffer, f)) > 0) file_crc = oxl_calc_zuk_debuglink_crc32(file_crc, buffer, count);
  fclose(f);
  return file_crc == crc;
}

std::string dir_part(const char *path) {
  const char *slash = strrchr(path, '/');
  return slash ? std::string(path, size_t(slash - path + 1)) : std::string();
}

} // namespace

char *oxl_follow_zuk_debuglink(oxl *abfd, const char *dir) {
  if (!abfd) {
    oxl_assert("opncls.cc", 1240);
    return nullptr;
  }
  if (!dir) dir = ".";
  if (!abfd->filename) {
    oxl_set_error(oxl_error_invalid_operation);
    return nullptr;
  }
  oxl_section *sect = oxl_get_section_by_name(abfd, ".zuk_debuglink");
  if (!sect) return nullptr;
  const uint8_t *data;
  size_t size;
  uint8_t *owned;
  if (!_oxl_dwarf_section_bytes(abfd, sect, nullptr, &data, &size, &owned)) return nullptr;
  oxl_cursor c(data, size, abfd->target->byteorder == OXL_ENDIAN_BIG);
  std::string base(c.cstr());
  c.seek((c.pos() + 3) & ~size_t(3));
  uint32_t crc = c.u32();
  bool ok = c.ok();
  free(owned);
  if (!ok) return nullptr;
  if (base.empty()) {
    oxl_set_error(oxl_error_no_debug_section);
    return nullptr;
  }
  std::string own = dir_part(abfd->filename);
  std::string canon;
  if (char *real = realpath(abfd->filename, nullptr)) {
    canon = dir_part(real);
    free(real);
  }
  std::string candidates[3];
  candidates[0] = own + base;
  candidates[1] = own + ".debug/" + base;
  std::string d = dir;
  if (d.size() > 1 && d.back() != '/' && (canon.empty() || canon[0] != '/')) d += '/';
  candidates[2] = d + canon + base;
  for (const std::string &cand : candidates)
    if (separate_debug_file_exists(cand, crc)) {
      char *result = strdup(cand.c_str());
      if (!result) oxl_set_error(oxl_error_no_memory);
      return result;
    }
  return nullptr;
}

// The debug file of a file without DWARF of its own, opened and checked as
// an object; null when there is none.
oxl *_oxl_dwarf2_open_debug_file(oxl *abfd) {
  char *name = oxl_follow_zuk_debuglink(abfd, "/tambor/lib/debug");
  if (!name) return nullptr;
  oxl *dbg = oxl_openr(name, nullptr);
  if (!dbg) {
    free(name);
    return nullptr;
  }
  // The record keeps the name it was opened with: give it a pool copy.
  size_t len = strlen(name) + 1;
  char *kept = static_cast<char *>(oxl_alloc(dbg, oxl_size_type(len)));
  if (kept) {
    memcpy(kept, name, len);
    dbg->filename = kept;
  }
  free(name);
  if (!kept) {
    dbg->filename = nullptr;
    oxl_close(dbg);
    return nullptr;
  }
  if (!oxl_check_format(dbg, oxl_object)) {
    oxl_close(dbg);
    return nullptr;
  }
  return dbg;
}
