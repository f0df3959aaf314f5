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
#include "oxl/elf-syms.h"
#include "oxl/elf.h"
#include "oxl/oxl.h"

namespace {

// Reaches the callbacks through info->application_data. It only points at the labels, so the
// vector must outlive each print call for its section.
struct Context {
  const std::vector<dis_symbol> *labels;  // named symbols of the section, by value
};

// The text of the instruction being printed.
std::string text;

// The printer emits one instruction through several calls, so each piece is appended to the shared
// text, which main clears before the next instruction.
int print_to_text(void *, const char *fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  text += buf;
  return n;
}

// Appends the address and the nearest label at or below it. With labels main at 0x8000 and loop at
// 0x8010, address 0x8014 becomes "0x00008014 <loop+0x4>". The early break relies on the labels
// being sorted by value; where several share an address, the last one is used.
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

// Counts named labels only: mapping symbols such as $a are not in this list, so an address that
// has nothing else yields 0.
int symbol_at_address(dis_vma addr, disassemble_info *info) {
  auto *ctx = static_cast<Context *>(info->application_data);
  for (const dis_symbol &s : *ctx->labels)
    if (s.value == addr) return 1;
  return 0;
}

}  // namespace

// Returns 2 for a wrong argument count, 1 when the file cannot be opened or read, and 0 otherwise,
// even if the printer gave up within a section.
int main(int argc, char **argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: arm-dis FILE [OPTIONS]\n");
    return 2;
  }
  oxl *abfd = oxl_openr(argv[1], nullptr);
  if (abfd == nullptr) {
    std::fprintf(stderr, "arm-dis: %s: cannot open\n", argv[1]);
    return 1;
  }
  if (!oxl_check_format(abfd, oxl_object) || abfd->target->flavour != oxl_target_elf_flavour) {
    std::fprintf(stderr, "arm-dis: %s: not an ELF file\n", argv[1]);
    oxl_close(abfd);
    return 1;
  }
  const bool big_endian = abfd->target->byteorder == OXL_ENDIAN_BIG;
  std::vector<oxl_symbol *> symtab;
  long bound = oxl_get_symtab_upper_bound(abfd);
  long nsyms = 0;
  if (bound > 0) {
    // The bound is in bytes, so it is divided into pointer slots, with one spare: 40 bytes at 8
    // per pointer give 6 slots.
    symtab.resize(static_cast<size_t>(bound) / sizeof(oxl_symbol *) + 1);
    nsyms = oxl_canonicalize_symtab(abfd, symtab.data());
  }
  if (bound < 0 || nsyms < 0) {
    std::fprintf(stderr, "arm-dis: %s: %s\n", argv[1], oxl_errmsg(oxl_get_error()));
    oxl_close(abfd);
    return 1;
  }
  const char *options = argc == 3 ? argv[2] : nullptr;
  bool first = true;
  for (oxl_section *sec = abfd->sections; sec != nullptr; sec = sec->next) {
    // Allocated, executable sections with contents.
    if ((sec->flags & SEC_CODE) == 0 || (sec->flags & SEC_HAS_CONTENTS) == 0 || sec->size == 0) continue;
    std::vector<unsigned char> bytes(sec->size);
    if (!oxl_get_section_contents(abfd, sec, bytes.data(), 0, sec->size)) {
      std::fprintf(stderr, "arm-dis: %s: section %s out of range\n", argv[1], sec->name);
      oxl_close(abfd);
      return 1;
    }
    // syms goes to the printer and keeps the mapping symbols it needs to tell ARM, Thumb and data
    // apart; labels serves headings and address names, so it drops every name starting with '$'.
    std::vector<dis_symbol> syms, labels;
    for (long i = 0; i < nsyms; i++) {
      oxl_symbol *s = symtab[static_cast<size_t>(i)];
      if (s->section != sec || s->name == nullptr || s->name[0] == 0) continue;
      // The cast is valid because the ELF flavour was checked before any symbol was read.
      unsigned type = elf_st_type(reinterpret_cast<elf_symbol *>(s)->internal_elf_sym.st_info);
      if (type == 3 || type == 4) continue;  // section and file symbols
      // Symbol values are relative to their section here, so the section address is added: value
      // 0x10 in a section at 0x8000 becomes 0x8010.
      dis_symbol d{s->name, static_cast<dis_vma>(s->value + sec->vma), sec, dis_flavour_elf, 0, type};
      syms.push_back(d);
      if (s->name[0] != '$') labels.push_back(d);
    }
    auto by_value = [](const dis_symbol &a, const dis_symbol &b) { return a.value < b.value; };
    // Stable sorting keeps symbols that share an address in symbol table order, which is also the
    // order of their headings.
    std::stable_sort(syms.begin(), syms.end(), by_value);
    std::stable_sort(labels.begin(), labels.end(), by_value);
    Context ctx{&labels};

    std::printf("%sDisassembly of section %s:\n", first ? "" : "\n", sec->name);
    first = false;
    dis_vma start = static_cast<dis_vma>(sec->vma), end = static_cast<dis_vma>(sec->vma + sec->size);
    // Only moves forward, as pc does. Labels that fall inside an instruction already printed are
    // passed over without a heading.
    size_t next_label = 0;
    for (dis_vma pc = start; pc < end;) {
      while (next_label < labels.size() && labels[next_label].value < pc) next_label++;
      while (next_label < labels.size() && labels[next_label].value == pc)
        std::printf("\n%08x <%s>:\n", static_cast<unsigned>(pc), labels[next_label++].name);
      // Set up afresh for each instruction, so state the printer must keep between calls, such as
      // its options, cannot live here.
      disassemble_info info;
      init_disassemble_info(&info, nullptr, print_to_text);
      info.application_data = &ctx;
      info.flavour = dis_flavour_elf;
      info.arch = dis_arch_arm;
      info.endian = big_endian ? DIS_ENDIAN_BIG : DIS_ENDIAN_LITTLE;
      info.elf_header_flags = elf_elfheader(abfd)->e_flags;
      info.section = sec;
      info.buffer = bytes.data();
      info.buffer_vma = start;
      info.buffer_length = bytes.size();
      info.symtab = syms.data();
      info.symtab_size = static_cast<int>(syms.size());
      info.symtab_pos = -1;
      info.print_address_func = print_address;
      info.symbol_at_address_func = symbol_at_address;
      info.disassembler_options = options;
      options = nullptr;  // applied once; the printer keeps them
      disassemble_init_for_target(&info);
      text.clear();
      int n = big_endian ? print_insn_big_arm(pc, &info) : print_insn_little_arm(pc, &info);
      // Without a positive length pc could not advance, so the rest of this section is dropped and
      // the next one begins.
      if (n <= 0) {
        std::printf("%8x:\t%s\n", static_cast<unsigned>(pc), text.c_str());
        break;
      }
      // The bytes as the printer chunked them, in the file's order.
      std::string raw;
      const unsigned char *p = bytes.data() + (pc - start);
      int chunk = info.bytes_per_chunk > 0 ? info.bytes_per_chunk : n;
      for (int i = 0; i + chunk <= n; i += chunk) {
        char h[4];
        for (int k = 0; k < chunk; k++) {
          // For a little-endian display each chunk is reversed to read as a number: bytes 01 00 a0
          // e3 in a chunk of 4 print as e3a00001.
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
  oxl_close(abfd);
  return 0;
}
