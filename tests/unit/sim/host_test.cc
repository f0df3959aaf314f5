// Host callbacks, semihosting services, the sim_ interface and the loader.
#include "tests/unit/sim/machine.h"

#include "sim/arm/testing.h"
#include "oxl/oxl.h"
#include "sim/common/sim_iface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace {

// The process id keeps test runs that share a temp directory apart, and `name` keeps tests within
// one process apart.
std::string TempPath(const std::string &name) {
  return std::string(::testing::TempDir()) + "sim_host_test_" + std::to_string(getpid()) + "_" + name;
}

// Each test works on its own copy of default_callback, so changes such as a new stat_layout or
// byte order stay out of the shared struct.
struct Callbacks : ::testing::Test {
  host_callback cb = default_callback;
  void SetUp() override { cb.init(&cb); }
  void TearDown() override { cb.shutdown(&cb); }
};

TEST_F(Callbacks, OpenGetsFdThreeAndStdStreamsSurvive) {
  std::string path = TempPath("open");
  int fd = cb.open(&cb, path.c_str(), TARGET_O_WRONLY | TARGET_O_CREAT | TARGET_O_TRUNC);
  // Descriptors 0 to 2 belong to the standard streams, so the first open gets 3.
  EXPECT_EQ(fd, 3);
  EXPECT_EQ(cb.write(&cb, fd, "abc", 3), 3);
  EXPECT_EQ(cb.close(&cb, fd), 0);
  // Closing the target's descriptor 1 reports success but must leave the host's descriptor 1
  // alone, since the test runner prints its results there.
  EXPECT_EQ(cb.close(&cb, 1), 0);
  EXPECT_NE(fcntl(1, F_GETFD), -1); // the host's standard output is still open
  std::remove(path.c_str());
}

TEST_F(Callbacks, InvalidDescriptors) {
  // One value lies below the descriptor range, one just past its end (valid ones are under 10),
  // and 5 is in range but was never opened.
  for (int fd : {-1, 10, 5}) {
    EXPECT_EQ(cb.close(&cb, fd), -1) << fd;
    // get_errno gives the target's number, here 22 for EINVAL. It is read straight after the
    // close, before the next failing call can set the error again.
    EXPECT_EQ(cb.get_errno(&cb), 22) << fd;
    EXPECT_EQ(cb.write(&cb, fd, "x", 1), -1) << fd;
    EXPECT_EQ(cb.lseek(&cb, fd, 0, SEEK_SET), -1) << fd;
  }
}

