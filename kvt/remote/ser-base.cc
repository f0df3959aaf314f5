// The buffered base of the serial kinds and the descriptor primitives.
#include "kvt/remote/ser-base.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include "kvt/event-loop.h"
#include "kvt/infrun/infrun.h"
#include "kvt/target/dcache.h"
#include "kvt/target/exec.h"
#include "kvt/target/inferior.h"
#include "kvt/target/inflow.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/ui-file.h"

// ---- Asynchronous scheduling ----

static void fd_event(int error, void *context);
static void push_event(void *context);

static void reschedule(serial *scb) {
  if (!serial_is_async_p(scb))
    return;
  int next_state;
  switch (scb->async_registration) {
  case ASYNC_FD_WATCHED:
    if (scb->buffered_count == 0)
      next_state = ASYNC_FD_WATCHED;
    else {
      delete_file_handler(scb->fd);
      next_state = create_timer(0, push_event, scb);
    }
    break;
  case ASYNC_IDLE:
    if (scb->buffered_count == 0) {
      add_file_handler(scb->fd, fd_event, scb);
      next_state = ASYNC_FD_WATCHED;
    } else
      next_state = create_timer(0, push_event, scb);
    break;
  default:
    if (scb->buffered_count == 0) {
      delete_timer(scb->async_registration);
      add_file_handler(scb->fd, fd_event, scb);
      next_state = ASYNC_FD_WATCHED;
    } else
      next_state = scb->async_registration;
    break;
  }
  if (serial_debug_p(scb)) {
    if (next_state == ASYNC_FD_WATCHED && scb->async_registration != ASYNC_FD_WATCHED)
      fprintf_unfiltered(kvt_stdlog, "[fd%d->fd-scheduled]\n", scb->fd);
    else if (next_state >= 0 && scb->async_registration == ASYNC_FD_WATCHED)
      fprintf_unfiltered(kvt_stdlog, "[fd%d->timer-scheduled]\n", scb->fd);
  }
  scb->async_registration = next_state;
}

static void fill_buffer(serial *scb) {
  int n = scb->ops->read_prim(scb, SERIAL_BUFSIZ);
  if (n == 0)
    scb->buffered_count = SERIAL_RC_EOF;
  else if (n < 0)
    scb->buffered_count = SERIAL_RC_ERROR;
  else {
    scb->buffered_count = n;
    scb->read_pointer = scb->buffer;
  }
}

static void fd_event(int error, void *context) {
  auto *scb = static_cast<serial *>(context);
  if (error != 0)
    scb->buffered_count = SERIAL_RC_ERROR;
  else if (scb->buffered_count == 0)
    fill_buffer(scb);
  if (serial_call_handler(scb))
    reschedule(scb);
}

static void push_event(void *context) {
  auto *scb = static_cast<serial *>(context);
  scb->async_registration = ASYNC_IDLE; // timers fire once
  if (serial_call_handler(scb))
    reschedule(scb);
}

void ser_base_async(serial *scb, int async_p) {
  if (async_p) {
    scb->async_registration = ASYNC_IDLE;
    if (serial_debug_p(scb))
      fprintf_unfiltered(kvt_stdlog, "[fd%d->asynchronous]\n", scb->fd);
    reschedule(scb);
  } else {
    if (serial_debug_p(scb))
      fprintf_unfiltered(kvt_stdlog, "[fd%d->synchronous]\n", scb->fd);
    switch (scb->async_registration) {
    case ASYNC_FD_WATCHED:
      delete_file_handler(scb->fd);
      break;
    case ASYNC_IDLE:
      break;
    default:
      delete_timer(scb->async_registration);
      break;
    }
    scb->async_registration = ASYNC_IDLE;
  }
}

// ---- Reading ----

