// The kind-independent layer of serial lines: the registry of kinds,
// opening by name, sharing and closing, the session log ("remotelogfile")
// and the debug trace ("set debug serial").
#include "kvt/remote/serial.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/ui-file.h"

static serial_ops *serial_ops_list;
static serial *scb_base;
static serial *last_serial_opened;

static char *serial_logfile;
static FILE *serial_logfp;

static const char logbase_hex[] = "hex";
static const char logbase_octal[] = "octal";
static const char logbase_ascii[] = "ascii";
static const char *const logbase_enums[] = {logbase_hex, logbase_octal, logbase_ascii, nullptr};
static const char *serial_logbase = logbase_ascii;

static int serial_current_type;
static int global_serial_debug_p;

static cmd_list_element *serial_set_cmdlist;
static cmd_list_element *serial_show_cmdlist;

// ---- Log entries ----

// Appends one log entry for CH (a byte, a read result or the break mark)
// to OUT, with the direction letter when it changes.
static void format_log_entry(std::string &out, int ch_type, int ch, int timeout) {
  if (ch_type != serial_current_type) {
    out += '\n';
    out += static_cast<char>(ch_type);
    out += ' ';
    serial_current_type = ch_type;
  }
  if (serial_logbase != logbase_ascii)
    out += ' ';
  char tmp[64];
  switch (ch) {
  case SERIAL_RC_TIMEOUT:
    snprintf(tmp, sizeof tmp, "<Timeout: %d seconds>", timeout);
    out += tmp;
    return;
  case SERIAL_RC_ERROR:
    out += "<Error: ";
    out += safe_strerror(errno);
    out += '>';
    return;
  case SERIAL_RC_EOF:
    out += "<Eof>";
    return;
  case SERIAL_BREAK_MARK:
    out += "<Break>";
    return;
  default:
    break;
  }
  if (serial_logbase == logbase_hex)
    snprintf(tmp, sizeof tmp, "%02x", ch & 0xff);
  else if (serial_logbase == logbase_octal)
    snprintf(tmp, sizeof tmp, "%03o", ch & 0xff);
  else
    switch (ch) {
    case '\\':
      out += "\\\\";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\v':
      out += "\\v";
      return;
    default:
      if (isprint(ch)) {
        out += static_cast<char>(ch);
        return;
      }
      snprintf(tmp, sizeof tmp, "\\x%02x", ch & 0xff);
      break;
    }
  out += tmp;
}

static void log_text(const std::string &text) {
  if (serial_logfp != nullptr && !text.empty())
    fwrite(text.data(), 1, text.size(), serial_logfp);
}

void serial_log_command(const char *cmd) {
  if (serial_logfp == nullptr)
    return;
  serial_current_type = 'c';
  fputs("\nc ", serial_logfp);
  fputs(cmd, serial_logfp);
  fflush(serial_logfp);
}

// ---- The registry ----

void serial_add_interface(serial_ops *optable) {
  optable->next = serial_ops_list;
  serial_ops_list = optable;
}

const serial_ops *serial_interface_lookup(const char *name) {
  for (serial_ops *ops = serial_ops_list; ops != nullptr; ops = ops->next)
    if (strcmp(name, ops->name) == 0)
      return ops;
  return nullptr;
}

static serial *new_serial(const serial_ops *ops) {
  auto *scb = static_cast<serial *>(xzalloc(sizeof(serial)));
  scb->ops = ops;
  scb->fd = -1;
  scb->error_fd = -1;
  scb->read_pointer = scb->buffer;
  return scb;
}

serial *serial_open(const char *name) {
  for (serial *scb = scb_base; scb != nullptr; scb = scb->next)
    if (scb->name != nullptr && strcmp(scb->name, name) == 0) {
      scb->reference_count++;
      return scb;
    }

  const serial_ops *ops;
  const char *open_name = name;
  if (strcmp(name, "pc") == 0)
    ops = serial_interface_lookup("pc");
  else if (strncmp(name, "lpt", 3) == 0)
    ops = serial_interface_lookup("parallel");
  else if (name[0] == '|') {
    ops = serial_interface_lookup("pipe");
    open_name = name + 1;
    while (*open_name == ' ' || *open_name == '\t')
      open_name++;
  } else if (strchr(name, ':') != nullptr)
    ops = serial_interface_lookup("tcp");
  else
    ops = serial_interface_lookup("hardwire");
  if (ops == nullptr) {
    errno = ENOENT;
    return nullptr;
  }

  serial *scb = new_serial(ops);
  // A kind may also throw ("net_open: No colon in host name!").
  cleanup *old_chain = make_cleanup(xfree, scb);
  if (ops->open(scb, open_name) != 0) {
    int saved = errno;
    do_cleanups(old_chain);
    errno = saved;
    return nullptr;
  }
  discard_cleanups(old_chain);
  scb->name = xstrdup(name);
  scb->next = scb_base;
  scb->reference_count = 1;
  scb->async_registration = 0;
  scb_base = scb;
  last_serial_opened = scb;

  // "set remotelogfile" without a name leaves the empty text: no log.
  if (serial_logfile != nullptr && *serial_logfile != '\0') {
    serial_logfp = fopen(serial_logfile, "w");
    if (serial_logfp == nullptr) {
      // The line goes with the error: no holder would ever close it.
      int saved = errno;
      serial_close(scb);
      errno = saved;
      perror_with_name(serial_logfile);
    }
  }
  return scb;
}

