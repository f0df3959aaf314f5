// Call-frame information and locations at scale, on the program named by
// KVT_CFI_BENCH_PROG (run.sh builds one of 20,000 functions; without it the
// -O2 frames test program stands in): building the FDE table, looking up
// random code addresses, computing CFA rows, and evaluating DW_OP_fbreg
// over a DW_OP_breg13 frame base.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "../../fuzz/kvt/batch_shell.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/dwarf/dwarf2-frame.h"
#include "kvt/dwarf/dwarf2expr.h"
#include "kvt/dwarf/dwarf2loc.h"
#include "kvt/target/progspace.h"
#include "oxl/oxl.h"

objfile *allocate_objfile(oxl *abfd, int flags);

namespace {

const char *program() {
  const char *p = getenv("KVT_CFI_BENCH_PROG");
  return p != nullptr ? p : KVT_FIXTURES "/elf/frames-arm4t-O2.elf";
}

struct loaded_program {
  oxl *abfd = nullptr;
  objfile *objf = nullptr;
  std::vector<kvt_byte> debug_frame;
  std::vector<CORE_ADDR> starts, ends;
};

loaded_program &prog() {
  static loaded_program p;
  if (p.objf != nullptr)
    return p;
  start_batch_shell();
  p.abfd = oxl_openr(xstrdup(program()), nullptr);
  if (p.abfd == nullptr || !oxl_check_format(p.abfd, oxl_object)) {
    fprintf(stderr, "cannot read %s\n", program());
    exit(1);
  }
  p.objf = allocate_objfile(p.abfd, 0);
  oxl_section *s = oxl_get_section_by_name(p.abfd, ".debug_frame");
  if (s != nullptr) {
    p.debug_frame.resize(s->size);
    oxl_get_section_contents(p.abfd, s, p.debug_frame.data(), 0, s->size);
  }
  dwarf2_build_frame_info(p.objf);
  int n = dwarf2_frame_fde_count(p.objf);
  for (int i = 0; i < n; i++) {
    CORE_ADDR start, range;
    int eh;
    dwarf2_frame_fde_range(p.objf, i, &start, &range, &eh);
    p.starts.push_back(start);
    p.ends.push_back(start + range);
  }
  return p;
}

void BM_BuildFdeTable(benchmark::State &state) {
  loaded_program &p = prog();
  dwarf2_frame_sections sections{};
  sections.debug_frame = p.debug_frame.data();
  sections.debug_frame_size = p.debug_frame.size();
  for (auto _ : state)
    dwarf2_frame_read_sections(p.objf, sections);
  state.counters["fdes"] = static_cast<double>(dwarf2_frame_fde_count(p.objf));
}
BENCHMARK(BM_BuildFdeTable)->Unit(benchmark::kMillisecond);

void BM_FindFde(benchmark::State &state) {
  loaded_program &p = prog();
  std::mt19937 rng(16);
  std::vector<CORE_ADDR> pcs(1 << 16);
  for (CORE_ADDR &pc : pcs) {
    size_t i = rng() % p.starts.size();
    pc = p.starts[i] + rng() % (p.ends[i] - p.starts[i]);
  }
  size_t k = 0, found = 0;
  for (auto _ : state) {
    CORE_ADDR pc = pcs[k++ & (pcs.size() - 1)];
    found += dwarf2_frame_find_fde(&pc, nullptr) != nullptr;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FindFde);

void BM_CfaRow(benchmark::State &state) {
  loaded_program &p = prog();
  std::mt19937 rng(35);
  std::vector<std::pair<int, CORE_ADDR>> rows(1 << 12);
  for (auto &r : rows) {
    r.first = static_cast<int>(rng() % p.starts.size());
    r.second = p.starts[r.first] + rng() % (p.ends[r.first] - p.starts[r.first]);
  }
  size_t k = 0;
  for (auto _ : state) {
    auto &r = rows[k++ & (rows.size() - 1)];
    benchmark::DoNotOptimize(dwarf2_frame_row_columns(p.objf, r.first, r.second));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CfaRow);

const kvt_byte frame_base[] = {DW_OP_breg13, 8};
CORE_ADDR bench_read_reg(void *, int regnum) { return 0x10000 + 4 * regnum; }
void bench_frame_base(void *, const kvt_byte **start, size_t *len) {
  *start = frame_base;
  *len = sizeof frame_base;
}

void BM_FbregOverBreg13(benchmark::State &state) {
  prog();
  static const kvt_byte expr[] = {DW_OP_fbreg, 0x70}; // -16
  CORE_ADDR sum = 0;
  for (auto _ : state) {
    dwarf_expr_context *ctx = new_dwarf_expr_context();
    ctx->addr_size = 4;
    ctx->read_reg = bench_read_reg;
    ctx->get_frame_base_block = bench_frame_base;
    dwarf_expr_eval(ctx, expr, sizeof expr);
    sum += dwarf_expr_fetch_address(ctx, 0);
    free_dwarf_expr_context(ctx);
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FbregOverBreg13);

} // namespace

BENCHMARK_MAIN();
