// The remote protocol: framing, acknowledgements and retries, the encodings
// of packet bodies, the connection state, the optional packets and their
// settings, and capability negotiation.
#include "kvt/remote/remote.h"
#include "kvt/remote/remote-internal.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kvt/arch/kvtarch.h"
#include "kvt/arch/regcache.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/exceptions.h"
#include "kvt/format.h"
#include "kvt/infrun/infrun.h"
#include "kvt/target/dcache.h"
#include "kvt/target/exec.h"
#include "kvt/target/inferior.h"
#include "kvt/target/inflow.h"
#include "kvt/target/progspace.h"
#include "kvt/remote/serial.h"
#include "kvt/target/target.h"
#include "kvt/ui-file.h"
#include "kvt/ui-out.h"

// Null when no line is open, which is why remote_line_lost_p tests it before it trusts the lost
// flag. The reads and writes below go through this one pointer, so one line is served at a time.
serial *remote_desc;

// One record serves the whole protocol. Its buffer carries requests as well as replies, so reading
// a reply or a notification into it overwrites the request that was built there.
static remote_state remote_state_record;
// Key under which each architecture's register block layout is kept. _initialize_remote must
// register it before get_remote_arch_state is first called.
static struct kvtarch_data *remote_kvtarch_data_handle;

void (*remote_notification_handler)(char *buf);

// ---- Hexadecimal helpers ----

int tohex(int nib) { return nib < 10 ? '0' + nib : 'a' + nib - 10; }

// Raises an error on a bad digit, where stubhex returns -1. Use this one where a bad digit means a
// broken reply, and stubhex where it merely marks the end of a number.
int fromhex(int a) {
  if (a >= '0' && a <= '9')
    return a - '0';
  if (a >= 'a' && a <= 'f')
    return a - 'a' + 10;
  if (a >= 'A' && a <= 'F')
    return a - 'A' + 10;
  error(_("Reply contains invalid hex digit %d"), a);
}

// Returning -1 instead of raising lets unpack_varlen_hex use the first character that is no digit
// as its stop sign.
int stubhex(int ch) {
  if (ch >= 'a' && ch <= 'f')
    return ch - 'a' + 10;
  if (ch >= '0' && ch <= '9')
    return ch - '0';
  if (ch >= 'A' && ch <= 'F')
    return ch - 'A' + 10;
  return -1;
}

// A count of zero means BIN is a NUL-terminated string to be measured here, so an empty block of
// raw data cannot be asked for that way. HEX needs room for two digits per byte and a NUL. The
// result is the number of bytes read, not of digits written.
int bin2hex(const unsigned char *bin, char *hex, int count) {
  if (count == 0)
    count = strlen(reinterpret_cast<const char *>(bin));
  for (int i = 0; i < count; i++) {
    *hex++ = tohex((*bin >> 4) & 0xf);
    *hex++ = tohex(*bin++ & 0xf);
  }
  *hex = 0;
  return count;
}

// Stops early at the end of the text and returns the number of bytes stored. A last digit without
// a partner is dropped: "abc" with a count of 4 stores the single byte 0xab and returns 1.
int hex2bin(const char *hex, unsigned char *bin, int count) {
  int i;
  for (i = 0; i < count; i++) {
    // The first test shields the second: when hex[0] is the NUL, hex[1] would lie past the end of
    // the string.
    if (hex[0] == 0 || hex[1] == 0)
      return i;
    *bin++ = fromhex(hex[0]) * 16 + fromhex(hex[1]);
    hex += 2;
  }
  return i;
}

// Counts the digits needed without leading zeros: 0x1f takes 2 and 0x100 takes 3. Zero runs the
// loop no times, so the result is raised to 1 to leave room for the digit "0".
int hexnumlen(ULONGEST num) {
  int i;
  for (i = 0; num != 0; i++)
    num >>= 4;
  return std::max(i, 1);
}

// Fills from the right, so short numbers get leading zeros and long ones lose their high digits:
// 0xa in width 4 gives "000a", 0x123 in width 2 gives "23". BUF must hold WIDTH characters and the
// NUL.
int hexnumnstr(char *buf, ULONGEST num, int width) {
  buf[width] = '\0';
  for (int i = width - 1; i >= 0; i--) {
    buf[i] = "0123456789abcdef"[(num & 0xf)];
    num >>= 4;
  }
  return width;
}

int hexnumstr(char *buf, ULONGEST num) { return hexnumnstr(buf, num, hexnumlen(num)); }

// Reads digits up to the first character that is not one and returns a pointer to it, so the
// caller can check the separator: "1f;2" gives 31 and points at the ";". With no digits the result
// is 0 and the pointer has not moved. In a number too long for the type, the first digits are
// shifted out at the top.
const char *unpack_varlen_hex(const char *buff, ULONGEST *result) {
  ULONGEST retval = 0;
  int nibble;
  while ((nibble = stubhex(static_cast<unsigned char>(*buff))) >= 0) {
    retval = (retval << 4) | nibble;
    buff++;
  }
  *result = retval;
  return buff;
}

// Writes no NUL: the returned pointer is where the next field goes, and whoever builds the packet
// must end it.
char *pack_hex_byte(char *pkt, int byte) {
  *pkt++ = tohex((byte >> 4) & 0xf);
  *pkt++ = tohex(byte & 0xf);
  return pkt;
}

// Takes exactly FIELDLENGTH digits, with no look at where the string ends, so the caller must know
// that they are there. "0c" with a length of 2 gives 12.
int stub_unpack_int(const char *buff, int fieldlength) {
  int retval = 0;
  while (fieldlength) {
    int nibble = stubhex(static_cast<unsigned char>(*buff++));
    retval |= nibble;
    fieldlength--;
    // The shift makes room for a following digit, so it is left out after the last one; otherwise
    // the result would be sixteen times too large.
    if (fieldlength)
      retval = retval << 4;
  }
  return retval;
}

const char *unpack_byte(const char *buf, int *value) {
  *value = stub_unpack_int(buf, 2);
  return buf + 2;
}

const char *unpack_int(const char *buf, int *value) {
  *value = stub_unpack_int(buf, 8);
  return buf + 8;
}

// LENGTH alone decides how much is copied; a NUL in the source does not stop it. DEST needs room
// for LENGTH characters and the NUL, and the returned pointer is at the first character not
// copied.
const char *unpack_string(const char *src, char *dest, int length) {
  while (length--)
    *dest++ = *src++;
  *dest = '\0';
  return src;
}

// ---- Escapes ----

int remote_escape_output(const unsigned char *buffer, int len, unsigned char *out_buf,
                         int *out_len, int out_maxlen) {
  int input_index, output_index = 0;
  for (input_index = 0; input_index < len; input_index++) {
    unsigned char b = buffer[input_index];
    // These three bytes have a meaning in a frame or in the escape itself. Each goes out as "}"
    // and the byte with bit 0x20 flipped: "#" (0x23) becomes "}" and 0x03, and "}" (0x7d) becomes
    // "}" and 0x5d.
    if (b == '$' || b == '#' || b == '}') {
      // Room for both bytes is checked before either is stored, so a full buffer never ends in
      // half an escape. OUT_LEN then tells the caller how much of the input was used, and the rest
      // can go in another packet.
      if (output_index + 2 > out_maxlen)
        break;
      out_buf[output_index++] = '}';
      out_buf[output_index++] = b ^ 0x20;
    } else {
      if (output_index + 1 > out_maxlen)
        break;
      out_buf[output_index++] = b;
    }
  }
  *out_len = input_index;
  return output_index;
}

int remote_unescape_input(const unsigned char *buffer, int len, unsigned char *out_buf,
                          int out_maxlen) {
  int output_index = 0;
  int escaped = 0;
  for (int input_index = 0; input_index < len; input_index++) {
    unsigned char b = buffer[input_index];
    // The check comes before the byte is looked at, so input left over once the buffer is full is
    // dropped with a warning, even if it is just an escape character. The bytes decoded so far are
    // still returned.
    if (output_index + 1 > out_maxlen) {
      warning(_("Received too much data from remote target; ignoring overflow."));
      return output_index;
    }
    if (escaped) {
      out_buf[output_index++] = b ^ 0x20;
      escaped = 0;
    } else if (b == '}')
      escaped = 1;
    else
      out_buf[output_index++] = b;
  }
  if (escaped)
    error(_("Unmatched escape character in target response."));
  return output_index;
}

