// The File-I/O extension: a program on the board asks, with an "F"
// request in place of a stop reply, for a host call (open, read, write,
// stat, ...); the debugger carries it out, moves buffers through the
// program's memory and answers with an "F" reply, which resumes the
// program.  Target descriptors 0, 1 and 2 are the program's console.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

#include "kvt/cli/cli-decode.h"
#include "kvt/exceptions.h"
#include "kvt/remote/remote-internal.h"
#include "kvt/remote/remote.h"
#include "kvt/ui-file.h"
#include "kvt/utils.h"

namespace {

// ---- Numbers on the wire ----

enum {
  FILEIO_O_RDONLY = 0x0,
  FILEIO_O_WRONLY = 0x1,
  FILEIO_O_RDWR = 0x2,
  FILEIO_O_APPEND = 0x8,
  FILEIO_O_CREAT = 0x200,
  FILEIO_O_TRUNC = 0x400,
  FILEIO_O_EXCL = 0x800,
};

enum {
  FILEIO_S_IFREG = 0x8000,
  FILEIO_S_IFDIR = 0x4000,
  FILEIO_S_IFCHR = 0x2000,
  FILEIO_S_IRUSR = 0x100,
  FILEIO_S_IWUSR = 0x80,
  FILEIO_S_IXUSR = 0x40,
  FILEIO_S_IRGRP = 0x20,
  FILEIO_S_IWGRP = 0x10,
  FILEIO_S_IXGRP = 0x8,
  FILEIO_S_IROTH = 0x4,
  FILEIO_S_IWOTH = 0x2,
  FILEIO_S_IXOTH = 0x1,
};

enum { FILEIO_SEEK_SET = 0, FILEIO_SEEK_CUR = 1, FILEIO_SEEK_END = 2 };

enum {
#define FILEIO_ERRNO(name, value) FILEIO_##name = value,
#include "kvt/remote/remote-fileio-errno.def"
#undef FILEIO_ERRNO
  FILEIO_EUNKNOWN = 9999,
};

// The permission bits, host and wire, in the same order.
const struct {
  mode_t host;
  int fileio;
} permission_bits[] = {
    {S_IRUSR, FILEIO_S_IRUSR}, {S_IWUSR, FILEIO_S_IWUSR}, {S_IXUSR, FILEIO_S_IXUSR},
    {S_IRGRP, FILEIO_S_IRGRP}, {S_IWGRP, FILEIO_S_IWGRP}, {S_IXGRP, FILEIO_S_IXGRP},
    {S_IROTH, FILEIO_S_IROTH}, {S_IWOTH, FILEIO_S_IWOTH}, {S_IXOTH, FILEIO_S_IXOTH},
};

// Markers in the descriptor map.
constexpr int FIO_FD_INVALID = -1;
constexpr int FIO_FD_CONSOLE_IN = -2;
constexpr int FIO_FD_CONSOLE_OUT = -3;

// A name longer than this cannot be a host path; refusing it bounds what
// a request makes the debugger read.
constexpr LONGEST FIO_NAME_MAX = 4096;
// Buffers move through memory in pieces of this size, so that a length
// from the request never sizes an allocation.
constexpr int FIO_CHUNK = 16384;
// Console input is read from the user this much at a time.
constexpr long FIO_CONSOLE_READ = 16383;

// ---- Module state ----

std::vector<int> *remote_fio_data;
int remote_fio_system_call_allowed;
volatile sig_atomic_t remote_fio_ctrl_c_flag;
int remote_fio_no_longjmp;
// Whether the current request's reply has been sent.
int remote_fio_replied;
struct sigaction remote_fio_osa;
std::string remaining_buf;

int remote_fileio_init_fd_map(void) {
  if (remote_fio_data == nullptr) {
    remote_fio_data = new std::vector<int>(10, FIO_FD_INVALID);
    (*remote_fio_data)[0] = FIO_FD_CONSOLE_IN;
    (*remote_fio_data)[1] = FIO_FD_CONSOLE_OUT;
    (*remote_fio_data)[2] = FIO_FD_CONSOLE_OUT;
  }
  return 3;
}

int remote_fileio_next_free_fd(void) {
  remote_fileio_init_fd_map();
  std::vector<int> &map = *remote_fio_data;
  for (size_t i = 0; i < map.size(); i++)
    if (map[i] == FIO_FD_INVALID)
      return static_cast<int>(i);
  size_t slot = map.size();
  map.resize(map.size() + 10, FIO_FD_INVALID);
  return static_cast<int>(slot);
}

int remote_fileio_fd_to_targetfd(int fd) {
  int target_fd = remote_fileio_next_free_fd();
  (*remote_fio_data)[target_fd] = fd;
  return target_fd;
}

// The host descriptor or console marker of TARGET_FD; FIO_FD_INVALID for
// one outside the map or free.
int remote_fileio_map_fd(LONGEST target_fd) {
  remote_fileio_init_fd_map();
  if (target_fd < 0 || static_cast<ULONGEST>(target_fd) >= remote_fio_data->size())
    return FIO_FD_INVALID;
  return (*remote_fio_data)[target_fd];
}

void remote_fileio_close_target_fd(LONGEST target_fd) {
  remote_fileio_init_fd_map();
  if (target_fd >= 0 && static_cast<ULONGEST>(target_fd) < remote_fio_data->size())
    (*remote_fio_data)[target_fd] = FIO_FD_INVALID;
}

// The open flags, wire and host.
const struct {
  int fileio;
  int host;
} open_flags[] = {
    {FILEIO_O_CREAT, O_CREAT}, {FILEIO_O_EXCL, O_EXCL},     {FILEIO_O_TRUNC, O_TRUNC},
    {FILEIO_O_APPEND, O_APPEND}, {FILEIO_O_WRONLY, O_WRONLY}, {FILEIO_O_RDWR, O_RDWR},
};

int remote_fileio_oflags_to_host(LONGEST flags) {
  int hflags = O_RDONLY;
  for (const auto &flag : open_flags)
    if (flags & flag.fileio)
      hflags |= flag.host;
  // The program's files are its own: a command the debugger starts later
  // (a "system" call, a stub behind a pipe) does not inherit them.
  return hflags | O_CLOEXEC;
}

mode_t remote_fileio_mode_to_host(LONGEST mode) {
  mode_t hmode = 0;
  for (const auto &bit : permission_bits)
    if (mode & bit.fileio)
      hmode |= bit.host;
  return hmode;
}

unsigned remote_fileio_mode_to_target(mode_t mode) {
  unsigned tmode = 0;
  if (S_ISREG(mode))
    tmode |= FILEIO_S_IFREG;
  else if (S_ISDIR(mode))
    tmode |= FILEIO_S_IFDIR;
  else if (S_ISCHR(mode))
    tmode |= FILEIO_S_IFCHR;
  for (const auto &bit : permission_bits)
    if (mode & bit.host)
      tmode |= bit.fileio;
  return tmode;
}

int remote_fileio_errno_to_target(int error) {
  switch (error) {
#define FILEIO_ERRNO(name, value)                                              \
  case name:                                                                   \
    return FILEIO_##name;
#include "kvt/remote/remote-fileio-errno.def"
#undef FILEIO_ERRNO
  default:
    return FILEIO_EUNKNOWN;
  }
}

// ---- Arguments ----

int hex_digit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// Reads one number of the field that starts at *BUF and ends at the first
// character of ENDS (or the end): signs, each "-" flipping, then hex
// digits.  -1 for an empty field or a stray character; *BUF is left after
// the delimiter.
int remote_fileio_extract_number(char **buf, const char *ends, LONGEST *retlong) {
  char *p = *buf;
  if (p == nullptr || *p == '\0' || strchr(ends, *p) != nullptr)
    return -1;
  int sign = 1;
  for (; *p == '+' || *p == '-'; p++)
    if (*p == '-')
      sign = -sign;
  ULONGEST value = 0;
  for (; *p != '\0' && strchr(ends, *p) == nullptr; p++) {
    int digit = hex_digit(*p);
    if (digit < 0)
      return -1;
    value = value * 16 + static_cast<ULONGEST>(digit);
  }
  *retlong = sign < 0 ? static_cast<LONGEST>(-value) : static_cast<LONGEST>(value);
  *buf = *p != '\0' ? p + 1 : p;
  return 0;
}

int remote_fileio_extract_long(char **buf, LONGEST *retlong) {
  return remote_fileio_extract_number(buf, ",", retlong);
}

int remote_fileio_extract_ptr_w_len(char **buf, CORE_ADDR *ptrval, LONGEST *length) {
  LONGEST value;
  if (remote_fileio_extract_number(buf, "/", &value) != 0)
    return -1;
  *ptrval = static_cast<CORE_ADDR>(value);
  return remote_fileio_extract_number(buf, ",", length);
}

// ---- Replies ----

void remote_fileio_reply(LONGEST retcode, int error) {
  struct sigaction ignore = {}, saved;
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, &saved);
  std::string buf = "F";
  char num[32];
  if (retcode < 0) {
    snprintf(num, sizeof num, "-%llx", static_cast<unsigned long long>(-retcode));
  } else
    snprintf(num, sizeof num, "%llx", static_cast<unsigned long long>(retcode));
  buf += num;
  bool ctrl_c = remote_fio_ctrl_c_flag != 0;
  if (error != 0 || ctrl_c) {
    if (error != 0 && ctrl_c)
      error = FILEIO_EINTR;
    if (error < 0)
      snprintf(num, sizeof num, ",-%x", -error);
    else
      snprintf(num, sizeof num, ",%x", error);
    buf += num;
    if (ctrl_c)
      buf += ",C";
  }
  sigaction(SIGINT, &saved, nullptr);
  remote_fio_replied = 1;
  putpkt(buf.c_str());
}

