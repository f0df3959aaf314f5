// The Ada expression scanner on its own: token streams with their values,
// where `lexptr` ends, literal types, and the scanner's rejections.
#include <gtest/gtest.h>

#include <string>

#include "kvt/ada/ada-exp.tab.h"
#include "kvt/ada/ada-lex.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/lang/language.h"
#include "kvt/lang/parser-defs.h"
#include "kvt/value/kvttypes.h"
#include "tests/unit/kvt/kvt_shell.h"

namespace {

// A code with no case gives nullptr, and scan() then prints the code itself as one character,
// which is how "(" and "," reach the expected streams. A new multi-character token needs a case
// here, or scan() would cast its code to char.
const char *token_name(int t) {
  switch (t) {
  case INT: return "INT";
  case NULL_PTR: return "NULL_PTR";
  case CHARLIT: return "CHARLIT";
  case FLOAT: return "FLOAT";
  case TRUEKEYWORD: return "TRUE";
  case FALSEKEYWORD: return "FALSE";
  case COLONCOLON: return "::";
  case STRING: return "STRING";
  case NAME: return "NAME";
  case DOT_ID: return "DOT_ID";
  case DOT_ALL: return "DOT_ALL";
  case SPECIAL_VARIABLE: return "SPECIAL";
  case ASSIGN: return ":=";
  case ELSE: return "ELSE";
  case THEN: return "THEN";
  case XOR: return "XOR";
  case OR: return "OR";
  case _AND_: return "AND";
  case IN: return "IN";
  case REM: return "REM";
  case MOD: return "MOD";
  case NOT: return "NOT";
  case ABS: return "ABS";
  case NEW: return "NEW";
  case OTHERS: return "OTHERS";
  case DOTDOT: return "..";
  case GEQ: return ">=";
  case LEQ: return "<=";
  case NOTEQUAL: return "/=";
  case STARSTAR: return "**";
  case ARROW: return "=>";
  case TICK_ACCESS: return "'ACCESS";
  case TICK_ADDRESS: return "'ADDRESS";
  case TICK_FIRST: return "'FIRST";
  case TICK_LAST: return "'LAST";
  case TICK_LENGTH: return "'LENGTH";
  case TICK_MAX: return "'MAX";
  case TICK_MIN: return "'MIN";
  case TICK_MODULUS: return "'MODULUS";
  case TICK_POS: return "'POS";
  case TICK_RANGE: return "'RANGE";
  case TICK_SIZE: return "'SIZE";
  case TICK_TAG: return "'TAG";
  case TICK_VAL: return "'VAL";
  default: return nullptr;
  }
}

// The scanner works through globals, so this fixture sets up the expression they refer to and
// scan() sets the input state afresh for the text it is given.
class AdaLex : public KvtShell {
protected:
  void SetUp() override {
    KvtShell::SetUp();
    // The elements follow the struct in one block, so the size is the header plus room for 16 of
    // them.
    exp_ = static_cast<expression *>(xzalloc(sizeof(expression) + 16 * sizeof(exp_element)));
    exp_->language_defn = language_def(language_c);
    exp_->kvtarch = get_current_arch();
    expout = exp_;
  }
  void TearDown() override {
    // expout is global and outlives the test, so it is cleared before the block it points to is
    // freed.
    expout = nullptr;
    xfree(exp_);
  }

  // The tokens of TEXT, one per word ("NAME(pkg.obj)", "INT(255:int)"),
  // then "@" and the unread text; or "error: " and the message.
  std::string scan(const char *text, int comma = 0) {
    std::string out;
    // The loop runs inside error_of, which hands back the message of an error. When there is one,
    // it is returned in place of the tokens gathered so far, so "a~" would give the error text
    // without NAME(a).
    std::string err = error_of([&] {
      lexptr = text;
      // These two are set for each text because a scan may stop with a parenthesis still open, and
      // its count must not decide where the next text ends.
      paren_depth = 0;
      comma_terminates = comma;
      ada_lexer_init();
      // The bound ends the test if the scanner never returns 0. A case with 64 tokens or more
      // would be cut short here.
      for (int n = 0; n < 64; n++) {
        int t = ada_exp_lex();
        if (t == 0)
          break;
        if (!out.empty())
          out += ' ';
        const char *name = token_name(t);
        if (name == nullptr) {
          out += static_cast<char>(t);
          continue;
        }
        out += name;
        switch (t) {
        case INT:
        case CHARLIT:
          // The value is printed as signed, with the name of its type: 16#FF# gives INT(255:int),
          // while 18446744073709551615 gives INT(-1:long long).
          out += "(" + std::to_string(ada_exp_lval.typed_val.val) + ":" +
                 TYPE_NAME(ada_exp_lval.typed_val.type) + ")";
          break;
        case FLOAT: {
          char buf[64];
          // %Lg keeps six significant digits, so expected values show a rounded number and not the
          // exact one.
          snprintf(buf, sizeof buf, "(%Lg)", ada_exp_lval.typed_val_float.dval);
          out += buf;
          break;
        }
        case STRING:
        case NAME:
        case DOT_ID:
        case SPECIAL_VARIABLE:
          // The text is taken by pointer and length, so nothing here relies on a terminating null.
          out += "(" + std::string(ada_exp_lval.sval.ptr, ada_exp_lval.sval.length) + ")";
          break;
        default:
          break;
        }
      }
      out += " @";
      // When scanning stops early, lexptr must still be at the word that stopped it: "foo if x >
      // 3" leaves "if x > 3" after the "@".
      out += lexptr;
    });
    return err.empty() ? out : err;
  }

