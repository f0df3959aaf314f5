// Following forks, vforks and execs through a fake process target that
// reports them (no target of the debugger does): the program is a real
// fixture's symbols with scripted stops, registers and a small stack.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "fuzz/kvt/process_layer.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/arch/regcache.h"
#include "kvt/infrun/infrun.h"
#include "kvt/target/inferior.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target.h"
#include "kvt/target/thread.h"
#include "tests/unit/kvt/kvt_shell.h"

namespace {

// Indexes into the register buffers of Forky. These are the ARM stack pointer, frame pointer and
// program counter, matching the ARM fixtures the tests load.
constexpr int kSp = 13, kFp = 11, kPc = 15;
// One past the last byte of the fake stack. With a 0x1000-byte buffer the stack covers 0xff000 up
// to, but not including, 0x100000.
constexpr CORE_ADDR kStackTop = 0x100000;
// Comes to 0xfffc0, which leaves 0x40 readable bytes above the stack pointer for whatever looks at
// the caller's part of the frame.
constexpr CORE_ADDR kSpValue = kStackTop - 0x40;

// One scripted report, handed out by to_wait in the order queued. The kind decides which of the
// fields after ptid are read; the others keep their defaults.
struct Event {
  target_waitkind kind;
  // Written to the pc register as the report is delivered, so the stop appears to be at this
  // address.
  CORE_ADDR pc;
  ptid_t ptid;
  int value = 0;            // signal or exit code
  ptid_t related = null_ptid; // the child of a fork
  // Has to be set for an exec event, because to_wait duplicates the string without testing for
  // null.
  const char *path = nullptr; // the program of an exec
};

// A record of one to_resume call. The signal passed along with it is not kept, so these tests can
// check who was resumed and how, but not with what signal.
struct Resume {
  ptid_t ptid;
  int step;
};

// The fake target. Its callbacks are plain function pointers made from lambdas without captures,
// so they find their object through self(), and one Forky at a time can be in use. Tests fill
// script beforehand and read resumes and follows afterwards.
struct Forky {
  // start() pushes the address of this member on the target stack, so the object must outlive that
  // entry.
  target_ops ops{};
  // One 16-byte buffer per register of the architecture, empty until start() sizes it. There is a
  // single set, shared by all scripted threads and processes.
  std::vector<std::vector<unsigned char>> regs;
  std::vector<unsigned char> stack = std::vector<unsigned char>(0x1000);
  std::deque<Event> script;
  std::vector<Resume> resumes;
  std::vector<int> follows; // the follow-child flag of each request
  // Makes to_follow_fork return 1 after noting the request, without adding or detaching anything.
  bool decline = false;
  bool vfork_child_pending = false;

  // Returns a reference to the static pointer, so the constructor can assign through it and the
  // callbacks can read the same slot.
  static Forky *&self() {
    static Forky *p;
    return p;
  }

