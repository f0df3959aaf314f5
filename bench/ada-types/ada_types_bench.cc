// Ada values of the types fixture printed as the print and output commands
// show them: variant records, a record laid out from its discriminant,
// packed arrays.  Before the program runs, the bytes come from the file.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/kvt/bench_shell.h"

static void load(void) {
  static bool done = false;
  if (done)
    return;
  done = true;
  init_once();
  run(std::string("file ") + KVT_FIXTURES + "/ada-types/types-arm4t.elf");
  run("set language ada");
}

// 5,000 variant records an iteration: the branch is chosen and the type
// fixed for each one.
static void BM_Print5000VariantRecords(benchmark::State &state) {
  load();
  for (auto _ : state)
    for (int i = 0; i < 5000; i++)
      benchmark::DoNotOptimize(run(i % 2 ? "output pkg__sr4" : "output pkg__sr2"));
}
BENCHMARK(BM_Print5000VariantRecords)->Unit(benchmark::kMillisecond);

// One record laid out from its template and discriminant a time.
static void BM_OutputDiscriminatedRecord(benchmark::State &state) {
  load();
  for (auto _ : state)
    benchmark::DoNotOptimize(run("output pkg__dr3"));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OutputDiscriminatedRecord);

static void BM_OutputPackedArray(benchmark::State &state) {
  load();
  for (auto _ : state)
    benchmark::DoNotOptimize(run("output pkg__tri10_v"));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OutputPackedArray);

BENCHMARK_MAIN();
