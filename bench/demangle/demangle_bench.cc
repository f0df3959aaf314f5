// Demangling speed over a corpus of real symbol names, one a line, named by
// DEMANGLE_CORPUS (bench/demangle/run.sh makes one of over 100,000 names);
// without it, the names of the test fixture.
#include "libmerrow/demangle.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> load_corpus() {
  const char *path = getenv("DEMANGLE_CORPUS");
  std::ifstream in(path != nullptr ? path : "tests/fixtures/demangle/names.syms");
  std::vector<std::string> names;
  std::string line;
  while (std::getline(in, line))
    if (!line.empty())
      names.push_back(line);
  return names;
}

const std::vector<std::string> &corpus() {
  static const std::vector<std::string> names = load_corpus();
  return names;
}

void run(benchmark::State &state, char *(*fn)(const char *, int), int options) {
  const std::vector<std::string> &names = corpus();
  if (names.empty()) {
    state.SkipWithError("no corpus (set DEMANGLE_CORPUS)");
    return;
  }
  size_t done = 0, bytes = 0, failed = 0;
  for (auto _ : state) {
    for (const std::string &n : names) {
      char *r = fn(n.c_str(), options);
      if (r == nullptr)
        ++failed;
      benchmark::DoNotOptimize(r);
      free(r);
      bytes += n.size();
    }
    done += names.size();
  }
  state.counters["symbols/s"] = benchmark::Counter((double)done, benchmark::Counter::kIsRate);
  state.counters["MB/s"] =
      benchmark::Counter((double)bytes / 1e6, benchmark::Counter::kIsRate);
  state.counters["corpus"] = (double)names.size();
  state.counters["failed"] = (double)failed / (double)(done ? done / names.size() : 1);
}

void BM_cplus_demangle_v3(benchmark::State &state) {
  run(state, cplus_demangle_v3, DMGL_PARAMS);
}
void BM_cplus_demangle_auto(benchmark::State &state) {
  // What unmangle does for each word: the style entry with its option bits.
  run(state, cplus_demangle, DMGL_PARAMS | DMGL_ANSI | DMGL_VERBOSE);
}

BENCHMARK(BM_cplus_demangle_v3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cplus_demangle_auto)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
