// Unit tests of serial lines: kinds chosen by name, sharing, the session
// log, pipes to child processes, loopback TCP and a pseudo-terminal.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "cp_test_shell.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/event-loop.h"
#include "kvt/exceptions.h"
#include "kvt/init.h"
#include "kvt/remote/serial.h"
#include "kvt/top.h"
#include "kvt/ui-file.h"

namespace {

// The shell comes up as for the C++ tests: a batch session collecting its
// streams in memory.
class Serial : public CpShell {
protected:
  // Opens NAME, turning an error thrown by the kind into its message.
  static serial *open_line(const char *name, std::string *message = nullptr) {
    // Stays null when the open throws, because the assignment inside the lambda is then never
    // reached. A null result therefore covers both a thrown error and an open that returned null;
    // the message and errno tell the two apart.
    serial *scb = nullptr;
    kvt_exception e = kvt_catch(console, mask_all, [&] { scb = serial_open(name); });
    // A completed call has reason 0, so the message is emptied instead of keeping the text of an
    // earlier open.
    if (message != nullptr)
      *message = e.reason < 0 ? e.message : "";
    return scb;
  }
  // Returns the whole file as a string, and an empty string when it cannot be opened, so a missing
  // log shows up as a failed comparison.
  static std::string slurp(const std::string &path) {
    FILE *f = fopen(path.c_str(), "r");
    std::string r;
    if (f == nullptr)
      return r;
    // An int, not a char, so that EOF stays distinct from a byte of value 0xff.
    int c;
    while ((c = fgetc(f)) != EOF)
      r += static_cast<char>(c);
    fclose(f);
    return r;
  }
};

// A loopback listener on a port of the kernel's choosing.
struct Listener {
  int fd = -1;
  int port = 0;
  // Binding to port 0, left by the zeroed address, makes the kernel pick a free port; getsockname
  // then reads back which one. Connections complete against the listen queue, so a test can open
  // its line first and accept afterwards in the same thread.
  Listener() {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    listen(fd, 1);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    port = ntohs(a.sin_port);
  }
  // Closing ends the listening, which the refused-connection test uses to get a port nobody
  // answers on.
  ~Listener() {
    if (fd >= 0)
      close(fd);
  }
};

TEST_F(Serial, NamesChooseTheKindAndAnOpenNameIsShared) {
  // The two blanks after the bar are kept in the line's name, and the second open must spell them
  // the same way to find the line.
  serial *p = open_line("|  cat");
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p->ops->name, "pipe");
  EXPECT_STREQ(p->name, "|  cat");
  EXPECT_NE(p->error_fd, -1);
  serial *again = open_line("|  cat");
  EXPECT_EQ(again, p);
  EXPECT_EQ(p->reference_count, 2);
  // With two references, a close only lowers the count from 2 to 1. The line stays open and can
  // still be found by its descriptor until the second close.
  serial_close(again);
  EXPECT_EQ(p->reference_count, 1);
  EXPECT_EQ(serial_for_fd(p->fd), p);
  serial_close(p);

  EXPECT_EQ(open_line("lpt1"), nullptr);
  EXPECT_EQ(open_line("pc"), nullptr);
  std::string message;
  EXPECT_EQ(open_line("tcp:localhost", &message), nullptr);
  EXPECT_EQ(message, "net_open: No colon in host name!");
  // Cleared first, so that the ENOENT seen afterwards can only come from this open.
  errno = 0;
  EXPECT_EQ(open_line("/nonexistent/tty"), nullptr);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_STREQ(serial_interface_lookup("hardwire")->name, "hardwire");
  EXPECT_EQ(serial_interface_lookup("terminal"), nullptr);
}

TEST_F(Serial, SessionLogInEachBase) {
  std::string log = testing::TempDir() + "kvt-serial-log.txt";
  struct Case {
    const char *base;
    const char *expect;
  } cases[] = {
      {"hex", "\nw  24 23 03\nr  24 23 03 <Timeout: 0 seconds>\nc show\nEnd of log\n"},
      {"octal", "\nw  044 043 003\nr  044 043 003 <Timeout: 0 seconds>\nc show\nEnd of log\n"},
      {"ascii", "\nw $#\\x03\nr $#\\x03<Timeout: 0 seconds>\nc show\nEnd of log\n"},
  };
  // Traced for hex: the bytes '$', '#' and 3 are logged as 24 23 03, once behind "w" when written
  // and once behind "r" when cat echoes them. The read that times out and the "show" command add
  // the rest of the text.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.base);
    // The log settings come before the open, because the log is started as part of opening the
    // line.
    run(("set remotelogfile " + log).c_str());
    run((std::string("set remotelogbase ") + c.base).c_str());
    serial *p = open_line("| cat");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(serial_write(p, "$#\003", 3), 0);
    for (int i = 0; i < 3; i++)
      EXPECT_EQ(serial_readchar(p, 5), "$#\003"[i]);
    // cat has nothing more to echo, so a time-out of 0 ends the read at once and leaves the
    // "<Timeout: 0 seconds>" mark in the log.
    EXPECT_EQ(serial_readchar(p, 0), SERIAL_RC_TIMEOUT);
    serial_log_command("show");
    // The close writes the "End of log" trailer, so the file is compared only after it.
    serial_close(p);
    EXPECT_EQ(slurp(log), c.expect);
    run("set remotelogfile");
  }
  unlink(log.c_str());
}

