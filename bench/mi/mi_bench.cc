// The machine interface on the simulator:
// - -var-update --all-values * after each -exec-next over the variable-object
//   fixture's 1000 array elements and 100 structures with their children
//   listed (2,100 objects; aim: under 2 ms an update, and ten times the
//   objects at most ten times the time of 210);
// - -stack-list-frames of a recursion 1000 calls deep (aim: under 50 ms);
// - -data-read-memory-bytes of 1 MiB (aim: under 50 ms);
// - -data-disassemble of a whole text (aim: 10 MB/s or more).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "fuzz/mi/mi_shell.h"

namespace {

// Runs one command line; returns the records it wrote.
std::string mi(const std::string &line) {
  mi_fuzz_start("mi/varobj-arm4t.elf");
  mi_execute_command(line.c_str(), 0);
  return mi_fuzz_take(raw_stdout);
}

// The program on the simulator, stopped at LOCATION.
void start_program(const char *elf, const char *location) {
  mi("-break-delete");
  mi(std::string("-file-exec-and-symbols ") + KVT_FIXTURES + "/" + elf);
  mi("-target-select sim");
  mi("-target-download");
  mi(std::string("-break-insert ") + location);
  mi("-exec-run");
}

// SCALE tenths of the 2,100 objects: 100 * SCALE array elements as roots,
// and 10 * SCALE structures with their fields and the characters of their
// tags listed.
int make_objects(int scale) {
  int made = 0;
  for (int i = 0; i < 100 * scale; i++, made++)
    mi("-var-create v" + std::to_string(i) + " * vals[" + std::to_string(i) + "]");
  for (int i = 0; i < 10 * scale; i++) {
    std::string name = "r" + std::to_string(i);
    mi("-var-create " + name + " * recs[" + std::to_string(i) + "]");
    mi("-var-list-children " + name);
    mi("-var-list-children " + name + ".tag");
    made += 1 + 4 + 6;
  }
  return made;
}

void delete_objects(int scale) {
  for (int i = 0; i < 100 * scale; i++)
    mi("-var-delete v" + std::to_string(i));
  for (int i = 0; i < 10 * scale; i++)
    mi("-var-delete r" + std::to_string(i));
}

void BM_VarUpdateAfterNext(benchmark::State &state) {
  const int scale = static_cast<int>(state.range(0));
  start_program("mi/varobj-arm4t.elf", "mi/varobj.c:31");
  // Each next goes to the following line, also round the loop.
  mi("-break-delete");
  const int objects = make_objects(scale);
  for (auto _ : state) {
    state.PauseTiming();
    std::string next = mi("-exec-next");
    state.ResumeTiming();
    std::string update = mi("-var-update --all-values *");
    if (next.find("reason=\"end-stepping-range\"") == std::string::npos || update.find("^done,changelist=") == std::string::npos) {
      state.SkipWithError((next + update).c_str());
      break;
    }
  }
  state.counters["objects"] = objects;
  delete_objects(scale);
  mi("kill");
}
BENCHMARK(BM_VarUpdateAfterNext)->Arg(1)->Arg(10)->Iterations(100)->Unit(benchmark::kMillisecond);

void BM_StackListFrames(benchmark::State &state) {
  start_program("mi/deep-arm4t.elf", "bottom");
  // As after a stop: the frames are unwound afresh each time.
  for (auto _ : state) {
    state.PauseTiming();
    mi("flushregs");
    state.ResumeTiming();
    std::string out = mi("-stack-list-frames");
    // bottom, 1001 calls of down, main.
    if (out.find("level=\"1002\",addr=") == std::string::npos)
      state.SkipWithError("the recursion is not 1003 frames deep");
  }
  mi("kill");
}
BENCHMARK(BM_StackListFrames)->Unit(benchmark::kMillisecond);

void BM_ReadMemoryBytes(benchmark::State &state) {
  start_program("mi/varobj-arm4t.elf", "main");
  const long bytes = state.range(0);
  const std::string command = "-data-read-memory-bytes 0x8000 " + std::to_string(bytes);
  for (auto _ : state) {
    std::string out = mi(command);
    if (out.size() < static_cast<size_t>(2 * bytes))
      state.SkipWithError("-data-read-memory-bytes read less");
  }
  state.SetBytesProcessed(bytes * state.iterations());
  mi("kill");
}
BENCHMARK(BM_ReadMemoryBytes)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_DisassembleText(benchmark::State &state) {
  mi(std::string("-file-exec-and-symbols ") + KVT_FIXTURES + "/road/plant-arm4t.elf");
  // The text's bounds, from the file's sections.
  std::string files = mi("-interpreter-exec console \"info files\"");
  size_t at = files.find(" is .text\\n");
  size_t line = files.rfind("0x", files.rfind("0x", at) - 1);
  unsigned long start = 0, end = 0;
  if (at == std::string::npos || line == std::string::npos ||
      sscanf(files.c_str() + line, "0x%lx - 0x%lx", &start, &end) != 2 || end <= start) {
    state.SkipWithError("no .text section");
    return;
  }
  char command[80];
  snprintf(command, sizeof command, "-data-disassemble -s 0x%lx -e 0x%lx -- 0", start, end);
  for (auto _ : state) {
    std::string out = mi(command);
    if (out.find("^done,asm_insns=[") == std::string::npos)
      state.SkipWithError("-data-disassemble failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(end - start) * state.iterations());
}
BENCHMARK(BM_DisassembleText)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
