// Ada values of the types fixture printed as the print and output commands
// show them: variant records, a record laid out from its discriminant,
// packed arrays.  Before the program runs, the bytes come from the file.
#include <benchmark/benchmark.h>

#include <cstdio>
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

static long resident_kb(void) {
  long pages = 0, resident = 0;
  if (FILE *f = fopen("/proc/self/statm", "r")) {
    if (fscanf(f, "%ld %ld", &pages, &resident) != 2)
      resident = 0;
    fclose(f);
  }
  return resident * 4;
}

// 100,000 of them in a row (aim: 20,000 a second) and what the resident
// memory grew by over them (aim: flat, identical fixed types are shared).
static void BM_Output100000DiscriminatedRecords(benchmark::State &state) {
  load();
  for (int i = 0; i < 100; i++)
    run("output pkg__dr3");
  long before = resident_kb();
  for (auto _ : state)
    for (int i = 0; i < 100000; i++)
      benchmark::DoNotOptimize(run("output pkg__dr3"));
  state.counters["rss_growth_kb"] = static_cast<double>(resident_kb() - before);
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_Output100000DiscriminatedRecords)->Unit(benchmark::kMillisecond)->Iterations(1);

static void BM_OutputPackedArray(benchmark::State &state) {
  load();
  for (auto _ : state)
    benchmark::DoNotOptimize(run("output pkg__tri10_v"));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OutputPackedArray);

BENCHMARK_MAIN();
