// The five opcode tables (rows in the arm-opc-*.def files).  Each ends with
// a row whose format is null.
#ifndef OPCODES_ARM_OPC_H
#define OPCODES_ARM_OPC_H

#include <cstdint>

struct arm_opcode32 {
  uint32_t arch;
  uint32_t value;
  uint32_t mask;
  const char *assembler;
};

struct arm_opcode16 {
  uint32_t arch;
  uint16_t value;
  uint16_t mask;
  const char *assembler;
};

extern const arm_opcode32 arm_opcodes[];
extern const arm_opcode16 thumb_opcodes[];
extern const arm_opcode32 thumb32_opcodes[];
extern const arm_opcode32 coprocessor_opcodes[];
extern const arm_opcode32 neon_opcodes[];

// Co-processor table sentinels (feature 0, mask 0).
enum { SENTINEL_IWMMXT_START = 1, SENTINEL_IWMMXT_END = 2, SENTINEL_GENERIC_START = 3 };

#endif  // OPCODES_ARM_OPC_H
