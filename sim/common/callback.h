// The host-callback record: how the simulator reaches host files, consoles,
// time and messages, and the tables that translate the simulated program's
// numbering (open flags, error numbers, system calls, stat layout) to the
// host's.  Target file descriptors 0 to 9 map onto host descriptors.
#ifndef SIM_COMMON_CALLBACK_H
#define SIM_COMMON_CALLBACK_H

#include <cstdarg>
#include <sys/stat.h>

struct CB_TARGET_DEFS_MAP {
  int host_val;
  int target_val;
};

enum { MAX_CALLBACK_FDS = 10 };

struct host_callback {
  int (*close)(host_callback *, int);
  int (*get_errno)(host_callback *);
  int (*isatty)(host_callback *, int);
  long (*lseek)(host_callback *, int, long, int);
  int (*open)(host_callback *, const char *, int);
  int (*read)(host_callback *, int, char *, int);
  int (*read_stdin)(host_callback *, char *, int);
  int (*rename)(host_callback *, const char *, const char *);
  int (*system)(host_callback *, const char *);
  long (*time)(host_callback *, long *);
  int (*unlink)(host_callback *, const char *);
  int (*write)(host_callback *, int, const char *, int);
  int (*write_stdout)(host_callback *, const char *, int);
  void (*flush_stdout)(host_callback *);
  int (*write_stderr)(host_callback *, const char *, int);
  void (*flush_stderr)(host_callback *);
  int (*stat)(host_callback *, const char *, struct stat *);
  int (*fstat)(host_callback *, int, struct stat *);
  int (*lstat)(host_callback *, const char *, struct stat *);
  int (*ftruncate)(host_callback *, int, long);
  int (*truncate)(host_callback *, const char *, long);
  int (*pipe)(host_callback *, int *);
  void (*pipe_empty)(host_callback *, int, int);
  void (*pipe_nonempty)(host_callback *, int, int);
  int (*poll_quit)(host_callback *);
  int (*shutdown)(host_callback *);
  int (*init)(host_callback *);
  void (*printf_filtered)(host_callback *, const char *, ...) __attribute__((format(printf, 2, 3)));
  void (*vprintf_filtered)(host_callback *, const char *, va_list);
  void (*evprintf_filtered)(host_callback *, const char *, va_list);
  // Does not return.
  void (*error)(host_callback *, const char *, ...) __attribute__((format(printf, 2, 3)));

  int host_errno;
  int fd_host[MAX_CALLBACK_FDS];
  short fd_ring[MAX_CALLBACK_FDS + 1];
  short pipe_end[MAX_CALLBACK_FDS];
  struct {
    int size;
    char *buffer;
  } pipe_data[MAX_CALLBACK_FDS];
  const CB_TARGET_DEFS_MAP *syscall_table;
  const CB_TARGET_DEFS_MAP *errno_table;
  const CB_TARGET_DEFS_MAP *open_flag_table;
  const CB_TARGET_DEFS_MAP *signal_table;
  const char *stat_layout;
  int target_byte_order;
  int target_int_size;
  int check_word;
};

enum { HOST_CALLBACK_MAGIC = 4705 };
// Byte order codes of target_byte_order.
enum { CB_BIG_ENDIAN = 0, CB_LITTLE_ENDIAN = 1, CB_UNKNOWN_ENDIAN = 2 };

extern host_callback default_callback;

// Target values of the open flags.
enum {
  TARGET_O_RDONLY = 0, TARGET_O_WRONLY = 1, TARGET_O_RDWR = 2, TARGET_O_ACCMODE = 3,
  TARGET_O_APPEND = 0x8, TARGET_O_CREAT = 0x200, TARGET_O_TRUNC = 0x400, TARGET_O_EXCL = 0x800,
  TARGET_O_SYNC = 0x2000, TARGET_O_NONBLOCK = 0x4000, TARGET_O_NOCTTY = 0x8000,
};

int cb_host_to_target_errno(host_callback *cb, int host_errno);
int cb_target_to_host_open(host_callback *cb, int target_flags);
int cb_target_to_host_syscall(host_callback *cb, int target_number);
void cb_store_target_endian(host_callback *cb, char *buffer, int size, long value);
int cb_host_to_target_stat(host_callback *cb, const struct stat *host, char *target);
int cb_read_target_syscall_maps(host_callback *cb, const char *file);
int cb_is_stdin(host_callback *cb, int fd);
int cb_is_stdout(host_callback *cb, int fd);
int cb_is_stderr(host_callback *cb, int fd);
void sim_cb_printf(host_callback *cb, const char *format, ...) __attribute__((format(printf, 2, 3)));
void sim_cb_eprintf(host_callback *cb, const char *format, ...) __attribute__((format(printf, 2, 3)));

#endif
