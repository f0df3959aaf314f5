// Process execution: a pipeline of child programs run one after another or
// connected by pipes, with their standard streams, intermediate files,
// exit statuses and processor times.
#ifndef LIBPQZ_PEX_H
#define LIBPQZ_PEX_H

#include <cstdio>

struct pex_object;

// Creation flags of pex_init.
#define PEX_RECORD_TIMES 0x1
#define PEX_USE_PIPES 0x2
#define PEX_SAVE_TEMPS 0x4

// Run flags of pex_run.
#define PEX_LAST 0x1
#define PEX_SEARCH 0x2
#define PEX_SUFFIX 0x4
#define PEX_STDERR_TO_STDOUT 0x8
#define PEX_BINARY_INPUT 0x10
#define PEX_BINARY_OUTPUT 0x20
#define PEX_STDERR_TO_PIPE 0x40
#define PEX_BINARY_ERROR 0x80

struct pex_time {
  unsigned long user_seconds;
  unsigned long user_microseconds;
  unsigned long system_seconds;
  unsigned long system_microseconds;
};

pex_object *pex_init(int flags, const char *pname, const char *tempbase);

// Starts one child.  Returns null on success, else a short description of
// the failing step with the system error number in *err (0 when the step
// did not fail in a system call).
const char *pex_run(pex_object *obj, int flags, const char *executable, char *const *argv,
                    const char *outname, const char *errname, int *err);
const char *pex_run_in_environment(pex_object *obj, int flags, const char *executable,
                                   char *const *argv, char *const *env, const char *outname,
                                   const char *errname, int *err);

FILE *pex_input_file(pex_object *obj, int flags, const char *in_name);
FILE *pex_input_pipe(pex_object *obj, int binary);
FILE *pex_read_output(pex_object *obj, int binary);
FILE *pex_read_err(pex_object *obj, int binary);

// 1 and the wait statuses (or times) of the first COUNT children; 0 when
// waiting failed (or times were not recorded).
int pex_get_status(pex_object *obj, int count, int *vector);
int pex_get_times(pex_object *obj, int count, pex_time *vector);

void pex_free(pex_object *obj);

// A new empty file in the temporary directory (TMPDIR, TMP, TEMP, then the
// system's) whose name ends in SUFFIX; the program aborts when none can be
// made.  The caller removes the file and frees the name.
char *pex_make_temp_file(const char *suffix);

#endif
