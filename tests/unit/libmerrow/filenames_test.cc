/*
 * Checks the file name helpers: base names, relocated install prefixes, careful unlinking and path
 * resolution. The first tests work on names alone, while the FilesOnDisk tests build real files,
 * links and directories under a directory of their own. Results that the library allocates go
 * through take, which frees them and turns null into text.
 */
#include "libmerrow/filenames.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Null becomes "(null)", so the tables can list a failed call as an ordinary expected string.
std::string take(char *s) {
  if (s == nullptr)
    return "(null)";
  std::string r(s);
  std::free(s);
  return r;
}

// The DOS variant also treats a backslash and a drive colon as separators, and plain lbasename
// follows the Unix rules here. A name ending in a slash has an empty base.
TEST(Filenames, Basenames) {
  struct Case {
    const char *name, *unix_base, *dos_base;
  } cases[] = {
      {"/a/b/c", "c", "c"}, {"c", "c", "c"},           {"/a/b/", "", ""},
      {"C:foo", "C:foo", "foo"}, {"a\\b/c", "c", "c"}, {"a\\b", "a\\b", "b"},
      {"", "", ""},
  };
  for (const Case &c : cases) {
    EXPECT_STREQ(lbasename(c.name), c.unix_base) << c.name;
    EXPECT_STREQ(unix_lbasename(c.name), c.unix_base) << c.name;
    EXPECT_STREQ(dos_lbasename(c.name), c.dos_base) << c.name;
  }
  const char *name = "/x/yz";
  EXPECT_EQ(lbasename(name), name + 3); // a pointer into the name
  EXPECT_LT(filename_cmp("a/b", "a/c"), 0);
  EXPECT_EQ(filename_cmp("a/b", "a/b"), 0);
  EXPECT_GT(filename_cmp("a/B", "a/A"), 0);
}

