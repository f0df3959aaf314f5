// The C++ ABI registry: selection, the dispatch of each operation and what
// a missing operation means, and the name tests of both ABIs.
#include "kvt/cp/cp-abi.h"
#include "tests/unit/kvt/cp_test_shell.h"

namespace {

// Runs the "set cp-abi" and "show cp-abi" commands and calls the dispatching functions directly,
// comparing their output, return values and errors with fixed ones. A test first selects an ABI
// through run, and functions such as is_vtable_name then answer for that selection. The selection
// and the default behind "auto" outlive a single test, so SetUp puts both in a known state.
class CpAbi : public CpShell {
protected:
  // A program an earlier test loaded may have moved auto's default.
  void SetUp() override {
    CpShell::SetUp();
    set_cp_abi_as_auto_default("zuk-v2");
    run("set cp-abi auto");
  }
  // Puts back the selection but not auto's default, which is why SetUp sets the default itself.
  void TearDown() override { run("set cp-abi auto"); }
};

TEST_F(CpAbi, SelectionByName) {
  EXPECT_EQ(run("show cp-abi"),
            "The currently selected C++ ABI is \"auto\" (currently \"zuk-v2\").\n");
  EXPECT_EQ(run("set cp-abi zuk-v4"), "error: Could not find \"zuk-v4\" in ABI list");
  EXPECT_EQ(run("set cp-abi Zuk-v3"), "error: Could not find \"Zuk-v3\" in ABI list");
  // A refused name must leave the earlier selection in force; names match with their case, so
  // "Zuk-v3" was refused too.
  EXPECT_EQ(run("show cp-abi"),
            "The currently selected C++ ABI is \"auto\" (currently \"zuk-v2\").\n");
  EXPECT_EQ(run("set cp-abi zuk-v3"), "");
  EXPECT_EQ(run("show cp-abi"),
            "The currently selected C++ ABI is \"zuk-v3\" (ZUK MORVIK Version 3 ABI).\n");
}

// "auto" follows its default only while it is selected: a program with
// "_Z" symbols moves it to zuk-v3, and a selection by name stays.
TEST_F(CpAbi, AutoFollowsItsDefault) {
  run("set cp-abi zuk-v2");
  // Changes just the stored default: zuk-v2 was selected by name, so it still shows until auto is
  // selected again.
  set_cp_abi_as_auto_default("zuk-v3");
  EXPECT_EQ(run("show cp-abi"),
            "The currently selected C++ ABI is \"zuk-v2\" (ZUK MORVIK Version 2 ABI).\n");
  run("set cp-abi auto");
  EXPECT_EQ(run("show cp-abi"),
            "The currently selected C++ ABI is \"auto\" (currently \"zuk-v3\").\n");
  // The name is a version 3 spelling, so 1 here and 0 once the default is back at zuk-v2 show that
  // the calls themselves follow auto, not just the text shown.
  EXPECT_EQ(is_vtable_name("_ZTV1A"), 1);
  set_cp_abi_as_auto_default("zuk-v3");
  EXPECT_EQ(run("set cp-abi"), "The available C++ ABIs are:\n"
                               "  zuk-v2        MORVIK Version 2 ABI\n"
                               "  zuk-v3        MORVIK Version 3 ABI\n"
                               "  auto          Automatically selected; currently \"zuk-v3\"\n");
  set_cp_abi_as_auto_default("zuk-v2");
  EXPECT_EQ(run("show cp-abi"),
            "The currently selected C++ ABI is \"auto\" (currently \"zuk-v2\").\n");
  EXPECT_EQ(is_vtable_name("_ZTV1A"), 0);
}

TEST_F(CpAbi, VersionTwoNames) {
  run("set cp-abi zuk-v2");
  struct {
    const char *name;
    // Expected return values, not plain flags: a version 2 destructor gives 2. The character after
    // "vt" matters in the rows: _vt$3Foo is a table, _vt_3Foo is not.
    int ctor, dtor, vtable;
  } cases[] = {
      {"__3Foo", 1, 0, 0},      {"__Q23Foo3Bar", 1, 0, 0}, {"__ct__3Foo", 1, 0, 0},
      {"__t3Foo1Zi", 1, 0, 0},  {"__dt__3Foo", 0, 2, 0},   {"_$_3Foo", 0, 2, 0},
      {"_._3Foo", 0, 2, 0},     {"_vt$3Foo", 0, 0, 1},     {"_VT.3Foo", 0, 0, 1},
      {"__vt_3Foo", 0, 0, 1},   {"_vt_3Foo", 0, 0, 0},     {"__x3Foo", 0, 0, 0},
      {"_ZN3FooC1Ev", 0, 0, 0}, {"_", 0, 0, 0},            {"", 0, 0, 0},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(is_constructor_name(c.name), c.ctor) << c.name;
    EXPECT_EQ(is_destructor_name(c.name), c.dtor) << c.name;
    EXPECT_EQ(is_vtable_name(c.name), c.vtable) << c.name;
  }
  EXPECT_NE(is_operator_name("operator+"), 0);
  EXPECT_EQ(is_operator_name("opera"), 0);
  // No method pointers, nothing passed by reference, no trampolines.
  const char *no_ptrs = "error: KVT does not support pointers to methods on this target";
  // Null arguments are enough here, since the error must come before they are used.
  EXPECT_EQ(error_of([] { cplus_method_ptr_size(nullptr); }), no_ptrs);
  EXPECT_EQ(error_of([] { cplus_make_method_ptr(nullptr, nullptr, 0, 0); }), no_ptrs);
  EXPECT_EQ(error_of([] { cplus_print_method_ptr(nullptr, nullptr, nullptr); }), no_ptrs);
  EXPECT_EQ(error_of([] { cplus_method_ptr_to_value(nullptr, nullptr); }), no_ptrs);
  EXPECT_EQ(cp_pass_by_reference(nullptr), 0);
  EXPECT_EQ(cplus_skip_trampoline(nullptr, 0x8000), 0u);
}

TEST_F(CpAbi, VersionThreeNames) {
  run("set cp-abi zuk-v3");
  struct {
    const char *name;
    // C1 to C3 give 1 to 3. D0 to D2 also give 1 to 3, the digit plus one, which leaves 0 to mean
    // "not a destructor".
    int ctor, dtor, vtable;
  } cases[] = {
      {"_ZN1AC1Ev", 1, 0, 0}, {"_ZN1AC2Ei", 2, 0, 0}, {"_ZN1AC3Ev", 3, 0, 0},
      {"_ZN1AD0Ev", 0, 1, 0}, {"_ZN1AD1Ev", 0, 2, 0}, {"_ZN1AD2Ev", 0, 3, 0},
      {"_ZTV1A", 0, 0, 1},    {"_ZTVN3geo5ShapeE", 0, 0, 1}, {"_ZTI1A", 0, 0, 0},
      {"__ct__3Foo", 0, 0, 0}, {"_ZN1A1fEv", 0, 0, 0},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(is_constructor_name(c.name), c.ctor) << c.name;
    EXPECT_EQ(is_destructor_name(c.name), c.dtor) << c.name;
    EXPECT_EQ(is_vtable_name(c.name), c.vtable) << c.name;
  }
}

} // namespace
