// size: the section sizes of object files, executables, archives and core
// files, in the Berkeley layout (one line per file) or the System V layout
// (one block per file).
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <libintl.h>

#include "hexkit/bucomm.h"
#include "libmerrow/libmerrow.h"
#include "oxl/oxl.h"

#define _(s) dgettext("hexkit", s)

namespace {

enum radix_type { decimal, octal, hex };

bool berkeley_format = true;
radix_type radix = decimal;
int show_version = 0;
int show_help = 0;
int show_totals = 0;
int show_common = 0;
int return_code = 0;
const char *target = nullptr;

unsigned long common_size;
unsigned long textsize, datasize, bsssize;
unsigned long total_textsize, total_datasize, total_bsssize;
int files_seen = 0;

[[noreturn]] void usage(FILE *stream, int status) {
  fprintf(stream, _("Usage: %s [option(s)] [file(s)]\n"), program_name);
  fprintf(stream, _(" Displays the sizes of sections inside binary files\n"));
  fprintf(stream, _(" If no input file(s) are specified, a.out is assumed\n"));
  fprintf(stream, _(" The options are:\n\
  -A|-B     --format={sysv|berkeley}  Select output style (default is %s)\n\
  -o|-d|-x  --radix={8|10|16}         Display numbers in octal, decimal or hex\n\
  -t        --totals                  Display the total sizes (Berkeley only)\n\
            --common                  Display total size for *COM* syms\n\
            --target=<oxlname>        Set the binary file format\n\
            @<file>                   Read options from <file>\n\
  -h        --help                    Display this information\n\
  -v        --version                 Display the program's version\n\
\n"),
          "berkeley");
  list_supported_targets(program_name, stream);
  if (status == 0) fprintf(stream, _("Report bugs to %s\n"), REPORT_BUGS_TO);
  xexit(status);
}

const option long_options[] = {
    {"common", no_argument, &show_common, 1},  {"format", required_argument, nullptr, 200},
    {"radix", required_argument, nullptr, 201}, {"target", required_argument, nullptr, 202},
    {"totals", no_argument, &show_totals, 1},  {"version", no_argument, &show_version, 1},
    {"help", no_argument, &show_help, 1},      {nullptr, no_argument, nullptr, 0}};

// The text of a number in the chosen radix.
int format_number(char *buffer, size_t size, unsigned long num) {
  const char *fmt = radix == decimal ? "%lu" : radix == octal ? "0%lo" : "0x%lx";
  return snprintf(buffer, size, fmt, num);
}

void rprint_number(int width, unsigned long num) {
  char buffer[40];
  format_number(buffer, sizeof buffer, num);
  printf("%*s", width, buffer);
}

void calculate_common_size(oxl *abfd) {
  common_size = 0;
  if ((abfd->flags & HAS_SYMBOLS) == 0 || (abfd->flags & (EXECUTABLE | DYNAMIC)) != 0) return;
  long storage = oxl_get_symtab_upper_bound(abfd);
  if (storage < 0) oxl_fatal(abfd->filename);
  oxl_symbol **syms = static_cast<oxl_symbol **>(xmalloc(size_t(storage) + sizeof(oxl_symbol *)));
  long symcount = oxl_canonicalize_symtab(abfd, syms);
  if (symcount < 0) oxl_fatal(abfd->filename);
  for (long i = 0; i < symcount; i++) {
    oxl_symbol *sym = syms[i];
    if (oxl_is_com_section(sym->section) && (sym->flags & SYM_SECTION_SYM) == 0) common_size += sym->value;
  }
  free(syms);
}

// ------------------------------------------------------------ Berkeley

// A Berkeley row up to its name: the three sizes, then their sum in the
// radix and in hex.  A file's row and the totals' row share it.
void print_berkeley_sizes(unsigned long text, unsigned long data, unsigned long bss) {
  rprint_number(7, text);
  putchar('\t');
  rprint_number(7, data);
  putchar('\t');
  rprint_number(7, bss);
  unsigned long total = text + data + bss;
  printf(radix == octal ? "\t%7lo\t%7lx\t" : "\t%7lu\t%7lx\t", total, total);
}

void print_berkeley_format(oxl *abfd) {
  textsize = datasize = bsssize = 0;
  for (oxl_section *sec = abfd->sections; sec; sec = sec->next) {
    if (!(sec->flags & SEC_ALLOC)) continue;
    if (sec->flags & (SEC_CODE | SEC_READONLY)) textsize += sec->size;
    else if (sec->flags & SEC_HAS_CONTENTS) datasize += sec->size;
    else bsssize += sec->size;
  }
  bsssize += common_size;
  if (files_seen++ == 0)
    puts(radix == octal ? "   text\t   data\t    bss\t    oct\t    hex\tfilename"
                        : "   text\t   data\t    bss\t    dec\t    hex\tfilename");
  if (show_totals) {
    total_textsize += textsize;
    total_datasize += datasize;
    total_bsssize += bsssize;
  }
  print_berkeley_sizes(textsize, datasize, bsssize);
  fputs(abfd->filename, stdout);
  if (abfd->archive) printf(" (ex %s)", abfd->archive->filename);
}

// ------------------------------------------------------------ System V

int svi_namelen, svi_vmalen, svi_sizelen;
unsigned long svi_total, svi_maxvma;

bool listed(const oxl_section *sec) {
  return !oxl_is_abs_section(sec) && !oxl_is_com_section(sec) && !oxl_is_und_section(sec);
}

void print_sysv_format(oxl *abfd) {
  svi_namelen = 0;
  svi_total = 0;
  svi_maxvma = 0;
  for (oxl_section *sec = abfd->sections; sec; sec = sec->next) {
    if (!listed(sec)) continue;
    int namelen = int(strlen(sec->name));
    if (namelen > svi_namelen) svi_namelen = namelen;
    svi_total += sec->size;
    if (sec->vma > svi_maxvma) svi_maxvma = sec->vma;
  }
  if (show_common) {
    if (svi_namelen < 5) svi_namelen = 5;
    svi_total += common_size;
  }
  char buffer[40];
  svi_vmalen = format_number(buffer, sizeof buffer, svi_maxvma);
  svi_sizelen = format_number(buffer, sizeof buffer, svi_total);
  if (svi_vmalen < 4) svi_vmalen = 4;
  if (svi_sizelen < 4) svi_sizelen = 4;
  svi_total = 0;
  printf("%s  ", abfd->filename);
  if (abfd->archive) printf(" (ex %s)", abfd->archive->filename);
  printf(":\n%-*s   %*s   %*s\n", svi_namelen, "section", svi_sizelen, "size", svi_vmalen, "addr");
  for (oxl_section *sec = abfd->sections; sec; sec = sec->next) {
    if (!listed(sec)) continue;
    svi_total += sec->size;
    printf("%-*s   ", svi_namelen, sec->name);
    rprint_number(svi_sizelen, sec->size);
    printf("   ");
    rprint_number(svi_vmalen, sec->vma);
    printf("\n");
  }
  if (show_common) {
    svi_total += common_size;
    printf("%-*s   ", svi_namelen, "*COM*");
    rprint_number(svi_sizelen, common_size);
    printf("   ");
    rprint_number(svi_vmalen, 0);
    printf("\n");
  }
  printf("%-*s   ", svi_namelen, "Total");
  rprint_number(svi_sizelen, svi_total);
  printf("\n\n");
}

void print_sizes(oxl *file) {
  if (show_common) calculate_common_size(file);
  if (berkeley_format) print_berkeley_format(file);
  else print_sysv_format(file);
}

// ------------------------------------------------------------ files

void display_oxl(oxl *abfd) {
  if (oxl_check_format(abfd, oxl_archive)) return;  // an archive inside an archive
  char **matching;
  if (oxl_check_format_matches(abfd, oxl_object, &matching)) {
    print_sizes(abfd);
    printf("\n");
    return;
  }
  if (oxl_get_error() == oxl_error_file_ambiguously_recognized) {
    oxl_nonfatal(abfd->filename);
    list_matching_formats(matching);
    free(matching);
    return_code = 3;
    return;
  }
  if (oxl_check_format_matches(abfd, oxl_core, &matching)) {
    print_sizes(abfd);
    fputs(" (core file", stdout);
    const char *core_cmd = oxl_core_file_failing_command(abfd);
    if (core_cmd) printf(" invoked as %s", core_cmd);
    puts(")\n");
    return;
  }
  oxl_nonfatal(abfd->filename);
  if (oxl_get_error() == oxl_error_file_ambiguously_recognized) {
    list_matching_formats(matching);
    free(matching);
  }
  return_code = 3;
}

void display_archive(oxl *file) {
  oxl *last_arfile = nullptr;
  for (;;) {
    oxl_set_error(oxl_error_no_error);
    oxl *arfile = oxl_openr_next_archived_file(file, last_arfile);
    if (!arfile) {
      if (oxl_get_error() != oxl_error_no_more_archived_files) {
        oxl_nonfatal(file->filename);
        return_code = 2;
      }
      break;
    }
    display_oxl(arfile);
    if (last_arfile && !oxl_close(last_arfile)) {
      oxl_nonfatal(last_arfile->filename);
      return_code = 1;
    }
    last_arfile = arfile;
  }
  if (last_arfile && !oxl_close(last_arfile)) {
    oxl_nonfatal(file->filename);
    return_code = 1;
  }
}

void display_file(const char *filename) {
  if (get_file_size(filename) < 1) {
    return_code = 1;
    return;
  }
  oxl *file = oxl_openr(filename, target);
  if (!file) {
    oxl_nonfatal(filename);
    return_code = 1;
    return;
  }
  if (oxl_check_format(file, oxl_archive)) display_archive(file);
  else display_oxl(file);
  if (!oxl_close(file)) {
    oxl_nonfatal(filename);
    return_code = 1;
  }
}

} // namespace

