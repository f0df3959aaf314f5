// Breakpoints at scale: a script of 5,000 "break *ADDR" commands and the
// table of them (aim: under half a second), and 4-byte memory reads with
// 1,000 breakpoints inserted against the same reads with none (aim: at
// most 1.5 times slower).
#include <benchmark/benchmark.h>

#include <string>

#include "fuzz/breakpoint/bp_fake_target.h"
#include "bench/kvt/bench_shell.h"
#include "kvt/ui-file.h"
#include "kvt/ui-out.h"

namespace {

void BM_Break5000ThenList(benchmark::State &state) {
  init_once();
  for (auto _ : state) {
    bp_fake_target t;
    t.start(0x10000);
    for (int i = 0; i < 5000; i++)
      run("break *" + std::to_string(t.base + 4 * i));
    run("info breakpoints");
    state.PauseTiming();
    ui_file_rewind(kvt_stdout);
    t.stop();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Break5000ThenList)->Unit(benchmark::kMillisecond);

void reads(benchmark::State &state, int breakpoints) {
  init_once();
  bp_fake_target t;
  t.start(0x10000);
  for (int i = 0; i < breakpoints; i++)
    run("break *" + std::to_string(t.base + 16 * i));
  insert_breakpoints();
  kvt_byte buf[4];
  for (auto _ : state) {
    CORE_ADDR addr = t.base;
    for (int i = 0; i < 100000; i++) {
      target_read_memory(addr, buf, 4);
      addr = addr + 4 < t.base + 0x10000 ? addr + 4 : t.base;
      benchmark::DoNotOptimize(buf);
    }
  }
  state.SetItemsProcessed(state.iterations() * 100000);
  ui_file_rewind(kvt_stdout);
  t.stop();
}

void BM_Read4x100000NoBreakpoints(benchmark::State &state) { reads(state, 0); }
void BM_Read4x100000With1000Inserted(benchmark::State &state) { reads(state, 1000); }
BENCHMARK(BM_Read4x100000NoBreakpoints)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read4x100000With1000Inserted)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
