/*
 * Writes small spec files, reads them with read_specs and checks the specs, the compiler table or
 * the error message afterwards. The fixture starts each test with the built-in specs, file puts a
 * text into the temporary directory and returns its path, and spec looks a result up by name. The
 * specs form a global list that read_specs changes, so several reads within a test build on each
 * other. Malformed input ends the process and is tested in a child.
 */
#include "libpqz/diagnostic.h"
#include "libpqz/intl.h"
#include "xqr/search.h"
#include "xqr/specs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class SpecFiles : public ::testing::Test {
protected:
  void SetUp() override {
    char tmpl[] = "/tmp/specs-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = std::string(tmpl) + "/";
    progname = "xqr";
    open_quote = close_quote = "'";
    init_compilers();
    // The built-in specs afresh: earlier tests' files added and changed
    // specs.  What they made stays reachable, as start-up's list would
    // (the multilib texts may still point into it).
    static auto *earlier = new std::vector<const void *>;
    for (spec_entry *sl = specs; sl != nullptr; sl = sl->next) {
      earlier->push_back(sl);
      // Only a text with alloc_p set was allocated while reading; the others are not owned by
      // their entry and need no record.
      if (sl->alloc_p)
        earlier->push_back(*sl->ptr_spec);
    }
    // Cleared only after the walk above has recorded the entries, because it drops the last
    // pointer to the list. init_spec then builds it anew.
    specs = nullptr;
    init_spec();
  }
  void TearDown() override {
    std::system(("rm -rf '" + dir + "'").c_str());
    // A reported error made the diagnostic context; the next test makes its own.
    if (global_dc->printer != nullptr) {
      pp_base_destroy(global_dc->printer);
      delete global_dc->printer;
      global_dc->printer = nullptr;
      std::free(global_dc->classify_diagnostic);
      global_dc->classify_diagnostic = nullptr;
    }
  }
  std::string file(const char *name, const std::string &text) {
    std::string p = dir + name;
    std::ofstream(p) << text;
    return p;
  }
  // An unknown name gives "(none)", so a missing spec shows up as a failed comparison and not as a
  // null pointer being read.
  std::string spec(const char *name) {
    const char **slot = lookup_spec(name);
    return slot != nullptr ? *slot : "(none)";
  }
  std::string dir;
};

} // namespace

TEST_F(SpecFiles, DumpedSpecsReadBack) {
  testing::internal::CaptureStdout();
  dump_specs();
  std::string dumped = testing::internal::GetCapturedStdout();
  // rfind with position 0 can match only at the start, so this checks how the dump begins.
  EXPECT_EQ(dumped.rfind("*asm:\n%{mbig-endian:-EB} %{mlittle-endian:-EL}", 0), 0u);
  EXPECT_NE(dumped.find("*version:\n4.6.0\n\n"), std::string::npos);
  EXPECT_NE(dumped.find("*subtarget_asm_float_spec:\n%{mapcs-float:-mfloat}\n\n*link_command:\n"), std::string::npos);
  EXPECT_NE(dumped.find("*multilib:\n. !marm !mthumb"), std::string::npos);
  std::string before_asm = spec("asm");
  // Reads the dump back as a user file. Each entry replaces the spec of the same name, so the text
  // of asm must come out as it was.
  read_specs(file("dumped", dumped).c_str(), false, true);
  EXPECT_EQ(spec("asm"), before_asm);
  // Leading blanks of a text do not survive the round trip.
  EXPECT_EQ(spec("startfile"), "crti%O%s crtbegin%O%s crt0%O%s");
}

TEST_F(SpecFiles, AppendingAndReplacing) {
  std::string original = spec("asm");
  // A "+" followed by a blank appends to the old text, and the blank is kept as separator.
  read_specs(file("append", "*asm:\n+ -mextra\n").c_str(), false, true);
  EXPECT_EQ(spec("asm"), original + " -mextra");
  // Here no blank follows the "+", so the text replaces the old one and the "+" is part of it. The
  // comment is cut but the blank before it stays, giving "+-mwhole ". A backslash at the line end
  // joins the lines, so new_one becomes "a b".
  read_specs(file("replace", "# a comment line\n*asm:\n+-mwhole # gone\n\n*new_one:\n  a \\\nb\n").c_str(), false,
             true);
  EXPECT_EQ(spec("asm"), "+-mwhole ");
  EXPECT_EQ(spec("new_one"), "a b");
  // CR LF line ends read like LF.
  read_specs(file("crlf", "*crlf_spec:\r\nvalue\r\n").c_str(), false, true);
  EXPECT_EQ(spec("crlf_spec"), "value");
}

