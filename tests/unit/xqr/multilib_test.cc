/*
 * Checks how the given switches select a library directory from the built-in multilib texts, and
 * how those texts are listed or rejected. Most cases save switches, call set_multilib_dir and
 * print the result inside a death test. The parent process then matches the child's standard error
 * and exit status, and its own globals stay as they were.
 */
#include "xqr/driver-options.h"
#include "xqr/multilib.h"
#include "xqr/search.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The in-effect options are fixed on first use for the whole run, so each
// command line is tried in a process of its own.
[[noreturn]] void choose(std::vector<const char *> opts) {
  // The child starts with a copy of the parent's globals, so earlier switches are dropped first.
  n_switches = 0;
  for (const char *o : opts)
    save_switch(o, 0, nullptr, false);
  set_multilib_dir();
  // A death test matches only standard error, so the result is printed there.
  std::fprintf(stderr, "dir=%s os=%s\n", multilib_dir ? multilib_dir : "(none)",
               multilib_os_dir ? multilib_os_dir : "(none)");
  std::exit(0);
}

[[noreturn]] void listing() {
  n_switches = 0;
  set_multilib_dir();
  // The listing goes to standard output, which the death test doesn't see, so it is captured and
  // written again to standard error.
  testing::internal::CaptureStdout();
  print_multilib_info();
  std::string out = testing::internal::GetCapturedStdout();
  std::fputs(out.c_str(), stderr);
  int lines = 0;
  for (char c : out)
    lines += c == '\n';
  std::fprintf(stderr, "lines=%d\n", lines);
  std::exit(0);
}

} // namespace

TEST(Multilib, TableOfTheBuiltInSelectText) {
  std::string text = multilib_select;
  int entries = 0;
  // A semicolon ends each entry, so counting them counts the entries.
  for (char c : text)
    entries += c == ';';
  EXPECT_EQ(entries, 126);
  EXPECT_EQ(text.substr(0, text.find(';') + 1),
            ". !marm !mthumb !mfloat-abi=hard !mlittle-endian !mbig-endian !mhard-float !msoft-float "
            "!mno-thumb-interwork !mthumb-interwork;");
  // The search starts before the final semicolon and so finds the one that ends the entry before
  // the last; the last entry begins one character later.
  std::string last = text.substr(text.rfind(';', text.size() - 2) + 1);
  EXPECT_EQ(last, "thumb/be/soft/interwork !marm mthumb !mfloat-abi=hard !mlittle-endian mbig-endian !mhard-float "
                  "msoft-float !mno-thumb-interwork mthumb-interwork;");
  EXPECT_NE(text.find("fpu/fpu "), std::string::npos);
}

TEST(Multilib, Selection) {
  // Switches must fit an entry as a whole: -mthumb and -mhard-float each have a directory, but
  // together they fit none and the result is empty. -mbe selects the same directory as
  // -mbig-endian.
  struct {
    std::vector<const char *> opts;
    const char *expect;
  } cases[] = {
      {{}, "dir=\\(none\\) os=\\(none\\)"},
      {{"-mthumb"}, "dir=thumb os=thumb"},
      {{"-mbig-endian"}, "dir=be os=be"},
      {{"-mbe"}, "dir=be os=be"},
      {{"-mthumb", "-mbig-endian"}, "dir=thumb/be os=thumb/be"},
      {{"-mhard-float"}, "dir=fpu os=fpu"},
      {{"-mfloat-abi=hard", "-mhard-float"}, "dir=fpu/fpu os=fpu/fpu"},
      {{"-mthumb-interwork"}, "dir=interwork os=interwork"},
      {{"-marm"}, "dir=\\(none\\) os=\\(none\\)"},
      {{"-mthumb", "-mhard-float"}, "dir=\\(none\\) os=\\(none\\)"},
  };
  for (const auto &c : cases)
    EXPECT_EXIT(choose(c.opts), testing::ExitedWithCode(0), std::string("^") + c.expect + "\n$")
        << (c.opts.empty() ? "(none)" : c.opts[0]);
}

TEST(Multilib, SwitchesMarkedIgnoredDoNotCount) {
  // The ignore bit is set after saving and before selection, so -mthumb is on the list but the
  // result is the same as with no switches.
  EXPECT_EXIT(
      {
        n_switches = 0;
        save_switch("-mthumb", 0, nullptr, false);
        switches[0].live_cond |= SWITCH_IGNORE;
        set_multilib_dir();
        std::fprintf(stderr, "dir=%s\n", multilib_dir ? multilib_dir : "(none)");
        std::exit(0);
      },
      testing::ExitedWithCode(0), "^dir=\\(none\\)\n$");
}

TEST(Multilib, PrintMultiLib) {
  // Each line is a directory, a semicolon and the switches that select it, each after an "@". The
  // select text has 126 entries but only 20 are listed. The pattern fixes the start and the end
  // and lets the middle vary.
  EXPECT_EXIT(listing(), testing::ExitedWithCode(0),
              "^\\.;\nthumb;@mthumb\nfpu;@mfloat-abi=hard\nbe;@mbig-endian\nfpu;@mhard-float\n"
              "interwork;@mthumb-interwork\nfpu/interwork;@mhard-float@mthumb-interwork\n(.*\n)*"
              "thumb/be/interwork;@mthumb@mbig-endian@mthumb-interwork\nlines=20\n$");
}

TEST(Multilib, MalformedTexts) {
  // The text is replaced inside the death test's child, so the parent keeps the real one for other
  // tests.
  EXPECT_EXIT(
      {
        multilib_select = "broken";
        set_multilib_dir();
      },
      testing::ExitedWithCode(1), "multilib select 'broken' is invalid");
  // used_arg reads the matches text, so a bad one ends the process there, without any directory
  // being selected.
  EXPECT_EXIT(
      {
        multilib_matches = "nospace";
        n_switches = 0;
        used_arg("x", 1);
      },
      testing::ExitedWithCode(1), "multilib spec 'nospace' is invalid");
}