void remote_fileio_ioerror(void) { remote_fileio_reply(-1, FILEIO_EIO); }
void remote_fileio_badfd(void) { remote_fileio_reply(-1, FILEIO_EBADF); }

void remote_fileio_return_errno(LONGEST retcode) {
  remote_fileio_reply(retcode, retcode < 0 ? remote_fileio_errno_to_target(errno) : 0);
}

void remote_fileio_return_success(LONGEST retcode) { remote_fileio_reply(retcode, 0); }

// ---- Records in the program's memory ----

void remote_fileio_to_be(LONGEST num, char *buf, int bytes) {
  for (int i = 0; i < bytes; i++)
    buf[i] = static_cast<char>((static_cast<ULONGEST>(num) >> (8 * (bytes - i - 1))) & 0xff);
}

void remote_fileio_to_fio_uint(ULONGEST num, char *buf) {
  remote_fileio_to_be(static_cast<LONGEST>(num), buf, 4);
}
void remote_fileio_to_fio_time(time_t num, char *buf) {
  remote_fileio_to_be(static_cast<LONGEST>(num), buf, 4);
}
void remote_fileio_to_fio_ulong(ULONGEST num, char *buf) {
  remote_fileio_to_be(static_cast<LONGEST>(num), buf, 8);
}

constexpr int FIO_STAT_SIZE = 64;
constexpr int FIO_TIMEVAL_SIZE = 12;

