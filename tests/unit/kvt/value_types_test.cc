// Type records: variants, derived types, arrays, ranges and sets, copies
// that outlive an object file, the dump, typedef resolution, bounds and the
// standard type tables.
#include "value_test_shell.h"

#include "tests/unit/kvt/test_objfile.h"
#include "libmerrow/floatformat.h"

namespace value_test {
namespace {

using Types = ValueTest;

TEST_F(Types, QualifiedVariantsShareOneRing) {
  type *i = builtin_type(le())->builtin_int;
  type *c1 = make_cv_type(1, 0, i, nullptr);
  type *c2 = make_cv_type(1, 0, i, nullptr);
  EXPECT_EQ(c1, c2);
  EXPECT_NE(c1, i);
  EXPECT_EQ(make_cv_type(0, 0, c1, nullptr), i);
  EXPECT_EQ(c1->main_type, i->main_type);
  type *cv = make_cv_type(1, 1, c1, nullptr);
  EXPECT_TRUE(TYPE_CONST(cv) && TYPE_VOLATILE(cv));
  EXPECT_EQ(make_type_with_address_space(cv, TYPE_FLAG_CODE_SPACE),
            make_type_with_address_space(cv, TYPE_FLAG_CODE_SPACE));
  EXPECT_EQ(address_space_name_to_int(le(), "data"), TYPE_FLAG_DATA_SPACE);
  EXPECT_EQ(error_of([] { address_space_name_to_int(le(), "rom"); }),
            "Unknown address space specifier: \"rom\"");
}

TEST_F(Types, PointerCacheAndRebuiltRecords) {
  objfile *o = test_objfile_new(le());
  type *s = init_type(TYPE_CODE_STRUCT, 8, 0, "s", o);
  type *p = lookup_pointer_type(s);
  EXPECT_EQ(lookup_pointer_type(s), p);
  EXPECT_EQ(TYPE_LENGTH(p), 4u);
  EXPECT_TRUE(TYPE_UNSIGNED(p));
  type *slot = nullptr;
  EXPECT_EQ(make_pointer_type(s, &slot), p);
  EXPECT_EQ(slot, p);
  // A filled slot is rebuilt in place, keeping its ring; every variant gets
  // the pointer length.
  type *other = init_type(TYPE_CODE_INT, 2, 0, "short", o);
  type *cother = make_cv_type(1, 0, other, nullptr);
  type *rebuilt = other;
  EXPECT_EQ(make_pointer_type(s, &rebuilt), other);
  EXPECT_EQ(TYPE_CODE(other), TYPE_CODE_PTR);
  EXPECT_EQ(TYPE_LENGTH(cother), 4u);
  EXPECT_EQ(TYPE_CHAIN(other), cother);
  type *r = lookup_reference_type(s);
  EXPECT_EQ(TYPE_CODE(r), TYPE_CODE_REF);
  EXPECT_FALSE(TYPE_UNSIGNED(r));
  test_objfile_free(o);
}

TEST_F(Types, ArraysRangesAndSets) {
  kvtarch *a = le();
  type *i = builtin_type(a)->builtin_int;
  type *arr = lookup_array_range_type(i, 0, 9);
  EXPECT_EQ(TYPE_LENGTH(arr), 40u);
  EXPECT_FALSE(TYPE_TARGET_STUB(arr));
  type *empty = lookup_array_range_type(i, 5, 4);
  EXPECT_EQ(TYPE_LENGTH(empty), 0u);
  EXPECT_TRUE(TYPE_TARGET_STUB(empty));
  // An element count beyond 32 bits of length gives 0, not a wrapped length.
  type *range = create_range_type(nullptr, i, 0, 0x7fffffff);
  type *huge = create_array_type(nullptr, i, range);
  EXPECT_EQ(TYPE_LENGTH(huge), 0u);
  EXPECT_TRUE(TYPE_TARGET_STUB(huge));
  type *neg = create_range_type(nullptr, i, -3, 3);
  EXPECT_FALSE(TYPE_UNSIGNED(neg));
  EXPECT_TRUE(TYPE_UNSIGNED(create_range_type(nullptr, i, 0, 3)));
  // A set over an enum of 0..9 takes two bytes.
  type *e = keep(arch_type(a, TYPE_CODE_ENUM, 4, "colour"));
  TYPE_NFIELDS(e) = 2;
  TYPE_FIELDS(e) = static_cast<field *>(TYPE_ALLOC(e, 2 * sizeof(field)));
  SET_FIELD_BITPOS(TYPE_FIELD(e, 0), 0);
  SET_FIELD_BITPOS(TYPE_FIELD(e, 1), 9);
  type *set = create_set_type(nullptr, e);
  EXPECT_EQ(TYPE_LENGTH(set), 2u);
  EXPECT_TRUE(TYPE_UNSIGNED(set));
  type *v = init_vector_type(builtin_type(a)->builtin_int8, 4);
  EXPECT_TRUE(TYPE_VECTOR(v));
  EXPECT_TRUE(TYPE_NOTTEXT_P(TYPE_TARGET_TYPE(v)));
}

TEST_F(Types, RangeOverStubIndexWaitsForItsLength) {
  objfile *o = test_objfile_new(le());
  type *stub = init_type(TYPE_CODE_INT, 0, TYPE_FLAG_STUB, "later", o);
  type *r = create_range_type(nullptr, stub, 0, 3);
  EXPECT_TRUE(TYPE_TARGET_STUB(r));
  EXPECT_EQ(TYPE_LENGTH(r), 0u);
  test_objfile_free(o);
}

TEST_F(Types, InitTypeFlagsAndNames) {
  objfile *o = test_objfile_new(le());
  type *c = init_type(TYPE_CODE_INT, 1, 0, "char", o);
  EXPECT_TRUE(TYPE_NOSIGN(c));
  EXPECT_EQ(OBJSTAT(o, n_types), 1);
  EXPECT_TRUE(raises([&] { init_type(TYPE_CODE_INT, 1, 0x40, "bad", o); }));
  type *u = init_type(TYPE_CODE_INT, 4, TYPE_FLAG_UNSIGNED | TYPE_FLAG_STUB, "u", o);
  EXPECT_TRUE(TYPE_UNSIGNED(u) && TYPE_STUB(u));
  type *f = keep(arch_flags_type(le(), "cpsr", 4));
  EXPECT_EQ(TYPE_NFIELDS(f), 32);
  append_flags_type_flag(f, 5, nullptr);
  EXPECT_EQ(TYPE_FIELD_BITPOS(f, 5), -1);
  append_flags_type_flag(f, 31, "N");
  EXPECT_STREQ(TYPE_FIELD_NAME(f, 31), "N");
  EXPECT_TRUE(raises([&] { append_flags_type_flag(f, 32, "X"); }));
  test_objfile_free(o);
}

// A list node pointing at its own type.
static type *list_node(objfile *o) {
  type *node = init_type(TYPE_CODE_STRUCT, 8, 0, "node", o);
  TYPE_NFIELDS(node) = 2;
  TYPE_FIELDS(node) = static_cast<field *>(TYPE_ALLOC(node, 2 * sizeof(field)));
  TYPE_FIELD_NAME(node, 0) = "value";
  TYPE_FIELD_TYPE(node, 0) = objfile_type(o)->builtin_int;
  TYPE_FIELD_NAME(node, 1) = "next";
  TYPE_FIELD_TYPE(node, 1) = lookup_pointer_type(node);
  SET_FIELD_BITPOS(TYPE_FIELD(node, 1), 32);
  return node;
}

TEST_F(Types, DeepCopyEndsCyclesAndOutlivesTheObjectFile) {
  objfile *o = test_objfile_new(le());
  type *node = list_node(o);
  htab *copied = create_copied_types_hash(o);
  type *copy = keep(copy_type_recursive(o, node, copied));
  htab_delete(copied);
  test_objfile_free(o);
  EXPECT_FALSE(TYPE_OBJFILE_OWNED(copy));
  EXPECT_STREQ(TYPE_NAME(copy), "node");
  EXPECT_STREQ(TYPE_FIELD_NAME(copy, 1), "next");
  EXPECT_EQ(TYPE_TARGET_TYPE(TYPE_FIELD_TYPE(copy, 1)), copy);
  EXPECT_EQ(TYPE_FIELD_BITPOS(copy, 1), 32);
  EXPECT_FALSE(HAVE_CPLUS_STRUCT(copy));
}

TEST_F(Types, DumpPrintsARepeatedNodeOnce) {
  objfile *o = test_objfile_new(le());
  type *node = list_node(o);
  recursive_dump_type(node, 0);
  std::string out = take(kvt_stdout);
  EXPECT_NE(out.find("name 'node' ("), std::string::npos);
  EXPECT_NE(out.find("code 0x3 (TYPE_CODE_STRUCT)"), std::string::npos);
  EXPECT_NE(out.find(" <same as already seen type>\n"), std::string::npos);
  EXPECT_EQ(out.find(" <same as already seen type>"), out.rfind(" <same as already seen type>"));
  recursive_dump_type(builtin_type(le())->builtin_float, 0);
  out = take(kvt_stdout);
  EXPECT_NE(out.find("flags\n"), std::string::npos);
  test_objfile_free(o);
}

TEST_F(Types, CheckTypedefMergesQualifiers) {
  objfile *o = test_objfile_new(le());
  type *i = objfile_type(o)->builtin_int;
  type *vt = init_type(TYPE_CODE_TYPEDEF, 0, 0, "vint", o);
  TYPE_TARGET_TYPE(vt) = i;
  type *vvt = make_cv_type(0, 1, vt, nullptr);
  type *ct = init_type(TYPE_CODE_TYPEDEF, 0, 0, "cvint", o);
  TYPE_TARGET_TYPE(ct) = vvt;
  type *cct = make_cv_type(1, 0, ct, nullptr);
  type *r = check_typedef(cct);
  EXPECT_EQ(r->main_type, i->main_type);
  EXPECT_TRUE(TYPE_CONST(r) && TYPE_VOLATILE(r));
  EXPECT_EQ(TYPE_LENGTH(cct), 4u);
  // An outer data-space qualifier replaces the target's code space.
  type *code_int = make_type_with_address_space(i, TYPE_FLAG_CODE_SPACE);
  type *td = init_type(TYPE_CODE_TYPEDEF, 0, 0, "cint", o);
  TYPE_TARGET_TYPE(td) = code_int;
  type *dtd = make_type_with_address_space(td, TYPE_FLAG_DATA_SPACE);
  type *rr = check_typedef(dtd);
  EXPECT_TRUE(TYPE_DATA_SPACE(rr));
  EXPECT_FALSE(TYPE_CODE_SPACE(rr));
  test_objfile_free(o);
}

TEST_F(Types, TypedefTargetsAreFoundLater) {
  objfile *o = test_objfile_new(le());
  type *t = init_type(TYPE_CODE_TYPEDEF, 0, 0, "pending", o);
  currently_reading_symtab = 1;
  EXPECT_EQ(check_typedef(t), t);
  currently_reading_symtab = 0;
  type *full = init_type(TYPE_CODE_STRUCT, 12, 0, "pending", o);
  define_symbol("pending", STRUCT_DOMAIN, LOC_TYPEDEF, full);
  EXPECT_EQ(check_typedef(t), full);
  EXPECT_EQ(TYPE_TARGET_TYPE(t), full);
  EXPECT_EQ(TYPE_LENGTH(t), 12u);
  // Without a definition the typedef names an unknown type.
  type *lost = init_type(TYPE_CODE_TYPEDEF, 0, 0, "lost", o);
  EXPECT_EQ(TYPE_CODE(check_typedef(lost)), TYPE_CODE_UNDEF);
  test_objfile_free(o);
}

TEST_F(Types, OpaqueStructuresResolve) {
  objfile *a = test_objfile_new(le());
  objfile *b = test_objfile_new(le());
  type *opaque_a = init_type(TYPE_CODE_STRUCT, 0, 0, "thing", a);
  type *full_b = init_type(TYPE_CODE_STRUCT, 16, 0, "thing", b);
  TYPE_NFIELDS(full_b) = 1;
  TYPE_FIELDS(full_b) = static_cast<field *>(TYPE_ALLOC(full_b, sizeof(field)));
  TYPE_FIELD_TYPE(full_b, 0) = objfile_type(b)->builtin_int;
  transparent_types["thing"] = full_b;
  // From another object file: the definition each time, the record stays.
  EXPECT_EQ(check_typedef(opaque_a), full_b);
  EXPECT_EQ(TYPE_NFIELDS(opaque_a), 0);
  EXPECT_EQ(check_typedef(opaque_a), full_b);
  // In the same object file the record becomes a variant of the definition.
  type *full_a = init_type(TYPE_CODE_STRUCT, 16, 0, "thing", a);
  TYPE_NFIELDS(full_a) = 1;
  TYPE_FIELDS(full_a) = static_cast<field *>(TYPE_ALLOC(full_a, sizeof(field)));
  TYPE_FIELD_TYPE(full_a, 0) = objfile_type(a)->builtin_int;
  transparent_types["thing"] = full_a;
  type *copaque = make_cv_type(1, 0, opaque_a, nullptr);
  type *r = check_typedef(copaque);
  EXPECT_EQ(r->main_type, full_a->main_type);
  EXPECT_TRUE(TYPE_CONST(r));
  EXPECT_EQ(TYPE_LENGTH(copaque), 16u);
  // Switched off, an opaque structure stays as it is.
  type *other = init_type(TYPE_CODE_STRUCT, 0, 0, "thing", a);
  run("set opaque-type-resolution off");
  EXPECT_EQ(check_typedef(other), other);
  EXPECT_EQ(run("show opaque-type-resolution"),
            "Resolution of opaque struct/class/union types (if set before loading symbols) is "
            "off.\n");
  run("set opaque-type-resolution on");
  test_objfile_free(a);
  test_objfile_free(b);
}

TEST_F(Types, TargetStubArraysGetTheirLength) {
  objfile *o = test_objfile_new(le());
  type *s = init_type(TYPE_CODE_STRUCT, 0, TYPE_FLAG_STUB | TYPE_STUB_SUPPORTED, "later", o);
  type *range = create_range_type(nullptr, objfile_type(o)->builtin_int, 0, 9);
  type *arr = create_array_type(nullptr, s, range);
  EXPECT_EQ(TYPE_LENGTH(arr), 0u);
  EXPECT_EQ(TYPE_LENGTH(check_typedef(arr)), 0u);
  EXPECT_TRUE(TYPE_TARGET_STUB(arr));
  // The structure completed later.
  TYPE_STUB(s) = 0;
  TYPE_LENGTH(s) = 6;
  EXPECT_EQ(TYPE_LENGTH(check_typedef(arr)), 60u);
  EXPECT_FALSE(TYPE_TARGET_STUB(arr));
  // A length beyond 32 bits resolves to 0.
  type *big = init_type(TYPE_CODE_STRUCT, 0, TYPE_FLAG_STUB | TYPE_STUB_SUPPORTED, "big", o);
  type *wide = create_range_type(nullptr, objfile_type(o)->builtin_int, 0, 0x3fffffff);
  type *barr = create_array_type(nullptr, big, wide);
  TYPE_STUB(big) = 0;
  TYPE_LENGTH(big) = 16;
  EXPECT_EQ(TYPE_LENGTH(check_typedef(barr)), 0u);
  test_objfile_free(o);
}

TEST_F(Types, DiscreteBounds) {
  kvtarch *a = le();
  struct {
    type *t;
    int result;
    LONGEST low, high;
  } cases[] = {
      {builtin_type(a)->builtin_unsigned_int, 0, 0, 4294967295LL},
      {builtin_type(a)->builtin_int64, 0, INT64_MIN, INT64_MAX},
      {builtin_type(a)->builtin_uint64, 0, 0, -1},
      {builtin_type(a)->builtin_signed_char, 0, -128, 127},
      {builtin_type(a)->builtin_true_char, 0, 0, 255},
      {builtin_type(a)->builtin_bool, 0, 0, 1},
      {builtin_type(a)->builtin_int128, -1, 0, 0},
      {builtin_type(a)->builtin_float, -1, 0, 0},
  };
  for (auto &c : cases) {
    LONGEST low = 0, high = 0;
    EXPECT_EQ(get_discrete_bounds(c.t, &low, &high), c.result) << TYPE_NAME(c.t);
    if (c.result >= 0) {
      EXPECT_EQ(low, c.low) << TYPE_NAME(c.t);
      EXPECT_EQ(high, c.high) << TYPE_NAME(c.t);
    }
  }
  type *e = keep(arch_type(a, TYPE_CODE_ENUM, 4, "e"));
  TYPE_NFIELDS(e) = 3;
  TYPE_FIELDS(e) = static_cast<field *>(TYPE_ALLOC(e, 3 * sizeof(field)));
  SET_FIELD_BITPOS(TYPE_FIELD(e, 0), 3);
  SET_FIELD_BITPOS(TYPE_FIELD(e, 1), -1);
  SET_FIELD_BITPOS(TYPE_FIELD(e, 2), 7);
  LONGEST low, high;
  EXPECT_EQ(get_discrete_bounds(e, &low, &high), 0);
  EXPECT_EQ(low, -1);
  EXPECT_EQ(high, 7);
  EXPECT_FALSE(TYPE_UNSIGNED(e));
  type *r = create_range_type(nullptr, builtin_type(a)->builtin_int, 2, 5);
  EXPECT_EQ(get_discrete_bounds(r, &low, &high), 1);
  type *arr = create_array_type(nullptr, builtin_type(a)->builtin_int, r);
  EXPECT_EQ(get_array_bounds(arr, &low, &high), 1);
  EXPECT_EQ(low, 2);
  TYPE_HIGH_BOUND_UNDEFINED(r) = 1;
  EXPECT_EQ(get_array_bounds(arr, &low, &high), 0);
  EXPECT_EQ(get_array_bounds(arr, &low, nullptr), 1);
}

TEST_F(Types, StandardTables) {
  const struct builtin_type *bt = builtin_type(le());
  EXPECT_EQ(bt, builtin_type(le()));
  EXPECT_EQ(TYPE_LENGTH(bt->builtin_long), 4u);
  EXPECT_EQ(TYPE_LENGTH(bt->builtin_long_long), 8u);
  EXPECT_EQ(TYPE_LENGTH(bt->builtin_long_double), 8u);
  EXPECT_EQ(TYPE_LENGTH(bt->builtin_double_complex), 16u);
  EXPECT_EQ(TYPE_UNSIGNED(bt->builtin_char), !kvtarch_char_signed(le()));
  EXPECT_TRUE(TYPE_NOSIGN(bt->builtin_char));
  EXPECT_TRUE(TYPE_NOTTEXT_P(bt->builtin_int8));
  EXPECT_EQ(TYPE_LENGTH(bt->builtin_declong), 16u);
  EXPECT_EQ(TYPE_LENGTH(bt->builtin_data_ptr), 4u);
  EXPECT_EQ(TYPE_CODE(TYPE_TARGET_TYPE(bt->builtin_func_ptr)), TYPE_CODE_FUNC);
  EXPECT_EQ(floatformat_from_type(bt->builtin_float), &floatformat_ieee_single_little);
  EXPECT_EQ(floatformat_from_type(builtin_type(be())->builtin_double),
            &floatformat_ieee_double_big);
  objfile *o = test_objfile_new(be());
  const struct objfile_type *ot = objfile_type(o);
  EXPECT_EQ(ot, objfile_type(o));
  EXPECT_EQ(TYPE_LENGTH(ot->builtin_core_addr), 4u);
  EXPECT_STREQ(TYPE_NAME(ot->nodebug_text_symbol), "<text variable, no debug info>");
  EXPECT_EQ(TYPE_TARGET_TYPE(ot->nodebug_text_symbol), ot->builtin_int);
  EXPECT_EQ(floatformat_from_type(ot->builtin_float), &floatformat_ieee_single_big);
  test_objfile_free(o);
}

TEST_F(Types, LookupsByName) {
  objfile *o = test_objfile_new(le());
  type *st = init_type(TYPE_CODE_STRUCT, 4, 0, "point", o);
  type *un = init_type(TYPE_CODE_UNION, 4, 0, "either", o);
  define_symbol("point", STRUCT_DOMAIN, LOC_TYPEDEF, st);
  define_symbol("either", STRUCT_DOMAIN, LOC_TYPEDEF, un);
  EXPECT_EQ(lookup_struct("point", nullptr), st);
  EXPECT_EQ(error_of([] { lookup_struct("either", nullptr); }),
            "This context has class, union or enum either, not a struct.");
  EXPECT_EQ(error_of([] { lookup_union("nothing", nullptr); }), "No union type named nothing.");
  EXPECT_EQ(error_of([] { lookup_enum("point", nullptr); }),
            "This context has class, struct or union point, not an enum.");
  EXPECT_EQ(lookup_typename(nullptr, le(), "unsigned int", nullptr, 0),
            builtin_type(le())->builtin_unsigned_int);
  EXPECT_EQ(error_of([] { lookup_typename(nullptr, le(), "quux", nullptr, 0); }),
            "No type named quux.");
  EXPECT_EQ(lookup_signed_typename(nullptr, le(), "char"), builtin_type(le())->builtin_signed_char);
  // Members, through pointers and anonymous unions.
  type *inner = init_type(TYPE_CODE_UNION, 4, 0, nullptr, o);
  TYPE_NFIELDS(inner) = 1;
  TYPE_FIELDS(inner) = static_cast<field *>(TYPE_ALLOC(inner, sizeof(field)));
  TYPE_FIELD_NAME(inner, 0) = "x";
  TYPE_FIELD_TYPE(inner, 0) = objfile_type(o)->builtin_float;
  TYPE_NFIELDS(st) = 1;
  TYPE_FIELDS(st) = static_cast<field *>(TYPE_ALLOC(st, sizeof(field)));
  TYPE_FIELD_NAME(st, 0) = nullptr;
  TYPE_FIELD_TYPE(st, 0) = inner;
  EXPECT_EQ(lookup_struct_elt_type(lookup_pointer_type(st), "x", 0),
            objfile_type(o)->builtin_float);
  EXPECT_EQ(error_of([&] { lookup_struct_elt_type(st, "y", 0); }),
            "Type point has no component named y.");
  EXPECT_EQ(error_of([&] { lookup_struct_elt_type(objfile_type(o)->builtin_int, "y", 0); }),
            "Type int is not a structure or union type.");
  test_objfile_free(o);
}

TEST_F(Types, StubMethodsGetTheirParameters) {
  objfile *o = test_objfile_new(le());
  type *cls = init_type(TYPE_CODE_STRUCT, 4, 0, "Foo", o);
  allocate_cplus_struct_type(cls);
  TYPE_CPLUS_SPECIFIC(cls)->nfn_fields = 1;
  auto *list = static_cast<fn_fieldlist *>(TYPE_ALLOC(cls, sizeof(fn_fieldlist)));
  TYPE_CPLUS_SPECIFIC(cls)->fn_fieldlists = list;
  list->name = "bar";
  list->length = 3;
  list->fn_fields = static_cast<fn_field *>(TYPE_ALLOC(cls, 3 * sizeof(fn_field)));
  const char *sigs[] = {"iPc", "ie", "v"};
  for (int j = 0; j < 3; j++) {
    list->fn_fields[j].physname = sigs[j];
    list->fn_fields[j].type = allocate_stub_method(objfile_type(o)->builtin_int);
    list->fn_fields[j].is_stub = 1;
  }
  list->fn_fields[2].voffset = VOFFSET_STATIC;
  check_stub_method_group(cls, 0);
  type *m0 = list->fn_fields[0].type;
  ASSERT_EQ(TYPE_NFIELDS(m0), 3);
  EXPECT_EQ(TYPE_CODE(TYPE_FIELD_TYPE(m0, 0)), TYPE_CODE_PTR);
  EXPECT_EQ(TYPE_FIELD_TYPE(m0, 1), builtin_type(get_current_arch())->builtin_int);
  EXPECT_EQ(TYPE_CODE(TYPE_FIELD_TYPE(m0, 2)), TYPE_CODE_PTR);
  EXPECT_FALSE(TYPE_STUB(m0));
  EXPECT_FALSE(list->fn_fields[0].is_stub);
  EXPECT_STREQ(list->fn_fields[0].physname, "bar__3FooiPc");
  type *m1 = list->fn_fields[1].type;
  EXPECT_EQ(TYPE_NFIELDS(m1), 2);
  EXPECT_TRUE(TYPE_VARARGS(m1));
  EXPECT_EQ(TYPE_NFIELDS(list->fn_fields[2].type), 0);
  test_objfile_free(o);
}

} // namespace
} // namespace value_test
