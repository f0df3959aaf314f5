// Watchpoints over a fake process layer with watch hardware: the choice of
// kind from the target's answers, what reaches the target on insertion,
// the target's report of the triggering data address, value checks at a
// stop, the debugger's own writes, and the refusals of the commands.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fuzz/breakpoint/bp_fake_target.h"
#include "kvt/breakpoint/bp-internal.h"
#include "kvt/target/progspace.h"
#include "kvt/target/thread.h"
#include "kvt/value/value.h"
#include "tests/unit/kvt/kvt_shell.h"

namespace {

// Adds watch hardware to the fake process layer. The hooks are plain function pointers with no
// object argument, so they find their state through me(). Tests steer the answers by setting the
// public fields between calls.
struct watch_target : bp_fake_target {
  struct placed {
    CORE_ADDR addr;
    int len, type;
  };
  // The watchpoints now placed, in order of insertion; insert_wp appends without looking for equal
  // entries, so two equal insertions need two removals.
  std::vector<placed> inserted;
  int stopped_by_watchpoint = 0, data_address_known = 0;
  CORE_ADDR data_address = 0;

  // The cast is unchecked, so the current fake must be a watch_target whenever one of the hooks
  // runs.
  static watch_target *me() { return static_cast<watch_target *>(current()); }
  static int insert_wp(CORE_ADDR addr, int len, int type, expression *) {
    me()->inserted.push_back({addr, len, type});
    return 0;
  }
  // Removal succeeds only for an exact match of address, length and kind, and takes out one entry.
  // Anything else returns -1 and leaves the list alone, so a mismatched removal shows up as a
  // leftover in inserted.
  static int remove_wp(CORE_ADDR addr, int len, int type, expression *) {
    auto &v = me()->inserted;
    for (size_t i = 0; i < v.size(); i++)
      if (v[i].addr == addr && v[i].len == len && v[i].type == type) {
        v.erase(v.begin() + i);
        return 0;
      }
    return -1;
  }
  static int stopped(void) { return me()->stopped_by_watchpoint; }
  // The address is stored even when the return value says it is not known; the caller has to go by
  // the return value.
  static int data_addr(target_ops *, CORE_ADDR *addr) {
    *addr = me()->data_address;
    return me()->data_address_known;
  }
  void start_with_hardware(int answer) {
    hw_answer = answer;
    ops.to_insert_watchpoint = insert_wp;
    ops.to_remove_watchpoint = remove_wp;
    ops.to_stopped_by_watchpoint = stopped;
    ops.to_stopped_data_address = data_addr;
    start();
  }
  // Changes memory directly, as the running program would, without the debugger's write path. The
  // four bytes must lie inside mem, since nothing checks the range.
  void poke(CORE_ADDR addr, int v) { memcpy(&mem[addr - base], &v, 4); }
};

class Watchpoints : public KvtShell {
protected:
  watch_target t;
  void SetUp() override {
    KvtShell::SetUp();
    // Threads are numbered from 1 in each test, as in a new session.
    init_thread_list();
    t.start_with_hardware(1);
  }
  // The setting outlives the fixture and some tests turn it off, so it is put back to 1 for the
  // next test.
  void TearDown() override {
    t.stop();
    run("set can-use-hw-watchpoints 1");
  }
  // The address is written in decimal, which is why the expected messages show 32784: 0x8010, or
  // base + 0x10 with the base at 0x8000.
  static std::string word(CORE_ADDR addr) { return "*(int *) " + std::to_string(addr); }
  // After a refused command the count has not moved and this is the earlier breakpoint, so a test
  // that may be refused compares the count first.
  static breakpoint *last() { return get_breakpoint(breakpoint_count); }
  // Reports a stop at the base address, where these tests set no breakpoint, so any entry in the
  // chain comes from a watchpoint.
  bpstat *stop_here() {
    return bpstat_stop_status(current_program_space->aspace, t.base, inferior_ptid);
  }
};

TEST_F(Watchpoints, KindFollowsTheTargetAndTheSetting) {
  // An answer of 1 means the hardware can take it, 0 that the kind is unsupported and -1 that
  // resources have run out. Only watch falls back to a software watchpoint; rwatch and awatch have
  // no such fallback and are refused. A type of bp_none marks a refusal.
  struct {
    const char *command;
    int answer, can_use;
    const char *out;
    enum bptype type;
  } cases[] = {
      {"watch", 1, 1, "Hardware watchpoint %d: *(int *) 32784\n", bp_hardware_watchpoint},
      {"watch", 0, 1, "Watchpoint %d: *(int *) 32784\n", bp_watchpoint},
      {"watch", 1, 0, "Watchpoint %d: *(int *) 32784\n", bp_watchpoint},
      {"rwatch", 1, 1, "Hardware read watchpoint %d: *(int *) 32784\n", bp_read_watchpoint},
      {"awatch", 1, 1, "Hardware access (read/write) watchpoint %d: *(int *) 32784\n",
       bp_access_watchpoint},
      {"rwatch", 0, 1, "error: Target does not support this type of hardware watchpoint.",
       bp_none},
      {"awatch", -1, 1, "error: Target can only support one kind of HW watchpoint at a time.",
       bp_none},
      {"rwatch", 1, 0, "error: Expression cannot be implemented with read/access watchpoint.",
       bp_none},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(std::string(c.command) + " answer " + std::to_string(c.answer));
    t.hw_answer = c.answer;
    run("set can-use-hw-watchpoints " + std::to_string(c.can_use));
    int before = breakpoint_count;
    std::string out = run(std::string(c.command) + " " + word(t.base + 0x10));
    char want[128];
    // The number is filled in from the count taken before the command. The error texts have no %d,
    // and the extra argument is then ignored.
    snprintf(want, sizeof want, c.out, before + 1);
    EXPECT_EQ(out, want);
    if (c.type != bp_none) {
      ASSERT_EQ(breakpoint_count, before + 1);
      EXPECT_EQ(last()->type, c.type);
      // Removed so that the next case, with another hardware answer, starts without it.
      run("delete " + std::to_string(breakpoint_count));
    } else {
      EXPECT_EQ(breakpoint_count, before);
    }
  }
}

TEST_F(Watchpoints, InsertionReachesTheTargetWithAddressLengthAndKind) {
  run("watch " + word(t.base + 0x10));
  run("rwatch *(char *) " + std::to_string(t.base + 0x21));
  insert_breakpoints();
  ASSERT_EQ(t.inserted.size(), 2u);
  std::vector<std::string> got;
  for (auto &p : t.inserted)
    got.push_back(std::to_string(p.addr - t.base) + "/" + std::to_string(p.len) + "/" +
                  std::to_string(p.type));
  // Sorted so that the order of insertion does not matter. Each entry is offset/length/kind: the
  // int at 0x10 gives 16/4/0 for a write, the char at 0x21 gives 33/1/1 for a read.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"16/4/0", "33/1/1"}));
  remove_breakpoints();
  EXPECT_TRUE(t.inserted.empty());
}

TEST_F(Watchpoints, TriggeredFromTheTargetsDataAddress) {
  run("watch " + word(t.base + 0x10));
  breakpoint *b = last();
  ASSERT_NE(b, nullptr);
  // The int covers offsets 0x10 to 0x13, so 0x13 still triggers while 0x14 and 0x0f fall just
  // outside. With no known address the state is unknown rather than no. The result is 1 whenever
  // the target stopped for a watchpoint, even if this one was not hit.
  struct {
    int stopped, known;
    CORE_ADDR addr;
    int result;
    enum watchpoint_triggered state;
  } cases[] = {
      {0, 0, 0, 0, watch_triggered_no},
      {1, 0, 0, 1, watch_triggered_unknown},
      {1, 1, t.base + 0x10, 1, watch_triggered_yes},
      {1, 1, t.base + 0x13, 1, watch_triggered_yes},
      {1, 1, t.base + 0x14, 1, watch_triggered_no},
      {1, 1, t.base + 0x0f, 1, watch_triggered_no},
  };
  for (auto &c : cases) {
    t.stopped_by_watchpoint = c.stopped;
    t.data_address_known = c.known;
    t.data_address = c.addr;
    EXPECT_EQ(watchpoints_triggered(nullptr), c.result);
    EXPECT_EQ(b->watchpoint_triggered, c.state) << c.addr;
  }
}

TEST_F(Watchpoints, StopsOnlyOnAChangeAndReportsOldAndNew) {
  CORE_ADDR a = t.base + 0x10;
  // Written before the watch command, so 42 is the old value it records.
  t.poke(a, 42);
  run("watch " + word(a));
  breakpoint *b = last();
  ASSERT_NE(b, nullptr);
  // Set by hand, in place of the watchpoints_triggered call that would set it from the target's
  // report.
  b->watchpoint_triggered = watch_triggered_yes;

  bpstat *bs = stop_here();
  ASSERT_NE(bs, nullptr);
  // The watchpoint is still checked and has an entry in the chain, but 42 against 42 does not
  // stop.
  EXPECT_FALSE(bpstat_causes_stop(bs)) << "no change, no stop";
  bpstat_clear(&bs);

  t.poke(a, 43);
  bs = stop_here();
  ASSERT_NE(bs, nullptr);
  EXPECT_TRUE(bpstat_causes_stop(bs));
  bpstat_print(bs);
  EXPECT_EQ(take(kvt_stdout),
            "Hardware watchpoint " + std::to_string(b->number) +
                ": *(int *) 32784\n\nOld value = 42\nNew value = 43\n");
  // Two stops were examined, but only the one with a change counts as a hit.
  EXPECT_EQ(b->hit_count, 1);
  bpstat_clear(&bs);

  // A change not flagged by the target is not looked at.
  b->watchpoint_triggered = watch_triggered_no;
  t.poke(a, 44);
  bs = stop_here();
  // Unlike the unchanged value above, this leaves no entry at all, so there is no chain to clear.
  EXPECT_EQ(bs, nullptr);
}

TEST_F(Watchpoints, TheDebuggersOwnWriteIsNoChange) {
  CORE_ADDR a = t.base + 0x10;
  t.poke(a, 7);
  run("watch " + word(a));
  breakpoint *b = last();
  ASSERT_NE(b, nullptr);
  // This write goes through the debugger, unlike poke, and so marks the recorded value 7 as no
  // longer valid.
  run("set var " + word(a) + " = 8");
  EXPECT_EQ(b->val_valid, 0);
  // As before an insertion: the value is read afresh.
  update_watchpoints_before_insertion();
  update_global_location_list(0);
  b->watchpoint_triggered = watch_triggered_yes;
  bpstat *bs = stop_here();
  // The value read afresh is 8 and memory holds 8. Had 7 stayed as the old value, the debugger's
  // own write would be reported as a change.
  EXPECT_FALSE(bpstat_causes_stop(bs));
  bpstat_clear(&bs);
}

TEST_F(Watchpoints, PointerTargetsAreWatchedWithThePointer) {
  CORE_ADDR p = t.base + 0x20, obj = t.base + 0x30;
  // The int at p holds the address of obj, so the expression reads p first and then obj. A change
  // to either can change the result, hence one location for each.
  t.poke(p, static_cast<int>(obj));
  run("watch *(int *) *(int *) " + std::to_string(p));
  breakpoint *b = last();
  ASSERT_NE(b, nullptr);
  std::vector<CORE_ADDR> addrs;
  for (bp_location *l = b->loc; l != nullptr; l = l->next)
    addrs.push_back(l->address);
  std::sort(addrs.begin(), addrs.end());
  EXPECT_EQ(addrs, (std::vector<CORE_ADDR>{p, obj}));
}

TEST_F(Watchpoints, CommandRefusals) {
  struct {
    const char *args, *error;
  } cases[] = {
      {"5", "Cannot watch constant value `5'."},
      {"1 + 2   ", "Cannot watch constant value `1 + 2'."},
      {"-3", "Cannot watch constant value `-3'."},
      {"*(int *) 32784 junk", "A syntax error in expression, near `junk'."},
      {"*(int *) 32784 thread 2z", "Invalid thread ID specification 2z."},
      {"*(int *) 32784 thread 9", "Unknown thread 9."},
  };
  for (auto &c : cases) {
    int before = breakpoint_count;
    // The quoted expression comes back without its trailing blanks: "1 + 2   " is reported as `1 +
    // 2'. A refusal must also leave the count as it was, so no number is used up.
    EXPECT_EQ(run(std::string("watch ") + c.args), std::string("error: ") + c.error) << c.args;
    EXPECT_EQ(breakpoint_count, before);
  }
  // A clause naming the one thread restricts the watchpoint to it.
  EXPECT_EQ(run("watch *(int *) 32784 thread 1"),
            "Hardware watchpoint " + std::to_string(breakpoint_count + 1) + ": *(int *) 32784\n");
  ASSERT_NE(last(), nullptr);
  // The number 1 is dependable because SetUp restarts the thread list for each test.
  EXPECT_EQ(last()->thread, 1);
  run("watch *(int *) 32784 if 1 == 1");
  ASSERT_NE(last(), nullptr);
  // Only the text after "if" is kept as the condition; the watched expression is no part of it.
  EXPECT_STREQ(last()->cond_string, "1 == 1");
}

} // namespace