  // The shared layer fills the table first and the assignments after it have the last word, so
  // moving the call down could undo them.
  Forky() {
    self() = this;
    init_live_process_layer(ops, "forky", "forking test program");
    ops.to_doc = "";
    // Live only while a process is there: a fork's child may be left alone.
    ops.to_has_execution = [](target_ops *) { return inferior_ptid.pid != 0 ? 1 : 0; };
    // Register number -1 asks for all registers; any other number supplies just that one.
    ops.to_fetch_registers = [](target_ops *, regcache *cache, int regno) {
      auto &r = self()->regs;
      for (int i = 0; i < static_cast<int>(r.size()); i++)
        if (regno == -1 || regno == i)
          regcache_raw_supply(cache, i, r[static_cast<size_t>(i)].data());
    };
    // The reverse of the fetch: values go from the cache into the buffers, so what the debugger
    // writes is what a later fetch gives back.
    ops.to_store_registers = [](target_ops *, regcache *cache, int regno) {
      auto &r = self()->regs;
      for (int i = 0; i < static_cast<int>(r.size()); i++)
        if (regno == -1 || regno == i)
          regcache_raw_collect(cache, i, r[static_cast<size_t>(i)].data());
    };
    ops.to_prepare_to_store = [](regcache *) {};
    // The stack is ours; code and data come from the executable beneath.
    ops.to_xfer_partial = [](target_ops *, enum target_object object, const char *,
                             kvt_byte *readbuf, const kvt_byte *writebuf, ULONGEST offset,
                             LONGEST len) -> LONGEST {
      auto &s = self()->stack;
      // Two different refusals: -1 for an object that is not memory, and 0 below for a memory
      // address outside the stack.
      if (object != TARGET_OBJECT_MEMORY)
        return -1;
      CORE_ADDR base = kStackTop - s.size();
      // The test looks at the start address alone: a request that begins below the stack and runs
      // into it also transfers nothing here.
      if (offset < base || offset >= kStackTop)
        return 0;
      // Clips a request that runs past the top. For example, 16 bytes at 0xffff8 transfer 8, and
      // the count returned tells the caller so.
      LONGEST n = std::min<LONGEST>(len, static_cast<LONGEST>(kStackTop - offset));
      if (readbuf != nullptr)
        memcpy(readbuf, &s[offset - base], static_cast<size_t>(n));
      else
        memcpy(&s[offset - base], writebuf, static_cast<size_t>(n));
      return n;
    };
    // Nothing runs here. The call is noted, and what the program "did" comes from the next
    // scripted event in to_wait.
    ops.to_resume = [](target_ops *, ptid_t ptid, int step, target_signal) {
      self()->resumes.push_back({ptid, step});
    };
    ops.to_wait = [](target_ops *, ptid_t, target_waitstatus *ws, int) -> ptid_t {
      Forky *f = self();
      // Running dry fails the test, yet still reports an exit, so the command under test can
      // finish instead of waiting for more events.
      if (f->script.empty()) {
        ADD_FAILURE() << "the program ran past the end of its script";
        ws->kind = TARGET_WAITKIND_EXITED;
        ws->value.integer = 99;
        return inferior_ptid;
      }
      Event e = f->script.front();
      f->script.pop_front();
      // The pc has to change before the report is returned, since the debugger reads registers
      // while it handles the stop.
      f->set_reg(kPc, static_cast<uint32_t>(e.pc));
      ws->kind = e.kind;
      // The status holds its details in a union, so the kind selects the one member to fill.
      // System call reports fall to the default branch with value 0.
      switch (e.kind) {
      case TARGET_WAITKIND_FORKED:
      case TARGET_WAITKIND_VFORKED:
        ws->value.related_pid = e.related;
        break;
      case TARGET_WAITKIND_EXECD:
        // Hands over a heap copy, so the receiver does not get a pointer to the script's string
        // literal.
        ws->value.execd_pathname = xstrdup(e.path);
        break;
      case TARGET_WAITKIND_EXITED:
        ws->value.integer = e.value;
        break;
      default:
        ws->value.sig = static_cast<target_signal>(e.value);
      }
      return e.ptid;
    };
    // Plays the target's part in following a fork. The request is recorded first, so even a
    // declined one shows up in follows. Otherwise the follow flag, detach_fork and the fork kind
    // decide which inferiors exist afterwards.
    ops.to_follow_fork = [](target_ops *, int follow_child) -> int {
      Forky *f = self();
      f->follows.push_back(follow_child);
      if (f->decline)
        return 1;
      thread_info *tp = inferior_thread();
      bool vfork = tp->pending_follow.kind == TARGET_WAITKIND_VFORKED;
      ptid_t child = tp->pending_follow.value.related_pid;
      inferior *parent = current_inferior();
      // Following the parent with detaching on: the child is let go without being entered in the
      // inferior list, so a lookup of pid 43 finds nothing.
      if (!follow_child && detach_fork)
        return 0;
      inferior *ci = add_inferior(ptid_get_pid(child));
      // A vfork child borrows the parent's program and address space, and the two are linked both
      // ways until the child execs or exits. With detaching on, the parent is only marked here,
      // because it has to stay until then.
      if (vfork) {
        ci->pspace = parent->pspace;
        ci->aspace = parent->aspace;
        ci->vfork_parent = parent;
        parent->vfork_child = ci;
        parent->pending_detach = follow_child && detach_fork;
      } else {
        // A fork child gets a program space of its own, filled from the parent's, so later changes
        // to one leave the other alone.
        ci->pspace = add_program_space(maybe_new_address_space());
        ci->aspace = ci->pspace->aspace;
        clone_program_space(ci->pspace, parent->pspace);
      }
      add_thread_silent(child);
      // Only a plain fork drops the parent at once. For a vfork the pending_detach mark set above
      // stands in for this.
      if (follow_child && detach_fork && !vfork)
        detach_inferior(parent->pid);
      return 0;
    };
    ops.to_insert_fork_catchpoint = [](int) {};
    ops.to_remove_fork_catchpoint = [](int) { return 0; };
    ops.to_insert_vfork_catchpoint = [](int) {};
    ops.to_remove_vfork_catchpoint = [](int) { return 0; };
    ops.to_insert_exec_catchpoint = [](int) {};
    ops.to_remove_exec_catchpoint = [](int) { return 0; };
    ops.to_insert_breakpoint = [](kvtarch *, bp_target_info *) { return 0; };
    ops.to_remove_breakpoint = [](kvtarch *, bp_target_info *) { return 0; };
    ops.to_detach = [](target_ops *, char *, int) {
      // The pid is taken before inferior_ptid is cleared; afterwards it would read as 0 and the
      // wrong inferior would be detached.
      int pid = ptid_get_pid(inferior_ptid);
      inferior_ptid = null_ptid;
      detach_inferior(pid);
    };
    ops.to_mourn_inferior = [](target_ops *) { generic_mourn_inferior(); };
    ops.to_kill = [](target_ops *) {};
    ops.to_thread_alive = [](target_ops *, ptid_t) { return 1; };
    ops.to_pid_to_str = [](target_ops *, ptid_t ptid) { return normal_pid_to_str(ptid); };
    ops.to_supports_non_stop = [] { return 1; };
  }

