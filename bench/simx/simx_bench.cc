// Cost of the XScale and iWMMXt hooks on an ARM-state program: the same
// CPU-bound fixture run as a plain ARMv5TE processor, as XScale (what the
// fixtures' machine number selects) and as XScale with iWMMXt.
#include "oxl/oxl.h"
#include "sim/arm/emcor.h"
#include "sim/arm/testing.h"
#include "sim/common/callback.h"
#include "sim/common/sim_iface.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Returns the full length, so the simulated program's output is dropped without looking like a
// short write.
int Discard(host_callback *, const char *, int len) { return len; }

// Each iteration opens, loads and closes its own simulator, but all of that happens with the clock
// stopped. Only sim_resume, the run itself, is timed.
void RunAs(benchmark::State &bs, ARMword properties) {
  // Set up on the first call and shared by the later benchmarks. It is static because sim_open
  // gets its address on each iteration.
  static host_callback cb = [] {
    host_callback c = default_callback;
    c.write_stdout = Discard;
    c.init(&c);
    return c;
  }();
  const std::string path = KVT_FIXTURES "/elf/bench-arm5te-O2.elf";
  uint64_t instructions = 0;
  for (auto _ : bs) {
    bs.PauseTiming();
    Emcor_InterfaceDiscard();
    oxl *f = oxl_openr(path.c_str(), nullptr);
    if (f == nullptr || !oxl_check_format(f, oxl_object)) {
      bs.SkipWithError(("cannot load " + path).c_str());
      if (f != nullptr)
        oxl_close(f);
      return;
    }
    char arg0[] = "bench";
    char *argv[] = {arg0, nullptr};
    SIM_DESC sd = sim_open(SIM_OPEN_STANDALONE, &cb, f, argv);
    sim_load(sd, path.c_str(), f, 0);
    sim_create_inferior(sd, f, argv, nullptr);
    // Done after the load and just before the run, so that these properties are in force and not
    // those the file's machine number selects.
    Emcor_SelectProcessor(Emcor_InterfaceState(), properties);
    bs.ResumeTiming();
    sim_resume(sd, 0, 0);
    bs.PauseTiming();
    // Read before sim_close, while the simulator that did the counting is still open.
    instructions += Emcor_InterfaceState()->num_instrs;
    sim_close(sd, 0);
    oxl_close(f);
    bs.ResumeTiming();
  }
  // kIsRate divides the total over all iterations by the timed part alone, so loading does not
  // lower the rate.
  bs.counters["instructions/s"] = benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
}

void BM_PlainV5TE(benchmark::State &bs) { RunAs(bs, PROP_V5 | PROP_V5E); }
void BM_XScale(benchmark::State &bs) { RunAs(bs, PROP_V5 | PROP_V5E | PROP_XSCALE | PROP_V6); }
void BM_XScaleWithoutV6(benchmark::State &bs) { RunAs(bs, PROP_V5 | PROP_V5E | PROP_XSCALE); }
// Has no PROP_V6, so the cost of iWMMXt is the difference from BM_XScaleWithoutV6, not from
// BM_XScale.
void BM_XScaleIwmmxt(benchmark::State &bs) { RunAs(bs, PROP_V5 | PROP_V5E | PROP_XSCALE | PROP_IWMMXT); }

} // namespace

BENCHMARK(BM_PlainV5TE)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XScale)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XScaleWithoutV6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XScaleIwmmxt)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
