// One image reader over arbitrary bytes: recognition, every section's
// contents and the symbols.
#include <cstdlib>

#include "input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_formats::input in{data, size};
  oxl *abfd = fuzz_formats::open_bytes(&in, IMAGE_TARGET);
  if (!abfd) return 0;
  if (abfd->target->check_format[oxl_object](abfd)) {
    abfd->format = oxl_object;
    fuzz_formats::walk_object(abfd);
  }
  oxl_close(abfd);
  return 0;
}
