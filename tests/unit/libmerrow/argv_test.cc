/*
 * Checks the routines that split text into an argument vector, write a vector out, copy it and
 * expand @file arguments. Results are copied into string vectors, so they can be compared by
 * content after the C arrays are freed. A randomised test feeds the writer's output back to the
 * splitter. The expansion tests work on real files in a directory made for each test and removed
 * after it.
 */
#include "libmerrow/libmerrow.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

// A null argv gives an empty vector, just as an array holding only its terminator does, so tests
// that care about null compare the pointer itself.
std::vector<std::string> to_vector(char **argv) {
  std::vector<std::string> v;
  for (; argv != nullptr && *argv != nullptr; ++argv)
    v.emplace_back(*argv);
  return v;
}

// The strings are copied before freeargv releases them.
std::vector<std::string> split(const char *text) {
  char **argv = buildargv(text);
  std::vector<std::string> v = to_vector(argv);
  freeargv(argv);
  return v;
}

// Empty or blank input yields one empty argument, not none. Quotes join with the text around them,
// so a'b'c"d"e is the single word abcde, and a backslash also escapes inside single quotes. An
// open quote runs to the end of the input, and a lone final backslash is dropped.
TEST(Buildargv, QuotingAndEscapes) {
  struct Case {
    const char *input;
    std::vector<std::string> args;
  } cases[] = {
      {"a 'b c' d\\ e", {"a", "b c", "d e"}},
      {"\"d e\"", {"d e"}},
      {"", {""}},
      {" \t\n ", {""}},
      {"  x  ", {"x"}},
      {"it\\'s", {"it's"}},
      {"'a\\'b'", {"a'b"}},
      {"''", {""}},
      {"\"\"", {""}},
      {"\"it's\" 'say \"hi\"'", {"it's", "say \"hi\""}},
      {"a'b'c\"d\"e", {"abcde"}},
      {"'unterminated quote", {"unterminated quote"}},
      {"trailing\\", {"trailing"}},
      {"a\fb\vc\rd", {"a", "b", "c", "d"}},
      {"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17",
       {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16",
        "17"}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(split(c.input), c.args) << c.input;
  EXPECT_EQ(buildargv(nullptr), nullptr);
}

std::string write_to_string(char *const *argv) {
  char *buf = nullptr;
  size_t len = 0;
  FILE *f = open_memstream(&buf, &len);
  EXPECT_EQ(writeargv(argv, f), 0);
  // open_memstream only guarantees buf and len after a flush or close, so the stream is closed
  // before they are read. The buffer then belongs to the caller and is freed here.
  std::fclose(f);
  std::string s(buf, len);
  std::free(buf);
  return s;
}

TEST(Writeargv, EscapesAndRoundTrips) {
  const char *args[] = {"a b", "it's", "", nullptr};
  EXPECT_EQ(write_to_string(const_cast<char *const *>(args)), "a\\ b\nit\\'s\n\n");
  EXPECT_EQ(writeargv(const_cast<char *const *>(args), nullptr), 1);

  // Whatever is written reads back as the same arguments.
  std::mt19937 rng(3);
  // Blanks, quotes and the backslash are the characters that need escaping. The draw below uses
  // sizeof minus one, so the terminating NUL is never picked.
  const char alphabet[] = "ab \t\n'\"\\x@";
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> words(1 + rng() % 5);
    // Words have one to eight characters. An empty one would be written as a bare newline, which
    // reads back as mere space between its neighbours.
    for (std::string &w : words)
      for (int n = 1 + rng() % 8; n > 0; --n)
        w += alphabet[rng() % (sizeof alphabet - 1)];
    std::vector<char *> argv;
    for (std::string &w : words)
      argv.push_back(w.data());
    argv.push_back(nullptr);
    EXPECT_EQ(split(write_to_string(argv.data()).c_str()), words);
  }
}

TEST(Writeargv, WriteErrorIsReported) {
  FILE *f = std::fopen("/dev/full", "w");
  if (f == nullptr)
    GTEST_SKIP() << "no /dev/full";
  // Without buffering the write fails inside writeargv. A buffered "abc" would be accepted there
  // and fail only at fclose.
  std::setvbuf(f, nullptr, _IONBF, 0);
  const char *args[] = {"abc", nullptr};
  EXPECT_EQ(writeargv(const_cast<char *const *>(args), f), 1);
  std::fclose(f);
}

TEST(Dupargv, DeepCopy) {
  char **argv = buildargv("a b c");
  char **copy = dupargv(argv);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy[0], argv[0]);
  EXPECT_EQ(to_vector(copy), to_vector(argv));
  freeargv(argv);
  freeargv(copy);
  EXPECT_EQ(dupargv(nullptr), nullptr);
  freeargv(nullptr);
}

