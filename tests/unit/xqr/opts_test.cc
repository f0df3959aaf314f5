/*
 * Checks the option table, the decoding of command-line words into entries, and the step that
 * applies those entries to the option structures. The table test proves the order and links
 * between rows that lookup and cancelling depend on. The decoding tests use a small wrapper that
 * owns the decoded array, and the last test passes such entries one by one to read_cmdline_option
 * with its own handlers.
 */
#include "libpqz/intl.h"
#include "libpqz/opts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Decoded {
  std::vector<cl_decoded_option> entries;
  cl_decoded_option *array = nullptr;
  unsigned count = 0;
  // Adds the program name in front and a null pointer at the end; the count passed leaves out the
  // null.
  explicit Decoded(std::vector<const char *> words) {
    words.insert(words.begin(), "xqr");
    words.push_back(nullptr);
    decode_cmdline_options_to_array(static_cast<unsigned>(words.size() - 1), words.data(), CL_DRIVER, &array,
                                    &count);
    // The copied entries share their pointers with the array, so they are valid only while this
    // object lives.
    entries.assign(array, array + count);
  }
  ~Decoded() { free_decoded_options(array, count); }
  // Uses at, so an index past the end throws instead of reading beyond the entries.
  const cl_decoded_option &operator[](size_t i) const { return entries.at(i); }
};

// Joins the canonical words with "|" so that word boundaries show: "-o|a.out" is two words, while
// "-O2" is one.
std::string canonical(const cl_decoded_option &d) {
  std::string s;
  for (size_t i = 0; i < d.canonical_option_num_elements; i++)
    s += (i ? "|" : "") + std::string(d.canonical_option[i] ? d.canonical_option[i] : "(none)");
  return s;
}

} // namespace

TEST(OptionTable, RowsAreSortedAndChained) {
  ASSERT_EQ(cl_options_count, 1034u);
  for (unsigned i = 0; i < cl_options_count; i++) {
    const cl_option &o = cl_options[i];
    if (i > 0) {
      // Strictly ascending order also rules out two rows with the same text.
      EXPECT_LT(std::strcmp(cl_options[i - 1].opt_text, o.opt_text), 0) << o.opt_text;
    }
    // The stored length leaves out the leading dash, which is why the prefix comparison below
    // starts at character 1.
    EXPECT_EQ(o.opt_len, std::strlen(o.opt_text) - 1);
    // The back chain is the nearest earlier row whose text is a prefix.
    unsigned back = cl_options_count;
    // The test comes before the decrement, so the walk begins at row i - 1 and doesn't run at all
    // for row 0. When no row matches, back keeps the table size as its "none" value.
    for (unsigned j = i; j-- > 0;)
      if (std::strncmp(o.opt_text + 1, cl_options[j].opt_text + 1, cl_options[j].opt_len) == 0) {
        back = j;
        break;
      }
    EXPECT_EQ(o.back_chain, back) << o.opt_text;
    // -W, -f and -m rows negate themselves unless they reject a "no-" form.
    bool wfm = o.opt_text[1] == 'W' || o.opt_text[1] == 'f' || o.opt_text[1] == 'm';
    if (wfm && (o.flags & CL_REJECT_NEGATIVE) == 0) {
      // A row that names itself lets a later "no-" form cancel an earlier positive one, and the
      // reverse.
      EXPECT_EQ(o.neg_index, static_cast<int>(i)) << o.opt_text;
    }
    if (o.alias_target < cl_options_count) {
      const cl_option &t = cl_options[o.alias_target];
      // An alias has to lead straight to a real option, so one step resolves it. Targets marked as
      // separate aliases are the exception.
      EXPECT_TRUE(t.alias_target == N_OPTS || (t.flags & CL_SEPARATE_ALIAS) != 0) << o.opt_text;
    }
  }
  // These two rows name each other, so whichever is given later cancels the other. A value of -1
  // means that nothing is cancelled.
  EXPECT_EQ(cl_options[OPT_pie].neg_index, OPT_shared);
  EXPECT_EQ(cl_options[OPT_shared].neg_index, OPT_pie);
  EXPECT_EQ(cl_options[OPT_ansi].neg_index, -1);
  // The debug-format cycle closes on itself.
  int at = OPT_gcoff, steps = 0;
  do {
    at = cl_options[at].neg_index;
    // The step limit keeps the loop from running on if the chain never returned to its start.
    steps++;
  } while (at != OPT_gcoff && steps < 10);
  EXPECT_EQ(steps, 7);
}

