// The entry of every unit-test program.  Tests name their fixtures
// relative to tests/fixtures, so the program runs them from there
// whichever folder it was started in: the build hands it that directory's
// path (KVT_FIXTURES_DIR in the environment names another).  Tests that
// write files write them elsewhere (a temporary directory), never here.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// "xml:out.xml" (or "xml" alone, for test_detail.xml) given from the
// starting folder still means that folder's file once the program has
// moved to the fixtures.
void anchor_output_flag(const std::string &start) {
  std::string output = GTEST_FLAG_GET(output);
  if (output.empty()) return;
  size_t colon = output.find(':');
  if (colon == std::string::npos) {
    GTEST_FLAG_SET(output, output + ":" + start + "/test_detail." + output);
    return;
  }
  if (colon + 1 >= output.size() || output[colon + 1] == '/') return;
  GTEST_FLAG_SET(output, output.substr(0, colon + 1) + start + "/" + output.substr(colon + 1));
}

} // namespace

// Under the sanitizers, a program run by hand behaves as under CTest: an
// allocation that cannot be had returns null, as the allocation helpers'
// tests of exhaustion expect.
extern "C" const char *__asan_default_options() { return "allocator_may_return_null=1"; }

int main(int argc, char **argv) {
  testing::InitGoogleMock(&argc, argv);
  const char *fixtures = getenv("KVT_FIXTURES_DIR");
  if (!fixtures || !*fixtures) fixtures = KVT_UNIT_FIXTURES_DIR;
  char start[PATH_MAX];
  if (getcwd(start, sizeof start)) anchor_output_flag(start);
  if (chdir(fixtures) != 0) {
    fprintf(stderr, "%s: cannot enter the test fixtures directory %s: %s\n", argv[0], fixtures, strerror(errno));
    return 1;
  }
  return RUN_ALL_TESTS();
}
