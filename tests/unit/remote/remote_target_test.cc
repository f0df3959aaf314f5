// The remote targets against a scripted stub (fake_stub, on the other end
// of a "| command" line) and the stop-reply parser on its own: a row per
// edge case, each checking what the debugger printed and what it sent.
#include <gtest/gtest.h>

#include "tests/unit/file_text.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "kvt/arch/kvtarch.h"
#include "kvt/breakpoint/breakpoint.h"
#include "kvt/infrun/infrun.h"
#include "kvt/target/dcache.h"
#include "kvt/target/exec.h"
#include "kvt/target/inferior.h"
#include "kvt/target/inflow.h"
#include "kvt/target/progspace.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/remote/remote-internal.h"
#include "kvt/target/target.h"
#include "tests/unit/kvt/kvt_shell.h"

namespace {

// The 168-byte block of the architecture's default layout: r0 = 1, r1 = 2,
// ..., r13 = 0x40000100, r15 = 0x8000, f0-f7 and fps zero, cpsr
// 0x60000010.
std::string default_g(void) {
  std::string g;
  char word[16];
  for (int r = 0; r < 16; r++) {
    unsigned v = r == 13 ? 0x40000100u : r == 15 ? 0x8000u : static_cast<unsigned>(r + 1);
    snprintf(word, sizeof word, "%02x%02x%02x%02x", v & 0xff, (v >> 8) & 0xff, (v >> 16) & 0xff,
             v >> 24);
    g += word;
  }
  g += std::string(8 * 12 * 2, '0');
  g += "00000000";
  g += "10000060";
  return g;
}

// How the stub's first stop, at the entry point, is shown.
const std::string kStartStop = "_start () at rt/crt0.S:10\n10\t        b       _rt_reset\n";

class RemoteTarget : public KvtShell {
protected:
  std::string dir;
  std::string script_path, log_path;
  // More arguments of the stub (its host directory).
  std::string stub_extra;

  void SetUp() override {
    KvtShell::SetUp();
    char tmpl[] = "/tmp/kvt-remote-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    script_path = dir + "/script";
    log_path = dir + "/log";
    // No exchange here waits out a time-out; a long one keeps a stub that
    // starts slowly on a loaded machine from looking silent.
    remote_timeout = 10;
    run("file elf/quiet-arm4t.elf");
    // Breakpoints are numbered from 1 in each test, whatever ran before.
    run("delete");
    set_breakpoint_count(0);
  }
  void TearDown() override {
    if (remote_connected_p())
      run("disconnect");
    run("set non-stop off");
    remote_timeout = 2;
    // Tests leave host files of their own in the directory.
    std::system(("rm -rf " + dir).c_str());
  }

  // The rules every session needs; a test's own rules come first and so
  // win.
  static std::string base_rules(void) {
    return "qSupported*\tPacketSize=3fff\n"
           "?\tT05thread:1;\n"
           "qC\tQC1\n"
           "qOffsets\tText=0;Data=0;Bss=0\n"
           "qAttached*\t1\n"
           "qSymbol::\tOK\n"
           "g\t" +
           default_g() +
           "\n"
           "H*\tOK\n"
           "vCont?\tvCont;c;C;s;S\n"
           "m*\t00000000\n"
           "Z0*\tOK\n"
           "z0*\tOK\n"
           "vCont;*\tT05thread:1;\n"
           "D\tOK\n";
  }

  // Connects to a stub with RULES before the base ones; returns what
  // connecting printed.
  std::string connect(const std::string &rules, const std::string &kind = "remote") {
    std::ofstream(script_path) << rules << base_rules();
    return run("target " + kind + " | " FAKE_STUB " " + script_path + " " + log_path + stub_extra);
  }

  // The packets the stub received so far, one a line.
  std::vector<std::string> sent(void) {
    std::ifstream in(log_path);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line))
      lines.push_back(line);
    return lines;
  }
  bool was_sent(const std::string &packet) {
    for (const std::string &p : sent())
      if (p == packet)
        return true;
    return false;
  }
  // What a print command printed after "$N = ", so that history numbers
  // do not matter.
  static std::string printed(const std::string &command) {
    std::string out = run(command);
    size_t eq = out.find(" = ");
    return eq == std::string::npos ? out : out.substr(eq + 3);
  }
  // Lets the stub's log catch up with a packet it got last.
  void settle(void) { usleep(20000); }
};

TEST_F(RemoteTarget, ConnectsAndReportsTheStop) {
  std::string out = connect("");
  EXPECT_EQ(out, kStartStop);
  std::vector<std::string> p = sent();
  ASSERT_GE(p.size(), 4u);
  EXPECT_EQ(p[0].rfind("qSupported", 0), 0u);
  EXPECT_TRUE(was_sent("?"));
  EXPECT_TRUE(was_sent("qC"));
  EXPECT_TRUE(was_sent("qOffsets"));
  EXPECT_TRUE(was_sent("Hc-1"));
  EXPECT_EQ(printed("print $r13"), "(void *) 0x40000100\n");
  EXPECT_EQ(printed("print/x $cpsr"), "0x60000010\n");
  EXPECT_EQ(run("info files").find("Debugging a target over a serial line.") != std::string::npos,
            true);
}

TEST_F(RemoteTarget, StubWithoutProgram) {
  EXPECT_EQ(connect("?\tW00\n"), "error: The target is not running (try extended-remote?)");
  EXPECT_FALSE(remote_connected_p());
  // The extended target stays connected with no program.
  EXPECT_EQ(connect("?\tW00\n", "extended-remote"), "");
  EXPECT_TRUE(remote_connected_p());
  EXPECT_TRUE(was_sent("!"));
  EXPECT_EQ(run("info registers").rfind("error: ", 0), 0u);
}

TEST_F(RemoteTarget, SectionOffsets) {
  struct Case {
    const char *reply;
    std::string out;
    std::string warning;
  } cases[] = {
      {"Text=0;Data=0;Bss=0", kStartStop, ""},
      {"", kStartStop, ""},
      {"E01", kStartStop, "warning: Remote failure reply: E01"},
      {"Text=0;Data=0;Bss=300", kStartStop,
       "warning: Target reported unsupported offsets: Text=0;Data=0;Bss=300"},
      {"Text=0;Data=0;Bss=0;More=1", kStartStop,
       "warning: Target reported unsupported offsets: Text=0;Data=0;Bss=0;More=1"},
      {"Text=100", "error: Malformed response to offset query, Text=100", ""},
      {"Bogus", "error: Malformed response to offset query, Bogus", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.reply);
    EXPECT_EQ(connect(std::string("qOffsets\t") + c.reply + "\n"), c.out);
    std::string err = take(kvt_stderr);
    if (c.warning.empty()) {
      EXPECT_EQ(err, "");
    } else {
      EXPECT_NE(err.find(c.warning), std::string::npos) << err;
    }
    // A failed start-up leaves nothing connected.
    EXPECT_EQ(remote_connected_p(), c.out.rfind("error", 0) != 0);
    if (remote_connected_p())
      run("disconnect");
  }
}

