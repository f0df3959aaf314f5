// The ARM-or-Thumb question and the disassembler on a large program: the
// question over 1,000,000 code addresses (aim: under 100 ns each) and
// "disassemble" of the whole text to a stream that discards it (aim: at
// least 5 MB/s of code).  The program is KVT_ARM_BENCH_PROG when set
// (run.sh builds the 20,000-function program of bench/dwarf), else a
// fixture.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/kvt/bench_shell.h"
#include "kvt/arm/arm-tdep.h"
#include "kvt/arm/disasm.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/target/progspace.h"
#include "oxl/oxl.h"

namespace {

struct program {
  kvtarch *arch = nullptr;
  CORE_ADDR low = 0, high = 0;
  std::vector<CORE_ADDR> addrs;
};

program &loaded(void) {
  static program p;
  if (p.arch != nullptr)
    return p;
  init_once();
  const char *env = getenv("KVT_ARM_BENCH_PROG");
  std::string file = env != nullptr ? env : KVT_FIXTURES "/elf/bench-thumb4t-O2.elf";
  run("file " + file);
  oxl_section *text = symfile_objfile != nullptr
                          ? oxl_get_section_by_name(symfile_objfile->obfd, ".text")
                          : nullptr;
  if (text == nullptr || text->size == 0) {
    fprintf(stderr, "%s: no program text\n", file.c_str());
    exit(1);
  }
  p.arch = symfile_objfile->arch;
  p.low = text->vma;
  p.high = text->vma + text->size;
  // Halfword-aligned addresses all over the text, in no useful order.
  std::mt19937 rng(1);
  for (int i = 0; i < 1000000; i++)
    p.addrs.push_back((p.low + rng() % (p.high - p.low)) & ~CORE_ADDR(1));
  return p;
}

void BM_PcIsThumb(benchmark::State &state) {
  program &p = loaded();
  for (auto _ : state) {
    long thumb = 0;
    for (CORE_ADDR a : p.addrs)
      thumb += arm_pc_is_thumb(p.arch, a);
    benchmark::DoNotOptimize(thumb);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(p.addrs.size()));
}
BENCHMARK(BM_PcIsThumb)->Unit(benchmark::kMillisecond);

void BM_DisassembleText(benchmark::State &state) {
  program &p = loaded();
  // Kept: the output builder has no destructor.
  static ui_out *out = cli_out_new(ui_file_new());
  for (auto _ : state)
    kvt_catch(out, mask_all, [&] { kvt_disassembly(p.arch, out, nullptr, 0, -1, p.low, p.high); });
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(p.high - p.low));
}
BENCHMARK(BM_DisassembleText)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
