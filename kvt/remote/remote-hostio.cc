// Files on the stub's host through the "vFile" packets: the "remote put",
// "remote get" and "remote delete" commands, and object files named
// "remote:PATH" read through a stream whose reads are "vFile:pread".
#define KVT_MODULE "kvt/remote-hostio"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/exceptions.h"
#include "kvt/remote/remote-internal.h"
#include "kvt/remote/remote.h"
#include "kvt/utils.h"
#include "oxl/oxl.h"

namespace {

// The File-I/O error numbers the debugger makes up itself.
constexpr int FILEIO_EINVAL = 22;
// Reported when a request cannot be made at all: no connection, a packet that is disabled, or a
// stub that does not know the packet. FILEIO_EINVAL covers replies that are missing or malformed.
constexpr int FILEIO_ENOSYS = 88;

// File-I/O open flags and mode bits of the requests sent here.
constexpr int FILEIO_O_RDONLY = 0x0;
constexpr int FILEIO_O_WRONLY = 0x1;
// These are protocol values, which need not equal the host's own open flags. A put sends 0x1 |
// 0x200 | 0x400 = 0x601 as its flags, and 0x1c0 (octal 0700) as its mode.
constexpr int FILEIO_O_CREAT = 0x200;
constexpr int FILEIO_O_TRUNC = 0x400;
constexpr int FILEIO_S_IRWXU = 0x1c0;

// Must stay an array: "sizeof remote_prefix - 1" gives the prefix length, 7, without the
// terminator.
const char remote_prefix[] = "remote:";

// The request buffer holds at least a whole packet and its terminator.
char *hostio_buffer(long *left) {
  remote_state *rs = get_remote_state();
  long size = get_remote_packet_size();
  // Growing may move the buffer, so a request has to be built from the pointer returned here and
  // not from one fetched earlier. LEFT receives the packet size without the extra byte for the
  // terminator.
  if (rs->buffer_size < size + 1) {
    rs->buffer_size = size + 1;
    rs->buffer = static_cast<char *>(xrealloc(rs->buffer, rs->buffer_size));
  }
  *left = size;
  return rs->buffer;
}

} // namespace

// ---- Building requests ----

void remote_buffer_add_string(char **buffer, int *left, const char *string) {
  int len = static_cast<int>(strlen(string));
  // A string of exactly LEFT bytes is accepted. It then leaves no counted room, so no terminator
  // is written; senders therefore pass the length explicitly instead of relying on one.
  if (len > *left)
    error(_("Packet too long for target."));
  memcpy(*buffer, string, len);
  *buffer += len;
  *left -= len;
  // Keep the request a string for the packet log.
  if (*left > 0)
    **buffer = '\0';
}

void remote_buffer_add_bytes(char **buffer, int *left, const kvt_byte *bytes, int len) {
  // Each byte becomes two hexadecimal digits, so 10 bytes need 20 characters of room. The check
  // comes before the conversion, so nothing is written when it fails.
  if (2 * static_cast<long>(len) > *left)
    error(_("Packet too long for target."));
  bin2hex(bytes, *buffer, len);
  *buffer += 2 * len;
  *left -= 2 * len;
  if (*left > 0)
    **buffer = '\0';
}

void remote_buffer_add_int(char **buffer, int *left, ULONGEST value) {
  // A 64-bit value takes at most 16 hexadecimal digits, so 32 characters leave ample room.
  char digits[32];
  snprintf(digits, sizeof digits, "%llx", static_cast<unsigned long long>(value));
  remote_buffer_add_string(buffer, left, digits);
}

// ---- Replies ----