// Offsets the stub reports move the program's symbols there.
TEST_F(RemoteTarget, SymbolsMoveToReportedOffsets) {
  std::string at_link = run("info address main");
  connect("qOffsets\tText=100000;Data=100000;Bss=100000\n");
  std::string moved = run("info address main");
  run("disconnect");
  run("file elf/quiet-arm4t.elf");
  EXPECT_NE(at_link, moved);
  size_t at = at_link.find("0x");
  ASSERT_NE(at, std::string::npos) << at_link;
  unsigned long addr = std::stoul(at_link.substr(at + 2), nullptr, 16);
  char want[32];
  snprintf(want, sizeof want, "0x%lx", addr + 0x100000);
  EXPECT_NE(moved.find(want), std::string::npos) << moved;
}

TEST_F(RemoteTarget, AnswersSymbolLookups) {
  // "main" is known, "nosuch" is not; then the stub is content.
  connect("qSymbol::\tqSymbol:6d61696e\n"
          "qSymbol:8b44:6d61696e\tqSymbol:6e6f73756368\n"
          "qSymbol::6e6f73756368\tOK\n");
  EXPECT_TRUE(was_sent("qSymbol::"));
  EXPECT_TRUE(was_sent("qSymbol:8b44:6d61696e"));
  EXPECT_TRUE(was_sent("qSymbol::6e6f73756368"));
}

TEST_F(RemoteTarget, RegisterFallbacks) {
  // A block of r0-r15 and cpsr's place only: the rest come by "p"; the
  // stub refuses f1 and has no value ("x") for f2.
  std::string short_g = default_g().substr(0, 17 * 8);
  connect("g\t" + short_g +
          "\n"
          "p19\t10000060\n"
          "p11\tE14\n"
          "p12\txxxxxxxxxxxxxxxxxxxxxxxx\n"
          "p*\t000000000000000000000000\n");
  EXPECT_EQ(printed("print/x $cpsr"), "0x60000010\n");
  EXPECT_TRUE(was_sent("p19"));
  EXPECT_EQ(printed("print/x $pc"), "0x8000\n");
  // Refused and valueless registers are unavailable, never zero, and do
  // not end the command.
  EXPECT_EQ(printed("print $f1"), "<unavailable>\n");
  EXPECT_TRUE(was_sent("p11"));
  EXPECT_EQ(printed("print $f2"), "<unavailable>\n");
  // f0 does not lie wholly in the short block: it is asked for by "p".
  EXPECT_EQ(printed("print $f0"), "0\n");
  EXPECT_TRUE(was_sent("p10"));
}

TEST_F(RemoteTarget, BadRegisterBlocks) {
  struct Case {
    std::string g;
    std::string error;
  } cases[] = {
      {default_g() + "00", "error: Remote 'g' packet reply is too long: " + default_g() + "00"},
      {"123", "error: Remote 'g' packet reply is of odd length: 123"},
      {"E01", "error: Remote failure reply: E01"},
      {"0z" + default_g().substr(2), "error: Reply contains invalid hex digit 122"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.g);
    // The connection's own register read happens at the stop report.
    std::string out = connect("g\t" + c.g + "\n");
    EXPECT_NE(out.find(c.error), std::string::npos) << out;
    if (remote_connected_p())
      run("disconnect");
  }
}

TEST_F(RemoteTarget, ResumptionFallbacks) {
  // Without "S" in the probe's answer vCont is not used.
  connect("vCont?\tvCont;c;C;s\nc\tT05thread:1;\n");
  run("continue");
  EXPECT_TRUE(was_sent("vCont?"));
  EXPECT_TRUE(was_sent("Hc0"));
  EXPECT_TRUE(was_sent("c"));
  run("disconnect");
  // A stub that knows vCont gets one action for all threads.
  connect("");
  run("continue");
  EXPECT_TRUE(was_sent("vCont;c"));
  run("stepi");
  EXPECT_TRUE(was_sent("vCont;s:1;c"));
}

TEST_F(RemoteTarget, WaitingDealsWithOtherPackets) {
  // Console output, then an invalid reply, then the stop.
  connect("vCont;c\tO6869 || Q99 || T05thread:1;\n");
  std::string out = run("continue");
  out += take(kvt_stderr);
  EXPECT_NE(out.find("warning: Invalid remote reply: Q99"), std::string::npos) << out;
  EXPECT_NE(out.find("Program received signal SIGTRAP"), std::string::npos) << out;
}

TEST_F(RemoteTarget, ExitAndKill) {
  connect("vCont;c\tW03\n");
  std::string out = run("continue");
  EXPECT_NE(out.find("Program exited with code 03."), std::string::npos) << out;
  EXPECT_FALSE(remote_connected_p());
  connect("");
  run("kill");
  settle();
  EXPECT_TRUE(was_sent("k"));
  EXPECT_FALSE(remote_connected_p());
}

TEST_F(RemoteTarget, LostLine) {
  // The line goes in the middle of a command: while frames are being
  // built again after the registers were dropped (the unwinders read
  // main's first instruction), while
  // memory is read, while the program runs.  The command fails; the
  // connection ends at the next command, when nothing of the first is in
  // use any more.
  std::string g_at_main = default_g().replace(15 * 8, 8, "448b0000");
  // A description, so that closing drops it and the architecture (and
  // with it every frame) changes.
  const std::string at_main = "g\t" + g_at_main +
                              "\nonce m8b44,4\t00482de9\n"
                              "qSupported*\tPacketSize=3fff;qXfer:features:read+\n"
                              "qXfer:features:read:target.xml:*\tl<target version=\"1.0\"/>\n";
  struct Case {
    std::string rules, command;
    // Whether the failure reaches the user: the unwinders' reads of
    // instructions do without.
    bool reported;
  } cases[] = {
      {at_main + "m8b44,4\t<close>\n", "flushregs", false},
      {"m8004,4\t<close>\n", "x/xw 0x8004", true},
      {"vCont;c\t<close>\n", "continue", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.command);
    // Without the cache, so that the frames built again read the
    // instruction again rather than the line kept from the stop.
    bool uncached = c.command == "flushregs";
    if (uncached)
      run("set stack-cache off");
    connect(c.rules);
    std::string out = run(c.command) + take(kvt_stderr);
    EXPECT_EQ(out.find("Remote connection closed") != std::string::npos, c.reported) << out;
    EXPECT_TRUE(remote_line_lost_p());
    EXPECT_EQ(run("info threads"), "");
    EXPECT_FALSE(remote_connected_p());
    if (uncached)
      run("set stack-cache on");
  }
  // Killing or detaching with the line lost ends the connection quietly.
  for (const char *command : {"kill", "detach"}) {
    SCOPED_TRACE(command);
    connect("m8004,4\t<close>\n");
    run("x/xw 0x8004");
    ASSERT_TRUE(remote_line_lost_p());
    EXPECT_EQ(error_of([&] {
                if (std::string(command) == "kill")
                  target_kill();
                else
                  target_detach(nullptr, 0);
              }),
              "");
    EXPECT_FALSE(remote_connected_p());
  }
}