TEST(OptionDecoding, Cases) {
  // The words are decoded even when the driver doesn't take the option; the wrong-language bit
  // only marks that. A long option may be shortened while it stays unambiguous: --verb gives -v
  // and --vers gives --version, but --ver fits both and is unknown. An alias may supply an
  // argument, as when -fstack-check becomes -fstack-check=specific.
  struct {
    std::vector<const char *> words;
    size_t index;
    const char *arg;
    int value;
    int errors;
    const char *canonical;
    const char *typed;
  } cases[] = {
      {{"-"}, OPT_SPECIAL_input_file, "-", 1, 0, "-", "-"},
      {{"hello.c"}, OPT_SPECIAL_input_file, "hello.c", 1, 0, "hello.c", "hello.c"},
      {{"-Wno-unused"}, OPT_Wunused, nullptr, 0, CL_ERR_WRONG_LANG, "-Wno-unused", "-Wno-unused"},
      {{"-fno-PIC"}, OPT_fPIC, nullptr, 0, CL_ERR_WRONG_LANG, "-fno-PIC", "-fno-PIC"},
      {{"--machine", "no-thumb"}, OPT_mthumb, nullptr, 0, CL_ERR_WRONG_LANG, "-mno-thumb", "--machine no-thumb"},
      {{"--machine=arm"}, OPT_marm, nullptr, 1, CL_ERR_WRONG_LANG, "-marm", "--machine=arm"},
      {{"--output", "a.out"}, OPT_o, "a.out", 1, 0, "-o|a.out", "--output a.out"},
      {{"--output=a.out"}, OPT_o, "a.out", 1, 0, "-o|a.out", "--output=a.out"},
      {{"-Ofast"}, OPT_Ofast, nullptr, 1, CL_ERR_WRONG_LANG, "-Ofast", "-Ofast"},
      {{"-O2"}, OPT_O, "2", 1, CL_ERR_WRONG_LANG, "-O2", "-O2"},
      {{"-O"}, OPT_O, "", 1, CL_ERR_WRONG_LANG, "-O", "-O"},
      {{"-o"}, OPT_o, nullptr, 1, CL_ERR_MISSING_ARG, "-o", "-o"},
      {{"-fabi-version=x"}, OPT_fabi_version_eq, "x", -1, CL_ERR_WRONG_LANG | CL_ERR_UINT_ARG,
       "-fabi-version=x", "-fabi-version=x"},
      {{"--verb"}, OPT_v, nullptr, 1, 0, "-v", "--verb"},
      {{"--vers"}, OPT__version, nullptr, 1, 0, "--version", "--vers"},
      {{"--he"}, OPT__help, nullptr, 1, 0, "--help", "--he"},
      {{"-fhelp"}, OPT__help, nullptr, 1, 0, "--help", "-fhelp"},
      {{"--ver"}, OPT_SPECIAL_unknown, "--ver", 1, 0, "--ver", "--ver"},
      {{"--out"}, OPT_SPECIAL_unknown, "--out", 1, 0, "--out", "--out"},
      {{"-fstack-check"}, OPT_fstack_check_eq, "specific", 1, CL_ERR_WRONG_LANG, "-fstack-check=specific",
       "-fstack-check"},
      {{"-fno-stack-check"}, OPT_fstack_check_eq, "no", 1, CL_ERR_WRONG_LANG, "-fstack-check=no",
       "-fno-stack-check"},
      {{"-ansi"}, OPT_ansi, nullptr, 1, CL_ERR_WRONG_LANG, "-ansi", "-ansi"},
      {{"-fno-pie-not-an-option"}, OPT_SPECIAL_unknown, "-fno-pie-not-an-option", 1, 0, "-fno-pie-not-an-option",
       "-fno-pie-not-an-option"},
      {{"-fno-abi-version=2"}, OPT_SPECIAL_unknown, "-fno-abi-version=2", 0, CL_ERR_NEGATIVE,
       "-fno-abi-version=2", "-fno-abi-version=2"},
      {{"-fall-virtual"}, OPT_SPECIAL_ignore, nullptr, 1, 0, "(none)", "-fall-virtual"},
  };
  for (const auto &c : cases) {
    Decoded d(c.words);
    std::string what = c.words[0];
    // The program name plus one option, even where the option took two words, as with "--machine
    // no-thumb".
    ASSERT_EQ(d.count, 2u) << what;
    EXPECT_EQ(d[0].opt_index, OPT_SPECIAL_program_name);
    EXPECT_EQ(d[1].opt_index, c.index) << what;
    EXPECT_STREQ(d[1].arg, c.arg) << what;
    EXPECT_EQ(d[1].value, c.value) << what;
    EXPECT_EQ(d[1].errors, c.errors) << what;
    EXPECT_EQ(canonical(d[1]), c.canonical) << what;
    EXPECT_STREQ(d[1].orig_option_with_args_text, c.typed) << what;
  }
}