// Waits up to one slice for SCB's descriptor, or for a quit request seen
// on the wake-up pipe.  1 ready, 0 slice over, -1 failure.
static int wait_slice(serial *scb, int slice) {
  int wake = kvt_wake_fd();
  for (;;) {
    fd_set readfds, exceptfds;
    FD_ZERO(&readfds);
    FD_ZERO(&exceptfds);
    FD_SET(scb->fd, &readfds);
    FD_SET(scb->fd, &exceptfds);
    int nfds = scb->fd + 1;
    if (wake >= 0) {
      FD_SET(wake, &readfds);
      if (wake >= nfds)
        nfds = wake + 1;
    }
    timeval tv = {slice, 0};
    int n = select(nfds, &readfds, nullptr, &exceptfds, &tv);
    if (n < 0 && errno == EINTR) {
      if (quit_flag)
        return 0;
      continue;
    }
    if (n < 0)
      return -1;
    if (FD_ISSET(scb->fd, &readfds) || FD_ISSET(scb->fd, &exceptfds))
      return 1;
    if (wake >= 0 && FD_ISSET(wake, &readfds)) {
      char junk[64];
      while (read(wake, junk, sizeof junk) > 0) {
      }
      if (quit_flag)
        return 0;
      continue;
    }
    return 0;
  }
}

int do_ser_base_readchar(serial *scb, int timeout) {
  // Pipe and TCP lines are sockets: when bytes are already there, take
  // them without waiting first, which halves the calls per chunk of a
  // large reply.
  ssize_t ready = recv(scb->fd, scb->buffer, SERIAL_BUFSIZ, MSG_DONTWAIT);
  if (ready > 0) {
    scb->buffered_count = static_cast<int>(ready) - 1;
    scb->read_pointer = scb->buffer;
    return *scb->read_pointer++;
  }
  if (ready == 0)
    return SERIAL_RC_EOF;
  if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ENOTSOCK)
    return SERIAL_RC_ERROR;

  int delta = timeout == 0 ? 0 : 1;
  for (;;) {
    int status = wait_slice(scb, delta);
    if (timeout > 0)
      timeout -= delta;
    if (status > 0)
      break;
    if (status < 0)
      return SERIAL_RC_ERROR;
    // A quit request cuts the wait short; the caller honours it.
    if (timeout == 0 || quit_flag)
      return SERIAL_RC_TIMEOUT;
  }
  int n = scb->ops->read_prim(scb, SERIAL_BUFSIZ);
  if (n == 0)
    return SERIAL_RC_EOF;
  if (n < 0)
    return SERIAL_RC_ERROR;
  scb->buffered_count = n - 1;
  scb->read_pointer = scb->buffer;
  return *scb->read_pointer++;
}

// Writes the peer's error output to the error stream, a line at a time.
static void drain_error_output(serial *scb) {
  for (;;) {
    char buf[81];
    int to_read = 80;
    if (scb->ops->bytes_available != nullptr) {
      int avail = scb->ops->bytes_available(scb, scb->error_fd);
      if (avail == 0)
        break;
      if (avail > 0 && avail < to_read)
        to_read = avail;
    }
    ssize_t n = read(scb->error_fd, buf, to_read);
    if (n == 0) {
      close(scb->error_fd);
      scb->error_fd = -1;
      break;
    }
    if (n < 0)
      break;
    buf[n] = '\0';
    char *current = buf;
    char *newline;
    while ((newline = strchr(current, '\n')) != nullptr) {
      *newline = '\0';
      fputs_unfiltered(current, kvt_stderr);
      fputs_unfiltered("\n", kvt_stderr);
      current = newline + 1;
    }
    fputs_unfiltered(current, kvt_stderr);
  }
}

int generic_readchar(serial *scb, int timeout, int (*do_readchar)(serial *scb, int timeout)) {
  int ch;
  if (scb->buffered_count > 0) {
    scb->buffered_count--;
    ch = *scb->read_pointer++;
  } else if (scb->buffered_count < 0) {
    // Sticky end of file or error.
    ch = scb->buffered_count;
  } else {
    ch = do_readchar(scb, timeout);
    if (ch == SERIAL_RC_EOF || ch == SERIAL_RC_ERROR)
      scb->buffered_count = ch;
  }
  if (scb->error_fd != -1)
    drain_error_output(scb);
  reschedule(scb);
  return ch;
}

int ser_base_readchar(serial *scb, int timeout) {
  return generic_readchar(scb, timeout, do_ser_base_readchar);
}

// ---- Writing and the do-nothing members ----

