/*
 * Wraps the C allocator so that callers need no null test: a failed request goes to
 * xmalloc_failed, which runs the hook, prints a message and leaves through xexit. Requests for
 * zero bytes are raised to one byte, so a null result from the C library can only mean failure.
 */
#include "libmerrow/libmerrow.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

extern char **environ;

namespace {
const char *program_name = "";
char *heap_start = nullptr;
xmalloc_failure_hook failure_hook = nullptr;
} // namespace

extern "C" {

void (*_xexit_cleanup)(void) = nullptr;

void xexit(int status) {
  if (_xexit_cleanup != nullptr)
    _xexit_cleanup();
  std::exit(status);
}

void xmalloc_set_program_name(const char *name) {
  // The pointer is kept, not the text, so the string must outlive later failures. The heap start
  // is recorded on the first call only.
  program_name = name;
  if (heap_start == nullptr)
    heap_start = static_cast<char *>(sbrk(0));
}

void xmalloc_set_failure_hook(xmalloc_failure_hook hook) { failure_hook = hook; }

void xmalloc_failed(size_t size) {
  // A hook that returns does not cancel the failure; the message and the exit still follow.
  if (failure_hook != nullptr)
    failure_hook(size);
  char *end = static_cast<char *>(sbrk(0));
  char *start = heap_start != nullptr ? heap_start : reinterpret_cast<char *>(&environ);
  unsigned long total = static_cast<unsigned long>(end - start);
  std::fprintf(stderr, "\n%s%sout of memory allocating %lu bytes after a total of %lu bytes\n",
               program_name, *program_name ? ": " : "", static_cast<unsigned long>(size), total);
  xexit(1);
}

void *xmalloc(size_t size) {
  if (size == 0)
    size = 1;
  void *p = std::malloc(size);
  if (p == nullptr)
    xmalloc_failed(size);
  return p;
}

void *xcalloc(size_t count, size_t size) {
  // Both become 1 if either is zero, so xcalloc(0, 16) asks for a single byte.
  if (count == 0 || size == 0)
    count = size = 1;
  void *p = std::calloc(count, size);
  if (p == nullptr)
    xmalloc_failed(count * size);
  return p;
}

void *xrealloc(void *block, size_t size) {
  if (size == 0)
    size = 1;
  void *p = block != nullptr ? std::realloc(block, size) : std::malloc(size);
  if (p == nullptr)
    xmalloc_failed(size);
  return p;
}

char *xstrdup(const char *s) {
  size_t n = std::strlen(s) + 1;
  return static_cast<char *>(std::memcpy(xmalloc(n), s, n));
}

char *xstrndup(const char *s, size_t n) {
  size_t len = strnlen(s, n);
  char *r = static_cast<char *>(xmalloc(len + 1));
  std::memcpy(r, s, len);
  r[len] = '\0';
  return r;
}

// alloc_size must be at least copy_size. Copying 5 bytes into 8 leaves the last 3 zero.
void *xmemdup(const void *src, size_t copy_size, size_t alloc_size) {
  void *p = xcalloc(1, alloc_size);
  if (copy_size != 0)
    std::memcpy(p, src, copy_size);
  return p;
}

} // extern "C"
