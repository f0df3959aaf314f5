// The scalar cases the languages' value printers share, and where each
// language shows them its own way: one value printed as C, Pascal and
// Modula-2.
#include <cstring>
#include <string>

#include "kvt/arch/kvtarch.h"
#include "kvt/lang/language.h"
#include "kvt/lang/m2-lang.h"
#include "kvt/lang/valprint.h"
#include "kvt/ui-file.h"
#include "kvt/value/kvttypes.h"
#include "kvt/value/value.h"
#include "tests/unit/kvt/kvt_shell.h"

namespace {

// Printing reads the current language, which is global, so shown() switches it on each call and
// leaves it switched. TearDown puts C back; otherwise a test that ends in Modula-2 would pass that
// setting on to the next one.
class LangPrint : public KvtShell {
protected:
  void TearDown() override { set_language(language_c); }

  // V as the language LANG prints it, in FORMAT (0 for none).
  static std::string shown(enum language lang, value *v, char format = 0) {
    // The switch must come first, because current_language is read below as the printer's
    // argument.
    set_language(lang);
    value_print_options opts;
    get_formatted_print_options(&opts, format);
    ui_file *out = mem_fileopen();
    common_val_print(v, out, 0, &opts, current_language);
    // The text has to be taken before the stream is deleted.
    std::string text = take(out);
    ui_file_delete(out);
    return text;
  }
};

// 0 and 1 print as words in all three languages. For another nonzero value such as 2, Pascal and
// Modula-2 add the number after the word, and the 'x' format replaces the words altogether.
TEST_F(LangPrint, Booleans) {
  kvtarch *arch = get_current_arch();
  type *c_bool = builtin_type(arch)->builtin_bool;
  type *m2_bool = builtin_m2_type(arch)->builtin_bool;
  struct {
    enum language lang;
    type *t;
    LONGEST v;
    char format;
    const char *text;
  } cases[] = {
      {language_c, c_bool, 0, 0, "false"},
      {language_c, c_bool, 1, 0, "true"},
      {language_c, c_bool, 2, 0, "2"}, // C: the bare number
      {language_pascal, c_bool, 0, 0, "false"},
      {language_pascal, c_bool, 1, 0, "true"},
      {language_pascal, c_bool, 2, 0, "true (2)"},
      {language_m2, m2_bool, 0, 0, "FALSE"},
      {language_m2, m2_bool, 1, 0, "TRUE"},
      {language_m2, m2_bool, 2, 0, "TRUE (2)"},
      {language_c, c_bool, 2, 'x', "0x2"},
      {language_pascal, c_bool, 2, 'x', "0x2"},
      {language_m2, m2_bool, 2, 'x', "0x2"},
  };
  for (auto &c : cases)
    EXPECT_EQ(shown(c.lang, value_from_longest(c.t, c.v), c.format), c.text)
        << c.lang << " " << c.v << " " << c.format;
}

TEST_F(LangPrint, CharactersAndIntegers) {
  kvtarch *arch = get_current_arch();
  type *c_char = builtin_type(arch)->builtin_char;
  type *m2_char = builtin_m2_type(arch)->builtin_char;
  type *m2_int = builtin_m2_type(arch)->builtin_int;
  EXPECT_EQ(shown(language_c, value_from_longest(c_char, 65)), "65 'A'");
  EXPECT_EQ(shown(language_m2, value_from_longest(m2_char, 65)), "65 'A'");
  EXPECT_EQ(shown(language_m2, value_from_longest(m2_char, 10)), "10 '\\n'");
  // The Modula-2 character type is used again here, so the change from '\n' to #10 comes from the
  // language and not from the type.
  EXPECT_EQ(shown(language_pascal, value_from_longest(m2_char, 65)), "65 'A'");
  EXPECT_EQ(shown(language_pascal, value_from_longest(m2_char, 10)), "10 #10");
  EXPECT_EQ(shown(language_m2, value_from_longest(m2_int, -7)), "-7");
  EXPECT_EQ(shown(language_m2, value_from_longest(m2_int, 255), 'x'), "0xff");
}

TEST_F(LangPrint, Flags) {
  kvtarch *arch = get_current_arch();
  type *flags = keep(arch_flags_type(arch, "test_flags", 4));
  // Bits 0 and 2 are named, and the value 5 is 1 + 4, so exactly these two are set and both names
  // appear.
  append_flags_type_flag(flags, 0, "A");
  append_flags_type_flag(flags, 2, "C");
  value *v = value_from_longest(builtin_type(arch)->builtin_int, 5);
  value *f = allocate_value(flags);
  // The int's bytes are copied unchanged into the flags value, which needs both to hold at least
  // four bytes.
  memcpy(value_contents_raw(f), value_contents(v), 4);
  EXPECT_EQ(shown(language_c, f), "[ A C ]");
  EXPECT_EQ(shown(language_pascal, f), "[ A C ]");
  // Modula-2 has no flags type.
  EXPECT_EQ(shown(language_m2, f), "<error reading variable>");
}

} // namespace
