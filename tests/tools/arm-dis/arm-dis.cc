// arm-dis FILE [OPTIONS]: disassembles the code sections of an ARM ELF file,
// choosing ARM, Thumb or data for each address by the file's mapping symbols
// ($a, $t, $d) through the printer's own symbol search.  OPTIONS is passed
// to the printer as its option string ("reg-names-apcs,force-thumb").  A
// test tool, not installed.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "opcodes/dis-asm.h"
#include "tests/tools/arm-dis/elf-reader.h"

namespace {

struct Context {
  const std::vector<dis_symbol> *labels;  // named symbols of the section, by value
};

// The text of the instruction being printed.
std::string text;

int print_to_text(void *, const char *fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  text += buf;
  return n;
}

void print_address(dis_vma addr, disassemble_info *info) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08x", static_cast<unsigned>(addr));
  text += buf;
  auto *ctx = static_cast<Context *>(info->application_data);
  const dis_symbol *best = nullptr;
  for (const dis_symbol &s : *ctx->labels) {
    if (s.value > addr) break;
    best = &s;
  }
  if (best) {
    char off[16] = "";
    if (best->value != addr) std::snprintf(off, sizeof off, "+0x%x", static_cast<unsigned>(addr - best->value));
    text += std::string(" <") + best->name + off + ">";
  }
}

int symbol_at_address(dis_vma addr, disassemble_info *info) {
  auto *ctx = static_cast<Context *>(info->application_data);
  for (const dis_symbol &s : *ctx->labels)
    if (s.value == addr) return 1;
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: arm-dis FILE [OPTIONS]\n");
    return 2;
  }
  armdis::ElfFile elf;
  std::string error;
  if (!armdis::read_elf(argv[1], elf, error)) {
    std::fprintf(stderr, "arm-dis: %s\n", error.c_str());
    return 1;
  }
  const char *options = argc == 3 ? argv[2] : nullptr;
  bool first = true;
  for (size_t si = 0; si < elf.sections.size(); si++) {
    const armdis::ElfSection &sec = elf.sections[si];
    // Allocated, executable sections with contents.
    if (sec.type != 1 || (sec.flags & 0x4) == 0 || sec.size == 0) continue;
    if (sec.offset > elf.bytes.size() || sec.size > elf.bytes.size() - sec.offset) {
      std::fprintf(stderr, "arm-dis: %s: section %s out of range\n", argv[1], sec.name.c_str());
      return 1;
    }
    std::vector<dis_symbol> syms, labels;
    for (const armdis::ElfSymbol &s : elf.symbols) {
      if (s.shndx != si || s.name.empty()) continue;
      unsigned type = s.info & 0xf;
      if (type == 3 || type == 4) continue;  // section and file symbols
      dis_symbol d{s.name.c_str(), s.value & ~(type == DIS_STT_FUNC ? 1u : 0u), &sec, dis_flavour_elf, 0, type};
      syms.push_back(d);
      if (s.name[0] != '$') labels.push_back(d);
    }
    auto by_value = [](const dis_symbol &a, const dis_symbol &b) { return a.value < b.value; };
    std::stable_sort(syms.begin(), syms.end(), by_value);
    std::stable_sort(labels.begin(), labels.end(), by_value);
    Context ctx{&labels};

    std::printf("%sDisassembly of section %s:\n", first ? "" : "\n", sec.name.c_str());
    first = false;
    dis_vma start = sec.addr, end = sec.addr + sec.size;
    size_t next_label = 0;
    for (dis_vma pc = start; pc < end;) {
      while (next_label < labels.size() && labels[next_label].value < pc) next_label++;
      while (next_label < labels.size() && labels[next_label].value == pc)
        std::printf("\n%08x <%s>:\n", static_cast<unsigned>(pc), labels[next_label++].name);
      disassemble_info info;
      init_disassemble_info(&info, nullptr, print_to_text);
      info.application_data = &ctx;
      info.flavour = dis_flavour_elf;
      info.arch = dis_arch_arm;
      info.endian = elf.big_endian ? DIS_ENDIAN_BIG : DIS_ENDIAN_LITTLE;
      info.elf_header_flags = elf.flags;
      info.section = &sec;
      info.buffer = elf.bytes.data() + sec.offset;
      info.buffer_vma = sec.addr;
      info.buffer_length = sec.size;
      info.symtab = syms.data();
      info.symtab_size = static_cast<int>(syms.size());
      info.symtab_pos = -1;
      info.print_address_func = print_address;
      info.symbol_at_address_func = symbol_at_address;
      info.disassembler_options = options;
      options = nullptr;  // applied once; the printer keeps them
      disassemble_init_for_target(&info);
      text.clear();
      int n = elf.big_endian ? print_insn_big_arm(pc, &info) : print_insn_little_arm(pc, &info);
      if (n <= 0) {
        std::printf("%8x:\t%s\n", static_cast<unsigned>(pc), text.c_str());
        break;
      }
      // The bytes as the printer chunked them, in the file's order.
      std::string raw;
      const unsigned char *p = elf.bytes.data() + sec.offset + (pc - start);
      int chunk = info.bytes_per_chunk > 0 ? info.bytes_per_chunk : n;
      for (int i = 0; i + chunk <= n; i += chunk) {
        char h[4];
        for (int k = 0; k < chunk; k++) {
          int idx = info.display_endian == DIS_ENDIAN_LITTLE ? i + chunk - 1 - k : i + k;
          std::snprintf(h, sizeof h, "%02x", p[idx]);
          raw += h;
        }
        raw += ' ';
      }
      std::printf("%8x:\t%-10s\t%s\n", static_cast<unsigned>(pc), raw.c_str(), text.c_str());
      pc += static_cast<dis_vma>(n);
    }
  }
  return 0;
}
