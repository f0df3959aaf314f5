// Reading the symbol table of an ARM object with 100,000 symbols: opening
// the file and canonicalising every symbol, as a symbol reader does.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "oxl/oxl.h"

namespace {

void put(std::vector<uint8_t> &v, size_t at, uint32_t x, int n) {
  for (int i = 0; i < n; i++) v[at + size_t(i)] = uint8_t(x >> (8 * i));
}

// .text, .symtab, .strtab and .shstrtab; half the symbols are Thumb
// functions, a quarter mapping symbols, the rest objects.
std::string make_object(unsigned int count) {
  std::string strtab(1, '\0');
  std::vector<uint8_t> symtab(16 * size_t(count + 1), 0);
  unsigned int locals = 1;
  for (unsigned int i = 1; i <= count; i++) {
    std::string name = i % 4 == 0 ? "$t." + std::to_string(i) : "symbol_" + std::to_string(i);
    size_t at = 16 * size_t(i);
    put(symtab, at, uint32_t(strtab.size()), 4);
    strtab += name;
    strtab += '\0';
    bool mapping = i % 4 == 0;
    put(symtab, at + 4, (i * 4) | (i % 2 && !mapping ? 1 : 0), 4);
    put(symtab, at + 8, 4, 4);
    symtab[at + 12] = uint8_t(mapping ? 0 : (1 << 4 | (i % 2 ? 2 : 1)));
    put(symtab, at + 14, 1, 2);
    if (mapping) locals++;
  }
  // Locals first, as the file format wants.
  std::vector<uint8_t> ordered(symtab.size(), 0);
  size_t lo = 1, hi = locals;
  for (unsigned int i = 1; i <= count; i++) {
    size_t dst = i % 4 == 0 ? lo++ : hi++;
    std::copy(symtab.begin() + 16 * long(i), symtab.begin() + 16 * long(i + 1), ordered.begin() + 16 * long(dst));
  }
  const std::string shstr = std::string("\0.text\0.symtab\0.strtab\0.shstrtab\0", 34);
  std::vector<uint8_t> file(52 + 4 * count, 0);
  size_t text_off = 52, sym_off = file.size();
  file.insert(file.end(), ordered.begin(), ordered.end());
  size_t str_off = file.size();
  file.insert(file.end(), strtab.begin(), strtab.end());
  size_t shstr_off = file.size();
  file.insert(file.end(), shstr.begin(), shstr.end());
  while (file.size() % 4) file.push_back(0);
  size_t sh_off = file.size();
  file.resize(sh_off + 40 * 5, 0);
  auto shdr = [&](int idx, uint32_t name, uint32_t type, uint32_t flags, size_t off, size_t size, uint32_t link,
                  uint32_t info, uint32_t entsize) {
    size_t at = sh_off + 40 * size_t(idx);
    put(file, at, name, 4);
    put(file, at + 4, type, 4);
    put(file, at + 8, flags, 4);
    put(file, at + 16, uint32_t(off), 4);
    put(file, at + 20, uint32_t(size), 4);
    put(file, at + 24, link, 4);
    put(file, at + 28, info, 4);
    put(file, at + 32, 4, 4);
    put(file, at + 36, entsize, 4);
  };
  shdr(1, 1, 1, 6, text_off, 4 * size_t(count), 0, 0, 0);
  shdr(2, 7, 2, 0, sym_off, ordered.size(), 3, locals, 16);
  shdr(3, 15, 3, 0, str_off, strtab.size(), 0, 0, 0);
  shdr(4, 23, 3, 0, shstr_off, shstr.size(), 0, 0, 0);
  file[0] = 0x7f, file[1] = 'E', file[2] = 'L', file[3] = 'F', file[4] = 1, file[5] = 1, file[6] = 1;
  put(file, 16, 1, 2);
  put(file, 18, 40, 2);
  put(file, 20, 1, 4);
  put(file, 32, uint32_t(sh_off), 4);
  put(file, 36, 0x05000000, 4);
  put(file, 40, 52, 2);
  put(file, 42, 32, 2);
  put(file, 46, 40, 2);
  put(file, 48, 5, 2);
  put(file, 50, 4, 2);
  char name[] = "/tmp/elfsyms-bench-XXXXXX";
  int fd = mkstemp(name);
  if (fd < 0 || write(fd, file.data(), file.size()) != ssize_t(file.size())) abort();
  close(fd);
  static std::string kept = name;
  atexit([] { unlink(kept.c_str()); });
  return name;
}

void ReadSymbolTable100k(benchmark::State &state) {
  static const std::string path = make_object(100000);
  long total = 0;
  for (auto _ : state) {
    oxl *abfd = oxl_openr(path.c_str(), nullptr);
    if (!abfd || !oxl_check_format(abfd, oxl_object)) {
      fprintf(stderr, "%s: %s\n", path.c_str(), oxl_errmsg(oxl_get_error()));
      abort();
    }
    std::vector<oxl_symbol *> syms(size_t(oxl_get_symtab_upper_bound(abfd)) / sizeof(oxl_symbol *) + 1);
    long n = oxl_canonicalize_symtab(abfd, syms.data());
    if (n != 100000) {
      fprintf(stderr, "%ld symbols\n", n);
      abort();
    }
    total += n;
    oxl_close(abfd);
  }
  state.counters["symbols/s"] = benchmark::Counter(double(total), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(ReadSymbolTable100k)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
