// Call-frame information: the FDE tables of hand-built sections and of the
// test programs, and the unwinder running their CFA programs over the fake
// target of the frame tests.
#include "../kvt/frame_fixture.h"

#include "kvt/complaints.h"
#include "kvt/dwarf/dwarf2-frame.h"
#include "kvt/dwarf/dwarf2loc.h"
#include "kvt/frame/stack.h"
#include "kvt/target/dcache.h"
#include "loc_symbols.h"
#include "oxl/oxl.h"

#include <map>
#include <set>
#include <stdexcept>

// The object-file records' own header clashes with the frame tests'
// interim section record; these are all the test needs of it.
objfile *allocate_objfile(oxl *abfd, int flags);
void free_objfile(objfile *objfile);

using namespace frametest;

namespace {

struct loaded {
  objfile *objf = nullptr;
  explicit loaded(const char *path) {
    // The object file owns the name, as the symbol loader hands it over.
    oxl *abfd = oxl_openr(xstrdup(path), nullptr);
    // The test fails here, with the reason, rather than on a null record.
    if (abfd == nullptr)
      throw std::runtime_error(std::string(path) + ": " + oxl_errmsg(oxl_get_error()));
    EXPECT_TRUE(oxl_check_format(abfd, oxl_object)) << path;
    objf = allocate_objfile(abfd, 0);
  }
  ~loaded() {
    if (objf != nullptr)
      free_objfile(objf);
  }
  struct entry {
    CORE_ADDR start, range;
    int eh;
    bool operator==(const entry &o) const {
      return start == o.start && range == o.range && eh == o.eh;
    }
  };
  std::vector<entry> table() {
    std::vector<entry> t;
    int n = dwarf2_frame_fde_count(objf);
    for (int i = 0; i < n; i++) {
      entry e;
      dwarf2_frame_fde_range(objf, i, &e.start, &e.range, &e.eh);
      t.push_back(e);
    }
    return t;
  }
};

std::ostream &operator<<(std::ostream &os, const loaded::entry &e) {
  return os << std::hex << "{0x" << e.start << ", 0x" << e.range << ", " << e.eh << "}";
}

// Complaints printed while F runs.
template <typename F> std::string complaints_of(F &&f) {
  start_shell();
  run("set complaints 100");
  clear_complaints(&symfile_complaints, 1, 0);
  take(kvt_stderr);
  f();
  std::string text = take(kvt_stderr);
  run("set complaints 0");
  return text;
}

TEST(CfiReader, HandBuiltSections) {
  start_shell();
  {
    loaded f("cfi/cfi-frames.o");
    std::vector<loaded::entry> t;
    std::string c = complaints_of([&] { t = f.table(); });
    EXPECT_EQ(c, "");
    // Zero range gone, the zero-address entry that overlaps the code gone,
    // the .debug_frame entry kept where both sections start a function,
    // the FDE before its CIE and the 64-bit one read.
    std::vector<loaded::entry> want = {{0, 0x100, 0},     {0x8000, 0x40, 0}, {0x8040, 0x40, 0},
                                       {0x8080, 0x20, 0}, {0x80a0, 0x10, 1}, {0x80c0, 0x10, 0},
                                       {0x80e0, 0x10, 0}};
    EXPECT_EQ(t, want);
    // Lookups: inside, at the ends, below everything.
    struct {
      CORE_ADDR pc, start;
    } cases[] = {{0x8000, 0x8000}, {0x803f, 0x8000}, {0x8040, 0x8040}, {0x809f, 0x8080},
                 {0x80a4, 0x80a0}, {0x80b0, 0},      {0x80ef, 0x80e0}, {0x80f0, 0}, {0x50, 0}};
    for (auto &k : cases) {
      CORE_ADDR pc = k.pc, offset = 99;
      bool found = dwarf2_frame_find_fde(&pc, &offset) != nullptr;
      EXPECT_EQ(found, k.start != 0 || k.pc == 0x50) << std::hex << k.pc;
      if (found) {
        EXPECT_EQ(pc, k.start ? k.start : 0) << std::hex << k.pc;
        EXPECT_EQ(offset, 0u);
      }
    }
  }
  struct {
    const char *file;
    std::vector<loaded::entry> table;
    const char *complaints;
  } cases[] = {
      {"cfi/cfi-v2.o", {}, "During symbol reading...Corrupt data in cfi/cfi-v2.o:.debug_frame..."},
      {"cfi/cfi-align4.o",
       {{0x8000, 0x10, 0}},
       "During symbol reading...Corrupt data in cfi/cfi-align4.o:.debug_frame; align 4 "
       "workaround apparently succeeded..."},
      {"cfi/cfi-align8.o",
       {{0x8000, 0x10, 0}},
       "During symbol reading...Corrupt data in cfi/cfi-align8.o:.debug_frame; align 8 "
       "workaround apparently succeeded..."},
  };
  for (auto &k : cases) {
    loaded f(k.file);
    std::vector<loaded::entry> t;
    EXPECT_EQ(complaints_of([&] { t = f.table(); }), k.complaints) << k.file;
    EXPECT_EQ(t, k.table) << k.file;
  }
}

// Every FDE of a test program starts a function of its symbol table, and
// every function of its own source has one.
TEST(CfiReader, ProgramsMatchTheirFunctions) {
  start_shell();
  struct {
    const char *path;
    std::vector<std::string> own;
  } programs[] = {
      {"elf/frames-arm4t.elf", {"leaf", "level3", "level2", "level1", "main"}},
      {"elf/frames-thumb4t.elf", {"leaf", "level3", "level2", "level1", "main"}},
      {"elf/frames-arm4t-O2.elf", {"leaf", "level3", "level2", "level1", "main"}},
      {"elf/ops-thumb4t-O2.elf", {"main"}},
      {"elf/cxx-arm4t.elf", {"main"}},
  };
  for (auto &prog : programs) {
    loaded f(prog.path);
    ASSERT_NE(f.objf, nullptr);
    std::vector<loaded::entry> t = f.table();
    oxl *abfd = oxl_openr(prog.path, nullptr);
    ASSERT_TRUE(oxl_check_format(abfd, oxl_object));
    long size = oxl_get_symtab_upper_bound(abfd);
    std::vector<oxl_symbol *> syms(size / sizeof(oxl_symbol *) + 1);
    long n = oxl_canonicalize_symtab(abfd, syms.data());
    std::map<CORE_ADDR, std::string> functions;
    for (long i = 0; i < n; i++)
      if ((syms[i]->flags & SYM_FUNCTION) != 0)
        functions[(syms[i]->value + syms[i]->section->vma) & ~CORE_ADDR(1)] = syms[i]->name;
    std::set<std::string> covered;
    for (auto &e : t) {
      auto it = functions.find(e.start & ~CORE_ADDR(1));
      EXPECT_TRUE(it != functions.end()) << prog.path << " " << e;
      if (it != functions.end())
        covered.insert(it->second);
    }
    for (const std::string &name : prog.own)
      EXPECT_TRUE(covered.count(name)) << prog.path << " " << name;
    oxl_close(abfd);
  }
}

// ---- The unwinder over the fake target ----

class CfiUnwind : public ::testing::Test {
protected:
  kvtarch *arch = make_test_arch(nullptr, false);
  FakeProgram program{arch};
  loaded cfi{"cfi/cfi-frames.o"};
  void SetUp() override {
    // Before the family's own unwinders and whatever earlier tests put
    // in front of them.
    static std::vector<kvtarch *> done;
    if (std::find(done.begin(), done.end(), arch) == done.end()) {
      frame_unwind_prepend_unwinder(arch, &dwarf2_signal_frame_unwind);
      frame_unwind_prepend_unwinder(arch, &dwarf2_frame_unwind);
      done.push_back(arch);
    }
    program.add_function("leaf", 0x8000, 0x40);
    program.add_function("mid", 0x8040, 0x40);
    program.add_function("outer", 0x8080, 0x20);
    program.add_function("sig", 0x80a0, 0x20);
    program.install();
  }
  // leaf at PC with r11 = F, called from mid at 0x8050, called from outer.
  void leaf_stack(CORE_ADDR pc, CORE_ADDR sp) {
    const CORE_ADDR f = 0x1800;
    program.set_reg(11, f);
    program.set_reg(13, sp);
    program.set_reg(PC, pc);
    program.set_reg(4, 0x4444);
    program.put_word(f, 0xf00);      // mid's r11
    program.put_word(f + 4, 0x8050); // return into mid
    // mid's frame: CFA f + 8 + 16; lr at CFA-4, r4 at CFA-12.
    program.put_word(f + 8 + 16 - 4, 0x8090);
    program.put_word(f + 8 + 16 - 12, 0x1234);
    target_dcache_invalidate();
  }
};

TEST_F(CfiUnwind, ChainThroughTheRules) {
  leaf_stack(0x8010, 0x1800);
  EXPECT_EQ(run("bt"), "#0  0x00008010 in leaf ()\n#1  0x00008050 in mid ()\n"
                       "#2  0x00008090 in outer ()\n");
  frame_record *f0 = get_current_frame();
  frame_record *f1 = get_prev_frame(f0);
  frame_record *f2 = get_prev_frame(f1);
  EXPECT_EQ(get_frame_id(f0).stack_addr, 0x1808u);
  EXPECT_EQ(get_frame_sp(f1), 0x1808u);
  EXPECT_EQ(get_frame_register_unsigned(f1, 11), 0xf00u);
  EXPECT_EQ(get_frame_register_unsigned(f1, 4), 0x4444u) << "not saved by leaf";
  EXPECT_EQ(get_frame_register_unsigned(f2, 4), 0x1234u);
  EXPECT_EQ(get_frame_sp(f2), 0x1808u + 16);
  EXPECT_EQ(dwarf2_frame_cfa(f1), 0x1808u + 16);
  EXPECT_EQ(get_prev_frame(f2), nullptr) << "return address undefined";

  // The first instruction: nothing pushed yet, the caller is in lr.
  program.set_reg(LR, 0x8050);
  leaf_stack(0x8000, 0x1808);
  f1 = get_prev_frame(get_current_frame());
  EXPECT_EQ(get_frame_pc(f1), 0x8050u);
  EXPECT_EQ(get_frame_sp(f1), 0x1808u);
  EXPECT_EQ(get_frame_register_unsigned(f1, 11), 0x1800u);

  // In the epilogue the remembered row is set aside, and taken back after.
  leaf_stack(0x8020, 0x1808);
  f1 = get_prev_frame(get_current_frame());
  EXPECT_EQ(get_frame_pc(f1), 0x8050u);
  EXPECT_EQ(get_frame_sp(f1), 0x1808u);
  leaf_stack(0x8024, 0x1700);
  f1 = get_prev_frame(get_current_frame());
  EXPECT_EQ(get_frame_pc(f1), 0x8050u);
  EXPECT_EQ(get_frame_sp(f1), 0x1808u);
}

TEST_F(CfiUnwind, SignalFramesAndTheCfaQuery) {
  program.set_reg(SP, 0x1900);
  program.set_reg(PC, 0x80a4);
  program.put_word(0x1900 - 4, 0x8050);
  frame_record *f0 = get_current_frame();
  EXPECT_EQ(get_frame_type(f0), SIGTRAMP_FRAME);
  EXPECT_EQ(get_frame_pc(get_prev_frame(f0)), 0x8050u);
  kvt_exception e = kvt_catch(uiout, mask_all, [&] { dwarf2_frame_cfa(f0); });
  EXPECT_STREQ(e.message, "can't compute CFA for this frame");
}

} // namespace

