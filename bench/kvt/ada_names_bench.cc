// Ada name coding and matching on a million generated names: decoding,
// wild matching of the simple name, full matching of the qualified one
// (the aim is 3 million names a second for decoding and for wild matching).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "kvt/ada/ada-lang.h"

namespace {

// Names as the compiler writes them: package prefixes, homonym numbers,
// some encoding suffixes.
const std::vector<std::string> &names() {
  static const std::vector<std::string> *v = [] {
    auto *out = new std::vector<std::string>;
    out->reserve(1000000);
    static const char *const suffixes[] = {"", "", "", "__2", "___XVE", "$3", "TKB", "___XR_x___XE"};
    for (int i = 0; i < 1000000; i++)
      out->push_back("pkg" + std::to_string(i % 100) + "__inner__name_" + std::to_string(i) +
                     suffixes[i % 8]);
    return out;
  }();
  return *v;
}

void BM_AdaDecode(benchmark::State &state) {
  const std::vector<std::string> &n = names();
  for (auto _ : state)
    for (const std::string &s : n)
      benchmark::DoNotOptimize(ada_decode(s.c_str()));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n.size()));
}
BENCHMARK(BM_AdaDecode)->Unit(benchmark::kMillisecond);

void BM_AdaWildMatch(benchmark::State &state) {
  const std::vector<std::string> &n = names();
  for (auto _ : state)
    for (const std::string &s : n)
      benchmark::DoNotOptimize(wild_match(s.c_str(), "name_12345"));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n.size()));
}
BENCHMARK(BM_AdaWildMatch)->Unit(benchmark::kMillisecond);

void BM_AdaFullMatch(benchmark::State &state) {
  const std::vector<std::string> &n = names();
  for (auto _ : state)
    for (const std::string &s : n)
      benchmark::DoNotOptimize(full_match(s.c_str(), "pkg45__inner__name_12345"));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n.size()));
}
BENCHMARK(BM_AdaFullMatch)->Unit(benchmark::kMillisecond);

void BM_AdaEncode(benchmark::State &state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(ada_encode(ada_fold_name("Pkg7.Inner.Name_12345")));
}
BENCHMARK(BM_AdaEncode);

} // namespace

BENCHMARK_MAIN();
