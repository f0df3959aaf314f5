// Running the command lines that specs build: the argument vector, child
// processes through the process-execution library, -v and -### output,
// timings, and the two queues of files to delete.
#ifndef XQR_EXECUTE_H
#define XQR_EXECUTE_H

#include "libpqz/vec.h"

#include <cstdio>

typedef const char *const_char_p;

// The current command line; "|" separates the commands of a pipeline.
extern VEC<const_char_p> *argbuf;
extern int execution_count;
extern int greatest_status;
extern int signal_count;
extern const char *temp_filename;

// Driver settings this module reads (set by option handling).
extern int verbose_only_flag;     // -###
extern int print_help_list;       // --help
extern int save_temps_flag;       // -save-temps
extern FILE *report_times_to_file; // -time=FILE, open for appending
extern int processing_spec_function; // depth of spec-function calls

void alloc_args();
void clear_args();
void store_arg(const char *arg, int delete_always, int delete_failure);
void record_temp_file(const char *filename, int always_delete, int fail_delete);
void delete_if_ordinary(const char *name);
void delete_failure_queue();
void clear_failure_queue();
void delete_temp_files();
void perror_with_name(const char *name);
[[noreturn]] void pfatal_with_name(const char *name);
void create_at_file(char **argv);
char *save_string(const char *s, int len);
// Installs fatal_signal for SIGINT, SIGHUP, SIGTERM and SIGPIPE (unless
// they are ignored) and delete_temp_files at exit.
void install_cleanup_handlers();
// 0 when every child succeeded, -1 when one failed.
int execute();

#endif
