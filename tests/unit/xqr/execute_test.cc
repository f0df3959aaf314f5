/*
 * Builds commands in argbuf and runs them through execute, with small shell scripts in a temporary
 * directory as the programs. The scripts append to a log file named by an environment variable, so
 * the tests can tell what ran and with which words. Other tests check how failures and signals are
 * reported, how commands are printed without running, and how the deletion queues and response
 * files work. SetUp must call alloc_args before a test stores any words.
 */
#include "libpqz/intl.h"
#include "libpqz/opts.h"
#include "xqr/execute.h"
#include "xqr/search.h"

#include <gtest/gtest.h>

#include "tests/unit/file_text.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Stub programs stand in for the compilers: none of the real ones runs.
class Execute : public ::testing::Test {
protected:
  void SetUp() override {
    char tmpl[] = "/tmp/execute-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = std::string(tmpl) + "/";
    log = dir + "log";
    setenv("LOG", log.c_str(), 1);
    // The brackets show LOGX as the child sees it, and stay empty unless something such as the
    // wrapper sets it.
    stub("brask", "echo \"brask $* [$LOGX]\" >> \"$LOG\"\n");
    stub("fails", "exit 3\n");
    // The shell sends the signal to itself, so its parent sees a death by signal and not an exit
    // status.
    stub("crashes", "kill -SEGV $$\n");
    stub("gen", "echo piped\n");
    stub("sink", "cat >> \"$LOG\"\n");
    // This puts the stubs on the program list, so the tests can name them without a directory.
    add_prefix(&exec_prefixes, dir.c_str(), nullptr, 0, 0, 0);
    progname = "xqr";
    open_quote = close_quote = "'";
    global_options = global_options_init;
    verbose_only_flag = 0;
    greatest_status = 1;
    alloc_args();
  }
  void TearDown() override {
    VEC_free_heap(argbuf);
    free_search_list(&exec_prefixes);
    global_options = global_options_init;
    std::system(("rm -rf '" + dir + "'").c_str());
  }
  void stub(const char *name, const char *body) {
    std::string p = dir + name;
    std::ofstream(p) << "#!/bin/sh\n" << body;
    chmod(p.c_str(), 0755);
  }
  // Replaces the current command. Both zero flags keep the words out of the deletion queues.
  void args(std::initializer_list<const char *> words) {
    clear_args();
    for (const char *w : words)
      store_arg(w, 0, 0);
  }
  std::string dir, log;
};

} // namespace

TEST_F(Execute, RunsProgramsFoundAlongTheProgramList) {
  args({"brask", "-o", "out.s", "a.c"});
  EXPECT_EQ(execute(), 0);
  EXPECT_EQ(file_text(log), "brask -o out.s a.c []\n");

  args({"fails", "x"});
  // Any failing program makes the result -1; its own exit status is kept in greatest_status, which
  // rises here from 1 to 3.
  EXPECT_EQ(execute(), -1);
  EXPECT_EQ(greatest_status, 3);

  // A lone "|" word separates two programs, and the output of the first becomes the input of the
  // second.
  args({"gen", "|", "sink"});
  EXPECT_EQ(execute(), 0);
  EXPECT_EQ(file_text(log), "brask -o out.s a.c []\npiped\n");
}

TEST_F(Execute, WrapperWordsGoFirst) {
  // Commas separate the wrapper's words and the empty leading ones are skipped, so the command
  // becomes env LOGX=wrapped brask y.c. The array is static because global_options keeps pointing
  // at it until TearDown.
  static char wrapper[] = ",,env,LOGX=wrapped";
  global_options.slots[VAR_wrapper].string = wrapper;
  args({"brask", "y.c"});
  EXPECT_EQ(execute(), 0);
  EXPECT_EQ(file_text(log), "brask y.c [wrapped]\n");
}

TEST_F(Execute, ShowsCommandsUnderHashes) {
  global_options.slots[VAR_v].value = 1;
  verbose_only_flag = 1;
  // The counter runs on across tests, so only its change can be checked.
  int before = execution_count;
  args({"brask", "a b", "x$y", "-DX=\"1\"", "", "plain-1.c", "|", "sink"});
  testing::internal::CaptureStderr();
  EXPECT_EQ(execute(), 0);
  // Words with a blank, a dollar sign or a double quote are put in quotes, with a backslash before
  // the last two characters. An empty word prints as nothing, which leaves two blanks in a row,
  // and each program of a pipe gets its own line.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            " " + dir + "brask \"a b\" \"x\\$y\" \"-DX=\\\"1\\\"\"  plain-1.c |\n " + dir + "sink\n");
  EXPECT_EQ(execution_count, before + 1);
  EXPECT_EQ(file_text(log), ""); // nothing ran
}

TEST_F(Execute, ChildKilledBySignal) {
  args({"crashes"});
  // execute ends the whole process here with status 4, so it has to run in a child.
  EXPECT_EXIT(execute(), testing::ExitedWithCode(4),
              "xqr: internal compiler error: Segmentation fault \\(program crashes\\)");
}

TEST_F(Execute, MissingProgramFailsThroughItsStatus) {
  args({"no-such-compiler-here"});
  testing::internal::CaptureStderr();
  EXPECT_EQ(execute(), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("error trying to exec 'no-such-compiler-here'"),
            std::string::npos);
  // A program that can't be started is treated like one that exits with 255.
  EXPECT_EQ(greatest_status, 255);
}

TEST_F(Execute, DeletionQueues) {
  std::string a = dir + "a.s", b = dir + "b.o", keep = dir + "keep.d";
  std::ofstream(a) << "x";
  std::ofstream(b) << "x";
  mkdir(keep.c_str(), 0755);
  clear_args();
  store_arg("-o", 0, 0);
  // The first flag queues the file for delete_temp_files and the second for delete_failure_queue.
  // So a.s is in the first queue only, b.o in the second only, and keep.d in both.
  store_arg(a.c_str(), 1, 0);
  std::string joined = "-fdump-final-insns=" + b;
  store_arg(joined.c_str(), 0, 1);
  store_arg(keep.c_str(), 1, 1);
  delete_failure_queue();
  EXPECT_EQ(access(a.c_str(), F_OK), 0); // still there
  EXPECT_EQ(access(b.c_str(), F_OK), -1);            // only the part after '='
  clear_failure_queue();
  delete_temp_files();
  EXPECT_EQ(access(a.c_str(), F_OK), -1);
  EXPECT_EQ(access(keep.c_str(), F_OK), 0); // directories stay
}

TEST_F(Execute, ResponseFiles) {
  clear_args();
  char w1[] = "a", w2[] = "b c";
  char *words[] = {w1, w2, nullptr};
  create_at_file(words);
  // The word list is replaced in argbuf by a single "@file" word. The file holds one word per
  // line, with a backslash before the blank in "b c".
  ASSERT_EQ(VEC_length(argbuf), 1u);
  const char *at = argbuf->vec[0];
  ASSERT_EQ(at[0], '@');
  EXPECT_EQ(file_text(at + 1), "a\nb\\ c\n");
  delete_temp_files();
  // The path is still read after the file is deleted, so the string is freed last.
  EXPECT_EQ(access(at + 1, F_OK), -1);
  std::free(const_cast<char *>(at));
}