TEST_F(RemoteTarget, Detach) {
  connect("");
  EXPECT_EQ(run("detach"), "");
  EXPECT_TRUE(was_sent("D"));
  EXPECT_FALSE(remote_connected_p());
  connect("D\t\n");
  EXPECT_EQ(run("detach"), "error: Remote doesn't know how to detach");
  run("disconnect");
  connect("D\tE01\n");
  EXPECT_EQ(run("detach"), "error: Can't detach process.");
}

TEST_F(RemoteTarget, Memory) {
  connect("m8000,4\tE01\nm8004,4\t46544b4b\nX8000,0:\t\nM*\tOK\n");
  EXPECT_EQ(run("x/xw 0x8004"), "0x8004 <__rt_signature>:\t0x4b4b5446\n");
  EXPECT_EQ(run("x/xw 0x8000"), "0x8000 <_start>:\terror: Cannot access memory at address 0x8000");
  // The empty probe write: the stub takes no binary data, so "M" follows.
  run("set var *(int *) 0xa000 = 5");
  EXPECT_TRUE(was_sent("X8000,0:") || was_sent("Xa000,0:"));
  EXPECT_TRUE(was_sent("Ma000,4:05000000"));
}

TEST_F(RemoteTarget, MemoryMapIsKept) {
  // The stub's map becomes the memory regions: flash keeps its block size,
  // and with unknown memory inaccessible an address outside the map
  // cannot be read.
  connect("qSupported*\tPacketSize=3fff\x3bqXfer:memory-map:read+\n"
          "qXfer:memory-map:read::0,*\tl<memory-map><memory type=\"flash\" start=\"0x0\" "
          "length=\"0x8000\"><property name=\"blocksize\">0x400</property></memory>"
          "<memory type=\"ram\" start=\"0x8000\" length=\"0x10000\"/></memory-map>\n");
  std::string out = run("info mem");
  EXPECT_NE(out.find("flash blocksize 0x400"), std::string::npos) << out;
  EXPECT_NE(out.find("0x00008000 0x00018000 rw"), std::string::npos) << out;
  run("set mem inaccessible-by-default on");
  EXPECT_EQ(run("x/xw 0x20000"), "0x20000:\terror: Cannot access memory at address 0x20000");
  run("set mem inaccessible-by-default off");
  run("disconnect");
  // A map the reader refuses gives no regions, after its warning.
  connect("qSupported*\tPacketSize=3fff\x3bqXfer:memory-map:read+\n"
          "qXfer:memory-map:read::0,*\tl<memory-map><memory type=\"disk\" start=\"0\" "
          "length=\"1\"/></memory-map>\n");
  out = run("info mem");
  EXPECT_NE(take(kvt_stderr).find("while parsing target memory map"), std::string::npos);
  EXPECT_EQ(out, "Using memory regions provided by the target.\n"
                 "There are no memory regions defined.\n");
}

TEST_F(RemoteTarget, SoftwareBreakpointFallsBackToMemory) {
  connect("Z0*\t\nX*\t\nM*\tOK\nm8b44,4\t00482de9\n");
  run("break *0x8b44");
  run("continue");
  EXPECT_TRUE(was_sent("Z0,8b44,4"));
  // The breakpoint instruction goes in by "M", and "Z0" is not asked again.
  bool wrote = false;
  for (const std::string &p : sent())
    if (p.rfind("M8b44,4:", 0) == 0)
      wrote = true;
  EXPECT_TRUE(wrote);
  int z0 = 0;
  for (const std::string &p : sent())
    if (p.rfind("Z0", 0) == 0)
      z0++;
  EXPECT_EQ(z0, 1);
}

TEST_F(RemoteTarget, HardwareWatchpoints) {
  // A stub with "Z2": the watchpoint goes in by packet, the stop names
  // the data address, and the store is stepped with the watchpoint out
  // before the values are compared.
  // The value is 7 for as many reads as setting the watchpoint takes,
  // then 12.
  const std::string z2_rules = "Z2,a000,4\tOK\nz2,a000,4\tOK\n";
  connect(z2_rules);
  run("watch global");
  int reads = 0;
  for (const std::string &p : sent())
    if (p == "ma000,4")
      reads++;
  run("delete");
  run("disconnect");
  std::string before;
  for (int i = 0; i < reads; i++)
    before += "once ma000,4\t07000000\n";
  std::string out = connect(z2_rules + before +
                            "once vCont;c\tT05watch:0000a000;thread:1;\n"
                            "ma000,4\t0c000000\n");
  EXPECT_EQ(run("watch global"), "Hardware watchpoint 2: global\n");
  out = run("continue");
  EXPECT_NE(out.find("Hardware watchpoint 2: global\n\nOld value = 7\nNew value = 12\n"),
            std::string::npos)
      << out;
  EXPECT_TRUE(was_sent("Z2,a000,4"));
  EXPECT_TRUE(was_sent("z2,a000,4"));
  // The store is stepped alone: a single step between the stop and the
  // comparison, with the watchpoint removed.
  std::vector<std::string> p = sent();
  size_t z2 = 0, step = 0, removed = 0;
  for (size_t i = 0; i < p.size(); i++) {
    if (p[i] == "Z2,a000,4" && z2 == 0)
      z2 = i;
    if (p[i] == "z2,a000,4" && removed == 0)
      removed = i;
    if (p[i].rfind("vCont;s", 0) == 0 && removed != 0 && step == 0)
      step = i;
  }
  EXPECT_LT(z2, removed);
  EXPECT_LT(removed, step);
  run("delete");
  run("disconnect");

  // Without "Z2" the watchpoint cannot go in; the user is told at resume.
  connect("Z2*\t\n");
  EXPECT_EQ(run("watch global"), "Hardware watchpoint 3: global\n");
  out = run("continue") + take(kvt_stderr);
  EXPECT_NE(out.find("Could not insert hardware watchpoint 3."), std::string::npos) << out;
  EXPECT_FALSE(was_sent("vCont;c"));
  run("delete");
}