void remote_fileio_to_fio_stat(const struct stat *st, char *buf) {
  remote_fileio_to_fio_uint(st->st_dev, buf + 0);
  remote_fileio_to_fio_uint(st->st_ino, buf + 4);
  remote_fileio_to_fio_uint(remote_fileio_mode_to_target(st->st_mode), buf + 8);
  remote_fileio_to_fio_uint(st->st_nlink, buf + 12);
  remote_fileio_to_fio_uint(st->st_uid, buf + 16);
  remote_fileio_to_fio_uint(st->st_gid, buf + 20);
  remote_fileio_to_fio_uint(st->st_rdev, buf + 24);
  remote_fileio_to_fio_ulong(static_cast<ULONGEST>(st->st_size), buf + 28);
  remote_fileio_to_fio_ulong(static_cast<ULONGEST>(st->st_blksize), buf + 36);
  remote_fileio_to_fio_ulong(static_cast<ULONGEST>(st->st_blocks), buf + 44);
  remote_fileio_to_fio_time(st->st_atime, buf + 52);
  remote_fileio_to_fio_time(st->st_mtime, buf + 56);
  remote_fileio_to_fio_time(st->st_ctime, buf + 60);
}

// Writes LEN bytes; the count written (short when the stub stops taking
// them).
int remote_fileio_write_bytes(CORE_ADDR memaddr, const kvt_byte *myaddr, int len) {
  int done = 0;
  while (done < len) {
    int n = remote_write_bytes(memaddr + done, myaddr + done, len - done);
    if (n <= 0)
      break;
    done += n;
  }
  return done;
}

