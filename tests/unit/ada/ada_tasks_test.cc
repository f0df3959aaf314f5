// The Ada task list read from a stopped program's memory (a fake process
// layer over tasks.elf's types): the records, the list and detail texts,
// the bounds of a name, the task numbers, and a read that fails leaving
// the list to be read again.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "fuzz/ada/ada_tasks_fake_target.h"
#include "kvt/ada/ada-tasks.h"
#include "kvt/format.h"
#include "kvt/observer.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/ptid.h"
#include "kvt/value/kvttypes.h"
#include "tests/unit/kvt/kvt_shell.h"

namespace {

// Lays out Ada control blocks in a byte buffer that a fake process serves as its memory, then
// reads them back through the task commands and functions. The types of tasks.elf supply field
// offsets and sizes, and the address of the known tasks array fixes where the buffer begins. Tests
// fill the array slots and blocks with task() and set(), and the task list is built from them on
// first use. It is then kept, so a test that changes memory afterwards has to call stopped()
// before the change can be seen.
constexpr CORE_ADDR BLOCKS = 0x20000;
// Control block n lies at BLOCKS + (n - 1) * BLOCK_SIZE, so blocks 1, 2 and 3 are at 0x20000,
// 0x20200 and 0x20400. These are the TID values in the expected listings.
constexpr CORE_ADDR BLOCK_SIZE = 0x200;
constexpr int PID = 4343;
// The thread the fake process starts in. The task that has it is the current one and gets the
// asterisk.
constexpr long ENV_THREAD = 42000;

class AdaTasks : public KvtShell {
protected:
  static void SetUpTestSuite() {
    KvtShell::SetUpTestSuite();
    run("file ada-rt/tasks.elf");
  }

  void SetUp() override {
    KvtShell::SetUp();
    minimal_symbol *msym = lookup_minimal_symbol("system__tasking__debug__known_tasks", nullptr, nullptr);
    // Stops the setup here, since the addresses below are all worked out from this symbol.
    ASSERT_NE(msym, nullptr);
    known_tasks = SYMBOL_VALUE_ADDRESS(msym);
    // One block from the array to the last control block.
    fake.mem_base = known_tasks;
    // Covers the array and 16 blocks, and relies on the array lying below BLOCKS. The zero fill
    // makes unused slots null, which means no task.
    fake.mem.assign(BLOCKS + 16 * BLOCK_SIZE - known_tasks, 0);
    fake.all_memory = 1;
    fake.start(ptid_build(PID, 0, ENV_THREAD));
    // The list an earlier test read goes: the empty array is read once,
    // and that read is not counted.
    stopped();
    // Any list from before is replaced by an empty one, then the counter is cleared and a second
    // stop makes the test's first use read memory again.
    ada_build_task_list(0);
    fake.reads = 0;
    stopped();
  }
  void TearDown() override { fake.stop(); }

  // The program stopped again: the list is to be read anew.
  static void stopped() { observer_notify_normal_stop(nullptr, 0); }

  static type *typedef_type(const char *name) {
    symbol *sym = lookup_symbol(name, nullptr, VAR_DOMAIN, nullptr);
    EXPECT_NE(sym, nullptr) << name;
    return check_typedef(SYMBOL_TYPE(sym));
  }

  // The byte offset and size of the field at PATH ("common.ll.thread",
  // "entry_calls[1].self") of the control block.
  static std::pair<CORE_ADDR, int> field(const std::string &path) {
    type *t = typedef_type("system__tasking__ada_task_control_block");
    CORE_ADDR offset = 0;
    size_t pos = 0;
    while (pos < path.size()) {
      size_t end = path.find_first_of(".[", pos);
      std::string name = path.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
      int i = 0;
      while (i < TYPE_NFIELDS(t) && name != TYPE_FIELD_NAME(t, i))
        i++;
      EXPECT_LT(i, TYPE_NFIELDS(t)) << path;
      // Field positions are in bits, while offsets here are in bytes.
      offset += TYPE_FIELD_BITPOS(t, i) / 8;
      t = check_typedef(TYPE_FIELD_TYPE(t, i));
      // Stops on the "." or "[" itself, so the checks below can tell which one follows.
      pos = end == std::string::npos ? path.size() : end;
      if (pos < path.size() && path[pos] == '[') {
        size_t close = path.find(']', pos);
        int index = std::stoi(path.substr(pos + 1, close - pos - 1));
        t = check_typedef(TYPE_TARGET_TYPE(t));
        // The index counts elements from the start of the storage, beginning at 0, whatever low
        // bound the Ada type declares.
        offset += static_cast<CORE_ADDR>(index) * TYPE_LENGTH(t);
        pos = close + 1;
      }
      if (pos < path.size() && path[pos] == '.')
        pos++;
    }
    return {offset, static_cast<int>(TYPE_LENGTH(t))};
  }

