// Unit tests of the remote protocol's framing, encodings, packet
// configuration and capability negotiation, against a scripted peer on the
// other end of a socket pair: the peer's bytes are queued before each call,
// and what the debugger sent is read back afterwards.
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "cp_test_shell.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/event-loop.h"
#include "kvt/exceptions.h"
#include "kvt/init.h"
#include "kvt/infrun/infrun.h"
#include "kvt/target/dcache.h"
#include "kvt/target/exec.h"
#include "kvt/target/inferior.h"
#include "kvt/target/inflow.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target.h"
#include "kvt/python/python.h"
#include "kvt/remote/remote.h"
#include "kvt/remote/serial.h"
#include "kvt/top.h"
#include "kvt/ui-file.h"

namespace {

// Builds the bytes of one packet: START, the body, "#" and two hex digits. START stays out of the
// sum, so a "%" notification and a "$" packet with the same body end alike. The body goes in
// unescaped, which lets the tables put run lengths and a raw "#" on the line.
std::string frame(const std::string &body, char start = '$') {
  // Eight bits wide on purpose, since the checksum is the sum modulo 256: "Sto" adds up to 0x136
  // and carries on as 0x36.
  unsigned char sum = 0;
  for (unsigned char c : body)
    sum += c;
  // Exactly "#", two digits and the terminating NUL; a wider sum would be cut off here.
  char tail[4];
  snprintf(tail, sizeof tail, "#%02x", sum);
  return start + body + tail;
}

// One thread plays both ends of the line, so nothing can answer while a call into the debugger
// runs. A reply that was not queued first shows up as a time-out, not as a hang.
class Remote : public CpShell {
protected:
  serial *pair[2] = {};
  int peer = -1;
  void SetUp() override {
    CpShell::SetUp();
    ASSERT_EQ(serial_pipe(pair), 0);
    remote_desc = pair[0];
    peer = pair[1]->fd;
    // debugger_sent reads until nothing is left; on a blocking descriptor its last read would
    // never return.
    fcntl(peer, F_SETFL, O_NONBLOCK);
    remote_state *rs = get_remote_state();
    rs->ack_disabled = 0;
    rs->extended_mode = 0;
    remote_reset_features();
    // A line an earlier test lost is not this test's line.
    remote_forget_lost_line();
    remote_timeout = 1;
  }
  void TearDown() override {
    // The global is cleared before the line behind it is closed, so that it never points at a
    // closed line. The handler and the time-out are globals too and would otherwise reach the next
    // test.
    remote_desc = nullptr;
    serial_close(pair[0]);
    serial_close(pair[1]);
    remote_notification_handler = nullptr;
    remote_timeout = 2;
  }
  void stub_sends(const std::string &bytes) {
    // A short write fails the test here. ASSERT leaves only this helper, so the calling test still
    // runs on.
    ASSERT_EQ(write(peer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Takes everything sent since the last call. A test must call it even when it does not care
  // about the bytes, or they turn up in front of the next expectation.
  std::string debugger_sent() {
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(peer, buf, sizeof buf)) > 0)
      out.append(buf, n);
    return out;
  }
  // getpkt_sane into the shared buffer; the error message instead when it
  // throws.
  std::string receive(int *len, bool notif = false) {
    remote_state *rs = get_remote_state();
    std::string message;
    kvt_exception e = kvt_catch(console, mask_all, [&] {
      *len = notif ? getpkt_or_notif_sane(&rs->buffer, &rs->buffer_size, 0)
                   : getpkt_sane(&rs->buffer, &rs->buffer_size, 0);
    });
    // When the call throws, the assignment to *len has not happened and the caller's old value
    // stands.
    if (e.reason < 0)
      return std::string("error: ") + e.message;
    return rs->buffer;
  }
};

// Outside the fixture because the handler is a plain function and can't reach a test object. The
// vector outlives each test, so a test that uses it clears it first.
std::vector<std::string> notifications;
void record_notification(char *buf) { notifications.push_back(buf); }

TEST_F(Remote, SendingFramesAndAcknowledgements) {
  // RESULT is putpkt's own: 1 once a "+" is read, 0 when it gives up. Each "-" uses up one
  // transmission, so "----" makes four. In the last row three "-" lead to the fourth sending, the
  // notification resets the count, and three more "-" bring the total to seven before the "+".
  struct Case {
    const char *body;
    std::string stub;
    int result;
    std::string sent;
  } cases[] = {
      {"g", "+", 1, "$g#67"},
      {"m0,4", "+", 1, "$m0,4#fd"},
      // Four transmissions, then silence is the caller's business.
      {"g", "----", 0, "$g#67$g#67$g#67$g#67"},
      // A stale packet is skipped and acknowledged.
      {"g", frame("OK") + "+", 1, "$g#67+"},
      // Junk while waiting is ignored.
      {"g", "xy+", 1, "$g#67"},
      // A notification while waiting starts the count again.
      {"g", "---" + frame("Stop:T05", '%') + "---+", 1,
       "$g#67$g#67$g#67$g#67$g#67$g#67$g#67"},
  };
  remote_notification_handler = record_notification;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.body + std::string(" / ") + c.stub);
    notifications.clear();
    stub_sends(c.stub);
    EXPECT_EQ(putpkt(c.body), c.result);
    EXPECT_EQ(debugger_sent(), c.sent);
  }
  // The list is emptied at the start of each round, so this sees the last row alone.
  EXPECT_EQ(notifications, std::vector<std::string>{"Stop:T05"});

