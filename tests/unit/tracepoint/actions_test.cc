// Tracepoint action lines to the strings a stub is sent, on the trace
// fixture without a running program, and the checks the lines get as they
// are typed.  The expected strings are worked out by hand: ARM's 26 raw
// registers, absolute ranges from {TYPE} ADDR items, and the bytecode of
// globals (const32 address, const8 size, trace, end).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kvt/breakpoint/breakpoint.h"
#include "kvt/cli/cli-script.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/tracepoint/remote-trace.h"
#include "kvt/tracepoint/tracepoint.h"
#include "tests/unit/kvt/kvt_shell.h"

namespace {

const std::vector<std::string> *feed;
size_t fed;
std::string feed_line;

char *next_line(void) {
  if (fed >= feed->size())
    return nullptr;
  feed_line = (*feed)[fed++];
  return feed_line.data();
}

class TraceActions : public KvtShell {
protected:
  static void SetUpTestSuite() {
    KvtShell::SetUpTestSuite();
    run("file elf/trace-arm4t.elf");
  }
  static void TearDownTestSuite() {
    run("delete");
    run("file");
  }
  void TearDown() override { run("delete"); }

  static breakpoint *trace_at(const char *where) {
    run(std::string("trace ") + where);
    return get_tracepoint(tracepoint_count);
  }

  // LINES read as an action list of T, each checked as typed: "" or the
  // first error.
  static std::string set_actions(breakpoint *t, const std::vector<std::string> &lines) {
    return error_of([&] {
      feed = &lines;
      fed = 0;
      command_line *l = read_command_lines_1(next_line, 1, check_tracepoint_command, t);
      breakpoint_set_commands(t, l);
    });
  }

  // The hit strings, then "|" and the stepping strings, joined by blanks.
  static std::string encoded(breakpoint *t) {
    std::vector<std::string> hit, step;
    std::string e = error_of([&] { encode_actions(t, t->loc, &hit, &step); });
    if (!e.empty())
      return e;
    std::string out;
    for (const std::string &s : hit)
      out += (out.empty() ? "" : " ") + s;
    out += " |";
    for (const std::string &s : step)
      out += " " + s;
    return out;
  }

  static std::string hex8(const char *name) {
    minimal_symbol *m = lookup_minimal_symbol(name, nullptr, nullptr);
    EXPECT_NE(m, nullptr);
    char buf[16];
    snprintf(buf, sizeof buf, "%08x", m != nullptr ? static_cast<unsigned>(SYMBOL_VALUE_ADDRESS(m)) : 0);
    return buf;
  }