// Makes a printable copy for the log, by way of a memory file. The string belongs to the caller,
// who must release it with xfree.
char *escape_buffer(const char *buf, int n) {
  ui_file *stb = mem_fileopen();
  fputstrn_unfiltered(buf, n, 0, stb);
  char *str = ui_file_xstrdup(stb, nullptr);
  ui_file_delete(stb);
  return str;
}

// FORMAT must hold a single %s, which receives the escaped text. The packet bytes are passed as an
// argument and not as the format, so a percent sign in them does no harm.
static void debug_escaped(const char *format, const char *buf, int n) {
  char *str = escape_buffer(buf, n);
  fprintf_unfiltered(kvt_stdlog, format, str);
  xfree(str);
}

// ---- Reading bytes ----

// A lost line ends the connection, but not at once: the command that
// found it may be in the middle of building frames, holding threads or
// running cleanups that the closing would free under it.  Until the
// remote layer goes, at the start of the next command, every exchange
// fails at once.
static int remote_line_lost;

// The flag counts only while a descriptor exists, so a flag left over from a line that is gone
// does not report a loss.
int remote_line_lost_p(void) { return remote_desc != nullptr && remote_line_lost; }

void remote_forget_lost_line(void) { remote_line_lost = 0; }

void remote_pop_lost_connection(void) {
  if (!remote_line_lost_p())
    return;
  // Cleared before the pop, so that a further call made while the target is being popped finds
  // nothing to do and cannot pop a second one.
  remote_line_lost = 0;
  // The remote layer sits at the process stratum; a line used on its own
  // has nothing to pop.
  if (current_target.to_stratum >= process_stratum)
    pop_target();
}

[[noreturn]] static void remote_line_closed(void) { error(_("Remote connection closed")); }

// One byte from the line, or SERIAL_RC_TIMEOUT.  A lost line ends the
// connection.
static int readchar(int timeout) {
  // Once the line is lost no further read is tried. Code that catches the first error and carries
  // on gets the same error from its next exchange instead of waiting on a dead line.
  if (remote_line_lost)
    remote_line_closed();
  for (;;) {
    int ch = serial_readchar(remote_desc, timeout);
    if (ch >= 0)
      return ch;
    switch (ch) {
    case SERIAL_RC_EOF:
      // The flag is set before the error is raised, because control does not come back here
      // afterwards. The target itself stays in place until remote_pop_lost_connection runs.
      remote_line_lost = 1;
      remote_line_closed();
    case SERIAL_RC_ERROR:
      remote_line_lost = 1;
      perror_with_name(_("Remote communication error.  Target disconnected."));
    default:
      break;
    }
    // While the program runs, an interrupt marked by the handler is served
    // here and the wait goes on.
    if (remote_service_interrupts())
      continue;
    // A quit request cuts a wait short; honour it here.
    QUIT;
    return ch;
  }
}

static bool reserve_frame(char **buf_p, long *sizeof_buf, long need);

// Copies the run of ordinary body bytes already in the line's buffer into
// BUF at *BC, adding them to *CSUM, and stops before a byte that framing
// must look at.  False when the body would outgrow its limit.  Frames are
// read through this so that a large reply costs no call per byte.
static bool take_buffered_run(serial *scb, char **buf_p, long *sizeof_buf, long *bc,
                              unsigned char *csum) {
  const unsigned char *p = scb->read_pointer;
  const int n = scb->buffered_count;
  int k = 0;
  unsigned char sum = *csum;
  while (k < n) {
    unsigned char ch = p[k];
    // Framing needs to see "#" as the end, "$" as an unexpected new start and "*" as a repeat. The
    // byte is left in the line's buffer, and read_frame fetches it with readchar.
    if (ch == '#' || ch == '$' || ch == '*')
      break;
    sum += ch;
    k++;
  }
  if (k == 0)
    return true;
  // Space is secured before anything is taken from the line. On failure the counters are
  // unchanged, so the caller can still end the body at the old *BC.
  if (!reserve_frame(buf_p, sizeof_buf, *bc + k))
    return false;
  memcpy(*buf_p + *bc, p, k);
  *bc += k;
  *csum = sum;
  // The bytes were copied straight out of the serial layer's buffer, so its pointer and its count
  // must move together, or the next readchar would deliver them again.
  scb->read_pointer += k;
  scb->buffered_count -= k;
  return true;
}

// ---- Sending ----

static void skip_frame(void) {
  // A stale packet from the stub: read up to "#" and its two checksum
  // characters, skipping the count after a "*".
  for (;;) {
    int c = readchar(remote_timeout);
    if (c == SERIAL_RC_TIMEOUT)
      return;
    // The count after a "*" may itself be the character "#" (35, a repeat of 6). Without this
    // extra read it would be taken for the end of the frame, and the real end would be left on the
    // line.
    if (c == '*') {
      if (readchar(remote_timeout) == SERIAL_RC_TIMEOUT)
        return;
    } else if (c == '#') {
      if (readchar(remote_timeout) == SERIAL_RC_TIMEOUT)
        return;
      readchar(remote_timeout);
      return;
    }
  }
}

// Sends CNT bytes as "$", the body, "#" and two checksum digits, then waits for the
// acknowledgement. The body may hold NULs but must already be escaped. Returns 1 once the stub
// acknowledges. Zero means that acknowledgements are off or that the retries ran out, so it is not
// a failure in itself.
int putpkt_binary(const char *buf, int cnt) {
  remote_state *rs = get_remote_state();
  if (remote_line_lost)
    remote_line_closed();
  // In all-stop mode with an asynchronous target, a stop reply is still due on the line. A new
  // request would get its answer mixed up with that reply.
  if (!non_stop_mode() && current_target.to_can_async_p != nullptr &&
      current_target.to_can_async_p() && rs->awaiting_stop_reply)
    error(_("Cannot execute this command while the target is running."));
  // A cached wait status does not outlive an exchange: sending clears it here and receiving clears
  // it in getpkt_or_notif_sane_1.
  rs->has_cached_wait_status = 0;

  // The frame is a copy of its own. Callers often pass rs->buffer, and a notification read while
  // waiting for the acknowledgement overwrites that buffer; a resend must still carry the original
  // body. The four extra bytes are "$", "#" and the two digits.
  std::string frame;
  frame.reserve(cnt + 4);
  frame += '$';
  unsigned char csum = 0;
  for (int i = 0; i < cnt; i++) {
    // The sum is kept in one unsigned byte and so wraps modulo 256. For the body "OK" it is 0x4f +
    // 0x4b = 0x9a, and the frame is "$OK#9a".
    csum += static_cast<unsigned char>(buf[i]);
    frame += buf[i];
  }
  frame += '#';
  frame += static_cast<char>(tohex((csum >> 4) & 0xf));
  frame += static_cast<char>(tohex(csum & 0xf));

  int tries = 0;
  for (;;) {
    if (remote_debug) {
      debug_escaped("Sending packet: %s...", frame.data(), frame.size());
      kvt_flush(kvt_stdlog);
    }
    if (serial_write(remote_desc, frame.data(), frame.size())) {
      // Part of a frame may have gone: the line cannot be trusted again.
      remote_line_lost = 1;
      perror_with_name(_("putpkt: write failed"));
    }
    // Without acknowledgements there is nothing to wait for, and a read here would eat the start
    // of the reply.
    if (rs->ack_disabled)
      return 0;

    bool started_error_output = false;
    bool resend = false;
    // Runs until the frame is acknowledged or has to go out again. Junk, stale packets and
    // notifications are dealt with inside the loop and do not cause a resend.
    while (!resend) {
      int ch = readchar(remote_timeout);
      if (remote_debug) {
        switch (ch) {
        case '+':
        case '-':
        case SERIAL_RC_TIMEOUT:
        case '$':
        case '%':
          if (started_error_output) {
            putchar_unfiltered('\n');
            started_error_output = false;
          }
          break;
        default:
          break;
        }
      }
      switch (ch) {
      case '+':
        if (remote_debug)
          fprintf_unfiltered(kvt_stdlog, "Ack\n");
        return 1;
      case '-':
        if (remote_debug)
          fprintf_unfiltered(kvt_stdlog, "Nak\n");
        [[fallthrough]];
      case SERIAL_RC_TIMEOUT:
        // A refusal and a timeout count alike. The first three each lead to another send and the
        // fourth gives up, so a frame goes out at most four times unless a notification resets the
        // count.
        tries++;
        if (tries > 3)
          return 0;
        resend = true;
        break;
      case '$':
        if (remote_debug)
          fprintf_unfiltered(kvt_stdlog, "Packet instead of Ack, ignoring it\n");
        // An old reply arrived where the acknowledgement was due. It is read to its end, so that
        // its body is not mistaken for "+" or "-", and then acknowledged so that the stub does not
        // send it again.
        skip_frame();
        serial_write(remote_desc, "+", 1);
        break;
      case '%': {
        // The "%" is already consumed, as read_frame expects. A damaged notification is dropped
        // without a "-", and the wait for the acknowledgement goes on.
        long val = read_frame(&rs->buffer, &rs->buffer_size);
        if (val >= 0) {
          if (remote_debug)
            debug_escaped("  Notification received: %s\n", rs->buffer, val);
          handle_notification(rs->buffer);
          // Waiting for the ack starts afresh after a notification.
          tries = 0;
        } else if (remote_debug) {
          if (!started_error_output) {
            started_error_output = true;
            fprintf_unfiltered(kvt_stdlog, "putpkt: Junk: ");
          }
          fputc_unfiltered(ch & 0177, kvt_stdlog);
          fprintf_unfiltered(kvt_stdlog, "%s", rs->buffer);
        }
        break;
      }
      default:
        if (remote_debug) {
          if (!started_error_output) {
            started_error_output = true;
            fprintf_unfiltered(kvt_stdlog, "putpkt: Junk: ");
          }
          fputc_unfiltered(ch & 0177, kvt_stdlog);
        }
        break;
      }
    }
  }
}