TEST_F(Callbacks, Pipes) {
  int fds[2];
  ASSERT_EQ(cb.pipe(&cb, fds), 0);
  EXPECT_EQ(fds[0], 3);
  EXPECT_EQ(fds[1], 4);
  char buf[16];
  // An empty pipe reads as 0 bytes at once. One thread holds both ends here, so a read that waited
  // for data would hang the test.
  EXPECT_EQ(cb.read(&cb, fds[0], buf, sizeof buf), 0);
  std::string big(5000, 'x');
  EXPECT_EQ(cb.write(&cb, fds[1], big.data(), 5000), 5000);
  // The 5000 bytes are still unread, so this write would bring the pipe to 5200 and is refused
  // whole with EFBIG instead of waiting for a reader.
  EXPECT_EQ(cb.write(&cb, fds[1], big.data(), 200), -1);
  EXPECT_EQ(cb.host_errno, EFBIG);
  EXPECT_EQ(cb.read(&cb, fds[0], buf, 4), 4);
  EXPECT_EQ(cb.write(&cb, fds[0], "x", 1), -1); // a read end
  EXPECT_EQ(cb.close(&cb, fds[0]), 0);
  // With the read end closed the write fails with EPIPE, although 4996 bytes of the earlier data
  // were never read.
  EXPECT_EQ(cb.write(&cb, fds[1], "x", 1), -1);
  EXPECT_EQ(cb.host_errno, EPIPE);
  struct stat st;
  // The write end stays a valid descriptor after its reader has gone, and still reports itself as
  // a FIFO.
  EXPECT_EQ(cb.fstat(&cb, fds[1], &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(cb.close(&cb, fds[1]), 0);
}

TEST_F(Callbacks, Translations) {
  cb.host_errno = ENOENT;
  EXPECT_EQ(cb.get_errno(&cb), 2);
  // A host error with no target counterpart comes out as 0, not as the raw host number.
  cb.host_errno = 0x7FFF;
  EXPECT_EQ(cb.get_errno(&cb), 0);
  // Target flags have their own bit values: 0x601 is 0x001 (write only) + 0x200 (create) + 0x400
  // (truncate). In 0x209 below, 0x008 is append.
  EXPECT_EQ(cb_target_to_host_open(&cb, 0x601), O_WRONLY | O_CREAT | O_TRUNC);
  EXPECT_EQ(cb_target_to_host_open(&cb, 3), O_ACCMODE);
  EXPECT_EQ(cb_target_to_host_open(&cb, 0x209), O_WRONLY | O_CREAT | O_APPEND);
  EXPECT_EQ(cb_target_to_host_syscall(&cb, 5), -1);
}

TEST_F(Callbacks, StatLayout) {
  // The layout is a colon-separated list of name and byte size. A name that is no stat field, such
  // as pad, takes up its bytes as zeros, so this one makes 2 + 2 + 4 = 8 bytes.
  cb.stat_layout = "st_dev,2:pad,2:st_ino,4";
  cb.target_byte_order = CB_BIG_ENDIAN;
  struct stat st = {};
  st.st_dev = 0x0102;
  st.st_ino = 0x0A0B0C0D;
  char out[8];
  EXPECT_EQ(cb_host_to_target_stat(&cb, &st, out), 8);
  const unsigned char want[8] = {1, 2, 0, 0, 0x0A, 0x0B, 0x0C, 0x0D};
  EXPECT_EQ(std::memcmp(out, want, 8), 0);
  // With null pointers the call writes nothing and only returns the size the layout needs.
  EXPECT_EQ(cb_host_to_target_stat(&cb, nullptr, nullptr), 8);
  // An entry without a size makes the layout unusable, which is reported as length 0.
  cb.stat_layout = "st_dev";
  EXPECT_EQ(cb_host_to_target_stat(&cb, &st, out), 0);
  cb.stat_layout = nullptr;
}

// Semihosting, through SWI snippets.
struct Semihosting : ::testing::Test {
  Machine m;
  std::string out;
  // Loads and runs one snippet, leaving in `out` what was printed during that run alone. Tests
  // fill registers and memory before calling it, so they rely on Load keeping both.
  void Run(const std::string &snippet) {
    m.Load(snippet);
    testing::internal::CaptureStdout();
    m.Run();
    out = testing::internal::GetCapturedStdout();
  }
};

TEST_F(Semihosting, AngelWriteString) {
  m.Bytes(kData, "hi\n");
  m.s->reg[2] = kData;
  Run("angel_write0");
  EXPECT_EQ(out, "hi\n");
}

TEST_F(Semihosting, AngelOpenConsole) {
  // The name :tt stands for the console. The mode picks the stream: 4 (write) gives descriptor 1
  // and 0 (read) gives descriptor 0.
  m.Bytes(kData + 0x100, ":tt");
  for (ARMword mode : {4u, 0u}) {
    m.Word(kData, kData + 0x100);
    m.Word(kData + 4, mode);
    // Words of the open block are name address, mode and name length. The length leaves out any
    // terminator, so :tt counts as 3.
    m.Word(kData + 8, 3);
    m.s->reg[2] = kData;
    Run("angel_open");
    EXPECT_EQ(m.s->reg[0], mode == 4 ? 1u : 0u);
  }
}

TEST_F(Semihosting, WriteToClosedFd) {
  // Descriptor 7 is in range but not open. The result is then -1, not the count of 10 unwritten
  // bytes.
  m.Word(kData, 7);
  m.Word(kData + 4, kData + 0x100);
  m.Word(kData + 8, 10);
  m.s->reg[2] = kData;
  Run("angel_write");
  EXPECT_EQ(m.s->reg[0], 0xFFFFFFFFu);
  // The error number outlives the failed call, and the loading of another snippet, until the
  // program asks for it.
  Run("angel_errno");
  EXPECT_EQ(m.s->reg[0], 22u);
}

TEST_F(Semihosting, AngelFileRoundTrip) {
  std::string path = TempPath("angel");
  m.Bytes(kData + 0x100, path);
  // The payload sits 0x200 bytes after the path, so a path of up to 512 bytes does not run into
  // it.
  m.Bytes(kData + 0x300, "payload");
  m.Word(kData, kData + 0x100);
  m.Word(kData + 4, 4); // "w"
  m.Word(kData + 8, static_cast<ARMword>(path.size()));
  m.s->reg[2] = kData;
  Run("angel_open");
  ARMword fd = m.s->reg[0];
  // This also catches a failed open, whose 0xFFFFFFFF would otherwise be used as a descriptor
  // below.
  ASSERT_LT(fd, 10u);
  // The block is reused: the same three words now mean descriptor, buffer address and byte count.
  m.Word(kData, fd);
  m.Word(kData + 4, kData + 0x300);
  m.Word(kData + 8, 7);
  m.s->reg[2] = kData;
  Run("angel_write");
  EXPECT_EQ(m.s->reg[0], 0u); // nothing left unwritten
  // The program's descriptor is one of default_callback's, so the host side can close it. This
  // comes before the file is read back, so that its contents are complete.
  default_callback.close(&default_callback, static_cast<int>(fd));
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "payload");
  std::remove(path.c_str());
}

TEST_F(Semihosting, AngelUnknownReasonStops) {
  m.Load("angel_unknown");
  m.Run();
  EXPECT_EQ(m.s->end_condition, 0u);
  EXPECT_EQ(m.s->reg[0], 7u);
}

TEST_F(Semihosting, AngelExit) {
  // 0x20026 is Angel's reason code for a normal application exit. The plain call carries no
  // status, so this reason gives 0 and the zero tried next gives failure.
  m.s->reg[1] = 0x20026;
  Run("angel_exit");
  EXPECT_EQ(m.s->reg[0], 0u);
  EXPECT_EQ(m.s->end_condition, 0u);
  m.s->reg[1] = 0;
  Run("angel_exit");
  EXPECT_EQ(m.s->reg[0], 0xFFFFFFFFu);
}

// The extended exit's block holds the reason and, for an application exit,
// the status; any other reason reads as failure, as with the plain exit.
TEST_F(Semihosting, AngelExtendedExit) {
  // The 0x1FF row shows that a status is not cut to eight bits, and the last row that the subcode
  // 3 is ignored when the reason is not an application exit.
  const struct {
    ARMword reason, subcode, r0;
  } cases[] = {{0x20026, 3, 3}, {0x20026, 0, 0}, {0x20026, 0x1FF, 0x1FF}, {0x20023, 3, 0xFFFFFFFF}};
  for (const auto &c : cases) {
    m.Word(kData, c.reason);
    m.Word(kData + 4, c.subcode);
    m.s->reg[2] = kData;
    Run("angel_exit_extended");
    EXPECT_EQ(m.s->reg[0], c.r0) << std::hex << c.reason << " " << c.subcode;
    EXPECT_EQ(m.s->end_condition, 0u);
  }
}

// The features file has a few handles of its own; one more open fails
// with EMFILE, and a closed handle can be had again.
TEST_F(Semihosting, FeaturesHandlesRunOut) {
  m.Bytes(kData + 0x100, ":semihosting-features");
  std::vector<ARMword> handles;
  // The bound is inclusive, so there is one open more than there are handles, and the last one
  // must fail.
  for (int i = 0; i <= OS_FEATURES_HANDLES; i++) {
    m.Word(kData, kData + 0x100);
    m.Word(kData + 4, 1);
    m.Word(kData + 8, 21);
    m.s->reg[2] = kData;
    Run("angel_open");
    handles.push_back(m.s->reg[0]);
  }
  EXPECT_EQ(handles.back(), 0xFFFFFFFFu);
  Run("angel_errno");
  EXPECT_EQ(m.s->reg[0], 24u);
  // The failed open's result goes first, so that only real handles are checked and closed.
  handles.pop_back();
  // std::unique only finds equal neighbours, so the handles must be sorted. Sorting also puts the
  // lowest in front, which is the one the later open is expected to get.
  std::sort(handles.begin(), handles.end());
  EXPECT_EQ(std::unique(handles.begin(), handles.end()), handles.end());
  for (ARMword h : handles) {
    EXPECT_GE(h, 10u); // never a target fd of the callbacks
    m.Word(kData, h);
    m.s->reg[2] = kData;
    Run("angel_close");
    EXPECT_EQ(m.s->reg[0], 0u);
  }
  // Only two words are written again: the closes overwrote just the first word of the block, so
  // the length 21 is still in the third.
  m.Word(kData, kData + 0x100);
  m.Word(kData + 4, 0);
  m.s->reg[2] = kData;
  Run("angel_open");
  EXPECT_EQ(m.s->reg[0], handles.front());
  m.Word(kData, handles.front());
  m.s->reg[2] = kData;
  Run("angel_close");
}

TEST_F(Semihosting, AngelHeapInfo) {
  // A memory size of 0 selects the default, whose top is 0x80000.
  m.s->mem_size = 0;
  // The argument is indirect: the first word points to the four-word block that receives the heap
  // and stack bounds.
  m.Word(kData, kData + 0x100);
  m.s->reg[2] = kData;
  Run("angel_heap");
  EXPECT_EQ(m.Word(kData + 0x100), 0u);
  for (ARMword i = 1; i < 4; i++)
    EXPECT_EQ(m.Word(kData + 0x100 + 4 * i), 0x80000u);
}

TEST_F(Semihosting, DemonWriteCharacterAndMask) {
  Run("demon_writec");
  EXPECT_EQ(out, "A");
  // With only the Angel bit set, a Demon call is unknown: it is reported and skipped, and the
  // program goes on.
  Emcor_SWIMask = SWI_MASK_ANGEL;
  m.Load("demon_writec");
  testing::internal::CaptureStdout();
  m.Step();
  m.Step();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "sim: unknown SWI encountered - 0 - ignoring\n");
  // The mask is global, so it is put back for the tests that follow.
  Emcor_SWIMask = ~0u;
}

