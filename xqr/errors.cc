/*
 * Prints each message to stderr as the program name, a severity and the formatted text. The
 * reporting functions share vreport; error and warning return, while fatal and internal_error exit
 * with status 1. fancy_abort shortens the file name before it calls internal_error.
 */
#include "xqr/errors.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace tallix {

// Nothing in tallix names itself here; an internal-error report shows an
// empty program name.
const char *progname = "";
bool have_error = false;

namespace {
// LEAD is itself a format and must take exactly one string, progname.
void vreport(const char *lead, const char *format, va_list ap) {
  std::fprintf(stderr, lead, progname);
  std::vfprintf(stderr, format, ap);
  std::fputc('\n', stderr);
}
} // namespace

void error(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  vreport("%s: ", format, ap);
  va_end(ap);
  have_error = true;
}

void warning(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  vreport("%s: warning: ", format, ap);
  va_end(ap);
}

void fatal(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  vreport("%s: ", format, ap);
  va_end(ap);
  std::exit(1);
}

void internal_error(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  vreport("%s: Internal error: ", format, ap);
  va_end(ap);
  std::exit(1);
}

void fancy_abort(const char *file, int line, const char *function) {
  internal_error("abort in %s, at %s:%d", function, trim_filename(file), line);
}

const char *trim_filename(const char *name) {
  static const char this_file[] = __FILE__;
  const char *p = name, *q = this_file;
  while (*p == *q && *p != '\0' && *q != '\0') {
    ++p;
    ++q;
  }
  // Backs up to the start of a path component: if this file is "xqr/errors.cc", then
  // "xqr/execute.cc" differs after "xqr/e" and yields "execute.cc".
  while (p > name && p[-1] != '/')
    --p;
  return p;
}

} // namespace tallix
