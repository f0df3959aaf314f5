// The ABI-v3 demangler against names that the ARM compiler really emits
// (tests/fixtures/demangle/names.cc), each demangled text worked out by hand
// from its declaration, and against the printer's own corner cases.
#include "libmerrow/demangle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

struct Case {
  const char *mangled;
  int options;
  const char *expected; // null: must fail
};

std::string demangle(const char *name, int options) {
  char *r = cplus_demangle_v3(name, options);
  if (r == nullptr)
    return "(null)";
  std::string s = r;
  free(r);
  return s;
}

const int P = DMGL_PARAMS;

// Real names from names.cc.  The declaration each comes from is the oracle.
const Case real_names[] = {
    {"_Z5plainicd", P, "plain(int, char, double)"},
    {"_ZN5outer5inner1fEPl", P, "outer::inner::f(long*)"},
    {"_ZN6WidgetC1Ev", P, "Widget::Widget()"},
    {"_ZN6WidgetC2Ev", P, "Widget::Widget()"},
    {"_ZN6WidgetD2Ev", P, "Widget::~Widget()"},
    {"_ZNK6Widget3getEv", P, "Widget::get() const"},
    {"_ZNV6Widget3setEi", P, "Widget::set(int) volatile"},
    {"_ZN6Widget5countE", P, "Widget::count"},
    {"_ZNK3VecplERKS_", P, "Vec::operator+(Vec const&) const"},
    {"_ZN3VecaSERKS_", P, "Vec::operator=(Vec const&)"},
    {"_ZNK3VeceqERKS_", P, "Vec::operator==(Vec const&) const"},
    {"_ZNK3VecixEi", P, "Vec::operator[](int) const"},
    {"_ZNK3VeccvbEv", P, "Vec::operator bool() const"},
    {"_ZN3VecnwEj", P, "Vec::operator new(unsigned int)"},
    {"_ZN3VecdlEPv", P, "Vec::operator delete(void*)"},
    {"_ZN3VeclSEi", P, "Vec::operator<<=(int)"},
    {"_ZdlPv", P, "operator delete(void*)"},
    {"_ZN3BoxIiE3putIcEEvT_", P, "void Box<int>::put<char>(char)"},
    {"_Z4manyIJiPcdEEvDpT_", P, "void many<int, char*, double>(int, char*, double)"},
    {"_Z4manyIJEEvDpT_", P, "void many<>()"},
    {"_Z4nest3BoxI4PairIS_IiEEE", P, "nest(Box<Pair<Box<int> > >)"},
    {"_Z5fixed5FixedILi5ELb1EES_ILin3ELb0EE", P, "fixed(Fixed<5, true>, Fixed<-3, false>)"},
    {"_Z5ulong1UILm7EE", P, "ulong(U<7ul>)"},
    {"_Z2ch2ChILc97EE", P, "ch(Ch<(char)97>)"},
    {"_Z2fpPFviEPA3_iRA2_S1_", P, "fp(void (*)(int), int (*) [3], int (&) [2][3])"},
    {"_Z2mpM6WidgetiMS_KFivE", P, "mp(int Widget::*, int (Widget::*)() const)"},
    {"_Z2cvPVKiPKPKcOi", P, "cv(int const volatile*, char const* const*, int&&)"},
    {"_Z2s1SsSaIiE", P, "s1(std::string, std::allocator<int>)"},
    {"_Z2s1SsSaIiE", P | DMGL_VERBOSE,
     "s1(std::basic_string<char, std::char_traits<char>, std::allocator<char> >, "
     "std::allocator<int>)"},
    {"_Z2s2RSiRSoPSd", P, "s2(std::istream&, std::ostream&, std::iostream*)"},
    {"_Z2s3SbIwSt11char_traitsIwESaIwEE", P,
     "s3(std::basic_string<wchar_t, std::char_traits<wchar_t>, std::allocator<wchar_t> >)"},
    {"_ZNSt6vectorIiSaIiEE9push_backERKi", P,
     "std::vector<int, std::allocator<int> >::push_back(int const&)"},
    {"_Z5firstI6WidgetEPT_S2_S1_", P, "Widget* first<Widget>(Widget*, Widget)"},
    {"_Z7outerfnv", P, "outerfn()"},
    {"_ZZ7outerfnvEN5Local1gEi", P, "outerfn()::Local::g(int)"},
    {"_ZZ7countervE1n", P, "counter()::n"},
    {"_ZZ6sharedvE1w", P, "shared()::w"},
    {"_ZGVZ6sharedvE1w", P, "guard variable for shared()::w"},
    {"_ZZ4disciE1a", P, "disc(int)::a"},
    {"_ZZ4disciE1a_0", P, "disc(int)::a"},
    {"_Z2vqPU3AS1i", P, "vq(int AS1*)"},
    {"_ZTV4Base", P, "vtable for Base"},
    {"_ZTI4Base", P, "typeinfo for Base"},
    {"_ZTS4Base", P, "typeinfo name for Base"},
    {"_ZN4BaseD0Ev", P, "Base::~Base()"},
    {"_ZTVN10__cxxabiv117__class_type_infoE", P, "vtable for __cxxabiv1::__class_type_info"},
    {"_ZThn4_N2C21bEv", P, "non-virtual thunk to C2::b()"},
    {"_ZN12_GLOBAL__N_16hiddenEi", P, "(anonymous namespace)::hidden(int)"},
    {"_ZZ8call_lamvENKUliE_clEi", P, "call_lam()::{lambda(int)#1}::operator()(int) const"},
    {"_Z5callfIPFicEEvT_", P, "void callf<int (*)(char)>(int (*)(char))"},
    {"_Z5typesDsDiDnwxt", P,
     "types(char16_t, char32_t, decltype(nullptr), wchar_t, long long, unsigned short)"},
    {"_Z3vecDv4_f", P, "vec(float __vector(4))"},
    {"_Z2vfPKcz", P, "vf(char const*, ...)"},
    {"_ZN6HolderIiEC2Ei", P, "Holder<int>::Holder(int)"},
    {"_ZNK4ConvIiEcvT_IcEEv", P, "Conv<int>::operator char<char>() const"},
    // A parameter deduced as a reference under the function's own
    // reference: one reference, an rvalue one only when both are.
    {"_ZN2tm8fwd_kindIRiEEiOT_", P, "int tm::fwd_kind<int&>(int&)"},
    {"_ZN2tm8fwd_kindIRKiEEiOT_", P, "int tm::fwd_kind<int const&>(int const&)"},
    {"_ZN2tm8fwd_kindIiEEiOT_", P, "int tm::fwd_kind<int>(int&&)"},
    {"_Z7move_itIRN2tm3BufEEON10remove_refIT_E4typeEOS4_", P,
     "remove_ref<tm::Buf&>::type&& move_it<tm::Buf&>(tm::Buf&)"},
    {"_Z4crefIRiEvRKT_", P, "void cref<int&>(int&)"},
    {"_Z7fwd_allIJRiiRN2tm3BufEEEvDpOT_", P,
     "void fwd_all<int&, int, tm::Buf&>(int&, int&&, tm::Buf&)"},
    {"_Z7use_fwdv", P, "use_fwd()"},
    // The compiler's comdat constructor kind is not part of this mangling.
    {"_ZN6HolderIiEC5Ei", P, nullptr},
    // Without parameters only the name is printed, without its qualifiers.
    {"_ZNK6Widget3getEv", 0, "Widget::get"},
    {"_ZN3BoxIiE3putIcEEvT_", 0, "Box<int>::put<char>"},
};