  // Without acknowledgements nothing is awaited.
  get_remote_state()->ack_disabled = 1;
  // 0 here means that no acknowledgement was read, not that the packet was given up.
  EXPECT_EQ(putpkt("c"), 0);
  EXPECT_EQ(debugger_sent(), "$c#63");
  // Binary bodies go out as they are.
  get_remote_state()->ack_disabled = 0;
  stub_sends("+");
  // The length is passed because a binary body may hold any byte. The "#" inside it is sent
  // unescaped and counts in the checksum like the rest.
  EXPECT_EQ(putpkt_binary("X0,1:#", 6), 1);
  EXPECT_EQ(debugger_sent(), frame("X0,1:#"));
}

TEST_F(Remote, ReceivingFrames) {
  // "~" is 126 and a count is its character less 29, hence 97 a time: 11000 of them make 1,067,000
  // bytes against a limit of 1,048,576. On the line it is only some 22 KB, which stub_sends has to
  // get out in a single write.
  std::string bomb = "$a";
  for (int i = 0; i < 11000; i++)
    bomb += "*~"; // each adds 97 copies, well past the 1 MiB limit
  // Counts are the character less 29. A space (32) gives 3 more, so "0* " is four zeros; a double
  // quote (34) gives 5 more, so "ab*\"c" is a, six b and c, 8 bytes. 0x1d is 29 and would give 0,
  // which is refused. After three broken copies the wait ends with a final "+", hence "---+".
  struct Case {
    std::string stub;
    int len;
    std::string body;
    std::string sent;
    std::string printed;
  } cases[] = {
      {frame("OK"), 2, "OK", "+", ""},
      {"junk" + frame("S05"), 3, "S05", "+", ""},
      // Run lengths: a space repeats the byte before the "*" three more times.
      {frame(std::string("0* ")), 4, "0000", "+", ""},
      {frame("ab*\"c"), 8, "abbbbbbc", "+", ""},
      // A count below 30, or nothing before the "*", is a broken frame.
      {frame("*x") + frame("*x") + frame("*x"), -1, "", "---+",
       "Invalid run length encoding: \nInvalid run length encoding: \nInvalid run length "
       "encoding: \nIgnoring packet error, continuing...\n"},
      {frame("a*\x1d") + frame("OK"), 2, "OK", "-+", "Invalid run length encoding: a\n"},
      // Bad checksums ask for the packet again; three end the wait.
      {"$OK#00" + frame("OK"), 2, "OK", "-+", ""},
      {"$OK#00$OK#00$OK#00", -1, "", "---+", "Ignoring packet error, continuing...\n"},
      // A new start inside a frame drops the old one.
      {"$O$junk" + frame("OK"), 2, "OK", "-+", ""},
      // A body without bound is cut and handled as broken.
      {bomb + frame("OK"), 2, "OK", "-+", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.body);
    stub_sends(c.stub);
    // A length no row expects, so that a call that throws can't pass for a result.
    int len = -9;
    std::string body = receive(&len);
    EXPECT_EQ(len, c.len);
    // With -1 there is no packet, and the shared buffer holds whatever the broken copies left.
    if (c.len >= 0) {
      EXPECT_EQ(body, c.body);
    }
    EXPECT_EQ(debugger_sent(), c.sent);
    EXPECT_EQ(take(kvt_stdout), c.printed);
    // The buffer is shared and grows with the body, so the row with the unbounded body shows that
    // its growth stops.
    EXPECT_LE(get_remote_state()->buffer_size, MAX_FRAME_BODY + 1);
  }
}