TEST_F(Semihosting, NameTooLong) {
  // Both names point to the same 1100 characters, over the limit for a name. The 91 below is the
  // target's number for this error, not the host's.
  m.Bytes(kData, std::string(1100, 'a'));
  m.s->reg[2] = kData;
  m.s->reg[3] = kData;
  Run("demon_rename");
  EXPECT_EQ(m.s->reg[0], 0xFFFFFFFFu);
  Run("angel_errno");
  EXPECT_EQ(m.s->reg[0], 91u);
}

TEST_F(Semihosting, DemonEnvironment) {
  m.s->mem_size = 0;
  m.s->command_text = strdup("prog a ");
  Run("demon_getenv");
  EXPECT_EQ(m.s->reg[0], 0xF00u);
  // r0 returns the address of the command line and r1 the top of memory, again the default for
  // size 0.
  EXPECT_EQ(m.s->reg[1], 0x80000u);
  EXPECT_EQ(Emcor_SafeReadByte(m.s, 0xF00), static_cast<ARMword>('p'));
  // The text has 7 characters with its trailing space, so its terminator is at 0xF00 + 7.
  EXPECT_EQ(Emcor_SafeReadByte(m.s, 0xF07), 0u);
}

TEST_F(Semihosting, RedBoot) {
  Run("redboot_enosys");
  EXPECT_EQ(m.s->reg[0], 0xFFFFFFFFu);
  EXPECT_EQ(out, "sim: unhandled RedBoot syscall `7' encountered - returning ENOSYS\n");
  // The error number is shared by the call families: one set by a RedBoot call is read back
  // through Angel. 88 is the target's ENOSYS.
  Run("angel_errno");
  EXPECT_EQ(m.s->reg[0], 88u);
  Run("redboot_exit");
  EXPECT_EQ(m.s->reg[0], 42u);
  EXPECT_EQ(m.s->end_condition, 0u);
}

