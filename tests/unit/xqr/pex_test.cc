/*
 * Runs real child processes through the pex calls and checks what comes back: output text, wait
 * statuses, error strings and files on disk. A test makes an object with pex_init, adds stages
 * with pex_run, collects statuses or streams, and ends with pex_free, which also cleans up what
 * the stages left. pex_run returns null on success and a message otherwise, so the tests compare
 * that result directly. The fixture gives each test a fresh directory; the two shared argument
 * arrays are only read.
 */
#include "libpqz/pex.h"

#include <gtest/gtest.h>

#include "tests/unit/file_text.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The count includes ".", ".." and the descriptor that opendir itself holds. That surplus is the
// same on each call, so only the difference between two counts means anything.
int open_descriptors() {
  int n = 0;
  DIR *d = opendir("/proc/self/fd");
  while (readdir(d) != nullptr)
    n++;
  closedir(d);
  return n;
}

class Pex : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/pex-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
  std::string path(const char *name) const { return dir + "/" + name; }
  std::string dir;
};

// The doubled backslashes leave the escapes for the shell's printf to turn into newlines. The
// const_casts are there because an exec-style argument array holds char pointers; the strings are
// not written to here.
char *const sh_printf[] = {const_cast<char *>("sh"), const_cast<char *>("-c"),
                           const_cast<char *>("printf 'one\\ntwo\\n'"), nullptr};
char *const cat_argv[] = {const_cast<char *>("cat"), nullptr};

} // namespace

TEST_F(Pex, TwoStagePipe) {
  // Counted before pex_init, so that a descriptor left open by the set-up or by either stage shows
  // in the comparison below.
  int before = open_descriptors();
  pex_object *pex = pex_init(PEX_USE_PIPES, "pex-test", nullptr);
  int err = 0;
  EXPECT_EQ(pex_run(pex, 0, "/bin/sh", sh_printf, nullptr, nullptr, &err), nullptr);
  std::string out = path("out");
  // PEX_LAST closes the pipeline and sends its output to the named file. PEX_SEARCH is needed
  // because "cat" has no directory and must be found along PATH.
  EXPECT_EQ(pex_run(pex, PEX_LAST | PEX_SEARCH, "cat", cat_argv, out.c_str(), nullptr, &err), nullptr);
  // The parent keeps neither end of the pipe.
  EXPECT_EQ(open_descriptors(), before);
  // One slot more than there are stages. Starting at -1 shows that the surplus slot is really
  // written with 0 and not just left alone.
  int status[3] = {-1, -1, -1};
  ASSERT_EQ(pex_get_status(pex, 3, status), 1);
  EXPECT_TRUE(WIFEXITED(status[0]) && WEXITSTATUS(status[0]) == 0);
  EXPECT_TRUE(WIFEXITED(status[1]) && WEXITSTATUS(status[1]) == 0);
  EXPECT_EQ(status[2], 0);
  EXPECT_EQ(file_text(out), "one\ntwo\n");
  // The pipeline is complete now.
  EXPECT_STREQ(pex_run(pex, PEX_LAST, "/bin/cat", cat_argv, nullptr, nullptr, &err), "pipeline already complete");
  // The refusal is a misuse and not a failed system call, so no errno value comes with it.
  EXPECT_EQ(err, 0);
  pex_free(pex);
}

TEST_F(Pex, TemporaryFilesChainAndAreDeleted) {
  // Both rounds work in the same directory, so each has its own base name and its temporary files
  // are counted apart.
  for (bool save : {false, true}) {
    std::string base = path(save ? "saved" : "base");
    pex_object *pex = pex_init(save ? PEX_SAVE_TEMPS : 0, "pex-test", base.c_str());
    int err = 0;
    ASSERT_EQ(pex_run(pex, 0, "/bin/sh", sh_printf, nullptr, nullptr, &err), nullptr);
    std::string out = path(save ? "out2" : "out1");
    ASSERT_EQ(pex_run(pex, PEX_LAST, "/bin/cat", cat_argv, out.c_str(), nullptr, &err), nullptr);
    int status[2];
    ASSERT_EQ(pex_get_status(pex, 2, status), 1);
    EXPECT_EQ(file_text(out), "one\ntwo\n");
    // The intermediate file is the base and six more characters.
    int temps = 0;
    std::string prefix = save ? "saved" : "base";
    DIR *d = opendir(dir.c_str());
    for (dirent *e; (e = readdir(d)) != nullptr;) {
      std::string name = e->d_name;
      // With the base "base" a temporary name has 4 + 6 = 10 characters, with "saved" it has 11.
      if (name.rfind(prefix, 0) == 0 && name.size() == prefix.size() + 6) {
        temps++;
        EXPECT_EQ(file_text(dir + "/" + name), "one\ntwo\n");
      }
    }
    closedir(d);
    EXPECT_EQ(temps, 1);
    pex_free(pex);
    // Read a second time because pex_free is the step that deletes: the file was still there a
    // moment ago, with its contents.
    d = opendir(dir.c_str());
    temps = 0;
    for (dirent *e; (e = readdir(d)) != nullptr;)
      if (std::string(e->d_name).rfind(prefix, 0) == 0)
        temps++;
    closedir(d);
    EXPECT_EQ(temps, save ? 1 : 0) << (save ? "kept with PEX_SAVE_TEMPS" : "deleted by pex_free");
  }
}

