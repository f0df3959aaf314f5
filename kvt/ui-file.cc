// Output streams: do-nothing, stdio, memory and tee kinds.
#include "kvt/ui-file.h"

#include <algorithm>
#include <cerrno>
#include <sys/select.h>
#include <unistd.h>

#include "kvt/defs.h"
#include "kvt/event-loop.h"

namespace {
// Private objects whose addresses serve as magic words.
int ui_file_magic;
// These integers count by address; their values are not read. Each record stores the address for
// its kind, and the accessor of that kind compares it before the data is used.
int stdio_file_magic;
int mem_file_magic;
int tee_file_magic;
} // namespace

// A stream is a table of function pointers plus to_data, the private state of its kind.
// ui_file_new fills every function slot with a default and the setters replace those a kind
// supports, so the dispatchers can call a slot without a null test.
struct ui_file {
  int *magic;
  ui_file_flush_ftype *to_flush;
  ui_file_write_ftype *to_write;
  ui_file_fputs_ftype *to_fputs;
  ui_file_read_ftype *to_read;
  ui_file_delete_ftype *to_delete;
  ui_file_isatty_ftype *to_isatty;
  ui_file_rewind_ftype *to_rewind;
  ui_file_put_ftype *to_put;
  void *to_data;
};

static void null_file_flush(ui_file *) {}
static void null_file_delete(ui_file *) {}
static void null_file_rewind(ui_file *) {}
static void null_file_put(ui_file *, ui_file_put_method_ftype *, void *) {}
static int null_file_isatty(ui_file *) { return 0; }
// Declared ahead because null_file_write compares a slot with its address.
static void null_file_fputs(const char *buf, ui_file *file);

// Serves a stream that has no write of its own. The default write and the default fputs each
// forward to the other's slot, so both first test for the other default; without that, a stream
// with neither installed would recurse without end.
static void null_file_write(ui_file *file, const char *buf, long sizeof_buf) {
  if (file->to_fputs == null_file_fputs)
    return;
  // Only fputs is installed: hand it one character at a time.
  char b[2];
  b[1] = '\0';
  while (sizeof_buf-- > 0) {
    b[0] = *buf++;
    file->to_fputs(b, file);
  }
}

// Returns 0, not -1, so a caller that looks at the count alone sees what it would see at end of
// input. The reason is in errno.
static long null_file_read(ui_file *, char *, long) {
  errno = EBADF;
  return 0;
}

// Forwards to an installed write, which is how memory streams take strings: "abc" becomes a write
// of 3 bytes, without the closing zero byte.
static void null_file_fputs(const char *buf, ui_file *file) {
  if (file->to_write == null_file_write)
    return;
  file->to_write(file, buf, strlen(buf));
}

// Until slots are set, the result discards what is written to it.
ui_file *ui_file_new(void) {
  ui_file *file = static_cast<ui_file *>(xmalloc(sizeof(ui_file)));
  file->magic = &ui_file_magic;
  file->to_flush = null_file_flush;
  file->to_write = null_file_write;
  file->to_fputs = null_file_fputs;
  file->to_read = null_file_read;
  file->to_delete = null_file_delete;
  file->to_isatty = null_file_isatty;
  file->to_rewind = null_file_rewind;
  file->to_put = null_file_put;
  file->to_data = nullptr;
  return file;
}

// The kind's delete function runs first because it needs the record to reach to_data. It frees the
// data and must leave FILE itself to this function.
void ui_file_delete(ui_file *file) {
  file->to_delete(file);
  xfree(file);
}

// The data of FILE, checked; inlined where a stream writes.
static inline void *checked_data(ui_file *file) {
  if (file->magic != &ui_file_magic)
    internal_error(__FILE__, __LINE__, _("ui_file_data: bad magic number"));
  return file->to_data;
}

void *ui_file_data(ui_file *file) { return checked_data(file); }

// The dispatchers check nothing themselves. The memory, stdio and tee functions check both magic
// words when they fetch their data.
void kvt_flush(ui_file *file) { file->to_flush(file); }
int ui_file_isatty(ui_file *file) { return file->to_isatty(file); }
void ui_file_rewind(ui_file *file) { file->to_rewind(file); }
void ui_file_put(ui_file *file, ui_file_put_method_ftype *write, void *dest) {
  file->to_put(file, write, dest);
}
void ui_file_write(ui_file *file, const char *buf, long length_buf) {
  file->to_write(file, buf, length_buf);
}
long ui_file_read(ui_file *file, char *buf, long length_buf) {
  return file->to_read(file, buf, length_buf);
}
void fputs_unfiltered(const char *buf, ui_file *file) { file->to_fputs(buf, file); }

