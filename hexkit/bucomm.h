// Helpers shared by the object-file utilities: the program name that every
// message starts with, message reporting and the version text.
#ifndef HEXKIT_BUCOMM_H
#define HEXKIT_BUCOMM_H

#include <cstdarg>
#include <cstdint>
#include <cstdio>

// Set by each program's entry to its first argument before anything else.
extern const char *program_name;

// The address that the usage texts give for bug reports.
#define REPORT_BUGS_TO "<https://bugs.zuk-toolchain.org/hexkit>"

// Each program's first call: the message locale and catalogue, the program
// name that messages start with, and the arguments with response files
// ("@FILE") read in.
void start_program(int *argc, char ***argv);

// Each flushes standard output first, so that messages follow the output
// already written, then writes "PROGRAM: MESSAGE\n" on standard error.
void report(const char *format, va_list args);
void non_fatal(const char *format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void fatal(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Prints the version text of NAME and exits with status 0.
[[noreturn]] void print_version(const char *name);

// Reports of the object-file library's last error, with FILE when given:
// "PROGRAM: FILE: MESSAGE".  oxl_fatal then exits with status 1.
void oxl_nonfatal(const char *file);
[[noreturn]] void oxl_fatal(const char *file);
// "PROGRAM: Matching formats: A B ..." for a null-ended list.
void list_matching_formats(char **names);
// The object formats the library offers, after NAME's prefix when given.
void list_supported_targets(const char *name, FILE *stream);
// Makes the system's ARM format the library's default; fatal on failure.
void set_default_oxl_target();
// The size of an ordinary file, or -1 after a message.
int64_t get_file_size(const char *file_name);
// The library's start-up call.
void oxl_init();

// ---------------------------------------------------------------- more shared helpers

struct oxl;
struct oxl_section;

// "PROGRAM:FILE[SECTION]: MESSAGE: LIBRARY ERROR" (parts left out when not
// given; a missing file name comes from the open file).
void oxl_nonfatal_message(const char *filename, const oxl *abfd, const oxl_section *section, const char *format,
                          ...);
// The architecture names the library offers, after NAME's prefix when given.
void list_supported_architectures(const char *name, FILE *stream);
// A number in the base its prefix marks; fatal on trailing characters and
// on a number that an address cannot hold.
uint32_t parse_vma(const char *s, const char *arg);
// TEXT read as an optionally signed integer in BASE (0: by its prefix),
// as strtol reads it, but whole: a number outside LO..HI is not cut to
// fit, it is marked out of range.  END is where the digits stopped.
struct scanned_number {
  bool digits = false;    // some digits were read
  bool in_range = false;  // and their value lies within LO..HI
  long long value = 0;    // that value, when in range
  const char *end = nullptr;
};
scanned_number scan_number(const char *text, int base, long long lo, long long hi);
// The file's name, or "ARCHIVE(MEMBER)" for an archive member, in a buffer
// that the next call reuses.
const char *oxl_get_archive_filename(const oxl *abfd);
// An archive member's line of a verbose listing (mode, ids, size, time)
// or just its name.
void print_arelt_descr(FILE *file, oxl *abfd, bool verbose);
const char *endian_string(int endian);
// PATH's directory part followed by "stXXXXXX"; the caller frees it.
char *template_in_dir(const char *path);
// A new empty file or directory next to PATH; null on failure.
char *make_tempname(const char *path);
char *make_tempdir(const char *path);
// The ten characters of a long listing's mode column (no terminator).
void mode_string(unsigned long mode, char *buf);

#endif