namespace {

// RealView's CFA offsets: a version-1 CIE is factored and reversed, a
// version-3 one reversed unless its augmentation is "armcc+".  Each FDE
// says CFA = r13 + 8 under a data alignment of -4, lr at CFA - 4.
TEST_F(CfiUnwind, RealViewQuirks) {
  // These FDEs instead of the fixture's.
  free_objfile(cfi.objf);
  cfi.objf = nullptr;
  loaded rv("cfi/cfi-realview.o");
  struct {
    const char *producer;
    CORE_ADDR pc, cfa;
  } cases[] = {
      {"ARM C/C++ Compiler, RVCT3.1", 0x8004, 0x1800 + 32},
      {"ARM C/C++ Compiler, RVCT3.1", 0x8044, 0x1800 + 8},
      {"ARM C/C++ Compiler, RVCT3.1", 0x8084, 0x1800 - 8},
      {"clang version 16", 0x8004, 0x1800 + 8},
      {"clang version 16", 0x8084, 0x1800 + 8},
  };
  for (auto &c : cases) {
    objfile *unit_file = loctest::bare_objfile(arch, "rv.elf");
    loctest::make_unit(unit_file, 0x8000, 0x80c0, nullptr, nullptr, nullptr, c.producer);
    program.set_reg(SP, 0x1800);
    program.set_reg(PC, c.pc);
    program.put_word(c.cfa - 4, 0x8050);
    // Written behind the target's back: what it cached of the stack goes.
    target_dcache_invalidate();
    frame_record *f1 = get_prev_frame(get_current_frame());
    ASSERT_NE(f1, nullptr);
    EXPECT_EQ(get_frame_sp(f1), c.cfa) << c.producer << " " << std::hex << c.pc;
    EXPECT_EQ(get_frame_pc(f1), 0x8050u) << c.producer << " " << std::hex << c.pc;
    free_objfile(unit_file);
    registers_changed();
  }
}

} // namespace