serial *serial_fdopen_ops(int fd, const serial_ops *ops) {
  for (serial *scb = scb_base; scb != nullptr; scb = scb->next)
    if (scb->fd == fd) {
      scb->reference_count++;
      return scb;
    }
  if (ops == nullptr) {
    ops = serial_interface_lookup("terminal");
    if (ops == nullptr)
      ops = serial_interface_lookup("hardwire");
    if (ops == nullptr)
      return nullptr;
  }
  serial *scb = new_serial(ops);
  scb->reference_count = 1;
  scb->next = scb_base;
  scb_base = scb;
  if (ops->fdopen != nullptr)
    ops->fdopen(scb, fd);
  else
    scb->fd = fd;
  last_serial_opened = scb;
  return scb;
}

serial *serial_fdopen(int fd) { return serial_fdopen_ops(fd, nullptr); }

int serial_pipe(serial *scbs[2]) {
  const serial_ops *ops = serial_interface_lookup("pipe");
  if (ops == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  int fds[2];
  if (kvt_pipe(fds) == -1)
    return -1;
  scbs[0] = serial_fdopen_ops(fds[0], ops);
  scbs[1] = serial_fdopen_ops(fds[1], ops);
  return 0;
}

static void do_serial_close(serial *scb, int really_close) {
  last_serial_opened = nullptr;
  // Closing any line ends the session log: it records one connection.
  // Releasing a wrapped descriptor does not, since error printing wraps
  // standard output to drain it before every message.
  if (serial_logfp != nullptr && really_close) {
    fputs("\nEnd of log\n", serial_logfp);
    serial_current_type = 0;
    fclose(serial_logfp);
    serial_logfp = nullptr;
  }
  if (scb == nullptr)
    return;
  if (--scb->reference_count > 0)
    return;
  if (serial_is_async_p(scb))
    serial_async(scb, nullptr, nullptr);
  if (really_close)
    scb->ops->close(scb);
  xfree(scb->name);
  serial **p = &scb_base;
  while (*p != nullptr && *p != scb)
    p = &(*p)->next;
  if (*p == scb)
    *p = scb->next;
  if (scb->handler_depth > 0) {
    scb->free_pending = 1;
    scb->name = nullptr;
    scb->fd = -1;
    scb->ops = nullptr;
    return;
  }
  xfree(scb);
}

bool serial_call_handler(serial *scb) {
  scb->handler_depth++;
  try {
    scb->async_callback(scb, scb->async_callback_data);
  } catch (...) {
    if (--scb->handler_depth == 0 && scb->free_pending)
      xfree(scb);
    throw;
  }
  if (--scb->handler_depth == 0 && scb->free_pending) {
    xfree(scb);
    return false;
  }
  return !scb->free_pending;
}

void serial_close(serial *scb) { do_serial_close(scb, 1); }
void serial_un_fdopen(serial *scb) { do_serial_close(scb, 0); }

// ---- Reading and writing, logged and traced ----

static void trace_entry(std::string &trace, int ch_type, int ch, int timeout) {
  trace += '[';
  format_log_entry(trace, ch_type, ch, timeout);
  trace += ']';
}

int serial_readchar(serial *scb, int timeout) {
  int ch = scb->ops->readchar(scb, timeout);
  if (serial_logfp != nullptr) {
    std::string entry;
    format_log_entry(entry, 'r', ch, timeout);
    log_text(entry);
    fflush(serial_logfp);
  }
  if (serial_debug_p(scb)) {
    std::string trace;
    trace_entry(trace, 'r', ch, timeout);
    fputs_unfiltered(trace.c_str(), kvt_stdlog);
    kvt_flush(kvt_stdlog);
  }
  return ch;
}

int serial_write(serial *scb, const char *str, int len) {
  if (serial_logfp != nullptr) {
    std::string entry;
    for (int i = 0; i < len; i++)
      format_log_entry(entry, 'w', static_cast<unsigned char>(str[i]), 0);
    log_text(entry);
    fflush(serial_logfp);
  }
  if (serial_debug_p(scb)) {
    std::string trace;
    for (int i = 0; i < len; i++)
      trace_entry(trace, 'w', static_cast<unsigned char>(str[i]), 0);
    fputs_unfiltered(trace.c_str(), kvt_stdlog);
    kvt_flush(kvt_stdlog);
  }
  return scb->ops->write(scb, str, len);
}

void serial_printf(serial *desc, const char *format, ...) {
  va_list args;
  va_start(args, format);
  char *buf = xstrvprintf(format, args);
  va_end(args);
  serial_write(desc, buf, strlen(buf));
  xfree(buf);
}

int serial_send_break(serial *scb) {
  if (serial_logfp != nullptr) {
    std::string entry;
    format_log_entry(entry, 'w', SERIAL_BREAK_MARK, 0);
    log_text(entry);
    fflush(serial_logfp);
  }
  return scb->ops->send_break(scb);
}

int serial_drain_output(serial *scb) { return scb->ops->drain_output(scb); }
int serial_flush_output(serial *scb) { return scb->ops->flush_output(scb); }
int serial_flush_input(serial *scb) { return scb->ops->flush_input(scb); }
void serial_raw(serial *scb) { scb->ops->go_raw(scb); }
serial_ttystate serial_get_tty_state(serial *scb) { return scb->ops->get_tty_state(scb); }
int serial_set_tty_state(serial *scb, serial_ttystate ttystate) {
  return scb->ops->set_tty_state(scb, ttystate);
}
void serial_print_tty_state(serial *scb, serial_ttystate ttystate, ui_file *stream) {
  scb->ops->print_tty_state(scb, ttystate, stream);
}
int serial_noflush_set_tty_state(serial *scb, serial_ttystate new_ttystate,
                                 serial_ttystate old_ttystate) {
  return scb->ops->noflush_set_tty_state(scb, new_ttystate, old_ttystate);
}
int serial_setbaudrate(serial *scb, int rate) { return scb->ops->setbaudrate(scb, rate); }
int serial_setstopbits(serial *scb, int num) { return scb->ops->setstopbits(scb, num); }

// ---- Asynchronous mode and debugging ----

int serial_can_async_p(serial *scb) { return scb->ops->async != nullptr; }

int serial_is_async_p(serial *scb) {
  return scb->ops->async != nullptr && scb->async_callback != nullptr;
}

void serial_async(serial *scb, serial_event_ftype *handler, void *context) {
  int changed = (scb->async_callback == nullptr) != (handler == nullptr);
  scb->async_callback = handler;
  scb->async_callback_data = context;
  if (changed && scb->ops->async != nullptr)
    scb->ops->async(scb, handler != nullptr);
}

int serial_logging_p(void) { return serial_logfp != nullptr; }

void serial_debug(serial *scb, int debug_p) { scb->debug_enabled = debug_p; }

int serial_debug_p(serial *scb) { return scb->debug_enabled || global_serial_debug_p; }

serial *serial_for_fd(int fd) {
  for (serial *scb = scb_base; scb != nullptr; scb = scb->next)
    if (scb->fd == fd)
      return scb;
  return nullptr;
}

int deprecated_serial_fd(serial *scb) {
  if (scb->fd < 0)
    internal_error(__FILE__, __LINE__, _("serial: FD not valid"));
  return scb->fd;
}

// ---- Commands ----

static void serial_set_cmd(char *, int) {
  printf_unfiltered("\"set serial\" must be followed by the name of a command.\n");
  help_list(serial_set_cmdlist, "set serial ", all_commands, kvt_stdout);
}

static void serial_show_cmd(char *, int from_tty) {
  cmd_show_list(serial_show_cmdlist, from_tty, "");
}

void _initialize_serial(void) {
  add_setshow_prefix_cmds("serial", class_maintenance, serial_set_cmd,
                          _("Set default serial/parallel port configuration."),
                          &serial_set_cmdlist, "set serial ", serial_show_cmd,
                          _("Show default serial/parallel port configuration."),
                          &serial_show_cmdlist, "show serial ");
  add_setshow_optional_filename_cmd(
      "remotelogfile", no_class, &serial_logfile, _("Set filename for remote session recording."),
      _("Show filename for remote session recording."),
      _("This file is used to record the remote session for future playback\nby kvtserver."),
      nullptr, nullptr, &setlist, &showlist);
  add_setshow_enum_cmd("remotelogbase", no_class, logbase_enums, &serial_logbase,
                       _("Set numerical base for remote session logging"),
                       _("Show numerical base for remote session logging"), nullptr, nullptr,
                       nullptr, &setlist, &showlist);
  add_setshow_zinteger_cmd("serial", class_maintenance, &global_serial_debug_p,
                           _("Set serial debugging."), _("Show serial debugging."),
                           _("When non-zero, serial port debugging is enabled."), nullptr,
                           nullptr, &setdebuglist, &showdebuglist);
}
