// The other source languages' tables: D symbol names, Fortran characters
// and strings, Fortran expressions' records (text to the printed form).
#include <cstdlib>
#include <string>
#include <utility>

#include "kvt/lang/d-lang.h"
#include "kvt/lang/expression.h"
#include "kvt/lang/f-lang.h"
#include "kvt/lang/language.h"
#include "kvt/lang/opencl-lang.h"
#include "kvt/lang/p-lang.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/lang/valprint.h"
#include "kvt/ui-file.h"
#include "tests/unit/kvt/kvt_shell.h"

namespace {

// Exercises the smaller language modules and the value printers they rely on. Printers are called
// directly and write to an in-memory ui_file whose text take() returns, while grammar tests send
// whole command lines through run() and compare the printed result or error. The current language
// is global to the shared shell, so a test that needs one selects it first and TearDown returns to
// C. The D demangler's test needs no shell and stands outside the fixture.
class Langs : public KvtShell {
protected:
  void TearDown() override { set_language(language_c); }

  struct StringCase {
    std::string bytes;
    // Nonzero asks for a trailing "..." although every byte was printed; in Pascal it also keeps a
    // final zero byte visible, as in 'ab'#0...
    int force;
    const char *text;
  };
  // Each string's bytes through PRINTSTR, with the user's print options.
  static void expect_strings(la_printstr_ftype *printstr, std::initializer_list<StringCase> cases) {
    value_print_options opts;
    get_user_print_options(&opts);
    // One file serves all the cases: each comparison is exact, so take() has to leave the file
    // empty for the next string.
    ui_file *out = mem_fileopen();
    for (const StringCase &s : cases) {
      // The length comes from the std::string and not from a NUL, so a case can contain zero
      // bytes.
      printstr(out, nullptr, reinterpret_cast<const unsigned char *>(s.bytes.data()),
               static_cast<unsigned>(s.bytes.size()), nullptr, s.force, &opts);
      EXPECT_EQ(take(out), s.text) << s.bytes;
    }
    ui_file_delete(out);
  }
};

TEST(DDemangle, Names) {
  // Each identifier follows its decimal length, and the parts are joined with dots: 3foo3bar reads
  // as foo.bar. Parameter types are not shown, so the int in "FiZv" still gives "()". The long run
  // of nines is a length too big for 64 bits and must be refused, not wrapped to a small one.
  struct {
    const char *mangled;
    const char *demangled; // null: not a D name
  } cases[] = {
      {"_Dmain", "D main"},
      {"_D3foo3barFiZv", "foo.bar()"},
      {"_D4test4mainFZv", "test.main()"},
      {"__Class_3std6stream", nullptr}, // nothing follows the last identifier
      {"__Class_3std6streamX", "std.stream()"},
      {"__init_1aZ", "a()"},
      {"__ModuleInfo_3std5stdio", nullptr},
      {"_D3foo0x", nullptr},      // an identifier of length 0
      {"_D9foo", nullptr},        // longer than what is left
      {"_D99999999999999999999999x", nullptr},
      {"_Dx3foo", nullptr},       // no identifiers
      {"main", nullptr},
      {"_Z3foov", nullptr},
      {"_D", nullptr},
  };
  for (auto &c : cases) {
    char *d = d_demangle(c.mangled, 0);
    if (c.demangled == nullptr)
      EXPECT_EQ(d, nullptr) << c.mangled;
    else
      EXPECT_STREQ(d, c.demangled) << c.mangled;
    // The null results of the refused names come here too, which free() accepts.
    free(d);
  }
  EXPECT_EQ(d_demangle(nullptr, 0), nullptr);
}

TEST_F(Langs, FortranCharacters) {
  // quoted_printchar() takes no language argument and follows the current one, so Fortran has to
  // be selected first.
  set_language(language_fortran);
  // Control characters without a letter escape print as three octal digits: 159 is 2*64 + 3*8 + 7,
  // hence \237. For 0x141 the low byte is 0x41, which is 'A'.
  struct {
    int c;
    const char *text;
  } chars[] = {{'a', "'a'"},     {'\'', "'\\''"},  {'\\', "'\\\\'"}, {7, "'\\a'"},
               {27, "'\\e'"},    {10, "'\\n'"},    {1, "'\\001'"},   {127, "'\\177'"},
               {159, "'\\237'"}, {0x141, "'A'"}}; // only the low byte counts
  for (auto &c : chars) {
    ui_file *out = mem_fileopen();
    quoted_printchar(c.c, nullptr, out);
    EXPECT_EQ(take(out), c.text) << c.c;
    ui_file_delete(out);
  }
  // A long run of one character becomes a repeat count and splits the string into pieces joined by
  // commas, while the short run "ab" stays literal.
  expect_strings(f_printstr,
                 {
                     {"", 0, "''"},
                     {"ab", 0, "'ab'"},
                     {"ab", 1, "'ab'..."},
                     {std::string(20, 'x'), 0, "'x' <repeats 20 times>"},
                     {"ab" + std::string(12, 'c') + "d", 0, "'ab', 'c' <repeats 12 times>, 'd'"},
                 });
}

// Text to the expression printed back; the precedences of the grammar.
TEST_F(Langs, FortranPrecedences) {
  set_language(language_fortran);
  // The values are chosen so that another grouping would show. 2 ** 3 ** 2 is 2 ** 9 = 512, where
  // grouping from the left gives 64; 7 / 2 * 2 is 3 * 2 = 6 in integer division; and .not. applied
  // to the whole .and. would print .TRUE. The .and. operator is logical: a bitwise 6 and 3 would
  // be 2.
  struct {
    const char *text;
    const char *result;
  } cases[] = {
      {"output -2 ** 2", "4"},            // (-2)**2
      {"output 2 ** 3 ** 2", "512"},      // right-associative
      {"output 1 + 2 * 3", "7"},
      {"output .not. .false. .and. .false.", ".FALSE."},
      {"output 1 .lt. 2 .eqv. 2 .gt. 1", ".TRUE."},
      {"output 6 .and. 3 .or. 0", ".TRUE."},
      {"output 7 / 2 * 2", "6"},
      {"output integer_4", "error: Attempt to use a type name as an expression"},
      {"output 1.d0", "1"},
      {"output 0x10 + 0t10", "26"},
      {"output 1 2", "error: A syntax error in expression, near `2'."},
      {"output 1(1:2, 3)", "error: A syntax error in expression, near `, 3)'."},
      {"output 'unterminated", "error: Invalid character ''' in expression."},
  };
  for (auto &c : cases)
    EXPECT_EQ(run(c.text), c.result) << c.text;
}

// The OpenCL built-in types and the vector lookup the operators use for
// their results.
TEST_F(Langs, OpenclVectorTypes) {
  kvtarch *arch = get_current_arch();
  type **types = builtin_opencl_type(arch);
  int n = 0;
  // The table ends with a null pointer; its 76 entries make 75, void, the last valid index used
  // below.
  while (types[n] != nullptr)
    n++;
  EXPECT_EQ(n, 76);
  // A vector of three takes the room of four elements, so int3 is 4 * 4 = 16 bytes and char3 is 4.
  // size_t is 4 bytes on this architecture.
  struct {
    int index;
    const char *name;
    unsigned length;
  } rows[] = {{0, "char", 1},      {2, "char3", 4},     {5, "char16", 16},  {26, "int3", 16},
              {42, "ulong", 8},    {48, "half", 2},     {53, "half16", 32}, {56, "float3", 16},
              {71, "size_t", 4},   {75, "void", 1}};
  for (auto &r : rows) {
    EXPECT_STREQ(TYPE_NAME(types[r.index]), r.name) << r.index;
    EXPECT_EQ(TYPE_LENGTH(types[r.index]), r.length) << r.name;
  }
  // A lookup needs the type code, element size, signedness and count to agree. An element size
  // that no type has, such as a 16-byte integer or a 1-byte float, gives null.
  struct {
    enum type_code code;
    unsigned el_length;
    int is_unsigned;
    int count;
    const char *found; // null: none
  } lookups[] = {{TYPE_CODE_INT, 4, 0, 4, "int4"},   {TYPE_CODE_INT, 4, 1, 2, "uint2"},
                 {TYPE_CODE_FLT, 4, 0, 3, "float3"}, {TYPE_CODE_INT, 8, 0, 16, "long16"},
                 {TYPE_CODE_INT, 2, 0, 8, "short8"}, {TYPE_CODE_INT, 16, 0, 2, nullptr},
                 {TYPE_CODE_FLT, 1, 0, 2, nullptr}};
  for (auto &l : lookups) {
    type *t = lookup_opencl_vector_type(arch, l.code, l.el_length, l.is_unsigned, l.count);
    if (l.found == nullptr)
      EXPECT_EQ(t, nullptr) << l.el_length;
    else
      EXPECT_STREQ(t != nullptr ? TYPE_NAME(t) : "(none)", l.found);
  }
  // An impossible element count is an error, not a null result, so the call has to run inside
  // error_of().
  EXPECT_EQ(error_of([&] { lookup_opencl_vector_type(arch, TYPE_CODE_INT, 4, 0, 5); }),
            "error: Invalid OpenCL vector size: 5");
}

// Characters and strings in Pascal notation.
TEST_F(Langs, PascalCharacters) {
  set_language(language_pascal);
  // Printable characters are quoted, with a quote mark doubled inside the quotes, and the others
  // print as '#' and the decimal code. Byte 200 is octal 310 and passes through unchanged, while
  // 300 does not fit in a byte and is written as a number.
  struct {
    int c;
    std::string text;
  } chars[] = {{65, "'A'"},  {10, "#10"},   {39, "''''"}, {200, std::string("'\310'")},
               {300, "#300"}, {127, "#127"}, {159, "#159"}};
  ui_file *out = mem_fileopen();
  for (auto &c : chars) {
    pascal_printchar(c.c, nullptr, out);
    EXPECT_EQ(take(out), c.text) << c.c;
  }
  // With this flag set, bytes above 127 are written as codes too. It is a global that TearDown
  // does not restore, so it is cleared right after the check.
  sevenbit_strings = 1;
  pascal_printchar(200, nullptr, out);
  EXPECT_EQ(take(out), "#200");
  sevenbit_strings = 0;
  ui_file_delete(out);
  expect_strings(pascal_printstr,
                 {
                     {"ab\ncd", 0, "'ab'#10'cd'"},
                     {"", 0, "''"},
                     {std::string("ab") + '\0', 0, "'ab'"}, // the terminating zero goes
                     {std::string("ab") + '\0', 1, "'ab'#0..."},
                     {std::string(30, 'x'), 0, "'x' <repeats 30 times>"},
                     {"it's", 0, "'it''s'"},
                 });
}

// The two string record layouts and what is not one.
TEST_F(Langs, PascalStringRecords) {
  kvtarch *arch = get_current_arch();
  const struct builtin_type *bt = builtin_type(arch);
  // The inner array holds ten characters (0 to 9) and the outer one two such rows; the outer
  // serves as the array of arrays in the schema layout.
  type *chars = keep(lookup_array_range_type(bt->builtin_char, 0, 9));
  type *rows = keep(lookup_array_range_type(chars, 0, 1));
  // Fields are appended in the order listed, which fixes both their offsets and the layout the
  // recognizer sees.
  auto record = [&](std::initializer_list<std::pair<const char *, type *>> fields) {
    type *t = keep(arch_composite_type(arch, nullptr, TYPE_CODE_STRUCT));
    for (auto &f : fields)
      append_composite_type_field(t, f.first, f.second);
    return t;
  };
  // The -1 values make an output that was never written stand out from a real offset of 0.
  int length_pos = -1, length_size = -1, string_pos = -1;
  type *char_type = nullptr;
  const char *name = nullptr;
  // The result tells the layouts apart: 2 for this length and text pair, 3 for the record that
  // starts with Capacity. Positions are byte offsets, so the text follows the one-byte length at
  // 1.
  type *shortstr = record({{"length", bt->builtin_unsigned_char}, {"st", chars}});
  EXPECT_EQ(is_pascal_string_type(shortstr, &length_pos, &length_size, &string_pos, &char_type,
                                  &name),
            2);
  EXPECT_EQ(length_pos, 0);
  EXPECT_EQ(length_size, 1);
  EXPECT_EQ(string_pos, 1);
  EXPECT_EQ(char_type, bt->builtin_char);
  EXPECT_STREQ(name, "st");
  type *schema =
      record({{"Capacity", bt->builtin_int}, {"length", bt->builtin_int}, {"sChars", rows}});
  // A null output pointer is allowed, as for the length's size here.
  EXPECT_EQ(is_pascal_string_type(schema, &length_pos, nullptr, &string_pos, &char_type, &name),
            3);
  // The 4-byte Capacity comes first, so length is at 4 and the text at 4 + 4 = 8.
  EXPECT_EQ(length_pos, 4);
  EXPECT_EQ(string_pos, 8);
  EXPECT_EQ(char_type, bt->builtin_char); // the element of the inner array
  EXPECT_STREQ(name, "sChars");
  // In turn: the fields swapped, a field too many, a name differing only in case, a type that is
  // no record, and no type at all.
  type *not_strings[] = {
      record({{"st", chars}, {"length", bt->builtin_int}}),
      record({{"length", bt->builtin_int}, {"st", chars}, {"x", bt->builtin_int}}),
      record({{"Length", bt->builtin_int}, {"st", chars}}),
      bt->builtin_int,
      nullptr,
  };
  for (type *t : not_strings)
    EXPECT_EQ(is_pascal_string_type(t, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
}

// A parse that nests deeper than a parser's first stacks and then fails
// frees the stacks it grew (the leak checker of sanitized builds sees any
// left behind), in every language with a generated parser of its own.
TEST_F(Langs, FailedDeepParsesFreeTheirGrownStacks) {
  for (const char *lang : {"fortran", "pascal", "modula-2", "ada"}) {
    SCOPED_TRACE(lang);
    run(std::string("set language ") + lang);
    // The unknown name sits at the innermost level, so the failure comes while the parser's stacks
    // are at their deepest.
    std::string deep = std::string(300, '(') + "no_such_name" + std::string(300, ')');
    EXPECT_EQ(run("print " + deep).rfind("error: ", 0), 0u);
    // The same depth must still parse after the failure, in the same language.
    EXPECT_EQ(run("output " + std::string(300, '(') + "1" + std::string(300, ')')), "1");
  }
}

// Values wider than an integer print digit by digit: binary, octal (its
// first digit takes the bits left over) and hex, in either byte order.
TEST_F(Langs, WideValuesInEachRadix) {
  struct {
    // Values with zero bytes are built with an explicit length, as a plain literal would end at
    // its first NUL.
    std::string bytes;
    int byte_order;
    // Octal and hex carry a prefix, binary none. The 16 bits of 0x1234 split into 0 001 001 000
    // 110 100, which is 011064, and the prefix 0 makes it 0011064.
    const char *binary, *octal, *hex;
  } cases[] = {
      {"\x12\x34", OXL_ENDIAN_BIG, "0001001000110100", "0011064", "0x1234"},
      {"\x34\x12", OXL_ENDIAN_LITTLE, "0001001000110100", "0011064", "0x1234"},
      {"\xff", OXL_ENDIAN_BIG, "11111111", "0377", "0xff"},
      {std::string("\x80\x00\x01", 3), OXL_ENDIAN_BIG, "100000000000000000000001",
       "040000001", "0x800001"},
      {std::string("\x00\x00\x00\x00\x00\x00\x00\x00\x01", 9), OXL_ENDIAN_BIG,
       "000000000000000000000000000000000000000000000000000000000000000000000001",
       "0000000000000000000000001", "0x000000000000000001"},
  };
  ui_file *out = mem_fileopen();
  for (auto &c : cases) {
    auto bytes = reinterpret_cast<const unsigned char *>(c.bytes.data());
    unsigned len = static_cast<unsigned>(c.bytes.size());
    print_binary_chars(out, bytes, len, c.byte_order);
    EXPECT_EQ(take(out), c.binary);
    print_octal_chars(out, bytes, len, c.byte_order);
    EXPECT_EQ(take(out), c.octal);
    print_hex_chars(out, bytes, len, c.byte_order);
    EXPECT_EQ(take(out), c.hex);
  }
  ui_file_delete(out);
}

// Each format letter of an integer: radix, sign, padding and prefix.
TEST_F(Langs, IntegerFormatLetters) {
  // The letters b, h, w and g pad to 1, 2, 4 and 8 bytes and carry 0x even with use_c_format zero:
  // 10 as 'h' is 0x000a. For x and o the flag decides the prefix, so octal 8 is 10 or 010.
  struct {
    int format;
    int use_c_format;
    LONGEST value;
    const char *text;
  } cases[] = {
      {'d', 0, -5, "-5"},        {'u', 0, 5, "5"},         {'x', 0, 255, "ff"},
      {'x', 1, 255, "0xff"},     {'b', 0, 10, "0x0a"},     {'h', 0, 10, "0x000a"},
      {'w', 0, 10, "0x0000000a"}, {'g', 0, 10, "0x000000000000000a"},
      {'o', 1, 8, "010"},        {'o', 0, 8, "10"},
  };
  ui_file *out = mem_fileopen();
  for (auto &c : cases) {
    print_longest(out, c.format, c.use_c_format, c.value);
    EXPECT_EQ(take(out), c.text) << static_cast<char>(c.format) << c.use_c_format;
  }
  ui_file_delete(out);
}

} // namespace
