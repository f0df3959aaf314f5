// The demangled-name parser: text to component tree (shown as a compact
// dump) and back to text through the demangler's printer, the lexer's and
// the grammar's errors, and the bounds that hostile text meets.
#include <gtest/gtest.h>

#include <string>

#include "kvt/cp/cp-support.h"
#include "kvt/defs.h"
#include "libmerrow/demangle.h"

namespace {

// Parses demangled C++ names and compares the component tree, flattened to one line of text, with
// the expected line. The helper parse joins the steps: it calls the parser, dumps the tree, prints
// it back to C++ and turns a failure into an "error" string. Two tables of accepted and rejected
// texts go through it, while the later tests call the parser directly to check message length,
// repeated use, nesting depth and character escapes. The parser reuses its storage, so a tree has
// to be dumped and printed before the next parse begins.
std::string dump(const demangle_component *c);

// Argument chains print as one list.
std::string dump_list(const char *tag, const demangle_component *c) {
  std::string s = std::string(tag) + "(";
  // A chain node holds one argument on its left and the rest of the chain on its right, so the
  // loop follows the right links until null. For "f(int, ...)" two nodes give args('int','...').
  for (bool first = true; c != nullptr; c = c->u.s_binary.right, first = false) {
    if (!first)
      s += ",";
    s += dump(c->u.s_binary.left);
  }
  return s + ")";
}

std::string dump(const demangle_component *c) {
  // A missing child is written out, so a tree without a return type or arguments still has a
  // definite form: "f()" is fn(none,none).
  if (c == nullptr)
    return "none";
  // These two helpers read s_binary, so they suit just the kinds that keep their children there.
  // Names, destructors, builtin types and operators use other members of the union and need a case
  // of their own.
  auto two = [&](const char *tag) {
    return std::string(tag) + "(" + dump(c->u.s_binary.left) + "," + dump(c->u.s_binary.right) +
           ")";
  };
  // Shows the left child alone; use two for a kind whose right child matters.
  auto one = [&](const char *tag) {
    return std::string(tag) + "(" + dump(c->u.s_binary.left) + ")";
  };
  switch (c->type) {
  case DEMANGLE_COMPONENT_NAME:
    // The name is a pointer with a length, so the length has to be passed along rather than
    // relying on a terminating null.
    return std::string(c->u.s_name.s, c->u.s_name.len);
  case DEMANGLE_COMPONENT_QUAL_NAME: return two("qual");
  case DEMANGLE_COMPONENT_LOCAL_NAME: return two("local");
  case DEMANGLE_COMPONENT_TYPED_NAME: return two("typed");
  case DEMANGLE_COMPONENT_TEMPLATE: return two("template");
  case DEMANGLE_COMPONENT_DTOR:
    // The kind is part of the text, so a destructor parsed with another kind fails the comparison:
    // "A::~A()" must give dtor2(A).
    return "dtor" + std::to_string(c->u.s_dtor.kind) + "(" + dump(c->u.s_dtor.name) + ")";
  case DEMANGLE_COMPONENT_VTABLE: return one("vtable");
  case DEMANGLE_COMPONENT_VTT: return one("vtt");
  case DEMANGLE_COMPONENT_CONSTRUCTION_VTABLE: return two("ctor_vtable");
  case DEMANGLE_COMPONENT_TYPEINFO: return one("typeinfo");
  case DEMANGLE_COMPONENT_TYPEINFO_NAME: return one("typeinfo_name");
  case DEMANGLE_COMPONENT_TYPEINFO_FN: return one("typeinfo_fn");
  case DEMANGLE_COMPONENT_THUNK: return one("thunk");
  case DEMANGLE_COMPONENT_VIRTUAL_THUNK: return one("virtual_thunk");
  case DEMANGLE_COMPONENT_COVARIANT_THUNK: return one("covariant_thunk");
  case DEMANGLE_COMPONENT_GUARD: return one("guard");
  case DEMANGLE_COMPONENT_REFTEMP: return one("reftemp");
  case DEMANGLE_COMPONENT_RESTRICT: return one("restrict");
  case DEMANGLE_COMPONENT_VOLATILE: return one("volatile");
  case DEMANGLE_COMPONENT_CONST: return one("const");
  case DEMANGLE_COMPONENT_RESTRICT_THIS: return one("restrict_this");
  case DEMANGLE_COMPONENT_VOLATILE_THIS: return one("volatile_this");
  case DEMANGLE_COMPONENT_CONST_THIS: return one("const_this");
  case DEMANGLE_COMPONENT_POINTER: return one("ptr");
  case DEMANGLE_COMPONENT_REFERENCE: return one("ref");
  case DEMANGLE_COMPONENT_BUILTIN_TYPE:
    // The quotes tell a builtin type from a plain name of the same spelling. In lit('int',3) the
    // type is quoted and the literal's text is not.
    return std::string("'") + c->u.s_builtin.type->name + "'";
  case DEMANGLE_COMPONENT_FUNCTION_TYPE:
    // The left child is the return type and the right one the argument chain. A null chain is
    // tested here because dump_list would turn it into "args()" instead of "none".
    return "fn(" + dump(c->u.s_binary.left) + "," +
           (c->u.s_binary.right ? dump_list("args", c->u.s_binary.right) : "none") + ")";
  case DEMANGLE_COMPONENT_ARRAY_TYPE: return two("array");
  case DEMANGLE_COMPONENT_PTRMEM_TYPE: return two("ptrmem");
  // The node itself is the first link of the chain, so it is passed whole, not its left child.
  case DEMANGLE_COMPONENT_ARGLIST: return dump_list("args", c);
  case DEMANGLE_COMPONENT_TEMPLATE_ARGLIST: return dump_list("targs", c);
  case DEMANGLE_COMPONENT_OPERATOR:
    // The operand count separates operators that share a spelling: "A<- 1>" gives op-/1 and "A<1 -
    // 2>" gives op-/2.
    return std::string("op") + c->u.s_operator.op->name + "/" +
           std::to_string(c->u.s_operator.op->args);
  // The child is the target type. A conversion operator is this node alone, as in cast('int'),
  // while static_cast puts it in the operator's place of a unary node.
  case DEMANGLE_COMPONENT_CAST: return one("cast");
  case DEMANGLE_COMPONENT_UNARY: return two("unary");
  case DEMANGLE_COMPONENT_BINARY: return two("binary");
  case DEMANGLE_COMPONENT_BINARY_ARGS: return two("bargs");
  // Three operands need nested pairs: "A<1?2:3>" is the operator with targ1, which holds the
  // condition and a targ2 holding the two results.
  case DEMANGLE_COMPONENT_TRINARY: return two("trinary");
  case DEMANGLE_COMPONENT_TRINARY_ARG1: return two("targ1");
  case DEMANGLE_COMPONENT_TRINARY_ARG2: return two("targ2");
  case DEMANGLE_COMPONENT_LITERAL: return two("lit");
  case DEMANGLE_COMPONENT_LITERAL_NEG: return two("neglit");
  case DEMANGLE_COMPONENT_GLOBAL_CONSTRUCTORS: return one("global_ctors");
  case DEMANGLE_COMPONENT_GLOBAL_DESTRUCTORS: return one("global_dtors");
  default:
    // A kind without a case still gives a readable mismatch, with its number, instead of stopping
    // the dump.
    return "kind" + std::to_string(static_cast<int>(c->type));
  }
}

// Owns copies of both texts, so a result stays valid after later parses have overwritten the tree
// it came from.
struct parsed {
  std::string tree;    // dump, or "error: MESSAGE" / "error" (no message)
  std::string printed; // the tree printed back
};

parsed parse(const char *text) {
  // Starts as null because a failure may store no message and a success stores nothing; the test
  // for null below depends on it.
  const char *msg = nullptr;
  demangle_component *c = cp_demangled_name_to_comp(text, &msg);
  if (c == nullptr)
    return {msg ? std::string("error: ") + msg : "error", ""};
  // The returned string belongs to the caller and is freed below, after it has been copied into
  // the result. Null means the tree could not be printed.
  char *s = cp_comp_to_string(c, 10);
  parsed p{dump(c), s ? s : "<unprintable>"};
  xfree(s);
  return p;
}

struct parse_case {
  const char *text;
  const char *tree;
  // The printer's own spelling, which may differ from the input: "long int" comes back as "long",
  // and "char *f(int)" as "char* f(int)".
  const char *printed;
  // Floating literals print in brackets and casts in C form, which do
  // not read back as the same tree.
  bool round_trip = true;
};

// Several rows pin down easily broken choices. A minus joined to a digit belongs to the number, so
// "A<-3>" is a negative literal but "A<- 1>" a unary operation. A ">" compares only inside
// parentheses, since outside them it ends the template arguments. Qualifiers after a function nest
// in a fixed order, const innermost, however they were written. A cast of a plain number folds
// into the literal, so "(char)1" becomes lit('char',1).
const parse_case accepted[] = {
    // Declarations and functions.
    {"int x", "typed(x,'int')", "int x"},
    {"A::B<int>::f(char) const",
     "typed(qual(A,qual(template(B,targs('int')),f)),const_this(fn(none,args('char'))))",
     "A::B<int>::f(char) const"},
    {"A::operator int*()", "typed(qual(A,cast(ptr('int'))),fn(none,none))",
     "A::operator int*()"},
    {"A::~A()", "typed(qual(A,dtor2(A)),fn(none,none))", "A::~A()"},
    {"f(int)::x", "local(typed(f,fn(none,args('int'))),x)", "f(int)::x"},
    {"char *f(int)", "typed(f,fn(ptr('char'),args('int')))", "char* f(int)"},
    {"int x[3]", "typed(x,array(lit('int',3),'int'))", "int (x) [3]"},
    {"int (*x)(int)", "typed(x,ptr(fn('int',args('int'))))", "int (*x)(int)"},
    {"::f(int)", "typed(f,fn(none,args('int')))", "f(int)"},
    {"f(void)", "typed(f,fn(none,none))", "f()"},
    {"f()", "typed(f,fn(none,none))", "f()"},
    {"f(int, ...)", "typed(f,fn(none,args('int','...')))", "f(int, ...)"},
    {"A::operator new[](unsigned int)", "typed(qual(A,opnew[]/1),fn(none,args('unsigned int')))",
     "A::operator new[](unsigned int)"},
    {"operator int", "cast('int')", "operator int"},
    {"A::operator<<(int)", "typed(qual(A,op<</2),fn(none,args('int')))", "A::operator<<(int)"},
    {"operator()(int)", "typed(op()/2,fn(none,args('int')))", "operator()(int)"},
    {"operator->*(int)", "typed(op->*/2,fn(none,args('int')))", "operator->*(int)"},
    {"operator<<=(int)", "typed(op<<=/2,fn(none,args('int')))", "operator<<=(int)"},
    {"operator< <int>(int)", "typed(template(op</2,targs('int')),fn(none,args('int')))",
     "operator< <int>(int)"},
    {"f(int) volatile const restrict",
     "typed(f,restrict_this(volatile_this(const_this(fn(none,args('int'))))))",
     "f(int) const volatile restrict"},
    {"(anonymous namespace)::f()", "typed(qual((anonymous namespace),f),fn(none,none))",
     "(anonymous namespace)::f()"},
    // Types.
    {"int (*)(char)", "ptr(fn('int',args('char')))", "int (*)(char)"},
    {"int (A::*)(int) const", "ptrmem(A,const_this(fn('int',args('int'))))",
     "int (A::*)(int) const"},
    {"int A::B::*", "ptrmem(qual(A,B),'int')", "int A::B::*"},
    {"char const * const", "const(ptr(const('char')))", "char const* const"},
    {"int &", "ref('int')", "int&"},
    {"int *[3]", "array(lit('int',3),ptr('int'))", "int* [3]"},
    {"unsigned", "'unsigned int'", "unsigned int"},
    {"signed", "'int'", "int"},
    {"long int", "'long'", "long"},
    {"long long long", "'long long'", "long long"},
    {"unsigned long long int", "'unsigned long long'", "unsigned long long"},
    {"signed char", "'signed char'", "signed char"},
    {"short unsigned", "'unsigned short'", "unsigned short"},
    {"long double", "'long double'", "long double"},
    {"A<B<int> >", "template(A,targs(template(B,targs('int'))))", "A<B<int> >"},
    // Special names.
    {"vtable for A::B", "vtable(qual(A,B))", "vtable for A::B"},
    {"construction vtable for A-in-B", "ctor_vtable(A,B)", "construction vtable for A-in-B"},
    {"VTT for A", "vtt(A)", "VTT for A"},
    {"typeinfo for A", "typeinfo(A)", "typeinfo for A"},
    {"typeinfo name for A", "typeinfo_name(A)", "typeinfo name for A"},
    {"typeinfo fn for A", "typeinfo_fn(A)", "typeinfo fn for A"},
    {"non-virtual thunk to A::f()", "thunk(typed(qual(A,f),fn(none,none)))",
     "non-virtual thunk to A::f()"},
    {"virtual thunk to A::f()", "virtual_thunk(typed(qual(A,f),fn(none,none)))",
     "virtual thunk to A::f()"},
    {"covariant return thunk to A::f()", "covariant_thunk(typed(qual(A,f),fn(none,none)))",
     "covariant return thunk to A::f()"},
    {"guard variable for f()::x", "guard(local(typed(f,fn(none,none)),x))",
     "guard variable for f()::x"},
    {"reference temporary for x", "reftemp(x)", "reference temporary for x"},
    {"global constructors keyed to foo.cc", "global_ctors(foo.cc)",
     "global constructors keyed to foo.cc"},
    {"global destructors keyed to _Z3foov", "global_dtors(_Z3foov)",
     "global destructors keyed to _Z3foov"},
    // Template arguments: literals and expressions.
    {"A<'a'>", "template(A,targs(lit('char','a')))", "A<(char)'a'>"},
    {"A<'\\n'>", "template(A,targs(lit('char','\\n')))", "A<(char)'\\n'>"},
    {"A<0x10u>", "template(A,targs(lit('unsigned int',0x10)))", "A<0x10u>"},
    {"A<1.5f>", "template(A,targs(lit('float',1.5)))", "A<(float)[1.5]>", false},
    {"A<2.5>", "template(A,targs(lit('double',2.5)))", "A<(double)[2.5]>", false},
    {"A<1e+5L>", "template(A,targs(lit('long double',1e+5)))", "A<(long double)[1e+5]>", false},
    {"A<-3>", "template(A,targs(neglit('int',3)))", "A<-3>"},
    {"A<7ll>", "template(A,targs(lit('long long',7)))", "A<7ll>"},
    {"A<0t12>", "template(A,targs(lit('int',12)))", "A<12>"},
    {"A<true, false>", "template(A,targs(lit('bool',1),lit('bool',0)))", "A<true, false>"},
    {"A<1 - 2>", "template(A,targs(binary(op-/2,bargs(lit('int',1),lit('int',2)))))", "A<(1)-(2)>"},
    {"A<(1>2)>", "template(A,targs(binary(op>/2,bargs(lit('int',1),lit('int',2)))))", "A<((1)>(2))>"},
    {"A<(1||2>3)>",
     "template(A,targs(binary(op>/2,bargs(binary(op||/2,bargs(lit('int',1),lit('int',2))),lit('int',3)))))",
     "A<(((1)||(2))>(3))>"},
    {"A<1+2*3>",
     "template(A,targs(binary(op+/2,bargs(lit('int',1),binary(op*/2,bargs(lit('int',2),lit('int',3)))))))",
     "A<(1)+((2)*(3))>"},
    {"A<1?2:3>",
     "template(A,targs(trinary(op?/3,targ1(lit('int',1),targ2(lit('int',2),lit('int',3))))))",
     "A<(1)?(2) : (3)>"},
    {"A<(char)1>", "template(A,targs(lit('char',1)))", "A<(char)1>"},
    {"A<sizeof(int)>", "template(A,targs(unary(opsizeof /1,'int')))", "A<sizeof (int)>"},
    {"A<- 1>", "template(A,targs(unary(op-/1,lit('int',1))))", "A<-(1)>"},
    {"A<static_cast<int>(1)>", "template(A,targs(unary(cast('int'),lit('int',1))))",
     "A<(int)(1)>", false},
    {"A<&x>", "template(A,targs(unary(op&/1,x)))", "A<&x>"},
    {"A<&(B::x)>", "template(A,targs(unary(op&/1,qual(B,x))))", "A<&(B::x)>"},
    {"A<x>", "template(A,targs(x))", "A<x>"},
    {"A<int*, char const&>", "template(A,targs(ptr('int'),ref(const('char'))))",
     "A<int*, char const&>"},
};

TEST(CpNameParser, TextToTreeAndBack) {
  for (const parse_case &c : accepted) {
    parsed p = parse(c.text);
    EXPECT_EQ(p.tree, c.tree) << c.text;
    EXPECT_EQ(p.printed, c.printed) << c.text;
    // What the printer writes reads back as the same tree.
    if (c.round_trip) {
      // Compared with the same expected tree, so spelling may change but meaning may not:
      // "f(void)" prints as "f()", and both must give typed(f,fn(none,none)).
      EXPECT_EQ(parse(c.printed).tree, c.tree) << c.printed;
    }
  }
}

struct reject_case {
  const char *text;
  // Compared with the tree field of parse, which carries the error text after a failure.
  const char *result; // "error" when the parse fails without a message
};

// The text after "near" runs from the token that failed to the end of the input, and is empty when
// the input ended too early. It shows how the lexer splits: "A<1-2>" stops at "-2" because the
// minus was taken into the number, and "A<B<int>>" stops at ">>" because that is one token.
const reject_case rejected[] = {
    {"operator new[]", "error: syntax error, near `'"},
    {"~A", "error: syntax error, near `'"},
    {"f(...)", "error: syntax error, near `...)'"},
    {"struct A", "error: syntax error, near `struct A'"},
    {"A<B<int>>", "error: syntax error, near `>>'"},
    {"A<1-2>", "error: syntax error, near `-2>'"},
    {"A<1 > 2>", "error: syntax error, near `2>'"},
    {"A<(1>2>3)>", "error: syntax error, near `>3)>'"},
    {"A<(x)>", "error: syntax error, near `>'"},
    {"short long", "error"},
    {"char short", "error"},
    {"\"s\"", "error: unexpected string literal, near `\"s\"'"},
    {"A<''>", "error: empty character constant, near `''>'"},
    {"A<'ab'>", "error: invalid character constant, near `'ab'>'"},
    {"A<'a", "error: invalid character constant, near `'a'"},
    {"A<1.5x>", "error: invalid number, near `1.5x>'"},
    {"f(int) # x", "error: invalid character, near `# x'"},
    {"f\xc3\xa9", "error: invalid character, near `\xc3\xa9'"},
    {"class A", "error: syntax error, near `class A'"},
    {"template<int> f", "error: syntax error, near `template<int> f'"},
    {"", "error: syntax error, near `'"},
};

TEST(CpNameParser, RejectedTexts) {
  for (const reject_case &c : rejected)
    EXPECT_EQ(parse(c.text).tree, c.result) << c.text;
}

// The first error wins, and the message is cut to 58 characters.
TEST(CpNameParser, ErrorMessageIsCut) {
  // Holds two errors, a two-letter character constant and an unclosed string at the end; the
  // message must name the first.
  std::string text = "A<'ab'> " + std::string(100, 'x') + " \"";
  const char *msg = nullptr;
  EXPECT_EQ(cp_demangled_name_to_comp(text.c_str(), &msg), nullptr);
  ASSERT_NE(msg, nullptr);
  // The fixed wording up to the opening quote takes 34 characters, then come "'ab'> " with 6, 17
  // of the 100 x's and the closing quote, which survives the cut. Uncut, the message would have
  // 143.
  EXPECT_EQ(strlen(msg), 58u);
  EXPECT_EQ(std::string(msg),
            std::string("invalid character constant, near `'ab'> ") + std::string(17, 'x') + "'");
  // Without an address nothing is stored, and a later success leaves the
  // earlier message alone.
  EXPECT_EQ(cp_demangled_name_to_comp("struct", nullptr), nullptr);
  // A marker value: a success must not even reset the pointer to null, so callers have to clear it
  // themselves before the call, as parse does.
  const char *untouched = "unchanged";
  EXPECT_NE(cp_demangled_name_to_comp("f(int)", &untouched), nullptr);
  EXPECT_STREQ(untouched, "unchanged");
}

// Trees are rebuilt in reused storage: a long name spans many chunks, and
// the next parse starts again at the first.
TEST(CpNameParser, StorageIsReusedAcrossParses) {
  // Written exactly as the printer spells it, including "char const*" and the space after a comma,
  // so that the lengths can be compared below.
  std::string big = "f(";
  for (int i = 0; i < 500; i++)
    big += (i ? ", " : "") + std::string("A<int, char const*>");
  big += ")";
  // The first round may have to add storage; the later ones check that what is already there can
  // be filled again.
  for (int round = 0; round < 3; round++) {
    demangle_component *c = cp_demangled_name_to_comp(big.c_str(), nullptr);
    ASSERT_NE(c, nullptr);
    char *s = cp_comp_to_string(c, 10);
    ASSERT_NE(s, nullptr);
    // The input has 10501 characters: 500 arguments of 19, 499 separators of 2, and 3 for "f(" and
    // ")".
    EXPECT_EQ(std::string(s).size(), big.size() - 500 * 0) << round;
    xfree(s);
    // Overwrites the tree c points to, so it has to come after the printing. A small parse right
    // after a large one must show nothing left over from it.
    EXPECT_EQ(parse("int x").tree, "typed(x,'int')");
  }
}

// The parser's stacks grow to 10000 entries and no further; nesting that
// needs more fails with "memory exhausted" instead of growing without end.
TEST(CpNameParser, DeepNestingIsBounded) {
  // Depth 2 gives "A<A<int > >". The space before each closing bracket is needed, since ">>" would
  // be read as one token and rejected for the wrong reason.
  auto nest = [](int depth) {
    std::string s;
    for (int i = 0; i < depth; i++)
      s += "A<";
    s += "int";
    for (int i = 0; i < depth; i++)
      s += " >";
    return s;
  };
  std::string ok = nest(1000);
  EXPECT_NE(cp_demangled_name_to_comp(ok.c_str(), nullptr), nullptr);
  // A level leaves at least its name and its "<" on the stack until it is closed, so 6000 levels
  // need 12000 entries or more and pass the limit.
  std::string deep = nest(6000);
  const char *msg = nullptr;
  EXPECT_EQ(cp_demangled_name_to_comp(deep.c_str(), &msg), nullptr);
  ASSERT_NE(msg, nullptr);
  // Finding the text at position 0 makes this a prefix check; what follows is a piece of the long
  // input and is not compared.
  EXPECT_EQ(std::string(msg).rfind("memory exhausted, near `", 0), 0u) << msg;
}

TEST(CpNameParser, EscapesOfCharacterLiterals) {
  struct {
    // The text after the backslash, which itself is not included.
    const char *text;
    // Octal escapes take at most three digits: "101" is 64 + 1 = 65, while "0123" stops after 012,
    // which is 10, and leaves the 3. A caret keeps the low five bits of what follows, so "^a"
    // turns 97 into 1, and it may be followed by another escape. A newline gives -2, which is no
    // character code.
    int value;
    int consumed;
  } cases[] = {
      {"n", 10, 1},   {"a", 7, 1},    {"e", 27, 1},  {"v", 11, 1},   {"\n", -2, 1},
      {"101", 65, 3}, {"0123", 10, 3}, {"7x", 7, 1},  {"^?", 127, 2}, {"^a", 1, 2},
      {"^\\n", 10, 3}, {"q", 'q', 1},  {"", 0, 0},
  };
  for (const auto &c : cases) {
    // The parser moves this pointer past what it used, so its distance from the start is the
    // consumed count. For empty text it must stay on the terminating null.
    const char *p = c.text;
    EXPECT_EQ(cp_parse_escape(&p), c.value) << c.text;
    EXPECT_EQ(p - c.text, c.consumed) << c.text;
  }
}

} // namespace
