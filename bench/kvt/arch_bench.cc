// Architecture accessors at debug level 0 (a value, an operation and a
// predicate: each should stay under about 2 ns), and the life of a live
// register cache as every resume and step sees it: made, filled with the
// 26 ARM registers, dropped (aim: under 1 us, one allocation).
#include <benchmark/benchmark.h>

#include "fuzz/kvt/batch_shell.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/arch/regcache.h"
#include "kvt/target/ptid.h"
#include "kvt/target/target.h"
#include "kvt/top.h"
#include "kvt/ui-file.h"

namespace {

address_space *one_space(target_ops *, ptid_t) {
  static char space;
  return reinterpret_cast<address_space *>(&space);
}

target_ops registers_layer;

kvtarch *start(void) {
  static bool done;
  if (!done) {
    done = true;
    start_memory_shell();
    registers_layer.to_shortname = registers_layer.to_longname = "bench";
    registers_layer.to_stratum = process_stratum;
    registers_layer.to_thread_address_space = one_space;
    registers_layer.to_magic = OPS_MAGIC;
    push_target(&registers_layer);
  }
  return target_kvtarch;
}

void BM_ValueAccessor(benchmark::State &state) {
  kvtarch *arch = start();
  for (auto _ : state) {
    benchmark::DoNotOptimize(arch);
    benchmark::DoNotOptimize(kvtarch_num_regs(arch));
  }
}
BENCHMARK(BM_ValueAccessor);

void BM_OperationAccessor(benchmark::State &state) {
  kvtarch *arch = start();
  CORE_ADDR pc = 0x8001;
  for (auto _ : state) {
    benchmark::DoNotOptimize(arch);
    benchmark::DoNotOptimize(kvtarch_addr_bits_remove(arch, pc));
  }
}
BENCHMARK(BM_OperationAccessor);

void BM_Predicate(benchmark::State &state) {
  kvtarch *arch = start();
  for (auto _ : state) {
    benchmark::DoNotOptimize(arch);
    benchmark::DoNotOptimize(kvtarch_register_type_p(arch));
  }
}
BENCHMARK(BM_Predicate);

void BM_LiveCacheMadeFilledDropped(benchmark::State &state) {
  kvtarch *arch = start();
  ptid_t thread = {42, 42, 0};
  unsigned char word[4] = {1, 2, 3, 4};
  unsigned char wide[12] = {};
  int num_regs = kvtarch_num_regs(arch);
  for (auto _ : state) {
    regcache *cache = get_thread_arch_regcache(thread, arch);
    for (int n = 0; n < num_regs; n++)
      regcache_raw_supply(cache, n, register_size(arch, n) == 4 ? word : wide);
    registers_changed_ptid(thread);
  }
}
BENCHMARK(BM_LiveCacheMadeFilledDropped);

} // namespace

BENCHMARK_MAIN();