TEST_F(RemoteTarget, MonitorAndPackets) {
  connect("qRcmd,7265736574\tO6869 || OK\nqRcmd,6572\tE01\nqRcmd,6865\t6869\n");
  EXPECT_EQ(run("monitor reset"), "");
  EXPECT_EQ(take(kvt_stderr), "hi");
  EXPECT_EQ(run("monitor er"), "error: Protocol error with Rcmd");
  // The stub's text goes to the program's output stream.
  EXPECT_EQ(run("monitor he"), "");
  EXPECT_EQ(take(kvt_stderr), "hi");
  EXPECT_EQ(run("monitor x"), "error: Target does not support this command.");
  EXPECT_EQ(run("maintenance packet qC"), "sending: \"qC\"\nreceived: \"QC1\"\n");
  run("disconnect");
  EXPECT_EQ(run("maintenance packet qC"), "error: command can only be used with remote target");
}

TEST_F(RemoteTarget, ManyThreads) {
  std::string list = "m1";
  for (int i = 2; i <= 1000; i++) {
    char buf[16];
    snprintf(buf, sizeof buf, ",%x", i);
    list += buf;
  }
  connect("qfThreadInfo\t" + list + "\nqsThreadInfo\tl\nqThreadExtraInfo*\t\nT*\tOK\n");
  std::string out = run("info threads");
  EXPECT_NE(out.find("[New Thread 1000]"), std::string::npos);
  EXPECT_NE(out.find("1000 Thread 1000 "), std::string::npos);
  EXPECT_NE(out.find("* 1 Thread 1 "), std::string::npos) << out.substr(out.size() - 300);
}

TEST_F(RemoteTarget, NonStopDrainsStops) {
  // In non-stop mode the stub's first stop is followed by the others it
  // holds, fetched by "vStopped" until it says "OK"; each thread's stop is
  // kept for it.
  run("set target-async on");
  run("set non-stop on");
  const std::string non_stop = "qSupported*\tPacketSize=3fff;QNonStop+\n"
                               "QNonStop:1\tOK\n"
                               "vCont?\tvCont;c;C;s;S;t\n"
                               "vCont;t*\tOK\n"
                               "qfThreadInfo\tm1,2,3\n"
                               "qsThreadInfo\tl\n"
                               "T*\tOK\n";
  std::string out = connect(non_stop + "once vStopped\tT05thread:2;\n"
                                       "once vStopped\tT05thread:3;\n"
                                       "vStopped\tOK\n");
  int drained = 0;
  for (const std::string &p : sent())
    if (p == "vStopped")
      drained++;
  EXPECT_EQ(drained, 3) << out;
  EXPECT_TRUE(was_sent("QNonStop:1"));
  // The stops wait in the order they came, each for its thread.
  EXPECT_EQ(peek_stop_reply(ptid_build(42000, 0, 2)) + peek_stop_reply(ptid_build(42000, 0, 3)),
            2);
  for (long tid : {1, 2, 3}) {
    target_waitstatus ws;
    ptid_t ptid = target_wait(minus_one_ptid, &ws, TARGET_WNOHANG);
    EXPECT_EQ(ptid_get_tid(ptid), tid);
    EXPECT_EQ(ws.kind, TARGET_WAITKIND_STOPPED);
    EXPECT_EQ(ws.value.sig, TARGET_SIGNAL_TRAP);
  }
  target_waitstatus ws;
  target_wait(minus_one_ptid, &ws, TARGET_WNOHANG);
  EXPECT_EQ(ws.kind, TARGET_WAITKIND_IGNORE);
  run("disconnect");
  run("set non-stop off");
  run("set target-async off");
}

TEST_F(RemoteTarget, OldestThreadList) {
  // No qfThreadInfo: the "qL" protocol, two references, done.
  connect("qfThreadInfo\t\n"
          "qL1200000000000000000\tqM021000000000000000000000000000000020000000000000003\n");
  run("info threads");
  EXPECT_TRUE(was_sent("qL1200000000000000000"));
  std::string out = run("info threads");
  EXPECT_NE(out.find("Thread 3"), std::string::npos) << out;
}

TEST_F(RemoteTarget, ExtendedRunAndAttach) {
  // No program at first; "run" starts the stub's default one by vRun.
  connect("?\tW00\nvRun;*\tT05thread:1;\nvAttach;4d2\tT05thread:2;\nvKill;*\tOK\n",
          "extended-remote");
  run("set remote exec-file prog");
  std::string out = run("run a 'b c'");
  EXPECT_TRUE(was_sent("vRun;70726f67;61;622063")) << out;
  run("set remote exec-file");
  run("kill");
  out = run("attach 1234");
  EXPECT_TRUE(was_sent("vAttach;4d2")) << out;
  run("detach");
  EXPECT_TRUE(was_sent("D"));
  // The connection stays for the next program.
  EXPECT_TRUE(remote_connected_p());
}

TEST_F(RemoteTarget, ExtendedWithoutRunPacket) {
  // Without vRun the stub restarts its program on "R0".
  connect("?\tW00\nvRun;*\t\n", "extended-remote");
  EXPECT_EQ(run("run x"), "error: Remote target does not support \"set args\" or run <ARGS>");
  run("set args");
  run("run");
  settle();
  EXPECT_TRUE(was_sent("R0"));
}

// ---- File-I/O requests ----

// The program's memory as the stub serves it: hex of BYTES.
std::string hex_of(const std::string &bytes) {
  std::string out;
  char buf[4];
  for (unsigned char c : bytes) {
    snprintf(buf, sizeof buf, "%02x", c);
    out += buf;
  }
  return out;
}

