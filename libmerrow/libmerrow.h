// The portable utility library: allocation wrappers that never return null,
// hash tables, splay trees, pools, argument vectors, path helpers, floating
// point format descriptors and small string utilities.
#ifndef LIBMERROW_LIBMERROW_H
#define LIBMERROW_LIBMERROW_H

#include <cstddef>
#include <cstdio>

#include "libmerrow/filenames.h"
#include "libmerrow/floatformat.h"
#include "libmerrow/hashtab.h"
#include "libmerrow/objalloc.h"
#include "libmerrow/splay-tree.h"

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

// xcalloc (1, size); release that accepts null; a NUL-terminated copy of
// length bytes.  A program may define its own versions of these three.
void *xzalloc(size_t size);
void xfree(void *block);
char *savestring(const char *text, size_t length);

// Concatenation of the strings up to a null pointer: into a new block
// (reconcat frees its first argument afterwards), into a caller's buffer,
// or into the buffer libmerrow_concat_ptr designates.
char *concat(const char *first, ...);
char *reconcat(char *optr, const char *first, ...);
size_t concat_length(const char *first, ...);
char *concat_copy(char *dst, const char *first, ...);
char *concat_copy2(const char *first, ...);
extern char *libmerrow_concat_ptr;

// Argument vectors: null-terminated arrays of separately allocated strings.
// buildargv splits with shell-like quotes and backslashes; expandargv
// replaces each "@file" argument by the arguments written in the file.
char **buildargv(const char *input);
char **dupargv(char *const *argv);
void freeargv(char **vector);
int writeargv(char *const *argv, FILE *f);
void expandargv(int *argcp, char ***argvp);

// The host's text for an error number; never null.
char *xstrerror(int errnum);

// Values of hexadecimal digits, 99 for any other byte.
extern const unsigned char _hex_value[256];
void hex_init(void);
#define hex_value(c) ((unsigned int)_hex_value[(unsigned char)(c)])
#define hex_p(c) (hex_value(c) != 99)

// User plus system processor time of the process, in microseconds.
long get_run_time(void);

} // extern "C"

#endif
