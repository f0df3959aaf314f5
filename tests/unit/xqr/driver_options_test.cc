/*
 * Feeds command lines through the option decoder into process_command and checks the global state
 * it leaves behind: the input and switch lists, the search prefixes, and the settings for saved
 * temporaries, help and debug comparison. The fixture's run method decodes the words and makes the
 * call, and the two list methods turn the global arrays into one string for comparison. Since that
 * state is global, SetUp resets it before a test starts, and TearDown releases the decoded arrays,
 * the printer and the prefix lists. A test that calls run twice must itself reset any global that
 * would carry over.
 */
#include "libpqz/intl.h"
#include "xqr/driver-options.h"
#include "xqr/execute.h"
#include "xqr/search.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

class ProcessCommand : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp writes the generated name over the X characters, so the template has to be a
    // writable array.
    char tmpl[] = "/tmp/driver-options-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = std::string(tmpl) + "/";
    // The files need to exist because process_command reports an input it can't find and leaves it
    // out of the list.
    for (const char *f : {"a.c", "b.o", "x.a"})
      std::ofstream(dir + f) << "x";
    progname = "xqr";
    // Plain apostrophes as quotes let the tests compare messages as literal text.
    open_quote = close_quote = "'";
    diagnostic_initialize(global_dc, N_OPTS);
    global_options = global_options_init;
    global_options_set = global_options_init;
    spec_lang = nullptr;
    save_temps_flag = 0;
    save_temps_prefix = nullptr;
    save_temps_length = 0;
    print_help_list = print_version = print_subprocess_help = 0;
    // Values inherited from the shell that starts the tests could add prefixes or switches, so
    // they are cleared for each test.
    unsetenv("XQR_EXEC_PREFIX");
    unsetenv("COMPILER_PATH");
    unsetenv("XQR_COMPARE_DEBUG");
  }
  void TearDown() override {
    // The arrays are released here and not in run, so whatever process_command left pointing into
    // them stays readable while the test checks the lists.
    for (auto &[array, count] : decoded_arrays)
      free_decoded_options(array, count);
    // Order matters: the printer's contents go first, then the object, then the global pointer is
    // cleared so that it doesn't dangle.
    pp_base_destroy(global_dc->printer);
    delete global_dc->printer;
    global_dc->printer = nullptr;
    std::free(global_dc->classify_diagnostic);
    free_search_list(&exec_prefixes);
    free_search_list(&startfile_prefixes);
    free_search_list(&include_prefixes);
    std::system(("rm -rf '" + dir + "'").c_str());
  }
  std::string path(const char *f) {
    names.push_back(dir + f);
    return names.back();
  }
  // Runs the command-line pass; returns what it wrote on standard error.
  std::string run(std::vector<std::string> words, bool capture = true) {
    words.insert(words.begin(), "/no/such/bin/xqr");
    // The words are copied into a deque because push_back on it leaves existing elements in place.
    // Pointers from c_str therefore stay valid through later calls in the same test.
    for (const std::string &w : words)
      kept.push_back(w);
    std::vector<const char *> argv;
    // Only the newest words belong to this call. If kept already held 6 strings and this call adds
    // 4, the loop starts at index 6.
    for (size_t i = kept.size() - words.size(); i < kept.size(); i++)
      argv.push_back(kept[i].c_str());
    argv.push_back(nullptr);
    cl_decoded_option *decoded;
    unsigned int count;
    // The count passed leaves out the null pointer that ends argv.
    decode_cmdline_options_to_array(static_cast<unsigned>(argv.size() - 1), argv.data(), CL_DRIVER, &decoded,
                                    &count);
    decoded_arrays.emplace_back(decoded, count);
    // A death test captures the child's standard error itself. A second capture here would swallow
    // the message it has to match, so such callers pass false.
    if (!capture) {
      process_command(count, decoded);
      return "";
    }
    testing::internal::CaptureStderr();
    process_command(count, decoded);
    return testing::internal::GetCapturedStderr();
  }
  // Shows each input as name(language), with empty parentheses when the language is null.
  std::string infile_list() {
    std::string s;
    for (int i = 0; i < n_infiles; i++)
      s += std::string(i ? " " : "") + infiles[i].name + "(" + (infiles[i].language ? infiles[i].language : "") +
           ")";
    return s;
  }
  // Shows each switch as its first part, a "!" if it is marked validated, and each argument in
  // brackets. An args pointer may be null, or lead to a list that ends in null.
  std::string switch_list() {
    std::string s;
    for (int i = 0; i < n_switches; i++) {
      s += std::string(i ? " " : "") + switches[i].part1 + (switches[i].validated ? "!" : "");
      for (const char **a = switches[i].args; a != nullptr && *a != nullptr; a++)
        s += std::string("[") + *a + "]";
    }
    return s;
  }
  std::string dir;
  std::deque<std::string> kept, names;
  std::vector<std::pair<cl_decoded_option *, unsigned int>> decoded_arrays;
};

} // namespace