// Reads a zero-ended name of LENGTH bytes (its terminator included) into
// NAME; the error to answer with, or 0.
int remote_fileio_read_name(CORE_ADDR ptr, LONGEST length, std::string *name) {
  if (length <= 0)
    return FILEIO_EINVAL;
  if (length > FIO_NAME_MAX)
    return FILEIO_ENAMETOOLONG;
  std::string bytes(static_cast<size_t>(length), '\0');
  if (remote_read_bytes(ptr, reinterpret_cast<kvt_byte *>(bytes.data()),
                        static_cast<int>(length)) != length)
    return FILEIO_EIO;
  // A name that does not end where the program says it does is not one.
  if (bytes.back() != '\0')
    return FILEIO_EINVAL;
  *name = bytes.c_str();
  return 0;
}

// Reads the pointer/length name argument at *BUF; replies and gives false
// when it cannot.
bool remote_fileio_name_arg(char **buf, std::string *name) {
  CORE_ADDR ptr;
  LONGEST length;
  if (remote_fileio_extract_ptr_w_len(buf, &ptr, &length) != 0) {
    remote_fileio_ioerror();
    return false;
  }
  int err = remote_fileio_read_name(ptr, length, name);
  if (err != 0) {
    remote_fileio_reply(-1, err);
    return false;
  }
  return true;
}

// Reads the descriptor argument at *BUF into *TARGET_FD and its host side
// into *FD; replies and gives false when it is malformed or unknown.
bool remote_fileio_fd_arg(char **buf, LONGEST *target_fd, int *fd) {
  if (remote_fileio_extract_long(buf, target_fd) != 0) {
    remote_fileio_ioerror();
    return false;
  }
  *fd = remote_fileio_map_fd(*target_fd);
  if (*fd == FIO_FD_INVALID) {
    remote_fileio_badfd();
    return false;
  }
  return true;
}

// The point after which an interrupt no longer abandons the request: one
// that came before it does so now.
void remote_fileio_start_host_call(void) {
  if (remote_fio_ctrl_c_flag)
    quit();
  remote_fio_no_longjmp = 1;
}

// Whether NAME exists and is something other than a regular file or a
// directory (devices, sockets, fifos are not the program's to touch).
bool remote_fileio_special_p(const char *name, struct stat *st) {
  return stat(name, st) == 0 && !S_ISREG(st->st_mode) && !S_ISDIR(st->st_mode);
}

// ---- The calls ----

void remote_fileio_func_open(char *buf) {
  std::string name;
  if (!remote_fileio_name_arg(&buf, &name))
    return;
  LONGEST flags, mode;
  if (remote_fileio_extract_long(&buf, &flags) != 0 ||
      remote_fileio_extract_long(&buf, &mode) != 0) {
    remote_fileio_ioerror();
    return;
  }
  struct stat st;
  if (stat(name.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
      remote_fileio_reply(-1, FILEIO_ENODEV);
      return;
    }
    if (S_ISDIR(st.st_mode) && (flags & (FILEIO_O_WRONLY | FILEIO_O_RDWR))) {
      remote_fileio_reply(-1, FILEIO_EISDIR);
      return;
    }
  }
  remote_fileio_start_host_call();
  int fd = open(name.c_str(), remote_fileio_oflags_to_host(flags), remote_fileio_mode_to_host(mode));
  if (fd < 0) {
    remote_fileio_return_errno(-1);
    return;
  }
  remote_fileio_return_success(remote_fileio_fd_to_targetfd(fd));
}

void remote_fileio_func_close(char *buf) {
  LONGEST num;
  int fd;
  if (!remote_fileio_fd_arg(&buf, &num, &fd))
    return;
  remote_fileio_start_host_call();
  int ret = 0;
  if (fd != FIO_FD_CONSOLE_IN && fd != FIO_FD_CONSOLE_OUT)
    ret = close(fd);
  remote_fileio_close_target_fd(num);
  remote_fileio_return_errno(ret);
}

