// Simulated instructions per second on the CPU-bound fixture program
// (CRC-32, a sieve, a matrix multiply and a string loop) and on the
// interpreter-like one (a compiler and a stack machine), ARM and Thumb.
#include "oxl/oxl.h"
#include "sim/arm/emcor.h"
#include "sim/arm/testing.h"
#include "sim/common/callback.h"
#include "sim/common/sim_iface.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

int Discard(host_callback *, const char *, int len) { return len; }

void RunProgram(benchmark::State &bs, const char *name) {
  static host_callback cb = [] {
    host_callback c = default_callback;
    c.write_stdout = Discard;
    c.init(&c);
    return c;
  }();
  const std::string path = std::string(KVT_FIXTURES "/elf/") + name;
  uint64_t instructions = 0;
  for (auto _ : bs) {
    bs.PauseTiming();
    Emcor_InterfaceDiscard();
    oxl *f = oxl_openr(path.c_str(), nullptr);
    if (f == nullptr || !oxl_check_format(f, oxl_object)) {
      bs.SkipWithError(("cannot load " + path + ": " + oxl_errmsg(oxl_get_error())).c_str());
      if (f != nullptr)
        oxl_close(f);
      return;
    }
    char arg0[] = "bench";
    char *argv[] = {arg0, nullptr};
    SIM_DESC sd = sim_open(SIM_OPEN_STANDALONE, &cb, f, argv);
    sim_load(sd, path.c_str(), f, 0);
    sim_create_inferior(sd, f, argv, nullptr);
    bs.ResumeTiming();
    sim_resume(sd, 0, 0);
    bs.PauseTiming();
    instructions += Emcor_InterfaceState()->num_instrs;
    sim_close(sd, 0);
    oxl_close(f);
    bs.ResumeTiming();
  }
  // The rate is simulated instructions per second of simulation time; the
  // count per run is fixed by the program and shows what a run measured.
  bs.counters["instructions/s"] = benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
  bs.counters["instructions/run"] =
      benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kAvgIterations);
}

void BM_BenchArm(benchmark::State &bs) { RunProgram(bs, "bench-arm4t-O2.elf"); }
void BM_BenchArm5te(benchmark::State &bs) { RunProgram(bs, "bench-arm5te-O2.elf"); }
void BM_BenchThumb(benchmark::State &bs) { RunProgram(bs, "bench-thumb4t-O2.elf"); }
void BM_InterpArm(benchmark::State &bs) { RunProgram(bs, "interp-arm4t-O2.elf"); }
void BM_InterpThumb(benchmark::State &bs) { RunProgram(bs, "interp-thumb4t-O2.elf"); }

BENCHMARK(BM_BenchArm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BenchArm5te)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BenchThumb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InterpArm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InterpThumb)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