void set_ui_file_flush(ui_file *file, ui_file_flush_ftype *f) { file->to_flush = f; }
void set_ui_file_isatty(ui_file *file, ui_file_isatty_ftype *f) { file->to_isatty = f; }
void set_ui_file_rewind(ui_file *file, ui_file_rewind_ftype *f) { file->to_rewind = f; }
void set_ui_file_put(ui_file *file, ui_file_put_ftype *f) { file->to_put = f; }
void set_ui_file_write(ui_file *file, ui_file_write_ftype *f) { file->to_write = f; }
void set_ui_file_read(ui_file *file, ui_file_read_ftype *f) { file->to_read = f; }
void set_ui_file_fputs(ui_file *file, ui_file_fputs_ftype *f) { file->to_fputs = f; }
// Data and delete function are set together because ui_file_delete relies on the one to free the
// other. Data set earlier is replaced, not freed.
void set_ui_file_data(ui_file *file, void *data, ui_file_delete_ftype *del) {
  file->to_data = data;
  file->to_delete = del;
}

namespace {
// What ui_file_xstrdup has gathered so far. The length leaves out the closing zero byte, and
// buffer stays null until a first piece arrives.
struct accumulated_ui_file {
  char *buffer;
  long length;
};
} // namespace

// Makes room for the text so far, the new piece and a zero byte. The pieces "ab" and "cde"
// allocate 3 and then 2 + 3 + 1 = 6 bytes, and length ends as 5.
static void do_ui_file_xstrdup(void *context, const char *buffer, long length) {
  auto *acc = static_cast<accumulated_ui_file *>(context);
  if (acc->buffer == nullptr)
    acc->buffer = static_cast<char *>(xmalloc(length + 1));
  else
    acc->buffer = static_cast<char *>(xrealloc(acc->buffer, acc->length + length + 1));
  memcpy(acc->buffer + acc->length, buffer, length);
  // Comes after the copy, which uses the old length as its offset.
  acc->length += length;
  acc->buffer[acc->length] = '\0';
}

// Returns a zero-terminated copy that the caller frees, an empty string when the stream hands over
// nothing. Stdio and tee streams install no put, so that is what they give. LENGTH may be null.
char *ui_file_xstrdup(ui_file *file, long *length) {
  accumulated_ui_file acc = {nullptr, 0};
  ui_file_put(file, do_ui_file_xstrdup, &acc);
  if (acc.buffer == nullptr)
    acc.buffer = xstrdup("");
  if (length != nullptr)
    *length = acc.length;
  return acc.buffer;
}

// ---- Memory streams ----

namespace {
// Of the sizeof_buffer bytes allocated, the first length_buffer are contents. They carry no
// closing zero byte, and buffer is null until the first write.
struct mem_file {
  int *magic;
  char *buffer;
  long sizeof_buffer;
  long length_buffer;
};
} // namespace

// OP names the calling operation in the error message. The stream's own magic word is checked in
// checked_data and the memory kind's here.
static inline mem_file *mem_file_of(ui_file *file, const char *op) {
  auto *stream = static_cast<mem_file *>(checked_data(file));
  if (stream->magic != &mem_file_magic)
    internal_error(__FILE__, __LINE__, "%s: bad magic number", op);
  return stream;
}

static void mem_file_delete(ui_file *file) {
  mem_file *stream = mem_file_of(file, "mem_file_delete");
  xfree(stream->buffer);
  xfree(stream);
}

// Drops the contents but keeps the allocation, so later writes fill it again from the start.
static void mem_file_rewind(ui_file *file) {
  mem_file_of(file, "mem_file_rewind")->length_buffer = 0;
}

// Hands over the whole contents in one call and leaves them in the stream. An empty stream makes
// no call, which is why ui_file_xstrdup has to deal with a null buffer.
static void mem_file_put(ui_file *file, ui_file_put_method_ftype *write, void *dest) {
  mem_file *stream = mem_file_of(file, "mem_file_put");
  if (stream->length_buffer > 0)
    write(dest, stream->buffer, stream->length_buffer);
}

