// The style table and dispatch of cplus_demangle, and the older manglings,
// one table per style.
#include "libmerrow/demangle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Demangles names in the older styles and checks the text, the style table and the operator name
// lookups. Each table of Case rows goes through check_style, which adds the style bit to the
// options and calls demangle; that helper frees the returned string and turns a null result into
// "(null)", so failures compare as plain text. The style tests also call demangle without a style
// bit, to show how the current style is chosen. The current style and the marker character are
// process-wide, so the tests that change them put them back before they end.
std::string demangle(const char *name, int options) {
  char *r = cplus_demangle(name, options);
  if (r == nullptr)
    return "(null)";
  std::string s = r;
  free(r);
  return s;
}

struct Case {
  const char *mangled;
  const char *expected; // null: not mangled in this style
};

// A null expected text becomes "(null)" here to match what demangle returns for a failure. The
// style and extra bits are ORed together, so a caller that passes its own extra replaces the
// default and loses DMGL_ANSI. EXPECT keeps the loop going, and the message names the row that
// failed.
void check_style(int style, const Case *cases, size_t n, int extra = DMGL_PARAMS | DMGL_ANSI) {
  for (size_t i = 0; i < n; ++i)
    EXPECT_EQ(demangle(cases[i].mangled, style | extra),
              cases[i].expected ? cases[i].expected : "(null)")
        << cases[i].mangled << " style " << style;
}

// Repeat codes count arguments from 0 here: in "f__FiT0" T0 repeats argument 0, and "f__FiN20"
// repeats argument 0 twice, for three ints in all. "f__FiT1" fails because there is no argument 1
// yet. Sized integers are read in hex, so I20 is int32_t and I_100_ is int256_t. A class length
// must end exactly at the marker: "_3Foobar$baz" takes "Foo" and fails on the leftover "bar".
TEST(OlderStyles, Zuk) {
  const Case cases[] = {
      {"foo__Fi", "foo(int)"},
      {"foo__Fie", "foo(int,...)"},
      {"foo__Fv", "foo(void)"},
      {"foo__F", "foo(void)"},
      {"bar__3Fooi", "Foo::bar(int)"},
      {"bar__3Foo", "Foo::bar(void)"},
      {"bar__C3Fooi", "Foo::bar(int) const"},
      {"bar__S3Fooi", "Foo::bar(int) static"},
      {"_$_3Foo", "Foo::~Foo(void)"},
      {"__3Foo", "Foo::Foo(void)"},
      {"__3Fooi", "Foo::Foo(int)"},
      {"__pl__3FooRC3Foo", "Foo::operator+(Foo const &)"},
      {"__eq__3FooRC3Foo", "Foo::operator==(Foo const &)"},
      {"__aml__3Fooi", "Foo::operator*=(int)"},
      {"__opi__3Foo", "Foo::operator int(void)"},
      {"type$Pi__3Foo", "Foo::operator int *(void)"},
      {"op$assign_plus__3FooRC3Foo", "Foo::operator+=(Foo const &)"},
      {"bar__Q23Foo3Bazi", "Foo::Baz::bar(int)"},
      {"f__FiT0", "f(int, int)"},
      {"f__FiN20", "f(int, int, int)"},
      {"f__Fin2", "f(int, int, int)"},
      {"f__FiT1", nullptr},
      {"f__FPFi_v", "f(void (*)(int))"},
      {"f__FPM3FooFi_v", "f(void (Foo::*)(int))"},
      {"f__FA10_i", "f(int [10])"},
      {"f__FI20", "f(int32_t)"},
      {"f__FI_100_", "f(int256_t)"},
      {"f__FUcSc", "f(unsigned char, signed char)"},
      {"f__FJd", "f(__complex double)"},
      {"f__FCiVi", "f(int const, int volatile)"},
      {"f__FPCc", "f(char const *)"},
      {"_vt$3Foo", "Foo virtual table"},
      {"_vt.3Foo", "Foo virtual table"},
      {"__vt_3Foo", "Foo virtual table"},
      {"_vt$3Foo$3Bar", "Foo::Bar virtual table"},
      {"_vt$3Foo9999", "Foo virtual table"},
      {"_vt$Q23Foo3Bar", "Foo::Bar virtual table"},
      {"_vt$t3Foo1Zi", "Foo<int> virtual table"},
      {"__tiQ23Foo3Bar", "Foo::Bar type_info node"},
      {"__tft3Foo1Zi", "Foo<int> type_info function"},
      {"_t3Foo1Zi$bar", "Foo<int>::bar"},
      {"_3Foo$bar", "Foo::bar"},
      {"_3Foo.bar", "Foo::bar"},
      {"_Q23Foo3Bar$baz", "Foo::Bar::baz"},
      {"_12_GLOBAL_$N$x$bar", "{anonymous}::bar"},
      {"_3Foobar$baz", nullptr},
      {"__thunk_8_foo__Fv", "virtual function thunk (delta:-8) for foo(void)"},
      {"__tf3Foo", "Foo type_info function"},
      {"__ti3Foo", "Foo type_info node"},
      {"__ti3Fooi", nullptr},
      {"_GLOBAL_$I$foo__Fv", "global constructors keyed to foo(void)"},
      {"_GLOBAL_$D$foo", "global destructors keyed to foo"},
      {"_imp__foo__Fv", "import stub for foo(void)"},
      {"f__Ft3Foo1Zi", "f(Foo<int>)"},
      {"f__Ft3Foo1Zt3Bar1Zi", "f(Foo<Bar<int> >)"},
      {"f__Ft3Foo1i5", "f(Foo<5>)"},
      {"f__Ft3Foo1im5", "f(Foo<-5>)"},
      {"f__Ft3Foo1b1", "f(Foo<true>)"},
      {"f__Ft3Foo1b0", "f(Foo<false>)"},
      {"f__Ft3Foo1c97", "f(Foo<'a'>)"},
      {"f__Ft3Foo1Pi3bar", "f(Foo<&bar>)"},
      {"f__Ft3Foo1Pi0", "f(Foo<0>)"},
      {"f__Ft3Foo1d1.5e3", "f(Foo<1.5e3>)"},
      {"f__Ft3Foo2ZiZc", "f(Foo<int, char>)"},
      {"f__Ft3Foo1i2147483647", "f(Foo<2147483647>)"},
      {"f__Ft3Foo1i2147483648", nullptr},
      {"f__Ft3Foo1b2", nullptr},
      {"f__Ft3Foo0", nullptr},
      {"f__Ft3Foo2Zi", nullptr},
      {"f__Ft3Foo1iE1plus2W", "f(Foo<(1 + 2)>)"},
      {"f__Ft3Foo1z1Z3Bar", "f(Foo<template <class> class Bar>)"},
      {"f__t3Foo1Zi", "Foo<int>::f(void)"},
      {"notmangled", nullptr},
      {"__notmangled", nullptr},
      {"_", nullptr},
      {"", nullptr},
  };
  // The count is worked out here because cases is still an array; inside check_style it is only a
  // pointer.
  check_style(zuk_demangling, cases, sizeof cases / sizeof cases[0]);
}

