// Canonicalising the function names of a generated 20,000-function C++
// program (the aim is over 500,000 names a second), and the name scanners
// that symbol lookup runs on every qualified name.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "kvt/cp/cp-support.h"
#include "kvt/defs.h"

namespace {

// The names of 20,000 functions spread over nested namespaces, classes
// and class templates, with the parameter types such a program has.  Half
// are spelled as the demangler prints them (already canonical), half as
// a user or a compiler's debug information might spell them.
std::vector<std::string> make_names() {
  static const char *const canonical_params[] = {
      "()", "(int)", "(char const*)", "(double, int)", "(unsigned int, long)",
      "(geo::Point const&)", "(std::vector<int, std::allocator<int> >&)", "(int*, char**)",
      "() const", "(unsigned char, short) const"};
  static const char *const typed_params[] = {
      "(void)", "(unsigned)", "(const char *)", "(double,int)", "(unsigned int, long int)",
      "(const geo::Point &)", "(std::vector<int, std::allocator<int> > &)",
      "(int *, char **)", "(void) const", "(unsigned char, short int) const"};
  std::vector<std::string> names;
  names.reserve(20000);
  for (int i = 0; i < 20000; i++) {
    std::string n = "ns" + std::to_string(i % 50) + "::";
    if (i % 3 == 0)
      n += "detail" + std::to_string(i % 7) + "::";
    if (i % 4 == 1)
      n += "Holder<int, " + std::to_string(i % 16) + ">::";
    else if (i % 4 == 2)
      n += "Shape" + std::to_string(i % 100) + "::";
    n += "f" + std::to_string(i);
    n += (i % 2 ? typed_params : canonical_params)[i % 10];
    names.push_back(n);
  }
  return names;
}

const std::vector<std::string> &names() {
  static const std::vector<std::string> all = make_names();
  return all;
}

void BM_CanonicalizeFunctionNames(benchmark::State &state) {
  const std::vector<std::string> &all = names();
  size_t done = 0;
  for (auto _ : state) {
    for (const std::string &n : all) {
      char *c = cp_canonicalize_string(n.c_str());
      benchmark::DoNotOptimize(c);
      xfree(c);
    }
    done += all.size();
  }
  state.counters["names/s"] = benchmark::Counter(static_cast<double>(done),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CanonicalizeFunctionNames)->Unit(benchmark::kMillisecond);

void BM_EntirePrefixLen(benchmark::State &state) {
  const std::vector<std::string> &all = names();
  size_t done = 0;
  for (auto _ : state) {
    for (const std::string &n : all)
      benchmark::DoNotOptimize(cp_entire_prefix_len(n.c_str()));
    done += all.size();
  }
  state.counters["names/s"] = benchmark::Counter(static_cast<double>(done),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EntirePrefixLen)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
