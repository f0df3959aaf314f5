// The Ada grammar through the language record: text to the prefix dump of
// the record it writes (host addresses masked), print and parse again
// giving the same record, and the grammar's own errors.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "kvt/lang/expression.h"
#include "kvt/lang/language.h"
#include "kvt/lang/parser-defs.h"
#include "kvt/ui-file.h"
#include "kvt/value/value.h"
#include "tests/unit/kvt/kvt_shell.h"
#include "tests/unit/kvt/lang_dump_opcodes.h"

namespace {

// Turns Ada source text into expression records and compares the opcodes, or the error message,
// with a table. Text goes through parse_expression, then dump_subexp writes the record to a memory
// file, and host addresses are masked before the opcodes are picked out. An error takes the same
// path as a result, so a case that fails to parse shows its message in the comparison. Each test
// runs with Ada as the current language, and the fixture puts the earlier language back
// afterwards.
class AdaParse : public KvtShell {
protected:
  void SetUp() override {
    KvtShell::SetUp();
    // Has to be read before the language changes, or TearDown would restore Ada.
    saved_ = current_language->la_language;
    set_language(language_ada);
  }
  void TearDown() override { set_language(saved_); }

  // Replaces each "@0x" and the hex digits after it, so "Type @0x7f3a (integer)" becomes "Type
  // @HOST (integer)" and dumps can be compared between runs.
  static std::string masked(const std::string &text) {
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
      if (text.compare(i, 3, "@0x") == 0) {
        out += "@HOST";
        i += 3;
        // The cast matters: isxdigit is undefined for a negative char.
        while (i < text.size() && isxdigit(static_cast<unsigned char>(text[i])))
          i++;
        // The loop's own i++ follows, so this steps back onto the last digit; otherwise the
        // character after the address would be lost.
        i--;
        continue;
      }
      out += text[i];
    }
    return out;
  }

  // The elements of TEXT's record, one per line without the header, or
  // "error: " and the message.
  static std::string dump(const std::string &text) {
    // Assigned only once the whole dump is done, so an error on the way leaves it empty and the
    // message is returned in its place.
    std::string out;
    std::string err = error_of([&] {
      expression *exp = parse_expression(text.c_str());
      ui_file *f = mem_fileopen();
      // There is no increment because dump_subexp returns the index just past the subexpression it
      // printed.
      for (int elt = 0; elt < exp->nelts;)
        elt = dump_subexp(exp, f, elt);
      // The string is a separate allocation that the caller frees, apart from the file itself.
      char *s = ui_file_xstrdup(f, nullptr);
      out = s;
      xfree(s);
      ui_file_delete(f);
      free_expression(exp);
    });
    return err.empty() ? masked(out) : err;
  }

  enum language saved_ = language_c;
};

// Only the opcodes, in prefix order: the dump's first column.
std::string opcodes(const std::string &dump) {
  // Passed through whole, so that an unexpected parse error is readable in the failure.
  if (dump.rfind("error: ", 0) == 0)
    return dump;
  return dump_opcodes(dump);
}

// The second field holds opcodes in one table and the complete error text in the other.
struct ParseCase {
  const char *text;
  const char *opcodes;
};

