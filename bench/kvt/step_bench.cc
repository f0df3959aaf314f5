// Stepping on the simulator: "next" over stepspeed's line that loops a
// million times, each instruction a step inside the line's range (aim: at
// least a million simulated instructions a second); and "stepi N" in the
// same loop with a breakpoint elsewhere and a display set (aim: at least
// 200,000 steps a second; every step is a resume and a wait, the
// breakpoint stays in and the display shows only at the end).
// infrun_bench's BM_Stepi is the same count in a program with nothing set.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/kvt/bench_shell.h"

namespace {

// The loop line at -O0: test, body and increment, per round.
constexpr long kInstructionsPerRound = 15;

// Stops at the loop line with the given number of rounds to run.
void at_loop(long rounds) {
  run("delete");
  run(std::string("file ") + KVT_FIXTURES + "/stepspeed/stepspeed-arm4t.elf");
  run("target sim");
  run("load");
  run("break stepspeed.c:22");
  run("run");
  run("delete");
  run("set var rounds = " + std::to_string(rounds));
}

void BM_NextOverLoop(benchmark::State &state) {
  init_once();
  const long rounds = state.range(0);
  for (auto _ : state) {
    state.PauseTiming();
    at_loop(rounds);
    state.ResumeTiming();
    if (run("next").find("23\t") == std::string::npos)
      state.SkipWithError("did not stop at the next line");
  }
  state.counters["insns/s"] = benchmark::Counter(
      static_cast<double>(rounds * kInstructionsPerRound * state.iterations()),
      benchmark::Counter::kIsRate);
  run("kill");
}
BENCHMARK(BM_NextOverLoop)->Arg(1000000)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_NextOverLoop)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_StepiInLoop(benchmark::State &state) {
  init_once();
  const long steps = state.range(0);
  // Rounds enough that no count here leaves the loop.
  at_loop(1000000000);
  run("break add3");
  run("display sum");
  const std::string command = "stepi " + std::to_string(steps);
  for (auto _ : state)
    if (run(command).find("22\t") == std::string::npos)
      state.SkipWithError("did not stop in the loop line");
  state.counters["steps/s"] = benchmark::Counter(
      static_cast<double>(steps * state.iterations()), benchmark::Counter::kIsRate);
  run("undisplay");
  run("kill");
}
BENCHMARK(BM_StepiInLoop)->Arg(200000)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_StepiInLoop)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
