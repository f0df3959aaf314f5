// Building, obtaining and printing component trees from outside the parser.
#include "libmerrow/demangle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Builds component trees from local nodes with the fill functions, or gets them from
// cplus_demangle_v3_components, and checks the text that cplus_demangle_print makes of them. The
// fill functions return 1 when they accept their arguments and 0 when they refuse, so a tree is
// made from the leaves up by filling one node at a time. Printed text and parsed trees are
// separate allocations: the helper frees each string, while a test that parses a name frees the
// block received through mem after its last use of the tree.
std::string print(const demangle_component *dc, int options = DMGL_PARAMS) {
  // Starts above zero so that the check on failure proves the call itself set the size to 0.
  size_t alc = 99;
  char *r = cplus_demangle_print(options, dc, 10, &alc);
  if (r == nullptr) {
    EXPECT_EQ(alc, 0u);
    return "(null)";
  }
  // The size must be strictly greater than the length, as the buffer also holds the terminator.
  EXPECT_GT(alc, strlen(r));
  std::string s = r;
  free(r);
  return s;
}

TEST(ComponentTree, FillComponentKinds) {
  demangle_component a, b, node;
  ASSERT_EQ(cplus_demangle_fill_name(&a, "A", 1), 1);
  ASSERT_EQ(cplus_demangle_fill_name(&b, "f", 1), 1);
  // Left-only kinds refuse a right child; two-child kinds accept nulls.
  EXPECT_EQ(cplus_demangle_fill_component(&node, DEMANGLE_COMPONENT_POINTER, &a, &b), 0);
  // The same call without the right child succeeds, so the refusal above comes from that child
  // alone.
  EXPECT_EQ(cplus_demangle_fill_component(&node, DEMANGLE_COMPONENT_POINTER, &a, nullptr), 1);
  EXPECT_EQ(cplus_demangle_fill_component(&node, DEMANGLE_COMPONENT_QUAL_NAME, nullptr, nullptr), 1);
  // Kinds that only the parser or the other fills make are refused.
  for (demangle_component_type t :
       {DEMANGLE_COMPONENT_RVALUE_REFERENCE, DEMANGLE_COMPONENT_HIDDEN_ALIAS,
        DEMANGLE_COMPONENT_NAME, DEMANGLE_COMPONENT_CTOR, DEMANGLE_COMPONENT_VECTOR_TYPE,
        DEMANGLE_COMPONENT_JAVA_RESOURCE, DEMANGLE_COMPONENT_PACK_EXPANSION})
    EXPECT_EQ(cplus_demangle_fill_component(&node, t, &a, nullptr), 0) << t;
  EXPECT_EQ(cplus_demangle_fill_component(nullptr, DEMANGLE_COMPONENT_POINTER, &a, nullptr), 0);
}

TEST(ComponentTree, FillRefusalsLeaveTheNode) {
  demangle_component name, node;
  cplus_demangle_fill_name(&name, "A", 1);
  // Gives the node a known type that each refused call below must leave in place; the last line
  // checks it once for all of them.
  node.type = DEMANGLE_COMPONENT_NUMBER;
  EXPECT_EQ(cplus_demangle_fill_name(&node, "x", 0), 0);
  EXPECT_EQ(cplus_demangle_fill_name(&node, nullptr, 1), 0);
  // Constructor kinds run from 1 to 3, so 0 and 4 try the values just outside both ends.
  EXPECT_EQ(cplus_demangle_fill_ctor(&node, (zuk_v3_ctor_kinds)0, &name), 0);
  EXPECT_EQ(cplus_demangle_fill_ctor(&node, (zuk_v3_ctor_kinds)4, &name), 0);
  EXPECT_EQ(cplus_demangle_fill_ctor(&node, zuk_v3_base_object_ctor, nullptr), 0);
  EXPECT_EQ(cplus_demangle_fill_dtor(&node, (zuk_v3_dtor_kinds)4, &name), 0);
  EXPECT_EQ(cplus_demangle_fill_extended_operator(&node, -1, &name), 0);
  // A builtin type needs its full spelling: "unsigned" is refused, while "unsigned int" is found
  // in the next test.
  EXPECT_EQ(cplus_demangle_fill_builtin_type(&node, "unsigned"), 0);
  EXPECT_EQ(cplus_demangle_fill_builtin_type(&node, ""), 0);
  // An operator is looked up by name and argument count together, and no "+" takes three
  // arguments.
  EXPECT_EQ(cplus_demangle_fill_operator(&node, "+", 3), 0);
  EXPECT_EQ(node.type, DEMANGLE_COMPONENT_NUMBER);
}