  // The shortest constant instruction pushing NAME's address.
  static std::string address_const(const char *name) {
    minimal_symbol *m = lookup_minimal_symbol(name, nullptr, nullptr);
    EXPECT_NE(m, nullptr);
    unsigned addr = m != nullptr ? static_cast<unsigned>(SYMBOL_VALUE_ADDRESS(m)) : 0;
    char buf[16];
    if (addr < 0x8000)
      snprintf(buf, sizeof buf, "23%04x", addr);
    else
      snprintf(buf, sizeof buf, "24%08x", addr);
    return buf;
  }
};

TEST_F(TraceActions, LinesBecomeRegisterMemoryAndBytecodeStrings) {
  std::string count = address_const("g_count");
  char table_end[16];
  snprintf(table_end, sizeof table_end, "%X",
           static_cast<unsigned>(std::stoul(hex8("g_table"), nullptr, 16) + 32 -
                                 std::stoul(hex8("g_count"), nullptr, 16)));
  char xlen[16];
  // The constant, then 3 or 4 more bytes.
  snprintf(xlen, sizeof xlen, "X%08X,", static_cast<unsigned>(count.size() / 2 + 4));
  struct {
    std::vector<std::string> lines;
    std::string want;
  } cases[] = {
      {{}, " |"},
      {{"collect $regs"}, "R03FFFFFF |"},
      {{"collect $reg"}, "R03FFFFFF |"},
      {{"collect $REGS, $_sdata"}, "L R03FFFFFF |"},
      {{"collect $_sdata"}, "L |"},
      {{"collect $r1, $pc"}, "R8002 |"},
      {{"collect {int} 0x2000"}, "M-1,00002000,4 |"},
      // Sorted, and merged when the gap is at most 64 bytes.
      {{"collect {int} 0x1044, {int} 0x1000"}, "M-1,00001000,48 |"},
      {{"collect {int} 0x1000, {int} 0x1045"}, "M-1,00001000,4M-1,00001045,4 |"},
      {{"collect {char[8]} 0x1000, {int} 0x1002"}, "M-1,00001000,8 |"},
      // A global is collected by its own bytecode: const32 address,
      // const8 4, trace, end.
      // Globals are ranges at their addresses; an expression is bytecode
      // (const32 address, ref32, ext 32, end).
      // g_table lies 48 bytes past g_count's end: one range.
      {{"collect g_table, g_count"}, "M-1," + hex8("g_count") + "," + table_end + " |"},
      {{"teval g_count"}, xlen + count + "19 1620 27 |"},
      {{"collect {int} 0x2000", "while-stepping 3", "collect $pc", "end"},
       "M-1,00002000,4 | R8000"},
  };
  for (auto &c : cases) {
    breakpoint *t = trace_at("collect");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(set_actions(t, c.lines), "") << c.lines.size();
    std::string want = c.want;
    // Bytecode listings above are split for reading.
    want.erase(std::remove(want.begin(), want.end(), ' '), want.end());
    std::string got = encoded(t);
    got.erase(std::remove(got.begin(), got.end(), ' '), got.end());
    EXPECT_EQ(got, want) << (c.lines.empty() ? "" : c.lines[0]);
    run("delete");
  }
}

TEST_F(TraceActions, LongCollectionsAreCutIntoSeveralStrings) {
  breakpoint *t = trace_at("collect");
  ASSERT_NE(t, nullptr);
  // 200 one-byte ranges 256 bytes apart: none merge, all are kept past the
  // first 128, and a string is cut once it passes 157 characters.
  std::string line = "collect ";
  for (int i = 0; i < 200; i++)
    line += (i ? ", " : "") + std::string("{char} ") + std::to_string(0x10000 + 256 * i);
  ASSERT_EQ(set_actions(t, {line}), "");
  std::vector<std::string> hit, step;
  encode_actions(t, t->loc, &hit, &step);
  int ranges = 0;
  for (const std::string &s : hit) {
    EXPECT_LE(s.size(), 157u + 14u) << s;
    for (size_t at = s.find('M'); at != std::string::npos; at = s.find('M', at + 1))
      ranges++;
  }
  EXPECT_EQ(ranges, 200);
  EXPECT_EQ(hit.front().substr(0, 14), "M-1,00010000,1");
  EXPECT_EQ(hit.back().substr(hit.back().size() - 14), "M-1,0001c700,1");
  EXPECT_TRUE(step.empty());
  run("delete");

  // Bytecode strings stop short of 184 characters; an expression too long
  // to share one (over 87 bytes) comes alone, with no empty string before
  // it.
  t = trace_at("collect");
  std::string first = "g_count";
  for (int i = 0; i < 10; i++)
    first += " + g_count";
  line = "collect " + first + ", g_short + 1, g_char + 1, g_wide + 1, g_byte + 1, g_unsigned + 1";
  ASSERT_EQ(set_actions(t, {line}), "");
  encode_actions(t, t->loc, &hit, &step);
  ASSERT_GE(hit.size(), 3u);
  EXPECT_GT(hit[0].size(), 184u);
  EXPECT_EQ(hit[0].find('X', 1), std::string::npos) << hit[0];
  int expressions = 0;
  for (size_t i = 0; i < hit.size(); i++) {
    const std::string &s = hit[i];
    if (i > 0) {
      EXPECT_LE(s.size(), 184u) << s;
    }
    EXPECT_EQ(s[0], 'X') << s;
    for (size_t at = s.find('X'); at != std::string::npos; at = s.find('X', at + 1))
      expressions++;
  }
  EXPECT_EQ(expressions, 6);
}

TEST_F(TraceActions, LinesAreCheckedAsTheyAreTyped) {
  breakpoint *t = trace_at("collect");
  ASSERT_NE(t, nullptr);
  struct {
    const char *line;
    const char *error; // "" when the line is accepted
  } cases[] = {
      {"", ""},
      {"# a comment", ""},
      {"collect $regs, $locals, g_count", ""},
      {"collect $args", ""},
      {"teval g_count + 1", ""},
      {"while-stepping 0x10", ""},
      {"end", ""},
      {"frobnicate", "`frobnicate' is not a tracepoint action, or is ambiguous."},
      {"co", "`co' is not a tracepoint action, or is ambiguous."},
      {"  s", "`  s' is not a supported tracepoint action."},
      {"print 1", "`print 1' is not a supported tracepoint action."},
      {"while-stepping 0", "while-stepping step count `while-stepping 0' is malformed."},
      {"while-stepping", "while-stepping step count `while-stepping' is malformed."},
      {"while-stepping abc", "while-stepping step count `while-stepping abc' is malformed."},
      {"while-stepping 99999999999", "while-stepping step count `while-stepping 99999999999' is malformed."},
      {"whilE-stepping 3", "`whilE-stepping 3' is not a supported tracepoint action."},
      {"while-s 3", "`while-s 3' is not a supported tracepoint action."},
      {"collect RED", "constant `RED' (value 0) will not be collected."},
      {"collect GREEN", "constant `GREEN' (value 5) will not be collected."},
      {"collect nosuch", "No symbol \"nosuch\" in current context."},
      {"collect g_count % 0.5", "Unsupported operator OP_DOUBLE (42) in expression."},
  };
  for (auto &c : cases) {
    std::string line = c.line;
    char *p = line.data();
    std::string e = error_of([&] { validate_actionline(&p, t); });
    EXPECT_EQ(e, *c.error ? std::string("error: ") + c.error : "") << c.line;
  }
  // The accepted count is stored; a later list without one keeps it.
  EXPECT_EQ(t->step_count, 16);
  ASSERT_EQ(set_actions(t, {"collect g_count"}), "");
  EXPECT_EQ(t->step_count, 16);

  // Past the agent's limit of 184 bytes.
  std::string big = "collect g_count";
  for (int i = 0; i < 40; i++)
    big += " + g_count";
  char *p = big.data();
  EXPECT_EQ(error_of([&] { validate_actionline(&p, t); }), "error: Expression is too complicated.");

  // Typed at the top level, or on a breakpoint.
  EXPECT_EQ(run("collect g_count"),
            "error: This command can only be used in a tracepoint actions list.");
  EXPECT_EQ(run("teval 1"), "error: This command can only be used in a tracepoint actions list.");
  EXPECT_EQ(run("end"), "error: This command cannot be used at the top level.");
  run("break main");
  breakpoint *b = get_breakpoint(breakpoint_count);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(set_actions(b, {"collect g_count"}),
            "error: The 'collect' command can only be used for tracepoints");
}

TEST_F(TraceActions, PendingTracepointsTakeActionsUnparsed) {
  run("set breakpoint pending on");
  run("trace nosuchfunction");
  breakpoint *t = get_tracepoint(tracepoint_count);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->loc, nullptr);
  EXPECT_EQ(set_actions(t, {"collect whatever + 1", "teval $nothing"}), "");
  run("set breakpoint pending auto");
}

} // namespace