namespace {

// Reads a hexadecimal number of at most 16 digits, a leading "-" allowed.
// Nonzero when there are no digits or the value does not fit.
int parse_hex_field(const char **pp, LONGEST *out, LONGEST limit) {
  const char *p = *pp;
  bool negative = false;
  if (*p == '-') {
    negative = true;
    p++;
  }
  // The magnitude is gathered unsigned and the sign applied at the end. With the limit INT_MAX the
  // range is symmetric: -INT_MAX is accepted, INT_MIN is not.
  ULONGEST v = 0;
  int digits = 0;
  for (;; p++, digits++) {
    int d;
    if (*p >= '0' && *p <= '9')
      d = *p - '0';
    else if (*p >= 'a' && *p <= 'f')
      d = *p - 'a' + 10;
    else if (*p >= 'A' && *p <= 'F')
      d = *p - 'A' + 10;
    else
      break;
    v = v * 16 + d;
    // Checking after each digit keeps the sum from wrapping: with the limit INT_MAX, V is below
    // 2^31 before the next step, and V * 16 + 15 still fits easily in 64 bits.
    if (v > static_cast<ULONGEST>(limit))
      return -1;
  }
  // A lone "-" or an empty field ends here. PP and OUT are written only on success, so a failed
  // parse leaves the caller's position alone.
  if (digits == 0)
    return -1;
  *out = negative ? -static_cast<LONGEST>(v) : static_cast<LONGEST>(v);
  *pp = p;
  return 0;
}

// "F" RESULT [ "," ERRNO ] [ ";" ATTACHMENT ]; nonzero when the reply has
// another form.  LEN is the reply's length, so that nothing may follow.
int remote_hostio_parse_result(const char *buffer, int len, int *retcode, int *remote_errno,
                               const char **attachment) {
  *remote_errno = 0;
  *attachment = nullptr;
  if (len < 1 || buffer[0] != 'F')
    return -1;
  const char *p = buffer + 1;
  LONGEST v;
  // For "F-1,2" this yields -1 and stops at the comma, and the next field sets the error number to
  // 2. For a plain "F-1" the error number stays 0.
  if (parse_hex_field(&p, &v, INT_MAX) != 0)
    return -1;
  *retcode = static_cast<int>(v);
  if (*p == ',') {
    p++;
    if (parse_hex_field(&p, &v, INT_MAX) != 0)
      return -1;
    *remote_errno = static_cast<int>(v);
  }
  // The attachment is binary and may hold any byte, zero included, so it is not scanned here. Its
  // length has to come from the packet's length.
  if (*p == ';') {
    *attachment = p + 1;
    return 0;
  }
  // Comparing with the length rather than looking for a terminator also rejects a reply with a
  // zero byte followed by more data.
  if (p != buffer + len)
    return -1;
  return 0;
}

} // namespace

// Sends the first COMMAND_BYTES of the shared buffer and returns the stub's result, or -1 with a
// File-I/O error number. A result of -1 may also come from the stub itself, with the number taken
// from its reply. ATTACHMENT is null for requests that expect no data; otherwise it is set to
// point into the shared buffer, so it must be used before the next packet overwrites it.
int remote_hostio_send_command(int command_bytes, int which_packet, int *remote_errno,
                               const char **attachment, int *attachment_len) {
  remote_state *rs = get_remote_state();
  packet_config *config = &remote_protocol_packets[which_packet];
  if (remote_desc == nullptr || config->support == PACKET_DISABLE) {
    *remote_errno = FILEIO_ENOSYS;
    return -1;
  }

  putpkt_binary(rs->buffer, command_bytes);
  // The reply replaces the request in the same buffer, and the call is given the buffer's address
  // and size so that it can be exchanged for a larger one. Pointers into the request are not to be
  // used after this.
  int bytes_read = getpkt_sane(&rs->buffer, &rs->buffer_size, 0);
  if (bytes_read < 0) {
    *remote_errno = FILEIO_EINVAL;
    return -1;
  }

  switch (packet_ok(rs->buffer, config)) {
  case PACKET_ERROR:
    *remote_errno = FILEIO_EINVAL;
    return -1;
  case PACKET_UNKNOWN:
    *remote_errno = FILEIO_ENOSYS;
    return -1;
  case PACKET_OK:
    break;
  }

  int ret;
  const char *attachment_tmp;
  // REMOTE_ERRNO is reset to 0 by the parser, so each failure from here on has to store its own
  // code again.
  if (remote_hostio_parse_result(rs->buffer, bytes_read, &ret, remote_errno, &attachment_tmp) !=
      0) {
    *remote_errno = FILEIO_EINVAL;
    return -1;
  }
  // An attachment comes exactly with the requests that expect one.
  if ((attachment_tmp == nullptr) != (attachment == nullptr)) {
    *remote_errno = FILEIO_EINVAL;
    return -1;
  }
  if (attachment_tmp != nullptr) {
    *attachment = attachment_tmp;
    *attachment_len = bytes_read - static_cast<int>(attachment_tmp - rs->buffer);
  }
  return ret;
}