TEST_F(Remote, NotificationsAckModesAndLostLines) {
  remote_notification_handler = record_notification;
  notifications.clear();
  int len;
  // Two frames come in but a single "+" goes out: the reply is acknowledged and the notification
  // is not.
  stub_sends(frame("Stop:T05", '%') + frame("OK"));
  EXPECT_EQ(receive(&len), "OK");
  EXPECT_EQ(notifications, std::vector<std::string>{"Stop:T05"});
  EXPECT_EQ(debugger_sent(), "+");

  // Expecting a notification: one is handled and -1 returned; with nothing
  // waiting, -1 at once.
  stub_sends(frame("Stop:T06", '%'));
  receive(&len, true);
  EXPECT_EQ(len, -1);
  EXPECT_EQ(notifications.back(), "Stop:T06");
  // Both calls give -1, so the length can't tell "handled one" from "nothing there"; only the
  // recorded list does.
  receive(&len, true);
  EXPECT_EQ(len, -1);
  EXPECT_EQ(debugger_sent(), "");

  // No-ack mode takes a wrong checksum and answers nothing.
  get_remote_state()->ack_disabled = 1;
  // The right sum for "OK" is 0x4f + 0x4b = 0x9a. With acknowledgements on, the same bytes would
  // be answered with "-".
  stub_sends("$OK#00");
  EXPECT_EQ(receive(&len), "OK");
  EXPECT_EQ(debugger_sent(), "");
  get_remote_state()->ack_disabled = 0;

  // A checksum that is not hexadecimal is an error.
  stub_sends("$g#zz");
  // 122 is the character code of "z" in decimal.
  EXPECT_EQ(receive(&len), "error: Reply contains invalid hex digit 122");

  // End of file in the middle of a frame loses the connection.
  stub_sends("$ab");
  // Closes the peer's sending side only: the queued "$ab" is still read first, then end of file.
  // The peer can send nothing afterwards, so this has to stay the last exchange of the test.
  shutdown(peer, SHUT_WR);
  EXPECT_EQ(receive(&len), "error: Remote connection closed");
}

TEST_F(Remote, EscapesAndHexHelpers) {
  // "#", "$" and "}" have to be escaped, as "}" and the byte xor 0x20: 0x23 becomes 0x03, 0x24
  // becomes 0x04 and 0x7d becomes 0x5d, which is "]". "A" passes as it is, so four bytes become 2
  // + 2 + 2 + 1 = 7.
  const unsigned char in[] = {0x23, 0x24, 0x7d, 0x41};
  unsigned char out[16];
  int consumed;
  EXPECT_EQ(remote_escape_output(in, 4, out, &consumed, 16), 7);
  EXPECT_EQ(consumed, 4);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(out), 7), "}\x03}\x04}]A");
  // With room for five, two pairs take four and the third does not fit in the one byte left. A
  // pair is never split; CONSUMED tells the caller where to go on.
  EXPECT_EQ(remote_escape_output(in, 4, out, &consumed, 5), 4);
  EXPECT_EQ(consumed, 2);

  unsigned char back[16];
  // Reads back the two pairs that the limited call above left in OUT.
  EXPECT_EQ(remote_unescape_input(out, 4, back, 16), 2);
  EXPECT_EQ(back[0], 0x23);
  EXPECT_EQ(back[1], 0x24);
  // Output limit: a warning and what fitted.
  const unsigned char plain[] = "abcdef";
  EXPECT_EQ(remote_unescape_input(plain, 6, back, 3), 3);
  EXPECT_NE(take(kvt_stderr).find("Received too much data from remote target; ignoring overflow."),
            std::string::npos);
  const unsigned char trailing[] = "ab}";
  kvt_exception e =
      kvt_catch(console, mask_all, [&] { remote_unescape_input(trailing, 3, back, 16); });
  EXPECT_STREQ(e.message, "Unmatched escape character in target response.");

  char hex[32];
  // Zero still takes one digit.
  EXPECT_EQ(hexnumlen(0), 1);
  EXPECT_EQ(hexnumlen(0x1a2b), 4);
  EXPECT_EQ(hexnumstr(hex, 0x1a2b), 4);
  EXPECT_STREQ(hex, "1a2b");
  // A fixed width keeps the low digits and drops the high ones.
  EXPECT_EQ(hexnumnstr(hex, 0x1a2b, 2), 2);
  EXPECT_STREQ(hex, "2b");
  // A count of 0 means up to the terminating NUL. The result counts input bytes, not digits.
  EXPECT_EQ(bin2hex(reinterpret_cast<const unsigned char *>("hi"), hex, 0), 2);
  EXPECT_STREQ(hex, "6869");
  unsigned char bin[4];
  // The odd digit at the end makes no byte and is dropped.
  EXPECT_EQ(hex2bin("6869A", bin, 4), 2);
  EXPECT_EQ(bin[1], 'i');
  ULONGEST v;
  // Takes hex digits of either case up to the first other character and returns a pointer to that
  // character.
  EXPECT_STREQ(unpack_varlen_hex("fF0;x", &v), ";x");
  EXPECT_EQ(v, 0xff0u);
  EXPECT_EQ(stubhex('g'), -1);
  EXPECT_EQ(fromhex('B'), 11);
  int byte;
  EXPECT_STREQ(unpack_byte("7fzz", &byte), "zz");
  EXPECT_EQ(byte, 0x7f);
  // One bad digit spoils the whole number; the part before it is not returned.
  EXPECT_EQ(stub_unpack_int("1g", 2), -1);

  // 68 69 0a is "hi" and a newline; the closing 00 adds no text.
  remote_console_output("68690a00");
  EXPECT_EQ(take(kvt_stderr), "hi\n");
}