TEST_F(ProcessCommand, InputsAndLinkerInputsInOrder) {
  std::string a = path("a.c"), b = path("b.o");
  // Commas split the -Wl text, so "-Wl,-Map,out.map" gives two inputs and "-Wl," gives one with an
  // empty name. Linker inputs carry the language "*" and keep their place among the files.
  EXPECT_EQ(run({a, "-Wl,-Map,out.map", "-lm", b, "-Wl,", "-Xlinker", "-q"}), "");
  EXPECT_EQ(infile_list(), a + "() -Map(*) out.map(*) -lm(*) " + b + "() (*) -q(*)");
  EXPECT_EQ(n_switches, 0);
  EXPECT_EQ(switches[n_switches].part1, nullptr); // terminated
  EXPECT_EQ(infiles[n_infiles].name, nullptr);
}

TEST_F(ProcessCommand, LanguagesFollowMinusX) {
  std::string a = path("a.c"), b = path("b.o");
  // "-x none" ends the effect of "-x c", which is why b.o is listed without a language.
  EXPECT_EQ(run({"-x", "c", a, "-x", "none", b}), "");
  EXPECT_EQ(infile_list(), a + "(c) " + b + "()");
  EXPECT_EQ(run({a, "-x", "c"}), "xqr: warning: '-x c' after last input file has no effect\n");
}

TEST_F(ProcessCommand, MissingInputsAndMemberOffsets) {
  std::string xa = path("x.a"), missing = path("gone.c");
  std::string member = xa + "@12", missing_member = missing + "@0x10";
  // For a name with an "@" offset, the file before the "@" is what has to exist: x.a@12 is
  // accepted because x.a is there. The message for a missing one shows the whole word, and "-"
  // needs no file.
  EXPECT_EQ(run({member, missing, missing_member, "-"}),
            "xqr: error: " + missing + ": No such file or directory\nxqr: error: " + missing_member +
                ": No such file or directory\n");
  EXPECT_EQ(infile_list(), member + "() -()");
}

TEST_F(ProcessCommand, SwitchesKeepCanonicalWords) {
  std::string b = path("b.o");
  EXPECT_EQ(run({"-O2", "-DX", "-c", "-B", dir.substr(0, dir.size() - 1), "--nonesuch", "-fPIC", "-pipe", "-o",
                 "out.o", b}),
            "");
  // Joined text such as O2 stays whole, while D, B and o show their argument separately. Only B
  // and pipe are marked validated at this point.
  EXPECT_EQ(switch_list(), "O2 D[X] c B![" + dir.substr(0, dir.size() - 1) + "] -nonesuch fPIC pipe! o[out.o]");
  // The directory got its slash and leads the program list.
  ASSERT_NE(exec_prefixes.plist, nullptr);
  EXPECT_EQ(std::string(exec_prefixes.plist->prefix), dir);
  EXPECT_EQ(have_c, 1);
  EXPECT_EQ(have_o, 1);
}

TEST_F(ProcessCommand, SaveTempsPrefix) {
  std::string b = path("b.o");
  run({"-o", "sub/out.o", "-save-temps=obj", b});
  ASSERT_NE(save_temps_prefix, nullptr);
  // The suffix is dropped from the -o name: "sub/out.o" becomes "sub/out", which is 7 characters.
  EXPECT_STREQ(save_temps_prefix, "sub/out");
  EXPECT_EQ(save_temps_length, 7u);
  // The flag is global and still set from the first run, so it is cleared before the second.
  save_temps_flag = 0;
  run({"-o", "out.o", "-save-temps", "-pipe", b});
  EXPECT_EQ(save_temps_prefix, nullptr);
  // Saving temporaries overrides -pipe, whose slot ends up as 0 although the option was given.
  EXPECT_EQ(global_options.slots[VAR_pipe].value, 0);
  EXPECT_EXIT(run({"-save-temps=elsewhere", b}, false), testing::ExitedWithCode(1),
              "xqr: fatal error: '-save-temps=elsewhere' is an unknown -save-temps option");
}

TEST_F(ProcessCommand, HelpCompilesADummyInput) {
  run({"--help"});
  // With no real input, a placeholder C input is added, and --help is also queued for the linker.
  EXPECT_EQ(infile_list(), "help-dummy(c)");
  EXPECT_EQ(print_help_list, 1);
  ASSERT_EQ(VEC_length(linker_options), 1u);
  EXPECT_STREQ(linker_options->vec[0], "--help");
}

TEST_F(ProcessCommand, CollectOptionsQuoteApostrophes) {
  std::string b = path("b.o");
  run({"-DX='y'", "-O2", b});
  global_options.slots[VAR_v].value = 0;
  set_collect_xqr_options();
  // Each word is put in apostrophes. An apostrophe inside a word closes the quotes, adds an
  // escaped one and opens them again, so X='y' becomes 'X='\''y'\'''.
  EXPECT_STREQ(std::getenv("COLLECT_XQR_OPTIONS"), "'-D' 'X='\\''y'\\''' '-O2'");
}

TEST_F(ProcessCommand, CompareDebugFromTheEnvironment) {
  std::string b = path("b.o");
  // SetUp doesn't reset compare_debug, so the test clears it before use and again at the end.
  compare_debug = 0;
  setenv("XQR_COMPARE_DEBUG", "1", 1);
  run({b});
  EXPECT_EQ(compare_debug, 1);
  EXPECT_EQ(switch_list(), "fcompare-debug=-gtoggle");
  compare_debug = 0;
  unsetenv("XQR_COMPARE_DEBUG");
}
