// Helpers shared by the printer tests: print one instruction from a buffer
// and collect the text.
#ifndef TESTS_UNIT_OPCODES_TESTUTIL_H
#define TESTS_UNIT_OPCODES_TESTUTIL_H

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "opcodes/dis-asm.h"

namespace opctest {

inline std::string &out() {
  static std::string s;
  return s;
}

inline int collect(void *, const char *fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  out() += buf;
  return n;
}

// Bytes of WORD as stored in little-endian memory: a 32-bit Thumb-2 word
// (first halfword in the top half) is stored halfword by halfword.
inline std::vector<unsigned char> le_bytes(uint32_t word, bool thumb) {
  if (thumb && word <= 0xffff) return {static_cast<unsigned char>(word), static_cast<unsigned char>(word >> 8)};
  if (thumb)
    return {static_cast<unsigned char>(word >> 16), static_cast<unsigned char>(word >> 24),
            static_cast<unsigned char>(word), static_cast<unsigned char>(word >> 8)};
  return {static_cast<unsigned char>(word), static_cast<unsigned char>(word >> 8),
          static_cast<unsigned char>(word >> 16), static_cast<unsigned char>(word >> 24)};
}

inline void setup(disassemble_info &info, const std::vector<unsigned char> &bytes, dis_vma base) {
  init_disassemble_info(&info, nullptr, collect);
  info.buffer = bytes.data();
  info.buffer_length = bytes.size();
  info.buffer_vma = base;
}

// Prints one instruction at ADDR; THUMB forces Thumb state.
inline std::string print_one(uint32_t word, bool thumb, dis_vma addr = 0x1000, int *size = nullptr) {
  std::vector<unsigned char> bytes = le_bytes(word, thumb);
  disassemble_info info;
  setup(info, bytes, addr);
  info.disassembler_options = thumb ? "force-thumb" : "no-force-thumb";
  out().clear();
  int n = print_insn_little_arm(addr, &info);
  if (size) *size = n;
  parse_arm_disassembler_option("no-force-thumb");
  return out();
}

}  // namespace opctest

#endif