namespace {

// Definitions as a target reports them, made by hand.
class TraceUploads : public TraceActions {
protected:
  static std::string warnings() { return take(kvt_stderr); }
};

TEST_F(TraceUploads, TracepointsAreMadeFromUploadedDefinitions) {
  // With a source form: the location, the pass count and the command
  // lines (read without checks); the step count is the definition's, so
  // that a second merge of it finds this tracepoint.
  uploaded_tp *list = nullptr;
  uploaded_tp *u = get_uploaded_tp(7, 0x8b50, &list);
  EXPECT_EQ(get_uploaded_tp(7, 0x8b50, &list), u);
  u->kind = bp_tracepoint;
  u->enabled = 1;
  u->steps = 2;
  u->passes = 3;
  u->location_text = xstrdup("collect");
  u->command_texts = {"collect g_count", "while-stepping 2", "collect $pc", "end"};
  breakpoint *t = create_tracepoint_from_upload(u);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->pass_count, 3);
  EXPECT_EQ(t->step_count, 2);
  EXPECT_EQ(find_matching_tracepoint(u), t);
  EXPECT_EQ(tracepoint_count, t->number);
  std::string listing = run("info tracepoints " + std::to_string(t->number));
  EXPECT_NE(listing.find("        collect g_count\n"
                         "        while-stepping 2\n"
                         "          collect $pc\n"
                         "        end\n"
                         "\tpass count 3 \n"),
            std::string::npos)
      << listing;
  warnings();