int putpkt(const char *buf) { return putpkt_binary(buf, strlen(buf)); }

// ---- Receiving ----

// Makes room for at least NEED bytes and the NUL in the growable buffer.
static bool reserve_frame(char **buf_p, long *sizeof_buf, long need) {
  // NEED counts body bytes alone; the extra one is for the NUL. Every success therefore leaves
  // room to end the string.
  if (need + 1 <= *sizeof_buf)
    return true;
  if (need + 1 > MAX_FRAME_BODY + 1)
    return false;
  // Doubling keeps the number of reallocations low for a reply that grows byte by byte. From 400,
  // a need of 500 gives 800, while a need of 1000 gives 1001. The block may move, so callers must
  // reload their pointer from *BUF_P.
  long size = std::max(*sizeof_buf * 2, need + 1);
  size = std::min(size, MAX_FRAME_BODY + 1);
  *buf_p = static_cast<char *>(xrealloc(*buf_p, size));
  *sizeof_buf = size;
  return true;
}

// Reads a body after its "$" or "%" has been consumed, expands repeats, and checks the sum.
// Returns the length of the body, which may contain NULs, or -1 for a frame that is cut off,
// damaged or too long. The acknowledgement is left to the caller, since notifications get none.
long read_frame(char **buf_p, long *sizeof_buf) {
  unsigned char csum = 0;
  long bc = 0;
  char *buf = *buf_p;
  serial *scb = remote_desc;
  // Neither the session log nor the trace wants to see these bytes one by
  // one, so they may be taken straight from the line's buffer.
  const bool plain = !serial_debug_p(scb) && !serial_logging_p() && !serial_is_async_p(scb);

  for (;;) {
    if (plain && scb->buffered_count > 0) {
      if (!take_buffered_run(scb, buf_p, sizeof_buf, &bc, &csum)) {
        (*buf_p)[bc] = '\0';
        return -1;
      }
      // The run may have made the buffer grow and move. The local pointer is refreshed here, as
      // after each later call to reserve_frame, because the cases below write through it.
      buf = *buf_p;
    }
    int c = readchar(remote_timeout);
    switch (c) {
    case SERIAL_RC_TIMEOUT:
      // The remains of a broken frame stay in the buffer for the callers
      // that look at it: always as a string.
      buf[bc] = '\0';
      if (remote_debug)
        fputs_filtered("Timeout in mid-packet, retrying\n", kvt_stdlog);
      return -1;
    // The "$" of the new packet is already used up, so that packet cannot be read from here. The
    // frame is reported as broken, and getpkt_or_notif_sane_1 then sends "-" to have it repeated.
    case '$':
      buf[bc] = '\0';
      if (remote_debug)
        fputs_filtered("Saw new packet start in middle of old one\n", kvt_stdlog);
      return -1;
    case '#': {
      buf[bc] = '\0';
      int check_0 = readchar(remote_timeout);
      int check_1 = 0;
      // A second read is pointless after a timeout on the first digit, and would only double the
      // wait.
      if (check_0 >= 0)
        check_1 = readchar(remote_timeout);
      if (check_0 == SERIAL_RC_TIMEOUT || check_1 == SERIAL_RC_TIMEOUT) {
        if (remote_debug)
          fputs_filtered("Timeout in checksum, retrying\n", kvt_stdlog);
        return -1;
      }
      // The two digits are read even when they are not compared, so that the line stands at the
      // start of the next frame.
      if (get_remote_state_raw()->ack_disabled)
        return bc;
      int pktcsum = (fromhex(check_0) << 4) | fromhex(check_1);
      if (csum == pktcsum)
        return bc;
      if (remote_debug) {
        char *str = escape_buffer(buf, bc);
        fprintf_filtered(kvt_stdlog, "Bad checksum, sentsum=0x%x, csum=0x%x, buf=%s\n",
                         pktcsum, csum, str);
        xfree(str);
      }
      return -1;
    }
    case '*': {
      // The checksum covers the frame as it was sent: the "*" and the count byte are added, the
      // expanded characters are not.
      csum += c;
      c = readchar(remote_timeout);
      csum += c;
      int repeat = c - ' ' + 3; // the count byte is the repeat plus 29
      // There must be a character before the "*" to repeat, hence the test on bc. The lower bound
      // keeps the repeat at 1 or more, and it also turns away the negative code of a timeout.
      if (c >= 30 && c <= 284 && bc > 0) {
        if (bc + repeat - 1 >= *sizeof_buf - 1) {
          if (!reserve_frame(buf_p, sizeof_buf, bc + repeat)) {
            buf[bc] = '\0';
            return -1;
          }
          buf = *buf_p;
        }
        // Repeats the last stored character. In "0* " the count byte is a space, 32, which gives 3
        // more zeros and so "0000" in all.
        memset(&buf[bc], buf[bc - 1], repeat);
        bc += repeat;
        continue;
      }
      buf[bc] = '\0';
      printf_filtered(_("Invalid run length encoding: %s\n"), buf);
      return -1;
    }
    default:
      if (bc >= *sizeof_buf - 1) {
        if (!reserve_frame(buf_p, sizeof_buf, bc + 1)) {
          buf[bc] = '\0';
          return -1;
        }
        buf = *buf_p;
      }
      buf[bc++] = c;
      csum += c;
      continue;
    }
  }
}

