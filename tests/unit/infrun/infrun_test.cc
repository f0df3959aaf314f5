// Run control's decisions through a fake target that feeds scripted stop
// reports: exits and signals, the signal tables, stepping inside and out of
// a line, into subroutines with and without line information, step-resume
// breakpoints, events of unknown threads; synchronously and through the
// event loop.
#include "tests/unit/kvt/frame_fixture.h"

#include <deque>

#include "kvt/event-loop.h"
#include "kvt/event-top.h"
#include "kvt/infrun/infrun.h"
#include "kvt/target/signal-table.h"

using namespace frametest;

namespace {

// One report of the program: its kind and signal or exit code, where it
// stopped (frames innermost first; empty: unchanged) and which thread.
struct Event {
  target_waitkind kind;
  int value = 0;
  std::vector<test_frame> frames = {};
  ptid_t ptid = ptid_build(1, 1, 0);
};

struct Resume {
  ptid_t ptid;
  int step;
  target_signal sig;
};

constexpr CORE_ADDR MAIN = 0x8000, SUB = 0x8100, NODEBUG = 0x8200;
constexpr CORE_ADDR MAIN_FP = 0x1800, SUB_FP = 0x1700;
// main is called by the start-up code, so its frame is not the outermost.
constexpr CORE_ADDR START = 0x8f00, START_FP = 0x1900;


struct RunProgram : FakeProgram {
  symtab file = make_symtab("t.c", "/src/t.c", language_c);
  // main and sub have blocks and lines in t.c; nodebug and _start only
  // minimal symbols.
  symbol main_fn = make_symbol("main", LOC_BLOCK, 0, 9, &file, 0, nullptr, language_c);
  symbol sub_fn = make_symbol("sub", LOC_BLOCK, 0, 19, &file, 0, nullptr, language_c);
  block static_block = make_block(MAIN, NODEBUG, nullptr, nullptr);
  block main_b = make_block(MAIN, SUB, &main_fn, &static_block);
  block sub_b = make_block(SUB, NODEBUG, &sub_fn, &static_block);
  std::deque<Event> script;
  std::vector<Resume> resumes;
  std::vector<CORE_ADDR> inserted;
  int inserts = 0;
  bool async = false;
  bool pending = false;
  bool mourned = false;
  async_event_handler *token = nullptr;

  static RunProgram *self() { return static_cast<RunProgram *>(current()); }

  // The code, readable as zeros (no prologue instructions), for the
  // architecture's prologue analysis.
  std::vector<unsigned char> code = std::vector<unsigned char>(0x1000);
  static inline decltype(target_ops::to_xfer_partial) stack_xfer;

