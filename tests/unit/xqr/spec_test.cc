/*
 * Expands spec strings against a chosen set of switches and compares the commands, words or errors
 * that result. The fixture puts the global driver state back to a known start, then switches_are
 * sets the command line. After that expand runs do_spec and returns the echoed commands, while
 * words runs do_spec_2 and returns the separate arguments. Specs, switches, options and the
 * argument buffer are globals, so the set-up order counts. Fatal errors end the process and are
 * therefore tested in a child.
 */
#include "libpqz/intl.h"
#include "xqr/driver-options.h"
#include "xqr/execute.h"
#include "xqr/spec.h"
#include "xqr/specs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Commands are shown as under -### and never run.
class Specs : public ::testing::Test {
protected:
  void SetUp() override {
    progname = "xqr";
    open_quote = close_quote = "'";
    diagnostic_initialize(global_dc, 0);
    // Copies every option back to its initial value, so VAR_v has to be set after it. With
    // verbose_only_flag also on, commands go to standard error instead of being run.
    global_options = global_options_init;
    global_options.slots[VAR_v].value = 1;
    verbose_only_flag = 1;
    // What command lines of earlier tests chose does not shape these.
    save_temps_flag = 0;
    save_temps_prefix = nullptr;
    save_temps_length = 0;
    print_help_list = print_version = print_subprocess_help = 0;
    n_switches = 0;
    alloc_args();
    init_spec();
    // The input name fixes what the file escapes give: %b is "a", %B is "a.c" and %i is "dir/a.c".
    set_input("dir/a.c");
    input_file_compiler = nullptr;
  }
  void TearDown() override {
    VEC_free_heap(argbuf);
    pp_base_destroy(global_dc->printer);
    delete global_dc->printer;
    // The printer belongs to one test only: the next SetUp initializes the diagnostic context
    // again and gets a new one.
    global_dc->printer = nullptr;
    std::free(global_dc->classify_diagnostic);
  }
  // Replaces the switches of the case before. The first string of each entry is the switch and the
  // rest are its arguments, so {"-D", "X"} is saved with one argument.
  void switches_are(std::vector<std::vector<const char *>> sw) {
    n_switches = 0;
    for (auto &s : sw)
      save_switch(s[0], s.size() - 1, s.data() + 1, false);
  }
  // Gives the commands as they would be echoed, error messages included, and adds "[failed]" when
  // do_spec returns a negative value.
  std::string expand(const char *spec) {
    testing::internal::CaptureStderr();
    int r = do_spec(spec);
    std::string all = testing::internal::GetCapturedStderr(), out;
    // Under -v the exported options are echoed before each command.
    for (size_t pos = 0; pos < all.size();) {
      size_t nl = all.find('\n', pos);
      // The newline stays part of the line; a last line without one is taken to the end of the
      // text.
      std::string line = all.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos + 1);
      if (line.rfind("COLLECT_XQR_OPTIONS=", 0) != 0)
        out += line;
      pos = nl == std::string::npos ? all.size() : nl + 1;
    }
    return r < 0 ? out + "[failed]" : out;
  }
  // do_spec_2 leaves the arguments of the unfinished command in argbuf, so they can be read one by
  // one. They are copied into strings because the buffer is used again by the next expansion.
  std::vector<std::string> words(const char *spec) {
    do_spec_2(spec);
    std::vector<std::string> w;
    for (unsigned i = 0; i < VEC_length(argbuf); i++)
      w.push_back(argbuf->vec[i]);
    return w;
  }
};

} // namespace

