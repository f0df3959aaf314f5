// Opening, recognising and listing the sections of object files: one object
// with many sections (the cost must grow linearly with their count), and a
// thousand small files in a row.  OXL_BENCH_OBJECT names a real object to
// time as well (bench/oxl/run.sh builds one with -ffunction-sections).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "oxl/oxl.h"
#include "tests/unit/oxl/elf_builder.h"

namespace {

std::string write_file(const std::string &path, const std::vector<uint8_t> &bytes) {
  FILE *f = fopen(path.c_str(), "wb");
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  return path;
}

// An object like -ffunction-sections output: per function a code section in
// its own COMDAT group with its group section.
std::vector<uint8_t> many_sections(int functions) {
  test_elf e;
  uint32_t symtab = uint32_t(2 * functions + 1);
  test_section syms;
  syms.name = ".symtab";
  syms.type = 2;
  syms.entsize = 16;
  syms.link = symtab + 1;
  syms.info = uint32_t(functions + 1);
  syms.data.assign(16, 0);
  for (int i = 0; i < functions; i++) {
    test_section g;
    g.name = ".group";
    g.type = 17;
    g.entsize = 4;
    g.link = symtab;
    g.info = uint32_t(i + 1);
    uint32_t member = uint32_t(2 * i + 2);
    g.data = {1, 0, 0, 0, uint8_t(member), uint8_t(member >> 8), uint8_t(member >> 16), 0};
    test_section t;
    t.name = ".text.function_" + std::to_string(i);
    t.flags = 0x206;
    t.data = {0x1e, 0xff, 0x2f, 0xe1};
    e.sections.push_back(g);
    e.sections.push_back(t);
    // The group's signature: a section symbol of its code section.
    uint8_t sym[16] = {0};
    sym[12] = 3;
    sym[14] = uint8_t(member);
    sym[15] = uint8_t(member >> 8);
    syms.data.insert(syms.data.end(), sym, sym + 16);
  }
  test_section str;
  str.name = ".strtab";
  str.type = 3;
  str.data = {0};
  e.sections.push_back(syms);
  e.sections.push_back(str);
  return e.bytes();
}

unsigned long open_and_list(const char *path) {
  oxl *abfd = oxl_openr(path, nullptr);
  if (!abfd) return 0;
  unsigned long total = 0;
  if (oxl_check_format(abfd, oxl_object))
    for (oxl_section *s = abfd->sections; s; s = s->next) total += s->size + s->flags;
  oxl_close(abfd);
  return total;
}

void quiet(const char *, ...) {}

void BM_OpenManySections(benchmark::State &state) {
  oxl_set_error_handler(quiet);
  std::string path = write_file("/tmp/oxl-bench-many.o", many_sections(int(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(open_and_list(path.c_str()));
  state.SetComplexityN(state.range(0));
  state.counters["sections"] = double(2 * state.range(0));
  unlink(path.c_str());
}
BENCHMARK(BM_OpenManySections)->Arg(5000)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_OpenThousandSmallFiles(benchmark::State &state) {
  std::vector<std::string> paths;
  for (int i = 0; i < 1000; i++) {
    test_elf e;
    test_section t;
    t.name = ".text";
    t.flags = 6;
    t.data.assign(64, uint8_t(i));
    e.sections.push_back(t);
    test_section d = t;
    d.name = ".data";
    d.flags = 3;
    e.sections.push_back(d);
    paths.push_back(write_file("/tmp/oxl-bench-small-" + std::to_string(i) + ".o", e.bytes()));
  }
  for (auto _ : state)
    for (const std::string &p : paths) benchmark::DoNotOptimize(open_and_list(p.c_str()));
  for (const std::string &p : paths) unlink(p.c_str());
}
BENCHMARK(BM_OpenThousandSmallFiles)->Unit(benchmark::kMillisecond);

void BM_OpenObjectFile(benchmark::State &state) {
  const char *path = getenv("OXL_BENCH_OBJECT");
  if (!path) {
    state.SkipWithError("OXL_BENCH_OBJECT not set");
    return;
  }
  oxl *abfd = oxl_openr(path, nullptr);
  unsigned int count = 0;
  if (abfd && oxl_check_format(abfd, oxl_object)) count = abfd->section_count;
  if (abfd) oxl_close(abfd);
  for (auto _ : state) benchmark::DoNotOptimize(open_and_list(path));
  state.counters["sections"] = count;
}
BENCHMARK(BM_OpenObjectFile)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
