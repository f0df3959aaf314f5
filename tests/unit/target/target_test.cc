// Unit tests of the target stack with fake layers: pushing, popping and
// flattening; the memory path with regions, the data cache and lower
// layers; identifiers, signals and environments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "fuzz/kvt/batch_shell.h"
#include "kvt/common/signals.h"
#include "kvt/exceptions.h"
#include "kvt/target/dcache.h"
#include "kvt/target/environ.h"
#include "kvt/target/exec.h"
#include "kvt/target/findcmd.h"
#include "kvt/target/inferior.h"
#include "kvt/target/memattr.h"
#include "kvt/target/inflow.h"
#include "kvt/target/progspace.h"
#include "kvt/target/signal-table.h"
#include "kvt/target/target.h"
#include "kvt/target/thread.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/value/value.h"
#include "kvt/top.h"
#include "kvt/ui-file.h"
#include "kvt/ui-out.h"
#include "oxl/oxl.h"
#include "tests/unit/kvt/kvt_shell.h"

namespace {

// A process-stratum layer over a byte map: addresses in `readable` read
// from `mem`; every call of its transfer is counted.
struct fake_layer {
  // Value-initialised, so to_magic stays 0 until init_fake sets it. The destructor tells by this
  // whether the record was ever set up.
  target_ops ops{};
  // Read and written with operator[], so a readable address that no test filled reads as 0 and
  // gains an entry.
  std::map<CORE_ADDR, kvt_byte> mem;
  // Half-open pairs: {0x1000, 0x1010} covers 0x1000 up to and including 0x100f. The same list
  // limits writes as well as reads.
  std::vector<std::pair<CORE_ADDR, CORE_ADDR>> readable;
  // Counted on entry, before the object kind or the address is looked at, so refused transfers
  // count too. Tests compare differences of it to prove that the cache, a region or a permission
  // answered without asking the layer.
  int xfer_calls = 0;
  LONGEST bytes_read = 0;
  int closes = 0;
  // Non-zero keeps the memory path from falling through to lower layers where this one cannot
  // read.
  int all_memory = 0;
  // A layer left pushed by a failed test must not outlive its record.
  ~fake_layer() {
    // A test's locals are destroyed before TearDown runs, so pop_all_targets there would walk a
    // dead record if this did not take it off first. The magic number is tested first because
    // target_is_pushed raises an internal error on a record with a wrong one.
    if (ops.to_magic == OPS_MAGIC && target_is_pushed(&ops))
      unpush_target(&ops);
  }
  bool can_read(CORE_ADDR a) const {
    for (auto &r : readable)
      if (a >= r.first && a < r.second)
        return true;
    return false;
  }
};

// Finds the record behind a callback. The members of target_ops are plain function pointers, and
// to_close gets just an int, so each callback is a template whose N picks the slot. Two fakes
// alive together need different N, and a slot is valid only while the record last given to
// init_fake<N> lives.
fake_layer *fakes[2];

// Serves the readable start of a request and returns its length: with {0x1000, 0x1010} readable, 8
// bytes at 0x100c give 4. An unreadable first byte gives 0, and an object kind other than plain
// memory gives -1. A null readbuf makes it a write from writebuf.
template <int N> LONGEST fake_xfer(target_ops *, enum target_object object, const char *,
                                   kvt_byte *readbuf, const kvt_byte *writebuf, ULONGEST offset,
                                   LONGEST len) {
  fake_layer *f = fakes[N];
  f->xfer_calls++;
  if (object != TARGET_OBJECT_MEMORY)
    return -1;
  LONGEST n = 0;
  while (n < len && f->can_read(offset + n)) {
    if (readbuf != nullptr)
      readbuf[n] = f->mem[offset + n];
    else
      f->mem[offset + n] = writebuf[n];
    n++;
  }
  // Writes are left out, so the search test can compare this sum with the length of the searched
  // space.
  if (readbuf != nullptr)
    f->bytes_read += n;
  return n;
}
template <int N> void fake_close(int) { fakes[N]->closes++; }
template <int N> int fake_has_all_memory(target_ops *) { return fakes[N]->all_memory; }
template <int N> int fake_has_memory(target_ops *) { return 1; }
// Runs on over all tests and is not reset. Take its value before the action and compare the
// difference.
int fake_killed;
void fake_kill(target_ops *) { fake_killed++; }
int fake_thread_alive(target_ops *, ptid_t) { return 1; }

// Fills slot N and the record; it has to come before push_target, which rejects a record without
// OPS_MAGIC. Tests that need another member, such as to_resume or a different to_xfer_partial,
// assign it afterwards, since this call would overwrite several of them.
template <int N> void init_fake(fake_layer *f, const char *name, enum strata stratum) {
  fakes[N] = f;
  f->ops.to_shortname = name;
  f->ops.to_longname = name;
  f->ops.to_stratum = stratum;
  f->ops.to_xfer_partial = fake_xfer<N>;
  f->ops.to_close = fake_close<N>;
  f->ops.to_has_all_memory = fake_has_all_memory<N>;
  f->ops.to_has_memory = fake_has_memory<N>;
  // With no execution claimed, settings that are refused while a program runs can still be
  // changed. The tests that need a live process put live_execution here instead.
  f->ops.to_has_stack = return_zero_ops;
  f->ops.to_has_registers = return_zero_ops;
  f->ops.to_has_execution = return_zero_ops;
  f->ops.to_kill = fake_kill;
  f->ops.to_thread_alive = fake_thread_alive;
  f->ops.to_magic = OPS_MAGIC;
}

// The batch shell of the fuzz targets; internal problems become plain
// errors.
class TargetStack : public KvtShell {
protected:
  // Returns the shared debugger state to what the next test expects: no layers, automatic memory
  // regions, no process and an empty cache. Settings changed with "set" are not restored here, so
  // each test has to put back its own.
  void TearDown() override {
    pop_all_targets(0);
    run("mem auto");
    if (!ptid_equal(inferior_ptid, null_ptid)) {
      // The pid is saved first because switch_to_thread(null_ptid) clears inferior_ptid. The
      // switch comes before the exit because a thread that is still current is kept in the list as
      // exited when it is deleted.
      int pid = inferior_ptid.pid;
      switch_to_thread(null_ptid);
      exit_inferior_silent(pid);
    }
    target_dcache_invalidate();
  }
  // The layer names from the top.
  static std::vector<std::string> stack() {
    // current_target is the flattened record and not a layer itself, so the walk starts beneath
    // it. The dummy layer "None" ends the list, which makes {"None"} the empty stack.
    std::vector<std::string> names;
    for (target_ops *t = current_target.beneath; t != nullptr; t = t->beneath)
      names.push_back(t->to_shortname);
    return names;
  }
  // Gives the debugger a process with one thread, as a target would.
  static void start_process(int pid) {
    // The process gets its pid first, then its thread, and the thread is made current last, when
    // it is in the list. The thread's lwp is 1; tests that want a second thread use lwp 2.
    inferior_appeared(current_inferior(), pid);
    add_thread_silent(ptid_build(pid, 1, 0));
    switch_to_thread(ptid_build(pid, 1, 0));
  }
};

// ---- Identifiers ----

TEST(Ptid, ScopesAndMatching) {
  // An identifier names a whole process only with both lwp and tid zero. The two constants
  // null_ptid and minus_one_ptid do not count as processes.
  EXPECT_TRUE(ptid_is_pid(ptid_build(5, 0, 0)));
  for (ptid_t p : {ptid_build(5, 7, 0), ptid_build(5, 0, 7), null_ptid, minus_one_ptid})
    EXPECT_FALSE(ptid_is_pid(p));
  EXPECT_FALSE(ptid_equal(ptid_build(5, 7, 0), ptid_build(5, 0, 7)));
  // A filter with just a pid takes every thread of that process, minus_one_ptid takes anything,
  // and a filter naming a thread needs equality: lwp 7 does not match lwp 8 of the same process 5.
  struct {
    ptid_t ptid, filter;
    int match;
  } cases[] = {
      {ptid_build(5, 7, 0), ptid_build(5, 0, 0), 1}, {ptid_build(5, 7, 0), ptid_build(6, 0, 0), 0},
      {ptid_build(5, 7, 0), ptid_build(5, 8, 0), 0}, {ptid_build(5, 7, 0), minus_one_ptid, 1},
      {ptid_build(5, 0, 0), ptid_build(5, 0, 0), 1},
  };
  for (auto &c : cases)
    EXPECT_EQ(ptid_match(c.ptid, c.filter), c.match);
}

TEST_F(TargetStack, MatchingTheConstantsIsAnInternalError) {
  // The first argument has to be a real identifier. Null is refused even though the filter
  // minus_one_ptid would otherwise match anything.
  kvt_exception e = kvt_catch(uiout, mask_all, [] { ptid_match(null_ptid, minus_one_ptid); });
  EXPECT_EQ(e.reason, reason_error);
}

// ---- Signals ----

TEST(Signals, NamesDescriptionsAndConversions) {
  EXPECT_STREQ(target_signal_to_name(TARGET_SIGNAL_INT), "SIGINT");
  // Numbers at and around the end of the table and a negative one: the name lookup has to answer
  // "?" for each and not index outside its table.
  for (int s : {143, 144, 151, 152, -1})
    EXPECT_STREQ(target_signal_to_name(static_cast<enum target_signal>(s)), "?");
  EXPECT_STREQ(target_signal_to_string(TARGET_SIGNAL_LAST), "TARGET_SIGNAL_MAGIC");
  EXPECT_STREQ(target_signal_to_string(static_cast<enum target_signal>(152)), "Unknown signal");
  EXPECT_STREQ(target_signal_to_string(TARGET_SIGNAL_REALTIME_33), "Real-time event 33");
  // The real-time signals do not lie at one fixed offset: 45 is SIG33 (offset 12), 77 is SIG32
  // (offset 45) and 141 is SIG127 (offset 14). A conversion by plain subtraction would get some of
  // them wrong.
  EXPECT_STREQ(target_signal_to_name(static_cast<enum target_signal>(45)), "SIG33");
  EXPECT_STREQ(target_signal_to_name(static_cast<enum target_signal>(77)), "SIG32");
  EXPECT_STREQ(target_signal_to_name(static_cast<enum target_signal>(141)), "SIG127");
  // Names are compared with case, and the text "0" names no signal.
  EXPECT_EQ(target_signal_from_name("sigint"), TARGET_SIGNAL_UNKNOWN);
  EXPECT_EQ(target_signal_from_name("SIGINT"), TARGET_SIGNAL_INT);
  EXPECT_EQ(target_signal_from_name("0"), TARGET_SIGNAL_UNKNOWN);
  EXPECT_EQ(target_signal_from_command(15), TARGET_SIGNAL_TERM);
  // Host numbers are matched by name.
  EXPECT_EQ(target_signal_from_host(SIGBUS), TARGET_SIGNAL_BUS);
  EXPECT_EQ(target_signal_from_host(SIGIO), TARGET_SIGNAL_IO);
  EXPECT_EQ(target_signal_from_host(SIGUSR1), TARGET_SIGNAL_USR1);
  EXPECT_EQ(target_signal_to_host(TARGET_SIGNAL_BUS), SIGBUS);
  EXPECT_EQ(target_signal_to_host(TARGET_SIGNAL_SEGV), SIGSEGV);
  // The predicate answers without the warning that target_signal_to_host gives for the same
  // signal, so callers can ask first.
  EXPECT_FALSE(target_signal_to_host_p(TARGET_SIGNAL_LOST));
  // A number inside the table passes unchanged. Anything outside, above or below, becomes
  // TARGET_SIGNAL_UNKNOWN, whose entry then stands in for it, as the signal-table test further
  // down relies on.
  EXPECT_EQ(target_signal_clamp(99), 99);
  EXPECT_EQ(target_signal_clamp(151), TARGET_SIGNAL_UNKNOWN);
  EXPECT_EQ(target_signal_clamp(-4), TARGET_SIGNAL_UNKNOWN);
}

TEST_F(TargetStack, NumericSignalsOutsideOneToFifteenAreRefused) {
  // The neighbours of the accepted range on either side: 1 is the lowest valid number and 15 the
  // highest.
  for (int n : {0, 16}) {
    kvt_exception e = kvt_catch(uiout, mask_all, [n] { target_signal_from_command(n); });
    EXPECT_STREQ(e.message, "Only signals 1-15 are valid as numeric signals.\n"
                            "Use \"info signals\" for a list of symbolic signals.");
  }
  // A target signal the host lacks converts to 0 with a warning.
  EXPECT_EQ(target_signal_to_host(TARGET_SIGNAL_LOST), 0);
  EXPECT_NE(take(kvt_stderr).find("Signal SIGLOST does not exist on this system."),
            std::string::npos);
}

// ---- The stack ----

TEST_F(TargetStack, PushReplacesTheSameStratumAndKeepsTheLowerLayers) {
  fake_layer a, b;
  init_fake<0>(&a, "fakea", process_stratum);
  init_fake<1>(&b, "fakeb", process_stratum);
  push_target(&a.ops);
  EXPECT_EQ(stack(), (std::vector<std::string>{"fakea", "None"}));
  // The flattened record takes the name and stratum of the top layer, so code that reads
  // current_target sees the process layer and not the dummy.
  EXPECT_STREQ(current_target.to_shortname, "fakea");
  EXPECT_EQ(current_target.to_stratum, process_stratum);
  push_target(&b.ops);
  EXPECT_EQ(stack(), (std::vector<std::string>{"fakeb", "None"}));
  // Pushing b closed a and cut its beneath link. A layer that is replaced is thus free to be
  // pushed again or destroyed.
  EXPECT_EQ(a.closes, 1);
  EXPECT_EQ(a.ops.beneath, nullptr);
  // Popping closes twice (once by the pop, once by the unpush): harmless.
  pop_target();
  EXPECT_EQ(b.closes, 2);
  EXPECT_EQ(stack(), (std::vector<std::string>{"None"}));
  // Unpushing a layer that is not on the stack is no error; the result 0 tells that nothing was
  // removed.
  EXPECT_EQ(unpush_target(&b.ops), 0);
}

TEST_F(TargetStack, FlatteningTakesTheTopmostMemberThenDefaults) {
  fake_layer a;
  // Set up but not yet pushed: the first half of the test sees the dummy layer alone and checks
  // what each defaulted member answers.
  init_fake<0>(&a, "fakea", process_stratum);
  // Only the dummy: the defaults answer.
  EXPECT_EQ(run("kill inferior 1"), "error: Inferior has no threads.");
  kvt_exception e = kvt_catch(uiout, mask_all, [] { target_kill(); });
  EXPECT_STREQ(e.message, "You can't do that without a process to debug.");
  e = kvt_catch(uiout, mask_all, [] { target_load(nullptr, 0); });
  EXPECT_STREQ(e.message, "You can't do that when your target is `None'");
  e = kvt_catch(uiout, mask_all, [] { target_create_inferior(nullptr, nullptr, nullptr, 0); });
  EXPECT_STREQ(e.message, "Don't know how to run.  Try \"help target\".");
  e = kvt_catch(uiout, mask_all, [] { target_attach(nullptr, 0); });
  EXPECT_STREQ(e.message, "Don't know how to attach.  Try \"help target\".");
  EXPECT_STREQ(target_pid_to_str(ptid_build(42, 0, 0)), "process 42");
  EXPECT_EQ(current_target.to_can_use_hw_breakpoint(0, 0, 0), 0);
  EXPECT_EQ(current_target.to_insert_hw_breakpoint(nullptr, nullptr), -1);
  EXPECT_EQ(current_target.to_have_steppable_watchpoint, 0);
  EXPECT_EQ(current_target.to_async_mask(1), 1);
  EXPECT_EQ(current_target.to_log_command, nullptr);

  push_target(&a.ops);
  // The counter is shared with other tests, so the check is on the difference.
  const int kills = fake_killed;
  target_kill();
  EXPECT_EQ(fake_killed, kills + 1);
  // The walked members are never held by the flattened record.
  EXPECT_EQ(current_target.to_kill, nullptr);
  EXPECT_EQ(current_target.to_read_description, nullptr);
  // The fake has no to_load, so the default still answers, but its message now names the top layer
  // instead of "None".
  e = kvt_catch(uiout, mask_all, [] { target_load(nullptr, 0); });
  EXPECT_STREQ(e.message, "You can't do that when your target is `fakea'");
}

TEST_F(TargetStack, ABadMagicNumberIsAnInternalError) {
  fake_layer a;
  init_fake<0>(&a, "fakea", process_stratum);
  // Spoils the record after init_fake set it up. The zero also keeps the destructor from calling
  // target_is_pushed, which would raise the same internal error outside kvt_catch.
  a.ops.to_magic = 0;
  kvt_exception e = kvt_catch(uiout, mask_all, [&] { push_target(&a.ops); });
  EXPECT_LT(e.reason, 0);
  EXPECT_NE(take(kvt_stderr).find("Magic number of fakea target struct wrong"), std::string::npos);
  e = kvt_catch(uiout, mask_all, [&] { target_is_pushed(&a.ops); });
  EXPECT_LT(e.reason, 0);
  // The dummy layer has to stay at the bottom, so taking it off is refused. The last check shows
  // that neither the refused push nor this call changed the stack.
  e = kvt_catch(uiout, mask_all, [] { unpush_target(&dummy_target); });
  EXPECT_EQ(e.reason, reason_error);
  EXPECT_EQ(stack(), (std::vector<std::string>{"None"}));
}

TEST_F(TargetStack, RunnableStacksAndWaitStatusTexts) {
  fake_layer a;
  // The fake sets no to_create_inferior, so it cannot start a program, and the message names this
  // layer.
  init_fake<0>(&a, "tfile", process_stratum);
  push_target(&a.ops);
  kvt_exception e = kvt_catch(uiout, mask_all, [] { target_require_runnable(); });
  EXPECT_STREQ(e.message, "The \"tfile\" target does not support \"run\".  Try \"help target\" or \"continue\".");
  target_waitstatus ws{};
  ws.kind = TARGET_WAITKIND_VFORK_DONE;
  // The text is allocated for the caller, so it is freed before s is used again for the next
  // status.
  char *s = target_waitstatus_to_string(&ws);
  EXPECT_STREQ(s, "status->kind = unknown???");
  xfree(s);
  ws.kind = TARGET_WAITKIND_STOPPED;
  // The signal in the value union is read for a stopped status, so it has to be set together with
  // the kind.
  ws.value.sig = TARGET_SIGNAL_TRAP;
  s = target_waitstatus_to_string(&ws);
  EXPECT_STREQ(s, "status->kind = stopped, signal = SIGTRAP");
  xfree(s);
}

TEST_F(TargetStack, MonitorAndPermissionsWithoutAProcess) {
  EXPECT_EQ(run("monitor reset"), "error: \"monitor\" command not supported by this target.");
  EXPECT_EQ(run("set may-write-registers off"), "");
  // The permission is checked before the register cache or a layer is touched, which is why a null
  // cache and an empty stack are enough here.
  kvt_exception e = kvt_catch(uiout, mask_all, [] { target_store_registers(nullptr, 3); });
  EXPECT_STREQ(e.message, "Writing to registers is not allowed (regno 3)");
  // TearDown does not reset permissions; left off, this one would make later tests fail.
  run("set may-write-registers on");
  run("set may-insert-breakpoints off");
  bp_target_info bp{};
  // A forbidden breakpoint gives a non-zero result and a message on kvt_stderr, unlike a forbidden
  // register write, which raises an error.
  EXPECT_EQ(target_insert_breakpoint(nullptr, &bp), 1);
  EXPECT_NE(take(kvt_stderr).find("May not insert breakpoints"), std::string::npos);
  run("set may-insert-breakpoints on");
}

// ---- The memory path ----

TEST_F(TargetStack, MemoryComesFromTheTopLayerAndFallsThroughWhereItCannotRead) {
  fake_layer low, high;
  init_fake<0>(&low, "low", file_stratum);
  init_fake<1>(&high, "high", process_stratum);
  for (CORE_ADDR a = 0x1000; a < 0x1100; a++) {
    // The two layers hold different bytes at each address, so the value read tells who answered:
    // at 0x1000 the low layer has 0x00 and the high one 0x01.
    low.mem[a] = static_cast<kvt_byte>(a);
    high.mem[a] = static_cast<kvt_byte>(a + 1);
  }
  low.readable = {{0x1000, 0x1100}};
  // The high layer has bytes in its map up to 0x1100 but can read just the first 16. At 0x1020 an
  // answer of 0x21 would mean its readable range was ignored.
  high.readable = {{0x1000, 0x1010}};
  push_target(&low.ops);
  push_target(&high.ops);
  kvt_byte buf[4];
  ASSERT_EQ(target_read_memory(0x1000, buf, 4), 0);
  EXPECT_EQ(buf[0], 0x01);
  // The process layer cannot read 0x1020: the file layer answers.
  ASSERT_EQ(target_read_memory(0x1020, buf, 4), 0);
  EXPECT_EQ(buf[0], 0x20);
  // Unless it claims all memory.
  high.all_memory = 1;
  EXPECT_EQ(target_read_memory(0x1020, buf, 4), EIO);
  // target_read_memory returns an error number, while read_memory turns the same failure into an
  // exception that names the address.
  kvt_exception e = kvt_catch(uiout, mask_all, [&] { read_memory(0x1020, buf, 4); });
  EXPECT_EQ(e.code, err_memory);
  EXPECT_STREQ(e.message, "Cannot access memory at address 0x1020");
  // Zero length asks no layer.
  int calls = high.xfer_calls;
  EXPECT_EQ(target_read_memory(0x1000, buf, 0), 0);
  EXPECT_EQ(high.xfer_calls, calls);
}

TEST_F(TargetStack, WritesNeedPermissionForEveryObjectKind) {
  fake_layer a;
  init_fake<0>(&a, "fakea", process_stratum);
  a.readable = {{0, 0x100}};
  push_target(&a.ops);
  run("set may-write-memory off");
  kvt_byte b = 1;
  for (enum target_object o : {TARGET_OBJECT_MEMORY, TARGET_OBJECT_FLASH, TARGET_OBJECT_AUXV}) {
    // The write goes straight to the layer below the flattened record. One permission covers all
    // three kinds, and the message speaks of memory even for the auxiliary vector.
    kvt_exception e = kvt_catch(uiout, mask_all, [&] {
      target_xfer_partial(current_target.beneath, o, nullptr, nullptr, &b, 0x10, 1);
    });
    EXPECT_STREQ(e.message, "Writing to memory is not allowed (addr 0x10, len 1)");
  }
  // Turning writes off leaves reads working.
  kvt_byte r;
  EXPECT_EQ(target_read_memory(0x10, &r, 1), 0);
  run("set may-write-memory on");
  EXPECT_EQ(target_write_memory(0x10, &b, 1), 0);
  EXPECT_EQ(a.mem[0x10], 1);
}

TEST_F(TargetStack, RegionModesCutAndRefuseTransfers) {
  fake_layer a;
  init_fake<0>(&a, "fakea", process_stratum);
  // The layer itself can serve all the addresses used below, so each refusal comes from a region
  // and not from the layer.
  a.readable = {{0, 0x10000}};
  push_target(&a.ops);
  EXPECT_EQ(run("mem 0x1000 0x2000 ro"), "");
  EXPECT_EQ(run("mem 0x2000 0x3000 wo"), "");
  kvt_byte buf[32] = {};
  // A read across the end of a region is cut there; target_read goes on
  // in the next region, which refuses reads without asking the layer.
  int calls = a.xfer_calls;
  // The request covers 0x1ff0 to 0x2010. The first 16 bytes come from the read-only region with
  // one transfer; the other 16 lie in the write-only region and are refused, which makes the whole
  // target_read fail.
  EXPECT_EQ(target_read(current_target.beneath, TARGET_OBJECT_MEMORY, nullptr, buf, 0x1ff0, 32), -1);
  EXPECT_EQ(a.xfer_calls, calls + 1);
  // Ends exactly at the region's end, 0x2000, so nothing is cut and the full count comes back.
  EXPECT_EQ(target_read(current_target.beneath, TARGET_OBJECT_MEMORY, nullptr, buf, 0x1ff0, 16), 16);
  EXPECT_EQ(target_write_memory(0x1000, buf, 1), EIO);
  EXPECT_EQ(target_write_memory(0x2000, buf, 1), 0);
  kvt_exception e = kvt_catch(uiout, mask_all, [&] { read_memory(0x2004, buf, 4); });
  EXPECT_STREQ(e.message, "Cannot access memory at address 0x2004");
  // Outside the regions, with a list and inaccessible-by-default on.
  EXPECT_EQ(target_read_memory(0x5000, buf, 4), EIO);
  run("set mem inaccessible-by-default off");
  EXPECT_EQ(target_read_memory(0x5000, buf, 4), 0);
  // Has to be on again for the gap check below, which expects MEM_NONE for addresses outside the
  // enabled regions.
  run("set mem inaccessible-by-default on");
  // A disabled region's addresses fall into the gap around them.
  // (Regions are numbered on from those of earlier tests.)
  run("disable mem " + std::to_string(lookup_mem_region(0x1000)->number));
  // With the region at 0x1000 disabled, the nearest enabled one starts at 0x2000, so a lookup of
  // 0x1800 answers with a made-up region from 0 to 0x2000.
  mem_region *r = lookup_mem_region(0x1800);
  EXPECT_EQ(r->attrib.mode, MEM_NONE);
  EXPECT_EQ(r->lo, 0u);
  EXPECT_EQ(r->hi, 0x2000u);
}

// The region numbers count over the whole run; NUM(k) is the k-th region
// this test makes.
static int first_region;
// Pads the number to the four columns that "info mem" gives it: 7 becomes "7" and three blanks.
static std::string num(int k) {
  std::string s = std::to_string(first_region + k);
  return s + std::string(4 - s.size(), ' ');
}

TEST_F(TargetStack, MemCommandsTexts) {
  EXPECT_EQ(run("mem 0x1000 0x2000 ro cache"), "");
  std::string first = run("info mem");
  // Finds the number that the new region got. The search starts at size - 2 to pass over the final
  // newline, so it stops at the newline before the last line, and atoi reads the number that line
  // starts with.
  first_region = atoi(first.c_str() + first.rfind('\n', first.size() - 2) + 1);
  EXPECT_EQ(first, "Using user-defined memory regions.\n"
                   "Num Enb Low Addr   High Addr  Attrs \n" +
                       num(0) + "y  \t0x00001000 0x00002000 ro cache \n");
  EXPECT_EQ(run("mem 0x2000 0x1000"), "invalid memory region: low >= high\n");
  EXPECT_EQ(run("mem 0x1800 0x2800"), "overlapping memory region\n");
  // An upper bound of 0 means no upper limit, so this region would run from 0x800 over the one at
  // 0x1000.
  EXPECT_EQ(run("mem 0x800 0"), "overlapping memory region\n");
  EXPECT_EQ(run("mem 0x3000 0 16"), "");
  // The attribute 16 asks for 16-bit accesses, and the lower bound 0x4001 is odd.
  EXPECT_EQ(run("mem 0x4001 0x5000 16"), "error: region bounds not 16 bit aligned");
  EXPECT_EQ(run("mem 0x4001 0x5000 fast"), "error: unknown attribute: fast");
  EXPECT_EQ(run("mem 0x4000"), "error: no hi address");
  EXPECT_EQ(run("enable mem 1x"), "error: Arguments must be memory region numbers.");
  EXPECT_EQ(run(("enable mem 7777 " + std::to_string(first_region)).c_str()),
            "No memory region number 7777.\n");
  EXPECT_EQ(run(("delete mem " + std::to_string(first_region)).c_str()), "");
  std::string listing = run("info mem");
  // The open upper bound is listed as 0x100000000, one past the last 32-bit address. The region is
  // num(1), directly after the first, so the refused definitions in between used up no number.
  EXPECT_NE(listing.find(num(1) + "y  \t0x00003000 0x100000000 rw 16 nocache \n"), std::string::npos);
  // Numbers are never reused.
  EXPECT_EQ(run("mem 0x1000 0x2000"), "");
  EXPECT_NE(run("info mem").find(num(2) + "y  \t0x00001000"), std::string::npos);
}

// ---- The data cache ----

TEST_F(TargetStack, TheCacheReadsALineOnceUntilResumeOrThreadSwitch) {
  fake_layer a;
  init_fake<0>(&a, "fakea", process_stratum);
  a.readable = {{0x1000, 0x2000}};
  // The low byte of x * 7 differs between neighbouring addresses, so a byte taken from the wrong
  // place in a line would show.
  for (CORE_ADDR x = 0x1000; x < 0x2000; x++)
    a.mem[x] = static_cast<kvt_byte>(x * 7);
  push_target(&a.ops);
  start_process(77);
  // Without this attribute plain reads would not go through the cache at all.
  run("mem 0x1000 0x2000 cache");
  kvt_byte b;
  int calls = a.xfer_calls;
  ASSERT_EQ(target_read_memory(0x1005, &b, 1), 0);
  ASSERT_EQ(target_read_memory(0x1005, &b, 1), 0);
  ASSERT_EQ(target_read_memory(0x1006, &b, 1), 0);
  EXPECT_EQ(b, static_cast<kvt_byte>(0x1006 * 7));
  // Three reads within one line cost one transfer: the first fills the whole line and the other
  // two are served from it.
  EXPECT_EQ(a.xfer_calls, calls + 1);
  // A write goes through and updates the cached line.
  kvt_byte w = 0xee;
  ASSERT_EQ(target_write_memory(0x1006, &w, 1), 0);
  EXPECT_EQ(a.mem[0x1006], 0xee);
  ASSERT_EQ(target_read_memory(0x1006, &b, 1), 0);
  EXPECT_EQ(b, 0xee);
  // A write to an uncached line makes no line.
  int lines = dcache_line_count(target_dcache);
  // 0x1100 lies in another line than 0x1005, and that line is not cached. The write goes to the
  // layer without loading it.
  ASSERT_EQ(target_write_memory(0x1100, &w, 1), 0);
  EXPECT_EQ(dcache_line_count(target_dcache), lines);
  EXPECT_NE(run("info dcache").find("Cache state: 1 active lines, 4 hits\n"), std::string::npos);
  EXPECT_EQ(run("info dcache 5"), "No such cache line exists.\n");
  EXPECT_EQ(run("info dcache x"), "Usage: info dcache [linenumber]\n");
  // Emptied by a thread switch.
  add_thread_silent(ptid_build(77, 2, 0));
  switch_to_thread(ptid_build(77, 2, 0));
  calls = a.xfer_calls;
  ASSERT_EQ(target_read_memory(0x1005, &b, 1), 0);
  // The same address needs a transfer again after the switch, and the count of one line below
  // shows that just the new line is there.
  EXPECT_EQ(a.xfer_calls, calls + 1);
  EXPECT_EQ(dcache_line_count(target_dcache), 1);
  // Thread 1 is no longer current, so it can be deleted outright. Thread 2 is left for TearDown.
  delete_thread(ptid_build(77, 1, 0));
}

// Stack and code reads share the data cache while the stack cache is on;
// plain reads of memory outside cacheable regions never use it.
TEST_F(TargetStack, StackAndCodeReadsAreCachedWhileTheStackCacheIsOn) {
  fake_layer a;
  init_fake<0>(&a, "fakea", process_stratum);
  a.readable = {{0x1000, 0x2000}};
  for (CORE_ADDR x = 0x1000; x < 0x2000; x++)
    a.mem[x] = static_cast<kvt_byte>(x * 3);
  push_target(&a.ops);
  start_process(78);
  // No cacheable region is defined here, so the difference between the rows comes from the reader
  // and the setting. Expected transfers are 1 where the three reads share a cached line and 3
  // where each goes to the layer.
  const struct {
    const char *cache;
    int (*reader)(CORE_ADDR, kvt_byte *, int);
    int calls; // for three 4-byte reads inside one line
  } rows[] = {
      {"on", target_read_stack, 1}, {"on", target_read_code, 1},  {"on", target_read_memory, 3},
      {"off", target_read_stack, 3}, {"off", target_read_code, 3},
  };
  for (const auto &row : rows) {
    run((std::string("set stack-cache ") + row.cache).c_str());
    // Drops the line left by the row before, which would otherwise serve the first read and lower
    // the count.
    target_dcache_invalidate();
    int calls = a.xfer_calls;
    kvt_byte b[4];
    // All three reads fall into the line that starts at 0x1100, and the last repeats the first.
    // The byte checked is the fourth of each read: for 0x1104 it is 0x1107 * 3 = 0x3315, stored as
    // 0x15.
    for (CORE_ADDR at : {0x1104, 0x1108, 0x1104}) {
      ASSERT_EQ(row.reader(at, b, 4), 0);
      EXPECT_EQ(b[3], static_cast<kvt_byte>((at + 3) * 3));
    }
    EXPECT_EQ(a.xfer_calls - calls, row.calls) << row.cache;
  }
  // A plain write shows in a cached code line; unreadable code fails.
  run("set stack-cache on");
  kvt_byte b[4], w = 0x5a;
  ASSERT_EQ(target_read_code(0x1200, b, 4), 0);
  ASSERT_EQ(target_write_memory(0x1201, &w, 1), 0);
  ASSERT_EQ(target_read_code(0x1200, b, 4), 0);
  EXPECT_EQ(b[1], 0x5a);
  // The first two bytes are readable and the last two are past 0x2000. The read gives everything
  // or fails, so the result is EIO.
  EXPECT_EQ(target_read_code(0x1ffe, b, 4), EIO);
  EXPECT_EQ(target_read_code(0x3000, b, 4), EIO);
}

TEST_F(TargetStack, ALineThatCannotFillStillDeliversTheReadableBytes) {
  fake_layer a;
  init_fake<0>(&a, "fakea", process_stratum);
  // The line 0x1000-0x103f is readable only up to 0x1020.
  a.readable = {{0x1000, 0x1020}};
  for (CORE_ADDR x = 0x1000; x < 0x1020; x++)
    a.mem[x] = 0x5a;
  push_target(&a.ops);
  start_process(78);
  run("mem 0x1000 0x2000 cache");
  kvt_byte b = 0;
  // Filling the line fails at 0x1020, but the requested byte is readable and has to arrive all the
  // same. The half-read line is not kept, hence the count of 0.
  ASSERT_EQ(target_read_memory(0x1004, &b, 1), 0);
  EXPECT_EQ(b, 0x5a);
  EXPECT_EQ(dcache_line_count(target_dcache), 0);
  kvt_byte buf[0x40];
  // The partial read stops at the first unreadable byte: from 0x1010 up to 0x1020 gives 0x10 of
  // the 0x20 bytes asked for.
  EXPECT_EQ(target_read_partial(current_target.beneath, TARGET_OBJECT_MEMORY, nullptr, buf, 0x1010, 0x20), 0x10);
  EXPECT_EQ(buf[0xf], 0x5a);
  // Write-only and no-access parts of a line are not read.
  run("mem 0x2000 0x2020 wo");
  run("mem 0x2020 0x3000 cache");
  a.readable = {{0x2020, 0x3000}};
  ASSERT_EQ(target_read_memory(0x2024, &b, 1), 0);
  EXPECT_EQ(dcache_line_count(target_dcache), 1);
}

TEST_F(TargetStack, TheOldestLineGoesWhenTheCacheIsFull) {
  fake_layer a;
  init_fake<0>(&a, "fakea", process_stratum);
  // The space must be larger than DCACHE_SIZE * LINE_SIZE, since the test reads one line more than
  // the cache can hold.
  a.readable = {{0, 0x200000}};
  push_target(&a.ops);
  start_process(79);
  run("mem 0 0x200000 cache");
  kvt_byte b;
  // Line 0 gets many hits, yet goes first.
  for (int i = 0; i < 10; i++)
    target_read_memory(0, &b, 1);
  for (CORE_ADDR line = 1; line < DCACHE_SIZE; line++)
    target_read_memory(line * LINE_SIZE, &b, 1);
  EXPECT_EQ(dcache_line_count(target_dcache), DCACHE_SIZE);
  int calls = a.xfer_calls;
  target_read_memory(DCACHE_SIZE * LINE_SIZE, &b, 1);
  target_read_memory(LINE_SIZE, &b, 1);
  EXPECT_EQ(a.xfer_calls, calls + 1);
  target_read_memory(0, &b, 1);
  EXPECT_EQ(a.xfer_calls, calls + 2);
}

// ---- Robust and string readers ----

TEST_F(TargetStack, RobustReadsSalvageTheReadableStart) {
  fake_layer a;
  init_fake<0>(&a, "fakea", process_stratum);
  // The hole from 0x1100 to 0x1200 lies in the middle of the request. The block before the hole is
  // pinned down; the test does not say how many blocks follow.
  a.readable = {{0x1000, 0x1100}, {0x1200, 0x1300}};
  // Keeps lower layers from being asked for the hole.
  a.all_memory = 1;
  push_target(&a.ops);
  memory_read_result_vector v = read_memory_robust(current_target.beneath, 0x1000, 0x300);
  ASSERT_GE(v.size(), 1u);
  EXPECT_EQ(v[0].begin, 0x1000u);
  EXPECT_EQ(v[0].end, 0x1100u);
  // The blocks own the bytes they were read into, so the vector is released with this call and not
  // just left to its destructor.
  free_memory_read_result_vector(&v);
  v = read_memory_robust(current_target.beneath, 0x1080, 0);
  EXPECT_TRUE(v.empty());
}

// A layer that would serve addresses past 0xffffffff (a 32-bit one takes
// them modulo 2^32, as the bytes at 0) is never asked for them.
TEST_F(TargetStack, MemoryEndsAtTheTopOfTheAddressSpace) {
  fake_layer a;
  init_fake<0>(&a, "fakea", process_stratum);
  // Readable for 0x100 bytes beyond the top of the address space, so a missing check would show up
  // as a successful read.
  a.readable = {{0xffffff00, 0x100000100}};
  a.all_memory = 1;
  for (CORE_ADDR addr = 0xfffffff0; addr < 0x100000010; addr++)
    a.mem[addr] = static_cast<kvt_byte>(addr);
  push_target(&a.ops);
  kvt_byte buf[32] = {};
  // From 0xfffffff0 there are 16 bytes to the top, so half of the request is served. The raw read
  // below starts at 0xfffffff8 and gets 8.
  EXPECT_EQ(target_read(current_target.beneath, TARGET_OBJECT_MEMORY, nullptr, buf, 0xfffffff0, 32), 16);
  EXPECT_EQ(buf[15], 0xff);
  EXPECT_EQ(target_read(current_target.beneath, TARGET_OBJECT_RAW_MEMORY, nullptr, buf, 0xfffffff8, 32), 8);
  // The same range through the all-or-nothing reader fails, because it could not be filled
  // completely.
  EXPECT_EQ(target_read_memory(0xfffffff0, buf, 32), EIO);
  memory_read_result_vector v = read_memory_robust(current_target.beneath, 0xfffffff0, 32);
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].begin, 0xfffffff0u);
  EXPECT_EQ(v[0].end, 0x100000000u);
  free_memory_read_result_vector(&v);
  // Beyond the top nothing is asked, and the error names the address whole.
  int calls = a.xfer_calls;
  EXPECT_EQ(target_read_memory(0x100000000, buf, 4), EIO);
  EXPECT_TRUE(read_memory_robust(current_target.beneath, 0x100000000, 4).empty());
  kvt_exception e = kvt_catch(uiout, mask_all, [&] { read_memory(0x100000000, buf, 4); });
  EXPECT_STREQ(e.message, "Cannot access memory at address 0x100000000");
  // A write across the top is refused before a byte lands.
  const kvt_byte data[4] = {1, 2, 3, 4};
  // The first two bytes would fit below the top, but the write is refused as a whole: the layer
  // gets no call and 0xfffffffe keeps its old value 0xfe.
  EXPECT_EQ(target_write_memory(0xfffffffe, data, 4), EIO);
  EXPECT_EQ(a.xfer_calls, calls);
  EXPECT_EQ(a.mem[0xfffffffe], 0xfe);
  EXPECT_EQ(a.mem[0x100000000], 0x00);
  // Ends exactly at the top, with its last byte at 0xffffffff, and is therefore allowed.
  EXPECT_EQ(target_write_memory(0xfffffffc, data, 4), 0);
  EXPECT_EQ(a.mem[0xffffffff], 4);
}