TEST(OlderStyles, ZukWithoutAnsiOrParameters) {
  // Without DMGL_ANSI the const of a parameter is dropped: "PCc" prints as "char *", not "char
  // const *".
  EXPECT_EQ(demangle("f__FCiPCc", zuk_demangling | DMGL_PARAMS), "f(int, char *)");
  // The const of the member function itself does not depend on DMGL_ANSI, but it goes away
  // together with the parameter list when DMGL_PARAMS is absent, as the next check shows.
  EXPECT_EQ(demangle("bar__C3Fooi", zuk_demangling | DMGL_PARAMS), "Foo::bar(int) const");
  EXPECT_EQ(demangle("bar__C3Fooi", zuk_demangling), "Foo::bar");
}

// In "12Foo__pt__2_i" the 12 covers the whole of "Foo__pt__2_i", and the inner 2 covers "_i", the
// argument list with its underscore. Repeat codes count from 1, so T1 is the first argument,
// unlike the Zuk table. Arguments need an F before them, which is why "bar__3Fooi" fails here.
// Nested virtual tables name the inner class first: "3Bar__3Foo" is Foo::Bar.
TEST(OlderStyles, Arm) {
  const Case cases[] = {
      {"bar__12Foo__pt__2_iFi", "Foo<int>::bar(int)"},
      {"__ct__3FooFi", "Foo::Foo(int)"},
      {"__dt__3FooFv", "Foo::~Foo(void)"},
      {"__ct__12Foo__pt__2_iFv", "Foo<int>::Foo(void)"},
      {"f__FiT1", "f(int, int)"},
      {"__vtbl__3Foo", "Foo virtual table"},
      {"__vtbl__3Bar__3Foo", "Foo::Bar virtual table"},
      {"__vtbl__3Bar9", nullptr},
      {"__std__foo", "global destructors keyed to foo"},
      {"__sti__foo", "global constructors keyed to foo"},
      {"__1x", "x"},
      {"Foo__pt__2_i", "Foo<int>"},
      {"bar__3Fooi", nullptr},
      {"_$_3Foo", nullptr},
  };
  check_style(arm_demangling, cases, sizeof cases / sizeof cases[0], DMGL_PARAMS);
}

