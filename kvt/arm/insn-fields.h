// Fields of ARM and Thumb instruction words, for the modules that decode
// them (prologues, next pc, displaced stepping).
#ifndef KVT_ARM_INSN_FIELDS_H
#define KVT_ARM_INSN_FIELDS_H

#include <cstdint>

namespace arm_insn_fields {

// Bits FIRST to LAST of INSN, at the bottom.
inline uint32_t bits(uint32_t insn, int first, int last) {
  return (insn >> first) & ((1u << (last - first + 1)) - 1);
}
inline uint32_t bit(uint32_t insn, int n) { return (insn >> n) & 1; }
// Bits FIRST to LAST of INSN, sign-extended.
inline int32_t sbits(uint32_t insn, int first, int last) {
  int width = last - first + 1;
  return static_cast<int32_t>(bits(insn, first, last) << (32 - width)) >> (32 - width);
}

} // namespace arm_insn_fields

#endif