TEST_F(TargetStack, StringsReadByteByByteWhereAWordFails) {
  fake_layer a;
  init_fake<0>(&a, "fakea", process_stratum);
  a.all_memory = 1;
  // "ab" at 0x1ffe, then the end of readable memory.
  a.readable = {{0x1ffe, 0x2000}};
  a.mem[0x1ffe] = 'a';
  a.mem[0x1fff] = 'b';
  push_target(&a.ops);
  char *s = nullptr;
  int err = -1;
  // Both bytes are delivered together with the error that ended the read. No terminator was found,
  // so the text is taken with an explicit length. The buffer is the caller's to free even when err
  // is set.
  int n = target_read_string(0x1ffe, &s, 10, &err);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(std::string(s, 2), "ab");
  EXPECT_EQ(err, EIO);
  xfree(s);
  a.mem[0x1fff] = 0;
  n = target_read_string(0x1ffe, &s, 10, &err);
  // The terminator counts: "a" and the zero byte make 2, and err is 0 because the string ended
  // before the unreadable memory.
  EXPECT_EQ(n, 2);
  EXPECT_EQ(err, 0);
  xfree(s);
  // Integers over 8 bytes are refused before any read.
  int calls = a.xfer_calls;
  kvt_exception e = kvt_catch(uiout, mask_all, [] { read_memory_integer(0x1ffe, 9, 1); });
  EXPECT_LT(e.reason, 0);
  EXPECT_EQ(a.xfer_calls, calls);
  // The bytes in memory are 0x61 0x00. The last argument is the byte order: 1 reads them
  // little-endian as 0x0061, 0 big-endian as 0x6100.
  EXPECT_EQ(read_memory_unsigned_integer(0x1ffe, 2, 1), 0x0061u);
  EXPECT_EQ(read_memory_unsigned_integer(0x1ffe, 2, 0), 0x6100u);
}

