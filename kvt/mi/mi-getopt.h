// The option scanner of machine-interface commands.
#ifndef KVT_MI_MI_GETOPT_H
#define KVT_MI_MI_GETOPT_H

struct mi_opt {
  const char *name;
  int index;
  int arg_p;
};

// The index of the next option of ARGV from *OPTIND on, or -1 at the end of
// the options ("--" is skipped).  OPTARG receives the option's argument.
// Unknown options and missing arguments are errors named with PREFIX.
int mi_getopt(const char *prefix, int argc, char **argv, const mi_opt *opts, int *optind,
              char **optarg);
// 1 when ARGV holds no arguments at all.
int mi_valid_noargs(const char *prefix, int argc, char **argv);

#endif
