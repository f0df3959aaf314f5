/*
 * Builds search lists from prefixes and checks the order in which directories are tried, which
 * files are found and what text is exported. The tests add entries with add_prefix and then read
 * the list through for_each_path, find_a_file or build_search_list. The multilib directories and
 * the system root are globals that change the candidates, so they are set for a few calls and put
 * back.
 */
#include "libpqz/intl.h"
#include "libpqz/opts.h"
#include "xqr/search.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The null result lets the walk go on to the next candidate, so the whole sequence is recorded.
void *record(std::string &path, void *data) {
  static_cast<std::vector<std::string> *>(data)->push_back(path);
  return nullptr;
}

std::vector<std::string> candidates(const search_list &list, bool do_multi) {
  std::vector<std::string> seen;
  for_each_path(&list, do_multi, 0, record, &seen);
  return seen;
}

class SearchLists : public ::testing::Test {
protected:
  void SetUp() override {
    char tmpl[] = "/tmp/search-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    // The trailing slash lets callers append a relative name directly.
    dir = std::string(tmpl) + "/";
  }
  void TearDown() override {
    free_search_list(&list);
    std::system(("rm -rf '" + dir + "'").c_str());
    // These are globals, and a value left behind would add multilib directories to the candidates
    // of later tests.
    multilib_dir = multilib_os_dir = nullptr;
  }
  void make_file(const std::string &rel, bool exec) {
    std::string p = dir + rel;
    // Opening an ofstream does not create directories, so the parents of the file are made first.
    std::system(("mkdir -p \"$(dirname '" + p + "')\"").c_str());
    std::ofstream(p) << "x";
    // Set explicitly so that the umask has no say: the execute bits decide whether an X_OK search
    // accepts the file.
    chmod(p.c_str(), exec ? 0755 : 0644);
  }
  search_list list = {nullptr, 0, "test"};
  std::string dir;
};

} // namespace

// Entries of priority 0 come before those of priority 1, and equal ones keep the order they were
// added in, hence b, d, a, c. Each prefix is tried with the machine and version directories first
// and then plain.
TEST_F(SearchLists, PriorityThenOrderOfAddition) {
  add_prefix(&list, "/a/", nullptr, 1, 0, 0);
  add_prefix(&list, "/b/", nullptr, 0, 0, 0);
  add_prefix(&list, "/c/", nullptr, 1, 0, 0);
  add_prefix(&list, "/d/", nullptr, 0, 0, 0);
  EXPECT_EQ(candidates(list, false),
            (std::vector<std::string>{"/b/arm-tamborvale-eabi/4.6.0/", "/b/", "/d/arm-tamborvale-eabi/4.6.0/", "/d/",
                                      "/a/arm-tamborvale-eabi/4.6.0/", "/a/", "/c/arm-tamborvale-eabi/4.6.0/",
                                      "/c/"}));
  // The longest prefix, such as "/a/", has 3 characters; the machine and version parts are not
  // counted.
  EXPECT_EQ(list.max_len, 3);
}

TEST_F(SearchLists, CandidateOrderWithMultilibs) {
  add_prefix(&list, "/x/", nullptr, 1, 0, 0);
  // The fifth argument limits the variants. With 0 the versioned and the plain directory are
  // tried, with 1 only the versioned one, and with 2 the versioned one and the one with just the
  // machine name.
  add_prefix(&list, "/y/", nullptr, 1, 2, 0);
  add_prefix(&list, "/z/", nullptr, 1, 1, 0);
  // The last argument makes the plain directory use multilib_os_dir. That is "." below, so "/w/"
  // appears without "thumb/" in the first pass and need not be repeated in the second.
  add_prefix(&list, "/w/", nullptr, 1, 0, 1);
  const std::string mv = "arm-tamborvale-eabi/4.6.0/", m = "arm-tamborvale-eabi/";
  std::vector<std::string> plain = {"/x/" + mv, "/x/", "/y/" + mv, "/y/" + m, "/z/" + mv, "/w/" + mv, "/w/"};
  EXPECT_EQ(candidates(list, false), plain);

  multilib_dir = "thumb";
  multilib_os_dir = ".";
  std::vector<std::string> multi = {"/x/" + mv + "thumb/", "/x/thumb/", "/y/" + mv + "thumb/", "/y/" + m + "thumb/",
                                    "/z/" + mv + "thumb/", "/w/" + mv + "thumb/", "/w/",
                                    // then without the multilib directory, not again /w/
                                    "/x/" + mv, "/x/", "/y/" + mv, "/y/" + m, "/z/" + mv, "/w/" + mv};
  EXPECT_EQ(candidates(list, true), multi);
  EXPECT_EQ(candidates(list, false), plain);

  // Without the directory check even paths that do not exist are listed. The variable name is
  // empty, so the text starts with the "=".
  char *text = build_search_list(&list, "", false, false);
  EXPECT_EQ(std::string(text), "=/x/" + mv + ":/x/:/y/" + mv + ":/y/" + m + ":/z/" + mv + ":/w/" + mv + ":/w/");
  std::free(text);
}