// ---- Environments and identifiers of threads and inferiors ----

TEST(Environ, EntriesKeepTheirPlace) {
  kvt_environ *e = make_environ();
  set_in_environ(e, "A", "1");
  set_in_environ(e, "B", "2");
  // Setting an existing name replaces the entry in place, so A stays in front of B.
  set_in_environ(e, "A", "3");
  EXPECT_STREQ(environ_vector(e)[0], "A=3");
  EXPECT_STREQ(environ_vector(e)[1], "B=2");
  EXPECT_STREQ(get_in_environ(e, "B"), "2");
  // Names are compared whole, so neither A nor B answers for AB.
  EXPECT_EQ(get_in_environ(e, "AB"), nullptr);
  for (int i = 0; i < 25; i++)
    set_in_environ(e, ("V" + std::to_string(i)).c_str(), "x");
  // A, B and 25 more make 27 entries. Without A there are 26, at indexes 0 to 25, and index 26
  // holds the null that ends the vector. The order of the rest is kept, so B moves to the front.
  unset_in_environ(e, "A");
  unset_in_environ(e, "NOPE");
  EXPECT_STREQ(environ_vector(e)[0], "B=2");
  EXPECT_STREQ(environ_vector(e)[26], nullptr);
  free_environ(e);
}

TEST_F(TargetStack, ThreadNumbersAreNeverReusedAndTheCurrentStaysAsExited) {
  start_process(90);
  thread_info *second = add_thread_silent(ptid_build(90, 2, 0));
  // New threads go to the head of the list, which is why listings show the newest first.
  EXPECT_EQ(thread_list, second);
  int n1 = pid_to_thread_id(ptid_build(90, 1, 0));
  EXPECT_EQ(second->num, n1 + 1);
  delete_thread(ptid_build(90, 1, 0));
  // The current thread stays listed, as exited.
  ASSERT_NE(find_thread_ptid(ptid_build(90, 1, 0)), nullptr);
  EXPECT_TRUE(is_exited(ptid_build(90, 1, 0)));
  // Re-adding the current ptid gives it a new number and keeps it current.
  add_thread_silent(ptid_build(90, 1, 0));
  // The second thread took the number after n1, so the re-added one gets the next and not its old
  // number back.
  EXPECT_EQ(pid_to_thread_id(ptid_build(90, 1, 0)), second->num + 1);
  EXPECT_TRUE(ptid_equal(inferior_ptid, ptid_build(90, 1, 0)));
  // A stopped thread is preferred; exited ones never count.
  set_running(ptid_build(90, 2, 0), 1);
  // Thread 2 is marked running, so the stopped thread with lwp 1 is chosen although it stands for
  // a re-added identifier.
  EXPECT_EQ(any_live_thread_of_process(90)->ptid.lwp, 1);
  // A ptid with just the pid reaches all threads of process 90, so none stays marked as running.
  set_running(pid_to_ptid(90), 0);
  delete_thread(ptid_build(90, 2, 0));
}

