/*
 * Checks how update_path replaces the leading directory of a path by key and folds ".." steps, and
 * how set_std_prefix and translate_name behave. The results depend on environment variables and on
 * the global std_prefix, so the order of the steps matters.
 */
#include "xqr/prefix.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {
std::string updated(const char *path, const char *key) {
  char *p = update_path(path, key);
  std::string s = p;
  std::free(p);
  return s;
}
} // namespace

TEST(Prefix, ComponentKeysAndParentSteps) {
  setenv("XQR_ROOT", "/opt/x", 1);
  unsetenv("HEXKIT_ROOT");
  setenv("TOOLS_HOME", "/home/t", 1);
  // A prefix matches whole components only, so "/tamborx/lib" stays. A ".." is folded where the
  // directory does not exist, but "/tmp/../c" is kept.
  struct {
    const char *path, *key, *expect;
  } cases[] = {
      {"/tambor/lib/xqr/", "XQR", "/opt/x/lib/xqr/"},
      {"/tambor/lib/xqr/", "HEXKIT", "/tambor/lib/xqr/"},
      {"/tambor/lib/xqr/", nullptr, "/tambor/lib/xqr/"},
      {"/tambor", "XQR", "/opt/x"},
      {"/tamborx/lib", "XQR", "/tamborx/lib"},
      {"/tambor/bin", "$TOOLS_HOME", "/home/t/bin"},
      {"/no-such-dir-here/b/../c", nullptr, "/no-such-dir-here/c"},
      {"/tmp/../c", nullptr, "/tmp/../c"},
      {"/no-such-dir-here/b/./../c", nullptr, "/no-such-dir-here/c"},
      {"/no-such-dir-here/./b/../c", nullptr, "/no-such-dir-here/./c"},
      {"/../c", nullptr, "/../c"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(updated(c.path, c.key), c.expect) << c.path << " " << (c.key ? c.key : "");

  // Only the first 10 characters count, which cuts "/usr/localxyz" down to "/usr/local".
  set_std_prefix("/usr/localxyz", 10);
  EXPECT_STREQ(std_prefix, "/usr/local");
  EXPECT_EQ(updated("/usr/local/lib", "HEXKIT"), "/usr/local/lib");
  unsetenv("XQR_ROOT");
  EXPECT_EQ(updated("/usr/local/lib", "XQR"), "/usr/local/lib");
  unsetenv("TOOLS_HOME");
  EXPECT_EQ(updated("/usr/local/lib", "$TOOLS_HOME"), "/tambor/lib");
  set_std_prefix("/tambor", 7);

  // A value that names itself again stops after a bounded number of rounds.
  setenv("LOOP_ROOT", "@LOOP", 1);
  char *loop = translate_name(strdup("@LOOP/x"));
  EXPECT_EQ(loop[0], '@');
  std::free(loop);
}