TEST_F(Specs, Conditions) {
  // Among contradicting switches the last one wins. After -O2 -O3 the test for O2 fails, though
  // %{O*} still prints both, and -fno-foo followed by -ffoo leaves only the branch for ffoo.
  struct {
    std::vector<std::vector<const char *>> switches;
    const char *spec, *out;
  } cases[] = {
      {{{"-c"}}, "p %{!c:X}", " p\n"},
      {{}, "p %{!c:X}", " p X\n"},
      {{{"-O2"}, {"-O3"}}, "p %{O*}", " p -O2 -O3\n"},
      {{{"-O2"}, {"-O3"}}, "p %{O2:yes}", " p\n"},
      {{{"-fno-foo"}, {"-ffoo"}}, "p %{fno-foo:A} %{ffoo:B}", " p B\n"},
      {{{"-ffoo"}, {"-fno-foo"}}, "p %{fno-foo:A} %{ffoo:B}", " p A\n"},
      {{}, "p %{a:X;b:Y;:Z}", " p Z\n"},
      {{{"-a"}, {"-b"}}, "p %{a:X;b:Y;:Z}", " p X\n"},
      {{{"-b"}}, "p %{a|b:either}", " p either\n"},
      {{{"-Wall"}, {"-Wextra"}}, "p %{W*:w%*}", " p wall wextra\n"},
      {{{"-D", "X"}, {"-U", "Y"}, {"-D", "Z"}}, "p %{D*&U*}", " p -D X -U Y -D Z\n"},
      {{{"-o", "dir/out.o"}}, "p %{o*:%.d%*}", " p dir/out.d\n"},
      {{{"-O2"}}, "p %<O2 %{O2:yes}", " p\n"},
      {{}, "p %{.c:C}%{.cc:CC}", " p C\n"},
      {{}, "p %b %B %i %O", " p a a.c dir/a.c .o\n"},
      {{}, "p a\\ b 100%%", " p \"a b\" \"100%\"\n"},
      {{}, "a x |\nb y", " a x\n b y\n"},
      {{}, "p %(version)", " p 4.6.0\n"},
      {{}, "p %:if-exists-else(/no/such/file alt) %:if-exists(/no/such/file)", " p alt\n"},
      {{{"-mvers=4.5"}}, "p %:version-compare(>= 4.0 mvers= new) %:version-compare(< 4.0 mvers= old)", " p new\n"},
      {{}, "p %:version-compare(!< 4.0 mvers= none-given)", " p none-given\n"},
  };
  for (const auto &c : cases) {
    switches_are(c.switches);
    EXPECT_EQ(expand(c.spec), c.out) << c.spec;
  }
}

TEST_F(Specs, PipelinesUnderPipe) {
  global_options.slots[VAR_pipe].value = 1;
  // Without -pipe, as in the test above, the "|" is dropped and two separate commands result. With
  // it, %|.s turns into "-" and %m.s into nothing, so no temporary file is named.
  EXPECT_EQ(expand("a x |\nb y"), " a x |\n b y\n");
  EXPECT_EQ(expand("cc -o %|.s |\nas %m.s"), " cc -o - |\n as\n");
}

