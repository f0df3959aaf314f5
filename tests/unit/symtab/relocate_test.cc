// Moving a loaded symbol file, as when the target says where the program
// really is: every address the debugger shows from the file (minimal,
// partial and full symbols, lines, blocks, the entry point, the section
// table, breakpoints, a separate debug file's symbols) moves by its
// section's delta, and moving back restores every answer.
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "kvt/symtab/objfiles.h"
#include "kvt/target/progspace.h"
#include "tests/unit/kvt/kvt_shell.h"

namespace {

constexpr CORE_ADDR kDelta = 0x100000;

// TEXT with every address of the program (0x8000 and above) moved by DELTA.
std::string shifted(const std::string &text, CORE_ADDR delta) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (text.compare(i, 2, "0x") != 0 || i + 2 >= text.size() || !isxdigit(text[i + 2])) {
      out += text[i++];
      continue;
    }
    size_t end = i + 2;
    while (end < text.size() && isxdigit(static_cast<unsigned char>(text[end])))
      end++;
    unsigned long long v = std::stoull(text.substr(i + 2, end - i - 2), nullptr, 16);
    if (v >= 0x8000)
      v += delta;
    // Zero-padded columns keep their width.
    char buf[32];
    snprintf(buf, sizeof buf, "0x%0*llx", static_cast<int>(end - i - 2), v);
    out += buf;
    i = end;
  }
  return out;
}

class ObjfileRelocation : public KvtShell {
protected:
  void TearDown() override {
    run("delete");
    run("file");
  }
  // Moves the main symbol file's every section by DELTA from where it is.
  static void move_by(CORE_ADDR delta) {
    objfile *o = symfile_objfile;
    ASSERT_NE(o, nullptr);
    std::vector<CORE_ADDR> offs(o->section_offsets, o->section_offsets + o->num_sections);
    for (CORE_ADDR &a : offs)
      a += delta;
    objfile_relocate(o, offs.data());
  }
  // The answers that depend on where the file is.
  static std::string answers(void) {
    std::string r;
    for (const char *cmd :
         {"info symbol factorial", "info address factorial", "info address sum_table",
          "info line factorial", "info line sample.c:32", "output &global_counter",
          "output &file_static", "output &bss_buffer", "output main", "info symbol &table[3]",
          "info breakpoints", "output (void (*)()) _start"})
      r += std::string(cmd) + ": " + run(cmd) + "\n";
    // Breakpoints are made anew in some cases: their numbers differ.
    for (size_t at = r.find("\n"); at != std::string::npos; at = r.find("\n", at + 1))
      while (at + 1 < r.size() && isdigit(static_cast<unsigned char>(r[at + 1])))
        r.erase(at + 1, 1);
    CORE_ADDR entry = 0;
    char buf[64];
    snprintf(buf, sizeof buf, "entry 0x%" PRIx64 "\n",
             static_cast<uint64_t>(entry_point_address_query(&entry) ? entry : 0));
    return r + buf;
  }
};

// Partial symbols not yet expanded, and a unit already expanded: both
// must answer at the new addresses, and moving back undoes it.
TEST_F(ObjfileRelocation, EveryAddressMovesAndMovingBackRestores) {
  for (bool expand_first : {false, true}) {
    SCOPED_TRACE(expand_first ? "expanded before" : "partial symbols only");
    run("file elf/sample-arm4t.elf");
    run("break sum_table");
    // Expanding now records the unit's lines and blocks at the old place.
    std::string before = answers();
    if (!expand_first) {
      run("file elf/sample-arm4t.elf");
      run("delete");
      run("break sum_table");
    }
    ASSERT_NE(before.find("factorial in section .text"), std::string::npos) << before;
    move_by(kDelta);
    std::string after = answers();
    EXPECT_EQ(after, shifted(before, kDelta));
    // Nothing is left at the old addresses.
    EXPECT_EQ(run("info symbol 0x8000").rfind("No symbol matches", 0), 0u);
    move_by(0 - kDelta);
    EXPECT_EQ(answers(), before);
    run("delete");
  }
}

// The separate debug file's symbols go with the program they describe.
TEST_F(ObjfileRelocation, SeparateDebugFileMovesWithItsProgram) {
  run("file dwarf/linked-arm4t.elf");
  ASSERT_NE(symfile_objfile, nullptr);
  ASSERT_NE(symfile_objfile->separate_debug_objfile, nullptr);
  std::string before = answers();
  ASSERT_NE(before.find("Line 24 of \"src/sample.c\""), std::string::npos) << before;
  move_by(kDelta);
  EXPECT_EQ(answers(), shifted(before, kDelta));
}

// The same offsets again move nothing: no re-set of breakpoints, the same
// answers.
TEST_F(ObjfileRelocation, SameOffsetsChangeNothing) {
  run("file elf/sample-arm4t.elf");
  run("break factorial");
  std::string before = answers();
  objfile *o = symfile_objfile;
  ASSERT_NE(o, nullptr);
  std::vector<CORE_ADDR> offs(o->section_offsets, o->section_offsets + o->num_sections);
  objfile_relocate(o, offs.data());
  EXPECT_EQ(answers(), before);
}

} // namespace