class RemoteFileio : public RemoteTarget {
protected:
  // Runs "continue" against a stub that answers it with REQUEST, then
  // with RULES; the first rule of a File-I/O reply not matched by RULES
  // stops the program.  Returns the replies the debugger sent.
  std::vector<std::string> request(const std::string &req, const std::string &rules = "") {
    connect("vCont;c\t" + req + "\n" + rules + "M*\tOK\nX*\t\nF*\tT05thread:1;\n");
    run("continue");
    take(kvt_stderr);
    std::vector<std::string> replies;
    for (const std::string &p : sent())
      if (p[0] == 'F')
        replies.push_back(p);
    run("disconnect");
    return replies;
  }
  std::string reply(const std::string &req, const std::string &rules = "") {
    std::vector<std::string> r = request(req, rules);
    return r.empty() ? "(none)" : r.back();
  }
  // A rule serving NAME, zero-ended, at ADDR; the request's pointer/length.
  static std::string name_rule(const std::string &addr, const std::string &name) {
    char len[16];
    snprintf(len, sizeof len, "%zx", name.size() + 1);
    return "m" + addr + "," + len + "\t" + hex_of(name + std::string(1, '\0')) + "\n";
  }
  static std::string name_arg(const std::string &addr, const std::string &name) {
    char len[16];
    snprintf(len, sizeof len, "%zx", name.size() + 1);
    return addr + "/" + len;
  }
};

TEST_F(RemoteFileio, Replies) {
  std::string file = dir + "/f";
  std::ofstream(file) << "0123456789";
  struct Case {
    std::string request, rules, reply;
  } cases[] = {
      // The first open gets the first descriptor after the console's.
      {"Fopen," + name_arg("2000", file) + ",0,0", name_rule("2000", file), "F3"},
      {"Fopen," + name_arg("2000", dir) + ",1,0", name_rule("2000", dir), "F-1,15"},
      {"Fopen," + name_arg("2000", "/dev/null") + ",0,0", name_rule("2000", "/dev/null"),
       "F-1,13"},
      {"Fopen," + name_arg("2000", dir + "/none") + ",0,0", name_rule("2000", dir + "/none"),
       "F-1,2"},
      // A name whose last byte is not its end is refused.
      {"Fopen,2000/2,0,0", "m2000,2\t4141\n", "F-1,16"},
      {"Fopen,2000/0,0,0", "", "F-1,16"},
      {"Fopen,2000/2000,0,0", "", "F-1,5b"},
      {"Fopen,2000/4,0,0", "m2000,4\tE01\n", "F-1,5"},
      {"Fwrite,1,3000,5", "m3000,5\t68656c6c6f\n", "F5"},
      {"Fwrite,0,3000,5", "", "F-1,9"},
      {"Fwrite,1,3000,-5", "", "F-1,16"},
      {"Fwrite,1,3000,5", "m3000,5\tE01\n", "F-1,5"},
      {"Fread,1,3000,5", "", "F-1,9"},
      {"Fread,7,3000,5", "", "F-1,9"},
      {"Fclose,-+-1", "", "F0"},
      {"Fclose,zz", "", "F-1,5"},
      {"Fclose,", "", "F-1,5"},
      {"Fclose,--", "", "F0"},
      {"Flseek,1,0,0", "", "F-1,1d"},
      {"Fisatty,2", "", "F1"},
      {"Fisatty,5", "", "F0"},
      {"Ffoo", "", "F-1,58"},
      {"Fgettimeofday,0,100", "", "F-1,16"},
      {"Fgettimeofday,0,0", "", "F0"},
      {"Fsystem,0/0", "", "F0"},
      {"Fsystem,2000/5", "m2000,5\t7472756500\n", "F-1,1"},
      {"Fstat," + name_arg("2000", "/dev/null") + ",0", name_rule("2000", "/dev/null"),
       "F-1,d"},
      {"Funlink," + name_arg("2000", "/dev/null"), name_rule("2000", "/dev/null"), "F-1,13"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.request);
    EXPECT_EQ(reply(c.request, c.rules), c.reply);
  }
  EXPECT_EQ(run("show remote system-call-allowed"),
            "Calling host system(3) call from target is not allowed\n");
  EXPECT_EQ(run("set remote system-call-allowed x"),
            "error: Illegal argument for \"set remote system-call-allowed\" command");
  EXPECT_EQ(run("set remote system-call-allowed"),
            "error: Illegal argument for \"set remote system-call-allowed\" command");
  EXPECT_EQ(run("show remote system-call-allowed x"),
            "error: Garbage after \"show remote system-call-allowed\" command: `x'");
  run("set remote system-call-allowed 1");
  EXPECT_EQ(run("show remote system-call-allowed"),
            "Calling host system(3) call from target is allowed\n");
  EXPECT_EQ(reply("Fsystem,2000/8", "m2000,8\t6578697420330000\n"), "F3");
  run("set remote system-call-allowed 0");
}

TEST_F(RemoteFileio, ConsoleStreams) {
  // Descriptor 1 is the program's output stream, 2 its error stream; the
  // host's own descriptors are never touched.
  ui_file *saved = kvt_stdtargerr;
  ui_file *err = mem_fileopen();
  kvt_stdtargerr = err;
  connect("vCont;c\tFwrite,1,3000,5\nonce F5\tFwrite,2,3000,5\nm3000,5\t68656c6c6f\nM*\tOK\n"
          "F*\tT05thread:1;\n");
  run("continue");
  kvt_stdtargerr = saved;
  EXPECT_EQ(take(err), "hello");
  EXPECT_NE(take(kvt_stderr).find("hello"), std::string::npos);
  ui_file_delete(err);
  run("disconnect");

  // Reading 4 bytes when 10 were typed delivers 4, and the next read the
  // following ones without asking again.
  static int reads;
  reads = 0;
  ui_file *in = ui_file_new();
  set_ui_file_read(in, [](ui_file *, char *buf, long) -> long {
    reads++;
    memcpy(buf, "0123456789", 10);
    return 10;
  });
  ui_file *saved_in = kvt_stdtargin;
  kvt_stdtargin = in;
  connect("vCont;c\tFread,0,3000,4\nonce F4\tFread,0,3004,4\nM*\tOK\nX*\t\nF*\tT05thread:1;\n");
  run("continue");
  kvt_stdtargin = saved_in;
  ui_file_delete(in);
  EXPECT_TRUE(was_sent("M3000,4:30313233"));
  EXPECT_TRUE(was_sent("M3004,4:34353637"));
  EXPECT_EQ(reads, 1);
}