TEST_F(Remote, ReplyClassesAndPacketSupport) {
  // An error is "E" with exactly two hex digits, or "E." and a text. One digit, three digits or
  // other letters make an ordinary reply, so "E012" counts as OK.
  struct Case {
    const char *reply;
    packet_result result;
  } cases[] = {
      {"", PACKET_UNKNOWN}, {"E01", PACKET_ERROR}, {"E.text", PACKET_ERROR},
      {"E1", PACKET_OK},    {"Exyz", PACKET_OK},   {"E012", PACKET_OK},
      {"OK", PACKET_OK},
  };
  for (const Case &c : cases)
    EXPECT_EQ(packet_check_result(c.reply), c.result) << c.reply;

  // The first answer settles an unknown packet: "OK" enables it here, an empty reply disables
  // qSymbol below. An empty reply after it was enabled contradicts the stub's earlier answer and
  // is an error.
  packet_config *p = &remote_protocol_packets[PACKET_vCont];
  EXPECT_EQ(p->support, PACKET_SUPPORT_UNKNOWN);
  EXPECT_EQ(packet_ok("OK", p), PACKET_OK);
  EXPECT_EQ(p->support, PACKET_ENABLE);
  kvt_exception e = kvt_catch(console, mask_all, [&] { packet_ok("", p); });
  EXPECT_STREQ(e.message, "Protocol error: vCont (verbose-resume) conflicting enabled responses.");

  packet_config *q = &remote_protocol_packets[PACKET_qSymbol];
  EXPECT_EQ(packet_ok("", q), PACKET_UNKNOWN);
  EXPECT_EQ(q->support, PACKET_DISABLE);

  run("set remote noack-packet on");
  packet_config *n = &remote_protocol_packets[PACKET_QStartNoAckMode];
  EXPECT_EQ(n->support, PACKET_ENABLE);
  // The same empty reply gives another message here, because the user and not an earlier answer
  // enabled the packet.
  e = kvt_catch(console, mask_all, [&] { packet_ok("", n); });
  EXPECT_STREQ(e.message, "Enabled packet QStartNoAckMode (noack) not recognized by stub");
  // remote_reset_features leaves a forced setting alone, so SetUp would not undo this one for
  // later tests.
  run("set remote noack-packet auto");

  run("set remote Z-packet off");
  // One command sets the whole range, which counts on the five enumerators following one another.
  for (int i = PACKET_Z0; i <= PACKET_Z4; i++)
    EXPECT_EQ(remote_protocol_packets[i].support, PACKET_DISABLE);
  run("set remote Z-packet auto");
  EXPECT_EQ(run("show remote X-packet"),
            "Support for the `X' packet is auto-detected, currently unknown.\n");
}