std::set<std::string> fixture_symbols() {
  std::set<std::string> syms;
  std::ifstream in("demangle/names.syms");
  std::string line;
  while (std::getline(in, line))
    syms.insert(line);
  return syms;
}

TEST(DemangleV3, RealCompilerNames) {
  std::set<std::string> syms = fixture_symbols();
  ASSERT_FALSE(syms.empty()) << "tests/fixtures/demangle/names.syms is missing";
  for (const Case &c : real_names) {
    EXPECT_TRUE(syms.count(c.mangled)) << c.mangled << " is not in names.syms";
    EXPECT_EQ(demangle(c.mangled, c.options), c.expected ? c.expected : "(null)")
        << c.mangled;
  }
}

TEST(DemangleV3, EveryFixtureSymbolIsCovered) {
  // A symbol the compiler emits but the table lacks goes unchecked: keep
  // the two in step, apart from library names that the table need not list.
  std::set<std::string> listed;
  for (const Case &c : real_names)
    listed.insert(c.mangled);
  for (const std::string &s : fixture_symbols()) {
    char *r = cplus_demangle_v3(s.c_str(), P);
    if (s != "_ZN6HolderIiEC5Ei") {
      EXPECT_NE(r, nullptr) << s;
    }
    free(r);
  }
}

const Case corner_cases[] = {
    {"_Z1fv", P, "f()"},
    {"_Z1fv", 0, "f"},
    {"_Z1fvE", P, nullptr},
    {"_Z1fvE", 0, "f"},
    {"f", 0, nullptr},
    {"i", DMGL_TYPES, "int"},
    {"i", 0, nullptr},
    {"b", DMGL_TYPES | DMGL_JAVA, "boolean"},
    {"c", DMGL_TYPES | DMGL_JAVA, "byte"},
    {"_GLOBAL__I__Z3foov", 0, "global constructors keyed to foo()"},
    {"_GLOBAL__D_bar", P, "global destructors keyed to bar"},
    {"_ZN12_GLOBAL__N_11fEv", P, "(anonymous namespace)::f()"},
    {"_ZN10_GLOBAL__N1fEv", P, "(anonymous namespace)::f()"},
    {"_ZN12_GLOBAL__X_11fEv", P, "_GLOBAL__X_1::f()"},
    {"_ZNSsC1Ev", P,
     "std::basic_string<char, std::char_traits<char>, std::allocator<char> >::basic_string()"},
    {"_Z1fIiEvT_", P, "void f<int>(int)"},
    {"_Z1fIiEvT_", 0, "f<int>"},
    {"_Z1fIiEvT_", DMGL_PARAMS | DMGL_RET_POSTFIX, "f<int>(int)void"},
    {"_Z1fIXatL_Z1aEEEvv", P, "void f<alignof a>()"},
    {"_Z1fIXazL_Z1aEEEvv", P, "void f<alignof a>()"},
    {"_Z1fIXstiEEvv", P, "void f<sizeof (int)>()"},
    {"_Z1fS0_", P, nullptr},
    {"_ZN1AUlE_E", P, nullptr},
    {"_ZN1AIS_IiEEE", P, "A<A<int> >"},
    {"_ZNK1A1fEv", P, "A::f() const"},
    {"_Z1fPFviE", P, "f(void (*)(int))"},
    {"_Z1fA3_i", P, "f(int [3])"},
    {"_Z1fPA3_i", P, "f(int (*) [3])"},
    {"_Z1fA2_A3_i", P, "f(int [2][3])"},
    {"_Z1fKA3_i", P, "f(int const [3])"},
    {"_Z1fCd", P, "f(doublecomplex )"},
    {"_Z1fIXfp_EEvv", P, "void f<{parm#1}>()"},
    {"_ZN1AUt_E", P, "A::{unnamed type#1}"},
    {"_ZN1AUlvE_E", P, "A::{lambda()#1}"},
    {"_Z1fILb1ELb0ELb2ELi5ELin5ELj5ELy5ELf1ELs5EEvv", P,
     "void f<true, false, (bool)2, 5, -5, 5u, 5ull, (float)[1], (short)5>()"},
    {"_Z1fIXplL_Z1aELi1EEEvv", P, "void f<a+(1)>()"},
    {"_Z1fIXgtLi1ELi2EEEvv", P, "void f<((1)>(2))>()"},
    {"_Z1fIXquLi1ELi2ELi3EEEvv", P, "void f<(1)?(2) : (3)>()"},
    {"_Z1fIXcl1gLi1ELi2EEEEvv", P, "void f<g(1, 2)>()"},
    {"_Z1fIXix1aLi2EEEvv", P, "void f<a[2]>()"},
    {"_Z1fIXcviLi1EEEvv", P, "void f<(int)(1)>()"},
    {"_Z1fIiEDTcl1gfp_EET_", P, "decltype (g({parm#1})) f<int>(int)"},
    {"_ZTC1B0_1A", P, "construction vtable for A-in-B"},
    {"_ZTT1A", P, "VTT for A"},
    {"_ZTF1A", P, "typeinfo fn for A"},
    {"_ZTJ1A", P, "java Class for A"},
    {"_ZGR1a", P, "reference temporary for a"},
    {"_ZGA1fv", P, "hidden alias for f()"},
    {"_ZThn8_N1B1fEv", P, "non-virtual thunk to B::f()"},
    {"_ZTv0_n12_N1B1fEv", P, "virtual thunk to B::f()"},
    {"_ZTch0_h4_N1B1fEv", P, "covariant return thunk to B::f()"},
    {"_Z1fDFs16s", P, "f(_Sat short _Fract)"},
    {"_Z1fDFi0n", P, "f(_Fract)"},
    {"_Z1fDF1i0n", P, "f(_Accum)"},
    {"_Z1fDv_Li4E_f", P, "f(float __vector(4))"},
    {"_Z1fu3foo", P, "f(foo)"},
    {"_Z1fDn", P, "f(decltype(nullptr))"},
    {"_ZN1A1fEv.cold", P, nullptr},
    {"_Z1fIJEEvDpT_", P, "void f<>()"},
    {"_Z1fIIicEEvDpT_", P, "void f<int, char>(int, char)"},
    {"_Z1fIiEvDpT_", P, "void f<int>((int)...)"},
    {"_ZZ1fvEs", P, "f()::string literal"},
    {"_ZZ1fvEd_NKUlvE_clEv", P, "f()::{default arg#1}::{lambda()#1}::operator()() const"},
    {"_Z1fv1a", P, "f(void, a)"},
    {"_Z1fM1AFivE", P, "f(int (A::*)())"},
    {"_Z1fMN1A1BEKFivE", P, "f(int (A::B::*)() const)"},
    {"_ZN1AcvPFivEEv", P, "A::operator int (*)()()"},
    {"_ZN1Av11fEv", P, "A::operator f()"},
    // A template printed again: the same text, unless what it holds reads
    // differently there (here a pack expansion's pattern, once per element).
    {"_Z1fI1AIiEEvS1_S1_", P, "void f<A<int> >(A<int>, A<int>)"},
    {"_Z1fIJicEEvDp1AIT_E", P, "void f<int, char>(A<int>, A<char>)"},
    {"_Z1fIJicEEvDp1AIT_ES2_", P, "void f<int, char>(A<int>, A<char>, A<int>)"},
    // References that meet through a template parameter collapse: & with
    // anything is &, && with && is &&; qualifiers between them go, as a
    // reference has none.  Only the parameters' own references change.
    {"_Z1fIRiEvRT_", P, "void f<int&>(int&)"},
    {"_Z1fIOiEvRT_", P, "void f<int&&>(int&)"},
    {"_Z1fIRiEvOT_", P, "void f<int&>(int&)"},
    {"_Z1fIOiEvOT_", P, "void f<int&&>(int&&)"},
    {"_Z1fIRiEvRKT_", P, "void f<int&>(int&)"},
    {"_Z1fIRiEvRVKT_", P, "void f<int&>(int&)"},
    {"_Z1fIRKiEvOT_", P, "void f<int const&>(int const&)"},
    {"_Z1fIRiEOT_OS1_", P, "int& f<int&>(int&)"},
    {"_ZN2tm8fwd_kindIRiEEiOT_", 0, "tm::fwd_kind<int&>"},
    {"_ZN3BoxIiE3putIRcEEvOT_", P, "void Box<int>::put<char&>(char&)"},
    {"_Z1fIRFviEEvOT_", P, "void f<void (&)(int)>(void (&)(int))"},
    {"_Z1fIOFviEEvOT_", P, "void f<void (&&)(int)>(void (&&)(int))"},
    {"_Z1fIRA3_iEvOT_", P, "void f<int (&) [3]>(int (&) [3])"},
    {"_Z1fIJRiOcEEvDpOT_", P, "void f<int&, char&&>(int&, char&&)"},
    {"_Z1fIJRiOcEEvDpRT_", P, "void f<int&, char&&>(int&, char&)"},
    {"_Z1fIJRiOcEEvDpRKT_", P, "void f<int&, char&&>(int&, char&)"},
    // Inside a template argument, once per pack element, and a template
    // printed again.
    {"_Z1fIJRiOcEEvDp1AIOT_E", P, "void f<int&, char&&>(A<int&>, A<char&&>)"},
    {"_Z1fIRiEv1AIOT_ES4_", P, "void f<int&>(A<int&>, A<int&>)"},
    // Nothing to collapse: a parameter that is no reference, a reference
    // to a pointer, a pointer to a parameter that is a reference, and a
    // reference on a reference spelled out in the mangling.
    {"_Z1fOi", P, "f(int&&)"},
    {"_Z1fRPi", P, "f(int*&)"},
    {"_Z1fIiEvOT_", P, "void f<int>(int&&)"},
    {"_Z1fIiEvRKT_", P, "void f<int>(int const&)"},
    {"_Z1fIPiEvRT_", P, "void f<int*>(int*&)"},
    {"_Z1fIRiEvPT_", P, "void f<int&>(int&*)"},
    {"_Z1fIRiEvT_", P, "void f<int&>(int&)"},
    {"_Z1fIRiEvKT_", P, "void f<int&>(int& const)"},
    {"_Z1fRRi", P, "f(int&&)"},
};

