// Terminal lines ("hardwire"): a serial port driven through the POSIX
// terminal interface.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/remote/ser-base.h"

int serial_hwflow;

namespace {
struct baud_entry {
  int rate;
  speed_t code;
};
const baud_entry baudtab[] = {
    {50, B50},       {75, B75},       {110, B110},     {134, B134},     {150, B150},
    {200, B200},     {300, B300},     {600, B600},     {1200, B1200},   {1800, B1800},
    {2400, B2400},   {4800, B4800},   {9600, B9600},   {19200, B19200}, {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400},
};
constexpr int baudtab_count = sizeof baudtab / sizeof baudtab[0];
} // namespace

static int get_tty_state(serial *scb, termios *state) { return tcgetattr(scb->fd, state); }

static int set_tty_state(serial *scb, const termios *state) {
  return tcsetattr(scb->fd, TCSANOW, state);
}

static int hardwire_open(serial *scb, const char *name) {
  scb->fd = open(name, O_RDWR | O_NOCTTY);
  return scb->fd < 0 ? -1 : 0;
}

static void hardwire_close(serial *scb) {
  if (scb->fd < 0)
    return;
  close(scb->fd);
  scb->fd = -1;
}

static serial_ttystate hardwire_get_tty_state(serial *scb) {
  auto *state = static_cast<termios *>(xmalloc(sizeof(termios)));
  if (get_tty_state(scb, state) != 0) {
    xfree(state);
    return nullptr;
  }
  return state;
}

static int hardwire_set_tty_state(serial *scb, serial_ttystate ttystate) {
  return set_tty_state(scb, static_cast<termios *>(ttystate)) == 0 ? 0 : -1;
}

static int hardwire_noflush_set_tty_state(serial *scb, serial_ttystate new_ttystate,
                                          serial_ttystate) {
  termios state = *static_cast<termios *>(new_ttystate);
  return set_tty_state(scb, &state) == 0 ? 0 : -1;
}

static void hardwire_print_tty_state(serial *, serial_ttystate ttystate, ui_file *stream) {
  auto *state = static_cast<termios *>(ttystate);
  fprintf_filtered(stream, "c_iflag = 0x%x, c_oflag = 0x%x,\n", (unsigned)state->c_iflag,
                   (unsigned)state->c_oflag);
  fprintf_filtered(stream, "c_cflag = 0x%x, c_lflag = 0x%x\n", (unsigned)state->c_cflag,
                   (unsigned)state->c_lflag);
  fprintf_filtered(stream, "c_cc: ");
  for (int i = 0; i < NCCS; i++)
    fprintf_filtered(stream, "0x%x ", state->c_cc[i]);
  fprintf_filtered(stream, "\n");
}

static int hardwire_drain_output(serial *scb) { return tcdrain(scb->fd); }
static int hardwire_flush_output(serial *scb) { return tcflush(scb->fd, TCOFLUSH); }

static int hardwire_flush_input(serial *scb) {
  ser_base_flush_input(scb);
  return tcflush(scb->fd, TCIFLUSH);
}

static int hardwire_send_break(serial *scb) { return tcsendbreak(scb->fd, 0); }

static void hardwire_raw(serial *scb) {
  termios state;
  if (get_tty_state(scb, &state))
    fprintf_unfiltered(kvt_stderr, "get_tty_state failed: %s\n", safe_strerror(errno));
  state.c_iflag = 0;
  state.c_oflag = 0;
  state.c_lflag = 0;
  state.c_cflag &= ~(CSIZE | PARENB);
  state.c_cflag |= CLOCAL | CS8;
  if (serial_hwflow)
    state.c_cflag |= CRTSCTS;
  else
    state.c_cflag &= ~CRTSCTS;
  state.c_cc[VMIN] = 0;
  state.c_cc[VTIME] = 0;
  scb->programmed_timeout = 0;
  if (set_tty_state(scb, &state))
    fprintf_unfiltered(kvt_stderr, "set_tty_state failed: %s\n", safe_strerror(errno));
}