// The name travels as hexadecimal digits, so a comma in it cannot be taken for a field separator.
// Opening "/a" for reading sends "vFile:open:2f61,0,0". A name too long for the packet raises an
// error instead of returning -1.
int remote_hostio_open(const char *filename, int flags, int mode, int *remote_errno) {
  long size;
  char *p = hostio_buffer(&size);
  int left = static_cast<int>(size - 1);
  remote_buffer_add_string(&p, &left, "vFile:open:");
  remote_buffer_add_bytes(&p, &left, reinterpret_cast<const kvt_byte *>(filename),
                          static_cast<int>(strlen(filename)));
  remote_buffer_add_string(&p, &left, ",");
  remote_buffer_add_int(&p, &left, flags);
  remote_buffer_add_string(&p, &left, ",");
  remote_buffer_add_int(&p, &left, mode);
  return remote_hostio_send_command(static_cast<int>(p - get_remote_state()->buffer),
                                    PACKET_vFile_open, remote_errno, nullptr, nullptr);
}

// May write fewer than LEN bytes, so the caller has to loop, advancing OFFSET by the result.
int remote_hostio_pwrite(int fd, const kvt_byte *write_buf, int len, ULONGEST offset,
                         int *remote_errno) {
  long size;
  char *p = hostio_buffer(&size);
  int left = static_cast<int>(size);
  remote_buffer_add_string(&p, &left, "vFile:pwrite:");
  remote_buffer_add_int(&p, &left, fd);
  remote_buffer_add_string(&p, &left, ",");
  remote_buffer_add_int(&p, &left, offset);
  remote_buffer_add_string(&p, &left, ",");
  char *start = get_remote_state()->buffer;
  int out_len;
  // Escaping can lengthen the data, so it stops when LEFT is used up. OUT_LEN counts the source
  // bytes that went in, while the return value counts the bytes they occupy in the packet. With
  // many escaped bytes OUT_LEN is therefore smaller than LEN.
  p += remote_escape_output(write_buf, len, reinterpret_cast<unsigned char *>(p), &out_len, left);
  int ret = remote_hostio_send_command(static_cast<int>(p - start), PACKET_vFile_pwrite,
                                       remote_errno, nullptr, nullptr);
  // A stub that claims more than the packet held wrote what it held.
  return ret > out_len ? out_len : ret;
}