// The three arguments of read and write: descriptor, buffer, length.  A
// descriptor of the console's other direction REFUSED is a bad one.
bool remote_fileio_io_args(char **buf, int refused, int *fd, LONGEST *target_fd, CORE_ADDR *ptr,
                           LONGEST *length) {
  LONGEST value;
  if (!remote_fileio_fd_arg(buf, target_fd, fd))
    return false;
  if (*fd == refused) {
    remote_fileio_badfd();
    return false;
  }
  if (remote_fileio_extract_long(buf, &value) != 0) {
    remote_fileio_ioerror();
    return false;
  }
  *ptr = static_cast<CORE_ADDR>(value);
  if (remote_fileio_extract_long(buf, length) != 0) {
    remote_fileio_ioerror();
    return false;
  }
  if (*length < 0) {
    remote_fileio_reply(-1, FILEIO_EINVAL);
    return false;
  }
  return true;
}

void remote_fileio_func_read(char *buf) {
  int fd;
  LONGEST target_fd, length;
  CORE_ADDR ptr;
  if (!remote_fileio_io_args(&buf, FIO_FD_CONSOLE_OUT, &fd, &target_fd, &ptr, &length))
    return;
  // A read may return less than asked: one piece at a time bounds what a
  // request makes the debugger hold.
  length = std::min<LONGEST>(length, FIO_CHUNK);
  std::string data;
  LONGEST ret;
  if (fd == FIO_FD_CONSOLE_IN) {
    if (remaining_buf.empty()) {
      remote_fileio_start_host_call();
      std::string input(FIO_CONSOLE_READ, '\0');
      long got = ui_file_read(kvt_stdtargin, input.data(), FIO_CONSOLE_READ);
      if (got > 0)
        remaining_buf.assign(input.data(), static_cast<size_t>(got));
    } else
      remote_fileio_start_host_call();
    size_t n = std::min<size_t>(static_cast<size_t>(length), remaining_buf.size());
    data = remaining_buf.substr(0, n);
    remaining_buf.erase(0, n);
    ret = static_cast<LONGEST>(n);
  } else {
    data.resize(static_cast<size_t>(length));
    off_t old_offset = lseek(fd, 0, SEEK_CUR);
    remote_fileio_start_host_call();
    ssize_t n = read(fd, data.data(), static_cast<size_t>(length));
    ret = n;
    if (n < 0 && errno == EINTR) {
      // Interrupted after some bytes moved: those count.
      off_t new_offset = lseek(fd, 0, SEEK_CUR);
      if (old_offset != static_cast<off_t>(-1) && new_offset > old_offset)
        ret = new_offset - old_offset;
    }
    if (ret > 0)
      data.resize(static_cast<size_t>(ret));
  }
  if (ret > 0 && remote_fileio_write_bytes(ptr, reinterpret_cast<const kvt_byte *>(data.data()),
                                           static_cast<int>(ret)) != ret) {
    ret = -1;
    errno = EIO;
  }
  remote_fileio_return_errno(ret);
}

void remote_fileio_func_write(char *buf) {
  int fd;
  LONGEST target_fd, length;
  CORE_ADDR ptr;
  if (!remote_fileio_io_args(&buf, FIO_FD_CONSOLE_IN, &fd, &target_fd, &ptr, &length))
    return;
  // The bytes must all be readable before any is written.
  std::string data;
  if (length > 0) {
    std::string piece(FIO_CHUNK, '\0');
    for (LONGEST done = 0; done < length;) {
      int todo = static_cast<int>(std::min<LONGEST>(length - done, FIO_CHUNK));
      if (remote_read_bytes(ptr + static_cast<CORE_ADDR>(done),
                            reinterpret_cast<kvt_byte *>(piece.data()), todo) != todo) {
        remote_fileio_ioerror();
        return;
      }
      data.append(piece.data(), static_cast<size_t>(todo));
      done += todo;
    }
  }
  remote_fileio_start_host_call();
  LONGEST ret;
  if (fd == FIO_FD_CONSOLE_OUT) {
    ui_file *stream = target_fd == 1 ? kvt_stdtarg : kvt_stdtargerr;
    ui_file_write(stream, data.data(), static_cast<long>(data.size()));
    kvt_flush(stream);
    ret = length;
  } else {
    ssize_t n = write(fd, data.data(), data.size());
    ret = n;
    if (n < 0 && errno == EACCES)
      errno = EBADF;
  }
  remote_fileio_return_errno(ret);
}

