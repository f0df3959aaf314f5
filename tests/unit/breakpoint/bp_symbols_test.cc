// Breakpoints over a program with full symbols and a line table (a real
// object file of the symbol store): locations decoded by file and line,
// by function (after its prologue) and by address; conditions parsed and
// evaluated as C expressions in the scope of the location; "clear"; a
// pending breakpoint that becomes real when its function appears.
#include <gtest/gtest.h>

#include <string>

#include "fuzz/breakpoint/bp_fake_target.h"
#include "kvt/source/source.h"
#include "kvt/target/progspace.h"
#include "tests/unit/kvt/fake_symbols.h"
#include "tests/unit/kvt/kvt_shell.h"

namespace {

// bp.c: main [0x8000,0x8040) with lines 10, 11 and 12 (12 twice, as a loop
// compiles), helper [0x8040,0x8080) with lines 20 and 21; counter is 42.
struct World {
  fake_section sections[2] = {{0x8000, 0x8100}, {0, 0}};
  symtab file = make_symtab("bp.c", "/src/bp.c");
  symbol main_fn = make_symbol("main", LOC_BLOCK, 0, 9, &file, 0);
  symbol helper_fn = make_symbol("helper", LOC_BLOCK, 0, 19, &file, 0);
  symbol counter = make_symbol("counter", LOC_STATIC, 0, 5, &file, 42);
  symbol arg = make_symbol("n", LOC_ARG, 1, 19, &file, 7);
  block static_block = make_block(0x8000, 0x8080, nullptr, nullptr);
  block main_b = make_block(0x8000, 0x8040, &main_fn, &static_block);
  block helper_b = make_block(0x8040, 0x8080, &helper_fn, &static_block);
  symbol *file_syms[4] = {&main_fn, &helper_fn, &counter, nullptr};
  symbol *helper_syms[2] = {&arg, nullptr};
  block *blocks[4] = {&static_block, &main_b, &helper_b, nullptr};
  fake_msymbol msymbols[3] = {{"main", 0x8000, 0x40, &sections[0], language_c},
                              {"helper", 0x8040, 0x40, &sections[0], language_c},
                              {nullptr, 0, 0, nullptr, language_unknown}};
  fake_line lines[7] = {{&file, &sections[0], 10, 0x8000, 0x8008},
                        {&file, &sections[0], 11, 0x8008, 0x8010},
                        {&file, &sections[0], 12, 0x8010, 0x8020},
                        {&file, &sections[0], 11, 0x8020, 0x8028},
                        {&file, &sections[0], 20, 0x8040, 0x8048},
                        {&file, &sections[0], 21, 0x8048, 0x8080},
                        {nullptr, nullptr, 0, 0, 0}};
  interim_symbols symbols;

  // WITH_HELPER false leaves helper out, as a program built without it.
  explicit World(bool with_helper = true) {
    SYMBOL_BLOCK_VALUE(&main_fn) = &main_b;
    SYMBOL_BLOCK_VALUE(&helper_fn) = &helper_b;
    if (!with_helper) {
      file_syms[1] = &counter;
      file_syms[2] = nullptr;
      blocks[2] = nullptr;
      static_block.endaddr = 0x8040;
      msymbols[1] = msymbols[2];
      lines[4] = lines[6];
    }
    set_block_symbols(&static_block, file_syms);
    set_block_symbols(&helper_b, helper_syms);
    symbols.sections = sections;
    symbols.msymbols = msymbols;
    symbols.blocks = blocks;
    symbols.lines = lines;
    interim_set_symbols(&symbols, target_kvtarch);
  }
  ~World() { interim_set_symbols(nullptr); }
};

class BreakpointSymbols : public KvtShell {
protected:
  bp_fake_target t;
  std::unique_ptr<World> world;
  void SetUp() override {
    KvtShell::SetUp();
    t.start();
    world = std::make_unique<World>();
    clear_current_source_symtab_and_line();
    run("set breakpoint pending off");
  }
  void TearDown() override {
    t.stop();
    world.reset();
    run("set breakpoint pending auto");
  }
  static breakpoint *last() { return get_breakpoint(breakpoint_count); }
  bpstat *stop_at(CORE_ADDR pc) {
    return bpstat_stop_status(current_program_space->aspace, pc, inferior_ptid);
  }
};

TEST_F(BreakpointSymbols, LocationsDecodeByLineFunctionAndAddress) {
  struct {
    const char *command;
    const char *said; // after "Breakpoint N" or "Temporary breakpoint N"
    CORE_ADDR address;
  } cases[] = {
      // A function: its first line is the prologue.
      {"break main", " at 0x8008: file bp.c, line 11.\n", 0x8008},
      {"break bp.c:12", " at 0x8010: file bp.c, line 12.\n", 0x8010},
      {"break bp.c:helper", " at 0x8048: file bp.c, line 21.\n", 0x8048},
      // A line alone is in the default file (main's).
      {"break 21", " at 0x8048: file bp.c, line 21.\n", 0x8048},
      {"break *0x8012", " at 0x8012: file bp.c, line 12.\n", 0x8012},
      {"tbreak helper", " at 0x8048: file bp.c, line 21.\n", 0x8048},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.command);
    std::string out = run(c.command);
    const char *kind = std::string(c.command).rfind("tbreak", 0) == 0 ? "Temporary breakpoint "
                                                                        : "Breakpoint ";
    EXPECT_EQ(out, kind + std::to_string(breakpoint_count) + c.said);
    ASSERT_NE(last()->loc, nullptr);
    EXPECT_EQ(last()->loc->address, c.address);
  }
  // Line 11 has code at two places of main's one block (a loop): one
  // location, at the first.
  EXPECT_EQ(run("break bp.c:11"),
            "Breakpoint " + std::to_string(breakpoint_count + 1) + " at 0x8008: file bp.c, line 11.\n");
  EXPECT_EQ(last()->loc->next, nullptr);

