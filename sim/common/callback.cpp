// The default host callbacks: target descriptors mapped onto host ones,
// in-simulator pipes, and the translation maps.
#include "sim/common/callback.h"

#include "libmerrow/libmerrow.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>
#include <fcntl.h>
#include <unistd.h>

#ifndef EPROCLIM
#define EPROCLIM (-1) // not a host error here; the entry never matches
#endif

namespace {

const CB_TARGET_DEFS_MAP errno_map[] = {
#define X(name, target) {name, target},
#include "sim/common/errno_map.def"
#undef X
    {0, 0},
};

const CB_TARGET_DEFS_MAP open_map[] = {
    {O_ACCMODE, TARGET_O_ACCMODE}, {O_APPEND, TARGET_O_APPEND}, {O_CREAT, TARGET_O_CREAT},
    {O_EXCL, TARGET_O_EXCL},       {O_NOCTTY, TARGET_O_NOCTTY}, {O_NONBLOCK, TARGET_O_NONBLOCK},
    {O_RDONLY, TARGET_O_RDONLY},   {O_RDWR, TARGET_O_RDWR},     {O_SYNC, TARGET_O_SYNC},
    {O_TRUNC, TARGET_O_TRUNC},     {O_WRONLY, TARGET_O_WRONLY}, {-1, -1},
};

const CB_TARGET_DEFS_MAP syscall_map[] = {{-1, -1}};

enum { STD_RING = MAX_CALLBACK_FDS };
enum { PIPE_LIMIT = 5120 };

bool fdbad(host_callback *p, int fd) {
  if (fd < 0 || fd >= MAX_CALLBACK_FDS || p->fd_ring[fd] < 0) {
    p->host_errno = EINVAL;
    return true;
  }
  return false;
}

int fdmap(host_callback *p, int fd) { return p->fd_host[fd]; }

void wrap(host_callback *p, long result) {
  (void)result;
  p->host_errno = errno;
}

int os_close(host_callback *p, int fd) {
  if (fdbad(p, fd))
    return -1;
  int result;
  if (p->fd_ring[fd] != fd) {
    // Shared host descriptor: leave the list only.
    int prev = fd;
    while (p->fd_ring[prev] != fd)
      prev = p->fd_ring[prev];
    p->fd_ring[prev] = p->fd_ring[fd];
    result = 0;
  } else if (p->pipe_end[fd] != 0) {
    int other = p->pipe_end[fd] > 0 ? p->pipe_end[fd] : -p->pipe_end[fd];
    int reader = p->pipe_end[fd] > 0 ? fd : other;
    int writer = p->pipe_end[fd] > 0 ? other : fd;
    if (p->pipe_end[fd] < 0 && p->pipe_data[fd].buffer != nullptr) {
      p->pipe_empty(p, reader, writer);
      std::free(p->pipe_data[fd].buffer);
      p->pipe_data[fd].buffer = nullptr;
    }
    p->pipe_data[fd].size = 0;
    p->pipe_end[fd] = 0;
    if (other != fd && p->pipe_end[other] != 0)
      p->pipe_end[other] = static_cast<short>(p->pipe_end[other] > 0 ? other : -other);
    result = 0;
  } else {
    result = ::close(fdmap(p, fd));
    wrap(p, result);
  }
  p->fd_ring[fd] = -1;
  return result;
}

int os_get_errno(host_callback *p) { return cb_host_to_target_errno(p, p->host_errno); }

int os_isatty(host_callback *p, int fd) {
  if (fdbad(p, fd))
    return -1;
  int r = ::isatty(fdmap(p, fd));
  wrap(p, r);
  return r;
}

long os_lseek(host_callback *p, int fd, long off, int whence) {
  if (fdbad(p, fd))
    return -1;
  long r = ::lseek(fdmap(p, fd), static_cast<int32_t>(off), whence);
  wrap(p, r);
  return r;
}

int os_open(host_callback *p, const char *name, int flags) {
  for (int i = 0; i < MAX_CALLBACK_FDS; i++) {
    if (p->fd_ring[i] < 0) {
      int hflags = cb_target_to_host_open(p, flags);
      int r = ::open(name, hflags, 0644);
      wrap(p, r);
      if (r < 0)
        return -1;
      p->fd_host[i] = r;
      p->fd_ring[i] = static_cast<short>(i);
      return i;
    }
  }
  p->host_errno = EMFILE;
  return -1;
}

int os_read(host_callback *p, int fd, char *buf, int len) {
  if (fdbad(p, fd))
    return -1;
  if (p->pipe_end[fd] < 0) {
    p->host_errno = EBADF;
    return -1;
  }
  if (p->pipe_end[fd] > 0) {
    int writer = p->pipe_end[fd];
    if (writer == fd || p->pipe_data[writer].buffer == nullptr)
      return 0;
    int avail = p->pipe_data[writer].size - p->pipe_data[fd].size;
    int n = len < avail ? len : avail;
    if (n < 0)
      n = 0;
    std::memcpy(buf, p->pipe_data[writer].buffer + p->pipe_data[fd].size, static_cast<size_t>(n));
    p->pipe_data[fd].size += n;
    if (p->pipe_data[fd].size >= p->pipe_data[writer].size) {
      std::free(p->pipe_data[writer].buffer);
      p->pipe_data[writer].buffer = nullptr;
      p->pipe_data[writer].size = 0;
      p->pipe_data[fd].size = 0;
      p->pipe_empty(p, fd, writer);
    }
    return n;
  }
  int r = static_cast<int>(::read(fdmap(p, fd), buf, static_cast<size_t>(len)));
  wrap(p, r);
  return r;
}

int os_read_stdin(host_callback *p, char *buf, int len) {
  int r = static_cast<int>(::read(0, buf, static_cast<size_t>(len)));
  wrap(p, r);
  return r;
}

int os_rename(host_callback *p, const char *a, const char *b) {
  int r = ::rename(a, b);
  wrap(p, r);
  return r;
}

// Hands the command to the host as the callback record demands; the
// simulator's semihosting services never call this.
int os_system(host_callback *p, const char *cmd) {
  int r = std::system(cmd);
  wrap(p, r);
  return r;
}

long os_time(host_callback *p, long *t) {
  long r = static_cast<long>(std::time(nullptr));
  wrap(p, r);
  if (t != nullptr)
    *t = r;
  return r;
}

int os_unlink(host_callback *p, const char *name) {
  int r = ::unlink(name);
  wrap(p, r);
  return r;
}

int os_write(host_callback *p, int fd, const char *buf, int len) {
  if (fdbad(p, fd))
    return -1;
  if (p->pipe_end[fd] > 0) {
    p->host_errno = EBADF;
    return -1;
  }
  if (p->pipe_end[fd] < 0) {
    int reader = -p->pipe_end[fd];
    if (reader == fd) {
      p->host_errno = EPIPE;
      return -1;
    }
    if (len < 0 || p->pipe_data[fd].size + len > PIPE_LIMIT) {
      p->host_errno = EFBIG;
      return -1;
    }
    p->pipe_data[fd].buffer =
        static_cast<char *>(xrealloc(p->pipe_data[fd].buffer, static_cast<size_t>(p->pipe_data[fd].size + len)));
    std::memcpy(p->pipe_data[fd].buffer + p->pipe_data[fd].size, buf, static_cast<size_t>(len));
    p->pipe_data[fd].size += len;
    p->pipe_nonempty(p, reader, fd);
    return len;
  }
  int host = fdmap(p, fd);
  if (host == 1)
    return p->write_stdout(p, buf, len);
  if (host == 2)
    return p->write_stderr(p, buf, len);
  int r = static_cast<int>(::write(host, buf, static_cast<size_t>(len)));
  wrap(p, r);
  return r;
}

int os_write_stdout(host_callback *, const char *buf, int len) {
  return static_cast<int>(std::fwrite(buf, 1, static_cast<size_t>(len), stdout));
}
void os_flush_stdout(host_callback *) { std::fflush(stdout); }
int os_write_stderr(host_callback *, const char *buf, int len) {
  return static_cast<int>(std::fwrite(buf, 1, static_cast<size_t>(len), stderr));
}
void os_flush_stderr(host_callback *) { std::fflush(stderr); }

int os_stat(host_callback *p, const char *name, struct stat *st) {
  int r = ::stat(name, st);
  wrap(p, r);
  return r;
}

int os_fstat(host_callback *p, int fd, struct stat *st) {
  if (fdbad(p, fd))
    return -1;
  if (p->pipe_end[fd] != 0) {
    long t = p->time(p, nullptr);
    std::memset(st, 0, sizeof *st);
    st->st_mode = S_IFIFO;
    st->st_atime = st->st_mtime = st->st_ctime = t;
    return 0;
  }
  int r = ::fstat(fdmap(p, fd), st);
  wrap(p, r);
  return r;
}

int os_lstat(host_callback *p, const char *name, struct stat *st) {
  int r = ::lstat(name, st);
  wrap(p, r);
  return r;
}

int os_ftruncate(host_callback *p, int fd, long len) {
  if (fdbad(p, fd))
    return -1;
  if (p->pipe_end[fd] != 0) {
    p->host_errno = EINVAL;
    return -1;
  }
  int r = ::ftruncate(fdmap(p, fd), len);
  wrap(p, r);
  return r;
}

int os_truncate(host_callback *p, const char *name, long len) {
  int r = ::truncate(name, len);
  wrap(p, r);
  return r;
}

int os_pipe(host_callback *p, int *fds) {
  for (int i = 1; i < MAX_CALLBACK_FDS; i++) {
    if (p->fd_ring[i] >= 0)
      continue;
    for (int j = i + 1; j < MAX_CALLBACK_FDS; j++) {
      if (p->fd_ring[j] >= 0)
        continue;
      p->fd_ring[i] = static_cast<short>(i);
      p->fd_ring[j] = static_cast<short>(j);
      p->fd_host[i] = p->fd_host[j] = -1;
      p->pipe_end[i] = static_cast<short>(j);
      p->pipe_end[j] = static_cast<short>(-i);
      p->pipe_data[i].size = p->pipe_data[j].size = 0;
      fds[0] = i;
      fds[1] = j;
      return 0;
    }
    break;
  }
  p->host_errno = EMFILE;
  return -1;
}

void os_pipe_empty(host_callback *, int, int) {}
void os_pipe_nonempty(host_callback *, int, int) {}

int os_shutdown(host_callback *p) {
  for (int i = 0; i < MAX_CALLBACK_FDS; i++) {
    // Pipe buffers are released here rather than dropped.
    std::free(p->pipe_data[i].buffer);
    p->pipe_data[i].buffer = nullptr;
    p->pipe_data[i].size = 0;
    p->pipe_end[i] = 0;
    if (p->fd_ring[i] < 0)
      continue;
    bool keep = false;
    int j = i;
    do {
      int next = p->fd_ring[j];
      p->fd_ring[j] = -1;
      if (next < 0) {
        keep = true;
        break;
      }
      if (next == STD_RING)
        keep = true;
      j = next;
    } while (j != i);
    if (!keep && p->fd_host[i] >= 0)
      ::close(p->fd_host[i]);
  }
  p->fd_ring[STD_RING] = 0;
  return 1;
}

int os_init(host_callback *p) {
  os_shutdown(p);
  for (int i = 0; i < MAX_CALLBACK_FDS; i++) {
    p->fd_host[i] = i;
    p->fd_ring[i] = -1;
  }
  p->fd_ring[0] = STD_RING;
  p->fd_ring[STD_RING] = 2;
  p->fd_ring[2] = 1;
  p->fd_ring[1] = 0;
  p->syscall_table = syscall_map;
  p->errno_table = errno_map;
  p->open_flag_table = open_map;
  return 1;
}

void os_vprintf_filtered(host_callback *, const char *fmt, va_list ap) { std::vprintf(fmt, ap); }

void os_printf_filtered(host_callback *p, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  p->vprintf_filtered(p, fmt, ap);
  va_end(ap);
}

void os_evprintf_filtered(host_callback *, const char *fmt, va_list ap) { std::vfprintf(stderr, fmt, ap); }

[[noreturn]] void os_error(host_callback *, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stderr, fmt, ap);
  va_end(ap);
  std::fputc('\n', stderr);
  std::exit(1);
}

} // namespace

