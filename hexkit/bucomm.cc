// Message reporting shared by the object-file utilities.
#include "hexkit/bucomm.h"

#include "libmerrow/libmerrow.h"

#include <cstdio>

const char *program_name;

void report(const char *format, va_list args) {
  fflush(stdout);
  fprintf(stderr, "%s: ", program_name);
  vfprintf(stderr, format, args);
  putc('\n', stderr);
}

void non_fatal(const char *format, ...) {
  va_list args;
  va_start(args, format);
  report(format, args);
  va_end(args);
}

void fatal(const char *format, ...) {
  va_list args;
  va_start(args, format);
  report(format, args);
  va_end(args);
  xexit(1);
}