TEST(ComponentTree, OperatorAndBuiltinLookup) {
  demangle_component node;
  // The argument count picks between operators spelled alike: "-" with 1 is the negation "ng",
  // with 2 the subtraction "mi". The trailing space in "sizeof " and "alignof " is part of the
  // name.
  struct {
    const char *name;
    int args;
    const char *code;
  } ops[] = {{"-", 1, "ng"}, {"-", 2, "mi"}, {"sizeof ", 1, "st"}, {"alignof ", 1, "at"},
             {"new", 1, "nw"}, {"delete[]", 1, "da"}, {"?", 3, "qu"}};
  for (auto &op : ops) {
    // ASSERT stops the test before op is read from a node that was not filled.
    ASSERT_EQ(cplus_demangle_fill_operator(&node, op.name, op.args), 1) << op.name;
    EXPECT_EQ(node.type, DEMANGLE_COMPONENT_OPERATOR);
    EXPECT_STREQ(node.u.s_operator.op->code, op.code);
  }
  ASSERT_EQ(cplus_demangle_fill_builtin_type(&node, "unsigned int"), 1);
  // The node points into the shared builtin table, so these checks also fix the index of each
  // entry; moving entries breaks them.
  EXPECT_EQ(node.u.s_builtin.type, &cplus_demangle_builtin_types[9]);
  ASSERT_EQ(cplus_demangle_fill_builtin_type(&node, "decltype(nullptr)"), 1);
  EXPECT_EQ(node.u.s_builtin.type, &cplus_demangle_builtin_types[32]);
}

TEST(ComponentTree, BuiltTreePrints) {
  // A::f(int const*) const, built by hand.
  demangle_component a, f, qual, cthis, intn, cnst, ptr, args, fn, typed;
  cplus_demangle_fill_name(&a, "A", 1);
  cplus_demangle_fill_name(&f, "f", 1);
  cplus_demangle_fill_component(&qual, DEMANGLE_COMPONENT_QUAL_NAME, &a, &f);
  // The const of the member function wraps the name, not the function type, yet it prints after
  // the parameter list.
  cplus_demangle_fill_component(&cthis, DEMANGLE_COMPONENT_CONST_THIS, &qual, nullptr);
  cplus_demangle_fill_builtin_type(&intn, "int");
  cplus_demangle_fill_component(&cnst, DEMANGLE_COMPONENT_CONST, &intn, nullptr);
  // The order of nesting matters: a pointer over const gives "int const*", while const over a
  // pointer would qualify the pointer itself.
  cplus_demangle_fill_component(&ptr, DEMANGLE_COMPONENT_POINTER, &cnst, nullptr);
  cplus_demangle_fill_component(&args, DEMANGLE_COMPONENT_ARGLIST, &ptr, nullptr);
  // The left child would be the return type; left null, none is printed. The right child is the
  // argument list, here a single cell whose null right child ends it.
  cplus_demangle_fill_component(&fn, DEMANGLE_COMPONENT_FUNCTION_TYPE, nullptr, &args);
  cplus_demangle_fill_component(&typed, DEMANGLE_COMPONENT_TYPED_NAME, &cthis, &fn);
  EXPECT_EQ(print(&typed), "A::f(int const*) const");

  demangle_component ctor, dtor, op, ext;
  // The kind of constructor or destructor does not show in the text: only the class name is
  // printed, with "~" for a destructor.
  ASSERT_EQ(cplus_demangle_fill_ctor(&ctor, zuk_v3_complete_object_ctor, &a), 1);
  EXPECT_EQ(print(&ctor), "A");
  ASSERT_EQ(cplus_demangle_fill_dtor(&dtor, zuk_v3_deleting_dtor, &a), 1);
  EXPECT_EQ(print(&dtor), "~A");
  // A space separates "operator" from a name that starts with a letter, but not from a symbol such
  // as "+". The same node is filled again for the second case.
  cplus_demangle_fill_operator(&op, "new", 1);
  EXPECT_EQ(print(&op), "operator new");
  cplus_demangle_fill_operator(&op, "+", 2);
  EXPECT_EQ(print(&op), "operator+");
  // The argument count, 2 here, is stored but does not appear in the text.
  cplus_demangle_fill_extended_operator(&ext, 2, &f);
  EXPECT_EQ(print(&ext), "operator f");
}

