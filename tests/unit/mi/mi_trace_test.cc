// The trace commands of the machine interface through a scripted stub that
// answers the tracing packets: a run started, queried and stopped, trace
// frames found by every mode (each its own packet), the target's save, and
// the checks made before anything is sent.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/unit/mi/mi_shell.h"

namespace {

std::string le32(unsigned v) {
  char word[16];
  snprintf(word, sizeof word, "%02x%02x%02x%02x", v & 0xff, (v >> 8) & 0xff, (v >> 16) & 0xff, v >> 24);
  return word;
}

// The stub's registers: the pc at the tracepoint.
std::string registers(unsigned pc) {
  std::string g;
  for (int r = 0; r < 16; r++)
    g += le32(r == 13 ? 0x40000100u : r == 15 ? pc : static_cast<unsigned>(r + 1));
  return g + std::string(8 * 12 * 2, '0') + "00000000" + "10000013";
}

class MiTrace : public MiShell {
protected:
  void SetUp() override {
    MiShell::SetUp();
    char tmpl[] = "/tmp/mi-trace-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    exec(std::string("-file-exec-and-symbols ") + KVT_FIXTURES + "/elf/traceloop-arm4t.elf");
    std::string made = result("-break-insert -a traceloop.c:17");
    ASSERT_EQ(made.rfind("^done,bkpt={number=\"", 0), 0u) << made;
    number = made.substr(20, made.find('"', 20) - 20);
    size_t at = made.find("addr=\"0x");
    ASSERT_NE(at, std::string::npos) << made;
    addr = made.substr(at + 6, made.find('"', at + 6) - at - 6);
    unsigned pc = static_cast<unsigned>(strtoul(addr.c_str(), nullptr, 16));
    // The status the stub gives, in the order the commands ask for it: not
    // at the connection (so nothing is uploaded), never run, running, and
    // stopped by the request with two frames collected.
    std::ofstream(dir + "/script")
        << "qSupported*\tPacketSize=3fff\n?\tT05thread:1;\nqC\tQC1\nqOffsets\tText=0;Data=0;Bss=0\n"
           "qAttached*\t1\nqSymbol::\tOK\ng\t"
        << registers(pc)
        << "\nH*\tOK\nm*\t00000000\nD\tOK\n"
           "once qTStatus\t\n"
           "once qTStatus\tT0;tnotrun:0\n"
           "once qTStatus\tT1;tframes:1;tcreated:1;tsize:1000;tfree:f80;circular:0;disconn:0\n"
           "qTStatus\tT0;tstop:0;tframes:2;tcreated:2;tsize:1000;tfree:f00;circular:0;disconn:0\n"
           "QTFrame:ffffffff\tF-1\n"
           "QTFrame:1\tF-1\n"
           "QTFrame:*\tF0T" << number << "\n"
           "QT*\tOK\n";
    std::string connect = exec("-target-select remote | " FAKE_STUB " " + dir + "/script " + dir + "/log");
    ASSERT_NE(connect.find("^connected"), std::string::npos) << connect;
  }
  // The packets starting with PREFIX the stub received since the last call.
  std::vector<std::string> sent(const std::string &prefix) {
    std::ifstream in(dir + "/log");
    std::string line;
    std::vector<std::string> out;
    for (int n = 0; std::getline(in, line); n++)
      if (n >= seen && line.rfind(prefix, 0) == 0)
        out.push_back(line);
    seen = 0;
    std::ifstream again(dir + "/log");
    while (std::getline(again, line))
      seen++;
    return out;
  }
  void TearDown() override {
    exec("-target-disconnect");
    exec("-break-delete");
    std::string rm = "rm -rf '" + dir + "'";
    EXPECT_EQ(system(rm.c_str()), 0);
  }
  std::string dir, number, addr;
  int seen = 0;
};

TEST_F(MiTrace, RunIsStartedQueriedStoppedAndItsFramesFound) {
  EXPECT_EQ(result("-trace-status"), "^done,supported=\"1\",running=\"0\",disconnected=\"0\",circular=\"0\"");
  sent("");
  EXPECT_EQ(result("-trace-start"), "^done");
  std::vector<std::string> start = sent("QT");
  ASSERT_FALSE(start.empty());
  EXPECT_EQ(start.front(), "QTinit");
  EXPECT_EQ(start.back(), "QTStart");
  EXPECT_EQ(result("-trace-status"),
            "^done,supported=\"1\",running=\"1\",frames=\"1\",frames-created=\"1\",buffer-size=\"4096\","
            "buffer-free=\"3968\",disconnected=\"0\",circular=\"0\"");
  // Frames may not be looked at while the run goes on; dropping the
  // selection may.
  EXPECT_EQ(result("-trace-find frame-number 0"),
            "^error,msg=\"May not look at trace frames while trace is running.\"");
  EXPECT_TRUE(sent("QTFrame").empty());
  EXPECT_EQ(result("-trace-find none"), "^done,found=\"0\"");
  EXPECT_EQ(sent("QTFrame"), std::vector<std::string>{"QTFrame:ffffffff"});

  // Stopped: the status is written without "supported" and "running".
  EXPECT_EQ(result("-trace-stop"),
            "^done,stop-reason=\"request\",frames=\"2\",frames-created=\"2\",buffer-size=\"4096\","
            "buffer-free=\"3840\",disconnected=\"0\",circular=\"0\"");
  EXPECT_EQ(sent("QTStop"), std::vector<std::string>{"QTStop"});

  std::string found = result("-trace-find frame-number 0");
  EXPECT_EQ(found.rfind("^done,found=\"1\",tracepoint=\"" + number + "\",traceframe=\"0\",frame={level=\"0\","
                        "addr=\"" + addr + "\",func=\"main\"",
                        0),
            0u)
      << found;
  EXPECT_NE(found.find("file=\"src/traceloop.c\""), std::string::npos) << found;
  EXPECT_NE(found.find("line=\"17\"}"), std::string::npos) << found;
  EXPECT_EQ(sent("QTFrame"), std::vector<std::string>{"QTFrame:0"});
  // Past the last frame: nothing found, and the frame is the program's
  // (the stub's registers) again.
  EXPECT_EQ(result("-trace-find frame-number 1").rfind("^done,found=\"0\",frame={", 0), 0u);
  EXPECT_EQ(result("-trace-find none").rfind("^done,found=\"0\"", 0), 0u);
  EXPECT_EQ(result("-trace-save -r saved.tf"), "^done");
  // The file name goes as hex.
  EXPECT_EQ(sent("QTSave"), std::vector<std::string>{"QTSave:73617665642e7466"});
}

// Each mode sends its own find packet, with its arguments evaluated.
TEST_F(MiTrace, EveryModeSendsItsFindPacket) {
  ASSERT_EQ(result("-trace-start"), "^done");
  ASSERT_EQ(result("-trace-stop").rfind("^done", 0), 0u);
  unsigned pc = static_cast<unsigned>(strtoul(addr.c_str(), nullptr, 16));
  char hex[32];
  snprintf(hex, sizeof hex, "%x", pc);
  std::string line_start = hex;
  struct Case {
    std::string line, packet;
  } cases[] = {
      {"-trace-find frame-number 3", "QTFrame:3"},
      {"-trace-find tracepoint-number " + number, "QTFrame:tdp:" + number},
      {"-trace-find pc " + addr, "QTFrame:pc:" + line_start},
      {"-trace-find pc &g_sum", ""},
      {"-trace-find pc-inside-range 0x8000 0x8000+16", "QTFrame:range:8000:8010"},
      {"-trace-find pc-outside-range 0x8000 0x9000", "QTFrame:outside:8000:9000"},
      {"-trace-find line traceloop.c:17", "QTFrame:range:" + line_start + ":"},
  };
  sent("");
  for (const Case &c : cases) {
    std::string out = result(c.line);
    EXPECT_EQ(out.rfind("^done,found=\"1\",tracepoint=\"" + number + "\",traceframe=\"0\",frame={", 0), 0u)
        << c.line << ": " << out;
    std::vector<std::string> packets = sent("QTFrame");
    ASSERT_EQ(packets.size(), 1u) << c.line;
    if (!c.packet.empty())
      EXPECT_EQ(packets[0].rfind(c.packet, 0), 0u) << c.line << ": " << packets[0];
    else
      EXPECT_EQ(packets[0].rfind("QTFrame:pc:", 0), 0u) << c.line << ": " << packets[0];
  }
}

// Arguments are checked before anything goes to the target.
TEST_F(MiTrace, BadArgumentsSendNothing) {
  struct Case {
    const char *line, *msg;
  } cases[] = {
      {"-trace-find", "trace selection mode is required"},
      {"-trace-find Line 17", "Invalid mode 'Line'"},
      {"-trace-find frame", "Invalid mode 'frame'"},
      {"-trace-find frame-number", "frame number is required"},
      {"-trace-find frame-number 1 2", "frame number is required"},
      {"-trace-find tracepoint-number", "tracepoint number is required"},
      {"-trace-find pc", "PC is required"},
      {"-trace-find pc-inside-range 0x8000", "Start and end PC are required"},
      {"-trace-find pc-outside-range 1 2 3", "Start and end PC are required"},
      {"-trace-find line", "Line is required"},
      {"-trace-find line traceloop.c:17 18", "Line is required"},
      {"-trace-find line traceloop.c:9999", "Could not find the specified line"},
      {"-trace-find pc nosuch", "No symbol \\\"nosuch\\\" in current context."},
      {"-trace-save", "Usage: -trace-save [-r] filename"},
      {"-trace-save -r a b", "Usage: -trace-save [-r] filename"},
      {"-trace-save -x a", "Invalid option: -x"},
  };
  sent("");
  for (const Case &c : cases)
    EXPECT_EQ(result(c.line), std::string("^error,msg=\"") + c.msg + "\"") << c.line;
  EXPECT_TRUE(sent("QT").empty());
}

} // namespace
