// Scans arbitrary bytes as strings does, with the settings taken from the
// first two bytes, the rest split into blocks at a point the third byte
// chooses, and checks the output against a plain one-block scan.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hexkit/strings-scan.h"

namespace {

std::string scan(const strings_scanner::settings &s, const uint8_t *data, size_t size, size_t split) {
  char *buf = nullptr;
  size_t len = 0;
  FILE *out = open_memstream(&buf, &len);
  {
    strings_scanner sc(s, out);
    sc.begin(0x1000);
    sc.feed(data, split);
    sc.feed(data + split, size - split);
    sc.end();
  }
  fclose(out);
  std::string r(buf, len);
  free(buf);
  return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 3) return 0;
  static const char encodings[] = "sSblBL";
  static const int radixes[] = {0, 8, 10, 16};
  strings_scanner::settings s;
  s.encoding = encodings[data[0] % 6];
  s.address_radix = radixes[(data[0] / 6) % 4];
  s.string_min = 1 + data[1] % 16;
  s.filename = (data[0] & 0x80) ? "f" : nullptr;
  data += 3;
  size -= 3;
  size_t split = size ? data[-1] % (size + 1) : 0;
  if (scan(s, data, size, split) != scan(s, data, size, size)) abort();
  return 0;
}
