// Scans arbitrary bytes as strings does, with the settings taken from the
// first two bytes, the rest split into blocks at a point the third byte
// chooses, and checks the output against a one-block scan and against the
// plain character-by-character reference.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hexkit/strings-scan.h"
#include "tests/unit/hexkit/strings_model.h"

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
  // Minimums above 64 take the scanner's general path.
  s.string_min = 1 + data[1] % 80;
  s.filename = (data[0] & 0x80) ? "f" : nullptr;
  data += 3;
  size -= 3;
  size_t split = size ? data[-1] % (size + 1) : 0;
  std::string whole = scan(s, data, size, size);
  if (scan(s, data, size, split) != whole) abort();
  if (whole != strings_test::strings_model(s, data, size, 0x1000)) abort();
  return 0;
}