  // Writes the lowest byte first: 0x20400 in four bytes becomes 00 04 02 00. ADDR has to lie
  // inside the buffer.
  void poke(CORE_ADDR addr, unsigned long value, int size) {
    for (int i = 0; i < size; i++)
      fake.mem[addr - fake.mem_base + i] = static_cast<kvt_byte>(value >> (8 * i));
  }
  static CORE_ADDR block(int n) { return BLOCKS + static_cast<CORE_ADDR>(n - 1) * BLOCK_SIZE; }
  // Writes exactly as many bytes as the field has, so neighbouring fields are not touched.
  void set(int n, const std::string &path, unsigned long value) {
    auto [offset, size] = field(path);
    poke(block(n) + offset, value, size);
  }
  // LEN is stored as given and need not agree with NAME, which lets a test claim a length that is
  // too long or negative. Characters beyond the field are dropped.
  void set_name(int n, const std::string &name, long len) {
    auto [offset, size] = field("common.task_image");
    for (size_t i = 0; i < name.size() && static_cast<int>(i) < size; i++)
      fake.mem[block(n) + offset + i - fake.mem_base] = static_cast<kvt_byte>(name[i]);
    set(n, "common.task_image_len", static_cast<unsigned long>(len));
  }
  // Control block N in array slot SLOT.
  void task(int slot, int n, const std::string &name, int parent, int state, int priority,
            long thread) {
    // A slot holds a 4-byte address, so slot 500 is 2000 bytes into the array.
    poke(known_tasks + 4 * slot, block(n), 4);
    set_name(n, name, static_cast<long>(name.size()));
    set(n, "common.parent", parent > 0 ? block(parent) : 0);
    set(n, "common.state", static_cast<unsigned long>(state));
    set(n, "common.base_priority", static_cast<unsigned long>(priority));
    set(n, "common.ll.thread", static_cast<unsigned long>(thread));
  }
  // The environment task, a child calling task 3's entry, and task 3
  // accepting that call, in slots 0, 2 and 500.
  void three_tasks() {
    // Both ends of the rendezvous have to be written. Task 2's call record names the called task
    // and points back to its own block through "self"; task 3's common.call points at that record,
    // and this is how the caller is found. State 17 alone reads "Selective Wait", and the accepted
    // call turns it into "Accepting RV with 2".
    task(0, 1, "env", 0, 1, 48, ENV_THREAD);
    task(2, 2, "caller", 1, 5, 20, 7);
    task(500, 3, "callee", 1, 17, 21, 8);
    set(2, "atc_nesting_level", 1);
    set(2, "entry_calls[1].self", block(2));
    set(2, "entry_calls[1].called_task", block(3));
    set(3, "common.call", block(2) + field("entry_calls[1]").first);
  }

