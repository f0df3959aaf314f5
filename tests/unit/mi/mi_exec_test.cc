// Executing machine-interface lines: result records, tokens, errors,
// timings, the common options and the prompt.
#include <gtest/gtest.h>

#include <string>

#include "kvt/interps.h"
#include "kvt/mi/mi-interp.h"
#include "kvt/mi/mi-main.h"
#include "kvt/mi/mi-out.h"
#include "tests/unit/kvt/kvt_shell.h"

// The batch shell's streams, kept reachable once the interpreter's
// console streams replace them.
ui_file *mi_test_batch_streams[2];

namespace {

class MiExec : public KvtShell {
protected:
  static void SetUpTestSuite() {
    KvtShell::SetUpTestSuite();
    if (raw_stdout == nullptr)
      raw_stdout = mem_fileopen();
    // The interpreter is current, not the top level: console output and
    // CLI echoes come out as stream records, no notifications.
    mi_test_batch_streams[0] = kvt_stdout;
    mi_test_batch_streams[1] = kvt_stderr;
    interp_set(interp_lookup("mi"), 0);
    builder = uiout;
    uiout = console;
  }
  void SetUp() override {
    KvtShell::SetUp();
    ui_file_rewind(raw_stdout);
    do_timings = 0;
  }
  // The records one line gives.
  static std::string exec(const std::string &line) {
    ui_out *saved = uiout;
    uiout = builder;
    mi_execute_command(line.c_str(), 0);
    uiout = saved;
    return take(raw_stdout);
  }
  static inline ui_out *builder;
};

// TEXT with each number of the form D+.DDDDD written as N.
std::string mask_times(const std::string &text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    size_t j = i;
    while (j < text.size() && isdigit(static_cast<unsigned char>(text[j])))
      j++;
    if (j > i && j + 6 <= text.size() && text[j] == '.' &&
        text.find_first_not_of("0123456789", j + 1) == j + 6) {
      out += 'N';
      i = j + 6;
    } else if (j > i) {
      out.append(text, i, j - i);
      i = j;
    } else
      out += text[i++];
  }
  return out;
}

