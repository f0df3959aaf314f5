// Tracepoints at scale on the trace fixture: encoding the actions of 5,000
// tracepoints ("collect $regs, $locals, g_table[a]"; aim: under 100 ms),
// and listing and saving them (aim: under half a second).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/kvt/bench_shell.h"
#include "kvt/breakpoint/breakpoint.h"
#include "kvt/cli/cli-script.h"
#include "kvt/tracepoint/tracepoint.h"

namespace {

// Makes 5,000 tracepoints on first use, then times encoding, listing and saving them. next_line
// feeds these lines to the command reader, with next_action as its position. Both benchmarks call
// make_tracepoints before their timed loops and work on the same tracepoints.
std::vector<std::string> action_lines = {"collect $regs, $locals, g_table[a]"};
size_t next_action;
std::string action_copy;

// Returns null once the lines run out. The text is a writable copy, good only until the next call
// overwrites action_copy.
char *next_line(void) {
  if (next_action >= action_lines.size())
    return nullptr;
  action_copy = action_lines[next_action++];
  return action_copy.data();
}

void make_tracepoints(void) {
  static bool made;
  if (made)
    return;
  made = true;
  init_once();
  run("file " KVT_FIXTURES "/elf/trace-arm4t.elf");
  for (int i = 0; i < 5000; i++) {
    run("trace collect");
    breakpoint *t = get_tracepoint(tracepoint_count);
    // The reader leaves next_action at the end of the list; without this reset, tracepoints after
    // the first would get no actions.
    next_action = 0;
    breakpoint_set_commands(t, read_command_lines_1(next_line, 1, check_tracepoint_command, t));
  }
}

void BM_EncodeActions5000(benchmark::State &state) {
  make_tracepoints();
  std::vector<breakpoint *> all = all_tracepoints();
  std::vector<std::string> hit, stepping;
  for (auto _ : state)
    for (breakpoint *t : all) {
      encode_actions(t, t->loc, &hit, &stepping);
      benchmark::DoNotOptimize(hit);
    }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(all.size()));
}
BENCHMARK(BM_EncodeActions5000)->Unit(benchmark::kMillisecond);

void BM_ListAndSave5000(benchmark::State &state) {
  make_tracepoints();
  for (auto _ : state) {
    run("info tracepoints");
    run("save tracepoints /dev/null");
  }
}
BENCHMARK(BM_ListAndSave5000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
