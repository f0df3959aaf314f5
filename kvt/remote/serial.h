// Serial lines: the byte channel to a remote stub (a terminal device, a
// pipe to a child process, a TCP or UDP socket), the registry of line
// kinds, the session log and the debug trace.
#ifndef KVT_REMOTE_SERIAL_H
#define KVT_REMOTE_SERIAL_H

#include "kvt/defs.h"

struct serial;
struct serial_ops;

// Read results besides a byte 0..255.
enum {
  SERIAL_RC_ERROR = -1,
  SERIAL_RC_TIMEOUT = -2,
  SERIAL_RC_EOF = -3,
};

// The value by which a break is handed to the session log; no byte takes it.
constexpr int SERIAL_BREAK_MARK = 1235;

// Asynchronous registration of a line: nothing, the descriptor watched, or
// (any other value) the id of a zero-delay timer.
enum { ASYNC_IDLE = -2, ASYNC_FD_WATCHED = -1 };

typedef void(serial_event_ftype)(serial *scb, void *context);
typedef void *serial_ttystate;

constexpr int SERIAL_BUFSIZ = 1024;

struct serial {
  int fd;
  int error_fd;
  const serial_ops *ops;
  void *interface_state;
  int buffered_count;
  unsigned char *read_pointer;
  unsigned char buffer[SERIAL_BUFSIZ];
  int programmed_timeout;
  int remaining_timeout;
  char *name;
  serial *next;
  int reference_count;
  int debug_enabled;
  int async_registration;
  void *async_callback_data;
  serial_event_ftype *async_callback;
  // While the line's event handler runs, the handler may close the line
  // (the program exits, the stub dies): the record is then freed only
  // when the handler returns.
  int handler_depth;
  int free_pending;
};

struct serial_ops {
  const char *name;
  serial_ops *next;
  int (*open)(serial *, const char *name);
  void (*close)(serial *);
  int (*fdopen)(serial *, int fd);
  int (*readchar)(serial *, int timeout);
  int (*write)(serial *, const char *str, int len);
  int (*flush_output)(serial *);
  int (*flush_input)(serial *);
  int (*send_break)(serial *);
  void (*go_raw)(serial *);
  serial_ttystate (*get_tty_state)(serial *);
  int (*set_tty_state)(serial *, serial_ttystate);
  void (*print_tty_state)(serial *, serial_ttystate, ui_file *);
  int (*noflush_set_tty_state)(serial *, serial_ttystate, serial_ttystate);
  int (*setbaudrate)(serial *, int rate);
  int (*setstopbits)(serial *, int num);
  int (*drain_output)(serial *);
  void (*async)(serial *, int async_p);
  int (*read_prim)(serial *, size_t count);
  int (*write_prim)(serial *, const void *buf, size_t count);
  int (*bytes_available)(serial *, int fd);
};

// Stop-bit codes of serial_setstopbits.
enum { SERIAL_1_STOPBITS = 1, SERIAL_1_AND_A_HALF_STOPBITS = 2, SERIAL_2_STOPBITS = 3 };

void serial_add_interface(serial_ops *optable);
const serial_ops *serial_interface_lookup(const char *name);

serial *serial_open(const char *name);
serial *serial_fdopen(int fd);
serial *serial_fdopen_ops(int fd, const serial_ops *ops);
int serial_pipe(serial *scbs[2]);
void serial_close(serial *scb);
void serial_un_fdopen(serial *scb);

// Runs SCB's asynchronous handler; false when the handler closed the line,
// whose record is then gone.
bool serial_call_handler(serial *scb);

int serial_readchar(serial *scb, int timeout);
int serial_write(serial *scb, const char *str, int len);
void serial_printf(serial *desc, const char *format, ...) KVT_PRINTF(2, 3);
int serial_send_break(serial *scb);
void serial_log_command(const char *cmd);

int serial_drain_output(serial *scb);
int serial_flush_output(serial *scb);
int serial_flush_input(serial *scb);
void serial_raw(serial *scb);
serial_ttystate serial_get_tty_state(serial *scb);
int serial_set_tty_state(serial *scb, serial_ttystate ttystate);
void serial_print_tty_state(serial *scb, serial_ttystate ttystate, ui_file *stream);
int serial_noflush_set_tty_state(serial *scb, serial_ttystate new_ttystate,
                                 serial_ttystate old_ttystate);
int serial_setbaudrate(serial *scb, int rate);
int serial_setstopbits(serial *scb, int num);

int serial_can_async_p(serial *scb);
int serial_is_async_p(serial *scb);
void serial_async(serial *scb, serial_event_ftype *handler, void *context);

// Whether a session log is being written.
int serial_logging_p(void);
void serial_debug(serial *scb, int debug_p);
int serial_debug_p(serial *scb);
serial *serial_for_fd(int fd);
int deprecated_serial_fd(serial *scb);

// Makes a connected pair of local stream sockets and ignores broken-pipe
// signals; 0, or -1 with errno set.
int kvt_pipe(int fds[2]);

// Whether RTS/CTS flow control is used on terminal lines ("remoteflow").
extern int serial_hwflow;
// "set tcp auto-retry" and "set tcp connect-timeout".
extern int tcp_auto_retry;
extern unsigned int tcp_retry_limit;

#endif
