/*
 * Checks the string building, duplication, error text, hex digit, run time and exit helpers by
 * their results. The concat family takes its parts up to a null pointer, and hex_init must run
 * before the hex table is read. Exit behaviour is observed in a death test.
 */
#include "libmerrow/libmerrow.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

// Copies the heap string and frees it, so that a result can be compared inside one expression
// without a leak.
std::string take(char *s) {
  std::string r(s);
  std::free(s);
  return r;
}

TEST(Concat, Family) {
  // The end marker is cast because a variadic call needs an argument of real pointer type.
  EXPECT_EQ(take(concat(static_cast<char *>(nullptr))), "");
  EXPECT_EQ(take(concat("a", "", "bc", static_cast<char *>(nullptr))), "abc");
  EXPECT_EQ(concat_length("ab", "", "cde", static_cast<char *>(nullptr)), 5u);
  EXPECT_EQ(concat_length(static_cast<char *>(nullptr)), 0u);

  char buf[8];
  // With the buffer full of 'z', the terminating zero can only come from concat_copy.
  std::memset(buf, 'z', sizeof buf);
  EXPECT_EQ(concat_copy(buf, "x", "yz", static_cast<char *>(nullptr)), buf);
  EXPECT_STREQ(buf, "xyz");

  char stack[16];
  // concat_copy2 writes to the buffer this global points at, so it is set before the call and
  // cleared before stack goes out of scope.
  libmerrow_concat_ptr = stack;
  EXPECT_EQ(concat_copy2("12", "34", static_cast<char *>(nullptr)), stack);
  EXPECT_STREQ(stack, "1234");
  libmerrow_concat_ptr = nullptr;
}

TEST(Concat, ReconcatFreesTheOldStringAfterCopying) {
  char *p = xstrdup("ab");
  // p is also a part: it must still be readable while the result is built.
  EXPECT_EQ(take(reconcat(p, p, "x", static_cast<char *>(nullptr))), "abx");
  EXPECT_EQ(take(reconcat(nullptr, "q", static_cast<char *>(nullptr))), "q");
}

TEST(SmallUtilities, Duplication) {
  auto *m = static_cast<unsigned char *>(xmemdup("abc", 3, 8));
  EXPECT_EQ(std::memcmp(m, "abc\0\0\0\0\0", 8), 0);
  std::free(m);
  EXPECT_EQ(take(savestring("hello", 3)), "hel");
  auto *z = static_cast<unsigned char *>(xzalloc(16));
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(z[i], 0);
  xfree(z);
  xfree(nullptr);
}

TEST(SmallUtilities, Xstrerror) {
  EXPECT_STREQ(xstrerror(ENOENT), std::strerror(ENOENT));
  EXPECT_STREQ(xstrerror(123456), "undocumented error #123456");
  EXPECT_STREQ(xstrerror(-5), "undocumented error #-5");
  // The smallest int is written as a difference because 2147483648 does not fit an int.
  EXPECT_STREQ(xstrerror(-2147483647 - 1), "undocumented error #-2147483648");
}

TEST(SmallUtilities, HexTable) {
  hex_init();
  struct Case {
    char c;
    unsigned value;
  } cases[] = {{'0', 0}, {'9', 9}, {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15},
               {'g', 99}, {'G', 99}, {'/', 99}, {':', 99}, {' ', 99}, {'\0', 99}};
  for (const Case &c : cases)
    EXPECT_EQ(_hex_value[static_cast<unsigned char>(c.c)], c.value) << c.c;
  EXPECT_EQ(_hex_value[0xFF], 99);
  EXPECT_TRUE(hex_p('c'));
  EXPECT_FALSE(hex_p('x'));
  EXPECT_EQ(hex_value('D'), 13u);
}

TEST(SmallUtilities, RunTimeGrows) {
  long before = get_run_time();
  EXPECT_GE(before, 0);
  volatile unsigned spin = 0;
  // Spins until the reported time changes; the volatile counter gives the loop work that cannot be
  // dropped.
  while (get_run_time() == before)
    spin = spin + 1;
  EXPECT_GT(get_run_time(), before);
}

TEST(SmallUtilitiesDeathTest, XexitRunsTheCleanupFirst) {
  EXPECT_EXIT(
      {
        _xexit_cleanup = [] { std::fputs("cleaned", stderr); };
        xexit(3);
      },
      testing::ExitedWithCode(3), "^cleaned$");
}

} // namespace