TEST(OlderStyles, LucidHpEdg) {
  const Case lucid[] = {
      {"__1x", "x"},
      {"f__FiT1", "f(int, int)"},
      {"__ct__3FooFi", "Foo::Foo(int)"},
  };
  check_style(lucid_demangling, lucid, sizeof lucid / sizeof lucid[0], DMGL_PARAMS);
  // Template arguments follow an X: T brings a type, S a signed value, U an unsigned one and A an
  // address. P and N give the sign, so SN5 prints -5 and UP5 prints 5U. Text after the underscore
  // that follows the parameters, as in "f__Fi_2", is not printed. The __pt__ spelling is refused
  // in this style.
  const Case hp[] = {
      {"f__Fi_2", "f(int)"},
      {"bar__3FooXTi_Fi", "Foo<int>::bar(int)"},
      {"bar__3FooXTiTc_Fi", "Foo<int,char>::bar(int)"},
      {"bar__3FooXTiFi", "Foo<int,>::bar(int)"},
      {"bar__3FooXSP5_Fv", "Foo<5>::bar(void)"},
      {"bar__3FooXSN5_Fv", "Foo<-5>::bar(void)"},
      {"bar__3FooXUP5_Fv", "Foo<5U>::bar(void)"},
      {"bar__3FooXSM_Fv", "Foo<-2147483648>::bar(void)"},
      {"bar__3FooXA3xyz_Fv", "Foo<&xyz>::bar(void)"},
      {"bar__L1_3FooFi", "Foo::bar(int)"},
      {"Foo__pt__2_i", nullptr},
  };
  check_style(hp_demangling, hp, sizeof hp / sizeof hp[0], DMGL_PARAMS);
  // Three template markers, __tm__, __ps__ and __pt__, give the same text. The type after the
  // underscore in "f__Fi_v" is accepted but not printed. A qualified name has an underscore after
  // its count, "Q2_", where the Zuk form "Q23Foo3Baz" has none.
  const Case edg[] = {
      {"f__Fi_v", "f(int)"},
      {"Foo__tm__2_i", "Foo<int>"},
      {"Foo__ps__2_i", "Foo<int>"},
      {"Foo__pt__2_i", "Foo<int>"},
      {"bar__Q2_3Foo3BazFi", "Foo::Baz::bar(int)"},
      {"bar__Q2_12Foo__tm__2_i3BazFi", "Foo<int>::Baz::bar(int)"},
  };
  check_style(edg_demangling, edg, sizeof edg / sizeof edg[0], DMGL_PARAMS);
}

TEST(Styles, TableAndNames) {
  EXPECT_EQ(cplus_demangle_name_to_style("zuk-v3"), zuk_v3_demangling);
  EXPECT_EQ(cplus_demangle_name_to_style("none"), no_demangling);
  EXPECT_EQ(cplus_demangle_name_to_style("kesh"), kesh_demangling);
  EXPECT_EQ(cplus_demangle_name_to_style("java"), java_demangling);
  // Lookup needs the exact name: an empty string, another letter case or a trailing space gives
  // unknown_demangling.
  EXPECT_EQ(cplus_demangle_name_to_style(""), unknown_demangling);
  EXPECT_EQ(cplus_demangle_name_to_style("ZUK"), unknown_demangling);
  EXPECT_EQ(cplus_demangle_name_to_style("auto "), unknown_demangling);
  int rows = 0;
  // The table ends at a row whose name is null, and that row is not counted in the ten.
  for (const demangler_engine *d = libmerrow_demanglers; d->demangling_style_name; ++d)
    ++rows;
  EXPECT_EQ(rows, 10);
  // Fixes the position of this row as well as its text, so a row added or moved before it fails
  // here.
  EXPECT_STREQ(libmerrow_demanglers[7].demangling_style_doc,
               "ZUK (morvik) V3 ABI-style demangling");
}

