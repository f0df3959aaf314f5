// Remote-protocol replies: the input is what a stub sends on the line.  The
// first byte chooses acknowledgements on or off, whether the end of the
// input reads as silence or as a closed line, and whether a notification is
// expected; the rest goes through the receive loop, the reply classes,
// unescaping, "qSupported" negotiation and the noisy reader.  The line is an
// in-memory kind of this target's own; what the debugger writes is dropped.
#include <cstdint>
#include <cstring>

#include "batch_shell.h"
#include "kvt/exceptions.h"
#include "kvt/remote/remote.h"
#include "kvt/remote/serial.h"
#include "kvt/ui-file.h"

namespace {

const uint8_t *input;
size_t input_size, input_pos;
bool end_is_eof;

int memory_readchar(serial *, int) {
  if (input_pos < input_size)
    return input[input_pos++];
  return end_is_eof ? SERIAL_RC_EOF : SERIAL_RC_TIMEOUT;
}
int memory_write(serial *, const char *, int) { return 0; }
int memory_open(serial *, const char *) { return 0; }
void memory_close(serial *scb) { scb->fd = -1; }

serial *memory_line;

void init(void) {
  start_batch_shell();
  static serial_ops ops = {};
  ops.name = "fuzz-memory";
  ops.open = memory_open;
  ops.close = memory_close;
  ops.readchar = memory_readchar;
  ops.write = memory_write;
  memory_line = static_cast<serial *>(xzalloc(sizeof(serial)));
  memory_line->ops = &ops;
  memory_line->fd = 1000;
  memory_line->error_fd = -1;
  memory_line->read_pointer = memory_line->buffer;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = (init(), true);
  (void)ready;
  if (size == 0)
    return 0;
  uint8_t flags = data[0];
  input = data + 1;
  input_size = size - 1;
  input_pos = 0;
  end_is_eof = flags & 2;
  remote_desc = memory_line;
  // A closed line fails every exchange until a new connection forgets it:
  // each input is one.
  remote_forget_lost_line();
  remote_state *rs = get_remote_state();
  remote_reset_features();
  rs->ack_disabled = flags & 1;
  rs->extended_mode = (flags & 8) != 0;

  kvt_catch(uiout, mask_all, [&] {
    int len = (flags & 4) ? getpkt_or_notif_sane(&rs->buffer, &rs->buffer_size, 0)
                          : getpkt_sane(&rs->buffer, &rs->buffer_size, 0);
    if (len >= 0) {
      packet_check_result(rs->buffer);
      packet_ok(rs->buffer, &remote_protocol_packets[PACKET_vCont]);
      unsigned char out[512];
      remote_unescape_input(reinterpret_cast<unsigned char *>(rs->buffer), len, out,
                            sizeof out);
    }
  });
  kvt_catch(uiout, mask_all, [&] { negotiate_remote_features(); });
  kvt_catch(uiout, mask_all, [&] { remote_get_noisy_reply(&rs->buffer, &rs->buffer_size); });
  do_cleanups(nullptr);
  remote_desc = nullptr;
  ui_file_rewind(kvt_stdout);
  ui_file_rewind(kvt_stderr);
  return 0;
}
