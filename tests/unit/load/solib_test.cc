// Shared-library lists reported by a target as a library-list document:
// refreshing, relocation by section bases, the listing and its errors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kvt/load/solib.h"
#include "kvt/load/solist.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target.h"
#include "tests/unit/kvt/kvt_shell.h"

namespace {

// A process layer with no memory whose library list is `libraries'.
std::string libraries;
// Plain globals, because libs_xfer is a bare function and gets nothing of the fixture but the
// target. SetUp turns has_list back on for each test, while each test assigns libraries itself
// before the first listing.
bool has_list;

// Answers partial reads until the document is used up. With a 50-byte document, a 4096-byte
// request at offset 0 gets 50 and the next one, at offset 50, gets 0 as the end mark. -1 means the
// object can't be read at all: another kind of object, a write (no readbuf), or has_list off.
LONGEST libs_xfer(target_ops *, enum target_object object, const char *, kvt_byte *readbuf,
                  const kvt_byte *, ULONGEST offset, LONGEST len) {
  if (object != TARGET_OBJECT_LIBRARIES || !has_list || readbuf == nullptr)
    return -1;
  // Must come before the subtraction below, which is unsigned and would wrap to a huge length for
  // an offset past the end.
  if (offset >= libraries.size())
    return 0;
  LONGEST n = std::min<LONGEST>(len, static_cast<LONGEST>(libraries.size() - offset));
  memcpy(readbuf, libraries.data() + offset, static_cast<size_t>(n));
  return n;
}
int libs_no(target_ops *) { return 0; }
void libs_close(int) {}

// Pushes a target that supplies nothing but the library list, so each "info sharedlibrary" fetches
// the document through libs_xfer and rebuilds the list from it. A test changes libraries and runs
// the command again to play a target whose libraries come and go.
class SharedLibraries : public KvtShell {
protected:
  void SetUp() override {
    KvtShell::SetUp();
    run("file load/overlay.elf");
    ops.to_shortname = ops.to_longname = ops.to_doc = "libs";
    ops.to_stratum = process_stratum;
    ops.to_xfer_partial = libs_xfer;
    // With no memory, registers or execution claimed, the library list can come only from the
    // document.
    ops.to_has_all_memory = ops.to_has_memory = ops.to_has_stack = libs_no;
    ops.to_has_registers = ops.to_has_execution = libs_no;
    ops.to_close = libs_close;
    ops.to_magic = OPS_MAGIC;
    // The target stack is handed the address of a fixture member, so TearDown has to pop it before
    // the fixture goes away.
    push_target(&ops);
    has_list = true;
  }
  // Library records go first, while their target is still pushed, then the target itself. The last
  // take throws away leftover warnings, which would otherwise show up in the next test's errors().
  void TearDown() override {
    run("nosharedlibrary");
    pop_all_targets(0);
    take(kvt_stderr);
  }
  // With an empty argument this is still a well-formed document, one that reports no libraries,
  // unlike the rejected ones further down.
  static std::string list_of(const std::string &libs) {
    return "<library-list version=\"1.0\">" + libs + "</library-list>";
  }
  // Takes what was printed since the last call, so each call covers only the commands in between.
  // Only one leading newline is dropped; those inside the text stay and are compared.
  static std::string errors() {
    std::string s = take(kvt_stderr);
    if (!s.empty() && s[0] == '\n')
      s.erase(0, 1);
    return s;
  }
  target_ops ops{};
};

// load/load.elf has three allocated sections: .text (0x100 bytes),
// .data (0x10) and .bss (0x40).
// Bases are offsets from where the file was linked.
const char kThreeBases[] =
    "<library name=\"load/load.elf\"><section address=\"0x100000\"/>"
    "<section address=\"0x200000\"/><section address=\"0x300000\"/></library>";

// The printed range runs from the first base, 0x100000, to the last byte of the last section:
// 0x300000 + 0x40 - 1 = 0x30003f.
TEST_F(SharedLibraries, SectionBasesRelocateAndRangeEndsAtLastByte) {
  libraries = list_of(kThreeBases);
  EXPECT_EQ(run("info sharedlibrary"),
            "From        To          Syms Read   Shared Object Library\n"
            "0x00100000  0x0030003f  No          load/load.elf\n");
  so_list *first = master_so_list();
  ASSERT_NE(first, nullptr);
  // Each section moves by its base: .text from 0x8000, .data from 0x20000.
  EXPECT_TRUE(solib_contains_address_p(first, 0x108010));
  EXPECT_FALSE(solib_contains_address_p(first, 0x8010));
  // .data now covers 0x220000 to 0x22000f (0x20000 + 0x200000, 0x10 bytes), so 0x220008 is inside
  // it.
  EXPECT_STREQ(solib_name_from_address(current_program_space, 0x220008), "load/load.elf");
  EXPECT_EQ(solib_name_from_address(current_program_space, 0x400000), nullptr);
  // A second refresh with the same list keeps the record.
  run("info sharedlibrary");
  // Comparing pointers shows that the record was matched and not rebuilt, which also keeps first
  // usable for the checks below.
  EXPECT_EQ(master_so_list(), first);
  EXPECT_EQ(run("sharedlibrary"), "");
  // Only minimal symbols: no debugging information.
  EXPECT_EQ(run("info sharedlibrary load"),
            "From        To          Syms Read   Shared Object Library\n"
            "0x00100000  0x0030003f  Yes (*)     load/load.elf\n"
            "(*): Shared library is missing debugging information.\n");
  EXPECT_NE(first->objfile, nullptr);
  // Its symbols moved with their sections.
  EXPECT_EQ(run("info symbol 0x108010"), "_start in section .text of load/load.elf\n");
  // Only the library's name is ruled out, since the main program may have something of its own at
  // that address.
  EXPECT_EQ(run("info symbol 0x8010").find("load/load.elf"), std::string::npos);
  EXPECT_EQ(run("info sharedlibrary nomatch"), "No shared libraries matched.\n");
  // The rest of the message is the regexp library's own wording, so only the start is compared.
  EXPECT_EQ(run("info sharedlibrary [").rfind("error: Invalid regexp: ", 0), 0u);
  // The target stops reporting it: the record and its objfile go.
  libraries = list_of("");
  EXPECT_EQ(run("info sharedlibrary"), "No shared libraries loaded at this time.\n");
  EXPECT_EQ(master_so_list(), nullptr);
}

// Two bases for three allocated sections can't be paired up, so none is applied. The listed end is
// then .text's start plus its size, 0x8000 + 0x100, and not its last byte as in the relocated
// case.
TEST_F(SharedLibraries, WrongNumberOfBasesLeavesTheLibraryUnrelocated) {
  libraries = list_of("<library name=\"load/load.elf\"><section address=\"0x100000\"/>"
                      "<section address=\"0x200000\"/></library>");
  // The range falls back to where .text lies.
  EXPECT_EQ(run("info sharedlibrary"),
            "From        To          Syms Read   Shared Object Library\n"
            "0x00008000  0x00008100  No          load/load.elf\n");
  EXPECT_EQ(errors(), "warning: Could not relocate shared library \"load/load.elf\": wrong "
                      "number of ALLOC sections\n");
  EXPECT_TRUE(solib_contains_address_p(master_so_list(), 0x8010));
}

TEST_F(SharedLibraries, RejectedDocumentsGiveAnEmptyList) {
  struct {
    std::string doc;
    const char *warning;
  } cases[] = {
      {"<library-list version=\"2.0\"></library-list>",
       "warning: while parsing target library list (at line 1): Library list has unsupported "
       "version \"2.0\"\n"},
      {list_of("<library name=\"a.so\"></library>"),
       "warning: while parsing target library list (at line 1): No segment or section bases "
       "defined\n"},
      {list_of("<library name=\"a.so\"><segment address=\"1\"/><section address=\"2\"/>"
               "</library>"),
       "warning: while parsing target library list (at line 1): Library list with both "
       "segments and sections\n"},
      {list_of("<library><section address=\"2\"/></library>"),
       "warning: while parsing target library list (at line 1): Required attribute \"name\" of "
       "<library> not specified\n"},
      {"<library-list", "warning: while parsing target library list: unclosed token\n"},
  };
  for (auto &c : cases) {
    libraries = c.doc;
    EXPECT_EQ(run("info sharedlibrary"), "No shared libraries loaded at this time.\n") << c.doc;
    EXPECT_EQ(errors(), c.warning) << c.doc;
  }
  // Now libs_xfer returns -1. A target without any list is no error, so the listing is empty and
  // nothing is printed.
  has_list = false;
  EXPECT_EQ(run("info sharedlibrary"), "No shared libraries loaded at this time.\n");
  EXPECT_EQ(errors(), "");
}

TEST_F(SharedLibraries, MissingFilesAndLongNames) {
  // 600 characters are more than a record keeps: the name is cut to 511, which is what the message
  // and both name fields show.
  std::string long_name(600, 'x');
  libraries = list_of("<library name=\"nosuch.so\"><section address=\"1\"/></library>"
                      "<library name=\"" + long_name + "\"><section address=\"1\"/></library>");
  std::string out = run("info sharedlibrary");
  EXPECT_NE(out.find("No          nosuch.so\n"), std::string::npos) << out;
  // A name too long for the host is a mapping error; both count as not found.
  std::string errs = errors();
  EXPECT_NE(errs.find("Error while mapping shared library sections:\n" + long_name.substr(0, 511) +
                      ": File name too long.\n"),
            std::string::npos)
      << errs;
  EXPECT_NE(errs.find("warning: Could not load shared library symbols for 2 libraries, e.g. "
                      "nosuch.so.\nUse the \"info sharedlibrary\" command to see the complete "
                      "listing.\nDo you need \"set solib-search-path\" or \"set sysroot\"?\n"),
            std::string::npos)
      << errs;
  so_list *second = master_so_list()->next;
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(strlen(second->so_name), 511u);
  EXPECT_EQ(strlen(second->so_original_name), 511u);
  // The long name leaves the list and nosuch.so stays on it, so there is no newly missing library
  // to warn about.
  libraries = list_of("<library name=\"nosuch.so\"><section address=\"1\"/></library>");
  run("info sharedlibrary");
  EXPECT_EQ(errors(), "");  // nothing new
}

TEST_F(SharedLibraries, Settings) {
  libraries = list_of("");
  EXPECT_EQ(run("show auto-solib-add"), "Autoloading of shared library symbols is on.\n");
  run("set solib-search-path /nonexistent:load");
  EXPECT_EQ(run("show solib-search-path"),
            "The search path for loading non-absolute shared library symbol files is "
            "/nonexistent:load.\n");
  // A bare name is found along the search path.
  libraries = list_of("<library name=\"/deep/dir/load.elf\"><section address=\"0x100000\"/>"
                      "<section address=\"0x200000\"/><section address=\"0x300000\"/></library>");
  run("set sysroot");
  std::string out = run("info sharedlibrary");
  EXPECT_NE(out.find("0x00100000  0x0030003f  No          /"), std::string::npos) << out;
  EXPECT_NE(out.find("/load/load.elf\n"), std::string::npos) << out << errors();
  // Empties the search path again so that the setting doesn't outlast this test.
  run("set solib-search-path");
}

} // namespace