TEST(OptionDecoding, LaterOptionsCancelEarlierOnes) {
  Decoded walls({"-Wall", "x.c", "-Wextra", "-Wno-all"});
  // Of the five entries including the program name, -Wall is dropped because -Wno-all comes later.
  // The others keep their order, and the file between them doesn't prevent it.
  ASSERT_EQ(walls.count, 4u);
  EXPECT_EQ(walls[1].opt_index, OPT_SPECIAL_input_file);
  EXPECT_EQ(walls[2].opt_index, OPT_Wextra);
  EXPECT_EQ(walls[3].opt_index, OPT_Wall);
  EXPECT_EQ(walls[3].value, 0);

  Decoded link({"-pie", "-shared"});
  ASSERT_EQ(link.count, 2u);
  EXPECT_EQ(link[1].opt_index, OPT_shared);

  // The debug-format rows are chained but joined, and joined rows are
  // always kept.
  Decoded debug({"-gcoff", "-gstabs", "-gxcoff+"});
  EXPECT_EQ(debug.count, 4u);
}

namespace {
// Returning true asks for the option to be reported as unrecognized, which is where the --nonesuch
// error comes from.
bool report_unknown(const cl_decoded_option *) { return true; }
std::string wrong_lang;
// Collects the options as typed, so the test can check which ones were passed here and in what
// order.
void note_wrong_lang(const cl_decoded_option *d, unsigned) { wrong_lang += std::string(d->orig_option_with_args_text) + " "; }
int handled = 0;
// Counts the calls and returns true to accept the option.
bool count_handler(xqr_options *, xqr_options *, const cl_decoded_option *, unsigned, int, location_t,
                   const cl_option_handlers *, diagnostic_context *) {
  handled++;
  return true;
}
} // namespace

TEST(OptionDecoding, ReadingOptionsReportsAndSets) {
  progname = "xqr";
  diagnostic_initialize(global_dc, N_OPTS);
  open_quote = close_quote = "'";
  global_options = global_options_init;
  global_options_set = global_options_init;
  // One handler is registered, for driver options only, so options of other languages don't raise
  // its count.
  cl_option_handlers handlers{report_unknown, note_wrong_lang, nullptr, 1, {{count_handler, CL_DRIVER}}};

  // -o comes last so that no word is left to be its argument.
  Decoded d({"-pipe", "-wrapper", "valgrind,-q", "--nonesuch", "-ansi", "-fhandle-exceptions", "-o"});
  testing::internal::CaptureStderr();
  // Entry 0 is the program name, not an option.
  for (unsigned i = 1; i < d.count; i++)
    read_cmdline_option(&global_options, &global_options_set, &d.array[i], UNKNOWN_LOCATION, CL_DRIVER, &handlers,
                        global_dc);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "xqr: error: unrecognized command line option '--nonesuch'\n"
            "xqr: warning: -fhandle-exceptions has been renamed -fexceptions (and is now on by default)\n"
            "xqr: error: missing filename after '-o'\n");
  EXPECT_EQ(global_options.slots[VAR_pipe].value, 1);
  // The second structure records which options were given, apart from the values held in the
  // first.
  EXPECT_EQ(global_options_set.slots[VAR_pipe].value, 1);
  EXPECT_STREQ(global_options.slots[VAR_wrapper].string, "valgrind,-q");
  EXPECT_STREQ(global_options_set.slots[VAR_wrapper].string, "");
  // -fhandle-exceptions appears here as well as in the warnings: it is reported as renamed and
  // also passed on as belonging to another language.
  EXPECT_EQ(wrong_lang, "-ansi -fhandle-exceptions ");
  EXPECT_EQ(handled, 2); // -pipe and -wrapper are driver options
  // The printer's contents are released before the object, and the global pointer is cleared so
  // that nothing later uses the freed printer.
  pp_base_destroy(global_dc->printer);
  delete global_dc->printer;
  std::free(global_dc->classify_diagnostic);
  global_dc->printer = nullptr;
}