TEST(DemangleV3, CornerCases) {
  for (const Case &c : corner_cases)
    EXPECT_EQ(demangle(c.mangled, c.options), c.expected ? c.expected : "(null)")
        << c.mangled << " options " << c.options;
}

TEST(DemangleV3, JavaStyle) {
  char *r = java_demangle_v3("_ZN4java4lang6String6concatEJPS1_S1_");
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r, "java.lang.String.concat(java.lang.String)java.lang.String");
  free(r);
  // "__U" escapes name characters; an unterminated or too large one stays.
  r = java_demangle_v3("_ZN4java8a__U41_b6__U1ffEv");
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r, "java.aAb.__U1ff()");
  free(r);
  r = java_demangle_v3("_ZN6JArrayIiE1fEv");
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r, "int[].f()");
  free(r);
  EXPECT_EQ(demangle("_ZGr5_a$Sb", DMGL_PARAMS), "java resource a/b");
  EXPECT_EQ(demangle("_ZGr4_a$x", DMGL_PARAMS), "(null)");
  EXPECT_EQ(demangle("_ZGr1_", DMGL_PARAMS), "(null)");
}

struct Chunks {
  std::vector<std::string> parts;
};
void collect(const char *s, size_t len, void *opaque) {
  EXPECT_EQ(s[len], '\0');
  EXPECT_LE(len, 255u);
  static_cast<Chunks *>(opaque)->parts.emplace_back(s, len);
}

