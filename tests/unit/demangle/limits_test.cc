// Hostile names: deep nesting, exponential expansion through back
// references and long inputs end in the failure result, quickly, never in a
// crash.  The limits: parser and older-grammar recursion (1024 and 256
// levels), printer recursion (2048 levels) and printed text of 256 times the
// name's length, at least 16 KiB and at most 1 MiB.
#include "libmerrow/demangle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::string seq_id(int i) {
  // Substitution i: S_ for 0, then S<i-1 in base 36>_.
  if (i == 0)
    return "S_";
  std::string digits;
  int n = i - 1;
  do {
    int d = n % 36;
    digits.insert(digits.begin(), (char)(d < 10 ? '0' + d : 'A' + d - 10));
    n /= 36;
  } while (n > 0);
  return "S" + digits + "_";
}

TEST(DemangleLimits, NestingWithinTheLimitWorks) {
  std::string name = "_Z1f" + std::string(500, 'P') + "i";
  char *r = cplus_demangle_v3(name.c_str(), DMGL_PARAMS);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(std::string(r), "f(int" + std::string(500, '*') + ")");
  free(r);
}

TEST(DemangleLimits, DeepNestingFails) {
  for (char c : {'P', 'R', 'K', 'A'}) {
    std::string name = "_Z1f";
    for (int i = 0; i < 100000; ++i)
      name += c == 'A' ? std::string("A1_") : std::string(1, c);
    name += "i";
    EXPECT_EQ(cplus_demangle_v3(name.c_str(), DMGL_PARAMS), nullptr) << c;
    EXPECT_EQ(cplus_demangle(name.c_str(), DMGL_PARAMS), nullptr) << c;
  }
  std::string templates = "_Z1f";
  for (int i = 0; i < 50000; ++i)
    templates += "1aI";
  EXPECT_EQ(cplus_demangle_v3(templates.c_str(), DMGL_PARAMS), nullptr);
  // A long qualified name nests in the printer only.
  std::string nested = "_ZN";
  for (int i = 0; i < 50000; ++i)
    nested += "1a";
  nested += "E";
  EXPECT_EQ(cplus_demangle_v3(nested.c_str(), DMGL_PARAMS), nullptr);
}

// A template printed a second time deep in the printer's nesting, as a
// back reference, fails exactly where the same template written out fails:
// its earlier text counts only while the levels it took are still there.
TEST(DemangleLimits, RepeatedTemplateNearTheDepthLimit) {
  int worked = 0, failed = 0;
  for (int n = 2030; n < 2060; ++n) {
    std::string tail;
    for (int i = 0; i < n; ++i)
      tail += "1a";
    tail += "E";
    char *back = cplus_demangle_v3(("_Z1fI1BIiEEvNS1_" + tail).c_str(), DMGL_PARAMS);
    char *spelled = cplus_demangle_v3(("_Z1fI1BIiEEvN1BIiE" + tail).c_str(), DMGL_PARAMS);
    ASSERT_EQ(back == nullptr, spelled == nullptr) << n;
    if (back != nullptr) {
      EXPECT_STREQ(back, spelled) << n;
      ++worked;
    } else
      ++failed;
    free(back);
    free(spelled);
  }
  EXPECT_GT(worked, 0);
  EXPECT_GT(failed, 0);
}

TEST(DemangleLimits, ExponentialSubstitutionsAreCut) {
  // Each parameter is a function type of two copies of the previous one, so
  // the text doubles with every level.
  std::string name = "_Z1f1a";
  for (int i = 0; i < 40; ++i)
    name += "Fv" + seq_id(i) + seq_id(i) + "E";
  EXPECT_EQ(cplus_demangle_v3(name.c_str(), DMGL_PARAMS), nullptr);

  // Below the limit the same shape prints in full.
  std::string small = "_Z1f1a";
  for (int i = 0; i < 3; ++i)
    small += "Fv" + seq_id(i) + seq_id(i) + "E";
  char *r = cplus_demangle_v3(small.c_str(), DMGL_PARAMS);
  ASSERT_NE(r, nullptr);
  free(r);
}

