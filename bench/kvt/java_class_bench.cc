// A run-time Java class of 10,000 methods, 100 names interleaved (m0, m1,
// ... m99, m0, ...), written into the memory of tests/fixtures/java/jv.elf
// stopped on the simulator, in the layout its DWARF gives the run time's
// structures; each time the class is read anew and its type printed (aim:
// under 50 ms; the methods are grouped by name without shifting the
// entries already placed).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/kvt/bench_shell.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/target.h"
#include "kvt/value/kvttypes.h"

namespace {

constexpr CORE_ADDR image_base = 0x100000;
constexpr int n_methods = 10000, n_names = 100;

// The byte offset of member NAME of the fixture's structure TAG.
int offset_of(const char *tag, const char *name) {
  symbol *sym = lookup_symbol(tag, nullptr, STRUCT_DOMAIN, nullptr);
  type *t = check_typedef(SYMBOL_TYPE(sym));
  for (int i = 0; i < TYPE_NFIELDS(t); i++)
    if (strcmp(TYPE_FIELD_NAME(t, i), name) == 0)
      return TYPE_FIELD_BITPOS(t, i) / 8;
  return -1;
}

int size_of(const char *tag) {
  return static_cast<int>(TYPE_LENGTH(check_typedef(SYMBOL_TYPE(lookup_symbol(tag, nullptr, STRUCT_DOMAIN, nullptr)))));
}

void put32(std::vector<kvt_byte> &m, CORE_ADDR at, uint32_t v) {
  for (int i = 0; i < 4; i++)
    m[at - image_base + i] = static_cast<kvt_byte>(v >> (8 * i));
}
void put16(std::vector<kvt_byte> &m, CORE_ADDR at, uint32_t v) {
  m[at - image_base] = static_cast<kvt_byte>(v);
  m[at - image_base + 1] = static_cast<kvt_byte>(v >> 8);
}

// The object at image_base, its dispatch table, its class "Big" with the
// methods, the names.
std::vector<kvt_byte> class_image() {
  const CORE_ADDR object = image_base, vtable = image_base + 0x10, clas = image_base + 0x20,
                  class_vtable = image_base + 0x80, class_name = image_base + 0x90,
                  names = image_base + 0x100, methods = image_base + 0x1000;
  int method_size = size_of("Method");
  std::vector<kvt_byte> m(methods - image_base + n_methods * method_size, 0);
  put32(m, object, vtable);
  put32(m, vtable + offset_of("VTable", "class"), clas);
  put32(m, clas + offset_of("Class", "vtable"), class_vtable);
  put32(m, clas + offset_of("Class", "name"), class_name);
  put32(m, clas + offset_of("Class", "methods"), methods);
  put16(m, clas + offset_of("Class", "method_count"), n_methods);
  put32(m, clas + offset_of("Class", "size_in_bytes"), 4);
  put16(m, class_name + offset_of("Utf8Const", "length"), 3);
  memcpy(&m[class_name + size_of("Utf8Const") - image_base], "Big", 3);
  for (int i = 0; i < n_names; i++) {
    CORE_ADDR at = names + i * 8;
    std::string name = "m" + std::to_string(i);
    put16(m, at + offset_of("Utf8Const", "length"), static_cast<uint32_t>(name.size()));
    memcpy(&m[at + size_of("Utf8Const") - image_base], name.data(), name.size());
  }
  for (int i = 0; i < n_methods; i++)
    put32(m, methods + i * method_size + offset_of("Method", "name"), names + (i % n_names) * 8);
  return m;
}

void BM_ReadAndPrintClass(benchmark::State &state) {
  init_once();
  run(std::string("file ") + KVT_FIXTURES + "/java/jv.elf");
  run("target sim");
  run("load");
  run("break stop");
  run("run");
  std::vector<kvt_byte> image = class_image();
  target_write_memory(image_base, image.data(), static_cast<ssize_t>(image.size()));
  run("set language java");
  const std::string command = "ptype *(java.lang.Object) " + std::to_string(image_base);
  for (auto _ : state) {
    // The classes read go with the program's libraries: read anew.
    objfile_purge_solibs();
    std::string out = run(command);
    if (out.find("class Big {") == std::string::npos || out.size() < n_methods * 10)
      state.SkipWithError(("the class was not printed: " + out.substr(0, 200)).c_str());
  }
  run("kill");
}
BENCHMARK(BM_ReadAndPrintClass)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
