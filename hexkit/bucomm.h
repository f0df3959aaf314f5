// Helpers shared by the object-file utilities: the program name that every
// message starts with, message reporting and the version text.
#ifndef HEXKIT_BUCOMM_H
#define HEXKIT_BUCOMM_H

#include <cstdarg>

// Set by each program's entry to its first argument before anything else.
extern const char *program_name;

// The address that the usage texts give for bug reports.
#define REPORT_BUGS_TO "<https://bugs.zuk-toolchain.org/hexkit>"

// Each flushes standard output first, so that messages follow the output
// already written, then writes "PROGRAM: MESSAGE\n" on standard error.
void report(const char *format, va_list args);
void non_fatal(const char *format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void fatal(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Prints the version text of NAME and exits with status 0.
[[noreturn]] void print_version(const char *name);

#endif
