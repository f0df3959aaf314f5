// Run control on the simulator: "stepi 100000" in the spin program's
// endless loop (aim: at least 20,000 steps per second); and "next" over
// runctl's call of burn running about 100 million instructions, against
// "continue" to the same next line, where the simulator runs free all the
// way (aim: next within 1.2 times that: the step-resume breakpoint at the
// return lets the call run free too).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/kvt/bench_shell.h"

namespace {

// burn's loop at -O0: test, body and increment.
constexpr long kInstructionsPerRound = 14;

void start_program(const char *name) {
  run("delete");
  run(std::string("file ") + KVT_FIXTURES + "/" + name);
  run("target sim");
  run("load");
  run("break main");
  run("run");
}

void BM_Stepi(benchmark::State &state) {
  init_once();
  const long steps = state.range(0);
  start_program("elf/spin-arm4t.elf");
  const std::string command = "stepi " + std::to_string(steps);
  for (auto _ : state)
    if (run(command).empty())
      state.SkipWithError("stepi printed no stop");
  state.counters["steps/s"] =
      benchmark::Counter(static_cast<double>(steps * state.iterations()),
                         benchmark::Counter::kIsRate);
  run("kill");
}
BENCHMARK(BM_Stepi)->Arg(100000)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_Stepi)->Arg(2000)->Unit(benchmark::kMillisecond);

// Stops at the line that calls burn with the given number of rounds.
void at_burn_call(long rounds) {
  start_program("runctl/runctl-arm4t.elf");
  run("set var burn_rounds = " + std::to_string(rounds));
  run("tbreak runctl.c:29");
  run("continue");
}

void over_burn(benchmark::State &state, bool next) {
  init_once();
  const long rounds = state.range(0);
  for (auto _ : state) {
    state.PauseTiming();
    at_burn_call(rounds);
    if (!next)
      run("tbreak runctl.c:30");
    state.ResumeTiming();
    if (run(next ? "next" : "continue").find("30\t") == std::string::npos)
      state.SkipWithError("did not stop at the next line");
  }
  state.counters["insns/s"] = benchmark::Counter(
      static_cast<double>(rounds * kInstructionsPerRound * state.iterations()),
      benchmark::Counter::kIsRate);
  run("kill");
}

void BM_NextOverCall(benchmark::State &state) { over_burn(state, true); }
void BM_ContinueOverCall(benchmark::State &state) { over_burn(state, false); }
// 7,142,858 rounds of 14 instructions: 100 million.
BENCHMARK(BM_NextOverCall)->Arg(7142858)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_ContinueOverCall)->Arg(7142858)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_NextOverCall)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContinueOverCall)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
