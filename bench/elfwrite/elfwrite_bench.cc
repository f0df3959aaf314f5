// ELF writing: copying a relocatable object of 40,000 sections and a
// program of 20,000 functions through the copy operations into memory
// (both must stay linear: no quadratic numbering or name lookup), and
// finalising a section-name builder of 1,000,000 names.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "copy.h"
#include "oxl/elf-strtab.h"
#include "oxl/elf.h"

namespace {

std::string temp_name(const char *what) { return "/tmp/elfwrite-bench-" + std::to_string(getpid()) + "-" + what; }

// An input file written by the library itself.
std::string write_input(const char *what, bool program, int count) {
  std::string path = temp_name(what);
  oxl *o = oxl_openw(path.c_str(), "elf32-littlearm");
  oxl_set_format(o, oxl_object);
  oxl_set_file_flags(o, program ? EXECUTABLE | HAS_SYMBOLS | DEMAND_PAGED : HAS_SYMBOLS);
  oxl_set_arch_mach(o, oxl_arch_arm, 0);
  std::vector<std::string> names(static_cast<size_t>(count));
  std::vector<oxl_symbol *> syms;
  std::vector<oxl_section *> secs;
  oxl_section *text = nullptr;
  if (program) {
    text = oxl_make_section_with_flags(o, ".text", SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS | SEC_CODE | SEC_READONLY);
    text->vma = text->lma = 0x8000;
    text->size = oxl_size_type(count) * 8;
    text->alignment_power = 2;
  }
  for (int i = 0; i < count; i++) {
    names[size_t(i)] = (program ? "function_" : ".text.f") + std::to_string(i);
    oxl_section *sec = text;
    if (!program) {
      sec = oxl_make_section_with_flags(o, names[size_t(i)].c_str(), SEC_HAS_CONTENTS | SEC_ALLOC | SEC_LOAD | SEC_CODE);
      sec->size = 8;
      sec->alignment_power = 2;
      secs.push_back(sec);
    }
    oxl_symbol *s = oxl_make_empty_symbol(o);
    s->name = names[size_t(i)].c_str() + (program ? 0 : 6);
    s->section = sec;
    s->value = program ? oxl_vma(i) * 8 : 0;
    s->flags = SYM_GLOBAL | SYM_FUNCTION;
    syms.push_back(s);
  }
  syms.push_back(nullptr);
  oxl_set_symtab(o, syms.data(), unsigned(count));
  std::vector<uint8_t> code(program ? size_t(count) * 8 : 8, 0);
  if (program) oxl_set_section_contents(o, text, code.data(), 0, text->size);
  for (oxl_section *s : secs) oxl_set_section_contents(o, s, code.data(), 0, 8);
  oxl_close(o);
  return path;
}

void copy_once(benchmark::State &state, const std::string &path) {
  for (auto _ : state) {
    oxl *in = oxl_openr(path.c_str(), nullptr);
    oxl_check_format(in, oxl_object);
    oxl *out = oxl_create("copy", in);
    oxl_make_writable(out);
    std::string error;
    if (!copy_file(in, out, copy_options{}, &error) || !oxl_make_readable(out)) state.SkipWithError(error.c_str());
    oxl_close(out);
    oxl_close(in);
  }
}

void BM_CopyObjectOf40000Sections(benchmark::State &state) {
  static const std::string path = write_input("sections", false, 40000);
  copy_once(state, path);
}
BENCHMARK(BM_CopyObjectOf40000Sections)->Unit(benchmark::kMillisecond);

void BM_CopyProgramOf20000Functions(benchmark::State &state) {
  static const std::string path = write_input("functions", true, 20000);
  copy_once(state, path);
}
BENCHMARK(BM_CopyProgramOf20000Functions)->Unit(benchmark::kMillisecond);

void BM_FinalizeMillionNames(benchmark::State &state) {
  std::vector<std::string> names(1000000);
  for (size_t i = 0; i < names.size(); i++) names[i] = "name_" + std::to_string(i * 7919 % 1000003);
  for (auto _ : state) {
    elf_strtab_hash *tab = _oxl_elf_strtab_init();
    for (const std::string &n : names) _oxl_elf_strtab_add(tab, n.c_str(), false);
    _oxl_elf_strtab_finalize(tab);
    benchmark::DoNotOptimize(_oxl_elf_strtab_size(tab));
    _oxl_elf_strtab_free(tab);
  }
}
BENCHMARK(BM_FinalizeMillionNames)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  remove(temp_name("sections").c_str());
  remove(temp_name("functions").c_str());
  return 0;
}