TEST_F(RemoteFileio, HostFiles) {
  std::string file = dir + "/g", other = dir + "/h";
  {
    std::ofstream(file) << "abcdef";
  }
  chmod(file.c_str(), 0664);
  // Open, read 3, seek back 1, read 3, fstat, close, rename, unlink: each
  // answer leads to the next request.
  std::string rules = name_rule("2000", file) + name_rule("2100", other) +
                      "once F3\tFread,3,3000,3\n"
                      "once F3\tFlseek,3,-1,1\n"
                      "F2\tFread,3,3000,3\n"
                      "once F3\tFfstat,3,4000\n"
                      "once F0\tFclose,3\n"
                      "once F0\tFclose,1\n"
                      "once F0\tFopen," +
                      name_arg("2000", file) +
                      ",0,0\n"
                      "F1\tFrename," +
                      name_arg("2000", file) + "," + name_arg("2100", other) +
                      "\n"
                      "once F0\tFunlink," +
                      name_arg("2100", other) + "\n";
  std::vector<std::string> replies =
      request("Fopen," + name_arg("2000", file) + ",0,0", rules);
  std::vector<std::string> want = {"F3", "F3", "F2", "F3", "F0", "F0", "F0", "F1", "F0", "F0"};
  EXPECT_EQ(replies, want);
  EXPECT_TRUE(was_sent("M3000,3:616263"));
  EXPECT_TRUE(was_sent("M3000,3:636465"));
  // The status record: big-endian, the mode a regular file with the group
  // write bit, the size 6.
  std::string record;
  for (const std::string &p : sent())
    if (p.rfind("M4000,40:", 0) == 0)
      record = p.substr(9);
  ASSERT_EQ(record.size(), 128u);
  EXPECT_EQ(record.substr(16, 8), "000081b4");
  EXPECT_EQ(record.substr(56, 16), "0000000000000006");
  struct stat st;
  EXPECT_NE(stat(file.c_str(), &st), 0);
  EXPECT_NE(stat(other.c_str(), &st), 0);
}

TEST_F(RemoteFileio, InterruptedRequest) {
  // An interrupt the stub did not answer: the call is not made.
  connect("");
  char req[] = "Fopen,2000/6,0,0";
  remote_fileio_request(req, 1);
  settle();
  EXPECT_TRUE(was_sent("F-1,4,C"));
  EXPECT_FALSE(was_sent("m2000,6"));
}

// Ctrl-C while a request is served: before the host call (here while the
// name is read) the call is not made and the reply says so; during it
// (here the console read) the call finishes and its reply is marked.
TEST_F(RemoteFileio, CtrlCBeforeAndDuringTheHostCall) {
  std::string file = dir + "/made";
  setenv("FAKE_STUB_INTERRUPT_PID", std::to_string(getpid()).c_str(), 1);
  std::string rules = name_rule("2000", file);
  rules.insert(rules.find('\t') + 1, "<sigint>");
  EXPECT_EQ(reply("Fopen," + name_arg("2000", file) + ",201,1a4", rules), "F-1,4,C");
  EXPECT_NE(access(file.c_str(), F_OK), 0);
  unsetenv("FAKE_STUB_INTERRUPT_PID");

  ui_file *in = ui_file_new();
  set_ui_file_read(in, [](ui_file *, char *buf, long) -> long {
    raise(SIGINT);
    memcpy(buf, "abcd", 4);
    return 4;
  });
  ui_file *saved_in = kvt_stdtargin;
  kvt_stdtargin = in;
  std::string r = reply("Fread,0,3000,4");
  kvt_stdtargin = saved_in;
  ui_file_delete(in);
  EXPECT_EQ(r, "F4,0,C");
  EXPECT_TRUE(was_sent("M3000,4:61626364"));
}

// ---- The stop-reply parser ----

TEST_F(RemoteTarget, SearchAsksTheStubFirst) {
  connect("once qSearch:memory:*\t1,a002\nqSearch:memory:*\t0\n");
  EXPECT_EQ(run("find /b 0xa000, +0x20, 0x6b, 0x76"), "0xa002 <global+2>\n1 pattern found.\n");
  EXPECT_TRUE(was_sent("qSearch:memory:a000;20;kv"));
  // After the match the stub is asked again from the next byte.
  EXPECT_TRUE(was_sent("qSearch:memory:a003;1d;kv"));
  EXPECT_EQ(run("find /b 0xa000, +0x20, 0x24"), "Pattern not found.\n");
  // A pattern with the packet's special bytes goes escaped.
  EXPECT_TRUE(was_sent("qSearch:memory:a000;20;}\\x04"));
}

TEST_F(RemoteTarget, SearchWithoutTheStubsHelpReadsMemory) {
  connect("m1000,10\t00000000000000000000000000006b76\n");
  EXPECT_EQ(run("find /b 0x1000, +0x10, 0x6b, 0x76"), "0x100e\n1 pattern found.\n");
  EXPECT_TRUE(was_sent("qSearch:memory:1000;10;kv"));
  EXPECT_TRUE(was_sent("m1000,10"));
  // Not supported: the next search reads memory at once.
  EXPECT_EQ(run("find /b 0x1000, +0x10, 0x6b, 0x76"), "0x100e\n1 pattern found.\n");
  int asked = 0;
  for (const std::string &p : sent())
    asked += p.rfind("qSearch:", 0) == 0;
  EXPECT_EQ(asked, 1);
}

TEST_F(RemoteTarget, ReverseExecution) {
  std::ofstream(script_path) << "qSupported*\tPacketSize=3fff;ReverseStep+;ReverseContinue+\n"
                             << "once bs\tT05thread:1;\n"
                             << "once bc\tT05thread:1;\n"
                             << base_rules();
  run("target remote | " FAKE_STUB " " + script_path + " " + log_path);
  take(kvt_stderr);
  run("reverse-stepi");
  EXPECT_TRUE(was_sent("bs"));
  EXPECT_EQ(execution_direction, EXEC_FORWARD);
  run("reverse-continue");
  EXPECT_TRUE(was_sent("bc"));
  EXPECT_EQ(execution_direction, EXEC_FORWARD);
  run("set exec-direction reverse");
  EXPECT_EQ(run("reverse-next"),
            "error: Already in reverse mode.  Use 'next' or 'set exec-dir forward'.");
  run("set exec-direction forward");
  // The stub keeps no bookmarks.
  EXPECT_EQ(run("bookmark").rfind("error: ", 0), 0u);
  EXPECT_EQ(run("info bookmarks"), "No bookmarks.\n");
}