TEST_F(SearchLists, FindingFiles) {
  make_file("b1/prog", true);
  make_file("b2/prog", true);
  make_file("b2/lib.a", false);
  std::system(("mkdir -p '" + dir + "b1/sub'").c_str());
  add_prefix(&list, (dir + "b1/").c_str(), nullptr, 0, 0, 0);
  add_prefix(&list, (dir + "b2/").c_str(), nullptr, 0, 0, 0);

  char *found = find_a_file(&list, "prog", X_OK, false);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(std::string(found), dir + "b1/prog"); // earlier entries first
  std::free(found);
  found = find_a_file(&list, "lib.a", R_OK, false);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(std::string(found), dir + "b2/lib.a");
  std::free(found);
  // The file exists with mode 0644, so it is passed over when execute permission is asked for.
  EXPECT_EQ(find_a_file(&list, "lib.a", X_OK, false), nullptr);
  // A directory found along the lists is no program; an absolute one
  // passes the plain access test.
  EXPECT_EQ(find_a_file(&list, "sub", X_OK, false), nullptr);
  found = find_a_file(&list, (dir + "b1/sub").c_str(), X_OK, false);
  ASSERT_NE(found, nullptr);
  std::free(found);
  EXPECT_EQ(find_a_file(&list, "missing", R_OK, false), nullptr);

  // Only existing directories are exported.
  char *text = build_search_list(&list, "LIBRARY_PATH", true, false);
  // The machine and version directories under b1 and b2 were never made, so they drop out and two
  // entries remain.
  EXPECT_EQ(std::string(text), "LIBRARY_PATH=" + dir + "b1/:" + dir + "b2/");
  std::free(text);
}

TEST_F(SearchLists, DirectoriesAndRoots) {
  EXPECT_TRUE(is_directory("/tmp", false));
  EXPECT_TRUE(is_directory("/tmp/", false));
  EXPECT_FALSE(is_directory((dir + "none").c_str(), false));
  // The second argument makes /usr/lib count as no directory, with or without the final slash. The
  // guard skips this on hosts that lack it.
  if (is_directory("/usr/lib", false)) {
    EXPECT_FALSE(is_directory("/usr/lib", true));
    EXPECT_FALSE(is_directory("/usr/lib/", true));
  }
  target_system_root = "/root";
  add_sysrooted_prefix(&list, "/lib/", "HEXKIT", 1, 0, 1);
  target_system_root = nullptr;
  // The root goes in front of the prefix, "/root" + "/lib/". The plain directory is the last
  // candidate, after the versioned one.
  EXPECT_EQ(candidates(list, false).back(), "/root/lib/");
  progname = "xqr";
  open_quote = close_quote = "'";
  // The fatal error ends the process, so the call runs in a child and the list here stays
  // unchanged.
  EXPECT_EXIT(add_sysrooted_prefix(&list, "lib/", nullptr, 1, 0, 1), testing::ExitedWithCode(1),
              "xqr: fatal error: system path 'lib/' is not absolute");
}

TEST(Xputenv, EchoesUnderVerbose) {
  global_options.slots[VAR_v].value = 1;
  testing::internal::CaptureStderr();
  // putenv keeps the caller's buffer as part of the environment, so the text has to outlive this
  // test; static storage gives that.
  static char text[] = "SEARCH_TEST_VAR=on";
  xputenv(text);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "SEARCH_TEST_VAR=on\n");
  EXPECT_STREQ(std::getenv("SEARCH_TEST_VAR"), "on");
  global_options.slots[VAR_v].value = 0;
}
