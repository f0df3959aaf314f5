// D symbol names from symbol tables: the demangler on arbitrary text.  A
// result must be the name's identifiers joined with "." and "()".
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kvt/lang/d-lang.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string name(reinterpret_cast<const char *>(data), size);
  if (name.find('\0') != std::string::npos)
    return 0;
  if (char *d = d_demangle(name.c_str(), 0)) {
    size_t n = strlen(d);
    if (strcmp(d, "D main") != 0 && (n < 2 || strcmp(d + n - 2, "()") != 0))
      abort();
    free(d);
  }
  return 0;
}