TEST_F(Serial, ClosingAnySharedLineEndsTheLog) {
  std::string log = testing::TempDir() + "kvt-serial-log2.txt";
  run(("set remotelogfile " + log).c_str());
  run("set remotelogbase ascii");
  serial *p = open_line("| cat");
  ASSERT_NE(p, nullptr);
  // Releasing a wrapped descriptor (as error printing does with standard
  // output) keeps the log going.
  serial *wrapped = serial_fdopen(1);
  ASSERT_NE(wrapped, nullptr);
  serial_un_fdopen(wrapped);
  serial_write(p, "w", 1);
  // Opens the same name, so q is p with a count of 2. Closing it leaves p usable but ends the log:
  // the "w" written before is recorded, the "x" written after is not.
  serial *q = open_line("| cat");
  serial_close(q);
  EXPECT_EQ(p->reference_count, 1);
  serial_write(p, "x", 1);
  serial_close(p);
  EXPECT_EQ(slurp(log), "\nw w\nEnd of log\n");
  run("set remotelogfile");
  unlink(log.c_str());
}

// A log file that cannot be made fails the open and leaves no line open
// (a later open of the name starts a new one); the setting given no name
// records nothing and opens as without a log.
TEST_F(Serial, LogNamesThatRecordNothing) {
  run("set remotelogfile /nonexistent-dir/kvt-log.txt");
  std::string message;
  EXPECT_EQ(open_line("| cat", &message), nullptr);
  EXPECT_EQ(message, "/nonexistent-dir/kvt-log.txt: No such file or directory.");
  run("set remotelogfile");
  serial *p = open_line("| cat", &message);
  ASSERT_NE(p, nullptr) << message;
  EXPECT_EQ(p->reference_count, 1);
  ASSERT_EQ(serial_write(p, "z", 1), 0);
  EXPECT_EQ(serial_readchar(p, 5), 'z');
  serial_close(p);
}

TEST_F(Serial, EndOfFileSticksAndErrorOutputIsForwardedByLines) {
  // The doubled backslash leaves \n for printf to turn into a newline. All output goes to the
  // child's error stream, so reading the line itself finds only end of file.
  serial *p = open_line("| printf 'a\\nb' >&2");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(serial_readchar(p, 5), SERIAL_RC_EOF);
  EXPECT_EQ(serial_readchar(p, 5), SERIAL_RC_EOF);
  // The end-of-file code is stored in the buffer count itself, which is how the second read gets
  // the same answer and why flushing the input reports -1.
  EXPECT_EQ(p->buffered_count, SERIAL_RC_EOF);
  EXPECT_EQ(serial_flush_input(p), -1);
  EXPECT_EQ(take(kvt_stderr), "a\nb");
  serial_close(p);

  // The command goes through a shell, so the open succeeds even though the program does not exist.
  // The failure appears as end of file plus the shell's complaint on the forwarded error stream.
  serial *missing = open_line("| /nonexistent/stub");
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(serial_readchar(missing, 5), SERIAL_RC_EOF);
  EXPECT_NE(take(kvt_stderr).find("/nonexistent/stub"), std::string::npos);
  serial_close(missing);
}