TEST_F(Remote, CapabilityNegotiation) {
  struct Case {
    bool extended;
    std::string reply;
    std::string request;
    long packet_size;
    std::vector<std::string> warnings;
  } cases[] = {
      {false, "PacketSize=3fff;qXfer:features:read+;QStartNoAckMode+;multiprocess-",
       "qSupported:qRelocInsn+", 0x3fff, {}},
      {true, "PacketSize=8000", "qSupported:multiprocess+;qRelocInsn+", 16384,
       {"limiting remote suggested packet size (32768 bytes) to 16384"}},
      {false, "PacketSize", "qSupported:qRelocInsn+", 0,
       {"unrecognized item \"PacketSize\" in \"qSupported\" response"}},
      {false, "PacketSize+", "qSupported:qRelocInsn+", 0,
       {"Remote target reported \"PacketSize\" without a size."}},
      {false, "PacketSize=12x", "qSupported:qRelocInsn+", 0,
       {"Remote target reported \"PacketSize\" with a bad size: \"12x\"."}},
      {false, "a+;;b+", "qSupported:qRelocInsn+", 0, {"empty item in \"qSupported\" response"}},
      {false, "QPassSignals=1", "qSupported:qRelocInsn+", 0,
       {"Remote qSupported response supplied an unexpected value for \"QPassSignals\"."}},
      {false, "E01", "qSupported:qRelocInsn+", 0, {"Remote failure reply: E01"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.reply);
    // Sizes and support learned from one row would otherwise carry over into the next.
    remote_reset_features();
    get_remote_state()->extended_mode = c.extended;
    // The "+" acknowledges the request and the frame answers it. The debugger acknowledges that in
    // turn, which is the "+" after the request in the expectation below.
    stub_sends("+" + frame(c.reply));
    negotiate_remote_features();
    EXPECT_EQ(debugger_sent(), frame(c.request) + "+");
    EXPECT_EQ(get_remote_state()->announced_packet_size, c.packet_size);
    std::string err = take(kvt_stderr);
    for (const std::string &w : c.warnings)
      EXPECT_NE(err.find("warning: " + w), std::string::npos) << err;
    // Rows with warnings look for each text among the output; a row without any demands that
    // nothing at all was printed.
    if (c.warnings.empty()) {
      EXPECT_EQ(err, "");
    }
  }
  get_remote_state()->extended_mode = 0;

  // The first reply of the table: the stated packets, the rest off.
  remote_reset_features();
  stub_sends("+" + frame(cases[0].reply));
  negotiate_remote_features();
  debugger_sent();
  remote_state *rs = get_remote_state();
  EXPECT_EQ(remote_protocol_packets[PACKET_qXfer_features].support, PACKET_ENABLE);
  EXPECT_EQ(remote_protocol_packets[PACKET_QStartNoAckMode].support, PACKET_ENABLE);
  // The reply does not mention this packet, and silence turns it off. vCont below is not settled
  // by this exchange and stays unknown.
  EXPECT_EQ(remote_protocol_packets[PACKET_qXfer_auxv].support, PACKET_DISABLE);
  EXPECT_EQ(remote_protocol_packets[PACKET_qSupported].support, PACKET_ENABLE);
  EXPECT_EQ(remote_protocol_packets[PACKET_vCont].support, PACKET_SUPPORT_UNKNOWN);
  EXPECT_EQ(rs->multi_process_supported, 0);
  EXPECT_GE(rs->buffer_size, 0x3fff);
  EXPECT_EQ(get_remote_packet_size(), 0x3fff);

  // A packet the user forced keeps the user's choice.
  run("set remote read-aux-vector-packet on");
  remote_reset_features();
  stub_sends("+" + frame("qXfer:auxv:read-"));
  negotiate_remote_features();
  debugger_sent();
  EXPECT_EQ(remote_protocol_packets[PACKET_qXfer_auxv].support, PACKET_ENABLE);
  run("set remote read-aux-vector-packet auto");
}

TEST_F(Remote, PacketSizes) {
  // ARM's register block is 168 bytes: the default packet of 399.
  EXPECT_EQ(get_remote_arch_state()->g_packet_size, 168);
  EXPECT_EQ(get_remote_packet_size(), 399);
  // The size is twice the register bytes plus 32, but at least 399: 183 gives 398 and is raised,
  // 184 gives 400, 200 gives 432.
  EXPECT_EQ(remote_default_packet_size(183), 399);
  EXPECT_EQ(remote_default_packet_size(184), 400);
  EXPECT_EQ(remote_default_packet_size(200), 432);

  EXPECT_EQ(get_memory_write_packet_size(), 399);
  EXPECT_EQ(run("show remote memory-write-packet-size"),
            "The memory-write-packet-size is 0. Packets are limited to 399 bytes.\n");
  // Too small a size is raised to 20. One too large is held to the packet size while the setting
  // is a limit, and to 16384 once it is fixed, though the question names the 100000 asked for.
  run("set remote memory-write-packet-size 10");
  EXPECT_EQ(get_memory_write_packet_size(), 20);
  run("set remote memory-write-packet-size 100000");
  EXPECT_EQ(get_memory_write_packet_size(), 399);
  EXPECT_EQ(run("set remote memory-write-packet-size fixed"),
            "The target may not be able to correctly handle a memory-write-packet-size\nof "
            "100000 bytes. Change the packet size? (y or n) [answered Y; input not from "
            "terminal]\n");
  EXPECT_EQ(get_memory_write_packet_size(), 16384);
  // Refusing the question keeps the old setting.
  run("set remote memory-write-packet-size limit");
  // In the automatic mode the question answers itself with "Y", as seen above, so the refusing
  // hook needs interactive mode on. Both are undone before the next "fixed", which has to be
  // accepted.
  run("set interactive-mode on");
  deprecated_query_hook = [](const char *, va_list) { return 0; };
  EXPECT_EQ(run("set remote memory-write-packet-size fixed"), "error: Packet size not changed.");
  deprecated_query_hook = nullptr;
  run("set interactive-mode auto");
  EXPECT_EQ(memory_write_packet_config.fixed_p, 0);
  run("set remote memory-write-packet-size fixed");
  run("set remote memory-write-packet-size 0");
  EXPECT_EQ(run("show remote memory-write-packet-size"),
            "The memory-write-packet-size is 0. Packets are fixed at 16384 bytes.\n");
  EXPECT_EQ(run("set remote memory-write-packet-size x"),
            "error: Invalid memory-write-packet-size (bad syntax).");
  EXPECT_EQ(run("set remote memory-write-packet-size"),
            "error: Argument required (integer, `fixed' or `limited').");
  run("set remote memory-write-packet-size limit");
  // A short "g" reply limits memory packets when the stub gave no size.
  get_remote_arch_state()->reported_register_packet_size = 100;
  EXPECT_EQ(get_memory_write_packet_size(), 100);
  get_remote_arch_state()->reported_register_packet_size = 0;
}

} // namespace

