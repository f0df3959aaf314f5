// The other source languages' tables: D symbol names, Fortran characters
// and strings, Fortran expressions' records (text to the printed form).
#include <cstdlib>
#include <string>

#include "kvt/lang/d-lang.h"
#include "kvt/lang/expression.h"
#include "kvt/lang/f-lang.h"
#include "kvt/lang/language.h"
#include "kvt/lang/valprint.h"
#include "kvt/ui-file.h"
#include "tests/unit/kvt/kvt_shell.h"

namespace {

class Langs : public KvtShell {
protected:
  void TearDown() override { set_language(language_c); }
};

TEST(DDemangle, Names) {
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
    free(d);
  }
  EXPECT_EQ(d_demangle(nullptr, 0), nullptr);
}

TEST_F(Langs, FortranCharacters) {
  set_language(language_fortran);
  struct {
    int c;
    const char *text;
  } chars[] = {{'a', "'a'"},     {'\'', "'\\''"},  {'\\', "'\\\\'"}, {7, "'\\a'"},
               {27, "'\\e'"},    {10, "'\\n'"},    {1, "'\\001'"},   {127, "'\\177'"},
               {159, "'\\237'"}, {0x141, "'A'"}}; // only the low byte counts
  for (auto &c : chars) {
    ui_file *out = mem_fileopen();
    f_printchar(c.c, nullptr, out);
    EXPECT_EQ(take(out), c.text) << c.c;
    ui_file_delete(out);
  }
  value_print_options opts;
  get_user_print_options(&opts);
  struct {
    std::string bytes;
    int force;
    const char *text;
  } strings[] = {
      {"", 0, "''"},
      {"ab", 0, "'ab'"},
      {"ab", 1, "'ab'..."},
      {std::string(20, 'x'), 0, "'x' <repeats 20 times>"},
      {"ab" + std::string(12, 'c') + "d", 0, "'ab', 'c' <repeats 12 times>, 'd'"},
  };
  for (auto &s : strings) {
    ui_file *out = mem_fileopen();
    f_printstr(out, nullptr, reinterpret_cast<const unsigned char *>(s.bytes.data()),
               static_cast<unsigned>(s.bytes.size()), nullptr, s.force, &opts);
    EXPECT_EQ(take(out), s.text) << s.bytes;
    ui_file_delete(out);
  }
}

// Text to the expression printed back; the precedences of the grammar.
TEST_F(Langs, FortranPrecedences) {
  set_language(language_fortran);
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

} // namespace