// Returns the number of bytes read, 0 at the end of the file, or a negative result on failure. A
// reply whose count disagrees with its data raises an error instead, so callers that may not throw
// have to catch it.
int remote_hostio_pread(int fd, kvt_byte *read_buf, int len, ULONGEST offset,
                        int *remote_errno) {
  long size;
  char *p = hostio_buffer(&size);
  int left = static_cast<int>(size);
  remote_buffer_add_string(&p, &left, "vFile:pread:");
  remote_buffer_add_int(&p, &left, fd);
  remote_buffer_add_string(&p, &left, ",");
  remote_buffer_add_int(&p, &left, len);
  remote_buffer_add_string(&p, &left, ",");
  remote_buffer_add_int(&p, &left, offset);

  const char *attachment;
  int attachment_len;
  int ret = remote_hostio_send_command(static_cast<int>(p - get_remote_state()->buffer),
                                       PACKET_vFile_pread, remote_errno, &attachment,
                                       &attachment_len);
  // ATTACHMENT and ATTACHMENT_LEN are not set on every failing path, so they may be read only
  // after this test.
  if (ret < 0)
    return ret;
  // Never more than asked for lands in READ_BUF, whatever the stub says.
  int read_len = remote_unescape_input(reinterpret_cast<const unsigned char *>(attachment),
                                       attachment_len, read_buf, len);
  // The stub's result counts the bytes after unescaping, so it is compared with READ_LEN and not
  // with the attachment's length.
  if (read_len != ret)
    error(_("Read returned %d, but %d bytes."), ret, read_len);
  return ret;
}

int remote_hostio_close(int fd, int *remote_errno) {
  long size;
  char *p = hostio_buffer(&size);
  int left = static_cast<int>(size - 1);
  remote_buffer_add_string(&p, &left, "vFile:close:");
  remote_buffer_add_int(&p, &left, fd);
  return remote_hostio_send_command(static_cast<int>(p - get_remote_state()->buffer),
                                    PACKET_vFile_close, remote_errno, nullptr, nullptr);
}

int remote_hostio_unlink(const char *filename, int *remote_errno) {
  long size;
  char *p = hostio_buffer(&size);
  int left = static_cast<int>(size - 1);
  remote_buffer_add_string(&p, &left, "vFile:unlink:");
  remote_buffer_add_bytes(&p, &left, reinterpret_cast<const kvt_byte *>(filename),
                          static_cast<int>(strlen(filename)));
  return remote_hostio_send_command(static_cast<int>(p - get_remote_state()->buffer),
                                    PACKET_vFile_unlink, remote_errno, nullptr, nullptr);
}

// The included list expands to one case for each known number. An unlisted number gives -1, which
// callers have to test for before treating the result as an errno value.
int remote_fileio_errno_to_host(int errnum) {
  switch (errnum) {
#define FILEIO_ERRNO(name, value)                                              \
  case value:                                                                  \
    return name;
#include "kvt/remote/remote-fileio-errno.def"
#undef FILEIO_ERRNO
  default:
    return -1;
  }
}

[[noreturn]] void remote_hostio_error(int errnum) {
  int host_error = remote_fileio_errno_to_host(errnum);
  if (host_error == -1)
    error(_("Unknown remote I/O error %d"), errnum);
  error(_("Remote I/O error: %s"), safe_strerror(host_error));
}

namespace {

// OPAQUE points at the caller's own descriptor variable, so the cleanup must be run or discarded
// before that function returns. A failure to close is ignored here, since this runs when the copy
// is already being abandoned.
void remote_hostio_close_cleanup(void *opaque) {
  int fd = *static_cast<int *>(opaque);
  int remote_errno;
  remote_hostio_close(fd, &remote_errno);
}

void fclose_cleanup(void *opaque) { fclose(static_cast<FILE *>(opaque)); }

} // namespace

// ---- Copying files ----