TEST_F(SpecFiles, CommandsOfUserFiles) {
  std::string inc = file("inc.specs", "*included:\nyes\n");
  // The order in the file matters: lib is renamed before it is defined again, so old_lib keeps the
  // built-in text and the new lib is a separate entry.
  read_specs(file("with-include", "%include <" + inc + ">\n%rename lib old_lib\n*lib:\nmine\n").c_str(), false,
             true);
  EXPECT_EQ(spec("included"), "yes");
  EXPECT_EQ(spec("lib"), "mine");
  EXPECT_EQ(spec("old_lib"), "%{!shared:%{g*:-lg} %{!p:%{!pg:-lc}}%{p:-lc_p}%{pg:-lc_p}}");
  // The file named here does not exist. %include_noerr passes over that, and the test goes on only
  // because read_specs returns.
  read_specs(file("noerr", "%include_noerr <no-such.specs>\n").c_str(), false, true);
  // In a main file a '%' line is an entry.
  EXPECT_EXIT(read_specs(file("main", "%rename a b\n").c_str(), true, false), testing::ExitedWithCode(1),
              "specs file malformed after 11 characters");
}

TEST_F(SpecFiles, MalformedFiles) {
  // The number in a message is the offset into the text. "no colon here" is read to its end at 13,
  // and in "%rename 1a b" the name that starts with a digit stands at offset 8.
  struct {
    const char *text, *message;
  } cases[] = {
      {"*a:\nx\n\n\n*b:\ny\n", "specs file malformed after 6 characters"},
      {"no colon here\n", "specs file malformed after 13 characters"},
      {"%include inc\n", "specs %include syntax malformed after 11 characters"},
      {"%rename 1a b\n", "specs %rename syntax malformed after 8 characters"},
      {"%rename asm\n", "specs %rename syntax malformed after 11 characters"},
      {"%rename nosuch other\n", "specs nosuch spec was not found to be renamed"},
      {"%rename asm lib\n", "attempt to rename spec 'asm' to already defined spec 'lib'"},
      {"%frobnicate x\n", "specs unknown % command after 0 characters"},
      {"%include <x>", "specs %include syntax malformed|could not|No such file"},
  };
  for (const auto &c : cases)
    EXPECT_EXIT(read_specs(file("bad", c.text).c_str(), false, true), testing::ExitedWithCode(1), c.message)
        << c.text;
  EXPECT_EXIT(read_specs((dir + "missing").c_str(), false, true), testing::ExitedWithCode(1),
              "missing: No such file or directory");
  // A file that includes itself is an error, not a stack overflow.
  EXPECT_EXIT(read_specs(file("self", "%include <" + dir + "self>\n").c_str(), false, true),
              testing::ExitedWithCode(1), "self: specs %include nested too deeply");
}

// An entry whose name is blanks alone has the empty name, that of the link
// spec, rather than a name ending before it starts.
TEST_F(SpecFiles, NameOfBlanksAlone) {
  // The empty name sets this global instead of a list entry, so init_spec would not bring it back;
  // the old pointer is saved and restored by hand.
  const char *before = link_command_spec;
  read_specs(file("blank", "*a:\nx\n\n \t\t:\nld %o\n").c_str(), false, true);
  EXPECT_STREQ(link_command_spec, "ld %o");
  EXPECT_EQ(spec("a"), "x");
  link_command_spec = before;
}

TEST_F(SpecFiles, CompilerLookup) {
  // The suffix of the name decides unless a language is given: "any" has no suffix but is found as
  // "c++". A name that is nothing but a suffix, such as ".c", finds no compiler, and neither does
  // the language "*".
  struct {
    const char *name, *language, *spec_start;
  } cases[] = {
      {"a.c", nullptr, "%{E|M|MM:%(trad_capable_pqz)"},
      {"x.cc", nullptr, "%{E|M|MM:trovel -E"},
      {"t.ii", nullptr, "%{!M:%{!MM:%{!E:    trovel"},
      {"x.m", nullptr, "#Objective-C"},
      {"p.f90", nullptr, "#Fortran"},
      {"-", nullptr, "%{!E:%e-E or -x"},
      {".c", nullptr, nullptr},
      {"lib.a", nullptr, nullptr},
      {"any", "c++", "%{E|M|MM:trovel -E"},
      {"a.c", "*", nullptr},
  };
  for (const auto &c : cases) {
    compiler_entry *cp = lookup_compiler(c.name, std::strlen(c.name), c.language);
    if (c.spec_start == nullptr) {
      EXPECT_EQ(cp, nullptr) << c.name;
    } else {
      ASSERT_NE(cp, nullptr) << c.name;
      EXPECT_EQ(std::string(cp->spec).rfind(c.spec_start, 0), 0u) << c.name;
    }
  }
  testing::internal::CaptureStderr();
  // A null result alone would look the same as an unknown suffix; the message on standard error
  // tells the two apart.
  EXPECT_EQ(lookup_compiler("a.q", 3, "cobol"), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "xqr: error: language cobol not recognized\n");

  // The new entry holds only "@c", which refers to another entry. The lookup follows it, so what
  // comes back for "t.zz" is the entry for "@c" and not the one for ".zz".
  read_specs(file("zz", ".zz:\n@c\n").c_str(), false, true);
  compiler_entry *cp = lookup_compiler("t.zz", 4, nullptr);
  ASSERT_NE(cp, nullptr);
  EXPECT_STREQ(cp->suffix, "@c");
}
