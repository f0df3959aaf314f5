#include "libmerrow/libmerrow.h"

#include <cstdio>
#include <cstring>

namespace {
char xstrerror_buf[43];
}

extern "C" char *xstrerror(int errnum) {
  // The C library formats a text for any number; only a number it has a
  // description for counts as known.
  if (strerrordesc_np(errnum) != nullptr)
    return std::strerror(errnum);
  std::snprintf(xstrerror_buf, sizeof xstrerror_buf, "undocumented error #%d", errnum);
  return xstrerror_buf;
}
