// Allocation helpers that the debugger shares with the libraries below it.
// They are weak so that a program defining its own versions keeps them.
#include "libmerrow/libmerrow.h"

#include <cstdlib>
#include <cstring>

extern "C" {

__attribute__((weak)) void *xzalloc(size_t size) { return xcalloc(1, size); }

__attribute__((weak)) void xfree(void *block) {
  if (block != nullptr)
    std::free(block);
}

__attribute__((weak)) char *savestring(const char *text, size_t length) {
  char *copy = static_cast<char *>(xmalloc(length + 1));
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

} // extern "C"
