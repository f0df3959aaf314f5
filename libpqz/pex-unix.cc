// The POSIX system operations of the process-execution library.
#include "libpqz/pex-common.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The child replaces this pointer before the exec, because execv and execvp both take the new
// program's environment from it.
extern char **environ;

namespace {

int pex_unix_open_read(pex_object *, const char *name, int) { return open(name, O_RDONLY); }

int pex_unix_open_write(pex_object *, const char *name, int) {
  return open(name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
}

int pex_unix_close(pex_object *, int fd) { return close(fd); }

// Only raw writes between fork and exec.
bool write_all(const char *s) {
  size_t len = std::strlen(s);
  // write may accept just part of the text, so the loop continues from the first unwritten byte.
  // An interrupted write returns -1 and counts as failure.
  while (len > 0) {
    ssize_t n = write(STDERR_FILENO, s, len);
    if (n <= 0)
      return false;
    s += n;
    len -= static_cast<size_t>(n);
  }
  return true;
}

// Runs in the forked child and builds a line such as "cc: error trying to exec 'as': execvp: No
// such file or directory". It goes to descriptor 2, which may already be redirected.
[[noreturn]] void pex_child_error(pex_object *obj, const char *executable, const char *errmsg, int err) {
  bool ok = write_all(obj->pname) && write_all(": error trying to exec '") && write_all(executable) &&
            write_all("': ") && write_all(errmsg) && write_all(": ") && write_all(std::strerror(err)) &&
            write_all("\n");
  // _exit skips exit handlers and stdio flushing, which would otherwise write out buffered data
  // inherited from the parent a second time. The parent sees exit status 255, or 254 if the
  // message could not be written.
  _exit(ok ? -1 : -2);
}

pid_t pex_unix_exec_child(pex_object *obj, int flags, const char *executable, char *const *argv,
                          char *const *env, int in, int out, int errdes, int toclose,
                          const char **errmsg, int *err) {
  pid_t pid = -1;
  unsigned sleep_interval = 1;
  // Fork can fail for a passing shortage of processes or memory, so it is tried up to four times
  // with pauses that double from one second.
  for (int tries = 0; tries < 4; tries++) {
    pid = fork();
    if (pid >= 0)
      break;
    sleep(sleep_interval);
    sleep_interval *= 2;
  }
  if (pid < 0) {
    *err = errno;
    *errmsg = "vfork";
    return -1;
  }

  if (pid == 0) {
    // A descriptor already in its place must be skipped: dup2 onto itself changes nothing, and the
    // close after it would then shut the standard stream.
    if (in != STDIN_FILENO) {
      if (dup2(in, STDIN_FILENO) < 0)
        pex_child_error(obj, executable, "dup2", errno);
      if (close(in) < 0)
        pex_child_error(obj, executable, "close", errno);
    }
    if (out != STDOUT_FILENO) {
      if (dup2(out, STDOUT_FILENO) < 0)
        pex_child_error(obj, executable, "dup2", errno);
      if (close(out) < 0)
        pex_child_error(obj, executable, "close", errno);
    }
    if (errdes != STDERR_FILENO) {
      if (dup2(errdes, STDERR_FILENO) < 0)
        pex_child_error(obj, executable, "dup2", errno);
      if (close(errdes) < 0)
        pex_child_error(obj, executable, "close", errno);
    }
    if (toclose >= 0 && close(toclose) < 0)
      pex_child_error(obj, executable, "close", errno);
    // This must come after the stdout redirection, so that stderr follows the final target and not
    // the inherited one.
    if ((flags & PEX_STDERR_TO_STDOUT) != 0 && dup2(STDOUT_FILENO, STDERR_FILENO) < 0)
      pex_child_error(obj, executable, "dup2", errno);
    // A null env keeps the inherited environment. After fork the assignment changes the child's
    // memory alone.
    if (env != nullptr)
      environ = const_cast<char **>(env);
    if ((flags & PEX_SEARCH) != 0) {
      execvp(executable, argv);
      // Reached only when execvp has failed, since a successful exec does not return.
      pex_child_error(obj, executable, "execvp", errno);
    }
    execv(executable, argv);
    pex_child_error(obj, executable, "execv", errno);
  }

  // The parent drops its copies of the redirected descriptors. If it kept the write end of a pipe
  // open, the reader would never see end of file.
  if ((in != STDIN_FILENO && close(in) < 0) || (out != STDOUT_FILENO && close(out) < 0) ||
      (errdes != STDERR_FILENO && close(errdes) < 0)) {
    *err = errno;
    *errmsg = "close";
    return -1;
  }
  return pid;
}

pid_t pex_unix_wait(pex_object *, pid_t pid, int *status, pex_time *time, int done,
                    const char **errmsg, int *err) {
  // The signal goes first, so the wait below reaps a child that has been asked to stop.
  if (done)
    kill(pid, SIGTERM);
  pid_t r;
  if (time != nullptr) {
    struct rusage ru;
    // A signal handled in the parent can interrupt the wait, which is then simply repeated.
    do
      r = wait4(pid, status, 0, &ru);
    while (r < 0 && errno == EINTR);
    if (r >= 0) {
      time->user_seconds = static_cast<unsigned long>(ru.ru_utime.tv_sec);
      time->user_microseconds = static_cast<unsigned long>(ru.ru_utime.tv_usec);
      time->system_seconds = static_cast<unsigned long>(ru.ru_stime.tv_sec);
      time->system_microseconds = static_cast<unsigned long>(ru.ru_stime.tv_usec);
    }
  } else {
    do
      r = waitpid(pid, status, 0);
    while (r < 0 && errno == EINTR);
  }
  if (r < 0) {
    *err = errno;
    *errmsg = "wait";
    return -1;
  }
  return 0;
}

int pex_unix_pipe(pex_object *, int *p, int) { return pipe(p); }

FILE *pex_unix_fdopenr(pex_object *, int fd, int) { return fdopen(fd, "r"); }

FILE *pex_unix_fdopenw(pex_object *, int fd, int) {
  // Without close-on-exec, children started later would inherit this write end and keep the pipe's
  // reader from seeing end of file.
  if (fcntl(fd, F_SETFD, FD_CLOEXEC) < 0)
    return nullptr;
  return fdopen(fd, "w");
}

void pex_unix_cleanup(pex_object *) {}

} // namespace

const pex_funcs pex_unix_funcs = {
    pex_unix_open_read, pex_unix_open_write, pex_unix_exec_child, pex_unix_close, pex_unix_wait,
    pex_unix_pipe,      pex_unix_fdopenr,    pex_unix_fdopenw,    pex_unix_cleanup,
};