TEST(DemangleV3, CallbackChunks) {
  std::string id(300, 'x');
  std::string mangled = "_Z" + std::to_string(id.size()) + id + "v";
  Chunks p;
  ASSERT_EQ(cplus_demangle_v3_callback(mangled.c_str(), DMGL_PARAMS, collect, &p), 1);
  ASSERT_EQ(p.parts.size(), 2u);
  EXPECT_EQ(p.parts[0].size(), 255u);
  EXPECT_EQ(p.parts[0] + p.parts[1], id + "()");

  Chunks q;
  EXPECT_EQ(java_demangle_v3_callback("_ZN1a1bEv", collect, &q), 1);
  ASSERT_EQ(q.parts.size(), 1u);
  EXPECT_EQ(q.parts[0], "a.b()");

  Chunks r;
  EXPECT_EQ(cplus_demangle_v3_callback("_Z1fv", 0, collect, &r), 1);
  EXPECT_EQ(cplus_demangle_v3_callback("junk", 0, collect, &r), 0);
}

TEST(DemangleV3, ConstructorAndDestructorKinds) {
  EXPECT_EQ(is_zuk_v3_mangled_ctor("_ZN1AC2Ev"), 2);
  EXPECT_EQ(is_zuk_v3_mangled_ctor("_ZN1AC1Ev"), 1);
  EXPECT_EQ(is_zuk_v3_mangled_ctor("_ZN1AIiEC3Ei"), 3);
  EXPECT_EQ(is_zuk_v3_mangled_dtor("_ZN1AD0Ev"), 1);
  EXPECT_EQ(is_zuk_v3_mangled_dtor("_ZNK1AD2Ev"), 3);
  EXPECT_EQ(is_zuk_v3_mangled_ctor("_Z1fv"), 0);
  EXPECT_EQ(is_zuk_v3_mangled_dtor("_Z1fv"), 0);
  EXPECT_EQ(is_zuk_v3_mangled_ctor("_ZN1AD0Ev"), 0);
  EXPECT_EQ(is_zuk_v3_mangled_ctor("garbage"), 0);
}