// Files on the stub's host: the stub serves DIR/host; rules in front of
// its own answers script the odd replies.
class RemoteHostio : public RemoteTarget {
protected:
  std::string host;
  void SetUp() override {
    RemoteTarget::SetUp();
    host = dir + "/host";
    mkdir(host.c_str(), 0700);
  }
  void serve(const std::string &rules = "", const std::string &max_write = "") {
    stub_extra = " " + host + (max_write.empty() ? "" : " " + max_write);
    connect(rules);
  }
  int count_sent(const std::string &prefix) {
    int n = 0;
    for (const std::string &p : sent())
      n += p.rfind(prefix, 0) == 0;
    return n;
  }
};

TEST_F(RemoteHostio, Commands) {
  struct Case {
    const char *command, *out;
  } cases[] = {
      {"remote get", "error: Argument required (file to get)."},
      {"remote get onlyone", "error: Invalid parameters to remote get"},
      {"remote get a b c", "error: Invalid parameters to remote get"},
      {"remote put", "error: Argument required (file to put)."},
      {"remote put a", "error: Invalid parameters to remote put"},
      {"remote delete", "error: Argument required (file to delete)."},
      {"remote delete a b", "error: Invalid parameters to remote delete"},
      {"remote get a b", "error: command can only be used with remote target"},
      {"remote put a b", "error: command can only be used with remote target"},
      {"remote delete a", "error: command can only be used with remote target"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(run(c.command), c.out) << c.command;
  std::string help = run("remote");
  EXPECT_NE(help.find("remote put -- Copy a local file to the remote system\n"), std::string::npos)
      << help;
}

TEST_F(RemoteHostio, CopiesFiles) {
  // Bytes the packets must escape, and more than one packet's worth.
  std::string data = "$#}*\x00";
  data[4] = '\0';
  for (int i = 0; i < 20000; i++)
    data += static_cast<char>(i * 7);
  std::ofstream(dir + "/local", std::ios::binary) << data;
  serve();
  EXPECT_EQ(run("remote put " + dir + "/local copy"), "");
  EXPECT_EQ(file_text(host + "/copy"), data);
  EXPECT_EQ(run("remote get copy " + dir + "/back"), "");
  EXPECT_EQ(file_text(dir + "/back"), data);
  // A host file that cannot be made: the host's error, named.
  EXPECT_EQ(run("remote get copy /nonexistent/dir/x"),
            "error: /nonexistent/dir/x: No such file or directory.");
  EXPECT_EQ(run("remote delete copy"), "");
  EXPECT_NE(access((host + "/copy").c_str(), F_OK), 0);
  EXPECT_EQ(run("remote delete copy"), "error: Remote I/O error: No such file or directory");
  EXPECT_EQ(run("remote get nosuch " + dir + "/x"),
            "error: Remote I/O error: No such file or directory");
  EXPECT_EQ(run("remote put /nonexistent/y copy"),
            "error: /nonexistent/y: No such file or directory.");
  // Every descriptor opened was closed again.
  EXPECT_EQ(count_sent("vFile:open:"), count_sent("vFile:close:") + 1);
}

TEST_F(RemoteHostio, ShortWritesAndEmptyFiles) {
  std::ofstream(dir + "/ten", std::ios::binary) << "0123456789";
  std::ofstream(dir + "/empty", std::ios::binary);
  std::ofstream(host + "/full", std::ios::binary) << "old contents";
  serve("", "3");
  EXPECT_EQ(run("remote put " + dir + "/ten ten"), "");
  EXPECT_EQ(file_text(host + "/ten"), "0123456789");
  // The unwritten rest goes again at the advanced offset.
  std::vector<std::string> writes;
  for (const std::string &p : sent())
    if (p.rfind("vFile:pwrite:", 0) == 0)
      writes.push_back(p.substr(p.find(',') + 1));
  EXPECT_EQ(writes, (std::vector<std::string>{"0,0123456789", "3,3456789", "6,6789", "9,9"}));
  // An empty file still truncates the target's, with no write at all.
  EXPECT_EQ(run("remote put " + dir + "/empty full"), "");
  EXPECT_EQ(file_text(host + "/full"), "");
  EXPECT_EQ(count_sent("vFile:pwrite:"), 4);
  // Write-only, create, truncate; mode 0700.
  EXPECT_TRUE(was_sent("vFile:open:" + hex_of("full") + ",601,1c0"));
}

TEST_F(RemoteHostio, StubClaimingMoreThanSent) {
  // Every byte escaped: a packet holds half the buffer.  A stub claiming
  // the whole buffer written still gets the rest.
  std::ofstream(dir + "/dollars", std::ios::binary) << std::string(0x3000, '$');
  serve("vFile:pwrite:*\tF7fffffff\n");
  EXPECT_EQ(run("remote put " + dir + "/dollars d"), "");
  EXPECT_GE(count_sent("vFile:pwrite:"), 2);
}

TEST_F(RemoteHostio, Replies) {
  std::ofstream(host + "/f", std::ios::binary) << "abc";
  struct Case {
    std::string rules, command, out;
  } cases[] = {
      {"vFile:open:*\tF-1,2\n", "remote get f x", "error: Remote I/O error: No such file or directory"},
      // An attachment the open does not expect.
      {"vFile:open:*\tF5;abc\n", "remote get f x", "error: Remote I/O error: Invalid argument"},
      {"vFile:open:*\tE01\n", "remote get f x", "error: Remote I/O error: Invalid argument"},
      {"vFile:open:*\tF5,2x\n", "remote get f x", "error: Remote I/O error: Invalid argument"},
      {"vFile:open:*\tF\n", "remote get f x", "error: Remote I/O error: Invalid argument"},
      {"vFile:open:*\tF-1,1234\n", "remote get f x", "error: Unknown remote I/O error 4660"},
      {"vFile:open:*\tF-1,123456789\n", "remote get f x", "error: Remote I/O error: Invalid argument"},
      {"vFile:open:*\tF5\nonce vFile:pread:*\tF3;abc\nvFile:pread:*\tF0;\n", "remote get f " + dir + "/got", ""},
      {"vFile:open:*\tF5\nvFile:pread:*\tF4;abc\n", "remote get f " + dir + "/got2",
       "error: Read returned 4, but 3 bytes."},
      // More than was asked for never lands in the buffer.
      {"vFile:open:*\tF5\nvFile:pread:*\tF2;abc\n", "remote get f " + dir + "/got3",
       "error: Read returned 2, but 3 bytes."},
      {"vFile:open:*\tF5\nvFile:pread:*\tF3\n", "remote get f " + dir + "/got4",
       "error: Remote I/O error: Invalid argument"},
      {"vFile:pwrite:*\tF0\n", "remote put " + dir + "/src p", "error: Remote write of 4 bytes returned 0!"},
      {"vFile:close:*\tF-1,9\n", "remote get f " + dir + "/got5",
       "error: Remote I/O error: Bad file descriptor"},
      {"", "remote get " + std::string(9000, 'n') + " x", "error: Packet too long for target."},
  };
  std::ofstream(dir + "/src") << "data";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.command.substr(0, 40));
    // The scripted descriptor is not the stub's own: its close is scripted too.
    serve(c.rules + "vFile:close:*\tF0\n");
    EXPECT_EQ(run(c.command), c.out);
    run("disconnect");
  }
  EXPECT_EQ(file_text(dir + "/got"), "abc");
}

