// Reading, solving and line accounting of one function made of a chain of
// if/else diamonds, the shape of most real code.
#include "xqr/tallix.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Builds a file image as 32-bit words. A record is a tag, a length in words and the payload; begin
// leaves the length at 0 and end fills it in once the payload is known.
struct Words {
  std::vector<uint32_t> w;
  void put(uint32_t x) { w.push_back(x); }
  void str(const char *s) {
    // The + 1 leaves room for at least one zero byte: "f" takes 1 word, "bench.c" with its 7
    // characters takes 2, and a string of 8 would take 3.
    size_t n = std::strlen(s) / 4 + 1;
    put(static_cast<uint32_t>(n));
    std::vector<char> b(n * 4, 0);
    std::memcpy(b.data(), s, std::strlen(s));
    for (size_t i = 0; i != n; i++) {
      uint32_t x;
      std::memcpy(&x, b.data() + 4 * i, 4);
      put(x);
    }
  }
  size_t begin(uint32_t tag) {
    put(tag);
    put(0);
    return w.size();
  }
  // AT is the index of the first payload word, so the length is just before it. If begin returned
  // 5 and the image now has 8 words, 3 is stored at index 4.
  void end(size_t at) { w[at - 1] = static_cast<uint32_t>(w.size() - at); }
};

// Blocks: 0 entry, then per diamond k: cond 1+3k, then 2+3k, else 3+3k;
// the last cond is the exit.
void build(int diamonds, Words &notes, Words &data) {
  // The entry, three blocks per diamond and the exit. For 1000 diamonds that is 3002, and the last
  // diamond's next is 1 + 3 * 1000 = 3001, the highest block number.
  uint32_t nblocks = 3 * diamonds + 2;
  notes.put(tallix::NOTES_MAGIC);
  notes.put(tallix::TALLIX_VERSION);
  notes.put(1);
  size_t r = notes.begin(tallix::TAG_FUNCTION);
  notes.put(1);
  notes.put(2);
  notes.str("f");
  notes.str("bench.c");
  notes.put(1);
  notes.end(r);
  r = notes.begin(tallix::TAG_BLOCKS);
  for (uint32_t i = 0; i != nblocks; i++)
    notes.put(0);
  notes.end(r);
  r = notes.begin(tallix::TAG_ARCS);
  notes.put(0);
  notes.put(1);
  notes.put(tallix::ARC_ON_TREE);
  notes.end(r);
  std::vector<int64_t> counts;
  for (int k = 0; k != diamonds; k++) {
    uint32_t c = 1 + 3 * k, t = c + 1, e = c + 2, next = c + 3;
    r = notes.begin(tallix::TAG_ARCS);
    notes.put(c);
    notes.put(t);
    notes.put(tallix::ARC_FALLTHROUGH);
    notes.put(e);
    notes.put(0);
    notes.end(r);
    // Only the two arcs out of the cond are off the tree, so only they have counts, stored in the
    // order the arcs were written. Each diamond splits 10 executions into 7 and 3, which meet
    // again at the next cond, so the flow agrees along the whole chain.
    counts.push_back(7);
    counts.push_back(3);
    for (uint32_t from : {t, e}) {
      r = notes.begin(tallix::TAG_ARCS);
      notes.put(from);
      notes.put(next);
      notes.put(tallix::ARC_ON_TREE);
      notes.end(r);
    }
  }
  for (uint32_t b = 1; b != nblocks; b++) {
    r = notes.begin(tallix::TAG_LINES);
    notes.put(b);
    // A line number of 0 announces a file name, which only the first record gives. The two zeros
    // at the end of each record are the same marker with an empty name, and they close the list.
    if (b == 1) {
      notes.put(0);
      notes.str("bench.c");
    }
    notes.put(b + 1);
    notes.put(0);
    notes.put(0);
    notes.end(r);
  }
  data.put(tallix::DATA_MAGIC);
  data.put(tallix::TALLIX_VERSION);
  data.put(1);
  r = data.begin(tallix::TAG_FUNCTION);
  // This word and the next repeat those that open the function record in the notes, which ties the
  // counts to that function.
  data.put(1);
  data.put(2);
  data.end(r);
  r = data.begin(tallix::TAG_ARC_COUNTS);
  for (int64_t c : counts) {
    // Counts are 64 bits wide, low word first. The high word can be a plain 0 because the counts
    // are only 7 and 3.
    data.put(static_cast<uint32_t>(c));
    data.put(0);
  }
  data.end(r);
}

// The first argument is the number of diamonds; the second turns the branch and all-blocks output
// on or off.
void BM_TallixDiamonds(benchmark::State &state) {
  Words notes, data;
  build(static_cast<int>(state.range(0)), notes, data);
  static FILE *null_stream = std::fopen("/dev/null", "w");
  // The images point into the vectors and give their size in bytes, so nothing may be added to
  // notes or data from here on.
  tallix::Tallix::Image n{notes.w.data(), notes.w.size() * 4};
  tallix::Tallix::Image d{data.w.data(), data.w.size() * 4};
  for (auto _ : state) {
    // A new object for each iteration, so that counts do not add up from one to the next.
    tallix::Tallix run;
    run.out = run.err = null_stream;
    run.opt.tallix_file = false;
    run.opt.branches = state.range(1) != 0;
    run.opt.all_blocks = state.range(1) != 0;
    run.notes_image = &n;
    run.data_image = &d;
    run.process_file("bench.c");
    run.generate_results("bench.c");
    benchmark::DoNotOptimize(run.sources());
  }
  // Three blocks per diamond; the entry and the exit are left out of the figure.
  state.SetItemsProcessed(state.iterations() * state.range(0) * 3);
  state.counters["blocks"] = static_cast<double>(state.range(0) * 3);
}

} // namespace

BENCHMARK(BM_TallixDiamonds)->Args({1000, 0})->Args({1000, 1})->Args({20000, 0})->Args({20000, 1});
BENCHMARK_MAIN();