TEST_F(TargetStack, ThreadConvenienceVariableFollowsTheCurrentThread) {
  auto current = [] {
    internalvar *var = lookup_only_internalvar("_thread");
    // -1 tells a variable that does not exist from one that holds 0, the value expected while no
    // thread is selected.
    return var == nullptr ? -1 : value_as_long(value_of_internalvar(get_current_arch(), var));
  };
  EXPECT_EQ(current(), 0);
  start_process(91);
  add_thread_silent(ptid_build(91, 2, 0));
  // Adding a thread does not select it: the variable still names thread 1 until switch_to_thread
  // is called.
  EXPECT_EQ(current(), pid_to_thread_id(ptid_build(91, 1, 0)));
  switch_to_thread(ptid_build(91, 2, 0));
  EXPECT_EQ(current(), pid_to_thread_id(ptid_build(91, 2, 0)));
  switch_to_thread(ptid_build(91, 1, 0));
  delete_thread(ptid_build(91, 2, 0));
}

TEST_F(TargetStack, InferiorCommands) {
  EXPECT_EQ(run("info inferiors"), "  Num  Description       Executable        \n"
                                   "* 1    <null>                              \n");
  EXPECT_EQ(run("add-inferior -copies 2"), "Added inferior 2\nAdded inferior 3\n");
  std::string listing = run("info inferiors");
  // The list shows the newest inferior first.
  EXPECT_LT(listing.find("3    <null>"), listing.find("2    <null>"));
  EXPECT_NE(listing.find("* 1"), std::string::npos);
  // Zero copies are accepted and do nothing, while a negative count is an error.
  EXPECT_EQ(run("add-inferior -copies 0"), "");
  EXPECT_EQ(run("add-inferior foo"), "error: Invalid argument");
  EXPECT_EQ(run("clone-inferior -copies -1"), "error: Invalid copies number");
  EXPECT_EQ(run("clone-inferior 1 2"), "error: Invalid argument");
  EXPECT_EQ(run("remove-inferior 1"), "error: Can not remove current symbol inferior.");
  EXPECT_EQ(run("remove-inferior 9"), "error: Inferior ID 9 not known.");
  EXPECT_EQ(run("kill inferior"), "error: Requires argument (inferior id to kill)");
  EXPECT_EQ(run("kill inferior 2"), "error: Inferior has no threads.");
  EXPECT_EQ(run("inferior 2"), "[Switching to inferior 2 [process 0] (<noexec>)]\n");
  EXPECT_EQ(current_inferior()->num, 2);
  // The current inferior cannot be removed, so the test goes back to 1 before it removes 2.
  run("inferior 1");
  EXPECT_EQ(run("remove-inferior 3"), "");
  EXPECT_EQ(run("remove-inferior 2"), "");
  // Numbers 2 and 3 are free again but are not given out a second time.
  EXPECT_EQ(run("add-inferior"), "Added inferior 4\n");
  run("remove-inferior 4");
  // One program space is left and bound to inferior 1, so those of the added inferiors went away
  // with them.
  EXPECT_EQ(run("maintenance info program-spaces"),
            "  Id   Executable        \n* 1                      \n\tBound inferiors: ID 1 (process 0)\n");
}

