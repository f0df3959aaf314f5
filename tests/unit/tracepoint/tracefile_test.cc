// The trace-file target on files made here: what one memory request
// returns where blocks meet, and which registers a block supplies.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "kvt/arch/kvtarch.h"
#include "kvt/arch/regcache.h"
#include "kvt/target/target.h"
#include "kvt/tracepoint/tracepoint.h"
#include "tests/unit/kvt/kvt_shell.h"

namespace {

void put(std::string &s, uint64_t v, int n) {
  for (int i = 0; i < n; i++)
    s.push_back(static_cast<char>(v >> (8 * i)));
}

std::string m_block(uint64_t addr, const std::string &bytes) {
  std::string b = "M";
  put(b, addr, 8);
  put(b, bytes.size(), 2);
  return b + bytes;
}

class TraceFile : public KvtShell {
protected:
  std::string path = testing::TempDir() + "kvt-tfile-" + std::to_string(getpid()) + ".tf";

  static void SetUpTestSuite() {
    KvtShell::SetUpTestSuite();
    run("file elf/traceloop-arm4t.elf");
  }
  // A file of one frame of target tracepoint 1 (at 0x8b94) with BLOCKS.
  void open(const std::string &blocks, int regblock = 168) {
    char head[128];
    snprintf(head, sizeof head,
             "\x7fTRACE0\nR %x\nstatus 0;tstop:0;tframes:1\ntp T1:8b94:E:0:0\n\n", regblock);
    std::string data = head;
    put(data, 1, 2);
    put(data, blocks.size(), 4);
    data += blocks;
    data.append(4, '\0');
    FILE *f = fopen(path.c_str(), "wb");
    fwrite(data.data(), 1, data.size(), f);
    fclose(f);
    ASSERT_EQ(run("target tfile " + path).find("error"), std::string::npos);
    // The merge made the tracepoint; numbers go on from earlier tests.
    ASSERT_EQ(run("tfind 0").rfind("Found trace frame 0, tracepoint ", 0), 0u);
  }
  void TearDown() override {
    run("tfind none");
    run("delete tracepoints");
    unlink(path.c_str());
  }
  static LONGEST read(ULONGEST addr, LONGEST len, kvt_byte *buf) {
    return current_target.to_xfer_partial(&current_target, TARGET_OBJECT_MEMORY, nullptr, buf,
                                          nullptr, addr, len);
  }
};

TEST_F(TraceFile, OneRequestStopsAtTheEndOfItsBlock) {
  open(m_block(0x1000, "\x11\x22\x33\x44") + m_block(0x1004, "\x55\x66\x77\x88"));
  kvt_byte buf[8] = {};
  EXPECT_EQ(read(0x1000, 8, buf), 4);
  EXPECT_EQ(buf[3], 0x44);
  EXPECT_EQ(read(0x1002, 2, buf), 2);
  EXPECT_EQ(buf[0], 0x33);
  EXPECT_EQ(buf[1], 0x44);
  EXPECT_EQ(read(0x1006, 8, buf), 2);
  EXPECT_EQ(buf[1], 0x88);
  // Neither collected nor read-only in the executable.
  EXPECT_EQ(read(0xa000, 4, buf), -1);
  // Read-only memory comes from the executable: main's first instruction.
  EXPECT_EQ(read(0x8b44, 4, buf), 4);
  EXPECT_EQ(buf[3], 0xe2);
  EXPECT_EQ(error_of([&] {
              current_target.to_xfer_partial(&current_target, TARGET_OBJECT_MEMORY, nullptr,
                                             nullptr, buf, 0x1000, 1);
            }),
            "error: tfile_xfer_partial: trace file is read-only");
}

TEST_F(TraceFile, RegisterBlocksAndTheirAbsence) {
  // All raw registers, the last (cpsr) included.
  std::string r = "R";
  for (int n = 0; n < 16; n++)
    put(r, 0x100 + n, 4);
  r.append(96, '\0');
  put(r, 0xfeed, 4);
  put(r, 0x600000d3, 4);
  open(r);
  EXPECT_EQ(run("output/x $r7"), "0x107");
  EXPECT_EQ(run("output/x $cpsr"), "0x600000d3");
  run("tfind none");
  run("delete tracepoints");

  // No register block: nothing is available but the pc, which is the
  // tracepoint's address.
  open(m_block(0x1000, "abcd"));
  regcache *rc = get_current_regcache();
  ULONGEST pc = 0;
  regcache_raw_read_unsigned(rc, kvtarch_pc_regnum(get_regcache_arch(rc)), &pc);
  EXPECT_EQ(pc, 0x8b94u);
  EXPECT_TRUE(regcache_raw_unavailable_p(rc, 0));
}

// From a terminal a frame that is not there is an error, and so is going
// back from the first.
TEST_F(TraceFile, TerminalRefusals) {
  open(m_block(0x1000, "abcd"));
  EXPECT_EQ(error_of([] { tfind_1(tfind_number, 5, 0, 0, 1); }),
            "error: Target failed to find requested trace frame.");
  // The frame still selected is still the one read.
  EXPECT_EQ(get_traceframe_number(), 0);
  kvt_byte buf[4];
  EXPECT_EQ(read(0x1000, 4, buf), 4);
  run("tfind 0");
  std::string minus = "-";
  EXPECT_EQ(error_of([&] { trace_find_command(minus.data(), 1); }),
            "error: already at start of trace buffer");
  // From a script it deselects instead.
  EXPECT_EQ(run("tfind -"), "No longer looking at any trace frame\n");
}

} // namespace
