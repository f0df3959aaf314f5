/*
 * Checks message formatting and reporting in two layers. The PrettyPrinter tests mostly send a
 * format through a printer of their own and compare the text, while the Diagnostics tests report
 * through global_dc, which the fixture sets up and releases around each test, and compare what
 * reaches stderr. Calls that end the process run under EXPECT_EXIT in a child, so what they do to
 * global_dc does not come back, though settings made before them are inherited. The quote marks
 * are global too, so tests that depend on them set them first.
 */
#include "libpqz/diagnostic.h"
#include "libpqz/intl.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

using ::testing::ExitedWithCode;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

namespace {

// Undoes diagnostic_initialize and whatever the test added since. The printer's contents are
// destroyed before the object itself is deleted. The tables go to free, which accepts null, so one
// that was never allocated needs no check.
void release(diagnostic_context *context) {
  if (context->printer != nullptr) {
    pp_base_destroy(context->printer);
    delete context->printer;
  }
  std::free(context->classify_diagnostic);
  std::free(context->classification_history);
  std::free(context->push_list);
  context->printer = nullptr;
}

// Formats one message with the drivers' directives.
std::string format(const char *fmt, ...) {
  // A line limit of 0 means no wrapping, and there is no prefix, so the result is the formatted
  // text alone.
  pretty_printer pp;
  pp_construct(&pp, nullptr, 0);
  va_list ap;
  va_start(ap, fmt);
  // Holds a pointer to the argument list, so va_end has to wait until the formatting is done.
  // ENOENT is what %m will print, whatever errno holds.
  text_info text{fmt, &ap, ENOENT};
  pp_base_format(&pp, &text);
  pp_base_output_formatted_text(&pp);
  va_end(ap);
  // Copied into a string first, as the text lives in the printer that the next line destroys.
  std::string out = pp_base_formatted_text(&pp);
  pp_base_destroy(&pp);
  return out;
}

class Diagnostics : public ::testing::Test {
protected:
  void SetUp() override {
    // LocaleQuotes changes these through xqr_init_libintl, so they are put back to plain ASCII
    // whatever ran before.
    open_quote = close_quote = "'";
    progname = "xqr";
    // With a count of 5, options 1 to 4 can be classified; ClassificationByOptionAndLocation
    // checks that 0 and 5 are turned down.
    diagnostic_initialize(global_dc, 5);
  }
  void TearDown() override { release(global_dc); }
};

// Stands in for the lookup of command line options, so that a warning tied to an option is not
// dropped before its classification is consulted.
int always_enabled(int, void *) { return 1; }

// The root of the source tree, wherever it was checked out.
std::string source_root() {
  // Cuts this file's own relative path off __FILE__: "/src/tests/unit/xqr/diagnostic_test.cc"
  // leaves "/src/". The literal must change if the file is moved or renamed.
  std::string self = __FILE__;
  return self.substr(0, self.size() - std::strlen("tests/unit/xqr/diagnostic_test.cc"));
}

} // namespace

TEST(PrettyPrinter, Directives) {
  open_quote = close_quote = "'";
  EXPECT_EQ(format("%qs", "abc"), "'abc'");
  EXPECT_EQ(format("%<-x %s%>", "c"), "'-x c'");
  EXPECT_EQ(format("100%% sure"), "100% sure");
  EXPECT_EQ(format("%m"), std::strerror(ENOENT));
  EXPECT_EQ(format("%d %i %ld %lld %wd", -1, 2, -3L, 4LL, static_cast<int64_t>(-5)), "-1 2 -3 4 -5");
  // The w length takes a 64-bit value, and in hexadecimal it adds the 0x that %x and %lx leave
  // out.
  EXPECT_EQ(format("%u %o %x %lx %wx", 7u, 8u, 255u, 4096UL, static_cast<uint64_t>(255)), "7 10 ff 1000 0xff");
  EXPECT_EQ(format("%c%c", 'o', 'k'), "ok");
  EXPECT_EQ(format("[%.3s] [%.*s]", "abcdef", 2, "xyz"), "[abc] [xy]");
  EXPECT_EQ(format("%2$s %1$s", "world", "hello"), "hello world");
  // The precision comes from argument 1 and the string from argument 2, so 3 and "abcdef" give
  // "abc".
  EXPECT_EQ(format("%2$.*1$s!", 3, "abcdef"), "abc!");
  EXPECT_EQ(format("%qd", 42), "'42'");
}

