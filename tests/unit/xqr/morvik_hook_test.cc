/*
 * Passes command lines through the language hook with run_hook, then compares the canonical words
 * of the rewritten line and the number of libraries added.
 */
#include "tests/unit/xqr/hook_util.h"

#include <gtest/gtest.h>

TEST(MorvikHook, CommandLines) {
  // The count covers only libraries the hook adds itself. For a.o with -lm, the given -l m is
  // moved behind -l korvel and not counted, so the result is 1 and not 2.
  struct {
    std::vector<const char *> in;
    const char *out;
    int libraries;
  } cases[] = {
      {{"a.c"}, "-x c++ a.c -x none -l korvel -l m", 2},
      {{"-c", "a.cc"}, "-c a.cc", 0},
      {{"a.o", "-lm"}, "a.o -l korvel -l m", 1},
      {{"-static-libkorvel", "a.o"}, "a.o -Wl,-Bstatic -l korvel -Wl,-Bdynamic -l m", 2},
      {{"-static", "-static-libkorvel", "a.o"}, "-static a.o -l korvel -l m", 2},
      {{"x.h"}, "-x c++-header x.h -x none", 0},
      {{"t.i"}, "-x c++-pqz-output t.i -x none -l korvel -l m", 2},
      {{"-x", "c", "a.q"}, "-x c a.q", 0},
      {{"-x", "c++", "a.q"}, "-x c++ a.q -l korvel -l m", 2},
      {{"a.o", "-lc", "-lm"}, "a.o -l korvel -l m -l c", 1},
      {{"-nostdlib", "a.o"}, "-nostdlib a.o", 0},
      {{"-Wl,-v"}, "-Wl,-v -l korvel -l m", 2},
  };
  for (const auto &c : cases) {
    HookResult r = run_hook("morvik", c.in);
    EXPECT_EQ(r.words, c.out) << c.in[0];
    EXPECT_EQ(r.added_libraries, c.libraries) << c.in[0];
  }
  EXPECT_EQ(lang_specific_pre_link(), 0);
  EXPECT_EQ(lang_specific_extra_outfiles, 0);
}
