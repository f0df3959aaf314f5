// unmangle: prints the source form of mangled C++ (and Java and Ada) symbol
// names given as arguments, or copies standard input to standard output with
// every word that demangles replaced by its demangled form.
#include "hexkit/bucomm.h"
#include "libmerrow/demangle.h"
#include "libmerrow/libmerrow.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

int flags = DMGL_PARAMS | DMGL_ANSI | DMGL_VERBOSE;

bool strip_underscore = false;

const struct option long_options[] = {
    {"strip-underscore", no_argument, nullptr, '_'},
    {"format", required_argument, nullptr, 's'},
    {"help", no_argument, nullptr, 'h'},
    {"no-params", no_argument, nullptr, 'p'},
    {"no-strip-underscores", no_argument, nullptr, 'n'},
    {"no-verbose", no_argument, nullptr, 'i'},
    {"types", no_argument, nullptr, 't'},
    {"version", no_argument, nullptr, 'v'},
    {nullptr, no_argument, nullptr, 0}};

[[noreturn]] void usage(FILE *stream, int status) {
  fprintf(stream, "Usage: %s [options] [mangled names]\n", program_name);
  fprintf(stream,
          "Options are:\n"
          "  [-_|--strip-underscore]     Ignore first leading underscore%s\n",
          "");
  fprintf(stream, "  [-n|--no-strip-underscore]  Do not ignore a leading underscore%s\n",
          " (default)");
  fprintf(stream, "  [-p|--no-params]            Do not display function arguments\n"
                  "  [-i|--no-verbose]           Do not show implementation details (if any)\n"
                  "  [-t|--types]                Also attempt to demangle type encodings\n"
                  "  [-s|--format ");
  const char *sep = "{";
  for (const demangler_engine *d = libmerrow_demanglers; d->demangling_style_name; ++d) {
    fprintf(stream, "%s%s", sep, d->demangling_style_name);
    sep = ",";
  }
  fprintf(stream, "}]\n");
  fprintf(stream, "  [@<file>]                   Read extra options from <file>\n"
                  "  [-h|--help]                 Display this information\n"
                  "  [-v|--version]              Show the version information\n"
                  "Demangled names are displayed to stdout.\n"
                  "If a name cannot be demangled it is just echoed to stdout.\n"
                  "If no names are provided on the command line, stdin is read.\n");
  if (status == 0)
    fprintf(stream, "Report bugs to %s.\n", REPORT_BUGS_TO);
  exit(status);
}

// Output is gathered here and written in large blocks: the filter writes
// a few pieces for every word, each a stdio call otherwise.
char out_buf[1 << 16];
size_t out_used = 0;

// As stdio does, a failed write drops the rest.
void write_all(const char *p, size_t len) {
  while (len > 0) {
    ssize_t n = write(1, p, len);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return;
    p += n;
    len -= (size_t)n;
  }
}

void out_flush() {
  write_all(out_buf, out_used);
  out_used = 0;
}

void out_put(const void *data, size_t len) {
  if (len > sizeof out_buf - out_used) {
    out_flush();
    if (len > sizeof out_buf) {
      write_all((const char *)data, len);
      return;
    }
  }
  memcpy(out_buf + out_used, data, len);
  out_used += len;
}

void out_char(char c) {
  if (out_used == sizeof out_buf)
    out_flush();
  out_buf[out_used++] = c;
}

// The result of the last name, kept for the next one.
char *text_buf = nullptr;
size_t text_size = 0;