void remote_fileio_func_lseek(char *buf) {
  LONGEST num, offset, origin;
  int fd;
  if (!remote_fileio_fd_arg(&buf, &num, &fd))
    return;
  if (fd == FIO_FD_CONSOLE_IN || fd == FIO_FD_CONSOLE_OUT) {
    remote_fileio_reply(-1, FILEIO_ESPIPE);
    return;
  }
  if (remote_fileio_extract_long(&buf, &offset) != 0 ||
      remote_fileio_extract_long(&buf, &origin) != 0) {
    remote_fileio_ioerror();
    return;
  }
  int whence;
  switch (origin) {
  case FILEIO_SEEK_SET:
    whence = SEEK_SET;
    break;
  case FILEIO_SEEK_CUR:
    whence = SEEK_CUR;
    break;
  case FILEIO_SEEK_END:
    whence = SEEK_END;
    break;
  default:
    remote_fileio_reply(-1, FILEIO_EINVAL);
    return;
  }
  remote_fileio_start_host_call();
  off_t ret = lseek(fd, static_cast<off_t>(offset), whence);
  if (ret == static_cast<off_t>(-1))
    remote_fileio_return_errno(-1);
  else
    remote_fileio_return_success(static_cast<LONGEST>(static_cast<uint32_t>(ret)));
}

void remote_fileio_func_rename(char *buf) {
  std::string oldname, newname;
  if (!remote_fileio_name_arg(&buf, &oldname) || !remote_fileio_name_arg(&buf, &newname))
    return;
  struct stat ost, nst;
  if (remote_fileio_special_p(oldname.c_str(), &ost) ||
      remote_fileio_special_p(newname.c_str(), &nst)) {
    remote_fileio_reply(-1, FILEIO_EACCES);
    return;
  }
  remote_fileio_start_host_call();
  int ret = rename(oldname.c_str(), newname.c_str());
  if (ret != 0 && errno == ENOTEMPTY)
    errno = EEXIST;
  remote_fileio_return_errno(ret);
}

void remote_fileio_func_unlink(char *buf) {
  std::string name;
  if (!remote_fileio_name_arg(&buf, &name))
    return;
  struct stat st;
  if (remote_fileio_special_p(name.c_str(), &st)) {
    remote_fileio_reply(-1, FILEIO_ENODEV);
    return;
  }
  remote_fileio_start_host_call();
  remote_fileio_return_errno(unlink(name.c_str()));
}

// Writes the SIZE bytes of RECORD at PTR (nothing when PTR is 0) and
// answers 0, or the error when the program's memory does not take them.
void remote_fileio_send_record(CORE_ADDR ptr, const char *record, int size) {
  if (ptr != 0 &&
      remote_fileio_write_bytes(ptr, reinterpret_cast<const kvt_byte *>(record), size) != size) {
    errno = EIO;
    remote_fileio_return_errno(-1);
    return;
  }
  remote_fileio_return_success(0);
}

void remote_fileio_send_stat(const struct stat *st, CORE_ADDR ptr) {
  char record[FIO_STAT_SIZE];
  remote_fileio_to_fio_stat(st, record);
  remote_fileio_send_record(ptr, record, FIO_STAT_SIZE);
}

void remote_fileio_func_stat(char *buf) {
  std::string name;
  if (!remote_fileio_name_arg(&buf, &name))
    return;
  LONGEST ptr;
  if (remote_fileio_extract_long(&buf, &ptr) != 0) {
    remote_fileio_ioerror();
    return;
  }
  remote_fileio_start_host_call();
  struct stat st;
  if (stat(name.c_str(), &st) != 0) {
    remote_fileio_return_errno(-1);
    return;
  }
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    remote_fileio_reply(-1, FILEIO_EACCES);
    return;
  }
  st.st_dev = 0;
  remote_fileio_send_stat(&st, static_cast<CORE_ADDR>(ptr));
}

