// Addresses to lines and to minimal symbols over a loaded program: the
// program named by KVT_BENCH_PROG (bench/symtab/run.sh passes the DWARF
// benchmark's 20,000-function program), else the sample fixture.  The
// units answering are expanded before timing, so the figures are those of
// the line tables and the sorted minimal symbols themselves.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench/kvt/bench_shell.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/progspace.h"

namespace {

// Every text symbol's start, a word inside it and its middle, at most
// 100,000 of them, in an order that jumps between units.
const std::vector<CORE_ADDR> &addresses(void) {
  static std::vector<CORE_ADDR> addrs;
  if (!addrs.empty())
    return addrs;
  init_once();
  const char *prog = std::getenv("KVT_BENCH_PROG");
  std::string file = prog != nullptr ? prog : KVT_FIXTURES "/elf/sample-arm4t.elf";
  run("file " + file);
  objfile *o = symfile_objfile;
  if (o == nullptr)
    return addrs;
  minimal_symbol *m;
  ALL_OBJFILE_MSYMBOLS(o, m) {
    if (MSYMBOL_TYPE(m) != mst_text && MSYMBOL_TYPE(m) != mst_file_text)
      continue;
    CORE_ADDR a = SYMBOL_VALUE_ADDRESS(m);
    addrs.push_back(a);
    addrs.push_back(a + 4);
    addrs.push_back(a + (MSYMBOL_SIZE(m) / 2 & ~static_cast<unsigned long>(3)));
  }
  std::vector<CORE_ADDR> mixed;
  for (size_t stride = 0; stride < 7; stride++)
    for (size_t i = stride; i < addrs.size(); i += 7)
      mixed.push_back(addrs[i]);
  if (mixed.size() > 100000)
    mixed.resize(100000);
  addrs = mixed;
  // Expands every unit that answers.
  for (CORE_ADDR a : addrs)
    find_pc_line(a, 0);
  return addrs;
}

void BM_FindPcLine(benchmark::State &state) {
  const std::vector<CORE_ADDR> &addrs = addresses();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(find_pc_line(addrs[i], 0));
    if (++i == addrs.size())
      i = 0;
  }
  state.counters["addresses/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FindPcLine);

void BM_MinimalSymbolByAddress(benchmark::State &state) {
  const std::vector<CORE_ADDR> &addrs = addresses();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(lookup_minimal_symbol_by_pc(addrs[i]));
    if (++i == addrs.size())
      i = 0;
  }
  state.counters["addresses/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MinimalSymbolByAddress);

} // namespace

BENCHMARK_MAIN();