void remote_file_get(const char *remote_file, const char *local_file, int from_tty) {
  if (remote_desc == nullptr)
    error(_("command can only be used with remote target"));

  int remote_errno;
  // The remote file is opened before the local one is created, so a missing remote file does not
  // truncate an existing local file.
  int fd = remote_hostio_open(remote_file, FILEIO_O_RDONLY, 0, &remote_errno);
  if (fd == -1)
    remote_hostio_error(remote_errno);
  cleanup *close_cleanup = make_cleanup(remote_hostio_close_cleanup, &fd);

  FILE *file = fopen(local_file, "wb");
  if (file == nullptr)
    perror_with_name(local_file);
  // Registered after the remote close, so it sits above CLOSE_CLEANUP in the chain and is
  // discarded together with it.
  make_cleanup(fclose_cleanup, file);

  int io_size = static_cast<int>(get_remote_packet_size());
  std::vector<kvt_byte> buffer(io_size);
  ULONGEST offset = 0;
  for (;;) {
    int bytes = remote_hostio_pread(fd, buffer.data(), io_size, offset, &remote_errno);
    // Only a count of 0 ends the copy. A short read just advances OFFSET by what arrived, and the
    // next request continues from there.
    if (bytes == 0)
      break;
    if (bytes == -1)
      remote_hostio_error(remote_errno);
    offset += bytes;
    if (fwrite(buffer.data(), 1, bytes, file) == 0)
      perror_with_name(local_file);
  }

  // Drops both cleanups, the local file's too, because both closes are now done by hand to check
  // their results. Without this, a failing close would be followed by a second one from the chain.
  discard_cleanups(close_cleanup);
  if (remote_hostio_close(fd, &remote_errno) != 0) {
    // No cleanup owns the file any more, and the error below does not return, so it has to be
    // closed first.
    fclose(file);
    remote_hostio_error(remote_errno);
  }
  // Buffered data may reach the disk only now, so a full disk can first show up in this result.
  if (fclose(file) != 0)
    perror_with_name(local_file);
  if (from_tty)
    printf_filtered(_("Successfully fetched file \"%s\".\n"), remote_file);
}

void remote_file_put(const char *local_file, const char *remote_file, int from_tty) {
  if (remote_desc == nullptr)
    error(_("command can only be used with remote target"));

  FILE *file = fopen(local_file, "rb");
  if (file == nullptr)
    perror_with_name(local_file);
  // Registered before the remote close, so discarding CLOSE_CLEANUP later leaves this one in place
  // for do_cleanups at the end, or for an error on the way.
  cleanup *back_to = make_cleanup(fclose_cleanup, file);

  int remote_errno;
  int fd = remote_hostio_open(remote_file, FILEIO_O_WRONLY | FILEIO_O_CREAT | FILEIO_O_TRUNC,
                              FILEIO_S_IRWXU, &remote_errno);
  if (fd == -1)
    remote_hostio_error(remote_errno);
  cleanup *close_cleanup = make_cleanup(remote_hostio_close_cleanup, &fd);

  // Sending escaped data may take more room than its size: a buffer of a
  // packet's size is plenty.
  int io_size = static_cast<int>(get_remote_packet_size());
  std::vector<kvt_byte> buffer(io_size);
  int bytes_in_buffer = 0;
  bool saw_eof = false;
  ULONGEST offset = 0;
  // Ends only when the file is exhausted and nothing waits in the buffer. Bytes the stub did not
  // take stay at the front and are topped up from the file. With a buffer of 1000 bytes of which
  // 400 are written, 600 move down and the next fread asks for 400.
  while (bytes_in_buffer != 0 || !saw_eof) {
    if (!saw_eof) {
      size_t bytes = fread(buffer.data() + bytes_in_buffer, 1, io_size - bytes_in_buffer, file);
      // The requested size is never 0, since each completed round has written at least one byte. A
      // count of 0 therefore means the end of the file or a read error, and ferror tells them
      // apart.
      if (bytes == 0) {
        if (ferror(file))
          error(_("Error reading %s."), local_file);
        saw_eof = true;
        if (bytes_in_buffer == 0)
          break;
      }
      bytes_in_buffer += static_cast<int>(bytes);
    }

    int retcode = remote_hostio_pwrite(fd, buffer.data(), bytes_in_buffer, offset, &remote_errno);
    if (retcode < 0)
      remote_hostio_error(remote_errno);
    // Without progress the same bytes would be sent again forever, so a count of 0 is treated as
    // an error.
    if (retcode == 0)
      error(_("Remote write of %d bytes returned 0!"), bytes_in_buffer);
    int written = retcode;
    if (written < bytes_in_buffer)
      memmove(buffer.data(), buffer.data() + written, bytes_in_buffer - written);
    bytes_in_buffer -= written;
    offset += written;
  }

  // Discarded before the explicit close, so that a failing close is reported and not attempted a
  // second time.
  discard_cleanups(close_cleanup);
  if (remote_hostio_close(fd, &remote_errno) != 0)
    remote_hostio_error(remote_errno);
  if (from_tty)
    printf_filtered(_("Successfully sent file \"%s\".\n"), local_file);
  do_cleanups(back_to);
}

