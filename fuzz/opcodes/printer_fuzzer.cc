// Random instruction bytes in every state: the printer must never crash and
// must print something for every item it consumes.
//
// Input: byte 0 chooses the state (bit 0 Thumb, bit 1 big-endian, bits 2-3
// a machine: unknown, armv5te, xscale, iwmmxt2; bit 4 the register names of
// the APCS, bit 5 a symbol table with mapping symbols taken from byte 1);
// the rest is the code.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "opcodes/dis-asm.h"

namespace {

size_t printed;

int count_output(void *, const char *fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n > 0) printed += static_cast<size_t>(n);
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  unsigned mode = data[0];
  unsigned mapbits = data[1];
  const uint8_t *code = data + 2;
  size_t len = size - 2;
  static const unsigned long machines[] = {dis_mach_arm_unknown, dis_mach_arm_5TE, dis_mach_arm_XScale,
                                           dis_mach_arm_iWMMXt2};
  set_arm_regname_option((mode & 0x10) ? 3 : 2);
  int sec = 0;
  // Mapping symbols every 8 bytes, their kind from MAPBITS.
  std::vector<dis_symbol> syms;
  if (mode & 0x20) {
    static const char *const names[] = {"$a", "$t", "$d", "$t.x"};
    for (size_t off = 0, i = 0; off < len; off += 8, i++)
      syms.push_back({names[(mapbits >> (2 * (i % 4))) & 3], static_cast<dis_vma>(0x8000 + off), &sec,
                      dis_flavour_elf, 0, 0});
  }
  dis_vma pc = 0x8000;
  dis_vma end = static_cast<dis_vma>(0x8000 + len);
  while (pc < end) {
    disassemble_info info;
    init_disassemble_info(&info, nullptr, count_output);
    info.buffer = code;
    info.buffer_length = len;
    info.buffer_vma = 0x8000;
    info.section = &sec;
    info.mach = machines[(mode >> 2) & 3];
    info.flags = info.mach ? static_cast<unsigned long>(USER_SPECIFIED_MACHINE_TYPE) : 0ul;
    if (!syms.empty()) {
      info.flavour = dis_flavour_elf;
      info.symtab = syms.data();
      info.symtab_size = static_cast<int>(syms.size());
      info.symtab_pos = -1;
    }
    info.disassembler_options = (mode & 1) ? "force-thumb" : "no-force-thumb";
    printed = 0;
    int n = (mode & 2) ? print_insn_big_arm(pc, &info) : print_insn_little_arm(pc, &info);
    if (printed == 0) std::abort();  // every item, or its read failure, prints something
    if (n <= 0) break;
    pc += static_cast<dis_vma>(n);
  }
  parse_arm_disassembler_option("no-force-thumb");
  return 0;
}
