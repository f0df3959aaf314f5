// A software watchpoint on the simulator: "watch done" over the fixture
// loop's passes (16 instructions each), every instruction single-stepped
// and the value checked (aim: 20,000 stepped instructions per second); and
// a call of the program's function, "print factorial(5)" (aim: under 5 ms).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/kvt/bench_shell.h"

namespace {

// The loop of loop.c at -O0: test, body and increment.
constexpr int kInstructionsPerPass = 16;

void start_program(const char *name) {
  run(std::string("file ") + KVT_FIXTURES + "/" + name);
  run("target sim");
  run("load");
  run("break main");
  run("run");
}

void BM_SoftwareWatchOverLoop(benchmark::State &state) {
  init_once();
  const int passes = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    run("delete");
    start_program("events/loop-arm4t.elf");
    run("set var passes = " + std::to_string(passes));
    run("watch done");
    state.ResumeTiming();
    if (run("continue").find("New value = 1") == std::string::npos)
      state.SkipWithError("the watchpoint did not trigger");
  }
  state.counters["insns/s"] = benchmark::Counter(
      static_cast<double>(passes) * kInstructionsPerPass * state.iterations(),
      benchmark::Counter::kIsRate);
  run("delete");
  run("kill");
}
BENCHMARK(BM_SoftwareWatchOverLoop)->Arg(50000)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SoftwareWatchOverLoop)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_CallFactorial(benchmark::State &state) {
  init_once();
  run("delete");
  start_program("elf/sample-arm4t.elf");
  if (run("print factorial(5)").find(" = 120") == std::string::npos)
    state.SkipWithError("the call did not answer 120");
  for (auto _ : state)
    run("print factorial(5)");
  run("kill");
}
BENCHMARK(BM_CallFactorial)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
