// tallix: annotated source listings from coverage notes and count files.
#include "xqr/tallix.h"

#include "libpqz/intl.h"
#include "libpqz/unlocked-io.h"
#include "libpqz/version.h"
#include "libmerrow/libmerrow.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <getopt.h>

namespace {

void fnotice(FILE *f, const char *format, ...) __attribute__((format(printf, 2, 3)));
void fnotice(FILE *f, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  std::vfprintf(f, _(format), ap);
  va_end(ap);
}

[[noreturn]] void print_usage(bool error_p) {
  FILE *file = error_p ? stderr : stdout;
  fnotice(file, "Usage: tallix [OPTION]... SOURCEFILE...\n\n");
  fnotice(file, "Print code coverage information.\n\n");
  fnotice(file, "  -h, --help                      Print this help, then exit\n");
  fnotice(file, "  -v, --version                   Print version number, then exit\n");
  fnotice(file, "  -a, --all-blocks                Show information for every basic block\n");
  fnotice(file, "  -b, --branch-probabilities      Include branch probabilities in output\n");
  fnotice(file, "  -c, --branch-counts             Given counts of branches taken\n"
                "                                    rather than percentages\n");
  fnotice(file, "  -n, --no-output                 Do not create an output file\n");
  fnotice(file, "  -l, --long-file-names           Use long output file names for included\n"
                "                                    source files\n");
  fnotice(file, "  -f, --function-summaries        Output summaries for each function\n");
  fnotice(file, "  -o, --object-directory DIR|FILE Search for object files in DIR or called FILE\n");
  fnotice(file, "  -p, --preserve-paths            Preserve all pathname components\n");
  fnotice(file, "  -u, --unconditional-branches    Show unconditional branch counts too\n");
  fnotice(file, "  -d, --display-progress          Display progress information\n");
  fnotice(file, "\nFor bug reporting instructions, please see:\n%s.\n", bug_report_url);
  std::exit(error_p ? 1 : 0);
}

[[noreturn]] void print_version() {
  fnotice(stdout, "tallix %s%s\n", pkgversion_string, version_string);
  std::fprintf(stdout, "Copyright %s 2010 The Tambor Project.\n", _("(C)"));
  fnotice(stdout, "This is free software; see the source for copying conditions.\n"
                  "There is NO warranty; not even for MERCHANTABILITY or \n"
                  "FITNESS FOR A PARTICULAR PURPOSE.\n\n");
  std::exit(0);
}

const struct option options[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'v'},
    {"all-blocks", no_argument, nullptr, 'a'},
    {"branch-probabilities", no_argument, nullptr, 'b'},
    {"branch-counts", no_argument, nullptr, 'c'},
    {"no-output", no_argument, nullptr, 'n'},
    {"long-file-names", no_argument, nullptr, 'l'},
    {"function-summaries", no_argument, nullptr, 'f'},
    {"preserve-paths", no_argument, nullptr, 'p'},
    {"object-directory", required_argument, nullptr, 'o'},
    {"object-file", required_argument, nullptr, 'o'},
    {"unconditional-branches", no_argument, nullptr, 'u'},
    {"display-progress", no_argument, nullptr, 'd'},
    {nullptr, 0, nullptr, 0},
};

} // namespace

int main(int argc, char **argv) {
  unlock_std_streams();
  xqr_init_libintl();
  expandargv(&argc, &argv);

  tallix::Tallix run;
  int opt;
  while ((opt = getopt_long(argc, argv, "abcdfhlno:puv", options, nullptr)) != -1) {
    switch (opt) {
    case 'a': run.opt.all_blocks = true; break;
    case 'b': run.opt.branches = true; break;
    case 'c': run.opt.counts = true; break;
    case 'd': run.opt.display_progress = true; break;
    case 'f': run.opt.function_summary = true; break;
    case 'h': print_usage(false);
    case 'l': run.opt.long_names = true; break;
    case 'n': run.opt.tallix_file = false; break;
    case 'o': run.opt.object_directory = optarg; break;
    case 'p': run.opt.preserve_paths = true; break;
    case 'u': run.opt.unconditional = true; break;
    case 'v': print_version();
    default: print_usage(true);
    }
  }

  int argno = optind;
  if (argno == argc)
    print_usage(true);
  int total = argc - argno;
  if (total > 1)
    run.multiple_files = true;
  for (; argno != argc; argno++) {
    if (run.opt.display_progress)
      std::printf("Processing file %d out of %d\n", argno - optind + 1, total);
    run.process_file(argv[argno]);
  }
  run.generate_results(run.multiple_files ? nullptr : argv[argc - 1]);
  // A file that could not be read or processed makes the run fail.
  return run.failed ? 1 : 0;
}
