// Process record and replay over the simulator.  ARM has no recording
// method in the debugger, so these tests install one of their own that
// knows the few instructions of record/record.s: it saves the pc, the
// register a data-processing or load instruction writes, and the word or
// byte a store writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <csignal>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "kvt/arch/kvtarch.h"
#include "kvt/arch/regcache.h"
#include "kvt/record/record.h"
#include "kvt/target/exec.h"
#include "kvt/target/inferior.h"
#include "kvt/target/target.h"
#include "kvt/target/thread.h"
#include "oxl/oxl.h"
#include "tests/unit/kvt/arm_test_shell.h"
#include "tests/unit/kvt/kvt_shell.h"
#include "tests/unit/target/notes_layer.h"

namespace {

constexpr int kPc = 15;
constexpr int kLr = 14;
constexpr int kCpsr = 25;

int test_record_method(kvtarch *, regcache *regs, CORE_ADDR pc) {
  kvt_byte b[4];
  if (target_read_memory(pc, b, 4) != 0)
    return -1;
  uint32_t insn = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
  if (insn >> 28 != 0xe)
    return -1;
  if (record_arch_list_add_reg(regs, kPc) != 0)
    return -1;
  uint32_t rd = (insn >> 12) & 0xf;
  uint32_t rn = (insn >> 16) & 0xf;
  switch ((insn >> 26) & 3) {
  case 0: {
    // Data processing; compares write no register.
    uint32_t opcode = (insn >> 21) & 0xf;
    if ((insn & (1u << 25)) == 0 && (insn & 0x90) == 0x90)
      return -1;
    if ((opcode < 8 || opcode > 11) && record_arch_list_add_reg(regs, static_cast<int>(rd)) != 0)
      return -1;
    if ((insn & (1u << 20)) != 0 && record_arch_list_add_reg(regs, kCpsr) != 0)
      return -1;
    break;
  }
  case 1: {
    if ((insn & (1u << 25)) != 0 || (insn & (1u << 24)) == 0 || (insn & (1u << 21)) != 0)
      return -1;
    if ((insn & (1u << 20)) != 0) {
      if (record_arch_list_add_reg(regs, static_cast<int>(rd)) != 0)
        return -1;
      break;
    }
    ULONGEST base;
    regcache_raw_read_unsigned(regs, static_cast<int>(rn), &base);
    if (rn == kPc)
      base += 8;
    uint32_t imm = insn & 0xfff;
    CORE_ADDR addr = static_cast<CORE_ADDR>((insn & (1u << 23)) != 0 ? base + imm : base - imm);
    if (record_arch_list_add_mem(addr, (insn & (1u << 22)) != 0 ? 1 : 4) != 0)
      return -1;
    break;
  }
  default:
    if (((insn >> 25) & 7) == 5) {
      if ((insn & (1u << 24)) != 0 && record_arch_list_add_reg(regs, kLr) != 0)
        return -1;
    } else if (((insn >> 24) & 0xf) == 0xf) {
      if (record_arch_list_add_reg(regs, 0) != 0)
        return -1;
    } else {
      return -1;
    }
  }
  return record_arch_list_add_end();
}

using namespace noteslayer;

target_ops notes_layer;

// qemu-arm's stub for one program on a free loopback port; ended by its
// pid.  start() is false when qemu-arm is not installed.
struct QemuStub {
  pid_t pid = -1;
  int port = 0;
  static bool installed() {
    const char *path = getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    size_t at = 0;
    while (at <= dirs.size()) {
      size_t end = dirs.find(':', at);
      if (end == std::string::npos)
        end = dirs.size();
      if (access((dirs.substr(at, end - at) + "/qemu-arm").c_str(), X_OK) == 0)
        return true;
      at = end + 1;
    }
    return false;
  }
  static int free_port() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr *>(&a), &n) == 0)
      port = ntohs(a.sin_port);
    close(fd);
    return port;
  }
  // The port in state LISTEN in the kernel's tables, without taking the
  // stub's one connection.
  bool listening() const {
    char key[16];
    snprintf(key, sizeof key, ":%04X ", port);
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
      std::ifstream in(table);
      std::string line;
      while (std::getline(in, line))
        if (line.find(key) != std::string::npos && line.find(" 0A ") != std::string::npos)
          return true;
    }
    return false;
  }
  bool start(const char *elf) {
    if (!installed() || (port = free_port()) == 0)
      return false;
    pid = fork();
    if (pid == 0) {
      std::string p = std::to_string(port);
      execlp("qemu-arm", "qemu-arm", "-g", p.c_str(), elf, static_cast<char *>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 400 && !listening(); i++)
      usleep(50000);
    return pid > 0;
  }
  ~QemuStub() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

class Record : public KvtShell {
protected:
  std::string dir;
  void SetUp() override {
    KvtShell::SetUp();
    char tmpl[] = "/tmp/kvt-record-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    init_notes_layer(&notes_layer);
  }
  void TearDown() override {
    core_oxl = nullptr;
    if (target_is_pushed(&notes_layer))
      unpush_target(&notes_layer);
    run("record stop");
    run("kill");
    run("delete");
    run("delete bookmark");
    run("set record insn-number-max 200000");
    run("set record stop-at-limit on");
    if (target_kvtarch != nullptr)
      set_kvtarch_process_record(target_kvtarch, nullptr);
    take(kvt_stderr);
    std::system(("rm -rf " + dir).c_str());
  }
  // Stopped at "first" with the recording method installed.
  void start() {
    run("file record/record.elf");
    run("target sim");
    run("load");
    run("break first");
    run("run");
    run("delete");
    set_kvtarch_process_record(target_kvtarch, test_record_method);
    take(kvt_stderr);
  }
  // The three words the program stores, as "{0x1, 0x0, 0x0}".
  static std::string words() {
    kvt_byte b[12];
    if (target_read_memory(0x9050, b, 12) != 0)
      return "unreadable";
    std::string r = "{";
    for (int i = 0; i < 3; i++) {
      char buf[16];
      snprintf(buf, sizeof buf, "%s0x%x", i ? ", " : "",
               b[4 * i] | b[4 * i + 1] << 8 | b[4 * i + 2] << 16 | b[4 * i + 3] << 24);
      r += buf;
    }
    return r + "}";
  }
  static std::string pc() { return run("output/x $pc"); }
};

TEST_F(Record, OpeningNeedsAProcessAndAMethod) {
  EXPECT_EQ(run("info record"), "target record is not active.\nMax logged instructions is 200000.\n");
  EXPECT_EQ(run("record"), "error: Process record: the program is not being run.");
  run("file record/record.elf");
  run("target sim");
  run("load");
  run("break first");
  run("run");
  take(kvt_stderr);
  EXPECT_EQ(run("record"),
            "error: Process record: the current architecture doesn't support record function.");
  set_kvtarch_process_record(target_kvtarch, test_record_method);
  EXPECT_EQ(run("record"), "");
  EXPECT_EQ(run("target record"),
            "error: Process record target already running.  Use \"record stop\" to stop record "
            "target first.");
  EXPECT_EQ(run("info record"), "Record mode:\nNo instructions have been logged.\n"
                                "Max logged instructions is 200000.\n");
  EXPECT_EQ(run("record delete"), "Already at end of record list.\n");
  EXPECT_EQ(run("record stop"), "Process record is stopped and all execution logs are deleted.\n");
  EXPECT_EQ(run("record stop"), "Process record is not started.\n");
}

TEST_F(Record, StepsBackAndForth) {
  start();
  ASSERT_EQ(run("record"), "");
  for (int i = 0; i < 5; i++)
    run("stepi");
  EXPECT_EQ(pc(), "0x8024");
  EXPECT_EQ(words(), "{0x1, 0x3, 0x7}");
  EXPECT_EQ(run("info record"), "Record mode:\n"
                                "Lowest recorded instruction number is 1.\n"
                                "Highest recorded instruction number is 5.\n"
                                "Log contains 5 instructions.\n"
                                "Max logged instructions is 200000.\n");

  // One instruction back undoes the last store.
  run("reverse-stepi");
  EXPECT_EQ(pc(), "0x8020");
  EXPECT_EQ(words(), "{0x1, 0x3, 0x0}");
  EXPECT_EQ(run("info record"), "Replay mode:\n"
                                "Lowest recorded instruction number is 1.\n"
                                "Current instruction number is 4.\n"
                                "Highest recorded instruction number is 5.\n"
                                "Log contains 5 instructions.\n"
                                "Max logged instructions is 200000.\n");

  // Back to the start of the log: the no-history stop.
  std::string out = run("reverse-continue");
  EXPECT_NE(out.find("\nNo more reverse-execution history.\n"), std::string::npos) << out;
  EXPECT_EQ(pc(), "0x8010");
  EXPECT_EQ(words(), "{0x0, 0x0, 0x0}");
  EXPECT_EQ(run("print/x $r0"), "$1 = 0x1\n");

  // Forward again through the log, replayed rather than run.
  run("stepi");
  run("stepi");
  EXPECT_EQ(pc(), "0x8018");
  EXPECT_EQ(words(), "{0x1, 0x0, 0x0}");
  EXPECT_EQ(run("print/x $r0"), "$2 = 0x3\n");
  out = run("continue");
  EXPECT_NE(out.find("\nNo more reverse-execution history.\n"), std::string::npos) << out;
  EXPECT_EQ(words(), "{0x1, 0x3, 0x7}");
  EXPECT_EQ(run("info record").rfind("Record mode:\n", 0), 0u);

  // The direction is forward again after each reverse command.
  EXPECT_EQ(run("show exec-direction"), "Forward.\n");
}

TEST_F(Record, GotoAndBookmarks) {
  start();
  run("record");
  for (int i = 0; i < 5; i++)
    run("stepi");

  struct Case {
    const char *command;
    const char *first_line; // of the output, or the error
    const char *words;
  } cases[] = {
      {"record goto", "error: Command requires an argument (insn number to go to).", nullptr},
      {"record goto 9", "error: Target insn '9' not found.", nullptr},
      {"record goto end", "error: Already at insn 'end'.", nullptr},
      {"record goto 2", "Go backward to insn number 2", "{0x1, 0x0, 0x0}"},
      {"record goto 2", "error: Already at insn '2'.", nullptr},
      {"record goto start", "Go backward to insn number 0", "{0x0, 0x0, 0x0}"},
      {"record goto begin", "error: Already at insn 'begin'.", nullptr},
      {"record goto 1+2", "Go forward to insn number 3", "{0x1, 0x3, 0x0}"},
      {"record goto end", "Go forward to insn number 5", "{0x1, 0x3, 0x7}"},
  };
  for (const Case &c : cases) {
    std::string out = run(c.command);
    EXPECT_EQ(out.substr(0, out.find('\n')), c.first_line) << c.command;
    if (c.words != nullptr) {
      EXPECT_EQ(words(), c.words) << c.command;
    }
  }

  run("record goto 3");
  EXPECT_EQ(run("bookmark"), "Saved bookmark 1 at 0x801c\n");
  run("record goto start");
  EXPECT_EQ(run("bookmark"), "Saved bookmark 2 at 0x8010\n");
  EXPECT_EQ(run("info bookmarks"), "Bookmark    Address     Opaque\n"
                                   "   ID                    Data\n"
                                   "   1       0x801c    '3'\n"
                                   "   2       0x8010    '0'\n");
  std::string out = run("goto-bookmark 1");
  EXPECT_EQ(out.substr(0, out.find('\n')), "Go forward to insn number 3");
  EXPECT_EQ(words(), "{0x1, 0x3, 0x0}");
  EXPECT_EQ(run("goto-bookmark '2'").substr(0, 27), "Go backward to insn number ");
  EXPECT_EQ(run("goto-bookmark \"end"), "error: Unbalanced quotes: \"end");
  EXPECT_EQ(run("goto-bookmark 'end'").substr(0, 27), "Go forward to insn number 5");
  EXPECT_EQ(words(), "{0x1, 0x3, 0x7}");
}

TEST_F(Record, ChangesWhileReplayingCutTheLog) {
  start();
  run("record");
  for (int i = 0; i < 5; i++)
    run("stepi");
  run("record goto 2");

  // A write while replaying asks first (answered yes here), drops the log
  // after this point and is itself recorded as an instruction.
  std::string out = run("set var *(int *) 0x9058 = 9");
  EXPECT_NE(out.find("Because KVT is in replay mode, writing to memory will make the execution "
                     "log unusable from this point onward.  Write memory at address 0x9058?"),
            std::string::npos)
      << out;
  EXPECT_EQ(words(), "{0x1, 0x0, 0x9}");
  EXPECT_EQ(run("info record"), "Record mode:\n"
                                "Lowest recorded instruction number is 1.\n"
                                "Highest recorded instruction number is 3.\n"
                                "Log contains 3 instructions.\n"
                                "Max logged instructions is 200000.\n");
  // Undoing the write restores the word.
  run("record goto 2");
  EXPECT_EQ(words(), "{0x1, 0x0, 0x0}");

  // A register change likewise; "record delete" cuts without changing.
  run("record goto 1");
  out = run("set var $r1 = 5");
  EXPECT_NE(out.find("Change register r1?"), std::string::npos) << out;
  EXPECT_EQ(run("info record").find("Log contains 2 instructions.\n") != std::string::npos, true);
  run("record goto start");
  EXPECT_EQ(run("record delete"), "");
  EXPECT_EQ(run("info record"), "Record mode:\nNo instructions have been logged.\n"
                                "Max logged instructions is 200000.\n");
}

TEST_F(Record, TheLimit) {
  start();
  run("record");
  run("set record insn-number-max 3");
  for (int i = 0; i < 3; i++)
    run("stepi");
  // The fourth asks (answered yes), turning stop-at-limit off for good;
  // the oldest instruction goes.
  std::string out = run("stepi");
  EXPECT_NE(out.find("Do you want to auto delete previous execution log entries when "
                     "record/replay buffer becomes full (record stop-at-limit)?"),
            std::string::npos)
      << out;
  EXPECT_EQ(run("show record stop-at-limit"),
            "Whether record/replay stops when record/replay buffer becomes full is off.\n");
  EXPECT_EQ(run("info record"), "Record mode:\n"
                                "Lowest recorded instruction number is 2.\n"
                                "Highest recorded instruction number is 4.\n"
                                "Log contains 3 instructions.\n"
                                "Max logged instructions is 3.\n");
  // The dropped instruction can no longer be undone.
  run("reverse-continue");
  EXPECT_EQ(words(), "{0x1, 0x0, 0x0}");
  run("record goto end");
  // Lowering the limit drops the oldest at once.
  run("set record insn-number-max 1");
  EXPECT_EQ(run("info record"), "Record mode:\n"
                                "Lowest recorded instruction number is 4.\n"
                                "Highest recorded instruction number is 4.\n"
                                "Log contains 1 instructions.\n"
                                "Max logged instructions is 1.\n");
}

TEST_F(Record, UnknownInstructionStopsRecording) {
  start();
  run("record");
  run("break done");
  // continue records instruction by instruction up to the breakpoint.
  std::string out = run("continue");
  EXPECT_NE(out.find(", 0x00008028 in done ()"), std::string::npos) << out;
  // The five stores and adds, the call and the leaf's three.
  EXPECT_EQ(run("info record").find("Log contains 9 instructions.\n") != std::string::npos, true);
  run("delete");
  // The method gives up on nothing here: the swi saves r0 and the run
  // ends, which pops the layer.
  out = run("continue");
  EXPECT_NE(out.find("exited normally"), std::string::npos) << out;
  EXPECT_EQ(run("info record").rfind("target record is not active.\n", 0), 0u);
}

TEST_F(Record, SaveAndRestore) {
  start();
  run("record");
  EXPECT_EQ(run("record save " + dir + "/x"),
            "error: Can't create a corefile");
  EXPECT_NE(access((dir + "/x").c_str(), F_OK), 0);
  run("stepi");
  push_target(&notes_layer);
  std::string path = dir + "/rec";
  EXPECT_EQ(run("record save " + path), "Saved core file " + path + " with execution log.\n");
  // Saving leaves the program where it was.
  EXPECT_EQ(pc(), "0x8014");
  EXPECT_EQ(words(), "{0x1, 0x0, 0x0}");

  std::vector<kvt_byte> section;
  {
    std::unique_ptr<oxl, closer> core(oxl_openr(xstrdup(path.c_str()), nullptr));
    ASSERT_NE(core, nullptr);
    ASSERT_TRUE(oxl_check_format(core.get(), oxl_core)) << oxl_errmsg(oxl_get_error());
    oxl_section *s = oxl_get_section_by_name(core.get(), "null0");
    ASSERT_NE(s, nullptr);
    section.resize(s->size);
    ASSERT_TRUE(oxl_get_section_contents(core.get(), s, section.data(), 0, s->size));
    // The core image shows the state before the log: words[0] still 0.
    bool found_data = false;
    for (oxl_section *l = core->sections; l != nullptr; l = l->next)
      if (strncmp(l->name, "load", 4) == 0 && l->vma == 0x9050 && l->size >= 4) {
        kvt_byte w[4];
        ASSERT_TRUE(oxl_get_section_contents(core.get(), l, w, 0, 4));
        EXPECT_EQ(w[0], 0);
        found_data = true;
      }
    EXPECT_TRUE(found_data);
  }
  // One instruction that changed the pc and one word: 39 bytes, the
  // values those after the instruction.
  const std::vector<kvt_byte> expected = {
      0x20, 0x09, 0x10, 0x16,                                                    // magic
      1,    0,    0,    0,    15,   0x14, 0x80, 0, 0,                            // pc
      2,    0,    0,    0,    4,    0,    0,    0, 0, 0, 0, 0x90, 0x50, 1, 0, 0, 0, // words[0]
      0,    0,    0,    0,    0,    0,    0,    0, 1};                         // end 1
  EXPECT_EQ(section, expected);

  // Restore: back at the start with a fresh layer, the saved log replays
  // the store again.
  run("reverse-stepi");
  run("record stop");
  EXPECT_EQ(words(), "{0x0, 0x0, 0x0}");
  run("record");
  {
    std::unique_ptr<oxl, closer> core(oxl_openr(xstrdup(path.c_str()), nullptr));
    ASSERT_TRUE(oxl_check_format(core.get(), oxl_core));
    std::string out = error_of([&] { record_restore(core.get(), path.c_str()); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(take(kvt_stdout).rfind("Restored records from core file " + path + ".\n", 0), 0u);
  }
  EXPECT_EQ(record_log_insn_num(), 1);
  run("record goto end");
  EXPECT_EQ(words(), "{0x1, 0x0, 0x0}");
  EXPECT_EQ(pc(), "0x8014");
  EXPECT_EQ(run("record restore " + path), "error: KVT can't read core files on this machine.");
}

// The record-core variant replays a saved log over the core file it was
// saved in.  The debugger cannot open core files, so the test stands in
// for the core-file target: a process without execution giving the
// registers the program had where the log starts and the memory of the
// file's sections, with the file as the open core file.
struct CoreStandIn : arm_test::ArmTarget {
  target_section *start = nullptr, *end = nullptr;
  CoreStandIn() : ArmTarget(target_kvtarch) {
    ops.to_shortname = "core";
    ops.to_has_execution = return_zero_ops;
    read_memory = [this](CORE_ADDR addr, unsigned char *buf, int len) {
      return section_table_xfer_memory_partial(buf, nullptr, addr, len, start, end, nullptr) ==
             len;
    };
  }
  ~CoreStandIn() {
    core_oxl = nullptr;
    xfree(start);
  }
  // The registers the core file would give: the current ones.
  void capture() {
    regcache *cache = get_current_regcache();
    for (int r = 0; r < kvtarch_num_regs(get_regcache_arch(cache)) && r < ARM_NUM_REGS; r++)
      regcache_raw_collect(cache, r, regs[r]);
  }
  void open(oxl *core) {
    build_section_table(core, &start, &end);
    core_oxl = core;
    install();
  }
};

TEST_F(Record, CoreVariantReplaysTheSavedLog) {
  start();
  run("record");
  for (int i = 0; i < 5; i++)
    run("stepi");
  push_target(&notes_layer);
  std::string path = dir + "/rec";
  ASSERT_EQ(run("record save " + path), "Saved core file " + path + " with execution log.\n");
  unpush_target(&notes_layer);
  // The core image holds the state where the log starts.
  run("record goto start");
  CoreStandIn core;
  core.capture();
  run("record stop");
  run("kill");
  std::unique_ptr<oxl, closer> file(oxl_openr(xstrdup(path.c_str()), nullptr));
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(oxl_check_format(file.get(), oxl_core));
  core.open(file.get());
  EXPECT_EQ(words(), "{0x0, 0x0, 0x0}");

  // Opening reads the log; the variant replays from its start.
  std::string out = run("target record");
  EXPECT_EQ(out.rfind("Restored records from core file " + path + ".\n", 0), 0u) << out;
  EXPECT_EQ(run("info record"), "Replay mode:\n"
                                "Lowest recorded instruction number is 1.\n"
                                "Current instruction number is 0.\n"
                                "Highest recorded instruction number is 5.\n"
                                "Log contains 5 instructions.\n"
                                "Max logged instructions is 200000.\n");
  EXPECT_EQ(pc(), "0x8010");

  // Forward and back: registers in the layer's copy, memory in copies of
  // the core's sections.
  run("stepi");
  run("stepi");
  EXPECT_EQ(pc(), "0x8018");
  EXPECT_EQ(words(), "{0x1, 0x0, 0x0}");
  EXPECT_EQ(run("output/x $r0"), "0x3");
  run("record goto end");
  EXPECT_EQ(words(), "{0x1, 0x3, 0x7}");
  EXPECT_EQ(pc(), "0x8024");
  out = run("stepi");
  EXPECT_NE(out.find("No more reverse-execution history.\n"), std::string::npos) << out;
  run("reverse-stepi");
  EXPECT_EQ(words(), "{0x1, 0x3, 0x0}");
  // The section beneath is untouched: the core stand-in still reads 0.
  kvt_byte w[4] = {1, 1, 1, 1};
  ASSERT_TRUE(core.read_memory(0x9050, w, 4));
  EXPECT_EQ(w[0], 0);

  // A breakpoint stops replay; it is never written into the file's memory.
  run("break *0x8018");
  run("record goto start");
  out = run("continue");
  EXPECT_NE(out.find("Breakpoint "), std::string::npos) << out;
  EXPECT_EQ(pc(), "0x8018");
  run("delete");

  // The user cannot change what a core file holds.
  EXPECT_EQ(run("set var *(int *)0x9050 = 5"),
            "error: You can't do that without a process to debug.");
  EXPECT_EQ(run("set var $r0 = 5"), "error: You can't do that without a process to debug.");
  EXPECT_EQ(words(), "{0x1, 0x0, 0x0}");

  // kill takes only the variant away; the core stays.
  run("kill");
  EXPECT_EQ(run("info record"),
            "target record is not active.\nMax logged instructions is 200000.\n");
  EXPECT_TRUE(target_is_pushed(&core.ops));
}

// Run control's reverse finish over the log: back out of the leaf to its
// call; forward again with stepi into it.
TEST_F(Record, ReverseFinishReturnsToTheCall) {
  start();
  // r3 as the program left it before the leaf (the simulator keeps it from
  // earlier runs).
  std::string r3 = run("output/x $r3");
  run("record");
  // The second instruction of leaf.
  run("break *0x803c");
  std::string out = run("continue");
  EXPECT_NE(out.find("0x0000803c in leaf ()"), std::string::npos) << out;
  EXPECT_EQ(run("output/x $r3"), "0x9");
  run("delete");
  out = run("reverse-finish");
  EXPECT_EQ(pc(), "0x8024");
  EXPECT_EQ(run("output/x $r3"), r3);
  EXPECT_EQ(words(), "{0x1, 0x3, 0x7}");
  run("stepi");
  EXPECT_EQ(pc(), "0x8038");
  run("stepi");
  EXPECT_EQ(run("output/x $r3"), "0x9");
  EXPECT_EQ(run("output/x $lr"), "0x8028");
}

// The same layer over a remote target: qemu-arm's stub steps the program
// while recording; replay changes its registers and memory by packets.
TEST_F(Record, OverTheQemuStub) {
  QemuStub stub;
  if (!stub.start("record/record.elf"))
    GTEST_SKIP() << "qemu-arm is not installed";
  run("file record/record.elf");
  run("target remote :" + std::to_string(stub.port));
  run("break first");
  run("continue");
  run("delete");
  take(kvt_stderr);
  ASSERT_EQ(pc(), "0x8010");
  set_kvtarch_process_record(target_kvtarch, test_record_method);
  ASSERT_EQ(run("record"), "");
  for (int i = 0; i < 3; i++)
    run("stepi");
  EXPECT_EQ(pc(), "0x801c");
  EXPECT_EQ(words(), "{0x1, 0x3, 0x0}");
  run("reverse-stepi");
  EXPECT_EQ(pc(), "0x8018");
  EXPECT_EQ(words(), "{0x1, 0x0, 0x0}");
  std::string out = run("reverse-continue");
  EXPECT_NE(out.find("\nNo more reverse-execution history.\n"), std::string::npos) << out;
  EXPECT_EQ(words(), "{0x0, 0x0, 0x0}");
  EXPECT_EQ(pc(), "0x8010");
  run("record goto end");
  EXPECT_EQ(words(), "{0x1, 0x3, 0x0}");
  EXPECT_EQ(pc(), "0x801c");
  EXPECT_EQ(run("record stop"), "Process record is stopped and all execution logs are deleted.\n");
}

TEST_F(Record, TheLogReaderChecksItsInput) {
  start();
  kvtarch *arch = target_kvtarch;
  struct Case {
    std::vector<kvt_byte> bytes;
    const char *error;
    int insns;
  } cases[] = {
      {{0x20, 0x09, 0x10, 0x16}, "", 0},
      {{0x20, 0x09, 0x10, 0x17}, "error: Version mis-match or file format error in core file f.", 0},
      {{0x20, 0x09, 0x10}, "error: Version mis-match or file format error in core file f.", 0},
      {{0x20, 0x09, 0x10, 0x16, 3}, "error: Bad entry type in core file f.", 0},
      {{0x20, 0x09, 0x10, 0x16, 0, 0, 0, 0, 0, 0, 0, 0, 7}, "", 1},
      // An end entry cut short.
      {{0x20, 0x09, 0x10, 0x16, 0, 0, 0, 0, 0, 0, 0, 0},
       "error: Version mis-match or file format error in core file f.", 0},
      // A register the architecture does not have.
      {{0x20, 0x09, 0x10, 0x16, 1, 0, 0, 1, 0, 1, 2, 3, 4},
       "error: Version mis-match or file format error in core file f.", 0},
      // A register whose contents run past the section.
      {{0x20, 0x09, 0x10, 0x16, 1, 0, 0, 0, 15, 1, 2, 3},
       "error: Version mis-match or file format error in core file f.", 0},
      // Memory longer than the rest of the section.
      {{0x20, 0x09, 0x10, 0x16, 2, 0x7f, 0xff, 0xff, 0xff, 0, 0, 0, 0, 0, 0, 0x80, 0x40, 1},
       "error: Version mis-match or file format error in core file f.", 0},
      {{0x20, 0x09, 0x10, 0x16, 2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0x80, 0x40, 9, 0, 0, 0, 0, 0,
        0, 0, 0, 2},
       "", 1},
  };
  for (const Case &c : cases) {
    std::string err =
        error_of([&] { record_read_log(c.bytes.data(), c.bytes.size(), arch, "f"); });
    EXPECT_EQ(err, c.error);
    EXPECT_EQ(record_log_insn_num(), c.insns);
    record_list_release_all();
  }
}

} // namespace