// Waits for a packet and returns its length, or -1. Notifications met on the way are passed to
// handle_notification; they end the call only if EXPECTING_NOTIF is set, otherwise the wait for a
// packet starts again.
static int getpkt_or_notif_sane_1(char **buf, long *sizeof_buf, int forever,
                                  int expecting_notif) {
  remote_state *rs = get_remote_state();
  rs->has_cached_wait_status = 0;
  // Gives the caller a valid string to look at if no frame arrives at all. The buffer must
  // therefore hold at least these eight bytes on entry.
  strcpy(*buf, "timeout");

  int timeout;
  // A watchdog of zero or less means waiting without limit, passed on as -1. A caller that would
  // merely take a notification uses 0 instead, which polls the line and returns at once if it is
  // quiet.
  if (forever)
    timeout = watchdog > 0 ? watchdog : -1;
  else if (expecting_notif)
    timeout = 0;
  else
    timeout = remote_timeout;

  constexpr int MAX_TRIES = 3;
  for (;;) {
    int c = 0;
    long val = -1;
    int tries;
    for (tries = 1; tries <= MAX_TRIES; tries++) {
      // Everything before a frame start is skipped, including a late "+" or "-" and the remains of
      // a frame that read_frame gave up on.
      do
        c = readchar(timeout);
      while (c != SERIAL_RC_TIMEOUT && c != '$' && c != '%');
      if (c == SERIAL_RC_TIMEOUT) {
        if (expecting_notif)
          return -1;
        if (forever) {
          QUIT;
          // The stub may still answer after the watchdog has expired, and that answer would be
          // taken for the reply to a later request. Marking the line as lost makes every later
          // exchange fail instead.
          remote_line_lost = 1;
          error(_("Watchdog timeout has expired.  Target detached."));
        }
        if (remote_debug)
          fputs_filtered("Timed out.\n", kvt_stdlog);
      } else {
        val = read_frame(buf, sizeof_buf);
        if (val >= 0)
          break;
      }
      // Reached after a timeout or a broken frame: asks the stub to send its last packet again.
      serial_write(remote_desc, "-", 1);
    }
    // The loop leaves tries at 4 when all three attempts failed; a good frame breaks out with 3 or
    // less. The "+" then tells the stub to stop repeating a packet that does not get through.
    if (tries > MAX_TRIES) {
      printf_unfiltered(_("Ignoring packet error, continuing...\n"));
      if (!rs->ack_disabled)
        serial_write(remote_desc, "+", 1);
      return -1;
    }
    if (c == '$') {
      if (remote_debug)
        debug_escaped("Packet received: %s\n", *buf, val);
      if (!rs->ack_disabled)
        serial_write(remote_desc, "+", 1);
      return val;
    }
    if (remote_debug)
      debug_escaped("  Notification received: %s\n", *buf, val);
    handle_notification(*buf);
    if (expecting_notif)
      return -1;
  }
}

// Drops the length and the failure code, so the caller has nothing but the buffer to go by. Use
// getpkt_sane when a reply may contain NULs or a failed read must be told apart.
void getpkt(char **buf, long *sizeof_buf, int forever) {
  getpkt_or_notif_sane_1(buf, sizeof_buf, forever, 0);
}

int getpkt_sane(char **buf, long *sizeof_buf, int forever) {
  return getpkt_or_notif_sane_1(buf, sizeof_buf, forever, 0);
}

// A packet gives its length. A notification is handled here and gives -1, the same as silence, so
// the caller cannot tell those two apart from the result.
int getpkt_or_notif_sane(char **buf, long *sizeof_buf, int forever) {
  return getpkt_or_notif_sane_1(buf, sizeof_buf, forever, 1);
}

// The text sits in the buffer it was read into and is overwritten by the next frame, so a handler
// that needs it later must copy it. With no handler set, the notification is dropped.
void handle_notification(char *buf) {
  if (remote_notification_handler != nullptr)
    remote_notification_handler(buf);
}

// ---- Console output and the noisy reader ----

void remote_console_output(const char *msg) {
  // Each pair of digits is one character: "4869" prints "Hi". A last digit without a partner is
  // ignored, and a bad digit raises an error from fromhex.
  for (const char *p = msg; p[0] && p[1]; p += 2) {
    char tb[2];
    tb[0] = static_cast<char>(fromhex(p[0]) * 16 + fromhex(p[1]));
    tb[1] = 0;
    fputs_unfiltered(tb, kvt_stdtarg);
  }
  kvt_flush(kvt_stdtarg);
}

// Does not return: every path raises an error. "E10" is a fault in the packet as a whole, "E1"
// with other hex digits names the field at fault ("E1f" is field 15), "E2" introduces a trace
// error, and the rest is shown as it came.
static void report_stub_error(const char *buf) {
  if (buf[1] == '1') {
    if (buf[2] == '0')
      error(_("remote: error in outgoing packet."));
    ULONGEST field;
    unpack_varlen_hex(buf + 2, &field);
    error(_("remote: error in outgoing packet at field #%ld."), static_cast<long>(field));
  }
  if (buf[1] == '2')
    error(_("trace API error 0x%s."), buf + 2);
  error(_("Target returns error code '%s'."), buf + 1);
}

// Returns with the first reply that is neither console output nor a request to relocate an
// instruction. Those two are served here and the wait goes on, because the stub may send them
// before the real answer. An error reply is raised and does not reach the caller.
void remote_get_noisy_reply(char **buf_p, long *sizeof_buf) {
  for (;;) {
    QUIT;
    getpkt(buf_p, sizeof_buf, 0);
    char *buf = *buf_p;
    if (buf[0] == 'E')
      report_stub_error(buf);
    else if (strncmp(buf, "qRelocInsn:", strlen("qRelocInsn:")) == 0) {
      const char *p = buf + strlen("qRelocInsn:");
      ULONGEST ul;
      p = unpack_varlen_hex(p, &ul);
      if (*p != ';')
        error(_("invalid qRelocInsn packet: %s"), buf);
      CORE_ADDR from = ul;
      unpack_varlen_hex(p + 1, &ul);
      CORE_ADDR to = ul;
      // The relocation moves TO past what it has written, so the old value is kept to work out the
      // size. If TO goes from 0x1000 to 0x1005, the answer is "qRelocInsn:5".
      CORE_ADDR org_to = to;
      // Any exception is caught here, because the stub is waiting for an answer. If it escaped,
      // the exchange would be left half done; instead the stub is sent "E01" and its final reply
      // is still read.
      kvt_exception ex = kvt_catch(uiout, mask_all, [&] {
        if (!kvtarch_relocate_instruction_p(target_kvtarch))
          error(_("This architecture cannot relocate instructions."));
        kvtarch_relocate_instruction(target_kvtarch, &to, from);
      });
      if (ex.reason >= 0) {
        int adjusted_size = to - org_to;
        snprintf(buf, *sizeof_buf, "qRelocInsn:%x", adjusted_size);
        putpkt(buf);
      } else if (ex.reason == reason_error && ex.code == err_memory) {
        putpkt("E01");
      } else {
        exception_fprintf(kvt_stderr, ex, "warning: relocating instruction: ");
        putpkt("E01");
      }
    } else if (buf[0] == 'O' && buf[1] != 'K')
      remote_console_output(buf + 1);
    else
      return;
  }
}

// The request in *BUF is replaced by the reply, and the buffer may move. Any reply that starts
// with "E" raises an error, so this does not suit packets whose normal answer can begin with that
// letter.
void remote_send(char **buf, long *sizeof_buf) {
  putpkt(*buf);
  getpkt(buf, sizeof_buf, 0);
  if ((*buf)[0] == 'E')
    error(_("Remote failure reply: %s"), *buf);
}

void restore_remote_timeout(void *p) { remote_timeout = *static_cast<int *>(p); }

// Builds the request in rs->buffer, so no argument may point into that buffer. A text that does
// not fit the packet size is an internal error and is not sent cut short.
enum packet_result remote_send_printf(const char *format, ...) {
  remote_state *rs = get_remote_state();
  long max_size = get_remote_packet_size();
  va_list ap;
  va_start(ap, format);
  rs->buffer[0] = '\0';
  if (vsnprintf(rs->buffer, max_size, format, ap) >= max_size)
    internal_error(__FILE__, __LINE__, _("Too long remote packet."));
  va_end(ap);
  putpkt(rs->buffer);
  rs->buffer[0] = '\0';
  getpkt(&rs->buffer, &rs->buffer_size, 0);
  return packet_check_result(rs->buffer);
}

// ---- Connection state and the register block layout ----

remote_state *get_remote_state_raw(void) { return &remote_state_record; }

// Use get_remote_state_raw on the path that builds the layout. This function asks for the layout,
// so calling it from there would lead back into itself.
remote_state *get_remote_state(void) {
  // Making the layout can grow the buffer, so it comes first.
  get_remote_arch_state();
  return &remote_state_record;
}

// Each register byte takes two hex digits, with 32 more for the rest of the packet. A block of 560
// bytes gives 1152, while one of 168 gives 368 and is raised to 399.
long remote_default_packet_size(long g_packet_size) {
  return std::max(399L, g_packet_size * 2 + 32);
}