// A symbol table of short names whose back references double the text at
// each level would fill memory a few hundred kilobytes at a time; real names
// that repeat long types still print in full.
TEST(DemangleLimits, TextGrowsWithTheName) {
  std::string name = "_Z1f1a";
  for (int i = 0; i < 14; ++i)
    name += "Fv" + seq_id(i) + seq_id(i) + "E";
  EXPECT_EQ(cplus_demangle_v3(name.c_str(), DMGL_PARAMS), nullptr) << name;
  std::string strings = "_Z1f";
  for (int i = 0; i < 2000; ++i)
    strings += "Ss";
  std::string map = "_Z1fSt3mapISsSsSt4lessISsESaISt4pairIKSsSsEEE";
  for (int i = 0; i < 300; ++i)
    map += "S5_";
  for (const std::string &real : {strings, map}) {
    char *r = cplus_demangle_v3(real.c_str(), DMGL_PARAMS | DMGL_VERBOSE);
    ASSERT_NE(r, nullptr) << real;
    EXPECT_GT(std::string(r).size(), 16u * real.size());
    free(r);
  }
}

TEST(DemangleLimits, OlderGrammarRepeatsAreCut) {
  EXPECT_EQ(cplus_demangle("f__FiN9999999_0", zuk_demangling | DMGL_PARAMS), nullptr);
  EXPECT_EQ(cplus_demangle("f__Fin999999999_", zuk_demangling | DMGL_PARAMS), nullptr);
  // A template argument count larger than the name must not size anything.
  EXPECT_EQ(cplus_demangle("f__H1584206267_Zi_v", zuk_demangling | DMGL_PARAMS), nullptr);
  EXPECT_EQ(cplus_demangle("f__Ft3Foo1z999999999_Z3Bar", zuk_demangling | DMGL_PARAMS),
            nullptr);
  std::string deep = "f__F";
  for (int i = 0; i < 20000; ++i)
    deep += "t1a1Z";
  deep += "i";
  EXPECT_EQ(cplus_demangle(deep.c_str(), zuk_demangling | DMGL_PARAMS), nullptr);
  // Many split points, each tried in turn.
  std::string splits = "f";
  for (int i = 0; i < 5000; ++i)
    splits += "__x";
  char *r = cplus_demangle(splits.c_str(), DMGL_PARAMS);
  free(r);
}

TEST(DemangleLimits, TruncatedNamesFail) {
  const char *names[] = {"_Z",           "_ZN",          "_ZN1a",      "_Z1",
                         "_Z9abc",       "_ZNK",         "_Z1fI",      "_Z1fIi",
                         "_Z1fPFv",      "_ZTV",         "_ZTh",       "_ZTc",
                         "_ZGr",         "_ZZ1fvE",      "_Z1fS",      "_Z1fSt",
                         "_Z1fL",        "_Z1fILi",      "_Z1fDv",     "_Z1fDF",
                         "_GLOBAL__I_",  "_Z1fIXcl",     "_Z1fA",      "_Z1fM1a"};
  for (const char *n : names) {
    char *r = cplus_demangle_v3(n, DMGL_PARAMS);
    EXPECT_EQ(r, nullptr) << n;
    free(r);
    r = cplus_demangle(n, DMGL_PARAMS);
    free(r);
  }
  const char *older[] = {"_", "__", "_$", "_vt", "_vt$", "__thunk_", "__thunk_5", "__t",
                         "__ti", "f__", "f__t", "f__H", "f__Ft", "f__FA", "f__FM", "f__Q",
                         "__vtbl__", "_GLOBAL_$D$", "f__FI_", "f__FI"};
  for (const char *n : older)
    for (int style : {zuk_demangling, lucid_demangling, arm_demangling, hp_demangling,
                      edg_demangling, auto_demangling}) {
      char *r = cplus_demangle(n, style | DMGL_PARAMS | DMGL_ANSI);
      free(r);
    }
}

} // namespace
