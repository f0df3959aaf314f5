// Parsing machine-interface lines, the option scanner and the command
// table's index.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "kvt/mi/mi-cmds.h"
#include "kvt/mi/mi-common.h"
#include "kvt/mi/mi-getopt.h"
#include "kvt/mi/mi-main.h"
#include "kvt/mi/mi-parse.h"
#include "tests/unit/kvt/kvt_shell.h"

namespace {

// Turns what mi_parse does with a line into one string, so a test row is just a line and its
// expected text. A parse ends in one of three ways: a command structure, a record written to
// raw_stdout with a null result, or a thrown error. raw_stdout is shared by the tests of this
// suite and has to be empty before each parse. The later suites drive the option scanner over
// hand-made argument vectors, then check lookup and hashing on the real command table and on a
// small one built to collide.
class MiParse : public KvtShell {
protected:
  void SetUp() override {
    KvtShell::SetUp();
    // The stream is created once and then reused; the rewind drops whatever an earlier test left,
    // which would otherwise show up in this test's first record.
    if (raw_stdout == nullptr)
      raw_stdout = mem_fileopen();
    ui_file_rewind(raw_stdout);
  }
  static std::string records() { return take(raw_stdout); }
  // The parse of LINE as one text: kind, token, command, options and
  // arguments; or the record the parser wrote; or the error it threw.
  static std::string parse(const std::string &line) {
    mi_parsed_command *p = nullptr;
    // Filled through the pointer even when the parser throws, which is how "5-list-features
    // --thread 1 --thread 2" still reports [5].
    std::string token;
    std::string err = error_of([&] { p = mi_parse(line.c_str(), &token); });
    // The error is checked before the null result because p is null after a throw too; the other
    // way round, an error would read as an empty record.
    if (!err.empty())
      return "[" + token + "] " + err;
    if (p == nullptr)
      return records();
    std::string r = p->op == CLI_COMMAND ? "cli" : "mi";
    r += " [" + p->token + "] <" + p->command + ">";
    if (p->all)
      r += " all";
    // -1 stands for an option that was not given, here and for thread and frame, so an explicit 0
    // would still be printed.
    if (p->thread_group != -1)
      r += " group=" + std::to_string(p->thread_group);
    if (p->thread != -1)
      r += " thread=" + std::to_string(p->thread);
    if (p->frame != -1)
      r += " frame=" + std::to_string(p->frame);
    if (p->args != nullptr)
      r += " args=<" + std::string(p->args) + ">";
    // A command without arguments still has a non-null argv with argc 0 and prints "argv=0". A row
    // showing args and no argv, such as kvt-show, had its text kept unsplit, trailing blanks
    // included.
    if (p->argv != nullptr) {
      r += " argv=" + std::to_string(p->argc);
      for (int i = 0; i < p->argc; i++)
        r += " <" + std::string(p->argv[i]) + ">";
    }
    // Freed last: r holds copies of the strings by now.
    mi_parse_free(p);
    return r;
  }
};

// Option names match as whole words, so --allx is an ordinary argument. A second --thread or
// --frame is an error, but a second --thread-group ends the options and stays in argv with its
// value. Thread 99999999999 is clamped to 2147483647. Backslash escapes count only inside a quoted
// argument: \101 becomes A there, while c\d outside quotes keeps its backslash.
TEST_F(MiParse, Lines) {
  struct Case {
    std::string line, want;
  } cases[] = {
      {"12-list-features", "mi [12] <list-features> argv=0"},
      {"  7show width", "cli [7] <show width>"},
      {"   ", "cli [] <>"},
      {"-kvt-show  width  ", "mi [] <kvt-show> args=<width  >"},
      {"-list-features --thread 2 --frame 1", "mi [] <list-features> thread=2 frame=1 argv=0"},
      {"-list-features --thread-group i3", "mi [] <list-features> group=3 argv=0"},
      {"-list-features --all", "mi [] <list-features> all argv=0"},
      {"-list-features --all --thread 4 x", "mi [] <list-features> all thread=4 argv=1 <x>"},
      {"-list-features --allx", "mi [] <list-features> argv=1 <--allx>"},
      {"-list-features --thread 2x", "[] error: Invalid value for the '--thread' option"},
      {"-list-features --frame 1y", "[] error: Invalid value for the '--frame' option"},
      {"5-list-features --thread 1 --thread 2", "[5] error: Duplicate '--thread' option"},
      {"-list-features --frame 1 --frame 2", "[] error: Duplicate '--frame' option"},
      {"-list-features --thread-group i1 --thread-group i2",
       "mi [] <list-features> group=1 argv=2 <--thread-group> <i2>"},
      {"-list-features --thread-group 1", "[] error: Invalid thread group id"},
      {"-list-features --thread 99999999999", "mi [] <list-features> thread=2147483647 argv=0"},
      {"-interpreter-exec console \"say \\\"hi\\\" \\101\"",
       "mi [] <interpreter-exec> argv=2 <console> <say \"hi\" A>"},
      {"-interpreter-exec a\"b c\\d", "mi [] <interpreter-exec> argv=2 <a\"b> <c\\d>"},
      {"-interpreter-exec \"\"", "mi [] <interpreter-exec> argv=1 <>"},
      {"3-foo", "3^error,msg=\"Undefined MI command: foo\"\n"},
      {"-foo\"bar\\ x", "^error,msg=\"Undefined MI command: foo\\\"bar\\\\\"\n"},
      {"-Kvt-exit", "^error,msg=\"Undefined MI command: Kvt-exit\"\n"},
      {"-kvt-exitx", "^error,msg=\"Undefined MI command: kvt-exitx\"\n"},
      {"4-interpreter-exec \"a\\\"", "4^error,msg=\"Problem parsing arguments: interpreter-exec "
                                     "\\\"a\\\\\\\"\"\n"},
      {"-interpreter-exec \"a\"b", "^error,msg=\"Problem parsing arguments: interpreter-exec "
                                   "\\\"a\\\"b\"\n"},
      {"-interpreter-exec \"a\\000\"", "^error,msg=\"Problem parsing arguments: interpreter-exec "
                                       "\\\"a\\\\000\\\"\"\n"},
      {"-interpreter-exec \"open", "^error,msg=\"Problem parsing arguments: interpreter-exec "
                                   "\\\"open\"\n"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(parse(c.line), c.want) << c.line;
}

// Every row of the table runs something: a handler of its own or a CLI
// command; none answers as undefined.
TEST_F(MiParse, EveryCommandHasAHandlerOrACliForm) {
  int rows = 0;
  for (const mi_cmd *c = mi_cmds; c->name != nullptr; c++, rows++)
    EXPECT_TRUE(c->argv_func != nullptr || c->cli.cmd != nullptr) << c->name;
  // The row with the null name ends the table and is not counted.
  EXPECT_EQ(rows, MI_CMD_COUNT);
  EXPECT_EQ(parse("-trace-start").find("Undefined MI command"), std::string::npos);
}

// The text starts just after the backslash. At most three octal digits are taken: "1234" uses 123,
// which is 1*64 + 2*8 + 3 = 83, and leaves the 4. 8 is no octal digit, so it stands for itself.
// The end of the text gives 0 and consumes nothing; a newline gives -2.
TEST_F(MiParse, Escapes) {
  struct Case {
    const char *text;
    int value;
    int consumed;
  } cases[] = {
      {"", 0, 0},     {"\n", -2, 1},   {"101x", 65, 3}, {"7", 7, 1},    {"0", 0, 1},
      {"n", '\n', 1}, {"t", '\t', 1},  {"v", '\v', 1},  {"\"", '"', 1}, {"\\", '\\', 1},
      {"q", 'q', 1},  {"1234", 83, 3}, {"8", '8', 1},
  };
  for (const Case &c : cases) {
    const char *p = c.text;
    EXPECT_EQ(mi_parse_escape(&p), c.value) << c.text;
    // The call above moves p past what it read, so the distance from the start is the count
    // consumed.
    EXPECT_EQ(p - c.text, c.consumed) << c.text;
  }
}

class MiGetopt : public KvtShell {};

// The scan stops at the first word that is no option, leaving optind on it, or just past a "--".
// In the first row -r gives 1, -o takes "5" and gives 2, and "x" at index 3 ends it, hence "1 2=5
// end@3".
TEST_F(MiGetopt, Scan) {
  // Each row holds a name without its first dash, the value to return and whether an argument
  // follows. "-available" therefore matches --available, and the error for -5 names only 5. A null
  // name ends the list.
  static const mi_opt opts[] = {{"r", 1, 0}, {"o", 2, 1}, {"-available", 3, 0}, {nullptr, 0, 0}};
  struct Case {
    std::vector<std::string> args;
    std::string want;
  } cases[] = {
      {{"-r", "-o", "5", "x"}, "1 2=5 end@3"},
      {{"--available", "--", "-5"}, "3 end@2"},
      {{"--", "-r"}, "end@1"},
      {{"x", "-r"}, "end@0"},
      {{}, "end@0"},
      {{"-5"}, "error: cmd: Unknown option ``5''"},
      {{"-o"}, "error: cmd: Option -o requires an argument"},
  };
  for (const Case &c : cases) {
    std::vector<char *> argv;
    // The pointers borrow from c.args, which outlives the scan.
    for (const std::string &a : c.args)
      argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    std::string got;
    std::string err = error_of([&] {
      int optind = 0;
      char *optarg;
      int argc = static_cast<int>(c.args.size());
      while (true) {
        int opt = mi_getopt("cmd", argc, argv.data(), opts, &optind, &optarg);
        if (opt < 0)
          break;
        got += std::to_string(opt);
        // Null for an option that takes no argument, so -r adds no "=".
        if (optarg != nullptr)
          got += std::string("=") + optarg;
        got += " ";
      }
      got += "end@" + std::to_string(optind);
    });
    // When the scanner throws, the partly built text is ignored and only the error is compared.
    EXPECT_EQ(err.empty() ? got : err, c.want);
  }
}

// Returns 1 when no arguments remain, with a lone "--" counting as none, and 0 when there is a
// plain one; an option throws. The first check passes a count of 0 with a filled array: the count
// decides.
TEST_F(MiGetopt, ValidNoArgs) {
  char a[] = "x", dash[] = "-y", dd[] = "--";
  char *one[] = {a, nullptr}, *opt[] = {dash, nullptr}, *sep[] = {dd, nullptr};
  EXPECT_EQ(mi_valid_noargs("p", 0, one), 1);
  EXPECT_EQ(mi_valid_noargs("p", 1, one), 0);
  EXPECT_EQ(mi_valid_noargs("p", 1, sep), 1);
  EXPECT_EQ(error_of([&] { mi_valid_noargs("p", 1, opt); }), "error: p: Unknown option ``y''");
}

// The index 2 lies beyond an argument count of 0. Only the fact that something is thrown is
// checked, not its text.
TEST_F(MiGetopt, OutOfBoundsIndexIsAnInternalProblem) {
  char *none[] = {nullptr};
  int optind = 2;
  char *optarg;
  static const mi_opt opts[] = {{nullptr, 0, 0}};
  EXPECT_NE(error_of([&] { mi_getopt("p", 0, none, opts, &optind, &optarg); }), "");
}

TEST(MiTable, EveryNameFindsItsOwnRow) {
  std::set<std::string> names;
  int n = 0, cli = 0;
  for (const mi_cmd *c = mi_cmds; c->name != nullptr; c++, n++) {
    // Compares row addresses, so landing on another row fails even if its contents were alike.
    EXPECT_EQ(mi_lookup_in(mi_cmds, c->name), c) << c->name;
    EXPECT_TRUE(c->cli.cmd == nullptr || c->argv_func == nullptr) << c->name;
    cli += c->cli.cmd != nullptr;
    if (!names.empty()) {
      // Names must rise strictly, which also rules out duplicates. The comparison comes before the
      // insert, or a name would be compared with itself.
      EXPECT_LT(*names.rbegin(), c->name);
    }
    names.insert(c->name);
    // A name with one more letter must miss: lookup compares whole names, not prefixes.
    EXPECT_EQ(mi_lookup_in(mi_cmds, (std::string(c->name) + "x").c_str()), nullptr);
  }
  EXPECT_EQ(n, MI_CMD_COUNT);
  // A fixed count of the rows that run a CLI command; it has to change whenever such a row is
  // added, removed or given its own handler.
  EXPECT_EQ(cli, 19);
  EXPECT_EQ(mi_lookup_in(mi_cmds, "Break-list"), nullptr);
  EXPECT_EQ(mi_lookup_in(mi_cmds, ""), nullptr);
}

TEST(MiTable, CollisionsProbePastTheLastSlot) {
  // Names hashing to 226 and 225: probing from 226 wraps to 0 and 1.
  std::vector<std::string> at226, at225;
  for (char a = 'a'; a <= 'z'; a++)
    for (char b = 'a'; b <= 'z'; b++)
      for (char c = 'a'; c <= 'z'; c++) {
        // All 26*26*26 = 17576 three-letter names are tried, keeping the first three that hash to
        // 226 and the first that hashes to 225.
        std::string s{a, b, c};
        unsigned h = mi_cmd_hash(s.c_str());
        if (h == 226 && at226.size() < 3)
          at226.push_back(s);
        if (h == 225 && at225.size() < 1)
          at225.push_back(s);
      }
  ASSERT_EQ(at226.size(), 3u);
  ASSERT_EQ(at225.size(), 1u);
  // The first name takes slot 225 and the second 226; the remaining two find 226 occupied and have
  // to wrap around.
  std::vector<std::string> names = {at225[0], at226[0], at226[1], at226[2]};
  std::vector<mi_cmd> rows;
  // Iterates by reference because the rows keep pointers into names; a copy made for the loop
  // would leave them dangling.
  for (const std::string &s : names)
    rows.push_back({s.c_str(), {"x", 0}, nullptr});
  rows.push_back({nullptr, {nullptr, 0}, nullptr});
  // Row addresses are taken only after the last push_back, since growing the vector could move the
  // rows.
  for (size_t i = 0; i < names.size(); i++)
    EXPECT_EQ(mi_lookup_in(rows.data(), names[i].c_str()), &rows[i]) << names[i];
}

TEST(MiTable, StopReasonsInTheirIndexOrder) {
  const char *want[] = {"breakpoint-hit",     "watchpoint-trigger", "read-watchpoint-trigger",
                        "access-watchpoint-trigger", "function-finished", "location-reached",
                        "watchpoint-scope",   "end-stepping-range", "exited-signalled",
                        "exited",             "exited-normally",    "signal-received"};
  // Fatal on mismatch, which keeps the loop below within the twelve entries of want.
  ASSERT_EQ(static_cast<int>(EXEC_ASYNC_LAST), 12);
  for (int i = 0; i < EXEC_ASYNC_LAST; i++)
    EXPECT_STREQ(async_reason_lookup(static_cast<async_reply_reason>(i)), want[i]) << i;
}

TEST(MiTable, HashValuesWorkedByHand) {
  // Each character multiplies the value so far by 64, adds its code and reduces modulo 227. For
  // "ab" that is 6306 - 27*227 = 177; the empty name takes no step and stays 0.
  EXPECT_EQ(mi_cmd_hash("a"), 97u);
  // (97 * 64 + 98) mod 227
  EXPECT_EQ(mi_cmd_hash("ab"), 177u);
  EXPECT_EQ(mi_cmd_hash(""), 0u);
}

} // namespace
