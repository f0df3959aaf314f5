// Throughput of the strings scanner over 200 MB of generated input: text
// runs of varied length between binary bytes, the mix of an executable.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>

#include "hexkit/strings-scan.h"

namespace {

const std::vector<uint8_t> &input() {
  static std::vector<uint8_t> data = [] {
    std::vector<uint8_t> d(200u << 20);
    std::mt19937 rng(42);
    size_t i = 0;
    while (i < d.size()) {
      size_t text = rng() % 40, binary = rng() % 24;
      for (size_t k = 0; k < text && i < d.size(); k++) d[i++] = uint8_t(' ' + rng() % 95);
      for (size_t k = 0; k < binary && i < d.size(); k++) d[i++] = uint8_t(rng() % 32 | ((rng() & 1) << 7));
    }
    return d;
  }();
  return data;
}

void scan(benchmark::State &state, char encoding) {
  const std::vector<uint8_t> &d = input();
  FILE *out = fopen("/dev/null", "w");
  strings_scanner::settings s;
  s.encoding = encoding;
  for (auto _ : state) {
    strings_scanner sc(s, out);
    sc.begin(0);
    for (size_t off = 0; off < d.size(); off += 1u << 20) sc.feed(d.data() + off, std::min<size_t>(1u << 20, d.size() - off));
    sc.end();
  }
  fclose(out);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.size()));
}

void StringsScan7bit(benchmark::State &state) { scan(state, 's'); }
void StringsScan16bit(benchmark::State &state) { scan(state, 'l'); }

} // namespace

BENCHMARK(StringsScan7bit)->Unit(benchmark::kMillisecond);
BENCHMARK(StringsScan16bit)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