TEST_F(RemoteHostio, StubWithoutHostFiles) {
  connect("");
  EXPECT_EQ(run("remote get f " + dir + "/x"),
            "error: Remote I/O error: Function not implemented");
  // Not supported: the next open is not even sent.
  EXPECT_EQ(run("remote get f " + dir + "/x"),
            "error: Remote I/O error: Function not implemented");
  EXPECT_EQ(count_sent("vFile:open:"), 1);
  EXPECT_EQ(run("symbol-file remote:prog.elf"),
            "error: `remote:prog.elf': can't open to read symbols: Function not implemented.");
}

TEST_F(RemoteHostio, ObjectFilesOnTheHost) {
  std::ifstream src("elf/quiet-arm4t.elf", std::ios::binary);
  std::ofstream(host + "/prog.elf", std::ios::binary) << src.rdbuf();
  serve();
  run("symbol-file");
  EXPECT_EQ(run("symbol-file remote:prog.elf"), "");
  EXPECT_EQ(printed("print &global"), "(int *) 0xa000\n");
  EXPECT_EQ(run("info symbol main"), "main in section .text\n");
  EXPECT_EQ(run("symbol-file remote:nosuch.elf"),
            "error: `remote:nosuch.elf': can't open to read symbols: No such file or directory.");
  std::ofstream(host + "/text", std::ios::binary) << "not an object file";
  EXPECT_EQ(run("symbol-file remote:text").rfind("error: `remote:text': can't read symbols: ", 0), 0u);
}

class StopReplies : public KvtShell {};

TEST_F(StopReplies, Table) {
  struct Case {
    const char *text;
    target_waitkind kind;
    int value;
    int nregs;
    const char *error;
  } cases[] = {
      {"T05", TARGET_WAITKIND_STOPPED, 5, 0, nullptr},
      {"T0505:00000000;0d:f0ff0100;0f:8c800000;thread:p1.1;core:0;", TARGET_WAITKIND_STOPPED, 5,
       3, nullptr},
      {"S02", TARGET_WAITKIND_STOPPED, 2, 0, nullptr},
      // A signal past the table is an unknown one.
      {"S97", TARGET_WAITKIND_STOPPED, 143, 0, nullptr},
      {"Tff", TARGET_WAITKIND_STOPPED, 143, 0, nullptr},
      {"W01", TARGET_WAITKIND_EXITED, 1, 0, nullptr},
      {"X09;process:10", TARGET_WAITKIND_SIGNALLED, 9, 0, nullptr},
      {"W00;foo", TARGET_WAITKIND_IGNORE, 0, 0, "unknown stop reply packet: W00;foo"},
      {"T05library:;", TARGET_WAITKIND_LOADED, 0, 0, nullptr},
      {"T05replaylog:1;", TARGET_WAITKIND_NO_HISTORY, 0, 0, nullptr},
      {"T05watch:a000;", TARGET_WAITKIND_STOPPED, 5, 0, nullptr},
      {"T05c:01000000;", TARGET_WAITKIND_STOPPED, 5, 1, nullptr},
      {"T05nosuch:1;", TARGET_WAITKIND_STOPPED, 5, 0, nullptr},
      {"T05thread", TARGET_WAITKIND_IGNORE, 0, 0,
       "Malformed packet(a) (missing colon): thread\nPacket: 'T05thread'\n"},
      {"T0599:1;", TARGET_WAITKIND_IGNORE, 0, 0,
       "Remote sent bad register number 0x99: 1;\nPacket: 'T0599:1;'\n"},
      {"T050d:0011;", TARGET_WAITKIND_IGNORE, 0, 0, "Reply contains invalid hex digit 59"},
      {"T050d:0011", TARGET_WAITKIND_IGNORE, 0, 0,
       "Remote register badly formatted: T050d:0011\nhere: "},
      {"T0g", TARGET_WAITKIND_IGNORE, 0, 0, "Reply contains invalid hex digit 103"},
      {"T05thread:1", TARGET_WAITKIND_IGNORE, 0, 0,
       "Remote register badly formatted: T05thread:1\nhere: "},
      {"Q", TARGET_WAITKIND_IGNORE, 0, 0, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    stop_reply *r = stop_reply_xmalloc();
    std::string err = error_of([&] { remote_parse_stop_reply(c.text, r); });
    take(kvt_stderr);
    if (c.error != nullptr) {
      EXPECT_EQ(err, std::string("error: ") + c.error);
    } else {
      EXPECT_EQ(err, "");
      EXPECT_EQ(r->ws.kind, c.kind);
      if (c.kind == TARGET_WAITKIND_STOPPED || c.kind == TARGET_WAITKIND_EXITED ||
          c.kind == TARGET_WAITKIND_SIGNALLED) {
        EXPECT_EQ(r->ws.value.integer, c.value);
      }
      EXPECT_EQ(r->nregs, c.nregs);
    }
    stop_reply_xfree(r);
  }
}

TEST_F(StopReplies, Fields) {
  stop_reply *r = stop_reply_xmalloc();
  remote_parse_stop_reply("T05thread:p2a.3;core:2;watch:a004;", r);
  EXPECT_EQ(r->ptid.pid, 0x2a);
  EXPECT_EQ(r->ptid.tid, 3);
  EXPECT_EQ(r->core, 2);
  EXPECT_EQ(r->stopped_by_watchpoint_p, 1);
  EXPECT_EQ(r->watch_data_address, 0xa004u);
  // Names are compared over their own length: "t" and "" are "thread".
  remote_parse_stop_reply("T05t:7;", r);
  EXPECT_EQ(r->ptid.tid, 7);
  remote_parse_stop_reply("T05:9;", r);
  EXPECT_EQ(r->ptid.tid, 9);
  remote_parse_stop_reply("X09;process:10", r);
  EXPECT_EQ(r->ptid.pid, 0x10);
  stop_reply_xfree(r);
}

} // namespace
