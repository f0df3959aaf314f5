// The version-3 C++ ABI on the ARM architecture: the virtual-table record,
// dynamic classes, pointers to member functions (both places of the
// virtual flag), their printing, passing by invisible reference, and the
// version-2 ABI's virtual-base pointers.
#include "kvt/arch/kvtarch.h"
#include "kvt/cp/cp-abi.h"
#include "kvt/cp/zuk-v3-abi.h"
#include "kvt/value/kvttypes.h"
#include "kvt/value/value.h"
#include "tests/unit/kvt/cp_test_shell.h"
#include "tests/unit/kvt/cp_test_types.h"

namespace {

class CpAbiV3 : public CpShell {
protected:
  void SetUp() override {
    CpShell::SetUp();
    arch = get_current_arch();
    bt = builtin_type(arch);
    saved_vbit = kvtarch_vbit_in_delta(arch);
    run("set cp-abi zuk-v3");
  }
  void TearDown() override {
    set_kvtarch_vbit_in_delta(arch, saved_vbit);
    run("set cp-abi auto");
  }

  struct method {
    const char *name, *physname;
    int voffset;        // 0 none, 1 static, 2 and up virtual slot + 2
    bool artificial = false;
    type *mtype = nullptr; // built when null: int (CLASS*)
  };
  // A class with BASES and METHODS, one method per name.
  type *make_class(const char *name, std::initializer_list<type *> bases,
                   std::initializer_list<method> methods, std::initializer_list<int> virtual_bases = {}) {
    type *t = keep(cp_test_class(arch, name, {bases, {}, virtual_bases}));
    int n = static_cast<int>(methods.size());
    auto *lists = static_cast<fn_fieldlist *>(TYPE_ZALLOC(t, sizeof(fn_fieldlist) * (n ? n : 1)));
    int i = 0;
    for (const method &m : methods) {
      auto *f = static_cast<fn_field *>(TYPE_ZALLOC(t, sizeof(fn_field)));
      f->physname = m.physname;
      f->voffset = m.voffset;
      f->is_artificial = m.artificial;
      f->type = m.mtype != nullptr ? m.mtype : method_type(t, {});
      lists[i].name = m.name;
      lists[i].length = 1;
      lists[i].fn_fields = f;
      i++;
    }
    TYPE_CPLUS_SPECIFIC(t)->fn_fieldlists = lists;
    TYPE_CPLUS_SPECIFIC(t)->nfn_fields = static_cast<short>(n);
    return t;
  }
  // A method type of DOMAIN returning int: "this" and PARAMS.
  type *method_type(type *domain, std::initializer_list<type *> params) {
    type *m = keep(arch_type(arch, TYPE_CODE_METHOD, 1, nullptr));
    int nargs = static_cast<int>(params.size()) + 1;
    auto *args = static_cast<field *>(xcalloc(nargs, sizeof(field)));
    args[0].type = lookup_pointer_type(domain);
    args[0].artificial = 1;
    int i = 1;
    for (type *p : params)
      args[i++].type = p;
    smash_to_method_type(m, domain, bt->builtin_int, args, nargs, 0);
    return m;
  }
  static std::string words(const unsigned char *b) {
    char s[64];
    snprintf(s, sizeof s, "%u %u", b[0] | b[1] << 8 | b[2] << 16 | (unsigned)b[3] << 24,
             b[4] | b[5] << 8 | b[6] << 16 | (unsigned)b[7] << 24);
    return s;
  }
  std::string print_ptr(const unsigned char *contents, type *t) {
    ui_file *f = mem_fileopen();
    cplus_print_method_ptr(contents, t, f);
    std::string r = take(f);
    ui_file_delete(f);
    return r;
  }

