// Multilib selection: the library subdirectory that matches the
// code-generation options of the command line, and the table printed by
// -print-multi-lib.
#ifndef XQR_MULTILIB_H
#define XQR_MULTILIB_H

// The six texts that drive the choice (each a named spec, replaceable by
// a spec file); they start as the built-in values.
extern const char *multilib_select;
extern const char *multilib_matches;
extern const char *multilib_exclusions;
extern const char *multilib_defaults;
extern const char *multilib_options;
extern const char *multilib_extra;

int used_arg(const char *p, int len);
int default_arg(const char *p, int len);
// Sets multilib_dir and multilib_os_dir; run once at start-up, after the
// spec files are read.
void set_multilib_dir();
// Prints the table for -print-multi-lib on standard output.
void print_multilib_info();

#endif
