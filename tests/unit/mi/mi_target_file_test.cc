// The machine interface through a scripted stub: -target-file-put,
// -target-file-get and -target-file-delete on the files it serves (qemu-arm's
// stub has none), and the memory packets variable-object updates cost.
#include <gtest/gtest.h>

#include "tests/unit/file_text.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "tests/unit/mi/mi_shell.h"

namespace {

// The stub's registers: r13 and the pc somewhere plausible.
std::string registers(void) {
  std::string g;
  char word[16];
  for (int r = 0; r < 16; r++) {
    unsigned v = r == 13 ? 0x40000100u : r == 15 ? 0x8000u : static_cast<unsigned>(r + 1);
    snprintf(word, sizeof word, "%02x%02x%02x%02x", v & 0xff, (v >> 8) & 0xff, (v >> 16) & 0xff, v >> 24);
    g += word;
  }
  return g + std::string(8 * 12 * 2, '0') + "00000000" + "10000060";
}

class MiTargetFile : public MiShell {
protected:
  void SetUp() override {
    MiShell::SetUp();
    char tmpl[] = "/tmp/mi-target-file-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    host = dir + "/host";
    ASSERT_EQ(mkdir(host.c_str(), 0700), 0);
    exec(std::string("-file-exec-and-symbols ") + KVT_FIXTURES + "/elf/types-arm4t.elf");
    std::ofstream(dir + "/script") << extra_rules() << "qSupported*\tPacketSize=3fff\n?\tT05thread:1;\nqC\tQC1\n"
                                      "qOffsets\tText=0;Data=0;Bss=0\nqAttached*\t1\nqSymbol::\tOK\n"
                                      "g\t" + registers() + "\nH*\tOK\nm*\t00000000\nD\tOK\n";
    std::string connect = exec("-target-select remote | " FAKE_STUB " " + dir + "/script " + dir +
                               "/log " + host);
    ASSERT_NE(connect.find("^connected"), std::string::npos) << connect;
  }
  // Rules of a derived suite, ahead of the common ones; the program is
  // loaded by then.
  virtual std::string extra_rules() { return ""; }
  // How many packets starting with PREFIX the stub received so far.
  int count_sent(const std::string &prefix) {
    std::ifstream in(dir + "/log");
    std::string line;
    int n = 0;
    while (std::getline(in, line))
      n += line.rfind(prefix, 0) == 0;
    return n;
  }
  void TearDown() override {
    exec("-target-disconnect");
    std::string rm = "rm -rf '" + dir + "'";
    EXPECT_EQ(system(rm.c_str()), 0);
  }
  std::string dir, host;
};

TEST_F(MiTargetFile, FilesGoThereAndBackAndAreDeleted) {
  std::string data = "$#}*";
  data += '\0';
  for (int i = 0; i < 5000; i++)
    data += static_cast<char>(i * 7);
  std::ofstream(dir + "/local", std::ios::binary) << data;
  EXPECT_EQ(result("-target-file-put " + dir + "/local copy"), "^done");
  EXPECT_EQ(file_text(host + "/copy"), data);
  EXPECT_EQ(result("-target-file-get copy " + dir + "/back"), "^done");
  EXPECT_EQ(file_text(dir + "/back"), data);
  EXPECT_EQ(result("-target-file-delete copy"), "^done");
  EXPECT_NE(access((host + "/copy").c_str(), F_OK), 0);
  struct Case {
    const char *line, *msg;
  } cases[] = {
      {"-target-file-get copy /tmp/never", "Remote I/O error: No such file or directory"},
      {"-target-file-delete copy", "Remote I/O error: No such file or directory"},
      {"-target-file-put /nonexistent/x y", "/nonexistent/x: No such file or directory."},
  };
  for (const Case &c : cases)
    EXPECT_EQ(result(c.line), std::string("^error,msg=\"") + c.msg + "\"") << c.line;
}

// An update reads each object whose value it compares once: none for an
// aggregate whose children were never listed, none for a frozen object.
TEST_F(MiTargetFile, UpdatesReadOnlyTheValuesTheyCompare) {
  for (const char *line : {"-var-create a * g_int", "-var-create b * g_short", "-var-create o * g_outer",
                           "-var-create f * g_uint", "-var-set-frozen f 1"})
    ASSERT_EQ(result(line).rfind("^done", 0), 0u) << line;
  int before = count_sent("m");
  EXPECT_EQ(result("-var-update *"), "^done,changelist=[]");
  EXPECT_EQ(count_sent("m") - before, 2);
  // Listed children are compared too; frozen ones are not read.
  result("-var-list-children o");
  before = count_sent("m");
  result("-var-update o");
  EXPECT_GE(count_sent("m") - before, 1);
  for (const char *child : {"id", "in", "num", "flag", "level", "delta", "next", "fn"})
    result(std::string("-var-set-frozen o.") + child + " 1");
  before = count_sent("m");
  EXPECT_EQ(result("-var-update o"), "^done,changelist=[]");
  EXPECT_EQ(count_sent("m") - before, 0);
  for (const char *name : {"a", "b", "o", "f"})
    result(std::string("-var-delete ") + name);
}

// The fifteen elements of g_grid, each a root: every update reads each
// once; with their memory marked cacheable, one read of 64 bytes per
// cache line they touch serves them all.
class MiCachedMemory : public MiTargetFile {
protected:
  std::string extra_rules() override {
    std::string out = result("-data-evaluate-expression &g_grid");
    size_t at = out.find("0x");
    EXPECT_NE(at, std::string::npos) << out;
    grid = strtoul(out.c_str() + at, nullptr, 16);
    std::string rules;
    for (unsigned long line = grid & ~63ul; line < grid + 60; line += 64) {
      char rule[64];
      snprintf(rule, sizeof rule, "m%lx,40\t", line);
      rules += rule + std::string(128, '0') + "\n";
      lines++;
    }
    return rules;
  }
  unsigned long grid = 0;
  int lines = 0;
};

TEST_F(MiCachedMemory, CacheableDataIsReadALineAtATime) {
  ASSERT_NE(grid, 0ul);
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 5; c++) {
      std::string n = std::to_string(r) + std::to_string(c);
      ASSERT_EQ(result("-var-create g" + n + " * g_grid[" + std::to_string(r) + "][" + std::to_string(c) + "]")
                    .rfind("^done", 0),
                0u);
    }
  int before = count_sent("m");
  result("-var-update *");
  EXPECT_EQ(count_sent("m") - before, 15);
  char mem[96];
  snprintf(mem, sizeof mem, "-interpreter-exec console \"mem 0x%lx 0x%lx cache\"", grid & ~63ul,
           (grid & ~63ul) + 64ul * static_cast<unsigned long>(lines));
  ASSERT_NE(exec(mem).find("^done"), std::string::npos);
  before = count_sent("m");
  result("-var-update *");
  EXPECT_EQ(count_sent("m") - before, lines);
  // Those reads are whole lines.
  std::ifstream in(dir + "/log");
  std::string packet;
  int n = 0;
  while (std::getline(in, packet)) {
    if (packet.rfind("m", 0) == 0 && n++ >= before) {
      EXPECT_EQ(packet.substr(packet.size() - 3), ",40") << packet;
    }
  }
  exec("-interpreter-exec console \"delete mem\"");
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 5; c++)
      result("-var-delete g" + std::to_string(r) + std::to_string(c));
}

} // namespace
