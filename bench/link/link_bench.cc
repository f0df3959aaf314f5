// Link support: relocating every debug section of a relocatable object
// through the one-file link (OXL_BENCH_OBJECT names a large one; run.sh
// builds a 2 MB object), and adding the symbols of a thousand objects and
// of one object of 20,000 functions to a link table (both must grow
// linearly), and the ELF final link of that object into a program, with
// and without garbage collection, ".debug_str" merged.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "oxl/elf-syms.h"
#include "oxl/elf.h"
#include "oxl/elflink.h"
#include "oxl/linker.h"
#include "oxl/merge.h"
#include "oxl/oxl.h"
#include "oxl/relocate.h"
#include "tests/unit/oxl/elf_builder.h"
#include "tests/unit/oxl/link_testvec.h"

namespace {

// Returns PATH so that a caller can write a file and store its name in one expression; a file
// already there is overwritten.
std::string write_file(const std::string &path, const std::vector<uint8_t> &bytes) {
  FILE *f = fopen(path.c_str(), "wb");
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  return path;
}

// An object defining FUNCTIONS global functions in .text and referring to
// as many others.
std::vector<uint8_t> object_with_globals(int functions, int seed) {
  test_elf e;
  test_section text;
  text.name = ".text";
  // SHF_ALLOC (2) plus SHF_EXECINSTR (4). The text is four zero bytes per function, never run,
  // only room for the symbols to point into.
  text.flags = 6;
  text.data.assign(size_t(4 * functions), 0);
  test_section syms;
  syms.name = ".symtab";
  syms.type = 2;
  syms.entsize = 16;
  // Sections are numbered from 1 in the order of e.sections below, so ".strtab" is 3 and ".text"
  // is 1. Reordering that list means changing this link and the section index in each symbol.
  syms.link = 3;
  // Index of the first symbol that is not local: only the null symbol, entry 0, comes before the
  // globals.
  syms.info = 1;
  test_section strs;
  strs.name = ".strtab";
  strs.type = 3;
  strs.data.assign(1, 0);
  syms.data.assign(16, 0);
  // The first half of the symbols are definitions, the second half references. The seed is part of
  // each name, and no "ref_" name is ever defined, so every object brings 2 * FUNCTIONS new names:
  // 40 for an object of 20 functions.
  for (int i = 0; i < 2 * functions; i++) {
    std::string name = (i < functions ? "def_" : "ref_") + std::to_string(seed) + "_" + std::to_string(i);
    // Taken before the name is appended, so it is the offset where the name will start; the first
    // is 1, after the empty string at 0.
    uint32_t off = uint32_t(strs.data.size());
    strs.data.insert(strs.data.end(), name.begin(), name.end());
    strs.data.push_back(0);
    uint8_t sym[16] = {};
    for (int k = 0; k < 4; k++) sym[k] = uint8_t(off >> (8 * k));
    // Definition i sits at 4 * i, the start of its own four bytes: i = 3 gives 12.
    uint32_t value = uint32_t(4 * (i % functions));
    for (int k = 0; k < 4; k++) sym[4 + k] = uint8_t(value >> (8 * k));
    // Binding in the high half, type in the low: 0x12 is a global function, 0x10 a global without
    // a type.
    sym[12] = uint8_t((1 << 4) | (i < functions ? 2 : 0));
    // The section index: 1 for ".text", 0 for undefined.
    sym[14] = uint8_t(i < functions ? 1 : 0);
    syms.data.insert(syms.data.end(), sym, sym + 16);
  }
  e.sections = {text, syms, strs};
  return e.bytes();
}

// These callbacks accept whatever they are told and record nothing, so reporting adds next to
// nothing to the times.
bool ok_member(oxl_link_info *, oxl *, const char *, oxl **) { return true; }
bool ok_multiple(oxl_link_info *, const char *, oxl *, oxl_section *, oxl_vma, oxl *, oxl_section *, oxl_vma) {
  return true;
}
bool ok_conflict(oxl_link_info *, const char *, oxl *, oxl_link_hash_type, oxl_vma, oxl *, oxl_link_hash_type,
                 oxl_vma) {
  return true;
}

void AddObjects(benchmark::State &state) {
  const int files = int(state.range(0));
  std::vector<std::string> paths;
  for (int i = 0; i < files; i++)
    paths.push_back(write_file("/tmp/link-bench-" + std::to_string(getpid()) + "-" + std::to_string(i) + ".o",
                               object_with_globals(20, i)));
  oxl_link_callbacks cb{};
  cb.add_archive_member = ok_member;
  cb.multiple_definition = ok_multiple;
  cb.common_conflict = ok_conflict;
  // Opening, recognising and closing the files are timed along with the symbol table work; only
  // writing the files is left out.
  for (auto _ : state) {
    std::vector<oxl *> opened;
    for (const std::string &p : paths) {
      oxl *f = oxl_openr(p.c_str(), nullptr);
      oxl_check_format(f, oxl_object);
      opened.push_back(f);
    }
    oxl_link_info info{};
    info.callbacks = &cb;
    // Nothing is written here: the first input merely stands in as the output that the table is
    // created for, so there must be at least one file.
    info.output_oxl = opened[0];
    info.hash = _oxl_generic_link_hash_table_create(opened[0]);
    for (oxl *f : opened) oxl_link_add_symbols(f, &info);
    // The table was created on opened[0], so it goes while that object is still open.
    _oxl_generic_link_hash_table_free(info.hash);
    for (oxl *f : opened) oxl_close(f);
  }
  for (const std::string &p : paths) unlink(p.c_str());
  state.SetComplexityN(files);
}
BENCHMARK(AddObjects)->Arg(250)->Arg(1000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void AddOneLargeObject(benchmark::State &state) {
  const char *env = getenv("OXL_BENCH_OBJECT");
  std::string path = env ? env : write_file("/tmp/link-bench-large-" + std::to_string(getpid()) + ".o",
                                            object_with_globals(20000, 0));
  oxl_link_callbacks cb{};
  cb.multiple_definition = ok_multiple;
  cb.common_conflict = ok_conflict;
  for (auto _ : state) {
    oxl *f = oxl_openr(path.c_str(), nullptr);
    oxl_check_format(f, oxl_object);
    oxl_link_info info{};
    info.callbacks = &cb;
    info.output_oxl = f;
    info.hash = _oxl_generic_link_hash_table_create(f);
    oxl_link_add_symbols(f, &info);
    _oxl_generic_link_hash_table_free(info.hash);
    oxl_close(f);
  }
  // Only the generated file is removed; one named by the environment belongs to the user.
  if (!env) unlink(path.c_str());
}
BENCHMARK(AddOneLargeObject)->Unit(benchmark::kMillisecond);

// Every debug section of the object relocated, as the debugger reads them.
void RelocateDebugSections(benchmark::State &state) {
  const char *env = getenv("OXL_BENCH_OBJECT");
  std::string path = env ? env : "tests/fixtures/elf/cxx-arm4t.o";
  oxl *f = oxl_openr(path.c_str(), nullptr);
  if (!f || !oxl_check_format(f, oxl_object)) {
    state.SkipWithError("no object to relocate");
    return;
  }
  long storage = oxl_get_symtab_upper_bound(f);
  // The bound is in bytes, so it is divided into pointers, with one to spare: 400 bytes and 8-byte
  // pointers give 51 entries. A bound of zero or an error still gives a usable, non-empty array.
  std::vector<oxl_symbol *> syms(size_t(storage > 0 ? storage : 8) / sizeof(oxl_symbol *) + 1);
  oxl_canonicalize_symtab(f, syms.data());
  size_t bytes = 0;
  for (auto _ : state) {
    for (oxl_section *s = f->sections; s; s = s->next) {
      if (!(s->flags & SEC_DEBUGGING) || !(s->flags & SEC_RELOC)) continue;
      // With no buffer passed in, the contents come back in an allocated one, which the loop must
      // free for each section.
      uint8_t *p = oxl_simple_get_relocated_section_contents(f, s, nullptr, syms.data());
      bytes += s->size;
      free(p);
    }
  }
  // The sum already runs over all iterations, so it is not multiplied by their number.
  state.SetBytesProcessed(int64_t(bytes));
  oxl_close(f);
}
BENCHMARK(RelocateDebugSections)->Unit(benchmark::kMillisecond);

// An object whose one mergeable string section holds COUNT strings, half
// of them shared with every other such object.
std::vector<uint8_t> object_with_strings(int count, int seed) {
  test_elf e;
  test_section str;
  str.name = ".rodata.str1.1";
  str.flags = 0x32;  // allocated, mergeable, strings
  str.entsize = 1;
  for (int i = 0; i < count; i++) {
    // For seed 7 the strings run "own string 7 0", "shared string 1", "own string 7 2", "shared
    // string 3": the odd ones are the same in every object.
    std::string text = (i % 2 ? "shared string " : "own string " + std::to_string(seed) + " ") + std::to_string(i);
    str.data.insert(str.data.end(), text.begin(), text.end());
    str.data.push_back(0);
  }
  e.sections = {str};
  return e.bytes();
}

void MergeStrings(benchmark::State &state) {
  // An argument of 100000 gives 1000 strings per input. Of these, 500 are shared, so 100 * 500 +
  // 500 = 50,500 distinct strings are left to keep.
  const int inputs = 100, per = int(state.range(0)) / 100;
  std::vector<std::string> paths;
  for (int i = 0; i < inputs; i++)
    paths.push_back(write_file("/tmp/link-bench-str-" + std::to_string(getpid()) + "-" + std::to_string(i) + ".o",
                               object_with_strings(per, i)));
  for (auto _ : state) {
    std::vector<oxl *> opened;
    // One pool pointer is handed to every add, which is what lets strings of different inputs
    // meet. The secinfo vector has its full size from the start, so the addresses of its elements
    // stay valid.
    void *pools = nullptr;
    std::vector<void *> secinfo(paths.size());
    for (size_t i = 0; i < paths.size(); i++) {
      oxl *f = oxl_openr(paths[i].c_str(), nullptr);
      oxl_check_format(f, oxl_object);
      opened.push_back(f);
      oxl_section *s = oxl_get_section_by_name(f, ".rodata.str1.1");
      if (s) _oxl_add_merge_section(f, &pools, s, &secinfo[i]);
    }
    // Merging waits until every input is added, since a string may recur in the last one.
    _oxl_merge_sections(opened[0], nullptr, pools, nullptr);
    _oxl_merge_free(pools);
    for (oxl *f : opened) oxl_close(f);
  }
  for (const std::string &p : paths) unlink(p.c_str());
  state.SetComplexityN(state.range(0));
}
BENCHMARK(MergeStrings)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

} // namespace


// The generated object refers to 20,000 names that nothing defines; answering true lets the link
// carry on.
bool ok_undefined(oxl_link_info *, const char *, oxl *, oxl_section *, oxl_vma, bool) { return true; }
void no_einfo(const char *, ...) {}

// Links the large object (ld.lld's figures on the same object: run.sh):
// ".text" at 0x8000, the debug sections kept, mergeable ones merged.
void FinalLinkLargeObject(benchmark::State &state) {
  const char *env = getenv("OXL_BENCH_OBJECT");
  std::string path = env ? env : write_file("/tmp/link-bench-final-" + std::to_string(getpid()) + ".o",
                                            object_with_globals(20000, 0));
  std::string out = "/tmp/link-bench-out-" + std::to_string(getpid());
  oxl_link_callbacks cb{};
  cb.multiple_definition = ok_multiple;
  cb.common_conflict = ok_conflict;
  cb.undefined_symbol = ok_undefined;
  cb.einfo = no_einfo;
  const bool gc = state.range(0) != 0;
  for (auto _ : state) {
    oxl *f = oxl_openr(path.c_str(), nullptr);
    oxl_check_format(f, oxl_object);
    link_test_adopt(f);
    oxl *o = oxl_openw(out.c_str(), "elf32-littlearm");
    link_test_adopt(o);
    oxl_set_format(o, oxl_object);
    oxl_link_info info{};
    info.callbacks = &cb;
    info.output_oxl = o;
    info.executable_output = true;
    info.keep_memory = true;
    info.collect_garbage = gc;
    // The list has a single entry and lives in the loop body, so it outlasts the link that is
    // given its address.
    oxl_link_info::gc_kept_symbol kept{nullptr, "function_0"};
    info.gc_kept_symbols = &kept;
    info.hash = _oxl_elf_link_hash_table_create(o);
    info.input_oxls = f;
    oxl_section_already_linked_table_init();
    for (oxl_section *s = f->sections; s; s = s->next) f->target->section_already_linked(f, s, &info);
    oxl_elf_link_add_symbols(f, &info);
    // Collection needs the symbols already added, and comes before the layout loop, which leaves
    // out sections marked SEC_EXCLUDE.
    if (gc) o->target->gc_sections(o, &info);
    _oxl_elf_merge_sections(o, &info);
    oxl_section *sinterp = nullptr;
    oxl_elf_size_dynamic_sections(o, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &info, &sinterp, nullptr);
    // One output section per kind of input: ".text" and each debug section.
    oxl_vma dot = 0x8000;
    for (oxl_section *s = f->sections; s; s = s->next) {
      bool text = strncmp(s->name, ".text", 5) == 0;
      if ((!text && !(s->flags & SEC_DEBUGGING)) || (s->flags & SEC_EXCLUDE)) {
        // Sections that are neither text nor debug, or are excluded, are sent to the absolute
        // section and get no link order.
        s->output_section = oxl_abs_section;
        continue;
      }
      // Names such as ".text.function_3" all gather in one ".text"; a debug section keeps its own
      // name.
      const char *name = text ? ".text" : s->name;
      oxl_section *os = oxl_get_section_by_name(o, name);
      if (!os) {
        os = oxl_make_section_anyway_with_flags(o, name, s->flags & ~SEC_RELOC);
        os->vma = os->lma = text ? 0x8000 : 0;
      }
      oxl_vma size = os->size;
      oxl_vma align = oxl_vma(1) << s->alignment_power;
      // Rounds up to the alignment, a power of two: size 10 with alignment 4 gives (10 + 3) & ~3 =
      // 12.
      size = (size + align - 1) & ~(align - 1);
      oxl_link_order *lo = oxl_new_link_order(o, os);
      lo->type = oxl_indirect_link_order;
      lo->u.indirect.section = s;
      // The link order and the input section must agree on the offset, so both are set from the
      // same padded size.
      lo->offset = s->output_offset = size;
      lo->size = s->size;
      s->output_section = os;
      // The output section takes the strictest alignment among its inputs, or an aligned offset
      // would not mean an aligned address.
      if (os->alignment_power < s->alignment_power) os->alignment_power = s->alignment_power;
      oxl_set_section_size(o, os, size + s->size);
      if (text) dot = 0x8000 + size + s->size;
    }
    benchmark::DoNotOptimize(dot);
    oxl_elf_size_dynsym_hash_dynstr(o, &info);
    o->flags |= EXECUTABLE | DEMAND_PAGED;
    _oxl_elf_map_sections_to_segments(o, &info);
    if (!oxl_elf_final_link(o, &info)) state.SkipWithError("the final link failed");
    oxl_close(o);
    _oxl_elf_link_hash_table_free(info.hash);
    oxl_section_already_linked_table_free();
    oxl_close(f);
  }
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  // Linux gives ru_maxrss in KiB, hence the division. It is the peak of the whole process, so it
  // includes benchmarks run earlier and cannot fall from one run to the next.
  state.counters["peak_rss_mb"] = double(ru.ru_maxrss) / 1024.0;
  unlink(out.c_str());
  if (!env) unlink(path.c_str());
}
BENCHMARK(FinalLinkLargeObject)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
