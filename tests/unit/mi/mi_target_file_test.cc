// -target-file-put, -target-file-get and -target-file-delete through a
// scripted stub that serves its host files (qemu-arm's stub has none).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "tests/unit/mi/mi_shell.h"

namespace {

std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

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
    std::ofstream(dir + "/script") << "qSupported*\tPacketSize=3fff\n?\tT05thread:1;\nqC\tQC1\n"
                                      "qOffsets\tText=0;Data=0;Bss=0\nqAttached*\t1\nqSymbol::\tOK\n"
                                      "g\t" + registers() + "\nH*\tOK\nm*\t00000000\nD\tOK\n";
    std::string connect = exec("-target-select remote | " FAKE_STUB " " + dir + "/script " + dir +
                               "/log " + host);
    ASSERT_NE(connect.find("^connected"), std::string::npos) << connect;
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
  EXPECT_EQ(slurp(host + "/copy"), data);
  EXPECT_EQ(result("-target-file-get copy " + dir + "/back"), "^done");
  EXPECT_EQ(slurp(dir + "/back"), data);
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

} // namespace