// A "|" that leaves a command of a pipeline empty (at either end, or after
// another "|") goes, rather than a command without a program being run.
TEST_F(Specs, EmptyCommandsOfAPipeline) {
  // In "p x | | |" followed by a new line, all the bars go and the line end still separates the
  // commands, so "p x" is not piped into "q y".
  struct {
    const char *spec, *out;
  } cases[] = {
      {"p x | |", " p x\n"},
      {"| p x", " p x\n"},
      {"p x | | q y", " p x |\n q y\n"},
      {"p x | | |\nq y", " p x\n q y\n"},
      {"| |", ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(expand(c.spec), c.out) << c.spec;
}

TEST_F(Specs, TemporaryNames) {
  std::vector<std::string> g = words("%g.s %g.s %u.s %u.s %U.s %j");
  ASSERT_EQ(g.size(), 6u);
  EXPECT_EQ(g[0], g[1]); // %g: one name per suffix
  EXPECT_NE(g[2], g[3]); // %u: a new one each time
  EXPECT_EQ(g[3], g[4]); // %U: the last %u
  EXPECT_EQ(g[0].substr(g[0].size() - 2), ".s");
  EXPECT_EQ(g[5], "/dev/null");
  // The names stand for files that were really created, so they are removed here; /dev/null must
  // be left alone.
  for (const std::string &w : g)
    if (w != "/dev/null")
      std::remove(w.c_str());
  // %O stands for the object suffix ".o" and joins the suffix of %g, so "%g.x%O" ends in ".x.o".
  std::vector<std::string> o = words("%g%O %g.x%O");
  EXPECT_EQ(o[0].substr(o[0].size() - 2), ".o");
  EXPECT_EQ(o[1].substr(o[1].size() - 4), ".x.o");
  for (const std::string &w : o)
    std::remove(w.c_str());
}

// A temporary file goes by its own name, whatever else its word holds.
TEST_F(Specs, TemporaryFilesGoWhateverTheirWord) {
  std::vector<std::string> w = words("%g.q) x%u.q,");
  ASSERT_EQ(w.size(), 2u);
  // Strips the characters around the names: the ")" after the first, and the "x" before and the
  // "," after the second.
  std::string g = w[0].substr(0, w[0].size() - 1), u = w[1].substr(1, w[1].size() - 2);
  // Both files must exist first, or their absence after delete_temp_files would prove nothing.
  EXPECT_EQ(access(g.c_str(), F_OK), 0) << g;
  EXPECT_EQ(access(u.c_str(), F_OK), 0) << u;
  delete_temp_files();
  EXPECT_NE(access(g.c_str(), F_OK), 0) << g;
  EXPECT_NE(access(u.c_str(), F_OK), 0) << u;
}

TEST_F(Specs, Failures) {
  // %e gives up the whole spec with a negative result, so "q" is not reached. The two errors after
  // it are only reported, and the command is still shown.
  EXPECT_EQ(expand("p %e-E or -x required\nq"), "xqr: error: -E or -x required\n[failed]");
  EXPECT_EQ(expand("p %q"), "xqr: error: spec failure: unrecognized spec option 'q'\n p\n");
  EXPECT_EQ(expand("p %*"),
            "xqr: error: spec failure: '%*' has not been initialized by pattern match\n p\n");
  // The messages are matched as regular expressions, which is why a literal "*" is escaped.
  struct {
    const char *spec, *message;
  } fatal[] = {
      {"p %", "xqr: fatal error: spec 'p %' invalid"},
      {"p %{S:%*}", "braced spec body '%\\*}' is invalid"},
      {"p %{S:x", "braced spec body 'x' is invalid"},
      {"p %{!S}", "braced spec '!S}' is invalid at '}'"},
      {"p %{:x}", "braced spec ':x}' is invalid at ':'"},
      {"p %Wx", "spec 'p %Wx' has invalid '%Wx'"},
      {"p %:nosuch()", "unknown spec function 'nosuch'"},
      {"p %:if-exists(", "malformed spec function arguments"},
      {"p %:bad!name()", "malformed spec function name"},
      {"p %:version-compare(>=)", "too few arguments to %:version-compare"},
      {"p %:getenv(NO_SUCH_VARIABLE_HERE x)", "environment variable 'NO_SUCH_VARIABLE_HERE' not defined"},
      {"p %g.s%Ox", "spec 'p %g.s%Ox' has invalid '%0x'"},
  };
  for (const auto &f : fatal)
    EXPECT_EXIT(do_spec(f.spec), testing::ExitedWithCode(1), f.message) << f.spec;
}

// A spec file can name a spec from itself, nest braces past the stack or
// make each spec name the next several times: the driver stops with an
// error, where a real spec's nesting still expands.
TEST_F(Specs, RunawayNesting) {
  // Builds n conditions inside each other, so nest(2) is "p %{!x:%{!x:y}}". No switch x is given,
  // so each condition holds and the innermost "y" is reached.
  auto nest = [](int n) {
    std::string s = "p ";
    for (int i = 0; i < n; i++)
      s += "%{!x:";
    return s + "y" + std::string(static_cast<size_t>(n), '}');
  };
  EXPECT_EQ(expand(nest(50).c_str()), " p y\n");
  set_spec("self", "%(self) x", true);
  EXPECT_EXIT(do_spec("p %(self)"), testing::ExitedWithCode(1), "fatal error: spec '%\\(self\\) x' nested too deeply");
  EXPECT_EXIT(do_spec(nest(300).c_str()), testing::ExitedWithCode(1), "nested too deeply");
  std::string deep = nest(300);
  // Skips the four characters "p %{", because validate_switches starts inside the brace.
  EXPECT_EXIT(validate_switches(deep.c_str() + 4), testing::ExitedWithCode(1), "nested too deeply");
  // Each spec names the next one four times, so s0 would expand s20 4^20 times, about 10^12. The
  // nesting is only some 20 deep, so the limit on depth does not stop this and one on the amount
  // of expansion has to.
  for (int i = 0; i < 20; i++) {
    std::string next = "%(s" + std::to_string(i + 1) + ")";
    set_spec(("s" + std::to_string(i)).c_str(), (next + next + next + next).c_str(), true);
  }
  set_spec("s20", "x", true);
  EXPECT_EXIT(do_spec("p %(s0)"), testing::ExitedWithCode(1), "spec '%\\(s20\\).*' expands too far");
}

TEST_F(Specs, LinkerOptionsOnce) {
  // The recorded linker options are global and outlast a do_spec call, so the list is emptied
  // before and after. The second expand below relies on -lfoo still being there from the first.
  VEC_free_heap(linker_options);
  EXPECT_EQ(expand("p %x{-lfoo} %X"), " p -lfoo\n");
  // A second recording of the same option abandons the rest.
  EXPECT_EQ(expand("p %x{-lfoo} never"), " p\n");
  VEC_free_heap(linker_options);
}

TEST_F(Specs, SelfSpecsFeedTheCommandLine) {
  switches_are({{"-O2"}});
  // A switch removed by %< keeps its place in the array and only gets the 0x8 bit in live_cond,
  // while the new ones are appended. Code that walks switches has to look at that bit.
  do_self_spec("%<O2 -O1 -funroll");
  std::string parts;
  for (int i = 0; i < n_switches; i++)
    parts += std::string(switches[i].part1) + ((switches[i].live_cond & 0x8) ? "(gone) " : " ");
  EXPECT_EQ(parts, "O2(gone) O1 funroll ");
  EXPECT_EXIT(do_self_spec("file.c"), testing::ExitedWithCode(1), "switch 'file.c' does not start with '-'");
}
