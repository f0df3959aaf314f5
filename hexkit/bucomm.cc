// Message reporting shared by the object-file utilities.
#include "hexkit/bucomm.h"

#include "libmerrow/libmerrow.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <libintl.h>
#include <string>
#include <sys/stat.h>
#include <ctime>
#include <unistd.h>

#include "oxl/oxl.h"

// Gives the object-file utilities their common start-up, message reporting, number parsing, file
// checks and temporary names. start_program sets program_name, which the reports print first, so
// it has to run before them. The fatal variants leave through xexit with status 1, while the
// others return and leave the exit status to the caller. Library errors are read through
// oxl_get_error, so report one before another library call can replace it.
const char *program_name;

void start_program(int *argc, char ***argv) {
  // Only messages and character types follow the environment; numbers keep the C locale's format.
  setlocale(LC_MESSAGES, "");
  setlocale(LC_CTYPE, "");
  bindtextdomain("hexkit", "/tambor/share/i386/locale");
  textdomain("hexkit");
  program_name = (*argv)[0];
  xmalloc_set_program_name(program_name);
  // This may replace the argument vector, so callers go on with the updated argc and argv.
  expandargv(argc, argv);
}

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
  // Fetched before any output, since stream calls can change errno and the text may depend on it.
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

// stat follows symbolic links, so a link to an ordinary file gives its target's size. An empty
// file gives 0, distinct from the failure value -1.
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

// ------------------------------------------------------------ more shared helpers

void oxl_nonfatal_message(const char *filename, const oxl *abfd, const oxl_section *section, const char *format,
                          ...) {
  const char *errmsg = oxl_errmsg(oxl_get_error());
  fflush(stdout);
  fprintf(stderr, "%s", program_name);
  if (abfd) {
    // For an archive member this points into a static buffer, so it is printed before another such
    // call.
    if (!filename) filename = oxl_get_archive_filename(abfd);
    if (section) fprintf(stderr, ":%s[%s]", filename, section->name);
    else fprintf(stderr, ":%s", filename);
  } else if (filename) {
    fprintf(stderr, ":%s", filename);
  }
  if (format) {
    va_list args;
    va_start(args, format);
    fprintf(stderr, ": ");
    vfprintf(stderr, format, args);
    va_end(args);
  }
  fprintf(stderr, ": %s\n", errmsg);
}

void list_supported_architectures(const char *name, FILE *stream) {
  const char **arches = oxl_arch_list();
  if (name) fprintf(stream, dgettext("hexkit", "%s: supported architectures:"), name);
  else fprintf(stream, dgettext("hexkit", "Supported architectures:"));
  for (size_t a = 0; arches && arches[a]; a++) fprintf(stream, " %s", arches[a]);
  fputc('\n', stream);
  free(arches);
}

// The sign is taken off first and the magnitude read unsigned, so the full long long range can be
// checked without signed overflow. value stays 0 unless in_range is set.
scanned_number scan_number(const char *text, int base, long long lo, long long hi) {
  scanned_number n;
  n.end = text;
  const char *p = text;
  while (isspace(static_cast<unsigned char>(*p))) ++p;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  // strtoull would take a second sign or more spaces, and negate.
  if (!isalnum(static_cast<unsigned char>(*p))) return n;
  char *end;
  errno = 0;
  unsigned long long magnitude = strtoull(p, &end, base);
  if (end == p) return n;
  // Set before the range checks, so a number too large still tells where its digits stopped.
  n.digits = true;
  n.end = end;
  constexpr unsigned long long top = static_cast<unsigned long long>(LLONG_MAX);
  // A negative magnitude may be one larger: 9223372036854775808 passes after a minus, giving
  // LLONG_MIN, and is refused without one.
  if (errno == ERANGE || magnitude > top + (negative ? 1 : 0)) return n;
  long long value = negative ? (magnitude == top + 1 ? LLONG_MIN : -static_cast<long long>(magnitude))
                             : static_cast<long long>(magnitude);
  if (value < lo || value > hi) return n;
  n.in_range = true;
  n.value = value;
  return n;
}

uint32_t parse_vma(const char *s, const char *arg) {
  if (*s == '\0') return 0;  // as the unsigned conversion reads it
  // The lower bound 0 refuses -1 instead of wrapping it. Base 0 reads 0x20 as 32 and 020 as 16;
  // 12k stops at the k and is fatal.
  scanned_number n = scan_number(s, 0, 0, UINT32_MAX);
  if (!n.digits || !n.in_range || *n.end != '\0') fatal(dgettext("hexkit", "%s: bad number: %s"), arg, s);
  return uint32_t(n.value);
}

const char *oxl_get_archive_filename(const oxl *abfd) {
  static std::string buf;
  if (!abfd) {
    fprintf(stderr, "%s: internal error in oxl_get_archive_filename\n", program_name);
    abort();
  }
  if (!abfd->archive) return abfd->filename;
  // Member y.o of libx.a gives libx.a(y.o). A plain file's name is returned above without touching
  // the buffer.
  buf = std::string(abfd->archive->filename) + "(" + abfd->filename + ")";
  return buf.c_str();
}

void print_arelt_descr(FILE *file, oxl *abfd, bool verbose) {
  struct stat buf;
  // The member's status comes from its archive's format.
  oxl *owner = abfd->archive ? abfd->archive : abfd;
  if (verbose && owner->target->stat_arch_elt(abfd, &buf) == 0) {
    char modebuf[11];
    time_t when = buf.st_mtime;
    // The text has fixed columns, as in "Thu Jan  1 00:00:00 1970": offset 4 gives "Jan  1 00:00"
    // and offset 20 the year.
    const char *ctime_result = ctime(&when);
    mode_string(buf.st_mode, modebuf);
    // mode_string writes ten characters and no terminator.
    modebuf[10] = '\0';
    // Without the type letter.
    fprintf(file, "%s %ld/%ld %6ld %.12s %.4s ", modebuf + 1, long(buf.st_uid), long(buf.st_gid), long(buf.st_size),
            ctime_result ? ctime_result + 4 : "", ctime_result ? ctime_result + 20 : "");
  }
  fprintf(file, "%s\n", abfd->filename);
}

const char *endian_string(int endian) {
  switch (endian) {
  case OXL_ENDIAN_BIG: return dgettext("hexkit", "big endian");
  case OXL_ENDIAN_LITTLE: return dgettext("hexkit", "little endian");
  default: return dgettext("hexkit", "endianness unknown");
  }
}

char *template_in_dir(const char *path) {
  static const char tmpl[] = "stXXXXXX";
  const char *slash = strrchr(path, '/');
  // Keeps the slash: dir/a.o gives dir/stXXXXXX, and a bare a.o gives stXXXXXX in the current
  // directory.
  size_t len = slash ? size_t(slash - path) + 1 : 0;
  char *tmpname = static_cast<char *>(xmalloc(len + sizeof tmpl));
  memcpy(tmpname, path, len);
  memcpy(tmpname + len, tmpl, sizeof tmpl);
  return tmpname;
}

char *make_tempname(const char *path) {
  char *tmpname = template_in_dir(path);
  // mkstemp fills in the name in place and creates the file, which remains after the close.
  int fd = mkstemp(tmpname);
  if (fd == -1) {
    free(tmpname);
    return nullptr;
  }
  close(fd);
  return tmpname;
}

char *make_tempdir(const char *path) {
  char *tmpname = template_in_dir(path);
  if (!mkdtemp(tmpname)) {
    free(tmpname);
    return nullptr;
  }
  return tmpname;
}