// ---- Exchanges with the scripted stub, over a pipe and over TCP ----

namespace {

enum class Transport { pipe, tcp };

// Here the peer is a separate process that follows a script, so it can react to what it receives.
// Each test runs once for each transport.
class RemoteStub : public CpShell, public ::testing::WithParamInterface<Transport> {
protected:
  // Relative to the working directory; started from elsewhere, the tests are skipped and do not
  // fail.
  std::string stub = "../tools/fakestub/fakestub.py";
  // Tests run in parallel processes: their files are their own.
  std::string dir = testing::TempDir() + "kvt-stub-" + std::to_string(getpid()) + "-";
  FILE *tcp_stub = nullptr;

  void SetUp() override {
    CpShell::SetUp();
    if (access(stub.c_str(), R_OK) != 0 || system("python3 -c '' 2>/dev/null") != 0)
      GTEST_SKIP() << "no fake stub or no python3";
    remote_state *rs = get_remote_state();
    rs->ack_disabled = 0;
    rs->extended_mode = 0;
    remote_reset_features();
    remote_forget_lost_line();
    // No exchange here waits out a time-out; a long one keeps a stub that
    // starts slowly on a loaded machine from looking silent.
    remote_timeout = 10;
  }
  // Starts the stub on SCRIPT and makes it the remote line.
  bool connect(const std::string &script) {
    // DIR is a prefix for file names and not a directory: it ends in "-" and the name is appended
    // directly.
    std::string script_file = dir + "script.txt";
    FILE *f = fopen(script_file.c_str(), "w");
    fputs(script.c_str(), f);
    fclose(f);
    std::string err = dir + "err.txt";
    unlink(err.c_str());
    std::string command = "python3 " + stub;
    if (GetParam() == Transport::pipe) {
      remote_desc = serial_open(("| " + command + " " + script_file + " 2>" + err).c_str());
    } else {
      tcp_stub = popen((command + " --tcp " + script_file + " 2>" + err).c_str(), "r");
      // The stub names its port on standard output. Reading that line waits until the stub has got
      // so far, and lets parallel tests each have a port of their own.
      int port = 0;
      if (tcp_stub == nullptr || fscanf(tcp_stub, "port %d", &port) != 1)
        return false;
      remote_desc = serial_open(("tcp:127.0.0.1:" + std::to_string(port)).c_str());
    }
    return remote_desc != nullptr;
  }
  // Closes the line and returns what the stub complained of.
  std::string finish() {
    // The line is closed first, because pclose waits for the stub to exit and the stub may still
    // be reading from it. Tests call this for the complaints and TearDown calls it again; the
    // cleared pointers and removed files make the second call harmless.
    if (remote_desc != nullptr)
      serial_close(remote_desc);
    remote_desc = nullptr;
    if (tcp_stub != nullptr)
      pclose(tcp_stub);
    tcp_stub = nullptr;
    std::string err = dir + "err.txt";
    FILE *f = fopen(err.c_str(), "r");
    std::string r;
    if (f != nullptr) {
      int c;
      while ((c = fgetc(f)) != EOF)
        r += static_cast<char>(c);
      fclose(f);
      unlink(err.c_str());
    }
    unlink((dir + "script.txt").c_str());
    return r;
  }
  void TearDown() override {
    finish();
    remote_notification_handler = nullptr;
    remote_timeout = 2;
  }
  template <typename F> std::string error_in(F &&body) {
    // Gives the bare message, without the "error: " that error_of and receive put in front; empty
    // when nothing was thrown.
    kvt_exception e = kvt_catch(console, mask_all, body);
    return e.reason < 0 ? e.message : "";
  }
};

TEST_P(RemoteStub, UnacknowledgedPacketIsSentFourTimes) {
  ASSERT_TRUE(connect("expect g nak\nexpect g nak\nexpect g nak\nexpect g nak\n"));
  EXPECT_EQ(putpkt("g"), 0);
  EXPECT_EQ(finish(), "");
}

TEST_P(RemoteStub, NotificationWhileAwaitingTheAckStartsTheCountAgain) {
  remote_notification_handler = record_notification;
  notifications.clear();
  // The fourth sending gets no answer of its own; its "-" comes raw after the notification. Three
  // further sendings follow, seven in all.
  ASSERT_TRUE(connect("expect g nak\nexpect g nak\nexpect g nak\nexpect g none\n"
                      "notify Stop:T05\nraw -\nexpect g nak\nexpect g nak\nexpect g ack\n"));
  EXPECT_EQ(putpkt("g"), 1);
  EXPECT_EQ(notifications, std::vector<std::string>{"Stop:T05"});
  EXPECT_EQ(finish(), "");
}

TEST_P(RemoteStub, ThreeBadCopiesEndTheWait) {
  ASSERT_TRUE(connect("badsum OK\nreadack -\nbadsum OK\nreadack -\nbadsum OK\nreadack -\n"
                      "readack +\n"));
  remote_state *rs = get_remote_state();
  EXPECT_EQ(getpkt_sane(&rs->buffer, &rs->buffer_size, 0), -1);
  EXPECT_EQ(take(kvt_stdout), "Ignoring packet error, continuing...\n");
  EXPECT_EQ(finish(), "");
}

TEST_P(RemoteStub, NegotiationAndConsoleOutput) {
  // The space that ends "reply 0* " is the run count (32 - 29 = 3) and must not be trimmed, or
  // "0000" is not what arrives. Negotiation only records that QStartNoAckMode is supported, so the
  // later replies are still acknowledged.
  ASSERT_TRUE(connect("expect qSupported:qRelocInsn+\nreply PacketSize=3fff;QStartNoAckMode+\n"
                      "readack +\nreply O6869\nreadack +\nreply 0* \nreadack +\n"));
  negotiate_remote_features();
  EXPECT_EQ(get_remote_state()->announced_packet_size, 0x3fff);
  EXPECT_EQ(remote_protocol_packets[PACKET_QStartNoAckMode].support, PACKET_ENABLE);
  remote_state *rs = get_remote_state();
  remote_get_noisy_reply(&rs->buffer, &rs->buffer_size);
  EXPECT_STREQ(rs->buffer, "0000");
  EXPECT_EQ(take(kvt_stderr), "hi");
  EXPECT_EQ(finish(), "");
}

TEST_P(RemoteStub, NoAckModeTakesABadChecksum) {
  // Has to agree with the "noack" that opens the script, as both ends must be in the same mode.
  get_remote_state()->ack_disabled = 1;
  ASSERT_TRUE(connect("noack\nbadsum OK\nexpect c\n"));
  remote_state *rs = get_remote_state();
  EXPECT_EQ(getpkt_sane(&rs->buffer, &rs->buffer_size, 0), 2);
  EXPECT_STREQ(rs->buffer, "OK");
  EXPECT_EQ(putpkt("c"), 0);
  EXPECT_EQ(finish(), "");
}

TEST_P(RemoteStub, EndOfFileInTheMiddleOfAFrame) {
  ASSERT_TRUE(connect("raw $ab\nclose\n"));
  remote_state *rs = get_remote_state();
  EXPECT_EQ(error_in([&] { getpkt_sane(&rs->buffer, &rs->buffer_size, 0); }),
            "Remote connection closed");
  EXPECT_EQ(finish(), "");
}

INSTANTIATE_TEST_SUITE_P(Lines, RemoteStub, ::testing::Values(Transport::pipe, Transport::tcp),
                         [](const ::testing::TestParamInfo<Transport> &info) {
                           return info.param == Transport::pipe ? "Pipe" : "Tcp";
                         });

} // namespace

