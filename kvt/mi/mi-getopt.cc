// The option scanner of machine-interface commands.
#include "kvt/mi/mi-getopt.h"

#include "kvt/defs.h"

// Scans one option per call against a table ended by a null name, comparing names whole and
// without the leading dash. The caller's index moves past what was consumed, so repeated calls
// walk the arguments: with {"-f", "x", "y"} and an option f that takes an argument, the first call
// yields "x" and index 2, and the next returns -1 there.
int mi_getopt(const char *prefix, int argc, char **argv, const mi_opt *opts, int *optind,
              char **optarg) {
  if (*optind > argc || *optind < 0)
    internal_error(__FILE__, __LINE__, _("mi_getopt_long: optind out of bounds"));
  if (*optind == argc)
    return -1;
  char *arg = argv[*optind];
  if (strcmp(arg, "--") == 0) {
    *optind += 1;
    *optarg = nullptr;
    return -1;
  }
  if (arg[0] != '-') {
    *optarg = nullptr;
    return -1;
  }
  for (const mi_opt *opt = opts; opt->name != nullptr; opt++) {
    if (strcmp(opt->name, arg + 1) != 0)
      continue;
    if (opt->arg_p) {
      if (*optind + 1 >= argc)
        error(_("%s: Option %s requires an argument"), prefix, arg);
      *optarg = argv[*optind + 1];
      *optind += 2;
      return opt->index;
    }
    *optarg = nullptr;
    *optind += 1;
    return opt->index;
  }
  error(_("%s: Unknown option ``%s''"), prefix, arg + 1);
}

// With an empty table a leading option raises an error instead of giving 0; a plain word gives 0,
// and a lone "--" still counts as no arguments.
int mi_valid_noargs(const char *prefix, int argc, char **argv) {
  static const mi_opt no_opts[] = {{nullptr, 0, 0}};
  int optind = 0;
  char *optarg;
  if (mi_getopt(prefix, argc, argv, no_opts, &optind, &optarg) == -1 && optind == argc)
    return 1;
  return 0;
}