  // Without one: the raw address, and warnings for what is dropped.
  uploaded_tp *v = get_uploaded_tp(8, 0x8b84, &list);
  v->kind = bp_fast_tracepoint;
  v->enabled = 0;
  v->condition_hex = xstrdup("220120");
  v->hit_actions = {"R03FFFFFF"};
  breakpoint *f = create_tracepoint_from_upload(v);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->type, bp_fast_tracepoint);
  EXPECT_STREQ(f->addr_string, "*0x8b84");
  EXPECT_EQ(f->enable_state, bp_disabled);
  EXPECT_EQ(f->commands, nullptr);
  std::string said = warnings();
  for (const char *text : {"warning: Uploaded tracepoint 8 has no source location, using raw address\n",
                           "warning: Uploaded tracepoint 8 condition has no source form, ignoring it\n",
                           "warning: Uploaded tracepoint 8 actions have no source form, ignoring them\n"})
    EXPECT_NE(said.find(text), std::string::npos) << said;

  // A location that no longer resolves makes nothing.
  uploaded_tp *w = get_uploaded_tp(9, 0x10, &list);
  w->kind = bp_tracepoint;
  w->location_text = xstrdup("no_such_function_here");
  run("set breakpoint pending off");
  EXPECT_EQ(create_tracepoint_from_upload(w), nullptr);
  run("set breakpoint pending auto");
  warnings();
  free_uploaded_tps(&list);
  EXPECT_EQ(list, nullptr);
}

TEST_F(TraceUploads, TraceStateVariablesMergeWithTheTargets) {
  run("tvariable $mine = 3");
  run("tvariable $shared = 1");
  uploaded_tsv *list = nullptr;
  uploaded_tsv *a = get_uploaded_tsv(5, &list);
  a->name = xstrdup("shared");
  a->initial = 9;
  uploaded_tsv *b = get_uploaded_tsv(2, &list);
  b->name = nullptr; // the target gave no name
  b->initial = -4;
  std::string longname(300, 'n');
  uploaded_tsv *c = get_uploaded_tsv(3, &list);
  c->name = xstrdup(longname.c_str());
  merge_uploaded_trace_state_variables(&list);
  EXPECT_EQ(list, nullptr);
  // The target's numbers hold; the debugger's own variable gets a number
  // above all of them; the nameless one a made-up name; a long name stays
  // whole.
  ASSERT_NE(find_trace_state_variable("shared"), nullptr);
  EXPECT_EQ(find_trace_state_variable("shared")->number, 5);
  EXPECT_EQ(find_trace_state_variable("shared")->initial, 1);
  ASSERT_NE(find_trace_state_variable("__tsv_0"), nullptr);
  EXPECT_EQ(find_trace_state_variable("__tsv_0")->number, 2);
  EXPECT_EQ(find_trace_state_variable("__tsv_0")->initial, -4);
  ASSERT_NE(find_trace_state_variable(longname.c_str()), nullptr);
  EXPECT_EQ(find_trace_state_variable("mine")->number, 6);
  run("delete tvariable");
}

} // namespace