TEST_F(Pex, MissingProgram) {
  std::string errfile = path("err");
  pex_object *pex = pex_init(0, "pex-test", nullptr);
  char *const argv[] = {const_cast<char *>("no-such-program-here"), nullptr};
  int err = 0;
  // The exec fails in the child, after pex_run has already succeeded in the parent. So the result
  // is null here, and the failure shows only in the exit status 255 and in the child's error
  // output.
  ASSERT_EQ(pex_run(pex, PEX_LAST | PEX_SEARCH, "no-such-program-here", argv, nullptr, errfile.c_str(), &err),
            nullptr);
  int status;
  ASSERT_EQ(pex_get_status(pex, 1, &status), 1);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255);
  EXPECT_EQ(file_text(errfile), std::string("pex-test: error trying to exec 'no-such-program-here': execvp: ") +
                                std::strerror(ENOENT) + "\n");
  pex_free(pex);
}

TEST_F(Pex, ChildKilledBySignal) {
  pex_object *pex = pex_init(PEX_RECORD_TIMES, "pex-test", nullptr);
  // The shell expands $$ to its own process id, so the direct child dies by a signal and never
  // reaches a normal exit.
  char *const argv[] = {const_cast<char *>("sh"), const_cast<char *>("-c"), const_cast<char *>("kill -KILL $$"),
                        nullptr};
  int err = 0;
  ASSERT_EQ(pex_run(pex, PEX_LAST, "/bin/sh", argv, nullptr, nullptr, &err), nullptr);
  int status;
  ASSERT_EQ(pex_get_status(pex, 1, &status), 1);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
  pex_time t;
  EXPECT_EQ(pex_get_times(pex, 1, &t), 1);
  EXPECT_LT(t.user_microseconds, 1000000u);
  pex_free(pex);
}

TEST_F(Pex, StreamsIntoAndOutOfThePipeline) {
  pex_object *pex = pex_init(PEX_USE_PIPES, "pex-test", nullptr);
  // Asked for before any stage is started, since the first stage takes the reading end as its
  // standard input.
  FILE *in = pex_input_pipe(pex, 0);
  ASSERT_NE(in, nullptr);
  char *const argv[] = {const_cast<char *>("sh"), const_cast<char *>("-c"),
                        const_cast<char *>("cat; echo oops >&2"), nullptr};
  int err = 0;
  // Without PEX_LAST the pipeline's output stays open for pex_read_output, and PEX_STDERR_TO_PIPE
  // does the same for pex_read_err.
  ASSERT_EQ(pex_run(pex, PEX_STDERR_TO_PIPE, "/bin/sh", argv, nullptr, nullptr, &err), nullptr);
  std::fputs("through\n", in);
  // Closing flushes the text and gives cat its end of file. Without it cat would keep waiting,
  // "oops" would never be written and the reads below would block.
  std::fclose(in);
  FILE *out = pex_read_output(pex, 0);
  FILE *errs = pex_read_err(pex, 0);
  ASSERT_NE(out, nullptr);
  ASSERT_NE(errs, nullptr);
  char line[64];
  ASSERT_NE(std::fgets(line, sizeof line, out), nullptr);
  EXPECT_STREQ(line, "through\n");
  ASSERT_NE(std::fgets(line, sizeof line, errs), nullptr);
  EXPECT_STREQ(line, "oops\n");
  pex_free(pex);
}

TEST_F(Pex, FreeEndsChildrenNobodyWaitedFor) {
  pex_object *pex = pex_init(0, "pex-test", nullptr);
  char *const argv[] = {const_cast<char *>("sleep"), const_cast<char *>("30"), nullptr};
  int err = 0;
  ASSERT_EQ(pex_run(pex, PEX_LAST | PEX_SEARCH, "sleep", argv, nullptr, nullptr, &err), nullptr);
  pex_free(pex); // would take 30 s without the SIGTERM
  // With WNOHANG a child still running would give 0 and a dead one not yet reaped would give its
  // id; -1 means that pex_free both ended and reaped it.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1); // no child left
}

TEST_F(Pex, ErrorFileAndPipeTogether) {
  pex_object *pex = pex_init(0, "pex-test", nullptr);
  int err = 0;
  std::string e = path("e");
  // The two destinations for the error output exclude each other. The check comes before the file
  // is opened, so a refused call leaves no empty file behind.
  EXPECT_STREQ(pex_run(pex, PEX_LAST | PEX_STDERR_TO_PIPE, "/bin/cat", cat_argv, nullptr, e.c_str(), &err),
               "both ERRNAME and PEX_STDERR_TO_PIPE specified.");
  EXPECT_FALSE(exists(e));
  pex_free(pex);

  pex = pex_init(PEX_USE_PIPES, "pex-test", nullptr);
  ASSERT_EQ(pex_run(pex, PEX_STDERR_TO_PIPE, "/bin/cat", cat_argv, nullptr, nullptr, &err), nullptr);
  // Whether the first stage is in the middle becomes known only when another one follows, so the
  // error for its flag comes from this second call.
  EXPECT_STREQ(pex_run(pex, PEX_LAST, "/bin/cat", cat_argv, nullptr, nullptr, &err),
               "PEX_STDERR_TO_PIPE used in the middle of pipeline");
  pex_free(pex);
}
