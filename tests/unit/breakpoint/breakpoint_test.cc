// Breakpoints over a fake process layer and memory: the location list's
// order and sharing, insertion and removal as the target sees them, reads
// through planted instructions, the stop status chain, numbering, and a
// randomized run of operations against the list's invariants.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fuzz/breakpoint/bp_fake_target.h"
#include "kvt/arm/arm-tdep.h"
#include "kvt/cli/cli-script.h"
#include "kvt/frame/frame.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/progspace.h"
#include "kvt/value/value.h"
#include "tests/unit/kvt/kvt_shell.h"

namespace {

class Breakpoints : public KvtShell {
protected:
  bp_fake_target t;
  void SetUp() override {
    KvtShell::SetUp();
    t.start();
  }
  void TearDown() override { t.stop(); }
  static std::string at(CORE_ADDR addr) { return "*" + std::to_string(addr); }
  static breakpoint *last() { return get_breakpoint(breakpoint_count); }
  bpstat *stop_at(CORE_ADDR pc) {
    return bpstat_stop_status(current_program_space->aspace, pc, inferior_ptid);
  }
  std::vector<kvt_byte> read(CORE_ADDR addr, int len) {
    std::vector<kvt_byte> buf(len);
    EXPECT_EQ(target_read_memory(addr, buf.data(), len), 0);
    return buf;
  }
  std::vector<kvt_byte> orig(CORE_ADDR addr, int len) {
    return std::vector<kvt_byte>(t.original.begin() + (addr - t.base),
                                 t.original.begin() + (addr - t.base) + len);
  }
  // The bytes the target's memory holds, planted instructions included.
  std::vector<kvt_byte> raw(CORE_ADDR addr, int len) {
    return std::vector<kvt_byte>(t.mem.begin() + (addr - t.base),
                                 t.mem.begin() + (addr - t.base) + len);
  }
  static counted_command_line *command_list(std::vector<const char *> texts) {
    command_line *head = nullptr, **tail = &head;
    for (const char *text : texts) {
      auto *l = static_cast<command_line *>(xcalloc(1, sizeof(command_line)));
      l->line = xstrdup(text);
      *tail = l;
      tail = &l->next;
    }
    return alloc_counted_command_line(head);
  }
};

TEST_F(Breakpoints, NumbersCountUpInternalDownMomentaryZero) {
  int first = breakpoint_count + 1;
  run("break " + at(t.base));
  run("break " + at(t.base + 4));
  EXPECT_EQ(last()->number, first + 1);
  int internal = internal_breakpoint_number;
  breakpoint *i1 = create_internal_breakpoint(target_kvtarch, t.base + 8, bp_longjmp_master);
  breakpoint *i2 = create_internal_breakpoint(target_kvtarch, t.base + 8, bp_longjmp_master);
  EXPECT_EQ(i1->number, internal);
  EXPECT_EQ(i2->number, internal - 1);
  breakpoint *m = set_momentary_breakpoint_at_pc(target_kvtarch, t.base + 12, bp_step_resume);
  EXPECT_EQ(m->number, 0);
  EXPECT_EQ(m->thread, pid_to_thread_id(inferior_ptid));
  LONGEST bpnum = 0;
  ASSERT_TRUE(get_internalvar_integer(lookup_internalvar("bpnum"), &bpnum));
  EXPECT_EQ(bpnum, first + 1);
}

TEST_F(Breakpoints, ListOrdersByAddressPermanenceNumberThenRecord) {
  CORE_ADDR a = t.base + 16;
  run("break " + at(a + 4));
  breakpoint *user_high = last();
  run("break " + at(a));
  breakpoint *user = last();
  breakpoint *internal = create_internal_breakpoint(target_kvtarch, a, bp_longjmp_master);
  breakpoint *perm = create_internal_breakpoint(target_kvtarch, a, bp_longjmp_master);
  make_breakpoint_permanent(perm);
  update_global_location_list(0);
  std::vector<breakpoint *> owners;
  for (bp_location *bl : bp_locations)
    owners.push_back(bl->owner);
  // Permanent first at one address, then by number (internal ones are
  // negative); the higher address last.
  std::vector<breakpoint *> expect = {perm, internal, user, user_high};
  EXPECT_EQ(owners, expect);
  perm->enable_state = bp_disabled;
  for (bp_location *l = perm->loc; l; l = l->next)
    l->inserted = 0;
}

TEST_F(Breakpoints, TwoAtOneAddressAreInsertedOnceAndHandOver) {
  CORE_ADDR a = t.base + 0x20;
  run("break " + at(a));
  breakpoint *b1 = last();
  run("break " + at(a));
  breakpoint *b2 = last();
  insert_breakpoints();
  EXPECT_EQ(t.inserts, 1);
  EXPECT_EQ(t.check(), "");
  EXPECT_TRUE(b1->loc->inserted);
  EXPECT_TRUE(b2->loc->duplicate);
  int writes = t.writes;
  // The survivor takes over the placement; the target is not touched.
  delete_breakpoint(b1);
  EXPECT_EQ(t.writes, writes);
  EXPECT_EQ(t.removes, 0);
  EXPECT_TRUE(b2->loc->inserted);
  EXPECT_FALSE(b2->loc->duplicate);
  EXPECT_EQ(t.check(), "");
  delete_breakpoint(b2);
  EXPECT_EQ(t.removes, 1);
  EXPECT_EQ(t.mem, t.original);
}

// A breakpoint that goes at the next stop (a deleted watchpoint's scope
// breakpoint) is never inserted again: another one at its address is the
// one placed, not a duplicate of it.
TEST_F(Breakpoints, OneGoingAtTheNextStopDoesNotHideAnother) {
  CORE_ADDR a = t.base + 0x28;
  run("break " + at(a));
  breakpoint *going = last();
  going->disposition = disp_del_at_next_stop;
  update_global_location_list(0);
  run("tbreak " + at(a));
  breakpoint *b = last();
  EXPECT_FALSE(b->loc->duplicate);
  insert_breakpoints();
  EXPECT_EQ(t.inserts, 1);
  EXPECT_TRUE(b->loc->inserted);
  EXPECT_FALSE(going->loc->inserted);
  delete_breakpoint(b);
  delete_breakpoint(going);
  EXPECT_EQ(t.mem, t.original);
}

TEST_F(Breakpoints, SoftwareAndHardwareAtOneAddressMatch) {
  t.hw_answer = 1;
  CORE_ADDR a = t.base + 0x30;
  run("break " + at(a));
  EXPECT_EQ(run("hbreak " + at(a)).rfind("Hardware assisted breakpoint ", 0), 0u);
  insert_breakpoints();
  EXPECT_EQ(t.inserts + t.hw_inserts, 1);
  t.hw_answer = 0;
  EXPECT_EQ(run("hbreak " + at(a)), "error: No hardware breakpoint support in the target.");
  t.hw_answer = -1;
  EXPECT_EQ(run("hbreak " + at(a)), "error: Hardware breakpoints used exceeds limit.");
}

TEST_F(Breakpoints, ReadsSeeTheProgramBytesAroundAPlacedInstruction) {
  CORE_ADDR a = t.base + 0x40;
  run("break " + at(a));
  insert_breakpoints();
  int len = static_cast<int>(bp_fake_target::instruction(a).size());
  ASSERT_GT(len, 1);
  ASSERT_NE(orig(a, len), bp_fake_target::instruction(a));
  struct {
    CORE_ADDR addr;
    int len;
  } reads[] = {
      {a, len},                 // exactly the instruction
      {a - 3, 4},               // ends on its first byte
      {a + len - 1, 5},         // starts on its last byte
      {a + 1, len - 2},         // inside it
      {a - 8, len + 16},        // covers it
      {a + 1, 1},               // one byte inside
  };
  for (auto &r : reads) {
    SCOPED_TRACE(r.addr - a);
    EXPECT_EQ(read(r.addr, r.len), orig(r.addr, r.len));
  }
  std::vector<kvt_byte> raw(t.mem.begin() + (a - t.base), t.mem.begin() + (a - t.base) + len);
  EXPECT_EQ(raw, bp_fake_target::instruction(a));
}

TEST_F(Breakpoints, ShadowsNearTheTopOfTheAddressSpace) {
  t.stop();
  t.base = 0xFFFFFF00;
  t.start(0x100);
  CORE_ADDR a = 0xFFFFFFFC;
  run("break " + at(a));
  insert_breakpoints();
  int len = static_cast<int>(bp_fake_target::instruction(a).size());
  kvt_byte buf[8];
  memset(buf, 0xEE, sizeof buf);
  // The range runs past 0xFFFFFFFF; the instruction's bytes still come back.
  breakpoint_restore_shadows(buf, a - 2, 8);
  for (int i = 0; i < len; i++)
    EXPECT_EQ(buf[2 + i], t.original[a - t.base + i]);
  EXPECT_EQ(buf[0], 0xEE);
  EXPECT_EQ(t.check(), "");
}

TEST_F(Breakpoints, StopChainConditionsIgnoreCountsThreadsAndSilence) {
  CORE_ADDR a = t.base + 0x50;
  struct {
    const char *clause;
    int stops;
  } cases[] = {{"", 1}, {" if 0", 0}, {" if 1", 1}, {" if 2 > 1", 1}, {" if 1/0", 1}};
  for (auto &c : cases) {
    SCOPED_TRACE(c.clause);
    run("break " + at(a) + c.clause);
    breakpoint *b = last();
    bpstat *bs = stop_at(a);
    std::string err = take(kvt_stderr);
    EXPECT_EQ(bpstat_causes_stop(bs), c.stops);
    EXPECT_EQ(b->hit_count, c.stops);
    if (std::string(c.clause) == " if 1/0") {
      EXPECT_EQ(err, "Error in testing breakpoint condition:\nDivision by zero\n");
    }
    bpstat_clear(&bs);
    delete_breakpoint(b);
  }

  run("break " + at(a));
  breakpoint *b = last();
  b->ignore_count = 2;
  for (int hit = 1; hit <= 3; hit++) {
    bpstat *bs = stop_at(a);
    EXPECT_EQ(bpstat_causes_stop(bs), hit == 3) << hit;
    bpstat_clear(&bs);
  }
  EXPECT_EQ(b->hit_count, 3);
  EXPECT_EQ(b->ignore_count, 0);

  // Restricted to a thread that did not stop: no stop, no count.
  add_thread_silent(ptid_build(inferior_ptid.pid, 2, 0));
  b->thread = pid_to_thread_id(ptid_build(inferior_ptid.pid, 2, 0));
  bpstat *bs = stop_at(a);
  EXPECT_FALSE(bpstat_causes_stop(bs));
  EXPECT_EQ(bpstat_what(bs).main_action, BPSTAT_WHAT_SINGLE);
  EXPECT_EQ(b->hit_count, 3);
  bpstat_clear(&bs);
  b->thread = -1;

  // A command list that starts with "silent" stops without a word.
  auto *silent = static_cast<command_line *>(xcalloc(1, sizeof(command_line)));
  silent->line = xstrdup("silent");
  b->commands = alloc_counted_command_line(silent);
  bs = stop_at(a);
  EXPECT_TRUE(bpstat_causes_stop(bs));
  EXPECT_EQ(bpstat_what(bs).main_action, BPSTAT_WHAT_STOP_SILENT);
  EXPECT_EQ(bs->commands_left, nullptr);
  EXPECT_EQ(bpstat_print(bs), PRINT_UNKNOWN);
  bpstat_clear(&bs);
}

TEST_F(Breakpoints, LocationsAtOneAddressMakeOneHit) {
  // However a breakpoint came to two locations at one address, a stop
  // there is one hit: one entry, one count, one ignored crossing.
  CORE_ADDR a = t.base + 0x58;
  run("break " + at(a));
  breakpoint *b = last();
  symtab_and_line sal{};
  sal.pspace = current_program_space;
  sal.pc = a;
  add_location_to_breakpoint(b, &sal);
  update_global_location_list(1);
  b->ignore_count = 1;
  for (int hit = 1; hit <= 2; hit++) {
    SCOPED_TRACE(hit);
    bpstat *bs = stop_at(a);
    ASSERT_NE(bs, nullptr);
    EXPECT_EQ(bs->next, nullptr);
    EXPECT_EQ(bpstat_causes_stop(bs), hit == 2);
    EXPECT_EQ(b->hit_count, hit);
    bpstat_clear(&bs);
  }
  EXPECT_EQ(b->ignore_count, 0);
  delete_breakpoint(b);
}

TEST_F(Breakpoints, StopMessagesAndTemporaryDeletion) {
  CORE_ADDR a = t.base + 0x60;
  run("break " + at(a));
  int keep = breakpoint_count;
  run("tbreak " + at(a));
  int temp = breakpoint_count;
  bpstat *bs = stop_at(a);
  EXPECT_EQ(bpstat_what(bs).main_action, BPSTAT_WHAT_STOP_NOISY);
  EXPECT_EQ(bpstat_print(bs), PRINT_SRC_AND_LOC);
  // The first entry that prints decides.
  EXPECT_EQ(take(kvt_stdout), "\nBreakpoint " + std::to_string(keep) + ", ");
  // The stopped thread holds the chain, as run control keeps it.
  inferior_thread()->stop_bpstat = bs;
  breakpoint_auto_delete(bs);
  inferior_thread()->stop_bpstat = nullptr;
  EXPECT_EQ(get_breakpoint(temp), nullptr);
  EXPECT_NE(get_breakpoint(keep), nullptr);
  // The entry that named it forgets it.
  int num = 0;
  bpstat *cursor = bs;
  EXPECT_EQ(bpstat_num(&cursor, &num), 1);
  EXPECT_EQ(num, keep);
  EXPECT_EQ(bpstat_num(&cursor, &num), -1);
  EXPECT_EQ(bpstat_num(&cursor, &num), 0);
  bpstat_clear(&bs);

  run("tbreak " + at(a + 4));
  bs = stop_at(a + 4);
  bpstat_print(bs);
  EXPECT_EQ(take(kvt_stdout), "\nTemporary breakpoint " + std::to_string(breakpoint_count) + ", ");
  bpstat_clear(&bs);
}

TEST_F(Breakpoints, ActionTableOfMomentaryKinds) {
  struct {
    enum bptype type;
    enum bpstat_what_main_action action;
    enum stop_stack_kind dummy;
  } cases[] = {
      {bp_step_resume, BPSTAT_WHAT_STEP_RESUME, STOP_NONE},
      {bp_finish, BPSTAT_WHAT_STOP_NOISY, STOP_NONE},
      {bp_until, BPSTAT_WHAT_STOP_NOISY, STOP_NONE},
      {bp_call_dummy, BPSTAT_WHAT_STOP_SILENT, STOP_STACK_DUMMY},
      {bp_std_terminate, BPSTAT_WHAT_STOP_SILENT, STOP_STD_TERMINATE},
      {bp_longjmp, BPSTAT_WHAT_SET_LONGJMP_RESUME, STOP_NONE},
      {bp_longjmp_resume, BPSTAT_WHAT_CLEAR_LONGJMP_RESUME, STOP_NONE},
      {bp_watchpoint_scope, BPSTAT_WHAT_SINGLE, STOP_NONE},
  };
  CORE_ADDR a = t.base + 0x70;
  for (auto &c : cases) {
    SCOPED_TRACE(bptype_string(c.type));
    breakpoint *m = set_momentary_breakpoint_at_pc(target_kvtarch, a, c.type);
    bpstat *bs = stop_at(a);
    struct bpstat_what w = bpstat_what(bs);
    EXPECT_EQ(w.main_action, c.action);
    EXPECT_EQ(w.call_dummy, c.dummy);
    bpstat_clear(&bs);
    delete_breakpoint(m);
  }
  EXPECT_EQ(clone_momentary_breakpoint(nullptr), nullptr);
}

TEST_F(Breakpoints, NoteOfOtherBreakpointsAtTheAddress) {
  CORE_ADDR a = t.base + 0x90;
  auto from_terminal = [&](const std::string &arg) {
    std::string copy = arg;
    kvt_catch(console, mask_all, [&] { break_command(copy.data(), 1); });
    return take(kvt_stdout);
  };
  std::string hex = paddress(32, a);
  std::string out = from_terminal(at(a));
  EXPECT_EQ(out.find("Note:"), std::string::npos) << out;
  int first = breakpoint_count;
  disable_breakpoint(last());
  out = from_terminal(at(a));
  EXPECT_EQ(out.substr(0, out.find('\n') + 1),
            "Note: breakpoint " + std::to_string(first) + " (disabled) also set at pc " + hex +
                ".\n");
  out = from_terminal(at(a));
  EXPECT_EQ(out.substr(0, out.find('\n') + 1),
            "Note: breakpoints " + std::to_string(first) + " (disabled) and " +
                std::to_string(first + 1) + " also set at pc " + hex + ".\n");
  out = from_terminal(at(a) + " thread " + std::to_string(pid_to_thread_id(inferior_ptid)));
  EXPECT_EQ(out.substr(0, out.find('\n') + 1),
            "Note: breakpoints " + std::to_string(first) + " (all threads) (disabled), " +
                std::to_string(first + 1) + " (all threads) and " + std::to_string(first + 2) +
                " (all threads) also set at pc " + hex + ".\n");
}

// An architecture that moves breakpoint addresses (here to 8-byte
// bundles) gets the moved address, and the move is announced; watchpoints
// are never moved.
TEST_F(Breakpoints, AdjustedAddressesAreAnnounced) {
  set_kvtarch_adjust_breakpoint_address(
      target_kvtarch, [](kvtarch *, CORE_ADDR a) -> CORE_ADDR { return a & ~CORE_ADDR{7}; });
  CORE_ADDR asked = t.base + 0x54;
  run("break " + at(asked));
  set_kvtarch_adjust_breakpoint_address(target_kvtarch, arm_adjust_breakpoint_address);
  ASSERT_NE(last()->loc, nullptr);
  EXPECT_EQ(last()->loc->address, t.base + 0x50);
  EXPECT_EQ(last()->loc->requested_address, asked);
  EXPECT_EQ(take(kvt_stderr), "\nwarning: Breakpoint address adjusted from 0x00008054 to "
                              "0x00008050.\n");
  EXPECT_EQ(adjust_breakpoint_address(target_kvtarch, asked, bp_watchpoint), asked);
}

TEST_F(Breakpoints, CommandListsRunOncePerStopInChainOrder) {
  CORE_ADDR a = t.base + 0xa0;
  run("break " + at(a));
  last()->commands = command_list({"echo one\\n", "echo two\\n"});
  run("break " + at(a));
  last()->commands = command_list({"silent", "echo three\\n"});
  thread_info *tp = inferior_thread();
  tp->stop_bpstat = stop_at(a);
  bpstat_do_actions();
  EXPECT_EQ(take(kvt_stdout), "one\ntwo\nthree\n");
  // Taken away from the chain: a second call runs nothing.
  bpstat_do_actions();
  EXPECT_EQ(take(kvt_stdout), "");
  auto *bs = static_cast<bpstat *>(tp->stop_bpstat);
  bpstat_clear(&bs);
  tp->stop_bpstat = nullptr;
}

// A Thumb address with its state bit (a function pointer's value) makes a
// location at the address without it, planted with the Thumb instruction
// and not announced as moved; a stop there is the breakpoint's, counted,
// and a temporary one goes at its hit.
TEST_F(Breakpoints, ThumbStateBitIsNoPartOfTheLocation) {
  CORE_ADDR a = t.base + 0x70;
  run("break " + at(a + 1));
  breakpoint *b = last();
  run("tbreak " + at(a + 1));
  int temp = breakpoint_count;
  take(kvt_stdout);
  EXPECT_EQ(take(kvt_stderr), "");
  for (breakpoint *each : {b, last()}) {
    ASSERT_NE(each->loc, nullptr);
    EXPECT_EQ(each->loc->address, a);
    EXPECT_EQ(each->loc->requested_address, a + 1);
    EXPECT_FALSE(bp_location_moved(each->loc));
  }
  insert_breakpoints();
  EXPECT_EQ(t.inserts, 1);
  EXPECT_EQ(raw(a, 2), (std::vector<kvt_byte>{0xbe, 0xbe}));
  EXPECT_EQ(raw(a + 2, 2), orig(a + 2, 2));
  EXPECT_EQ(read(a, 4), orig(a, 4));

  bpstat *bs = stop_at(a);
  EXPECT_EQ(bpstat_what(bs).main_action, BPSTAT_WHAT_STOP_NOISY);
  EXPECT_EQ(bpstat_print(bs), PRINT_SRC_AND_LOC);
  EXPECT_EQ(take(kvt_stdout), "\nBreakpoint " + std::to_string(b->number) + ", ");
  EXPECT_EQ(take(kvt_stderr), "");
  EXPECT_EQ(b->hit_count, 1);
  inferior_thread()->stop_bpstat = bs;
  breakpoint_auto_delete(bs);
  inferior_thread()->stop_bpstat = nullptr;
  EXPECT_EQ(get_breakpoint(temp), nullptr);
  bpstat_clear(&bs);
  remove_breakpoints();
  EXPECT_EQ(t.mem, t.original);
}

// A walk holds the chain of the stop it reports: its owner clearing it
// (the end of a call that frees the status it saved) leaves it whole, a
// breakpoint deleted meanwhile is forgotten in it, and the last walk frees
// it (the leak check sees one that stays).  A chain nobody let go stays
// its owner's.
TEST_F(Breakpoints, AHeldChainOutlivesItsOwner) {
  CORE_ADDR a = t.base + 0x78;
  run("break " + at(a));
  breakpoint *first = last();
  run("break " + at(a));
  breakpoint *second = last();
  bpstat *owner = stop_at(a);
  bpstat *walked = owner;
  {
    bpstat_hold outer(walked);
    {
      bpstat_hold inner(walked);
      bpstat_clear(&owner);
      EXPECT_EQ(owner, nullptr);
    }
    ASSERT_NE(walked->next, nullptr);
    EXPECT_EQ(walked->breakpoint_at, first);
    delete_breakpoint(second);
    EXPECT_EQ(walked->next->breakpoint_at, nullptr);
    EXPECT_EQ(walked->breakpoint_at, first);
    EXPECT_EQ(bpstat_print(walked), PRINT_SRC_AND_LOC);
    take(kvt_stdout);
  }
  bpstat *kept = stop_at(a);
  { bpstat_hold held(kept); }
  EXPECT_TRUE(bpstat_causes_stop(kept));
  bpstat_clear(&kept);
}

// The commands due from the thread's stop stay through an error caught
// inside a command (an argument of the stop's frame line that cannot be
// read) and through a nested command's error that its caller catches; an
// error that ends the outermost command drops them.
TEST_F(Breakpoints, OnlyAnErrorThatEndsTheCommandDropsTheStopsCommands) {
  CORE_ADDR a = t.base + 0x80;
  run("break " + at(a));
  last()->commands = command_list({"echo ran\\n"});
  thread_info *tp = inferior_thread();
  auto due = [tp] {
    auto *bs = static_cast<bpstat *>(tp->stop_bpstat);
    return bs != nullptr && bs->commands_left != nullptr;
  };
  tp->stop_bpstat = stop_at(a);
  {
    command_scope outer;
    kvt_catch(uiout, mask_error, [] { error(_("caught inside")); });
    EXPECT_TRUE(due());
    kvt_catch(uiout, mask_error, [] {
      command_scope nested;
      error(_("ends a nested command"));
    });
    EXPECT_TRUE(due());
  }
  EXPECT_TRUE(due());
  run("print nosuch_symbol");
  EXPECT_FALSE(due());
  bpstat_do_actions();
  EXPECT_EQ(take(kvt_stdout), "");
  auto *bs = static_cast<bpstat *>(tp->stop_bpstat);
  bpstat_clear(&bs);
  tp->stop_bpstat = nullptr;
}

// Deleting or disabling a breakpoint lifts its locations, and the target
// may throw at any of those writes.  Whatever it throws, and wherever, a
// deleted record goes, the list holds exactly the breakpoints' locations,
// and memory differs from them at most by the write that failed.  An
// interrupt waits for the next check; an error comes out once the list is
// whole.
TEST_F(Breakpoints, LiftingSurvivesAFaultAtEachWrite) {
  enum fault { interrupt, lost_line };
  enum operation { delete_one, delete_all, disable_one };
  struct {
    fault kind;
    operation op;
    int writes; // the writes the operation makes
  } cases[] = {{interrupt, delete_one, 2}, {lost_line, delete_one, 2},
               {interrupt, delete_all, 4}, {lost_line, delete_all, 4},
               {interrupt, disable_one, 2}, {lost_line, disable_one, 2}};
  for (auto &c : cases) {
    for (int n = 1; n <= c.writes + 1; n++) {
      SCOPED_TRACE("fault " + std::to_string(c.kind) + " operation " + std::to_string(c.op) +
                   " at write " + std::to_string(n));
      // Three locations, the middle one shared with a second breakpoint
      // (which takes its placement over), and a third breakpoint apart.
      CORE_ADDR a = t.base + 0x20;
      run("break " + at(a));
      breakpoint *three = last();
      for (CORE_ADDR off : {8, 16}) {
        symtab_and_line sal;
        init_sal(&sal);
        sal.pc = a + off;
        sal.pspace = current_program_space;
        add_location_to_breakpoint(three, &sal);
      }
      mark_breakpoint_changed(three);
      run("break " + at(a + 8));
      run("break " + at(a + 40));
      int number = three->number, apart = last()->number;
      insert_breakpoints();
      ASSERT_EQ(t.check(), "");

      (c.kind == interrupt ? t.quit_after_write : t.error_at_write) = n;
      std::string failure;
      if (c.op == delete_all)
        failure = run("delete");
      else if (c.op == delete_one)
        failure = error_of([&] { delete_breakpoint(three); });
      else
        failure = error_of([&] { disable_breakpoint(three); });
      bool fired = t.quit_after_write == 0 && t.error_at_write == 0;
      EXPECT_EQ(fired, n <= c.writes);
      t.quit_after_write = t.error_at_write = 0;
      bool quit_pending = quit_flag != 0;
      quit_flag = 0;

      if (c.op != disable_one) {
        EXPECT_EQ(get_breakpoint(number), nullptr);
      }
      // Only an error ends deleting them all early.
      if (c.op == delete_all && !(fired && c.kind == lost_line)) {
        EXPECT_EQ(get_breakpoint(apart), nullptr);
      }
      if (!fired) {
        EXPECT_EQ(failure, "");
      } else if (c.kind == interrupt) {
        // The command's own check raised it, or the flag waits.
        EXPECT_TRUE(quit_pending || failure == "error: Quit") << failure;
      } else {
        EXPECT_EQ(failure, "error: Remote connection closed");
        // A location that left the list leaves its instruction behind.
        if (c.op != disable_one)
          std::copy_n(t.original.begin() + (t.failed_addr - t.base), t.failed_len,
                      t.mem.begin() + (t.failed_addr - t.base));
      }
      EXPECT_EQ(t.check(), "");
      breakpoint *b, *tmp;
      ALL_BREAKPOINTS_SAFE(b, tmp)
      delete_breakpoint(b);
      EXPECT_EQ(t.mem, t.original);
    }
  }
}

TEST_F(Breakpoints, RandomOperationsKeepTheListInvariants) {
  std::mt19937 rng(20261227);
  for (int round = 0; round < 40; round++) {
    std::vector<uint8_t> ops(64);
    for (auto &o : ops)
      o = static_cast<uint8_t>(rng());
    EXPECT_EQ(bp_apply_operations(t, ops.data(), ops.size()), "") << "round " << round;
    breakpoint *b, *tmp;
    ALL_BREAKPOINTS_SAFE(b, tmp)
    delete_breakpoint(b);
    EXPECT_EQ(t.mem, t.original);
  }
}

} // namespace
