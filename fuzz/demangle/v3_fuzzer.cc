// The ABI-v3 parser and printer on arbitrary names: the allocating, the
// kept-buffer and the callback entries, the tree interface and the
// constructor tests.  The kept-buffer entry must give the allocating one's
// text.
#include "libmerrow/demangle.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
void sink(const char *, size_t, void *opaque) { ++*static_cast<size_t *>(opaque); }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0)
    return 0;
  // The first byte picks the options; the rest is the name.
  int options = data[0] & (DMGL_PARAMS | DMGL_JAVA | DMGL_VERBOSE | DMGL_TYPES |
                           DMGL_RET_POSTFIX);
  std::string name(reinterpret_cast<const char *>(data + 1), size - 1);
  const char *s = name.c_str();

  char *text = cplus_demangle_v3(s, options);
  static char *kept = nullptr;
  static size_t kept_size = 0;
  long n = cplus_demangle_v3_reuse(s, strlen(s), options, &kept, &kept_size);
  if ((text == nullptr) != (n < 0) ||
      (text != nullptr && (strlen(text) != (size_t)n || memcmp(text, kept, (size_t)n) != 0)))
    abort();
  free(text);
  size_t chunks = 0;
  cplus_demangle_v3_callback(s, options, sink, &chunks);
  free(java_demangle_v3(s));

  void *mem = nullptr;
  demangle_component *dc = cplus_demangle_v3_components(s, options, &mem);
  if (dc != nullptr) {
    size_t alc;
    free(cplus_demangle_print(options, dc, (int)name.size(), &alc));
    free(mem);
  }
  is_zuk_v3_mangled_ctor(s);
  is_zuk_v3_mangled_dtor(s);
  return 0;
}
