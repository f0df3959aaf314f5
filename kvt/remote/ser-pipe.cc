// Pipe lines: a command run by the shell as a child process, talked to
// over a socket pair, with its standard error forwarded line by line.
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kvt/remote/ser-base.h"

namespace {
struct pipe_state {
  pid_t pid;
};
} // namespace

int kvt_pipe(int fds[2]) {
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) < 0)
    return -1;
  signal(SIGPIPE, SIG_IGN);
  return 0;
}

static int pipe_open(serial *scb, const char *name) {
  int pdes[2], err_pdes[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pdes) < 0)
    return -1;
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, err_pdes) < 0) {
    int saved = errno;
    close(pdes[0]);
    close(pdes[1]);
    errno = saved;
    return -1;
  }
  // The shell command is prepared before forking: the child only calls
  // async-signal-safe functions.
  const char *shell = "/bin/sh";
  pid_t pid = vfork();
  if (pid < 0) {
    int saved = errno;
    close(pdes[0]);
    close(pdes[1]);
    close(err_pdes[0]);
    close(err_pdes[1]);
    errno = saved;
    return -1;
  }
  if (pid == 0) {
    // The user's interrupt key must not reach the stub.
    if (setsid() == -1)
      signal(SIGINT, SIG_IGN);
    close(pdes[0]);
    if (pdes[1] != STDOUT_FILENO) {
      dup2(pdes[1], STDOUT_FILENO);
      close(pdes[1]);
    }
    dup2(STDOUT_FILENO, STDIN_FILENO);
    if (err_pdes[0] != -1) {
      close(err_pdes[0]);
      dup2(err_pdes[1], STDERR_FILENO);
      close(err_pdes[1]);
    }
    execl(shell, "sh", "-c", name, static_cast<char *>(nullptr));
    _exit(127);
  }
  close(pdes[1]);
  close(err_pdes[1]);
  if (fcntl(err_pdes[0], F_SETFL, O_NONBLOCK) == -1) {
    close(err_pdes[0]);
    err_pdes[0] = -1;
  }
  auto *state = static_cast<pipe_state *>(xmalloc(sizeof(pipe_state)));
  state->pid = pid;
  scb->fd = pdes[0];
  scb->error_fd = err_pdes[0];
  scb->interface_state = state;
  // A dying stub shows as end of file, not as the end of the debugger.
  signal(SIGPIPE, SIG_IGN);
  return 0;
}

static void pipe_close(serial *scb) {
  auto *state = static_cast<pipe_state *>(scb->interface_state);
  close(scb->fd);
  scb->fd = -1;
  if (state != nullptr) {
    kill(state->pid, SIGTERM);
    int status;
    while (waitpid(state->pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (scb->error_fd != -1)
      close(scb->error_fd);
    scb->error_fd = -1;
    xfree(state);
    scb->interface_state = nullptr;
  }
}

void _initialize_ser_pipe(void) {
  static serial_ops ops = ser_base_ops("pipe");
  ops.open = pipe_open;
  ops.close = pipe_close;
  serial_add_interface(&ops);
}
