/*
 * Feeds command lines to the hook for "pqz" through run_hook and compares the words it makes of
 * them, or the message and exit status when it refuses them.
 */
#include "tests/unit/xqr/hook_util.h"

#include <gtest/gtest.h>

TEST(PqzHook, CommandLines) {
  struct {
    std::vector<const char *> in;
    const char *out;
  } cases[] = {
      {{}, "-E -"},
      {{"a.c", "out.i"}, "-E a.c -o out.i"},
      {{"foo.txt"}, "-E -x c foo.txt"},
      {{"foo.s"}, "-E -x assembler-with-pqz foo.s"},
      {{"-E", "a.c"}, "-E a.c"},
      {{"-E", "-"}, "-E -"},
      {{"-x", "c", "b.zz"}, "-E -x c b.zz"},
  };
  for (const auto &c : cases) {
    // Cleared for each case, so that the 1 seen afterwards comes from this call and not from the
    // one before.
    is_pqz_driver = 0;
    HookResult r = run_hook("pqz", c.in);
    EXPECT_EQ(r.words, c.out);
    EXPECT_EQ(is_pqz_driver, 1);
  }
}

TEST(PqzHook, RefusedCommandLines) {
  progname = "pqz";
  open_quote = close_quote = "'";
  EXPECT_EXIT(run_hook("pqz", {"-c", "a.c"}), testing::ExitedWithCode(1),
              "pqz: fatal error: '-c' is not a valid option to the preprocessor\ncompilation terminated.\n");
  EXPECT_EXIT(run_hook("pqz", {"a.c", "b.c", "c.c"}), testing::ExitedWithCode(1),
              "pqz: fatal error: too many input files\n");
}