TEST_F(Semihosting, ThumbAngelCall) {
  Run("t_swi"); // r0 = 0: not a reason that is served
  EXPECT_EQ(m.s->end_condition, 0u);
}

// The interface.
struct Interface : ::testing::Test {
  // The sim_ functions work on one simulator for the whole process, so it is discarded before and
  // after each test to keep state from leaking between them.
  void SetUp() override { Emcor_InterfaceDiscard(); }
  void TearDown() override { Emcor_InterfaceDiscard(); }
};

TEST_F(Interface, SwiSupportParsing) {
  // `count` is the number of arguments left once the options are taken out, so "run
  // --swi-support=angel,demon prog" leaves 2. Names may be all lower or all upper case; the mixed
  // Angel is ignored, yet its option still clears the mask. Options after the program name belong
  // to the program and stay.
  struct Row {
    std::vector<std::string> args;
    ARMword mask;
    int count;
    std::string err;
  } rows[] = {
      {{"run", "--swi-support=angel,demon", "prog"}, 3, 2, ""},
      {{"run", "--swi-support", "DEMON", "prog"}, 1, 2, ""},
      {{"run", "--swi-support=Angel", "prog"}, 0, 2, "Ignoring swi options: Angel\n"},
      {{"run", "prog", "--swi-support=angel"}, ~0u, 3, ""},
      {{"run", "-v", "--swi-support=redboot", "--swi-support=none,ALL", "prog"}, ~0u, 3, ""},
  };
  for (const Row &r : rows) {
    // Every row starts from the full mask, so a row expecting ~0u without an option shows that
    // parsing left it alone.
    Emcor_SWIMask = ~0u;
    std::vector<char *> argv;
    // The parser takes writable strings, so it gets pointers into a copy, which must outlive the
    // call.
    std::vector<std::string> copy = r.args;
    for (std::string &a : copy)
      argv.push_back(a.data());
    // Where nothing is removed, the argv[n] check below reads this very entry.
    argv.push_back(nullptr);
    testing::internal::CaptureStderr();
    int n = sim_target_parse_command_line(static_cast<int>(r.args.size()), argv.data());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), r.err) << r.args[1];
    EXPECT_EQ(n, r.count) << r.args[1];
    EXPECT_EQ(Emcor_SWIMask, r.mask) << r.args[1];
    EXPECT_EQ(argv[static_cast<size_t>(n)], nullptr);
  }
  Emcor_SWIMask = ~0u;
}