// Lays the architecture's raw registers out in the register block by their
// remote numbers.
static void layout_register_block(kvtarch *arch, remote_arch_state *rsa) {
  remote_state *rs = get_remote_state_raw();
  int num_regs = kvtarch_num_regs(arch);
  std::vector<packet_reg *> remote_regs;
  for (int regnum = 0; regnum < num_regs; regnum++) {
    packet_reg *r = &rsa->register_map[regnum];
    r->regnum = regnum;
    r->in_g_packet = 0;
    r->offset = 0;
    // A register of size zero or without a remote number gets -1 and stays out of the block, with
    // in_g_packet at 0 and an offset that means nothing.
    r->pnum = register_size(arch, regnum) == 0 ? -1 : kvtarch_remote_register_number(arch, regnum);
    if (r->pnum != -1)
      remote_regs.push_back(r);
  }
  // The stub sends registers in the order of its own numbers, which may differ from ours. The
  // stable sort keeps registers with equal numbers in our order, so the layout is the same each
  // time.
  std::stable_sort(remote_regs.begin(), remote_regs.end(),
                   [](const packet_reg *a, const packet_reg *b) { return a->pnum < b->pnum; });
  long offset = 0;
  for (packet_reg *r : remote_regs) {
    // Registers follow each other without gaps: sizes 8, 4 and 8 get offsets 0, 8 and 12, and the
    // block is 20 bytes long. Offsets count raw bytes, not hex digits.
    r->in_g_packet = 1;
    r->offset = offset;
    offset += register_size(arch, r->regnum);
  }
  rsa->g_packet_size = offset;
  rsa->reported_register_packet_size = 0;
  rsa->default_packet_size = remote_default_packet_size(rsa->g_packet_size);
  // The shared buffer grows here but does not shrink, even when a later architecture needs less.
  // Pointers into rs->buffer do not survive a call that lays out a block.
  if (rs->buffer_size < rsa->default_packet_size) {
    rs->buffer_size = 2 * rsa->default_packet_size;
    rs->buffer = static_cast<char *>(xrealloc(rs->buffer, rs->buffer_size));
  }
}

static void *init_remote_state(kvtarch *arch) {
  auto *rsa = static_cast<remote_arch_state *>(xzalloc(sizeof(remote_arch_state)));
  int num_regs = kvtarch_num_regs(arch);
  // At least one entry is asked for, so that an architecture without registers does not request an
  // empty block.
  rsa->register_map = static_cast<packet_reg *>(xcalloc(std::max(num_regs, 1), sizeof(packet_reg)));
  layout_register_block(arch, rsa);
  return rsa;
}

// A new connection may be to another stub: a block that the last one sent
// short does not stay short.
void remote_reset_register_layout(void) {
  layout_register_block(target_kvtarch, get_remote_arch_state());
}

// The layout goes with target_kvtarch, so a pointer obtained earlier describes the old registers
// once the architecture has changed. Fetch it again instead of keeping it.
remote_arch_state *get_remote_arch_state(void) {
  return static_cast<remote_arch_state *>(kvtarch_data(target_kvtarch, remote_kvtarch_data_handle));
}

long get_remote_packet_size(void) {
  remote_state *rs = get_remote_state();
  // Zero stands for "nothing announced", and the architecture's own default is then used.
  if (rs->announced_packet_size)
    return rs->announced_packet_size;
  return get_remote_arch_state()->default_packet_size;
}

int remote_multi_process_p(remote_state *rs) {
  return rs->extended_mode && rs->multi_process_supported;
}

int remote_supports_multi_process(void) { return remote_multi_process_p(get_remote_state()); }

int remote_supports_non_stop(void) { return 1; }

// Support must have been settled as enabled. A packet whose state is still unknown does not count,
// so the answer can change once the stub has been asked.
int remote_can_execute_reverse(void) {
  return remote_protocol_packets[PACKET_bs].support == PACKET_ENABLE ||
         remote_protocol_packets[PACKET_bc].support == PACKET_ENABLE;
}

// ---- Optional packets ----

packet_config remote_protocol_packets[PACKET_MAX] = {
#define REMOTE_PACKET(index, name, title, legacy) {name, title, AUTO_BOOLEAN_AUTO, PACKET_SUPPORT_UNKNOWN},
#include "kvt/remote/remote-packets.def"
#undef REMOTE_PACKET
};

// Built from the same list as remote_protocol_packets, so entry i of one belongs to entry i of the
// other. The macros ignore the index column: the order of the rows must agree with the PACKET_
// numbers. A null entry means no older name.
static const char *const remote_packet_legacy_names[PACKET_MAX] = {
#define REMOTE_PACKET(index, name, title, legacy) legacy,
#include "kvt/remote/remote-packets.def"
#undef REMOTE_PACKET
};

static cmd_list_element *remote_set_cmdlist;
static cmd_list_element *remote_show_cmdlist;

// Turns the user's choice into the working state. On "auto" the state goes back to unknown, so
// what was learned from a stub is forgotten and the next reply decides again.
void update_packet_config(packet_config *config) {
  switch (config->detect) {
  case AUTO_BOOLEAN_TRUE:
    config->support = PACKET_ENABLE;
    break;
  case AUTO_BOOLEAN_FALSE:
    config->support = PACKET_DISABLE;
    break;
  case AUTO_BOOLEAN_AUTO:
    config->support = PACKET_SUPPORT_UNKNOWN;
    break;
  }
}

void update_all_packet_configs(void) {
  for (packet_config &config : remote_protocol_packets)
    update_packet_config(&config);
}

static void show_packet_config_cmd(ui_file *file, packet_config *config) {
  const char *support = "internal-error";
  switch (config->support) {
  case PACKET_ENABLE:
    support = "enabled";
    break;
  case PACKET_DISABLE:
    support = "disabled";
    break;
  case PACKET_SUPPORT_UNKNOWN:
    support = "unknown";
    break;
  }
  switch (config->detect) {
  case AUTO_BOOLEAN_AUTO:
    fprintf_filtered(file, _("Support for the `%s' packet is auto-detected, currently %s.\n"),
                     config->name, support);
    break;
  case AUTO_BOOLEAN_TRUE:
  case AUTO_BOOLEAN_FALSE:
    fprintf_filtered(file, _("Support for the `%s' packet is currently %s.\n"), config->name,
                     support);
    break;
  }
}

// A setting is recognised by the address of its detect field, which was registered as the
// command's variable. This is why the older aliases must be given the same var as their target.
static packet_config *packet_config_of(cmd_list_element *c) {
  for (packet_config &config : remote_protocol_packets)
    if (&config.detect == c->var)
      return &config;
  internal_error(__FILE__, __LINE__, _("Could not find config for %s"), c->name);
}

static void set_remote_protocol_packet_cmd(char *, int, cmd_list_element *c) {
  update_packet_config(packet_config_of(c));
}

static void show_remote_protocol_packet_cmd(ui_file *file, int, cmd_list_element *c,
                                            const char *) {
  show_packet_config_cmd(file, packet_config_of(c));
}

static void add_packet_config_cmd(packet_config *config, const char *legacy) {
  char *set_doc = xstrprintf("Set use of remote protocol `%s' (%s) packet", config->name,
                             config->title);
  char *show_doc = xstrprintf("Show current use of remote protocol `%s' (%s) packet",
                              config->name, config->title);
  char *cmd_name = xstrprintf("%s-packet", config->title);
  config->detect = AUTO_BOOLEAN_AUTO;
  config->support = PACKET_SUPPORT_UNKNOWN;
  add_setshow_auto_boolean_cmd(cmd_name, class_obscure, &config->detect, set_doc, show_doc,
                               nullptr, set_remote_protocol_packet_cmd,
                               show_remote_protocol_packet_cmd, &remote_set_cmdlist,
                               &remote_show_cmdlist);
  // The registry keeps copies of the texts, and the name itself.
  xfree(set_doc);
  xfree(show_doc);
  if (legacy != nullptr) {
    // The aliases act as the setting wherever a list of settings is shown.
    for (cmd_list_element **list : {&remote_set_cmdlist, &remote_show_cmdlist}) {
      cmd_list_element *alias = add_alias_cmd(legacy, cmd_name, class_obscure, 0, list);
      cmd_list_element *target = alias->cmd_pointer;
      alias->type = target->type;
      alias->var = target->var;
      alias->var_type = target->var_type;
      alias->show_value_func = target->show_value_func;
    }
  }
}

