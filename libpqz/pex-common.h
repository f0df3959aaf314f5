// Internals of the process-execution library: the pipeline object and the
// table of system operations it runs on.
#ifndef LIBPQZ_PEX_COMMON_H
#define LIBPQZ_PEX_COMMON_H

#include "libpqz/pex.h"

#include <sys/types.h>

struct pex_funcs;

struct pex_object {
  int flags;
  const char *pname;
  const char *tempbase;
  int next_input;
  char *next_input_name;
  int next_input_name_allocated;
  int stderr_pipe;
  int count;
  pid_t *children;
  int *status;
  pex_time *time;
  int number_waited;
  FILE *input_file;
  FILE *read_output;
  FILE *read_err;
  int remove_count;
  char **remove;
  const pex_funcs *funcs;
  void *sysdep;
};

// The member order matters, because pex_unix_funcs fills the table by position. In that table a
// failure comes back as -1, or as a null FILE from the two fdopen entries.
struct pex_funcs {
  int (*open_read)(pex_object *, const char *name, int binary);
  int (*open_write)(pex_object *, const char *name, int binary);
  // The POSIX version closes in, out and errdes in the parent too unless they are already 0, 1 and
  // 2 respectively, so the caller gives them up. A negative toclose means there is nothing extra
  // for the child to close.
  pid_t (*exec_child)(pex_object *, int flags, const char *executable, char *const *argv,
                      char *const *env, int in, int out, int errdes, int toclose,
                      const char **errmsg, int *err);
  int (*close)(pex_object *, int fd);
  // The POSIX version returns 0 rather than the pid on success, and time may be null.
  pid_t (*wait)(pex_object *, pid_t pid, int *status, pex_time *time, int done,
                const char **errmsg, int *err);
  int (*pipe)(pex_object *, int *p, int binary);
  FILE *(*fdopenr)(pex_object *, int fd, int binary);
  FILE *(*fdopenw)(pex_object *, int fd, int binary);
  void (*cleanup)(pex_object *);
};

extern const pex_funcs pex_unix_funcs;

pex_object *pex_init_common(int flags, const char *pname, const char *tempbase,
                            const pex_funcs *funcs);

#endif