void remote_file_delete(const char *remote_file, int from_tty) {
  if (remote_desc == nullptr)
    error(_("command can only be used with remote target"));
  int remote_errno;
  if (remote_hostio_unlink(remote_file, &remote_errno) == -1)
    remote_hostio_error(remote_errno);
  if (from_tty)
    printf_filtered(_("Successfully deleted file \"%s\".\n"), remote_file);
}

namespace {

// Splits ARGS into words as the command line does; the caller frees them.
char **remote_file_words(char *args, const char *what, int *count, cleanup **chain) {
  // Does not return, so CHAIN and COUNT are left unset without arguments; nothing has been
  // allocated by then.
  if (args == nullptr)
    error_no_arg(what);
  char **argv = kvt_buildargv(args);
  *chain = make_cleanup_freeargv(argv);
  int n = 0;
  while (argv[n] != nullptr)
    n++;
  *count = n;
  return argv;
}

void remote_put_command(char *args, int from_tty) {
  int n;
  cleanup *chain;
  // The words belong to CHAIN. They are released by do_cleanups at the end or by the unwinding of
  // an error, so ARGV must not be used after either.
  char **argv = remote_file_words(args, _("file to put"), &n, &chain);
  if (n != 2)
    error(_("Invalid parameters to remote put"));
  remote_file_put(argv[0], argv[1], from_tty);
  do_cleanups(chain);
}

void remote_get_command(char *args, int from_tty) {
  int n;
  cleanup *chain;
  char **argv = remote_file_words(args, _("file to get"), &n, &chain);
  if (n != 2)
    error(_("Invalid parameters to remote get"));
  remote_file_get(argv[0], argv[1], from_tty);
  do_cleanups(chain);
}

void remote_delete_command(char *args, int from_tty) {
  int n;
  cleanup *chain;
  char **argv = remote_file_words(args, _("file to delete"), &n, &chain);
  if (n != 1)
    error(_("Invalid parameters to remote delete"));
  remote_file_delete(argv[0], from_tty);
  do_cleanups(chain);
}

// Head of the "remote" subcommands, filled during initialization and read again by the bare
// command's help.
cmd_list_element *remote_cmdlist;

void remote_command(char *, int) {
  help_list(remote_cmdlist, "remote ", all_commands, kvt_stdout);
}

} // namespace

// ---- Object files on the stub's host ----

int remote_filename_p(const char *filename) {
  return strncmp(filename, remote_prefix, sizeof remote_prefix - 1) == 0;
}

