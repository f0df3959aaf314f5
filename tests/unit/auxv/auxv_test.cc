// The auxiliary vector from a fake process layer: the listing's rows and
// count, unknown tags, a vector cut short or without its terminator, the
// search for one tag, and the errors of "info auxv".
#include <gtest/gtest.h>

#include <string>

#include "fuzz/auxv/auxv_fake_target.h"
#include "kvt/auxv/auxv.h"
#include "tests/unit/kvt/kvt_shell.h"

namespace {

class Auxv : public KvtShell {
protected:
  auxv_fake_target t;
  void SetUp() override {
    KvtShell::SetUp();
    t.mem.assign({'a', 'r', 'm', 'v', '4', 't', 0});
    t.start();
  }
  void TearDown() override { t.stop(); }
};

TEST_F(Auxv, ListingRowsAndCount) {
  const std::string pagesz = "6    AT_PAGESZ            System page size               4096\n";
  const std::string end = "0    AT_NULL              End of vector                  0x0\n";
  struct {
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    int extra_bytes, count;
    std::string out;
  } cases[] = {
      {{{6, 4096}, {0, 0}}, 0, 2, pagesz + end},
      {{{99, 0x1234}, {0, 0}}, 0, 2,
       "99   ???                                                 0x1234\n" + end},
      // A half pair at the end: the pairs before it.
      {{{6, 4096}}, 4, 1, pagesz},
      // No terminator: every pair.
      {{{6, 4096}, {9, 0x8000}}, 0, 2,
       pagesz + "9    AT_ENTRY             Entry point of program         0x8000\n"},
      // Pairs after the terminator are not listed.
      {{{0, 0}, {6, 4096}}, 0, 1, end},
      {{{15, 0x1000}, {0, 0}}, 0, 2,
       "15   AT_PLATFORM          String identifying platform    0x1000 \"armv4t\"\n" + end},
  };
  for (auto &c : cases) {
    t.auxv.clear();
    for (auto &p : c.pairs)
      t.pair(p.first, p.second);
    for (int i = 0; i < c.extra_bytes; i++)
      t.auxv.push_back(1);
    EXPECT_EQ(fprint_target_auxv(kvt_stdout, &current_target), c.count);
    EXPECT_EQ(take(kvt_stdout), c.out);
  }
}

TEST_F(Auxv, SearchForOneTag) {
  t.pair(6, 4096);
  t.pair(9, 0x8000);
  t.pair(0, 0);
  CORE_ADDR val = 0;
  EXPECT_EQ(target_auxv_search(&current_target, 9, &val), 1);
  EXPECT_EQ(val, 0x8000u);
  EXPECT_EQ(target_auxv_search(&current_target, 7, &val), 0);
  // A cut pair at the end.
  t.auxv.pop_back();
  t.auxv.pop_back();
  EXPECT_EQ(target_auxv_search(&current_target, 7, &val), -1);
  t.fail = 1;
  EXPECT_EQ(target_auxv_search(&current_target, 6, &val), -1);
}

TEST_F(Auxv, InfoAuxvErrors) {
  t.fail = 1;
  EXPECT_EQ(run("info auxv"), "error: No auxiliary vector found, or failed reading it.");
  t.fail = 0;
  EXPECT_EQ(run("info auxv"), "error: Auxiliary vector is empty.");
  t.pair(6, 4096);
  EXPECT_EQ(run("info auxv"), "6    AT_PAGESZ            System page size               4096\n");
  t.stop();
  EXPECT_EQ(run("info auxv"), "error: The program has no auxiliary information now.");
  t.start();
}

} // namespace