  explicit RunProgram(kvtarch *a) : FakeProgram(a) {
    stack_xfer = ops.to_xfer_partial;
    ops.to_xfer_partial = [](target_ops *t, enum target_object object, const char *annex,
                             kvt_byte *readbuf, const kvt_byte *writebuf, ULONGEST offset,
                             LONGEST len) -> LONGEST {
      RunProgram *p = self();
      if (offset >= MAIN && offset < MAIN + p->code.size()) {
        LONGEST n = std::min<LONGEST>(len, MAIN + p->code.size() - offset);
        if (readbuf != nullptr)
          memcpy(readbuf, &p->code[offset - MAIN], n);
        else
          memcpy(&p->code[offset - MAIN], writebuf, n);
        return n;
      }
      return stack_xfer(t, object, annex, readbuf, writebuf, offset, len);
    };
    ops.to_resume = [](target_ops *, ptid_t ptid, int step, target_signal sig) {
      RunProgram *p = self();
      p->resumes.push_back({ptid, step, sig});
      set_executing(ptid, 1);
      set_running(ptid, 1);
      if (p->async) {
        p->pending = true;
        mark_async_event_handler(p->token);
      }
    };
    ops.to_wait = [](target_ops *, ptid_t, target_waitstatus *ws, int) -> ptid_t {
      RunProgram *p = self();
      p->pending = false;
      if (p->script.empty()) {
        ADD_FAILURE() << "the program ran past the end of its script";
        ws->kind = TARGET_WAITKIND_EXITED;
        ws->value.integer = 99;
        return ptid_build(1, 1, 0);
      }
      Event e = p->script.front();
      p->script.pop_front();
      if (!e.frames.empty())
        p->build_chain(e.frames);
      ws->kind = e.kind;
      if (e.kind == TARGET_WAITKIND_EXITED)
        ws->value.integer = e.value;
      else
        ws->value.sig = static_cast<target_signal>(e.value);
      return e.ptid;
    };
    ops.to_insert_breakpoint = [](kvtarch *, bp_target_info *bp) {
      self()->inserted.push_back(bp->placed_address);
      self()->inserts++;
      return 0;
    };
    ops.to_remove_breakpoint = [](kvtarch *, bp_target_info *bp) {
      auto &v = self()->inserted;
      for (size_t i = 0; i < v.size(); i++)
        if (v[i] == bp->placed_address) {
          v.erase(v.begin() + static_cast<long>(i));
          break;
        }
      return 0;
    };
    ops.to_mourn_inferior = [](target_ops *) {
      self()->mourned = true;
      ptid_t ptid = inferior_ptid;
      generic_mourn_inferior();
      delete_thread_silent(ptid);
    };
    ops.to_thread_alive = [](target_ops *, ptid_t) { return 1; };
    ops.to_has_execution = [](target_ops *) { return self()->mourned ? 0 : 1; };
    ops.to_has_stack = ops.to_has_execution;
    ops.to_has_registers = ops.to_has_execution;
    ops.to_can_async_p = [] { return self()->async ? 1 : 0; };
    ops.to_is_async_p = [] { return self()->async ? 1 : 0; };
    token = create_async_event_handler(
        [](kvt_client_data) { inferior_event_handler(INF_REG_EVENT, nullptr); }, nullptr);

    SYMBOL_BLOCK_VALUE(&main_fn) = &main_b;
    SYMBOL_BLOCK_VALUE(&sub_fn) = &sub_b;
    // Both return int.
    SYMBOL_TYPE(&main_fn) = lookup_function_type(builtin_type(a)->builtin_int);
    SYMBOL_TYPE(&sub_fn) = SYMBOL_TYPE(&main_fn);
    blocks = {&static_block, &main_b, &sub_b};
    add_function("main", MAIN, 0x100);
    add_function("sub", SUB, 0x100);
    add_function("nodebug", NODEBUG, 0x100);
    add_function("_start", START, 0x100);
    // main: lines 10 [8000,8008), 11 [8008,8010), 12 [8010,8020);
    // sub: lines 20 [8100,8104), 21 [8104,8110).  nodebug has none.
    lines = {{&file, nullptr, 10, 0x8000, 0x8008}, {&file, nullptr, 11, 0x8008, 0x8010},
             {&file, nullptr, 12, 0x8010, 0x8020}, {&file, nullptr, 20, 0x8100, 0x8104},
             {&file, nullptr, 21, 0x8104, 0x8110}};
  }
  ~RunProgram() {
    delete_async_event_handler(&token);
    if (mourned) {
      // Mourning took the thread and the process already.
      installed = false;
      pop_all_targets(0);
      interim_set_symbols(nullptr);
    }
  }
  void at(const std::vector<test_frame> &frames) {
    build_chain(frames);
    registers_changed();
    reinit_frame_cache();
    stop_pc = reg(PC);
  }
  // Runs the event loop while a report is due, as the console would.
  void pump() {
    for (int i = 0; i < 100 && pending; i++)
      kvt_do_one_event();
  }
};

std::vector<test_frame> in_main(CORE_ADDR pc) { return {{MAIN_FP, pc}, {START_FP, START + 4}}; }
std::vector<test_frame> in_callee(CORE_ADDR pc, CORE_ADDR ret = 0x8008) {
  return {{SUB_FP, pc}, {MAIN_FP, ret}, {START_FP, START + 4}};
}

class Infrun : public ::testing::Test {
protected:
  std::unique_ptr<RunProgram> prog;
  void SetUp() override {
    prog.reset();
    prog = std::make_unique<RunProgram>(make_test_arch());
    prog->install();
    prog->at(in_main(MAIN));
    // The shell of the frame tests has no line buffer; dont_repeat needs one.
    if (line == nullptr) {
      line = static_cast<char *>(xmalloc(linesize));
      line[0] = '\0';
    }
    take(kvt_stdout);
    take(kvt_stderr);
    run("set step-mode off");
  }
  void TearDown() override { prog.reset(); }
  std::string go(const char *command, std::vector<Event> events) {
    prog->script.assign(events.begin(), events.end());
    std::string out = run(command);
    EXPECT_TRUE(prog->script.empty()) << command << ": reports left over";
    return out;
  }
};

std::string steps(const std::vector<Resume> &r) {
  std::string s;
  for (const Resume &x : r)
    s += std::to_string(x.step);
  return s;
}

// ---- Exits and signals ----

TEST_F(Infrun, ExitsAndTerminationsAreReportedAndMourned) {
  struct Case {
    Event event;
    const char *text;
    int exitcode;
  } cases[] = {
      {{TARGET_WAITKIND_EXITED, 0}, "\nProgram exited normally.\n", 0},
      {{TARGET_WAITKIND_EXITED, 8}, "\nProgram exited with code 010.\n", 8},
      {{TARGET_WAITKIND_SIGNALLED, TARGET_SIGNAL_SEGV},
       "\nProgram terminated with signal SIGSEGV, Segmentation fault.\n"
       "The program no longer exists.\n",
       -2},
  };
  for (const Case &c : cases) {
    SetUp();
    std::string out = go("continue", {c.event});
    EXPECT_EQ(out, c.text);
    EXPECT_TRUE(prog->mourned);
    EXPECT_TRUE(ptid_equal(inferior_ptid, null_ptid));
    if (c.exitcode >= 0) {
      EXPECT_EQ(return_child_result_value(), c.exitcode);
    }
    EXPECT_EQ(run("continue"), "error: The program is not being run.");
  }
}

// The stop, print and pass tables decide whether the program's own
// signal stops it, is shown and is delivered on the next resume.
TEST_F(Infrun, RandomSignalsFollowTheirDispositions) {
  struct Case {
    const char *handle;
    target_signal sig;
    bool stops;
    bool printed;
    target_signal delivered;
  } cases[] = {
      {nullptr, TARGET_SIGNAL_INT, true, true, TARGET_SIGNAL_0},
      {nullptr, TARGET_SIGNAL_ALRM, false, false, TARGET_SIGNAL_ALRM},
      {"handle SIGUSR1 nostop print", TARGET_SIGNAL_USR1, false, true, TARGET_SIGNAL_USR1},
      {"handle SIGUSR2 stop print pass", TARGET_SIGNAL_USR2, true, true, TARGET_SIGNAL_USR2},
  };
  for (const Case &c : cases) {
    SetUp();
    if (c.handle != nullptr)
      run(c.handle);
    std::vector<Event> events = {{TARGET_WAITKIND_STOPPED, c.sig, in_main(0x8004)}};
    if (!c.stops)
      events.push_back({TARGET_WAITKIND_EXITED, 0});
    std::string out = go("continue", events);
    std::string shown = std::string("\nProgram received signal ") + target_signal_to_name(c.sig);
    EXPECT_EQ(out.find(shown) != std::string::npos, c.printed) << out;
    if (c.stops) {
      EXPECT_FALSE(prog->mourned);
      prog->resumes.clear();
      go("continue", {{TARGET_WAITKIND_EXITED, 0}});
      ASSERT_EQ(prog->resumes.size(), 1u);
      EXPECT_EQ(prog->resumes[0].sig, c.delivered);
    } else {
      ASSERT_EQ(prog->resumes.size(), 2u);
      EXPECT_EQ(prog->resumes[1].sig, c.delivered);
    }
  }
  run("handle SIGUSR1 stop print pass");
}

TEST_F(Infrun, SignalCommandDeliversOrSuppressesTheSignal) {
  go("continue", {{TARGET_WAITKIND_STOPPED, TARGET_SIGNAL_INT, in_main(0x8004)}});
  prog->resumes.clear();
  go("signal SIGINT", {{TARGET_WAITKIND_STOPPED, TARGET_SIGNAL_INT, in_main(0x8008)}});
  ASSERT_EQ(prog->resumes.size(), 1u);
  EXPECT_EQ(prog->resumes[0].sig, TARGET_SIGNAL_INT);
  prog->resumes.clear();
  go("signal 0", {{TARGET_WAITKIND_EXITED, 0}});
  ASSERT_EQ(prog->resumes.size(), 1u);
  EXPECT_EQ(prog->resumes[0].sig, TARGET_SIGNAL_0);
}

// ---- Stepping ----

TEST_F(Infrun, SteppingDecisions) {
  struct Case {
    const char *command;
    bool step_mode;
    std::vector<Event> events;
    const char *resumes; // the step flag of each resume
    CORE_ADDR stop;
    bool step_resume_used;
    CORE_ADDR from = MAIN;
  } cases[] = {
      // One instruction, whatever line it lands on.
      {"stepi", false, {{TARGET_WAITKIND_STOPPED, TARGET_SIGNAL_TRAP, in_main(0x8004)}}, "1",
       0x8004, false},
      // Inside the line's range the thread steps on; at the next line's
      // first address it stops.
      {"step", false,
       {{TARGET_WAITKIND_STOPPED, TARGET_SIGNAL_TRAP, in_main(0x8004)},
        {TARGET_WAITKIND_STOPPED, TARGET_SIGNAL_TRAP, in_main(0x8008)}},
       "11", 0x8008, false},
      // next: a call runs free to the step-resume breakpoint at the return.
      {"next", false,
       {{TARGET_WAITKIND_STOPPED, TARGET_SIGNAL_TRAP, in_callee(SUB)},
        {TARGET_WAITKIND_STOPPED, TARGET_SIGNAL_TRAP, in_main(0x8008)}},
       "10", 0x8008, true},
      // step into a function with lines stops in it, after its prologue
      // (its first line): a step-resume breakpoint takes it there.
      {"step", false,
       {{TARGET_WAITKIND_STOPPED, TARGET_SIGNAL_TRAP, in_callee(SUB)},
        {TARGET_WAITKIND_STOPPED, TARGET_SIGNAL_TRAP, in_callee(SUB + 4)}},
       "10", SUB + 4, true},
      // step over a function without lines, unless step-mode is on.
      {"step", false,
       {{TARGET_WAITKIND_STOPPED, TARGET_SIGNAL_TRAP, in_callee(NODEBUG)},
        {TARGET_WAITKIND_STOPPED, TARGET_SIGNAL_TRAP, in_main(0x8008)}},
       "10", 0x8008, true},
      {"step", true, {{TARGET_WAITKIND_STOPPED, TARGET_SIGNAL_TRAP, in_callee(NODEBUG)}}, "1",
       NODEBUG, false},
      // stepi stops at once in a callee.
      {"stepi", false, {{TARGET_WAITKIND_STOPPED, TARGET_SIGNAL_TRAP, in_callee(NODEBUG)}}, "1",
       NODEBUG, false},
      // nexti over a call made after the prologue; in the prologue (the
      // function's first line) a jump into another function is taken for
      // no call, and nexti stops there.
      {"nexti", false,
       {{TARGET_WAITKIND_STOPPED, TARGET_SIGNAL_TRAP, in_callee(SUB, 0x8010)},
        {TARGET_WAITKIND_STOPPED, TARGET_SIGNAL_TRAP, in_main(0x8010)}},
       "10", 0x8010, true, 0x800c},
      {"nexti", false, {{TARGET_WAITKIND_STOPPED, TARGET_SIGNAL_TRAP, in_callee(SUB)}}, "1", SUB,
       false},
  };
  for (const Case &c : cases) {
    SetUp();
    run(c.step_mode ? "set step-mode on" : "set step-mode off");
    prog->at(in_main(c.from));
    go(c.command, c.events);
    EXPECT_EQ(steps(prog->resumes), c.resumes) << c.command;
    EXPECT_EQ(prog->reg(PC), c.stop) << c.command;
    EXPECT_EQ(prog->inserts > 0, c.step_resume_used) << c.command;
    EXPECT_TRUE(prog->inserted.empty()) << c.command << ": breakpoints left in the program";
    EXPECT_EQ(inferior_thread()->step_resume_breakpoint, nullptr);
    EXPECT_EQ(inferior_thread()->stop_step, 1) << c.command;
  }
}

// A signal that arrives while stepping a line is delivered, and the step
// goes on once the handler has come back to the line.
TEST_F(Infrun, SignalDuringStepResumesInTheRange) {
  go("step", {{TARGET_WAITKIND_STOPPED, TARGET_SIGNAL_ALRM, in_main(0x8004)},
              {TARGET_WAITKIND_STOPPED, TARGET_SIGNAL_TRAP, in_main(0x8004)},
              {TARGET_WAITKIND_STOPPED, TARGET_SIGNAL_TRAP, in_main(0x8008)}});
  ASSERT_EQ(prog->resumes.size(), 3u);
  EXPECT_EQ(prog->resumes[1].sig, TARGET_SIGNAL_ALRM);
  EXPECT_EQ(prog->resumes[1].step, 0); // runs free to the step-resume breakpoint
  EXPECT_EQ(prog->reg(PC), 0x8008u);
}

TEST_F(Infrun, CountedStepStopsAfterEachLineAndPrintsTheLast) {
  std::string out = go("step 2", {{TARGET_WAITKIND_STOPPED, TARGET_SIGNAL_TRAP, in_main(0x8008)},
                                  {TARGET_WAITKIND_STOPPED, TARGET_SIGNAL_TRAP, in_main(0x8010)}});
  EXPECT_EQ(steps(prog->resumes), "11");
  // The source file is not there: stdout, then stderr.
  EXPECT_EQ(out, "\tin t.c\n12\tt.c: No such file or directory.\n");
  EXPECT_EQ(inferior_thread()->step_multi, 0);
}

// A breakpoint where the step into a function ends (the step-resume
// address after the prologue) ends "step 2" there as a breakpoint stop,
// reported as one; a temporary one is reported before it goes.
TEST_F(Infrun, CountedStepEndsAtABreakpointAtTheStepResumeAddress) {
  for (const char *cmd : {"break *0x8104", "tbreak *0x8104"}) {
    SetUp();
    run(cmd);
    std::string out = go("step 2", {{TARGET_WAITKIND_STOPPED, TARGET_SIGNAL_TRAP, in_callee(SUB)},
                                    {TARGET_WAITKIND_STOPPED, TARGET_SIGNAL_TRAP,
                                     in_callee(SUB + 4)}});
    EXPECT_EQ(steps(prog->resumes), "10") << cmd;
    EXPECT_EQ(prog->reg(PC), SUB + 4) << cmd;
    // Numbers go on across the cases.
    EXPECT_NE(out.find("reakpoint "), std::string::npos) << cmd << out;
    EXPECT_NE(out.find(", sub () at t.c:21"), std::string::npos) << cmd << out;
    EXPECT_EQ(inferior_thread()->stop_step, 0) << cmd;
    EXPECT_EQ(inferior_thread()->step_multi, 0) << cmd;
    EXPECT_EQ(inferior_thread()->step_resume_breakpoint, nullptr) << cmd;
    run("delete");
  }
}

// finish runs to the caller's resume address and shows what the function
// returned, read from the stop's registers by the calling convention.
TEST_F(Infrun, FinishPrintsTheValueReturned) {
  // The call returns into the middle of line 11.
  prog->at(in_callee(SUB + 4, 0x800c));
  prog->set_reg(0, 120);
  prog->script.assign({{TARGET_WAITKIND_STOPPED, TARGET_SIGNAL_TRAP, in_main(0x800c)}});
  // The value's history number follows those of earlier tests.
  const std::string number = std::to_string(value_history_count() + 1);
  std::string out = run("finish", 1);
  EXPECT_TRUE(prog->script.empty());
  // stdout, then stderr (the source file is not there).
  EXPECT_EQ(out, "Run till exit from #0  sub () at t.c:21\n"
                 "0x0000800c in main () at t.c:11\n"
                 "\tin t.c\n"
                 "Value returned is $" + number + " = 120\n"
                 "11\tt.c: No such file or directory.\n")
      << out;
  EXPECT_EQ(steps(prog->resumes), "0");
  EXPECT_TRUE(prog->inserted.empty());
  // The value is in the history.
  EXPECT_EQ(run("print $"), "$" + std::to_string(value_history_count() + 1) + " = 120\n");
}

// ---- Threads and odd reports ----

TEST_F(Infrun, UnknownThreadIsAddedAndEverythingResumes) {
  std::string out = go("continue", {{TARGET_WAITKIND_STOPPED, TARGET_SIGNAL_TRAP, {},
                                     ptid_build(1, 2, 0)},
                                    {TARGET_WAITKIND_EXITED, 0}});
  EXPECT_EQ(out, "[New process 1]\n\nProgram exited normally.\n");
  ASSERT_EQ(prog->resumes.size(), 2u);
  EXPECT_TRUE(ptid_equal(prog->resumes[1].ptid, minus_one_ptid));
}

TEST_F(Infrun, SpuriousAndIgnoredReportsResumeWithoutAStop) {
  std::string out = go("continue", {{TARGET_WAITKIND_SPURIOUS}, {TARGET_WAITKIND_EXITED, 0}});
  EXPECT_EQ(out, "\nProgram exited normally.\n");
  EXPECT_EQ(prog->resumes.size(), 2u);
}

TEST_F(Infrun, ExecutionCommandErrors) {
  EXPECT_EQ(run("finish"), "error: \"finish\" not meaningful in the outermost frame.");
  EXPECT_EQ(run("finish 1"), "error: The \"finish\" command does not take any arguments.");
  EXPECT_EQ(run("continue -a"), "error: `-a' is meaningless in all-stop mode.");
  EXPECT_EQ(run("interrupt -a"), "");
  EXPECT_EQ(run("advance"), "error: Argument required (a location).");
  EXPECT_EQ(run("signal"), "error: Argument required (signal number).");
  EXPECT_EQ(run("jump"), "error: Argument required (starting address).");
  EXPECT_EQ(run("set non-stop on"),
            "error: Cannot change this setting while the inferior is running.");
  EXPECT_EQ(run("show non-stop"), "Controlling the inferior in non-stop mode is off.\n");
  EXPECT_TRUE(prog->resumes.empty());
}

// "continue 3" at a stop that no breakpoint explains ignores its count.
TEST_F(Infrun, ContinueCountWithoutBreakpoint) {
  go("stepi", {{TARGET_WAITKIND_STOPPED, TARGET_SIGNAL_TRAP, in_main(0x8004)}});
  prog->script.assign({{TARGET_WAITKIND_EXITED, 0}});
  std::string out = run("continue 3", 1);
  EXPECT_NE(out.find("Not stopped at any breakpoint; argument ignored.\nContinuing.\n"),
            std::string::npos)
      << out;
}

// ---- Through the event loop ----

TEST_F(Infrun, AsynchronousTargetReportsThroughTheEventLoop) {
  prog->async = true;
  prog->script.assign({{TARGET_WAITKIND_STOPPED, TARGET_SIGNAL_TRAP, in_main(0x8008)},
                       {TARGET_WAITKIND_STOPPED, TARGET_SIGNAL_TRAP, in_main(0x8010)}});
  // The command returns with the program running.
  EXPECT_EQ(run("step 2"), "");
  EXPECT_EQ(prog->resumes.size(), 1u);
  prog->pump();
  EXPECT_EQ(take(kvt_stdout), "\tin t.c\n");
  EXPECT_EQ(take(kvt_stderr), "12\tt.c: No such file or directory.\n");
  EXPECT_EQ(steps(prog->resumes), "11");
  EXPECT_TRUE(prog->script.empty());
  EXPECT_EQ(sync_execution, 0);

  // finish's continuation shows the value once the stop arrives.
  prog->at(in_callee(SUB + 4, 0x800c));
  prog->set_reg(0, 120);
  prog->script.assign({{TARGET_WAITKIND_STOPPED, TARGET_SIGNAL_TRAP, in_main(0x800c)}});
  run("finish");
  EXPECT_EQ(take(kvt_stdout).find("Value returned"), std::string::npos);
  prog->pump();
  // The history number goes on from the earlier tests.
  std::string shown = take(kvt_stdout);
  EXPECT_NE(shown.find("Value returned is $"), std::string::npos) << shown;
  EXPECT_NE(shown.find(" = 120\n"), std::string::npos) << shown;
  EXPECT_TRUE(prog->script.empty());
  EXPECT_TRUE(prog->inserted.empty()) << "the finish breakpoint stayed";
  take(kvt_stderr);

  prog->script.assign({{TARGET_WAITKIND_EXITED, 3}});
  run("continue");
  prog->pump();
  EXPECT_EQ(take(kvt_stdout), "\nProgram exited with code 03.\n");
  EXPECT_TRUE(prog->mourned);
}

} // namespace
