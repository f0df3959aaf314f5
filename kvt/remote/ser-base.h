// The buffered base shared by the serial kinds: reading through the line's
// buffer with a time-out, forwarding the peer's error output, writing in a
// loop, and the event-loop scheduling of asynchronous lines.
#ifndef KVT_REMOTE_SER_BASE_H
#define KVT_REMOTE_SER_BASE_H

#include "kvt/remote/serial.h"

int generic_readchar(serial *scb, int timeout, int (*do_readchar)(serial *scb, int timeout));
int do_ser_base_readchar(serial *scb, int timeout);
int ser_base_readchar(serial *scb, int timeout);
int ser_base_write(serial *scb, const char *str, int len);
int ser_base_flush_output(serial *scb);
int ser_base_flush_input(serial *scb);
int ser_base_send_break(serial *scb);
void ser_base_raw(serial *scb);
serial_ttystate ser_base_get_tty_state(serial *scb);
int ser_base_set_tty_state(serial *scb, serial_ttystate ttystate);
void ser_base_print_tty_state(serial *scb, serial_ttystate ttystate, ui_file *stream);
int ser_base_noflush_set_tty_state(serial *scb, serial_ttystate new_ttystate,
                                   serial_ttystate old_ttystate);
int ser_base_setbaudrate(serial *scb, int rate);
int ser_base_setstopbits(serial *scb, int num);
int ser_base_drain_output(serial *scb);
void ser_base_async(serial *scb, int async_p);

int ser_unix_read_prim(serial *scb, size_t count);
int ser_unix_write_prim(serial *scb, const void *buf, size_t len);
// Writes what the line takes, waiting for room no longer than the remote
// timeout: the count written, or -1 with errno set (ETIMEDOUT).
int ser_base_write_prim_bounded(serial *scb, const void *buf, size_t len);

// A table of operations with the base's members filled, for a kind to
// complete.
serial_ops ser_base_ops(const char *name);

#endif
