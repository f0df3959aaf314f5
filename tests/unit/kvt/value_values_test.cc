// Values: the chain and reference counts, target integers, bit-fields,
// fields, the history and its commands, convenience variables and
// functions, and values that outlive their object file.
#include "value_test_shell.h"

#include <cstring>

namespace value_test {
namespace {

using Values = ValueTest;

TEST_F(Values, IntegerImages) {
  const unsigned char nine[9] = {};
  EXPECT_EQ(error_of([&] { extract_unsigned_integer(nine, 9, OXL_ENDIAN_BIG); }),
            "That operation is not available on integers of more than 8 bytes.");
  EXPECT_EQ(error_of([&] { extract_signed_integer(nine, 9, OXL_ENDIAN_LITTLE); }),
            "That operation is not available on integers of more than 8 bytes.");
  unsigned char twelve[12];
  store_signed_integer(twelve, 12, OXL_ENDIAN_BIG, -2);
  std::vector<unsigned char> want(10, 0xFF);
  want.push_back(0xFF);
  want.push_back(0xFE);
  EXPECT_EQ(std::vector<unsigned char>(twelve, twelve + 12), want);
  struct {
    std::vector<unsigned char> bytes;
    int order;
    LONGEST as_signed;
    ULONGEST as_unsigned;
  } cases[] = {
      {{0x80, 0x00}, OXL_ENDIAN_BIG, -32768, 32768},
      {{0x00, 0x80}, OXL_ENDIAN_LITTLE, -32768, 32768},
      {{0x12, 0x34, 0x56, 0x78}, OXL_ENDIAN_LITTLE, 0x78563412, 0x78563412},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, OXL_ENDIAN_BIG, -1, ~ULONGEST(0)},
      {{}, OXL_ENDIAN_BIG, 0, 0},
  };
  for (auto &c : cases) {
    int n = static_cast<int>(c.bytes.size());
    EXPECT_EQ(extract_signed_integer(c.bytes.data(), n, c.order), c.as_signed);
    EXPECT_EQ(extract_unsigned_integer(c.bytes.data(), n, c.order), c.as_unsigned);
    std::vector<unsigned char> back(n);
    store_unsigned_integer(back.data(), n, c.order, c.as_unsigned);
    EXPECT_EQ(back, c.bytes);
  }
  unsigned char sixteen[16] = {0x01, 0x02};
  LONGEST v = 0;
  EXPECT_EQ(extract_long_unsigned_integer(sixteen, 16, OXL_ENDIAN_LITTLE, &v), 1);
  EXPECT_EQ(v, 0x0201);
  sixteen[12] = 1;
  v = 7;
  EXPECT_EQ(extract_long_unsigned_integer(sixteen, 16, OXL_ENDIAN_LITTLE, &v), 0);
  EXPECT_EQ(v, 7);
}

TEST_F(Values, BitFields) {
  type *i = builtin_type(le())->builtin_int;
  type *u = builtin_type(le())->builtin_unsigned_int;
  unsigned char b[4] = {0x10, 0, 0, 0}; // bits 0..4 hold 10000
  EXPECT_EQ(unpack_bits_as_long(i, b, 0, 5), -16);
  EXPECT_EQ(unpack_bits_as_long(u, b, 0, 5), 16);
  unsigned char w[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  modify_field(i, w, -1, 3, 3);
  EXPECT_EQ(unpack_bits_as_long(u, w, 3, 3), 7);
  EXPECT_EQ(warnings(), "");
  modify_field(i, w, 9, 3, 3);
  EXPECT_NE(warnings().find("Value does not fit in 3 bits."), std::string::npos);
  EXPECT_EQ(unpack_bits_as_long(u, w, 3, 3), 1);
  // Only the field's bits change.
  EXPECT_EQ(w[0] & ~0x38, 0xAA & ~0x38);
  EXPECT_EQ(w[1], 0xAA);
  // Big-endian bit numbering counts from the top of the first byte.
  type *ib = builtin_type(be())->builtin_int;
  unsigned char x[2] = {0x00, 0x00};
  modify_field(ib, x, 5, 4, 4);
  EXPECT_EQ(x[0], 0x05);
  EXPECT_EQ(unpack_bits_as_long(ib, x, 4, 4), 5);
}

TEST_F(Values, ChainMarksAndReferences) {
  type *i = builtin_type(le())->builtin_int;
  value *mark = value_mark();
  value *a = value_from_longest(i, 1);
  value *b = value_from_longest(i, 2);
  EXPECT_EQ(value_mark(), b);
  release_value(a);
  value_free_to_mark(mark);
  EXPECT_EQ(value_mark(), mark);
  EXPECT_EQ(value_as_long(a), 1);
  value_incref(a);
  value_free(a);
  EXPECT_EQ(value_as_long(a), 1);
  value_free(a);
  (void)b;
  value *m2 = value_mark();
  value_from_longest(i, 3);
  value_from_longest(i, 4);
  value *chain = value_release_to_mark(m2);
  EXPECT_EQ(value_mark(), m2);
  free_value_chain(chain);
}

TEST_F(Values, LazyMemoryValuesAndFields) {
  objfile *o = test_objfile_new(le());
  type *i = objfile_type(o)->builtin_int;
  type *s = init_type(TYPE_CODE_STRUCT, 8, 0, "pair", o);
  TYPE_NFIELDS(s) = 3;
  TYPE_FIELDS(s) = static_cast<field *>(TYPE_ALLOC(s, 3 * sizeof(field)));
  TYPE_FIELD_NAME(s, 0) = "a";
  TYPE_FIELD_TYPE(s, 0) = i;
  TYPE_FIELD_NAME(s, 1) = "b";
  TYPE_FIELD_TYPE(s, 1) = i;
  SET_FIELD_BITPOS(TYPE_FIELD(s, 1), 32);
  TYPE_FIELD_BITSIZE(s, 1) = 4;
  TYPE_FIELD_NAME(s, 2) = "c";
  TYPE_FIELD_TYPE(s, 2) = i;
  SET_FIELD_BITPOS(TYPE_FIELD(s, 2), 36);
  TYPE_FIELD_BITSIZE(s, 2) = 12;
  put_bytes(0x1000, {0x2A, 0, 0, 0, 0x5F, 0x13, 0, 0});
  value *v = value_at_lazy(s, 0x1000);
  EXPECT_TRUE(value_lazy(v));
  value *a = value_field(v, 0);
  EXPECT_TRUE(value_lazy(a));
  EXPECT_EQ(value_as_long(a), 42);
  EXPECT_EQ(value_address(a), 0x1000u);
  EXPECT_EQ(value_as_long(value_field(v, 1)), -1);   // 1111 signed
  EXPECT_EQ(value_as_long(value_field(v, 2)), 0x135); // bits 36..47
  EXPECT_EQ(error_of([] { value_at(builtin_type(le())->builtin_int, 0x9000); }),
            "Cannot access memory at address 0x9000");
  test_objfile_free(o);
}

TEST_F(Values, HistoryChunksAndErrors) {
  // The history is global and cannot be emptied: numbers count on from
  // what earlier tests of the process recorded (none when this test runs
  // alone, which also sees the empty history's errors).
  const int base = value_history_count();
  auto num = [&](int n) { return std::to_string(base + n); };
  type *i = builtin_type(le())->builtin_int;
  if (base == 0) {
    EXPECT_EQ(error_of([] { access_value_history(0); }), "The history is empty.");
    EXPECT_EQ(run("show values"), "");
  }
  EXPECT_EQ(error_of([&] { access_value_history(base + 1); }), "History has not yet reached $" + num(1) + ".");
  for (int n = 1; n <= 61; n++)
    EXPECT_EQ(record_latest_value(value_from_longest(i, n * 10)), base + n);
  EXPECT_EQ(value_as_long(access_value_history(base + 61)), 610);
  EXPECT_EQ(value_as_long(access_value_history(base + 60)), 600);
  EXPECT_EQ(value_as_long(access_value_history(0)), 610);
  EXPECT_EQ(value_as_long(access_value_history(-1)), 600);
  EXPECT_EQ(error_of([&] { access_value_history(-(base + 61)); }),
            "History does not go back to $$" + num(61) + ".");
  EXPECT_EQ(error_of([&] { access_value_history(base + 62); }), "History has not yet reached $" + num(62) + ".");
  // History entries cannot be assigned to.
  EXPECT_EQ(error_of([&] { value_assign(access_value_history(base + 1), access_value_history(base + 2)); }),
            "Left operand of assignment is not a modifiable lvalue.");
  auto listing = [&](int from, int to) {
    std::string text;
    for (int n = from; n <= to; n++)
      text += "$" + num(n) + " = " + std::to_string(n * 10) + "\n";
    return text;
  };
  EXPECT_EQ(run("show values"), listing(52, 61));
  EXPECT_EQ(run("show values +"), "");
  // Ten values around the one asked for, not before the first.
  EXPECT_EQ(run(("show values " + (base == 0 ? num(3) : num(6))).c_str()), listing(1, 10));
  EXPECT_EQ(run("show values +"), listing(11, 20));
}

TEST_F(Values, ConvenienceVariables) {
  EXPECT_EQ(lookup_only_internalvar("cv_none"), nullptr);
  internalvar *v = lookup_internalvar("cv_a");
  EXPECT_EQ(lookup_only_internalvar("cv_a"), v);
  EXPECT_STREQ(internalvar_name(v), "cv_a");
  kvtarch *a = le();
  value *val = value_of_internalvar(a, v);
  EXPECT_EQ(TYPE_CODE(value_type(val)), TYPE_CODE_VOID);
  EXPECT_EQ(VALUE_LVAL(val), lval_internalvar);
  set_internalvar_integer(v, 5);
  LONGEST l = 0;
  EXPECT_EQ(get_internalvar_integer(v, &l), 1);
  EXPECT_EQ(l, 5);
  // Assigning through the variable's value writes the variable.
  value_assign(value_of_internalvar(a, v), value_from_longest(builtin_type(a)->builtin_char, 7));
  EXPECT_EQ(value_as_long(value_of_internalvar(a, v)), 7);
  EXPECT_EQ(value_type(value_of_internalvar(a, v)), builtin_type(a)->builtin_char);
  set_internalvar_string(v, "hi");
  EXPECT_EQ(TYPE_LENGTH(value_type(value_of_internalvar(a, v))), 2u);
  // A struct held by a variable is a copy: changing memory leaves it.
  objfile *o = test_objfile_new(a);
  type *s = init_type(TYPE_CODE_STRUCT, 4, 0, "box", o);
  put_bytes(0x2000, {1, 2, 3, 4});
  internalvar *w = lookup_internalvar("cv_box");
  set_internalvar(w, value_at_lazy(s, 0x2000));
  put_bytes(0x2000, {9, 9, 9, 9});
  value *held = value_of_internalvar(a, w);
  EXPECT_EQ(std::vector<unsigned char>(value_contents(held), value_contents(held) + 4),
            (std::vector<unsigned char>{1, 2, 3, 4}));
  // A component of it assigns into the held copy.
  type *ch = builtin_type(a)->builtin_signed_char;
  TYPE_NFIELDS(s) = 1;
  TYPE_FIELDS(s) = static_cast<field *>(TYPE_ALLOC(s, sizeof(field)));
  TYPE_FIELD_TYPE(s, 0) = ch;
  SET_FIELD_BITPOS(TYPE_FIELD(s, 0), 8);
  value *comp = value_field(value_of_internalvar(a, w), 0);
  EXPECT_EQ(VALUE_LVAL(comp), lval_internalvar_component);
  value_assign(comp, value_from_longest(ch, -3));
  EXPECT_EQ(value_contents(value_of_internalvar(a, w))[1], 0xFD);
  // The variable survives its object file with a copy of its type.
  preserve_values(o);
  test_objfile_free(o);
  EXPECT_FALSE(TYPE_OBJFILE_OWNED(value_type(value_of_internalvar(a, w))));
  EXPECT_STREQ(TYPE_NAME(value_type(value_of_internalvar(a, w))), "box");
  EXPECT_NE(run("show convenience").find("$cv_box = {"), std::string::npos);
}

static value *add_one(kvtarch *arch, const language_defn *, void *cookie, int argc,
                      value **argv) {
  EXPECT_EQ(cookie, &add_one);
  return value_from_longest(builtin_type(arch)->builtin_int,
                            argc > 0 ? value_as_long(argv[0]) + 1 : 0);
}

TEST_F(Values, ConvenienceFunctions) {
  add_internal_function("cv_inc", "Add one.", add_one, reinterpret_cast<void *>(&add_one));
  kvtarch *a = le();
  internalvar *f = lookup_internalvar("cv_inc");
  value *fv = value_of_internalvar(a, f);
  EXPECT_EQ(TYPE_CODE(value_type(fv)), TYPE_CODE_INTERNAL_FUNCTION);
  EXPECT_STREQ(value_internal_function_name(fv), "cv_inc");
  value *arg = value_from_longest(builtin_type(a)->builtin_int, 41);
  EXPECT_EQ(value_as_long(call_internal_function(a, nullptr, fv, 1, &arg)), 42);
  EXPECT_EQ(error_of([&] { set_internalvar(f, arg); }),
            "Cannot overwrite convenience function cv_inc");
  // A copy is not canonical and may be overwritten.
  internalvar *g = lookup_internalvar("cv_copy");
  set_internalvar(g, fv);
  internal_function *ifn;
  EXPECT_EQ(get_internalvar_function(g, &ifn), 1);
  set_internalvar(g, arg);
  EXPECT_EQ(get_internalvar_function(g, &ifn), 0);
  std::string help = run("help function");
  EXPECT_NE(help.find("function cv_inc -- Add one\n"), std::string::npos) << help;
}

TEST_F(Values, InitIfUndefined) {
  EXPECT_EQ(run("init-if-undefined"), "error: Init-if-undefined requires an assignment expression.");
  EXPECT_EQ(run("init-if-undefined 2 + 3"),
            "error: Init-if-undefined requires an assignment expression.");
  EXPECT_EQ(run("init-if-undefined $cv_other + 1 = 3"),
            "error: The first parameter to init-if-undefined should be a KVT variable.");
  EXPECT_EQ(run("init-if-undefined $cv_iu = 3"), "");
  EXPECT_EQ(run("init-if-undefined $cv_iu = 5"), "");
  LONGEST l = 0;
  EXPECT_EQ(get_internalvar_integer(lookup_internalvar("cv_iu"), &l), 1);
  EXPECT_EQ(l, 3);
  // Already defined: the expression is not even evaluated.
  EXPECT_EQ(run("init-if-undefined $cv_iu = 1 / 0"), "");
}

// Types of the architecture made from a file's types (an array whose
// record the architecture owns, a pointer, a typedef, a member pointer of
// the architecture's int into the file's class) and a file's type with a
// descriptive type all outlive the file in the history and the variables.
TEST_F(Values, TypesMadeFromAFilesTypesOutliveIt) {
  kvtarch *a = le();
  type *arch_int = builtin_type(a)->builtin_int;
  objfile *o = test_objfile_new(a);
  type *box = init_type(TYPE_CODE_STRUCT, 4, 0, "box", o);
  type *cell = init_type(TYPE_CODE_INT, 4, 0, "cell", o);
  type *arr = create_array_type(alloc_type_arch(a), box, create_range_type(nullptr, arch_int, 0, 1));
  type *ptr = alloc_type_arch(a);
  make_pointer_type(box, &ptr);
  type *alias = alloc_type_arch(a);
  TYPE_MAIN_TYPE(alias)->code = TYPE_CODE_TYPEDEF;
  TYPE_NAME(alias) = "alias";
  TYPE_TARGET_TYPE(alias) = cell;
  TYPE_LENGTH(alias) = 4;
  type *member = lookup_memberptr_type(arch_int, box);
  type *described = init_type(TYPE_CODE_STRUCT, 4, 0, "rec", o);
  allocate_kesh_aux_type(described);
  TYPE_DESCRIPTIVE_TYPE(described) = init_type(TYPE_CODE_STRUCT, 4, 0, "rec___XVS", o);
  int hist = record_latest_value(allocate_value(arr));
  set_internalvar(lookup_internalvar("cv_keep_ptr"), value_from_pointer(ptr, 0x2000));
  set_internalvar(lookup_internalvar("cv_keep_int"), value_from_longest(alias, 3));
  set_internalvar(lookup_internalvar("cv_keep_member"), allocate_value(member));
  set_internalvar(lookup_internalvar("cv_keep_rec"), allocate_value(described));
  test_objfile_free(o);

  type *t = value_type(access_value_history(hist));
  EXPECT_NE(t, arr);
  EXPECT_STREQ(TYPE_NAME(TYPE_TARGET_TYPE(t)), "box");
  EXPECT_EQ(TYPE_INDEX_TYPE(t), TYPE_INDEX_TYPE(arr));  // leads nowhere: kept
  t = value_type(value_of_internalvar(a, lookup_internalvar("cv_keep_ptr")));
  EXPECT_STREQ(TYPE_NAME(TYPE_TARGET_TYPE(t)), "box");
  t = value_type(value_of_internalvar(a, lookup_internalvar("cv_keep_int")));
  EXPECT_STREQ(TYPE_NAME(check_typedef(t)), "cell");
  t = value_type(value_of_internalvar(a, lookup_internalvar("cv_keep_member")));
  EXPECT_STREQ(TYPE_NAME(TYPE_DOMAIN_TYPE(t)), "box");
  EXPECT_EQ(TYPE_TARGET_TYPE(t), arch_int);
  t = value_type(value_of_internalvar(a, lookup_internalvar("cv_keep_rec")));
  EXPECT_FALSE(TYPE_OBJFILE_OWNED(t));
  EXPECT_STREQ(TYPE_NAME(TYPE_DESCRIPTIVE_TYPE(t)), "rec___XVS");
  EXPECT_FALSE(TYPE_OBJFILE_OWNED(TYPE_DESCRIPTIVE_TYPE(t)));
}

TEST_F(Values, EnclosingTypeGrowsWithZeroedBytes) {
  objfile *o = test_objfile_new(le());
  type *small = init_type(TYPE_CODE_STRUCT, 2, 0, "small", o);
  type *big = init_type(TYPE_CODE_STRUCT, 6, 0, "big", o);
  value *v = allocate_value(small);
  memset(value_contents_raw(v), 0x55, 2);
  set_value_enclosing_type(v, big);
  const unsigned char *c = value_contents_all_raw(v);
  EXPECT_EQ(std::vector<unsigned char>(c, c + 6),
            (std::vector<unsigned char>{0x55, 0x55, 0, 0, 0, 0}));
  test_objfile_free(o);
}

} // namespace
} // namespace value_test