// MANGLED_NAME has LEN characters and a NUL after them.
void demangle_it(const char *mangled_name, size_t len) {
  // Assembler sources put "." or "$" in front of some names.
  size_t skip_first = 0;
  if (mangled_name[0] == '.' || mangled_name[0] == '$')
    ++skip_first;
  if (strip_underscore && mangled_name[skip_first] == '_')
    ++skip_first;
  const char *name = mangled_name + skip_first;
  // The styles that start with the v3 grammar take it into a buffer kept
  // from name to name; what it does not take goes on to the other styles
  // the usual way.
  int style = (flags & DMGL_STYLE_MASK) != 0 ? flags : (int)current_demangling_style;
  if ((style & (auto_demangling | zuk_v3_demangling)) != 0 &&
      current_demangling_style != no_demangling) {
    long n = cplus_demangle_v3_reuse(name, len - skip_first, flags | (style & DMGL_STYLE_MASK),
                                     &text_buf, &text_size);
    if (n >= 0) {
      if (mangled_name[0] == '.')
        out_char('.');
      out_put(text_buf, (size_t)n);
      return;
    }
    if ((style & zuk_v3_demangling) != 0) {
      out_put(mangled_name, len);
      return;
    }
  }
  char *result = cplus_demangle(name, flags);
  if (result == nullptr)
    out_put(mangled_name, len);
  else {
    if (mangled_name[0] == '.')
      out_char('.');
    out_put(result, strlen(result));
    free(result);
  }
}

// Word characters besides letters and digits, by style.
const char *symbol_alphabet() {
  switch (current_demangling_style) {
  case zuk_demangling:
  case lucid_demangling:
  case arm_demangling:
  case java_demangling:
  case edg_demangling:
  case kesh_demangling:
  case zuk_v3_demangling:
  case auto_demangling:
    return "_$.";
  case hp_demangling:
    return "_$.<>#,*&[]:(){}";
  default:
    return nullptr;
  }
}

// Standard input is read in blocks of our own, and words are found in the
// block itself rather than a character at a time.  Output is flushed
// whenever the input runs dry, so every line already read is on its way
// before the program waits for more, without a write per line.
bool read_block(unsigned char *buf, size_t size, size_t *len) {
  out_flush();
  ssize_t n;
  do
    n = read(0, buf, size);
  while (n < 0 && errno == EINTR);
  if (n <= 0)
    return false;
  *len = (size_t)n;
  return true;
}

// Finds where a run of word characters ends: letters, digits and the
// characters of the alphabet.  Where the alphabet is a few plain ASCII
// characters (the usual styles), sixteen bytes are looked at a time; the
// text must then have sixteen readable bytes past the character that stops
// the run.
struct word_scanner {
  bool is_word[256] = {};
  int wide_extra = -1; // how many alphabet characters the wide test checks; -1: none
  char extra[3] = {};

