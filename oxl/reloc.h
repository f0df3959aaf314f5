// Relocations as the library hands them out: the description of a
// relocation type (a howto), one relocation read from a file, the statuses
// of relocation routines and the generic relocation codes that back ends
// map to their own types.
#ifndef OXL_RELOC_H
#define OXL_RELOC_H

#include "oxl/oxl.h"

// Results of applying a relocation. oxl_reloc_continue is for special functions: it asks
// oxl_perform_relocation to go on with the generic steps.
enum oxl_reloc_status_type {
  oxl_reloc_ok = 0,
  oxl_reloc_overflow = 1,
  oxl_reloc_outofrange = 2,
  oxl_reloc_continue = 3,
  oxl_reloc_notsupported = 4,
  oxl_reloc_other = 5,
  oxl_reloc_undefined = 6,
  oxl_reloc_dangerous = 7
};

// How strictly a value must fit its field. For 8 bits, no shift and 32-bit addresses, signed takes
// -128 to 127, unsigned 0 to 255, and bitfield -256 to 255.
enum complain_overflow {
  complain_overflow_dont = 0,
  complain_overflow_bitfield = 1,
  complain_overflow_signed = 2,
  complain_overflow_unsigned = 3
};

// Runs before the generic range check, so it must check the entry's address itself if it touches
// data. The output is null in a final link.
typedef oxl_reloc_status_type (*oxl_reloc_special_fn)(oxl *, oxl_reloc_entry *, oxl_symbol *, void *data,
                                                      oxl_section *input_section, oxl *output, char **message);

// The size is a code, not a byte count: a negative one subtracts the value, and 3 means there is
// no field to patch.
struct reloc_howto {
  unsigned int type;
  // Low bits dropped before the value is stored, as for word-aligned branch targets.
  unsigned int rightshift;
  // 0 byte, 1 halfword, 2 word.
  int size;
  // Used for overflow checks only; the masks decide which bits change. At most 32.
  unsigned int bitsize;
  bool pc_relative;
  // Left shift that brings the value to its lowest bit in the field.
  unsigned int bitpos;
  complain_overflow complain_on_overflow;
  oxl_reloc_special_fn special_function;
  const char *name;
  // In relocatable output, true also patches the section contents; false leaves the result in the
  // entry's addend alone.
  bool partial_inplace;
  // Field bits read as an existing addend; 0 ignores the old contents.
  uint32_t src_mask;
  // Field bits that get replaced; all others are preserved.
  uint32_t dst_mask;
  // Matters only with pc_relative: true also subtracts the entry's address, making the value
  // relative to the field rather than to its section's start.
  bool pcrel_offset;
};

// Not read-only: oxl_perform_relocation rewrites the address and addend, so applying one entry
// twice gives different results.
struct oxl_reloc_entry {
  // Dereferenced twice without a check, so it must lead to a real symbol.
  oxl_symbol **sym_ptr_ptr;
  // Counted in addressable bytes from the start of the input section, until relocatable output
  // adds the section's output offset.
  oxl_size_type address;
  oxl_vma addend;
  const reloc_howto *howto;
};

