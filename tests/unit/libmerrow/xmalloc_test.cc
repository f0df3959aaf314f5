/*
 * Exercises the checked allocators at their edges: zero sizes, a null old block, a copy shorter
 * than its block, and exhaustion, which ends the process with a message.
 */
#include "libmerrow/libmerrow.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

TEST(Xmalloc, ZeroSizesGiveUsableBlocks) {
  char *p = static_cast<char *>(xmalloc(0));
  p[0] = 'x';
  std::free(p);
  char *q = static_cast<char *>(xcalloc(0, 16));
  EXPECT_EQ(q[0], 0);
  std::free(q);
  char *r = static_cast<char *>(xrealloc(nullptr, 4));
  std::memcpy(r, "abc", 4);
  EXPECT_STREQ(r, "abc");
  std::free(r);
}

TEST(Xmalloc, MemdupZeroFillsTheTail) {
  auto *p = static_cast<unsigned char *>(xmemdup("abc", 3, 8));
  EXPECT_EQ(std::memcmp(p, "abc\0\0\0\0\0", 8), 0);
  std::free(p);
}

TEST(XmallocDeathTest, ExhaustionNamesTheProgram) {
  xmalloc_set_program_name("prog");
  // A quarter of the address range is more than malloc can supply, so the failure path runs, in a
  // child process.
  EXPECT_EXIT(xmalloc(~size_t{0} >> 2), testing::ExitedWithCode(1),
              "\nprog: out of memory allocating [0-9]+ bytes after a total of [0-9]+ bytes\n");
}
