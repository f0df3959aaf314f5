// Disassembling 10 MB of mixed ARM and Thumb code, chosen by mapping
// symbols, into a text sink: the instruction-class fixtures (ARM, VFP, NEON,
// Thumb, Thumb-2) laid end to end until the size is reached, and the same
// size of random words for the worst case.
#include <benchmark/benchmark.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "opcodes/dis-asm.h"
#include "oxl/oxl.h"

namespace {

size_t sink_bytes;

// A stream into memory, as a dumper's output buffer would be; plain strings
// (how the printer hands over its text) are copied without formatting.
char sink_buf[1 << 16];
size_t sink_at;

void sink_put(const char *s, size_t n) {
  if (sink_at + n > sizeof sink_buf) sink_at = 0;
  std::memcpy(sink_buf + sink_at, s, n);
  sink_at += n;
  sink_bytes += n;
}

int sink(void *, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n;
  if (fmt[0] == '%' && fmt[1] == 's' && fmt[2] == 0) {
    const char *s = va_arg(ap, const char *);
    n = static_cast<int>(std::strlen(s));
    sink_put(s, static_cast<size_t>(n));
  } else {
    char buf[256];
    n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    sink_put(buf, static_cast<size_t>(n));
  }
  va_end(ap);
  return n;
}



void quiet_address(dis_vma addr, disassemble_info *) {
  char b[10] = {'0', 'x'};
  for (int i = 0; i < 8; i++) b[2 + i] = "0123456789abcdef"[(addr >> (28 - 4 * i)) & 0xf];
  sink_put(b, sizeof b);
}

// Half ARM words (condition mostly AL, as in real code), half Thumb
// halfwords, from a fixed generator.
std::vector<unsigned char> make_code(size_t size) {
  std::vector<unsigned char> code(size);
  uint32_t s = 12345;
  auto next = [&s] {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  };
  for (size_t i = 0; i < size / 2; i += 4) {
    uint32_t w = next();
    if ((w & 7) != 0) w = (w & 0x0fffffff) | 0xe0000000;
    for (int k = 0; k < 4; k++) code[i + k] = static_cast<unsigned char>(w >> (8 * k));
  }
  for (size_t i = size / 2; i < size; i += 2) {
    uint32_t h = next();
    code[i] = static_cast<unsigned char>(h);
    code[i + 1] = static_cast<unsigned char>(h >> 8);
  }
  return code;
}

int sec;

// The fixtures' code with their mapping symbols, repeated to SIZE bytes.
void make_fixture_code(size_t size, std::vector<unsigned char> &code, std::vector<dis_symbol> &syms) {
  static const char *const names[] = {"dataproc", "loadstore", "multiple", "branches", "status",
                                      "vfp",      "neon",      "thumb",    "thumb2"};
  struct piece {
    std::vector<unsigned char> bytes;
    std::vector<std::pair<uint32_t, const char *>> maps;
  };
  std::vector<piece> pieces;
  for (const char *n : names) {
    oxl *abfd = oxl_openr((std::string(OPCODES_FIXTURES) + "/" + n + ".o").c_str(), nullptr);
    if (abfd == nullptr) continue;
    oxl_section *text = oxl_check_format(abfd, oxl_object) ? oxl_get_section_by_name(abfd, ".text") : nullptr;
    long bound = text != nullptr ? oxl_get_symtab_upper_bound(abfd) : -1;
    if (bound > 0) {
      piece p;
      p.bytes.resize(text->size);
      std::vector<oxl_symbol *> symtab(static_cast<size_t>(bound) / sizeof(oxl_symbol *) + 1);
      long count = oxl_canonicalize_symtab(abfd, symtab.data());
      if (oxl_get_section_contents(abfd, text, p.bytes.data(), 0, text->size) && count >= 0) {
        // Mapping symbols: "$a", "$t" or "$d", alone or followed by "." and more.
        for (long k = 0; k < count; k++) {
          const oxl_symbol *sym = symtab[static_cast<size_t>(k)];
          const char *m = sym->name;
          size_t len = m != nullptr ? std::strlen(m) : 0;
          if (sym->section != text || len < 2 || m[0] != '$' || (len > 2 && m[2] != '.')) continue;
          if (m[1] == 'a' || m[1] == 't' || m[1] == 'd')
            p.maps.push_back({static_cast<uint32_t>(sym->value), m[1] == 'a' ? "$a" : m[1] == 't' ? "$t" : "$d"});
        }
        pieces.push_back(std::move(p));
      }
    }
    oxl_close(abfd);
  }
  while (code.size() < size && !pieces.empty()) {
    for (const piece &p : pieces) {
      for (const auto &[off, name] : p.maps)
        syms.push_back({name, static_cast<dis_vma>(code.size() + off), &sec, dis_flavour_elf, 0, 0});
      code.insert(code.end(), p.bytes.begin(), p.bytes.end());
    }
  }
}

void run(benchmark::State &state, const std::vector<unsigned char> &code, const std::vector<dis_symbol> &syms) {
  const size_t size = code.size();
  for (auto _ : state) {
    disassemble_info info;
    init_disassemble_info(&info, nullptr, sink);
    info.buffer = code.data();
    info.buffer_length = code.size();
    info.buffer_vma = 0;
    info.section = &sec;
    info.symtab = syms.data();
    info.symtab_size = static_cast<int>(syms.size());
    info.symtab_pos = -1;
    info.print_address_func = quiet_address;
    dis_vma pc = 0;
    while (pc < size) {
      int n = print_insn_little_arm(pc, &info);
      if (n <= 0) break;
      pc += static_cast<dis_vma>(n);
    }
    benchmark::DoNotOptimize(sink_bytes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

void BM_DisassembleFixtureCode(benchmark::State &state) {
  std::vector<unsigned char> code;
  std::vector<dis_symbol> syms;
  make_fixture_code(10u << 20, code, syms);
  if (code.empty()) {
    state.SkipWithError("fixture objects not found");
    return;
  }
  run(state, code, syms);
}
BENCHMARK(BM_DisassembleFixtureCode)->Unit(benchmark::kMillisecond);

void BM_DisassembleRandomWords(benchmark::State &state) {
  const size_t size = 10u << 20;
  std::vector<unsigned char> code = make_code(size);
  std::vector<dis_symbol> syms = {{"$a", 0, &sec, dis_flavour_elf, 0, 0},
                                  {"$t", static_cast<dis_vma>(size / 2), &sec, dis_flavour_elf, 0, 0}};
  run(state, code, syms);
}
BENCHMARK(BM_DisassembleRandomWords)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