host_callback default_callback = {
    os_close, os_get_errno, os_isatty, os_lseek, os_open, os_read, os_read_stdin, os_rename, os_system,
    os_time, os_unlink, os_write, os_write_stdout, os_flush_stdout, os_write_stderr, os_flush_stderr,
    os_stat, os_fstat, os_lstat, os_ftruncate, os_truncate, os_pipe, os_pipe_empty, os_pipe_nonempty,
    nullptr, os_shutdown, os_init, os_printf_filtered, os_vprintf_filtered, os_evprintf_filtered, os_error,
    0, {}, {-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr,
    CB_UNKNOWN_ENDIAN, 4, HOST_CALLBACK_MAGIC,
};

int cb_host_to_target_errno(host_callback *cb, int host) {
  if (cb->errno_table == nullptr)
    return 0;
  for (const CB_TARGET_DEFS_MAP *m = cb->errno_table; m->host_val != 0; m++)
    if (m->host_val == host)
      return m->target_val;
  return 0;
}

int cb_target_to_host_open(host_callback *cb, int target) {
  int host = 0;
  if (cb->open_flag_table == nullptr)
    return 0;
  for (const CB_TARGET_DEFS_MAP *m = cb->open_flag_table; m->host_val != -1; m++) {
    if (m->target_val == TARGET_O_RDONLY || m->target_val == TARGET_O_WRONLY || m->target_val == TARGET_O_RDWR ||
        m->target_val == TARGET_O_ACCMODE) {
      if ((target & TARGET_O_ACCMODE) == m->target_val)
        host |= m->host_val;
    } else if ((m->target_val & target) == m->target_val) {
      host |= m->host_val;
    }
  }
  return host;
}

int cb_target_to_host_syscall(host_callback *cb, int target) {
  if (cb->syscall_table == nullptr)
    return -1;
  for (const CB_TARGET_DEFS_MAP *m = cb->syscall_table; m->target_val != -1; m++)
    if (m->target_val == target)
      return m->host_val;
  return -1;
}

void cb_store_target_endian(host_callback *cb, char *buf, int size, long value) {
  unsigned long v = static_cast<unsigned long>(value);
  for (int i = 0; i < size; i++) {
    int at = cb->target_byte_order == CB_BIG_ENDIAN ? size - 1 - i : i;
    buf[at] = static_cast<char>(v & 0xFF);
    v >>= 8;
  }
}

int cb_host_to_target_stat(host_callback *cb, const struct stat *hs, char *ts) {
  const char *m = cb->stat_layout;
  if (m == nullptr)
    return 0;
  int total = 0;
  while (*m != '\0') {
    const char *comma = std::strchr(m, ',');
    if (comma == nullptr)
      return 0;
    std::string_view name(m, static_cast<size_t>(comma - m));
    char *end;
    long size = std::strtol(comma + 1, &end, 10);
    if (size <= 0)
      return 0;
    if (hs != nullptr) {
      long v = 0;
      if (name == "st_dev") v = static_cast<long>(hs->st_dev);
      else if (name == "st_ino") v = static_cast<long>(hs->st_ino);
      else if (name == "st_mode") v = static_cast<long>(hs->st_mode);
      else if (name == "st_nlink") v = static_cast<long>(hs->st_nlink);
      else if (name == "st_uid") v = static_cast<long>(hs->st_uid);
      else if (name == "st_gid") v = static_cast<long>(hs->st_gid);
      else if (name == "st_rdev") v = static_cast<long>(hs->st_rdev);
      else if (name == "st_size") v = static_cast<long>(hs->st_size);
      else if (name == "st_blksize") v = static_cast<long>(hs->st_blksize);
      else if (name == "st_blocks") v = static_cast<long>(hs->st_blocks);
      else if (name == "st_atime") v = static_cast<long>(hs->st_atime);
      else if (name == "st_mtime") v = static_cast<long>(hs->st_mtime);
      else if (name == "st_ctime") v = static_cast<long>(hs->st_ctime);
      cb_store_target_endian(cb, ts, static_cast<int>(size), v);
      ts += size;
    }
    total += static_cast<int>(size);
    m = *end == ':' ? end + 1 : end;
  }
  return total;
}

int cb_read_target_syscall_maps(host_callback *, const char *file) {
  FILE *f = std::fopen(file, "r");
  if (f == nullptr)
    return 2;
  std::fclose(f);
  return 3;
}

static int cb_is_host(host_callback *cb, int fd, int host) {
  return fd >= 0 && fd < MAX_CALLBACK_FDS && cb->fd_ring[fd] >= 0 && cb->pipe_end[fd] == 0 &&
         cb->fd_host[fd] == host;
}
int cb_is_stdin(host_callback *cb, int fd) { return cb_is_host(cb, fd, 0); }
int cb_is_stdout(host_callback *cb, int fd) { return cb_is_host(cb, fd, 1); }
int cb_is_stderr(host_callback *cb, int fd) { return cb_is_host(cb, fd, 2); }

void sim_cb_printf(host_callback *cb, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  cb->vprintf_filtered(cb, fmt, ap);
  va_end(ap);
}

void sim_cb_eprintf(host_callback *cb, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  cb->evprintf_filtered(cb, fmt, ap);
  va_end(ap);
}
