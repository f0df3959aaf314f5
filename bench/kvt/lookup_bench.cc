// Command lookup through the registry, and a whole setting command, on the
// registry the debugger builds at start-up.
#include <benchmark/benchmark.h>

#include <cstring>

#include "fuzz/kvt/batch_shell.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/exceptions.h"
#include "kvt/top.h"
#include "kvt/ui-file.h"

static void init_once(void) {
  static bool done = false;
  if (done)
    return;
  done = true;
  start_memory_shell();
}

static void BM_LookupNestedSetting(benchmark::State &state) {
  init_once();
  char text[] = "maintenance set internal-error quit";
  for (auto _ : state) {
    char *p = text;
    benchmark::DoNotOptimize(lookup_cmd(&p, cmdlist, "", 0, 1));
  }
}
BENCHMARK(BM_LookupNestedSetting);

static void BM_ShowSetting(benchmark::State &state) {
  init_once();
  for (auto _ : state) {
    char text[] = "show confirm";
    execute_command(text, 0);
    ui_file_rewind(kvt_stdout);
  }
}
BENCHMARK(BM_ShowSetting);

BENCHMARK_MAIN();