TEST_F(Serial, ClosingAPipeTerminatesAndReapsTheChild) {
  // With exec the shell is replaced by sleep, so the recorded process id is that of the sleeping
  // program and no grandchild is left behind.
  serial *p = open_line("| exec sleep 30");
  ASSERT_NE(p, nullptr);
  // The pipe kind keeps the child's process id in its state; it is copied out while the line is
  // still open.
  pid_t pid = *static_cast<pid_t *>(p->interface_state);
  auto start = std::chrono::steady_clock::now();
  serial_close(p);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // Signal 0 only asks whether the process exists. A child that had ended but was not waited for
  // would still be found, so ESRCH shows that it was reaped as well.
  EXPECT_EQ(kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

TEST_F(Serial, TcpToALoopbackListener) {
  Listener l;
  // A name that starts with the colon has no host part and connects to this machine.
  std::string name = ":" + std::to_string(l.port);
  serial *t = open_line(name.c_str());
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->ops->name, "tcp");
  int peer = accept(l.fd, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  int nodelay = 0;
  socklen_t len = sizeof nodelay;
  getsockopt(t->fd, IPPROTO_TCP, TCP_NODELAY, &nodelay, &len);
  EXPECT_NE(nodelay, 0);
  // A socket has no break condition, so the break travels as two bytes in the data stream.
  // MSG_WAITALL keeps recv from returning with only the first.
  serial_send_break(t);
  unsigned char got[2] = {};
  ASSERT_EQ(recv(peer, got, 2, MSG_WAITALL), 2);
  EXPECT_EQ(got[0], 0xff);
  EXPECT_EQ(got[1], 0xf3);
  // A read with time-out 0 on a silent socket returns at once.
  EXPECT_EQ(serial_readchar(t, 0), SERIAL_RC_TIMEOUT);
  ASSERT_EQ(send(peer, "ok", 2, 0), 2);
  EXPECT_EQ(serial_readchar(t, 5), 'o');
  // One read from the socket took both bytes: 'o' was returned and 'k' waits in the line's buffer
  // for the next call.
  EXPECT_EQ(t->buffered_count, 1);
  EXPECT_EQ(serial_readchar(t, 5), 'k');
  close(peer);
  EXPECT_EQ(serial_readchar(t, 5), SERIAL_RC_EOF);
  serial_close(t);

  // A "udp:" name makes a datagram socket, without the Nagle switch.
  serial *u = open_line(("udp:127.0.0.1:" + std::to_string(l.port)).c_str());
  ASSERT_NE(u, nullptr);
  int type = 0;
  len = sizeof type;
  getsockopt(u->fd, SOL_SOCKET, SO_TYPE, &type, &len);
  EXPECT_EQ(type, SOCK_DGRAM);
  // Opening the datagram line needed no datagram listener, since connecting such a socket only
  // fixes the peer address.
  serial_close(u);

  std::string full = "localhost:" + std::to_string(l.port);
  serial *t2 = open_line(full.c_str());
  ASSERT_NE(t2, nullptr);
  serial_close(t2);
}

TEST_F(Serial, RefusedConnectionsFailAtOnceOrAfterTheConnectTimeout) {
  // The listener lives only in the inner block, so the port number outlives it and connections to
  // it are refused.
  int port;
  {
    Listener l;
    port = l.port;
  }
  std::string name = "tcp:127.0.0.1:" + std::to_string(port);
  run("set tcp auto-retry off");
  errno = 0;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(open_line(name.c_str()), nullptr);
  EXPECT_EQ(errno, ECONNREFUSED);
  // Far below the connect timeout, with room for a loaded machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

  run("set tcp auto-retry on");
  // The retries now go on until the timeout runs out, so the result is ETIMEDOUT instead of the
  // ECONNREFUSED each attempt meets.
  run("set tcp connect-timeout 1");
  start = std::chrono::steady_clock::now();
  errno = 0;
  EXPECT_EQ(open_line(name.c_str()), nullptr);
  EXPECT_EQ(errno, ETIMEDOUT);
  auto waited = std::chrono::steady_clock::now() - start;
  // Polls of 200 ms up to the fifth, then of a second counting as five.
  EXPECT_GE(waited, std::chrono::milliseconds(1200));
  EXPECT_LT(waited, std::chrono::seconds(10));
  // Settings are shared by the whole process, so the timeout is put back for later tests.
  run("set tcp connect-timeout 15");
}

TEST_F(Serial, TerminalLineRawModeSpeedsAndTimeOut) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
    GTEST_SKIP() << "no pseudo-terminals";
  // Copied into a string at once, because ptsname may return a static buffer.
  std::string slave = ptsname(master);
  serial *h = open_line(slave.c_str());
  ASSERT_NE(h, nullptr);
  EXPECT_STREQ(h->ops->name, "hardwire");

  run("set remoteflow on");
  serial_raw(h);
  termios t;
  ASSERT_EQ(tcgetattr(h->fd, &t), 0);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_NE(t.c_cflag & CLOCAL, 0u);
  EXPECT_NE(t.c_cflag & CRTSCTS, 0u);
  // Changing the setting alone does not touch the terminal; serial_raw reads it, so it must be
  // called again before the flow-control flag is checked.
  run("set remoteflow off");
  serial_raw(h);
  ASSERT_EQ(tcgetattr(h->fd, &t), 0);
  EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);

  EXPECT_EQ(serial_setbaudrate(h, 9600), 0);
  ASSERT_EQ(tcgetattr(h->fd, &t), 0);
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
  struct Bad {
    int rate;
    const char *warning;
  } bad[] = {
      {9601, "warning: Invalid baud rate 9601.  Closest values are 9600 and 19200.\n"},
      {0, "warning: Invalid baud rate 0.  Minimum value is 50.\n"},
      {300000, "warning: Invalid baud rate 300000.  Maximum value is 230400.\n"},
  };
  // The three rates cover a value between two supported ones, one below the smallest and one above
  // the largest. Each is refused with -1 and EINVAL, and the warning names the nearest supported
  // rates.
  for (const Bad &b : bad) {
    errno = 0;
    EXPECT_EQ(serial_setbaudrate(h, b.rate), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_NE(take(kvt_stderr).find(b.warning), std::string::npos);
  }
  EXPECT_EQ(serial_setstopbits(h, SERIAL_2_STOPBITS), 0);
  ASSERT_EQ(tcgetattr(h->fd, &t), 0);
  EXPECT_NE(t.c_cflag & CSTOPB, 0u);
  EXPECT_EQ(serial_setstopbits(h, 7), 1);

  // A byte written to the master side arrives as input on the line. It can be read without a
  // newline because raw mode turned ICANON off.
  ASSERT_EQ(write(master, "z", 1), 1);
  EXPECT_EQ(serial_readchar(h, 2), 'z');
  // A silent terminal line waits the time-out plus one second.
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(serial_readchar(h, 1), SERIAL_RC_TIMEOUT);
  // The bound is a little under the two seconds expected for a time-out of 1, which leaves room
  // for timer rounding.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1900));

  // The saved state is a heap block that belongs to the caller; it can be set and printed
  // repeatedly and is released with xfree.
  serial_ttystate state = serial_get_tty_state(h);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(serial_set_tty_state(h, state), 0);
  serial_print_tty_state(h, state, kvt_stdout);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(take(kvt_stdout).rfind("c_iflag = 0x", 0), 0u);
  xfree(state);
  serial_close(h);
  close(master);
}

TEST_F(Serial, PipePairAndAsynchronousSwitch) {
  serial *pair[2];
  ASSERT_EQ(serial_pipe(pair), 0);
  EXPECT_STREQ(pair[0]->ops->name, "pipe");
  EXPECT_EQ(pair[0]->name, nullptr);
  ASSERT_EQ(serial_write(pair[1], "hello", 5), 0);
  // Only 'h' is returned; "ello" stays to be read, which is why the later read with time-out 0
  // still gets 'e'.
  EXPECT_EQ(serial_readchar(pair[0], 1), 'h');
  EXPECT_TRUE(serial_can_async_p(pair[0]));
  EXPECT_FALSE(serial_is_async_p(pair[0]));
  static int calls;
  auto handler = [](serial *, void *) { calls++; };
  serial_debug(pair[0], 1);
  serial_async(pair[0], handler, nullptr);
  serial_async(pair[0], handler, nullptr);
  EXPECT_TRUE(serial_is_async_p(pair[0]));
  std::string trace = take(kvt_stderr);
  EXPECT_NE(trace.find("[fd"), std::string::npos);
  // The first and last occurrence coincide, so setting a handler a second time did not trace
  // another switch.
  EXPECT_EQ(trace.find("->asynchronous]\n"), trace.rfind("->asynchronous]\n"));
  serial_async(pair[0], nullptr, nullptr);
  take(kvt_stderr);
  // The trace of bytes: each entry in brackets, the direction letter when
  // it changes.
  run("set remotelogbase ascii");
  serial_write(pair[0], "a\n", 2);
  EXPECT_EQ(serial_readchar(pair[0], 0), 'e');
  // The newline byte is shown escaped inside its own brackets, while the real line breaks come
  // before the direction letters "w" and "r".
  EXPECT_EQ(take(kvt_stderr), "[\nw a][\\n][\nr e]");
  serial_debug(pair[0], 0);
  serial_close(pair[0]);
  serial_close(pair[1]);
}

TEST_F(Serial, AQuitRequestCutsAWaitShort) {
  serial *pair[2];
  ASSERT_EQ(serial_pipe(pair), 0);
  // What the interrupt handler does: set the flag and wake the loop.
  std::thread interrupter([] {
    // The delay gives the main thread time to enter its wait, so that the wake-up has something to
    // interrupt.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    quit_flag = 1;
    kvt_wake_event_loop();
  });
  auto start = std::chrono::steady_clock::now();
  // Well short of the wait's own time-out, however loaded the machine.
  EXPECT_EQ(serial_readchar(pair[0], 60), SERIAL_RC_TIMEOUT);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  // The thread is joined before the flag is cleared; otherwise it could set the flag again and
  // disturb a later test.
  interrupter.join();
  quit_flag = 0;
  serial_close(pair[0]);
  serial_close(pair[1]);
}

} // namespace