TEST(PrettyPrinter, LocaleQuotes) {
  // The environment must be set before xqr_init_libintl, which picks locale_utf8 and the quote
  // marks from it.
  setenv("LC_ALL", "C.UTF-8", 1);
  xqr_init_libintl();
  EXPECT_TRUE(locale_utf8);
  // The literals are split because a hexadecimal escape takes every hex digit that follows:
  // "\x98abc" would be read as a single escape.
  EXPECT_EQ(format("%qs", "abc"), "\xe2\x80\x98" "abc" "\xe2\x80\x99");
  setenv("LC_ALL", "C", 1);
  xqr_init_libintl();
  EXPECT_FALSE(locale_utf8);
  EXPECT_EQ(format("%qs", "abc"), "'abc'");
  unsetenv("LC_ALL");
}

TEST(PrettyPrinter, WrappingOnlyWithACutOff) {
  pretty_printer pp;
  pp_construct(&pp, nullptr, 0);
  std::string long_text(300, 'x');
  pp_printf(&pp, "  lead %s tail", long_text.c_str());
  EXPECT_EQ(pp_base_formatted_text(&pp), "  lead " + long_text + " tail");
  pp_base_destroy(&pp);

  // A word that does not fit starts a new line, after the blank before it.
  pp_construct(&pp, "p: ", 40);
  pp.prefixing_rule = DIAGNOSTICS_SHOW_PREFIX_EVERY_LINE;
  pp_base_set_prefix(&pp, strdup("p: "));
  // Prefix and text up to the blank after "echo" fill 34 columns. "foxtrot" would bring that to
  // 41, over the limit of 40, so it starts a new line, which gets the prefix again under the rule
  // set above.
  pp_printf(&pp, "alpha bravo charlie delta echo foxtrot golf");
  EXPECT_STREQ(pp_base_formatted_text(&pp), "p: alpha bravo charlie delta echo \np: foxtrot golf");
  pp_base_destroy(&pp);
}

TEST(PrettyPrinter, BadFormatsAreInternalErrors) {
  // In order: no letter after the percent sign, numbered mixed with plain arguments, a doubled
  // flag, an unknown letter, a precision on a number, two length modifiers, and a numbered
  // argument that skips the first.
  const char *bad[] = {"trailing %", "%1$s %s", "%qqs", "%y", "%.3d", "%lwd", "%2$s"};
  for (const char *fmt : bad)
    EXPECT_EXIT(format(fmt, "a", "b"), ExitedWithCode(4), "internal compiler error: in pp_base_format") << fmt;
}

TEST(PrettyPrinter, IdentifiersForTheLocale) {
  const char *tab = identifier_to_locale("a\tb");
  EXPECT_STREQ(tab, "a\\011b");
  // A name that needs escaping comes back as a new string to be freed. One that needs none comes
  // back as the same pointer, which the comparison below checks by address.
  identifier_to_locale_free(const_cast<char *>(tab));
  const char *plain = "plain";
  EXPECT_EQ(identifier_to_locale(plain), plain);

  struct {
    const char *bytes;
    size_t len;
    size_t expect_len;
    unsigned expect_value;
  } cases[] = {
      {"A", 1, 1, 'A'},
      {"\xC0\x80", 2, 0, 0xFFFFFFFF},     // overlong NUL
      {"\xC3\xA9", 2, 2, 0xE9},
      {"\xE2\x80\x98", 3, 3, 0x2018},
      {"\xED\xA0\x80", 3, 0, 0xFFFFFFFF}, // a surrogate
      {"\xE2\x80", 2, 0, 0xFFFFFFFF},     // cut short
      {"\x80", 1, 0, 0xFFFFFFFF},
  };
  for (const auto &c : cases) {
    // Starts at 0 so that a rejected sequence is seen to store 0xFFFFFFFF, besides returning
    // length 0. For a good one, C3 A9 gives (3 << 6) + 0x29 = 0xE9.
    unsigned value = 0;
    EXPECT_EQ(decode_utf8_char(reinterpret_cast<const unsigned char *>(c.bytes), c.len, &value), c.expect_len);
    EXPECT_EQ(value, c.expect_value);
  }
}