void remote_fileio_func_fstat(char *buf) {
  LONGEST target_fd, ptr;
  int fd;
  if (!remote_fileio_fd_arg(&buf, &target_fd, &fd))
    return;
  if (remote_fileio_extract_long(&buf, &ptr) != 0) {
    remote_fileio_ioerror();
    return;
  }
  remote_fileio_start_host_call();
  struct stat st = {};
  if (fd == FIO_FD_CONSOLE_IN || fd == FIO_FD_CONSOLE_OUT) {
    st.st_dev = 1;
    st.st_ino = 0;
    st.st_mode = S_IFCHR | (fd == FIO_FD_CONSOLE_IN ? S_IRUSR : S_IWUSR);
    st.st_nlink = 1;
    st.st_uid = getuid();
    st.st_gid = getgid();
    st.st_rdev = 0;
    st.st_size = 0;
    st.st_blksize = 512;
    st.st_blocks = 0;
    struct timeval tv;
    time_t now = gettimeofday(&tv, nullptr) == 0 ? tv.tv_sec : 0;
    st.st_atime = st.st_mtime = st.st_ctime = now;
  } else {
    if (fstat(fd, &st) != 0) {
      remote_fileio_return_errno(-1);
      return;
    }
    st.st_dev = 0;
  }
  remote_fileio_send_stat(&st, static_cast<CORE_ADDR>(ptr));
}

void remote_fileio_func_gettimeofday(char *buf) {
  LONGEST ptr, tzptr;
  if (remote_fileio_extract_long(&buf, &ptr) != 0 ||
      remote_fileio_extract_long(&buf, &tzptr) != 0) {
    remote_fileio_ioerror();
    return;
  }
  if (tzptr != 0) {
    remote_fileio_reply(-1, FILEIO_EINVAL);
    return;
  }
  remote_fileio_start_host_call();
  struct timeval tv;
  if (gettimeofday(&tv, nullptr) != 0) {
    remote_fileio_return_errno(-1);
    return;
  }
  char record[FIO_TIMEVAL_SIZE];
  remote_fileio_to_fio_time(tv.tv_sec, record);
  remote_fileio_to_fio_ulong(static_cast<ULONGEST>(tv.tv_usec), record + 4);
  remote_fileio_send_record(static_cast<CORE_ADDR>(ptr), record, FIO_TIMEVAL_SIZE);
}

void remote_fileio_func_isatty(char *buf) {
  LONGEST target_fd;
  if (remote_fileio_extract_long(&buf, &target_fd) != 0) {
    remote_fileio_ioerror();
    return;
  }
  remote_fileio_start_host_call();
  int fd = remote_fileio_map_fd(target_fd);
  remote_fileio_return_success(fd == FIO_FD_CONSOLE_IN || fd == FIO_FD_CONSOLE_OUT ? 1 : 0);
}

void remote_fileio_func_system(char *buf) {
  CORE_ADDR ptr;
  LONGEST length;
  if (remote_fileio_extract_ptr_w_len(&buf, &ptr, &length) != 0) {
    remote_fileio_ioerror();
    return;
  }
  std::string cmd;
  bool have_cmd = length != 0;
  if (have_cmd) {
    int err = remote_fileio_read_name(ptr, length, &cmd);
    if (err != 0) {
      remote_fileio_reply(-1, err);
      return;
    }
  }
  if (!remote_fio_system_call_allowed) {
    if (have_cmd)
      remote_fileio_reply(-1, FILEIO_EPERM);
    else
      remote_fileio_return_success(0);
    return;
  }
  remote_fileio_start_host_call();
  int ret = system(have_cmd ? cmd.c_str() : nullptr);
  if (!have_cmd)
    remote_fileio_return_success(ret);
  else if (ret == -1)
    remote_fileio_return_errno(-1);
  else
    remote_fileio_return_success(WEXITSTATUS(ret));
}