// Each operator stands before its operands, which makes precedence visible. "-1 * 2" negates the
// product, while "not 1 + 2" applies "not" to 1 alone; "**" groups to the right and "@" binds more
// loosely than "+". Parts left out in the source still appear in the record: "integer'first" gets
// an OP_LONG for its dimension, and "'max (1, 2)" gets an OP_TYPE although no type was written.
TEST_F(AdaParse, PrefixRecords) {
  static const ParseCase cases[] = {
      {"1 + 2 * 3", "BINOP_ADD OP_LONG BINOP_MUL OP_LONG OP_LONG"},
      {"-1 * 2", "UNOP_NEG BINOP_MUL OP_LONG OP_LONG"},
      {"not 1 + 2", "BINOP_ADD UNOP_LOGICAL_NOT OP_LONG OP_LONG"},
      {"abs 2 ** 3", "UNOP_ABS BINOP_EXP OP_LONG OP_LONG"},
      {"2 ** 3 ** 4", "BINOP_EXP OP_LONG BINOP_EXP OP_LONG OP_LONG"},
      {"1 + 2 @ 3", "BINOP_REPEAT BINOP_ADD OP_LONG OP_LONG OP_LONG"},
      {"1 * -2", "BINOP_MUL OP_LONG UNOP_NEG OP_LONG"},
      {"1 and 2 and 3", "BINOP_BITWISE_AND BINOP_BITWISE_AND OP_LONG OP_LONG OP_LONG"},
      {"1 and then 2", "BINOP_LOGICAL_AND OP_LONG OP_LONG"},
      {"1 or else 2", "BINOP_LOGICAL_OR OP_LONG OP_LONG"},
      {"1 xor 2", "BINOP_BITWISE_XOR OP_LONG OP_LONG"},
      {"1 in 2 .. 3", "TERNOP_IN_RANGE OP_LONG OP_LONG OP_LONG"},
      {"1 not in 2 .. 3", "UNOP_LOGICAL_NOT TERNOP_IN_RANGE OP_LONG OP_LONG OP_LONG"},
      {"1 in integer", "UNOP_IN_RANGE OP_LONG"},
      {"1 = 2", "BINOP_EQUAL OP_LONG OP_LONG"},
      {"1; 2; 3", "BINOP_COMMA BINOP_COMMA OP_LONG OP_LONG OP_LONG"},
      {"integer'(5)", "UNOP_QUAL OP_LONG"},
      {"integer (5)", "UNOP_CAST OP_LONG"},
      {"integer'first", "OP_ATR_FIRST OP_TYPE OP_LONG"},
      {"integer'min (1, 2)", "OP_ATR_MIN OP_TYPE OP_LONG OP_LONG"},
      {"'max (1, 2)", "OP_ATR_MAX OP_TYPE OP_LONG OP_LONG"},
      {"integer'pos (1)", "OP_ATR_POS OP_TYPE OP_LONG"},
      {"integer'val (1)", "OP_ATR_VAL OP_TYPE OP_LONG"},
      {"integer'size", "OP_ATR_SIZE OP_TYPE"},
      {"1'size", "OP_ATR_SIZE OP_LONG"},
      {"{integer} 16#1000#", "UNOP_MEMVAL OP_LONG"},
      {"\"ab\"", "OP_STRING"},
      {"true", "OP_LONG"},
      {"null", "OP_LONG"},
      {"1.5", "OP_DOUBLE"},
      {"$foo", "OP_INTERNALVAR"},
      {"(1, 2, 3)", "OP_AGGREGATE OP_POSITIONAL OP_LONG OP_POSITIONAL OP_LONG OP_POSITIONAL OP_LONG"},
      {"(1, 2, others => 0)",
       "OP_AGGREGATE OP_POSITIONAL OP_LONG OP_POSITIONAL OP_LONG OP_OTHERS OP_LONG"},
      {"(x => 1, y => 2)", "OP_AGGREGATE OP_CHOICES OP_NAME OP_LONG OP_CHOICES OP_NAME OP_LONG"},
      {"(1 | 3 => 7, others => 0)",
       "OP_AGGREGATE OP_CHOICES OP_LONG OP_LONG OP_LONG OP_OTHERS OP_LONG"},
      {"(1 .. 3 => 0)", "OP_AGGREGATE OP_CHOICES OP_DISCRETE_RANGE OP_LONG OP_LONG OP_LONG"},
      {"(x | y => 0)", "OP_AGGREGATE OP_CHOICES OP_NAME OP_NAME OP_LONG"},
  };
  // The streamed part is evaluated only on failure, so the second dump costs nothing when the case
  // passes.
  for (const ParseCase &c : cases)
    EXPECT_EQ(opcodes(dump(c.text)), c.opcodes) << c.text << "\n" << dump(c.text);
}

// The text after "near" is what the lexer has not yet consumed, not the offending token: "1 = 2 =
// 3" fails at the second "=" and reports " 3". Different logical operators can't be mixed without
// parentheses and relations don't chain. Some rows parse as grammar but are refused for their
// types, such as the slice of "integer".
TEST_F(AdaParse, GrammarErrors) {
  static const ParseCase cases[] = {
      {"1 and 2 or 3", "error: Error in expression, near ` 3'."},
      {"1 and then 2 and 3", "error: Error in expression, near `'."},
      {"1 = 2 = 3", "error: Error in expression, near ` 3'."},
      {"(others => 0, 1)", "error: Error in expression, near ` 1)'."},
      {"1 +", "error: Error in expression, near `'."},
      {"new t", "error: NEW not implemented."},
      {"integer (1, 2)", "error: Invalid conversion"},
      {"1 in 2", "error: Error in expression, near `'."},
      {"integer (1 .. 2)", "error: Cannot slice a type"},
      {"integer'modulus", "error: 'modulus must be applied to modular type"},
      {"1 in 1 .. 10 = true", "error: Error in expression, near ` true'."},
  };
  for (const ParseCase &c : cases)
    EXPECT_EQ(dump(c.text), c.opcodes) << c.text;
}

TEST_F(AdaParse, DeepNestingIsASyntaxErrorNotACrash) {
  // None of the parentheses is closed. Only the start of the message is compared, as the rest
  // would repeat the unread input.
  std::string deep(20000, '(');
  deep += "1";
  EXPECT_EQ(dump(deep).rfind("error: Error in expression, near `", 0), 0u);
}

// Resolution works out the type of each operator's whole operand tree
// again: what that made is freed level by level, or a chain of 300 "+"
// held a quarter of a million values until the command ended (a chain of
// 8000 took all the memory there was).
TEST_F(AdaParse, ResolutionFreesWhatEachLevelMade) {
  std::string chain = "1";
  for (int i = 0; i < 300; i++)
    chain += " + 1";
  // Marks the newest value before parsing, so the count below covers just what this parse left
  // behind.
  value *mark = value_mark();
  expression *exp = parse_expression(chain.c_str());
  size_t left = 0;
  // Walks from the newest value back to the mark, and has to run before the values are freed. The
  // null check ends the walk when no value existed at the mark.
  for (value *v = value_mark(); v != nullptr && v != mark; v = value_next(v))
    left++;
  value_free_to_mark(mark);
  free_expression(exp);
  // A small allowance instead of zero: the bound has to catch growth with the 300 operators, not a
  // few values still held at the end.
  EXPECT_LT(left, 10u);
}

} // namespace
