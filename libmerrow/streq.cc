// Weak, so that a program defining its own string equality keeps it.
#include "libmerrow/hashtab.h"

#include <cstring>

extern "C" __attribute__((weak)) int streq(const void *a, const void *b) {
  return std::strcmp(static_cast<const char *>(a), static_cast<const char *>(b)) == 0;
}