// Generic relocation codes (oxl_reloc_type_lookup).
enum oxl_reloc_code_real {
  // Values follow from position, so inserting a code renumbers those after it.
  OXL_RELOC_UNUSED = 0,
  OXL_RELOC_64, OXL_RELOC_32, OXL_RELOC_26, OXL_RELOC_24, OXL_RELOC_16, OXL_RELOC_14, OXL_RELOC_8,
  OXL_RELOC_64_PCREL, OXL_RELOC_32_PCREL, OXL_RELOC_24_PCREL, OXL_RELOC_16_PCREL, OXL_RELOC_12_PCREL,
  OXL_RELOC_8_PCREL,
  OXL_RELOC_NONE,
  OXL_RELOC_ARM_PCREL_BRANCH, OXL_RELOC_ARM_PCREL_CALL, OXL_RELOC_ARM_PCREL_JUMP, OXL_RELOC_ARM_PCREL_BLX,
  OXL_RELOC_THUMB_PCREL_BLX, OXL_RELOC_ARM_OFFSET_IMM, OXL_RELOC_ARM_THUMB_OFFSET,
  OXL_RELOC_THUMB_PCREL_BRANCH25, OXL_RELOC_THUMB_PCREL_BRANCH23, OXL_RELOC_THUMB_PCREL_BRANCH12,
  OXL_RELOC_THUMB_PCREL_BRANCH20, OXL_RELOC_THUMB_PCREL_BRANCH9, OXL_RELOC_THUMB_PCREL_BRANCH7,
  OXL_RELOC_ARM_GLOB_DAT, OXL_RELOC_ARM_JUMP_SLOT, OXL_RELOC_ARM_RELATIVE, OXL_RELOC_ARM_GOTOFF,
  OXL_RELOC_ARM_GOTPC, OXL_RELOC_ARM_GOT_PREL, OXL_RELOC_ARM_GOT32, OXL_RELOC_ARM_PLT32, OXL_RELOC_ARM_TARGET1,
  OXL_RELOC_ARM_ROSEGREL32, OXL_RELOC_ARM_SBREL32, OXL_RELOC_ARM_PREL31, OXL_RELOC_ARM_TARGET2,
  OXL_RELOC_ARM_TLS_GD32, OXL_RELOC_ARM_TLS_LDO32, OXL_RELOC_ARM_TLS_LDM32, OXL_RELOC_ARM_TLS_DTPMOD32,
  OXL_RELOC_ARM_TLS_DTPOFF32, OXL_RELOC_ARM_TLS_TPOFF32, OXL_RELOC_ARM_TLS_IE32, OXL_RELOC_ARM_TLS_LE32,
  OXL_RELOC_VTABLE_INHERIT, OXL_RELOC_VTABLE_ENTRY, OXL_RELOC_ARM_MOVW, OXL_RELOC_ARM_MOVT,
  OXL_RELOC_ARM_MOVW_PCREL, OXL_RELOC_ARM_MOVT_PCREL, OXL_RELOC_ARM_THUMB_MOVW, OXL_RELOC_ARM_THUMB_MOVT,
  OXL_RELOC_ARM_THUMB_MOVW_PCREL, OXL_RELOC_ARM_THUMB_MOVT_PCREL,
  OXL_RELOC_ARM_ALU_PC_G0_NC, OXL_RELOC_ARM_ALU_PC_G0, OXL_RELOC_ARM_ALU_PC_G1_NC, OXL_RELOC_ARM_ALU_PC_G1,
  OXL_RELOC_ARM_ALU_PC_G2, OXL_RELOC_ARM_LDR_PC_G0, OXL_RELOC_ARM_LDR_PC_G1, OXL_RELOC_ARM_LDR_PC_G2,
  OXL_RELOC_ARM_LDRS_PC_G0, OXL_RELOC_ARM_LDRS_PC_G1, OXL_RELOC_ARM_LDRS_PC_G2, OXL_RELOC_ARM_LDC_PC_G0,
  OXL_RELOC_ARM_LDC_PC_G1, OXL_RELOC_ARM_LDC_PC_G2, OXL_RELOC_ARM_ALU_SB_G0_NC, OXL_RELOC_ARM_ALU_SB_G0,
  OXL_RELOC_ARM_ALU_SB_G1_NC, OXL_RELOC_ARM_ALU_SB_G1, OXL_RELOC_ARM_ALU_SB_G2, OXL_RELOC_ARM_LDR_SB_G0,
  OXL_RELOC_ARM_LDR_SB_G1, OXL_RELOC_ARM_LDR_SB_G2, OXL_RELOC_ARM_LDRS_SB_G0, OXL_RELOC_ARM_LDRS_SB_G1,
  OXL_RELOC_ARM_LDRS_SB_G2, OXL_RELOC_ARM_LDC_SB_G0, OXL_RELOC_ARM_LDC_SB_G1, OXL_RELOC_ARM_LDC_SB_G2,
  OXL_RELOC_ARM_V4BX,
  OXL_RELOC_END
};

const reloc_howto *oxl_reloc_name_lookup(oxl *, const char *name);
long oxl_get_dynamic_reloc_upper_bound(oxl *);
long oxl_canonicalize_dynamic_reloc(oxl *, oxl_reloc_entry **, oxl_symbol **);

#endif