// "E" and two hexadecimal digits, or "E." and a text, is an error; the
// empty reply means the stub does not know the packet.
enum packet_result packet_check_result(const char *buf) {
  if (buf[0] == '\0')
    return PACKET_UNKNOWN;
  // The fourth byte must be the NUL, so that data which happens to start like an error is
  // accepted: "E01" is an error, "E012" is not.
  if (buf[0] == 'E' && isxdigit(static_cast<unsigned char>(buf[1])) &&
      isxdigit(static_cast<unsigned char>(buf[2])) && buf[3] == '\0')
    return PACKET_ERROR;
  if (buf[0] == 'E' && buf[1] == '.')
    return PACKET_ERROR;
  return PACKET_OK;
}

// Classifies a reply and learns from it. In the unknown state, an OK or error reply enables the
// packet, since even an error shows that the stub knows it, and an empty reply disables it.
// Callers must test for a disabled packet before sending, because a real answer to one is an
// internal error.
enum packet_result packet_ok(const char *buf, packet_config *config) {
  enum packet_result result = packet_check_result(buf);
  switch (result) {
  case PACKET_OK:
  case PACKET_ERROR:
    if (config->support == PACKET_SUPPORT_UNKNOWN) {
      if (remote_debug)
        fprintf_unfiltered(kvt_stdlog, "Packet %s (%s) is supported\n", config->name,
                           config->title);
      config->support = PACKET_ENABLE;
    } else if (config->support == PACKET_DISABLE)
      internal_error(__FILE__, __LINE__, _("packet_ok: attempt to use a disabled packet"));
    break;
  case PACKET_UNKNOWN:
    // An enabled packet must be answered. An empty reply contradicts either what was learned or
    // announced earlier, or a setting forced by the user, and each case gets its own message.
    if (config->support == PACKET_ENABLE) {
      if (config->detect == AUTO_BOOLEAN_AUTO)
        error(_("Protocol error: %s (%s) conflicting enabled responses."), config->name,
              config->title);
      error(_("Enabled packet %s (%s) not recognized by stub"), config->name, config->title);
    }
    if (config->support == PACKET_SUPPORT_UNKNOWN) {
      if (remote_debug)
        fprintf_unfiltered(kvt_stdlog, "Packet %s (%s) is NOT supported\n", config->name,
                           config->title);
      config->support = PACKET_DISABLE;
    }
    break;
  }
  return result;
}

// "Z-packet" sets the five breakpoint and watchpoint packets at once.
static enum auto_boolean remote_Z_packet_detect;

static void set_remote_protocol_Z_packet_cmd(char *, int, cmd_list_element *) {
  // Relies on PACKET_Z0 to PACKET_Z4 having consecutive numbers. The choice overwrites what was
  // set for each packet, and a later change to a single packet does not alter the joint setting.
  for (int i = PACKET_Z0; i <= PACKET_Z4; i++) {
    remote_protocol_packets[i].detect = remote_Z_packet_detect;
    update_packet_config(&remote_protocol_packets[i]);
  }
}

static void show_remote_protocol_Z_packet_cmd(ui_file *file, int, cmd_list_element *,
                                              const char *) {
  for (int i = PACKET_Z0; i <= PACKET_Z4; i++)
    show_packet_config_cmd(file, &remote_protocol_packets[i]);
}

// ---- Capability negotiation ----

namespace {
struct protocol_feature;
typedef void(supported_fn)(const protocol_feature *, enum packet_support, const char *);
// Ties a name in the stub's reply to the function that acts on it. That function runs for a
// matching item and, if there was none, with default_support and a null value, so it must be able
// to take null.
struct protocol_feature {
  const char *name;
  enum packet_support default_support;
  supported_fn *func;
  int packet;
};
} // namespace

static void remote_supported_packet(const protocol_feature *feature,
                                    enum packet_support support, const char *argument) {
  if (argument != nullptr) {
    warning(_("Remote qSupported response supplied an unexpected value for \"%s\"."),
            feature->name);
    return;
  }
  // Only an undecided packet is changed. A packet that the user has forced on or off keeps that
  // state whatever the stub announces.
  if (remote_protocol_packets[feature->packet].support == PACKET_SUPPORT_UNKNOWN)
    remote_protocol_packets[feature->packet].support = support;
}

static void remote_packet_size(const protocol_feature *feature, enum packet_support support,
                               const char *value) {
  if (support != PACKET_ENABLE)
    return;
  if (value == nullptr || *value == '\0') {
    warning(_("Remote target reported \"%s\" without a size."), feature->name);
    return;
  }
  errno = 0;
  char *value_end;
  // The size is in hexadecimal: "1000" means 4096. Anything after the digits, a negative number or
  // one too large for a long is refused with a warning, and the earlier size stands. A size of 0
  // has the same effect as none at all.
  long packet_size = strtol(value, &value_end, 16);
  if (errno != 0 || *value_end != '\0' || packet_size < 0) {
    warning(_("Remote target reported \"%s\" with a bad size: \"%s\"."), feature->name, value);
    return;
  }
  if (packet_size > MAX_REMOTE_PACKET_SIZE) {
    warning(_("limiting remote suggested packet size (%d bytes) to %d"),
            static_cast<int>(packet_size), static_cast<int>(MAX_REMOTE_PACKET_SIZE));
    packet_size = MAX_REMOTE_PACKET_SIZE;
  }
  get_remote_state()->announced_packet_size = packet_size;
}

// Each of these functions overwrites its flag whatever the state is, so "?" counts as no. A stub
// that does not mention the feature gets the default, which clears a flag left by an earlier
// connection.
#define REMOTE_FLAG_FEATURE(fn, field)                                                       \
  static void fn(const protocol_feature *, enum packet_support support, const char *) {     \
    get_remote_state()->field = (support == PACKET_ENABLE);                                  \
  }
REMOTE_FLAG_FEATURE(remote_multi_process_feature, multi_process_supported)
REMOTE_FLAG_FEATURE(remote_non_stop_feature, non_stop_supported)
REMOTE_FLAG_FEATURE(remote_cond_tracepoint_feature, conditional_tracepoints_supported)
REMOTE_FLAG_FEATURE(remote_fast_tracepoint_feature, fast_tracepoints_supported)
REMOTE_FLAG_FEATURE(remote_static_tracepoint_feature, static_tracepoints_supported)
REMOTE_FLAG_FEATURE(remote_disconnected_tracing_feature, disconnected_tracing_supported)
#undef REMOTE_FLAG_FEATURE

static const protocol_feature remote_protocol_features[] = {
#define REMOTE_FEATURE(name, func, packet) {name, PACKET_DISABLE, func, packet},
#include "kvt/remote/remote-features.def"
#undef REMOTE_FEATURE
};
constexpr size_t remote_feature_count = sizeof remote_protocol_features / sizeof remote_protocol_features[0];

// The "xmlRegisters=" item, when an architecture registers one.
static char *remote_support_xml;

static void remote_query_supported_append(std::string &msg, const char *append) {
  if (!msg.empty())
    msg += ';';
  msg += append;
}

// Puts back the state of a connection that has not been negotiated, with acknowledgements on.
// Packets set to "auto" become unknown again, while those the user forced keep their setting.
void remote_reset_features(void) {
  remote_state *rs = get_remote_state();
  rs->announced_packet_size = 0;
  rs->ack_disabled = 0;
  rs->multi_process_supported = 0;
  rs->non_stop_supported = 0;
  rs->vcont_stop_supported = 0;
  update_all_packet_configs();
}

