// The portable utility library: allocation wrappers that never return null,
// hash tables, splay trees, pools, argument vectors, path helpers, floating
// point format descriptors and small string utilities.
#ifndef LIBMERROW_LIBMERROW_H
#define LIBMERROW_LIBMERROW_H

#include <cstddef>

extern "C" {

// Allocation.  On exhaustion these report the program name and the amount
// taken so far on standard error and end the process with status 1 (through
// xexit); a program may replace the report with xmalloc_set_failure_hook.
void *xmalloc(size_t size);
void *xcalloc(size_t count, size_t size);
void *xrealloc(void *block, size_t size);
void xmalloc_set_program_name(const char *name);
[[noreturn]] void xmalloc_failed(size_t size);
// The debugger reports exhaustion as an internal problem instead; the hook
// must not return.
typedef void (*xmalloc_failure_hook)(size_t size);
void xmalloc_set_failure_hook(xmalloc_failure_hook hook);

char *xstrdup(const char *s);
char *xstrndup(const char *s, size_t n);
void *xmemdup(const void *src, size_t copy_size, size_t alloc_size);

extern void (*_xexit_cleanup)(void);
[[noreturn]] void xexit(int status);

} // extern "C"

#endif