// The simulator's report of its stop: stopped, with `signal`.
void ExpectStopped(SIM_DESC sd, int signal) {
  enum sim_stop reason;
  int sig;
  sim_stop_reason(sd, &reason, &sig);
  EXPECT_EQ(reason, sim_stopped);
  EXPECT_EQ(sig, signal);
}

TEST_F(Interface, RegistersAndStops) {
  SIM_DESC sd = sim_open(SIM_OPEN_DEBUG, &default_callback, nullptr, nullptr);
  unsigned char buf[8] = {0x78, 0x56, 0x34, 0x12, 0, 0, 0, 0};
  // The -1 does not mean that the store failed: the fetch below returns -1 too, and yet the value
  // comes back.
  EXPECT_EQ(sim_store_register(sd, 3, buf, 4), -1);
  unsigned char back[8];
  EXPECT_EQ(sim_fetch_register(sd, 3, back, 8), -1);
  // A fetch of 8 bytes gives the four of the register and then zeros, which is why buf has four
  // zero bytes at its end.
  EXPECT_EQ(std::memcmp(back, buf, 8), 0);
  Emcor_State *s = Emcor_InterfaceState();
  ARMword before[16];
  std::memcpy(before, s->reg, sizeof before);
  // Register 20 returns the same -1 as a store that works, so only comparing the sixteen registers
  // shows that nothing was changed.
  EXPECT_EQ(sim_store_register(sd, 20, buf, 4), -1);
  EXPECT_EQ(std::memcmp(before, s->reg, sizeof before), 0);
  EXPECT_EQ(sim_fetch_register(sd, 16, back, 8), 0);
  EXPECT_EQ(back[0] | back[7], 0);

  // A single step of an ordinary instruction stops with the trap signal.
  const unsigned char mov[4] = {0x01, 0x00, 0xA0, 0xE3}; // mov r0, #1
  sim_write(sd, 0x8000, mov, 4);
  sim_create_inferior(sd, nullptr, nullptr, nullptr);
  // The PC is set after sim_create_inferior, which sets the start state itself and has no file
  // here to take an address from.
  Emcor_SetPC(s, 0x8000);
  sim_resume(sd, 1, 0);
  ExpectStopped(sd, 5);
  EXPECT_EQ(s->reg[0], 1u);
  // A stop by the host wins over an exit.
  s->end_condition = 0;
  sim_stop(sd);
  ExpectStopped(sd, 2);
  sim_close(sd, 0);
}

