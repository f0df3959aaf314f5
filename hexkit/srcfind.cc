// srcfind: translates code addresses of an executable or object file into
// source file names and line numbers, optionally with function names and the
// chain of functions the code was inlined into.  Addresses come from the
// command line or, when there are none, one per line from standard input.
#include "hexkit/bucomm.h"
#include "libmerrow/demangle.h"
#include "libmerrow/libmerrow.h"
#include "oxl/oxl.h"

#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <libintl.h>
#include <unistd.h>
#include <cerrno>

#define _(s) dgettext("hexkit", s)

namespace {

bool unwind_inlines;
bool with_addresses;
bool with_functions;
bool do_demangle;
bool pretty_print;
bool base_names;

oxl_symbol **syms;

const struct option long_options[] = {
    {"addresses", no_argument, nullptr, 'a'},
    {"basenames", no_argument, nullptr, 's'},
    {"demangle", optional_argument, nullptr, 'C'},
    {"exe", required_argument, nullptr, 'e'},
    {"functions", no_argument, nullptr, 'f'},
    {"inlines", no_argument, nullptr, 'i'},
    {"pretty-print", no_argument, nullptr, 'p'},
    {"section", required_argument, nullptr, 'j'},
    {"target", required_argument, nullptr, 'b'},
    {"help", no_argument, nullptr, 'H'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, no_argument, nullptr, 0}};

[[noreturn]] void usage(FILE *stream, int status) {
  fprintf(stream, _("Usage: %s [option(s)] [addr(s)]\n"), program_name);
  fprintf(stream, _(" Convert addresses into line number/file name pairs.\n"));
  fprintf(stream, _(" If no addresses are specified on the command line, they will be read from stdin\n"));
  fprintf(stream, _(" The options are:\n"
                    "  @<file>                Read options from <file>\n"
                    "  -a --addresses         Show addresses\n"
                    "  -b --target=<oxlname>  Set the binary file format\n"
                    "  -e --exe=<executable>  Set the input file name (default is a.out)\n"
                    "  -i --inlines           Unwind inlined functions\n"
                    "  -j --section=<name>    Read section-relative offsets instead of addresses\n"
                    "  -p --pretty-print      Make the output easier to read for humans\n"
                    "  -s --basenames         Strip directory names\n"
                    "  -f --functions         Show function names\n"
                    "  -C --demangle[=style]  Demangle function names\n"
                    "  -h --help              Display this information\n"
                    "  -v --version           Display the program's version\n"
                    "\n"));
  list_supported_targets(program_name, stream);
  if (status == 0) fprintf(stream, _("Report bugs to %s\n"), REPORT_BUGS_TO);
  exit(status);
}

// Reads the symbol table when the file has one.
void slurp_symtab(oxl *abfd) {
  if ((abfd->flags & HAS_SYMBOLS) == 0) return;
  long storage = oxl_get_symtab_upper_bound(abfd);
  bool dynamic = false;
  if (storage == 0) {
    storage = oxl_get_dynamic_symtab_upper_bound(abfd);
    dynamic = true;
  }
  if (storage < 0) oxl_fatal(abfd->filename);
  syms = static_cast<oxl_symbol **>(xmalloc(size_t(storage)));
  long symcount = dynamic ? oxl_canonicalize_dynamic_symtab(abfd, syms) : oxl_canonicalize_symtab(abfd, syms);
  if (symcount < 0) oxl_fatal(abfd->filename);
}

struct lookup {
  oxl_vma pc = 0;
  bool found = false;
  const char *filename = nullptr;
  const char *functionname = nullptr;
  unsigned int line = 0;
};

void find_in_section(oxl *abfd, oxl_section *section, lookup *l, bool relative) {
  if (l->found || (section->flags & SEC_ALLOC) == 0) return;
  oxl_vma vma = relative ? 0 : section->vma;
  if (l->pc < vma) return;
  if (l->pc >= vma + section->size) return;
  l->found = oxl_find_nearest_line(abfd, section, syms, l->pc - vma, &l->filename, &l->functionname, &l->line);
}

// Answers are written without format parsing: with addresses streaming
// in, printf was a large part of the time per address.
void put(const char *s) { fputs_unlocked(s, stdout); }

void print_frame(const char *filename, const char *functionname, unsigned int line) {
  if (with_functions) {
    const char *name = functionname;
    char *alloc = nullptr;
    if (!name || !*name) name = "??";
    else if (do_demangle && (alloc = oxl_demangle(nullptr, name, DMGL_PARAMS | DMGL_ANSI)) != nullptr)
      name = alloc;
    put(name);
    put(pretty_print ? _(" at ") : "\n");
    free(alloc);
  }
  if (base_names && filename) {
    const char *h = strrchr(filename, '/');
    if (h) filename = h + 1;
  }
  put(filename ? filename : "??");
  char digits[16], *p = digits + sizeof digits;
  *--p = '\0';
  *--p = '\n';
  do *--p = char('0' + line % 10);
  while ((line /= 10) != 0);
  *--p = ':';
  put(p);
}

// Standard input read in blocks, handed out as lines of at most 99
// characters (a longer line comes in pieces, as fgets would give it).
// Answers are flushed before every read that may wait, so a program that
// feeds addresses one at a time and waits gets each answer at once, while
// addresses already buffered cost no write each.
struct line_reader {
  char buf[65536];
  size_t pos = 0, end = 0;
  bool eof = false;
  bool fill() {
    if (eof) return false;
    fflush(stdout);
    ssize_t n;
    do n = read(0, buf, sizeof buf);
    while (n < 0 && errno == EINTR);
    if (n <= 0) {
      eof = true;
      return false;
    }
    pos = 0;
    end = size_t(n);
    return true;
  }
  // Copies the next line (with its newline) into OUT (100 bytes).
  bool next(char *out) {
    size_t len = 0;
    for (;;) {
      if (pos == end && !fill()) break;
      char c = buf[pos++];
      out[len++] = c;
      if (c == '\n' || len == 99) break;
    }
    out[len] = '\0';
    return len > 0;
  }
  bool buffered() const { return pos < end; }
};

void translate_addresses(oxl *abfd, oxl_section *section, char **addr, int naddr) {
  bool read_stdin = naddr == 0;
  static line_reader input;
  for (;;) {
    char addr_hex[100];
    const char *text;
    if (read_stdin) {
      if (!input.next(addr_hex)) break;
      text = addr_hex;
    } else {
      if (naddr <= 0) break;
      --naddr;
      text = *addr++;
    }
    lookup l;
    // The unsigned conversion in full: an address that 32 bits cannot hold
    // lies in no section, rather than at its low bits.
    errno = 0;
    unsigned long long wide = strtoull(text, nullptr, 16);
    const bool fits = errno != ERANGE && wide <= UINT32_MAX;
    l.pc = oxl_vma(wide);

    if (with_addresses) {
      put("0x");
      if (fits) oxl_fprintf_vma(abfd, stdout, l.pc);
      else printf("%08llx", wide);
      put(pretty_print ? ": " : "\n");
    }

    if (fits && section) {
      find_in_section(abfd, section, &l, true);
    } else if (fits) {
      for (oxl_section *s = abfd->sections; s && !l.found; s = s->next) find_in_section(abfd, s, &l, false);
    }

    if (!l.found) {
      if (with_functions) put("??\n");
      put("??:0\n");
    } else {
      const char *filename = l.filename, *functionname = l.functionname;
      unsigned int line = l.line;
      for (;;) {
        print_frame(filename, functionname, line);
        if (!unwind_inlines) break;
        if (!oxl_find_inliner_info(abfd, &filename, &functionname, &line)) break;
        if (pretty_print) put(_(" (inlined by) "));
      }
    }
    if (!read_stdin || !input.buffered()) fflush(stdout);
  }
}

int process_file(const char *file_name, const char *section_name, const char *target, char **addr, int naddr) {
  if (get_file_size(file_name) < 1) return 1;
  oxl *abfd = oxl_openr(file_name, target);
  if (abfd == nullptr) oxl_fatal(file_name);
  abfd->flags |= DECOMPRESS;
  if (oxl_check_format(abfd, oxl_archive)) fatal(_("%s: cannot get addresses from archive"), file_name);
  char **matching;
  if (!oxl_check_format_matches(abfd, oxl_object, &matching)) {
    oxl_nonfatal(file_name);
    if (oxl_get_error() == oxl_error_file_ambiguously_recognized) {
      list_matching_formats(matching);
      free(matching);
    }
    return 1;
  }
  oxl_section *section = nullptr;
  if (section_name) {
    section = oxl_get_section_by_name(abfd, section_name);
    if (section == nullptr) fatal(_("%s: cannot find section %s"), file_name, section_name);
  }
  slurp_symtab(abfd);
  translate_addresses(abfd, section, addr, naddr);
  free(syms);
  syms = nullptr;
  oxl_close(abfd);
  return 0;
}

} // namespace

