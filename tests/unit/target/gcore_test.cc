// The core-file writer over the simulator, with a test-only layer that
// gives the notes no layer of the debugger builds; the file is read back
// through the object-file library's ELF core reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "kvt/target/gcore.h"
#include "kvt/target/target.h"
#include "oxl/oxl.h"
#include "tests/unit/kvt/kvt_shell.h"
#include "tests/unit/target/notes_layer.h"

namespace {

using namespace noteslayer;

target_ops notes_layer;

class Gcore : public KvtShell {
protected:
  std::string dir;
  void SetUp() override {
    KvtShell::SetUp();
    char tmpl[] = "/tmp/kvt-gcore-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    init_notes_layer(&notes_layer);
  }
  void TearDown() override {
    if (target_is_pushed(&notes_layer))
      unpush_target(&notes_layer);
    run("kill");
    std::system(("rm -rf " + dir).c_str());
  }
  // "gcore" with the notes layer pushed, and the core file opened again;
  // null (the test failed) where it cannot be read as a core file.
  std::unique_ptr<oxl, closer> saved_core() {
    push_target(&notes_layer);
    std::string path = dir + "/core";
    EXPECT_EQ(run("gcore " + path), "Saved corefile " + path + "\n");
    unpush_target(&notes_layer);
    std::unique_ptr<oxl, closer> core(oxl_openr(xstrdup(path.c_str()), nullptr));
    if (core != nullptr && !oxl_check_format(core.get(), oxl_core)) {
      ADD_FAILURE() << oxl_errmsg(oxl_get_error());
      core.reset();
    }
    return core;
  }
  void start(const char *elf) {
    run(std::string("file ") + elf);
    run("target sim");
    run("load");
    run("break main");
    run("run");
    take(kvt_stderr);
  }
};

TEST_F(Gcore, NeedsAProcessAndNotes) {
  run("file elf/periph-arm4t.elf");
  EXPECT_EQ(run("gcore " + dir + "/none"), "error: You can't do that without a process to debug.");
  start("elf/periph-arm4t.elf");
  // No layer of the debugger builds notes: the file goes again.
  EXPECT_EQ(run("gcore " + dir + "/core"), "error: Can't create a corefile");
  EXPECT_NE(access((dir + "/core").c_str(), F_OK), 0);
  EXPECT_EQ(run("help gcore").rfind("Save a core file with the current state of the debugged process.", 0), 0u);
}

TEST_F(Gcore, WritesNotesAndMemory) {
  // Stopped in bump, called from main: the stack spans two frames.
  run("file elf/quiet-arm4t.elf");
  run("target sim");
  run("load");
  run("break bump");
  run("run");
  run("set var global = 0x5a5a");
  take(kvt_stderr);
  unsigned sp = std::stoul(run("print/x $sp").substr(5), nullptr, 16);
  std::unique_ptr<oxl, closer> core = saved_core();
  ASSERT_NE(core, nullptr);

  std::vector<std::string> seen;
  for (oxl_section *s = core->sections; s != nullptr; s = s->next) {
    std::string name = s->name;
    char where[64];
    snprintf(where, sizeof where, " %x%s", static_cast<unsigned>(s->vma),
             (s->flags & SEC_HAS_CONTENTS) != 0 ? "" : " empty");
    if (name.rfind("note0", 0) == 0) {
      seen.push_back("note0");
      ASSERT_EQ(s->size, sizeof kNotes);
      std::vector<unsigned char> buf(s->size);
      ASSERT_TRUE(oxl_get_section_contents(core.get(), s, buf.data(), 0, s->size));
      EXPECT_EQ(memcmp(buf.data(), kNotes, sizeof kNotes), 0);
      continue;
    }
    if (name.rfind("load", 0) != 0)
      continue;
    if (s->vma >= 0x100000) {
      // The stack: from bump's sp to main's frame, as the simulator has it.
      seen.push_back("stack");
      EXPECT_EQ(s->vma, sp);
      EXPECT_EQ(s->vma + s->size, 0x1ffff0u);
      std::vector<unsigned char> buf(s->size);
      ASSERT_TRUE(oxl_get_section_contents(core.get(), s, buf.data(), 0, s->size));
      std::vector<unsigned char> live(s->size);
      ASSERT_EQ(target_read_memory(s->vma, live.data(), static_cast<int>(s->size)), 0);
      EXPECT_EQ(buf, live);
      continue;
    }
    seen.push_back("load" + std::string(where));
    if (s->vma == 0xa000) {
      // .data as the program has it now, not as the file has it.
      std::vector<unsigned char> buf(s->size);
      ASSERT_TRUE(oxl_get_section_contents(core.get(), s, buf.data(), 0, s->size));
      EXPECT_EQ(buf[0], 0x5a);
      EXPECT_EQ(buf[1], 0x5a);
    }
  }
  // Read-only regions backed by the executable (.text, .rodata,
  // .ARM.exidx) are written without contents; no heap without sbrk.
  EXPECT_EQ(seen, (std::vector<std::string>{"note0", "load 8000 empty", "load 9000 empty",
                                            "load 9014 empty", "load a000", "load a008",
                                            "stack"}));
}

// The heap: from the end of the program's data to what its sbrk (0)
// answers, called in the program; an answer of 0 or 0xffffffff (sbrk's
// failure) gives no heap.
TEST_F(Gcore, HeapEndsWhereSbrkSays) {
  struct Case {
    const char *top;
    bool heap;
  } cases[] = {{"0x20000", true}, {"0xffffffff", false}, {"0", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.top);
    start("gcore/heap.elf");
    run(std::string("set var heap_top = ") + c.top);
    std::unique_ptr<oxl, closer> core = saved_core();
    ASSERT_NE(core, nullptr);
    bool heap = false;
    for (oxl_section *sec = core->sections; sec != nullptr; sec = sec->next)
      if (strncmp(sec->name, "load", 4) == 0 && sec->vma == 0x9034) {
        heap = true;
        EXPECT_EQ(sec->vma + sec->size, 0x20000u);
        EXPECT_NE(sec->flags & SEC_HAS_CONTENTS, 0u);
      }
    EXPECT_EQ(heap, c.heap);
    // The call left the program where it was.
    EXPECT_EQ(run("output/x $pc"), "0x8004");
    run("kill");
  }
}

} // namespace