TEST_F(MiExec, ResultRecordsAndPrompt) {
  struct Case {
    std::string line, want;
  } cases[] = {
      {"-list-features", "^done,features=[\"frozen-varobjs\",\"pending-breakpoints\",\"thread-info\","
                         "\"data-read-memory-bytes\",\"python\"]\n(kvt) \n"},
      {"77-list-features x", "77^error,msg=\"-list-features should be passed no arguments\"\n(kvt) \n"},
      {"8-kvt-show listsize", "8^done,value=\"10\"\n(kvt) \n"},
      {"9-kvt-set listsize 12", "9^done\n(kvt) \n"},
      {"-kvt-show listsize", "^done,value=\"12\"\n(kvt) \n"},
      {"-kvt-set listsize 10", "^done\n(kvt) \n"},
      {"5show listsize", "&\"show listsize\\n\"\n~\"Number of source lines kvt will list by default is "
                         "10.\\n\"\n5^done\n(kvt) \n"},
      {"6frobnicate", "&\"frobnicate\\n\"\n&\"Undefined command: \\\"frobnicate\\\".  Try \\\"help\\\".\\n\"\n"
                      "6^error,msg=\"Undefined command: \\\"frobnicate\\\".  Try \\\"help\\\".\"\n(kvt) \n"},
      {"42-foo", "42^error,msg=\"Undefined MI command: foo\"\n(kvt) \n"},
      {"3-list-features --thread 1 --thread 2", "3^error,msg=\"Duplicate '--thread' option\"\n(kvt) \n"},
      {"4-list-features --thread-group x", "4^error,msg=\"Invalid thread group id\"\n(kvt) \n"},
      {"-list-features --thread 1", "^error,msg=\"Invalid thread id: 1\"\n(kvt) \n"},
      {"-list-features --frame 0", "^error,msg=\"Cannot specify --frame without --thread\"\n(kvt) \n"},
      {"-list-features --all --thread 1",
       "^error,msg=\"Cannot specify --thread together with --all\"\n(kvt) \n"},
      {"-list-features --all --thread-group i1",
       "^error,msg=\"Cannot specify --thread-group together with --all\"\n(kvt) \n"},
      {"-list-features --thread 1 --thread-group i1", "^error,msg=\"Cannot specify --thread together "
                                                      "with --thread-group\"\n(kvt) \n"},
      {"-list-features --thread-group i9",
       "^error,msg=\"Invalid thread group for the --thread-group option\"\n(kvt) \n"},
      {"-enable-timings maybe", "^error,msg=\"mi_cmd_enable_timings: Usage: enable-timings {yes|no}\"\n"
                                "(kvt) \n"},
      {"-interpreter-exec", "^error,msg=\"mi_cmd_interpreter_exec: Usage: -interpreter-exec interp "
                            "command\"\n(kvt) \n"},
      {"-interpreter-exec nosuch show", "^error,msg=\"mi_cmd_interpreter_exec: could not find "
                                        "interpreter \\\"nosuch\\\"\"\n(kvt) \n"},
      // The first failing line ends the sequence.
      {"-interpreter-exec console \"show listsize\" \"frob\" \"show listsize\"",
       "~\"Number of source lines kvt will list by default is 10.\\n\"\n"
       "&\"Undefined command: \\\"frob\\\".  Try \\\"help\\\".\\n\"\n^error,msg=\"Undefined command: \\\"frob\\\".  Try \\\"help\\\".\"\n(kvt) \n"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(exec(c.line), c.want) << c.line;
}

TEST_F(MiExec, ForwardedCommandsReportThroughTheConsoleStream) {
  std::string got = exec("4-kvt-version");
  EXPECT_EQ(got.rfind("~\"ZUK kvt (KVT) ", 0), 0u) << got;
  EXPECT_EQ(got.substr(got.size() - 19), ".\\n\"\n4^done\n(kvt) \n") << got;
}

TEST_F(MiExec, TimingsOnDoneNeverOnError) {
  EXPECT_EQ(exec("-enable-timings"), "^done\n(kvt) \n");
  EXPECT_EQ(mask_times(exec("1-kvt-show listsize")),
            "1^done,value=\"10\",time={wallclock=\"N\",user=\"N\",system=\"N\"}\n(kvt) \n");
  EXPECT_EQ(exec("2-list-features 1"), "2^error,msg=\"-list-features should be passed no arguments\"\n(kvt) \n");
  EXPECT_EQ(exec("2-foo"), "2^error,msg=\"Undefined MI command: foo\"\n(kvt) \n");
  EXPECT_EQ(exec("-enable-timings no"), "^done\n(kvt) \n");
  EXPECT_EQ(exec("-kvt-show listsize"), "^done,value=\"10\"\n(kvt) \n");
  // Switched on by a command that began untimed: the time runs from the
  // last timed command's start.
  EXPECT_EQ(exec("-enable-timings yes").rfind("^done,time={wallclock=", 0), 0u);
  EXPECT_EQ(do_timings, 1);
}

TEST_F(MiExec, EndOfInputLinesAreSplitAndRunInOrder) {
  std::vector<std::string> lines;
  static std::vector<std::string> *seen;
  seen = &lines;
  mi_line_splitter s;
  s.handler = [](char *line) { seen->push_back(line != nullptr ? line : "<end>"); };
  s.feed("a\nb\r\nc", 6);
  s.feed("d\n\n", 3);
  s.feed("tail", 4);
  s.finish();
  std::vector<std::string> want = {"a", "b", "cd", "", "tail", "<end>"};
  EXPECT_EQ(lines, want);
}

struct timeval fake_now;
void fake_clock(struct timeval *now) { *now = fake_now; }

TEST_F(MiExec, DownloadProgressIsPacedByTheWholeInterval) {
  mi_load_progress_clock = fake_clock;
  struct Step {
    long sec, usec;
    const char *section;
    unsigned long sent;
    const char *want;
  } steps[] = {
      // A new section is announced at once, and the first progress too.
      {100, 0, ".text", 10,
       "+download,{section=\".text\",section-size=\"1000\",total-size=\"1500\"}\n"
       "+download,{section=\".text\",section-sent=\"10\",section-size=\"1000\",total-sent=\"10\","
       "total-size=\"1500\"}\n"},
      {100, 300000, ".text", 20, ""},
      // 1.2 seconds after the last record.
      {101, 200000, ".text", 30,
       "+download,{section=\".text\",section-sent=\"30\",section-size=\"1000\",total-sent=\"30\","
       "total-size=\"1500\"}\n"},
      {101, 600000, ".text", 40, ""},
      {101, 700000, ".data", 5,
       "+download,{section=\".data\",section-size=\"1000\",total-size=\"1500\"}\n"
       "+download,{section=\".data\",section-sent=\"5\",section-size=\"1000\",total-sent=\"5\","
       "total-size=\"1500\"}\n"},
  };
  for (const Step &st : steps) {
    fake_now = {st.sec, st.usec};
    mi_load_progress(st.section, st.sent, 1000, st.sent, 1500);
    EXPECT_EQ(take(raw_stdout), st.want) << st.sec << "." << st.usec;
  }
}

TEST_F(MiExec, LibraryNoticesQuoteTargetNames) {
  EXPECT_EQ(mi_library_record("library-loaded", "lib\",x=\"y", "/h\\ost", 1, 3),
            "library-loaded,id=\"lib\\\",x=\\\"y\",target-name=\"lib\\\",x=\\\"y\",host-name=\"/h\\\\ost\","
            "symbols-loaded=\"1\",thread-group=\"i3\"");
  EXPECT_EQ(mi_library_record("library-unloaded", "a", "b", -1, 1),
            "library-unloaded,id=\"a\",target-name=\"a\",host-name=\"b\",thread-group=\"i1\"");
}

} // namespace
