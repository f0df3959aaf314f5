// The strings scanner against the plain reference scan: the same bytes
// for every encoding, offset radix, file-name prefix and minimum length,
// however the input is split into blocks and however many inputs one
// scanner takes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "hexkit/strings-scan.h"
#include "strings_model.h"

using strings_test::strings_model;

namespace {

using bytes = std::vector<uint8_t>;

// Scans INPUTS (each with its start offset) with one scanner, each input fed
// in blocks of the sizes SPLIT gives.
template <class Split>
std::string scan(const strings_scanner::settings &s, const std::vector<std::pair<const bytes *, int64_t>> &inputs,
                 Split split) {
  char *buf = nullptr;
  size_t len = 0;
  FILE *out = open_memstream(&buf, &len);
  {
    strings_scanner sc(s, out);
    for (const auto &[data, start] : inputs) {
      sc.begin(start);
      for (size_t at = 0; at < data->size();) {
        size_t n = std::min(split(), data->size() - at);
        sc.feed(data->data() + at, n);
        at += n;
      }
      sc.end();
    }
  }
  fclose(out);
  std::string r(buf, len);
  free(buf);
  return r;
}

std::string model(const strings_scanner::settings &s, const std::vector<std::pair<const bytes *, int64_t>> &inputs) {
  std::string r;
  for (const auto &[data, start] : inputs) r += strings_model(s, data->data(), data->size(), start);
  return r;
}

bytes file_bytes(const char *path) {
  std::ifstream f(path, std::ios::binary);
  return bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Text runs of every length up to 150 between short gaps of newlines and
// other bytes, some from 128 up.
bytes mixed(size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  bytes d;
  while (d.size() < size) {
    size_t text = rng() % 151;
    for (size_t k = 0; k < text; k++) d.push_back(uint8_t(rng() % 8 == 0 ? '\t' : ' ' + rng() % 95));
    size_t gap = rng() % 6;
    for (size_t k = 0; k < gap; k++)
      d.push_back(uint8_t(rng() % 3 == 0 ? 0 : rng() % 3 == 0 ? '\n' : rng() % 2 ? rng() % 32 : 128 + rng() % 128));
  }
  d.resize(size);
  return d;
}

bytes random_bytes(size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  bytes d(size);
  for (uint8_t &b : d) b = uint8_t(rng());
  return d;
}

// TEXT in the given wide encoding, each character's other bytes zero.
bytes widened(const bytes &text, char encoding) {
  bytes d;
  for (uint8_t c : text) {
    switch (encoding) {
    case 'b': d.insert(d.end(), {0, c}); break;
    case 'l': d.insert(d.end(), {c, 0}); break;
    case 'B': d.insert(d.end(), {0, 0, 0, c}); break;
    default: d.insert(d.end(), {c, 0, 0, 0}); break;
    }
  }
  return d;
}

const char encodings[] = "sSblBL";
const int radixes[] = {0, 8, 10, 16};

strings_scanner::settings make(char encoding, int radix, const char *filename, int min) {
  strings_scanner::settings s;
  s.encoding = encoding;
  s.address_radix = radix;
  s.filename = filename;
  s.string_min = min;
  return s;
}

} // namespace

// Every option combination over a small mixed buffer and the fixture of
// every encoding, fed whole, byte by byte and in blocks of random sizes.
TEST(StringsScan, EveryOptionMatchesTheReference) {
  const bytes small = mixed(6000, 1), fixture = file_bytes("elfsyms/encodings.bin");
  ASSERT_FALSE(fixture.empty());
  std::mt19937 rng(2);
  for (const bytes *input : {&small, &fixture})
    for (char e : std::string(encodings))
      for (int radix : radixes)
        for (const char *name : {static_cast<const char *>(nullptr), "dir/f.o"})
          for (int min : {1, 2, 3, 4, 5, 7, 8, 16, 31, 63, 64, 65, 100}) {
            SCOPED_TRACE(std::string("encoding ") + e + " radix " + std::to_string(radix) + (name ? " -f" : "") +
                         " min " + std::to_string(min) + (input == &small ? " mixed" : " fixture"));
            strings_scanner::settings s = make(e, radix, name, min);
            std::vector<std::pair<const bytes *, int64_t>> in{{input, 0x7ff}};
            const std::string want = model(s, in);
            EXPECT_EQ(scan(s, in, [&] { return input->size(); }), want);
            EXPECT_EQ(scan(s, in, [&] { return size_t(1 + rng() % 300); }), want);
            if (min == 4 || min == 64) {
              EXPECT_EQ(scan(s, in, [] { return size_t(1); }), want);
            }
          }
}

// Large inputs in the blocks strings reads (and sizes around the scanner's
// block length): random bytes, text, a run longer than the output buffer,
// wide text, and several inputs through one scanner as sections go.
TEST(StringsScan, LargeInputsMatchTheReference) {
  const bytes rnd = random_bytes(1 << 20, 3), text = mixed(1 << 20, 4), elf = file_bytes("elf/sample-arm4t.elf");
  ASSERT_FALSE(elf.empty());
  bytes longrun(300000, 'x');
  longrun[150000] = '\t';
  longrun.insert(longrun.end(), {0, 'a', 'b', 'c', 'd', 0});
  const bytes all_zero(100000, 0), all_text(100000, 'q');
  // Lines of text, some empty, some shorter than the minimum.
  bytes lines;
  std::mt19937 line_rng(8);
  while (lines.size() < (1 << 20)) {
    size_t n = line_rng() % 90;
    for (size_t k = 0; k < n; k++) lines.push_back(uint8_t('a' + line_rng() % 26));
    lines.push_back('\n');
  }
  std::mt19937 rng(5);
  for (char e : std::string(encodings)) {
    const bytes wide = widened(mixed(200000, 6), e);
    std::vector<std::vector<std::pair<const bytes *, int64_t>>> cases = {
        {{&rnd, 0}}, {{&text, 0}}, {{&lines, 0}}, {{&longrun, 0}}, {{&wide, 0}}, {{&elf, 0}},
        {{&all_zero, 0x100}, {&text, 0x12345}, {&all_text, 1 << 30}, {&elf, 0}}};
    for (int radix : {0, 16})
      for (int min : {1, 4, 65}) {
        strings_scanner::settings s = make(e, radix, radix ? "f" : nullptr, min);
        for (size_t k = 0; k < cases.size(); k++) {
          SCOPED_TRACE(std::string("encoding ") + e + " radix " + std::to_string(radix) + " min " +
                       std::to_string(min) + " case " + std::to_string(k));
          const std::string want = model(s, cases[k]);
          EXPECT_EQ(scan(s, cases[k], [] { return size_t(1) << 20; }), want);
          EXPECT_EQ(scan(s, cases[k], [&] { return size_t(60 + rng() % 140); }), want);
        }
      }
  }
}