// Appends to the contents. BUFFER must not point into the stream's own storage, which xrealloc may
// move before the copy. From empty, 5 bytes allocate 5; one more needs 6 and allocates max(6, 10)
// = 10, and the next four fit as they are.
static void mem_file_write(ui_file *file, const char *buffer, long length_buffer) {
  mem_file *stream = mem_file_of(file, "mem_file_write");
  if (length_buffer <= 0)
    return;
  long new_length = stream->length_buffer + length_buffer;
  if (new_length > stream->sizeof_buffer) {
    // Doubling keeps a stream built from many small writes linear.
    stream->sizeof_buffer = std::max(new_length, 2 * stream->sizeof_buffer);
    stream->buffer = static_cast<char *>(xrealloc(stream->buffer, stream->sizeof_buffer));
  }
  memcpy(stream->buffer + stream->length_buffer, buffer, length_buffer);
  stream->length_buffer = new_length;
}

// Shows the contents without copying them. A memory stream is recognized by its put slot; for
// another kind the result is false and *CONTENTS is left alone. The view must not be used once the
// stream is written to again or deleted.
bool ui_file_mem_view(ui_file *file, std::string_view *contents) {
  if (file->to_put != mem_file_put)
    return false;
  mem_file *stream = mem_file_of(file, "ui_file_mem_view");
  *contents = stream->length_buffer > 0
                  ? std::string_view(stream->buffer, static_cast<size_t>(stream->length_buffer))
                  : std::string_view();
  return true;
}

// Leaves fputs at its default, which passes strings on to mem_file_write.
ui_file *mem_fileopen(void) {
  auto *stream = static_cast<mem_file *>(xmalloc(sizeof(mem_file)));
  stream->magic = &mem_file_magic;
  stream->buffer = nullptr;
  stream->sizeof_buffer = 0;
  stream->length_buffer = 0;
  ui_file *file = ui_file_new();
  set_ui_file_data(file, stream, mem_file_delete);
  set_ui_file_rewind(file, mem_file_rewind);
  set_ui_file_put(file, mem_file_put);
  set_ui_file_write(file, mem_file_write);
  return file;
}

// ---- Stdio streams ----

namespace {
// A nonzero close_p means the stream owns file and closes it when deleted.
struct stdio_file {
  int *magic;
  FILE *file;
  int close_p;
};
} // namespace

static stdio_file *stdio_file_of(ui_file *file, const char *op) {
  auto *stdio = static_cast<stdio_file *>(ui_file_data(file));
  if (stdio->magic != &stdio_file_magic)
    internal_error(__FILE__, __LINE__, "%s: bad magic number", op);
  return stdio;
}

static void stdio_file_delete(ui_file *file) {
  stdio_file *stdio = stdio_file_of(file, "stdio_file_delete");
  if (stdio->close_p)
    fclose(stdio->file);
  xfree(stdio);
}

static void stdio_file_flush(ui_file *file) { fflush(stdio_file_of(file, "stdio_file_flush")->file); }

// Waits without a timeout until the descriptor is readable, then reads it directly. This goes past
// stdio's buffer, so input already held in the FILE is not seen here. A failed wait gives -1.
static long stdio_file_read(ui_file *file, char *buf, long length_buf) {
  stdio_file *stdio = stdio_file_of(file, "stdio_file_read");
  int fd = fileno(stdio->file);
  fd_set readfds;
  FD_ZERO(&readfds);
  FD_SET(fd, &readfds);
  // As with select, the first argument is one above the highest descriptor in the set.
  if (kvt_select(fd + 1, &readfds, nullptr, nullptr, nullptr) == -1)
    return -1;
  return read(fd, buf, length_buf);
}

// The bytes go out as one item, so a full write returns 1 whatever the length. The test for a
// positive length keeps a negative one from turning into a huge size_t.
static void stdio_file_write(ui_file *file, const char *buf, long length_buf) {
  stdio_file *stdio = stdio_file_of(file, "stdio_file_write");
  if (length_buf > 0 && fwrite(buf, length_buf, 1, stdio->file) != 1) {
    // Output errors are not reported.
  }
}

static void stdio_file_fputs(const char *linebuffer, ui_file *file) {
  stdio_file *stdio = stdio_file_of(file, "stdio_file_fputs");
  if (fputs(linebuffer, stdio->file) < 0) {
  }
}

static int stdio_file_isatty(ui_file *file) {
  return isatty(fileno(stdio_file_of(file, "stdio_file_isatty")->file));
}