namespace {

// The result becomes the stream given to the read and close callbacks. It is a heap copy of the
// descriptor, owned by the stream until remote_oxl_iovec_close frees it.
void *remote_oxl_iovec_open(oxl *abfd, void *) {
  const char *filename = abfd->filename;
  kvt_assert(remote_filename_p(filename));
  // Preset because an exception can leave the lambda before any error number is stored; FD
  // likewise stays -1 then, so a thrown error and a failed open take the same path.
  int remote_errno = FILEIO_EINVAL;
  int fd = -1;
  // A lost line: the library wants an error code, not an exception.
  kvt_catch(uiout, mask_error, [&] {
    // Skips the 7 characters of the prefix: "remote:/lib/x" opens "/lib/x" on the stub's host.
    fd = remote_hostio_open(filename + sizeof remote_prefix - 1, FILEIO_O_RDONLY, 0,
                            &remote_errno);
  });
  if (fd == -1) {
    int host_error = remote_fileio_errno_to_host(remote_errno);
    // A number with no host equivalent becomes EINVAL, so errno never receives the -1 marker. It
    // is set together with the library's system-call error, which refers to it.
    errno = host_error == -1 ? EINVAL : host_error;
    oxl_set_error(oxl_error_system_call);
    return nullptr;
  }
  return new int(fd);
}

int remote_oxl_iovec_close(oxl *, void *stream) {
  // Takes ownership first, so the heap copy is freed whether or not the remote close succeeds.
  std::unique_ptr<int> fd(static_cast<int *>(stream));
  // The connection may be gone already: the descriptor is forgotten anyway.
  kvt_catch(uiout, mask_error, [&] {
    int remote_errno;
    remote_hostio_close(*fd, &remote_errno);
  });
  return 1;
}

file_ptr remote_oxl_iovec_pread(oxl *, void *stream, void *buf, file_ptr nbytes,
                                file_ptr offset) {
  int fd = *static_cast<int *>(stream);
  kvt_byte *out = static_cast<kvt_byte *>(buf);
  file_ptr pos = 0;
  // One packet rarely holds a large request, so reads repeat until NBYTES are gathered or the stub
  // reports the end of the file. The result may thus be short, and it is 0 when OFFSET is already
  // at the end.
  while (nbytes > pos) {
    int remote_errno = FILEIO_EINVAL;
    // The request's length is an int while NBYTES can be wider, so larger reads are cut into
    // pieces of at most INT_MAX.
    int chunk = static_cast<int>(std::min<file_ptr>(nbytes - pos, INT_MAX));
    // Stays -1 when the call throws, which sends exceptions through the same error path as a
    // failed read. An error after some pieces have arrived still fails the whole read.
    int bytes = -1;
    kvt_catch(uiout, mask_error,
              [&] { bytes = remote_hostio_pread(fd, out + pos, chunk, offset + pos, &remote_errno); });
    if (bytes == 0)
      break;
    if (bytes == -1) {
      int host_error = remote_fileio_errno_to_host(remote_errno);
      errno = host_error == -1 ? EINVAL : host_error;
      oxl_set_error(oxl_error_system_call);
      return -1;
    }
    pos += bytes;
  }
  return pos;
}

int remote_oxl_iovec_stat(oxl *, void *, struct stat *sb) {
  // The size cannot be asked for: a large one, by which nothing is sized.
  memset(sb, 0, sizeof *sb);
  // Every other field stays zero, the modification time included, so callers cannot use it to
  // detect a changed file.
  sb->st_size = INT_MAX;
  return 0;
}

} // namespace

// REMOTE_FILE keeps its "remote:" prefix here, since the open callback asserts it and strips it
// itself.
oxl *remote_oxl_open(const char *remote_file, const char *target) {
  return oxl_openr_iovec(remote_file, target, remote_oxl_iovec_open, nullptr,
                         remote_oxl_iovec_pread, remote_oxl_iovec_close, remote_oxl_iovec_stat);
}

// The subcommands are added to the same list that the prefix command is registered with, which is
// how "remote put" is found after "remote".
void remote_hostio_initialize(void) {
  add_prefix_cmd("remote", class_files, remote_command,
                 _("Manipulate files on the remote system\nTransfer files to and from the "
                   "remote target system."),
                 &remote_cmdlist, "remote ", 0, &cmdlist);
  add_cmd("put", class_files, remote_put_command, _("Copy a local file to the remote system."),
          &remote_cmdlist);
  add_cmd("get", class_files, remote_get_command, _("Copy a remote file to the local system."),
          &remote_cmdlist);
  add_cmd("delete", class_files, remote_delete_command, _("Delete a remote file."),
          &remote_cmdlist);
}
