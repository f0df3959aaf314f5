// The source path rules (directory order, $cdir and $cwd entries, the path
// search, substitution rules, line offsets) and the text scanner of line
// specifications, as tables of cases.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "kvt/defs.h"
#include "kvt/exceptions.h"
#include "kvt/source/linespec-scan.h"
#include "kvt/source/source.h"
#include "kvt/ui-file.h"
#include "tests/unit/kvt/kvt_shell.h"

namespace {

// Checks how source files are looked up and how line specifications are split, mostly through
// tables of input and expected result. The fixture gives each test its own scratch directory and
// the default source path. Tests change the global source_path by command or by direct assignment,
// then read it back or look files up through it. The scanner tests need no fixture: they pass
// writable copies of a text and compare where the returned pointers land.
class SourcePath : public KvtShell {
protected:
  void SetUp() override {
    KvtShell::SetUp();
    char tmpl[] = "/tmp/kvt-source-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    init_source_path();
  }
  // The path is reset because it is global and may name the removed directory. Rewinding
  // kvt_stderr discards collected warnings, so the next test does not read them.
  void TearDown() override {
    std::string cmd = "rm -rf '" + dir + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
    init_source_path();
    ui_file_rewind(kvt_stderr);
  }
  void mkdirs(const std::string &rel) {
    std::string cmd = "mkdir -p '" + dir + "/" + rel + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
  }
  // The directory part must exist already, so mkdirs comes first; an existing file is overwritten.
  void write(const std::string &rel, const std::string &text) {
    FILE *f = fopen((dir + "/" + rel).c_str(), "w");
    ASSERT_NE(f, nullptr);
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
  }
  // Hides the base version and keeps just the text after "error: ", seven characters long. An
  // empty result means that no error was reported; other output is dropped.
  static std::string run(const std::string &command) {
    std::string out = KvtShell::run(command);
    size_t e = out.find("error: ");
    return e == std::string::npos ? std::string() : out.substr(e + 7);
  }
  // What openp finds along PATH, relative to the test directory.
  std::string found(const std::string &path, int opts, const char *name) {
    // Starting from null lets a failed search be told apart from one that fails and still sets a
    // name.
    char *full = nullptr;
    int fd = openp(path.c_str(), opts, name, O_RDONLY, &full);
    if (fd < 0)
      return full == nullptr ? "-1" : "-1 with a name";
    close(fd);
    std::string out = full;
    xfree(full);
    // The scratch directory's name changes from run to run, so it is replaced by "@": d1/x.c
    // inside it becomes "@/d1/x.c".
    if (out.compare(0, dir.size(), dir) == 0)
      out = "@" + out.substr(dir.size());
    return out;
  }
  // Absolute path of the scratch directory, without a trailing slash.
  std::string dir;
};

TEST_F(SourcePath, DirectoryOrderAndDuplicates) {
  mkdirs("a");
  mkdirs("b");
  std::string a = dir + "/a", b = dir + "/b";
  // New entries go in front of the existing ones, in the order given.
  run("directory " + a + " " + b);
  EXPECT_EQ(std::string(source_path), a + ":" + b + ":$cdir:$cwd");
  // An entry already on the path moves to the front instead of appearing twice.
  run("directory " + b);
  EXPECT_EQ(std::string(source_path), b + ":" + a + ":$cdir:$cwd");
  // Named twice in one command: added once; ":" runs count as one.
  run("directory " + a + "::" + a);
  EXPECT_EQ(std::string(source_path), a + ":" + b + ":$cdir:$cwd");
  // Trailing "/" and "/." components go; "$" names stay as written.
  run("directory " + b + "/./ $cdir");
  EXPECT_EQ(std::string(source_path), b + ":$cdir:" + a + ":$cwd");
  // Reset without a question from a script.
  run("directory");
  EXPECT_EQ(std::string(source_path), "$cdir:$cwd");
  // Missing and non-directory entries are warned about and still added.
  write("f", "x");
  run("directory " + dir + "/missing " + dir + "/f");
  EXPECT_EQ(std::string(source_path), dir + "/missing:" + dir + "/f:$cdir:$cwd");
  long len;
  // The warnings are read from the collected error stream; the copy belongs to the caller, and its
  // length is returned separately.
  char *raw = ui_file_xstrdup(kvt_stderr, &len);
  std::string err(raw, len);
  xfree(raw);
  EXPECT_NE(err.find("Warning: " + dir + "/missing: No such file or directory.\n"),
            std::string::npos);
  EXPECT_NE(err.find("warning: " + dir + "/f is not a directory.\n"), std::string::npos);
  // The setting rebuilds from the default with its value in front.
  run("set directories " + a);
  EXPECT_EQ(std::string(source_path), a + ":$cdir:$cwd");
  run("set directories");
  EXPECT_EQ(std::string(source_path), "$cdir:$cwd");
}

TEST_F(SourcePath, OpenpRules) {
  mkdirs("d1/sub");
  mkdirs("d2");
  write("d1/x.c", "1\n");
  write("d2/x.c", "2\n");
  write("d2/y.c", "3\n");
  write("d1/sub/z.c", "4\n");
  std::string d1 = dir + "/d1", d2 = dir + "/d2";
  std::string abs_x = d1 + "/x.c";
  // x.c exists in both directories, so the order of the path decides which is found, while y.c
  // shows the search moving on to the second. A name such as sub/z.c is searched with flags 0 too;
  // OPF_TRY_CWD_FIRST without OPF_SEARCH_IN_PATH is what gives -1. The last row shows that a
  // directory does not count as a found file.
  struct {
    std::string path;
    int opts;
    const char *name;
    std::string want;
  } cases[] = {
      {d1 + ":" + d2, 0, "x.c", "@/d1/x.c"},
      {d2 + ":" + d1, 0, "x.c", "@/d2/x.c"},
      {d1 + "/:" + d2, 0, "y.c", "@/d2/y.c"},
      // $cdir is never expanded here: it is skipped.
      {"$cdir:" + d2, 0, "y.c", "@/d2/y.c"},
      {"$cdir", 0, "y.c", "-1"},
      // A name with directories is searched only with the search flag.
      {d1, 0, "sub/z.c", "@/d1/sub/z.c"},
      {d1, OPF_TRY_CWD_FIRST, "sub/z.c", "-1"},
      {d1, OPF_SEARCH_IN_PATH, "/sub/z.c", "@/d1/sub/z.c"},
      {d1, OPF_SEARCH_IN_PATH, "./sub/z.c", "@/d1/sub/z.c"},
      // An absolute name is tried as it is first.
      {d2, 0, abs_x.c_str(), "@/d1/x.c"},
      {d2, 0, "", "-1"},
      {d1, 0, "sub", "-1"},
  };
  for (auto &c : cases)
    EXPECT_EQ(found(c.path, c.opts, c.name), c.want) << c.path << " " << c.name;

  // $cwd is the debugger's current directory.
  char *save = current_directory;
  std::string cwd = d2;
  // The global borrows the string's buffer, so it must get its old pointer back before cwd goes
  // out of scope.
  current_directory = cwd.data();
  EXPECT_EQ(found("$cwd", 0, "y.c"), "@/d2/y.c");
  current_directory = save;
}

TEST_F(SourcePath, RelativeCandidateResolved) {
  mkdirs("d1/sub");
  write("d1/sub/z.c", "4\n");
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  // Both current directories move together: the process's, against which the system resolves
  // relative names, and the debugger's own current_directory.
  ASSERT_EQ(chdir(dir.c_str()), 0);
  char *save = current_directory;
  std::string cwd = dir;
  current_directory = cwd.data();
  // The full name of a file found along a relative entry has its
  // directory part made canonical, as for an absolute one.
  EXPECT_EQ(found("./d1/sub", 0, "z.c"), "@/d1/sub/z.c");
  // The ".." is resolved as well, so both spellings report the same full name.
  EXPECT_EQ(found("d1/../d1/sub", 0, "z.c"), "@/d1/sub/z.c");
  EXPECT_EQ(found(".", OPF_SEARCH_IN_PATH, "d1/sub/z.c"), "@/d1/sub/z.c");
  current_directory = save;
  // The process has to leave the scratch directory before TearDown removes it.
  ASSERT_EQ(chdir(old), 0);
}

TEST_F(SourcePath, CdirWholeEntryAndBaseNameFallback) {
  mkdirs("comp/src");
  mkdirs("other");
  write("comp/src/m.c", "int main;\n");
  write("other/n.c", "n\n");
  char *full = nullptr;
  // $cdir stands for the compilation directory only as a whole entry.
  xfree(source_path);
  // source_path is a heap string, so the old one is freed before a new copy is stored. The first
  // entry matches nothing, and $cdir becomes the comp directory, where src/m.c is found.
  source_path = xstrdup("$cdirx:$cdir");
  int fd = find_and_open_source("src/m.c", (dir + "/comp").c_str(), &full);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_EQ(std::string(full), dir + "/comp/src/m.c");
  xfree(full);
  // Cleared after the free so that the next call does not start with a stale pointer.
  full = nullptr;
  xfree(source_path);
  source_path = xstrdup("$cdirx");
  // With $cdir gone, the same file is not found: $cdirx is not read as $cdir followed by an x.
  EXPECT_LT(find_and_open_source("src/m.c", (dir + "/comp").c_str(), &full), 0);
  // An absolute name not at its place: searched as a relative name, then
  // by its last component.
  xfree(source_path);
  source_path = xstrdup((dir + "/other").c_str());
  // No abs/dir exists under other, so it is the last component, n.c, that matches. The null
  // argument means that no compilation directory is given.
  fd = find_and_open_source("/abs/dir/n.c", nullptr, &full);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_EQ(std::string(full), dir + "/other/n.c");
  xfree(full);
}

TEST_F(SourcePath, SubstituteRules) {
  // The trailing slashes do not take part in matching: /build alone is rewritten as well.
  EXPECT_EQ(run("set substitute-path /build/ /home/src/"), "");
  // A rule applies at a component boundary, so /buildx/x.c is left alone although it begins with
  // /build. A null result means that no rule applied.
  struct {
    const char *path;
    const char *want;
  } cases[] = {
      {"/build/x.c", "/home/src/x.c"},
      {"/build", "/home/src"},
      {"/buildx/x.c", nullptr},
      {"/buil", nullptr},
  };
  for (auto &c : cases) {
    char *r = rewrite_source_path(c.path);
    if (c.want == nullptr)
      EXPECT_EQ(r, nullptr) << c.path;
    else
      EXPECT_EQ(std::string(r != nullptr ? r : "(null)"), c.want) << c.path;
    // The rewritten name is a new string owned by the caller.
    xfree(r);
  }
  // A new rule for the same FROM replaces the old one, at the end.
  run("set substitute-path /a /b");
  run("set substitute-path /build /elsewhere");
  char *r = rewrite_source_path("/build/y.c");
  EXPECT_EQ(std::string(r), "/elsewhere/y.c");
  xfree(r);
  EXPECT_EQ(run("set substitute-path x"), "Incorrect usage, too few arguments in command");
  EXPECT_EQ(run("set substitute-path x y z"), "Incorrect usage, too many arguments in command");
  // The quotes make an empty first argument, which is a different error from a missing one.
  EXPECT_EQ(run("set substitute-path '' y"), "First argument must be at least one character long");
  EXPECT_EQ(run("unset substitute-path /zz"), "No substitution rule defined for `/zz'");
  EXPECT_EQ(run("show substitute-path a b"), "Too many arguments in command");
  EXPECT_EQ(run("unset substitute-path /a"), "");
  // Without an argument every rule goes, so the path rewritten earlier now yields null.
  EXPECT_EQ(run("unset substitute-path"), "");
  EXPECT_EQ(rewrite_source_path("/build/y.c"), nullptr);
}

// An offset is recorded for each line start. A final newline opens no further line, so "a\nb\n"
// and "a\nb" both give 0 and 2, and an empty text still has one line at 0. In "ab\n\ncd" the empty
// line sits at 3 and cd at 4.
TEST(SourceLines, OffsetsWithAndWithoutFinalNewline) {
  struct {
    std::string text;
    std::vector<int> want;
  } cases[] = {
      {"", {0}},
      {"a\n", {0}},
      {"a\nb\n", {0, 2}},
      {"a\nb", {0, 2}},
      {"\n\n\n", {0, 1, 2}},
      {"ab\n\ncd", {0, 3, 4}},
  };
  for (auto &c : cases)
    EXPECT_EQ(source_line_offsets(c.text.data(), c.text.size()), c.want) << c.text;
}

// ---- The scanner ----

TEST(LinespecScan, FirstHalf) {
  // The scan stops at a blank, a colon or, in a.b.C.m(int), the last dot. Template arguments and
  // "(anonymous namespace)" are passed over whole, but ordinary parentheses are not, so "f(int,
  // char), g" stops at the blank inside them. Double quotes enclose the name, blanks included; a
  // single quote is just skipped, and the scan ends at the next blank.
  struct {
    const char *text;
    const char *rest; // where the first half ends
    int quote_enclosed;
    int skipped; // characters the text pointer moved
  } cases[] = {
      {"main", "", 0, 0},
      {"sample.c:42", ":42", 0, 0},
      {"sample.c : 42", ": 42", 0, 0},
      {"geo::Rect::area", "::Rect::area", 0, 0},
      {"a:b:c", ":c", 0, 0},
      {"main if x", "if x", 0, 0},
      {"main\tthread 1", "thread 1", 0, 0},
      {"\"my file.c\":10", ":10", 1, 1},
      {"'my func' if 1", "func' if 1", 0, 1},
      {"Stack<int, 4>::push", "::push", 0, 0},
      {"f(int, char), g", "char), g", 0, 0},
      {"a.b.C.m(int)", ".m(int)", 0, 0},
      {"-[Cls sel:]", "-[Cls sel:]", 0, 0},
      {"file.m:-[Cls sel]", ":-[Cls sel]", 0, 0},
      {"x.c:10,20", ":10,20", 0, 0},
      {"(anonymous namespace)::peek", "::peek", 0, 0},
      {"N::(anonymous namespace)::f if 1", "::(anonymous namespace)::f if 1", 0, 0},
  };
  for (auto &c : cases) {
    std::string text = c.text;
    char *argptr = text.data();
    // The starting value is neither 0 nor 1, so a scan that left it unset would fail the
    // comparison.
    int enclosed = -1;
    char *p = locate_first_half(&argptr, &enclosed);
    EXPECT_STREQ(p, c.rest) << c.text;
    EXPECT_EQ(enclosed, c.quote_enclosed) << c.text;
    EXPECT_EQ(argptr - text.data(), c.skipped) << c.text;
  }
  // The "<" is not closed, so the scan raises an error, which kvt_catch hands back as a value.
  std::string bad = "Stack<int::f";
  char *argptr = bad.data();
  int enclosed;
  kvt_exception e = kvt_catch(nullptr, mask_all, [&] { locate_first_half(&argptr, &enclosed); });
  EXPECT_STREQ(e.message, "malformed template specification in command");
}

TEST(LinespecScan, TopLevelCommaAndLineNumbers) {
  // Commas inside parentheses, quotes or template brackets do not count. In the quoted row the
  // backslashed quote at 3 does not close the string, so the comma at 4 is passed over and the one
  // at 7 is found. Surplus closing parentheses do not hide a later comma.
  struct {
    const char *text;
    int comma_at; // -1: none
  } commas[] = {
      {"a.c:1,a.c:2", 5},  {"f(int,int)", -1},    {"'a,b'", -1},
      {"\"x\\\",y\",z", 7}, {"S<1,2>,3", 6},       {"a)),b", 3},
  };
  for (auto &c : commas) {
    std::string text = c.text;
    char *p = find_toplevel_char(text.data(), ',');
    EXPECT_EQ(p == nullptr ? -1 : static_cast<int>(p - text.data()), c.comma_at) << c.text;
  }
  // A lone sign counts as a line number, and digits must be followed by a blank, a comma or the
  // end. "10x" fails that rule, and "-[a b]" has no digits after its sign.
  struct {
    const char *text;
    int is_line;
  } lines[] = {{"10", 1},  {"+", 1},  {"-", 1},    {"+7", 1},  {"-15,20", 1}, {"42 if x", 1},
               {"10x", 0}, {"", 0},   {"x10", 0},  {"--1", 0}, {"-[a b]", 0}, {"4\t", 1}};
  for (auto &c : lines)
    EXPECT_EQ(linespec_is_line_number(c.text), c.is_line) << c.text;
}

TEST(LinespecScan, NameEnds) {
  const char *breaks = " \t\n!@#$%^&*()+=|~`}{[]\"';:?/>.<,-";
  struct {
    const char *text;
    int quoted; // the opening quote is the character before the name
    const char *rest;
    const char *name;
  } cases[] = {
      {"main", 0, "", "main"},
      {"main if x > 1", 0, "if x > 1", "main"},
      {"describe(int)", 0, "", "describe(int)"},
      {"describe(const char*) if 1", 0, "if 1", "describe(const char*)"},
      {"max_of<int>(int, int)", 0, "", "max_of<int>(int, int)"},
      {"area() const", 0, "", "area() const"},
      {"f(g(1)", 0, "", "f(g(1)"},
      {"$bpnum if 1", 0, "if 1", "$bpnum"},
      {"$$2", 0, "", "$$2"},
      {"foo bar' if 1", 1, "if 1", "foo bar"},
      {"'quoted'", 0, "", "quoted"},
      {"(anonymous namespace)::peek if 1", 0, "if 1", "(anonymous namespace)::peek"},
      {"N::(anonymous namespace)::f(int)", 0, "", "N::(anonymous namespace)::f(int)"},
      {"(anonymous namespace)::A::m", 0, "", "(anonymous namespace)::A::m"},
      {"(anonymous namespace)", 0, "", "(anonymous namespace)"},
  };
  for (auto &c : cases) {
    // For a quoted case the quote is put back in front, and the scan gets its position along with
    // a start one character later. Unquoted cases pass null instead.
    std::string text = std::string(c.quoted ? "'" : "") + c.text;
    char *start = text.data() + (c.quoted ? 1 : 0);
    char *end = linespec_name_end(start, c.quoted ? text.data() : nullptr, 0, breaks);
    // The copy drops the closing quote and trailing blanks: "foo bar' if 1" yields "foo bar".
    std::string name = linespec_name_copy(start, end, c.quoted);
    // Blanks are skipped here so that the table can state the rest from its next word.
    while (*end == ' ' || *end == '\t')
      end++;
    EXPECT_STREQ(end, c.rest) << c.text;
    EXPECT_EQ(name, c.name) << c.text;
  }
  std::string unmatched = "'foo";
  kvt_exception e = kvt_catch(nullptr, mask_all, [&] {
    linespec_name_end(unmatched.data() + 1, unmatched.data(), 0, breaks);
  });
  EXPECT_STREQ(e.message, "Unmatched single quote.");
  // A method name needs its closing bracket; a leading colon, as left after a file name, is
  // accepted.
  EXPECT_TRUE(is_objc_method_format("-[A b]"));
  EXPECT_TRUE(is_objc_method_format(":+[A b]"));
  EXPECT_FALSE(is_objc_method_format("-[A b"));
  EXPECT_FALSE(is_objc_method_format(":"));
  EXPECT_FALSE(is_objc_method_format("-"));
}

} // namespace