// Rewind and put stay at their do-nothing defaults, so a stdio stream cannot be emptied or read
// back through them.
static ui_file *stdio_file_new(FILE *file, int close_p) {
  ui_file *ui = ui_file_new();
  auto *stdio = static_cast<stdio_file *>(xmalloc(sizeof(stdio_file)));
  stdio->magic = &stdio_file_magic;
  stdio->file = file;
  stdio->close_p = close_p;
  set_ui_file_data(ui, stdio, stdio_file_delete);
  set_ui_file_flush(ui, stdio_file_flush);
  set_ui_file_write(ui, stdio_file_write);
  set_ui_file_fputs(ui, stdio_file_fputs);
  set_ui_file_read(ui, stdio_file_read);
  set_ui_file_isatty(ui, stdio_file_isatty);
  return ui;
}

// The caller keeps FILE; deleting the stream does not close it.
ui_file *stdio_fileopen(FILE *file) { return stdio_file_new(file, 0); }

// Anything but stdin and stdout lands in slot 2, so FILE must be one of the three standard
// streams. The result must not go to ui_file_delete, as the table would keep handing out the freed
// record.
ui_file *kvt_standard_stream(FILE *file) {
  // One record per host stream for the whole run, so set-up can be redone
  // without leaving old records behind.
  static ui_file *streams[3];
  int i = file == stdin ? 0 : file == stdout ? 1 : 2;
  if (streams[i] == nullptr)
    streams[i] = stdio_fileopen(file);
  return streams[i];
}

// Null when fopen fails, with errno as it left it. Otherwise the stream owns the file, and
// deleting the stream closes it.
ui_file *kvt_fopen(const char *name, const char *mode) {
  FILE *f = fopen(name, mode);
  if (f == nullptr)
    return nullptr;
  return stdio_file_new(f, 1);
}

// ---- Tee streams ----

namespace {
// Passes output on to two other streams. Each close flag says whether the tee owns that stream;
// one it does not own must stay alive as long as the tee is written to or flushed.
struct tee_file {
  int *magic;
  ui_file *one, *two;
  int close_one, close_two;
};
} // namespace

static tee_file *tee_file_of(ui_file *file, const char *op) {
  auto *tee = static_cast<tee_file *>(ui_file_data(file));
  if (tee->magic != &tee_file_magic)
    internal_error(__FILE__, __LINE__, "%s: bad magic number", op);
  return tee;
}

// Deletes the owned streams and leaves the others usable. With flags 0 and 1, one survives and two
// is deleted.
static void tee_file_delete(ui_file *file) {
  tee_file *tee = tee_file_of(file, "tee_file_delete");
  if (tee->close_one)
    ui_file_delete(tee->one);
  if (tee->close_two)
    ui_file_delete(tee->two);
  xfree(tee);
}

static void tee_file_flush(ui_file *file) {
  tee_file *tee = tee_file_of(file, "tee_file_flush");
  kvt_flush(tee->one);
  kvt_flush(tee->two);
}

// Both streams get the same bytes, the first one before the second.
static void tee_file_write(ui_file *file, const char *buf, long length_buf) {
  tee_file *tee = tee_file_of(file, "tee_file_write");
  ui_file_write(tee->one, buf, length_buf);
  ui_file_write(tee->two, buf, length_buf);
}

static void tee_file_fputs(const char *linebuffer, ui_file *file) {
  tee_file *tee = tee_file_of(file, "tee_file_fputs");
  fputs_unfiltered(linebuffer, tee->one);
  fputs_unfiltered(linebuffer, tee->two);
}

// The first stream answers for the pair, so the order of the arguments to tee_file_new matters.
static int tee_file_isatty(ui_file *file) {
  return ui_file_isatty(tee_file_of(file, "tee_file_isatty")->one);
}

// With both close flags set, ONE and TWO must be different streams, or deletion would free the
// same one twice. Read keeps its default, so reading from a tee gives 0 and EBADF.
ui_file *tee_file_new(ui_file *one, int close_one, ui_file *two, int close_two) {
  ui_file *ui = ui_file_new();
  auto *tee = static_cast<tee_file *>(xmalloc(sizeof(tee_file)));
  tee->magic = &tee_file_magic;
  tee->one = one;
  tee->two = two;
  tee->close_one = close_one;
  tee->close_two = close_two;
  set_ui_file_data(ui, tee, tee_file_delete);
  set_ui_file_flush(ui, tee_file_flush);
  set_ui_file_write(ui, tee_file_write);
  set_ui_file_fputs(ui, tee_file_fputs);
  set_ui_file_isatty(ui, tee_file_isatty);
  return ui;
}
