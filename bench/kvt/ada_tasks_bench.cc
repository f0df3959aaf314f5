// "info tasks" over the Ada run time's 1,000 tasks (tests/fixtures/ada-rt/
// tasks-many.elf) stopped on the simulator, the list read anew each time
// as after a stop (aim: under 50 ms).  The packets the same command sends
// through qemu-arm's stub are counted by ada-tasks.sh.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/kvt/bench_shell.h"
#include "kvt/observer.h"

namespace {

void BM_InfoTasks(benchmark::State &state) {
  init_once();
  run("delete");
  run(std::string("file ") + KVT_FIXTURES + "/ada-rt/tasks-many.elf");
  run("target sim");
  run("load");
  run("break pkg__work");
  run("run");
  for (auto _ : state) {
    observer_notify_normal_stop(nullptr, 0);
    if (run("info tasks").size() < 1000 * 40)
      state.SkipWithError("info tasks listed fewer than 1000 tasks");
  }
  run("kill");
}
BENCHMARK(BM_InfoTasks)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