TEST(ComponentTree, PrintFailures) {
  // A template parameter outside any template has nothing to stand for.
  demangle_component parm;
  // Filled by hand as parameter number 0, which would be the first argument if a template enclosed
  // it.
  parm.type = DEMANGLE_COMPONENT_TEMPLATE_PARAM;
  parm.u.s_number.number = 0;
  EXPECT_EQ(print(&parm), "(null)");
  EXPECT_EQ(print(nullptr), "(null)");
  // Nodes with null children that the fill operations allow.
  demangle_component qual;
  // The fill accepts null children, so it is the printer that must notice them and fail instead of
  // following them. The unary and literal nodes below check the same for other kinds.
  cplus_demangle_fill_component(&qual, DEMANGLE_COMPONENT_QUAL_NAME, nullptr, nullptr);
  EXPECT_EQ(print(&qual), "(null)");
  demangle_component unary;
  cplus_demangle_fill_component(&unary, DEMANGLE_COMPONENT_UNARY, nullptr, nullptr);
  EXPECT_EQ(print(&unary), "(null)");
  demangle_component lit;
  cplus_demangle_fill_component(&lit, DEMANGLE_COMPONENT_LITERAL, nullptr, nullptr);
  EXPECT_EQ(print(&lit), "(null)");
}

TEST(ComponentTree, TreeOfMangledName) {
  void *mem = nullptr;
  demangle_component *dc = cplus_demangle_v3_components("_Z1fv", DMGL_PARAMS, &mem);
  ASSERT_NE(dc, nullptr);
  ASSERT_NE(mem, nullptr);
  EXPECT_EQ(dc->type, DEMANGLE_COMPONENT_TYPED_NAME);
  const demangle_component *name = dc->u.s_binary.left;
  ASSERT_EQ(name->type, DEMANGLE_COMPONENT_NAME);
  // The text is taken by its length, without relying on a terminator after the name.
  EXPECT_EQ(std::string(name->u.s_name.s, name->u.s_name.len), "f");
  EXPECT_EQ(print(dc), "f()");
  // The nodes live in this block, so dc and name are dead from here on and no node is freed
  // singly.
  free(mem);

  // Cleared so that the check after the failed parse shows that no block was handed back.
  mem = nullptr;
  // With DMGL_PARAMS the whole string must be used up, so the extra "E" makes the parse fail.
  EXPECT_EQ(cplus_demangle_v3_components("_Z1fvE", DMGL_PARAMS, &mem), nullptr);
  EXPECT_EQ(mem, nullptr);
  // A bare type code is refused without DMGL_TYPES; with it, "PKi" below is read as pointer,
  // const, int.
  EXPECT_EQ(cplus_demangle_v3_components("i", 0, &mem), nullptr);
  dc = cplus_demangle_v3_components("PKi", DMGL_TYPES, &mem);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(print(dc), "int const*");
  free(mem);
}

TEST(ComponentTree, EstimateOnlySizesTheBuffer) {
  void *mem = nullptr;
  demangle_component *dc =
      cplus_demangle_v3_components("_ZNSt6vectorIiSaIiEE9push_backERKi", DMGL_PARAMS, &mem);
  ASSERT_NE(dc, nullptr);
  // The text has 61 characters, so the first three estimates are too small and the last is far too
  // large. The result must be the same each time, which also shows that one tree can be printed
  // repeatedly.
  for (int estimate : {0, 1, 7, 1000}) {
    size_t alc = 0;
    char *r = cplus_demangle_print(DMGL_PARAMS, dc, estimate, &alc);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r, "std::vector<int, std::allocator<int> >::push_back(int const&)");
    // A power of two has a single bit set, so 64 & 63 is 0, while a size cut to fit, such as 62,
    // would give 60.
    EXPECT_EQ(alc & (alc - 1), 0u) << "sizes are powers of two";
    free(r);
  }
  // Freed only after the loop, since each print reads the same tree.
  free(mem);
}

} // namespace
