// Throughput of the strings scanner over 200 MB of generated input: the mix
// of an executable, random bytes and text lines.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "hexkit/strings-scan.h"

namespace {

constexpr size_t input_size = size_t(200) << 20;

// Text runs of varied length between binary bytes, the mix of an executable.
const std::vector<uint8_t> &mixed_input() {
  static std::vector<uint8_t> data = [] {
    std::vector<uint8_t> d(input_size);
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

// Random bytes: millions of runs, most of them too short to print.
const std::vector<uint8_t> &random_input() {
  static std::vector<uint8_t> data = [] {
    std::vector<uint8_t> d(input_size);
    std::mt19937_64 rng(7);
    for (size_t i = 0; i + 8 <= d.size(); i += 8) {
      uint64_t x = rng();
      memcpy(d.data() + i, &x, 8);
    }
    return d;
  }();
  return data;
}

// Lines of words: every run printed, each ended by a newline.
const std::vector<uint8_t> &text_input() {
  static std::vector<uint8_t> data = [] {
    std::vector<uint8_t> d(input_size);
    std::mt19937 rng(9);
    size_t i = 0;
    while (i < d.size()) {
      size_t words = rng() % 15;
      for (size_t w = 0; w < words && i < d.size(); w++) {
        size_t len = 1 + rng() % 10;
        for (size_t k = 0; k < len && i < d.size(); k++) d[i++] = uint8_t('a' + rng() % 26);
        if (i < d.size() && w + 1 < words) d[i++] = ' ';
      }
      if (i < d.size()) d[i++] = '\n';
    }
    return d;
  }();
  return data;
}

void scan(benchmark::State &state, const std::vector<uint8_t> &d, char encoding, int radix) {
  FILE *out = fopen("/dev/null", "w");
  strings_scanner::settings s;
  s.encoding = encoding;
  s.address_radix = radix;
  for (auto _ : state) {
    strings_scanner sc(s, out);
    sc.begin(0);
    for (size_t off = 0; off < d.size(); off += 1u << 20) sc.feed(d.data() + off, std::min<size_t>(1u << 20, d.size() - off));
    sc.end();
  }
  fclose(out);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.size()));
}

void StringsScan7bit(benchmark::State &state) { scan(state, mixed_input(), 's', 0); }
void StringsScan16bit(benchmark::State &state) { scan(state, mixed_input(), 'l', 0); }
void StringsScanRandom(benchmark::State &state) { scan(state, random_input(), 's', 0); }
void StringsScanText(benchmark::State &state) { scan(state, text_input(), 's', 0); }
void StringsScanTextOffsets(benchmark::State &state) { scan(state, text_input(), 's', 16); }

} // namespace

BENCHMARK(StringsScan7bit)->Unit(benchmark::kMillisecond);
BENCHMARK(StringsScan16bit)->Unit(benchmark::kMillisecond);
BENCHMARK(StringsScanRandom)->Unit(benchmark::kMillisecond);
BENCHMARK(StringsScanText)->Unit(benchmark::kMillisecond);
BENCHMARK(StringsScanTextOffsets)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
