// Console streams of the machine interface.
#include "kvt/mi/mi-console.h"

#include <cerrno>
#include <string>
#include <unistd.h>

#include "kvt/mi/mi-out.h"
#include "kvt/ui-file.h"

namespace {

int mi_console_file_magic;

struct mi_console_file {
  int *magic;
  ui_file *raw;
  std::string buffer;
  const char *prefix;
  char quote;
};

mi_console_file *console_of(ui_file *file, const char *op) {
  auto *mi = static_cast<mi_console_file *>(ui_file_data(file));
  if (mi == nullptr || mi->magic != &mi_console_file_magic)
    internal_error(__FILE__, __LINE__, _("%s: bad magic number"), op);
  return mi;
}

void mi_console_file_delete(ui_file *file) {
  mi_console_file *mi = console_of(file, "mi_console_file_delete");
  delete mi;
}

void mi_console_file_flush(ui_file *file) {
  mi_console_file *mi = console_of(file, "mi_console_file_flush");
  if (mi->buffer.empty())
    return;
  console_of(file, "mi_console_file_transform");
  std::string record;
  record.reserve(mi->buffer.size() + 8);
  record += mi->prefix;
  if (mi->quote) {
    record += mi->quote;
    mi_quote_append(record, mi->buffer, mi->quote);
    record += mi->quote;
  } else {
    // The notification writers quote their values themselves; only bytes
    // that would break the line are escaped here.
    for (char ch : mi->buffer) {
      unsigned c = static_cast<unsigned char>(ch);
      if (c < 0x20 || c == 0x7F)
        mi_quote_append(record, std::string_view(&ch, 1), 0);
      else
        record += ch;
    }
  }
  record += '\n';
  mi->buffer.clear();
  ui_file_write(mi->raw, record.data(), static_cast<long>(record.size()));
  kvt_flush(mi->raw);
}

void mi_console_file_write(ui_file *file, const char *buf, long length) {
  mi_console_file *mi = console_of(file, "mi_console_file_fputs");
  if (length <= 0)
    return;
  mi->buffer.append(buf, static_cast<size_t>(length));
  if (memchr(buf, '\n', static_cast<size_t>(length)) != nullptr)
    mi_console_file_flush(file);
}

void mi_console_file_fputs(const char *buf, ui_file *file) {
  mi_console_file_write(file, buf, static_cast<long>(strlen(buf)));
}

} // namespace

ui_file *mi_console_file_new(ui_file *raw, const char *prefix, char quote) {
  ui_file *file = ui_file_new();
  auto *mi = new mi_console_file{&mi_console_file_magic, raw, {}, prefix, quote};
  set_ui_file_data(file, mi, mi_console_file_delete);
  set_ui_file_fputs(file, mi_console_file_fputs);
  set_ui_file_write(file, mi_console_file_write);
  set_ui_file_flush(file, mi_console_file_flush);
  return file;
}

// ---- The record stream ----


namespace {

int mi_raw_file_magic;

struct mi_raw_file {
  int *magic;
  int fd;
  std::string buffer;
};

mi_raw_file *raw_of(ui_file *file) {
  auto *r = static_cast<mi_raw_file *>(ui_file_data(file));
  if (r == nullptr || r->magic != &mi_raw_file_magic)
    internal_error(__FILE__, __LINE__, _("mi_raw_file: bad magic number"));
  return r;
}

void mi_raw_file_flush(ui_file *file) {
  mi_raw_file *r = raw_of(file);
  // Anything a library printed through stdio goes first, in order.
  fflush(stdout);
  size_t done = 0;
  while (done < r->buffer.size()) {
    ssize_t n = ::write(r->fd, r->buffer.data() + done, r->buffer.size() - done);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      // The reader has gone: there is nobody to tell.
      break;
    }
    done += static_cast<size_t>(n);
  }
  r->buffer.clear();
}

void mi_raw_file_write(ui_file *file, const char *buf, long length) {
  if (length > 0)
    raw_of(file)->buffer.append(buf, static_cast<size_t>(length));
}

void mi_raw_file_fputs(const char *buf, ui_file *file) {
  raw_of(file)->buffer.append(buf);
}

void mi_raw_file_delete(ui_file *file) {
  mi_raw_file_flush(file);
  delete raw_of(file);
}

} // namespace

ui_file *mi_raw_file_new(int fd) {
  ui_file *file = ui_file_new();
  set_ui_file_data(file, new mi_raw_file{&mi_raw_file_magic, fd, {}}, mi_raw_file_delete);
  set_ui_file_fputs(file, mi_raw_file_fputs);
  set_ui_file_write(file, mi_raw_file_write);
  set_ui_file_flush(file, mi_raw_file_flush);
  return file;
}
