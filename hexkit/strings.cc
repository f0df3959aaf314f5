// strings: the runs of printable characters in files: by default only in
// the loadable data sections of object files, else in the whole file, and
// in standard input when no file is named.
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <libintl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "hexkit/bucomm.h"
#include "hexkit/strings-scan.h"
#include "libmerrow/libmerrow.h"
#include "oxl/oxl.h"

#define _(s) dgettext("hexkit", s)

namespace {

strings_scanner::settings opts;
bool print_filenames = false;
bool datasection_only = true;
const char *target = nullptr;

const option long_options[] = {{"all", no_argument, nullptr, 'a'},
                               {"print-file-name", no_argument, nullptr, 'f'},
                               {"bytes", required_argument, nullptr, 'n'},
                               {"radix", required_argument, nullptr, 't'},
                               {"encoding", required_argument, nullptr, 'e'},
                               {"target", required_argument, nullptr, 'T'},
                               {"help", no_argument, nullptr, 'h'},
                               {"version", no_argument, nullptr, 'v'},
                               {nullptr, 0, nullptr, 0}};

[[noreturn]] void usage(FILE *stream, int status) {
  fprintf(stream, _("Usage: %s [option(s)] [file(s)]\n"), program_name);
  fprintf(stream, _(" Display printable strings in [file(s)] (stdin by default)\n"));
  fprintf(stream, _(" The options are:\n\
  -a - --all                Scan the entire file, not just the data section\n\
  -f --print-file-name      Print the name of the file before each string\n\
  -n --bytes=[number]       Locate & print any NUL-terminated sequence of at\n\
  -<number>                   least [number] characters (default 4).\n\
  -t --radix={o,d,x}        Print the location of the string in base 8, 10 or 16\n\
  -o                        An alias for --radix=o\n\
  -T --target=<OXLNAME>     Specify the binary file format\n\
  -e --encoding={s,S,b,l,B,L} Select character size and endianness:\n\
                            s = 7-bit, S = 8-bit, {b,l} = 16-bit, {B,L} = 32-bit\n\
  @<file>                   Read options from <file>\n\
  -h --help                 Display this information\n\
  -v -V --version           Print the program's version number\n"));
  list_supported_targets(program_name, stream);
  if (status == 0) fprintf(stream, _("Report bugs to %s\n"), REPORT_BUGS_TO);
  xexit(status);
}

// The text of the last minimum length given when int cannot hold it: it
// is refused after all options, as any other minimum below 1 is.
const char *min_out_of_range = nullptr;

void set_string_min(const char *s) {
  scanned_number n = scan_number(s, 0, INT_MIN, INT_MAX);
  if (!n.digits || *n.end != '\0') fatal(_("invalid integer argument %s"), s);
  min_out_of_range = n.in_range ? nullptr : s;
  opts.string_min = int(n.value);
}

strings_scanner::settings settings_for(const char *filename) {
  strings_scanner::settings s = opts;
  s.filename = print_filenames ? filename : nullptr;
  return s;
}

// Scans the stream from its current position; offsets start at 0.  False
// when reading failed (a directory opens as a stream but cannot be read).
bool scan_stream(FILE *stream, const char *filename) {
  strings_scanner scanner(settings_for(filename), stdout);
  scanner.begin(0);
  // Reads of a size that stays in the processor's cache, so the scanner
  // finds the bytes where the kernel copied them; straight from the
  // descriptor, as the stream has buffered nothing.
  constexpr size_t block = size_t(64) << 10;
  std::unique_ptr<uint8_t[]> buf(new uint8_t[block]);
  const int fd = fileno(stream);
  for (;;) {
    ssize_t n = read(fd, buf.get(), block);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int saved = errno;  // for the caller's message
      scanner.end();
      errno = saved;
      return n == 0;
    }
    scanner.feed(buf.get(), size_t(n));
  }
}

void report_errno(const char *file) {
  fflush(stdout);
  fprintf(stderr, "%s: ", program_name);
  perror(file);
}