namespace {

TEST_F(Remote, DebugTraceOfTheExchange) {
  remote_debug = 1;
  // In the row "$O$x" the second "$" ends the old frame, and the "x" after it is skipped as junk;
  // were it the start of a body, the next "$" would bring a second "Saw new packet start" line.
  struct Case {
    std::string stub;
    bool send; // putpkt("g") rather than a receive
    std::string trace;
  } cases[] = {
      {"+", true, "Sending packet: $g#67...Ack\n"},
      {"-+", true, "Sending packet: $g#67...Nak\nSending packet: $g#67...Ack\n"},
      {frame("OK") + "+", true, "Sending packet: $g#67...Packet instead of Ack, ignoring it\nAck\n"},
      // The newline that ends the junk goes to standard output.
      {"x+", true, "Sending packet: $g#67...putpkt: Junk: xAck\n"},
      {frame("OK"), false, "Packet received: OK\n"},
      {"$OK#00" + frame("OK"), false,
       "Bad checksum, sentsum=0x0, csum=0x9a, buf=OK\nPacket received: OK\n"},
      {"$O$x" + frame("OK"), false, "Saw new packet start in middle of old one\nPacket received: OK\n"},
      {frame("T05", '%') + frame("OK"), false,
       "  Notification received: T05\nPacket received: OK\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.trace);
    stub_sends(c.stub);
    int len;
    if (c.send)
      putpkt("g");
    else
      receive(&len);
    debugger_sent();
    EXPECT_EQ(take(kvt_stderr), c.trace);
    // Drops the newline that the junk row prints there.
    take(kvt_stdout);
  }
  remote_debug = 0;
}

TEST_F(Remote, NoisyReplies) {
  // After "E1" comes the field in hex, so "1a" names field 10 and "10" names none; after "E2"
  // comes a hex error number. In the last row the debugger answers the relocation request with a
  // packet of its own, so the stub's "+" has to stand before the final "OK".
  struct Case {
    std::string stub;
    std::string result; // the reply returned, or the error
    std::string sent;
  } cases[] = {
      {frame("O6869") + frame("OK"), "OK", "++"},
      {frame("E10"), "error: remote: error in outgoing packet.", "+"},
      {frame("E1a"), "error: remote: error in outgoing packet at field #10.", "+"},
      {frame("E2beef"), "error: trace API error 0xbeef.", "+"},
      {frame("E05"), "error: Target returns error code '05'.", "+"},
      {frame("qRelocInsn:100"), "error: invalid qRelocInsn packet: qRelocInsn:100", "+"},
      // No relocation method on this architecture: a warning and E01.
      {frame("qRelocInsn:100;200") + "+" + frame("OK"), "OK", "+" + frame("E01") + "+"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.stub);
    stub_sends(c.stub);
    remote_state *rs = get_remote_state();
    std::string result = error_of([&] { remote_get_noisy_reply(&rs->buffer, &rs->buffer_size); });
    if (result.empty())
      result = rs->buffer;
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(debugger_sent(), c.sent);
  }
  // Read once after the loop, so it holds the output of all the rows: "hi" comes from the first
  // and the warning from the last.
  std::string err = take(kvt_stderr);
  EXPECT_NE(err.find("hi"), std::string::npos);
  EXPECT_NE(err.find("warning: relocating instruction: "), std::string::npos);
}

TEST_F(Remote, WatchdogEndsAWaitForever) {
  // Nothing is queued and the last argument of getpkt asks to wait without end, so only the
  // watchdog can bring the call back.
  watchdog = 1;
  remote_state *rs = get_remote_state();
  EXPECT_EQ(error_of([&] { getpkt(&rs->buffer, &rs->buffer_size, 1); }),
            "error: Watchdog timeout has expired.  Target detached.");
  watchdog = 0;
}

TEST_F(Remote, AsynchronousLineCallsItsHandlerUntilTheBufferIsEmpty) {
  // Static because the handler is a lambda without captures and can reach nothing local. They keep
  // their values if the test is repeated in one process, hence the clearing below.
  static int calls;
  static std::string got;
  calls = 0;
  got.clear();
  serial_async(
      pair[0],
      [](serial *scb, void *) {
        calls++;
        // Takes a single character a call, although all ten arrive in one write. The handler has
        // to be called again for characters already buffered, or the text stops short.
        int c = serial_readchar(scb, 0);
        if (c >= 0)
          got += static_cast<char>(c);
      },
      nullptr);
  stub_sends("0123456789");
  // The bound ends the loop if characters go missing while events still come.
  for (int i = 0; i < 100 && got.size() < 10; i++)
    kvt_do_one_event();
  // Takes the handler off before TearDown closes the line.
  serial_async(pair[0], nullptr, nullptr);
  EXPECT_EQ(got, "0123456789");
  EXPECT_EQ(calls, 10);
}

} // namespace