const struct {
  const char *name;
  void (*func)(char *);
} remote_fio_func_map[] = {
    {"open", remote_fileio_func_open},
    {"close", remote_fileio_func_close},
    {"read", remote_fileio_func_read},
    {"write", remote_fileio_func_write},
    {"lseek", remote_fileio_func_lseek},
    {"rename", remote_fileio_func_rename},
    {"unlink", remote_fileio_func_unlink},
    {"stat", remote_fileio_func_stat},
    {"fstat", remote_fileio_func_fstat},
    {"gettimeofday", remote_fileio_func_gettimeofday},
    {"isatty", remote_fileio_func_isatty},
    {"system", remote_fileio_func_system},
};

// Marks only: the request looks at the mark before its host call, and
// the reply carries it.
void remote_fileio_ctrl_c_signal_handler(int) { remote_fio_ctrl_c_flag = 1; }

void remote_fileio_dispatch(char *buf) {
  char *c = strchr(buf, ',');
  if (c != nullptr)
    *c++ = '\0';
  else
    c = buf + strlen(buf);
  for (const auto &entry : remote_fio_func_map)
    if (strcmp(entry.name, buf) == 0) {
      entry.func(c);
      return;
    }
  error(_("Unknown File-I/O call: %s"), buf);
}

void set_system_call_allowed(char *args, int) {
  if (args != nullptr && *args != '\0') {
    char *end;
    long val = strtol(args, &end, 10);
    if (*end == '\0' && end != args) {
      remote_fio_system_call_allowed = val != 0;
      return;
    }
  }
  error(_("Illegal argument for \"set remote system-call-allowed\" command"));
}

void show_system_call_allowed(char *args, int) {
  if (args != nullptr && *args != '\0')
    error(_("Garbage after \"show remote system-call-allowed\" command: `%s'"), args);
  printf_unfiltered(_("Calling host system(3) call from target is %sallowed\n"),
                    remote_fio_system_call_allowed ? "" : "not ");
}

} // namespace

void remote_fileio_reset(void) {
  if (remote_fio_data != nullptr) {
    for (int fd : *remote_fio_data)
      if (fd >= 0)
        close(fd);
    delete remote_fio_data;
    remote_fio_data = nullptr;
  }
  remaining_buf.clear();
}

void remote_fileio_request(char *buf, int ctrlc_pending_p) {
  // The previous action comes back however the request ends (a line that
  // dies while the reply goes out throws).
  struct sigint_saved {
    sigint_saved() {
      struct sigaction ignore = {};
      ignore.sa_handler = SIG_IGN;
      sigaction(SIGINT, &ignore, &remote_fio_osa);
    }
    ~sigint_saved() { sigaction(SIGINT, &remote_fio_osa, nullptr); }
  } saved;

  if (ctrlc_pending_p) {
    // The interrupt went to the stub and the request came instead of the
    // stop: the call is not made.
    remote_fio_ctrl_c_flag = 1;
    remote_fileio_reply(-1, FILEIO_EINTR);
    return;
  }
  remote_fio_ctrl_c_flag = 0;
  remote_fio_no_longjmp = 0;
  remote_fio_replied = 0;
  std::string request = buf + 1;
  kvt_exception ex = kvt_catch(uiout, mask_all, [&] {
    struct sigaction handler = {};
    handler.sa_handler = remote_fileio_ctrl_c_signal_handler;
    sigaction(SIGINT, &handler, nullptr);
    remote_fileio_dispatch(request.data());
  });
  if (ex.reason >= 0)
    return;
  // A failure after the reply went out (the line) has nothing to answer.
  if (remote_fio_replied)
    throw_exception(ex);
  remote_fileio_reply(-1, ex.reason == reason_quit ? FILEIO_EINTR : FILEIO_ENOSYS);
}

void initialize_remote_fileio(cmd_list_element **remote_set_cmdlist,
                              cmd_list_element **remote_show_cmdlist) {
  add_cmd("system-call-allowed", no_class, set_system_call_allowed,
          _("Set if the host system(3) call is allowed for the target."), remote_set_cmdlist);
  add_cmd("system-call-allowed", no_class, show_system_call_allowed,
          _("Show if the host system(3) call is allowed for the target."), remote_show_cmdlist);
}