TEST_F(TargetStack, ThreadApplyParsing) {
  EXPECT_EQ(run("thread apply"), "error: Please specify a thread ID list");
  EXPECT_EQ(run("thread apply 1 2"), "error: Please specify a command following the thread ID list");
  // A range that runs backwards selects nothing and gives no error, unlike "handle", which takes
  // signal ranges in either order.
  EXPECT_EQ(run("thread apply 3-1 echo x"), "");
  EXPECT_EQ(run("thread apply x"), "");
  EXPECT_EQ(run("thread apply all echo x"), "");
  EXPECT_EQ(run("thread"), "error: No thread selected");
  // An unknown number is reported on kvt_stderr and does not end the command with an error, so the
  // text is looked for there.
  run("thread 5");
  EXPECT_NE(take(kvt_stderr).find("Thread ID 5 not known."), std::string::npos);
}

} // namespace

namespace {

// ---- The executable-file layer ----

// Bytes of FILE at OFFSET, for comparing with reads through the stack.
std::vector<kvt_byte> file_bytes(const char *file, long offset, size_t n) {
  std::vector<kvt_byte> v(n);
  FILE *f = fopen(file, "rb");
  EXPECT_NE(f, nullptr);
  fseek(f, offset, SEEK_SET);
  // A file that ends early fails the test; the bytes that were not read would stay 0 in the
  // result.
  EXPECT_EQ(fread(v.data(), 1, n, f), n);
  fclose(f);
  return v;
}

TEST_F(TargetStack, ReadsBeforeARunComeFromTheFileSections) {
  char path[] = "elf/hello-arm4t.elf";
  exec_file_attach(path, 0);
  ASSERT_EQ(stack(), (std::vector<std::string>{"exec", "None"}));
  target_section_table *t = target_get_section_table(current_target.beneath);
  ASSERT_NE(t, nullptr);
  // The zero-length .init_array is kept.
  bool zero_length = false;
  target_section *text = nullptr;
  // sections_end points one past the last entry. A section with equal start and end is empty, and
  // the loop looks for such an entry as well as for .text.
  for (target_section *p = t->sections; p < t->sections_end; p++) {
    if (p->addr == p->endaddr)
      zero_length = true;
    if (strcmp(p->the_oxl_section->name, ".text") == 0)
      text = p;
  }
  EXPECT_TRUE(zero_length);
  ASSERT_NE(text, nullptr);
  kvt_byte buf[16];
  ASSERT_EQ(target_read_memory(text->addr, buf, 16), 0);
  // The expected bytes are read from the file directly at the section's file position, so they do
  // not depend on the code under test.
  std::vector<kvt_byte> expect =
      file_bytes(path, static_cast<long>(text->the_oxl_section->file_position), 16);
  EXPECT_EQ(std::vector<kvt_byte>(buf, buf + 16), expect);
  // A read over the end of .text stops there: the next section starts at
  // .rodata, a gap is not served.
  CORE_ADDR end = text->endaddr;
  EXPECT_EQ(target_read_partial(current_target.beneath, TARGET_OBJECT_MEMORY, nullptr, buf, end - 4, 16), 4);
  // Without a process the file answers even under a process layer that
  // cannot read, and trust-readonly-sections serves read-only sections
  // from the file even above one that can.
  fake_layer a;
  init_fake<0>(&a, "fakea", process_stratum);
  // The fake can read four bytes of .text, and its map is empty, so it answers them with 0. That
  // tells its answer from the file's bytes.
  a.readable = {{text->addr, text->addr + 4}};
  push_target(&a.ops);
  // At offset 8 the fake cannot read, so the file layer beneath it answers.
  ASSERT_EQ(target_read_memory(text->addr + 8, buf, 4), 0);
  EXPECT_EQ(std::vector<kvt_byte>(buf, buf + 4),
            std::vector<kvt_byte>(expect.begin() + 8, expect.begin() + 12));
  // Here the fake can read, and being the upper layer it wins over the file with its zeros.
  ASSERT_EQ(target_read_memory(text->addr, buf, 4), 0);
  EXPECT_EQ(buf[0], 0);
  run("set trust-readonly-sections on");
  int calls = a.xfer_calls;
  ASSERT_EQ(target_read_memory(text->addr, buf, 4), 0);
  EXPECT_EQ(buf[0], expect[0]);
  // The unchanged count shows that the process layer was passed over and not just overruled.
  EXPECT_EQ(a.xfer_calls, calls);
  run("set trust-readonly-sections off");
  pop_target();
  // The last section gone, the layer goes too.
  exec_file_attach(nullptr, 0);
  EXPECT_EQ(stack(), (std::vector<std::string>{"None"}));
}

TEST_F(TargetStack, HostileExecutablesAreRefusedWithTheLibraryMessage) {
  std::string out = run("exec-file README");
  EXPECT_NE(out.find("not in executable format"), std::string::npos) << out;
  EXPECT_EQ(stack(), (std::vector<std::string>{"None"}));
  // Two words that look like options leave no file name, which is an error of its own.
  EXPECT_EQ(run("exec-file -x -y"), "error: No executable file name was specified");
}

// ---- Arguments, environment, signal tables ----

TEST(InferiorArguments, QuotedForTheShell) {
  // One argument for each rule: plain, empty, blank, shell operator, newline and variable. The
  // newline is put in quotes because a shell drops a backslash together with the newline after it,
  // which would join the two parts.
  const char *args[] = {"a", "", "b c", "x;y", "l\nm", "$HOME"};
  char *s = construct_inferior_arguments(6, const_cast<char **>(args));
  EXPECT_STREQ(s, "a '' b\\ c x\\;y l'\n'm \\$HOME");
  xfree(s);
  // No arguments give an empty string, not null, and it is allocated and freed like the others.
  s = construct_inferior_arguments(0, nullptr);
  EXPECT_STREQ(s, "");
  xfree(s);
}

TEST_F(TargetStack, SetEnvironmentSplitsNameAndValue) {
  // The name ends at the first blank or equals sign. In "FOO BAR=x" the blank comes first, so the
  // equals sign belongs to the value. Blanks before the value are dropped, while those inside it
  // are kept.
  struct {
    const char *command, *var, *value, *printed;
  } cases[] = {
      {"set environment FOO=bar", "FOO", "bar", ""},
      {"set environment FOO bar", "FOO", "bar", ""},
      {"set environment FOO = bar", "FOO", "bar", ""},
      {"set environment FOO BAR=x", "FOO", "BAR=x", ""},
      {"set environment FOO  a  b", "FOO", "a  b", ""},
      {"set environment FOO", "FOO", "", "Setting environment variable \"FOO\" to null value.\n"},
      {"set environment FOO=", "FOO", "", "Setting environment variable \"FOO\" to null value.\n"},
  };
  for (auto &c : cases) {
    EXPECT_EQ(run(c.command), c.printed) << c.command;
    const char *v = get_in_environ(current_inferior()->environment, c.var);
    ASSERT_NE(v, nullptr) << c.command;
    EXPECT_STREQ(v, c.value) << c.command;
  }
  EXPECT_EQ(run("set environment =x"), "error: Argument required (environment variable to set).");
  // The last case left FOO set to an empty value, which is shown as an entry and differs from an
  // unset variable.
  EXPECT_EQ(run("show environment FOO"), "FOO = \n");
  // The environment belongs to the inferior, which outlives the test, so the variable is removed
  // by hand.
  run("unset environment FOO");
}

TEST_F(TargetStack, HandleWordsAndTables) {
  // Actions apply to the signals named before them.
  EXPECT_EQ(run("handle SIGUSR2 nostop noprint"), "");
  EXPECT_EQ(run("info signals SIGUSR2"),
            "Signal        Stop\tPrint\tPass to program\tDescription\n"
            "SIGUSR2       No\tNo\tYes\t\tUser defined signal 2\n");
  // The single letter is enough for "stop". Stopping implies printing, so both columns turn from
  // No to Yes.
  EXPECT_EQ(run("handle SIGUSR2 s"), "");
  EXPECT_NE(run("info signals SIGUSR2").find("SIGUSR2       Yes\tYes\tYes"), std::string::npos);
  // "p" could be print or pass, and "nop" noprint or nopass, so both are refused. "nopa" fits just
  // one word.
  EXPECT_EQ(run("handle SIGUSR2 p"), "error: Unrecognized or ambiguous flag word: \"p\".");
  EXPECT_EQ(run("handle SIGUSR2 nop"), "error: Unrecognized or ambiguous flag word: \"nop\".");
  EXPECT_EQ(run("handle SIGUSR2 nopa"), "");
  EXPECT_NE(run("info signals SIGUSR2").find("Yes\tYes\tNo"), std::string::npos);
  // "all" leaves the debugger's signals alone and asks nothing.
  EXPECT_EQ(run("handle all nopass"), "");
  EXPECT_NE(run("info signals SIGINT").find("SIGINT        Yes\tYes\tNo"), std::string::npos);
  EXPECT_NE(run("info signals SIGTRAP").find("SIGTRAP       Yes\tYes\tNo"), std::string::npos);
  EXPECT_NE(run("info signals SIGHUP").find("SIGHUP        Yes\tYes\tNo"), std::string::npos);
  // A range in either order; names longer than the column get one blank.
  EXPECT_EQ(run("handle 4-3 pass"), "");
  EXPECT_NE(run("info signals 4").find("SIGILL        Yes\tYes\tYes"), std::string::npos);
  // This name fills the 14 columns of the field completely, so a blank has to be added to keep it
  // apart from the next column.
  EXPECT_NE(run("info signals EXC_BAD_ACCESS").find("\nEXC_BAD_ACCESS Yes\tYes\tNo"), std::string::npos);
  EXPECT_EQ(run("handle all pass"), "");
  // A number outside the table falls back to the entry of TARGET_SIGNAL_UNKNOWN, for updates as
  // well as for queries.
  EXPECT_EQ(signal_stop_state(151), signal_stop_state(TARGET_SIGNAL_UNKNOWN));
  EXPECT_EQ(signal_pass_update(-3, 1), signal_pass_state(TARGET_SIGNAL_UNKNOWN));
}

} // namespace