// The loadable data sections of an object file; false when the file is
// not an object file the library can read or no section was scanned.
bool strings_object_file(const char *file) {
  oxl *abfd = oxl_openr(file, target);
  if (!abfd) return false;
  if (!oxl_check_format(abfd, oxl_object)) {
    oxl_close(abfd);
    return false;
  }
  bool got_a_section = false;
  struct stat st;
  bool have_size = oxl_stat(abfd, &st) == 0;
  strings_scanner scanner(settings_for(file), stdout);
  for (oxl_section *sec = abfd->sections; sec; sec = sec->next) {
    const uint32_t want = SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS;
    if ((sec->flags & want) != want || sec->size == 0 || !have_size || int64_t(sec->size) >= int64_t(st.st_size))
      continue;
    const uint8_t *data = nullptr;
    oxl_size_type size = 0;
    std::unique_ptr<uint8_t[]> copy;
    if (!oxl_section_view(abfd, sec, &data, &size) || size != sec->size) {
      copy.reset(new uint8_t[sec->size]);
      if (!oxl_get_section_contents(abfd, sec, copy.get(), 0, sec->size)) continue;
      data = copy.get();
      size = sec->size;
    }
    got_a_section = true;
    scanner.begin(sec->file_position);
    scanner.feed(data, size);
    scanner.end();
  }
  if (!oxl_close(abfd)) {
    oxl_nonfatal(file);
    return false;
  }
  return got_a_section;
}

// False when the file could not be read.
bool strings_file(const char *file) {
  struct stat st;
  if (stat(file, &st) < 0) {
    if (errno == ENOENT) non_fatal(_("'%s': No such file"), file);
    else non_fatal(_("Warning: could not locate '%s'.  reason: %s"), file, strerror(errno));
    return false;
  }
  if (datasection_only && strings_object_file(file)) return true;
  FILE *stream = fopen(file, "r");
  if (!stream) {
    report_errno(file);
    return false;
  }
  bool ok = scan_stream(stream, file);
  if (!ok) report_errno(file);
  if (fclose(stream) == EOF) {
    if (ok) report_errno(file);
    return false;
  }
  return ok;
}

} // namespace

// The argument vector after response files are expanded; it lives as long
// as the program.
char **strings_arguments;

int main(int argc, char **argv) {
  start_program(&argc, &argv);
  strings_arguments = argv;

  int numeric_opt = 0;
  int optc;
  while ((optc = getopt_long(argc, argv, "afhHn:ot:e:T:Vv0123456789", long_options, nullptr)) != EOF) {
    switch (optc) {
    case 'a': datasection_only = false; break;
    case 'f': print_filenames = true; break;
    case 'H':
    case 'h': usage(stdout, 0);
    case 'n': set_string_min(optarg); break;
    case 'o': opts.address_radix = 8; break;
    case 't':
      if (optarg[1] != '\0') usage(stderr, 1);
      switch (optarg[0]) {
      case 'o': opts.address_radix = 8; break;
      case 'd': opts.address_radix = 10; break;
      case 'x': opts.address_radix = 16; break;
      default: usage(stderr, 1);
      }
      break;
    case 'T': target = optarg; break;
    case 'e':
      if (optarg[1] != '\0') usage(stderr, 1);
      opts.encoding = optarg[0];
      break;
    case 'V':
    case 'v': print_version("strings");
    case '?': usage(stderr, 1);
    default: numeric_opt = optind; break;
    }
  }
  // A digit option: the argument that holds it, after its "-".
  if (numeric_opt != 0) set_string_min(argv[numeric_opt - 1] + 1);
  if (min_out_of_range) fatal(_("invalid minimum string length %s"), min_out_of_range);
  if (opts.string_min < 1) fatal(_("invalid minimum string length %d"), opts.string_min);
  if (!strchr("sSblBL", opts.encoding) || opts.encoding == '\0') usage(stderr, 1);

  oxl_init();
  set_default_oxl_target();

  if (optind >= argc) {
    datasection_only = false;
    scan_stream(stdin, "{standard input}");
    return 0;
  }
  bool files_given = false;
  int exit_status = 0;
  for (; optind < argc; ++optind) {
    if (strcmp(argv[optind], "-") == 0) {
      datasection_only = false;
      continue;
    }
    files_given = true;
    if (!strings_file(argv[optind])) exit_status = 1;
  }
  if (!files_given) usage(stderr, 1);
  return exit_status;
}