  ada_tasks_fake_target fake;
  CORE_ADDR known_tasks = 0;
};

// Tasks are numbered by their order among the filled slots, not by slot: slots 0, 2 and 500 become
// tasks 1, 2 and 3. The numbers shown in the state column are these as well.
TEST_F(AdaTasks, ListFromMemory) {
  three_tasks();
  EXPECT_EQ(run("info tasks"),
            "  ID       TID P-ID Pri State                  Name\n"
            "*  1     20000    0  48 Runnable               env\n"
            "   2     20200    1  20 Waiting on RV with 3   caller\n"
            "   3     20400    1  21 Accepting RV with 2    callee\n");
  const auto &list = ada_current_task_list();
  // An assertion, since the lines below index the list.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1].called_task, block(3));
  EXPECT_EQ(list[2].caller_task, block(2));
  EXPECT_EQ(list[1].parent, block(1));
  EXPECT_TRUE(ptid_equal(list[1].ptid, ptid_build(PID, 0, 7)));
  EXPECT_EQ(run("info tasks 3"), "Ada Task: 0x20400\n"
                                 "Name: callee\n"
                                 "Thread: 0x8\n"
                                 "LWP: 0\n"
                                 "Parent: 1 (env)\n"
                                 "Base Priority: 21\n"
                                 "State: Accepting rendezvous with 2 (caller)\n");
  EXPECT_EQ(run("info tasks 2"), "Ada Task: 0x20200\n"
                                 "Name: caller\n"
                                 "Thread: 0x7\n"
                                 "LWP: 0\n"
                                 "Parent: 1 (env)\n"
                                 "Base Priority: 20\n"
                                 "State: Waiting on task 3's entry (callee)\n");
  EXPECT_EQ(run("task"), "[Current task is 1]\n");
}

// States 10 and 15 lie inside the table but have empty texts, so they print as nothing. Values
// outside it on either side print their number.
TEST_F(AdaTasks, StateTexts) {
  const struct {
    int state;
    const char *short_text, *long_text;
  } cases[] = {
      {0, "Unactivated", "Unactivated"},
      {4, "Accept or Select Term", "Blocked in accept or select with terminate"},
      {9, "Wait Child in Term Alt", "Waiting for children in terminate alternative"},
      {10, "", ""},
      {15, "", ""},
      {17, "Selective Wait", "Blocked in selective wait statement"},
      {18, "Unknown (18)", "Unknown (18)"},
      {-1, "Unknown (-1)", "Unknown (-1)"},
      {255, "Unknown (255)", "Unknown (255)"},
  };
  for (const auto &c : cases) {
    EXPECT_STREQ(ada_task_state_short(c.state), c.short_text) << c.state;
    EXPECT_STREQ(ada_task_state_long(c.state), c.long_text) << c.state;
  }
  // A state outside the table, in the list and the detail view.
  task(0, 1, "odd", 0, 40, 1, 5);
  EXPECT_EQ(run("info tasks"), "  ID       TID P-ID Pri State                  Name\n"
                               "   1     20000    0   1 Unknown (40)           odd\n");
  EXPECT_NE(run("info tasks 1").find("State: Unknown (40)\n"), std::string::npos);
}

TEST_F(AdaTasks, NameBounds) {
  // The field holds 300 characters: a name is cut at 256, a length below
  // zero is no name.
  std::string name300(300, 'x');
  // A repeating alphabet instead of a single letter, so that a name cut at the wrong place or read
  // from the wrong offset would differ.
  for (int i = 0; i < 300; i++)
    name300[i] = static_cast<char>('a' + i % 26);
  const struct {
    long len;
    std::string name;
  } cases[] = {
      {0, ""},
      {3, "abc"},
      {256, name300.substr(0, 256)},
      {300, name300.substr(0, 256)},
      {100000, name300.substr(0, 256)},
      {-5, ""},
  };
  task(0, 1, "", 0, 1, 1, 5);
  for (const auto &c : cases) {
    set_name(1, name300, c.len);
    // Without this the list from the previous round would be returned and the new length never
    // read.
    stopped();
    ASSERT_EQ(ada_build_task_list(0), 1);
    EXPECT_EQ(ada_current_task_list()[0].name, c.name) << c.len;
  }
  set_name(1, name300, 0);
  stopped();
  EXPECT_EQ(run("info tasks 1"), "Ada Task: 0x20000\n"
                                 "<no name>\n"
                                 "Thread: 0x5\n"
                                 "LWP: 0\n"
                                 "No parent\n"
                                 "Base Priority: 1\n"
                                 "State: Runnable\n");
}

TEST_F(AdaTasks, NumbersAndLiveTasks) {
  three_tasks();
  // State 2 is a terminated task, and slot 999 is the last of the array, so this also checks that
  // the array is read to its end.
  task(999, 4, "done", 1, 2, 20, 9);
  EXPECT_EQ(ada_get_task_number(ptid_build(PID, 0, 7)), 0) << "the list is not read here";
  ASSERT_EQ(ada_build_task_list(0), 1);
  EXPECT_EQ(ada_get_task_number(ptid_build(PID, 0, ENV_THREAD)), 1);
  EXPECT_EQ(ada_get_task_number(ptid_build(PID, 0, 8)), 3);
  EXPECT_EQ(ada_get_task_number(ptid_build(PID, 0, 9)), 0) << "a terminated task has no thread";
  EXPECT_EQ(ada_get_task_number(ptid_build(PID + 1, 0, 7)), 0);
  // Task 4 is a valid number although it has ended; whether it can be switched to is a separate
  // question, answered by the "task" command further down.
  const struct {
    int number, valid;
  } ids[] = {{-1, 0}, {0, 0}, {1, 1}, {4, 1}, {5, 0}};
  for (const auto &c : ids)
    EXPECT_EQ(valid_task_id(c.number), c.valid) << c.number;
  // Static, so that a lambda without captures can use it and be passed as a plain function
  // pointer. It is cleared because its contents would survive a repeated run.
  static std::string seen;
  seen.clear();
  // Tasks come in list order, and "done" is missing because it has terminated.
  iterate_over_live_ada_tasks([](ada_task_info *t) { seen += std::string(t->name) + " "; });
  EXPECT_EQ(seen, "env caller callee ");
  EXPECT_EQ(run("task 4"), "error: Cannot switch to task 4: Task is no longer running");
  EXPECT_EQ(run("task 2"), "error: Unable to compute thread ID for task 2.\n"
                           "Cannot switch to this task.");
  // The argument is an expression: 1 + 4 is worked out first and the message names task 5.
  EXPECT_EQ(run("task 1 + 4"), "error: Task ID 5 not known.  Use the \"info tasks\" command to\n"
                               "see the IDs of currently known tasks");
}

TEST_F(AdaTasks, ListKeptUntilTheNextStop) {
  three_tasks();
  ASSERT_EQ(ada_build_task_list(0), 1);
  int reads = fake.reads;
  // One read of the array, one per block and one of the call task 3
  // accepts.
  EXPECT_EQ(reads, 1 + 3 + 1);
  // Empties slot 2 behind the list's back. The size and the read count stay as they were until the
  // next stop, after which two tasks remain.
  poke(known_tasks + 4 * 2, 0, 4);
  ASSERT_EQ(ada_build_task_list(0), 1);
  EXPECT_EQ(ada_current_task_list().size(), 3u);
  EXPECT_EQ(fake.reads, reads);
  stopped();
  ASSERT_EQ(ada_build_task_list(0), 1);
  EXPECT_EQ(ada_current_task_list().size(), 2u);
}

TEST_F(AdaTasks, FailedReadLeavesTheListStale) {
  three_tasks();
  // One unreadable byte at the start of block 3 is enough. Tasks 1 and 2 are stored before the
  // failure, and because the list does not count as up to date, the next command reads everything
  // again.
  fake.unreadable_start = block(3);
  fake.unreadable_end = block(3) + 1;
  EXPECT_EQ(run("info tasks"), "error: Cannot access memory at address 0x20400");
  EXPECT_EQ(ada_current_task_list().size(), 2u) << "filled up to the failure";
  // No stop in between: the next use reads again.
  fake.unreadable_end = 0;
  EXPECT_EQ(run("info tasks 3").substr(0, 18), "Ada Task: 0x20400\n");
  // An unreadable array: nothing is listed.
  fake.unreadable_start = known_tasks + 3996;
  // 3996 is 4 * 999, the start of the last slot. The array is read in one piece, so the error
  // names the address of the array and not of the bad byte.
  fake.unreadable_end = known_tasks + 3997;
  stopped();
  EXPECT_EQ(run("info tasks"), "error: Cannot access memory at address 0x" +
                                   std::string(paddress(32, known_tasks)).substr(2));
  EXPECT_TRUE(ada_current_task_list().empty());
}

// An empty array and a process that is not running are told apart: the first gives a plain
// message, the second an error.
TEST_F(AdaTasks, NoTasks) {
  EXPECT_EQ(run("info tasks"), "Your application does not use any Ada tasks.\n");
  EXPECT_EQ(run("task"), "Your application does not use any Ada tasks.\n");
  EXPECT_EQ(valid_task_id(1), 0);
  fake.stop();
  EXPECT_EQ(run("info tasks"), "error: Cannot inspect Ada tasks when program is not running");
  EXPECT_EQ(run("task 1"), "error: Cannot inspect Ada tasks when program is not running");
  // Started again so that TearDown finds a running process to stop.
  fake.start(ptid_build(PID, 0, ENV_THREAD));
}

} // namespace