// The result is the program's own directory, one ".." for each bindir level below the part shared
// with the target, then the rest of the target. /usr/local/bin and /usr/lib/kvt/ share only /usr,
// hence two steps up. With nothing shared the result is null, as it is when the program's
// directory equals bindir written with its final slash.
TEST(Filenames, MakeRelativePrefix) {
  struct Case {
    const char *prog, *bindir, *target, *expected;
  } cases[] = {
      {"/opt/tc/bin/kvt", "/usr/local/bin", "/usr/local/share/kvt", "/opt/tc/bin/../share/kvt"},
      {"/usr/local/bin/kvt", "/usr/local/bin/", "/usr/local/share/kvt", "(null)"},
      {"/usr/local/bin/kvt", "/usr/local/bin", "/usr/local/share/kvt",
       "/usr/local/bin/../share/kvt"},
      {"/opt/tc/bin/kvt", "/usr/local/bin", "share/kvt", "(null)"},
      {"/opt/x//bin/kvt", "/usr/local/bin/", "/usr/lib/kvt/", "/opt/x//bin/../../lib/kvt/"},
      {"/opt/tc/bin/kvt", "/usr/local/bin/", "/usr/local/bin/", "/opt/tc/bin/"},
      {"/opt/tc/bin/kvt", "", "/usr/local", "(null)"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(take(make_relative_prefix_ignore_links(c.prog, c.bindir, c.target)), c.expected)
        << c.prog << " " << c.bindir << " " << c.target;
  // None of those names exists, so resolving links changes nothing.
  EXPECT_EQ(take(make_relative_prefix(cases[0].prog, cases[0].bindir, cases[0].target)),
            cases[0].expected);
  EXPECT_EQ(make_relative_prefix(nullptr, "/a", "/b"), nullptr);
  EXPECT_EQ(make_relative_prefix("/a/b", nullptr, "/b"), nullptr);
  EXPECT_EQ(make_relative_prefix("/a/b", "/a", nullptr), nullptr);
}

class FilesOnDisk : public testing::Test {
protected:
  void SetUp() override {
    // The temporary directory may itself be reached through a link. Resolving it first keeps the
    // expected strings equal to what link-following calls return.
    dir = std::filesystem::weakly_canonical(std::filesystem::temp_directory_path()) /
          ("merrow-files-" + std::to_string(getpid()) + "-" +
           testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
};

TEST_F(FilesOnDisk, ProgramFoundOnPathAndThroughLinks) {
  for (const char *d : {"p1", "p2", "p3/bin"})
    std::filesystem::create_directories(dir / d);
  // A stream creates the file without execute permission. This file and the directory p1/tool both
  // come earlier in PATH than the real program, so the search has to pass over both.
  std::ofstream(dir / "p2" / "tool") << "not executable";
  std::string exe = (dir / "p3/bin/tool").string();
  std::ofstream(exe) << "#!/bin/sh\n";
  chmod(exe.c_str(), 0755);
  std::filesystem::create_directory(dir / "p1" / "tool"); // a directory is no program

  const char *old_path = std::getenv("PATH");
  // The value is copied because setenv may invalidate the pointer from getenv. After that old_path
  // only tells whether PATH was set.
  std::string saved = old_path != nullptr ? old_path : "";
  std::string path = (dir / "p1").string() + ":" + (dir / "p2").string() + "/:" +
                     (dir / "p3/bin").string();
  setenv("PATH", path.c_str(), 1);
  std::string got = take(make_relative_prefix("tool", "/usr/local/bin", "/usr/local/share/kvt"));
  EXPECT_EQ(got, (dir / "p3/bin").string() + "/../share/kvt");

  // A symbolic link to the program is followed unless links are ignored.
  std::filesystem::create_directories(dir / "elsewhere");
  std::filesystem::create_symlink(exe, dir / "elsewhere" / "tool");
  std::string link = (dir / "elsewhere" / "tool").string();
  // The link sits in elsewhere, but following it leads to p3/bin, the same directory the PATH
  // search found.
  EXPECT_EQ(take(make_relative_prefix(link.c_str(), "/usr/local/bin", "/usr/local/share/kvt")),
            got);
  EXPECT_EQ(take(make_relative_prefix_ignore_links(link.c_str(), "/usr/local/bin",
                                                   "/usr/local/share/kvt")),
            (dir / "elsewhere").string() + "/../share/kvt");
  // The checks above are EXPECTs, which do not leave the test on failure, so PATH is restored even
  // then.
  if (old_path != nullptr)
    setenv("PATH", saved.c_str(), 1);
  else
    unsetenv("PATH");
}

// 0 means the name was removed. 1 means it was left alone, as a directory or fifo is, or was
// already gone.
TEST_F(FilesOnDisk, UnlinkOnlyOrdinaryFiles) {
  std::string sub = (dir / "sub").string();
  std::filesystem::create_directory(sub);
  EXPECT_EQ(unlink_if_ordinary(sub.c_str()), 1);
  EXPECT_TRUE(std::filesystem::exists(sub));

  std::string dangling = (dir / "dangling").string();
  std::filesystem::create_symlink(dir / "nowhere", dangling);
  EXPECT_EQ(unlink_if_ordinary(dangling.c_str()), 0);
  // exists() would follow the link and be false in either case, so is_symlink is what shows that
  // the link itself went.
  EXPECT_FALSE(std::filesystem::is_symlink(dangling));

  std::string plain = (dir / "plain").string();
  std::ofstream(plain) << "x";
  EXPECT_EQ(unlink_if_ordinary(plain.c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(plain));
  EXPECT_EQ(unlink_if_ordinary(plain.c_str()), 1);

  std::string fifo = (dir / "fifo").string();
  // This is an assertion because a missing fifo would also make the next call return 1.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(unlink_if_ordinary(fifo.c_str()), 1);
  EXPECT_TRUE(std::filesystem::exists(fifo));
}

TEST_F(FilesOnDisk, Lrealpath) {
  std::filesystem::create_directories(dir / "a" / "b");
  std::string twisted = (dir / "a" / "b" / ".." / "." / "b").string();
  EXPECT_EQ(take(lrealpath(twisted.c_str())), (dir / "a" / "b").string());
  // A path that cannot be resolved comes back exactly as given, with its ".." kept.
  EXPECT_EQ(take(lrealpath("no/such/name/../x")), "no/such/name/../x");
}

} // namespace
