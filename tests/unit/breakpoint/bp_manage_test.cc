// The commands that change existing breakpoints, typed at the terminal over
// a fake process layer: number lists and ranges with their errors and
// warnings, $bpnum, locations by N.M, condition, ignore, enable once and
// delete, disable, delete with its question, clear, and the aliases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz/breakpoint/bp_fake_target.h"
#include "kvt/value/value.h"
#include "tests/unit/kvt/kvt_shell.h"

namespace {

// Types breakpoint commands into the shell and compares the printed text, and the breakpoints left
// afterwards, with expected values. One fixture makes five breakpoints at consecutive words before
// each test and lets scripts name them by position, since the real numbers depend on how many were
// made earlier. Scripts run as ordered steps, each starting from the state the previous one left.
// A second fixture routes fork, vfork and exec catchpoint requests into a shared log, so a test
// can see what was asked of the process layer and in which order.
class BreakpointManagement : public KvtShell {
protected:
  bp_fake_target t;
  // Real number of the breakpoint that scripts call #1; #K is first - 1 + K.
  int first = 0;
  void SetUp() override {
    KvtShell::SetUp();
    t.start();
    // Removes leftovers from earlier tests. The numbering is not assumed to restart, so first is
    // taken from the count afterwards, before the loop adds to it.
    run("delete");
    first = breakpoint_count + 1;
    for (int i = 0; i < 5; i++)
      run("break *" + std::to_string(t.base + 4 * i));
    // Drops anything the setup printed on standard error, so it does not show up in a test's
    // output.
    take(kvt_stderr);
  }
  void TearDown() override {
    run("delete");
    t.stop();
  }
  // "#K" in TEXT is the number of the K-th breakpoint the fixture made.
  std::string numbered(std::string text) const {
    // With first = 8, "delete #2-#4" becomes "delete 9-11". A '#' must be followed by a digit,
    // because std::stoi throws on an empty string.
    for (size_t at = text.find('#'); at != std::string::npos; at = text.find('#', at)) {
      size_t end = at + 1;
      while (end < text.size() && isdigit(static_cast<unsigned char>(text[end])))
        end++;
      std::string n = std::to_string(first - 1 + std::stoi(text.substr(at + 1, end - at - 1)));
      text.replace(at, end - at, n);
      // Continues the search after the inserted digits, whose count may differ from that of the
      // text they replaced.
      at += n.size();
    }
    return text;
  }
  // A command as typed at the terminal: what it printed on standard output
  // and standard error, then "error: " and its message when it failed.
  std::string typed(const std::string &command) { return run_collected(numbered(command), console, true, 1); }
  // Lists the remaining breakpoints by position, with "d" after a disabled one, as in "1d 2 3d 4
  // 5". Those numbered zero or below are left out, and an empty string means none remain.
  std::string numbers() const {
    std::string r;
    breakpoint *b;
    ALL_BREAKPOINTS(b)
    if (b->number > 0)
      r += (r.empty() ? "" : " ") + std::to_string(b->number - first + 1) +
           (breakpoint_enabled(b) ? "" : "d");
    return r;
  }
  // "#K" is expanded in command and output, but left is compared as written, since numbers()
  // already gives positions.
  struct step {
    std::string command, output, left;
  };
  void play(std::initializer_list<step> steps) {
    for (const step &s : steps) {
      EXPECT_EQ(typed(s.command), numbered(s.output)) << s.command;
      EXPECT_EQ(numbers(), s.left) << s.command;
    }
  }
};

// A failed command must leave the list unchanged. A bad word in a list only causes a warning:
// "delete x #5" still deletes #5.
TEST_F(BreakpointManagement, NumberListsAndRanges) {
  play({
      {"delete #2-#4", "", "1 5"},
      {"delete #4-#2", "error: inverted range", "1 5"},
      {"delete -1", "error: negative value", "1 5"},
      {"delete #3", "No breakpoint number #3.\n", "1 5"},
      // The shell's warnings start on a line of their own.
      {"delete x #5", "\nwarning: bad breakpoint number at or near 'x #5'\n", "1"},
      {"delete #1-#1", "", ""},
  });
}

TEST_F(BreakpointManagement, EnableDisableAndLocations) {
  play({
      {"disable #1 #3", "", "1d 2 3d 4 5"},
      {"en #1", "", "1 2 3d 4 5"},
      {"dis", "", "1d 2d 3d 4d 5d"},
      {"enable", "", "1 2 3 4 5"},
      {"disable #2.1", "", "1 2 3 4 5"},
      {"disable #2.2", "error: Bad breakpoint location number '2'", "1 2 3 4 5"},
      {"disable 99.1", "error: Bad breakpoint number '99'", "1 2 3 4 5"},
      {"enable once #4", "", "1 2 3 4 5"},
      {"enable delete #5", "", "1 2 3 4 5"},
      {"enable once", "error: Argument required (one or more breakpoint numbers).",
       "1 2 3 4 5"},
  });
  // The list of numbers shows only each breakpoint's own enabled state, so the location disabled
  // by #2.1 and the dispositions set by "enable once" and "enable delete" are checked directly.
  EXPECT_FALSE(get_breakpoint(first + 1)->loc->enabled);
  EXPECT_EQ(get_breakpoint(first + 3)->disposition, disp_disable);
  EXPECT_EQ(get_breakpoint(first + 4)->disposition, disp_del);
}

TEST_F(BreakpointManagement, ConditionIgnoreAndBpnum) {
  LONGEST bpnum = 0;
  ASSERT_TRUE(get_internalvar_integer(lookup_internalvar("bpnum"), &bpnum));
  // The variable holds the number of the newest breakpoint, here the fixture's fifth, so "delete
  // $bpnum" below removes #5.
  EXPECT_EQ(bpnum, first + 4);
  play({
      {"condition #1 1 == 1", "", "1 2 3 4 5"},
      {"condition #1", "Breakpoint #1 now unconditional.\n", "1 2 3 4 5"},
      {"condition", "error: Argument required (breakpoint number).", "1 2 3 4 5"},
      {"condition x", "error: Bad breakpoint argument: 'x'", "1 2 3 4 5"},
      {"condition 99 1", "error: No breakpoint number 99.", "1 2 3 4 5"},
      {"condition #1 1 )", "error: Junk at end of expression", "1 2 3 4 5"},
      {"ignore #2 3", "Will ignore next 3 crossings of breakpoint #2.\n", "1 2 3 4 5"},
      {"ignore #2 1", "Will ignore next crossing of breakpoint #2.\n", "1 2 3 4 5"},
      {"ignore #2 -4", "Will stop next time breakpoint #2 is reached.\n", "1 2 3 4 5"},
      {"ignore #2", "error: Second argument (specified ignore-count) is missing.", "1 2 3 4 5"},
      {"ignore x 1", "error: bad breakpoint number: 'x 1'", "1 2 3 4 5"},
      {"ignore", "error: Argument required (a breakpoint number).", "1 2 3 4 5"},
      {"delete $bpnum", "", "1 2 3 4"},
  });
  // The condition was removed in the second step, and the later one with junk after it must not
  // have been stored.
  EXPECT_EQ(get_breakpoint(first)->cond_string, nullptr);
}

TEST_F(BreakpointManagement, DeleteAllAsksAndClearReports) {
  std::string second = "*" + std::to_string(t.base + 4);
  // A second breakpoint at the address of #2. It becomes #6, so one clear reports both.
  run("break " + second);
  play({
      {"cl " + second, "Deleted breakpoints #2 #6 \n", "1 3 4 5"},
      {"clear " + second, "error: No breakpoint at " + second + ".", "1 3 4 5"},
      {"clear *" + std::to_string(t.base + 8), "Deleted breakpoint #3 \n", "1 4 5"},
      {"d", "Delete all breakpoints? (y or n) [answered Y; input not from terminal]\n", ""},
      {"d", "", ""},
  });
}

TEST_F(BreakpointManagement, SaveReportsTheFileAsTyped) {
  std::string file = ::testing::TempDir() + "bp_manage_saved.kvt";
  // Disables #2, so that the saved file needs an extra line for it.
  run("disable " + std::to_string(first + 1));
  EXPECT_EQ(typed("save breakpoints " + file), "Saved to file '" + file + "'.\n");
  FILE *f = fopen(file.c_str(), "r");
  // Stops the test here, as reading from a null stream would crash.
  ASSERT_NE(f, nullptr);
  char text[512] = {};
  size_t n = fread(text, 1, sizeof text - 1, f);
  fclose(f);
  remove(file.c_str());
  std::string expect;
  for (int i = 0; i < 5; i++) {
    expect += "break *" + std::to_string(t.base + 4 * i) + "\n";
    // The disable line must come straight after its own break line, because on replay $bpnum names
    // the breakpoint made last.
    if (i == 1)
      expect += "disable $bpnum\n";
  }
  EXPECT_EQ(std::string(text, n), expect);
}

// What the process layer was asked about fork, vfork and exec events.
struct event_requests {
  std::vector<std::string> log;
  // The hooks are plain function pointers with no object to carry state, so the log is one static
  // instance shared by them all.
  static event_requests &get() {
    static event_requests r;
    return r;
  }
  static void note(const char *what, int pid) { get().log.push_back(what + std::to_string(pid)); }
  static void insert_fork(int pid) { note("+fork ", pid); }
  // The comma operator records the request and then yields 0, since the remove hooks return an int
  // and the insert hooks return nothing.
  static int remove_fork(int pid) { return note("-fork ", pid), 0; }
  static void insert_vfork(int pid) { note("+vfork ", pid); }
  static int remove_vfork(int pid) { return note("-vfork ", pid), 0; }
  static void insert_exec(int pid) { note("+exec ", pid); }
  static int remove_exec(int pid) { return note("-exec ", pid), 0; }
};

class Catchpoints : public KvtShell {
protected:
  bp_fake_target t;
  void SetUp() override {
    KvtShell::SetUp();
    t.ops.to_insert_fork_catchpoint = event_requests::insert_fork;
    t.ops.to_remove_fork_catchpoint = event_requests::remove_fork;
    t.ops.to_insert_vfork_catchpoint = event_requests::insert_vfork;
    t.ops.to_remove_vfork_catchpoint = event_requests::remove_vfork;
    t.ops.to_insert_exec_catchpoint = event_requests::insert_exec;
    t.ops.to_remove_exec_catchpoint = event_requests::remove_exec;
    t.start();
    run("delete");
    // Cleared last, so that requests made while starting up or deleting old catchpoints are not
    // counted.
    event_requests::get().log.clear();
  }
  void TearDown() override {
    run("delete");
    t.stop();
  }
};

TEST_F(Catchpoints, EventCatchpointsAskTheProcessLayerWithItsPid) {
  int n = breakpoint_count;
  EXPECT_EQ(run("catch fork"), "Catchpoint " + std::to_string(n + 1) + " (fork)\n");
  EXPECT_EQ(run("tcatch vfork"), "Catchpoint " + std::to_string(n + 2) + " (vfork)\n");
  EXPECT_EQ(run("catch exec if 1 > 0"), "Catchpoint " + std::to_string(n + 3) + " (exec)\n");
  // A disabled catchpoint must not reach the process layer, so no exec entry appears in the
  // expected log.
  run("disable " + std::to_string(n + 3));
  insert_breakpoints();
  remove_breakpoints();
  // Each entry is the event with + for insert or - for remove, then the process id passed to the
  // hook. Both passes go in order of creation.
  std::vector<std::string> expect = {"+fork 4242", "+vfork 4242", "-fork 4242", "-vfork 4242"};
  EXPECT_EQ(event_requests::get().log, expect);
  EXPECT_EQ(get_breakpoint(n + 2)->disposition, disp_del);
  EXPECT_STREQ(get_breakpoint(n + 3)->cond_string, "1 > 0");
  std::string listing = run("info breakpoints");
  // The listing shows the disposition and then the enabled state: tcatch gives "del", and the
  // disabled exec catchpoint shows "n" with its condition on the following line.
  EXPECT_NE(listing.find("catchpoint     keep y              fork"), std::string::npos) << listing;
  EXPECT_NE(listing.find("catchpoint     del  y              vfork"), std::string::npos) << listing;
  EXPECT_NE(listing.find("catchpoint     keep n              exec\n\tstop only if 1 > 0"),
            std::string::npos)
      << listing;
}

} // namespace