  expression *exp_ = nullptr;
};

// The text goes to scan(), and tokens is the string it should return. Rejections also allows
// tokens ahead of "error: ".
struct LexCase {
  const char *text;
  const char *tokens;
};

// An exponent scales by the literal's base: 2#101#e3 is 5 * 2^3 = 40, and 16#F#e1 is 15 * 16 =
// 240. With a 32-bit int and long, 4294967295 still fits unsigned long, and one more moves to long
// long.
TEST_F(AdaLex, TokenStreams) {
  static const LexCase cases[] = {
      // Numbers: bases, exponents, underscores, hexadecimal.
      {"16#FF#", "INT(255:int) @"},
      {"16#ff_ff#", "INT(65535:int) @"},
      {"2#101#e3", "INT(40:int) @"},
      {"16#F#e1", "INT(240:int) @"},
      {"0xFF", "INT(255:int) @"},
      {"0x_f", "INT(0:int) NAME(x_f) @"},
      {"0xfg", "INT(15:int) NAME(g) @"},
      {"1_000 1__0 1_", "INT(1000:int) INT(10:int) INT(1:int) @"},
      {"1e3", "INT(1000:int) @"},
      {"1e-3", "INT(1:int) NAME(e) - INT(3:int) @"},
      {"1.5e-3", "FLOAT(0.0015) @"},
      {"1.5e3", "FLOAT(1.5) NAME(e3) @"},
      {"1.0e3", "FLOAT(1) NAME(e3) @"},
      {"1.5_0", "FLOAT(1.5) @"},
      {"1. .5", "INT(1:int) . . INT(5:int) @"},
      // The literal types follow the target's int and long (32 bits here).
      {"2147483647", "INT(2147483647:int) @"},
      {"4294967295", "INT(4294967295:unsigned long) @"},
      {"4294967296", "INT(4294967296:long long) @"},
      {"1e10", "INT(10000000000:long long) @"},
      {"0e99999999999999999999", "INT(0:int) @"},
      // Characters and strings.
      {"'A'", "CHARLIT(65:char) @"},
      {"'\"'", "CHARLIT(34:char) @"},
      {"'[\"41\"]'", "CHARLIT(65:char) @"},
      {"\"a[\"\"\"]b\"", "STRING(a\"b) @"},
      {"\"[\"41\"]\"\"x\"", "STRING(A) STRING(x) @"},
      {"\"[\"", "STRING([) @"},
      // Names, selectors, .all and attributes.
      {"Pkg.Obj.Field", "NAME(pkg.obj.field) @"},
      {"Pkg . Var", "NAME(pkg.var) @"},
      {"Pkg.Obj.all.Field", "NAME(pkg.obj) DOT_ALL DOT_ID(field) @"},
      {"a.allx", "NAME(a.allx) @"},
      {"<MixedCase>", "NAME(MixedCase) @"},
      {"Pkg.\"+\"", "NAME(pkg.\"+\") @"},
      {"f (1).x", "NAME(f) ( INT(1:int) ) DOT_ID(x) @"},
      {"X'First", "NAME(x) 'FIRST @"},
      {"x'first (2)", "NAME(x) 'FIRST ( INT(2:int) ) @"},
      {"a'Le a'FIRST", "NAME(a) 'LENGTH NAME(a) 'FIRST @"},
      {"p'Unchecked_Access", "NAME(p) 'ACCESS NAME(_access) @"},
      {"Character'('a')", "NAME(character) ' ( CHARLIT(97:char) ) @"},
      {"X'First = 'a'", "error: ambiguous attribute name: `a'"},
      {"x in 'a' .. 'z'", "error: ambiguous attribute name: `a'"},
      {"X'First = '('", "error: Invalid character ''' in expression."},
      {"'foo.c'::x", "NAME('foo.c) :: NAME(x) @"},
      {"f::g::x", "NAME(f) :: NAME(g) :: NAME(x) @"},
      // Keywords and operators.
      {"a and then b or else c", "NAME(a) AND THEN NAME(b) OR ELSE NAME(c) @"},
      {"x not in 1..10", "NAME(x) NOT IN INT(1:int) .. INT(10:int) @"},
      {"a := b /= c ** 2 => d <= e >= f", "NAME(a) := NAME(b) /= NAME(c) ** INT(2:int) => NAME(d) <= NAME(e) >= NAME(f) @"},
      {"True FALSE null abs absx", "TRUE FALSE NULL_PTR ABS NAME(absx) @"},
      {"{int} $pc $ $$2 $1", "{ NAME(int) } SPECIAL($pc) SPECIAL($) SPECIAL($$2) SPECIAL($1) @"},
      {"a -- the rest", "NAME(a) @"},
      // Where the expression ends early and lexptr stays.
      {"foo if x > 3", "NAME(foo) @if x > 3"},
      {"foo task 2", "NAME(foo) @task 2"},
      {"iffy tasks", "NAME(iffy) NAME(tasks) @"},
      {"a) b", "NAME(a) @) b"},
      {"f (a, b), c", "NAME(f) ( NAME(a) , NAME(b) ) , NAME(c) @"},
  };
  for (const LexCase &c : cases)
    EXPECT_EQ(scan(c.text), c.tokens) << c.text;
}

// A comma ends the expression outside parentheses only. In "f (x, y), z" the first comma is a
// token at depth one, and the second stays unread.
TEST_F(AdaLex, CommaEndsTheExpressionWhenAsked) {
  EXPECT_EQ(scan("x, y", 1), "NAME(x) @, y");
  EXPECT_EQ(scan("f (x, y), z", 1), "NAME(f) ( NAME(x) , NAME(y) ) @, z");
}

// The range limit is tested on both sides: 18446744073709551615, which is 2^64 - 1, is accepted,
// and the next integer is rejected. The accepted row is here as the neighbour of the rejected one.
TEST_F(AdaLex, Rejections) {
  static const LexCase cases[] = {
      {"2#102#", "error: Invalid digit `2' in based literal"},
      {"10#12a#", "error: Invalid digit `a' in based literal"},
      {"17#1#", "error: Invalid base: 17."},
      {"1#1#", "error: Invalid base: 1."},
      {"99999999999999999999#1#", "error: Invalid base: 99999999999999999999."},
      {"16#1.8#", "error: Based real literals not implemented yet."},
      {"18446744073709551616", "error: Integer literal out of range"},
      {"18446744073709551615", "INT(-1:long long) @"},
      {"2e64", "error: Integer literal out of range"},
      {"16#_F#", "error: Invalid character '#' in expression."},
      {"a'L", "error: ambiguous attribute name: `L'"},
      {"a'Image", "error: unrecognized attribute: `Image'"},
      {"a' First", "error: unrecognized attribute: ` First'"},
      {"~", "error: Invalid character '~' in expression."},
      {"'", "error: Invalid character ''' in expression."},
      {"a\r", "NAME(a) error: Invalid character '\r' in expression."},
      {"\"abc", "error: ill-formed or non-terminated string literal"},
      {"\"a\x01\"", "error: ill-formed or non-terminated string literal"},
  };
  for (const LexCase &c : cases) {
    std::string got = scan(c.text);
    std::string want = c.tokens;
    // A token before the rejection is not part of the error text.
    size_t e = want.find("error: ");
    // The row for "a\r" expects "NAME(a) error: ...", of which scan() returns just the part from
    // "error: " on. A row without that text, such as the accepted integer, is compared whole.
    if (e != std::string::npos)
      want = want.substr(e);
    EXPECT_EQ(got, want) << c.text;
  }
}

// Length alone must not cause a rejection: a thousand leading zeros add nothing to the value, so
// 42 and ff keep theirs. The final 5 of the real lies far beyond the printed digits, hence
// FLOAT(1).
TEST_F(AdaLex, NumeralsOfAnyLength) {
  std::string zeros(1000, '0');
  EXPECT_EQ(scan((zeros + "42").c_str()), "INT(42:int) @");
  EXPECT_EQ(scan(("16#" + zeros + "ff#").c_str()), "INT(255:int) @");
  std::string real = "1." + zeros + "5";
  EXPECT_EQ(scan(real.c_str()), "FLOAT(1) @");
}

} // namespace