// The argument vector after response files are expanded; it lives as long
// as the program.
char **size_arguments;

int main(int argc, char **argv) {
  start_program(&argc, &argv);
  size_arguments = argv;
  oxl_init();
  set_default_oxl_target();

  int c;
  while ((c = getopt_long(argc, argv, "ABHhVvdfotx", long_options, nullptr)) != EOF) {
    switch (c) {
    case 200:
      switch (*optarg) {
      case 'B':
      case 'b': berkeley_format = true; break;
      case 'S':
      case 's': berkeley_format = false; break;
      default:
        non_fatal(_("invalid argument to --format: %s"), optarg);
        usage(stderr, 1);
      }
      break;
    case 202: target = optarg; break;
    case 201:
      // Read as atoi reads it, but a number int cannot hold is no radix
      // rather than its low bits.
      switch (scan_number(optarg, 10, INT_MIN, INT_MAX).value) {
      case 10: radix = decimal; break;
      case 8: radix = octal; break;
      case 16: radix = hex; break;
      default:
        non_fatal(_("Invalid radix: %s\n"), optarg);
        usage(stderr, 1);
      }
      break;
    case 'A': berkeley_format = false; break;
    case 'B': berkeley_format = true; break;
    case 'v':
    case 'V': show_version = 1; break;
    case 'd': radix = decimal; break;
    case 'x': radix = hex; break;
    case 'o': radix = octal; break;
    case 't': show_totals = 1; break;
    case 'f': break;  // accepted for compatibility, ignored
    case 'h':
    case 'H':
    case '?': usage(stderr, 1);
    case 0: break;
    }
  }
  if (show_version) print_version("size");
  if (show_help) usage(stdout, 0);

  if (optind == argc) display_file("a.out");
  else
    for (; optind < argc;) display_file(argv[optind++]);

  if (show_totals && berkeley_format) {
    print_berkeley_sizes(total_textsize, total_datasize, total_bsssize);
    fputs("(TOTALS)\n", stdout);
  }
  return return_code;
}