// The terminal driver does the waiting: VTIME is a one-second slice (or 0
// to poll), and a read of nothing means the slice ran out.
static int do_hardwire_readchar(serial *scb, int timeout) {
  if (timeout > 0)
    timeout++;
  int delta = timeout == 0 ? 0 : 1;
  for (;;) {
    if (quit_flag)
      return SERIAL_RC_TIMEOUT;
    scb->remaining_timeout = timeout < 0 ? timeout : timeout - delta;
    if (delta != scb->programmed_timeout) {
      termios state;
      if (get_tty_state(scb, &state))
        fprintf_unfiltered(kvt_stderr, "get_tty_state failed: %s\n", safe_strerror(errno));
      state.c_cc[VMIN] = 0;
      state.c_cc[VTIME] = delta * 10;
      if (set_tty_state(scb, &state))
        fprintf_unfiltered(kvt_stderr, "set_tty_state failed: %s\n", safe_strerror(errno));
      scb->programmed_timeout = delta;
    }
    ssize_t n = read(scb->fd, scb->buffer, SERIAL_BUFSIZ);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return SERIAL_RC_ERROR;
    if (n > 0) {
      scb->buffered_count = static_cast<int>(n) - 1;
      scb->read_pointer = scb->buffer;
      return *scb->read_pointer++;
    }
    if (scb->remaining_timeout > 0)
      timeout = scb->remaining_timeout;
    else if (scb->remaining_timeout < 0)
      continue;
    else
      return SERIAL_RC_TIMEOUT;
  }
}

static int hardwire_readchar(serial *scb, int timeout) {
  return generic_readchar(scb, timeout, do_hardwire_readchar);
}

static int hardwire_setbaudrate(serial *scb, int rate) {
  const baud_entry *entry = nullptr;
  for (int i = 0; i < baudtab_count; i++)
    if (baudtab[i].rate == rate)
      entry = &baudtab[i];
  if (entry == nullptr) {
    if (rate < baudtab[0].rate)
      warning(_("Invalid baud rate %d.  Minimum value is %d."), rate, baudtab[0].rate);
    else if (rate > baudtab[baudtab_count - 1].rate)
      warning(_("Invalid baud rate %d.  Maximum value is %d."), rate,
              baudtab[baudtab_count - 1].rate);
    else
      for (int i = 0; i + 1 < baudtab_count; i++)
        if (rate > baudtab[i].rate && rate < baudtab[i + 1].rate) {
          warning(_("Invalid baud rate %d.  Closest values are %d and %d."), rate,
                  baudtab[i].rate, baudtab[i + 1].rate);
          break;
        }
    errno = EINVAL;
    return -1;
  }
  termios state;
  if (get_tty_state(scb, &state))
    return -1;
  cfsetospeed(&state, entry->code);
  cfsetispeed(&state, entry->code);
  return set_tty_state(scb, &state) == 0 ? 0 : -1;
}

static int hardwire_setstopbits(serial *scb, int num) {
  termios state;
  if (get_tty_state(scb, &state))
    return -1;
  switch (num) {
  case SERIAL_1_STOPBITS:
    state.c_cflag &= ~CSTOPB;
    break;
  case SERIAL_1_AND_A_HALF_STOPBITS:
  case SERIAL_2_STOPBITS:
    state.c_cflag |= CSTOPB;
    break;
  default:
    return 1;
  }
  return set_tty_state(scb, &state) == 0 ? 0 : -1;
}

static void show_serial_hwflow(ui_file *file, int, cmd_list_element *, const char *value) {
  fprintf_filtered(file, _("Hardware flow control is %s.\n"), value);
}

void _initialize_ser_hardwire(void) {
  static serial_ops ops = ser_base_ops("hardwire");
  ops.open = hardwire_open;
  ops.close = hardwire_close;
  ops.readchar = hardwire_readchar;
  ops.flush_output = hardwire_flush_output;
  ops.flush_input = hardwire_flush_input;
  ops.send_break = hardwire_send_break;
  ops.go_raw = hardwire_raw;
  ops.get_tty_state = hardwire_get_tty_state;
  ops.set_tty_state = hardwire_set_tty_state;
  ops.print_tty_state = hardwire_print_tty_state;
  ops.noflush_set_tty_state = hardwire_noflush_set_tty_state;
  ops.setbaudrate = hardwire_setbaudrate;
  ops.setstopbits = hardwire_setstopbits;
  ops.drain_output = hardwire_drain_output;
  serial_add_interface(&ops);

  add_setshow_boolean_cmd("remoteflow", no_class, &serial_hwflow,
                          _("Set use of hardware flow control for remote serial I/O."),
                          _("Show use of hardware flow control for remote serial I/O."),
                          _("Enable or disable hardware flow control (RTS/CTS) on the serial "
                            "port\nwhen debugging using remote targets."),
                          nullptr, show_serial_hwflow, &setlist, &showlist);
}
