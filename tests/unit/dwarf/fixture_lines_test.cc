// Nearest-line lookup on the ARM test programs: every marked line of a
// function is reached from inside that function's symbol range, with the
// function's name, in each DWARF version, instruction set, optimisation
// level and in relocatable objects; the -O2 inline program gives the chain
// of inlined callers.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "dwarf_test_util.h"

namespace {

// Holds an open file that has been recognised as an object, or null. A failure to open and a
// failed format check both end with abfd null, so one ASSERT_NE in the test covers both and the
// destructor never closes a record twice.
struct opened {
  oxl *abfd = nullptr;
  explicit opened(const std::string &path) {
    abfd = oxl_openr(path.c_str(), nullptr);
    if (abfd) {
      // The flag goes on before the format check, so it is already set when the sections are first
      // looked at.
      abfd->flags |= DECOMPRESS;
      if (!oxl_check_format(abfd, oxl_object)) {
        oxl_close(abfd);
        abfd = nullptr;
      }
    }
  }
  ~opened() {
    if (abfd) oxl_close(abfd);
  }
};

// The relocatable mark says how a symbol's value is to be read: as an offset into its section in
// an object, as an address in a program.
struct case_row {
  const char *file;
  bool relocatable;
};

const case_row sample_cases[] = {
    {"elf/sample-arm4t.elf", false},        {"elf/sample-arm5te.elf", false},
    {"elf/sample-thumb4t.elf", false},      {"elf/sample-thumb5te.elf", false},
    {"elf/sample-arm4t-dwarf2.elf", false}, {"elf/sample-arm4t-dwarf3.elf", false},
    {"elf/sample-arm4t.o", true},           {"elf/sample-gz.o", true},
    {"elf/sample-armeb.o", true},           {"elf/sample-t2.o", true},
    {"elf/sample-v7m.o", true},
};

// Sweeps each function's whole symbol range, demands the right function and file at each step, and
// gathers the lines seen. The marked lines are compared only after the sweep, since one address
// gives just one line.
TEST(FixtureLines, MarkedLinesOfEachFunction) {
  auto marks = marked_lines("src/sample.c");
  ASSERT_FALSE(marks.empty());
  for (const case_row &row : sample_cases) {
    SCOPED_TRACE(row.file);
    std::vector<uint8_t> bytes = read_file(row.file);
    ASSERT_FALSE(bytes.empty());
    opened f(row.file);
    ASSERT_NE(f.abfd, nullptr);
    std::vector<fixture_symbol> syms = function_symbols(bytes);
    for (const char *func : {"factorial", "sum_table", "main"}) {
      SCOPED_TRACE(func);
      const fixture_symbol *sym = nullptr;
      for (const auto &s : syms)
        if (s.name == func) sym = &s;
      ASSERT_NE(sym, nullptr);
      oxl_section *text = oxl_get_section_by_name(f.abfd, ".text");
      ASSERT_NE(text, nullptr);
      // Bit 0 of a Thumb function's symbol value marks the instruction set and is no part of the
      // address: 0x8001 means code at 0x8000. ARM functions have it clear, so the mask changes
      // nothing for them.
      uint32_t start = sym->value & ~1u;
      std::set<unsigned int> lines;
      // Two bytes is the smallest Thumb instruction. In ARM code every second step falls in the
      // middle of an instruction and must still be answered.
      for (uint32_t a = start; a < start + sym->size; a += 2) {
        const char *file = nullptr, *function = nullptr;
        unsigned int line = 0;
        // The lookup takes an offset into the section. With .text at 0x8000, address 0x8010 of a
        // program becomes 0x10, while an object's symbol value is such an offset already.
        uint32_t offset = row.relocatable ? a : a - text->vma;
        ASSERT_TRUE(oxl_find_nearest_line(f.abfd, text, nullptr, offset, &file, &function, &line)) << std::hex << a;
        ASSERT_NE(function, nullptr);
        EXPECT_STREQ(function, func) << std::hex << a;
        ASSERT_NE(file, nullptr);
        EXPECT_NE(std::string(file).find("sample.c"), std::string::npos) << file;
        lines.insert(line);
      }
      // The underscore ends the function's name, so the markers of main are those that start with
      // "main_". The test asks that each of these lines was reached; lines without a marker may
      // turn up as well.
      std::string prefix = std::string(func) + "_";
      for (const auto &[name, line] : marks)
        if (name.compare(0, prefix.size(), prefix) == 0) {
          EXPECT_TRUE(lines.count(line)) << name << " line " << line;
        }
    }
  }
}

// Finds the first address in main whose innermost function is inner, then asks for the callers one
// by one, from the inside out.
TEST(FixtureLines, InlinedChainOutwards) {
  auto marks = marked_lines("src/inline.c");
  for (const char *path : {"elf/inline-arm4t-O2.elf", "elf/inline-thumb4t-O2.elf"}) {
    SCOPED_TRACE(path);
    opened f(path);
    ASSERT_NE(f.abfd, nullptr);
    const fixture_symbol *main_sym = nullptr;
    // The vector has a name because main_sym points into it and is used throughout the loop below.
    std::vector<fixture_symbol> syms = function_symbols(read_file(path));
    for (const auto &s : syms)
      if (s.name == "main") main_sym = &s;
    ASSERT_NE(main_sym, nullptr);
    oxl_section *text = oxl_get_section_by_name(f.abfd, ".text");
    ASSERT_NE(text, nullptr);
    bool seen = false;
    for (uint32_t a = main_sym->value & ~1u; a < (main_sym->value & ~1u) + main_sym->size && !seen; a += 2) {
      const char *file, *function;
      unsigned int line;
      ASSERT_TRUE(oxl_find_nearest_line(f.abfd, text, nullptr, a - text->vma, &file, &function, &line));
      // A lookup may succeed without a function name, so null is tested before strcmp.
      if (!function || strcmp(function, "inner") != 0) continue;
      seen = true;
      EXPECT_EQ(line, marks["inline_inner_body"]);
      struct frame {
        const char *function;
        unsigned int line;
      } want[] = {{"middle", marks["inline_middle_body"]},
                  {"outer", marks["inline_outer_body"]},
                  {"main", marks["inline_main_call"]}};
      for (const frame &w : want) {
        // No address is passed: each call goes on from where the last lookup or the last call
        // stopped. Another oxl_find_nearest_line in between would start a new chain. The line is
        // the one in the caller where the inlined call stands.
        ASSERT_TRUE(oxl_find_inliner_info(f.abfd, &file, &function, &line));
        EXPECT_STREQ(function, w.function);
        EXPECT_EQ(line, w.line);
        ASSERT_NE(file, nullptr);
        EXPECT_NE(std::string(file).find("inline.c"), std::string::npos);
      }
      // main was not inlined into anything, so the chain must end after it.
      EXPECT_FALSE(oxl_find_inliner_info(f.abfd, &file, &function, &line));
    }
    // Without this the test would pass when no address in main answers with inner and the checks
    // above never run.
    EXPECT_TRUE(seen);
  }
}

// The relocatable object answers with the same lines at section offsets as
// the program does at addresses.
TEST(FixtureLines, ObjectMatchesProgram) {
  // Both files stay open together, and their lookups alternate below.
  opened exe("elf/sample-arm4t.elf"), obj("elf/sample-arm4t.o");
  ASSERT_TRUE(exe.abfd && obj.abfd);
  auto esyms = function_symbols(read_file("elf/sample-arm4t.elf"));
  auto osyms = function_symbols(read_file("elf/sample-arm4t.o"));
  oxl_section *etext = oxl_get_section_by_name(exe.abfd, ".text");
  oxl_section *otext = oxl_get_section_by_name(obj.abfd, ".text");
  ASSERT_TRUE(etext && otext);
  for (const auto &o : osyms)
    for (const auto &e : esyms) {
      // Functions are paired by name; one found in a single file has no partner and is skipped.
      if (o.name != e.name) continue;
      // The distance from the function's start is the common measure, as the two files place the
      // function differently. The step is one ARM instruction.
      for (uint32_t d = 0; d < o.size; d += 4) {
        const char *f1, *f2, *n1, *n2;
        unsigned int l1, l2;
        ASSERT_TRUE(oxl_find_nearest_line(exe.abfd, etext, nullptr, e.value + d - etext->vma, &f1, &n1, &l1));
        ASSERT_TRUE(oxl_find_nearest_line(obj.abfd, otext, nullptr, o.value + d, &f2, &n2, &l2));
        EXPECT_EQ(l1, l2) << o.name << "+" << d;
        EXPECT_STREQ(n1, n2);
      }
    }
}

} // namespace
