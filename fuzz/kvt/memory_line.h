// A serial line kind whose bytes come from a fuzz input: registered under
// the name "pc" (a DOS line name no interface of this host takes), it
// reads the input given to memory_line_feed and then reads as closed;
// what the debugger writes is dropped.
#ifndef FUZZ_KVT_MEMORY_LINE_H
#define FUZZ_KVT_MEMORY_LINE_H

#include <cstddef>
#include <cstdint>

#include "kvt/remote/serial.h"

namespace memory_line {

inline const uint8_t *input;
inline size_t input_size, input_pos;

inline int readchar(serial *, int) {
  if (input_pos < input_size)
    return input[input_pos++];
  return SERIAL_RC_EOF;
}
inline int write(serial *, const char *, int) { return 0; }
inline int open(serial *scb, const char *) {
  scb->fd = -1;
  return 0;
}
inline void close(serial *scb) { scb->fd = -1; }
inline int flush(serial *) { return 0; }
inline int send_break(serial *) { return 0; }
inline void raw(serial *) {}
inline serial_ttystate get_tty_state(serial *) { return nullptr; }
inline int set_tty_state(serial *, serial_ttystate) { return 0; }
inline int setbaudrate(serial *, int) { return 0; }
inline int drain(serial *) { return 0; }

} // namespace memory_line

inline void memory_line_install(void) {
  static serial_ops ops = {};
  ops.name = "pc";
  ops.open = memory_line::open;
  ops.close = memory_line::close;
  ops.readchar = memory_line::readchar;
  ops.write = memory_line::write;
  ops.flush_output = memory_line::flush;
  ops.flush_input = memory_line::flush;
  ops.send_break = memory_line::send_break;
  ops.go_raw = memory_line::raw;
  ops.get_tty_state = memory_line::get_tty_state;
  ops.set_tty_state = memory_line::set_tty_state;
  ops.setbaudrate = memory_line::setbaudrate;
  ops.drain_output = memory_line::drain;
  serial_add_interface(&ops);
}

inline void memory_line_feed(const uint8_t *data, size_t size) {
  memory_line::input = data;
  memory_line::input_size = size;
  memory_line::input_pos = 0;
}

#endif