class Expandargv : public testing::Test {
protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time out of each other's
    // files.
    dir = std::filesystem::temp_directory_path() /
          ("merrow-argv-" + std::to_string(getpid()) + "-" +
           testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::string file(const std::string &name, const std::string &text) {
    std::string path = (dir / name).string();
    // The temporary stream is destroyed at the end of this statement, so the text is in the file
    // before the path is returned.
    std::ofstream(path) << text;
    return path;
  }

  // Expands a copy of args and checks that the caller's vector is untouched.
  std::vector<std::string> expand(std::vector<std::string> args) {
    std::vector<char *> argv;
    for (std::string &a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    // This copy holds the pointers, not the strings, and shows whether expandargv wrote into the
    // caller's array.
    std::vector<char *> before = argv;
    int argc = static_cast<int>(args.size());
    char **v = argv.data();
    expandargv(&argc, &v);
    EXPECT_EQ(argv, before);
    std::vector<std::string> result = to_vector(v);
    EXPECT_EQ(static_cast<int>(result.size()), argc);
    // An unchanged v still points into the local vector and must not be freed. A new one is
    // released after its strings were copied into result.
    if (v != argv.data())
      freeargv(v);
    return result;
  }

  std::filesystem::path dir;
};

TEST_F(Expandargv, NestedFilesInPlace) {
  std::string inner = file("inner", "x 'y z'\n");
  std::string outer = file("outer", "-a @" + inner + " -b\n");
  EXPECT_EQ(expand({"prog", "first", "@" + outer, "last"}),
            (std::vector<std::string>{"prog", "first", "-a", "x", "y z", "-b", "last"}));
}

TEST_F(Expandargv, MissingBlankAndUnexpandedArguments) {
  // A blank file contributes no argument at all, although buildargv turns blank text into one
  // empty argument.
  std::string blank = file("blank", "  \n\t \n");
  std::string missing = (dir / "missing").string();
  EXPECT_EQ(expand({"prog", "@" + missing, "@" + blank, "z"}),
            (std::vector<std::string>{"prog", "@" + missing, "z"}));
  // The program name is never expanded, and a directory is no response file.
  std::string r = file("r", "q");
  EXPECT_EQ(expand({"@" + r, "@" + dir.string()}),
            (std::vector<std::string>{"@" + r, "@" + dir.string()}));
  EXPECT_EQ(expand({"prog", "@" + r}), (std::vector<std::string>{"prog", "q"}));
}

TEST_F(Expandargv, SelfReferenceStopsAtTheLimit) {
  std::string r1 = (dir / "r1").string();
  file("r1", "@" + r1 + "\n");
  // The exit happens in a child process, so the test itself carries on.
  EXPECT_EXIT(expand({"prog", "@" + r1}), testing::ExitedWithCode(1),
              "^prog: error: too many @-files encountered\n$");
  // Just under the limit: a chain of 1999 files expands.
  std::string chain = "end";
  // c0 holds "end" and each later file names the one before it, so expanding the last name, c1998,
  // opens all 1999.
  for (int i = 0; i < 1999; ++i)
    chain = "@" + file("c" + std::to_string(i), chain);
  EXPECT_EQ(expand({"prog", chain}), (std::vector<std::string>{"prog", "end"}));
}

} // namespace
