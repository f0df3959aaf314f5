// Decoding of encoded Ada names.
#include "libmerrow/demangle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Decodes encoded Ada names and compares the text, first over a table called straight through
// ada_demangle, then through cplus_demangle with a style flag, then on a name whose output
// outgrows its input. Each call hands back a heap string that the test frees.
TEST(AdaDemangle, Table) {
  const struct {
    // In "pkg__objSW__2" the "__" turns into a dot, "SW" into 'Write, and the closing "__2" leaves
    // no text.
    const char *encoded, *decoded;
  } cases[] = {
      {"pkg__sub__proc", "pkg.sub.proc"},
      {"_ada_main", "main"},
      {"x_y", "x_y"},
      {"a1_2b", "a1_2b"},
      {"pkg__Oadd", "pkg.\"+\""},
      {"pkg__Oexpon", "pkg.\"**\""},
      {"pkg__Oeq", "pkg.\"=\""},
      {"pkg__One", "pkg.\"/=\""},
      {"pkg__proc__2", "pkg.proc"},
      {"pkg__proc__2_1", "pkg.proc"},
      {"pkg__proc__12Xnb.4", "pkg.proc"},
      {"pkg__p.3", "pkg.p"},
      {"pkg__pN", "pkg.p"},
      {"pkg__pP", "pkg.p"},
      {"pkg__p_B12s", "pkg.p"},
      {"pkg__p_E3s", "pkg.p"},
      {"pkg__pXnb", "pkg.p"},
      {"pkg__tTKB", "pkg.t"},
      {"pkg__tTK__body", "pkg.t.body"},
      {"pkg__objSR", "pkg.obj'Read"},
      {"pkg__objSO", "pkg.obj'Output"},
      {"pkg__objSW__2", "pkg.obj'Write"},
      {"pkg__typDF", "pkg.typ.Finalize"},
      {"pkg__typDAxyz", "pkg.typ.Adjust"},
      {"pkg___size", "pkg'Size"},
      {"pkg___elabb", "pkg'Elab_Body"},
      {"pkg__t___assign", "pkg.t.\":=\""},
      // Not encoded names: returned in angle brackets.
      {"Foo", "<Foo>"},
      {"fooBar", "<fooBar>"},
      {"<x>", "<x>"},
      {"_ada_Foo", "<Foo>"},
      {"pkg__2x", "<pkg__2x>"},
      {"pkg____x", "<pkg____x>"},
      {"pkg___bogus", "<pkg___bogus>"},
      {"pkg__pNx", "<pkg__pNx>"},
      {"pkg__tTKx", "<pkg__tTKx>"},
      {"pkg__objSRx", "<pkg__objSRx>"},
      {"pkg__Ofoo", "<pkg__Ofoo>"},
      {"pkg__p.", "<pkg__p.>"},
      {"pkg_", "<pkg_>"},
      {"", "<>"},
  };
  for (const auto &c : cases) {
    char *r = ada_demangle(c.encoded, 0);
    // Rejected names also give a string, the input in angle brackets, so null is a failure for
    // every row.
    ASSERT_NE(r, nullptr);
    // A mismatch does not end the test, so the string is still freed and later rows run.
    EXPECT_STREQ(r, c.decoded) << c.encoded;
    free(r);
  }
}

TEST(AdaDemangle, ThroughTheStyleEntry) {
  char *r = cplus_demangle("pkg__sub__proc", kesh_demangling);
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r, "pkg.sub.proc");
  free(r);
}

TEST(AdaDemangle, LongOutputFits) {
  // Every stream attribute grows the text; the result holds all of it.
  std::string name = "p";
  std::string expected = "p";
  // Each round adds 5 encoded characters but 8 decoded ones: 1001 in, 1601 out.
  for (int i = 0; i < 200; ++i) {
    name += "__aSI";
    expected += ".a'Input";
  }
  char *r = ada_demangle(name.c_str(), 0);
  ASSERT_NE(r, nullptr);
  // With a std::string on one side this compares characters, not pointers.
  EXPECT_EQ(r, expected);
  free(r);
}

} // namespace