// A stop the host asks for before a run starts (a SIGINT just as `run`
// starts the program) stops that run, even one that would never end, and
// is used up by the report of it: the next run goes on.
TEST_F(Interface, AStopAskedBeforeTheRunStopsIt) {
  SIM_DESC sd = sim_open(SIM_OPEN_DEBUG, &default_callback, nullptr, nullptr);
  // The branch is at 0x8004 and its offset is -3 words. Counted from the PC, 8 bytes ahead, that
  // gives 0x800C - 12 = 0x8000, the add.
  const unsigned char loop[8] = {0x01, 0x10, 0x81, 0xE2, 0xFD, 0xFF, 0xFF, 0xEA}; // add r1, r1, #1; b .-4
  sim_write(sd, 0x8000, loop, sizeof loop);
  sim_create_inferior(sd, nullptr, nullptr, nullptr);
  Emcor_State *s = Emcor_InterfaceState();
  Emcor_SetPC(s, 0x8000);
  sim_stop(sd);
  // If the earlier request were lost, this call would not return, so a failure here shows as a
  // hang.
  sim_resume(sd, 0, 0);
  ExpectStopped(sd, 2);
  // r1 counts the passes through the loop, so at most one add was carried out before the stop.
  EXPECT_LT(s->reg[1], 2u);
  // The stop reported, a single step runs and stops with the trap signal.
  sim_resume(sd, 1, 0);
  ExpectStopped(sd, 5);
  sim_close(sd, 0);
}

TEST_F(Interface, Environment) {
  SIM_DESC sd = sim_open(SIM_OPEN_DEBUG, &default_callback, nullptr, nullptr);
  // The second entry has no equals sign and must not disturb the size set by the first.
  char e1[] = "MEMSIZE=0x100000", e2[] = "MEMSIZE", a0[] = "prog", a1[] = "x";
  char *env[] = {e1, e2, nullptr};
  char *argv[] = {a0, a1, nullptr};
  sim_create_inferior(sd, nullptr, argv, env);
  Emcor_State *s = Emcor_InterfaceState();
  EXPECT_EQ(s->mem_size, 0x100000u);
  // Each argument is followed by a space, the last one included.
  EXPECT_STREQ(s->command_text, "prog x ");
  // The low byte 0x13 is supervisor mode in ARM state, with both interrupt masks clear.
  EXPECT_EQ(Emcor_GetCPSR(s) & 0xFF, 0x13u);
  EXPECT_EQ(s->has_xscale, 1u); // no file: machine 0
  sim_close(sd, 0);
}

