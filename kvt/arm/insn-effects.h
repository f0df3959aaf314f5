// What an ARM or Thumb instruction does that a walk through a function's
// code must follow without running it: where control goes next, which core
// registers the instruction may write, and through which register it
// stores.
#ifndef KVT_ARM_INSN_EFFECTS_H
#define KVT_ARM_INSN_EFFECTS_H

#include <cstdint>

#include "kvt/observer.h"

enum class insn_flow_kind {
  none,   // on to the next instruction
  branch, // to a fixed address (target)
  call,   // a call: back to the next instruction
  exit,   // a return or a jump to an address the code computes
};

struct insn_flow {
  insn_flow_kind kind = insn_flow_kind::none;
  CORE_ADDR target = 0;
  // The encoding carries a condition of its own (Thumb b<cond>, cbz,
  // cbnz, b<cond>.w): the instruction may fall through.
  bool conditional = false;
};

// The flow of the ARM instruction INSN at ADDR, whatever its condition.
insn_flow arm_insn_flow(uint32_t insn, CORE_ADDR addr);
// The flow of the Thumb instruction at ADDR; INSN2 is the second halfword
// of a 32-bit instruction.
insn_flow thumb_insn_flow(unsigned insn, unsigned insn2, CORE_ADDR addr);

// The core registers (bit N for rN) that an instruction may write, its
// flow apart: a branch or call writes the pc and lr whatever this says.
unsigned arm_insn_writes(uint32_t insn);
unsigned thumb_insn_writes(unsigned insn, unsigned insn2);

// Whether an ARM instruction whose condition is "always", or a 32-bit
// Thumb instruction, can write the pc.
int arm_instruction_changes_pc(uint32_t insn);
int thumb2_instruction_changes_pc(unsigned short insn, unsigned short insn2);

// The base register of a store to memory, or -1 for an instruction that
// stores nothing.
int arm_store_base(uint32_t insn);
int thumb_store_base(unsigned insn, unsigned insn2);

#endif