// Asks the stub what it supports and gives every entry of the feature table a result, either from
// the reply or from its default. An empty reply, an error reply or a disabled qSupported packet
// leaves the buffer empty, so that every feature takes its default.
void negotiate_remote_features(void) {
  remote_state *rs = get_remote_state();
  bool seen[remote_feature_count] = {};

  rs->buffer[0] = '\0';
  if (remote_protocol_packets[PACKET_qSupported].support != PACKET_DISABLE) {
    std::string q;
    if (rs->extended_mode)
      remote_query_supported_append(q, "multiprocess+");
    if (remote_support_xml != nullptr)
      remote_query_supported_append(q, remote_support_xml);
    remote_query_supported_append(q, "qRelocInsn+");
    q = "qSupported:" + q;
    putpkt(q.c_str());
    getpkt(&rs->buffer, &rs->buffer_size, 0);
    // An error reply is as good as no reply: nothing is announced.
    if (packet_ok(rs->buffer, &remote_protocol_packets[PACKET_qSupported]) == PACKET_ERROR) {
      warning(_("Remote failure reply: %s"), rs->buffer);
      rs->buffer[0] = '\0';
    }
  }

  char *next = rs->buffer;
  // Cuts the reply up in place. In "PacketSize=3fff;abc+;xyz-" the first item becomes a name and
  // the value "3fff", and the other two lose their sign, which gives enabled and disabled.
  while (*next) {
    char *p = next;
    char *end = strchr(p, ';');
    if (end == nullptr) {
      end = p + strlen(p);
      next = end;
    } else {
      *end = '\0';
      next = end + 1;
      if (end == p) {
        warning(_("empty item in \"qSupported\" response"));
        continue;
      }
    }
    char *value = nullptr;
    enum packet_support is_supported;
    // Looked for before the sign, so that an item with a value counts as enabled even if the value
    // ends in "+" or "-".
    char *eq = strchr(p, '=');
    if (eq != nullptr) {
      *eq = '\0';
      value = eq + 1;
      is_supported = PACKET_ENABLE;
    } else {
      // There is a character before end: empty items were skipped above, and the last item is not
      // empty because the loop tested its first character.
      switch (end[-1]) {
      case '+':
        is_supported = PACKET_ENABLE;
        break;
      case '-':
        is_supported = PACKET_DISABLE;
        break;
      case '?':
        is_supported = PACKET_SUPPORT_UNKNOWN;
        break;
      default:
        warning(_("unrecognized item \"%s\" in \"qSupported\" response"), p);
        continue;
      }
      end[-1] = '\0';
    }
    // A name that is not in the table is passed over without a message, so a stub may announce
    // features unknown to us.
    for (size_t i = 0; i < remote_feature_count; i++)
      if (strcmp(remote_protocol_features[i].name, p) == 0) {
        const protocol_feature *feature = &remote_protocol_features[i];
        seen[i] = true;
        feature->func(feature, is_supported, value);
        break;
      }
  }

  // The growth waits until the reply has been read, because next, p and value point into this
  // buffer and a move would leave them dangling.
  if (rs->buffer_size < rs->announced_packet_size) {
    rs->buffer_size = rs->announced_packet_size;
    rs->buffer = static_cast<char *>(xrealloc(rs->buffer, rs->buffer_size));
  }

  for (size_t i = 0; i < remote_feature_count; i++)
    if (!seen[i]) {
      const protocol_feature *feature = &remote_protocol_features[i];
      feature->func(feature, feature->default_support, nullptr);
    }
}

// ---- Memory packet sizes ----

memory_packet_config memory_read_packet_config = {"memory-read-packet-size", 0, 0};
memory_packet_config memory_write_packet_config = {"memory-write-packet-size", 0, 0};

// Works out how large a memory packet may be and makes sure that the shared buffer can hold it.
// The buffer may move, so call this before taking a pointer into rs->buffer.
long get_memory_packet_size(memory_packet_config *config) {
  remote_state *rs = get_remote_state();
  remote_arch_state *rsa = get_remote_arch_state();
  long what_they_get;
  // A fixed size overrides what the stub announced, and only the clamp below still applies. A
  // limited size can lower the packet size but not raise it: with 1024 announced, 4096 gives 1024
  // and 512 gives 512.
  if (config->fixed_p)
    what_they_get = config->size <= 0 ? MAX_REMOTE_PACKET_SIZE : config->size;
  else {
    what_they_get = get_remote_packet_size();
    if (config->size > 0 && config->size < what_they_get)
      what_they_get = config->size;
    // Without a size from the stub, a short "g" reply shows what its
    // buffer holds.
    if (rs->announced_packet_size == 0 && rsa->reported_register_packet_size > 0 &&
        what_they_get > rsa->reported_register_packet_size)
      what_they_get = rsa->reported_register_packet_size;
  }
  what_they_get = std::clamp(what_they_get, MIN_MEMORY_PACKET_SIZE, MAX_REMOTE_PACKET_SIZE);
  if (rs->buffer_size < what_they_get + 1) {
    rs->buffer_size = 2 * what_they_get;
    rs->buffer = static_cast<char *>(xrealloc(rs->buffer, 2 * what_they_get));
  }
  return what_they_get;
}

long get_memory_write_packet_size(void) {
  return get_memory_packet_size(&memory_write_packet_config);
}

long get_memory_read_packet_size(void) {
  return get_memory_packet_size(&memory_read_packet_config);
}

// The size and the fixed flag are kept apart: "fixed" and "limit" leave the number alone, and a
// number leaves the mode alone. Nothing is stored until the checks and the question are over, so a
// refusal changes nothing.
static void set_memory_packet_size(char *args, memory_packet_config *config) {
  int fixed_p = config->fixed_p;
  long size = config->size;
  if (args == nullptr)
    error(_("Argument required (integer, `fixed' or `limited')."));
  else if (strcmp(args, "hard") == 0 || strcmp(args, "fixed") == 0)
    fixed_p = 1;
  else if (strcmp(args, "soft") == 0 || strcmp(args, "limit") == 0)
    fixed_p = 0;
  else {
    char *end;
    errno = 0;
    // Base 0 accepts the C notations, so "0x400" and "1024" mean the same, and a leading zero
    // means octal.
    size = strtoul(args, &end, 0);
    if (args == end)
      error(_("Invalid %s (bad syntax)."), config->name);
  }
  // Asked on the step from limited to fixed, since that is when the stub's own limit stops
  // counting. A new number given while the size is already fixed is taken without a question.
  if (fixed_p && !config->fixed_p) {
    if (!query(_("The target may not be able to correctly handle a %s\nof %ld bytes. Change "
                 "the packet size? "),
               config->name, size))
      error(_("Packet size not changed."));
  }
  config->fixed_p = fixed_p;
  config->size = size;
}

// Shows the number as it was set and then the size in effect, which can differ: a setting of 0 is
// followed by the default or the maximum.
static void show_memory_packet_size(memory_packet_config *config) {
  printf_filtered(_("The %s is %ld. "), config->name, config->size);
  if (config->fixed_p)
    printf_filtered(_("Packets are fixed at %ld bytes.\n"), get_memory_packet_size(config));
  else
    printf_filtered(_("Packets are limited to %ld bytes.\n"), get_memory_packet_size(config));
}

static void set_memory_write_packet_size(char *args, int) {
  set_memory_packet_size(args, &memory_write_packet_config);
}
static void show_memory_write_packet_size(char *, int) {
  show_memory_packet_size(&memory_write_packet_config);
}
static void set_memory_read_packet_size(char *args, int) {
  set_memory_packet_size(args, &memory_read_packet_config);
}
static void show_memory_read_packet_size(char *, int) {
  show_memory_packet_size(&memory_read_packet_config);
}

// ---- Other remote settings ----

static const char interrupt_sequence_control_c[] = "Ctrl-C";
static const char interrupt_sequence_break[] = "BREAK";
static const char interrupt_sequence_break_g[] = "BREAK-g";
// The mode is compared by address and not by text, so interrupt_sequence_mode must point at one of
// these arrays. The null ends the list for the command that offers the choices.
static const char *const interrupt_sequence_modes[] = {
    interrupt_sequence_control_c, interrupt_sequence_break, interrupt_sequence_break_g,
    nullptr};
const char *interrupt_sequence_mode = interrupt_sequence_control_c;
int interrupt_on_connect;
static int remote_break;
// A negative value means no limit, so neither kind of hardware point is restricted until the user
// sets a number.
int remote_hw_watchpoint_limit = -1;
int remote_hw_breakpoint_limit = -1;
int remote_address_size;
char *remote_exec_file;

static void show_interrupt_sequence(ui_file *file, int, cmd_list_element *, const char *value) {
  if (interrupt_sequence_mode == interrupt_sequence_control_c)
    fprintf_filtered(file, _("Send the ASCII ETX character (Ctrl-c) to the remote target to "
                             "interrupt the execution of the program.\n"));
  else if (interrupt_sequence_mode == interrupt_sequence_break)
    fprintf_filtered(file, _("send a break signal to the remote target to interrupt the "
                             "execution of the program.\n"));
  else if (interrupt_sequence_mode == interrupt_sequence_break_g)
    fprintf_filtered(file, _("Send a break signal and 'g' a.k.a. Magic SysRq g to the remote "
                             "target to interrupt the execution of Linux kernel.\n"));
  else
    internal_error(__FILE__, __LINE__, _("Invalid value for interrupt_sequence_mode: %s."),
                   value);
}