  // Stores a 32-bit little-endian value in the first four bytes of the buffer. Needs start() to
  // have sized regs, or the index is out of range.
  void set_reg(int r, uint32_t v) {
    store_unsigned_integer(regs[static_cast<size_t>(r)].data(), 4, OXL_ENDIAN_LITTLE, v);
  }

  // The process 42 stopped at PC in main, with THREADS threads.
  void start(CORE_ADDR pc, int threads = 1) {
    // Gives each register a zeroed buffer, and must come before the set_reg calls.
    regs.assign(static_cast<size_t>(kvtarch_num_regs(target_kvtarch)),
                std::vector<unsigned char>(16));
    set_reg(kSp, kSpValue);
    // The frame pointer becomes 0xfffc8, inside the fake stack, so memory reads around it are
    // served from the zero-filled buffer.
    set_reg(kFp, kSpValue + 8);
    set_reg(kPc, static_cast<uint32_t>(pc));
    push_target(&ops);
    inferior_appeared(current_inferior(), 42);
    // Threads are numbered from 1, so start(pc, 2) makes 42.1 and 42.2. The first is then
    // selected, and cached registers are dropped so that the next read fetches the values set
    // above.
    for (int t = 1; t <= threads; t++)
      add_thread_silent(ptid_build(42, t, 0));
    switch_to_thread(ptid_build(42, 1, 0));
    registers_changed();
  }
};

// The fixed identities used by the scripts: process 42 is the one start() creates, 43 the child
// its forks report.
ptid_t parent_ptid() { return ptid_build(42, 1, 0); }
ptid_t child_ptid() { return ptid_build(43, 1, 0); }

// Loads the fixture program and provides a Forky, which each test puts to use by calling start().
// The debugger's state is global, so TearDown has to bring it back to one idle inferior for the
// next test.
class Follow : public KvtShell {
protected:
  std::unique_ptr<Forky> f;
  void SetUp() override {
    KvtShell::SetUp();
    run("file elf/quiet-arm4t.elf");
    f = std::make_unique<Forky>();
  }
  void TearDown() override {
    // Settings are restored whether or not the test changed them, since they would otherwise carry
    // over.
    non_stop = 0;
    run("delete");
    run("set follow-fork-mode parent");
    run("set detach-on-fork on");
    run("set follow-exec-mode same");
    // No thread may stay selected while the processes are taken away below.
    switch_to_thread(null_ptid);
    for (inferior *inf = inferior_list; inf != nullptr; inf = inf->next)
      if (inf->pid != 0)
        exit_inferior_silent(inf->pid);
    // Must come before f.reset(), because the target stack still points at the ops inside Forky.
    pop_all_targets(0);
    // Inferior 1 stays, as at start-up; those the events made go, and
    // with them the vfork links to them.
    for (inferior *inf = inferior_list; inf != nullptr; inf = inf->next)
      inf->vfork_parent = inf->vfork_child = nullptr;
    inferior *first = find_inferior_id(1);
    set_current_inferior(first);
    set_current_program_space(first->pspace);
    // Deleting an inferior changes the list, so the scan starts again from the head after each
    // deletion and ends when inferior 1 is alone.
    for (;;) {
      inferior *other = nullptr;
      for (inferior *inf = inferior_list; inf != nullptr; inf = inf->next)
        if (inf != first)
          other = inf;
      if (other == nullptr)
        break;
      delete_inferior_1(other, 1);
    }
    // Run after the inferiors are gone, when the program spaces they used have no user left.
    prune_program_spaces();
    registers_changed();
    // Discards error output the test left, so the next test does not find it.
    take(kvt_stderr);
    f.reset();
  }
  // Replaces the script, runs the command and requires that all events were consumed. An empty
  // list states that the command must not wait at all: a wait would fail in to_wait.
  std::string go(const char *command, std::vector<Event> events) {
    f->script.assign(events.begin(), events.end());
    std::string out = run(command);
    EXPECT_TRUE(f->script.empty()) << command << ": reports left over";
    return out;
  }
};

TEST_F(Follow, ChildContinuesANextOverTheFork) {
  f->start(0x8b58);
  run("set follow-fork-mode child");
  std::string out =
      go("next", {{TARGET_WAITKIND_FORKED, 0x8b5c, parent_ptid(), 0, child_ptid()},
                  {TARGET_WAITKIND_STOPPED, 0x8b60, child_ptid(), TARGET_SIGNAL_TRAP}});
  EXPECT_NE(out.find("16\t"), std::string::npos) << out;
  EXPECT_TRUE(ptid_equal(inferior_ptid, child_ptid()));
  ASSERT_EQ(f->resumes.size(), 2u);
  // Resuming the child by name or resuming everything are both accepted, as the parent is detached
  // by then.
  EXPECT_TRUE(ptid_equal(f->resumes[1].ptid, child_ptid()) ||
              ptid_equal(f->resumes[1].ptid, minus_one_ptid));
  EXPECT_EQ(f->follows, std::vector<int>{1});
  // The parent was detached: only the child's process is left.
  EXPECT_EQ(find_inferior_pid(42), nullptr);
  EXPECT_NE(find_inferior_pid(43), nullptr);
}

TEST_F(Follow, ParentKeepsItsStepping) {
  f->start(0x8b58);
  std::string out =
      go("next", {{TARGET_WAITKIND_FORKED, 0x8b5c, parent_ptid(), 0, child_ptid()},
                  {TARGET_WAITKIND_STOPPED, 0x8b60, parent_ptid(), TARGET_SIGNAL_TRAP}});
  EXPECT_NE(out.find("16\t"), std::string::npos) << out;
  EXPECT_TRUE(ptid_equal(inferior_ptid, parent_ptid()));
  EXPECT_EQ(f->follows, std::vector<int>{0});
  EXPECT_EQ(find_inferior_pid(43), nullptr);
}

// A caught fork stays pending on the thread. The target is asked to follow at the next "continue",
// so follows is empty at the catchpoint and the mode can still be changed in between.
TEST_F(Follow, CaughtForkIsFollowedAtTheNextResume) {
  f->start(0x8b58);
  EXPECT_EQ(run("catch fork").find("Catchpoint "), 0u);
  std::string out = go("continue", {{TARGET_WAITKIND_FORKED, 0x8b5c, parent_ptid(), 0,
                                     child_ptid()}});
  EXPECT_NE(out.find(" (forked process 43), "), std::string::npos) << out;
  EXPECT_TRUE(f->follows.empty());
  ptid_t child;
  EXPECT_EQ(inferior_has_forked(parent_ptid(), &child), 1);
  EXPECT_EQ(ptid_get_pid(child), 43);
  EXPECT_EQ(inferior_has_vforked(parent_ptid(), &child), 0);

  // The mode at the time of the resume decides.
  run("set follow-fork-mode child");
  out = go("continue", {{TARGET_WAITKIND_EXITED, 0x8b60, child_ptid(), 0}});
  EXPECT_NE(out.find("exited normally"), std::string::npos) << out;
  EXPECT_EQ(f->follows, std::vector<int>{1});
  ASSERT_EQ(f->resumes.size(), 2u);
}

// Selecting another thread between the caught fork and the resume: the child is still followed and
// becomes current, but the command stops short of resuming it.
TEST_F(Follow, SwitchedThreadsBeforeFollowingTheChild) {
  f->start(0x8b58, 2);
  run("catch fork");
  go("continue", {{TARGET_WAITKIND_FORKED, 0x8b5c, parent_ptid(), 0, child_ptid()}});
  // The second thread of the process (numbers grow across tests).
  run("thread " + std::to_string(find_thread_ptid(ptid_build(42, 2, 0))->num));
  run("set follow-fork-mode child");
  // Drops the resume of the first "continue", so the check below sees the second one alone.
  f->resumes.clear();
  std::string out = go("continue", {});
  EXPECT_NE(take(kvt_stderr).find("Not resuming: switched threads before following fork child."),
            std::string::npos);
  EXPECT_TRUE(f->resumes.empty());
  EXPECT_EQ(f->follows, std::vector<int>{1});
  EXPECT_TRUE(ptid_equal(inferior_ptid, child_ptid()));
}

// The request reaches the target and is noted with flag 0, but its refusal keeps the process from
// being resumed.
TEST_F(Follow, TargetDeclinesToFollow) {
  f->start(0x8b58);
  run("catch fork");
  go("continue", {{TARGET_WAITKIND_FORKED, 0x8b5c, parent_ptid(), 0, child_ptid()}});
  f->decline = true;
  f->resumes.clear();
  go("continue", {});
  EXPECT_TRUE(f->resumes.empty());
  EXPECT_EQ(f->follows, std::vector<int>{0});
}

// The breakpoint is set at 0x8b58 in the first program; after the exec the script stops at 0x8b44,
// which counts as a breakpoint hit only if the location was worked out again from the new symbols.
TEST_F(Follow, ExecReplacesTheProgram) {
  f->start(0x8b58);
  EXPECT_NE(run("break main").find(" at 0x8b58: file src/quiet.c, line 15.\n"), std::string::npos);
  std::string out = go("continue", {{TARGET_WAITKIND_EXECD, 0x8000, parent_ptid(), 0,
                                     null_ptid, "elf/periph-arm4t.elf"},
                                    {TARGET_WAITKIND_STOPPED, 0x8b44, parent_ptid(),
                                     TARGET_SIGNAL_TRAP}});
  EXPECT_NE(out.find("process 42 is executing new program: elf/periph-arm4t.elf\n"),
            std::string::npos)
      << out;
  // The breakpoint was re-set in the new program's main.
  EXPECT_NE(out.find(", main () at src/periph.c:26"), std::string::npos) << out;
  EXPECT_NE(run("info breakpoints").find("in main at src/periph.c:26"), std::string::npos);
  // A printed value begins with "$", so this needs the name to resolve after the exec.
  EXPECT_EQ(run("print sizeof(area)").rfind("$", 0), 0u);
}

// With follow-exec-mode "new" the exec leaves two inferiors: number 1 without a process, and
// another that takes over pid 42 in a separate program space.
TEST_F(Follow, ExecInANewInferior) {
  f->start(0x8b58);
  run("set follow-exec-mode new");
  std::string out = go("continue", {{TARGET_WAITKIND_EXECD, 0x8000, parent_ptid(), 0,
                                     null_ptid, "elf/periph-arm4t.elf"},
                                    {TARGET_WAITKIND_EXITED, 0x8000, parent_ptid(), 0}});
  EXPECT_NE(out.find("process 42 is executing new program: elf/periph-arm4t.elf\n"),
            std::string::npos)
      << out;
  // The old inferior lost its process at the exec and keeps its program;
  // the new one, with the same pid, ran the new program to its exit.
  inferior *inf = current_inferior();
  EXPECT_NE(inf->num, 1);
  EXPECT_EQ(find_inferior_id(1)->pid, 0);
  EXPECT_NE(inf->pspace, find_inferior_id(1)->pspace);
  std::string list = run("info inferiors");
  EXPECT_NE(list.find("quiet-arm4t.elf"), std::string::npos) << list;
  EXPECT_NE(list.find("periph-arm4t.elf"), std::string::npos) << list;
  // One resume reaches the exec, the second runs the new program to its exit.
  ASSERT_EQ(f->resumes.size(), 2u);
}

// With detaching off the parent stays known through the vfork. The child's exit must break the
// link and give the child a space apart from the parent's, without a resume of the parent.
TEST_F(Follow, VforkChildExitDoesNotResumeTheParent) {
  f->start(0x8b58);
  run("set follow-fork-mode child");
  run("set detach-on-fork off");
  run("catch vfork");
  go("continue", {{TARGET_WAITKIND_VFORKED, 0x8b5c, parent_ptid(), 0, child_ptid()}});
  f->resumes.clear();
  std::string out = go("continue", {{TARGET_WAITKIND_EXITED, 0x8b60, child_ptid(), 0}});
  EXPECT_NE(out.find("exited normally"), std::string::npos) << out;
  // Only the child ran; the parent stays stopped and no longer shares
  // its spaces with the child.
  ASSERT_EQ(f->resumes.size(), 1u);
  inferior *parent = find_inferior_pid(42);
  ASSERT_NE(parent, nullptr);
  EXPECT_EQ(parent->vfork_child, nullptr);
  inferior *child = nullptr;
  // The exited child is picked out by its removable flag rather than by pid, which the exit took
  // away.
  for (inferior *inf = inferior_list; inf != nullptr; inf = inf->next)
    if (inf != parent && inf->removable)
      child = inf;
  ASSERT_NE(child, nullptr);
  EXPECT_NE(child->pspace, parent->pspace);
}

// With detaching on, the vfork parent is only marked for detaching, and the child's exec carries
// it out. The message about it is looked for with verbose on.
TEST_F(Follow, VforkParentIsDetachedAtTheChildsExec) {
  f->start(0x8b58);
  run("set follow-fork-mode child");
  run("set verbose on");
  std::string out = go("continue", {{TARGET_WAITKIND_VFORKED, 0x8b5c, parent_ptid(), 0,
                                     child_ptid()},
                                    {TARGET_WAITKIND_EXECD, 0x8000, child_ptid(), 0, null_ptid,
                                     "elf/periph-arm4t.elf"},
                                    {TARGET_WAITKIND_EXITED, 0x8000, child_ptid(), 0}});
  run("set verbose off");
  EXPECT_NE(out.find("process 43 is executing new program: elf/periph-arm4t.elf\n"),
            std::string::npos)
      << out;
  EXPECT_NE(take(kvt_stderr).find("Detaching vfork parent process 42 after child exec.\n"),
            std::string::npos);
  // The parent went at the exec; the child ran on alone.
  EXPECT_EQ(find_inferior_pid(42), nullptr);
  // One resume up to the vfork, one up to the exec and one up to the exit; the second must not be
  // for process 42.
  ASSERT_EQ(f->resumes.size(), 3u);
  EXPECT_EQ(ptid_get_pid(f->resumes[1].ptid) == 42, false);
}

// The same exec with detaching off: the parent remains, both vfork links are cleared, and each
// inferior lists its own program.
TEST_F(Follow, VforkChildExecGivesItsOwnSpaces) {
  f->start(0x8b58);
  run("set follow-fork-mode child");
  run("set detach-on-fork off");
  go("continue", {{TARGET_WAITKIND_VFORKED, 0x8b5c, parent_ptid(), 0, child_ptid()},
                  {TARGET_WAITKIND_EXECD, 0x8000, child_ptid(), 0, null_ptid,
                   "elf/periph-arm4t.elf"},
                  {TARGET_WAITKIND_EXITED, 0x8000, child_ptid(), 0}});
  inferior *parent = find_inferior_pid(42);
  ASSERT_NE(parent, nullptr);
  EXPECT_EQ(parent->vfork_child, nullptr);
  inferior *child = current_inferior();
  EXPECT_NE(child, parent);
  EXPECT_TRUE(child->removable);
  EXPECT_EQ(child->vfork_parent, nullptr);
  // The child's program replaced its own space, not the parent's.
  EXPECT_NE(child->pspace, parent->pspace);
  std::string list = run("info inferiors");
  EXPECT_NE(list.find("quiet-arm4t.elf"), std::string::npos) << list;
  EXPECT_NE(list.find("periph-arm4t.elf"), std::string::npos) << list;
}

// In non-stop mode with both processes kept, the branch not followed runs
// on as well: first the other one is resumed, then the followed one.
class FollowNonStop : public Follow, public ::testing::WithParamInterface<const char *> {};

// Runs once per follow mode. The script's second event stops the followed branch, and the other
// must still count as running then, as a stop in non-stop mode concerns one thread.
TEST_P(FollowNonStop, ResumesBothBranchesOfAFork) {
  bool child = std::string(GetParam()) == "child";
  ptid_t followed = child ? child_ptid() : parent_ptid();
  ptid_t other = child ? parent_ptid() : child_ptid();
  f->start(0x8b58);
  non_stop = 1;
  run(std::string("set follow-fork-mode ") + GetParam());
  run("set detach-on-fork off");
  go("continue", {{TARGET_WAITKIND_FORKED, 0x8b5c, parent_ptid(), 0, child_ptid()},
                  {TARGET_WAITKIND_STOPPED, 0x8b60, followed, TARGET_SIGNAL_INT}});
  ASSERT_EQ(f->resumes.size(), 3u);
  EXPECT_TRUE(ptid_equal(f->resumes[0].ptid, parent_ptid()));
  EXPECT_TRUE(ptid_equal(f->resumes[1].ptid, other));
  EXPECT_TRUE(ptid_equal(f->resumes[2].ptid, followed));
  // The flag converts to int, so the expected request is 1 for the child and 0 for the parent.
  EXPECT_EQ(f->follows, std::vector<int>{child});
  // Both processes stay; the one not followed is still running.
  EXPECT_NE(find_inferior_pid(42), nullptr);
  EXPECT_NE(find_inferior_pid(43), nullptr);
  EXPECT_TRUE(ptid_equal(inferior_ptid, followed));
  EXPECT_TRUE(is_running(other));
}

INSTANTIATE_TEST_SUITE_P(Modes, FollowNonStop, ::testing::Values("parent", "child"));

// With detach-on-fork on, non-stop mode changes nothing: only the followed
// branch is resumed.
TEST_F(Follow, NonStopWithDetachOnForkResumesOnlyTheFollowedBranch) {
  // The follow mode is still "parent" here, so the second resume is the parent's and no inferior
  // is added for 43.
  f->start(0x8b58);
  non_stop = 1;
  go("continue", {{TARGET_WAITKIND_FORKED, 0x8b5c, parent_ptid(), 0, child_ptid()},
                  {TARGET_WAITKIND_STOPPED, 0x8b60, parent_ptid(), TARGET_SIGNAL_INT}});
  ASSERT_EQ(f->resumes.size(), 2u);
  EXPECT_TRUE(ptid_equal(f->resumes[1].ptid, parent_ptid()));
  EXPECT_EQ(find_inferior_pid(43), nullptr);
}

// A vfork child's exit in non-stop mode resumes those of the parent's
// threads that run for the user but were held by the vfork; a thread the
// user stopped, or one with a signal to deliver, stays.
TEST_F(Follow, NonStopVforkChildExitResumesTheParentsThreads) {
  // Four threads, so that each outcome has its own: 42.1 does the vfork, 42.2 is to be resumed,
  // 42.3 and 42.4 are to be left alone.
  f->start(0x8b58, 4);
  non_stop = 1;
  run("set follow-fork-mode child");
  run("set detach-on-fork off");
  run("catch vfork");
  go("continue", {{TARGET_WAITKIND_VFORKED, 0x8b5c, parent_ptid(), 0, child_ptid()}});
  // Threads 2 to 4 of the parent run for the user and are held.
  for (int t = 2; t <= 4; t++) {
    ptid_t p = ptid_build(42, t, 0);
    // Running but not executing is the held state: the user sees the thread as running while the
    // target has not resumed it.
    set_running(p, 1);
    set_executing(p, 0);
  }
  // These two marks are what should exempt threads 3 and 4: a stop the user asked for, and a
  // signal waiting for delivery.
  find_thread_ptid(ptid_build(42, 3, 0))->stop_requested = 1;
  find_thread_ptid(ptid_build(42, 4, 0))->stop_signal = TARGET_SIGNAL_USR1;
  f->resumes.clear();
  std::string out = go("continue", {{TARGET_WAITKIND_EXITED, 0x8b60, child_ptid(), 0},
                                    {TARGET_WAITKIND_STOPPED, 0x8b60, ptid_build(42, 2, 0),
                                     TARGET_SIGNAL_INT}});
  // The child, then the parent's thread 2 and no other.
  ASSERT_EQ(f->resumes.size(), 2u) << out;
  EXPECT_TRUE(ptid_equal(f->resumes[0].ptid, child_ptid()));
  EXPECT_TRUE(ptid_equal(f->resumes[1].ptid, ptid_build(42, 2, 0)));
  EXPECT_EQ(find_inferior_pid(42)->vfork_child, nullptr);
}

// Both halves of a system call are reported and passed over silently, giving three resumes for
// three events. The exit code is printed in octal with a leading zero, so 3 reads "03".
TEST_F(Follow, SystemCallsGoOnWithoutACatchpoint) {
  f->start(0x8b58);
  std::string out = go("continue", {{TARGET_WAITKIND_SYSCALL_ENTRY, 0x8b5c, parent_ptid()},
                                    {TARGET_WAITKIND_SYSCALL_RETURN, 0x8b5c, parent_ptid()},
                                    {TARGET_WAITKIND_EXITED, 0x8b60, parent_ptid(), 3}});
  EXPECT_NE(out.find("exited with code 03"), std::string::npos) << out;
  EXPECT_EQ(f->resumes.size(), 3u);
}

} // namespace