  explicit word_scanner(const char *alphabet) {
    for (int c = 0; c < 256; ++c)
      is_word[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    size_t n = 0;
    bool plain = true;
    for (const char *p = alphabet; *p; ++p) {
      is_word[(unsigned char)*p] = true;
      if ((unsigned char)*p >= 0x80)
        plain = false;
      if (n < sizeof extra)
        extra[n] = *p;
      ++n;
    }
#if defined(__SSE2__)
    if (plain && n <= sizeof extra)
      wide_extra = (int)n;
#endif
  }

  const unsigned char *end_of_word(const unsigned char *q) const {
#if defined(__SSE2__)
    if (wide_extra >= 0) {
      const __m128i case_bit = _mm_set1_epi8(0x20);
      const __m128i to_letters = _mm_set1_epi8((char)(128 - 'a'));
      const __m128i letters = _mm_set1_epi8((char)(-128 + 26));
      const __m128i to_digits = _mm_set1_epi8((char)(128 - '0'));
      const __m128i digits = _mm_set1_epi8((char)(-128 + 10));
      const __m128i e0 = _mm_set1_epi8(extra[0]);
      const __m128i e1 = _mm_set1_epi8(extra[1]);
      const __m128i e2 = _mm_set1_epi8(extra[2]);
      for (;;) {
        __m128i v = _mm_loadu_si128((const __m128i *)q);
        // Shifted so that the range starts at the lowest signed value, a
        // range test is one signed comparison.
        __m128i w = _mm_or_si128(
            _mm_cmplt_epi8(_mm_add_epi8(_mm_or_si128(v, case_bit), to_letters), letters),
            _mm_cmplt_epi8(_mm_add_epi8(v, to_digits), digits));
        // An unused slot holds NUL, which is never a word character anyway.
        w = _mm_or_si128(w, _mm_cmpeq_epi8(v, e0));
        w = _mm_or_si128(w, _mm_cmpeq_epi8(v, e1));
        w = _mm_or_si128(w, _mm_cmpeq_epi8(v, e2));
        unsigned stop = ~(unsigned)_mm_movemask_epi8(w) & 0xffffu;
        if (stop != 0)
          return q + __builtin_ctz(stop);
        q += 16;
      }
    }
#endif
    while (is_word[*q])
      ++q;
    return q;
  }
};

void filter(const char *alphabet) {
  const word_scanner scan(alphabet);
  const bool *is_word = scan.is_word;

  // A word holds at most 32766 characters; the character after a longer
  // run is copied as it is and a new word starts behind it.
  static char mbuffer[32767];
  const size_t word_max = sizeof mbuffer - 1;
  // A block, a NUL behind the input (no word goes on past it, so the scans
  // need not test for the end) and the sixteen bytes a wide scan may read.
  static unsigned char buf[(1 << 16) + 1 + 16];
  size_t wlen = 0; // characters of the current word, which may span blocks
  size_t len;
  while (read_block(buf, sizeof buf - 1 - 16, &len)) {
    unsigned char *p = buf, *end = buf + len;
    *end = '\0';
    while (p < end) {
      if (wlen > 0 || is_word[*p]) {
        unsigned char *q = p + (scan.end_of_word(p) - p);
        size_t room = word_max - wlen;
        if ((size_t)(q - p) > room)
          q = p + room;
        if (wlen == 0 && q < end) {
          // The whole word lies in the block: demangled where it is, with
          // a NUL put for a moment over the character after it.
          unsigned char after = *q;
          *q = '\0';
          demangle_it((const char *)p, (size_t)(q - p));
          *q = after;
          p = q;
          out_char((char)*p++);
          continue;
        }
        memcpy(mbuffer + wlen, p, (size_t)(q - p));
        wlen += (size_t)(q - p);
        p = q;
        if (p == end)
          break; // the word may go on in the next block
        mbuffer[wlen] = '\0';
        demangle_it(mbuffer, wlen);
        wlen = 0;
        out_char((char)*p++);
      } else {
        unsigned char *q = p;
        while (q < end && !is_word[*q])
          ++q;
        out_put(p, (size_t)(q - p));
        p = q;
      }
    }
  }
  if (wlen > 0) {
    mbuffer[wlen] = '\0';
    demangle_it(mbuffer, wlen);
  }
  out_flush();
}

} // namespace

// The argument vector after response files are expanded; it lives as long
// as the program.
char **unmangle_arguments;

int main(int argc, char **argv) {
  program_name = argv[0];
  xmalloc_set_program_name(program_name);
  expandargv(&argc, &argv);
  unmangle_arguments = argv;

  int c;
  while ((c = getopt_long(argc, argv, "_hinps:tv", long_options, nullptr)) != -1) {
    switch (c) {
    case '?':
      usage(stderr, 1);
    case 'h':
      usage(stdout, 0);
    case 'n':
      strip_underscore = false;
      break;
    case 'p':
      flags &= ~DMGL_PARAMS;
      break;
    case 't':
      flags |= DMGL_TYPES;
      break;
    case 'i':
      flags &= ~DMGL_VERBOSE;
      break;
    case 'v':
      print_version("unmangle");
    case '_':
      strip_underscore = true;
      break;
    case 's': {
      enum demangling_styles style = cplus_demangle_name_to_style(optarg);
      if (style == unknown_demangling) {
        fprintf(stderr, "%s: unknown demangling style `%s'\n", program_name, optarg);
        xexit(1);
      }
      cplus_demangle_set_style(style);
      break;
    }
    }
  }

  if (optind < argc) {
    for (; optind < argc; optind++) {
      demangle_it(argv[optind], strlen(argv[optind]));
      out_char('\n');
    }
    out_flush();
    return 0;
  }

  const char *alphabet = symbol_alphabet();
  if (alphabet == nullptr)
    fatal("Internal error: no symbol alphabet for current style");
  filter(alphabet);
  return 0;
}