// Carries the older yes-or-no setting over to interrupt_sequence_mode. "BREAK-g" cannot be reached
// this way, and turning the setting off selects Ctrl-C whatever was chosen before.
static void set_remotebreak(char *, int, cmd_list_element *) {
  interrupt_sequence_mode = remote_break ? interrupt_sequence_break : interrupt_sequence_control_c;
}

static void show_remotebreak(ui_file *, int, cmd_list_element *, const char *) {}

// ---- The prefixes ----

static void set_remote_cmd(char *, int) {
  help_list(remote_set_cmdlist, "set remote ", all_commands, kvt_stdout);
}

// Every setting of the list but "Z-packet"; plain commands and aliases are
// not settings.
static void show_remote_cmd(char *, int from_tty) {
  cleanup *showlist_chain = make_cleanup_ui_out_tuple_begin_end(uiout, "showlist");
  for (cmd_list_element *list = remote_show_cmdlist; list != nullptr; list = list->next) {
    // Showing this one prints the five packets it covers, and each of those is a setting in the
    // same list and would appear twice.
    if (strcmp(list->name, "Z-packet") == 0)
      continue;
    if (list->type == not_set_cmd || list->cmd_pointer != nullptr)
      continue;
    cleanup *option_chain = make_cleanup_ui_out_tuple_begin_end(uiout, "option");
    ui_out_field_string(uiout, "name", list->name);
    ui_out_text(uiout, ":  ");
    do_setshow_command(nullptr, from_tty, list);
    // Closes this setting's tuple before the next one opens. The outer "showlist" tuple stays open
    // until the loop is over.
    do_cleanups(option_chain);
  }
  do_cleanups(showlist_chain);
}

void _initialize_remote(void) {
  remote_kvtarch_data_handle = kvtarch_data_register_post_init(init_remote_state);

  // The raw accessor is needed here: get_remote_state would ask for the register layout of an
  // architecture at startup. The first buffer of 400 bytes holds the smallest default packet, 399,
  // and its NUL.
  remote_state *rs = get_remote_state_raw();
  rs->buffer_size = 400;
  rs->buffer = static_cast<char *>(xmalloc(rs->buffer_size));
  rs->buffer[0] = '\0';

  const char *remote_doc = _("Remote protocol specific variables\nConfigure various "
                             "remote-protocol specific variables such as\nthe packets being "
                             "used");
  add_setshow_prefix_cmds("remote", class_maintenance, set_remote_cmd, remote_doc,
                          &remote_set_cmdlist, "set remote ", show_remote_cmd, remote_doc,
                          &remote_show_cmdlist, "show remote ");

  add_setshow_enum_cmd("interrupt-sequence", class_support, interrupt_sequence_modes,
                       &interrupt_sequence_mode, _("Set interrupt sequence to remote target."),
                       _("Show interrupt sequence to remote target."),
                       _("Valid value is \"Ctrl-C\", \"BREAK\" or \"BREAK-g\". The default is "
                         "\"Ctrl-C\"."),
                       nullptr, show_interrupt_sequence, &remote_set_cmdlist,
                       &remote_show_cmdlist);
  add_setshow_boolean_cmd("interrupt-on-connect", class_support, &interrupt_on_connect,
                          _("Set whether interrupt-sequence is sent to remote target when kvt "
                            "connects to."),
                          _("\t\tShow whether interrupt-sequence is sent to remote target when "
                            "kvt connects to."),
                          _("\t\tIf set, interrupt sequence is sent to remote target."),
                          nullptr, nullptr, &remote_set_cmdlist, &remote_show_cmdlist);

  // The two command entries are fetched so that they can be marked as deprecated below, each with
  // the command that replaces it.
  cmd_list_element *set_break = nullptr, *show_break = nullptr;
  add_setshow_cmd_full("remotebreak", no_class, var_boolean, &remote_break,
                       _("Set whether to send break if interrupted."),
                       _("Show whether to send break if interrupted."),
                       _("If set, a break, instead of a cntrl-c, is sent to the remote target."),
                       set_remotebreak, show_remotebreak, &setlist, &showlist, &set_break,
                       &show_break);
  deprecate_cmd(set_break, "set remote interrupt-sequence");
  deprecate_cmd(show_break, "show remote interrupt-sequence");

  add_cmd("memory-write-packet-size", no_class, set_memory_write_packet_size,
          _("Set the maximum number of bytes per memory-write packet.\nSpecify the number of "
            "bytes in a packet or 0 (zero) for the\ndefault packet size.  The actual limit is "
            "further reduced\ndependent on the target.  Specify ``fixed'' to disable the\n"
            "further restriction and ``limit'' to enable that restriction."),
          &remote_set_cmdlist);
  add_cmd("memory-read-packet-size", no_class, set_memory_read_packet_size,
          _("Set the maximum number of bytes per memory-read packet.\nSpecify the number of "
            "bytes in a packet or 0 (zero) for the\ndefault packet size.  The actual limit is "
            "further reduced\ndependent on the target.  Specify ``fixed'' to disable the\n"
            "further restriction and ``limit'' to enable that restriction."),
          &remote_set_cmdlist);
  add_cmd("memory-write-packet-size", no_class, show_memory_write_packet_size,
          _("Show the maximum number of bytes per memory-write packet."), &remote_show_cmdlist);
  add_cmd("memory-read-packet-size", no_class, show_memory_read_packet_size,
          _("Show the maximum number of bytes per memory-read packet."), &remote_show_cmdlist);
  add_cmd("remotewritesize", no_class, set_memory_write_packet_size,
          _("Set the maximum number of bytes per memory write packet (deprecated)."),
          &setlist);
  add_cmd("remotewritesize", no_class, show_memory_write_packet_size,
          _("Show the maximum number of bytes per memory write packet (deprecated)."),
          &showlist);

  add_setshow_zinteger_cmd("hardware-watchpoint-limit", no_class, &remote_hw_watchpoint_limit,
                           _("Set the maximum number of target hardware watchpoints."),
                           _("Show the maximum number of target hardware watchpoints."),
                           _("Specify a negative limit for unlimited."), nullptr, nullptr,
                           &remote_set_cmdlist, &remote_show_cmdlist);
  add_setshow_zinteger_cmd("hardware-breakpoint-limit", no_class, &remote_hw_breakpoint_limit,
                           _("Set the maximum number of target hardware breakpoints."),
                           _("Show the maximum number of target hardware breakpoints."),
                           _("Specify a negative limit for unlimited."), nullptr, nullptr,
                           &remote_set_cmdlist, &remote_show_cmdlist);
  add_setshow_integer_cmd("remoteaddresssize", class_obscure, &remote_address_size,
                          _("Set the maximum size of the address (in bits) in a memory packet."),
                          _("Show the maximum size of the address (in bits) in a memory packet."),
                          nullptr, nullptr, nullptr, &setlist, &showlist);

  // Also puts every packet into the "auto" and unknown state, whatever the static table held. The
  // index pairs each packet with its older name.
  for (int i = 0; i < PACKET_MAX; i++)
    add_packet_config_cmd(&remote_protocol_packets[i], remote_packet_legacy_names[i]);

  add_setshow_auto_boolean_cmd("Z-packet", class_obscure, &remote_Z_packet_detect,
                               _("Set use of remote protocol `Z' packets"),
                               _("Show use of remote protocol `Z' packets "),
                               _("When set, KVT will attempt to use the remote breakpoint and "
                                 "watchpoint\npackets."),
                               set_remote_protocol_Z_packet_cmd,
                               show_remote_protocol_Z_packet_cmd, &remote_set_cmdlist,
                               &remote_show_cmdlist);

  remote_target_initialize();
  // The list heads are passed by address, because adding a command can change the head. The other
  // parts of the remote layer add their settings to the same two lists.
  remote_commands_initialize(&remote_set_cmdlist, &remote_show_cmdlist);
  initialize_remote_fileio(&remote_set_cmdlist, &remote_show_cmdlist);
  remote_hostio_initialize();

  add_setshow_string_noescape_cmd("exec-file", class_files, &remote_exec_file,
                                  _("Set the remote pathname for \"run\""),
                                  _("Show the remote pathname for \"run\""), nullptr, nullptr,
                                  nullptr, &remote_set_cmdlist, &remote_show_cmdlist);
}