// The argument vector after response files are expanded; it lives as long
// as the program.
char **srcfind_arguments;

int main(int argc, char **argv) {
  start_program(&argc, &argv);
  srcfind_arguments = argv;
  oxl_init();
  set_default_oxl_target();

  const char *file_name = nullptr, *section_name = nullptr, *target = nullptr;
  int c;
  while ((c = getopt_long(argc, argv, "ab:Ce:sfHhij:pVv", long_options, nullptr)) != EOF) {
    switch (c) {
    case 0: break;
    case 'a': with_addresses = true; break;
    case 'b': target = optarg; break;
    case 'C':
      do_demangle = true;
      if (optarg != nullptr) {
        enum demangling_styles style = cplus_demangle_name_to_style(optarg);
        if (style == unknown_demangling) fatal(_("unknown demangling style `%s'"), optarg);
        cplus_demangle_set_style(style);
      }
      break;
    case 'e': file_name = optarg; break;
    case 's': base_names = true; break;
    case 'f': with_functions = true; break;
    case 'p': pretty_print = true; break;
    case 'v': case 'V': print_version("srcfind");
    case 'h': case 'H': usage(stdout, 0);
    case 'i': unwind_inlines = true; break;
    case 'j': section_name = optarg; break;
    default: usage(stderr, 1);
    }
  }
  if (file_name == nullptr) file_name = "a.out";
  return process_file(file_name, section_name, target, argv + optind, argc - optind);
}
