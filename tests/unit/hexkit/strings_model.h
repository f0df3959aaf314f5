// The scan of strings as its algorithm reads, one character at a time and
// without any of the fast scanner's shortcuts: the reference that the fast
// scanner's output must equal byte for byte.
#ifndef TESTS_UNIT_HEXKIT_STRINGS_MODEL_H
#define TESTS_UNIT_HEXKIT_STRINGS_MODEL_H

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>

#include "hexkit/strings-scan.h"

namespace strings_test {

// Returns the whole output as one string. The start argument is the offset of data[0], so printed
// addresses count from there.
inline std::string strings_model(const strings_scanner::settings &s, const uint8_t *data, size_t size,
                                 int64_t start) {
  const char e = s.encoding;
  const size_t bytes = (e == 'b' || e == 'l') ? 2 : (e == 'B' || e == 'L') ? 4 : 1;
  size_t pos = 0;
  auto get = [&](uint32_t *c) {
    // A trailing piece shorter than one unit counts as the end of the data. Since pos moves only
    // after this check, the subtraction cannot wrap.
    if (size - pos < bytes) return false;
    const uint8_t *b = data + pos;
    pos += bytes;
    switch (e) {
    case 'b': *c = uint32_t(b[0]) << 8 | b[1]; break;
    case 'l': *c = uint32_t(b[1]) << 8 | b[0]; break;
    case 'B': *c = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]; break;
    case 'L': *c = uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0]; break;
    default: *c = b[0]; break;
    }
    if (*c == 0xffffffffu) *c = 0;
    return true;
  };
  auto printable = [&](uint32_t c) {
    // The bound of 255 keeps wide units from passing once cut down to a char.
    return c <= 255 && (c == '\t' || (c >= 32 && c <= 126) || (e == 'S' && c >= 128));
  };
  std::string out;
  for (;;) {
    int64_t run_start = start + int64_t(pos);
    std::string buf;
    uint32_t c = 0;
    bool more = true;
    // Collects the minimum before anything is printed. The minimum must be at least 1, as the end
    // of the data is noticed inside this loop.
    while (buf.size() < size_t(s.string_min)) {
      if (!(more = get(&c))) break;
      if (printable(c)) {
        buf.push_back(char(c));
      } else {
        buf.clear();
        // get() has already stepped past the unprintable unit, so the new run starts at the unit
        // after it.
        run_start = start + int64_t(pos);
      }
    }
    // A run still too short at the end is dropped: with a minimum of 4, a final "abc" prints
    // nothing.
    if (!more) return out;
    if (s.filename) out += std::string(s.filename) + ": ";
    char text[32];
    switch (s.address_radix) {
    case 8: snprintf(text, sizeof text, "%7" PRIo64 " ", uint64_t(run_start)); out += text; break;
    case 10: snprintf(text, sizeof text, "%7" PRId64 " ", run_start); out += text; break;
    case 16: snprintf(text, sizeof text, "%7" PRIx64 " ", uint64_t(run_start)); out += text; break;
    default: break;
    }
    out += buf;
    while (get(&c) && printable(c)) out.push_back(char(c));
    out.push_back('\n');
  }
}

} // namespace strings_test

#endif