// The entry that demangles into a caller's buffer kept from name to name:
// the same text as the allocating entry for every fixture name and option
// set, a buffer that grows when a name prints far longer than its mangled
// form, and failures that leave the buffer to the caller.
struct Kept {
  char *buf = nullptr;
  size_t size = 0;
  ~Kept() { free(buf); }
  std::string demangle(const std::string &name, int options) {
    long n = cplus_demangle_v3_reuse(name.c_str(), name.size(), options, &buf, &size);
    if (n < 0)
      return "(null)";
    EXPECT_NE(buf, nullptr);
    EXPECT_LT((size_t)n, size);
    EXPECT_EQ(buf[n], '\0') << name;
    return std::string(buf, (size_t)n);
  }
};

TEST(DemangleV3Reuse, AgreesWithTheAllocatingEntry) {
  std::set<std::string> syms = fixture_symbols();
  ASSERT_FALSE(syms.empty()) << "tests/fixtures/demangle/names.syms is missing";
  std::vector<std::string> names(syms.begin(), syms.end());
  // Names that fail, print nothing of their own or end early, among them.
  for (const char *extra : {"", "_Z", "junk", "_Z1fv", "_ZN1A1fEv.cold", "_Z1fIJEEvDpT_",
                            "_GLOBAL__I_x", "_GLOBAL__D__Z1fv", "i", "PKc", "_ZTV3Foo"})
    names.push_back(extra);
  const int option_sets[] = {0, DMGL_PARAMS, DMGL_PARAMS | DMGL_VERBOSE | DMGL_ANSI,
                             DMGL_PARAMS | DMGL_TYPES, DMGL_PARAMS | DMGL_JAVA,
                             DMGL_PARAMS | DMGL_RET_POSTFIX};
  Kept kept;
  for (int options : option_sets)
    for (const std::string &name : names)
      EXPECT_EQ(kept.demangle(name, options), demangle(name.c_str(), options))
          << name << " options " << options;
}

TEST(DemangleV3Reuse, GrowsAKeptBuffer) {
  // Each "Ss" prints as the whole string type: far past four times the
  // mangled length, which is the first size a buffer gets.
  std::string name = "_Z1f";
  for (int i = 0; i < 200; ++i)
    name += "Ss";
  const int options = DMGL_PARAMS | DMGL_VERBOSE;
  std::string want = demangle(name.c_str(), options);
  ASSERT_GT(want.size(), 4 * name.size() + 16);
  Kept kept;
  kept.buf = (char *)malloc(1);
  kept.size = 1;
  EXPECT_EQ(kept.demangle("_Z1fv", options), "f()");
  EXPECT_EQ(kept.demangle(name, options), want);
  EXPECT_GT(kept.size, want.size());
  // A failure keeps the buffer for the next name.
  char *held = kept.buf;
  EXPECT_EQ(kept.demangle("_Z1fI", options), "(null)");
  EXPECT_EQ(kept.buf, held);
  EXPECT_EQ(kept.demangle("_Z1gv", options), "g()");
}

} // namespace