namespace {

// ---- With a live process ----

int live_execution(target_ops *) { return 1; }
// Not reset between tests, and the test below expects exactly 1. Another test that resumes through
// fake_resume would have to change that check into a difference.
int resumed;
void fake_resume(target_ops *, ptid_t, int, enum target_signal) { resumed++; }

TEST_F(TargetStack, SettingsRefusedWhileTheProgramRuns) {
  fake_layer a;
  init_fake<0>(&a, "fakea", process_stratum);
  // Replaces the member after init_fake, which had installed the answer "no execution".
  a.ops.to_has_execution = live_execution;
  push_target(&a.ops);
  start_process(91);
  EXPECT_EQ(run("set may-write-registers off"),
            "error: Cannot change this setting while the inferior is running.");
  EXPECT_EQ(run("show may-write-registers"), "Permission to write into registers is on.\n");
  // Permission to write memory may change while the program runs, unlike the one for registers
  // above.
  EXPECT_EQ(run("set may-write-memory off"), "");
  EXPECT_EQ(run("show may-write-memory"), "Permission to write into target memory is off.\n");
  run("set may-write-memory on");
  EXPECT_EQ(run("set target-async on"),
            "error: Cannot change this setting while the inferior is running.");
  EXPECT_EQ(run("show target-async"), "Controlling the inferior in asynchronous mode is off.\n");
  // kill inferior reaches the layer.
  int kills = fake_killed;
  EXPECT_EQ(run("kill inferior 1"), "");
  EXPECT_EQ(fake_killed, kills + 1);
}

TEST_F(TargetStack, ResumingEmptiesTheCacheAndMarksTheThreadsRunning) {
  fake_layer a;
  init_fake<0>(&a, "fakea", process_stratum);
  a.readable = {{0, 0x1000}};
  a.ops.to_resume = fake_resume;
  push_target(&a.ops);
  start_process(92);
  add_thread_silent(ptid_build(92, 2, 0));
  run("mem 0 0x1000 cache");
  kvt_byte b;
  target_read_memory(0x10, &b, 1);
  EXPECT_EQ(dcache_line_count(target_dcache), 1);
  // The ptid names the whole process, so both threads have to be marked, not just the current one.
  target_resume(pid_to_ptid(92), 0, TARGET_SIGNAL_0);
  EXPECT_EQ(resumed, 1);
  EXPECT_EQ(dcache_line_count(target_dcache), 0);
  EXPECT_TRUE(is_running(ptid_build(92, 1, 0)));
  EXPECT_TRUE(is_executing(ptid_build(92, 2, 0)));
  int first = pid_to_thread_id(ptid_build(92, 1, 0));
  std::string n1 = std::to_string(first), n2 = std::to_string(first + 1);
  // The newest thread comes first and the star marks the current one. The numbers are taken from
  // the thread list because they count on over all tests.
  EXPECT_EQ(run("info threads"), "  " + n2 + " process 92  (running)\n* " + n1 + " process 92  (running)\n");
  // A thread has two marks, executing and running. This clears the first, and finish_thread_state
  // then brings the running mark that users see into line with it.
  set_executing(minus_one_ptid, 0);
  finish_thread_state(minus_one_ptid);
  EXPECT_TRUE(is_stopped(ptid_build(92, 1, 0)));
  // The deleted current thread stays as exited; info threads says so.
  set_running(ptid_build(92, 2, 0), 1);
  // Deleting the current thread leaves it listed internally as exited. The listing omits it and
  // adds the note about it instead.
  delete_thread(ptid_build(92, 1, 0));
  EXPECT_EQ(run("info threads"), "  " + n2 + " process 92  (running)\n\nThe current thread <Thread ID " +
                                     n1 + "> has terminated.  See `help thread'.\n");
  delete_thread(ptid_build(92, 2, 0));
}

// ---- The debug log ----

TEST_F(TargetStack, TheLogDumpsOneLineOfBytesUnlessAskedForAll) {
  fake_layer a;
  init_fake<0>(&a, "fakea", process_stratum);
  a.readable = {{0, 0x100}};
  run("set debug target 1");
  // Not until the next push.
  kvt_byte buf[48];
  take(kvt_stderr);
  push_target(&a.ops);
  // Rounds the address up to a multiple of 16, because the log starts a new row of bytes at such
  // host addresses. Up to 15 bytes are lost by this, so 48 bytes leave room for the 32 that are
  // read. The rows are then always two full ones.
  kvt_byte *aligned = reinterpret_cast<kvt_byte *>((reinterpret_cast<uintptr_t>(buf) + 15) & ~uintptr_t(15));
  target_read_memory(0x10, aligned, 32);
  std::string log = take(kvt_stderr);
  EXPECT_NE(log.find("fakea:target_xfer_partial (2, (null), "), std::string::npos) << log;
  EXPECT_NE(log.find(", 0x10, 32) = 32, bytes =\n 00 00"), std::string::npos) << log;
  EXPECT_NE(log.find(" ...\n"), std::string::npos) << log;
  run("set debug target 2");
  pop_target();
  push_target(&a.ops);
  take(kvt_stderr);
  target_read_memory(0x10, aligned, 32);
  log = take(kvt_stderr);
  EXPECT_EQ(log.find(" ..."), std::string::npos) << log;
  // One newline ends the heading and one each of the two rows of 16 bytes. At level 1 the dump
  // stopped after the first row with " ...".
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3) << log;
  run("info terminal");
  EXPECT_NE(take(kvt_stderr).find("target_terminal_info ((null), 0)\n"), std::string::npos);
  // Logging is switched off for the tests that follow; TearDown would not do it.
  run("set debug target 0");
  pop_target();
}

