// Message reporting shared by the object-file utilities.
#include "hexkit/bucomm.h"

#include "libmerrow/libmerrow.h"

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <libintl.h>
#include <sys/stat.h>

#include "oxl/oxl.h"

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

void oxl_nonfatal(const char *file) {
  const char *errmsg = oxl_errmsg(oxl_get_error());
  fflush(stdout);
  if (file) fprintf(stderr, "%s: %s: %s\n", program_name, file, errmsg);
  else fprintf(stderr, "%s: %s\n", program_name, errmsg);
}

void oxl_fatal(const char *file) {
  oxl_nonfatal(file);
  xexit(1);
}

void list_matching_formats(char **names) {
  fflush(stdout);
  fprintf(stderr, dgettext("hexkit", "%s: Matching formats:"), program_name);
  for (; *names; names++) fprintf(stderr, " %s", *names);
  fputc('\n', stderr);
}

void list_supported_targets(const char *name, FILE *stream) {
  const char **targets = oxl_target_list();
  if (name) fprintf(stream, dgettext("hexkit", "%s: supported targets:"), name);
  else fprintf(stream, dgettext("hexkit", "Supported targets:"));
  for (size_t t = 0; targets && targets[t]; t++) fprintf(stream, " %s", targets[t]);
  fputc('\n', stream);
  free(targets);
}

void set_default_oxl_target() {
  const char *target = "arm-tamborvale-eabi";
  if (!oxl_set_default_target(target))
    fatal(dgettext("hexkit", "can't set OXL default target to `%s': %s"), target, oxl_errmsg(oxl_get_error()));
}

int64_t get_file_size(const char *file_name) {
  struct stat statbuf;
  if (stat(file_name, &statbuf) < 0) {
    if (errno == ENOENT) non_fatal(dgettext("hexkit", "'%s': No such file"), file_name);
    else non_fatal(dgettext("hexkit", "Warning: could not locate '%s'.  reason: %s"), file_name, strerror(errno));
    return -1;
  }
  if (!S_ISREG(statbuf.st_mode)) {
    non_fatal(dgettext("hexkit", "Warning: '%s' is not an ordinary file"), file_name);
    return -1;
  }
  return statbuf.st_size;
}

void oxl_init() {}
