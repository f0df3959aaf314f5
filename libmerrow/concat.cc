/*
 * Joins any number of strings, given as an argument list ended by a null pointer, into one. Each
 * entry point wraps the same two helpers, one that measures and one that copies; the allocating
 * ones run both over the list.
 */
#include "libmerrow/libmerrow.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

// Leaves out the terminator, so a block for the copy needs one byte more.
size_t vconcat_length(const char *first, va_list args) {
  size_t length = 0;
  for (const char *arg = first; arg != nullptr; arg = va_arg(args, const char *))
    length += std::strlen(arg);
  return length;
}

char *vconcat_copy(char *dst, const char *first, va_list args) {
  char *end = dst;
  for (const char *arg = first; arg != nullptr; arg = va_arg(args, const char *)) {
    size_t length = std::strlen(arg);
    std::memcpy(end, arg, length);
    end += length;
  }
  *end = '\0';
  return dst;
}

// A new block holding the strings; takes the list twice, once to measure.
char *vconcat(const char *first, va_list args) {
  // Reading a va_list uses it up, hence the second one for the copy.
  va_list again;
  va_copy(again, args);
  char *result = static_cast<char *>(xmalloc(vconcat_length(first, args) + 1));
  vconcat_copy(result, first, again);
  va_end(again);
  return result;
}

} // namespace

extern "C" {

// Destination of concat_copy2: it must point to a block large enough before that call.
char *libmerrow_concat_ptr = nullptr;

size_t concat_length(const char *first, ...) {
  va_list args;
  va_start(args, first);
  size_t length = vconcat_length(first, args);
  va_end(args);
  return length;
}

// DST needs concat_length of the same strings plus one byte.
char *concat_copy(char *dst, const char *first, ...) {
  va_list args;
  va_start(args, first);
  vconcat_copy(dst, first, args);
  va_end(args);
  return dst;
}

char *concat_copy2(const char *first, ...) {
  va_list args;
  va_start(args, first);
  vconcat_copy(libmerrow_concat_ptr, first, args);
  va_end(args);
  return libmerrow_concat_ptr;
}

char *concat(const char *first, ...) {
  va_list args;
  va_start(args, first);
  char *result = vconcat(first, args);
  va_end(args);
  return result;
}

// OPTR must be null or a heap block, and is gone after the call.
char *reconcat(char *optr, const char *first, ...) {
  va_list args;
  va_start(args, first);
  char *result = vconcat(first, args);
  va_end(args);
  // Freed only now: the old string may be one of the parts.
  std::free(optr);
  return result;
}

} // extern "C"
