// The C expression parser through its records: text to the printed form
// and to the prefix dump over the precedence cases, the lexer's numbers
// and literals, and parse -> print -> parse giving the same record; calls
// whose arguments begin with a class's name.
#include <cctype>
#include <cstring>
#include <string>

#include "kvt/arch/kvtarch.h"
#include "kvt/lang/expression.h"
#include "kvt/lang/language.h"
#include "kvt/symtab/buildsym.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symtab.h"
#include "kvt/ui-file.h"
#include "tests/unit/kvt/cp_test_types.h"
#include "tests/unit/kvt/kvt_shell.h"
#include "tests/unit/kvt/lang_dump_opcodes.h"

namespace {

class LangParse : public KvtShell {
protected:
  void SetUp() override {
    KvtShell::SetUp();
    set_language(language_c);
  }
  // What WRITE does with the record of TEXT, as text; "error: " and the
  // message when it does not parse.
  template <typename F> static std::string with_record(const std::string &text, F &&write) {
    ui_file *out = mem_fileopen();
    std::string result;
    std::string err = error_of([&] {
      expression *exp = parse_expression(text.c_str());
      cleanup *chain = make_cleanup_free_expression(exp);
      write(exp, out);
      do_cleanups(chain);
    });
    do_cleanups(nullptr);
    char *bytes = ui_file_xstrdup(out, nullptr);
    result = err.empty() ? std::string(bytes) : err;
    xfree(bytes);
    ui_file_delete(out);
    return result;
  }
  static std::string printed(const std::string &text) {
    return with_record(text, [](expression *exp, ui_file *out) { print_expression(exp, out); });
  }
  // The prefix dump's operator lines only: the header holds host addresses.
  static std::string prefix(const std::string &text) {
    std::string dump =
        with_record(text, [](expression *exp, ui_file *out) { dump_prefix_expression(exp, out); });
    return dump_opcodes(dump);
  }
};

// Each row: the text, how the record prints back (which shows the
// grouping the grammar chose), and the operators in prefix order.
struct precedence_case {
  const char *text;
  const char *printed;
  const char *prefix;
};

TEST_F(LangParse, PrecedenceAndGrouping) {
  const precedence_case cases[] = {
      {"-$a++", "-$a++", "UNOP_NEG UNOP_POSTINCREMENT OP_INTERNALVAR"},
      {"$a ? $b : $c = $d", "($a ? $b : $c) = $d",
       "BINOP_ASSIGN TERNOP_COND OP_INTERNALVAR OP_INTERNALVAR OP_INTERNALVAR OP_INTERNALVAR"},
      {"sizeof (int) * 2", "4 * 2", "BINOP_MUL OP_LONG OP_LONG"},
      {"1 + 2 * 3", "1 + 2 * 3", "BINOP_ADD OP_LONG BINOP_MUL OP_LONG OP_LONG"},
      {"(1 + 2) * 3", "(1 + 2) * 3", "BINOP_MUL BINOP_ADD OP_LONG OP_LONG OP_LONG"},
      {"1 - 2 - 3", "1 - 2 - 3", "BINOP_SUB BINOP_SUB OP_LONG OP_LONG OP_LONG"},
      {"1 - (2 - 3)", "1 - (2 - 3)", "BINOP_SUB OP_LONG BINOP_SUB OP_LONG OP_LONG"},
      {"$a = $b = 1", "$a = $b = 1",
       "BINOP_ASSIGN OP_INTERNALVAR BINOP_ASSIGN OP_INTERNALVAR OP_LONG"},
      {"($a ^ 1) & 3", "($a ^ 1) & 3",
       "BINOP_BITWISE_AND BINOP_BITWISE_XOR OP_INTERNALVAR OP_LONG OP_LONG"},
      {"$a ^ 1 & 3", "$a ^ 1 & 3",
       "BINOP_BITWISE_XOR OP_INTERNALVAR BINOP_BITWISE_AND OP_LONG OP_LONG"},
      {"$a || $b && $c", "$a || $b && $c",
       "BINOP_LOGICAL_OR OP_INTERNALVAR BINOP_LOGICAL_AND OP_INTERNALVAR OP_INTERNALVAR"},
      {"!$a == 0", "!$a == 0", "BINOP_EQUAL UNOP_LOGICAL_NOT OP_INTERNALVAR OP_LONG"},
      {"*$p++", "*$p++", "UNOP_IND UNOP_POSTINCREMENT OP_INTERNALVAR"},
      {"&$a[1]", "&$a[1]", "UNOP_ADDR BINOP_SUBSCRIPT OP_INTERNALVAR OP_LONG"},
      {"1 << 2 + 3", "1 << 2 + 3", "BINOP_LSH OP_LONG BINOP_ADD OP_LONG OP_LONG"},
      {"1 < 2 == 3 > 4", "1 < 2 == 3 > 4",
       "BINOP_EQUAL BINOP_LESS OP_LONG OP_LONG BINOP_GTR OP_LONG OP_LONG"},
      {"$a, $b = 2", "$a, $b = 2", "BINOP_COMMA OP_INTERNALVAR BINOP_ASSIGN OP_INTERNALVAR OP_LONG"},
      // The dump steps into the modify record's middle slot as if it
      // were an operator.
      {"$a += 2 * 3", "$a += 2 * 3",
       "BINOP_ASSIGN_MODIFY BINOP_ADD BINOP_ASSIGN_MODIFY OP_INTERNALVAR BINOP_MUL OP_LONG OP_LONG"},
      {"(char) $a + 1", "(char) $a + 1", "BINOP_ADD UNOP_CAST OP_INTERNALVAR OP_LONG"},
      {"sizeof $a + 1", "sizeof $a + 1", "BINOP_ADD UNOP_SIZEOF OP_INTERNALVAR OP_LONG"},
      // "@" binds more loosely than "+" in the grammar.
      {"$a @ 2 + 1", "$a @ (2 + 1)", "BINOP_REPEAT OP_INTERNALVAR BINOP_ADD OP_LONG OP_LONG"},
      {"-1", "-1", "UNOP_NEG OP_LONG"},
      {"~$a.b", "~$a.b", "UNOP_COMPLEMENT STRUCTOP_STRUCT OP_INTERNALVAR"},
  };
  for (const precedence_case &c : cases) {
    EXPECT_EQ(printed(c.text), c.printed) << c.text;
    EXPECT_EQ(prefix(c.text), c.prefix) << c.text;
  }
  // "->*" is one token in C++ only; in C it is "->" and "*".
  EXPECT_EQ(printed("$p->*$q.r"), "error: A syntax error in expression, near `*$q.r'.");
  set_language(language_cplus);
  EXPECT_EQ(printed("$p->*$q.r"), "$p->*$q.r");
  EXPECT_EQ(prefix("$p->*$q.r"), "STRUCTOP_MPTR OP_INTERNALVAR STRUCTOP_STRUCT OP_INTERNALVAR");
  EXPECT_EQ(printed("$p.*$q + 1"), "$p.*$q + 1");
  set_language(language_c);
}

// The lexer's numbers and literals, through the type and value they make.
TEST_F(LangParse, NumbersAndLiterals) {
  const struct {
    const char *expr, *whatis, *value;
  } cases[] = {
      {"0", "int", "0"},
      {"2147483647", "int", "2147483647"},
      {"2147483648", "unsigned int", "2147483648"},
      {"4294967296", "long long", "4294967296"},
      {"0x7fffffff", "int", "2147483647"},
      {"0x80000000", "unsigned int", "2147483648"},
      {"017", "int", "15"},
      {"0b1010", "int", "10"},
      {"10u", "unsigned int", "10"},
      {"10l", "long", "10"},
      {"10ul", "unsigned long", "10"},
      {"10ll", "long long", "10"},
      {"10ULL", "unsigned long long", "10"},
      {"1.5", "double", "1.5"},
      {"1.5f", "float", "1.5"},
      {"1.5l", "long double", "1.5"},
      {"1e3", "double", "1000"},
      {"0x10", "int", "16"},
      {"'a'", "char", "97 'a'"},
      {"'\\n'", "char", "10 '\\n'"},
      {"'\\0'", "char", "0 '\\000'"},
      {"'\\x41'", "char", "65 'A'"},
      {"'\\101'", "char", "65 'A'"},
      {"\"ab\"", "char [3]", "\"ab\""},
      {"\"a\" \"b\"", "char [3]", "\"ab\""},
      {"\"a\\tb\"", "char [4]", "\"a\\tb\""},
      {"1.5df", "_Decimal32", "1.5"},
      {"1.5dd", "_Decimal64", "1.5"},
      {"1.5dl", "_Decimal128", "1.5"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(run(std::string("whatis ") + c.expr), std::string("type = ") + c.whatis + "\n")
        << c.expr;
    EXPECT_EQ(run(std::string("output ") + c.expr), c.value) << c.expr;
  }
  const struct {
    const char *expr, *error;
  } errors[] = {
      {"019", "Invalid number \"019\"."},
      {"0x", "Invalid number \"0x\"."},
      {"1.5.5", "A syntax error in expression, near `.5'."},
      {"''", "Empty character constant."},
      {"'ab'", "Invalid character constant."},
      {"\"abc", "Unterminated string in expression."},
      {"18446744073709551616", "Numeric constant too large."},
      {"1 +", "A syntax error in expression, near `'."},
      {"(1", "A syntax error in expression, near `'."},
      {"1 )", "Junk after end of expression."},
  };
  for (const auto &c : errors)
    EXPECT_EQ(run(std::string("output ") + c.expr), std::string("error: ") + c.error) << c.expr;
}

// What the printer writes parses again into a record that prints and
// dumps the same.
TEST_F(LangParse, PrintedFormParsesToTheSameRecord) {
  const char *texts[] = {
      "-$a++",        "$a ? $b : $c = $d", "($a ^ 1) & 3",  "$a - ($b - $c)", "*$p->q[2]",
      "(char) -$a",   "$a++ + ++$b",       "!!$a",          "$a % 3 << 2",    "$x.y.z",
      "$a ? $b ? 1 : 2 : 3",   "$f (1, 2)",  "{1, 2} [1]",    "$a @ 3",         "'x' + 1",
      "\"s\\\"t\"",   "1.25",              "sizeof (char)", "$a >= 2 != 1",   "(1, 2)",
  };
  for (const char *text : texts) {
    std::string once = printed(text);
    ASSERT_EQ(once.rfind("error: ", 0), std::string::npos) << text << ": " << once;
    EXPECT_EQ(printed(once), once) << text;
    EXPECT_EQ(prefix(once), prefix(text)) << text;
  }
}

// Runs of qualifiers and address spaces around a type: each belongs to the
// longest type it can (the grammar's shifts), wherever it stands.
TEST_F(LangParse, QualifiersAndAddressSpacesInTypes) {
  const struct {
    const char *text, *type;
  } cases[] = {
      {"const volatile int", "const volatile int"},
      {"volatile const int", "const volatile int"},
      {"int const", "const int"},
      {"const int volatile", "const volatile int"},
      {"const int * volatile", "const int * volatile"},
      {"int * const *", "int * const *"},
      {"int @code", "@code int"},
      {"int @data *", "@data int *"},
      {"const int @data", "const @data int"},
      {"int @code const volatile", "const volatile @code int"},
      {"int * @code", "int * @code"},
      {"unsigned long long const", "const unsigned long long"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(run(std::string("whatis ") + c.text), std::string("type = ") + c.type + "\n")
        << c.text;
  EXPECT_EQ(run("whatis int @nowhere"),
            "error: Unknown address space specifier: \"nowhere\"");
}

// A parse that nests deeper than the parser's first stacks and then fails
// frees the stacks it grew (the leak checker of sanitized builds sees any
// left behind).
TEST_F(LangParse, AFailedDeepParseFreesItsGrownStacks) {
  run("file"); // no program, whatever an earlier test loaded
  std::string text = std::string(300, '(') + "no_such_name" + std::string(300, ')');
  EXPECT_EQ(printed(text), "error: No symbol table is loaded.  Use the \"file\" command.");
  EXPECT_EQ(printed(std::string(300, '(') + "1" + std::string(300, ')')), "1");
}

// A class the lexer knows by name, for calls in C++.
class LangParseCxx : public LangParse {
protected:
  void SetUp() override {
    LangParse::SetUp();
    set_language(language_cplus);
    objf = allocate_objfile(nullptr, 0);
    objf->arch = get_current_arch();
    buildsym_init();
    start_symtab("card.cc", "/src", 0x1000);
    symbol *s = static_cast<symbol *>(objfile_pool_alloc(objf, sizeof(symbol)));
    memset(s, 0, sizeof *s);
    s->language = language_cplus;
    symbol_set_names(s, "Card", 4, 1, objf);
    SYMBOL_CLASS(s) = LOC_TYPEDEF;
    SYMBOL_DOMAIN(s) = STRUCT_DOMAIN;
    SYMBOL_TYPE(s) = keep(cp_test_class(objf->arch, "Card", {{}}));
    add_symbol_to_list(s, &global_symbols);
    ASSERT_NE(end_symtab(0x1010, objf, 0), nullptr);
  }
  void TearDown() override {
    really_free_pendings(nullptr);
    free_all_objfiles();
    set_language(language_c);
  }
  objfile *objf = nullptr;
};

// After "(" the grammar reads arguments or a function's parameter types;
// an argument that begins with a class's name is still an argument.
TEST_F(LangParseCxx, ArgumentsBeginningWithAClassName) {
  const precedence_case cases[] = {
      {"$f(Card::made)", "$f (Card::made)", "OP_FUNCALL OP_INTERNALVAR OP_SCOPE"},
      {"$f(Card::made, 2)", "$f (Card::made, 2)", "OP_FUNCALL OP_INTERNALVAR OP_SCOPE OP_LONG"},
      {"$f(Card::made - 1)", "$f (Card::made - 1)",
       "OP_FUNCALL OP_INTERNALVAR BINOP_SUB OP_SCOPE OP_LONG"},
      {"$f($g(Card::made), Card::gone)", "$f ($g (Card::made), Card::gone)",
       "OP_FUNCALL OP_INTERNALVAR OP_FUNCALL OP_INTERNALVAR OP_SCOPE OP_SCOPE"},
      {"{Card::made, 2}", " {Card::made, 2}", "OP_ARRAY OP_SCOPE OP_LONG"},
      {"{1, $f(Card::made, 2)}", " {1, $f (Card::made, 2)}",
       "OP_ARRAY OP_LONG OP_FUNCALL OP_INTERNALVAR OP_SCOPE OP_LONG"},
  };
  for (const precedence_case &c : cases) {
    EXPECT_EQ(printed(c.text), c.printed) << c.text;
    EXPECT_EQ(prefix(c.text), c.prefix) << c.text;
  }
  // Parameter types still name one function of an overload set (a record
  // the printer does not show: its top operator tells), and the count of
  // an enclosing call is kept across them.
  auto top = [](const std::string &text) {
    return with_record(text, [](expression *exp, ui_file *out) {
      enum exp_opcode op = exp->elts[0].opcode;
      fputs_unfiltered(op == OP_PARAM_TYPE_LIST ? "OP_PARAM_TYPE_LIST" : op_name(exp, op), out);
    });
  };
  EXPECT_EQ(top("$f(Card)"), "OP_PARAM_TYPE_LIST");
  EXPECT_EQ(top("$f(Card *, int) const"), "OP_PARAM_TYPE_LIST");
  EXPECT_EQ(top("$f(1, $g(Card), 3)"), "OP_FUNCALL");
  EXPECT_EQ(with_record("$f(1, $g(Card), 3)", [](expression *exp, ui_file *out) {
              fprintf_unfiltered(out, "%d", static_cast<int>(exp->elts[1].longconst));
            }),
            "3");
}

// OBJ.CLASS::NAME keeps CLASS::NAME bare beside ".*" / "->*" (the
// member of CLASS itself); a pointer to it written out keeps its "&", and
// a bare qualified name written after ".*" or "->*" (a static member
// holding a member pointer) becomes *&CLASS::NAME, so the two never make
// the same record.
TEST_F(LangParseCxx, QualifiedMembersAndMemberPointers) {
  const precedence_case cases[] = {
      {"$o.Card::made", "$o.Card::made", "STRUCTOP_MEMBER OP_INTERNALVAR OP_SCOPE"},
      {"$p->Card::made", "$p->Card::made", "STRUCTOP_MPTR OP_INTERNALVAR OP_SCOPE"},
      {"$o.*&Card::made", "$o.*(&Card::made)",
       "STRUCTOP_MEMBER OP_INTERNALVAR UNOP_ADDR OP_SCOPE"},
      {"$o.*(&Card::made)", "$o.*(&Card::made)",
       "STRUCTOP_MEMBER OP_INTERNALVAR UNOP_ADDR OP_SCOPE"},
      {"$p->*&Card::made", "$p->*(&Card::made)",
       "STRUCTOP_MPTR OP_INTERNALVAR UNOP_ADDR OP_SCOPE"},
      {"$o.*Card::made", "$o.*(*&Card::made)",
       "STRUCTOP_MEMBER OP_INTERNALVAR UNOP_IND UNOP_ADDR OP_SCOPE"},
      {"$p->*Card::made", "$p->*(*&Card::made)",
       "STRUCTOP_MPTR OP_INTERNALVAR UNOP_IND UNOP_ADDR OP_SCOPE"},
      {"$o.*$m", "$o.*$m", "STRUCTOP_MEMBER OP_INTERNALVAR OP_INTERNALVAR"},
      {"$o.Card::made()", "$o.Card::made ()",
       "OP_FUNCALL STRUCTOP_MEMBER OP_INTERNALVAR OP_SCOPE"},
      {"($o.*&Card::made)()", "$o.*(&Card::made) ()",
       "OP_FUNCALL STRUCTOP_MEMBER OP_INTERNALVAR UNOP_ADDR OP_SCOPE"},
  };
  for (const precedence_case &c : cases) {
    EXPECT_EQ(printed(c.text), c.printed) << c.text;
    EXPECT_EQ(prefix(c.text), c.prefix) << c.text;
  }
}

} // namespace
