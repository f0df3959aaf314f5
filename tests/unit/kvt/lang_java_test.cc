// Java: type signatures to their source form, characters as Java writes
// them, method names to their class, and literals to their values and
// types (the number parser through the expression commands).
#include <string>

#include "kvt/arch/arch-utils.h"
#include "kvt/lang/jv-lang.h"
#include "kvt/lang/language.h"
#include "kvt/lang/valprint.h"
#include "kvt/ui-file.h"
#include "kvt/utils.h"
#include "kvt/value/kvttypes.h"
#include "tests/unit/kvt/kvt_shell.h"

namespace {

// Checks the debugger's Java support by two routes: the signature, character and class-name
// helpers are called directly, while literals, radixes and nesting go through run(), so that
// parsing, evaluation and printing all take part. Most tests walk a table of inputs and expected
// texts and stream the failing input into the message. The language and the input radix belong to
// the one shell the whole test program shares, so the fixture selects Java before each test and
// puts C and radix 10 back after it.
class Java : public KvtShell {
protected:
  void SetUp() override {
    KvtShell::SetUp();
    run("set language java");
  }
  // The radix is assigned directly because a "set input-radix 10" command would read its 10 in
  // whatever radix the test left in force.
  void TearDown() override {
    input_radix = 10;
    set_language(language_c);
  }
};

TEST_F(Java, Signatures) {
  // Each leading '[' becomes a trailing "[]", and the slashes of a class name become dots: the two
  // brackets of "[[Ljava/lang/String;" end up as "[][]" after java.lang.String.
  const struct {
    const char *signature, *source;
  } cases[] = {
      {"[[Ljava/lang/String;", "java.lang.String[][]"},
      {"[I", "int[]"},
      {"[Lp/Q;", "p.Q[]"},
      {"Ljava/lang/Object;", "java.lang.Object"},
      {"Z", "boolean"},
      {"[[[J", "long[][][]"},
      {"B", "byte"},
      {"C", "char"},
      {"D", "double"},
      {"F", "float"},
      {"S", "short"},
      {"V", "void"},
      // A class name without its ';' runs to the end.
      {"[Lp/Q", "p.Q[]"},
  };
  for (const auto &c : cases) {
    char *got = java_demangle_type_signature(c.signature);
    EXPECT_STREQ(got, c.source) << c.signature;
    // The length counts a class name's ';'.
    if (strchr(c.signature, 'L') == nullptr || std::string(c.signature).back() == ';') {
      // The length leaves out the closing NUL: "[I" gives 5, for "int[]".
      EXPECT_EQ(java_demangled_signature_length(c.signature), static_cast<int>(strlen(c.source)))
          << c.signature;
    }
    xfree(got);
  }
  // An unknown letter, an array without an element and an unknown element inside two arrays each
  // throw, which kvt_catch reports as a negative reason.
  for (const char *bad : {"X", "[", "[[Q"}) {
    std::string message;
    kvt_exception e = kvt_catch(console, mask_all, [&] { xfree(java_demangle_type_signature(bad)); });
    EXPECT_LT(e.reason, 0) << bad;
    // A search with rfind() from position 0 can match only there, so this tests the prefix and
    // leaves the rest of the message open.
    EXPECT_EQ(std::string(e.message).rfind("unknown signature '", 0), 0u) << e.message;
  }
  for (const char *name : {"int", "byte", "short", "long", "boolean", "char", "float", "double"})
    EXPECT_STREQ(TYPE_NAME(java_primitive_type_from_name(get_current_arch(), name,
                                                         static_cast<int>(strlen(name)))),
                 name);
  // The length argument decides the match, not the NUL: all 7 letters of "integer" name no
  // primitive, but its first 3 are "int".
  EXPECT_EQ(java_primitive_type_from_name(get_current_arch(), "integer", 7), nullptr);
  EXPECT_STREQ(TYPE_NAME(java_primitive_type_from_name(get_current_arch(), "integer", 3)), "int");
}

TEST_F(Java, EmitChar) {
  const struct {
    int c;
    const char *text;
  } cases[] = {
      {'a', "a"},     {'\\', "\\\\"},   {'\'', "\\'"},    {'"', "\""},      {'\b', "\\b"},
      {'\t', "\\t"},  {'\n', "\\n"},    {'\f', "\\f"},    {'\r', "\\r"},    {0x7f, "\\u007f"},
      {0, "\\u0000"}, {0x263a, "\\u263a"}, {0xe9, "\\u00e9"}, {' ', " "},
  };
  for (const auto &c : cases) {
    ui_file *out = mem_fileopen();
    java_emit_char(c.c, nullptr, out, '"');
    EXPECT_EQ(take(out), c.text) << c.c;
    ui_file_delete(out);
  }
}

TEST_F(Java, ClassNameFromPhysname) {
  // The class is what precedes the last dot before the parameter list: java.lang.Object.toString()
  // yields java.lang.Object.
  const struct {
    const char *physname, *klass;
  } cases[] = {
      {"_ZN1p1Q1mEv", "p.Q"},
      {"_ZN4java4lang6Object8toStringEv", "java.lang.Object"},
      {"_ZN5Point1mEi", "Point"},
      {"_Z1fv", nullptr}, // no "." before the "("
      {"_ZN1p1QE", nullptr}, // no parameters
      {"main", nullptr},
  };
  for (const auto &c : cases) {
    char *got = java_class_name_from_physname(c.physname);
    if (c.klass == nullptr)
      EXPECT_EQ(got, nullptr) << c.physname << " gave " << (got ? got : "");
    else
      EXPECT_STREQ(got, c.klass) << c.physname;
    xfree(got);
  }
}

// The literal, its value as printed, its type.
TEST_F(Java, Literals) {
  // A leading 0 means octal, so 017 is 8 + 7 = 15, while 0t and 0D mark decimal. That D is a
  // prefix; the one ending 1.5D is a suffix for double.
  const struct {
    const char *text, *value, *type;
  } cases[] = {
      {"0x80000000", "-2147483648", "int"}, // the smallest int's bit pattern stays int
      {"2147483648", "-2147483648", "int"},
      {"2147483647", "2147483647", "int"},
      {"2147483649", "2147483649", "uint64_t"},
      {"0xffffffffffffffff", "18446744073709551615", "uint64_t"},
      {"10L", "10", "long"},
      {"10l", "10", "long"},
      {"0x80000000L", "2147483648", "long"},
      {"017", "15", "int"},
      {"0", "0", "int"},
      {"0t17", "17", "int"},
      {"0D17", "17", "int"},
      {"0X1f", "31", "int"},
      {"1.5", "1.5", "double"},
      {"1.5f", "1.5", "float"},
      {"1.5D", "1.5", "double"},
      {"2e3", "2000", "double"},
      {"2.5E-1", "0.25", "double"},
      {".25", "0.25", "double"},
      {"'a'", "'a'", "char"},
      {"'\\n'", "'\\n'", "char"},
      {"'\\101'", "'A'", "char"},
      {"true", "true", "boolean"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(run(std::string("output ") + c.text), c.value) << c.text;
    EXPECT_EQ(run(std::string("whatis ") + c.text), std::string("type = ") + c.type + "\n")
        << c.text;
  }
}

TEST_F(Java, MalformedLiterals) {
  // Both oversized constants are 2 to the 64th, one past the largest 64-bit value; 08 fails
  // because its leading 0 selects octal, which has no digit 8.
  const struct {
    const char *text, *error;
  } cases[] = {
      {"1.5q", "Invalid number \"1.5q\""},
      {"1.5ff", "Invalid number \"1.5ff\""},
      {"08", "Invalid number \"08\""},
      {"0x", "Invalid number \"0x\""},
      {"12a", "Invalid number \"12a\""},
      {"18446744073709551616", "Numeric constant too large"},
      {"0x10000000000000000", "Numeric constant too large"},
      {"''", "Empty character constant"},
      {"'abc", "Unmatched single quote"},
      {"'", "Invalid character constant"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(run(std::string("output ") + c.text), std::string("error: ") + c.error) << c.text;
}

TEST_F(Java, NamesThatAreNumbers) {
  run("set input-radix 16");
  EXPECT_EQ(run("output ff"), "255");
  EXPECT_EQ(run("output ff + 1"), "256");
  // A name of more hexadecimal letters than 64 bits hold.
  EXPECT_EQ(run("output abcdefabcdefabcdef0"), "error: Numeric constant too large");
  // Not a number in the radix: a name.
  EXPECT_EQ(run("output fg"), "error: No symbol table is loaded.  Use the \"file\" command");
  // The new radix is read in the current one.
  run("set input-radix 0xa");
  // The 0x prefix makes 0xa ten even in radix 16, where a plain 10 would have meant sixteen and
  // left ff a number.
  EXPECT_EQ(run("output ff"), "error: No symbol table is loaded.  Use the \"file\" command");
}

TEST_F(Java, DeepParsesEndWithTheStackLimit) {
  std::string deep = std::string(300, '(') + "1" + std::string(300, ')');
  EXPECT_EQ(run("output " + deep), "1");
  std::string deeper = std::string(12000, '(') + "1" + std::string(12000, ')');
  // Only the start is compared, since the message goes on to quote the input.
  EXPECT_EQ(run("output " + deeper).rfind("error: memory exhausted: near `", 0), 0u);
  EXPECT_EQ(run("output " + std::string(300, '(') + "no_such" + std::string(300, ')'))
                .rfind("error: ", 0),
            0u);
}

} // namespace