TEST_F(Diagnostics, ErrorWithSystemErrorText) {
  CaptureStderr();
  // Set after the capture has started, since the system calls made there could change errno before
  // %m reads it.
  errno = ENOENT;
  EXPECT_TRUE(error("%s: %m", "missing.c"));
  EXPECT_EQ(GetCapturedStderr(), std::string("xqr: error: missing.c: ") + std::strerror(ENOENT) + "\n");
  EXPECT_TRUE(seen_error());
  EXPECT_EQ(global_dc->diagnostic_count[DK_ERROR], 1);
}

TEST_F(Diagnostics, KindsAndPrefixes) {
  CaptureStderr();
  warning(0, "careful");
  inform(UNKNOWN_LOCATION, "by the way");
  sorry("not yet");
  // From here on a pedwarn counts as an error, which is why "strict" comes out with the error
  // prefix.
  global_dc->pedantic_errors = true;
  pedwarn(UNKNOWN_LOCATION, 0, "strict");
  EXPECT_EQ(GetCapturedStderr(),
            "xqr: warning: careful\nxqr: note: by the way\nxqr: sorry, unimplemented: not yet\nxqr: error: strict\n");
  EXPECT_FALSE(seen_error() == false);
}

TEST_F(Diagnostics, NoticeAndVerbatim) {
  CaptureStderr();
  fnotice(stderr, "no newline %d", 1);
  verbatim("one %s", "line");
  EXPECT_EQ(GetCapturedStderr(), "no newline 1one line\n");
}

TEST_F(Diagnostics, EndingTheRun) {
  EXPECT_EXIT(fatal_error("cannot go on"), ExitedWithCode(1), "xqr: fatal error: cannot go on\ncompilation terminated.\n");
  EXPECT_EXIT(internal_error("broken %d", 7), ExitedWithCode(4),
              "xqr: internal compiler error: broken 7\nPlease submit a full bug report,\n");
  EXPECT_EXIT(fancy_abort((source_root() + "libpqz/vec.cc").c_str(), 12, "grow"), ExitedWithCode(4),
              "internal compiler error: in grow, at vec.cc:12");
  // The second error is still printed before the run ends with 1. Were the limit ignored, the
  // exit(0) in the statement would give the wrong status and fail the test.
  global_dc->max_errors = 2;
  EXPECT_EXIT((error("one"), error("two"), std::exit(0)), ExitedWithCode(1),
              "xqr: error: one\nxqr: error: two\ncompilation terminated due to -fmax-errors=2.\n");
  global_dc->max_errors = 0;
  global_dc->fatal_errors = true;
  EXPECT_EXIT((error("one"), std::exit(0)), ExitedWithCode(1), "compilation terminated due to -Wfatal-errors.");
}

namespace {
// A decoder that reports while the printer formats another message.
bool reenter_ice(pretty_printer *, text_info *, const char *, int, bool, bool, bool) {
  internal_error("nested");
}
bool reenter_error(pretty_printer *, text_info *, const char *, int, bool, bool, bool) {
  error("nested");
  return true;
}
} // namespace