// ---- Writing blocks with flash ----

std::vector<std::pair<ULONGEST, LONGEST>> erased;
// Not reset, so the check for 1 holds after the first block write. The second block write in that
// test adds to it again.
int flash_done_calls;
// Fills the range with 0xff as erased flash does, so a byte that was not written back shows as
// 0xff instead of its old 0x11. It writes through slot 0, so the layer must come from
// init_fake<0>.
void fake_flash_erase(target_ops *, ULONGEST address, LONGEST length) {
  erased.emplace_back(address, length);
  for (ULONGEST x = address; x < address + length; x++)
    fakes[0]->mem[x] = 0xff;
}
void fake_flash_done(target_ops *) { flash_done_calls++; }
// Describes flash at 0x1000-0x2000 with blocks of 0x100 bytes and plain memory at 0x2000-0x3000.
// The vector is allocated for the caller.
mem_region_vector *fake_flash_map(target_ops *) {
  auto *v = new mem_region_vector;
  mem_region r;
  mem_region_init(&r);
  r.lo = 0x1000;
  r.hi = 0x2000;
  r.attrib.mode = MEM_FLASH;
  r.attrib.blocksize = 0x100;
  v->push_back(r);
  // r is used again for the second region, and this clears the flash mode and block size of the
  // first.
  mem_region_init(&r);
  r.lo = 0x2000;
  r.hi = 0x3000;
  v->push_back(r);
  return v;
}
// fake_xfer refuses every object kind but plain memory, so a flash write is passed on as a memory
// write into the same byte map.
LONGEST fake_flash_xfer(target_ops *ops, enum target_object object, const char *annex,
                        kvt_byte *readbuf, const kvt_byte *writebuf, ULONGEST offset,
                        LONGEST len) {
  if (object == TARGET_OBJECT_FLASH)
    object = TARGET_OBJECT_MEMORY;
  return fake_xfer<0>(ops, object, annex, readbuf, writebuf, offset, len);
}

TEST_F(TargetStack, BlockWritesEraseWholeFlashBlocksAndKeepWhatTheyDoNotRewrite) {
  fake_layer a;
  init_fake<0>(&a, "fakea", process_stratum);
  a.ops.to_xfer_partial = fake_flash_xfer;
  a.ops.to_memory_map = fake_flash_map;
  a.ops.to_flash_erase = fake_flash_erase;
  a.ops.to_flash_done = fake_flash_done;
  a.readable = {{0, 0x4000}};
  for (CORE_ADDR x = 0x1000; x < 0x2000; x++)
    a.mem[x] = 0x11;
  push_target(&a.ops);
  // Drops regions fetched earlier, so that the map is asked from this layer.
  invalidate_target_mem_regions();
  erased.clear();
  std::vector<kvt_byte> d1(0x30, 0xaa), d2(0x10, 0xbb), d3(0x20, 0xcc);
  // A request straddling into flash, one nested inside the first block,
  // and a plain RAM one.
  std::vector<memory_write_request> reqs = {
      {0x1010, 0x1040, d1.data(), nullptr},
      {0x1020, 0x1030, d2.data(), nullptr},
      {0x2100, 0x2120, d3.data(), nullptr},
  };
  EXPECT_EQ(target_write_memory_blocks(reqs, flash_preserve, nullptr), 0);
  ASSERT_EQ(erased.size(), 1u);
  // Both flash requests lie between 0x1010 and 0x1040, inside the block 0x1000-0x1100, so one
  // erase covers them. The request at 0x2100 is in plain memory and causes none.
  EXPECT_EQ(erased[0], (std::pair<ULONGEST, LONGEST>(0x1000, 0x100)));
  EXPECT_EQ(flash_done_calls, 1);
  // Preserved around the requests, rewritten inside them.
  EXPECT_EQ(a.mem[0x1000], 0x11);
  EXPECT_EQ(a.mem[0x10ff], 0x11);
  EXPECT_EQ(a.mem[0x1010], 0xaa);
  EXPECT_EQ(a.mem[0x2100], 0xcc);
  // A nested request must not shrink the erase block.
  erased.clear();
  reqs = {{0x1000, 0x1180, d1.data(), nullptr}, {0x1010, 0x1020, d2.data(), nullptr}};
  // The first request spans 0x180 bytes, more than d1 holds, so its data pointer is replaced by a
  // buffer of full size before the write.
  std::vector<kvt_byte> big(0x180, 0xdd);
  reqs[0].data = big.data();
  EXPECT_EQ(target_write_memory_blocks(reqs, flash_discard, nullptr), 0);
  ASSERT_EQ(erased.size(), 1u);
  // The end 0x1180 is rounded up to the block end 0x1200, which makes 0x200 bytes. Had the nested
  // request's end, 0x1020, replaced it, the erase would cover just 0x100.
  EXPECT_EQ(erased[0], (std::pair<ULONGEST, LONGEST>(0x1000, 0x200)));
  // A plain write into flash is refused.
  kvt_exception e = kvt_catch(uiout, mask_all, [] {
    kvt_byte b = 0;
    target_write_memory(0x1000, &b, 1);
  });
  EXPECT_STREQ(e.message, "Writing to flash memory forbidden in this context");
  // Forgets the regions that this layer supplied, so that they do not outlive it.
  invalidate_target_mem_regions();
}