int ser_base_write(serial *scb, const char *str, int len) {
  while (len > 0) {
    int cc = scb->ops->write_prim(scb, str, len);
    if (cc < 0)
      return 1;
    len -= cc;
    str += cc;
  }
  return 0;
}

int ser_base_flush_output(serial *) { return 0; }

int ser_base_flush_input(serial *scb) {
  if (scb->buffered_count < 0)
    return -1;
  scb->buffered_count = 0;
  scb->read_pointer = scb->buffer;
  return 0;
}

int ser_base_send_break(serial *) { return 0; }
void ser_base_raw(serial *) {}

serial_ttystate ser_base_get_tty_state(serial *) { return xzalloc(sizeof(int)); }

int ser_base_set_tty_state(serial *, serial_ttystate) { return 0; }
void ser_base_print_tty_state(serial *, serial_ttystate, ui_file *) {}
int ser_base_noflush_set_tty_state(serial *, serial_ttystate, serial_ttystate) { return 0; }
int ser_base_setbaudrate(serial *, int) { return 0; }
int ser_base_setstopbits(serial *, int) { return 0; }
int ser_base_drain_output(serial *) { return 0; }

int ser_unix_read_prim(serial *scb, size_t count) {
  for (;;) {
    ssize_t n = read(scb->fd, scb->buffer, count);
    if (n < 0 && errno == EINTR)
      continue;
    return static_cast<int>(n);
  }
}

// One write of what the descriptor takes now.  A terminal line is made
// non-blocking for it; sockets are asked not to block.
static ssize_t write_nonblocking(int fd, const void *buf, size_t len) {
  ssize_t n = send(fd, buf, len, MSG_DONTWAIT | MSG_NOSIGNAL);
  if (n >= 0 || errno != ENOTSOCK)
    return n;
  int flags = fcntl(fd, F_GETFL);
  if (flags != -1 && !(flags & O_NONBLOCK))
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  n = write(fd, buf, len);
  int saved = errno;
  if (flags != -1 && !(flags & O_NONBLOCK))
    fcntl(fd, F_SETFL, flags);
  errno = saved;
  return n;
}

int ser_base_write_prim_bounded(serial *scb, const void *buf, size_t len) {
  // A peer that stops reading fills the line; the wait for room is
  // bounded by the remote timeout (none when it is not positive) and cut
  // short by a quit request, so the debugger is never stuck in a write.
  int waited = 0;
  for (;;) {
    ssize_t n = write_nonblocking(scb->fd, buf, len);
    if (n >= 0)
      return static_cast<int>(n);
    if (errno == EINTR)
      continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK)
      return -1;
    if (remote_timeout > 0 && waited >= remote_timeout) {
      errno = ETIMEDOUT;
      return -1;
    }
    pollfd p = {scb->fd, POLLOUT, 0};
    int r = poll(&p, 1, 1000);
    if (r < 0 && errno != EINTR)
      return -1;
    if (r == 0)
      waited++;
    if (quit_flag) {
      errno = EINTR;
      return -1;
    }
  }
}

int ser_unix_write_prim(serial *scb, const void *buf, size_t len) {
  return ser_base_write_prim_bounded(scb, buf, len);
}

serial_ops ser_base_ops(const char *name) {
  serial_ops ops = {};
  ops.name = name;
  ops.readchar = ser_base_readchar;
  ops.write = ser_base_write;
  ops.flush_output = ser_base_flush_output;
  ops.flush_input = ser_base_flush_input;
  ops.send_break = ser_base_send_break;
  ops.go_raw = ser_base_raw;
  ops.get_tty_state = ser_base_get_tty_state;
  ops.set_tty_state = ser_base_set_tty_state;
  ops.print_tty_state = ser_base_print_tty_state;
  ops.noflush_set_tty_state = ser_base_noflush_set_tty_state;
  ops.setbaudrate = ser_base_setbaudrate;
  ops.setstopbits = ser_base_setstopbits;
  ops.drain_output = ser_base_drain_output;
  ops.async = ser_base_async;
  ops.read_prim = ser_unix_read_prim;
  ops.write_prim = ser_unix_write_prim;
  return ops;
}