TEST_F(Diagnostics, ReentryFromWithinAReport) {
  // The printer passes %D to this hook, so the nested report starts while the outer one is still
  // being formatted. The hook reads no argument, so none is given.
  global_dc->printer->format_decoder = reenter_ice;
  // Let through once, after the pending output; the outer format has
  // switched prefixes off.
  EXPECT_EXIT(error("outer %D"), ExitedWithCode(4), "\nnested\nPlease submit a full bug report");
  global_dc->printer->format_decoder = reenter_error;
  // A nested ordinary error, unlike an internal one, is not let through: the run ends with the
  // fixed message, and the hook never gets to return.
  EXPECT_EXIT(error("outer %D"), ExitedWithCode(4), "Internal compiler error: Error reporting routines re-entered.\n");
}

TEST_F(Diagnostics, ClassificationByOptionAndLocation) {
  global_dc->option_enabled = always_enabled;
  CaptureStderr();
  diagnostic_classify_diagnostic(global_dc, 1, DK_ERROR, UNKNOWN_LOCATION);
  warning(1, "made an error");
  diagnostic_classify_diagnostic(global_dc, 2, DK_IGNORED, UNKNOWN_LOCATION);
  EXPECT_FALSE(warning(2, "dropped"));
  // Located changes apply from their location on, and pops restore.
  diagnostic_classify_diagnostic(global_dc, 3, DK_ERROR, 5);
  // For option 3 this makes an error from location 5, ignored from 7, and an error again from the
  // pop at 8. So location 3 still gives a warning, 7 gives nothing and 9 gives an error.
  diagnostic_push_diagnostics(global_dc, 6);
  diagnostic_classify_diagnostic(global_dc, 3, DK_IGNORED, 7);
  diagnostic_pop_diagnostics(global_dc, 8);
  warning_at(3, 3, "before");
  EXPECT_FALSE(warning_at(7, 3, "inside"));
  warning_at(9, 3, "after");
  EXPECT_EQ(GetCapturedStderr(), "xqr: error: made an error\nxqr: warning: before\nxqr: error: after\n");
  EXPECT_EQ(diagnostic_classify_diagnostic(global_dc, 0, DK_ERROR, UNKNOWN_LOCATION), DK_UNSPECIFIED);
  EXPECT_EQ(diagnostic_classify_diagnostic(global_dc, 5, DK_ERROR, UNKNOWN_LOCATION), DK_UNSPECIFIED);
  // The call returns the kind that held before it, here the error set at the top of the test.
  EXPECT_EQ(diagnostic_classify_diagnostic(global_dc, 1, DK_WARNING, UNKNOWN_LOCATION), DK_ERROR);

  CaptureStderr();
  global_dc->warning_as_error_requested = true;
  warning(0, "strict now");
  // The closing line about warnings treated as errors is printed here, not with the warning
  // itself.
  diagnostic_finish(global_dc);
  EXPECT_EQ(GetCapturedStderr(), "xqr: error: strict now\nxqr: all warnings being treated as errors\n\n");
}

TEST(TrimFilename, KeepsThePathBelowTheSharedDirectory) {
  std::string xqr = source_root() + "xqr/xqr.cc", vec = source_root() + "libpqz/vec.cc";
  EXPECT_STREQ(trim_filename(xqr.c_str()), "xqr/xqr.cc");
  // Climbing steps are passed over: below the shared directory when the
  // build names sources by full paths, beside this one when (as with a
  // compiler cache's base directory) it names them relative to the build.
  const bool relative_build = __FILE__[0] != '/';
  EXPECT_STREQ(trim_filename("../../libpqz/vec.cc"), relative_build ? "vec.cc" : "libpqz/vec.cc");
  EXPECT_STREQ(trim_filename("../../xqr/xqr.cc"), "xqr/xqr.cc");
  // This source lies in the shared directory itself, so nothing but its name is left.
  EXPECT_STREQ(trim_filename(vec.c_str()), "vec.cc");
}
