// Memory reads through the target stack: 4-byte reads answered by the
// executable-file layer from a fixture's sections, and by a process layer
// over a host buffer, uncached and from the data cache; and 4 KiB cached
// reads, whose hits are still counted per byte.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "fuzz/kvt/batch_shell.h"
#include "kvt/target/dcache.h"
#include "kvt/target/exec.h"
#include "kvt/target/inferior.h"
#include "kvt/target/target.h"
#include "kvt/target/thread.h"
#include "kvt/top.h"
#include "kvt/ui-file.h"

namespace {

// Times target_read_memory against two sources: the sections of an executable, and process_ops, a
// process-stratum layer that copies to and from this buffer. init_once fills in the layer and
// records an inferior and a thread, but does not push the layer. Each benchmark empties the target
// stack first and then adds the one source it measures.
std::vector<kvt_byte> process_memory(0x10000);
target_ops process_ops;

// Clips a transfer at the end of the buffer and returns the count moved: 4 bytes at 0xfffe move 2,
// and a further request at 0x10000 gets -1. A null readbuf means a write, so writebuf must then be
// set.
LONGEST process_xfer(target_ops *, enum target_object object, const char *, kvt_byte *readbuf,
                     const kvt_byte *writebuf, ULONGEST offset, LONGEST len) {
  if (object != TARGET_OBJECT_MEMORY || offset >= process_memory.size())
    return -1;
  LONGEST n = std::min<LONGEST>(len, static_cast<LONGEST>(process_memory.size() - offset));
  if (readbuf != nullptr)
    memcpy(readbuf, process_memory.data() + offset, static_cast<size_t>(n));
  else
    memcpy(process_memory.data() + offset, writebuf, static_cast<size_t>(n));
  return n;
}

int yes(target_ops *) { return 1; }

void init_once(void) {
  static bool done = false;
  if (done)
    return;
  done = true;
  start_memory_shell();
  process_ops.to_shortname = "bench";
  process_ops.to_longname = "bench";
  process_ops.to_stratum = process_stratum;
  process_ops.to_xfer_partial = process_xfer;
  process_ops.to_has_all_memory = yes;
  process_ops.to_has_memory = yes;
  process_ops.to_has_stack = return_zero_ops;
  process_ops.to_has_registers = return_zero_ops;
  process_ops.to_has_execution = return_zero_ops;
  process_ops.to_magic = OPS_MAGIC;
  inferior_appeared(current_inferior(), 7);
  add_thread_silent(ptid_build(7, 1, 0));
  switch_to_thread(ptid_build(7, 1, 0));
}

void run(const char *command) {
  // execute_command takes a writable line, so it is given a copy and not the string literal.
  char *copy = xstrdup(command);
  execute_command(copy, 0);
  xfree(copy);
}

void BM_ExecLayerRead4(benchmark::State &state) {
  init_once();
  pop_all_targets(0);
  char path[] = KVT_FIXTURES "/elf/hello-arm4t.elf";
  exec_file_attach(path, 0);
  kvt_byte buf[4];
  CORE_ADDR addr = 0x8000;
  for (auto _ : state) {
    if (target_read_memory(addr, buf, 4) != 0)
      state.SkipWithError("read failed");
    // Steps through the words from 0x8000 to 0x8b5c, 728 of them, then starts over, so reads stay
    // below 0x8b60.
    addr = addr + 4 < 0x8b60 ? addr + 4 : 0x8000;
    benchmark::DoNotOptimize(buf);
  }
  state.SetItemsProcessed(state.iterations());
  exec_file_attach(nullptr, 0);
}
BENCHMARK(BM_ExecLayerRead4);

void BM_ProcessLayerRead4Uncached(benchmark::State &state) {
  init_once();
  pop_all_targets(0);
  push_target(&process_ops);
  kvt_byte buf[4];
  CORE_ADDR addr = 0;
  for (auto _ : state) {
    if (target_read_memory(addr, buf, 4) != 0)
      state.SkipWithError("read failed");
    // The mask keeps the address aligned and inside the 64 KiB buffer: 0xfffc + 4 is 0x10000,
    // which wraps to 0.
    addr = (addr + 4) & 0xfffc;
    benchmark::DoNotOptimize(buf);
  }
  state.SetItemsProcessed(state.iterations());
  pop_all_targets(0);
}
BENCHMARK(BM_ProcessLayerRead4Uncached);

// Both lengths stay in the first 4 KiB. With 4 the address runs 0, 4, up to 0xffc and back to 0;
// with 4096 it stays at 0, as 0x1000 & 0xfff is 0.
void cached_reads(benchmark::State &state, int len) {
  init_once();
  pop_all_targets(0);
  push_target(&process_ops);
  // The region spans the whole of process_memory and turns caching on for it; "mem auto" below
  // takes this setting back after the loop.
  run("mem 0 0x10000 cache");
  std::vector<kvt_byte> buf(static_cast<size_t>(len));
  CORE_ADDR addr = 0;
  for (auto _ : state) {
    if (target_read_memory(addr, buf.data(), len) != 0)
      state.SkipWithError("read failed");
    // Within the first 64 lines: every read after the first pass hits.
    addr = (addr + static_cast<CORE_ADDR>(len)) & 0xfff;
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * len);
  run("mem auto");
  pop_all_targets(0);
}

void BM_ProcessLayerRead4Cached(benchmark::State &state) { cached_reads(state, 4); }
BENCHMARK(BM_ProcessLayerRead4Cached);

void BM_ProcessLayerRead4KCached(benchmark::State &state) { cached_reads(state, 4096); }
BENCHMARK(BM_ProcessLayerRead4KCached);

} // namespace

BENCHMARK_MAIN();