TEST_F(Interface, OpenOptions) {
  char a0[] = "kvt", a1[] = "-m", a2[] = "foo";
  char *argv[] = {a0, a1, nullptr};
  testing::internal::CaptureStdout();
  EXPECT_EQ(sim_open(SIM_OPEN_DEBUG, &default_callback, nullptr, argv), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Missing argument to -m option\n");
  char e1[] = "-Ex";
  char *argv2[] = {a0, e1, a2, nullptr};
  testing::internal::CaptureStdout();
  // An unknown -E value only prints a message and the open goes on, unlike the missing -m argument
  // above, which makes it return null.
  EXPECT_NE(sim_open(SIM_OPEN_DEBUG, &default_callback, nullptr, argv2), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unrecognised argument to -E option\n");
  sim_close(nullptr, 0);
}

// The loader.
TEST_F(Interface, LoaderReportAndFailures) {
  testing::internal::CaptureStdout();
  // No open file is passed, so the loader opens the path itself and returns the file for the
  // caller to close. The path is relative, so the test depends on its working directory.
  oxl *f = sim_load_file(nullptr, "kvt", &default_callback, "sim/undefined.elf", nullptr, 1, 0, sim_write);
  std::string report = testing::internal::GetCapturedStdout();
  ASSERT_NE(f, nullptr);
  // The section's 0xc bytes are 12 * 8 = 96 bits, the figure in the last line of the report.
  EXPECT_EQ(report, "Loading section .text, size 0xc vma 0x8000\n"
                    "Start address 0x8000\n"
                    "Transfer rate: 96 bits in <1 sec.\n");
  unsigned char word[4];
  sim_read(nullptr, 0x8004, word, 4);
  // The top byte is cast before the shift because 0xE7 << 24 does not fit in a signed int.
  EXPECT_EQ(word[0] | word[1] << 8 | word[2] << 16 | static_cast<unsigned>(word[3]) << 24, 0xE7F000F0u);
  oxl_close(f);

  // Each row fails at a different stage: a file with nothing to load, a file of another format,
  // and a file that is not there. All return null, so there is nothing to close.
  struct Row {
    const char *path;
    std::string err;
  } rows[] = {
      {"sim/no-sections.elf", "kvt: no loadable sections \"sim/no-sections.elf\"\n"},
      {"README", "kvt: \"README\" is not an object file: File format not recognized\n"},
      {"sim/none.elf", "kvt: can't open \"sim/none.elf\": No such file or directory\n"},
  };
  for (const Row &r : rows) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(sim_load_file(nullptr, "kvt", &default_callback, r.path, nullptr, 0, 0, sim_write), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), r.err);
  }
}

TEST_F(Interface, MachineFromTheNote) {
  oxl *f = oxl_openr("elf/hello-arm4t.elf", nullptr);
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(oxl_check_format(f, oxl_object));
  EXPECT_EQ(oxl_get_mach(f), 6u);
  SIM_DESC sd = sim_open(SIM_OPEN_STANDALONE, &default_callback, f, nullptr);
  // The file is already open and is passed in, so it stays the test's to close at the end.
  ASSERT_EQ(sim_load(sd, "elf/hello-arm4t.elf", f, 0), SIM_RC_OK);
  sim_create_inferior(sd, f, nullptr, nullptr);
  Emcor_State *s = Emcor_InterfaceState();
  // The features come from the file's machine number: v4 without v5, where an open without a file
  // gave XScale.
  EXPECT_EQ(s->has_v4, 1u);
  EXPECT_EQ(s->has_v5, 0u);
  // The PC comes from the file's start address, with no call to Emcor_SetPC.
  EXPECT_EQ(s->reg[15], 0x8000u);
  sim_close(sd, 0);
  oxl_close(f);
}

} // namespace