TEST(Styles, SetStyleAndDispatch) {
  // The checks below assume the starting style is auto, so the test stops here, before changing
  // anything, if it is not.
  ASSERT_EQ(current_demangling_style, auto_demangling);
  // A value that is no known style is reported as unknown and leaves the current style alone.
  EXPECT_EQ(cplus_demangle_set_style((demangling_styles)0x10), unknown_demangling);
  EXPECT_EQ(current_demangling_style, auto_demangling);

  // auto: the ABI-v3 demangler first, then the older grammar.
  EXPECT_EQ(demangle("_Z1fv", DMGL_PARAMS), "f()");
  EXPECT_EQ(demangle("foo__Fi", DMGL_PARAMS), "foo(int)");

  // The options below carry no style bit, so the current style decides: with V3 alone the older
  // name no longer demangles.
  EXPECT_EQ(cplus_demangle_set_style(zuk_v3_demangling), zuk_v3_demangling);
  EXPECT_EQ(demangle("foo__Fi", DMGL_PARAMS), "(null)");
  EXPECT_EQ(demangle("_Z1fv", DMGL_PARAMS), "f()");

  // With no_demangling the name comes back unchanged rather than as null. It must still be a heap
  // copy, because the helper frees it.
  EXPECT_EQ(cplus_demangle_set_style(no_demangling), no_demangling);
  EXPECT_EQ(demangle("_Z1fv", DMGL_PARAMS), "_Z1fv");
  EXPECT_EQ(demangle("plain", DMGL_PARAMS), "plain");

  // Goes back to auto for the checks below and for tests that run later in the same process.
  EXPECT_EQ(cplus_demangle_set_style(auto_demangling), auto_demangling);
  // The Java bit alone takes no style from the current one.
  EXPECT_EQ(demangle("_ZN1a1bEv", DMGL_JAVA | DMGL_PARAMS), "a.b()");
  // A name that is not in V3 form still reaches the older grammar when the Java bit is set.
  EXPECT_EQ(demangle("foo__Fi", DMGL_JAVA | DMGL_PARAMS), "foo(int)");
  // An explicit style in the options wins over the current one.
  EXPECT_EQ(demangle("_Z1fv", zuk_demangling | DMGL_PARAMS), "(null)");
  EXPECT_EQ(demangle("pkg__p", kesh_demangling), "pkg.p");
}

TEST(Styles, MarkerCharacter) {
  set_cplus_marker_for_demangling('#');
  EXPECT_EQ(demangle("_3Foo#bar", zuk_demangling), "Foo::bar");
  // The dot is accepted as a separator whatever marker is set.
  EXPECT_EQ(demangle("_3Foo.bar", zuk_demangling), "Foo::bar");
  // Puts back the marker that the names with '$' in the Zuk table rely on; '#' must then stop
  // working.
  set_cplus_marker_for_demangling('$');
  EXPECT_EQ(demangle("_3Foo#bar", zuk_demangling), "(null)");
}

TEST(OperatorNames, MangleAndDemangle) {
  EXPECT_STREQ(cplus_mangle_opname("+", 0), "plus");
  EXPECT_STREQ(cplus_mangle_opname("+", DMGL_ANSI), "pl");
  // Operator text is matched with its spaces: " new" and "sizeof " are found, while "new" without
  // the leading space is not.
  EXPECT_STREQ(cplus_mangle_opname(" new", DMGL_ANSI), "nw");
  EXPECT_STREQ(cplus_mangle_opname("sizeof ", DMGL_ANSI), "sz");
  EXPECT_EQ(cplus_mangle_opname("new", DMGL_ANSI), nullptr);
  // The same text has a code only under DMGL_ANSI, so the option decides whether the lookup
  // succeeds and not just which name it gives.
  EXPECT_EQ(cplus_mangle_opname("sizeof ", 0), nullptr);

  const struct {
    const char *mangled, *text;
  } cases[] = {
      {"__ml", "operator*"},        {"__aml", "operator*="},
      {"op$assign_plus", "operator+="}, {"op$nw", "operator new"},
      {"__opi", "operator int"},    {"type$Pc", "operator char *"},
      {"__xyz", nullptr},           {"__zz", nullptr},
      {"op$bogus", nullptr},        {"plain", nullptr},
  };
  for (const auto &c : cases) {
    // Filled beforehand so that the empty string expected on failure can only come from the call.
    char buf[64] = "junk";
    int ok = cplus_demangle_opname(c.mangled, buf, sizeof buf, DMGL_ANSI);
    EXPECT_EQ(ok, c.text != nullptr) << c.mangled;
    EXPECT_STREQ(buf, c.text ? c.text : "") << c.mangled;
  }
  // "operator*" needs ten bytes with its terminator. In five the call must fail and leave an empty
  // string, not a cut-off name.
  char small[5];
  EXPECT_EQ(cplus_demangle_opname("__ml", small, sizeof small, 0), 0);
  EXPECT_STREQ(small, "");
}

} // namespace
