// Ada's own expression records: measured both ways, printed as Ada source
// and dumped.  Records are written here element by element, as the
// grammar writes them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kvt/ada/ada-lang.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/lang/language.h"
#include "kvt/ui-file.h"
#include "tests/unit/kvt/kvt_shell.h"

namespace {

// Composes expression records by hand, without the parser, and passes them to the Ada printer, the
// dumper and the two length functions. Exp collects elements in a vector in the order they are
// added, operator first and operands after it, and make() copies them into one heap expression
// that carries the Ada language and the current architecture. Whoever calls make() owns the result
// and releases it with xfree. The language is set once for the whole suite, so the tests share it
// and none of them changes it.
class AdaRecords : public KvtShell {
protected:
  static void SetUpTestSuite() {
    KvtShell::SetUpTestSuite();
    run("set language ada");
  }
  static void TearDownTestSuite() { run("set language auto"); }

  // An expression under construction.
  struct Exp {
    std::vector<exp_element> elts;
    // Takes an int so that both the common opcodes and Ada's own can be passed; the cast is done
    // in this one place.
    void op(int opcode) {
      exp_element e{};
      e.opcode = static_cast<exp_opcode>(opcode);
      elts.push_back(e);
    }
    void num(LONGEST n) {
      exp_element e{};
      e.longconst = n;
      elts.push_back(e);
    }
    void typ(type *t) {
      exp_element e{};
      e.type = t;
      elts.push_back(e);
    }
    // An integer literal of the Ada "integer" type.
    void lit(LONGEST v) {
      // Four elements: lit(5) adds OP_LONG, the type, 5 and OP_LONG again. The opcode is repeated
      // behind the data so that the record can be measured from its end as well as from its start.
      op(OP_LONG);
      typ(integer());
      num(v);
      op(OP_LONG);
    }
    // For operators with no data of their own, where a single element is both first and last.
    void ada1(int opcode) { op(opcode); }
    // INL is the number stored inside the operator. Its meaning depends on the opcode: a
    // dimension, a count of parts or a position.
    void ada3(int opcode, LONGEST inl) {
      op(opcode);
      num(inl);
      op(opcode);
    }
    void ada3t(int opcode, type *t) {
      op(opcode);
      typ(t);
      op(opcode);
    }
    expression *make() {
      size_t n = elts.size();
      // The expression structure already contains one element, so only n - 1 more are added. The
      // test for zero keeps the unsigned subtraction from wrapping to a huge size.
      auto *e = static_cast<expression *>(
          xmalloc(sizeof(expression) + (n > 0 ? n - 1 : 0) * sizeof(exp_element)));
      e->language_defn = language_def(language_ada);
      e->kvtarch = get_current_arch();
      e->nelts = static_cast<int>(n);
      for (size_t i = 0; i < n; i++)
        e->elts[i] = elts[i];
      return e;
    }
  };
  static type *integer() {
    return language_lookup_primitive_type_by_name(language_def(language_ada), get_current_arch(),
                                                  "integer");
  }
  // The text is taken before the file is deleted, and the expression is freed here, so callers get
  // a plain string and own nothing else.
  static std::string printed(Exp &x) {
    expression *e = x.make();
    ui_file *f = mem_fileopen();
    print_expression(e, f);
    std::string r = take(f);
    ui_file_delete(f);
    xfree(e);
    return r;
  }
};

// The parentheses appear only when the test is an operand of "=". In the second record BINOP_EQUAL
// is followed by the three operands of the range test and then by its own right side, 1.
TEST_F(AdaRecords, MembershipInsideAComparison) {
  Exp x;
  x.ada1(TERNOP_IN_RANGE);
  x.lit(5);
  x.lit(1);
  x.lit(10);
  EXPECT_EQ(printed(x), "5 in 1 .. 10");
  Exp y;
  y.op(BINOP_EQUAL);
  y.ada1(TERNOP_IN_RANGE);
  y.lit(5);
  y.lit(1);
  y.lit(10);
  y.lit(1);
  EXPECT_EQ(printed(y), "(5 in 1 .. 10) = 1");
}

// Printing evaluates nothing, so a literal 7 can take the place of an array. The dimension of
// 'range is printed only when it is not 1: the number 2 gives "'range(2)" and the number 1 gives
// "'range".
TEST_F(AdaRecords, Attributes) {
  Exp first;
  first.ada1(OP_ATR_FIRST);
  first.lit(7);
  first.lit(1);
  EXPECT_EQ(printed(first), "7'first (1)");
  Exp range;
  range.ada3(BINOP_IN_BOUNDS, 2);
  range.lit(5);
  range.lit(7);
  EXPECT_EQ(printed(range), "5 in 7'range(2)");
  Exp range1;
  range1.ada3(BINOP_IN_BOUNDS, 1);
  range1.lit(5);
  range1.lit(7);
  EXPECT_EQ(printed(range1), "5 in 7'range");
  // A type prefix prints through the type printer.
  Exp modulus;
  modulus.ada1(OP_ATR_MODULUS);
  modulus.op(OP_TYPE);
  modulus.typ(integer());
  modulus.op(OP_TYPE);
  EXPECT_EQ(printed(modulus), "integer'modulus");
  Exp max;
  max.ada1(OP_ATR_MAX);
  // A type operand is three elements: the opcode, the type and the opcode again.
  max.op(OP_TYPE);
  max.typ(integer());
  max.op(OP_TYPE);
  max.lit(1);
  max.lit(2);
  EXPECT_EQ(printed(max), "integer'max (1, 2)");
}

TEST_F(AdaRecords, QualifiedAndMembershipOfAType) {
  Exp q;
  q.ada3t(UNOP_QUAL, integer());
  q.lit(5);
  EXPECT_EQ(printed(q), "integer'(5)");
  Exp in;
  in.ada3t(UNOP_IN_RANGE, integer());
  in.lit(5);
  // The type of a membership test prints expanded, as ptype shows it.
  EXPECT_EQ(printed(in), "5 in <4-byte integer>");
}

TEST_F(AdaRecords, Aggregates) {
  Exp a;
  // The number is how many components follow: two positional ones and the "others" part. The
  // numbers in OP_POSITIONAL are positions, counted from 0.
  a.ada3(OP_AGGREGATE, 3);
  a.ada3(OP_POSITIONAL, 0);
  a.lit(1);
  a.ada3(OP_POSITIONAL, 1);
  a.lit(2);
  a.ada1(OP_OTHERS);
  a.lit(0);
  EXPECT_EQ(printed(a), "(1, 2, others => 0)");
  Exp c;
  c.ada3(OP_AGGREGATE, 2);
  // Counts the choices and not the value, so three literals follow: the choices 1 and 3, then the
  // value 5. In the next component the one choice is a range, whose two bounds come before the
  // value 7.
  c.ada3(OP_CHOICES, 2);
  c.lit(1);
  c.lit(3);
  c.lit(5);
  c.ada3(OP_CHOICES, 1);
  c.ada1(OP_DISCRETE_RANGE);
  c.lit(1);
  c.lit(3);
  c.lit(7);
  EXPECT_EQ(printed(c), "(1|3 => 5, 1..3 => 7)");
}

// Operands that are operators themselves get parentheses, so "not" is followed by "(1 /= 2)".
TEST_F(AdaRecords, OperatorsPrintInAdaSpelling) {
  Exp x;
  x.op(BINOP_MOD);
  x.lit(7);
  x.lit(2);
  EXPECT_EQ(printed(x), "7 mod 2");
  Exp y;
  y.op(UNOP_LOGICAL_NOT);
  y.op(BINOP_NOTEQUAL);
  y.lit(1);
  y.lit(2);
  EXPECT_EQ(printed(y), "not (1 /= 2)");
}

// Ada's table names its own opcodes and also answers for the common ones, so a dump needs to ask
// only one function.
TEST_F(AdaRecords, OpcodeNames) {
  const exp_descriptor *d = &ada_exp_descriptor;
  EXPECT_STREQ(d->op_name(static_cast<exp_opcode>(BINOP_IN_BOUNDS)), "BINOP_IN_BOUNDS");
  EXPECT_STREQ(d->op_name(static_cast<exp_opcode>(OP_ATR_VAL)), "OP_ATR_VAL");
  EXPECT_STREQ(d->op_name(static_cast<exp_opcode>(OP_DISCRETE_RANGE)), "OP_DISCRETE_RANGE");
  EXPECT_STREQ(d->op_name(OP_NAME), "OP_NAME");
  EXPECT_STREQ(d->op_name(OP_VAR_VALUE), "OP_VAR_VALUE");
  EXPECT_STREQ(d->op_name(BINOP_ADD), "BINOP_ADD");
}

TEST_F(AdaRecords, Dump) {
  Exp x;
  x.ada3(BINOP_IN_BOUNDS, 2);
  x.lit(5);
  // The qualified expression is the second operand of the membership test, so the dump has to step
  // from one Ada operator into another. The address differs between runs, and just its "@0x" is
  // looked for.
  x.ada3t(UNOP_QUAL, integer());
  x.lit(7);
  expression *e = x.make();
  ui_file *f = mem_fileopen();
  dump_prefix_expression(e, f);
  std::string r = take(f);
  ui_file_delete(f);
  xfree(e);
  EXPECT_NE(r.find("BINOP_IN_BOUNDS        (2)\n"), std::string::npos) << r;
  EXPECT_NE(r.find("UNOP_QUAL             Type @0x"), std::string::npos) << r;
  EXPECT_NE(r.find(" (integer)"), std::string::npos) << r;
  EXPECT_EQ(r.find("Unknown"), std::string::npos) << r;
}

// A record measured from its last element (as the parser does before the
// expression is put in prefix order) and from its first.
TEST_F(AdaRecords, RecordLengths) {
  // oplen is 3 when a number is stored inline and 1 otherwise. The number decides args for two
  // opcodes only: an aggregate of 3 takes 3 operands, and 2 choices take 3 because the value is
  // added. OP_POSITIONAL takes 1 operand even with 4 inline, since that is a position.
  struct Case {
    int opcode;
    bool inline_count;
    LONGEST count;
    int oplen, args;
  } cases[] = {
      {BINOP_IN_BOUNDS, true, 2, 3, 2}, {TERNOP_IN_RANGE, false, 0, 1, 3},
      {OP_ATR_FIRST, false, 0, 1, 2},   {OP_ATR_MAX, false, 0, 1, 3},
      {OP_ATR_MODULUS, false, 0, 1, 1}, {OP_ATR_SIZE, false, 0, 1, 1},
      {OP_ATR_VAL, false, 0, 1, 2},     {OP_AGGREGATE, true, 3, 3, 3},
      {OP_OTHERS, false, 0, 1, 1},      {OP_CHOICES, true, 2, 3, 3},
      {OP_POSITIONAL, true, 4, 3, 1},   {OP_DISCRETE_RANGE, false, 0, 1, 2},
  };
  for (const Case &c : cases) {
    Exp x;
    if (c.inline_count)
      x.ada3(c.opcode, c.count);
    else
      x.ada1(c.opcode);
    expression *e = x.make();
    // Set to -1, which is no valid answer, so a call that leaves one of them unset is noticed.
    int oplen = -1, args = -1;
    // The backward function gets the index just past the record, the forward one below gets its
    // first index. The operands are not there at all; the elements of the operator alone settle
    // both answers.
    ada_exp_descriptor.operator_length(e, e->nelts, &oplen, &args);
    EXPECT_EQ(oplen, c.oplen) << ada_exp_descriptor.op_name(static_cast<exp_opcode>(c.opcode));
    EXPECT_EQ(args, c.args) << ada_exp_descriptor.op_name(static_cast<exp_opcode>(c.opcode));
    oplen = args = -1;
    ada_forward_operator_length(e, 0, &oplen, &args);
    EXPECT_EQ(oplen, c.oplen) << ada_exp_descriptor.op_name(static_cast<exp_opcode>(c.opcode));
    EXPECT_EQ(args, c.args) << ada_exp_descriptor.op_name(static_cast<exp_opcode>(c.opcode));
    xfree(e);
  }
  // Types and names: a qualification's inline type, a name's text.
  Exp q;
  q.ada3t(UNOP_QUAL, integer());
  expression *e = q.make();
  int oplen, args;
  ada_exp_descriptor.operator_length(e, e->nelts, &oplen, &args);
  EXPECT_EQ(oplen, 3);
  EXPECT_EQ(args, 1);
  xfree(e);
  Exp n;
  n.op(OP_NAME);
  // 20 is the length without the NUL, so 21 bytes of text are stored. Two zeroed elements hold the
  // place of that text.
  n.num(20);
  for (int i = 0; i < 2; i++)
    n.num(0);
  n.num(20);
  n.op(OP_NAME);
  e = n.make();
  ada_forward_operator_length(e, 0, &oplen, &args);
  // The opcode, the length, the text's elements with its NUL, the length
  // and the opcode again.
  EXPECT_EQ(oplen, 4 + static_cast<int>(BYTES_TO_EXP_ELEM(21)));
  EXPECT_EQ(args, 0);
  xfree(e);
}

// The count claims a million operands in a record of three elements. Reporting no operands stops a
// caller from walking past the end, and the length of 3 still lets it step over the operator.
TEST_F(AdaRecords, DamagedCountsAreMeasuredShort) {
  Exp x;
  x.ada3(OP_AGGREGATE, 1000000);
  expression *e = x.make();
  int oplen = -1, args = -1;
  ada_forward_operator_length(e, 0, &oplen, &args);
  EXPECT_EQ(oplen, 3);
  EXPECT_EQ(args, 0);
  xfree(e);
}

} // namespace