  kvtarch *arch = nullptr;
  const struct builtin_type *bt = nullptr;
  int saved_vbit = 0;
};

TEST_F(CpAbiV3, VirtualTableRecord) {
  type *vt = zukv3_vtable_type(arch);
  EXPECT_STREQ(TYPE_NAME(vt), "kvt_zuk_v3_abi_vtable");
  EXPECT_EQ(TYPE_LENGTH(vt), 8u);
  ASSERT_EQ(TYPE_NFIELDS(vt), 4);
  const char *names[] = {"vcall_and_vbase_offsets", "offset_to_top", "type_info",
                         "virtual_functions"};
  int bitpos[] = {0, 0, 32, 64};
  for (int i = 0; i < 4; i++) {
    EXPECT_STREQ(TYPE_FIELD_NAME(vt, i), names[i]);
    EXPECT_EQ(TYPE_FIELD_BITPOS(vt, i), bitpos[i]);
  }
  EXPECT_EQ(TYPE_LENGTH(TYPE_FIELD_TYPE(vt, 0)), 0u);
  EXPECT_EQ(TYPE_LENGTH(TYPE_FIELD_TYPE(vt, 3)), 0u);
  EXPECT_EQ(vtable_address_point_offset(arch), 8);
  EXPECT_EQ(TYPE_LENGTH(vtable_ptrdiff_type(arch)), 4u);
  EXPECT_STREQ(TYPE_NAME(vtable_ptrdiff_type(arch)), "ptrdiff_t");
  // One record per architecture.
  EXPECT_EQ(zukv3_vtable_type(arch), vt);
}

TEST_F(CpAbiV3, DynamicClasses) {
  type *plain = make_class("Plain", {}, {{"f", "_ZN5Plain1fEv", 0}, {"s", "_ZN5Plain1sEv", 1}});
  EXPECT_EQ(zukv3_dynamic_class(plain), 0);
  EXPECT_EQ(TYPE_CPLUS_SPECIFIC(plain)->is_dynamic, -1);
  EXPECT_EQ(zukv3_dynamic_class(plain), 0);
  type *virt = make_class("Virt", {}, {{"v", "_ZN4Virt1vEv", 2}});
  EXPECT_EQ(zukv3_dynamic_class(virt), 1);
  type *derived = make_class("Derived", {virt}, {});
  EXPECT_EQ(zukv3_dynamic_class(derived), 1);
  // Only a virtual base, no virtual methods.
  type *vbase_only = make_class("VOnly", {plain}, {}, {0});
  EXPECT_EQ(zukv3_dynamic_class(vbase_only), 1);
  EXPECT_EQ(TYPE_CPLUS_SPECIFIC(vbase_only)->is_dynamic, 1);
  EXPECT_EQ(zukv3_dynamic_class(bt->builtin_int), 0);
}

TEST_F(CpAbiV3, MethodPointersWithTheFlagInTheAdjustment) {
  type *a = make_class("A", {}, {{"f", "_ZN1A1fEi", 0}, {"g", "_ZN1A1gEi", 4}});
  type *mptr = keep(lookup_methodptr_type(method_type(a, {bt->builtin_int})));
  EXPECT_EQ(cplus_method_ptr_size(mptr), 8);
  unsigned char b[8];
  set_kvtarch_vbit_in_delta(arch, 1);
  cplus_make_method_ptr(mptr, b, 0x8000, 0);
  EXPECT_EQ(words(b), "32768 0");
  // Slot 2 with a four-byte ptrdiff_t is the byte offset 8.
  cplus_make_method_ptr(mptr, b, 8, 1);
  EXPECT_EQ(words(b), "8 1");
  CORE_ADDR value;
  LONGEST adjustment;
  EXPECT_EQ(zukv3_decode_method_ptr(arch, b, &value, &adjustment), 1);
  EXPECT_EQ(value, 8u);
  EXPECT_EQ(adjustment, 0);
  EXPECT_EQ(print_ptr(b, mptr), "&virtual A::g(int)");
  // The adjustment word holds twice the adjustment.
  unsigned char adjusted[8] = {0x00, 0x80, 0, 0, 8, 0, 0, 0};
  EXPECT_EQ(zukv3_decode_method_ptr(arch, adjusted, &value, &adjustment), 0);
  EXPECT_EQ(value, 0x8000u);
  EXPECT_EQ(adjustment, 4);
  unsigned char null_ptr[8] = {};
  EXPECT_EQ(print_ptr(null_ptr, mptr), "NULL");
  // A virtual slot no method has.
  unsigned char unknown[8] = {40, 0, 0, 0, 1, 0, 0, 0};
  EXPECT_EQ(print_ptr(unknown, mptr), "&virtual table offset 40");
  unsigned char unknown_adj[8] = {40, 0, 0, 0, 9, 0, 0, 0};
  EXPECT_EQ(print_ptr(unknown_adj, mptr), "&virtual table offset 40, this adjustment 4");
}

TEST_F(CpAbiV3, MethodPointersWithTheFlagInTheAddress) {
  type *a = make_class("A2", {}, {{"g", "_ZN2A21gEi", 4}});
  type *mptr = keep(lookup_methodptr_type(method_type(a, {bt->builtin_int})));
  unsigned char b[8];
  set_kvtarch_vbit_in_delta(arch, 0);
  cplus_make_method_ptr(mptr, b, 8, 1);
  EXPECT_EQ(words(b), "9 0");
  CORE_ADDR value;
  LONGEST adjustment;
  EXPECT_EQ(zukv3_decode_method_ptr(arch, b, &value, &adjustment), 1);
  EXPECT_EQ(value, 8u);
  EXPECT_EQ(adjustment, 0);
  cplus_make_method_ptr(mptr, b, 0x8000, 0);
  EXPECT_EQ(words(b), "32768 0");
  unsigned char adjusted[8] = {0x00, 0x80, 0, 0, 4, 0, 0, 0};
  EXPECT_EQ(zukv3_decode_method_ptr(arch, adjusted, &value, &adjustment), 0);
  EXPECT_EQ(adjustment, 4);
}

TEST_F(CpAbiV3, VirtualSlotsOfBases) {
  type *left = make_class("L", {}, {{"lf", "_ZN1L2lfEv", 2}});
  type *right = make_class("R", {}, {{"rf", "_ZN1R2rfEv", 2}});
  type *both = make_class("LR", {left, right}, {{"own", "_ZN2LR3ownEv", 3}});
  // R sits at byte 4 of LR (a virtual-table pointer each).
  TYPE_FIELD_BITPOS(both, 1) = 32;
  TYPE_LENGTH(left) = TYPE_LENGTH(right) = 4;
  EXPECT_STREQ(zukv3_find_method_in(both, 1, 0), "_ZN2LR3ownEv");
  EXPECT_STREQ(zukv3_find_method_in(both, 0, 0), "_ZN1L2lfEv");
  EXPECT_STREQ(zukv3_find_method_in(both, 0, 4), "_ZN1R2rfEv");
  EXPECT_EQ(zukv3_find_method_in(both, 5, 0), nullptr);
  EXPECT_EQ(zukv3_find_method_in(both, 0, 8), nullptr);
}

TEST_F(CpAbiV3, PassByReference) {
  type *plain = make_class("P", {}, {{"f", "_ZN1P1fEv", 0}});
  EXPECT_EQ(cp_pass_by_reference(plain), 0);
  type *with_dtor = make_class("D", {}, {{"~D", "_ZN1DD1Ev", 0}});
  EXPECT_EQ(cp_pass_by_reference(with_dtor), 1);
  // An artificial destructor does not count.
  type *art_dtor = make_class("AD", {}, {{"~AD", "_ZN2ADD1Ev", 0, true}});
  EXPECT_EQ(cp_pass_by_reference(art_dtor), 0);

  type *copy = make_class("C", {}, {});
  method m = {"C", "_ZN1CC1ERKS_", 0, false, nullptr};
  m.mtype = method_type(copy, {lookup_reference_type(copy)});
  type *user_copy = make_class("C", {}, {m});
  // The copy constructor takes a reference to its own class.
  TYPE_FIELD_TYPE(m.mtype, 1) = lookup_reference_type(user_copy);
  EXPECT_EQ(cp_pass_by_reference(user_copy), 1);
  type *art_copy = make_class("C2", {}, {});
  method am = {"C2", "_ZN2C2C1ERKS_", 0, true, nullptr};
  am.mtype = method_type(art_copy, {lookup_reference_type(art_copy)});
  type *artificial_copy = make_class("C2", {}, {am});
  TYPE_FIELD_TYPE(am.mtype, 1) = lookup_reference_type(artificial_copy);
  EXPECT_EQ(cp_pass_by_reference(artificial_copy), 0);
  // A member or base that must be passed by reference makes the whole so.
  type *holder = make_class("H", {}, {});
  append_composite_type_field(holder, "d", with_dtor);
  EXPECT_EQ(cp_pass_by_reference(holder), 1);
  type *child = make_class("Ch", {with_dtor}, {});
  EXPECT_EQ(cp_pass_by_reference(child), 1);
  EXPECT_EQ(cp_pass_by_reference(bt->builtin_int), 0);
}

// Methods read from DWARF carry names such as "ns::H::H(ns::H const&)",
// not mangled ones: their copy constructors are found by the class's own
// name (without scope and template arguments), taking a reference to the
// class's const variant.
TEST_F(CpAbiV3, PassByReferenceWithUnmangledNames) {
  struct row {
    const char *cls, *group, *physname;
    bool copy_param;
    int expected;
  } rows[] = {
      {"ns::H", "H", "ns::H::H(ns::H const&)", true, 1},
      {"ns::Box<int, 4>", "Box", "ns::Box<int, 4>::Box(ns::Box<int, 4> const&)", true, 1},
      {"Top", "Top", "Top::Top(Top const&)", true, 1},
      // A constructor from something else, or a method that only takes
      // the class by reference, leaves the class in registers.
      {"ns::J", "J", "ns::J::J(int)", false, 0},
      {"ns::K", "Kk", "ns::K::Kk(ns::K const&)", true, 0},
  };
  for (const row &r : rows) {
    type *cls = make_class(r.cls, {}, {});
    method m = {r.group, r.physname, 0, false, nullptr};
    type *param = r.copy_param ? lookup_reference_type(make_cv_type(1, 0, cls, nullptr))
                               : bt->builtin_int;
    m.mtype = method_type(cls, {param});
    type *with = make_class(r.cls, {}, {m});
    if (r.copy_param)
      TYPE_FIELD_TYPE(m.mtype, 1) = lookup_reference_type(make_cv_type(1, 0, with, nullptr));
    EXPECT_EQ(cp_pass_by_reference(with), r.expected) << r.physname;
  }
}

TEST_F(CpAbiV3, VersionTwoVirtualBasePointers) {
  run("set cp-abi zuk-v2");
  type *vb = make_class("VB", {}, {});
  type *t = make_class("T", {vb}, {}, {0});
  append_composite_type_field(t, "_vb$VB", lookup_pointer_type(vb));
  append_composite_type_field(t, "x", bt->builtin_int);
  // The object at 0x1000; its _vb$VB field (byte 0) points at 0x1010.
  unsigned char contents[8] = {0x10, 0x10, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(baseclass_offset(t, 0, contents, 0x1000), 16);
  // No such pointer, and no later base: unknown.
  type *u = make_class("U", {vb}, {}, {0});
  append_composite_type_field(u, "x", bt->builtin_int);
  EXPECT_EQ(baseclass_offset(u, 0, contents, 0x1000), -1);
  // A non-virtual base is where its field says.
  type *n = make_class("NV", {vb, u}, {});
  TYPE_FIELD_BITPOS(n, 1) = 64;
  EXPECT_EQ(baseclass_offset(n, 1, contents, 0x1000), 8);
}

} // namespace

#include <map>

#include "kvt/frame/frame-symbols.h"
#include "tests/unit/kvt/fake_symbols.h"
#include "kvt/target/dcache.h"
#include "kvt/target/target.h"

namespace {

// Objects and virtual tables in target memory, found through the virtual
// table's minimal symbol.
std::map<CORE_ADDR, unsigned char> *target_bytes;

LONGEST bytes_xfer(target_ops *, enum target_object object, const char *, kvt_byte *readbuf,
                   const kvt_byte *writebuf, ULONGEST offset, LONGEST len) {
  if (object != TARGET_OBJECT_MEMORY || writebuf != nullptr)
    return -1;
  LONGEST n = 0;
  for (; n < len && target_bytes->count(offset + n); n++)
    readbuf[n] = (*target_bytes)[offset + n];
  return n;
}

int yes(target_ops *) { return 1; }

class CpAbiV3Memory : public CpAbiV3 {
protected:
  void SetUp() override {
    CpAbiV3::SetUp();
    target_bytes = new std::map<CORE_ADDR, unsigned char>;
    ops.to_shortname = "cpmem";
    ops.to_longname = "C++ test memory";
    ops.to_stratum = process_stratum;
    ops.to_xfer_partial = bytes_xfer;
    ops.to_has_all_memory = yes;
    ops.to_has_memory = yes;
    ops.to_has_stack = return_zero_ops;
    ops.to_has_registers = return_zero_ops;
    ops.to_has_execution = return_zero_ops;
    ops.to_magic = OPS_MAGIC;
    push_target(&ops);
    target_dcache_invalidate();
  }
  void TearDown() override {
    unpush_target(&ops);
    interim_set_symbols(nullptr);
    delete target_bytes;
    free_all_values();
    CpAbiV3::TearDown();
  }
  static void word(CORE_ADDR addr, uint32_t v) {
    for (int i = 0; i < 4; i++)
      (*target_bytes)[addr + i] = static_cast<unsigned char>(v >> (8 * i));
  }
  target_ops ops{};
};

TEST_F(CpAbiV3Memory, RunTimeTypeFromTheVirtualTable) {
  type *shape = make_class("Shape", {}, {{"area", "_ZNK5Shape4areaEv", 2}});
  TYPE_LENGTH(shape) = 8;
  type *square = make_class("Square", {shape}, {{"area", "_ZNK6Square4areaEv", 2}});
  TYPE_LENGTH(square) = 12;
  // The Square's class type, as the program's debug information has it.
  symbol square_sym{};
  square_sym.name = "Square";
  square_sym.aclass = LOC_TYPEDEF;
  square_sym.domain = STRUCT_DOMAIN;
  square_sym.type = square;
  square_sym.language = language_cplus;
  symbol *syms[] = {&square_sym, nullptr};
  block global{};
  set_block_symbols(&global, syms);
  block *blocks[] = {&global, nullptr};
  // "vtable for Square" at 0x2000; the object at 0x1000 points at its
  // address point, 8 bytes in; offset to top 0.
  fake_msymbol msyms[] = {{"_ZTV6Square", 0x2000, 16, nullptr, language_cplus},
                            {"_Z4mainv", 0x3000, 4, nullptr, language_cplus},
                            {nullptr, 0, 0, nullptr, language_unknown}};
  interim_symbols table;
  table.msymbols = msyms;
  table.blocks = blocks;
  interim_set_symbols(&table);
  word(0x1000, 0x2008);
  word(0x1004, 42);
  word(0x2000, 0);
  word(0x2004, 0);

  value *obj = value_at_lazy(shape, 0x1000);
  int full = -1, top = -1, using_enc = -1;
  EXPECT_EQ(value_rtti_type(obj, &full, &top, &using_enc), square);
  EXPECT_EQ(full, 0);  // the value holds only the Shape
  EXPECT_EQ(top, 0);
  EXPECT_EQ(using_enc, 0);

  // A virtual-table pointer that lands on another symbol.
  word(0x1000, 0x3008);
  word(0x3000, 0);
  word(0x3004, 0);
  take(kvt_stderr);
  EXPECT_EQ(value_rtti_type(value_at_lazy(shape, 0x1000), nullptr, nullptr, nullptr), nullptr);
  std::string warned = take(kvt_stderr);
  EXPECT_NE(warned.find("warning: can't find linker symbol for virtual table for `Shape' value"),
            std::string::npos)
      << warned;
  EXPECT_NE(warned.find("warning:   found `main()' instead"), std::string::npos) << warned;
  // Unreadable memory: no run-time type, and no error.
  target_bytes->clear();
  EXPECT_EQ(value_rtti_type(value_at_lazy(shape, 0x1000), nullptr, nullptr, nullptr), nullptr);
  // Not a class.
  EXPECT_EQ(value_rtti_type(value_from_longest(bt->builtin_int, 1), nullptr, nullptr, nullptr),
            nullptr);
}

// A virtual base's offset is read from the virtual table, before its
// address point.
TEST_F(CpAbiV3Memory, VirtualBaseOffsets) {
  type *vb = make_class("VB", {}, {});
  type *left = make_class("Left", {vb}, {}, {0});
  // The base's recorded position: the vbase offset's place, 12 bytes
  // before the address point.
  TYPE_FIELD_BITPOS(left, 0) = -12 * 8;
  word(0x1000, 0x2010);          // address point at 0x2010
  word(0x2010 - 12, 24);         // the vbase offset: VB is 24 bytes in
  word(0x2008, 0);
  word(0x200c, 0);
  EXPECT_EQ(baseclass_offset(left, 0, nullptr, 0x1000), 24);
  TYPE_FIELD_BITPOS(left, 0) = 0;
  EXPECT_EQ(error_of([&] { baseclass_offset(left, 0, nullptr, 0x1000); }),
            "error: Expected a negative vbase offset (old compiler?)");
  TYPE_FIELD_BITPOS(left, 0) = -10 * 8;
  EXPECT_EQ(error_of([&] { baseclass_offset(left, 0, nullptr, 0x1000); }),
            "error: Misaligned vbase offset.");
}

} // namespace

namespace {

// The older ABI finds the run-time type through the virtual-table
// pointer field and the "_vt$" symbol of the table.
TEST_F(CpAbiV3Memory, VersionTwoRunTimeType) {
  run("set cp-abi zuk-v2");
  type *foo = make_class("Foo", {}, {});
  append_composite_type_field(foo, "_vptr$", bt->builtin_data_ptr);
  TYPE_VPTR_FIELDNO(foo) = 0;
  TYPE_VPTR_BASETYPE(foo) = foo;
  type *bar = make_class("Bar", {foo}, {});
  append_composite_type_field(bar, "b", bt->builtin_int);
  TYPE_VPTR_FIELDNO(bar) = 0;
  TYPE_VPTR_BASETYPE(bar) = foo;
  symbol bar_sym{};
  bar_sym.name = "Bar";
  bar_sym.aclass = LOC_TYPEDEF;
  bar_sym.domain = STRUCT_DOMAIN;
  bar_sym.type = bar;
  bar_sym.language = language_cplus;
  symbol *syms[] = {&bar_sym, nullptr};
  block global{};
  set_block_symbols(&global, syms);
  block *blocks[] = {&global, nullptr};
  fake_msymbol msyms[] = {{"_vt$3Bar", 0x2000, 16, nullptr, language_cplus},
                            {nullptr, 0, 0, nullptr, language_unknown}};
  interim_symbols table;
  table.msymbols = msyms;
  table.blocks = blocks;
  interim_set_symbols(&table);
  word(0x1000, 0x2000);
  int full = -1, top = 0, using_enc = -1;
  EXPECT_EQ(value_rtti_type(value_at_lazy(foo, 0x1000), &full, &top, &using_enc), bar);
  EXPECT_EQ(full, 1);  // at most one base
  EXPECT_EQ(top, -1);
  EXPECT_EQ(using_enc, 0);
  // A table whose symbol is no virtual-table name.
  msyms[0].name = "_Z3barv";
  interim_set_symbols(&table);
  EXPECT_EQ(value_rtti_type(value_at_lazy(foo, 0x1000), nullptr, nullptr, nullptr), nullptr);
  // No virtual-table pointer at all.
  type *plain = make_class("Plain", {}, {});
  EXPECT_EQ(value_rtti_type(value_at_lazy(plain, 0x1000), nullptr, nullptr, nullptr), nullptr);
}

} // namespace