TEST_F(TargetStack, AnOverlappingMemoryMapIsRefusedWhole) {
  fake_layer a;
  init_fake<0>(&a, "fakea", process_stratum);
  a.ops.to_memory_map = [](target_ops *) {
    // The two regions share 0x200-0x300.
    auto *v = new mem_region_vector(2);
    mem_region_init(&(*v)[0]);
    mem_region_init(&(*v)[1]);
    (*v)[0].lo = 0x100, (*v)[0].hi = 0x300;
    (*v)[1].lo = 0x200, (*v)[1].hi = 0x400;
    return v;
  };
  push_target(&a.ops);
  invalidate_target_mem_regions();
  take(kvt_stderr);
  // The first region is dropped together with the second: a map with an overlap is not used in
  // part.
  EXPECT_EQ(run("info mem"), "Using memory regions provided by the target.\n"
                             "There are no memory regions defined.\n");
  EXPECT_NE(take(kvt_stderr).find("Overlapping regions in memory map: ignoring"), std::string::npos);
  invalidate_target_mem_regions();
}

} // namespace

namespace {

// Tell which of the two close members was called when a layer offers both.
int xcloses, closes_plain;
void counting_xclose(target_ops *, int) { xcloses++; }
void counting_close(int) { closes_plain++; }
const target_desc *no_desc(target_ops *) { return nullptr; }
// The address serves as a non-null marker. The test compares the pointer and does not look behind
// it.
const target_desc *some_desc(target_ops *) { return reinterpret_cast<const target_desc *>(&xcloses); }

TEST_F(TargetStack, WalkedWrappersSearchFromTheTopAndSkipEmptyAnswers) {
  fake_layer low, high;
  init_fake<0>(&low, "low", file_stratum);
  init_fake<1>(&high, "high", process_stratum);
  // The lower layer has a description and the upper one answers null, so the search has to go on
  // past a layer that has the member but nothing to give.
  low.ops.to_read_description = some_desc;
  high.ops.to_read_description = no_desc;
  high.ops.to_xclose = counting_xclose;
  high.ops.to_close = counting_close;
  push_target(&low.ops);
  push_target(&high.ops);
  // A null answer passes the question down.
  EXPECT_EQ(target_read_description(current_target.beneath),
            reinterpret_cast<const target_desc *>(&xcloses));
  EXPECT_EQ(find_target_beneath(&high.ops), &low.ops);
  // to_xclose is preferred; everything above the file stratum goes.
  pop_all_targets_above(file_stratum, 1);
  // One pop closes the layer twice, once by the pop and once by the unpush inside it, as in the
  // push test above.
  EXPECT_EQ(xcloses, 2);
  EXPECT_EQ(closes_plain, 0);
  EXPECT_EQ(stack(), (std::vector<std::string>{"low", "None"}));
}

TEST_F(TargetStack, AnotherFilesSectionsJoinTheTableAndLeaveIt) {
  char path[] = "elf/hello-arm4t.elf";
  exec_file_attach(path, 0);
  oxl *lib = oxl_openr("elf/libutil-arm4t.so", nullptr);
  ASSERT_NE(lib, nullptr);
  // The format has to be recognised before the file's sections can be listed for the table.
  ASSERT_TRUE(oxl_check_format(lib, oxl_object));
  target_section *start = nullptr, *end = nullptr;
  ASSERT_EQ(build_section_table(lib, &start, &end), 0);
  add_target_sections(start, end);
  // The target table holds its own copy of the entries, so the built array is released right after
  // they are added.
  xfree(start);
  std::string listing = run("info files");
  EXPECT_NE(listing.find(" in elf/libutil-arm4t.so\n"), std::string::npos) << listing;
  // The library's sections go; the executable's layer stays.
  remove_target_sections(lib);
  EXPECT_EQ(stack(), (std::vector<std::string>{"exec", "None"}));
  EXPECT_EQ(run("info files").find(" in elf/libutil"), std::string::npos);
  // The table's entries point at sections of this file, so it is closed after they have been
  // removed.
  oxl_close(lib);
  exec_file_attach(nullptr, 0);
  EXPECT_EQ(stack(), (std::vector<std::string>{"None"}));
}

} // namespace

namespace {

// Keeps a copy of the text, so the check does not depend on how long the command buffer lives.
std::string rcmd_seen;
void fake_rcmd(char *command, ui_file *) { rcmd_seen = command; }

TEST_F(TargetStack, InfoTargetAndMonitorThroughTheLayers) {
  char path[] = "elf/hello-arm4t.elf";
  exec_file_attach(path, 0);
  fake_layer a;
  init_fake<0>(&a, "fakea", process_stratum);
  // Makes the listing say that memory is not taken from the file while this layer is on top.
  a.all_memory = 1;
  a.ops.to_longname = "Fake process";
  a.ops.to_rcmd = fake_rcmd;
  push_target(&a.ops);
  std::string listing = run("info target");
  // The file is named by the full path the search found.
  std::string full = std::string(current_directory) + "/elf/hello-arm4t.elf";
  EXPECT_EQ(listing.find("Fake process:\n\tWhile running this, KVT does not access memory from...\n"
                         "Local exec file:\n\t`" + full + "', file type elf32-littlearm.\n"),
            0u)
      << listing;
  // The logging version still reaches the layer's monitor command.
  run("set debug target 1");
  // The layer is popped and pushed again because the log setting takes effect at a push.
  pop_target();
  push_target(&a.ops);
  take(kvt_stderr);
  EXPECT_EQ(run("monitor reset halt"), "");
  // The layer gets the text after the word "monitor", blanks inside it included.
  EXPECT_EQ(rcmd_seen, "reset halt");
  EXPECT_NE(take(kvt_stderr).find("target_rcmd (reset halt, ...)\n"), std::string::npos);
  run("set debug target 0");
  pop_target();
  exec_file_attach(nullptr, 0);
}

} // namespace

namespace {

// The search over a fake layer holding BASE..BASE+SIZE: each case puts a
// pattern somewhere (or nowhere) and checks what was found and that every
// byte was read once.
TEST_F(TargetStack, SearchReadsEachByteOnceInChunks) {
  // The expected counts follow from a buffer of 16000 bytes plus pattern length less one. For
  // "xyz" the first read takes 16002 bytes, and later ones just add new bytes: 16002 + 16000 +
  // 7998 = 40000 in three reads. A match at 15999 ends at 16001, inside the first buffer; one at
  // 16000 needs byte 16002 and so a second read.
  const CORE_ADDR base = 0x10000;
  struct Case {
    const char *what;
    ULONGEST length;
    std::string pattern;
    long at; // where the pattern is put, -1 for nowhere
    int found;
    int reads;
  } cases[] = {
      {"absent, short space", 100, "xyz", -1, 0, 1},
      {"absent, three chunks", 40000, "xyz", -1, 0, 3},
      {"in the first chunk", 40000, "xyz", 5, 1, 1},
      // The first buffer holds the overlap that a match across a chunk's
      // end needs; one that starts past it needs the second read.
      {"across the first chunk's end", 40000, "xyz", 15999, 1, 1},
      {"just after the first buffer", 40000, "xyz", 16000, 1, 2},
      {"at the very end", 40000, "xyz", 40000 - 3, 1, 3},
      {"one byte", 1, "x", 0, 1, 1},
      {"exactly a chunk and the overlap", 16002, "xyz", 15999, 1, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fake_layer a;
    init_fake<0>(&a, "fakea", process_stratum);
    a.readable = {{base, base + c.length}};
    for (ULONGEST i = 0; i < c.length; i++)
      a.mem[base + i] = 0;
    // An offset of -1 ends the loop at once, so the pattern is not placed.
    for (size_t i = 0; c.at >= 0 && i < c.pattern.size(); i++)
      a.mem[base + c.at + i] = static_cast<kvt_byte>(c.pattern[i]);
    push_target(&a.ops);
    CORE_ADDR found = 0;
    EXPECT_EQ(target_search_memory(base, c.length,
                                   reinterpret_cast<const kvt_byte *>(c.pattern.data()),
                                   c.pattern.size(), &found),
              c.found);
    if (c.found == 1) {
      EXPECT_EQ(found, base + c.at);
    }
    EXPECT_EQ(a.xfer_calls, c.reads);
    if (c.found == 0) {
      // Checked where nothing is found, since a match ends the search early. A sum equal to the
      // length means that the overlap between chunks was kept in the buffer and not read again.
      EXPECT_EQ(a.bytes_read, static_cast<LONGEST>(c.length));
    }
    unpush_target(&a.ops);
  }
}

TEST_F(TargetStack, SearchStopsWhereMemoryCannotBeRead) {
  fake_layer a;
  init_fake<0>(&a, "fakea", process_stratum);
  // The first chunk of 16000 bytes is readable. The next starts at 0x10000 + 16000 = 0x13e80 and
  // has just 4000 readable bytes, so it fails. The warning names the start of that chunk, not the
  // first unreadable byte, 0x14e20.
  a.readable = {{0x10000, 0x10000 + 20000}};
  push_target(&a.ops);
  CORE_ADDR found;
  const kvt_byte pat[] = {'q'};
  // The result -1 for a failed read differs from 0, which means that all of the space was searched
  // without a match.
  EXPECT_EQ(target_search_memory(0x10000, 30000, pat, 1, &found), -1);
  EXPECT_NE(take(kvt_stderr).find(
                "warning: Unable to access target memory at 0x13e80, halting search.\n"),
            std::string::npos);
}

} // namespace