  struct {
    const char *command;
    const char *error;
  } errors[] = {
      {"break bp.c:99", "error: No line 99 in file \"bp.c\"."},
      {"break nosuch.c:3", "error: No source file named nosuch.c."},
      {"break nosuchfn", "error: Function \"nosuchfn\" not defined."},
      {"break main junk", "error: Junk at end of arguments."},
  };
  int count = breakpoint_count;
  for (auto &e : errors)
    EXPECT_EQ(run(e.command), e.error) << e.command;
  EXPECT_EQ(breakpoint_count, count);
}

TEST_F(BreakpointSymbols, ConditionsAreCExpressionsInTheLocationsScope) {
  // helper's argument n is in scope at helper's location only.
  EXPECT_EQ(run("break main if n == 7"), "error: No symbol \"n\" in current context.");
  EXPECT_EQ(run("break main if counter == 42 &&"), "error: A syntax error in expression, near `'.");
  EXPECT_EQ(run("break helper if n == 7 && counter > 1"),
            "Breakpoint " + std::to_string(breakpoint_count + 1) +
                " at 0x8048: file bp.c, line 21.\n");
  breakpoint *b = last();
  EXPECT_STREQ(b->cond_string, "n == 7 && counter > 1");
  ASSERT_NE(b->loc->cond, nullptr);
  // Variables need the program's frame; this one has none, so the test
  // fails, says so and stops.
  bpstat *bs = stop_at(0x8048);
  EXPECT_TRUE(bpstat_causes_stop(bs));
  EXPECT_EQ(take(kvt_stderr), "Error in testing breakpoint condition:\nNo frame selected.\n");
  bpstat_clear(&bs);

  // "condition" replaces it only with one that parses.
  std::string n = std::to_string(b->number);
  EXPECT_EQ(run("condition " + n + " nosuch > 1"),
            "error: No symbol \"nosuch\" in current context.");
  EXPECT_STREQ(b->cond_string, "n == 7 && counter > 1");
  EXPECT_NE(b->loc->cond, nullptr);
  EXPECT_EQ(run("condition " + n + " n == 7)"), "error: Junk at end of expression");
  EXPECT_STREQ(b->cond_string, "n == 7 && counter > 1");
  run("condition " + n + " 2 > 3");
  EXPECT_STREQ(b->cond_string, "2 > 3");
  bs = stop_at(0x8048);
  EXPECT_FALSE(bpstat_causes_stop(bs));
  bpstat_clear(&bs);
  run("condition " + n);
  EXPECT_EQ(b->cond_string, nullptr);
  EXPECT_EQ(b->loc->cond, nullptr);
  bs = stop_at(0x8048);
  EXPECT_TRUE(bpstat_causes_stop(bs));
  bpstat_clear(&bs);
}

TEST_F(BreakpointSymbols, ClearDeletesByLineFunctionOrAddress) {
  EXPECT_EQ(run("clear"), "error: No source file specified.");
  run("break bp.c:12");
  int at12 = breakpoint_count;
  run("break *0x8010");
  int at_addr = breakpoint_count;
  run("break helper");
  int helper = breakpoint_count;
  // Both at line 12 go, always reported when several.
  EXPECT_EQ(run("clear bp.c:12"), "Deleted breakpoints " + std::to_string(at12) + " " +
                                      std::to_string(at_addr) + " \n");
  EXPECT_EQ(run("clear bp.c:12"), "error: No breakpoint at bp.c:12.");
  EXPECT_EQ(run("clear helper"), "");
  EXPECT_EQ(get_breakpoint(helper), nullptr);
  EXPECT_EQ(run("clear nosuchfn"), "error: Function \"nosuchfn\" not defined.");
}

TEST_F(BreakpointSymbols, PendingBreakpointResolvesWhenItsFunctionAppears) {
  world.reset();
  world = std::make_unique<World>(false);
  run("set breakpoint pending on");
  std::string out = run("break helper if n == 7");
  EXPECT_EQ(take(kvt_stderr), "Function \"helper\" not defined.\n");
  EXPECT_EQ(out, "Breakpoint " + std::to_string(breakpoint_count) + " (helper if n == 7) pending.\n");
  breakpoint *b = last();
  EXPECT_EQ(b->loc, nullptr);
  EXPECT_TRUE(b->condition_not_parsed);
  // Still missing: re-set stays quiet.
  breakpoint_re_set();
  EXPECT_EQ(take(kvt_stderr), "");
  EXPECT_EQ(b->loc, nullptr);

  world.reset();
  world = std::make_unique<World>(true);
  breakpoint_re_set();
  EXPECT_EQ(take(kvt_stderr), "");
  ASSERT_NE(b->loc, nullptr);
  EXPECT_EQ(b->loc->address, 0x8048u);
  EXPECT_FALSE(b->condition_not_parsed);
  EXPECT_STREQ(b->cond_string, "n == 7");
  EXPECT_NE(b->loc->cond, nullptr);

  // Gone again: the error comes once and the breakpoint is disabled.
  world.reset();
  world = std::make_unique<World>(false);
  breakpoint_re_set();
  EXPECT_EQ(take(kvt_stderr),
            "Error in re-setting breakpoint " + std::to_string(b->number) +
                ": Function \"helper\" not defined.\n");
  EXPECT_EQ(b->enable_state, bp_disabled);
  breakpoint_re_set();
  EXPECT_EQ(take(kvt_stderr), "");
}

} // namespace
