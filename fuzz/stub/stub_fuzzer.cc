// A lying stub: the input scripts the stub's side of the remote protocol,
// one reply per packet the debugger sends, while the debugger runs a fixed
// session over an in-memory line (connecting, registers, a backtrace,
// memory, a breakpoint and a resumption, a register assignment, the thread
// list, frame selection, and the end of the connection).
//
// The input is a list of replies, one a line.  The first byte of each
// says how it goes out:
//   '='  framed, acknowledged first, with its right checksum
//   '~'  framed and acknowledged, with a wrong checksum
//   '!'  the bytes as they are (no ack, no framing: a missing terminator,
//        half a packet, a run-length count, whatever follows)
//   '.'  nothing: the stub keeps quiet
//   'x'  the stub hangs up: the line reads as closed from here
// Any other first byte is a framed reply of the whole line.  Each frame or
// interrupt byte the debugger writes takes the next reply; a wait with no
// limit takes one too.  A read with nothing to give times out at once, so
// a silent stub costs nothing, and the end of the input is a hang-up.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/kvt/batch_shell.h"
#include "fuzz/kvt/without_leak_checks.h"
#include "kvt/exceptions.h"
#include "kvt/infrun/infrun.h"
#include "kvt/target/dcache.h"
#include "kvt/target/exec.h"
#include "kvt/target/inferior.h"
#include "kvt/target/inflow.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target.h"
#include "kvt/remote/remote-internal.h"
#include "kvt/remote/serial.h"
#include "kvt/ui-file.h"
#include "kvt/ui-out.h"

namespace {

const uint8_t *input;
size_t input_size, input_pos;
std::string queued;
size_t queued_pos;
bool hung_up;

// Queues the next scripted reply; false when the script is over.
bool next_reply(void) {
  if (hung_up)
    return false;
  if (input_pos >= input_size) {
    hung_up = true;
    return false;
  }
  const uint8_t *start = input + input_pos;
  const uint8_t *nl =
      static_cast<const uint8_t *>(memchr(start, '\n', input_size - input_pos));
  size_t len = nl != nullptr ? static_cast<size_t>(nl - start) : input_size - input_pos;
  input_pos += len + (nl != nullptr ? 1 : 0);
  std::string line(reinterpret_cast<const char *>(start), len);
  char mode = line.empty() ? '.' : line[0];
  std::string body = line.empty() ? line : line.substr(1);
  if (mode != '=' && mode != '~' && mode != '!' && mode != '.' && mode != 'x') {
    mode = '=';
    body = line;
  }
  if (queued_pos >= queued.size()) {
    queued.clear();
    queued_pos = 0;
  }
  switch (mode) {
  case '.':
    break;
  case 'x':
    hung_up = true;
    break;
  case '!':
    queued += body;
    break;
  default: {
    unsigned char sum = 0;
    for (char c : body)
      sum += static_cast<unsigned char>(c);
    if (mode == '~')
      sum ^= 0x5a;
    char check[3];
    snprintf(check, sizeof check, "%02x", sum);
    queued += "+$" + body + "#" + check;
    break;
  }
  }
  return true;
}

int line_readchar(serial *, int timeout) {
  for (;;) {
    if (queued_pos < queued.size())
      return static_cast<unsigned char>(queued[queued_pos++]);
    if (hung_up)
      return SERIAL_RC_EOF;
    // Only a wait without a limit makes the stub say its next word; a
    // bounded one finds the stub quiet.
    if (timeout >= 0)
      return SERIAL_RC_TIMEOUT;
    if (!next_reply())
      return SERIAL_RC_EOF;
  }
}

int line_write(serial *, const char *str, int len) {
  if (hung_up)
    return 0;
  if (memchr(str, '$', len) != nullptr || memchr(str, '\003', len) != nullptr)
    next_reply();
  return 0;
}

int line_open(serial *scb, const char *) {
  scb->fd = -1;
  return 0;
}
void line_close(serial *scb) { scb->fd = -1; }
int line_flush(serial *) { return 0; }
void line_raw(serial *) {}
serial_ttystate line_get_tty_state(serial *) { return nullptr; }
int line_set_tty_state(serial *, serial_ttystate) { return 0; }
int line_setbaudrate(serial *, int) { return 0; }

void install_line(void) {
  static serial_ops ops = {};
  ops.name = "pc";
  ops.open = line_open;
  ops.close = line_close;
  ops.readchar = line_readchar;
  ops.write = line_write;
  ops.flush_output = line_flush;
  ops.flush_input = line_flush;
  ops.send_break = line_flush;
  ops.go_raw = line_raw;
  ops.get_tty_state = line_get_tty_state;
  ops.set_tty_state = line_set_tty_state;
  ops.setbaudrate = line_setbaudrate;
  ops.drain_output = line_flush;
  serial_add_interface(&ops);
}

// With STUB_FUZZER_SHOW set, each command and what it printed go to the
// real standard error, for whoever writes seeds.
void show(const char *command, const kvt_exception &e) {
  static const bool wanted = getenv("STUB_FUZZER_SHOW") != nullptr;
  if (!wanted)
    return;
  fprintf(stderr, "> %s\n", command);
  if (e.reason < 0 && e.message != nullptr)
    fprintf(stderr, "error: %s\n", e.message);
  for (ui_file *f : {kvt_stdout, kvt_stderr}) {
    char *text = ui_file_xstrdup(f, nullptr);
    fputs(text, stderr);
    xfree(text);
  }
}

void run(const char *command) {
  std::string copy = command;
  kvt_exception e = kvt_catch(uiout, mask_all, [&] {
    execute_command(copy.data(), 0);
    do_cleanups(nullptr);
  });
  show(command, e);
  ui_file_rewind(kvt_stdout);
  ui_file_rewind(kvt_stderr);
}

void init(void) {
  start_batch_shell();
  uiout = cli_out_new(kvt_stdout);
  install_line();
  run("file " QUIET_ELF);
  run("set confirm off");
  run("set pagination off");
}

} // namespace


extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = (init(), true);
  (void)ready;
  if (size > 1 << 16)
    return 0;
  input = data;
  input_size = size;
  input_pos = 0;
  queued.clear();
  queued_pos = 0;
  hung_up = false;
  for (const char *command :
       {"target remote pc", "info registers", "bt", "x/4xw $sp", "break main", "continue",
        "print $r0 = 1", "info threads", "thread apply all bt", "up", "print 12345", "frame",
        "stepi", "detach"}) {
    run(command);
  }
  if (remote_connected_p())
    run("kill");
  if (remote_connected_p())
    run("disconnect");
  // Each input starts with no breakpoints.
  run("delete");
  return 0;
}
